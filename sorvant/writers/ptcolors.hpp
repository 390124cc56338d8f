#pragma once
// REAPER colours as Pro Tools colours: the nearest by eye (CIEDE2000 with lightness
// weighted by KL), with grays left unmatched for tracks.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <tuple>

namespace ptcolors {

using Rgb = std::array<int, 3>;
using Lab = std::array<double, 3>;

inline constexpr double NEUTRAL_C = 8.0;
inline constexpr double KL = 2.0;

// sRGB (0 to 255) to CIE L*a*b* under D65.
Lab lab(const Rgb& rgb);
// The Lab chroma of an sRGB colour.
double chroma(const Rgb& rgb);
// The CIEDE2000 difference of two sRGB colours with the lightness weight kL.
double de2000(const Rgb& c1, const Rgb& c2, double kL = 1.0);
// The same from Lab coordinates.
double de2000_lab(const Lab& p, const Lab& q, double kL = 1.0);

// The key of the palette colour nearest by eye, and its difference; ties to the lower key.
std::pair<int, double> nearest(const Rgb& rgb, const std::map<int, Rgb>& palette);
// (number 1 to 69 or none, "exact" / "nearest" / "gray", difference).
std::tuple<std::optional<int>, std::string, double> track_color(const Rgb& rgb);
// (number, difference) of the nearest colour of the palette passed.
std::pair<int, double> marker_color(const Rgb& rgb, const std::map<int, Rgb>& palette);

}  // namespace ptcolors
