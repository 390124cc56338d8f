#pragma once
// REAPER's ReaSurroundPan set up with a track's speakers, panner position and automation.
#include <cstdint>
#include <string>

#include "harlune/stages/rpp_state.hpp"

namespace zud {

struct Conversion;

// The whole effect text (BYPASS, VST block, FLOATPOS, FXID, WAK and PARMENV blocks).
std::string write_surround_panner(Conversion& s, const SurroundPanner& panner, std::uint32_t number);
// A known speaker's place (x, y) and flags; false with the outputs untouched otherwise.
bool speaker_position(const std::string& name, double& x, double& y, int& flags);

}  // namespace zud
