/*
 * Turns compressed sound files and the sound of movies into samples, WAV copies or plain facts.
 * The kind VIDEO goes to the mfdecode decoder the caller passes in; the other kinds go through
 * libsndfile once audio_lead has accepted them. An MP3 also gets a lead, a number of frames worked
 * out from its first frame header, which info adds to the length and write_wav writes as silence.
 * decode and movie_wav leave a record in the caller's map, which movie_details looks up by path.
 */
#include "sorvant/files/decode.hpp"

#include <sndfile.h>

#if defined(__linux__)
#include <dlfcn.h>
#endif

#include <algorithm>
#include <map>
#include <type_traits>

#include "common/files.hpp"
#include "common/numbers.hpp"
#include "common/text.hpp"
#include "sorvant/files/mp4info.hpp"

namespace decode {

using common::Bytes;
using common::BytesView;

const std::vector<std::pair<std::string, std::string>> KINDS = {
    {"MP3", "MP3"}, {"FLAC", "FLAC"}, {"VORBIS", "OGG"}, {"OPUS", "OGG"}, {"VIDEO", "MOVIE"}};
const std::vector<std::string> MOVIE_TYPES = {".mp4", ".mov", ".m4v"};

namespace {

const char* NO_VIDEO = "this computer has no decoder quorvel uses for a video's audio (Windows Media Foundation)";

// libsndfile's calls. On Linux the library is loaded the first time a compressed source is
// read, so that a conversion without one neither loads nor maps it and the codecs it brings.
struct Sndfile {
    // decltype takes the types from the header without using the functions, so these pointers
    // alone create no link to the library.
    decltype(&::sf_command) command = nullptr;
    decltype(&::sf_open) open = nullptr;
    decltype(&::sf_close) close = nullptr;
    decltype(&::sf_readf_float) readf_float = nullptr;
    decltype(&::sf_error) error = nullptr;
    decltype(&::sf_strerror) strerror = nullptr;
};

// The library's calls, or none where it does not load.
const Sndfile* sndfile() {
    // The static makes the attempt happen once, and a failure is remembered just as a success is.
    static const std::optional<Sndfile> lib = []() -> std::optional<Sndfile> {
#if defined(__linux__)
        // The handle is kept open, since the pointers bound below are used for the rest of the
        // run. RTLD_LOCAL keeps the library's symbols from serving other modules.
        void* h = ::dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!h) return std::nullopt;
        Sndfile s;
        bool whole = true;
        auto bind = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(h, name));
            // One missing function makes the whole library count as absent, so callers need not
            // test the pointers one by one.
            whole = whole && fn != nullptr;
        };
        bind(s.command, "sf_command");
        bind(s.open, "sf_open");
        bind(s.close, "sf_close");
        bind(s.readf_float, "sf_readf_float");
        bind(s.error, "sf_error");
        bind(s.strerror, "sf_strerror");
        if (!whole) return std::nullopt;
        return s;
#else
        return Sndfile{&::sf_command, &::sf_open, &::sf_close, &::sf_readf_float, &::sf_error, &::sf_strerror};
#endif
    }();
    return lib ? &*lib : nullptr;
}

bool audio_decoder() {
    static const bool ok = [] {
        const Sndfile* sf = sndfile();
        if (!sf) return false;
        // FLAC support is optional when libsndfile is built, so the library is asked for that
        // format. The command returns 0 when it knows it.
        SF_FORMAT_INFO f{};
        f.format = SF_FORMAT_FLAC;
        return sf->command(nullptr, SFC_GET_FORMAT_INFO, &f, sizeof(f)) == 0;
    }();
    return ok;
}

// An open file; made only once audio_decoder() has said the library is there.
struct SndFile {
    const Sndfile& sf = *sndfile();
    SNDFILE* f = nullptr;
    SF_INFO info{};
    explicit SndFile(const std::string& path) {
        f = sf.open(path.c_str(), SFM_READ, &info);
        // With no handle to ask, strerror gets null and gives the reason for the failed open.
        // Throwing here also keeps the destructor from closing a null handle.
        if (!f) throw ValueError(std::string("libsndfile does not read it (") + sf.strerror(nullptr) + ")");
    }
    ~SndFile() { sf.close(f); }
    SndFile(const SndFile&) = delete;
    SndFile& operator=(const SndFile&) = delete;
};

// The tests of decode and info ahead of the reading; the lead.
std::int64_t audio_lead(const std::string& path, std::string_view kind) {
    if (!audio_decoder()) throw ValueError("this copy of the tool has no audio decoder");
    if (!in_kinds(kind)) throw ValueError("a source of kind " + common::repr_text(kind) + " is not decoded");
    if (kind != "MP3") return 0;
    auto lead = mp3_lead(path);
    if (!lead) throw ValueError("an MP3 that is not layer III (REAPER's start of it was not measured)");
    return *lead;
}

}  // namespace

