/*
 * Reads the text of a REAPER project into a tree of nodes and builds on that tree the Plan the
 * rest of the program works from. Text is checked as UTF-8, then cut into lines and blocks whose
 * tokens are views into one shared store, so a node must hold that store for as long as its lines
 * are read. The Plan's constructor walks the tree, gathers notes and lines about what is not
 * carried over, and may build itself a second time once it knows which hidden tracks were of no
 * use. A hash table beside the plan holds the kind of each such line. Rate counting and the mix
 * specification work on a finished plan, and output goes to the sinks a run names or else to the
 * process's own streams.
 */
#include "sorvant/project/sorvant.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <locale.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <regex>
#include <stdexcept>
#include <system_error>
#include <typeinfo>
#include <unistd.h>

#include "common/env.hpp"
#include "common/exe_folder.hpp"
#include "common/faults.hpp"
#include "common/files.hpp"
#include "common/rpp_tokens.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/files/audiohead.hpp"
#include "sorvant/files/filestat.hpp"
#include "sorvant/files/srconv.hpp"
#include "sorvant/files/workdirs.hpp"

namespace fs = std::filesystem;

namespace sorvant {

using common::cfmt;
using common::repr_text;

// ---- output -------------------------------------------------------------------------------

namespace {

// Writes all of the bytes to the descriptor.
void write_all(int fd, std::string_view s) {
    // A write may take fewer bytes than it was given, so done moves on by what each call took and
    // the next call starts there. A call broken off by a signal wrote nothing: the stop request is
    // looked at, then the same bytes are tried again.
    std::size_t done = 0;
    while (done < s.size()) {
        ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                workdirs::check_stop();
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "cannot write the output");
        }
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

// Copies each valid run whole and puts one '?' for the byte that ends it, then goes on from the
// byte after. The three bytes 'a', 0xff, 'b' come out as "a?b"; a broken sequence of several bytes
// can give several marks, one for each byte that begins nothing valid.
std::string printable_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t end = common::valid_utf8_end(text, i);
        out.append(text.substr(i, end - i));
        if (end == text.size()) break;
        out += '?';
        i = end + 1;
    }
    return out;
}

void FdSink::write(std::string_view text) {
    workdirs::check_stop();
    // Valid UTF-8 goes out as it stands, with no copy made of it.
    if (common::is_valid_utf8(text)) write_all(fd_, text);
    else write_all(fd_, printable_utf8(text));
}

// Leaves out the check that write makes, so the caller answers for the text being valid UTF-8: the
// bytes go to the descriptor just as they are.
void FdSink::write_valid(std::string_view text) {
    workdirs::check_stop();
    write_all(fd_, text);
}

namespace {
// The process's own two streams: a sink that holds only its descriptor.
FdSink& std_out() {
    static FdSink s(1);
    return s;
}
FdSink& std_err() {
    static FdSink s(2);
    return s;
}
}  // namespace

Sink& out(const Run& run) { return run.out ? *run.out : std_out(); }
Sink& err(const Run& run) { return run.err ? *run.err : std_err(); }
// Hands back the sink that was in effect, which is the process's own stream where the run had
// none, so a caller can pass the result in again later to restore the output. The old sink is read
// before run.out changes; the other way round would return the new one.
Sink* set_out(Run& run, Sink* s) {
    Sink* old = &out(run);
    run.out = s;
    return old;
}
Sink* set_err(Run& run, Sink* s) {
    Sink* old = &err(run);
    run.err = s;
    return old;
}

void print(const Run& run, std::string_view text) {
    out(run).write(text);
    out(run).flush();
}

void print(const Run& run, const common::TextBlocks& text) {
    Sink& sink = out(run);
    // Blocks for which shown holds skip the check for valid UTF-8, the others go through write,
    // which mends them. The flush comes once, after the last block.
    for (std::size_t k = 0; k < text.blocks(); ++k) {
        if (text.shown(k)) sink.write_valid(text[k]);
        else sink.write(text[k]);
    }
    sink.flush();
}

void print_line(const Run& run, std::string_view text) {
    // The line end is joined to the text first so that the sink gets both in a single write.
    std::string s(text);
    s += '\n';
    out(run).write(s);
    out(run).flush();
}

std::string error_kind(const std::exception& e) {
    // typeid on a reference to a polymorphic class gives the type that was thrown, not
    // std::exception. The demangler allocates its result with malloc, hence the free, which does
    // nothing for a null pointer; where it fails, the mangled name is used instead.
    const char* mangled = typeid(e).name();
    int status = 0;
    char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && d) ? d : mangled;
    std::free(d);
    return name;
}

std::string fault_text(const std::exception& e) {
    // Faults the system reported have words of their own and are given without a type name; any
    // other becomes its type, a colon and its message.
    if (auto words = common::system_fault_words(e)) return *words;
    return error_kind(e) + ": " + e.what();
}

// ---- the project text and its block tree ----------------------------------------------------

Tokens LineTokens::copy(std::size_t from) const {
    Tokens out;
    // A start at or past the end gives an empty list, and the test also keeps n_ - from below from
    // wrapping round.
    if (from >= n_) return out;
    out.reserve(n_ - from);
    for (std::size_t k = from; k < n_; ++k) out.emplace_back(first_[k]);
    return out;
}

namespace {
// The views of a line of no tokens point here, so its handle is still a line.
const std::string_view NO_TOKENS[1];
// Views and bytes are taken from blocks that double from the first size to the last: a node
// made outside a parse holds a few lines, a parsed tree millions.
constexpr std::size_t FIRST_BLOCK = 16, LAST_BLOCK = 4096;
}  // namespace

// Each text lives behind its own pointer because a short string keeps its characters inside the
// string object: if texts_ held the strings directly, growing it would move them and leave the
// views already handed out pointing at freed memory.
std::string_view TokenStore::hold(std::string text) {
    texts_.push_back(std::make_unique<std::string>(std::move(text)));
    return *texts_.back();
}

// Gives n views in a row from the newest block. Starting from a size of 0 the blocks run 16, 32,
// 64 and so on up to 4096 views, and a request for 5000 gets a block of 5000. What was left of the
// block before is not used again, and no block is moved, so places handed out earlier stay good.
std::string_view* TokenStore::room(std::size_t n) {
    if (views_.empty() || n > views_size_ - views_used_) {
        views_size_ = std::max(n, std::clamp(views_size_ * 2, FIRST_BLOCK, LAST_BLOCK));
        // The room is left as it is for now: whoever asked for it writes the views before they are
        // read.
        views_.push_back(std::make_unique_for_overwrite<std::string_view[]>(views_size_));
        views_used_ = 0;
    }
    std::string_view* at = views_.back().get() + views_used_;
    views_used_ += n;
    return at;
}

std::string_view TokenStore::chars(std::string_view s) {
    // An empty text needs no bytes, so it takes nothing from a block.
    if (s.empty()) return {};
    if (chars_.empty() || s.size() > chars_size_ - chars_used_) {
        // The same growth as room, counted in bytes: from 256 up to 65,536, or the text's own
        // length where that is more.
        chars_size_ = std::max(s.size(), std::clamp(chars_size_ * 2, FIRST_BLOCK * 16, LAST_BLOCK * 16));
        chars_.push_back(std::make_unique_for_overwrite<char[]>(chars_size_));
        chars_used_ = 0;
    }
    char* at = chars_.back().get() + chars_used_;
    std::memcpy(at, s.data(), s.size());
    chars_used_ += s.size();
    return {at, s.size()};
}

// Copies the views, not the characters they point at. Those must lie in this store or in one it
// keeps, or the line outlives its text.
Line TokenStore::line(std::span<const std::string_view> views) {
    if (views.empty()) return Line(LineTokens(NO_TOKENS, 0));
    std::string_view* at = room(views.size());
    std::copy(views.begin(), views.end(), at);
    return Line(LineTokens(at, views.size()));
}

// Cutting straight into the block saves copying the views. The test leans on a line having no more
// tokens than bytes: with 100 views free, a line of 60 bytes is cut in place and then claims the
// few views it used, while a line of 150 bytes goes through spare first, even if it would have had
// only ten tokens.
Line TokenStore::tokens_of(std::string_view text, std::vector<std::string_view>& spare) {
    // Blocks are taken as line() takes them: the walk goes into the room only where it is
    // sure to fit.
    if (views_.empty() || text.size() > views_size_ - views_used_) {
        common::rpp_token_views(text, spare);
        return line(spare);
    }
    std::string_view* at = views_.back().get() + views_used_;
    const std::size_t n = common::rpp_token_views(text, at);
    if (n == 0) return Line(LineTokens(NO_TOKENS, 0));
    views_used_ += n;
    return Line(LineTokens(at, n));
}

// The characters are copied into this store along with the views, so the line does not depend on
// toks afterwards.
Line TokenStore::copy(const Tokens& toks) {
    std::vector<std::string_view> views;
    views.reserve(toks.size());
    for (const std::string& t : toks) views.push_back(chars(t));
    return line(views);
}

// A store that held itself would have a count that can't reach zero and would stay for good, hence
// the first test. The second keeps a store once however many of its lines are taken over.
void TokenStore::keep(std::shared_ptr<const TokenStore> other) {
    if (other.get() != this && std::find(kept_.begin(), kept_.end(), other) == kept_.end())
        kept_.push_back(std::move(other));
}

// The first token is the tag and the rest are its arguments; an empty list leaves both empty.
Node::Node(const Tokens& toks) {
    if (!toks.empty()) {
        tag = toks[0];
        args.assign(toks.begin() + 1, toks.end());
    }
}

NodePtr Node::like(const Node& other) {
    auto n = std::make_shared<Node>(Blank{});
    n->become_like(other);
    return n;
}

// Takes over the head of the other node without its lines or children. The store and the notes are
// shared rather than copied: lines moved over from the other node afterwards still have their
// text, and a note added to the shared list through one node shows in the other.
void Node::become_like(const Node& other) {
    tag = other.tag;
    args = other.args;
    notes = other.notes;
    store = other.store;
    fxinfo.reset();
    lines.clear();
    kids.clear();
    order_.clear();
}

Node::~Node() {
    // A child held nowhere else is emptied before it goes, so no destructor runs deeper
    // than one level. Children all held elsewhere too (a take's, shared with its item) just
    // lose this hold.
    if (std::none_of(kids.begin(), kids.end(), [](const NodePtr& k) { return k && k.use_count() == 1; })) return;
    // The nodes wait in a list on the heap instead of in nested destructor calls, so the depth of
    // a project's blocks does not use up the call stack.
    std::vector<NodePtr> pending;
    auto take = [&pending](Node& n) {
        for (NodePtr& k : n.kids)
            if (k) pending.push_back(std::move(k));
        n.kids.clear();
    };
    take(*this);
    while (!pending.empty()) {
        NodePtr k = std::move(pending.back());
        pending.pop_back();
        // A count of 1 means the list was this node's last holder, so its children are moved out
        // before it goes and its own destructor finds none. A node held elsewhere keeps its
        // children.
        if (k.use_count() == 1) take(*k);
    }
}

