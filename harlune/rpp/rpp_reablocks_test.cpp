/*
 * Checks the text that the effect-block writers produce for a REAPER project: JS, ReaEQ, ReaComp
 * and ReaGate blocks, and the values of the Dyn3 detector filters. The block tests call a writer
 * with an FxStyle and a few parameters, then compare the whole text or single lines. Base64 lines
 * go through decoded(), so that fields can be read at byte offsets from the plug-in header and
 * state. Fatal size assertions stand before the reads that depend on them; keep that order when
 * adding checks. The last test compares whole blocks with literal text.
 */
#include "harlune/rpp/rpp_reablocks.hpp"

#include <cstring>
#include <gtest/gtest.h>

#include "common/digest.hpp"
#include "harlune/testing/rpp_reablocks_testing.hpp"
#include "harlune/rpp/rpp_text.hpp"

using namespace zud;

namespace {

using rpp_testing::f32_at;
using rpp_testing::f64_at;
using rpp_testing::lines_of;
using rpp_testing::u32_at;

// Strips the indentation and decodes one base64 line. Bad base64 records a failure and yields
// empty bytes without stopping the test, so a caller must assert the size before reading an
// offset. A line of spaces alone makes substr throw.
common::Bytes decoded(const std::string& line) {
    const auto b = common::base64_decode(line.substr(line.find_first_not_of(' ')));
    EXPECT_TRUE(b.has_value()) << line;
    return b.value_or(common::Bytes{});
}

}  // namespace

TEST(ReaBlocks, JsBlockGoldenText) {
    FxStyle six{"      ", 0};
    EXPECT_EQ(write_js_block(six, "IX/StereoPhaseInvert", "3", 1, false, 7, "EQ3 polarity (Channel Polarity Control)", "EQ3 polarity"),
              "      BYPASS 0 0 0\n      <JS IX/StereoPhaseInvert \"EQ3 polarity (Channel Polarity Control)\"\n        3" +
                  [] {
                      std::string d;
                      // The parameter line has 64 places: one is taken by the value "3", so 63
                      // dashes fill the rest.
                      for (int k = 0; k < 63; ++k) d += " -";
                      return d;
                  }() +
                  "\n      >\n      PRESETNAME \"EQ3 polarity\"\n      FLOATPOS 0 0 0 0\n      FXID " + guid_text(7) +
                  "\n      WAK 0 0\n");
    // No preset, bypassed, eight-space indentation; 64 values or more take no dashes.
    std::string many;
    for (int k = 0; k < 64; ++k) many += k ? " 0" : "0";
    const std::string t = write_js_block(FxStyle{}, "x/y", many, 64, true, 1, "X", "");
    EXPECT_EQ(t, "        BYPASS 1 0 0\n        <JS x/y \"X\"\n          " + many + "\n        >\n        FLOATPOS 0 0 0 0\n"
                 "        FXID " + guid_text(1) + "\n        WAK 0 0\n");
    // The project writer's FXID texts stand in place of guid_text.
    const FxStyle own("  ", 0, [](std::uint32_t n) { return "{ID " + std::to_string(n) + "}"; });
    EXPECT_NE(write_js_block(own, "x/y", "1", 1, false, 9, "X", "").find("\n  FXID {ID 9}\n  WAK 0 0\n"), std::string::npos);
}

TEST(ReaBlocks, VolumeJsValues) {
    // The first number is the level in dB times 6 / (20 log10 2), about 0.996578: 6 dB gives
    // 5.979471 and -3 dB gives -2.989735.
    const auto cases = std::vector<std::pair<double, std::string>>{{6, "5.979471 150"}, {0, "0.000000 150"}, {-3, "-2.989735 150"}};
    for (const auto& [db, values] : cases) {
        const auto lines = lines_of(write_volume_js(FxStyle{"      ", 0}, false, 3, "V (Volume Adjustment)", "P", db));
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[1], "      <JS utility/volume \"V (Volume Adjustment)\"");
        EXPECT_EQ(lines[2].substr(0, 8 + values.size() + 2), "        " + values + " -") << db;
        // Two values leave 62 of the 64 places to dashes. A negative level adds its own minus sign
        // to the count, hence 63 for -3 dB.
        EXPECT_EQ(std::count(lines[2].begin(), lines[2].end(), '-'), 62 + (db < 0 ? 1 : 0));
    }
}

