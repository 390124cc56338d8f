#pragma once
// The insert writer's view of a session: the insert slot lists of the strips with their used
// and multi-mono members, the session's plug-in type list and settings-file list, and the keys
// by which type entries are named and put in order. Everything here only reads and hands out
// the tree's own blocks and runs.
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/blocks.hpp"
#include "container/ptxtree.hpp"

namespace addinsert {

using common::Bytes;
using common::BytesView;
using ptxtree::Block;
using ptxtree::Raw;
using ptxtree::Tree;

inline constexpr int STRIPS = 0x2624, SLOTS = 0x2627, USED = 0x2616, MULTI = 0x2618, INSERT = 0x2615,
                     SETTINGS = 0x2613, FIXED = 0x2626, TYPES = 0x1018, TYPE_ENTRY = 0x1017, FILES = 0x2027,
                     FILE_ENTRY = 0x2064;
// The 18 bytes of an empty insert member.
inline const Bytes EMPTY_MEMBER("\x5a\x01\x00\x0b\x00\x00\x00\x25\x26\x5a\x01\x00\x02\x00\x00\x00\x26\x26", 18);

// One used or multi-mono member with the blocks around and inside it.
struct Slot {
    Block* list;      // the 0x2627
    Block* member;    // 0x2616 or 0x2618
    Block* insert;    // its 0x2615
    Block* settings;  // the 0x2615's 0x2613
};
// Every used and multi-mono member: strip by strip, slot list by slot list, member by member.
std::vector<Slot> slots_of(const Tree& tree);
// The run that holds an insert's type index T, and the one that holds its settings-file index F.
Raw* t_run(const Block* insert);
Raw* f_run(const Block* settings);
// (plug-in type list 0x1018, settings-file list 0x2027), each checked to count its members.
std::pair<Block*, Block*> lists(const Tree& tree);

struct TypeInfo {
    int kind;
    std::string name;  // UTF-8, bad sequences as U+FFFD
    std::string maker, product, plugin;  // in reading order
    int in_ch, out_ch;
};
TypeInfo type_info(const Block* entry);
// (name bytes, the twelve code bytes as stored, kind).
using TypeKey = std::tuple<Bytes, Bytes, int>;
TypeKey type_key(const Block* entry);
// type_key with A to Z lowered in the name; compared element by element, bytes unsigned.
TypeKey order_key(const Block* entry);
bool key_less(const TypeKey& a, const TypeKey& b);

}  // namespace addinsert
