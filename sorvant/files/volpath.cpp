/*
 * Turns a file's path into the volume and folder names by which a Pro Tools session refers to it,
 * under Windows or Mac rules. On the Mac side a path is first made real, then walked up to its
 * mount, the mount is given a volume name, and the remaining names are checked against folder
 * listings; the Windows side starts from the drive letter. Paths that cannot be named end in a
 * Refuse or, in the offline checks, in a reason given as text. Thread-local memos, alive as long
 * as the outermost ListingMemo, spare repeated disk reads, and a PlacedAs on the same thread swaps
 * in the final name of a folder still being built.
 */
#include "sorvant/files/volpath.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "common/ascii_case.hpp"
#include "common/env.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "common/unicode_nfc.hpp"
#include "common/unicode_text.hpp"
#include "sorvant/files/filestat.hpp"
#include "sorvant/files/workdirs.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

extern char** environ;

namespace volpath {

namespace fs = std::filesystem;
using blocks::need;
using common::cfmt;
using common::repr;
using common::repr_text;

// The longest path the system opens, its closing zero counted.
constexpr std::size_t PATH_MAX_BYTES = 4096;

// The environment variable wins when it holds one of the three known words; another value is
// ignored and the build's platform decides. Linux answers "mac", so paths there go through the Mac
// branches, with the mount table in place of diskutil.
std::string system_word() {
    const std::string as = common::env_text("SORVANT_VOLPATH_AS");
    if (as == "windows" || as == "mac" || as == "other") return as;
#if defined(_WIN32)
    return "windows";
#elif defined(__APPLE__) || defined(__linux__)
    return "mac";
#else
    return "other";
#endif
}

// The word is worked out at the first call and kept for the process, so a later change to the
// environment variable has no effect here.
const std::string& own_system() {
    static const std::string word = system_word();
    return word;
}

// Templates for the Mac names, with {name} standing for the volume's name. The lookups use at(),
// so a key that is removed or misspelled throws std::out_of_range at the first use rather than
// giving an empty name.
const std::map<std::string, std::string> MAC_LAYOUT = {
    {"root", "{name}"},       {"volroot", "/Volumes/{name}/"}, {"boot_volroot", "/"},
    {"label", "{name}"},      {"serial", "zero"},              {"settings", "{name}"},
    {"boot", "Macintosh HD"}, {"data", "/System/Volumes/Data"},
};

namespace {

std::string fill(const std::string& key, const std::string& name) {
    return common::replace_all(MAC_LAYOUT.at(key), "{name}", name);
}

bool starts_with(std::string_view s, std::string_view head) { return s.substr(0, head.size()) == head; }

// Splits at any of the separators and drops empty pieces, so "/a//b/" gives "a" and "b". Callers
// count the result to tell a file in a folder (two or more) from one in the volume's root (one).
std::vector<std::string> pieces(const std::string& s, std::string_view seps) {
    std::vector<std::string> v;
    std::string cur;
    for (char c : s) {
        if (seps.find(c) != std::string_view::npos) {
            if (!cur.empty()) v.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) v.push_back(std::move(cur));
    return v;
}

bool has_control(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// A path with no slash, or with its sole slash in front, answers "/". That is what ends the upward
// walk in mount_above: "/a/b" gives "/a", then "/".
std::string parent_of(const std::string& p) {
    std::size_t k = p.rfind('/');
    return k == 0 || k == std::string::npos ? std::string("/") : p.substr(0, k);
}

// Absolute by the text alone, "." and ".." resolved, no trailing separator.
std::string abspath(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(path), ec);
    if (ec) p = fs::path(path);
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// Python's ismount: a link is none; a folder whose parent lies on another device, or is the
// folder itself, is one.
bool is_mount(const std::string& path) {
    struct stat st {}, up {};
    // A path that cannot be read counts as no mount, so a walk from a file that does not exist
    // simply goes on to the folder above.
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
    if (::lstat((path + "/..").c_str(), &up) != 0) return false;
    return st.st_dev != up.st_dev || st.st_ino == up.st_ino;
}

bool is_dir(const std::string& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// The path split into its drive and the rest by this system's rules.
std::pair<std::string, std::string> split_drive(const std::string& path) {
#ifdef _WIN32
    if (path.size() >= 2 && path[1] == ':') return {path.substr(0, 2), path.substr(2)};
    // A network path keeps server and share together as its drive: "//server/share/x" is cut at
    // the slash before x, giving "//server/share" and "/x". Such a drive is not two characters
    // long, which is how where and windows_offline_refused come to refuse it.
    if (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/')) {
        std::size_t a = path.find_first_of("\\/", 2);
        std::size_t b = a == std::string::npos ? a : path.find_first_of("\\/", a + 1);
        std::size_t cut = b == std::string::npos ? path.size() : b;
        return {path.substr(0, cut), path.substr(cut)};
    }
#endif
    return {std::string(), path};
}

struct VolumeInfo {
    std::string label;  // UTF-8
    std::uint32_t serial = 0;
};

std::optional<VolumeInfo> windows_volume_info(const std::string& root) {
#ifdef _WIN32
    std::wstring wroot(root.begin(), root.end());
    wchar_t name[261] = {};
    DWORD serial = 0;
    if (!GetVolumeInformationW(wroot.c_str(), name, 261, &serial, nullptr, nullptr, nullptr, 0)) return std::nullopt;
    // With a length of -1 the count takes in the closing zero, so the label is made one shorter.
    // The second call writes n bytes, the last of them a zero that lands on the string's own
    // terminator.
    int n = WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
    std::string label(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, name, -1, label.data(), n, nullptr, nullptr);
    return VolumeInfo{label, static_cast<std::uint32_t>(serial)};
#else
    (void)root;
    return std::nullopt;
#endif
}

using common::ascii_lower;
using common::ascii_upper;

// Decodes the five named XML entities and numeric references. For "&#x41;" the digits are "x41";
// the x is dropped, the base becomes 16 and 0x41 gives "A". An unknown entity, a zero or a number
// past 0x10ffff is copied through as written, and an ampersand with no semicolon after it copies
// the rest of the text.
std::string xml_unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] != '&') {
            out += s[i++];
            continue;
        }
        std::size_t semi = s.find(';', i);
        if (semi == std::string_view::npos) {
            out += s.substr(i);
            break;
        }
        std::string_view ent = s.substr(i + 1, semi - i - 1);
        long cp = -1;
        if (ent == "amp") cp = '&';
        else if (ent == "lt") cp = '<';
        else if (ent == "gt") cp = '>';
        else if (ent == "quot") cp = '"';
        else if (ent == "apos") cp = '\'';
        else if (!ent.empty() && ent[0] == '#') {
            std::string digits(ent.substr(1));
            int base = 10;
            if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X')) digits.erase(0, 1), base = 16;
            char* end = nullptr;
            long v = digits.empty() ? -1 : std::strtol(digits.c_str(), &end, base);
            if (end && *end == '\0' && v > 0 && v <= 0x10ffff) cp = v;
        }
        if (cp < 0) {
            out += s.substr(i, semi - i + 1);
        } else {
            common::append_utf8(out, cp);
        }
        i = semi + 1;
    }
    return out;
}

// A mount table's escaped field (\040 for a blank and the like) as the path it names.
std::string unescape_octal(const std::string& f) {
    std::string out;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] == '\\' && i + 3 < f.size() && std::isdigit(static_cast<unsigned char>(f[i + 1])) &&
            std::isdigit(static_cast<unsigned char>(f[i + 2])) && std::isdigit(static_cast<unsigned char>(f[i + 3]))) {
            // For \040 this is 0*64 + 4*8 + 0 = 32, a blank. A backslash without three digits
            // after it is kept as an ordinary character.
            out += static_cast<char>((f[i + 1] - '0') * 64 + (f[i + 2] - '0') * 8 + (f[i + 3] - '0'));
            i += 3;
        } else {
            out += f[i];
        }
    }
    return out;
}

}  // namespace

