#pragma once
// Fresh memory filled from its start by one writer (a parse's arena, a file's unscrambled
// bytes) is faulted in ahead of the writer on threads of its own: the kernel zeroes the pages
// there instead of in the writer's path. Only pages within a lead of the writer are faulted
// in, so the memory taken stays what the writer fills and the lead. Where the system cannot
// fault memory in without writing it, nothing is done.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace common {

// The pages of [p, p + n) faulted in as a write would fault them, their bytes left as they are:
// the memory may be in use meanwhile. False where the system cannot.
bool fault_in(const void* p, std::size_t n) noexcept;

class Prefault {
public:
    // `threads` threads, started with the first region.
    explicit Prefault(int threads = 2, std::size_t lead = std::size_t{8} << 20);
    ~Prefault();
    Prefault(const Prefault&) = delete;
    Prefault& operator=(const Prefault&) = delete;

    // The memory [begin, end) the writer fills from begin on, in place of the last region.
    void region(char* begin, char* end);
    // The writer has filled up to `at` in the region.
    void reached(const char* at) {
        if (at >= wake_at_) advance(at);
    }
    // Ends the threads; the pages they are faulting in are done first. A region given after
    // this is not faulted in.
    void stop() noexcept;

private:
    void advance(const char* at);
    void run();
    const int threads_;
    const std::size_t lead_;
    // The writer's next call to advance, on a line of its own: the threads' locking does not
    // take it from the writer's cache.
    alignas(64) const char* wake_at_ = reinterpret_cast<const char*>(~std::uintptr_t{0});
    alignas(64) std::mutex mutex_;
    std::condition_variable more_;
    char* next_ = nullptr;   // the next page to fault in
    char* want_ = nullptr;   // faulted in up to here
    char* limit_ = nullptr;  // the region's end
    bool stopped_ = false;
    std::vector<std::thread> pool_;
};

}  // namespace common
