#pragma once
// One found session or project file as the library shows it, how a path becomes one, and
// whether the user hid it.
#include <string>
#include <vector>

namespace duzeza {

struct SessionEntry {
    std::string path;        // the row's identity everywhere
    std::string name;        // path_stem of path
    std::string folderPath;  // path before its last separator
    std::string folderName;  // last component of folderPath
    bool isBackup = false;
    bool isPrimary = false;  // the session lies in a folder of its own name
    bool isHidden = false;   // set when the library is built
    bool own = false;        // the application's own output; set when the library is built
};

// The row for a path; reads no file and leaves isHidden and own false.
SessionEntry classify(const std::string& path);

// True where the file system ignores the case of names (macOS, Windows); elsewhere paths
// that differ only in case name different files and are never folded.
bool paths_fold_case();

// The comparison key of a hidden path: "\" as "/", trailing "/" removed, and lowered where
// the file system ignores case.
std::string hide_key(const std::string& path);
// True when the path equals a hidden path or lies beneath one.
bool is_hidden(const std::string& path, const std::vector<std::string>& hidden);

}  // namespace duzeza