[[noreturn]] void refuse_other(const std::string& what) {
    throw Refuse(what +
                 " cannot be named in a Pro Tools session on this computer: Pro Tools runs on Windows and macOS, and a "
                 "session names each file by a Windows drive or a Mac volume");
}

// ---- the macOS operations ---------------------------------------------------------------------

namespace {
// While a ListingMemo is alive on this thread: a folder's path to its real path, and a folder to
// the first of it and the folders above it that is a mount. The files of a folder are many.
struct PlaceMemo {
    std::unordered_map<std::string, fs::path> real;
    std::unordered_map<std::string, std::string> mount;
    // A folder as where's paths name it to what where found of it: its volume and its names
    // below the volume, each spelled exactly so in its folder's listing, and the real path they
    // reach. Its regular files are placed by their own names alone.
    struct Folder {
        std::string mount, volname;
        Bytes root, volroot;
        std::vector<std::string> found;
        std::string cur;
    };
    std::unordered_map<std::string, Folder> folders;
};
thread_local std::unique_ptr<PlaceMemo> place_memo;

// weakly_canonical's answer for p, the real path of its folder taken from the memo where p is
// a file or folder by its own name (no link, no dot or dot-dot). `known` is what the caller was
// told of p's own entry, or null; `mode` is set to that entry's type where it is known to be
// the answer's last name.
fs::path real_of(const fs::path& p, std::error_code& ec, const filestat::Status* known, std::optional<mode_t>& mode) {
    const fs::path leaf = p.filename();
    // A link told of by the caller leaves mode unset, because the canonical path ends at the
    // link's target and the link's own type would say nothing of that. An unset mode then sends
    // the path down the full walk below.
    if (known && !known->link) mode = known->mode;
    struct stat st {};
    const bool own = leaf.empty() || leaf == "." || leaf == "..";
    // The extra lstat is made just when a memo is there to profit from it and the caller gave no
    // status.
    if (!own && !known && place_memo && ::lstat(p.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) mode = st.st_mode;
    if (own) mode.reset();
    if (!place_memo || !mode) return fs::weakly_canonical(p, ec);
    const std::string up = p.parent_path().string();
    auto it = place_memo->real.find(up);
    if (it == place_memo->real.end()) {
        fs::path r = fs::weakly_canonical(p.parent_path(), ec);
        // A folder that cannot be resolved is not stored, so a failure is not remembered, and the
        // whole path is tried instead.
        if (ec) return fs::weakly_canonical(p, ec);
        it = place_memo->real.emplace(up, std::move(r)).first;
    }
    return it->second / leaf;
}

std::string mount_above(const std::string& p) {
    std::string cur = p;
    while (cur != "/" && !is_mount(cur)) {
        // Gives a requested stop its chance at each step, as the is_mount test reads the disk and
        // may be slow.
        workdirs::check_stop();
        cur = parent_of(cur);
    }
    return cur;
}
}  // namespace

namespace {
// mac_real, and the type of its answer's last entry where that is known on the way.
std::string real_path(const std::string& path, const filestat::Status* known, std::optional<mode_t>& mode) {
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(path), ec);
    if (ec) p = fs::path(path);
    fs::path r = real_of(p, ec, known, mode);
    // When the disk gives no answer the path is tidied by its text alone. The type found on the
    // way is then forgotten, since it no longer belongs to a resolved name.
    if (ec) {
        r = p.lexically_normal();
        mode.reset();
    }
    std::string s = r.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    const std::string& data = MAC_LAYOUT.at("data");
    // The Mac's data volume shows the same files under a longer path; the prefix is cut so that
    // both spellings give one place. "/System/Volumes/Data/Users/a/k.wav" becomes
    // "/Users/a/k.wav". The test with the added slash keeps a folder whose name merely begins the
    // same way, such as "/System/Volumes/Data2", untouched.
    if (s == data) return "/";
    if (starts_with(s, data + "/")) return s.substr(data.size());
    return s;
}

// mac_mount; a path whose last entry is known to be no folder is no mount, and is not asked.
std::string mount_of(const std::string& p, std::optional<mode_t> mode) {
    std::string cur = p;
    // The path itself is tested before its folder, as it may be a mount. The memo is keyed by the
    // folder above, so the files beside each other in one folder share a single upward walk.
    if (cur != "/" && ((mode && !S_ISDIR(*mode)) || !is_mount(cur))) {
        const std::string up = parent_of(cur);
        if (!place_memo) {
            cur = mount_above(up);
        } else {
            auto it = place_memo->mount.find(up);
            if (it == place_memo->mount.end()) it = place_memo->mount.emplace(up, mount_above(up)).first;
            cur = it->second;
        }
    }
    if (cur == "/") {
        // A path on a disk that is not attached climbs to "/", which would place it on the boot
        // volume. "/Volumes/Gone/a/k.wav" therefore answers "/Volumes/Gone" when that folder does
        // not exist. If it does exist and is no mount, it is an ordinary folder of the boot volume
        // and "/" stands.
        auto v = pieces(p, "/");
        std::error_code ec;
        if (v.size() >= 2 && v[0] == "Volumes" && !fs::exists("/Volumes/" + v[1], ec)) return "/Volumes/" + v[1];
    }
    return cur;
}
}  // namespace

