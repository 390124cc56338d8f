#include "sorvant/project/sorvant_mix.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <map>
#include <set>
#include <tuple>

#include "common/numbers.hpp"
#include "common/text.hpp"
#include "sorvant/testing/sorvant_reader_testing.hpp"

namespace {

using namespace sorvant;
using reader_testing::plan_of;

struct Mix : ::testing::Test {
    void SetUp() override {
        sorvant_testing::started();
    }
};

std::vector<std::string> whats(const Plan& p) {
    std::vector<std::string> v;
    for (const auto& [w, what] : p.not_written) v.push_back(what);
    return v;
}

// A project of one mono track of the given lines under a -3 dB law the session plays exactly.
std::unique_ptr<Plan> exact_track(const std::string& lines) {
    return plan_of("  PANLAW 0.70794578\n  PANLAWFLAGS 3\n  <TRACK\n    NAME T\n" + lines + "  >\n");
}

TEST_F(Mix, PanLawModels) {
    struct Row {
        double g, p;
        long long flags;
        std::optional<Sides> want;
    };
    const Row rows[] = {{1.0, 0.5, 3, Sides{0.5, 1.0}},         {1.0, 0.5, 1, Sides{0.5, 1.0}},
                        {1.0, 0.5, 0, Sides{0.509666, 1.230442}}, {0.5, 0.5, 2, Sides{0.25, 0.75}},
                        {0.9, 0.5, 1, Sides{0.531089, 1.0}},     {0.9, 0.5, 3, Sides{0.499065, 1.0}},
                        {1.2, 0.5, 0, Sides{0.52489, 1.267197}}, {1.2, 0.5, 2, Sides{0.5, 1.1}},
                        {1.9952623, 0.5, 1, Sides{0.5, 1.497631}}, {0.96, 0.5, 1, std::nullopt},
                        {0.99, 0.5, 3, std::nullopt},             {1.01, 0.5, 3, std::nullopt},
                        {0.45, 0.0, 0, std::nullopt},             {1.0, 0.0, 9, std::nullopt},
                        {0.0, 0.0, 0, std::nullopt},              {1.95, 0.5, 0, std::nullopt}};
    for (const Row& r : rows) {
        const auto got = reaper_mono(r.g, r.p, r.flags);
        ASSERT_EQ(got.has_value(), r.want.has_value()) << r.g << " " << r.flags;
        if (!got) continue;
        EXPECT_NEAR(got->first, r.want->first, 1e-6) << r.g << " " << r.flags;
        EXPECT_NEAR(got->second, r.want->second, 1e-6) << r.g << " " << r.flags;
    }
    EXPECT_TRUE(reaper_mono(0.96, 0, 3));
    const auto st = reaper_stereo_pan(1.0, 0.5, 1.0, 3);
    ASSERT_TRUE(st);
    EXPECT_EQ(*st, std::make_pair(Sides{0.5, 0.25}, Sides{0.0, 0.75}));
    EXPECT_FALSE(reaper_stereo_pan(1.0, 0.5, 1.0, 1));
    EXPECT_EQ(law_center(1.2), 1.0);
    EXPECT_EQ(law_center(0.75), 0.75);
}

TEST_F(Mix, ProToolsPanForTwoSides) {
    struct Row {
        double l, r;
        int pan;
        double gain, error;
    };
    const Row rows[] = {{1, 1, 0, 1.414164726432662, 0.0},   {1, 0, -100, 0.9999654677753543, 0.0},
                        {0, 1, 100, 0.9999654677753543, 0.0}, {0, 0, -100, 0.0, 0.0},
                        {1.0, 0.5, -41, 1.118216, 0.00285},   {0.3, 0.9, 59, 0.948319, 0.0038},
                        // Near hard left or right the step misses the quiet side by more than the
                        // fader can mend: the loud side plays as asked and the quiet one misses.
                        {1, 0.001, -99, 0.999996, 17.90},     {0.001, 1, 99, 0.999996, 17.90},
                        {0.98, 0.012, -98, 0.980087, 2.164},  {1, 0.1, -87, 1.005200, 0.2109}};
    for (const Row& r : rows) {
        const PtPan got = pt_for(r.l, r.r);
        EXPECT_EQ(got.pan, r.pan) << r.l << " " << r.r;
        EXPECT_NEAR(got.gain, r.gain, 1e-5) << r.l << " " << r.r;
        EXPECT_NEAR(got.error, r.error, 0.01) << r.l << " " << r.r;
    }
    // The same at Pan Depth -6.0.
    const Row linear[] = {{1, 0, -100, 1.0, 0.0},          {1.0, 0.5, -33, 1.498138, 0.0325},
                          {1, 0.1, -82, 1.104989, 0.0480}, {0.98, 0.012, -98, 0.989899, 1.672},
                          {0.012, 0.98, 98, 0.989899, 1.672}};
    for (const Row& r : linear) {
        const PtPan got = panlaw::pt_for_linear(r.l, r.r);
        EXPECT_EQ(got.pan, r.pan) << r.l << " " << r.r;
        EXPECT_NEAR(got.gain, r.gain, 1e-5) << r.l << " " << r.r;
        EXPECT_NEAR(got.error, r.error, 0.01) << r.l << " " << r.r;
    }
    EXPECT_EQ(law_note("w", "why", 0.5, 1.0, false),
              "w: PAN LAW: why; so the fader is lowered by 6.02 dB, written -6.02 dB for the project's +0.00 dB");
    EXPECT_EQ(law_note("w", "why", 1.0, 1.0, true).substr(33),
              "raised by 0.00 dB, written +0.00 dB for the project's +0.00 dB; its volume automation is moved by the "
              "same, so it plays as in REAPER");
}

TEST_F(Mix, LaneSteps) {
    const std::vector<std::int64_t> grid{0, 48, 96, 144, 192, 240};
    const std::map<std::int64_t, int> values{{0, 5}, {48, 5}, {96, 7}, {144, 7}, {192, 7}, {240, 3}};
    auto f = [&](double t) { return values.at(static_cast<std::int64_t>(std::llround(t * 48000))); };
    EXPECT_EQ(lane_steps(f, grid, 48000, std::nullopt), (Lane{5, {{48, 5}, {96, 7}, {192, 7}, {240, 3}}}));
    const std::vector<std::int64_t> g2{0, 48, 96};
    const std::map<std::int64_t, int> up{{0, 5}, {48, 6}, {96, 6}};
    auto f2 = [&](double t) { return t == 0.0 ? 5 : up.at(static_cast<std::int64_t>(std::llround(t * 48000))); };
    EXPECT_EQ(lane_steps(f2, g2, 48000, std::nullopt), (Lane{5, {{0, 5}, {48, 6}}}));
    EXPECT_EQ(lane_steps([](double) { return 3; }, {}, 48000, std::nullopt), (Lane{3, {}}));
    // Flat runs skipped give the lane every place gives.
    const volcurve::Curve c({{1.0, 1.0, 1}, {2.0, 0.5, 0}, {3.0, 0.5, 0}});
    auto tenths = [&](double t) { return tenths_of(c.value_at(t, false)); };
    const auto g3 = env_grid({1.0, 2.0, 3.0}, 48000, 144000, 48, 48000);
    EXPECT_EQ(lane_steps(tenths, g3, 48000, std::vector<const volcurve::Curve*>{&c}),
              lane_steps(tenths, g3, 48000, std::nullopt));
    // A lane read back, each step a ramp to the next breakpoint: the ramps reach their tenths on
    // the sample before each point, and the lane planned again steps on the points' own samples.
    // A jump at a point keeps the sample before it. Planned again, each lane is the same.
    struct Case {
        volcurve::Points pts;
        Lane lane;
    };
    const Case cases[] = {
        {{{0.0, 0.668343918, 0}, {0.129, 0.668343918, 0}, {0.130, 0.676082975, 0}, {0.136, 0.676082975, 0}, {0.137, 0.683911647, 0}},
         Lane{-35, {{6192, -35}, {6240, -34}, {6528, -34}, {6576, -33}}}},
        {{{0.0, 0.5, 1}, {0.2, 0.25, 0}}, Lane{-60, {{9599, -60}, {9600, -120}}}},
        // A ramp of many tenths in 48 samples: the tenth it reaches on the sample before the point
        // lies on the line to the point.
        {{{0.0, 0.5, 0}, {0.1, 0.5, 0}, {0.101, 1.0, 0}}, Lane{-60, {{4800, -60}, {4848, 0}}}},
    };
    for (const Case& k : cases) {
        const volcurve::Curve curve(k.pts);
        auto f = [&](double t) { return tenths_of(curve.value_at(t, false)); };
        std::vector<double> times;
        for (const auto& q : k.pts) times.push_back(q.t);
        const auto grid = env_grid(times, 0, std::llround(times.back() * 48000), 48, 48000);
        EXPECT_EQ(lane_steps(f, grid, 48000, std::nullopt), k.lane);
        EXPECT_EQ(lane_steps(f, grid, 48000, std::vector<const volcurve::Curve*>{&curve}), k.lane);
        // The lane as harlune reads it back: a point at each breakpoint, straight between them.
        volcurve::Points back{{0.0, std::pow(10.0, k.lane.first / 200.0), 0}};
        std::vector<double> again{0.0};
        for (const auto& [at, tenths] : k.lane.second) {
            back.push_back({static_cast<double>(at) / 48000, std::pow(10.0, tenths / 200.0), 0});
            again.push_back(back.back().t);
        }
        const volcurve::Curve read(back);
        auto g = [&](double t) { return tenths_of(read.value_at(t, false)); };
        EXPECT_EQ(lane_steps(g, env_grid(again, 0, std::llround(again.back() * 48000), 48, 48000), 48000, std::nullopt), k.lane);
    }
}

// A grid's places reached by index, and those it holds, are the multiples and the extra places
// merged, each once.
TEST_F(Mix, GridPlacesByIndex) {
    struct Case {
        std::int64_t from, to, step;
        std::vector<std::int64_t> extra;
    };
    for (const Case& c : {Case{0, 480, 48, {0, 5, 47, 48, 49, 480, 481, 1000, -3}}, Case{96, 96, 48, {95, 96, 97}},
                          Case{48, 0, 48, {7, 3, 3}}, Case{4800, 9600, 96, {}}, Case{0, 960, 48, {2000, 3000, 1}}}) {
        std::set<std::int64_t> want;
        for (std::int64_t s = c.from; s <= c.to; s += c.step) want.insert(s);
        for (std::int64_t s : c.extra)
            if (s >= 0) want.insert(s);
        const volcurve::Grid g(c.from, c.to, c.step, c.extra);
        ASSERT_EQ(g.size(), want.size()) << c.from;
        const std::vector<std::int64_t> all(want.begin(), want.end());
        for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(g[i], all[i]) << c.from << " " << i;
        // Asked for out of order, as a search asks.
        for (std::size_t i = all.size(); i-- > 0;) EXPECT_EQ(g[i], all[i]) << c.from << " " << i;
        for (std::size_t i = 0; i < all.size(); i += 3) EXPECT_EQ(g[all.size() - 1 - i], all[all.size() - 1 - i]) << i;
        EXPECT_EQ(g.laid_out(), std::vector<std::int64_t>(want.begin(), want.end())) << c.from;
        // A place is held just where the merged places have it.
        for (std::int64_t s = -50; s <= 3050; ++s) EXPECT_EQ(g.holds(s), want.count(s) == 1) << c.from << " " << s;
    }
}

// Searching a straight stretch for where the value changes gives the lane visiting every place
// gives: a volume ramp (straight and fader-scaled), a pan ramp's place and its level under each
// law, and the two multiplied where they go the same way.
TEST_F(Mix, SearchedLanesAreTheVisitedLanes) {
    const volcurve::Curve vol({{0.5, 0.2, 0}, {3.0, 1.9, 0}, {3.5, 1.9, 1}, {4.0, 0.01, 0}, {9.0, 0.8, 5}, {9.5, 0.0, 0}});
    const volcurve::Curve pan({{0.2, -0.9, 0}, {2.0, 0.7, 0}, {2.0, -0.3, 0}, {6.0, 0.95, 1}, {7.0, -1.0, 0}, {9.7, 0.1, 0}});
    const auto grid = env_grid({0.2, 0.5, 2.0, 3.0, 3.5, 4.0, 6.0, 7.0, 9.0, 9.5, 9.7}, 9600, 465600, 48, 48000);
    const std::vector<const volcurve::Curve*> both{&vol, &pan};
    auto yes = [](double, double) { return true; };
    for (const bool fader : {false, true}) {
        auto f = [&](double t) { return tenths_of(0.9 * vol.value_at(t, fader)); };
        EXPECT_EQ(lane_steps(f, grid, 48000, both, yes), lane_steps(f, grid, 48000, both)) << fader;
    }
    struct Law {
        double g;
        long long flags;
    };
    for (const Law law : {Law{0.70794578, 3}, Law{1.0, 0}, Law{0.5, 2}, Law{1.0, 1}, Law{0.70794578, 0}, Law{0.25, 8}}) {
        if (!reaper_mono(law.g, 0.0, law.flags)) continue;
        auto place = [&](double t) { return std::clamp(0.2 - pan.value_at(t, false), -1.0, 1.0); };
        auto at = [&](double t) { return mono_place(law.g, place(t), law.flags, false); };
        auto pos = [&](double t) { return at(t).first; };
        auto lvl = [&](double t) { return tenths_of(at(t).second); };
        EXPECT_EQ(lane_steps(pos, grid, 48000, both, yes), lane_steps(pos, grid, 48000, both)) << law.flags;
        auto one_side = [&](double t0, double t1) { return place(t0) * place(t1) >= 0; };
        EXPECT_EQ(lane_steps(lvl, grid, 48000, both, one_side), lane_steps(lvl, grid, 48000, both)) << law.flags;
        auto product = [&](double t) { return tenths_of(vol.value_at(t, false) * at(t).second); };
        auto same_way = [&](double t0, double t1) {
            if (!one_side(t0, t1)) return false;
            const double dv = vol.value_at(t1, false) - vol.value_at(t0, false);
            const double dp = at(t1).second - at(t0).second;
            return dv * dp >= 0;
        };
        EXPECT_EQ(lane_steps(product, grid, 48000, both, same_way), lane_steps(product, grid, 48000, both)) << law.flags;
    }
}

// A track's volume lane, each step worked out from the line it lies on, is the lane visiting
// every place gives (with the breakpoints the fader law's bends add to either): ramps up and
// down, from and to silence, holds, a curved point and fader scaling.
TEST_F(Mix, PlannedVolumeLanesAreTheVisitedLanes) {
    const Points pts{{0.5, 0.2, 0}, {3.0, 1.9, 0}, {3.5, 1.9, 1}, {4.0, 0.01, 0}, {4.0005, 0.5, 0},
                     {9.0, 0.8, 5}, {9.5, 0.0, 0}, {12.0, 3.5, 0}, {40.0, 0.0011, 0}};
    for (const bool fader : {false, true}) {
        std::string lines = "    VOLPAN 0.7 0\n    <VOLENV2\n      ACT 1 -1\n" + std::string(fader ? "      VOLTYPE 1\n" : "");
        std::vector<double> times;
        for (const Point& q : pts) {
            lines += common::cfmt("      PT %.4f %.6f %d\n", q.t, q.v, q.shape);
            times.push_back(q.t);
        }
        auto p = plan_of("  <TRACK\n    NAME T\n" + lines + "    >\n  >\n");
        const TrackRec& t = p->tracks.at(0);
        ASSERT_TRUE(t.vauto) << fader;
        auto f = [&](double x) { return tenths_of(t.gain * volcurve::value_at(pts, x, fader)); };
        Lane visited = lane_steps(f, env_grid(times, 24000, 1920000, 48, 48000), 48000, std::nullopt);
        auto at = [&](std::int64_t s) { return t.gain * volcurve::value_at(pts, static_cast<double>(s) / 48000, fader); };
        follow_fader_law(
            visited, [&](std::int64_t s) { return 20.0 * std::log10(at(s)); }, [&](std::int64_t s) { return tenths_of(at(s)); });
        EXPECT_EQ(*t.vauto, visited) << fader;
    }
}

// The breakpoints the fader law's bends add each come between the two they part, at a sample of
// its own with the tenths there, and the lane's own breakpoints stay as they were: over one steep
// ramp, over two ramps with a hold between them, and none over a hold.
TEST_F(Mix, FaderLawBreakpointsComeBetweenThoseTheyPart) {
    struct Case {
        std::vector<std::pair<std::int64_t, double>> gains;  // REAPER's gain, straight between these
        std::vector<std::pair<std::int64_t, std::int64_t>> parted;
    };
    const Case cases[] = {
        {{{0, 0.001}, {48000, 1.0}}, {{0, 48000}}},
        {{{0, 0.001}, {48000, 1.0}, {96000, 1.0}, {144000, 0.002}}, {{0, 48000}, {96000, 144000}}},
        {{{0, 0.5}, {48000, 0.5}}, {}},
    };
    for (const Case& c : cases) {
        auto gain = [&](std::int64_t s) {
            std::size_t k = 1;
            while (k + 1 < c.gains.size() && c.gains[k].first < s) ++k;
            const auto [s0, g0] = c.gains[k - 1];
            const auto [s1, g1] = c.gains[k];
            return g0 + (g1 - g0) * static_cast<double>(s - s0) / static_cast<double>(s1 - s0);
        };
        Lane lane{tenths_of(c.gains.front().second), {}};
        for (const auto& [s, g] : c.gains) lane.second.emplace_back(s, tenths_of(g));
        const Lane own = lane;
        follow_fader_law(
            lane, [&](std::int64_t s) { return 20.0 * std::log10(gain(s)); }, [&](std::int64_t s) { return tenths_of(gain(s)); });
        const auto& bps = lane.second;
        EXPECT_EQ(lane.first, own.first);
        EXPECT_TRUE(std::is_sorted(bps.begin(), bps.end()) &&
                    std::adjacent_find(bps.begin(), bps.end(), [](const auto& a, const auto& b) { return a.first == b.first; }) ==
                        bps.end());
        EXPECT_TRUE(std::includes(bps.begin(), bps.end(), own.second.begin(), own.second.end()));
        std::vector<std::size_t> in_span(c.parted.size());
        for (const auto& bp : bps) {
            if (std::binary_search(own.second.begin(), own.second.end(), bp)) continue;
            EXPECT_EQ(bp.second, tenths_of(gain(bp.first))) << bp.first;
            const auto span = std::find_if(c.parted.begin(), c.parted.end(),
                                           [&](const auto& p) { return bp.first > p.first && bp.first < p.second; });
            ASSERT_NE(span, c.parted.end()) << bp.first;
            ++in_span[static_cast<std::size_t>(span - c.parted.begin())];
        }
        for (const std::size_t n : in_span) EXPECT_GT(n, 0u);
    }
}

// A pan lane under a law the session plays exactly is the lane the ordered search gives, whose
// memo keeps the place of the first position asked for under a key halfway between two places:
// ramps fast and slow (several places under one key, on either side of the halfway position),
// a ramp back over the keys it passed, a hold and a jump, a knob off the centre.
TEST_F(Mix, ExactPanLanesAreTheOrderedSearchsLanes) {
    struct Case {
        double knob;
        Points pts;
    };
    const Case cases[] = {
        {0.0, {{0.0, 0.0, 0}, {4.8, 0.6, 0}, {9.6, -0.7, 0}, {14.4, 0.2, 0}}},
        {0.0, {{1.0, 0.1, 0}, {101.0, 0.125, 0}, {140.0, 0.095, 0}, {141.0, 0.3, 0}}},
        {0.25, {{0.5, -0.03, 0}, {60.0, 0.005, 0}, {61.0, 0.005, 1}, {70.0, -0.4, 0}, {70.0, 0.8, 0}, {200.0, 0.795, 0}}},
        {-0.5, {{2.0, 0.9, 0}, {3.0, -0.9, 0}, {400.0, -0.885, 0}, {401.0, 0.55, 0}, {800.0, 0.565, 0}}},
        // A step at every place, and past the travel's end; a ramp so slow that many places share
        // each key about the halfway position between -1 and 0.
        {0.5, {{0.0, -1.0, 0}, {0.05, 1.0, 0}, {0.1, -0.4, 0}}},
        {0.0, {{0.0, 0.0049, 0}, {300.0, 0.0051, 0}, {300.5, 0.0049, 0}}},
    };
    for (const Case& c : cases) {
        std::string lines = common::cfmt("    VOLPAN 1 %.2f\n    <PANENV2\n      ACT 1 -1\n", c.knob);
        std::vector<double> times;
        for (const Point& q : c.pts) {
            lines += common::cfmt("      PT %.4f %.6f %d\n", q.t, q.v, q.shape);
            times.push_back(q.t);
        }
        auto p = exact_track(lines + "    >\n");
        const TrackRec& t = p->tracks.at(0);
        ASSERT_TRUE(t.pauto) << c.knob;
        const volcurve::Curve curve(c.pts);
        std::map<double, double> first;
        auto place = [&](double x) {
            double pos = std::clamp(c.knob - curve.value_at(x, false), -1.0, 1.0);
            const double key = std::round(pos * 1e6);
            if (std::abs(static_cast<int>(key)) % 10000 == 5000) pos = first.emplace(key, pos).first->second;
            return static_cast<int>(common::round_half_even(100 * pos));
        };
        const auto grid = env_grid(times, std::llround(c.pts.front().t * 48000), std::llround(c.pts.back().t * 48000), 48, 48000);
        const Lane ordered = lane_steps(place, grid, 48000, std::vector<const volcurve::Curve*>{&curve},
                                        [](double, double) { return true; });
        EXPECT_EQ(*t.pauto, ordered) << c.knob;
    }
}

// A lane worked out ahead of the track reading is taken only with the inputs it was worked out
// from: a fader above the top (the lane written lower, under Trims) and a fader outside Trim/Read
// (the envelope alone) each give the lane of the level the planning reaches, beside a pan
// envelope too, and a pan envelope the lane of its knob.
TEST_F(Mix, LanesWorkedOutAheadAreThoseOfThePlannedInputs) {
    const Points pts{{0.5, 0.2, 0}, {3.0, 1.9, 0}, {3.5, 1.9, 1}, {4.0, 0.01, 0}, {9.0, 0.8, 0}, {12.0, 3.5, 0}};
    std::string env = "    <VOLENV2\n      ACT 1 -1\n";
    std::vector<double> times;
    for (const Point& q : pts) {
        env += common::cfmt("      PT %.4f %.6f %d\n", q.t, q.v, q.shape);
        times.push_back(q.t);
    }
    env += "    >\n";
    const std::string pan = "    <PANENV2\n      ACT 1 -1\n      PT 0 0.5 0\n      PT 6 -0.5 0\n    >\n";
    const std::string rows[] = {"    VOLPAN 8 0\n" + env, "    VOLPAN 0.5 0\n    AUTOMODE 1\n" + env,
                                "    VOLPAN 8 0.3\n" + env + pan};
    for (const std::string& lines : rows) {
        auto p = exact_track(lines);
        const TrackRec& t = p->tracks.at(0);
        ASSERT_TRUE(t.vauto) << lines;
        auto f = [&](double x) { return tenths_of(t.gain * volcurve::value_at(pts, x, false)); };
        Lane visited = lane_steps(f, env_grid(times, 24000, 576000, 48, 48000), 48000, std::nullopt);
        auto at = [&](std::int64_t s) { return t.gain * volcurve::value_at(pts, static_cast<double>(s) / 48000, false); };
        follow_fader_law(
            visited, [&](std::int64_t s) { return 20.0 * std::log10(at(s)); }, [&](std::int64_t s) { return tenths_of(at(s)); });
        EXPECT_EQ(*t.vauto, visited) << lines;
    }
    auto knob = [](double k) {
        return exact_track(common::cfmt("    VOLPAN 1 %.2f\n", k) +
                           "    <PANENV2\n      ACT 1 -1\n      PT 0 0.5 0\n      PT 6 -0.5 0\n    >\n");
    };
    EXPECT_NE(knob(0.3)->tracks.at(0).pauto, knob(0.0)->tracks.at(0).pauto);

    // Taken once, and not for a level one step away or other points.
    LanesAhead ahead(48000, 1);
    std::vector<Line> pt;
    Node block;
    for (const Point& q : pts)
        pt.push_back(block.make_line(
            Tokens{"PT", common::cfmt("%.4f", q.t), common::cfmt("%.6f", q.v), std::to_string(q.shape)}));
    ahead.add_volume(1, pt, block.store, 0.7, false);
    ahead.start();
    Points moved = pts;
    moved.back().v = 3.4;
    EXPECT_FALSE(ahead.volume(1, pts, std::nextafter(0.7, 1.0), false));
    EXPECT_FALSE(ahead.volume(1, pts, 0.7, true));
    EXPECT_FALSE(ahead.volume(1, moved, 0.7, false));
    EXPECT_FALSE(ahead.volume(2, pts, 0.7, false));
    const auto got = ahead.volume(1, pts, 0.7, false);
    ASSERT_TRUE(got && got->got);
    EXPECT_EQ(got->got->first, *exact_track("    VOLPAN 0.7 0\n" + env)->tracks.at(0).vauto);
    EXPECT_FALSE(ahead.volume(1, pts, 0.7, false));
}

// The points of a block a lane is worked out ahead from are read where the lane is added, and the
// planning takes them as the block holds them, in line order: none for another block or for lines
// that cannot be read.
TEST_F(Mix, PointsReadAheadAreTheBlocksOwn) {
    Node block, other, third;
    const std::vector<Line> read{block.make_line(Tokens{"PT", "2", "0.5", "1"}), block.make_line(Tokens{"PT", "1.5", "0.25"})};
    const std::vector<Line> short_line{other.make_line(Tokens{"PT", "1"})};
    LanesAhead ahead(48000, 0);
    ahead.add_volume(1, read, block.store, 1.0, false, &block);
    ahead.add_pan(1, short_line, other.store, 0.0, 0.70794578, 3, &other);
    EXPECT_EQ(ahead.points_of(&block), (Points{{2.0, 0.5, 1}, {1.5, 0.25, 0}}));
    EXPECT_FALSE(ahead.points_of(&other));
    EXPECT_FALSE(ahead.points_of(&third));
}

// Lanes worked out ahead on one thread, the planning working out others while it waits, are each
// the lane of their own inputs, whichever way the planning and the thread share them out: as the
// lanes the planning works out in turn with no thread, asked for in the tracks' order and backwards.
TEST_F(Mix, LanesSharedOutAheadAreEachTheirOwnInputsLanes) {
    const Points pts{{0.5, 0.2, 0}, {3.0, 1.9, 0}, {4.0, 0.01, 0}, {9.0, 0.8, 0}, {12.0, 3.5, 0}};
    Node block;
    std::vector<Line> pt;
    for (const Point& q : pts)
        pt.push_back(block.make_line(
            Tokens{"PT", common::cfmt("%.4f", q.t), common::cfmt("%.6f", q.v), std::to_string(q.shape)}));
    const double levels[] = {0.7, 0.2, 1.0, 0.05, 1.4, 0.9};
    const int tracks = static_cast<int>(std::size(levels));
    LanesAhead in_turn(48000, 0);
    for (int n = 1; n <= tracks; ++n) in_turn.add_volume(n, pt, block.store, levels[n - 1], false);
    in_turn.start();
    std::vector<Lane> own;
    for (int n = 1; n <= tracks; ++n) {
        const auto got = in_turn.volume(n, pts, levels[n - 1], false);
        ASSERT_TRUE(got && got->got) << n;
        own.push_back(got->got->first);
    }
    for (const bool backwards : {false, true}) {
        LanesAhead ahead(48000, 1);
        for (int n = 1; n <= tracks; ++n) ahead.add_volume(n, pt, block.store, levels[n - 1], false);
        ahead.start();
        for (int k = 0; k < tracks; ++k) {
            const int n = backwards ? tracks - k : k + 1;
            const auto got = ahead.volume(n, pts, levels[n - 1], false);
            ASSERT_TRUE(got && got->got) << n << backwards;
            EXPECT_EQ(got->got->first, own[static_cast<std::size_t>(n - 1)]) << n << backwards;
        }
    }
}

TEST_F(Mix, MutePointsAndTheirEdges) {
    auto p = plan_of("");
    const std::vector<std::pair<Points, Lane>> rows = {
        {{{3, 0, 0}, {4, 1, 0}}, {1, {{156000, 0}}}},
        {{{0, 1, 1}, {2, 0, 1}, {5, 1, 1}}, {0, {{96000, 1}, {240000, 0}}}},
        {{{2, 0, 1}, {5, 1, 1}}, {1, {{240000, 0}}}},
        {{{0, 1, 1}, {2, 1, 1}, {2, 0, 1}}, {0, {{96000, 1}}}},
        {{{0, 1, 1}, {2, 0, 1}, {2, 1, 1}}, {0, {}}},
        {{{0, 0.25, 0}}, {0, {}}},
        // Points before time 0 name no sample of the session.
        {{{-2, 0, 1}, {-1, 1, 1}, {1, 0, 1}}, {0, {{48000, 1}}}},
        // A point between two samples (a tick's time under a tempo) changes the state at the
        // nearest, before it or after it.
        {{{0, 0, 1}, {5.9400001113, 1, 1}}, {1, {{285120, 0}}}},
        {{{0, 0, 1}, {5.9400099, 1, 1}}, {1, {{285120, 0}}}},
        {{{0, 1, 1}, {1.00001, 0, 1}}, {0, {{48000, 1}}}}};
    for (const auto& [pts, want] : rows) EXPECT_EQ(p->mute_points(pts), want);
}

TEST_F(Mix, FaderPanAndMuteOfATrack) {
    // A level in tenths: 2.0 is +6.021 dB, written +6.0 dB with a note.
    auto p = exact_track("    VOLPAN 2 -0.3\n    MUTESOLO 1 0\n");
    const TrackRec& t = p->tracks.at(0);
    EXPECT_EQ(t.mix.vol, std::optional<int>(60));
    EXPECT_EQ(t.mix.pan, std::optional<int>(-30));
    EXPECT_TRUE(t.mute);
    EXPECT_EQ(p->notes.back(), "track 1 'T': fader +6.021 dB written as +6.0 dB (a Pro Tools fader is stored in tenths of a dB)");
    // Above the top, with no Trim in the plug-in library, the fader is held at +12.0 dB and says
    // so, and the Trim that would make up the rest is named as not written.
    auto high = exact_track("    VOLPAN 5 0\n");
    EXPECT_EQ(high->tracks.at(0).mix.vol, std::optional<int>(120));
    EXPECT_EQ(whats(*high), (std::vector<std::string>{
                                "fader +13.98 dB: above the top of a Pro Tools fader, written as +12.0 dB",
                                "plug-in Avid Trim (the fader's gain above the top of a Pro Tools fader): NOT written: "
                                "no Avid Trim is in the plug-in library this converter was given"}));
    // A pan beyond the knob's travel is written at its end and named.
    auto wide = exact_track("    VOLPAN 1 -1.5\n");
    EXPECT_EQ(wide->tracks.at(0).mix.pan, std::optional<int>(-100));
    EXPECT_EQ(whats(*wide), std::vector<std::string>{"a pan of -1.5: written as -100"});
    // A mono track under a 0 dB law with no Pan Depth: raised to play as REAPER's centre.
    auto zero = plan_of("  <TRACK\n    NAME T\n  >\n");
    EXPECT_EQ(zero->tracks.at(0).mix.vol, std::optional<int>(30));
    EXPECT_NEAR(zero->tracks.at(0).k, 1.41416, 1e-5);
}

// A track's own pan law (VOLPAN's third value) is planned in place of the project's; -1, or
// the project's own, is the project's. Under a Pan Depth the depth's curve must be known.
TEST_F(Mix, ATracksOwnPanLaw) {
    struct Case {
        std::string project, volpan;
        std::optional<int> vol, pan;
        bool own_note;
        std::string diff;
    } cases[] = {
        // Under the 0 dB law a centred mono track is raised 3 dB; under its own -3 dB law nothing moves.
        {"", "1 0 -1 -1 1", 30, std::nullopt, false, ""},
        {"", "1 0 0.707107 -1 1", std::nullopt, std::nullopt, true, ""},
        {"  PANLAW 0.707107\n", "1 0 0.707107 -1 1", std::nullopt, std::nullopt, false, ""},
        {"", "1 0 x -1 1", 30, std::nullopt, false, ""},
        // Under the linear -6 dB law, the session's Pan Depth: -70% under -3 dB plays as -62% at +1.0 dB.
        {"  PANLAW 0.5\n  PANLAWFLAGS 2\n", "1 -0.7 0.707107 -1 1", 10, -62, true, ""},
        {"  PANLAW 0.5\n  PANLAWFLAGS 2\n", "1 -0.7 -1 -1 1", std::nullopt, -70, false, ""},
        // At the -6 dB depth asked for under another taper, whose curve is not REAPER's, the track's
        // own law is named as not played.
        {"  PANLAW 0.5\n  PANLAWFLAGS 3\n", "1 -0.7 0.707107 -1 1", std::nullopt, -70, false,
         "its own pan law (-3.01 dB at the center) differs from the project's (-6.02 dB), which the session holds as "
         "Pro Tools' Pan Depth: its level and pan are NOT those REAPER plays"},
    };
    const RunPtr depth = sorvant_testing::run_with({}, {.pan_depth = true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.project + c.volpan);
        auto p = plan_of(c.project + "  <TRACK\n    NAME T\n    VOLPAN " + c.volpan + "\n  >\n", 48000,
                         c.diff.empty() ? sorvant_testing::run_with({}) : depth);
        const TrackRec& t = p->tracks.at(0);
        EXPECT_EQ(t.mix.vol, c.vol);
        EXPECT_EQ(t.mix.pan, c.pan);
        const bool noted = std::any_of(p->notes.begin(), p->notes.end(), [](const std::string& n) {
            return n.find("the track's own pan law, -3.01 dB at the center, in place of the project's") != std::string::npos;
        });
        EXPECT_EQ(noted, c.own_note);
        const auto w = whats(*p);
        EXPECT_EQ(std::find(w.begin(), w.end(), c.diff) != w.end(), !c.diff.empty());
    }
}

// A stereo track in dual pan, its knobs off rest, of a pan law of its own: under the session's
// -3.0 Pan Depth its sides play as in a project of that law with no depth (the knobs and the
// fader, or the two sides asked of a build); under another depth the knobs stand, named.
TEST_F(Mix, ATracksOwnLawPlacesItsStillDualSides) {
    struct Placed {
        std::optional<int> vol, panl, panr;
        std::optional<std::array<int, 4>> build;  // each side's place and gain in hundredths of a dB
        bool operator==(const Placed&) const = default;
    };
    auto placed = [](double project, std::optional<std::string> depth, std::optional<double> own,
                     std::pair<double, double> knobs, std::vector<std::string>* lines = nullptr) {
        auto p = plan_of("");
        p->panlaw = project;
        p->panflags = 3;
        p->depth = depth;
        p->depth_exact = depth == "3.0";
        TrackRec t;
        t.n = 1;
        t.name = "Pad";
        t.where = "track 1 'Pad'";
        t.width = 2;
        t.panmode = 6;
        t.dual = knobs;
        t.own_law = own;
        p->read_mix(t);
        Placed out{t.mix.vol, t.mix.panl, t.mix.panr, std::nullopt};
        auto hundredths = [](double g) { return static_cast<int>(std::lround(2000 * std::log10(g))); };
        if (const auto& b = t.stpan_build)
            out.build = {b->first.place, hundredths(b->first.gain), b->second.place, hundredths(b->second.gain)};
        if (lines) *lines = whats(*p);
        return out;
    };
    const double minus3 = 0.70794578;
    const struct {
        const char* what;
        std::pair<double, double> knobs;
        bool built;
    } rows[] = {
        {"sides at one level", {-0.5, 0.5}, false},
        {"sides at levels apart, a build", {-0.5, 0.3}, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const Placed own = placed(minus3, "3.0", 1.0, r.knobs);
        EXPECT_EQ(own.build.has_value(), r.built);
        EXPECT_EQ(own, placed(1.0, std::nullopt, std::nullopt, r.knobs));
        EXPECT_NE(own, placed(minus3, "3.0", std::nullopt, r.knobs));
    }
    // Under the -4.5 dB depth asked for, the knobs are written as they stand.
    std::vector<std::string> lines;
    EXPECT_EQ(placed(panlaw::center("4.5"), "4.5", 1.0, {-0.5, 0.3}, &lines), (Placed{std::nullopt, -50, 30, std::nullopt}));
    EXPECT_EQ(lines, std::vector<std::string>{
                         "dual pan knobs -50% and +30% under the track's own pan law (+0.00 dB at the center, "
                         "PANLAWFLAGS 3), the session's Pan Depth -4.5 dB: what REAPER plays there is not a rule yet; "
                         "the knobs are written as they stand and the level is NOT REAPER's"});
}

// A side placed on a whole Pro Tools pan near hard left or right misses what REAPER plays of it
// where the step cannot reach: the line that states the placement, the track's or its build's,
// ends with how far (the larger of the two sides it states); a placement that misses by nothing
// gains no words.
TEST_F(Mix, APlacedSidesMissEndsTheLineThatPlacesIt) {
    struct Row {
        const char* what;
        int panmode;
        std::pair<double, double> knobs;  // dual pan's two knobs, or stereo pan's pan and width
        double law;
        long long flags;
        std::optional<double> own;  // the track's own law, under the session's Pan Depth -3.0
        const char* within;         // the miss named, in dB; none for ""
        bool built;                 // the line is the build's
    };
    const double minus3 = 0.70794578;
    const Row rows[] = {
        {"dual pan, one knob near hard right, 0 dB law", 6, {-1.0, 0.98}, 1.0, 3, std::nullopt, "1.43", false},
        {"dual pan, sides apart and near hard: built", 6, {-0.99, 0.3}, 1.0, 3, std::nullopt, "2.10", true},
        {"dual pan under its own law at the -3.0 depth", 6, {-0.98, 0.97}, minus3, 3, 1.0, "1.43", false},
        {"stereo pan near hard right: built", 5, {0.98, 1.0}, 1.0, 3, std::nullopt, "0.33", true},
        {"stereo pan near hard left, narrow, -3 dB law", 5, {-0.99, 0.5}, minus3, 0, std::nullopt, "6.04", false},
        // REAPER's -3 dB constant-power law is Pro Tools' own curve: its whole steps miss nothing.
        {"dual pan near hard under the -3 dB constant-power law", 6, {-0.99, 0.99}, minus3, 0, std::nullopt, "", false},
        {"dual pan that misses by nothing", 6, {-0.5, 0.5}, 1.0, 3, std::nullopt, "", false},
    };
    const std::string words = " (a Pro Tools pan is a whole number: each side is within ";
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        auto p = plan_of("");
        p->panlaw = r.law;
        p->panflags = r.flags;
        if (r.own) {
            p->depth = "3.0";
            p->depth_exact = true;
        }
        TrackRec t;
        t.n = 1;
        t.name = "Pad";
        t.where = "track 1 'Pad'";
        t.width = 2;
        t.panmode = r.panmode;
        if (r.panmode == 6) t.dual = r.knobs;
        else std::tie(t.pan, t.swidth) = r.knobs;
        t.own_law = r.own;
        p->read_mix(t);
        p->tracks.push_back(t);
        p->plan_balance();
        std::vector<std::string> lines = p->notes;
        for (const auto& w : whats(*p)) lines.push_back(w);
        std::vector<std::string> named;
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(named),
                     [&](const std::string& l) { return l.find(words) != std::string::npos; });
        if (!*r.within) {
            EXPECT_TRUE(named.empty()) << named.front();
            continue;
        }
        EXPECT_EQ(named.size(), 1u);
        if (named.empty()) continue;
        EXPECT_TRUE(named[0].ends_with(words + r.within + " dB)")) << named[0];
        EXPECT_EQ(named[0].find("BUILT from two mono aux tracks") != std::string::npos, r.built) << named[0];
    }
}

