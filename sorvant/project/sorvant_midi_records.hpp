#pragma once
// A MIDI or instrument track the session writer makes.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sorvant/project/sorvant_track_records.hpp"

namespace sorvant {

// A tick-based MIDI or instrument track the session writer makes, or one of its MIDI layer
// tracks. The send and insert planners add `clear`, `eq3` and `inst_shown` later.
struct MidiTrackRec {
    int n = 0;
    std::string name;
    std::string where;
    std::vector<MidiClip> clips;
    std::optional<std::string> inst;  // the virtual instrument: an instrument track's
    std::optional<Mix> mix;
    bool mute = false;      // the instrument strip's
    bool midimute = false;  // the MIDI track's
    std::optional<int> patch;
    std::shared_ptr<TrackRec> src;  // the record the instrument's mix was read from
    std::optional<LineRef> mainoff;
    std::optional<int> infolder;  // the folder track's number, where its output goes to the folder's track
    std::optional<Lane> vauto, mauto;  // in ticks
    std::optional<std::map<std::string, Lane>> pauto2;
    bool clear = false;
    InsertList eq3;
    std::optional<std::string> inst_shown;
    std::optional<std::string> layer_of;  // a layer track's: the name of its track's own record
    int amode = 1;  // the track's automation mode, where no audio track of it holds it
};

}  // namespace sorvant
