#include "sorvant/files/filecopy.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <system_error>
#include <thread>
#include <vector>

#include "common/audiochunks.hpp"
#include "common/bytes.hpp"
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

namespace {

// Moves the rest of in's bytes to out from both files' offsets, by the ways from first on.
template <class Fail>
void move_bytes(int in, int out, Way first, Fail&& fail) {
    // A file system that shares extents between files makes the copy at once.
    const bool cloned = first == Way::range && ::ioctl(out, FICLONE, in) == 0;
    if (!cloned) ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Both files' offsets move with every way, so each way goes on where the last one stopped.
    // A way that moved bytes and then none has reached the end of the file.
    bool at_end = cloned;
    for (Way way : {Way::range, Way::sendfile}) {
        if (at_end) break;
        if (way < first) continue;
        bool moved = false;
        for (;;) {
            workdirs::check_stop();
            const ssize_t n = kernel_piece(way, in, out);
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
        const ssize_t n = ::read(in, buf.get(), LOOP_BUFFER);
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
}

struct Closer {
    int fd;
    ~Closer() {
        if (fd >= 0) ::close(fd);
    }
};

// The error of a source whose bytes or times are no longer those its stand-in was made of.
class ChangedCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "filecopy"; }
    std::string message(int) const override { return "the file changed while it was copied"; }
};

const std::error_category& changed_category() {
    static const ChangedCategory c;
    return c;
}

bool same_time(const struct timespec& a, const struct timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Up to n bytes at off, fewer at the end; false on a read error.
bool read_all_at(int fd, std::int64_t off, std::size_t n, std::string& out) {
    out.assign(n, '\0');
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, out.data() + got, n - got, static_cast<off_t>(off + static_cast<std::int64_t>(got)));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    out.resize(got);
    return true;
}

// The header (the bytes before the samples) of a recording cut short, made to say what the file
// holds: its data or SSND chunk the whole frames held (an AIFF's COMM their count), its RIFF or
// FORM size the file's. Nothing where the header says so already or does not read.
std::optional<std::string> held_header(const std::string& head, std::int64_t size, std::pair<std::int64_t, std::int64_t> span) {
    if (head.size() < 12 || static_cast<std::int64_t>(head.size()) != span.first || size > 0xffffffffLL) return std::nullopt;
    const common::AudioChunks walked = common::audio_chunks(
        [&](std::uint64_t at, std::size_t n) { return at < head.size() ? head.substr(at, n) : std::string(); }, head.size());
    const bool wav = walked.form == common::AudioForm::riff;
    const std::size_t chunk = static_cast<std::size_t>(span.first) - (wav ? 8 : 16);  // the data or SSND chunk's header
    const std::uint64_t said = wav ? common::le32(head, chunk + 4) : common::be32(head, chunk + 4);
    const std::uint64_t held = static_cast<std::uint64_t>(span.second - span.first);
    if (said <= held + (wav ? 0 : 8)) return std::nullopt;
    // The frame's size from the fmt or COMM chunk before the samples.
    std::uint64_t frame = 0;
    std::size_t comm = 0;
    for (const common::AudioChunk& c : walked.chunks) {
        if (c.at >= chunk) break;
        if (wav && c.id == "fmt " && c.body() + 14 <= head.size()) frame = common::le16(head, c.body() + 12);
        if (!wav && c.id == "COMM" && c.body() + 8 <= head.size()) {
            comm = c.body();
            frame = std::uint64_t(common::be16(head, comm)) * ((common::be16(head, comm + 6) + 7u) / 8u);
        }
    }
    if (frame == 0) return std::nullopt;
    const std::uint64_t frames = held / frame;
    std::string out = head;
    if (wav) {
        common::set_le32(out, 4, static_cast<std::uint32_t>(size - 8));
        common::set_le32(out, chunk + 4, static_cast<std::uint32_t>(frames * frame));
    } else {
        common::set_be32(out, 4, static_cast<std::uint32_t>(size - 8));
        common::set_be32(out, chunk + 4, static_cast<std::uint32_t>(8 + frames * frame));
        common::set_be32(out, comm + 2, static_cast<std::uint32_t>(frames));
    }
    return out;
}

bool write_all_at(int fd, const std::string& b, std::int64_t at) {
    for (std::size_t k = 0; k < b.size();) {
        const ssize_t w = ::pwrite(fd, b.data() + k, b.size() - k, static_cast<off_t>(at + static_cast<std::int64_t>(k)));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        k += static_cast<std::size_t>(w);
    }
    return true;
}

// A copy through a map: the file is taken a window at a time, each window by the next of the
// copy's threads free. The kernel's copy writes a file under the file's lock, one stretch after
// another, where the pages of a map are filled side by side; but a page of a map is read in
// (zeroed) before it is filled, which costs as much again where fresh memory is dear. So the
// caller takes windows by the kernel's copy and MAP_THREADS threads take theirs through maps, the
// faster way taking more of them. A window let go is the disk's to write, and not counted to the
// process.
constexpr int MAP_THREADS = 2;
constexpr std::size_t MAP_READ = std::size_t(8) << 20;
constexpr std::int64_t MAP_WINDOW = std::int64_t(16) << 20;

// What a copy through a map came to.
enum class Mapped { copied, refused, failed, short_source, stopped };

// in's first size bytes copied into out a window at a time, by the kernel's copy and through maps
// of out at once; the disk's room for the whole file is taken first, so that no page of a map
// meets a full disk. refused: this way is not open here (out is then as it was); failed: err
// says why.
Mapped mapped_copy(int in, int out, std::int64_t size, int& err) {
    if (size <= 0) return Mapped::refused;
    // Whether the file maps here at all, before its room is taken.
    const auto first_window = static_cast<std::size_t>(std::min(size, MAP_WINDOW));
    void* probe = ::mmap(nullptr, first_window, PROT_READ | PROT_WRITE, MAP_SHARED, out, 0);
    if (probe == MAP_FAILED) {
        err = errno;
        return Mapped::refused;
    }
    ::munmap(probe, first_window);
    if (::fallocate(out, 0, 0, static_cast<off_t>(size)) != 0) {
        err = errno;
        return err == EOPNOTSUPP || err == ENOSYS || err == EINVAL ? Mapped::refused : Mapped::failed;
    }
    std::atomic<int> fault{0};
    std::atomic<bool> cut{false}, stop{false};
    std::atomic<std::int64_t> next{0};
    auto failed = [&](int e) {
        int none = 0;
        fault.compare_exchange_strong(none, e);
    };
    auto going = [&] {
        if (fault != 0 || cut || stop) return false;
        if (workdirs::stop_pending()) stop = true;
        return !stop;
    };
    // The next window's start, or size when none is left.
    auto take = [&] { return std::min(size, next.fetch_add(MAP_WINDOW)); };
    // [from, end) read into a map of it; false where the copy ends.
    auto map_window = [&](std::int64_t from, std::int64_t end) {
        const auto length = static_cast<std::size_t>(end - from);
        void* at = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, out, static_cast<off_t>(from));
        if (at == MAP_FAILED) {
            failed(errno);
            return false;
        }
        char* const map = static_cast<char*>(at);
        std::int64_t p = from;
        while (p < end && going()) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(end - p, MAP_READ));
            const ssize_t n = ::pread(in, map + (p - from), want, static_cast<off_t>(p));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failed(errno);
            if (n == 0) cut = true;
            if (n <= 0) break;
            p += n;
        }
        ::munmap(at, length);
        return p == end;
    };
    // [from, end) by the kernel's copy; nullopt where it moved none of it (the window is then the
    // map's, and so are the caller's windows after it).
    auto kernel_window = [&](std::int64_t from, std::int64_t end) -> std::optional<bool> {
        loff_t src = from, dst = from;
        while (src < end && going()) {
            const ssize_t n = ::copy_file_range(in, &src, out, &dst, static_cast<std::size_t>(end - src), 0);
            if (n < 0 && errno == EINTR) continue;
            // Refused, or nothing moved where a file system moves none: the map reads the window.
            if (src == from && (n == 0 || (n < 0 && refused(errno, Way::range)))) return std::nullopt;
            if (n < 0) failed(errno);
            if (n == 0) cut = true;
            if (n <= 0) break;
        }
        return src == end;
    };
    // Windows taken until none is left, by the kernel's copy while it moves them, else by maps.
    auto windows = [&](bool kernel) {
        for (std::int64_t from = take(); from < size && going(); from = take()) {
            const std::int64_t end = std::min(size, from + MAP_WINDOW);
            std::optional<bool> done;
            if (kernel && !(done = kernel_window(from, end))) kernel = false;
            if (!(done ? *done : map_window(from, end))) return;
        }
    };
    std::vector<std::thread> threads;
    for (int k = 0; k < MAP_THREADS; ++k) {
        try {
            threads.emplace_back(windows, false);
        } catch (const std::system_error&) {
            break;  // no thread to be had: the caller takes more windows
        }
    }
    windows(true);
    for (auto& t : threads) t.join();
    if (fault != 0) {
        err = fault;
        return Mapped::failed;
    }
    if (stop) return Mapped::stopped;
    return cut ? Mapped::short_source : Mapped::copied;
}

}  // namespace

