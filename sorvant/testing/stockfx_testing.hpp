#pragma once
// REAPER's stock ReaEQ, ReaComp and ReaGate blocks as a project's chain holds them, each with
// its BYPASS line ahead of it, for the tests.
#include <string>
#include <vector>

#include "common/digest.hpp"
#include "common/reafx.hpp"
#include "sorvant/plugins/reacomp2dyn3.hpp"
#include "sorvant/plugins/reaeq2eq3.hpp"

namespace stockfx_testing {

// A ReaEQ bell (shape 8) at that frequency and gain, one octave wide.
inline common::ReaEqState bell(double hz, double db, double bw = 1.0) { return {8, true, hz, db, bw}; }

// A ReaEQ of the bands and global gain.
inline std::string reaeq(const std::vector<common::ReaEqState>& bands, double gain_db = 0.0,
                         const std::string& bypass = "0 0 0") {
    return reaeq2eq3::vst_block(common::reaeq_state(bands, gain_db), "      ", "", bypass);
}

// A ReaComp, or a ReaGate, of the raw values: four input pins, the key pins (3 and 4) on
// channels 3/4.
inline std::string reacomp(const reacomp2dyn3::Raw& raw, bool gate = false, const std::string& bypass = "0 0 0") {
    const common::Bytes state = reacomp2dyn3::build(raw);
    const common::Bytes header =
        common::pin_header(gate ? "tger" : "mcer", common::PIN_MAGIC + 1, {1, 2, 4, 8}, {1, 2},
                           static_cast<std::int32_t>(state.size()), 0, 0x00100000);
    const std::string label = gate ? "VST: ReaGate (Cockos)" : "VST: ReaComp (Cockos)";
    return "      BYPASS " + bypass + "\n      <VST \"" + label + "\" " + (gate ? "reagate" : "reacomp") +
           ".dll 0 \"\" 1919247213<5653547265636D726561636F6D700000> \"\"\n        " + common::base64_encode(header) +
           "\n        " + common::base64_encode(state) + "\n        AAAQAAAA\n      >\n";
}

}  // namespace stockfx_testing
