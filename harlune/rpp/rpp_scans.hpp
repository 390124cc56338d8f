#pragma once
// Byte scans of the unscrambled session for the project text: the meter map, the edit grid
// and nudge, the picture rate, the full-rate timecode, the bit depth, the memory locations,
// the master strip's name, the stem format of each track, the plug-in output paths, and the
// movie files, video clips, video strips and clip records of the video tracks.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "harlune/session/sends.hpp"
#include "harlune/session/zudread.hpp"

namespace zud {

struct MeterEvent {
    double position = 0;  // ticks from the origin
    int bar = 0;
    int numerator = 4;
    int denominator = 4;
    std::uint16_t value = 0;
};

struct BbtTriple {
    std::int64_t bar = 0, beat = 0, ticks = 0;
};

struct MarkerRecord {
    std::string name;
    std::uint8_t flags = 0;
    int kind = 0;  // 0 none, 1 marker, 2 selection
    double start = 0, end = 0;
    int color_index = -2;   // palette index
    int color_slot = -1;    // marker colour number
    std::int64_t rgb = -1;  // stored 0xRRGGBB
    std::uint8_t raw_positions = 0;
};

// Tempo steps of a drawn ramp: (time in seconds, BPM).
struct TempoStep {
    double time = 0;
    double bpm = 0;
};

void find_meter_map(BytesView data, std::vector<MeterEvent>& list);
void find_bbt_origin(BytesView data, BbtTriple& first, BbtTriple& second, bool& found);
double find_video_rate(BytesView data);
bool find_tc_full(BytesView data, std::int64_t* rate, std::uint32_t* start);
// The bit depth and float flag of the session record; -1 (and 0) when the record is not found
// or its two statements of the depth disagree.
int find_bit_depth(BytesView data, int& float_flag);
// The Pan Depth code of the same record; -1 when it is not found.
int find_pan_depth(BytesView data);
void find_markers(BytesView data, std::vector<MarkerRecord>& list);
std::string master_strip_name(BytesView data);
double quarters_between(const std::vector<TempoStep>& steps, int first, int last, double start_time, double start_bpm,
                        double end_time);

// Track name -> channel format number (stored value plus 1).
void find_track_formats(BytesView data, std::map<std::string, int>& formats);

struct PluginOutput {
    std::string path;
    int pair = 0;
    int odd = 0;  // 2 x pair + 1
    std::string referencing, input;
    std::uint64_t referencing_start = 0, input_start = 0;
};
void find_plugin_outputs(BytesView data, const std::vector<StripRouting>& routings, std::vector<PluginOutput>& out);

// Video: movie names of the path trees, clip placements, the format byte, the video strips
// with the flag of the one Pro Tools plays, clip records by name and full media paths.
struct VideoClip {
    int name_index = 0;
    int track = 0;  // the video track's number: its 0x1053's among them
    int clip = 0;   // the placed clip's number in the session's video clip list
    double position = 0;  // frames
    int value = 0;
    std::uint8_t flag = 0;
};
struct ClipRecordValues {
    std::string name;
    double values[3] = {0, 0, 0};
};
bool is_video_name(const std::string& name);
// The movies the path trees name, one for each file (movies of one name under two paths are two);
// with trees, the full path each tree gives (empty where it gives none).
void find_video_paths(BytesView data, std::vector<std::string>& names, std::vector<std::string>* trees = nullptr);
void find_video_clips(BytesView data, std::vector<VideoClip>& clips, std::vector<std::string>& names);
int find_video_format(BytesView data);
void find_video_tracks(BytesView data, std::map<std::string, int>& tracks);
void find_clip_record(BytesView data, const std::string& clip, std::vector<ClipRecordValues>& records);
// The records of the session's video clip list (0x262e), in its order.
void find_video_clip_list(BytesView data, std::vector<ClipRecordValues>& list);
// The movie's file name and the full path (volume, folders, file) of the path tree 0x103a at k.
std::optional<std::pair<std::string, std::string>> movie_path_at(BytesView data, std::uint64_t k);
void find_media_paths(BytesView data, std::map<std::string, std::string>& paths);

}  // namespace zud
