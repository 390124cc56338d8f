#include "sorvant/files/srconv.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <cerrno>

#include "common/env.hpp"
#include "common/audiochunks.hpp"
#include "common/exe_folder.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "sorvant/files/workdirs.hpp"

namespace srconv {

using common::Bytes;
using common::BytesView;
using common::cfmt;
using common::Fault;

namespace {

constexpr const char* SOXR_FILE = "libsoxr.so.0";

void put_le(Bytes& out, std::uint64_t v, int n) {
    for (int k = 0; k < n; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
}
void put_be(Bytes& out, std::uint64_t v, int n) {
    for (int k = n - 1; k >= 0; --k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
}

// Long loops over samples look for a stop once in this many plus one.
constexpr std::size_t STOP_EVERY = (std::size_t(1) << 20) - 1;

std::string rate_refusal(const std::string& path, double rate) {
    return path + cfmt(": its header says %.0f Hz, outside the rates audio files hold (%lld to %lld Hz): the file is damaged",
                       rate, static_cast<long long>(LOWEST_RATE), static_cast<long long>(HIGHEST_RATE));
}


// A file read where it is asked for, never whole: its size and the bytes at an offset.
class Source {
public:
    explicit Source(const std::string& path) : path_(path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + path);
        struct stat st {};
        if (::fstat(fd_, &st) != 0) {
            const int e = errno;
            ::close(fd_);
            throw std::system_error(e, std::generic_category(), "cannot read " + path);
        }
        size_ = static_cast<std::uint64_t>(st.st_size);
    }
    ~Source() { ::close(fd_); }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    std::uint64_t size() const { return size_; }
    // The n bytes at `at`, as far as the file holds them.
    Bytes bytes(std::uint64_t at, std::size_t n) const {
        Bytes out;
        if (at >= size_) return out;
        out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - at)));
        std::size_t got = 0;
        while (got < out.size()) {
            const ssize_t r = ::pread(fd_, out.data() + got, out.size() - got, static_cast<off_t>(at + got));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) throw std::system_error(errno, std::generic_category(), "cannot read " + path_);
            if (r == 0) break;
            got += static_cast<std::size_t>(r);
        }
        out.resize(got);
        return out;
    }

private:
    std::string path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// The chunks of the file, walked once.
common::AudioChunks chunks_of(const Source& src) {
    return common::audio_chunks([&](std::uint64_t at, std::size_t n) { return src.bytes(at, n); }, src.size());
}

// A chunk's body as far as the file holds it: where it starts and how long it is.
struct Span {
    std::uint64_t at = 0, size = 0;
};
Span span_of(const Source& src, std::uint64_t body, std::uint64_t size) {
    const std::uint64_t end = std::min<std::uint64_t>(src.size(), body + size);
    return {body, end > body ? end - body : 0};
}

// Where a file's samples lie and how they are stored: whole samples of `width` bytes, channel
// after channel in each frame.
struct Layout {
    Kind kind;
    int channels = 1;
    std::int64_t rate = 0;
    std::uint64_t at = 0;      // the first sample's byte
    std::uint64_t frames = 0;  // the whole frames the file holds
    int width() const { return kind.bits / 8; }
};

// The bytes of a chunk's body that the reader needs of it, at most 64.
Bytes head_of(const Source& src, const Span& sp) {
    return src.bytes(sp.at, static_cast<std::size_t>(std::min<std::uint64_t>(sp.size, 64)));
}

