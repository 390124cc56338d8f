/*
 * Checks the effect text produced for strip settings, from empty output through each section to a
 * clip's take effects inside a written item. Most tests fill in settings, call a helper that
 * starts with fresh notes and counter, and read the parsed blocks: header, bypass line, preset
 * name and the binary plug-in state. EQ state is read by byte offset, with 33 bytes per band, and
 * dynamics values by slot number. Expected numbers are mostly computed in the test from the
 * formula, while one test compares the complete text. The last test goes through the item writer
 * and looks at the project's tallies as well.
 */
#include "harlune/rpp/rpp_standins.hpp"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <numbers>

#include "common/digest.hpp"
#include "common/text.hpp"
#include "harlune/plugins/avid_params.hpp"
#include "harlune/rpp/rpp_fxchain.hpp"
#include "harlune/rpp/rpp_items.hpp"
#include "harlune/testing/rpp_reablocks_testing.hpp"
#include "harlune/rpp/rpp_text.hpp"

using namespace zud;

namespace {

constexpr double PI = std::numbers::pi;

using rpp_testing::Block;
using rpp_testing::blocks_of;
using rpp_testing::comp_value;
using rpp_testing::f32_at;
using rpp_testing::f64_at;
using rpp_testing::u32_at;

// Holds what one call returns together with what it reports through its reference arguments, so a
// test can check both.
struct Standins {
    std::string text;
    std::vector<Block> blocks;
    std::set<std::string> notes, kinds;
    std::uint32_t counter = 0;
};

// Ids start at 1000 with the counter at 0, so the first block carries guid_text(1000) and the
// final counter equals the number of blocks written.
Standins run(const StripSettings& s, bool stereo = false, bool key_wired = false, double rate = 48000) {
    Standins r;
    r.text = channel_strip_standins(s, stereo, key_wired, 1000, r.counter, r.notes, r.kinds, FxStyle{}, rate);
    r.blocks = blocks_of(r.text);
    return r;
}

}  // namespace

TEST(ChannelStripStandins, NothingToWrite) {
    StripSettings s;
    // Just under the 0.005 dB at which a trim is written; the golden test below uses exactly
    // 0.005.
    s.trim_db = 0.004;
    s.clip_fader_note = 1;
    s.range_note = 1;
    const Standins r = run(s);
    EXPECT_EQ(r.text, "");
    EXPECT_TRUE(r.kinds.empty());
    EXPECT_EQ(r.counter, 0u);
    // The notes come from flags and do not need a block, so they appear beside an empty text.
    EXPECT_EQ(r.notes, (std::set<std::string>{"clip fader not carried (its scale is unmeasured)",
                                              "EQ/Dynamics Range other than the default: gains read at the default range (unmeasured)"}));
}

TEST(ChannelStripStandins, GoldenTextOfPolarityTrimAndFader) {
    StripSettings s;
    s.name = "Channel Strip";
    s.polarity = 1;
    s.trim_db = 0.005;
    s.fader_used = 1;
    s.fader_db = -6;
    Standins r;
    // Starting at 5 shows that the counter continues from the caller's value: the three blocks get
    // 0x105 to 0x107 and it ends at 8.
    r.counter = 5;
    r.text = channel_strip_standins(s, false, false, 0x100, r.counter, r.notes, r.kinds, FxStyle{"      ", 0}, 48000);
    std::string dashes63, dashes62;
    // A JS line has 64 places, with unused ones written as a dash. Polarity fills one and leaves
    // 63; the volume effect fills two, so one dash (two characters) is dropped for it.
    for (int k = 0; k < 63; ++k) dashes63 += " -";
    dashes62 = dashes63.substr(2);
    // The slider number is not the plain dB value: -6 dB is written as -5.979471, while the preset
    // name keeps -6.0. A trim of 0.005 dB is named +0.0 because the name has one decimal.
    EXPECT_EQ(r.text,
              "      BYPASS 0 0 0\n      <JS IX/StereoPhaseInvert \"Channel Strip polarity (Channel Polarity Control)\"\n        3" +
                  dashes63 + "\n      >\n      PRESETNAME \"Channel Strip polarity\"\n      FLOATPOS 0 0 0 0\n      FXID " +
                  guid_text(0x105) +
                  "\n      WAK 0 0\n"
                  "      BYPASS 0 0 0\n      <JS utility/volume \"Channel Strip input trim (Volume Adjustment)\"\n        0.004983 150" +
                  dashes62 + "\n      >\n      PRESETNAME \"Channel Strip input trim +0.0 dB\"\n      FLOATPOS 0 0 0 0\n      FXID " +
                  guid_text(0x106) +
                  "\n      WAK 0 0\n"
                  "      BYPASS 0 0 0\n      <JS utility/volume \"Channel Strip fader (Volume Adjustment)\"\n        -5.979471 150" +
                  dashes62 + "\n      >\n      PRESETNAME \"Channel Strip fader -6.0 dB\"\n      FLOATPOS 0 0 0 0\n      FXID " +
                  guid_text(0x107) + "\n      WAK 0 0\n");
    EXPECT_EQ(r.counter, 8u);
    EXPECT_EQ(r.kinds, (std::set<std::string>{"polarity", "input trim", "fader"}));
}

