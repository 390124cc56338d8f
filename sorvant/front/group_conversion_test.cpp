// A project of track groups converted by the sorvant program: a VCA lead arrives as a VCA
// master assigned to its followers' group, a volume and mute link as a mix group; the session
// is read back by the VCA tool and by harlune.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "sorvant/testing/program_testing.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"

namespace {

using sorvant_testing::put;
const auto run = sorvant_testing::run_program;
using sorvant_testing::TempDir;

// The flag words of a GROUP_FLAGS line, word k from the list, the rest 0.
std::string group_flags(const std::vector<std::pair<int, int>>& words) {
    std::vector<int> w(22, 0);
    for (const auto& [k, v] : words) w[k] = v;
    std::string s = "    GROUP_FLAGS";
    for (int v : w) s += " " + std::to_string(v);
    return s + "\n";
}

// "Lead" (no items, fader 0.5) leads VCA group 1; "Kick" and "Snare" follow it and link
// volume and mute both ways in group 2.
std::string group_project(const TempDir& d) {
    put(d / "kick.wav", item_testing::wav(1, 48000, 24, 48000));
    put(d / "snare.wav", item_testing::wav(1, 48000, 24, 48000));
    auto item = [](const char* file) {
        return std::string("    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE WAVE\n        FILE \"") + file +
               "\"\n      >\n    >\n";
    };
    const std::string follower = group_flags({{0, 2}, {1, 2}, {4, 2}, {5, 2}, {21, 1}});
    const std::string p = d / "P.rpp";
    put(p, sorvant_testing::project_text("  SAMPLERATE 48000 0 0\n"
                                         "  <TRACK\n    NAME Lead\n    VOLPAN 0.5 0 -1 -1 1\n" +
                                         group_flags({{20, 1}}) + "  >\n  <TRACK\n    NAME Kick\n" + follower +
                                         item("kick.wav") + "  >\n  <TRACK\n    NAME Snare\n" + follower +
                                         item("snare.wav") + "  >\n"));
    return p;
}

TEST(GroupConversion, AVcaLeadAndALinkArriveAsAVcaMasterAndMixGroups) {
    TempDir d;
    const std::string p = group_project(d);
    const auto conv = run("sorvant", {p, "-o", d / "F"});
    ASSERT_EQ(conv.status, 0) << conv.out;
    for (const char* note :
         {"REAPER track group 1: written as the Pro Tools group 'Group 1' over 'Kick', 'Snare', assigned to the VCA "
          "master 'Lead' (the project's VCA lead, fader -6.0 dB)",
          "REAPER track group 2: written as the Pro Tools group 'Group 2' over 'Kick', 'Snare', linking volume, mute",
          "addvca: VCA master 'Lead', fader -6.0 dB, the session's last track"})
        EXPECT_NE(conv.out.find(note), std::string::npos) << note << "\n" << conv.out;
    const std::string report = common::read_file(d / "F/F-quorvel-report.txt");
    EXPECT_NE(report.find("3 tracks (2 audio/aux, 0 instrument, 1 VCA)"), std::string::npos) << report;
    EXPECT_NE(report.find("  1   Lead "), std::string::npos) << report;

    const auto vca = run("addvca", {"--read", d / "F/F.zud"});
    ASSERT_EQ(vca.status, 0) << vca.out;
    EXPECT_NE(vca.out.find("  VCA master 'Lead': fader -6.0 dB (at +9: +0.0), assigned to 'Group 1', group number 1"),
              std::string::npos)
        << vca.out;
    const auto groups = run("setgroups", {"--read", d / "F/F.zud"});
    ASSERT_EQ(groups.status, 0) << groups.out;

    const auto back = run("harlune", {d / "F/F.zud", "-o", d / "back.rpp"});
    ASSERT_EQ(back.status, 0) << back.out;
    EXPECT_NE(back.out.find("\"Group 1\"  [VCA: Lead]  ->  Kick, Snare"), std::string::npos) << back.out;
    EXPECT_NE(back.out.find("VCA master \"Lead\" at -6.0 dB"), std::string::npos) << back.out;
    // The VCA master, appended last, stands in the project's place.
    const std::string rpp = common::read_file(d / "back.rpp");
    const auto lead = rpp.find("\n    NAME \"Lead\""), kick = rpp.find("\n    NAME \"Kick\""),
               snare = rpp.find("\n    NAME \"Snare\"");
    ASSERT_NE(snare, std::string::npos) << rpp;
    EXPECT_LT(lead, kick);
    EXPECT_LT(kick, snare);
}

// The whole project: the groups above, "Gtr" of two overlapping items and the folder
// "Drums" over two tracks, each step's result read back by harlune in one session.
TEST(GroupConversion, GroupsLayersFoldersAndOrderInOneSession) {
    TempDir d;
    for (const char* f : {"kick.wav", "snare.wav", "gtr.wav", "tom.wav", "hat.wav"})
        put(d / f, item_testing::wav(1, 48000, 24, 2 * 48000));
    auto item = [](double pos, double len, const char* file) {
        return "    <ITEM\n      POSITION " + std::to_string(pos) + "\n      LENGTH " + std::to_string(len) +
               "\n      <SOURCE WAVE\n        FILE \"" + file + "\"\n      >\n    >\n";
    };
    const std::string follower = group_flags({{0, 2}, {1, 2}, {4, 2}, {5, 2}, {21, 1}});
    const std::string p = d / "P.rpp";
    put(p, sorvant_testing::project_text(
               "  SAMPLERATE 48000 0 0\n"
               "  <TRACK\n    NAME Lead\n    VOLPAN 0.5 0 -1 -1 1\n" +
               group_flags({{20, 1}}) + "  >\n  <TRACK\n    NAME Kick\n" + follower + item(0, 1, "kick.wav") +
               "  >\n  <TRACK\n    NAME Snare\n" + follower + item(0, 1, "snare.wav") +
               "  >\n  <TRACK\n    NAME Gtr\n" + item(0, 1.5, "gtr.wav") + item(1, 1, "gtr.wav") +
               "  >\n  <TRACK\n    NAME Drums\n    ISBUS 1 1\n  >\n  <TRACK\n    NAME Tom\n" + item(0, 1, "tom.wav") +
               "  >\n  <TRACK\n    NAME Hat\n    ISBUS 2 -1\n" + item(0, 1, "hat.wav") + "  >\n"));
    const auto conv = run("sorvant", {p, "-o", d / "F"});
    ASSERT_EQ(conv.status, 0) << conv.out;
    for (const char* line :
         {"REAPER track group 1: written as the Pro Tools group 'Group 1' over 'Kick', 'Snare', assigned to the VCA "
          "master 'Lead' (the project's VCA lead, fader -6.0 dB)",
          "REAPER track group 2: written as the Pro Tools group 'Group 2' over 'Kick', 'Snare', linking volume, mute",
          "'Gtr.L2'", "the folder is a ROUTING FOLDER in the session and holds 'Tom', 'Hat'"})
        EXPECT_NE(conv.out.find(line), std::string::npos) << line << "\n" << conv.out;

    const auto back = run("harlune", {d / "F/F.zud", "-o", d / "back.rpp"});
    ASSERT_EQ(back.status, 0) << back.out;
    for (const char* line : {"\"Group 1\"  [VCA: Lead]  ->  Kick, Snare", "VCA master \"Lead\" at -6.0 dB",
                             "1 folder track(s): 1 Routing folder(s)",
                             "Clip color coding in this session: \"Track Color\"."})
        EXPECT_NE(back.out.find(line), std::string::npos) << line << "\n" << back.out;
    const std::string rpp = common::read_file(d / "back.rpp");
    std::vector<std::size_t> at;
    for (const char* name : {"Lead", "Kick", "Snare", "Gtr", "Gtr.L2", "Drums", "Tom", "Hat"}) {
        at.push_back(rpp.find(std::string("\n    NAME \"") + name + "\""));
        ASSERT_NE(at.back(), std::string::npos) << name << "\n" << rpp;
    }
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << rpp;
    // The layer track holds the second item, at 1 s.
    const std::string layer = rpp.substr(at[4], at[5] - at[4]);
    EXPECT_NE(layer.find("POSITION 1.0000000000\n"), std::string::npos) << layer;
    EXPECT_EQ(layer.find("<ITEM", layer.find("<ITEM") + 1), std::string::npos) << layer;
}

}  // namespace