std::string mac_real(const std::string& path) {
    std::optional<mode_t> mode;
    return real_path(path, nullptr, mode);
}

std::string mac_mount(const std::string& p) { return mount_of(p, std::nullopt); }

namespace {
// Tries the sources in order of trust: the system's own name for the volume, the part after
// "/Volumes/", then for "/" an entry in /Volumes that resolves to "/", and last the layout's
// default boot name. An empty name from the system counts as no answer.
std::string read_volume_name(const std::string& mount) {
    if (auto n = disk_volume_name(mount); n && !n->empty()) return *n;
    if (starts_with(mount, "/Volumes/")) return mount.substr(9);
    if (mount == "/" && is_dir("/Volumes")) {
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it("/Volumes", ec), end; !ec && it != end; it.increment(ec))
            names.push_back(it->path().filename().string());
        // Directory order is not fixed, so the names are sorted; if two entries lead to "/", the
        // same one is taken on each run.
        std::sort(names.begin(), names.end());
        for (const auto& n : names) {
            fs::path r = fs::canonical("/Volumes/" + n, ec);
            if (!ec && r == "/") return n;
        }
    }
    return MAC_LAYOUT.at("boot");
}

// A mount to its volume's name, while a ListingMemo is alive: the system's table is read once
// for a conversion's many files rather than once for each.
thread_local std::unique_ptr<std::unordered_map<std::string, std::string>> volume_names;
}  // namespace

