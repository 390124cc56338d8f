/*
 * Checks the substitute text by converting hand-made inserts and splitting the result into blocks.
 * Most tests build a value vector, call write_avid_substitute with fresh tallies, then compare
 * block order, names, FXIDs and decoded state with figures worked out from the same values. The
 * tallies are checked too, since the notes are how the report learns what was not carried over.
 * The vector indices are those the Writer methods read, so a change of layout there must be
 * followed here.
 */
#include "harlune/rpp/rpp_stock.hpp"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

#include "common/digest.hpp"
#include "harlune/testing/rpp_reablocks_testing.hpp"
#include "harlune/rpp/rpp_text.hpp"
#include "harlune/testing/testsessions_stock.hpp"

using namespace zud;
using testsessions::seven_band;

namespace {

using rpp_testing::Block;
using rpp_testing::blocks_of;
using rpp_testing::comp_value;
using rpp_testing::lines_of;
using rpp_testing::u32_at;

// Fills only the fields the conversion needs. The default block start has bits above the low 24,
// so the tests also cover the masking of the FXID base.
InsertRecord insert(const char* sig, std::vector<float> values, std::uint64_t block_start = 0x12345678) {
    InsertRecord r;
    r.sig = sig;
    r.kind = 5;
    r.values = std::move(values);
    r.block_start = block_start;
    return r;
}

// Repeats the derivation in write_avid_substitute and comes to 0x53605678; the two must change
// together.
constexpr std::uint32_t BASE = (0x12345678 & 0xFFFFFF) ^ 0x53540000;

}  // namespace

// An EQ3 7-Band of 38 values: polarity, one ReaEQ of 40 + 33n bytes whose bells are fitted within
// 0.05 dB of the EQ3 curves, then the first-order part; the second conversion uses the fit cache.
TEST(AvidSubstitutes, Eq3SevenBand) {
    // The fit depends on the sample rate, so both common rates are tried, each with its own empty
    // cache.
    for (const double rate : {44100.0, 48000.0}) {
        StockTallies tallies;
        StockContext cx;
        cx.session_rate = rate;
        const InsertRecord ins = insert("Digi47e3", seven_band());
        const std::string text = write_avid_substitute(ins, {}, false, cx, tallies);
        const auto blocks = blocks_of(text);
        ASSERT_EQ(blocks.size(), 3u);
        EXPECT_EQ(blocks[0].head, "<JS IX/StereoPhaseInvert \"EQ3 7-Band polarity (Channel Polarity Control)\"");
        EXPECT_EQ(blocks[0].preset, "EQ3 input polarity");
        EXPECT_EQ(blocks[0].fxid, guid_text(BASE));
        EXPECT_EQ(blocks[1].head, "<VST \"VST: ReaEQ (Cockos)\" reaeq.dll 0 \"EQ3 7-Band (ReaEQ)\" "
                                  "1919247729<56535472656571726561657100000000> \"\"");
        EXPECT_EQ(blocks[1].fxid, guid_text(BASE + 1));
        const common::Bytes& st = blocks[1].state;
        const std::uint32_t n = u32_at(st, 4);
        // The band count sits at byte 4 and the bands start at byte 8, 33 bytes each: 6 bands make
        // 238 bytes. Within a band the type comes first and the enabled flag 4 bytes later.
        EXPECT_EQ(st.size(), 40u + 33 * n);
        EXPECT_GE(n, 6u);  // LF, LMF, MF, HMF, HF, low-pass, and what the fit added
        EXPECT_EQ(blocks[2].head, "<JS Liteon/simplelp6db \"EQ3 7-Band high-pass 6 dB/oct (Simple 1-Pole Filter)\"");
        EXPECT_EQ(blocks[2].preset, "EQ3 high-pass, first-order part");
        // 900 for the first-order range, 0 for the high-pass's place in the list, and 1 because
        // the polarity block has already taken a number.
        EXPECT_EQ(blocks[2].fxid, guid_text(BASE + 900 + 0 + 1));
        // The second slider is 1 for a high-pass and 0 for a low-pass.
        EXPECT_EQ(blocks[2].sliders.substr(0, 4), "0 1 ");
        // The low-pass is the last band, switched out.
        EXPECT_EQ(u32_at(st, 8 + 33 * (n - 1)), 3u);
        EXPECT_EQ(u32_at(st, 12 + 33 * (n - 1)), 0u);
        std::size_t bells = 0;
        // The cache shows the outcome of each fit, which the text alone does not. Kind 0 is a
        // bell, and the three found are the LMF, MF and HMF bands.
        for (const auto& [key, band] : tallies.eq_fit_cache)
            if (band.kind == 0) {
                ++bells;
                EXPECT_LE(band.error_db, 0.05) << band.freq_hz << " at " << rate;
                EXPECT_EQ(band.fitted, 1);
            }
        EXPECT_EQ(bells, 3u);
        // A lower bound, because shelves and the high-pass may be fitted as well.
        EXPECT_GE(tallies.eq3_fitted_bands, 3u);
        EXPECT_EQ(tallies.first_order_filters, 1u);
        EXPECT_EQ(tallies.avid_substitutes, 1u);
        EXPECT_EQ(tallies.avid_substitute_names, (std::map<std::string, std::uint32_t>{{"EQ3 7-Band", 1}}));
        const std::size_t cached = tallies.eq_fit_cache.size();
        // Identical text shows that cached fits give the same bands as fresh ones, and that the
        // numbering starts again for each call. The cache must not grow, while the count of
        // substitutes does.
        EXPECT_EQ(write_avid_substitute(ins, {}, false, cx, tallies), text);
        EXPECT_EQ(tallies.eq_fit_cache.size(), cached);
        EXPECT_EQ(tallies.avid_substitutes, 2u);
    }
}

