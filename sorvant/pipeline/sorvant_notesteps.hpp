#pragma once
// The project notes as memory locations of kind None: written once every track is made, each
// location with a record for each track, or named as not written where the session holds no
// track; and their read-back on the written session.
#include <string>
#include <vector>

#include "common/bytes.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/writers/timeline/addnotes.hpp"

namespace sorvant::notesteps {

using common::Bytes;
using Log = std::vector<std::string>;

// The notes written when the session holds a track, else dropped from the plan with their
// report line. With no notes, nothing is written.
Bytes notes(Plan& plan, Bytes raw, Log& log);

// Refuses where the session's None locations are not the plan's notes, in order.
void check_notes(const Plan& plan, const Bytes& raw);
// The same of the notes read from it.
void check_notes(const Plan& plan, const std::vector<addnotes::Note>& got);

}  // namespace sorvant::notesteps
