#pragma once
// The chunks of a WAV (RIFF or RF64) or an AIFF (or AIFF-C) file: one walk of the headers for
// every reader of audio files, each of which takes from it what it accepts.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.hpp"
#include "common/files.hpp"

namespace common {

// The container the first 12 bytes name: "RIFF" or "RF64" then "WAVE", "FORM" then "AIFF" or
// "AIFC", or none of these.
enum class AudioForm { other, riff, rf64, aiff, aifc };

struct AudioChunk {
    std::string id;         // four bytes
    std::uint64_t at = 0;   // the offset of its 8-byte head; the body follows
    std::uint64_t size = 0; // the body's bytes as the header says (see audio_chunks)
    std::uint64_t body() const { return at + 8; }
};

struct AudioChunks {
    AudioForm form = AudioForm::other;
    std::uint64_t file_size = 0;
    std::vector<AudioChunk> chunks;  // in file order
    bool wave() const { return form == AudioForm::riff || form == AudioForm::rf64; }
    bool aiff() const { return form == AudioForm::aiff || form == AudioForm::aifc; }
    // The first or the last chunk of an id; nullptr when there is none.
    const AudioChunk* first(std::string_view id) const;
    const AudioChunk* last(std::string_view id) const;
};

// Up to n bytes at an offset of a file, fewer at its end.
using ReadAt = std::function<Bytes(std::uint64_t at, std::size_t n)>;

// The chunks of a file of `size` bytes, from byte 12 while a chunk's 8-byte head lies in the
// file, each body padded to an even length; sizes are little-endian in a WAV, big-endian in an
// AIFF. A WAV chunk's size is its head's, except the "data" of an RF64 file whose head says
// 0xFFFFFFFF: it takes the data size (the second 64-bit value) of a "ds64" chunk of at least 16
// bytes before it, or 0 without one. An AIFF's "COMM" whose size runs past the end of the file
// counts its common 18 bytes. A file of another form, or of fewer than 12 bytes, has no chunks.
// What read raises passes through.
AudioChunks audio_chunks(const ReadAt& read, std::uint64_t size);
// An audio file open for reading, its chunks walked once; std::system_error when it does not
// open or read.
class AudioFile {
public:
    explicit AudioFile(const std::string& path);
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;
    const AudioChunks& chunks() const { return chunks_; }
    // Up to n bytes of a chunk's body, fewer where the file ends.
    Bytes body(const AudioChunk& c, std::size_t n) const;

private:
    std::string path_;
    ReadFd fd_;
    HeadReads reads_;
    AudioChunks chunks_;
};

// The sample frames of a WAV, RF64, AIFF or AIFF-C file from its header; -1 when it does not
// open or read as one. A WAV's is its first "data" chunk's size over the block align of a
// "fmt " chunk of at least 16 bytes before it; an AIFF's the frame count of its first "COMM"
// chunk of at least 6 bytes.
std::int64_t header_frames(const std::string& path);

}  // namespace common
