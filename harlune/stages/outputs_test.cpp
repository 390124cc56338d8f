#include "harlune/stages/outputs.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/testing/child_testing.hpp"
#include "common/files.hpp"
#include "harlune/testing/testsessions.hpp"

namespace {

namespace fs = std::filesystem;
using testsessions::TempDir;

// Every file harlune writes is refused where it would be the session, and so is a folder
// given as the project; the session's bytes stay as they were, and nothing else is written.
TEST(Outputs, NoOutputReplacesTheSession) {
    struct Case {
        const char* name;
        std::string session;  // the session's own file name
        std::vector<std::string> args;  // after the session; "DIR" is the folder of the session
        const char* said;
    };
    const std::vector<Case> cases = {
        {"the report named like the session", "out-quorvel-report.txt", {"-o", "DIR/out.rpp", "--report"},
         "the report DIR/out-quorvel-report.txt would be written over the session"},
        {"the wanted parameters", "S.zud", {"-o", "DIR/out.rpp", "--want-params", "DIR/S.zud"},
         "the wanted-parameters file DIR/S.zud would be written over the session"},
        {"the usage record through a link", "S.zud", {"-o", "DIR/out.rpp", "--usage-json", "DIR/link.zud"},
         "the usage summary file DIR/link.zud would be written over the session"},
        {"the project through a hard link", "S.zud", {"-o", "DIR/hard.rpp"},
         "the project DIR/hard.rpp would be written over the session"},
        {"the project by another spelling", "S.zud", {"-o", "DIR/./S.zud", "--overwrite"},
         "the project DIR/./S.zud would be written over the session"},
        {"the current folder", "S.zud", {"-o", "DIR/."}, "-o names the folder DIR/., not a project file"},
        {"a folder with a slash", "S.zud", {"-o", "DIR/"}, "-o names the folder DIR/, not a project file"},
    };
    const common::Bytes bytes = common::read_file(testsessions::fixture("RegionTest.zud"));
    for (const Case& c : cases) {
        TempDir dir;
        const std::string d = dir.path().string();
        const std::string session = dir.write(c.session, bytes);
        fs::create_symlink(session, d + "/link.zud");
        fs::create_hard_link(session, d + "/hard.rpp");
        std::vector<std::string> args{session};
        for (std::string a : c.args) {
            if (a.starts_with("DIR")) a = d + a.substr(3);
            args.push_back(a);
        }
        const auto r = testsessions::harlune(args);
        std::string said = c.said;
        said.replace(said.find("DIR"), 3, d);
        EXPECT_EQ(r.status, 1) << c.name << "\n" << r.out;
        EXPECT_NE(r.out.find("Not converted: " + said), std::string::npos) << c.name << "\n" << r.out;
        EXPECT_EQ(common::read_file(session), bytes) << c.name;
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(d)) left.push_back(e.path().filename().string());
        std::sort(left.begin(), left.end());
        std::vector<std::string> want{c.session, "hard.rpp", "link.zud"};
        std::sort(want.begin(), want.end());
        EXPECT_EQ(left, want) << c.name;
    }
}

TEST(Outputs, TheCheckAtWriteTimeNamesTheSession) {
    TempDir dir;
    const std::string session = dir.write("S.zud", "session bytes");
    EXPECT_TRUE(zud::session_target_refusal(session, session));
    EXPECT_TRUE(zud::session_target_refusal(dir.file("./S.zud"), session));
    EXPECT_FALSE(zud::session_target_refusal(dir.file("T.zud"), session));
    EXPECT_FALSE(zud::session_target_refusal("", session));
}

}  // namespace
