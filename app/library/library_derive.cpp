/*
 * Turns the found session files into the sorted, grouped rows of the library view. compute_library
 * marks own output, builds or reuses the entries through build_library, filters and counts them,
 * sorts what is left and hands copies to group_library. Entries and place counts travel from the
 * input record to the output record with the key they were made under, so a caller can hand them
 * back and spare that work. The output record has to start empty, because its counters and sets
 * are added to and not reset.
 */
#include "app/library/library_derive.hpp"

#include <algorithm>
#include <numeric>
#include <unordered_set>

#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_paths.hpp"
#include "app/library/library_scan.hpp"

namespace duzeza {
namespace {

std::string ext_after_dot(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : ascii_lower(path.substr(dot + 1));
}

// Matches by address, so it relies on daw_for_path handing out the catalogue's own element. Paths
// without a DAW share the position one past the last.
int daw_position(const std::string& path) {
    const Daw* d = daw_for_path(path, false);
    const int n = daw_count();
    if (d)
        for (int k = 0; k < n; ++k)
            if (&daw_at(k) == d) return k;
    return n;
}

// The returned reference stays valid while more folders are added, because std::map does not move
// its elements.
const FolderPlace& place_in(std::map<std::string, FolderPlace>& cache, const PlaceCtx& ctx,
                            const std::string& folder) {
    auto it = cache.find(folder);
    if (it == cache.end()) it = cache.emplace(folder, compute_folder_place(ctx, folder)).first;
    return it->second;
}

// The library order of two names, folders and paths when the names tie.
bool less_by_name(const std::string& na, const std::string& nb, const std::string& fa, const std::string& fb,
                  const std::string& pa, const std::string& pb) {
    // Natural order puts "Take 2" before "Take 10". The plain comparison of paths settles what
    // names and folders leave tied.
    if (na != nb) return natural_less(na, nb);
    if (fa != fb) return natural_less(fa, fb);
    return pa < pb;
}

}  // namespace

std::string path_key(const std::string& path) {
    std::string k = paths_fold_case() ? ascii_lower(path) : path;
    // Separators are unified on each platform, so a history path \p\D\D.rpp matches the found
    // /p/D/D.rpp.
    std::replace(k.begin(), k.end(), '\\', '/');
    return k;
}

std::string daw_kind_text(const std::string& id) {
    const Daw* d = daw_by_id(id);
    if (!d) return {};
    return std::string(d->name) + " " + d->exts;
}

std::vector<SessionEntry> build_library(const std::vector<std::string>& paths, const ScanOptions& options) {
    std::unordered_set<std::string> own;
    for (const std::string& p : options.ownOutputs) own.insert(hide_key(p));
    std::vector<SessionEntry> kept;
    kept.reserve(paths.size());
    for (const std::string& path : paths) {
        // macOS can leave companion files such as ._Song.zud beside a session on foreign volumes;
        // they carry its extension but hold no session.
        if (path_file(path).starts_with("._")) continue;
        SessionEntry e = classify(path);
        if (e.isBackup && !options.showBackups) continue;
        e.isHidden = is_hidden(path, options.hidden);
        if (e.isHidden && !options.showHidden) continue;
        if (!own.empty() && own.count(hide_key(path))) {
            if (!options.showOwn) continue;
            e.own = true;
        }
        // A backup, hidden or own file gets this far only with its switch on, so this drops the
        // ordinary files and leaves the special ones. With all three switches off, nothing
        // remains.
        if (options.only && !e.isBackup && !e.isHidden && !e.own) continue;
        kept.push_back(std::move(e));
    }
    std::vector<std::string> folders(kept.size());
    // Folder names are folded once here instead of in each comparison. Sorting indices keeps
    // folders and kept aligned.
    for (std::size_t i = 0; i < kept.size(); ++i) folders[i] = ascii_lower(kept[i].folderPath);
    std::vector<std::size_t> order(kept.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (folders[a] != folders[b]) return natural_less(folders[a], folders[b]);
        if (kept[a].isPrimary != kept[b].isPrimary) return kept[a].isPrimary;
        return natural_less(kept[a].name, kept[b].name);
    });
    std::vector<SessionEntry> out;
    out.reserve(kept.size());
    for (std::size_t i : order) {
        // Compares with the last entry taken, by exact spelling, so /p/A/A.zud and /p/A/a.zud
        // remain two entries.
        if (!out.empty() && out.back().path == kept[i].path) continue;
        out.push_back(std::move(kept[i]));
    }
    return out;
}

