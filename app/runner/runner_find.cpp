/*
 * Searches for audio files that a session or project names but that are not in their place, and
 * decides which found file may be used. `plan_found_for_sessions` works from parsed media lists
 * and gives files to copy and notes per session; `sorvant_found_args` works from project text and
 * gives mapping and note arguments. Both ask a lookup for paths by name, have `decide_missing`
 * judge the hits and have `find_note` word the outcome. `FastIndex` tries the fast search first,
 * then a folder walk whose result it keeps for later names. A file is accepted only when it is the
 * sole candidate left.
 */
#include "app/runner/runner_find.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "common/audiochunks.hpp"
#include "app/state/duzeza_files.hpp"
#include "app/state/duzeza_paths.hpp"
#include "app/platform/fast_search.hpp"
#include "common/rpp_tokens.hpp"
#include "app/runner/runner_media.hpp"

namespace duzeza {

namespace {

std::string lower(const std::string& s) { return name_key(s); }

// Empty pieces are kept, so "a;;b" split at ";" gives three, and an empty text gives one empty
// piece. `parse_media_list` relies on this for its field positions.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = s.find(sep, start);
        if (end == std::string::npos) {
            out.push_back(s.substr(start));
            return out;
        }
        out.push_back(s.substr(start, end - start));
        start = end + 1;
    }
}

// Reads the digits at the start and gives 0 when there are none, as for "-5" or "x". The bound
// lets at most 18 digits in, which stays below the limit of a 64-bit number.
long long leading_number(const std::string& s) {
    long long v = 0;
    std::size_t i = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 100000000000000000LL) v = v * 10 + (s[i++] - '0');
    return v;
}

// Both slash styles and drive letters count on every platform, since a project may come from
// another system. "C:/a.wav" is absolute, but "C:a.wav" is not.
bool absolute_ref(const std::string& r) {
    if (!r.empty() && (r[0] == '/' || r[0] == '\\')) return true;
    return r.size() > 2 && r[1] == ':' && (r[2] == '/' || r[2] == '\\');
}

}  // namespace

bool DiskProbe::exists(const std::string& path) const { return file_exists(path); }

// False means that no search could be made, while true with empty `paths` means that nothing was
// found. Callers treat the two differently: the first gives up the whole search, the second leads
// to a note.
bool FastIndex::find(const std::string& name, std::vector<std::string>& paths) {
    last_walked_ = false;
    quorvel::FastResult r = quorvel::fast_find(name);
    // An empty fast answer is final only when there are no roots to walk; otherwise the walk below
    // gets its turn.
    if (r.ran && r.ok && (!r.paths.empty() || roots_.empty())) {
        paths = std::move(r.paths);
        return true;
    }
    if (roots_.empty()) return false;
    last_walked_ = true;
    // The walk runs once, and later names are answered from its result, so files added afterwards
    // are not seen. It goes at most 6 folders deep and stops after 200000 entries.
    if (!walked_) walked_ = walk_names(roots_, 6, 200000);
    const auto it = walked_->find(name_key(name));
    // The paths are copied because the kept walk must still hold them for the next request.
    paths = it == walked_->end() ? std::vector<std::string>{} : it->second;
    return true;
}

// Files are grouped under their folded names. When the entry limit is reached, the files collected
// so far are returned, with no sign that the walk was cut short.
NameWalk walk_names(const std::vector<std::string>& roots, int max_depth, std::size_t max_entries) {
    namespace fs = std::filesystem;
    NameWalk found;
    std::vector<std::string> walked;
    std::size_t entries = 0;
    for (const std::string& root : roots) {
        if (root.empty()) continue;
        const std::string key = fold_path(root);
        // Skips a root that equals an earlier one or lies below it, because walking it again would
        // list its files twice and turn one hit into several. The slash test keeps "/ab" apart
        // from "/a", and the check on the last character covers the root "/".
        const bool inside = std::any_of(walked.begin(), walked.end(), [&](const std::string& w) {
            return key == w || (key.size() > w.size() && key.compare(0, w.size(), w) == 0 &&
                                (w.back() == '/' || key[w.size()] == '/'));
        });
        if (inside) continue;
        walked.push_back(key);
        std::error_code ec;
        fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
        // An error ends the walk of this root, and the next root is still tried.
        for (; !ec && it != end; it.increment(ec)) {
            // The count runs over all roots together and includes folders as well as files.
            if (++entries > max_entries) return found;
            const fs::directory_entry& e = *it;
            const std::string file = e.path().filename().string();
            std::error_code kind;
            if (e.is_directory(kind)) {
                // Folders starting with a dot are not entered. Entries directly in the root have
                // depth 0, so a `max_depth` of 0 lists just the root's own files.
                if (file.starts_with(".") || it.depth() >= max_depth) it.disable_recursion_pending();
                continue;
            }
            if (e.is_regular_file(kind)) found[name_key(file)].push_back(e.path().string());
        }
    }
    return found;
}