TEST_F(Mix, EnvelopesAsLanes) {
    // A square volume envelope from 0 dB to -6 dB at 2 s, a mute envelope muting 2 s to 5 s.
    auto p = exact_track("    <VOLENV2\n      PT 0 1 1\n      PT 2 0.5 1\n    >\n"
                         "    <MUTEENV\n      PT 0 1 1\n      PT 2 0 1\n      PT 5 1 1\n    >\n");
    const TrackRec& t = p->tracks.at(0);
    EXPECT_EQ(t.vauto, (std::optional<Lane>{{0, {{95999, 0}, {96000, -60}}}}));
    EXPECT_EQ(t.mauto, (std::optional<Lane>{{0, {{96000, 1}, {240000, 0}}}}));
    EXPECT_FALSE(t.mix.vol);
    EXPECT_FALSE(t.mute);
    EXPECT_TRUE(whats(*p).empty()) << whats(*p).at(0);
    // A pan envelope under the exact depth: the pans alone, no level.
    auto pan = exact_track("    <PANENV2\n      PT 0 0 1\n      PT 1 -0.5 1\n    >\n");
    EXPECT_EQ(pan->tracks.at(0).pauto, (std::optional<Lane>{{0, {{47999, 0}, {48000, 50}}}}));
    EXPECT_FALSE(pan->tracks.at(0).vauto);
    // Under a law without a Pan Depth, the pan's level goes into a volume lane.
    auto law = plan_of("  <TRACK\n    NAME T\n    <PANENV2\n      PT 0 0 1\n      PT 1 1 1\n    >\n  >\n");
    const TrackRec& l = law->tracks.at(0);
    ASSERT_TRUE(l.pauto && l.vauto);
    EXPECT_EQ(l.pauto->second.back(), (std::pair<std::int64_t, int>{48000, -100}));
    EXPECT_EQ(l.vauto->first, 30);
    EXPECT_EQ(l.vauto->second.back(), (std::pair<std::int64_t, int>{48000, 0}));
    // A value that is not a number is named, never played at the top.
    for (const char* pt : {"PT 0 nan 0", "PT 1e12 1 0", "PT 0 inf 0"}) {
        auto bad = exact_track("    <VOLENV2\n      " + std::string(pt) + "\n      PT 1 1 0\n    >\n");
        EXPECT_EQ(whats(*bad), std::vector<std::string>{"volume envelope of 2 point(s): a time or value is not a number, "
                                                        "or lies beyond the last sample a lane holds, so the envelope is "
                                                        "not written"})
            << pt;
        EXPECT_FALSE(bad->tracks.at(0).vauto);
    }
}