namespace {
// Whether token k is key: its length and first byte are looked at before the rest, which most
// other keys of a block differ in.
bool same_key(std::string_view k, std::string_view key) {
    return k.size() == key.size() && (key.empty() || (k[0] == key[0] && k == key));
}
// Whether a line's first token is key.
bool keyed(const Line& l, std::string_view key) { return !l->empty() && same_key((*l)[0], key); }
}  // namespace

// Gives copies of the values of the first line with this key, so callers read element 0 as the
// value right after the key. No result means there is no such line; an empty list means the line
// holds nothing but its key, and callers have to test for both.
std::optional<Tokens> Node::first(std::string_view key) const {
    if (const auto l = line(key)) return l->copy();
    return std::nullopt;
}

// Copying from token 1 leaves the key out. A key that stands on several lines gives one list for
// each, in the order of the lines.
std::vector<Tokens> Node::all(std::string_view key) const {
    std::vector<Tokens> out;
    for (const auto& l : lines)
        if (keyed(l, key)) out.push_back(l->copy(1));
    return out;
}

std::vector<NodePtr> Node::children(std::string_view t) const {
    std::vector<NodePtr> out;
    for (const auto& k : kids)
        if (k->tag == t) out.push_back(k);
    return out;
}

// Replaces all the parts of the node at once. The lines are counted first so that each of the
// three lists gets its room in one step: ten parts with seven lines reserve 7, 3 and 10.
void Node::set_parts(std::span<const SeqItem> parts) {
    lines.clear();
    kids.clear();
    order_.clear();
    const auto nlines = static_cast<std::size_t>(std::count_if(parts.begin(), parts.end(), [](const SeqItem& e) { return bool(e.line); }));
    lines.reserve(nlines);
    kids.reserve(parts.size() - nlines);
    order_.reserve(parts.size());
    for (const SeqItem& e : parts) {
        if (e.line) add_line(e.line);
        else add_kid(e.kid);
    }
}

// order_ holds one mark for each part, 1 for a line and 0 for a child block, which is how the two
// separate lists can be put back into the order of the text. Its length must equal that of lines
// and kids together, so parts are added through add_line and add_kid and not to the lists
// directly.
void Node::add_line(Line l) {
    order_.push_back(1);
    lines.push_back(l);
}

void Node::add_line(const Tokens& toks) { add_line(make_line(toks)); }

Line Node::make_line(const Tokens& toks) { return own_store().copy(toks); }

Line Node::make_line(std::span<const std::string_view> views) { return own_store().line(views); }

// The numbers are parts still to come, added to what the node already holds.
void Node::reserve_parts(std::size_t nlines, std::size_t nkids) {
    lines.reserve(lines.size() + nlines);
    kids.reserve(kids.size() + nkids);
    order_.reserve(order_.size() + nlines + nkids);
}

void Node::add_kid(NodePtr k) {
    order_.push_back(0);
    kids.emplace_back(std::move(k));
}

// To be called for a node whose lines are put into this one, since a line is only views and the
// text behind them belongs to the other node's store. A node without a store adopts the other's,
// and lines made here later then go into that shared store; a node with one adds the other to the
// stores it keeps.
void Node::keep(const Node& other) {
    if (!other.store || other.store == store) return;
    if (!store) store = other.store;
    else store->keep(other.store);
}

TokenStore& Node::own_store() {
    if (!store) store = std::make_shared<TokenStore>();
    return *store;
}

namespace {

// The tokens of a line, in a list made at its final size.
void tokens_into(std::string_view s, Tokens& out, std::vector<std::string_view>& views) {
    common::rpp_token_views(s, views);
    out.reserve(out.size() + views.size());
    for (std::string_view v : views) out.emplace_back(v);
}

// The line ends of a text, asked for in order. A project's lines end at LF or CR alone: VT, FF,
// U+001C..U+001E, NEL, U+2028 and U+2029 are characters of their line.
class LineEnds {
public:
    explicit LineEnds(std::string_view t) : t_(t), cr_(find('\r', 0, t.size())) {}
    // Where the next line end at or after j stands, or the end; j never goes back.
    std::size_t from(std::size_t j) {
        // The next CR is kept while it lies ahead, so a text of LF lines is searched for CR
        // once; the LF is looked for before it alone.
        if (j >= t_.size()) return t_.size();
        if (cr_ < j) cr_ = find('\r', j, t_.size());
        // The search for LF stops at the next CR, so the nearer of the two wins. With no LF in
        // between the answer is cr_ itself, which is the text's size once no CR is left.
        return find('\n', j, cr_);
    }

private:
    // Where c first stands in [from, to), or to.
    std::size_t find(char c, std::size_t from, std::size_t to) const {
        const void* at = std::memchr(t_.data() + from, c, to - from);
        return at ? static_cast<std::size_t>(static_cast<const char*>(at) - t_.data()) : to;
    }
    std::string_view t_;
    std::size_t cr_;
};

// The length of the line end at i: 2 for CR LF, else 1.
std::size_t boundary_at(std::string_view t, std::size_t i) {
    // In "a\r\nb" the end at 1 is two bytes long, so the next line starts at 3 and no empty line
    // appears between the two characters. A CR that is the last byte counts as one.
    return t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n' ? 2 : 1;
}

// Tab to CR, and 0x1c to 0x20. The four separators 0x1c to 0x1f count here, unlike in the C
// locale's isspace, so they are trimmed at the edges of a line although they don't end one.
bool ascii_space(unsigned char c) { return (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x20); }

// The length of the white space character that ends s (valid UTF-8), or 0.
std::size_t space_suffix(std::string_view s) {
    std::size_t n = s.size();
    if (n == 0) return 0;
    auto last = static_cast<unsigned char>(s[n - 1]);
    if (last < 0x80) return ascii_space(last) ? 1 : 0;
    // Counts from the end: b(1) is the last byte, b(2) the one before it.
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[n - k]); };
    // U+0085 and U+00A0, the white space characters of two bytes.
    if (n >= 2 && b(2) == 0xc2 && (last == 0x85 || last == 0xa0)) return 2;
    if (n >= 3) {
        unsigned x = b(3), y = b(2);
        // The white space characters of three bytes: here U+1680, then U+2000 to U+200A with
        // U+2028, U+2029 and U+202F, then U+205F, and last U+3000.
        if (x == 0xe1 && y == 0x9a && last == 0x80) return 3;
        if (x == 0xe2 && y == 0x80 && ((last >= 0x80 && last <= 0x8a) || last == 0xa8 || last == 0xa9 || last == 0xaf))
            return 3;
        if (x == 0xe2 && y == 0x81 && last == 0x9f) return 3;
        if (x == 0xe3 && y == 0x80 && last == 0x80) return 3;
    }
    return 0;
}

// How many spaces (U+0020) open s: eight bytes at a time, those that open a word counted from
// its first byte.
std::size_t leading_spaces(std::string_view s) {
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t SPACES = 0x2020202020202020ull;
        for (; i + 8 <= s.size(); i += 8) {
            std::uint64_t x;
            std::memcpy(&x, s.data() + i, 8);
            // The XOR leaves zero bytes where the spaces are, and on a little-endian machine the
            // text's first byte is the lowest, so trailing zero bits over 8 count the spaces. For
            // "  <TRACK" the third byte is 0x3c ^ 0x20 = 0x1c, whose lowest bit is its third: 18
            // zero bits, and 18 / 8 gives 2.
            if (x != SPACES) return i + static_cast<std::size_t>(std::countr_zero(x ^ SPACES) / 8);
        }
    }
    while (i < s.size() && s[i] == ' ') ++i;
    return i;
}

std::string_view lstrip(std::string_view s) {
    std::size_t i = leading_spaces(s);
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (!ascii_space(c)) break;
            ++i;
            continue;
        }
        // The character is decoded with a copy of the position, so that i stays at its first byte
        // when it turns out not to be white space.
        std::size_t j = i;
        if (!common::is_space_code_point(common::next_code_point(s, j))) break;
        i = j;
    }
    return s.substr(i);
}

// Printable ASCII other than the space: no white space character begins or ends with it.
bool graphic(char c) { return c > 0x20 && c < 0x7f; }

std::string_view strip(std::string_view s) {
    // Most lines: spaces, then a printable ASCII letter first and last.
    const std::size_t i = leading_spaces(s);
    // Both ends are known to be printable, so there is nothing to trim after the spaces and the
    // slower walk by characters is left out.
    if (i < s.size() && graphic(s[i]) && graphic(s.back())) return s.substr(i);
    s = lstrip(s.substr(i));
    while (std::size_t k = space_suffix(s)) s.remove_suffix(k);
    return s;
}

}  // namespace

Tokens tokens(std::string_view line) {
    Tokens out;
    std::vector<std::string_view> views;
    tokens_into(line, out, views);
    return out;
}

namespace {
constexpr const char* NOT_A_PROJECT = "not a REAPER project (does not begin with REAPER's project header)";
}  // namespace

