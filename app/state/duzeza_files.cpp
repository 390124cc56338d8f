/*
 * Carries out file work through the C library and POSIX calls and reports failure through return
 * values. RealFileOps rests on two local helpers, one that copies in blocks and one that writes a
 * whole buffer. RealDirLister gathers paths recursively, bounded by depth, count and an optional
 * stop check, which are set on the object before listing. Copying and reading call the caller's
 * sink objects directly between blocks, so a slow sink slows the transfer. The free functions
 * cover small whole-file reads, writes and lookups.
 */
#include "app/state/duzeza_files.hpp"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include "common/files.hpp"

namespace duzeza {

namespace {

// Closes the file on each early return. A file handed to copy_blocks() must be given up with
// release(), since that function closes it and a second fclose would be undefined.
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool is_folder(const std::string& path) {
    // stat follows links, so a link to a folder counts as a folder.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Copies from one open file to the other in blocks of `block` bytes; a sink (may be null)
// hears the running count after each block and may cancel. Closes both and removes the
// copy unless every byte arrived.
bool copy_blocks(std::FILE* in, std::FILE* out, const std::string& to, std::size_t block, CopySink* sink,
                 long long done_before, long long total) {
    std::unique_ptr<char[]> buf(new char[block]);
    // Starting from done_before lets several copies share one total: with 300 bytes already done,
    // a 200-byte file makes the sink hear 500.
    long long done = done_before;
    bool ok = true;
    for (;;) {
        // fread returns 0 both at the end and on an error; the ferror test after the loop tells
        // them apart.
        std::size_t n = std::fread(buf.get(), 1, block, in);
        if (n == 0) break;
        if (std::fwrite(buf.get(), 1, n, out) != n) {
            ok = false;
            break;
        }
        done += static_cast<long long>(n);
        if (sink) {
            sink->progress(done, total);
            // Asked after every block, the last one included, so a late cancel still removes a
            // copy whose bytes were all written.
            if (sink->cancelled()) {
                ok = false;
                break;
            }
        }
    }
    if (std::ferror(in)) ok = false;
    std::fclose(in);
    // Buffered bytes may be written out only by fclose, so a full disk can show up here for the
    // first time.
    if (std::fclose(out) != 0) ok = false;
    if (!ok) std::remove(to.c_str());
    return ok;
}

bool write_mode(const std::string& path, const std::string& bytes, const char* mode) {
    std::FILE* f = std::fopen(path.c_str(), mode);
    if (!f) return false;
    // Empty content succeeds without a write, because opening has already created the file or, in
    // "wb" mode, emptied it.
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

}  // namespace

bool RealFileOps::mkdir_p(const std::string& path) {
    if (path.empty()) return false;
    std::vector<std::string> chain;
    // Collects the path and its parents, longest first: "/a/b/c" gives "/a/b/c", "/a/b" and "/a",
    // then the empty parent ends the loop. Creation below runs in reverse, since a parent must
    // exist before its child.
    std::string cur = path;
    while (!cur.empty()) {
        chain.push_back(cur);
        std::size_t sep = cur.find_last_of("/\\");
        std::string parent = sep == std::string::npos ? std::string() : cur.substr(0, sep);
        if (parent == cur) break;
        // A bare drive such as "C:" cannot be created, so the climb stops below it.
        if (parent.size() <= 2 && parent.find(':') != std::string::npos) break;
        cur = parent;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        // mkdir also fails when the folder already exists, so a failure counts only if no folder
        // is there. Checking afterwards also copes with another process creating it in the
        // meantime.
        if (::mkdir(it->c_str(), 0755) != 0 && !is_folder(*it)) return false;
    }
    return true;
}

bool RealFileOps::copy_file(const std::string& from, const std::string& to) {
    // The source is opened first so that a missing one leaves the target alone; opening the target
    // with "wb" empties it.
    File in(std::fopen(from.c_str(), "rb"));
    if (!in) return false;
    std::FILE* out = std::fopen(to.c_str(), "wb");
    if (!out) return false;
    return copy_blocks(in.release(), out, to, 64 * 1024, nullptr, 0, 0);
}

bool RealFileOps::copy_file_progress(const std::string& from, const std::string& to, CopySink* sink,
                                     long long done_before, long long total) {
    if (!sink) return copy_file(from, to);
    File in(std::fopen(from.c_str(), "rb"));
    if (!in) return false;
    std::FILE* out = std::fopen(to.c_str(), "wb");
    if (!out) return false;
    // The block size also sets how often the sink is called and can cancel: a file of 2.5 MiB
    // gives three calls.
    return copy_blocks(in.release(), out, to, 1024 * 1024, sink, done_before, total);
}

bool RealFileOps::move_file(const std::string& from, const std::string& to) {
    // rename cannot cross file systems, so the fallback copies and then deletes. The copy carries
    // the content but not permissions or times. If only the deletion fails, the result is false
    // with both files present.
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    if (!copy_file(from, to)) return false;
    return remove_file(from);
}

bool RealFileOps::remove_file(const std::string& path) { return std::remove(path.c_str()) == 0; }

long long RealFileOps::free_space(const std::string& path) {
    struct statvfs vs {};
    if (::statvfs(path.c_str(), &vs) != 0) return -1;
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize. Widening before the
    // multiplication avoids overflow where those fields are narrower.
    return static_cast<long long>(vs.f_bavail) * static_cast<long long>(vs.f_frsize);
}

bool RealFileOps::write_file(const std::string& path, const std::string& bytes) { return write_mode(path, bytes, "wb"); }

bool RealFileOps::append_file(const std::string& path, const std::string& bytes) { return write_mode(path, bytes, "ab"); }

bool RealFileOps::read_file(const std::string& path, ByteSink& sink) {
    File in(std::fopen(path.c_str(), "rb"));
    if (!in) return false;
    std::unique_ptr<char[]> buf(new char[64 * 1024]);
    for (;;) {
        std::size_t n = std::fread(buf.get(), 1, 64 * 1024, in.get());
        if (n == 0) break;
        sink.write(buf.get(), n);
    }
    // An error can come after blocks have been delivered, so what the sink holds is complete only
    // when this returns true.
    return !std::ferror(in.get());
}

bool RealFileOps::stat_file(const std::string& path, long long& size, long long& mtime) {
    return file_stat(path, size, mtime);
}

bool RealDirLister::list_files(const std::string& root, std::vector<std::string>& out) { return walk(root, out, 0); }

bool RealDirLister::walk(const std::string& folder, std::vector<std::string>& out, int depth) {
    // Reaching a limit or being stopped is not a failure; what was gathered stays in out. The root
    // is depth 0, so max_depth 1 covers the root and its direct subfolders. Entries already in out
    // count towards max_files.
    if (depth > max_depth || out.size() >= max_files || (stop_check && stop_check->stopped())) return true;
    DIR* d = ::opendir(folder.c_str());
    // The recursive call below ignores this result, so an unreadable subfolder is left out while
    // the listing as a whole still succeeds. Only an unreadable root reaches the caller as false.
    if (!d) return false;
    while (out.size() < max_files && !(stop_check && stop_check->stopped())) {
        struct dirent* e = ::readdir(d);
        if (!e) break;
        std::string name = e->d_name;
        // Following these two entries would walk the same folder again and climb out to its
        // parent.
        if (name == "." || name == "..") continue;
        const std::string path = common::join_path(folder, name);
        struct stat st {};
        // lstat reports a link as itself, neither regular file nor folder, so links are skipped
        // and cannot lead into a cycle. An entry that has vanished since readdir is skipped too.
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISREG(st.st_mode))
            out.push_back(path);
        else if (S_ISDIR(st.st_mode))
            walk(path, out, depth + 1);
    }
    ::closedir(d);
    return true;
}

bool file_stat(const std::string& path, long long& size, long long& mtime) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Both outputs are set on failure as well, so no stale numbers from an earlier call
        // remain.
        size = -1;
        mtime = -1;
        return false;
    }
    size = static_cast<long long>(st.st_size);
    mtime = static_cast<long long>(st.st_mtime);
    return true;
}

