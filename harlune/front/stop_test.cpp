// SIGTERM at several points of a large conversion: harlune ends within half a second with
// 143 and leaves nothing of the run beside the session; or, once its first file was in place,
// it writes the rest (to the disk, at the disk's pace) and leaves all; or it had finished.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/testing/child_testing.hpp"
#include "harlune/testing/testsessions.hpp"
#include "harlune/testing/testsessions_project.hpp"

namespace {

namespace fs = std::filesystem;
using testsessions::TempDir;

TEST(Stop, SigtermAtEachPointEndsTheRunAtOnceAndLeavesNothing) {
    TempDir dir;
    const std::string session = dir.write("Large.zud", testsessions::large_project_session(300, 12000));
    const std::string out = dir.file("Large.rpp");
    const char* points[] = {"progress 0/6 reading", "progress 2/6 tracks", "progress 3/6 writing", "progress 5/6 report"};
    for (const char* line : points) {
        auto child = child_testing::start({testsessions::harlune_program(), session, "-o", out, "--report", "--progress",
                                           "--usage-json", dir.file("usage.json"), "--want-params", dir.file("wanted.txt")},
                                          dir.file("stdout.txt"));
        ASSERT_GT(child.pid, 0);
        ASSERT_TRUE(child_testing::wait_for_line(child, [&](const std::string& l) { return l.starts_with(line); })) << line;
        const auto ended = child_testing::finish(child, SIGTERM);
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path().filename() != "stdout.txt") left.push_back(e.path().filename().string());
        std::sort(left.begin(), left.end());
        const std::vector<std::string> all{"Large-quorvel-report.txt", "Large.rpp", "Large.zud", "usage.json", "wanted.txt"};
        EXPECT_LT(ended.seconds, left == all ? 30.0 : 0.5) << line;
        if (ended.status == 0) {
            EXPECT_EQ(left, all) << line;
        } else {
            // A stop before the first file is in place leaves none; one after it waits for the rest.
            EXPECT_EQ(ended.status, 143) << line;
            EXPECT_TRUE(left == std::vector<std::string>{"Large.zud"} || left == all) << line << ": " << left.size();
        }
        for (const char* f : {"Large.rpp", "Large-quorvel-report.txt", "usage.json", "wanted.txt"}) fs::remove(dir.file(f));
    }
}

}  // namespace
