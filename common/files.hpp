#pragma once
// Whole-file reads and writes, and reads at an offset of an open file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/bytes.hpp"

namespace common {

// The file's bytes; std::system_error with the platform's reason when it cannot be read
// (a missing file, a folder, no permission).
Bytes read_file(const std::string& path);
// Creates or truncates the file and writes the bytes; std::system_error on failure.
void write_file(const std::string& path, BytesView data);
// A path beside the file to write it under before a rename: the file's name with the
// suffix, or, where the two would pass the longest name a folder holds, the name cut at a
// character's start with a digest of the whole name in place of the rest.
std::string part_path(const std::string& path, const std::string& suffix);
// Writes beside the file and renames over it, so a reader never sees half a file.
void write_file_atomic(const std::string& path, BytesView data);
// The two paths name one file: the same absolute path (letter case, "." and ".." aside), a
// link to it, or another name of it.
bool same_file(const std::string& a, const std::string& b);

// A file open for reading, closed when it goes; std::system_error "cannot open PATH" with the
// platform's reason when it does not open.
struct ReadFd {
    explicit ReadFd(const std::string& path);
    ~ReadFd();
    ReadFd(const ReadFd&) = delete;
    ReadFd& operator=(const ReadFd&) = delete;
    int fd;
};
// Up to n bytes at off of an open file, fewer at its end; std::system_error "cannot read PATH".
Bytes read_at(int fd, std::uint64_t off, std::size_t n, const std::string& path);

}  // namespace common