// Goes through the text line by line with a stack of the blocks still open. A line that starts
// with '<' opens a block inside the innermost open one, a lone '>' closes that one, '|' adds a
// note to it, and any other line becomes a line of it. The tokens point into the text, so the
// store takes the text over first and each node holds the store: a node kept after the root is
// gone still has its words. Input that breaks the nesting throws Refuse and no partial tree comes
// back.
NodePtr parse_rpp(std::string whole) {
    auto store = std::make_shared<TokenStore>();
    const std::string_view text = store->hold(std::move(whole));
    // The blocks without notes, nearly all of a large project's, share one empty list; a block's
    // first note gives it a list of its own.
    const Notes no_notes = std::make_shared<std::vector<std::string>>();
    // The lines, child blocks and order of parts of the open blocks gather in lists that all of
    // them share, each block's from where it opened. A block that closes takes its own at their
    // size; where they are long, it takes the lists' room itself, and what the blocks around it
    // gathered before it moves to lists of their own, so a long block is never held twice.
    struct Open {
        // A bare pointer is enough: the list of children or root owns the node while its block is
        // open. The three numbers are where the block's own parts begin in the shared lists.
        Node* node;
        std::size_t lines, kids, order;
    };
    constexpr std::size_t TAKEN_WHOLE = 256;
    auto take = [](auto& all, std::size_t from, auto& to) {
        using List = std::remove_reference_t<decltype(all)>;
        // Either way the shared list ends up with just its first from entries, which is what the
        // enclosing block needs. With 1000 lines gathered and from at 10, the 10 are moved to a
        // new list, the other 990 slide to the front and the old list goes to the node as it is;
        // with 50 lines of its own, the block gets a list of exactly 50.
        if (all.size() - from > TAKEN_WHOLE) {
            List before(std::make_move_iterator(all.begin()),
                        std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(from)));
            all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(from));
            to = std::move(all);
            all = std::move(before);
        } else {
            to.assign(std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(from)),
                      std::make_move_iterator(all.end()));
            all.resize(from);
        }
    };
    std::vector<Open> stack;
    std::vector<Line> lines;
    std::vector<NodePtr> kids;
    std::vector<std::uint8_t> order;
    NodePtr root;
    std::size_t i = 0, n = text.size();
    std::size_t count = 0;
    std::vector<std::string_view> views;
    LineEnds ends(text);
    while (i < n) {
        const std::size_t j = ends.from(i);
        // The last line may have no line end; then nothing is added and i lands on n, which ends
        // the loop.
        const std::size_t blen = j < n ? boundary_at(text, j) : 0;
        std::string_view raw = text.substr(i, j - i);
        i = j + blen;
        // Looks for a stop request once every 65,536 lines, blank ones included.
        if ((++count & 0xffff) == 0) workdirs::check_stop();
        std::string_view t = strip(raw);
        // Blank lines leave no trace in the tree.
        if (t.empty()) continue;
        if (t[0] == '<') {
            common::rpp_token_views(t.substr(1), views);
            auto node = std::make_shared<Node>(Node::Blank{});
            node->notes = no_notes;
            if (!views.empty()) {
                node->tag = views[0];
                node->args.assign(views.begin() + 1, views.end());
            }
            node->store = store;
            Node* p = node.get();
            if (!stack.empty()) {
                kids.push_back(std::move(node));
                order.push_back(0);
            } else if (!root) {
                root = std::move(node);
            } else {
                throw Refuse("not a readable REAPER project (holds more than one project)");
            }
            // The marks are taken after the block has joined its parent's lists. Taken before,
            // they would count the block among its own parts, and closing it would make it its own
            // child.
            stack.push_back({p, lines.size(), kids.size(), order.size()});
        } else if (t == ">") {
            if (stack.empty())
                throw Refuse("not a readable REAPER project (damaged: a section closes that was never opened)");
            // o refers to the top of the stack, so the pop has to wait until all three lists are
            // taken.
            const Open& o = stack.back();
            take(lines, o.lines, o.node->lines);
            take(kids, o.kids, o.node->kids);
            take(order, o.order, o.node->order_);
            stack.pop_back();
        } else if (t[0] == '|' && !stack.empty()) {
            Notes& notes = stack.back().node->notes;
            // The empty list is shared by the blocks without notes, so the first note must replace
            // it and not be added to it, or it would show up in every one of them.
            if (notes == no_notes) notes = std::make_shared<std::vector<std::string>>();
            // Uses the raw line, trimmed on the left alone, because t has lost its trailing
            // blanks, which belong to the note: "  |two words  " is kept as "two words  ".
            notes->emplace_back(lstrip(raw).substr(1));
        } else if (!stack.empty()) {
            lines.push_back(store->tokens_of(t, views));
            order.push_back(1);
        } else {
            // Any text outside a block ends up here, whether before the project's header or after
            // its closing line.
            throw Refuse(NOT_A_PROJECT);
        }
    }
    // Runs when the text is used up: an empty text has no root, a first block with another tag is
    // no project, and blocks left on the stack mean the text stopped before they closed.
    if (!root || root->tag != "REAPER_PROJECT" || !stack.empty())
        throw Refuse("not a readable REAPER project (no REAPER project header, or ends partway through)");
    return root;
}

namespace {

// The sentence that says where the text is first not UTF-8 and what to do, or none for valid text.
std::optional<std::string> utf8_fault(std::string_view s) {
    std::size_t i = 0, n = s.size();
    while (i < n) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            // Eight bytes at a time while none of them is of the high half.
            for (++i; i + 8 <= n; i += 8) {
                std::uint64_t x;
                std::memcpy(&x, s.data() + i, 8);
                // A set top bit in any of the eight bytes means one of them isn't ASCII. The outer
                // loop then moves on by single bytes until it reaches that one.
                if (x & 0x8080808080808080ull) break;
            }
            continue;
        }
        auto at = [&](const char* why) {
            // Counted only when a fault is reported, from the LFs before the byte; the first line
            // is 1.
            const std::size_t line = 1 + static_cast<std::size_t>(std::count(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(i), '\n'));
            return cfmt("the project is not UTF-8 text: its byte %zu (on line %zu), 0x%02x, %s. REAPER saves its projects as "
                        "UTF-8: save the project again from REAPER, or write that letter again in a text editor that saves "
                        "UTF-8, and convert it again",
                        i + 1, line, c, why);
        };
        // 0 stands for a byte that can't begin a character: a continuation byte, 0xc0 and 0xc1,
        // which could only write ASCII in a longer form, and 0xf5 upward, which would lie past
        // U+10FFFF.
        int len = (c >= 0xc2 && c <= 0xdf) ? 2 : (c >= 0xe0 && c <= 0xef) ? 3 : (c >= 0xf0 && c <= 0xf4) ? 4 : 0;
        if (len == 0) return at("begins no letter");
        for (int k = 1; k < len; ++k) {
            if (i + k >= n) return at("begins a letter that the file ends inside");
            auto d = static_cast<unsigned char>(s[i + k]);
            // The second byte has a narrower range after four of the lead bytes: 0xe0 and 0xf0
            // shut out forms longer than needed, 0xed shuts out surrogates and 0xf4 what lies past
            // U+10FFFF. The bytes ED A0 80 would spell U+D800 and are refused at A0.
            unsigned lo = 0x80, hi = 0xbf;
            if (k == 1) {
                if (c == 0xe0) lo = 0xa0;
                else if (c == 0xed) hi = 0x9f;
                else if (c == 0xf0) lo = 0x90;
                else if (c == 0xf4) hi = 0x8f;
            }
            if (d < lo || d > hi) return at("begins a letter that the bytes after it do not go on");
        }
        i += static_cast<std::size_t>(len);
    }
    return std::nullopt;
}

}  // namespace

// The look at the head can refuse a file but not accept one. A file that can't be opened here is
// left for read_file to deal with, and 4096 bytes of nothing but blanks settle nothing, so the
// whole file is read.
std::string read_project_text(const std::string& path) {
    // What cannot be a project is refused from its head, before the rest of the file is read:
    // after a byte-order mark and blanks, a project's first byte opens its header.
    if (const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        char head[4096];
        ssize_t n;
        while ((n = ::read(fd, head, sizeof head)) < 0 && errno == EINTR) {
        }
        ::close(fd);
        std::string_view h(head, n > 0 ? static_cast<std::size_t>(n) : 0);
        if (h.starts_with("\xef\xbb\xbf")) h.remove_prefix(3);
        while (!h.empty() && static_cast<unsigned char>(h.front()) < 0x80 && ascii_space(static_cast<unsigned char>(h.front())))
            h.remove_prefix(1);
        // A first byte of the high half is let through, since utf8_fault below can say more about
        // it than that this is no project.
        if (!h.empty() && static_cast<unsigned char>(h.front()) < 0x80 && h.front() != '<') throw Refuse(NOT_A_PROJECT);
    }
    std::string data = common::read_file(path);
    // Checked with the byte-order mark still in place, so the byte number in the message is the
    // one in the file on disk.
    if (auto fault = utf8_fault(data)) throw DecodeError(*fault);
    if (data.compare(0, 3, "\xef\xbb\xbf") == 0) data.erase(0, 3);
    return data;
}

// ---- numbers, levels and the REAPER version -------------------------------------------------

namespace {

// Lowers the letters of a alone, so b must be given in lower case.
bool ieq(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(a[k])) != b[k]) return false;
    return true;
}

// Decides what counts as a number before any value is read. "+1", ".5", "5.", "1e-3" and "-inf"
// pass; an empty text, ".", "1e", "0x10" and "1 2" don't. The conversions in any_num rely on it,
// since strtod would also take hexadecimal and stop quietly at the first character it can't use.
bool number_form(std::string_view s) {
    std::size_t i = 0, n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::string_view rest = s.substr(i);
    if (ieq(rest, "inf") || ieq(rest, "infinity") || ieq(rest, "nan")) return true;
    std::size_t digits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t ed = 0;
        while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++ed;
        if (ed == 0) return false;
    }
    return i == n;
}

// A plain decimal of at most 15 digits (a minus or none, digits, a point and digits or none),
// read as its digits over a power of ten: both exact doubles, their quotient is the nearest
// double to it, as from_chars reads it. None for any other form.
std::optional<double> plain_decimal(std::string_view s) {
    static constexpr double POWERS[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool minus = !s.empty() && s[0] == '-';
    std::uint64_t digits_value = 0;
    std::size_t digits = 0, after_point = 0;
    bool point = false;
    for (std::size_t i = minus ? 1 : 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            // Leading zeros count towards the 15, so 0.000000000000001, with 16 digits, is left to
            // from_chars although its value is short.
            if (++digits > 15) return std::nullopt;
            digits_value = digits_value * 10 + static_cast<std::uint64_t>(c - '0');
            if (point) ++after_point;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0) return std::nullopt;
    // "-12.50" gathers 1250 with two digits after the point: 1250 / 100 is 12.5, and the sign
    // comes last, which also keeps "-0" a negative zero.
    const double v = static_cast<double>(digits_value) / POWERS[after_point];
    return minus ? -v : v;
}

}  // namespace

double any_num(std::string_view tok, std::string_view what) {
    // A lone digit, as most of a project's flags and unit levels are, is its own value.
    if (tok.size() == 1 && tok[0] >= '0' && tok[0] <= '9') return tok[0] - '0';
    std::string_view s = strip(tok);
    if (!number_form(s))
        throw BadNumber(std::string(what) + " is not a number: " + repr_text(tok));
    // A number in range read whole is the nearest double, as strtod reads it; other forms
    // ("+1", "inf", beyond the range) go to strtod.
    if (const std::optional<double> plain = plain_decimal(s)) return *plain;
    double v = 0.0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec == std::errc() && end == s.data() + s.size()) return v;
    // from_chars leaves v alone when a number is out of range, so strtod decides there: 1e999
    // becomes infinity. The "C" locale is named outright because another one may expect a comma
    // for the decimal point; it is made once and kept. strtod needs a closing zero byte, which a
    // view doesn't promise, hence the copy.
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    std::string buf(s);
    return strtod_l(buf.c_str(), nullptr, c_locale);
}

// "inf" and "nan" are fit for any_num but refused here, as is a number too large for a double,
// such as 1e999. Callers that round or cast the result count on that.
double num(std::string_view tok, std::string_view what) {
    const double v = any_num(tok, what);
    if (!std::isfinite(v)) throw BadNumber(std::string(what) + " is not a finite number");
    return v;
}

std::string db(double v) {
    // Written as a negated test so that NaN takes this way as well as zero and negative levels. A
    // level of 1 gives "+0.00 dB", 0.5 gives "-6.02 dB".
    if (!(v > 0)) return "-inf dB";
    return cfmt("%+.2f dB", 20.0 * std::log10(v));
}

// The version is the second value of the project's header and has to start with digits, a point
// and another digit. What follows is kept: "7.22/linux" comes back whole, while "7" and "v7.1"
// give nothing.
std::optional<std::string> reaper_version(const Node& root) {
    std::string t = root.args.size() >= 2 ? root.args[1] : std::string();
    std::size_t i = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    if (i == 0 || i >= t.size() || t[i] != '.') return std::nullopt;
    std::size_t j = i + 1;
    while (j < t.size() && t[j] >= '0' && t[j] <= '9') ++j;
    if (j == i + 1) return std::nullopt;
    return t;
}

