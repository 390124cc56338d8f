#pragma once
// The project text and its block tree: tokens, blocks, lines and the order of their parts.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sorvant/project/sorvant_records.hpp"

namespace sorvant {

// ---- the project text and its block tree ----------------------------------------------------

struct Node;
using NodePtr = std::shared_ptr<Node>;
using Tokens = std::vector<std::string>;
// A line of tokens, one object held both in a block's lines and in its order of parts.
using Line = std::shared_ptr<Tokens>;
using Notes = std::shared_ptr<std::vector<std::string>>;

// One entry of a block's order of parts: a line ("L") or a child block ("K").
struct SeqItem {
    Line line;
    NodePtr kid;
    char mark() const { return line ? 'L' : 'K'; }
};

struct Node {
    std::string tag;
    Tokens args;
    std::vector<Line> lines;
    std::vector<NodePtr> kids;
    std::vector<SeqItem> seq;
    Notes notes = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<FxInfo> fxinfo;  // a plug-in block's annotation, once its chain is annotated

    Node() = default;
    explicit Node(const Tokens& toks);
    // Frees the blocks below without recursion, so a tree of any depth goes safely.
    ~Node();
    Node(const Node&) = default;
    Node(Node&&) = default;
    Node& operator=(const Node&) = default;
    Node& operator=(Node&&) = default;

    // The tokens after the key of the first own line whose first token is key.
    std::optional<Tokens> first(std::string_view key) const;
    // Those of every such line, in file order.
    std::vector<Tokens> all(std::string_view key) const;
    // The direct child blocks of that tag, in file order.
    std::vector<NodePtr> children(std::string_view tag) const;

    void add_line(Line l);
    void add_kid(NodePtr k);
};

Tokens tokens(std::string_view line);
// The whole project text (UTF-8) to its root block; refuses a text that is not one
// readable REAPER project.
NodePtr parse_rpp(std::string_view text);

// A text that is not valid UTF-8, with the decoder's description of the fault.
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// The file's text as UTF-8, a byte-order mark at its start dropped; DecodeError for bytes
// that are not UTF-8, std::system_error for a file that cannot be read.
std::string read_project_text(const std::string& path);

}  // namespace sorvant
