/*
 * Turns palette indexes into flagged REAPER colours or plain dark theme colours, converts clip
 * gain between decibels and fader position, evaluates fade curves and reads a WAVE file's length
 * from its chunk headers. The colour functions share one table, and those that take a Conversion
 * count in its project state whether a colour was measured or derived. Clip-gain lines are cut up
 * in fader position and converted back to decibels, so the two gain functions must stay exact
 * inverses between the ends of their tables. Fades are pure functions of their arguments, built on
 * two power curves.
 */
#include "harlune/rpp/rpp_colors.hpp"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "common/audiochunks.hpp"
#include "common/ptshades.hpp"
#include "harlune/stages/conversion.hpp"

namespace zud {

namespace {

// Rows stand for indexes 25 to 47, 49 to 71 and 73 to 95; multiples of 24 have no column. Index 95
// gives row 95 / 24 - 1 = 2 and column 95 % 24 - 1 = 22, the last entry.
constexpr std::uint32_t PALETTE[3][23] = {
    {0xFC002C, 0xFC0056, 0xFC0088, 0xFC00BF, 0xC000BE, 0x8800BD, 0x5400BD, 0x0D00BC, 0x0D1EBD, 0x0E52BD, 0x1189BE, 0x14C5C0,
     0x11C589, 0x10C657, 0x0FC62E, 0x0EC61C, 0x54C61E, 0x88C420, 0xC1C323, 0xFDC127, 0xFC8421, 0xFC4A1C, 0xFC0019},
    {0xA3001E, 0xA30037, 0xA30055, 0xA40074, 0x89007C, 0x66007B, 0x46007A, 0x0B007A, 0x0B127A, 0x0C317A, 0x0D517B, 0x108089,
     0x0E8066, 0x0D8048, 0x0C802D, 0x0C8018, 0x338015, 0x517F16, 0x7E8C1A, 0xA48D1D, 0xA46919, 0xA34616, 0xA32314},
    {0x5F0014, 0x5F0021, 0x5F0031, 0x5F0041, 0x57004B, 0x420047, 0x310047, 0x0B0047, 0x0B0C47, 0x0B1C47, 0x0C2C47, 0x0F4D57,
     0x0C4A42, 0x0C4A32, 0x0C4A23, 0x0B4B15, 0x1D4A0F, 0x2C4A0F, 0x4C5914, 0x5F5916, 0x5F4714, 0x5F3513, 0x5F2211},
};

constexpr std::uint32_t SCHEME_EVEN[12] = {0xECB4BE, 0xECB4D2, 0xDBB1DA, 0xC3B0DA, 0xABB1E4, 0xADD3E4,
                                           0xADE7D3, 0xACE6B5, 0xC3E7B1, 0xE5E6B3, 0xFAD3B3, 0xF9A8B1};

// Applies f to each of the three low bytes. The top byte is dropped, so COLOR_FLAG has to be added
// afterwards, and clamping keeps a result from spilling into the next channel.
std::uint32_t map_channels(std::uint32_t v, auto f) {
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int c = static_cast<int>((v >> shift) & 0xFF);
        int r = f(c);
        if (r < 0) r = 0;
        if (r > 255) r = 255;
        out |= static_cast<std::uint32_t>(r) << shift;
    }
    return out;
}


// Both tables are read by the same index: positions rise while levels fall. The interpolation
// below divides by differences of neighbours, so no two neighbours may be equal.
constexpr double GAIN_POS[7] = {0, 1.9506, 3.088, 4.8099, 5.9152, 6.355, 6.5};
constexpr double GAIN_DB[7] = {36, 12, 0, -20, -40, -72, -144};

double clamp01(double x) { return x < 0 ? 0 : x > 1 ? 1 : x; }

// pow(x, 1) and pow(x, 2) are x and x * x exactly: the neutral curves skip pow.
double cos_power(double u, double e) {
    u = clamp01(u);
    // Equals sqrt(1 - cos^(2/e)), which for e = 1 is the plain sine. The square of cos_power(u, e)
    // and the square of sin_power(1 - u, e) add up to 1.
    const double c = std::cos(u * M_PI / 2);
    const double p = e == 1 ? c * c : std::pow(c, 2 / e);
    // At u = 0 the power is 1; the test also keeps rounding from handing sqrt a negative number.
    return p >= 1 ? 0 : std::sqrt(1 - p);
}
double sin_power(double u, double e) {
    const double s = std::sin(clamp01(u) * M_PI / 2);
    return e == 1 ? s : std::pow(s, 1 / e);
}

}  // namespace

