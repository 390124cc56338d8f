#pragma once
// The hand-made state converters: fixed byte rules between REAPER's and Pro Tools' saves of the
// same settings of iZotope BreakTweaker, Xfer OTT and AAS Lounge Lizard EP-4, each keeping its
// teacher's bytes wherever REAPER's state has nothing to say; and the reading of REAPER's pin
// header that tells whether a plug-in's input pin 2 is fed nothing.
#include <stdexcept>
#include <string>
#include <vector>

#include "common/bytes.hpp"

namespace sorvant {

// A state of another form than a converter reads: one sentence saying what differs.
class StateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// REAPER's state (chunk) and the teacher's Pro Tools state to the Pro Tools state to write;
// neither argument is changed. Each throws StateError on a state of another form.
common::Bytes bt_state(common::BytesView chunk, common::BytesView teacher_state);
common::Bytes ott_state(common::BytesView chunk, common::BytesView teacher_state);
common::Bytes ll_state(common::BytesView chunk, common::BytesView teacher_state);

// Whether REAPER's pin header, the first of the lines (base64), leaves input pin 2 of a plug-in
// of two or more inputs connected to nothing; false for anything that is not such a header.
bool pin2_cut(const std::vector<std::string>& lines);

}  // namespace sorvant
