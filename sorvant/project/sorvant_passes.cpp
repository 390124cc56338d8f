// The passes of the planners that the project and track readers call in their order, in
// the least form they have until their planners are built: each changes nothing.
#include "common/text.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/project/sorvant_teach.hpp"

namespace sorvant {

void Plan::plan_master_fx(const std::vector<NodePtr>&, bool) {}

std::pair<std::optional<addinsert::Values>, std::optional<std::string>> Plan::taught_state(Insert&, int,
                                                                                          std::optional<int>) {
    return {std::nullopt, "no Avid Trim is in the plug-in library this converter was given"};
}

void Plan::plan_key_auxes() {}

void Plan::plan_plugout_check() {}

void Plan::plan_keys() {}

}  // namespace sorvant
