#include "sorvant/report/pattern.hpp"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

using pattern::Regex;

TEST(Pattern, UnicodeClassesAndLineEnds) {
    EXPECT_TRUE(Regex(R"(^\d+$)").fullmatch("١٢٣"));        // Arabic-Indic digits are digits
    EXPECT_TRUE(Regex(R"(^\w+$)").fullmatch("café"));
    EXPECT_FALSE(Regex("^a.b$").fullmatch("a\nb"));         // the dot stops at a line feed
    EXPECT_TRUE(Regex("^a.b$").fullmatch("a\rb"));
    EXPECT_FALSE(Regex("^ab$").search("ab\n"));             // "$" is the very end only
}

TEST(Pattern, GroupsThatTookNoPart) {
    auto m = Regex("(a)|(b)").search("b");
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->has(1));
    EXPECT_EQ(m->group(1), "");
    EXPECT_EQ(m->group(2), "b");
    EXPECT_THROW(m->has(3), pattern::PatternError);
}

TEST(Pattern, ReplaceScansWithoutOverlapAndEmptyMatches) {
    // Empty matches next to a non-empty one are replaced as well, never twice in one place.
    EXPECT_EQ(Regex("x*").replace("abxd", "-"), "-a-b--d-");
    EXPECT_EQ(Regex("aa").replace("aaaaa", "b"), "bba");
    EXPECT_EQ(Regex("(?<=a)b").replace("abab", "c"), "acac");
}

TEST(Pattern, BadPatternIsAnError) {
    EXPECT_THROW(Regex("(unclosed"), pattern::PatternError);
}

TEST(Pattern, LimitReachedCountsAsNoMatch) {
    Regex rx("^(a+)+$");
    std::string subject(40, 'a');
    subject += 'b';
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(rx.search(subject));
    EXPECT_TRUE(rx.replace(subject, "x") == subject);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
}

TEST(Pattern, InvalidUtf8SubjectDoesNotFail) {
    EXPECT_TRUE(Regex("b").search("a\xff" "b"));
}
