#include "common/files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <system_error>
#include <utility>
#include <unistd.h>

#include "common/made.hpp"

namespace common {

namespace {
[[noreturn]] void fail(const std::string& what, const std::string& path) {
    throw std::system_error(errno, std::generic_category(), what + " " + path);
}

}  // namespace

Bytes read_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("cannot open", path);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        fail("cannot read", path);
    }
    Bytes out;
    if (st.st_size > 0) reserve_large(out, static_cast<std::size_t>(st.st_size));
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            errno = e;
            fail("cannot read", path);
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

bool file_holds(const std::string& path, BytesView data) {
    const ReadFd f(path);
    struct stat st {};
    if (::fstat(f.fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        fail("cannot read", path);
    }
    char buf[1 << 16];
    std::size_t at = 0;
    for (;;) {
        const ssize_t n = ::read(f.fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot read", path);
        }
        if (n == 0) return at == data.size();
        const auto got = static_cast<std::size_t>(n);
        if (got > data.size() - at || std::memcmp(buf, data.data() + at, got) != 0) return false;
        at += got;
    }
}

void write_file(const std::string& path, BytesView data) {
    write_file(path, [data](const std::function<void(BytesView)>& put) { put(data); });
}

void write_file(const std::string& path, const std::function<void(const std::function<void(BytesView)>&)>& fill) {
    // A device or a pipe at the path (a terminal, a standard stream) is written to as it is:
    // no file is made.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) fail("cannot create", path);
        fill([&](BytesView data) {
            for (std::size_t done = 0; done < data.size();) {
                const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    const int e = n < 0 ? errno : EIO;
                    ::close(fd);
                    errno = e;
                    fail("cannot write", path);
                }
                done += static_cast<std::size_t>(n);
            }
        });
        if (::close(fd) != 0) fail("cannot write", path);
        return;
    }
    TempFile f(path);
    if (f.error() != 0) {
        errno = f.error();
        fail("cannot create", path);
    }
    fill([&](BytesView data) {
        if (f.write(data) != 0) {
            errno = f.error();
            fail("cannot write", path);
        }
    });
    if (f.close(false) != 0) {
        errno = f.error();
        fail("cannot write", path);
    }
    if (const int e = f.place(); e != 0) {
        errno = e;
        fail("cannot create", path);
    }
}

std::string join_path(std::string_view folder, std::string_view name) {
    std::string out(folder);
    if (!out.empty() && out.back() != '/' && out.back() != '\\') out += '/';
    out += name;
    return out;
}

std::string part_path(const std::string& path, const std::string& suffix) {
    constexpr std::size_t NAME_MAX_BYTES = 255;
    const std::size_t cut = path.find_last_of('/');
    const std::size_t leaf_at = cut == std::string::npos ? 0 : cut + 1;
    const std::size_t leaf = path.size() - leaf_at;
    if (leaf + suffix.size() <= NAME_MAX_BYTES) return path + suffix;
    std::uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a of the whole name
    for (std::size_t k = leaf_at; k < path.size(); ++k) h = (h ^ static_cast<unsigned char>(path[k])) * 0x100000001b3ULL;
    char tag[18];
    std::snprintf(tag, sizeof tag, "~%016llx", static_cast<unsigned long long>(h));
    std::size_t keep = NAME_MAX_BYTES > suffix.size() + 17 ? NAME_MAX_BYTES - suffix.size() - 17 : 0;
    keep = std::min(keep, leaf);
    while (keep > 0 && (static_cast<unsigned char>(path[leaf_at + keep]) & 0xc0) == 0x80) --keep;
    return path.substr(0, leaf_at + keep) + tag + suffix;
}

void write_file_atomic(const std::string& path, BytesView data) {
    write_file_atomic(path, [data](const std::function<void(BytesView)>& put) { put(data); });
}

void write_file_atomic(const std::string& path, const std::function<void(const std::function<void(BytesView)>&)>& fill) {
    TempFile f(path);
    write_unplaced(f, fill);
    place_written(f);
}

