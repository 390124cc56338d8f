#include "sorvant/project/sorvant_inserts.hpp"

namespace sorvant {

std::optional<std::string> inserts::shared_reason(const Plan::InsertPass& p, const Insert& q,
                                                 const std::string& several) {
    if (has_why(q)) return *q.why;
    if (p.targets.empty()) return NOT_MADE;
    if (p.targets.size() > 1) return several;
    if (!p.inst.empty() && !q.after_inst) return AHEAD_OF_INST;
    if (p.want.size() >= INSERT_BUDGET) return TEN_INSERTS;
    return std::nullopt;
}

}  // namespace sorvant
