/*
 * Checks the surround panner's text by taking it apart again: lines are split, the base64 parts
 * decoded and fields read at their byte offsets. Those offsets follow the order in which the
 * writer packs its fields, so a change of layout there moves them here. Envelopes, the speaker
 * lookup and effect ids are covered too, the ids through several calls on one Conversion.
 */
#include "harlune/rpp/rpp_surround.hpp"

#include <cstring>
#include <gtest/gtest.h>

#include "common/digest.hpp"
#include "harlune/rpp/rpp_fxchain.hpp"
#include "harlune/rpp/rpp_text.hpp"
#include "harlune/stages/conversion.hpp"

using namespace zud;

namespace {

// Stereo, LFE and lanes keep their defaults, which the tests rely on as mono, LFE off and no
// automation.
SurroundPanner five_one() {
    SurroundPanner p;
    p.speaker_names = {"L", "C", "R", "Ls", "Rs", "LFE"};
    p.speakers = 6;
    p.in[0] = {-100, -100, 100, 100, 100, 100, 50};
    return p;
}

// Expects text ending in a line feed, as the writer's does; the pieces come without it.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t p = 0;
    while (p < text.size()) {
        std::size_t q = text.find('\n', p);
        out.push_back(text.substr(p, q - p));
        p = q + 1;
    }
    return out;
}

// Copying allows an unaligned offset. The packed bytes are little-endian, so the host is taken to
// be too.
double f64_at(const std::string& b, std::size_t at) {
    double v;
    std::memcpy(&v, b.data() + at, 8);
    return v;
}

}  // namespace

TEST(SurroundPanner, FiveOneState) {
    Conversion s;
    const std::string text = write_surround_panner(s, five_one(), 0x53555200u + 3);
    const auto lines = lines_of(text);
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0], "      BYPASS 0 0 0");
    EXPECT_EQ(lines[1], "      <VST \"VST: ReaSurroundPan (Cockos)\" reasurround2.dll 0 \"\" "
                        "1920168498<56535472737232726561737572726F75> \"\"");
    const auto head = common::base64_decode(lines[2].substr(8));
    ASSERT_TRUE(head);
    // Id, magic, two inputs, six outputs with a pin each, the state length, 1, 0x100000.
    ASSERT_EQ(head->size(), 8u + 4 + 16 + 4 + 48 + 12);
    EXPECT_EQ(head->substr(0, 8), std::string("\x32\x72\x73\x72\xEE\x5E\xED\xFE", 8));
    EXPECT_EQ(head->substr(28, 4), std::string("\x06\0\0\0", 4));
    for (int c = 0; c < 6; ++c) EXPECT_EQ(static_cast<unsigned char>((*head)[32 + 8 * c]), 1u << c) << c;
    std::string body;
    std::size_t k = 3;
    // Here the state is 443 bytes, or 592 characters: four full lines and one of 80.
    for (; k < lines.size() && lines[k].size() == 8 + 128; ++k) body += lines[k].substr(8);
    body += lines[k].substr(8);  // the last, shorter piece
    const auto state_bytes = common::base64_decode(body);
    ASSERT_TRUE(state_bytes);
    const std::string& st = *state_bytes;
    EXPECT_EQ(static_cast<std::uint32_t>(static_cast<unsigned char>(st[28])), 1u);  // one input
    // Seven words and the input count fill the first 32 bytes; the first input record starts at
    // 56.
    EXPECT_DOUBLE_EQ(f64_at(st, 32), 0.5);                                          // centre
    EXPECT_DOUBLE_EQ(f64_at(st, 56), 1.0);
    EXPECT_DOUBLE_EQ(f64_at(st, 64), 0.0);   // LFE off
    EXPECT_DOUBLE_EQ(f64_at(st, 72), -1.0);  // Y 100, front X -100: hard left
    // Six speaker records, the LFE one with flags 4, and the -3.0 tail.
    std::size_t lfe = st.find(std::string("\x03\0\0\0LFE", 7));
    ASSERT_NE(lfe, std::string::npos);
    // The flags word sits just before the name's length, hence lfe - 4.
    EXPECT_EQ(st.substr(lfe - 4, 4), std::string("\x04\0\0\0", 4));
    // -3.0 is 0xC008000000000000, stored low byte first, with a zero word after it.
    EXPECT_EQ(st.substr(st.size() - 12), std::string("\0\0\0\0\0\0\x08\xC0\0\0\0\0", 12));
    // Offset 80 is 8 + 4 + 16 + 4 plus six 8-byte masks; two bytes suffice for a state this short.
    const std::uint32_t length = static_cast<unsigned char>((*head)[80]) | static_cast<unsigned char>((*head)[81]) << 8;
    EXPECT_EQ(length, st.size());
    EXPECT_EQ(lines[k + 1], "        " + common::base64_encode(std::string("\0\0\x10\0\0\0", 6)));
    EXPECT_EQ(lines[k + 2], "      >");
    EXPECT_EQ(lines[k + 3], "      FLOATPOS 0 0 0 0");
    EXPECT_EQ(lines[k + 4], "      FXID " + guid_text(0x53555203u));
    EXPECT_EQ(lines[k + 5], "      WAK 0 0");
    EXPECT_EQ(text.find("PARMENV"), std::string::npos);
}

