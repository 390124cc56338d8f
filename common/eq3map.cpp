/*
 * Translates three kinds of EQ filter and a bell into lists of FitBand. eq3_band_of limits the raw
 * settings and builds an Eq3Band; map_eq3_band then fills its bands and, for some slopes,
 * first_order_hz, which is a separate one-pole filter. reaeq_bandwidth turns a Q into a bandwidth
 * value, with its own rule for shelves.
 */
#include "common/eq3map.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/reafx.hpp"

namespace common {

namespace {

// Turns asinh(1 / (2 * Q)) into a width in octaves.
constexpr double TWO_OVER_LN2 = 2.8853900817779268;

FitBand band_of(std::int32_t type, double freq, double gain, double q, std::uint8_t free = 0) {
    FitBand b;
    b.type = type;
    b.freq = freq;
    b.gain = gain;
    b.q = q;
    b.free = free;
    return b;
}

// The Q of a four-octave band at f.
double four_octave_q(double f, double rate) {
    const double w = std::min(std::numbers::pi / 2, 2 * std::numbers::pi * f / rate);
    // Inverts the octave width formula used in map_eq3_band for a width of 4, the factor being 4 *
    // ln(2) / 2. At low frequencies w / sin(w) is near 1 and the Q is about 0.267.
    return 1 / (2 * std::sinh(1.3862943611198906 * w / std::sin(w)));
}

}  // namespace

Eq3Band eq3_band_of(bool shelf, bool high, double freq_hz, double gain_db, double q, double lo, double hi) {
    Eq3Band b;
    // lo must not exceed hi, or std::clamp is undefined.
    b.freq_hz = std::clamp(freq_hz, lo, hi);
    b.gain_db = gain_db;
    if (shelf) {
        b.kind = 1;
        b.high = high ? 1 : 0;
        b.gain_db = std::clamp(b.gain_db, -12.0, 12.0);
        b.q = std::min(q, 2.0);
    } else {
        b.kind = 0;
        // The bell's Q depends on its gain, which is not clamped here as a shelf's is.
        b.q = eq3_bell_q(b.gain_db, q);
    }
    return b;
}

void map_eq3_band(Eq3Band& band, bool allow_resonance, double rate) {
    const double pi = std::numbers::pi;
    const double f = band.freq_hz, g = band.gain_db, Q = band.q;
    // Both results are reset, so a band can be mapped again after its settings change.
    band.bands.clear();
    band.first_order_hz = 0;
    switch (band.kind) {
        case 2: {
            const std::int32_t t = 3 + (band.high ? 1 : 0);
            if (band.slope == 1 || band.slope == 3) {
                // The 0.49 limit keeps tan short of its pole at half the sample rate. The result
                // is a whole number of Hz, at least 20: 1000 Hz at a rate of 48000 gives 1502.
                const double f1 =
                    std::max(20.0, std::floor(3 * rate * std::tan(pi * std::min(0.49 * rate, f) / rate) / (2 * pi) + 0.5));
                if (f1 <= 20000)
                    band.first_order_hz = f1;
                else
                    band.bands.push_back(band_of(band.high ? 0 : 1, f, -12, 0.5, 1));
            }
            if (band.slope == 2) band.bands.push_back(band_of(t, f, 0, 0.70710678));
            // The Q values are the Butterworth ones: slope 3 joins this band to the one-pole
            // filter above, slope 4 uses two bands and no one-pole filter.
            if (band.slope == 3) band.bands.push_back(band_of(t, f, 0, 1.0));
            if (band.slope == 4) {
                band.bands.push_back(band_of(t, f, 0, 0.5411961));
                band.bands.push_back(band_of(t, f, 0, 1.30656296));
            }
            break;
        }
        case 1: {
            const std::int32_t t = band.high ? 1 : 0;
            const double A = std::pow(10.0, g / 40);
            // Just under the Q at which the shelf slope S in reaeq_bandwidth reaches its cap of
            // 1.2; at 0 dB it is about 0.775. The root needs A + 1 / A below 12, which the 12 dB
            // limit in eq3_band_of ensures.
            const double qmax = 0.9999 / std::sqrt(2 - (A + 1 / A) / 6);
            if (Q > qmax && allow_resonance) {
                // The Q beyond qmax is imitated by two bells of opposite gain on either side of f.
                // For a low shelf of +12 dB at 1000 Hz, the cut sits near 1413 Hz and the boost
                // near 708 Hz; a high shelf swaps them.
                const double qb = std::sqrt(qmax * Q);
                const double fa = band.high ? f / std::sqrt(A) : f * std::sqrt(A);
                const double fb = band.high ? f * std::sqrt(A) : f / std::sqrt(A);
                band.bands.push_back(band_of(t, f, g, qmax));
                band.bands.push_back(band_of(8, fa, 20 * std::log10(qmax / Q), qb));
                band.bands.push_back(band_of(8, fb, 20 * std::log10(Q / qmax), qb));
            } else {
                band.bands.push_back(band_of(t, f, g, std::min(qmax, Q)));
            }
            break;
        }
        case 3:
            band.bands.push_back(band_of(6, f, 0, Q));
            band.bands.push_back(band_of(6, f, 0, Q));
            break;
        default: {
            if (band.split != 1) {
                band.bands.push_back(band_of(8, f, g, Q));
                break;
            }
            const double w = std::min(pi / 2, 2 * pi * f / rate);
            const double B = TWO_OVER_LN2 * std::asinh(1 / (2 * Q)) * std::sin(w) / w;
            const double half = g / 2;
            if (B > 4) {
                // A bell wider than 4 octaves becomes two four-octave bells of half the gain,
                // spread apart: a width of 6 gives v = 2, so 1000 Hz splits into 500 and 2000. v
                // stops at 8.
                const double v = std::pow(2.0, std::min(3.0, (B - 4) / 2));
                const double f_hi = std::min(f * v, 0.48 * rate), f_lo = std::max(f / v, 10.0);
                band.bands.push_back(band_of(8, f_lo, half, four_octave_q(f_lo, rate)));
                band.bands.push_back(band_of(8, f_hi, half, four_octave_q(f_hi, rate)));
            } else {
                // Two equal bells in series add their decibels, so half the gain each restores g.
                band.bands.push_back(band_of(8, f, half, Q));
                band.bands.push_back(band_of(8, f, half, Q));
            }
        }
    }
}

double eq3_bell_q(double gain_db, double q) { return common::eq3_qeff(gain_db, q); }

double reaeq_bandwidth(std::int32_t type, double f, double g, double q, double rate) {
    if (type == 0 || type == 1) {
        const double A = std::pow(10.0, g / 40);
        const double t = (1 / (q * q) - 2) / (A + 1 / A) + 1;
        // A t at or below zero would give a negative or infinite slope, so it takes the cap. A q
        // of 0.7071 gives t = 1, S = 1 and a result of 1.
        const double S = std::min(t > 1e-9 ? 1 / t : 1.2, 1.2);
        return 1 / std::sqrt(S);
    }
    const double w = std::min(2 * std::numbers::pi * f / rate, std::numbers::pi / 2);
    return TWO_OVER_LN2 * std::asinh(1 / (2 * q)) * std::sin(w) / w;
}

std::string first_order_label(std::string_view prefix, bool high, int slope) {
    std::string s(prefix);
    s += high ? " high-pass " : " low-pass ";
    s += slope == 3 ? "6 of 18 dB/oct" : "6 dB/oct";
    s += " (Simple 1-Pole Filter)";
    return s;
}

}  // namespace common
