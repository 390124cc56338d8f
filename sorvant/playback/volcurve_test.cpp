/*
 * Checks the volume curve code against fixed numbers and against slower walks written out here.
 * The first tests pin the table and the two-way scale between amplitude and fader position that
 * value lookup with fader scaling rests on. The later ones compare stateful readers with the
 * stateless lookup, and the search for a stretch's end and the grid lookups with a linear scan of
 * the laid-out places. The readers keep their place between calls, so the tests walk them forward,
 * backward and by jumps.
 */
#include "sorvant/playback/volcurve.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "sorvant/playback/volcurve_table.hpp"

namespace {

using volcurve::Curve;
using volcurve::Points;

// The rows are compared exactly, so a table that differs in the last digits fails. The strict rise
// from row to row is what gives an amplitude a single position.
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
    // Amplitude 1.0 falls between rows 1430 and 1431, about 0.92693 of the way. Scaled by TOP /
    // 2000 that index gives 1430.92693 * 0.500527 = 716.2178.
    EXPECT_NEAR(volcurve::pos_of(1.0), 716.2178149, 1e-6);
    EXPECT_NEAR(volcurve::pos_of(1e-7), 3.6744, 1e-4);
    for (double a : {0.01, 0.25, 0.5, 1.5, 3.0}) EXPECT_NEAR(volcurve::amp_of(volcurve::pos_of(a)), a, 1e-9 * 4) << a;
    EXPECT_DOUBLE_EQ(volcurve::between(0.5, 1.0, 0.5, false), 0.75);
    // Equal ends must give that very value, with no rounding from the interpolation.
    EXPECT_EQ(volcurve::between(1.0, 1.0, 0.3, false), 1.0);
}

TEST(Volcurve, ValueAtShapesOrderAndEnds) {
    const Points ramp = {{1.0, 1.0, 0}, {2.0, 0.5, 0}};
    // A third field of 1 holds the value up to the next point: at 1.9 this reads 1.0, where the
    // ramp would read 0.55.
    const Points square = {{1.0, 1.0, 1}, {2.0, 0.5, 0}};
    // Of two points at the same time the later one counts from that time on, so 2.0 reads 0.0
    // while 1.999 still reads 1.0.
    const Points step = {{0.0, 1.0, 0}, {2.0, 1.0, 0}, {2.0, 0.0, 0}};
    // Points are taken in the order given. At 1.0 the segment runs from 0 to 5, so the value is 1
    // - 1/5 = 0.8; sorted points would give 1.0.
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
    // 37 shares no factor with 75, so the jumps visit each of the 75 times from -0.4 to 7.0 once.
    for (int k = 0; k < 75; ++k) times.push_back(((k * 37) % 75 - 4) * 0.1);
    volcurve::Reader a(many), b(many);
    for (std::size_t k = 0; k < times.size(); ++k) {
        // The second reader takes the same times from the far end, so both stand at different
        // segments of one curve.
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
    // The answer stops at the point at 1 s although the value holds beyond it: the stretch is
    // flat, but need not be the longest.
    EXPECT_EQ(flat_end({&square}, 0), at1);
    EXPECT_EQ(flat_end({&square}, at1 + 1), at2 - 1);
    EXPECT_EQ(flat_end({&square}, at2), grid.size() - 1);
    EXPECT_EQ(flat_end({&square, &ramp}, at1 + 1), at1 + 1);
    EXPECT_EQ(flat_end({}, 7), grid.size() - 1);
    const Curve nan({{1.0, std::nan(""), 1}});
    EXPECT_FALSE(nan.flat_ok());
    EXPECT_EQ(flat_end({&nan}, 3), 3u);
}

// A stretch's end, the places below a sample and the walked membership, each against a plain walk
// of the laid-out places: repeated and unsorted point times, times off the sample grid, own
// places before and between the multiples, and a list of places.
TEST(Volcurve, SegmentEndAndPlacesAgreeWithAWalk) {
    const double r = 48000;
    const Curve ramps({{0.5, 1.0, 0}, {1.0, 0.2, 0}, {1.0, 0.7, 0}, {1.70001, 0.3, 1}, {2.5, 0.9, 0}});
    const Curve unsorted({{1.0, 0.5, 0}, {0.25, 0.1, 0}, {2.0, 0.8, 0}});
    const Curve one({{0.75, 0.5, 0}});
    const std::vector<std::vector<const Curve*>> sets = {{&ramps}, {&unsorted}, {&one}, {&ramps, &unsorted}, {}};
    // The list is out of order and reaches beyond both ranges. 81600 and 81601 enclose the point
    // at 1.70001 s, which falls on sample 81600.48.
    std::vector<std::int64_t> extra = {7, 145, 24000, 23999, 48001, 81600, 81601, 119999, 120000, 160000};
    std::vector<volcurve::Grid> grids;
    grids.emplace_back(0, 150000, 48, extra);
    grids.emplace_back(480, 96000, 480, extra);
    const std::vector<std::int64_t> list = volcurve::Grid(0, 150000, 96, extra).laid_out();
    grids.emplace_back(list);
    for (std::size_t g = 0; g < grids.size(); ++g) {
        const volcurve::Grid& grid = grids[g];
        const std::vector<std::int64_t> places = grid.laid_out();
        for (std::size_t c = 0; c < sets.size(); ++c) {
            std::vector<volcurve::Reader> read = volcurve::readers(sets[c]), walk = volcurve::readers(sets[c]);
            for (std::size_t i = 0; i < places.size(); i += 7) {
                std::size_t want = places.size() - 1;
                // Each curve can only pull the end closer, so the result is the nearest end of the
                // set; with no curves it stays at the last place.
                for (volcurve::Reader& w : walk) {
                    const auto p = w.stretch(static_cast<double>(places[i]) / r);
                    std::size_t k = i;
                    while (k < want && w.stretch(static_cast<double>(places[k + 1]) / r) == p) ++k;
                    want = k;
                }
                ASSERT_EQ(volcurve::segment_end(read, grid, i, r), want) << "grid " << g << " curves " << c << " place " << i;
            }
        }
        // This position is carried from call to call while the samples also step back by 96, so a
        // stale one must not change the answer.
        std::size_t at = 0;
        for (std::int64_t s = -3; s <= 161000; s += 97) {
            const auto below = static_cast<std::size_t>(std::lower_bound(places.begin(), places.end(), s) - places.begin());
            ASSERT_EQ(grid.places_below(s), below) << "grid " << g << " sample " << s;
            for (const std::int64_t t : {s, s + 1, s - 96}) {
                const bool held = std::binary_search(places.begin(), places.end(), t);
                ASSERT_EQ(grid.holds(t), held) << "grid " << g << " sample " << t;
                ASSERT_EQ(grid.holds(t, at), held) << "grid " << g << " sample " << t;
            }
        }
        for (const std::int64_t t : extra) ASSERT_TRUE(grid.holds(t, at)) << "grid " << g << " own place " << t;
    }
}

}  // namespace
