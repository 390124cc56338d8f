#include "sorvant/playback/cgenv.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "common/bytes.hpp"
#include "sorvant/testing/temp_testing.hpp"

namespace {

using cgenv::Line;
using common::unhex;

TEST(ClipGainScale, PositionsLevelsAndWhatProToolsPlaysBetween) {
    struct Case {
        double db, pos;
    };
    for (const Case c : {Case{50, 0.0}, {36, 0.0}, {0, 3.088}, {-56, 6.1351}, {-144, 6.5}, {-200, 6.5}})
        EXPECT_NEAR(cgenv::pos_of(c.db), c.pos, 1e-12) << c.db;
    EXPECT_EQ(cgenv::db_of(-1.0), 36.0);
    EXPECT_EQ(cgenv::db_of(7.0), -144.0);
    for (double x = -144.0; x <= 36.0; x += 0.7) EXPECT_NEAR(cgenv::db_of(cgenv::pos_of(x)), x, 1e-9);
    EXPECT_NEAR(cgenv::pt_between(0, -144, 0.5), -19.8153, 1e-4);
    EXPECT_NEAR(cgenv::pt_between(0, -20, 0.5), -10.0, 1e-12);
    EXPECT_NEAR(cgenv::pt_between(-40, -144, 0.5), -61.2751, 1e-4);
    EXPECT_EQ(cgenv::clamp(40), 36.0);
    EXPECT_EQ(cgenv::clamp(-200), -144.0);
}

void expect_line(const Line& got, const Line& want, double tol) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(got[k].first, want[k].first) << k;
        EXPECT_NEAR(got[k].second, want[k].second, tol) << k;
    }
}

TEST(ClipGainLine, FlatSilentHeldAndShortClips) {
    expect_line(cgenv::line({{0.0, 1.0, 0}}, false, 1.0, 1.0, 48000), {{0, 0.0}, {48000, 0.0}}, 0);
    expect_line(cgenv::line({{0.0, 0.0, 0}}, false, 1.0, 1.0, 48000), {{0, -144.0}, {48000, -144.0}}, 0);
    expect_line(cgenv::line({{0.0, 1.0, 0}}, false, 100.0, 1.0, 48000), {{0, 36.0}, {48000, 36.0}}, 0);
    expect_line(cgenv::line({{0.0, 1.0, 1}, {0.5, 0.5, 0}}, false, 1.0, 1.0, 48000),
                {{0, 0.0}, {23999, 0.0}, {24000, -6.0206}, {48000, -6.0206}}, 1e-4);
    EXPECT_EQ(cgenv::line({}, false, 1.0, 0.00001, 48000), (Line{{0, 0.0}}));
    EXPECT_EQ(cgenv::line({}, false, 0.5, 1.0 / 48000, 48000).size(), 2u);
}

TEST(ClipGainLine, ARampWithinItsTolerance) {
    const volcurve::Points ramp{{0.0, 1.0, 0}, {1.0, 0.25, 0}};
    const Line got = cgenv::line(ramp, false, 1.0, 1.0, 48000);
    expect_line(got,
                {{0, 0.0},
                 {8496, -1.2371},
                 {16176, -2.5307},
                 {23136, -3.8968},
                 {29376, -5.3361},
                 {32256, -6.0904},
                 {34944, -6.8589},
                 {37488, -7.6547},
                 {39888, -8.4789},
                 {42096, -9.3131},
                 {44208, -10.1938},
                 {46176, -11.1035},
                 {48000, -12.0412}},
                1e-4);
    EXPECT_NEAR(cgenv::worst(ramp, false, 1.0, got, 48000, 1.0), 0.0298, 1e-4);
    EXPECT_NEAR(cgenv::worst(ramp, false, 1.0, {got.front(), got.back()}, 48000, 1.0), 2.03, 1e-2);
    // A drawn fade multiplies in, with its corner.
    const Line faded = cgenv::line({}, false, 1.0, 1.0, 48000, 0.03, [](double t) { return t < 0.5 ? 1.0 : 0.5; }, {0.5});
    EXPECT_EQ(faded.back(), (cgenv::Point{48000, 20 * std::log10(0.5)}));
}

