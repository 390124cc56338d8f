// Signals at several points of a large conversion: the converter ends and leaves nothing of the
// run, or it had finished and left the whole folder; a run killed outright
// leaves nothing in the way of the same command.
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/testing/child_testing.hpp"
#include "common/files.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"

namespace {

namespace fs = std::filesystem;
using sorvant_testing::TempDir;

// Ten minutes of audio at 44.1 kHz to convert, and a few tracks of files to copy.
std::string large_project(const TempDir& d) { return item_testing::convert_and_copy_project(d.path(), 1, 600, 8, 30); }

// What a run of the session folder `name` left in the folder: the folders it built the session
// in under a temporary name.
std::vector<std::string> built_beside(const std::string& folder, const std::string& name) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with(name + ".sorvant-")) out.push_back(it->path().string());
    return out;
}

// The work folders of process pid.
std::vector<std::string> work_folders(const std::string& tmp, pid_t pid) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(tmp + "/quorvel-work-" + std::to_string(::getuid()) + "/sorvant", ec), end;
         !ec && it != end; it.increment(ec))
        if (it->path().filename().string().find("-" + std::to_string(pid) + "-") != std::string::npos)
            out.push_back(it->path().string());
    return out;
}

struct Point {
    const char* name;
    const char* line;      // the progress line to wait for
    bool session_written;  // then wait for the session file as well
};
const Point POINTS[] = {
    {"reading", "progress 0/3 reading", false},
    {"copying and converting the audio", "progress 1/3 audio", false},
    {"writing the session", "progress 2/3 writing", false},
    {"writing the report", "progress 2/3 writing", true},
};

// Starts a conversion of the project into d/Out and waits for the point.
child_testing::Child start_to(const TempDir& d, const std::string& project, const Point& p) {
    auto child = child_testing::start({std::string(QUORVEL_BIN) + "/sorvant", project, "-o", d / "Out", "--progress"},
                                      d / "stdout.txt");
    EXPECT_GT(child.pid, 0);
    EXPECT_TRUE(child_testing::wait_for_line(child, [&](const std::string& l) { return l.starts_with(p.line); })) << p.name;
    // The session file in the folder it is built in, or, where the run is done by then, in its own.
    if (p.session_written)
        for (bool seen = false; !seen && !fs::exists(d / "Out"); std::this_thread::sleep_for(std::chrono::microseconds(200)))
            for (const auto& b : built_beside(d.path(), "Out")) seen = seen || fs::exists(b + "/Out.zud");
    return child;
}

struct Tmpdir {
    std::string kept;
    bool was = false;
    explicit Tmpdir(const std::string& tmp) {
        const char* w = std::getenv("TMPDIR");
        was = w != nullptr;
        kept = w ? w : "";
        fs::create_directories(tmp);
        ::setenv("TMPDIR", tmp.c_str(), 1);
    }
    ~Tmpdir() {
        if (was) ::setenv("TMPDIR", kept.c_str(), 1);
        else ::unsetenv("TMPDIR");
    }
};

// Each signal that ends a process, at each point of the run: the converter ends with 128 + the
// signal and leaves neither the session folder, nor the folder it built it in, nor its work
// folder; or it had finished and left the whole folder. The ceiling is a hung run's, not a speed.
TEST(Stop, EachEndingSignalAtEachPointEndsTheRunAtOnceAndLeavesNothing) {
    TempDir d;
    const std::string project = large_project(d);
    const std::string tmp = d / "tmp";
    Tmpdir t(tmp);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE})
        for (const Point& p : POINTS) {
            const std::string what = std::string(strsignal(sig)) + " at " + p.name;
            const std::string out = d / "Out";
            auto child = start_to(d, project, p);
            const auto ended = child_testing::finish(child, sig);
            EXPECT_LT(ended.seconds, 120.0) << what;
            const std::string printed = common::read_file(d / "stdout.txt");
            if (ended.status == 0) {
                // It had finished: the whole folder and its last line.
                EXPECT_TRUE(fs::is_regular_file(out + "/Out-quorvel-report.txt")) << what;
                EXPECT_NE(printed.find("Wrote: "), std::string::npos) << what;
            } else {
                EXPECT_EQ(ended.status, 128 + sig) << what << "\n" << printed;
                EXPECT_FALSE(fs::exists(out)) << what;
            }
            EXPECT_EQ(built_beside(d.path(), "Out"), std::vector<std::string>()) << what;
            EXPECT_EQ(work_folders(tmp, child.pid), std::vector<std::string>()) << what;
            std::error_code ec;
            fs::remove_all(out, ec);
        }
}