void write_unplaced(TempFile& f, const std::function<void(const std::function<void(BytesView)>&)>& fill) {
    if (f.error() != 0) {
        errno = f.error();
        fail("cannot create", f.path());
    }
    fill([&](BytesView piece) {
        if (f.write(piece) != 0) {
            errno = f.error();
            fail("cannot write", f.path());
        }
    });
    if (f.close() != 0) {
        errno = f.error();
        fail("cannot write", f.path());
    }
}

void place_written(TempFile& f) {
    if (const int e = f.place(); e != 0) {
        errno = e;
        fail("cannot replace", f.target());
    }
}

namespace {
std::string random_suffix() { return ".part-" + random_hex(8); }
}  // namespace

TempFile::TempFile(std::string target, mode_t mode, Watch watch) : target_(std::move(target)), watch_(std::move(watch)) {
    // A taken name is someone's file or link: another random name is tried, a few times.
    for (int attempt = 0; attempt < 16; ++attempt) {
        temp_ = part_path(target_, random_suffix());
        if (watch_) watch_(temp_, true);
        fd_ = ::open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd_ >= 0) {
            created_ = true;
            error_ = 0;
            made::note(temp_);
            return;
        }
        error_ = errno;
        if (watch_) watch_(temp_, false);
        if (error_ != EEXIST) break;
    }
}

TempFile::~TempFile() { discard(); }

int TempFile::write(BytesView data) {
    if (error_ != 0 || fd_ < 0) return error_ != 0 ? error_ : EBADF;
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return error_ = n < 0 ? errno : ENOSPC;
        done += static_cast<std::size_t>(n);
    }
    // Writeback of a long file starts while the rest is made, so that the flush at close waits
    // only for the last of it. A failure here is the flush's to report.
    unsent_ += data.size();
    if (unsent_ >= (std::size_t{1} << 20)) {
        ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
        unsent_ = 0;
    }
    return 0;
}

int TempFile::close(bool to_disk) {
    if (fd_ < 0) return error_ != 0 ? error_ : 0;
    const int fd = std::exchange(fd_, -1);
    if (to_disk && ::fsync(fd) != 0 && error_ == 0) error_ = errno;
    if (::close(fd) != 0 && error_ == 0) error_ = errno;
    return error_;
}

int TempFile::place(const std::string& to, bool replace) {
    if (!created_) return error_ != 0 ? error_ : ENOENT;
    if (const int e = close(); e != 0) return e;
    if (replace) {
        if (::rename(temp_.c_str(), to.c_str()) != 0) return errno;
    } else if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) return errno;
        // No exclusive rename on this file system: a hard link fails where the name exists.
        if (::link(temp_.c_str(), to.c_str()) != 0) return errno;
        ::unlink(temp_.c_str());
    }
    created_ = false;
    if (watch_) watch_(temp_, false);
    return 0;
}

void TempFile::discard() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!created_) return;
    created_ = false;
    ::unlink(temp_.c_str());
    if (watch_) watch_(temp_, false);
}

namespace {
std::string path_key(const std::string& p) {
    std::string s = std::filesystem::absolute(p).lexically_normal().string();
    for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}
}  // namespace

bool same_file(const std::string& a, const std::string& b) {
    if (path_key(a) == path_key(b)) return true;
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

ReadFd::ReadFd(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd < 0) fail("cannot open", path);
}

ReadFd::~ReadFd() { ::close(fd); }

Bytes read_at(int fd, std::uint64_t off, std::size_t n, const std::string& path) {
    Bytes buf(n, '\0');
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, buf.data() + got, n - got, static_cast<off_t>(off + got));
        if (r < 0) {
            if (errno == EINTR) continue;
            fail("cannot read", path);
        }
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    buf.resize(got);
    return buf;
}

HeadReads::HeadReads(int fd, const std::string& path, std::size_t window)
    : fd_(fd), path_(path), head_(read_at(fd, 0, window, path)), whole_(head_.size() < window) {}

Bytes HeadReads::at(std::uint64_t off, std::size_t n) const {
    if (off >= head_.size()) return whole_ ? Bytes() : read_at(fd_, off, n, path_);
    if (whole_ || n <= head_.size() - off) return head_.substr(off, n);
    return read_at(fd_, off, n, path_);
}

}  // namespace common