// A project holds a point's time to ten decimals: a steep ramp's points a hair before their
// samples give the line their own levels there, not the slope's beside them.
TEST(ClipGainLine, PointsWrittenToTenDecimalsStandOnTheirSamples) {
    const volcurve::Points written{{0.0, 0.000000063, 0},
                                   {0.0000208333, 0.005182102, 0},
                                   {0.0000416667, 0.010311994, 0},
                                   {0.0000625000, 0.014510014, 0},
                                   {0.0010000000, 1.0, 0}};
    for (const double rate : {48000.0, 96000.0}) {
        const Line got = cgenv::line(written, false, 1.0, 0.002, rate);
        for (const auto& p : written) {
            const auto at = std::find_if(got.begin(), got.end(), [&](const cgenv::Point& q) {
                return q.first == std::llround(p.t * rate);
            });
            ASSERT_NE(at, got.end()) << p.t << " at " << rate;
            EXPECT_EQ(at->second, cgenv::clamp(20 * std::log10(p.v))) << p.t << " at " << rate;
        }
    }
}

// A line converted again keeps its points: REAPER's straight line between two points a fader's
// step apart (how a line along Pro Tools' scale is written) is not split, though it leaves the
// scale by more than the tolerance, while a wider one is; and points a hair apart, level once
// written, are one.
TEST(ClipGainLine, ALineWrittenBackIsTakenAsItIs) {
    auto at = [](double db) { return std::pow(10.0, db / 20); };
    auto step = [&](double from, double to, std::int64_t until) {
        return cgenv::line({{0.0, at(from), 0}, {static_cast<double>(until) / 48000, at(to), 0}, {1.0, at(to), 0}}, false, 1.0,
                           1.0, 48000);
    };
    struct Case {
        double from, to;
        std::int64_t until;
    };
    // 1.5 dB or less, and a step past -72 dB whose point at the corner would lie within a sample of its end.
    for (const Case c : {Case{0.0, -1.5, 24000}, {-10.0, -8.5, 24000}, {-71.0, -72.49, 24000}, {-70.5, -72.0025, 64}})
        expect_line(step(c.from, c.to, c.until), {{0, c.from}, {c.until, c.to}, {48000, c.to}}, 1e-6);
    EXPECT_GT(step(0.0, -1.6, 24000).size(), 3u);
    EXPECT_GT(step(-70.5, -72.0025, 6400).size(), 3u);
    // A ramp down to a run whose levels differ in the ninth decimal of their amplitude: the run is
    // its first point and the end.
    const Line run = cgenv::line(
        {{0.0, 1.0, 0}, {0.25, 0.5, 0}, {0.5, 0.5 * (1 + 1e-9), 0}, {0.75, 0.5 * (1 + 2e-9), 0}, {1.0, 0.5 * (1 + 3e-9), 0}}, false,
        1.0, 1.0, 48000);
    ASSERT_GE(run.size(), 3u);
    EXPECT_EQ(run[run.size() - 2].first, 12000);
    EXPECT_EQ(run.back().first, 48000);
}

TEST(ClipGainEntry, BytesFramesAndFaults) {
    ::unsetenv("CGENV_FROM_ZERO");
    const Line l{{0, 0.0}, {48000, -6.0}};
    EXPECT_EQ(cgenv::entry(l, 0), unhex("01 46 01 00 1e 00 00 00 00 00 02 00 00 00 04 00 01 00 00 00 00 00 00 00 00 00 00 00 "
                                        "00 00 80 bb 00 00 00 00 c0 c0"));
    const common::Bytes from = cgenv::entry(l, 1000);
    EXPECT_EQ(from.size(), 46u);
    EXPECT_EQ(from.substr(4, 4), unhex("26 00 00 00"));
    EXPECT_EQ(from.substr(10, 8), unhex("03 00 00 00 04 00 02 00"));
    EXPECT_EQ(cgenv::frames(l, 1000), (Line{{0, 0.0}, {1000, 0.0}, {49000, -6.0}}));
    {
        reader_testing::Switch zero("CGENV_FROM_ZERO", "0");
        EXPECT_EQ(cgenv::frames(l, 1000), (Line{{1000, 0.0}, {49000, -6.0}}));
        EXPECT_EQ(cgenv::entry(l, 1000).size(), 38u);
    }
    try {
        cgenv::entry({{0, 0.0}}, 0);
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "a clip gain line needs two points or more");
    }
    EXPECT_EQ(cgenv::entry({{0, 0.0}}, 500).size(), 38u);
    EXPECT_THROW(cgenv::entry({{0, 0.0}, {1, 0.0}}, 0xffffffffLL), std::invalid_argument);
}

}  // namespace
