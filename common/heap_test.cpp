#include "common/heap.hpp"

#include <sys/mman.h>

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr std::size_t MB = std::size_t{1} << 20;

TEST(PeakGrowth, PassesOnlyOnceThePeakHasGrownByItsStep) {
    struct Case {
        const char* what;
        std::vector<std::size_t> peaks;
        std::vector<bool> passed;
    };
    const std::vector<Case> cases{
        {"the first peak told passes", {10 * MB}, {true}},
        {"no growth, then less than the step", {10 * MB, 10 * MB, 13 * MB}, {true, false, false}},
        {"the step itself passes", {10 * MB, 14 * MB}, {true, true}},
        {"growth adds up from the last that passed", {10 * MB, 12 * MB, 13 * MB, 14 * MB, 17 * MB, 18 * MB},
         {true, false, false, true, false, true}},
        {"a peak told lower never passes", {10 * MB, 2 * MB, 13 * MB}, {true, false, false}},
        {"a peak of nothing known", {0, 0, 4 * MB}, {true, false, true}},
    };
    for (const auto& c : cases) {
        common::PeakGrowth g(4 * MB);
        for (std::size_t i = 0; i < c.peaks.size(); ++i) EXPECT_EQ(g.passed(c.peaks[i]), c.passed[i]) << c.what << ", peak " << i;
    }
}

TEST(PeakResident, GrowsByWhatTheProcessTouches) {
    const std::size_t before = common::peak_resident();
    ASSERT_GT(before, 0u);
    const std::size_t n = 64 * MB;
    void* m = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(m, MAP_FAILED);
    std::memset(m, 1, n);
    const std::size_t after = common::peak_resident();
    ::munmap(m, n);
    // In bytes: the touched memory counts in full, never a thousandth or a thousand times of it.
    EXPECT_GE(after, before + n / 2);
    EXPECT_LT(after, before + 4 * n);
}

}  // namespace
