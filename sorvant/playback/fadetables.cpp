#include "sorvant/playback/fadetables.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "sorvant/playback/fadetables_table.hpp"

namespace fadetables {

namespace {

constexpr int NP = U + 1;

constexpr std::array<double, 81> grid() {
    std::array<double, 81> cs{};
    for (int j = 0; j < 81; ++j) cs[j] = (j - 40) / 40.0;  // each the double nearest j/40 - 1
    return cs;
}

// The 324 curves as gains, in the table's order.
const std::vector<double>& gains() {
    static const std::vector<double> g = [] {
        std::vector<double> v(fadetables_table::PACKED.size());
        std::transform(fadetables_table::PACKED.begin(), fadetables_table::PACKED.end(), v.begin(),
                       [](std::uint16_t p) { return p / 65535.0; });
        return v;
    }();
    return g;
}

// One curve's gain at u: straight between neighbouring points in x = U * sqrt(u).
double at(const double* pts, double u) {
    const double x = std::sqrt(std::min(std::max(u, 0.0), 1.0)) * U;
    const int i = std::min(static_cast<int>(std::floor(x)), U - 1);
    const double w = x - i;
    return (1 - w) * pts[i] + w * pts[i + 1];
}

}  // namespace

const std::array<double, 81> CS = grid();

std::optional<double> rise(int shape, double c, double u) {
    const auto s = std::find(SHAPES.begin(), SHAPES.end(), shape);
    if (s == SHAPES.end() || !(c >= -1.0 && c <= 1.0)) return std::nullopt;
    // The grid ascends: lo is the last point at or below c, hi the first at or above it (each
    // within 1e-12), found by bisection.
    const int lo = static_cast<int>(std::upper_bound(CS.begin() + 1, CS.end(), c + 1e-12) - CS.begin()) - 1;
    const int hi = static_cast<int>(std::lower_bound(CS.begin(), CS.end() - 1, c - 1e-12) - CS.begin());
    const double* curves = gains().data() + static_cast<std::size_t>(s - SHAPES.begin()) * 81 * NP;
    const double a = at(curves + lo * NP, u);
    if (hi == lo) return a;
    const double w = (c - CS[lo]) / (CS[hi] - CS[lo]);
    return (1 - w) * a + w * at(curves + hi * NP, u);
}

}  // namespace fadetables
