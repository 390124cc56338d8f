#pragma once
// The body of a library scan: every file beneath the places, the DAW files among them, the
// REAPER projects the application wrote itself, modification times and backups. Runs on
// any thread; the only shared datum is the stop flag.
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/state/duzeza_files.hpp"

namespace duzeza {

// A folder walk lists at most this many files per place, this many levels deep.
inline constexpr std::uint64_t SCAN_MAX_FILES = 200000;
inline constexpr std::int32_t SCAN_MAX_DEPTH = 32;

struct ScanOut {
    std::vector<std::string> foundFiles;             // retained paths, in listing order
    std::vector<std::string> ownFiles;               // retained projects harlune wrote
    std::map<std::string, std::int64_t> fileTimes;   // path key to modification time (s)
    std::int32_t backups = 0;
    // Places whose walk stopped at SCAN_MAX_FILES, so their files are not all listed.
    std::vector<std::string> limitedPlaces;
};

// The stop query of a folder walk, reading a scan's stop flag.
class FlagStop : public StopCheck {
public:
    explicit FlagStop(const std::atomic<bool>* flag) : flag_(flag) {}
    bool stopped() override { return flag_ && flag_->load(std::memory_order_relaxed); }

private:
    const std::atomic<bool>* flag_;
};

// The key a path is known by: folded only where the file system ignores case.
std::string scan_key(const std::string& path);

// Every regular file beneath the places, in order, each path once. Places whose walk hit
// the file limit are appended to `limited` when it is given.
std::vector<std::string> gather_library_files(const std::vector<std::string>& roots, const std::atomic<bool>* stop,
                                              std::vector<std::string>* limited = nullptr,
                                              std::uint64_t max_files = SCAN_MAX_FILES);

// Appends the listed paths that are DAW files the library shows; stops early on the flag.
void filter_library_files(const std::vector<std::string>& listed, ScanOut& out, const std::atomic<bool>* stop);
// The modification time of every found file that still exists.
void note_file_times(ScanOut& out);
// Counts the found files that are backups.
void count_backups(ScanOut& out);

// The whole scan of a folder-mode library: listing, filter, times (when asked) and backups.
void scan_places(const std::vector<std::string>& roots, bool times, ScanOut& out, const std::atomic<bool>* stop);

}  // namespace duzeza
