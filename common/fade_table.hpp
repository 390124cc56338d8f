#pragma once
// The fade shape table: per Pro Tools fade setting and magnitude, the REAPER fade shape
// and curvature nearest to the Pro Tools curve and the difference left in dB. The rows are
// generated at build time (data/mkfades.cpp). The session reader writes a Pro Tools fade as
// its row; the session writer takes a REAPER fade that is a row back to that row's setting.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>

namespace common {

struct FadeShapeRow {
    std::int32_t key;   // the magnitude of the setting's value
    double shape;       // REAPER shape, a whole number 0 to 7
    double curvature;   // -1 to 1
    double error;       // dB
};

inline constexpr int FADE_TABLES = 16;
inline constexpr int FADE_ROWS = 37;
// The keys every table shares.
inline constexpr std::int32_t FADE_KEYS[FADE_ROWS] = {
    250,  500,  750,  1000, 1250, 1500,  1750,  2000,  2250,  2500,  2750,  3000,  3250,
    3500, 3750, 4000, 4500, 5000, 5500,  6000,  6500,  7000,  7500,  8000,  9000,  10000,
    11000, 12000, 13000, 14000, 15000, 16000, 18000, 20000, 24000, 28000, 32767};

// Table number: 1 for the fade-out side, 2 for a negative value, 4 for an S-curve, 8 for
// slope 1 (equal power).
extern const FadeShapeRow FADE_SHAPE_TABLE[FADE_TABLES][FADE_ROWS];
// The rows as the curve model alone fits them, before the measured rows replace theirs.
extern const FadeShapeRow FADE_MODEL_TABLE[FADE_TABLES][FADE_ROWS];

// The rows of a table around a setting of magnitude a (the last key below or at it, the first at
// or above it) and the one the session reader writes it as: the nearer, the lower of two as near.
struct FadeRowPick {
    int lo = 0, hi = 0, chosen = 0;
};
inline FadeRowPick fade_row(const FadeShapeRow* rows, std::int64_t a) {
    int hi = FADE_ROWS - 1;
    for (int k = 0; k < FADE_ROWS; ++k)
        if (rows[k].key >= a) {
            hi = k;
            break;
        }
    int lo = 0;
    if (a >= rows[0].key) {
        lo = hi;
        while (lo > 0 && rows[lo].key > a) --lo;
    } else {
        hi = 0;
    }
    return {lo, hi, a - rows[lo].key <= rows[hi].key - a ? lo : hi};
}

// An equal-gain standard curve of power 2 or 4 (p = 1 + 24 |v| / 32767) is one of REAPER's own
// curves, which the table's rows on either side of it miss: the shape and curvature that play it.
// The rise is u^p for a positive fade-in or a negative fade-out, else 1 - (1 - u)^p.
inline std::optional<std::pair<double, double>> fade_closed_form(std::int32_t v, bool out) {
    const double p = 1 + 24.0 * std::abs(v) / 32767;
    const bool power_form = out == (v < 0);
    std::optional<std::pair<double, double>> rise;  // shape, curvature of the rise
    if (std::fabs(p - 2) < 1e-3) rise = power_form ? std::pair{2.0, 1.0} : std::pair{1.0, 0.0};
    else if (std::fabs(p - 4) < 1e-3) rise = power_form ? std::pair{0.0, 1.0} : std::pair{0.0, -1.0};
    // A REAPER fade out's curvature acts on its rise with the opposite sign.
    if (rise && out && rise->second != 0) rise->second = -rise->second;
    return rise;
}

}  // namespace common
