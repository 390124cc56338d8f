/*
 * Keeps a fixed table of paths that a signal handler unlinks before it ends the process. Ordinary
 * code changes the slots with the stop signals blocked by StopsHeld, so the handler cannot
 * interrupt that thread halfway through a change.
 */
#include "common/signals.hpp"

#include <array>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace common {

bool answer_if_default(int signum, void (*handler)(int)) {
    struct sigaction cur {};
    if (::sigaction(signum, nullptr, &cur) != 0) return false;
    // The two handler fields may share storage, so the flag is tested before sa_handler is read.
    if ((cur.sa_flags & SA_SIGINFO) || cur.sa_handler != SIG_DFL) return false;
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    return ::sigaction(signum, &sa, nullptr) == 0;
}

void ignore_file_size_signal() { answer_if_default(SIGXFSZ, SIG_IGN); }

namespace {

// The files the answer removes, in storage the handler may read: a slot is marked in use only
// once its path is complete.
constexpr std::size_t SLOTS = 16;
struct Slot {
    char path[PATH_MAX + 1];
    volatile std::sig_atomic_t used;
};
std::array<Slot, SLOTS> slots{};

// Calls just unlink and _exit, which are async-signal-safe; SIGTERM, 15, ends with status 143.
extern "C" void on_stop(int signum) {
    for (Slot& s : slots)
        if (s.used) ::unlink(s.path);
    ::_exit(128 + signum);
}

sigset_t stop_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : STOP_SIGNALS) sigaddset(&set, sig);
    return set;
}

}  // namespace

void answer_stops_by_removal() {
    for (const int sig : STOP_SIGNALS) answer_if_default(sig, on_stop);
    ignore_file_size_signal();
}

void track_removal(const std::string& path) {
    // A longer path is not tracked, nor is a new one while all 16 slots are in use.
    if (path.size() > PATH_MAX) return;
    StopsHeld held;
    for (Slot& s : slots)
        if (s.used && path == s.path) return;
    for (Slot& s : slots)
        if (!s.used) {
            std::memcpy(s.path, path.c_str(), path.size() + 1);
            // Keeps the compiler from moving the copy past the store to used, which would show the
            // handler an incomplete path.
            std::atomic_signal_fence(std::memory_order_release);
            s.used = 1;
            return;
        }
}

void untrack_removal(const std::string& path) {
    StopsHeld held;
    for (Slot& s : slots)
        if (s.used && path == s.path) s.used = 0;
}

TempFile::Watch removal_watch() {
    return [](const std::string& temp, bool in_use) {
        if (in_use)
            track_removal(temp);
        else
            untrack_removal(temp);
    };
}

void keep_tracked() {
    StopsHeld held;
    for (Slot& s : slots) s.used = 0;
}

void remove_tracked() {
    StopsHeld held;
    for (Slot& s : slots)
        if (s.used) {
            ::unlink(s.path);
            s.used = 0;
        }
}

void block_stops(bool blocked) {
    const sigset_t set = stop_set();
    ::pthread_sigmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

StopsHeld::StopsHeld() {
    const sigset_t set = stop_set();
    sigset_t old;
    // SIGTERM stands for the whole set: if it was blocked already, held_ stays false and the
    // destructor leaves the outer block in place.
    held_ = ::pthread_sigmask(SIG_BLOCK, &set, &old) == 0 && !sigismember(&old, SIGTERM);
}

StopsHeld::~StopsHeld() {
    if (held_) block_stops(false);
}

}  // namespace common