namespace {

// Two VCA groups folded into their followers (SORVANT_VCAMANY=0): group 1's lead at -6 dB over an
// audio, a MIDI, an instrument and a wide track, group 2's at 0 dB over B. The audio and instrument
// faders and the wide track's two returns are written 6.0 dB lower, as harlune reads them back
// (the instrument and the returns from -3.0 dB, where the -3 dB law puts a centred stereo sound);
// the MIDI track, which plays no sound, is named.
TEST(GroupConversion, AVcaFoldReachesFollowersOfEveryKind) {
    TempDir d;
    put(d / "m.wav", item_testing::wav(1, 48000, 24, 48000));
    put(d / "six.wav", item_testing::wav(6, 48000, 24, 48000));
    auto audio = [](const char* file) {
        return std::string("    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE WAVE\n        FILE \"") + file +
               "\"\n      >\n    >\n";
    };
    const std::string notes = "    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE MIDI\n        HASDATA 1 960 QN\n"
                              "        E 0 90 3c 64\n        E 480 80 3c 00\n      >\n    >\n";
    const std::string vsti = "    <FXCHAIN\n      <VST \"VSTi: Synth (Maker)\" synth.so 0\n      >\n    >\n";
    auto track = [](const std::string& name, const std::string& lines) {
        return "  <TRACK\n    NAME \"" + name + "\"\n" + lines + "  >\n";
    };
    const std::string g1 = group_flags({{21, 1}});
    const std::string p = d / "P.rpp";
    put(p, sorvant_testing::project_text(
               "  SAMPLERATE 48000 0 0\n  TEMPO 120 4 4\n  PANLAW 0.70794578\n  PANLAWFLAGS 3\n" +
               track("L1", "    VOLPAN 0.5 0 -1 -1 1\n" + group_flags({{20, 1}})) + track("L2", group_flags({{20, 2}})) +
               track("Aud", g1 + audio("m.wav")) + track("Mid", g1 + notes) + track("Ins", g1 + vsti + notes) +
               track("Wid", g1 + audio("six.wav")) + track("B", group_flags({{21, 2}}) + audio("m.wav"))));
    ::setenv("SORVANT_VCAMANY", "0", 1);
    const auto conv = run("sorvant", {p, "-o", d / "F"});
    ::unsetenv("SORVANT_VCAMANY");
    ASSERT_EQ(conv.status, 0) << conv.out;
    EXPECT_NE(conv.out.find("track 4 'Mid': its VCA leads' faders (-6.02 dB in all) are not written into it: a MIDI "
                            "track plays no sound of its own"),
              std::string::npos)
        << conv.out;
    const auto back = run("harlune", {d / "F/F.zud", "-o", d / "back.rpp"});
    ASSERT_EQ(back.status, 0) << back.out;
    const std::string rpp = common::read_file(d / "back.rpp");
    const struct {
        const char* name;
        double db;
    } rows[] = {{"Aud", -6.0}, {"Ins", -9.0}, {"Wid (1)", -9.0}, {"Wid (2)", -9.0}, {"B", 0.0}, {"Mid", 0.0}};
    for (const auto& r : rows) {
        const std::size_t at = rpp.find(std::string("\n    NAME \"") + r.name + "\"\n");
        ASSERT_NE(at, std::string::npos) << r.name << "\n" << rpp;
        const std::size_t vol = rpp.find("\n    VOLPAN ", at);
        ASSERT_NE(vol, std::string::npos) << r.name;
        EXPECT_NEAR(20 * std::log10(std::stod(rpp.substr(vol + 12))), r.db, 0.051) << r.name;
    }
}

}  // namespace
