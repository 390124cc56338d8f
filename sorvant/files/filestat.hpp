#pragma once
// What the file system says of a path, asked once for a read: a project of thousands of items
// names the same few files again and again.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace filestat {

struct Status {
    dev_t dev;
    ino_t ino;
    mode_t mode;
    std::uint64_t size;
    long long mtime;  // nanoseconds
    long long ctime;  // nanoseconds: the last change of the file or of its status
    long long born;   // nanoseconds: its making where the system tells it, else ctime
    bool link;        // the path's last name is a symbolic link; the rest is of the file it reaches
    bool regular() const;
    // The two name one file.
    bool same_file(const Status& o) const;
    // A regular file, the same one, of the same size and times of change: a read of it then holds.
    bool unchanged(const Status& was) const;
};

// stat of p; nullopt where it fails. While a Memo is alive on this thread, a path asked for
// once is answered again from that answer.
std::optional<Status> of(const std::string& p);
// A regular file is at p (p not empty).
bool is_file(const std::string& p);
// The answer for p is asked afresh next time: a file the reader itself has written.
void forget(const std::string& p);

// The answers kept for the thread while it lives; one inside another shares the outer one's.
class Memo {
public:
    Memo();
    ~Memo();
    Memo(const Memo&) = delete;
    Memo& operator=(const Memo&) = delete;

private:
    bool outer_;
};

}  // namespace filestat
