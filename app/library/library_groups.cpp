/*
 * Regroups an ordered list of entries into one run per DAW, then derives counts and header lines
 * from the result. The passes depend on each other: bucketing fixes rows and rowBucket, the
 * counting pass reads them to build section keys, and the last pass walks the rows again to find
 * where sections and headers begin. Folder places are computed once per project folder and shared
 * by the last two passes.
 */
#include "app/library/library_groups.hpp"

#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_paths.hpp"

namespace duzeza {

std::string header_key_form(const std::string& header) { return paths_fold_case() ? ascii_lower(header) : header; }

LibGroups group_library(const std::vector<SessionEntry>& ordered, bool grouped, const PlaceCtx& ctx) {
    LibGroups g;
    const int n_daws = daw_count();
    std::vector<int> pos(ordered.size());
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        const Daw* d = daw_for_path(ordered[i].path, false);
        // An entry no DAW claims keeps n_daws, one past the catalogue, so the final turn of the
        // bucket loop gathers it last.
        int p = n_daws;
        if (d)
            for (int k = 0; k < n_daws; ++k)
                if (&daw_at(k) == d) p = k;
        pos[i] = p;
    }
    std::vector<std::string> rowProject;
    for (int d = 0; d <= n_daws; ++d) {
        LibBucket b;
        b.daw = d < n_daws ? daw_at(d).id : "";
        b.first = static_cast<std::int32_t>(g.rows.size());
        for (std::size_t i = 0; i < ordered.size(); ++i) {
            if (pos[i] != d) continue;
            g.rows.push_back(ordered[i]);
            // The bucket is pushed after its rows, so the current size is the index it will get.
            g.rowBucket.push_back(static_cast<std::int32_t>(g.buckets.size()));
            ++b.count;
        }
        if (b.count > 0) g.buckets.push_back(std::move(b));
    }

    std::unordered_map<std::string, FolderPlace> places;
    // The returned reference stays valid while more folders are added, as unordered_map does not
    // move its elements on a rehash.
    auto place_of = [&](const std::string& folder) -> const FolderPlace& {
        auto it = places.find(folder);
        if (it == places.end()) it = places.emplace(folder, compute_folder_place(ctx, folder)).first;
        return it->second;
    };

    std::unordered_map<std::string, std::int32_t> pairs(4096);
    pairs.max_load_factor(1.0f);
    std::vector<std::string> order;
    for (std::size_t r = 0; r < g.rows.size(); ++r) {
        const std::string key = section_key_for(g.buckets[g.rowBucket[r]].daw, project_dir_of(g.rows[r].folderPath));
        if (pairs[key]++ == 0) order.push_back(key);
    }
    for (const std::string& key : order) {
        const std::int32_t n = pairs[key];
        g.folderCounts[key] += n;
        const std::size_t bar = key.find('|');
        const std::string daw = key.substr(0, bar);
        for (const std::string& h : place_of(key.substr(bar + 1)).headers) {
            // A section adds its whole file count to each header above it: 3 files in /P/a/x and 1
            // in /P/a/y give /P/a 4.
            g.headerCounts[header_key_form(h)] += n;
            g.headerCountsIn[section_key_for(daw, header_key_form(h))] += n;
        }
    }

    std::string prevProject;
    std::vector<std::string> prevHeaders;
    for (std::size_t r = 0; r < g.rows.size(); ++r) {
        const LibBucket& b = g.buckets[g.rowBucket[r]];
        const std::string project = project_dir_of(g.rows[r].folderPath);
        const bool bucketFirst = b.first == static_cast<std::int32_t>(r);
        if (bucketFirst)
            g.bucketStarts.insert(section_key_for(b.daw, grouped ? project : std::string()));
        else if (project == prevProject)
            continue;
        const FolderPlace& fp = place_of(project);
        // Counts the leading headers this section has in common with the one before; only those
        // past them get lines. A new bucket starts at 0, so its headers are drawn again.
        std::size_t shared = 0;
        if (!bucketFirst)
            while (shared < fp.headers.size() && shared < prevHeaders.size() &&
                   header_key_form(fp.headers[shared]) == header_key_form(prevHeaders[shared]))
                ++shared;
        // These keys keep the header as spelled, unlike the counts, which use the folded form.
        for (const std::string& h : fp.headers) g.headerKeys.insert(section_key_for(b.daw, h));
        if (fp.headers.size() > shared)
            g.headerLines[section_key_for(b.daw, project)] =
                std::vector<std::string>(fp.headers.begin() + static_cast<std::ptrdiff_t>(shared), fp.headers.end());
        prevHeaders = fp.headers;
        prevProject = project;
    }
    return g;
}

}  // namespace duzeza
