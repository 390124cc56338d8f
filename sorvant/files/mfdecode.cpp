/*
 * Turns a movie's audio into float frames on the movie's timeline, gathered in memory or streamed
 * into a WAV. Data is pulled from the far end: decode and decode_to ask Placing, which asks
 * Pieces, which opens the source at the first request and reads until a sample or the end comes.
 * The head callback runs within that first request, before a piece is returned, so the channel
 * count is known by the time bytes are divided into frames. Failures travel up as exceptions, and
 * the source is dropped on the way.
 */
#include "sorvant/files/mfdecode.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#if !defined(_WIN32) && defined(QUORVEL_FFMPEG)
#include <dlfcn.h>
#include <unistd.h>

#include "common/exe_folder.hpp"
#endif

#include "common/files.hpp"
#include "common/numbers.hpp"
#include "common/text.hpp"

namespace mfdecode {

using common::Bytes;
using common::cfmt;

namespace {

// The binding's opener takes an absolute path. Where the path cannot be made absolute, it is
// passed on as given.
std::unique_ptr<Source> open(Decoder& dec, const std::string& path) {
    const Binding* b = dec.binding();
    if (!b) throw ValueError("this computer has no Windows Media Foundation");
    std::error_code ec;
    auto abs = std::filesystem::absolute(path, ec);
    return b->open(ec ? path : abs.lexically_normal().string());
}

// The sentence is a format with one %s, filled with the binding's name.
std::string named(Decoder& dec, const char* sentence) {
    const Binding* b = dec.binding();
    return cfmt(sentence, b ? b->name.c_str() : "the decoder");
}

}  // namespace

#if !defined(_WIN32) && !defined(QUORVEL_FFMPEG)
std::optional<Binding> system_binding() { return std::nullopt; }
#elif !defined(_WIN32)
// FFmpeg's libraries are linked by a module beside the program, loaded the first time a movie's
// sound is asked for (a conversion without a movie neither loads nor maps them) and kept loaded:
// the module is loaded once per process, a later run's dlopen finding the one already there;
// where it does not load, nothing here decodes a movie's sound.
std::optional<Binding> system_binding() {
    const std::string folder = common::exe_folder();
    if (folder.empty()) return std::nullopt;
    // RTLD_NOW makes a missing symbol fail here, where it means no decoder, and not later in the
    // middle of a movie. The handle is never closed, since the binding is filled in by the
    // module's own code.
    void* module = dlopen((folder + "/" QUORVEL_AV_MODULE).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return std::nullopt;
    auto entry = reinterpret_cast<void (*)(Binding*)>(dlsym(module, "sorvant_av_binding"));
    if (!entry) return std::nullopt;
    Binding b;
    entry(&b);
    return b;
}
#endif

const Binding* Decoder::binding() {
    // A lookup that found nothing is remembered too: tried_ tells "none" from "not asked yet". The
    // pointer returned points into this Decoder and must not outlive it.
    if (!tried_) {
        chosen_ = system_binding();
        tried_ = true;
    }
    return chosen_ ? &*chosen_ : nullptr;
}

std::int64_t to_frames(std::int64_t stamp, std::int64_t rate) {
    // The product is taken in 128 bits because a long stamp times the rate can pass 64. At 8000 Hz
    // a stamp of 3125 gives 25000000 / 10000000 = 2.5, which becomes 2; 4375 gives 3.5, which
    // becomes 4.
    const __int128 product = static_cast<__int128>(stamp) * rate;
    return static_cast<std::int64_t>(common::round_half_even(static_cast<double>(product) / 10000000.0));
}

Info info(Decoder& dec, const std::string& path) {
    auto src = open(dec, path);
    Setup s = src->setup();
    auto d = src->duration();
    src.reset();
    // The frame count comes from the stated duration, not from counted samples; a duration that is
    // absent, zero or negative gives 0.
    return Info{s.channels, s.rate, d && *d > 0 ? to_frames(*d, s.rate) : 0, s.codec};
}

std::optional<Piece> Pieces::next() {
    if (done_) return std::nullopt;
    try {
        // Opening and setup stand inside the try, so a failure in either also ends the sequence.
        if (!src_) {
            src_ = open(dec_, path_);
            Setup s = src_->setup();
            rate_ = s.rate;
            head_(s.channels, s.rate, s.codec);
        }
        for (;;) {
            Read r = src_->read();
            // Flags are judged before the sample is looked at: a read with either of these gives
            // up its sample, and ERROR wins where both are set.
            if (r.flags & ERROR) throw ValueError(named(dec_, "%s stopped with an error while decoding the video's audio"));
            if (r.flags & TYPECHANGED) throw ValueError("the video's audio changes its format part way (not decoded)");
            std::optional<Piece> p;
            if (r.sample) p = Piece{to_frames(r.stamp, rate_), std::move(*r.sample)};
            // The last read may carry a sample as well. It is still returned, with the source
            // already released, and the next call ends at done_. A read with neither sample nor
            // end goes round the loop again.
            if (r.flags & ENDOFSTREAM) {
                src_.reset();
                done_ = true;
            }
            if (p || done_) return p;
        }
    } catch (...) {
        // After a failure the sequence is over: a further next() gives nullopt and does not open
        // the movie again.
        src_.reset();
        done_ = true;
        throw;
    }
}

// The callback holds this, so a Placing must stay where it was built; copying is deleted for that
// reason.
Placing::Placing(Decoder& dec, std::string path, Head head)
    : pieces_(dec, std::move(path), [this, head = std::move(head)](std::uint32_t ch, std::uint32_t rate, const std::string& codec) {
          ch_ = ch;
          if (head) head(ch, rate, codec);
      }) {}

std::optional<Placed> Placing::next() {
    auto p = pieces_.next();
    if (!p) return std::nullopt;
    // Must follow pieces_.next(), whose first call sets ch_.
    const std::int64_t fsize = 4 * static_cast<std::int64_t>(ch_);
    std::int64_t n = static_cast<std::int64_t>(p->bytes.size()) / fsize;
    const std::int64_t fr = p->stamp;
    Placed out;
    if (!at_) {
        if (fr < 0) {
            // A mono piece of 10 frames at -3 loses 12 bytes and keeps 7 frames, starting at 0.
            // One that ends before time 0 becomes empty, and the timeline still starts at 0, so a
            // later start then counts as a gap.
            const auto cut = static_cast<std::size_t>(std::min<__int128>(static_cast<__int128>(-fr) * fsize, p->bytes.size()));
            p->bytes.erase(0, cut);
            n = std::max<std::int64_t>(0, n + fr);
            at_ = 0;
            out = Placed{0, std::move(p->bytes), fr, false};
        } else {
            out = Placed{fr, std::move(p->bytes), fr, false};
            at_ = fr;
        }
    } else if (fr > *at_ + 1) {
        // at_ is the frame after the last one laid down. With at_ 10, a stamp of 11 is let pass as
        // no gap, while 12 gets 2 frames of silence.
        out = Placed{fr - *at_, std::move(p->bytes), fr, true};
        at_ = fr;
    } else {
        // An overlapping piece is appended whole, and at_ grows by its length without going back
        // to its stamp. Thus at_ stays equal to the frames handed out, silence included.
        out = Placed{0, std::move(p->bytes), fr, false};
    }
    *at_ += n;
    return out;
}

Decoded decode(Decoder& dec, const std::string& path) {
    Decoded d;
    std::uint32_t ch = 0;
    Placing placed(dec, path, [&](std::uint32_t c, std::uint32_t rate, const std::string&) {
        ch = c;
        d.rate = rate;
    });
    while (auto item = placed.next()) {
        d.samples.channels = static_cast<int>(ch);
        d.samples.data.insert(d.samples.data.end(), static_cast<std::size_t>(item->silence) * ch, 0.0);
        const std::size_t frames = item->bytes.size() / (4 * ch);
        for (std::size_t k = 0; k < frames * ch; ++k) {
            // The four bytes are put together as little-endian, then their bits are copied into a
            // float, whatever the byte order of the machine.
            const std::uint32_t u = common::le32(item->bytes, 4 * k);
            float f;
            std::memcpy(&f, &u, 4);
            d.samples.data.push_back(f);
        }
        // The stamp is the one before the cut at time 0, the count the one after it: 10 frames at
        // -3 are noted as (-3, 7).
        d.chunks.emplace_back(item->stamp, static_cast<std::int64_t>(frames));
    }
    if (d.chunks.empty()) throw ValueError("the video's audio holds no samples");
    d.first = d.chunks.front().first;
    return d;
}

Bytes wav_head(std::uint32_t channels, std::uint32_t rate, std::uint64_t data_bytes) {
    Bytes h = "RIFF";
    // The RIFF size leaves out its own 8 bytes, hence 44 - 8 = 36. With data_bytes at WAV_LIMIT
    // the sum is 4294967295, the most 32 bits hold.
    common::put_le32(h, static_cast<std::uint32_t>(36 + data_bytes));
    h += "WAVEfmt ";
    common::put_le32(h, 16);
    common::put_le16(h, 3);
    common::put_le16(h, static_cast<std::uint16_t>(channels));
    common::put_le32(h, rate);
    common::put_le32(h, rate * 4 * channels);
    common::put_le16(h, static_cast<std::uint16_t>(4 * channels));
    common::put_le16(h, 32);
    h += "data";
    common::put_le32(h, static_cast<std::uint32_t>(data_bytes));
    return h;
}

std::vector<std::int64_t> silence_blocks(std::int64_t frames) {
    std::vector<std::int64_t> v;
    // 70000 frames give 65536 and 4464; zero or fewer give an empty list.
    for (; frames > 0; frames -= std::min<std::int64_t>(frames, 65536)) v.push_back(std::min<std::int64_t>(frames, 65536));
    return v;
}

namespace {

// The WAV being written under a fresh name beside its own, renamed onto it once whole;
// removed unless kept.
class Out {
public:
    explicit Out(const std::string& path) : path_(path), f_(path) {
        if (f_.error() != 0) fail(f_.error());
    }
    void write(const char* p, std::size_t n) {
        if (n && f_.write(common::BytesView(p, n)) != 0) fail(f_.error());
    }
    void finish(const Bytes& head) {
        // The order matters: the head goes over the placeholder at offset 0, the file is closed,
        // and then it takes its final name. A short write counts as a failure.
        if (::pwrite(f_.fd(), head.data(), head.size(), 0) != static_cast<ssize_t>(head.size())) fail(errno ? errno : EIO);
        if (f_.close(false) != 0) fail(f_.error());
        if (const int e = f_.place()) fail(e);
    }

private:
    [[noreturn]] void fail(int e) { throw std::system_error(e, std::generic_category(), "cannot write " + path_); }
    std::string path_;
    common::TempFile f_;
};

}  // namespace

Written decode_to(Decoder& dec, const std::string& path, const std::string& out_path, const Trim& trim) {
    // Judged before Out exists, so nothing has been created when this is refused.
    if (common::same_file(path, out_path)) throw ValueError("the copy of its audio would be written over the video itself");
    Written w;
    std::int64_t left = 0;
    std::optional<std::int64_t> first;
    Out out(out_path);
    // Holds the place of the head, whose sizes are not known until the last piece is in.
    out.write(Bytes(44, '\0').data(), 44);
    Placing placed(dec, path, [&](std::uint32_t ch, std::uint32_t rate, const std::string& codec) {
        w.channels = ch;
        w.rate = rate;
        w.codec = codec;
        w.drop = trim ? trim(codec, rate) : 0;
        // What is still to be left out; it is used up across as many pieces as it takes.
        left = w.drop;
    });
    // One block of silence for up to 8 channels; with more, the loop below writes the block in
    // several parts.
    static const Bytes zeros(65536ull * 4 * 8, '\0');
    while (auto item = placed.next()) {
        if (!first) first = item->stamp;
        if (item->gap) ++w.gaps;
        const std::int64_t fsize = 4 * static_cast<std::int64_t>(w.channels);
        std::int64_t z = item->silence;
        // The trim eats the silence first and then the samples. With 1000 frames of silence, a
        // piece of 600 and a trim of 1500, the silence goes whole, 500 frames are skipped and 100
        // are kept.
        std::int64_t k = std::min(z, left);
        z -= k;
        left -= k;
        const std::int64_t frames = static_cast<std::int64_t>(item->bytes.size()) / fsize;
        k = std::min(frames, left);
        left -= k;
        const std::int64_t kept = static_cast<std::int64_t>(item->bytes.size()) - k * fsize;
        // The limit is judged before the piece is written, so no write passes it.
        if (static_cast<__int128>(w.frames + z) * fsize + kept > static_cast<__int128>(WAV_LIMIT))
            throw ValueError("the video's audio decodes to more than a WAV file holds (4 GB)");
        for (const std::int64_t m : silence_blocks(z)) {
            for (std::int64_t done = 0; done < m * fsize;) {
                const auto part = std::min<std::int64_t>(m * fsize - done, static_cast<std::int64_t>(zeros.size()));
                out.write(zeros.data(), static_cast<std::size_t>(part));
                done += part;
            }
            w.frames += m;
        }
        out.write(item->bytes.data() + k * fsize, static_cast<std::size_t>(kept));
        w.frames += kept / fsize;
    }
    // Thrown before finish, so no file appears under out_path.
    if (!first) throw ValueError("the video's audio holds no samples");
    w.first = *first;
    out.finish(wav_head(w.channels, w.rate, static_cast<std::uint64_t>(w.frames) * 4 * w.channels));
    return w;
}

}  // namespace mfdecode
