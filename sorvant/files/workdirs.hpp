#pragma once
// The converter's temporary work folders: all under one parent, named KIND-PID-RANDOM,
// removed by the process that made them; folders that killed runs left behind are swept by
// the first folder a later process makes. A SIGTERM becomes an orderly exit request that
// unwinds the run through its clean-up.
#include <optional>
#include <string>

namespace workdirs {

inline constexpr int STALE_HOURS = 12;
// A work folder's name: kind, process id, random tail.
inline constexpr const char* NAME_RE = "^([a-z]+)-([0-9]+)-[A-Za-z0-9_]+$";
// A start time up to this many seconds after a folder's birth is no reuse of its id.
inline constexpr double REUSE_TOLERANCE = 2.0;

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

struct ProcessState {
    bool running = true;
    std::optional<double> start;  // seconds since 1970, where the system tells
};
ProcessState process(long long pid);

// A folder's birth time (its modification time where the file system keeps none), in
// seconds since 1970; none when its status cannot be read.
std::optional<double> birth_time(const std::string& path);

// Installs the SIGTERM answer where SIGTERM has its default disposition.
void answer_term();
// Raises the exit request of a SIGTERM that arrived since the last call (128 + signal).
// The converter calls it between steps of its work.
void check_stop();
// Whether a stop was asked for and not yet raised.
bool stop_pending();
// The status a stop that is still pending asks for (0 when none is).
int pending_status();

}  // namespace workdirs
