// The clip state writer: placements, the gain table, the edits, the step and its read-backs.
#include "sorvant/writers/clips/setclips.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <set>
#include <tuple>
#include <utility>

#include "common/files.hpp"
#include "common/text.hpp"
#include "container/blocks.hpp"
#include "sorvant/session/sessiontool.hpp"

namespace setclips {

using blocks::kids;
using blocks::need;
using blocks::pstr;
using blocks::Refuse;
using cgenv::f32_at;
using cgenv::f32_bytes;
using common::cfmt;

// The two fields that read_table needs are fixed here: the length at +4 is 0x16, 22, and the point
// count at +10 is 1. The 18 bytes are followed by an 8-byte frame and a 4-byte float, so an entry
// is 30 bytes, which is the 8 before its counted part plus the 22.
const Bytes GAIN_HEAD = common::unhex("01 46 01 00 16 00 00 00 00 00 01 00 00 00 04 00 00 00");

namespace {

// Lowest byte first whatever the byte order of the machine, as le64 reads it back.
Bytes u64_bytes(std::uint64_t v) {
    Bytes b;
    for (int i = 0; i < 8; ++i) b += static_cast<char>((v >> (8 * i)) & 0xff);
    return b;
}
std::uint8_t at(const Raw* r, std::size_t o) { return common::byte_at(r->data, o); }

// Each clip of one playlist's placements once, in the order of their start, as the row (start,
// fields...) of fields(placement): its channels' placements must hold the same fields (else
// refused, "on" saying which), and f is given the row.
template <class Fields, class F>
void by_start(const std::vector<Placement>& places, BytesView track, const char* on, Fields&& fields, F&& f) {
    using Row = decltype(std::tuple_cat(std::tuple<std::uint64_t>{}, fields(std::declval<const Placement&>())));
    // A row leads with its start, so comparing whole tuples orders by start first and by the
    // remaining fields within one start.
    std::vector<Row> by;
    by.reserve(places.size());
    for (const auto& p : places) by.push_back(std::tuple_cat(std::tuple<std::uint64_t>(p.start), fields(p)));
    // A playlist's rows are its lanes' in turn, each most often in the order of its start already:
    // a mono playlist's are in order, a stereo one's are two such runs, merged.
    if (const auto mid = std::is_sorted_until(by.begin(), by.end()); mid != by.end()) {
        if (std::is_sorted(mid, by.end())) std::inplace_merge(by.begin(), mid, by.end());
        else std::sort(by.begin(), by.end());
    }
    for (std::size_t k = 0; k < by.size();) {
        std::size_t e = k + 1;
        while (e < by.size() && std::get<0>(by[e]) == std::get<0>(by[k])) ++e;
        // The rows are sorted as whole tuples, so if the first and last of a group are equal,
        // those between are too. Two channels at 100 with mute 1 and 0 sort to (100, 0, ...) and
        // (100, 1, ...), whose ends differ, and the clip is refused.
        need(by[e - 1] == by[k], [&] {
            return "track " + common::repr(track) +
                   cfmt(": the channels of the clip at %llu disagree%s", static_cast<unsigned long long>(std::get<0>(by[k])), on);
        });
        f(by[k]);
        k = e;
    }
}

// x rounded to n decimal places, on its exact value, halves to even.
double rounded(double x, int n) { return std::strtod(cfmt("%.*f", n, x).c_str(), nullptr); }

std::string text_name(BytesView b) { return sessiontool::quoted(b); }

}  // namespace

// The pointers own nothing: they lead into the block's parts, and an edit made through one changes
// the tree itself.
std::vector<Raw*> raws(const Block& b) {
    std::vector<Raw*> v;
    for (const auto& p : b.parts)
        if (p.is_raw()) v.push_back(p.raw());
    return v;
}

// ---- loading -------------------------------------------------------------------------------

Clips::Clips(BytesView raw_in) : Clips(Plain{}, ptxtree::unscramble(raw_in)) {}

// What reads the bytes views them, the tree too: moved into `plain` once loaded, a session's
// bytes stay where they lie. Nothing here reads the fade list (0x2630): its body stays one run.
Clips::Clips(Plain, Bytes&& plain_in) {
    const BytesView in = plain_in;
    tree = sessiontool::viewing_checked(in, true, {0x2630});
    S = std::make_unique<trackrows::Small>(*tree, in, trackrows::ReadSwitches{.hidden_ok = true});
    for (const auto& t : S->tracks) {
        names.push_back(t.name);
        std::vector<Block*> lanes;
        // A track of width 2 whose first channel is 4 takes lanes 4 and 5, so a lane's place in
        // the vector is the channel number that placements() reports.
        for (int j = 0; j < t.width; ++j) lanes.push_back(S->k1052.at(t.ch + static_cast<unsigned>(j)));
        playlists.emplace_back(t.name, std::move(lanes));
    }
    const auto all = kids(S->b1054, 0x1052);
    for (const auto& [name, channel] : S->alts) {
        // Neighbouring alternates of one name are the channels of one playlist: (A, 3), (A, 4),
        // (B, 5) gives A two lanes and B one. The size test makes the first alternate open a
        // playlist of its own even where the last track bears the same name; without it, its lane
        // would be added to that track's.
        if (playlists.size() == S->tracks.size() || playlists.back().first != name) playlists.emplace_back(name, std::vector<Block*>{});
        playlists.back().second.push_back(all.at(channel));
    }
    // The clip records in file order.
    for (Block* top : tree->top_blocks())
        blocks::descend(top, [&](Block* b) {
            if (b->ctype != 0x2628) return true;
            const auto rs = raws(*b);
            // Every record that gets past this has at least one run, which gain_fields relies on
            // when it takes the last one unasked.
            need(!rs.empty() && rs[0]->data.size() >= 4, "a 0x2628 with no name");
            Bytes name = pstr(rs[0]->data, 0).first;
            // The map gathers records that share a name, so that gain_fields can tell a unique
            // clip from an ambiguous one, while the list keeps file order for state(). The map
            // must be filled first, because the next line moves the name away.
            records[name].push_back(b);
            order.emplace_back(std::move(name), b);
            return true;
        });
    std::vector<Block*> tables;
    for (Block* b : tree->top_blocks())
        if (b->ctype == 0x2637) tables.push_back(b);
    need(tables.size() == 1, "no single 0x2637 of one run");
    Block* const t = tables[0];
    if (t->parts.size() != 1 || !t->parts[0].is_raw()) {
        // The table holds counts, frames and levels only: where a 0x5a among them passes for a
        // block header, the scanner splits its one run, which is taken back whole.
        const auto from = static_cast<std::size_t>(t->pos) + 9, size = static_cast<std::size_t>(t->stored_size);
        // The run begins 9 bytes after the block's position, and the stored size counts the 2
        // bytes just before it. A block at 100 with a stored size of 50 has its run from 109, 48
        // bytes long, ending at 157, which is also what 109 - 2 + 50 gives for the bound.
        need(t->pos >= 0 && size >= 2 && from - 2 + size <= in.size(), "no single 0x2637 of one run");
        auto& parts = t->edit();
        parts.clear();
        parts.push_back(ptxtree::make_raw(-1, in.substr(from, size - 2)));
    }
    table = tables[0]->parts[0].raw();
    // This is a snapshot from the load. apply() appends to the table's run but leaves this list
    // alone, so state() would find a newly written index beyond its end; edited bytes are
    // therefore read back through a fresh object.
    entries = read_table();
    // The tree's views stay good because the buffer changes hands without being copied. `plain` is
    // declared ahead of `tree`, so it is also destroyed after it.
    plain = std::move(plain_in);
}

// The run is a 32-bit count and then the entries back to back. An entry has its length L at +4 and
// spans 8 + L bytes. A constant has L = 22, its frame at +18 and its dB at +26; a line of k points
// has L = 14 + 8k, with pairs of frame and dB from +22. Three points make L 38 and the entry 46
// bytes, the last pair ending at 22 + 24 = 46.
std::vector<Entry> Clips::read_table() const {
    const auto& d = table->data;
    need(d.size() >= 4, "0x2637: no count");
    const std::uint32_t n = common::le32(d, 0);
    std::size_t p = 4;
    std::vector<Entry> v;
    for (std::uint32_t i = 0; i < n; ++i) {
        need(p + 8 <= d.size(), "0x2637: the table runs out");
        const std::uint32_t L = common::le32(d, p + 4);
        // An L of 22 or more that fits in the run covers the furthest read of a constant, the 4
        // bytes at +26, so the reads below need no bounds of their own.
        need(L >= 22 && (L - 14) % 8 == 0 && p + 8 + L <= d.size(), cfmt("0x2637: an entry of length %u", L));
        Entry e;
        e.k = common::le32(d, p + 10);
        if (e.k > 1) {
            // A line states its size three times: the count at +10, one less than it at +16, and
            // the length. All three must agree before the loop trusts k for its offsets.
            need(L == 14 + 8ull * e.k && common::le16(d, p + 16) == e.k - 1,
                 cfmt("0x2637: an entry of %u points is not the form read", e.k));
            for (std::uint32_t j = 0; j < e.k; ++j)
                e.points.emplace_back(common::le32(d, p + 22 + 8 * j), f32_at(d, p + 26 + 8 * j));
        } else {
            e.frame = common::le64(d, p + 18);
            e.db = f32_at(d, p + 26);
        }
        v.push_back(std::move(e));
        p += 8 + L;
    }
    // The entries must use up the run exactly. apply() adds new ones at the very end, so stray
    // bytes there would come between the old entries and the new.
    need(p == d.size(), cfmt("0x2637: %zu byte(s) after its %u entries", d.size() - p, n));
    return v;
}

// An upper estimate that also counts fades and other parts. It serves only to reserve memory, so a
// wrong figure costs a reallocation or some spare room, not a wrong row.
std::size_t Clips::rows_room() const {
    // A clip's channels are placed on one lane each: the first lanes' parts hold every row.
    std::size_t n = 0;
    for (const auto& [name, lanes] : playlists)
        if (!lanes.empty()) n += lanes[0]->parts.size();
    return n;
}

// Walks the lanes in channel order and takes the 0x1050 rows of each. The returned runs point into
// the tree, so apply() can write through them, while `start` and `number` are copies made at the
// time of the call.
std::vector<Placement> Clips::placements(std::size_t i) const {
    const auto& lanes = playlists.at(i).second;
    std::vector<Placement> v;
    for (std::size_t j = 0; j < lanes.size(); ++j) {
        for (const auto& lp : lanes[j]->parts) {
            const Block* row = lp.block();
            if (!row || row->ctype != 0x1050) continue;
            // The row's one 0x104f, then that block's one run.
            const Block* place = nullptr;
            int places = 0;
            for (const auto& p : row->parts)
                if (const Block* b = p.block(); b && b->ctype == 0x104f) place = b, ++places;
            const bool ok = places == 1 && !row->parts.empty() && row->parts.back().is_raw() &&
                            !row->parts.back().raw()->data.empty();
            // This must come before `place` is used below: exactly one 0x104f found is what makes
            // the pointer non-null.
            need(ok, "a 0x1050 is not one 0x104f and a run");
            Raw* run = nullptr;
            int runs = 0;
            for (const auto& p : place->parts)
                if (p.is_raw()) run = p.raw(), ++runs;
            // The exact size is what lets the fields at fixed offsets, up to +30, be read and
            // written without further checks.
            if (runs != 1 || run->data.size() != RUN_104F) throw Refuse(cfmt("a 0x104f's run is not %zu bytes", RUN_104F));
            // A row whose last run does not begin with 0 is no clip placement. It is passed over
            // only after the checks on its form, so a malformed one still refuses the session.
            if (row->parts.back().raw()->data[0] != 0) continue;
            v.push_back({common::le64(run->data, AT_START), common::le32(run->data, AT_NUMBER), run, static_cast<int>(j)});
        }
    }
    return v;
}

// An exact name and a .L/.R pair exclude each other. For "Gtr" the result is either the one record
// Gtr, or Gtr.L then Gtr.R when no plain Gtr exists and each half occurs once. Any other mix is
// refused rather than guessed at, since a gain would otherwise land on the wrong clip.
std::vector<GainField> Clips::gain_fields(BytesView name) const {
    auto get = [&](const Bytes& n) {
        auto it = records.find(n);
        return it == records.end() ? std::vector<Block*>{} : it->second;
    };
    const auto got = get(Bytes(name)), L = get(Bytes(name) + ".L"), R = get(Bytes(name) + ".R");
    std::vector<Block*> recs;
    if (got.empty() && L.size() == 1 && R.size() == 1) {
        recs = {L[0], R[0]};
    } else {
        need(got.size() == 1 && L.empty() && R.empty(),
             cfmt("IN holds %zu clip(s) named ", got.size()) + text_name(name) +
                 cfmt(" (and %zu and %zu of its .L and .R)", L.size(), R.size()));
        recs = got;
    }
    std::vector<GainField> v;
    for (Block* r : recs) {
        const auto rs = raws(*r);
        // The index is counted from the end of the last run: in a run of 60 bytes it lies at 38. A
        // shorter run than 22 would make the subtraction wrap round.
        need(rs.back()->data.size() >= 22, "the 0x2628 of " + common::repr(name) + ": its last run is too short");
        v.push_back({rs.back(), rs.back()->data.size() - 22});
    }
    return v;
}

// ---- the edits -----------------------------------------------------------------------------

std::vector<std::string> Clips::apply(const std::vector<Place>& places, const std::vector<GainWant>& gains) {
    std::vector<std::string> log;
    // The first match wins, and tracks precede alternates in `playlists`, so a name borne by both
    // means the track's own playlist.
    auto track_of = [&](const Bytes& name) {
        auto it = std::find_if(playlists.begin(), playlists.end(), [&](const auto& p) { return p.first == name; });
        need(it != playlists.end(), "IN has no track named " + text_name(name));
        return static_cast<std::size_t>(it - playlists.begin());
    };
    // A negative start matches nothing and ends in the caller's refusal. Cast without that test,
    // -1 would become the largest 64-bit position.
    auto hits_of = [&](std::size_t i, std::int64_t start) {
        std::vector<Placement> hits;
        for (const auto& p : placements(i))
            if (start >= 0 && p.start == static_cast<std::uint64_t>(start)) hits.push_back(p);
        return hits;
    };
    for (const auto& [track, start, want] : places) {
        const std::size_t i = track_of(track);
        const int w = static_cast<int>(playlists[i].second.size());
        const auto hits = hits_of(i, start);
        std::vector<int> chans;
        for (const auto& h : hits) chans.push_back(h.channel);
        std::sort(chans.begin(), chans.end());
        std::vector<int> wanted(static_cast<std::size_t>(w));
        for (int c = 0; c < w; ++c) wanted[static_cast<std::size_t>(c)] = c;
        // Exactly one placement per channel is required: {0} for a mono playlist, {0, 1} for a
        // stereo one. No clip gives {}, two at one start on a lane give {0, 0}, and a clip on half
        // of a stereo track gives {1} or {0}; each is refused before a byte is changed for this
        // place.
        need(chans == wanted, "track " + text_name(track) +
                                  cfmt(" holds %zu clip placement(s) at sample %lld, expected %d", hits.size(),
                                       static_cast<long long>(start), w));
        // One lock request writes two bytes, +30 and +1, hence the word appears twice. state()
        // reads the one at +30.
        const std::pair<const char*, std::size_t> fields[] = {{"mute", AT_MUTE}, {"lock", AT_LOCK}, {"lock", AT_EDITLOCK}};
        for (const auto& [word, off] : fields) {
            const std::optional<bool>& v = std::string(word) == "mute" ? want.mute : want.lock;
            if (!v) continue;
            for (const auto& h : hits) {
                const int b = at(h.run, off);
                // Any other value means the byte is not the plain flag this writer knows, so it is
                // refused and not overwritten.
                need(b == 0 || b == 1, cfmt("the %s byte holds %d", word, b));
                // One byte replaces another, so the run stays 35 bytes long and set_clips may
                // count growth from gain entries alone.
                h.run->edit()[off] = static_cast<char>(*v ? 1 : 0);
            }
            // The second lock byte is left out of the log, which thus has one line for each state
            // asked.
            if (off != AT_EDITLOCK)
                log.push_back("track " + text_name(track) +
                              cfmt(", the clip at %lld: %s %s (byte +%zu of %zu 0x104f run(s))", static_cast<long long>(start),
                                   word, *v ? "ON" : "off", off, hits.size()));
        }
    }
    // A second pass over the same places. The first one checked the channels of every place, even
    // one that asks for a colour alone, so the hits are not checked again here.
    for (const auto& [track, start, want] : places) {
        if (!want.color) continue;
        const std::size_t i = track_of(track);
        const int v = *want.color;
        need(v == -2 || (v >= 1 && v <= 95), cfmt("a clip color of %d: a palette index 1 to 95, or -2", v));
        const auto hits = hits_of(i, start);
        for (const auto& h : hits) {
            // A signed 16-bit value, low byte first: -2 becomes 0xfffe and is stored as fe ff,
            // while 95 is stored as 5f 00. colors() turns it back by the same signed cast.
            const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
            h.run->edit()[AT_COLOR] = static_cast<char>(u & 0xff);
            h.run->edit()[AT_COLOR + 1] = static_cast<char>(u >> 8);
        }
        log.push_back("track " + text_name(track) +
                      cfmt(", the clip at %lld: color %d (bytes +%zu of %zu 0x104f run(s))", static_cast<long long>(start), v,
                           AT_COLOR, hits.size()));
    }
    for (const auto& [clip, gain, src] : gains) {
        Bytes line_entry;
        std::string what;
        const std::string where = text_name(clip);
        if (const auto* pts = std::get_if<cgenv::Line>(&gain)) {
            bool ok = pts->size() >= 2 && pts->front().first == 0;
            for (std::size_t k = 0; ok && k < pts->size(); ++k) {
                const double db = (*pts)[k].second;
                // Frames must strictly rise, so two points on one frame are refused. A level that
                // is not a number fails both comparisons and is refused as well.
                ok = db >= -144.0 && db <= 36.0 && (k == 0 || (*pts)[k].first > (*pts)[k - 1].first);
            }
            need(ok, cfmt("a clip gain line of %zu point(s) that does not start at the clip's start, go forward, or stay "
                          "within -144 to +36 dB",
                          pts->size()));
            // The frames of a line's points are read back as 32-bit values, so its last point must
            // still fit once the source start is added. With a last point at 100000 the highest
            // start allowed is 4294867295.
            need(src >= 0 && src + pts->back().first <= 0xffffffffLL,
                 "clip " + where + cfmt(": a gain line from frame %lld of its file lies outside its field", static_cast<long long>(src)));
            line_entry = cgenv::entry(*pts, src);
            double lo = pts->front().second, hi = lo;
            for (const auto& p : *pts) lo = std::min(lo, p.second), hi = std::max(hi, p.second);
            what = cfmt("a clip gain LINE of %zu points, %+.2f to %+.2f dB", pts->size(), lo, hi);
        } else {
            const double g = std::get<double>(gain);
            // Tenths are seldom exact in binary, hence the small tolerance. 6.3 gives very nearly
            // 63 and passes; 6.25 gives 62.5, half a unit from the nearest whole, and is refused.
            // A value that is not a number fails the range test.
            need(g >= -144.0 && g <= 36.0 && std::fabs(10 * g - std::nearbyint(10 * g)) < 1e-06,
                 "a gain of " + common::num_text(g) + " dB: -144 to +36, in tenths");
            // No upper bound is needed here as for a line, because a constant's frame field is 64
            // bits wide.
            need(src >= 0, "clip " + where + cfmt(": a source start of %lld lies outside its field", static_cast<long long>(src)));
            what = cfmt("gain %+.1f dB", g);
        }
        const auto fields = gain_fields(clip);
        for (const auto& f : fields) {
            const std::uint32_t g = common::le32(f.run->data, f.at);
            // This also catches a clip asked for twice in one call, since the first request has
            // already put an index in this field.
            need(g == NO_GAIN, "clip " + where + cfmt(" already names gain %u", g));
            // The old count is the index of the entry about to be appended. With 5 entries the new
            // one is number 5 and the count becomes 6; for a stereo clip the .R record then gets
            // 6, as the table is read afresh on each round.
            const std::uint32_t n = common::le32(table->data, 0);
            Bytes e = line_entry;
            if (e.empty()) {
                e = GAIN_HEAD + u64_bytes(static_cast<std::uint64_t>(src)) + f32_bytes(static_cast<float>(std::get<double>(gain)));
                if (e.size() != 30) throw common::Fault("a constant gain entry is not 30 bytes");
            }
            Bytes t;
            common::put_le32(t, n + 1);
            // The right side is worked out in full before edit() is called, so the old entries are
            // taken from the run as it was. Appending at the end keeps every index already held by
            // other clips valid.
            table->edit() = t + table->data.substr(4) + e;
            common::set_le32(f.run->edit(), f.at, n);
            // The count is replaced in its own 4 bytes, so the entry is all that the file grows
            // by.
            added_bytes += e.size();
        }
        const bool one = fields.size() == 1;
        log.push_back("clip " + where + ": " + what + cfmt(", %zu entr%s of 0x2637 (", fields.size(), one ? "y" : "ies") +
                      (line_entry.empty() ? cfmt("a point at frame %lld of its file", static_cast<long long>(src))
                                          : cfmt("from frame %lld of its file", static_cast<long long>(src))) +
                      "), named in its 0x2628" + (one ? "" : " .L and .R, an entry each"));
    }
    return log;
}

// ---- read-back -----------------------------------------------------------------------------

namespace {
// Playlist i's placements, read where `placed` does not hold them yet.
const std::vector<Placement>& placed_of(const Clips& c, Clips::Placed& placed, std::size_t i) {
    // Sizing the cache once, up front, keeps the returned reference good while other playlists are
    // read. A cache belongs to the object that filled it, since its placements point into that
    // object's tree.
    if (placed.size() < c.playlists.size()) placed.resize(c.playlists.size());
    if (!placed[i]) placed[i] = c.placements(i);
    return *placed[i];
}
}  // namespace

State Clips::state() const {
    Placed placed;
    return state(placed);
}

// Placements come playlist by playlist in order of start, and gains in the file order of their
// records. A stereo clip gives one placement row but two gain rows, one for each of its records.
State Clips::state(Placed& placed) const {
    State st;
    st.first.reserve(rows_room());
    for (std::size_t i = 0; i < playlists.size(); ++i) {
        const Bytes& track = playlists[i].first;
        by_start(
            placed_of(*this, placed, i), track, "",
            [](const Placement& p) { return std::tuple<int, int>(at(p.run, AT_MUTE), at(p.run, AT_LOCK)); },
            [&](const auto& r) { st.first.push_back({track, std::get<0>(r), std::get<1>(r) != 0, std::get<2>(r) != 0}); });
    }
    for (const auto& [name, rec] : order) {
        // The record's last run.
        const Raw* last = nullptr;
        // Goes backwards to the last part that is a run, the same run that gain_fields finds by
        // way of raws().
        for (auto p = rec->parts.rbegin(); !last && p != rec->parts.rend(); ++p) last = p->raw();
        // A record too short to hold an index is simply left out here, whereas gain_fields refuses
        // it when a gain is to be written.
        if (!last || last->data.size() < 22) continue;
        const std::uint32_t g = common::le32(last->data, last->data.size() - 22);
        if (g == NO_GAIN) continue;
        need(g < entries.size(), [&] { return "clip " + common::repr(name) + cfmt(" names gain %u of %zu", g, entries.size()); });
        const Entry& e = entries[g];
        need(e.k != 0, [&] { return "clip " + common::repr(name) + cfmt(" names gain %u, an entry of 0 points", g); });
        if (e.k == 1) {
            // The table stores 32-bit floats: -6.3 comes back as about -6.3000002. Rounding to 4
            // places restores the double that the text -6.3 gives, so values can be compared and
            // printed plainly.
            st.second.push_back({name, rounded(e.db, 4)});
        } else {
            std::vector<std::pair<std::uint32_t, double>> pts;
            for (const auto& [fr, db] : e.points) pts.emplace_back(fr, rounded(db, 3));
            st.second.push_back({name, std::move(pts)});
        }
    }
    return st;
}

// Loads, edits, serializes and scrambles, then parses its own output again before returning it. A
// failed check at any stage throws, so a caller gets either bytes that passed them all or none.
std::pair<Bytes, std::vector<std::string>> set_clips(BytesView raw_in, const std::vector<Place>& places,
                                                     const std::vector<GainWant>& gains) {
    Clips X(raw_in);
    auto log = X.apply(places, gains);
    Bytes out = ptxtree::scramble(X.tree->serialize());
    const auto grew = static_cast<long long>(out.size()) - static_cast<long long>(raw_in.size());
    // Mutes, locks and colours change bytes in place, so only new table entries may lengthen the
    // file: one constant gain on a stereo clip must add 2 x 30 = 60 bytes, and three mutes none.
    need(grew == static_cast<long long>(X.added_bytes),
         cfmt("the file grew by %lld bytes, not the %zu of its entries", grew, X.added_bytes));
    ptxtree::Tree tree2(ptxtree::unscramble(out));
    tree2.coverage();
    // Longer tables shift what follows them, so the pointer and the index are the parts a bad
    // rewrite would break first.
    need(tree2.index && tree2.tail_ptr, "OUT's pointer or index does not parse (" + tree2.index_error.value_or("None") + ")");
    return {std::move(out), std::move(log)};
}

State read_clips(BytesView raw) { return Clips(raw).state(); }

std::vector<ColorRow> Clips::colors() const {
    Placed placed;
    return colors(placed);
}

std::vector<ColorRow> Clips::colors(Placed& placed) const {
    std::vector<ColorRow> v;
    v.reserve(rows_room());
    for (std::size_t i = 0; i < playlists.size(); ++i) {
        const Bytes& track = playlists[i].first;
        by_start(
            placed_of(*this, placed, i), track, " on its color",
            [](const Placement& p) { return std::tuple<int>(static_cast<std::int16_t>(common::le16(p.run->data, AT_COLOR))); },
            [&](const auto& r) { v.push_back({track, std::get<0>(r), std::get<1>(r)}); });
    }
    return v;
}

std::vector<ColorRow> read_colors(BytesView raw) { return Clips(raw).colors(); }

// ---- the command line ----------------------------------------------------------------------

namespace {

const char* USAGE =
    "setclips: a clip on a track muted or locked, and a clip's gain, set by writing the session file\n"
    "\n"
    "  setclips IN.zud OUT.zud [TRACK@POS=mute|lock|mute,lock ...] [--gain CLIP=DB@SRC ...] [--manifest FILE]\n"
    "  setclips --read IN.zud\n"
    "\n"
    "TRACK@POS names the clip placement that starts at sample POS on audio track TRACK, or on\n"
    "the alternate playlist TRACK (on a stereo track, the placements of both channels).\n"
    "--gain CLIP=DB@SRC gives the clip CLIP of the clip list a constant gain of DB dB, SRC being\n"
    "the first frame of its file that the clip plays (0 when not given); it may be given any\n"
    "number of times.\n"
    "\n"
    "A placement is the 35-byte run of a lane row's 0x104f: the mute byte at +0, the lock bytes\n"
    "at +1 and +30. A gain is an entry appended to the clip gain table (0x2637), which the gain\n"
    "index of the clip record (0x2628, 22 bytes before the end of its last run) names.\n"
    "A stereo clip is the two records NAME.L and NAME.R, each naming a gain entry of its own with\n"
    "the same gain; read mode lists both.\n"
    "\n"
    "Refused (exit 1, no file): a track or clip that IN does not hold, no clip or more than one\n"
    "at POS, a clip that already holds a gain, a gain outside -144 to +36 dB or finer than a\n"
    "tenth of a dB.\n";

std::string row_line(const Row& r) {
    return "  track " + text_name(r.track) + cfmt(", clip at %9llu: ", static_cast<unsigned long long>(r.start)) +
           (r.muted ? "MUTED " : "") + (r.locked ? "LOCKED" : "");
}
std::string gain_line(const GainRow& g) {
    const auto* v = std::get_if<double>(&g.value);
    return "  clip " + text_name(g.name) + ": gain " + (v ? cfmt("%+.2f dB", *v) : std::string("an envelope"));
}

// A whole text as a number, or none.
std::optional<double> as_double(const std::string& s) {
    if (s.empty() || std::isspace(static_cast<unsigned char>(s[0]))) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size()) return std::nullopt;
    return v;
}
// Digits are checked beforehand because strtoll would quietly accept blanks or trailing text. An
// empty text, a lone sign and a number beyond 64 bits all give none. Positions are read with
// `sign` false, so "-5" is no position.
std::optional<std::int64_t> as_whole(const std::string& s, bool sign) {
    std::size_t k = 0;
    if (sign && !s.empty() && (s[0] == '-' || s[0] == '+')) k = 1;
    if (k == s.size() || !std::all_of(s.begin() + static_cast<long>(k), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    errno = 0;
    const long long v = std::strtoll(s.c_str(), nullptr, 10);
    if (errno == ERANGE) return std::nullopt;
    return v;
}

// The argument stage; a fault is its one-line message.
struct Parsed {
    std::string in, out;
    std::optional<std::string> manifest;
    std::vector<Place> places;
    std::vector<GainWant> gains;
};
// The options are taken out first, wherever they stand, so that what remains is IN, OUT and then
// the places by position. Only the form is judged here; whether a track or clip exists is left to
// apply().
std::variant<Parsed, std::string> parse(const std::vector<std::string>& argv) {
    std::vector<std::string> a(argv.begin() + (argv.empty() ? 0 : 1), argv.end());
    Parsed p;
    // Erasing from the vector invalidates its iterators, so each round searches again from the
    // beginning.
    for (auto g = std::find(a.begin(), a.end(), "--gain"); g != a.end(); g = std::find(a.begin(), a.end(), "--gain")) {
        if (g + 1 == a.end()) return std::string("--gain names no CLIP=DB@SRC");
        const std::string v = *(g + 1);
        // Splitting at the last '=' lets a clip name contain one, and '@' is looked for only after
        // it: "a=b=-6@100" means clip "a=b", -6 dB, frame 100.
        const std::size_t eq = v.rfind('=');
        const std::string clip = eq == std::string::npos ? "" : v.substr(0, eq);
        const std::string rest = eq == std::string::npos ? v : v.substr(eq + 1);
        const std::size_t atp = rest.find('@');
        const std::string db = rest.substr(0, atp), src = atp == std::string::npos ? "" : rest.substr(atp + 1);
        const auto d = as_double(db);
        if (!d) return "not a number of dB: " + common::repr_text(db);
        const auto s = src.empty() ? std::optional<std::int64_t>(0) : as_whole(src, true);
        if (!s) return "not a whole number of frames: " + common::repr_text(src);
        p.gains.push_back({Bytes(clip), *d, *s});
        a.erase(g, g + 2);
    }
    if (auto m = std::find(a.begin(), a.end(), "--manifest"); m != a.end()) {
        if (m + 1 == a.end()) return std::string("--manifest names no FILE");
        p.manifest = *(m + 1);
        a.erase(m, m + 2);
    }
    if (a.size() < 2) return std::string(USAGE);
    p.in = a[0];
    p.out = a[1];
    for (std::size_t k = 2; k < a.size(); ++k) {
        const std::string& A = a[k];
        const std::string bad = "not TRACK@POS=mute|lock: " + common::repr_text(A);
        const std::size_t eq = A.rfind('=');
        // The last '=' and then the last '@' before it are the separators, so a track name may
        // contain both: "Bass@2=x@48000=mute,lock" is track "Bass@2=x" at 48000.
        if (eq == std::string::npos) return bad;
        const std::string left = A.substr(0, eq), words = A.substr(eq + 1);
        const std::size_t atp = left.rfind('@');
        if (atp == std::string::npos || atp == 0) return bad;
        const auto pos = as_whole(left.substr(atp + 1), false);
        if (!pos) return bad;
        Wanted w;
        std::size_t b = 0;
        // Takes the words between commas one at a time. An empty word, as after a trailing comma,
        // is a fault. The words can only switch a state on; a state not named stays unset and is
        // left as it is in the file.
        while (true) {
            const std::size_t c = words.find(',', b);
            const std::string word = words.substr(b, c == std::string::npos ? std::string::npos : c - b);
            if (word == "mute") w.mute = true;
            else if (word == "lock") w.lock = true;
            else return bad;
            if (c == std::string::npos) break;
            b = c + 1;
        }
        p.places.push_back({Bytes(left.substr(0, atp)), *pos, w});
    }
    return p;
}

// IN and OUT as the same path text made absolute and lower-cased.
bool same_spelling(const std::string& a, const std::string& b) {
    auto norm = [](const std::string& s) {
        std::string t = std::filesystem::absolute(s).lexically_normal().string();
        std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return t;
    };
    return norm(a) == norm(b);
}

}  // namespace

// Returns 0 when done, 1 when the session or an edit is refused, and 2 for a faulty command line
// or an output that would overwrite the source. --read is looked for first and takes precedence
// over everything else given.
int main(const std::vector<std::string>& argv) {
    if (auto r = std::find(argv.begin(), argv.end(), "--read"); r != argv.end()) {
        if (r + 1 == argv.end()) {
            std::cout << USAGE;
            return 2;
        }
        State st;
        try {
            st = read_clips(common::read_file(*(r + 1)));
        } catch (const Refuse& e) {
            std::cout << "REFUSED: " << e.what() << "\n";
            return 1;
        }
        for (const auto& row : st.first) std::cout << row_line(row) << "\n";
        for (const auto& g : st.second) std::cout << gain_line(g) << "\n";
        return 0;
    }
    auto parsed = parse(argv);
    if (auto* fault = std::get_if<std::string>(&parsed)) {
        // The usage text already ends in a line break, while the one-line faults do not.
        std::cout << *fault << (fault->ends_with("\n") ? "" : "\n");
        return 2;
    }
    const Parsed& p = std::get<Parsed>(parsed);
    // All of this is settled before edit_file is called. The manifest is compared with OUT as well
    // as IN, because it would otherwise replace the session just written.
    if (same_spelling(p.in, p.out) || sessiontool::over_input(p.in, p.out, p.manifest) ||
        (p.manifest && !p.manifest->empty() && (same_spelling(p.in, *p.manifest) || common::same_file(p.out, *p.manifest)))) {
        std::cout << "refusing to write over the source\n";
        return 2;
    }
    State back;
    // The first callback makes the new bytes and the second fills `back` from the bytes it is
    // handed, so the rows printed below come from a separate reading and not from the edited
    // object.
    auto edited = sessiontool::edit_file(
        "sorvant spike, seventeenth rung: clip mute, clip lock and clip gain set by writing the file", p.in, p.out,
        [&](const Bytes& raw) { return set_clips(raw, p.places, p.gains); }, [&](const Bytes& b) { back = read_clips(b); });
    if (!edited) return 1;
    std::vector<std::string>& m = *edited;
    m.push_back("");
    m.push_back("OUT, read back from disk by the same reading:");
    for (const auto& row : back.first) m.push_back(row_line(row));
    for (const auto& g : back.second) m.push_back(gain_line(g));
    try {
        sessiontool::print_account(m, p.manifest);
    } catch (...) {
        // A run that cannot give its account keeps no file.
        std::error_code ec;
        // The form with an error code does not throw, so a failed removal cannot take the place of
        // the exception passed on below.
        std::filesystem::remove(p.out, ec);
        throw;
    }
    return 0;
}

}  // namespace setclips