std::uint32_t palette_color(int index, int* kind) {
    std::uint32_t c;
    int k;
    // The remainder test leaves out 48 and 72, which would otherwise read column -1; they fall
    // through to the computed colours.
    if (index >= 25 && index <= 95 && index % 24 != 0) {
        c = PALETTE[index / 24 - 1][index % 24 - 1];
        k = 1;
    } else if (index >= 1 && index <= 23) {
        if (index == 1 || index == 3) {
            c = index == 1 ? 0xECB4BE : 0xECB4D2;
            k = 1;
        } else {
            // Moves each channel two fifths of the way to 255 in whole numbers: 86 becomes 86 +
            // 338 / 5 = 153.
            c = map_channels(PALETTE[0][index - 1], [](int ch) { return ch + (510 - 2 * ch) / 5; });
            k = 2;
        }
    } else {
        // Each channel is 0 to 199 before 40 is added, so it ends at 239 at most and the sum
        // carries nothing into its neighbour. Index 5 and -5 both give 95, 185, 205.
        const long n = std::labs(static_cast<long>(index));
        c = (static_cast<std::uint32_t>((n * 211) % 200) << 16 | static_cast<std::uint32_t>((n * 149) % 200) << 8 |
             static_cast<std::uint32_t>((n * 73) % 200)) +
            0x282828;
        k = 3;
    }
    if (kind) *kind = k;
    return c | COLOR_FLAG;
}

std::uint32_t scheme_color(int index, int* kind) {
    if (index >= 1 && index <= 47) {
        // Folds 1 to 24 and 25 to 47 onto the same places: 3 and 27 both give 2, hence
        // SCHEME_EVEN[1].
        const int p = index <= 24 ? index - 1 : index - 25;
        if (p % 2 == 0) {
            if (kind) *kind = 1;
            return SCHEME_EVEN[p / 2] | COLOR_FLAG;
        }
        // Odd places up to 23 have no colour, told by a plain 0 without the flag. Index 24 and the
        // odd places from 26 on go to palette_color.
        if (index <= 23) {
            if (kind) *kind = 9;
            return 0;
        }
    }
    return palette_color(index, kind);
}

std::uint32_t palette_rgb(Conversion& s, int index) {
    if (index < 1 || index > 95) return 0;
    // The row is discarded, so 1, 25, 49 and 73 share one dark colour. Counters rise on every
    // successful call, repeated indexes included.
    const int p = (index - 1) % 24;
    if (p == 23) return 0;
    ProjectState& ps = s.project;
    switch (p) {
        case 0: ++ps.theme_measured_colors; return 0x5A242F;
        case 2: ++ps.theme_measured_colors; return 0x592541;
        case 6: ++ps.theme_measured_colors; return 0x382651;
        case 10: ++ps.theme_measured_colors; return 0x254551;
        default: break;
    }
    ++ps.dark_colors_derived;
    // Adding 0.5 before floor rounds to nearest. Channels land between 36 and 92, so a derived
    // colour cannot be mistaken for the 0 that means none.
    return map_channels(PALETTE[0][p], [](int c) { return static_cast<int>(std::floor(c * 0.22 + 36 + 0.5)); });
}

std::uint32_t lighten_color(std::uint32_t v) { return ptshades::lighten(v); }

std::uint32_t stored_color_entry(Conversion& s, std::uint32_t v) {
    bool measured = false;
    const std::uint32_t shown = ptshades::stored_entry(v, &measured);
    // The conditional yields the counter itself, not a copy, which requires both counters to have
    // the same type.
    ++(measured ? s.project.theme_measured_colors : s.project.dark_colors_derived);
    return shown;
}

