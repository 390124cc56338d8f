#include "sorvant/report/pattern.hpp"

#include <chrono>
#include <string>
#include <vector>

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

TEST(Pattern, LeadIsWhatEveryMatchBeginsWith) {
    // The literal start of a pattern is read only as far as it is sure: a quantified character,
    // an alternation, a class or an optional group ends it.
    struct Row {
        const char* pattern;
        const char* lead;
    };
    const Row rows[] = {
        {"^track (\\d+)", "track "},
        {"ab?c", "a"},
        {"ab*", "a"},
        {"ab{2}", "a"},
        {"ab|cd", ""},
        {"^(?:named (x|y) in)$", "named "},
        {"^(?:a|b)c", ""},
        {"x(?:yz)?w", "x"},
        {"(?:ab)+", ""},
        {"\\(a\\.b\\)", "(a.b)"},
        {"a\\d", "a"},
        {"a[)|]b", "a"},
        {"a\\Q|\\Eb", ""},
        {"(?i)abc", ""},
        {"caf\xC3\xA9", "caf"},
        {"a.b", "a"},
    };
    for (const Row& r : rows) EXPECT_EQ(Regex(r.pattern).lead(), r.lead) << r.pattern;
}

TEST(Pattern, ManyMatchesAnswerAsTheFirst) {
    // A pattern matched often runs as machine code from then on; each answer, anchored or not,
    // stays the one it gave at first, and a subject that is not valid UTF-8 still matches.
    struct Row {
        const char* pattern;
        std::string subject;
        bool match, search, full;
    };
    const std::vector<Row> rows = {
        {"ab?c", "acx", true, true, false},
        {"ab?c", "xabc", false, true, false},
        {"^(?:named ('[^']*') in)$", "named 'a b' in", true, true, true},
        {"b", "a\xff" "b", false, true, false},
        {"(a)|(b)", "b", true, true, true},
    };
    for (const Row& r : rows) {
        const Regex rx(r.pattern);
        for (int k = 0; k < 200; ++k) {
            ASSERT_EQ(rx.match(r.subject).has_value(), r.match) << r.pattern << " at " << k;
            ASSERT_EQ(rx.search(r.subject).has_value(), r.search) << r.pattern << " at " << k;
            ASSERT_EQ(rx.fullmatch(r.subject).has_value(), r.full) << r.pattern << " at " << k;
        }
    }
    const Regex groups("(a)|(b)");
    for (int k = 0; k < 100; ++k) {
        auto m = groups.search("xb");
        ASSERT_TRUE(m);
        EXPECT_FALSE(m->has(1));
        EXPECT_EQ(m->group(2), "b");
        EXPECT_EQ(m->start(), 1u);
    }
}
