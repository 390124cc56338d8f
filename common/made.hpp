#pragma once
// What a program's runs make beside their outputs (temporary files, folders built under a
// temporary name), recorded so that what a killed run left is removed by a later run of the
// same program, and nothing else is. A process keeps one record, in a folder of the user's own
// under the system's temporary folder: each entry the path, device, inode and birth of a file
// or folder the process made. A later run removes an entry only where the record's process no
// longer runs (or, by the rule of `left_behind`, the record and the entry are each too old for
// a run that still runs) and the path still holds that same file or folder of this user's,
// never a link; a name alone proves nothing.
#include <optional>
#include <string>

namespace common {

// A folder of a running process is taken as left over once it is older than this.
inline constexpr int STALE_HOURS = 12;
// A start time up to this many seconds after a folder's birth is no reuse of its id.
inline constexpr double REUSE_TOLERANCE = 2.0;

struct ProcessState {
    bool running = true;
    std::optional<double> start;  // seconds since 1970, where the system tells
};
// Signal 0 asks whether the process exists; its start time is not read on this system.
ProcessState process_state(long long pid);
// An entry's birth time (its modification time where the file system keeps none), in seconds
// since 1970; none when its status cannot be read.
std::optional<double> birth_time(const std::string& path);
// Whether the entry at path, made by process pid, is left over from a run that no longer runs:
// never this process's own; the process gone, or its id reused, or, where its start is not
// known, the entry older than STALE_HOURS.
bool left_behind(const std::string& path, long long pid, std::optional<double> now = std::nullopt);
// `bytes` random bytes from the system, in hex; std::system_error where it gives none.
std::string random_hex(std::size_t bytes);
// Makes the folder for the user alone where it is missing, and takes it only when it is the
// user's own folder, never another's folder or link of that name; std::system_error naming it
// as `what` otherwise.
void make_own_folder(const std::string& dir, const std::string& what);

namespace made {

// The folder "quorvel-work-UID/made" in the system's temporary folder; makes nothing.
std::string records_folder();
// This process makes files as program (a lower-case word), from the first call on (a later
// call with another name changes nothing); the first call also removes what the records of
// the program's ended runs name, and those records. Returns how many files and folders it
// removed. Failures leave the leftovers for a later run.
int start(const std::string& program);
// Removes what the records of the program's ended runs name, and those records; how many
// files and folders it removed. start() calls it once a process.
int sweep(const std::string& program);
// Records the file or folder at path as made by this process, where start() was called.
// Nothing when it cannot be recorded: what is not recorded is never removed.
void note(const std::string& path);
// Removes this process's record, at the process's orderly end.
void end();

}  // namespace made

}  // namespace common