Layout wav_layout(const std::string& path, const common::AudioChunks& walked, const Source& src) {
    std::optional<Span> fmt_at, data;
    if (const auto* c = walked.last("fmt ")) fmt_at = span_of(src, c->body(), c->size);
    if (const auto* c = walked.first("data")) data = span_of(src, c->body(), c->size);
    if (!fmt_at) throw Fault(path + ": a WAV without a \"fmt \" chunk");
    if (!data) throw Fault(path + ": a WAV without a \"data\" chunk");
    if (fmt_at->size < 16)
        throw Fault(path + cfmt(": a \"fmt \" chunk of %llu bytes", static_cast<unsigned long long>(fmt_at->size)));
    const Bytes fmt = head_of(src, *fmt_at);
    int code = common::le16(fmt, 0);
    const int channels = common::le16(fmt, 2);
    const std::int64_t rate = common::le32(fmt, 4);
    const std::size_t align = common::le16(fmt, 12);
    const int bits = common::le16(fmt, 14);
    if (code == 65534 && fmt_at->size >= 26) code = common::le16(fmt, 24);
    if (!((code == 1 && (bits == 16 || bits == 24)) || (code == 3 && bits == 32)) || channels < 1 || channels > 8)
        throw std::invalid_argument(cfmt("%s: format %d, %d bit, %d channel(s) is not converted", path.c_str(), code,
                                         bits, channels));
    if (align == 0) throw Fault(path + ": a WAV whose block align is 0");
    if (!file_rate(static_cast<double>(rate))) throw std::invalid_argument(rate_refusal(path, static_cast<double>(rate)));
    // The data as far as it holds whole blocks, read as samples one after another.
    const std::uint64_t bytes = data->size / align * align, width = static_cast<std::uint64_t>(bits / 8);
    if (bytes % width)
        throw std::invalid_argument(cfmt("%llu bytes do not make whole %d-bit samples", static_cast<unsigned long long>(bytes), bits));
    const std::uint64_t samples = bytes / width, ch = static_cast<std::uint64_t>(channels);
    if (samples % ch)
        throw std::invalid_argument(cfmt("%llu samples do not make whole frames of %d channel(s)",
                                         static_cast<unsigned long long>(samples), channels));
    return Layout{Kind{true, code, bits}, channels, rate, data->at, samples / ch};
}

double rate80(BytesView b, const std::string& path) {
    const int e = common::be16(b, 0) & 0x7fff;
    const std::uint64_t m = common::be_n(b, 2, 8);
    const double r = std::ldexp(static_cast<double>(m), e - 16383 - 63);
    if (std::isinf(r) || (m != 0 && r == 0.0) || e - 16383 - 63 > 1023 || 63 - (e - 16383) > 1074)
        throw Fault(path + cfmt(": an AIFF rate exponent of %d is out of range", e));
    return r;
}

Layout aiff_layout(const std::string& path, const common::AudioChunks& walked, const Source& src) {
    std::optional<Span> comm_at, ssnd;
    if (const auto* c = walked.last("COMM")) comm_at = span_of(src, c->body(), c->size);
    // A later SSND replaces an earlier one; only the last can be cut by the end of the file.
    if (const auto* c = walked.last("SSND")) {
        const std::uint64_t body = c->body();
        if (body + 4 > src.size()) throw Fault(path + ": an \"SSND\" chunk cut inside its header");
        const std::uint64_t off = common::be32(src.bytes(body, 4), 0);
        const std::uint64_t from = body + 8 + off;
        const std::uint64_t end = std::min<std::uint64_t>(src.size(), body + c->size);
        if (from > src.size()) throw Fault(path + ": an \"SSND\" data offset past the end of the file");
        ssnd = Span{from, from < end ? end - from : 0};
    }
    if (!comm_at) throw Fault(path + ": an AIFF without a \"COMM\" chunk");
    if (!ssnd) throw Fault(path + ": an AIFF without an \"SSND\" chunk");
    if (comm_at->size < 18)
        throw Fault(path + cfmt(": a \"COMM\" chunk of %llu bytes", static_cast<unsigned long long>(comm_at->size)));
    const Bytes comm = head_of(src, *comm_at);
    const int channels = static_cast<std::int16_t>(common::be16(comm, 0));
    const std::uint64_t frames = common::be32(comm, 2);
    const int bits = static_cast<std::int16_t>(common::be16(comm, 6));
    const double rate = rate80(BytesView(comm).substr(8, 10), path);
    if (!(bits == 16 || bits == 24) || channels < 1 || channels > 8 || rate != std::floor(rate))
        throw std::invalid_argument(path + cfmt(": AIFF of %d bit, %d channel(s), rate ", bits, channels) +
                                    common::num_text(rate) + " is not converted");
    if (!file_rate(rate)) throw std::invalid_argument(rate_refusal(path, rate));
    // The frames the header counts, as far as the file holds whole ones (a recording cut short).
    const std::uint64_t block = static_cast<std::uint64_t>(channels) * bits / 8;
    return Layout{Kind{false, 0, bits}, channels, static_cast<std::int64_t>(rate), ssnd->at,
                  std::min<std::uint64_t>(ssnd->size / block, frames)};
}

Layout layout_of(const std::string& path, const Source& src) {
    // RF64 and AIFF-C files are not read here.
    const common::AudioChunks walked = chunks_of(src);
    if (walked.form == common::AudioForm::riff) return wav_layout(path, walked, src);
    if (walked.form == common::AudioForm::aiff) return aiff_layout(path, walked, src);
    throw std::invalid_argument(path + " is neither a WAV nor an AIFF");
}

