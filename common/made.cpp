/*
 * Keeps an on-disk record of the files and folders a process makes, so that a later run can delete
 * what a dead one left. start fixes the program name, registers end for the exit and runs sweep;
 * note appends one identity line an entry, through the descriptor open_record provides; end drops
 * the record. sweep takes the records that left_behind gives up and passes their entries to
 * remove_if_same, which deletes only what still matches its recorded identity. g_lock guards the
 * program name and the record's state, and note does nothing before start.
 */
#include "common/made.hpp"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/random.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace common {

ProcessState process_state(long long pid) {
    // kill takes 0 and negative numbers as process groups, and a larger number would not survive
    // the cast to pid_t. Such an id counts as running, the answer that removes less.
    if (pid <= 0 || pid > static_cast<long long>(INT32_MAX)) return {true, std::nullopt};
    if (::kill(static_cast<pid_t>(pid), 0) == 0) return {true, std::nullopt};
    if (errno == ESRCH) return {false, std::nullopt};
    return {true, std::nullopt};  // EPERM: another user's process; anything else: running
}

std::optional<double> birth_time(const std::string& path) {
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &sx) == 0) {
        // The mask tells whether the file system supplied a birth time; an all-zero one is taken
        // as missing too, and the modification time stands in.
        if ((sx.stx_mask & STATX_BTIME) && (sx.stx_btime.tv_sec != 0 || sx.stx_btime.tv_nsec != 0))
            return static_cast<double>(sx.stx_btime.tv_sec) + sx.stx_btime.tv_nsec / 1e9;
        return static_cast<double>(sx.stx_mtime.tv_sec) + sx.stx_mtime.tv_nsec / 1e9;
    }
    // Reached only when statx itself fails; lstat likewise reports on a link and not on its
    // target.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
}

// The tests go from certain to estimated: own process, unreadable entry, process gone, start time,
// and last the age alone. With STALE_HOURS at 12, an entry of a live id is left over once it is
// more than 43200 seconds old. The caller may pass now to fix the clock.
bool left_behind(const std::string& path, long long pid, std::optional<double> now) {
    if (pid == static_cast<long long>(::getpid())) return false;
    const std::optional<double> born = birth_time(path);
    if (!born) return false;
    const ProcessState ps = process_state(pid);
    if (!ps.running) return true;
    if (ps.start) return *ps.start > *born + REUSE_TOLERANCE;
    double t = 0;
    if (now) {
        t = *now;
    } else {
        struct timespec ts {};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        t = static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
    }
    return t - *born > STALE_HOURS * 3600.0;
}

void make_own_folder(const std::string& dir, const std::string& what) {
    // An existing name is no failure yet: the checks below decide whether it will do. lstat does
    // not follow a link, so a link to a folder fails S_ISDIR.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::system_error(errno, std::generic_category(), "cannot make the " + what + " " + dir);
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot read the " + what + " " + dir);
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        throw std::system_error(EACCES, std::generic_category(), "the " + what + " " + dir + " is not a folder of this user's");
}

