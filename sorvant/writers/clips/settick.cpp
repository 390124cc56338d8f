// Tick-based tracks: the playlists' timebase, and a track's places turned into ticks.
#include "sorvant/writers/clips/settick.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <set>

#include "common/files.hpp"
#include "common/numbers.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "container/blocks.hpp"
#include "container/blocks_names.hpp"
#include "container/blocks_session.hpp"
#include "sorvant/session/tracktable.hpp"
#include "sorvant/session/sessiontool.hpp"
#include "sorvant/session/stripvalues.hpp"
#include "sorvant/session/tempoblock.hpp"

namespace settick {

using namespace blocks::names;
using ptxtree::Block;
using ptxtree::Raw;
using setelastic::Node;

namespace {

// The length is passed since a plain literal would end at its zero byte, leaving one byte where
// the comparison needs two.
const Bytes SAMPLES("\x01\x00", 2);
const Bytes TICKS("\x02\x00", 2);

// Overwrites `width` bytes in place, lowest first, and leaves those after them alone, so a 5-byte
// write into a map node keeps the next 3. It does not grow `b`: the caller must know that `at +
// width` lies within it.
void put_le(Bytes& b, std::size_t at, std::uint64_t v, int width) {
    for (int k = 0; k < width; ++k) b[at + static_cast<std::size_t>(k)] = static_cast<char>((v >> (8 * k)) & 0xff);
}
void append_le(Bytes& b, std::uint64_t v, int width) {
    for (int k = 0; k < width; ++k) b.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
}

// The tail of a playlist: its last part's data when that is a run, else nothing.
BytesView tail_of(const Block& lane) {
    // The result is a view of the lane's own data, so it must be used before that run is edited.
    need(!lane.parts.empty(), "a 0x1052 holds no part");
    const auto& last = lane.parts.back();
    return last.is_raw() ? BytesView(last.raw()->data) : BytesView();
}

Bytes name_of(const Block& lane) { return pstr(raw_at(&lane, 0, "0x1052")->data, 0).first; }

// The row run of a 0x1050: part 0 of its first 0x104f.
Raw* row_run(const Block& row) {
    const auto recs = kids(&row, 0x104f);
    need(!recs.empty(), "a 0x1050 holds no 0x104f");
    return raw_at(recs[0], 0, "0x104f");
}
// Whether a 0x1050 is a clip's row: its last part, a run, begins 00.
bool clip_row(const Block& row) {
    // Rows whose last run begins with another byte are not clips. set_ticks still moves their
    // places to ticks, but looks for no stretch map behind them.
    need(!row.parts.empty() && row.parts.back().is_raw() && !row.parts.back().raw()->data.empty(),
         "a 0x1050 does not end in a run");
    return row.parts.back().raw()->data[0] == 0;
}

// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The 9.2e18 limit lies just under
// 2^63, so the cast, undefined for a double out of range, is only reached with a value that fits.
std::int64_t round_even(double v, const std::string& what) {
    need(std::isfinite(v) && std::fabs(v) < 9.2e18, what + ": a tick count that is not a finite number");
    return static_cast<std::int64_t>(common::round_half_even(v));
}

// The channels of a track, from its 0x1014 in the 0x1015.
std::int64_t channels_of(const ptxtree::Tree& tree, BytesView track, const std::string& label) {
    std::vector<std::uint32_t> found;
    for (Block* x : blocks::read_audio_list(tree).entries) {
        const blocks::Layout1014 l = blocks::layout_1014(raw_at(x, 0, "0x1014")->data);
        // Checked before the name is compared, so one short entry refuses the session even when it
        // belongs to another track.
        need(l.counted(), "0x1014 " + common::repr(l.name) + " is too short");
        if (l.name == track) found.push_back(l.nch);
    }
    // Two entries of one name would leave the channel count open, and none would leave it unknown.
    // set_ticks needs one sure number to hold the playlist count against.
    need(found.size() == 1, cfmt("%s: %zu 0x1014 of its name (its channels are not read)", label.c_str(), found.size()));
    return found[0];
}

}  // namespace

std::vector<Timebase> read(BytesView raw) {
    const ptxtree::Tree tree(ptxtree::unscramble(raw));
    std::vector<Timebase> out;
    for (Block* lane : kids(one_top(tree, 0x1054), 0x1052)) {
        const BytesView tail = tail_of(*lane);
        // A tail that is neither known pair is reported in hex rather than refused, so listing
        // still works on playlists set_ticks would turn down.
        const std::string tb = tail == SAMPLES ? "samples" : tail == TICKS ? "ticks" : common::hex(tail);
        out.emplace_back(name_of(*lane), tb);
    }
    return out;
}

// The blocks returned belong to `tree`, and edits made through them change it. A stereo track has
// two lanes of one name, so callers must expect more than one.
std::vector<Block*> lanes_of(const ptxtree::Tree& tree, BytesView track) {
    std::vector<Block*> out;
    for (Block* lane : kids(one_top(tree, 0x1054), 0x1052))
        if (name_of(*lane) == track) out.push_back(lane);
    return out;
}

// Works in two passes. The first finds which segments between nodes bend in ticks and how many
// file samples they span, which sets the spacing; the second copies the nodes and adds more inside
// the bending segments. The run is then written anew behind the first 20 bytes of `d`.
Bytes ramp_map(BytesView d, std::int64_t origin, const std::vector<Node>& nodes, const std::vector<std::int64_t>& places,
               const Ticks& ticks, const std::string& what) {
    // Under a changing tempo the same stretch covers different tick counts at different places, so
    // one map can only be right for one row.
    need(places.size() == 1,
         cfmt("%s: a stretched clip played by %zu rows under a tempo that changes (one map, one place)", what.c_str(),
              places.size()));
    need(!nodes.empty() && nodes[0] == Node{origin, 0}, what + ": a map whose first node is not its origin");
    const std::int64_t s0 = places[0], t0 = ticks(s0);
    // Ticks from the clip's start to played sample `p`, taken as the difference of two session
    // places so that the tempo at the clip's own position counts.
    auto at = [&](std::int64_t p) { return ticks(s0 + p) - t0; };
    // Probes the seven inner eighths of a segment and calls it straight when each lies within 1
    // tick of the line between its ends. At 40 ticks a sample, 0 to 230400 passes exactly. For 0
    // to 230401 the first probe is floored to sample 28800, tick 1152000, against 1152005 on the
    // line, so it counts as bending.
    auto straight = [&](std::int64_t pa, std::int64_t pb) {
        const std::int64_t ta = at(pa), tb = at(pb);
        for (int j = 1; j <= 7; ++j) {
            const std::int64_t span = (pb - pa) * j;
            // Rounds down for negative spans too, where plain integer division would round toward
            // zero. A map that steps backwards gets this far, as the check for rising nodes comes
            // later.
            const std::int64_t q = pa + (span >= 0 ? span / 8 : -((-span + 7) / 8));
            const double v = static_cast<double>(ta) + static_cast<double>(tb - ta) * j / 8.0;
            if (std::fabs(static_cast<double>(at(q)) - v) > 1) return false;
        }
        return true;
    };
    std::vector<Node> rel;
    // Played places become offsets from the clip's start, while file positions stay as they are.
    for (const auto& [p, s] : nodes) rel.emplace_back(p - origin, s);
    std::int64_t total = 0;
    std::vector<bool> bends;
    for (std::size_t k = 0; k + 1 < rel.size(); ++k) {
        bends.push_back(!straight(rel[k].first, rel[k + 1].first));
        if (bends.back()) total += rel[k + 1].second - rel[k].second;
    }
    // The quotient is rounded up so that the added nodes stay within MAX_NODES however long the
    // bending part is. With 115200 bending file samples it is 450 and STEP wins; with 3686400 it
    // is 14400, which becomes the spacing.
    const std::int64_t step = total == 0 ? STEP : std::max(STEP, (total + MAX_NODES - 1) / MAX_NODES);
    std::vector<Node> out{rel[0]};
    for (std::size_t k = 0; k + 1 < rel.size(); ++k) {
        const auto [pa, sa] = rel[k];
        const auto [pb, sb] = rel[k + 1];
        if (bends[k]) {
            for (std::int64_t s = sa + step; s < sb; s += step) {
                // Stops adding once the rest of the segment is straight from the last node
                // written. With 40 ticks a sample before 48000 and 20 after, a segment from 0 to
                // 115200 gains nodes at 7200 up to 50400 and then goes straight to its end.
                if (straight(out.back().first, pb)) break;
                // The played place is in proportion to the file samples passed, so an added node
                // lies on the original stretch line and leaves the stretch itself unchanged. The
                // product is formed in floating point, where it cannot overflow an integer.
                const double r = static_cast<double>(static_cast<long double>(s - sa) * (pb - pa)) /
                                 static_cast<double>(sb - sa);
                out.emplace_back(pa + static_cast<std::int64_t>(common::round_half_even(r)), s);
            }
        }
        out.emplace_back(pb, sb);
    }
    // Catches input nodes out of order, and also added nodes that rounding has put on the same
    // played sample.
    for (std::size_t k = 1; k < out.size(); ++k)
        need(out[k].first > out[k - 1].first && out[k].second > out[k - 1].second,
             what + ": the subdivided map does not rise");
    // The node count less one goes into 2 bytes below, so 65536 nodes is the most that fits.
    need(out.size() <= 65536, what + cfmt(": a map of %zu nodes", out.size()));
    Bytes body;
    body.push_back('\0');
    body.push_back('\x01');
    append_le(body, out.size(), 4);
    append_le(body, 8, 2);
    append_le(body, out.size() - 1, 2);
    append_le(body, static_cast<std::uint64_t>(origin), 8);
    // Each node takes 12 bytes: 5 of ticks from BASE, 3 zeros, then the file position of the next
    // node. The last node has no next one and ends after its zeros, so a body holds 14 + 12n
    // bytes, 38 for two nodes.
    for (std::size_t k = 0; k < out.size(); ++k) {
        const std::int64_t tk = at(out[k].first);
        // 5 bytes hold values below 2^40. With BASE at 10^12, that leaves 99511627776 ticks for a
        // node's offset.
        need(tk >= 0 && tk < NODE_BOUND - BASE, cfmt("%s: a node of %lld ticks does not fit its 5 bytes", what.c_str(),
                                                     static_cast<long long>(tk)));
        append_le(body, static_cast<std::uint64_t>(BASE + tk), 5);
        append_le(body, 0, 3);
        if (k + 1 < out.size()) append_le(body, static_cast<std::uint64_t>(out[k + 1].second), 4);
    }
    // The 20 bytes kept are followed by the body's length, which must be written after the body is
    // built since added nodes change it.
    Bytes run(d.substr(0, 20));
    append_le(run, body.size(), 4);
    return run + body;
}

// A bad `tps` is refused when the returned function is called, not here. At 120 BPM and 48000
// samples a second `tps` is 40, so sample 48000 becomes tick 1920000.
Ticks constant(double tps) {
    return [tps](std::int64_t s) { return round_even(static_cast<double>(s) * tps, "a constant tempo"); };
}

// Takes the asks in order, each editing the same tree in memory: playlists and rows first, then
// the stretch maps those rows play, then the strip's automation lanes and flag. A refusal can come
// after some edits, but it leaves by exception, so no bytes are returned and a half-turned session
// never gets out.
std::pair<Bytes, std::vector<std::string>> set_ticks(BytesView raw_in, const std::vector<Ask>& asks) {
    sessiontool::Opened o = sessiontool::open_checked(raw_in, true);
    ptxtree::Tree& tree = *o.tree;
    const tracktable::Tracks T = tracktable::read_tracks(tree);
    Block* list = one_top(tree, 0x262a);
    std::vector<Block*> clips;
    // Part 0 is the list's count, so clip number c is `clips[c]`, the first entry after it being
    // clip 0.
    for (std::size_t k = 1; k < list->parts.size(); ++k) {
        need(list->parts[k].is_block() && list->parts[k].block()->ctype == 0x2629,
             "0x262a holds something other than 0x2629 after its count");
        clips.push_back(list->parts[k].block());
    }
    // Both maps cover the whole session and must be filled before any ask is handled: once a row
    // is turned, its bytes 7 to 14 hold ticks, and ramp_map needs the place in samples.
    std::map<std::uint32_t, std::set<Bytes>> users;
    std::map<std::uint32_t, std::vector<std::int64_t>> place_of;
    for (Block* lane : kids(one_top(tree, 0x1054), 0x1052)) {
        const Bytes name = name_of(*lane);
        for (Block* row : kids(lane, 0x1050)) {
            if (!clip_row(*row)) continue;
            const auto& r = row_run(*row)->data;
            need(r.size() >= 6, "a row run too short for its number");
            const std::uint32_t c = blocks::u32(r, 2);
            users[c].insert(name);
            // Bytes 13 and 14 are the top of the 8-byte place. FLAG sets byte 14 to 0x40, so zeros
            // here single out places still in samples.
            if (r.size() == 35 && r[13] == 0 && r[14] == 0)
                place_of[c].push_back(static_cast<std::int64_t>(common::le64(r, 7)));
        }
    }
    std::vector<std::string> log;
    for (const Ask& ask : asks) {
        const std::string label = "track " + sessiontool::quoted(ask.track);
        std::vector<std::size_t> hits;
        for (std::size_t k = 0; k < T.tracks.size(); ++k)
            if (T.tracks[k].name == ask.track) hits.push_back(k);
        need(hits.size() == 1 && T.tracks[hits[0]].kind == 0, label + " is not one audio track of IN");
        Block* strip = T.strips.at(hits[0]);
        const std::int64_t width = channels_of(tree, ask.track, label);
        const auto lanes = lanes_of(tree, ask.track);
        need(static_cast<std::int64_t>(lanes.size()) == width,
             cfmt("%s: %zu playlists for %lld channels (alternate playlists in ticks were not read)", label.c_str(),
                  lanes.size(), static_cast<long long>(width)));
        std::size_t rows = 0;
        std::set<std::uint32_t> stretched;
        for (Block* lane : lanes) {
            // This also stops a track asked for twice: the first ask has already changed the tail,
            // so the second finds 02 00 and refuses.
            need(!lane->parts.empty() && lane->parts.back().is_raw() && lane->parts.back().raw()->data == SAMPLES,
                 label + ": a playlist does not end 01 00 (in ticks already?)");
            lane->parts.back().raw()->edit() = TICKS;
            for (Block* row : kids(lane, 0x1050)) {
                Raw* run = row_run(*row);
                Bytes r = run->data;
                need(r.size() == 35 && r[13] == 0 && r[14] == 0,
                     label + ": a row of a form not read (" + common::hex(BytesView(r).substr(0, 16)) + ")");
                const std::int64_t tk = ask.ticks(static_cast<std::int64_t>(common::le64(r, 7)));
                need(tk >= 0 && tk < ROW_TICKS,
                     cfmt("%s: a place of %lld ticks does not fit", label.c_str(), static_cast<long long>(tk)));
                // The flag fills the top byte and the count from BASE the lower ones. Tick 1920000
                // is stored as 00 5c c2 d4 e8 00 00 40.
                put_le(r, 7, FLAG | static_cast<std::uint64_t>(BASE + tk), 8);
                run->edit() = std::move(r);
                ++rows;
                if (clip_row(*row)) {
                    const std::uint32_t c = blocks::u32(run->data, 2);
                    need(c < clips.size(), cfmt("%s: a row plays clip %u, beyond the clip list", label.c_str(), c));
                    Block* entry = clips[c];
                    need(!entry->parts.empty() && entry->parts[0].is_block(),
                         cfmt("%s: clip %u's entry does not begin with its record", label.c_str(), c));
                    // Only noted here, in a set: a clip played by several rows must have its map
                    // turned once, since a second pass would meet a map already in ticks.
                    if (!kids(entry->parts[0].block(), 0x2636).empty()) stretched.insert(c);
                }
            }
        }
        // A clip has one map for all its rows, so one shared with another track cannot be turned
        // for this track alone. `users` comes from the session as opened, so this refuses even
        // when the other track is asked for too.
        for (const std::uint32_t c : stretched) {
            std::vector<std::string> others;
            if (auto it = users.find(c); it != users.end())
                for (const Bytes& n : it->second)
                    if (n != ask.track) others.push_back(common::utf8_lenient(n));
            if (!others.empty()) {
                std::sort(others.begin(), others.end());
                std::string names;
                for (const auto& n : others) names += (names.empty() ? "" : ", ") + n;
                throw Refuse(cfmt("%s: its stretched clip %u is played on another track too (", label.c_str(), c) + names +
                             ")");
            }
            Block* map = kids(clips[c]->parts[0].block(), 0x2636)[0];
            const auto read = setelastic::read_map(*map);
            need(read.has_value(), cfmt("%s: clip %u's map is not one read", label.c_str(), c));
            const auto& [origin, nodes] = *read;
            const std::string what = cfmt("%s, clip %u", label.c_str(), c);
            Raw* mrun = map->parts[0].raw();
            // Without one rate for all samples the map depends on where the clip lies, so it is
            // rebuilt from its place. A clip with no place in samples passes an empty list, which
            // ramp_map refuses.
            if (!ask.tps) {
                const auto pit = place_of.find(c);
                mrun->edit() = ramp_map(mrun->data, origin, nodes, pit == place_of.end() ? std::vector<std::int64_t>{} : pit->second,
                                      ask.ticks, what);
                continue;
            }
            Bytes r = mrun->data;
            // The same byte that ramp_map writes as the second of its body. Here the run keeps its
            // length and node count, and only this byte and each node's 5 tick bytes change.
            r[25] = 1;
            for (std::size_t k = 0; k < nodes.size(); ++k) {
                // Counted from the clip's start, as under a tempo that changes.
                const std::int64_t tk = round_even(static_cast<double>(nodes[k].first - origin) * *ask.tps, what);
                need(tk >= 0 && tk < NODE_BOUND - BASE,
                     cfmt("%s: a node of %lld ticks does not fit its 5 bytes", what.c_str(), static_cast<long long>(tk)));
                put_le(r, 42 + 12 * k, static_cast<std::uint64_t>(BASE + tk), 5);
            }
            mrun->edit() = std::move(r);
        }
        std::size_t lanes_done = 0;
        // An explicit stack walks the whole strip, as lanes may lie at any depth. The order of
        // visits has no effect, since each lane is turned on its own.
        std::vector<Block*> stack{strip};
        while (!stack.empty()) {
            Block* b = stack.back();
            stack.pop_back();
            for (auto& p : b->parts) {
                if (!p.is_block()) continue;
                Block* x = p.block();
                if (x->ctype != 0x260a) {
                    stack.push_back(x);
                    continue;
                }
                need(x->parts.size() == 1 && x->parts[0].is_raw(), label + ": an automation lane is not one run");
                Bytes r = x->parts[0].raw()->data;
                // Bytes 8 and 9 and the 8 bytes at 18 must be zero, as they are in a lane counted
                // in samples. A lane already in ticks therefore refuses instead of being converted
                // twice.
                need(r.size() >= stripvalues::EMPTY_LEN && r.compare(0, 4, "\x01\x46\x01\x00", 4) == 0 && r[8] == 0 &&
                         r[9] == 0 && r.compare(18, 8, Bytes(8, '\0')) == 0,
                     label + ": an automation lane of a form not read (" + common::hex(BytesView(r).substr(0, 28)) + ")");
                const std::uint32_t n = blocks::u16(r, 16);
                std::size_t size = 0;
                if (n != 0) {
                    const std::uint32_t len = blocks::u32(r, 4);
                    // A point's size is not stored, so it is worked out from the length at byte 4.
                    // With 2 points and a length of 32 it is 6, and the run must then hold 28 + 12
                    // + 2 = 42 bytes. A length under 20 would wrap around, so it gives size 0 and
                    // is refused.
                    size = len >= 20 ? (len - 20) / n : 0;
                    need(size >= 4 && 28 + size * n + 2 == r.size(), label + ": an automation lane's points are not of one size");
                }
                r[8] = 1;
                r.replace(18, 8, stripvalues::TICK_BASE);
                for (std::size_t j = 0; j < n; ++j) {
                    // Unlike a row's place, a breakpoint is stored without BASE, since the lane
                    // states its base once at byte 18. That lets it fit 4 bytes.
                    const std::int64_t tk = ask.ticks(blocks::u32(r, static_cast<std::int64_t>(28 + size * j)));
                    need(tk >= 0 && tk < POINT_TICKS,
                         cfmt("%s: a breakpoint at %lld ticks does not fit", label.c_str(), static_cast<long long>(tk)));
                    put_le(r, 28 + size * j, static_cast<std::uint64_t>(tk), 4);
                }
                x->parts[0].raw()->edit() = std::move(r);
                ++lanes_done;
            }
        }
        std::vector<Block*> flags;
        for (Block* a : kids(strip, 0x200b))
            for (Block* b : kids(a, 0x200a))
                for (Block* c : kids(b, 0x2015)) flags.push_back(c);
        need(flags.size() == 1, cfmt("%s: %zu 0x2015 in its strip", label.c_str(), flags.size()));
        Block* f = flags[0];
        std::vector<std::size_t> at;
        for (std::size_t k = 0; k < f->parts.size(); ++k)
            if (f->parts[k].is_block() && f->parts[k].block()->ctype == 0x2104) at.push_back(k);
        // The run must come directly after the only 0x2104. With none, with several, or with
        // nothing behind it the pointer stays null and the check below refuses.
        Raw* flag = at.size() == 1 && at[0] + 1 < f->parts.size() ? f->parts[at[0] + 1].raw() : nullptr;
        need(flag && flag->data.size() >= 4 && flag->data[0] == 1 && flag->data[3] == 1,
             label + ": the run after its strip's 0x2015 > 0x2104 does not begin 01 .. .. 01");
        Bytes fd = flag->data;
        fd[0] = 2;
        flag->edit() = std::move(fd);
        log.push_back(cfmt("%s: TICK-BASED: %zu playlist(s) end 02 00, %zu row(s) at their place in ticks, %zu stretched "
                           "clip(s) with maps in ticks, %zu automation lane(s) in ticks, its strip's 0x2015 says 02",
                           label.c_str(), lanes.size(), rows, stretched.size(), lanes_done));
    }
    // The index is modelled from the edited tree, so this must follow the last edit and come
    // before serializing.
    blocks::index_install(tree, blocks::index_model(tree));
    Bytes out = ptxtree::scramble(tree.serialize());
    const ptxtree::Tree back(ptxtree::unscramble(out));
    back.coverage();
    need(back.index.has_value(), "OUT does not parse");
    std::map<Bytes, std::string> now;
    for (auto& [name, tb] : read(out)) now[name] = tb;
    // The output is parsed again from its bytes, so this tests what will be written and not the
    // tree in memory. A name missing from it gives an empty string and refuses as well.
    for (const Ask& ask : asks)
        need(now[ask.track] == "ticks", "OUT, read afresh, does not hold " + common::repr(ask.track) + " in ticks");
    return {std::move(out), std::move(log)};
}

namespace {

const char* USAGE =
    "settick: an audio track made tick-based, or the timebase of every audio playlist\n"
    "\n"
    "  settick IN.zud OUT.zud TRACK BPM   TRACK in ticks at a constant tempo of BPM (the writer\n"
    "                                     step itself takes any samples-to-ticks function)\n"
    "  settick --read FILE.zud            each audio playlist's timebase\n"
    "\n"
    "A tick-based track's playlists end 02 00, its clips' and fades' rows hold their places as\n"
    "0x40 over 10^12 plus ticks, its stretched clips' maps count ticks from the clip's start, its\n"
    "automation lanes count ticks from 10^12, and its strip's 0x2015 says 02. Ticks follow the\n"
    "session's sample rate, 960000 a quarter note.\n"
    "\n"
    "Refused (exit 1, no file): a track that is not one audio track, playlists other than one a\n"
    "channel, a playlist in ticks already, rows, maps or lanes of a form not read, a stretched clip\n"
    "another track plays too, a place that does not fit its field, and a BPM that is not a finite\n"
    "number above 0.\n";

std::string pad(const std::string& s, std::size_t w) { return s.size() >= w ? s : s + std::string(w - s.size(), ' '); }

}  // namespace

// Returns 0 when done, 1 when the session or the BPM is refused, and 2 for wrong arguments or an
// output that is the input.
int main(const std::vector<std::string>& argv) {
    if (argv.size() == 3 && argv[1] == "--read") {
        for (const auto& [name, tb] : read(common::read_file(argv[2])))
            std::cout << "playlist " << pad(sessiontool::quoted(name), 24) << " " << tb << "\n";
        return 0;
    }
    if (argv.size() != 5) {
        std::cout << USAGE;
        return 2;
    }
    const std::string in = argv[1], out = argv[2];
    // Checked before anything is read, so the source cannot be touched by a bad pair of paths.
    if (sessiontool::over_input(in, out, std::nullopt)) {
        std::cout << "refusing to write over the source\n";
        return 2;
    }
    try {
        const Bytes raw = common::read_file(in);
        // Text that is not a number becomes 0 and so fails the same check as a BPM of 0.
        const double bpm = sessiontool::read_double(argv[4]).value_or(0);
        need(std::isfinite(bpm) && bpm > 0, "a BPM that is not a finite number above 0: " + common::repr_text(argv[4]));
        const double rate = tempoblock::sample_rate(raw);
        need(std::isfinite(rate) && rate > 0, cfmt("a session rate of %g", rate));
        // Ticks a quarter times quarters a minute, over 60 seconds, over samples a second: 960000
        // × 120 / 60 / 48000 gives 40 ticks a sample.
        const double tps = static_cast<double>(TPQ) * bpm / 60.0 / rate;
        // The function and the rate come from the same `tps`: rows and breakpoints go through the
        // function, stretch maps through the rate, and the two must agree.
        auto [bytes, log] = set_ticks(raw, {Ask{Bytes(argv[3]), constant(tps), tps}});
        sessiontool::write_checked(out, bytes, [&](const Bytes& back) { read(back); });
        for (const auto& line : log) std::cout << line << "\n";
        return 0;
    } catch (const Refuse& r) {
        std::cout << "REFUSED: " << r.what() << "\n";
        return 1;
    } catch (const ptxtree::ZudError& e) {
        std::cout << "REFUSED: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace settick
