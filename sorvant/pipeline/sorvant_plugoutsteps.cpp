// The plug-in output step of the session writer pipeline: each instrument track whose extra
// outputs feed aux tracks, in name order, routed by the plug-in output writer.
#include <map>

#include "sorvant/files/workdirs.hpp"
#include "sorvant/pipeline/sorvant_convert.hpp"
#include "sorvant/plugins/addplugout.hpp"

namespace sorvant {

void Pipeline::plug_outputs() {
    std::map<std::string, addplugout::Outs> by_inst;
    for (const auto& a : plan->auxes)
        if (a.plugout) by_inst[a.plugout->inst].emplace_back(a.plugout->k, Bytes(a.name));
    for (const auto& [inst, outs] : by_inst) {
        workdirs::check_stop();
        std::optional<std::string> shown;
        for (const auto& m : plan->midi_tracks)
            if (m.name == inst) {
                shown = m.inst_shown;
                break;
            }
        auto [fresh, log] = addplugout::add_outputs(raw, Bytes(inst), outs, shown);
        raw = std::move(fresh);
        for (const auto& line : log) mlog.push_back("addplugout: " + line);
    }
}

}  // namespace sorvant
