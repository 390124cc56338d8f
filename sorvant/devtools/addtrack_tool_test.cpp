/*
 * Runs the addtrack and addclip commands inside the test process on sessions written to a
 * temporary folder, then judges them by exit status, printed lines and the files left behind. The
 * first tests take addtrack through a full run, its counters and its refusals. The ToolFrame tests
 * cover argument handling, path clashes and failed writes. Status 0 stands for a written file, 1
 * for a refusal or failed write, and 2 for a wrong command line or clashing paths.
 */
#include "sorvant/devtools/addtrack_tool.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "common/files.hpp"
#include "sorvant/devtools/addclip_tool.hpp"
#include "container/testing/made_session.hpp"
#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/testing/tool_testing.hpp"
#include "sorvant/writers/tracks/addtracks.hpp"

namespace {

using common::Bytes;
namespace M = made_session;
namespace fs = std::filesystem;

tool_testing::Run addtrack(const std::vector<std::string>& words) {
    return tool_testing::run([](const auto& a, auto& o) { return addtrack_tool::main(a, o); }, "addtrack", words);
}

// Gives the lines after the heading, to the end of the output. The flag is raised after the push,
// so the heading itself is left out, and without a heading the list is empty.
std::vector<std::string> check_lines(const std::string& out) {
    std::vector<std::string> v;
    bool in = false;
    for (const auto& l : tool_testing::lines(out)) {
        if (in) v.push_back(l);
        in = in || l == "CHECKS ON THE WRITTEN FILE (read back from disk, parsed afresh)";
    }
    return v;
}

// The first line containing the part, or an empty string, so that a missing line shows up as a
// failed comparison.
std::string line_with(const std::string& out, const std::string& part) {
    for (const auto& l : tool_testing::lines(out))
        if (l.find(part) != std::string::npos) return l;
    return "";
}

// Sessions of one and three mono tracks, generated and written by the audio track adder.
TEST(AddtrackTool, AddsATrackToSmallSessionsAndProvesIt) {
    sorvant_testing::TempDir dir;
    const std::vector<std::pair<std::string, Bytes>> sessions{
        {"made1", M::file(M::audio({"Audio 1"}))},
        {"made3", M::file(M::audio({"Kick", "Snare", "Hat"}))},
        {"one", addclip_testing::one_track()},
        {"three", addtracks::add_tracks(addclip_testing::empty48(), {{"A", 1}, {"B", 1}, {"C", 1}}).first},
    };
    for (const auto& [label, raw] : sessions) {
        SCOPED_TRACE(label);
        const std::string in = dir / (label + ".zud"), out = dir / (label + "-out.zud"), m = dir / (label + ".txt");
        common::write_file(in, raw);
        const auto r = addtrack({in, out, "Bass", "--manifest", m});
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(tool_testing::lines(r.out).at(0), "sorvant spike, second rung: one mono audio track added by writing the file");
        const auto checks = check_lines(r.out);
        // The count must be exact: it also shows that nothing is printed after the checks, and it
        // guards the back() below against an empty list.
        ASSERT_EQ(checks.size(), 9u);
        for (const auto& c : checks) EXPECT_EQ(c.substr(0, 6), "  ok  ") << c;
        EXPECT_EQ(checks.back(),
                  "  ok    the new ids and GUIDs each occur where planned only (track id 9 times, 0x1014 id once, each GUID once)");
        std::smatch g;
        // Kept in a named string because the match results point into it.
        const std::string idx = line_with(r.out, "offset index: ");
        ASSERT_TRUE(std::regex_search(idx, g, std::regex(R"((\d+) -> (\d+) entries, (\d+) -> (\d+) offsets)")));
        // The growth is the same whether the session had one track or three: two entries and
        // eleven offsets.
        EXPECT_EQ(std::stoi(g[2]), std::stoi(g[1]) + 2);
        EXPECT_EQ(std::stoi(g[4]), std::stoi(g[3]) + 11);
        EXPECT_EQ(common::read_file(m), r.out);
        const Bytes first = common::read_file(out);
        // The second run finds OUT already there and must give the same bytes, which holds only if
        // ids and GUIDs come from the input and the name rather than from chance.
        ASSERT_EQ(addtrack({in, out, "Bass"}).status, 0);
        EXPECT_EQ(common::read_file(out), first);
    }
}

TEST(AddtrackTool, CountersRunOnFromTheTopWithoutAGap) {
    sorvant_testing::TempDir dir;
    M::Desc d = M::audio({"Kick", "Snare"});
    // Two tracks of ten counters use 38 to 57, so renumbering starts at 58.
    d.first_counter = 38;  // the top counter is 57
    common::write_file(dir / "in.zud", M::file(d));
    const auto r = addtrack({dir / "in.zud", dir / "out.zud", "Bass"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(line_with(r.out, "renumbered"), "  the ten counters of each existing track, renumbered as a save does: 58..77");
    EXPECT_EQ(line_with(r.out, "ten counters    ").substr(0, 26), "  ten counters    78..87  ");
    // Reads the file itself, since the printed ranges alone would not prove that the existing
    // strips were rewritten too.
    const Bytes p = ptxtree::unscramble(common::read_file(dir / "out.zud"));
    ptxtree::Tree t(p);
    blocks::Session S(t, p);
    EXPECT_EQ(S.strips[0].counters.front(), 58u);
    EXPECT_EQ(S.strips[1].counters.front(), 68u);
    EXPECT_EQ(S.strips[2].counters.front(), 78u);
    EXPECT_EQ(S.strips[2].counters.back(), 87u);
}

// Each refusal prints the sentence and "No file written.", exits 1 and leaves no OUT.
TEST(AddtrackTool, RefusalsWriteNothing) {
    sorvant_testing::TempDir dir;
    M::Desc odd = M::audio({"Kick"});
    // With two ids left in 0x2619 the name supplies the third. Once the new name replaces it only
    // two are found, so the refusal comes from the count made during the edit.
    odd.tracks[0].name = M::track_id(0);  // the name is the id: replacing the name drops one
    odd.ids_in_2619 = 2;
    M::Desc high = M::audio({"Kick", "Snare", "Hat"});
    // Three tracks use 30 counters, so the top is 2^31 - 50. The edit adds 10 * (3 + 2) = 50 and
    // reaches 2^31 exactly, the lowest sum that is refused.
    high.first_counter = (1u << 31) - 50 - 29;
    const std::vector<std::pair<Bytes, std::string>> cases{
        {M::file(M::audio({"Bass"})), "IN already has a track named b'Bass'"},
        {M::file(M::audio({"Kick"}),
                 [](ptxtree::Tree&, blocks::Model& m) { m.push_back(m.front()); }),
         "index: 2 entr(ies) of kind 1015, expected 1"},
        {M::file(odd), "0x2619: replaced 2 ids, expected 3"},
        {M::file(high), "the counters would run out"},
        {common::read_file(std::string(QUORVEL_TESTDATA) + "/protools/RegionTest.zud"),
         "0x1054: 6 entries for 4 tracks (track kinds or playlists the KVEL files did not teach)"},
    };
    // The cases share one folder and one OUT name, so a file left by an earlier case would fail
    // the later ones as well.
    for (const auto& [raw, want] : cases) {
        common::write_file(dir / "in.zud", raw);
        const auto r = addtrack({dir / "in.zud", dir / "out.zud", "Bass"});
        EXPECT_EQ(r.status, 1) << r.out;
        const auto L = tool_testing::lines(r.out);
        ASSERT_EQ(L.size(), 2u) << r.out;
        EXPECT_EQ(L[0], "REFUSED: " + want);
        EXPECT_EQ(L[1], "No file written.");
        EXPECT_FALSE(fs::exists(dir / "out.zud"));
    }
}

// Wrong command lines and clashing files: the usage or one sentence, status 2, nothing written.
TEST(ToolFrame, ArgumentsAndClashesGiveStatus2) {
    sorvant_testing::TempDir dir;
    const std::string in = dir / "in.zud", wav = dir / "tone.wav";
    common::write_file(in, M::file(M::audio({"Audio 1"})));
    common::write_file(wav, addclip_testing::wav24(100));
    // Both links lead to the same file as IN under another name, so comparing path text alone
    // would miss them.
    fs::create_symlink(in, dir / "link.zud");
    fs::create_hard_link(in, dir / "hard.zud");
    fs::create_directories(dir / "sub");
    const std::string usage = "usage";
    // clip picks addclip instead of addtrack; first is the whole expected sentence, or the word
    // usage when the help text is wanted.
    struct Case {
        bool clip;
        std::vector<std::string> words;
        std::string first;
    };
    // The IN.ZUD case must be refused even on a case-sensitive file system, where no file of that
    // name exists.
    const std::vector<Case> cases{
        {false, {in, dir / "out.zud"}, usage},
        {false, {in, dir / "out.zud", "A", "B"}, usage},
        {false, {in, dir / "out.zud", "A", "--manifest"}, usage},
        {false, {in, dir / "IN.ZUD", "A"}, "refusing to write over the source"},
        {false, {in, dir / "sub/../in.zud", "A"}, "refusing to write over the source"},
        {false, {in, dir / "link.zud", "A"}, "refusing to write over the source"},
        {false, {in, dir / "hard.zud", "A"}, "refusing to write over the source"},
        {false, {in, dir / "out.zud", "Bass", "--manifest", dir / "out.zud"}, "refusing to write the manifest over OUT"},
        {false, {in, dir / "out.zud", "Bass", "--manifest", dir / "./link.zud"}, "refusing to write the manifest over the source"},
        {true, {in, dir / "out.zud", wav, "Audio 1", "1.5"}, usage},
        {true, {in, dir / "out.zud", wav, "Audio 1", ""}, usage},
        {true, {in, dir / "out.zud", wav, "Audio 1"}, usage},
        {true, {in, wav, wav, "Audio 1", "0"}, "refusing to write OUT over " + wav + ", which the run reads"},
        {true, {in, dir / "out.zud", wav, "Audio 1", "0", "--manifest", wav},
         "refusing to write the manifest over " + wav + ", which the run reads"},
    };
    for (const auto& c : cases) {
        const auto r = c.clip ? tool_testing::run([](const auto& a, auto& o) { return addclip_tool::main(a, o); }, "addclip", c.words)
                              : tool_testing::run([](const auto& a, auto& o) { return addtrack_tool::main(a, o); }, "addtrack", c.words);
        EXPECT_EQ(r.status, 2) << r.out;
        // The usage is only searched for its command line, while a refusal must be the whole
        // output: one sentence and a newline.
        if (c.first == usage) EXPECT_NE(r.out.find("  add"), std::string::npos) << r.out;
        else EXPECT_EQ(r.out, c.first + "\n");
    }
    EXPECT_FALSE(fs::exists(dir / "out.zud"));
    // Catches a run that takes the track name for a path and writes to the working folder.
    EXPECT_FALSE(fs::exists("Bass"));
    // Had the link been replaced by a file of its own, its content would differ from IN here.
    EXPECT_EQ(common::read_file(dir / "link.zud"), common::read_file(in));
}

// A manifest that cannot be written leaves no OUT, and an OUT that was there untouched.
TEST(ToolFrame, NoOutWhenTheManifestCannotBeWritten) {
    sorvant_testing::TempDir dir;
    common::write_file(dir / "in.zud", M::file(M::audio({"Audio 1"})));
    // The old content lets the test tell an untouched OUT from one that was replaced or removed.
    common::write_file(dir / "out.zud", "before");
    const auto r = tool_testing::run([](const auto& a, auto& o) { return addtrack_tool::main(a, o); }, "addtrack",
                                     {dir / "in.zud", dir / "out.zud", "Bass", "--manifest", dir / "no/such/folder/m.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.substr(0, 22), "cannot write the manif");
    EXPECT_EQ(common::read_file(dir / "out.zud"), "before");
    std::size_t left = 0;
    // Adds one for each file name containing ".part-", so a temporary file left behind by the
    // failed run is noticed.
    for (const auto& e : fs::directory_iterator(dir.path())) left += e.path().filename().string().find(".part-") != std::string::npos;
    EXPECT_EQ(left, 0u);
}

}  // namespace
