#pragma once
// A REAPER stereo track's balance built from tracks a Pro Tools session can hold: the track
// sends into a stereo bus and loses its main output, and two mono aux tracks, fed by the bus's
// halves and panned to their own sides, play each side at a fader of its own. The side gain
// rule, the bus halves, the aux names, the split itself and the balance tool's command line.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/session/tracktable.hpp"
#include "sorvant/session/sessiontool.hpp"
#include "sorvant/writers/mix/setauto.hpp"

namespace balsplit {

using common::Bytes;
using common::BytesView;

// HARD: what a mono track panned hard over plays on its own side with its fader at 0 dB,
// Pan Depth -3.0's centre gain over the square root of one half (+0.0003 dB).
double hard();

// The fader, in tenths of a dB, at which a mono aux panned hard over plays `gain` on its side:
// the bottom at or below 1e-07 and below -120.0 dB, held at +12.0 dB.
int tenths(double gain);
// "Bus 9-10" -> ("Bus 9", "Bus 10"); refuses a name of another form.
std::pair<Bytes, Bytes> halves(BytesView bus);
// The two aux tracks' names: the track's with " (L)" and " (R)", cut on a whole letter where the
// session would not hold them.
std::pair<Bytes, Bytes> names_of(BytesView track);
// The first path of that name and channel count; refuses "the I/O setup declares no
// %d-channel path %r".
const tracktable::PathEntry& declared_path(const std::vector<tracktable::PathEntry>& paths, BytesView name,
                                          unsigned channels);
// The strip of the first track of that name, refused "%r is not a mono aux track" unless it is one.
ptxtree::Block* mono_aux(const tracktable::Tracks& t, const Bytes& name);
// A fresh parse with the index model installed, proved to write the very same bytes.
using sessiontool::load;

// A side's fader: before the first breakpoint, and the breakpoints (sample, tenths).
struct Side {
    int init = 0;
    setauto::Breakpoints points;
};
struct Options {
    bool wide = false;  // a mono audio track that a plug-in makes stereo
    std::pair<int, int> pans{-100, 100};
    // The left aux's pan lane, then the right one's; a lane without breakpoints is none.
    std::vector<setauto::Lane> panlanes;
    // The two aux tracks' names; names_of(TRACK) when none.
    std::optional<std::pair<Bytes, Bytes>> names;
};
struct Split {
    Bytes bytes;
    std::vector<std::string> log;
    std::pair<Bytes, Bytes> names;
};
// The build for `track` on `bus`. Raises Refuse; raw_in is never changed.
Split split(BytesView raw_in, BytesView track, BytesView bus, const Side& left, const Side& right, const Options& o = {});

// balsplit IN.zud OUT.zud TRACK BUS P [LAW FLAGS]; the exit status.
int main(const std::vector<std::string>& argv);

}  // namespace balsplit
