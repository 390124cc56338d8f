#pragma once
// Playlists and their placements (sample-based and tick-based), finding a placement again
// near a position, and laying a clip group out on the timeline as individual clips.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "harlune/session/clips.hpp"
#include "harlune/session/decode.hpp"
#include "harlune/session/fades.hpp"
#include "harlune/session/zudread.hpp"

namespace zud {

struct PlaylistEntry {
    std::string name;
    std::uint8_t tick_based = 0;
};

struct PlaylistClips {
    std::string name;
    std::uint8_t tick_based = 0;
    std::vector<std::uint32_t> clips;
    std::vector<std::uint32_t> values;
    std::vector<std::int32_t> is_clip;
    std::vector<std::int32_t> is_fade;
    std::vector<std::int32_t> bytes15;
    std::vector<std::int32_t> is_group;
    std::vector<std::int32_t> mute_bytes;
    std::vector<std::int32_t> flag48;
    std::vector<std::uint64_t> positions;
};

// What a lane row places. Its tail tells it: the byte after the clip reference is 0 for a clip
// and 1 for a fade reference. The byte after the start in the reference tells nothing (Pro
// Tools' own fade rows hold 1 or 3 there, its clip rows 3), nor does the number: clips and
// fades are numbered in lists of their own, so a fade row may share a clip row's number and
// place.
enum class RowKind : std::uint8_t { clip, fade, group };
RowKind row_kind(const PlaylistClips& playlist, std::size_t k);

struct TickPlaylist {
    std::string name;
    std::vector<std::uint32_t> clips;
    std::vector<std::int32_t> flags;
    std::vector<std::uint32_t> values;
    std::vector<std::int32_t> bytes15;
    std::vector<std::uint64_t> distances;
};

// One clip laid out from a clip group; times in seconds.
struct PlacedClip {
    std::uint32_t clip = 0;
    double start = 0;
    double length = 0;
    double source_offset = 0;
    std::int32_t muted = 0;
    double snap_offset = 0;
    double fade_in = 0, fade_out = 0;
    double fade_in_shape = 0, fade_out_shape = 0;
    std::uint8_t crossfaded = 0;
    double fade_in_curve = 0, fade_out_curve = 0;
    std::uint8_t fade_in_marked = 0, fade_out_marked = 0;
    std::int32_t fade_in_slope = 0, fade_out_slope = 0;
    std::array<std::int32_t, 2> fade_in_setting{}, fade_out_setting{};
    double fade_in_marked_length = 0, fade_out_marked_length = 0;
};

// Placements by (clip number, position).
using PlacementMap = std::map<std::pair<std::uint32_t, std::uint64_t>, std::uint32_t>;

void find_playlists(BytesView data, std::vector<PlaylistEntry>& entries, std::vector<std::uint32_t>* counts = nullptr);
void find_playlist_clips(BytesView data, std::vector<PlaylistClips>& playlists);
void find_tick_playlists(BytesView data, std::vector<TickPlaylist>& playlists);

// The placement of clip at position, or the nearest one of the same clip within 64.
PlacementMap::const_iterator find_placement_near(const PlacementMap& map, std::uint32_t clip, std::uint64_t position);

struct GroupWindow {
    std::int64_t start = 0;   // samples on the group's own timeline
    double time = 0;          // project time of start, seconds
    std::int64_t length = 0;  // samples
};

// Lays out the contents of the clip group record_index within the window, recursing into
// nested groups (8 levels at most below the outermost, depth 0), and applies the fades
// stored in the outermost group when fades is given (plain_fades as note_fade_side's plain).
void place_clip_group(FadeTallies& tallies, bool plain_fades, const std::vector<ClipRecord>& records, const std::vector<GroupPlaylist>& group_playlists,
                      const std::vector<Region>& regions, const std::vector<std::uint64_t>* snap_offsets,
                      std::int32_t record_index, const GroupWindow& window, double rate, std::int32_t muted,
                      std::int32_t depth, std::vector<PlacedClip>& placed, std::int32_t& failures,
                      std::int32_t& fades_seen, const std::vector<FadeRecord>* fades = nullptr,
                      std::int32_t* fades_unplaced = nullptr);

}  // namespace zud
