#pragma once
// What the aux and the master fader adders share: a track made from the blocks Pro Tools saved
// for one (its name-list entry, two 0x251a, a 0x210b, its strip and a 0x2589), the strip's
// per-track places, the rewrite of every per-track field, and the edit that appends it as a
// session's last track with every session list and the offset index in step.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "common/digest.hpp"
#include "container/blocks.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/session/templatelib.hpp"
#include "sorvant/session/sessiontool.hpp"
#include "sorvant/session/trackrows.hpp"

namespace templatetrack {

using blocks::SLOTS;
using common::Bytes;
using common::BytesView;
using ptxtree::Block;
using ptxtree::Raw;

// What sets one kind of track apart.
struct Kind {
    unsigned entry_kind = 0;     // in the name list: 2 aux, 5 master
    int strip = 0;               // the strip's content type
    int tail = 0;                // the strip's block after its 0x261b
    std::string track_is;        // "an aux track's": the entry of another kind is refused
    std::string made;            // "aux": in "not the entry of a 2-channel aux made by ..."
    std::string new_251a;        // "an empty new aux's"
    std::size_t counters_at = 0;  // in the run after the strip's last 0x260d
    std::size_t guid_at = 0;      // the u16 count just before the ten GUIDs in that run
    std::string salt;             // mixed into the seed of the new GUIDs
    // The strip's 0x260d and the run after the last of them, refused where not the kind's;
    // returns that run.
    std::function<Raw*(Block* b261b, const std::string& what)> outputs;
};

// ---- the template -------------------------------------------------------------------------------

// A set as stored: the name-list entry, the blocks 0x251a, 0x251a, 0x210b, the strip, 0x2589
// (new objects, the caller's own) and the label of its source.
struct Template {
    Bytes entry;
    templatelib::Blocks blocks;
    std::string source;
};
// Decoded and checked afresh; refuses "the template is not the five blocks of <noun>".
Template decode(const templatelib::TemplateData& data, const Kind& k, const std::string& noun);

// ---- the strip ----------------------------------------------------------------------------------

// The places of a template strip's per-track fields: the tree's own blocks and runs.
struct StripParts {
    Block* b261b = nullptr;
    Block* b2619 = nullptr;
    Raw* chan = nullptr;  // byte 0: channels - 1
    Raw* last = nullptr;  // counters and GUIDs (an aux's input field between them)
    Block* b2627 = nullptr;
    Raw* f1 = nullptr;   // byte 0: the first newest-track flag
    Raw* f2 = nullptr;   // u32 at 4: the second
    Raw* idx = nullptr;  // u32: the track's number from 1
};
// Finds them, refusing a strip of any other layout; changes nothing.
StripParts strip_parts(Block* strip, const std::string& what, const Kind& k);
// The part right after the node among b's parts; none when the node is last.
const ptxtree::Part* part_after(const Block* b, const void* node);

// ---- the rewrite --------------------------------------------------------------------------------

// The new track's values.
struct Values {
    Bytes name;
    Bytes tid;
    unsigned shown = 0;        // its number among the shown tracks
    std::uint32_t idx210 = 0;  // its number from 1
    unsigned n = 0;            // its number from 0
    std::vector<std::uint32_t> counters;
    std::vector<Bytes> guids;
};
// Sets every per-track field of a template's five blocks (edited in place) from V; `own`, where
// given, makes the kind's own edits of the strip right after its counters and GUIDs. The new
// name-list entry and the strip's places.
std::pair<Bytes, StripParts> rewrite(const Bytes& entry, const templatelib::Blocks& blocks, int width, const Values& V,
                                     const std::string& what, const Kind& k,
                                     const std::function<void(const StripParts&)>& own = {});

// ---- the adder ----------------------------------------------------------------------------------

// What appending a track did.
struct Added {
    int n = 0;  // IN's tracks; the new one is track n + 1
    Bytes tid;
    std::vector<Bytes> guids;
    std::vector<std::string> changed;
    std::string templ;  // the template's source label
    int blocks_in = 0;
    int blocks_added = 0;
};
// The kind's template rewritten for the values: (entry, blocks, places, source label).
struct Made {
    Bytes entry;
    templatelib::Blocks blocks;
    StripParts places;
    std::string source;
};
// What the adds of one pass keep from one track to the next, where the tree is written once,
// after the last: the bytes of the tracks joined since plain was written, searched besides it for
// ids and GUIDs, and the index model the last add made, installed by the caller after the last.
class Pass {
public:
    // The ids new_ids2 counts: plain scanned once, then each track's bytes as it is joined.
    templatelib::CountIds count(BytesView plain);
    // The bytes of the tracks joined since plain was written.
    std::vector<BytesView> unwritten() const { return {unwritten_.begin(), unwritten_.end()}; }
    void joined(Bytes bytes) { unwritten_.push_back(std::move(bytes)); }
    std::optional<blocks::Model> model;
    // The track rows, read at the first add and kept up to date as each track is joined.
    std::optional<trackrows::Small> rows;

private:
    std::vector<Bytes> unwritten_;
    std::optional<templatelib::IdScan> scan_;
    std::uint32_t a_ = 0, b_ = 0;
    std::size_t scanned_ = 0;  // of unwritten_
};
// Appends the track `make` gives, in place, to a tree that passed the opening checks; `raw_in`
// is the digest of the file the tree was read from, the seed of the new GUIDs. With `renumbered`, a line says how many index entries
// that hang off the last track's number were renumbered. With `pass`, the tree may hold tracks
// joined since plain was written, and the new index is left in it.
Added add(ptxtree::Tree& tree, BytesView plain, const common::DigestOf& raw_in, const Bytes& new_name, const Kind& k,
          const std::function<Made(const Values&)>& make, bool renumbered, Pass* pass = nullptr);

// An adder on stored bytes: the opening checks, `add` on the tree, the new bytes.
template <class F>
auto on_bytes(const Bytes& raw_in, F add_to) {
    sessiontool::Opened o = sessiontool::open_checked(raw_in, true);
    auto info = add_to(*o.tree, BytesView(o.plain), common::DigestOf(raw_in));
    ptxtree::Findings findings;
    return std::make_pair(ptxtree::scramble(o.tree->serialize(&findings)), std::move(info));
}
// The same on a session held in memory; a refusal leaves it as it was.
template <class F>
auto on_held(ptxtree::Held& s, F add_to) {
    try {
        ptxtree::Tree& tree = *s.tree;
        sessiontool::held_checked(tree);
        // The digest of the stored bytes, begun as the last write ended: no stored copy is made.
        auto info = add_to(tree, BytesView(s.plain), s.digest());
        ptxtree::rewrite(s);
        return info;
    } catch (...) {
        s.tree = std::make_shared<ptxtree::Tree>(s.plain);
        throw;
    }
}

// The checks on OUT read back that every adder makes: the container's (less the pointer's,
// which the offset index's covers), then the new track id's nine places and each GUID once.
std::vector<blocks::Check> common_checks(ptxtree::Tree& tree, const Bytes& back, const Bytes& written, const Added& a);

}  // namespace templatetrack
