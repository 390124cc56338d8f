/*
 * Turns one insert of a supported Avid plug-in into the REAPER effect blocks that stand in its
 * place. write_avid_substitute picks a Writer method by signature; that method reads the insert's
 * numbered values, or named parameters for the Channel Strip, converts units and ranges, and
 * returns text. The Writer holds what the blocks of one insert share: the FXID counter, the notes
 * on what was not carried over, and references to the run's tallies and fit cache. Bypass flags,
 * the pin line and the counts of notes and names come last, once the text is finished.
 */
#include "harlune/rpp/rpp_stock.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "common/reafx.hpp"
#include "common/text.hpp"
#include "harlune/plugins/avid_params.hpp"
#include "harlune/rpp/rpp_reablocks.hpp"
#include "harlune/rpp/rpp_standins.hpp"

namespace zud {

using common::Eq3Band;
using common::FitBand;

namespace {

constexpr double PI = std::numbers::pi;
// Goes into ReaComp value 8 or ReaGate value 7 to make the detector listen to the key channels;
// left at 0, it hears the effect's own input.
constexpr float KEY_ON = 0.0018450185f;

// One insert being written: its values, the block layout, the FXID numbers and the notes.
struct Writer {
    const InsertRecord& insert;
    const StockContext& context;
    StockTallies& tallies;
    FxStyle style;
    double rate;
    // Fixed for the whole insert and derived from its position in the session, so converting the
    // same session again gives the same numbers.
    std::uint32_t id_base;
    // Numbers handed out so far. Each next_id call raises it, so the calls must come in the order
    // the blocks are to be numbered.
    std::uint32_t counter = 0;
    // A set, so a note raised by several bands of one insert is still counted once for that
    // insert.
    std::set<std::string> notes;

    // An index past the end reads as 0, so a short record gives switches that are off rather than
    // an invalid access.
    float value(std::size_t i) const { return i < insert.values.size() ? insert.values[i] : 0.0f; }
    bool on(std::size_t i) const { return value(i) >= 0.5f; }
    std::uint32_t next_id() { return id_base + counter++; }

    std::string polarity(const char* label, const char* preset) {
        return write_js_block(style, "IX/StereoPhaseInvert", "3", 1, false, next_id(), slot_label(label, "Channel Polarity Control"),
                              preset);
    }

    // Expects a band that map_eq3_band has already filled. The fit may add bands of its own, so
    // add_reaeq_bands must run after it; the fit cache is shared by the run, which spares equal
    // bands a second fit.
    void fit(Eq3Band& band) {
        fit_eq3_band(band, rate, tallies.eq_fit_cache);
        if (band.fitted) ++tallies.eq3_fitted_bands;
        tallies.eq3_extra_bands += static_cast<std::uint32_t>(band.extra_bands);
        tallies.eq3_worst_fit_db = std::max(tallies.eq3_worst_fit_db, band.error_db);
        if (band.error_db > 0.5) notes.insert("EQ3 band beyond REAPER's reach near the top of the range (worst of these below)");
    }

    // The Simple 1-Pole Filter block of a band's first-order part.
    std::string first_order(const Eq3Band& band, const char* prefix, std::uint32_t fxid) {
        // Turns a frequency into the filter's 0 to 100 slider on a logarithmic scale: 20 Hz gives
        // about 0, 1000 Hz about 56.5 and 20000 Hz about 100. The clamp below holds anything
        // outside that span at the ends.
        double s = (std::log((band.first_order_hz + 0.5) / 8.17742) / 0.05732506661926935 - 16) / 1.20103;
        s = std::clamp(s, 0.0, 100.0);
        ++tallies.first_order_filters;
        // The number comes from the caller, not from next_id, so these blocks leave the main count
        // untouched.
        return write_js_block(style, "Liteon/simplelp6db", common::cfmt("0 %d %.6f 0", band.high ? 1 : 0, s), 4, false, fxid,
                              common::first_order_label(prefix, band.high, band.slope),
                              band.high ? "EQ3 high-pass, first-order part" : "EQ3 low-pass, first-order part");
    }

