/*
 * Pins down how parse_args sorts words into positionals and one optional manifest, by flattening
 * each result to a string of the form "positionals|manifest", with "none" for a refused command
 * line.
 */
#include "sorvant/session/tool_frame.hpp"

#include <gtest/gtest.h>

#include "common/text.hpp"

namespace {

TEST(ToolFrame, ManifestFileIsTheWordAfterTheOption) {
    using V = std::vector<std::string>;
    auto pos = [](V words) {
        words.insert(words.begin(), "tool");
        auto a = tool_frame::parse_args(words);
        return a ? common::join(a->pos, ",") + "|" + a->manifest.value_or("-") : std::string("none");
    };
    EXPECT_EQ(pos({"in", "out", "Bass", "--manifest", "out"}), "in,out,Bass|out");
    EXPECT_EQ(pos({"--manifest", "m", "in", "out", "Bass"}), "in,out,Bass|m");
    EXPECT_EQ(pos({"in", "--force", "-x", "out"}), "in,-x,out|-");
    // The first value wins: m stays the manifest, while the second --manifest is dropped and its
    // word n becomes positional.
    EXPECT_EQ(pos({"in", "--manifest", "m", "--manifest", "n"}), "in,n|m");
    EXPECT_EQ(pos({"in", "out", "--manifest"}), "none");
    // After "--" even --manifest is an ordinary word.
    EXPECT_EQ(pos({"--manifest", "m", "--", "in", "--manifest", "--- Gtr ---"}), "in,--manifest,--- Gtr ---|m");
}

}  // namespace
