#include "common/signals.hpp"

#include <csignal>

namespace common {

bool answer_if_default(int signum, void (*handler)(int)) {
    struct sigaction cur {};
    if (::sigaction(signum, nullptr, &cur) != 0) return false;
    if ((cur.sa_flags & SA_SIGINFO) || cur.sa_handler != SIG_DFL) return false;
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    return ::sigaction(signum, &sa, nullptr) == 0;
}

}  // namespace common
