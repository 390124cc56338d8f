#pragma once
// REAPER's fade-in curves as a model (see data/mkfadetables_table, which generates the definition at
// build time): 4 shapes x 81 curvatures x 481 points, each a gain x 65535, shapes outermost in
// the order 1, 5, 6, 7, then curvatures from -1 to 1, then points.
#include <array>
#include <cstdint>

namespace fadetables_table {

extern const std::array<std::uint16_t, 155844> PACKED;

}  // namespace fadetables_table
