/*
 * Writes a small movie with a known sound, and optionally a known picture, to a path, and is
 * compiled only when QUORVEL_FFMPEG is defined. The caller fills in a Movie; mux then sets up the
 * streams, writes the header, encodes the whole picture, then the sound, and ends with the
 * trailer. Encoded packets go through one local drain step that shifts and rescales their times,
 * while PCM packets are built and written directly. A failed setup step throws a runtime_error
 * naming that step.
 */
#pragma once
// Movies muxed by FFmpeg's own libraries for the tests: a mono sound stream of a 440 Hz tone,
// PCM or AAC, and optionally an H.264 picture stream of grey frames.
#ifdef QUORVEL_FFMPEG
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace av_testing {

constexpr int RATE = 48000;

// Works from the absolute sample number, so blocks made one after another join without a jump in
// phase. The peak of 0.4 becomes about 13107 in 16-bit PCM.
inline double tone(int k) { return 0.4 * std::sin(2.0 * M_PI * 440.0 * k / RATE); }

// The defaults give 50 / 25 = 2 seconds of picture, against 1 second of sound in Movie. Width and
// height should be even, as the colour planes are half the size each way.
struct Picture {
    int width = 64, height = 64, fps = 25, frames = 50;
};

struct Movie {
    const char* format = "mp4";
    bool aac = true;
    int frames = RATE;  // sound frames
    // The priming the edit list states, when it is to be other than the encoder's own.
    std::optional<int> priming;
    std::optional<Picture> picture;
};

// The H.264 encoder is there (FFmpeg built with libx264).
inline bool h264() { return avcodec_find_encoder(AV_CODEC_ID_H264) != nullptr; }

inline void need(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("muxing the test movie: ") + what);
}

