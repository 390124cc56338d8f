#pragma once
// The pipeline's steps for what a track's strip shows and the session's own time: the strip
// attributes, the memory locations and timecode, the tempo and meter maps and the tick-based
// tracks; each a session tool call on the working bytes with its log lines, and the read-back
// that proves each on the written session.
#include <string>
#include <vector>

#include "common/bytes.hpp"
#include "sorvant/project/sorvant.hpp"

namespace sorvant::timesteps {

using common::Bytes;
using Log = std::vector<std::string>;

// Each step returns the new bytes and appends its tool's lines, named, to the log; a step
// with nothing to write returns the bytes unchanged.
Bytes strip_attributes(const Plan& plan, Bytes raw, Log& log);
// The timecode rate and the session's start.
Bytes timecode(const Plan& plan, Bytes raw, Log& log);
// The markers and regions, written once every track is made (each location holds a record
// for each track), or dropped from the plan, named, where the session holds no track.
Bytes markers(Plan& plan, Bytes raw, Log& log);
Bytes tempo_and_meter(const Plan& plan, Bytes raw, Log& log);
Bytes tick_tracks(const Plan& plan, Bytes raw, Log& log);
// The wide tracks of a track in beats, once they are written.
Bytes tick_wides(const Plan& plan, Bytes raw, Log& log);


// Samples from the session start to ticks, through the plan's tempo map.
std::int64_t ticks_at(const Plan& plan, std::int64_t sample);

// Refuses where the strips (of the audio-track snapshot), or the maps, timecode, markers,
// marker colours and playlist timebases (of the finished session) differ from the plan's.
void check_strips(const Plan& plan, const Bytes& tracks_raw);
void check_time(const Plan& plan, const Bytes& raw);

}  // namespace sorvant::timesteps
