#pragma once
// An Avid EQ3 band in closed form as ReaEQ bands: the direct mapping, the measured Q
// correction of EQ3 bells and the name of the first-order part that REAPER's Simple 1-Pole
// Filter carries.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// One ReaEQ band while it is mapped and fitted; q is a Q, not a bandwidth.
struct FitBand {
    std::int32_t type = 8;  // 0 low shelf, 1 high shelf, 3 low-pass, 4 high-pass, 6 notch, 8 bell
    std::uint8_t enabled = 1;
    double freq = 1000;
    double gain = 0;
    double q = 1;
    std::uint8_t free = 0;  // the fit may move it without holding it near these values
    bool operator==(const FitBand&) const = default;
};

// One EQ3 band with its ReaEQ bands and the fit's outcome.
struct Eq3Band {
    std::int32_t kind = 0;  // 0 bell, 1 shelf, 2 high-pass or low-pass filter, 3 notch
    double freq_hz = 1000;
    double gain_db = 0;
    double q = 1.0;
    std::uint8_t high = 0;   // shelf: high shelf; filter: high-pass
    std::int32_t slope = 0;  // filters: 1 = 6, 2 = 12, 3 = 18, 4 = 24 dB/oct
    std::vector<FitBand> bands;
    std::vector<FitBand> reference;
    double first_order_hz = 0;
    double error_db = 0;
    std::int32_t extra_bands = 0;
    std::uint8_t fitted = 0;
    std::uint8_t split = 0;  // a bell as two bells of half the gain
};

// The EQ3 bell or shelf of an insert's stored frequency (held to lo..hi), gain and Q.
Eq3Band eq3_band_of(bool shelf, bool high, double freq_hz, double gain_db, double q, double lo, double hi);
// Replaces band.bands with the direct bands and sets first_order_hz (0 when none).
void map_eq3_band(Eq3Band& band, bool allow_resonance, double rate);
// The Q whose ReaEQ bell matches an EQ3 bell of this gain and Q.
double eq3_bell_q(double gain_db, double q);
// ReaEQ's bandwidth for a band of Q q.
double reaeq_bandwidth(std::int32_t type, double f, double g, double q, double rate);
// prefix + " high-pass " / " low-pass " + "6 of 18 dB/oct" / "6 dB/oct" + " (Simple 1-Pole Filter)".
std::string first_order_label(std::string_view prefix, bool high, int slope);

}  // namespace common
