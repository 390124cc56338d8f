#pragma once
// The audio clip list (names and snap offsets), the clip record list with its clip groups,
// the playlists that make up the groups' contents, and the keys that match file and clip
// names.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "harlune/session/zudread.hpp"

namespace zud {

struct ClipRecord {
    std::string name;
    std::int32_t derived = 0;
    std::int32_t extra = 0;
    std::int32_t group_byte = 0;
    std::int64_t offset = 0;
    std::int64_t length = 0;
    std::int64_t start = 0;
    std::uint8_t origin_based = 0;
    std::int32_t group_playlist = -1;
};

struct ClipPlacement {
    std::uint32_t clip = 0;
    std::int32_t is_group = 0;
    std::int32_t muted = 0;
    std::int32_t is_fade = 0;
    std::int32_t is_clip = 0;
    std::int32_t byte15 = 0;
    std::uint64_t position = 0;  // 40-bit; from 10^12 on a sample position from the origin
};

struct GroupPlaylist {
    std::vector<ClipPlacement> placements;
    std::int32_t mode = 0;
};

// Per entry of the audio clip list its snap offset (0 when none) and, when names is given,
// its name.
void find_clip_names(BytesView data, std::vector<std::uint64_t>& snap_offsets, std::vector<std::string>* names = nullptr);
// The clip records and the group playlists, with each plain record's group playlist.
void find_clips(BytesView data, std::vector<ClipRecord>& records, std::vector<GroupPlaylist>& group_playlists,
                const std::map<std::int32_t, std::int64_t>* region_lengths = nullptr);

// The part after the last '/' or '\'.
std::string base_name(std::string_view text);
// The key that matches file and clip names: no short extension, no trailing take number,
// lower case.
std::string media_key(std::string_view text);

}  // namespace zud
