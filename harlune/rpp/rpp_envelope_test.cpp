#include "harlune/rpp/rpp_envelope.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "harlune/stages/conversion.hpp"
#include "harlune/stages/stage_clips.hpp"

using namespace zud;

namespace {

// The envelope points in a project text.
int points_in(const std::string& text) {
    int n = 0;
    for (std::size_t at = text.find(" PT "); at != std::string::npos; at = text.find(" PT ", at + 1)) ++n;
    return n;
}

struct Fresh {
    Conversion s;
    Fresh() {
        s.session_rate = 48000;
    }
};

AutomationLane lane(std::vector<LanePoint> points, double initial = 0, bool ticks = false) {
    AutomationLane l;
    l.points = std::move(points);
    l.initial = initial;
    l.ticks = ticks;
    return l;
}

}  // namespace

TEST(Envelope, VolumeRampFollowsTheFaderLaw) {
    Fresh fresh;
    Conversion& s = fresh.s;
    RppOut out;
    // 0 dB to -30 dB, one second apart.
    // The count is that of the points written: the first, the lane's two and those between.
    const int written = write_envelope(s, out, "VOLENV2", lane({{0, 0}, {48000, -300}}), ENV_VOLUME, "    ", false);
    EXPECT_EQ(written, points_in(out.text()));
    EXPECT_EQ(written, 23);
    const std::string expected =
        "    <VOLENV2\n"
        "      ACT 1 -1\n"
        "      VIS 1 1 1\n"
        "      LANEHEIGHT 0 0\n"
        "      ARM 0\n"
        "      DEFSHAPE 0 -1 -1\n"
        "      PT 0.0000000000 1.000000000 0\n"
        "      PT 0.0000000000 1.000000000 0\n"
        "      PT 0.0541875000 0.851138038 0\n"
        "      PT 0.1083750000 0.716143410 0\n"
        "      PT 0.1625416667 0.609536897 0\n"
        "      PT 0.2167291667 0.518800039 0\n"
        "      PT 0.2709166667 0.441570447 0\n"
        "      PT 0.3251041667 0.371535229 0\n"
        "      PT 0.3792916667 0.316227766 0\n"
        "      PT 0.4334583333 0.269153480 0\n"
        "      PT 0.4876458333 0.226464431 0\n"
        "      PT 0.5418333333 0.192752491 0\n"
        "      PT 0.5960208333 0.164058977 0\n"
        "      PT 0.6502083333 0.139636836 0\n"
        "      PT 0.7043750000 0.117489755 0\n"
        "      PT 0.7585625000 0.100000000 0\n"
        "      PT 0.7930625000 0.085113804 0\n"
        "      PT 0.8275416667 0.071614341 0\n"
        "      PT 0.8620416667 0.060953690 0\n"
        "      PT 0.8965208333 0.051880004 0\n"
        "      PT 0.9310208333 0.044157045 0\n"
        "      PT 0.9655000000 0.037153523 0\n"
        "      PT 1.0000000000 0.031622777 0\n"
        "    >\n";
    EXPECT_EQ(out.text(), expected);
    EXPECT_NE(out.text().find(" 0.100000000 0\n"), std::string::npos);  // the -20 dB corner, on its nearest sample
    EXPECT_EQ(envelope_settings(s).volume_ramps_refined, 1u);
    EXPECT_EQ(envelope_settings(s).volume_ramp_points, 20u);
}

// Where REAPER's straight line in amplitude strays from the law's by a half tenth or more (across
// a bend, however close the two levels), the bends are points; within one segment of the law a
// step of up to 1.75 dB adds none; two samples apart, the sample between is a point.
TEST(Envelope, ABendBetweenCloseLevelsIsAPoint) {
    const std::vector<std::tuple<const char*, std::vector<LanePoint>, std::vector<std::string>>> rows = {
        {"-19.5 to -20.5 dB across the -20 dB bend", {{0, -195}, {4800, -205}}, {" 0.100000000 0\n"}},
        {"-39.6 to -40.4 dB across the -40 dB bend", {{0, -396}, {4800, -404}}, {" 0.010000000 0\n"}},
        {"-21 to -22.7 dB inside one segment", {{0, -210}, {4800, -227}}, {}},
        // The sample between two samples apart, which converted again is a step of its own.
        {"-40.1 to -40 dB two samples apart", {{0, -401}, {2, -400}}, {"PT 0.0000208333 "}},
    };
    for (const auto& [what, points, added] : rows) {
        SCOPED_TRACE(what);
        Fresh fresh;
        RppOut out;
        write_envelope(fresh.s, out, "VOLENV2", lane(points), ENV_VOLUME, "    ", false);
        EXPECT_EQ(std::count(out.text().begin(), out.text().end(), '\n'), 6 + 3 + static_cast<long>(added.size()) + 1) << out.text();
        for (const auto& a : added) EXPECT_NE(out.text().find(a), std::string::npos) << out.text();
    }
}

