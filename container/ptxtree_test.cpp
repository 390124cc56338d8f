#include "container/ptxtree.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/files.hpp"
#include "common/text.hpp"
#include "container/testing/testing_session.hpp"

using namespace ptxtree;
using common::Bytes;
using namespace testing_session;

namespace {

std::string testdata(const std::string& name) { return std::string(QUORVEL_TESTDATA) + "/protools/" + name; }

// What f throws, or "none".
std::string fault(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "none";
}

}  // namespace

namespace ptxtree {
void PrintTo(const Finding& f, std::ostream* os) {
    *os << "(" << f.pos << ", ";
    if (auto* s = std::get_if<std::string>(&f.label)) *os << *s;
    else *os << "0x" << std::hex << std::get<int>(f.label) << std::dec;
    *os << ", " << f.stored << ", " << f.derived << ")";
}
}  // namespace ptxtree

TEST(Scramble, KeyStreamAndErrors) {
    // type 0x01, value 53: delta 1, key[i] = i
    Bytes d = header(0x01, 53) + Bytes(0x200 - HEADER_LEN, '\0');
    Bytes s = scramble(d);
    EXPECT_EQ(static_cast<unsigned char>(s[0x14]), 0x14);
    EXPECT_EQ(static_cast<unsigned char>(s[0x100]), 0x00);
    EXPECT_EQ(static_cast<unsigned char>(s[0x1ff]), 0xff);
    // type 0x05, value 11: delta 255, constant over 4096-byte runs
    Bytes e = header(0x05, 11) + Bytes(0x100000 + 0x10 - HEADER_LEN, '\0');
    Bytes t = scramble(e);
    EXPECT_EQ(static_cast<unsigned char>(t[0x14]), 0x00);
    EXPECT_EQ(static_cast<unsigned char>(t[0xfff]), 0x00);
    EXPECT_EQ(static_cast<unsigned char>(t[0x1000]), 0xff);
    EXPECT_EQ(static_cast<unsigned char>(t[0x2fff]), 0xfe);
    EXPECT_EQ(static_cast<unsigned char>(t[0x100000]), 0x00);
    EXPECT_EQ(unscramble(t), e);
    // value 0: identity; the header never changes; endian flag irrelevant
    Bytes z = header(0x05, 0, 1) + "abcdef";
    EXPECT_EQ(scramble(z), z);
    EXPECT_EQ(scramble(header()), header());

    struct Bad {
        Bytes in;
        const char* msg;
    } bad[] = {
        {Bytes(19, '\x03'), "shorter than the 20-byte header (19 bytes)"},
        {Bytes(), "shorter than the 20-byte header (0 bytes)"},
        {header(0x02), "unknown xor type 0x02"},
    };
    for (const auto& b : bad) {
        try {
            scramble(b.in);
            ADD_FAILURE() << b.msg;
        } catch (const ZudError& err) {
            EXPECT_STREQ(err.what(), b.msg);
        }
    }
    EXPECT_THROW(xor_delta(256, 53, false), ZudError);
    EXPECT_EQ(xor_delta(11, 11, true), 255);
}

TEST(Scramble, InPlaceAndPieceByPieceGiveTheBytesOfTheCopy) {
    // Both key types, lengths that end inside a word and inside a 4096-byte run, and runs that
    // start off a word's edge; the digest of the stored form, scrambled a piece at a time. The
    // longest copy is made into memory faulted in ahead of it.
    for (int type : {0x01, 0x05})
        for (std::size_t n : {std::size_t{20}, std::size_t{27}, std::size_t{4096 + 13}, std::size_t{0x100000 + 4099},
                              std::size_t{0x1000000 + 4099}}) {
            Bytes d = header(type, 0x3c);
            for (std::size_t i = d.size(); i < n; ++i) d.push_back(static_cast<char>(i * 7 + i / 4096));
            const Bytes copied = scramble(d);
            EXPECT_EQ(scramble(Bytes(d)), copied) << type << " " << n;
            EXPECT_EQ(unscramble(Bytes(copied)), d) << type << " " << n;
            EXPECT_EQ(stored_sha256(d), common::sha256(copied)) << type << " " << n;
        }
    EXPECT_THROW(scramble(Bytes(19, '\x03')), ZudError);
    EXPECT_THROW(stored_sha256(Bytes(19, '\x03')), ZudError);
    EXPECT_THROW(scramble(header(0x02)), ZudError);
}

TEST(Scramble, StoresTellsTheStoredFormFromAnyOther) {
    // Both key types, lengths that end inside a piece and past several: the stored form is told
    // from itself with one byte changed, at either end or in a piece past the first, from the
    // plain bytes where they differ, and from the stored form one byte shorter.
    for (int type : {0x01, 0x05})
        for (std::size_t n : {std::size_t{20}, std::size_t{27}, std::size_t{16 * 1024 + 13}, std::size_t{0x100000 + 4099}}) {
            Bytes d = header(type, 0x3c);
            for (std::size_t i = d.size(); i < n; ++i) d.push_back(static_cast<char>(i * 7 + i / 4096));
            const Bytes stored = scramble(d);
            EXPECT_TRUE(stores(stored, d)) << type << " " << n;
            for (std::size_t at : {std::size_t{0x12}, HEADER_LEN, n / 2, n - 1}) {
                if (at >= n) continue;
                Bytes changed = stored;
                changed[at] = static_cast<char>(changed[at] ^ 0x40);
                EXPECT_FALSE(stores(changed, d)) << type << " " << n << " at " << at;
            }
            // The long key's first run is zeros: a short session's plain bytes are its stored form.
            EXPECT_EQ(stores(d, d), d == stored) << type << " " << n;
            EXPECT_FALSE(stores(BytesView(stored).substr(0, n - 1), d)) << type << " " << n;
        }
}

TEST(Scramble, HeaderSignature) {
    Bytes h = header();
    EXPECT_TRUE(header_ok(h));
    EXPECT_FALSE(header_ok(h.substr(0, 16)));
    h[0] = 0x02;
    EXPECT_FALSE(header_ok(h));
}

TEST(Scanner, EdgeCases) {
    {
        Tree t(header());
        EXPECT_TRUE(t.parts.empty());
        EXPECT_EQ(t.nblocks, 0);
        EXPECT_EQ(t.coverage(), 20);
    }
    {
        Tree t(header() + "no marker here");
        ASSERT_EQ(t.parts.size(), 1u);
        EXPECT_TRUE(t.parts[0].is_raw());
        EXPECT_EQ(t.parts[0].raw()->pos, 20);
    }
    // raw, block, raw, block, raw inside one body: five parts
    Bytes inner = "ab" + blk(0x10, "x") + "cd" + blk(0x11, "") + "ef";
    Tree t(header() + blk(0x20, inner));
    ASSERT_EQ(t.parts.size(), 1u);
    Block* b = t.parts[0].block();
    EXPECT_EQ(b->parts.size(), 5u);
    EXPECT_EQ(b->blocks().size(), 2u);
    EXPECT_EQ(t.nblocks, 3);
    EXPECT_EQ(t.maxdepth, 2);  // the empty 0x11 body is still scanned one level down
    // a high block-type byte is passed over; a size below 2 and an overflow are rejected
    const Bytes hi_type("\x5a\x00\x01", 3), low_type("\x5a\x01\x00", 3);
    Tree r(header() + hi_type + le32b(2) + le16b(0) + low_type + le32b(1) + le16b(0) + low_type + le32b(100) + le16b(0));
    EXPECT_EQ(r.nblocks, 0);
    ASSERT_EQ(r.rejected.size(), 2u);
    EXPECT_EQ(r.rejected[0].reason, "size<2");
    EXPECT_EQ(r.rejected[1].reason, "overflow");
    // an opaque block keeps its body as one run
    Tree o(header() + blk(0x2000, blk(0x10, "zz")));
    EXPECT_EQ(o.nblocks, 1);
    ASSERT_EQ(o.parts[0].block()->parts.size(), 1u);
    EXPECT_TRUE(o.parts[0].block()->parts[0].is_raw());
}

TEST(Scanner, WalkAndLocate) {
    Bytes inner = blk(0x30, "abcdef");
    Tree t(header() + blk(0x10, blk(0x20, inner)) + blk(0x11, "q"));
    std::vector<std::pair<int, int>> seen;
    t.walk([&](const WalkEntry& e) {
        seen.emplace_back(e.block->ctype, e.depth);
        if (e.depth == 2) {
            EXPECT_EQ(e.ancestors->size(), 2u);
            EXPECT_EQ((*e.ancestors)[0]->ctype, 0x10);
            EXPECT_EQ((*e.ancestors)[1]->ctype, 0x20);
        }
        return true;
    });
    std::vector<std::pair<int, int>> want{{0x10, 0}, {0x20, 1}, {0x30, 2}, {0x11, 0}};
    EXPECT_EQ(seen, want);
    // the run "abcdef" starts at 20 + 9 + 9 + 9
    auto [run, anc] = t.locate(47, 6);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(Bytes(run->data), "abcdef");
    EXPECT_EQ(anc.size(), 3u);
    EXPECT_EQ(t.locate(47, 7).first, nullptr);
    EXPECT_EQ(t.locate(0x10, 2).first, nullptr);
    EXPECT_TRUE(t.locate(0x10, 2).second.empty());
    auto [none, hdr] = t.locate(20 + 7, 1);
    EXPECT_EQ(none, nullptr);
    ASSERT_EQ(hdr.size(), 1u);
    EXPECT_EQ(hdr[0]->ctype, 0x10);
}

TEST(TreeChecks, IndexAndCoverageSentences) {
    // Blocks at 31 (0x10) and 0x10 + its length; the index names offsets.
    Bytes a = blk(0x10, "aaaa");
    const std::uint32_t A = 31;
    struct Case {
        Bytes file;
        std::string error;  // empty: usable
    };
    auto with_index = [&](const Bytes& body) { return session({a}, body); };
    std::vector<Case> cases = {
        {header() + blk(1, "xx"), "no pointer at 0x1b to a last block"},
        {session({a}, Bytes(4, '\0')), ""},
        {with_index(Bytes(3, '\0')), "index: body shorter than its count"},
        {with_index(le32b(1)), "index: entry runs past the block (entry 0 at +4)"},
        {with_index(le32b(1) + le32b(0) + Bytes(20, '\0')), "index: path depth does not fit (entry 0, depth 0 at +8)"},
        {with_index(le32b(1) + le32b(17) + Bytes(200, '\0')), "index: path depth does not fit (entry 0, depth 17 at +8)"},
        {with_index(index_of({{{{0x10, 0xffffffff}}, {}}}).substr(0, 19) + le32b(1)),
         "index: record runs past the block (entry 0 at +23)"},
        {with_index(le32b(1) + le32b(1) + le16b(0x10) + le32b(0xffffffff) + Bytes(5, '\0') + le32b(1) + "\x01" + le16b(8) +
                    le16b(1) + le32b(A) + le32b(A) + Bytes(6, '\0')),
         "index: record does not fit (entry 0, 8 bytes for 1 offsets at +23)"},
        {with_index(le32b(0) + "x"), "index: grammar ends before the block does (at +4 of 5)"},
        {with_index(index_of({{{{0x10, 0}}, {{A}}}})), "1 listed offset(s) are not the start of a block, first 0x0"},
        {with_index(index_of({{{{0x10, 0xffffffff}}, {{A, 99, 98}}}})),
         "2 listed offset(s) are not the start of a block, first 0x63"},
        {with_index(index_of({{{{0x10, 0xffffffff}}, {{A, A}}}})), ""},
    };
    // a last block that is not the index
    Bytes not_index = session({a});
    not_index.replace(not_index.size() - 6, 2, le16b(3));
    cases.push_back({not_index, "the last block is content 0x0003, not 0x0002"});
    for (const auto& c : cases) {
        Tree t(c.file);
        EXPECT_EQ(t.index_error.value_or(""), c.error);
        EXPECT_EQ(t.index.has_value(), c.error.empty()) << c.error;
        EXPECT_EQ(t.coverage(), t.length);
        EXPECT_EQ(t.serialize(), c.file) << c.error;
    }
    // coverage sentences
    Tree t(session({a}));
    Raw* first = t.parts[0].block()->parts[0].raw();
    first->edit() += "!";
    try {
        t.coverage();
        ADD_FAILURE();
    } catch (const ZudError& e) {
        EXPECT_EQ(std::string(e.what()), common::cfmt("coverage: node at 0x%x, expected 0x%x", 31, 32));
    }
    Tree u(session({a}));
    u.parts.back().block()->parts.back().raw()->edit() += "!";
    try {
        u.coverage();
        ADD_FAILURE();
    } catch (const ZudError& e) {
        EXPECT_EQ(std::string(e.what()), common::cfmt("coverage: ended at 0x%llx, file is 0x%llx",
                                                      (long long)u.length + 1, (long long)u.length));
    }
}

