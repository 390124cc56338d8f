#include "sorvant/report/report_text.hpp"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <tuple>
#include <unordered_map>

#include <unicode/uchar.h>

#include "common/files.hpp"
#include "common/parallel.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"

namespace report_text {

namespace fs = std::filesystem;
using common::ascii_only;
using common::code_point_count;
using common::has_content;
using common::rstrip_space;
using pattern::Match;
using pattern::Regex;

using common::replace_all;

namespace {

bool starts_with(std::string_view s, std::string_view p) { return s.starts_with(p); }

std::vector<std::string_view> split_blanks(std::string_view s) {
    std::vector<std::string_view> words;
    words.reserve(static_cast<std::size_t>(std::count(s.begin(), s.end(), ' ')) + 1);
    std::size_t start = 0;
    while (true) {
        std::size_t sp = s.find(' ', start);
        if (sp == std::string_view::npos) {
            words.push_back(s.substr(start));
            return words;
        }
        words.push_back(s.substr(start, sp - start));
        start = sp + 1;
    }
}

std::size_t leading_blanks(std::string_view s) {
    std::size_t n = 0;
    while (n < s.size() && s[n] == ' ') ++n;
    return n;
}

using common::join;

// The converter's words in their report form.
std::string report_form(std::string_view text) {
    return report_wording::plural_fix(replace_all(text, "this tool", "the converter"));
}

std::string with_repr(std::string_view fmt) {
    return replace_all(fmt, "%s", REPR);
}

const Regex& track_re() {
    static const Regex rx(with_repr(R"(^track (\d+) (%s))"));
    return rx;
}

unsigned long long track_number(std::string_view digits) {
    unsigned long long v = 0;
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // The converter numbers its tracks itself; a number past the range is kept at its top.
    if (r.ec != std::errc()) return ~0ULL;
    return v;
}

void put_utf8(std::string& out, long cp) { common::append_utf8(out, cp); }

// A code point of an escape as text. A surrogate \udcXX stands for the byte XX of a name
// that was not UTF-8 (the form repr_text writes); any other surrogate has no text of its own.
void put_code(std::string& out, long cp) {
    if (cp >= 0xdc80 && cp <= 0xdcff) out += static_cast<char>(cp - 0xdc00);
    else if (cp >= 0xd800 && cp <= 0xdfff) out += "\xef\xbf\xbd";
    else put_utf8(out, cp);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The body of a quoted string literal read back; none where it cannot be read so.
std::optional<std::string> read_literal(std::string_view body, char quote) {
    std::string out;
    for (std::size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        if (c == '\n' || c == '\r' || c == quote) return std::nullopt;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= body.size()) return std::nullopt;  // the closing quote is escaped
        char e = body[i];
        switch (e) {
            case '\\': out += '\\'; break;
            case '\'': out += '\''; break;
            case '"': out += '"'; break;
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'v': out += '\v'; break;
            case '\n': break;  // a continued line
            case 'x': case 'u': case 'U': {
                std::size_t len = e == 'x' ? 2 : e == 'u' ? 4 : 8;
                if (i + len >= body.size()) return std::nullopt;  // cut short
                long cp = 0;
                for (std::size_t k = 1; k <= len; ++k) {
                    int d = hex_digit(body[i + k]);
                    if (d < 0) return std::nullopt;
                    cp = cp * 16 + d;
                }
                if (cp > 0x10ffff) return std::nullopt;
                put_code(out, cp);
                i += len;
                break;
            }
            case 'N': {
                if (i + 1 >= body.size() || body[i + 1] != '{') return std::nullopt;
                std::size_t close = body.find('}', i + 2);
                if (close == std::string_view::npos || close == i + 2) return std::nullopt;
                std::string name(body.substr(i + 2, close - i - 2));
                for (char& ch : name)
                    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
                UErrorCode err = U_ZERO_ERROR;
                UChar32 cp = u_charFromName(U_UNICODE_CHAR_NAME, name.c_str(), &err);
                if (U_FAILURE(err)) {
                    err = U_ZERO_ERROR;
                    cp = u_charFromName(U_CHAR_NAME_ALIAS, name.c_str(), &err);
                }
                if (U_FAILURE(err) || cp < 0) return std::nullopt;
                put_code(out, cp);
                i = close;
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    long cp = 0;
                    std::size_t k = 0;
                    while (k < 3 && i + k < body.size() && body[i + k] >= '0' && body[i + k] <= '7')
                        cp = cp * 8 + (body[i + k++] - '0');
                    put_code(out, cp);
                    i += k - 1;
                } else {
                    out += '\\';
                    out += e;
                }
        }
    }
    return out;
}

}  // namespace

// ---- Report entries ----

std::pair<std::string, std::string> split_entry(std::string_view entry) {
    static const Regex item(with_repr(R"(^((?:, (?:take )?lane \d+)?, item %s at [^:]*? s)?(, its [^:]*)?: )"));
    auto head = track_re().match(entry);
    if (!head) {
        std::size_t cut = entry.find(": ");
        if (cut == std::string_view::npos) return {std::string(entry), ""};
        return {std::string(entry.substr(0, cut)), std::string(entry.substr(cut + 2))};
    }
    std::size_t after = head->end();
    std::string_view rest = entry.substr(after);
    if (auto m = item.match(rest))
        return {std::string(entry.substr(0, after + m->end() - 2)), std::string(rest.substr(m->end()))};
    std::size_t k = rest.find_first_not_of(": ");
    return {std::string(entry.substr(0, after)),
            k == std::string_view::npos ? std::string() : std::string(rest.substr(k))};
}

namespace {

// Whether a place names an item: ", item" and then a space or a comma.
bool names_item(std::string_view rest) {
    constexpr std::string_view item = ", item";
    for (std::size_t p = rest.find(item); p != std::string_view::npos; p = rest.find(item, p + 1))
        if (p + item.size() < rest.size() && (rest[p + item.size()] == ' ' || rest[p + item.size()] == ',')) return true;
    return false;
}

}  // namespace

std::pair<std::optional<TrackKey>, std::string> split_where(std::string_view where) {
    auto m = track_re().match(where);
    if (!m) return {std::nullopt, std::string(where)};
    return {TrackKey{track_number(m->group(1)), m->str(2)}, std::string(where.substr(m->end()))};
}

std::string unrepr(std::string_view r) {
    std::string_view body = r.size() >= 2 ? r.substr(1, r.size() - 2) : std::string_view();
    if (r.size() >= 2 && (r.front() == '\'' || r.front() == '"') && r.back() == r.front())
        if (auto text = read_literal(body, r.front())) return *text;
    return std::string(body);
}

// ---- Wrapping and counts ----

std::vector<std::string> wrap(std::string_view text, std::string_view first, std::string_view rest,
                              std::size_t width) {
    std::string prepared = report_form(text);
    std::vector<std::string> lines;
    std::string cur(first);
    std::size_t len = code_point_count(cur);
    const std::size_t rest_len = code_point_count(rest);
    for (std::string_view w : split_blanks(prepared)) {
        std::size_t wl = code_point_count(w);
        if (len + wl + 1 > width && has_content(cur)) {
            lines.emplace_back(rstrip_space(cur));
            cur.assign(rest);
            len = rest_len;
        }
        cur.append(w);
        cur += ' ';
        len += wl + 1;
    }
    lines.emplace_back(rstrip_space(cur));
    return lines;
}

std::string nof(long long n, std::string_view word, std::string_view plural) {
    std::string noun = n == 1 ? std::string(word) : !plural.empty() ? std::string(plural) : std::string(word) + "s";
    return std::to_string(n) + " " + noun;
}

std::vector<std::string> wrap_items(const std::vector<std::string>& items, std::string_view first,
                                    std::string_view rest, std::size_t width) {
    std::vector<std::string> lines;
    std::string cur(first);
    std::size_t len = code_point_count(cur);
    const std::size_t rest_len = code_point_count(rest);
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::string piece = i + 1 < items.size() ? items[i] + "," : items[i];
        std::size_t pl = code_point_count(piece);
        if (len + pl > width && has_content(cur)) {
            lines.emplace_back(rstrip_space(cur));
            cur.assign(rest);
            len = rest_len;
        }
        cur += piece;
        cur += ' ';
        len += pl + 1;
    }
    lines.emplace_back(rstrip_space(cur));
    return lines;
}