TEST(ReaBlocks, ReaEqStateAndHeader) {
    // In the order the state checks below read them: type, enabled flag, frequency, gain in dB,
    // and a last double stored unchanged.
    std::vector<ReaEqBand> bands = {{0, 1, 100, 6, 1.5}, {8, 0, 1000, -3, 0.7}, {1, 1, 8000, 2, 1.41421356}, {6, 1, 60, 0, 0.1}};
    const std::string t = write_reaeq_block(FxStyle{"      ", 0}, bands, false, 11, "EQ3 7-Band (ReaEQ)", "EQ3 7-Band", 6);
    const auto lines = lines_of(t);
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], "      BYPASS 0 0 0");
    EXPECT_EQ(lines[1], "      <VST \"VST: ReaEQ (Cockos)\" reaeq.dll 0 \"EQ3 7-Band (ReaEQ)\" "
                        "1919247729<56535472656571726561657100000000> \"\"");
    const common::Bytes header = decoded(lines[2]);
    ASSERT_EQ(header.size(), 60u);
    EXPECT_EQ(header.substr(0, 8), common::Bytes("\x71\x65\x65\x72\xEE\x5E\xED\xFE", 8));
    EXPECT_EQ(u32_at(header, 8), 2u);
    EXPECT_EQ(u32_at(header, 12), 1u);
    EXPECT_EQ(u32_at(header, 20), 2u);
    // This header field holds the length of the state that follows, so it moves with the number of
    // bands: 40 + 33 * 4 = 172.
    EXPECT_EQ(u32_at(header, 48), 172u);
    EXPECT_EQ(header.substr(56), common::Bytes("\x00\x00\x10\x00", 4));
    // 172 bytes of state: 232 base64 characters on two lines of 128 and 104.
    EXPECT_EQ(lines[3].size(), 8u + 128);
    EXPECT_EQ(lines[4].size(), 8u + 104);
    // decoded() strips only the indentation in front. The second line loses its own eight spaces
    // here, or they would land in the middle of the base64 text.
    const common::Bytes state = decoded(lines[3] + lines[4].substr(8));
    ASSERT_EQ(state.size(), 172u);
    EXPECT_EQ(state, reaeq_state(bands, 6));
    EXPECT_EQ(u32_at(state, 0), 33u);
    EXPECT_EQ(u32_at(state, 4), 4u);
    // Bands start at byte 8 and take 33 bytes each: two 32-bit integers, three doubles and one
    // byte. Adding 33 therefore reads the second band, whose type 8 is at byte 41.
    EXPECT_EQ(u32_at(state, 8 + 33), 8u);
    EXPECT_EQ(u32_at(state, 12 + 33), 0u);  // band 2 disabled
    EXPECT_DOUBLE_EQ(f64_at(state, 16 + 33), 1000);
    EXPECT_NEAR(f64_at(state, 24 + 33), 0.7079457844, 1e-9);  // -3 dB as amplitude
    EXPECT_DOUBLE_EQ(f64_at(state, 32 + 33), 0.7);
    EXPECT_EQ(state[40 + 33], '\x01');
    // After four bands (132 bytes) comes a 32-byte tail: two integers, the overall gain as an
    // amplitude (6 dB is 1.99526), twelve zero bytes and four closing bytes.
    EXPECT_EQ(u32_at(state, 8 + 132), 1u);
    EXPECT_EQ(u32_at(state, 12 + 132), 1u);
    EXPECT_NEAR(f64_at(state, 16 + 132), 1.9952623150, 1e-9);
    EXPECT_EQ(state.substr(24 + 132), common::Bytes(12, '\0') + common::Bytes("\x02\x00\x01\x00", 4));
    EXPECT_EQ(lines[5], "        AAAQAAAA");
    EXPECT_EQ(lines[6], "      >");
    EXPECT_EQ(lines[7], "      PRESETNAME \"EQ3 7-Band\"");
    EXPECT_EQ(lines[8], "      FLOATPOS 0 0 0 0");
    EXPECT_EQ(lines[9], "      FXID " + guid_text(11));
    EXPECT_EQ(lines[10], "      WAK 0 0");
    // An empty band list is valid and leaves the 8 leading bytes and the 32-byte tail: 40 bytes
    // for none, 73 for one, 271 for seven.
    for (std::size_t n : {0u, 1u, 7u}) EXPECT_EQ(reaeq_state(std::vector<ReaEqBand>(n), 0).size(), 40 + 33 * n);
}

