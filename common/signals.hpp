#pragma once
// The signals that end a process, answered only where nothing else answers them already; and
// the files a run removes when one of them ends it at once.
#include <csignal>
#include <string>

#include "common/files.hpp"

namespace common {

// The signals that end a process, each answered as a stop where it has its default disposition.
inline constexpr int STOP_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE};

// Installs the handler for the signal when its disposition is the platform's default (not
// ignored, not answered by another handler); false when it left the signal as it was. No
// restart flag: a blocking call returns, so the run can stop there.
bool answer_if_default(int signum, void (*handler)(int));
// SIGXFSZ ignored where it has its default disposition: a write past the file-size limit then
// fails with EFBIG, which the run answers as any write that fails, its files taken away.
void ignore_file_size_signal();

// ---- a run that ends at once on a stop, removing the files it made ----

// Installs, for each of STOP_SIGNALS where it has its default disposition, the answer that
// removes every tracked file and ends the process with 128 + the signal; and ignores SIGXFSZ.
void answer_stops_by_removal();
// A file the answer removes (a temporary one, or a finished output whose run has not ended).
void track_removal(const std::string& path);
void untrack_removal(const std::string& path);
// A temporary file's names tracked while they exist.
TempFile::Watch removal_watch();
// What is tracked stays, whatever comes after.
void keep_tracked();
// Every tracked file removed now, and tracked no longer.
void remove_tracked();
// Blocks or unblocks STOP_SIGNALS for the process's thread; a stop that came while they were
// blocked is answered once they are unblocked.
void block_stops(bool blocked);

// STOP_SIGNALS held back for a scope (where they were not held already).
class StopsHeld {
public:
    StopsHeld();
    ~StopsHeld();
    StopsHeld(const StopsHeld&) = delete;
    StopsHeld& operator=(const StopsHeld&) = delete;
    // Leaves them held after the scope.
    void keep_held() { held_ = false; }

private:
    bool held_ = false;
};

}  // namespace common
