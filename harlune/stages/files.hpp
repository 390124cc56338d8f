#pragma once
// Files on disk and the names that lead to them.
#include <string>

namespace zud {

// True when path names a regular file that opens for reading (a folder does not count).
bool file_exists(const std::string& path);

// A name that stays in the folder it is joined to: not empty, ".", ".." or holding a separator.
bool plain_name(const std::string& name);

}  // namespace zud
