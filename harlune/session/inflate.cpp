/*
 * Decodes a zlib stream in memory. inflate_zlib checks the two header bytes, lets an Inflater
 * decode block after block into its own buffer, and compares the trailer with the Adler-32 of that
 * buffer. Damage found while decoding is thrown as Failed and turned into false there, and the
 * caller's string grows only after the checksum agrees. The block readers share one bit buffer and
 * one input position, so trailer() gives the checksum only when it is called after run().
 */
#include "harlune/session/inflate.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace zud {

namespace {

constexpr int MAX_BITS = 15;
constexpr int MAX_LITERALS = 286;
constexpr int MAX_DISTANCES = 30;
// The fixed codes are built over 288 and 32 symbols, two more each than a stream may use; codes()
// refuses 286, 287, 30 and 31 when they turn up.
constexpr int FIXED_LITERALS = 288;
constexpr int FIXED_DISTANCES = 32;

// A length is its base plus the value of its extra bits: symbol 266 has index 9, base 13 and one
// extra bit, so it means 13 or 14.
constexpr std::array<std::uint16_t, 29> LENGTH_BASE = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> LENGTH_EXTRA = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> DIST_BASE = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> DIST_EXTRA = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::array<std::uint8_t, 19> CODE_ORDER = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

struct Failed {};

// A canonical Huffman code: the number of codes of each length and the symbols in code order.
struct Huffman {
    std::array<std::uint16_t, MAX_BITS + 1> count{};
    std::array<std::uint16_t, FIXED_LITERALS> symbol{};
};

enum class Code { complete, empty, incomplete_one, broken };

// Builds the code from the lengths: empty when no symbol has a code, broken when the set is
// over-subscribed or incomplete with more than one code.
Code build(Huffman& h, const std::uint8_t* lengths, int n) {
    h.count.fill(0);
    for (int s = 0; s < n; ++s) ++h.count[lengths[s]];
    if (h.count[0] == n) return Code::empty;
    // left counts the codes still free at each length. Lengths 1, 2, 2 give 1, then 0, a complete
    // set; lengths 1, 1, 1 give 2 - 3 = -1, which is over-subscribed.
    int left = 1;
    for (int len = 1; len <= MAX_BITS; ++len) {
        left = left * 2 - h.count[len];
        if (left < 0) return Code::broken;
    }
    std::array<std::uint16_t, MAX_BITS + 1> offs{};
    // offs holds where each length's symbols start in the table. Filling it in symbol order gives
    // the canonical order: lengths 2, 1, 2 for symbols 0, 1, 2 store 1, 0, 2.
    for (int len = 1; len < MAX_BITS; ++len) offs[len + 1] = static_cast<std::uint16_t>(offs[len] + h.count[len]);
    for (int s = 0; s < n; ++s)
        if (lengths[s] != 0) h.symbol[offs[lengths[s]]++] = static_cast<std::uint16_t>(s);
    if (left == 0) return Code::complete;
    return n - h.count[0] == 1 ? Code::incomplete_one : Code::broken;
}

class Inflater {
public:
    Inflater(BytesView in, std::size_t start, std::size_t limit) : in_(in), pos_(start), limit_(limit) {}

    void run() {
        bool last = false;
        while (!last) {
            last = bits(1) == 1;
            switch (bits(2)) {
            case 0: stored(); break;
            case 1: fixed(); break;
            case 2: dynamic(); break;
            default: throw Failed{};
            }
        }
    }

    // The four trailer bytes after the final block, from the next byte boundary.
    std::uint32_t trailer() {
        // Fewer than 8 bits can be left over here, all from a byte already consumed, so dropping
        // them puts pos_ on the trailer. The checksum is stored high byte first.
        bitcount_ = 0;
        bitbuf_ = 0;
        if (pos_ + 4 > in_.size()) throw Failed{};
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v = (v << 8) | static_cast<std::uint8_t>(in_[pos_++]);
        return v;
    }

