// The passes of the planners that the project and track readers call in their order, in
// the least form they have until their planners are built: each changes nothing.
#include "common/text.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/project/sorvant_teach.hpp"

namespace sorvant {

void Plan::plan_master_fx(const std::vector<NodePtr>&, bool) {}

void Plan::read_chain(TrackRec&, Node&, const std::vector<NodePtr>&) {}

void Plan::fx_annotate(Node&) {}

void Plan::bypass_option(const std::vector<NodePtr>&) {}

void Plan::fx_placeholder(TrackRec&, const std::string&, const Node&, const std::string&, bool) {}

Insert Plan::read_reaeq(Node&, const std::string& label) { return Insert{.label = label}; }

Insert Plan::read_reacomp(Node&, const std::string& label, bool) { return Insert{.label = label}; }

Insert Plan::read_fabf(Node&, const std::string& label, const std::optional<std::string>&) {
    return Insert{.label = label};
}

Insert Plan::read_taught(Node&, const std::string& label, const std::string&, const std::optional<std::string>&) {
    return Insert{.label = label};
}

Insert Plan::read_jspol(Node&, const std::string& label) { return Insert{.label = label}; }

Insert Plan::read_jsvol(Node&, const std::string& label) { return Insert{.label = label}; }

std::optional<std::string> fx_ident(const Node&) { return std::nullopt; }

const Teachers& teachers() {
    static const Teachers none;
    return none;
}

std::optional<std::string> taught_sig(const Node&) { return std::nullopt; }

std::optional<std::string> place_sig(const Node&) { return std::nullopt; }

const std::map<std::string, std::string> TAUGHT_ADMITTED;

std::pair<std::optional<addinsert::Values>, std::optional<std::string>> Plan::taught_state(Insert&, int,
                                                                                          std::optional<int>) {
    return {std::nullopt, "no Avid Trim is in the plug-in library this converter was given"};
}

void Plan::plan_key_auxes() {}

void Plan::plan_plugout_check() {}

void Plan::plan_keys() {}

}  // namespace sorvant
