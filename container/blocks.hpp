#pragma once
// The session block toolkit: the refusal type, field readers and writers, block
// navigation, the offset index model, the track writers' constants and fresh GUIDs.
#include <concepts>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "common/sha256_stream.hpp"
#include "container/ptxtree.hpp"

namespace blocks {

using common::Bytes;
using common::BytesView;
using ptxtree::Block;
using ptxtree::Part;
using ptxtree::Parts;
using ptxtree::Raw;
using ptxtree::Tree;

using common::Refuse;

inline void need(bool cond, const std::string& why) {
    if (!cond) throw Refuse(why);
}
// The same for a fixed sentence, which becomes a string only when it refuses.
inline void need(bool cond, const char* why) {
    if (!cond) throw Refuse(why);
}
// The same for a sentence made only when it refuses: a check run over every track or clip at
// every step formats nothing while it passes.
template <std::invocable F>
inline void need(bool cond, F&& why) {
    if (!cond) throw Refuse(std::forward<F>(why)());
}

// ---- constants shared by the track writers ----------------------------------------------

inline constexpr int SLOTS = 10;
inline const Bytes ZERO6(6, '\0');
inline const Bytes EMPTY_1052_TAIL("\x00\x00\x00\x00\x01\x00", 6);
inline const Bytes PATH_TAIL("\x00\x00\x00\x00\x00\x00\x00\xff\xff\xff\xff\x00\xff\x7f", 14);

// ---- field readers and writers (always little endian) ----------------------------------

using common::u16;
using common::u32;
Bytes p16(std::int64_t v);
Bytes p32(std::int64_t v);
// The string at o (u32 length, then the bytes) and the offset just after it.
std::pair<Bytes, std::size_t> pstr(BytesView b, std::size_t o);
// The same string as it stands in b.
std::pair<BytesView, std::size_t> pstr_view(BytesView b, std::size_t o);
Bytes mkstr(BytesView s);
Bytes five(std::int64_t flag, std::int64_t num);

// ---- navigation --------------------------------------------------------------------------

std::vector<Block*> kids(const Block* b, int ctype);
// b first, then every block below it, depth first in part order; the visitor returns false
// to stop. A block's children are listed when the walk moves on from it.
void descend(Block* b, const std::function<bool(Block*)>& visit);
std::vector<Block*> descend_all(Block* b);
// The blocks of content type ctype among those, in the same order.
std::vector<Block*> descend_of(Block* b, int ctype);
Block* one_top(const Tree& tree, int ctype);
Raw* raw_at(const Block* b, std::size_t i, const std::string& what);
Raw* raw_after(const Block* b, const void* child, const std::string& what);
// The position of a node (by identity) among a block's parts; a fault when it is not one.
std::size_t part_index(const Block* b, const void* node);
// Puts a block into parent's parts right after (or right before) the part node; the block as
// the tree now holds it.
Block* insert_after(Block* parent, const void* node, Part block);
Block* insert_before(Block* parent, const void* node, Part block);
// A deep copy with pos -1 at every depth.
Part clone(const Part& x);
std::unique_ptr<Block> clone_block(const Block& b);
// The same, its runs viewing b's bytes until each is edited: b must outlive the copy unchanged.
std::unique_ptr<Block> clone_viewing(const Block& b);

// ---- the offset index model ----------------------------------------------------------------

struct Step {
    unsigned ctype;
    Block* parent;  // none when the stored parent is 0xffffffff
    Bytes value;    // 5 bytes
    bool operator==(const Step&) const = default;
};
struct Record {
    unsigned kind;
    std::vector<Block*> blocks;
    Bytes trailer;  // 6 bytes
    bool operator==(const Record&) const = default;
};
struct Entry {
    std::vector<Step> steps;
    std::vector<Record> records;
    bool operator==(const Entry&) const = default;
};
using Model = std::vector<Entry>;

Model index_model(const Tree& tree);
void index_install(Tree& tree, const Model& entries);
// The same for a model index_install installed on tree and grown since only by records put at
// the end of some of its entries (`grown`: each such entry's place and its count of records
// before): the records' bytes and slots go into the body and slots the tree holds, which are not
// written anew. False, the tree as it was, where its body and slots are not those of the model
// before the records.
bool index_install_grown(Tree& tree, const Model& entries, const std::vector<std::pair<std::size_t, std::size_t>>& grown);
// The offsets a model holds: every block of every record and every step's parent.
std::size_t offset_count(const Model& entries);
// Whether installing the tree's own model would leave its bytes as they are, for a tree whose
// every block's pos is its place (as parsed, or settled): the index body the model gives,
// each slot filled with its block's place, equals the body the tree holds.
bool index_round_trips(const Tree& tree);
// What index_model(tree) gives, made from `carried`, a model whose body the tree's index holds
// (a model installed before the tree was written, for one): its blocks renamed from the tree's
// index, which names them where they now are, without the body read. False, `carried` as it
// was, where the tree's body is not the body of `carried`, each slot aside, or the tree's index
// does not list the model's slots in the body's order.
bool index_model_again(const Tree& tree, Model& carried);
bool path_is(const std::vector<Step>& st, const std::vector<std::pair<unsigned, Bytes>>& spec);

// ---- invented values ---------------------------------------------------------------------

// The version-4 GUID (mixed-endian layout) that candidate k of a seed is: the first 16 bytes of
// SHA-256 of the seed and the counter, its version and variant bits set. `seeded` has taken the
// seed, so the seed is hashed once for all its candidates.
Bytes guid_candidate(const common::Sha256Stream& seeded, std::uint32_t k);
// SLOTS distinct such GUIDs, candidates 0, 1, ..., none holding 0x5a and none occurring in plain.
std::vector<Bytes> fresh_guids(BytesView seed, BytesView plain);
// The same, none occurring in `more` either (bytes the session holds that plain does not yet).
std::vector<Bytes> fresh_guids(BytesView seed, BytesView plain, const std::vector<BytesView>& more);
// The same, where `holds` says whether the session holds a candidate (an index of its ids, say).
std::vector<Bytes> fresh_guids(BytesView seed, const std::function<bool(BytesView)>& holds);

// ---- read-back checks ---------------------------------------------------------------------

using Check = std::pair<std::string, bool>;  // (sentence, passed)

// What every writer checks of OUT read back from disk (`back` its bytes, `tree` parsed from
// them): each byte in one node, the bytes written, a byte-identical round trip, the pointer at
// 0x1b, the offset index and the count of blocks.
std::vector<Check> container_checks(Tree& tree, const Bytes& back, const Bytes& written, int blocks_in, int blocks_added);

// A manifest's last section: its heading, then each check as "ok" or "FAIL" with its sentence.
// Whether every check passed.
bool check_section(std::vector<std::string>& lines, const std::vector<Check>& checks);

}  // namespace blocks