TEST(ChannelStripStandins, EqBands) {
    StripSettings s;
    s.eq_used = 1;
    s.eq_in = 0;
    // The bands keep their defaults here, so the block is written because the EQ is in use and not
    // because a band does something.
    Standins off = run(s);
    ASSERT_EQ(off.blocks.size(), 1u);
    EXPECT_EQ(off.blocks[0].bypass, "BYPASS 1 0 0");  // the EQ section is switched out
    EXPECT_EQ(off.blocks[0].head, "<VST \"VST: ReaEQ (Cockos)\" reaeq.dll 0 \"Clip Effects EQ (ReaEQ)\" "
                                  "1919247729<56535472656571726561657100000000> \"\"");
    EXPECT_EQ(off.blocks[0].preset, "Clip Effects EQ");
    // 33 bytes per band on top of 40 others, which shows that all four bands are present although
    // none is enabled.
    ASSERT_EQ(off.blocks[0].state.size(), 40u + 4 * 33);
    // Within the state the first band has its type at byte 8, enabled flag at 12, frequency at 16,
    // gain at 24 and width at 32. Add 33 for each further band.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(u32_at(off.blocks[0].state, 12 + 33 * k), 0u);
    EXPECT_TRUE(off.notes.empty());
    EXPECT_EQ(off.kinds, (std::set<std::string>{"EQ"}));

    s.eq_in = 1;
    // The initialisers run in, shelf, gain, frequency, q.
    s.bands[0] = {1, 1, 12, 100, 1};     // low shelf
    s.bands[1] = {1, 0, 0.03, 1000, 2};  // a bell too small for the gain factor
    s.bands[2] = {1, 0, 2, 22000, 1};    // gain factor of 2 dB, frequency factor of the top
    s.bands[3] = {1, 1, 12, 100, 1};     // the same shelf as a high shelf
    const Standins r = run(s);
    ASSERT_EQ(r.blocks.size(), 1u);
    const common::Bytes& st = r.blocks[0].state;
    // About 1.995, the factor by which a 12 dB shelf moves its corner.
    const double A = std::pow(10.0, 12.0 / 40);
    EXPECT_EQ(u32_at(st, 8), 0u);
    EXPECT_NEAR(f64_at(st, 16), 48000 * std::atan(A * std::tan(PI * 100 / 48000)) / PI, 1e-9);
    // A rough bound that does not rely on the formula: the low shelf must move up, to about 199.5
    // Hz against a limit of 190.
    EXPECT_GT(f64_at(st, 16), 100 * 1.9);
    EXPECT_DOUBLE_EQ(f64_at(st, 32), 1.41421356);
    // 99 is three bands of 33 bytes, so this is the fourth band, which is written as type 1 where
    // the first has type 0.
    EXPECT_EQ(u32_at(st, 8 + 99), 1u);
    EXPECT_NEAR(f64_at(st, 16 + 99), 48000 * std::atan(std::tan(PI * 100 / 48000) / A) / PI, 1e-9);
    // The high shelf moves the other way, to about 50.1 Hz against a limit of 52.6.
    EXPECT_LT(f64_at(st, 16 + 99), 100 / 1.9);
    // Expected width of a bell at 48 kHz. The gain and frequency factors g and F come in as
    // numbers worked out by hand, so the lookup tables are tested rather than called again.
    auto bell_bw = [](double q, double g, double f, double F) {
        const double qe = q * 0.4044 * g * F;
        const double w = std::min(PI / 2, 2 * PI * f / 48000);
        return 2.8853900817779268 * std::asinh(1 / (2 * qe)) * std::sin(w) / w;
    };
    EXPECT_EQ(u32_at(st, 8 + 33), 8u);
    EXPECT_NEAR(f64_at(st, 32 + 33), bell_bw(2, 1.0, 1000, 1.0), 1e-12);  // log10(1000) = 3: factor 1
    // 22000 Hz is past the last table point, so the factor is the fixed 0.3603. It is also above a
    // quarter of the rate, so w is held at pi/2.
    EXPECT_NEAR(f64_at(st, 32 + 66), bell_bw(1, 0.6716 * std::pow(2.0 / 3, 0.25), 22000, 0.3603), 1e-12);
    // The state stores gain as a linear factor, here about 1.259 for 2 dB, although the band was
    // given in dB.
    EXPECT_NEAR(f64_at(st, 24 + 66), std::pow(10.0, 2.0 / 20), 1e-12);
    // Bands 0, 2 and 3 are loud enough to cause this note; the bell at 0.03 dB would not do so by
    // itself.
    EXPECT_EQ(r.notes.count("EQ written as Channel Strip plays it (measured 26 Sep); checked on a Clip Effects bell, which matches "
                            "Pro Tools to -109 dB"),
              1u);
    s.name = "Channel Strip";
    // The note is tied to the name Clip Effects, so the same EQ under another name adds nothing.
    EXPECT_TRUE(run(s).notes.empty());
}

