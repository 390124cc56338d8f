#pragma once
// Rounding.
#include <cmath>

namespace common {

// Rounds to the nearest whole value, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
inline double round_half_even(double x) { return std::nearbyint(x); }

}  // namespace common
