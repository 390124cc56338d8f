#pragma once
// The packed form in which REAPER's Melodyne reads its pooled archive: a 20-byte head
// ("GNBKVAi", 6, 1, the stream's length) and a zlib stream of fixed-Huffman blocks.
#include <cstdint>

#include "common/bytes.hpp"

namespace zud {

// Bits enter from the low end and leave a byte at a time; Huffman codes go in reversed.
class BitWriter {
public:
    // A literal/length symbol (0..287) in the fixed code.
    void put_literal(unsigned symbol);
    // A match of length 3..258 at distance 1..32768, with their extra bits.
    void put_match(unsigned length, unsigned distance);
    void put_bits(std::uint32_t value, unsigned count);
    // Zero bits up to the next byte; the bytes written.
    common::Bytes& finish();

private:
    void put_code(std::uint32_t code, unsigned length);
    common::Bytes out_;
    std::uint32_t buffer_ = 0;
    unsigned bits_ = 0;
};

// The zlib stream of the bytes in fixed-Huffman DEFLATE blocks (header 78 9C, Adler-32 at the end).
common::Bytes zlib_fixed(common::BytesView bytes);
common::Bytes pack_ara_blob(common::BytesView archive);

}  // namespace zud