TEST(ChannelStripStandins, Filters) {
    StripSettings s;
    s.filters_used = 1;
    s.filters_in = 1;
    // The initialisers run in, kind, frequency, q, steep.
    s.filters[0] = {1, 0, 80, 1, 1};   // steep high-pass: two bands
    s.filters[1] = {0, 2, 5000, 2, 0};  // band-pass, switched out
    // A rate other than 48000 shows that the width correction uses the session's own rate.
    const Standins r = run(s, false, false, 44100);
    ASSERT_EQ(r.blocks.size(), 1u);
    const common::Bytes& st = r.blocks[0].state;
    // Two bands for the steep filter and one for the other.
    ASSERT_EQ(u32_at(st, 4), 3u);
    // Compares all 33 bytes, since the second band of a steep filter must be an exact copy of the
    // first.
    EXPECT_EQ(st.substr(8, 33), st.substr(8 + 33, 33));
    EXPECT_EQ(u32_at(st, 8), 4u);
    const double w = 2 * PI * 80 / 44100;
    EXPECT_NEAR(f64_at(st, 32), 1.8999686297483922 * std::sin(w) / w, 1e-12);
    // The third band starts 66 bytes further on. It is the band-pass, still written but with its
    // enabled flag at 0.
    EXPECT_EQ(u32_at(st, 8 + 66), 7u);
    EXPECT_EQ(u32_at(st, 12 + 66), 0u);
    EXPECT_DOUBLE_EQ(f64_at(st, 24 + 66), 1.0);  // gain 0
    EXPECT_EQ(r.blocks[0].preset, "Clip Effects Filters");
    EXPECT_EQ(r.kinds, (std::set<std::string>{"filters"}));
    // Turns the pair into a plain low-pass and a notch, which covers the two remaining kinds.
    // Without the steep flag the count drops to one band per filter.
    s.filters[0].kind = 1;
    s.filters[0].steep = 0;
    s.filters[1].kind = 3;
    const Standins notch = run(s);
    ASSERT_EQ(u32_at(notch.blocks[0].state, 4), 2u);
    EXPECT_EQ(u32_at(notch.blocks[0].state, 8), 3u);
    EXPECT_EQ(u32_at(notch.blocks[0].state, 8 + 33), 6u);
}

