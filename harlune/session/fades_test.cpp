#include "harlune/session/fades.hpp"

#include <gtest/gtest.h>

#include "harlune/session/fade_table.hpp"
#include "harlune/session/playlists.hpp"
#include "harlune/testing/testsessions_clips.hpp"

namespace {

using namespace testsessions;
using zud::FADE_IN_SIDE;
using zud::FADE_OUT_SIDE;
using zud::FadeRecord;

std::vector<FadeRecord> read(const std::vector<Fade>& fades) {
    std::vector<FadeRecord> out;
    zud::find_fades(decoded_session({fade_list(fades)}), out);
    return out;
}

TEST(FindFades, Records) {
    Fade in{3, 0, 480, 2, 0, 1234};
    Fade cross{1, 100, 400, 1, 1, -500, 0, 700};
    Fade cut_beyond{2, 500, 400};
    Fade wide_bytes = in;
    wide_bytes.widths = 0x50;
    Fade five = in;
    five.widths = 0x45;
    auto r = read({in, cross, cut_beyond, wide_bytes, five});
    ASSERT_EQ(r.size(), 3u);  // the width bytes 0x50 and 0x45 skip their blocks
    EXPECT_EQ(r[0].kind, 3);
    EXPECT_EQ(r[0].length, 480);
    EXPECT_EQ(r[0].in_param, 1234);
    EXPECT_EQ(r[0].has_shape, 1);
    EXPECT_EQ(r[1].kind, 1);
    EXPECT_EQ(r[1].cut, 100);
    EXPECT_EQ(r[1].in_kind, 1);
    EXPECT_EQ(r[1].in_param, -500);
    EXPECT_EQ(r[1].out_param, 700);
    EXPECT_EQ(r[2].kind, 0);  // a cut beyond the length

    // A fade-out whose block ends before p + 15 has no shape setting.
    Fade short_out{2, 0, 480, 2};
    short_out.tail = 0;
    Bytes b = fade_block(short_out);
    // Keep p + 12 bytes: cut the body after the values at p + 10.
    Bytes cut = b.substr(0, 9 + 8 + 8 + 13);
    cut.replace(3, 4, le32b(static_cast<std::uint32_t>(cut.size() - 7)));
    std::vector<FadeRecord> out;
    zud::find_fades(decoded_session({cut, Bytes(40, '\0')}), out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].has_shape, 0);

    // The head block's tail pointer, whose low half reads as the records' type, is no fade: a
    // session whose last block lies at 0x1262f, its version block's size (256) giving widths 0.
    // Taken for a fade, it would make every fade number name the fade before it.
    out.clear();
    zud::find_fades(decoded_session({head_block(0x1262f), blk(0x2067, Bytes(254, '\0')), fade_list({cross, in})}), out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].kind, 1);
    EXPECT_EQ(out[1].kind, 3);
}

FadeRecord shaped(int kind_in, int param, int slope = 2) {
    FadeRecord r;
    r.kind = 3;
    r.has_shape = 1;
    r.slope = slope;
    r.in_kind = r.out_kind = kind_in;
    r.in_param = r.out_param = param;
    return r;
}

