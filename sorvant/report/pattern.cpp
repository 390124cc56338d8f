#include "sorvant/report/pattern.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <cctype>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

#include "common/unicode_text.hpp"

namespace pattern {

namespace {

pcre2_code* code_of(const std::shared_ptr<void>& p) { return static_cast<pcre2_code*>(p.get()); }

pcre2_match_context* limits() {
    static pcre2_match_context* ctx = [] {
        pcre2_match_context* c = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(c, MATCH_LIMIT);
        pcre2_set_depth_limit(c, DEPTH_LIMIT);
        return c;
    }();
    return ctx;
}

pcre2_compile_context* compile_context() {
    static pcre2_compile_context* ctx = [] {
        pcre2_compile_context* c = pcre2_compile_context_create(nullptr);
        pcre2_set_newline(c, PCRE2_NEWLINE_LF);
        pcre2_set_bsr(c, PCRE2_BSR_UNICODE);
        return c;
    }();
    return ctx;
}

// The thread's match data, kept from match to match with the interpreter's frames it holds,
// which a block made for each match would allocate again each time.
pcre2_match_data* match_data(std::uint32_t pairs) {
    struct Held {
        pcre2_match_data* data = nullptr;
        std::uint32_t pairs = 0;
        ~Held() { pcre2_match_data_free(data); }
    };
    thread_local Held held;
    if (held.pairs < pairs) {
        pcre2_match_data_free(held.data);
        held = {};
        held.data = pcre2_match_data_create(pairs, nullptr);
        if (!held.data) throw std::bad_alloc();
        held.pairs = pairs;
    }
    return held.data;
}

std::string error_text(int code) {
    PCRE2_UCHAR buf[256];
    int n = pcre2_get_error_message(code, buf, sizeof buf);
    if (n < 0) return "error " + std::to_string(code);
    return std::string(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

pcre2_code* compile(const std::string& text, std::uint32_t more) {
    const std::uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY;
    int err = 0;
    PCRE2_SIZE off = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), options | more, &err, &off,
                                     compile_context());
    if (!code) throw PatternError(error_text(err) + " at offset " + std::to_string(off));
    return code;
}

// How a level of a pattern (the whole, or a group from just inside its "(") ends: at its ")"
// (npos for the whole pattern's end), and whether a "|" stands at that level. Not `sure` where
// the pattern quotes or names classes in ways this walk does not follow.
struct Level {
    std::size_t end = std::string_view::npos;
    bool alternation = false;
    bool sure = false;
};

Level level_from(std::string_view p, std::size_t i) {
    Level level;
    int depth = 0;
    while (i < p.size()) {
        const char c = p[i];
        if (c == '\\') {
            if (i + 1 >= p.size() || p[i + 1] == 'Q') return {};
            i += 2;
        } else if (c == '[') {
            std::size_t k = i + 1;
            if (k < p.size() && p[k] == '^') ++k;
            if (k < p.size() && p[k] == ']') ++k;
            for (; k < p.size() && p[k] != ']'; ++k) {
                if (p[k] == '\\') {
                    if (k + 1 >= p.size() || p[k + 1] == 'Q') return {};
                    ++k;
                } else if (p[k] == '[' && k + 1 < p.size() && (p[k + 1] == ':' || p[k + 1] == '.' || p[k + 1] == '=')) {
                    return {};
                }
            }
            if (k >= p.size()) return {};
            i = k + 1;
        } else if (c == '(') {
            if (p.substr(i, 3) == "(?#") return {};
            ++depth;
            ++i;
        } else if (c == ')') {
            if (depth == 0) {
                level.end = i;
                level.sure = true;
                return level;
            }
            --depth;
            ++i;
        } else {
            if (c == '|' && depth == 0) level.alternation = true;
            ++i;
        }
    }
    level.sure = depth == 0;
    return level;
}

bool quantifier(char c) { return c == '?' || c == '*' || c == '+' || c == '{'; }

// The literal text at the start of every match of the pattern: plain characters and escaped
// punctuation, read through a leading "^" and into plain groups "(?:" that hold no "|" and take
// no quantifier; a character a quantifier follows ends it, unread.
std::string lead_of(std::string_view p) {
    std::string lead;
    std::size_t i = 0;
    if (i < p.size() && p[i] == '^') ++i;
    const Level whole = level_from(p, 0);
    if (!whole.sure || whole.alternation || whole.end != std::string_view::npos) return lead;
    std::vector<std::size_t> ends;  // the ")" of each group read into
    auto plain = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x80 && (std::isalnum(u) || std::string_view(" ,:;'\"-_/!@#%&=<>~`").find(c) != std::string_view::npos);
    };
    while (i < p.size()) {
        if (!ends.empty() && i == ends.back()) {
            ends.pop_back();
            ++i;
            continue;
        }
        if (p.substr(i, 3) == "(?:") {
            const Level group = level_from(p, i + 3);
            if (!group.sure || group.alternation || group.end == std::string_view::npos ||
                (group.end + 1 < p.size() && quantifier(p[group.end + 1])))
                break;
            ends.push_back(group.end);
            i += 3;
            continue;
        }
        std::size_t width = 0;
        char c = p[i];
        if (plain(c)) {
            width = 1;
        } else if (c == '\\' && i + 1 < p.size()) {
            const auto e = static_cast<unsigned char>(p[i + 1]);
            if (e < 0x80 && std::ispunct(e)) {
                c = p[i + 1];
                width = 2;
            }
        }
        if (width == 0 || (i + width < p.size() && quantifier(p[i + width]))) break;
        lead += c;
        i += width;
    }
    return lead;
}

// The matches of a pattern one way before its machine code is made: a pattern matched a few
// times does not repay the making.
constexpr unsigned MACHINE_CODE_AFTER = 64;

}  // namespace