TEST(AvidSubstitutes, Eq3SevenBandWithEverythingOut) {
    std::vector<float> v = seven_band();
    // Index 4 is the polarity switch and the others are the in switches of the seven bands. Gains
    // and frequencies stay as they were.
    for (std::size_t i : {4u, 6u, 10u, 15u, 19u, 23u, 27u, 33u}) v[i] = 0;
    StockTallies tallies;
    const auto blocks = blocks_of(write_avid_substitute(insert("Digi47e3", v), {}, false, {}, tallies));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].fxid, guid_text(BASE));  // no polarity: the ReaEQ takes the first number
    const std::uint32_t n = u32_at(blocks[0].state, 4);
    // The bands are still written, but each has its enabled flag at 0.
    for (std::uint32_t k = 0; k < n; ++k) EXPECT_EQ(u32_at(blocks[0].state, 12 + 33 * k), 0u);
    // A band that is out is not active, so nothing is fitted and nothing reaches the cache.
    EXPECT_TRUE(tallies.eq_fit_cache.empty());
    EXPECT_EQ(tallies.first_order_filters, 0u);
}

TEST(AvidSubstitutes, Eq3OneBand) {
    // A notch: one band of type 6, no fit.
    StockTallies tallies;
    // Value 2 is the frequency, 3 the Q and 5 the type, where 2 is a notch. The 0 in place 7
    // leaves out the polarity block, so only the ReaEQ remains.
    auto blocks = blocks_of(write_avid_substitute(insert("Digi1be3", {0, 0, 60, 2, 0, 2, 0, 0}), {}, false, {}, tallies));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(u32_at(blocks[0].state, 4), 1u);
    EXPECT_EQ(u32_at(blocks[0].state, 8), 6u);
    EXPECT_EQ(blocks[0].preset, "EQ3 1-Band");
    EXPECT_TRUE(tallies.eq_fit_cache.empty());
    // A 6 dB/oct low-pass with polarity: polarity, ReaEQ, first-order part.
    blocks = blocks_of(write_avid_substitute(insert("Digi1be3", {0, 0, 2000, 1, 0, 5, -2, 1}), {}, false, {}, tallies));
    // Type 5 is a low-pass, and slope value 0 means 6 dB/oct, which the first-order block
    // supplies.
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].preset, "EQ3 polarity");
    EXPECT_EQ(blocks[1].head.find("\"EQ3 1-Band (ReaEQ)\"") != std::string::npos, true);
    EXPECT_LE(u32_at(blocks[1].state, 4), 3u);  // no band of its own; at most the ones the fit added
    EXPECT_EQ(blocks[2].head, "<JS Liteon/simplelp6db \"EQ3 1-Band low-pass 6 dB/oct (Simple 1-Pole Filter)\"");
    // The polarity block has raised the counter to 1. The ReaEQ takes its number only after this
    // one is worked out, so it does not add to it.
    EXPECT_EQ(blocks[2].fxid, guid_text(BASE + 900 + 1));
    EXPECT_EQ(blocks[2].sliders.substr(0, 4), "0 0 ");
}

