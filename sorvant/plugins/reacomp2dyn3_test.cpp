/*
 * Checks the planners, the state reader and the key pin reader against fixed numbers and
 * sentences. The cases change a few entries of a default vector, plan it and look controls up by
 * name; notes are compared by position, so a planner that reorders its notes fails here. Round
 * trips go through build, which gives the byte states that parse must accept or refuse.
 */
#include "sorvant/plugins/reacomp2dyn3.hpp"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

#include "common/digest.hpp"

using namespace reacomp2dyn3;

namespace {

// A missing control gives NaN, which equals nothing, so a plain comparison on it fails instead of
// passing by accident. Integer controls are widened to double.
double num(const Dyn3& d, const std::string& name) {
    for (const auto& [k, v] : d.controls)
        if (k == name) return std::holds_alternative<double>(v) ? std::get<double>(v) : std::get<std::int32_t>(v);
    return NAN;
}

bool has(const Dyn3& d, const std::string& name) { return !std::isnan(num(d, name)); }

// Gives "read" when parse succeeds, so a state accepted against expectation shows up as a mismatch
// in the text.
std::string refusal(const Bytes& s) {
    try {
        parse(s);
    } catch (const Refuse& r) {
        return r.what();
    }
    return "read";
}

// The inputs are one channel mask per pin; the rest stays fixed because key_pair does not read it.
std::string header_b64(std::vector<std::uint64_t> inputs, std::uint32_t magic = common::PIN_MAGIC) {
    return common::base64_encode(common::pin_header("mcer", magic, inputs, {1, 2}, 92, 0, 0));
}

}  // namespace

TEST(ReaComp, Defaults) {
    const Dyn3 d = plan(defaults());
    EXPECT_NEAR(num(d, "d_sldC"), -0.337, 1e-12);
    EXPECT_NEAR(num(d, "d_sld2"), 3.9997, 1e-12);
    // 0.5 × 0.006 / 0.584 = 0.005137 s; the release below is 5 × 0.02 / 0.4134 = 0.2419 s.
    EXPECT_NEAR(num(d, "d_sld1"), 0.0051370, 1e-7);
    EXPECT_NEAR(num(d, "d_sld3"), 0.24190, 1e-5);
    EXPECT_EQ(num(d, "d_sldG"), 0);
    EXPECT_EQ(num(d, "d_sldD"), 0);
    // The default cutoffs of 1 and 0 mean both filters are off, so the six compressor controls
    // stand alone.
    EXPECT_EQ(d.controls.size(), 6u);
    ASSERT_EQ(d.notes.size(), 1u);
    EXPECT_EQ(d.notes[0].rfind("its RMS size of 5.0 ms: Dyn3's detector reads the peak", 0), 0u);
    const Bytes s = build(defaults());
    ASSERT_EQ(s.size(), 92u);
    // The explicit length is needed because the literal holds zero bytes.
    EXPECT_EQ(s.substr(0, 12), Bytes("\xef\xbe\xad\xde\x0d\xf0\xad\xde\x00\x00\x80\x3f", 12));
    EXPECT_EQ(parse(s)[1], 0.030300000682473183);
    EXPECT_DOUBLE_EQ(num(plan(parse(s)), "d_sld2"), 3.999700067564845);
}

// REAPER 5 and 6 save 19 values: read alike, the last two at 0.
TEST(ReaComp, TheNineteenValuesOfReaper5And6) {
    Raw r = defaults();
    r[0] = 0.5;
    // Cut off with the last eight bytes below, so it must read back as 0 and not 0.7.
    r[19] = 0.7;
    const Bytes s = build(r).substr(0, 84);
    const Raw back = parse(s);
    ASSERT_EQ(back.size(), 21u);
    EXPECT_EQ(back[0], 0.5);
    EXPECT_EQ(back[17], static_cast<double>(0.25f));
    EXPECT_EQ(back[19], 0);
    EXPECT_EQ(back[20], 0);
    EXPECT_NEAR(num(plan(back), "d_sldC"), db(0.5) - 0.337, 1e-9);
    EXPECT_EQ(refusal(s.substr(0, 83)), "its state is not ReaComp's 92 bytes");
    EXPECT_EQ(refusal(s + "x"), "its state is not ReaComp's 92 bytes");
}

TEST(ReaComp, Refusals) {
    const Bytes s = build(defaults());
    const std::string sentence = "its state is not ReaComp's 92 bytes";
    EXPECT_EQ(refusal(s.substr(0, 91)), sentence);
    EXPECT_EQ(refusal(s + "x"), sentence);
    EXPECT_EQ(refusal(""), sentence);
    Bytes m = s;
    m[3] = 0;
    EXPECT_EQ(refusal(m), sentence);
    Raw nan = defaults();
    nan[2] = NAN;
    EXPECT_EQ(refusal(build(nan)), "its parameter 2 holds NaN, not a number Dyn3 can take");
    Raw inf = defaults();
    inf[0] = INFINITY;
    EXPECT_EQ(refusal(build(inf)), "its parameter 0 holds an infinity, not a number Dyn3 can take");
}

