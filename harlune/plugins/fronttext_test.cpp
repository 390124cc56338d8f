#include "harlune/plugins/fronttext.hpp"

#include <gtest/gtest.h>

using namespace zud;

TEST(FrontText, LearnedPluginsPath) {
    EXPECT_EQ(learned_plugins_path("harlune"), "./harlune-plugins.txt");
    EXPECT_EQ(learned_plugins_path("/opt/q/harlune"), "/opt/q/harlune-plugins.txt");
    EXPECT_EQ(learned_plugins_path("C:\\q\\harlune.exe"), "C:\\q/harlune-plugins.txt");
    EXPECT_EQ(learned_plugins_path("/harlune"), "/harlune-plugins.txt");
}

TEST(FrontText, NextToken) {
    std::string_view line = R"x(<VST "VST3: Pro-Q 3 (FabFilter)"   ProQ3.vst3 0 "" 12345{AB} "open)x";
    std::size_t pos = 5;
    EXPECT_EQ(next_token(line, pos), "VST3: Pro-Q 3 (FabFilter)");
    EXPECT_EQ(next_token(line, pos), "ProQ3.vst3");
    EXPECT_EQ(next_token(line, pos), "0");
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
    EXPECT_EQ(base64_decode("TWFu"), "Man");
    EXPECT_EQ(base64_decode("TWE="), "Ma");
    EXPECT_EQ(base64_decode("TWE"), "Ma");
    EXPECT_EQ(base64_decode("TW\nE=\r\n"), "Ma");
    EXPECT_EQ(base64_decode("T!W*F u"), "Man");
    EXPECT_EQ(base64_decode("/+8="), "\xff\xef");
    EXPECT_EQ(base64_decode(""), "");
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