TEST(ChannelStripStandins, ExpanderOrGateByRatio) {
    const std::string gate_note = "expander at 1:10 or more written as a gate, with Pro Tools' depth as its floor";
    // A null kind means that no block is expected.
    struct Case {
        double ratio;
        const char* kind;
        bool note;
    } cases[] = {{1.0001, nullptr, false}, {4, "expander", false}, {9.98, "expander", false}, {9.99, "gate", true}, {60, "gate", false}};
    for (const Case& c : cases) {
        StripSettings s;
        s.exp_ratio = c.ratio;
        s.exp_in = 1;
        s.dynamics_in = 1;
        s.exp_threshold_db = -40;
        s.exp_attack_ms = 1;
        s.exp_release_ms = 100;
        s.exp_depth_db = -60;
        const Standins r = run(s);
        if (!c.kind) {
            EXPECT_EQ(r.text, "");
            continue;
        }
        ASSERT_EQ(r.blocks.size(), 1u) << c.ratio;
        EXPECT_EQ(r.kinds, (std::set<std::string>{c.kind}));
        EXPECT_EQ(r.notes.count(gate_note), c.note ? 1u : 0u) << c.ratio;
        EXPECT_EQ(r.blocks[0].bypass, "BYPASS 0 0 0");
        if (std::string(c.kind) == "expander") {
            EXPECT_EQ(r.blocks[0].head, "<JS sstillwell/expander \"Clip Effects Exp/Gate (Downward Expander)\"");
            // Cuts off the dash filler before comparing. The minus of -40.000 has no space in
            // front of it, so the search does not stop there. The 2 is the detector value when
            // peak detection is off.
            EXPECT_EQ(r.blocks[0].sliders.substr(0, r.blocks[0].sliders.find(" -")),
                      common::cfmt("-40.000 %.4f 0 0 2 1.0000 100.0000", c.ratio));
            EXPECT_EQ(r.blocks[0].preset, common::cfmt("Clip Effects Expander 1:%.3g", c.ratio));
            EXPECT_EQ(r.notes.count("expander depth (its floor) not carried: REAPER's Downward Expander has none"), 1u);
        } else {
            EXPECT_EQ(r.blocks[0].head.substr(0, 28), "<VST \"VST: ReaGate (Cockos)\"");
            EXPECT_EQ(r.blocks[0].preset, common::cfmt("Clip Effects Exp/Gate 1:%.3g", c.ratio));
            // A threshold of -40 dB as a linear level.
            EXPECT_FLOAT_EQ(comp_value(r.blocks[0], 0), 0.01f);
            EXPECT_FLOAT_EQ(comp_value(r.blocks[0], 1), 1.0f / 500);
            // A depth of -60 dB is a floor of 0.001, and the next slot holds the rest up to 1.
            EXPECT_FLOAT_EQ(comp_value(r.blocks[0], 9), 0.001f);
            EXPECT_FLOAT_EQ(comp_value(r.blocks[0], 10), 0.999f);
            // The hysteresis is not marked as known, so the slot holds the neutral 1.0.
            EXPECT_FLOAT_EQ(comp_value(r.blocks[0], 12), 1.0f);
            EXPECT_FLOAT_EQ(comp_value(r.blocks[0], 16), 0.543307f);
        }
    }
}

TEST(ChannelStripStandins, CompressorAndMakeup) {
    struct Case {
        double ratio, makeup;
        std::size_t blocks;
        float value11;
    } cases[] = {
        {1, 0.04, 0, 0},
        {1, 3, 1, static_cast<float>(std::pow(10.0, 3.0 / 20))},  // ratio 1 with make-up is still written
        {4, 6.0206, 1, static_cast<float>(std::pow(10.0, 6.0206 / 20))},
        {4, 6.03, 2, 1.0f},
    };
    for (const Case& c : cases) {
        StripSettings s;
        s.cmp_ratio = c.ratio;
        s.cmp_makeup_db = c.makeup;
        s.cmp_in = 1;
        s.dynamics_in = 0;  // the dynamics section is out: bypassed, make-up too
        const Standins r = run(s);
        ASSERT_EQ(r.blocks.size(), c.blocks) << c.makeup;
        if (!c.blocks) continue;
        EXPECT_EQ(r.blocks[0].bypass, "BYPASS 1 0 0");
        EXPECT_FLOAT_EQ(comp_value(r.blocks[0], 1), static_cast<float>((c.ratio - 1) / 99));
        EXPECT_FLOAT_EQ(comp_value(r.blocks[0], 11), c.value11);
        EXPECT_EQ(r.blocks[0].preset, common::cfmt("Clip Effects Comp/Lim %.3g:1", c.ratio));
        EXPECT_EQ(r.blocks[0].fxid, guid_text(1000));
        if (c.blocks == 2) {
            EXPECT_EQ(r.blocks[1].bypass, "BYPASS 1 0 0");
            EXPECT_EQ(r.blocks[1].head, "<JS utility/volume \"Clip Effects makeup (Volume Adjustment)\"");
            // 6.03 dB is shown with one decimal. The block carries the full make-up and not just
            // the part above the limit.
            EXPECT_EQ(r.blocks[1].preset, "Clip Effects makeup +6.0 dB");
            EXPECT_EQ(r.blocks[1].fxid, guid_text(1001));
        }
        // The extra volume block counts as part of the compressor and adds no kind of its own.
        EXPECT_EQ(r.kinds, (std::set<std::string>{"compressor"}));
    }
}

