#include "sorvant/project/sorvant_pages.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

namespace sorvant {
namespace {

// Memory made present ahead is left as it is: what is in it stays, what is written into it
// while the thread works stays, and memory freed before the thread comes to it does no harm.
TEST(PagesAhead, LeavesWhatTheMemoryHoldsAsItIs) {
    std::vector<std::uint32_t> held(1 << 20);
    std::iota(held.begin(), held.end(), 7u);
    std::vector<std::uint32_t> fresh;
    fresh.reserve(1 << 20);
    {
        PagesAhead ahead;
        ahead.ask(held.data(), held.size() * sizeof(std::uint32_t));
        ahead.ask(fresh.data(), fresh.capacity() * sizeof(std::uint32_t));
        auto gone = std::make_unique<char[]>(1 << 20);
        ahead.ask(gone.get(), 1 << 20);
        gone.reset();
        ahead.ask(held.data() + 3, 5);  // within one page: nothing to make present
        for (std::uint32_t k = 0; k < (1u << 20); ++k) fresh.push_back(k * 3u);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (std::uint32_t k = 0; k < held.size(); ++k) ASSERT_EQ(held[k], k + 7u) << k;
    for (std::uint32_t k = 0; k < fresh.size(); ++k) ASSERT_EQ(fresh[k], k * 3u) << k;
}

}  // namespace
}  // namespace sorvant
