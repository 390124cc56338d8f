// Writes the definition of REAPER's fade-in curve table (fadetables_table::PACKED): shapes 1, 5,
// 6 and 7, each at the 81 curvatures -1, -0.975, ..., 1, each curve 481 gains as 16-bit values
// (gain x 65535) at u = (k / 480)^2.
//
// The table is a MODEL of REAPER 7's renders, not a measurement. REAPER's own curves, by their
// closed forms: shape 1 at 0 (1 - (1 - u)^2), at 1 (u^4) and between them (straight mixes of the
// two), shape 5 at 0 (3u^2 - 2u^3), shape 6 at 0 (8u^4 below u = 0.5, 1 - 8(1 - u)^4 above) and
// shape 7 at 1 (u^4). Modelled: the curves known only by three values each at u = 0.01, 0.25 and
// 0.81 (shapes 1 and 7 at -1, 7 at -0.5 and 0, 5 and 6 at -1, -0.5, 0.5 and 1), drawn as
// monotone cubics through them in the point coordinate k; shape 1 below 0 and shape 7 above 0 as
// straight mixes in curvature of their end curves, as REAPER's renders are; shapes 5 and 6 at
// their other curvatures and shape 7 below 0 as monotone cubics in curvature through the known
// curves at each point. Every curve starts at 0, ends at 65535 and never falls.
//
//   mkfadetables_table OUT.cpp
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/files.hpp"

namespace {

constexpr int U = 480;
constexpr int N = U + 1;
constexpr int NC = 81;
constexpr double TOP = 65535.0;

// A monotone cubic spline through (x[i], y[i]), x rising (Fritsch and Carlson's slopes, with
// the three-point end slopes held to the data's direction).
class Monotone {
public:
    Monotone(std::vector<double> x, std::vector<double> y) : x_(std::move(x)), y_(std::move(y)) {
        const std::size_t n = x_.size();
        std::vector<double> h(n - 1), del(n - 1);
        for (std::size_t i = 0; i + 1 < n; ++i) {
            h[i] = x_[i + 1] - x_[i];
            del[i] = (y_[i + 1] - y_[i]) / h[i];
        }
        d_.assign(n, 0.0);
        for (std::size_t i = 1; i + 1 < n; ++i) {
            if (del[i - 1] * del[i] <= 0.0) continue;
            const double w1 = 2 * h[i] + h[i - 1], w2 = h[i] + 2 * h[i - 1];
            d_[i] = (w1 + w2) / (w1 / del[i - 1] + w2 / del[i]);
        }
        d_[0] = end_slope(h[0], h[1], del[0], del[1]);
        d_[n - 1] = end_slope(h[n - 2], h[n - 3], del[n - 2], del[n - 3]);
    }

    double operator()(double x) const {
        std::size_t i = 0;
        while (i + 2 < x_.size() && x >= x_[i + 1]) ++i;
        const double h = x_[i + 1] - x_[i], t = (x - x_[i]) / h;
        if (t <= 0.0) return y_[i];
        const double t2 = t * t, t3 = t2 * t;
        return (2 * t3 - 3 * t2 + 1) * y_[i] + (t3 - 2 * t2 + t) * h * d_[i] + (-2 * t3 + 3 * t2) * y_[i + 1] +
               (t3 - t2) * h * d_[i + 1];
    }

private:
    static double end_slope(double h0, double h1, double del0, double del1) {
        double d = ((2 * h0 + h1) * del0 - h0 * del1) / (h0 + h1);
        if (d * del0 <= 0.0) return 0.0;
        if (del0 * del1 <= 0.0 && std::abs(d) > std::abs(3 * del0)) return 3 * del0;
        return d;
    }
    std::vector<double> x_, y_, d_;
};

using Curve = std::function<double(double)>;  // gain at u

double u_of(int k) { return (double(k) / U) * (double(k) / U); }

// A curve known by its stored values at points 48, 240 and 432.
Curve modelled(double v48, double v240, double v432) {
    Monotone m({0, 48, 240, 432, 480}, {0, v48 / TOP, v240 / TOP, v432 / TOP, 1.0});
    return [m](double u) { return m(std::sqrt(std::clamp(u, 0.0, 1.0)) * U); };
}

const Curve INV2 = [](double u) { return 1 - (1 - u) * (1 - u); };
const Curve U4 = [](double u) { return u * u * u * u; };
const Curve SMOOTH = [](double u) { return 3 * u * u - 2 * u * u * u; };
const Curve S4 = [](double u) { return u < 0.5 ? 8 * std::pow(u, 4) : 1 - 8 * std::pow(1 - u, 4); };

// Shape 1 and 7 at curvature -1.
const Curve STEEP = modelled(18215, 62168, 65535);

Curve mix(const Curve& a, const Curve& b, double w) {
    return [a, b, w](double u) { return (1 - w) * a(u) + w * b(u); };
}

// The curve at curvature c through known curves at the curvatures cs, by a monotone cubic in
// curvature at each u.
Curve across(const std::vector<double>& cs, const std::vector<Curve>& known, double c) {
    return [cs, known, c](double u) {
        std::vector<double> ys;
        for (const auto& f : known) ys.push_back(f(u));
        return Monotone(cs, ys)(c);
    };
}

Curve shape_curve(int shape, double c) {
    switch (shape) {
        case 1:
            return c < 0 ? mix(INV2, STEEP, -c) : mix(INV2, U4, c);
        case 5:
            return across({-1, -0.5, 0, 0.5, 1},
                          {modelled(165, 31004, 64483), modelled(53, 18963, 62768), SMOOTH, modelled(7, 4896, 53009),
                           modelled(2, 1988, 42707)},
                          c);
        case 6:
            return across(
                {-1, -0.5, 0, 0.5, 1},
                {modelled(2, 44036, 65530), modelled(0, 11577, 65458), S4, modelled(0, 265, 60898), modelled(0, 20, 40941)}, c);
        default: {  // 7
            const Curve zero = modelled(1030, 25211, 62680);
            if (c >= 0) return mix(zero, U4, c);
            return across({-1, -0.5, 0}, {STEEP, modelled(12964, 51384, 64809), zero}, c);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkfadetables_table OUT.cpp\n");
        return 2;
    }
    std::vector<std::uint16_t> packed;
    packed.reserve(4 * NC * N);
    for (int shape : {1, 5, 6, 7}) {
        for (int j = 0; j < NC; ++j) {
            const Curve f = shape_curve(shape, (j - 40) / 40.0);
            long top = 0;
            for (int k = 0; k < N; ++k) {
                long v = k == 0 ? 0 : k == U ? 65535 : std::clamp(std::lround(f(u_of(k)) * TOP), 0L, 65535L);
                top = std::max(top, v);
                packed.push_back(static_cast<std::uint16_t>(top));
            }
        }
    }
    std::string s =
        "// Generated by data/mkfadetables_table: a model of REAPER's fade-in curves (see there which\n"
        "// curves are REAPER's own closed forms and which are modelled). Do not edit.\n"
        "#include \"sorvant/playback/fadetables_table.hpp\"\n\n"
        "namespace fadetables_table {\n\n"
        "const std::array<std::uint16_t, 155844> PACKED = {{\n";
    for (std::size_t i = 0; i < packed.size(); ++i) {
        s += std::to_string(packed[i]);
        s += (i + 1) % 16 == 0 ? ",\n" : ",";
    }
    s += "\n}};\n\n}  // namespace fadetables_table\n";
    try {
        common::write_file_atomic(argv[1], s);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkfadetables_table: %s\n", e.what());
        return 1;
    }
    return 0;
}
