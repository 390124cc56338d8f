// The automation writer.
#include "sorvant/writers/mix/setauto.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "common/files.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "container/blocks.hpp"
#include "container/blocks_names.hpp"
#include "sorvant/session/tracktable.hpp"
#include "sorvant/writers/tracks/addmaster.hpp"
#include "sorvant/session/sessiontool.hpp"

namespace setauto {

using namespace blocks::names;
using ptxtree::Block;
using ptxtree::Raw;

// Returns a null pointer for a number that MODES does not list. mode_run and set_modes use that as
// their test for a valid mode.
const char* mode_name(int mode) {
    for (const auto& [n, name] : MODES)
        if (n == mode) return name;
    return nullptr;
}

// ---- the lane run ------------------------------------------------------------------------------------

namespace {

// The count of a lane run's breakpoints, its form checked.
std::size_t checked_count(BytesView d, const std::string& what) {
    // The size is tested first, so the views below lie inside the data. The two bytes at 8 are the
    // form, 0 for places in samples and 1 for places in ticks, and are the one part of these fixed
    // bytes that may vary.
    need(d.size() >= EMPTY_LEN && d.substr(0, 4) == BytesView("\x01\x46\x01\x00", 4) &&
             (d.substr(8, 2) == BytesView("\0\0", 2) || d.substr(8, 2) == BytesView("\x01\0", 2)) &&
             d.substr(14, 2) == BytesView("\x02\0", 2),
         what + ": the lane does not begin as taught (" + common::hex(d.substr(0, 28)) + ")");
    // The count at 16 is what the other lengths must match. For two breakpoints the field at 4
    // holds 6 * 2 + 20 = 32, the field at 10 holds 3, and the run is 12 bytes longer than an empty
    // one. breakpoint reads without a bounds check and relies on this.
    const std::size_t n = u16(d, 16);
    need(u32(d, 4) == 6 * n + 20 && u32(d, 10) == n + 1 && d.size() == EMPTY_LEN + 6 * n &&
             d.substr(d.size() - 2) == BytesView("\0\0", 2),
         cfmt("%s: the lane's lengths do not agree with its count %zu", what.c_str(), n));
    // The base must fit the form: TICK_BASE for a lane in ticks, eight zero bytes for one in
    // samples.
    const BytesView base = d.substr(18, 8);
    need(lane_in_ticks(d) ? base == BytesView(TICK_BASE) : base == BytesView("\0\0\0\0\0\0\0\0", 8),
         what + ": the lane's base is not one taught (" + common::hex(base) + ")");
    return n;
}

// The value before the first breakpoint, read as signed 16 bits: 0xFFE7 is -25, which on a volume
// lane means -2.5 dB.
int init_of(BytesView d) { return static_cast<std::int16_t>(u16(d, 26)); }

// The breakpoint k of a run whose count checked_count gave, so that its room is known: a place
// (32 bits) and a value (16 bits), little-endian.
std::pair<std::int64_t, int> breakpoint(BytesView d, std::size_t k) {
    // The bytes are read as unsigned char, or those from 0x80 up would be sign-extended and spoil
    // the place. The bytes 10 27 00 00 E7 FF give the place 10000 and the value -25. The place is
    // unsigned and can reach 4294967295; the value is signed.
    const auto* b = reinterpret_cast<const unsigned char*>(d.data()) + 28 + 6 * k;
    const std::uint32_t place = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                                static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    return {place, static_cast<std::int16_t>(b[4] | b[5] << 8)};
}

}  // namespace

// Turns a run into a Lane: first is the value before the breakpoints, second the breakpoints in
// file order. It refuses a malformed run but does not test whether the places rise or the values
// lie in a range.
Lane parse(BytesView d, const std::string& what) {
    const std::size_t n = checked_count(d, what);
    Lane l;
    l.first = init_of(d);
    l.second.resize(n);
    for (std::size_t k = 0; k < n; ++k) l.second[k] = breakpoint(d, k);
    return l;
}

namespace {

// Whether every breakpoint lies at a sample a lane holds with its value in lo..hi, and whether
// the breakpoints rise, each at its own sample.
struct Walked {
    bool in_range = true, rising = true;
};

// A lane run in the making: its breakpoints encoded where the run holds them and walked in the
// same pass; its head and tail wait for the empty run (finished).
struct Drafted {
    Bytes out;
    Walked got;
};

// Encodes and checks the breakpoints in one pass. Nothing is refused here: an out-of-range place
// or value is cut to the width of its field and only got tells, so a caller that needs valid
// breakpoints must look at got before it uses out. An empty list passes as in range and rising.
Drafted drafted(const Breakpoints& pts, int lo, int hi) {
    const std::size_t n = pts.size();
    Drafted d;
    d.out.resize(EMPTY_LEN + 6 * n);
    auto* o = reinterpret_cast<unsigned char*>(d.out.data() + 28);
    // The bits of the places above 32 (a place below 0 has them), the least and most value.
    std::uint64_t above = 0;
    // Starting from the limits themselves means that least ends below lo, or most above hi, only
    // if some value lies outside. With limits 0 and 1, the value 2 lifts most to 2 and the test
    // after the loop fails.
    int least = lo, most = hi;
    bool rising = true;
    std::int64_t before = -1;  // below every place in range
    for (const auto& [place, value] : pts) {
        // The high halves are gathered in one word and tested once after the loop. The place
        // 4294967296 leaves a 1 here, and -1 leaves all 32 bits set.
        above |= static_cast<std::uint64_t>(place) >> 32;
        least = std::min(least, value);
        most = std::max(most, value);
        // Equal places fail as well: 0, 100, 100 is not rising, while 0 as the first place passes
        // because before starts at -1.
        rising &= place > before;
        before = place;
        // Its place (32 bits) and value (16 bits), little-endian.
        const auto p = static_cast<std::uint32_t>(place);
        const auto v = static_cast<std::uint16_t>(value);
        const unsigned char b[6] = {static_cast<unsigned char>(p), static_cast<unsigned char>(p >> 8),
                                    static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 24),
                                    static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
        std::memcpy(o, b, sizeof b);
        o += sizeof b;
    }
    d.got = {above == 0 && least >= lo && most <= hi, rising};
    return d;
}

// The run of n drafted breakpoints with the head and tail of the empty run and the value init
// before them, the empty run checked first.
Bytes finished(Bytes out, BytesView empty, int init) {
    // The empty run supplies the head and tail. The same test keeps breakpoints already in a lane
    // from being overwritten, also when one call names a track twice and the first entry has put
    // breakpoints there.
    need(checked_count(empty, "the empty lane") == 0 && empty.size() == EMPTY_LEN, "the lane holds breakpoints already");
    const std::size_t n = (out.size() - EMPTY_LEN) / 6;
    // The count goes into a 16-bit field below, so MAX_POINTS must not be above 65535.
    need(n <= MAX_POINTS, cfmt("%zu breakpoints: more than this tool writes", n));
    auto put = [&](std::size_t at, std::uint64_t v, int bytes) {
        for (int k = 0; k < bytes; ++k) out[at + k] = static_cast<char>(v >> (8 * k));
    };
    // Form, base and the other fixed bytes are copied from the empty run, so a lane in ticks stays
    // in ticks. Only the lengths, the count and the value before the breakpoints are computed.
    out.replace(0, 4, empty.substr(0, 4));
    put(4, 6 * n + 20, 4);
    out.replace(8, 2, empty.substr(8, 2));
    put(10, n + 1, 4);
    out.replace(14, 2, empty.substr(14, 2));
    put(16, n, 2);
    out.replace(18, 8, empty.substr(18, 8));
    put(26, static_cast<std::uint16_t>(init), 2);
    out.replace(out.size() - 2, 2, empty.substr(28, 2));
    return out;
}

// The lane run given its bytes: the tree's next write makes room at once for what they add.
void put_run(ptxtree::Tree& tree, Raw& run, Bytes bytes) {
    // The growth must be measured before the run gets its new bytes. The comparison keeps the
    // unsigned difference from wrapping when the run does not grow.
    if (bytes.size() > run.data.size()) tree.lengthened(bytes.size() - run.data.size());
    run.edit() = std::move(bytes);
}

}  // namespace

// Builds without a check on places, order or values: the limits are as wide as int and the result
// of the walk is dropped. The callers here either pass what parse read or test the breakpoints
// themselves, as set_master_volume does. finished still refuses too many breakpoints.
Bytes build(BytesView empty, int init, const Breakpoints& pts) {
    return finished(drafted(pts, INT_MIN, INT_MAX).out, empty, init);
}

// ---- strips and lanes ------------------------------------------------------------------------------

const Block& StripRef::holder() const {
    if (inst) return *block;
    const auto bodies = kids(block, 0x261b);
    need(bodies.size() == 1, cfmt("the strip holds %zu 0x261b", bodies.size()));
    return *bodies[0];
}

namespace {

// The strip of the track in a table of the tree's tracks.
StripRef find_in(const tracktable::Tracks& T, BytesView track) {
    // The names are counted first, so that a name shared by two tracks is refused instead of the
    // edit landing on the first of them.
    const auto count = std::count_if(T.tracks.begin(), T.tracks.end(), [&](const auto& t) { return t.name == track; });
    need(count == 1, cfmt("%zu tracks are named ", static_cast<std::size_t>(count)) + sessiontool::quoted(track));
    const auto i = static_cast<std::size_t>(
        std::find_if(T.tracks.begin(), T.tracks.end(), [&](const auto& t) { return t.name == track; }) -
        T.tracks.begin());
    const unsigned kind = T.tracks[i].kind;
    Block* strip = T.strips[i];
    // The kind in the table and the type of the strip must agree. Kind 7 with a 0x2621 is the
    // instrument track, for which inst is set and the 0x261b level is skipped. A master fader's
    // 0x261d fits none of the pairs and is refused.
    if (kind == 7 && strip->ctype == 0x2621) return StripRef{strip, true};
    need((kind == 0 && strip->ctype == 0x261c) || (kind == 2 && strip->ctype == 0x261e),
         sessiontool::quoted(track) + " is not an audio, an aux or an instrument track");
    return StripRef{strip, false};
}

}  // namespace

// Reads the whole track table on each call; put_volumes reads it once and uses find_in instead.
// The strip found points into the tree and is valid no longer than the tree.
StripRef find(const ptxtree::Tree& tree, BytesView track) { return find_in(tracktable::read_tracks(tree), track); }

// The volume lane is the first 0x260a of the first 0x260d. That slot is returned as well, because
// the mute lane is looked up in it.
std::pair<Raw*, Block*> vol_lane(const StripRef& strip, const std::string& what) {
    const Block* body = strip.block;
    if (!strip.inst) {
        const auto bodies = kids(strip.block, 0x261b);
        need(bodies.size() == 1, cfmt("%s: %zu 0x261b", what.c_str(), bodies.size()));
        body = bodies[0];
    }
    const auto slots = kids(body, 0x260d);
    need(!slots.empty(), what + ": no 0x260d");
    const auto lanes = kids(slots[0], 0x260a);
    // An edit replaces the data of one run as a whole, so a lane of several parts is refused.
    need(!lanes.empty() && lanes[0]->parts.size() == 1 && lanes[0]->parts[0].is_raw(),
         what + ": the volume lane is not one run");
    return {lanes[0]->parts[0].raw(), slots[0]};
}

// Gives one lane for each 0x260c of the main slot, in file order. check_pan_lanes relies on that
// order: index 0 is the left knob, index 1 the right. The list is empty if the slot has no 0x260c,
// so callers must check the size before they index.
std::vector<Block*> pan_lanes(const StripRef& strip) {
    const Block* body = strip.block;
    if (!strip.inst) {
        const auto bodies = kids(strip.block, 0x261b);
        need(!bodies.empty(), "no 0x260d");
        body = bodies[0];
    }
    const auto slots = kids(body, 0x260d);
    need(!slots.empty(), "no 0x260d");
    std::vector<Block*> out;
    for (const Block* p : kids(slots[0], 0x260c)) {
        const auto lanes = kids(p, 0x260a);
        need(!lanes.empty() && lanes[0]->parts.size() == 1 && lanes[0]->parts[0].is_raw(),
             "a panner block's first lane is not one run");
        out.push_back(lanes[0]);
    }
    return out;
}

namespace {

// The result holds a pointer into spec and copies no breakpoints, so spec must outlive it.
PanRef ref_of(const PanSpec& spec) {
    return std::visit([](const auto& held) -> PanRef { return &held; }, spec);
}

// The knobs' lanes of a pan automation, in the order written: (knob, its lane), the lanes the
// spec's own.
std::vector<std::pair<std::string, const Lane*>> knob_lanes(const PanRef& spec) {
    if (const Lane* const* l = std::get_if<const Lane*>(&spec)) return {{"pan", *l}};
    const Knobs& k = *std::get<const Knobs*>(spec);
    // An empty set of knobs is refused too, since it would write nothing and still look like a
    // success.
    need(!k.empty() && std::all_of(k.begin(), k.end(), [](const auto& e) { return e.first == "pan" || e.first == "panr"; }),
         "a pan automation of another kind than the left and the right knob's");
    std::vector<std::pair<std::string, const Lane*>> out;
    for (const char* key : {"pan", "panr"})
        if (auto it = k.find(key); it != k.end()) out.emplace_back(key, &it->second);
    return out;
}

}  // namespace

std::vector<std::tuple<std::string, int, Breakpoints>> pan_spec(const PanSpec& spec) {
    std::vector<std::tuple<std::string, int, Breakpoints>> out;
    for (const auto& [key, lane] : knob_lanes(ref_of(spec))) out.emplace_back(key, lane->first, lane->second);
    return out;
}

namespace {

std::string place_or_dash(const Breakpoints& pts, bool first) {
    if (pts.empty()) return "-";
    return std::to_string(first ? pts.front().first : pts.back().first);
}

// Whether a lane run read back, of the form parse reads, holds the lane asked for: read where it
// lies.
bool holds(BytesView d, const std::string& what, int init, const Breakpoints& pts) {
    const std::size_t n = checked_count(d, what);
    if (init_of(d) != init || n != pts.size()) return false;
    for (std::size_t k = 0; k < n; ++k)
        if (breakpoint(d, k) != pts[k]) return false;
    return true;
}

// The common closing: the tree written out and parsed again for the read-back.
std::pair<Bytes, std::unique_ptr<ptxtree::Tree>> written(ptxtree::Tree& tree) {
    ptxtree::Findings ignored;
    Bytes out = ptxtree::scramble(tree.serialize(&ignored));
    // This tree is parsed from the bytes just made, so the checks see what a reader of the output
    // would see, not the edited tree.
    auto back = std::make_unique<ptxtree::Tree>(ptxtree::unscramble(out));
    return {std::move(out), std::move(back)};
}

}  // namespace

namespace {

// Puts each knob's lane and sets the strip's own pan to the value before the first breakpoint, so
// that the two agree. A refusal at the second knob leaves the first one written in the tree; the
// steps in this file then drop that tree.
void put_pan_lanes(ptxtree::Tree& tree, const stripvalues::Places& F, const std::string& what, const PanRef& spec,
                   std::vector<std::string>& log) {
    const bool knobs = std::holds_alternative<const Knobs*>(spec);
    for (const auto& [key, lane] : knob_lanes(spec)) {
        const int init = lane->first;
        const Breakpoints& pts = lane->second;
        const char* name = !knobs ? "pan" : key == "pan" ? "left knob's pan" : "right knob's pan";
        Drafted d = drafted(pts, -100, 100);
        const Walked got = d.got;
        need(init >= -100 && init <= 100 && got.in_range, what + ": a pan breakpoint out of range");
        need(got.rising, what + ": the pan breakpoints are not in rising order, each at its own sample");
        stripvalues::write_value(F, key, init);
        Raw* run = F.lane(key);
        put_run(tree, *run, finished(std::move(d.out), run->data, init));
        log.push_back(what + ": " + name + cfmt(" lane, %zu breakpoint(s) from sample ", pts.size()) +
                      place_or_dash(pts, true) + " to " + place_or_dash(pts, false) + cfmt(", the pan before them %+d", init));
    }
}

void check_pan_lanes(const StripRef& strip, BytesView track, const PanRef& spec) {
    const auto lanes = pan_lanes(strip);
    for (const auto& [key, lane] : knob_lanes(spec)) {
        // The left knob's lane comes first in pan_lanes. A strip with one panner block fails the
        // size test below when the right knob is asked for.
        const std::size_t k = key == "pan" ? 0 : 1;
        need(k < lanes.size() && holds(lanes[k]->parts[0].raw()->data, "read back", lane->first, lane->second),
             "read back, track " + common::repr(track) + " holds another " + key + " lane");
    }
}

}  // namespace

void put_pans(ptxtree::Tree& tree, const stripvalues::Places& F, const std::string& what, const PanSpec& spec,
              std::vector<std::string>& log) {
    put_pan_lanes(tree, F, what, ref_of(spec), log);
}

void check_pans(const StripRef& strip, BytesView track, const PanSpec& spec) { check_pan_lanes(strip, track, ref_of(spec)); }

// ---- the session tool steps ------------------------------------------------------------------------------

namespace {

const PanRef* pan_in(const std::map<Bytes, PanRef>& pans, BytesView name) {
    auto it = pans.find(Bytes(name));
    return it == pans.end() ? nullptr : &it->second;
}

// Sets volume lanes and, for the same tracks, pan lanes. Pans are looked up by the names in wants,
// so an entry in pans for another track has no effect.
void put_volumes(ptxtree::Tree& tree, const std::vector<LaneRef>& wants, const std::map<Bytes, PanRef>& pans,
                 std::vector<std::string>& log) {
    // The edits change runs alone: the tracks and their strips stay where the table finds them.
    const tracktable::Tracks T = tracktable::read_tracks(tree);
    for (const auto& w : wants) {
        const Breakpoints& pts = *w.pts;
        const std::string what = "track " + sessiontool::quoted(w.track);
        // Levels are tenths of a dB: -1440 is -144.0 dB and 120 is +12.0 dB. The draft has its own
        // buffer, so range and order are known before anything is written for this track.
        Drafted d = drafted(pts, -1440, 120);
        const Walked got = d.got;
        need(w.init >= -1440 && w.init <= 120 && got.in_range, what + ": a breakpoint out of range");
        need(got.rising, what + ": the breakpoints are not in rising order, each at its own sample");
        const StripRef strip = find_in(T, w.track);
        const stripvalues::Places F = stripvalues::fields_of(strip.holder(), what);
        // The strip's fader gets the same value as the lane holds before its first breakpoint.
        stripvalues::write_value(F, "vol", w.init);
        if (const PanRef* p = pan_in(pans, w.track)) put_pan_lanes(tree, F, what, *p, log);
        Raw* run = vol_lane(strip, what).first;
        put_run(tree, *run, finished(std::move(d.out), run->data, w.init));
        log.push_back(what + cfmt(": volume lane, %zu breakpoint(s) from sample ", pts.size()) +
                      place_or_dash(pts, true) + " to " + place_or_dash(pts, false) + ", the fader before them " +
                      stripvalues::fmt_vol(w.init));
    }
}

void check_volumes(const ptxtree::Tree& back, const std::vector<LaneRef>& wants, const std::map<Bytes, PanRef>& pans) {
    const tracktable::Tracks T = tracktable::read_tracks(back);
    for (const auto& w : wants) {
        const StripRef strip = find_in(T, w.track);
        need(holds(vol_lane(strip, "read back").first->data, "read back", w.init, *w.pts),
             "read back, track " + common::repr(w.track) + " holds another lane");
        if (const PanRef* p = pan_in(pans, w.track)) check_pan_lanes(strip, w.track, *p);
    }
}

// The wants and pans of the stored steps, as the caller's.
std::vector<LaneRef> refs_of(const std::vector<LaneWant>& wants) {
    // Each LaneRef points to the breakpoints in wants, so wants must stay in place as long as the
    // result is used.
    std::vector<LaneRef> out;
    out.reserve(wants.size());
    for (const auto& w : wants) out.push_back(LaneRef{w.track, w.init, &w.pts});
    return out;
}

std::map<Bytes, PanRef> refs_of(const std::optional<std::map<Bytes, PanSpec>>& pans) {
    std::map<Bytes, PanRef> out;
    if (pans)
        for (const auto& [track, spec] : *pans) out.emplace(track, ref_of(spec));
    return out;
}

// A step on a session held in memory: the opening checks, the edits on its tree, the tree
// written anew and the checks on the tree of the new bytes. A refusal leaves the session as
// it was.
template <class Put, class Check>
std::vector<std::string> on_held(ptxtree::Held& s, Put&& put, Check&& check) {
    std::vector<std::string> log;
    try {
        sessiontool::held_checked(*s.tree);
        put(*s.tree, log);
        // The session is written out and gets its new tree here. check must come after it and ask
        // for s.tree again, or it would look at the edited tree instead of the one read back.
        ptxtree::rewrite(s);
        check(*s.tree);
    } catch (...) {
        // By now the tree may hold some of the edits, so it is thrown away and parsed again from
        // s.plain. Pointers into the old tree are no longer valid. The exception goes on to the
        // caller, whatever its type.
        s.tree = std::make_shared<ptxtree::Tree>(s.plain);
        throw;
    }
    return log;
}

}  // namespace

// Opens the session, edits the tree, writes it out and checks a second tree parsed from the
// output. A refusal at any step means that no bytes are returned.
Result set_volume(BytesView raw_in, const std::vector<LaneWant>& wants, const std::optional<std::map<Bytes, PanSpec>>& pans) {
    sessiontool::Opened o = sessiontool::open_checked(raw_in, false);
    std::vector<std::string> log;
    const std::vector<LaneRef> refs = refs_of(wants);
    const std::map<Bytes, PanRef> pan_refs = refs_of(pans);
    put_volumes(*o.tree, refs, pan_refs, log);
    auto [out, back] = written(*o.tree);
    check_volumes(*back, refs, pan_refs);
    return {std::move(out), std::move(log)};
}

std::vector<std::string> set_volume(ptxtree::Held& s, const std::vector<LaneWant>& wants,
                                    const std::optional<std::map<Bytes, PanSpec>>& pans) {
    return set_volume(s, refs_of(wants), refs_of(pans));
}

std::vector<std::string> set_volume(ptxtree::Held& s, const std::vector<LaneRef>& wants,
                                    const std::map<Bytes, PanRef>& pans) {
    return on_held(
        s, [&](ptxtree::Tree& tree, std::vector<std::string>& log) { put_volumes(tree, wants, pans, log); },
        [&](const ptxtree::Tree& back) { check_volumes(back, wants, pans); });
}

namespace {

Raw* mute_lane(const Block& main, const std::string& what) {
    const auto lanes = kids(&main, 0x260a);
    // The mute lane is the second 0x260a of the main slot, right after the volume lane.
    need(lanes.size() >= 2 && lanes[1]->parts.size() == 1 && lanes[1]->parts[0].is_raw(), what + ": no mute lane of one run");
    return lanes[1]->parts[0].raw();
}

}  // namespace

namespace {

void put_mutes(ptxtree::Tree& tree, const std::vector<LaneWant>& wants, std::vector<std::string>& log) {
    for (const auto& w : wants) {
        const std::string what = "track " + sessiontool::quoted(w.track);
        Drafted d = drafted(w.pts, 0, 1);
        const Walked got = d.got;
        need((w.init == 0 || w.init == 1) && got.in_range, what + ": a mute breakpoint out of range");
        need(got.rising, what + ": the breakpoints are not in rising order");
        const StripRef strip = find(tree, w.track);
        const stripvalues::Places F = stripvalues::fields_of(strip.holder(), what);
        Bytes rec = F.rec->data;
        // The strip's record holds the mute in two bytes, at 5 and at 91. Both take the lane's
        // starting value, or strip and lane would disagree at the start.
        rec[5] = rec[91] = static_cast<char>(w.init);
        F.rec->edit() = std::move(rec);
        Raw* run = mute_lane(*vol_lane(strip, what).second, what);
        Bytes empty = run->data;
        if (empty.size() >= 28) empty[26] = empty[27] = '\0';
        put_run(tree, *run, finished(std::move(d.out), empty, w.init));
        log.push_back(what + cfmt(": mute lane, %zu breakpoint(s); ", w.pts.size()) + (w.init ? "MUTED" : "sounding") +
                      " at the start");
    }
}

void check_mutes(const ptxtree::Tree& back, const std::vector<LaneWant>& wants) {
    for (const auto& w : wants) {
        const Raw* run = mute_lane(*vol_lane(find(back, w.track), "read back").second, "read back");
        need(holds(run->data, "read back", w.init, w.pts),
             "read back, track " + common::repr(w.track) + " holds another mute lane");
    }
}

void put_pan_wants(ptxtree::Tree& tree, const std::vector<PanWant>& wants, std::vector<std::string>& log) {
    for (const auto& w : wants) {
        const std::string what = "track " + sessiontool::quoted(w.track);
        const StripRef strip = find(tree, w.track);
        const stripvalues::Places F = stripvalues::fields_of(strip.holder(), what);
        // The left and right knobs need one panner block each, so a strip with another number is
        // refused before anything is written for this track.
        need(pan_lanes(strip).size() == 2, what + ": not the two panner blocks of an audio strip");
        put_pans(tree, F, what, w.spec, log);
    }
}

void check_pan_wants(const ptxtree::Tree& back, const std::vector<PanWant>& wants) {
    for (const auto& w : wants) check_pans(find(back, w.track), w.track, w.spec);
}

}  // namespace

Result set_mute(BytesView raw_in, const std::vector<LaneWant>& wants) {
    sessiontool::Opened o = sessiontool::open_checked(raw_in, false);
    std::vector<std::string> log;
    put_mutes(*o.tree, wants, log);
    auto [out, back] = written(*o.tree);
    check_mutes(*back, wants);
    return {std::move(out), std::move(log)};
}

std::vector<std::string> set_mute(ptxtree::Held& s, const std::vector<LaneWant>& wants) {
    return on_held(
        s, [&](ptxtree::Tree& tree, std::vector<std::string>& log) { put_mutes(tree, wants, log); },
        [&](const ptxtree::Tree& back) { check_mutes(back, wants); });
}

// Writes pans without a volume lane; the pans given to set_volume are written only along with one.
Result set_pan(BytesView raw_in, const std::vector<PanWant>& wants) {
    sessiontool::Opened o = sessiontool::open_checked(raw_in, false);
    std::vector<std::string> log;
    put_pan_wants(*o.tree, wants, log);
    auto [out, back] = written(*o.tree);
    check_pan_wants(*back, wants);
    return {std::move(out), std::move(log)};
}

// The tracks form one step: if one is refused, on_held drops the edits to the others as well.
std::vector<std::string> set_pan(ptxtree::Held& s, const std::vector<PanWant>& wants) {
    return on_held(
        s, [&](ptxtree::Tree& tree, std::vector<std::string>& log) { put_pan_wants(tree, wants, log); },
        [&](const ptxtree::Tree& back) { check_pan_wants(back, wants); });
}

// ---- automation modes ----------------------------------------------------------------------------------------

// ---- send lanes ------------------------------------------------------------------------------------------

std::vector<Block*> send_slots(const StripRef& strip) { return kids(&strip.holder(), 0x260d); }

namespace {

// The lanes of the send in the slot: its direct 0x260a children, in file order.
std::vector<Block*> slot_lanes(const ptxtree::Tree& tree, BytesView track, int slot_no, const std::string& label) {
    const std::vector<Block*> slots = send_slots(find(tree, track));
    // Slot 0 is the main output, so the sends count from 1. The sign is tested before the cast to
    // an unsigned type, and a slot without a 0x260e counts as holding no send.
    need(slot_no >= 1 && static_cast<std::size_t>(slot_no) < slots.size() &&
             !kids(slots[static_cast<std::size_t>(slot_no)], 0x260e).empty(),
         label + ": no send there");
    return kids(slots[static_cast<std::size_t>(slot_no)], 0x260a);
}

bool one_run(const Block* b) { return b->parts.size() == 1 && b->parts[0].is_raw(); }

// The first two lanes of the send in the slot: its level and its mute.
std::pair<Raw*, Raw*> send_lanes(const ptxtree::Tree& tree, BytesView track, int slot_no, const std::string& label) {
    const auto lanes = slot_lanes(tree, track, slot_no, label);
    need(lanes.size() >= 2 && one_run(lanes[0]) && one_run(lanes[1]), label + ": its level and mute lanes are not one run each");
    return {lanes[0]->parts[0].raw(), lanes[1]->parts[0].raw()};
}

// All four lanes of the send in the slot, each one run.
std::vector<Raw*> four_lanes(const ptxtree::Tree& tree, BytesView track, int slot_no, const std::string& label) {
    const auto lanes = slot_lanes(tree, track, slot_no, label);
    need(lanes.size() == 4 && std::all_of(lanes.begin(), lanes.end(), one_run), label + ": not four lanes of one run each");
    std::vector<Raw*> runs;
    for (Block* b : lanes) runs.push_back(b->parts[0].raw());
    return runs;
}

}  // namespace

// Turns a send's lanes from samples to ticks. Only empty lanes are taken, as no place in them has
// to be converted from one unit to the other.
Result send_in_ticks(BytesView raw_in, BytesView track, int slot_no) {
    sessiontool::Opened o = sessiontool::open_checked(raw_in, false);
    ptxtree::Tree& tree = *o.tree;
    const std::string label = cfmt("the send in slot %d of ", slot_no) + sessiontool::quoted(track);
    for (Raw* run : four_lanes(tree, track, slot_no, label)) {
        need(run->data.size() == EMPTY_LEN && parse(run->data, label).second.empty(), label + ": a lane that is not empty");
        if (lane_in_ticks(run->data)) continue;
        // Form and base have to change together, since checked_count refuses a lane whose base
        // does not fit its form. The lengths stay as they are, because no breakpoint is added.
        run->edit()[8] = '\x01';
        run->edit()[9] = '\x00';
        run->edit().replace(18, TICK_BASE.size(), TICK_BASE);
        // Called for its checks alone: a run that no longer has a valid form is refused before the
        // session is written.
        parse(run->data, label);
    }
    auto [out, back] = written(tree);
    for (const Raw* run : four_lanes(*back, track, slot_no, label))
        need(lane_in_ticks(run->data), label + ", read back, is not in ticks");
    return {std::move(out), {label + ": its four lanes in ticks, as Pro Tools holds a tick-based track's send"}};
}

// Writes the level lane, the mute lane or both of one send. The places must be in the unit the
// lane already has, as told by ticks; nothing is converted. A send's starting value is not
// changed, so init has to match what the lane holds.
Result set_send(BytesView raw_in, BytesView track, int slot_no, const std::optional<Lane>& vol,
                const std::optional<Lane>& mute, bool ticks) {
    sessiontool::Opened o = sessiontool::open_checked(raw_in, false);
    ptxtree::Tree& tree = *o.tree;
    const std::string label = cfmt("the send in slot %d of ", slot_no) + sessiontool::quoted(track);
    const auto [level_run, mute_run] = send_lanes(tree, track, slot_no, label);
    std::vector<std::string> log;
    struct Want {
        const char* what;
        Raw* run;
        const std::optional<Lane>& lane;
        int lo, hi;
    };
    const Want wants[] = {{"level", level_run, vol, -1440, 120}, {"mute", mute_run, mute, 0, 1}};
    for (const Want& w : wants) {
        if (!w.lane) continue;
        const auto& [init, pts] = *w.lane;
        Drafted d = drafted(pts, w.lo, w.hi);
        const Walked got = d.got;
        need(init >= w.lo && init <= w.hi && got.rising && got.in_range,
             label + ": a " + w.what + " breakpoint out of range or order");
        const Lane held = parse(w.run->data, label);
        // The size of an empty run shows that there are no breakpoints. The value test is needed
        // because finished would write init over the old value without notice.
        need(held.first == init && w.run->data.size() == EMPTY_LEN,
             label + ": its " + w.what + " is not the value the automation starts from, or it holds breakpoints");
        const bool lane_ticks = lane_in_ticks(w.run->data);
        // The lane's form alone decides what a place means: 960 given in ticks would be taken as
        // sample 960 in a lane that counts samples.
        need(lane_ticks == ticks, label + ": its " + w.what + " lane counts in " + (lane_ticks ? "ticks" : "samples") +
                                      ", the breakpoints given are in " + (ticks ? "ticks" : "samples"));
        w.run->edit() = finished(std::move(d.out), w.run->data, init);
        log.push_back(label + ": " + w.what + cfmt(" lane, %zu breakpoint(s) from %s ", pts.size(), ticks ? "tick" : "sample") +
                      place_or_dash(pts, true) + " to " + place_or_dash(pts, false));
    }
    // With neither lane given the input goes back byte for byte, not written out anew. A slot
    // without a send was refused above even so.
    if (!vol && !mute) return {Bytes(raw_in), {}};
    auto [out, back] = written(tree);
    const auto [level_back, mute_back] = send_lanes(*back, track, slot_no, label);
    for (const Want& w : wants) {
        if (!w.lane) continue;
        // The runs in wants belong to the edited tree. Here they serve only to tell level from
        // mute; the bytes compared come from the tree read back.
        const Raw* run = w.run == level_run ? level_back : mute_back;
        need(parse(run->data, "read back") == *w.lane, label + ", read back, holds another lane");
    }
    return {std::move(out), std::move(log)};
}

// Finds the run that holds the automation mode: byte 1 is the mode, byte 2 is 1 with Trim and 0
// without. Any other layout is refused, so callers may use these two bytes without a test of their
// own.
Raw* mode_run(const Block& strip, const std::string& what) {
    const auto bodies = kids(&strip, 0x261b);
    need(bodies.size() == 1, cfmt("%s: %zu 0x261b", what.c_str(), bodies.size()));
    const auto holders = kids(bodies[0], 0x102d);
    need(holders.size() == 1, cfmt("%s: %zu 0x102d", what.c_str(), holders.size()));
    std::vector<Raw*> runs;
    for (const auto& p : holders[0]->parts)
        if (p.is_raw()) runs.push_back(p.raw());
    need(runs.size() == 1 && runs[0]->data.size() == 7 && mode_name(static_cast<unsigned char>(runs[0]->data[1])) &&
             static_cast<unsigned char>(runs[0]->data[2]) <= 1,
         what + ": no 7-byte run with a mode in it");
    return runs[0];
}

std::vector<Mode> read_modes(BytesView raw) {
    ptxtree::Tree tree(ptxtree::unscramble(raw));
    const tracktable::Tracks T = tracktable::read_tracks(tree);
    std::vector<Mode> out;
    for (std::size_t k = 0; k < T.tracks.size(); ++k) {
        if (T.strips[k]->ctype != 0x261c) continue;
        const Raw* r = mode_run(*T.strips[k], "track " + common::repr(T.tracks[k].name));
        out.push_back(Mode{T.tracks[k].name, static_cast<unsigned char>(r->data[1]), static_cast<unsigned char>(r->data[2])});
    }
    return out;
}

// Sets the mode and the Trim flag and keeps the other five bytes of each run. An instrument track
// is refused at once. An aux track is refused in the read-back at the latest, because read_modes
// lists audio tracks only.
Result set_modes(BytesView raw_in, const std::vector<Mode>& wants) {
    sessiontool::Opened o = sessiontool::open_checked(raw_in, false);
    ptxtree::Tree& tree = *o.tree;
    std::vector<std::string> log;
    for (const auto& w : wants) {
        need(mode_name(w.mode) && (w.trim == 0 || w.trim == 1), cfmt("a mode of %d, trim %d", w.mode, w.trim));
        const StripRef strip = find(tree, w.track);
        const std::string what = "track " + sessiontool::quoted(w.track);
        need(!strip.inst, what + " is an instrument track: its automation mode was not taught");
        Raw* run = mode_run(*strip.block, what);
        const int old_mode = static_cast<unsigned char>(run->data[1]), old_trim = static_cast<unsigned char>(run->data[2]);
        log.push_back(what + ": automation mode " + mode_name(old_mode) + (old_trim ? " with Trim" : "") + " -> " +
                      mode_name(w.mode) + (w.trim ? " with Trim" : "") + " (byte +1 and +2 of the 0x102d run)");
        Bytes d = run->data;
        d[1] = static_cast<char>(w.mode);
        d[2] = static_cast<char>(w.trim);
        run->edit() = std::move(d);
    }
    Bytes out = ptxtree::scramble(tree.serialize());
    // Keyed by name. If wants names a track twice with different modes, the later one is what the
    // file holds, and the loop below refuses the earlier one.
    std::map<Bytes, std::pair<int, int>> got;
    for (const auto& m : read_modes(out)) got[m.track] = {m.mode, m.trim};
    for (const auto& w : wants) {
        auto it = got.find(w.track);
        need(it != got.end() && it->second == std::make_pair(w.mode, w.trim), "read back, the modes are not the ones asked for");
    }
    return {std::move(out), std::move(log)};
}

// ---- reading and the layout checks -------------------------------------------------------------------------

Lane read_volume(BytesView raw, BytesView track) {
    ptxtree::Tree tree(ptxtree::unscramble(raw));
    return parse(vol_lane(find(tree, track), "track").first->data, "track");
}

namespace {

// The strips point into l's tree, so l must outlive the result; check and check_pan keep both side
// by side.
tracktable::Tracks tracks_of(const ptxtree::Loaded& l) { return tracktable::read_tracks(*l.tree); }

}  // namespace

int check(const std::string& empty_file, const std::string& save) {
    const ptxtree::Loaded E = ptxtree::load(empty_file);
    const tracktable::Tracks ET = tracks_of(E);
    std::optional<Bytes> tmpl;
    for (Block* s : ET.strips) {
        if (s->ctype != 0x261c) continue;
        const Bytes d(vol_lane(StripRef{s, false}, "EMPTY").first->data);
        if (!tmpl && d.size() == EMPTY_LEN) tmpl = d;
    }
    need(tmpl.has_value(), "EMPTY holds no audio track with an empty volume lane");
    const ptxtree::Loaded S = ptxtree::load(save);
    const tracktable::Tracks ST = tracks_of(S);
    bool ok = true;
    int count = 0;
    for (std::size_t k = 0; k < ST.tracks.size(); ++k) {
        if (ST.strips[k]->ctype != 0x261c) continue;
        const Bytes d(vol_lane(StripRef{ST.strips[k], false}, "SAVE").first->data);
        if (d.size() == EMPTY_LEN) continue;
        const Lane l = parse(d, "track " + common::repr(ST.tracks[k].name));
        const bool same = build(*tmpl, l.first, l.second) == d;
        ok = ok && same;
        ++count;
        std::cout << "  " << (same ? "ok  " : "FAIL") << "  track " << sessiontool::quoted(ST.tracks[k].name)
                  << cfmt(": %zu breakpoint(s), the lane built again from the empty one %s Pro Tools' %zu bytes\n",
                          l.second.size(), same ? "is" : "is NOT", d.size());
    }
    std::cout << count << " lane(s) with breakpoints\n";
    // A SAVE without any breakpoints has proved nothing, so it gives 1 as well.
    return ok && count > 0 ? 0 : 1;
}

// Does for pan lanes what check does for volume lanes, but for each knob and for lanes in ticks
// too. A lane that parse refuses is counted and passed over rather than ending the run.
int check_pan(const std::string& empty_file, const std::string& save) {
    const ptxtree::Loaded E = ptxtree::load(empty_file);
    const tracktable::Tracks ET = tracks_of(E);
    std::optional<Bytes> tmpl;
    for (Block* s : ET.strips) {
        if (s->ctype != 0x261c) continue;
        const auto lanes = pan_lanes(StripRef{s, false});
        need(!lanes.empty(), "no 0x260d");
        const auto& d = lanes[0]->parts[0].raw()->data;
        if (d.size() == EMPTY_LEN) {
            tmpl = d;
            break;
        }
    }
    need(tmpl.has_value(), empty_file + " holds no audio track with an empty pan lane");
    const ptxtree::Loaded S = ptxtree::load(save);
    const tracktable::Tracks ST = tracks_of(S);
    int compared = 0, different = 0, other = 0;
    for (std::size_t k = 0; k < ST.tracks.size(); ++k) {
        // Strips without a 0x261b are passed over, as a StripRef with inst false looks for its
        // lanes inside one.
        if (kids(ST.strips[k], 0x261b).empty()) continue;
        std::vector<Block*> lanes;
        try {
            lanes = pan_lanes(StripRef{ST.strips[k], false});
        } catch (const Refuse&) {
            continue;
        }
        for (std::size_t knob = 0; knob < lanes.size(); ++knob) {
            const auto& d = lanes[knob]->parts[0].raw()->data;
            if (d.size() == EMPTY_LEN) continue;
            Lane l;
            try {
                l = parse(d, "track " + common::repr(ST.tracks[k].name));
            } catch (const Refuse&) {
                // Counted for the summary: such a lane does not by itself make the result a
                // failure.
                ++other;
                continue;
            }
            ++compared;
            Bytes t = *tmpl;
            // finished copies form and base from the template, which may count in samples. Both
            // are therefore first taken from the lane compared; otherwise a lane in ticks could
            // come out different with all its values right.
            if (lane_in_ticks(d)) {
                t.replace(8, 2, d.substr(8, 2));
                t.replace(18, 8, d.substr(18, 8));
            }
            const bool same = build(t, l.first, l.second) == d;
            different += !same;
            int lo = 0, hi = 0;
            if (!l.second.empty()) {
                // Starting from the first value, not from 0, gives the true range: pans of 20 to
                // 50 print as 20 to 50, not 0 to 50.
                lo = hi = l.second[0].second;
                for (const auto& p : l.second) lo = std::min(lo, p.second), hi = std::max(hi, p.second);
            }
            std::string name = common::utf8_lenient(ST.tracks[k].name);
            // The column is padded by code points, not bytes, so that a name with letters of more
            // than one byte gets the right number of spaces. Gtr gets 13.
            const std::size_t chars = common::code_point_count(name);
            if (chars < 16) name += std::string(16 - chars, ' ');
            std::cout << "  " << name
                      << cfmt(" knob %zu: %3zu breakpoint(s), pans %d to %d, before them %+d: %s\n", knob + 1,
                              l.second.size(), lo, hi, l.first, same ? "built again byte for byte" : "DIFFERENT");
        }
    }
    std::cout << cfmt("%d pan lane(s) with breakpoints, %d not built again; %d more of another form (tick-based "
                      "tracks), not compared\n",
                      compared, different, other);
    return compared > 0 && different == 0 ? 0 : 1;
}

// Sets A's tracks to B's modes and compares the runs with B's own. set_modes finds tracks by name,
// so each audio track of B must also be in A under the same name.
int check_modes(const std::string& a_file, const std::string& b_file) {
    const Bytes A = common::read_file(a_file), B = common::read_file(b_file);
    const auto ma = read_modes(A), mb = read_modes(B);
    auto listed = [](const std::vector<Mode>& v) {
        std::vector<std::string> s;
        for (const auto& m : v) s.push_back(common::utf8_lenient(m.track) + " " + mode_name(m.mode) + (m.trim ? "+Trim" : ""));
        return common::join(s, ", ");
    };
    std::cout << "A: " << listed(ma) << "\nB: " << listed(mb) << "\n";
    const Bytes set = set_modes(A, mb).first;
    ptxtree::Tree ta(ptxtree::unscramble(set)), tb(ptxtree::unscramble(B));
    const tracktable::Tracks TA = tracktable::read_tracks(ta), TB = tracktable::read_tracks(tb);
    int compared = 0, equal = 0;
    // Tracks are paired by position here, not by name, so both sessions need the same order.
    for (std::size_t k = 0; k < TA.tracks.size() && k < TB.tracks.size(); ++k) {
        if (TA.strips[k]->ctype != 0x261c) continue;
        ++compared;
        // The whole run is compared, so a difference in a byte other than the mode and Trim shows
        // as well.
        equal += mode_run(*TA.strips[k], "A")->data == mode_run(*TB.strips[k], "B")->data;
    }
    std::cout << cfmt("A's tracks set to B's modes: %d of %d 7-byte runs are B's own\n", equal, compared);
    // ma != mb asks that the two differ at the start; with equal modes the edit would have changed
    // nothing and the match would prove nothing.
    return compared > 0 && equal == compared && ma != mb ? 0 : 1;
}

// ---- the command line ------------------------------------------------------------------------------------------

namespace {

const char* USAGE =
    "setauto: volume automation on an audio track, by writing the session file\n"
    "\n"
    "  setauto IN.zud OUT.zud TRACK INIT_DB SAMPLE=DB [SAMPLE=DB ...]\n"
    "  setauto --read FILE.zud TRACK\n"
    "  setauto --check EMPTY.zud SAVE.zud\n"
    "\n"
    "TRACK is an audio track of IN whose volume lane holds no breakpoint; INIT_DB is the fader\n"
    "before the first breakpoint (it is also the strip's own fader); each SAMPLE=DB is a\n"
    "breakpoint, in samples from the session start and in dB to a tenth (-144.0 the bottom,\n"
    "+12.0 the top), in rising order.\n"
    "\n"
    "The volume lane is the first 0x260a of the strip's main output 0x260d, one run: 01 46 01 00,\n"
    "u32 6n + 20, the form (00 00 in samples, 01 00 in ticks), u32 n + 1, 02 00, u16 n, eight\n"
    "base bytes (zero, or the tick origin), i16 the value before the first breakpoint, n records\n"
    "of (u32 place, i16 tenths), 00 00.\n"
    "\n"
    "--check proves the layout: every audio track's volume lane of SAVE that holds breakpoints is\n"
    "built again from EMPTY's own empty lane and the values read, and compared byte for byte.\n";

// A level in dB as whole tenths; a value fault for a text that is no finite number.
int tenths_of(const std::string& text) {
    char* end = nullptr;
    const std::string t(common::strip_space(text));
    const double v = std::strtod(t.c_str(), &end);
    // strtod would read 0x10 as 16, so hexadecimal text is refused by its letter x.
    const bool hex = t.find_first_of("xX") != std::string::npos;
    if (t.empty() || end != t.c_str() + t.size() || hex || std::isnan(v))
        throw std::invalid_argument("a level in dB is a number, not " + common::repr_text(text));
    // strtod gives infinity for inf and also for a number too large for a double, such as 1e999.
    if (!std::isfinite(v)) throw std::invalid_argument("a level of " + common::repr_text(text) + " dB is not a finite level");
    // Far outside the fader, kept outside it: the writer refuses it as out of range.
    return static_cast<int>(std::clamp(std::nearbyint(v * 10.0), -1e6, 1e6));
}

// Reads a whole number with an optional plus, which from_chars itself would not take. A negative
// sample or one of 4294967296 or more gets through here; put_volumes refuses it as out of range.
std::int64_t sample_of(const std::string& text) {
    std::string_view s = common::strip_space(text);
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Bad text is reported before overflow. from_chars passes over all the digits of a number that
    // is too large, so 99999999999999999999 reaches the second message and 12x the first.
    if (s.empty() || end != s.data() + s.size() || ec == std::errc::invalid_argument)
        throw std::invalid_argument("a SAMPLE is a whole number, not " + common::repr_text(text));
    if (ec == std::errc::result_out_of_range)
        throw std::invalid_argument("a sample of " + common::repr_text(text) + " lies beyond any lane");
    return v;
}

}  // namespace

// argv[0] is the program's name and must be there, or n would wrap. Status 0 is success, 1 a
// refusal or a failed check, 2 wrong usage. The inner try turns a bad number or name into a
// Refuse, so that the outer one reports both in the same way.
int main(const std::vector<std::string>& argv) {
    const std::size_t n = argv.size() - 1;
    try {
        try {
            if (n == 3 && argv[1] == "--read") {
                const Lane l = read_volume(common::read_file(argv[2]), argv[3]);
                std::cout << "fader before the first breakpoint " << stripvalues::fmt_vol(l.first)
                          << cfmt("; %zu breakpoint(s)\n", l.second.size());
                for (const auto& [s, v] : l.second)
                    std::cout << "  sample " << s << ": " << stripvalues::fmt_vol(v) << "\n";
                return 0;
            }
            if (n == 3 && argv[1] == "--check") return check(argv[2], argv[3]);
            if (n == 3 && argv[1] == "--check-pan") return check_pan(argv[2], argv[3]);
            if (n == 3 && argv[1] == "--check-modes") return check_modes(argv[2], argv[3]);
            // Four words and at least one breakpoint are needed. An unknown option, or a known one
            // with the wrong number of words, also ends here.
            if (n < 5 || argv[1].rfind("--", 0) == 0) {
                std::cout << USAGE;
                return 2;
            }
            const std::string in = argv[1], out = argv[2], track = argv[3];
            if (common::same_file(in, out)) {
                std::cout << "refusing to write over the source\n";
                return 2;
            }
            if (!common::is_valid_utf8(track))
                throw std::invalid_argument("the track's name is not UTF-8: " + common::repr_text(track));
            LaneWant w{Bytes(track), tenths_of(argv[4]), {}};
            for (std::size_t k = 5; k < argv.size(); ++k) {
                const std::string& a = argv[k];
                const std::size_t eq = a.find('=');
                // Exactly one equals sign is allowed, so 0=-6=3 is refused. For 48000=-2.5 the
                // place is 48000 and the value -25. The order of the breakpoints is left to
                // put_volumes.
                if (eq == std::string::npos || a.find('=', eq + 1) != std::string::npos)
                    throw std::invalid_argument("not SAMPLE=DB: " + common::repr_text(a));
                w.pts.emplace_back(sample_of(a.substr(0, eq)), tenths_of(a.substr(eq + 1)));
            }
            auto [bytes, log] = set_volume(common::read_file(in), {w});
            // The callback parses the lane from the bytes it is given and raises a refusal if it
            // cannot. The log is printed only once this has returned.
            sessiontool::write_checked(out, bytes, [&](const Bytes& b) { read_volume(b, w.track); });
            for (const auto& l : log) std::cout << l << "\n";
            std::cout << "written " << out << cfmt(" (%zu bytes)\n", bytes.size());
            return 0;
        } catch (const std::invalid_argument& e) {
            throw Refuse(e.what());
        }
    } catch (const Refuse& e) {
        std::cout << "REFUSED: " << e.what() << "\n";
        return 1;
    }
}

// ---- the master fader's volume lane ---------------------------------------------------------------

Result set_master_volume(BytesView raw_in, int init, const Breakpoints& pts) {
    sessiontool::Opened o = sessiontool::open_checked(raw_in, false);
    const std::vector<ptxtree::Block*> strips = blocks::one_top(*o.tree, 0x2624)->blocks();
    // The master fader is found by position and type, not by name: it must be the last strip.
    // strips is tested first because back on an empty vector is undefined.
    blocks::need(!strips.empty() && strips.back()->ctype == 0x261d, "the session's last track is not a master fader");
    // The log line at the end takes the first and last breakpoint, so there must be at least one.
    blocks::need(!pts.empty(), "a master volume lane without breakpoints");
    // build does not check its breakpoints, so it is done here: places from 0 to 4294967295,
    // values from -1440 to 120, each place above the one before. The test of i == 0 keeps pts[i -
    // 1] from being read for the first.
    bool ok = true;
    for (std::size_t i = 0; i < pts.size(); ++i)
        ok = ok && pts[i].first >= 0 && pts[i].first < 4294967296LL && pts[i].second >= -1440 && pts[i].second <= 120 &&
             (i == 0 || pts[i].first > pts[i - 1].first);
    blocks::need(ok, "a master breakpoint out of range or order");
    ptxtree::Raw* lane = addmaster::strip_parts(strips.back(), "the master").lane;
    // The fader is not written here, so init must be the value that the lane already holds.
    blocks::need(parse(lane->data, "the master's volume lane").first == init,
                   "the master's fader is not the value the automation starts from");
    // build ends in finished, which refuses a lane that already holds breakpoints.
    lane->edit() = build(lane->data, init, pts);
    ptxtree::Findings findings;
    Bytes out = ptxtree::scramble(o.tree->serialize(&findings));
    {
        const ptxtree::Tree back(ptxtree::unscramble(out));
        const Lane got = parse(addmaster::strip_parts(blocks::one_top(back, 0x2624)->blocks().back(), "read back").lane->data,
                               "read back");
        blocks::need(got == Lane{init, pts}, "read back, the master holds another lane");
    }
    return {std::move(out),
            {common::cfmt("the master fader: volume lane, %zu breakpoint(s) from sample %lld to %lld, the fader before them %s",
                          pts.size(), static_cast<long long>(pts.front().first), static_cast<long long>(pts.back().first),
                          stripvalues::fmt_vol(init).c_str())}};
}

}  // namespace setauto
