#pragma once
// The audio track adder: appends empty mono or stereo audio tracks, each after the last, to a
// session that holds audio tracks only or none, reads the written session back and checks it.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/blocks.hpp"
#include "sorvant/writers/clips/addclip.hpp"
#include "sorvant/writers/tracks/addtrack2.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/session/trackrows.hpp"

namespace addtracks {

using common::Bytes;
using common::BytesView;
using ptxtree::Block;
using ptxtree::Raw;
using ptxtree::Tree;
namespace A2 = addtrack2;

// ---- module values ------------------------------------------------------------------------------

// The width words: "mono" 1, "stereo" 2.
extern const std::map<std::string, int> WIDTHS;
// The u32 at +48 of 0x201f's 108-byte run: 5 in a session that never held a track.
struct First201f {
    std::size_t at;
    Bytes old_value;
    Bytes new_value;
};
extern const First201f FIRST_201F;
// The last run of 0x2587 > 0x2551 > 0x258b > 0x2553: as opened, and after a track is added.
extern const std::pair<Bytes, Bytes> ADDED_2553;

// The track rows and their reader (sorvant/session/trackrows.hpp).
using trackrows::List258a;
using trackrows::read_258a;
using trackrows::Track;
using trackrows::InputPath;
using trackrows::Small;
using trackrows::leading_inputs;
using trackrows::choose_input;
using trackrows::Lay1014;
using trackrows::lay_1014;
using trackrows::listed;
using trackrows::same;

// ---- track patterns ---------------------------------------------------------------------------------

// The name-list entry and the 7 or 8 blocks of one empty audio track of a width.
struct Pattern {
    Bytes entry;
    std::vector<Block*> blocks;  // the blocks given (owned by the caller or by `owned`)
    std::string what;
    int width;
    Bytes name;
    Bytes tid;
    A2::Blocks owned;
    Pattern(Bytes entry, std::vector<Block*> blocks, std::string what, int width);
};
// The template of a width, decoded and checked afresh.
Pattern template_(int width);

// ---- the new track rewrite ---------------------------------------------------------------------------

struct Values {
    Bytes name;
    Bytes tid;
    unsigned shown = 0;
    Bytes cid;
    unsigned ch = 0;
    InputPath path;
    std::vector<std::uint32_t> counters;
    std::vector<Bytes> guids;
    std::uint32_t ord = 0;
    std::uint32_t idx210 = 0;
    std::vector<Bytes> folder;
    unsigned n = 0;
};
struct Built {
    Bytes entry;
    A2::Blocks blocks;
    A2::StripFields s;
};
Built rewrite(const Pattern& E, const Values& V);

// ---- what every new last track changes (the audio and the aux track adders) ------------------------

// IN's tracks' counters renumbered as a save does (refusing "the counters would run out"); the
// new track's ten.
std::vector<std::uint32_t> renumber_counters(Small& S, std::vector<std::string>& changed);
// Refuses a new strip whose output path reference names no path of IN's I/O setup.
void check_output_paths(Small& S, Block* strip);
// The new last track's name-list entry and its two 0x251a into the name list.
void join_name_list(Small& S, const Bytes& entry, A2::BlockPtr a1, A2::BlockPtr a2, std::vector<std::string>& changed);
// Its 0x210b, strip and 0x2589 into their lists, the newest-track flags moved to it, the <ALL>
// group extended, the first-track run of 0x201f and the 0x2553 run (its line ending in note).
void join_rest(Small& S, A2::BlockPtr b210b, A2::BlockPtr strip, A2::BlockPtr b2589, const std::string& note,
               std::vector<std::string>& changed);

// A session's first track: the run of 0x201f an empty session holds set as a session with
// tracks holds it (nothing when n, the tracks before, is not 0).
void settle_first_track(Tree& tree, int n, std::vector<std::string>& changed);
// The last run of 0x2587 > 0x2551 > 0x258b > 0x2553 set to six zero bytes, as a track added
// leaves it; whether it changed.
bool settle_2553(Tree& tree);

// The new last track's blocks that the offset index names; b1014 and lanes only for an audio
// track, whose 0x1015 and 0x1054 entries gain them.
struct NewIndex {
    Block* a1 = nullptr;     // the new 0x251a of the first set
    Block* a2 = nullptr;     // and of the second
    Block* strip = nullptr;  // the new strip, its 0x261b and that one's 0x2627
    Block* b261b = nullptr;
    Block* b2627 = nullptr;
    Block* b1014 = nullptr;
    std::vector<Block*> lanes;
    std::string hint;  // what the refusal of a count other than 7 adds to its sentence
};
struct IndexPass {
    blocks::Model out;
    int renumbered = 0;  // entries moved from track n's number to n + 1's
};
// The new index from IN's (`entries`, changed in place): the lists' entries given the new
// blocks, the entries on track n's number moved to n + 1 (seven after an audio track, any
// number after an aux), and the new track's own entries after track n's. Raises Refuse where
// an entry is missing, doubled or names other blocks.
IndexPass new_track_index(blocks::Model& entries, const Small& S, const NewIndex& t);

// ---- the adder ----------------------------------------------------------------------------------------

struct Added {
    std::string label;
    std::int64_t offset;
    int blocks;
};
struct TrackLog {
    int serial = 0;
    int n = 0;
    Bytes name;
    int width = 1;
    Bytes tid;
    Bytes cid;
    std::vector<Bytes> guids;
    InputPath path;
    std::vector<std::uint32_t> counters;
    std::vector<std::string> changed;
    std::string own;
    std::string templ;
    std::vector<Added> added;
    int blocks_in = 0;
    int blocks_added = 0;
    std::vector<Bytes> folder;
    unsigned ch = 0;
};

using Spec = std::pair<Bytes, int>;  // (name as UTF-8 bytes, width)

// What new_ids2 counts of a session's ids, answered by an index of them.
templatelib::CountIds counted_by(const addclip::Ids& ids);

// One track added to raw_in, its GUIDs drawn from `seed` (raw_in's digest where none is given)
// and its name.
std::pair<Bytes, TrackLog> add_one(const Bytes& raw_in, const Bytes& new_name, int width, int serial,
                                   const std::optional<Bytes>& seed = std::nullopt);
// Each track added through the session's bytes: every add_one parses what the one before wrote,
// and draws its GUIDs from the digest of raw, the bytes the call was given, and its name.
std::pair<Bytes, std::vector<TrackLog>> add_tracks(const Bytes& raw, const std::vector<Spec>& specs);
// The same tracks added to a session held in memory, the tree handed from one track to the next
// and written once, after the last; the session's bytes come out as add_tracks writes them, and
// the places of the blocks each track added are those they take in them. The write begins the
// digest of what it wrote.
std::vector<TrackLog> add_tracks(ptxtree::Held& s, const std::vector<Spec>& specs);
Spec parse_spec(const std::string& s);

// ---- read-back check, manifest and command line --------------------------------------------------------

using blocks::Check;
struct CheckResult {
    std::vector<Check> checks;
    Bytes raw2;
    ptxtree::TreePtr tree2;
};
CheckResult check_out(const Bytes* raw_in, const Bytes& out, const std::string& dst, const std::vector<Spec>& specs,
                      const std::vector<TrackLog>& logs);
// The checks of check_out on a session read back (`back` its stored bytes, `plain2` the same
// unscrambled, `t2` what a parse of them gives), against the bytes written.
std::vector<Check> check_session(Tree& t2, const Bytes& back, BytesView plain2, const Bytes& out,
                                 const std::vector<Spec>& specs, const std::vector<TrackLog>& logs);
std::pair<std::string, bool> manifest_text(const std::string& src, const std::string& dst, const Bytes& raw,
                                           const Bytes& raw2, const Tree& tree2, const std::vector<TrackLog>& logs,
                                           const std::vector<Check>& checks);
int main(const std::vector<std::string>& argv);

}  // namespace addtracks