// Also true for folders. A link whose target is missing gives false, because stat follows it.
bool file_exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The caller owns the stream and must close it; null means it could not be opened.
std::FILE* open_file(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

bool read_text_file(const std::string& path, std::string& out) {
    out.clear();
    File in(std::fopen(path.c_str(), "rb"));
    if (!in) return false;
    char buf[8192];
    for (;;) {
        std::size_t n = std::fread(buf, 1, sizeof buf, in.get());
        if (n == 0) break;
        out.append(buf, n);
    }
    return true;
}

bool write_text_file(const std::string& path, const std::string& bytes) { return write_mode(path, bytes, "wb"); }

bool replace_text_file(const std::string& path, const std::string& bytes) {
    try {
        // Failure arrives here as an exception, which is turned into the bool that callers in this
        // code expect.
        common::write_file_atomic(path, bytes);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Returns the count actually read: less than n for a short file, 0 for an empty one or one that
// cannot be opened. The buffer needs room for n bytes and gets no terminator.
std::size_t read_head(const std::string& path, unsigned char* buf, std::size_t n) {
    File in(std::fopen(path.c_str(), "rb"));
    if (!in) return 0;
    return std::fread(buf, 1, n, in.get());
}

std::string env_appdata() {
    const char* h = std::getenv("HOME");
    return h ? h : "";
}

std::string env_home() {
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    const char* h = std::getenv("HOME");
    return h ? h : "";
}

}  // namespace duzeza