// A large tree's coverage is walked on threads, a block's list at a time: the fault it reports is
// still the first in file order, whether it lies in a list walked apart or in that of a block
// holding a large share of the file.
TEST(TreeChecks, ALargeTreesCoverageFaultIsTheFirstInFileOrder) {
    Bytes units;
    const Bytes unit = blk(0x1030, Bytes(5, '\x03') + blk(0x1040, Bytes(20, 'a')) + Bytes(2, '\x04')) + Bytes(3, '\x07');
    constexpr int N = 380000;
    for (int j = 0; j < N; ++j) units += unit;
    Tree t(session({blk(0x1070, "ww" + blk(0x1071, units) + "zz")}));
    ASSERT_GE(t.length, std::int64_t{16} << 20);
    ASSERT_EQ(t.coverage(), t.length);
    Block* many = t.top_blocks().at(1)->parts.at(1).block();
    ASSERT_EQ(many->parts.size(), 2u * N);
    // The block inside a unit, and the run after one.
    auto deep = [&](int j) -> std::int64_t& { return many->parts[2 * j].block()->parts[1].block()->pos; };
    auto after = [&](int j) -> std::int64_t& { return many->parts[2 * j + 1].raw()->pos; };
    struct Case {
        std::vector<std::int64_t*> moved;  // each one byte on; the first is the one reported
    };
    const std::vector<Case> cases = {
        {{&deep(200000)}},
        {{&after(200000)}},
        {{&deep(1000), &after(300000)}},
        {{&after(1000), &deep(300000)}},
        {{&deep(N - 1), &deep(N - 2)}},
    };
    for (const auto& c : cases) {
        // The first in file order among those moved.
        std::int64_t* first = *std::min_element(c.moved.begin(), c.moved.end(), [](auto* a, auto* b) { return *a < *b; });
        const std::string want = common::cfmt("coverage: node at 0x%llx, expected 0x%llx", (long long)*first + 1, (long long)*first);
        for (auto* m : c.moved) ++*m;
        try {
            t.coverage();
            ADD_FAILURE() << want;
        } catch (const ZudError& e) {
            EXPECT_EQ(std::string(e.what()), want);
        }
        for (auto* m : c.moved) --*m;
    }
    EXPECT_EQ(t.coverage(), t.length);
}

TEST(Serialize, GrowingANestedRunGivesFindingsInOrder) {
    // top (0x10) > mid (0x20) > leaf (0x30) holding a run; a block (0x40) after it; the
    // index names the leaf, the block after it and the top block.
    Bytes leaf = blk(0x30, "run");
    Bytes mid = blk(0x20, leaf);
    Bytes top = blk(0x10, mid);
    Bytes after = blk(0x40, "zz");
    const std::uint32_t TOP = 31, LEAF = TOP + 18, AFTER = TOP + static_cast<std::uint32_t>(top.size());
    Bytes plain = session({top, after}, index_of({{{{0x10, 0xffffffff}}, {{TOP}}}, {{{0x40, 0xffffffff}}, {{AFTER, LEAF}}}}));
    Bytes file = scramble(plain);
    Tree t(unscramble(file));
    ASSERT_TRUE(t.index) << t.index_error.value_or("");
    Findings none;
    EXPECT_EQ(t.to_file_bytes(&none), file);
    EXPECT_TRUE(none.empty());

    Block* leafb = t.parts[1].block()->parts[0].block()->parts[0].block();
    leafb->parts[0].raw()->edit() += "++";
    Findings f{{1, std::string("earlier"), 0, 0}};
    Bytes out = t.serialize(&f);
    std::uint32_t old_ptr = *t.tail_ptr;
    Findings want{
        {1, std::string("earlier"), 0, 0},
        {t.parts.back().block()->pos, std::string("index"), 1, 3},
        {LEAF, 0x30, 5, 7},
        {LEAF - 9, 0x20, 14, 16},
        {TOP, 0x10, 23, 25},
        {0x1b, std::string("pointer"), old_ptr, old_ptr + 2},
    };
    EXPECT_EQ(f, want);
    Findings again;
    EXPECT_EQ(t.serialize(&again), out);
    EXPECT_EQ(again, Findings(want.begin() + 1, want.end()));
    Tree back(out);
    ASSERT_TRUE(back.index) << back.index_error.value_or("");
    EXPECT_EQ(back.index->size(), 3u);
    EXPECT_EQ((*back.index)[1].second->ctype, 0x40);
    EXPECT_EQ((*back.index)[1].second->pos, AFTER + 2);
    EXPECT_EQ(*back.tail_ptr, old_ptr + 2);
    EXPECT_EQ(back.place().at((*back.index)[2].second), LEAF);
}

TEST(Serialize, TreesWithoutPointerOrIndexGoOutAsRead) {
    // big endian: no usable index, pointer read and written big endian
    Bytes a = blk(0x10, "aaaa");
    Bytes be = header(0x05, 0x3c, 1);
    auto be16b = [](unsigned v) { return Bytes{static_cast<char>(v >> 8), static_cast<char>(v & 0xff)}; };
    auto be32b = [](std::uint32_t v) {
        Bytes b;
        common::put_be32(b, v);
        return b;
    };
    auto bblk = [&](unsigned ct, const Bytes& body) {
        return "\x5a" + be16b(1) + be32b(static_cast<std::uint32_t>(body.size() + 2)) + be16b(ct) + body;
    };
    Bytes body = bblk(0x10, "aaaa");
    Bytes file = be + "\x5a" + be16b(1) + be32b(4) + be32b(static_cast<std::uint32_t>(31 + body.size())) + body +
                 bblk(2, Bytes(4, '\0'));
    Tree t(file);
    EXPECT_TRUE(t.tail_ptr.has_value());
    EXPECT_FALSE(t.index.has_value());
    EXPECT_EQ(t.serialize(), file);
    t.parts[1].block()->parts[0].raw()->edit() += "b";
    Bytes grown = t.serialize();
    Tree g(grown);
    EXPECT_EQ(*g.tail_ptr, *t.tail_ptr + 1);
    // no pointer: lengths change, no pointer finding
    Tree np(header() + a + blk(2, Bytes(4, '\0')));
    EXPECT_FALSE(np.tail_ptr);
    np.parts[0].block()->parts[0].raw()->edit() += "x";
    Findings f;
    np.serialize(&f);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(std::get<int>(f[0].label), 0x10);
}

TEST(Serialize, IndexBlockHoldingBlocksTakesTheGeneralForm) {
    Bytes a = blk(0x10, "aaaa");
    Tree t(session({a}, index_of({{{{0x10, 0xffffffff}}, {{31}}}})));
    ASSERT_TRUE(t.index);
    Block* last = t.top_blocks().back();
    last->edit().push_back(make_block(-1, 1, 2, 0x77));
    Block* inner = last->parts.back().block();
    (*t.index)[0].second = inner;
    Findings f;
    Bytes out = t.serialize(&f);
    std::int64_t at = t.place().at(inner);
    EXPECT_EQ(common::le32(out, static_cast<std::size_t>(last->pos + 9 + (*t.index)[0].first)), at);
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(std::get<std::string>(f[0].label), "index");
}

// A session grown by a few edits is written into the room made for it at once: never moved into
// a string of twice its length on the way.
TEST(Serialize, ATreeGrownByItsEditsIsWrittenWithoutMovingOnTheWay) {
    const Bytes file = header() + blk(0x10, Bytes(64 * 1024, 'a')) + blk(0x11, "bb") + blk(2, Bytes(4, '\0'));
    for (std::size_t more : {std::size_t{0}, std::size_t{1}, std::size_t{65}, std::size_t{512}}) {
        SCOPED_TRACE(more);
        Tree t(file);
        t.parts[1].block()->parts[0].raw()->edit() += Bytes(more, 'b');
        const Bytes out = t.serialize();
        EXPECT_EQ(out.size(), file.size() + more);
        EXPECT_LT(out.capacity(), file.size() + file.size() / 32);
        EXPECT_EQ(Tree(out).serialize(), out);
    }
}

TEST(Tree, DeepNestingLoadsRoundTripsAndFrees) {
    const int depth = 1000000;
    Bytes body;
    body.reserve(static_cast<std::size_t>(depth) * 9 + 100);
    // Build from the innermost block outwards into one buffer: headers first, sizes known.
    std::vector<std::uint32_t> sizes(depth);
    std::uint32_t inner = 2 + 1;  // innermost holds one byte
    for (int i = depth - 1; i >= 0; --i) {
        sizes[i] = inner;
        inner += 9;
    }
    for (int i = 0; i < depth; ++i) body += "\x5a" + le16b(1) + le32b(sizes[i]) + le16b(0x10);
    body += "x";
    Bytes plain = session({body});
    Bytes file = scramble(plain);
    {
        auto t = std::make_shared<Tree>(unscramble(file));
        EXPECT_EQ(t->nblocks, depth + 2);
        EXPECT_EQ(t->coverage(), t->length);
        EXPECT_EQ(t->to_file_bytes(), file);
        int deepest = 0;
        t->walk([&](const WalkEntry& e) {
            deepest = std::max(deepest, e.depth);
            return e.depth < 10;  // ancestors grow with depth; stop early
        });
        EXPECT_EQ(deepest, 10);
        EXPECT_EQ(t->place().size(), static_cast<std::size_t>(depth + 2));
    }
}

TEST(Tree, NodesOfTheArenaAndOfTheHeapEndOnceWhereverTheyStand) {
    // Runs too long to be held inline, so that a run ended twice or never shows under the
    // sanitizers; a heap block holding nodes of the arena, an arena block holding heap nodes.
    const Bytes long_run(100, 'r');
    const Bytes plain = session({blk(0x10, long_run + blk(0x20, long_run) + long_run), blk(0x30, long_run)});
    auto t = std::make_unique<Tree>(plain);
    Parts& top = t->parts[1].block()->edit();
    Part moved = std::move(top[1]);  // the arena's 0x20, taken out of its list
    top.erase(top.begin() + 1);
    Part held = make_block(-1, 1, 0, 0x40);
    held.block()->edit().push_back(std::move(moved));
    held.block()->edit().push_back(make_raw(-1, long_run));
    t->parts[2].block()->edit().push_back(std::move(held));
    t->parts[2].block()->edit().push_back(make_raw(-1, long_run));
    const Bytes out = t->serialize();
    t.reset();
    EXPECT_EQ(out.size(), plain.size() + 9 + 200);
    EXPECT_EQ(Tree(out).serialize(), out);
}

