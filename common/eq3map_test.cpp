/*
 * Checks the direct mapping of EQ3 bands to ReaEQ bands, the bell Q correction and the first-order
 * labels against hand-worked values. The mapping tests fill an Eq3Band, run map_eq3_band on it and
 * read bands and first_order_hz back from the same object. Some map one object more than once,
 * which also shows that old bands are replaced and not added to.
 */
#include "common/eq3map.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace common;

namespace {

Eq3Band filter(bool high, int slope, double f) {
    Eq3Band b;
    b.kind = 2;
    b.high = high;
    b.slope = slope;
    b.freq_hz = f;
    return b;
}

}  // namespace

TEST(Eq3Map, Filters) {
    // 6 dB/oct low-pass at 1 kHz: only the first-order part.
    Eq3Band lp = filter(false, 1, 1000);
    map_eq3_band(lp, true, 48000);
    EXPECT_TRUE(lp.bands.empty());
    // The corner is pre-warped with 3 x rate = 144000: tan(pi x 1000 / 48000) is about 0.06554,
    // which gives about 1502.15 Hz, rounded to a whole 1502.
    EXPECT_EQ(lp.first_order_hz, std::floor(144000 * std::tan(std::numbers::pi / 48) / (2 * std::numbers::pi) + 0.5));
    EXPECT_EQ(lp.first_order_hz, 1502);
    // At 19 kHz the pre-warped frequency passes 20000: a free shelf on the far side instead.
    Eq3Band top = filter(false, 1, 19000);
    map_eq3_band(top, true, 48000);
    EXPECT_EQ(top.first_order_hz, 0);
    ASSERT_EQ(top.bands.size(), 1u);
    EXPECT_EQ(top.bands[0], (FitBand{1, 1, 19000, -12, 0.5, 1}));
    Eq3Band hp18 = filter(true, 3, 200);
    map_eq3_band(hp18, true, 48000);
    ASSERT_EQ(hp18.bands.size(), 1u);
    // Third order is a one-pole part times one section of Q 1; the one-pole part shows up only in
    // first_order_hz.
    EXPECT_EQ(hp18.bands[0], (FitBand{4, 1, 200, 0, 1.0, 0}));
    EXPECT_GT(hp18.first_order_hz, 0);
    Eq3Band hp24 = filter(true, 4, 200);
    map_eq3_band(hp24, true, 48000);
    ASSERT_EQ(hp24.bands.size(), 2u);
    // Fourth order needs no one-pole part: these are the two Butterworth Qs, the same literals
    // that analog_response in eqfit.cpp uses.
    EXPECT_EQ(hp24.bands[0].q, 0.5411961);
    EXPECT_EQ(hp24.bands[1].q, 1.30656296);
    EXPECT_EQ(hp24.first_order_hz, 0);
    Eq3Band lp12 = filter(false, 2, 5000);
    map_eq3_band(lp12, true, 48000);
    EXPECT_EQ(lp12.bands, (std::vector<FitBand>{{3, 1, 5000, 0, 0.70710678, 0}}));
}

