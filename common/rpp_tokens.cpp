#include "common/rpp_tokens.hpp"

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
        pos = close + 1;
        return RppToken{text, true};
    }
    const std::size_t start = pos;
    while (pos < n && !blank(line[pos])) ++pos;
    return RppToken{line.substr(start, pos - start), true};
}

void rpp_token_views(std::string_view line, std::vector<std::string_view>& out) {
    out.clear();
    std::size_t pos = 0;
    while (const std::optional<RppToken> t = next_rpp_token(line, pos)) out.push_back(t->text);
}

}  // namespace common