Match::Match(std::string_view subject, std::vector<std::size_t> spans)
    : subject_(subject), spans_(std::move(spans)) {}

bool Match::has(int n) const {
    if (n < 0 || n > groups()) throw PatternError("no such group: " + std::to_string(n));
    return spans_[2 * n] != PCRE2_UNSET;
}

std::string_view Match::group(int n) const {
    if (!has(n)) return {};
    return subject_.substr(spans_[2 * n], spans_[2 * n + 1] - spans_[2 * n]);
}

std::size_t Match::start(int n) const {
    if (!has(n)) return std::string_view::npos;
    return spans_[2 * n];
}

std::size_t Match::end(int n) const {
    if (!has(n)) return std::string_view::npos;
    return spans_[2 * n + 1];
}

struct Regex::Compiled {
    // Searching, anchored at the start, anchored at both ends: machine code takes its anchoring
    // from the pattern alone.
    struct Way {
        std::atomic<unsigned> runs{0};
        std::once_flag once;
        pcre2_code* code = nullptr;  // set under `once`, null where machine code cannot be made
    };
    std::array<Way, 3> ways;

    ~Compiled() {
        for (Way& w : ways) pcre2_code_free(w.code);
    }
};

Regex::Regex(std::string_view pat) : text_(pat), lead_(lead_of(pat)), compiled_(std::make_shared<Compiled>()) {
    auto compiled = [&](uint32_t more) {
        return std::shared_ptr<void>(compile(text_, more), [](void* p) { pcre2_code_free(static_cast<pcre2_code*>(p)); });
    };
    code_ = compiled(PCRE2_MATCH_INVALID_UTF);
    valid_code_ = compiled(0);
    pcre2_code* code = code_of(code_);
    uint32_t count = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &count);
    groups_ = static_cast<int>(count);
}

