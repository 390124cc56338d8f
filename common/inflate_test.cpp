#include "common/inflate.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

namespace {

using common::Bytes;

Bytes deflated(const Bytes& data, int level, int strategy = Z_DEFAULT_STRATEGY) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy), Z_OK);
    Bytes out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

Bytes sample_text() {
    Bytes t;
    for (int k = 0; k < 4000; ++k) t += "Melodyne note " + std::to_string(k % 97) + " at blob offset " + std::to_string(k * 31) + "\n";
    return t;
}

Bytes noise(std::size_t n) {
    std::mt19937 rng(7);
    Bytes b(n, '\0');
    for (char& c : b) c = static_cast<char>(rng() & 0xff);
    return b;
}

// Bits of a hand-made stream: fields least significant bit first, Huffman codes most
// significant bit first.
struct BitWriter {
    Bytes out;
    int used = 8;
    void bit(unsigned b) {
        if (used == 8) out += '\0', used = 0;
        out.back() = static_cast<char>(out.back() | (b << used++));
    }
    void bits(unsigned v, int n) {
        for (int k = 0; k < n; ++k) bit((v >> k) & 1);
    }
    void code(unsigned c, int n) {
        for (int k = n - 1; k >= 0; --k) bit((c >> k) & 1);
    }
};
Bytes zlib_of(const Bytes& blocks, const Bytes& trailer = Bytes(4, '\0')) { return Bytes("\x78\x9c", 2) + blocks + trailer; }

TEST(Inflate, WhatZlibDeflatesComesBack) {
    const std::vector<std::pair<const char*, Bytes>> inputs = {{"empty", Bytes()}, {"text", sample_text()}, {"noise", noise(200000)},
                                                               {"one byte", Bytes("x")}, {"zeros", Bytes(300000, '\0')}};
    const std::vector<std::pair<int, int>> settings = {{0, Z_DEFAULT_STRATEGY}, {1, Z_DEFAULT_STRATEGY}, {6, Z_DEFAULT_STRATEGY},
                                                       {9, Z_DEFAULT_STRATEGY}, {6, Z_FIXED},           {6, Z_HUFFMAN_ONLY},
                                                       {6, Z_RLE}};
    for (const auto& [what, data] : inputs)
        for (auto [level, strategy] : settings) {
            Bytes out = "kept:";
            ASSERT_TRUE(common::inflate_zlib(deflated(data, level, strategy), out)) << what << " " << level << " " << strategy;
            EXPECT_EQ(out, "kept:" + data) << what << " " << level << " " << strategy;
        }
}

TEST(Inflate, HeaderTrailerAndTruncation) {
    const Bytes text = sample_text();
    const Bytes good = deflated(text, 9);
    ASSERT_EQ(good.substr(0, 2), Bytes("\x78\xda", 2));
    struct Case {
        const char* what;
        Bytes stream;
    };
    Bytes bad_adler = good;
    bad_adler.back() = static_cast<char>(bad_adler.back() ^ 1);
    Bytes bad_check = good;
    bad_check[1] = '\x9d';
    Bytes not_deflate = good;
    not_deflate[0] = '\x79';
    const std::vector<Case> cases = {
        {"a check that is not a multiple of 31", bad_check},
        {"a method other than 8", not_deflate},
        {"a preset dictionary", Bytes("\x78\xbb", 2) + good.substr(2)},
        {"a wrong Adler-32", bad_adler},
        {"no trailer", good.substr(0, good.size() - 4)},
        {"half a trailer", good.substr(0, good.size() - 2)},
        {"cut in the data", good.substr(0, good.size() / 2)},
        {"one byte", Bytes("\x78", 1)},
    };
    for (const auto& c : cases) {
        Bytes out = "kept";
        EXPECT_FALSE(common::inflate_zlib(c.stream, out)) << c.what;
        EXPECT_EQ(out, "kept") << c.what;
    }
    Bytes out;
    EXPECT_TRUE(common::inflate_zlib(Bytes("\x78\x9c", 2) + good.substr(2), out));  // the default header
    EXPECT_EQ(out, text);
}