    Bytes out;

private:
    // Takes bits from the low end and loads a byte only when it runs short, so fewer than 8 stay
    // behind after a call. A need of 0 reads nothing and returns 0, which the table entries
    // without extra bits rely on.
    std::uint32_t bits(int need) {
        std::uint32_t v = bitbuf_;
        while (bitcount_ < need) {
            if (pos_ >= in_.size()) throw Failed{};
            v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(in_[pos_++])) << bitcount_;
            bitcount_ += 8;
        }
        bitbuf_ = v >> need;
        bitcount_ -= need;
        return v & ((1u << need) - 1);
    }

    // Extends the code by one bit per round; first is the lowest code of the current length and
    // index its place in the symbol table. With lengths 2, 1, 2 the bits 1, 0 miss at length 1,
    // then give code 2 with first 2 and index 1, so symbol 0.
    int decode(const Huffman& h) {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= MAX_BITS; ++len) {
            code |= static_cast<int>(bits(1));
            const int count = h.count[len];
            if (code - count < first) return h.symbol[index + (code - first)];
            index += count;
            first += count;
            first <<= 1;
            code <<= 1;
        }
        throw Failed{};  // a code the set does not hold
    }

    // Called before each write, so the output never passes the limit; a result of exactly limit_
    // bytes is accepted.
    void room(std::size_t n) const {
        if (out.size() + n > limit_) throw Failed{};
    }

    void stored() {
        bitbuf_ = 0;
        bitcount_ = 0;
        if (pos_ + 4 > in_.size()) throw Failed{};
        const unsigned len = static_cast<std::uint8_t>(in_[pos_]) | static_cast<unsigned>(static_cast<std::uint8_t>(in_[pos_ + 1])) << 8;
        const unsigned nlen = static_cast<std::uint8_t>(in_[pos_ + 2]) | static_cast<unsigned>(static_cast<std::uint8_t>(in_[pos_ + 3])) << 8;
        pos_ += 4;
        // The second word must be the complement of the first: a length of 5 is followed by
        // 0xfffa.
        if (len != (~nlen & 0xffffu)) throw Failed{};
        if (pos_ + len > in_.size()) throw Failed{};
        room(len);
        out.append(in_.substr(pos_, len));
        pos_ += len;
    }

    void codes(const Huffman& lit, const Huffman& dist) {
        for (;;) {
            const int sym = decode(lit);
            if (sym < 256) {
                room(1);
                out.push_back(static_cast<char>(sym));
                continue;
            }
            if (sym == 256) return;
            const int l = sym - 257;
            if (l >= static_cast<int>(LENGTH_BASE.size())) throw Failed{};
            const std::size_t length = LENGTH_BASE[l] + bits(LENGTH_EXTRA[l]);
            const int ds = decode(dist);
            if (ds >= MAX_DISTANCES) throw Failed{};
            const std::size_t distance = DIST_BASE[ds] + bits(DIST_EXTRA[ds]);
            if (distance > out.size()) throw Failed{};
            room(length);
            const std::size_t from = out.size() - distance;
            // The copy goes byte by byte because the source may overlap what is being written:
            // distance 1 and length 4 after an "a" append "aaaa".
            for (std::size_t k = 0; k < length; ++k) out.push_back(out[from + k]);
        }
    }

    void fixed() {
        // Built once, on first use, since these lengths are the same for each fixed block.
        static const auto tables = [] {
            std::pair<Huffman, Huffman> t;
            std::array<std::uint8_t, FIXED_LITERALS> lengths{};
            for (int s = 0; s < FIXED_LITERALS; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
            build(t.first, lengths.data(), FIXED_LITERALS);
            std::array<std::uint8_t, FIXED_DISTANCES> d{};
            d.fill(5);
            build(t.second, d.data(), FIXED_DISTANCES);
            return t;
        }();
        codes(tables.first, tables.second);
    }

    void dynamic() {
        const int nlen = static_cast<int>(bits(5)) + 257;
        const int ndist = static_cast<int>(bits(5)) + 1;
        const int ncode = static_cast<int>(bits(4)) + 4;
        // The raw fields can reach 288 and 32; this check keeps the indexes below inside the 316
        // entries of lengths.
        if (nlen > MAX_LITERALS || ndist > MAX_DISTANCES) throw Failed{};
        std::array<std::uint8_t, MAX_LITERALS + MAX_DISTANCES> lengths{};
        // Lengths that are not sent stay zero, which means that the symbol has no code.
        for (int k = 0; k < ncode; ++k) lengths[CODE_ORDER[k]] = static_cast<std::uint8_t>(bits(3));
        Huffman lencode;
        const Code c = build(lencode, lengths.data(), 19);
        if (c == Code::empty || c == Code::broken) throw Failed{};
        // The array held the 19 code lengths until now and is reused for the literal and distance
        // lengths.
        lengths.fill(0);
        // Both sets of lengths form one run, so a repeat may start among the literals and end
        // among the distances.
        for (int at = 0; at < nlen + ndist;) {
            int sym = decode(lencode);
            if (sym < 16) {
                lengths[at++] = static_cast<std::uint8_t>(sym);
                continue;
            }
            // Symbol 16 repeats the previous length 3 to 6 times; 17 and 18 write 3 to 10 and 11
            // to 138 zeros.
            std::uint8_t value = 0;
            int repeat = 0;
            if (sym == 16) {
                if (at == 0) throw Failed{};  // nothing to repeat
                value = lengths[at - 1];
                repeat = 3 + static_cast<int>(bits(2));
            } else if (sym == 17) {
                repeat = 3 + static_cast<int>(bits(3));
            } else {
                repeat = 11 + static_cast<int>(bits(7));
            }
            if (at + repeat > nlen + ndist) throw Failed{};
            while (repeat--) lengths[at++] = value;
        }
        if (lengths[256] == 0) throw Failed{};  // no end-of-block code
        // A block of literals only may give no distance code at all; any distance it then
        // asks for fails to decode.
        Huffman lit, dist;
        if (build(lit, lengths.data(), nlen) == Code::broken || build(dist, lengths.data() + nlen, ndist) == Code::broken)
            throw Failed{};
        codes(lit, dist);
    }

    BytesView in_;
    std::size_t pos_;
    std::size_t limit_;
    std::uint32_t bitbuf_ = 0;
    int bitcount_ = 0;
};

