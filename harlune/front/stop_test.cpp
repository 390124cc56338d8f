// SIGTERM at several points of a large conversion: harlune ends with 143 and leaves nothing of
// the run beside the session; or, once its first file was in place, it writes the rest and
// leaves all; or it had finished. The ceiling is a hung run's, not a speed. Each
// ending signal, a kill and the file-size limit, then the same command: nothing is left.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/files.hpp"
#include "common/testing/child_testing.hpp"
#include "container/ptxtree.hpp"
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
        EXPECT_LT(ended.seconds, 120.0) << line;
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

// A session padded far past its blocks is held once while it is read: unscrambled where it was
// read, its runs viewed, not copied, and not once more for each time its lists are read.
TEST(Stop, APaddedSessionIsHeldInProportionToItsFile) {
    TempDir dir;
    const std::string padded = dir.file("Padded.zud");
    std::filesystem::copy_file(testsessions::fixture("RegionTest.zud"), padded);
    constexpr off_t SIZE = off_t{64} << 20;
    ASSERT_EQ(::truncate(padded.c_str(), SIZE), 0);
    const auto ran = child_testing::run_limited({testsessions::harlune_program(), padded, "--check"}, {});
    EXPECT_EQ(ran.status, 0) << ran.out;
    EXPECT_NE(ran.out.find("LOOKS INCOMPLETE"), std::string::npos);
    EXPECT_LT(ran.peak_kb, 3 * (SIZE >> 10) / 2) << "KB held for a file of " << (SIZE >> 10) << " KB";
}

// The folder's entries but the ones named (none where there is no folder).
std::vector<std::string> entries_but(const std::string& folder, const std::vector<std::string>& but) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string n = it->path().filename().string();
        if (std::find(but.begin(), but.end(), n) == but.end()) out.push_back(n);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Each signal that ends a process, a kill, and the file-size limit, while the run's temporary
// files are there; then the same command converts, and nothing of the stopped run stays beside
// the session, while a file of the user's named as a temporary one is kept.
TEST(Stop, EachEndingSignalAKillOrTheFileSizeLimitThenTheSameCommandLeavesNothing) {
    TempDir dir, tmp;  // the records of runs kept apart from the session's folder
    const std::string session = dir.write("Large.zud", testsessions::large_project_session(300, 12000));
    const std::string out = dir.file("Large.rpp");
    dir.write("Large.rpp.part-0123456789abcdef", "the user's\n");
    const std::vector<std::string> command{"/usr/bin/env", "TMPDIR=" + tmp.path().string(), testsessions::harlune_program(), session,
                                           "-o", out, "--report", "--progress"};
    const std::vector<std::string> mine{"Large.zud", "Large.rpp.part-0123456789abcdef", "stdout.txt"};
    const std::vector<std::string> outputs{"Large-quorvel-report.txt", "Large.rpp"};
    auto temporary = [&] {
        for (const auto& n : entries_but(dir.path(), mine))
            if (n.find(".part-") != std::string::npos) return true;
        return false;
    };
    // Whether the run's record of what it made names a temporary file: a file a killed run had
    // not yet recorded is not provably its own, and the next run leaves it.
    const std::string records = tmp.path().string() + "/quorvel-work-" + std::to_string(::getuid()) + "/made";
    auto recorded = [&] {
        std::error_code ec;
        for (fs::directory_iterator it(records, ec), end; !ec && it != end; it.increment(ec))
            if (common::read_file(it->path().string()).find("/Large.rpp.part-") != std::string::npos) return true;
        return false;
    };
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGKILL, SIGXFSZ}) {
        SCOPED_TRACE(strsignal(sig));
        if (sig == SIGXFSZ) {
            // Files of more than 64 KiB cannot be written: the run ends with its sentence.
            std::vector<std::string> argv{"/bin/sh", "-c", "ulimit -f 128 && exec \"$@\"", "sh"};
            argv.insert(argv.end(), command.begin(), command.end());
            const auto ended = child_testing::run(argv, dir.file("stdout.txt"));
            const std::string said = common::read_file(dir.file("stdout.txt"));
            EXPECT_EQ(ended.status, 1) << said;
            EXPECT_NE(said.find("File too large"), std::string::npos) << said;
            EXPECT_EQ(entries_but(dir.path(), mine), std::vector<std::string>());
        } else {
            auto child = child_testing::start(command, dir.file("stdout.txt"));
            ASSERT_GT(child.pid, 0);
            ASSERT_TRUE(child_testing::wait_for_line(child, [](const std::string& l) { return l.starts_with("progress 3/6 writing"); }));
            // Waits for a temporary file (for a kill, one the run has recorded), or for the run's end.
            for (const auto t0 = std::chrono::steady_clock::now();
                 !(temporary() && (sig != SIGKILL || recorded())) && !fs::exists(out) &&
                 std::chrono::steady_clock::now() - t0 < std::chrono::seconds(120);)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const auto ended = child_testing::finish(child, sig);
            if (ended.status == 0) {
                EXPECT_EQ(entries_but(dir.path(), mine), outputs);
            } else {
                EXPECT_EQ(ended.status, 128 + sig);
                if (sig != SIGKILL) EXPECT_EQ(entries_but(dir.path(), mine), std::vector<std::string>());
            }
            for (const auto& f : outputs) fs::remove(dir.file(f));
        }
        const auto again = child_testing::run(command, dir.file("stdout.txt"));
        EXPECT_EQ(again.status, 0) << common::read_file(dir.file("stdout.txt"));
        EXPECT_EQ(entries_but(dir.path(), mine), outputs);
        EXPECT_EQ(entries_but(tmp.path().string() + "/quorvel-work-" + std::to_string(::getuid()) + "/made", {}), std::vector<std::string>());
        for (const auto& f : outputs) fs::remove(dir.file(f));
    }
}

// Blocks after the one the head names as the last are not the session's: a session followed by
// a copy of its own blocks is checked and converted as the session alone.
TEST(Stop, WhatFollowsTheLastBlockIsNotConverted) {
    TempDir dir;
    const std::string alone = dir.file("Alone.zud");
    std::filesystem::copy_file(testsessions::fixture("RegionTest.zud"), alone);
    const common::Bytes body = ptxtree::unscramble(common::read_file(alone));
    const std::string doubled = dir.write("Doubled.zud", ptxtree::scramble(body + body.substr(ptxtree::HEADER_LEN + 11)));
    const auto one = child_testing::run_limited({testsessions::harlune_program(), alone, "--check"}, {});
    const auto two = child_testing::run_limited({testsessions::harlune_program(), doubled, "--check"}, {});
    EXPECT_EQ(one.status, 0) << one.out;
    EXPECT_EQ(two.out, one.out);
    for (const std::string& session : {alone, doubled})
        ASSERT_EQ(child_testing::run_limited({testsessions::harlune_program(), session, "-o", session + ".rpp"}, {}).status, 0);
    EXPECT_EQ(common::read_file(doubled + ".rpp"), common::read_file(alone + ".rpp"));
}

}  // namespace