TEST(Eq3Map, ShelvesNotchesAndBells) {
    Eq3Band shelf;
    shelf.kind = 1;
    shelf.freq_hz = 1000;
    shelf.q = 2;
    // At 0 dB A is 1, so the shelf limit 0.9999 / sqrt(2 - (A + 1/A) / 6) becomes 0.9999 /
    // sqrt(5/3), about 0.7745.
    const double qmax = 0.9999 / std::sqrt(5.0 / 3);
    map_eq3_band(shelf, true, 48000);
    ASSERT_EQ(shelf.bands.size(), 3u);
    EXPECT_NEAR(shelf.bands[0].q, qmax, 1e-12);
    EXPECT_EQ(shelf.bands[1].type, 8);
    EXPECT_NEAR(shelf.bands[1].gain, -shelf.bands[2].gain, 1e-12);
    // The part of Q 2 above the limit goes into two opposite bells: 20 log10(0.7745 / 2) is about
    // -8.24 dB, against +8.24 dB on the other.
    EXPECT_NEAR(shelf.bands[1].gain, 20 * std::log10(qmax / 2), 1e-12);
    EXPECT_NEAR(shelf.bands[1].q, std::sqrt(qmax * 2), 1e-12);
    // Without resonance the shelf stays alone at the limited Q.
    map_eq3_band(shelf, false, 48000);
    ASSERT_EQ(shelf.bands.size(), 1u);
    EXPECT_NEAR(shelf.bands[0].q, qmax, 1e-12);

    // A high shelf of +12 dB: its bells sit below and above by the square root of A.
    Eq3Band high = shelf;
    high.high = 1;
    high.gain_db = 12;
    high.q = 3;
    map_eq3_band(high, true, 48000);
    ASSERT_EQ(high.bands.size(), 3u);
    // A is about 1.995 and its root about 1.4125, so the bells sit near 708 and 1412.5 Hz.
    const double sa = std::sqrt(std::pow(10.0, 12.0 / 40));
    EXPECT_EQ(high.bands[0].type, 1);
    EXPECT_NEAR(high.bands[1].freq, 1000 / sa, 1e-9);
    EXPECT_NEAR(high.bands[2].freq, 1000 * sa, 1e-9);

    Eq3Band notch;
    notch.kind = 3;
    notch.freq_hz = 60;
    notch.q = 8;
    map_eq3_band(notch, true, 44100);
    // Two equal notches, because the analog target is one notch squared.
    EXPECT_EQ(notch.bands, (std::vector<FitBand>(2, FitBand{6, 1, 60, 0, 8, 0})));

    Eq3Band bell;
    bell.gain_db = 6;
    bell.q = 1;
    map_eq3_band(bell, true, 48000);
    EXPECT_EQ(bell.bands, (std::vector<FitBand>{{8, 1, 1000, 6, 1, 0}}));
    bell.split = 1;
    map_eq3_band(bell, true, 48000);
    EXPECT_EQ(bell.bands, (std::vector<FitBand>(2, FitBand{8, 1, 1000, 3, 1, 0})));
    // A split bell of Q 0.1 is wider than four octaves: two bells an equal factor away.
    bell.q = 0.1;
    map_eq3_band(bell, true, 48000);
    ASSERT_EQ(bell.bands.size(), 2u);
    EXPECT_NEAR(bell.bands[0].freq * bell.bands[1].freq, 1000.0 * 1000.0, 1e-6);
    EXPECT_LT(bell.bands[0].freq, 1000);
    EXPECT_EQ(bell.bands[0].gain, 3);
}

TEST(Eq3Map, BellQCorrection) {
    EXPECT_DOUBLE_EQ(eq3_bell_q(0, 2.5), 2.5);
    // The gain counts by its size and stops at 18 dB; a Q of 50 gives the result for 10.
    EXPECT_DOUBLE_EQ(eq3_bell_q(25, 1.7), eq3_bell_q(18, 1.7));
    EXPECT_DOUBLE_EQ(eq3_bell_q(-25, 1.7), eq3_bell_q(18, 1.7));
    EXPECT_DOUBLE_EQ(eq3_bell_q(6, 50), eq3_bell_q(6, 10));
    // On grid points the factor is the table's.
    EXPECT_NEAR(eq3_bell_q(12, 1), 0.49834, 1e-12);
    EXPECT_NEAR(eq3_bell_q(7, 0.15), 0.15 * 0.81478, 1e-12);
    // Half a dB: halfway from 1 to the 1 dB column.
    EXPECT_NEAR(eq3_bell_q(0.5, 1), (1 + (1.01424 - 1) * 0.5), 1e-12);
    EXPECT_GE(eq3_bell_q(18, 0.1), 0.1);
}

TEST(Eq3Map, FirstOrderLabels) {
    EXPECT_EQ(first_order_label("EQ3 1-Band", false, 1), "EQ3 1-Band low-pass 6 dB/oct (Simple 1-Pole Filter)");
    EXPECT_EQ(first_order_label("EQ3 7-Band", true, 3), "EQ3 7-Band high-pass 6 of 18 dB/oct (Simple 1-Pole Filter)");
}