std::vector<std::string> scan_for_name(const std::string& name, const std::vector<std::string>& roots,
                                       int max_depth, std::size_t max_entries) {
    // The walk stores bare file names, so a name with a slash could not match.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos) return {};
    NameWalk walk = walk_names(roots, max_depth, max_entries);
    const auto it = walk.find(name_key(name));
    return it == walk.end() ? std::vector<std::string>{} : std::move(it->second);
}

// Adds the folder two levels up, so for "/m/Show/Song.rpp" the search also covers "/m" and the
// neighbours of "Show". The file system root is left out, as it would mean walking the whole disk.
std::vector<std::string> find_roots(const std::vector<std::string>& places, const std::string& file) {
    std::vector<std::string> roots = places;
    const std::string above = path_dir(path_dir(file));
    if (!above.empty() && above != "/") roots.push_back(above);
    return roots;
}

long long FastIndex::frames(const std::string& path) { return audio_file_frames(path); }

// The result is for comparing paths, not for opening them: "C:\Audio\" becomes "c:/audio". Letters
// outside ASCII keep their case, and a lone "/" is kept.
std::string fold_path(const std::string& path) {
    std::string k = path;
    for (char& c : k) {
        if (c == '\\') c = '/';
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    while (k.size() > 1 && k.back() == '/') k.pop_back();
    return k;
}

// A line holds MEDIA, the state, the recorded length, the measured frames, the name and the path,
// separated by tabs. Lines with fewer than six fields, another state or an empty name are skipped
// without an error.
std::vector<MediaListEntry> parse_media_list(const std::string& text) {
    std::vector<MediaListEntry> out;
    for (std::string line : split(text, '\n')) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("MEDIA\t", 0) != 0) continue;
        std::vector<std::string> f = split(line, '\t');
        if (f.size() < 6 || (f[1] != "present" && f[1] != "missing") || f[4].empty()) continue;
        MediaListEntry e;
        e.present = f[1] == "present";
        e.recorded_length = leading_number(f[2]);
        // A length of 0, or one that is no number, becomes -1 for unknown, and `decide_missing`
        // then compares no lengths.
        if (e.recorded_length < 1) e.recorded_length = -1;
        e.measured_frames = leading_number(f[3]);
        e.name = f[4];
        e.path = f[5];
        out.push_back(std::move(e));
    }
    return out;
}

long long audio_file_frames(const std::string& path) { return common::header_frames(path); }

// A reference is reported only when the file is absent from each place tried: the reference
// itself, then its bare name beside the project. For a backup, both are also tried from the folder
// above.
std::vector<MissingRef> rpp_missing_files(const std::vector<std::string>& refs, const std::string& project_path,
                                          const PathProbe& probe) {
    std::vector<MissingRef> out;
    const std::string folder = path_dir(project_path);
    const std::string file = lower(path_file(project_path));
    const std::string folder_name = path_file(folder);
    std::string backup_parent;
    // The 8 is the length of ".rpp-bak", and a name must stand before it. Such backups sit one
    // folder below the project, so their relative references start from the parent.
    bool has_backup_parent = file.size() > 8 && file.compare(file.size() - 8, 8, ".rpp-bak") == 0 &&
                             (folder_name == "Backups" || folder_name == "AutoSaves");
    if (has_backup_parent) backup_parent = path_dir(folder);
    for (const std::string& ref : refs) {
        if (ref.empty()) continue;
        bool absolute = absolute_ref(ref);
        if (probe.exists(absolute ? ref : join_path(folder, ref))) continue;
        if (!absolute && has_backup_parent && probe.exists(join_path(backup_parent, ref))) continue;
        const std::string name = path_file(ref);
        if (name.empty()) continue;
        if (probe.exists(join_path(folder, name))) continue;
        if (has_backup_parent && probe.exists(join_path(backup_parent, name))) continue;
        out.push_back({ref, name});
    }
    return out;
}