bool in_kinds(std::string_view kind) {
    return std::any_of(KINDS.begin(), KINDS.end(), [&](const auto& k) { return k.first == kind; });
}

bool available(mfdecode::Decoder& movie_decoder, std::optional<std::string_view> kind) {
    if (kind && *kind == "VIDEO") return movie_decoder.available();
    return audio_decoder();
}

Decoded decode(mfdecode::Decoder& movie_decoder, const std::string& path, std::string_view kind, MovieRecords& movies) {
    if (kind == "VIDEO") {
        if (!available(movie_decoder, "VIDEO")) throw ValueError(NO_VIDEO);
        mfdecode::Decoded d = mfdecode::decode(movie_decoder, path);
        const std::int64_t gaps = gap_count(d.chunks);
        const std::string codec = mfdecode::info(movie_decoder, path).codec;
        // The last field is empty because nothing is cut from the samples here; movie_wav stores
        // its drop there.
        movies[path] = MovieRecord{codec, d.first, gaps, std::nullopt};
        return Decoded{std::move(d.samples), d.rate, 0};
    }
    Decoded out;
    // This must come before SndFile: it throws when the library is absent, and SndFile uses the
    // library without a test.
    out.lead = audio_lead(path, kind);
    SndFile f(path);
    out.rate = f.info.samplerate;
    out.samples.channels = f.info.channels;
    if (f.info.channels < 1) throw ValueError("libsndfile does not read it (no channels)");
    std::vector<float> buf(static_cast<std::size_t>(f.info.channels) * 65536);
    for (;;) {
        // Counts are in frames, not floats: a full stereo read returns 65536 and fills 131072
        // floats. Just the part filled by this read is appended.
        const sf_count_t got = f.sf.readf_float(f.f, buf.data(), 65536);
        if (got <= 0) break;
        out.samples.data.insert(out.samples.data.end(), buf.begin(), buf.begin() + got * f.info.channels);
    }
    // A read of 0 frames ends the loop both at the end of the file and after a fault, and this
    // test tells them apart.
    if (f.sf.error(f.f) != SF_ERR_NO_ERROR)
        throw ValueError(std::string("libsndfile does not read it (") + f.sf.strerror(f.f) + ")");
    return out;
}

Facts info(mfdecode::Decoder& movie_decoder, const std::string& path, std::string_view kind) {
    if (kind == "VIDEO") {
        if (!available(movie_decoder, "VIDEO")) throw ValueError(NO_VIDEO);
        auto i = mfdecode::info(movie_decoder, path);
        return Facts{static_cast<int>(i.channels), i.rate, i.frames, 0};
    }
    const std::int64_t lead = audio_lead(path, kind);
    SndFile f(path);
    // The lead is counted in, so the length agrees with the file write_wav makes with that lead.
    return Facts{f.info.channels, f.info.samplerate, static_cast<std::int64_t>(f.info.frames) + lead, lead};
}

std::int64_t write_wav(const std::string& path, const srconv::Samples& samples, std::int64_t rate, std::int64_t lead) {
    // Without a lead the samples are written directly, which spares the copy made below.
    if (lead <= 0) {
        srconv::write(path, samples, rate, srconv::Kind{true, 3, 32});
        return static_cast<std::int64_t>(samples.frames());
    }
    srconv::Samples y;
    y.channels = samples.channels;
    y.data.reserve(static_cast<std::size_t>(lead) * samples.channels + samples.data.size());
    // The silence covers every channel: a lead of 1105 frames in stereo is 2210 zeros. The return
    // value counts these frames too.
    y.data.assign(static_cast<std::size_t>(lead) * samples.channels, 0.0);
    y.data.insert(y.data.end(), samples.data.begin(), samples.data.end());
    srconv::write(path, y, rate, srconv::Kind{true, 3, 32});
    return static_cast<std::int64_t>(y.frames());
}

std::size_t id3_end(BytesView b) {
    if (b.size() < 10 || b.substr(0, 3) != "ID3") return 0;
    auto u = [&](std::size_t k) { return static_cast<std::size_t>(static_cast<unsigned char>(b[k])); };
    // Each size byte carries seven bits, so 00 00 02 01 means 2 * 128 + 1 = 257. With the 10-byte
    // header the tag ends at 267, or at 277 when the footer flag 0x10 is set.
    const std::size_t size = (u(6) << 21) | (u(7) << 14) | (u(8) << 7) | u(9);
    return 10 + size + ((u(5) & 0x10) ? 10 : 0);
}

