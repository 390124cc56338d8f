#pragma once
// The template library of the session tools: tree-part emission, block lists and string lists,
// template data and its checks, strict readers of an empty mixer strip and its newest-track
// flags, and the readers the session readers share (the name list's sets, a strip's counters,
// the groups, the I/O paths, the session's folder, new track ids).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/blocks.hpp"
#include "container/blocks_session.hpp"
#include "container/ptxtree.hpp"

namespace templatelib {

// The two sets of 0x251a of a track name list (container/blocks_session.hpp).
using blocks::read_251a_sets;
using blocks::Sets251a;

using common::Bytes;
using common::BytesView;
using ptxtree::Block;
using ptxtree::Part;
using ptxtree::Parts;
using ptxtree::Raw;
using ptxtree::Tree;

using BlockPtr = std::unique_ptr<Block>;
using Blocks = std::vector<BlockPtr>;

// The first word of every track id that Pro Tools 2026 makes (u32 0x2a).
inline const Bytes NEW_ID("\x2a\x00\x00\x00", 4);

// Track kind to the content type of that kind's strip: audio, instrument, aux, master.
extern const std::map<unsigned, int> KINDS;

// ---- tree-part emission and block lists ------------------------------------------------------

// The bytes a part stands for; a block's size is worked out from its parts, little endian.
Bytes emit(const Part& x);
Bytes emit(const Block& b);
// emit(b) appended to out.
void emit_into(const Block& b, Bytes& out);
// Every raw byte under a block, block by block in descend order.
Bytes flat(Block* b);
// Whether flat(b) holds needle, without making it.
bool flat_holds(Block* b, BytesView needle);
// A u32 count, then each part as a counted string.
Bytes mklist(const std::vector<Bytes>& parts);
// A list of 1 to 32 strings of 1 to 255 bytes (none below 0x20) and the offset after it.
std::pair<std::vector<Bytes>, std::size_t> strlist(BytesView b, std::size_t o);
// Loose bytes as exactly one block of content type ctype, parsed by the container's scanner.
BlockPtr parse_bytes(BytesView data, int ctype);

// ---- template data -----------------------------------------------------------------------------

// One block of a template data module: content type, byte count, SHA-256 of the bytes, and
// the base64 of their zlib stream (the texts joined without a separator).
struct TemplateItem {
    int ctype;
    std::size_t size;
    std::string_view digest;
    std::span<const std::string_view> b64;
};
struct TemplateData {
    std::string_view source;
    std::string_view entry;  // base64 of the zlib stream of the name-list entry
    std::span<const TemplateItem> blocks;
};

// One zlib stream inflated up to its end; a Fault with the sentence `fault` when it does not
// inflate to its end (damaged, cut short, empty, failing its Adler-32 or past
// common::INFLATE_LIMIT). Bytes after the stream's end are not read.
Bytes inflate_zlib(BytesView z, const std::string& fault);
// The standard base64 text inflated as a zlib stream; a Fault when either does not decode.
Bytes unpack(std::string_view b64);
// The bytes of a template item, checked against its length and digest ("the template's WHAT is
// damaged" where they differ); each text is unpacked once and kept.
const Bytes& checked_template(const TemplateItem& item, std::string_view what);
// The data's blocks, each checked against its size and digest and parsed into a block.
Blocks decode_blocks(const TemplateData& data);
// ---- strip fields and flags ---------------------------------------------------------------------

// The places of the per-track fields of an empty audio strip; the blocks and runs are the
// tree's own objects.
struct StripFields {
    Block* blk = nullptr;
    Block* b261b = nullptr;
    Raw* mid = nullptr;
    Raw* tail = nullptr;
    Block* b2619 = nullptr;
    Raw* chan = nullptr;
    Block* b2627 = nullptr;
    Raw* last = nullptr;
    std::size_t in_at = 0;
    Bytes in_name;
    Bytes in_id;
    std::size_t guid_at = 0;
    std::vector<Bytes> guids;
    Raw* flag1 = nullptr;
    Raw* flag2 = nullptr;
    Raw* idx1 = nullptr;
    Raw* folder = nullptr;
    std::size_t folder_end = 0;
};
StripFields strip_fields(Block* c, BytesView name, BytesView tid, const std::string& what);
// The first and the second newest-track flag runs of a 0x2015; `what` names the strip in a
// refusal, and is made only then.
std::pair<Raw*, Raw*> flags_of(Block* b2015, const std::function<std::string()>& what);
std::pair<Raw*, Raw*> flags_of(Block* b2015, const std::string& what);

// ---- readers shared by the session readers --------------------------------------------------------

// The run of a strip that holds its ten counters, the offset of the first and the values.
struct Counters {
    Raw* run = nullptr;
    std::size_t at = 0;
    std::vector<std::uint32_t> values;
};
Counters find_counters(Block* c, int i);

// The <ALL> member lists (run, offset of the u32 member count) and the other groups' names.
struct Groups {
    std::vector<std::pair<Raw*, std::size_t>> groups;
    std::vector<Bytes> other_groups;
};
Groups read_202b(const Tree& tree, int n);
// Every I/O path id of the top-level 0x1022 blocks to its name.
std::map<Bytes, Bytes> read_paths(const Tree& tree);
// The session's own folder, as the save history 0x2067 holds it.
std::vector<Bytes> session_folder(const Tree& tree, BytesView plain);
// The new track id and the id of its 0x1014, counted on from the newest save id's family (a
// pass over plain counts the ids the file holds).
std::pair<Bytes, Bytes> new_ids2(const Tree& tree, BytesView plain);
// What new_ids2 counts of the ids NEW_ID | A | B a session holds, for the newest save's clock a
// and counter b: the highest B of b's family (its upper 16 bits) above b, or b, and whether a
// B is held with clock a.
struct IdCounts {
    std::uint64_t highest = 0;
    std::function<bool(std::uint32_t)> held;
};
using CountIds = std::function<IdCounts(std::uint32_t a, std::uint32_t b)>;
// Those counts made by a pass over bytes given one run after another, each once: new_ids2's
// pass over plain and `also`, for a caller that adds bytes between its asks.
class IdScan {
public:
    IdScan(std::uint32_t a, std::uint32_t b);
    void scan(BytesView bytes);
    IdCounts counts();

private:
    // The Bs held with clock a, in order.
    const std::vector<std::uint32_t>& held();
    std::uint32_t a_, b_;
    std::uint64_t highest_;
    std::shared_ptr<std::vector<std::uint32_t>> held_;
    // held_'s first `in_order_` are in order and once each; those after them were found since.
    std::size_t in_order_ = 0;
};
// The same ids, the session's ids counted by `count` in place of a pass over plain.
std::pair<Bytes, Bytes> new_ids2(const Tree& tree, BytesView plain, const CountIds& count);
// The counts of a pass over plain and then also, as new_ids2 makes them.
CountIds scanned(BytesView plain, const std::vector<BytesView>& also = {});

}  // namespace templatelib
