// The check text of a project of items, through the converter's own command line.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/front/sorvant_driver.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"
#include "sorvant/pipeline/sorvant_check.hpp"
#include "sorvant/testing/pipeline_testing.hpp"
#include "sorvant/testing/sorvant_reader_testing.hpp"

namespace {

namespace fs = std::filesystem;
using namespace sorvant;
using namespace item_testing;
using reader_testing::Switch;
using reader_testing::track;
using sorvant_testing::put;

const std::string W = "track 1 'T', item 'I' at 0 s";

// An item named I at 0 s of the lines.
std::string it(const std::string& lines) { return item_block("      NAME I\n" + lines); }

// ---- the check text ------------------------------------------------------------------------

struct CheckItems : Items {};

// The lines from NOT MADE on.
std::string lacks(const std::string& out) {
    auto k = out.find("\nNOT MADE: ");
    auto e = out.find("\nChecked: ");
    return k == std::string::npos ? out : out.substr(k + 1, e == std::string::npos ? std::string::npos : e - k);
}

TEST_F(CheckItems, TheCheckTextOfAProjectOfItems) {
    Switch src("SORVANT_SRC", "0");
    const std::string rev = "      <SOURCE SECTION\n        MODE 3\n        STARTPOS 0\n" + source("a.wav") + "      >\n";
    auto named = [](const std::string& name, const std::string& pos, const std::string& lines) {
        return item_block("      NAME " + name + "\n      POSITION " + pos + "\n" + lines);
    };
    const std::string lines = track(
        "    NAME Vox\n" + named("plain", "0", "      LENGTH 1\n      MUTE 1\n      LOCK 1\n" + source("a.wav")) +
        named("offline", "1", "      LENGTH 1\n" + source("Audio/gone.wav")) +
        named("flac", "2", "      LENGTH 1\n" + source("Audio/gone.flac", "FLAC")) +
        named("aifc", "3", "      LENGTH 1\n" + source("c.aifc")) + named("slow", "4", "      LENGTH 1\n" + source("b44.wav")) +
        named("empty", "5", "") + named("\"Pro Tools comment\"", "6", "      <NOTES\n        |a comment\n      >\n") +
        named("pool", "7", "      <SOURCE MIDIPOOL\n      >\n") +
        named("mono", "8", "      LENGTH 1\n      CHANMODE 2\n" + source("a.wav")) +
        named("early", "9", "      LENGTH 1\n      SOFFS -0.5\n" + source("a.wav")) +
        named("late", "90000", "      LENGTH 1\n" + source("a.wav")) +
        named("loop", "10", "      LENGTH 0.05\n      LOOP 1\n" + source("k.wav")) + named("back", "11", "      LENGTH 1\n" + rev) +
        named("fast", "12", "      LENGTH 0.5\n      PLAYRATE 1.5 1 0\n" + source("a.wav")) +
        named("high", "13", "      LENGTH 0.5\n      PLAYRATE 1 1 3\n" + source("a.wav")) +
        named("fades", "14", "      LENGTH 1\n      FADEIN 1 0.00003125\n      FADEOUT 1 0.5\n" + source("a.wav")) +
        named("env", "15", "      LENGTH 1\n      <VOLENV\n        PT 0 1 0\n        PT 0.5 0.5 3\n      >\n" +
                               source("a.wav")) +
        named("gain", "16", "      LENGTH 1\n      VOLPAN 0.5 0 1\n" + source("a.wav")));
    put(d / "song.rpp", reader_testing::rpp(lines));
    auto r = sorvant_testing::ran([&](const sorvant::RunPtr& run) { return sorvant::main({"sorvant", d / "song.rpp", d / "out", "--check"}, run); });
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\n  track 1 'Vox': mono, 12 clip(s)\n"), std::string::npos) << r.out;
    const std::string D = d.path(), V = "track 1 'Vox', item ";
    const std::string want =
        "NOT MADE: 0 track(s)\n"
        "MISSING AUDIO: 2 file(s)\n"
        "  " + D + "/Audio/gone.flac: not where the project says; 1 item(s) that play it would not be in the session: " + V +
        "'flac' at 2 s (the item is not in the session: the file is FLAC, which Pro Tools does not play; the converter "
        "writes a WAV copy of it, and that copy is made from the file)\n"
        "  " + D + "/Audio/gone.wav: not where the project says; 1 item(s) that play it would be in the session, OFFLINE: " + V +
        "'offline' at 1 s\n"
        "AUDIO NOT WRITTEN: 2 file(s)\n"
        "  " + D + "/b44.wav: it is at 44100 Hz and the project at 48000 Hz: Pro Tools would play it at the wrong speed, "
        "and rate conversion is not written; 1 item(s) that play it would not be in the session: " + V + "'slow' at 4 s\n"
        "  " + D + "/c.aifc: is not a RIFF WAVE file nor an AIFF (other kinds of audio file, AIFF-C among them, are not "
        "written); 1 item(s) that play it would not be in the session: " + V + "'aifc' at 3 s\n"
        "LEFT OUT: 2 item(s)\n"
        "  " + V + "'mono' at 8 s: channel mode 2 (a mono downmix of the file's channels: not taught)\n"
        "  " + V + "'late' at 90000 s: an item 25 hours into the project, beyond the place a Pro Tools clip can hold\n"
        "NOT WRITTEN: 11 line(s)\n"
        "  " + V + "'empty' at 5 s: an empty item (no source)\n"
        "  " + V + "'pool' at 7 s: a MIDI item of a pooled source\n"
        "  " + V + "'fast' at 12 s: played at rate 1.5: written as a clip stretched to 66.6667% of its length on an "
        "Elastic Audio track (plug-in elastiquePRO). Pro Tools stretches with its own plug-in: the place and length are "
        "the project's, the sound of the stretch is Pro Tools'\n"
        "  " + V + "'high' at 13 s: pitch shifted +3 semitones: written as the clip's pitch, +3 semitones +0 cents, on an "
        "Elastic Audio track (plug-in elastiquePRO). Pro Tools shifts with its own plug-in: the sound of the shift is "
        "Pro Tools'\n"
        "  " + V + "'env' at 15 s: take envelope VOLENV (NOT written on points of a curved shape)\n"
        "  " + V + "'plain' at 0 s: plays its whole file, so it is the file's own clip 'a' (the item's name is not kept)\n"
        "  " + V + "'loop' at 10 s, pass 1 of 3: plays its whole file, so it is the file's own clip 'k' (the item's name "
        "is not kept)\n"
        "  " + V + "'loop' at 10 s, pass 2 of 3: plays its whole file, so it is the file's own clip 'k' (the item's name "
        "is not kept)\n"
        "  " + V + "'back' at 11 s: plays its whole file, so it is the file's own clip 'a_rev' (the item's name is not "
        "kept)\n"
        "  " + V + "'fades' at 14 s: plays its whole file, so it is the file's own clip 'a' (the item's name is not kept)\n"
        "  " + V + "'env' at 15 s: plays its whole file, so it is the file's own clip 'a' (the item's name is not kept)\n"
        "NOTES: 7 line(s)\n"
        "  " + V + "'early' at 9 s: a take that starts with 24000 frames of silence (REAPER plays the file from that many "
        "frames before its start): the clip starts where the audio does\n"
        "  " + V + "'loop' at 10 s: a looped item, 2400 frames of a file of 1000 from frame 0: written as 3 clips, one a "
        "pass\n"
        "  " + D + "/a.wav is played REVERSED by " + V + "'back' at 11 s: a reversed copy of the file, a_rev.wav, is "
        "written beside the others and the item is a clip of it\n"
        "  " + V + "'gain' at 16 s: gain -6.021 dB written as -6.0 dB (tenths of a dB)\n"
        "  track 1 'Vox': PAN LAW: REAPER plays this mono track at its pan 3.01 dB louder than Pro Tools does (the "
        "project's pan law is +0.00 dB at the center, PANLAWFLAGS 0; Pro Tools' pan depth is -3 dB; measured); so the "
        "fader is raised by 3.01 dB, written +3.01 dB for the project's +0.00 dB\n"
        "  track 1 'Vox': fader +3.010 dB written as +3.0 dB (a Pro Tools fader is stored in tenths of a dB)\n"
        "  " + D + "/Audio/gone.wav is not where the project says: its clips are written OFFLINE, naming the file there. Assumed "
        "until Pro Tools finds the file: mono (the other audio files the track plays are all mono); 48000 Hz, the "
        "session's rate; 24 bit; 48000 frames long, the furthest any item plays it (an item that loops plays the file "
        "again from its start where the file ends in REAPER, which the session does not hold where the file is "
        "shorter). Pro Tools takes the file back at that place when its width and bit depth are these; a file of "
        "another width or bit depth stays offline there (measured in Pro Tools 2026.4, runs 700 and 701; whether its "
        "Relink window takes such a file was not measured)\n";
    EXPECT_EQ(lacks(r.out), want);
}

TEST_F(CheckItems, TheDevelopersFormWritesTheSameText) {
    put(d / "song.rpp", reader_testing::rpp(track("    NAME T\n" + it("      LENGTH 1\n      CHANMODE 2\n" + source("a.wav")) +
                                                  it("      LENGTH 1\n" + source("gone.wav")))));
    auto r = sorvant_testing::ran(
        [&](const sorvant::RunPtr& run) {
            return sorvant::main({"sorvant", d / "song.rpp", d / "out", "--check", "--report", d / "plan.txt"}, run);
        });
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, common::read_file(d / "plan.txt") + "Checked: " + d / "song.rpp" + "\n");
    EXPECT_NE(r.out.find("\nLEFT OUT: 1 item(s)\n  " + W + ": channel mode 2 (a mono downmix of the file's channels: not "
                                                          "taught)\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("\nMISSING AUDIO: 1 file(s)\n  " + d / "gone.wav" +
                         ": not where the project says; 1 item(s) that play it would be in the session, OFFLINE: " + W +
                         "\n"),
              std::string::npos);
}

}  // namespace
