/*
 * Runs a function over the indices 0 to n - 1 on several threads that draw from one shared
 * counter, or in a plain loop when the split gives fewer than two.
 */
#include "common/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace common {

void each_of(std::size_t n, const std::function<void(std::size_t)>& work, std::size_t most, std::size_t least) {
    const std::size_t cpus = std::max(1u, std::thread::hardware_concurrency());
    // With the defaults and enough processors, 33 items give 33 / 8 = 4 threads and 7 give 0,
    // hence the loop.
    const std::size_t threads = std::min({most, cpus, least ? n / least : n});
    if (threads < 2) {
        for (std::size_t i = 0; i < n; ++i) work(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr fault;
    auto worker = [&] {
        for (std::size_t i; !failed && (i = next++) < n;) {
            try {
                work(i);
            } catch (...) {
                // Only the first failing thread writes fault.
                if (!failed.exchange(true)) fault = std::current_exception();
            }
        }
    };
    {
        // Leaving this block joins the helpers, so fault is read only after they end.
        std::vector<std::jthread> helpers;
        helpers.reserve(threads - 1);
        try {
            for (std::size_t k = 1; k < threads; ++k) helpers.emplace_back(worker);
        } catch (const std::system_error&) {
            // Fewer threads, or none but this one.
        }
        worker();
    }
    if (fault) std::rethrow_exception(fault);
}

}  // namespace common
