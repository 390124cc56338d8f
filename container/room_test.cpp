#include "container/room.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "container/ptxtree.hpp"
#include "container/testing/testing_session.hpp"

using namespace ptxtree;
using namespace testing_session;

namespace {

constexpr std::size_t MB = std::size_t{1} << 20;

// Which kept chunk an ask takes: one near its length, never one much longer (its pages, written
// by the tree before, would stay resident unused), nor one shorter than the least it needs.
TEST(Room, AnAskTakesAKeptChunkNearItsLengthOrAFreshOne) {
    struct Case {
        const char* what;
        std::size_t kept, want, least;
        bool taken;
    };
    const Case cases[] = {
        {"the same length", 12 * MB, 12 * MB, 8 * MB, true},
        {"an eighth longer", 9 * MB, 8 * MB, 8 * MB, true},
        {"shorter, still the least", 10 * MB, 14 * MB, 9 * MB, true},
        {"a quarter longer", 10 * MB, 8 * MB, 8 * MB, false},
        {"twice as long", 24 * MB, 12 * MB, 8 * MB, false},
        {"shorter than the least", 8 * MB, 12 * MB, 9 * MB, false},
    };
    for (const Case& c : cases) {
        auto room = std::make_shared<Room>();
        const Room::Use use(room);
        std::size_t got = 0;
        void* p = room->take(c.kept, c.kept, got);
        ASSERT_EQ(got, c.kept) << c.what;
        room->give(p, got);
        ASSERT_EQ(room->kept(), c.kept) << c.what;
        void* q = room->take(c.want, c.least, got);
        EXPECT_EQ(q == p, c.taken) << c.what;
        EXPECT_EQ(got, c.taken ? c.kept : c.want) << c.what;
        EXPECT_EQ(room->kept(), c.taken ? 0 : c.kept) << c.what;
        room->give(q, got);
    }
}

// Of several kept chunks the longest that fits is taken (13 of 9, 11, 13 and 30 MB for 12 asked):
// the arena then asks again least often.
TEST(Room, TheLongestChunkThatFitsIsTaken) {
    auto room = std::make_shared<Room>();
    const Room::Use use(room);
    std::vector<std::pair<void*, std::size_t>> chunks;
    for (std::size_t n : {9 * MB, 13 * MB, 11 * MB, 30 * MB}) {
        std::size_t got = 0;
        chunks.emplace_back(room->take(n, n, got), got);
    }
    for (const auto& [p, n] : chunks) room->give(p, n);
    std::size_t got = 0;
    void* p = room->take(12 * MB, 8 * MB, got);
    EXPECT_EQ(p, chunks[1].first);
    EXPECT_EQ(got, 13 * MB);
    room->give(p, got);
}

// A room keeps only while a Use is in place: what it kept goes when the last Use ends, and a chunk
// given after that is freed at once. Each Use puts back the room the thread worked in before.
TEST(Room, WhatIsKeptGoesWithTheLastUse) {
    auto room = std::make_shared<Room>();
    std::size_t got = 0;
    void* late = nullptr;
    {
        const Room::Use outer(room);
        EXPECT_EQ(Room::current(), room);
        void* p = room->take(10 * MB, 10 * MB, got);
        late = room->take(10 * MB, 10 * MB, got);
        {
            auto other = std::make_shared<Room>();
            const Room::Use inner(other);
            EXPECT_EQ(Room::current(), other);
            {
                const Room::Use again(room);
                room->give(p, got);
            }
            EXPECT_EQ(room->kept(), 10 * MB);  // the outer Use still holds it
        }
        EXPECT_EQ(Room::current(), room);
    }
    EXPECT_EQ(Room::current(), nullptr);
    EXPECT_EQ(room->kept(), 0u);
    room->give(late, got);
    EXPECT_EQ(room->kept(), 0u);
}

// A session long enough that its parse takes chunks of the room: block bodies of varied bytes,
// each holding blocks of its own.
Bytes long_session() {
    std::vector<Bytes> tops;
    for (int t = 0; t < 400; ++t) {
        Bytes body;
        for (int k = 0; k < 700; ++k) {
            Bytes run(100 + (t * 7 + k) % 60, static_cast<char>('a' + (t + k) % 26));
            body += blk(0x1000 + static_cast<unsigned>(k % 5), run + blk(0x2000, Bytes(12, static_cast<char>(k))));
        }
        tops.push_back(blk(0x3000 + static_cast<unsigned>(t % 3), body));
    }
    return session(tops);
}

// Each block's place, content type and depth, in file order.
std::vector<std::tuple<std::int64_t, int, int>> shape(const Tree& t) {
    std::vector<std::tuple<std::int64_t, int, int>> out;
    t.walk([&](const WalkEntry& e) {
        out.emplace_back(e.block->pos, e.block->ctype, e.depth);
        return true;
    });
    return out;
}

// A tree parsed into the chunks an earlier tree gave back, their bytes as that tree left them, is
// the tree a parse into fresh memory gives.
TEST(Room, ATreeParsedIntoChunksGivenBackIsTheTreeOfAFreshParse) {
    const Bytes plain = long_session();
    ASSERT_GT(plain.size(), 36 * MB);
    const Tree fresh(plain);
    auto room = std::make_shared<Room>();
    const Room::Use use(room);
    { const Tree first(plain); }
    const std::size_t kept = room->kept();
    ASSERT_GT(kept, 0u);
    Tree again(plain);
    EXPECT_LT(room->kept(), kept);
    EXPECT_EQ(again.nblocks, fresh.nblocks);
    EXPECT_EQ(again.maxdepth, fresh.maxdepth);
    EXPECT_EQ(shape(again), shape(fresh));
    EXPECT_EQ(again.serialize(), plain);
}

}  // namespace