TEST(SurroundPanner, EnvelopesForAutomatedMonoPanners) {
    Conversion s;
    s.session_rate = 48000;
    SurroundPanner p = five_one();
    p.lanes.assign(7, AutomationLane{});
    // At 48000 a second these fall at 1 s and 2 s. Y at its centre halves front X, so -100 becomes
    // -0.5 and is written as 0.25.
    p.lanes[0].points = {{48000, -100}, {96000, 100}};
    const std::string text = write_surround_panner(s, p, 7);
    EXPECT_NE(text.find("      <PARMENV 7:_in_1_X 1 0 0.5 \"in 1 X / ReaSurroundPan\"\n        EGUID " +
                        guid_text((7u + 0x5E000000u) ^ 7u) + "\n"),
              std::string::npos);
    EXPECT_EQ(text.find("_in_1_divergence"), std::string::npos);
    EXPECT_EQ(text.find("_center__"), std::string::npos);
    // Point at 0 from the lanes at -1, then the two point times (Y at its centre).
    EXPECT_NE(text.find("        PT 0.0000000000 0.500000000 0\n        PT 1.0000000000 0.250000000 0\n"
                        "        PT 2.0000000000 0.750000000 0\n      >\n"),
              std::string::npos);
    EXPECT_EQ(s.project.surround_pan_envelopes, 1u);

    p.stereo = 1;
    EXPECT_EQ(write_surround_panner(s, p, 7).find("PARMENV"), std::string::npos);
    // The 9s show whether a failed lookup leaves its outputs alone.
    double x = 9, y = 9;
    int flags = 9;
    EXPECT_FALSE(speaker_position("Lw", x, y, flags));
    EXPECT_EQ(x, 9);
    EXPECT_TRUE(speaker_position("Rss", x, y, flags));
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 0);
}

// The panner's effect id is one of the project's: no plug-in slot nor other panner repeats it.
TEST(SurroundPanner, EffectIdsAreUniqueInTheProject) {
    Conversion s;
    // A GUID text is 38 characters: 32 digits, four hyphens and two braces.
    auto fxid = [](const std::string& t) { return t.substr(t.find("FXID ") + 5, 38); };
    const std::string first = fxid(write_surround_panner(s, five_one(), 0x53555200u));
    EXPECT_EQ(first, guid_text(0x53555200u));
    // This call claims an id too, which is why three are counted at the end.
    EXPECT_NE(unique_fxid(s, 0x53555200u), first);  // a plug-in whose seed is the same number
    const std::string again = fxid(write_surround_panner(s, five_one(), 0x53555200u));
    EXPECT_NE(again, first);
    EXPECT_EQ(fx_tallies(s).fxids.size(), 3u);
}
