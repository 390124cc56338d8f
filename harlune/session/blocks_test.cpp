#include "harlune/session/blocks.hpp"

#include <gtest/gtest.h>

#include "harlune/testing/testsessions_clips.hpp"

namespace {

using namespace testsessions;
using zud::SessionBlock;

Bytes head() { return testing_session::header(); }

// A raw header: marker, block type, size, content type.
Bytes hdr(std::uint16_t btype, std::uint32_t size, std::uint16_t ctype) { return "\x5a" + le16b(btype) + le32b(size) + le16b(ctype); }

std::vector<SessionBlock> walk(const Bytes& d) {
    std::vector<SessionBlock> list;
    zud::walk_blocks(d, list);
    return list;
}

TEST(BlockWalk, ShortBuffersHoldNoBlocks) {
    for (std::size_t n : {0, 10, 20, 21, 28}) {
        Bytes d = head() + hdr(1, 2, 0x1234);
        d.resize(n, '\0');
        EXPECT_TRUE(walk(d).empty()) << n;
    }
}

TEST(BlockWalk, HeaderTests) {
    struct Case {
        const char* what;
        Bytes body;
        std::size_t blocks;
    };
    const Case cases[] = {
        {"a block type of 0x0100 is no block", hdr(0x0100, 2, 0x1111) + "\0\0", 0},
        {"a plain block", hdr(1, 2, 0x1111) + "\0\0", 1},
        {"an end one byte past the data", hdr(1, 3, 0x1111) + "\0\0", 0},
    };
    for (const auto& c : cases) {
        auto list = walk(head() + c.body);
        EXPECT_EQ(list.size(), c.blocks) << c.what;
    }
}

TEST(BlockWalk, ChildBounds) {
    // A child that ends exactly at its parent's end is found; one byte more and it is not.
    Bytes fits = hdr(1, 2 + 11, 0x2000) + hdr(1, 4, 0x2001) + "\0\0";
    auto list = walk(head() + fits + Bytes(4, '\0'));
    ASSERT_EQ(list.size(), 1u);
    ASSERT_EQ(list[0].children.size(), 1u);
    EXPECT_EQ(list[0].children[0].content_type, 0x2001);
    EXPECT_EQ(list[0].children[0].offset, 20u + 9 + 7);

    Bytes over = hdr(1, 2 + 11, 0x2000) + hdr(1, 5, 0x2001) + "\0\0";
    list = walk(head() + over + Bytes(4, '\0'));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].children.empty());
}

TEST(BlockWalk, SizesZeroAndOneHaveNoChildren) {
    auto list = walk(head() + hdr(1, 0, 0x3000) + hdr(1, 2, 0x3001) + "\0\0");
    // Size 0: the walk moves on by one byte and finds the next block.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].size, 0u);
    EXPECT_EQ(list[1].content_type, 0x3001);
}

TEST(BlockWalk, SecondChildOfALastBlockIsFound) {
    // A top-level block ending at the end of the data whose body holds a child longer than
    // half the body, then a second child: both are found.
    Bytes first = hdr(1, 2 + 20, 0x4001) + Bytes(20, '\0');
    Bytes second = hdr(1, 2, 0x4002) + "\0\0";
    Bytes parent = hdr(1, static_cast<std::uint32_t>(2 + first.size() + second.size()), 0x4000) + first + second;
    auto list = walk(head() + parent);
    ASSERT_EQ(list.size(), 1u);
    ASSERT_EQ(list[0].children.size(), 2u);
    EXPECT_EQ(list[0].children[1].content_type, 0x4002);
}

TEST(BlockWalk, AnUnrecognisedPositionAdvancesOneByte) {
    auto list = walk(head() + "\x5a" + hdr(1, 2, 0x5000) + "\0\0");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].offset, 21u + 7);
}

TEST(BlockWalk, DeepNestingNeedsNoCallStack) {
    // 200000 blocks, each the only child of the one before.
    const int depth = 200000;
    Bytes d = head();
    for (int k = 0; k < depth; ++k) d += hdr(1, static_cast<std::uint32_t>(2 + 9 * (depth - 1 - k) + 1), 0x6000);
    d += Bytes(1, '\0');
    auto list = walk(d);
    ASSERT_EQ(list.size(), 1u);
    int levels = 1;
    const SessionBlock* b = &list[0];
    while (!b->children.empty()) {
        b = &b->children[0];
        ++levels;
    }
    EXPECT_EQ(levels, depth);
}

}  // namespace
