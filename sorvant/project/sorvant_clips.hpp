#pragma once
// The parts of a clip record that the item reader fills besides places and lengths: an
// item's fade, the clip gain envelope of a take volume envelope, a clip's own colour and
// the Melodyne take.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "sorvant/project/sorvant_records.hpp"

namespace sorvant {

// One side of an item's fades: its length in samples (0 for an automatic fade), the shape
// number the fade planner takes and the line's curvature.
struct ItemFade {
    std::int64_t len = 0;
    double shape = 0.0;
    double curve = 0.0;
    bool autofade = false;  // REAPER's automatic fade of no length of its own
    bool operator==(const ItemFade&) const = default;
};

// A fade curve's gain from 0 to 1 as a function of the place u from its silent end.
using Rise = std::function<double(double)>;

// The crossfade the overlap planner leaves on the earlier of two clips: the splice, its
// samples before and after the splice, and the fade tool's shape text.
struct XMark {
    std::int64_t at = 0;
    std::int64_t pre = 0;
    std::int64_t post = 0;
    std::string shape;
    bool operator==(const XMark&) const = default;
};

// A fade drawn into the clip's gain line instead of written as a fade: its side ("in" or
// "out"), its length in samples, REAPER's curve of it and the words that name it.
struct DrawnFade {
    std::string side;
    std::int64_t len = 0;
    Rise rise;
    std::string what;
    // The shape and curvature of the item's fade the rise is drawn from, which decide it.
    std::optional<std::pair<double, double>> from;
};

// A take volume envelope kept for the clip's gain line: whether its points are on REAPER's
// scaled volume, its points in time order, the item's volume factor, the place of the
// item's start in samples and the clip's static gain in dB.
struct ClipGainEnv {
    bool scaled = false;
    Points points;
    double factor = 1.0;
    std::int64_t origin = 0;
    double gain = 0.0;
    bool operator==(const ClipGainEnv&) const = default;
};

// An item's own colour as its clip's: the palette index (-2 for none of its own), how it
// was chosen, the CIEDE2000 distance and the colour itself.
struct ClipColor {
    int index = -2;
    std::string how;
    double distance = 0.0;
    std::array<int, 3> rgb{};
    bool operator==(const ClipColor&) const = default;
};

// One pass of an item: its place on the timeline, the first frame of the file it plays
// and its length, in samples at the session's rate, and for a stretched pass the number of
// file frames it plays.
struct Pass {
    std::int64_t pos = 0;
    std::int64_t src = 0;
    std::int64_t len = 0;
    std::optional<std::int64_t> span;
    bool operator==(const Pass&) const = default;
};

// A take whose Melodyne edits are written: (take GUID, source name).
using AraRef = std::pair<std::string, std::string>;

}  // namespace sorvant
