// The session held in memory from step to step and the literal step discipline (every step
// through a step file) give the same session folder, the same printed account and the same
// refusals, for the bundled projects and for generated ones.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "common/files.hpp"
#include "common/text.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/front/quorvel_sorvant.hpp"
#include "sorvant/pipeline/sorvant_convert.hpp"
#include "sorvant/testing/pipeline_testing.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "sorvant/writers/clips/addclips.hpp"

namespace {

namespace fs = std::filesystem;
using common::Bytes;
using common::cfmt;
using sorvant_testing::TempDir;

// What one conversion leaves: its status, what it printed, and every file of the session folder.
struct Outcome {
    int status = 0;
    std::string out, err;
    std::map<std::string, Bytes> files;
};

struct HeldSession : sorvant_testing::ClipConversions {

    // With --reference the session names the project's own files, whose times it holds: a copy
    // made anew for each run would have times of its own.
    Outcome convert(const std::string& rpp, bool literal) {
        const sorvant::RunPtr steps = sorvant::new_run();
        steps->literal_steps = literal;
        const std::string out = d / "out";
        fs::remove_all(out);
        const auto r = sorvant_testing::ran([&](const sorvant::RunPtr& run) { return quorvel_sorvant::main({"sorvant", rpp, "-o", out, "--reference"}, run); }, steps);
        Outcome o{r.status, r.out, r.err, {}};
        if (fs::exists(out))
            for (const auto& e : fs::recursive_directory_iterator(out))
                if (e.is_regular_file()) o.files[fs::relative(e.path(), out).string()] = common::read_file(e.path().string());
        return o;
    }