// With `search_on` false, the decision comes back with its default kind and no candidates.
FindDecision decide_missing(const std::string& name, long long expected_frames, bool search_on,
                            const std::vector<FindCandidate>& candidates, const std::string& skip_folder) {
    FindDecision d;
    d.name = name;
    d.expected_frames = expected_frames;
    if (!search_on) return d;
    if (candidates.empty()) {
        d.kind = FindKind::none_found;
        return d;
    }
    const std::string skip = skip_folder.empty() ? std::string() : fold_path(skip_folder);
    std::vector<const FindCandidate*> kept;
    for (const FindCandidate& c : candidates) {
        if (c.path.empty()) continue;
        if (!skip.empty()) {
            const std::string k = fold_path(c.path);
            // Files below the skipped folder don't count as hits. The slash test keeps
            // "/out2/a.wav" when "/out" is skipped.
            if (k.size() > skip.size() && k.compare(0, skip.size(), skip) == 0 && k[skip.size()] == '/') continue;
        }
        kept.push_back(&c);
        d.candidates.push_back(c.path);
    }
    if (kept.empty()) {
        d.kind = FindKind::none_found;
    } else if (kept.size() > 1) {
        d.kind = FindKind::several;
    } else if (expected_frames <= 0 || expected_frames == kept[0]->frames) {
        // An unknown expected length accepts the sole candidate. A known one must match exactly:
        // 48000 recorded against 47999 read is a difference.
        d.kind = FindKind::found_one;
        d.path = kept[0]->path;
    } else {
        d.kind = FindKind::length_differs;
        // This may be negative, which `find_note` words as a length that could not be read.
        d.found_frames = kept[0]->frames;
    }
    return d;
}

std::string find_note(const FindDecision& d, const std::string& noun, const std::string& copied_into,
                      std::size_t max_folders) {
    const std::string q = "\"" + d.name + "\"";
    const std::string w =
        noun == "session" ? " was not in the session's folders" : " was not where the " + noun + " names the file";
    const std::string covers = d.walked ? " in the folders searched near the " + noun : " on the drives Fast search covers";
    switch (d.kind) {
    case FindKind::found_one: {
        // The length is mentioned only when one was recorded and therefore compared.
        std::string t = d.expected_frames < 1 ? "," : ", with the length the " + noun + " records,";
        return q + w + ". One file of that name is" + covers + ", in " + path_dir(d.path) + t +
               " and that file was copied into " + copied_into + ".";
    }
    case FindKind::several: {
        const std::size_t n = d.candidates.size();
        // Caps the list: with 11 candidates and a limit of 8, eight folders are named and the text
        // ends in "and 3 more folders".
        const std::size_t shown = n < max_folders ? n : max_folders;
        std::string folders;
        for (std::size_t i = 0; i < shown; ++i) folders += (i ? "; " : "") + path_dir(d.candidates[i]);
        if (n > shown) folders += "; and " + std::to_string(n - shown) + " more folders";
        return q + w + " and stays offline: " + std::to_string(n) + " files of that name are" + covers +
               ", and none was copied. The " + std::to_string(n) + " files are in " + folders + ".";
    }
    case FindKind::none_found:
        return q + w + " and stays offline. No file of that name is" + covers + ".";
    case FindKind::length_differs: {
        std::string l = d.found_frames < 0 ? "the length of that file could not be read."
                                           : "the file holds " + std::to_string(d.found_frames) + ".";
        return q + w + " and stays offline. One file of that name is" + covers + ", in " +
               (d.candidates.empty() ? std::string() : path_dir(d.candidates.front())) +
               ", and that file was not copied: the " + noun + " records a length of " +
               std::to_string(d.expected_frames) + " samples and " + l;
    }
    default:
        return "";
    }
}

// Gives "from=to", or an empty text when no unambiguous mapping can be written. An equals sign in
// `from` would blur where it ends, and another reference that begins with `from` would be caught
// too if it were matched as a prefix.
std::string sorvant_map_value(const std::string& from, const std::string& to, const std::vector<std::string>& refs) {
    if (from.empty() || to.empty() || from.find('=') != std::string::npos) return "";
    for (const std::string& r : refs)
        if (r != from && r.compare(0, from.size(), from) == 0) return "";
    return from + "=" + to;
}

