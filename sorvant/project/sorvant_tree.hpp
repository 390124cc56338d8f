#pragma once
// The project text and its block tree: tokens, blocks, lines and the order of their parts.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sorvant/project/sorvant_records.hpp"

namespace sorvant {

// ---- the project text and its block tree ----------------------------------------------------

struct Node;
using NodePtr = std::shared_ptr<Node>;
// A line's tokens as strings of their own.
using Tokens = std::vector<std::string>;
using Notes = std::shared_ptr<std::vector<std::string>>;

// The tokens of one line: views into text a TokenStore holds.
class LineTokens {
public:
    using value_type = std::string_view;
    using const_iterator = const std::string_view*;
    using iterator = const_iterator;

    LineTokens() = default;
    LineTokens(const std::string_view* first, std::size_t n) : first_(first), n_(n) {}

    std::size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    const std::string_view& operator[](std::size_t k) const { return first_[k]; }
    const std::string_view& front() const { return first_[0]; }
    const std::string_view& back() const { return first_[n_ - 1]; }
    const_iterator begin() const { return first_; }
    const_iterator end() const { return first_ + n_; }
    // The tokens from the k-th on, as strings.
    Tokens copy(std::size_t from = 0) const;
    bool operator==(const Tokens& toks) const { return std::equal(begin(), end(), toks.begin(), toks.end()); }

private:
    friend class Line;
    const std::string_view* first_ = nullptr;
    std::size_t n_ = 0;
};

// A line of a block: a handle to its tokens, read as (*line)[k] or line->size(); the empty
// handle is no line. It holds nothing: the node's store keeps what it points into.
class Line {
public:
    Line() = default;
    Line(std::nullptr_t) {}
    explicit Line(LineTokens t) : t_(t) {}

    const LineTokens& operator*() const { return t_; }
    const LineTokens* operator->() const { return &t_; }
    explicit operator bool() const { return t_.first_ != nullptr; }
    bool operator==(const Line& o) const { return t_.first_ == o.t_.first_ && t_.n_ == o.t_.n_; }

private:
    LineTokens t_;
};

// What the lines of a tree point into: the texts it holds and the token views of its lines,
// appended to and never moved.
class TokenStore {
public:
    TokenStore() = default;
    TokenStore(const TokenStore&) = delete;
    TokenStore& operator=(const TokenStore&) = delete;

    // Holds the text whole; the view is of the held text.
    std::string_view hold(std::string text);
    // A line of these views, which point into text this store holds or keeps.
    Line line(std::span<const std::string_view> views);
    // A line of copies of these tokens.
    Line copy(const Tokens& toks);
    // A line of the tokens of text, which this store holds: walked straight into its room
    // where that room holds text.size() views, else through spare.
    Line tokens_of(std::string_view text, std::vector<std::string_view>& spare);
    // Keeps another store as long as this one.
    void keep(std::shared_ptr<const TokenStore> other);

private:
    std::string_view* room(std::size_t n);
    std::string_view chars(std::string_view s);

    std::vector<std::unique_ptr<std::string>> texts_;
    std::vector<std::unique_ptr<std::string_view[]>> views_;
    std::size_t views_size_ = 0, views_used_ = 0;
    std::vector<std::unique_ptr<char[]>> chars_;
    std::size_t chars_size_ = 0, chars_used_ = 0;
    std::vector<std::shared_ptr<const TokenStore>> kept_;
};

// One entry of a block's order of parts: a line ("L") or a child block ("K").
struct SeqItem {
    Line line;
    NodePtr kid;
    char mark() const { return line ? 'L' : 'K'; }
};

// A block's lines and child blocks in file order, as SeqItems.
class Parts {
public:
    class iterator {
    public:
        using value_type = SeqItem;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        SeqItem operator*() const;
        iterator& operator++();
        iterator operator++(int) {
            iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const iterator& o) const { return at_ == o.at_; }

    private:
        friend class Parts;
        const Node* n_ = nullptr;
        std::size_t at_ = 0, line_ = 0, kid_ = 0;
    };
    explicit Parts(const Node& n) : n_(&n) {}
    iterator begin() const;
    iterator end() const;
    std::size_t size() const;
    bool empty() const { return size() == 0; }

private:
    const Node* n_;
};

struct Node {
    std::string tag;
    Tokens args;
    std::vector<Line> lines;
    std::vector<NodePtr> kids;
    // Its "|" lines; the parsed blocks that have none share one empty list, read only.
    Notes notes = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<FxInfo> fxinfo;  // a plug-in block's annotation, once its chain is annotated
    // What its lines point into; shared by the nodes of one parsed tree.
    std::shared_ptr<TokenStore> store;

