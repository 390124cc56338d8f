#pragma once
// Memory the reader is about to fill, its pages made present ahead of it by a thread of their
// own: the faults of fresh pages are taken on that thread while the reader reads on.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace sorvant {

class PagesAhead {
public:
    PagesAhead();
    // Stops the thread; what it was asked and has not begun is left to be faulted in as it is
    // written.
    ~PagesAhead();
    PagesAhead(const PagesAhead&) = delete;
    PagesAhead& operator=(const PagesAhead&) = delete;
    // The pages of [at, at + bytes), made present and writable. Nothing in them is
    // read or written: the memory may be in use, or freed by then.
    void ask(const void* at, std::size_t bytes);

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::pair<const char*, std::size_t>> asked_;
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace sorvant
