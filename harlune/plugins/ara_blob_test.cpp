/*
 * Checks the packed archive from both sides: zlib must inflate the streams back to their input,
 * and unpack_ara_blob must undo pack_ara_blob. Further tests pin exact bytes for the empty
 * archive, the block type, the compression of runs and the bit order of BitWriter, which the
 * packing itself does not use.
 */
#include "harlune/plugins/ara_blob.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "harlune/session/melodyne.hpp"

namespace {

using common::Bytes;

// The spare byte lets a stream that inflates to one byte too many show up as a wrong length, and
// gives empty input a buffer.
Bytes inflated(const Bytes& stream, std::size_t size) {
    Bytes out(size + 1, '\0');
    uLongf n = out.size();
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(stream.data()), stream.size()), Z_OK);
    out.resize(n);
    return out;
}

// The fixed seed gives the same bytes on each run.
Bytes noise(std::size_t n, unsigned seed) {
    std::mt19937 g(seed);
    Bytes b(n, '\0');
    for (char& c : b) c = static_cast<char>(g() & 0x0f);  // few symbols: many matches
    return b;
}

TEST(AraBlob, StreamsInflateToTheirInputWithItsAdler) {
    Bytes far = noise(40000, 3);
    far += far.substr(0, 300);  // a repeat beyond the window
    const struct {
        const char* name;
        Bytes input;
    } cases[] = {
        {"empty", ""},
        {"two bytes", "ab"},
        {"one byte 259 times", Bytes(259, 'a')},
        {"x, 258 times a, y", "x" + Bytes(258, 'a') + "y"},
        {"text", "the audio source and the audio source modification of the audio source"},
        {"noise", noise(100000, 1)},
        {"a repeat beyond 32768 bytes", far},
    };
    for (const auto& c : cases) {
        const Bytes z = zud::zlib_fixed(c.input);
        EXPECT_EQ(z.substr(0, 2), Bytes("\x78\x9c", 2)) << c.name;
        EXPECT_EQ(inflated(z, c.input.size()), c.input) << c.name;
        // The stream ends in the Adler-32 of the uncompressed input, high byte first.
        const auto a = static_cast<std::uint32_t>(adler32(1, reinterpret_cast<const Bytef*>(c.input.data()), static_cast<uInt>(c.input.size())));
        const Bytes tail{static_cast<char>(a >> 24), static_cast<char>(a >> 16), static_cast<char>(a >> 8), static_cast<char>(a)};
        EXPECT_EQ(z.substr(z.size() - 4), tail) << c.name;
        Bytes unpacked;
        ASSERT_TRUE(zud::unpack_ara_blob(zud::pack_ara_blob(c.input), unpacked)) << c.name;
        EXPECT_EQ(unpacked, c.input) << c.name;
    }
}

TEST(AraBlob, FixedCodeBlocksUnderTheDefaultHead) {
    EXPECT_EQ(zud::zlib_fixed(""), Bytes("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
    EXPECT_EQ(zud::pack_ara_blob(""), Bytes("GNBKVAi\0\x06\0\0\0\x01\0\0\0\x08\0\0\0", 20) + zud::zlib_fixed(""));
    // A short archive is one final block of the fixed code (BFINAL 1, BTYPE 01), its runs matched.
    const Bytes text = "the audio source and the audio source modification of the audio source";
    const Bytes z = zud::zlib_fixed(text);
    EXPECT_EQ(static_cast<unsigned char>(z[2]) & 7u, 3u);
    EXPECT_LT(z.size(), text.size());
    // One literal and some 388 matches of up to 258 bytes, at 13 bits each, come to about 630
    // bytes.
    EXPECT_LT(zud::zlib_fixed(Bytes(100000, 'a')).size(), 1000u);
}

TEST(AraBlob, BitWriterCodes) {
    zud::BitWriter w;
    w.put_literal(0);    // 00110000, reversed into the low end
    w.put_literal(256);  // 0000000
    w.put_bits(1, 1);
    // The codes fill 8 + 7 + 1 = 16 bits, so finish has nothing to pad; the last bit lands at the
    // top of the second byte.
    EXPECT_EQ(w.finish(), Bytes("\x0c\x80", 2));
}

}  // namespace
