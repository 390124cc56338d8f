#pragma once
// Counts for the account and the summary: inverting Trims carried as stand-ins, clip groups
// on MIDI playlists and plug-ins written with their settings.
#include <map>
#include <string>

#include "common/bytes.hpp"

namespace zud {

struct Conversion;

// Of the strip's active inverting Trims that the track carries as stand-ins: those with one
// polarity value for all channels (whole), and per channel those that flip the first (left)
// or the second (right).
void count_inverting_trims(Conversion& s, const std::string& strip, const std::string& track, int& whole, int& left, int& right);

// MIDI playlist name -> clip groups placed on it, straight from the session bytes.
void count_midi_clip_groups(common::BytesView bytes, std::map<std::string, int>& out);

// Plug-in instances written with their settings.
unsigned count_written_plugins(const Conversion& s);

}  // namespace zud
