#pragma once
// The session's Pan Depths by name, as the gain of a centred mono track on each side of a
// stereo output.
#include <array>
#include <string_view>
#include <utility>

namespace setdepth {

inline constexpr std::array<std::pair<std::string_view, double>, 4> CENTER = {{
    {"2.5", 0.7499806}, {"3.0", 0.7071312}, {"4.5", 0.5956621}, {"6.0", 0.499977}}};

}  // namespace setdepth
