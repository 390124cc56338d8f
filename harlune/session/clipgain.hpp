#pragma once
// Per-clip properties beside the clip blocks: clip gain (level and breakpoints, from the
// shared clip gain table), transpose, the placements that carry a loop, and the cutting of
// a point list at a position.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "harlune/session/warp.hpp"
#include "harlune/session/zudread.hpp"

namespace zud {

// (position, gain in dB)
using GainPoints = std::vector<std::pair<std::int32_t, double>>;

struct ClipLoop {
    std::int32_t clip = 0;
    std::int32_t position = 0;
    std::int32_t loop_byte = 0;
    std::int32_t loop_word = 0;
    std::uint64_t loop_a = 0;
    std::uint64_t loop_b = 0;
    std::uint16_t preceding = 0;
    std::uint8_t full_loop = 0;
};

void read_clip_gain_table(BytesView data, std::vector<GainPoints>& entries, std::int32_t* mismatches = nullptr);
void clip_gain_levels(BytesView data, std::vector<double>& levels);
void find_clip_gains(BytesView data, std::map<std::string, double>& gains);
void find_clip_gain_lines(BytesView data, std::map<std::string, GainPoints>& lines, std::int32_t* mismatches = nullptr);
void find_clip_transpose(BytesView data, std::map<std::string, double>& transposes);
void find_clip_loops(BytesView data, std::vector<ClipLoop>& loops);

// The value at x; the list becomes its part from x on, re-based so that x is 0. -1 with
// the list unchanged when x is not above 0, the list has fewer than 2 points, or x is not
// before its last point.
double points_from(PointList& points, double x);
// The list cut at x, ending in (x, value at x); unchanged under the same conditions.
void points_until(PointList& points, double x);

}  // namespace zud