TEST(Kept, SlotHandsATreeOutOnce) {
    Bytes a = scramble(session({blk(0x10, "a")}));
    Bytes b = scramble(session({blk(0x10, "b")}));
    auto t = std::make_shared<Tree>(unscramble(a));
    keep(a, t);
    Bytes copy(a);
    EXPECT_EQ(tree_of(b).get() == t.get(), false);
    EXPECT_EQ(tree_of(copy).get(), t.get());
    EXPECT_NE(tree_of(copy).get(), t.get());
    keep(a, t);
    auto u = std::make_shared<Tree>(unscramble(b));
    keep(b, u);
    EXPECT_NE(tree_of(a).get(), t.get());
    EXPECT_EQ(tree_of(b).get(), u.get());
    keep(a, t);
    Bytes last_differs = a;
    last_differs.back() ^= 1;
    EXPECT_NE(tree_of(last_differs).get(), t.get());
    EXPECT_NE(tree_of(a + "x").get(), t.get());
    EXPECT_EQ(tree_of(a).get(), t.get());
    EXPECT_EQ(sha(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Load, ShortFilesFailAndLoadGivesStoredBytes) {
    std::string p = testing::TempDir() + "short.zud";
    common::write_file(p, Bytes(19, 'x'));
    try {
        load(p);
        ADD_FAILURE();
    } catch (const ZudError& e) {
        EXPECT_STREQ(e.what(), "shorter than the 20-byte header (19 bytes)");
    }
    EXPECT_ANY_THROW(load(testing::TempDir() + "missing.zud"));
    Loaded l = load(testdata("RegionTest.zud"));
    EXPECT_EQ(l.raw, common::read_file(testdata("RegionTest.zud")));
    EXPECT_EQ(l.raw.size(), 40720u);
}

TEST(Fixtures, EveryRealSessionRoundTrips) {
    for (const char* name : {"RegionTest.zud", "Fa_16_48.pts", "goodplaylists2.ptf"}) {
        Loaded l = load(testdata(name));
        EXPECT_EQ(l.tree->coverage(), l.tree->length) << name;
        Findings f;
        EXPECT_EQ(l.tree->to_file_bytes(&f), l.raw) << name;
        EXPECT_TRUE(f.empty()) << name;
    }
    Loaded pts = load(testdata("Fa_16_48.pts"));
    EXPECT_TRUE(pts.tree->big_endian);
    EXPECT_FALSE(pts.tree->index);
}

namespace {
std::pair<int, std::string> run(const std::string& args, const std::string& dir = ".") {
    std::string cmd = "cd '" + dir + "' && " + std::string(QUORVEL_BIN) + "/ptxtree " + args + " 2>&1";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    int rc = pclose(p);
    return {WEXITSTATUS(rc), out};
}
}  // namespace

TEST(Command, SummaryDumpAndWrite) {
    std::string dir = std::string(QUORVEL_TESTDATA) + "/protools";
    // run from the session's own folder, so the file line names it as given
    auto [rc, out] = run("RegionTest.zud", dir);
    EXPECT_EQ(rc, 0);
    auto [rc2, summary] = run(dir + "/RegionTest.zud");
    EXPECT_EQ(rc2, 0);
    std::string want =
        "length          40720\n"
        "header          033030313031313131303031303130313100053c  (signature ok)\n"
        "endian          little\n"
        "xor type/value  0x05 / 0x3c\n"
        "blocks          845 (126 top level), deepest nesting 8\n"
        "last-block ptr  0x87f2 (at 0x1b)\n"
        "offset index    148 entries, 223 offsets, each tied to a block\n"
        "size findings   0\n"
        "round trip      BYTE-IDENTICAL\n";
    EXPECT_EQ(summary, "file            " + dir + "/RegionTest.zud\n" + want);
    EXPECT_EQ(out, "file            RegionTest.zud\n" + want);

    auto [rc3, dumped] = run(dir + "/RegionTest.zud --dump 1");
    EXPECT_EQ(rc3, 0);
    EXPECT_EQ(dumped.substr(summary.size(), 68), "0x00000014 type 1 content 0x-001 size 4  (0 child, 2 raw)\n0x0000001f");
    auto [rc4, dump2] = run(dir + "/RegionTest.zud --dump 2 --write " + testing::TempDir() + "rt.zud");
    EXPECT_EQ(rc4, 0);
    EXPECT_NE(dump2.find("\n  0x"), std::string::npos);
    EXPECT_NE(dump2.find("sha256 cdcd8c1f7fff055ae6bbd518cb4b986f912ca31a6ee4e4f388137323391b9ddf"), std::string::npos);
    EXPECT_EQ(common::read_file(testing::TempDir() + "rt.zud"), common::read_file(dir + "/RegionTest.zud"));

    auto [rc5, pts] = run(dir + "/Fa_16_48.pts");
    EXPECT_EQ(rc5, 0);
    EXPECT_NE(pts.find("offset index    NOT USABLE: "), std::string::npos);
    auto [rc6, usage] = run("");
    EXPECT_EQ(rc6, 2);
    EXPECT_NE(usage.find("Usage:"), std::string::npos);
}

// Each of the program's words after the file: the dump's depth from none to the deepest and past
// it, a depth that is no number (the whole tree), and a --write without OUT, refused after the
// summary with nothing written.
TEST(Command, EachWordAndItsValues) {
    const std::string session = std::string(QUORVEL_TESTDATA) + "/protools/RegionTest.zud";
    const std::string summary = run(session).second;
    struct Row {
        std::string words;
        int status;
        int lines;          // the dump's lines (845 blocks in all, 126 at the top)
        int deepest;        // the deepest indentation they show, in levels; -1 for none
        std::string after;  // the end of what is printed after the summary's lines
    } rows[] = {
        {"", 0, 0, -1, ""},
        {"--dump", 0, 845, 7, ""},
        {"--dump 0", 0, 0, -1, ""},
        {"--dump 1", 0, 126, 0, ""},
        {"--dump 2", 0, -1, 1, ""},
        {"--dump 7", 0, -1, 6, ""},
        {"--dump 8", 0, 845, 7, ""},
        {"--dump 0009", 0, 845, 7, ""},
        {"--dump 99999999999", 0, 845, 7, ""},
        {"--dump x", 0, 845, 7, ""},
        {"--dump -1", 0, 845, 7, ""},
        {"--write", 2, 0, -1, "ptxtree: --write needs OUT\n"},
        {"--dump 1 --write", 2, 126, 0, "ptxtree: --write needs OUT\n"},
    };
    for (const Row& r : rows) {
        auto [rc, out] = run(session + " " + r.words);
        EXPECT_EQ(rc, r.status) << r.words << "\n" << out;
        ASSERT_TRUE(out.starts_with(summary)) << r.words << "\n" << out;
        std::string rest = out.substr(summary.size());
        ASSERT_TRUE(rest.ends_with(r.after)) << r.words << "\n" << rest;
        rest.resize(rest.size() - r.after.size());
        int lines = 0, deepest = -1;
        for (std::size_t at = 0; at < rest.size(); at = rest.find('\n', at) + 1) {
            ++lines;
            deepest = std::max(deepest, static_cast<int>(rest.find_first_not_of(' ', at) - at) / 2);
        }
        if (r.lines >= 0) EXPECT_EQ(lines, r.lines) << r.words;
        else EXPECT_GT(lines, 126) << r.words;
        EXPECT_EQ(deepest, r.deepest) << r.words;
    }
}

// The written file holds the round trip's bytes under OUT alone; an OUT that cannot be made (a
// folder, a link to one), or that is the session read under any name, ends the run after the
// summary with nothing written, and a session that cannot be parsed writes nothing either.
TEST(Command, WriteLeavesTheRoundTripUnderOutAlone) {
    namespace fs = std::filesystem;
    const std::string dir = testing::TempDir() + "ptxtree-write";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string region = std::string(QUORVEL_TESTDATA) + "/protools/RegionTest.zud";
    fs::copy_file(region, dir + "/in.zud");
    common::write_file(dir + "/junk.zud", std::string(64, '\x5a'));
    common::write_file(dir + "/out.zud", "an older file of that name");

    auto [rc, out] = run("in.zud --write out.zud", dir);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(common::read_file(dir + "/out.zud"), common::read_file(region));

    fs::create_symlink("in.zud", dir + "/link.zud");
    // A folder, and a link to one, are refused alike: the link stays.
    fs::create_directory(dir + "/folder");
    fs::create_directory_symlink("folder", dir + "/folder link");
    for (const char* target : {"in.zud", "link.zud", "no/out.zud", "folder", "'folder link'"}) {
        auto [rc2, out2] = run(std::string("in.zud --write ") + target, dir);
        EXPECT_EQ(rc2, 2) << target << "\n" << out2;
        EXPECT_NE(out2.find("round trip      BYTE-IDENTICAL\n"), std::string::npos) << target;
        EXPECT_EQ(out2.find("wrote "), std::string::npos) << target;
    }
    EXPECT_EQ(common::read_file(dir + "/in.zud"), common::read_file(region));
    auto [rc3, out3] = run("junk.zud --write made.zud", dir);
    EXPECT_EQ(rc3, 2) << out3;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder", "folder link", "in.zud", "junk.zud", "link.zud", "out.zud"}));
    EXPECT_TRUE(fs::is_symlink(dir + "/folder link"));
    EXPECT_TRUE(fs::is_empty(dir + "/folder"));
}

TEST(Command, AFileThatCannotBeReadEndsWithStatusTwo) {
    const std::string dir = testing::TempDir() + "ptxtree-unreadable";
    std::filesystem::create_directories(dir);
    common::write_file(dir + "/short.zud", "\x03" "0010111");
    common::write_file(dir + "/junk.zud", std::string(64, '\x5a'));
    for (const char* file : {"missing.zud", ".", "short.zud", "junk.zud"}) {
        auto [rc, out] = run(std::string("'") + file + "'", dir);
        EXPECT_EQ(rc, 2) << file << "\n" << out;
        EXPECT_EQ(out.find("file            "), std::string::npos) << file;
    }
}

TEST(Kept, TreesHeldByStaticsAndOtherThreadsAreFreedSafely) {
    // A kept tree outlives the thread's own objects at exit; a tree made on one thread
    // may be freed on another.
    auto make = [] { return std::make_shared<Tree>(session({blk(0x10, blk(0x20, "deep"))})); };
    static TreePtr held_to_exit = make();
    TreePtr from_thread;
    std::thread([&] { from_thread = make(); }).join();
    std::thread([&] { from_thread.reset(); }).join();
    keep(Bytes("kept at exit"), make());
    EXPECT_TRUE(held_to_exit->index.has_value());
}

TEST(TreeChecks, ACountThatReadsAsABlockDoesNotHideListedBlocks) {
    // 90 strips: the list's count 5a 00 00 00 passes for a block whose size runs through
    // the strips after it. The index names the strips, so the stray block is passed over.
    Bytes strips = le32b(90);
    std::vector<std::uint32_t> offsets;
    const std::uint32_t list_at = 31;
    std::uint32_t at = list_at + 9 + 4;
    for (int i = 0; i < 90; ++i) {
        Bytes strip = blk(0x261c, Bytes(1200, static_cast<char>('a' + i % 20)));
        offsets.push_back(at);
        at += static_cast<std::uint32_t>(strip.size());
        strips += strip;
    }
    Bytes plain = session({blk(0x2624, strips)}, index_of({{{{0x2624, 0xffffffff}, {0x261c, list_at}}, {offsets}}}));
    Tree t(plain);
    ASSERT_TRUE(t.index) << t.index_error.value_or("");
    EXPECT_EQ(t.index->size(), 91u);
    Block* list = t.parts[1].block();
    EXPECT_EQ(list->ctype, 0x2624);
    ASSERT_TRUE(list->parts[0].is_raw());
    EXPECT_EQ(list->parts[0].raw()->data, le32b(90));
    EXPECT_EQ(list->blocks().size(), 90u);
    EXPECT_EQ(t.coverage(), t.length);
    EXPECT_EQ(t.serialize(), plain);
    // Without the index to tell, the stray block stays as the scan finds it.
    Tree bare(header() + blk(0x2624, strips));
    EXPECT_TRUE(bare.parts[0].block()->parts[0].is_block());
    EXPECT_EQ(bare.serialize(), header() + blk(0x2624, strips));
}

namespace {

// Everything a parse sets, as text: the tree's fields, the index ties by place, every node.
std::string shape(const Tree& t) {
    std::string s = common::cfmt("length %lld blocks %d depth %d tail %lld entries %d error %s\n", (long long)t.length,
                                 t.nblocks, t.maxdepth, t.tail_ptr ? (long long)*t.tail_ptr : -1LL, t.index_entries,
                                 t.index_error.value_or("-").c_str());
    s += common::hex(t.header) + " body " + (t.index_body ? common::hex(*t.index_body) : "-") + "\n";
    for (const auto& r : t.rejected)
        s += common::cfmt("rejected %lld %u %u %u %lld %s\n", (long long)r.pos, r.btype, r.size, r.ctype, (long long)r.room,
                          r.reason.c_str());
    if (t.index)
        for (const auto& [slot, b] : *t.index) s += common::cfmt("slot %u -> %lld\n", slot, (long long)b->pos);
    std::vector<std::pair<const Parts*, int>> todo{{&t.parts, 0}};
    std::function<void(const Parts&, int)> list = [&](const Parts& parts, int depth) {
        for (const auto& p : parts) {
            s += std::string(2 * depth, ' ');
            if (const Raw* r = p.raw()) {
                s += common::cfmt("raw %lld ", (long long)r->pos) + common::hex(r->data) + "\n";
                continue;
            }
            const Block* b = p.block();
            s += common::cfmt("block %lld %u %u %d\n", (long long)b->pos, b->btype, b->stored_size, b->ctype);
            list(b->parts, depth + 1);
        }
    };
    list(t.parts, 0);
    return s;
}

}  // namespace

// Parsed while its bytes are unscrambled, a session gives the tree of its bytes, and a file too
// short or of an unknown key the error of unscramble.
TEST(Tree, ParsedWhileUnscrambledItIsTheTreeOfItsBytes) {
    for (const char* name : {"RegionTest.zud", "Fa_16_48.pts", "goodplaylists2.ptf"}) {
        const Bytes raw = common::read_file(testdata(name));
        Bytes plain;
        const TreePtr t = Tree::unscrambled(raw, plain);
        EXPECT_TRUE(plain == unscramble(raw)) << name;
        EXPECT_EQ(shape(*t), shape(Tree(plain))) << name;
        EXPECT_TRUE(t->serializes_to(plain)) << name;
    }
    for (const Bytes& bad : {Bytes(19, 'x'), Bytes(19, 'x') + "\x07" + Bytes(40, 'y')}) {
        Bytes plain;
        std::string got, want;
        try {
            Tree::unscrambled(bad, plain);
        } catch (const ZudError& e) {
            got = e.what();
        }
        try {
            unscramble(bad);
        } catch (const ZudError& e) {
            want = e.what();
        }
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(got, want);
    }
}

namespace {

// The content types of a block's blocks, in their order.
std::vector<int> ctypes_of(const Block& b) {
    std::vector<int> types;
    for (const Block* k : b.blocks()) types.push_back(k->ctype);
    return types;
}

// A tree holding bytes that read as plain writes plain, settled, in the parse's shape.
void expect_written_settled(Tree& t, const Bytes& plain, const std::string& parsed) {
    bool settled = false;
    EXPECT_EQ(t.serialize_settled(settled), plain);
    EXPECT_TRUE(settled);
    EXPECT_EQ(shape(t), parsed);
}

// A tree of plain settled on plain takes the parse's shape.
void expect_settles_as_parsed(const Bytes& plain, const std::string& parsed) {
    Tree again(plain);
    EXPECT_TRUE(again.settle(plain));
    EXPECT_EQ(shape(again), parsed);
}

}  // namespace

TEST(Scanner, AListsCountWhoseFirstByteIs5aIsNoBlock) {
    // 346 entries read 5a 01 00 00; with the 5a 01 00 of the first entry's header after it, that
    // passes for a block of 88576 bytes, which a list of 346 entries of 300 bytes can hold. Each
    // of these lists opens with its count: the scan of its body starts after it.
    struct Case {
        unsigned list, first, rest;
    };
    const std::vector<Case> cases = {
        {0x1004, 0x103a, 0x1003},  // the file list: the path tree, then a record per file
        {0x262a, 0x2629, 0x2629},  // the clip list
        {0x0f3d, 0x0f3c, 0x0f3c},
        {0x1054, 0x1052, 0x1052},  // the lanes
    };
    for (const auto& c : cases) {
        Bytes entries;
        for (int k = 0; k < 346; ++k) entries += blk(k ? c.rest : c.first, Bytes(300, 'c'));
        // A list written without its count is scanned from its first byte.
        for (const bool with_count : {true, false}) {
            const Bytes plain = session({blk(c.list, with_count ? le32b(346) + entries : entries)});
            Tree t(plain);
            const Block* list = t.top_blocks().at(1);
            ASSERT_EQ(list->ctype, static_cast<int>(c.list));
            ASSERT_EQ(list->parts[0].is_raw(), with_count) << std::hex << c.list;
            if (with_count) EXPECT_EQ(list->parts[0].raw()->data, le32b(346)) << std::hex << c.list;
            EXPECT_EQ(list->blocks().size(), 346u) << std::hex << c.list;
            EXPECT_EQ(t.nblocks, 349) << std::hex << c.list;  // the head, the list, its entries, the index
            EXPECT_EQ(t.serialize(), plain) << std::hex << c.list;
            // The same bytes held and written again settle into that parse.
            SCOPED_TRACE(common::cfmt("list %x", c.list));
            const std::string before = shape(t);
            expect_written_settled(t, plain, before);
            expect_settles_as_parsed(plain, before);
        }
    }
}

TEST(Scanner, ALocationsNameThatReadsAsABlockIsNoBlock) {
    // A location's first run: u16 number, the kind of a marker, u32 N, the N-byte name, start and
    // end (u64 each), then the rest of the run up to its per-track blocks.
    const auto location = [](const Bytes& name, std::uint64_t start, std::uint64_t end, unsigned tracks) {
        const auto u64 = [](std::uint64_t v) {
            Bytes b;
            for (int k = 0; k < 8; ++k) b += static_cast<char>((v >> (8 * k)) & 0xff);
            return b;
        };
        const Bytes first = le16b(3) + Bytes(start == end ? "\x03\x01\x00\x00" : "\x03\x02\x00\x00", 4) +
                            le32b(static_cast<std::uint32_t>(name.size())) + name + u64(start) + u64(end) + Bytes(50, '\0') +
                            le32b(tracks) + Bytes(tracks, '\0') + Bytes(51, '\x01') + le32b(tracks);
        Bytes body = first;
        for (unsigned k = 0; k < tracks; ++k) body += blk(0x2506, Bytes(6, '\x02'));
        return std::pair{first, body + Bytes(51, '\x03') + blk(0x4826, Bytes(7, '\x01')) + blk(0x4826, Bytes(7, '\x01')) +
                                    blk(0x4827, Bytes(4, '\x04'))};
    };
    struct Case {
        const char* name;
        std::uint64_t start, end;
        const char* reads_as;
    };
    const std::vector<Case> cases = {
        {"ZZZZ", 72192, 72192, "the name's third byte and the start for a block of 282 bytes (1.504 s at 48 kHz)"},
        {"abcZ", 131136, 131136, "the name's last byte and the start for an empty block"},
        {"ZZ", 4096, 9000, "the name's first byte and the start for a block of 16 bytes"},
        {"Late", 33558618, 33558618, "the start for an empty block (699.137875 s at 48 kHz)"},
        {"Out", 1000, 33558618, "the end for an empty block"},
    };
    for (const auto& c : cases) {
        const auto [first, body] = location(Bytes(c.name), c.start, c.end, 3);
        const Bytes plain = session({blk(0x2030, le32b(1) + blk(0x2077, body) + Bytes(8, '\0'))});
        Tree t(plain);
        const Block* list = t.top_blocks().at(1);
        ASSERT_EQ(list->blocks().size(), 1u) << c.reads_as;
        const Block* loc = list->blocks()[0];
        EXPECT_EQ(ctypes_of(*loc), (std::vector<int>{0x2506, 0x2506, 0x2506, 0x4826, 0x4826, 0x4827})) << c.reads_as;
        ASSERT_TRUE(loc->parts[0].is_raw()) << c.reads_as;
        EXPECT_EQ(loc->parts[0].raw()->data, first) << c.reads_as;
        EXPECT_EQ(t.serialize(), plain) << c.reads_as;
        SCOPED_TRACE(c.reads_as);
        const std::string before = shape(t);
        expect_settles_as_parsed(plain, before);
        // A location given the name and times, as a writer does, is written and settled as a parse gives it.
        const auto [plain_first, plain_body] = location(Bytes(std::string(std::char_traits<char>::length(c.name), 'A')), 0, 0, 3);
        Tree renamed(session({blk(0x2030, le32b(1) + blk(0x2077, plain_body) + Bytes(8, '\0'))}));
        renamed.top_blocks().at(1)->blocks()[0]->parts[0].raw()->edit() = first;
        expect_written_settled(renamed, plain, before);
    }
}

TEST(Scanner, AClipsNameThatReadsAsABlockIsNoBlock) {
    // A clip's header: u32 N, the N-byte name, five bytes whose second to fourth give in their
    // nibbles the widths of the values after them, the values, then the rest of the header.
    const auto clip = [](const Bytes& name, const Bytes& head, const Bytes& values) {
        const Bytes header = le32b(static_cast<std::uint32_t>(name.size())) + name + head + values + Bytes(39, '\x01') + Bytes(16, '\x02');
        return std::pair{header, blk(0x262a, le32b(1) + blk(0x2629, blk(0x2628, header) + Bytes(48, '\0') +
                                                                   blk(0x4403, Bytes(6, '\x03')) + Bytes(4, '\0')))};
    };
    struct Case {
        const char* name;
        Bytes head, values;
        const char* reads_as;
    };
    const std::vector<Case> cases = {
        {"abcZ", Bytes("\x00\x00\x30\x00\x00", 5), le32b(409600).substr(0, 3),
         "the name's last byte and a whole-file clip's length of 409600 samples for a block of 48 bytes"},
        {"Hit", Bytes("\x01\x30\x30\x33\x08", 5), le32b(4186).substr(0, 3) + le32b(32).substr(0, 3) + le32b(4096).substr(0, 3) + le32b(4096).substr(0, 3),
         "the offset of 4186 samples and the length of 32 for a block of 32 bytes"},
    };
    for (const auto& c : cases) {
        const auto [header, list] = clip(Bytes(c.name), c.head, c.values);
        const Bytes plain = session({list});
        Tree t(plain);
        const Block* rec = t.top_blocks().at(1)->blocks().at(0);
        EXPECT_EQ(ctypes_of(*rec), (std::vector<int>{0x2628, 0x4403})) << c.reads_as;
        const Block* head = rec->blocks().at(0);
        ASSERT_EQ(head->parts.size(), 1u) << c.reads_as;
        EXPECT_EQ(head->parts[0].raw()->data, header) << c.reads_as;
        EXPECT_EQ(t.serialize(), plain) << c.reads_as;
        SCOPED_TRACE(c.reads_as);
        const std::string before = shape(t);
        expect_settles_as_parsed(plain, before);
        // A clip given the name and values, as a writer does, is written and settled as a parse gives it.
        Tree renamed(session({clip(Bytes(std::string(std::char_traits<char>::length(c.name), 'a')), c.head, Bytes(c.values.size(), '\x01')).second}));
        renamed.top_blocks().at(1)->blocks().at(0)->blocks().at(0)->parts[0].raw()->edit() = header;
        expect_written_settled(renamed, plain, before);
        // Parsed while it is unscrambled, the session gives the same tree.
        Bytes out;
        EXPECT_EQ(shape(*Tree::unscrambled(scramble(plain), out)), before) << c.reads_as;
    }
}

// The comparison of a tree's bytes with a session's, made without the bytes, gives the verdict
// and the findings a write and a compare give, also where the write puts the tail pointer over
// bytes that differed and where the lengths differ.
TEST(Serialize, ComparedWithoutTheBytesAsWrittenAndCompared) {
    const Bytes leaf = blk(0x30, "run");
    const Bytes top = blk(0x10, blk(0x20, leaf));
    const std::uint32_t TOP = 31, LEAF = TOP + 18, AFTER = TOP + static_cast<std::uint32_t>(top.size());
    const Bytes indexed = session({top, blk(0x40, "zz")}, index_of({{{{0x10, 0xffffffff}}, {{TOP}}}, {{{0x40, 0xffffffff}}, {{AFTER, LEAF}}}}));
    auto be16b = [](unsigned v) { return Bytes{static_cast<char>(v >> 8), static_cast<char>(v & 0xff)}; };
    const Bytes body = "\x5a" + be16b(1) + be32b(6) + be16b(0x10) + "aaaa";
    const Bytes big = header(0x05, 0x3c, 1) + "\x5a" + be16b(1) + be32b(4) + be32b(static_cast<std::uint32_t>(31 + body.size())) +
                      body + "\x5a" + be16b(1) + be32b(6) + be16b(2) + Bytes(4, '\0');
    const Bytes region = unscramble(common::read_file(testdata("RegionTest.zud")));
    auto leaf_run = [](Tree& t) -> RunText& { return t.parts[1].block()->parts[0].block()->parts[0].block()->parts[0].raw()->edit(); };
    auto same = [](const Bytes& b) { return b; };
    struct Case {
        const char* what;
        const Bytes& plain;
        std::function<void(Tree&)> edit;
        std::function<Bytes(const Bytes&)> against;
        bool same;
    };
    const std::vector<Case> cases = {
        {"as read, with an index", indexed, [](Tree&) {}, same, true},
        {"the real save", region, [](Tree&) {}, same, true},
        {"big endian, without an index", big, [](Tree&) {}, same, true},
        {"a run grown", indexed, [&](Tree& t) { leaf_run(t) += "+"; }, same, false},
        {"a run changed, its length kept", indexed, [&](Tree& t) { leaf_run(t) = "RUN"; }, same, false},
        {"the head's run, which the tail pointer is written over",
         indexed, [](Tree& t) { t.parts[0].block()->parts[0].raw()->edit() = "zz"; }, same, true},
        {"many runs changed", region,
         [](Tree& t) {
             for (auto& p : t.parts)
                 if (p.is_block() && !p.block()->parts.empty() && p.block()->parts[0].is_raw() && !p.block()->parts[0].raw()->data.empty())
                     p.block()->parts[0].raw()->edit()[0] ^= 1;
         },
         same, false},
        {"bytes one longer", indexed, [](Tree&) {}, [](const Bytes& b) { return b + "x"; }, false},
        {"bytes one shorter", indexed, [](Tree&) {}, [](const Bytes& b) { return b.substr(0, b.size() - 1); }, false},
        {"the last byte changed", indexed, [](Tree&) {}, [](const Bytes& b) { return b.substr(0, b.size() - 1) + "\x01"; }, false},
        {"the index block holding a block of its own", indexed,
         [](Tree& t) {
             Block* last = t.top_blocks().back();
             last->edit().push_back(make_block(-1, 1, 2, 0x77));
             (*t.index)[0].second = last->parts.back().block();
         },
         same, false},
    };
    for (const auto& c : cases) {
        for (const bool viewing : {false, true}) {
            const std::string what = std::string(c.what) + (viewing ? ", the runs viewing the bytes" : "");
            const TreePtr t = viewing ? Tree::viewing(c.plain) : std::make_shared<Tree>(c.plain);
            c.edit(*t);
            const Bytes want = c.against(c.plain);
            Findings compared, written;
            const bool matches = t->serializes_to(want, &compared);
            const Bytes out = t->serialize(&written);
            EXPECT_EQ(out == want, c.same) << what;
            EXPECT_EQ(matches, c.same) << what;
            if (matches) EXPECT_EQ(compared, written) << what;
        }
    }
}

// A tree whose runs view the parsed bytes is the tree a parse that copies them gives; a change to
// a run leaves those bytes alone, and a tree settled after an edit holds nothing of the bytes it
// was settled from.
TEST(Tree, RunsViewingTheParsedBytesLeaveThemAlone) {
    const Bytes region = unscramble(common::read_file(testdata("RegionTest.zud")));
    const Bytes plain = region;
    const TreePtr t = Tree::viewing(plain);
    EXPECT_EQ(shape(*t), shape(Tree(region)));
    // The offset index's body is read apart, and its run made of that.
    ASSERT_TRUE(t->index);
    const Block* index_block = t->top_blocks().back();
    std::size_t runs = 0, outside = 0;
    std::function<void(const Parts&)> each = [&](const Parts& parts) {
        for (const auto& p : parts) {
            if (p.is_block()) {
                if (p.block() != index_block) each(p.block()->parts);
                continue;
            }
            const RunBytes& r = p.raw()->data;
            ++runs;
            if (r.data() != plain.data() + p.raw()->pos) ++outside;
        }
    };
    each(t->parts);
    EXPECT_GT(runs, 100u);
    EXPECT_EQ(outside, 0u);

    Raw* first = t->parts[1].block()->parts[0].raw();
    ASSERT_NE(first, nullptr);
    first->edit() += "more";
    EXPECT_EQ(plain, region);
    bool settled = false;
    Bytes written = t->serialize_settled(settled);
    ASSERT_TRUE(settled);
    const Bytes kept = written;
    std::fill(written.begin(), written.end(), '\x5a');
    EXPECT_EQ(t->serialize(), kept);
    EXPECT_EQ(shape(*t), shape(Tree(kept)));
}

TEST(Settle, AnEditedTreeBecomesWhatAParseOfItsBytesGives) {
    // top (0x10) > mid (0x20) > leaf (0x30); a block (0x40) after it holding a count that reads
    // as a block too long for it; the index names the leaf, the block after and the top block.
    const Bytes stray = Bytes("\x5a\x01\x00", 3) + le32b(40) + Bytes("\x30\x00", 2);
    Bytes leaf = blk(0x30, "run");
    Bytes mid = blk(0x20, leaf + Bytes("\x5a\x01\x00\x01\x00\x00\x00\x00\x00", 9));  // a candidate of size 1
    Bytes top = blk(0x10, mid);
    Bytes after = blk(0x40, stray + "zz");
    const std::uint32_t TOP = 31, LEAF = TOP + 18, AFTER = TOP + static_cast<std::uint32_t>(top.size());
    const Bytes plain = session({top, after}, index_of({{{{0x10, 0xffffffff}}, {{TOP}}}, {{{0x40, 0xffffffff}}, {{AFTER, LEAF}}}}));
    struct Case {
        const char* what;
        std::function<void(Tree&)> edit;
        bool settles;
    };
    const std::vector<Case> cases = {
        {"a run grown deep inside", [](Tree& t) { t.parts[1].block()->parts[0].block()->parts[0].block()->parts[0].raw()->edit() += "++"; }, true},
        {"runs side by side and an empty run",
         [](Tree& t) {
             auto& parts = t.parts[1].block()->parts[0].block()->edit();
             parts.insert(parts.begin() + 1, make_raw(-1, "ab"));
             parts.insert(parts.begin() + 1, make_raw(-1, ""));
         },
         true},
        {"a new block with a child",
         [](Tree& t) {
             Part b = make_block(-1, 1, 0, 0x50);
             b.block()->edit().push_back(make_raw(-1, "xy"));
             b.block()->edit().push_back(make_block(-1, 2, 0, 0x51));
             t.parts[1].block()->edit().push_back(std::move(b));
         },
         true},
        {"a run that now holds a block",
         [](Tree& t) { t.parts[1].block()->parts[0].block()->parts[0].block()->parts[0].raw()->edit() = blk(0x60, "in"); }, false},
        {"a candidate that fits once its block has grown",
         [](Tree& t) { t.parts[2].block()->parts.back().raw()->edit() += Bytes(40, 'g'); }, false},
        {"a run beside a candidate that still does not fit",
         [](Tree& t) { t.parts[2].block()->edit().push_back(make_raw(-1, Bytes(8, 'x'))); }, true},
    };
    for (const auto& c : cases) {
        // The same edit written and settled in one walk.
        Tree one(plain);
        c.edit(one);
        bool settled = false;
        const Bytes written = one.serialize_settled(settled);
        EXPECT_EQ(settled, c.settles) << c.what;
        if (settled) EXPECT_EQ(shape(one), shape(Tree(written))) << c.what;

        Tree t(plain);
        ASSERT_TRUE(t.index) << t.index_error.value_or("");
        c.edit(t);
        const Bytes out = t.serialize();
        EXPECT_EQ(written, out) << c.what;
        const std::string before = shape(t);
        ASSERT_EQ(t.settle(out), c.settles) << c.what;
        if (!c.settles) {
            EXPECT_EQ(shape(t), before) << c.what << ": a tree that cannot be settled is left as it was";
            continue;
        }
        const Tree fresh(out);
        EXPECT_EQ(shape(t), shape(fresh)) << c.what;
        EXPECT_EQ(t.serialize(), out) << c.what;
        EXPECT_NO_THROW(t.coverage()) << c.what;
    }
}

TEST(Tree, ARunChangedAndAListGrownInTheArenaEndWithTheTreeOrItsCopy) {
    // Both move to the heap, which the arena's release does not end: the tree's end or a copy
    // made in its place does, once.
    const Bytes long_run(100, 'r');
    const Bytes plain = session({blk(0x10, long_run + blk(0x20, long_run)), blk(0x30, long_run)});
    for (const bool copied : {false, true}) {
        auto t = std::make_shared<Tree>(plain);
        t->parts[1].block()->parts[0].raw()->edit() += "++";
        t->parts[1].block()->parts[1].block()->edit().push_back(make_block(-1, 1, 0, 0x40));
        t->parts[2].block()->edit().push_back(make_raw(-1, long_run));  // joined to the run before
        bool settled = false;
        const Bytes out = t->serialize_settled(settled);
        ASSERT_TRUE(settled);
        EXPECT_EQ(out.size(), plain.size() + 2 + 9 + 100);
        EXPECT_EQ(t->parts[2].block()->parts.size(), 1u);
        EXPECT_EQ(t->parts[2].block()->parts[0].raw()->data, long_run + long_run);
        TreePtr kept = copied ? t->compacted(true) : t;
        ASSERT_TRUE(kept);
        t.reset();
        EXPECT_EQ(kept->serialize(), out) << copied;
        EXPECT_EQ(shape(*kept), shape(Tree(out))) << copied;
    }
}

// A tree's last write makes no extents: the write after it is a whole one, and writes what a
// change made past edit() left, which a write copying the blocks no edit touched would not.
TEST(Tree, AWriteMadeTheLastKeepsNoExtentsForTheNext) {
    const Bytes run(40, 'r');
    const Bytes plain = session({blk(0x10, run + blk(0x20, run)), blk(0x30, run)});
    Tree::check_copies(false);
    for (const bool last : {false, true}) {
        Tree t(plain);
        if (last) t.keep_no_extents();
        bool settled = false;
        const Bytes out = t.serialize_settled(settled);
        ASSERT_TRUE(settled) << last;
        EXPECT_EQ(out, plain) << last;
        Raw* hidden = t.parts[1].block()->parts[1].block()->parts[0].raw();
        const_cast<char*>(hidden->data.data())[0] = 's';
        t.parts[2].block()->parts[0].raw()->edit() += "+";
        const Bytes again = t.serialize_settled(settled, out);
        ASSERT_TRUE(settled) << last;
        EXPECT_EQ(again.size(), plain.size() + 1) << last;
        EXPECT_EQ(again[static_cast<std::size_t>(hidden->pos)] == 's', last) << last;
    }
}

// Nodes a writer makes in the tree's own arena write as the same nodes of the heap do; once
// written they are settled as parsed nodes are, change and grow as those do, and a copy laid out
// in the tree's place holds them when the tree is gone.
TEST(Tree, NodesMadeInTheTreesArenaWriteSettleAndOutliveTheTreeInItsCopy) {
    const Bytes run(40, 'r');
    const Bytes plain = session({blk(0x10, run + blk(0x20, run)), blk(0x30, run)});
    // Into 0x20: 300 blocks of a run and a block of a run each, then a run.
    auto add = [&](Tree& t, bool made) {
        Parts& into = t.parts[1].block()->parts[1].block()->edit();
        for (int k = 0; k < 300; ++k) {
            const Bytes text = "entry " + std::to_string(k);
            Part b = made ? t.made_block(7, 0, 0x40, 2) : make_block(-1, 7, 0, 0x40);
            b.block()->edit().push_back(made ? t.made_raw(text) : make_raw(-1, text));
            Part inner = made ? t.made_block(7, 0, 0x41, 1) : make_block(-1, 7, 0, 0x41);
            inner.block()->edit().push_back(made ? t.made_raw(run) : make_raw(-1, run));
            b.block()->edit().push_back(std::move(inner));
            into.push_back(std::move(b));
        }
        into.push_back(made ? t.made_raw("tail") : make_raw(-1, "tail"));
    };
    Tree heap(plain);
    add(heap, false);
    const Bytes meant = heap.serialize();
    for (const bool copied : {false, true}) {
        auto t = std::make_shared<Tree>(plain);
        add(*t, true);
        bool settled = false;
        const Bytes out = t->serialize_settled(settled);
        ASSERT_TRUE(settled) << copied;
        EXPECT_EQ(out, meant) << copied;
        EXPECT_EQ(shape(*t), shape(Tree(out))) << copied;
        // A made run changed, and a made block's list grown past its room.
        Block* first = t->parts[1].block()->parts[1].block()->blocks().at(0);
        first->parts[0].raw()->edit() += "+";
        first->edit().push_back(make_block(-1, 7, 0, 0x42));
        const Bytes again = t->serialize_settled(settled);
        ASSERT_TRUE(settled) << copied;
        EXPECT_EQ(again.size(), out.size() + 1 + 9) << copied;
        TreePtr kept = copied ? t->compacted(true) : t;
        ASSERT_TRUE(kept) << copied;
        t.reset();
        EXPECT_EQ(kept->serialize(), again) << copied;
        EXPECT_EQ(shape(*kept), shape(Tree(again))) << copied;
    }
}

// Sessions edited and written on several threads at once: each write that copies what no edit
// touched is checked against the session written whole, so a run whose note of its edit the
// record lost to another thread's note would keep its old bytes and fail the check. Every run is
// changed once a round, and no other note stands for it.
TEST(Settle, SessionsEditedOnThreadsAtOnceAreWrittenAsWholeWritesGiveThem) {
    Tree::check_copies(true);
    const Bytes raw = common::read_file(testdata("RegionTest.zud"));
    constexpr int THREADS = 3, ROUNDS = 30, ENTRIES = 4000;
    std::vector<std::string> faults(THREADS);
    std::vector<int> copied(THREADS, 0);
    auto work = [&](int t) {
        try {
            Held s = hold(raw);
            auto names = [&] { return s.tree->top_blocks()[2]; };  // 0x2519
            for (int k = 0; k < ENTRIES; ++k) {
                Part b = make_block(-1, 7, 0, 0x251a);
                b.block()->edit().push_back(make_raw(-1, "entry"));
                names()->edit().push_back(std::move(b));
            }
            rewrite(s);
            for (int round = 0; round < ROUNDS; ++round) {
                // Found again each round: a write may leave a copy of the tree.
                for (const Block* e : names()->blocks())
                    for (const auto& p : e->parts)
                        if (p.is_raw() && !p.raw()->data.empty()) {
                            auto& d = p.raw()->edit();
                            d[0] = d[0] == 'a' ? 'b' : 'a';
                            break;
                        }
                const Rewritten w = rewrite(s);
                copied[t] += w.settled || w.copied;
            }
        } catch (const std::exception& e) {
            faults[t] = e.what();
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) threads.emplace_back(work, t);
    for (auto& th : threads) th.join();
    for (int t = 0; t < THREADS; ++t) {
        EXPECT_EQ(faults[t], "") << "thread " << t;
        EXPECT_GT(copied[t], 0) << "thread " << t << ": no write copied from the bytes before";
    }
}

TEST(Settle, AHeldSessionRewrittenIsItsBytesParsed) {
    Held s = hold(common::read_file(testdata("RegionTest.zud")));
    ASSERT_TRUE(s.tree->index);
    // A run of the clip list grown: the session is written, the tree settled into its parse.
    Block* last = s.tree->top_blocks()[s.tree->top_blocks().size() / 2];
    last->edit().push_back(make_raw(-1, "edited"));
    const Rewritten w = rewrite(s, nullptr, {last});
    EXPECT_TRUE(w.settled);
    EXPECT_EQ(w.at, std::vector<std::int64_t>{last->pos});
    EXPECT_EQ(s.digest().get(), common::sha256(scramble(s.plain)));
    EXPECT_EQ(s.raw(), scramble(s.plain));
    EXPECT_EQ(shape(*s.tree), shape(Tree(s.plain)));
    // A digest asked for before the session is written anew is its bytes' digest after, though
    // the session no longer holds them.
    last->edit().push_back(make_raw(-1, "again"));
    rewrite(s);
    const common::DigestOf asked = s.digest();
    const Bytes expected = common::sha256(scramble(s.plain));
    last->edit().push_back(make_raw(-1, "and again"));
    rewrite(s);
    EXPECT_EQ(asked.get(), expected);
    EXPECT_EQ(s.digest().get(), common::sha256(scramble(s.plain)));
    // A session past 64 KiB, so the pointer's upper half, the head block's run, changes too.
    for (int k = 0; k < 40; ++k) s.tree->top_blocks()[2]->edit().push_back(make_raw(-1, Bytes(2000, 'q')));
    EXPECT_TRUE(rewrite(s).settled);
    EXPECT_GT(s.plain.size(), 65536u);
    EXPECT_EQ(shape(*s.tree), shape(Tree(s.plain)));
}

TEST(Settle, AHeldTreeSettledRoundAfterRoundIsLaidOutAfreshNowAndThen) {
    // Rounds of small edits, and rounds that each add blocks: a tree that grows by an eighth of
    // the blocks it was laid out with is copied after the fewest rounds, one that does not after
    // four times as many.
    for (const bool grow : {false, true}) {
        Held s = hold(common::read_file(testdata("RegionTest.zud")));
        const int laid = s.tree->nblocks;
        std::vector<int> copies;
        int taken = 0;
        for (int k = 0; k < 50; ++k) {
            Block* names = s.tree->top_blocks()[2];
            if (grow) {
                for (int j = 0; j < laid / 8 / 6 + 1; ++j) {
                    Part b = make_block(-1, 7, 0, 0x251a);
                    b.block()->edit().push_back(make_raw(-1, "grown"));
                    names->edit().push_back(std::move(b));
                }
            } else {
                names->edit().push_back(make_raw(-1, "round"));
            }
            const Block* untouched = names->blocks().at(0);
            const Rewritten w = rewrite(s);
            // A block no write has laid out node by node since the last copy is taken over whole.
            if (w.copied && s.tree->top_blocks()[2]->blocks().at(0) == untouched) ++taken;
            // Settled or copied afresh, the tree is what a parse of the bytes written gives.
            EXPECT_EQ(w.settled, s.tree->settles() > 0) << k;
            if (!w.settled) copies.push_back(k + 1);
            EXPECT_EQ(shape(*s.tree), shape(Tree(s.plain))) << k;
            EXPECT_EQ(s.raw(), scramble(s.plain)) << k;
        }
        ASSERT_FALSE(copies.empty()) << grow;
        EXPECT_EQ(copies[0], grow ? 6 : 24) << grow;
        EXPECT_GE(taken, 1) << grow;
    }
}

TEST(Settle, AHeldTreesLastRoundIsSettledInPlace) {
    // Two sessions grown alike, round after round; in the round that lays the tree out afresh
    // one is marked the last: it stays the same tree, settled, and writes the other's bytes, then
    // and in a write after it from no extents kept.
    Held laid_out = hold(common::read_file(testdata("RegionTest.zud")));
    Held s = hold(common::read_file(testdata("RegionTest.zud")));
    const int laid = s.tree->nblocks;
    auto grow = [&](Held& h) {
        for (int j = 0; j < laid / 8 / 6 + 1; ++j) {
            Part b = make_block(-1, 7, 0, 0x251a);
            b.block()->edit().push_back(make_raw(-1, "grown"));
            h.tree->top_blocks()[2]->edit().push_back(std::move(b));
        }
    };
    for (int k = 1; k < 6; ++k) {
        grow(laid_out);
        grow(s);
        ASSERT_TRUE(rewrite(laid_out).settled && rewrite(s).settled) << k;
    }
    grow(laid_out);
    grow(s);
    EXPECT_TRUE(rewrite(laid_out).copied);
    s.last_round = true;
    const Tree* before = s.tree.get();
    const Rewritten w = rewrite(s);
    EXPECT_TRUE(w.settled);
    EXPECT_FALSE(w.copied);
    EXPECT_EQ(s.tree.get(), before);
    EXPECT_EQ(s.plain.bytes(), laid_out.plain.bytes());
    EXPECT_EQ(shape(*s.tree), shape(Tree(s.plain)));
    grow(laid_out);
    grow(s);
    rewrite(laid_out);
    EXPECT_TRUE(rewrite(s).settled);
    EXPECT_EQ(s.plain.bytes(), laid_out.plain.bytes());
    EXPECT_EQ(s.raw(), laid_out.raw());
}

TEST(Settle, BlocksNoEditTouchedAreCopiedFromTheBytesWrittenBefore) {
    // Every write below is checked against the tree written whole, and fails where they differ.
    Tree::check_copies(true);
    Held s = hold(common::read_file(testdata("RegionTest.zud")));
    auto names = [&] { return s.tree->top_blocks()[2]; };  // 0x2519: eight 0x251a, each holding a block
    auto entry = [&](std::size_t k) { return names()->blocks().at(k); };
    auto deep = [&] { return entry(5)->blocks().at(0); };
    auto written_like_a_parse = [&](const char* what) {
        EXPECT_EQ(shape(*s.tree), shape(Tree(s.plain))) << what;
        EXPECT_EQ(s.raw(), scramble(s.plain)) << what;
    };
    auto new_entry = [](const char* text) {
        Part b = make_block(-1, 7, 0, 0x251a);
        b.block()->edit().push_back(make_raw(-1, text));
        return b;
    };
    auto first_run = [](const Block* b) {
        for (const auto& p : b->parts)
            if (p.is_raw() && !p.raw()->data.empty()) return p.raw();
        return static_cast<Raw*>(nullptr);
    };
    // A byte changed to another that is no block marker.
    auto retouch = [](Raw* r) {
        auto& d = r->edit();
        d[0] = d[0] == 'a' ? 'b' : 'a';
    };
    ASSERT_EQ(entry(0)->ctype, 0x251a);
    for (std::size_t k : {3, 4, 5}) ASSERT_TRUE(first_run(entry(k)) && first_run(entry(k)->blocks().at(0)));
    ASSERT_GE(first_run(entry(3))->data.size(), 3u);
    rewrite(s);  // the first write of a parsed tree is a whole one
    written_like_a_parse("written whole");
    struct Case {
        const char* what;
        std::function<void()> edit;
    };
    const std::vector<Case> cases = {
        {"a run grown two levels below", [&] { entry(5)->blocks().at(0)->edit().push_back(make_raw(-1, "grown")); }},
        {"an entry moved into another block",
         [&] {
             Parts& from = names()->edit();
             Part moved = std::move(from[2]);
             from.erase(from.begin() + 2);
             s.tree->top_blocks()[4]->edit().push_back(std::move(moved));
         }},
        {"a new entry", [&] { names()->edit().insert(names()->parts.begin() + 1, new_entry("made")); }},
        {"that entry ended and another made, likely where it was",
         [&] {
             Parts& list = names()->edit();
             list.erase(list.begin() + 1);
             list.insert(list.begin() + 1, new_entry("made again"));
         }},
        {"more edits than the record of edits holds",
         [&] {
             for (int k = 0; k < 70000; ++k) entry(k % 2)->edit();
             entry(3)->blocks().at(0)->edit().push_back(make_raw(-1, "late"));
         }},
        {"a run's bytes changed, their length kept", [&] { retouch(first_run(entry(4)->blocks().at(0))); }},
        {"runs of two levels changed, their lengths kept",
         [&] {
             retouch(first_run(entry(4)));
             retouch(first_run(entry(4)->blocks().at(0)));
         }},
        {"runs changed, their lengths kept, back and forth through the file",
         [&] {
             for (std::size_t k : {5, 4}) {
                 retouch(first_run(entry(k)->blocks().at(0)));
                 retouch(first_run(entry(k)));
             }
             retouch(first_run(entry(5)->blocks().at(0)));
         }},
        {"a run changed, then grown",
         [&] {
             Raw* r = first_run(entry(5));
             retouch(r);
             r->edit() += "zz";
         }},
        {"a run changed and its block's list too",
         [&] {
             retouch(first_run(entry(5)->blocks().at(0)));
             entry(5)->blocks().at(0)->edit().push_back(make_raw(-1, "more"));
         }},
        {"a run changed to hold a marker",
         [&] {
             auto& d = first_run(entry(3))->edit();
             d[0] = '\x5a';
             d[2] = '\x7f';  // no block's type: no candidate for one
         }},
        // Opened write after write, a block three levels below gets extents for its own blocks,
        // and the writes after copy those no edit touched.
        {"a block made three levels below", [&] { deep()->edit().push_back(new_entry("deep")); }},
        {"its run grown", [&] { first_run(deep()->blocks().back())->edit() += "er"; }},
        {"its run grown again", [&] { first_run(deep()->blocks().back())->edit() += "est"; }},
        {"its run's bytes changed, their length kept", [&] { retouch(first_run(deep()->blocks().back())); }},
        {"no edit at all", [] {}},
    };
    // Twice round, so that the copy made every few rounds is written from as well; then twice
    // more unchecked, where the nodes of the blocks copied are moved once the bytes are out.
    for (int round = 0; round < 4; ++round) {
        Tree::check_copies(round < 2);
        for (const auto& c : cases) {
            c.edit();
            EXPECT_NO_THROW(rewrite(s)) << c.what << " round " << round;
            written_like_a_parse(c.what);
        }
    }
    Tree::check_copies(true);
    // A change made past edit() is not seen by a write that copies from the bytes before, and
    // the check of the copies says so: a block three levels below copied while the one beside it
    // is written anew (first: a write that fails is followed by a whole one, and the extents
    // below the levels always kept are made again only as writes open their blocks), an entry
    // copied whole, the block inside an entry that is written anew, and an entry copied whole
    // with the new bytes of a run inside it that kept its length.
    struct Hidden {
        const char* what;
        std::function<Raw*()> run;
        std::function<void()> edit;
    };
    const std::vector<Hidden> hiddens = {
        {"a block three levels below, beside one written anew", [&] { return first_run(deep()->blocks().front()); },
         [&] { deep()->blocks().back()->edit().push_back(make_raw(-1, "beside")); }},
        {"an entry", [&] { return first_run(entry(6)); },
         [&] { s.tree->top_blocks()[3]->edit().push_back(make_raw(-1, "elsewhere")); }},
        {"the block of an entry written anew", [&] { return first_run(entry(6)->blocks().at(0)); },
         [&] { entry(6)->edit().push_back(make_raw(-1, "beside")); }},
        {"an entry with a run changed inside, its length kept", [&] { return first_run(entry(6)); },
         [&] { retouch(first_run(entry(6)->blocks().at(0))); }},
    };
    for (const auto& h : hiddens) {
        // Found again each time: a write may leave a copy of the tree.
        ASSERT_TRUE(h.run()) << h.what;
        auto hidden = [&] { const_cast<char*>(h.run()->data.data())[0] ^= 0x55; };
        const char was = h.run()->data[0];
        Tree::check_copies(false);
        hidden();
        h.edit();
        const Rewritten w = rewrite(s);
        ASSERT_TRUE(w.settled || w.copied) << h.what;  // the write copied from the bytes before
        EXPECT_EQ(s.plain.bytes()[static_cast<std::size_t>(h.run()->pos)], was) << h.what;
        hidden();
        Tree::check_copies(true);
        rewrite(s);
        hidden();
        h.edit();
        EXPECT_THROW(rewrite(s), common::Fault) << h.what;
        hidden();
        Tree::check_copies(false);
        rewrite(s);
    }
}

// A session large enough that its bytes and its nodes are faulted in ahead while they are
// filled, the nodes over several chunks of the arena: every node as built, every run's bytes
// those of the file, with runs copied or viewing the bytes, and the round trip the file.
TEST(Tree, ALargeSessionParsesIntoTheNodesItWasBuiltOf) {
    struct Want {
        std::int64_t pos;
        int ctype;
        std::uint32_t size;
    };
    std::vector<Want> want;
    const std::size_t at0 = HEADER_LEN + 11;
    // Runs longer than a short view holds, the first of them a block's whole body.
    Bytes body = blk(0x1060, Bytes(20000, 'q')) + Bytes(70000, 'r');
    want.push_back({static_cast<std::int64_t>(at0), 0x1060, 20002});
    for (int n = 0; body.size() < (std::size_t{20} << 20); ++n) {
        const std::size_t top = body.size();
        body += blk(0x1030, Bytes());  // its size is set below
        want.push_back({static_cast<std::int64_t>(at0 + top), 0x1030, 0});
        body += Bytes(3 + n % 5, '\x03');
        for (int k = 0; k < 8; ++k) {
            const Bytes leaf = blk(0x1050 + k, Bytes(1 + (n + k) % 30, static_cast<char>('a' + k)));
            const std::size_t inner = body.size() + 12;
            body += Bytes(12, '\x01') + blk(0x1040, leaf + Bytes(k % 3, '\x02'));
            want.push_back({static_cast<std::int64_t>(at0 + inner), 0x1040, static_cast<std::uint32_t>(leaf.size() + k % 3 + 2)});
            want.push_back({static_cast<std::int64_t>(at0 + inner + 9), 0x1050 + k, static_cast<std::uint32_t>(leaf.size() - 7)});
        }
        const auto size = static_cast<std::uint32_t>(body.size() - top - 7);
        for (int i = 0; i < 4; ++i) body[top + 3 + i] = static_cast<char>(size >> (8 * i) & 0xff);
        want[want.size() - 17].size = size;
    }
    const Bytes plain = session({body});
    const Bytes file = scramble(plain);
    ASSERT_EQ(unscramble(file), plain);
    // Parsed from a copy, viewing the bytes, and viewing them while they are unscrambled.
    for (const int views : {0, 1, 2}) {
        Bytes filled;
        const TreePtr t = views == 2 ? Tree::unscrambled(file, filled) : views ? Tree::viewing(plain) : std::make_shared<Tree>(unscramble(file));
        if (views == 2) ASSERT_TRUE(filled == plain);
        const Bytes& viewed = views == 2 ? filled : plain;
        ASSERT_EQ(t->nblocks, static_cast<int>(want.size()) + 2) << views;
        EXPECT_EQ(t->coverage(), t->length);
        std::size_t i = 0, bad = 0, runs = 0;
        t->walk([&](const WalkEntry& e) {
            const Block* b = e.block;
            for (const auto& p : b->parts)
                if (const Raw* r = p.raw()) {
                    ++runs;
                    if (r->data.view() != BytesView(plain).substr(static_cast<std::size_t>(r->pos), r->data.size())) ++bad;
                }
            if (b->ctype == HEAD_TYPE || b->ctype == 0x0002) return true;
            if (i >= want.size() || b->pos != want[i].pos || b->ctype != want[i].ctype || b->stored_size != want[i].size) ++bad;
            ++i;
            return true;
        });
        EXPECT_EQ(i, want.size()) << views;
        EXPECT_EQ(bad, 0u) << views;
        EXPECT_GT(runs, want.size()) << views;
        EXPECT_TRUE(t->serializes_to(plain)) << views;
        EXPECT_TRUE(t->to_file_bytes() == file) << views;
        // A long run changed holds bytes of its own; the parsed ones stay.
        Raw* run = t->top_blocks()[1]->parts[0].raw();
        ASSERT_NE(run, nullptr);
        run->edit() += "s";
        EXPECT_EQ(run->data.view(), Bytes(20000, 'q') + "s");
        EXPECT_EQ(BytesView(viewed).substr(at0 + 9, 20001), Bytes(20000, 'q') + "r");
    }
}

// A session of three top-level blocks of 1,500 small blocks each, every sixteenth of them named
// in the offset index (with `inner_named`, the last block in it too); the first run inside block n
// holds first_run(n) bytes.
struct ManyBlocks {
    Bytes plain;
    std::size_t named = 0;
};
ManyBlocks many_small_blocks(const std::function<std::size_t(int)>& first_run, bool inner_named = false) {
    std::vector<Bytes> tops{blk(0x1030, Bytes(8, '\x03'))};
    std::vector<std::uint32_t> named;
    std::uint32_t at = static_cast<std::uint32_t>(HEADER_LEN + 11 + tops[0].size());
    for (int t = 0; t < 3; ++t) {
        Bytes body(4, '\x04');
        for (int n = 0; n < 1500; ++n) {
            const Bytes inner = blk(0x1050, Bytes(first_run(n), 'a')) + Bytes(2, '\x02') + blk(0x1051, Bytes(3 + n % 5, 'b'));
            if (n % 16 == 0) named.push_back(at + 9 + static_cast<std::uint32_t>(body.size()));
            if (n % 16 == 0 && inner_named)
                named.push_back(at + 9 + static_cast<std::uint32_t>(body.size() + 9 + inner.size() - blk(0x1051, Bytes(3 + n % 5, 'b')).size()));
            body += blk(0x1040, inner) + Bytes(1 + n % 3, '\x01');
        }
        tops.push_back(blk(0x1031, body));
        at += static_cast<std::uint32_t>(tops.back().size());
    }
    return {session(tops, index_of({{{{0x1040, 0xffffffff}}, {named}}})), named.size()};
}

// A session of thousands of small blocks, some of them listed in the offset index, edited near
// its start round after round: the nodes of the blocks copied after the edit are moved, some
// once the bytes are handed over, and each round the tree is what a parse of its bytes gives,
// the index's blocks at their places.
TEST(Settle, ManyBlocksCopiedBehindAnEditNearTheStartMoveToTheirPlaces) {
    Tree::check_copies(false);
    const ManyBlocks made = many_small_blocks([](int n) { return static_cast<std::size_t>(1 + n % 7); });
    Held s = hold(scramble(made.plain));
    ASSERT_TRUE(s.tree->index);
    ASSERT_EQ(s.tree->index->size(), made.named);
    for (int round = 0; round < 10; ++round) {
        s.tree->top_blocks()[1]->edit().push_back(make_raw(-1, Bytes(1 + round, 'e')));
        // Now and then a block further on is opened as well.
        if (round % 3 == 2) s.tree->top_blocks()[3]->blocks().at(700)->edit().push_back(make_raw(-1, "opened"));
        const Rewritten w = rewrite(s);
        EXPECT_TRUE(w.settled || w.copied) << round;
        // Compared whole: a listing of where two such trees differ would run to megabytes.
        EXPECT_TRUE(shape(*s.tree) == shape(Tree(s.plain))) << round;
    }
}

// A session large enough that its blocks' bodies are scanned on other threads, sound and
// damaged in ways that leave candidates the scan rejects in the bodies left to the threads and
// between them, a stray block over listed ones, a file cut short and an index off its blocks:
// the tree, its counts and rejected candidates in file order, its checks' faults and its bytes
// are those of the scan on one thread, also while the bytes are unscrambled.
TEST(Tree, ALargeSessionScannedOnThreadsIsTheTreeOfOneScan) {
    const ManyBlocks made = many_small_blocks([](int n) { return static_cast<std::size_t>(300 + n % 40); }, true);
    const Bytes& sound = made.plain;
    ASSERT_GT(sound.size(), 1u << 20);
    struct Place {
        std::size_t at;
        std::uint32_t size;
    };
    std::vector<Place> in, out;
    {
        // Read back from a parse of the sound session: each inner block's body starts 9 bytes on.
        Tree t(sound, Tree::OneThread{});
        t.walk([&](const WalkEntry& e) {
            if (e.block->ctype == 0x1050) in.push_back({static_cast<std::size_t>(e.block->pos), e.block->stored_size});
            if (e.block->ctype == 0x1040) out.push_back({static_cast<std::size_t>(e.block->pos), e.block->stored_size});
            return true;
        });
    }
    auto put32 = [](Bytes& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i) & 0xff);
    };
    struct Case {
        const char* what;
        std::function<Bytes()> make;
    };
    const std::vector<Case> cases = {
        {"sound", [&] { return sound; }},
        {"candidates too small and too large in the bodies and between them",
         [&] {
             Bytes b = sound;
             for (std::size_t i = 0; i < in.size(); i += 37) {
                 b.replace(in[i].at + 20, 9, Bytes("\x5a\x01\x00\x01\x00\x00\x00\x33\x10", 9));
                 b.replace(in[i].at + 40, 9, Bytes("\x5a\x02\x00\xff\xff\x00\x00\x34\x10", 9));
             }
             // A separator of three bytes before a block reads as a header of type 0 whose size,
             // the next block's first bytes, runs past its list.
             for (std::size_t i = 0; i + 1 < out.size(); i += 29) {
                 const std::size_t end = out[i].at + 7 + out[i].size;
                 if (out[i + 1].at - end == 3) b.replace(end, 3, Bytes("\x5a\x00\x00", 3));
             }
             return b;
         }},
        {"stray blocks over listed ones",
         [&] {
             Bytes b = sound;
             // Block n swallows the start of block n + 1, which the index lists.
             for (std::size_t n = 15; n + 1 < out.size(); n += 16 * 40) put32(b, out[n].at + 3, out[n].size + 40);
             // In a body left to a thread, the first block swallows the start of the listed last.
             for (std::size_t n = 32; n < in.size(); n += 16 * 50) put32(b, in[n].at + 3, in[n].size + 5);
             return b;
         }},
        {"cut short in a body", [&] { return sound.substr(0, in[in.size() / 2].at + 30); }},
        {"an index off its blocks",
         [&] {
             Bytes b = sound;
             const std::size_t at = b.find(le32b(static_cast<std::uint32_t>(out[16].at)), out.back().at);
             EXPECT_NE(at, Bytes::npos);
             put32(b, at, static_cast<std::uint32_t>(out[16].at + 1));
             return b;
         }},
    };
    const std::vector<Rejected> sound_rejected = Tree(sound, Tree::OneThread{}).rejected;
    for (const Case& c : cases) {
        const Bytes plain = c.make();
        Tree one(plain, Tree::OneThread{});
        EXPECT_EQ(one.later_groups(), 0u) << c.what;
        Bytes filled;
        const TreePtr threads = std::make_shared<Tree>(plain);
        const TreePtr streamed = Tree::unscrambled(scramble(plain), filled);
        for (const TreePtr& t : {threads, streamed}) {
            EXPECT_GT(t->later_groups(), 1u) << c.what;
            EXPECT_TRUE(shape(*t) == shape(one)) << c.what;
            EXPECT_EQ(fault([&] { t->coverage(); }), fault([&] { one.coverage(); })) << c.what;
            Tree& mine = *t;
            Tree again(plain, Tree::OneThread{});
            EXPECT_EQ(mine.serializes_to(plain), again.serializes_to(plain)) << c.what;
            EXPECT_TRUE(mine.serialize() == again.serialize()) << c.what;
        }
        // Each damage shows in the tree: other candidates rejected, an index unread or other bytes written.
        const bool sound_tree = one.rejected == sound_rejected && one.index && one.serializes_to(plain);
        EXPECT_EQ(sound_tree, std::string(c.what) == "sound") << c.what;
    }
}

// How a block's body is shown below its line: not at all, block by block, or as the one run it spans.
enum class Body { None, Parts, OneRun };

// A tree's header and index, then its blocks one a line, each body as `body` says of it at its depth.
std::string shape_with(const Tree& t, const std::function<Body(const Block&, int)>& body) {
    std::string s = common::cfmt("length %lld tail %lld entries %d error %s\n", (long long)t.length,
                                 t.tail_ptr ? (long long)*t.tail_ptr : -1LL, t.index_entries, t.index_error.value_or("-").c_str());
    s += common::hex(t.header) + " body " + (t.index_body ? common::hex(*t.index_body) : "-") + "\n";
    if (t.index)
        for (const auto& [slot, b] : *t.index) s += common::cfmt("slot %u -> %lld %d\n", slot, (long long)b->pos, b->ctype);
    std::function<void(const Parts&, int)> list = [&](const Parts& parts, int depth) {
        for (const auto& p : parts) {
            s += std::string(2 * depth, ' ');
            if (const Raw* r = p.raw()) {
                s += common::cfmt("raw %lld %zu\n", (long long)r->pos, r->data.size());
                continue;
            }
            const Block* b = p.block();
            s += common::cfmt("block %lld %u %u %d\n", (long long)b->pos, b->btype, b->stored_size, b->ctype);
            switch (body(*b, depth)) {
                case Body::None: break;
                case Body::Parts: list(b->parts, depth + 1); break;
                case Body::OneRun:
                    if (b->stored_size > 2)
                        s += std::string(2 * (depth + 1), ' ') + common::cfmt("raw %lld %u\n", (long long)b->pos + 9, b->stored_size - 2);
                    break;
            }
        }
    };
    list(t.parts, 0);
    return s;
}

bool holds(const std::vector<int>& types, int ctype) { return std::find(types.begin(), types.end(), ctype) != types.end(); }

// A session's tree read in part: its header and index, its top level and the blocks below the
// top-level ones read whole, each as shape gives them.
std::string read_part(const Tree& t, const std::vector<int>& whole) {
    return shape_with(t, [&](const Block& b, int depth) { return depth > 0 || holds(whole, b.ctype) ? Body::Parts : Body::None; });
}

// Real sessions, and the large session above sound and damaged (a stray block over listed ones,
// an index off its blocks, a file cut short): read in part, the tree's top level, the blocks below
// the top-level ones asked for, its index, its coverage fault and its bytes are those of the whole
// parse (scanned on several threads where large); the bodies it need not read are single runs.
TEST(Tree, ATreeReadInPartIsTheWholeTreeWhereItReads) {
    const ManyBlocks made = many_small_blocks([](int n) { return static_cast<std::size_t>(300 + n % 40); }, true);
    const Bytes& sound = made.plain;
    std::vector<std::pair<std::size_t, std::uint32_t>> out;  // each 0x1040's place and size
    Tree(sound).walk([&](const WalkEntry& e) {
        if (e.block->ctype == 0x1040) out.emplace_back(static_cast<std::size_t>(e.block->pos), e.block->stored_size);
        return true;
    });
    auto put32 = [](Bytes& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i) & 0xff);
    };
    auto stray = [&] {
        Bytes b = sound;
        // Block n swallows the start of block n + 1, which the index lists.
        for (std::size_t n = 15; n + 1 < out.size(); n += 16 * 40) put32(b, out[n].first + 3, out[n].second + 40);
        return b;
    };
    auto off_index = [&] {
        Bytes b = sound;
        const std::size_t at = b.find(le32b(static_cast<std::uint32_t>(out[16].first)), out.back().first);
        EXPECT_NE(at, Bytes::npos);
        put32(b, at, static_cast<std::uint32_t>(out[16].first + 1));
        return b;
    };
    auto file = [](const char* name) { return unscramble(common::read_file(testdata(name))); };
    const struct Case {
        const char* what;
        Bytes plain;
        std::vector<int> whole;
    } cases[] = {
        {"RegionTest", file("RegionTest.zud"), {0x2519, 0x2107, 0x2624}},
        {"RegionTest, nothing whole", file("RegionTest.zud"), {}},
        {"big endian", file("Fa_16_48.pts"), {0x2519, 0x2624}},
        {"playlists", file("goodplaylists2.ptf"), {0x1054, 0x2519}},
        {"large, sound", sound, {0x1030}},
        {"large, stray blocks over listed ones", stray(), {0x1030}},
        {"large, an index off its blocks", off_index(), {0x1030}},
        {"large, cut short", sound.substr(0, out[out.size() / 2].first + 30), {0x1030}},
    };
    for (const Case& c : cases) {
        const TreePtr whole = Tree::viewing(c.plain);
        const TreePtr part = Tree::viewing_in_part(c.plain, c.whole);
        EXPECT_EQ(read_part(*part, c.whole), read_part(*whole, c.whole)) << c.what;
        EXPECT_EQ(fault([&] { part->coverage(); }), fault([&] { whole->coverage(); })) << c.what;
        EXPECT_TRUE(part->serialize() == whole->serialize()) << c.what;
        EXPECT_LT(part->nblocks, whole->nblocks) << c.what;
    }
}

