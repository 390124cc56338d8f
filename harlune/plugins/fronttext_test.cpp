/*
 * Checks the text helpers against tables of input and expected output, and against bytes the
 * base64 test encodes itself. The token test depends on the order of its calls, because each one
 * resumes at the position the call before it left.
 */
#include "harlune/plugins/fronttext.hpp"

#include <gtest/gtest.h>

#include "common/digest.hpp"

using namespace zud;

TEST(FrontText, LearnedPluginsPath) {
    EXPECT_EQ(learned_plugins_path("harlune"), "./harlune-plugins.txt");
    EXPECT_EQ(learned_plugins_path("/opt/q/harlune"), "/opt/q/harlune-plugins.txt");
    // Only the last separator is cut off; the earlier backslash stays and the file name is joined
    // with a forward slash.
    EXPECT_EQ(learned_plugins_path("C:\\q\\harlune.exe"), "C:\\q/harlune-plugins.txt");
    EXPECT_EQ(learned_plugins_path("/harlune"), "/harlune-plugins.txt");
}

TEST(FrontText, NextToken) {
    std::string_view line = R"x(<VST "VST3: Pro-Q 3 (FabFilter)"   ProQ3.vst3 0 "" 12345{AB} "open)x";
    // Position 5 is just past "<VST ", on the opening quote.
    std::size_t pos = 5;
    EXPECT_EQ(next_token(line, pos), "VST3: Pro-Q 3 (FabFilter)");
    EXPECT_EQ(next_token(line, pos), "ProQ3.vst3");
    EXPECT_EQ(next_token(line, pos), "0");
    // An empty quoted run looks the same as the end of the line, yet the next call still finds a
    // token.
    EXPECT_EQ(next_token(line, pos), "");
    EXPECT_EQ(next_token(line, pos), "12345{AB}");
    EXPECT_EQ(next_token(line, pos), "");  // not closed
    EXPECT_EQ(pos, line.size());
    EXPECT_EQ(next_token(line, pos), "");
    std::size_t end = 0;
    EXPECT_EQ(next_token("   ", end), "");
    EXPECT_EQ(end, 3u);
}

TEST(FrontText, Base64) {
    // Bad input by one rule: characters outside the alphabet are skipped, leftover bits dropped.
    const struct {
        const char* text;
        common::Bytes bytes;
    } rows[] = {
        {"TWFu", "Man"},
        {"TWE=", "Ma"},
        {"TWE", "Ma"},
        {"TW\nE=\r\n", "Ma"},
        {"T!W*F u", "Man"},
        {"TW=Fu", "Man"},     // padding inside
        {"TWFuQ", "Man"},     // six bits left over
        {"TWFuQR", "ManA"},   // four set bits left over
        {"TWFuQRs", "ManA\x1b"},  // two
        {"/+8=", "\xff\xef"},
        {"", ""},
        {"!!==\n", ""},
    };
    for (const auto& r : rows) EXPECT_EQ(base64_decode(r.text), r.bytes) << r.text;
    // What the project writer encodes reads back whole, cut into lines of 128 or not.
    common::Bytes all;
    // 37 is odd, so the first 256 steps give every byte value once, zero included.
    for (int k = 0; k < 300; ++k) all += static_cast<char>(k * 37);
    for (std::size_t n : {0u, 1u, 2u, 3u, 200u, 300u}) {
        const std::string text = common::base64_encode(all.substr(0, n));
        std::string lines;
        // 300 bytes encode to 400 characters, cut here into lines of 128, 128, 128 and 16.
        for (std::size_t k = 0; k < text.size(); k += 128) lines += text.substr(k, 128) + "\r\n";
        EXPECT_EQ(base64_decode(text), all.substr(0, n)) << n;
        EXPECT_EQ(base64_decode(lines), all.substr(0, n)) << n;
    }
}

TEST(FrontText, StripParenSuffix) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Kontakt 7 (VST3) (x64)", "Kontakt 7"}, {"Pro-Q 3 (Mono)", "Pro-Q 3"}, {"Reverb (Hall", "Reverb (Hall"},
        {"Gain(2)", "Gain(2)"},                  {" (x)", ""},              {"A (b) c (d)", "A (b) c"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(strip_paren_suffix(c.in), c.out) << c.in;
}
