#include "harlune/session/enclosing.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using zud::EnclosingRanges;
using zud::RangeMinimum;

// Nested, apart and crossing ranges: the first and the shortest around each position,
// positions strictly inside.
TEST(EnclosingRanges, FirstAndShortestAroundRisingPositions) {
    EnclosingRanges r({{0, 100}, {10, 20}, {15, 18}, {50, 120}, {60, 70}});
    const struct {
        std::uint64_t pos;
        std::optional<std::size_t> first, shortest;
    } cases[] = {
        {0, std::nullopt, std::nullopt}, {5, 0, 0}, {10, 0, 0}, {16, 0, 2}, {18, 0, 1}, {20, 0, 0},
        {65, 0, 4}, {70, 0, 3}, {100, 3, 3}, {119, 3, 3}, {120, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        r.move_to(c.pos);
        EXPECT_EQ(r.first(), c.first) << c.pos;
        EXPECT_EQ(r.shortest(), c.shortest) << c.pos;
    }
}

TEST(RangeMinimum, LeastOfEveryRun) {
    const std::vector<std::size_t> v = {7, 3, 9, 1, 8, 8, 2, 6, 5};
    const RangeMinimum m(v);
    for (std::size_t from = 0; from < v.size(); ++from)
        for (std::size_t to = from + 1; to <= v.size(); ++to)
            EXPECT_EQ(m.least(from, to), *std::min_element(v.begin() + from, v.begin() + to)) << from << ".." << to;
}
