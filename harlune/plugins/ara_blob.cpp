#include "harlune/plugins/ara_blob.hpp"

#include <array>
#include <vector>

namespace zud {

namespace {

constexpr std::array<unsigned, 29> LENGTH_BASE = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<unsigned, 29> LENGTH_EXTRA = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<unsigned, 30> DISTANCE_BASE = {1,   2,   3,   4,    5,    7,    9,    13,   17,    25,
                                                    33,  49,  65,  97,   129,  193,  257,  385,  513,   769,
                                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<unsigned, 30> DISTANCE_EXTRA = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                     6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr int MAX_CHAIN = 48;
constexpr std::size_t WINDOW = 32768;
constexpr std::size_t MAX_MATCH = 258;

std::uint32_t adler32(common::BytesView b) {
    std::uint32_t a = 1, s = 0;
    for (unsigned char c : b) {
        a = (a + c) % 65521;
        s = (s + a) % 65521;
    }
    return (s << 16) | a;
}

struct Match {
    std::size_t length = 0, distance = 0;
};

class Matcher {
public:
    explicit Matcher(common::BytesView in) : in_(in), head_(32768, -1), chain_(in.size(), -1) {}

    static unsigned hash(const unsigned char* p) { return ((p[0] % 32u) * 1024u) ^ (p[1] * 32u) ^ p[2]; }
    std::uint8_t at(std::size_t i) const { return static_cast<std::uint8_t>(in_[i]); }

    void insert(std::size_t i) {
        if (i + 2 >= in_.size()) return;
        const unsigned h = hash(reinterpret_cast<const unsigned char*>(in_.data() + i));
        chain_[i] = head_[h];
        head_[h] = static_cast<std::int64_t>(i);
    }

    Match find(std::size_t i) const {
        Match best;
        const std::size_t n = in_.size();
        const std::size_t limit = std::min(n - i, MAX_MATCH);
        std::int64_t c = head_[hash(reinterpret_cast<const unsigned char*>(in_.data() + i))];
        for (int tries = 0; c >= 0 && tries < MAX_CHAIN; ++tries, c = chain_[static_cast<std::size_t>(c)]) {
            const auto cand = static_cast<std::size_t>(c);
            if (i - cand > WINDOW) break;
            if (best.length > 0 && (best.length >= limit || at(cand + best.length) != at(i + best.length))) continue;
            std::size_t len = 0;
            while (len < limit && at(cand + len) == at(i + len)) ++len;
            if (len > best.length) {
                best = {len, i - cand};
                if (len == MAX_MATCH) break;
            }
        }
        return best;
    }

private:
    common::BytesView in_;
    std::vector<std::int64_t> head_, chain_;
};

}  // namespace

void BitWriter::put_bits(std::uint32_t value, unsigned count) {
    buffer_ |= value << bits_;
    bits_ += count;
    while (bits_ >= 8) {
        out_.push_back(static_cast<char>(buffer_ & 0xff));
        buffer_ >>= 8;
        bits_ -= 8;
    }
}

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
    const std::size_t n = in.size();
    BitWriter w;
    w.put_bits(1, 1);  // the final block
    w.put_bits(1, 2);  // fixed Huffman codes
    Matcher m(in);
    auto literal = [&](std::size_t i) { w.put_literal(static_cast<std::uint8_t>(in[i])); };
    std::size_t i = 0;
    while (i < n) {
        if (i + 2 >= n) {
            literal(i++);
            continue;
        }
        const Match here = m.find(i);
        m.insert(i);
        if (here.length < 3) {
            literal(i++);
            continue;
        }
        if (i + 3 < n) {
            const Match next = m.find(i + 1);
            if (next.length >= 3 && next.length >= here.length + 2) {
                literal(i);
                w.put_match(static_cast<unsigned>(next.length), static_cast<unsigned>(next.distance));
                for (std::size_t k = i + 1; k <= i + next.length; ++k) m.insert(k);
                i += 1 + next.length;
                continue;
            }
        }
        w.put_match(static_cast<unsigned>(here.length), static_cast<unsigned>(here.distance));
        for (std::size_t k = i + 1; k < i + here.length; ++k) m.insert(k);
        i += here.length;
    }
    w.put_literal(256);
    common::Bytes out("\x78\x9c", 2);
    out += w.finish();
    const std::uint32_t a = adler32(in);
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((a >> s) & 0xff));
    return out;
}

common::Bytes pack_ara_blob(common::BytesView archive) {
    const common::Bytes z = zlib_fixed(archive);
    common::Bytes out("GNBKVAi\0", 8);
    common::put_le32(out, 6);
    common::put_le32(out, 1);
    common::put_le32(out, static_cast<std::uint32_t>(z.size()));
    return out + z;
}

}  // namespace zud
