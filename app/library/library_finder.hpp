#pragma once
// The project finder: DAW project files on the computer's disks. Find runs report the
// folders that hold them, with counts, while they walk; listing runs collect the files
// under given places. Every function blocks its caller and stops on a shared flag.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quorvel {

struct FindHit {
    std::string folder;
    std::int32_t total = 0;
    std::map<std::string, std::int32_t> by_daw;
};

struct FindProgress {
    std::string folder;  // the folder listed last; empty in the last report
    std::uint64_t folders = 0;
    std::uint64_t found = 0;
    bool done = false;
    bool stopped = false;
};

using FindCallback = std::function<void(const FindProgress&, const std::vector<FindHit>&)>;

// The folders of the home folder walked first, and the folders whose entries are volumes.
extern const std::vector<std::string> LIKELY_FOLDERS;
extern const std::vector<std::string> MOUNT_FOLDERS;
// The folders a find run takes as holding volumes: MOUNT_FOLDERS unless a test changed them.
std::vector<std::string>& mount_folders();

// Walks the likely folders, the home folder and the mounted volumes; folders inside `roots`
// are not reported.
void find_project_folders(const std::vector<std::string>& roots, bool every_daw, const std::atomic<bool>& stop,
                          const FindCallback& on_progress);
// Counts the indexed files, then walks the volumes the index may not cover.
void find_with_index(const std::vector<std::string>& files, const std::vector<std::string>& roots, bool every_daw,
                     const std::atomic<bool>& stop, const FindCallback& on_progress);
// Counts a list of paths and walks nothing.
void find_from_paths(const std::vector<std::string>& files, const std::vector<std::string>& roots, bool every_daw,
                     const FindCallback& on_progress);
// Every project file under the places: from the file index where it covers a place, else
// by walking. Duplicates are left to the caller.
std::vector<std::string> project_files_on(const std::vector<std::string>& roots, bool every_daw,
                                          const std::atomic<bool>& stop);
// The volumes in /Volumes that are folders and not links.
std::vector<std::string> uncovered_roots();
// The file extensions of every DAW of the catalogue, each with its dot.
std::vector<std::string> catalogue_exts();

// Hits in report order: larger totals first, then by folder, letter case ignored.
bool hit_before(const FindHit& a, const FindHit& b);

}  // namespace quorvel