std::string version_line(const std::optional<std::string>& ver) {
    if (!ver) return "REAPER    the project does not name the REAPER version that saved it";
    const std::string& t = *ver;
    std::size_t i = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    bool small = false;
    if (i > 0 && i < t.size() && t[i] == '.') {
        std::string_view digits(t.data(), i);
        // Leading zeros are dropped but the last digit stays, so that the length tells the size:
        // "4.78" is small, "06.1" is read as 6 and "10.0" has two digits, so neither of those is.
        std::size_t k = 0;
        while (k + 1 < digits.size() && digits[k] == '0') ++k;
        digits.remove_prefix(k);
        small = digits.size() == 1 && digits[0] < '5';
    }
    return "REAPER    " + t + " (the version that saved the project)" +
           (small ? "; this tool was measured on projects of REAPER 5 to 7: what an older version plays "
                    "differently is not known to it"
                  : "");
}

// ---- customer options and switches ----------------------------------------------------------

const std::vector<std::string> TOGGLE_FLAGS = [] {
    std::vector<std::string> v;
    // Filled before main from SWITCH_OF_FLAG, which therefore has to be ready by then. A flag that
    // switches something in that table belongs there; those listed below have no entry in it.
    for (const auto& [flag, sw] : SWITCH_OF_FLAG) v.push_back(flag);
    for (const char* f : {"--keep-frozen", "--no-stand-ins", "--no-stretch", "--offline-bypassed-fx",
                          "--skip-bypassed-fx", "--no-video-audio", "--no-track-colors", "--no-clip-colors",
                          "--skip-hidden-tracks"})
        v.emplace_back(f);
    return v;
}();

// A name found in both tables stands for the same number in both, and "reaper" has none. A scheme
// in one table alone is refused for the other, as "track-type" is for clips.
const Schemes TRACK_SCHEMES = {{"reaper", std::nullopt}, {"none", 0}, {"midi-channels", 1},
                               {"midi-devices", 2},      {"groups", 3}, {"track-type", 4}};
const Schemes CLIP_SCHEMES = {{"reaper", std::nullopt}, {"none", 0},        {"midi-channels", 1},
                              {"midi-devices", 2},      {"groups", 3},      {"track-color", 5},
                              {"marker-locations", 6},  {"clip-list", 7}};

bool is_toggle(std::string_view word) {
    return std::find(TOGGLE_FLAGS.begin(), TOGGLE_FLAGS.end(), word) != TOGGLE_FLAGS.end();
}

bool scheme_known(const Schemes& table, std::string_view name) {
    for (const auto& [k, v] : table)
        if (k == name) return true;
    return false;
}

std::string scheme_names(const Schemes& table) {
    std::string s;
    for (const auto& [k, v] : table) {
        if (!s.empty()) s += ", ";
        s += k;
    }
    return s;
}

std::string opt_value(const std::vector<std::string>& words, std::string_view flag, std::string_view dflt) {
    // Stops one short of the end, since a flag in last place has no value after it and leaves the
    // default. Where a flag is given twice, the first one counts.
    for (std::size_t k = 0; k + 1 < words.size(); ++k)
        if (words[k] == flag) return words[k + 1];
    return std::string(dflt);
}

Options Options::from_words(const std::vector<std::string>& words, const ProcessFlags& flags) {
    Options o;
    // Each known flag gets an entry, true or false, which the calls to at below depend on.
    for (const auto& t : TOGGLE_FLAGS) o.toggles.set(t, std::find(words.begin(), words.end(), t) != words.end());
    o.track_colors = opt_value(words, "--track-colors", "reaper");
    o.clip_colors = opt_value(words, "--clip-colors", "reaper");
    // Comes after the values are read, so the short flags win over --track-colors and
    // --clip-colors. They don't mean the same: tracks are set to "none", clips to "track-color".
    if (o.toggles.at("--no-track-colors")) o.track_colors = "none";
    if (o.toggles.at("--no-clip-colors")) o.clip_colors = "track-color";
    o.pan_depth = flags.pan_depth;
    o.reference = flags.reference;
    o.progress = flags.progress;
    return o;
}

// A flag on the command line can turn a switch off but not on: if any flag tied to the switch was
// given, the answer is no whatever the environment says, and otherwise the environment decides.
bool Options::switch_on(const char* name) const {
    const std::string_view switch_name = name;
    for (const auto& [flag, sw] : SWITCH_OF_FLAG)
        if (sw == switch_name) {
            const bool* given = toggles.find(flag);
            if (given && *given) return false;
        }
    return common::env_on(name);
}

bool stock_off(const Options& options, const Node& x) {
    // A block without arguments is judged by its tag. For VST the name need only contain one of
    // the stock names, while a JS effect must match in full.
    const std::string& label = x.args.empty() ? x.tag : x.args[0];
    const bool* on = options.toggles.find("--no-stand-ins");
    if (!on || !*on) return false;
    if (x.tag == "VST") {
        for (const auto& s : STOCK_FX)
            if (label.find(s) != std::string::npos) return true;
    }
    if (x.tag == "JS" && (label == "IX/StereoPhaseInvert" || label == "utility/volume")) return true;
    return false;
}

// The set is sorted, so the words come out in the same order however the flags were added. Each
// begins with a comma, ready to follow other text: "bypass" and "x" give ", BYPASSED as in the
// project, x".
std::string flag_words(const Options& options, const std::set<std::string>& flags) {
    std::string s;
    for (const auto& f : flags) {
        s += ", ";
        if (f == "bypass") {
            s += "BYPASSED as in the project";
        } else if (f == "inactive") {
            const bool* off = options.toggles.find("--offline-bypassed-fx");
            s += (off && *off) ? "made INACTIVE (offline in the project, or bypassed there: Bypassed plug-ins are set "
                                 "to Inactive)"
                               : "made INACTIVE (offline in the project)";
        } else {
            s += f;
        }
    }
    return s;
}

std::optional<std::string> nt_kind(std::string_view note) {
    static constexpr std::string_view OFF = " is switched off: nothing to play, not written";
    // Has to come before the search for "not written": the ending looked for here contains those
    // very words, and such a note would otherwise count as something left out.
    if (note.size() >= OFF.size() && note.substr(note.size() - OFF.size()) == OFF) return std::string(SILENT);
    static const std::regex NOT_WRITTEN("\\bnot written\\b", std::regex::icase);
    static const std::regex OTHER_BUILD("^its (CLAP|VST2)'s settings are written as its [^ ]+'s \\(");
    const std::string s(note);
    // No kind at all is the answer for a note that says something was not written; callers must
    // tell that from the three kinds.
    if (std::regex_search(s, NOT_WRITTEN)) return std::nullopt;
    if (std::regex_search(s, OTHER_BUILD)) return std::string(FAITHFUL);
    return std::string(DIFF);
}

// ---- WAV and AIFF facts -----------------------------------------------------------------------

static std::string rate_refusal(const std::string& path, double rate) {
    return path + cfmt(" says it is at %.0f Hz, outside the rates audio files hold (%lld to %lld Hz): the file is damaged",
                       rate, static_cast<long long>(srconv::LOWEST_RATE), static_cast<long long>(srconv::HIGHEST_RATE));
}

namespace {
WavInfo facts_of(const audiohead::Head& h, const std::string& path) {
    const std::uint64_t size = h.size;
    if (h.kind == audiohead::Kind::aiff) {
        const std::optional<std::string>& comm = h.fmt;
        std::optional<std::uint64_t> data_len;
        if (h.data) {
            const std::uint64_t pos = h.data->at, n = h.data->n, off = h.ssnd_offset;
            // The chunk's 8-byte header is followed by two fields of 4 bytes, the offset and the
            // block size, and then by offset bytes to pass over. With the chunk at 54, a length of
            // 96,008 and offset 0, the sound starts at 70 and is 96,000 bytes long; in a file of
            // 48,070 bytes only 48,000 of them are there, and that is what counts.
            const std::uint64_t at = pos + 16 + off;
            const std::uint64_t body = n >= 8 ? n - 8 - std::min<std::uint64_t>(n - 8, off) : 0;
            data_len = at < size ? std::min<std::uint64_t>(body, size - at) : 0;
        }
        // The fields read below end at byte 18: channels, frames, bits, then the rate as a
        // ten-byte extended float.
        if (!comm || comm->size() < 18) throw Refuse(path + " has no COMM chunk");
        const std::string& c = *comm;
        int channels = static_cast<std::int16_t>(common::be16(c, 0));
        std::uint32_t frames = common::be32(c, 2);
        int bits = static_cast<std::int16_t>(common::be16(c, 6));
        unsigned expword = common::be16(c, 8);
        std::uint64_t mant = (static_cast<std::uint64_t>(common::be32(c, 10)) << 32) | common::be32(c, 14);
        // The exponent is stored with 16383 added, and the mantissa has its leading 1 written out
        // in the top bit. For 48,000 Hz e is 15 and the mantissa is 48,000 times 2^48; dividing by
        // 2^(63 - 15) gives the rate back. An exponent outside 1 to 62 leaves the rate 0, which is
        // refused below.
        int e = static_cast<int>(expword & 0x7fff) - 16383;
        double rate = 0.0;
        if (mant != 0 && e > 0 && e < 63) rate = static_cast<double>(mant) / std::ldexp(1.0, 63 - e);
        // A rate beyond any whole number the session counts in is no rate it was taught.
        bool whole = rate == std::floor(rate) && rate < 9.2e18;
        if (!((bits == 16 || bits == 24) && (channels == 1 || channels == 2) && whole && rate != 0))
            throw Refuse(path + cfmt(" is an AIFF of %d bit, %d channel(s), rate ", bits, channels) +
                         (rate == 0 ? std::string("0") : common::num_text(rate)) +
                         ": only 16 and 24 bit, of one or two channels, were taught");
        if (!srconv::file_rate(rate)) throw Refuse(rate_refusal(path, rate));
        if (!data_len) throw Refuse(path + " has no SSND chunk");
        // A recording cut short holds fewer frames than its header counts: the whole ones it holds.
        const std::uint64_t align = static_cast<std::uint64_t>(bits / 8) * static_cast<std::uint64_t>(channels);
        // 24-bit stereo has 6 bytes to a frame, so 100 bytes hold 16 whole frames. Where the
        // header counts 20, the result is 16 frames and the last field says the file is short.
        const std::uint64_t held = data_len ? *data_len / align : 0;
        return WavInfo{channels, static_cast<std::int64_t>(rate), bits, static_cast<std::int64_t>(std::min<std::uint64_t>(frames, held)),
                       held < frames};
    }
    if (h.kind != audiohead::Kind::wave)
        throw Refuse(path + " is not a RIFF WAVE file nor an AIFF (other kinds of audio file, AIFF-C among them, "
                            "are not written)");
    std::optional<std::uint64_t> data_len;
    // The length the chunk claims is cut down to what the file holds after the chunk's 8-byte
    // header, so a recording that was cut short is measured by its real bytes.
    if (h.data) data_len = std::min<std::uint64_t>(h.data->n, size - h.data->at - 8);
    if (!h.fmt || h.fmt->size() < 16 || !data_len) throw Refuse(path + " has no fmt or no data chunk");
    const std::string& r = *h.fmt;
    unsigned tag = common::le16(r, 0);
    unsigned channels = common::le16(r, 2);
    std::uint32_t rate = common::le32(r, 4);
    unsigned align = common::le16(r, 12);
    unsigned bits = common::le16(r, 14);
    // 65534 marks the extensible format, where the true tag is the first two bytes of the
    // sub-format at byte 24; that needs at least 26 bytes.
    if (tag == 65534 && r.size() >= 26) tag = common::le16(r, 24);
    // The frame size in the header must agree with the width and depth, 6 for 24-bit stereo. As a
    // frame then has at least two bytes, the divisions below can't be by zero.
    bool ok = ((tag == 1 && (bits == 16 || bits == 24)) || (tag == 3 && bits == 32)) && channels >= 1 &&
              channels <= 8 && align == channels * (bits / 8);
    if (!ok)
        throw Refuse(path + cfmt(" is format tag %u, %u bit, %u channel(s): only 16- and 24-bit PCM and 32-bit float, "
                                 "of one to eight channels, were taught",
                                 tag, bits, channels));
    if (!srconv::file_rate(rate)) throw Refuse(rate_refusal(path, rate));
    return WavInfo{static_cast<int>(channels), rate, static_cast<int>(bits), static_cast<std::int64_t>(*data_len / align),
                   *data_len % align != 0};
}

}  // namespace

