// SIGTERM at several points of a large conversion: the converter ends within half a second
// with 143 and leaves nothing of the run, or it had finished and left the whole folder.
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/testing/child_testing.hpp"
#include "common/files.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"

namespace {

namespace fs = std::filesystem;
using sorvant_testing::TempDir;

// Ten minutes of audio at 44.1 kHz to convert, and a few tracks of files to copy.
std::string large_project(const TempDir& d) {
    common::write_file(d / "long.wav", item_testing::wav(1, 44100, 24, 44100LL * 600));
    std::string tracks;
    for (int t = 0; t < 8; ++t) {
        const std::string file = "copy" + std::to_string(t) + ".wav";
        common::write_file(d / file, item_testing::wav(1, 48000, 24, 48000 * 30));
        tracks += "  <TRACK\n    NAME T" + std::to_string(t) + "\n" +
                  item_testing::item_block("      POSITION 0\n      LENGTH 1\n      NAME i\n" + item_testing::source(file)) +
                  "  >\n";
    }
    tracks += "  <TRACK\n    NAME Long\n" +
              item_testing::item_block("      POSITION 0\n      LENGTH 600\n      NAME l\n" + item_testing::source("long.wav")) +
              "  >\n";
    const std::string path = d / "big.rpp";
    sorvant_testing::put(path, sorvant_testing::project_text("  SAMPLERATE 48000 0 0\n" + tracks));
    return path;
}

TEST(Stop, SigtermAtEachPointEndsTheRunAtOnceAndLeavesNothing) {
    TempDir d;
    const std::string project = large_project(d);
    const std::string tmp = d / "tmp";
    fs::create_directories(tmp);
    const char* was = std::getenv("TMPDIR");
    const std::string kept = was ? was : "";
    ::setenv("TMPDIR", tmp.c_str(), 1);
    struct Point {
        const char* name;
        const char* line;  // the progress line to wait for
        bool session_written;  // then wait for the session file as well
    };
    const Point points[] = {
        {"reading", "progress 0/3 reading", false},
        {"copying and converting the audio", "progress 1/3 audio", false},
        {"writing the session", "progress 2/3 writing", false},
        {"writing the report", "progress 2/3 writing", true},
    };
    for (const Point& p : points) {
        const std::string out = d / "Out";
        auto child = child_testing::start({std::string(QUORVEL_BIN) + "/sorvant", project, "-o", out, "--progress"},
                                          d / "stdout.txt");
        ASSERT_GT(child.pid, 0);
        ASSERT_TRUE(child_testing::wait_for_line(child, [&](const std::string& l) { return l.starts_with(p.line); })) << p.name;
        if (p.session_written)
            while (!fs::exists(out + "/Out.zud")) std::this_thread::sleep_for(std::chrono::microseconds(200));
        const auto ended = child_testing::finish(child, SIGTERM);
        EXPECT_LT(ended.seconds, 0.5) << p.name;
        const std::string printed = common::read_file(d / "stdout.txt");
        if (ended.status == 0) {
            // It had finished: the whole folder and its last line.
            EXPECT_TRUE(fs::is_regular_file(out + "/Out-quorvel-report.txt")) << p.name;
            EXPECT_NE(printed.find("Wrote: "), std::string::npos) << p.name;
        } else {
            EXPECT_EQ(ended.status, 143) << p.name << "\n" << printed;
            EXPECT_FALSE(fs::exists(out)) << p.name;
        }
        // No work folder of the run stays behind.
        std::error_code ec;
        for (fs::directory_iterator it(tmp + "/quorvel-work-" + std::to_string(::getuid()) + "/sorvant", ec), end; !ec && it != end; it.increment(ec))
            EXPECT_FALSE(it->path().filename().string().find("-" + std::to_string(child.pid) + "-") != std::string::npos)
                << p.name << ": " << it->path();
        fs::remove_all(out, ec);
    }
    if (was) ::setenv("TMPDIR", kept.c_str(), 1);
    else ::unsetenv("TMPDIR");
}

}  // namespace