std::string scan_key_of(std::uint64_t generation, const ScanOptions& o, const std::vector<std::u16string>& outputs) {
    std::string key = std::to_string(generation);
    // Each switch has a fixed position, so backups alone read "b---" and hidden alone "-h--".
    key += o.showBackups ? 'b' : '-';
    key += o.showHidden ? 'h' : '-';
    key += o.showOwn ? 'o' : '-';
    key += o.only ? 'u' : '-';
    // FNV-1a over whole UTF-16 units, not bytes; it counts on unsigned 32-bit multiplication
    // wrapping round.
    std::uint32_t hash = 2166136261u;
    std::uint64_t count = 0, units = 0;
    for (const std::u16string& s : outputs) {
        // Empty outputs must not change the key, since the derivation's own list of outputs leaves
        // them out too.
        if (s.empty()) continue;
        ++count;
        units += s.size();
        for (char16_t u : s) {
            hash ^= static_cast<std::uint32_t>(u);
            hash *= 16777619u;
        }
    }
    // The count and total length stand beside the hash, so lists whose hashes collide must also
    // agree in both to share a key.
    key += "|" + std::to_string(count) + "." + std::to_string(units) + "." + std::to_string(hash);
    for (const std::string& h : o.hidden) key += "\nh" + h;
    return key;
}

