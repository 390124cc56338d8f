#pragma once
// Warp maps of stretched clips, the tick and seconds conversions through the session's
// tempo map, and the stretch of one item.
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "harlune/session/scans.hpp"
#include "harlune/session/zudread.hpp"

namespace zud {

// (x, y) pairs in stored order: in a warp map x is the tick position from the origin (or
// the raw stored value of a sample-based map) and y the sample position in the file.
using PointList = std::vector<std::pair<double, double>>;

// The tempo context of the tick and time conversions: the tempo map (none or empty: the
// session tempo alone) and the session tempo and rate. 120 BPM, no map and 48000 Hz until
// the conversion sets it; the conversion holds it.
struct TempoContext {
    const std::vector<TempoPoint>* tempo_map = nullptr;
    double session_tempo = 120;
    double session_rate = 48000;
};

struct WarpSpan {
    std::uint8_t ok = 0;
    double source_lo = 0, source_hi = 0;
    double map_lo = 0, map_hi = 0;
    double unit_seconds = 0;
    double stretched = 0;
    double item_time = 0;
    std::uint8_t tick_based = 0;
};

// The item fields clip_stretch reads: position, length and source offset in seconds, the
// source name (the key of the warp maps) and the stretched length of an earlier segment.
struct StretchItem {
    double position = 0;
    double length = 0;
    double source_offset = 0;
    std::string source_name;
    double stretched = 0;
};

void find_warp_maps(BytesView data, std::map<std::string, PointList>& maps,
                    std::map<std::string, double>* source_starts = nullptr, std::set<std::string>* sample_based = nullptr);
// The x for the y value v (the map read backwards), along the end slopes outside it.
double warp_map_at(const PointList& points, double v);
// The y for the x value v.
double warp_map_inverse(const PointList& points, double v);

// Seconds from the origin at a tick position: the tempo segments that start before it, the
// first one's tempo before the first; the session tempo (120 when not above 0) without a map.
double seconds_at_tick(const TempoContext& tempo, double ticks);
double ticks_to_seconds_from(const TempoContext& tempo, double time, double ticks);
double seconds_to_ticks(const TempoContext& tempo, double time);
double seconds_to_ticks_from(const TempoContext& tempo, double time, double seconds);

WarpSpan warp_segment(const TempoContext& tempo, const PointList& points, bool sample_based, double source_start, double source_offset,
                      double length, double seconds_per_tick, double rate, double item_time);
double clip_stretch(const TempoContext& tempo, const StretchItem& item, const std::map<std::string, PointList>& maps,
                    const std::map<std::string, double>& source_starts, const std::set<std::string>& sample_based,
                    double delta, double seconds_per_tick, double rate);

}  // namespace zud
