/*
 * Tests the clearing on one small built session, from the byte layout up to the command line. The
 * shared helpers build that session and pick out the two blocks the clearing rewrites; the tests
 * then look at the results, at the exact refusal messages, and at exit statuses and files on disk.
 * The --check test makes its AFTER file with clear_outputs itself, so it exercises the comparison
 * and not the agreement with Pro Tools.
 */
#include "sorvant/writers/routing/clearout.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/files.hpp"
#include "container/blocks.hpp"
#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/testing/strip_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/testing/tool_testing.hpp"
#include "sorvant/writers/tracks/addaux.hpp"
#include "sorvant/writers/tracks/addmaster.hpp"

namespace {

namespace fs = std::filesystem;
using addclip_testing::refusal;
using blocks::kids;
using common::Bytes;
using ptxtree::Block;
using ptxtree::Tree;

// The log line after its "track 'NAME'" opening; it must match the text built in clear_outputs
// letter for letter.
const std::string LINE =
    ": no main output (its 0x260e gone from the main output's 0x260d; the first 0x260e and the first 0x485e gone from 0x4856)";

// Audio 1 (mono), Gtr (stereo), then the stereo aux Verb.
Bytes session() {
    // Built once and returned by value, so a test can change its copy without touching the
    // others'.
    static const Bytes s = addaux::add_aux(strip_testing::session_of({{"Audio 1", 1}, {"Gtr", 2}}), "Verb", 2).first;
    return s;
}

// The main output's 0x260d and the 0x4856 of a track's strip.
std::pair<Block*, Block*> outputs(const Tree& tree, const Bytes& track) {
    // at(0) makes a missing block throw instead of reading past the end. The pointers lead into
    // tree and last no longer than it does.
    Block* host = clearout::host_of(clearout::find_strip(tree, track)).at(0);
    return {kids(host, 0x260d).at(0), kids(host, 0x4856).at(0)};
}

TEST(ClearOutputs, EachKindLosesItsMainOutputAndNothingElse) {
    // Each track is cleared alone from the untouched session, so the other two must still hold
    // their outputs.
    for (const Bytes& name : {Bytes("Audio 1"), Bytes("Gtr"), Bytes("Verb")}) {
        const auto [out, log] = clearout::clear_outputs(session(), {name});
        EXPECT_EQ(log, std::vector<std::string>{"track '" + name + "'" + LINE});
        EXPECT_FALSE(clearout::has_output(out, name));
        for (const Bytes& other : {Bytes("Audio 1"), Bytes("Gtr"), Bytes("Verb")})
            if (other != name) EXPECT_TRUE(clearout::has_output(out, other)) << other;
        // The output is in file form and has to be unscrambled before a Tree can be built from it.
        const Tree tree(ptxtree::unscramble(out));
        const auto [main, b4856] = outputs(tree, name);
        EXPECT_EQ(main->parts.at(1).raw()->data, Bytes("\x00\x00\x01", 3));
        // Fatal on failure, because the next line reads parts[0].
        ASSERT_EQ(b4856->parts.size(), 1u);
        // The one-reference runs hold 32 + 25 + 1 = 58 bytes; less the four bytes 02 00 02 00 that
        // leaves 54.
        EXPECT_EQ(b4856->parts[0].raw()->data.size(), 54u);
        // The index names the blocks it named before, and the file is whole.
        EXPECT_TRUE(tree.index.has_value());
        EXPECT_NO_THROW(const_cast<Tree&>(tree).coverage());
    }
    EXPECT_EQ(clearout::clear_outputs(session(), {}).first, session());
    // Verb comes last in the session but first in the request, which shows that the log follows
    // the request.
    const auto both = clearout::clear_outputs(session(), {"Verb", "Audio 1"});
    EXPECT_EQ(both.second.size(), 2u);
    EXPECT_EQ(both.second[0], "track 'Verb'" + LINE);
}

TEST(ClearOutputs, Refusals) {
    // Clearing a second time is refused: the run after the 0x1029 is now 00 00 01, not 01 00.
    const Bytes cleared = clearout::clear_outputs(session(), {"Gtr"}).first;
    // The name is found exactly once here, so the refusal comes from the track's kind.
    const Bytes mastered = addmaster::add_master(session(), "Master 1").first;
    const std::vector<std::tuple<Bytes, std::vector<Bytes>, std::string>> cases{
        {session(), {"Gtr", "Gtr"}, "the track 'Gtr' is named twice"},
        {session(), {"gtr"}, "0 tracks are named 'gtr'"},
        {mastered, {"Master 1"}, "'Master 1' is not an audio, an aux or an instrument track"},
        {cleared, {"Gtr"}, "track 'Gtr': its main output is not one path in the form taught (0x1029, 01 00, 0x260e, 01)"},
    };
    for (const auto& [raw, names, why] : cases) EXPECT_EQ(refusal([&] { clearout::clear_outputs(raw, names); }), why);
}

TEST(ClearStrip, FormsNotTaughtAreRefused) {
    using Edit = std::function<void(Block*, Block*)>;
    // In order: a changed run before the path reference; a first run of 33 bytes instead of 32,
    // still among five parts; and a 0x4856 cut from five parts to four, which therefore gets the
    // two-reference message.
    const std::vector<std::pair<Edit, std::string>> cases{
        {[](Block* main, Block*) { main->parts[1].raw()->edit() = Bytes("\x02\x00", 2); }, "its main output is not one path"},
        {[](Block*, Block* b) { b->parts[0].raw()->edit() += "x"; }, "its 0x4856 is not the form taught (one path reference, one 0x485e)"},
        {[](Block*, Block* b) { b->edit().pop_back(); }, "its 0x4856 is not the form taught (two path references, two 0x485e)"},
    };
    for (const auto& [edit, why] : cases) {
        // A new tree for each case, since both the edit and clear_strip change it in place.
        Tree tree(ptxtree::unscramble(session()));
        Block* strip = clearout::find_strip(tree, "Gtr");
        const auto [main, b4856] = outputs(tree, "Gtr");
        edit(main, b4856);
        const std::string got = refusal([&] { clearout::clear_strip(strip, "t"); });
        // Only the start is compared, as the first expected text stops before the bracketed form.
        EXPECT_EQ(got.rfind("t: " + why, 0), 0u) << got;
    }
}

TEST(ClearoutCommand, WritesRefusesAndKeepsIn) {
    sorvant_testing::TempDir dir;
    const std::string in = dir / "in.zud", out = dir / "out.zud";
    common::write_file(in, session());
    const auto r = strip_testing::run(clearout::main, "clearout", {in, out, "Audio 1"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "track 'Audio 1'" + LINE);
    EXPECT_FALSE(clearout::has_output(common::read_file(out), "Audio 1"));
    // The link has another path but leads to the same file, so the refusal cannot rest on
    // comparing the path texts alone.
    fs::create_symlink(in, dir / "link.zud");
    for (const std::string o : {in, std::string(dir / "link.zud")})
        EXPECT_EQ(strip_testing::run(clearout::main, "clearout", {in, o, "Audio 1"}).out, "refusing to write over the source\n");
    // Here OUT is fine and the manifest is what would land on IN.
    EXPECT_EQ(strip_testing::run(clearout::main, "clearout", {in, out, "Gtr", "--manifest", dir / "link.zud"}).status, 2);
    // The first run wrote this file; without removing it the later check could not show that a
    // refused run writes nothing.
    fs::remove(out);
    const auto twice = strip_testing::run(clearout::main, "clearout", {in, out, "Gtr", "Gtr"});
    EXPECT_EQ(twice.status, 1);
    EXPECT_FALSE(fs::exists(out));
    // Compared last, so it covers the successful run and each refused one.
    EXPECT_EQ(common::read_file(in), session());
}

TEST(ClearoutCommand, CheckComparesWithASaveClearedElsewhere) {
    sorvant_testing::TempDir dir;
    const std::string before = dir / "before.zud", after = dir / "after.zud", other = dir / "other.zud";
    common::write_file(before, session());
    common::write_file(after, clearout::clear_outputs(session(), {"Gtr"}).first);
    // The same clearing with one byte of the remaining 0x4856 run changed.
    common::write_file(other, strip_testing::edited(clearout::clear_outputs(session(), {"Gtr"}).first, [](Tree& t) {
        auto& run = outputs(t, "Gtr").second->parts.at(0).raw()->edit();
        // Flips one bit and leaves the length alone, so the mismatch can only be found by
        // comparing contents.
        run[0] = static_cast<char>(run[0] ^ 1);
    }));
    auto run = [&](std::vector<std::string> words) { return strip_testing::run(clearout::main, "clearout", std::move(words)); };
    auto r = run({"--check", before, after, "Gtr"});
    EXPECT_EQ(r.status, 0);
    // The 63 bytes are the 54-byte run plus 9 bytes around it.
    EXPECT_EQ(r.out,
              "  ok    the main output's 0x260d: the tool's 1619 bytes are Pro Tools' 1619\n"
              "  ok    0x4856: the tool's 63 bytes are Pro Tools' 63\n");
    r = run({"--check", before, other, "Gtr"});
    EXPECT_EQ(r.status, 1);
    // The second line is the 0x4856; the 0x260d was not altered and is reported first.
    EXPECT_EQ(tool_testing::lines(r.out).at(1).substr(0, 14), "  FAIL  0x4856");
    EXPECT_NE(r.out.find("are NOT"), std::string::npos);
    EXPECT_EQ(run({"--check", before, after, "Bass"}).out, "REFUSED: 0 tracks are named 'Bass'\n");
    // One word too few, one too many, an unknown option, and an IN without an OUT.
    for (const auto& words : std::vector<std::vector<std::string>>{
             {"--check", before, after}, {"--check", before, after, "Gtr", "x"}, {"--list", before, after}, {before}})
        EXPECT_EQ(run(words).status, 2);
}

}  // namespace
