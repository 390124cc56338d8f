/*
 * Checks the colour, clip-gain, fade and WAVE functions against worked values, with no project
 * loaded. Colour tests use a default Conversion and read its counters, so the order of calls
 * within a test matters. WAVE files are assembled byte by byte in a temporary folder, which lets
 * chunk order and padding be varied.
 */
#include "harlune/rpp/rpp_colors.hpp"

#include <cmath>
#include <gtest/gtest.h>

#include "common/testing/wav_testing.hpp"
#include "harlune/stages/conversion.hpp"
#include "harlune/testing/testsessions.hpp"

using namespace zud;

TEST(RppColors, PaletteIndexes) {
    Conversion s;
    struct Case {
        int index;
        std::uint32_t color;
        int kind;
    };
    // 48 is a multiple of 24 and has no table column, so it is computed as 168, 192, 144. -5 uses
    // its absolute value.
    const Case cases[] = {
        {25, 0x1FC002C, 1},
        {1, 0x1ECB4BE, 1},
        {3, 0x1ECB4D2, 1},
        {2, 0x1FD6699, 2},  // 0xFC0056 raised channel by channel: 253, 102, 153
        {95, 0x15F2211, 1},
        {48, ((48 * 211 % 200) << 16 | (48 * 149 % 200) << 8 | (48 * 73 % 200)) + 0x282828u + 0x1000000u, 3},
        {-5, ((5 * 211 % 200) << 16 | (5 * 149 % 200) << 8 | (5 * 73 % 200)) + 0x282828u + 0x1000000u, 3},
    };
    for (const Case& c : cases) {
        int kind = 0;
        EXPECT_EQ(palette_color(c.index, &kind), c.color) << c.index;
        EXPECT_EQ(kind, c.kind) << c.index;
    }
    int kind = 0;
    // Place 1 is odd and in the first run, so there is no colour and the flag is absent too.
    EXPECT_EQ(scheme_color(2, &kind), 0u);
    EXPECT_EQ(kind, 9);
    EXPECT_EQ(scheme_color(3, &kind), 0x1ECB4D2u);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(scheme_color(27, &kind), 0x1ECB4D2u);
    EXPECT_EQ(scheme_color(26, &kind), palette_color(26));
    EXPECT_EQ(palette_rgb(s, 1), 0x5A242Fu);
    // One row further on, yet the same dark colour as index 1, since only the column counts.
    EXPECT_EQ(palette_rgb(s, 25), 0x5A242Fu);
    EXPECT_EQ(palette_rgb(s, 24), 0u);
    EXPECT_EQ(palette_rgb(s, 0), 0u);
    // 0xFC0056 (index 2): each channel c -> round(c x 0.22 + 36).
    EXPECT_EQ(palette_rgb(s, 2), static_cast<std::uint32_t>(91 << 16 | 36 << 8 | 55));
}

TEST(RppColors, ThemeArithmetic) {
    Conversion s;
    EXPECT_EQ(lighten_color(0x000000), 0u);
    EXPECT_EQ(lighten_color(0xFFFFFF), 0xFFFFFFu);
    // Red comes to 259 and must stop at 255 rather than carry into a higher byte; green and blue
    // are 62 and 102.
    EXPECT_EQ(lighten_color(0x5A242F), static_cast<std::uint32_t>(259 > 255 ? 255 << 16 : 0) | 62 << 8 | 102);
    // The stored colour 0xD7C090 has the key 0x90C0D7 in the table.
    EXPECT_EQ(stored_color_entry(s, 0xD7C090), 0x443A24u);
    // The lookup above found a measured entry, so only that counter moves. It has to be read
    // before the next stored_color_entry call.
    EXPECT_EQ(s.project.theme_measured_colors, 1u);
    EXPECT_EQ(s.project.dark_colors_derived, 0u);
    EXPECT_EQ(stored_color_entry(s, 0x102030), static_cast<std::uint32_t>(0 << 16 | 0 << 8 | 0));
    EXPECT_EQ(group_color('3'), 0xE3A0C4u);
    // The character '3' has the code 51, so both calls pass the same number.
    EXPECT_EQ(group_color(51), 0xE3A0C4u);
    EXPECT_EQ(group_color(52), 0u);
    // Two markers share time 1.0 to pin down the tie: the first listed, 27, wins.
    s.project.marker_color_scheme = {{1.0, 27}, {1.0, 30}, {5.0, 40}};
    EXPECT_EQ(marker_color_at(s, 0.5), 35);
    // Half a microsecond before the marker still counts, as the tolerance is one microsecond.
    EXPECT_EQ(marker_color_at(s, 0.9999995), 27);
    EXPECT_EQ(marker_color_at(s, 4.0), 27);
    EXPECT_EQ(marker_color_at(s, 9.0), 40);
}

