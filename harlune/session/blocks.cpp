#include "harlune/session/blocks.hpp"

#include <cstring>
#include <utility>

namespace zud {

namespace {

constexpr std::uint64_t SESSION_HEADER = 20;

struct Header {
    std::uint16_t block_type;
    std::uint32_t size;
    std::uint16_t content_type;
};

// The header tests of one position: nine bytes in the data, the marker, an end within
// limit and a block type below 256.
bool header(BytesView d, std::uint64_t p, std::uint64_t limit, Header& h) {
    if (p + 8 >= d.size() || static_cast<std::uint8_t>(d[p]) != 0x5a) return false;
    h.block_type = rd::u16(d, p + 1);
    h.size = rd::u32(d, p + 3);
    h.content_type = rd::u16(d, p + 7);
    return p + 7 + h.size <= limit && h.block_type < 256;
}

// The next position from p (inclusive) before stop that holds the marker, or stop.
std::uint64_t next_marker(BytesView d, std::uint64_t p, std::uint64_t stop) {
    if (p >= stop) return stop;
    const void* hit = std::memchr(d.data() + p, 0x5a, stop - p);
    return hit ? static_cast<std::uint64_t>(static_cast<const char*>(hit) - d.data()) : stop;
}

// One block whose children are being searched.
struct Frame {
    std::uint64_t p;     // marker position
    std::uint64_t stop;  // p + size: candidate positions lie before it
    std::uint64_t i;     // next candidate position
    SessionBlock block;
};

// The 13-byte run after a MIDI strip's (0x2620) 0x102d: u32 M, 01 00 00 00, u32 M, 01, M the
// track's place among the MIDI and instrument tracks, its 0x2611 right after. At place 90 it opens
// with the marker and passes for a block that swallows the strip's parts: it is never a block.
bool midi_place_run(BytesView d, const Frame& f) {
    const SessionBlock& b = f.block;
    if (b.content_type != 0x2620 || b.children.empty() || b.children.back().content_type != 0x102d ||
        b.children.back().end() != f.i)
        return false;
    const std::uint64_t p = f.i;
    if (p + 13 + 9 > b.end() || static_cast<std::uint8_t>(d[p + 13]) != 0x5a) return false;
    return rd::u32(d, p + 4) == 1 && static_cast<std::uint8_t>(d[p + 12]) == 1 && rd::u32(d, p) == rd::u32(d, p + 8);
}

Frame open(std::uint64_t p, const Header& h) {
    Frame f{p, p + h.size, p + 1, SessionBlock{}};
    f.block.offset = p + 7;
    f.block.size = h.size;
    f.block.block_type = h.block_type;
    f.block.content_type = h.content_type;
    if (h.size < 2) f.i = f.stop;  // a block of size 0 or 1 has no children
    return f;
}

}  // namespace

SessionBlock& SessionBlock::operator=(SessionBlock&& other) noexcept {
    if (this != &other) {
        SessionBlock old(std::move(*this));
        offset = other.offset;
        size = other.size;
        block_type = other.block_type;
        content_type = other.content_type;
        children = std::move(other.children);
        other.children.clear();
    }
    return *this;
}

SessionBlock::~SessionBlock() {
    if (children.empty()) return;
    std::vector<SessionBlock> pending = std::move(children);
    children.clear();
    while (!pending.empty()) {
        SessionBlock b = std::move(pending.back());
        pending.pop_back();
        for (auto& c : b.children) pending.push_back(std::move(c));
        b.children.clear();
    }
}

bool parse_block(BytesView d, std::uint64_t position, std::uint64_t limit, SessionBlock& out) {
    Header h{};
    if (!header(d, position, limit, h)) return false;
    std::vector<Frame> stack;
    stack.push_back(open(position, h));
    // A child is searched at every position after the marker and before p + size; a
    // found child is skipped whole. The bound of a child is its parent's end.
    while (true) {
        Frame& f = stack.back();
        f.i = next_marker(d, f.i, f.stop);
        if (f.i >= f.stop) {
            if (stack.size() == 1) break;
            SessionBlock done = std::move(f.block);
            stack.pop_back();
            Frame& parent = stack.back();
            parent.i += static_cast<std::uint64_t>(done.size) + 7;
            parent.block.children.push_back(std::move(done));
            continue;
        }
        std::uint64_t parent_end = f.block.end();
        if (midi_place_run(d, f)) {
            f.i += 13;
        } else if (header(d, f.i, parent_end, h)) {
            std::uint64_t at = f.i;
            stack.push_back(open(at, h));
        } else {
            ++f.i;
        }
    }
    out = std::move(stack.back().block);
    return true;
}

namespace {

// The marker of the first top-level block at or after p, h its header; d.size() when none.
// A block's header alone decides whether it is one: parse_block fails on nothing else.
std::uint64_t next_top(BytesView d, std::uint64_t p, Header& h) {
    while ((p = next_marker(d, p, d.size())) < d.size()) {
        if (header(d, p, d.size(), h)) return p;
        ++p;
    }
    return d.size();
}

// Visits each top-level block's marker and header, in increasing position.
template <class Visit>
void each_top(BytesView d, Visit visit) {
    if (d.size() <= SESSION_HEADER) return;
    Header h{};
    for (std::uint64_t p = next_top(d, SESSION_HEADER, h); p < d.size(); p = next_top(d, p + (h.size == 0 ? 1 : h.size + 7ULL), h))
        visit(p, h);
}

}  // namespace

void walk_blocks(BytesView d, std::vector<SessionBlock>& list) {
    list.clear();
    each_top(d, [&](std::uint64_t p, const Header&) {
        SessionBlock b;
        parse_block(d, p, d.size(), b);
        list.push_back(std::move(b));
    });
}

void top_blocks(BytesView d, std::vector<SessionBlock>& list) {
    list.clear();
    each_top(d, [&](std::uint64_t p, const Header& h) { list.push_back(open(p, h).block); });
}

}  // namespace zud
