/*
 * Walks the nested boxes of an MP4 or QuickTime file and takes single header fields from them by
 * fixed offsets. Boxes yields one level of boxes, child() picks the first of a type, and field()
 * reads inside a box's payload, so each step narrows the byte range for the next. read() goes from
 * moov to the first video track and derives frame rate and count; audio_edit() goes to the first
 * sound track and its edit list. A malformed box or unusable value met on the way becomes a
 * Refuse, a file ending inside a field a Fault.
 */
#include "sorvant/files/mp4info.hpp"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <system_error>
#include <vector>

#include "common/text.hpp"
#include "common/unicode_text.hpp"

namespace mp4info {

using common::Bytes;
using common::BytesView;
using common::cfmt;

namespace {

// n bytes of a box's payload at off; a box too short to hold them is refused, so that no
// field is taken from the bytes of the box behind it.
Bytes field(const File& f, const Box& b, std::uint64_t off, std::size_t n, const char* what) {
    const std::uint64_t len = b.end - b.start;
    if (off + n > len)
        throw Refuse(cfmt("a box %s of %llu bytes is too short for its %s", common::repr(b.type).c_str(),
                          static_cast<unsigned long long>(len), what));
    return f.exact(b.start + off, n, what);
}

// (timescale, duration) of a movie or media header.
std::pair<std::uint64_t, std::uint64_t> times(const File& f, const Box& b) {
    // The version byte decides the offsets. Version 0 has 4 bytes of version and flags and two
    // 4-byte dates before the time scale, so it sits at 12; version 1 has 8-byte dates, which
    // moves it to 20 and widens the duration to 8 bytes.
    const int version = common::byte_at(field(f, b, 0, 1, "version"), 0);
    if (version == 1) {
        Bytes t = field(f, b, 20, 12, "time scale and duration");
        return {common::be_n(t, 0, 4), common::be_n(t, 4, 8)};
    }
    Bytes t = field(f, b, 12, 8, "time scale and duration");
    return {common::be_n(t, 0, 4), common::be_n(t, 4, 4)};
}

// The handler type of a track, or none without mdia or hdlr; a type cut short matches nothing.
std::optional<Bytes> handler(const File& f, const Box& trak, std::optional<Box>* mdia_out = nullptr) {
    auto mdia = child(f, trak, "mdia");
    // Handed out before the early returns, so whenever a handler type comes back, the caller's
    // mdia holds a box and may be dereferenced.
    if (mdia_out) *mdia_out = mdia;
    if (!mdia) return std::nullopt;
    auto hdlr = child(f, *mdia, "hdlr");
    if (!hdlr) return std::nullopt;
    // The type sits at offset 8 and is 4 bytes long, hence 12. The empty result equals neither
    // "vide" nor "soun", so the track is passed over rather than refused.
    if (hdlr->end - hdlr->start < 12) return Bytes();
    return f.some(hdlr->start + 8, 4);
}

}  // namespace

File::File(const std::string& path) : path_(path), fd_(path) {
    const off_t end = ::lseek(fd_.fd, 0, SEEK_END);
    if (end < 0) throw std::system_error(errno, std::generic_category(), "cannot read " + path);
    size_ = static_cast<std::uint64_t>(end);
}

Bytes File::some(std::uint64_t off, std::size_t n) const {
    // An offset at or past the end gives no bytes, which exact() then reports as a Fault when it
    // wanted some.
    if (off >= size_) return Bytes();
    return common::read_at(fd_.fd, off, n, path_);
}

Bytes File::exact(std::uint64_t off, std::size_t n, const char* what) const {
    Bytes b = some(off, n);
    if (b.size() < n) throw common::Fault(path_ + ": the file ends inside its " + what);
    return b;
}

std::optional<Box> Boxes::next() {
    // Fewer than 8 bytes cannot hold a header, so a short tail ends the walk quietly.
    if (pos_ + 8 > end_) return std::nullopt;
    Bytes h = f_.exact(pos_, 8, "box header");
    std::uint64_t size = common::be_n(h, 0, 4), head = 8;
    Bytes type = h.substr(4, 4);
    if (size == 1) {
        // Size 1 says that the real size follows the type as 64 bits; the payload then starts 16
        // bytes in, not 8.
        size = common::be_n(f_.exact(pos_ + 8, 8, "64-bit box size"), 0, 8);
        head = 16;
    } else if (size == 0) {
        // Size 0 means that the box takes all that is left of the range being walked.
        size = end_ - pos_;
    }
    // Comparing with the bytes left, not adding size to pos_, keeps a huge 64-bit size from
    // wrapping around. The lower bound also makes pos_ advance on every call, so a walk ends.
    if (size < head || size > end_ - pos_)
        throw Refuse(cfmt("a box %s of size %llu does not fit", common::repr(type).c_str(),
                          static_cast<unsigned long long>(size)));
    Box b{type, pos_ + head, pos_ + size};
    pos_ += size;
    return b;
}

std::optional<Box> child(const File& f, std::uint64_t start, std::uint64_t end, BytesView want) {
    Boxes w(f, start, end);
    while (auto b = w.next())
        if (b->type == want) return b;
    return std::nullopt;
}

std::optional<Box> child(const File& f, const Box& in, BytesView want) { return child(f, in.start, in.end, want); }

Movie read(const std::string& path) {
    File f(path);
    auto moov = child(f, 0, f.size(), "moov");
    if (!moov) throw Refuse("no moov box (not an MP4 or QuickTime video file)");
    auto mvhd = child(f, *moov, "mvhd");
    if (!mvhd) throw Refuse("no mvhd box");
    const auto [movie_scale, movie_duration] = times(f, *mvhd);

    bool audio = false;
    {
        // Sound is looked for in a walk of its own, since the loop below returns at the first
        // video track and a sound track may come after it.
        Boxes w(f, moov->start, moov->end);
        while (auto b = w.next())
            if (b->type == "trak")
                if (auto h = handler(f, *b); h && *h == "soun") audio = true;
    }
    Boxes w(f, moov->start, moov->end);
    while (auto trak = w.next()) {
        if (trak->type != "trak") continue;
        std::optional<Box> mdia;
        auto h = handler(f, *trak, &mdia);
        if (!h || *h != "vide") continue;
        const char* lacks = "its video track lacks a box it needs (mdhd, minf, stbl, stsd or stts)";
        auto mdhd = child(f, *mdia, "mdhd");
        auto minf = child(f, *mdia, "minf");
        auto stbl = minf ? child(f, *minf, "stbl") : std::nullopt;
        if (!mdhd || !stbl) throw Refuse(lacks);
        auto stsd = child(f, *stbl, "stsd");
        if (!stsd) throw Refuse(lacks);
        auto stts = child(f, *stbl, "stts");
        if (!stts) throw Refuse(lacks);
        const auto [scale, duration] = times(f, *mdhd);
        // The stsd payload opens with 4 bytes of version and flags and a 4-byte count, so the
        // first entry begins at 8: its size, then its type. Width and height stand 32 bytes into
        // that entry, at 40.
        Bytes entry = field(f, *stsd, 8, 8, "sample entry");
        Bytes size = field(f, *stsd, 40, 4, "picture size");
        const auto n = static_cast<std::uint32_t>(common::be_n(field(f, *stts, 4, 4, "entry count"), 0, 4));
        std::vector<std::uint64_t> deltas;
        // At most four entries are read, however large the count. Each is a 4-byte sample count
        // and a 4-byte delta, and the delta is what is kept.
        for (std::uint32_t k = 0; k < std::min<std::uint32_t>(n, 4); ++k)
            deltas.push_back(common::be_n(field(f, *stts, 8 + 8ull * k, 8, "time-to-sample entries"), 4, 4));
        // An empty table makes this false, so deltas.front() below is reached only when there is
        // an entry.
        bool constant = n >= 1;
        for (auto d : deltas) constant = constant && d == deltas.front();
        if (!constant) throw Refuse(cfmt("its frame rate is not constant (%u stts entries)", n));
        const auto ticks = static_cast<std::uint32_t>(deltas.front());
        // These three are divisors below, so zeros are stopped first.
        if (ticks == 0 || scale == 0 || movie_scale == 0) throw Refuse("its frame length or a time scale is 0");
        Movie m;
        m.codec = common::latin1(entry.substr(4, 4));
        m.width = static_cast<std::uint16_t>(common::be_n(size, 0, 2));
        m.height = static_cast<std::uint16_t>(common::be_n(size, 2, 2));
        m.timescale = static_cast<std::uint32_t>(scale);
        m.duration = duration;
        m.frame_ticks = ticks;
        m.fps = static_cast<double>(scale) / static_cast<double>(ticks);
        // The count comes from the movie header's length, rounded up to whole frames. Taking off
        // 1e-9 absorbs rounding noise: 280/1000 s at 25 fps comes out a hair above 7 and would
        // otherwise become 8.
        const double count =
            std::ceil(static_cast<double>(movie_duration) / static_cast<double>(movie_scale) * m.fps - 1e-9);
        // The limit lies just under 2^63, about 9.22e18, so the cast to a signed 64-bit integer is
        // defined. Written as a negation, the test would catch NaN as well.
        if (!(count < 9.2e18)) throw Refuse(cfmt("its frame count of %.17g is out of range", count));
        m.frames = static_cast<std::int64_t>(count);
        m.seconds = static_cast<double>(duration) / static_cast<double>(scale);
        m.movie_seconds = static_cast<double>(movie_duration) / static_cast<double>(movie_scale);
        m.audio = audio;
        return m;
    }
    throw Refuse("no video track");
}

std::optional<double> audio_edit(const std::string& path) {
    File f(path);
    auto moov = child(f, 0, f.size(), "moov");
    if (!moov) return std::nullopt;
    std::optional<Box> trak, mdia;
    Boxes w(f, moov->start, moov->end);
    while (auto b = w.next()) {
        if (b->type != "trak") continue;
        std::optional<Box> m;
        if (auto h = handler(f, *b, &m); h && *h == "soun") {
            trak = b;
            mdia = m;
            // Only the first sound track counts; an edit list in a later one is not consulted.
            break;
        }
    }
    if (!trak) return std::nullopt;
    auto mdhd = child(f, *mdia, "mdhd");
    if (!mdhd) throw common::Fault(path + ": its audio track has no mdhd box");
    const bool v1 = common::byte_at(field(f, *mdhd, 0, 1, "version"), 0) == 1;
    const auto scale = common::be_n(field(f, *mdhd, v1 ? 20 : 12, 4, "time scale"), 0, 4);
    auto edts = child(f, *trak, "edts");
    auto elst = edts ? child(f, *edts, "elst") : std::nullopt;
    if (!elst || scale == 0) return std::nullopt;
    Bytes head = field(f, *elst, 0, 8, "version and entry count");
    const bool wide = common::byte_at(head, 0) == 1;
    // A version 1 entry is an 8-byte duration, an 8-byte media time and a 4-byte rate, 20 bytes in
    // all; version 0 has 4 bytes for each, 12 in all.
    const std::uint64_t count = common::be_n(head, 4, 4), step = wide ? 20 : 12;
    for (std::uint64_t k = 0; k < count; ++k) {
        Bytes e = field(f, *elst, 8 + step * k, step, "edit list entries");
        // The media time is signed. In version 0 the bytes ff ff ff ff must pass through int32 to
        // become -1; widened directly they would be 4294967295 and not be seen as an empty edit.
        const std::int64_t media = wide ? static_cast<std::int64_t>(common::be_n(e, 8, 8))
                                        : static_cast<std::int32_t>(static_cast<std::uint32_t>(common::be_n(e, 4, 4)));
        // Media times count in the track's own scale, not the movie's: 2112 at 44100 gives about
        // 0.048 s. Only -1 marks an empty edit, so another negative value is returned as it is.
        if (media != -1) return static_cast<double>(media) / static_cast<double>(scale);
    }
    return std::nullopt;
}

}  // namespace mp4info
