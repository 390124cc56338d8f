// A project whose track holds two overlapping items, converted by the sorvant program: the
// later item arrives on a layer track right after the track, and harlune reads both back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/files.hpp"
#include "common/testing/child_testing.hpp"
#include "sorvant/testing/program_testing.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"

namespace {

using sorvant_testing::put;
using sorvant_testing::TempDir;

constexpr auto run = &sorvant_testing::run_program;

// "Keys" plays one item; "Gtr" plays 0 to 2 s and, over it with no fade, 1 to 3 s of its file.
std::string layered_project(const TempDir& d) {
    put(d / "gtr.wav", item_testing::wav(1, 48000, 24, 4 * 48000));
    put(d / "keys.wav", item_testing::wav(1, 48000, 24, 48000));
    auto item = [](const char* name, const char* file, const char* pos, const char* offs) {
        return std::string("    <ITEM\n      NAME ") + name + "\n      POSITION " + pos + "\n      LENGTH 2\n      SOFFS " +
               offs + "\n      <SOURCE WAVE\n        FILE \"" + file + "\"\n      >\n    >\n";
    };
    const std::string p = d / "P.rpp";
    put(p, sorvant_testing::project_text("  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME Gtr\n" +
                                         item("One", "gtr.wav", "0", "0") + item("Two", "gtr.wav", "1", "1") +
                                         "  >\n  <TRACK\n    NAME Keys\n" + item("Keys", "keys.wav", "0", "0") +
                                         "  >\n"));
    return p;
}

TEST(LayerConversion, TheSecondItemIsOnALayerTrackThatHarluneReadsBack) {
    TempDir d;
    const auto conv = run("sorvant", {layered_project(d), "-o", d / "F"});
    ASSERT_EQ(conv.status, 0) << conv.out;
    // The account lists the layer track as an audio track of its own with its clip.
    EXPECT_NE(conv.out.find("  track 1 'Gtr.L2': mono; fader +3.0 dB, pan 0\n     clip 'Two'                  at     "
                            "48000, length    96000, from frame    48000 of gtr.wav\n  track 2 'Keys'"),
              std::string::npos)
        << conv.out;
    EXPECT_NE(conv.out.find("  track 1 'Gtr': 1 item(s) of this track are on a LAYER track 'Gtr.L2' of the same "
                            "settings, right after it: 'Two'."),
              std::string::npos)
        << conv.out;
    // The report's track list: one project track, two session tracks.
    const std::string report = common::read_file(d / "F/F-quorvel-report.txt");
    EXPECT_NE(report.find("2     0   0  mono audio + layer"), std::string::npos) << report;

    const auto back = run("harlune", {d / "F/F.zud", "-o", d / "back.rpp"});
    ASSERT_EQ(back.status, 0) << back.out;
    const std::string rpp = common::read_file(d / "back.rpp");
    const auto gtr = rpp.find("\n    NAME \"Gtr\"\n"), layer = rpp.find("\n    NAME \"Gtr.L2\"\n"),
               keys = rpp.find("\n    NAME \"Keys\"\n");
    ASSERT_NE(gtr, std::string::npos) << rpp;
    ASSERT_NE(layer, std::string::npos) << rpp;
    ASSERT_NE(keys, std::string::npos) << rpp;
    EXPECT_LT(gtr, layer);
    EXPECT_LT(layer, keys);
    // The layer track holds the second item alone, at 1 s, from 1 s into the file.
    const std::string block = rpp.substr(layer, keys - layer);
    EXPECT_EQ(block.find("<ITEM"), block.rfind("<ITEM")) << block;
    EXPECT_NE(block.find("\n      POSITION 1.0"), std::string::npos) << block;
    EXPECT_NE(block.find("\n      SOFFS 1.0"), std::string::npos) << block;
}

}  // namespace

namespace {

// With a plug-in on the track its layers play into an aux track that sums them; the account names
// that aux track as where each layer plays, not a master send that is off.
TEST(LayerConversion, TheLayersOfASumAreNamedAsPlayingIntoTheirAux) {
    TempDir d;
    const std::string p = d / "P.rpp";
    put(d / "gtr.wav", item_testing::wav(1, 48000, 24, 4 * 48000));
    auto item = [](const char* pos) {
        return std::string("    <ITEM\n      POSITION ") + pos +
               "\n      LENGTH 2\n      <SOURCE WAVE\n        FILE \"gtr.wav\"\n      >\n    >\n";
    };
    put(p, sorvant_testing::project_text("  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME Gtr\n    <FXCHAIN\n"
                                         "      <JS loser/3BandEQ \"\"\n        0 200 0 2000 0 0\n      >\n    >\n" +
                                         item("0") + item("1") + "  >\n"));
    const auto conv = run("sorvant", {p, "-o", d / "F"});
    ASSERT_EQ(conv.status, 0) << conv.out;
    for (const char* layer : {"Gtr.L1", "Gtr.L2"})
        EXPECT_NE(conv.out.find(std::string("'") + layer +
                                "' has NO main output (it is one of the track's layers and plays into the aux track "
                                "'Gtr', which sums them):"),
                  std::string::npos)
            << layer << "\n" << conv.out;
    EXPECT_EQ(conv.out.find("master send is off"), std::string::npos) << conv.out;
}

}  // namespace