    // Both ways, compared: the same status, lines and files, byte for byte. The held way's writes
    // that copy blocks from the bytes before are each checked against the tree written whole.
    void same_both_ways(const std::string& what, const std::string& rpp, int status) {
        ptxtree::Tree::check_copies(true);
        const Outcome held = convert(rpp, false);
        ptxtree::Tree::check_copies(false);
        const Outcome literal = convert(rpp, true);
        EXPECT_EQ(held.status, status) << what << "\n" << held.out << held.err;
        EXPECT_EQ(held.status, literal.status) << what;
        EXPECT_EQ(held.out, literal.out) << what;
        EXPECT_EQ(held.err, literal.err) << what;
        EXPECT_EQ(held.files.size(), literal.files.size()) << what;
        for (const auto& [name, bytes] : literal.files) {
            auto it = held.files.find(name);
            ASSERT_NE(it, held.files.end()) << what << ": " << name;
            EXPECT_TRUE(it->second == bytes) << what << ": " << name << " differs";

        }
        if (status == 0) EXPECT_TRUE(held.files.count("out.zud")) << what;
    }
};

// A project of tracks of items: on each mono track items of one of a few mono files, at
// offsets into the file, the second half of them repeating the clips of the first; every
// fourth track plays a stereo file.
std::string project(int tracks, int items) {
    std::string s = "  SAMPLERATE 48000 0 0\n";
    for (int t = 0; t < tracks; ++t) {
        s += cfmt("  <TRACK\n    NAME \"Track %d\"\n", t + 1);
        const bool stereo = t % 4 == 3;
        for (int i = 0; i < items; ++i) {
            const int c = i % std::max(1, items / 2);
            s += item_testing::item_block(cfmt("      POSITION %g\n      LENGTH 0.1\n      SOFFS %g\n      NAME \"t%d c%d\"\n",
                                               i * 0.2, (c % 5) * 0.25, t, c) +
                                          item_testing::source(stereo ? "wide.wav" : cfmt("f%d.wav", t % 3)));
        }
        s += "  >\n";
    }
    return sorvant_testing::project_text(s);
}

TEST_F(HeldSession, BothWaysWriteTheSameSessionReportAndAccount) {
    for (int f = 0; f < 3; ++f) sorvant_testing::put(d / cfmt("f%d.wav", f), item_testing::wav(1, 48000, 24, 48000 * 2));
    sorvant_testing::put(d / "wide.wav", item_testing::wav(2, 48000, 24, 48000 * 2));
    struct Case {
        std::string what;
        std::string text;
        int status;
    };
    std::vector<Case> cases;
    for (const auto& e : fs::directory_iterator(QUORVEL_TESTDATA "/reaper"))
        if (e.path().extension() == ".RPP") cases.push_back({e.path().filename().string(), common::read_file(e.path().string()), 0});
    for (auto [tracks, items] : {std::pair{1, 6}, {16, 10}, {64, 12}})
        cases.push_back({cfmt("%d tracks of %d items", tracks, items), project(tracks, items), 0});
    // Receive-only tracks: aux tracks on buses beyond the empty session's, sends with automation,
    // a muted aux track at its own fader.
    std::string routed = project(3, 4);
    routed.erase(routed.rfind(">"));
    for (int a = 0; a < 15; ++a)
        routed += cfmt("  <TRACK\n    NAME \"Aux %d\"\n    VOLPAN 0.5 0\n    MUTESOLO %d 0 0\n", a + 1, a % 2) +
                  cfmt("    AUXRECV %d 0 0.5 0 0 0 0 0 0 -1:U 0 -1 ''\n", a % 3) +
                  "    <AUXVOLENV\n      ACT 1 -1\n      VOLTYPE 1\n      PT 0 1 0\n      PT 1 0.5 0\n    >\n  >\n";
    cases.push_back({"tracks that only receive", routed + ">\n", 0});
    // The clip steps: a fade in and a clip gain, a crossfade, a muted and locked clip, a coloured
    // one, a clip stretched on an Elastic Audio track and a take volume envelope as a gain line.
    auto it = [](const std::string& lines, const std::string& file) {
        return item_testing::item_block(lines + item_testing::source(file));
    };
    cases.push_back(
        {"fades, a crossfade, clip state and Elastic Audio",
         sorvant_testing::project_text(
             "  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME \"Gtr\"\n" +
             it("      NAME A\n      POSITION 0\n      LENGTH 1\n      FADEIN 0 0.1 0 0 0 0 0\n"
                "      FADEOUT 0 0.25 0 0 0 0 0\n      VOLPAN 0.5 0 1 -1\n",
                "f0.wav") +
             it("      NAME B\n      POSITION 0.75\n      LENGTH 1\n      SOFFS 0.5\n      FADEIN 5 0.25 0 0 0 0 0\n",
                "f0.wav") +
             it("      NAME C\n      POSITION 1.9\n      LENGTH 0.1\n      MUTE 1 0\n      LOCK 1\n", "f0.wav") +
             it("      NAME D\n      POSITION 2.1\n      LENGTH 0.1\n      COLOR 16809984 B\n", "f0.wav") +
             it("      NAME E\n      POSITION 2.5\n      LENGTH 0.2\n      <VOLENV\n        PT 0 1\n        PT 0.1 0.5\n"
                "      >\n",
                "f1.wav") +
             "  >\n  <TRACK\n    NAME \"Fast\"\n" +
             it("      NAME F\n      POSITION 0\n      LENGTH 0.5\n      PLAYRATE 1.5 1 0\n", "f2.wav") + "  >\n"),
         0});
    // Fades on every clip of several tracks, each clip with a second take: the fades of every
    // track and of its alternate playlist written on the held session at once.
    std::string faded = "  SAMPLERATE 48000 0 0\n";
    for (int t = 0; t < 5; ++t) {
        faded += cfmt("  <TRACK\n    NAME \"Take %d\"\n", t + 1);
        for (int i = 0; i < 6; ++i)
            faded += item_testing::item_block(
                cfmt("      NAME t%dc%d\n      POSITION %g\n      LENGTH 0.2\n      SOFFS %g\n", t, i, i * 0.3, i * 0.1) +
                "      FADEIN 1 0.01 0 1 0 0 0\n      FADEOUT 1 0.02 0 1 0 0 0\n" +
                item_testing::source(cfmt("f%d.wav", t % 3)) +
                (t % 2 ? cfmt("      TAKE\n      NAME t%dc%db\n      SOFFS 0.5\n", t, i) +
                             item_testing::source(cfmt("f%d.wav", (t + 1) % 3))
                       : std::string()));
        faded += "  >\n";
    }
    cases.push_back({"fades on every clip of five tracks, alternate takes on two", sorvant_testing::project_text(faded), 0});
    // Volume and pan lanes on every track: the colour codings and the folder lists are written on
    // the lanes' tree, copying from the bytes the lanes wrote the blocks no edit since touched.
    std::string lanes = "  SAMPLERATE 48000 0 0\n";
    for (int t = 0; t < 3; ++t) {
        lanes += cfmt("  <TRACK\n    NAME \"Lane %d\"\n    <VOLENV2\n      ACT 1 -1\n", t + 1);
        for (int p = 0; p < 40; ++p) lanes += cfmt("      PT %g %g 0\n", p * 0.5, 0.2 + 0.015 * ((p * (t + 3)) % 50));
        lanes += "    >\n    <PANENV2\n      ACT 1 -1\n";
        for (int p = 0; p < 30; ++p) lanes += cfmt("      PT %g %g 0\n", p * 0.7 + 0.1, -0.9 + 0.06 * ((p * (t + 2)) % 30));
        lanes += "    >\n" + item_testing::item_block("      NAME l" + std::to_string(t) + "\n      POSITION 0\n      LENGTH 1\n" +
                                                      item_testing::source(cfmt("f%d.wav", t))) +
                 "  >\n";
    }
    cases.push_back({"volume and pan lanes on three tracks", sorvant_testing::project_text(lanes), 0});
    // One track more than a session holds: the track adder refuses the last.
    std::string many;
    for (int t = 0; t < 256; ++t) many += cfmt("  <TRACK\n    NAME \"T%d\"\n  >\n", t);
    cases.push_back({"256 tracks", sorvant_testing::project_text("  SAMPLERATE 48000 0 0\n" + many), 1});
    for (const auto& c : cases) {
        const std::string rpp = d / "song.rpp";
        sorvant_testing::put(rpp, c.text);
        same_both_ways(c.what, rpp, c.status);
    }
}

}  // namespace