TEST(Envelope, SmallStepsAndClosePointsAddNothing) {
    Fresh fresh;
    Conversion& s = fresh.s;
    RppOut out;
    write_envelope(s, out, "VOLENV2", lane({{0, 0}, {48000, -10}, {48000, -300}}), ENV_VOLUME, "    ", false);
    EXPECT_EQ(std::count(out.text().begin(), out.text().end(), '\n'), 6 + 4 + 1);
    EXPECT_EQ(envelope_settings(s).volume_ramps_refined, 0u);
}

// A steep ramp's added points fall on whole samples, at the level the fader law gives there in
// the tenths a lane holds: a point between two samples plays a level no sample of the session
// has, and one between two tenths is another level once converted again. A tick lane's the same:
// converted again, its points are written at whole samples.
TEST(Envelope, RampPointsFallOnWholeSamples) {
    // -144 dB to -72 dB over 31 samples, from sample 12336: about 2.3 dB a sample, on the law's
    // bottom segment.
    const std::vector<std::tuple<const char*, std::vector<LanePoint>, bool, double>> rows = {
        {"in samples", {{12336, -1440}, {12367, -720}}, false, 120},
        {"in ticks at 120 BPM, 40 a sample", {{493440, -1440}, {494680, -720}}, true, 120},
        {"in ticks at 100 BPM, a third of a tick over 33 a sample", {{411200, -1440}, {412233, -720}}, true, 100},
    };
    for (const auto& [what, points, ticks, bpm] : rows) {
        SCOPED_TRACE(what);
        Fresh fresh;
        Conversion& s = fresh.s;
        s.session_tempo = bpm;
        RppOut out;
        write_envelope(s, out, "VOLENV2", lane(points, -1440, ticks), ENV_VOLUME, "    ", false);
        std::vector<std::pair<double, double>> pts;
        std::istringstream in(out.text());
        for (std::string line; std::getline(in, line);)
            if (std::istringstream l(line); line.find("PT ") != std::string::npos) {
                std::string tag;
                double t = 0, v = 0;
                l >> tag >> t >> v;
                pts.emplace_back(t, v);
            }
        ASSERT_GT(pts.size(), 10u);
        const double from = pts[1].first * 48000, to = pts.back().first * 48000;
        for (std::size_t k = 2; k + 1 < pts.size(); ++k) {
            const double at = pts[k].first * 48000;
            EXPECT_NEAR(at, std::round(at), 1e-4) << k;
            EXPECT_GT(pts[k].first, pts[k - 1].first) << k;
            // Linear in dB along the bottom segment, from -144 at the first point to -72 at the
            // second. (Below -100 dB the nine decimals written hold less than 0.01 dB, below -60 dB
            // less than a thousandth of a tenth.)
            const double want = -144 + (std::round(at) - from) / (to - from) * 72;
            const double db = 20 * std::log10(pts[k].second);
            if (want > -100) EXPECT_NEAR(db, want, 0.05 + 1e-6) << k;
            if (want > -60) EXPECT_NEAR(db * 10, std::round(db * 10), 1e-3) << k;
        }
    }
}

TEST(Envelope, ValuesByKindAndEmptyLanes) {
    Fresh fresh;
    Conversion& s = fresh.s;
    RppOut out;
    EXPECT_EQ(write_envelope(s, out, "VOLENV2", lane({}), ENV_VOLUME, "    ", false), 0);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(write_envelope(s, out, "DUALPANENV", lane({}, 100), ENV_DUAL_PAN, "    ", true), 1);
    EXPECT_EQ(out.text(),
              "    <DUALPANENV\n      ACT 1 -1\n      VIS 1 1 1\n      LANEHEIGHT 0 0\n      ARM 0\n      DEFSHAPE 0 -1 -1\n"
              "      PT 0.0000000000 -1.000000000 0\n    >\n");
    out = RppOut{};
    write_envelope(s, out, "MUTEENV", lane({{48000, 1}}, 0), ENV_MUTE, "  ", false);
    EXPECT_NE(out.text().find("  DEFSHAPE 1 -1 -1\n"), std::string::npos);
    EXPECT_NE(out.text().find("    PT 0.0000000000 1.000000000 1\n    PT 1.0000000000 0.000000000 1\n"), std::string::npos);
    out = RppOut{};
    write_envelope(s, out, "PANENV2", lane({{0, -100}, {24000, 50}}), ENV_PAN, "    ", false);
    EXPECT_NE(out.text().find("PT 0.0000000000 1.000000000 0\n      PT 0.5000000000 -0.500000000 0\n"), std::string::npos);
    // Ticks through the session tempo: 1920000 ticks at 120 BPM is one second.
    out = RppOut{};
    fresh.s.session_tempo = 120;
    write_envelope(s, out, "PANENV2", lane({{1920000, 0}}, 0, true), ENV_PAN, "    ", false);
    EXPECT_NE(out.text().find("PT 1.0000000000 0.000000000 0\n"), std::string::npos);
}

