// Projects nested very deep: the converter converts or refuses them without running out of
// stack, and a refusal leaves no folder.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/testing/child_testing.hpp"
#include "common/files.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/testing/sorvant_testing.hpp"

namespace {

namespace fs = std::filesystem;
using sorvant_testing::TempDir;

// Reserving the full size first means the text is built in one allocation; a million levels of 25
// bytes each come to 25 MB.
std::string repeat(const std::string& s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t k = 0; k < n; ++k) out += s;
    return out;
}

// A project of one track whose item's source holds sources `depth` deep, closed or not.
std::string deep_project(std::size_t depth, bool closed, const std::string& open = "<SOURCE SECTION\n") {
    std::string text = "<REAPER_PROJECT 0.1 \"7.22/linux-x86_64\" 1700000000\n  SAMPLERATE 48000 0 0\n"
                       "  <TRACK\n    NAME Deep\n    <ITEM\n      POSITION 0\n      LENGTH 1\n      NAME Deep\n";
    text += repeat(open + "LENGTH 1\n", depth);
    // The innermost source closes itself in both forms, so an unclosed project lacks only the
    // closers of the blocks around it.
    text += "<SOURCE WAVE\nFILE \"deep.flac\"\n>\n";
    // One closer per nested level, then three for the item, the track and the project: depth 2
    // gives five. Without them the text ends with every outer block still open.
    if (closed) text += repeat(">\n", depth) + "    >\n  >\n>\n";
    return text;
}

TEST(DeepProjects, ConvertedOrRefusedWithoutACrash) {
    struct Case {
        const char* name;
        std::size_t depth;
        bool closed;
        std::string open;
    };
    const Case cases[] = {
        {"sources 30000 deep", 30000, true, "<SOURCE SECTION\n"},
        {"sources 1000000 deep", 1000000, true, "<SOURCE SECTION\n"},
        {"unknown blocks 1000000 deep", 1000000, true, "<X\n"},
        {"sources 1000000 deep, never closed", 1000000, false, "<SOURCE SECTION\n"},
    };
    for (const Case& c : cases) {
        // A fresh folder per case, so no output of an earlier case can satisfy or spoil the checks
        // below.
        TempDir d;
        const std::string project = d / "deep.rpp";
        common::write_file(project, deep_project(c.depth, c.closed, c.open));
        const std::string out = d / "Deep";
        // The converter runs as a child process, so running out of stack there shows up as a wrong
        // status for this case instead of ending the test program.
        const auto ended =
            child_testing::run({std::string(QUORVEL_BIN) + "/sorvant", project, "-o", out}, d / "stdout.txt");
        const std::string printed = common::read_file(d / "stdout.txt");
        if (c.closed) {
            EXPECT_EQ(ended.status, 0) << c.name << "\n" << printed.substr(0, 2000);
            EXPECT_TRUE(fs::is_regular_file(out + "/Deep.zud")) << c.name;
            EXPECT_TRUE(fs::is_regular_file(out + "/Deep-quorvel-report.txt")) << c.name;
        } else {
            EXPECT_EQ(ended.status, 1) << c.name << "\n" << printed.substr(0, 2000);
            // The message tells a deliberate refusal from another failure that also exits with 1.
            EXPECT_NE(printed.find("Not converted: "), std::string::npos) << c.name;
            EXPECT_FALSE(fs::exists(out)) << c.name;
        }
    }
}

// The tree of a deep project is walked and freed in this process as well.
TEST(DeepProjects, ATreeOfAMillionLevelsIsFreed) {
    for (bool closed : {true, false}) {
        try {
            auto root = sorvant::parse_rpp(deep_project(1000000, closed));
            // Reached only if parsing returned, so an unclosed project that is accepted fails
            // here, just as a closed one that is refused fails in the handler.
            EXPECT_TRUE(closed);
            // The root goes out of scope at the end of this block, which frees all the levels
            // below it.
            ASSERT_EQ(root->kids.size(), 1u);
        } catch (const sorvant::Refuse& e) {
            EXPECT_FALSE(closed);
            EXPECT_STREQ(e.what(), "not a readable REAPER project (no REAPER project header, or ends partway through)");
        }
    }
}

}  // namespace
