#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sorvant/writers/timeline/addmarkers.hpp"
#include "sorvant/writers/timeline/addnotes.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/testing/sorvant_reader_testing.hpp"
#include "sorvant/testing/stockfx_testing.hpp"

namespace {

using namespace sorvant;
using namespace reader_testing;
using Tempo = std::vector<std::pair<std::int64_t, double>>;
using Meters = std::vector<std::array<std::int64_t, 4>>;

struct ProjectReader : ::testing::Test {
    void SetUp() override {
        sorvant_testing::started();
    }
};

std::string tempo_env(const std::string& pts) { return "  <TEMPOENVEX\n    ACT 1\n" + pts + "  >\n"; }

TEST_F(ProjectReader, TempoAndMeterMaps) {
    struct Case {
        std::string lines;
        std::optional<Tempo> tempo;
        std::optional<Meters> meters;
        std::vector<std::string> notes;
        std::vector<std::string> filed;
    } cases[] = {
        {"", std::nullopt, std::nullopt, {}, {}},
        {"  TEMPO 90 7 8\n", Tempo{{0, 90.0}}, Meters{{0, 1, 7, 8}}, {}, {}},
        {"  TEMPO 120 5 16\n",
         std::nullopt,
         Meters{{0, 1, 5, 16}},
         {"meter 5/16 at bar 1: Pro Tools' click for it is written as a quarter note (only 4 and 8 as denominators "
          "have a click this tool chooses)"},
         {}},
        {"  TEMPO 100 3\n", Tempo{{0, 100.0}}, std::nullopt, {}, {}},
        // Two tempo-setting steps at one tick: one event with the later tempo.
        {"  TEMPO 120 4 4\n" + tempo_env("    PT 0 120 1\n    PT 0 130 1\n"), Tempo{{0, 130.0}}, std::nullopt, {}, {}},
        {"  TEMPO 120 4 4\n" + tempo_env("    PT 0 120 1\n    PT 2 120 1 262147 0 1\n"), std::nullopt,
         Meters{{0, 1, 4, 4}, {4 * 960000, 2, 3, 4}}, {}, {}},
        {"  TEMPO 120 4 4\n" + tempo_env("    PT 0 120 1\n    PT 3 120 1 262147 0 1\n"),
         std::nullopt,
         std::nullopt,
         {},
         {"time signature 3/4 at 3.000000 s: it falls 1.5000 bars after the last change, in the middle of a bar. "
          "REAPER cuts that bar short; a Pro Tools meter change sits on a bar line. NOT written: from there on the "
          "session's bars are not the project's"}},
        {"  TEMPO 120 4 4\n" + tempo_env("    PT 0 120 1\n    PT 1 120 1 327683 0 1\n    PT 2 120 1 262244 0 1\n"),
         std::nullopt,
         std::nullopt,
         {},
         {"time signature 3/5 at 1.000000 s: not one this tool writes",
          "time signature 100/4 at 2.000000 s: not one this tool writes"}},
        {"  TEMPO 120 4 4\n" + tempo_env("    PT 0 120 1\n    PT 1 118 1 0 0 2\n"),
         std::nullopt,
         std::nullopt,
         {"tempo point at 1.000000 s: its flags (2) say it does not set the tempo, so REAPER plays on at 120 BPM and "
          "not at the 118 the point holds (measured); written so"},
         {}},
        // A first point that sets 6/8 itself opens the meter map with it.
        {"  TEMPO 120 4 4\n" + tempo_env("    PT 0 120 1 524294 0 1\n"), std::nullopt, Meters{{0, 1, 6, 8}}, {}, {}},
        // Older REAPER ends a point at its time signature, with no flags after it.
        {"  TEMPO 120 4 4\n" + tempo_env("    PT 0 120 1\n    PT 8 120 1 524295\n    PT 9.75 100 1 262148\n"),
         Tempo{{0, 120.0}, {18720000, 100.0}}, Meters{{0, 1, 4, 4}, {16 * 960000, 5, 7, 8}, {18720000, 6, 4, 4}}, {}, {}},
        // Points before the start: the map starts at 0 with the tempo there (a glide's taken at 0),
        // and beats count from 0, so the change at 1 s falls on its second beat.
        {"  TEMPO 120 4 4\n" + tempo_env("    PT -0.5 120 1\n    PT 1 130 1\n"), Tempo{{0, 120.0}, {2 * 960000, 130.0}},
         std::nullopt, {}, {}},
        {"  TEMPO 120 4 4\n" + tempo_env("    PT -1 120 1\n    PT -0.5 100 1 262147 0 1\n    PT 0.6 130 1\n"),
         Tempo{{0, 100.0}, {960000, 130.0}}, Meters{{0, 1, 3, 4}}, {}, {}},
        // A point that does not read is left out and named; the map is made of the others.
        {"  TEMPO 120 4 4\n" + tempo_env("    PT 0 120 1\n    PT 1 x 1\n    PT 2 130 1\n"),
         Tempo{{0, 120.0}, {4 * 960000, 130.0}}, std::nullopt, {}, {"tempo point 2: tempo point is not a number: 'x'"}},
        {"  TEMPO 120 4 4\n" + tempo_env("    PT 0\n    PT 1 130 1 1e30\n"), std::nullopt, std::nullopt, {},
         {"tempo point 1: a tempo point (PT) of fewer than two values, a time and a tempo",
          "tempo point 2: tempo point '1e30' is too large a number for its field"}},
    };
    for (const auto& c : cases) {
        auto p = plan_of(c.lines);
        EXPECT_EQ(p->tempo, c.tempo) << c.lines;
        EXPECT_EQ(p->meters, c.meters) << c.lines;
        EXPECT_EQ(p->notes, c.notes) << c.lines;
        EXPECT_EQ(whats(*p), c.filed) << c.lines;
    }
    // A glide from before the start: the part from 0 is stepped, the beats counted from 0.
    auto glide = plan_of("  TEMPO 120 4 4\n" + tempo_env("    PT -1 100 0\n    PT 1 140 1\n"));
    ASSERT_TRUE(glide->tempo);
    EXPECT_EQ(glide->tempo->front().first, 0);
    EXPECT_NEAR(glide->tempo->front().second, 120.0, 1.5);
    // (120 + 140) / 2 quarter notes a minute for a second.
    EXPECT_EQ(glide->tempo->back(), std::make_pair(std::int64_t{std::llround(260.0 / 120 * 960000)}, 140.0));
    auto none = plan_of("");
    EXPECT_EQ(none->tmap, (std::vector<std::array<double, 3>>{{0.0, 0.0, 120.0}}));
    auto held = plan_of("  TEMPO 120 4 4\n" + tempo_env("    PT 0 120 1\n    PT 1 118 1 0 0 2\n"));
    EXPECT_EQ(held->tmap, (std::vector<std::array<double, 3>>{{0.0, 0.0, 120.0}, {1.0, 2.0, 120.0}}));
}

TEST_F(ProjectReader, TempoRampsBecomeSteps) {
    auto p = plan_of("  TEMPO 120 4 4\n" + tempo_env("    PT 0 120 0\n    PT 4 121 1\n"));
    ASSERT_TRUE(p->tempo);
    ASSERT_EQ(p->tempo->size(), 17u);  // 16 steps and the point at 4 s
    EXPECT_DOUBLE_EQ((*p->tempo)[0].second, 120.03125);
    EXPECT_DOUBLE_EQ((*p->tempo)[1].second, 120.09375);
    EXPECT_DOUBLE_EQ((*p->tempo)[15].second, 120.96875);
    EXPECT_EQ((*p->tempo)[16].second, 121.0);
    EXPECT_EQ(p->notes, std::vector<std::string>{
                            "1 tempo ramp(s) written as 16 steps (Pro Tools stores a drawn ramp as steps too): the bars "
                            "and beats are the project's at every step and within 0.001 of a quarter note between two "
                            "(measured against REAPER)"});
    auto q = plan_of("  TEMPO 100 4 4\n" + tempo_env("    PT 0 100 0\n    PT 2 140 1\n"));
    ASSERT_EQ(q->tempo->size(), 20u);
    EXPECT_NEAR((*q->tempo)[0].second, 101.0526, 1e-4);
    // Ramps that make one step: to a point at the same time or tempo, or on the last point.
    for (const char* pts : {"    PT 0 120 0\n    PT 0 121 1\n", "    PT 0 120 0\n    PT 4 120 1\n", "    PT 0 120 0\n"}) {
        auto r = plan_of("  TEMPO 120 4 4\n" + tempo_env(pts));
        EXPECT_TRUE(r->notes.empty()) << pts;
        EXPECT_TRUE(r->not_written.empty()) << pts;
    }
    auto flagged = plan_of("  TEMPO 120 4 4\n" + tempo_env("    PT 0 120 0\n    PT 4 130 1 0 0 2\n"));
    ASSERT_EQ(flagged->not_written.size(), 1u);
    EXPECT_EQ(flagged->not_written[0].second,
              "the tempo point at 0.000000 s ramps to a point whose flags say it sets no tempo: written as a step");
    EXPECT_EQ(kind_of(*flagged, flagged->not_written[0]), "differently");
}

TEST_F(ProjectReader, TimecodeAndSessionStart) {
    struct Case {
        std::string lines;
        std::optional<std::pair<std::string, std::int64_t>> tc;
        std::vector<std::string> filed;
    } cases[] = {
        {"", std::nullopt, {}},
        {"  TIMEMODE 1 5 -1 25 0\n  PROJOFFS 3600 0\n", std::make_pair("25", 90000), {}},
        {"  TIMEMODE 1 5 -1 30 1\n  PROJOFFS 3600 0\n",
         std::make_pair("2997drop", 107892),
         {"project start 3600 s is 107892.1079 frames at 2997drop: written as 107892 frames"}},
        {"  TIMEMODE 1 5 -1 30 0\n  PROJOFFS 0 0\n", std::nullopt, {}},
        {"  TIMEMODE 1 5 -1 30 0\n  PROJOFFS 10 0\n", std::make_pair("30", 300), {}},
        {"  TIMEMODE 1 5 -1 30\n  PROJOFFS 10 0\n", std::make_pair("30", 300), {}},
        {"  TIMEMODE 1 5 -1 29 0\n  PROJOFFS 5\n",
         std::nullopt,
         {"frame rate 29 with flag 0 (not a timecode rate Pro Tools has, or one REAPER shows another way: the session "
          "is at 30 frames a second and its start at 0)",
          "project start 5 s (not written without its frame rate)"}},
        {"  TIMEMODE 1 5 -1 60 1\n",
         std::nullopt,
         {"frame rate 60 with flag 1 (not a timecode rate Pro Tools has, or one REAPER shows another way: the session "
          "is at 30 frames a second and its start at 0)"}},
        {"  TIMEMODE 1 5 -1 25 0\n  PROJOFFS -2\n", std::make_pair("25", 0), {"project start -2 s: before zero"}},
        {"  TIMEMODE 1 5 -1 25 0\n  PROJOFFS 0.1\n",
         std::make_pair("25", 2),
         {"project start 0.1 s is 2.5000 frames at 25: written as 2 frames"}},
        {"  PLAYRATE 1 0 0.25 4\n  MASTER_NCH 2 2\n", std::nullopt, {}},
        {"  PLAYRATE 0.5 0\n  MASTER_NCH 6\n",
         std::nullopt,
         {"REAPER's playback rate is x0.5 (the transport's rate): not written; the session plays at the project's own "
          "speed",
          "the project's master has 6 channels: the session's master is stereo, and what REAPER plays on the master's "
          "channels past the first two is not in it"}},
    };
    for (const auto& c : cases) {
        auto p = plan_of(c.lines);
        EXPECT_EQ(p->tc, c.tc) << c.lines;
        EXPECT_EQ(whats(*p), c.filed) << c.lines;
    }
    auto diff = plan_of("  TIMEMODE 1 5 -1 30 1\n  PROJOFFS 3600 0\n");
    EXPECT_EQ(kind_of(*diff, diff->not_written.at(0)), "differently");
}

TEST_F(ProjectReader, MasterFaderPanGroupsAndEnvelopes) {
    struct Case {
        std::string lines;
        std::optional<double> master;
        std::vector<std::string> filed;
        std::vector<std::string> notes;
    } cases[] = {
        {"  MASTER_VOLUME 1 0 -1 -1 1\n", std::nullopt, {}, {}},
        {"  MASTER_VOLUME 5 0 -1 -1 1\n",
         120,
         {"master fader +13.98 dB: above the top of a Pro Tools fader, written as +12.0 dB"},
         {}},
        {"  MASTER_VOLUME 0.5 0\n",
         -60,
         {},
         {"master fader -6.021 dB written as -6.0 dB (a Pro Tools fader is stored in tenths of a dB)"}},
        {"  MASTER_VOLUME 0 0\n", -1440, {}, {}},
        {"  MASTER_VOLUME 0.0000001 0\n", -1440, {}, {}},
        {"  MASTER_VOLUME 1 0 -0.5 -0.5 1\n  MASTER_PANMODE 6\n",
         std::nullopt,
         {"master dual pan, knobs -50 and +100 of 100 (a Pro Tools master fader has no pan): in REAPER the project's "
          "left side goes +0.00 dB into the left, -6.02 dB into the right, its right side -inf dB into the left, +0.00 "
          "dB into the right; in the session each side stays on its own output"},
         {}},
        {"  MASTER_VOLUME 1 0.25\n",
         std::nullopt,
         {"master balance +25 of 100 (a Pro Tools master fader has no pan): in REAPER the left side of the whole mix "
          "is -2.50 dB; in the session both sides are as the tracks leave them"},
         {}},
        {"  MASTER_VOLUME 1 0\n  MASTER_PANMODE 0\n", std::nullopt, {}, {}},
        // -1 is the project's mode, taken as REAPER's default balance.
        {"  MASTER_VOLUME 1 0\n  MASTER_PANMODE -1\n", std::nullopt, {}, {}},
        {"  MASTER_VOLUME 1 0.25\n  MASTER_PANMODE -1\n",
         std::nullopt,
         {"master balance +25 of 100 (a Pro Tools master fader has no pan): in REAPER the left side of the whole mix "
          "is -2.50 dB; in the session both sides are as the tracks leave them"},
         {}},
        {"  MASTER_VOLUME 1 0\n  MASTER_PANMODE 1\n",
         std::nullopt,
         {"master pan 0 in pan mode 1 (a Pro Tools master fader has no pan; what REAPER plays in that mode was not "
          "worked out)"},
         {}},
        {"  MASTERMUTESOLO 1\n",
         std::nullopt,
         {"master mute or solo (1): a Pro Tools master fader has neither; the session SOUNDS"},
         {}},
        {"  <MASTERVOLENV2\n    ACT 0 -1\n    PT 0 1 0\n    PT 1 0.5 0\n    PT 2 1 0\n  >\n",
         std::nullopt,
         {"envelope MASTERVOLENV2 with 3 point(s)"},
         {}},
        {"  <MASTERPLAYSPEEDENV\n    ACT 0\n  >\n  <MASTERPANENV2\n    PT 0 0.5 0\n  >\n",
         std::nullopt,
         {"envelope MASTERPANENV2 with 1 point(s)"},
         {}},
    };
    for (const auto& c : cases) {
        auto p = plan_of(c.lines);
        EXPECT_EQ(p->master, c.master) << c.lines;
        EXPECT_EQ(whats(*p), c.filed) << c.lines;
        EXPECT_EQ(p->notes, c.notes) << c.lines;
    }
    // Automation items on the master's envelope are named: what they play is lost.
    auto pooled = plan_of("  <MASTERVOLENV2\n    ACT 1 -1\n    PT 0 1 0\n    POOLEDENVINST 1 3 2 0 1 0 0 1 1 0 0 0 0\n  >\n");
    EXPECT_EQ(whats(*pooled), std::vector<std::string>{"envelope MASTERVOLENV2 holds 1 automation item(s) (POOLEDENVINST): "
                                                       "NOT written, and what they play is lost"});
    auto high = plan_of("  MASTER_VOLUME 5 0\n");
    EXPECT_EQ(kind_of(*high, high->not_written[0]), "differently");
    auto bal = plan_of("  MASTER_VOLUME 1 0.25\n");
    ASSERT_TRUE(bal->master_pan);
    EXPECT_EQ(bal->master_pan->kind, "bal");
    EXPECT_EQ(bal->master_pan->a, 0.25);
    EXPECT_EQ(bal->master_pan_skip, std::optional<LineRef>(0));
    auto groups = plan_of("  MASTER_GROUP_FLAGS 1 0 4\n  MASTER_GROUP_FLAGS_HIGH 2\n");
    EXPECT_EQ(groups->master_gflags, (std::vector<std::int64_t>{1 + (2LL << 32), 0, 4}));
    auto fxlist = plan_of("  <MASTERFXLIST\n    SHOW 0\n  >\n");
    EXPECT_FALSE(fxlist->master_has_fx);
    EXPECT_TRUE(fxlist->unread_kinds.at("project").empty());
    auto fx = plan_of("  <MASTERFXLIST\n    <VST \"VST: ReaEQ (Cockos)\" reaeq.so 0\n    >\n  >\n");
    EXPECT_TRUE(fx->master_has_fx);
    // An active master volume envelope is sampled into the master's volume lane: 0 dB falling
    // to -6 dB over its first second.
    auto env = plan_of("  <MASTERVOLENV2\n    ACT 1 -1\n    PT 0 1 0\n    PT 1 0.5 0\n  >\n");
    EXPECT_TRUE(whats(*env).empty());
    ASSERT_TRUE(env->master_auto);
    EXPECT_EQ(env->master, std::optional<double>(0));
    EXPECT_EQ(env->master_auto->first, 0);
    EXPECT_EQ(env->master_auto->second.back().second, -60);
    EXPECT_LE(env->master_auto->second.back().first, 48000);
    EXPECT_EQ(env->notes.back().substr(0, 38), "master: volume envelope of 2 point(s),");
}

TEST_F(ProjectReader, PanDepthFromThePanLaw) {
    struct Case {
        std::string lines;
        bool pan_depth;
        std::optional<std::string> depth;
        bool exact;
    } cases[] = {
        {"  PANLAW 0.7079\n  PANLAWFLAGS 3\n", false, "3.0", true},
        {"  PANLAW 0.5\n  PANLAWFLAGS 2\n", false, "6.0", true},
        {"  PANLAW 0.5\n  PANLAWFLAGS 0\n", false, std::nullopt, false},
        {"  PANLAW 0.5\n  PANLAWFLAGS 0\n", true, "6.0", false},
        {"  PANLAW 1\n", true, std::nullopt, false},
        {"", false, std::nullopt, false},
    };
    for (const auto& c : cases) {
        auto p = plan_of(c.lines, 48000, sorvant_testing::run_with({}, {.pan_depth = c.pan_depth}));
        EXPECT_EQ(p->depth, c.depth) << c.lines;
        EXPECT_EQ(p->depth_exact, c.exact) << c.lines;
    }
    EXPECT_EQ(plan_of("  PANLAWFLAGS 3 1\n")->panlawflags_line, "3 1");
    EXPECT_EQ(plan_of("")->panlawflags_line, "0");
}

TEST_F(ProjectReader, MarkersAndRegions) {
    auto p = plan_of("  MARKER 2 1 Intro 0\n  MARKER 5 2 \"\" 0\n  MARKER 1 4 Verse 1\n  MARKER 1 8 \"\" 1\n"
                     "  MARKER 4 30.0 Bridge 1\n");
    ASSERT_EQ(p->markers.size(), 3u);
    EXPECT_EQ(p->markers[0].name, "Intro");
    EXPECT_EQ(p->markers[0].sample, 48000);
    EXPECT_EQ(p->markers[1].name, "Marker 5");
    EXPECT_TRUE(p->markers[2].region);
    EXPECT_EQ(p->markers[2].sample, 192000);
    EXPECT_EQ(p->markers[2].end, std::optional<std::int64_t>(384000));
    EXPECT_EQ(p->markers[2].number, 3);
    EXPECT_EQ(whats(*p), std::vector<std::string>{
                             "region 4 'Bridge': 1 line(s) from 30.0 s to 30.0 s (not a start and an end)"});
    EXPECT_EQ(p->notes, (std::vector<std::string>{
                            "marker 5 '' at 2.0 s: no name, named 'Marker 5' in the session",
                            "marker 2 'Intro' is memory location 1 in the session (markers in the order of their ids, "
                            "then regions in the order of theirs)",
                            "marker 5 'Marker 5' is memory location 2 in the session (markers in the order of their "
                            "ids, then regions in the order of theirs)",
                            "region 1 'Verse' is memory location 3 in the session (markers in the order of their ids, "
                            "then regions in the order of theirs)"}));

    struct Case {
        std::string lines;
        std::vector<std::string> filed;
        std::vector<std::string> notes;
        std::size_t count;
    } cases[] = {
        {"  MARKER 1\n", {}, {}, 0},
        {"  MARKER 1 1 a\n  MARKER 2 2 b\n", {}, {}, 2},
        {"  MARKER 1 1.00001 a\n", {}, {"marker 1 'a' at 1.00001 s: 48000.4800 samples, written as 48000"}, 1},
        {"  MARKER 1 -0.25 x\n", {"marker 1 'x' at -0.25 s: before the session's start"}, {}, 0},
        {"  MARKER 1 1.0 r 1\n  MARKER 1 1.00001 \"\" 1\n",
         {"region 1 'r' at 1.0 s: shorter than a sample"},
         {},
         0},
        {"  MARKER 1 1 a 0 16777216\n", {}, {}, 1},
        {"  MARKER 1 1 a 0 33488998\n", {}, {}, 1},  // #6600ff, colour 1
        {"  MARKER 1 1 a 0 16777471\n",
         {"marker 1 'a' at 1.0 s: color #ff0000 is not one of Pro Tools' 16 marker colors, written as the nearest by "
          "eye, number 5 (#e6000e, CIEDE2000 3.6)"},
         {},
         1},
        // A line that does not read is left out and named; the others are written.
        {"  MARKER 1 12.0 \"A \\\"b\\\" c\" 0\n  MARKER 2 3 ok 0\n",
         {"MARKER line 1 (id 1 at 12.0 s): MARKER flags is not a number: 'b\\\\\"'"},
         {},
         1},
        {"  MARKER x 1 a\n  MARKER 2 y b\n  MARKER 3 1 c 0 1e30\n  MARKER 4 1 d\n",
         {"MARKER line 1: MARKER id is not a number: 'x'", "MARKER line 2 (id 2): MARKER position is not a number: 'y'",
          "MARKER line 3 (id 3 at 1.0 s): MARKER color '1e30' is too large a number for its field"},
         {},
         1},
        // A region of one end that does not read is named twice: the line, then the region.
        {"  MARKER 3 1 r 1\n  MARKER 3 zz \"\" 1\n",
         {"MARKER line 2 (id 3): MARKER position is not a number: 'zz'",
          "region 3 'r': 1 line(s) from 1.0 s to 1.0 s (not a start and an end)"},
         {},
         0},
        {"  MARKER 1 1 \"\xf0\x9f\x8e\xb5\" 0\n",
         {"the name holds 1 character(s) Pro Tools does not keep (beyond the 16-bit range, or a control character): "
          "written as ''"},
         {},
         1},
    };
    for (const auto& c : cases) {
        auto q = plan_of(c.lines);
        EXPECT_EQ(whats(*q), c.filed) << c.lines;
        std::vector<std::string> notes;
        for (const auto& n : q->notes)
            if (n.find("is memory location") == std::string::npos) notes.push_back(n);
        EXPECT_EQ(notes, c.notes) << c.lines;
        EXPECT_EQ(q->markers.size(), c.count) << c.lines;
    }
    EXPECT_EQ(plan_of("  MARKER 1 1 a 0 16777216\n")->markers[0].color, std::optional<int>(16));
    EXPECT_EQ(plan_of("  MARKER 1 1 a 0 33488998\n")->markers[0].color, std::optional<int>(1));
    // White, #ffb300 and the amber #ffaf00 are written as none of the colours whose records are
    // those of a marker left unset (14, and 7, #ffb300).
    for (const char* colour : {"33554431", "16823295", "16822271"}) {
        const auto written = plan_of(std::string("  MARKER 1 1 a 0 ") + colour + "\n")->markers[0].color;
        ASSERT_TRUE(written) << colour;
        EXPECT_NE(*written, addmarkers::UNSET_COLOR) << colour;
        EXPECT_NE(*written, addmarkers::UNSET_STORED_COLOR) << colour;
    }
    EXPECT_EQ(plan_of("  MARKER 1 1 \"\xf0\x9f\x8e\xb5\" 0\n")->markers[0].name, "Marker 1");
    EXPECT_EQ(plan_of("  MARKER 1 1 " + std::string(255, 'n') + "\n")->markers.size(), 1u);
    // Over 255 bytes the name is cut on a character's boundary, and the cut is named.
    const std::string long_name = std::string(254, 'n') + "\xc3\xa9";
    const auto cut = plan_of("  MARKER 1 1 \"" + long_name + "\"\n");
    ASSERT_EQ(cut->markers.size(), 1u);
    EXPECT_EQ(cut->markers[0].name, std::string(254, 'n'));
    ASSERT_EQ(cut->not_written.size(), 1u);
    EXPECT_EQ(cut->not_written[0].second, "marker 1 '" + long_name +
                                              "' at 1.0 s: a name of 256 bytes: the session holds 255 at most; written as '" +
                                              std::string(254, 'n') + "'");
    EXPECT_EQ(kind_of(*cut, cut->not_written[0]), "differently");
}

TEST_F(ProjectReader, HiddenTracksLeftOutOrKept) {
    const RunPtr skip = sorvant_testing::run_with({"--skip-hidden-tracks"});
    // 1 plays into the hidden return 2; the hidden 3 plays into 1's channels 1/2; the hidden 4
    // feeds 1's channels 3/4; the hidden folder 5 holds the written 6, whose compressor takes
    // its key from channels 3/4. The hidden 9 feeds channels 3/4 of 8, where no plug-in reads
    // them, nor 6's channel 3 alone: nothing written needs it.
    reacomp2dyn3::Raw keyed = reacomp2dyn3::defaults();
    keyed[8] = 2.0 / 1084;  // its detector hears its key channels
    const std::string comp = "    <FXCHAIN\n" + stockfx_testing::reacomp(keyed) + "    >\n";
    auto p = plan_of(track("    NAME A\n    AUXRECV 6 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n") +
                     track("    NAME Ret\n    SHOWINMIX 0 0.6 0.5 0 0.5\n    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n") +
                     track("    NAME Gone\n    SHOWINMIX 0 0 0 0\n    <ITEM\n    >\n") +
                     track("    NAME Key\n    SHOWINMIX 0 0 0 0\n") + track("    NAME Dir\n    SHOWINMIX 0 1 1 0\n    ISBUS 1 1\n") +
                     track("    NAME In\n    ISBUS 2 -1\n    NCHAN 4\n    AUXRECV 3 0 1 0 0 0 0 0 2 -1:U 0 -1 ''\n"
                           "    AUXRECV 8 0 1 0 0 0 0 0 1026 -1:U 0 -1 ''\n" + comp) +
                     track("    NAME Solo\n    SHOWINMIX 0 0 0 0\n") +
                     track("    NAME Plain\n    NCHAN 4\n    AUXRECV 8 0 1 0 0 0 0 0 2 -1:U 0 -1 ''\n") +
                     track("    NAME Key2\n    SHOWINMIX 0 0 0 0\n    MAINSEND 0 0\n"),
                     48000, skip);
    EXPECT_EQ(p->hide_out, (std::set<int>{3, 7, 9}));
    EXPECT_EQ(p->hidden_out, (std::vector<std::pair<int, std::string>>{{3, "Gone"}, {7, "Solo"}, {9, "Key2"}}));
    ASSERT_EQ(p->hidden_kept.size(), 3u);
    EXPECT_EQ(p->hidden_kept[0], std::make_tuple(2, std::string("Ret"), std::string("it receives from track 1 \"A\"")));
    EXPECT_EQ(p->hidden_kept[1], std::make_tuple(4, std::string("Key"),
                                                 std::string("it sends into channels 3/4 of track 6 \"In\", the "
                                                             "channels a side-chain key arrives on")));
    EXPECT_EQ(p->hidden_kept[2],
              std::make_tuple(5, std::string("Dir"), std::string("it is the folder holding track 6 \"In\"")));
    EXPECT_TRUE(has_note(*p, "track 3 'Gone': hidden in REAPER: NOT written, with its 1 item(s) and 0 plug-in(s), as "
                             "\"Leave out hidden tracks\" asks"));
    // Ret, a track of receives alone, and the folder Dir are written as aux tracks, which keep no
    // hidden state.
    EXPECT_TRUE(has_note(*p, "track 2 'Ret': hidden in REAPER, and KEPT, written SHOWN as an aux track (this tool sets "
                             "the hidden state of audio tracks only), although \"Leave out hidden tracks\" is on: a "
                             "written track needs it (it receives from track 1 \"A\")"));
    EXPECT_EQ(p->hidden_shown, (std::set<int>{2, 5}));
    for (const auto& tr : p->tracks) EXPECT_NE(tr.n, 3);
    {
        Switch hook("SORVANT_DEBUG_HIDE", "A, In");
        auto q = plan_of(track("    NAME A\n") + track("    NAME In\n"), 48000, skip);
        EXPECT_EQ(q->hide_out, (std::set<int>{1, 2}));
        EXPECT_TRUE(has_note(*q, "track 2 'In': hidden in REAPER: NOT written, with its 0 item(s) and 0 plug-in(s), as "
                                 "\"Leave out hidden tracks\" asks (taken as hidden by SORVANT_DEBUG_HIDE, a test hook)"));
    }
    auto off = plan_of(track("    NAME Gone\n    SHOWINMIX 0 0 0 0\n"));
    EXPECT_TRUE(off->hide_out.empty());
    EXPECT_TRUE(off->hidden_kept.empty());
    EXPECT_EQ(off->tracks.size(), 1u);
}

// A hidden key track is kept only where its key is written: where the plug-in that reads it is
// left out, or its receive cannot be the key, it is left out as the next trip leaves it, and the
// receiving track's line on the key is the same.
TEST_F(ProjectReader, AHiddenKeyTrackFollowsItsKeysWriting) {
    const std::string recv = "    NAME In\n    NCHAN 4\n    AUXRECV 1 0 1 0 0 0 0 0 2 -1:U 0 -1 ''\n";
    const std::string muted = "    NAME In\n    NCHAN 4\n    AUXRECV 1 0 1 0 1 0 0 0 2 -1:U 0 -1 ''\n";
    // A ReaComp whose detector hears its key channels, or its main input.
    auto chain = [](const std::string& bypass, bool keyed = true) {
        reacomp2dyn3::Raw raw = reacomp2dyn3::defaults();
        if (keyed) raw[8] = 2.0 / 1084;
        return "    <FXCHAIN\n" + stockfx_testing::reacomp(raw, false, bypass) + "    >\n";
    };
    const std::string unwritten = "plug-in VST: ReaComp (Cockos): its key (what arrives on channels 3/4) NOT written: the receive is "
                                  "muted; Dyn3 listens to the track itself";
    const struct {
        const char* what;
        std::string in;
        std::vector<std::string> options;
        bool kept;
        bool line;  // the receiving track's line on its key
    } cases[] = {
        {"the key written", recv + chain("0 0 0"), {"--skip-hidden-tracks"}, true, false},
        {"the plug-in left out", recv + chain("1 0 0"), {"--skip-hidden-tracks", "--skip-bypassed-fx"}, false, false},
        {"the plug-in's detector on its main input", recv + chain("0 0 0", false), {"--skip-hidden-tracks"}, false, false},
        {"the receive refused as a key", muted + chain("0 0 0"), {"--skip-hidden-tracks"}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = plan_of(track(c.in) + track("    NAME Key\n    SHOWINMIX 0 0 0 0\n    <ITEM\n    >\n"), 48000,
                         sorvant_testing::run_with(c.options));
        EXPECT_EQ(p->hide_out, c.kept ? std::set<int>{} : std::set<int>{2});
        EXPECT_EQ(p->hidden_kept.size(), c.kept ? 1u : 0u);
        EXPECT_EQ(std::any_of(p->tracks.begin(), p->tracks.end(), [](const TrackRec& t) { return t.n == 2; }), c.kept);
        EXPECT_EQ(std::count_if(p->not_written.begin(), p->not_written.end(),
                                [&](const NotWritten& n) { return n.second == unwritten; }),
                  c.line ? 1 : 0);
        if (!c.kept) {
            EXPECT_TRUE(has_note(*p, "track 2 'Key': hidden in REAPER: NOT written, with its 1 item(s) and 0 plug-in(s), "
                                     "as \"Leave out hidden tracks\" asks"));
        }
    }
}

TEST_F(ProjectReader, PrescanOfSendsAndFolders) {
    auto p = plan_of(track("    NAME Bus\n    ISBUS 1 1\n") + track("    NAME Sub\n    ISBUS 1 1\n") +
                     track("    NAME Kid\n    ISBUS 2 -2\n    MAINSEND 0 0\n") + track("    NAME After\n") +
                     track("    NAME Rx\n    AUXRECV 3 1 1 0 0 0 0\n    AUXRECV 1 0 1 0 0 0 0\n"));
    EXPECT_EQ(p->folder_parent, (std::map<int, int>{{2, 1}, {3, 2}}));
    EXPECT_EQ(p->folder_children, (std::map<int, std::vector<int>>{{1, {2}}, {2, {3}}}));
    EXPECT_EQ(p->main_on, (std::map<int, bool>{{1, true}, {2, true}, {3, false}, {4, true}, {5, true}}));
    EXPECT_EQ(p->pre_src, (std::set<int>{4}));
}

TEST_F(ProjectReader, ProjectNotesAndTrackComments) {
    auto p = plan_of(track("    NAME Drums\n") + track("    NAME Vox\n") + track("    NAME \"Vox: Lead\"\n") +
                     "  <NOTES 0 2\n    |Drums: kick and snare\n    |    room mic\n    |Vox: Lead: up front\n"
                     "    |Drums: again\n    |    still notes\n    |\n    |Take 3 is the one\n  >\n");
    EXPECT_EQ(p->tracks[0].strip.comment, std::optional<std::string>("kick and snare\nroom mic"));
    EXPECT_EQ(p->tracks[1].strip.comment, std::nullopt);
    EXPECT_EQ(p->tracks[2].strip.comment, std::optional<std::string>("up front"));
    EXPECT_EQ(p->project_notes,
              (std::vector<std::string>{"Drums: again", "    still notes", "", "Take 3 is the one"}));
    ASSERT_EQ(p->notes_wants.size(), 1u);
    EXPECT_EQ(p->notes_wants[0], NotesWant("Project notes", "Drums: again\n    still notes\n\nTake 3 is the one"));
    EXPECT_TRUE(has_note(*p, "project: its notes (4 line(s), 47 byte(s)) are written as the comment of the memory "
                             "location 'Project notes', which has no time (Pro Tools' Window > Memory Locations)"));

    auto two = plan_of("  <NOTES 0 2\n    |" + std::string(500, 'a') + "\n    |" + std::string(499, 'b') + "\n  >\n");
    ASSERT_EQ(two->notes_wants.size(), 2u);
    EXPECT_EQ(two->notes_wants[1].first, "Project notes 2 of 2");
    EXPECT_TRUE(has_note(*two, "project: its notes (2 line(s), 1000 byte(s)) are written as the comments of 2 memory "
                               "locations, 'Project notes 1 of 2' to '2 of 2', which have no time (Pro Tools' Window > "
                               "Memory Locations): a Pro Tools comment holds at most 999 characters"));
    auto sizes = [](const std::vector<std::string>& v) {
        std::vector<std::size_t> s;
        for (const auto& x : v) s.push_back(x.size());
        return s;
    };
    EXPECT_EQ(sizes(addnotes::chunks(std::string(2500, 'x'))), (std::vector<std::size_t>{999, 999, 502}));
    EXPECT_EQ(sizes(addnotes::chunks(std::string(999, 'x'))), (std::vector<std::size_t>{999}));
    EXPECT_TRUE(addnotes::chunks("\n  \n\n").empty());
    EXPECT_TRUE(plan_of("  <NOTES 0 2\n    |\n    |  \n  >\n")->notes_wants.empty());
    {
        Switch no_notes("SORVANT_NOTES", "0");
        auto q = plan_of("  <NOTES 0 2\n    |" + std::string(100, 'z') + "\n    |\n  >\n");
        EXPECT_TRUE(q->notes_wants.empty());
        EXPECT_EQ(whats(*q), std::vector<std::string>{"a line of the project notes that is no track's comment: '" +
                                                      std::string(80, 'z') + "'"});
    }
}

TEST_F(ProjectReader, LocationsOfASessionWithoutTracks) {
    auto p = plan_of("  MARKER 1 1 a\n  MARKER 2 2 b\n  MARKER 3 3 c\n  MARKER 4 4 r 1\n  MARKER 4 5 r 1\n"
                     "  <NOTES 0 2\n    |" + std::string(1500, 'n') + "\n  >\n");
    EXPECT_TRUE(p->makes_no_track());
    // The notes' own line goes, and so does the remark on the place a dropped marker was to take.
    auto located = [](const std::string& n) { return n.find(" is memory location ") != std::string::npos; };
    ASSERT_TRUE(std::any_of(p->notes.begin(), p->notes.end(), located));
    std::size_t kept_notes = p->notes.size() - 1 - static_cast<std::size_t>(std::count_if(p->notes.begin(), p->notes.end(), located));
    p->drop_locations();
    EXPECT_FALSE(std::any_of(p->notes.begin(), p->notes.end(), located));
    EXPECT_TRUE(p->markers.empty());
    EXPECT_TRUE(p->notes_wants.empty());
    EXPECT_EQ(p->notes.size(), kept_notes);
    EXPECT_EQ(whats(*p), (std::vector<std::string>{
                             "its 4 marker(s) are NOT written: the session holds no track, and a marker was taught on "
                             "sessions with tracks only",
                             "its notes (2 part(s)) are NOT written: the session holds no track, and a memory location "
                             "was taught on sessions with tracks only"}));
    p->drop_locations();
    EXPECT_EQ(p->not_written.size(), 2u);
    EXPECT_FALSE(plan_of("  MASTER_VOLUME 0.5 0\n")->makes_no_track());
    EXPECT_FALSE(plan_of(track("    NAME A\n"))->makes_no_track());
}

TEST_F(ProjectReader, EmptyProjectRules) {
    auto none = plan_of("");
    EXPECT_TRUE(none->tracks.empty());
    EXPECT_FALSE(none->deferred_refusal);
    {
        Switch s("SORVANT_EMPTYPROJECT", "0");
        EXPECT_EQ(refusal_of(""), "the project holds no track");
        EXPECT_EQ(refusal_of(track("    NAME Env\n    <PANENV\n      PT 0 0 0\n    >\n")),
                  "the project holds no track that plays an audio file (1 track(s) of other kinds: 'Env')");
    }
    {
        Switch s("SORVANT_MIDIFIRST", "0");
        auto p = plan_of(track("    NAME \"Audio 1\"\n    <PANENV\n      PT 0 0 0\n    >\n") +
                         track("    NAME \"Audio 1_\"\n    <PANENV\n      PT 0 0 0\n    >\n"));
        ASSERT_EQ(p->tracks.size(), 1u);
        EXPECT_EQ(p->tracks[0].n, 3);
        EXPECT_EQ(p->tracks[0].name, "Audio 1__");
        for (const auto& n : p->notes) EXPECT_EQ(n.find("holds no audio item"), std::string::npos) << n;
        EXPECT_EQ(p->not_written.back().second,
                  "the project holds no mono or stereo audio track: an EMPTY audio track 'Audio 1__' is added as the "
                  "session's last track (this program builds every session from an audio track on). Delete it in Pro "
                  "Tools if it is in the way");
        EXPECT_EQ(p->not_written.back().first, "project");
        Switch t("SORVANT_FIRSTAUDIO", "0");
        EXPECT_EQ(refusal_of(track("    NAME Env\n    <PANENV\n      PT 0 0 0\n    >\n")),
                  "the project holds no track that plays an audio file (1 track(s) of other kinds: 'Env')");
    }
}

TEST_F(ProjectReader, MelodyneArchive) {
    // "GNBKVAi" and two more bytes, in Base64 cut over two lines with a stray character.
    std::string ara = "  <ARA com.celemony.ara.chunk.13\n    <BIN\n      R05CS1ZB\n      aXh4!\n    >\n  >\n"
                      "  <ARASRC com.celemony.ara.chunk.13\n    src1 {ABC}\n    x\n  >\n";
    auto p = plan_of(ara);
    ASSERT_TRUE(p->ara_arc);
    EXPECT_EQ(*p->ara_arc, "GNBKVAixx");
    EXPECT_EQ(p->ara_src, (std::map<std::string, std::string>{{"SRC1", "{ABC}"}}));
    EXPECT_TRUE(p->unread_kinds.at("project").empty());
    auto twice = plan_of(ara + "  <ARA com.celemony.ara.chunk.13\n  >\n");
    EXPECT_FALSE(twice->ara_arc);
    EXPECT_EQ(twice->unread_kinds.at("project").at("<ARA"), 2);
    Switch off("SORVANT_ARA", "0");
    EXPECT_FALSE(plan_of(ara)->ara_arc);
}

}  // namespace