std::optional<std::pair<std::int64_t, std::int64_t>> samples_span(int fd, std::int64_t size) {
    // A read that fails reads nothing, which ends the walk there.
    const common::AudioChunks walked = common::audio_chunks(
        [&](std::uint64_t at, std::size_t n) {
            std::string b;
            if (!read_all_at(fd, static_cast<std::int64_t>(at), n, b)) b.clear();
            return b;
        },
        static_cast<std::uint64_t>(size));
    // RF64 and AIFF-C files are copied as they are.
    if (walked.form == common::AudioForm::riff) {
        const common::AudioChunk* data = walked.first("data");
        if (!data) return std::nullopt;
        const auto body = static_cast<std::int64_t>(data->body());
        return std::pair(body, std::min(body + static_cast<std::int64_t>(data->size), size));
    }
    if (walked.form != common::AudioForm::aiff) return std::nullopt;
    // An AIFF's samples follow the SSND chunk's offset and block size.
    const common::AudioChunk* ssnd = walked.first("SSND");
    if (!ssnd) return std::nullopt;
    const auto body = static_cast<std::int64_t>(ssnd->body());
    const auto n = static_cast<std::int64_t>(ssnd->size);
    return n >= 8 && body + 8 <= size ? std::optional(std::pair(body + 8, std::min(body + n, size))) : std::nullopt;
}

