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
    common::Bytes out;
    unsigned acc = 0;
    int bits = -8;
    for (char c : text) {
        int v = common::base64_digit(c);
        if (v < 0) continue;
        acc = (acc << 6) + static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 0) {
            out += static_cast<char>((acc >> bits) & 0xff);
            bits -= 8;
        }
    }
    return out;
}

std::string strip_paren_suffix(std::string name) {
    while (!name.empty() && name.back() == ')') {
        std::size_t cut = name.rfind(" (");
        if (cut == std::string::npos) break;
        name.erase(cut);
    }
    return name;
}

}  // namespace zud