std::uint32_t group_color(int code) { return ptshades::group_color(code); }

int marker_color_at(const Conversion& s, double t) {
    int best = 35;
    double best_time = 0;
    // Needed because best_time starts at 0: without it a marker at time 0 would lose to the
    // default. The strict comparison below keeps the first listed of markers at equal times, and
    // the list need not be sorted.
    bool have = false;
    for (const auto& [time, index] : s.project.marker_color_scheme) {
        if (time > t + 0.000001) continue;
        if (!have || time > best_time) {
            best = index;
            best_time = time;
            have = true;
        }
    }
    return best;
}

// Finds the segment holding the level and interpolates: -10 dB lies halfway from 0 to -20, so its
// position is halfway from 3.088 to 4.8099, 3.94895.
double clip_gain_position(double d) {
    if (d >= 36) return 0;
    if (d < -144) return 6.5;
    for (int k = 0; k < 6; ++k)
        if (d >= GAIN_DB[k + 1] && d < GAIN_DB[k])
            return GAIN_POS[k + 1] + (d - GAIN_DB[k + 1]) / (GAIN_DB[k] - GAIN_DB[k + 1]) * (GAIN_POS[k] - GAIN_POS[k + 1]);
    return 6.5;
}

double clip_gain_db(double x) {
    if (x <= 0) return 36;
    if (x > 6.5) return -144;
    for (int k = 0; k < 6; ++k)
        if (x > GAIN_POS[k] && x <= GAIN_POS[k + 1])
            return GAIN_DB[k] + (x - GAIN_POS[k]) / (GAIN_POS[k + 1] - GAIN_POS[k]) * (GAIN_DB[k + 1] - GAIN_DB[k]);
    return -144;
}

void clip_gain_line_points(std::vector<std::pair<double, double>>& points, double a, double b) {
    points.clear();
    if (std::fabs(a - b) <= 1.5) return;
    const double c = clip_gain_position(a), d = clip_gain_position(b);
    // Two levels beyond the same end, such as 40 and 50, share one position; the division by d - c
    // below would then be by zero.
    if (std::fabs(d - c) < 1e-12) return;
    std::vector<double> path{c};
    if (c < d) {
        for (double p : GAIN_POS)
            if (p > c + 1e-9 && p < d - 1e-9) path.push_back(p);
    } else {
        for (int k = 6; k >= 0; --k)
            if (GAIN_POS[k] > d + 1e-9 && GAIN_POS[k] < c - 1e-9) path.push_back(GAIN_POS[k]);
    }
    path.push_back(d);
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const double p0 = path[i], p1 = path[i + 1];
        // Enough steps that none exceeds 1.5 dB: the 20 dB from 0 to -20 take 14 steps.
        int steps = static_cast<int>(std::ceil(std::fabs(clip_gain_db(p0) - clip_gain_db(p1)) / 1.5));
        if (steps < 2) steps = 1;
        if (steps > 200) steps = 200;
        // The first segment skips j = 0, the starting level itself; later ones keep it, since it
        // is the breakpoint. The end level is left to the caller.
        for (int j = i == 0 ? 1 : 0; j < steps; ++j) {
            const double x = p0 + j * (p1 - p0) / steps;
            points.emplace_back((x - c) / (d - c), clip_gain_db(x));
        }
    }
}