    std::string eq3_7band();
    std::string eq3_1band();
    std::string dyn3_compressor();
    std::string dyn3_expander();
    std::string channel_strip(BytesView session);
};

// Appends to out, so calls in band order build up one ReaEQ. A band that is switched out is still
// written, with enabled 0, which keeps its settings in the project.
void add_reaeq_bands(std::vector<ReaEqBand>& out, const Eq3Band& band, bool enabled, double rate) {
    for (const FitBand& b : band.bands) {
        ReaEqBand r;
        r.type = b.type;
        r.enabled = enabled ? 1 : 0;
        r.frequency = b.freq;
        r.gain = b.gain;
        r.bandwidth = common::reaeq_bandwidth(b.type, b.freq, b.gain, b.q, rate);
        out.push_back(r);
    }
}

// The filter slope from a stored slope value: 1 = 6 ... 4 = 24 dB/oct.
int slope_of(float v) {
    // Rounds to the nearest whole number, then shifts by one: 0 gives 1, 2 gives 3, and 7 is held
    // at 4. Values that round below zero give 1.
    const int n = static_cast<int>(v + 0.5f);
    return n < 0 ? 1 : std::min(n, 3) + 1;
}

// Reads the seven bands into a list, maps and fits them one by one into a single ReaEQ, and
// collects first-order parts on the side. The text runs polarity, ReaEQ, first-order filters.
std::string Writer::eq3_7band() {
    std::string text;
    if (on(4)) text += polarity("EQ3 7-Band polarity", "EQ3 input polarity");
    struct Entry {
        Eq3Band band;
        bool in = false;
    };
    // The order of this list is the order of the bands inside ReaEQ, and the index also enters the
    // first-order FXIDs, so reordering it changes both.
    std::vector<Entry> list;
    // Layout from first on: +0 pass filter or notch, +1 in switch, +2 Q, +3 slope, +4 frequency.
    // With +0 on it is a pass filter (kind 2) that uses the slope; otherwise a notch (kind 3) that
    // uses the Q, scaled so that 2 becomes 3.1076.
    auto filter = [&](std::size_t first, bool high, double lo, double hi) {
        Entry e;
        e.in = on(first + 1);
        e.band.freq_hz = std::clamp(static_cast<double>(value(first + 4)), lo, hi);
        e.band.high = high ? 1 : 0;
        if (on(first)) {
            e.band.kind = 2;
            e.band.slope = slope_of(value(first + 3));
            e.band.gain_db = 0;
            e.band.q = 1;
        } else {
            e.band.kind = 3;
            e.band.gain_db = 0;
            e.band.q = value(first + 2) * 1.5538;
        }
        list.push_back(e);
    };
    // Layout from first on: +0 in switch, +1 gain, +2 frequency, +3 Q. The shelf switch has its
    // own index, and -1 marks a band that is always a bell.
    auto band = [&](std::size_t first, int shelf, bool high, double lo, double hi) {
        Entry e;
        e.in = on(first);
        e.band = common::eq3_band_of(shelf >= 0 && on(static_cast<std::size_t>(shelf)), high, value(first + 2), value(first + 1),
                                     value(first + 3), lo, hi);
        list.push_back(e);
    };
    // The start indices follow from the layouts: a filter takes five values, a bell four and a
    // band with a shelf switch five, so the bands cover 5 to 36 without a gap. The last two
    // arguments limit the frequency in Hz.
    filter(5, true, 20, 8000);
    band(10, 14, false, 20, 500);
    band(15, -1, false, 40, 1000);
    band(19, -1, false, 125, 8000);
    band(23, -1, false, 1, 18000);
    band(27, 31, true, 1800, 20000);
    filter(32, false, 120, 20000);

    std::vector<ReaEqBand> bands;
    std::string first_orders;
    for (std::size_t k = 0; k < list.size(); ++k) {
        Eq3Band& b = list[k].band;
        // A bell or shelf at 0 dB changes nothing, so it is not worth a fit. Pass filters and
        // notches act at 0 dB gain too and therefore count whenever they are switched in.
        const bool active = list[k].in && (std::fabs(b.gain_db) >= 1e-6 || b.kind == 2 || b.kind == 3);
        // Mapping comes first because even a band that is switched out needs its ReaEQ form.
        // Notches are mapped but not fitted.
        map_eq3_band(b, active, rate);
        if (active && b.kind != 3) fit(b);
        add_reaeq_bands(bands, b, list[k].in, rate);
        // The counter stands still during this loop (0, or 1 after a polarity block), so k alone
        // keeps the numbers apart: the high-pass has k 0 and the low-pass k 6, giving 901 and 907
        // above the base after a polarity block.
        if (b.first_order_hz > 0 && list[k].in)
            first_orders += first_order(b, "EQ3 7-Band", id_base + 900 + static_cast<std::uint32_t>(k) + counter);
    }
    // The ReaEQ takes its number only here, after the loop, yet its text goes before the
    // first-order blocks. Values 2 and 3 are added into one figure: -3 and 1 give -2.
    text += write_reaeq_block(style, bands, false, next_id(), common::EQ3_7BAND_REAEQ, "EQ3 7-Band",
                              static_cast<double>(value(2)) + static_cast<double>(value(3)));
    return text + first_orders;
}

// The same steps as eq3_7band for a single band, with the band's kind chosen by value 5 instead of
// by its place in the list.
std::string Writer::eq3_1band() {
    std::string text;
    // Tests the magnitude, so -1 switches the polarity block on just as 1 does.
    if (std::fabs(value(7)) >= 0.5f) text += polarity("EQ3 1-Band polarity", "EQ3 polarity");
    Eq3Band b;
    b.freq_hz = std::clamp(static_cast<double>(value(2)), 20.0, 20000.0);
    b.gain_db = value(1);
    const double q = value(3);
    // Types: 0 high-pass, 1 low shelf, 2 notch, 3 bell, 4 high shelf, 5 low-pass. The value is
    // rounded and held in range, so 4.6 is a low-pass and 9 is too.
    const int type = std::clamp(static_cast<int>(value(5) + 0.5f), 0, 5);
    std::vector<ReaEqBand> bands;
    std::string first;
    // A notch goes straight to ReaEQ band type 6, without mapping or fitting, and leaves the fit
    // cache alone.
    if (type == 2) {
        ReaEqBand r;
        r.type = 6;
        r.frequency = b.freq_hz;
        r.gain = 0;
        r.bandwidth = common::reaeq_bandwidth(6, b.freq_hz, 0, q * 1.5538, rate);
        bands.push_back(r);
    } else {
        if (type == 0 || type == 5) {
            b.kind = 2;
            b.high = type == 0 ? 1 : 0;
            b.slope = slope_of(value(4));
        } else {
            // Replaces the whole band, so the frequency and gain set above matter only to the pass
            // filters.
            b = common::eq3_band_of(type == 1 || type == 4, type == 4, value(2), value(1), value(3), 20.0, 20000.0);
        }
        const bool allow = !((b.kind == 0 || b.kind == 1) && std::fabs(b.gain_db) < 1e-6);
        map_eq3_band(b, allow, rate);
        if (allow) fit(b);
        add_reaeq_bands(bands, b, true, rate);
        if (b.first_order_hz > 0) first = first_order(b, "EQ3 1-Band", id_base + 900 + counter);
    }
    text += write_reaeq_block(style, bands, false, next_id(), common::EQ3_1BAND_REAEQ, "EQ3 1-Band", value(6));
    return text + first;
}

// Converts the values into ReaComp's mostly 0 to 1 parameters. Times past ReaComp's range are held
// at its top and noted, while gain past it moves to a volume block of its own.
std::string Writer::dyn3_compressor() {
    std::string text;
    if (on(6)) text += polarity("Dyn3 Compressor/Limiter polarity", "Dyn3 polarity");
    // Times are stored in seconds and scaled to ReaComp's milliseconds: an attack of 0.01 becomes
    // 5.84 ms and a release of 0.1 becomes 41.34 ms. A knee of 10 becomes 3.575 dB.
    const double knee = value(0) * 0.3575, attack = value(2) * 1000 * 0.584, release = value(3) * 1000 * 0.4134;
    const double gain = std::max(0.0, static_cast<double>(value(4))), ratio = value(1), threshold = value(5);
    ReaCompValues v{};
    // From dB to a linear factor with a small offset: a threshold of -20 becomes -19.663 dB, about
    // 0.104.
    v[0] = static_cast<float>(std::pow(10.0, (threshold + 0.337) / 20));
    // Ratio 1 gives 0 and 100 gives 1; 4 gives 3/99, about 0.03. Anything outside is held at the
    // ends.
    v[1] = static_cast<float>(std::clamp((ratio - 1) / 99, 0.0, 1.0));
    v[2] = static_cast<float>(std::clamp(attack / 500, 0.0, 1.0));
    v[3] = static_cast<float>(std::min(release / 5000, 1.0));
    dyn3_detector_filters(insert.values, 7, 10, v[6], v[7], notes);
    v[10] = 3.16228e-8f;
    // Up to 6.0206 dB, a factor of 2, the gain fits in ReaComp. Above that ReaComp stays at 1 and
    // the volume block below carries the whole gain, so both tests must use the same limit or the
    // gain is lost or applied twice.
    v[11] = gain <= 6.0206 ? static_cast<float>(std::pow(10.0, gain / 20)) : 1.0f;
    v[14] = static_cast<float>(std::min(knee / 24, 1.0));
    v[17] = 0.25f;
    if (on(13)) {
        // A wired key always drives the detector. Without one, only a stereo track has silent
        // channels 3/4 to listen to; on a wider track those can hold its own audio, so the key
        // stays off.
        if (context.keyed) {
            v[8] = KEY_ON;
        } else if (context.track_channels == 2) {
            v[8] = KEY_ON;
            notes.insert(
                "Dyn3 External Key on with no key input: Pro Tools hears silence there, so the compressor never acts (its gain "
                "still applies); REAPER's does the same, keyed from the track's empty channels 3/4");
        } else {
            notes.insert(
                "Dyn3 External Key on with no key input, on a track wider than stereo: Pro Tools hears silence there and never "
                "acts; here it detects on its own signal");
        }
    }
    // Tests the scaled times before they were held, so the note appears from a stored attack of
    // about 0.856 s upwards.
    if (attack > 500 || release > 5000)
        notes.insert("compressor time past ReaComp's range held at its top (attack 500 ms, release 5 s)");
    if (knee > 24) notes.insert("compressor knee past ReaComp's 24 dB held at 24");
    text += write_reacomp_block(style, false, v, false, next_id(), "Dyn3 Compressor/Limiter (ReaComp)",
                                common::cfmt("Dyn3 Compressor/Limiter %.3g:1", ratio));
    if (gain > 6.0206)
        text += write_volume_js(style, false, next_id(), "Dyn3 Compressor/Limiter gain (Volume Adjustment)",
                                common::cfmt("%s %+.1f dB", "Dyn3 gain", gain), gain);
    return text;
}

// Writes either REAPER's Downward Expander or ReaGate, depending on the ratio and the key. The
// expander has fewer controls, so each setting it loses becomes a note; the gate has a slot for
// them.
std::string Writer::dyn3_expander() {
    std::string text;
    if (on(6)) text += polarity("Dyn3 Expander/Gate polarity", "Dyn3 polarity");
    const double attack = value(2) * 1000.0, release = value(3) * 1000.0, hold = value(4) * 1000.0;
    const double ratio = value(1), depth = value(0), threshold = value(5);
    const bool look_ahead = on(7), key = on(14);
    float low_pass = 1.0f, high_pass = 0.0f;
    // Both filters start fully open, low-pass at 1 and high-pass at 0. Any other value after this
    // call means a side-chain filter is in use, which the expander branch tests.
    dyn3_detector_filters(insert.values, 8, 11, low_pass, high_pass, notes);
    bool forced = false;
    if (key && !context.keyed) {
        if (context.track_channels == 2) {
            notes.insert(
                "Dyn3 Expander/Gate External Key on with no key input: Pro Tools hears silence there, so it stays shut at its "
                "range; REAPER's gate does the same, keyed from the track's empty channels 3/4");
            // Forces the gate whatever the ratio, since only that branch can be keyed from the
            // silent channels.
            forced = true;
        } else {
            notes.insert(
                "Dyn3 Expander/Gate External Key on with no key input, on a track wider than stereo: Pro Tools keeps it shut at "
                "its range; here it detects on its own signal");
        }
    }
    const std::string preset = common::cfmt("Dyn3 Expander/Gate %.3g:1", ratio);
    // The limit lies just under 10, so a ratio of 10 stored slightly low still becomes a gate.
    if (!forced && ratio < 9.99) {
        const std::string sliders =
            common::cfmt("%.3f %.4f 0 %d 2 %.4f %.4f", threshold, ratio, key && context.keyed ? 1 : 0, attack, release);
        text += write_js_block(style, "sstillwell/expander", sliders, 7, false, next_id(), "Dyn3 Expander/Gate (Downward Expander)",
                               preset);
        if (depth > -100) notes.insert("expander depth (its floor) not carried: REAPER's Downward Expander has none");
        if (hold >= 0.5) notes.insert("expander hold not carried: REAPER's Downward Expander has none");
        if (look_ahead) notes.insert("Dyn3 look-ahead not carried on an expander (REAPER's Downward Expander has none)");
        if (low_pass < 1.0f || high_pass > 0.0f) notes.insert("expander side-chain filter not carried");
        return text;
    }
    // At least 1, which keeps 22 / m finite at depth 0. A deep range lengthens the attack and
    // shortens the release: at -40 dB the factors are 2 and 0.55, so 2 ms becomes 4 ms and 200 ms
    // becomes 110 ms.
    const double m = std::max(1.0, std::fabs(depth));
    ReaCompValues v{};
    v[0] = static_cast<float>(std::pow(10.0, threshold / 20));
    v[1] = static_cast<float>(std::min(attack * std::max(m / 20, 1.0) / 500, 1.0));
    v[2] = static_cast<float>(std::min(release * std::min(22 / m, 1.0) / 5000, 1.0));
    if (look_ahead) {
        v[3] = 0.008f;
        notes.insert("Dyn3 look-ahead written as a 2 ms pre-open (its length is not measured)");
    }
    v[4] = static_cast<float>(std::min(hold / 1000, 1.0));
    v[5] = low_pass;
    v[6] = high_pass;
    if ((key && context.keyed) || forced) v[7] = KEY_ON;
    // The range as a linear floor, with the rest in value 10, so the two add up to 1: -40 dB gives
    // 0.01 and 0.99.
    v[9] = static_cast<float>(std::pow(10.0, depth / 20));
    v[10] = 1.0f - v[9];
    v[11] = 3.16228e-8f;
    v[12] = 1.0f;
    v[16] = 0.54330701f;
    if (attack > 500 || release > 5000 || hold > 1000)
        notes.insert("gate time past ReaGate's range held at its top (attack 500 ms, release 5 s, hold 1 s)");
    // Covers ratios from 9.99 up to 50, where a gate is only an approximation. From 50 up it is
    // written without a note.
    if (ratio < 50 && !forced) notes.insert("expander at 1:10 or more written as a gate, with Pro Tools' depth as its floor");
    text += write_reacomp_block(style, true, v, false, next_id(), "Dyn3 Expander/Gate (ReaGate)", preset);
    return text;
}

// Unlike the other methods, reads parameters by name from the session bytes. It fills a
// StripSettings, with a fallback for each name that is absent, and leaves the blocks to
// channel_strip_standins. An unreadable chunk gives empty text.
std::string Writer::channel_strip(BytesView session) {
    ParamMap map;
    if (!read_param_chunk(session, insert.block_start, insert.data_end, map)) return {};
    auto p = [&](const std::string& name, double fallback) { return param_value(map, name, fallback); };
    auto sw = [&](const std::string& name, double fallback) { return static_cast<std::uint8_t>(p(name, fallback) >= 0.5); };
    // Adds a half before cutting off the fraction, so a stored 0.9 counts as choice 1.
    auto whole = [&](const std::string& name, double fallback) { return static_cast<std::int32_t>(p(name, fallback) + 0.5); };
    StripSettings s;
    s.name = "Channel Strip";
    s.eq_used = 1;
    s.filters_used = 1;
    s.polarity = sw("Phase Switch In/Out", 0);
    s.trim_db = p("Input Trim", 0);
    s.eq_in = sw("EQ On/Off", 1);
    static const char* band_names[4] = {"EQ Low", "EQ Low-Mid", "EQ High-Mid", "EQ High"};
    for (int i = 0; i < 4; ++i) {
        const std::string n = band_names[i];
        s.bands[i].in = sw(n + " In/Out", 1);
        // Only the two outer bands have a shelf switch.
        if (i == 0 || i == 3) s.bands[i].shelf = sw(n + " Type", 0);
        s.bands[i].gain_db = p(n + " Gain", 0);
        s.bands[i].freq_hz = p(n + " Frequency", 1000);
        s.bands[i].q = p(n + " Q", 1);
    }
    s.filters_in = sw("Filters On/Off", 1);
    for (int j = 0; j < 2; ++j) {
        const std::string n = "Filter " + std::to_string(j + 1);
        s.filters[j].in = sw(n + " In/Out", 0);
        s.filters[j].kind = whole(n + " Type", 0);
        s.filters[j].freq_hz = p(n + " Frequency", 1000);
        s.filters[j].q = p(n + " Q", 1);
        s.filters[j].steep = sw(n + " Slope 12/24dB", 0);
    }
    s.dynamics_in = sw("Dynamics On/Off", 1);
    s.detector_peak = sw("Sc Detector Type Avg/Pk", 1);
    s.sc_filter_in = sw("Sc Filter In/Out", 1);
    s.sc_filter_type = whole("Sc Filter Type", 0);
    s.sc_filter_hz = p("Sc Filter Frequency", 20);
    s.sc_source = whole("Sc Source", 0);
    s.exp_in = sw("Exp In/Out", 1);
    s.exp_ratio = p("Exp Ratio", 1);
    s.exp_threshold_db = p("Exp Threshold", -80);
    s.exp_attack_ms = p("Exp Attack Time", 0) * 1000;
    s.exp_release_ms = p("Exp Release Time", 0.2) * 1000;
    s.exp_hold_ms = p("Exp Hold Time", 0.001) * 1000;
    // The fallback is 1 ms, and the margin keeps rounding from making it look like a setting: 0.01
    // s gives 10 ms and counts as set.
    s.exp_hold_set = s.exp_hold_ms > 1.05;
    s.exp_knee = p("Exp Knee", 0);
    s.exp_depth_db = p("Exp Depth", -36);
    s.exp_hysteresis_db = p("Exp Hysteresis", 0);
    s.hysteresis_known = 1;
    s.cmp_in = sw("Cmp In/Out", 1);
    s.cmp_ratio = p("Cmp Ratio", 1);
    s.cmp_threshold_db = p("Cmp Threshold", -24);
    s.cmp_attack_ms = p("Cmp Attack Time", 0) * 1000;
    s.cmp_release_ms = p("Cmp Release Time", 0.2) * 1000;
    s.cmp_knee_db = p("Cmp Knee", 0);
    s.cmp_makeup_db = p("Cmp Gain Makeup", 0);
    // Set means moved away from -36, the fallback, by at least 0.05.
    s.cmp_depth_set = std::fabs(p("Cmp Depth", -36) + 36) >= 0.05;
    s.fader_db = p("Fader Volume", 0);
    s.fader_used = std::fabs(s.fader_db) >= 0.005 && p("Fader Volume On/Off", 1) >= 0.5;
    s.order_note = std::fabs(p("Process Order", 0)) >= 0.5;
    s.range_note = std::fabs(p("EQ Range", 0)) >= 0.5 || std::fabs(p("Dynamics Range", 0)) >= 0.5;
    std::set<std::string> kinds;
    return channel_strip_standins(s, false, context.keyed, id_base, counter, notes, kinds, style, rate);
}

// Goes on searching after the inserted text, so a replacement that contains the searched text
// cannot loop forever.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

std::string slot_label(const std::string& label, const char* name) { return label + " (" + name + ")"; }

// Compares only the first eight characters, so a longer signature still matches. The result points
// to a string literal and stays valid for the whole run.
const char* avid_plugin_name(const std::string& sig) {
    static const std::pair<const char*, const char*> NAMES[] = {{"Digi47e3", "EQ3 7-Band"},
                                                                {"Digi1be3", "EQ3 1-Band"},
                                                                {"Digidn3c", "Dyn3 Compressor/Limiter"},
                                                                {"Digidn3e", "Dyn3 Expander/Gate"},
                                                                {"AVIDChSt", "Channel Strip"}};
    if (sig.size() < 8) return nullptr;
    for (const auto& [s, name] : NAMES)
        if (sig.compare(0, 8, s) == 0) return name;
    return nullptr;
}

std::string write_avid_substitute(const InsertRecord& insert, BytesView session, bool last, const StockContext& context,
                                  StockTallies& tallies) {
    const char* name = avid_plugin_name(insert.sig);
    if (!name) return {};
    // The initialisers follow the order of Writer's fields. The key pair offset counts only with a
    // wired key. The base keeps the low 24 bits of the block's position: 0x12345678 becomes
    // 0x345678, then 0x53605678 after the XOR.
    Writer w{insert, context, tallies, FxStyle("      ", context.keyed ? context.key_pair_offset : 0, context.fxid_text),
             context.session_rate > 0 ? context.session_rate : 48000,
             static_cast<std::uint32_t>((insert.block_start & 0xFFFFFF) ^ 0x53540000), 0, {}};
    const std::string sig = insert.sig.substr(0, 8);
    std::string text = sig == "Digi47e3"   ? w.eq3_7band()
                       : sig == "Digi1be3" ? w.eq3_1band()
                       : sig == "Digidn3c" ? w.dyn3_compressor()
                       : sig == "Digidn3e" ? w.dyn3_expander()
                                           : w.channel_strip(session);
    // Leaves before the counts below, so an insert without a substitute shows up in no tally.
    if (text.empty()) return text;
    // The second replacement looks for the result of the first, so the order matters. An inactive
    // insert gets both flags; a bypassed one gets the second only in bypass mode 1.
    if (insert.inactive || insert.bypassed) {
        replace_all(text, "BYPASS 0 0 0\n", "BYPASS 1 0 0\n");
        if (insert.inactive || context.bypass_mode == 1) replace_all(text, "BYPASS 1 0 0\n", "BYPASS 1 1 0\n");
    }
    // Searches from the end, so that with several blocks the line lands in the last one, just
    // before its WAK line.
    if (last)
        if (const std::size_t at = text.rfind("      WAK 0 0\n"); at != std::string::npos) text.insert(at, "      PINFLAGS 1\n");
    for (const std::string& n : w.notes) ++tallies.substitute_notes[n];
    ++tallies.avid_substitute_names[name];
    ++tallies.avid_substitutes;
    return text;
}

}  // namespace zud