WavInfo wav_info_uncached(const std::string& path, std::uint64_t size) { return facts_of(audiohead::read(path, size), path); }

WavInfo wav_info(WavCache& known, const std::string& path) {
    const auto st = filestat::of(path);
    if (!st || !st->regular()) throw Refuse("no audio file at " + path);
    // Size and modification time belong to the key, so a file that changed on disk is read again
    // and not answered from the older facts. A file that is refused throws before anything is
    // stored, so asking again reads it again.
    WavKey key{path, st->size, st->mtime};
    if (auto it = known.facts.find(key); it != known.facts.end()) return it->second;
    audiohead::Head head = audiohead::read(path, key.size);
    WavInfo w = facts_of(head, path);
    known.facts.emplace(std::move(key), w);
    // Kept for the clip writers with what was asked of the file before the read.
    known.heads->insert_or_assign(path, audiohead::Read{*st, std::move(head)});
    return w;
}

// ---- module tables ----------------------------------------------------------------------------

const std::map<std::pair<int, int>, std::string> TC_RATES = {
    {{24, 0}, "24"},   {{24, 2}, "23976"}, {{25, 0}, "25"},    {{30, 0}, "30"},  {{30, 2}, "2997"},
    {{30, 1}, "2997drop"}, {{48, 0}, "48"}, {{48, 2}, "47952"}, {{50, 0}, "50"}, {{60, 0}, "60"},
    {{60, 2}, "5994"}, {{100, 0}, "100"},  {{120, 0}, "120"},  {{120, 2}, "11988"},
};

// Meant to run before the buffers are made. It changes nothing but how the heap keeps its memory,
// and does nothing at all without glibc.
void startup() {
#if defined(__GLIBC__)
    // A conversion makes and frees buffers of the session's size by the hundred, each a little
    // larger than the last: the heap keeps what it was given, rather than mapping each buffer
    // afresh and faulting its pages in again (the default's threshold follows the last freed).
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // Free memory at the top of the heap goes back to the system only once it passes 128 MiB;
    // buffers from 32 MiB up are still mapped one by one.
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
}

std::string program_folder() {
    std::string here = common::exe_folder();
    if (here.empty()) {
        // The error code form doesn't throw; if the current folder can't be read either, the
        // result is empty.
        std::error_code ec;
        here = fs::current_path(ec).string();
    }
    return here;
}

Tables Tables::from_environment() {
    Tables t;
    t.here = program_folder();
    t.helix_input = {{"Lin66SAX", {"Helix Stadium Native", "avg"}}, {"Lin6Helx", {"Helix Native", "sum"}}};
    // Both inputs are listed and the second is taken out again unless its switch is set.
    if (!common::env_one("SORVANT_HELIXSUM")) t.helix_input.erase("Lin6Helx");
    // The second table holds all of the first and adds to it, so a value put into one has to be
    // looked at in the other.
    if (!common::env_on("SORVANT_PLUGDELAY2"))
        t.plugin_delay = {{"iZtpZ7K0", {31931}}};
    else
        t.plugin_delay = {{"iZtpZ7K0", {31931, 132575}}, {"iZtpZ7P0", {23139}}, {"iZtpZn7O", {26623}}};
    // A file named in the environment is taken as given, without asking whether it exists. Only
    // when none is named is the one beside the program looked for.
    if (std::string teachers = common::env_text("SORVANT_TEACHERS"); !teachers.empty()) {
        t.teachers_file = std::move(teachers);
    } else {
        std::error_code ec;
        fs::path beside = fs::path(t.here) / "sorvant_teachers.qtl";
        // Without the file beside the program the library counts as absent.
        t.teachers_file = fs::exists(beside, ec) ? beside.string() : std::string();
    }
    return t;
}

// ---- the Plan ------------------------------------------------------------------------------------

const std::vector<AssumedRow> ASSUMED = {
    {"project", "DEFPITCHMODE", {"589824 0"},
     "the project's default stretch and pitch mode is not the one the converter's Elastic Audio rule was measured "
     "on (589824, REAPER's default): items that take the project's mode may stretch differently"},
    {"project", "ITEMMIX", {"1"},
     "the project's rule for overlapping items is not the one measured (1, every item sounds): where items overlap "
     "the session may play them otherwise"},
    {"project", "PANMODE", {"3"},
     "the project's default pan mode, which every track without a pan mode of its own takes, is not 3 (REAPER's "
     "default balance): such tracks are written as if it were 3"},
    {"project", "FEEDBACK", {"0"}, "the project allows routing feedback loops; a loop is not written"},
    {"project", "GLOBAL_AUTO", {"-1"},
     "the project's global automation override is set: every envelope plays in that mode in REAPER, in its own in "
     "the session"},
    {"track", "PLAYOFFS", {"0 *"}, "the track plays offset in time; the offset is NOT written"},
    {"track", "FIXEDLANES", {"9 0 0 0 0"},
     "a fixed lane setting other than the one measured; which lanes play is read from the lanes themselves"},
    {"item", "ALLTAKES", {"0"}, "every take of the item plays at once in REAPER; only the active take is written"},
    {"item", "MIXFLAG", {}, "the item's own rule for overlapping items (not measured): written as any other item"},
    {"item", "SNAPOFFS", {"0"},
     "the item's snap offset is NOT written: the clip's sync point is its start (it moves where the item snaps, not "
     "what plays)"},
};

const std::vector<std::string> AUX_BUSES = [] {
    std::vector<std::string> v;
    // The order counts: the Plan takes just the first 13 names, which are those of this line,
    // unless its switch gives it all 64. A name added or moved here has to go together with that
    // 13.
    for (int a : {9, 11, 13, 15, 17, 19, 21, 23, 3, 5, 7, 1, 25}) v.push_back(cfmt("Bus %d-%d", a, a + 1));
    for (int a = 27; a <= 127; a += 2) v.push_back(cfmt("Bus %d-%d", a, a + 1));
    return v;
}();

std::string track_where(int n, const std::string& name) { return cfmt("track %d ", n) + repr_text(name); }

// A missing NAME line, one without a value and one with an empty value all lead to "Track 3" for
// the third track.
std::string project_track_name(int n, const Node& t) {
    auto nm = t.first("NAME");
    return nm && !nm->empty() && !(*nm)[0].empty() ? (*nm)[0] : cfmt("Track %d", n);
}

namespace {

std::string join_tokens(const Tokens& t) {
    std::string s;
    for (std::size_t k = 0; k < t.size(); ++k) {
        if (k) s += ' ';
        s += t[k];
    }
    return s;
}

std::string lower_ascii(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string base_name(const std::string& p) { return fs::path(p).filename().string(); }

// "N names: a, b, c" of sorted names, the first six and " ..." after them.
std::string six_sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    std::string s;
    for (std::size_t k = 0; k < names.size() && k < 6; ++k) {
        if (k) s += ", ";
        s += names[k];
    }
    return s + (names.size() > 6 ? " ..." : "");
}

}  // namespace

// Sets the fields the reading depends on, reads the project, then files the notes on files found
// elsewhere. If a hidden track was kept for a key that came to nothing, the plan is built again
// without it. Each new trip has at least one more track in unkeyed than the one before, so the
// rebuilding ends.
Plan::Plan(const std::string& rpp_path, const Node& root, std::int64_t session_rate, PlanArgs a) {
    // A copy from before anything is moved out of a: a rebuild has to start from the same maps and
    // finds.
    PlanArgs again = a;
    run = a.run ? std::move(a.run) : new_run();
    unkeyed = std::move(a.unkeyed);
    unkeyed_why = std::move(a.unkeyed_why);
    follow = a.follow;
    reaper_ver = reaper_version(root);
    if (!common::env_on("SORVANT_NEWBUS")) aux_buses.assign(AUX_BUSES.begin(), AUX_BUSES.begin() + 13);
    else aux_buses = AUX_BUSES;
    project_rate = session_rate;
    fades = a.fades;
    rpp = abs_norm(rpp_path);
    base = fs::path(rpp).parent_path().string();
    std::string leaf = fs::path(base).filename().string();
    std::string low = lower_ascii(rpp);
    // A backup names its files as seen from the folder it was saved from. For
    // "/p/Song/Backups/x.rpp-bak" that is "/p/Song", one level above base. The ending is compared
    // in lower case, the folder's name as it stands.
    if (low.size() >= 8 && low.compare(low.size() - 8, 8, ".rpp-bak") == 0 && (leaf == "Backups" || leaf == "AutoSaves"))
        bak_parent = fs::path(base).parent_path().string();
    rate = session_rate;
    // Makes the three empty entries that unread later looks up with at, which doesn't create one.
    unread_kinds["project"];
    unread_kinds["track"];
    unread_kinds["item"];
    maps = std::move(a.maps);
    finds = std::move(a.finds);
    cut = a.cut;
    midi_planned = a.midi;

    const filestat::Memo memo;  // the read asks after each file once
    read_project(root);
    file_found_notes();

    // A hidden track kept for a key that is not written is left out, as the next trip leaves it.
    std::set<int> lost = unkeyed;
    for (int h : kept_for_key) {
        // One key that was written is enough to keep the track. A track with no keys on record
        // counts as lost too.
        const auto& sent = hidden_keys[h];
        if (std::none_of(sent.begin(), sent.end(),
                         [&](const auto& rp) { return keys_written.count({rp.first, rp.second, h}) != 0; }))
            lost.insert(h);
    }
    if (lost != unkeyed) {
        // The rebuild goes on with the same run and takes along the reasons already known together
        // with those of this trip.
        again.run = run;
        again.unkeyed = std::move(lost);
        again.unkeyed_why = std::move(unkeyed_why);
        again.unkeyed_why.insert(keys_unwritten.begin(), keys_unwritten.end());
        *this = Plan(rpp_path, root, session_rate, std::move(again));
    }
}

