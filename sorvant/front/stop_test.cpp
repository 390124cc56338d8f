// Signals at several points of a large conversion: the converter ends within half a second and
// leaves nothing of the run, or it had finished and left the whole folder; a run killed outright
// leaves nothing in the way of the same command.
#include <csignal>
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

// Each signal that ends a process, at each point of the run: the converter ends within half a
// second with 128 + the signal and leaves neither the session folder, nor the folder it built it
// in, nor its work folder; or it had finished (its last writes at the disk's pace) and left the
// whole folder.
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
            EXPECT_LT(ended.seconds, ended.status == 0 ? 30.0 : 0.5) << what;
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

}  // namespace