// ---- Folding at the report width ----

namespace {

// Whether a line made may end in blanks: a line that ends in a visible ASCII character does not.
bool may_end_blank(std::string_view l) {
    return l.empty() || static_cast<unsigned char>(l.back()) <= 0x20 || static_cast<unsigned char>(l.back()) >= 0x7f;
}

// Where folded lines go: a line begun, written on, then ended, its trailing blanks cut where
// asked. Into a list of lines, each its own string:
struct IntoLines {
    std::vector<std::string>& out;
    std::string& begin(std::size_t size) {
        std::string& l = out.emplace_back();
        l.reserve(size);
        return l;
    }
    void end(bool cut) {
        if (cut && may_end_blank(out.back())) out.back().resize(rstrip_space(out.back()).size());
    }
    // A line as it stands.
    void whole(std::string_view line) { out.emplace_back(line); }
    // A line made of blanks and then a run of text, neither to be cut.
    void line(std::size_t blanks, std::string_view run) {
        std::string& l = out.emplace_back();
        l.reserve(blanks + run.size());
        l.append(blanks, ' ').append(run);
    }
};
// or into one text, each line ended by a line end. The text is the first `used` bytes of out,
// which it is written over from its start, grown where it must: a line goes in by one check of
// the room and a copy of its parts, and done() cuts out to the text.
struct IntoText {
    std::string& out;
    std::size_t used = 0;
    std::string made;  // the line begun
    explicit IntoText(std::string& room) : out(room) {}
    // Room for n bytes at the text's end, to be written.
    char* room(std::size_t n) {
        if (out.size() - used < n) out.resize(std::max(2 * out.size(), used + n));
        return out.data() + used;
    }
    std::string& begin(std::size_t size) {
        made.clear();
        made.reserve(size);
        return made;
    }
    void end(bool cut) { whole(cut && may_end_blank(made) ? rstrip_space(made) : std::string_view(made)); }
    void whole(std::string_view text) { line(0, text); }
    [[gnu::always_inline]] void line(std::size_t blanks, std::string_view run) {
        // The blanks of an indent, as many as there mostly are, set in one known stretch.
        constexpr std::size_t SET = 32;
        char* p = room(std::max(blanks, SET) + run.size() + 1);
        if (blanks <= SET) std::memset(p, ' ', SET);
        else std::memset(p, ' ', blanks);
        if (!run.empty()) std::memcpy(p + blanks, run.data(), run.size());
        p[blanks + run.size()] = '\n';
        used += blanks + run.size() + 1;
    }
    void done() { out.resize(used); }
};

// One line folded at the width, its indent kept and its further lines led by rest; the lines
// go to out. Words are what lies between single blanks (two blanks hold an empty word), so a
// line made holds its lead and then a run of the text as it stands: the line is cut from the
// text once, with no word copied on its own.
// ascii: whether ln and rest are ASCII alone.
template <class Out>
void fold_text(std::string_view ln, std::string_view rest, std::size_t width, bool ascii, Out& out) {
    const std::size_t ind = leading_blanks(ln);
    const std::string_view body = ln.substr(ind);
    const std::size_t rest_len = ascii ? rest.size() : code_point_count(rest);
    const bool rest_content = has_content(rest);
    std::string_view lead = ln.substr(0, ind);
    std::size_t len = ind;
    // The words of the line being made: body[from, to), each followed by one blank.
    std::size_t from = 0, to = 0;
    bool words = false;
    // Whether the line made holds content: the lead is blanks, or rest.
    bool content = false;
    auto emit = [&] {
        std::string& l = out.begin(lead.size() + (to - from));
        l.append(lead);
        if (words) l.append(body.data() + from, to - from);
        out.end(true);
    };
    // The word at `at`, its length in characters, and where the one after it starts (none
    // after the last).
    std::size_t at = 0, next = 0, wl = 0;
    std::string_view word;
    bool left = true;
    auto read = [&] {
        std::size_t i = at;
        unsigned char high = 0;
        while (i < body.size() && body[i] != ' ') high |= static_cast<unsigned char>(body[i++]);
        word = std::string_view(body.data() + at, i - at);
        wl = high < 0x80 ? word.size() : code_point_count(word);
        next = i < body.size() ? i + 1 : std::string_view::npos;
    };
    auto step = [&] {
        if (next == std::string_view::npos) left = false;
        else at = next, read();
    };
    read();
    // In ASCII text a character is a byte: once the line holds content, the words that fit
    // are those that end within the width, and the line runs to the last blank there; the word
    // after that blank ends past the width, so the line is full.
    std::string joined;  // a lead that ends in a byte of a longer character, and the word after it
    while (left) {
        if (ascii && content && lead.size() <= width) {
            const std::size_t limit = (words ? from : at) + (width - lead.size());
            std::size_t end = body.size();
            if (end > limit) {
                end = body.rfind(' ', limit);
                if (end == std::string_view::npos || end < at) end = std::string_view::npos;
            }
            if (end != std::string_view::npos) {
                if (!words) from = at;
                words = true;
                to = end;
                len = lead.size() + (to - from) + 1;
                if (end == body.size()) break;
                at = end + 1;
                read();
            }
        }
        if (content && len + wl > width) {
            emit();
            lead = rest;
            words = false;
            content = rest_content;
            len = rest_len;
            // Blanks at a break do not start the next line.
            while (left && word.empty()) step();
            continue;
        }
        if (!words && !lead.empty() && static_cast<unsigned char>(lead.back()) >= 0x80) {
            // The lead's last bytes and the word's first may read as one character.
            joined.assign(lead).append(word);
            content = has_content(joined);
        } else {
            content = content || has_content(word);
        }
        if (!words) from = at;
        words = true;
        to = at + word.size();
        len += wl + 1;
        step();
    }
    emit();
}

// The same for a line of printable ASCII whose further lines are led by blanks alone: a
// character is a byte and a blank the only white space, so a line made runs from its first word,
// whatever its length, to the last blank within the width, found by a scan of the bytes.
// ind: the blanks the line begins with.
template <class Out>
void fold_plain(std::string_view ln, std::size_t ind, std::string_view rest, std::size_t width, Out& out) {
    constexpr std::size_t NONE = std::string_view::npos;
    const std::string_view body(ln.data() + ind, ln.size() - ind);
    const std::size_t n = body.size();
    std::string_view lead(ln.data(), ind);
    // The line holds the lead and body[from, to), its blanks at the end cut: body[from] is no blank.
    auto emit = [&](std::size_t from, std::size_t to) {
        while (to > from && body[to - 1] == ' ') --to;
        out.line(lead.size(), std::string_view(body.data() + from, to - from));
    };
    // The end of the word that holds body[p]: the next blank from p, or the body's end.
    auto word_end = [&](std::size_t p) {
        const std::size_t b = body.find(' ', p);
        return b == NONE ? n : b;
    };
    // at: the first byte of the line's first word, a blank's follower.
    for (std::size_t at = 0; at < n;) {
        // The line runs to the last blank within the width, where one follows its first word;
        // else its first word alone makes it, however long.
        std::size_t to;
        if (lead.size() > width) {
            to = word_end(at);
        } else if (const std::size_t limit = at + (width - lead.size()); n <= limit) {
            to = n;
        } else if (const std::size_t last = body.rfind(' ', limit); last != NONE && last >= at) {
            to = last;
        } else {
            to = word_end(limit);
        }
        emit(at, to);
        if (to == n) return;
        // Blanks at a break do not start the next line; where only blanks follow, the line
        // after the break holds nothing.
        at = to + 1;
        while (at < n && body[at] == ' ') ++at;
        lead = rest;
    }
    out.line(0, {});
}

// n blanks: a view of blanks kept for all, or where there are more, of held made of them.
std::string_view blanks(std::size_t n, std::string& held) {
    static constexpr std::string_view kept = "                                                                ";
    if (n <= kept.size()) return kept.substr(0, n);
    held.assign(n, ' ');
    return held;
}

// Whether s holds p from byte at on, read a byte at a time: p is a few bytes.
constexpr bool holds_at(std::string_view s, std::size_t at, std::string_view p) {
    if (at > s.size() || s.size() - at < p.size()) return false;
    for (std::size_t k = 0; k < p.size(); ++k)
        if (s[at + k] != p[k]) return false;
    return true;
}

// Whether a text is blanks alone.
bool blanks_only(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

// A line as it stands.
template <class Out>
void put(std::string_view line, Out& out) {
    out.whole(line);
}

// One line folded at the width, its lines put to out. shown: the line is as report::shown gives
// it, so that an ASCII character in it is a printable one.
template <class Out>
void fold_into(std::string_view line, std::size_t width, Out& out, bool shown = false) {
    static const Regex folder_re(R"(^ {2,8}in (?:[A-Za-z]:[\\/]|/|\\\\))");
    static const Regex row_re(R"(^    [ \d]\d \[[a-z ]{8}\] )");
    constexpr std::size_t ROW_CUT = 44;
    // What a line must start with for either pattern to match it: the patterns run only there.
    auto folder_like = [](std::string_view l, std::size_t ind) { return ind >= 2 && ind <= 8 && holds_at(l, ind, "in "); };
    auto row_like = [](std::string_view l) { return l.size() > 17 && holds_at(l, 0, "    ") && l[6] == ' ' && l[7] == '['; };
    // Every head begins with a letter.
    auto exempt = [&] {
        return line.front() != ' ' &&
               std::any_of(EXEMPT().begin(), EXEMPT().end(), [&](const std::string& h) { return starts_with(line, h); });
    };
    // A line of no more bytes than the width holds no more characters; an ASCII line holds as
    // many as bytes.
    if (line.size() <= width) {
        put(line, out);
        return;
    }
    const bool plain = shown ? ascii_only(line) : common::printable_ascii_end(line, 0) == line.size();
    const bool ascii = plain || ascii_only(line);
    const std::size_t ind = leading_blanks(line);
    if ((!ascii && code_point_count(line) <= width) || exempt() || (folder_like(line, ind) && folder_re.match(line))) {
        put(line, out);
        return;
    }
    if (row_like(line) && row_re.match(line)) {
        const std::string head = common::cut_code_points(line, ROW_CUT);
        const std::string_view notes = line.substr(head.size());
        if (has_content(notes)) {
            put(rstrip_space(head), out);
            std::string text(18, ' ');
            text.append(common::strip_space(notes));
            const std::string rest(20, ' ');
            if (plain) fold_plain(text, leading_blanks(text), rest, width, out);
            else fold_text(text, rest, width, ascii_only(text), out);
            return;
        }
    }
    std::string held;
    const std::string_view rest = blanks(std::min(ind + 2, width / 2), held);
    if (plain) fold_plain(line, ind, rest, width, out);
    else fold_text(line, rest, width, ascii, out);
}

// Each line folds alone: a long text is folded in pieces on a few threads, each piece into an
// output of its own, which join() then takes in order.
constexpr std::size_t FOLD_PIECE = 512;
constexpr std::size_t FOLD_THREADS = 4;
// The text of a piece folded into a buffer of the ring: below what the allocator maps on its own,
// and as large as that leaves room for, since each piece handed over wakes the threads that wait
// for its buffer.
constexpr std::size_t PIECE_BYTES = 96 << 10;
template <class Piece, class Line, class Fold, class Join>
void fold_pieces(const std::vector<Line>& lines, Fold&& fold, Join&& join) {
    std::vector<Piece> pieces((lines.size() + FOLD_PIECE - 1) / FOLD_PIECE);
    common::each_of(
        pieces.size(),
        [&](std::size_t k) { fold(pieces[k], k * FOLD_PIECE, std::min(lines.size(), (k + 1) * FOLD_PIECE)); },
        FOLD_THREADS, 1);
    join(pieces);
}

}  // namespace

std::vector<std::string> fold_one(std::string_view ln, std::string_view rest, std::size_t width) {
    std::vector<std::string> lines;
    IntoLines out{lines};
    if (common::printable_ascii_end(ln, 0) == ln.size() && blanks_only(rest)) fold_plain(ln, leading_blanks(ln), rest, width, out);
    else fold_text(ln, rest, width, ascii_only(ln) && ascii_only(rest), out);
    return lines;
}

std::vector<std::string> fold_lines(const std::vector<std::string>& lines, std::size_t width) {
    std::vector<std::string> out;
    auto fold = [&](std::vector<std::string>& into, std::size_t from, std::size_t to) {
        into.reserve(to - from);
        IntoLines sink{into};
        for (std::size_t i = from; i < to; ++i) fold_into(lines[i], width, sink);
    };
    if (lines.size() < 2 * FOLD_PIECE) {
        fold(out, 0, lines.size());
        return out;
    }
    fold_pieces<std::vector<std::string>>(lines, fold, [&](std::vector<std::vector<std::string>>& pieces) {
        std::size_t total = 0;
        for (const auto& p : pieces) total += p.size();
        out.reserve(total);
        for (auto& p : pieces) std::move(p.begin(), p.end(), std::back_inserter(out));
    });
    return out;
}

namespace {

// Folds the lines into texts of a piece each, handed to put in order. The pieces are folded on a
// few threads into a ring of buffers, each used again once the piece in it is handed over: so
// much of the folded text is held at once, and no more.
template <class Put>
void fold_texts(const std::vector<std::string_view>& lines, std::size_t width, bool shown, Put&& put) {
    auto fold = [&](std::string& into, std::size_t from, std::size_t to) {
        std::size_t size = 0;
        for (std::size_t i = from; i < to; ++i) size += lines[i].size() + 1;
        // A buffer of the ring keeps its size: only what it has not held before is cleared.
        into.resize(size + size / 8);
        IntoText sink{into};
        for (std::size_t i = from; i < to; ++i) fold_into(lines[i], width, sink, shown);
        sink.done();
    };
    if (lines.size() < 2 * FOLD_PIECE) {
        std::string text;
        fold(text, 0, lines.size());
        put(text);
        return;
    }
    constexpr std::size_t RING = 2 * FOLD_THREADS, NONE = ~std::size_t(0);
    // The pieces, of about PIECE_BYTES of text each: piece i holds lines [first[i], first[i + 1]).
    std::vector<std::size_t> first{0};
    std::size_t most = 0;  // the text of the longest piece
    for (std::size_t i = 0, bytes = 0; i < lines.size(); ++i) {
        bytes += lines[i].size() + 1;
        if (bytes >= PIECE_BYTES || i + 1 == lines.size()) {
            first.push_back(i + 1);
            most = std::max(most, bytes);
            bytes = 0;
        }
    }
    const std::size_t count = first.size() - 1;
    // Each buffer is taken once, as long as any piece asks for: one that grew for a longer piece
    // than its first would be moved to fresh memory of twice its length.
    std::vector<std::string> ring(RING);
    for (std::size_t k = 0; k < std::min(RING, count); ++k) ring[k].reserve(most + most / 8);
    std::vector<std::size_t> holds(RING, NONE);  // the piece folded into each buffer
    std::size_t handed = 0;  // the pieces handed over, in order
    bool handing = false;    // whether a thread is handing pieces over
    bool broken = false;
    std::mutex m;
    std::condition_variable freed;
    // Piece i waits for its buffer, the one of piece i - RING, to be handed over. Whoever ends a
    // piece while no one hands any over hands it over with those after it that are folded
    // already, the lock let go while each is written, so that the others fold on meanwhile. The
    // pieces are taken in order, so the first not handed over is always being folded: none waits
    // for ever.
    common::each_of(
        count,
        [&](std::size_t i) {
            try {
                std::unique_lock lock(m);
                freed.wait(lock, [&] { return broken || i < handed + RING; });
                if (broken) return;
                lock.unlock();
                fold(ring[i % RING], first[i], first[i + 1]);
                lock.lock();
                if (broken) return;
                holds[i % RING] = i;
                if (handing) return;
                handing = true;
                while (!broken && handed < count && holds[handed % RING] == handed) {
                    const std::size_t k = handed;
                    lock.unlock();
                    put(ring[k % RING]);
                    lock.lock();
                    ++handed;
                    freed.notify_all();
                }
                handing = false;
            } catch (...) {
                {
                    std::lock_guard lock(m);
                    broken = true;
                    handing = false;
                }
                freed.notify_all();
                throw;
            }
        },
        FOLD_THREADS, 1);
}

}  // namespace

std::string folded_text(const std::vector<std::string_view>& lines, std::size_t width) {
    std::string out;
    fold_texts(lines, width, false, [&](const std::string& piece) { out += piece; });
    return out;
}

void fold_out(const std::vector<std::string_view>& lines, const std::function<void(std::string_view)>& put,
              std::size_t width) {
    fold_texts(lines, width, true, [&](const std::string& piece) { put(piece); });
}

std::string folded_text(const std::vector<std::string>& lines, std::size_t width) {
    return folded_text(std::vector<std::string_view>(lines.begin(), lines.end()), width);
}

// ---- Kinds table ----

namespace {

std::vector<KindRow> read_kinds(const std::string& path) {
    std::string name = fs::path(path).filename().string();
    std::string bytes;
    try {
        bytes = common::read_file(path);
    } catch (const std::system_error& e) {
        throw report_wording::TableError(name + " cannot be read (" + e.code().message() + ")");
    }
    if (!common::is_valid_utf8(bytes)) throw report_wording::TableError(name + " is not UTF-8 text");
    std::vector<KindRow> rows;
    std::size_t start = 0, number = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string::npos) end = bytes.size();
        std::string_view line = std::string_view(bytes).substr(start, end - start);
        start = end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n'
                    ? end + 2 : end + 1;
        ++number;
        if (!has_content(line) || line.front() == '#') continue;
        std::size_t tab = line.find('\t');
        std::string_view pat = line.substr(0, tab);
        std::string_view kind;
        if (tab != std::string_view::npos) {
            kind = line.substr(tab + 1);
            kind = kind.substr(0, kind.find('\t'));
        }
        std::string place = common::cfmt("%s:%zu", name.c_str(), number);
        std::optional<Regex> rx;
        try {
            rx.emplace("^(?:" + report_wording::expand(pat) + ")$");
        } catch (const pattern::PatternError& e) {
            throw report_wording::TableError(place + ": the pattern does not compile (" + e.what() + ")");
        }
        long top = report_wording::highest_group(kind);
        if (top > rx->groups())
            throw report_wording::TableError(place + ": the kind line names group " + std::to_string(top) +
                                             ", which its pattern lacks");
        rows.push_back(KindRow{std::move(*rx), std::string(kind)});
    }
    return rows;
}

}  // namespace