// Works on what reading the project left behind, so it has to follow it. Besides writing notes it
// settles the length of the files that are offline.
void Plan::file_found_notes() {
    if (!found.empty()) {
        common::OrderedMap<std::string, std::vector<std::string>> by_folder;
        // Gathers the names by folder first, so that each folder gets one note however many files
        // came from it.
        for (const auto& [name, folder] : found) by_folder[folder].push_back(name);
        for (const auto& [folder, names] : by_folder)
            notes.push_back(cfmt("%zu audio file(s) were not where the project says and were found by name in ",
                                 names.size()) +
                            folder + ": " + six_sorted(names));
    }
    std::vector<FileRec*> off;
    for (auto& [key, rec] : files)
        if (rec.offline) off.push_back(&rec);
    // Sorted by path so that the notes don't depend on the order in which items brought the files
    // up. The list holds pointers, so the records stay where they are and can be changed below.
    std::stable_sort(off.begin(), off.end(), [](const FileRec* x, const FileRec* y) { return x->path < y->path; });
    for (FileRec* rec : off) {
        int channels = rec->channels;
        std::string reason;
        if (const auto* ch = offline_ch.find(rec->path)) {
            channels = ch->first;
            reason = ch->second;
        }
        std::int64_t extent = rec->frames;
        std::int64_t twin = rec->twin_frames.value_or(0);
        // This changes the record, not just the wording of the note. With items that play 48,000
        // frames and a twin of 96,000 the length becomes 96,000; a shorter twin leaves it alone,
        // or clips would reach past the file's end.
        if (twin >= extent && extent > 0) rec->frames = twin;
        int bits = rec->bits.value_or(24);
        bool differs = rec->frames != extent;
        std::string line =
            rec->path + " is not where the project says: its clips are written OFFLINE, naming the file there. "
                        "Assumed until Pro Tools finds the file: " +
            (channels == 1 ? "mono" : "stereo") + " (" + reason + ")" +
            cfmt("; %lld Hz, the session's rate; %d bit%s; %lld frames long, ", static_cast<long long>(rate), bits,
                 (bits != 24 || differs) ? " as that file" : "", static_cast<long long>(rec->frames)) +
            (differs ? cfmt("as that file (the items play %lld)", static_cast<long long>(extent))
                     : std::string("the furthest any item plays it (an item that loops plays the file again from its "
                                   "start where the file ends in REAPER, which the session does not hold where the "
                                   "file is shorter)")) +
            ". Pro Tools takes the file back at that place when its width and bit depth are these; a file of another "
            "width or bit depth stays offline there (measured in Pro Tools 2026.4, runs 700 and 701; whether its "
            "Relink window takes such a file was not measured)";
        notes.push_back(std::move(line));
    }
    auto names_of = [](const std::set<std::string>& paths) {
        std::vector<std::string> v;
        for (const auto& p : paths) v.push_back(base_name(p));
        return v;
    };
    if (!name_found.empty())
        notes.push_back(cfmt("%zu media file(s) were not where the project says and were found by name in the "
                             "project's folder, ",
                             name_found.size()) +
                        base + ", where REAPER also looks: " + six_sorted(names_of(name_found)));
    if (!bak_found.empty())
        notes.push_back(cfmt("%zu media file(s) were not beside this REAPER backup and were found in the folder the "
                             "backup was saved from, ",
                             bak_found.size()) +
                        bak_parent.value_or("") + ", where REAPER also looks: " + six_sorted(names_of(bak_found)));
}

// Lines are told apart by this 128-bit key alone; the texts are not kept here. The same function
// must therefore serve putting and finding, and a change to it holds for a whole table or not at
// all.
NotWrittenKinds::Key NotWrittenKinds::key(const NotWritten& nw) {
    // The where and then the text, each 32 bytes at a time over four lanes that do not wait on
    // each other, then its last 32 bytes (a shorter text padded with zeros to 32) and its
    // length; the lanes are folded into two and each finished by the 64-bit finalizer of MurmurHash3.
    auto fin = [](std::uint64_t h) {
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ULL;
        return h ^ (h >> 33);
    };
    std::uint64_t l0 = 0x243f6a8885a308d3ULL, l1 = 0x13198a2e03707344ULL, l2 = 0xa4093822299f31d0ULL,
                  l3 = 0x082efa98ec4e6c89ULL;
    constexpr std::uint64_t m0 = 0x9e3779b97f4a7c15ULL, m1 = 0xc2b2ae3d27d4eb4fULL, m2 = 0x165667b19e3779f9ULL,
                            m3 = 0x27d4eb2f165667c5ULL;
    auto load = [](const char* p) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    };
    auto mix = [&](const char* p, std::uint64_t len) {
        l0 = std::rotl((l0 ^ load(p)) * m0, 27);
        l1 = std::rotl((l1 ^ load(p + 8)) * m1, 31);
        l2 = std::rotl((l2 ^ load(p + 16)) * m2, 29);
        l3 = std::rotl((l3 ^ load(p + 24) ^ len) * m3, 23);
    };
    auto text = [&](const std::string& t) {
        const char* p = t.data();
        const std::size_t n = t.size();
        std::size_t i = 0;
        for (; i + 32 <= n; i += 32) mix(p + i, 0);
        if (n >= 32) {
            // These last 32 bytes may overlap what was already mixed: for 40 bytes the loop takes
            // 0 to 31 and this takes 8 to 39, which spares a padded rest. The length goes in here,
            // where the loop passes 0.
            mix(p + n - 32, n);
            return;
        }
        // The zeros alone would make "a" and "a" followed by a zero byte look alike; the length
        // sets them apart.
        char tail[32] = {};
        std::memcpy(tail, p, n);
        mix(tail, n);
    };
    text(nw.first);
    // Changes the state between the two texts, so that the second doesn't simply continue the
    // first.
    l0 ^= 0x5bd1e995u;
    text(nw.second);
    const std::uint64_t a = l0 + std::rotl(l2, 19), b = l1 ^ std::rotl(l3, 41);
    return Key{fin(a + b), fin(b ^ std::rotl(a, 17))};
}

// Returns the slot that holds the key or else the free one where it belongs, walking on from the
// key's own slot and round the end. The mask needs a size that is a power of two, and the walk
// ends only because a slot is free. at is a position in entries_ counted from 1, with 0 for a free
// slot; the 32-bit tag rules out most strangers before their entry is read.
std::size_t NotWrittenKinds::place(const Key& k) const {
    const std::size_t mask = slots_.size() - 1;
    const auto tag = static_cast<std::uint32_t>(k.b);
    std::size_t i = k.a & mask;
    while (slots_[i].at != 0 && !(slots_[i].tag == tag && entries_[slots_[i].at - 1].key == k)) i = (i + 1) & mask;
    return i;
}

// Builds the slots anew from the entries already indexed. Those with kind 0 are dead and get no
// slot. The keys left are all different, so the first free slot will do and nothing is compared.
void NotWrittenKinds::resize(std::size_t size) {
    slots_.assign(size, Slot{});
    const std::size_t mask = size - 1;
    for (std::size_t p = 0; p < indexed_; ++p) {
        const Entry& e = entries_[p];
        if (e.kind == 0) continue;
        std::size_t i = e.key.a & mask;
        while (slots_[i].at != 0) i = (i + 1) & mask;
        slots_[i] = Slot{static_cast<std::uint32_t>(p + 1), static_cast<std::uint32_t>(e.key.b)};
    }
}

void NotWrittenKinds::reserve(std::size_t n) {
    entries_.reserve(entries_.size() + n);
    // Entries that were put but not yet indexed will need slots as well, so they are counted along
    // with the n to come.
    n += entries_.size() - indexed_;
    // Starts at 64 and doubles while more than three quarters would be in use: 48 lines fit into
    // 64 slots, the 49th makes it 128. That keeps the walks short and leaves the free slot they
    // need to end.
    std::size_t size = std::max<std::size_t>(64, slots_.size());
    while (4 * (used_ + n) > 3 * size) size *= 2;
    if (size != slots_.size()) resize(size);
}

// Brings the slots up to date with the entries put since the last time. The room is made first,
// because growing builds all the slots again.
void NotWrittenKinds::index() {
    if (indexed_ == entries_.size()) return;
    reserve(0);
    // The slots are fetched ahead of the entries placed in them: they lie apart, and each would
    // otherwise be waited for in turn.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t p = indexed_; p < entries_.size(); ++p) __builtin_prefetch(&slots_[entries_[p].key.a & mask]);
    for (; indexed_ < entries_.size(); ++indexed_) {
        Entry& e = entries_[indexed_];
        Slot& s = slots_[place(e.key)];
        if (s.at == 0) {
            s = Slot{static_cast<std::uint32_t>(indexed_ + 1), static_cast<std::uint32_t>(e.key.b)};
            ++used_;
            continue;
        }
        // A line put again: the kind last given it is its kind, in its first entry.
        Entry& first = entries_[s.at - 1];
        // The old kind is let go before it is written over, or its place would be lost to reuse.
        let_go(first.kind);
        first.kind = e.kind;
        // The later entry stays in the list, marked dead by kind 0, since taking it out would
        // shift the positions that the slots hold.
        e.kind = 0;
    }
}