TEST(ReaComp, HeldValuesAndNotesInOrder) {
    Raw r = defaults();
    // Amplitude 0 becomes -150 dB and, less 0.337, the -150.3 in the first note.
    r[0] = 0;
    r[2] = 1.0;
    r[14] = 1.0;
    r[11] = 0.5;
    r[10] = 0.25;
    r[4] = 0.02;
    r[15] = 1;
    r[16] = 1;
    r[8] = 2.0 / 1084;
    // Turns off the RMS note that the default of 0.05 would add, leaving the ones set up here.
    r[13] = 0;
    const Dyn3 d = plan(r);
    EXPECT_EQ(num(d, "d_sldC"), -60);
    EXPECT_EQ(num(d, "d_sld1"), 0.3);
    EXPECT_EQ(num(d, "d_sldG"), 30);
    EXPECT_EQ(num(d, "d_sldD"), 0);
    const std::vector<std::string> want = {
        "its threshold, -150.3 dB for Dyn3, is past what Dyn3 can be set to (-60 to 0): held at the end",
        "its attack, 0.8562 s for Dyn3, is past what Dyn3 can be set to (1e-05 to 0.3): held at the end",
        "its knee, 67.13 dB for Dyn3, is past what Dyn3 can be set to (0 to 30): held at the end",
        "its wet gain of -6.0 dB: Dyn3's gain does not go under 0 dB, written 0 (the track plays 6.0 dB louder than in REAPER)",
        "its DRY signal at -12.0 dB (parallel compression): Dyn3 has none, NOT written",
        "its pre-comp of 5.0 ms: NOT written",
        "its auto make-up: Dyn3 has none, NOT written (the level differs)",
        "its auto release: NOT written",
        KEY_NOTE,
    };
    EXPECT_EQ(d.notes, want);
    Raw rel = defaults();
    rel[3] = 1.0;
    // 1 + 99 × 1 is exactly 100, the end of the range, so no note follows; the second note counted
    // below is the default RMS size.
    rel[1] = 1.0;
    rel[11] = 2.0;
    const Dyn3 e = plan(rel);
    EXPECT_EQ(num(e, "d_sld3"), 4);
    EXPECT_EQ(num(e, "d_sld2"), 100);
    EXPECT_NEAR(num(e, "d_sldD"), 6.0206, 1e-4);
    EXPECT_EQ(e.notes[0], "its release, 12.09 s for Dyn3, is past what Dyn3 can be set to (0.005 to 4): held at the end");
    EXPECT_EQ(e.notes.size(), 2u);
}

TEST(ReaComp, DetectorFilters) {
    struct Case {
        double low, high;
        double hiff, loff;  // NaN: not written
    };
    // 0.0001 × 20000 is 2 Hz, raised to 20; a low-pass of 0.9999 and a high-pass of 0.0001 lie on
    // the limits and count as off.
    const std::vector<Case> cases = {{0.05, 0, 1000, NAN}, {0.0001, 0, 20, NAN}, {0.9999, 0, NAN, NAN}, {1.0, 0.0001, NAN, NAN},
                                     {1.0, 0.01, NAN, 200}};
    for (const Case& c : cases) {
        Raw r = defaults();
        r[6] = c.low;
        r[7] = c.high;
        const Dyn3 d = plan(r);
        if (std::isnan(c.hiff))
            EXPECT_FALSE(has(d, "d_HiFF")) << c.low;
        else {
            EXPECT_NEAR(num(d, "d_HiFF"), c.hiff, 1e-9);
            EXPECT_EQ(num(d, "l_HiRG"), 1);
            EXPECT_EQ(num(d, "l_HiFE"), 1);
        }
        if (std::isnan(c.loff))
            EXPECT_FALSE(has(d, "d_LoFF")) << c.high;
        else
            EXPECT_NEAR(num(d, "d_LoFF"), c.loff, 1e-9);
    }
    Raw weak = defaults();
    weak[8] = 0.4 / 1084;
    EXPECT_EQ(plan(weak).notes.size(), 1u);
}

