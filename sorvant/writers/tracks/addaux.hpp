#pragma once
// The aux track adder: appends one empty stereo or mono aux track, from the blocks Pro Tools
// itself saved for one, as a session's last track, with every session list and the offset
// index in step; and the command that adds one to a file and proves the result.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/blocks.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/session/templatelib.hpp"
#include "sorvant/writers/tracks/templatetrack.hpp"

namespace addaux {

using blocks::SLOTS;
using common::Bytes;
using ptxtree::Block;
using ptxtree::Raw;

// In the run after a strip's last 0x260d: the u16 count just before the ten GUIDs.
inline constexpr std::size_t GUID_AT = 4 + 4 * SLOTS + 9 + 4 + 4 + 12 + 14;

// ---- the templates --------------------------------------------------------------------------

// A set as stored: the name-list entry, the blocks 0x251a, 0x251a, 0x210b, 0x261e, 0x2589 (new
// objects, the caller's own) and the label of the save it was cut from.
using templatetrack::Template;
// The stereo set for width 2, the mono set for any other width, decoded and checked afresh.
Template template_(int width);

// ---- the strip --------------------------------------------------------------------------------

// The places of an empty aux strip's per-track fields; its run after the last 0x260d holds
// counters, no input, GUIDs.
using templatetrack::StripParts;
// Finds them, refusing a strip of any other layout; changes nothing.
StripParts strip_parts(Block* strip, const std::string& what);

// ---- the rewrite ---------------------------------------------------------------------------------

// The new track's values.
using templatetrack::Values;
// Sets every per-track field of a template's five blocks (edited in place) from V; the new
// name-list entry and the strip's places.
std::pair<Bytes, StripParts> rewrite(const Bytes& entry, const templatelib::Blocks& blocks, int width, const Values& V,
                                     const std::string& what);

// ---- the adder ---------------------------------------------------------------------------------------

// What a call did.
struct Info : templatetrack::Added {
    Bytes name;
    int width = 2;
};

// The session file with the aux appended; width 2 stereo, 1 mono; its GUIDs drawn from `seed`
// (raw_in's digest where none is given) and its name. Raises Refuse; raw_in is never changed.
std::pair<Bytes, Info> add_aux(const Bytes& raw_in, const Bytes& new_name, int width,
                               const std::optional<Bytes>& seed = std::nullopt);
// The same on a session held in memory: its bytes come out as the call on bytes writes them.
// A refusal leaves the held session as it was.
Info add_aux(ptxtree::Held& s, const Bytes& new_name, int width);
// The aux tracks of those names added to a session held in memory in one pass, in order, each
// on the tree the one before left, and the tree written once, after the last; `before_each` is
// called before each. Every aux's GUIDs are drawn from the digest of the session as the call
// found it: its bytes come out as add_aux on bytes writes them one after another, given that
// digest as their seed. A refusal leaves the held session as it was.
std::vector<Info> add_auxes(ptxtree::Held& s, const std::vector<Bytes>& names, int width,
                            const std::function<void()>& before_each = {});

// ---- the command ---------------------------------------------------------------------------------------

// NAME[:stereo|:mono]: (name, width).
std::pair<std::string, int> parse_spec(const std::string& spec);
// The seven checks on OUT read back (`back` its bytes, `tree` parsed from them).
std::vector<blocks::Check> check_out(ptxtree::Tree& tree, const Bytes& back, const Bytes& written, const Info& info);
// addaux IN OUT NAME[:stereo|:mono] [--manifest FILE]; the exit status.
int main(const std::vector<std::string>& argv);

}  // namespace addaux
