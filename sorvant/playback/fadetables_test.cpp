/*
 * Checks the stored fade curves and the lookup that reads them. Small helpers turn a shape,
 * curvature and point number into a place in the packed table, so the expected numbers can be
 * compared with raw entries. The table is tested first for chosen values, monotone rise and
 * agreement with known formulas. The lookup is then tested for interpolation, clamping and
 * refusal, partly against those same raw entries.
 */
#include "sorvant/playback/fadetables.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "sorvant/playback/fadetables_table.hpp"

namespace {

using fadetables::CS;
using fadetables_table::PACKED;

constexpr int NP = 481;

int shape_index(int shape) { return shape == 1 ? 0 : shape == 5 ? 1 : shape == 6 ? 2 : 3; }
// Rounded, not truncated, since c + 1 may fall just short of a grid step: -0.975 must give 1, and
// 0.3 must give 52.
int curve_index(double c) { return static_cast<int>(std::lround((c + 1.0) * 40.0)); }
// Shape 5 at -1.0, point 48, is entry (1 * 81 + 0) * 481 + 48 = 39009.
int stored(int shape, double c, int k) { return PACKED[(shape_index(shape) * 81 + curve_index(c)) * NP + k]; }

TEST(Fadetables, TellingRows) {
    struct Row {
        int shape;
        double c;
        // Gains at u = 0.01, 0.25 and 0.81, as (48 / 480)^2 = 0.01.
        int p48, p240, p432;
    };
    const Row rows[] = {
        {1, -1.0, 18215, 62168, 65535}, {1, -0.5, 9760, 45420, 64352},  {1, 0.0, 1304, 28672, 63169},
        {1, 0.5, 652, 14464, 45690},    {1, 1.0, 0, 256, 28211},        {5, -1.0, 165, 31004, 64483},
        {5, -0.5, 53, 18963, 62768},    {5, 0.0, 20, 10240, 59337},     {5, 0.5, 7, 4896, 53009},
        {5, 1.0, 2, 1988, 42707},       {6, -1.0, 2, 44036, 65530},     {6, -0.5, 0, 11577, 65458},
        {6, 0.0, 0, 2048, 64852},       {6, 0.5, 0, 265, 60898},        {6, 1.0, 0, 20, 40941},
        {7, -1.0, 18215, 62168, 65535}, {7, -0.5, 12964, 51384, 64809}, {7, 0.0, 1030, 25211, 62680},
        {7, 0.5, 515, 12733, 45445},    {7, 1.0, 0, 256, 28211},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(stored(r.shape, r.c, 48), r.p48) << r.shape << " " << r.c;
        EXPECT_EQ(stored(r.shape, r.c, 240), r.p240) << r.shape << " " << r.c;
        EXPECT_EQ(stored(r.shape, r.c, 432), r.p432) << r.shape << " " << r.c;
    }
    EXPECT_EQ(stored(1, -0.975, 240), 61331);
    EXPECT_EQ(stored(1, 0.0, 262), 33233);
    EXPECT_EQ(stored(1, 0.0, 263), 33442);
}

TEST(Fadetables, EveryCurveRisesFromSilenceToFullAndNeverFalls) {
    for (int i = 0; i < 324; ++i) {
        const auto* p = &PACKED[i * NP];
        ASSERT_EQ(p[0], 0) << i;
        ASSERT_EQ(p[NP - 1], 65535) << i;
        // Equal neighbours pass, because rounding to whole units leaves level runs near silence.
        for (int k = 1; k < NP; ++k) ASSERT_LE(p[k - 1], p[k]) << i << " at " << k;
    }
    for (int j = 0; j < 81; ++j) {  // shapes 1 and 7 share their steepest and flattest curves
        if (j != 0 && j != 80) continue;
        for (int k = 0; k < NP; ++k) ASSERT_EQ(PACKED[j * NP + k], PACKED[(3 * 81 + j) * NP + k]) << k;
    }
}

TEST(Fadetables, ClosedFormsWithinOneUnit) {
    struct Form {
        int shape;
        double c;
        std::function<double(double)> f;
    };
    const Form forms[] = {
        {1, 0.0, [](double u) { return 1 - (1 - u) * (1 - u); }},
        {5, 0.0, [](double u) { return 3 * u * u - 2 * u * u * u; }},
        {6, 0.0, [](double u) { return u < 0.5 ? 8 * std::pow(u, 4) : 1 - 8 * std::pow(1 - u, 4); }},
        {1, 1.0, [](double u) { return std::pow(u, 4); }},
        {7, 1.0, [](double u) { return std::pow(u, 4); }},
    };
    for (const Form& f : forms)
        for (int k = 0; k < NP; ++k) {
            const double u = (k / 480.0) * (k / 480.0);
            // The tolerance is one stored unit, 1/65535 of full gain.
            ASSERT_NEAR(stored(f.shape, f.c, k), f.f(u) * 65535.0, 1.0) << f.shape << " " << f.c << " at " << k;
        }
}

TEST(Fadetables, GridIsTheThreeDecimalCurvatures) {
    // Compared exactly, so each entry must be the double its decimal literal gives; adding up
    // steps of 0.025 could miss by a last bit.
    EXPECT_EQ(CS[0], -1.0);
    EXPECT_EQ(CS[1], -0.975);
    EXPECT_EQ(CS[40], 0.0);
    EXPECT_EQ(CS[52], 0.3);
    EXPECT_EQ(CS[80], 1.0);
}

TEST(Fadetables, Rise) {
    using fadetables::rise;
    EXPECT_NEAR(*rise(1, 0.0, 0.25), 28672 / 65535.0, 1e-12);
    EXPECT_NEAR(*rise(1, 0.0, 0.25), 0.4375067, 1e-7);
    // Halfway between two grid curvatures: (62168 + 61331) / 2 / 65535.
    EXPECT_NEAR(*rise(1, -0.9875, 0.25), 0.9422370, 1e-7);
    // Interpolation runs along the point number, not u: sqrt(0.3) * 480 = 262.9068, so 33233 +
    // 0.9068 * 209 = 33422.53. Weighting by u would miss by about 5e-7, beyond the tolerance.
    EXPECT_NEAR(*rise(1, 0.0, 0.3), 0.5099951, 1e-7);
    EXPECT_EQ(*rise(1, 0.3 + 1e-13, 0.2), *rise(1, 0.3, 0.2));
    // A curvature within 1e-12 of a grid point plays that point's curve alone, the ends too.
    for (std::size_t j = 0; j < CS.size(); ++j)
        for (double d : {-5e-13, 5e-13})
            if (CS[j] + d >= -1.0 && CS[j] + d <= 1.0) EXPECT_EQ(*rise(6, CS[j] + d, 0.4), *rise(6, CS[j], 0.4)) << j;
    EXPECT_EQ(*rise(6, 1.0, 0.81), stored(6, 1.0, 432) / 65535.0);
    EXPECT_EQ(*rise(5, -1.0, 1.0), 1.0);
    for (int shape : fadetables::SHAPES)
        for (double c : {-1.0, -0.3, 0.0, 0.7125, 1.0}) {
            EXPECT_EQ(*rise(shape, c, -0.5), 0.0) << shape << " " << c;
            EXPECT_EQ(*rise(shape, c, 1.5), 1.0) << shape << " " << c;
        }
    for (int shape : {0, 2, 3, 4, 8}) EXPECT_FALSE(rise(shape, 0.0, 0.5)) << shape;
    // NaN compares false with both bounds, so a range check that only looks for c below -1 or
    // above 1 would let it through.
    for (double c : {1.0000001, -1.0000001, std::numeric_limits<double>::quiet_NaN()}) EXPECT_FALSE(rise(1, c, 0.5)) << c;
}

}  // namespace