std::uint32_t adler32(BytesView b) {
    constexpr std::uint32_t MOD = 65521;
    std::uint32_t a = 1, s = 0;
    std::size_t k = 0;
    while (k < b.size()) {
        // 5552 bytes keep the sums below 2^32 between reductions.
        const std::size_t stop = std::min(b.size(), k + 5552);
        for (; k < stop; ++k) {
            a += static_cast<std::uint8_t>(b[k]);
            s += a;
        }
        a %= MOD;
        s %= MOD;
    }
    return (s << 16) | a;
}

}  // namespace

bool inflate_zlib(BytesView input, Bytes& out, std::size_t limit) {
    if (input.size() < 2) return false;
    const unsigned cmf = static_cast<std::uint8_t>(input[0]), flg = static_cast<std::uint8_t>(input[1]);
    // The low four bits name the DEFLATE method, and the two bytes read as a big-endian number
    // must divide by 31: 0x78 0x9c is 30876 = 31 * 996.
    if ((cmf & 0x0f) != 8 || (cmf * 256 + flg) % 31 != 0) return false;
    if (flg & 0x20) return false;  // a preset dictionary: the document cannot be decoded without it
    Inflater z(input, 2, limit);
    try {
        z.run();
        if (z.trailer() != adler32(z.out)) return false;
    } catch (const Failed&) {
        return false;
    }
    out += z.out;
    return true;
}

}  // namespace zud