// A fader of -6 dB under a square envelope from 0 dB to -6 dB at 2 s: in Trim/Read (REAPER's
// default) the fader plays on top of the envelope; in the other modes the fader follows it.
TEST_F(Mix, TheFaderPlaysUnderTheEnvelopeInTrimReadAlone) {
    const std::optional<Lane> trim{{-60, {{95999, -60}, {96000, -120}}}}, alone{{0, {{95999, 0}, {96000, -60}}}};
    const std::vector<std::pair<std::string, std::optional<Lane>>> rows = {
        {"", trim}, {"    AUTOMODE 0\n", trim}, {"    AUTOMODE 1\n", alone}, {"    AUTOMODE 2\n", alone}, {"    AUTOMODE 4\n", alone}};
    for (const auto& [mode, want] : rows) {
        auto p = exact_track("    VOLPAN 0.5 0\n" + mode + "    <VOLENV2\n      PT 0 1 1\n      PT 2 0.5 1\n    >\n");
        EXPECT_EQ(p->tracks.at(0).vauto, want) << mode;
    }
}

TEST_F(Mix, SamplerBoundsItsSteps) {
    auto p = plan_of("");
    const auto one = p->sample_env(0.5, {{2.0, 1.0, 0}}, false);
    ASSERT_TRUE(one);
    EXPECT_EQ(*one, std::make_tuple(-60, std::vector<std::pair<std::int64_t, int>>{}, 48));
    EXPECT_EQ(std::get<1>(*p->sample_env(0.0, {{0, 1, 0}, {1, 0.5, 0}}, false)).size(), 0u);
    const auto ramp = p->sample_env(1.0, {{2.0, 0.5, 0}, {4.0, 1.0, 0}}, false);
    EXPECT_EQ(std::get<0>(*ramp), -60);
    // The rising line holds -6.0 dB up to the place before it first rounds to -5.9 dB.
    const auto& bps = std::get<1>(*ramp);
    ASSERT_GE(bps.size(), 2u);
    EXPECT_EQ(bps[0].second, -60);
    EXPECT_EQ(bps[1].second, -59);
    EXPECT_GT(bps[0].first, 96000);
    // Points that alone need more breakpoints than a lane holds: each step until the span is
    // passed, then nothing.
    Points dense;
    for (int k = 0; k < 40000; ++k) dense.push_back({k * 0.0001, k % 2 ? 1.0 : 0.5, 1});
    EXPECT_FALSE(p->sample_env(1.0, dense, false));
}

}  // namespace
