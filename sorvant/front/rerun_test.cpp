// Converting one project twice into the same folder gives the same session, also where the
// audio is copied and rate-converted into it.
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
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

TEST(Rerun, TheSameProjectTwiceGivesTheSameSession) {
    TempDir d;
    common::write_file(d / "copied.wav", item_testing::wav(1, 48000, 24, 48000));
    common::write_file(d / "converted.wav", item_testing::wav(1, 44100, 24, 44100));
    const struct timespec old[2] = {{1500000000, 0}, {1500000000, 123456789}};
    for (const char* f : {"copied.wav", "converted.wav"}) ASSERT_EQ(::utimensat(AT_FDCWD, (d / f).c_str(), old, 0), 0);
    std::string tracks;
    for (const char* f : {"copied.wav", "converted.wav"})
        tracks += std::string("  <TRACK\n    NAME ") + f + "\n" +
                  item_testing::item_block("      POSITION 0\n      LENGTH 1\n      NAME i\n" + item_testing::source(f)) + "  >\n";
    const std::string project = d / "song.rpp";
    sorvant_testing::put(project, sorvant_testing::project_text("  SAMPLERATE 48000 0 0\n" + tracks));
    const std::string out = d / "Song";
    common::Bytes first;
    for (int run = 0; run < 2; ++run) {
        if (run) std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the copies are made at another time
        const auto ended = child_testing::run({std::string(QUORVEL_BIN) + "/sorvant", project, "-o", out}, d / "stdout.txt");
        ASSERT_EQ(ended.status, 0) << common::read_file(d / "stdout.txt");
        struct stat st {};
        ASSERT_EQ(::stat((out + "/Audio Files/converted.wav").c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, 1500000000);
        EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
        const common::Bytes session = common::read_file(out + "/Song.zud");
        if (run) {
            EXPECT_TRUE(session == first) << "the second run's session differs";
        }
        first = session;
        fs::remove_all(out);
    }
}

}  // namespace
