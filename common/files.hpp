#pragma once
// Whole-file reads and writes.
#include <string>

#include "common/bytes.hpp"

namespace common {

// The file's bytes; std::system_error with the platform's reason when it cannot be read
// (a missing file, a folder, no permission).
Bytes read_file(const std::string& path);
// Creates or truncates the file and writes the bytes; std::system_error on failure.
void write_file(const std::string& path, BytesView data);
// Writes beside the file and renames over it, so a reader never sees half a file.
void write_file_atomic(const std::string& path, BytesView data);
// The two paths name one file: the same absolute path (letter case, "." and ".." aside), a
// link to it, or another name of it.
bool same_file(const std::string& a, const std::string& b);

}  // namespace common
