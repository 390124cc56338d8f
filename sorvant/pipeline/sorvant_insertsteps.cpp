// The insert step of the session writer pipeline: every insert the insert planner left on the
// tracks, then the master fader's, written in one run of the insert tool step and read back.
#include "sorvant/files/workdirs.hpp"
#include "sorvant/pipeline/sorvant_convert.hpp"
#include "sorvant/plugins/addinsert.hpp"

namespace sorvant {

void Pipeline::inserts() {
    if (insert_wants.empty()) return;
    workdirs::check_stop();
    auto [fresh, log] = plan->run->insert_tool(raw, insert_wants, home);
    raw = std::move(fresh);
    for (const auto& line : log) mlog.push_back("addinsert: " + line);
}

}  // namespace sorvant
