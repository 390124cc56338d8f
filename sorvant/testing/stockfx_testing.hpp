#pragma once
// REAPER's stock ReaEQ, ReaComp and ReaGate blocks as a project's chain holds them, each with
// its BYPASS line ahead of it, for the tests.
#include <array>
#include <string>
#include <vector>

#include "common/digest.hpp"
#include "common/reafx.hpp"
#include "sorvant/plugins/reacomp2dyn3.hpp"
#include "sorvant/plugins/reaeq2eq3.hpp"

namespace stockfx_testing {

// The BYPASS line, the VST block that REAPER loads as ReaEQ with this state, and the WAK line.
inline std::string vst_block(common::BytesView state, const std::string& indent = "      ", const std::string& name = "",
                             const std::string& bypass = "0 0 0") {
    std::string out = indent + "BYPASS " + bypass + "\n";
    out += indent + "<VST \"VST: ReaEQ (Cockos)\" reaeq.dll 0 \"" + name +
           "\" 1919247729<56535472656571726561657100000000> \"\"\n";
    const std::string inner = indent + "  ";
    out += inner + common::base64_encode(common::reaeq_header(static_cast<std::int32_t>(state.size()))) + "\n";
    const std::string b64 = common::base64_encode(state);
    for (std::size_t k = 0; k < b64.size(); k += 128) out += inner + b64.substr(k, 128) + "\n";
    out += inner + "AAAQAAAA\n";
    out += indent + ">\n";
    out += indent + "WAK 0 0\n";
    return out;
}

// A ReaEQ bell (shape 8) at that frequency and gain, one octave wide.
inline common::ReaEqState bell(double hz, double db, double bw = 1.0) { return {8, true, hz, db, bw}; }

// A ReaEQ of the bands and global gain.
inline std::string reaeq(const std::vector<common::ReaEqState>& bands, double gain_db = 0.0,
                         const std::string& bypass = "0 0 0") {
    return vst_block(common::reaeq_state(bands, gain_db), "      ", "", bypass);
}

// The 21 raw values of a fresh ReaComp, and of a fresh ReaGate.
inline reacomp2dyn3::Raw comp_defaults() {
    return {1.0, 0.0303, 0.006, 0.02, 0, 0, 1.0, 0, 0, 0, 0, 1.0, 0, 0.05, 0, 0, 0, 0.25, 0, 0, 0};
}
inline reacomp2dyn3::Raw gate_defaults() {
    return {1.0, 0.006, 0.02, 0, 0, 1.0, 0, 0, 0, 0, 1.0, 0, 1.0, 0, 0, 0, 0, 0, 0, 0, 0};
}

// The state of a ReaComp or ReaGate of the raw values; missing values are 0.
inline common::Bytes comp_state(const reacomp2dyn3::Raw& raw) {
    std::array<float, 21> v{};
    for (std::size_t i = 0; i < v.size() && i < raw.size(); ++i) v[i] = static_cast<float>(raw[i]);
    return common::reacomp_state(v);
}

// A ReaComp, or a ReaGate, of the raw values: four input pins, the key pins (3 and 4) on
// channels 3/4.
inline std::string reacomp(const reacomp2dyn3::Raw& raw, bool gate = false, const std::string& bypass = "0 0 0") {
    const common::Bytes state = comp_state(raw);
    const common::Bytes header =
        common::pin_header(gate ? "tger" : "mcer", common::PIN_MAGIC + 1, {1, 2, 4, 8}, {1, 2},
                           static_cast<std::int32_t>(state.size()), 0, 0x00100000);
    const std::string label = gate ? "VST: ReaGate (Cockos)" : "VST: ReaComp (Cockos)";
    return "      BYPASS " + bypass + "\n      <VST \"" + label + "\" " + (gate ? "reagate" : "reacomp") +
           ".dll 0 \"\" 1919247213<5653547265636D726561636F6D700000> \"\"\n        " + common::base64_encode(header) +
           "\n        " + common::base64_encode(state) + "\n        AAAQAAAA\n      >\n";
}

}  // namespace stockfx_testing
