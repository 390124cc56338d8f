#include "sorvant/project/sorvant_pages.hpp"

#include <cstdint>
#include <system_error>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace sorvant {

namespace {

#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
void make_present(const char* at, std::size_t bytes) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(at) + page - 1) & ~(page - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(at) + bytes) & ~(page - 1);
    // The pages are faulted in as a write would fault them, their contents left as they are; a
    // system that cannot leaves them to be faulted in when written.
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}
constexpr bool can_make_present = true;
#else
void make_present(const char*, std::size_t) {}
constexpr bool can_make_present = false;
#endif

}  // namespace

PagesAhead::PagesAhead() {
    if (!can_make_present) return;
    try {
        worker_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(m_);
            for (;;) {
                cv_.wait(lock, [this] { return stop_ || !asked_.empty(); });
                if (stop_) return;
                const auto [at, bytes] = asked_.front();
                asked_.pop_front();
                lock.unlock();
                make_present(at, bytes);
                lock.lock();
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had: the pages are faulted in as they are written.
    }
}

PagesAhead::~PagesAhead() {
    if (!worker_.joinable()) return;
    {
        std::lock_guard<std::mutex> g(m_);
        stop_ = true;
    }
    cv_.notify_one();
    worker_.join();
}

void PagesAhead::ask(const void* at, std::size_t bytes) {
    if (!worker_.joinable() || bytes == 0) return;
    {
        std::lock_guard<std::mutex> g(m_);
        asked_.emplace_back(static_cast<const char*>(at), bytes);
    }
    cv_.notify_one();
}

}  // namespace sorvant
