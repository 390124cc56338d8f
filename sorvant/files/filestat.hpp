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
    bool regular() const;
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
