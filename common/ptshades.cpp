#include "common/ptshades.hpp"

#include <cmath>
#include <utility>

namespace ptshades {

namespace {

constexpr std::pair<std::uint32_t, std::uint32_t> STORED[10] = {
    {0x90C0D7, 0x243A44}, {0xA5CCE9, 0x233C4D}, {0xC99191, 0x412525}, {0xD3C990, 0x433D24}, {0x93CAAE, 0x244133},
    {0x9B8BD4, 0x2C2445}, {0xA6DAB4, 0x25492F}, {0xB08BD4, 0x342443}, {0xA7CB90, 0x2E4123}, {0xD8A5A2, 0x482623},
};

constexpr std::pair<char, std::uint32_t> GROUP_CODES[16] = {
    {'3', 0xE3A0C4}, {'6', 0xCCA2D5}, {'9', 0xA2A5D8}, {'<', 0xA2D9DE}, {'A', 0xB4DAA6}, {'B', 0xC3DAA6},
    {'E', 0xE9CCA5}, {'I', 0xD48B9B}, {'K', 0xD48BB0}, {'N', 0xC290C7}, {'Q', 0x9191C9}, {'T', 0x90C9D3},
    {'W', 0x90CBA7}, {'Z', 0xAECA93}, {']', 0xD7C090}, {'^', 0xD8AF90},
};

template <class F>
std::uint32_t map_channels(std::uint32_t v, F f) {
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        int r = f(static_cast<int>((v >> shift) & 0xFF));
        if (r < 0) r = 0;
        if (r > 255) r = 255;
        out |= static_cast<std::uint32_t>(r) << shift;
    }
    return out;
}

std::uint32_t swap_rb(std::uint32_t v) { return (v & 0x00FF00) | (v & 0xFF) << 16 | (v >> 16 & 0xFF); }

}  // namespace

std::uint32_t group_color(int code) {
    for (const auto& [c, v] : GROUP_CODES)
        if (c == code) return v;
    return 0;
}

std::uint32_t stored_entry(std::uint32_t v, bool* measured) {
    const std::uint32_t key = swap_rb(v & 0xFFFFFF);
    for (const auto& [k, shown] : STORED)
        if (k == key) {
            if (measured) *measured = true;
            return swap_rb(shown);
        }
    if (measured) *measured = false;
    return map_channels(v, [](int c) { return static_cast<int>(std::lround(c * 0.487 - 35)); });
}

std::uint32_t lighten(std::uint32_t v) {
    return map_channels(v, [](int c) { return static_cast<int>(std::lround((c - 18.9) / 0.275)); });
}

std::uint32_t track_tint(int stored, bool dark) {
    const std::uint32_t c = group_color(stored);
    if (c == 0) return 0;
    return dark ? lighten(stored_entry(c)) : c;
}

}  // namespace ptshades
