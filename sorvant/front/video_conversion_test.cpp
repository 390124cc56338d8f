// A project whose track "Pic" plays a 10-second 1280 x 720 movie at 25 fps from 2.0 s, converted
// by the sorvant program: the session holds the movie on a video track placed at frame 50, the
// movie copied into "Video Files", and harlune reads the video item back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "common/testing/child_testing.hpp"
#include "sorvant/testing/movie_testing.hpp"
#include "sorvant/testing/program_testing.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"

namespace {

using sorvant_testing::put;
using sorvant_testing::TempDir;

constexpr auto run = &sorvant_testing::run_program;

TEST(VideoConversion, TheMovieIsTheSessionsVideoTrackAndHarluneReadsItBack) {
    TempDir d;
    put(d / "vox.wav", item_testing::wav(1, 48000, 24, 48000));
    put(d / "clip.mp4", movie_testing::clip_mp4());
    const std::string p = d / "P.rpp";
    put(p, sorvant_testing::project_text(
               "  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME Vox\n    <ITEM\n      POSITION 0\n      LENGTH 1\n"
               "      <SOURCE WAVE\n        FILE \"vox.wav\"\n      >\n    >\n  >\n"
               "  <TRACK\n    NAME Pic\n    <ITEM\n      POSITION 2\n      LENGTH 10\n      NAME clip.mp4\n"
               "      <SOURCE VIDEO\n        FILE \"clip.mp4\"\n      >\n    >\n  >\n"));
    const auto conv = run("sorvant", {p, "-o", d / "F", "--no-video-audio"});
    ASSERT_EQ(conv.status, 0) << conv.out;
    EXPECT_NE(conv.out.find("addvideo: video track 'Pic': the video file clip.mp4: 250 frames at 25.0 fps, 1280 x 720; "),
              std::string::npos)
        << conv.out;

    const std::string copy = d / "F/Video Files/clip.mp4";
    ASSERT_TRUE(std::filesystem::is_regular_file(copy));
    EXPECT_EQ(common::read_file(copy), movie_testing::clip_mp4());
    EXPECT_EQ(std::filesystem::last_write_time(copy), std::filesystem::last_write_time(d / "clip.mp4"));

    const auto read = run("addvideo", {"--read", d / "F/F.zud"});
    ASSERT_EQ(read.status, 0) << read.out;
    EXPECT_NE(read.out.find("video track 'Pic': video file at 25.0 fps, 250 frames; placements [50]"), std::string::npos)
        << read.out;

    const auto back = run("harlune", {d / "F/F.zud", "-o", d / "back.rpp"});
    ASSERT_EQ(back.status, 0) << back.out;
    const std::string rpp = common::read_file(d / "back.rpp");
    const auto video = rpp.find("<SOURCE VIDEO");
    ASSERT_NE(video, std::string::npos) << rpp;
    const auto item = rpp.rfind("<ITEM", video);
    ASSERT_NE(item, std::string::npos);
    const std::string block = rpp.substr(item, video - item);
    EXPECT_NE(block.find("\n      POSITION 2.0"), std::string::npos) << block;
    EXPECT_NE(rpp.find("clip.mp4", video), std::string::npos) << rpp;
}

}  // namespace