// A session's whole tree, but that the body of each top-level block of the content types `single`
// is shown as the one run it spans.
std::string shape_but(const Tree& t, const std::vector<int>& single) {
    return shape_with(t, [&](const Block& b, int depth) { return depth == 0 && holds(single, b.ctype) ? Body::OneRun : Body::Parts; });
}

// Real sessions and a large one sound and damaged, read but for some top-level blocks: the bodies
// of those are single runs, but for those that hold a place the offset index lists, read as the
// whole parse reads them; the rest of the tree, its index, its coverage fault and its bytes are
// the whole parse's (scanned on several threads where large).
TEST(Tree, ATreeReadButSomeTopBlocksIsTheWholeTreeElsewhere) {
    const Bytes sound = many_small_blocks([](int n) { return static_cast<std::size_t>(300 + n % 40); }, true).plain;
    auto file = [](const char* name) { return unscramble(common::read_file(testdata(name))); };
    const Bytes cut = sound.substr(0, sound.size() / 2);
    const struct Case {
        const char* what;
        Bytes plain;
        std::vector<int> runs;
        std::vector<int> single;  // those of them whose bodies are single runs
    } cases[] = {
        {"RegionTest", file("RegionTest.zud"), {0x2630, 0x2519, 0x1054, 0x2587}, {0x2630}},
        {"playlists", file("goodplaylists2.ptf"), {0x1054, 0x2587}, {}},
        {"large, listed below each", sound, {0x1031, 0x1030}, {0x1030}},
        {"large, cut short", cut, {0x1031}, {0x1031}},
        {"none", file("RegionTest.zud"), {}, {}},
    };
    for (const Case& c : cases) {
        const TreePtr whole = Tree::viewing(c.plain);
        const TreePtr but = Tree::viewing_but(c.plain, c.runs);
        EXPECT_EQ(shape_but(*but, {}), shape_but(*whole, c.single)) << c.what;
        EXPECT_EQ(fault([&] { but->coverage(); }), fault([&] { whole->coverage(); })) << c.what;
        EXPECT_TRUE(but->serializes_to(c.plain) == whole->serializes_to(c.plain)) << c.what;
        EXPECT_TRUE(but->serialize() == whole->serialize()) << c.what;
    }
}

