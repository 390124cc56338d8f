/*
 * Treats paths and file names purely as text and never touches the disk. It splits paths, prepares
 * long ones for Windows, shortens them for display, makes names usable as file names, sorts names
 * by the numbers in them and reads REAPER's project folder out of ini text. Both slashes count as
 * separators on every platform, and lengths are in bytes, not characters. The folder helpers build
 * on path_dir() and path_file(), so a change to how those treat a trailing separator reaches them
 * too.
 */
#include "app/state/duzeza_paths.hpp"

#include <cctype>

#include "app/state/duzeza_config.hpp"

namespace duzeza {

namespace {

bool is_sep(char c) { return c == '/' || c == '\\'; }

// Touches A to Z only, so the bytes of UTF-8 characters pass through and the locale has no say.
char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string plain_cut(const std::string& path, std::size_t max) {
    // The result has exactly max bytes: for 20 that is 9 in front, 3 dots and 8 at the back. max
    // must be at least 8 and below the path's length, as elide_path_middle() ensures, or the
    // unsigned arithmetic could wrap.
    std::size_t front = (max - 2) / 2;
    std::size_t back = max - 3 - front;
    return path.substr(0, front) + "..." + path.substr(path.size() - back);
}

}  // namespace

// Decided by the preprocessor for the target platform, so the answer is fixed within a build.
bool running_on_windows() {
#ifdef _WIN32
    return true;
#else
    return false;
#endif
}

bool running_on_macos() {
#ifdef __APPLE__
    return true;
#else
    return false;
#endif
}

// The limit must stay equal to the one in win_long_path(): 239 bytes pass, 240 are too long.
bool path_too_long_for_windows(const std::string& path) { return path.size() > 239; }

std::string win_long_path(const std::string& path) {
    if (path.size() <= 239) return path;
    if (path.rfind("\\\\?\\", 0) == 0) return path;
    bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                 is_sep(path[2]);
    bool network = path.size() >= 2 && is_sep(path[0]) && is_sep(path[1]);
    // The long form works only for absolute paths, so a relative path is returned as it came,
    // however long.
    if (!drive && !network) return path;
    std::string p = path;
    // Windows does not convert forward slashes after the "\\?\" prefix, so it has to be done here.
    for (char& c : p)
        if (c == '/') c = '\\';
    // Behind the prefix, dot components would be taken as literal names instead of being resolved,
    // so such a path is left without it.
    if (p.find("\\.\\") != std::string::npos || p.find("\\..\\") != std::string::npos) return path;
    // Dropping one of the two leading backslashes turns "\\server\share" into
    // "\\?\UNC\server\share".
    if (network) return "\\\\?\\UNC" + p.substr(1);
    return "\\\\?\\" + p;
}

// Lists places to look, in order of preference, without checking that they exist. An empty base is
// skipped, since it would produce a path at the file system root.
std::vector<std::string> reaper_ini_candidates(const std::string& appdata, const std::string& home) {
    std::vector<std::string> out;
    if (!appdata.empty()) out.push_back(appdata + "/REAPER/reaper.ini");
    if (!home.empty()) {
        out.push_back(home + "/AppData/Roaming/REAPER/reaper.ini");
        out.push_back(home + "/Library/Application Support/REAPER/reaper.ini");
        out.push_back(home + "/.config/REAPER/reaper.ini");
        out.push_back(home + "/REAPER/reaper.ini");
    }
    return out;
}

std::string reaper_default_project_dir(const std::string& ini_text) {
    std::string result;
    std::size_t start = 0;
    for (;;) {
        std::size_t nl = ini_text.find('\n', start);
        std::string line =
            trim_spaces(ini_text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        // Section headers are skipped, not tracked, so the key is found in whichever section it
        // stands.
        if (!line.empty() && line[0] != ';' && line[0] != '[') {
            std::size_t eq = line.find('=');
            if (eq != std::string::npos) {
                std::string key = trim_spaces(line.substr(0, eq));
                for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (key == "defsavepath") {
                    std::string value = trim_spaces(line.substr(eq + 1));
                    // The last non-empty value wins; an empty one does not erase an earlier find.
                    if (!value.empty()) result = value;
                }
            }
        }
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return result;
}

std::string elide_path_middle(const std::string& path, std::size_t max) {
    // Below 8 bytes there is no sensible room for the dots, so the path comes back whole, longer
    // than max.
    if (max >= path.size() || max < 8) return path;
    std::size_t first_sep = path.find_first_of("/\\");
    if (first_sep == std::string::npos) return plain_cut(path, max);
    const std::string sep(1, path[first_sep]);

    std::vector<std::string> parts;
    std::string cur;
    for (char c : path) {
        if (is_sep(c)) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(cur);
    while (!parts.empty() && parts.back().empty()) parts.pop_back();
    // With fewer than three parts there is no middle folder to hide.
    if (parts.size() < 3) return plain_cut(path, max);

    const std::size_t n = parts.size();
    // Joins the first k and last j parts around the dots. k + j must stay below n, so that at
    // least one part is hidden and none appears twice. Mixed separators all become the first one
    // found.
    auto candidate = [&](std::size_t k, std::size_t j) {
        std::string s;
        for (std::size_t i = 0; i < k; ++i) s += (i ? sep : "") + parts[i];
        s += sep + "..." + sep;
        for (std::size_t i = n - j; i < n; ++i) s += (i > n - j ? sep : "") + parts[i];
        return s;
    };
    auto fits = [&](std::size_t k, std::size_t j) { return candidate(k, j).size() <= max; };

    std::string result;
    std::size_t k = 1, j = 1;
    // Grows the kept parts while they fit, front first and then the back to catch up. With
    // "C:/a/bb/cc/song.rpp" and max 18, "C:/.../song.rpp" has 15 bytes and "C:/a/.../song.rpp" 17;
    // one more part on either side makes 20, so the second is the result.
    for (;;) {
        std::string c = candidate(k, j);
        if (c.size() > max) break;
        result = c;
        // One more part would leave nothing for the dots to stand for.
        if (k + j + 1 >= n) break;
        if (!fits(k + 1, j)) {
            if (fits(k, j + 1))
                ++j;
            else
                break;
        } else if (j < k) {
            if (fits(k, j + 1))
                ++j;
            else
                ++k;
        } else {
            ++k;
        }
    }
    if (!result.empty()) return result;

    std::string prefix = parts[0] + sep + "..." + sep;
    // Reached when even the first and last part do not fit, so the last part is cut in its middle.
    // For a prefix of 7 and max 20, a is 10, giving 7 + 5 + 3 + 5 = 20 bytes. The last part is
    // longer than a here, so both cuts stay in range.
    if (prefix.size() + 4 < max) {
        std::size_t a = max - prefix.size() - 3;
        const std::string& last = parts[n - 1];
        return prefix + last.substr(0, a / 2) + "..." + last.substr(last.size() - (a - a / 2));
    }
    return path.substr(0, max - 3) + "...";
}

std::string path_dir(const std::string& path) {
    std::size_t sep = path.find_last_of("/\\");
    return sep == std::string::npos ? std::string() : path.substr(0, sep);
}

std::string path_file(const std::string& path) {
    std::size_t sep = path.find_last_of("/\\");
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string path_stem(const std::string& path) {
    std::string name = path_file(path);
    std::size_t dot = name.rfind('.');
    // A leading dot does not start an extension, so ".rpp" is its own stem, while "mix.v2.rpp"
    // gives "mix.v2".
    if (dot == std::string::npos || dot == 0) return name;
    return name.substr(0, dot);
}

std::string project_dir_of(const std::string& folder) {
    std::string leaf = path_file(folder);
    for (char& c : leaf) c = fold(c);
    // Steps up one level when the folder is the backups folder, in any ASCII case, so a backup and
    // its main session share one project folder.
    return leaf == "session file backups" ? path_dir(folder) : folder;
}

std::string audio_dir_of(const std::string& path) { return project_dir_of(path_dir(path)) + "/Audio Files"; }

std::string sanitize_filename(const std::string& name) {
    std::string s = name;
    for (char& c : s) {
        unsigned char u = static_cast<unsigned char>(c);
        // The comparison uses the unsigned value; with a signed char, the bytes of UTF-8
        // characters would be negative and be replaced as control characters.
        if (u < 0x20 || c == '"' || c == '*' || c == '/' || c == ':' || c == '<' || c == '>' || c == '?' ||
            c == '\\' || c == '|')
            c = '-';
    }
    while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.pop_back();
    std::size_t lead = 0;
    while (lead < s.size() && s[lead] == ' ') ++lead;
    s.erase(0, lead);
    // Names made only of dots and spaces end up here. Otherwise " a/b?. " becomes "a-b-".
    if (s.empty()) return "untitled";
    std::string low = s;
    for (char& c : low) c = fold(c);
    // Windows keeps these device names for itself in any case. Only the lowered copy is compared,
    // so "COM1" keeps its capitals and becomes "COM1_".
    bool reserved = low == "con" || low == "prn" || low == "aux" || low == "nul";
    if (!reserved && low.size() == 4 && (low.rfind("com", 0) == 0 || low.rfind("lpt", 0) == 0) && low[3] >= '1' &&
        low[3] <= '9')
        reserved = true;
    if (reserved) s += "_";
    return s;
}

bool needs_sanitizing(const std::string& name) { return sanitize_filename(name) != name; }

std::string ascii_lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool natural_less(const std::string& a, const std::string& b) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            std::size_t ie = i, je = j;
            while (ie < a.size() && digit(a[ie])) ++ie;
            while (je < b.size() && digit(b[je])) ++je;
            // Skips leading zeros but keeps the last digit, so "000" still compares as "0".
            std::size_t iz = i, jz = j;
            while (iz < ie - 1 && a[iz] == '0') ++iz;
            while (jz < je - 1 && b[jz] == '0') ++jz;
            std::string_view va(a.data() + iz, ie - iz), vb(b.data() + jz, je - jz);
            // Without leading zeros the longer run is the larger number, so "take2" sorts before
            // "take10". Comparing text rather than converting means runs of any length cannot
            // overflow.
            if (va.size() != vb.size()) return va.size() < vb.size();
            if (va != vb) return va < vb;
            // Equal numbers are told apart by their zeros, the shorter run first: "7" before "07".
            if (ie - i != je - j) return ie - i < je - j;
            i = ie;
            j = je;
            continue;
        }
        char ca = fold(a[i]), cb = fold(b[j]);
        if (ca != cb) return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb);
        ++i;
        ++j;
    }
    // When one name runs out, the shorter comes first. Equal names give false both ways, as
    // std::sort requires, and so do names that differ only in ASCII case.
    return i == a.size() && j < b.size();
}

}  // namespace duzeza
