/*
 * Pins down how Boxed behaves: it reads like std::optional, yet occupies a single pointer. The
 * tests go from empty to filled and back, then through copies and moves, then through exchange
 * with std::optional in both directions.
 */
#include "common/boxed.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

using common::Boxed;

TEST(Boxed, ReadsAsAnOptionalAndIsOnePointer) {
    // Two strings cannot fit in one pointer, so this size holds only if the value lives outside
    // the object.
    static_assert(sizeof(Boxed<std::pair<std::string, std::string>>) == sizeof(void*));
    Boxed<std::string> b;
    EXPECT_FALSE(b.has_value());
    EXPECT_FALSE(b);
    EXPECT_EQ(b, std::nullopt);
    EXPECT_EQ(b.value_or("none"), "none");
    EXPECT_THROW((void)b.value(), std::bad_optional_access);
    b = "take 2";
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, "take 2");
    EXPECT_EQ(b->size(), 6u);
    EXPECT_EQ(b, std::string("take 2"));
    EXPECT_EQ(b.value_or("none"), "take 2");
    b.emplace(3, 'x');
    EXPECT_EQ(*b, "xxx");
    b.reset();
    EXPECT_FALSE(b);
}

TEST(Boxed, ACopyHoldsItsOwnValueAndAMoveHandsItOver) {
    Boxed<std::vector<int>> a = std::vector<int>{1, 2};
    Boxed<std::vector<int>> c = a;
    c->push_back(3);
    EXPECT_EQ(a->size(), 2u);
    EXPECT_EQ(c->size(), 3u);
    EXPECT_FALSE(a == c);
    c = a;
    EXPECT_EQ(a, c);
    // The address is taken before the move; finding it again in m shows that the pointer itself
    // was passed on, with no new vector made.
    const std::vector<int>* held = &*a;
    Boxed<std::vector<int>> m = std::move(a);
    EXPECT_EQ(&*m, held);
    // Assigning an empty one empties, one with a value over a value copies it in.
    c = Boxed<std::vector<int>>{};
    EXPECT_FALSE(c);
    EXPECT_EQ(c, Boxed<std::vector<int>>{});
}

TEST(Boxed, TakesAndGivesStdOptional) {
    std::optional<std::pair<int, std::string>> some = std::make_pair(4, std::string("L"));
    std::optional<std::pair<int, std::string>> none;
    Boxed<std::pair<int, std::string>> b = some;
    EXPECT_EQ(b, some);
    EXPECT_FALSE(b == none);
    b = none;
    EXPECT_FALSE(b);
    EXPECT_EQ(b, none);
    b = some;
    const std::optional<std::pair<int, std::string>> back = b;
    EXPECT_EQ(back, some);
    // Here b already holds a value, so this covers assignment over a full box from an rvalue.
    b = std::move(some);
    EXPECT_EQ(b->second, "L");
}
