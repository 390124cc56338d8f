#pragma once
// A planned insert's control values and the plug-ins keyed from their key pins.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "sorvant/project/sorvant_records.hpp"
#include "sorvant/plugins/addinsert.hpp"

namespace sorvant {

// The control values of one planned insert, held by its list and place so that a later pass
// writes into the very values the insert step reads.
struct InsertRef {
    InsertList list;
    std::size_t slot = 0;
    addinsert::Values& values() const { return list->at(slot).values; }
};

// A written Dyn3 or taught plug-in whose REAPER plug-in listens to its key pins.
struct KeyedRec {
    int n = 0;
    std::string where;
    std::string label;
    InsertRef vals;
    std::optional<int> pair;
    std::string plug;
    std::vector<std::string> targets;  // the tracks that take its insert list
    std::optional<LineRef> skip;       // the line that says its key is not written
    bool anykey = false;
};

}  // namespace sorvant
