#include "harlune/stages/conversion.hpp"

#include <gtest/gtest.h>

namespace {

TEST(KeepFirstProblem, TheFirstStays) {
    zud::Conversion s;
    zud::keep_first_problem(s, "unmatched-tracks", "1 track matched no strip row");
    zud::keep_first_problem(s, "unreadable", "x");
    EXPECT_EQ(s.problem_kind, "unmatched-tracks");
    EXPECT_EQ(s.problem_detail, "1 track matched no strip row");
}

}  // namespace
