#include "sorvant/playback/volcurve.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sorvant/playback/volcurve_table.hpp"

namespace {

using volcurve::Curve;
using volcurve::Points;

TEST(VolcurveTable, TellingRowsAndTop) {
    using volcurve_table::CURVE;
    EXPECT_EQ(volcurve_table::TOP, 1001.05435);
    const std::vector<std::pair<int, double>> rows = {{0, 0.0},           {1, 2.49604829e-10},   {2, 1.99683863e-09},
                                                      {3, 6.73933041e-09}, {500, 0.0316896567},   {1000, 0.280904225},
                                                      {1430, 0.997536907}, {1431, 1.00019416},    {1999, 3.99100426},
                                                      {2000, 4.0}};
    for (const auto& [k, v] : rows) EXPECT_EQ(CURVE[k], v) << k;
    for (std::size_t k = 1; k < CURVE.size(); ++k) ASSERT_LT(CURVE[k - 1], CURVE[k]) << k;
}

TEST(Volcurve, ScaleBothWays) {
    EXPECT_EQ(volcurve::amp_of(std::nan("")), 4.0);
    EXPECT_EQ(volcurve::amp_of(-5), 0.0);
    EXPECT_EQ(volcurve::pos_of(4.0), volcurve_table::TOP);
    EXPECT_NEAR(volcurve::pos_of(1.0), 716.2178149, 1e-6);
    EXPECT_NEAR(volcurve::pos_of(1e-7), 3.6744, 1e-4);
    for (double a : {0.01, 0.25, 0.5, 1.5, 3.0}) EXPECT_NEAR(volcurve::amp_of(volcurve::pos_of(a)), a, 1e-9 * 4) << a;
    EXPECT_DOUBLE_EQ(volcurve::between(0.5, 1.0, 0.5, false), 0.75);
    EXPECT_EQ(volcurve::between(1.0, 1.0, 0.3, false), 1.0);
}

TEST(Volcurve, ValueAtShapesOrderAndEnds) {
    const Points ramp = {{1.0, 1.0, 0}, {2.0, 0.5, 0}};
    const Points square = {{1.0, 1.0, 1}, {2.0, 0.5, 0}};
    const Points step = {{0.0, 1.0, 0}, {2.0, 1.0, 0}, {2.0, 0.0, 0}};
    const Points unsorted = {{0.0, 1.0, 0}, {5.0, 0.0, 0}, {2.0, 1.0, 0}};
    struct Row {
        const Points* pts;
        double t;
        bool fader;
        double want;
    };
    const Row rows[] = {{&ramp, 0.0, false, 1.0},   {&ramp, 1.5, false, 0.75}, {&ramp, 3.0, false, 0.5},
                        {&square, 1.9, false, 1.0}, {&step, 2.0, false, 0.0},  {&step, 1.999, false, 1.0},
                        {&unsorted, 1.0, false, 0.8}};
    for (const Row& r : rows) {
        EXPECT_DOUBLE_EQ(volcurve::value_at(*r.pts, r.t, r.fader), r.want) << r.t;
        EXPECT_DOUBLE_EQ(Curve(*r.pts).value_at(r.t, r.fader), r.want) << r.t;
    }
    EXPECT_EQ(volcurve::value_at(Points{}, 1.0, true), 1.0);
    // A reader that keeps its segment gives the curve's values whichever way it walks: forward,
    // back, by jumps and beside another reader of the same curve.
    const Curve many({{0.0, 0.1, 0}, {1.0, 0.9, 1}, {1.0, 0.3, 0}, {2.5, 0.6, 0}, {2.0, 0.2, 0}, {4.0, 1.5, 1}, {6.0, 0.0, 0}});
    std::vector<double> times;
    for (int k = -4; k <= 70; ++k) times.push_back(k * 0.1);
    for (int k = 70; k >= -4; --k) times.push_back(k * 0.1);
    for (int k = 0; k < 75; ++k) times.push_back(((k * 37) % 75 - 4) * 0.1);
    volcurve::Reader a(many), b(many);
    for (std::size_t k = 0; k < times.size(); ++k) {
        const double t = times[k], u = times[times.size() - 1 - k];
        EXPECT_EQ(a.value_at(t, true), volcurve::value_at(many.points(), t, true)) << t;
        EXPECT_EQ(b.value_at(u, false), volcurve::value_at(many.points(), u, false)) << u;
    }
    // Fader scaling moves the scaled value in a straight line: not the amplitude's midpoint.
    const double mid = volcurve::value_at(ramp, 1.5, true);
    EXPECT_GT(std::fabs(mid - 0.75), 0.01);
    EXPECT_NEAR(mid, volcurve::amp_of((volcurve::pos_of(1.0) + volcurve::pos_of(0.5)) / 2), 1e-12);
}

TEST(Volcurve, FlatEndStopsWhereACurveMoves) {
    const Curve square({{1.0, 1.0, 1}, {2.0, 0.5, 1}});
    const Curve ramp({{1.0, 1.0, 0}, {2.0, 0.5, 0}});
    std::vector<std::int64_t> grid;
    for (std::int64_t s = 0; s <= 150000; s += 48) grid.push_back(s);
    const double r = 48000;
    // Before 1 s the square one is flat; it holds to 2 s, then after it.
    const std::size_t at1 = 1000, at2 = 2000;  // 48000 / 48, 96000 / 48
    auto flat_end = [&](const std::vector<const Curve*>& curves, std::size_t i) {
        std::vector<volcurve::Reader> read = volcurve::readers(curves);
        return volcurve::flat_end(read, grid, i, r);
    };
    EXPECT_EQ(flat_end({&square}, 0), at1);
    EXPECT_EQ(flat_end({&square}, at1 + 1), at2 - 1);
    EXPECT_EQ(flat_end({&square}, at2), grid.size() - 1);
    EXPECT_EQ(flat_end({&square, &ramp}, at1 + 1), at1 + 1);
    EXPECT_EQ(flat_end({}, 7), grid.size() - 1);
    const Curve nan({{1.0, std::nan(""), 1}});
    EXPECT_FALSE(nan.flat_ok());
    EXPECT_EQ(flat_end({&nan}, 3), 3u);
}

}  // namespace
