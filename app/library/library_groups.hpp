#pragma once
// The grouping of the ordered library entries the rail draws: one bucket per DAW in the
// catalogue's order, sections per project folder, header lines above runs of sections,
// and the counts per section and header folder.
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/state/library_entry.hpp"
#include "app/library/library_places.hpp"

namespace duzeza {

struct LibBucket {
    std::string daw;  // catalogue id; empty for files no DAW claims
    std::int32_t count = 0;
    std::int32_t first = 0;     // position in rows of the bucket's first file
    std::int32_t firstRow = 0;  // list model row of that file, set by the rebuild
};

struct LibGroups {
    std::vector<SessionEntry> rows;  // the entries regrouped by bucket
    std::vector<LibBucket> buckets;  // non-empty buckets, catalogue order, no-DAW last
    std::vector<std::int32_t> rowBucket;
    std::unordered_map<std::string, std::int32_t> folderCounts;    // daw|project folder
    std::unordered_map<std::string, std::int32_t> headerCounts;    // header key form
    std::unordered_map<std::string, std::int32_t> headerCountsIn;  // daw|header key form
    std::unordered_map<std::string, std::vector<std::string>> headerLines;  // daw|project folder
    std::set<std::string> headerKeys;    // daw|header
    std::set<std::string> bucketStarts;  // section key of each bucket's first file
};

// Header paths are compared folded only where the file system ignores case.
std::string header_key_form(const std::string& header);

LibGroups group_library(const std::vector<SessionEntry>& ordered, bool grouped, const PlaceCtx& ctx);

}  // namespace duzeza