TEST(ReaBlocks, ReaCompAndReaGate) {
    ReaCompValues v{};
    v[0] = 0.5f;
    v[17] = 0.25f;
    struct Case {
        bool gate;
        int offset;
        const char* head;
        const char* tag;
        // The two key masks are 4 and 8 moved left by two bits per offset, so offset 1 expects 16
        // and 32. Offset 16 would push them out of 32 bits, and the expected masks are 4 and 8
        // again.
        std::uint32_t key1, key2;
    } cases[] = {
        {false, 0, "<VST \"VST: ReaComp (Cockos)\" reacomp.dll 0 \"C\" 1919247213<5653547265636D726561636F6D700000> \"\"", "mcer", 4, 8},
        {false, 1, "<VST \"VST: ReaComp (Cockos)\" reacomp.dll 0 \"C\" 1919247213<5653547265636D726561636F6D700000> \"\"", "mcer", 16, 32},
        {true, 0, "<VST \"VST: ReaGate (Cockos)\" reagate.dll 0 \"C\" 1919248244<56535472656774726561676174650000> \"\"", "tger", 4, 8},
        {true, 16, "<VST \"VST: ReaGate (Cockos)\" reagate.dll 0 \"C\" 1919248244<56535472656774726561676174650000> \"\"", "tger", 4, 8},
    };
    for (const Case& c : cases) {
        const auto lines = lines_of(write_reacomp_block(FxStyle{"      ", c.offset}, c.gate, v, true, 5, "C", ""));
        ASSERT_EQ(lines.size(), 9u);  // no PRESETNAME line
        EXPECT_EQ(lines[0], "      BYPASS 1 0 0");
        EXPECT_EQ(lines[1], std::string("      ") + c.head);
        const common::Bytes h = decoded(lines[2]);
        ASSERT_EQ(h.size(), 76u);
        EXPECT_EQ(h.substr(0, 4), c.tag);
        EXPECT_EQ(h.substr(4, 4), common::Bytes("\xEF\x5E\xED\xFE", 4));
        EXPECT_EQ(u32_at(h, 8), 4u);
        EXPECT_EQ(u32_at(h, 28), c.key1) << c.offset;
        EXPECT_EQ(u32_at(h, 32), 0u);
        EXPECT_EQ(u32_at(h, 36), c.key2);
        EXPECT_EQ(u32_at(h, 44), 2u);
        EXPECT_EQ(u32_at(h, 64), 92u);
        EXPECT_EQ(u32_at(h, 68), 0u);
        EXPECT_EQ(lines[3].size(), 8u + 124);  // 92 bytes on one line
        const common::Bytes s = decoded(lines[3]);
        ASSERT_EQ(s.size(), 92u);
        EXPECT_EQ(s.substr(0, 8), common::Bytes("\xEF\xBE\xAD\xDE\x0D\xF0\xAD\xDE", 8));
        EXPECT_EQ(f32_at(s, 8), 0.5f);
        // The floats follow an 8-byte lead, four bytes each, so value 17 is at byte 76. The 92
        // bytes have room for 21 floats.
        EXPECT_EQ(f32_at(s, 8 + 4 * 17), 0.25f);
        EXPECT_EQ(lines[4], "        AAAQAAAA");
        EXPECT_EQ(lines[6], "      FLOATPOS 0 0 0 0");
    }
}

