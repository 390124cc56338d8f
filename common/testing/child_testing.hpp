#pragma once
// For tests that run a built program: started with its standard output in a file and its
// standard error on a pipe read line by line, stopped with a signal, and waited for with
// the time it took; or run to its end with both streams kept as one text.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace child_testing {

struct Child {
    pid_t pid = -1;
    int err = -1;  // the read end of its standard error
    std::string pending;
};

// Starts argv[0] with argv; standard output goes to out_path (or is dropped when empty).
inline Child start(const std::vector<std::string>& argv, const std::string& out_path = "") {
    Child c;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return c;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out_path.empty() ? "/dev/null" : out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    std::vector<std::string> args = argv;
    std::vector<char*> ptrs;
    for (auto& a : args) ptrs.push_back(a.data());
    ptrs.push_back(nullptr);
    if (::posix_spawn(&c.pid, ptrs[0], &fa, nullptr, ptrs.data(), environ) != 0) c.pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    c.err = fds[0];
    return c;
}

// Reads standard error until a line passes the test (true) or the stream ends (false).
inline bool wait_for_line(Child& c, const std::function<bool(const std::string&)>& test) {
    char buf[4096];
    for (;;) {
        for (std::size_t nl; (nl = c.pending.find('\n')) != std::string::npos;) {
            const std::string line = c.pending.substr(0, nl);
            c.pending.erase(0, nl + 1);
            if (test(line)) return true;
        }
        const ssize_t n = ::read(c.err, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        c.pending.append(buf, static_cast<std::size_t>(n));
    }
}

struct Ended {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    double seconds = 0;  // from the call to the end
};

// Sends the signal (none when 0), drains standard error and waits for the end.
inline Ended finish(Child& c, int signum = 0) {
    const auto t0 = std::chrono::steady_clock::now();
    // A child that never started is no process to signal or wait for: -1 would name them all.
    if (c.pid <= 0) {
        if (c.err >= 0) ::close(c.err);
        return Ended{};
    }
    if (signum) ::kill(c.pid, signum);
    char buf[4096];
    while (::read(c.err, buf, sizeof buf) > 0) {
    }
    ::close(c.err);
    int st = 0;
    ::waitpid(c.pid, &st, 0);
    Ended e;
    e.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    e.status = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
    return e;
}

// Runs the program to its end.
inline Ended run(const std::vector<std::string>& argv, const std::string& out_path = "") {
    Child c = start(argv, out_path);
    return finish(c);
}

// Runs the program and sends it the signal once `after` has passed (or it has ended).
inline Ended stopped(const std::vector<std::string>& argv, int signum, std::chrono::microseconds after) {
    Child c = start(argv);
    std::this_thread::sleep_for(after);
    return finish(c, signum);
}

struct Output {
    int status = -1;  // the exit status, or -1 when it did not exit
    std::string out;  // standard output and standard error, as they came
};

// Runs argv[0] with argv to its end, its two streams kept in one text.
inline Output output(const std::vector<std::string>& argv) {
    Output o;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return o;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    std::vector<std::string> args = argv;
    std::vector<char*> ptrs;
    for (auto& a : args) ptrs.push_back(a.data());
    ptrs.push_back(nullptr);
    pid_t pid = -1;
    const bool started = ::posix_spawn(&pid, ptrs[0], &fa, nullptr, ptrs.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR);)
        if (n > 0) o.out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    if (!started) return o;
    int st = 0;
    ::waitpid(pid, &st, 0);
    o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return o;
}

// A limit set on the child before it starts its program: a resource of setrlimit and its value.
struct Limit {
    int resource;
    rlim_t value;
};

struct Limited {
    int status = -1;       // the exit status, or 128 + the signal that ended it
    std::string out;       // standard output and standard error, as they came
    long peak_kb = 0;      // the most memory it held at once
};

// Runs argv[0] with argv under the limits to its end, its two streams kept in one text; where
// `closed_out`, its standard output is a pipe that no one reads (closed before it writes).
inline Limited run_limited(const std::vector<std::string>& argv, const std::vector<Limit>& limits, bool closed_out = false) {
    Limited o;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return o;
    int dead[2] = {-1, -1};
    if (closed_out && ::pipe2(dead, O_CLOEXEC) != 0) return o;
    std::vector<std::string> args = argv;
    std::vector<char*> ptrs;
    for (auto& a : args) ptrs.push_back(a.data());
    ptrs.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only what may run between fork and exec.
        for (const Limit& l : limits) {
            const rlimit r{l.value, l.value};
            ::setrlimit(l.resource, &r);
        }
        ::dup2(closed_out ? dead[1] : fds[1], 1);
        ::dup2(fds[1], 2);
        ::execve(ptrs[0], ptrs.data(), environ);
        ::_exit(127);
    }
    ::close(fds[1]);
    if (closed_out) {
        ::close(dead[0]);  // no reader: the child's writes to standard output meet a closed pipe
        ::close(dead[1]);
    }
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR);)
        if (n > 0) o.out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    if (pid < 0) return o;
    int st = 0;
    rusage use{};
    ::wait4(pid, &st, 0, &use);
    o.status = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
    o.peak_kb = use.ru_maxrss;
    return o;
}

}  // namespace child_testing
