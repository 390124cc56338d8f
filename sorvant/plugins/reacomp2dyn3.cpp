/*
 * Turns the saved values of a ReaComp or ReaGate into named Dyn3 controls, with notes on settings
 * held at a limit, approximated or dropped. parse checks the byte form and widens the floats; plan
 * then reads them by the compressor's index layout and plan_gate by the gate's, so a vector must
 * go to the planner of its own plug-in. Both planners push controls and notes as they go, which
 * makes statement order the output order. key_pair works apart from this, on the pin masks in a
 * VST block's header line.
 */
#include "sorvant/plugins/reacomp2dyn3.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "common/text.hpp"
#include "sorvant/plugins/reaeq2eq3.hpp"

namespace reacomp2dyn3 {

namespace {

// Holds x within lo and hi, naming a value past an end by more than 1e-9.
struct Held {
    std::vector<std::string>& notes;
    double operator()(const char* name, double x, double lo, double hi, const char* unit) const {
        // NaN fails these comparisons and would come back unchanged, so parse has to refuse it
        // earlier.
        if (x < lo - 1e-9 || x > hi + 1e-9)
            notes.push_back(common::cfmt("its %s, %.4g %s for Dyn3, is past what Dyn3 can be set to (%g to %g): held at the end",
                                         name, x, unit, lo, hi));
        if (x < lo) x = lo;
        if (x > hi) x = hi;
        return x;
    }
};

// Rounds to the nearest step of 1/1084: 2.0/1084 counts as set, 0.4/1084 does not.
bool keyed(double raw) { return std::nearbyint(raw * 1084) != 0; }

// Both cutoffs are fractions of 20 kHz, so 0.05 gives 1000 Hz. A low-pass near 1 or a high-pass
// near 0 is off and adds no entries.
void filters(plugstate::Entries& c, double low_pass, double high_pass) {
    if (low_pass < 0.9999) {
        c.emplace_back("d_HiFF", std::min(std::max(20000 * low_pass, 20.0), 20000.0));
        c.emplace_back("l_HiRG", 1);
        c.emplace_back("l_HiFE", 1);
    }
    if (high_pass > 0.0001) {
        c.emplace_back("d_LoFF", std::min(std::max(20000 * high_pass, 20.0), 20000.0));
        c.emplace_back("l_LoRG", 1);
        c.emplace_back("l_LoFE", 1);
    }
}

}  // namespace

Raw parse(BytesView state) {
    // REAPER 5 and 6 save the first 19 values (84 bytes); the two after them are 0 there.
    if ((state.size() != 92 && state.size() != 84) || state.substr(0, 8) != MAGIC) throw Refuse("its state is not ReaComp's 92 bytes");
    // (92 - 8) / 4 gives 21 values and (84 - 8) / 4 gives 19.
    const std::size_t saved = (state.size() - 8) / 4;
    Raw raw(21, 0.0);
    for (std::size_t i = 0; i < saved; ++i) {
        const float v = std::bit_cast<float>(common::le32(state, 8 + 4 * i));
        if (!std::isfinite(v))
            throw Refuse(common::cfmt("its parameter %zu holds %s, not a number Dyn3 can take", i, std::isnan(v) ? "NaN" : "an infinity"));
        raw[i] = v;
    }
    return raw;
}

// Narrowing to float loses digits: 0.0303 reads back as 0.030300000682. Fewer than 21 values make
// at() throw.
Bytes build(const Raw& raw) {
    std::array<float, 21> v{};
    for (std::size_t i = 0; i < 21; ++i) v[i] = static_cast<float>(raw.at(i));
    return common::reacomp_state(v);
}

Raw defaults() {
    Raw r(21, 0.0);
    r[0] = 1.0;
    r[1] = 0.0303;
    r[2] = 0.006;
    r[3] = 0.02;
    r[6] = 1.0;
    r[11] = 1.0;
    r[13] = 0.05;
    r[17] = 0.25;
    return r;
}

// The gate's layout differs from index 1 on: attack sits at 1 and wet at 10, where the compressor
// has them at 2 and 11.
Raw gate_defaults() {
    Raw r(21, 0.0);
    r[0] = 1.0;
    r[1] = 0.006;
    r[2] = 0.02;
    r[5] = 1.0;
    r[10] = 1.0;
    r[12] = 1.0;
    return r;
}

// Zero has no logarithm, so it maps to -150 dB, which the clamps and the notes can handle.
double db(double a) { return a > 0 ? 20 * std::log10(a) : -150.0; }

Dyn3 plan(const Raw& raw) {
    Dyn3 out;
    const Held held{out.notes};
    auto& c = out.controls;
    c.emplace_back("d_sldC", held("threshold", db(raw[0]) - 0.337, -60, 0, "dB"));
    c.emplace_back("d_sld2", held("ratio", 1 + 99 * raw[1], 1, 100, ": 1"));
    c.emplace_back("d_sld1", held("attack", (0.5 * raw[2]) / 0.584, 0.00001, 0.3, "s"));
    c.emplace_back("d_sld3", held("release", (5 * raw[3]) / 0.4134, 0.005, 4, "s"));
    c.emplace_back("d_sldG", held("knee", (24 * raw[14]) / 0.3575, 0, 30, "dB"));
    const double w = db(raw[11]);
    if (w < -0.005)
        out.notes.push_back(common::cfmt(
            "its wet gain of %.1f dB: Dyn3's gain does not go under 0 dB, written 0 (the track plays %.1f dB louder than in REAPER)",
            w, -w));
    // The floor at 0 comes before the clamp so that a negative wet gain isn't noted twice.
    c.emplace_back("d_sldD", held("gain", std::max(w, 0.0), 0, 40, "dB"));
    filters(c, raw[6], raw[7]);
    if (raw[10] > 0.000001)
        out.notes.push_back(
            common::cfmt("its DRY signal at %.1f dB (parallel compression): Dyn3 has none, NOT written", db(raw[10])));
    if (raw[4] > 0.000001) out.notes.push_back(common::cfmt("its pre-comp of %.1f ms: NOT written", 250 * raw[4]));
    if (raw[15] > 0.5) out.notes.push_back("its auto make-up: Dyn3 has none, NOT written (the level differs)");
    if (raw[16] > 0.5) out.notes.push_back("its auto release: NOT written");
    if (keyed(raw[8])) out.notes.push_back(KEY_NOTE);
    if (raw[13] > 0.000001)
        out.notes.push_back(common::cfmt("its RMS size of %.1f ms: Dyn3's detector reads the peak, so Dyn3 compresses sooner "
                                         "(measured on a steady tone at 4:1 with 5 ms: Pro Tools 2.0 dB quieter above the "
                                         "threshold)",
                                         100 * raw[13]));
    return out;
}

Dyn3 plan_gate(const Raw& raw) {
    Dyn3 out;
    const Held held{out.notes};
    auto& c = out.controls;
    const double dry = raw[9], wet = raw[10], open = dry + wet;
    // The closed level is the dry signal, the open level dry plus wet: 0.1 and 0.9 give -20 dB.
    // Without dry the range goes straight to -80 and raises no note.
    double range = open > 0 && dry > 0 ? db(dry / open) : -80;
    range = held("range (its dry level under its open level)", range, -80, 0, "dB");
    if (std::fabs(db(open)) > 0.05)
        out.notes.push_back(common::cfmt("its wet and dry add to %+.1f dB when it is open: Dyn3's gate has no gain, NOT written "
                                         "(the track plays that much quieter or louder)",
                                         db(open)));
    c.emplace_back("d_sldG", range);
    c.emplace_back("d_sld2", 100.0);
    c.emplace_back("d_sldC", held("threshold", db(raw[0]), -60, 0, "dB"));
    // Attack and release scale with the clamped range in dB; the minimum of 1 avoids dividing by
    // zero. At -80 dB a raw attack of 0.006 gives 0.003 / 4 = 0.00075 s.
    const double k = std::max(std::fabs(range), 1.0);
    c.emplace_back("d_sld1", held("attack", (0.5 * raw[1]) / (k / 20), 0.00001, 0.3, "s"));
    c.emplace_back("d_sld3", held("release", (5 * raw[2]) * k / 22, 0.005, 4, "s"));
    c.emplace_back("d_sldD", raw[4] > 0.0049 ? held("hold", raw[4], 0.005, 4, "s") : 0.005);
    c.emplace_back("l_LkAh", raw[3] > 0.000001 ? 1 : 0);
    if (raw[3] > 0.000001)
        out.notes.push_back(common::cfmt("its pre-open of %.1f ms: written as Dyn3's look-ahead (2 ms)", 250 * raw[3]));
    filters(c, raw[5], raw[6]);
    // Zero is excluded because db would report it as -150 dB.
    if (std::fabs(db(raw[12])) > 0.05 && raw[12] > 0)
        out.notes.push_back(common::cfmt("its hysteresis of %.1f dB: Dyn3's gate has none, NOT written", db(raw[12])));
    if (keyed(raw[7])) out.notes.push_back(KEY_NOTE);
    if (raw[14] > 0.000001)
        out.notes.push_back(common::cfmt(
            "its RMS size of %.1f ms: Dyn3's detector reads the peak, so the gate opens at a lower level", 100 * raw[14]));
    if (raw[18] > 0.5) out.notes.push_back("its inverted wet signal: NOT written");
    if (raw[11] > 0.000001) out.notes.push_back("its added noise: NOT written");
    return out;
}

std::optional<int> key_pair(std::string_view header) {
    const std::optional<Bytes> b = reaeq2eq3::lenient_b64(header);
    if (!b || b->size() < 12) return std::nullopt;
    const auto u = [&](std::size_t i) { return static_cast<unsigned char>((*b)[i]); };
    if ((u(4) != 0xEE && u(4) != 0xEF) || u(5) != 0x5E || u(6) != 0xED || u(7) != 0xFE) return std::nullopt;
    // 44 bytes hold the 12 before the masks and four masks of 8, so both reads below stay inside.
    if (common::le32(*b, 8) != 4 || b->size() < 44) return std::nullopt;
    const std::uint64_t k3 = common::le64(*b, 12 + 16), k4 = common::le64(*b, 12 + 24);
    // Inputs 3 and 4 must each read one channel, side by side and above the first two: masks 16
    // and 32 give 4.
    if (k3 == 0 || std::popcount(k3) != 1 || k4 != (k3 << 1) || k3 < 4) return std::nullopt;
    return std::countr_zero(k3);
}

}  // namespace reacomp2dyn3