std::string mac_volume_name(const std::string& mount) {
    if (volume_names) {
        if (const auto it = volume_names->find(mount); it != volume_names->end()) return it->second;
        // The name is stored whichever way it was found, a fallback included, so a volume renamed
        // while the memo is alive keeps its first name.
        volume_names->emplace(mount, read_volume_name(mount));
        return volume_names->at(mount);
    }
    return read_volume_name(mount);
}

Bytes mac_root(const std::string& name) { return fill("root", name); }

// Built from the volume's name, not from where it is mounted: a disk named Disk at /mnt/Disk gets
// "/Volumes/Disk/". The boot volume is "/" whatever its name.
Bytes mac_volroot(const std::string& mount, const std::string& name) {
    return mount == "/" ? MAC_LAYOUT.at("boot_volroot") : fill("volroot", name);
}

// ---- the volume-name layer ----------------------------------------------------------------------

std::optional<std::string> plist_string(const std::string& xml, const std::string& key) {
    const std::string tag = "<key>" + key + "</key>";
    std::size_t k = xml.find(tag);
    if (k == std::string::npos) return std::nullopt;
    k += tag.size();
    while (k < xml.size() && std::isspace(static_cast<unsigned char>(xml[k]))) ++k;
    if (xml.compare(k, 9, "<string/>") == 0) return std::string();
    if (xml.compare(k, 8, "<string>") != 0) return std::nullopt;
    k += 8;
    std::size_t e = xml.find("</string>", k);
    if (e == std::string::npos) return std::nullopt;
    return xml_unescape(std::string_view(xml).substr(k, e - k));
}

std::optional<std::string> mount_table_name(const std::string& mount, const std::string& table_text) {
    std::size_t i = 0;
    while (i < table_text.size()) {
        std::size_t e = table_text.find('\n', i);
        if (e == std::string::npos) e = table_text.size();
        // Fields are split at blanks before the escapes are decoded, since a blank inside a mount
        // point is written \040 and must not cut the field. The field "/mnt/My\040Disk" is decoded
        // to "/mnt/My Disk", which matches that mount and gives the name "My Disk".
        std::vector<std::string> f = pieces(table_text.substr(i, e - i), " ");
        i = e + 1;
        // mountinfo: id, parent, device, root, mount point, ...
        if (f.size() < 5) continue;
        const std::string mp = unescape_octal(f[4]);
        if (mp != mount) continue;
        if (mp == "/") return MAC_LAYOUT.at("boot");
        std::size_t k = mp.rfind('/');
        return mp.substr(k + 1);
    }
    return std::nullopt;
}

