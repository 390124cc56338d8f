#pragma once
// Audio files for the session: the WAV and AIFF reader and writer, sample-rate conversion
// through libsoxr (loaded at run time) and the looped and reversed renders.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.hpp"

namespace srconv {

// The sample format of a file: a WAV's format code (1 integer, 3 float) and bits, or an
// AIFF's bits (code 0).
struct Kind {
    bool wav = true;
    int code = 1;
    int bits = 16;
    bool operator==(const Kind&) const = default;
};

// Frames by channels, row after row, full scale +-1.
struct Samples {
    std::vector<double> data;
    int channels = 1;
    std::size_t frames() const { return channels > 0 ? data.size() / static_cast<std::size_t>(channels) : 0; }
};

struct Audio {
    Samples y;
    std::int64_t rate = 0;
    Kind kind;
};

// The sample rates audio files hold; a header that says another rate is damaged, not a rate.
inline constexpr std::int64_t LOWEST_RATE = 1000;
inline constexpr std::int64_t HIGHEST_RATE = 768000;
inline bool file_rate(double rate) { return rate >= LOWEST_RATE && rate <= HIGHEST_RATE; }

// A value error: a file of a form the reader was not taught, or a render that cannot be made.
// Structural damage throws common::Fault; files that cannot be opened, std::system_error.
Audio read(const std::string& path);
std::vector<double> from_int(common::BytesView data, int bits, bool big);

void write(const std::string& path, const Samples& y, std::int64_t rate, const Kind& kind);
common::Bytes to_int(const std::vector<double>& y, int bits, bool big);
common::Bytes ext80(double rate);

// Whether libsoxr was loaded, and why not.
bool available();
const std::optional<std::string>& soxr_load_error();
inline constexpr const char* QUALITY = "VHQ";

std::int64_t out_frames(std::int64_t frames, std::int64_t rate_in, std::int64_t rate_out);
// One whole-signal conversion, each channel on a core of its own where there are cores for them;
// the input is let go of before the output is laid out. A fault without libsoxr.
Samples resample(Samples x, std::int64_t rate_in, std::int64_t rate_out);

struct Converted {
    std::int64_t frames = 0;
    std::int64_t src_rate = 0;
};
Converted convert(const std::string& src, const std::string& dst, std::int64_t rate_out);

std::int64_t loop_file(const std::string& src, const std::string& dst, std::int64_t rate_out, std::int64_t offset,
                       std::int64_t length);
std::int64_t reverse_file(const std::string& src, const std::string& dst, std::int64_t rate_out, bool reverse = true,
                          bool invert = false);
bool reversible();

namespace detail {
// The load outcome of the first candidate file among the folders, else of the system's copy.
struct Loaded {
    void* handle = nullptr;
    std::optional<std::string> error;
};
Loaded load_soxr(const std::vector<std::string>& folders, bool system);
// The same conversion in one call of libsoxr on the whole interleaved signal: the samples
// resample() gives.
Samples resample_whole(const Samples& x, std::int64_t rate_in, std::int64_t rate_out);
}  // namespace detail

}  // namespace srconv
