/*
 * Searches disks and file lists for DAW project files. Find runs and listing runs share walk_tree
 * and count_file, steered by one FindContext: a find run tallies hits per folder in places, which
 * report_progress merges, filters and sorts for the callback, while a listing run appends plain
 * paths to collected. In a find run, walk_and_note records finished trees so that a later, wider
 * walk passes over them. project_files_on picks the file index or a walk for each place and joins
 * both results.
 */
#include "app/library/library_finder.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <set>

#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_sniff.hpp"
#include "app/platform/fast_search.hpp"
#include "app/state/library_entry.hpp"
#include "app/library/library_skip.hpp"
#include "app/state/duzeza_paths.hpp"
#include "common/files.hpp"

namespace quorvel {
namespace {

using Clock = std::chrono::steady_clock;

// The key a folder is known by: folded only where the file system ignores case.
std::string fold(const std::string& s) { return duzeza::paths_fold_case() ? duzeza::ascii_lower(s) : s; }

std::string slashed(std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// A link to a folder has both flags set, since folder describes the target and link the entry
// itself.
struct Entry {
    std::string name;
    bool folder = false;
    bool link = false;
};

// The entries of a folder in the system's order; a refusal for lack of permission reads as an
// empty folder. False when the folder cannot be opened for any other reason.
bool list_folder(const std::string& path, std::vector<Entry>& out) {
    out.clear();
    DIR* d = opendir(path.c_str());
    if (!d) return errno == EACCES || errno == EPERM;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        Entry en;
        en.name = name;
        const std::string full = common::join_path(path, name);
        struct stat ls {};
        if (lstat(full.c_str(), &ls) == 0) en.link = S_ISLNK(ls.st_mode);
        struct stat st {};
        // stat follows links where lstat does not. When it fails, as on a broken link, the entry
        // stays a non-folder and walk_tree hands its name to count_file.
        en.folder = stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        out.push_back(std::move(en));
    }
    closedir(d);
    return true;
}

bool is_folder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string stem_of(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    // A dot in first place starts a hidden name, not an extension, so such a name is kept whole;
    // "Song.v2.x" gives "Song.v2".
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// State of one run. The stop flag and the callback are held by reference, so both must outlive the
// context.
struct FindContext {
    std::vector<std::string> roots;
    bool every_daw = false;
    const std::atomic<bool>& stop;
    const FindCallback& on_progress;
    bool listing = false;
    std::map<std::string, FindHit> places;
    // Used only when listing is set; it then points to the caller's result vector.
    std::vector<std::string>* collected = nullptr;
    std::string home;
    // Folded paths of trees walked to the end; walk_tree does not enter them again.
    std::set<std::string> walked;
    FindProgress progress;
    Clock::time_point last_report = Clock::now();

    FindContext(const std::atomic<bool>& s, const FindCallback& cb) : stop(s), on_progress(cb) {}
    bool stopped() const { return stop.load(std::memory_order_relaxed); }
};

void report_progress(FindContext& c, bool force) {
    const Clock::time_point now = Clock::now();
    // Unforced reports come at least 250 ms apart, because each one regroups and sorts all hits so
    // far.
    if (!force && now - c.last_report < std::chrono::milliseconds(250)) return;
    c.last_report = now;
    std::map<std::string, std::vector<const FindHit*>> groups;
    // The groups point into places, which must not change until the merge below is done.
    for (const auto& [folder, hit] : c.places) groups[duzeza::parent_folder(folder)].push_back(&hit);
    std::map<std::string, FindHit> merged;
    for (const auto& [parent, members] : groups) {
        // Three or more sibling folders with hits are shown as their parent, unless it is too
        // general. Siblings A, B and C in /x/work with 2, 1 and 4 files become /x/work with 7;
        // with only A and B, each stays on its own.
        if (members.size() >= 3 && !duzeza::too_general(parent, c.home)) {
            FindHit& h = merged[parent];
            h.folder = parent;
            for (const FindHit* m : members) {
                h.total += m->total;
                for (const auto& [daw, n] : m->by_daw) h.by_daw[daw] += n;
            }
        } else {
            for (const FindHit* m : members) {
                FindHit& h = merged[m->folder];
                h.folder = m->folder;
                // Adds instead of assigning, because the folder may already be here as the merged
                // parent of another group: 2 files of its own and three children with 1 each make
                // 5.
                h.total += m->total;
                for (const auto& [daw, n] : m->by_daw) h.by_daw[daw] += n;
            }
        }
    }
    std::set<std::string> all;
    for (const auto& [folder, hit] : merged) all.insert(fold(folder));
    std::vector<FindHit> hits;
    const std::string home = fold(c.home);
    for (auto& [folder, hit] : merged) {
        bool covered = false;
        std::string up = duzeza::parent_folder(folder);
        while (!up.empty()) {
            if (all.count(fold(up))) {
                covered = true;
                break;
            }
            const std::string next = duzeza::parent_folder(up);
            // Ends the climb where a folder is its own parent, which would otherwise loop for
            // ever.
            if (next == up) break;
            up = next;
        }
        if (covered) continue;
        // The home folder, "/" and a bare drive such as "C:/" are too wide to offer as a project
        // folder.
        if (fold(folder) == home || folder == "/" || (folder.size() == 3 && folder[1] == ':')) continue;
        if (std::any_of(c.roots.begin(), c.roots.end(),
                        [&](const std::string& r) { return duzeza::same_or_inside(folder, r); }))
            continue;
        hits.push_back(hit);
    }
    // Folders that differ only in letter case compare equal on the same total; the stable sort
    // keeps them in the map's order.
    std::stable_sort(hits.begin(), hits.end(), hit_before);
    // The callback runs on the walking thread, so the walk waits until it returns.
    c.on_progress(c.progress, hits);
}

void count_file(FindContext& c, const std::string& folder, const std::string& name) {
    const std::string path = common::join_path(folder, name);
    const duzeza::Daw* daw = duzeza::daw_for_path(path, c.every_daw);
    if (!daw) return;
    // Listing returns before the backup checks and the tallies: backups are collected too, and
    // places and found stay untouched.
    if (c.listing) {
        if (c.collected) c.collected->push_back(path);
        return;
    }
    const std::string id = daw->id;
    if (id == "protools") {
        // For this id the extension alone decides, and the backup check is not asked.
        if (duzeza::ext_lower(path) != ".zud") return;
    } else if (duzeza::is_backup_for(id, path)) {
        return;
    }
    std::string place = folder;
    // A folder named like the file is taken as that one project's own folder, so the hit goes to
    // its parent: /x/work/Song/Song.ext counts for /x/work. Letter case is ignored, and a missing
    // or too general parent leaves the hit where it is.
    if (duzeza::ascii_lower(duzeza::last_component(folder)) == duzeza::ascii_lower(stem_of(name))) {
        const std::string parent = duzeza::parent_folder(folder);
        if (!parent.empty() && !duzeza::too_general(parent, c.home)) place = parent;
    }
    FindHit& h = c.places[place];
    h.folder = place;
    ++h.total;
    ++h.by_daw[id];
    ++c.progress.found;
}

// Walks depth first with its own stack, so deep trees cannot exhaust the call stack. The stop flag
// is read between folders; a folder already begun is finished first.
void walk_tree(FindContext& c, const std::string& start) {
    std::vector<std::string> stack{duzeza::trim_slashes(start)};
    std::vector<Entry> entries;
    while (!stack.empty() && !c.stopped()) {
        const std::string f = std::move(stack.back());
        stack.pop_back();
        // Stands before the listing so that a finished tree is neither read nor counted twice, as
        // when the home walk reaches the Documents folder walked before it.
        if (c.walked.count(fold(f))) continue;
        if (!list_folder(f, entries)) continue;
        c.progress.folder = f;
        ++c.progress.folders;
        std::vector<std::string> next;
        for (const Entry& e : entries) {
            if (!e.folder) {
                count_file(c, f, e.name);
                continue;
            }
            // Linked folders are not entered, which avoids endless cycles and second counts.
            // Linked files were already counted above, and the start folder itself may be a link.
            if (e.link) continue;
            const std::string low = duzeza::ascii_lower(e.name);
            if (duzeza::skip_folder(low, c.listing, f == "/")) continue;
            // A listing of "/" leaves the mounted volumes out, the same rule project_files_on
            // applies to indexed paths.
            if (c.listing && f == "/" && low == "volumes") continue;
            next.push_back(common::join_path(f, e.name));
        }
        // Pushed in reverse so that the first subfolder is popped first and the system's order is
        // kept.
        for (auto it = next.rbegin(); it != next.rend(); ++it) stack.push_back(std::move(*it));
        report_progress(c, false);
    }
}

void count_indexed(FindContext& c, const std::vector<std::string>& files) {
    for (const std::string& given : files) {
        const std::string p = slashed(given);
        const std::size_t slash = p.rfind('/');
        // Without a slash there is no folder to credit, and after a final slash there is no file
        // name.
        if (slash == std::string::npos || slash + 1 == p.size()) continue;
        // For a file directly in the root, such as "/a.x", the part before the slash is empty, so
        // the folder is named outright.
        const std::string folder = slash == 0 ? std::string("/") : p.substr(0, slash);
        // A walk drops skipped folders on its way down; a listed path was never walked, so its
        // whole folder path is tested here.
        if (duzeza::skips_path(folder, false)) continue;
        count_file(c, folder, p.substr(slash + 1));
    }
}

void finish_run(FindContext& c) {
    c.progress.folder.clear();
    // The closing fields are set before the forced report, which is the one call that carries
    // done, also after a stop.
    c.progress.done = true;
    c.progress.stopped = c.stopped();
    report_progress(c, true);
}

void setup_find(FindContext& c, const std::vector<std::string>& roots, bool every_daw) {
    for (const std::string& r : roots) c.roots.push_back(duzeza::trim_slashes(r));
    c.every_daw = every_daw;
    c.home = duzeza::home_folder();
}

void walk_and_note(FindContext& c, const std::string& folder) {
    walk_tree(c, folder);
    // A stopped walk is not noted, since part of its tree was never read. The key is the path as
    // given, so it should have the form walk_tree builds, without a trailing slash.
    if (!c.stopped()) c.walked.insert(fold(folder));
}

}  // namespace

std::vector<std::string> catalogue_exts() {
    std::vector<std::string> exts;
    for (int i = 0; i < duzeza::daw_count(); ++i) {
        const std::string field = duzeza::daw_at(i).exts;
        std::size_t start = 0;
        while (start <= field.size()) {
            std::size_t end = field.find(' ', start);
            if (end == std::string::npos) end = field.size();
            // Skips the empty pieces that doubled or outer spaces leave. An extension shared by
            // two entries appears twice in the result.
            if (end > start) exts.push_back(field.substr(start, end - start));
            start = end + 1;
        }
    }
    return exts;
}

// Walked in this order before the rest of the home folder, so early reports can already show hits.
// Spellings such as "REAPER" and "Reaper" may name one folder where case is ignored; the folded
// keys in walked then stop the second walk.
const std::vector<std::string> LIKELY_FOLDERS = {
    "Documents", "Music",    "Desktop",    "Pro Tools", "REAPER",   "REAPER Projects", "Reaper",         "Cubase",
    "Ableton",   "Logic",    "Studio One", "Sessions",  "Projects", "Audio Projects",  "Recording", "Recordings"};
const std::vector<std::string> MOUNT_FOLDERS = {"/Volumes", "/mnt", "/media"};

std::vector<std::string>& mount_folders() {
    // Copied from MOUNT_FOLDERS at the first call and kept for the whole process, so a change made
    // through the reference lasts for later runs. There is no lock around it.
    static std::vector<std::string> folders = MOUNT_FOLDERS;
    return folders;
}

bool hit_before(const FindHit& a, const FindHit& b) {
    // Larger totals first, so 10 comes before 3; on a tie "/a" comes before "/B" because case is
    // ignored.
    if (a.total != b.total) return a.total > b.total;
    return duzeza::ascii_lower(a.folder) < duzeza::ascii_lower(b.folder);
}

void find_project_folders(const std::vector<std::string>& roots, bool every_daw, const std::atomic<bool>& stop,
                          const FindCallback& on_progress) {
    FindContext c(stop, on_progress);
    setup_find(c, roots, every_daw);
    if (!c.home.empty()) {
        for (const std::string& name : LIKELY_FOLDERS) {
            if (c.stopped()) break;
            const std::string candidate = c.home + "/" + name;
            if (is_folder(candidate)) walk_and_note(c, candidate);
        }
        // The whole home folder comes after its likely subfolders and passes over those already
        // noted.
        if (!c.stopped()) walk_and_note(c, c.home);
    }
    std::vector<std::string> volumes;
    std::vector<Entry> entries;
    for (const std::string& m : mount_folders()) {
        // A mount folder this system lacks is no error; the next one is tried.
        if (!list_folder(m, entries)) continue;
        for (const Entry& e : entries)
            if (e.folder) volumes.push_back(duzeza::trim_slashes(common::join_path(m, e.name)));
    }
    for (const std::string& v : volumes) {
        if (c.stopped()) break;
        walk_and_note(c, v);
    }
    finish_run(c);
}

void find_with_index(const std::vector<std::string>& files, const std::vector<std::string>& roots, bool every_daw,
                     const std::atomic<bool>& stop, const FindCallback& on_progress) {
    FindContext c(stop, on_progress);
    setup_find(c, roots, every_daw);
    count_indexed(c, files);
    // Forced, so that the indexed hits are shown before the slower walks begin. The walks then add
    // to the same places.
    report_progress(c, true);
    for (const std::string& v : uncovered_roots()) {
        if (c.stopped()) break;
        walk_and_note(c, v);
    }
    finish_run(c);
}

void find_from_paths(const std::vector<std::string>& files, const std::vector<std::string>& roots, bool every_daw,
                     const FindCallback& on_progress) {
    // Nothing can stop this run, but the context needs a flag to refer to; it is declared first so
    // that it outlives the context.
    const std::atomic<bool> never{false};
    FindContext c(never, on_progress);
    setup_find(c, roots, every_daw);
    count_indexed(c, files);
    finish_run(c);
}

std::vector<std::string> uncovered_roots() {
    std::vector<std::string> out;
    std::vector<Entry> entries;
    if (!list_folder("/Volumes", entries)) return out;
    // Entries that are links are left out, as they lead to a tree that has its own place
    // elsewhere.
    for (const Entry& e : entries)
        if (e.folder && !e.link) out.push_back(duzeza::trim_slashes(common::join_path("/Volumes", e.name)));
    return out;
}

// Sorts each root into "walk" or "index", takes the index's files for the latter, then walks the
// rest. Paths are compared in lower case throughout, while the results keep their own spelling.
std::vector<std::string> project_files_on(const std::vector<std::string>& roots, bool every_daw,
                                          const std::atomic<bool>& stop) {
    auto trimmed = [](std::string s) {
        while (s.size() > 3 && s.back() == '/') s.pop_back();
        return s;
    };
    std::vector<std::string> keys;
    for (const std::string& r : roots) keys.push_back(duzeza::ascii_lower(slashed(r)));
    std::vector<std::string> volumes;
    for (const std::string& v : uncovered_roots()) volumes.push_back(trimmed(duzeza::ascii_lower(v)));
    const FastState state = fast_state();
    const bool usable = state.running && state.ready;
    std::vector<std::string> walk;
    for (std::size_t i = 0; i < roots.size(); ++i)
        if (!usable || std::find(volumes.begin(), volumes.end(), trimmed(keys[i])) != volumes.end())
            walk.push_back(roots[i]);
    auto under = [](const std::string& low, const std::string& key) {
        // The added slash makes the match end at a folder border: "/a/b" holds "/a/b/c" but not
        // "/a/bc".
        const std::string prefix = !key.empty() && key.back() == '/' ? key : key + "/";
        return low.compare(0, prefix.size(), prefix) == 0;
    };
    std::vector<std::string> result;
    if (usable) {
        const FastResult list = fast_list(catalogue_exts());
        // Runs parallel to list.paths, so lows[k] is the lowered form of paths[k]; the loop below
        // relies on the shared index.
        std::vector<std::string> lows;
        if (list.ok)
            for (const std::string& p : list.paths) lows.push_back(duzeza::ascii_lower(slashed(p)));
        for (std::size_t i = 0; i < roots.size(); ++i) {
            if (std::find(walk.begin(), walk.end(), roots[i]) != walk.end()) continue;
            if (!list.ok) {
                // A failed listing sends the remaining roots to the walk.
                walk.push_back(roots[i]);
            } else if (fast_kind() == 2) {
                // For this kind, a root without a single indexed path is taken as not covered and
                // is walked instead of being reported empty.
                if (std::none_of(lows.begin(), lows.end(), [&](const std::string& l) { return under(l, keys[i]); }))
                    walk.push_back(roots[i]);
            }
        }
        if (list.ok) {
            std::vector<std::string> walkLows;
            // Built only after walk has its final content, because it decides which indexed paths
            // are left to the walk.
            for (const std::string& w : walk) walkLows.push_back(duzeza::ascii_lower(slashed(w)));
            for (std::size_t k = 0; k < list.paths.size(); ++k) {
                const std::string t = slashed(list.paths[k]);
                const std::string& l = lows[k];
                const bool claimed = std::any_of(keys.begin(), keys.end(), [&](const std::string& key) {
                    const std::string prefix = !key.empty() && key.back() == '/' ? key : key + "/";
                    // The root "/" would match every absolute path; files on volumes belong to it
                    // only if another root claims them.
                    if (prefix == "/" && l.starts_with("/volumes/")) return false;
                    return under(l, key);
                });
                if (!claimed) continue;
                // The walk below will find these files itself. With "/a" from the index and "/a/b"
                // walked, files under "/a/b" would otherwise be listed twice.
                if (std::any_of(walkLows.begin(), walkLows.end(), [&](const std::string& w) { return under(l, w); }))
                    continue;
                const std::size_t slash = t.rfind('/');
                if (slash == std::string::npos) continue;
                if (duzeza::skips_path(t.substr(0, slash), true)) continue;
                result.push_back(t);
            }
        }
    }
    if (!walk.empty() && !stop.load()) {
        // walk_tree reports in listing runs too, and calling an empty std::function throws, so a
        // callback that does nothing stands in. It has a name because the context keeps only a
        // reference.
        const FindCallback none = [](const FindProgress&, const std::vector<FindHit>&) {};
        FindContext c(stop, none);
        // setup_find is not needed: count_file returns in listing mode before it looks at home,
        // and the reports that use roots go nowhere.
        c.every_daw = every_daw;
        c.listing = true;
        c.collected = &result;
        for (const std::string& r : walk) {
            if (c.stopped()) break;
            // Calls walk_tree directly, so nothing is noted as walked and overlapping roots can
            // yield the same file twice. A stop leaves the files gathered so far in the result.
            walk_tree(c, r);
        }
    }
    return result;
}

}  // namespace quorvel