std::uint32_t NotWrittenKinds::new_kind() {
    // Slots hold positions in 32 bits and count them from 1, which sets the limit.
    if (entries_.size() >= std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("NotWrittenKinds: more lines than a table holds");
    if (unused_.empty()) {
        kinds_.emplace_back();
        return static_cast<std::uint32_t>(kinds_.size());
    }
    // Places given back by let_go are used again before the list grows. Numbers count from 1, as 0
    // means no kind.
    const std::uint32_t kind = unused_.back();
    unused_.pop_back();
    return kind;
}

std::uint32_t NotWrittenKinds::shared_kind(std::string_view kind) {
    // Lines come in runs of one kind: the last one put is most often the one asked for.
    if (last_shared_ != 0 && kinds_[last_shared_ - 1] == kind) return last_shared_;
    if (auto at = shared_.find(kind); at != shared_.end()) return last_shared_ = at->second;
    const std::uint32_t at = new_kind();
    // The first line of a kind writes its text once and enters it in shared_; the next thousand
    // lines of that kind carry just its number.
    kinds_[at - 1].assign(kind);
    shared_.emplace(kinds_[at - 1], at);
    return last_shared_ = at;
}

void NotWrittenKinds::let_go(std::uint32_t kind) {
    std::string& text = kinds_[kind - 1];
    // A shared kind stays, as other lines may use it. The number is compared too, because a line
    // can have a text of its own that reads the same as a shared one; that one is cleared and its
    // place given back.
    if (auto at = shared_.find(text); at != shared_.end() && at->second == kind) return;
    text.clear();
    unused_.push_back(kind);
}

// The caller may write through the reference, so the line needs a kind that belongs to it alone. A
// line not seen before gets an empty one.
std::string& NotWrittenKinds::operator[](const NotWritten& nw) {
    index();
    const Key k = key(nw);
    // Room is made before the slot is looked up, because growing replaces the slots and would
    // leave s pointing at the old ones.
    if (4 * (used_ + 1) > 3 * slots_.size()) reserve(1);
    Slot& s = slots_[place(k)];
    if (s.at == 0) {
        const std::uint32_t kind = new_kind();
        entries_.push_back(Entry{k, kind});
        // index ran at the start and this entry gets its slot right here, so it counts as indexed
        // and isn't placed twice.
        indexed_ = entries_.size();
        s = Slot{static_cast<std::uint32_t>(entries_.size()), static_cast<std::uint32_t>(k.b)};
        ++used_;
        return kinds_[kind - 1];
    }
    // A kind the line shares is copied to a place of its own before it is handed out.
    Entry& e = entries_[s.at - 1];
    if (auto at = shared_.find(kinds_[e.kind - 1]); at != shared_.end() && at->second == e.kind) {
        const std::uint32_t own = new_kind();
        kinds_[own - 1] = kinds_[e.kind - 1];
        e.kind = own;
    }
    return kinds_[e.kind - 1];
}

// Only adds to the end and doesn't ask whether the line is there already. That is settled later,
// by index or by find, and in both the last kind put wins.
void NotWrittenKinds::put(const NotWritten& nw, std::string_view kind) {
    const Key k = key(nw);
    entries_.push_back(Entry{k, shared_kind(kind)});
    // A few at a time, so that a find reads through few of them.
    if (entries_.size() - indexed_ >= 16) index();
}

const std::string* NotWrittenKinds::find(const NotWritten& nw) const {
    const Key k = key(nw);
    // The lines put since the table was brought up to date, the last first: its kind wins.
    for (std::size_t p = entries_.size(); p > indexed_; --p)
        if (entries_[p - 1].key == k) return &kinds_[entries_[p - 1].kind - 1];
    // A guess that lines are asked for in the order they were put, which saves the walk through
    // the slots. The key is compared before the guess is used, so a wrong one costs time but not
    // the answer, and for the same reason relaxed access is enough.
    const std::size_t next = next_.at.load(std::memory_order_relaxed);
    if (next < indexed_ && entries_[next].kind != 0 && entries_[next].key == k) {
        next_.at.store(next + 1, std::memory_order_relaxed);
        return &kinds_[entries_[next].kind - 1];
    }
    if (slots_.empty()) return nullptr;
    const Slot& s = slots_[place(k)];
    if (s.at == 0) return nullptr;
    // at counts from 1, so used as a plain position it already names the entry after the one just
    // found.
    next_.at.store(s.at, std::memory_order_relaxed);
    return &kinds_[entries_[s.at - 1].kind - 1];
}

const std::string& NotWrittenKinds::at(const NotWritten& nw) const {
    if (const std::string* k = find(nw)) return *k;
    throw std::out_of_range("NotWrittenKinds::at: the line has no kind");
}

// Indexes first, so that a line put a moment ago is found and doesn't come back afterwards. A line
// that isn't there changes nothing.
void NotWrittenKinds::erase(const NotWritten& nw) {
    index();
    if (slots_.empty()) return;
    const std::size_t mask = slots_.size() - 1;
    std::size_t gap = place(key(nw));
    if (slots_[gap].at == 0) return;
    Entry& gone = entries_[slots_[gap].at - 1];
    let_go(gone.kind);
    gone.kind = 0;
    // The keys after the gap move back into it where their own slot is not between the gap and
    // them, so that none lies past a free slot from its own.
    for (std::size_t i = (gap + 1) & mask; slots_[i].at != 0; i = (i + 1) & mask) {
        const std::size_t home = entries_[slots_[i].at - 1].key.a & mask;
        // Compares how far the entry lies from its own slot with how far it lies from the gap.
        // With 8 slots and the gap at 2, an entry at 4 whose own slot is 1 moves (3 against 2),
        // while one whose own slot is 3 stays (1 against 2): before its own slot it would not be
        // found. After a move the gap is where the entry was.
        if (((i - home) & mask) >= ((i - gap) & mask)) {
            slots_[gap] = slots_[i];
            gap = i;
        }
    }
    slots_[gap] = Slot{};
    --used_;
}

void NotWrittenKinds::clear() {
    entries_.clear();
    indexed_ = 0;
    slots_.clear();
    used_ = 0;
    kinds_.clear();
    unused_.clear();
    shared_.clear();
    // This and next_ name places in lists that are now empty, so they have to start over too.
    last_shared_ = 0;
    next_.at.store(0, std::memory_order_relaxed);
}

void Plan::skip(std::string_view where, std::string what, std::string_view kind) {
    // An empty kind leaves the line without an entry in nw_kind, so asking for its kind later
    // finds none.
    not_written.emplace_back(where, std::move(what));
    // Reads the line back from the list, because what has been moved into it.
    if (!kind.empty()) nw_kind.put(not_written.back(), kind);
}

// Walks the name character by character and reports a change once, however many characters it
// took. "a", a tab, "b" and one emoji become "a b" with two counted: the tab leaves a space, the
// emoji nothing. Bytes that can't be decoded are kept as they are.
std::string Plan::pt_name(const std::string& name, const std::string& where) {
    std::string kept;
    std::size_t dropped = 0, i = 0;
    while (i < name.size()) {
        // next_code_point moves i on, so the start is kept for copying the character's bytes.
        std::size_t start = i;
        long cp = common::next_code_point(name, i);
        // A tab becomes a space: the names of the sessions Pro Tools saves hold none, so no
        // reader of a session need expect one.
        if (cp == 9) {
            ++dropped;
            kept += ' ';
            continue;
        }
        if (cp >= 0 && (cp >= 65536 || cp < 32)) {
            ++dropped;
            continue;
        }
        kept.append(name, start, i - start);
    }
    if (dropped)
        skip(where,
             cfmt("the name holds %zu character(s) Pro Tools does not keep (beyond the 16-bit range, or a control "
                  "character): written as ",
                  dropped) +
                 repr_text(kept),
             DIFF);
    return kept;
}

namespace {

// A list of keys looked up by a token's length and first and last bytes: each of 256 cells
// holds the places of the keys that fall in it, and a token is compared with those alone.
class KnownKeys {
public:
    explicit KnownKeys(const std::vector<std::string>& keys) : keys_(keys) {
        for (auto& c : cells_) c.fill(NONE);
        for (std::size_t i = 0; i < keys.size() && !crowded_; ++i) {
            auto& c = cells_[cell(keys[i])];
            auto free = std::find(c.begin(), c.end(), NONE);
            // A full cell, or more keys than one byte can number, gives the table up and has goes
            // through the list instead. The answers are the same, only slower.
            if (i >= NONE || free == c.end()) crowded_ = true;
            else *free = static_cast<std::uint8_t>(i);
        }
    }
    bool has(std::string_view s) const {
        if (crowded_) return std::any_of(keys_.begin(), keys_.end(), [s](const std::string& k) { return same_key(k, s); });
        for (const std::uint8_t i : cells_[cell(s)]) {
            // Cells are filled from the front, so the first empty place ends the search.
            if (i == NONE) return false;
            if (same_key(keys_[i], s)) return true;
        }
        return false;
    }

private:
    static constexpr std::uint8_t NONE = 255;
    static std::size_t cell(std::string_view s) {
        if (s.empty()) return 0;
        // "MUTE" gives 4 * 37 + 77 * 5 + 69 = 602, and 602 & 255 is cell 90. An empty text has no
        // first byte to read and goes to cell 0.
        return (s.size() * 37 + static_cast<unsigned char>(s.front()) * 5 + static_cast<unsigned char>(s.back())) & 255;
    }
    // A reference, so the list must outlive the table. For the three tables made once that means
    // lists that stay for the whole program.
    const std::vector<std::string>& keys_;
    std::array<std::array<std::uint8_t, 4>, 256> cells_;
    bool crowded_ = false;  // a cell of more than four keys: the list is gone through in turn
};

}  // namespace

void Plan::unread(const std::string& level, const Node& node, const std::vector<std::string>& known,
                  const std::vector<std::string>& known_blocks) {
    auto& counts = unread_kinds.at(level);
    // The lists every project, track and item is read with are looked up by tables made once.
    static const KnownKeys project_keys(PROJECT_KEYS), track_keys(TRACK_KEYS), item_keys(ITEM_KEYS);
    // The ready tables are chosen by the address of the list, not by what is in it, so a caller
    // with a copy of one of the lists gets the right answer but has a table built for each call.
    std::optional<KnownKeys> own;
    const KnownKeys& keys = &known == &ITEM_KEYS      ? item_keys
                            : &known == &TRACK_KEYS   ? track_keys
                            : &known == &PROJECT_KEYS ? project_keys
                                                      : own.emplace(known);
    auto in = [](const std::vector<std::string>& v, std::string_view s) {
        return std::any_of(v.begin(), v.end(), [s](const std::string& k) { return same_key(k, s); });
    };
    for (const auto& l : node.lines)
        if (!l->empty() && !keys.has((*l)[0])) ++counts[std::string((*l)[0])];
    for (const auto& k : node.kids) {
        // A pool of automation items is no envelope, though its tag ends as one.
        const std::string_view tag = k->tag;
        const bool env = tag != std::string_view("POOLEDENV") &&
                         (tag.ends_with("ENV") || tag.ends_with("ENV2") || tag.ends_with("ENV3"));
        if (in(known_blocks, tag) || env) continue;
        // The "<" keeps a block apart from a line whose key is the same word.
        ++counts["<" + k->tag];
    }
}

// Reports the settings that differ from those the conversion was measured with. A setting passes
// when its line is missing, when its value is one of the accepted ones, or when it begins as an
// accepted one that ends in '*' does. A row that accepts nothing reports any line with its key.
void Plan::assumed(const std::string& level, const Node& node, const std::string& where,
                   const std::optional<std::string>& root_panlawflags) {
    if (!run->on("SORVANT_ASSUMED")) return;
    for (const auto& row : ASSUMED) {
        if (row.level != level) continue;
        auto got = node.first(row.key);
        if (!got) continue;
        // A playback offset whose flag field has bit 0 set is bypassed: the track plays on time.
        if (row.key == "PLAYOFFS" && got->size() >= 2) {
            char* end = nullptr;
            const long flag = std::strtol((*got)[1].c_str(), &end, 10);
            if (end != (*got)[1].c_str() && *end == '\0' && (flag & 1)) continue;
        }
        std::string value = join_tokens(*got);
        bool ok = false;
        for (const auto& acc : row.accepted) {
            if (value == acc) ok = true;
            else if (!acc.empty() && acc.back() == '*' && value.compare(0, acc.size() - 1, acc, 0, acc.size() - 1) == 0)
                ok = true;
            else if (!acc.empty() && acc.back() != '*') {
                // REAPER reads a field that a line of an older version leaves out as 0.
                std::string whole = value;
                const auto fields = static_cast<std::size_t>(std::count(acc.begin(), acc.end(), ' ')) + 1;
                // "9 0 0" against "9 0 0 0 0" lacks two of five fields and gets " 0" twice, which
                // makes them equal. A pattern with '*' isn't filled up like this.
                for (std::size_t k = got->size(); k < fields; ++k) whole += whole.empty() ? "0" : " 0";
                ok = ok || whole == acc;
            }
        }
        if (!ok) skip(where, row.key + " " + value + ": " + row.words);
    }
    // Not a row of the table, because the value to compare with is the project's own and not a
    // fixed one. Without one from the project nothing is compared.
    if (level == "track" && root_panlawflags) {
        auto got = node.first("PANLAWFLAGS");
        if (got && !got->empty()) {
            std::string value = join_tokens(*got);
            if (value != *root_panlawflags)
                skip(where,
                     "the track's own pan taper PANLAWFLAGS " + value + " differs from the project's (" +
                         *root_panlawflags + "): the session takes the project's",
                     DIFF);
        }
    }
}

}  // namespace sorvant

