#pragma once
// The frame the developer's session tools (addtrack, addtrack2, addclip) share around their
// edit: arguments, the guard on the files of a run, the checks on IN, writing OUT under
// another name, reading it back, the common read-back checks, the manifest's shape and its
// destinations, and OUT put into place only when every check passed.
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/blocks.hpp"
#include "container/blocks_session.hpp"
#include "container/ptxtree.hpp"

namespace tool_frame {

using blocks::Check;
using common::Bytes;
using common::BytesView;

// The blocks an edit put into the tree, each with its manifest label, in the order put.
using Added = std::vector<std::pair<std::string, ptxtree::Block*>>;

// The blocks under the added blocks, each added block counted too.
int block_count(const Added& added);

struct Args {
    std::vector<std::string> pos;
    std::optional<std::string> manifest;
};
// The positionals and FILE. FILE is the word right after the first "--manifest" and never a
// positional; every other word that begins with "--" is ignored, and every word after a bare
// "--" is a positional (a track named "--- Drums ---"). None when "--manifest" is the last word.
std::optional<Args> parse_args(const std::vector<std::string>& argv);

// The sentence for the first clash among a run's files, compared as files (another spelling,
// a symbolic link or a hard link of one file are that file): OUT that is IN or one of the
// other inputs, FILE that is IN, OUT or one of the other inputs.
std::optional<std::string> clash(const std::string& in, const std::string& out, const std::optional<std::string>& manifest,
                                 const std::vector<std::string>& inputs);

// IN as loaded and proved editable.
struct In {
    Bytes raw;
    Bytes plain;
    ptxtree::TreePtr tree;
    int blocks_in = 0;
};
// OUT as written and read back from disk.
struct Back {
    ptxtree::Places place;
    ptxtree::Findings findings;
    Bytes written;
    Bytes raw2;
    Bytes plain2;
    ptxtree::TreePtr tree2;
};

// One tool inside the frame.
struct Tool {
    std::string usage;
    std::size_t positionals = 0;
    bool more = false;  // positionals is the least count, not the exact one
    // A further test of the positionals (their count already right).
    std::function<bool(const std::vector<std::string>&)> args_ok;
    // The files besides IN that the run reads and must not write over.
    std::function<std::vector<std::string>(const std::vector<std::string>&)> inputs;
    // The edit on IN's tree; raises Refuse. It returns the blocks it added and their count
    // with every block below them.
    std::function<std::pair<Added, int>(In&, const std::vector<std::string>&)> edit;
    // The tool's own read-back checks, appended after the common seven.
    std::function<void(const In&, const Back&, const std::vector<std::string>&, std::vector<Check>&)> recheck;
    // The manifest's lines, the check lines excluded.
    std::function<std::vector<std::string>(const In&, const Back&, const std::vector<std::string>&)> manifest;
    // Sees the path of OUT's bytes as written, before they are read back (tests damage them).
    std::function<void(const std::string&)> written;
};

// The whole run; the exit status: 0 written and every check passed, 1 refused or a check
// failed (no OUT), 2 wrong arguments or a clash of files.
int run(const Tool& tool, const std::vector<std::string>& argv, std::ostream& out);

// ---- the track adders --------------------------------------------------------------------------

// What a track adder's edit made that the frame reads; filled only when the whole edit passed.
struct TrackLog {
    int n = 0;  // IN's tracks; the new track is number n + 1
    Bytes tid;
    Bytes cid;
    std::vector<Bytes> guids;
    blocks::MonoInput path;
    std::vector<std::uint32_t> counters;
    Added added;
    std::vector<std::string> changed;
    int blocks_added = 0;
};

// A track adder: IN OUT NAME. add appends the track named NAME to IN's tree and fills log;
// again tells whether OUT, read afresh, holds it (raising Refuse when it cannot be read), and
// sentence is that check's line. The checks after the common seven: that one, then the ids.
// The caller gives the manifest.
Tool track_tool(std::string usage, const TrackLog& log, std::function<void(In&, const std::string&)> add,
                std::function<bool(const Back&, const std::string&)> again, std::function<std::string(const std::string&)> sentence);

// The track adders' check that the new track id stands 9 times in plain2, the 0x1014 id once
// and each GUID once.
Check ids_check(BytesView plain2, BytesView tid, BytesView cid, const std::vector<Bytes>& guids);

// What the track adders' walk of the offset index needs of IN and of the new track's blocks.
struct TrackIndex {
    int n = 0;  // IN's tracks
    const std::vector<ptxtree::Block*>* set1 = nullptr;  // IN's first set of 0x251a
    ptxtree::Block* set2_last = nullptr;                 // IN's last 0x251a of the second set
    ptxtree::Block* b2519 = nullptr;
    ptxtree::Block* b2624 = nullptr;
    ptxtree::Block* first = nullptr;   // the new 0x251a of the first set
    ptxtree::Block* second = nullptr;  // the new 0x251a of the second set
    ptxtree::Block* strip = nullptr;   // the new 0x261c, its 0x261b and that one's 0x2627
    ptxtree::Block* b261b = nullptr;
    ptxtree::Block* b2627 = nullptr;
    // Each gives the records of the 0x1015, 0x1054 or 0x2624 entry the new block's record.
    std::function<void(std::vector<blocks::Record>&)> in_1015, in_1054, in_2624;
    // Whether an entry is track n's strip entry; raises Refuse for one that is but names
    // other blocks.
    std::function<bool(const blocks::Entry&)> strip_entry;
    std::string strip_kind;  // that entry's name in the refusals
};
// The new index: each entry of entries, its records given the new blocks' or renumbered from
// track n to n + 1 in place, and after track n's 0x251a and strip entries the new track's.
// Raises Refuse when an entry the new track joins is missing, doubled or names other blocks.
blocks::Model track_index(blocks::Model& entries, const TrackIndex& t);
// Installs the new index out in the tree; the line that says what changed.
std::string install_track_index(ptxtree::Tree& tree, const blocks::Model& entries, const blocks::Model& out,
                                std::size_t refs_before, int n);

// ---- manifest pieces ---------------------------------------------------------------------------

// "source   IN" and its bytes, blocks and digest.
std::vector<std::string> source_lines(const std::string& src, const In& in);
// "written  OUT" and its bytes, blocks and digest as read back.
std::vector<std::string> written_lines(const std::string& dst, const Back& back);
// One line per added block: label padded to width, its place in OUT, its block count.
std::vector<std::string> added_lines(const Added& added, const ptxtree::Places& place, int width);
// The RECOMPUTED BY THE TREE section. A size finding of a block IN did not have shows
// new_mark, or no line when new_mark is empty.
std::vector<std::string> recomputed_lines(const Back& back, const std::string& heading, const std::string& new_mark);
// A name's bytes decoded as UTF-8 (bad sequences replaced) in quoted text form.
std::string quoted(BytesView name);

}  // namespace tool_frame