TEST(AvidSubstitutes, Dyn3CompressorWithLargeGain) {
    StockTallies tallies;
    // Fourteen values reach up to index 13, the external key switch, which stays off here.
    std::vector<float> v(14, 0.0f);
    v[0] = 10;     // knee
    v[1] = 4;      // ratio
    v[2] = 0.01f;  // attack, seconds
    v[3] = 0.1f;   // release
    v[4] = 8;      // gain
    v[5] = -20;    // threshold
    const auto blocks = blocks_of(write_avid_substitute(insert("Digidn3c", v), {}, false, {}, tallies));
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].head.substr(0, 28), "<VST \"VST: ReaComp (Cockos)\"");
    EXPECT_EQ(blocks[0].preset, "Dyn3 Compressor/Limiter 4:1");
    EXPECT_FLOAT_EQ(comp_value(blocks[0], 0), static_cast<float>(std::pow(10.0, (-20 + 0.337) / 20)));
    // Ratio 4 on a scale where 1 is 0 and 100 is 1.
    EXPECT_FLOAT_EQ(comp_value(blocks[0], 1), 3.0f / 99);
    EXPECT_FLOAT_EQ(comp_value(blocks[0], 2), static_cast<float>(0.01 * 1000 * 0.584 / 500));
    // 8 dB is above the 6.0206 dB that ReaComp takes, so its own gain stays at 1 and the second
    // block carries all of it. Any other value here would apply gain twice.
    EXPECT_FLOAT_EQ(comp_value(blocks[0], 11), 1.0f);
    // The knee of 10 becomes 3.575 dB, about 0.149 of ReaComp's 24 dB.
    EXPECT_FLOAT_EQ(comp_value(blocks[0], 14), static_cast<float>(10 * 0.3575 / 24));
    EXPECT_FLOAT_EQ(comp_value(blocks[0], 8), 0.0f);
    EXPECT_EQ(blocks[1].head, "<JS utility/volume \"Dyn3 Compressor/Limiter gain (Volume Adjustment)\"");
    EXPECT_EQ(blocks[1].preset, "Dyn3 gain +8.0 dB");
    EXPECT_EQ(blocks[1].sliders.substr(0, 15), "7.972627 150 - ");
    EXPECT_EQ(blocks[1].fxid, guid_text(BASE + 1));
    // Attack 5.84 ms, release 41.34 ms and knee 3.575 dB are all within range, and moving the gain
    // to its own block loses nothing, so there is nothing to note.
    EXPECT_TRUE(tallies.substitute_notes.empty());
}

TEST(AvidSubstitutes, FxidsFromTheProjectWriter) {
    std::vector<float> v(14, 0.0f);
    v[1] = 2, v[4] = 10, v[6] = 1;  // polarity, ReaComp and the gain's volume JS
    StockTallies tallies;
    StockContext cx;
    std::vector<std::uint32_t> asked;
    // Records each number asked for and answers with its place in the sequence. It refers to
    // asked, which therefore has to outlive the conversion.
    cx.fxid_text = [&](std::uint32_t n) {
        asked.push_back(n);
        return "{" + std::to_string(asked.size()) + "}";
    };
    const auto blocks = blocks_of(write_avid_substitute(insert("Digidn3c", v), {}, false, cx, tallies));
    ASSERT_EQ(blocks.size(), 3u);
    // Proves both the order and that each number is requested once; a second request for the same
    // block would show up as an extra entry.
    EXPECT_EQ(asked, (std::vector<std::uint32_t>{BASE, BASE + 1, BASE + 2}));
    EXPECT_EQ(blocks[2].fxid, "{3}");
}