TEST(ReaBlocks, Dyn3DetectorFilters) {
    struct Case {
        // Two triples of frequency, shape and in/out switch: the low-pass first, then the
        // high-pass. Frequencies are scaled by 20000, so 10000 gives 0.5 and 100 gives 0.005. A
        // shape of 0 is a band filter, which leaves the neutral value (1 for low-pass, 0 for
        // high-pass) and raises the note; a switch of 0.4 counts as out.
        std::vector<float> p;
        float lp, hp;
        bool note;
    } cases[] = {
        {{}, 1.0f, 0.0f, false},
        {{10000, 1, 1, 30000, 1, 1}, 0.5f, 1.5f, false},  // the high-pass is not capped
        {{30000, 1, 1, 100, 1, 0}, 1.0f, 0.0f, false},     // the low-pass is capped; the high-pass is out
        {{10000, 0, 1, 100, 1, 1}, 1.0f, 0.005f, true},    // a band filter
        {{10000, 1, 0.4f, 100, 0, 1}, 1.0f, 0.0f, true},
    };
    for (const Case& c : cases) {
        // -1 is no expected result, so an output left unset fails the comparison.
        float lp = -1, hp = -1;
        std::set<std::string> notes;
        dyn3_detector_filters(c.p, 0, 3, lp, hp, notes);
        EXPECT_FLOAT_EQ(lp, c.lp);
        EXPECT_FLOAT_EQ(hp, c.hp);
        EXPECT_EQ(notes.count("Dyn3 side-chain band filter not carried (REAPER's detector filters are high and low pass only)"),
                  c.note ? 1u : 0u);
    }
}

// Whole blocks, their base64 lines computed apart from the writers.
TEST(ReaBlocks, GoldenTextOfReaEqReaCompAndReaGate) {
    const FxStyle six("      ", 0);
    // One band makes a state of 73 bytes, 100 base64 characters, which fits on a single line; the
    // four-band test above covers the split.
    EXPECT_EQ(write_reaeq_block(six, {{8, 1, 1000, 0, 1.0}}, false, 1, "D", "P", 0),
              "      BYPASS 0 0 0\n"
              "      <VST \"VST: ReaEQ (Cockos)\" reaeq.dll 0 \"D\" 1919247729<56535472656571726561657100000000> \"\"\n"
              "        cWVlcu5e7f4CAAAAAQAAAAAAAAACAAAAAAAAAAIAAAABAAAAAAAAAAIAAAAAAAAASQAAAAEAAAAAABAA\n"
              "        IQAAAAEAAAAIAAAAAQAAAAAAAAAAQI9AAAAAAAAA8D8AAAAAAADwPwEBAAAAAQAAAAAAAAAAAPA/AAAAAAAAAAAAAAAAAgABAA==\n"
              "        AAAQAAAA\n"
              "      >\n"
              "      PRESETNAME \"P\"\n"
              "      FLOATPOS 0 0 0 0\n"
              "      FXID " + guid_text(1) + "\n"
              "      WAK 0 0\n");
    ReaCompValues v{};
    v[0] = 0.5f;
    v[17] = 0.25f;
    // Shared by the compressor and the gate below: the same values give the same state bytes, and
    // the two blocks differ in the plug-in line and the header.
    const std::string state = "776t3g3wrd4AAAA/AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAgD4AAAAAAAAAAAAAAAA=";
    EXPECT_EQ(write_reacomp_block(six, false, v, false, 2, "C", "Q"),
              "      BYPASS 0 0 0\n"
              "      <VST \"VST: ReaComp (Cockos)\" reacomp.dll 0 \"C\" 1919247213<5653547265636D726561636F6D700000> \"\"\n"
              "        bWNlcu9e7f4EAAAAAQAAAAAAAAACAAAAAAAAAAQAAAAAAAAACAAAAAAAAAACAAAAAQAAAAAAAAACAAAAAAAAAFwAAAAAAAAAAAAQAA==\n"
              "        " + state + "\n"
              "        AAAQAAAA\n"
              "      >\n"
              "      PRESETNAME \"Q\"\n"
              "      FLOATPOS 0 0 0 0\n"
              "      FXID " + guid_text(2) + "\n"
              "      WAK 0 0\n");
    EXPECT_EQ(write_reacomp_block(six, true, v, false, 3, "G", ""),
              "      BYPASS 0 0 0\n"
              "      <VST \"VST: ReaGate (Cockos)\" reagate.dll 0 \"G\" 1919248244<56535472656774726561676174650000> \"\"\n"
              "        dGdlcu9e7f4EAAAAAQAAAAAAAAACAAAAAAAAAAQAAAAAAAAACAAAAAAAAAACAAAAAQAAAAAAAAACAAAAAAAAAFwAAAAAAAAAAAAQAA==\n"
              "        " + state + "\n"
              "        AAAQAAAA\n"
              "      >\n"
              "      FLOATPOS 0 0 0 0\n"
              "      FXID " + guid_text(3) + "\n"
              "      WAK 0 0\n");
}