// A run killed outright at each point leaves no session folder, so the same command then
// converts the project, and what the killed run left goes.
TEST(Stop, AKilledRunLeavesNoFolderInTheWayOfTheSameCommand) {
    TempDir d;
    const std::string project = large_project(d);
    const std::string tmp = d / "tmp";
    Tmpdir t(tmp);
    const std::string out = d / "Out";
    for (const Point& p : POINTS) {
        auto child = start_to(d, project, p);
        const auto killed = child_testing::finish(child, SIGKILL);
        if (killed.status == 0) {
            // It had finished before the kill: nothing to try again.
            EXPECT_TRUE(fs::is_regular_file(out + "/Out-quorvel-report.txt")) << p.name;
        } else {
            EXPECT_EQ(killed.status, 128 + SIGKILL) << p.name;
            EXPECT_FALSE(fs::exists(out)) << p.name;
            const auto again = child_testing::run({std::string(QUORVEL_BIN) + "/sorvant", project, "-o", out}, d / "stdout.txt");
            EXPECT_EQ(again.status, 0) << p.name << "\n" << common::read_file(d / "stdout.txt");
            EXPECT_TRUE(fs::is_regular_file(out + "/Out.zud")) << p.name;
            EXPECT_TRUE(fs::is_regular_file(out + "/Out-quorvel-report.txt")) << p.name;
            EXPECT_EQ(built_beside(d.path(), "Out"), std::vector<std::string>()) << p.name;
            EXPECT_EQ(work_folders(tmp, child.pid), std::vector<std::string>()) << p.name;
        }
        std::error_code ec;
        fs::remove_all(out, ec);
    }
}

// The last line a run printed.
std::string last_line(const std::string& out) {
    std::string t = out;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    const std::size_t k = t.rfind('\n');
    return k == std::string::npos ? t : t.substr(k + 1);
}

// Under each limit the system may set, the converter ends with a sentence and a status, never by
// a signal: it converts on the threads it has, or it says that it could not go on and leaves
// nothing of the run.
TEST(Stop, UnderEachLimitARunEndsWithItsSentenceAndLeavesNothingHalfWritten) {
    TempDir d;
    const std::string project = item_testing::convert_and_copy_project(d.path(), 2, 20, 4, 5);
    const std::string tmp = d / "tmp";
    Tmpdir t(tmp);
    const std::string out = d / "Out";
    using child_testing::Limit;
    constexpr rlim_t MB = 1 << 20;
    struct Row {
        const char* what;
        std::vector<Limit> limits;
        bool converts;  // the limit leaves room enough to convert
    } rows[] = {
        {"60 MB of address space, too little to start", {{RLIMIT_AS, 60 * MB}}, false},
        {"90 MB of address space", {{RLIMIT_AS, 90 * MB}}, false},
        {"150 MB of address space", {{RLIMIT_AS, 150 * MB}}, false},
        {"400 MB of address space", {{RLIMIT_AS, 400 * MB}}, false},
        // Each thread's stack would take 1 GB of the 2 GB: no thread can be had.
        {"no thread to be had", {{RLIMIT_STACK, 1024 * MB}, {RLIMIT_AS, 2048 * MB}}, true},
        {"one process of the user", {{RLIMIT_NPROC, 1}}, true},
    };
    for (const Row& r : rows) {
        for (const bool check : {false, true}) {
            const std::string what = std::string(r.what) + (check ? ", --check" : "");
            std::vector<std::string> argv{std::string(QUORVEL_BIN) + "/sorvant", project, "-o", out};
            if (check) argv.push_back("--check");
            const auto ran = child_testing::run_limited(argv, r.limits);
            EXPECT_LT(ran.status, 128) << what << "\n" << ran.out;
            const std::string last = last_line(ran.out);
            if (ran.status == 0) {
                EXPECT_TRUE(last.starts_with(check ? "Checked: " : "Wrote: ")) << what << "\n" << ran.out;
                EXPECT_TRUE(fs::is_regular_file(out + "/Out-quorvel-report.txt")) << what;
                EXPECT_EQ(fs::is_regular_file(out + "/Out.zud"), !check) << what;
            } else {
                EXPECT_FALSE(r.converts) << what << "\n" << ran.out;
                // Refused (1), or the converter's fault (70, never for a check).
                EXPECT_TRUE(ran.status == 1 || (ran.status == 70 && !check)) << what << "\n" << ran.out;
                EXPECT_TRUE(last.starts_with("Not converted: ")) << what << "\n" << ran.out;
                // A sentence, not the library's or the system's bare words.
                EXPECT_EQ(last.find("std::"), std::string::npos) << what << "\n" << last;
                EXPECT_FALSE(last.ends_with("(Resource temporarily unavailable)")) << what << "\n" << last;
                EXPECT_FALSE(fs::exists(out)) << what;
            }
            EXPECT_EQ(built_beside(d.path(), "Out"), std::vector<std::string>()) << what;
            std::error_code ec;
            std::size_t left = 0;
            for (fs::directory_iterator it(tmp + "/quorvel-work-" + std::to_string(::getuid()) + "/sorvant", ec), end;
                 !ec && it != end; it.increment(ec))
                ++left;
            EXPECT_EQ(left, 0u) << what;
            fs::remove_all(out, ec);
        }
    }
}

