#pragma once
// The derivation of the library view: which found files become entries under the current
// switches, their filters and display order, the DAW buckets and the per-section tables.
// Pure: it reads only its two records, so it runs on the event-loop thread or on a worker.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/state/library_entry.hpp"
#include "app/library/library_groups.hpp"
#include "app/library/library_places.hpp"

namespace duzeza {

// The switches that decide which found files become entries.
struct ScanOptions {
    bool showBackups = false;
    std::vector<std::string> hidden;
    bool showHidden = false;
    std::vector<std::string> ownOutputs;  // filled by the derivation
    bool showOwn = false;
    bool only = false;
};

// The snapshot one derivation works on.
struct LibInputs {
    std::vector<std::string> found;
    std::vector<std::string> ownFound;
    std::vector<std::string> convOutputs;  // "/" separators, empty ones left out
    std::map<std::string, std::int64_t> fileTimes;  // scan_key of the path to seconds, as the scan notes them
    ScanOptions options;
    std::string typeFilter;   // extensions without dots, ";" between them
    std::string filter;       // lower-cased
    std::string placeFilter;  // "/" separators, folded as paths are
    std::vector<std::string> hiddenDaws;
    bool grouped = false;
    std::int32_t sort = 0;  // 1 newest first, else by name
    std::vector<std::string> places;  // "/" separators
    std::string root;
    std::string wantKey;
    std::string scanKey;
    std::vector<SessionEntry> entries;
    std::string entriesKey;
    bool entriesValid = false;
    std::map<std::string, std::int32_t> placeCounts;
    std::string placeCountsKey;
    std::string placeKey;
};

// One derived view of the library.
struct LibDerived {
    std::string key;
    bool valid = false;
    std::vector<SessionEntry> entries;
    std::string entriesKey;
    bool entriesValid = false;
    std::vector<SessionEntry> rows;
    std::vector<LibBucket> buckets;
    std::vector<std::int32_t> rowBucket;
    std::unordered_map<std::string, std::int32_t> folderCounts;
    std::unordered_map<std::string, std::int32_t> headerCounts;
    std::unordered_map<std::string, std::int32_t> headerCountsIn;
    std::unordered_map<std::string, std::vector<std::string>> headerLines;
    std::set<std::string> headerKeys;
    std::set<std::string> bucketStarts;
    std::set<std::string> ambiguousNames;
    std::map<std::string, std::int64_t> folderNewest;
    std::int32_t dawKinds = 0;
    std::int32_t ownOutputCount = 0;
    std::int32_t hiddenCount = 0;
    std::vector<std::string> ownOutputs;
    std::map<std::string, FolderPlace> placeCache;
    std::map<std::string, std::int32_t> placeCounts;
    std::string placeCountsKey;
    std::map<std::string, std::int32_t> dawCounts;
};

// The key a path is compared by: "\" as "/", folded only where the file system ignores case.
std::string path_key(const std::string& path);

// The DAW's display name, a space and its extension list ("Pro Tools .zud .ptf .pts");
// empty for an id the catalogue lacks.
std::string daw_kind_text(const std::string& id);

// The entries of the found paths under the options, sorted by folder, primary, name.
std::vector<SessionEntry> build_library(const std::vector<std::string>& paths, const ScanOptions& options);

// The scan key: generation, switches, a fingerprint of the history's outputs, hidden paths.
// `outputs` are the history's output paths as UTF-16 units.
std::string scan_key_of(std::uint64_t generation, const ScanOptions& options,
                        const std::vector<std::u16string>& outputs);

// Fills every field of `out` but key and valid; takes the caches out of `in`.
void compute_library(LibInputs& in, LibDerived& out);

}  // namespace duzeza
