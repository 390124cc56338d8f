#pragma once
// The insert planner's branches of Avid's stock plug-ins: a ReaGate or ReaComp entry as one
// Dyn3 insert, a ReaEQ entry as EQ3 7-Band inserts or one EQ3 1-Band.
#include "sorvant/project/sorvant.hpp"

namespace sorvant::inserts {

// A "GATE" or "COMP" entry: one Dyn3 insert appended to the list with its report lines and
// key record, or the line that says why it is not written.
void plan_dyn3(Plan& plan, Plan::InsertPass& p, Insert& q);
// A ReaEQ entry: its EQ3 inserts appended next to each other with the lines that say how they
// play, or the line that says why it is not written. An entry written as an EQ3 1-Band is
// turned into that plan in place.
void plan_eq3(Plan& plan, Plan::InsertPass& p, Insert& q);

}  // namespace sorvant::inserts
