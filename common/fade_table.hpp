#pragma once
// The fade shape table: per Pro Tools fade setting and magnitude, the REAPER fade shape
// and curvature nearest to the Pro Tools curve and the difference left in dB. The rows are
// generated at build time (data/mkfades.cpp). The session reader writes a Pro Tools fade as
// its row; the session writer takes a REAPER fade that is a row back to that row's setting.
#include <cstdint>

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

}  // namespace common
