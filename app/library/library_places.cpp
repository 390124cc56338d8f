/*
 * Works out from the text of a path where a folder stands in the library. make_place_ctx
 * normalises the places once; root_of_path then picks the place for a path, and
 * compute_folder_place splits what lies beneath it into headers and a label. Drive-letter and
 * volume paths bypass the places and hang from their drive root instead. The trail and indent
 * functions follow the same split between drive paths and place paths.
 */
#include "app/library/library_places.hpp"

#include <algorithm>

#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_paths.hpp"
#include "app/state/library_entry.hpp"

namespace duzeza {
namespace {

// Paths are folded only where the file system ignores case.
std::string key_of(const std::string& s) { return paths_fold_case() ? ascii_lower(s) : s; }

std::string slashed(std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// Stops at one character, so "/" itself survives.
void trim_trailing(std::string& s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
}

// Empty pieces are dropped, so "/a//b/" gives a and b.
std::vector<std::string> pieces(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= s.size()) {
        std::size_t end = s.find('/', start);
        if (end == std::string::npos) end = s.size();
        if (end > start) out.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

bool starts_under(const std::string& path, const std::string& root) {
    // The added slash lets "/P" hold "/P/x" but not "/Px" or "/P" itself. For the root "/" the
    // prefix becomes "//", so ordinary paths do not count as under it.
    const std::string prefix = key_of(root) + "/";
    return key_of(path).compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

PlaceCtx make_place_ctx(const std::vector<std::string>& places, const std::string& library_root) {
    PlaceCtx ctx;
    for (const std::string& p : places) {
        std::string s = slashed(p);
        trim_trailing(s);
        if (s.empty()) continue;
        // Keys and places are pushed together, as root_of_path uses one index for both.
        ctx.keys.push_back(key_of(s));
        ctx.places.push_back(std::move(s));
    }
    ctx.defaultRoot = slashed(library_root);
    return ctx;
}

std::string root_of_path(const PlaceCtx& ctx, const std::string& path) {
    const std::string key = key_of(slashed(path));
    // An index equal to the size means that no place has matched yet.
    std::size_t best = ctx.places.size();
    for (std::size_t i = 0; i < ctx.keys.size(); ++i) {
        const std::string& k = ctx.keys[i];
        // A prefix counts only at a folder boundary: the next character is a slash, or the place
        // ends in one, as "/" does.
        const bool match = k == key || (k.size() < key.size() && key.compare(0, k.size(), k) == 0 &&
                                        (k.back() == '/' || key[k.size()] == '/'));
        // Strictly longer, so the first of two equal places wins.
        if (match && (best == ctx.places.size() || k.size() > ctx.keys[best].size())) best = i;
    }
    return best == ctx.places.size() ? ctx.defaultRoot : ctx.places[best];
}

std::string drive_root_of(const std::string& path) {
    // The mask turns a lower-case letter into upper case, so "c:/a" and "C:/a" share the root
    // "C:".
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z')))
        return std::string(1, static_cast<char>(path[0] & ~0x20)) + ":";
    // "/Volumes/" is 9 characters long, so a path must be longer to name a volume.
    if (path.size() > 9 && path.compare(0, 9, "/Volumes/") == 0) {
        const std::size_t slash = path.find('/', 9);
        return slash == std::string::npos ? path : path.substr(0, slash);
    }
    return {};
}

FolderPlace compute_folder_place(const PlaceCtx& ctx, const std::string& folder) {
    FolderPlace fp;
    std::string path = slashed(folder);
    const std::string drive = drive_root_of(path);
    if (!drive.empty()) {
        trim_trailing(path);
        // The folder is the drive root itself, such as "C:/" after trimming, so it has a label and
        // no headers.
        if (path.size() <= drive.size()) {
            fp.label = drive;
            return fp;
        }
        const std::vector<std::string> parts = pieces(path.substr(drive.size()));
        if (parts.empty()) {
            fp.label = drive;
            return fp;
        }
        std::string h = drive;
        fp.headers.push_back(h);
        // h grows by one piece at a time: "C:/a/b/c" gives the headers C:, C:/a and C:/a/b. The
        // last piece is left for the label.
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) fp.headers.push_back(h += "/" + parts[i]);
        fp.header = fp.headers.back();
        fp.label = parts.back();
        return fp;
    }
    std::string root = slashed(root_of_path(ctx, path));
    trim_trailing(path);
    trim_trailing(root);
    // Covers a missing root, the root itself and a folder outside it; these get their own name as
    // label. The length test also keeps the substr below in range.
    if (root.empty() || path.size() <= root.size() + 1 || !starts_under(path, root)) {
        fp.label = path_file(path);
        return fp;
    }
    const std::vector<std::string> parts = pieces(path.substr(root.size() + 1));
    if (parts.size() <= 1) {
        fp.label = parts.empty() ? path_file(path) : parts[0];
        return fp;
    }
    // Headers start from the place as it was given, so its letter case wins over the folder's.
    std::string h = root;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) fp.headers.push_back(h += "/" + parts[i]);
    fp.header = fp.headers.back();
    fp.label = parts.back();
    return fp;
}

std::string section_key_for(const std::string& daw, const std::string& path) { return daw + "|" + path; }

std::pair<std::string, std::string> split_section_key(const std::string& key) {
    const std::size_t bar = key.find('|');
    if (bar == std::string::npos) return {{}, key};
    const std::string daw = key.substr(0, bar);
    // An empty id is accepted, as it marks files no DAW claims. With an unknown id the bar is
    // taken as part of the path.
    if (!daw.empty() && !daw_by_id(daw)) return {{}, key};
    return {daw, key.substr(bar + 1)};
}

// Names the folders between the place and the header's own name: "/P/a/b/c" under "/P" gives "a /
// b".
std::string header_trail(const PlaceCtx& ctx, const std::string& header) {
    if (!drive_root_of(header).empty()) return {};
    std::string root = root_of_path(ctx, header);
    trim_trailing(root);
    if (!starts_under(header, root)) return {};
    std::vector<std::string> parts = pieces(header.substr(root.size() + 1));
    if (parts.size() <= 1) return {};
    parts.pop_back();
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : " / ") + p;
    return out;
}

int header_indent(const std::string& header) {
    const std::string drive = drive_root_of(header);
    if (drive.empty()) return 0;
    int count = 0;
    // Stops before the last character, so a trailing slash does not count as a level.
    for (std::size_t i = drive.size(); i + 1 < header.size(); ++i)
        if (header[i] == '/') ++count;
    return std::min(count, 6) * 10;
}

// Drive folders step in 10 per header up to 60; folders under a place take a flat 16 once they
// have a header.
int folder_indent(const std::string& folder, const FolderPlace& place) {
    if (!drive_root_of(folder).empty()) return std::min<int>(static_cast<int>(place.headers.size()), 6) * 10;
    return place.header.empty() ? 0 : 16;
}

}  // namespace duzeza