TEST(AvidSubstitutes, Dyn3ExternalKey) {
    std::vector<float> v(14, 0.0f);
    v[1] = 2;
    v[13] = 1;
    const std::string silent = "Dyn3 External Key on with no key input: Pro Tools hears silence there, so the compressor never acts "
                               "(its gain still applies); REAPER's does the same, keyed from the track's empty channels 3/4";
    // The three ways the key can go: wired, not wired on a stereo track, and not wired on a wider
    // one. Only the middle case keys from channels 3/4 and gives the silent note.
    struct Case {
        bool keyed;
        int channels;
        float key;
        bool silent_note;
    } cases[] = {{true, 6, 0.0018450185f, false}, {false, 2, 0.0018450185f, true}, {false, 6, 0.0f, false}};
    for (const Case& c : cases) {
        StockTallies tallies;
        StockContext cx;
        cx.keyed = c.keyed;
        // Set in all three cases, so that the pin check below can show it is ignored when the key
        // is not wired.
        cx.key_pair_offset = 1;
        cx.track_channels = c.channels;
        const std::string text = write_avid_substitute(insert("Digidn3c", v), {}, false, cx, tallies);
        const auto blocks = blocks_of(text);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_FLOAT_EQ(comp_value(blocks[0], 8), c.key);
        EXPECT_EQ(tallies.substitute_notes.count(silent), c.silent_note ? 1u : 0u);
        // Without a wired key there is exactly one note: the silent one on stereo, or the one
        // about detecting its own signal on the wide track.
        EXPECT_EQ(tallies.substitute_notes.size(), c.keyed ? 0u : 1u);
        // The key pins move with the key pair offset only when the key input is wired.
        const common::Bytes header = common::base64_decode(lines_of(text)[2].substr(8)).value();
        // The pins are a bit mask. 4 is channel 3, and an offset of one pair moves it by two bits
        // to 16, channel 5.
        EXPECT_EQ(u32_at(header, 28), c.keyed ? 16u : 4u);
    }
}