std::optional<std::int64_t> mp3_lead(const std::string& path) {
    Bytes w;
    {
        common::ReadFd fd(path);
        const std::size_t start = id3_end(common::read_at(fd.fd, 0, 10, path));
        // The search starts behind the ID3 tag, whose contents could look like a frame header, and
        // covers at most 1048576 bytes.
        w = common::read_at(fd.fd, start, 1048576, path);
    }
    auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(w[k])); };
    std::size_t p = 0;
    // Looks for eleven set bits in a row, the frame sync. The bound keeps all four header bytes
    // inside the window.
    for (; p + 4 <= w.size(); ++p)
        if (at(p) == 0xff && (at(p + 1) & 0xe0) == 0xe0) break;
    if (p + 4 > w.size()) return std::nullopt;
    const std::uint32_t h = common::be32(w, p);
    const std::uint32_t version = (h >> 19) & 3, layer = (h >> 17) & 3, srate = (h >> 10) & 3, mode = (h >> 6) & 3;
    // Version 1 and sample rate 3 are reserved values, and layer 1 is the code for Layer III.
    if (version == 1 || layer != 1 || srate == 3) return std::nullopt;
    const std::int64_t frame = version == 3 ? 1152 : 576;
    // The side information is 32 bytes in MPEG-1, or 17 for mono (mode 3), and 17 or 9 in the
    // later versions. The info tag follows it, so in an MPEG-1 stereo frame it starts at p + 4 +
    // 32.
    const std::size_t side = version == 3 ? (mode == 3 ? 17 : 32) : (mode == 3 ? 9 : 17);
    const std::size_t tag = p + 4 + side;
    const BytesView view(w);
    const BytesView mark = tag < w.size() ? view.substr(tag, 4) : BytesView();
    if (mark != "Xing" && mark != "Info") return frame;
    // A tag with all its fields takes 120 bytes before the encoder's label: mark, flags, frame
    // count and byte count at 4 each, a table of 100, and a quality value of 4.
    const std::size_t lame = tag + 120;
    std::int64_t delay = 0;
    if (lame + 24 <= w.size()) {
        const BytesView enc = view.substr(lame, 4);
        if (enc == "LAME" || enc == "Lavc" || enc == "Lavf" || enc == "L3.9")
            delay = static_cast<std::int64_t>((at(lame + 21) << 4) | (at(lame + 22) >> 4));
    }
    // An MPEG-1 file with a delay of 576 gets 1152 + 1152 + 576 + 529 = 3409 frames. An encoder
    // label not listed above leaves the delay at 0.
    return frame + frame + delay + 529;
}

std::int64_t gap_count(const std::vector<std::pair<std::int64_t, std::int64_t>>& chunks) {
    std::int64_t gaps = 0;
    // Written as k + 1 < size so that an empty list does not wrap around. One unit of slack is
    // allowed: after a chunk of 0 and 1000, a start at 1001 is no gap and one at 1002 is. Overlaps
    // are not counted.
    for (std::size_t k = 0; k + 1 < chunks.size(); ++k)
        if (chunks[k + 1].first > chunks[k].first + chunks[k].second + 1) ++gaps;
    return gaps;
}

const MovieRecord* movie_details(const MovieRecords& movies, const std::string& path) {
    // The pointer goes into the caller's map, so it is good only while that entry stays there.
    auto it = movies.find(path);
    return it == movies.end() ? nullptr : &it->second;
}

mfdecode::Trim movie_trim(const std::string& path) {
    std::optional<double> edit;
    try {
        edit = mp4info::audio_edit(path);
    } catch (const std::exception&) {
        // An edit that cannot be read counts as none, so nothing is trimmed and the copy still
        // goes ahead.
        edit.reset();
    }
    // The edit is read now and captured by value, while codec and rate arrive when the function is
    // called. For AAC, an edit of 0.044 seconds at 48000 Hz trims 2112 frames, and one of zero or
    // less trims AAC_PRIMING.
    return [edit](const std::string& codec, std::int64_t rate) -> std::int64_t {
        if (codec != "AAC" || !edit) return 0;
        if (*edit > 0) return static_cast<std::int64_t>(common::round_half_even(*edit * static_cast<double>(rate)));
        return AAC_PRIMING;
    };
}

MovieCopy movie_wav(mfdecode::Decoder& movie_decoder, const std::string& path, const std::string& out, MovieRecords& movies) {
    if (!available(movie_decoder, "VIDEO")) throw ValueError(NO_VIDEO);
    const auto trim = movie_trim(path);
    const mfdecode::Written w = mfdecode::decode_to(movie_decoder, path, out, trim);
    // The record is stored after decode_to has returned, so a copy that throws leaves the map as
    // it was.
    movies[path] = MovieRecord{w.codec, w.first, w.gaps, w.drop};
    // The start is what remains of first after the trim: 3000 with a drop of 2112 gives 888, and a
    // drop larger than first gives 0.
    return MovieCopy{w.channels, w.rate, w.frames, std::max<std::int64_t>(0, w.first - w.drop)};
}

}  // namespace decode
