/*
 * Reads a session's track lists into one cross-checked picture, and makes the blocks of a new
 * audio track from a stored template. Real walks the lists in a fixed order, each reader testing
 * its list against what the earlier ones found, and ends with the places and numbers a new track
 * would take. Empty holds the template track together with the name and id that mark it. rewrite
 * then clones the template's blocks and puts the new track's values where the old ones stood. A
 * list or block that does not fit the expected layout is refused through need, with a message that
 * says which one.
 */
#include "sorvant/writers/tracks/addtrack2.hpp"

#include <algorithm>
#include <mutex>
#include <set>
#include <tuple>
#include <unordered_map>

#include "common/digest.hpp"
#include "common/text.hpp"
#include "container/blocks_names.hpp"
#include "container/blocks_session.hpp"
#include "sorvant/writers/tracks/addtrack_template.hpp"

namespace addtrack2 {

using namespace blocks::names;

// The static is built on the first call and once only, even when several threads reach it
// together; callers share the one object.
const TemplateData& TPL() {
    static const TemplateData data{addtrack_template::SOURCE, addtrack_template::ENTRY, addtrack_template::BLOCKS};
    return data;
}

Empty::Empty(Bytes entry_, Blocks blocks_, std::string what_)
    : entry(std::move(entry_)), blocks(std::move(blocks_)), what(std::move(what_)) {
    static const int want[] = {0x251a, 0x251a, 0x1052, 0x1014, 0x210b, 0x261c, 0x2589};
    // The size test comes first and the loop stops at the first mismatch, so blocks is not indexed
    // past its end.
    bool seven = blocks.size() == 7;
    for (std::size_t i = 0; seven && i < 7; ++i) seven = blocks[i]->ctype == want[i];
    need(seven, what + ": not the seven blocks of a track");
    // The size is tested before the kind and the name's length are read; kind 0 is an audio track.
    need(entry.size() > 6 && u16(entry, 0) == 0, what + ": the name-list entry is not an audio track's");
    auto [nm, q] = pstr(entry, 2);
    name = std::move(nm);
    // After the name come 21 bytes: 6 zero bytes, the 12-byte id, the shown number and 2 more.
    // With an 8-character name the entry is 2 + 4 + 8 + 21 = 35 bytes.
    need(entry.size() == q + 21, cfmt("%s: the name-list entry is %zu bytes", what.c_str(), entry.size()));
    need(entry.compare(q, 6, blocks::ZERO6) == 0 && entry.compare(q + 6, 4, NEW_ID) == 0,
         what + ": the track's id is not one made by Pro Tools 2026 (0000 00000000 2a000000 A B)");
    tid = entry.substr(q + 6, 12);
}

Empty template_() {
    const TemplateData& d = TPL();
    Blocks blocks = decode_blocks(d);
    Bytes entry = unpack(d.entry);
    return Empty(std::move(entry), std::move(blocks), "template (" + std::string(d.source) + ")");
}

// ---- the real-session reader ----------------------------------------------------------------------

Real::Real(const Tree& tree_, BytesView plain_) : tree(tree_), plain(plain_) {
    // The order matters. read_2519 gives the tracks, and n must be set from them before read_2624
    // and read_258a compare against it. read_2624 fills audio, which read_1015 needs to tell a
    // track's own 0x1014 from an alternate. read_1054 uses the channel total and the records that
    // read_1015 leaves.
    read_2519();
    n = static_cast<int>(tracks.size());
    read_2624();
    read_1015();
    read_1054();
    read_2107();
    Groups g = read_202b(tree, n);
    groups = std::move(g.groups);
    other_groups = std::move(g.other_groups);
    read_258a();
    inputs = blocks::read_inputs(tree);
    paths = read_paths(tree);
    folder = session_folder(tree, plain);
}

void Real::read_2519() {
    blocks::NameList list = blocks::read_name_list(tree, "0x2519: no track list (a session with no tracks is not handled)");
    b2519 = list.b2519;
    count_at = list.count_at;
    for (blocks::NameRow& row : list.rows) {
        // Runs before the row is moved from, since the message still needs its name.
        need(KINDS.count(row.kind) == 1, cfmt("track %zu %s is of kind %04x: only audio, instrument, aux and master tracks were taught",
                                              tracks.size() + 1, repr(row.name).c_str(), row.kind));
        tracks.push_back({row.kind, std::move(row.name), std::move(row.six), std::move(row.id), row.shown, std::move(row.entry)});
    }
    const auto c = static_cast<std::uint32_t>(tracks.size());
    need(c >= 1, "IN has no tracks");
    unsigned count = 0;
    bool in_order = true;
    for (const auto& t : tracks)
        if (t.shown != 0) in_order = in_order && t.shown == ++count;
    need(in_order, cfmt("0x2519: the shown-track numbers are not 1..%u in track order", count));
    shown = count;
    Sets251a sets = read_251a_sets(b2519, c);
    // The 0x251a runs repeat the name list's fields, so each one is compared with its track; a
    // difference would leave it unclear which copy to follow.
    blocks::each_251a(sets, [&](std::size_t t, BytesView r) {
        const RealTrack& tr = tracks[t];
        const bool ok = blocks::repeats_entry(r, tr.kind, tr.name, tr.six, tr.id, tr.shown);
        need(ok, cfmt("0x251a of %s does not match the name list", repr(tr.name).c_str()));
    });
    keep(std::move(sets));
}

void Real::read_2624() {
    blocks::CountedList list = blocks::read_strip_list(tree);
    need(list.counts(static_cast<std::size_t>(n)), cfmt("0x2624: %zu strips for %d tracks", list.entries.size(), n));
    keep_strip_list(list);
    strips = std::move(list.entries);
    for (int i = 0; i < n; ++i) {
        const RealTrack& t = tracks[i];
        Block* c = strips[i];
        need(c->ctype == KINDS.at(t.kind),
             [&] { return cfmt("strip %d is 0x%04x, track %s is of kind %04x", i + 1, c->ctype, repr(t.name).c_str(), t.kind); });
        need(flat_holds(c, t.id), [&] { return cfmt("strip %d does not hold the id of track %s", i + 1, repr(t.name).c_str()); });
        // Counters are gathered for strips of each kind, while the steps after the next line
        // concern audio strips alone.
        counters.push_back(find_counters(c, i));
        if (c->ctype != 0x261c) continue;
        need(c->parts.size() >= 4 && c->parts[0].is_block() && c->parts[0].block()->ctype == 0x261b && c->parts[1].is_raw(),
             [&] { return cfmt("audio strip %d: no run after 0x261b", i + 1); });
        Raw* mid = c->parts[1].raw();
        const auto& m = mid->data;
        // The run is a u32 for the strip's own 0x1014, a u16 count, that many u32 ordinals and a
        // closing ffff, so 8 + 4 * count bytes. One ordinal makes 12, the least allowed, which
        // also covers the reads at 0 and 4.
        need(m.size() >= 12 && m.size() == 8 + 4 * static_cast<std::size_t>(u16(m, 4)) &&
                 m.compare(m.size() - 2, 2, "\xff\xff", 2) == 0,
             [&] { return cfmt("audio strip %d: the run after 0x261b is %s", i + 1, hex(m).c_str()); });
        std::vector<std::uint32_t> ords;
        for (unsigned j = 0; j < u16(m, 4); ++j) ords.push_back(u32(m, 6 + 4 * j));
        std::uint32_t main = u32(m, 0);
        // The strip's own ordinal must be in its list too; read_1015 takes the remaining entries
        // as alternates.
        need(std::find(ords.begin(), ords.end(), main) != ords.end(),
             [&] { return cfmt("audio strip %d: its own 0x1014 is not in its list", i + 1); });
        const std::vector<Block*> k2015 = blocks::descend_of(c, 0x2015);
        need(k2015.size() == 1, [&] { return cfmt("audio strip %d: %zu 0x2015", i + 1, k2015.size()); });
        auto [f1, f2] = flags_of(k2015[0], [&] { return cfmt("audio strip %d", i + 1); });
        // The flag is stored twice, as a byte in the first run and as a u32 at +4 in the second,
        // and both must agree before either is relied on.
        need(static_cast<unsigned char>(f1->data[0]) == u32(f2->data, 4),
             [&] { return cfmt("audio strip %d: the two flags differ", i + 1); });
        audio.push_back({i, mid, main, std::move(ords), f1, f2});
    }
    need(!audio.empty(), "IN has no audio track: where the first one's 0x1014 goes was not taught");
    std::vector<std::size_t> on;
    for (std::size_t a = 0; a < audio.size(); ++a)
        if (audio[a].f1->data[0] != 0) on.push_back(a);
    // Exactly one audio track must hold the flags. Its index within audio, not within tracks, is
    // kept in flagged.
    need(on.size() == 1, cfmt("%zu audio tracks hold the two 0x2015 flags, expected 1 (on another kind of track they were not located)",
                              on.size()));
    flagged = on[0];
    for (const auto& top : tree.parts) {
        if (!top.is_block() || top.block()->ctype != 0x2004) continue;
        descend(top.block(), [&](Block* x) {
            // The number is a u32 at offset 1, hence the 5 bytes; a shorter run is passed over and
            // not refused.
            if (x->ctype == 0x2097 && !x->parts.empty() && x->parts[0].is_raw() && x->parts[0].raw()->data.size() >= 5)
                objnums.push_back(u32(x->parts[0].raw()->data, 1));
            return true;
        });
    }
}

namespace {
std::string num_list(const std::vector<std::uint32_t>& v) {
    std::string s = "[";
    for (std::size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + std::to_string(v[i]);
    return s + "]";
}
}  // namespace

void Real::read_1015() {
    blocks::CountedList list = blocks::read_audio_list(tree);
    need(list.holds_count(list.entries.size()), "0x1015: the count is not the number of 0x1014");
    b1015 = list.blk;
    c1015 = list.count;
    k1014 = std::move(list.entries);
    std::set<Bytes> names;
    for (const auto& t : tracks) names.insert(t.name);
    unsigned nxt = 0;
    for (std::size_t j = 0; j < k1014.size(); ++j) {
        Block* b = k1014[j];
        need(b->parts.size() == 1, cfmt("0x1014 %zu has child blocks", j + 1));
        const auto& r = raw_at(b, 0, "0x1014")->data;
        const blocks::Layout1014 l = blocks::layout_1014(r);
        const Bytes& name = l.name;
        const unsigned c = l.nch;
        need(l.fits(16), cfmt("0x1014 %s: layout does not fit (%u channels, %zu bytes)", repr(name).c_str(), c, r.size()));
        std::vector<std::uint32_t> a16, a32, want;
        for (unsigned i = 0; i < c; ++i) {
            a16.push_back(l.u16_chan(i));
            a32.push_back(l.u32_chan(i));
            want.push_back(nxt + i);
        }
        // Each channel number is stored as a u16 and as a u32, and both must carry on from the
        // previous record without a gap. A two-channel record followed by a mono one must hold 0,
        // 1 and then 2.
        need(a16 == a32 && a16 == want,
             cfmt("0x1014 %s: channels %s, expected to count on from %u", repr(name).c_str(), num_list(a16).c_str(), nxt));
        nxt += c;
        // Loose means named, but after no track. A record with an empty name does not count as
        // loose.
        bool loose = !name.empty() && names.count(name) == 0;
        a1014.push_back({name, l.q, c, a16[0], l.id(), loose});
    }
    channels = nxt;
    // Walks back over the loose records at the end, leaving at on the first of them, or on the
    // size when there are none.
    std::size_t at = a1014.size();
    while (at > 0 && a1014[at - 1].loose) --at;
    for (std::size_t j = 0; j < at; ++j)
        need(!a1014[j].loose, "0x1015: a 0x1014 that no track is named after sits before one that a track is");
    std::set<std::uint32_t> alts;
    // The set drops ordinals that several strips list and sorts the rest, so it can be compared
    // directly with the rising loose positions. With three records of which the last is loose, at
    // is 2, and a strip with main 0 and list 0, 2 gives the matching alternate 2.
    for (const auto& a : audio)
        for (auto o : a.ords)
            if (o != a.main) alts.insert(o);
    std::vector<std::uint32_t> loose_pos, alt_list(alts.begin(), alts.end());
    for (std::size_t j = at; j < a1014.size(); ++j) loose_pos.push_back(static_cast<std::uint32_t>(j));
    need(loose_pos == alt_list, cfmt("0x1015: the 0x1014 no track is named after (%s) are not the ones the strips list as alternates (%s)",
                                     num_list(loose_pos).c_str(), num_list(alt_list).c_str()));
    for (const auto& a : audio) need(a.main < at, "a strip's own 0x1014 sits among the alternates");
    std::set<std::uint32_t> mains;
    bool ok = true;
    for (const auto& a : audio) {
        // A failed insert means two strips claim the same 0x1014. The bound is tested before the
        // index is used.
        ok = ok && mains.insert(a.main).second;
        ok = ok && a.main < a1014.size() && a1014[a.main].name == tracks[a.i].name;
    }
    need(ok, "a strip's 0x1014 ordinal does not lead to the 0x1014 of its track's name");
    // A new track's 0x1014 goes after the tracks' own and before the alternates. Its channel is
    // the one the first alternate now starts at, or the total when there is no alternate.
    ins = at;
    new_ch = ins < a1014.size() ? a1014[ins].first : channels;
}

void Real::read_1054() {
    b1054 = one_top(tree, 0x1054);
    c1054 = raw_at(b1054, 0, "0x1054");
    k1052 = kids(b1054, 0x1052);
    // One 0x1052 for each channel is what lets a record's first channel serve as an index into
    // k1052 below.
    need(c1054->data.size() == 4 && u32(c1054->data, 0) == k1052.size() && k1052.size() == channels,
         cfmt("0x1054: %zu entries for %u channels", k1052.size(), channels));
    for (const auto& rec : a1014) {
        // Only mono records are compared, as their single 0x1052 carries the record's own name;
        // wider ones are skipped.
        if (rec.nch != 1) continue;
        auto [name, q] = pstr(raw_at(k1052[rec.first], 0, "0x1052")->data, 0);
        need(name == rec.name, cfmt("0x1052 %u is %s, the 0x1014 of that channel is %s", rec.first + 1, repr(name).c_str(),
                                    repr(rec.name).c_str()));
    }
}

void Real::read_2107() {
    blocks::CountedList list = blocks::read_track_list(tree);
    need(list.holds_count(list.entries.size()) && !list.entries.empty(), "0x2107: the count is not the number of 0x210b");
    keep_track_list(std::move(list));
}

void Real::read_258a() {
    blocks::DisplayList d = blocks::read_display_list(tree, n);
    keep(std::move(d));
    for (Block* e : k2589) {
        const auto& r = raw_at(e, 0, "0x2589")->data;
        need(r.size() >= 2, cfmt("0x258a: the 0x2589 do not name tracks 0..%d once each", n - 1));
        order2589.push_back(u16(r, 0));
    }
    // Sorting a copy keeps the stored order in order2589. Track numbers 2, 0, 1 sort to 0, 1, 2
    // and pass, whereas 0, 0, 2 fails at the second place.
    std::vector<unsigned> sorted = order2589;
    std::sort(sorted.begin(), sorted.end());
    bool once = true;
    for (int j = 0; j < n; ++j) once = once && sorted[j] == static_cast<unsigned>(j);
    need(once, cfmt("0x258a: the 0x2589 do not name tracks 0..%d once each", n - 1));
}

// ---- the template track rewrite -------------------------------------------------------------------

Rewritten rewrite(const Empty& E, const RealValues& V) {
    const std::string& what = E.what;
    const std::size_t n = E.name.size();
    Rewritten out;
    // q is the end of the template's name: 2 bytes of kind, 4 of length and n of text. The id
    // starts at q + 6 and the shown number is at q + 18, so the untouched rest begins at q + 19.
    std::size_t q = 6 + n;
    out.entry = E.entry.substr(0, 2) + mkstr(V.name) + E.entry.substr(q, 6) + V.tid +
                Bytes(1, static_cast<char>(V.shown)) + E.entry.substr(q + 19);
    // The edits go to clones, so E can serve for further tracks.
    for (const auto& b : E.blocks) out.blocks.push_back(blocks::clone_block(*b));
    for (int k = 0; k < 2; ++k) {
        Raw* run = raw_at(out.blocks[k].get(), 0, "0x251a");
        // A copy, because the run it came from is replaced below; misfit_251a also sets t, which
        // remade_251a needs.
        const Bytes r(run->data);
        std::size_t t = 0;
        need(!blocks::misfit_251a(r, E.name, E.tid, std::nullopt, t), what + ": 0x251a is not an empty new track's");
        run->edit() = blocks::remade_251a(r, t, V.name, V.tid, V.shown);
    }
    Block* lane = out.blocks[2].get();
    need(lane->parts.size() == 1, what + ": 0x1052 is not an empty track's");
    Raw* lr = raw_at(lane, 0, "0x1052");
    // The run must be exactly the name and the fixed tail; anything else would be lost when it is
    // rebuilt from those two.
    need(lr->data == mkstr(E.name) + EMPTY_1052_TAIL, what + ": 0x1052 is not an empty track's");
    lr->edit() = mkstr(V.name) + EMPTY_1052_TAIL;
    {
        Block* b = out.blocks[3].get();
        Raw* run = raw_at(b, 0, "0x1014");
        const Bytes r(run->data);
        auto [name, q4] = pstr(r, 0);
        need(name == E.name && b->parts.size() == 1 && r.size() == q4 + 40 && u32(r, static_cast<std::int64_t>(q4) + 1) == 1 &&
                 u16(r, static_cast<std::int64_t>(q4) + 5) == u32(r, static_cast<std::int64_t>(q4) + 30),
             what + ": 0x1014 is not a mono track's");
        // Counted from the end of the name, the channel is a u16 at +5 and a u32 at +30, the pair
        // read_1015 wants equal, and the id fills +11 to +22. V.cid must therefore be 12 bytes, or
        // all that follows it moves.
        run->edit() = mkstr(V.name) + r.substr(q4, 5) + p16(V.ch) + r.substr(q4 + 7, 4) + V.cid + r.substr(q4 + 23, 7) +
                    p32(V.ch) + r.substr(q4 + 34);
    }
    {
        Block* b = out.blocks[4].get();
        blocks::remake_210b(b, E.name, E.tid, V.name, V.tid, what);
    }
    // The fields are found by the template's name and id, so this must come before the edits below
    // replace them in the strip.
    StripFields s = strip_fields(out.blocks[5].get(), E.name, E.tid, what);
    {
        Raw* first = s.b2619->parts[0].raw();
        // n + 4 skips the old name with its length. The id is replaced afterwards in all raw
        // parts, this one included.
        first->edit() = mkstr(V.name) + first->data.substr(n + 4);
        for (auto& p : s.b2619->parts)
            if (p.is_raw()) p.raw()->edit() = replace_all(p.raw()->data, E.tid, V.tid);
    }
    s.chan->edit()[1] = static_cast<char>(V.path_chan);
    {
        const Bytes L(s.last->data);
        // a is the end of the old input name.
        std::size_t a = s.in_at + 4 + s.in_name.size();
        Bytes counters;
        for (auto v : V.counters) counters += p32(v);
        Bytes guids;
        for (const auto& g : V.guids) guids += g;
        // Rebuilt from left to right: 4 kept bytes, the counters, the kept stretch up to the input
        // name, the new path, the slot count and the GUIDs. V must bring SLOTS counters and SLOTS
        // GUIDs of 16 bytes, since the kept pieces are cut on that assumption and a different
        // number would shift what follows.
        s.last->edit() = L.substr(0, 4) + counters + L.substr(4 + 4 * SLOTS, s.in_at - (4 + 4 * SLOTS)) + mkstr(V.path_name) +
                       L.substr(a, 4) + V.path_id + PATH_TAIL + p16(SLOTS) + guids + L.substr(s.guid_at + 16 * SLOTS);
    }
    // The ordinal is written as the strip's own and as the first in its list, as read_2624
    // demands. For ordinal 3 the run reads 3, the kept count, 3 and the kept end.
    s.mid->edit() = p32(V.ord) + s.mid->data.substr(4, 2) + p32(V.ord) + s.mid->data.substr(10);
    s.tail->edit() = s.tail->data.substr(0, 17) + p32(V.ord) + s.tail->data.substr(21);
    s.idx1->edit() = p32(V.idx210);
    // The new track takes both copies of the flag. read_2624 accepts just one flagged audio track,
    // so the one that held it before has to give it up.
    s.flag1->edit()[0] = '\x01';
    s.flag2->edit() = s.flag2->data.substr(0, 4) + p32(1);
    s.folder->edit() = s.folder->data.substr(0, 4) + mklist(V.folder) + s.folder->data.substr(s.folder_end);
    {
        Raw* run = raw_at(out.blocks[6].get(), 0, "0x2589");
        need(run->data.size() >= 4 && u16(run->data, 2) == 1, what + ": 0x2589 is not a shown track's");
        // V.n is the track's number counted from 0, as read_258a expects; the shown mark after it
        // is kept.
        run->edit() = p16(V.n) + run->data.substr(2);
    }
    // The places point into out.blocks, so they are of use only while those blocks live.
    out.places = std::move(s);
    return out;
}

}  // namespace addtrack2
