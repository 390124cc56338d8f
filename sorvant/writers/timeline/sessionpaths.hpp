#pragma once
// The folder lists of a session: the session's folder in each audio track (0x200b), its
// save history (0x2067) and its bounce settings (0x204b). Finding, encoding and splicing
// them, reading them back, and making a written session's lists name its own folder.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/blocks.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/files/volpath.hpp"

namespace sessionpaths {

using blocks::Refuse;
using common::Bytes;
using common::BytesView;
using ptxtree::Raw;
using ptxtree::Tree;

// The longest counted string a reader takes, and the most strings of a found list.
inline constexpr std::size_t MAX_STR = 1024;
inline constexpr std::uint32_t MAX_NAMES = 64;

// A counted string at offset i: (its bytes, the offset after it); nothing when it does not
// fit in d or is longer than MAX_STR.
std::optional<std::pair<Bytes, std::size_t>> cstr(BytesView d, std::size_t i);

// One folder list found: the offset of its count, its strings (the root first), and the
// offset just after its last string.
struct Found {
    std::size_t start = 0;
    std::vector<Bytes> names;
    std::size_t end = 0;
    bool operator==(const Found&) const = default;
};

// A drive string: one ASCII letter, a colon and a backslash.
bool is_drive(BytesView s);
// Every folder list in d, in order: a count of 1 to MAX_NAMES whose first string is a drive
// or one of roots, and that many readable strings.
std::vector<Found> lists(BytesView d, const std::vector<Bytes>& roots = {});
// The count and the counted strings of a list (no name string after them).
Bytes put(const std::vector<Bytes>& names);
// The runs directly inside every block of the content type: depth first from the end of
// the file, each block before its descendants. The tree's own runs.
std::vector<Raw*> runs(const Tree& tree, int ctype);

// Replaces [start, end) of a run's bytes by the new bytes; offsets count in the bytes as
// they were before the call. The edits must not overlap.
struct Edit {
    std::size_t start = 0;
    std::size_t end = 0;
    Bytes bytes;
    auto operator<=>(const Edit&) const = default;
};
void rewrite(Raw& run, std::vector<Edit> edits);

// The strings joined with one backslash, then each pair of backslashes made one.
Bytes joined(const std::vector<Bytes>& names);
// (content type, folder) of each list in the 0x200b, 0x2067 and 0x204b blocks of a stored
// session, in that order.
std::vector<std::pair<int, Bytes>> show(BytesView stored, const std::vector<Bytes>& roots = {});

// The three kinds of list made to name outdir and the session name, outdir's place named as
// `system` names it; (new bytes, one log line). The input bytes are left as they are.
std::pair<Bytes, std::vector<std::string>> set_paths(const Bytes& raw, const std::string& outdir,
                                                     const std::string& name,
                                                     const std::string& system = volpath::own_system());
// The same on bytes handed over: they become the plain bytes the writer's tree views, and go
// before the written session is read back.
std::pair<Bytes, std::vector<std::string>> set_paths(Bytes&& raw, const std::string& outdir, const std::string& name,
                                                     const std::string& system = volpath::own_system());

// The same, `also` given what the read-back read once it holds up: the plain bytes written and
// the tree a parse of them gives, before they go (a later reader of the session need not parse
// it again).
std::pair<Bytes, std::vector<std::string>> set_paths(Bytes&& raw, const std::string& outdir, const std::string& name,
                                                     const std::function<void(Tree&, BytesView)>& also,
                                                     const std::string& system = volpath::own_system());

// The same on the plain bytes of a session and the tree a parse of them gives, its runs viewing
// them (a writer's reading of what it wrote), or that tree edited since: the session is not
// parsed again. Both go before the written session is scrambled. `last`, where given, is what
// the tree was last written to, as its write takes it (Tree::serialize_settled).
std::pair<Bytes, std::vector<std::string>> set_paths(Bytes&& plain, std::shared_ptr<Tree> parsed,
                                                     const std::string& outdir, const std::string& name,
                                                     const std::function<void(Tree&, BytesView)>& also,
                                                     const std::string& system = volpath::own_system(),
                                                     BytesView last = {});

// The diagnostic command: sessionpaths --show FILE.zud
int main(const std::vector<std::string>& argv);

}  // namespace sessionpaths