std::string random_hex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    std::size_t got = 0;
    // getrandom may be interrupted or return fewer bytes than asked, so the loop goes on from what
    // it has got.
    while (got < bytes) {
        const ssize_t n = ::getrandom(raw.data() + got, bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::system_error(errno, std::generic_category(), "no random bytes for a temporary name");
        got += static_cast<std::size_t>(n);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string s;
    for (const unsigned char c : raw) {
        // High half first: byte 0xaf becomes "af", so the text is twice as long as the byte count.
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

namespace made {

namespace {

// Held by start, note and end while they touch the variables below; open_record relies on its
// caller holding it.
std::mutex g_lock;
std::string g_program;  // set once a process
std::string g_record;   // this process's record, once made
int g_fd = -1;
pid_t g_pid = 0;  // the process the record is of: a child made by fork keeps one of its own

// The folder's contents through descriptors, never through a link, so that nothing outside
// the folder is reached whatever is renamed meanwhile.
void remove_contents(int dir) {
    // closedir closes the descriptor given to fdopendir, so the walk gets a duplicate and dir
    // stays usable for the calls below.
    const int walk = ::dup(dir);
    if (walk < 0) return;
    DIR* d = ::fdopendir(walk);
    if (!d) {
        ::close(walk);
        return;
    }
    // Names are gathered before anything is deleted, so that removals do not disturb the directory
    // walk.
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
    for (const std::string& n : names) {
        struct stat st {};
        if (::fstatat(dir, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW makes this fail if a link has replaced the folder since the fstatat; the
            // entry is then skipped. A link seen by fstatat goes to the other branch, where
            // unlinkat removes the link and not its target.
            const int sub = ::openat(dir, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) continue;
            remove_contents(sub);
            ::close(sub);
            ::unlinkat(dir, n.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(dir, n.c_str(), 0);
        }
    }
}

// The entry's birth in nanoseconds since 1970, 0 where the file system keeps none: with the
// device and inode it tells the entry recorded from one made since under a reused inode.
std::uint64_t born_ns(int dir, const char* name) {
    struct statx sx {};
    // With an empty name, AT_EMPTY_PATH makes statx describe the descriptor dir itself;
    // remove_if_same uses this for a folder it has already opened.
    const int flags = AT_SYMLINK_NOFOLLOW | (*name ? 0 : AT_EMPTY_PATH);
    if (::statx(dir, name, flags, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME)) return 0;
    return static_cast<std::uint64_t>(sx.stx_btime.tv_sec) * 1000000000u + sx.stx_btime.tv_nsec;
}

struct Identity {
    std::uint64_t dev = 0, ino = 0, born = 0;
};

// A birth of 0 on either side means unknown and leaves the decision to device and inode. Links and
// special files never match, whatever their numbers.
bool same_entry(const struct stat& st, std::uint64_t born, const Identity& id) {
    return static_cast<std::uint64_t>(st.st_dev) == id.dev && static_cast<std::uint64_t>(st.st_ino) == id.ino &&
           (id.born == 0 || born == 0 || born == id.born) && st.st_uid == ::getuid() && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
}

// Removes the entry where it is still the one recorded; true when it is gone or was never
// that entry (nothing is left to try later).
bool remove_if_same(const std::string& path, const Identity& id) {
    const fs::path p(path);
    const std::string leaf = p.filename().string();
    // A path without a proper last name can't be looked up in its parent, so it is reported as
    // done and does not hold the record back.
    if (leaf.empty() || leaf == "." || leaf == "..") return true;
    const int parent = ::open(p.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A missing parent means the entry is gone too; any other failure, such as a denied
    // permission, returns false so that a later sweep tries again.
    if (parent < 0) return errno == ENOENT || errno == ENOTDIR;
    struct stat st {};
    bool done = true;
    auto same = [&](const struct stat& at) { return same_entry(at, born_ns(parent, leaf.c_str()), id); };
    if (::fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && same(st)) {
        if (S_ISDIR(st.st_mode)) {
            const int dir = ::openat(parent, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            struct stat again {};
            // The name may have been given to another folder between the lookup and the open, so
            // the identity is checked again on the descriptor whose contents are about to go.
            if (dir >= 0 && ::fstat(dir, &again) == 0 && same_entry(again, born_ns(dir, ""), id)) {
                remove_contents(dir);
                ::unlinkat(parent, leaf.c_str(), AT_REMOVEDIR);
            }
            if (dir >= 0) ::close(dir);
        } else {
            ::unlinkat(parent, leaf.c_str(), 0);
        }
        // Looks again instead of trusting the unlink results: a folder that could not be emptied
        // is still the same entry, and gives false.
        done = ::fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !same(st);
    }
    ::close(parent);
    return done;
}

// The entries of a record: "DEV INO BIRTH LENGTH PATH" lines, the path of LENGTH bytes.
struct Entry {
    Identity id;
    std::string path;
};
// Traced on "5 77 0 6 /tmp/a" and a newline: device 5, inode 77, birth unknown, then exactly 6
// bytes of path. The length lets a path hold spaces or newlines. A malformed line ends the parse,
// and the entries before it are kept.
std::vector<Entry> entries_of(const std::string& text) {
    std::vector<Entry> out;
    std::size_t at = 0;
    auto number = [&](std::uint64_t& v) {
        const std::size_t from = at;
        v = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - from < 20) v = v * 10 + (text[at++] - '0');
        if (at == from || at >= text.size() || text[at] != ' ') return false;
        ++at;
        return true;
    };
    while (at < text.size()) {
        Entry e;
        std::uint64_t len = 0;
        // The length is compared with what remains of the text, so a cut-off last line stops here
        // and yields no shortened path.
        if (!number(e.id.dev) || !number(e.id.ino) || !number(e.id.born) || !number(len) || len > text.size() - at) break;
        e.path = text.substr(at, len);
        at += len;
        if (at >= text.size() || text[at] != '\n') break;
        ++at;
        // A relative path would depend on the working directory of the sweeping run, so it is
        // passed over.
        if (!e.path.empty() && e.path[0] == '/') out.push_back(std::move(e));
    }
    return out;
}

// True only when the end of the file was reached; after a read error text may hold a part, which
// the caller must not use.
bool read_record(const std::string& path, std::string& text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[1 << 14];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return n == 0;
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
}

// For program "probe", "probe-4711-ab" gives 4711. A digit must follow the program's dash, so a
// record of "probe-x" is not taken for one of "probe".
std::optional<long long> pid_of_record(const std::string& name, const std::string& program) {
    if (name.size() <= program.size() + 1 || name.compare(0, program.size() + 1, program + "-") != 0) return std::nullopt;
    std::size_t i = program.size() + 1, d0 = i;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
    // At most 18 digits always fit a long long, so stoll cannot throw out of range.
    if (i == d0 || i - d0 > 18 || i >= name.size() || name[i] != '-') return std::nullopt;
    return std::stoll(name.substr(d0, i - d0));
}

}  // namespace

int sweep(const std::string& program) {
    const std::string folder = records_folder();
    struct stat fst {};
    // Records name things to delete, so they are read only from a real folder owned by this user;
    // each record file is held to the same below.
    if (::lstat(folder.c_str(), &fst) != 0 || !S_ISDIR(fst.st_mode) || fst.st_uid != ::getuid()) return 0;
    std::error_code ec;
    int count = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string path = it->path().string();
        const std::optional<long long> pid = pid_of_record(it->path().filename().string(), program);
        if (!pid) continue;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) continue;
        if (*pid == static_cast<long long>(::getpid()) || !left_behind(path, *pid)) continue;
        // A process that still runs (its record over STALE_HOURS old, its id perhaps another's
        // now) keeps what it made since then, and its record.
        const bool running = process_state(*pid).running;
        std::string text;
        if (!read_record(path, text)) continue;
        // Starts false for a live process, so its record stays even if all its entries go.
        bool all = !running;
        for (const Entry& e : entries_of(text)) {
            if (running && !left_behind(e.path, *pid)) continue;
            struct stat was {};
            // Asked before the removal, because remove_if_same also returns true for an entry
            // already gone, which must not be counted.
            const bool there = ::lstat(e.path.c_str(), &was) == 0 && same_entry(was, born_ns(AT_FDCWD, e.path.c_str()), e.id);
            if (!remove_if_same(e.path, e.id)) all = false;
            else if (there) ++count;
        }
        // One entry that could not be removed keeps the whole record for another sweep.
        if (all) ::unlink(path.c_str());
    }
    return count;
}

namespace {

// The name need not be unique: open_record creates with O_EXCL and tries again when the name is
// taken. The clock is therefore enough where random bytes fail.
std::string random_tail() {
    try {
        return random_hex(5);
    } catch (const std::system_error&) {
        return std::to_string(std::time(nullptr));
    }
}

// This process's record, made at its first entry; false where it cannot be.
bool open_record() {
    if (g_fd >= 0 && g_pid == ::getpid()) return true;
    // After a fork the child holds the parent's descriptor; closing the child's copy leaves the
    // parent's open, and the child goes on to a record of its own.
    if (g_fd >= 0) {
        ::close(g_fd);  // the parent's
        g_fd = -1;
    }
    try {
        const fs::path folder(records_folder());
        make_own_folder(folder.parent_path().string(), "work folder");
        make_own_folder(folder.string(), "work folder");
        for (int attempt = 0; attempt < 8; ++attempt) {
            const std::string p = (folder / (g_program + "-" + std::to_string(::getpid()) + "-" + random_tail())).string();
            // O_APPEND puts each line at the current end of the file, which the repair of a short
            // write in note counts on.
            g_fd = ::open(p.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (g_fd >= 0) {
                g_record = p;
                g_pid = ::getpid();
                return true;
            }
            if (errno != EEXIST) return false;
        }
    } catch (const std::exception&) {
    }
    return false;
}

extern "C" void end_at_exit() { end(); }

}  // namespace

// The user id keeps users of a shared temporary folder apart. A run given another temporary folder
// looks for records there and does not see these.
std::string records_folder() {
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    if (ec) tmp = "/tmp";
    return (tmp / ("quorvel-work-" + std::to_string(::getuid())) / "made").string();
}

int start(const std::string& program) {
    {
        // The lock ends with this block, so the sweep does not hold up note calls from other
        // threads.
        const std::lock_guard<std::mutex> l(g_lock);
        if (!g_program.empty()) return 0;
        g_program = program;
    }
    // Runs on exit or a return from main, but not on _exit or a kill; the record then stays for a
    // later sweep.
    std::atexit(end_at_exit);
    try {
        return sweep(program);
    } catch (const std::exception&) {
        return 0;  // what is left stays for a later run
    }
}

void note(const std::string& path) {
    const std::lock_guard<std::mutex> l(g_lock);
    if (g_program.empty()) return;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    std::error_code ec;
    // Made absolute because a later run may start in another working directory.
    const std::string abs = fs::absolute(path, ec).lexically_normal().string();
    if (ec) return;
    const std::string line = std::to_string(static_cast<std::uint64_t>(st.st_dev)) + " " +
                             std::to_string(static_cast<std::uint64_t>(st.st_ino)) + " " +
                             std::to_string(born_ns(AT_FDCWD, path.c_str())) + " " + std::to_string(abs.size()) + " " +
                             abs + "\n";
    if (!open_record()) return;
    // One write a line: an appended line is whole or absent.
    for (;;) {
        const ssize_t n = ::write(g_fd, line.data(), line.size());
        if (n < 0 && errno == EINTR) continue;
        if (n >= 0 && static_cast<std::size_t>(n) != line.size()) {
            // A short line is cut off again, so that the record still reads.
            struct stat rs {};
            // The n bytes written are the file's last: at size 300 with n = 20 it is cut back to
            // 280.
            if (::fstat(g_fd, &rs) == 0) (void)::ftruncate(g_fd, rs.st_size - n);
        }
        break;
    }
}

// Only the record goes; the files it names are not touched. The program name stays set, so a later
// note opens a new record.
void end() {
    const std::lock_guard<std::mutex> l(g_lock);
    if (g_fd < 0) return;
    ::close(g_fd);
    g_fd = -1;
    // A forked child that noted nothing still carries the parent's record name, and must not
    // delete that file.
    if (g_pid == ::getpid()) ::unlink(g_record.c_str());
    g_record.clear();
}

}  // namespace made

}  // namespace common
