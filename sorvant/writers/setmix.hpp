#pragma once
// The strip mix writer's fader limits, in tenths of a dB, and its fader text.
#include <string>

#include "common/text.hpp"

namespace setmix {

inline constexpr int VOL_MAX = 120;
inline constexpr int VOL_MIN = -1200;
inline constexpr int BOTTOM = -1440;  // minus infinity

// "-inf" at BOTTOM, else "%+.1f dB".
inline std::string fmt_vol(int t) { return t == BOTTOM ? std::string("-inf") : common::cfmt("%+.1f dB", t / 10.0); }

}  // namespace setmix
