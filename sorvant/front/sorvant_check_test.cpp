#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "sorvant/front/quorvel_sorvant.hpp"
#include "sorvant/front/sorvant_driver.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/pipeline/sorvant_check.hpp"
#include "sorvant/testing/pipeline_testing.hpp"
#include "sorvant/testing/sorvant_reader_testing.hpp"

namespace {

namespace fs = std::filesystem;
using namespace sorvant;
using namespace reader_testing;
using sorvant_testing::put;
using sorvant_testing::ran;
using sorvant_testing::Ran;
using sorvant_testing::TempDir;

struct CheckText : ::testing::Test {
    void SetUp() override {
        sorvant_testing::started();
    }
    TempDir d;
    std::string project(const std::string& lines, const std::string& name = "song.rpp") {
        std::string path = d / name;
        put(path, rpp(lines));
        return path;
    }
    Ran dev(std::vector<std::string> args) {
        args.insert(args.begin(), "sorvant");
        return ran([&](const sorvant::RunPtr& run) { return sorvant::main(args, run); });
    }
    Ran front(std::vector<std::string> args) {
        args.insert(args.begin(), "sorvant");
        return ran([&](const sorvant::RunPtr& run) { return quorvel_sorvant::main(args, run); });
    }
};

const std::vector<std::string> HEADINGS = {"NOT MADE: ", "MISSING AUDIO: ", "AUDIO NOT WRITTEN: ",
                                           "LEFT OUT: ",  "NOT WRITTEN: ",   "NOTES: "};

// The headings of the check text's last part, in order, each once at the start of a line.
void expect_headings(const std::string& text) {
    std::size_t at = 0;
    for (const auto& h : HEADINGS) {
        std::size_t k = text.find("\n" + h, at);
        ASSERT_NE(k, std::string::npos) << h << "\n" << text;
        at = k + 1;
    }
    EXPECT_EQ(text.back(), '\n');
}

// A project with tempo ramps, meters, markers, regions, notes, a hidden track kept for a
// receive, a folder, receives, a frozen track and a track of plug-ins.
const std::string RICH =
    "  TEMPO 100 4 4\n"
    "  <TEMPOENVEX\n    PT 0 100 0\n    PT 4 120 1\n    PT 8 120 1 524294 0 1\n  >\n"
    "  MARKER 1 1 Intro 0 33488998\n  MARKER 2 2.5 \"\" 0\n  MARKER 3 4 Chorus 1\n  MARKER 3 12 \"\" 1\n"
    "  TIMEMODE 1 5 -1 25 0\n  PROJOFFS 3600 0\n"
    "  MASTER_VOLUME 0.5 0.25\n"
    "  <NOTES 0 2\n    |Lead: double it\n    |Mixed on the 3rd\n  >\n" +
    track("    NAME Bus\n    ISBUS 1 1\n    <FXCHAIN\n      <VST \"VST: ReaEQ (Cockos)\" reaeq.so 0\n      >\n    >\n") +
    track("    NAME Lead\n    VOLPAN 0.5 -0.25\n    MUTESOLO 1 1 0\n    PEAKCOL 16777471\n    TRACKHEIGHT 70 0\n"
          "    <ITEM\n      POSITION 0\n      NAME Vox\n      <SOURCE SECTION\n      >\n    >\n") +
    track("    NAME Lead\n    ISBUS 2 -1\n    AUXRECV 3 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n") +
    track("    NAME Ret\n    SHOWINMIX 0 0 0 0\n    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n") +
    track("    NAME Frozen\n    <ITEM\n      FREEZE 1\n    >\n    <FREEZE 0\n      <ITEM\n        NAME dry\n"
          "        <SOURCE SECTION\n        >\n      >\n    >\n");

TEST_F(CheckText, CheckOfTheTestsOwnProject) {
    std::string p = project(RICH);
    Ran r = dev({p, d / "out", "--check", "--report", d / "r.txt", "--skip-hidden-tracks"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(common::read_file(d / "r.txt") + "Checked: " + p + "\n", r.out);
    EXPECT_EQ(r.out.rfind("sorvant --check: the project read and planned; NOTHING is written\n", 0), 0u);
    // The folder and the tracks of receives are aux tracks; the others are audio tracks.
    EXPECT_NE(r.out.find("\nWOULD WRITE: 2 audio track(s), 0 MIDI or instrument track(s), 3 aux track(s), a master fader, 0 clip(s) "
                         "of 0 audio file(s), 3 marker(s), at 48000 Hz\n"
                         "  track 2 'Lead': mono, muted, 0 clip(s)\n  track 5 'Frozen': mono, 0 clip(s)\n"
                         "  aux track 'Bus'\n  aux track 'Lead.2'\n  aux track 'Ret'\n"
                         "  audio to copy: 0 file(s), 0 bytes\n\nNOT MADE: 0 track(s)\n"),
              std::string::npos)
        << r.out;
    expect_headings(r.out);
    for (const char* line : {
             "\n  track 2 'Lead', item 'Vox' at 0 s: a section of its file (mode ?): not written (only a take reversed by "
             "REAPER's own Toggle take reverse was taught)\n",
             "\n  track 3 'Lead': the track is named 'Lead.2' in the session (a second track of that name: Pro Tools "
             "keeps no two)\n",
             "\n  track 3 'Lead': receive from stereo track 4 'Ret' (post-fader, +0.00 dB): written as a post-fader send "
             "at +0.0 dB, its two knobs hard left and right\n",
             "\n  track 1 'Bus': receive from track 2 'Lead' (post-fader, +0.00 dB, pan +0%): REAPER plays +1.29 dB left "
             "and -2.22 dB right of it through this track (measured rule); written as a post-fader send at +0.0 dB, pan "
             "-25\n",
             "\n  track 2 'Lead': it is in the folder of track 1, an aux track in the session: written with NO main "
             "output",
             "\n  master: master balance +25 of 100 (a Pro Tools master fader has no pan): in REAPER the left side of the "
             "whole mix is -2.50 dB; in the session both sides are as the tracks leave them\n",
             "\n  track 4 'Ret': hidden in REAPER, and KEPT, written SHOWN as an aux track (this tool sets the hidden state "
             "of audio tracks only), although \"Leave out hidden tracks\" is on: a written track needs it (it receives "
             "from track 1 \"Bus\")\n",
             "\n  track 5 'Frozen': FROZEN in the project: written UNFROZEN, as REAPER's Unfreeze leaves it: its 1 "
             "original item(s) and its 0 plug-in(s), in place of the freeze's render (1 item(s), not written; REAPER "
             "plays the two the same)\n",
             "\n  project: its notes (1 line(s), 16 byte(s)) are written as the comment of the memory location "
             "'Project notes', which has no time (Pro Tools' Window > Memory Locations)\n",
         })
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
}

TEST_F(CheckText, EveryShippedProjectIsChecked) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(QUORVEL_TESTDATA "/reaper")) {
        if (e.path().extension() != ".RPP" && e.path().extension() != ".rpp") continue;
        ++n;
        Ran r = dev({e.path().string(), d / "out", "--check", "--report", d / "r.txt"});
        ASSERT_EQ(r.status, 0) << e.path() << "\n" << r.out;
        EXPECT_NE(r.out.find("\nWOULD WRITE: "), std::string::npos);
        expect_headings(r.out);
        EXPECT_EQ(r.out.substr(r.out.size() - 10 - e.path().string().size()), "Checked: " + e.path().string() + "\n");
        EXPECT_FALSE(fs::exists(d / "out"));
    }
    EXPECT_GE(n, 2);
    Ran vst = dev({std::string(QUORVEL_TESTDATA "/reaper/vst.RPP"), d / "out", "--check"});
    EXPECT_NE(vst.out.find("\n  track 5 '0123456789"), std::string::npos);
    // Track 5 only receives, from a track the session does not hold: no aux track is made of it.
    // Track 1's MIDI item makes it a MIDI track.
    EXPECT_NE(vst.out.find("\nNOT MADE: 3 track(s)\n"), std::string::npos) << vst.out;
    EXPECT_NE(vst.out.find("\n  MIDI track '5.50' (project track 1): 1 clip(s)\n"), std::string::npos) << vst.out;
    EXPECT_NE(vst.out.find(": 1 receive(s) (none of its receives is one this tool writes)\n"), std::string::npos);
    // A track not made is named as the project names it, not as the session would have.
    const auto at = vst.out.find(": 1 receive(s) (none of its receives");
    ASSERT_NE(at, std::string::npos);
    const std::string line = vst.out.substr(vst.out.rfind('\n', at) + 1, at - vst.out.rfind('\n', at) - 1);
    EXPECT_NE(line.find("<=>?@"), std::string::npos) << line;
}

TEST_F(CheckText, ACleanProjectEndsWithTheSixHeadingsAtZero) {
    Ran r = dev({project(""), d / "out", "--check"});
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\n\nNOT MADE: 0 track(s)\nMISSING AUDIO: 0 file(s)\nAUDIO NOT WRITTEN: 0 file(s)\n"
                         "LEFT OUT: 0 item(s)\nNOT WRITTEN: 0 line(s)\nNOTES: 0 line(s)\nChecked: "),
              std::string::npos)
        << r.out;
    // Markers of a session that holds no track are dropped and named.
    Ran m = dev({project("  MARKER 1 1 a\n", "m.rpp"), d / "out", "--check"});
    EXPECT_NE(m.out.find("0 clip(s) of 0 audio file(s), 0 marker(s), at 48000 Hz\n"), std::string::npos);
    EXPECT_NE(m.out.find("\n  project: its 1 marker(s) are NOT written: the session holds no track, and a marker was "
                         "taught on sessions with tracks only\n"),
              std::string::npos)
        << m.out;
}

