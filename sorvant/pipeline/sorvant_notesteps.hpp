#pragma once
// The project notes as memory locations of kind None: written in the memory-location step when
// the session holds a track, otherwise in the late run once the later stages have made one, or
// named as not written when none ever comes; and their read-back on the written session.
#include <string>
#include <vector>

#include "common/bytes.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/writers/timeline/addnotes.hpp"

namespace sorvant::notesteps {

using common::Bytes;
using Log = std::vector<std::string>;

// The notes written when the session holds a track; `waiting` tells whether they wait for
// the late run. With no notes, nothing is written and nothing waits.
Bytes notes_now(const Plan& plan, Bytes raw, Log& log, bool& waiting);
// The late run of notes that waited: written when the session now holds a track, else dropped
// from the plan with their report line.
Bytes late_notes(Plan& plan, Bytes raw, Log& log, bool waiting);

// Refuses where the session's None locations are not the plan's notes, in order.
void check_notes(const Plan& plan, const Bytes& raw);
// The same of the notes read from it.
void check_notes(const Plan& plan, const std::vector<addnotes::Note>& got);

}  // namespace sorvant::notesteps
