#pragma once
// Track mixes and automation lanes: each track's fader, pans, stereo flag and the sends after
// its main output, and the automation lanes of the main output (volume, mute, pan, the two
// knobs of a stereo track, trim and the surround panner lanes). The lane primitives are
// shared by the send and MIDI strip readers.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "harlune/session/zudread.hpp"

namespace zud {

// A point of a lane: the stored position (samples, or ticks when the lane says so) and value.
struct LanePoint {
    double position = 0;
    double value = 0;
    bool operator==(const LanePoint&) const = default;
};

// Volume, trim and send level lanes hold tenths of a dB, mute lanes 1 for muted, pan lanes
// -100..100.
struct AutomationLane {
    std::vector<LanePoint> points;
    double initial = 0;  // the value before the first point
    bool ticks = false;  // positions count ticks rather than samples
};

// The lanes of one byte range: those in no group, and per group (0x260c) those inside it.
struct LaneIndex {
    std::vector<std::uint64_t> direct;
    std::vector<std::vector<std::uint64_t>> groups;
    bool several = false;  // some group holds more than one lane
};

struct SendSlot {
    std::string destination;
    double level_db = 0;
    std::uint8_t post_fader = 1;
    AutomationLane level_lane, mute_lane, pan_lane, pan2_lane;
    std::int32_t pan = 0, pan2 = 0;
    std::int32_t pan_form = 0;  // 0 no pan read, 1 one pan lane, 2 two
};

struct TrackMix {
    std::string name;
    double fader_db = 0;
    std::int32_t pan = 0;        // mono pan, or the left knob of a stereo strip
    std::int32_t pan_right = 0;  // right knob (0 on a mono strip)
    bool stereo = false;
    bool matched = false;  // a fader record was found; the rest is meaningful only then
    std::vector<SendSlot> sends;
    std::uint64_t fader_pos = 0;  // offset of the fader record's level word
    AutomationLane volume_lane, mute_lane, pan_lane, right_lane, trim_lane;
    bool two_knobs = false;
    std::int32_t lane_count = 0;
    // Three lanes on a strip wider than stereo are volume, mute and trim: it has no pan lane.
    bool three_lanes_wide = false;
    std::int32_t dual_pan_points = 0;  // non-zero: the track needs dual-pan envelopes
    AutomationLane left_lane;
    AutomationLane third_direct_lane;
    bool has_third_direct_lane = false;
    std::array<std::vector<AutomationLane>, 2> panner_lanes;  // surround panner lanes
};

// Reads the lane block (0x260a) whose marker is at pos into lane; leaves the lane alone when
// the block fails its checks.
void read_lane(BytesView data, std::uint64_t pos, AutomationLane& lane);
// Indexes the lanes of [range_start, range_end) into a fresh index.
void index_lanes(BytesView data, std::uint64_t range_start, std::uint64_t range_end, LaneIndex& index);
// 0 mono, 1 stereo, 2 more than two channels.
std::int32_t strip_width(BytesView data, std::uint64_t strip_start, std::uint64_t strip_end);

// One record per track name, from the fader records. bus_names are the session's bus names
// less those that equal a track name; sends are matched to the nearest of them.
void find_track_mixes(BytesView data, const std::vector<std::string>& track_names, const std::vector<std::string>& bus_names,
                      std::vector<TrackMix>& mixes);
// Reads the main output's lanes into the records of find_track_mixes.
void find_automation(BytesView data, std::vector<TrackMix>& mixes);

}  // namespace zud
