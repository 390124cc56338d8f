// The piece source on FFmpeg's libraries, where the build has them: what Media Foundation
// hands over on Windows, the first audio stream as interleaved float pieces with 100 ns time
// stamps, read with the container's edit list and the decoder's priming skip both left off,
// so that the copy trims the priming once. It is a module of its own, which alone links the
// libraries, loaded by the program when a movie's sound is first asked for.
#include "sorvant/files/mfdecode.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cstdio>
#include <map>

namespace mfdecode {

namespace {

// The result of av_strerror needs no test: for a code it does not know it still writes a generic
// text.
std::string why(int e) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(e, buf, sizeof(buf));
    return buf;
}

// Several ids share one name, as all integer PCM forms become PCM. A codec outside the table gets
// FFmpeg's own name, for example "format vorbis". The spelling AAC matters beyond messages, since
// movie_trim in decode.cpp compares a codec name with it.
std::string codec_name(AVCodecID id) {
    static const std::map<AVCodecID, const char*> NAMES = {
        {AV_CODEC_ID_AAC, "AAC"},          {AV_CODEC_ID_PCM_S16LE, "PCM"},    {AV_CODEC_ID_PCM_S16BE, "PCM"},
        {AV_CODEC_ID_PCM_S24LE, "PCM"},    {AV_CODEC_ID_PCM_S24BE, "PCM"},    {AV_CODEC_ID_PCM_S32LE, "PCM"},
        {AV_CODEC_ID_PCM_S32BE, "PCM"},    {AV_CODEC_ID_PCM_U8, "PCM"},       {AV_CODEC_ID_PCM_F32LE, "float PCM"},
        {AV_CODEC_ID_PCM_F32BE, "float PCM"}, {AV_CODEC_ID_PCM_F64LE, "float PCM"}, {AV_CODEC_ID_PCM_F64BE, "float PCM"},
        {AV_CODEC_ID_MP3, "MP3"},          {AV_CODEC_ID_MP2, "MPEG audio"},   {AV_CODEC_ID_MP1, "MPEG audio"},
        {AV_CODEC_ID_AC3, "AC-3"},         {AV_CODEC_ID_ALAC, "ALAC"},        {AV_CODEC_ID_FLAC, "FLAC"},
        {AV_CODEC_ID_OPUS, "Opus"},        {AV_CODEC_ID_WMAV1, "WMA"},        {AV_CODEC_ID_WMAV2, "WMA"},
    };
    auto it = NAMES.find(id);
    return it != NAMES.end() ? it->second : std::string("format ") + avcodec_get_name(id);
}

// One open movie, used in a fixed order: the constructor opens the container, setup picks the
// stream and makes the decoder, and read then hands out one piece a call. read needs setup first,
// because dec_, stream_, channels_ and rate_ are set there. The object owns all its FFmpeg
// pointers.
class AvSource final : public Source {
public:
    explicit AvSource(const std::string& path) {
        AVDictionary* opts = nullptr;
        av_dict_set(&opts, "ignore_editlist", "1", 0);
        int e = avformat_open_input(&fmt_, path.c_str(), nullptr, &opts);
        // avformat_open_input leaves the options it did not use in the dictionary, so it is freed
        // whether or not the open succeeded.
        av_dict_free(&opts);
        if (e >= 0) e = avformat_find_stream_info(fmt_, nullptr);
        if (e < 0) {
            // A constructor that throws does not run the destructor, so the context is closed
            // here. After a failed open the pointer is already null, which the call accepts.
            avformat_close_input(&fmt_);
            throw ValueError("FFmpeg does not open it (" + why(e) + ")");
        }
        pkt_ = av_packet_alloc();
        frame_ = av_frame_alloc();
    }
    ~AvSource() override {
        // Each of these calls takes a null pointer, so an object whose setup threw or never ran is
        // released the same way.
        swr_free(&swr_);
        av_frame_free(&frame_);
        av_packet_free(&pkt_);
        avcodec_free_context(&dec_);
        avformat_close_input(&fmt_);
    }

    Setup setup() override {
        for (unsigned k = 0; k < fmt_->nb_streams; ++k) {
            AVStream* st = fmt_->streams[k];
            // The first audio stream is kept. The others are marked for discarding, so that the
            // demuxer need not deliver their packets.
            if (stream_ < 0 && st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) stream_ = static_cast<int>(k);
            else st->discard = AVDISCARD_ALL;
        }
        if (stream_ < 0) throw ValueError("the video holds no audio FFmpeg reads");
        AVStream* st = fmt_->streams[stream_];
        Setup s;
        s.codec = codec_name(st->codecpar->codec_id);
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec) throw ValueError("FFmpeg has no decoder for the video's audio (" + s.codec + ")");
        dec_ = avcodec_alloc_context3(codec);
        // A failed allocation is turned into an error code, so that the test after the block
        // reports it together with the other failures.
        int e = dec_ ? avcodec_parameters_to_context(dec_, st->codecpar) : AVERROR(ENOMEM);
        if (e >= 0) {
            // The time base and the flags must be in place before avcodec_open2, which sets the
            // decoder up from them.
            dec_->pkt_timebase = st->time_base;
            // The priming the decoder would skip is left in, as Media Foundation leaves it.
            dec_->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
            e = avcodec_open2(dec_, codec, nullptr);
        }
        if (e < 0) throw ValueError("FFmpeg has no decoder for the video's audio (" + why(e) + ")");
        // A negative value is raised to 0 before the cast, which would otherwise make a huge
        // unsigned number of it and pass the test below.
        s.channels = static_cast<std::uint32_t>(std::max(0, dec_->ch_layout.nb_channels));
        s.rate = static_cast<std::uint32_t>(std::max(0, dec_->sample_rate));
        if (s.channels < 1 || s.rate < 1) {
            char what[96];
            std::snprintf(what, sizeof(what), "FFmpeg hands out the sound as %u channel(s) of %d bits at %u Hz", s.channels,
                          32, s.rate);
            throw ValueError(what);
        }
        channels_ = static_cast<int>(s.channels);
        rate_ = static_cast<int>(s.rate);
        return s;
    }