TEST(ReaGate, Plans) {
    const Dyn3 d = plan_gate(gate_defaults());
    EXPECT_EQ(num(d, "d_sldG"), -80);
    EXPECT_EQ(num(d, "d_sld2"), 100);
    EXPECT_EQ(num(d, "d_sldC"), 0);
    // Range -80 dB divides the attack by 80 / 20 = 4 and multiplies the release by 80 / 22.
    EXPECT_NEAR(num(d, "d_sld1"), 0.00075, 1e-12);
    EXPECT_NEAR(num(d, "d_sld3"), 0.363636, 1e-6);
    EXPECT_EQ(num(d, "d_sldD"), 0.005);
    EXPECT_EQ(num(d, "l_LkAh"), 0);
    EXPECT_EQ(d.controls.size(), 7u);
    EXPECT_TRUE(d.notes.empty());

    // Dry 0.1 under an open level of 1.0 makes the range -20 dB, so the attack divisor is 1 and
    // the release factor 20 / 22.
    Raw r = gate_defaults();
    r[9] = 0.1;
    r[10] = 0.9;
    r[1] = 0.02;
    r[2] = 0.1;
    const Dyn3 e = plan_gate(r);
    EXPECT_NEAR(num(e, "d_sldG"), -20, 1e-9);
    EXPECT_NEAR(num(e, "d_sld1"), 0.01, 1e-12);
    EXPECT_NEAR(num(e, "d_sld3"), 0.454545, 1e-6);
    EXPECT_TRUE(e.notes.empty());

    Raw loud = gate_defaults();
    loud[9] = 0.5;
    loud[10] = 1.0;
    const Dyn3 f = plan_gate(loud);
    EXPECT_NEAR(num(f, "d_sldG"), -9.5424, 1e-4);
    ASSERT_EQ(f.notes.size(), 1u);
    EXPECT_EQ(f.notes[0].rfind("its wet and dry add to +3.5 dB when it is open", 0), 0u);

    Raw deep = gate_defaults();
    // The sum is off by about 0.0001 dB, under the 0.05 that would add a note.
    deep[9] = 0.00001;
    EXPECT_EQ(plan_gate(deep).notes.at(0),
              "its range (its dry level under its open level), -100 dB for Dyn3, is past what Dyn3 can be set to (-80 to 0): held "
              "at the end");
}

TEST(ReaGate, HoldAndNotesInOrder) {
    // A hold of 0.0049 is raised silently, while 0.00495 reaches the clamp and is noted although
    // both end at 0.005.
    for (const auto& [hold, want, noted] : {std::tuple{0.0049, 0.005, false}, {0.00495, 0.005, true}, {5.0, 4.0, true}}) {
        Raw r = gate_defaults();
        r[4] = hold;
        const Dyn3 d = plan_gate(r);
        EXPECT_EQ(num(d, "d_sldD"), want);
        EXPECT_EQ(d.notes.size(), noted ? 1u : 0u) << hold;
    }
    Raw r = gate_defaults();
    r[3] = 0.008;
    r[12] = 0.5;
    r[7] = 2.0 / 1084;
    r[14] = 0.05;
    r[18] = 1;
    r[11] = 0.1;
    const Dyn3 d = plan_gate(r);
    EXPECT_EQ(num(d, "l_LkAh"), 1);
    ASSERT_EQ(d.notes.size(), 6u);
    EXPECT_EQ(d.notes[0], "its pre-open of 2.0 ms: written as Dyn3's look-ahead (2 ms)");
    EXPECT_EQ(d.notes[1], "its hysteresis of -6.0 dB: Dyn3's gate has none, NOT written");
    EXPECT_EQ(d.notes[2], KEY_NOTE);
    EXPECT_EQ(d.notes[3].rfind("its RMS size of 5.0 ms", 0), 0u);
    EXPECT_EQ(d.notes[4], "its inverted wet signal: NOT written");
    EXPECT_EQ(d.notes[5], "its added noise: NOT written");
}

TEST(KeyPair, Forms) {
    struct Case {
        std::vector<std::uint64_t> masks;
        std::optional<int> want;
    };
    // The refused forms are a repeated mask, masks of two channels, pairs starting at channel 0 or
    // 1, and three or five inputs.
    const std::vector<Case> cases = {{{1, 2, 4, 8}, 2},           {{1, 2, 16, 32}, 4},     {{1, 2, 8, 16}, 3},
                                     {{1, 2, 4, 4}, std::nullopt}, {{1, 2, 12, 24}, std::nullopt}, {{1, 2, 1, 2}, std::nullopt},
                                     {{1, 2, 2, 4}, std::nullopt}, {{1, 2, 4}, std::nullopt},      {{1, 2, 4, 8, 16}, std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(key_pair(header_b64(c.masks)), c.want) << c.masks.size();
    // The other accepted magic value, which differs in its first byte.
    EXPECT_EQ(key_pair(header_b64({1, 2, 4, 8}, common::PIN_MAGIC + 1)), 2);
    // 56 characters decode to 42 whole bytes, two short of what four masks need.
    EXPECT_EQ(key_pair(header_b64({1, 2, 4, 8}).substr(0, 56)), std::nullopt);
    // Nine of its characters are in the alphabet; after two groups of four one is left over, which
    // is a fault.
    EXPECT_EQ(key_pair("not base64!"), std::nullopt);
}