namespace sorvant {

// ---- paths ---------------------------------------------------------------------------------------

std::string norm_text(const std::string& p) {
    // Works on the text alone and doesn't ask the file system, so a link in front of ".." isn't
    // followed. "/a/./b/../c" gives "/a/c", "a/" gives "a", and an empty path gives ".".
    if (p.empty()) return ".";
    bool absolute = p[0] == '/';
    {
        // A text of no empty, "." or ".." part is its own normal form.
        bool plain = true;
        // Running up to and including the size lets a closing slash show as an empty last part, so
        // that "a/" isn't taken for plain.
        for (std::size_t i = absolute ? 1 : 0; plain && i <= p.size();) {
            std::size_t j = p.find('/', i);
            if (j == std::string::npos) j = p.size();
            const std::string_view c(p.data() + i, j - i);
            plain = !c.empty() && c != "." && c != "..";
            i = j + 1;
        }
        if (plain) return p;
    }
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i <= p.size()) {
        std::size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        std::string c = p.substr(i, j - i);
        i = j + 1;
        if (c.empty() || c == ".") continue;
        if (c == "..") {
            // A relative path keeps the ".." that lead out of it, so "../../x" stays as it is;
            // above the root of an absolute one there is nothing, and "/../x" becomes "/x".
            if (!parts.empty() && parts.back() != "..") parts.pop_back();
            else if (!absolute) parts.push_back(c);
            continue;
        }
        parts.push_back(std::move(c));
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k) out += '/';
        out += parts[k];
    }
    return out.empty() ? "." : out;
}

std::string abs_norm(const std::string& path) {
    if (!path.empty() && path[0] == '/') return norm_text(path);
    std::error_code ec;
    std::string cwd = fs::current_path(ec).string();
    return norm_text(cwd + "/" + path);
}

// ---- template and sample rate ----------------------------------------------------------------------

std::string rate_list() {
    std::string s;
    for (const auto& [rate, file] : TEMPLATES) {
        if (!s.empty()) s += ", ";
        s += std::to_string(rate);
    }
    return s;
}

std::pair<std::int64_t, int> template_format(const std::string& path) {
    // The loaded tree must stay until the end of the function, as b and r point into it.
    ptxtree::Loaded l = ptxtree::load(path);
    const ptxtree::Block* b = blocks::one_top(*l.tree, 0x1028);
    const ptxtree::Raw* r = blocks::raw_at(b, 0, "0x1028");
    // The rate takes the four bytes from 2 to 5, low byte first, hence the least length of 6.
    if (r->data.size() < 6) throw Refuse(path + ": 0x1028 is too short to hold the session's rate");
    return {static_cast<std::int64_t>(common::le32(r->data, 2)), static_cast<unsigned char>(r->data[1])};
}

std::int64_t project_rate_of(const Node& root) {
    auto sr = root.first("SAMPLERATE");
    if (!sr || sr->empty()) throw Refuse("the project has no SAMPLERATE line");
    // A fraction of a hertz is cut off, 44100.5 giving 44100. The range is then tested before the
    // cast, because casting a double beyond the 64-bit range has no defined result.
    double t = std::trunc(num((*sr)[0], "SAMPLERATE"));
    // A rate beyond any whole number of hertz the converter counts in: no session is kept for it.
    if (!(t >= -9.2e18 && t <= 9.2e18))
        throw Refuse(cfmt("the project is at %.0f Hz and an empty session is kept for %s Hz only: sample rate "
                          "conversion is not written",
                          t, rate_list().c_str()));
    return static_cast<std::int64_t>(t);
}

// Looks for the kept rate nearest to the project's among those of the same family, multiples of
// 44,100 or the others, and among all of them if the family has none. Of two equally near the
// lower wins: were 48,000 and 96,000 kept, 72,000 would give 48,000. At least one template must
// exist.
std::int64_t odd_rate(std::int64_t prate) {
    bool fam = prate % 44100 == 0;
    std::vector<std::int64_t> cands;
    for (const auto& [r, f] : TEMPLATES)
        if ((r % 44100 == 0) == fam) cands.push_back(r);
    if (cands.empty())
        for (const auto& [r, f] : TEMPLATES) cands.push_back(r);
    std::int64_t best = cands[0];
    auto dist = [&](std::int64_t c) { return c > prate ? c - prate : prate - c; };
    for (std::int64_t c : cands)
        if (dist(c) < dist(best) || (dist(c) == dist(best) && c < best)) best = c;
    return best;
}

RateCounts rate_counts(const Plan& plan) {
    RateCounts counts;
    // Starts from the plays already counted as missed, then adds those of the items.
    for (const auto& [r, c] : plan.rate_miss) counts.by_rate[r] += c;
    auto count_item = [&](const std::string& file, const common::OrderedMap<std::string, FileRec>& table, long long k) {
        const FileRec* rec = file.empty() ? nullptr : table.find(file);
        // Items without a file and files without a source rate of their own count as being at the
        // session's rate.
        if (rec && rec->src_rate && *rec->src_rate != 0) counts.by_rate[*rec->src_rate] += k;
        else counts.own += k;
    };
    // A track's items mostly play one file one after another: each run of them is looked up once.
    for (const auto& t : plan.tracks)
        for (std::size_t i = 0; i < t.items.size();) {
            std::size_t j = i + 1;
            while (j < t.items.size() && t.items[j].file == t.items[i].file) ++j;
            count_item(t.items[i].file, plan.files, static_cast<long long>(j - i));
            i = j;
        }
    // A wide track's items are its clips: one for each place of each part.
    for (const auto& w : plan.wides) {
        long long placed = 0;
        for (const auto& part : w.parts) placed += static_cast<long long>(part.places.size());
        count_item(w.file, plan.wide_files, placed);
    }
    return counts;
}

// Picks the rate most items play at, but only if it has more of them than the session's own rate
// and a template is kept for it. With five items at 44,100, five at 96,000 and four of its own the
// answer is 44,100; with five of its own there is none. The limits are tested before the cast, so
// a rate too large for an int can't wrap into one that is kept.
std::optional<std::int64_t> follow_rate(const RateCounts& counts) {
    std::int64_t best = 0;
    long long best_n = -1;
    for (const auto& [r, c] : counts.by_rate)
        if (c > best_n) best = r, best_n = c;  // ascending rates: a tie keeps the lower
    if (best_n > counts.own && best >= INT32_MIN && best <= INT32_MAX && TEMPLATES.count(static_cast<int>(best)))
        return best;
    return std::nullopt;
}

std::string rate_counts_text(const RateCounts& counts, std::int64_t best, std::int64_t own_rate) {
    const auto at = counts.by_rate.find(best);
    std::string text = cfmt("%lld item(s) of the project play files at %lld Hz", at == counts.by_rate.end() ? 0LL : at->second,
                            static_cast<long long>(best));
    for (const auto& [r, c] : counts.by_rate)
        if (r != best) text += cfmt(", %lld at %lld Hz", c, static_cast<long long>(r));
    return text + cfmt(" and %lld play files at %lld Hz", counts.own, static_cast<long long>(own_rate));
}

// ---- mix specification -----------------------------------------------------------------------------

common::Json mix_spec(const Plan& plan, std::int64_t length) {
    using common::Json;
    std::int64_t end = 0;
    for (const auto& t : plan.tracks)
        for (const auto& it : t.items) end = std::max(end, it.pos + it.len);
    // A length of 0 asks for one worked out here: 4800 samples past the end of the last item, or
    // 4800 in all if no track has items.
    std::int64_t len = length != 0 ? length : end + 4800;
    Json::Array markers;
    for (const auto& m : plan.markers) {
        markers.push_back(Json::Object{{"number", m.number},
                                       {"name", m.name},
                                       {"sample", static_cast<long long>(m.sample)},
                                       {"end", m.end ? Json(static_cast<long long>(*m.end)) : Json()},
                                       {"color", m.color ? Json(*m.color) : Json()}});
    }
    Json::Array tracks;
    for (const auto& t : plan.tracks) {
        Json pan;
        // A track of width 1 has a single position, 0 if unset. Any other has a pair, -100 and 100
        // if unset, so readers must expect either a number or an array.
        if (t.width == 1) pan = Json(t.mix.pan.value_or(0));
        else pan = Json::Array{Json(t.mix.panl.value_or(-100)), Json(t.mix.panr.value_or(100))};
        Json::Array fades;
        if (t.fades)
            for (const auto& f : *t.fades)
                fades.push_back(Json::Object{{"what", f.what},
                                             {"place", static_cast<long long>(f.place)},
                                             {"pre", static_cast<long long>(f.pre)},
                                             {"total", static_cast<long long>(f.total)},
                                             {"shape", f.shape}});
        Json::Array items;
        for (const auto& it : t.items) {
            std::string wav;
            // An item whose file has no record keeps an empty name here and is still listed, so
            // the items stay in step with the plan's.
            if (const FileRec* rec = plan.files.find(it.file)) wav = rec->copy;
            // Backslashes become slashes, so the path reads the same wherever the specification is
            // used.
            std::replace(wav.begin(), wav.end(), '\\', '/');
            items.push_back(Json::Object{{"wav", wav},
                                         {"src", static_cast<long long>(it.src)},
                                         {"len", static_cast<long long>(it.len)},
                                         {"pos", static_cast<long long>(it.pos)}});
        }
        tracks.push_back(Json::Object{{"name", t.name},
                                      {"width", t.width},
                                      {"mute", t.mute},
                                      {"gain_db", t.mix.vol ? *t.mix.vol / 10.0 : 0.0},
                                      {"pan", pan},
                                      {"fades", fades},
                                      {"items", items}});
    }
    return Json::Object{{"length", static_cast<long long>(len)}, {"markers", markers}, {"tracks", tracks}};
}

}  // namespace sorvant