TEST(AvidSubstitutes, Dyn3ExpanderOrGate) {
    const std::string gate_note = "expander at 1:10 or more written as a gate, with Pro Tools' depth as its floor";
    // One ratio on each side of the two limits: 4 is below 9.99 and stays an expander, 20 becomes
    // a gate with a note, and 60 is above 50 and becomes a gate without one.
    struct Case {
        float ratio;
        const char* head;
        bool note;
    } cases[] = {{4, "<JS sstillwell/expander \"Dyn3 Expander/Gate (Downward Expander)\"", false},
                 {20, "<VST \"VST: ReaGate (Cockos)\"", true},
                 {60, "<VST \"VST: ReaGate (Cockos)\"", false}};
    for (const Case& c : cases) {
        // One value more than the compressor has, because the expander's key switch is at index
        // 14.
        std::vector<float> v(15, 0.0f);
        v[0] = -40;     // depth
        v[1] = c.ratio;
        v[2] = 0.002f;  // attack
        v[3] = 0.2f;    // release
        v[4] = 0.05f;   // hold
        v[5] = -30;     // threshold
        StockTallies tallies;
        const auto blocks = blocks_of(write_avid_substitute(insert("Digidn3e", v), {}, false, {}, tallies));
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].head.substr(0, std::string(c.head).size()), c.head);
        EXPECT_EQ(blocks[0].preset, common::Bytes("Dyn3 Expander/Gate ") + (c.ratio == 4 ? "4" : c.ratio == 20 ? "20" : "60") + ":1");
        EXPECT_EQ(tallies.substitute_notes.count(gate_note), c.note ? 1u : 0u);
        if (c.ratio == 4) {
            // Times arrive in seconds and are written in milliseconds, so 0.002 becomes 2 and 0.2
            // becomes 200. The comparison stops at the first unused slider, written as a dash.
            EXPECT_EQ(blocks[0].sliders.substr(0, blocks[0].sliders.find(" -")), "-30.000 4.0000 0 0 2 2.0000 200.0000");
            EXPECT_EQ(tallies.substitute_notes.count("expander depth (its floor) not carried: REAPER's Downward Expander has none"), 1u);
            EXPECT_EQ(tallies.substitute_notes.count("expander hold not carried: REAPER's Downward Expander has none"), 1u);
        } else {
            // A threshold of -30 dB as a linear factor, about 0.032.
            EXPECT_FLOAT_EQ(comp_value(blocks[0], 0), static_cast<float>(std::pow(10.0, -1.5)));
            EXPECT_FLOAT_EQ(comp_value(blocks[0], 1), static_cast<float>(2 * 2 / 500.0));  // attack x depth / 20
            // A hold of 0.05 s is 50 ms, on a scale of 1000 ms.
            EXPECT_FLOAT_EQ(comp_value(blocks[0], 4), 0.05f);
            // The depth of -40 dB as a linear floor. The next value is what remains up to 1.
            EXPECT_FLOAT_EQ(comp_value(blocks[0], 9), 0.01f);
            EXPECT_FLOAT_EQ(comp_value(blocks[0], 10), 0.99f);
            EXPECT_FLOAT_EQ(comp_value(blocks[0], 12), 1.0f);
        }
    }
    // The key on with no key input on a stereo track forces a gate, keyed from channels 3/4.
    std::vector<float> v(15, 0.0f);
    // On its own, ratio 2 would give the Downward Expander, so a ReaGate block here can only come
    // from the forced key.
    v[1] = 2;
    v[7] = 1;  // look-ahead
    v[14] = 1;
    StockTallies tallies;
    const auto blocks = blocks_of(write_avid_substitute(insert("Digidn3e", v), {}, false, {}, tallies));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].head.substr(0, 28), "<VST \"VST: ReaGate (Cockos)\"");
    EXPECT_FLOAT_EQ(comp_value(blocks[0], 7), 0.0018450185f);
    EXPECT_FLOAT_EQ(comp_value(blocks[0], 3), 0.008f);
    // The note is about a high ratio written as a gate, and a forced gate is left out of it.
    EXPECT_EQ(tallies.substitute_notes.count(gate_note), 0u);
    EXPECT_EQ(tallies.substitute_notes.count("Dyn3 look-ahead written as a 2 ms pre-open (its length is not measured)"), 1u);
}

TEST(AvidSubstitutes, BypassInactiveAndLast) {
    std::vector<float> v(14, 0.0f);
    v[1] = 2;
    v[4] = 10;
    // Gain 10 adds the volume block to polarity and ReaComp, which lets the test check flags and
    // pins across several blocks.
    v[6] = 1;  // polarity: three blocks
    // The mode decides the second flag only for a bypassed insert; an inactive one has both flags
    // set even in mode 0.
    struct Case {
        bool bypassed, inactive;
        int mode;
        const char* line;
    } cases[] = {{false, false, 0, "BYPASS 0 0 0"}, {true, false, 0, "BYPASS 1 0 0"}, {true, false, 1, "BYPASS 1 1 0"},
                 {false, true, 0, "BYPASS 1 1 0"}, {true, true, 0, "BYPASS 1 1 0"}};
    for (const Case& c : cases) {
        InsertRecord ins = insert("Digidn3c", v);
        ins.bypassed = c.bypassed;
        ins.inactive = c.inactive;
        StockTallies tallies;
        StockContext cx;
        cx.bypass_mode = c.mode;
        const std::string text = write_avid_substitute(ins, {}, true, cx, tallies);
        const auto blocks = blocks_of(text);
        ASSERT_EQ(blocks.size(), 3u);
        // One slot becomes several effects, and each has to carry the flags, or part of a bypassed
        // insert would still sound.
        for (const Block& b : blocks) EXPECT_EQ(b.bypass, c.line);
        // PINFLAGS once, on the last block, before its WAK line.
        EXPECT_EQ(text.find("      PINFLAGS 1\n"), text.rfind("      PINFLAGS 1\n"));
        // The two lines are 17 and 14 characters long with their line ends, 31 together.
        EXPECT_EQ(text.substr(text.size() - 31), "      PINFLAGS 1\n      WAK 0 0\n");
    }
}

