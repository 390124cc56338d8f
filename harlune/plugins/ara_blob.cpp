/*
 * Turns an archive into the packed blob: pack_ara_blob puts the head on what zlib_fixed returns,
 * and zlib_fixed leaves the compression to zlib, then sets the second stream byte. BitWriter is a
 * separate encoder of the same fixed code and takes no part in that path. Its literals and matches
 * become Huffman codes, which pass through put_code into the bit buffer; finish must come last,
 * since up to seven bits may still wait there.
 */
#include "harlune/plugins/ara_blob.hpp"

#include <array>
#include <new>
#include <stdexcept>

#include <zlib.h>

namespace zud {

namespace {

// Index l belongs to symbol 257 + l; length 258 has a symbol of its own, without extra bits.
constexpr std::array<unsigned, 29> LENGTH_BASE = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<unsigned, 29> LENGTH_EXTRA = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<unsigned, 30> DISTANCE_BASE = {1,   2,   3,   4,    5,    7,    9,    13,   17,    25,
                                                    33,  49,  65,  97,   129,  193,  257,  385,  513,   769,
                                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<unsigned, 30> DISTANCE_EXTRA = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                     6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
}  // namespace

// At most 7 bits are left over between calls, so up to 25 new ones fit the 32-bit buffer. The
// value must have no bits above count, or they would leak into the next field.
void BitWriter::put_bits(std::uint32_t value, unsigned count) {
    buffer_ |= value << bits_;
    bits_ += count;
    while (bits_ >= 8) {
        out_.push_back(static_cast<char>(buffer_ & 0xff));
        buffer_ >>= 8;
        bits_ -= 8;
    }
}

// Huffman codes are sent highest bit first while put_bits sends the lowest first, hence the
// reversal: 00110000 goes in as 00001100.
void BitWriter::put_code(std::uint32_t code, unsigned length) {
    std::uint32_t reversed = 0;
    for (unsigned k = 0; k < length; ++k) reversed |= ((code >> k) & 1u) << (length - 1 - k);
    put_bits(reversed, length);
}

void BitWriter::put_literal(unsigned symbol) {
    if (symbol <= 143)
        put_code(0x30 + symbol, 8);
    else if (symbol <= 255)
        put_code(0x190 + symbol - 144, 9);
    else if (symbol <= 279)
        put_code(symbol - 256, 7);
    else
        put_code(0xc0 + symbol - 280, 8);
}

// Both scans run down from the largest base. Length 20 stops at base 19 (symbol 269) with 1 in two
// extra bits; distance 100 stops at base 97 (code 13) with 3 in five.
void BitWriter::put_match(unsigned length, unsigned distance) {
    std::size_t l = LENGTH_BASE.size() - 1;
    while (l > 0 && LENGTH_BASE[l] > length) --l;
    put_literal(257 + static_cast<unsigned>(l));
    if (LENGTH_EXTRA[l]) put_bits(length - LENGTH_BASE[l], LENGTH_EXTRA[l]);
    std::size_t d = DISTANCE_BASE.size() - 1;
    while (d > 0 && DISTANCE_BASE[d] > distance) --d;
    put_code(static_cast<std::uint32_t>(d), 5);
    if (DISTANCE_EXTRA[d]) put_bits(distance - DISTANCE_BASE[d], DISTANCE_EXTRA[d]);
}

common::Bytes& BitWriter::finish() {
    if (bits_ > 0) put_bits(0, 8 - bits_);
    return out_;
}

common::Bytes zlib_fixed(common::BytesView in) {
    // The largest symbol buffer keeps an archive in as few blocks as zlib cuts.
    z_stream z{};
    // Z_FIXED keeps dynamic Huffman codes out of the stream.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 9, Z_FIXED) != Z_OK) throw std::bad_alloc();
    // With deflateBound's room, a single Z_FINISH call can complete the stream.
    common::Bytes out(deflateBound(&z, static_cast<uLong>(in.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    // The state is freed before the throw, so a failure does not leak it.
    deflateEnd(&z);
    if (status != Z_STREAM_END) throw std::runtime_error("zlib does not compress");
    // zlib heads a fixed-code stream 78 01 (the fastest level); the level is a hint no reader
    // takes, and 78 9C, the default level's, is as valid a head.
    out[1] = '\x9c';
    return out;
}

common::Bytes pack_ara_blob(common::BytesView archive) {
    const common::Bytes z = zlib_fixed(archive);
    // The explicit 8 keeps the zero byte that ends the name.
    common::Bytes out("GNBKVAi\0", 8);
    common::put_le32(out, 6);
    common::put_le32(out, 1);
    common::put_le32(out, static_cast<std::uint32_t>(z.size()));
    return out + z;
}

}  // namespace zud
