#include "common/eqfit.hpp"

#include <cmath>
#include <gtest/gtest.h>

#include "common/reafx.hpp"

using namespace common;

namespace {

Eq3Band mapped_bell(double f, double g, double q, double rate) {
    Eq3Band b;
    b.freq_hz = f;
    b.gain_db = g;
    b.q = eq3_bell_q(g, q);
    map_eq3_band(b, true, rate);
    return b;
}

}  // namespace

TEST(Eq3Fit, Grid) {
    Eq3Band b;
    const FitTarget at44 = fit_target(b, 44100);
    EXPECT_EQ(at44.top, 20000);
    EXPECT_EQ(at44.freq.front(), 20);
    // 20 Hz to 20 kHz in 24 steps an octave, then the eight points up to 0.48 x rate.
    EXPECT_EQ(at44.freq.size(), 240u + 8);
    EXPECT_DOUBLE_EQ(at44.freq[239], 20 * std::pow(2.0, 239 / 24.0));
    EXPECT_DOUBLE_EQ(at44.freq.back(), 0.48 * 44100);
    const FitTarget at32 = fit_target(b, 32000);
    EXPECT_DOUBLE_EQ(at32.top, 14720);
    EXPECT_DOUBLE_EQ(at32.freq.back(), 15360);
    EXPECT_GT(at32.freq[at32.freq.size() - 8], 14720 + 1);
    // A flat band is its own target.
    for (double l : at44.level_db) EXPECT_NEAR(l, 0, 1e-12);
}

TEST(Eq3Fit, HowMissesAreScored) {
    Eq3Band flat;  // no bands: a response of 0 dB everywhere
    FitTarget t;
    t.freq = {100, 200, 300, 25000};
    t.level_db = {-60, -30, 1, -5};
    t.z1 = t.z2 = t.first_order = std::vector<std::complex<double>>(4, 1.0);
    t.top = 20000;
    // -60 dB is not scored; -30 dB is measured in amplitude x 25; above the top only an
    // overshoot past 3 dB counts (5 - 3).
    EXPECT_NEAR(fit_error(flat, t, false, 48000), 25 * (1 - std::pow(10.0, -1.5)), 1e-12);
    // Thinned: every second point at or below the top (100 and 300 Hz), all above it.
    EXPECT_NEAR(fit_error(flat, t, true, 48000), std::pow((1.0 + 256.0) / 2, 1.0 / 8), 1e-12);
    t.level_db = {0, 0, 0, 2};  // an undershoot above the top is no miss
    EXPECT_EQ(fit_error(flat, t, false, 48000), 0);
}

TEST(Eq3Fit, FitParametersStayNearTheDirectBands) {
    Eq3Band b;
    b.bands = {FitBand{8, 1, 1000, 6, 1, 0}, FitBand{4, 1, 15000, 0, 0.7, 0}, FitBand{0, 1, 100, 6, 0.5, 1}};
    b.reference = b.bands;
    b.bands.push_back(FitBand{1, 1, 20000, 0, 0.7, 1});
    apply_fit_params(b, {std::log(2000), 10, std::log(5), std::log(40000), 4, std::log(0.01), std::log(5), 20, std::log(3),
                         std::log(1e6), 0, std::log(0.7)},
                     48000);
    EXPECT_DOUBLE_EQ(b.bands[0].freq, 1250);  // held within [0.8, 1.25] of 1 kHz
    EXPECT_DOUBLE_EQ(b.bands[0].gain, 9);     // within 3 dB
    EXPECT_DOUBLE_EQ(b.bands[0].q, 2);        // within [0.5, 2] of its Q
    EXPECT_DOUBLE_EQ(b.bands[1].freq, 0.48 * 48000);  // a steep filter may go to 1.8 x, but not past 0.48 x rate
    EXPECT_EQ(b.bands[1].gain, 0);                    // a filter keeps its gain
    EXPECT_NEAR(b.bands[1].q, 0.3 * 0.7, 1e-12);
    EXPECT_DOUBLE_EQ(b.bands[2].freq, 10);  // a free band: only the overall limits
    EXPECT_DOUBLE_EQ(b.bands[2].gain, 12);
    const double A = std::pow(10.0, 12.0 / 40);
    EXPECT_NEAR(b.bands[2].q, 0.9999 / std::sqrt(2 - (A + 1 / A) / 6), 1e-12);  // a shelf's Q under its resonance limit
    EXPECT_DOUBLE_EQ(b.bands[3].freq, 0.48 * 48000);
}

TEST(Eq3Fit, ADirectMatchIsKeptAndCached) {
    EqFitCache cache;
    Eq3Band b = mapped_bell(100, 3, 1, 48000);
    const std::vector<FitBand> direct = b.bands;
    fit_eq3_band(b, 48000, cache);
    EXPECT_EQ(b.fitted, 0);
    EXPECT_EQ(b.extra_bands, 0);
    EXPECT_EQ(b.bands, direct);
    EXPECT_EQ(b.reference, direct);
    EXPECT_LE(b.error_db, 0.05);
    EXPECT_EQ(cache.size(), 1u);
}

// Bells the direct mapping misses by more than 0.05 dB are fitted within what the Pro Tools
// converter takes as the same curve at both rates; the second call with the same settings is
// answered by the cache.
TEST(Eq3Fit, BellsFittedWithinWhatReadsBackAsTheSameCurve) {
    struct Case {
        double f, g, q;
    } cases[] = {{1000, 9, 1}, {4000, -12, 1}, {8000, 3, 0.5}, {12000, -12, 1}};
    for (double rate : {44100.0, 48000.0}) {
        EqFitCache cache;
        for (const Case& c : cases) {
            Eq3Band b = mapped_bell(c.f, c.g, c.q, rate);
            const FitTarget target = fit_target(b, rate);
            EXPECT_GT(fit_error(b, target, false, rate), 0.05) << c.f << " at " << rate;
            fit_eq3_band(b, rate, cache);
            EXPECT_EQ(b.fitted, 1);
            EXPECT_LE(b.extra_bands, 3);
            EXPECT_LE(b.error_db, common::EQ_CURVE_GOOD_DB) << c.f << " at " << rate;
            EXPECT_NEAR(fit_error(b, target, false, rate), b.error_db, 1e-12);
            EXPECT_EQ(b.reference.size(), 1u);
            const std::size_t cached = cache.size();
            Eq3Band again = mapped_bell(c.f, c.g, c.q, rate);
            fit_eq3_band(again, rate, cache);
            EXPECT_EQ(cache.size(), cached);
            EXPECT_EQ(again.bands, b.bands);
            EXPECT_EQ(again.error_db, b.error_db);
        }
        EXPECT_EQ(cache.size(), 4u);
    }
}

TEST(Eq3Fit, AFitThatStaysOffIsCachedAsIt) {
    EqFitCache cache;
    Eq3Band b = mapped_bell(16000, 9, 4, 44100);
    fit_eq3_band(b, 44100, cache);
    EXPECT_EQ(b.fitted, 1);
    EXPECT_LE(b.extra_bands, 3);
    EXPECT_EQ(b.bands.size(), 1u + static_cast<std::size_t>(b.extra_bands));
    Eq3Band again = mapped_bell(16000, 9, 4, 44100);
    fit_eq3_band(again, 44100, cache);
    EXPECT_EQ(again.bands, b.bands);
    EXPECT_EQ(again.error_db, b.error_db);
    EXPECT_EQ(cache.size(), 1u);
}