    Node() = default;
    explicit Node(const Tokens& toks);
    // A block of the other's tag, arguments and notes, whose lines point where the other's do,
    // with no parts yet.
    static NodePtr like(const Node& other);
    // This block made like the other so, its parts dropped (the room they had is kept).
    void become_like(const Node& other);
    // Frees the blocks below without recursion, so a tree of any depth goes safely.
    ~Node();
    Node(const Node&) = default;
    Node(Node&&) = default;
    Node& operator=(const Node&) = default;
    Node& operator=(Node&&) = default;

    // The tokens after the key of the first own line whose first token is key.
    std::optional<Tokens> first(std::string_view key) const;
    // Those tokens as views of the line, which live as long as the node's store.
    std::optional<LineTokens> line(std::string_view key) const;
    // Whether some own line's first token is key.
    bool holds(std::string_view key) const;
    // Those of every such line, in file order.
    std::vector<Tokens> all(std::string_view key) const;
    // The direct child blocks of that tag, in file order.
    std::vector<NodePtr> children(std::string_view tag) const;

    // Its lines and child blocks in file order.
    Parts parts() const { return Parts(*this); }
    // Lines and child blocks made anew from these parts, in their order.
    void set_parts(std::span<const SeqItem> parts);
    // Room for this many more lines and child blocks.
    void reserve_parts(std::size_t nlines, std::size_t nkids);

    // A line whose tokens live in this node's store, or in one it keeps.
    void add_line(Line l);
    // A line of copies of these tokens.
    void add_line(const Tokens& toks);
    // A line of copies of these tokens in this node's store, not yet one of its lines.
    Line make_line(const Tokens& toks);
    // A line of these views, not yet one of its lines: they point into text its store holds
    // or keeps, or into text that outlives it.
    Line make_line(std::span<const std::string_view> views);
    void add_kid(NodePtr k);
    // Keeps what the other node's lines point into, for lines of it this node takes.
    void keep(const Node& other);

    // A node whose notes are still to be set.
    struct Blank {};
    explicit Node(Blank) : notes() {}

private:
    friend class Parts;
    friend NodePtr parse_rpp(std::string text);
    TokenStore& own_store();
    // The order of parts, one a part: 1 for a line, 0 for a child block. Bytes, not bits: a
    // parse appends one for each line of the project and a block takes its own as they stand.
    std::vector<std::uint8_t> order_;
};

// Inline: an item's reading looks up a dozen keys, most of them words the compiler then compares
// whole at once.
inline std::optional<LineTokens> Node::line(std::string_view key) const {
    for (const Line& l : lines) {
        // Its length and first byte are looked at before the rest, which most other keys of a
        // block differ in.
        if (l->empty()) continue;
        const std::string_view k = (*l)[0];
        if (k.size() == key.size() && (key.empty() || (k[0] == key[0] && k == key)))
            return LineTokens(l->begin() + 1, l->size() - 1);
    }
    return std::nullopt;
}

inline bool Node::holds(std::string_view key) const { return line(key).has_value(); }

// Inline: a block's parts are walked for every item of several takes.
inline SeqItem Parts::iterator::operator*() const {
    if (n_->order_[at_]) return SeqItem{n_->lines[line_], nullptr};
    return SeqItem{nullptr, n_->kids[kid_]};
}

inline Parts::iterator& Parts::iterator::operator++() {
    if (n_->order_[at_]) ++line_;
    else ++kid_;
    ++at_;
    return *this;
}

inline Parts::iterator Parts::begin() const {
    iterator it;
    it.n_ = n_;
    return it;
}

inline Parts::iterator Parts::end() const {
    iterator it;
    it.n_ = n_;
    it.at_ = size();
    return it;
}

inline std::size_t Parts::size() const { return n_->order_.size(); }

Tokens tokens(std::string_view line);
// The whole project text (UTF-8) to its root block, which holds the text; refuses a text that
// is not one readable REAPER project.
NodePtr parse_rpp(std::string text);

// A text that is not valid UTF-8, with the decoder's description of the fault.
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// The file's text as UTF-8, a byte-order mark at its start dropped; DecodeError for bytes
// that are not UTF-8, std::system_error for a file that cannot be read.
std::string read_project_text(const std::string& path);

}  // namespace sorvant