// A file that cannot be a project is refused from its head, not read whole first: 2 GB of zeros
// take neither the memory nor the time of their size.
TEST(Stop, WhatCannotBeAProjectIsRefusedWithoutReadingItAll) {
    TempDir d;
    const std::string zeros = d / "zeros.rpp";
    {
        const int fd = ::open(zeros.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t{2} << 30), 0);  // a file of holes: no disk is spent on it
        ::close(fd);
    }
    for (const bool check : {false, true}) {
        std::vector<std::string> argv{std::string(QUORVEL_BIN) + "/sorvant", zeros, "-o", d / "Out"};
        if (check) argv.push_back("--check");
        const auto ran = child_testing::run_limited(argv, {{RLIMIT_AS, rlim_t{1} << 30}});
        EXPECT_EQ(ran.status, 1) << check << "\n" << ran.out;
        EXPECT_EQ(last_line(ran.out), "Not converted: not a REAPER project (does not begin with REAPER's project header)") << check;
        EXPECT_LT(ran.peak_kb, 256 * 1024) << check;
        EXPECT_FALSE(fs::exists(d / "Out")) << check;
    }
}

// Standard output that no one reads any more once the session is placed: the run placed its
// session, so it succeeded, and the folder is whole.
TEST(Stop, AClosedOutputAfterTheSessionIsPlacedIsASuccess) {
    TempDir d;
    const std::string project = item_testing::convert_and_copy_project(d.path(), 1, 5, 2, 2);
    const std::string out = d / "Out";
    for (const bool progress : {false, true}) {
        std::vector<std::string> argv{std::string(QUORVEL_BIN) + "/sorvant", project, "-o", out};
        if (progress) argv.push_back("--progress");
        const auto ran = child_testing::run_limited(argv, {}, true);
        EXPECT_EQ(ran.status, 0) << progress << "\n" << ran.out;
        EXPECT_TRUE(fs::is_regular_file(out + "/Out.zud")) << progress;
        EXPECT_TRUE(fs::is_regular_file(out + "/Out-quorvel-report.txt")) << progress;
        EXPECT_TRUE(fs::is_regular_file(out + "/Out-quorvel-details.txt")) << progress;
        EXPECT_EQ(built_beside(d.path(), "Out"), std::vector<std::string>()) << progress;
        std::error_code ec;
        fs::remove_all(out, ec);
    }
}

}  // namespace
