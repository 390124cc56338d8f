#pragma once
// The master's plug-ins as inserts of the master fader track, and the master level as Avid
// Trims placed last where that keeps level-dependent plug-ins driven as in the project.
#include <functional>
#include <optional>
#include <string>

#include "sorvant/project/sorvant.hpp"

namespace sorvant {

// The services the master planner hands plug-ins to (Run::master_services). Each left empty is
// the Plan's own (or the teacher lookup's); a test puts a stand-in in place of one.
struct MasterServices {
    std::function<void(Plan&, const std::vector<NodePtr>& chains, const std::vector<NodePtr>& plugins)> annotate;
    std::function<Insert(Plan&, Node&, const std::string& label)> read_reaeq;
    std::function<Insert(Plan&, Node&, const std::string& label, bool gate)> read_reacomp;
    std::function<Insert(Plan&, Node&, const std::string& label)> read_fabf;
    std::function<Insert(Plan&, Node&, const std::string& label, const std::string& sig)> read_taught;
    std::function<std::optional<std::string>(const Node&)> taught_sig;
    std::function<void(Plan&, const Insert&, const std::optional<MasterTrim>&)> placeholder;
};

}  // namespace sorvant
