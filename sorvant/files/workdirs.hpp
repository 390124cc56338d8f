#pragma once
// The converter's temporary work folders: all under one parent, named KIND-PID-RANDOM,
// removed by the process that made them; folders that killed runs left behind are swept by
// the first folder a later process makes. A session folder is built under a temporary name
// beside its own and renamed whole when it is done; what a killed run left of one is swept by
// a later run from the killed run's record of what it made. Each signal that ends a process becomes an orderly exit
// request that unwinds the run through its clean-up.
#include <csignal>
#include <optional>
#include <string>

#include "common/made.hpp"
#include "common/signals.hpp"

namespace workdirs {

inline constexpr int STALE_HOURS = common::STALE_HOURS;
// A work folder's name: kind, process id, random tail.
inline constexpr const char* NAME_RE = "^([a-z]+)-([0-9]+)-[A-Za-z0-9_]+$";
// A start time up to this many seconds after a folder's birth is no reuse of its id.
inline constexpr double REUSE_TOLERANCE = common::REUSE_TOLERANCE;

// A request to end the process with a status. It is no fault: guards that pass over
// faults let it through, and it unwinds the run through every clean-up on its way.
class ExitRequest {
public:
    explicit ExitRequest(std::optional<int> code) : code_(code) {}
    std::optional<int> code() const { return code_; }

private:
    std::optional<int> code_;
};

// The folder "quorvel-work-UID/sorvant" in the system's temporary folder, one for each user
// (UID the user's id); makes nothing.
std::string parent();
// A new empty folder KIND-PID-RANDOM in the parent (made where missing). The first call of
// a process also installs the SIGTERM answer and sweeps the parent's stale folders.
// Failures to make a folder reach the caller as std::system_error.
std::string make(const std::string& kind);
// Removes the folder with everything in it, ignoring every error; empty does nothing.
void remove(const std::string& path);
// Removes the parent's stale folders; returns how many are really gone.
int sweep();
// Whether the folder of process pid is left over from a run that no longer runs.
bool stale(const std::string& path, long long pid, std::optional<double> now = std::nullopt);

using ProcessState = common::ProcessState;
ProcessState process(long long pid);

// A folder's birth time (its modification time where the file system keeps none), in
// seconds since 1970; none when its status cannot be read.
std::optional<double> birth_time(const std::string& path);

// The signals that end a process, each answered as a stop where it has its default disposition.
inline constexpr const int (&STOP_SIGNALS)[5] = common::STOP_SIGNALS;
// Installs the stop answer of each of STOP_SIGNALS, and leaves SIGXFSZ ignored (a write past
// the file-size limit fails, and the run is refused and cleaned up as for any failed write).
void answer_term();
// Raises the exit request of a stop signal that arrived since the last call (128 + signal).
// The converter calls it between steps of its work.
void check_stop();
// Whether a stop was asked for and not yet raised.
bool stop_pending();
// The status a stop that is still pending asks for (0 when none is).
int pending_status();

// ---- session folders built under a temporary name ----

// A new empty folder beside final, in final's folder (which must exist), named after it with
// ".sorvant-PID-RANDOM" (cut to the longest name a folder holds); made with the mode a session
// folder is made with, and recorded as this run's (common::made). Failures reach the caller as
// std::system_error.
std::string make_beside(const std::string& final);
// The process id in a name of that form, or none. A session folder may not be named so.
std::optional<long long> beside_pid(const std::string& name);
// Removes what the records of ended runs of the converter name (folders built beside a session
// folder, temporary files) where it is still the folder or file recorded, this user's own;
// never a folder for its name alone. Returns how many are really gone; once a process.
int sweep_beside();
// Renames the whole folder built onto final where nothing has that name; 0 or the errno
// (EEXIST where final was taken meanwhile).
int place_beside(const std::string& built, const std::string& final);

}  // namespace workdirs
