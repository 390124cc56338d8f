/*
 * Checks that write_checked puts bytes at OUT only once its check accepts them: a check that
 * throws leaves the earlier contents, a passing one replaces them, and the closing count of one
 * directory entry shows that neither call leaves a temporary file behind.
 */
#include "sorvant/session/sessiontool.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/files.hpp"
#include "container/blocks.hpp"
#include "sorvant/testing/temp_testing.hpp"

namespace {

using common::Bytes;
namespace fs = std::filesystem;

TEST(WriteChecked, AFailedCheckLeavesWhatStoodAtOut) {
    sorvant_testing::TempDir dir;
    const std::string out = dir / "out.zud";
    common::write_file(out, "before");
    EXPECT_THROW(sessiontool::write_checked(out, "after", [](const Bytes&) { throw blocks::Refuse("no"); }),
                 blocks::Refuse);
    EXPECT_EQ(common::read_file(out), "before");
    sessiontool::write_checked(out, "after", [](const Bytes& b) { EXPECT_EQ(b, "after"); });
    EXPECT_EQ(common::read_file(out), "after");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
