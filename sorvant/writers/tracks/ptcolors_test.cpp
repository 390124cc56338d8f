#include "sorvant/writers/tracks/ptcolors.hpp"

#include <gtest/gtest.h>

namespace {

using namespace ptcolors;

TEST(Ptcolors, Ciede2000OnPublishedPairs) {
    struct Case {
        Lab a, b;
        double de;
    } cases[] = {
        {{50, 0, 0}, {50, -1, 2}, 2.3669},
        {{50, 2.49, -0.001}, {50, -2.49, 0.0009}, 7.1792},
        {{50, 2.49, -0.001}, {50, -2.49, 0.001}, 7.1792},
        {{50, 2.49, -0.001}, {50, -2.49, 0.0011}, 7.2195},
        {{50, 2.49, -0.001}, {50, -2.49, 0.0012}, 7.2195},
        {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
        {{2.0776, 0.0795, -1.135}, {0.9033, -0.0636, -0.5514}, 0.9082},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(de2000_lab(c.a, c.b), c.de, 5e-5);
        EXPECT_NEAR(de2000_lab(c.b, c.a), c.de, 5e-5);
    }
    EXPECT_EQ(de2000({255, 0, 0}, {255, 0, 0}), 0.0);
    EXPECT_NEAR(de2000({255, 0, 0}, {0, 0, 255}), 52.881368, 1e-6);
    EXPECT_NEAR(de2000({255, 0, 0}, {0, 0, 255}, 2.0), 50.206387, 1e-6);
    EXPECT_NEAR(de2000({255, 255, 255}, {0, 0, 0}, 2.0), 50.000002, 1e-6);
    EXPECT_THROW(de2000({1, 2, 3}, {3, 2, 1}, 0.0), std::domain_error);
}

TEST(Ptcolors, LabAndChroma) {
    EXPECT_EQ(lab({0, 0, 0}), (Lab{0.0, 0.0, 0.0}));
    Lab w = lab({255, 255, 255});
    EXPECT_NEAR(w[0], 100.0000038667, 1e-9);
    EXPECT_NEAR(chroma({255, 255, 255}), 0.0000179505, 1e-9);
    EXPECT_NEAR(lab({23, 23, 23})[0], 7.7395569110, 1e-9);
    EXPECT_NEAR(lab({24, 24, 24})[0], 8.2481868444, 1e-9);
    Lab red = lab({255, 0, 0});
    EXPECT_NEAR(red[1], 80.0924595964, 1e-9);
    EXPECT_NEAR(chroma({255, 0, 0}), 104.5517656769, 1e-9);
}

TEST(Ptcolors, TrackAndMarkerColours) {
    EXPECT_EQ(track_color({44, 0, 252}), std::make_tuple(std::optional<int>(1), std::string("exact"), 0.0));
    for (Rgb gray : {Rgb{128, 128, 128}, Rgb{255, 255, 255}, Rgb{0, 0, 0}, Rgb{200, 190, 185}})
        EXPECT_EQ(track_color(gray), std::make_tuple(std::optional<int>(), std::string("gray"), 0.0));
    auto [n, how, d] = track_color({255, 0, 0});
    EXPECT_EQ(n, std::optional<int>(9));
    EXPECT_EQ(how, "nearest");
    EXPECT_NEAR(d, 8.0, 0.05);
    EXPECT_EQ(std::get<0>(track_color({0, 0, 255})), std::optional<int>(23));
    EXPECT_EQ(std::get<0>(track_color({0, 255, 0})), std::optional<int>(16));
    EXPECT_EQ(std::get<1>(track_color({190, 180, 236})), "nearest");
    EXPECT_EQ(marker_color({10, 10, 10}, {{5, {1, 2, 3}}, {3, {1, 2, 3}}}).first, 3);
}

}  // namespace

namespace {

TEST(Ptcolors, ForwardTables) {
    EXPECT_EQ(rgb_of(0xFC002C), (Rgb{44, 0, 252}));
    EXPECT_EQ(rgb_of(0xFC002C | 0x1000000), (Rgb{44, 0, 252}));
    EXPECT_EQ(*fwd_125(25), (Rgb{190, 180, 236}));
    EXPECT_EQ(*fwd_125(1), (Rgb{190, 180, 236}));
    EXPECT_EQ(*fwd_125(26), (Rgb{86, 0, 252}));
    EXPECT_EQ(*fwd_125(95), (Rgb{17, 34, 95}));
    for (int idx : {2, 24, 48}) EXPECT_FALSE(fwd_125(idx)) << idx;
    for (int idx : {1, 25, 49, 73}) EXPECT_EQ(*fwd_2026(idx), (Rgb{102, 62, 255})) << idx;
    for (int idx : {24, 48, 72, 0, 96}) EXPECT_FALSE(fwd_2026(idx)) << idx;
    // Column 23's stored red is 41.5 rounded up to 42.
    EXPECT_EQ(*fwd_2026(47), (Rgb{84, 62, 255}));
    EXPECT_EQ(*fwd_2026(31), (Rgb{226, 69, 135}));
    EXPECT_EQ(*fwd_2026(44), (Rgb{95, 215, 255}));
    EXPECT_EQ(SWATCH().size(), 69u);
    EXPECT_EQ(FWD().size(), 92u);
    EXPECT_EQ(FWD().at({190, 180, 236}), 25);
    EXPECT_EQ(FWD().at({102, 62, 255}), 25);
    EXPECT_EQ(FWD().at({86, 0, 252}), 26);
    EXPECT_FALSE(FWD().count({44, 0, 252}));
    for (const auto& [c, idx] : FWD()) EXPECT_GE(idx, 25);
}

TEST(Ptcolors, ClipColours) {
    using R = std::tuple<int, std::string, double>;
    EXPECT_EQ(clip_color({190, 180, 236}), (R{25, "from Pro Tools", 0.0}));
    EXPECT_EQ(clip_color({102, 62, 255}), (R{25, "from Pro Tools", 0.0}));
    for (Rgb g : {Rgb{128, 128, 128}, Rgb{255, 255, 255}, Rgb{0, 0, 0}, Rgb{200, 190, 185}})
        EXPECT_EQ(clip_color(g), (R{-2, "gray", 0.0}));
    // Every shade a written session draws a clip in goes back to its index.
    ASSERT_EQ(DRAWN().size(), 23u);
    for (const auto& [idx, shade] : DRAWN()) EXPECT_EQ(clip_color(shade), (R{idx, "from Pro Tools", 0.0})) << idx;
    // Any other colour takes the index whose drawn shade is nearest by eye, and its distance is
    // to that shade: a dark or a swatch's own colour is not the shade of its swatch's clips.
    struct Case {
        Rgb rgb;
        int clip;
        double distance;
    } cases[] = {{{255, 0, 0}, 33, 10.3}, {{0, 0, 255}, 47, 5.4}, {{0x33, 0x22, 0x11}, 34, 25.4},
                 {{44, 0, 252}, 47, 5.2}, {{0, 255, 0}, 40, 6.4}};
    for (const auto& c : cases) {
        auto [idx, how, d] = clip_color(c.rgb);
        EXPECT_EQ(idx, c.clip) << c.rgb[0] << " " << c.rgb[1] << " " << c.rgb[2];
        EXPECT_EQ(how, "nearest");
        EXPECT_NEAR(d, c.distance, 0.05);
        EXPECT_DOUBLE_EQ(d, de2000(c.rgb, DRAWN().at(idx), KL));
    }
    EXPECT_EQ(std::get<1>(track_color({190, 180, 236})), "nearest");
}

}  // namespace
