// The insert step of the session writer pipeline: every insert the insert planner left on the
// tracks, then the master fader's, written in one run of the insert tool step and read back.
#include "sorvant/files/workdirs.hpp"
#include "sorvant/pipeline/sorvant_convert.hpp"
#include "sorvant/plugins/addinsert.hpp"

namespace sorvant {

InsertToolFn& insert_tool() {
    static InsertToolFn fn = [](common::BytesView raw, const std::vector<addinsert::Want>& wants,
                                const std::string& session_dir) { return addinsert::add_inserts(raw, wants, session_dir); };
    return fn;
}

void Pipeline::inserts() {
    if (insert_wants.empty()) return;
    workdirs::check_stop();
    auto [fresh, log] = insert_tool()(raw, insert_wants, outdir);
    raw = std::move(fresh);
    for (const auto& line : log) mlog.push_back("addinsert: " + line);
}

}  // namespace sorvant