double fade_gain_at(int slope, int kind, int parameter, bool fade_in, double position) {
    const double t = clamp01(position);
    auto out = [&](double x) { return fade_in ? x : 1 - x; };
    // Progress from the silent end, whichever way the fade runs.
    const double u = fade_in ? t : 1 - t;
    int g = parameter;
    if ((kind == 0 || kind == 1) && g >= -8 && g <= 8) g = 0;
    double e = 0;
    double sign = 0;
    bool curve = false;  // step 6
    if (kind == 2) {
        if (slope == 3) return out(t);
        if (g < -3 || g > 3) return out(t);
        if (g == 3) return u >= 1 ? 1 : 0;
        if (g == -3) return u > 0 ? 1 : 0;
        if (slope != 1) {
            if (g == 0) return out(t);
            const double ex = std::abs(g) == 1 ? 1.7676 : 3.2069;
            return g > 0 ? std::pow(u, ex) : 1 - std::pow(1 - u, ex);
        }
        if (g > 0) return out(t);
        // Presets 0, -1 and -2 become parameters 8000, 0 and -8000; 8000 gives e = 2.2207. The
        // sign flips for a fade out so that both directions use the same curve, mirrored.
        const double v = g == 0 ? 8000 : g == -1 ? 0 : -8000;
        e = std::fabs(v) * 5 / 32768 + 1;
        sign = fade_in ? v : -v;
        curve = true;
    } else if (kind == 0 || kind == 1) {
        if (slope != 1) {
            const double ex = std::abs(g) * 3.0 / 4096 + 1;
            if (g == 0) return out(t);
            if (kind == 0) return g > 0 ? out(std::pow(t, ex)) : out(1 - std::pow(1 - t, ex));
            // Two halves meet at 0.5. With g = -4096 the exponent is 4 and t = 0.25 gives 0.46875,
            // flat around the middle; with 4096 it gives 0.03125, steep there.
            if (g < 0)
                return t <= 0.5 ? out(0.5 * (1 - std::pow(1 - 2 * t, ex))) : out(0.5 * (1 + std::pow(2 * t - 1, ex)));
            return t <= 0.5 ? out(0.5 * std::pow(2 * t, ex)) : out(1 - 0.5 * std::pow(2 - 2 * t, ex));
        }
        e = std::abs(g) * 5.0 / 32768 + 1;
        if (kind == 1) {
            if (!fade_in) {
                if (t <= 0.5) {
                    const double w = 1 - 2 * t;
                    return g < 0 ? 0.5 * (1 + cos_power(w, e)) : 0.5 * (1 + sin_power(w, e));
                }
                const double w = 2 * t - 1;
                return g < 0 ? 0.5 * (1 - cos_power(w, e)) : 0.5 * (1 - sin_power(w, e));
            }
            if (t > 0.5) {
                const double w = 2 - 2 * t;
                return g < 0 ? 1 - 0.5 * sin_power(w, e) : 1 - 0.5 * cos_power(w, e);
            }
            const double w = 2 * t;
            return g >= 0 ? 0.5 * cos_power(w, e) : 0.5 * sin_power(w, e);
        }
        // Unlike the presets, the sign is kept for a fade out. In and out with one parameter then
        // take opposite curves, and their squares add up to 1 at every position.
        sign = g;
        curve = true;
    }
    if (!curve) return out(t);
    if (!fade_in) return sign <= -1 ? cos_power(1 - t, e) : sin_power(1 - t, e);
    return sign >= 0 ? cos_power(t, e) : sin_power(t, e);
}

double wav_length_seconds(const std::string& path) try {
    const common::AudioFile f(path);
    if (!f.chunks().wave()) return 0;
    std::uint32_t channels = 0, rate = 0, bits = 0;
    for (const common::AudioChunk& c : f.chunks().chunks) {
        if (c.id == "data") {
            // Format fields must come before the data chunk. Fewer than 8 bits would make bits / 8
            // zero and the division below meaningless.
            if (channels == 0 || rate == 0 || bits < 8) return 0;
            return static_cast<double>(c.size) / (channels * (bits / 8)) / rate;
        }
        if (c.id != "fmt " || c.size < 16) continue;
        const common::Bytes fmt = f.body(c, 16);
        if (fmt.size() < 16) return 0;
        channels = common::le16(fmt, 2);
        rate = common::le32(fmt, 4);
        bits = common::le16(fmt, 14);
    }
    return 0;
} catch (const std::system_error&) {
    // Reached also when opening the file throws, since the handler covers the whole function body;
    // other exception types pass through.
    return 0;
}

}  // namespace zud
