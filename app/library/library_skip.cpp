/*
 * Decides which folders a disk walk passes over and which are too broad to report as a place,
 * working on path text alone without touching the disk. A walk can test one lower-cased name with
 * skip_folder, while skips_path applies the same test to each component of a whole path. A find
 * run obeys the full skip table; a listing run gets exceptions from two smaller tables.
 * Comparisons of whole paths fold case only where paths_fold_case says so, but folder names are
 * matched in lower case on every platform.
 */
#include "app/library/library_skip.hpp"

#include <algorithm>
#include <cstdlib>

#include "app/state/library_entry.hpp"
#include "app/state/duzeza_paths.hpp"

namespace duzeza {

// Entries must be lower case, because they are compared exactly with a lower-cased name. The size
// here has to match the declaration in the header, so adding a name means changing both.
const std::array<std::string_view, 85> SKIP_FOLDERS = {
    "windows", "program files", "program files (x86)", "programdata", "$recycle.bin",
    "system volume information", "recovery", "appdata", "node_modules", "documents and settings",
    "msocache", "perflogs", "intel", "amd", "nvidia", "windowsapps", "$windows.~bt", "system",
    "library", "applications", "private", "usr", "bin", "sbin", "etc", "var", "opt", "dev",
    "proc", "sys", "cores", "snap", "lost+found", ".trash", ".trashes", ".spotlight-v100",
    ".fseventsd", "wavecache", "peaks", "plug-in settings", "rendered files", "audio files",
    "bounced files", "video files", "session file backups", "fade files", "waveformcache",
    "samples", "media", "sample library", "sample libraries", "instruments", "soundbanks",
    "loops", "presets", "plug-ins", "plugins", "vst3", "vst", "aax", "steam", "steamapps",
    "games", "epic games", "unity", "unreal engine", "dropbox (maestral)", "onedrivetemp",
    "temp", "tmp", "cache", "caches", "media cache files", "media cache", "adobe",
    "site-packages", "__pycache__", "venv", ".venv", "build", "obj", "target", "dist", "wsl",
    "wsl.localhost"};

// An entry has an effect only if it is also in SKIP_FOLDERS, since skip_folder consults this table
// after a match there.
const std::array<std::string_view, 16> LISTING_KEEPS = {
    "samples", "media", "sample library", "sample libraries", "instruments", "soundbanks",
    "loops", "presets", "games", "temp", "tmp", "cache", "caches", "build", "target", "dist"};

const std::array<std::string_view, 3> TOP_ONLY = {"library", "system", "private"};

const std::array<std::string_view, 11> SKIP_EXTENSIONS = {
    ".app", ".bundle", ".component", ".vst3", ".aaxplugin", ".framework", ".photoslibrary",
    ".plugin", ".kext", ".sparsebundle", ".dmg"};

const std::array<std::string_view, 8> GENERAL_NAMES = {
    "desktop", "documents", "music", "downloads", "onedrive", "dropbox", "google drive",
    "icloud drive"};

namespace {

// Paths are folded only where the file system ignores case.
std::string path_key(const std::string& s) { return paths_fold_case() ? ascii_lower(s) : s; }

// Tests only the length and the colon, so "C:/" passes while "C:" and "C:/a" do not.
bool is_drive_root(const std::string& s) { return s.size() == 3 && s[1] == ':'; }

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& table, std::string_view name) {
    return std::find(table.begin(), table.end(), name) != table.end();
}

}  // namespace

// "/a//" becomes "/a", while "/" and "C:/" keep their slash, because without it they would no
// longer name a root.
std::string trim_slashes(const std::string& path) {
    std::string p = path;
    while (p.size() >= 2 && p.back() == '/' && !is_drive_root(p)) p.pop_back();
    return p;
}

std::string home_folder() {
    const char* profile = std::getenv("USERPROFILE");
    if (profile && *profile) return trim_slashes(profile);
    const char* home = std::getenv("HOME");
    return home ? trim_slashes(home) : std::string();
}

// "/a/b" gives "/a", "/a" gives "/", "C:/a" gives "C:/", and a path without a slash gives an empty
// string. A trailing slash must be trimmed first: "/a/b/" would give "/a/b".
std::string parent_folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    if (slash == 2 && path[1] == ':') return path.substr(0, 3);
    return path.substr(0, slash);
}

// "/a/b/" gives "b" and "C:/" gives "C:", but "/" gives an empty string.
std::string last_component(const std::string& path) {
    std::string p = path;
    while (p.size() >= 2 && p.back() == '/') p.pop_back();
    const std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

bool same_or_inside(const std::string& a, const std::string& b) {
    const std::string la = path_key(a);
    std::string lb = path_key(b);
    if (la == lb) return true;
    // The closing slash keeps "/music2" from counting as inside "/music". A root already ends in
    // one and gets no second.
    if (lb.empty() || lb.back() != '/') lb += '/';
    return la.compare(0, lb.size(), lb) == 0;
}

// With the home folder "/home/u", both "/home" and "/home/u" are too general because they contain
// it, and "/home/u/Music" is by its name. "/home/u/Songs" is not.
bool too_general(const std::string& folder, const std::string& home) {
    if (folder.empty() || folder == "/" || is_drive_root(folder)) return true;
    if (same_or_inside(home, folder)) return true;
    if (!home.empty() && path_key(parent_folder(folder)) == path_key(home) &&
        listed(GENERAL_NAMES, ascii_lower(last_component(folder))))
        return true;
    return false;
}

bool skip_folder(const std::string& name, bool listing, bool at_top) {
    if (name.empty() || name[0] == '.' || name[0] == '$') return true;
    // Has to come before the table lookup: the name is in SKIP_FOLDERS but not in LISTING_KEEPS,
    // so a listing run would otherwise skip it.
    if (listing && name == "session file backups") return false;
    if (listed(SKIP_FOLDERS, name)) {
        if (!listing) return true;
        if (listed(LISTING_KEEPS, name)) return false;
        if (listed(TOP_ONLY, name)) return at_top;
        return true;
    }
    // Only the text from the last dot on is compared, so "tool.app" is skipped and "tool.app.old"
    // is not.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    return listed(SKIP_EXTENSIONS, std::string_view(name).substr(dot));
}

// In a listing run "/Library/x" is skipped, but "/Users/u/Library" passes, because "library"
// counts there only as the first component of an absolute path.
bool skips_path(const std::string& folder, bool listing) {
    bool first = true;
    const bool absolute = !folder.empty() && folder[0] == '/';
    std::size_t start = 0;
    while (start <= folder.size()) {
        std::size_t end = folder.find('/', start);
        if (end == std::string::npos) end = folder.size();
        const std::string piece = folder.substr(start, end - start);
        start = end + 1;
        // Empty pieces come from leading or doubled slashes. They and a drive letter are passed
        // over without clearing first, so in "/Library" the name still counts as the top one.
        if (piece.empty() || (piece.size() == 2 && piece[1] == ':')) continue;
        if (skip_folder(ascii_lower(piece), listing, first && absolute)) return true;
        first = false;
    }
    return false;
}

}  // namespace duzeza
