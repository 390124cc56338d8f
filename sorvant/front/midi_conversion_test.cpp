// A project of MIDI items converted by the sorvant program: a MIDI track and an instrument track
// with their clips, listed by the addmidi program and read back by harlune.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "common/files.hpp"
#include "common/testing/child_testing.hpp"
#include "sorvant/testing/midi_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"

namespace {

using sorvant_testing::put;
using sorvant_testing::TempDir;

std::string bin(const std::string& prog) { return std::string(QUORVEL_BIN) + "/" + prog; }

// The source's last event, all notes off, that ends it where its item ends: no pass repeats.
std::string END(int delta) { return "        E " + std::to_string(delta) + " b0 7b 00\n"; }

// "Keys" (no plug-in): an item at 1 s of 2 s with two notes and a controller; "Piano" (a VSTi):
// program change 5 and a note. At 120 BPM.
std::string project(const TempDir& d) {
    using namespace midi_testing;
    const std::string vsti = "    <FXCHAIN\n      <VST \"VSTi: Synth (Maker)\" synth.so 0\n      >\n    >\n";
    const std::string p = d / "P.rpp";
    put(p, reader_testing::rpp("  TEMPO 120 4 4\n" +
                               track("Keys", item(at(1, 2), note(0, 60, 480) + "        E 0 b0 07 40\n" + note(0, 64, 960) + END(2400))) +
                               track("Piano", item(at(0, 1), "        E 0 c0 05 00\n" + note(0, 60, 480) + END(1440)), vsti)));
    return p;
}

// The text of the project's track of that name, up to the next track.
std::string track_block(const std::string& rpp, const std::string& name) {
    const std::size_t at = rpp.find("\n    NAME \"" + name + "\"\n");
    if (at == std::string::npos) return {};
    const std::size_t end = rpp.find("\n  <TRACK", at + 1);
    return rpp.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

TEST(MidiConversion, MidiAndInstrumentTracksArriveAndReadBack) {
    TempDir d;
    const std::string p = project(d);
    const auto conv = child_testing::output({bin("sorvant"), p, "-o", d / "F"});
    ASSERT_EQ(conv.status, 0) << conv.out;
    for (const char* line : {"  MIDI track 'Keys' (project track 1), tick-based: 1 clip(s)",
                             " at tick 1920000 (2.000000 quarter notes) for 3840000 ticks: 2 note(s); controller 7: 1 event(s)",
                             "  INSTRUMENT track 'Piano' (project track 2; its instrument in the project: VSTi: Synth (Maker)), "
                             "stereo, tick-based",
                             "addmidi: track 'Piano': patch 6 (program change 5, sent when play starts)",
                             "addmidi: MIDI track 1 'Keys' added (track id ", "addmidi: instrument track 2 'Piano' added"})
        EXPECT_NE(conv.out.find(line), std::string::npos) << line << "\n" << conv.out;
    // The report tells the forms and counts the notes.
    const std::string report = common::read_file(d / "F/F-quorvel-report.txt");
    EXPECT_NE(report.find("MIDI"), std::string::npos) << report;

    const auto listed = child_testing::output({bin("addmidi"), "--read", d / "F/F.zud"});
    ASSERT_EQ(listed.status, 0) << listed.out;
    EXPECT_TRUE(std::regex_search(listed.out, std::regex("MIDI[^\n]*'Keys'[^\n]*tick")) &&
                std::regex_search(listed.out, std::regex("instrument[^\n]*'Piano'[^\n]*tick")))
        << listed.out;

    const auto back = child_testing::output({bin("harlune"), d / "F/F.zud", "-o", d / "back.rpp"});
    ASSERT_EQ(back.status, 0) << back.out;
    const std::string rpp = common::read_file(d / "back.rpp");
    const std::string keys = track_block(rpp, "Keys"), piano = track_block(rpp, "Piano");
    EXPECT_TRUE(std::regex_search(keys, std::regex(R"(POSITION 1(\.0+)?\n\s*(.*\n\s*)*?LENGTH 2(\.0+)?\n)"))) << keys;
    for (const char* ev : {R"(\n\s*E \d+ 90 3c 64\n)", R"(\n\s*E \d+ 80 3c 00\n)", R"(\n\s*E \d+ 90 40 64\n)",
                           R"(\n\s*E \d+ 80 40 00\n)", R"(\n\s*E \d+ b0 07 40\n)"})
        EXPECT_TRUE(std::regex_search(keys, std::regex(ev))) << ev << "\n" << keys;
    EXPECT_NE(piano.find("E 0 c0 05 00"), std::string::npos) << piano;
}

// The MIDI track at place 90, whose strip opens with the byte of a block marker, and those after
// it, written and read back by both converters.
TEST(MidiConversion, MoreThanNinetyMidiTracks) {
    TempDir d;
    std::string body;
    for (int k = 1; k <= 92; ++k)
        body += midi_testing::track("K" + std::to_string(k), midi_testing::item(midi_testing::at(0.5, 1), midi_testing::note(0, 60, 480) + END(1440)));
    const std::string p = d / "P.rpp";
    put(p, reader_testing::rpp("  TEMPO 120 4 4\n" + body));
    const auto conv = child_testing::output({bin("sorvant"), p, "-o", d / "F"});
    ASSERT_EQ(conv.status, 0) << conv.out;
    EXPECT_NE(conv.out.find("  MIDI track 'K92' (project track 92), tick-based: 1 clip(s)"), std::string::npos) << conv.out;
    const auto back = child_testing::output({bin("harlune"), d / "F/F.zud", "-o", d / "back.rpp"});
    ASSERT_EQ(back.status, 0) << back.out;
    const std::string rpp = common::read_file(d / "back.rpp");
    for (const char* name : {"K90", "K91", "K92"}) {
        const std::string t = track_block(rpp, name);
        EXPECT_TRUE(std::regex_search(t, std::regex(R"(\n\s*E \d+ 90 3c 64\n)"))) << name << "\n" << t;
    }
}

// An instrument track sending into an aux track: the send leaves the instrument track in the
// tick form of its lanes, with its level lane in ticks, and harlune reads the receive back.
TEST(MidiConversion, AnInstrumentTrackSendsIntoAnAuxTrack) {
    using namespace midi_testing;
    TempDir d;
    const std::string vsti = "    <FXCHAIN\n      <VST \"VSTi: Synth (Maker)\" synth.so 0\n      >\n    >\n";
    const std::string p = d / "P.rpp";
    put(p, reader_testing::rpp(
               "  TEMPO 120 4 4\n" + track("Piano", item(at(0, 1), note(0, 60, 480) + END(1440)), vsti) +
               "  <TRACK\n    NAME Verb\n    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n"
               "    <AUXVOLENV\n      ACT 1 -1\n      PT 0 1 0\n      PT 0.5 0.5 0\n    >\n  >\n"));
    const auto conv = child_testing::output({bin("sorvant"), p, "-o", d / "F"});
    ASSERT_EQ(conv.status, 0) << conv.out;
    for (const char* line : {"receive from stereo track 1 'Piano'",
                             "setauto: the send in slot 1 of 'Piano': its four lanes in ticks, as Pro Tools holds a "
                             "tick-based track's send",
                             "setauto: the send in slot 1 of 'Piano': level lane, 120 breakpoint(s) from tick 9600 to "
                             "952320"})
        EXPECT_NE(conv.out.find(line), std::string::npos) << line << "\n" << conv.out;
    EXPECT_EQ(conv.out.find("that track is written as a MIDI track"), std::string::npos) << conv.out;
    const auto back = child_testing::output({bin("harlune"), d / "F/F.zud", "-o", d / "back.rpp"});
    ASSERT_EQ(back.status, 0) << back.out;
    EXPECT_NE(track_block(common::read_file(d / "back.rpp"), "Verb").find("AUXRECV 0 "), std::string::npos);
}

}  // namespace
