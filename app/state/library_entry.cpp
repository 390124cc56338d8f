/*
 * Turns a path into a library row and matches paths against the hidden list. classify splits the
 * path, then decides on backup by the "reaper" rule for .rpp and .rpp-bak names and by the general
 * rule for others. is_hidden compares the keys from hide_key, never raw paths, so both sides are
 * in the same form.
 */
#include "app/state/library_entry.hpp"

#include "app/state/duzeza_paths.hpp"
#include "app/state/duzeza_sniff.hpp"

namespace duzeza {

SessionEntry classify(const std::string& path) {
    SessionEntry e;
    e.path = path;
    e.name = path_stem(path);
    e.folderPath = path_dir(path);
    e.folderName = path_file(e.folderPath);
    const std::string file = ascii_lower(path_file(path));
    if (file.ends_with(".rpp") || file.ends_with(".rpp-bak"))
        e.isBackup = is_backup_for("reaper", path);
    else
        e.isBackup = is_auto_backup(path);
    e.isPrimary = !e.folderName.empty() && ascii_lower(e.name) == ascii_lower(e.folderName);
    return e;
}

bool paths_fold_case() { return running_on_macos() || running_on_windows(); }

std::string hide_key(const std::string& path) {
    std::string key = paths_fold_case() ? ascii_lower(path) : path;
    for (char& c : key)
        if (c == '\\') c = '/';
    while (!key.empty() && key.back() == '/') key.pop_back();
    return key;
}

bool is_hidden(const std::string& path, const std::vector<std::string>& hidden) {
    const std::string key = hide_key(path);
    for (const std::string& h : hidden) {
        const std::string hk = hide_key(h);
        // A hidden "/" shrinks to an empty key, which would otherwise count as the parent of every
        // absolute path.
        if (hk.empty()) continue;
        if (key == hk) return true;
        // The next character must be a slash: "/a/b" hides "/a/b/c.rpp" but not "/a/bc.rpp".
        if (hk.size() < key.size() && key.compare(0, hk.size(), hk) == 0 && key[hk.size()] == '/')
            return true;
    }
    return false;
}

}  // namespace duzeza
