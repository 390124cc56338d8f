#pragma once
// What the in-place session tools share: the opening checks of a session (parsed, tiled,
// its offset index and pointer usable, its bytes coming back through the index model), the
// count of bytes two files differ in, labels of tracks in messages, and the developer
// commands' writing of OUT through a temporary file.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/blocks.hpp"
#include "container/ptxtree.hpp"

namespace sessiontool {

using common::Bytes;
using common::BytesView;

struct Opened {
    Bytes plain;  // the unscrambled input; the tree holds its own copy
    std::unique_ptr<ptxtree::Tree> tree;
};

// Unscrambles and parses the session and checks that its leaves tile it (the container's own
// errors pass through); refuses "the pointer or the offset index of IN is not usable", with
// the tree's reason in parentheses where `reason` is set, and "IN does not round-trip through
// the index model" after installing the index model.
Opened open_checked(BytesView raw_in, bool reason);
// The same checks of a session's plain bytes, parsed as they are: the tree.
std::unique_ptr<ptxtree::Tree> plain_checked(BytesView plain, bool reason);
// The same, the tree viewing the bytes rather than copying them (the caller keeps them, unchanged,
// while the tree lives), the body of each top-level block of the content types `runs` one run
// where the offset index lists no place in it: for a reader that reads nothing below those blocks.
ptxtree::TreePtr viewing_checked(BytesView plain, bool reason, std::vector<int> runs);

// A fresh parse of the session, tiled, with the index model installed; refuses "the session
// does not round-trip through the index model" unless the model writes the very same bytes.
ptxtree::TreePtr load(BytesView raw);

// The same checks of a session held in memory, whose tree is as a parse of its bytes gives it.
void held_checked(const ptxtree::Tree& tree);

// The number of positions at which two files of one length differ.
std::size_t differing(BytesView a, BytesView b);

// A stored name as messages quote it: decoded as UTF-8, undecodable bytes as U+FFFD.
std::string quoted(BytesView name);

// The developer commands' writing of OUT: the bytes go to a temporary file beside OUT, are read
// back from it (refusing "OUT read back differs from what was written"), handed to `check`,
// and only then renamed over OUT. A failure at any point (a refusal of `check` included)
// removes the temporary file and leaves whatever stood at OUT as it was.
void write_checked(const std::string& out, const Bytes& bytes, const std::function<void(const Bytes&)>& check);

// A developer command's arguments: the positional ones (those not beginning with "--"), the
// manifest named after the first "--manifest" taken out of them. None where "--manifest" names
// no file.
struct CommandArgs {
    std::vector<std::string> pos;
    std::optional<std::string> manifest;
};
std::optional<CommandArgs> command_args(const std::vector<std::string>& argv);
// Whether OUT, or a manifest that is not empty, is IN by its spelling, a link or another name.
bool over_input(const std::string& in, const std::string& out, const std::optional<std::string>& manifest);
// over_input, and also OUT spelled as IN but for letter case (the two are one file on a volume
// that folds case), the paths made absolute and normalised, links not resolved; prints
// "refusing to write over the source" when so.
bool refused_over_input(const std::string& in, const std::string& out, const std::optional<std::string>& manifest);
// A decimal floating-point number, blanks around it allowed (inf and nan included); none
// for any other text.
std::optional<double> read_double(const std::string& s);
// The head of a command's account: its banner, the not-opened line, and IN's and OUT's names,
// sizes and digests, each followed by an empty line.
std::vector<std::string> account_head(const std::string& banner, const std::string& in, const Bytes& raw,
                                      const std::string& out, const Bytes& written);

// A command's edit of IN into OUT: IN read and edited, OUT written through `write_checked` with
// `check`, and the account's head followed by the edit's log lines, indented. None, with the
// refusal printed ("REFUSED: " and "No file kept."), where the edit or the check refuses.
using Edit = std::function<std::pair<Bytes, std::vector<std::string>>(const Bytes&)>;
std::optional<std::vector<std::string>> edit_file(const std::string& banner, const std::string& in,
                                                  const std::string& out, const Edit& edit,
                                                  const std::function<void(const Bytes&)>& check);
// The account's lines, each ended, in the manifest where one is named and on standard output.
void print_account(const std::vector<std::string>& lines, const std::optional<std::string>& manifest);

}  // namespace sessiontool
