#pragma once
// The first clip stages of a conversion: one row per session track with its audio clips,
// the playlist each row plays and its timebase with the clips' times in seconds, and the
// placements with their marks, with the clip groups laid out as clips.
#include "container/ticks.hpp"
#include "harlune/stages/options.hpp"
#include "harlune/stages/conversion.hpp"

namespace zud {

// The low 32 bits of the tick origin.
inline constexpr std::int64_t TICK_ORIGIN_LOW = static_cast<std::uint32_t>(ptxtree::TICK_ORIGIN);

// Seconds at a tick position counted from the origin (seconds_at_tick), through the state's
// tempo events and session tempo.
double tick_seconds(const Conversion& s, double ticks);
// The ticks over the seconds from the time at, through the same tempo.
double ticks_over(const Conversion& s, double at, double seconds);

// A clip record of a region placed on a track (times still as stored, not yet in seconds).
ClipItem clip_of_region(const Region& region, double rate);
// Plays its file from the start: offset below 64 samples and a name that does not end in
// "-" and digits.
bool plays_whole_file(const std::string& name, std::int64_t source_offset);

// Track rows, track order, placed clips and the sync points of the clip list.
void track_rows_stage(Conversion& s);
// Playlists paired with the rows, timebases, clip times, clip records and fade records.
void playlists_stage(Conversion& s, const Options& o);
// Placements tied to the clips (marks, colour, lock), fade references and deleted
// placements removed, clip groups laid out.
void placements_stage(Conversion& s, const Options& o);

}  // namespace zud
