/*
 * Checks the stretch map's writer and reader, the splitting of a clip's header run around such a
 * map, and the pitch fields, both as exact bytes and by reading them back. The stretch and pitch
 * tests start from one hand-built clip part, so the offsets they assert follow from its layout.
 * Most refusals are compared by their full message, which tells one refused condition from
 * another.
 */
#include "sorvant/writers/setelastic.hpp"

#include <gtest/gtest.h>

#include "container/addtrack.hpp"
#include "sorvant/writers/addtrack2.hpp"
#include "container/testing/testing_session.hpp"

namespace {

using common::Bytes;
using common::unhex;
using setelastic::Node;
using testing_session::blk;

// A plain part's 0x2629 as the part clip writer makes it: the name "P", offset 0, length 200.
addtrack2::BlockPtr plain_part() {
    // The later offsets rest on these lengths: 5 bytes of name, 6 ending in the length (c8 is
    // 200), 8 of ff, then 12, 21, 6 and 16, together 74.
    const Bytes run = addtrack::mkstr("P") + unhex("00 00 10 00 08 c8") + Bytes(8, '\xff') +
                      unhex("fe ff 00 00 00 00 ff ff 04 00 04 00") + Bytes(21, '\0') + unhex("ff ff ff ff 00 00") +
                      Bytes(16, '\x11');
    // 48 bytes: six zeros, two floats of 1.0 at 6 and 10, then at 14 the eight bytes the pitch
    // tests read and write.
    Bytes r48 = Bytes(4, '\0') + Bytes(2, '\0') + unhex("00 00 80 3f 00 00 80 3f") + Bytes(8, '\0') + "\xff" +
                Bytes(16, '\x11') + Bytes(9, '\0');
    return addtrack2::parse_bytes(blk(0x2629, blk(0x2628, run, 5) + r48, 11), 0x2629);
}

// Returns a copy, so a run taken before an edit still holds the old bytes afterwards.
Bytes run_of(const ptxtree::Block& b) { return b.parts.at(0).raw()->data; }

TEST(StretchMap, BytesOfATwoNodeMapAndItsReading) {
    auto m = setelastic::map_block(48000, 288000, 230400);
    // The size field 0x26 is 38, the bytes from offset 24 to the end of the 62. Each node is 12
    // bytes and gives its file position before its place: 00 65 04 00 is 288000, 80 3f 04 00 is
    // 278400, which is 48000 + 230400.
    const Bytes want = setelastic::GUID + unhex("01 46 01 00 26 00 00 00 00 00 02 00 00 00 08 00 01 00") +
                       unhex("80 bb 00 00 00 00 00 00 80 bb 00 00 00 00 00 00 00 65 04 00 80 3f 04 00 00 00 00 00");
    EXPECT_EQ(run_of(*m), want);
    auto r = setelastic::read_map(*m);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->first, 48000);
    EXPECT_EQ(r->second, (std::vector<Node>{{48000, 0}, {278400, 288000}}));
}

TEST(StretchMap, InnerNodesAndLimits) {
    // Inner nodes are given relative to the origin and read back absolute: place 100 with origin
    // 10 becomes 110. The third node adds 12 bytes to the 62 of a two-node map.
    auto m = setelastic::map_block(10, 200, 300, {{100, 80}});
    EXPECT_EQ(run_of(*m).size(), 74u);
    EXPECT_EQ(setelastic::read_map(*m)->second, (std::vector<Node>{{10, 0}, {110, 80}, {310, 200}}));
    EXPECT_NO_THROW(setelastic::map_block(0, 1, (std::int64_t{1} << 39) - 1));
    struct Bad {
        std::int64_t origin, source, played;
        std::vector<Node> inner;
        const char* why;
    };
    // The fourth row fails on the sum: 1 + 2^39 - 1 reaches 2^39, while the same length from
    // origin 0 passed above. The node rows show that both numbers must rise strictly, up to and
    // including the end node.
    const Bad bad[] = {
        {0, 200, 0, {}, "a stretch map's numbers do not fit its fields"},
        {0, 0, 100, {}, "a stretch map's numbers do not fit its fields"},
        {0, std::int64_t{1} << 32, 100, {}, "a stretch map's numbers do not fit its fields"},
        {1, 10, (std::int64_t{1} << 39) - 1, {}, "a stretch map's numbers do not fit its fields"},
        {0, 200, 300, {{0, 80}}, "a stretch map's nodes do not rise in place and in the file: [(0, 0), (0, 80), (300, 200)]"},
        {0, 200, 300, {{100, 80}, {150, 70}},
         "a stretch map's nodes do not rise in place and in the file: [(0, 0), (100, 80), (150, 70), (300, 200)]"},
        {0, 200, 300, {{100, 200}}, "a stretch map's nodes do not rise in place and in the file: [(0, 0), (100, 200), (300, 200)]"},
    };
    for (const auto& b : bad) {
        try {
            setelastic::map_block(b.origin, b.source, b.played, b.inner);
            ADD_FAILURE() << b.why;
        } catch (const addtrack::Refuse& e) {
            EXPECT_EQ(std::string(e.what()), b.why);
        }
    }
}

