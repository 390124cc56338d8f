#pragma once
// The tokens of a line of a REAPER project or chain file, as REAPER reads them: both
// converters and the application take them from here.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace common {

struct RppToken {
    std::string_view text;  // without its quotes
    bool closed = true;     // false: a quote that the line does not close, the token running to its end
};

// The next token at or after `pos`, blanks (space, tab, CR) skipped: one that begins with a
// double quote, a single quote or a backtick runs to the next of the same quote (no escapes:
// REAPER quotes a text with a mark it does not hold) and is given without both, one whose quote
// is not closed runs to the end of the line; any other runs to the next blank. `pos` moves past
// the token (and its closing quote); at the end of the line no token, `pos` at the end.
std::optional<RppToken> next_rpp_token(std::string_view line, std::size_t& pos);

// Every token of the line in order, a quote not closed included.
void rpp_token_views(std::string_view line, std::vector<std::string_view>& out);
// The same into out, which has room for line.size() views (a token takes a byte at least);
// how many there are.
std::size_t rpp_token_views(std::string_view line, std::string_view* out);

}  // namespace common
