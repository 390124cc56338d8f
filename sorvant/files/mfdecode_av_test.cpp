// The FFmpeg piece source on movies muxed by FFmpeg's own libraries: PCM in a QuickTime movie,
// and AAC in an MP4 whose priming the copy leaves out by the movie's edit list.
#ifdef QUORVEL_FFMPEG
#include <gtest/gtest.h>

#include <cmath>

#include "common/files.hpp"
#include "sorvant/files/decode.hpp"
#include "sorvant/files/mfdecode.hpp"
#include "sorvant/files/mp4info.hpp"
#include "sorvant/testing/av_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"

namespace {

using sorvant_testing::TempDir;

using av_testing::RATE;
using av_testing::tone;

// A movie of one mono sound stream: PCM 16-bit or AAC, of n frames of the tone.
void mux(const std::string& path, const char* format, bool aac, int n) {
    av_testing::Movie m;
    m.format = format;
    m.aac = aac;
    m.frames = n;
    av_testing::mux(path, m);
}

TEST(FfmpegSource, PcmInAMovie) {
    mfdecode::Decoder dec;
    ASSERT_TRUE(dec.available());
    TempDir dir;
    const std::string movie = dir / "take.mov";
    mux(movie, "mov", false, 9600);
    auto i = mfdecode::info(dec, movie);
    EXPECT_EQ(std::make_tuple(i.channels, i.rate, i.codec), std::make_tuple(1u, 48000u, std::string("PCM")));
    EXPECT_EQ(i.frames, 9600);
    auto d = mfdecode::decode(dec, movie);
    ASSERT_EQ(d.samples.frames(), 9600u);
    EXPECT_EQ(d.first, 0);
    for (int k : {0, 100, 5000, 9599}) EXPECT_NEAR(d.samples.data[k], tone(k), 1e-4) << k;
    // PCM keeps its first frames whatever the edit list says.
    decode::MovieRecords movies;
    auto c = decode::movie_wav(dec, movie, dir / "take.1.wav", movies);
    EXPECT_EQ(c.frames, 9600);
    EXPECT_EQ(decode::movie_details(movies, movie)->trim, 0);
    EXPECT_THROW(mfdecode::info(dec, dir / "missing.mov"), mfdecode::ValueError);
    common::write_file(dir / "junk.mp4", "junk");
    EXPECT_THROW(mfdecode::info(dec, dir / "junk.mp4"), mfdecode::ValueError);
}

TEST(FfmpegSource, AacPrimingIsLeftOutOnce) {
    mfdecode::Decoder dec;
    TempDir dir;
    const std::string movie = dir / "clip.mp4";
    const int n = 48000;
    mux(movie, "mp4", true, n);
    // The decoder hands out the priming; the edit list says how long it is.
    auto whole = mfdecode::decode(dec, movie);
    EXPECT_EQ(whole.first, 0);
    auto edit = mp4info::audio_edit(movie);
    ASSERT_TRUE(edit);
    const auto priming = static_cast<std::int64_t>(std::llround(*edit * RATE));
    EXPECT_GT(priming, 0);
    decode::MovieRecords movies;
    auto c = decode::movie_wav(dec, movie, dir / "clip.1.wav", movies);
    EXPECT_EQ(decode::movie_details(movies, movie)->codec, "AAC");
    EXPECT_EQ(decode::movie_details(movies, movie)->trim, priming);
    EXPECT_EQ(c.lead, 0);
    EXPECT_EQ(c.frames, static_cast<std::int64_t>(whole.samples.frames()) - priming);
    // With the priming left out once, the copy's sound stands where the tone was encoded.
    auto a = srconv::read(dir / "clip.1.wav");
    ASSERT_GE(a.y.frames(), 20000u);
    double err = 0;
    for (int k = 4800; k < 19200; ++k) err += std::pow(a.y.data[k] - tone(k), 2);
    EXPECT_LT(std::sqrt(err / 14400), 0.02);
}

}  // namespace
#endif