TEST(StretchMap, ForeignFormsReadAsNone) {
    Bytes run = run_of(*setelastic::map_block(0, 200, 300));
    auto with = [&](std::size_t at, char v) {
        // A fresh copy for each call, so every case differs from the valid map in one byte only.
        Bytes r = run;
        r[at] = v;
        return addtrack2::parse_bytes(blk(0x2636, r), 0x2636);
    };
    EXPECT_FALSE(setelastic::read_map(*with(25, 1)));   // ticks
    EXPECT_FALSE(setelastic::read_map(*with(20, 0)));   // size field
    EXPECT_FALSE(setelastic::read_map(*with(26, 1)));   // one node
    EXPECT_FALSE(setelastic::read_map(*with(0, 0)));    // identifier
    EXPECT_TRUE(setelastic::read_map(*with(24, 7)));    // not read
}

TEST(Stretch, SplitsTheHeaderRunAroundTheMapOnce) {
    auto clip = plain_part();
    const Bytes before = run_of(*clip->parts[0].block());
    setelastic::stretch(*clip, 0, 200, 400);
    const auto& h = *clip->parts[0].block();
    ASSERT_EQ(h.parts.size(), 3u);
    const std::size_t p = 4 + 1 + 5 + 1 + 8;  // the end of the values and the sync point
    // The fourth byte after the sync point turns from 0 to 1 and ends the first run; the map
    // follows it, and the other 74 - 23 = 51 bytes form the last run.
    EXPECT_EQ(h.parts[0].raw()->data, before.substr(0, p + 3) + "\x01");
    EXPECT_EQ(h.parts[2].raw()->data, before.substr(p + 4));
    EXPECT_EQ(h.parts[2].raw()->data.size(), 51u);
    EXPECT_EQ(setelastic::read_map(*h.parts[1].block())->second, (std::vector<Node>{{0, 0}, {400, 200}}));
    try {
        setelastic::stretch(*clip, 0, 200, 400);
        ADD_FAILURE();
    } catch (const addtrack::Refuse& e) {
        EXPECT_EQ(std::string(e.what()), "the clip's 0x2628 is not one run (stretched already?)");
    }
    // The refused second stretch must leave the three parts as they were.
    EXPECT_EQ(clip->parts[0].block()->parts.size(), 3u);
}

TEST(Pitch, WrittenAndReadBack) {
    auto clip = plain_part();
    setelastic::set_pitch(*clip, 3, 0);
    // Semitones are a little-endian 32-bit integer, cents a float after it; 00 00 14 42 below is
    // 37.0.
    EXPECT_EQ(clip->parts[1].raw()->data.substr(14, 8), unhex("03 00 00 00 00 00 00 00"));
    setelastic::set_pitch(*clip, -2, 37);
    EXPECT_EQ(clip->parts[1].raw()->data.substr(14, 8), unhex("fe ff ff ff 00 00 14 42"));
    setelastic::set_pitch(*clip, -2, -15);
    EXPECT_EQ(setelastic::read_pitch(*clip), (std::pair<std::int32_t, float>{-2, -15.0f}));
    // 24 semitones and 50 cents still pass; 25 and -49, only one cent higher in sum, do not.
    EXPECT_NO_THROW(setelastic::set_pitch(*clip, 24, 50));
    try {
        setelastic::set_pitch(*clip, 25, -49);
        ADD_FAILURE();
    } catch (const addtrack::Refuse& e) {
        EXPECT_EQ(std::string(e.what()), "a pitch shift of 25 semitones and -49 cents: beyond +-24 semitones was not taught");
    }
    // Byte 9 belongs to the first 1.0 float: the writer insists on it, the reader does not. One
    // byte too many makes the reader give none.
    clip->parts[1].raw()->data[9] = 0;
    EXPECT_THROW(setelastic::set_pitch(*clip, 1, 0), addtrack::Refuse);
    EXPECT_TRUE(setelastic::read_pitch(*clip));
    clip->parts[1].raw()->data += "x";
    EXPECT_FALSE(setelastic::read_pitch(*clip));
}

}  // namespace
