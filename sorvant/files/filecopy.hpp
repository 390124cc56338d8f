#pragma once
// Byte-for-byte copies of audio files into a session's folder (but for the header of a recording
// cut short, which says what the copy holds): copied inside the kernel where the file systems
// let it, whole or not at all, with the source's times.
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace filecopy {

// How the bytes are moved, in the order tried: the kernel's copy between files (first as a
// clone of the source's extents, where the file system shares them), its copy from a file to a
// file through its page cache (sendfile), a read and write loop. Each way hands the rest of the
// file to the next where the file systems refuse it.
enum class Way { range, sendfile, loop };

// Copies src's bytes to dst, replacing dst (the header of a WAV or AIFF cut short made to say
// what the file holds, its frames and size): written under a name beside dst and renamed onto it
// once whole, so that no half file is ever left under either name; the copy takes the access and
// modification times of times_of. Looks for a stop between pieces. std::system_error "cannot
// copy SRC to DST" with the platform's reason on failure. first: the first way tried.
void copy(const std::string& src, const std::string& dst, const std::string& times_of, Way first = Way::range);

// The bytes [from, to) of a WAV's first data chunk or an AIFF's first SSND chunk that hold its
// samples, cut at the file's end; nothing for another file or one whose chunks do not read.
std::optional<std::pair<std::int64_t, std::int64_t>> samples_span(int fd, std::int64_t size);

// A copy made while other work goes on. prepare puts a stand-in under dst's name at once: the
// source's bytes with a hole of the samples' length where its samples lie, and the times the copy
// takes, so that what reads the file's header, size and times there finds what the copy will
// hold. copy, on any thread, then makes the copy under a name beside dst and renames it onto
// the stand-in once whole and the same as the stand-in around the samples, the source's
// modification time unchanged; on failure it removes the stand-in too, with std::system_error
// "cannot copy SRC to DST" and the platform's reason, or "the file changed while it was
// copied". A stand-in whose copy was not made goes with its Ahead.
class Ahead {
public:
    // Nothing, and no stand-in, for a file that is not a WAV or AIFF whose samples read as at
    // least least bytes, or where the stand-in cannot be made: the plain copy then does it.
    static std::optional<Ahead> prepare(const std::string& src, const std::string& dst, const std::string& times_of,
                                        std::int64_t least);
    Ahead(Ahead&& o) noexcept;
    Ahead& operator=(Ahead&&) = delete;
    ~Ahead();
    void copy(Way first = Way::range);

private:
    Ahead() = default;
    void copy_now(Way first);
    std::string src_, dst_, times_of_;
    int in_ = -1;  // the source, open from the stand-in on
    std::int64_t size_ = 0;
    std::pair<std::int64_t, std::int64_t> span_;
    std::string head_, tail_;  // the bytes before and after the samples
    std::optional<std::string> held_;  // the header as the copy holds it, of a recording cut short
    struct timespec times_[2] = {};
    bool pending_ = false;  // a stand-in under dst's name
};

// Gives dst the access and modification times of src; std::system_error on failure.
void keep_times(const std::string& src, const std::string& dst);

}  // namespace filecopy