TEST_F(CheckText, RefusalsThroughBothCommandLines) {
    struct Case {
        std::string lines;
        std::string sentence;
    } cases[] = {
        {"  TEMPO 1000 4 4\n", "a tempo of 1000.0 BPM at 0.000000 s"},
        {"  TEMPO 120 4 4\n  <TEMPOENVEX\n    PT 0 120 0\n    PT 1000000000000 121 1\n  >\n",
         "the tempo ramp from 0.000000 s to 1000000000000.000000 s would be written as 4000000000000 steps: a tempo "
         "map of more than 1000000 steps is not written"},
        {"  TEMPO x 4 4\n", "TEMPO is not a number: 'x'"},
        {"  TIMEMODE 1 5 -1 25 x\n", "TIMEMODE flag is not a number: 'x'"},
        {track("    NAME T\n    VOLPAN 1 x\n"), "track 1 'T': VOLPAN pan is not a number: 'x'"},
        {track("    NAME T\n    MUTESOLO 1e30\n"), "track 1 'T': MUTESOLO '1e30' is too large a number for its field"},
        {track("    NAME T\n    MAINSEND 1e40\n"), "track 1: MAINSEND '1e40' is too large a number for its field"},
        {track("    NAME T\n    <VOLENV2\n      PT 0 x\n    >\n"), "track 1 'T': envelope point is not a number: 'x'"},
        {"  SAMPLERATE 44100\n", "the project is at 44100 Hz and the session template at 48000 Hz: sample rate "
                                 "conversion is not written"},
    };
    int k = 0;
    for (const auto& c : cases) {
        std::string p = project(c.lines, "r" + std::to_string(k++) + ".rpp");
        std::vector<std::string> dev_args{p, d / "out", "--check"};
        if (c.lines.find("SAMPLERATE 44100") != std::string::npos) {
            dev_args.push_back("--template");
            dev_args.push_back(std::string(QUORVEL_BIN) + "/sorvant_empty_48k24.zud");
        }
        Ran r = dev(dev_args);
        EXPECT_EQ(r.status, 1) << c.sentence;
        EXPECT_EQ(r.out, "REFUSED: " + c.sentence + "\nNo session written.\n");
        if (c.lines.find("SAMPLERATE 44100") != std::string::npos) continue;  // the front end picks the template
        Ran f = front({p, "-o", d / "out"});
        EXPECT_EQ(f.status, 1) << c.sentence;
        const std::string last = "Not converted: " + c.sentence + "\n";
        ASSERT_GE(f.out.size(), last.size());
        EXPECT_EQ(f.out.substr(f.out.size() - last.size()), last);
        EXPECT_FALSE(fs::exists(d / "out"));
    }
    Switch s("SORVANT_EMPTYPROJECT", "0");
    Ran e = front({project("", "e.rpp"), "-o", d / "out"});
    EXPECT_EQ(e.out.substr(e.out.find("Not converted: ")), "Not converted: the project holds no track\n");
}

