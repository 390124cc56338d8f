// The passes of the planners that the project and track readers call in their order, in
// the least form they have until their planners are built: each changes nothing.
#include "common/text.hpp"
#include "sorvant/project/sorvant.hpp"

namespace sorvant {

void Plan::plan_master_fx(const std::vector<NodePtr>&, bool) {}

void Plan::read_chain(TrackRec&, Node&, const std::vector<NodePtr>&) {}

void Plan::plan_key_auxes() {}
void Plan::plan_inserts() {}
void Plan::note_prepolarity() {}
void Plan::note_prefx() {}
void Plan::plan_plugout_check() {}
void Plan::plan_keys() {}


}  // namespace sorvant
