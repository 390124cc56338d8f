/*
 * Builds mono aux tracks that each play a one-channel path, taking session bytes in and giving
 * session bytes out. add_returns first appends one aux for each spec, then loads the result once
 * and fills in each new strip: the input through set_mono_input, then fader, pan and mute. The
 * strips and the records inside them are pointers into that one tree, so the edits reach the
 * output when the tree is turned back into bytes. Those bytes are then parsed again and the mute
 * state of each return is compared with its spec.
 */
#include "sorvant/writers/routing/addreturns.hpp"

#include <algorithm>
#include <array>

#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "container/blocks.hpp"
#include "sorvant/session/sessiontool.hpp"
#include "sorvant/session/stripvalues.hpp"
#include "sorvant/writers/routing/addsend.hpp"
#include "sorvant/writers/tracks/addaux.hpp"

namespace addbus {

using blocks::mkstr;
using blocks::need;
using common::cfmt;
using common::repr;
using ptxtree::Block;
using ptxtree::Raw;
using ptxtree::Tree;

namespace {

// The run after the last 0x260d of an aux strip's first 0x261b: its input field.
Raw* input_run(Block* strip) {
    const auto outs = blocks::kids(strip, 0x261b);
    need(!outs.empty() && !blocks::kids(outs[0], 0x260d).empty(), "the aux strip's 0x261b has no run after its last 0x260d");
    // The run is found by position, as the part straight after the last send slot; a block in that
    // place is refused, since the input can only be cut into raw bytes.
    const std::size_t after = blocks::part_index(outs[0], blocks::kids(outs[0], 0x260d).back()) + 1;
    need(after < outs[0]->parts.size() && outs[0]->parts[after].is_raw(), "the aux strip's 0x261b has no run after its last 0x260d");
    return outs[0]->parts[after].raw();
}

// A mute's three places: +5 and +91 of the main output's level record, +26 of its second lane.
struct MutePlaces {
    Raw* rec;
    Raw* lane;
};
// Tests the sizes before handing out the pointers, so callers may index without a test of their
// own: +91 needs more than 91 bytes, and the 16-bit value at +26 needs 28.
MutePlaces mute_places(Block* strip, const Bytes& aux) {
    const auto outs = blocks::kids(strip, 0x261b);
    need(!outs.empty(), repr(aux) + " is not a mono aux track");
    const auto slots = blocks::kids(outs[0], 0x260d);
    need(!slots.empty(), repr(aux) + " is not a mono aux track");
    const auto recs = blocks::kids(slots[0], 0x1029);
    const auto lanes = blocks::kids(slots[0], 0x260a);
    need(!recs.empty() && lanes.size() >= 2 && !recs[0]->parts.empty() && recs[0]->parts[0].is_raw() &&
             recs[0]->parts[0].raw()->data.size() > 91 && !lanes[1]->parts.empty() && lanes[1]->parts[0].is_raw() &&
             lanes[1]->parts[0].raw()->data.size() >= 28,
         repr(aux) + ": the main output is not a level record and its lanes");
    return {recs[0]->parts[0].raw(), lanes[1]->parts[0].raw()};
}

std::array<int, 3> mute_values(const MutePlaces& m) {
    return {static_cast<unsigned char>(m.rec->data[5]), static_cast<unsigned char>(m.rec->data[91]),
            static_cast<std::int16_t>(common::le16(m.lane->data, 26))};
}

std::string shown_text(BytesView name) { return common::repr_text(common::utf8_lenient(std::string(name))); }

}  // namespace

void set_mono_input(Block* strip, const Bytes& aux, BytesView path, BytesView id) {
    Raw* run = input_run(strip);
    const auto& d = run->data;
    const std::size_t at = addsend::NO_INPUT_AT;
    need(d.size() > at + 22 && d[0] == 1 && d[1] == 1 && common::le16(d, 2) == addsend::SLOTS &&
             d.compare(at, 4, Bytes(4, '\0')) == 0 && d.compare(at + 4, 18, Bytes(18, '\0')) == 0,
         "the input field of " + repr(aux) + " is not the empty form taught");
    // The 22 bytes of the empty field are a 4-byte empty name, 4 bytes kept as they are, a 12-byte
    // id and 2 closing bytes, the last being the channel count, here 1. A 5-byte path name with a
    // 12-byte id thus makes the run 5 bytes longer.
    run->edit() = d.substr(0, at) + mkstr(path) + d.substr(at + 4, 4) + Bytes(id) + Bytes("\x00\x01", 2) + d.substr(at + 22);
}

std::pair<Bytes, std::vector<std::string>> add_returns(BytesView raw_in, const std::vector<Return>& specs) {
    Bytes raw(raw_in);
    // Each pass takes the bytes the last one gave, so the auxes follow the order of specs. Loading
    // waits until they all exist, because the tracks and strip pointers below come from a single
    // tree.
    for (const Return& r : specs) raw = addaux::add_aux(raw, r.aux, 1).first;
    const ptxtree::TreePtr loaded = sessiontool::load(raw);
    Tree& tree = *loaded;
    const addsend::Tracks t = addsend::read_tracks(tree);
    const std::vector<addsend::PathEntry> paths = addsend::read_paths(tree);
    // Takes the first track of the name, and gives a pair of nulls where there is none, so callers
    // must test entry before using strip.
    auto strip_of = [&](const addsend::Tracks& tracks, const Bytes& aux) -> std::pair<const addsend::TrackEntry*, Block*> {
        for (std::size_t i = 0; i < tracks.tracks.size(); ++i)
            if (tracks.tracks[i].name == aux) return {&tracks.tracks[i], tracks.strips[i]};
        return {nullptr, nullptr};
    };
    std::vector<std::string> log;
    for (const Return& r : specs) {
        const auto [entry, strip] = strip_of(t, r.aux);
        need(entry && entry->kind == 2 && strip->ctype == 0x261e && entry->width == 1, repr(r.aux) + " is not a mono aux track");
        auto path = std::find_if(paths.begin(), paths.end(),
                                 [&](const addsend::PathEntry& p) { return p.name == r.path && p.channels == 1; });
        need(path != paths.end(), "the I/O setup declares no one-channel path " + repr(r.path));
        set_mono_input(strip, r.aux, r.path, path->id);
        const stripvalues::Places f = stripvalues::strip_fields(*strip, "aux " + repr(r.aux));
        if (r.fader != 0) stripvalues::write_value(f, "vol", r.fader);
        stripvalues::write_value(f, "pan", r.pan);
        if (r.muted) {
            const MutePlaces m = mute_places(strip, r.aux);
            need(m.rec->data[5] == 0 && m.rec->data[91] == 0,
                 "the main output's record of " + repr(r.aux) + " is not unmuted at +5 and +91");
            need(common::le16(m.lane->data, 26) == 0, "the second lane of " + repr(r.aux) + " is not unmuted at +26");
            // A mute is three edits that must agree: both record bytes, and the lane's
            // little-endian value 1, held as bytes 1 and 0.
            Bytes rec = m.rec->data;
            rec[5] = rec[91] = 1;
            m.rec->edit() = std::move(rec);
            Bytes lane = m.lane->data;
            lane[26] = 1;
            lane[27] = 0;
            m.lane->edit() = std::move(lane);
        }
        log.push_back(cfmt("aux %s: input %s, pan %d, fader %s%s", shown_text(r.aux).c_str(), shown_text(r.path).c_str(), r.pan,
                           stripvalues::fmt_vol(r.fader).c_str(), r.muted ? ", MUTED" : ""));
    }
    Bytes out = tree.to_file_bytes();
    const Bytes back_plain = ptxtree::unscramble(out);
    const Tree back(back_plain);
    const addsend::Tracks bt = addsend::read_tracks(back);
    for (const Return& r : specs) {
        const auto [entry, strip] = strip_of(bt, r.aux);
        need(entry != nullptr, "read back, " + repr(r.aux) + " is not " + (r.muted ? "muted" : "unmuted"));
        const int v = r.muted ? 1 : 0;
        need(mute_values(mute_places(strip, r.aux)) == std::array<int, 3>{v, v, v},
             "read back, " + repr(r.aux) + " is not " + (r.muted ? "muted" : "unmuted"));
    }
    return {std::move(out), std::move(log)};
}

}  // namespace addbus