    std::optional<std::int64_t> duration() override {
        // FFmpeg counts in microseconds here and the caller gets 100 ns units, so the factor is
        // 10: 2,500,000 becomes 25,000,000 for 2.5 seconds.
        if (fmt_->duration == AV_NOPTS_VALUE || fmt_->duration < 0) return std::nullopt;
        return fmt_->duration * (10000000 / AV_TIME_BASE);
    }

    // The decoder is asked for a frame first and fed only when it wants more input, as one packet
    // may give several frames or none. A failure to read the container throws with FFmpeg's text,
    // while a failure to decode comes back as an ERROR status.
    Read read() override {
        for (;;) {
            int e = avcodec_receive_frame(dec_, frame_);
            if (e == 0) return piece();
            if (e == AVERROR_EOF) return Read{ENDOFSTREAM, 0, std::nullopt};
            if (e != AVERROR(EAGAIN)) return Read{ERROR, 0, std::nullopt};
            if (drained_) return Read{ENDOFSTREAM, 0, std::nullopt};
            e = av_read_frame(fmt_, pkt_);
            if (e == AVERROR_EOF) {
                drained_ = true;
                // A null packet starts draining: the decoder gives out the frames it still holds
                // and then reports the end. drained_ stops the loop from reading the container
                // again.
                avcodec_send_packet(dec_, nullptr);
                continue;
            }
            if (e < 0) throw ValueError("FFmpeg stops reading the video (" + why(e) + ")");
            // A packet of another stream may still arrive. It is dropped, and e keeps the success
            // of av_read_frame.
            if (pkt_->stream_index == stream_) e = avcodec_send_packet(dec_, pkt_);
            av_packet_unref(pkt_);
            if (e < 0 && e != AVERROR(EAGAIN)) return Read{ERROR, 0, std::nullopt};
        }
    }

private:
    Read piece() {
        // Releases the frame's buffers on every way out of piece, so that frame_ is empty for the
        // next call.
        struct Unref {
            AVFrame* f;
            ~Unref() { av_frame_unref(f); }
        } unref{frame_};
        // The caller was told one channel count and one rate by setup, so a frame that differs is
        // reported instead of converted.
        if (frame_->ch_layout.nb_channels != channels_ || frame_->sample_rate != rate_) return Read{TYPECHANGED, 0, std::nullopt};
        // The converter is made at the first frame, whose sample format is known by then, and
        // again if that format changes. The rate is the same on both sides, so only the sample
        // format and the interleaving change.
        if (!swr_ || frame_->format != format_) {
            swr_free(&swr_);
            if (swr_alloc_set_opts2(&swr_, &frame_->ch_layout, AV_SAMPLE_FMT_FLT, rate_, &frame_->ch_layout,
                                    static_cast<AVSampleFormat>(frame_->format), rate_, 0, nullptr) < 0 ||
                swr_init(swr_) < 0)
                return Read{ERROR, 0, std::nullopt};
            format_ = frame_->format;
        }
        const AVRational tb = fmt_->streams[stream_]->time_base;
        std::int64_t ts = frame_->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE) ts = frame_->pts;
        // A frame without a time stamp is placed where the previous piece ended. With a time base
        // of 1/48000, a stamp of 1024 becomes 213333 units of 100 ns.
        const std::int64_t stamp = ts == AV_NOPTS_VALUE ? next_ : av_rescale_q(ts, tb, AVRational{1, 10000000});
        // Four bytes for each float: 1024 stereo frames take 1024 * 4 * 2 = 8192 bytes.
        common::Bytes bytes(static_cast<std::size_t>(frame_->nb_samples) * 4 * channels_, '\0');
        auto* out = reinterpret_cast<std::uint8_t*>(bytes.data());
        // extended_data is used because it lists the planes of all channels, even where a planar
        // frame has more than the data array holds.
        const int got = swr_convert(swr_, &out, frame_->nb_samples, const_cast<const std::uint8_t**>(frame_->extended_data),
                                    frame_->nb_samples);
        if (got < 0) return Read{ERROR, 0, std::nullopt};
        bytes.resize(static_cast<std::size_t>(got) * 4 * channels_);
        next_ = stamp + av_rescale_q(got, AVRational{1, rate_}, AVRational{1, 10000000});
        return Read{0, stamp, std::move(bytes)};
    }

    AVFormatContext* fmt_ = nullptr;
    AVCodecContext* dec_ = nullptr;
    SwrContext* swr_ = nullptr;
    AVPacket* pkt_ = nullptr;
    AVFrame* frame_ = nullptr;
    int stream_ = -1, channels_ = 0, rate_ = 0, format_ = -1;
    bool drained_ = false;
    std::int64_t next_ = 0;
};

}  // namespace

// The module's one entry: the binding, filled in where the program asks for it.
extern "C" __attribute__((visibility("default"))) void sorvant_av_binding(Binding* out) {
    // The level applies to the libraries as a whole. Failures reach the user through the exception
    // texts instead.
    av_log_set_level(AV_LOG_QUIET);
    *out = Binding{"FFmpeg", "FFmpeg's libavcodec",
                   [](const std::string& path) -> std::unique_ptr<Source> { return std::make_unique<AvSource>(path); }};
}

}  // namespace mfdecode
