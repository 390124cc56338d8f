// The passes of the planners that the project and track readers call in their order, in
// the least form they have until their planners are built: each changes nothing.
#include "common/text.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/project/sorvant_teach.hpp"

namespace sorvant {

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

void Plan::plan_key_auxes() {}

void Plan::plan_inserts() {}

void Plan::note_prepolarity() {}

void Plan::note_prefx() {}

std::optional<PlannedInsert> Plan::placeholder_at(const Insert&, const std::string&, int, bool) {
    return std::nullopt;
}

void Plan::master_placeholder(const Insert&, const std::optional<MasterTrim>&) {}

void Plan::plan_plugout_check() {}

void Plan::plan_keys() {}

}  // namespace sorvant
