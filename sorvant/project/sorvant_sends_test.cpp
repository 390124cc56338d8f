#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "common/text.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/project/sorvant_balance.hpp"
#include "sorvant/project/sorvant_mix.hpp"
#include "sorvant/session/stripvalues.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"
#include "sorvant/testing/sorvant_reader_testing.hpp"

namespace {

using namespace sorvant;
using common::cfmt;
using common::repr_text;
using reader_testing::has_note;
using reader_testing::kind_of;
using reader_testing::Switch;
using reader_testing::track;
using reader_testing::whats;

// Under PANLAWFLAGS 3 and a 0 dB law REAPER plays a mono track panned p at 1 on the side it is
// panned to and 1 - |p| on the other.
const std::string LAW0 = "  PANLAW 1\n  PANLAWFLAGS 3\n";

std::string recv(const std::string& values) { return "    AUXRECV " + values + "\n"; }

struct Sends : ::testing::Test {
    void SetUp() override {
        sorvant_testing::started();
        sorvant_testing::put(d / "m.wav", item_testing::wav(1, 48000, 24, 48000));
        sorvant_testing::put(d / "st.wav", item_testing::wav(2, 48000, 24, 48000));
        sorvant_testing::put(d / "w6.wav", item_testing::wav(6, 48000, 24, 48000));
    }
    sorvant_testing::TempDir d;
    std::unique_ptr<Plan> plan(const std::string& lines) { return item_testing::plan_in(d.path(), lines); }
    // A track that plays the file.
    std::string playing(const std::string& name, const std::string& file, const std::string& lines = "") {
        return track("    NAME " + name + "\n" + lines +
                     item_testing::item_block("      POSITION 0\n      LENGTH 1\n" + item_testing::source(d / file)));
    }
};

const SendEntry& only_send(const Plan& p) {
    EXPECT_EQ(p.auxes.size(), 1u);
    EXPECT_EQ(p.auxes.at(0).sends.size(), 1u);
    return p.auxes.at(0).sends.at(0);
}

// The lines filed at the aux track's place.
std::vector<std::string> lines_at(const Plan& p, const std::string& where) {
    std::vector<std::string> v;
    for (const auto& [w, what] : p.not_written)
        if (w == where) v.push_back(what);
    return v;
}

// Tracks of a pan law of their own plan as a project of that law would: a wide track's returns,
// an aux track's fader and balance, a mono track's send after its pan and from dual pan knobs.
TEST_F(Sends, TracksOfTheirOwnLawPlanAsAProjectOfThatLaw) {
    sorvant_testing::put(d / "w6.wav", item_testing::wav(6, 48000, 24, 48000));
    const std::string verb = "    NAME Verb\n    VOLPAN 0.8 0.3 L -1 1\n" + recv("0 0 0.5 0 0 0 0 0 0 -1:U 0 -1 ''");
    struct Case {
        const char* what;
        std::string tracks;  // each track's own law at L
    } cases[] = {
        {"a wide track's returns", playing("Drums", "w6.wav", "    VOLPAN 0.5 0 L -1 1\n")},
        {"a wide track's send", playing("Drums", "w6.wav", "    VOLPAN 0.5 0 L -1 1\n") + track(verb)},
        {"an aux track's fader and balance", playing("Vox", "m.wav", "    VOLPAN 1 0 L -1 1\n") + track(verb)},
        {"a mono track's send after its pan", playing("Vox", "m.wav", "    VOLPAN 0.7 -0.4 L -1 1\n") + track(verb)},
        {"a mono track's send from dual pan knobs", playing("Vox", "m.wav", "    VOLPAN 0.7 0 L -0.6 0.2\n    PANMODE 6\n") + track(verb)},
        {"a mono track's pre-fader send", playing("Vox", "m.wav", "    VOLPAN 0.7 -0.4 L -1 1\n") +
                                             track("    NAME Verb\n    VOLPAN 0.8 0.3 L -1 1\n" + recv("0 3 0.5 0 0 0 0 0 0 -1:U 0 -1 ''"))},
    };
    auto with_law = [](std::string text, const std::string& law) {
        for (auto at = text.find(" L -"); at != std::string::npos; at = text.find(" L -", at)) text.replace(at + 1, 1, law);
        return text;
    };
    // What the plan writes of the mix.
    auto written = [](const Plan& p) {
        std::string out;
        for (const auto& t : p.tracks) out += cfmt("track %s vol %d pan %d k %.6f\n", t.name.c_str(), t.mix.vol.value_or(0), t.mix.pan.value_or(0), t.k);
        for (const auto& w : p.wides)
            for (const auto& r : w.returns) out += cfmt("return %s pan %d fader %d\n", r.name.c_str(), r.pan, r.fader);
        for (const auto& a : p.auxes) {
            out += cfmt("aux %s vol %d knobs %d %d\n", a.name.c_str(), a.vol, a.knobs ? a.knobs->first : 0, a.knobs ? a.knobs->second : 0);
            for (const auto& e : a.sends) out += cfmt("  send %s level %d pan %d pre %d\n", e.track.c_str(), e.level, e.pan, e.pre ? 1 : 0);
        }
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto own = plan("  PANLAW 0.70710678\n  PANLAWFLAGS 3\n" + with_law(c.tracks, "1"));
        const auto project = plan(LAW0 + with_law(c.tracks, "-1"));
        EXPECT_EQ(written(*own), written(*project));
    }
}

TEST_F(Sends, MonoSendsPlayTheSidesReaperPlays) {
    struct Case {
        std::string src;   // the sending track's own lines
        std::string recv;  // the receive's values
        int level, pan;
        bool pre = false, mute = false, wk = false;
    } cases[] = {
        // A source at -inf: its fader carries no pan-law factor (k is 1), as in the measured rules.
        {"    VOLPAN 0 0\n", "0 0 0.5 0 0 0 0 0 0 -1:U 0 -1 ''", -30, 0, false, false, true},
        {"    VOLPAN 0 0\n", "0 0 0.5 0.5 0 0 0 0 0 -1:U 0 -1 ''", -51, 41},
        {"    VOLPAN 0 0.5\n", "0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''", 10, 41, false, false, true},
        {"    VOLPAN 0 0\n", "0 0 0.5 0 0", -30, 0, false, false, true},
        // A source at 0 dB: its fader is written 3.01 dB up for the project's 0 dB law (k is
        // 1.41421), and the post-fader send leaves after it.
        {"", "0 0 0.5 0 0", -60, 0, false, false, true},
        {"", "0 0 1 0 0", 0, 0, false, false, true},
        {"    VOLPAN 1 -1\n", "0 3 1 0 0 0 0 0 0 -1:U 0 -1 ''", 30, 0, true, false, true},
        {"", "0 3 1 1 0 0 0 0 0 -1:U 0 -1 ''", 0, 100, true},
        {"    VOLPAN 1 0.3\n", "0 1 1 -0.25 0 0 0 0 0 -1:U 0 -1 ''", 19, -18, true},
        {"", "0 0 0 0 0", stripvalues::BOTTOM, 0, false, false, true},
        {"", "0 3 0.0000003 0 0", stripvalues::BOTTOM, 0, true, false, true},
        // Dual pan: each knob pans the track as a mono track, and the two add up.
        {"    PANMODE 6\n    VOLPAN 0 0.7 -1 -1 1\n", "0 0 1 0 0", 30, 0, false, false, true},
        {"    PANMODE 6\n    VOLPAN 0 0 -1 -0.5 0.5\n", "0 0 1 0 0", 65, 0, false, false, true},
        // A muted track: its pre-fader send is muted, its post-fader one is not.
        {"    MUTESOLO 1 0 0\n", "0 3 1 0 0", 30, 0, true, true, true},
        {"    MUTESOLO 1 0 0\n", "0 0 1 0 0", 0, 0, false, false, true},
        {"", "0 0 1 0 1", 0, 0, false, true, true},
    };
    for (const auto& c : cases) {
        auto p = plan(LAW0 + playing("Src", "m.wav", c.src) + track("    NAME Verb\n" + recv(c.recv)));
        const SendEntry& e = only_send(*p);
        EXPECT_EQ(std::make_pair(e.level, e.pan), std::make_pair(c.level, c.pan)) << c.src << c.recv;
        EXPECT_EQ(e.pre, c.pre) << c.recv;
        EXPECT_EQ(e.mute, c.mute) << c.src << c.recv;
        EXPECT_FALSE(e.stereo);
        EXPECT_EQ(e.wk.has_value(), c.wk) << c.recv;
        EXPECT_EQ(e.note.has_value(), c.wk) << c.recv;
        EXPECT_EQ(p->auxes[0].bus, "Bus 9-10");
        // The track's bare receive line is taken back: the note tells what was written.
        EXPECT_TRUE(lines_at(*p, "track 2 'Verb'").empty()) << c.recv;
    }
    auto p = plan(LAW0 + playing("Src", "m.wav", "    VOLPAN 0 0\n") +
                  track("    NAME Verb\n" + recv("0 0 0.5 0 0 0 0 0 0 -1:U 0 -1 ''")));
    EXPECT_EQ(*only_send(*p).note,
              "track 2 'Verb': receive from track 1 'Src' (post-fader, -6.02 dB, pan +0%): REAPER plays -6.02 dB left "
              "and -6.02 dB right of it through this track (measured rule); written as a post-fader send at -3.0 dB, "
              "pan 0");
    // The pre-fader send of a muted track says why it is muted.
    auto m = plan(LAW0 + playing("Src", "m.wav", "    MUTESOLO 1 0 0\n") + track("    NAME Verb\n" + recv("0 3 1 0 0")));
    EXPECT_TRUE(m->notes.back().ends_with(", MUTED (the sending track is muted and the send is pre-fader)"))
        << m->notes.back();
}

TEST_F(Sends, ReceivesThatAreNotWritten) {
    struct Case {
        std::string src, recvs;
        std::string line;  // the first line at the aux track's place, after "receive from track 1: "
    } cases[] = {
        {"    PANMODE 5\n", recv("0 3 1 0 0"), "the sending track's pan mode is 5, not measured"},
        {"    PANMODE 5\n", recv("0 2 1 0 0"), "the sending track's pan mode is 5, not measured"},
        {"    PANMODE 3\n", recv("0 2 1 0 0"), "receive mode 2"},
        {"", recv("0 0 1 0 0 0 0 0 2 -1 0 -1"), "mono sum, phase or other channels than 1 and 2 (0 0 0 2)"},
        {"", recv("0 0 1 0") + recv("0 0 1 0 0"),
         "a receive line of 4 value(s), where its track, mode, level, pan and mute are five: not written"},
        {"", recv("0 0 1 0 0") + recv("0 3 1 0 0"), "a second receive from the same track"},
    };
    for (const auto& c : cases) {
        auto p = plan(LAW0 + playing("Src", "m.wav", c.src) + track("    NAME Verb\n" + c.recvs));
        const auto lines = lines_at(*p, "track 2 'Verb'");
        ASSERT_FALSE(lines.empty()) << c.recvs;
        EXPECT_EQ(lines.front(), "receive from track 1: " + c.line) << c.recvs;
    }
    // Dual pan at knobs the switch leaves out is a pan mode not measured.
    {
        Switch s("SORVANT_DUALMONO", "0");
        auto p = plan(LAW0 + playing("Src", "m.wav", "    PANMODE 6\n    VOLPAN 1 0 -1 -0.5 0.5\n") +
                      track("    NAME Verb\n" + recv("0 0 1 0 0")));
        EXPECT_TRUE(p->auxes.empty());
        EXPECT_EQ(lines_at(*p, "track 2 'Verb'"),
                  std::vector<std::string>{"receive from track 1: the sending track's pan mode is 6, not measured"});
        // The not-made entry names the track; its bare line is gone, the refusal stays.
        ASSERT_EQ(p->not_made.size(), 1u);
        EXPECT_EQ(p->not_made[0].why, "1 receive(s) (none of its receives is one this tool writes)");
    }
    // A receive level too large to hold is written at the top, with its line.
    auto p = plan(LAW0 + playing("Src", "m.wav", "    VOLPAN 0 0\n") + track("    NAME Verb\n" + recv("0 0 4.0 0 0")));
    EXPECT_EQ(only_send(*p).level, stripvalues::VOL_MAX);
    const NotWritten top{"track 2 'Verb'", "receive from track 1: needs a send at +15.1 dB, above the top of a Pro Tools "
                                           "send; written at +12.0 dB"};
    EXPECT_EQ(lines_at(*p, top.first), std::vector<std::string>{top.second});
    EXPECT_EQ(kind_of(*p, top), DIFF);
    auto huge = plan(LAW0 + playing("Src", "m.wav") + track("    NAME Verb\n" + recv("0 3 1e300 0 0")));
    EXPECT_EQ(only_send(*huge).level, stripvalues::VOL_MAX);
    // A track that is not one the session has.
    auto q = plan(LAW0 + track("    NAME Gone\n    <PANENV\n      PT 0 0 0\n    >\n") +
                  playing("Src", "m.wav") + track("    NAME Verb\n" + recv("0 0 1 0 0") + recv("1 0 1 0 0")));
    EXPECT_EQ(lines_at(*q, "track 3 'Verb'"),
              std::vector<std::string>{"receive from track 1: that track is not one the session has (an aux track, a "
                                       "MIDI track or a track that was not made)"});
    EXPECT_EQ(only_send(*q).track, "Src");
}

TEST_F(Sends, StereoSends) {
    struct Case {
        std::string src, recv;
        std::optional<std::string> refused;  // the line after "receive from track 1: "
        int level = 0;
        bool pre = false, mute = false;
        std::pair<int, int> knobs{-100, 100};
    } cases[] = {
        {"", "0 0 0.5 0 0", std::nullopt, -60},
        {"    VOLPAN 1 0.3\n", "0 3 1 0 0", std::nullopt, 0, true},
        {"    PANMODE 6\n    VOLPAN 1 0 -1 -1 1\n", "0 0 1 0 0", std::nullopt, 0},
        {"    MUTESOLO 1 0 0\n", "0 1 1 0 0", std::nullopt, 0, true, true},
        {"    MUTESOLO 1 0 0\n", "0 0 1 0 0", std::nullopt, 0},
        {"", "0 2 1 0 0", "receive mode 2"},
        {"", "0 0 5.62 0 0", std::nullopt, stripvalues::VOL_MAX},
    };
    for (const auto& c : cases) {
        auto p = plan(LAW0 + playing("Src", "st.wav", c.src) + track("    NAME Verb\n" + recv(c.recv)));
        if (c.refused) {
            EXPECT_TRUE(p->auxes.empty()) << c.src << c.recv;
            EXPECT_EQ(lines_at(*p, "track 2 'Verb'"), std::vector<std::string>{"receive from track 1: " + *c.refused})
                << c.src << c.recv;
            continue;
        }
        const SendEntry& e = only_send(*p);
        EXPECT_TRUE(e.stereo);
        EXPECT_EQ(e.level, c.level) << c.src << c.recv;
        EXPECT_EQ(e.pre, c.pre) << c.recv;
        EXPECT_EQ(e.mute, c.mute) << c.src << c.recv;
        EXPECT_EQ(e.knobs, c.knobs);
        EXPECT_EQ(e.pan, 0);
    }
    // A post-fader receive from a balance leaves from the track's build, one mono send from each
    // of its aux tracks; where no build may carry it, it is not written.
    const std::string bal = LAW0 + playing("Src", "st.wav", "    VOLPAN 1 0.3\n") + track("    NAME Verb\n" + recv("0 0 1 0 0"));
    auto b = plan(bal);
    ASSERT_TRUE(b->tracks.at(0).balsplit);
    const auto& bs = b->auxes.at(0).sends;
    ASSERT_EQ(bs.size(), 2u);
    EXPECT_EQ(std::make_tuple(bs[0].track, bs[0].pan, bs[0].viabuild, bs[0].stereo),
              std::make_tuple(std::string("Src (L)"), -100, true, false));
    EXPECT_EQ(std::make_tuple(bs[1].track, bs[1].pan, bs[1].level), std::make_tuple(std::string("Src (R)"), 100, 0));
    {
        Switch s("SORVANT_BUILDSEND", "0");
        auto r = plan(bal);
        EXPECT_TRUE(r->auxes.empty());
        EXPECT_EQ(lines_at(*r, "track 2 'Verb'"),
                  std::vector<std::string>{"receive from track 1: a post-fader send from a stereo track that is panned "
                                           "off center (REAPER sends what the pan leaves; a Pro Tools send leaves the "
                                           "track before its pan): not written"});
    }
    // Stereo pan at a width other than 1 is off center: the send takes the track's own knobs, or,
    // where those are not taken, is not written.
    const std::string narrow = "    PANMODE 5\n    WIDTH 0.5\n";
    auto w = plan(LAW0 + playing("Src", "st.wav", narrow) + track("    NAME Verb\n" + recv("0 0 1 0 0")));
    const Mix& mix = w->tracks.at(0).mix;
    ASSERT_TRUE(mix.panl || mix.panr);
    EXPECT_EQ(only_send(*w).knobs, std::make_pair(mix.panl.value_or(-100), mix.panr.value_or(100)));
    {
        Switch s("SORVANT_STSENDPAN", "0");
        EXPECT_TRUE(plan(LAW0 + playing("Src", "st.wav", narrow) + track("    NAME Verb\n" + recv("0 0 1 0 0")))->auxes.empty());
    }
    {
        Switch s("SORVANT_WIDTHSEND", "0");
        EXPECT_EQ(only_send(*plan(LAW0 + playing("Src", "st.wav", narrow) + track("    NAME Verb\n" + recv("0 0 1 0 0"))))
                      .knobs,
                  std::make_pair(-100, 100));
    }
    // A receive's own pan on a stereo source is named: the send is centred.
    auto p = plan(LAW0 + playing("Src", "st.wav") + track("    NAME Verb\n" + recv("0 0 1 0.5 0")));
    EXPECT_EQ(only_send(*p).knobs, (std::pair<int, int>{-100, 100}));
    EXPECT_EQ(lines_at(*p, "track 2 'Verb'"),
              std::vector<std::string>{"receive from track 1: the send's pan +50% on a stereo source (Pro Tools' send "
                                       "has two pan knobs and nothing that plays REAPER's pan of a stereo signal): the "
                                       "send is written CENTERED, its knobs hard left and right"});
    EXPECT_TRUE(has_note(*p, "track 2 'Verb': receive from stereo track 1 'Src' (post-fader, +0.00 dB): written as a "
                             "post-fader send at +0.0 dB, its two knobs hard left and right"));
}

// A post-fader receive from a stereo track in balance takes what the balance leaves, whether the
// pan stands still or moves by its envelope: it leaves from the build's two aux tracks, or, where
// the build does not carry it (a send pan of its own), it is not written. A pre-fader receive, and
// one from a track whose envelope holds it centred, leave from the track itself. Sides moved by a
// stereo pan, width or dual pan envelope are alike: where no build of the moving sides is asked
// for, the send is not written; where one is, the send leaves the track at its own knobs and is
// named as not moved, the build made or not.
// An aux track of no master send that is not made: nothing of its output is said, as it has none.
TEST_F(Sends, AnAuxTrackNotMadeSaysNothingOfItsMainOutput) {
    const struct {
        const char* what;
        std::string src, recvs;
    } cases[] = {
        {"a receive mode not written", "", recv("0 2 1 0 0")},
        {"a pan mode not measured", "    PANMODE 5\n", recv("0 3 1 0 0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = plan(LAW0 + playing("Src", "m.wav", c.src) + track("    NAME Print\n    MAINSEND 0 0\n" + c.recvs));
        ASSERT_EQ(p->not_made.size(), 1u);
        EXPECT_EQ(p->not_made[0].name, "Print");
        for (const auto& line : lines_at(*p, "track 2 'Print'")) EXPECT_EQ(line.find("master send"), std::string::npos) << line;
    }
}

// No aux track is written solo safe: a solo-defeated return is named by its solo defeat, and one
// fed by a soloed track is named as muted while the solo stands; neither line where neither holds.
TEST_F(Sends, AuxTracksASoloMutes) {
    const std::string DEFEAT = "it is written as an aux track: NOT written: its solo defeat (this tool sets solo safe "
                               "on audio tracks only): while a track is soloed the session MUTES it, where the project "
                               "plays it";
    const std::string FED = "it is written as an aux track that is not solo safe: while 'Vox' stays soloed the session "
                            "MUTES it, where the project plays the soloed track's send into it";
    const struct {
        const char* what;
        const char *vox, *verb;
        std::vector<std::string> told;
    } cases[] = {
        {"a soloed track into a solo-defeated return", "0 2 0", "0 0 1", {DEFEAT}},
        {"a soloed track into a plain return", "0 2 0", "0 0 0", {FED}},
        {"a solo-defeated return, nothing soloed", "0 0 0", "0 0 1", {DEFEAT}},
        {"nothing soloed or defeated", "0 0 0", "0 0 0", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = plan(playing("Vox", "m.wav", cfmt("    MUTESOLO %s\n", c.vox)) +
                      track(cfmt("    NAME Verb\n    MUTESOLO %s\n", c.verb) + recv("0 0 0.3 0 0")));
        ASSERT_EQ(p->auxes.size(), 1u);
        std::vector<std::string> told;
        for (const auto& line : lines_at(*p, "track 2 'Verb'"))
            if (line.find("solo") != std::string::npos) told.push_back(line);
        EXPECT_EQ(told, c.told);
    }
}

TEST_F(Sends, APostFaderSendFromABalanceLeavesAfterItStaticOrMoving) {
    const std::string moving = "    <PANENV2\n      ACT 1 -1\n      PT 0 0 0\n      PT 0.5 -0.6 0\n    >\n";
    const std::string flat = "    <PANENV2\n      ACT 1 -1\n      PT 0 0 0\n      PT 0.5 0 0\n    >\n";
    auto env = [](const char* tag, double from, double to) {
        return cfmt("    <%s\n      ACT 1 -1\n      PT 0 %g 0\n      PT 0.5 %g 0\n    >\n", tag, from, to);
    };
    // Both sides drawn in alike: one fader serves them, written on the knobs.
    const std::string dual_in = "    PANMODE 6\n" + env("DUALPANENVL", 1, 0.5) + env("DUALPANENV", -1, -0.5);
    const std::string dual_left = "    PANMODE 6\n" + env("DUALPANENVL", 1, 0.2);
    const std::string dual_off = "    PANMODE 6\n    VOLPAN 1 0 -1 -0.5 0.5\n" + env("DUALPANENVL", 1, 0.2);
    const std::string stpan = "    PANMODE 5\n" + env("PANENV2", 0, -0.6);
    const std::string stwidth = "    PANMODE 5\n" + env("WIDTHENV2", 1, 0.3);
    const std::string dual_rest = "    PANMODE 6\n" + env("DUALPANENVL", 1, 1);
    auto unmoved = [](const char* knobs, const std::string& what) {
        return std::string("its post-fader send to 'Verb' leaves the track itself with its two knobs ") + knobs +
               ": the aux receives the two sides as they are, NOT moved by " + what +
               " (a send that follows automated pan was not taught)";
    };
    const std::string off_center =
        "a post-fader send from a stereo track that is panned off center (REAPER sends what the pan leaves; a Pro Tools "
        "send leaves the track before its pan): not written";
    // The refusal names the envelopes that move the sides by REAPER's names of them.
    auto moved = [](const std::string& what) {
        return "a post-fader send from a stereo track whose " + what +
               " (REAPER sends what the pan leaves; a Pro Tools send leaves the track before its pan): not written";
    };
    const std::string pan_moved = moved("Pan envelope moves it off center");
    const std::string sides = " its sides from where its knobs put them";
    struct Case {
        const char* what;
        std::string src, recv;
        std::vector<std::string> from;  // the tracks the sends leave from; none where refused
        std::optional<std::string> refused;
        const char* off = nullptr;  // a switch turned off
        bool taken = false;         // a track after the receiving one holds the build's left name
        std::optional<std::string> named;  // the line at the sending track
    } cases[] = {
        {"static pan", "    VOLPAN 1 -0.6\n", "0 0 1 0 0", {"Src (L)", "Src (R)"}, std::nullopt},
        {"static pan, a send pan", "    VOLPAN 1 -0.6\n", "0 0 1 0.2 0", {}, off_center},
        {"pan envelope", moving, "0 0 1 0 0", {"Src (L)", "Src (R)"}, std::nullopt},
        {"pan envelope, a send pan", moving, "0 0 1 0.2 0", {}, pan_moved},
        {"pan envelope, a pre-fader send with a pan", moving, "0 3 1 0.2 0", {"Src"}, std::nullopt},
        {"an envelope held at the center, a send pan", flat, "0 0 1 0.2 0", {"Src"}, std::nullopt},
        {"dual pan envelopes written on the knobs", dual_in, "0 0 1 0 0", {"Src"}, std::nullopt, nullptr, false,
         unmoved("hard left and right", "its Pan (Left) and Pan (Right) envelopes")},
        {"dual pan envelopes, a pre-fader send", dual_in, "0 3 1 0 0", {"Src"}, std::nullopt},
        {"dual pan envelopes at rest", dual_rest, "0 0 1 0 0", {"Src"}, std::nullopt},
        {"dual pan envelopes, no build of the sides", dual_left, "0 0 1 0 0", {"Src"}, std::nullopt, "SORVANT_DUALENVBUILD",
         false, unmoved("hard left and right", "its Pan (Left) envelope")},
        {"dual pan envelopes off the knobs' rest, not written", dual_off, "0 0 1 0 0", {}, off_center,
         "SORVANT_DUALENVBUILD"},
        {"stereo pan under a pan envelope, no build", stpan, "0 0 1 0 0", {}, pan_moved, "SORVANT_STPANENVBUILD"},
        {"stereo pan under a width envelope, no build", stwidth, "0 0 1 0 0", {}, moved("Width envelope moves" + sides),
         "SORVANT_STPANENVBUILD"},
        {"dual pan envelopes built", dual_left, "0 0 1 0 0", {"Src"}, std::nullopt, nullptr, false,
         unmoved("hard left and right", "dual pan envelope(s) DUALPANENVL (2 point(s))")},
        {"dual pan envelopes off the knobs' rest, built", dual_off, "0 0 1 0 0", {"Src"}, std::nullopt, nullptr, false,
         unmoved("at -41 and +41", "dual pan envelope(s) DUALPANENVL (2 point(s))")},
        {"stereo pan under a pan envelope, its build's names taken", stpan, "0 0 1 0 0", {"Src"}, std::nullopt, nullptr,
         true, unmoved("hard left and right", "a pan envelope of 2 point(s)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<Switch> off;
        if (c.off) off.emplace(c.off, "0");
        auto p = plan(LAW0 + playing("Src", "st.wav", c.src) + track("    NAME Verb\n" + recv(c.recv)) +
                      (c.taken ? playing("\"Src (L)\"", "m.wav") : std::string()));
        if (c.named) {
            const auto at = lines_at(*p, "track 1 'Src'");
            EXPECT_EQ(std::count(at.begin(), at.end(), *c.named), 1) << common::join(at, "\n");
        }
        std::vector<std::string> from;
        for (const auto& a : p->auxes)
            for (const auto& e : a.sends) from.push_back(e.track);
        EXPECT_EQ(from, c.from);
        const auto lines = lines_at(*p, "track 2 'Verb'");
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "receive from track 1: " + c.refused.value_or("")),
                  c.refused ? 1 : 0)
            << common::join(lines, "\n");
    }
}

TEST_F(Sends, TheAuxTracksOwnFaderPanAndLaw) {
    // Its pan is a balance on what it receives, in the sends from mono tracks.
    auto p = plan(LAW0 + playing("Src", "m.wav", "    VOLPAN 0 0\n") +
                  track("    NAME Verb\n    VOLPAN 1 0.5\n" + recv("0 0 1 0 0")));
    ASSERT_EQ(p->auxes.size(), 1u);
    EXPECT_TRUE(p->auxes[0].bal);
    EXPECT_EQ(std::make_pair(only_send(*p).level, only_send(*p).pan), std::make_pair(10, 41));
    EXPECT_FALSE(only_send(*p).wk);
    EXPECT_TRUE(has_note(*p, "track 2 'Verb': its pan +50% is a balance on what it receives (REAPER multiplies the left "
                             "side by 0.5000 and the right by 1.0000 of what it plays centered, measured); a Pro Tools "
                             "aux track has no balance, so it is in the level and pan of each send into it"));
    // A fader above the top is written at the top.
    auto loud = plan(LAW0 + playing("Src", "m.wav") + track("    NAME Verb\n    VOLPAN 5 0\n" + recv("0 0 1 0 0")));
    EXPECT_EQ(loud->auxes.at(0).vol, stripvalues::VOL_MAX);
    const NotWritten top{"track 2 'Verb'", "its fader would be +14.0 dB, above the top of a Pro Tools fader: written as "
                                           "+12.0 dB"};
    EXPECT_EQ(lines_at(*loud, top.first), std::vector<std::string>{top.second});
    EXPECT_EQ(kind_of(*loud, top), DIFF);
    // Under -3.01 dB the fader carries the law at the centre.
    auto law = plan("  PANLAW 0.70710678\n  PANLAWFLAGS 3\n" + playing("Src", "m.wav") +
                    track("    NAME Verb\n" + recv("0 0 1 0 0")));
    EXPECT_EQ(law->auxes.at(0).vol, -30);
    EXPECT_TRUE(has_note(*law, "track 2 'Verb': REAPER plays a centered stereo track at the project's pan law (-3.01 "
                               "dB): that is in the aux track's fader, written -3.0 dB for the project's +0.00 dB"));
    // A receive-only track before the last track says it is made last.
    auto order = plan(LAW0 + track("    NAME Verb\n" + recv("1 0 1 0 0")) + playing("Src", "m.wav"));
    EXPECT_TRUE(has_note(*order, "track 1 'Verb': made the session's LAST track (the tools make an aux track last); in "
                                 "the project it is track 1"));
    // Its plug-ins are not written: the aux track returns the sends dry.
    auto fx = plan(LAW0 + playing("Src", "m.wav") +
                   track("    NAME Verb\n    <FXCHAIN\n      <VST \"VST: Hall (Maker)\" hall.so 0\n      >\n    >\n" +
                         recv("0 0 1 0 0")));
    EXPECT_EQ(fx->auxes.at(0).dropped, 1);
    EXPECT_EQ(lines_at(*fx, "track 2 'Verb'"),
              (std::vector<std::string>{"plug-in VST: Hall (Maker): NOT written: this tool does not know Pro Tools' "
                                        "form of it (nor predicted: no plug-in of Pro Tools' list has its name or its "
                                        "identity's codes; nor guessed: its identity holds no Pro Tools codes (a VST3 "
                                        "identity of no known form, and no VST2 id))",
                                        "IT RETURNS THE SENDS DRY: its 1 plug-in(s) are not written (named above), so "
                                        "where the project plays their output the session plays what was sent, "
                                        "unchanged"}));
    // Its volume and mute envelopes become its own automation, the fader and mute at the start.
    auto env = plan(LAW0 + playing("Src", "m.wav") +
                    track("    NAME Verb\n    VOLPAN 0.5 0\n    <VOLENV2\n      ACT 1 -1\n      PT 0 1 0\n      PT 1 "
                          "0.5 0\n    >\n    <MUTEENV\n      ACT 1 -1\n      PT 0 0 1\n      PT 2 1 1\n    >\n" +
                          recv("0 0 1 0 0")));
    const AuxRec& v = env->auxes.at(0);
    EXPECT_EQ(v.vol, -60);
    ASSERT_TRUE(v.vauto);
    EXPECT_EQ(v.vauto->first, -60);
    EXPECT_TRUE(v.envs);
    EXPECT_TRUE(v.mute);
    EXPECT_EQ(v.mauto, (std::optional<Lane>{Lane{1, {{96000, 0}}}}));
    EXPECT_TRUE(has_note(*env, cfmt("track 2 'Verb': its volume envelope of 2 point(s), times its fader: written as %zu "
                                    "volume breakpoint(s) on the aux track, the fader before them -6.0 dB",
                                    v.vauto->second.size())));
    EXPECT_TRUE(has_note(*env, "track 2 'Verb': its mute envelope: written as 1 mute breakpoint(s) on the aux track, muted "
                               "at the session start"));
    // Dual pan knobs: each side of the aux panned as a mono track at its knob.
    auto dual = plan(LAW0 + playing("Src", "m.wav") + track("    NAME Verb\n    PANMODE 6\n    VOLPAN 1 0 -1 -0.5 0.5\n" +
                                                            recv("0 0 1 0 0")));
    EXPECT_EQ(dual->auxes.at(0).knobs, (std::optional<std::pair<int, int>>{{-41, 41}}));
    EXPECT_EQ(dual->auxes.at(0).vol, 10);
}

// Made at the laws measured, and at any law of a measured taper whose rule holds (its centre a
// fixed gain); not under the other tapers nor at another Pan Depth.
TEST_F(Sends, PanLawsOfAKnownRule) {
    struct Case {
        std::string law;
        bool made;
        std::string at;  // the law and flags the reason names
    } cases[] = {
        {"  PANLAW 0.70710678\n  PANLAWFLAGS 3\n", true, ""},
        {"  PANLAW 0.7071312\n  PANLAWFLAGS 3\n", true, ""},
        {"  PANLAW 0.70795\n  PANLAWFLAGS 3\n", true, ""},
        {"  PANLAW 0.5\n  PANLAWFLAGS 0\n", true, ""},
        {"  PANLAW 0.5\n  PANLAWFLAGS 3\n", true, ""},
        {"  PANLAW 0.70795\n  PANLAWFLAGS 0\n", true, ""},
        {"  PANLAW 1\n  PANLAWFLAGS 0\n", true, ""},
        {"  PANLAW 1\n  PANLAWFLAGS 1\n", false, "+0.00 dB, flags 1"},
        {"  PANLAW 0.5\n  PANLAWFLAGS 2\n", true, ""},
        {"  PANLAW 0.7\n  PANLAWFLAGS 2\n", false, "-3.10 dB, flags 2"},
    };
    for (const auto& c : cases) {
        auto p = plan(c.law + playing("Src", "m.wav") + track("    NAME Verb\n" + recv("0 0 1 0 0")));
        EXPECT_EQ(p->auxes.size(), c.made ? 1u : 0u) << c.law;
        if (c.made) continue;
        ASSERT_EQ(p->not_made.size(), 1u);
        EXPECT_EQ(p->not_made[0].why, "1 receive(s) (what REAPER plays through a receive was measured at PANLAWFLAGS 3 "
                                      "and a pan law of -3.01 or 0 dB, and at flags 0 and -3 dB, only; this project is "
                                      "at " +
                                          c.at + ")");
        // The not-made entry names the whole track, so its bare receive line goes.
        EXPECT_TRUE(lines_at(*p, "track 2 'Verb'").empty()) << c.law;
    }
    Switch s("SORVANT_RECV_LAW1F0", "0");
    EXPECT_TRUE(plan("  PANLAW 1\n  PANLAWFLAGS 0\n" + playing("Src", "m.wav") + track("    NAME Verb\n" + recv("0 0 1 0 0")))
                    ->auxes.empty());
}

// At Pan Depth -6.0 a mono track's send pans as REAPER's linear taper does: the sides REAPER
// plays through the receiving track (its balance in them) at the pan and level that sum to them.
TEST_F(Sends, AtPanDepthSixAMonoSendPansLinearly) {
    struct Case {
        std::string track_pan, aux_pan;
        int pan, level;
    } cases[] = {
        {"-0.3", "0.4", 11, -11},  // (0.65, 0.35) x (0.6, 1.4) = (0.39, 0.49)
        {"-0.3", "0", -30, 0},
        {"0", "0", 0, 0},
        {"1", "0", 100, 0},
    };
    for (const auto& c : cases) {
        auto p = plan("  PANLAW 0.5\n  PANLAWFLAGS 2\n" + playing("Src", "m.wav", "    VOLPAN 1 " + c.track_pan + " -1 -1 1\n") +
                      track("    NAME Verb\n    VOLPAN 1 " + c.aux_pan + " -1 -1 1\n" + recv("0 0 1 0 0")));
        ASSERT_EQ(p->depth, std::optional<std::string>("6.0"));
        const SendEntry& e = only_send(*p);
        EXPECT_EQ(e.pan, c.pan) << c.track_pan << " " << c.aux_pan;
        EXPECT_EQ(e.level, c.level) << c.track_pan << " " << c.aux_pan;
    }
}

// A folder not made under a law of no rule names what its children then play at.
TEST_F(Sends, AFolderNotMadeSaysHowMuchLouderItsChildrenPlay) {
    struct Case {
        std::string law, fader;
        std::string tail;
    } cases[] = {
        {"  PANLAW 0.7\n  PANLAWFLAGS 2\n", "0.5",
         "each plays +9.12 dB louder than in the project (the folder's fader -6.02 dB and the pan law's -3.10 dB at its "
         "center are not in their path)"},
        {"  PANLAW 1\n  PANLAWFLAGS 1\n", "0.5",
         "each plays +6.02 dB louder than in the project (the folder's fader -6.02 dB is not in their path)"},
        {"  PANLAW 1\n  PANLAWFLAGS 1\n", "0", "SOUND, where their folders silence them in the project"},
    };
    for (const auto& c : cases) {
        auto p = plan(c.law + track("    NAME Bus\n    VOLPAN " + c.fader + " 0 -1 -1 1\n    ISBUS 1 1\n") +
                      playing("Vox", "m.wav", "    ISBUS 2 -1\n"));
        ASSERT_EQ(p->not_made.size(), 1u) << c.fader;
        EXPECT_TRUE(p->not_made[0].why.ends_with("; its 1 child track(s) keep their own outputs and " + c.tail)) << p->not_made[0].why;
    }
}

// A track inside a folder that also sends into the folder is heard through both: where the two
// leave the track at one point, unmuted and unautomated, one send carries their sum (a wide
// track's, one from each of its returns), as a lone receive of that sum would be written; else
// its path through the folder is named as lost.
TEST_F(Sends, AFoldersChildSendingIntoItsFolderIsHeardThroughBoth) {
    struct Case {
        std::string file, send;  // the child's file and its receive on the folder
        std::string alone;       // a lone receive written as the two, or the line the folder path is refused with
    } cases[] = {
        {"m.wav", "1 0 0.5 0 0", "0 0 1.5 0 0"},
        {"m.wav", "1 0 0.5 -0.5 0", "0 0 1.5 -0.1666667 0"},
        {"st.wav", "1 0 0.5 0 0", "0 0 1.5 0 0"},
        {"m.wav", "1 3 0.5 0 0", ""},
        {"m.wav", "1 0 0.5 0 1", ""},
        {"st.wav", "1 1 0.5 0 0", ""},
        {"w6.wav", "1 0 0.5 0 0", "0 0 1.5 0 0"},
        {"w6.wav", "1 3 0.5 0 0", ""},
        {"w6.wav", "1 0 0.5 0 1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " " + c.send);
        auto p = plan(LAW0 + track("    NAME Bus\n    ISBUS 1 1\n" + recv(c.send)) + playing("Vox", c.file, "    ISBUS 2 -1\n"));
        if (c.alone.empty()) {
            const auto lines = lines_at(*p, "track 1 'Bus'");
            EXPECT_NE(std::find(lines.begin(), lines.end(),
                                "receive from track 2: a second receive from the same track: its path through this "
                                "folder (its main send, at 0 dB) is NOT written, only its other receive into the folder"),
                      lines.end())
                << common::join(lines, " | ");
            continue;
        }
        auto q = plan(LAW0 + playing("Vox", c.file) + track("    NAME Verb\n" + recv(c.alone)));
        const auto sends = [](const Plan& x) {
            EXPECT_EQ(x.auxes.size(), 1u);
            std::vector<std::tuple<std::string, int, int, std::pair<int, int>, bool>> v;
            for (const SendEntry& e : x.auxes.at(0).sends) v.emplace_back(e.track, e.level, e.pan, e.knobs, e.pre);
            return v;
        };
        EXPECT_EQ(sends(*p), sends(*q));
        EXPECT_TRUE(std::any_of(p->notes.begin(), p->notes.end(), [](const std::string& n) {
            return n.find(" and its path through this folder (its main send): REAPER plays ") != std::string::npos;
        }));
    }
}

// A folder whose items are all left out is not made: a track inside it that keeps its main output
// plays louder by that folder's fader too, beside those of the folders above it.
TEST_F(Sends, ATrackInAFolderNotMadeForItsItemsLeftOutSaysHowMuchLouderItPlays) {
    // A file that is neither a WAV nor an AIFF file: its items are left out.
    sorvant_testing::put(d / "bad.wav", std::string(300, 'x'));
    const std::string outer = playing("Outer", "m.wav", "    VOLPAN 0.5 0 -1 -1 1\n    ISBUS 1 1\n");
    struct Case {
        const char* what;
        std::string tracks;
        std::string where, tail;
    } cases[] = {
        {"a track in a folder at -3.10 dB inside one at -6.02 dB",
         outer + playing("Middle", "bad.wav", "    VOLPAN 0.7 0 -1 -1 1\n    ISBUS 1 1\n") + playing("Vox", "m.wav", "    ISBUS 2 -2\n"),
         "track 3 'Vox'", ", so it plays +9.12 dB louder than in the project (its folders' faders and pan law are not in its path)"},
        {"a track in a muted folder", outer + playing("Middle", "bad.wav", "    MUTESOLO 1 0 0\n    ISBUS 1 1\n") +
                                          playing("Vox", "m.wav", "    ISBUS 2 -2\n"),
         "track 3 'Vox'", ", so it SOUNDS, where its folders silence it in the project"},
        {"an empty folder at -6.02 dB in a folder at -3.10 dB inside one at 0 dB",
         playing("Outer", "m.wav", "    ISBUS 1 1\n") + playing("Middle", "bad.wav", "    VOLPAN 0.7 0 -1 -1 1\n    ISBUS 1 1\n") +
             track("    NAME Inner\n    VOLPAN 0.5 0 -1 -1 1\n    ISBUS 1 1\n") + playing("Vox", "m.wav", "    ISBUS 2 -3\n"),
         "track 3 'Inner'", ", so it plays +3.10 dB louder than in the project (its folders' faders and pan law are not in its path)"},
    };
    for (const auto& c : cases) {
        auto p = plan(LAW0 + c.tracks);
        ASSERT_TRUE(std::any_of(p->not_made.begin(), p->not_made.end(), [](const NotMade& m) { return m.name == "Middle"; })) << c.what;
        const auto lines = lines_at(*p, c.where);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.ends_with(c.tail); }))
            << c.what << ": " << common::join(lines, " | ");
    }
}

TEST_F(Sends, BusesInTheirOrderUpToTheLimit) {
    // Seven tracks that play, each sending into at most ten of the 65.
    std::string lines = LAW0;
    for (int k = 0; k < 7; ++k) lines += playing(cfmt("Src%d", k), "m.wav");
    for (int k = 0; k < 65; ++k) lines += track(cfmt("    NAME R%d\n", k) + recv(cfmt("%d 0 1 0 0", k % 7)));
    auto p = plan(lines);
    ASSERT_EQ(p->auxes.size(), 64u);
    EXPECT_EQ(p->auxes.front().bus, "Bus 9-10");
    EXPECT_EQ(p->auxes[8].bus, "Bus 3-4");
    EXPECT_EQ(p->auxes[13].bus, "Bus 27-28");
    EXPECT_EQ(p->auxes.back().bus, "Bus 127-128");
    ASSERT_EQ(p->not_made.size(), 1u);
    EXPECT_EQ(p->not_made[0].name, "R64");
    EXPECT_EQ(p->not_made[0].why, "1 receive(s) (one more track that only receives than the 64 stereo buses this tool "
                                  "writes into a session)");

    // A track has ten send slots: the eleventh track that takes from the same one is not made.
    std::string eleven = LAW0 + playing("Src", "m.wav");
    for (int k = 0; k < 11; ++k) eleven += track(cfmt("    NAME R%d\n", k) + recv("0 0 1 0 0"));
    auto full = plan(eleven);
    EXPECT_EQ(full->auxes.size(), 10u);
    ASSERT_EQ(full->not_made.size(), 1u);
    EXPECT_EQ(full->not_made[0].why, "1 receive(s) (none of its receives is one this tool writes)");
    EXPECT_EQ(lines_at(*full, "track 12 'R10'"),
              std::vector<std::string>{"receive from track 1: that track sends into 10 aux tracks already, and a Pro "
                                       "Tools track has 10 send slots"});

    Switch s("SORVANT_NEWBUS", "0");
    auto q = plan(lines);
    EXPECT_EQ(q->auxes.size(), 13u);
    EXPECT_EQ(q->auxes.back().bus, "Bus 25-26");
    EXPECT_EQ(q->not_made.size(), 52u);
    EXPECT_EQ(q->not_made[0].why, "1 receive(s) (a fourteenth track that only receives: the empty session declares "
                                  "thirteen stereo buses, and more are not made with SORVANT_NEWBUS=0)");
}

TEST_F(Sends, SendsFromAuxTracksThatAreNotMadeArePruned) {
    // A takes only a receive that is not written; B takes only from A; C only from B; D from B
    // and from a track that plays.
    auto q = plan(LAW0 + playing("Src", "m.wav", "    PANMODE 5\n") + track("    NAME A\n" + recv("0 0 1 0 0")) +
                  track("    NAME B\n" + recv("1 0 1 0 0")) + track("    NAME C\n" + recv("2 0 1 0 0")) +
                  track("    NAME D\n" + recv("2 0 1 0 0") + recv("5 0 1 0 0")) + playing("Dry", "m.wav"));
    ASSERT_EQ(q->auxes.size(), 1u);
    EXPECT_EQ(q->auxes[0].name, "D");
    EXPECT_EQ(q->auxes[0].bus, "Bus 9-10");
    EXPECT_EQ(only_send(*q).track, "Dry");
    std::vector<std::string> names;
    for (const auto& m : q->not_made) names.push_back(m.name + ": " + m.why);
    EXPECT_EQ(names, (std::vector<std::string>{
                         "A: 1 receive(s) (none of its receives is one this tool writes)",
                         "B: a track that only receives, and every receive it had comes from an aux track that is not "
                         "made (named)",
                         "C: a track that only receives, and every receive it had comes from an aux track that is not "
                         "made (named)"}));
    EXPECT_EQ(lines_at(*q, "aux track 'B'"),
              std::vector<std::string>{"receive(s) from 'A': that aux track was not made, so the send is not in the "
                                       "session"});
    EXPECT_EQ(lines_at(*q, "aux track 'C'"),
              std::vector<std::string>{"receive(s) from 'B': that aux track was not made, so the send is not in the "
                                       "session"});
    EXPECT_EQ(lines_at(*q, "aux track 'D'"),
              std::vector<std::string>{"receive(s) from 'B': that aux track was not made, so the send is not in the "
                                       "session"});
    // The notes of a dropped aux track go with it.
    for (const auto& n : q->notes) EXPECT_FALSE(n.starts_with("track 3 'B': ")) << n;
}

// A stereo child of a folder: panned, its balance is built and its two aux tracks feed the
// folder's track, the folder's own balance in their levels; centred in a panned folder, the
// sides it cannot lower are named with the level they keep.
TEST_F(Sends, StereoChildrenOfAFolder) {
    const std::string folder = track("    NAME Bus\n    VOLPAN 0.5 0.4 -1 -1 1\n    ISBUS 1 1\n");
    auto p = plan(LAW0 + folder + playing("Gtr", "st.wav", "    VOLPAN 1 -0.5 -1 -1 1\n    ISBUS 2 -1\n"));
    ASSERT_EQ(p->tracks.size(), 1u);
    const TrackRec& g = p->tracks[0];
    EXPECT_TRUE(g.balsplit);
    EXPECT_FALSE(g.clear) << "its output feeds its build";
    EXPECT_TRUE(g.sides_clear);
    ASSERT_EQ(p->auxes.size(), 1u);
    const auto& s = p->auxes[0].sends;
    ASSERT_EQ(s.size(), 2u);
    const Sides bal = *reaper_mono(1.0, 0.4, 3);
    EXPECT_EQ(std::make_tuple(s[0].track, s[0].pan, s[0].level),
              std::make_tuple(std::string("Gtr (L)"), -100, receive_tenths(bal.first)));
    EXPECT_EQ(std::make_tuple(s[1].track, s[1].pan, s[1].level),
              std::make_tuple(std::string("Gtr (R)"), 100, receive_tenths(bal.second)));
    EXPECT_TRUE(has_note(*p, "track 2 'Gtr': it is in the folder of track 1, an aux track in the session: the two aux tracks "
                             "of its balance play into it, with NO main output of their own"));
    EXPECT_TRUE(lines_at(*p, "track 2 'Gtr'").empty());
    // Centred, in the panned folder.
    auto c = plan(LAW0 + folder + playing("Gtr", "st.wav", "    ISBUS 2 -1\n"));
    EXPECT_EQ(lines_at(*c, "track 1 'Bus'"),
              std::vector<std::string>{cfmt("its pan +40%%, a balance on what it receives: it is in the level and pan of the "
                                            "sends from mono tracks; the 1 send(s) from stereo tracks play both sides evenly "
                                            "(a Pro Tools stereo send cannot lower one side): their left side %+.2f dB and "
                                            "their right %+.2f dB from REAPER's",
                                            -20 * std::log10(bal.first), -20 * std::log10(bal.second))});
}

TEST_F(Sends, MainOutputsOfTracksWithTheirMasterSendOff) {
    // Three receives take from a track with its master send off.
    std::string rx = track("    NAME R1\n" + recv("0 0 1 0 0")) + track("    NAME R2\n" + recv("0 0 1 0 0")) +
                     track("    NAME R3\n" + recv("0 0 1 0 0"));
    auto p = plan(LAW0 + playing("Off", "m.wav", "    MAINSEND 0 0\n") + rx);
    EXPECT_TRUE(p->tracks.at(0).clear);
    EXPECT_TRUE(has_note(*p, "track 1 'Off': its master send is off: written with NO main output (it plays through its 3 "
                             "send(s))"));
    EXPECT_TRUE(lines_at(*p, "track 1 'Off'").empty());
    // One of them not written: it plays through the two that are, its main output still off.
    auto q = plan(LAW0 + playing("Off", "m.wav", "    MAINSEND 0 0\n") + track("    NAME R1\n" + recv("0 0 1 0 0")) +
                  track("    NAME R2\n" + recv("0 2 1 0 0")) + track("    NAME R3\n" + recv("0 0 1 0 0")));
    EXPECT_TRUE(q->tracks.at(0).clear);
    EXPECT_EQ(lines_at(*q, "track 1 'Off'"),
              std::vector<std::string>{"master send OFF, and 1 of the 3 receive(s) that take from it are not written: the "
                                       "track is written with NO main output, as in the project: it plays through its 2 "
                                       "send(s) alone, and what those receives carry is lost"});
    // Nothing takes from it.
    auto r = plan(LAW0 + playing("Off", "m.wav", "    MAINSEND 0 0\n"));
    EXPECT_TRUE(r->tracks.at(0).clear);
    EXPECT_TRUE(has_note(*r, "track 1 'Off': its master send is off: written with NO main output (nothing takes from it "
                             "either: it is silent in the project and in the session)"));
    // An aux track with its master send off that nothing takes from.
    auto a = plan(LAW0 + playing("Src", "m.wav") + track("    NAME Verb\n    MAINSEND 0 0\n" + recv("0 0 1 0 0")));
    ASSERT_EQ(a->auxes.size(), 1u);
    EXPECT_TRUE(a->auxes[0].clear);
    EXPECT_TRUE(has_note(*a, "track 2 'Verb': its master send is off: the aux track is written with NO main output "
                             "(nothing takes from it either)"));
    EXPECT_TRUE(lines_at(*a, "track 2 'Verb'").empty());
}

// A track of no master send that feeds a 6-channel track on channels 1/2 (written) and 5/6 (not):
// under a master that plays 5/6 the written send alone carries it, never its main output beside it.
TEST_F(Sends, ATrackOfNoMasterSendHeardThroughAWrittenSendKeepsItsOutputOff) {
    // The bus takes track `src` post-fader on 1/2 and pre-fader on 5/6.
    auto bus = [](int src) {
        return track("    NAME Bus\n    NCHAN 6\n" + recv(cfmt("%d 0 0.5 0 0 0 0 0 0 -1:U 0 -1 ''", src)) +
                     recv(cfmt("%d 3 0.5 0 0 0 0 0 4 -1:U 0 -1 ''", src)));
    };
    const std::string off = "    NAME Mx\n    MAINSEND 0 0\n";
    struct Case {
        const char* kind;
        std::string project;
        std::string where;
    } cases[] = {
        {"track", playing("Mx", "st.wav", "    MAINSEND 0 0\n") + bus(0), "track 1 'Mx'"},
        {"aux track", playing("Src", "st.wav") + track(off + recv("0 0 1 0 0")) + bus(1), "track 2 'Mx'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        auto p = plan("  MASTER_NCH 6 0\n" + LAW0 + c.project);
        bool clear = false;
        for (const auto& t : p->tracks) clear |= t.name == "Mx" && t.clear;
        for (const auto& a : p->auxes) clear |= a.name == "Mx" && a.clear;
        EXPECT_TRUE(clear);
        const auto lines = lines_at(*p, c.where);
        const std::string lost = cfmt("master send OFF, and 1 of the 2 receive(s) that take from it are not written: the "
                                      "%s is written with NO main output, as in the project: it plays through its 1 "
                                      "send(s) alone, and what those receives carry is lost",
                                      c.kind);
        EXPECT_NE(std::find(lines.begin(), lines.end(), lost), lines.end()) << common::join(lines, " | ");
    }
}

// A track of no master send that feeds only channels 3/4 of a 4-channel track (the key of a
// plug-in there) is heard nowhere in REAPER where nothing carries those channels on: it is written
// silent, its key named lost; wherever those channels reach an output it keeps its main output.
// A receive of MIDI only carries none of its audio.
TEST_F(Sends, AKeyIntoChannelsThatReachNoOutputStaysSilent) {
    const std::string key = playing("Kick", "m.wav", "    MAINSEND 0 0\n");
    const std::string into34 = recv("0 3 1 0 0 0 0 0 2 -1:U 0 -1 ''");
    const std::string bass = playing("Bass", "m.wav", "    NCHAN 4\n" + into34);
    auto silent = [](const std::string& place) {
        return "master send OFF, and what takes from it and is not written, 1 receive(s), lands on channels 3/4 of " +
               place + ", which reach no output in REAPER (only a plug-in there can read them, as its key): the track is "
                       "written with NO main output, silent as in the project, and that key input is NOT written";
    };
    const std::string kept = "master send OFF, and 1 of the 1 receive(s) that take from it are not written: the track KEEPS "
                             "its main output so that it sounds in the session (in the project it is heard only through "
                             "those receives)";
    const std::string folder4 = track("    NAME Bus\n    ISBUS 1 1\n    NCHAN 4\n");
    const std::string midi_only = recv("0 3 1 0 0 0 0 -1 0 -1:U 0 -1 ''");
    struct Case {
        const char* what;
        std::string project;
        std::string place;  // where the key goes unheard; empty: it is heard
        bool no_lines = false;  // nothing of it is lost: written with no main output, on no line
        std::vector<std::string> also{};  // its other lines
        std::map<std::string, std::vector<std::string>> others{};  // the lines at other tracks' places, where asked
    } cases[] = {
        {"into a track of items", key + bass, "track 2 'Bass'"},
        {"into an aux track", key + track("    NAME Bass\n    NCHAN 4\n" + into34), "track 2 'Bass'"},
        {"a master of 4 channels plays them", "  MASTER_NCH 4\n" + key + bass, ""},
        {"a parent send of 2 channels to that master",
         "  MASTER_NCH 4\n" + key + playing("Bass", "m.wav", "    NCHAN 4\n    MAINSEND_NCH 2\n" + into34), "track 2 'Bass'"},
        {"a folder of 2 channels above it, under that master",
         "  MASTER_NCH 4\n" + key + track("    NAME Bus\n    ISBUS 1 1\n") +
             playing("Bass", "m.wav", "    ISBUS 2 -1\n    NCHAN 4\n" + into34),
         "track 3 'Bass'"},
        {"a folder of 4 channels above it, under that master",
         "  MASTER_NCH 4\n" + key + track("    NAME Bus\n    ISBUS 1 1\n    NCHAN 4\n") +
             playing("Bass", "m.wav", "    ISBUS 2 -1\n    NCHAN 4\n" + into34),
         ""},
        {"another track takes those channels on",
         key + bass + track("    NAME Print\n" + recv("1 0 1 0 0 0 0 2 0 -1:U 0 -1 ''")), ""},
        {"a hardware output plays them", key + playing("Bass", "m.wav", "    NCHAN 4\n    HWOUT 2 0 1 0 0 0 0 -1:U -1\n" + into34),
         ""},
        {"into a track of no master send, another track taking its channels 1/2",
         key + playing("Bass", "m.wav", "    NCHAN 4\n    MAINSEND 0 0\n" + into34) +
             track("    NAME Print\n" + recv("1 0 1 0 0 0 0 0 0 -1:U 0 -1 ''")),
         "track 2 'Bass'"},
        {"into a track of no master send, another track taking its channels 3/4",
         key + playing("Bass", "m.wav", "    NCHAN 4\n    MAINSEND 0 0\n" + into34) +
             track("    NAME Print\n" + recv("1 0 1 0 0 0 0 2 0 -1:U 0 -1 ''")),
         "",
         false,
         {},
         {{"track 2 'Bass'",
           {"receive from track 1: mono sum, phase or other channels than 1 and 2 (0 0 0 2)",
            "master send OFF, and what takes from it, 1 receive(s) not written, takes none of its channels 1/2, which "
            "reach no output in REAPER: the track is written with NO main output, silent as in the project"}},
          {"track 3 'Print'", {"receive from track 2: mono sum, phase or other channels than 1 and 2 (0 0 2 0)"}}}},
        {"into a track whose main send lands on a 4-channel folder's 3/4",
         key + folder4 + playing("Bass", "m.wav", "    ISBUS 2 -1\n    MAINSEND 1 2\n    NCHAN 4\n" + into34),
         "track 3 'Bass'"},
        {"a 4-channel folder of no master send above it",
         key + track("    NAME Bus\n    ISBUS 1 1\n    NCHAN 4\n    MAINSEND 0 0\n") +
             playing("Bass", "m.wav", "    ISBUS 2 -1\n    NCHAN 4\n" + into34),
         "track 3 'Bass'"},
        {"a 4-channel folder of no master send above it, another track taking its channels 3/4",
         key + track("    NAME Bus\n    ISBUS 1 1\n    NCHAN 4\n    MAINSEND 0 0\n") +
             playing("Bass", "m.wav", "    ISBUS 2 -1\n    NCHAN 4\n" + into34) +
             track("    NAME Print\n" + recv("1 0 1 0 0 0 0 2 0 -1:U 0 -1 ''")),
         ""},
        {"the key's receive and one of MIDI only",
         key + playing("Bass", "m.wav", "    NCHAN 4\n" + into34 + midi_only), "track 2 'Bass'"},
        {"a receive of MIDI only", key + playing("Bass", "m.wav", "    NCHAN 4\n" + midi_only), "", true},
        {"the key's own track plays to a hardware output",
         playing("Kick", "m.wav", "    MAINSEND 0 0\n    HWOUT 2 0 1 0 0 0 0 -1:U -1\n") + bass,
         "track 2 'Bass'",
         false,
         {"a hardware output to outputs 3/4: NOT written: its master send is off, so in the project the track is heard "
          "there and not through the master; the session writes it with NO main output: the track plays NOWHERE in the "
          "session"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = plan(LAW0 + c.project);
        const auto kick = std::find_if(p->tracks.begin(), p->tracks.end(), [](const TrackRec& t) { return t.name == "Kick"; });
        ASSERT_NE(kick, p->tracks.end());
        EXPECT_EQ(kick->clear, !c.place.empty() || c.no_lines);
        std::vector<std::string> lines = c.also;
        if (!c.no_lines) lines.insert(lines.begin(), c.place.empty() ? kept : silent(c.place));
        EXPECT_EQ(lines_at(*p, kick->where), lines);
        for (const auto& [where, at] : c.others) EXPECT_EQ(lines_at(*p, where), at) << where;
    }
}

// A track of items whose receives are none of them written is made with its items: what is not
// written is its receives, named at its place, never the aux track that would have held them.
TEST_F(Sends, ATrackOfItemsWhoseReceivesAreNotWrittenIsMade) {
    const std::string bass = playing("Bass", "m.wav", "    NCHAN 4\n" + recv("0 3 1 0 0 0 0 0 2 -1:U 0 -1 ''"));
    struct Case {
        const char* what;
        std::string law;
        std::vector<std::string> lines;  // at the track's place
    } cases[] = {
        {"each receive refused on its own", LAW0, {"receive from track 1: mono sum, phase or other channels than 1 and 2 (0 0 0 2)"}},
        {"all of them for the pan law", "  PANLAW 0.7\n  PANLAWFLAGS 2\n",
         {"receive from track 1",
          "its 1 receive(s) NOT written: the aux track beside its items that would hold them is not made (what REAPER "
          "plays through a receive was measured at PANLAWFLAGS 3 and a pan law of -3.01 or 0 dB, and at flags 0 and -3 "
          "dB, only; this project is at -3.10 dB, flags 2)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = plan(c.law + playing("Kick", "m.wav") + bass);
        EXPECT_TRUE(p->not_made.empty());
        EXPECT_TRUE(p->auxes.empty());
        ASSERT_EQ(p->tracks.size(), 2u);
        EXPECT_EQ(p->tracks[1].name, "Bass");
        EXPECT_EQ(lines_at(*p, "track 2 'Bass'"), c.lines);
        EXPECT_TRUE(std::none_of(p->notes.begin(), p->notes.end(),
                                 [](const std::string& n) { return n.find("'Bass Aux'") != std::string::npos; }));
    }
}

// A send from a track of items that takes receives is a send from it and from the aux track its
// receives are split onto; when that aux track is not made the one send from the track is all the
// account names, never the aux track.
TEST_F(Sends, ASendFromASplitTrackWhoseAuxIsNotMade) {
    struct Case {
        const char* what;
        std::string bass_recv;  // Bass's receive from Kick
        std::vector<std::string> sent;  // the tracks Verb's aux track takes sends from
    } cases[] = {
        {"its receive is a key input, not written", "0 0 1 0 0 0 0 0 2 -1:U 0 -1 ''", {"Bass"}},
        {"its receive is written", "0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''", {"Bass", "Bass Aux"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = plan(LAW0 + playing("Kick", "m.wav") + playing("Bass", "st.wav", "    NCHAN 4\n" + recv(c.bass_recv)) +
                      track("    NAME Verb\n" + recv("1 0 0.3 0 0 0 0 0 0 -1:U 0 -1 ''")));
        const auto verb = std::find_if(p->auxes.begin(), p->auxes.end(), [](const AuxRec& a) { return a.name == "Verb"; });
        ASSERT_NE(verb, p->auxes.end());
        std::vector<std::string> sent;
        for (const auto& s : verb->sends) sent.push_back(s.track);
        EXPECT_EQ(sent, c.sent);
        EXPECT_TRUE(lines_at(*p, "aux track 'Verb'").empty());
        for (const auto& from : {"Bass", "Bass Aux"}) {
            const std::string head = "track 3 'Verb': receive from stereo track 2 " + repr_text(from) + " (";
            const bool noted = std::any_of(p->notes.begin(), p->notes.end(), [&](const std::string& n) { return n.starts_with(head); });
            EXPECT_EQ(noted, std::find(sent.begin(), sent.end(), from) != sent.end()) << from;
        }
    }
}

// A main send to the parent's channels past 1 and 2 plays nothing the session holds: the track is
// written with no main output, as one of no master send, and the account says where it went.
TEST_F(Sends, MainSendsPastTheParentsFirstTwoChannels) {
    const std::string folder4 = track("    NAME Bus\n    NCHAN 4\n    ISBUS 1 1\n");
    const std::string bass = playing("Bass", "m.wav", "    ISBUS 2 -1\n");
    struct Case {
        const char* what;
        std::string project;
        std::string note;  // on track Key, which is written with NO main output
        std::vector<std::string> sent;  // the tracks the folder's aux track takes, where there is one
    } cases[] = {
        {"to a stereo master's channels 3/4", playing("Key", "m.wav", "    MAINSEND 1 2\n"),
         "its main send goes to the master's channels 3/4 (MAINSEND 1 2), which the project's master, of 2 channels, "
         "does not have: nothing of it plays there: written with NO main output (nothing takes from it either: it is "
         "silent in the project and in the session)",
         {}},
        {"a stereo track to a stereo master's channels 3/4", playing("Key", "st.wav", "    MAINSEND 1 2\n"),
         "its main send goes to the master's channels 3/4 (MAINSEND 1 2), which the project's master, of 2 channels, "
         "does not have: nothing of it plays there: written with NO main output (nothing takes from it either: it is "
         "silent in the project and in the session)",
         {}},
        {"to a 4-channel master's channels 3/4", "  MASTER_NCH 4 4\n" + playing("Key", "m.wav", "    MAINSEND 1 2\n"),
         "its main send goes to the master's channels 3/4 (MAINSEND 1 2), which the master plays on its outputs 3/4, not "
         "in the stereo mix the session holds: written with NO main output (nothing takes from it either)",
         {}},
        {"to channels 5/6 of a 4-channel master", "  MASTER_NCH 4 4\n" + playing("Key", "m.wav", "    MAINSEND 1 4\n"),
         "its main send goes to the master's channels 5/6 (MAINSEND 1 4), which the project's master, of 4 channels, "
         "does not have: nothing of it plays there: written with NO main output (nothing takes from it either: it is "
         "silent in the project and in the session)",
         {}},
        {"heard only through a receive", playing("Key", "m.wav", "    MAINSEND 1 2\n") + track("    NAME Verb\n" + recv("0 0 1 0 0")),
         "its main send goes to the master's channels 3/4 (MAINSEND 1 2), which the project's master, of 2 channels, "
         "does not have: nothing of it plays there: written with NO main output (it plays through its 1 send(s))",
         {}},
        {"into a 4-channel folder's 3/4, passed on to the master's", folder4 + playing("Key", "m.wav", "    MAINSEND 1 2\n") + bass,
         "its main send goes to channels 3/4 of track 1 (MAINSEND 1 2), which passes them on to the master's channels "
         "3/4, which the project's master, of 2 channels, does not have: nothing of it plays there: written with NO main "
         "output (nothing takes from it either: it is silent in the project and in the session)",
         {"Bass"}},
        {"into a 4-channel folder's 3/4, which its main send of 2 channels does not pass on to a 4-channel master",
         "  MASTER_NCH 4\n" + track("    NAME Bus\n    NCHAN 4\n    ISBUS 1 1\n    MAINSEND_NCH 2\n") +
             playing("Key", "m.wav", "    MAINSEND 1 2\n") + bass,
         "its main send goes to channels 3/4 of track 1 (MAINSEND 1 2), which that track's main send does not pass on (it "
         "passes its first 2 channels, MAINSEND_NCH): nothing of it plays there: written with NO main output (nothing "
         "takes from it either: it is silent in the project and in the session)",
         {"Bass"}},
        {"into channels 3/4 of a stereo folder", track("    NAME Bus\n    ISBUS 1 1\n") +
                                                      playing("Key", "m.wav", "    MAINSEND 1 2\n") + bass,
         "its main send goes to channels 3/4 of track 1 (MAINSEND 1 2), which that track, of 2 channels, does not "
         "have: nothing of it plays there: written with NO main output (nothing takes from it either: it is silent in "
         "the project and in the session)",
         {"Bass"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = plan(LAW0 + c.project);
        const auto key = std::find_if(p->tracks.begin(), p->tracks.end(), [](const TrackRec& t) { return t.name == "Key"; });
        ASSERT_NE(key, p->tracks.end());
        EXPECT_TRUE(key->clear);
        EXPECT_TRUE(has_note(*p, key->where + ": " + c.note)) << common::join(p->notes, "\n");
        EXPECT_TRUE(lines_at(*p, key->where).empty());
        if (!c.sent.empty()) {
            ASSERT_EQ(p->auxes.size(), 1u);
            std::vector<std::string> sent;
            for (const auto& e : p->auxes[0].sends) sent.push_back(e.track);
            EXPECT_EQ(sent, c.sent);
        }
    }
    // A folder whose own main send lands there: its child still plays into its aux track, and the
    // aux track is the one written with no main output.
    auto f = plan(LAW0 + track("    NAME Bus\n    MAINSEND 1 2\n    ISBUS 1 1\n") + playing("Vox", "m.wav", "    ISBUS 2 -1\n"));
    ASSERT_EQ(f->auxes.size(), 1u);
    EXPECT_TRUE(f->auxes[0].clear);
    ASSERT_EQ(f->auxes[0].sends.size(), 1u);
    EXPECT_EQ(f->auxes[0].sends[0].track, "Vox");
    EXPECT_TRUE(has_note(*f, "track 1 'Bus': its main send goes to the master's channels 3/4 (MAINSEND 1 2), which the "
                             "project's master, of 2 channels, does not have: nothing of it plays there: the aux track is "
                             "written with NO main output (nothing takes from it either)"))
        << common::join(f->notes, "\n");
    // One channel over: the left side lands on the right of the mix, which the session does not
    // play; the track keeps its main output and the line says so.
    auto q = plan(LAW0 + playing("Key", "m.wav", "    MAINSEND 1 1\n"));
    EXPECT_FALSE(q->tracks.at(0).clear);
    EXPECT_EQ(lines_at(*q, "track 1 'Key'"),
              std::vector<std::string>{"its main send goes to the master's channels 2/3 (MAINSEND 1 1): in the project "
                                       "its left channel plays on the right and its right channel on channel 3, past the "
                                       "two the session plays: NOT written, the session plays the track on channels 1/2"});
}

TEST_F(Sends, ReceiveEnvelopesRideOnTheirSends) {
    const std::string env = "    <AUXVOLENV\n      ACT 1 -1\n      VOLTYPE 1\n      PT 0 1 0\n      PT 1 0.5 0\n      PT 2 "
                            "1 0\n    >\n";
    auto p = plan(LAW0 + playing("Vox", "m.wav", "    VOLPAN 0 0\n") + track("    NAME Verb\n" + recv("0 0 0.5 0 0") + env));
    const SendEntry& e = only_send(*p);
    EXPECT_EQ(e.level, -30);
    ASSERT_TRUE(e.vauto);
    EXPECT_EQ(e.vauto->first, -30);
    EXPECT_FALSE(e.vauto->second.empty());
    EXPECT_LE(e.vauto->second.back().first, 96000);
    EXPECT_TRUE(std::any_of(p->notes.begin(), p->notes.end(), [](const std::string& n) {
        return n.starts_with("track 2 'Verb': the receive from 'Vox' has a level envelope of 3 point(s): written as ") &&
               n.ends_with(" breakpoint(s) on the send's level, -3.0 dB at the session start");
    }));
    // A square mute envelope, 0 at 0 s and 1 at 2 s: muted at the start, on at 2 s.
    const std::string mute = "    <AUXMUTEENV\n      ACT 1 -1\n      PT 0 0 1\n      PT 2 1 1\n    >\n";
    auto m = plan(LAW0 + playing("Vox", "m.wav") + track("    NAME Verb\n" + recv("0 0 1 0 0") + mute));
    EXPECT_TRUE(only_send(*m).mute);
    EXPECT_EQ(only_send(*m).mauto, (std::optional<Lane>{Lane{1, {{96000, 0}}}}));
    EXPECT_TRUE(has_note(*m, "track 2 'Verb': the receive from 'Vox' has a mute envelope: written as 1 breakpoint(s) on "
                             "the send's mute, muted at the session start"));
    // A send muted already keeps its mute, with no lane; a silent send takes no level lane.
    auto k = plan(LAW0 + playing("Vox", "m.wav") + track("    NAME Verb\n" + recv("0 0 1 0 1") + mute));
    EXPECT_FALSE(only_send(*k).mauto);
    auto z = plan(LAW0 + playing("Vox", "m.wav") + track("    NAME Verb\n" + recv("0 0 0 0 0") + env));
    EXPECT_EQ(only_send(*z).level, stripvalues::BOTTOM);
    EXPECT_FALSE(only_send(*z).vauto);
}

TEST_F(Sends, KeyReceivesLeftBareGetTheirReason) {
    auto p = plan(LAW0 + playing("Src", "m.wav") + playing("Keyed", "m.wav"));
    // Two receives of the track that plays items, left bare as the key step leaves its key
    // receives, which no aux track takes.
    std::vector<std::pair<std::uint64_t, LineRef>> bare;
    for (std::uint64_t id : {101u, 102u}) {
        p->skip("track 2 'Keyed'", "receive from track 1");
        bare.emplace_back(id, p->not_written.size() - 1);
        p->recv_skip_of[id] = p->not_written.size() - 1;
    }
    for (const auto& [id, line] : bare) p->keyrecvs[2].push_back(Recv{id, {}});
    p->keyrecvs[2].push_back(Recv{999999, {}});  // one whose line was taken back
    const auto before = p->not_written.size();
    p->name_bare_receives();
    ASSERT_EQ(p->not_written.size(), before);
    for (const auto& [id, line] : bare)
        EXPECT_EQ(p->not_written[line].second,
                  "receive from track 1: a key into a compressor or gate of this track that is not written (see its own "
                  "line), so the key is not written either");
}

}  // namespace
