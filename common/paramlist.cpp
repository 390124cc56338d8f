/*
 * Splits tab-separated text into rows of four strings, and offers helpers that load a file's bytes
 * and test a field for being all digits.
 */
#include "common/paramlist.hpp"

#include <fstream>
#include <iterator>

namespace paramlist {

std::vector<Row> rows(std::string_view text) {
    std::vector<Row> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        // Steps over "\r\n" as one line end; a lone "\r" or "\n" counts too.
        at = end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? end + 2 : end + 1;
        std::string_view f[4];
        std::size_t from = 0, n = 0;
        for (; n < 4; ++n) {
            const std::size_t tab = line.find('\t', from);
            if (tab == std::string_view::npos) {
                f[n++] = line.substr(from);
                break;
            }
            f[n] = line.substr(from, tab - from);
            from = tab + 1;
        }
        // "a\tb" leaves n at 2 and is dropped; "a\tb\tc\td\te" fills four fields and loses the
        // "e".
        if (n < 4) continue;
        out.push_back({std::string(f[0]), std::string(f[1]), std::string(f[2]), std::string(f[3])});
    }
    return out;
}

std::optional<std::string> read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Sets no upper limit, so a digit string may still be too large for an integer type.
bool is_index(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos; }

}  // namespace paramlist
