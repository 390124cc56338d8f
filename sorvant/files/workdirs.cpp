/*
 * Makes and sweeps the converter's folders on disk, and turns stop signals into an exception
 * thrown from ordinary code. The first make in a process also installs the signal answer and runs
 * sweep, which reads the process id back out of each name under parent and asks stale whether to
 * delete. make_beside and place_beside form a pair: one makes and records a folder next to the
 * final one, the other renames it into place. The handler only stores a number in g_stop_signal,
 * so nothing unwinds until the run calls check_stop.
 */
#include "sorvant/files/workdirs.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <sys/types.h>
#include <system_error>
#include <unistd.h>

#include "common/files.hpp"
#include "common/signals.hpp"

namespace fs = std::filesystem;

namespace workdirs {

namespace {

// The process's own, not a run's: the stop answer is installed once a process, with the
// first sweep; the signal handler sets the stop.
bool g_swept = false;
// Holds 0 for no stop, else the last signal's number; a second signal before check_stop overwrites
// the first.
volatile std::sig_atomic_t g_stop_signal = 0;

extern "C" void on_term(int signum) { g_stop_signal = signum; }

// Whole name KIND-PID-RANDOM; the pid digits when it matches.
std::optional<long long> pid_of_name(const std::string& name) {
    std::size_t i = 0, n = name.size();
    while (i < n && name[i] >= 'a' && name[i] <= 'z') ++i;
    if (i == 0 || i >= n || name[i] != '-') return std::nullopt;
    std::size_t d0 = ++i;
    while (i < n && name[i] >= '0' && name[i] <= '9') ++i;
    if (i == d0 || i >= n || name[i] != '-') return std::nullopt;
    // d1 marks the dash that ends the digits; at least one tail character must follow it.
    std::size_t d1 = i++;
    if (i >= n) return std::nullopt;
    for (; i < n; ++i) {
        char c = name[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return std::nullopt;
    }
    std::string digits = name.substr(d0, d1 - d0);
    // An id too large for any process id names no process of this system: it counts as
    // running, and the age rule decides.
    if (digits.size() > 18) return -1;
    // Eighteen digits at most stay below the long long limit of about 9.2e18, so stoll cannot
    // overflow.
    return std::stoll(digits);
}

std::string random_tail() {
    static const char chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    static std::mt19937_64 rng{std::random_device{}() ^ (static_cast<unsigned long long>(::getpid()) << 20) ^
                               static_cast<unsigned long long>(std::time(nullptr))};
    // sizeof counts the closing NUL: 63 characters give 64, so the picks run from 0 to 62.
    std::uniform_int_distribution<int> pick(0, sizeof chars - 2);
    std::string s;
    for (int k = 0; k < 10; ++k) s += chars[pick(rng)];
    return s;
}
}  // namespace

std::string parent() {
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    // Reached when the system's temporary folder, such as one named by TMPDIR, does not exist or
    // is no folder.
    if (ec) tmp = "/tmp";
    return (tmp / ("quorvel-work-" + std::to_string(::getuid())) / "sorvant").string();
}

std::string make(const std::string& kind) {
    std::string par = parent();
    const fs::path own = fs::path(par).parent_path();
    fs::create_directories(own.parent_path());
    common::make_own_folder(own.string(), "work folder");
    common::make_own_folder(par, "work folder");
    if (!g_swept) {
        // Set before the sweep, so a sweep that throws is not tried again by this process.
        g_swept = true;
        answer_term();
        try {
            sweep();
        } catch (const std::exception&) {
            // a failed sweep leaves the stale folders for a later run
        }
    }
    std::string prefix = kind + "-" + std::to_string(::getpid()) + "-";
    for (;;) {
        fs::path p = fs::path(par) / (prefix + random_tail());
        // mkdir tests and claims the name in one step; a taken name only costs another random
        // tail.
        if (::mkdir(p.c_str(), 0700) == 0) return p.string();
        if (errno != EEXIST)
            throw std::system_error(errno, std::generic_category(), "cannot make the work folder " + p.string());
    }
}

void remove(const std::string& path) {
    if (path.empty()) return;
    std::error_code ec;
    fs::remove_all(path, ec);
}

std::optional<double> birth_time(const std::string& path) { return common::birth_time(path); }

ProcessState process(long long pid) { return common::process_state(pid); }

bool stale(const std::string& path, long long pid, std::optional<double> now) { return common::left_behind(path, pid, now); }

int sweep() {
    std::error_code ec;
    fs::directory_iterator it(parent(), ec);
    if (ec) return 0;
    int count = 0;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& e = *it;
        std::string name = e.path().filename().string();
        std::optional<long long> pid = pid_of_name(name);
        if (!pid) continue;
        std::error_code sec;
        // symlink_status does not follow links, so a link to a folder elsewhere is passed over,
        // whatever its name.
        fs::file_status st = fs::symlink_status(e.path(), sec);
        if (sec || fs::is_symlink(st) || !fs::is_directory(st)) continue;
        if (stale(e.path().string(), *pid)) {
            std::error_code rec;
            fs::remove_all(e.path(), rec);
            std::error_code xec;
            // remove_all may have failed partway, so the entry is looked up again before it
            // counts.
            if (!fs::exists(fs::symlink_status(e.path(), xec))) ++count;
        }
    }
    return count;
}

void answer_term() {
    for (int sig : STOP_SIGNALS) common::answer_if_default(sig, on_term);
    common::ignore_file_size_signal();
}

bool stop_pending() { return g_stop_signal != 0; }

int pending_status() { return g_stop_signal != 0 ? 128 + g_stop_signal : 0; }

void check_stop() {
    int s = g_stop_signal;
    if (s != 0) {
        // Cleared before the throw, so a check_stop during the unwinding does not raise the same
        // stop again.
        g_stop_signal = 0;
        throw ExitRequest(128 + s);
    }
}

// ---- session folders built under a temporary name ----

namespace {
constexpr std::string_view BESIDE_MARK = ".sorvant-";
constexpr std::size_t TAIL = 10;
}  // namespace

std::optional<long long> beside_pid(const std::string& name) {
    // NAME.sorvant-PID-TAIL, the tail of TAIL letters, digits or underscores.
    if (name.size() < BESIDE_MARK.size() + TAIL + 3) return std::nullopt;
    // Read from the end, as the name in front may hold any characters. In "S.sorvant-7-abcdefghij"
    // (22 long, the shortest allowed) tail_at is 12, d0 is 10 and the mark starts at 1.
    const std::size_t tail_at = name.size() - TAIL;
    if (name[tail_at - 1] != '-') return std::nullopt;
    for (std::size_t k = tail_at; k < name.size(); ++k) {
        const char c = name[k];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return std::nullopt;
    }
    std::size_t d0 = tail_at - 1;
    while (d0 > 0 && name[d0 - 1] >= '0' && name[d0 - 1] <= '9') --d0;
    const std::size_t digits = tail_at - 1 - d0;
    // The bound on d0 leaves at least one character before the mark and keeps the subtraction
    // below from wrapping.
    if (digits == 0 || digits > 18 || d0 < BESIDE_MARK.size() + 1) return std::nullopt;
    if (name.compare(d0 - BESIDE_MARK.size(), BESIDE_MARK.size(), BESIDE_MARK) != 0) return std::nullopt;
    return std::stoll(name.substr(d0, digits));
}

std::string make_beside(const std::string& final) {
    const std::string prefix = std::string(BESIDE_MARK) + std::to_string(::getpid()) + "-";
    // A folder named with a slash after it is the same folder.
    std::string f = final;
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    for (;;) {
        const std::string p = common::part_path(f, prefix + random_tail());
        // The umask narrows this mode, unlike the 0700 of work folders. Recording follows mkdir,
        // so only a folder this run made is noted.
        if (::mkdir(p.c_str(), 0777) == 0) {
            common::made::start("sorvant");
            common::made::note(p);
            return p;
        }
        if (errno != EEXIST)
            throw std::system_error(errno, std::generic_category(), "cannot make the session folder " + p);
    }
}

int sweep_beside() { return common::made::start("sorvant"); }

int place_beside(const std::string& built, const std::string& final) {
    if (::renameat2(AT_FDCWD, built.c_str(), AT_FDCWD, final.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // These two mean the flag or the call is not supported; any other error, EEXIST included, is
    // the answer.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the no-replace rename: a folder in the way is looked for first.
    struct stat st {};
    // lstat also finds a dangling link. The lookup is needed because plain rename replaces an
    // empty folder.
    if (::lstat(final.c_str(), &st) == 0) return EEXIST;
    return ::rename(built.c_str(), final.c_str()) == 0 ? 0 : errno;
}

}  // namespace workdirs
