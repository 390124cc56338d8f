#pragma once
// A REAPER item's compressed source as REAPER plays it: MP3, FLAC, Ogg Vorbis and Opus
// decoded by libsndfile (an MP3 with the silence REAPER plays ahead of it), a movie's own
// sound by the system's decoder; the copies written by the session's own WAV writer, so
// that two runs write the same bytes. Also the streamed copy of a movie's sound with its
// priming left out, and what each copy found.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "sorvant/files/mfdecode.hpp"
#include "sorvant/files/srconv.hpp"

namespace decode {

using ValueError = mfdecode::ValueError;

// The kinds decoded here, each with the container it arrives in.
extern const std::vector<std::pair<std::string, std::string>> KINDS;
bool in_kinds(std::string_view kind);
// Extensions, lower case with the dot, of movies whose sound is decoded.
extern const std::vector<std::string> MOVIE_TYPES;
// Frames of AAC encoder priming left out where the edit list starts at media time 0.
inline constexpr std::int64_t AAC_PRIMING = 2112;

// Whether the kind can be decoded here; without a kind (or any kind but VIDEO), whether the
// audio decoder is. A movie's sound is decoded by movie_decoder.
bool available(mfdecode::Decoder& movie_decoder, std::optional<std::string_view> kind = std::nullopt);

// What the last decode or copy of a movie found, by the path as given.
struct MovieRecord {
    std::string codec;
    std::int64_t first = 0, gaps = 0;
    std::optional<std::int64_t> trim;
};
// One run's records of its movies.
using MovieRecords = std::map<std::string, MovieRecord>;

struct Decoded {
    srconv::Samples samples;
    std::int64_t rate = 0;
    std::int64_t lead = 0;  // frames of silence REAPER plays ahead of the samples
};
// A movie's decode is recorded in movies.
Decoded decode(mfdecode::Decoder& movie_decoder, const std::string& path, std::string_view kind, MovieRecords& movies);

struct Facts {
    int channels = 0;
    std::int64_t rate = 0, frames = 0, lead = 0;  // frames with the lead counted in
};
Facts info(mfdecode::Decoder& movie_decoder, const std::string& path, std::string_view kind);

// Writes lead frames of silence and the samples as a 32-bit float WAV; the frames written.
std::int64_t write_wav(const std::string& path, const srconv::Samples& samples, std::int64_t rate, std::int64_t lead);

// Where the data behind an ID3v2 tag at a file's start begins.
std::size_t id3_end(common::BytesView b);
// The frames REAPER plays ahead of libsndfile's decode of an MP3, or none where the file's
// first frame is not layer III or has a reserved version or rate.
std::optional<std::int64_t> mp3_lead(const std::string& path);

// The gaps between pieces of (stamp, frames): a next piece more than one frame after its
// neighbour's end.
std::int64_t gap_count(const std::vector<std::pair<std::int64_t, std::int64_t>>& chunks);

const MovieRecord* movie_details(const MovieRecords& movies, const std::string& path);

// The frames of priming to leave out, from the codec, the rate and the movie's edit list
// (read now).
mfdecode::Trim movie_trim(const std::string& path);

struct MovieCopy {
    std::uint32_t channels = 0, rate = 0;
    std::int64_t frames = 0, lead = 0;
};
// Streams a movie's sound into the WAV out without its priming, recorded in movies.
MovieCopy movie_wav(mfdecode::Decoder& movie_decoder, const std::string& path, const std::string& out, MovieRecords& movies);

}  // namespace decode