KindsTable::KindsTable(std::vector<std::string> folders) : folders_(std::move(folders)) {}

const std::vector<KindRow>& KindsTable::rows() {
    if (held_) return *held_;
    held_.emplace();
    for (const auto& folder : folders_) {
        std::error_code ec;
        fs::path p = fs::path(folder) / KINDS_TABLE;
        if (!fs::is_regular_file(p, ec)) continue;
        // A table that cannot be used stays absent: no row of it is held.
        held_ = read_kinds(p.string());
        break;
    }
    return *held_;
}

std::optional<std::string> KindsTable::rows_or_absent() {
    try {
        rows();
        return std::nullopt;
    } catch (const report_wording::TableError& e) {
        return std::string(e.what());
    }
}

KindsTable& default_kinds() {
    static KindsTable table({report_wording::here(), fs::path(__FILE__).parent_path().string()});
    return table;
}

const std::vector<KindRow>& kind_rows() { return default_kinds().rows(); }

std::optional<std::string> kind_line(std::string_view what, const std::vector<KindRow>& rows) {
    for (const auto& row : rows)
        if (auto m = row.rx.match(what)) return report_wording::fill(row.line, *m);
    return std::nullopt;
}

std::optional<std::string> kind_line(std::string_view what) { return kind_line(what, kind_rows()); }

