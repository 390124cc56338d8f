/*
 * Builds a chain of REAPER effect blocks as text from one set of strip settings. The helpers turn
 * EQ bands and filters into ReaEQ bands, correcting bell widths from measured tables, and the main
 * function scales the dynamics settings to the ranges of ReaGate, ReaComp or a JS expander. Blocks
 * are appended in processing order and take their ids from a counter shared with the caller, so
 * moving a step changes both the signal path and the numbering. Whatever the target effects cannot
 * express becomes a sentence in the notes, and the side-chain filter and key are worked out once,
 * ahead of both dynamics steps.
 */
#include "harlune/rpp/rpp_standins.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "common/text.hpp"

namespace zud {

namespace {

constexpr double PI = std::numbers::pi;
// 2 / ln 2, the factor that turns asinh(1 / (2Q)) into a bandwidth in octaves.
constexpr double TWO_OVER_LN2 = 2.8853900817779268;

// Piecewise linear lookup. The points must be sorted by rising first value with no two equal, and
// there must be at least two for a segment to exist. An x past the end gets the last y, while an x
// before the first point would be extended along the first segment, so callers handle the low end
// themselves.
double interpolate(const std::vector<std::pair<double, double>>& pts, double x) {
    for (std::size_t k = 1; k < pts.size(); ++k)
        if (x <= pts[k].first) {
            const auto [x0, y0] = pts[k - 1];
            const auto [x1, y1] = pts[k];
            return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
        }
    return pts.back().second;
}

// Measured correction of a Channel Strip bell's Q for its gain.
double gain_factor(double a) {
    // The power law below falls to 0 at no gain, and the caller divides by a Q scaled with this
    // factor, so tiny gains take a flat 1.0 instead.
    if (a < 0.05) return 1.0;
    // A fourth-root curve that meets the table at 3 dB: 2 dB gives 0.6716 * (2/3)^0.25, about
    // 0.607.
    if (a < 3) return 0.6716 * std::pow(a / 3, 0.25);
    if (a > 18) return 0.9911;
    // Gains under 3 dB have already returned, so the {0, 0} point is just the left end of the
    // segment used at exactly 3 dB. 7.5 dB lies midway between 0.8474 and 0.9508 and gives 0.8991.
    return interpolate({{0, 0}, {3, 0.6716}, {6, 0.8474}, {9, 0.9508}, {12, 1.0}, {18, 0.9911}}, a);
}

// ... and for its frequency (x = log10 of the frequency at 48 kHz).
double frequency_factor(double x) {
    if (x <= 2) return 1.0297;
    if (x > 4.301) return 0.3603;
    // The x values are the logarithms of 100, 300, 1000, 3000, 6000, 10000, 15000 and 20000 Hz.
    // 2000 Hz is x = 3.301 and gives about 0.962.
    return interpolate({{2, 1.0297}, {2.4771, 1.0225}, {3, 1.0}, {3.4771, 0.9394}, {3.7782, 0.8556}, {4, 0.7463},
                        {4.1761, 0.5908}, {4.301, 0.3603}},
                       x);
}

// The buffer size counts a closing zero as C strings do, so 96 leaves at most 95 bytes of text. It
// must be at least 1, or the subtraction wraps around.
std::string cut(std::string text, std::size_t buffer) {
    if (text.size() >= buffer) text.resize(buffer - 1);
    return text;
}

std::string gain_preset(const std::string& label, double db) { return cut(common::cfmt("%s %+.1f dB", label.c_str(), db), 96); }

// Returns four bands in the order of the settings. A band that is switched out stays in the list
// with enabled 0, so its values survive and the positions do not shift.
std::vector<ReaEqBand> eq_bands(const StripSettings& s, double rate) {
    const double sr = rate > 0 ? rate : 48000;
    std::vector<ReaEqBand> out;
    for (int i = 0; i < 4; ++i) {
        const StripEqBand& b = s.bands[i];
        // The sign of the gain goes to ReaEQ alone. Widths and shelf shifts use the size a, so a
        // cut gets the same shape as the equal boost.
        const double g = b.gain_db, a = std::fabs(g), f = b.freq_hz;
        ReaEqBand r;
        r.enabled = b.in ? 1 : 0;
        r.gain = g;
        if (b.shelf) {
            r.type = i == 0 ? 0 : 1;
            // Half the shelf gain as an amplitude factor. It moves the corner up for the low shelf
            // and down for the high one: 12 dB gives 1.995, so 100 Hz becomes about 199.5 Hz or
            // 50.1 Hz.
            const double A = std::pow(10.0, a / 40);
            const double k = i == 0 ? A : 1 / A;
            // The shift is made on the tan scale of a digital filter and then mapped back to Hz.
            // The cap at 0.49 of the rate keeps tan short of its pole at half the rate, beyond
            // which it turns negative.
            r.frequency = sr * std::atan(k * std::tan(PI * std::min(f, 0.49 * sr) / sr)) / PI;
            r.bandwidth = 1.41421356;
        } else {
            r.type = 8;
            r.frequency = f;
            // The table was measured at 48 kHz, so the frequency is first scaled to the same
            // relative place at that rate. The floor of 100 keeps the logarithm defined and
            // matches the table's lowest point.
            const double x = std::log10(std::max(100.0, f * 48000 / sr));
            const double qe = std::max(0.2, b.q) * 0.4044 * gain_factor(a) * frequency_factor(x);
            // Standard Q to octaves conversion. With q 2, a gain under 0.05 dB and 1000 Hz, qe is
            // 0.8088 and n about 1.69.
            const double n = TWO_OVER_LN2 * std::asinh(1 / (2 * qe));
            // Digital bandwidth shrinks by sin(w) / w as the frequency rises. Capping w at a
            // quarter of the rate holds that factor at 2/pi or more; the frequency must be above
            // zero because w is a divisor.
            const double w = std::min(PI / 2, 2 * PI * f / sr);
            r.bandwidth = n * std::sin(w) / w;
        }
        out.push_back(r);
    }
    return out;
}

std::vector<ReaEqBand> filter_bands(const StripSettings& s, double rate) {
    std::vector<ReaEqBand> out;
    for (const StripFilter& f : s.filters) {
        const double w = std::min(PI / 2, 2 * PI * f.freq_hz / rate);
        ReaEqBand r;
        r.enabled = f.in ? 1 : 0;
        r.frequency = f.freq_hz;
        r.gain = 0;
        if (f.kind == 0 || f.kind == 1) {
            r.type = f.kind == 0 ? 4 : 3;
            // The constant is what the Q formula in the other branch yields for a Q of 1/sqrt(2),
            // so the q setting plays no part in high-pass and low-pass filters.
            r.bandwidth = 1.8999686297483922 * std::sin(w) / w;
            out.push_back(r);
            // The steeper slope comes from running the same 12 dB/oct band twice. Band-pass and
            // notch filters ignore the flag.
            if (f.steep) out.push_back(r);
        } else {
            r.type = f.kind == 2 ? 7 : 6;
            r.bandwidth = TWO_OVER_LN2 * std::asinh(1 / (2 * f.q)) * std::sin(w) / w;
            out.push_back(r);
        }
    }
    return out;
}

}  // namespace

std::string channel_strip_standins(const StripSettings& s, bool stereo, bool key_wired, std::uint32_t id_base,
                                   std::uint32_t& counter, std::set<std::string>& notes, std::set<std::string>& kinds,
                                   const FxStyle& style, double rate) {
    std::string out;
    // Called once for each block as it is written, so a skipped section uses up no number and the
    // ids stay consecutive.
    auto next_id = [&] { return id_base + counter++; };
    auto display = [&](const char* suffix, const char* label) { return s.name + suffix + " (" + label + ")"; };

    if (s.polarity == 1) {
        out += write_js_block(style, "IX/StereoPhaseInvert", "3", 1, false, next_id(),
                              display(" polarity", "Channel Polarity Control"), s.name + " polarity");
        kinds.insert("polarity");
    }
    if (std::fabs(s.trim_db) >= 0.005) {
        out += write_volume_js(style, false, next_id(), display(" input trim", "Volume Adjustment"),
                               gain_preset(s.name + " input trim", s.trim_db), s.trim_db);
        kinds.insert("input trim");
    }
    // Being used decides whether the block exists, being in decides whether it is bypassed. A
    // switched-out EQ is therefore still written with its settings; the filters work the same way.
    if (s.eq_used == 1) {
        out += write_reaeq_block(style, eq_bands(s, rate), !s.eq_in, next_id(), display(" EQ", "ReaEQ"), s.name + " EQ", 0);
        kinds.insert("EQ");
        // Uses the same 0.05 dB limit as gain_factor, so an EQ whose active bands are all flat
        // adds no note.
        const bool audible =
            std::any_of(std::begin(s.bands), std::end(s.bands), [](const StripEqBand& b) { return b.in && std::fabs(b.gain_db) >= 0.05; });
        if (audible && s.name == "Clip Effects")
            notes.insert(
                "EQ written as Channel Strip plays it (measured 26 Sep); checked on a Clip Effects bell, which matches Pro Tools "
                "to -109 dB");
    }
    if (s.filters_used == 1) {
        out += write_reaeq_block(style, filter_bands(s, rate), !s.filters_in, next_id(), display(" Filters", "ReaEQ"),
                                 s.name + " Filters", 0);
        kinds.insert("filters");
    }

    // Starting values mean an open filter. Frequencies are passed as a fraction of 20000 Hz, so a
    // 200 Hz high-pass becomes 0.01. Other filter types leave both values open and set band, which
    // leads to a note.
    float low_pass = 1.0f, high_pass = 0.0f;
    bool band = false;
    if (s.sc_filter_in == 1) {
        if (s.sc_filter_type == 1)
            low_pass = static_cast<float>(std::min(1.0, s.sc_filter_hz / 20000));
        else if (s.sc_filter_type == 0)
            high_pass = static_cast<float>(s.sc_filter_hz / 20000);
        else
            band = true;
    }
    // Without a wired key input the detector falls back to its own signal, and a note further down
    // says so.
    const bool key = s.sc_source == 1 && key_wired;
    const float key_value = key ? 0.0018450185f : 0.0f;
    bool dynamics = false;

    // A ratio of 1 does nothing, and the small margin absorbs rounding in the stored value. The
    // three notes that follow hold for the gate and the expander alike.
    if (s.exp_ratio > 1.0001) {
        if (s.exp_ratio_extrapolated) notes.insert("expander ratio past 1:10 extrapolated (unsampled)");
        if (s.exp_knee >= 0.05) notes.insert("expander/gate knee not carried (no knee in REAPER's gate or expander)");
        if (s.gate_hysteresis_set) notes.insert("gate hysteresis not carried (its Pro Tools scale is unmeasured)");
        const bool bypass = !(s.exp_in && s.dynamics_in);
        // Sits just under 10 so that a ratio meant as 1:10 but stored slightly lower still becomes
        // a gate.
        if (s.exp_ratio >= 9.99) {
            // The compressor below fills the same type with another slot layout: low-pass,
            // high-pass and key are 5, 6 and 7 here but 6, 7 and 8 there. Do not copy indices
            // between the two.
            ReaCompValues v{};
            v[0] = static_cast<float>(std::pow(10.0, s.exp_threshold_db / 20));
            // Times are fractions of the effect's range, so 1 ms of attack is 0.002. Longer times
            // stop at 1.0 and are reported by the note below.
            v[1] = static_cast<float>(std::min(1.0, s.exp_attack_ms / 500));
            v[2] = static_cast<float>(std::min(1.0, s.exp_release_ms / 5000));
            v[4] = static_cast<float>(std::min(1.0, s.exp_hold_ms / 1000));
            v[5] = low_pass;
            v[6] = high_pass;
            v[7] = key_value;
            // Depth as a linear level, split so that slots 9 and 10 add up to 1: -60 dB gives
            // 0.001 and 0.999.
            const double d = std::pow(10.0, s.exp_depth_db / 20);
            v[9] = static_cast<float>(d);
            v[10] = static_cast<float>(1 - d);
            v[11] = 3.16228e-8f;
            // Dividing by -20 flips the sign, so a hysteresis of -6 dB gives about 1.995. An
            // unknown one is written as 1.0, which is 0 dB.
            v[12] = s.hysteresis_known ? static_cast<float>(std::pow(10.0, s.exp_hysteresis_db / -20)) : 1.0f;
            v[14] = s.detector_peak ? 0.05f : 0.0f;
            v[16] = 0.543307f;
            if (s.exp_attack_ms > 500 || s.exp_release_ms > 5000 || s.exp_hold_ms > 1000)
                notes.insert("gate time past ReaGate's range held at its top (attack 500 ms, release 5 s, hold 1 s)");
            if (band) notes.insert("side-chain band-pass/notch filter not carried");
            out += write_reacomp_block(style, true, v, bypass, next_id(), display(" Exp/Gate", "ReaGate"),
                                       cut(common::cfmt("%s Exp/Gate 1:%.3g", s.name.c_str(), s.exp_ratio), 80));
            kinds.insert("gate");
            // From 1:50 upwards the setting counts as a real gate and needs no remark.
            if (s.exp_ratio < 50) notes.insert("expander at 1:10 or more written as a gate, with Pro Tools' depth as its floor");
        } else {
            if (s.exp_depth_db > -100) notes.insert("expander depth (its floor) not carried: REAPER's Downward Expander has none");
            if (s.exp_hold_set) notes.insert("expander hold not carried: REAPER's Downward Expander has none");
            // The 0.0011 limit is 22 Hz, so a high-pass at 20 Hz (0.001) passes without a note.
            if (band || high_pass > 0.0011f || std::fabs(low_pass - 1.0f) > 1e-6f) notes.insert("expander side-chain filter not carried");
            // Seven values, matching the 7 handed to the writer below; change both together.
            // Unlike the gate, this effect takes plain dB and milliseconds, so nothing is scaled
            // or capped.
            const std::string sliders = common::cfmt("%.3f %.4f 0 %d %d %.4f %.4f", s.exp_threshold_db, s.exp_ratio, key ? 1 : 0,
                                                     (s.detector_peak ? 1 : 0) + 2, s.exp_attack_ms, s.exp_release_ms);
            out += write_js_block(style, "sstillwell/expander", sliders, 7, bypass, next_id(),
                                  display(" Exp/Gate", "Downward Expander"),
                                  cut(common::cfmt("%s Expander 1:%.3g", s.name.c_str(), s.exp_ratio), 80));
            kinds.insert("expander");
        }
        dynamics = true;
    }

    // Make-up gain alone is enough to write the block, since it changes the level even at a ratio
    // of 1.
    if (s.cmp_ratio > 1.0001 || s.cmp_makeup_db >= 0.05) {
        ReaCompValues v{};
        v[0] = static_cast<float>(std::pow(10.0, s.cmp_threshold_db / 20));
        // Maps 1:1 to 0 and 100:1 to 1, so 4:1 becomes 3/99, about 0.0303.
        v[1] = static_cast<float>(std::min(1.0, (s.cmp_ratio - 1) / 99));
        v[2] = static_cast<float>(std::min(1.0, s.cmp_attack_ms / 500));
        v[3] = static_cast<float>(std::min(1.0, s.cmp_release_ms / 5000));
        v[6] = low_pass;
        v[7] = high_pass;
        v[8] = key_value;
        v[10] = 3.16228e-8f;
        // 6.0206 dB is a factor of 2, the most this slot is given. Above it the slot stays at
        // unity and the volume block further down carries the whole make-up, so both tests must
        // use the same limit.
        v[11] = s.cmp_makeup_db <= 6.0206 ? static_cast<float>(std::pow(10.0, s.cmp_makeup_db / 20)) : 1.0f;
        v[13] = s.detector_peak ? 0.05f : 0.0f;
        v[14] = static_cast<float>(std::min(1.0, s.cmp_knee_db / 24));
        v[17] = 0.25f;
        if (s.cmp_attack_ms > 500 || s.cmp_release_ms > 5000)
            notes.insert("compressor time past ReaComp's range held at its top (attack 500 ms, release 5 s)");
        if (s.cmp_knee_db > 24) notes.insert("compressor knee past ReaComp's 24 dB held at 24");
        if (s.cmp_depth_set) notes.insert("compressor depth (a gain-reduction limit) not carried: ReaComp has none");
        if (s.cmp_ratio_extrapolated) notes.insert("compressor ratio past 10:1 extrapolated (unsampled)");
        if (band) notes.insert("side-chain band-pass/notch filter not carried");
        const bool bypass = !(s.cmp_in && s.dynamics_in);
        out += write_reacomp_block(style, false, v, bypass, next_id(), display(" Comp/Lim", "ReaComp"),
                                   cut(common::cfmt("%s Comp/Lim %.3g:1", s.name.c_str(), s.cmp_ratio), 80));
        kinds.insert("compressor");
        // Shares the compressor's bypass so that switching the dynamics out also removes the gain.
        if (s.cmp_makeup_db > 6.0206)
            out += write_volume_js(style, bypass, next_id(), display(" makeup", "Volume Adjustment"),
                                   gain_preset(s.name + " makeup", s.cmp_makeup_db), s.cmp_makeup_db);
        dynamics = true;
    }
    // The side-chain source matters just to a written detector, so these notes wait for a gate,
    // expander or compressor.
    if (dynamics) {
        if (s.sc_source == 2 && stereo)
            notes.insert("side chain All-Linked not carried: each side of the stereo pair detects on its own");
        if (s.sc_source == 1 && !key_wired)
            notes.insert("side chain set to Key with no key input wired: it detects on its own signal");
    }

    // Unlike the trim, a fader in use is written even at 0 dB.
    if (s.fader_used == 1) {
        out += write_volume_js(style, false, next_id(), display(" fader", "Volume Adjustment"),
                               gain_preset(s.name + " fader", s.fader_db), s.fader_db);
        kinds.insert("fader");
    }
    // These three notes depend on their flags alone and appear even when no block was written.
    if (s.clip_fader_note) notes.insert("clip fader not carried (its scale is unmeasured)");
    if (s.order_note) notes.insert("processing order other than EQ, filters, dynamics not carried (written in that order)");
    if (s.range_note) notes.insert("EQ/Dynamics Range other than the default: gains read at the default range (unmeasured)");
    return out;
}

}  // namespace zud
