/*
 * Checks the pan depth reader and writer against the empty session, which holds 3.0, and against
 * copies of it with a damaged 0x1028 run. The good path compares values, log lines and byte
 * counts; the refusals compare whole messages, so a change of wording in the writer must be made
 * here too.
 */
#include "sorvant/writers/mix/setdepth.hpp"

#include <gtest/gtest.h>

#include "sorvant/testing/strip_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/session/sessiontool.hpp"

namespace {

using addclip_testing::empty48;
using addclip_testing::refusal;
using common::Bytes;

// The empty session with its Pan Depth byte, or its 0x1028 run, changed.
Bytes with_run(const std::function<void(ptxtree::Raw&)>& edit) {
    // The run is found before the edit, so the edit may leave it in a form that the_run itself
    // would refuse.
    ptxtree::Tree tree(ptxtree::unscramble(empty48()));
    edit(*setdepth::the_run(tree));
    return tree.to_file_bytes();
}

TEST(Setdepth, ReadSetAndLog) {
    EXPECT_EQ(setdepth::read_depth(empty48()), "3.0");
    auto [out, log] = setdepth::set_depth(empty48(), "6.0");
    EXPECT_EQ(log, (std::vector<std::string>{
                       "0x1028 +109: 2 -> 4 (Pan Depth -3.0 dB -> -6.0 dB); 1 byte of the unscrambled file differs"}));
    EXPECT_EQ(setdepth::read_depth(out), "6.0");
    EXPECT_EQ(sessiontool::differing(empty48(), out), 1u);
    // Setting the depth already held must give back the same bytes, with a count of 0 in the log.
    auto [same, log2] = setdepth::set_depth(empty48(), "3.0");
    EXPECT_EQ(same, empty48());
    EXPECT_EQ(log2[0], "0x1028 +109: 2 -> 2 (Pan Depth -3.0 dB -> -3.0 dB); 0 byte of the unscrambled file differs");
    EXPECT_EQ(setdepth::center("4.5"), 0.5956621);
}

TEST(Setdepth, Refusals) {
    // The empty input shows that the depth is checked before any parsing. "3" and "3.00" fail
    // because the text is matched, not the number.
    for (const char* d : {"5.0", "3", "3.00"})
        EXPECT_EQ(refusal([&] { setdepth::set_depth(Bytes(), d); }),
                  std::string("a pan depth is one of 2.5, 3.0, 4.5, 6.0, not '") + d + "'");
    const Bytes zero = with_run([](ptxtree::Raw& r) { r.edit()[109] = 0; });
    EXPECT_EQ(refusal([&] { setdepth::read_depth(zero); }), "0x1028 +109 holds 0, not 1 to 4");
    EXPECT_EQ(refusal([&] { setdepth::set_depth(zero, "6.0"); }), "0x1028 +109 holds 0, not 1 to 4");
    // One more byte makes the run 119 long, refused although +109 still holds a valid code.
    const Bytes longer = with_run([](ptxtree::Raw& r) { r.edit() += '\0'; });
    EXPECT_EQ(refusal([&] { setdepth::read_depth(longer); }), "no single 0x1028 whose first run is 118 bytes");
}

}  // namespace
