#pragma once
// Byte-for-byte copies of audio files into a session's folder: copied inside the kernel where
// the file systems let it, whole or not at all, with the source's times.
#include <string>

namespace filecopy {

// How the bytes are moved, in the order tried: the kernel's copy between files (first as a
// clone of the source's extents, where the file system shares them), its copy from a file to a
// file through its page cache (sendfile), a read and write loop. Each way hands the rest of the
// file to the next where the file systems refuse it.
enum class Way { range, sendfile, loop };

// Copies src's bytes to dst, replacing dst: written under a name beside dst and renamed onto it
// once whole, so that no half file is ever left under either name; the copy takes the access and
// modification times of times_of. Looks for a stop between pieces. std::system_error "cannot
// copy SRC to DST" with the platform's reason on failure. first: the first way tried.
void copy(const std::string& src, const std::string& dst, const std::string& times_of, Way first = Way::range);

// Gives dst the access and modification times of src; std::system_error on failure.
void keep_times(const std::string& src, const std::string& dst);

}  // namespace filecopy
