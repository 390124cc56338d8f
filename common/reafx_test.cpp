/*
 * Checks the byte layouts of the pin header and the ReaComp state at fixed offsets.
 */
#include "common/reafx.hpp"

#include <gtest/gtest.h>

using namespace common;

TEST(ReaFx, PinHeaderLayout) {
    const Bytes h = pin_header("mcer", PIN_MAGIC + 1, {1, 2, 4, 8}, {1, 2}, 92, 0, 0x00100000);
    // Seven 4-byte fields make the 28, and the six masks take 8 bytes each: 76 in all.
    ASSERT_EQ(h.size(), 28 + 8 * 6u);
    EXPECT_EQ(h.substr(0, 8), Bytes("mcer\xEF\x5E\xED\xFE", 8));
    EXPECT_EQ(le32(h, 8), 4u);
    EXPECT_EQ(le64(h, 12 + 16), 4u);
    EXPECT_EQ(le32(h, 44), 2u);
    EXPECT_EQ(le32(h, h.size() - 12), 92u);
    EXPECT_EQ(reaeq_header(337).size(), 60u);
}

TEST(ReaFx, ReaCompState) {
    std::array<float, 21> v{};
    v[0] = 1.0f;
    const Bytes s = reacomp_state(v);
    ASSERT_EQ(s.size(), 92u);
    EXPECT_EQ(s.substr(0, 12), Bytes("\xef\xbe\xad\xde\x0d\xf0\xad\xde\x00\x00\x80\x3f", 12));
}