// The digest made behind a write, round after round over a session of thousands of blocks (past
// the pieces the digest's thread reads): each one is stored_sha256 of the bytes written, whether
// the write copies most of them from the last bytes, opens blocks, grows, lays the tree out
// afresh, writes it whole or cannot settle it.
TEST(Settle, TheDigestMadeBehindAWriteIsThatOfTheBytesWritten) {
    const Bytes plain = many_small_blocks([](int n) { return static_cast<std::size_t>(40 + n % 70); }).plain;
    ASSERT_GT(plain.size(), 256u * 1024);
    struct Case {
        const char* what;
        std::function<void(TreePtr&)> edit;
    };
    auto grow_first = [](TreePtr& t) { t->top_blocks()[1]->edit().push_back(make_raw(-1, "edit")); };
    std::size_t holder = 5;  // a block whose run is made to hold a block, another each time
    const std::vector<Case> cases = {
        {"a run grown near the start", grow_first},
        {"blocks added further on",
         [](TreePtr& t) {
             for (int k = 0; k < 50; ++k) {
                 Part b = make_block(-1, 7, 0, 0x1052);
                 b.block()->edit().push_back(make_raw(-1, Bytes(100 + k, 'n')));
                 b.block()->edit().push_back(make_block(-1, 7, 0, 0x1053));
                 t->top_blocks()[2]->blocks().at(static_cast<std::size_t>(10 * k))->edit().push_back(std::move(b));
             }
         }},
        {"a block deep in the last list opened and a run changed in place",
         [](TreePtr& t) {
             t->top_blocks()[3]->blocks().at(700)->edit().push_back(make_raw(-1, "opened"));
             Raw* r = t->top_blocks()[3]->blocks().at(900)->blocks().at(0)->parts[0].raw();
             r->edit() = Bytes(r->data.size(), 'c');
         }},
        {"a session grown by half", [](TreePtr& t) { t->top_blocks()[1]->edit().push_back(make_raw(-1, Bytes(600 * 1024, 'g'))); }},
        {"laid out afresh",
         [&](TreePtr& t) {
             t = t->compacted(true);
             grow_first(t);
         }},
        {"written whole",
         [&](TreePtr& t) {
             t->forget_extents();
             grow_first(t);
         }},
        {"a run that now holds a block",
         [&](TreePtr& t) { t->top_blocks()[2]->blocks().at(holder++)->parts[0].block()->parts[0].raw()->edit() = blk(0x60, "in"); }},
    };
    for (const bool check : {false, true}) {
        Tree::check_copies(check);
        auto bytes = std::make_shared<const Bytes>(plain);
        TreePtr t = std::make_shared<Tree>(*bytes);
        for (int round = 0; round < 3; ++round) {
            for (const auto& c : cases) {
                c.edit(t);
                ASSERT_TRUE(t);
                DigestBehind behind;
                common::BegunDigest made;
                bool settled = false, followed = false;
                const auto last = bytes;
                t->serialize_settled(
                    settled, *last,
                    [&](Bytes out) {
                        bytes = std::make_shared<const Bytes>(std::move(out));
                        followed = behind.live();
                        if (followed) made = behind.take(bytes);
                        return BytesView(*bytes);
                    },
                    &behind);
                ASSERT_TRUE(followed) << c.what << ' ' << round;
                EXPECT_EQ(made.get(), stored_sha256(*bytes)) << c.what << ' ' << round;
                EXPECT_EQ(stored_sha256(*bytes), common::sha256(scramble(*bytes))) << c.what;
                if (!settled) t = std::make_shared<Tree>(*bytes);
            }
        }
    }
    Tree::check_copies(false);
}
