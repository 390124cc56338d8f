#pragma once
// Lenient reads of a parsed session (integers and counted strings, child blocks and runs,
// printable text, the values after a clip's name, a walk below a block) and the clip
// survey printout built on them. Nothing here compares a field with a taught value, and
// nothing changes the tree.
//
// A read past the end of a fixed-width field fails with common::Fault (both the short read
// of u16/u32/pstr and the out-of-range read of three_point); catching std::runtime_error
// catches those and blocks::Refuse in one place.
#include <array>
#include <cstdint>
#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/blocks.hpp"
#include "container/ptxtree.hpp"

namespace clipsurvey {

using common::Bytes;
using common::BytesView;
using ptxtree::Block;
using ptxtree::Raw;
using ptxtree::Tree;

// A value of up to 15 bytes, as the nibble counts of a clip header or a fade allow.
using Wide = unsigned __int128;
std::string dec(Wide v);
// The unsigned little-endian integer of b[o, o+n), taking only the bytes b holds.
Wide le_cut(BytesView b, std::size_t o, std::size_t n);

// Fixed-width reads: these are the toolkit's own.
using blocks::kids;
using blocks::u16;
using blocks::u32;

// The u32-counted string at o and the offset after its declared length. A string that
// runs past the end is cut there (the offset returned still lies past it); fewer than four
// bytes at o is a short read.
std::pair<Bytes, std::size_t> pstr(BytesView b, std::size_t o);
// The block's own raw runs, in file order.
std::vector<Raw*> raws(const Block* b);
// The tree's top-level blocks of a content type, in file order.
std::vector<Block*> top(const Tree& tree, int ctype);
// One character per byte: 32..126 as themselves, every other byte ".".
std::string txt(BytesView b);

// The head bytes after a clip's name and the three values they size (offset, length,
// start), read from whatever bytes the run holds.
struct ThreePoint {
    Bytes head;                    // H0..H4 (short where the run ends inside them)
    std::array<int, 3> counts{};   // the high nibbles of H1, H2, H3
    std::array<Wide, 3> values{};  // offset, length, start
    std::size_t end = 0;           // the offset after the start value (maybe past the run)
};
// r: the first run of a clip header; o: the offset right after the name.
ThreePoint three_point(BytesView r, std::size_t o);

// b, then every block below it, depth first in file order, with its depth and ancestors;
// the visitor returns false to stop. A block's children are taken when the walk moves on
// from it.
void walk(Block* b, const std::function<bool(const ptxtree::WalkEntry&)>& visit);

// The value of a --max option: a whole number in decimal with an optional sign (held
// within 32 bits); std::invalid_argument for any other text.
int max_rows(const std::string& v);

// The survey: `clipsurvey FILE.zud [--max N]`. Returns 2 after the usage text, else 0;
// a field that cannot be read at all ends it with an error after the lines printed.
int main(const std::vector<std::string>& argv, std::ostream& out = std::cout);

}  // namespace clipsurvey