// Runs a program found through PATH and returns what it wrote to standard output, its error output
// being discarded. The answer is nullopt if it cannot be started, overruns the limit, is ended by
// a signal or exits with a code other than 0, so partial output is never taken for a result.
std::optional<std::string> run_output(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
    if (argv.empty()) return std::nullopt;
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child's actions run in the order added: the pipe's write end must become descriptor 1
    // before both of the original pipe descriptors are closed.
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addclose(&fa, fds[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return std::nullopt;
    }
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool late = false;
    for (;;) {
        // The time left is worked out afresh on each turn, so the limit covers the whole run. A
        // child that keeps writing small pieces cannot stretch it.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            late = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            late = r == 0;
            break;
        }
        char buf[4096];
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    // A late child is killed before the wait, which would otherwise block for as long as it chose
    // to run. The wait is made in both cases, so no zombie is left behind.
    if (late) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (late || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

std::optional<std::string> disk_volume_name(const std::string& mount) {
#ifdef __APPLE__
    auto out = run_output({"diskutil", "info", "-plist", mount}, std::chrono::seconds(20));
    if (!out) return std::nullopt;
    return plist_string(*out, "VolumeName");
#else
    std::string table;
    try {
        table = common::read_file("/proc/self/mountinfo");
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    // The table is taken from /proc; where that cannot be read the name is unknown, and
    // read_volume_name goes on to its other sources.
    return mount_table_name(mount, table);
#endif
}

// ---- a file's place -------------------------------------------------------------------------------

namespace {
// Folder to the names its listings held.
using Listings = std::unordered_map<std::string, std::unordered_set<std::string>>;
// What a set holds is proof that a name was there, not that another is missing: where reads the
// folder again for a name not in it, so a file made after the first listing is still found.
thread_local std::unique_ptr<Listings> listings;
}  // namespace

// Only the outermost memo on a thread creates the tables, and only it clears them. Nested ones
// share the tables already there, so an inner scope ending does not throw away what the outer one
// has gathered.
ListingMemo::ListingMemo() : outer_(!listings) {
    if (outer_) {
        listings = std::make_unique<Listings>();
        volume_names = std::make_unique<std::unordered_map<std::string, std::string>>();
        place_memo = std::make_unique<PlaceMemo>();
    }
}

ListingMemo::~ListingMemo() {
    if (outer_) {
        listings.reset();
        volume_names.reset();
        place_memo.reset();
    }
}

namespace {
// The folder being built and the one it becomes, while a PlacedAs is alive on this thread.
thread_local std::pair<std::string, std::string> placed_as;
}  // namespace

// The pair in force before is kept and put back by the destructor, so these may be nested as long
// as they end in the reverse order of their making.
PlacedAs::PlacedAs(std::string built, std::string home) : kept_(placed_as) {
    placed_as = {std::move(built), std::move(home)};
}
PlacedAs::~PlacedAs() { placed_as = kept_; }

namespace {
// The slash after the folder's name is required: with "/tmp/b" being built, "/tmp/b/k.wav" is
// inside, while "/tmp/b2/k.wav" and "/tmp/b" itself are not.
bool inside_built(const std::string& path) {
    const std::string& built = placed_as.first;
    return !built.empty() && path.size() > built.size() && path.compare(0, built.size(), built) == 0 &&
           path[built.size()] == '/';
}
}  // namespace

std::string placed(const std::string& path) {
    return inside_built(path) ? placed_as.second + path.substr(placed_as.first.size()) : path;
}

// Works in three stages: find the volume and the names below it, from the folder memo or from the
// path; match each name with its folder's listing; then split off the file's name. It throws
// Refuse for a system other than the two it knows, and a folder that cannot be listed throws a
// filesystem error, which is a std::system_error.
Where where(const std::string& path, const std::string& what, bool offline, const std::string& system,
            const filestat::Status* leaf) {
    // A path the system could not open is named by no volume; refused before any walk of it.
    need(path.size() < PATH_MAX_BYTES, [&] {
        return what + cfmt(" has a path of %zu bytes, past the system's limit of %zu: not taught", path.size(),
                           PATH_MAX_BYTES - 1);
    });
    Where w;
    std::vector<std::string> names;
    std::string start;
    std::vector<std::string> found;
    bool mac = false;
    // A regular file the caller was told of, by its own name in a folder: the folder's place is
    // found once a run.
    std::string folder;
    const PlaceMemo::Folder* known = nullptr;
    // The memo is used only for an absolute path to an existing regular file that is no link. For
    // those the folder decides the place and the last name stays as given; a link or a dot name
    // could end up in another folder.
    if (system == "mac" && place_memo && listings && !offline && leaf && !leaf->link && leaf->regular() &&
        starts_with(path, "/")) {
        const std::size_t cut = path.rfind('/');
        const std::string_view name = std::string_view(path).substr(cut + 1);
        if (!name.empty() && name != "." && name != "..") {
            folder = path.substr(0, cut);
            const auto it = place_memo->folders.find(folder);
            if (it != place_memo->folders.end()) known = &it->second;
        }
    }
    if (known) {
        mac = true;
        w.mount = known->mount;
        w.volname = known->volname;
        w.root = known->root;
        w.volroot = known->volroot;
        // One name is left to check, as the folders were matched when the entry was stored. The
        // walk starts from the folder's real path and still looks for the file in its listing.
        names.emplace_back(path.substr(folder.size() + 1));
        start = known->cur;
        found = known->found;
    } else if (system == "windows") {
        auto [drive, rest] = split_drive(path);
        need(drive.size() == 2 && drive[1] == ':', what + " is not on a lettered volume (" + drive + "): not taught");
        names = pieces(rest, "/\\");
        // Two names mean at least one folder and the file: "C:/Audio/k.wav" passes, "C:/k.wav" is
        // refused.
        need(names.size() >= 2, [&] { return what + " lies in the root of its volume: not taught"; });
        start = drive + "/";
        w.drive = drive;
        w.root = ascii_lower(drive) + "\\";
        w.volroot = w.root;
    } else if (system == "mac") {
        mac = true;
        std::optional<mode_t> mode;
        const std::string p = real_path(path, leaf, mode);
        const std::string mount = mount_of(p, mode);
        // A mount of "/" is not cut off, as the slash is dropped by pieces anyway. For
        // "/Volumes/Disk/a/k.wav" on "/Volumes/Disk" the rest is "/a/k.wav".
        const std::string rest = mount == "/" ? p : p.substr(mount.size());
        names = pieces(rest, "/");
        need(names.size() >= 2, [&] { return what + " lies in the root of its volume: not taught"; });
        w.mount = mount;
        w.volname = mac_volume_name(mount);
        need(!has_control(w.volname),
             [&] { return "the volume name " + repr_text(w.volname) + " holds a control character: not taught"; });
        w.root = mac_root(w.volname);
        w.volroot = mac_volroot(mount, w.volname);
        start = mount;
    } else {
        refuse_other(what);
    }

    // Names are compared without regard to case. On the Mac they are also brought to composed
    // form, as a listing may hold "é" as e and a combining accent while the path holds the single
    // character.
    auto key = [mac](const std::string& s) { return common::unicode_lower(mac ? common::nfc(s) : s); };
    std::string cur = start;
    std::string up;  // the real path of the last name's folder
    bool exact = true;  // each name was found spelled as in its folder's listing
    for (const auto& name : names) {
        workdirs::check_stop();
        up = cur;
        // From the first folder that does not exist, the names can be checked against nothing and
        // are taken as the path spells them. Folders above it that do exist are still matched with
        // their listings.
        if (offline && !is_dir(cur)) {
            found.push_back(name);
            cur = common::join_path(cur, name);
            continue;
        }
        // The pointer stays good while more folders are added, because an unordered_map does not
        // move its elements when it grows.
        std::unordered_set<std::string>* seen = mac && listings ? &(*listings)[cur] : nullptr;
        if (seen && seen->count(name)) {
            found.push_back(name);
            cur = common::join_path(cur, name);
            continue;
        }
        std::vector<std::string> entries;
        for (const auto& e : fs::directory_iterator(cur)) entries.push_back(e.path().filename().string());
        if (seen) seen->insert(entries.begin(), entries.end());
        std::vector<std::string> cands;
        // On the Mac an exact match wins outright, so "Kick.wav" can be found beside "kick.wav" on
        // a volume that tells them apart. Otherwise the comparison goes by key, and the listing's
        // spelling replaces the one in the path.
        if (mac && std::find(entries.begin(), entries.end(), name) != entries.end()) {
            cands.push_back(name);
        } else {
            exact = false;
            const std::string want = key(name);
            for (const auto& e : entries)
                if (key(e) == want) cands.push_back(e);
        }
        if (offline && cands.empty()) cands.push_back(name);
        // None means the name is not there; two or more means the spelling fits several entries,
        // and picking one could name the wrong file. Both are refused.
        need(cands.size() == 1, [&] { return "cannot read the name " + repr_text(name) + " in " + cur; });
        found.push_back(cands[0]);
        cur = common::join_path(cur, cands[0]);
    }
    // The folder is remembered only if the names all matched exactly and the path's last name is
    // the one found, so that later files in it can reuse the result unchanged. The stored names
    // leave out the file's own, and two or more names guarantee that a folder remains.
    if (!known && !folder.empty() && exact && found.size() >= 2 && found.back() == names.back() &&
        path.compare(folder.size() + 1, std::string::npos, found.back()) == 0)
        place_memo->folders.emplace(folder, PlaceMemo::Folder{w.mount, w.volname, w.root, w.volroot,
                                                              std::vector<std::string>(found.begin(), found.end() - 1), up});
    // Inside a folder built under another name: the name it will have.
    if (inside_built(path)) {
        // Counts the names below the built folder to find its own place from the end. With
        // "/tmp/b" built as "/x/Song", "/tmp/b/Audio/k.wav" has 2 below it; of the 4 names found,
        // index 4 - 1 - 2 = 1 is "b", which becomes "Song". Counting from the end works even if
        // links changed the path above.
        const std::size_t below = pieces(path.substr(placed_as.first.size()), "/").size();
        if (below < found.size()) found[found.size() - 1 - below] = fs::path(placed_as.second).filename().string();
    }
    for (const auto& f : found)
        need(!has_control(f), [&] { return "the name " + repr_text(f) + " holds a control character: not taught"; });
    w.name = std::move(found.back());
    found.pop_back();
    w.folders = std::move(found);
    return w;
}

// Gives the label and a four-byte serial for a place that where has found. On Windows a missing
// drive is refused unless offline, when the upper-case drive, such as "C:", and four zero bytes
// stand in.
std::pair<Bytes, Bytes> volume(const Where& w, bool offline, const std::string& system) {
    if (system == "windows") {
        auto info = windows_volume_info(w.drive + "\\");
        if (!info) {
            if (offline) return {ascii_upper(w.drive), Bytes(4, '\0')};
            throw Refuse("Windows gave no label and serial number for " + w.drive);
        }
        // The label is held to printable ASCII, 32 to 126, before it is handed on as bytes.
        for (char c : info->label) {
            auto u = static_cast<unsigned char>(c);
            need(u >= 32 && u <= 126, "the volume label " + repr_text(info->label) + " is not ASCII: not taught");
        }
        return {info->label, blocks::p32(info->serial)};
    }
    Bytes label = fill("label", w.volname);
    // Four zero bytes stand unless the layout's serial entry reads "fsid"; it reads "zero" in the
    // table above.
    Bytes serial(4, '\0');
    std::error_code ec;
    if (MAC_LAYOUT.at("serial") == "fsid" && fs::exists(w.mount, ec)) {
        struct statvfs st {};
        if (::statvfs(w.mount.c_str(), &st) == 0) serial = blocks::p32(static_cast<std::uint32_t>(st.f_fsid));
    }
    return {label, serial};
}

// Gives the root in lower case and then the folders as spelled: "C:/Audio/Song" becomes "c:\",
// "Audio", "Song". The length test also makes the cut at 3, past the colon and separator, valid
// for a bare root such as "C:\", which gives the root alone.
std::vector<Bytes> windows_folder_list(const std::string& p, const std::string& given) {
    need(p.size() > 2 && p[1] == ':', repr_text(given) + " is not a folder on a lettered drive");
    std::vector<Bytes> v{ascii_lower(p.substr(0, 1)) + ":\\"};
    std::string rest = p.substr(3);
    std::replace(rest.begin(), rest.end(), '/', '\\');
    for (auto& s : pieces(rest, "\\")) v.push_back(std::move(s));
    return v;
}

// The folder counterpart of where: the volume's root comes first, then the names below it. The
// names are not matched with listings, and a volume's root itself is accepted.
std::vector<Bytes> folder_list(const std::string& path, const std::string& system) {
    if (system == "windows") {
#ifdef _WIN32
        std::error_code ec;
        std::string p = fs::absolute(fs::path(path), ec).string();
#else
        std::string p = abspath(path);
#endif
        return windows_folder_list(p, path);
    }
    if (system != "mac") refuse_other("the folder " + repr_text(path));
    const std::string p = mac_real(abspath(path));
    const std::string mount = mac_mount(p);
    const std::string rest = mount == "/" ? p : p.substr(mount.size());
    std::vector<Bytes> v{mac_root(mac_volume_name(mount))};
    for (auto& s : pieces(rest, "/")) v.push_back(std::move(s));
    return v;
}

Bytes settings_volume(BytesView root) {
    // The Windows root that where builds, such as "c:\", is told by its colon and backslash and
    // gives "C:". A root of another shape is taken as a Mac volume's name and put through the
    // settings template.
    if (root.size() >= 3 && root[1] == ':' && root[2] == '\\') return ascii_upper(std::string(root.substr(0, 2)));
    return fill("settings", common::utf8_lenient(root));
}

std::optional<std::string> windows_offline_refused(const std::string& drive, const std::string& rest) {
    std::string r = rest;
    std::replace(r.begin(), r.end(), '/', '\\');
    if (drive.size() == 2 && drive[1] == ':' && pieces(r, "\\").size() >= 2) return std::nullopt;
    return std::string("the file's location is not in a folder of a lettered drive, which a Pro Tools session needs");
}

// Answers nullopt if the location can be named, or else the reason as text, where the function
// where would throw. It makes the same tests of length, system and depth but matches no names with
// listings, so a nullopt does not promise that where will succeed.
std::optional<std::string> offline_refused(const std::string& path, const std::string& system) {
    // Told before any walk of it: a path past the limit is opened by no system.
    if (path.size() >= PATH_MAX_BYTES)
        return cfmt("the file's location is a path of %zu bytes, past the %zu a system opens, which a Pro Tools session "
                    "cannot name",
                    path.size(), PATH_MAX_BYTES - 1);
    if (system == "windows") {
        auto [drive, rest] = split_drive(path);
        return windows_offline_refused(drive, rest);
    }
    if (system != "mac")
        return std::string(
            "the file's location cannot be named in a Pro Tools session on this computer: Pro Tools runs on Windows and "
            "macOS");
    if (!starts_with(path, "/"))
        return std::string("the file's location is not a full path on a disk of this Mac, which a Pro Tools session needs");
    const std::string p = mac_real(path);
    const std::string mount = mac_mount(p);
    const std::string rest = mount == "/" ? p : p.substr(mount.size());
    if (pieces(rest, "/").size() < 2)
        return std::string("the file's location is not in a folder of a volume, which a Pro Tools session needs");
    return std::nullopt;
}

// ---- the diagnostic command -----------------------------------------------------------------------

namespace {

std::string list_text(const std::vector<Bytes>& v) {
    std::string s = "[";
    for (std::size_t k = 0; k < v.size(); ++k) s += (k ? ", " : "") + repr(v[k]);
    return s + "]";
}

}  // namespace

// Prints the place of each path given after the program's name. A path that is refused or cannot
// be read is reported and the rest still run; the result is 1 if that happened to any of them, 2
// if no path was given, and 0 otherwise.
int main(const std::vector<std::string>& argv) {
    if (argv.size() < 2) {
        std::cout << "usage: volpath PATH [PATH ...]\n"
                     "Prints for each path its volume root, folders, label and serial as a session written here names "
                     "them.\n";
        return 2;
    }
    std::cout << "system " << own_system() << "\n";
    int rc = 0;
    for (std::size_t k = 1; k < argv.size(); ++k) {
        const std::string& path = argv[k];
        std::error_code ec;
        // A path that is missing, or whose existence cannot be told, is handled as offline, so it
        // is named from its spelling rather than refused for not being there.
        const bool offline = !fs::exists(path, ec);
        try {
            Where w = where(path, "the file", offline);
            auto [label, serial] = volume(w, offline);
            std::cout << path << (offline ? "  (not on the disk: named as the path spells it)" : "") << "\n"
                      << "  volume root  " << repr(w.volroot) << "\n"
                      << "  root         " << repr(w.root) << "\n"
                      << "  folders      " << list_text(w.folders) << "\n"
                      << "  name         " << repr(w.name) << "\n"
                      << "  label        " << repr(label) << "\n"
                      << "  serial       " << common::hex(serial) << "\n";
        } catch (const Refuse& r) {
            std::cout << path << ": REFUSED: " << r.what() << "\n";
            rc = 1;
        } catch (const std::system_error& e) {
            std::cout << path << ": cannot be read: " << e.what() << "\n";
            rc = 1;
        }
    }
    return rc;
}

}  // namespace volpath
