// The least forms of what the taught insert planner asks of the predicted state planner until it
// is built: no maker's mono build is found, and no predicted form is known to have been opened in
// Pro Tools.
#include "common/text.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/project/sorvant_predopen.hpp"

namespace sorvant {

std::pair<std::optional<addinsert::Values>, std::optional<std::string>> Plan::monosib_state(Insert&,
                                                                                           const std::string&) {
    return {std::nullopt, std::nullopt};
}

std::optional<std::string> pred_opened(const Insert&) { return std::nullopt; }

}  // namespace sorvant
