// The Tempo content of a session and the finding of named contents.
#include "sorvant/session/tempoblock.hpp"

#include <cstring>

#include "common/numbers.hpp"
#include "common/text.hpp"
#include "container/blocks.hpp"

namespace tempoblock {

using blocks::need;
using common::cfmt;
using ptxtree::Block;
using ptxtree::Raw;

namespace {

// parse_tempo compares this with the first 24 bytes of a tempo entry and refuses any difference.
const Bytes ENTRY_HEAD = common::unhex("00 00 00 00 43 6f 6e 73 74 01 00 2e 00 00 00 54 4d 53 01 00 14 00 00 00");

// le64 gives the eight bytes as a number in the host's own order, so copying its bits into a
// double works on any host with IEEE doubles; memcpy avoids the aliasing trouble of a pointer
// cast.
double f64(BytesView b, std::size_t o) {
    const std::uint64_t u = common::le64(b, o);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

// Writes nine bytes: the mark, two for the type, four for the size and two for the content type.
// size must count the content type as well as the body, so a body of 10 bytes is passed as 12 and
// the block takes 19 bytes in all.
void header(const ptxtree::Tree& tree, Bytes& out, const Block& b, std::size_t size) {
    out.push_back('\x5a');
    if (tree.big_endian) {
        common::put_be16(out, b.btype);
        common::put_be32(out, static_cast<std::uint32_t>(size));
        common::put_be16(out, static_cast<std::uint16_t>(b.ctype));
    } else {
        common::put_le16(out, b.btype);
        common::put_le32(out, static_cast<std::uint32_t>(size));
        common::put_le16(out, static_cast<std::uint16_t>(b.ctype));
    }
}

void flat_into(const ptxtree::Tree& tree, const ptxtree::Parts& parts, Bytes& out) {
    for (const auto& p : parts) {
        if (p.is_raw()) {
            out += p.raw()->data;
            continue;
        }
        const Block& b = *p.block();
        Bytes body;
        // The body is built first because the header before it needs its length. Sizes thus follow
        // from the parts as they now stand, not from a stored size, at each depth of nesting.
        flat_into(tree, b.parts, body);
        header(tree, out, b, body.size() + 2);
        out += body;
    }
}

// Walks depth first, so found is in the order of the tree. A block of the right type with another
// name is still searched inside; one that matches is not, because of the continue.
void find_in(const ptxtree::Tree& tree, const ptxtree::Parts& parts, int ctype, BytesView name,
             const std::vector<int>& chain, std::vector<Found>& found) {
    for (const auto& p : parts) {
        if (!p.is_block()) continue;
        Block& b = *p.block();
        if (b.ctype == ctype) {
            const Bytes body = flat(tree, b.parts);
            if (BytesView(body).substr(0, name.size()) == name) {
                Found f;
                f.chain = chain;
                // Only a block made of a single raw run can lend its own bytes. That run points
                // into the tree, so it must not outlive it, and a change made through it changes
                // the tree.
                f.whole = b.parts.size() == 1 && b.parts[0].is_raw();
                if (f.whole) {
                    f.run = b.parts[0].raw();
                } else {
                    // Nested blocks are flattened into a copy, so writing to it leaves the tree as
                    // it was. The + 9 skips the block's header to give the position of the
                    // content.
                    f.copy = std::make_shared<Raw>(b.pos + 9, body);
                    f.run = f.copy.get();
                }
                found.push_back(std::move(f));
                continue;
            }
        }
        std::vector<int> inner = chain;
        inner.push_back(b.ctype);
        find_in(tree, b.parts, ctype, name, inner, found);
    }
}

}  // namespace

std::uint32_t le32_at(BytesView d, std::size_t o) {
    need(o + 4 <= d.size(), cfmt("a map content of %zu bytes has no room for its length and count", d.size()));
    return common::le32(d, o);
}

Bytes flat(const ptxtree::Tree& tree, const ptxtree::Parts& parts) {
    Bytes out;
    flat_into(tree, parts, out);
    return out;
}

std::vector<Found> blocks(const ptxtree::Tree& tree, int ctype, BytesView name) {
    std::vector<Found> found;
    find_in(tree, tree.parts, ctype, name, {}, found);
    return found;
}

std::vector<Tempo> parse_tempo(BytesView d) {
    need(d.substr(0, 7) == TEMPO_HEAD, "a Tempo block does not begin as taught");
    const std::uint32_t length = le32_at(d, 7), count = le32_at(d, 11);
    // length counts the four bytes of count and the entries. With count 2 it must be 4 + 61 * 2 =
    // 126, and the content 11 + 126 + 17 = 154 bytes. Once this holds, the entry slices below
    // cannot run past the end.
    need(length == 4 + ENTRY * count && d.size() == 11 + std::uint64_t{length} + TAIL && count >= 1,
         cfmt("a Tempo block of %zu bytes says length %u, count %u", d.size(), length, count));
    std::vector<Tempo> out;
    for (std::uint32_t k = 0; k < count; ++k) {
        const BytesView e = d.substr(15 + ENTRY * k, ENTRY);
        need(e.substr(0, 24) == ENTRY_HEAD, cfmt("tempo entry %u does not begin as taught", k));
        const std::uint64_t place = common::le64(e, 34);
        // place is unsigned, so it must be tested against ORIGIN before the subtraction below,
        // which would otherwise wrap to a huge tick.
        need(place >= static_cast<std::uint64_t>(ORIGIN) && common::le32(e, 52) == TPQ &&
                 e.substr(56, 5) == BytesView("\0\0\0\0\0", 5),
             cfmt("tempo entry %u: tick or resolution not as taught", k));
        // The bytes at 25 and 43 are 1 in the first entry and 0 in the later ones.
        const char first = k == 0 ? 1 : 0;
        const bool flags = e[24] == 0 && e[25] == first && e.substr(26, 8) == BytesView("\0\0\0\0\0\0\0\0", 8) &&
                           e[42] == 0 && e[43] == first;
        need(flags, cfmt("tempo entry %u: its flags are not as taught (%s)", k, common::hex(e.substr(24, 20)).c_str()));
        out.push_back({static_cast<std::int64_t>(place - static_cast<std::uint64_t>(ORIGIN)), f64(e, 44)});
    }
    return out;
}

double sample_rate(BytesView raw) {
    const ptxtree::Tree tree(ptxtree::unscramble(raw));
    const auto tempos = blocks(tree, 0x2028, "Tempo");
    need(!tempos.empty(), "the session holds no Tempo block");
    const auto& d = tempos[0].run->data;
    // Called for its refusals alone. After it the content is at least 11 + 65 + 17 = 93 bytes, so
    // the last eight lie within the tail.
    parse_tempo(d);
    return f64(d, d.size() - 8);
}

}  // namespace tempoblock
