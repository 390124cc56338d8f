#pragma once
// What the tests of written effect blocks share: a text's lines, the blocks of an FX chain
// text, and the little-endian fields of a state.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/bytes.hpp"
#include "common/digest.hpp"

namespace rpp_testing {

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t p = 0; p < text.size();) {
        const std::size_t q = std::min(text.find('\n', p), text.size());
        out.push_back(text.substr(p, q - p));
        p = q + 1;
    }
    return out;
}

// One effect block of an FX chain text: its BYPASS line, its head line, its state bytes (VST)
// or slider line (JS), its preset name and its FXID.
struct Block {
    std::string bypass, head, sliders, preset, fxid;
    common::Bytes state;
};

inline std::vector<Block> blocks_of(const std::string& text) {
    std::vector<Block> out;
    const std::vector<std::string> lines = lines_of(text);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::string l = lines[k].substr(lines[k].find_first_not_of(' '));
        if (l.rfind("BYPASS", 0) == 0) {
            out.emplace_back();
            out.back().bypass = l;
        } else if (l.rfind("<VST", 0) == 0) {
            out.back().head = l;
            std::string b64;
            for (std::size_t j = k + 2; j < lines.size() && lines[j].find_first_not_of(' ') != std::string::npos &&
                                        lines[j].substr(lines[j].find_first_not_of(' ')) != "AAAQAAAA";
                 ++j)
                b64 += lines[j].substr(lines[j].find_first_not_of(' '));
            out.back().state = common::base64_decode(b64).value_or(common::Bytes{});
        } else if (l.rfind("<JS", 0) == 0) {
            out.back().head = l;
            out.back().sliders = lines[k + 1].substr(lines[k + 1].find_first_not_of(' '));
        } else if (l.rfind("PRESETNAME", 0) == 0) {
            out.back().preset = l.substr(12, l.size() - 13);
        } else if (l.rfind("FXID", 0) == 0) {
            out.back().fxid = l.substr(5);
        }
    }
    return out;
}

inline std::uint32_t u32_at(const common::Bytes& b, std::size_t at) { return common::le32(b, at); }
inline float f32_at(const common::Bytes& b, std::size_t at) {
    float v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
inline double f64_at(const common::Bytes& b, std::size_t at) {
    double v;
    std::memcpy(&v, b.data() + at, 8);
    return v;
}

// ReaComp/ReaGate value i of a 92-byte state.
inline float comp_value(const Block& b, int i) { return f32_at(b.state, 8 + 4 * static_cast<std::size_t>(i)); }

}  // namespace rpp_testing
