/*
 * Checks each_of with its default limits: that items are done exactly once, that a small count
 * stays on the calling thread, and that an exception gets out.
 */
#include "common/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every item done once, whatever the split, its result in its own place.
TEST(EachOf, DoesEveryItemOnceIntoItsOwnPlace) {
    // By the default least of 8, counts up to 8 stay in the plain loop; 33 and 1000 allow four
    // threads where the processors do.
    for (const std::size_t n : {0u, 1u, 7u, 8u, 33u, 1000u}) {
        std::vector<int> done(n, 0);
        std::vector<std::size_t> out(n);
        common::each_of(n, [&](std::size_t i) {
            ++done[i];
            out[i] = i * i;
        });
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_EQ(done[i], 1) << n << " items, item " << i;
            EXPECT_EQ(out[i], i * i) << n << " items, item " << i;
        }
    }
}

TEST(EachOf, FewItemsStayOnTheCallersThreadInOrder) {
    std::vector<std::size_t> order;
    const auto me = std::this_thread::get_id();
    common::each_of(7, [&](std::size_t i) {
        EXPECT_EQ(std::this_thread::get_id(), me);
        // Appending without a lock relies on all items running on this thread.
        order.push_back(i);
    });
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6}));
}

TEST(EachOf, AFaultOfAnyItemIsThrownToTheCaller) {
    std::atomic<int> begun{0};
    try {
        common::each_of(400, [&](std::size_t i) {
            ++begun;
            if (i == 123) throw std::runtime_error("item 123");
        });
        FAIL() << "no fault thrown";
    } catch (const std::runtime_error& x) {
        EXPECT_EQ(std::string(x.what()), "item 123");
    }
    // No exact count is possible, since items not yet begun are dropped after the fault.
    EXPECT_GE(begun.load(), 1);
}

}  // namespace
