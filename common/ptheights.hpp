#pragma once
// Pro Tools' track heights as a session stores them: what the strip writer writes for each
// height and what the session reader turns back into a height in pixels.
#include <array>
#include <optional>
#include <string_view>

namespace common {

// What a session stores for each height: pixels, a second number, a double kept as its 8
// bytes, and an unsigned third number.
struct PtHeight {
    std::string_view word;
    int px;
    int second;
    std::string_view dbl;
    int third;
};
inline constexpr std::array<PtHeight, 6> PT_HEIGHTS = {{
    {"micro", 16, 19, std::string_view("\x38\x1c\x0e\x87\xc3\xe1\xe0\x3f", 8), 34375},
    {"mini", 23, 19, std::string_view("\x38\x1c\x0e\x87\xc3\xe1\xe0\x3f", 8), 50000},
    {"small", 43, 36, std::string_view("\x41\x10\x04\x41\x10\x04\xe1\x3f", 8), 50000},
    {"medium", 97, 92, std::string_view("\x08\x21\x84\x10\x42\x08\xe1\x3f", 8), 50000},
    {"large", 192, 192, std::string_view("\xf1\xf0\xf0\xf0\xf0\xf0\xe0\x3f", 8), 50000},
    {"jumbo", 300, 300, std::string_view("\xc1\xdb\x0f\x09\xbc\xfd\xe0\x3f", 8), 50000},
}};

// The pixels of the one height whose second number is `second`; none where no height, or more
// than one (micro and mini share theirs), stores it.
constexpr std::optional<int> pt_height_px_of_second(int second) {
    std::optional<int> px;
    for (const PtHeight& h : PT_HEIGHTS) {
        if (h.second != second) continue;
        if (px) return std::nullopt;
        px = h.px;
    }
    return px;
}

// Whether one of the heights stores both these pixels and this second number.
constexpr bool pt_height_px_of(int px, int second) {
    for (const PtHeight& h : PT_HEIGHTS)
        if (h.px == px && h.second == second) return true;
    return false;
}

}  // namespace common
