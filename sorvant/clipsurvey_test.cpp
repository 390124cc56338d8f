/*
 * Checks the readers and tree helpers on hand-written hex and on small trees assembled from nested
 * blocks. The cases lean on the edges: data that stops early, empty strings, the widest value a
 * nibble can ask for, and blocks of a wanted type that sit one level too deep.
 */
#include "sorvant/clipsurvey.hpp"

#include <gtest/gtest.h>

#include "common/bytes.hpp"
#include "sorvant/testing_session.hpp"

using namespace clipsurvey;
using common::Fault;
using common::unhex;
using testing_session::blk;
using testing_session::header;

namespace {

std::vector<int> ctypes(const std::vector<Block*>& v) {
    std::vector<int> out;
    for (const Block* b : v) out.push_back(b->ctype);
    return out;
}

}  // namespace

TEST(ReadHelpers, FixedWidthAndCountedStrings) {
    // 20 and 7e are the two ends of the range that txt keeps; 1f, 7f and ff each become a dot.
    EXPECT_EQ(txt(unhex("1f207e7fff")), ". ~..");
    EXPECT_EQ(txt(""), "");

    Bytes d = unhex("0102030405");
    // Offset 1 is the last one with four bytes left in a five-byte string, so offset 2 must throw.
    EXPECT_EQ(u32(d, 1), 0x05040302u);
    EXPECT_THROW(u32(d, 2), Fault);
    EXPECT_EQ(u16(d, 3), 0x0504u);
    EXPECT_THROW(u16(d, 4), Fault);

    struct Case {
        const char* hex;
        std::size_t o;
        const char* got;
        std::size_t next;
    } cases[] = {
        {"0a000000616263", 0, "abc", 14},       // cut at the end of the data
        {"00000000", 0, "", 4},                 // empty
        {"ff0300000078797a", 1, "xyz", 8},      // exact
        {"0500000068", 0, "h", 9},
        {"09000000", 0, "", 13},                // nothing left at all
    };
    for (const auto& c : cases) {
        auto [s, next] = pstr(unhex(c.hex), c.o);
        EXPECT_EQ(s, c.got) << c.hex;
        EXPECT_EQ(next, c.next) << c.hex;
    }
    // Three bytes cannot hold the count itself, which throws, unlike a string cut short after its
    // count.
    EXPECT_THROW(pstr(unhex("0a0000"), 0), Fault);
}

TEST(ReadHelpers, KidsRawsAndTop) {
    // The 0x10 holding "deep" lies inside the 0x11, so it must not be counted among the direct
    // children.
    Bytes inner = "ab" + blk(0x10, "x") + "cd" + blk(0x11, blk(0x10, "deep")) + blk(0x10, "") + "ef";
    Tree t(header() + "lead" + blk(0x20, inner) + blk(0x21, "q") + blk(0x20, "r"));
    auto tops = top(t, 0x20);
    ASSERT_EQ(tops.size(), 2u);
    EXPECT_TRUE(top(t, 0x99).empty());
    Block* b = tops[0];
    EXPECT_EQ(ctypes(kids(b, 0x10)), (std::vector<int>{0x10, 0x10}));  // not the one further down
    EXPECT_TRUE(kids(b, 0x12).empty());
    auto rs = raws(b);
    ASSERT_EQ(rs.size(), 3u);
    EXPECT_EQ(rs[0]->data, "ab");
    EXPECT_EQ(rs[1]->data, "cd");
    EXPECT_EQ(rs[2]->data, "ef");
    EXPECT_TRUE(raws(kids(b, 0x10)[1]).empty());
}

TEST(ReadHelpers, ThreePoint) {
    struct Case {
        const char* name;
        const char* run;  // hex of the bytes from the end of the name on
        const char* head;
        std::array<int, 3> counts;
        std::array<unsigned long long, 3> values;
        std::size_t end;
    } cases[] = {
        {"part", "0020202208" "3930" "3b75" "3930" "3930" "ffffffffffffffff", "0020202208", {2, 2, 2},
         {12345, 30011, 12345}, 11},
        {"auto part, other H4", "01202022ee" "3930" "3b75" "3930", "01202022ee", {2, 2, 2}, {12345, 30011, 12345}, 11},
        {"whole file", "0000300000" "a08601", "0000300000", {0, 3, 0}, {0, 100000, 0}, 8},
        {"ends after H3", "00202022", "00202022", {2, 2, 2}, {0, 0, 0}, 11},
        {"ends inside a value", "0020202208" "39", "0020202208", {2, 2, 2}, {0x39, 0, 0}, 11},
    };
    for (const auto& c : cases) {
        // The prefix is a counted name, four count bytes and "abcd", so the run starts at offset 8
        // and each expected end is relative to that.
        Bytes r = unhex("0400000061626364") + unhex(c.run);
        // In the first case 39 30 is 0x3039, or 12345, and 3b 75 is 0x753b, or 30011. The end is 5
        // + 2 + 2 + 2 = 11, so the trailing ff bytes are not read.
        ThreePoint t = three_point(r, 8);
        EXPECT_EQ(common::hex(t.head), c.head) << c.name;
        EXPECT_EQ(t.counts, c.counts) << c.name;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(static_cast<unsigned long long>(t.values[i]), c.values[i]) << c.name;
        EXPECT_EQ(t.end, 8 + c.end) << c.name;
    }
    // a nibble of 15 takes a value of 15 bytes, held in full
    Bytes wide = unhex("00f00000") + Bytes(1, '\0') + Bytes(15, '\xff');
    // Twenty bytes in all: five of head and fifteen of value, which is why the end is 20.
    ThreePoint w = three_point(wide, 0);
    EXPECT_EQ(dec(w.values[0]), "1329227995784915872903807060280344575");  // 2^120 - 1
    EXPECT_EQ(w.end, 20u);
    EXPECT_THROW(three_point(unhex("002020"), 0), Fault);
    // The same three bytes placed after a name: the size is 11 and 8 + 3 is not below it.
    EXPECT_THROW(three_point(unhex("0400000061626364002020"), 8), Fault);
}

TEST(ReadHelpers, WalkOrderDepthAndAncestors) {
    Tree t(header() + blk(0x20, "r" + blk(0x21, blk(0x30, "g")) + "s" + blk(0x22, "z")));
    Block* b = top(t, 0x20)[0];
    std::vector<std::tuple<int, int, std::vector<int>>> seen;
    walk(b, [&](const ptxtree::WalkEntry& e) {
        seen.emplace_back(e.block->ctype, e.depth, ctypes(*e.ancestors));
        return true;
    });
    // Depth first: 0x30 comes before 0x22, although 0x22 is nearer the root.
    std::vector<std::tuple<int, int, std::vector<int>>> want{
        {0x20, 0, {}}, {0x21, 1, {0x20}}, {0x30, 2, {0x20, 0x21}}, {0x22, 1, {0x20}}};
    EXPECT_EQ(seen, want);

    int n = 0;
    // Starting at an inner block, depth and ancestors count from that block, not from the tree's
    // root.
    walk(top(t, 0x20)[0]->blocks()[1], [&](const ptxtree::WalkEntry& e) {
        EXPECT_EQ(e.depth, 0);
        EXPECT_TRUE(e.ancestors->empty());
        return ++n > 0;
    });
    EXPECT_EQ(n, 1);
}