// Two caches keep the work down: `found` holds the paths per name, and `decisions` the outcome per
// name and recorded length.
FoundPlan plan_found_for_sessions(const std::vector<SessionMedia>& sessions, const std::vector<std::string>& skip_names,
                                  const std::string& skip_folder, NameLookup& lookup) {
    FoundPlan plan;
    // The notes share their index with `sessions`, so each session has a list even if it stays
    // empty.
    plan.notes.assign(sessions.size(), {});
    std::map<std::string, FindDecision> decisions;
    std::map<std::string, std::vector<std::string>> found;
    std::set<std::string> walked;
    std::set<std::string> listed;
    // These names are compared with folded ones, so the caller must pass them folded already.
    const std::set<std::string> skipped(skip_names.begin(), skip_names.end());
    for (std::size_t s = 0; s < sessions.size(); ++s) {
        std::set<std::string> seen;
        for (const MediaListEntry& e : sessions[s].media) {
            if (e.present) continue;
            const std::string key_name = lower(e.name);
            // A name is handled once per session, however many entries carry it.
            if (skipped.count(key_name) || !seen.insert(key_name).second) continue;
            // Two entries of one name with lengths 1000 and 2000 share a search but get separate
            // decisions, because the found file can match at most one of them.
            const std::string key = key_name + "|" + std::to_string(e.recorded_length);
            auto it = decisions.find(key);
            if (it == decisions.end()) {
                auto paths = found.find(key_name);
                if (paths == found.end()) {
                    ++plan.searches;
                    std::vector<std::string> hits;
                    // One failed lookup gives up the whole plan. The files and notes gathered so
                    // far are dropped, and just the search count and the failure flag are
                    // returned.
                    if (!lookup.find(e.name, hits)) {
                        FoundPlan failed;
                        failed.notes.assign(sessions.size(), {});
                        failed.searches = plan.searches;
                        failed.search_failed = true;
                        return failed;
                    }
                    paths = found.emplace(key_name, std::move(hits)).first;
                    // `walked` describes the latest search, so the answer is stored per name for
                    // decisions made later from the cached paths.
                    if (lookup.walked()) walked.insert(key_name);
                }
                std::vector<FindCandidate> candidates;
                for (const std::string& p : paths->second)
                    candidates.push_back({p, paths->second.size() == 1 ? lookup.frames(p) : -1});
                FindDecision d = decide_missing(e.name, e.recorded_length, true, candidates, skip_folder);
                d.walked = walked.count(key_name) > 0;
                // The file is listed once per name, even when several sessions accept it.
                if (d.kind == FindKind::found_one && listed.insert(key_name).second) plan.files.push_back({e.name, d.path});
                it = decisions.emplace(key, std::move(d)).first;
            }
            // A cached decision still yields a note, so every session that lacks the file is told
            // about it.
            std::string note = find_note(it->second, "session", "the project's media folder", 8);
            if (!note.empty()) plan.notes[s].push_back(std::move(note));
        }
    }
    return plan;
}

std::vector<std::string> sorvant_found_args(const std::string& project_text, const std::string& project_path,
                                            const std::string& skip_folder, const PathProbe& probe,
                                            NameLookup& lookup, std::size_t max_names) {
    const std::vector<std::string> refs = rpp_media_refs(project_text);
    const std::vector<MissingRef> missing = rpp_missing_files(refs, project_path, probe);
    if (missing.empty() || max_names == 0) return {};
    // Counts references per folded name: "a/kick.wav" and "b/kick.wav" make two for "kick.wav",
    // and the loop below then maps neither.
    std::map<std::string, int> occurs;
    for (const MissingRef& m : missing) ++occurs[lower(m.name)];
    std::vector<std::string> args;
    std::set<std::string> taken;
    for (const MissingRef& m : missing) {
        // The cap counts distinct names looked up, not arguments produced.
        if (taken.size() >= max_names) break;
        const std::string key = lower(m.name);
        if (!taken.insert(key).second) continue;
        std::vector<std::string> hits;
        // A failed lookup also drops the arguments built for earlier names, so the result is never
        // half a search.
        if (!lookup.find(m.name, hits)) return {};
        std::vector<FindCandidate> candidates;
        for (const std::string& p : hits) candidates.push_back({p, -1});
        // Project references carry no length, so -1 turns the comparison off and a sole candidate
        // is accepted by name.
        FindDecision d = decide_missing(m.name, -1, true, candidates, skip_folder);
        d.walked = lookup.walked();
        if (d.kind == FindKind::found_one) {
            if (occurs[key] > 1) continue;  // one found file is never given to two references
            // All references are passed, not just the missing ones, so that a mapping can't catch
            // a file that is in its place.
            std::string value = sorvant_map_value(m.ref, d.path, refs);
            // Without a mapping there is no note either, since its text would say that the file
            // was copied.
            if (value.empty()) continue;
            args.push_back("--map");
            args.push_back(value);
        }
        std::string note = find_note(d, "project", "the session's Audio Files folder", 8);
        if (!note.empty()) {
            args.push_back("--media-note");
            args.push_back(note);
        }
    }
    return args;
}

// Collects the references in the order they first appear, without repeats.
std::vector<std::string> rpp_media_refs(const std::string& text) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const std::string& raw : split(text, '\n')) {
        std::size_t i = 0;
        while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t')) ++i;
        // Six characters are "FILE " and at least one of the value; the space keeps longer
        // keywords that begin with FILE out.
        if (raw.size() - i < 6 || raw.compare(i, 5, "FILE ") != 0) continue;
        i += 5;
        const std::optional<common::RppToken> ref = common::next_rpp_token(raw, i);
        // A value whose quote is not closed on its line is skipped, as its end can't be known.
        if (!ref || !ref->closed || ref->text.empty()) continue;
        std::string value(ref->text);
        if (!seen.insert(value).second) continue;
        out.push_back(std::move(value));
    }
    return out;
}

std::string rpp_media_path(const std::string& dir, const std::string& ref) {
    return absolute_ref(ref) ? ref : join_path(dir, ref);
}

}  // namespace duzeza