std::vector<double> floats_of(BytesView raw) {
    std::vector<double> v(raw.size() / 4);
    for (std::size_t k = 0; k < v.size(); ++k) {
        if ((k & STOP_EVERY) == 0) workdirs::check_stop();
        const std::uint32_t u = common::le32(raw, 4 * k);
        float f;
        std::memcpy(&f, &u, 4);
        v[k] = f;
    }
    return v;
}

// The samples of `frames` frames from frame `from`, interleaved, full scale +-1.
std::vector<double> samples_at(const Source& src, const Layout& l, std::uint64_t from, std::uint64_t frames) {
    const std::uint64_t fb = static_cast<std::uint64_t>(l.channels) * static_cast<std::uint64_t>(l.width());
    const Bytes raw = src.bytes(l.at + from * fb, static_cast<std::size_t>(frames * fb));
    if (raw.size() != frames * fb)
        throw std::system_error(EIO, std::generic_category(), "the audio file became shorter while it was read");
    if (l.kind.wav && l.kind.code == 3) return floats_of(raw);
    return from_int(raw, l.kind.bits, !l.kind.wav);
}

}  // namespace

std::vector<double> from_int(BytesView data, int bits, bool big) {
    std::vector<double> v;
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    if (bits == 16) {
        if (data.size() % 2) throw std::invalid_argument(cfmt("%zu bytes do not make whole 16-bit samples", data.size()));
        v.resize(data.size() / 2);
        for (std::size_t k = 0; k < v.size(); ++k) {
            if ((k & STOP_EVERY) == 0) workdirs::check_stop();
            const unsigned a = p[2 * k], b = p[2 * k + 1];
            v[k] = static_cast<std::int16_t>(big ? (a << 8 | b) : (b << 8 | a)) / 32768.0;
        }
    } else {
        if (data.size() % 3) throw std::invalid_argument(cfmt("%zu bytes do not make whole 24-bit samples", data.size()));
        v.resize(data.size() / 3);
        for (std::size_t k = 0; k < v.size(); ++k) {
            if ((k & STOP_EVERY) == 0) workdirs::check_stop();
            const std::uint32_t a = p[3 * k], b = p[3 * k + 1], c = p[3 * k + 2];
            std::int32_t u = static_cast<std::int32_t>(big ? (a << 16 | b << 8 | c) : (c << 16 | b << 8 | a));
            if (u >= 8388608) u -= 16777216;
            v[k] = u / 8388608.0;
        }
    }
    return v;
}

Audio read(const std::string& path) {
    const Source src(path);
    const Layout l = layout_of(path, src);
    return Audio{Samples{samples_at(src, l, 0, l.frames), l.channels}, l.rate, l.kind};
}

// ---- writer -----------------------------------------------------------------------------------

Bytes to_int(const std::vector<double>& y, int bits, bool big) {
    const double scale = bits == 16 ? 32768.0 : 8388608.0;
    const int width = bits == 16 ? 2 : 3;
    Bytes out(y.size() * width, '\0');
    char* o = out.data();
    std::size_t k = 0;
    for (double s : y) {
        if ((k++ & STOP_EVERY) == 0) workdirs::check_stop();
        double r = std::nearbyint(s * scale);
        if (!(r >= -scale)) r = std::isnan(r) ? 0.0 : -scale;
        if (r > scale - 1) r = scale - 1;
        const std::uint32_t u = static_cast<std::uint32_t>(static_cast<std::int32_t>(r));
        for (int k = 0; k < width; ++k) *o++ = static_cast<char>((u >> (8 * (big ? width - 1 - k : k))) & 0xff);
    }
    return out;
}

Bytes ext80(double rate) {
    if (!(rate > 0)) return Bytes(10, '\0');
    int e = static_cast<int>(std::floor(std::log2(rate)));
    long double m = std::nearbyint(std::ldexp(static_cast<long double>(rate), 63 - e));
    if (m >= std::ldexp(1.0L, 64)) {
        m = std::ldexp(m, -1);
        ++e;
    }
    Bytes out;
    put_be(out, static_cast<std::uint64_t>(e + 16383) & 0x7fff, 2);
    put_be(out, static_cast<std::uint64_t>(m), 8);
    return out;
}

