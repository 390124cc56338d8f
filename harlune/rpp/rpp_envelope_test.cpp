#include "harlune/rpp/rpp_envelope.hpp"

#include <gtest/gtest.h>

#include "harlune/stages/state.hpp"

using namespace zud;

namespace {

struct Fresh {
    Fresh() {
        reset_state();
        state().session_rate = 48000;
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
    RppOut out;
    // 0 dB to -30 dB, one second apart.
    EXPECT_EQ(write_envelope(out, "VOLENV2", lane({{0, 0}, {48000, -300}}), ENV_VOLUME, "    ", false), 2);
    const std::string expected =
        "    <VOLENV2\n"
        "      ACT 1 -1\n"
        "      VIS 1 1 1\n"
        "      LANEHEIGHT 0 0\n"
        "      ARM 0\n"
        "      DEFSHAPE 0 -1 -1\n"
        "      PT 0.0000000000 1.000000000 0\n"
        "      PT 0.0000000000 1.000000000 0\n"
        "      PT 0.0541834213 0.848342898 0\n"
        "      PT 0.1083668426 0.719685673 0\n"
        "      PT 0.1625502639 0.610540230 0\n"
        "      PT 0.2167336851 0.517947468 0\n"
        "      PT 0.2709171064 0.439397056 0\n"
        "      PT 0.3251005277 0.372759372 0\n"
        "      PT 0.3792839490 0.316227766 0\n"
        "      PT 0.4334673703 0.268269580 0\n"
        "      PT 0.4876507916 0.227584593 0\n"
        "      PT 0.5418342129 0.193069773 0\n"
        "      PT 0.5960176341 0.163789371 0\n"
        "      PT 0.6502010554 0.138949549 0\n"
        "      PT 0.7043844767 0.117876863 0\n"
        "      PT 0.7585678980 0.100000000 0\n"
        "      PT 0.7930581983 0.084834290 0\n"
        "      PT 0.8275484986 0.071968567 0\n"
        "      PT 0.8620387989 0.061054023 0\n"
        "      PT 0.8965290991 0.051794747 0\n"
        "      PT 0.9310193994 0.043939706 0\n"
        "      PT 0.9655096997 0.037275937 0\n"
        "      PT 1.0000000000 0.031622777 0\n"
        "    >\n";
    EXPECT_EQ(out.text(), expected);
    EXPECT_NE(out.text().find(" 0.100000000 0\n"), std::string::npos);  // the -20 dB breakpoint
    EXPECT_EQ(envelope_settings().volume_ramps_refined, 1u);
    EXPECT_EQ(envelope_settings().volume_ramp_points, 20u);
}

TEST(Envelope, SmallStepsAndClosePointsAddNothing) {
    Fresh fresh;
    RppOut out;
    write_envelope(out, "VOLENV2", lane({{0, 0}, {48000, -10}, {48000, -300}}), ENV_VOLUME, "    ", false);
    EXPECT_EQ(std::count(out.text().begin(), out.text().end(), '\n'), 6 + 4 + 1);
    EXPECT_EQ(envelope_settings().volume_ramps_refined, 0u);
}

TEST(Envelope, ValuesByKindAndEmptyLanes) {
    Fresh fresh;
    RppOut out;
    EXPECT_EQ(write_envelope(out, "VOLENV2", lane({}), ENV_VOLUME, "    ", false), 0);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(write_envelope(out, "DUALPANENV", lane({}, 100), ENV_DUAL_PAN, "    ", true), 0);
    EXPECT_EQ(out.text(),
              "    <DUALPANENV\n      ACT 1 -1\n      VIS 1 1 1\n      LANEHEIGHT 0 0\n      ARM 0\n      DEFSHAPE 0 -1 -1\n"
              "      PT 0.0000000000 -1.000000000 0\n    >\n");
    out = RppOut{};
    write_envelope(out, "MUTEENV", lane({{48000, 1}}, 0), ENV_MUTE, "  ", false);
    EXPECT_NE(out.text().find("  DEFSHAPE 1 -1 -1\n"), std::string::npos);
    EXPECT_NE(out.text().find("    PT 0.0000000000 1.000000000 1\n    PT 1.0000000000 0.000000000 1\n"), std::string::npos);
    out = RppOut{};
    write_envelope(out, "PANENV2", lane({{0, -100}, {24000, 50}}), ENV_PAN, "    ", false);
    EXPECT_NE(out.text().find("PT 0.0000000000 1.000000000 0\n      PT 0.5000000000 -0.500000000 0\n"), std::string::npos);
    // Ticks through the session tempo: 1920000 ticks at 120 BPM is one second.
    out = RppOut{};
    state().session_tempo = 120;
    write_envelope(out, "PANENV2", lane({{1920000, 0}}, 0, true), ENV_PAN, "    ", false);
    EXPECT_NE(out.text().find("PT 1.0000000000 0.000000000 0\n"), std::string::npos);
}

TEST(Envelope, ArmedOnlyOnTheFiveTrackLanes) {
    Fresh fresh;
    envelope_settings().armed = 1;
    envelope_settings().active = 0;
    for (const char* name : {"VOLENV2", "PANENV2", "MUTEENV", "DUALPANENVL", "DUALPANENV", "MASTERVOLENV2", "VOLENV3", "AUXVOLENV 3"}) {
        RppOut out;
        write_envelope(out, name, lane({{0, 0}}), ENV_VOLUME, "    ", false);
        const bool armed = std::string(name).find("MASTER") == std::string::npos && std::string(name) != "VOLENV3" &&
                           std::string(name).find("AUX") == std::string::npos;
        EXPECT_NE(out.text().find(armed ? "ARM 1\n" : "ARM 0\n"), std::string::npos) << name;
        EXPECT_NE(out.text().find("ACT 0 -1\n"), std::string::npos) << name;
    }
}

TEST(Envelope, ReceiveLineAndItsEnvelopes) {
    Fresh fresh;
    RppOut out;
    const AutomationLane muted = lane({}, 1);
    EXPECT_EQ(write_receive(out, 3, 1, nullptr, &muted, 0, -6, 0.5), 0);
    EXPECT_EQ(out.text(), "    AUXRECV 3 0 0.5011872336 0.5 1 0 0 0 0 -1:U 4177951 -1 ''\n");
    EXPECT_EQ(envelope_settings().sends_inactive_muted, 1u);

    out = RppOut{};
    const AutomationLane vol = lane({{0, 0}, {48000, -30}});
    const AutomationLane mute = lane({{48000, 1}});
    EXPECT_EQ(write_receive(out, 0, 0, &vol, &mute, 1, 0, 0), 3);
    EXPECT_TRUE(out.text().starts_with("    AUXRECV 0 3 1.0000000000 0 0 0 1 0 0 -1:U 4177951 -1 ''\n    <AUXVOLENV 0\n"));
    EXPECT_NE(out.text().find("    <AUXMUTEENV 0\n"), std::string::npos);
}
