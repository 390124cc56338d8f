#pragma once
// MIDI strips: whether each MIDI track is muted, its mute automation lane, and whether it
// holds an automation lane other than mute, read from its MIDI mix blocks.
#include <map>
#include <string>

#include "harlune/session/mixes.hpp"
#include "harlune/session/zudread.hpp"

namespace zud {

struct MidiStripState {
    bool muted = false;
    bool has_mute_lane = false;  // a lane of only the values 0 and 1
    bool other_lane = false;     // a lane with points and some other value
    AutomationLane mute_lane;
};

// Track name -> state of each MIDI strip that records anything; adds or overwrites entries.
void find_midi_strips(BytesView data, std::map<std::string, MidiStripState>& states);

}  // namespace zud