TEST(ChannelStripStandins, SideChainKeyAndNotes) {
    for (const bool wired : {false, true}) {
        StripSettings s;
        s.cmp_ratio = 4;
        // At 1:20 the expander becomes a gate, so block 0 is ReaGate and block 1 ReaComp. Neither
        // section is switched in, but their values are written all the same.
        s.exp_ratio = 20;
        s.sc_source = 1;
        s.sc_filter_in = 1;
        s.sc_filter_type = 0;
        s.sc_filter_hz = 200;
        s.cmp_knee_db = 30;
        s.cmp_attack_ms = 600;
        const Standins r = run(s, true, wired);
        ASSERT_EQ(r.blocks.size(), 2u);
        // The key value needs both the Key source and a wired input, so the loop changes just the
        // wiring.
        const float key = wired ? 0.0018450185f : 0.0f;
        EXPECT_FLOAT_EQ(comp_value(r.blocks[0], 7), key);  // ReaGate's key
        EXPECT_FLOAT_EQ(comp_value(r.blocks[1], 8), key);  // ReaComp's
        // 200 Hz over 20000 is 0.01. The high-pass sits in slot 6 for the gate but in slot 7 for
        // the compressor.
        EXPECT_FLOAT_EQ(comp_value(r.blocks[0], 6), 0.01f);
        EXPECT_FLOAT_EQ(comp_value(r.blocks[1], 7), 0.01f);
        // A 30 dB knee would be 30/24 and is held at 1.0, with the matching note checked below.
        EXPECT_FLOAT_EQ(comp_value(r.blocks[1], 14), 1.0f);
        EXPECT_EQ(r.notes.count("side chain set to Key with no key input wired: it detects on its own signal"), wired ? 0u : 1u);
        EXPECT_EQ(r.notes.count("compressor knee past ReaComp's 24 dB held at 24"), 1u);
        EXPECT_EQ(r.notes.count("compressor time past ReaComp's range held at its top (attack 500 ms, release 5 s)"), 1u);
    }
    StripSettings linked;
    linked.cmp_ratio = 2;
    linked.sc_source = 2;
    linked.sc_filter_in = 1;
    linked.sc_filter_type = 2;
    // Comparing the whole set also proves that no other note slips in.
    EXPECT_EQ(run(linked, true).notes,
              (std::set<std::string>{"side chain All-Linked not carried: each side of the stereo pair detects on its own",
                                     "side-chain band-pass/notch filter not carried"}));
    // All-Linked makes no difference on a mono clip, so that note disappears and the filter note
    // stays.
    EXPECT_EQ(run(linked, false).notes, (std::set<std::string>{"side-chain band-pass/notch filter not carried"}));
    // Without a dynamics substitute the side-chain source is not mentioned.
    linked.cmp_ratio = 1;
    // The band-pass note goes too, because it is added while a dynamics block is being built.
    EXPECT_TRUE(run(linked, true).notes.empty());
}