TEST(RppColors, ClipGainLawPoints) {
    std::vector<std::pair<double, double>> points;
    // 1 dB apart is within the 1.5 dB limit, so no points are added.
    clip_gain_line_points(points, 0, -1);
    EXPECT_TRUE(points.empty());
    clip_gain_line_points(points, 0, -30);
    ASSERT_FALSE(points.empty());
    bool breakpoint = false;
    // Both start at the line's first level and fraction, so the loop also checks the gap before
    // the first point.
    double last_db = 0, last_f = 0;
    for (const auto& [f, db] : points) {
        EXPECT_GT(f, last_f);
        EXPECT_LT(f, 1);
        EXPECT_LE(std::fabs(db - last_db), 1.5 + 1e-9);
        if (std::fabs(db + 20) < 1e-9) breakpoint = true;
        last_db = db;
        last_f = f;
    }
    EXPECT_TRUE(breakpoint);
    // The end level is not among the points, so the last gap is checked separately.
    EXPECT_LE(std::fabs(-30 - last_db), 1.5);
    // A rising line walks the breakpoints backwards; its first point must already lie above -30.
    clip_gain_line_points(points, -30, 0);
    EXPECT_FALSE(points.empty());
    EXPECT_GT(points.front().second, -30);
}

TEST(RppColors, FadeCurves) {
    struct Case {
        int slope, kind, parameter;
        bool in;
        double t, gain;
    };
    // About 0.454. The code reaches it as sqrt(1 - cos²), hence a tolerance in the comparison
    // instead of equality.
    const double s = std::sin(0.3 * M_PI / 2);
    const Case cases[] = {
        {2, 0, 5, true, 0.3, 0.3},     // a neutral parameter is the straight line
        {2, 0, 5, false, 0.3, 0.7},
        {2, 2, 3, true, 0.5, 0},       // preset step: 0 until the very end
        {2, 2, 3, true, 1.0, 1},
        {2, 2, -3, true, 0.01, 1},
        {1, 0, 0, true, 0.3, s},       // sine fade in
        {1, 0, 0, true, 0.0, 0},
        {1, 0, 0, true, 1.0, 1},
        {3, 2, 1, false, 0.25, 0.75},  // slope 3 of a preset: straight
        {2, 7, 0, true, 0.4, 0.4},     // other kinds are straight
    };
    for (const Case& c : cases)
        EXPECT_NEAR(fade_gain_at(c.slope, c.kind, c.parameter, c.in, c.t), c.gain, 1e-12)
            << c.slope << " " << c.kind << " " << c.parameter << " " << c.in << " " << c.t;
    EXPECT_GT(fade_gain_at(1, 0, 0, true, 0.5), 0.5);
}

TEST(RppColors, WaveLengthFromTheHeader) {
    testsessions::TempDir dir;
    // The size field is little-endian and holds the body length without the padding byte that an
    // odd body gets.
    auto chunk = [](const std::string& id, const std::string& body) {
        std::string b = id;
        for (int k = 0; k < 4; ++k) b += static_cast<char>((body.size() >> (8 * k)) & 0xff);
        return b + body + (body.size() % 2 ? std::string(1, '\0') : std::string());
    };
    // Only channels, rate and bits are filled in besides the first byte; the length calculation
    // reads nothing else from the chunk.
    std::string fmt(16, '\0');
    fmt[0] = 1;
    fmt[2] = 2;                                   // channels
    fmt[4] = static_cast<char>(0x80), fmt[5] = static_cast<char>(0xBB);  // 48000
    fmt[14] = 24;                                 // bits
    auto wave = [&](const std::string& chunks) {
        std::string body = "WAVE" + chunks;
        std::string head = "RIFF";
        for (int k = 0; k < 4; ++k) head += static_cast<char>((body.size() >> (8 * k)) & 0xff);
        return head + body;
    };
    // 288000 bytes / (2 channels x 3 bytes) / 48000 = 1 second.
    const std::string data = chunk("data", std::string(288000, '\0'));
    EXPECT_DOUBLE_EQ(wav_length_seconds(dir.write("a.wav", wave(chunk("fmt ", fmt) + data))), 1.0);
    // "abc" is 3 bytes long and padded to 4, so the format is found only if the padding is stepped
    // over.
    EXPECT_DOUBLE_EQ(wav_length_seconds(dir.write("b.wav", wave(chunk("LIST", "abc") + chunk("fmt ", fmt) + data))), 1.0);
    // With data ahead of the format, the channel count is still 0 when the data chunk is met, and
    // the result is 0.
    EXPECT_EQ(wav_length_seconds(dir.write("c.wav", wave(data + chunk("fmt ", fmt)))), 0);
    EXPECT_EQ(wav_length_seconds(dir.write("d.wav", "RIFX")), 0);
    // An RF64 render: its data size is the ds64 chunk's.
    EXPECT_DOUBLE_EQ(wav_length_seconds(dir.write("e.wav", wav_testing::rf64_file(2, 48000, 24, 24000))), 0.5);
    EXPECT_EQ(wav_length_seconds(dir.file("missing.wav")), 0);
}