TEST(FadeShape, Rules) {
    struct Case {
        const char* what;
        FadeRecord r;
        int side;
        double shape, curvature, error;
    };
    const zud::FadeShapeRow* t0 = zud::FADE_SHAPE_TABLE[0];
    const zud::FadeShapeRow* t2 = zud::FADE_SHAPE_TABLE[2];
    const Case cases[] = {
        {"a standard curve at 8 is neutral", shaped(0, 8), FADE_IN_SIDE, 0, 0, 0},
        {"9 takes row 0 (key 250)", shaped(0, 9), FADE_IN_SIDE, t0[0].shape, t0[0].curvature, t0[0].error},
        {"-32768 takes row 36", shaped(0, -32768), FADE_IN_SIDE, t2[36].shape, t2[36].curvature, t2[36].error > 0.25 ? t2[36].error : 0},
        {"a step preset on the fade-in side", shaped(2, -3), FADE_IN_SIDE, 6, -1, 99},
        {"a step preset on the fade-out side", shaped(2, -3), FADE_OUT_SIDE, 6, 1, 99},
        {"preset -1, equal gain", shaped(2, -1), FADE_IN_SIDE, 2, -0.8, 0},
        {"preset 2 on the fade-out side", shaped(2, 2), FADE_OUT_SIDE, 7, -0.97, 2.42},
        {"preset -1, equal power", shaped(2, -1, 1), FADE_IN_SIDE, 7, 0, 0},
        {"a neutral S-curve, equal power, fade-in", shaped(1, 0, 1), FADE_IN_SIDE, 1, 0.31, 1.52},
        {"a neutral standard curve, equal power", shaped(0, 3, 1), FADE_IN_SIDE, 7, 0, 0},
        // Powers 2 and 4 are REAPER's own curves, between rows of other shapes.
        {"-1365 (1 - (1 - u)^2) on the fade-in side", shaped(0, -1365), FADE_IN_SIDE, 1, 0, 0},
        {"1365 (1 - (1 - u)^2) on the fade-out side", shaped(0, 1365), FADE_OUT_SIDE, 1, 0, 0},
        {"1365 (u^2) on the fade-in side", shaped(0, 1365), FADE_IN_SIDE, 2, 1, 0},
        {"-1365 (u^2) on the fade-out side", shaped(0, -1365), FADE_OUT_SIDE, 2, -1, 0},
        {"4096 (u^4) on the fade-in side", shaped(0, 4096), FADE_IN_SIDE, 0, 1, 0},
        {"4096 (1 - (1 - u)^4) on the fade-out side", shaped(0, 4096), FADE_OUT_SIDE, 0, 1, 0},
    };
    zud::FadeTallies tallies;
    for (const auto& c : cases) {
        double curve = 5;
        EXPECT_EQ(zud::fade_shape(tallies, c.r, c.side, &curve), c.shape) << c.what;
        EXPECT_DOUBLE_EQ(curve, c.curvature) << c.what;
        EXPECT_DOUBLE_EQ(tallies.fade_error, c.error) << c.what;
    }
}

TEST(FadeShape, UnmeasuredAndNeutralCounts) {
    zud::FadeTallies tallies;
    FadeRecord none;
    none.setting_flag = 1;
    none.slope = 1;
    EXPECT_EQ(zud::fade_shape(tallies, none, FADE_IN_SIDE), 7);  // the plain fade of slope 1
    EXPECT_EQ(zud::fade_shape(tallies, shaped(2, 4), FADE_IN_SIDE), 0);
    EXPECT_EQ(zud::fade_shape(tallies, shaped(2, 1, 3), FADE_IN_SIDE), 0);
    EXPECT_EQ(zud::fade_shape(tallies, shaped(5, 100), FADE_IN_SIDE), 0);
    EXPECT_EQ(tallies.fades_unmeasured, 4u);
    EXPECT_EQ(zud::fade_shape(tallies, shaped(1, 0), FADE_IN_SIDE), 0);
    EXPECT_EQ(tallies.fades_neutral_scurve, 1u);
}

TEST(FadeShape, HalfwayTakesTheLowerRowAndMixedShapesRaiseTheError) {
    // 5250 lies halfway between the keys 5000 and 5500.
    const zud::FadeShapeRow* t = zud::FADE_SHAPE_TABLE[4];
    double curve = 0;
    zud::FadeTallies tallies;
    const double shape = zud::fade_shape(tallies, shaped(1, 5250), FADE_IN_SIDE, &curve);
    EXPECT_EQ(shape, t[17].shape);
    EXPECT_DOUBLE_EQ(curve, t[17].curvature);
    double e = std::max(t[17].error, t[18].error);
    if (t[17].shape != t[18].shape && e < 0.6) e = 0.6;
    EXPECT_DOUBLE_EQ(tallies.fade_error, e > 0.25 ? e : 0);
}