// A clip's Clip Effects become the item's take effects, read at their defaults where the clip
// stores no value.
TEST(ChannelStripStandins, ClipEffectsAsTakeEffects) {
    Conversion s;
    Options& o = s.options;
    // Both names refer to the same object, so changes through cs are seen through s.
    Conversion& cs = s;
    cs.session_rate = 48000;
    cs.audio_folder = "/media";
    OutTrack t;
    t.name = "Vox";
    ClipItem c;
    c.length = 1;
    c.name = "Vox_01";
    c.file_name = "Vox.wav";
    // Stored values are positions from 0 to 1. By the checks below, 0.75 is +12 dB, 0.253906 is a
    // 3:1 ratio and 0.1 is 3 dB of make-up. The fader leads to a note and not to a block.
    c.clip_effects = {{"EQ Low-Mid Gain", 0.75}, {"Cmp Ratio", 0.253906}, {"Cmp Gain Makeup", 0.1}, {"Fader Volume", 0.5}};
    t.clips.push_back(c);
    ClipItem plain = c;
    plain.name = "Plain";
    plain.clip_effects = {{"Input Trim", 0.5}};  // only a default: nothing to write
    t.clips.push_back(plain);
    RppOut out;
    write_audio_items(cs, o, out, t, gather_track_items(cs, t));
    const std::string text = out.text();
    const std::size_t fx = text.find("      <TAKEFX\n        SHOW 0\n        LASTSEL 0\n        DOCKED 0\n        BYPASS 0 0 0\n");
    ASSERT_NE(fx, std::string::npos) << text;
    // One list in the whole text means the clip with just a default value got none.
    EXPECT_EQ(text.find("<TAKEFX", fx + 8), std::string::npos);
    EXPECT_LT(text.find("<SOURCE WAVE"), fx);
    // The list ends at the first closing line with its own indentation; the effects inside are
    // indented further, so their closing lines do not match.
    const std::string take = text.substr(fx, text.find("\n      >\n", fx) - fx);
    const std::vector<Block> blocks = blocks_of(take);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_NE(blocks[0].head.find("\"Clip Effects EQ (ReaEQ)\""), std::string::npos);
    EXPECT_EQ(blocks[0].fxid, guid_text(0x43460000u));
    // The Low-Mid band at +12 dB, the other bands at their default 0 dB and frequencies.
    EXPECT_NEAR(f64_at(blocks[0].state, 24 + 33), std::pow(10.0, 12.0 / 20), 1e-9);
    // About 329 Hz, the default of the Low-Mid band, since the clip stores no frequency.
    EXPECT_NEAR(f64_at(blocks[0].state, 16 + 33), 20 * std::pow(1050.0, 0.402545), 1e-9);
    EXPECT_NEAR(f64_at(blocks[0].state, 24), 1.0, 1e-12);
    EXPECT_EQ(blocks[1].preset, "Clip Effects Comp/Lim 3:1");
    // The default position 0.6 on a scale from -60 to 0 dB is -24 dB, a level of about 0.063.
    EXPECT_FLOAT_EQ(comp_value(blocks[1], 0), static_cast<float>(std::pow(10.0, (0.6 * 60 - 60) / 20)));  // default threshold
    EXPECT_FLOAT_EQ(comp_value(blocks[1], 11), static_cast<float>(std::pow(10.0, 3.0 / 20)));
    const ProjectState& ps = cs.project;
    // Two clips were written, but the one without effects is not counted.
    EXPECT_EQ(ps.clip_effects_items, 1u);
    EXPECT_EQ(ps.clip_effects_standins, (std::map<std::string, std::uint32_t>{{"EQ", 1}, {"compressor", 1}}));
    EXPECT_EQ(ps.clip_effects_notes.count("clip fader not carried (its scale is unmeasured)"), 1u);
    EXPECT_EQ(ps.clips_with_take_fx, (std::map<std::string, std::string>{{"Vox_01", "take FX"}}));
    // Their effect ids are the project's own: an id taken before makes way.
    EXPECT_EQ(fx_tallies(s).fxids.count(guid_text(0x43460000u)), 1u);
    // Setting the serial back makes the second pass start from the same ids, which the first pass
    // has already registered.
    cs.project.audio_item_serial = 0;
    RppOut again;
    write_audio_items(cs, o, again, t, gather_track_items(cs, t));
    const std::vector<Block> second = blocks_of(again.text().substr(again.text().find("<TAKEFX")));
    ASSERT_EQ(second.size(), 2u);
    EXPECT_NE(second[0].fxid, guid_text(0x43460000u));
    // Two effects from each pass, all with different ids; a reused one would leave the set
    // smaller.
    EXPECT_EQ(fx_tallies(s).fxids.size(), 4u);
}
