#pragma once
// How far apart two colours lie by eye: sRGB to CIE L*a*b* under D65, the Lab chroma and the
// CIEDE2000 difference with an adjustable lightness weight. The clip and track colour
// matchers choose by it; the round-trip checks measure a colour read back with it.
#include <array>

namespace colordiff {

using Rgb = std::array<int, 3>;
using Lab = std::array<double, 3>;

// sRGB (0 to 255) to CIE L*a*b* under D65.
Lab lab(const Rgb& rgb);
// The Lab chroma of an sRGB colour.
double chroma(const Rgb& rgb);
// The CIEDE2000 difference of two sRGB colours with the lightness weight kL.
double de2000(const Rgb& c1, const Rgb& c2, double kL = 1.0);
// The same from Lab coordinates.
double de2000_lab(const Lab& p, const Lab& q, double kL = 1.0);

}  // namespace colordiff