void copy(const std::string& src, const std::string& dst, const std::string& times_of, Way first) {
    auto fail = [&](int err) {
        throw std::system_error(err, std::generic_category(), "cannot copy " + src + " to " + dst);
    };
    const common::ReadFd in(src);
    // Not flushed to the disk: a copy lost in a crash is made again by the next run.
    common::TempFile part(dst, 0644);
    if (part.error() != 0) fail(part.error());
    move_bytes(in.fd, part.fd(), first, fail);
    // A recording cut short: the copy's header says what the copy holds.
    struct stat st {};
    if (::fstat(in.fd, &st) != 0) fail(errno);
    if (const auto span = samples_span(in.fd, st.st_size)) {
        std::string head;
        if (!read_all_at(in.fd, 0, static_cast<std::size_t>(span->first), head)) fail(errno);
        if (const auto held = held_header(head, st.st_size, *span); held && !write_all_at(part.fd(), *held, 0)) fail(errno);
    }
    if (const int e = part.close(false)) fail(e);
    keep_times(times_of, part.path());
    if (const int e = part.place()) fail(e);
}

// ---- the copy behind a stand-in ----------------------------------------------------------------

Ahead::Ahead(Ahead&& o) noexcept
    : src_(std::move(o.src_)),
      dst_(std::move(o.dst_)),
      times_of_(std::move(o.times_of_)),
      in_(o.in_),
      size_(o.size_),
      span_(o.span_),
      head_(std::move(o.head_)),
      tail_(std::move(o.tail_)),
      held_(std::move(o.held_)),
      times_{o.times_[0], o.times_[1]},
      pending_(o.pending_) {
    o.in_ = -1;
    o.pending_ = false;
}

Ahead::~Ahead() {
    if (pending_) ::unlink(dst_.c_str());
    if (in_ >= 0) ::close(in_);
}

