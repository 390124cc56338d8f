/*
 * Reads the small binary forms found in clip blocks and picks blocks and raw runs out of a session
 * tree without changing it. pstr takes a counted name and gives the offset after it, which is the
 * offset three_point expects; three_point in turn reads its values through le_cut. Both tolerate
 * data that stops early, so a result can describe more bytes than were there.
 */
#include "sorvant/clipsurvey.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

#include "common/text.hpp"

namespace clipsurvey {

using common::cfmt;
using common::Fault;
using common::hex;

std::string dec(Wide v) {
    if (v == 0) return "0";
    std::string out;
    while (v != 0) {
        out += static_cast<char>('0' + static_cast<int>(v % 10));
        v /= 10;
    }
    std::reverse(out.begin(), out.end());
    return out;
}

Wide le_cut(BytesView b, std::size_t o, std::size_t n) {
    Wide v = 0;
    // Bytes past the end count as zero: the single byte 39 read with n = 2 gives 0x39.
    for (std::size_t i = 0; i < n && o + i < b.size(); ++i)
        v |= static_cast<Wide>(static_cast<unsigned char>(b[o + i])) << (8 * i);
    return v;
}

std::pair<Bytes, std::size_t> pstr(BytesView b, std::size_t o) {
    std::size_t n = u32(b, static_cast<std::int64_t>(o));
    std::size_t from = o + 4;
    // u32 has already thrown if fewer than four bytes remain, so this subtraction cannot wrap.
    std::size_t have = std::min(n, b.size() - from);
    // The offset follows the declared length: a count of 10 over three bytes gives 14, past the
    // end.
    return {Bytes(b.substr(from, have)), from + n};
}

std::vector<Raw*> raws(const Block* b) {
    std::vector<Raw*> out;
    for (const auto& p : b->parts)
        if (p.is_raw()) out.push_back(p.raw());
    return out;
}

std::vector<Block*> top(const Tree& tree, int ctype) {
    std::vector<Block*> out;
    for (const auto& p : tree.parts)
        if (p.is_block() && p.block()->ctype == ctype) out.push_back(p.block());
    return out;
}

std::string txt(BytesView b) {
    std::string out(b);
    for (char& c : out) {
        auto u = static_cast<unsigned char>(c);
        if (u < 32 || u > 126) c = '.';
    }
    return out;
}

ThreePoint three_point(BytesView r, std::size_t o) {
    if (o + 3 >= r.size())
        throw Fault(cfmt("a clip header ends before the fourth byte after its name (%zu bytes, name ends at %zu)",
                         r.size(), o));
    ThreePoint t;
    t.head = Bytes(r.substr(o, 5));
    // The high nibble is a width in bytes, so 20 20 22 gives 2, 2, 2.
    for (int i = 0; i < 3; ++i) t.counts[i] = static_cast<unsigned char>(r[o + 1 + i]) >> 4;
    std::size_t p = o + 5;
    for (int i = 0; i < 3; ++i) {
        t.values[i] = le_cut(r, p, t.counts[i]);
        p += t.counts[i];
    }
    t.end = p;
    return t;
}

void walk(Block* b, const std::function<bool(const ptxtree::WalkEntry&)>& visit) {
    static const ptxtree::Ancestors none = std::make_shared<const std::vector<Block*>>();
    std::vector<ptxtree::WalkEntry> stack{{b, 0, none}};
    while (!stack.empty()) {
        ptxtree::WalkEntry e = std::move(stack.back());
        stack.pop_back();
        if (!visit(e)) return;
        auto children = e.block->blocks();
        if (children.empty()) continue;
        auto mine = std::make_shared<std::vector<Block*>>(*e.ancestors);
        mine->push_back(e.block);
        ptxtree::Ancestors shared = std::move(mine);
        // Pushed in reverse so that the first child is popped first; siblings share one ancestor
        // list.
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, e.depth + 1, shared});
    }
}

}  // namespace clipsurvey
