#include "common/prefault.hpp"

#include <algorithm>
#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace common {

namespace {
// The piece one thread faults in at a time: a huge page.
constexpr std::size_t PIECE = std::size_t{2} << 20;
}  // namespace

bool fault_in(const void* p, std::size_t n) noexcept {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    const auto page = reinterpret_cast<std::uintptr_t>(p) & ~std::uintptr_t{4095};
    const auto end = reinterpret_cast<std::uintptr_t>(p) + n;
    return ::madvise(reinterpret_cast<void*>(page), end - page, MADV_POPULATE_WRITE) == 0;
#else
    (void)p, (void)n;
    return false;
#endif
}

Prefault::Prefault(int threads, std::size_t lead) : threads_(std::max(threads, 0)), lead_(std::max(lead, 2 * PIECE)) {}

Prefault::~Prefault() { stop(); }

void Prefault::region(char* begin, char* end) {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        next_ = begin;
        limit_ = end;
        want_ = begin + std::min<std::size_t>(lead_, static_cast<std::size_t>(end - begin));
        wake_at_ = begin + lead_ / 2;
        if (pool_.empty())
            try {
                for (int i = 0; i < threads_; ++i) pool_.emplace_back([this] { run(); });
            } catch (...) {
                // Without threads the writer faults its pages in itself.
                stopped_ = true;
            }
    }
    more_.notify_all();
}

void Prefault::advance(const char* at) {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) {
            wake_at_ = reinterpret_cast<const char*>(UINTPTR_MAX);
            return;
        }
        at = std::min<const char*>(at, limit_);
        want_ = std::max(want_, const_cast<char*>(at) + std::min<std::size_t>(lead_, static_cast<std::size_t>(limit_ - at)));
        wake_at_ = at + lead_ / 2;
    }
    more_.notify_all();
}

void Prefault::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        more_.wait(lock, [&] { return stopped_ || next_ < want_; });
        if (stopped_) return;
        char* p = next_;
        // To the next huge page's start, so that each piece is one page of its own.
        const auto edge = (reinterpret_cast<std::uintptr_t>(p) + PIECE) & ~(PIECE - 1);
        const std::size_t n = std::min(edge - reinterpret_cast<std::uintptr_t>(p), static_cast<std::size_t>(want_ - p));
        next_ = p + n;
        lock.unlock();
        const bool ok = fault_in(p, n);
        lock.lock();
        if (!ok) stopped_ = true, more_.notify_all();
    }
}

void Prefault::stop() noexcept {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        wake_at_ = reinterpret_cast<const char*>(UINTPTR_MAX);
    }
    more_.notify_all();
    for (auto& t : pool_) t.join();
    pool_.clear();
}

}  // namespace common
