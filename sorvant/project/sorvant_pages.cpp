#include "sorvant/project/sorvant_pages.hpp"

#include <system_error>

#include "common/prefault.hpp"

namespace sorvant {

PagesAhead::PagesAhead() {
    try {
        worker_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(m_);
            for (;;) {
                cv_.wait(lock, [this] { return stop_ || !asked_.empty(); });
                if (stop_) return;
                const auto [at, bytes] = asked_.front();
                asked_.pop_front();
                lock.unlock();
                // A system that cannot leaves the pages to be faulted in when written.
                common::fault_in(at, bytes);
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
