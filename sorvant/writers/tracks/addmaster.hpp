#pragma once
// The master fader adder: appends one stereo master fader track, with its fader set, from the
// blocks of a master track, as a session's last track, with every session list and the offset
// index in step; the reader of a session's master fader; and the command that adds one to a
// file and proves the result.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/blocks.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/session/templatelib.hpp"
#include "sorvant/writers/tracks/templatetrack.hpp"

namespace addmaster {

using blocks::SLOTS;
using common::Bytes;
using ptxtree::Block;
using ptxtree::Raw;

// In the master strip's run of counters and GUIDs: where the counters begin, and the u16
// count just before the ten GUIDs.
inline constexpr std::size_t COUNTERS_AT = 6;
inline constexpr std::size_t GUID_AT = 89;
// The fader at the bottom (minus infinity), and the range any other fader lies in, in tenths
// of a dB; the most the first fader place holds.
inline constexpr int BOTTOM = -1440;
inline constexpr int LOWEST = -1200;
inline constexpr int HIGHEST = 120;
inline constexpr int FIRST_PLACE_TOP = 60;

// ---- the template -------------------------------------------------------------------------------

// The stored set: the name-list entry, the blocks 0x251a, 0x251a, 0x210b, 0x261d, 0x2589 (new
// objects, the caller's own) and the label of its source.
using templatetrack::Template;
// Decoded and checked afresh; only width 2 is taught.
Template template_(int width);

// ---- the strip ----------------------------------------------------------------------------------

// The places of a master strip's per-track fields (its run after the 0x260d holds counters and
// GUIDs), and its fader's: the tree's own runs.
struct StripParts : templatetrack::StripParts {
    Raw* r1029 = nullptr;  // the fader at +1, +74, +87
    Raw* lane = nullptr;   // the volume lane: the fader at +26, then 6 bytes a breakpoint
};
// Finds them, refusing a strip of any other layout; changes nothing.
StripParts strip_parts(Block* strip, const std::string& what);

// ---- the rewrite --------------------------------------------------------------------------------

struct Values : templatetrack::Values {
    int vol = 0;
};
// Sets every per-track field of the template's five blocks (edited in place) from V; the new
// name-list entry and the strip's places.
std::pair<Bytes, StripParts> rewrite(const Bytes& entry, const templatelib::Blocks& blocks, int width, const Values& V,
                                     const std::string& what);

// ---- the adder and the reader -------------------------------------------------------------------

struct Info : templatetrack::Added {
    Bytes name;
    int width = 2;
    int vol = 0;
};

// The session file with the master appended, its fader at vol tenths of a dB. Raises Refuse;
// raw_in is never changed.
std::pair<Bytes, Info> add_master(const Bytes& raw_in, const Bytes& new_name, int width = 2, int vol = 0);
// The same on a session held in memory; a refusal leaves it as it was.
Info add_master(ptxtree::Held& s, const Bytes& new_name, int width = 2, int vol = 0);

// The last track's name and fader when it is a master fader; none when it is no master.
// Raises Refuse on a master of another layout or with fader places that disagree.
struct Master {
    Bytes name;
    int fader = 0;
    bool operator==(const Master&) const = default;
};
std::optional<Master> read_master(const Bytes& raw);
std::optional<Master> read_master(const ptxtree::Tree& tree);

// ---- the command --------------------------------------------------------------------------------

// The fader of a --vol value: tenths of a dB, or the sentence that refuses the value.
struct VolArg {
    int tenths = 0;
    std::string error;
};
VolArg parse_vol(const std::string& text);
// The eight checks on OUT read back.
std::vector<blocks::Check> check_out(ptxtree::Tree& tree, const Bytes& back, const Bytes& written, const Info& info);
// addmaster IN OUT NAME [--vol DB] [--manifest FILE] | addmaster --read FILE; the exit status.
int main(const std::vector<std::string>& argv);

}  // namespace addmaster