inline void mux(const std::string& path, const Movie& m) {
    av_log_set_level(AV_LOG_ERROR);
    AVFormatContext* oc = nullptr;
    need(avformat_alloc_output_context2(&oc, nullptr, m.format, path.c_str()) >= 0, "the output");
    AVCodecContext* venc = nullptr;
    AVStream* vst = nullptr;
    // The picture stream is added before the sound, so it has index 0 and the sound 1; without a
    // picture the sound is stream 0.
    if (m.picture) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_H264);
        need(codec != nullptr, "no H.264 encoder");
        vst = avformat_new_stream(oc, nullptr);
        venc = avcodec_alloc_context3(codec);
        venc->width = m.picture->width;
        venc->height = m.picture->height;
        venc->pix_fmt = AV_PIX_FMT_YUV420P;
        venc->time_base = AVRational{1, m.picture->fps};
        venc->framerate = AVRational{m.picture->fps, 1};
        venc->gop_size = 25;
        // Without B-frames the packets come out in display order.
        venc->max_b_frames = 0;
        // Formats such as MP4 keep the codec's setup data in the header, and the encoder must be
        // told so before it is opened.
        if (oc->oformat->flags & AVFMT_GLOBALHEADER) venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* opts = nullptr;
        av_dict_set(&opts, "preset", "ultrafast", 0);
        need(avcodec_open2(venc, codec, &opts) >= 0, "the H.264 encoder");
        av_dict_free(&opts);
        // Copied only after the open, because opening the encoder is what fills in its setup data.
        avcodec_parameters_from_context(vst->codecpar, venc);
        vst->time_base = venc->time_base;
    }
    AVStream* st = avformat_new_stream(oc, nullptr);
    AVCodecContext* enc = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (m.aac) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        need(codec != nullptr, "no AAC encoder");
        enc = avcodec_alloc_context3(codec);
        enc->sample_rate = RATE;
        enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
        enc->bit_rate = 128000;
        av_channel_layout_copy(&enc->ch_layout, &mono);
        enc->time_base = AVRational{1, RATE};
        if (oc->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        need(avcodec_open2(enc, codec, nullptr) >= 0, "the AAC encoder");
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
    // This is only a request: writing the header may change a stream's time base, which is why
    // drain rescales to the one the stream then has.
    st->time_base = AVRational{1, RATE};
    need(avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0, "the file");
    need(avformat_write_header(oc, nullptr) >= 0, "the header");
    AVPacket* pkt = av_packet_alloc();
    // The encoder's priming moved to the one the edit list is to state.
    const std::int64_t shift = m.aac && m.priming ? *m.priming - enc->initial_padding : 0;
    // Writes out the packets the encoder has ready and stops when it wants more input or has
    // ended. The shift is in the encoder's time base, so it is taken off before the rescaling.
    auto drain = [&](AVCodecContext* c, AVStream* s, std::int64_t by) {
        while (avcodec_receive_packet(c, pkt) == 0) {
            if (c->codec_type == AVMEDIA_TYPE_VIDEO) pkt->duration = 1;  // one frame each: a constant rate
            // With an encoder padding of 1024 and a wanted priming of 2112, the shift is 1088, and
            // a first packet at -1024 moves to -2112.
            pkt->pts -= by;
            pkt->dts -= by;
            av_packet_rescale_ts(pkt, c->time_base, s->time_base);
            pkt->stream_index = s->index;
            // The call takes over the packet's data and leaves pkt blank, so the same packet can
            // be used for the next one.
            av_interleaved_write_frame(oc, pkt);
        }
    };
    if (venc) {
        for (int f = 0; f < m.picture->frames; ++f) {
            AVFrame* fr = av_frame_alloc();
            fr->format = venc->pix_fmt;
            fr->width = venc->width;
            fr->height = venc->height;
            av_frame_get_buffer(fr, 0);
            // Plane 0 is brightness, rising by 4 a frame from 16 and starting again at frame 50;
            // planes 1 and 2 stay at 128, which is no colour.
            for (int p = 0; p < 3; ++p)
                for (int y = 0; y < (p ? venc->height / 2 : venc->height); ++y)
                    std::fill_n(fr->data[p] + y * fr->linesize[p], p ? venc->width / 2 : venc->width,
                                static_cast<std::uint8_t>(p ? 128 : 16 + (f * 4) % 200));
            fr->pts = f;
            avcodec_send_frame(venc, fr);
            av_frame_free(&fr);
            drain(venc, vst, 0);
        }
        // A null frame tells the encoder that the input has ended, so the drain after it also gets
        // the frames still held back.
        avcodec_send_frame(venc, nullptr);
        drain(venc, vst, 0);
        avcodec_free_context(&venc);
    }
    // AAC must be fed in the encoder's own frame size; PCM has no such size, and 960 samples make
    // 20 ms.
    const int block = m.aac ? enc->frame_size : 960;
    for (int at = 0; at < m.frames; at += block) {
        // The last block may be shorter: 48000 samples in blocks of 1024 end with one of 896.
        const int n = std::min(block, m.frames - at);
        if (m.aac) {
            AVFrame* fr = av_frame_alloc();
            fr->nb_samples = n;
            fr->format = AV_SAMPLE_FMT_FLTP;
            fr->sample_rate = RATE;
            av_channel_layout_copy(&fr->ch_layout, &mono);
            av_frame_get_buffer(fr, 0);
            auto* d = reinterpret_cast<float*>(fr->data[0]);
            for (int k = 0; k < n; ++k) d[k] = static_cast<float>(tone(at + k));
            fr->pts = at;
            avcodec_send_frame(enc, fr);
            av_frame_free(&fr);
            drain(enc, st, shift);
        } else {
            av_new_packet(pkt, n * 2);
            for (int k = 0; k < n; ++k) {
                const auto v = static_cast<std::int16_t>(std::lround(tone(at + k) * 32767));
                // Low byte first, as PCM_S16LE demands, whatever the byte order of the machine.
                pkt->data[2 * k] = static_cast<std::uint8_t>(v & 0xff);
                pkt->data[2 * k + 1] = static_cast<std::uint8_t>((v >> 8) & 0xff);
            }
            pkt->pts = pkt->dts = at;
            pkt->duration = n;
            pkt->stream_index = st->index;
            av_interleaved_write_frame(oc, pkt);
        }
    }
    if (m.aac) {
        avcodec_send_frame(enc, nullptr);
        drain(enc, st, shift);
        avcodec_free_context(&enc);
    }
    av_packet_free(&pkt);
    // The trailer needs the file still open, so the closing and the freeing of the context come
    // after it.
    av_write_trailer(oc);
    avio_closep(&oc->pb);
    avformat_free_context(oc);
}

}  // namespace av_testing
#endif