void* Regex::machine_code(unsigned anchoring) const {
    Compiled::Way& w = compiled_->ways[(anchoring & PCRE2_ENDANCHORED) ? 2 : (anchoring & PCRE2_ANCHORED) ? 1 : 0];
    if (w.runs.load(std::memory_order_relaxed) < MACHINE_CODE_AFTER) {
        w.runs.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    std::call_once(w.once, [&] {
        pcre2_code* code = compile(text_, anchoring);
        if (pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0)
            w.code = code;
        else
            pcre2_code_free(code);
    });
    return w.code;
}

std::optional<Match> Regex::run(std::string_view s, std::size_t pos, unsigned options, bool valid) const {
    if (pos > s.size()) return std::nullopt;
    if ((options & PCRE2_ANCHORED) && !s.substr(pos).starts_with(lead_)) return std::nullopt;
    // A valid subject is matched without the library's own check, which walks it far more
    // slowly; only a subject that is not valid UTF-8 needs the pattern that allows for that.
    valid = valid || common::is_valid_utf8(s);
    pcre2_match_data* md = match_data(static_cast<std::uint32_t>(groups_) + 1);
    const auto subject = reinterpret_cast<PCRE2_SPTR>(s.data());
    int rc = PCRE2_ERROR_NOMATCH;
    bool done = false;
    const unsigned anchoring = options & (PCRE2_ANCHORED | PCRE2_ENDANCHORED);
    if (auto code = static_cast<pcre2_code*>(valid ? machine_code(anchoring) : nullptr)) {
        rc = pcre2_match(code, subject, s.size(), pos, (options & ~anchoring) | PCRE2_NO_UTF_CHECK, md, limits());
        // A limit of the machine code reached (its stack, or its count, which it keeps in its own
        // way) leaves the answer to the interpreter and its limits.
        done = rc >= 0 || rc == PCRE2_ERROR_NOMATCH;
    }
    if (!done)
        rc = pcre2_match(code_of(valid ? valid_code_ : code_), subject, s.size(), pos,
                         options | (valid ? PCRE2_NO_UTF_CHECK : 0), md, limits());
    // No match, a limit reached, or any other failure: no match.
    if (rc < 0) return std::nullopt;
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    std::vector<std::size_t> spans(2 * static_cast<std::size_t>(groups_ + 1), PCRE2_UNSET);
    std::size_t filled = static_cast<std::size_t>(rc) * 2;
    for (std::size_t k = 0; k < filled && k < spans.size(); ++k) spans[k] = ov[k];
    return Match(s, std::move(spans));
}

std::optional<Match> Regex::match(std::string_view s, std::size_t pos) const {
    return run(s, pos, PCRE2_ANCHORED);
}

std::optional<Match> Regex::search(std::string_view s, std::size_t pos) const {
    return run(s, pos, 0);
}

std::optional<Match> Regex::fullmatch(std::string_view s) const {
    return run(s, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED);
}

void Regex::each_match(std::string_view s, const std::function<void(Match&&)>& f) const {
    std::size_t pos = 0;
    unsigned options = 0;
    // The subject checked once, not at each match.
    const bool valid = common::is_valid_utf8(s);
    while (pos <= s.size()) {
        auto m = run(s, pos, options, valid);
        if (!m) break;
        options = m->start() == m->end() ? PCRE2_NOTEMPTY_ATSTART : 0;
        pos = m->end();
        f(std::move(*m));
    }
}

std::vector<Match> Regex::find_all(std::string_view s) const {
    std::vector<Match> out;
    each_match(s, [&](Match&& m) { out.push_back(std::move(m)); });
    return out;
}

std::string Regex::replace(std::string_view s, const std::function<std::string(const Match&)>& f) const {
    std::string out;
    std::size_t last = 0;
    each_match(s, [&](Match&& m) {
        out.append(s.substr(last, m.start() - last));
        out += f(m);
        last = m.end();
    });
    out.append(s.substr(last));
    return out;
}

std::string Regex::replace(std::string_view s, std::string_view with) const {
    return replace(s, [&](const Match&) { return std::string(with); });
}

}  // namespace pattern
