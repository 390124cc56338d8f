#pragma once
// An aux track the session writer makes, with the sends into it.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sorvant/project/sorvant_records.hpp"

namespace sorvant {

// One stereo aux track the session writer makes: its name, the project track it stands for,
// the bus that feeds it, its own mix and automation, and the sends into it.
struct AuxRec {
    std::string name;
    int n = 0;
    std::vector<SendEntry> sends;
    std::string bus = "Bus 9-10";  // empty: fed by no bus
    int vol = 0;                   // tenths of a dB
    bool mute = false;
    bool bal = false;  // its pan is a balance, carried in the sends into it
    int dropped = 0;   // its plug-ins that are not written
    bool keyaux = false;
    bool widesends = false;  // a wide track's sends are placed into it
    bool envs = false;
    int amode = 1;
    std::optional<std::pair<int, int>> knobs;
    std::optional<std::map<std::string, Lane>> pauto2;
    std::optional<LineRef> mainoff;
    std::optional<int> infolder;
    std::string where;
    bool clear = false;  // written with no main output
    std::optional<Lane> vauto, mauto;
    std::optional<LineRef> keep_skip;
    bool chainsplit = false;  // one of a chain split's aux tracks, hops naming them in order
    std::vector<std::string> hops;
    int sent = 0, want = 0;
    bool fed = false;  // the session writer has set its input
    InsertList eq3;
    std::optional<PlugOut> plugout;  // fed by an instrument's output path, with no bus
    int keys = 0;                    // plug-ins keyed from its bus
    std::optional<int> keystep;      // the step its bus was moved by for them, tenths of a dB
};

}  // namespace sorvant
