#pragma once
// Work on many independent items spread over a few threads: each item's results go to a place
// of its own, so that the caller gathers them in the items' order. Where the system gives no
// thread (a limit on processes or on memory), the work runs on the threads there are.
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <type_traits>

namespace common {

// work(i) for each i below n, on up to `most` threads (the caller's among them) and never more
// than the processors, each thread given at least `least` items; below that, all on the
// caller's thread in order. The first exception thrown by any work is thrown here, after every
// thread has stopped; the items not yet begun by then are left undone.
void each_of(std::size_t n, const std::function<void(std::size_t)>& work, std::size_t most = 4, std::size_t least = 8);

// work on a thread of its own; where the system gives none, work runs here, now, and the
// thread returned holds none. Only for work that waits for nothing its caller does later.
template <class F>
std::jthread beside(F work) {
    auto held = std::make_shared<F>(std::move(work));
    try {
        return std::jthread([held] { (*held)(); });
    } catch (const std::system_error&) {
        (*held)();
        return {};
    }
}

// What work makes, made on a thread of its own; where the system gives none, made when it is
// asked for.
template <class F>
std::future<std::invoke_result_t<F&>> ahead(F work) {
    auto held = std::make_shared<F>(std::move(work));
    try {
        return std::async(std::launch::async, [held] { return (*held)(); });
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, [held] { return (*held)(); });
    }
}

}  // namespace common
