// The sessions the developer tools write, read back by the other converter run as a program.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "common/files.hpp"
#include "common/testing/child_testing.hpp"
#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/testing/strip_testing.hpp"
#include "sorvant/testing/tool_testing.hpp"
#include "sorvant/writers/clips/addalts.hpp"
#include "sorvant/writers/tracks/addaux.hpp"
#include "sorvant/devtools/addclip_tool.hpp"
#include "sorvant/writers/clips/addclips.hpp"
#include "sorvant/writers/clips/addfades.hpp"
#include "sorvant/writers/midi/addmidi.hpp"
#include "sorvant/devtools/addtrack2_tool.hpp"
#include "sorvant/devtools/addtrack_tool.hpp"
#include "sorvant/writers/tracks/addtracks.hpp"
#include "sorvant/writers/midi/setmidiout.hpp"

namespace {

namespace fs = std::filesystem;

TEST(ToolsReadBack, HarluneReadsEveryOut) {
    const std::string harlune = std::string(QUORVEL_BIN) + "/harlune";
    ASSERT_TRUE(fs::exists(harlune)) << harlune;
    sorvant_testing::TempDir dir;
    common::write_file(dir / "one.zud", addclip_testing::one_track());
    common::write_file(dir / "three.zud",
                       addtracks::add_tracks(addclip_testing::empty48(), {{"A", 1}, {"B", 2}, {"C", 1}}).first);
    common::write_file(dir / "tone.wav", addclip_testing::wav24(48000));
    auto run = [](auto main, const std::string& name, const std::vector<std::string>& words) {
        return tool_testing::run([&](const auto& a, auto& o) { return main(a, o); }, name, words);
    };
    ASSERT_EQ(run(addtrack_tool::main, "addtrack", {dir / "one.zud", dir / "t1.zud", "Bass"}).status, 0);
    ASSERT_EQ(run(addtrack2_tool::main, "addtrack2", {dir / "three.zud", dir / "t2.zud", "Vox"}).status, 0);
    ASSERT_EQ(run(addclip_tool::main, "addclip", {dir / "one.zud", dir / "c1.zud", dir / "tone.wav", "Audio 1", "48000"}).status, 0);
    ASSERT_EQ(strip_testing::run(addaux::main, "addaux", {dir / "three.zud", dir / "x1.zud", "Verb:mono"}).status, 0);

    const std::vector<std::pair<std::string, std::string>> outs{{"t1", "Bass"}, {"t2", "Vox"}, {"c1", "Audio 1"}, {"x1", "Verb"}};
    for (const auto& [stem, last] : outs) {
        SCOPED_TRACE(stem);
        const std::string rpp = dir / (stem + ".rpp");
        const auto [rc, text] = child_testing::output({harlune, dir / (stem + ".zud"), "-o", rpp});
        ASSERT_EQ(rc, 0) << text;
        const std::string project = common::read_file(rpp);
        const auto at = project.rfind("NAME ");
        ASSERT_NE(at, std::string::npos);
        if (stem != "c1") {
            EXPECT_EQ(project.substr(at, 5 + last.size() + 2), "NAME \"" + last + "\"") << project;
        } else {
            // The clip at 48000 samples of a 48 kHz session: at 1.0 s, on the track "Audio 1".
            EXPECT_TRUE(std::regex_search(project, std::regex(R"(NAME "Audio 1"[^]*POSITION 1(\.0+)?\s)"))) << project;
        }
    }
}

// two.zud in dir: a 48 kHz session whose track Gtr holds the PARTs of Gtr.wav, a mono file of
// `samples` samples.
void gtr_session(const sorvant_testing::TempDir& dir, int samples, const std::vector<std::string>& parts) {
    common::write_file(dir / "one.zud", addtracks::add_tracks(addclip_testing::empty48(), {{"Gtr", 1}}).first);
    common::write_file(dir / "Gtr.wav", addclip_testing::wav24(samples));
    std::vector<std::string> argv{"addclips", dir / "one.zud", dir / "two.zud", dir / "Gtr.wav", "Gtr"};
    argv.insert(argv.end(), parts.begin(), parts.end());
    testing::internal::CaptureStdout();
    const int clips = addclips::main(argv);
    const std::string said = testing::internal::GetCapturedStdout();
    ASSERT_EQ(clips, 0) << said;
}

// A fade in, a crossfade of 100 + 100 samples and an equal gain fade out on two touching clips:
// harlune reads the crossfade as the two items overlapping by 200 samples, each fading over them.
TEST(ToolsReadBack, HarluneReadsTheFadesAddfadesWrote) {
    const std::string harlune = std::string(QUORVEL_BIN) + "/harlune";
    sorvant_testing::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(gtr_session(dir, 48200, {"P1=0+48000@0", "P2=100+48100@48000"}));
    const auto faded = tool_testing::run([](const auto& a, auto& o) { return addfades::run(a, o); }, "addfades",
                                         {dir / "two.zud", dir / "f.zud", "Gtr", "in@0+480", "x@48000-100+100", "out@96100-480:eg"});
    ASSERT_EQ(faded.status, 0) << faded.out;
    const auto [rc, text] = child_testing::output({harlune, dir / "f.zud", "-o", dir / "f.rpp"});
    ASSERT_EQ(rc, 0) << text;
    const std::string project = common::read_file(dir / "f.rpp");
    const std::regex items(R"(POSITION 0\.0+\s[^]*LENGTH 1\.00208333\d*\s[^]*FADEIN 7 0\.01000+ [^]*FADEOUT 7 0\.00416666\d* )"
                           R"([^]*POSITION 0\.99791666\d*\s[^]*FADEIN 7 0\.00416666\d* [^]*FADEOUT 0 0\.01000+ )");
    EXPECT_TRUE(std::regex_search(project, items)) << project;
}

// The fade in numbered 0 beside clip 0 at sample 0 (fades and clips are numbered in lists of
// their own) and an equal gain S-curve fade out at the clip's end: harlune reads both.
TEST(ToolsReadBack, HarluneReadsAFadeNumberedAsTheClipBesideIt) {
    const std::string harlune = std::string(QUORVEL_BIN) + "/harlune";
    sorvant_testing::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(gtr_session(dir, 48000, {"A=0+48000@0"}));
    const auto faded = tool_testing::run([](const auto& a, auto& o) { return addfades::run(a, o); }, "addfades",
                                         {dir / "two.zud", dir / "f.zud", "Gtr", "in@0+480", "out@48000-480:eg,s"});
    ASSERT_EQ(faded.status, 0) << faded.out;
    const auto [rc, text] = child_testing::output({harlune, dir / "f.zud", "-o", dir / "f.rpp"});
    ASSERT_EQ(rc, 0) << text;
    const std::string project = common::read_file(dir / "f.rpp");
    const std::regex item(R"(<ITEM\s[^<]*POSITION 0\.0+\s[^<]*LENGTH 1(\.0+)?\s[^<]*FADEIN \d+ 0\.010*\s[^<]*FADEOUT \d+ 0\.010*\s)");
    EXPECT_TRUE(std::regex_search(project, item)) << project;
}

// An alternate playlist that addalts made and addclips filled: harlune keeps it as a lane of
// its track, with its clip.
TEST(ToolsReadBack, HarluneReadsAnAlternatePlaylistAsALane) {
    const std::string harlune = std::string(QUORVEL_BIN) + "/harlune";
    sorvant_testing::TempDir dir;
    common::write_file(dir / "one.zud", addtracks::add_tracks(addclip_testing::empty48(), {{"Gtr", 1}}).first);
    common::write_file(dir / "a.wav", addclip_testing::wav24(48000));
    ASSERT_EQ(strip_testing::run(addalts::main, "addalts", {dir / "one.zud", dir / "alt.zud", "Gtr", "Gtr.01"}).status, 0);
    const auto r = strip_testing::run(addclips::main, "addclips",
                                      {dir / "alt.zud", dir / "two.zud", dir / "a.wav", "Gtr", "p=0+24000@0", "--playlist", "Gtr.01"});
    ASSERT_EQ(r.status, 0) << r.out;
    const auto [rc, text] = child_testing::output({harlune, dir / "two.zud", "-o", dir / "two.rpp"});
    ASSERT_EQ(rc, 0) << text;
    const std::string project = common::read_file(dir / "two.rpp");
    EXPECT_TRUE(std::regex_search(project, std::regex(R"(LANENAME "Gtr" "Gtr.01"[^]*POSITION 0\.0+\s[^]*NAME "p")"))) << project;
}

// The MIDI and instrument tracks addmidi adds after audio tracks, with the MIDI outputs
// setmidiout gives them: harlune keeps each as a REAPER track of its own, in order.
TEST(ToolsReadBack, HarluneReadsTheMidiAndInstrumentTracks) {
    const std::string harlune = std::string(QUORVEL_BIN) + "/harlune";
    sorvant_testing::TempDir dir;
    common::write_file(dir / "in.zud", addtracks::add_tracks(addclip_testing::empty48(), {{"Gtr", 1}}).first);
    const auto added = strip_testing::run(addmidi::main, "addmidi", {dir / "in.zud", dir / "midi.zud", "Keys", "Bass:inst", "Sub:instmono"});
    ASSERT_EQ(added.status, 0) << added.out;
    ASSERT_EQ(strip_testing::run(setmidiout::main, "setmidiout", {dir / "midi.zud", dir / "out.zud", "Bass=EP", "Sub=EP"}).status, 0);
    for (const std::string stem : {"midi", "out"}) {
        SCOPED_TRACE(stem);
        const auto [rc, text] = child_testing::output({harlune, dir / (stem + ".zud"), "-o", dir / (stem + ".rpp")});
        ASSERT_EQ(rc, 0) << text;
        EXPECT_NE(text.find("4 tracks"), std::string::npos) << text;
        const std::string project = common::read_file(dir / (stem + ".rpp"));
        EXPECT_TRUE(std::regex_search(project, std::regex(R"(NAME "Gtr"[^]*NAME "Keys"[^]*NAME "Bass"[^]*NAME "Sub")"))) << project;
    }
}

}  // namespace