std::string template_of(std::string_view text) {
    static const Regex quoted{REPR};
    static const Regex number{R"([+-]?\d+(?:\.\d+)?)"};
    return number.replace(quoted.replace(text, "Q"), "N");
}

// ---- Grouping by kind ----

namespace {

const Entry& entry_of(const Entry& e) { return e; }
const Entry& entry_of(const Entry* e) { return *e; }

// The entries' groups; an entry is a (where, what) pair or one's address.
template <class E>
std::vector<Group> grouped_of(const std::vector<E>& entries, const std::vector<KindRow>& kinds) {
    static const Regex inst_re(
        R"(^a track of MIDI items with a virtual instrument \(.*?\): written as a stereo INSTRUMENT track, in ticks, with its fader, pans and mute\. The instrument itself: .*?\. NOT written: (.*?)(?:; also on the track: .*)?$)");
    static const Regex midi_re(
        R"(^a track of MIDI items and no virtual instrument: written as a MIDI track, in ticks(?:, MUTED as in the project)?\. NOT written: its fader \([^)]*\)(, pan and solo| and pan)(?:; also on the track: .*)?$)");
    static const Regex recv_re(with_repr(
        R"(^it receives MIDI from track (\d+) %s: in REAPER that track's MIDI items also play what is on THIS track\. Not written \((.*)\): in the session .* plays only its own track$)"));
    static const Regex height_re(
        R"(^track height \d+ pixels: Pro Tools has .*; written as the nearest, \d+ \(\w+\)$)");

    std::map<std::pair<std::string, std::string>, std::size_t> index;
    // A sentence met before goes where it went then: its group and sending track follow from
    // its text alone. Each entry's sentence is placed first, so that each group's members are
    // made once in room of their number.
    struct Placed {
        std::size_t group;
        std::optional<std::string> src;
    };
    std::unordered_map<std::string_view, std::uint32_t> placed;  // a sentence's place in `placings`
    std::vector<Placed> placings;
    std::vector<std::uint32_t> placing_of;  // each entry's
    placing_of.reserve(entries.size());
    std::vector<Group> groups;
    for (const E& e : entries) {
        const std::string_view what = entry_of(e).second;
        if (auto seen = placed.find(what); seen != placed.end()) {
            placing_of.push_back(seen->second);
            continue;
        }
        auto recv = recv_re.match(what);
        std::pair<std::string, std::string> key;
        std::string line;
        auto kl = kind_line(what, kinds);
        if (kl && !kl->empty()) {
            key = {"k", *kl};
            line = *kl;
        } else if (auto m = inst_re.match(what)) {
            key = {"inst", m->str(1)};
            line = "written as an instrument track with its fader, pans and mute; not written: " + m->str(1);
        } else if (auto m = midi_re.match(what)) {
            const bool solo = m->str(1) == ", pan and solo";
            key = {"midi", solo ? "solo" : ""};
            line = std::string("written as a MIDI track (the track has no virtual instrument); not written: its fader") +
                   (solo ? ", pan and solo" : " and pan");
        } else if (recv) {
            key = {"recv", recv->str(2)};
            line = "MIDI received from other tracks is not written (" + recv->str(2) +
                   "). In the session, each sending track plays only its own track";
        } else if (height_re.match(what)) {
            key = {"height", ""};
            line = "track height: written as the nearest Pro Tools track height";
        } else {
            key = {"t", template_of(what)};
            line = report_wording::formal(what);
        }
        auto [it, fresh] = index.try_emplace(key, groups.size());
        if (fresh) groups.push_back(Group{line, {}, key.first});
        std::optional<std::string> src;
        if (recv) src = recv->str(1);
        const auto at = static_cast<std::uint32_t>(placings.size());
        placings.push_back(Placed{it->second, std::move(src)});
        placed.emplace(what, at);
        placing_of.push_back(at);
    }
    std::vector<std::size_t> count(groups.size(), 0);
    for (const std::uint32_t at : placing_of) ++count[placings[at].group];
    for (std::size_t g = 0; g < groups.size(); ++g) groups[g].members.reserve(count[g]);
    // The track that heads the last place, as its text: a place that begins with the same text is
    // on the same track, the match reading no further than that text.
    std::string_view head;
    std::optional<TrackKey> head_tk;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& [where, what] = entry_of(entries[i]);
        std::string_view rest;
        if (head_tk && std::string_view(where).starts_with(head)) {
            rest = std::string_view(where).substr(head.size());
        } else {
            // What follows the track's words ends where.
            auto [key, after] = split_where(where);
            head_tk = std::move(key);
            rest = std::string_view(where).substr(where.size() - after.size());
            head = std::string_view(where).substr(0, where.size() - rest.size());
        }
        const Placed& p = placings[placing_of[i]];
        // The member's track is the one that heads its place.
        groups[p.group].members.emplace_back(head_tk, rest, what, p.src);
    }
    return groups;
}

}  // namespace

