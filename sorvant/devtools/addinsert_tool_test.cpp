// The addinsert program: an insert written into a copy of a session, listed back, and the
// refusals that leave no file.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/files.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/testing/tool_testing.hpp"
#include "sorvant/plugins/addinsert.hpp"

namespace {

namespace fs = std::filesystem;

// Each test gets its own copy of the test data, so a run that wrongly wrote over its source could
// not damage the shared file. The order of the members matters: in is built from dir, so dir has
// to be declared first.
struct Folder {
    sorvant_testing::TempDir dir;
    std::string in = dir / "in.zud";
    Folder() { fs::copy_file(std::string(QUORVEL_TESTDATA) + "/protools/RegionTest.zud", in); }
};

TEST(AddInsertTool, WritesListsAndRefuses) {
    Folder f;
    const std::string out = f.dir / "out.zud";
    const auto wrote = tool_testing::run(addinsert::main, "addinsert", {f.in, out, "Audio 1", "EQ3", "d_gai2=3", "--bypass"});
    ASSERT_EQ(wrote.status, 0) << wrote.out;
    const auto lines = tool_testing::lines(wrote.out);
    ASSERT_EQ(lines.size(), 4u) << wrote.out;
    EXPECT_EQ(lines[0],
              "insert a of 'Audio 1': the empty member replaced by Pro Tools' own EQ3 7-Band insert, BYPASSED, "
              "type 0, settings file 0; d_gai2=3");
    EXPECT_EQ(lines[1], "plug-in types: 'EQ3 7-Band' added at place 0 of 2");
    EXPECT_EQ(lines[2], "settings files: 'Digi47e37emrFact.tfx' added at place 0");
    // The size is taken from the file on disk, so the printed byte count is held against what was
    // really written.
    EXPECT_EQ(lines[3], "wrote " + out + " (" + std::to_string(fs::file_size(out)) + " bytes)");

    const auto listed = tool_testing::run(addinsert::main, "addinsert", {"--read", out});
    EXPECT_EQ(listed.status, 0);
    // Only the first 92 characters of the listing are pinned; the setting changed above is looked
    // for separately, wherever it stands in the output.
    EXPECT_EQ(listed.out.substr(0, 92),
              "Audio 1              insert a  EQ3 7-Band                 b'Digi47e37emr' BYPASSED  l_hak3=0");
    EXPECT_NE(listed.out.find("d_gai2=3  "), std::string::npos);

    struct Case {
        std::vector<std::string> words;
        int status;
        std::string first;
    };
    const std::string link = f.dir / "link.zud";
    fs::create_symlink(f.in, link);
    const std::string none = f.dir / "none.zud";
    // Status 1 goes with a request the tool turns down, status 2 with a bad command line or an
    // output that is the source. The source is named once through a symbolic link and once by a
    // name that differs only in letter case, and both must be caught.
    const Case cases[] = {
        {{f.in, none, "Audio 1", "EQ4"}, 1, "REFUSED: no plug-in 'EQ4' (one of COMP, EQ1, EQ3, GATE, Q3)"},
        {{f.in, none, "Audio 2", "EQ1"}, 1, "REFUSED: 'Audio 2' is a stereo track, and the stereo EQ3 1-Band was not cut"},
        {{f.in, link, "Audio 1", "EQ3"}, 2, "refusing to write over the source"},
        {{f.in, f.dir / "IN.zud", "Audio 1", "EQ3"}, 2, "refusing to write over the source"},
        {{f.in, none, "Audio 1"}, 2, "usage:"},
        {{"--read"}, 2, "usage:"},
    };
    for (const auto& c : cases) {
        const auto r = tool_testing::run(addinsert::main, "addinsert", c.words);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_EQ(tool_testing::first_line(r.out), c.first);
        EXPECT_FALSE(fs::exists(none));
    }
    // The link must still be a link: a refused run may not have replaced it with a regular file.
    EXPECT_TRUE(fs::is_symlink(link));
}

}  // namespace