TEST_F(CheckText, PluginNoteKinds) {
    struct Case {
        std::string note;
        std::optional<std::string> kind;
    } cases[] = {
        {"its bypass is switched off: nothing to play, not written", "silent"},
        {"its sidechain is NOT written", std::nullopt},
        {"the tail is not written", std::nullopt},
        {"NOT WRITTEN here", std::nullopt},
        {"unwritten, notwritten", "differently"},
        {"its tail is held at the end", "differently"},
        {"its CLAP's settings are written as its VST3's (the same state)", "faithful"},
        {"its VST2's settings are written as its AAX's (measured)", "faithful"},
        {"its VST3's settings are written as its VST2's (measured)", "differently"},
        {"its CLAP's settings are written as its  VST3's (", "differently"},
    };
    for (const auto& c : cases) EXPECT_EQ(nt_kind(c.note), c.kind) << c.note;
}

TEST_F(CheckText, TakeAudibility) {
    struct Case {
        std::string block;
        bool audible;
    } cases[] = {
        {"    <SOURCE EMPTY\n    >\n    LENGTH 10\n", false},
        {"    LENGTH 10\n", false},
        {"    <SOURCE WAVE\n    >\n    LENGTH 0.0000104\n", false},
        {"    <SOURCE WAVE\n    >\n    LENGTH 0.0000313\n", true},
        {"    <SOURCE WAVE\n    >\n    LENGTH 0.000010416666666666666\n", false},  // exactly half a sample
        {"    <SOURCE WAVE\n    >\n    LENGTH 0.00003125\n", true},               // exactly 1.5 samples
        {"    <SOURCE WAVE\n    >\n    LENGTH abc\n", true},
        {"    <SOURCE\n    >\n", true},
        {"    <SOURCE EMPTY\n    >\n    <SOURCE MIDI\n    >\n    LENGTH 1\n", true},
    };
    for (const auto& c : cases) {
        auto root = parse_rpp(rpp("  <ITEM\n" + c.block + "  >\n"));
        EXPECT_EQ(take_audible(*root->children("ITEM").at(0), 48000), c.audible) << c.block;
    }
}

