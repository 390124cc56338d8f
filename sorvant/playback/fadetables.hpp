#pragma once
// REAPER's fade-in gain for fade shapes 1, 5, 6 and 7 at curvatures from -1 to 1, from a table
// of 324 curves. The table is a model: REAPER's own curves where a closed form is known (shape 1
// at 0 and 1 and the straight mixes between, 5 at 0, 6 at 0, 7 at 1), elsewhere smooth curves
// through values read off REAPER's renders (data/mkfadetables_table says which).
#include <array>
#include <optional>

namespace fadetables {

inline constexpr std::array<int, 4> SHAPES = {1, 5, 6, 7};
// Intervals of every curve; point k is the gain at u = (k / U)^2.
inline constexpr int U = 480;
// The grid's curvatures, -1 to 1 in steps of 0.025.
extern const std::array<double, 81> CS;

// The gain (0 to 1) at u (0 the silent end, 1 full level; clamped) of a fade in of REAPER shape
// `shape` at curvature c; none for a shape the table does not hold or c outside -1 to 1.
std::optional<double> rise(int shape, double c, double u);

}  // namespace fadetables