void compute_library(LibInputs& in, LibDerived& out) {
    const PlaceCtx ctx = make_place_ctx(in.places, in.root);
    std::map<std::string, FolderPlace> cache;

    // Own output: what the scan saw by its head and what the history wrote.
    std::unordered_set<std::string> ownKeys;
    for (const std::string& p : in.ownFound) ownKeys.insert(path_key(p));
    for (const std::string& p : in.convOutputs) ownKeys.insert(path_key(p));
    // Takes the scan's spelling and skips outputs the scan did not find, so the count covers found
    // files alone.
    for (const std::string& p : in.found)
        if (ownKeys.count(path_key(p))) out.ownOutputs.push_back(p);
    out.ownOutputCount = static_cast<std::int32_t>(out.ownOutputs.size());
    // Has to come before build_library, which reads the own outputs from the options.
    in.options.ownOutputs = out.ownOutputs;

    // Counted whatever showHidden says, so the number is there while the files are not shown.
    // Backups are left out even when they are displayed.
    if (!in.options.hidden.empty())
        for (const std::string& p : in.found)
            if (is_hidden(p, in.options.hidden) && !classify(p).isBackup) ++out.hiddenCount;

    // Only the keys are compared, so placeKey must change whenever the found files or the places
    // do; otherwise old counts are kept.
    if (in.placeCountsKey != in.placeKey) {
        in.placeCounts.clear();
        for (const std::string& p : in.found) ++in.placeCounts[path_key(root_of_path(ctx, p))];
        in.placeCountsKey = in.placeKey;
    }
    out.placeCounts = std::move(in.placeCounts);
    out.placeCountsKey = in.placeCountsKey;

    // The found files themselves are not compared. scanKey has to change with them and with the
    // switches, or stale entries would be served.
    if (!in.entriesValid || in.entriesKey != in.scanKey) {
        in.entries = build_library(in.found, in.options);
        in.entriesKey = in.scanKey;
        in.entriesValid = true;
    }

    // Counted before the filters, so the number for each DAW stays put while the user narrows the
    // view.
    for (const SessionEntry& e : in.entries)
        if (const Daw* d = daw_for_path(e.path, false)) ++out.dawCounts[d->id];

    // These pointers reach into in.entries, which must not change or move until the sorted copies
    // are made near the end.
    std::vector<const SessionEntry*> list;
    list.reserve(in.entries.size());
    for (const SessionEntry& e : in.entries) list.push_back(&e);
    auto keep_if = [&list](auto pred) {
        // remove_if keeps the order of the survivors, so the order from build_library still
        // settles ties in the stable sorts below.
        list.erase(std::remove_if(list.begin(), list.end(), [&](const SessionEntry* e) { return !pred(*e); }),
                   list.end());
    };

    if (!in.placeFilter.empty()) {
        const std::string& f = in.placeFilter;
        keep_if([&](const SessionEntry& e) {
            const std::string place = path_key(root_of_path(ctx, e.path));
            // A trailing slash on either side is forgiven: "/p" and "/p/" name the same place.
            return place == f || place == f + "/" || place + "/" == f;
        });
    }
    if (!in.typeFilter.empty()) {
        std::vector<std::string> exts;
        std::size_t start = 0;
        // For "zud;;pts" the pieces are "zud", an empty one that is skipped, and "pts"; start then
        // becomes 9, past the length of 8, and the loop ends.
        while (start <= in.typeFilter.size()) {
            std::size_t end = in.typeFilter.find(';', start);
            if (end == std::string::npos) end = in.typeFilter.size();
            if (end > start) exts.push_back("." + in.typeFilter.substr(start, end - start));
            start = end + 1;
        }
        keep_if([&](const SessionEntry& e) {
            // Only the path is folded, so the extensions in typeFilter have to arrive in lower
            // case.
            const std::string low = ascii_lower(e.path);
            return std::any_of(exts.begin(), exts.end(), [&](const std::string& x) { return low.ends_with(x); });
        });
    }
    if (!in.hiddenDaws.empty())
        keep_if([&](const SessionEntry& e) {
            const Daw* d = daw_for_path(e.path, false);
            // A file that belongs to no known DAW is not hidden by this filter.
            return !d || std::find(in.hiddenDaws.begin(), in.hiddenDaws.end(), d->id) == in.hiddenDaws.end();
        });

    {
        // Taken after the place, type and DAW filters but before the text filter, so typing a
        // search does not change it.
        std::set<int> kinds;
        for (const SessionEntry* e : list) kinds.insert(daw_position(e->path));
        out.dawKinds = static_cast<std::int32_t>(kinds.size());
    }

    if (!in.filter.empty()) {
        std::map<std::string, std::string> dawText;
        keep_if([&](const SessionEntry& e) {
            if (ascii_lower(e.name).find(in.filter) != std::string::npos) return true;
            if (ascii_lower(e.folderName).find(in.filter) != std::string::npos) return true;
            const Daw* d = daw_for_path(e.path, false);
            if (!d) return false;
            auto it = dawText.find(d->id);
            if (it == dawText.end()) it = dawText.emplace(d->id, ascii_lower(daw_kind_text(d->id))).first;
            // The text holds the DAW's whole extension list, so a search for one of its extensions
            // also finds sessions saved under another.
            return it->second.find(in.filter) != std::string::npos;
        });
    }

    {
        std::map<std::string, std::string> firstExt;
        for (const SessionEntry* e : list) {
            const Daw* d = daw_for_path(e->path, false);
            const std::string name = ascii_lower(e->name);
            const std::string key = std::string(d ? d->id : "") + "|" + name;
            const std::string ext = ext_after_dot(e->path);
            // The first extension stays stored. Comparing with it is enough, because if two
            // extensions differ, at least one of them differs from the first.
            auto [it, fresh] = firstExt.emplace(key, ext);
            if (!fresh && it->second != ext) out.ambiguousNames.insert(name);
        }
    }

    const bool newest = in.sort == 1;
    auto time_of = [&](const SessionEntry& e) -> std::int64_t {
        auto it = in.fileTimes.find(scan_key(e.path));
        // A file without a noted time counts as 0 and so falls behind dated files when the newest
        // come first.
        return it == in.fileTimes.end() ? 0 : it->second;
    };
    std::map<std::string, std::int64_t> headerTimes;
    // Times are carried upwards: a project takes its newest session's time, and each header above
    // takes the newest of its projects. Projects at 100 and 200 under one header give it 200.
    if (in.grouped && newest) {
        for (const SessionEntry* e : list) {
            std::int64_t& t = out.folderNewest[ascii_lower(project_dir_of(e->folderPath))];
            t = std::max(t, time_of(*e));
        }
        for (const SessionEntry* e : list) {
            const std::string project = project_dir_of(e->folderPath);
            const std::int64_t t = out.folderNewest[ascii_lower(project)];
            for (const std::string& h : place_in(cache, ctx, project).headers) {
                std::int64_t& ht = headerTimes[ascii_lower(h)];
                ht = std::max(ht, t);
            }
        }
    }

    std::vector<const SessionEntry*> ordered = list;
    if (!in.grouped) {
        struct Key {
            std::int64_t time = 0;
            std::string name, folder, path;
        };
        // Folded keys are made once per entry, as the sort compares each entry many times.
        std::unordered_map<const SessionEntry*, Key> keys;
        keys.reserve(list.size());
        for (const SessionEntry* e : list) {
            Key k;
            if (newest) k.time = time_of(*e);
            k.name = ascii_lower(e->name);
            k.folder = ascii_lower(e->folderPath);
            k.path = ascii_lower(e->path);
            keys.emplace(e, std::move(k));
        }
        std::stable_sort(ordered.begin(), ordered.end(), [&](const SessionEntry* a, const SessionEntry* b) {
            const Key& ka = keys.at(a);
            const Key& kb = keys.at(b);
            if (newest) {
                if (ka.time != kb.time) return ka.time > kb.time;
                // Equal times and names keep their earlier order through the stable sort.
                return natural_less(a->name, b->name);
            }
            return less_by_name(ka.name, kb.name, ka.folder, kb.folder, ka.path, kb.path);
        });
    } else {
        // One key per project folder. headers, leaves and headerTimes run in parallel from the
        // outermost header inwards, and headerTimes is filled only for newest-first order.
        struct FolderKey {
            std::string folder, label;
            std::vector<std::string> headers, leaves;
            std::vector<std::int64_t> headerTimes;
            std::int64_t time = 0;
        };
        std::unordered_map<std::string, FolderKey> fkeys;
        std::unordered_map<const SessionEntry*, const FolderKey*> of;
        for (const SessionEntry* e : list) {
            const std::string project = project_dir_of(e->folderPath);
            auto it = fkeys.find(project);
            if (it == fkeys.end()) {
                FolderKey k;
                const FolderPlace& fp = place_in(cache, ctx, project);
                k.folder = ascii_lower(project);
                k.label = ascii_lower(fp.label);
                for (const std::string& h : fp.headers) {
                    k.headers.push_back(ascii_lower(h));
                    k.leaves.push_back(ascii_lower(path_file(h)));
                    if (newest) {
                        auto ht = headerTimes.find(ascii_lower(h));
                        k.headerTimes.push_back(ht == headerTimes.end() ? 0 : ht->second);
                    }
                }
                if (newest) {
                    auto ft = out.folderNewest.find(k.folder);
                    k.time = ft == out.folderNewest.end() ? 0 : ft->second;
                }
                it = fkeys.emplace(project, std::move(k)).first;
            }
            // Pointing into the map is sound because unordered_map keeps its elements in place
            // when it rehashes.
            of.emplace(e, &it->second);
        }
        std::stable_sort(ordered.begin(), ordered.end(), [&](const SessionEntry* a, const SessionEntry* b) {
            const FolderKey& ka = *of.at(a);
            const FolderKey& kb = *of.at(b);
            // fkeys tells spellings apart, so two keys may stand for one folded folder and count
            // as the same project here. Within it, backups come last and primary sessions first.
            if (&ka == &kb || ka.folder == kb.folder) {
                if (a->isBackup != b->isBackup) return !a->isBackup;
                if (a->isPrimary != b->isPrimary) return a->isPrimary;
                return natural_less(a->name, b->name);
            }
            std::size_t d = 0;
            while (d < ka.headers.size() && d < kb.headers.size() && ka.headers[d] == kb.headers[d]) ++d;
            // One header chain is the start of the other, or both are equal. The shorter one goes
            // first, so a folder's direct projects precede those under its deeper headers.
            if (d == ka.headers.size() || d == kb.headers.size()) {
                if (ka.headers.size() != kb.headers.size()) return ka.headers.size() < kb.headers.size();
                if (newest && ka.time != kb.time) return ka.time > kb.time;
                if (ka.label != kb.label) return natural_less(ka.label, kb.label);
                return natural_less(ka.folder, kb.folder);
            }
            // The first differing header decides, which keeps everything under one header
            // together. Chains [a, a/x] and [a, a/y] differ at d = 1 and are ordered by x and y.
            if (newest && ka.headerTimes[d] != kb.headerTimes[d]) return ka.headerTimes[d] > kb.headerTimes[d];
            if (ka.leaves[d] != kb.leaves[d]) return natural_less(ka.leaves[d], kb.leaves[d]);
            return natural_less(ka.headers[d], kb.headers[d]);
        });
    }

    std::vector<SessionEntry> sorted;
    sorted.reserve(ordered.size());
    // Copied, not moved, because the entries go back to the caller as a cache in their unfiltered
    // order.
    for (const SessionEntry* e : ordered) sorted.push_back(*e);
    LibGroups g = group_library(sorted, in.grouped, ctx);
    out.rows = std::move(g.rows);
    out.buckets = std::move(g.buckets);
    out.rowBucket = std::move(g.rowBucket);
    out.folderCounts = std::move(g.folderCounts);
    out.headerCounts = std::move(g.headerCounts);
    out.headerCountsIn = std::move(g.headerCountsIn);
    out.headerLines = std::move(g.headerLines);
    out.headerKeys = std::move(g.headerKeys);
    out.bucketStarts = std::move(g.bucketStarts);

    out.placeCache = std::move(cache);
    out.entries = std::move(in.entries);
    out.entriesKey = in.entriesKey;
    out.entriesValid = in.entriesValid;
    // A moved-from vector has no specified content, so it is emptied explicitly.
    in.entries.clear();
}

}  // namespace duzeza
