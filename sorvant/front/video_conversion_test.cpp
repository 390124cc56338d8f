// A project with two lines of notes whose track "Pic" plays a 10-second 1280 x 720 movie at 25 fps
// from 2.0 s, converted by the sorvant program: the session holds the notes as a memory location,
// the movie on a video track placed at frame 50, the movie copied into "Video Files", the report
// names the video track, and harlune reads the video item and the notes back. A movie with AAC
// sound: its priming is left out and harlune finds the sound at the item's place.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "common/testing/child_testing.hpp"
#include "sorvant/files/mfdecode.hpp"
#include "sorvant/files/srconv.hpp"
#include "sorvant/testing/av_testing.hpp"
#include "sorvant/testing/movie_testing.hpp"
#include "sorvant/testing/program_testing.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"

namespace {

using sorvant_testing::put;
using sorvant_testing::TempDir;

constexpr auto run = &sorvant_testing::run_program;

// harlune's first item whose source is of the kind: its lines up to that source, and the file
// the source names; empty where the project holds none.
struct BackItem {
    std::string lines, file;
};
BackItem first_item(const std::string& rpp, const std::string& kind) {
    const auto source = rpp.find("<SOURCE " + kind);
    const auto item = source == std::string::npos ? source : rpp.rfind("<ITEM", source);
    if (item == std::string::npos) return {};
    const auto file = rpp.find("FILE \"", source) + 6;
    return {rpp.substr(item, source - item), rpp.substr(file, rpp.find('"', file) - file)};
}

TEST(VideoConversion, TheMovieIsTheSessionsVideoTrackAndHarluneReadsItBack) {
    TempDir d;
    put(d / "vox.wav", item_testing::wav(1, 48000, 24, 48000));
    put(d / "clip.mp4", movie_testing::clip_mp4());
    const std::string p = d / "P.rpp";
    put(p, sorvant_testing::project_text(
               "  SAMPLERATE 48000 0 0\n  <NOTES 0 2\n    |Session for the B side\n    |Mix at -14 LUFS\n  >\n"
               "  <TRACK\n    NAME Vox\n    <ITEM\n      POSITION 0\n      LENGTH 1\n"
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

    const auto notes = run("addnotes", {"--read", d / "F/F.zud"});
    ASSERT_EQ(notes.status, 0) << notes.out;
    EXPECT_NE(notes.out.find("1 'Project notes': 'Session for the B side\\nMix at -14 LUFS'"), std::string::npos)
        << notes.out;
    const std::string report = common::read_file(d / "F/F-quorvel-report.txt");
    const auto picture = report.find("\nPICTURE AND WIDE TRACKS\n");
    ASSERT_NE(picture, std::string::npos) << report;
    EXPECT_EQ(report.substr(picture + 25, 140),
              "  1 video track is written, with the video file clip.mp4 (1280 x 720,\n"
              "  25 fps, 250 frames), which is copied into the session's Video Files\n");
    EXPECT_NE(report.find(", 1 video)"), std::string::npos) << report;

    const auto read = run("addvideo", {"--read", d / "F/F.zud"});
    ASSERT_EQ(read.status, 0) << read.out;
    EXPECT_NE(read.out.find("video track 'Pic': video file at 25.0 fps, 250 frames; placements [50]"), std::string::npos)
        << read.out;

    const auto back = run("harlune", {d / "F/F.zud", "-o", d / "back.rpp"});
    ASSERT_EQ(back.status, 0) << back.out;
    const BackItem video = first_item(common::read_file(d / "back.rpp"), "VIDEO");
    EXPECT_NE(video.lines.find("\n      POSITION 2.0"), std::string::npos) << video.lines;
    EXPECT_EQ(std::filesystem::path(video.file).filename(), "clip.mp4");
    EXPECT_NE(back.out.find("1 memory location(s) have time property NONE"), std::string::npos) << back.out;
}

#ifdef QUORVEL_FFMPEG
TEST(VideoConversion, AMoviesAacSoundLosesItsPrimingAndStandsAtTheItemsPlace) {
    if (!av_testing::h264()) GTEST_SKIP() << "no H.264 encoder in this FFmpeg";
    TempDir d;
    av_testing::Movie m;
    m.frames = 96000;
    m.priming = 2112;
    m.picture = av_testing::Picture{};
    av_testing::mux(d / "clip.mp4", m);
    const std::string p = d / "P.rpp";
    put(p, sorvant_testing::project_text("  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME Pic\n    <ITEM\n      POSITION 2\n"
                                         "      LENGTH 2\n      NAME clip.mp4\n      <SOURCE VIDEO\n"
                                         "        FILE \"clip.mp4\"\n      >\n    >\n  >\n"));
    const auto conv = run("sorvant", {p, "-o", d / "F"});
    ASSERT_EQ(conv.status, 0) << conv.out;
    EXPECT_NE(conv.out.find("the encoder's first 2112 frames (its priming, which REAPER plays as a delay) are left out"),
              std::string::npos)
        << conv.out;

    const auto back = run("harlune", {d / "F/F.zud", "-o", d / "back.rpp"});
    ASSERT_EQ(back.status, 0) << back.out;
    const BackItem sound = first_item(common::read_file(d / "back.rpp"), "WAVE");
    EXPECT_NE(sound.lines.find("\n      POSITION 2.0"), std::string::npos) << sound.lines;
    // The sound file harlune plays is the decoded copy, without the priming.
    const std::string at = std::filesystem::path(sound.file).is_absolute() ? sound.file : (d / sound.file);
    ASSERT_TRUE(std::filesystem::is_regular_file(at)) << at;
    mfdecode::Decoder dec;
    EXPECT_EQ(static_cast<std::int64_t>(srconv::read(at).y.frames()),
              static_cast<std::int64_t>(mfdecode::decode(dec, d / "clip.mp4").samples.frames()) - 2112);
}
#endif

}  // namespace