TEST(Inflate, DamagedBlocks) {
    std::vector<std::pair<const char*, Bytes>> cases;
    {
        BitWriter w;  // block type 3
        w.bits(1, 1), w.bits(3, 2);
        cases.emplace_back("block type 3", w.out);
    }
    cases.emplace_back("a stored block whose NLEN is not LEN's complement", Bytes("\x01\x03\x00\x00\x00" "abc", 8));
    cases.emplace_back("a stored block shorter than its LEN", Bytes("\x01\x05\x00\xfa\xff" "abc", 8));
    {
        BitWriter w;  // fixed codes: length 3 at distance 1 before any output
        w.bits(1, 1), w.bits(1, 2);
        w.code(1, 7), w.code(0, 5), w.code(0, 7);
        cases.emplace_back("a distance of 1 at the start", w.out);
    }
    {
        BitWriter w;  // fixed codes: literal/length symbol 286
        w.bits(1, 1), w.bits(1, 2);
        w.code(0xc6, 8);
        cases.emplace_back("symbol 286", w.out);
    }
    {
        BitWriter w;  // fixed codes: 'a', then distance symbol 30
        w.bits(1, 1), w.bits(1, 2);
        w.code(0x30 + 'a', 8), w.code(1, 7), w.code(30, 5), w.code(0, 7);
        cases.emplace_back("distance symbol 30", w.out);
    }
    {
        BitWriter w;  // dynamic: the code-length codes 16 and 0, and a repeat first
        w.bits(1, 1), w.bits(2, 2), w.bits(0, 5), w.bits(0, 5), w.bits(0, 4);
        w.bits(1, 3), w.bits(0, 3), w.bits(0, 3), w.bits(1, 3);  // 16, 17, 18, 0
        w.code(1, 1);
        cases.emplace_back("a repeat with nothing to repeat", w.out);
    }
    {
        BitWriter w;  // dynamic: three code-length codes of one bit
        w.bits(1, 1), w.bits(2, 2), w.bits(0, 5), w.bits(0, 5), w.bits(0, 4);
        w.bits(1, 3), w.bits(1, 3), w.bits(1, 3), w.bits(0, 3);
        cases.emplace_back("an over-subscribed code", w.out);
    }
    {
        BitWriter w;  // dynamic: 287 literal/length codes
        w.bits(1, 1), w.bits(2, 2), w.bits(30, 5), w.bits(0, 5), w.bits(0, 4);
        cases.emplace_back("too many literal/length codes", w.out);
    }
    {
        BitWriter w;  // dynamic: every literal/length code zero, so no end-of-block code
        w.bits(1, 1), w.bits(2, 2), w.bits(0, 5), w.bits(0, 5), w.bits(0, 4);
        w.bits(0, 3), w.bits(0, 3), w.bits(1, 3), w.bits(1, 3);  // 18 and 0 of one bit each
        w.code(0, 1), w.bits(127, 7);                            // 138 zeros
        w.code(0, 1), w.bits(108, 7);                            // 119 zeros: 258 lengths
        cases.emplace_back("no end-of-block code", w.out);
    }
    for (const auto& [what, blocks] : cases) {
        Bytes out = "kept";
        EXPECT_FALSE(common::inflate_zlib(zlib_of(blocks), out)) << what;
        EXPECT_EQ(out, "kept") << what;
    }
    // The stored block with a wrong NLEN fails also under the trailer its "abc" would have.
    Bytes kept = "kept";
    EXPECT_FALSE(common::inflate_zlib(zlib_of(Bytes("\x01\x03\x00\x00\x00" "abc", 8), Bytes("\x02\x4d\x01\x27", 4)), kept));
    // A good stored block, made the same way, inflates.
    Bytes abc;
    EXPECT_TRUE(common::inflate_zlib(zlib_of(Bytes("\x01\x03\x00\xfc\xff" "abc", 8), Bytes("\x02\x4d\x01\x27", 4)), abc));
    EXPECT_EQ(abc, "abc");
}

TEST(Inflate, TheOutputCap) {
    const Bytes zeros(1 << 20, '\0');
    const Bytes stream = deflated(zeros, 9);
    Bytes out;
    EXPECT_FALSE(common::inflate_zlib(stream, out, zeros.size() - 1));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(common::inflate_zlib(stream, out, zeros.size()));
    EXPECT_EQ(out.size(), zeros.size());
    // A stream of a few kilobytes that would inflate to a gigabyte stops at the cap.
    EXPECT_GT(common::INFLATE_LIMIT, std::size_t{64} << 20);
}

}  // namespace