TEST(AvidSubstitutes, ChannelStripFromItsParameterList) {
    // Names only some of the parameters, so the rest of the strip comes from the fallbacks in
    // channel_strip.
    const Bytes chunk = testsessions::param_chunk({{"Cmp Ratio", 4.0},
                                                   {"Cmp Threshold", -30.0},
                                                   {"Cmp Attack Time", 0.01},
                                                   {"EQ Low Gain", 0.0},
                                                   {"EQ High-Mid Gain", 6.0},
                                                   {"EQ High-Mid Frequency", 3000.0},
                                                   {"Filter 2 Type", 0.9},
                                                   {"Sc Source", std::int32_t{1}},
                                                   {"Exp Hold Time", 0.01},
                                                   {"Fader Volume", -3.0},
                                                   {"Process Order", 1.0}});
    // The padding puts the chunk at offset 16, so a reader that ignored block_start would fail
    // here.
    const Bytes session = Bytes(16, '\0') + chunk;
    InsertRecord ins = insert("AVIDChSt", {}, 16);
    ins.data_end = session.size();
    StockTallies tallies;
    StockContext cx;
    cx.keyed = true;
    const std::string text = write_avid_substitute(ins, session, false, cx, tallies);
    const auto blocks = blocks_of(text);
    const std::uint32_t base = (16 & 0xFFFFFF) ^ 0x53540000;
    // EQ, filters, compressor and fader. The expander stays at its fallback ratio of 1 and gets no
    // block.
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].head.find("\"Channel Strip EQ (ReaEQ)\"") != std::string::npos, true);
    EXPECT_EQ(blocks[0].fxid, guid_text(base));
    // All four EQ bands are written, although the list names a gain for only two of them.
    EXPECT_EQ(u32_at(blocks[0].state, 4), 4u);
    EXPECT_EQ(blocks[1].head.find("\"Channel Strip Filters (ReaEQ)\"") != std::string::npos, true);
    EXPECT_EQ(u32_at(blocks[1].state, 4), 2u);
    // The stored type 0.9 is rounded to 1, a low-pass; cutting off the fraction would have made it
    // 0.
    EXPECT_EQ(u32_at(blocks[1].state, 8 + 33), 3u);  // Filter 2 a low-pass, out
    EXPECT_EQ(u32_at(blocks[1].state, 12 + 33), 0u);
    EXPECT_EQ(blocks[2].preset, "Channel Strip Comp/Lim 4:1");
    EXPECT_FLOAT_EQ(comp_value(blocks[2], 8), 0.0018450185f);  // keyed from the key input
    // 0.01 s is 10 ms on the 500 ms scale, without the 0.584 factor used for Dyn3.
    EXPECT_FLOAT_EQ(comp_value(blocks[2], 2), 10.0f / 500);
    EXPECT_EQ(blocks[3].preset, "Channel Strip fader -3.0 dB");
    EXPECT_EQ(blocks[3].fxid, guid_text(base + 3));
    EXPECT_EQ(tallies.substitute_notes.count("processing order other than EQ, filters, dynamics not carried (written in that order)"), 1u);
    EXPECT_EQ(tallies.substitute_notes.count("side chain set to Key with no key input wired: it detects on its own signal"), 0u);
    EXPECT_EQ(tallies.avid_substitute_names, (std::map<std::string, std::uint32_t>{{"Channel Strip", 1}}));

    // A chunk that cannot be read writes nothing and counts nothing; so does a signature without
    // a substitute.
    StockTallies none;
    // Forty zero bytes hold no parameter list, so reading fails and the text stays empty.
    InsertRecord unreadable = insert("AVIDChSt", {}, 0);
    unreadable.data_end = 40;
    EXPECT_EQ(write_avid_substitute(unreadable, Bytes(40, '\0'), false, {}, none), "");
    // This signature has the full eight characters but no entry in the name table, so the
    // conversion ends before a Writer is made.
    EXPECT_EQ(write_avid_substitute(insert("DigiTrim", {1, 2}), {}, false, {}, none), "");
    EXPECT_EQ(none.avid_substitutes, 0u);
    EXPECT_TRUE(none.avid_substitute_names.empty());
}
