#pragma once
// Channel-strip style processing (a clip's Clip Effects, the Avid Channel Strip plug-in) as a
// run of REAPER stock effects: polarity, input trim, EQ, filters, expander or gate,
// compressor with its make-up, fader.
#include <cstdint>
#include <set>
#include <string>

#include "harlune/rpp/rpp_reablocks.hpp"

namespace zud {

struct StripEqBand {
    std::uint8_t in = 0;
    std::uint8_t shelf = 0;  // only the Low and High bands
    double gain_db = 0, freq_hz = 1000, q = 1;
};

struct StripFilter {
    std::uint8_t in = 0;
    std::int32_t kind = 0;  // 0 high-pass, 1 low-pass, 2 band-pass, other notch
    double freq_hz = 1000, q = 1;
    std::uint8_t steep = 0;  // 24 dB/oct instead of 12
};

// The settings of one Channel Strip or Clip Effects block. Gains in dB, times in ms,
// frequencies in Hz.
struct StripSettings {
    std::string name = "Clip Effects";  // the prefix of every display and preset name
    std::uint8_t polarity = 0;
    double trim_db = 0;
    std::uint8_t eq_in = 0, eq_used = 0, filters_in = 0, filters_used = 0, dynamics_in = 0;
    StripEqBand bands[4];  // Low, Low-Mid, High-Mid, High
    StripFilter filters[2];
    std::uint8_t exp_in = 0;
    double exp_ratio = 1, exp_threshold_db = 0, exp_attack_ms = 0, exp_release_ms = 0, exp_hold_ms = 0, exp_knee = 0,
           exp_depth_db = 0, exp_hysteresis_db = 0;
    std::uint8_t exp_ratio_extrapolated = 0, exp_hold_set = 0, gate_hysteresis_set = 0, hysteresis_known = 0;
    std::uint8_t cmp_in = 0;
    double cmp_ratio = 1, cmp_threshold_db = 0, cmp_attack_ms = 0, cmp_release_ms = 0, cmp_knee_db = 0, cmp_makeup_db = 0;
    std::uint8_t cmp_ratio_extrapolated = 0, cmp_depth_set = 0;
    std::uint8_t sc_filter_in = 0;
    std::int32_t sc_filter_type = 0;  // 0 high-pass, 1 low-pass, other band-pass or notch
    double sc_filter_hz = 0;
    std::int32_t sc_source = 0;  // 1 Key, 2 All-Linked, other the block's own signal
    std::uint8_t detector_peak = 0;
    double fader_db = 0;
    std::uint8_t fader_used = 0, clip_fader_note = 0, order_note = 0, range_note = 0;
};

// The effect blocks for the settings, one after another (empty when nothing is written).
// Each block takes the FXID number id_base + counter and counter then goes up by one; notes
// gather what cannot be carried, kinds the words "polarity", "input trim", "EQ", "filters",
// "gate", "expander", "compressor" and "fader" of the substitutes written. rate is the
// session's sample rate.
std::string channel_strip_standins(const StripSettings& settings, bool stereo, bool key_wired, std::uint32_t id_base,
                                   std::uint32_t& counter, std::set<std::string>& notes, std::set<std::string>& kinds,
                                   const FxStyle& style, double rate);

}  // namespace zud
