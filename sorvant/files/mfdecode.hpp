#pragma once
// A movie's own sound through the decoder of the system: the first audio stream handed out
// as 32-bit float pieces with 100 ns time stamps by a piece source (Windows Media Foundation
// on Windows, FFmpeg's libraries elsewhere where the build has them), placed on the movie's
// timeline, gathered in memory or streamed into a float WAV with the priming left out.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "sorvant/files/srconv.hpp"

namespace mfdecode {

// The value error: a movie's sound is not decoded here, with one sentence.
class ValueError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Flags of a read.
inline constexpr std::uint32_t ERROR = 0x1;
inline constexpr std::uint32_t ENDOFSTREAM = 0x2;
inline constexpr std::uint32_t TYPECHANGED = 0x20;
inline constexpr std::uint32_t STREAMTICK = 0x100;

// The largest data chunk a WAV's 32-bit RIFF size holds.
inline constexpr std::uint64_t WAV_LIMIT = 4294967259ULL;

// What a source hands out once set up: channels and rate at least 1, and the stored codec.
struct Setup {
    std::uint32_t channels = 0, rate = 0;
    std::string codec;
};

// One read: its flags, the time stamp in 100 ns units, and the sample's float bytes where one came.
struct Read {
    std::uint32_t flags = 0;
    std::int64_t stamp = 0;
    std::optional<common::Bytes> sample;
};

// An open movie of the decoder: set up once, then read until a read carries ENDOFSTREAM.
// Its operations fail with ValueError; dropping it releases the decoder.
class Source {
public:
    virtual ~Source() = default;
    // The first audio stream alone, as interleaved little-endian 32-bit floats at its own
    // rate and channel count.
    virtual Setup setup() = 0;
    // The movie's duration in 100 ns units, where the container says.
    virtual std::optional<std::int64_t> duration() = 0;
    virtual Read read() = 0;
};

// The decoder that opens sources: its name in sentences, how the report names it, and its
// opener of an absolute path.
struct Binding {
    std::string name;
    std::string credit;
    std::function<std::unique_ptr<Source>(const std::string& path)> open;
};

// The system's own binding, tried once: Windows Media Foundation on Windows, FFmpeg where the
// build has it, else none.
std::optional<Binding> system_binding();
// The binding a run decodes movies with: the system's, looked up at the first use (so a
// conversion without a movie neither loads nor maps the system's decoder), or one given (none:
// movie sound is not decoded). The module behind the system's binding, once loaded, stays loaded
// for the rest of the process; each holder only keeps its own binding to it.
class Decoder {
public:
    Decoder() = default;
    explicit Decoder(std::optional<Binding> b) : chosen_(std::move(b)), tried_(true) {}
    // The binding, or none where movie sound is not decoded here.
    const Binding* binding();
    bool available() { return binding() != nullptr; }

private:
    std::optional<Binding> chosen_;
    bool tried_ = false;
};

// A time in 100 ns units as frames at rate, the half to the even neighbour.
std::int64_t to_frames(std::int64_t stamp, std::int64_t rate);

struct Info {
    std::uint32_t channels = 0, rate = 0;
    std::int64_t frames = 0;
    std::string codec;
};
// The facts of a movie's sound without decoding a sample.
Info info(Decoder& dec, const std::string& path);

using Head = std::function<void(std::uint32_t channels, std::uint32_t rate, const std::string& codec)>;

struct Piece {
    std::int64_t stamp = 0;  // frames
    common::Bytes bytes;
};

// The pieces of a movie's sound in the order the source hands them out. Nothing opens before
// the first next(); head is called once, after the setup; the source is released at the end,
// at an error and when the sequence is dropped.
class Pieces {
public:
    Pieces(Decoder& dec, std::string path, Head head) : dec_(dec), path_(std::move(path)), head_(std::move(head)) {}
    std::optional<Piece> next();

private:
    Decoder& dec_;
    std::string path_;
    Head head_;
    std::unique_ptr<Source> src_;
    std::int64_t rate_ = 0;
    bool done_ = false;
};

// A piece laid on the movie's timeline: silence ahead of it, its bytes (the first piece cut
// at time 0), its stamp, and whether the silence fills a gap.
struct Placed {
    std::int64_t silence = 0;
    common::Bytes bytes;
    std::int64_t stamp = 0;
    bool gap = false;
};

class Placing {
public:
    Placing(Decoder& dec, std::string path, Head head);
    Placing(const Placing&) = delete;
    Placing& operator=(const Placing&) = delete;
    std::optional<Placed> next();

private:
    std::uint32_t ch_ = 0;
    std::optional<std::int64_t> at_;
    Pieces pieces_;
};

struct Decoded {
    srconv::Samples samples;
    std::int64_t rate = 0;
    std::int64_t first = 0;
    std::vector<std::pair<std::int64_t, std::int64_t>> chunks;  // (stamp, frames) of each piece
};
// The whole sound in memory, row 0 at the movie's time 0.
Decoded decode(Decoder& dec, const std::string& path);

// Frames to leave out at the front, asked once with the stream's codec and rate.
using Trim = std::function<std::int64_t(const std::string& codec, std::int64_t rate)>;

struct Written {
    std::uint32_t channels = 0, rate = 0;
    std::int64_t frames = 0, first = 0, gaps = 0;
    std::string codec;
    std::int64_t drop = 0;
};
// Streams the sound into a 32-bit float WAV at out, its head written last. A failure removes
// what was written of out.
Written decode_to(Decoder& dec, const std::string& path, const std::string& out, const Trim& trim = nullptr);

// Silence is written in blocks of at most 65536 frames: their sizes for a run of frames.
std::vector<std::int64_t> silence_blocks(std::int64_t frames);

// The streamed float WAV's 44-byte head.
common::Bytes wav_head(std::uint32_t channels, std::uint32_t rate, std::uint64_t data_bytes);

}  // namespace mfdecode