TEST(FadeTable, TellingRowsKeysAndPartners) {
    struct Telling {
        int table, key;
        double shape, curvature, error;
    };
    const Telling rows[] = {{0, 250, 2, 0.43, 1.2},   {0, 8000, 6, 1, 8.5},    {0, 32767, 3, 1, 29.6}, {8, 250, 7, 0.02, 0.1},
                            {8, 8000, 2, -0.06, 0.1}, {8, 32767, 1, 0.67, 1.3}, {9, 8000, 7, 0.3, 0.5}};
    for (const auto& t : rows) {
        int k = 0;
        while (zud::FADE_KEYS[k] != t.key) ++k;
        const auto& r = zud::FADE_SHAPE_TABLE[t.table][k];
        EXPECT_EQ(r.key, t.key);
        EXPECT_EQ(r.shape, t.shape) << t.table << "/" << t.key;
        EXPECT_DOUBLE_EQ(r.curvature, t.curvature) << t.table << "/" << t.key;
        EXPECT_DOUBLE_EQ(r.error, t.error) << t.table << "/" << t.key;
    }
    // The curve model alone fits the first telling row.
    EXPECT_EQ(zud::FADE_MODEL_TABLE[0][0].shape, 2);
    EXPECT_DOUBLE_EQ(zud::FADE_MODEL_TABLE[0][0].curvature, 0.43);
    EXPECT_DOUBLE_EQ(zud::FADE_MODEL_TABLE[0][0].error, 1.2);

    const int partner[][2] = {{0, 3}, {1, 2}, {4, 5}, {6, 7}, {8, 11}, {9, 10}};
    for (auto [a, b] : partner)
        for (int k = 0; k < zud::FADE_ROWS; ++k) {
            const auto& x = zud::FADE_SHAPE_TABLE[a][k];
            const auto& y = zud::FADE_SHAPE_TABLE[b][k];
            EXPECT_EQ(x.shape, y.shape) << a << "/" << b << " row " << k;
            EXPECT_DOUBLE_EQ(x.curvature, -y.curvature) << a << "/" << b << " row " << k;
            EXPECT_DOUBLE_EQ(x.error, y.error) << a << "/" << b << " row " << k;
        }
    for (int t = 0; t < zud::FADE_TABLES; ++t)
        for (int k = 0; k < zud::FADE_ROWS; ++k) {
            const auto& r = zud::FADE_SHAPE_TABLE[t][k];
            EXPECT_EQ(r.key, zud::FADE_KEYS[k]);
            EXPECT_TRUE(r.shape >= 0 && r.shape <= 7 && r.shape == static_cast<int>(r.shape));
            EXPECT_TRUE(r.curvature >= -1 && r.curvature <= 1);
            EXPECT_GE(r.error, 0);
        }
}

TEST(NoteFadeSide, MarksOrCounts) {
    FadeRecord r = shaped(2, 2);
    r.slope = 2;
    for (bool plain : {false, true}) {
        zud::FadeTallies tallies;
        zud::PlacedClip c;
        zud::fade_shape(tallies, r, FADE_IN_SIDE);
        zud::note_fade_side(tallies, plain, c, FADE_IN_SIDE, r, 0.5);
        if (plain) {
            EXPECT_EQ(c.fade_in_marked, 0);
            EXPECT_EQ(tallies.fades_approximated, 1u);
            EXPECT_DOUBLE_EQ(tallies.fades_max_error, 2.42);
        } else {
            EXPECT_EQ(c.fade_in_marked, 1);
            EXPECT_EQ(c.fade_in_slope, 2);
            EXPECT_EQ(c.fade_in_setting, (std::array<std::int32_t, 2>{2, 2}));
            EXPECT_DOUBLE_EQ(c.fade_in_marked_length, 0.5);
        }
    }
}

}  // namespace
