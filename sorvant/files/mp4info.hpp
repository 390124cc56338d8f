#pragma once
// What a movie's file record needs from an MP4 or QuickTime file's own boxes, read without a
// decoder: the video codec, picture size, media time scale and length, frame length and
// rate, frame count, lengths in seconds and whether there is sound; and the media time at
// which the first audio track's edit list starts its sound.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/bytes.hpp"
#include "common/files.hpp"

namespace mp4info {

// This reader's refusal of a movie: one sentence.
using common::Refuse;

// An open movie file and its length. Reads are exact: a field the file ends inside is a
// common::Fault; a file that cannot be read, std::system_error.
class File {
public:
    explicit File(const std::string& path);
    const std::string& path() const { return path_; }
    std::uint64_t size() const { return size_; }
    // Up to n bytes at off, fewer at the file's end.
    common::Bytes some(std::uint64_t off, std::size_t n) const;
    // Exactly n bytes at off.
    common::Bytes exact(std::uint64_t off, std::size_t n, const char* what) const;

private:
    std::string path_;
    common::ReadFd fd_;
    std::uint64_t size_ = 0;
};

// A box: its type and its payload's absolute start and end.
struct Box {
    common::Bytes type;
    std::uint64_t start = 0, end = 0;
};

// The boxes between start and end, one at a time: next() reads the header of the next box
// only when asked, and refuses a box smaller than its header or reaching past end.
class Boxes {
public:
    Boxes(const File& f, std::uint64_t start, std::uint64_t end) : f_(f), pos_(start), end_(end) {}
    std::optional<Box> next();

private:
    const File& f_;
    std::uint64_t pos_, end_;
};

// The first box of type want directly between start and end; the walk stops at it.
std::optional<Box> child(const File& f, std::uint64_t start, std::uint64_t end, common::BytesView want);
std::optional<Box> child(const File& f, const Box& in, common::BytesView want);

// A movie's facts.
struct Movie {
    std::string codec;  // four Latin-1 characters, UTF-8
    std::uint16_t width = 0, height = 0;
    std::uint32_t timescale = 0;
    std::uint64_t duration = 0;
    std::uint32_t frame_ticks = 0;
    double fps = 0.0;
    std::int64_t frames = 0;
    double seconds = 0.0;
    double movie_seconds = 0.0;
    bool audio = false;
};

Movie read(const std::string& path);

// Seconds of media time at which the first audio track's first non-empty edit starts, or
// none where the file has no audio track, that track no edit list, or only empty edits.
std::optional<double> audio_edit(const std::string& path);

}  // namespace mp4info