std::vector<Group> grouped(const std::vector<Entry>& entries) { return grouped_of(entries, kind_rows()); }

std::vector<Group> grouped(const std::vector<const Entry*>& entries) { return grouped_of(entries, kind_rows()); }

std::vector<Group> grouped(const std::vector<Entry>& entries, const std::vector<KindRow>& kinds) {
    return grouped_of(entries, kinds);
}

std::vector<std::string> group_lines(std::string_view text_in, const std::vector<Member>& members,
                                     std::string_view indent, std::string_view kind, std::string_view details) {
    static const Regex lane_re(R"(, (?:take )?lane \d+$)");
    struct Tally {
        long long n = 0, items = 0, lanes = 0, other = 0;
        std::vector<std::string> from;
        // The places of the members of items and of lanes, each counted once at the end.
        std::vector<std::string_view> item_places, lane_places;
    };
    std::string text = replace_all(text_in, "the details file", details);
    std::map<TrackKey, Tally> tracks;
    std::vector<std::string> others;
    // The members of a track mostly come one after another: its tally is looked up once for them.
    const TrackKey* last = nullptr;
    Tally* tally = nullptr;
    for (const Member& m : members) {
        if (!m.tk) {
            others.emplace_back(m.rest);
            continue;
        }
        if (!last || *last != *m.tk) {
            tally = &tracks[*m.tk];
            last = &*m.tk;
        }
        Tally& t = *tally;
        t.n += 1;
        if (starts_with(m.rest, ", item ") || names_item(m.rest)) t.item_places.push_back(m.rest);
        else if (starts_with(m.rest, ", lane ") || lane_re.search(m.rest)) t.lane_places.push_back(m.rest);
        else t.other += 1;
        if (m.src) t.from.push_back(*m.src);
    }
    // A place named again is one item or lane (what a place is follows from its words alone). The
    // places are sorted by their hash first, so that mostly numbers are compared: equal places
    // share a hash, and so lie side by side.
    std::vector<std::pair<std::size_t, std::string_view>> keyed;
    auto distinct = [&keyed](const std::vector<std::string_view>& v) {
        keyed.clear();
        keyed.reserve(v.size());
        for (const std::string_view p : v) keyed.emplace_back(std::hash<std::string_view>{}(p), p);
        std::sort(keyed.begin(), keyed.end());
        return static_cast<long long>(std::unique(keyed.begin(), keyed.end()) - keyed.begin());
    };
    for (auto& [tk, t] : tracks) {
        t.items = distinct(t.item_places);
        t.lanes = distinct(t.lane_places);
    }

    const std::string ind(indent);
    if (members.size() == 1 && kind != "k") {
        const Member& m = members.front();
        // The place up to a NUL it may hold, as "%s" formats it.
        std::string head = m.tk ? common::cfmt("track %llu %s", m.tk->n, m.tk->q.c_str())
                                      .append(m.rest.substr(0, m.rest.find('\0')))
                                      .append(": ")
                                : std::string(m.rest).append(": ");
        return wrap(report_wording::formal(m.what), ind + head, ind + "  ");
    }

    if (kind == "t") {
        if (std::any_of(members.begin(), members.end(), [&](const Member& m) { return m.what != members.front().what; }))
            text += common::cfmt(" (the first of %zu such lines; each, with its own values, is listed in %s)",
                                 members.size(), std::string(details).c_str());
    }
    std::vector<std::string> lines = wrap(text, ind, ind + "  ");

    std::vector<std::string> names;
    for (const auto& [tk, t] : tracks) {
        std::vector<std::string> parts;
        if (t.items > 0) parts.push_back(nof(t.items, "item"));
        if (t.lanes > 0) parts.push_back(nof(t.lanes, "lane"));
        bool placed = t.items > 0 || t.lanes > 0;
        if (((placed && t.other > 0) || (!placed && t.other > 1)) && t.from.empty())
            parts.push_back(nof(t.n, "line"));
        if (!t.from.empty())
            parts.push_back(std::string("from ") + (t.from.size() == 1 ? "track " : "tracks ") + join(t.from, ", "));
        std::string name = std::to_string(tk.n) + " " + tk.q;
        if (!parts.empty()) name += " (" + join(parts, "; ") + ")";
        names.push_back(std::move(name));
    }
    std::set<std::string> listed;
    for (const auto& o : others)
        if (listed.insert(o).second) names.push_back(o);
    std::string lead = tracks.empty() ? "concerning: " : "on " + nof(static_cast<long long>(tracks.size()), "track") + ": ";
    for (auto& l : wrap_items(names, ind + "  " + lead, ind + "    ")) lines.push_back(std::move(l));
    return lines;
}

