#include "common/prefault.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

namespace {

constexpr std::size_t MB = std::size_t{1} << 20;

// Fresh anonymous memory, given back at the end.
struct Fresh {
    explicit Fresh(std::size_t n) : n(n) {
        void* m = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        p = m == MAP_FAILED ? nullptr : static_cast<char*>(m);
    }
    ~Fresh() {
        if (p) ::munmap(p, n);
    }
    // Whether the page holding p + at is in memory.
    bool resident(std::size_t at) const {
        const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        unsigned char v = 0;
        return ::mincore(p + at / page * page, 1, &v) == 0 && (v & 1);
    }
    char* p;
    std::size_t n;
};

// Whether the system faults memory in without writing it: where it does not, nothing is.
bool faults_in() {
#ifdef MADV_POPULATE_WRITE
    Fresh f(4096);
    return f.p && ::madvise(f.p, 4096, MADV_POPULATE_WRITE) == 0;
#else
    return false;
#endif
}

bool wait_for(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The writer's bytes stay its own while the pages are faulted in around it, across regions,
// and the bytes it wrote before the region was given too.
TEST(Prefault, TheWritersBytesAreKept) {
    Fresh a(40 * MB), b(24 * MB);
    ASSERT_TRUE(a.p && b.p);
    std::memset(a.p, 0x5a, 3 * MB);
    common::Prefault ahead(2, 4 * MB);
    ahead.region(a.p, a.p + a.n);
    for (std::size_t at = 3 * MB; at < a.n; at += 64 * 1024) {
        for (std::size_t i = at; i < at + 64 * 1024; i += 512) a.p[i] = static_cast<char>(i / 512 * 7);
        ahead.reached(a.p + at + 64 * 1024);
    }
    ahead.region(b.p, b.p + b.n);
    for (std::size_t at = 0; at < b.n; at += MB) {
        std::memset(b.p + at, static_cast<char>(at / MB + 1), MB);
        ahead.reached(b.p + at + MB);
    }
    ahead.stop();
    for (std::size_t i = 0; i < 3 * MB; ++i) ASSERT_EQ(a.p[i], 0x5a) << i;
    for (std::size_t i = 3 * MB; i < a.n; ++i) ASSERT_EQ(a.p[i], i % 512 ? 0 : static_cast<char>(i / 512 * 7)) << i;
    for (std::size_t i = 0; i < b.n; i += 4093) ASSERT_EQ(b.p[i], static_cast<char>(i / MB + 1)) << i;
}

// Pages are faulted in within the lead of the writer only; none after a stop.
TEST(Prefault, OnlyTheLeadAheadOfTheWriterIsTaken) {
    if (!faults_in()) GTEST_SKIP() << "the system does not fault memory in unwritten";
    Fresh a(64 * MB), b(8 * MB);
    ASSERT_TRUE(a.p && b.p);
    common::Prefault ahead(2, 8 * MB);
    ahead.region(a.p, a.p + a.n);
    ahead.reached(a.p + 6 * MB);
    // Reached at 6 MB, woken again past 10: faulted in to 14 MB. The threads share the lead, so
    // its end may be in before a page short of it.
    ASSERT_TRUE(wait_for([&] { return a.resident(14 * MB - 1) && a.resident(0) && a.resident(9 * MB); }));
    ahead.reached(a.p + 9 * MB);  // short of the next wake: nothing more
    EXPECT_TRUE(wait_for([&] { return a.resident(13 * MB); }));
    // Past the lead and the huge page it may end in.
    for (std::size_t at = 16 * MB; at < a.n; at += MB / 4) EXPECT_FALSE(a.resident(at)) << at / MB;
    ahead.stop();
    ahead.region(b.p, b.p + b.n);
    ahead.reached(b.p + b.n);
    ahead.stop();
    for (std::size_t at = 0; at < b.n; at += MB / 4) EXPECT_FALSE(b.resident(at)) << at / MB;
}

}  // namespace
