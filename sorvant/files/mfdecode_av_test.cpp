// The FFmpeg piece source on movies muxed by FFmpeg's own libraries: PCM in a QuickTime movie,
// and AAC in an MP4 whose priming the copy leaves out by the movie's edit list.
#ifdef QUORVEL_FFMPEG
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>

#include "common/files.hpp"
#include "sorvant/files/decode.hpp"
#include "sorvant/files/mfdecode.hpp"
#include "sorvant/files/mp4info.hpp"
#include "sorvant/testing/temp_testing.hpp"

namespace {

using sorvant_testing::TempDir;

constexpr int RATE = 48000;

double tone(int k) { return 0.4 * std::sin(2.0 * M_PI * 440.0 * k / RATE); }

// A movie of one mono sound stream: PCM 16-bit or AAC, of n frames of the tone.
void mux(const std::string& path, const char* format, bool aac, int n) {
    AVFormatContext* oc = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&oc, nullptr, format, path.c_str()), 0);
    AVStream* st = avformat_new_stream(oc, nullptr);
    AVCodecContext* enc = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (aac) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        ASSERT_TRUE(codec);
        enc = avcodec_alloc_context3(codec);
        enc->sample_rate = RATE;
        enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
        enc->bit_rate = 128000;
        av_channel_layout_copy(&enc->ch_layout, &mono);
        enc->time_base = AVRational{1, RATE};
        if (oc->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ASSERT_GE(avcodec_open2(enc, codec, nullptr), 0);
        avcodec_parameters_from_context(st->codecpar, enc);
    } else {
        st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        st->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
        st->codecpar->sample_rate = RATE;
        st->codecpar->format = AV_SAMPLE_FMT_S16;
        st->codecpar->bits_per_coded_sample = 16;
        st->codecpar->block_align = 2;
        av_channel_layout_copy(&st->codecpar->ch_layout, &mono);
    }
    st->time_base = AVRational{1, RATE};
    ASSERT_GE(avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(oc, nullptr), 0);
    AVPacket* pkt = av_packet_alloc();
    auto drain = [&] {
        while (avcodec_receive_packet(enc, pkt) == 0) {
            av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
            pkt->stream_index = st->index;
            av_interleaved_write_frame(oc, pkt);
        }
    };
    const int block = aac ? enc->frame_size : 960;
    for (int at = 0; at < n; at += block) {
        const int m = std::min(block, n - at);
        if (aac) {
            AVFrame* fr = av_frame_alloc();
            fr->nb_samples = m;
            fr->format = AV_SAMPLE_FMT_FLTP;
            fr->sample_rate = RATE;
            av_channel_layout_copy(&fr->ch_layout, &mono);
            av_frame_get_buffer(fr, 0);
            auto* d = reinterpret_cast<float*>(fr->data[0]);
            for (int k = 0; k < m; ++k) d[k] = static_cast<float>(tone(at + k));
            fr->pts = at;
            avcodec_send_frame(enc, fr);
            av_frame_free(&fr);
            drain();
        } else {
            av_new_packet(pkt, m * 2);
            for (int k = 0; k < m; ++k) {
                const auto v = static_cast<std::int16_t>(std::lround(tone(at + k) * 32767));
                pkt->data[2 * k] = static_cast<std::uint8_t>(v & 0xff);
                pkt->data[2 * k + 1] = static_cast<std::uint8_t>((v >> 8) & 0xff);
            }
            pkt->pts = pkt->dts = at;
            pkt->duration = m;
            pkt->stream_index = st->index;
            av_interleaved_write_frame(oc, pkt);
        }
    }
    if (aac) {
        avcodec_send_frame(enc, nullptr);
        drain();
        avcodec_free_context(&enc);
    }
    av_packet_free(&pkt);
    av_write_trailer(oc);
    avio_closep(&oc->pb);
    avformat_free_context(oc);
}

TEST(FfmpegSource, PcmInAMovie) {
    ASSERT_TRUE(mfdecode::available());
    TempDir dir;
    const std::string movie = dir / "take.mov";
    mux(movie, "mov", false, 9600);
    auto i = mfdecode::info(movie);
    EXPECT_EQ(std::make_tuple(i.channels, i.rate, i.codec), std::make_tuple(1u, 48000u, std::string("PCM")));
    EXPECT_EQ(i.frames, 9600);
    auto d = mfdecode::decode(movie);
    ASSERT_EQ(d.samples.frames(), 9600u);
    EXPECT_EQ(d.first, 0);
    for (int k : {0, 100, 5000, 9599}) EXPECT_NEAR(d.samples.data[k], tone(k), 1e-4) << k;
    // PCM keeps its first frames whatever the edit list says.
    auto c = decode::movie_wav(movie, dir / "take.1.wav");
    EXPECT_EQ(c.frames, 9600);
    EXPECT_EQ(decode::movie_details(movie)->trim, 0);
    EXPECT_THROW(mfdecode::info(dir / "missing.mov"), mfdecode::ValueError);
    common::write_file(dir / "junk.mp4", "junk");
    EXPECT_THROW(mfdecode::info(dir / "junk.mp4"), mfdecode::ValueError);
}

TEST(FfmpegSource, AacPrimingIsLeftOutOnce) {
    TempDir dir;
    const std::string movie = dir / "clip.mp4";
    const int n = 48000;
    mux(movie, "mp4", true, n);
    // The decoder hands out the priming; the edit list says how long it is.
    auto whole = mfdecode::decode(movie);
    EXPECT_EQ(whole.first, 0);
    auto edit = mp4info::audio_edit(movie);
    ASSERT_TRUE(edit);
    const auto priming = static_cast<std::int64_t>(std::llround(*edit * RATE));
    EXPECT_GT(priming, 0);
    auto c = decode::movie_wav(movie, dir / "clip.1.wav");
    EXPECT_EQ(decode::movie_details(movie)->codec, "AAC");
    EXPECT_EQ(decode::movie_details(movie)->trim, priming);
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