std::optional<Ahead> Ahead::prepare(const std::string& src, const std::string& dst, const std::string& times_of,
                                    std::int64_t least) {
    Ahead a;
    a.src_ = src;
    a.dst_ = dst;
    a.times_of_ = times_of;
    a.in_ = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (a.in_ < 0) return std::nullopt;
    struct stat st {}, tt {};
    if (::fstat(a.in_, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    a.size_ = st.st_size;
    const auto span = samples_span(a.in_, a.size_);
    if (!span || span->second - span->first < least) return std::nullopt;
    a.span_ = *span;
    if (!read_all_at(a.in_, 0, static_cast<std::size_t>(a.span_.first), a.head_) ||
        !read_all_at(a.in_, a.span_.second, static_cast<std::size_t>(a.size_ - a.span_.second), a.tail_) ||
        a.head_.size() != static_cast<std::size_t>(a.span_.first) ||
        a.tail_.size() != static_cast<std::size_t>(a.size_ - a.span_.second))
        return std::nullopt;
    // The times as the copy takes them, after its source was read.
    if (::stat(times_of.c_str(), &tt) != 0) return std::nullopt;
    a.times_[0] = tt.st_atim;
    a.times_[1] = tt.st_mtim;
    // The stand-in: the file's bytes around a hole where its samples go, at its size.
    const int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) return std::nullopt;
    a.pending_ = true;
    Closer closer{out};
    auto put = [out](const std::string& b, std::int64_t at) { return write_all_at(out, b, at); };
    a.held_ = held_header(a.head_, a.size_, a.span_);
    if (!put(a.held_ ? *a.held_ : a.head_, 0) || !put(a.tail_, a.span_.second) || ::ftruncate(out, static_cast<off_t>(a.size_)) != 0)
        return std::nullopt;
    closer.fd = -1;
    if (::close(out) != 0 || ::utimensat(AT_FDCWD, dst.c_str(), a.times_, 0) != 0) return std::nullopt;
    return a;
}

void Ahead::copy(Way first) {
    try {
        copy_now(first);
    } catch (...) {
        ::unlink(dst_.c_str());
        pending_ = false;
        throw;
    }
}

void Ahead::copy_now(Way first) {
    auto fail = [&](int err) {
        throw std::system_error(err, std::generic_category(), "cannot copy " + src_ + " to " + dst_);
    };
    auto changed = [&] { throw std::system_error(0, changed_category(), "cannot copy " + src_ + " to " + dst_); };
    if (::lseek(in_, 0, SEEK_SET) != 0) fail(errno);
    common::TempFile part(dst_, 0644);
    if (part.error() != 0) fail(part.error());
    const int out = part.fd();
    // A file system that shares extents between files makes the copy at once; else it is made
    // by the kernel's copy and through maps at once where the file system lets it, else by the
    // kernel's copy alone.
    const bool cloned = first == Way::range && ::ioctl(out, FICLONE, in_) == 0;
    int err = 0;
    const Mapped m = cloned || first != Way::range ? Mapped::refused : mapped_copy(in_, out, size_, err);
    if (m == Mapped::failed) fail(err);
    if (m == Mapped::stopped) workdirs::check_stop();
    if (m == Mapped::short_source) changed();
    if (!cloned && m != Mapped::copied) move_bytes(in_, out, first, fail);
    // The copy holds what the stand-in told: the same size as the source still has, the same
    // bytes around the samples, the source's times unchanged.
    struct stat st {}, tt {}, now {};
    if (::fstat(out, &st) != 0 || ::fstat(in_, &now) != 0) fail(errno);
    if (st.st_size != size_ || now.st_size != size_) changed();
    std::string b;
    if (!read_all_at(out, 0, head_.size(), b)) fail(errno);
    if (b != head_) changed();
    if (!read_all_at(out, span_.second, tail_.size(), b)) fail(errno);
    if (b != tail_) changed();
    if (held_ && !write_all_at(out, *held_, 0)) fail(errno);
    if (const int e = part.close(false)) fail(e);
    if (::stat(times_of_.c_str(), &tt) != 0) fail(errno);
    if (!same_time(tt.st_mtim, times_[1])) changed();
    // A source replaced under its name (written anew and renamed in) is another file, whatever
    // its times say.
    if (times_of_ == src_ && (tt.st_ino != now.st_ino || tt.st_dev != now.st_dev)) changed();
    const struct timespec times[2] = {tt.st_atim, tt.st_mtim};
    if (::utimensat(AT_FDCWD, part.path().c_str(), times, 0) != 0) fail(errno);
    // The copy and its stand-in change places, and the stand-in goes: a rename onto the
    // stand-in would have the file system write the copy out at once (as it guards a file
    // replaced by rename), which holds up every later flush of the disk's journal.
    if (::renameat2(AT_FDCWD, part.path().c_str(), AT_FDCWD, dst_.c_str(), RENAME_EXCHANGE) == 0) {
        pending_ = false;
        part.discard();  // the stand-in, now under the temporary name
        return;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) fail(errno);
    if (const int e = part.place()) fail(e);
    pending_ = false;
}

}  // namespace filecopy
