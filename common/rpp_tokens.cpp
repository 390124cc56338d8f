/*
 * Splits a line into views of its own bytes, so the line's storage must outlive the tokens. The
 * quoting rule is written twice: next_rpp_token takes one token per call and reports an unclosed
 * quote, while each_token walks the whole line for both rpp_token_views overloads and drops that
 * flag. A change to one must be made in the other, or the two disagree about the same line.
 */
#include "common/rpp_tokens.hpp"

#include <cstring>

namespace common {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

std::optional<RppToken> next_rpp_token(std::string_view line, std::size_t& pos) {
    const std::size_t n = line.size();
    while (pos < n && blank(line[pos])) ++pos;
    if (pos >= n) {
        pos = n;
        return std::nullopt;
    }
    const char c = line[pos];
    if (c == '"' || c == '\'' || c == '`') {
        const std::size_t close = line.find(c, pos + 1);
        if (close == std::string_view::npos) {
            const std::string_view rest = line.substr(pos + 1);
            pos = n;
            return RppToken{rest, false};
        }
        const std::string_view text = line.substr(pos + 1, close - pos - 1);
        // No blank is required after the closing quote, so "ab"cd gives ab and then cd.
        pos = close + 1;
        return RppToken{text, true};
    }
    // Only the first character is tested for a quote, so ab"cd" stays one token with its marks.
    const std::size_t start = pos;
    while (pos < n && !blank(line[pos])) ++pos;
    return RppToken{line.substr(start, pos - start), true};
}

namespace {

// The rule of next_rpp_token, walked once along the line, each token handed to emit: a
// project's parse takes every line here.
template <class Emit>
void each_token(std::string_view line, Emit&& emit) {
    const char* p = line.data();
    const char* const end = p + line.size();
    for (;;) {
        while (p != end && blank(*p)) ++p;
        if (p == end) return;
        const char c = *p;
        if (c == '"' || c == '\'' || c == '`') {
            // Where the quote is the line's last byte the length is 0, nothing is found and an
            // empty view is emitted.
            const auto* close = static_cast<const char*>(std::memchr(p + 1, c, static_cast<std::size_t>(end - p - 1)));
            if (!close) {
                emit(std::string_view(p + 1, static_cast<std::size_t>(end - p - 1)));
                return;
            }
            emit(std::string_view(p + 1, static_cast<std::size_t>(close - p - 1)));
            p = close + 1;
            continue;
        }
        const char* const start = p;
        while (p != end && !blank(*p)) ++p;
        emit(std::string_view(start, static_cast<std::size_t>(p - start)));
    }
}

}  // namespace

void rpp_token_views(std::string_view line, std::vector<std::string_view>& out) {
    out.clear();
    each_token(line, [&out](std::string_view t) { out.push_back(t); });
}

std::size_t rpp_token_views(std::string_view line, std::string_view* out) {
    std::string_view* at = out;
    each_token(line, [&at](std::string_view t) { *at++ = t; });
    return static_cast<std::size_t>(at - out);
}

}  // namespace common
