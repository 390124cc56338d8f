#pragma once
// The routing folder writer: the track rows (one 0x251a per track in the 0x2519, the whole
// list stored twice) and the folder tree (the one 0x210c), read and checked; aux tracks made
// routing folders of the tracks that follow them; and the developer's command line.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"

namespace setfolder {

using common::Bytes;
using common::BytesView;

// The bytes after the name in a row's first run, and the four bytes before every track id.
inline constexpr std::size_t TAIL = 42;
inline const Bytes TAG("\x2a\x00\x00\x00", 4);

// Every block inside b (or the tree), at any depth, of content type ctype, in file order.
void find(const ptxtree::Block& b, int ctype, std::vector<ptxtree::Block*>& out);
std::vector<ptxtree::Block*> blocks(const ptxtree::Tree& tree, int ctype);

// One track row: the row block itself, its type, its stored name and where the fixed part of
// its first run begins (6 + the name's length).
struct Row {
    ptxtree::Block* block = nullptr;
    unsigned type = 0;
    Bytes name;
    std::size_t at = 0;
    ptxtree::Raw* first() const;
    ptxtree::Raw* last() const;
    Bytes id() const;  // the 8 bytes at at + 10
};
// Both lists of rows, the first then the second, each in display order; refuses a form it was
// not taught.
std::vector<Row> rows(const ptxtree::Tree& tree);
// The folder tree's one raw run.
ptxtree::Raw* tree_block(const ptxtree::Tree& tree);
// The 17-byte folder tree entry of an 8-byte id.
Bytes entry(BytesView rid);

struct Listed {
    unsigned type = 0;
    Bytes name;
    int folder = 0;
    std::string id;  // 16 lower-case hex digits
};
struct Read {
    std::vector<Listed> listing;                          // the first list, in display order
    std::map<std::string, std::vector<std::string>> kids;  // folder id -> its members' ids
};
Read read(BytesView raw);

// (folder name, member names in the order they stand)
using Want = std::pair<Bytes, std::vector<Bytes>>;
// The aux tracks named made routing folders of their members; the new file and one log line
// per folder. The session is read back before it is given.
std::pair<Bytes, std::vector<std::string>> set_folders(BytesView raw_in, const std::vector<Want>& wants);

int main(const std::vector<std::string>& argv);

}  // namespace setfolder
