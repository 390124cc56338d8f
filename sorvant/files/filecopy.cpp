#include "sorvant/files/filecopy.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <memory>
#include <system_error>

#include "common/files.hpp"
#include "sorvant/files/workdirs.hpp"

namespace filecopy {

namespace {

// The bytes one call moves between two looks for a stop: a few hundredths of a second.
constexpr std::size_t PIECE = std::size_t(64) << 20;
constexpr std::size_t LOOP_BUFFER = std::size_t(4) << 20;

// Whether a kernel copy's error says only that this way is not open between these files:
// another file system, a kernel or a sandbox without the call, a file system that lacks it.
bool refused(int err, Way way) {
    switch (err) {
        case ENOSYS:
        case EINVAL:
        case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
        case ENOTSUP:
#endif
            return true;
        case EXDEV:
        case EPERM:
            return way == Way::range;
        default:
            return false;
    }
}

// One piece the kernel moves from in's offset to out's: the bytes moved, 0 at the end (or where
// the file system moves none, as some special files do), -1 with errno.
ssize_t kernel_piece(Way way, int in, int out) {
    if (way == Way::range) return ::copy_file_range(in, nullptr, out, nullptr, PIECE, 0);
    return ::sendfile(out, in, nullptr, PIECE);
}

}  // namespace

void keep_times(const std::string& src, const std::string& dst) {
    struct stat st {};
    if (::stat(src.c_str(), &st) != 0) throw std::system_error(errno, std::generic_category(), "cannot read " + src);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::utimensat(AT_FDCWD, dst.c_str(), times, 0) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot set the times of " + dst);
}

void copy(const std::string& src, const std::string& dst, const std::string& times_of, Way first) {
    const std::string part = common::part_path(dst, ".part");
    struct Part {
        const std::string& path;
        bool done = false;
        ~Part() {
            if (!done) ::unlink(path.c_str());
        }
    } guard{part};
    auto fail = [&](int err) {
        throw std::system_error(err, std::generic_category(), "cannot copy " + src + " to " + dst);
    };
    const common::ReadFd in(src);
    const int out = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) fail(errno);
    struct Closer {
        int fd;
        ~Closer() {
            if (fd >= 0) ::close(fd);
        }
    } closer{out};
    // A file system that shares extents between files makes the copy at once.
    const bool cloned = first == Way::range && ::ioctl(out, FICLONE, in.fd) == 0;
    if (!cloned) ::posix_fadvise(in.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Both files' offsets move with every way, so each way goes on where the last one stopped.
    // A way that moved bytes and then none has reached the end of the file.
    bool at_end = cloned;
    for (Way way : {Way::range, Way::sendfile}) {
        if (at_end) break;
        if (way < first) continue;
        bool moved = false;
        for (;;) {
            workdirs::check_stop();
            const ssize_t n = kernel_piece(way, in.fd, out);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && refused(errno, way)) break;
            if (n < 0) fail(errno);
            if (n == 0) {
                at_end = moved;
                break;
            }
            moved = true;
        }
    }
    // What a way refused or moved nothing of: read on to the end.
    const std::unique_ptr<char[]> buf(at_end ? nullptr : new char[LOOP_BUFFER]);
    while (!at_end) {
        workdirs::check_stop();
        const ssize_t n = ::read(in.fd, buf.get(), LOOP_BUFFER);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(errno);
        if (n == 0) break;
        for (ssize_t at = 0; at < n;) {
            const ssize_t w = ::write(out, buf.get() + at, static_cast<std::size_t>(n - at));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) fail(w < 0 ? errno : ENOSPC);
            at += w;
        }
    }
    closer.fd = -1;
    if (::close(out) != 0) fail(errno);
    keep_times(times_of, part);
    if (::rename(part.c_str(), dst.c_str()) != 0) fail(errno);
    guard.done = true;
}

}  // namespace filecopy
