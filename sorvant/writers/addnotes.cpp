/*
 * Cuts notes text into comment-sized parts by packing whole lines greedily: `cur` gathers lines,
 * joined by newlines, until the next one would pass LIMIT, and `parts` takes what is closed, in
 * text order.
 */
#include "sorvant/writers/addnotes.hpp"

#include "common/unicode_text.hpp"

namespace addnotes {

namespace {

bool blank(std::string_view s) {
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return false;
    return true;
}

}  // namespace

std::vector<std::string> chunks(std::string_view text) {
    while (!text.empty() && text.front() == '\n') text.remove_prefix(1);
    while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    std::vector<std::string> parts;
    std::string cur;
    auto close = [&] {
        parts.push_back(cur);
        cur.clear();
    };
    std::size_t start = 0;
    while (true) {
        std::size_t nl = text.find('\n', start);
        std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        while (line.size() > LIMIT) {
            if (!cur.empty()) close();
            std::size_t k = common::whole_prefix(line, LIMIT);
            if (k == 0) k = 1;  // a byte that starts no character of its own
            parts.emplace_back(line.substr(0, k));
            line.remove_prefix(k);
        }
        // The joining newline counts too: lines of 600 and 398 bytes make one part of exactly 999,
        // while 600 and 399 make two. With `cur` empty no newline goes in front, so an empty line
        // at the start of a part disappears.
        std::string cand = cur.empty() ? std::string(line) : cur + "\n" + std::string(line);
        if (cand.size() > LIMIT) {
            close();
            cur = std::string(line);
        } else {
            cur = std::move(cand);
        }
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    if (!blank(cur)) parts.push_back(cur);
    std::vector<std::string> out;
    for (auto& p : parts)
        if (!blank(p)) out.push_back(std::move(p));
    return out;
}

}  // namespace addnotes
