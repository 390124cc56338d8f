/*
 * Checks the second-pass path and the usage record as exact text, without running a conversion.
 */
#include "harlune/front/front.hpp"

#include <gtest/gtest.h>

namespace {

using namespace zud;

TEST(Front, SecondPassAndUsageRecord) {
    EXPECT_EQ(second_pass_output("/x/song.rpp"), "/x/song-2nd.rpp");
    // The dot in the folder name must not be taken for the start of an extension.
    EXPECT_EQ(second_pass_output("/x.d/song"), "/x.d/song-2nd.rpp");
    EXPECT_EQ(second_pass_output("song.rpp"), "song-2nd.rpp");
    EXPECT_EQ(usage_record(0, "\"session\":{}"),
              "{\"schema\":\"quorvel-usage 1\",\"converter\":\"1.2.0\",\"build\":340,\"result\":\"converted\","
              "\"session\":{}}\n");
}

}  // namespace
