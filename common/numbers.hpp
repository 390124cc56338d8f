#pragma once
// Rounding, and the level a MIDI volume plays at.
#include <cmath>

namespace common {

// Rounds to the nearest whole value, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
inline double round_half_even(double x) { return std::nearbyint(x); }

// The level in dB, against its full level, of an instrument that obeys a MIDI volume (CC 7) of
// v, 1..127, by the General MIDI curve 40 log10(v / 127).
inline double midi_volume_db(int v) { return 40.0 * std::log10(v / 127.0); }

}  // namespace common