// ---- Files by folder ----

namespace {

// The folder part of a path: what comes before its last "/", without the "/" at its end
// unless it is made of "/" alone.
std::string folder_part(std::string_view path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    std::string_view head = path.substr(0, slash + 1);
    if (head.find_first_not_of('/') == std::string_view::npos) return std::string(head);
    while (!head.empty() && head.back() == '/') head.remove_suffix(1);
    return std::string(head);
}

std::string base_part(std::string_view path) {
    std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

std::vector<std::string> files_lines(const std::vector<FileEntry>& files, std::string_view indent) {
    struct Sorted {
        std::string folder_key, path_key;
        const FileEntry* file;
    };
    std::vector<Sorted> order;
    for (const auto& f : files)
        order.push_back({common::unicode_lower(folder_part(f.path)), common::unicode_lower(f.path), &f});
    std::stable_sort(order.begin(), order.end(), [](const Sorted& a, const Sorted& b) {
        return std::tie(a.folder_key, a.path_key) < std::tie(b.folder_key, b.path_key);
    });

    const std::string ind(indent);
    std::vector<std::string> lines;
    std::optional<std::string> current;
    for (const auto& s : order) {
        const FileEntry& f = *s.file;
        std::string folder = folder_part(f.path);
        if (!current || *current != folder) {
            current = folder;
            lines.push_back(ind + "in " + folder + (!folder.empty() && folder.back() == '/' ? "" : "/"));
        }
        using PlaceKey = std::pair<unsigned long long, std::string>;
        std::map<PlaceKey, long long> by;
        std::vector<PlaceKey> keys;
        for (const auto& e : f.entries) {
            std::string place = split_entry(e).first;
            auto tk = split_where(place).first;
            PlaceKey key = tk ? PlaceKey{tk->n, std::to_string(tk->n) + " " + tk->q} : PlaceKey{0, place};
            if (by[key]++ == 0) keys.push_back(key);
        }
        std::size_t nt = std::count_if(keys.begin(), keys.end(), [](const PlaceKey& k) { return k.first != 0; });
        std::vector<std::string> places;
        for (const auto& k : keys) {
            std::string p = k.second;
            if (by[k] > 1 && keys.size() > 1) p += common::cfmt(" (%lld)", by[k]);
            places.push_back(std::move(p));
        }
        std::string head = base_part(f.path);
        if (f.why && !f.why->empty()) head += " (" + report_wording::formal(*f.why) + ")";
        head += ": " + nof(static_cast<long long>(f.entries.size()), "item") + " on " +
                (nt == 1 ? "track " : nt > 1 ? "tracks " : "");
        head = report_form(head);
        for (auto& l : wrap_items(places, ind + "  " + head, ind + "    ")) lines.push_back(std::move(l));
    }
    return lines;
}

// ---- The account as the customer reads it ----

namespace {

// The kept lines of the text that the blocks make, in order, each of whole lines but the last.
void account_lines_of(const std::vector<std::string_view>& blocks, std::vector<std::string_view>& kept) {
    static const std::vector<std::string_view> dropped = {
        "sorvant spike, ", "NOT opened in Pro Tools by this tool.", "template  ", "Checked: "};
    // The text ends at its last byte that is no line feed: in the block before `last`, at `tail`'s end.
    std::size_t last = blocks.size();
    std::string_view tail;
    for (; last > 0; --last) {
        tail = blocks[last - 1];
        while (!tail.empty() && tail.back() == '\n') tail.remove_suffix(1);
        if (!tail.empty()) break;
    }
    // Room for every line, made once.
    std::size_t lines = 1;
    for (std::size_t k = 0; k < last; ++k)
        for (std::size_t at = blocks[k].find('\n'); at != std::string_view::npos; at = blocks[k].find('\n', at + 1)) ++lines;
    kept.reserve(kept.size() + lines);
    const std::size_t first = kept.size();
    bool skipping = false;
    auto take = [&](std::string_view line) {
        if (skipping && (starts_with(line, "  ") || !has_content(line))) return;  // still inside the HOW section
        skipping = false;
        // "HOW: " and the lab lines begin with a letter: an indented line is none of them.
        const bool indented = !line.empty() && line[0] == ' ';
        if (!indented && starts_with(line, "HOW: ")) {
            skipping = true;
        } else if ((kept.size() > first || has_content(line)) &&
                   (indented || std::none_of(dropped.begin(), dropped.end(),
                                             [&](std::string_view h) { return starts_with(line, h); }))) {
            // The lines before the first that holds content are not kept.
            kept.push_back(line);
        }
    };
    for (std::size_t k = 0; k < last; ++k) {
        const std::string_view t = k + 1 == last ? tail : blocks[k];
        std::size_t start = 0;
        for (std::size_t nl = t.find('\n'); nl != std::string_view::npos; nl = t.find('\n', start)) {
            take(t.substr(start, nl - start));
            start = nl + 1;
        }
        if (k + 1 == last) take(t.substr(start));
    }
}

}  // namespace

std::vector<std::string_view> account_lines(std::string_view text) {
    std::vector<std::string_view> kept;
    account_lines(text, kept);
    return kept;
}

void account_lines(std::string_view text, std::vector<std::string_view>& kept) { account_lines_of({text}, kept); }

void account_lines(const common::TextBlocks& text, std::vector<std::string_view>& kept) {
    account_lines_of(std::vector<std::string_view>(text.begin(), text.end()), kept);
}

std::string account(std::string_view text) {
    const std::vector<std::string_view> kept = account_lines(text);
    std::size_t size = 0;
    for (const auto& l : kept) size += l.size() + 1;
    std::string out;
    out.reserve(size);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) out += '\n';
        out += kept[i];
    }
    return out;
}

// ---- Tables at run time ----

std::vector<std::string> prepare_tables() {
    std::vector<std::string> lines;
    if (auto why = report_wording::default_tables().rules_or_absent())
        lines.push_back("wording tables not used, the report keeps the converter's own words: " + *why);
    if (auto why = default_kinds().rows_or_absent())
        lines.push_back("kinds table not used, the report groups by its own rules: " + *why);
    return lines;
}

}  // namespace report_text