namespace {

// The samples as the file's kind stores them.
Bytes encode(const std::vector<double>& y, const Kind& kind) {
    if (!(kind.wav && kind.code == 3)) return to_int(y, kind.bits, !kind.wav);
    Bytes data(y.size() * 4, '\0');
    for (std::size_t k = 0; k < y.size(); ++k) {
        if ((k & STOP_EVERY) == 0) workdirs::check_stop();
        const float f = static_cast<float>(y[k]);
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        for (int j = 0; j < 4; ++j) data[4 * k + j] = static_cast<char>((u >> (8 * j)) & 0xff);
    }
    return data;
}

std::uint64_t data_bytes(std::uint64_t frames, int channels, const Kind& kind) {
    return frames * static_cast<std::uint64_t>(channels) * static_cast<std::uint64_t>(kind.bits / 8);
}

// The header of a file of `frames` frames, whose sample bytes follow it (and a pad byte where
// they are odd); refuses what the format's 32-bit sizes cannot hold.
Bytes header(const std::string& path, std::uint64_t frames, int ch, std::int64_t rate, const Kind& kind) {
    const std::uint64_t n = data_bytes(frames, ch, kind), pad = n & 1;
    const std::uint64_t total = (kind.wav ? 36 : 46) + n + pad;
    if (total > 0xffffffffULL || frames > 0xffffffffULL)
        throw std::invalid_argument(path + ": too long for the 32-bit sizes of its format");
    Bytes head;
    const std::uint64_t align = static_cast<std::uint64_t>(ch) * kind.bits / 8;
    if (kind.wav) {
        head = "RIFF";
        put_le(head, total, 4);
        head += "WAVEfmt ";
        put_le(head, 16, 4);
        put_le(head, static_cast<std::uint64_t>(kind.code), 2);
        put_le(head, static_cast<std::uint64_t>(ch), 2);
        put_le(head, static_cast<std::uint64_t>(rate), 4);
        put_le(head, static_cast<std::uint64_t>(rate) * align, 4);
        put_le(head, align, 2);
        put_le(head, static_cast<std::uint64_t>(kind.bits), 2);
        head += "data";
        put_le(head, n, 4);
    } else {
        head = "FORM";
        put_be(head, total, 4);
        head += "AIFFCOMM";
        put_be(head, 18, 4);
        put_be(head, static_cast<std::uint64_t>(ch), 2);
        put_be(head, frames, 4);
        put_be(head, static_cast<std::uint64_t>(kind.bits), 2);
        head += ext80(static_cast<double>(rate));
        head += "SSND";
        put_be(head, 8 + n, 4);
        put_be(head, 0, 8);
    }
    return head;
}

// A file written from its start under a fresh name beside it (never through a link planted
// at its name): a header, the samples block by block, the header again with the frames
// written, then renamed onto its name; removed where the writing does not end.
class Writer {
public:
    Writer(std::string path, int channels, std::int64_t rate, Kind kind, std::uint64_t planned)
        : path_(std::move(path)), ch_(channels), rate_(rate), kind_(kind), file_(path_) {
        if (file_.error() != 0) throw std::system_error(file_.error(), std::generic_category(), "cannot write " + path_);
        put(header(path_, planned, ch_, rate_, kind_));
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    void samples(const std::vector<double>& y) {
        put(encode(y, kind_));
        frames_ += y.size() / static_cast<std::size_t>(ch_);
    }
    std::uint64_t frames() const { return frames_; }
    // The header with the frames written, the pad byte, and the file in place.
    void finish() {
        const Bytes head = header(path_, frames_, ch_, rate_, kind_);
        if (data_bytes(frames_, ch_, kind_) & 1) put(Bytes(1, '\0'));
        if (::pwrite(file_.fd(), head.data(), head.size(), 0) != static_cast<ssize_t>(head.size()))
            fail(errno ? errno : EIO);
        // Left to the system to flush: a crash costs a rerun of the conversion.
        if (const int e = file_.close(false)) fail(e);
        if (const int e = file_.place()) fail(e);
    }

private:
    void put(BytesView b) {
        if (const int e = file_.write(b)) fail(e);
    }
    [[noreturn]] void fail(int e) const { throw std::system_error(e, std::generic_category(), "cannot write " + path_); }
    std::string path_;
    int ch_;
    std::int64_t rate_;
    Kind kind_;
    common::TempFile file_;
    std::uint64_t frames_ = 0;
};

}  // namespace

void write(const std::string& path, const Samples& y, std::int64_t rate, const Kind& kind) {
    Writer w(path, y.channels, rate, kind, y.frames());
    w.samples(y.data);
    w.finish();
}

// ---- libsoxr ---------------------------------------------------------------------------------

namespace {

// The few libsoxr types and calls used, as its ABI has them.
struct IoSpec {
    int itype, otype;
    double scale;
    void* e;
    unsigned long flags;
};
struct QualitySpec {
    double precision, phase_response, passband_end, stopband_begin;
    void* e;
    unsigned long flags;
};
struct RuntimeSpec {
    unsigned log2_min_dft_size, log2_large_dft_size, coef_size_kbytes, num_threads;
    void* e;
    unsigned long flags;
};
constexpr int FLOAT64_I = 1;
constexpr unsigned long RECIPE_VHQ = 4;
using OneshotFn = const char* (*)(double, double, unsigned, const void*, std::size_t, std::size_t*, void*, std::size_t,
                                  std::size_t*, const IoSpec*, const QualitySpec*, const void*);
using IoSpecFn = IoSpec (*)(int, int);
using QualitySpecFn = QualitySpec (*)(unsigned long, unsigned long);
using RuntimeSpecFn = RuntimeSpec (*)(unsigned);
using CreateFn = void* (*)(double, double, unsigned, const char**, const IoSpec*, const QualitySpec*, const void*);
using ProcessFn = const char* (*)(void*, const void*, std::size_t, std::size_t*, void*, std::size_t, std::size_t*);
using DeleteFn = void (*)(void*);

struct Soxr {
    OneshotFn oneshot = nullptr;
    IoSpecFn io_spec = nullptr;
    QualitySpecFn quality_spec = nullptr;
    RuntimeSpecFn runtime_spec = nullptr;
    // The streaming calls, where the library has them: a long file is converted in pieces,
    // with a look for a stop between them.
    CreateFn create = nullptr;
    ProcessFn process = nullptr;
    DeleteFn destroy = nullptr;
    std::optional<std::string> error;
};

bool is_file(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

const Soxr& soxr() {
    static const Soxr s = [] {
        Soxr r;
        std::vector<std::string> folders;
        const std::string exe = common::exe_folder();
        if (!exe.empty()) folders.push_back(exe + "/soxr");
        const detail::Loaded l = detail::load_soxr(folders, true);
        r.error = l.error;
        if (l.handle) {
            r.oneshot = reinterpret_cast<OneshotFn>(::dlsym(l.handle, "soxr_oneshot"));
            r.io_spec = reinterpret_cast<IoSpecFn>(::dlsym(l.handle, "soxr_io_spec"));
            r.quality_spec = reinterpret_cast<QualitySpecFn>(::dlsym(l.handle, "soxr_quality_spec"));
            r.runtime_spec = reinterpret_cast<RuntimeSpecFn>(::dlsym(l.handle, "soxr_runtime_spec"));
            r.create = reinterpret_cast<CreateFn>(::dlsym(l.handle, "soxr_create"));
            r.process = reinterpret_cast<ProcessFn>(::dlsym(l.handle, "soxr_process"));
            r.destroy = reinterpret_cast<DeleteFn>(::dlsym(l.handle, "soxr_delete"));
            if (!r.oneshot || !r.io_spec || !r.quality_spec) {
                r.oneshot = nullptr;
                r.error = std::string("OSError: ") + SOXR_FILE + " lacks soxr_oneshot, soxr_io_spec or soxr_quality_spec";
            }
        }
        if (r.error) {
            if (!common::env_text("SORVANT_SOXR_DEBUG").empty()) std::fprintf(stderr, "srconv: libsoxr not loaded: %s\n", r.error->c_str());
        }
        return r;
    }();
    return s;
}

}  // namespace

namespace detail {

Loaded load_soxr(const std::vector<std::string>& folders, bool system) {
    Loaded out;
    for (const auto& dir : folders) {
        const std::string cand = dir + "/" + SOXR_FILE;
        if (!is_file(cand)) continue;
        out.handle = ::dlopen(cand.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!out.handle) out.error = std::string("OSError: ") + ::dlerror();
        return out;
    }
    if (system) {
        out.handle = ::dlopen(SOXR_FILE, RTLD_NOW | RTLD_LOCAL);
        if (!out.handle) out.error = std::string("no libsoxr module file was found (") + ::dlerror() + ")";
        return out;
    }
    out.error = "no libsoxr module file was found";
    return out;
}

}  // namespace detail

bool available() { return soxr().oneshot != nullptr; }
const std::optional<std::string>& soxr_load_error() { return soxr().error; }

std::int64_t out_frames(std::int64_t frames, std::int64_t rate_in, std::int64_t rate_out) {
    if (rate_in <= 0 || rate_out <= 0) throw std::invalid_argument(cfmt("a rate of %lld Hz is not converted",
                                                                        static_cast<long long>(std::min(rate_in, rate_out))));
    return static_cast<std::int64_t>(static_cast<double>(frames) * static_cast<double>(rate_out) /
                                         static_cast<double>(rate_in) + 0.5);
}

namespace {

// The one-shot conversion of the whole interleaved signal, for a libsoxr without the streaming
// calls.
Samples oneshot(const Soxr& s, const Samples& x, std::int64_t rate_in, std::int64_t rate_out, std::size_t room) {
    const IoSpec io = s.io_spec(FLOAT64_I, FLOAT64_I);
    const QualitySpec q = s.quality_spec(RECIPE_VHQ, 0);
    // As many threads as libsoxr finds useful; the samples it writes do not depend on them.
    std::optional<RuntimeSpec> rt;
    if (s.runtime_spec) rt = s.runtime_spec(0);
    Samples y;
    y.channels = x.channels;
    y.data.resize(room * static_cast<std::size_t>(x.channels));
    std::size_t idone = 0, odone = 0;
    const char* err = s.oneshot(static_cast<double>(rate_in), static_cast<double>(rate_out), static_cast<unsigned>(x.channels),
                                x.data.data(), x.frames(), &idone, y.data.data(), room, &odone, &io, &q, rt ? &*rt : nullptr);
    if (err) throw std::runtime_error(std::string("libsoxr: ") + err);
    y.data.resize(odone * static_cast<std::size_t>(x.channels));
    return y;
}

// Channel c of x through a resampler of its own on the calling thread, into out (room frames),
// in pieces with a look between them for the end of the work; false when it ended early.
// libsoxr converts each channel by itself, so a channel's samples are those it gives it in a
// conversion of all the channels together.
bool one_channel(const Soxr& s, const Samples& x, std::size_t c, std::int64_t rate_in, std::int64_t rate_out,
                 std::vector<double>& out, const std::function<bool()>& go_on) {
    const IoSpec io = s.io_spec(FLOAT64_I, FLOAT64_I);
    const QualitySpec q = s.quality_spec(RECIPE_VHQ, 0);
    // No threads of libsoxr's own: with one channel they would only wait on each other.
    std::optional<RuntimeSpec> rt;
    if (s.runtime_spec) rt = s.runtime_spec(1);
    const char* err = nullptr;
    struct Held {
        void* h;
        DeleteFn destroy;
        ~Held() {
            if (h) destroy(h);
        }
    } held{s.create(static_cast<double>(rate_in), static_cast<double>(rate_out), 1, &err, &io, &q, rt ? &*rt : nullptr),
           s.destroy};
    if (err || !held.h) throw std::runtime_error(std::string("libsoxr: ") + (err ? err : "no resampler"));
    // Pieces of a second or so; the last one carries the end-of-input mark, as a one-shot
    // conversion's single piece does, so the samples are the same.
    constexpr std::size_t PIECE = 1 << 16;
    const std::size_t ch = static_cast<std::size_t>(x.channels), frames = x.frames(), room = out.size();
    std::vector<double> piece(ch > 1 ? std::min(PIECE, frames) : 0);
    std::size_t in_at = 0, out_at = 0;
    do {
        if (!go_on()) return false;
        const std::size_t n = std::min(PIECE, frames - in_at);
        const bool last = in_at + n == frames;
        const double* in = x.data.data() + in_at;
        if (ch > 1) {
            const double* from = x.data.data() + in_at * ch + c;
            for (std::size_t k = 0; k < n; ++k) piece[k] = from[k * ch];
            in = piece.data();
        }
        std::size_t idone = 0, odone = 0;
        err = s.process(held.h, in, last ? ~n : n, &idone, out.data() + out_at, room - out_at, &odone);
        if (err) throw std::runtime_error(std::string("libsoxr: ") + err);
        in_at += idone;
        out_at += odone;
        if (last && idone == n) break;
        if (idone == 0 && odone == 0) throw std::runtime_error("libsoxr: the conversion made no progress");
    } while (true);
    out.resize(out_at);
    return true;
}

Samples convert_samples(Samples x, std::int64_t rate_in, std::int64_t rate_out, bool whole) {
    const Soxr& s = soxr();
    if (!s.oneshot) throw std::logic_error("srconv: rate conversion asked for without libsoxr");
    const std::int64_t want = out_frames(static_cast<std::int64_t>(x.frames()), rate_in, rate_out);
    const std::size_t ch = static_cast<std::size_t>(x.channels), room = static_cast<std::size_t>(want + 16);
    if (whole || !s.create || !s.process || !s.destroy) return oneshot(s, x, rate_in, rate_out, room);
    // The channels on threads of their own, the calling thread's the first, as far as the
    // machine has cores for them: each busy to its end, none waiting on another.
    const std::size_t workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, ch);
    std::vector<std::vector<double>> outs(ch);
    std::vector<std::exception_ptr> faults(workers);
    std::atomic<bool> ended{false};
    const std::function<bool()> go_on = [&ended] {
        if (workdirs::stop_pending()) ended = true;
        return !ended.load();
    };
    auto run = [&](std::size_t w) {
        try {
            for (std::size_t c = w; c < ch; c += workers) {
                outs[c].resize(room);
                if (!one_channel(s, x, c, rate_in, rate_out, outs[c], go_on)) return;
            }
        } catch (...) {
            faults[w] = std::current_exception();
            ended = true;
        }
    };
    {
        std::vector<std::jthread> pool;
        for (std::size_t w = 1; w < workers; ++w) {
            try {
                pool.emplace_back(run, w);
            } catch (const std::system_error&) {
                run(w);  // no thread to be had: its channels are converted here
            }
        }
        run(0);
    }
    workdirs::check_stop();
    for (const auto& f : faults)
        if (f) std::rethrow_exception(f);
    const std::size_t made = outs[0].size();
    for (const auto& o : outs)
        if (o.size() != made) throw std::runtime_error("libsoxr: the channels were converted into different lengths");
    if (ch == 1) return Samples{std::move(outs[0]), 1};
    x = Samples();  // the input goes before the output is laid out
    Samples y{std::vector<double>(made * ch), static_cast<int>(ch)};
    for (std::size_t c = 0; c < ch; ++c) {
        const double* from = outs[c].data();
        for (std::size_t k = 0; k < made; ++k) y.data[k * ch + c] = from[k];
        outs[c] = std::vector<double>();
    }
    return y;
}

}  // namespace

Samples resample(Samples x, std::int64_t rate_in, std::int64_t rate_out) {
    return convert_samples(std::move(x), rate_in, rate_out, false);
}

namespace detail {
Samples resample_whole(const Samples& x, std::int64_t rate_in, std::int64_t rate_out) {
    return convert_samples(x, rate_in, rate_out, true);
}
}  // namespace detail

namespace {

// The frames read, converted and written at a time: a block's memory is all a conversion holds
// of a file, whatever its length, and a stop is looked for between blocks.
constexpr std::uint64_t BLOCK_FRAMES = 1 << 15;

// One resampler for all the channels of a file, fed block by block; the last block carries
// the end-of-input mark, as a whole-signal conversion's one block does, so the samples are the same.
class Stream {
public:
    Stream(const Soxr& s, std::int64_t rate_in, std::int64_t rate_out, int channels) : s_(s), ch_(channels) {
        const IoSpec io = s.io_spec(FLOAT64_I, FLOAT64_I);
        const QualitySpec q = s.quality_spec(RECIPE_VHQ, 0);
        // One thread: the processor time is the conversion's own, and a block's channels are few.
        std::optional<RuntimeSpec> rt;
        if (s.runtime_spec) rt = s.runtime_spec(1);
        const char* err = nullptr;
        h_ = s.create(static_cast<double>(rate_in), static_cast<double>(rate_out), static_cast<unsigned>(channels), &err, &io,
                      &q, rt ? &*rt : nullptr);
        if (err || !h_) {
            if (h_) s.destroy(h_);
            throw std::runtime_error(std::string("libsoxr: ") + (err ? err : "no resampler"));
        }
        room_ = static_cast<std::size_t>(std::ceil(static_cast<double>(BLOCK_FRAMES) * rate_out / rate_in)) + 64;
    }
    ~Stream() { s_.destroy(h_); }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Takes the block's interleaved samples and hands out what it converts, a part at a time; with
    // `last`, everything that is left.
    void feed(const std::vector<double>& in, bool last, const std::function<void(const std::vector<double>&)>& out) {
        const std::size_t frames = in.size() / static_cast<std::size_t>(ch_);
        std::size_t at = 0;
        std::vector<double> got(room_ * static_cast<std::size_t>(ch_));
        for (;;) {
            const std::size_t n = frames - at;
            std::size_t idone = 0, odone = 0;
            const char* err = s_.process(h_, in.data() + at * static_cast<std::size_t>(ch_), last ? ~n : n, &idone,
                                         got.data(), room_, &odone);
            if (err) throw std::runtime_error(std::string("libsoxr: ") + err);
            at += idone;
            if (odone) {
                got.resize(odone * static_cast<std::size_t>(ch_));
                out(got);
                got.resize(room_ * static_cast<std::size_t>(ch_));
            }
            if (at == frames && (!last || odone == 0)) return;
            if (idone == 0 && odone == 0 && !last) throw std::runtime_error("libsoxr: the conversion made no progress");
        }
    }

private:
    const Soxr& s_;
    int ch_;
    void* h_ = nullptr;
    std::size_t room_ = 0;
};

}  // namespace

Converted convert(const std::string& src, const std::string& dst, std::int64_t rate_out) {
    const Soxr& s = soxr();
    if (!s.oneshot) throw std::logic_error("srconv: rate conversion asked for without libsoxr");
    const Source in(src);
    const Layout l = layout_of(src, in);
    if (l.rate <= 0) throw std::invalid_argument(src + ": its rate of 0 Hz is not converted");
    const std::int64_t want = out_frames(static_cast<std::int64_t>(l.frames), l.rate, rate_out);
    if (!s.create || !s.process || !s.destroy) {
        // A libsoxr without the streaming calls converts the whole signal at once.
        const Audio a = read(src);
        const Samples y = resample(a.y, a.rate, rate_out);
        write(dst, y, rate_out, a.kind);
        return {static_cast<std::int64_t>(y.frames()), a.rate};
    }
    Writer w(dst, l.channels, rate_out, l.kind, static_cast<std::uint64_t>(want));
    Stream st(s, l.rate, rate_out, l.channels);
    const auto put = [&w](const std::vector<double>& y) { w.samples(y); };
    std::uint64_t at = 0;
    do {
        workdirs::check_stop();
        const std::uint64_t n = std::min(BLOCK_FRAMES, l.frames - at);
        st.feed(samples_at(in, l, at, n), at + n == l.frames, put);
        at += n;
    } while (at < l.frames);
    workdirs::check_stop();
    w.finish();
    return {static_cast<std::int64_t>(w.frames()), l.rate};
}

// ---- renders ----------------------------------------------------------------------------------

namespace {
Samples at_rate(Audio& a, const std::string& src, std::int64_t rate_out) {
    if (a.rate == rate_out) return std::move(a.y);
    if (a.rate <= 0) throw std::invalid_argument(src + ": its rate of 0 Hz is not converted");
    return resample(std::move(a.y), a.rate, rate_out);
}
}  // namespace

std::int64_t loop_file(const std::string& src, const std::string& dst, std::int64_t rate_out, std::int64_t offset,
                       std::int64_t length) {
    if (length <= 0) throw std::invalid_argument(cfmt("a loop of %lld frames has nothing to write", static_cast<long long>(length)));
    Audio a = read(src);
    const Samples x = at_rate(a, src, rate_out);
    const auto n = static_cast<std::int64_t>(x.frames());
    if (n == 0) throw Fault(src + ": a file of no frames cannot be looped");
    const auto ch = static_cast<std::size_t>(x.channels);
    Samples y;
    y.channels = x.channels;
    y.data.reserve(static_cast<std::size_t>(length) * ch);
    std::int64_t at = ((offset % n) + n) % n, left = length;
    while (left > 0) {
        const std::int64_t take = std::min(n - at, left);
        y.data.insert(y.data.end(), x.data.begin() + static_cast<std::ptrdiff_t>(at * ch),
                      x.data.begin() + static_cast<std::ptrdiff_t>((at + take) * ch));
        left -= take;
        at = 0;
    }
    write(dst, y, rate_out, a.kind);
    return length;
}

std::int64_t reverse_file(const std::string& src, const std::string& dst, std::int64_t rate_out, bool reverse,
                          bool invert) {
    Audio a = read(src);
    if (a.rate != rate_out && !available())
        throw std::invalid_argument(cfmt("no libsoxr to convert %lld Hz to %lld Hz", static_cast<long long>(a.rate),
                                         static_cast<long long>(rate_out)));
    Samples y = at_rate(a, src, rate_out);
    const std::size_t ch = static_cast<std::size_t>(y.channels), n = y.frames();
    if (reverse)
        for (std::size_t i = 0, j = n ? n - 1 : 0; i < j; ++i, --j)
            std::swap_ranges(y.data.begin() + static_cast<std::ptrdiff_t>(i * ch),
                             y.data.begin() + static_cast<std::ptrdiff_t>((i + 1) * ch),
                             y.data.begin() + static_cast<std::ptrdiff_t>(j * ch));
    if (invert)
        for (double& v : y.data) v = -v;
    write(dst, y, rate_out, a.kind);
    return static_cast<std::int64_t>(n);
}

bool reversible() { return true; }

}  // namespace srconv