// Lane points, clip and marker times and warp spans turn ticks into seconds by one rule:
// the session tempo without tempo events, a point at a segment's start taking the segments
// before it.
TEST(Envelope, TickLanesTimedAsClipsAndWarps) {
    Fresh fresh;
    Conversion& s = fresh.s;
    s.session_tempo = 96;  // the ticks_per_minute left as it was: the session tempo counts
    for (bool with_map : {false, true}) {
        s.tables.tempo_events.clear();
        if (with_map) s.tables.tempo_events = {{0, 120}, {960000, 60}};
        const TempoContext tempo{&s.tables.tempo_events, s.session_tempo, s.session_rate};
        for (double tick : {0.0, 960000.0, 1440000.0}) {
            SCOPED_TRACE(testing::Message() << with_map << " " << tick);
            const double want = with_map ? (tick <= 960000 ? tick / 1920000 : 0.5 + (tick - 960000) / 960000)
                                         : tick * 60 / (96 * 960000.0);
            EXPECT_DOUBLE_EQ(lane_seconds(s, tick, true), want);
            EXPECT_DOUBLE_EQ(tick_seconds(s, tick), want);
            EXPECT_DOUBLE_EQ(ticks_to_seconds_from(tempo, 0, tick), want);
        }
    }
}

TEST(Envelope, ArmedOnlyOnTheFiveTrackLanes) {
    Fresh fresh;
    Conversion& s = fresh.s;
    envelope_settings(s).armed = 1;
    envelope_settings(s).active = 0;
    for (const char* name : {"VOLENV2", "PANENV2", "MUTEENV", "DUALPANENVL", "DUALPANENV", "MASTERVOLENV2", "VOLENV3", "AUXVOLENV 3"}) {
        RppOut out;
        write_envelope(s, out, name, lane({{0, 0}}), ENV_VOLUME, "    ", false);
        const bool armed = std::string(name).find("MASTER") == std::string::npos && std::string(name) != "VOLENV3" &&
                           std::string(name).find("AUX") == std::string::npos;
        EXPECT_NE(out.text().find(armed ? "ARM 1\n" : "ARM 0\n"), std::string::npos) << name;
        EXPECT_NE(out.text().find("ACT 0 -1\n"), std::string::npos) << name;
    }
}

TEST(Envelope, ReceiveLineAndItsEnvelopes) {
    Fresh fresh;
    Conversion& s = fresh.s;
    RppOut out;
    const AutomationLane muted = lane({}, 1);
    EXPECT_EQ(write_receive(s, out, 3, 1, nullptr, &muted, 0, -6, 0.5), 0);
    EXPECT_EQ(out.text(), "    AUXRECV 3 0 0.5011872336 0.5 1 0 0 0 0 -1:U 4177951 -1 ''\n");
    EXPECT_EQ(envelope_settings(s).sends_inactive_muted, 1u);
    // Unmuted, its MIDI still off: a send carries audio alone.
    out = RppOut{};
    write_receive(s, out, 3, 1, nullptr, nullptr, 0, -6, 0.5);
    EXPECT_EQ(out.text(), "    AUXRECV 3 0 0.5011872336 0.5 0 0 0 0 0 -1:U 4177951 -1 ''\n");

    out = RppOut{};
    const AutomationLane vol = lane({{0, 0}, {48000, -30}});
    const AutomationLane mute = lane({{48000, 1}});
    const int received = write_receive(s, out, 0, 0, &vol, &mute, 1, 0, 0);
    EXPECT_EQ(received, points_in(out.text()));
    EXPECT_TRUE(out.text().starts_with("    AUXRECV 0 3 1.0000000000 0 0 0 1 0 0 -1:U 4177951 -1 ''\n    <AUXVOLENV 0\n"));
    EXPECT_NE(out.text().find("    <AUXMUTEENV 0\n"), std::string::npos);

    // A send at -10 dB under its level lane: the envelope holds the level, which REAPER multiplies by the
    // receive's, so the receive is at unity, or at what its pan adds alone.
    const AutomationLane level = lane({{0, -100}, {48000, -200}}, -100);
    for (const auto& [shift, head] : {std::pair{0.0, "    AUXRECV 2 0 1.0000000000 0 0 0 0 0 0 "},
                                      std::pair{-1.5, "    AUXRECV 2 0 0.8413951416 0.3 0 0 0 0 0 "}}) {
        out = RppOut{};
        write_receive(s, out, 2, 1, &level, nullptr, 0, -10 + shift, shift == 0 ? 0 : 0.3, 0, shift);
        EXPECT_TRUE(out.text().starts_with(head)) << out.text();
        EXPECT_NE(out.text().find("      PT 0.0000000000 0.316227766 0\n"), std::string::npos) << out.text();
    }
}
