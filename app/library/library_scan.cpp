/*
 * Lists the files beneath the library's places and keeps those the library shows. scan_places runs
 * the steps in order; times and backups are taken from foundFiles, so both must follow the filter.
 * The stop flag is checked before each place and each listed path and is also handed to the folder
 * walk, so a stopped scan leaves a partial result.
 */
#include "app/library/library_scan.hpp"

#include <unordered_set>

#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_sniff.hpp"
#include "app/state/library_entry.hpp"
#include "app/state/duzeza_paths.hpp"

namespace duzeza {
namespace {

// A null flag means the scan cannot be stopped. Relaxed order is enough, as no other data is
// passed through the flag.
bool stopped(const std::atomic<bool>* stop) { return stop && stop->load(std::memory_order_relaxed); }

}  // namespace

std::string scan_key(const std::string& path) { return paths_fold_case() ? ascii_lower(path) : path; }

std::vector<std::string> gather_library_files(const std::vector<std::string>& roots, const std::atomic<bool>* stop,
                                              std::vector<std::string>* limited, std::uint64_t max_files) {
    std::vector<std::string> all;
    // Shared by all roots, so a place nested in another adds no file twice; the first path found
    // is kept.
    std::unordered_set<std::string> seen;
    FlagStop check(stop);
    for (const std::string& root : roots) {
        if (stopped(stop)) break;
        RealDirLister lister;
        // One over the limit tells a walk that stopped at it from one that had just as many.
        lister.max_files = max_files + 1;
        lister.max_depth = SCAN_MAX_DEPTH;
        lister.stop_check = &check;
        std::vector<std::string> files;
        lister.list_files(root, files);
        // The extra file only shows that there was more to list, so it is cut off again.
        if (files.size() > max_files) {
            files.resize(max_files);
            if (limited) limited->push_back(root);
        }
        for (std::string& f : files)
            if (seen.insert(scan_key(f)).second) all.push_back(std::move(f));
    }
    return all;
}

void filter_library_files(const std::vector<std::string>& listed, ScanOut& out, const std::atomic<bool>* stop) {
    for (const std::string& path : listed) {
        if (stopped(stop)) break;
        const Daw* daw = daw_for_path(path, false);
        if (!daw) continue;
        const std::string id = daw->id;
        if (id == "protools") {
            // Other extensions that belong to Pro Tools are left out. The extension is lowered
            // first, so SONG.ZUD passes.
            if (ext_lower(path) != ".zud") continue;
        } else if (id == "reaper") {
            // One read of the first bytes serves both the format check and the test for the
            // application's own projects.
            unsigned char head[64];
            const std::size_t n = read_head(path, head, sizeof head);
            if (sniff_for("reaper", head, n) != SniffResult::Match) continue;
            if (is_quorvel_rpp_head(head, n)) out.ownFiles.push_back(path);
        }
        // Own projects are added here too, so ownFiles is a subset of foundFiles.
        out.foundFiles.push_back(path);
    }
}

void note_file_times(ScanOut& out) {
    for (const std::string& path : out.foundFiles) {
        long long size = 0, mtime = 0;
        // A file that has gone since the listing gets no entry, so a lookup by key can miss.
        if (file_stat(path, size, mtime)) out.fileTimes[scan_key(path)] = mtime;
    }
}

void count_backups(ScanOut& out) {
    for (const std::string& path : out.foundFiles)
        if (classify(path).isBackup) ++out.backups;
}

void scan_places(const std::vector<std::string>& roots, bool times, ScanOut& out, const std::atomic<bool>* stop) {
    const std::vector<std::string> listed = gather_library_files(roots, stop, &out.limitedPlaces);
    filter_library_files(listed, out, stop);
    if (times) note_file_times(out);
    count_backups(out);
}

}  // namespace duzeza
