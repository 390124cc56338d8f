#include "container/lastrewrite.hpp"

#include <gtest/gtest.h>

#include "common/digest.hpp"
#include "common/files.hpp"

namespace {

using namespace ptxtree;

// Each block's place, types and size, in file order.
std::vector<std::int64_t> blocks_of(const Tree& t) {
    std::vector<std::int64_t> v;
    t.walk([&](const WalkEntry& e) {
        v.insert(v.end(), {e.block->pos, e.block->btype, e.block->ctype, e.block->stored_size, e.depth});
        return true;
    });
    return v;
}

TEST(LastRewrite, TheTreeIsSettledRoundAfterRoundAndNeverCopied) {
    // Past the rounds after which a tree that more edits follow is laid out afresh: the same tree,
    // settled, each time what a parse of the bytes written gives.
    Held s = hold(common::read_file(std::string(QUORVEL_TESTDATA) + "/protools/RegionTest.zud"));
    for (int k = 0; k < 30; ++k) {
        Block* names = s.tree->top_blocks()[2];
        names->edit().push_back(make_raw(-1, "round"));
        const Tree* before = s.tree.get();
        const Rewritten w = lastrewrite::rewrite(s, {names});
        EXPECT_TRUE(w.settled) << k;
        EXPECT_EQ(s.tree.get(), before) << k;
        const Tree parsed(s.plain);
        EXPECT_EQ(s.tree->nblocks, parsed.nblocks) << k;
        EXPECT_EQ(blocks_of(*s.tree), blocks_of(parsed)) << k;
        EXPECT_EQ(w.at, std::vector<std::int64_t>{s.tree->top_blocks()[2]->pos}) << k;
        EXPECT_EQ(s.raw(), scramble(s.plain)) << k;
        EXPECT_EQ(s.digest().get(), common::sha256(scramble(s.plain))) << k;
    }
}

}  // namespace
