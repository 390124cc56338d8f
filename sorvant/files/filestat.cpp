/*
 * Asks statx about a path and packs the reply into a Status, which callers compare to tell one
 * file from another or a changed file from an untouched one. Lookups pass through a per-thread map
 * that exists while a Memo lives. Failed lookups are kept there too, so a path that appears later
 * stays missing until forget drops it or the map goes.
 */
#include "sorvant/files/filestat.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <memory>
#include <unordered_map>

namespace filestat {

bool Status::regular() const { return S_ISREG(mode); }

bool Status::same_file(const Status& o) const { return dev == o.dev && ino == o.ino; }

bool Status::unchanged(const Status& was) const {
    return regular() && same_file(was) && size == was.size && mtime == was.mtime && ctime == was.ctime;
}

namespace {
using Answers = std::unordered_map<std::string, std::optional<Status>>;
// Null while no Memo is alive on this thread, and lookups then go straight to statx.
thread_local std::unique_ptr<Answers> answers;

long long ns(const struct statx_timestamp& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

std::optional<Status> ask(const std::string& p) {
    constexpr unsigned WANT = STATX_BASIC_STATS | STATX_BTIME;
    struct statx sx {};
    // The path's own entry first: a link is asked after again, followed, and only a link.
    if (::statx(AT_FDCWD, p.c_str(), AT_SYMLINK_NOFOLLOW, WANT, &sx) != 0) return std::nullopt;
    const bool link = S_ISLNK(sx.stx_mode);
    // The second call overwrites sx, so size, times and inode are those of the file reached; a
    // dangling link fails here.
    if (link && ::statx(AT_FDCWD, p.c_str(), 0, WANT, &sx) != 0) return std::nullopt;
    const long long ctime = ns(sx.stx_ctime);
    return Status{makedev(sx.stx_dev_major, sx.stx_dev_minor),
                  static_cast<ino_t>(sx.stx_ino),
                  static_cast<mode_t>(sx.stx_mode),
                  static_cast<std::uint64_t>(sx.stx_size),
                  ns(sx.stx_mtime),
                  ctime,
                  (sx.stx_mask & STATX_BTIME) ? ns(sx.stx_btime) : ctime,
                  link};
}
}  // namespace

std::optional<Status> of(const std::string& p) {
    if (!answers) return ask(p);
    auto it = answers->find(p);
    if (it == answers->end()) it = answers->emplace(p, ask(p)).first;
    return it->second;
}

bool is_file(const std::string& p) {
    if (p.empty()) return false;
    const auto st = of(p);
    return st && st->regular();
}

void forget(const std::string& p) {
    if (answers) answers->erase(p);
}

// Whoever finds no map makes it and alone removes it.
Memo::Memo() : outer_(!answers) {
    if (outer_) answers = std::make_unique<Answers>();
}

Memo::~Memo() {
    if (outer_) answers.reset();
}

}  // namespace filestat
