// The least forms of what the taught insert planner asks of the width planner and the predicted
// state planner until they are built: no mono track is widened for a plug-in, no maker's mono
// build is found, and no predicted form is known to have been opened in Pro Tools.
#include "common/text.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/project/sorvant_predopen.hpp"

namespace sorvant {

std::optional<std::string> Plan::widen_why(TrackRec&, const Insert&, const std::vector<Insert*>&) {
    return std::string("this build of the converter does not make a mono track stereo for a plug-in");
}

void Plan::widen(TrackRec&, const std::string&) {}

std::pair<std::optional<addinsert::Values>, std::optional<std::string>> Plan::monosib_state(Insert&,
                                                                                           const std::string&) {
    return {std::nullopt, std::nullopt};
}

std::optional<std::string> pred_opened(const Insert&) { return std::nullopt; }

}  // namespace sorvant
