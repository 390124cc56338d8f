/*
 * Four independent string helpers that share no state; malformed input gives a shorter or empty
 * result instead of an error.
 */
#include "harlune/plugins/fronttext.hpp"

#include "common/digest.hpp"
#include "common/rpp_tokens.hpp"

namespace zud {

std::string learned_plugins_path(std::string_view program_path) {
    std::size_t cut = program_path.find_last_of("/\\");
    std::string folder = cut == std::string_view::npos ? std::string(".") : std::string(program_path.substr(0, cut));
    return folder + "/harlune-plugins.txt";
}

std::string next_token(std::string_view line, std::size_t& pos) {
    const std::optional<common::RppToken> token = common::next_rpp_token(line, pos);
    return token && token->closed ? std::string(token->text) : std::string();
}

common::Bytes base64_decode(std::string_view text) {
    std::string kept;
    kept.reserve(text.size() + 3);
    for (char c : text)
        if (common::base64_digit(c) >= 0) kept += c;
    if (kept.size() % 4 == 1) kept.pop_back();  // six bits make no byte
    // Fills the last group of four: three kept characters get one "=", two get two, and a full
    // group or empty text gets none.
    kept.append((4 - kept.size() % 4) % 4, '=');
    return common::base64_decode(kept).value_or(common::Bytes());
}

std::string strip_paren_suffix(std::string name) {
    while (!name.empty() && name.back() == ')') {
        // The blank belongs to the match, so a parenthesis attached directly to the name stays.
        std::size_t cut = name.rfind(" (");
        if (cut == std::string::npos) break;
        name.erase(cut);
    }
    return name;
}

}  // namespace zud
