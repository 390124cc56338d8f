#pragma once
// Whole-file reads and writes, and reads at an offset of an open file.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "common/bytes.hpp"

namespace common {

// A name inside a folder: the name alone for an empty folder, the two run together when the
// folder ends in "/" or "\\", else the folder, "/" and the name.
std::string join_path(std::string_view folder, std::string_view name);

// The file's bytes; std::system_error with the platform's reason when it cannot be read
// (a missing file, a folder, no permission).
Bytes read_file(const std::string& path);
// Whether the file holds exactly these bytes, read a piece at a time against them: no copy of
// it is made. std::system_error as read_file.
bool file_holds(const std::string& path, BytesView data);
// Writes the bytes under a fresh name beside the file (a TempFile, not flushed to the disk) and
// renames it over the file, never writing through a link; a device or a pipe at the path is
// written to as it is. std::system_error on failure.
void write_file(const std::string& path, BytesView data);
// The same with the bytes handed over in parts: fill is given the function that writes one.
void write_file(const std::string& path, const std::function<void(const std::function<void(BytesView)>&)>& fill);
// A path beside the file to write it under before a rename: the file's name with the
// suffix, or, where the two would pass the longest name a folder holds, the name cut at a
// character's start with a digest of the whole name in place of the rest.
std::string part_path(const std::string& path, const std::string& suffix);
// Writes beside the file (a TempFile) and renames over it, so a reader never sees half a
// file; std::system_error on failure, the temporary file removed.
void write_file_atomic(const std::string& path, BytesView data);
// The same with the bytes handed over in pieces: fill is given the function that writes one.
void write_file_atomic(const std::string& path, const std::function<void(const std::function<void(BytesView)>&)>& fill);

// A file written under a fresh name in its target's folder and renamed onto the target once
// whole. The name is unpredictable (the target's name, ".part-" and 16 random hex digits, cut
// as part_path cuts) and created exclusively, never through a link, so that no one who may
// write the folder can steer the write or have it left as a link; a name that is taken is
// passed over for another. The failures are errno values, 0 for none; the file is removed on
// every way out but a placing.
class TempFile {
public:
    // Told of each temporary name before it is created (true) and once it is gone or placed
    // (false), for a signal's answer that removes what a run leaves.
    using Watch = std::function<void(const std::string& temp, bool in_use)>;
    // Creates the temporary file with the mode (the umask applies); error() says whether it is.
    // Throws std::system_error only where the system gives no random bytes for the name.
    explicit TempFile(std::string target, mode_t mode = 0666, Watch watch = {});
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // The errno of the creation, or of the first write or flush that failed.
    int error() const { return error_; }
    // Open for reading and writing until close().
    int fd() const { return fd_; }
    const std::string& path() const { return temp_; }
    const std::string& target() const { return target_; }
    // Writes all of the bytes at the end (a write of no bytes on a full disk is ENOSPC).
    int write(BytesView data);
    // Flushes the file to the disk (unless not to_disk, for a file whose loss in a crash costs
    // nothing but a rerun) and closes it; place() does this first when it is open.
    int close(bool to_disk = true);
    // Renames the file onto the target, or onto another name in the same folder; without
    // replace an existing file there is kept and the answer is EEXIST, the file staying
    // unplaced, so that the caller may try another name.
    int place(bool replace = true) { return place(target_, replace); }
    int place(const std::string& to, bool replace);
    // Removes the file now, unless it was placed.
    void discard();

private:
    std::string target_, temp_;
    Watch watch_;
    int fd_ = -1;
    int error_ = 0;
    bool created_ = false;
    std::size_t unsent_ = 0;  // bytes written since the disk was last asked to start on them
};
// The bytes handed over in pieces written into the temporary file and flushed to the disk, the
// file left unplaced; write_file_atomic is this, then place_written. std::system_error as there.
void write_unplaced(TempFile& f, const std::function<void(const std::function<void(BytesView)>&)>& fill);
// Renames the file written onto its target; std::system_error "cannot replace TARGET".
void place_written(TempFile& f);
// The two paths name one file: the same absolute path (letter case, "." and ".." aside), a
// link to it, or another name of it.
bool same_file(const std::string& a, const std::string& b);

// A file open for reading, closed when it goes; std::system_error "cannot open PATH" with the
// platform's reason when it does not open.
struct ReadFd {
    explicit ReadFd(const std::string& path);
    ~ReadFd();
    ReadFd(const ReadFd&) = delete;
    ReadFd& operator=(const ReadFd&) = delete;
    int fd;
};
// Up to n bytes at off of an open file, fewer at its end; std::system_error "cannot read PATH".
Bytes read_at(int fd, std::uint64_t off, std::size_t n, const std::string& path);
// Reads of an open file's first bytes answered from one read of them, so that a header's
// chunks are walked without a read each; reads beyond them go to the file. Answers as read_at.
class HeadReads {
public:
    HeadReads(int fd, const std::string& path, std::size_t window = 4096);
    Bytes at(std::uint64_t off, std::size_t n) const;

private:
    int fd_;
    const std::string& path_;
    Bytes head_;
    bool whole_;  // the file ended within the window
};

}  // namespace common
