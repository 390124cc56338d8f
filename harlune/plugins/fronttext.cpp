#include "harlune/plugins/fronttext.hpp"

#include "common/digest.hpp"

namespace zud {

std::string learned_plugins_path(std::string_view program_path) {
    std::size_t cut = program_path.find_last_of("/\\");
    std::string folder = cut == std::string_view::npos ? std::string(".") : std::string(program_path.substr(0, cut));
    return folder + "/harlune-plugins.txt";
}

std::string next_token(std::string_view line, std::size_t& pos) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    if (pos >= line.size()) {
        pos = line.size();
        return {};
    }
    if (line[pos] == '"') {
        std::size_t close = line.find('"', pos + 1);
        if (close == std::string_view::npos) {
            pos = line.size();
            return {};
        }
        std::string token(line.substr(pos + 1, close - pos - 1));
        pos = close + 1;
        return token;
    }
    std::size_t end = line.find(' ', pos);
    if (end == std::string_view::npos) end = line.size();
    std::string token(line.substr(pos, end - pos));
    pos = end;
    return token;
}

common::Bytes base64_decode(std::string_view text) {
    std::string kept;
    kept.reserve(text.size() + 3);
    for (char c : text)
        if (common::base64_digit(c) >= 0) kept += c;
    if (kept.size() % 4 == 1) kept.pop_back();  // six bits make no byte
    kept.append((4 - kept.size() % 4) % 4, '=');
    return common::base64_decode(kept).value_or(common::Bytes());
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
