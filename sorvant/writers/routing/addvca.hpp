#pragma once
// The VCA writer: the VCA master template, the fields of a VCA master's strip (0x261f) with
// their reader and the group assignment, and the reader of a session's VCA masters with the
// addvca tool.
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/session/templatelib.hpp"
#include "sorvant/session/tracklists.hpp"

namespace addvca {

using common::Bytes;
using common::BytesView;
using ptxtree::Block;
using ptxtree::Raw;

// The lowest and the highest fader of a VCA master, in tenths of a dB, both allowed.
inline constexpr int VOL_MIN = -1440;
inline constexpr int VOL_MAX = 120;

// The template decoded afresh: the name-list entry, the blocks 0x251a, 0x251a, 0x210b,
// 0x261f, 0x2589 (the caller's to edit) and the label of the save they come from.
struct Template {
    Bytes entry;
    templatelib::Blocks blocks;
    std::string source;
};
Template template_();

// The parts of a VCA master's strip that hold one track's fields; the tree's own objects.
struct StripFields {
    Block* b2619 = nullptr;
    Raw* f1 = nullptr;     // first flag run, 62 bytes
    Raw* f2 = nullptr;     // second flag run, 8 bytes
    Raw* idx = nullptr;    // track number run, 4 bytes
    Raw* six = nullptr;    // group number run, 6 bytes
    Raw* fader = nullptr;  // fader run, 33 bytes
    Raw* lane = nullptr;   // first lane run, 30 bytes
    Raw* tail = nullptr;   // group name run
};
StripFields strip_parts(Block* strip, const std::string& what);

std::int32_t i32(BytesView b, std::int64_t o);

// A master's fader, the second value of its fader run, its group's name and number.
struct Vca {
    std::int32_t fader = 0;
    std::int32_t second = 0;
    Bytes group;
    std::uint32_t number = 0;
};
Vca read_vca(Block* strip, const std::string& what);

// Records the mix group `group` numbered `number` (1 to 104) on the master's strip.
void assign(Block* strip, BytesView group, std::uint32_t number, const std::string& what);

// The track values of a new VCA master.
struct Values {
    Bytes name;
    Bytes tid;               // 12 bytes
    unsigned shown = 0;      // its number among the shown tracks, 1 to 255
    std::uint32_t idx210 = 0;  // its number from 1
    unsigned n = 0;          // its number from 0
    int vol = 0;             // tenths of a dB
};
// Rewrites the template's five blocks in place for the new master; its name-list entry.
Bytes rewrite(const Bytes& entry, const templatelib::Blocks& blocks, const Values& V, const std::string& what);

// The kinds given with VCA masters taught (kind 9, strip 0x261f, after every other kind).
tracklists::Kinds taught(const tracklists::Kinds& kinds = tracklists::Kinds());

// What adding a VCA master did.
struct Added {
    int n = 0;  // IN's tracks; the master is track n + 1
    Bytes name;
    Bytes tid;
    int vol = 0;
    std::vector<std::string> changed;
    std::string templ;
};
// The session file with the VCA master `name` at `vol` tenths of a dB as its last track; IN's
// lists are read with the kinds given and VCA masters.
std::pair<Bytes, Added> add_vca(BytesView raw_in, const Bytes& name, double vol,
                                const tracklists::Kinds& kinds = tracklists::Kinds());

// One VCA master of a session as `read` lists it.
struct Master {
    Bytes name;
    Vca vca;
};
// The VCA masters of a whole session file as stored, in file order.
std::vector<Master> read(BytesView raw);

// The fader of a "vol:" argument's text in decibels, in tenths rounded half to even; none when
// the text is not a finite number.
std::optional<double> parse_db(const std::string& text);

// The addvca tool: args with the program's name first; the exit status.
int main(const std::vector<std::string>& args);

}  // namespace addvca
