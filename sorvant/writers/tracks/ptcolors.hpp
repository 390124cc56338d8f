#pragma once
// REAPER colours as Pro Tools colours: the nearest by eye (CIEDE2000 with lightness
// weighted by KL), with grays left unmatched for tracks.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "common/colordiff.hpp"

namespace ptcolors {

using colordiff::chroma;
using colordiff::de2000;
using colordiff::de2000_lab;
using colordiff::lab;
using colordiff::Lab;
using colordiff::Rgb;

inline constexpr double NEUTRAL_C = 8.0;
inline constexpr double KL = 2.0;
// The farthest a clip colour lies from its item's colour by eye before the report names it.
inline constexpr double NAMED_DE = 8.0;

// Clip body colours of the 12.5 look by column (0: none), REAPER colour integers 0xBBGGRR.
inline constexpr std::array<int, 24> PT_BODY = {
    0xECB4BE, 0, 0xECB4D2, 0, 0xDBB1DA, 0, 0xC3B0DA, 0, 0xABB1E4, 0, 0xADD3E4, 0,
    0xADE7D3, 0, 0xACE6B5, 0, 0xC3E7B1, 0, 0xE5E6B3, 0, 0xFAD3B3, 0, 0xF9A8B1, 0};
// The colour a session saved by Pro Tools 2026 stores for a clip of these columns.
inline const std::map<int, int> PT26_STORED = {{1, 0x5A242F}, {3, 0x592541}, {7, 0x382651}, {11, 0x254551}};

// The colour triple of a REAPER colour integer, red from the low byte.
Rgb rgb_of(int v);
// The swatch colour at row 0 to 2, column 1 to 23 (index 24 * (row + 1) + column).
Rgb swatch_at(int row, int column);
// The colour harlune writes for clip colour index idx of a session with the 12.5 look.
std::optional<Rgb> fwd_125(int idx);
// The same for a session saved by Pro Tools 2026.
std::optional<Rgb> fwd_2026(int idx);
// Swatch index -> colour, the 69 swatches.
const std::map<int, Rgb>& SWATCH();
// Colour -> clip colour index, the inverse of the two forward functions.
const std::map<Rgb, int>& FWD();
// Clip colour index -> the shade Pro Tools draws a clip of it in, in the sessions written
// here (saved by Pro Tools 2026, which draws every row of a column alike): one index a column.
const std::map<int, Rgb>& DRAWN();

// The key of the palette colour nearest by eye, and its difference; ties to the lower key.
std::pair<int, double> nearest(const Rgb& rgb, const std::map<int, Rgb>& palette);
// (number 1 to 69 or none, "exact" / "nearest" / "gray", difference).
std::tuple<std::optional<int>, std::string, double> track_color(const Rgb& rgb);
// The clip colour index of an item's colour: (index or -2 for a gray, "from Pro Tools" /
// "exact" / "nearest" / "gray", difference). A colour of neither converter's clips takes the
// index whose drawn shade is nearest by eye, and the difference is to that shade.
std::tuple<int, std::string, double> clip_color(const Rgb& rgb);
// (number, difference) of the nearest colour of the palette passed.
std::pair<int, double> marker_color(const Rgb& rgb, const std::map<int, Rgb>& palette);

}  // namespace ptcolors
