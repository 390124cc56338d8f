// The track rows of a small session and the helpers the track writers share.
#include "sorvant/session/trackrows.hpp"

#include <set>

#include "common/text.hpp"
#include "container/blocks_names.hpp"
#include "container/blocks_session.hpp"

namespace trackrows {

using namespace blocks::names;

namespace {

std::string num_list(const std::vector<unsigned>& v) {
    std::string s = "[";
    for (std::size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + std::to_string(v[i]);
    return s + "]";
}

}  // namespace

// ---- the small-session reader ----------------------------------------------------------------------

Small::Small(Tree& tree_, BytesView plain_, ReadSwitches switches_) : tree(tree_), plain(plain_), switches(switches_) {
    // The order of these calls matters. read_2519 fills tracks, from which n is taken; read_1015
    // then sets channels and alts, which read_1054 needs; read_2624 checks the strips against the
    // tracks' ids and kinds.
    read_2519();
    n = static_cast<int>(tracks.size());
    read_1015();
    read_1054();
    read_2107();
    read_2624();
    templatelib::Groups g = templatelib::read_202b(tree, n);
    groups = std::move(g.groups);
    other_groups = std::move(g.other_groups);
    read_258a();
    read_inputs();
    folder = templatelib::session_folder(tree, plain);
}

void Small::read_2519() {
    blocks::NameList list = blocks::read_name_list_or_none(tree, "0x2519: no header");
    b2519 = list.b2519;
    head = list.head;
    count_at = list.count_at;
    // With no track the function ends here, leaving tracks empty; the later readers then run with
    // n = 0.
    if (list.count2) {
        count2 = list.count2;
        return;
    }
    const BytesView r(head->data);
    bool aux_seen = false;
    for (std::uint32_t i = 0; i < list.rows.size(); ++i) {
        blocks::NameRow& row = list.rows[i];
        const unsigned kind = row.kind;
        const Bytes& name = row.name;
        const std::size_t q = row.q;
        // Testing first and calling need(false, ...) afterwards means the message is formatted
        // only when the check fails, not for every track. The same form is used throughout the
        // readers below.
        if (!(kind == 0 || (switches.aux_ok && kind == 2)))
            need(false, cfmt("track %u %s is of kind %04x: this tool takes a session of audio tracks only (addtrack2 takes the others)", i + 1,
                      repr(name).c_str(), kind));
        // Once an aux track has been seen only aux tracks may follow: kinds 0, 2, 0 are refused at
        // track 3.
        if (!(kind == 2 || !aux_seen))
            need(false, cfmt("track %u %s: an audio track after an aux track (the aux tracks must be last)", i + 1, repr(name).c_str()));
        aux_seen = aux_seen || kind == 2;
        unsigned wflag = u16(r, static_cast<std::int64_t>(q));
        // q is the offset just past the name in the head run. The u16 there is 0 for width 1 and 1
        // for width 2, and the 4 bytes after it must be zero.
        need(wflag <= 1 && r.compare(q + 2, 4, Bytes(4, '\0')) == 0, [&] {
            return cfmt("track %u %s: the bytes after its name are %s (not a mono or stereo track made by Pro Tools 2026)", i + 1,
                        repr(name).c_str(), hex(r.substr(q, 6)).c_str());
        });
        const unsigned shown = row.shown;
        // Shown numbers count from 1, so without hidden_ok the third row must hold 3.
        if (!(switches.hidden_ok || shown == i + 1))
            need(false, cfmt("track %u %s holds shown number %u (a hidden track, or an order not taught)", i + 1,
                                                   repr(name).c_str(), shown));
        Track t;
        t.name = std::move(row.name);
        t.six = std::move(row.six);
        t.id = std::move(row.id);
        t.width = static_cast<int>(wflag) + 1;
        t.entry = std::move(row.entry);
        t.kind = kind;
        tracks.push_back(std::move(t));
    }
    const auto count = static_cast<std::uint32_t>(tracks.size());
    templatelib::Sets251a sets = templatelib::read_251a_sets(b2519, count);
    // An aux record is checked for its kind and name only. An audio record must repeat its
    // name-list entry, and its shown number is passed for comparison only when hidden_ok is off.
    blocks::each_251a(sets, [&](std::size_t j, BytesView d) {
        const Track& t = tracks[j];
        if (t.kind == 2) {
            if (!(u16(d, 0) == 2 && pstr(d, 2).first == t.name))
                need(false, cfmt("0x251a of the aux %s does not name it", repr(t.name).c_str()));
            return;
        }
        // The name list holds zeros after a track's first 2 bytes.
        const bool ok = blocks::repeats_entry(d, 0, t.name, t.six, t.id,
                                              switches.hidden_ok ? std::nullopt : std::optional<std::uint32_t>(j + 1));
        if (!(ok))
            need(false, cfmt("0x251a of %s does not match the name list", repr(t.name).c_str()));
    });
    keep(std::move(sets));
}

// The first 0x1014 entries belong to the audio tracks, in track order; those after them are
// alternate playlists. Aux tracks have no entry here, so positions count audio tracks and not all
// tracks.
void Small::read_1015() {
    const blocks::CountedList list = blocks::read_audio_list(tree);
    b1015 = list.blk;
    c1015 = list.count;
    const auto& all = list.entries;
    // Pointers into tracks, through which the last loop stores each track's ch and cid.
    std::vector<Track*> audio;
    for (auto& t : tracks)
        if (t.kind == 0) audio.push_back(&t);
    if (!(list.holds_count(all.size()) && all.size() >= audio.size()))
        need(false, cfmt("0x1015: %zu 0x1014 for %zu audio tracks", all.size(), audio.size()));
    for (std::size_t j = audio.size(); j < all.size(); ++j) {
        Block* b = all[j];
        need(b->parts.size() == 1, "a 0x1014 after the tracks' own has child blocks");
        Lay1014 l = lay_1014(raw_at(b, 0, "0x1014")->data, "IN");
        for (const auto& t : tracks)
            if (!(t.name != l.name))
                need(false, cfmt("0x1014 %s after the tracks' own is a track's name", repr(l.name).c_str()));
        // One entry per channel: an alternate of 2 channels from 4 adds (name, 4) and (name, 5).
        // read_1054 relies on this to match alternates with single 0x1052 blocks.
        for (unsigned c = 0; c < l.nch; ++c) alts.emplace_back(l.name, l.first + c);
    }
    k1014.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(audio.size()));
    unsigned next = 0;
    for (std::size_t j = 0; j < audio.size(); ++j) {
        Track& t = *audio[j];
        Block* b = k1014[j];
        if (!(b->parts.size() == 1))
            need(false, cfmt("0x1014 of %s has child blocks", repr(t.name).c_str()));
        Lay1014 l = lay_1014(raw_at(b, 0, "0x1014")->data, "IN");
        // The tracks' channels must be numbered without gaps from 0. Widths 1, 2, 1 must start at
        // 0, 1 and 3, which leaves next at 4.
        if (!(l.name == t.name && l.nch == static_cast<unsigned>(t.width) && l.first == next))
            need(false, cfmt("0x1014 %s (%u channels from %u) is not track %s's (%d channels from %u)", repr(l.name).c_str(), l.nch, l.first,
                      repr(t.name).c_str(), t.width, next));
        t.ch = l.first;
        t.cid = l.id;
        next += l.nch;
    }
    // Counts the tracks' own channels only, so it is also the place of the first alternate in
    // 0x1054.
    channels = next;
}

// The 0x1052 blocks hold one entry per channel, the tracks' first and the alternates' after them.
void Small::read_1054() {
    b1054 = one_top(tree, 0x1054);
    c1054 = raw_at(b1054, 0, "0x1054");
    auto all = kids(b1054, 0x1052);
    if (!(c1054->data.size() == 4 && u32(c1054->data, 0) == all.size() && all.size() == channels + alts.size()))
        need(false, cfmt("0x1054: %zu entries for %u channels and %zu alternate playlists", all.size(), channels, alts.size()));
    for (std::size_t j = 0; j < alts.size(); ++j) {
        const auto& [name, channel] = alts[j];
        // This test must come before all[channel] is read, because the channel comes from the
        // session's data. Once it equals channels + j, the count checked above proves it in range.
        // With 4 track channels, the alternates must hold 4, 5 and so on.
        bool ok = channel == channels + j;
        if (ok) ok = pstr(raw_at(all[channel], 0, "0x1052")->data, 0).first == name;
        if (!(ok))
            need(false, cfmt("the alternate playlist %s is not 0x1052 number %zu", repr(name).c_str(), channels + j));
    }
    // The alternates are checked but not kept, so k1052 is indexed by track channel alone.
    k1052.assign(all.begin(), all.begin() + channels);
    for (const auto& t : tracks) {
        if (t.kind != 0) continue;
        // A track of width 2 with ch = 1 must find its name in both 0x1052 number 1 and number 2,
        // counted from 0.
        for (int j = 0; j < t.width; ++j) {
            auto name = pstr(raw_at(k1052[t.ch + j], 0, "0x1052")->data, 0).first;
            if (!(name == t.name))
                need(false, cfmt("0x1052 %u is %s, expected %s", t.ch + j + 1, repr(name).c_str(), repr(t.name).c_str()));
        }
    }
}

void Small::read_2107() {
    blocks::CountedList list = blocks::read_track_list(tree);
    need(list.counts(static_cast<std::size_t>(n)), [&] { return cfmt("0x2107: %zu 0x210b for %d tracks", list.entries.size(), n); });
    keep_track_list(std::move(list));
    for (int j = 0; j < n; ++j) {
        const blocks::TrackListEntry e = blocks::track_list_entry(k210b[j]);
        need(e.names(tracks[j].name, tracks[j].id),
             [&] { return cfmt("0x210b %s is not track %s's", repr(e.name).c_str(), repr(tracks[j].name).c_str()); });
    }
}

void Small::read_2624() {
    blocks::CountedList list = blocks::read_strip_list(tree);
    need(list.counts(static_cast<std::size_t>(n)), [&] { return cfmt("0x2624: %zu strips for %d tracks", list.entries.size(), n); });
    keep_strip_list(list);
    strips = std::move(list.entries);
    // read_strip appends to flags and counters, so it must run in track order for their indexes to
    // match tracks.
    for (int i = 0; i < n; ++i) read_strip(i);
    std::vector<int> on;
    for (int i = 0; i < n; ++i)
        if (flags[i].first->data[0] != 0) on.push_back(i);
    // An empty session may have no flagged track and any other must have exactly one. Only the
    // first flag is counted here; read_strip compares the two unless hidden_ok is set.
    if (!(n == 0 ? on.empty() : on.size() == 1))
        need(false, cfmt("%zu tracks hold the two 0x2015 flags, expected 1", on.size()));
    if (!on.empty()) flagged = on[0];
}

// Checks strip i against track i and appends its counters and flags. tracks[i] and strips[i] must
// exist already, and each index may be read only once; the constructor and joined() both keep to
// this.
void Small::read_strip(int i) {
    const Track& t = tracks[i];
    Block* c = strips[i];
    if (!(c->ctype == (t.kind == 0 ? 0x261c : 0x261e)))
        need(false, cfmt("strip %d is 0x%04x, not the strip of its kind", i, c->ctype));
    if (!(templatelib::flat_holds(c, t.id)))
        need(false, cfmt("strip %d does not hold the id of track %s", i, repr(t.name).c_str()));
    counters.push_back(templatelib::find_counters(c, i));
    if (t.kind == 0) {
        if (!(c->parts.size() >= 4 && c->parts[0].is_block() && c->parts[0].block()->ctype == 0x261b && c->parts[1].is_raw()))
            need(false, cfmt("strip %d: no run after 0x261b", i));
        const auto& m = c->parts[1].raw()->data;
        // The run is 8 + 4 * count bytes long, with the count as a u16 at offset 4. For strip 2
        // with a count of 1 it is 12 bytes: u32 2, u16 1, u32 2, then ff ff. The size test stands
        // first so that the later reads stay inside the run.
        bool ok = m.size() >= 12 && u16(m, 4) >= 1 && m.size() == 8 + 4 * static_cast<std::size_t>(u16(m, 4)) &&
                  u32(m, 0) == static_cast<std::uint32_t>(i) && u32(m, 6) == static_cast<std::uint32_t>(i) &&
                  m.compare(m.size() - 2, 2, "\xff\xff", 2) == 0;
        if (!(ok))
            need(false, cfmt("strip %d: the run after 0x261b is %s (an order not taught)", i, hex(m).c_str()));
    }
    const std::vector<Block*> k2015 = blocks::descend_of(c, 0x2015);
    if (!(k2015.size() == 1))
        need(false, cfmt("strip %d: %zu 0x2015", i, k2015.size()));
    std::pair<Raw*, Raw*> f;
    // An aux strip has its own run sizes, tested here; audio strips go through flags_of. Either
    // way f ends up as the same pair, with the flags at byte 0 of the first run and at offset 4 of
    // the second.
    if (t.kind == 2) {
        Block* b = k2015[0];
        Raw* f1 = raw_at(b, 1, "0x2015 flag run");
        const auto& last = b->parts.back();
        if (!(f1->data.size() == 62 && static_cast<unsigned char>(f1->data[0]) <= 1 && last.is_raw() &&
                 last.raw()->data.size() == 8 && u32(last.raw()->data, 4) <= 1))
            need(false, cfmt("strip %d: the flag runs of the aux's 0x2015 are not the 62-byte and the 8-byte one", i));
        f = {f1, last.raw()};
    } else {
        f = templatelib::flags_of(k2015[0], [&] { return cfmt("strip %d", i); });
    }
    if (!(switches.hidden_ok || static_cast<unsigned char>(f.first->data[0]) == u32(f.second->data, 4)))
        need(false, cfmt("strip %d: the two flags differ", i));
    flags.push_back(f);
}

// Adds a track that has just been written to the lists of this reading, so that a further track
// can be added without reading the session again. The new blocks go to the end of each list, in
// step with tracks.
void Small::joined(const Joined& j) {
    // The entry is a u16 kind, the name, 6 bytes and a 12-byte id; q is the offset just past the
    // name.
    auto [name, q] = pstr(j.entry, 2);
    Track t;
    t.name = name;
    t.six = j.entry.substr(q, 6);
    t.id = j.entry.substr(q + 6, 12);
    t.width = static_cast<int>(j.lanes.size());
    t.entry = j.entry;
    if (j.b1014) {
        // The new track starts at the old channel total, so this must come before channels grows
        // below.
        t.ch = channels;
        t.cid = lay_1014(raw_at(j.b1014, 0, "0x1014")->data, "the new track").id;
    } else {
        // An aux track: its kind and width as its name-list entry gives them.
        t.kind = u16(j.entry, 0);
        // The width of an aux track cannot come from lanes; it is the u16 after the name plus 1,
        // as in read_2519.
        t.width = static_cast<int>(u16(j.entry, static_cast<std::int64_t>(q))) + 1;
        need(t.kind == 2, "the joined track is neither an audio nor an aux track");
    }
    tracks.push_back(std::move(t));
    set1.push_back(j.a1);
    set2.push_back(j.a2);
    if (j.b1014) {
        k1014.push_back(j.b1014);
        k1052.insert(k1052.end(), j.lanes.begin(), j.lanes.end());
        channels += static_cast<unsigned>(j.lanes.size());
    }
    k210b.push_back(j.b210b);
    strips.push_back(j.strip);
    k2589.push_back(j.b2589);
    // n is still the old count here and so the index of the new track. It grows only after the
    // strip is read and flagged is set, and the new track's entries in tracks and strips must
    // already be in place.
    read_strip(n);
    flagged = n;
    ++n;
}

// Finds the single 0x258a and checks that its 0x2589 blocks cover all n tracks. With n = 0 it also
// edits the tree, so it can succeed only once on such a tree: the last run is then 8 bytes long
// and no longer the 12 it asks for.
List258a read_258a(Tree& tree, int n) {
    List258a l;
    // The path starts at a top-level 0x2587: only those are searched, not the whole session.
    std::vector<Block*> found;
    for (Block* top : tree.top_blocks())
        if (top->ctype == 0x2587)
            for (Block* a : kids(top, 0x2551))
                for (Block* b : kids(a, 0x258b))
                    for (Block* c : kids(b, 0x258a)) found.push_back(c);
    if (!(found.size() == 1))
        need(false, cfmt("expected one 0x2587 > 0x2551 > 0x258b > 0x258a, found %zu", found.size()));
    Block* b258a = l.b258a = found[0];
    auto& k2589 = l.k2589 = kids(b258a, 0x2589);
    if (!(k2589.size() == static_cast<std::size_t>(n)))
        need(false, cfmt("0x258a: %zu 0x2589 for %d tracks", k2589.size(), n));
    if (n == 0) {
        auto& parts = b258a->edit();
        need(!parts.empty() && parts.back().is_raw() && parts.back().raw()->data == Bytes(12, '\0'),
             "0x258a of a session with no track does not end in 12 zero bytes");
        // The 12 zero bytes become a 4-byte run and an 8-byte run. The first plays the part of the
        // count that stands alone before the 0x2589 blocks when there are tracks, and c258a points
        // at it.
        parts.pop_back();
        parts.push_back(ptxtree::make_raw(-1, Bytes(4, '\0')));
        parts.push_back(ptxtree::make_raw(-1, Bytes(8, '\0')));
        l.c258a = parts[parts.size() - 2].raw();
        return l;
    }
    // The count is the run directly before the first 0x2589. Testing first > 0 keeps the index
    // below from wrapping when that block is part 0.
    std::size_t first = part_index(b258a, k2589[0]);
    bool ok = first > 0 && b258a->parts[first - 1].is_raw();
    if (ok) {
        l.c258a = b258a->parts[first - 1].raw();
        ok = l.c258a->data.size() == 4 && u32(l.c258a->data, 0) == static_cast<std::uint32_t>(n);
    }
    if (!(ok))
        need(false, cfmt("0x258a: the count is not %d", n));
    std::vector<unsigned> named;
    for (Block* e : k2589) {
        const auto& r = raw_at(e, 0, "0x2589")->data;
        // A run too short to name a track gets a value no u16 can hold, so it fails the check
        // below.
        named.push_back(r.size() >= 2 ? u16(r, 0) : 0xffffffffu);
    }
    // After sorting, position j must hold j, which proves that each track is named exactly once,
    // in whatever order. For n = 3, the numbers 2, 0, 1 pass, while 0, 0, 2 fail at j = 1.
    std::sort(named.begin(), named.end());
    bool once = true;
    for (int j = 0; j < n; ++j) once = once && named[j] == static_cast<unsigned>(j);
    if (!(once))
        need(false, cfmt("0x258a: the 0x2589 do not name tracks 0..%d once each", n - 1));
    return l;
}

void Small::read_258a() {
    // The qualifier is needed: inside the class the plain name would find this member and not the
    // free function.
    List258a l = trackrows::read_258a(tree, n);
    keep(std::move(l));
}

void Small::read_inputs() {
    // Both widths get a list at once, so choose_input can look up 1 or 2 even when no path was
    // found and give its own message.
    inputs = {{1, {}}, {2, {}}};
    std::vector<Block*> io;
    for (const auto& p : tree.parts)
        if (p.is_block() && p.block()->ctype == 0x1022) io.push_back(p.block());
    need(io.size() == 1, cfmt("expected one I/O setup (0x1022), found %zu", io.size()));
    std::set<Bytes> taken;
    auto recs = kids(io[0], 0x1021);
    for (std::size_t place = 0; place < recs.size(); ++place) {
        Block* rec = recs[place];
        if (rec->parts.empty() || !rec->parts[0].is_raw()) throw Refuse(cfmt("I/O path %zu has no first run", place));
        const auto& r = rec->parts[0].raw()->data;
        auto [name, q] = pstr(r, 2);
        bool fits = q + 4 <= r.size();
        std::uint32_t nch = fits ? u32(r, static_cast<std::int64_t>(q)) : 0;
        // The channel count is limited before it is used in a size. With nch = 2 the parent is at
        // q + 8 and the id at q + 15 to q + 26, so the run needs at least q + 27 bytes, which is q
        // + 23 + 2 * nch.
        fits = fits && nch >= 1 && nch <= 64 && q + 23 + 2 * static_cast<std::size_t>(nch) <= r.size();
        if (!fits) throw Refuse(cfmt("I/O path %s does not fit the layout", repr(name).c_str()));
        Bytes id = r.substr(q + 11 + 2 * nch, 12);
        // The first repeated id ends the reading altogether; the records from there on are neither
        // checked nor offered as inputs.
        if (!taken.insert(id).second) break;
        unsigned parent = u16(r, static_cast<std::int64_t>(q + 4 + 2 * nch));
        // 0xffff is exempt from the check. Any other parent must be an earlier place, so the
        // record at place 0 can hold only 0xffff.
        if (parent != 0xffff && parent >= place) throw Refuse(cfmt("I/O path %s names a later path as its parent", repr(name).c_str()));
        // Other paths still take up a place, because place is the position among all the records
        // and not among the inputs kept here.
        if (r[0] == 0 && (nch == 1 || nch == 2))
            inputs[static_cast<int>(nch)].push_back(
                {name, id, static_cast<unsigned>(place), u16(r, static_cast<std::int64_t>(r.size()) - 2)});
    }
}

// Keeps the paths from the start for as long as chan strictly rises. Channels 0, 1, 2, 1, 3 give
// the first three; an equal channel ends the run as well.
std::vector<InputPath> leading_inputs(const std::vector<InputPath>& got) {
    std::vector<InputPath> out;
    for (const auto& p : got) {
        if (!out.empty() && p.chan <= out.back().chan) break;
        out.push_back(p);
    }
    return out;
}

// Gives each new track the next path in turn. The result refers to an element of S.inputs, so it
// lasts only as long as that list is unchanged. A width other than 1 or 2 has no list, and at()
// throws.
const InputPath& choose_input(const Small& S, int width) {
    const auto& got = S.inputs.at(width);
    need(!got.empty(), cfmt("the I/O setup has no %d-channel input path", width));
    std::size_t k = 0;
    // k counts the tracks that already have this width, aux tracks included. With a lead of 4, two
    // such tracks give got[2]; with four or more the choice falls back to got[0].
    for (const auto& t : S.tracks) k += t.width == width;
    std::size_t lead = leading_inputs(got).size();
    const InputPath& path = k < lead ? got[k] : got[0];
    need(path.place < 256, "the input path's place is over 255");
    return path;
}

// Reads one 0x1014 run and insists on a plain block of channels; what opens each message, to tell
// which session or track is meant.
Lay1014 lay_1014(BytesView r, const std::string& what) {
    const blocks::Layout1014 l = blocks::layout_1014(r);
    const Bytes& name = l.name;
    const unsigned nch = l.nch;
    need(l.counted(), [&] { return what + ": 0x1014 too short"; });
    need(l.fits(2), [&] {
        return cfmt("%s: 0x1014 %s does not fit the layout (%u channels, %zu bytes)", what.c_str(), repr(name).c_str(), nch, r.size());
    });
    std::vector<unsigned> a16, a32;
    for (unsigned i = 0; i < nch; ++i) {
        a16.push_back(l.u16_chan(i));
        a32.push_back(l.u32_chan(i));
    }
    // The channel numbers are stored twice, as u16 and as u32, and both lists must agree and rise
    // by 1. Channels 3, 4 pass in both forms, while 3, 5 are refused. This is why returning only
    // the first number and the channel count loses nothing.
    bool run = a16 == a32;
    for (std::size_t i = 1; run && i < a16.size(); ++i) run = a16[i] == a16[0] + i;
    need(run, [&] {
        return cfmt("%s: 0x1014 %s holds channels %s and %s", what.c_str(), repr(name).c_str(), num_list(a16).c_str(),
                    num_list(a32).c_str());
    });
    return {name, l.q, nch, a16[0], l.id()};
}

// Records with no block or with several are left out, so a position in the result need not match
// the position in rr.
std::vector<Block*> listed(const std::vector<Record>& rr) {
    std::vector<Block*> out;
    for (const auto& r : rr)
        if (r.blocks.size() == 1) out.push_back(r.blocks[0]);
    return out;
}

// Compares the pointers in order, not the contents: two equal copies of a block count as
// different.
bool same(const std::vector<Block*>& a, const std::vector<Block*>& b) { return a == b; }

}  // namespace trackrows
