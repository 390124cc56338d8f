// A multi-output instrument converted by the sorvant program: the tracks that receive its extra
// outputs become aux tracks whose input is the instrument's plug-in output path, with no bus and
// no send; the rules check holds the written paths and the insert's output tables, and harlune
// reads the aux tracks back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "common/reafx.hpp"
#include "sorvant/testing/program_testing.hpp"
#include "sorvant/testing/ptlist_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"

namespace {

using sorvant_testing::EnvVar;
using sorvant_testing::put;
using sorvant_testing::TempDir;
const auto run = sorvant_testing::run_program;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// iZotope BreakTweaker as a VSTi of twelve outputs, with a state of its own.
std::string breaktweaker() {
    const common::Bytes state(64, '\x11');
    const common::Bytes header =
        common::pin_header("BrTw", common::PIN_MAGIC, {}, {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048},
                           static_cast<std::int32_t>(state.size()), 0, 0);
    return "    <FXCHAIN\n      <VST \"VSTi: BreakTweaker (iZotope)\" BreakTweaker.so 0 \"\" 1112823604<5653544272547762726561"
           "6B74776561> \"\"\n        " +
           common::base64_encode(header) + "\n        " + common::base64_encode(state) + "\n        AAAQAAAA\n      >\n    >\n";
}

// A MIDI item of one note.
const std::string ITEM = "    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE MIDI\n        HASDATA 1 960 QN\n"
                         "        E 0 90 3c 64\n        E 480 80 3c 00\n        E 1440 b0 7b 00\n      >\n    >\n";

// A track whose one receive takes the outputs of track 1 from channel `chan` (0-based), in mode
// `mode`, at the level.
std::string receiver(const std::string& name, int chan, int mode, const std::string& level = "1") {
    return "  <TRACK\n    NAME " + name + "\n    AUXRECV 0 " + std::to_string(mode) + " " + level + " 0 0 0 0 " +
           std::to_string(chan) + " 0 -1:U 0 -1 ''\n  >\n";
}

// Keys, at -6 dB, plays BreakTweaker; Hats takes its outputs 3-4 before its fader, Snare 5-6
// after it, Perc 11-12, and Ride 7-8 at -6 dB.
std::string project(const std::string& keys_chain) {
    return sorvant_testing::project_text("  SAMPLERATE 48000 0 0\n  TEMPO 120 4 4\n  <TRACK\n    NAME Keys\n"
                                         "    VOLPAN 0.5 0 -1 -1 1\n" +
                                         keys_chain + ITEM + "  >\n" + receiver("Hats", 2, 3) + receiver("Snare", 4, 0) +
                                         receiver("Perc", 10, 3) + receiver("Ride", 6, 3, "0.5"));
}

// Pro Tools' plug-in list as a table of its rows, and no list of this computer's.
struct Listed {
    TempDir d;
    EnvVar table{"SORVANT_AAXTABLE", (d / "types.tsv").c_str()};
    EnvVar cache{"SORVANT_PTCACHE", (d / "nocache").c_str()};
    explicit Listed(const std::vector<ptlist_testing::Row>& rows) { ptlist_testing::write_table(d / "types.tsv", rows); }
};

const ptlist_testing::Row BREAKTWEAKER{"iZtp", "BrTw", "BT02", 2, 2, "BreakTweaker", "iZotope", true, -100, 0};

TEST(PlugoutConversion, ExtraOutputsFeedAuxTracksAndReadBack) {
    Listed l({BREAKTWEAKER});
    const TempDir& d = l.d;
    const std::string p = d / "P.rpp";
    put(p, project(breaktweaker()));
    const auto conv = run("sorvant", {p, "-o", d / "F"});
    ASSERT_EQ(conv.status, 0) << conv.out;
    for (const char* line :
         {"addplugout: 0x1022: ", " paths in each list: 'Aux 1' (outputs 3-4), 'Aux 2' (outputs 5-6), 'Aux 5' (outputs 11-12), "
                                  "the instrument's outputs, at places ",
          "addplugout: insert a of 'Keys': its run after the 0x260e 326 -> 426 bytes, slots [1, 2, 5]\n",
          "addplugout: aux 'Hats' (stereo): input '' -> 'Aux 1', the instrument's outputs 3-4\n",
          "addplugout: aux 'Snare' (stereo): input '' -> 'Aux 2', the instrument's outputs 5-6\n",
          "addplugout: aux 'Perc' (stereo): input '' -> 'Aux 5', the instrument's outputs 11-12\n",
          // The account names each aux track's input; the post-fader one carries the instrument's fader.
          "  track 2 'Hats': a stereo AUX track; input outputs 3-4 of the instrument on 'Keys' ('Aux 1'); fader +0.0 dB; "
          "0 send(s) into it\n",
          "  track 3 'Snare': a stereo AUX track; input outputs 5-6 of the instrument on 'Keys' ('Aux 2'); fader -6.0 dB; "
          "0 send(s) into it\n",
          // One receive Pro Tools cannot hold is named; the others are written.
          "receive from track 1 'Keys', its outputs 7-8: at -6.02 dB (an aux track fed by a plug-in output has no input "
          "level): not written",
          "  track 5 'Ride': 1 receive(s) (none of its receives is one this tool writes)\n"})
        EXPECT_TRUE(has(conv.out, line)) << line << "\n" << conv.out;
    EXPECT_FALSE(has(conv.out, "a track fed by outputs")) << conv.out;

    // The paths and the insert's output tables keep the rules of a save Pro Tools wrote.
    const auto check = run("addplugout", {"--check", d / "F/F.zud"});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_TRUE(has(check.out, "  Aux 1: its 0x1059 names the track [b'Keys']\n")) << check.out;
    EXPECT_TRUE(has(check.out, " paths, 3 plug-in outputs (Aux 1, Aux 2, Aux 5); rebuilt by the rule, whole: 3 of 3; the "
                               "second list ends with them: True\n"))
        << check.out;
    EXPECT_TRUE(has(check.out, "track 'Keys': its 426-byte run rebuilt from its plain form and the paths: True\n")) << check.out;

    // harlune reads each aux track's input back as a receive of the instrument's outputs.
    const auto back = run("harlune", {d / "F/F.zud", "-o", d / "back.rpp"});
    ASSERT_EQ(back.status, 0) << back.out;
    const std::string rpp = common::read_file(d / "back.rpp");
    EXPECT_TRUE(has(rpp, "    NCHAN 12\n")) << rpp;
    for (const auto& [name, chan] : std::vector<std::pair<std::string, int>>{{"Hats", 2}, {"Snare", 4}, {"Perc", 10}}) {
        const std::size_t at = rpp.find("NAME \"" + name + "\"\n");
        ASSERT_NE(at, std::string::npos) << name << "\n" << rpp;
        const std::size_t end = rpp.find("\n  <TRACK", at);
        EXPECT_TRUE(has(rpp.substr(at, end - at), "    AUXRECV 0 0 1 0 0 0 0 " + std::to_string(chan) + " 0 "))
            << name << "\n" << rpp;
    }
}

// An instrument written as a placeholder has no outputs: the tracks it feeds are not made, and
// are named.
TEST(PlugoutConversion, NoOutputsOfAnUnwrittenInstrument) {
    Listed l({});
    const TempDir& d = l.d;
    const std::string p = d / "P.rpp";
    put(p, project(breaktweaker()));
    const auto conv = run("sorvant", {p, "-o", d / "F"});
    ASSERT_EQ(conv.status, 0) << conv.out;
    EXPECT_FALSE(has(conv.out, "addplugout: ")) << conv.out;
    EXPECT_TRUE(has(conv.out, "INACTIVE placeholder insert named 'BreakTweaker'")) << conv.out;
    for (const char* line : {"track 2 'Hats': a track fed by outputs 3-4 of track 'Keys': its instrument is not written "
                             "(named above)",
                             "track 4 'Perc': a track fed by outputs 11-12 of track 'Keys': its instrument is not written "
                             "(named above)"})
        EXPECT_TRUE(has(conv.out, line)) << line << "\n" << conv.out;
}

}  // namespace
