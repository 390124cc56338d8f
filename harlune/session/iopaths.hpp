#pragma once
// I/O path declarations, the channel records tied to the tracks whose audio strips refer to
// them, the Elastic Audio plug-in of each audio track, the tracks whose voice is off, and
// whether an offset lies inside an audio strip.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "harlune/session/mixes.hpp"
#include "harlune/session/strips.hpp"
#include "harlune/session/zudread.hpp"

namespace zud {

// Path kinds met in sessions.
inline constexpr std::int32_t PATH_MONO = 1;
inline constexpr std::int32_t PATH_BUS = 2;
inline constexpr std::int32_t PATH_PLUGIN_OUTPUT = 6;

struct IoPath {
    std::int32_t id[2] = {0, 0};
    std::int32_t kind = 0;
    std::string name;
    std::vector<std::int32_t> channels;  // at most 16
    std::uint64_t offset = 0;            // the declaration block
};

// Appends every distinct path declaration (0x1021), in file order.
void find_io_paths(BytesView data, std::vector<IoPath>& paths);
// Channel record name -> index of the track mix whose audio strip holds the record's id;
// adds or overwrites entries.
void find_channel_ids(BytesView data, const std::vector<TrackMix>& mixes, std::map<std::string, std::int32_t>& names);
// The same through the channel index runs of the audio strips; adds only names not yet mapped.
void find_channel_runs(BytesView data, const std::vector<TrackMix>& mixes, std::map<std::string, std::int32_t>& names);
// Track name -> the name of its Elastic Audio plug-in.
void find_elastic_plugins(BytesView data, const std::vector<TrackMix>& mixes, std::map<std::string, std::string>& elastic);
// Appends the names of the strips whose audio strip has its voice off.
void find_voice_off_strips(BytesView data, const std::vector<StripBlock>& strips, std::vector<std::string>& out);
// The offset lies inside an audio strip block (0x261c).
bool inside_audio_strip(BytesView data, std::uint64_t offset);

}  // namespace zud
