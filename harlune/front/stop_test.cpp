// SIGTERM at several points of a large conversion: harlune ends within half a second with
// 143 and leaves nothing of the run beside the session; or, once its first file was in place,
// it writes the rest (to the disk, at the disk's pace) and leaves all; or it had finished.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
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

// Under each limit the system may set, harlune ends with a sentence and a status, never by a
// signal: it converts, or it says that it could not go on and leaves nothing of the run.
TEST(Stop, UnderEachLimitARunEndsWithItsSentenceAndLeavesNothingHalfWritten) {
    TempDir dir;
    const std::string session = dir.write("Large.zud", testsessions::large_project_session(60, 2000));
    const std::string out = dir.file("Large.rpp");
    using child_testing::Limit;
    constexpr rlim_t MB = 1 << 20;
    const std::pair<const char*, std::vector<Limit>> rows[] = {
        {"40 MB of address space", {{RLIMIT_AS, 40 * MB}}},
        {"62 MB of address space", {{RLIMIT_AS, 62 * MB}}},
        {"90 MB of address space", {{RLIMIT_AS, 90 * MB}}},
        {"150 MB of address space", {{RLIMIT_AS, 150 * MB}}},
        {"400 MB of address space", {{RLIMIT_AS, 400 * MB}}},
        {"no thread to be had", {{RLIMIT_STACK, 1024 * MB}, {RLIMIT_AS, 2048 * MB}}},
        {"one process of the user", {{RLIMIT_NPROC, 1}}},
    };
    for (const auto& [what, limits] : rows) {
        const auto ran = child_testing::run_limited({testsessions::harlune_program(), session, "-o", out, "--report",
                                                     "--usage-json", dir.file("usage.json")},
                                                    limits);
        // The system's loader may find no room for the libraries: the program never started.
        if (ran.status == 127 && ran.out.find("error while loading shared libraries") != std::string::npos) continue;
        EXPECT_LT(ran.status, 128) << what << "\n" << ran.out;
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
        std::sort(left.begin(), left.end());
        if (ran.status == 0) {
            EXPECT_EQ(left, (std::vector<std::string>{"Large-quorvel-report.txt", "Large.rpp", "Large.zud", "usage.json"})) << what;
        } else {
            EXPECT_EQ(ran.status, 1) << what << "\n" << ran.out;
            EXPECT_TRUE(ran.out.ends_with(".\n") && ran.out.rfind("\n  Not converted: ") != std::string::npos) << what << "\n" << ran.out;
            EXPECT_EQ(ran.out.find("std::"), std::string::npos) << what << "\n" << ran.out;
            EXPECT_EQ(left, std::vector<std::string>{"Large.zud"}) << what;
        }
        for (const char* f : {"Large.rpp", "Large-quorvel-report.txt", "usage.json"}) fs::remove(dir.file(f));
    }
}

// A file that cannot be a session is refused from its header, not read whole first: 2 GB of
// zeros take neither the memory nor the time of their size.
TEST(Stop, WhatCannotBeASessionIsRefusedWithoutReadingItAll) {
    TempDir dir;
    const std::string zeros = dir.file("zeros.zud");
    {
        const int fd = ::open(zeros.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t{2} << 30), 0);  // a file of holes: no disk is spent on it
        ::close(fd);
    }
    const auto ran = child_testing::run_limited({testsessions::harlune_program(), zeros, "--progress"}, {{RLIMIT_AS, rlim_t{1} << 30}});
    EXPECT_EQ(ran.status, 1) << ran.out;
    EXPECT_TRUE(ran.out.ends_with("\n  Not converted: not a Pro Tools session (contents could not be decoded as one).\n")) << ran.out;
    EXPECT_LT(ran.peak_kb, 256 * 1024);
}

// A session padded far past its blocks is held at most twice over while it is read (its file and
// its plain bytes), not once more for each time it is loaded.
TEST(Stop, APaddedSessionIsHeldInProportionToItsFile) {
    TempDir dir;
    const std::string padded = dir.file("Padded.zud");
    std::filesystem::copy_file(testsessions::fixture("RegionTest.zud"), padded);
    constexpr off_t SIZE = off_t{64} << 20;
    ASSERT_EQ(::truncate(padded.c_str(), SIZE), 0);
    const auto ran = child_testing::run_limited({testsessions::harlune_program(), padded, "--check"}, {});
    EXPECT_EQ(ran.status, 0) << ran.out;
    EXPECT_NE(ran.out.find("LOOKS INCOMPLETE"), std::string::npos);
    EXPECT_LT(ran.peak_kb, 5 * (SIZE >> 10) / 2) << "KB held for a file of " << (SIZE >> 10) << " KB";
}

}  // namespace
