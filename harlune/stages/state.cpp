#include "harlune/stages/state.hpp"

namespace zud {

ConversionState& state() {
    static ConversionState s;
    return s;
}

void reset_state() { state() = ConversionState{}; }

void keep_first_problem(const std::string& kind, const std::string& detail) {
    ConversionState& s = state();
    if (!s.problem_kind.empty()) return;
    s.problem_kind = kind;
    s.problem_detail = detail;
}

}  // namespace zud