// A project of many tracks, each with a fader, mute, colour, height, a receive, envelopes,
// a chain and an item.
std::string many_tracks(int n) {
    std::string s = "  TEMPO 120 4 4\n";
    for (int k = 1; k <= n; ++k) {
        // Every tenth track also takes a receive and holds a chain.
        std::string routed = k % 10 ? std::string()
                                    : "    AUXRECV " + std::to_string(k % n) + " 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n"
                                      "    <FXCHAIN\n      <VST \"VST: ReaEQ (Cockos)\" reaeq.so 0\n      >\n    >\n";
        s += track("    NAME \"Track " + std::to_string(k % 100) + "\"\n    VOLPAN 0.8 0.1 -1 -1 1\n"
                   "    MUTESOLO 0 0 0\n    PEAKCOL 16777471\n    TRACKHEIGHT 70 0\n    AUTOMODE 0\n" + routed +
                   "    <VOLENV2\n      ACT 1 -1\n      PT 0 1 0\n      PT 1 0.5 0\n    >\n"
                   "    <ITEM\n      POSITION 1\n      LENGTH 2\n      <SOURCE WAVE\n        FILE \"a.wav\"\n      >\n"
                   "    >\n");
    }
    return s;
}

// The check counts the markers a conversion writes and tells a track muted as it is.
TEST_F(CheckText, WouldWriteCountsTheMarkersAndTellsAMutedTrack) {
    std::string p = project("  MARKER 1 2 Verse 0\n  MARKER 2 4 Chorus 1\n  MARKER 2 6 \"\" 1\n"
                            "  <TRACK\n    NAME Gtr\n    MUTESOLO 1 0 0\n    <ITEM\n      POSITION 0\n      LENGTH 1\n"
                            "      <SOURCE WAVE\n        FILE \"gtr.wav\"\n      >\n    >\n  >\n");
    Ran r = dev({p, d / "out", "--check"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(" audio file(s), 2 marker(s), at "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n  track 1 'Gtr': mono, muted, 1 clip(s)\n"), std::string::npos) << r.out;
}

// A project of a thousand tracks is read and planned in full, and refused by the check as the
// conversion refuses it: the session would need more tracks than Pro Tools holds.
TEST_F(CheckText, AThousandTracksAreReadAndChecked) {
    std::string p = project(many_tracks(1000), "big.rpp");
    auto t0 = std::chrono::steady_clock::now();
    Ran r = dev({p, d / "out", "--check"});
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(r.status, 1);
    // The hundred tracks that receive and hold an item each give their receives an aux track
    // beside them: 64 stereo buses take 64 of them.
    EXPECT_EQ(r.out, "REFUSED: the session would need 1064 tracks where Pro Tools holds 255\nNo session written.\n");
    RecordProperty("seconds", std::to_string(secs));
    std::printf("a project of 1000 tracks read and checked in %.3f s\n", secs);
    EXPECT_LT(secs, 10.0);
}

// Two hundred of those tracks and their aux tracks fit in a session: each is named.
TEST_F(CheckText, TwoHundredTracksAreChecked) {
    std::string p = project(many_tracks(200), "big.rpp");
    Ran r = dev({p, d / "out", "--check"});
    ASSERT_EQ(r.status, 0) << r.out.substr(0, 500);
    // Every item plays the one missing file, written offline.
    EXPECT_NE(r.out.find("WOULD WRITE: 200 audio track(s)"), std::string::npos) << r.out.substr(0, 500);
    EXPECT_NE(r.out.find("\n  track 199 'Track 99.2': mono, 1 clip(s)\n"), std::string::npos);
    EXPECT_NE(r.out.find("\nMISSING AUDIO: 1 file(s)\n"), std::string::npos);
    EXPECT_NE(r.out.find("\nLEFT OUT: 0 item(s)\n"), std::string::npos);
}

// A folder above the session folder that the system will not make is said in a sentence that
// names it and what to do, by the conversion as by the check.
TEST_F(CheckText, AParentThatCannotBeMadeIsSaidInASentence) {
    const std::string p = project("  <TRACK\n    NAME Gtr\n  >\n");
    // The system's own folder of its devices and drivers takes no folder of a user's.
    const std::string parent = "/sys/quorvel-nothere";
    Ran conv = front({p, "-o", parent + "/Out"});
    EXPECT_EQ(conv.status, 1);
    EXPECT_TRUE(conv.out.ends_with("Not converted: the folder " + parent + " cannot be made (Operation not permitted), so "
                                   "the session folder Out cannot be made in it: choose a folder you may write in\n"))
        << conv.out;
    Ran check = front({p, "-o", parent + "/Out", "--check"});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out, "Not converted: the folder " + parent + "/Out cannot be made (Operation not permitted), so the "
                         "check's report is not written\n");
    EXPECT_FALSE(fs::exists(parent));
}

// The MIDI writer takes at most 200 MIDI and instrument tracks: the check asks the same limit, so
// that a project it passes is not refused by the writer after the work, and the conversion
// refuses it before any folder is made.
TEST_F(CheckText, TheCheckAsksTheMidiWritersLimit) {
    auto midi_tracks = [](int n) {
        std::string s = "  TEMPO 120 4 4\n";
        for (int k = 1; k <= n; ++k)
            s += "  <TRACK\n    NAME \"M" + std::to_string(k) + "\"\n    <ITEM\n      POSITION 0\n      LENGTH 1\n"
                 "      <SOURCE MIDI\n        HASDATA 1 960 QN\n        E 0 90 3c 64\n        E 480 80 3c 00\n      >\n    >\n  >\n";
        return s;
    };
    const std::string within = project(midi_tracks(200), "within.rpp");
    Ran ok = front({within, "-o", d / "ok", "--check"});
    EXPECT_EQ(ok.status, 0) << ok.out.substr(0, 500);
    EXPECT_EQ(ok.out, "Checked: " + within + "\n");

    const std::string over = project(midi_tracks(201), "over.rpp");
    const std::string why = "Not converted: the project has 201 MIDI and instrument tracks where a session holds 200\n";
    Ran check = front({over, "-o", d / "c", "--check"});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out, why);
    EXPECT_FALSE(fs::exists(d / "c"));
    Ran conv = front({over, "-o", d / "s"});
    EXPECT_EQ(conv.status, 1);
    EXPECT_TRUE(conv.out.ends_with(why)) << conv.out;
    EXPECT_FALSE(fs::exists(d / "s"));
}

}  // namespace
