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
#include "container/addtrack.hpp"
#include "container/ptxtree.hpp"

namespace tool_frame {

using addtrack::Check;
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
// positional; every other word that begins with "--" is ignored. None when "--manifest" is
// the last word.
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
};

// The whole run; the exit status: 0 written and every check passed, 1 refused or a check
// failed (no OUT), 2 wrong arguments or a clash of files.
int run(const Tool& tool, const std::vector<std::string>& argv, std::ostream& out);

// The track adders' check that the new track id stands 9 times in plain2, the 0x1014 id once
// and each GUID once.
Check ids_check(BytesView plain2, BytesView tid, BytesView cid, const std::vector<Bytes>& guids);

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
