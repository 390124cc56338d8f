#include "harlune/stages/state.hpp"

#include <gtest/gtest.h>

namespace {

TEST(KeepFirstProblem, TheFirstStays) {
    zud::reset_state();
    zud::keep_first_problem("unmatched-tracks", "1 track matched no strip row");
    zud::keep_first_problem("unreadable", "x");
    EXPECT_EQ(zud::state().problem_kind, "unmatched-tracks");
    EXPECT_EQ(zud::state().problem_detail, "1 track matched no strip row");
    zud::reset_state();
}

}  // namespace
