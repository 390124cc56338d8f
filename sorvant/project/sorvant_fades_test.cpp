// The fade, crossfade and overlap planner: Pro Tools fades for REAPER's curves, the crossfade
// fit, overlapping items cut to fit a playlist, and a track's fade plan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "sorvant/project/sorvant.hpp"
#include "sorvant/playback/fadetables.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"

namespace {

using sorvant::FadeRec;
using sorvant::ItemFade;
using sorvant::ItemRec;
using sorvant::Plan;
using sorvant::TrackRec;
using sorvant::XMark;
using sorvant_testing::EnvVar;

struct Fades : item_testing::EmptyPlan {
    static ItemRec item(const std::string& name, std::int64_t pos, std::int64_t len, std::int64_t src = 0) {
        ItemRec c;
        c.asked = name;
        c.pos = pos;
        c.len = len;
        c.src = src;
        c.whole = true;
        c.where = "track 1 'T', item '" + name + "'";
        return c;
    }
    static ItemFade fade(std::int64_t len, double shape = 0, double curve = 0) { return ItemFade{len, shape, curve, false}; }
    static TrackRec track(std::vector<ItemRec> items) {
        TrackRec tr;
        tr.where = "track 1 'T'";
        tr.items = std::move(items);
        return tr;
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> v;
        for (const auto& [w, what] : plan->not_written) v.push_back(w + ": " + what);
        return v;
    }
    std::string refusal(TrackRec& tr, void (Plan::*pass)(TrackRec&)) {
        try {
            (plan.get()->*pass)(tr);
        } catch (const sorvant::Refuse& e) {
            return e.what();
        }
        return "";
    }
};

std::string span(const ItemRec& it) {
    return std::to_string(it.pos) + "+" + std::to_string(it.len) + "@" + std::to_string(it.src);
}

std::string entry(const FadeRec& f) {
    return f.what + " " + std::to_string(f.place) + " " + std::to_string(f.pre) + " " + std::to_string(f.total) + " " +
           f.shape;
}

// ---- a REAPER fade as a Pro Tools fade ---------------------------------------------------------

TEST_F(Fades, ProToolsFadesOfReapersCurves) {
    struct Case {
        double shape, curve;
        const char* side;
        const char* slope;
        const char* field;
        const char* line;  // a piece of the one line filed, or empty for none
    };
    const Case cases[] = {
        {1, 0, "in", "eg", "0.-1365", ""},
        {1, 0, "out", "eg", "0.1365", ""},
        {7, 0, "in", "ep", "0.0", ""},
        {7, 0, "out", "ep", "0.0", ""},
        {6, 0, "in", "eg", "1.4096", ""},
        {0, 0, "out", "eg", "0.0", ""},
        {2, 1, "in", "eg", "0.1365", ""},
        {0, 1, "in", "eg", "0.4096", ""},
        {0, 1, "out", "eg", "0.4096", ""},
        {0, -1, "in", "eg", "0.-4096", ""},
        {0, -1, "out", "eg", "0.-4096", ""},
        {5, 0, "in", "eg", "1.904", "fade in: REAPER shape 5 (its S, 3u^2 - 2u^3) is not a curve Pro Tools holds"},
        {5, 0, "out", "eg", "1.904", "fade out: REAPER shape 5 (its S"},
        // The nearest fade found (0.384, within 3.5 dB) the reader writes as its table's row of
        // 500, which comes back as 0.500: the nearest that comes back as itself is written.
        {0, 0.5, "in", "eg", "0.250",
         "fade in: REAPER shape 0 with curvature 0.5 (measured: the blend of its curves at curvature 0 and 1) is a "
         "curve Pro Tools does not hold: written as the nearest Pro Tools fade, within 4.0 dB of REAPER's"},
        {0, -0.5, "out", "eg", "0.-250", "REAPER shape 0 with curvature -0.5 (measured: the blend of its curves at curvature 0 and 1)"},
        {5, 1, "in", "eg", "0.1750", "within 4.3 dB"},
        {5, -1, "out", "eg", "0.-1750", "within 4.3 dB"},
        {2, 0.4, "in", "eg", "0.250", "within 1.9 dB"},
        {0, 0.01, "in", "eg", "0.0", "within 0.1 dB"},
        // A row of the session reader's fade table goes back to that row's setting, which the
        // reader writes as this very fade again; the search would find another one.
        {2, 0.21, "out", "eg", "0.250", "fade out: REAPER shape 2 with curvature 0.21 (measured: the blend of its curves at "
                                        "curvature 0 and -1) is a curve Pro Tools does not hold: written as the nearest Pro "
                                        "Tools fade, within 0.2 dB"},
        {2, -0.21, "in", "eg", "0.-250", "within 0.2 dB"},
        // So too a row farther off, which the reader writes as the nearest REAPER fade where it
        // draws none: of a standard curve, and of an S-curve.
        {2, -0.43, "out", "eg", "0.-250", "within 1.2 dB"},
        {2, -0.34, "out", "eg", "1.250", "within 1.6 dB"},
        {7, 1, "out", "eg", "", "fade out: REAPER shape 7 with curvature 1 (measured: REAPER's own curve, from its renders)"},
        {2.5, 0, "in", "eg", "0.0",
         "fade in: REAPER shape 2.5 with curvature 0 is a curve that was not measured (or that fitted none of Pro "
         "Tools'): written as equal gain, a straight line: A DIFFERENT CURVE"},
        {0, 1.5, "in", "eg", "0.0", "REAPER shape 0 with curvature 1.5 is a curve that was not measured"},
        {9, 0, "in", "eg", "0.0", "REAPER shape 9 with curvature 0 is a curve that was not measured"},
    };
    for (const auto& c : cases) {
        plan->not_written.clear();
        const std::string word = std::string("fade ") + c.side;
        const auto [slope, field] = plan->pt_shape(c.shape, c.curve, "here", word, c.side);
        const std::string what = std::to_string(c.shape) + " " + std::to_string(c.curve) + " " + c.side;
        EXPECT_EQ(slope, c.slope) << what;
        if (*c.field) EXPECT_EQ(field, c.field) << what;
        if (*c.line == 0) {
            EXPECT_TRUE(plan->not_written.empty()) << what;
            continue;
        }
        ASSERT_EQ(plan->not_written.size(), 1u) << what;
        EXPECT_EQ(plan->not_written[0].first, "here");
        EXPECT_NE(plan->not_written[0].second.find(c.line), std::string::npos) << plan->not_written[0].second;
        EXPECT_EQ(plan->nw_kind.at(plan->not_written[0]), sorvant::DIFF) << what;
    }
}

TEST_F(Fades, TheSearchCanBeSwitchedOffAndRemembersItsAnswers) {
    const auto first = Plan::nearest_blend(plan->run->options, 0, 0.5);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->family, "u");
    EXPECT_DOUBLE_EQ(first->power, 1 + 24.0 * 384 / 32767);
    EXPECT_NEAR(first->off, 3.54, 0.01);
    EXPECT_FALSE(Plan::nearest_blend(plan->run->options, 0.5, 0.5));  // not a whole shape
    EXPECT_FALSE(Plan::nearest_blend(plan->run->options, 0, 1.0));    // a curve Pro Tools holds is not searched

    EnvVar off("SORVANT_BLEND", "0");
    const auto [slope, field] = plan->pt_shape(0, 0.5, "here", "fade in", "in");
    EXPECT_EQ(slope + "/" + field, "eg/0.0");
    ASSERT_EQ(plan->not_written.size(), 1u);
    EXPECT_NE(plan->not_written[0].second.find("was not measured"), std::string::npos);
    EXPECT_EQ(plan->pt_shape(1, 0, "here", "fade in", "in").second, "0.-1365");  // the table needs no search
    EXPECT_EQ(plan->not_written.size(), 1u);
}

TEST(FadeValues, PowersAsProToolsValues) {
    EXPECT_EQ(Plan::pt_value(1), 0);
    EXPECT_EQ(Plan::pt_value(2), 1365);
    EXPECT_EQ(Plan::pt_value(4), 4096);
    EXPECT_EQ(Plan::pt_value(1.6623), 904);
    for (int v = 0; v <= 32704; v += 64) EXPECT_EQ(Plan::pt_value(1 + 24.0 * v / 32767), v);
}

TEST(FadeCurves, CurvesDrawnIntoClipGain) {
    const sorvant::Options none = sorvant::Options::from_words({});
    struct Case {
        double shape, curve;
        const char* side;
        std::optional<double> at_half;  // the rise at u = 0.5, or none for no drawn curve
    };
    const Case cases[] = {
        {5, 0, "in", 0.5},       {5, 0, "out", 0.5},     {2, 0.5, "in", 0.375}, {2, 0.5, "out", 0.625},
        {1, 0.3, "in", 0.7 * 0.75 + 0.3 * 0.0625},       {0, 1, "in", std::nullopt},
        {7, 0, "in", std::nullopt}, {6, 0, "in", std::nullopt}, {7, 1, "in", std::nullopt},
        {2.5, 0.3, "in", std::nullopt}, {2, 1.2, "in", std::nullopt}, {0, 0, "in", std::nullopt},
        {8, 0.5, "in", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto r = Plan::drawn_rise(none, c.shape, c.curve, c.side);
        const std::string what = std::to_string(c.shape) + " " + std::to_string(c.curve) + " " + c.side;
        ASSERT_EQ(r.has_value(), c.at_half.has_value()) << what;
        if (r) EXPECT_NEAR((*r)(0.5), *c.at_half, 1e-12) << what;
    }
    EXPECT_NEAR((*Plan::drawn_rise(none, 5, 0, "in"))(0.25), 0.15625, 1e-12);
    // REAPER's measured curves where no formula covers them.
    for (const auto& [sh, c, side] : {std::tuple{1, -0.3, "in"}, {1, 0.3, "out"}, {7, 1.0, "out"}, {6, 0.5, "in"}})
        EXPECT_DOUBLE_EQ((*Plan::drawn_rise(none, sh, c, side))(0.25), *fadetables::rise(sh, side == std::string("in") ? c : -c, 0.25))
            << sh << " " << c << " " << side;
    EXPECT_TRUE(Plan::table_rise(none, 7, -1));
    EXPECT_TRUE(Plan::table_rise(none, 5, 1));
    {
        sorvant_testing::EnvVar off("SORVANT_FADETABLE", "0");
        EXPECT_FALSE(Plan::table_rise(none, 5, 1));
        EXPECT_FALSE(Plan::drawn_rise(none, 1, -0.3, "in"));
    }
    EXPECT_FALSE(Plan::table_rise(none, 7, 1));
    EXPECT_FALSE(Plan::table_rise(none, 5, 0));
    EXPECT_FALSE(Plan::table_rise(none, 1, 0.5));
}

// ---- crossfade fit -------------------------------------------------------------------------------

TEST_F(Fades, OverlapsThatAreCrossfades) {
    struct Case {
        const char* what;
        std::int64_t over;
        std::optional<ItemFade> fo, fi;
        bool exact_ok;
        bool fits;
    };
    const ItemFade autofade{0, 0, 0, true};
    const Case cases[] = {
        {"no fades", 1, std::nullopt, std::nullopt, false, false},
        {"1 sample, any fade", 1, fade(500), std::nullopt, false, true},
        {"2 samples, any fade", 2, std::nullopt, fade(9000), false, true},
        {"100, 105 and 95", 100, fade(105), fade(95), false, true},
        {"100, 106", 100, fade(106), std::nullopt, false, false},
        {"100, 94 in", 100, std::nullopt, fade(94), false, false},
        {"1000, 1030", 1000, fade(1030), fade(1030), false, true},
        {"1000, 1031", 1000, fade(1031), std::nullopt, false, false},
        {"1323, 441", 1323, fade(441), std::nullopt, false, false},
        {"auto alone", 5000, autofade, std::nullopt, false, true},
        {"drawn curve, exact", 100, fade(100, 5), std::nullopt, true, false},
        {"drawn curve, not exact", 100, fade(100, 5), std::nullopt, false, true},
        {"Pro Tools curve, exact", 100, fade(100, 7), fade(100, 1), true, true},
    };
    for (const auto& c : cases) {
        ItemRec a = item("a", 0, 1000), b = item("b", 1000 - c.over, 1000);
        a.fout = c.fo;
        b.fin = c.fi;
        EXPECT_EQ(Plan::xfade_fits(plan->run->options, a, b, c.exact_ok), c.fits) << c.what;
    }
    ItemRec a = item("a", 0, 1000), b = item("b", 900, 1000);
    a.fout = fade(100, 5);
    a.slen = 2000;  // a stretched clip's fade is never drawn
    EXPECT_TRUE(Plan::xfade_fits(plan->run->options, a, b, true));
    a.slen.reset();
    {
        EnvVar x("SORVANT_XFEXACT", "0");
        EXPECT_TRUE(Plan::xfade_fits(plan->run->options, a, b, true));
    }
    {
        EnvVar x("SORVANT_FADELINE", "0");
        EXPECT_TRUE(Plan::xfade_fits(plan->run->options, a, b, true));
    }
    EnvVar x("SORVANT_XFMATCH", "0");
    a.fout = fade(3);
    EXPECT_TRUE(Plan::xfade_fits(plan->run->options, a, b, false));
    a.fout.reset();
    EXPECT_FALSE(Plan::xfade_fits(plan->run->options, a, b, false));
}

// ---- overlapping items ---------------------------------------------------------------------------

TEST_F(Fades, OverlapsThatAPlaylistCannotHoldAreRefused) {
    struct Case {
        std::vector<ItemRec> items;
        bool fades, cut;
        const char* sentence;
    };
    const Case cases[] = {
        {{item("a", 0, 1000), item("b", 999, 1000)}, false, false,
         "track 1 'T': items 'a' (0 to 1000) and 'b' (from 999) overlap, and --no-fades was given (--cut-overlaps "
         "writes a hard cut in the middle of the overlap and lists it)"},
        {{item("a", 0, 1000), item("in", 0, 1000)}, false, false, "track 1 'T': items 'a' (0 to 1000) and 'in'"},
        {{item("a", 0, 1000), item("b", 0, 1500)}, true, false,
         "track 1 'T': item 'b' lies wholly inside item 'a': not a crossfade, and not taught"},
        {{item("a", 0, 1000), item("b", 200, 800)}, true, true,
         "track 1 'T': item 'b' lies wholly inside item 'a': not a crossfade, and not taught"},
        {{item("a", 0, 1000), item("b", 500, 1000), item("c", 900, 1000)}, true, false,
         "track 1 'T': three items sound at sample 900 ('a', 'b', 'c'): not a crossfade, and not taught"},
    };
    for (const auto& c : cases) {
        plan->fades = c.fades;
        plan->cut = c.cut;
        TrackRec tr = track(c.items);
        EXPECT_EQ(refusal(tr, &Plan::cut_overlaps).substr(0, std::string(c.sentence).size()), c.sentence);
    }
}

TEST_F(Fades, OverlapsCutAtTheirMiddle) {
    // Items a at 0+105 and b at 100+200 (b from sample 1000 of its file): an overlap of 5.
    TrackRec tr = track({item("b", 100, 200, 1000), item("a", 0, 105)});  // listed out of place order
    plan->cut_overlaps(tr);
    EXPECT_EQ(span(tr.items[1]), "0+102@0");
    EXPECT_EQ(span(tr.items[0]), "102+198@1002");
    EXPECT_EQ(tr.items[1].xout, (XMark{102, 2, 3, "ep"}));
    EXPECT_EQ(tr.items[0].xin, 3);
    EXPECT_FALSE(tr.items[0].whole || tr.items[1].whole);
    ASSERT_EQ(plan->notes.size(), 1u);
    EXPECT_EQ(plan->notes[0],
              "track 1 'T': items 'a' and 'b' overlap by 5 samples and neither has a fade there: written as an equal "
              "power crossfade over the overlap (the project plays both at full level there)");
    EXPECT_TRUE(plan->not_written.empty());

    // The same under --cut-overlaps: a hard cut, listed, and the fades at the overlap dropped.
    plan->notes.clear();
    plan->cut = true;
    tr = track({item("a", 0, 105), item("b", 100, 200, 1000)});
    tr.items[0].fout = fade(5);
    tr.items[1].fin = fade(5);
    tr.items[1].fout = fade(7);
    plan->cut_overlaps(tr);
    EXPECT_EQ(span(tr.items[0]) + " " + span(tr.items[1]), "0+102@0 102+198@1002");
    EXPECT_FALSE(tr.items[0].xout || tr.items[0].fout || tr.items[1].fin);
    EXPECT_EQ(tr.items[1].xin, 0);
    EXPECT_TRUE(tr.items[1].fout);
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "track 1 'T': items 'a' and 'b' overlap by 5 samples (100 to 105: the project plays both "
                           "there; in a project quorvel's reader made, a crossfade): written as a HARD CUT at sample "
                           "102, the middle of the overlap"}));
    EXPECT_TRUE(plan->notes.empty());
}

TEST_F(Fades, AChainOfOverlapsMeetsWhereTheMovedItemsAre) {
    TrackRec tr = track({item("a", 0, 1000), item("b", 500, 1000), item("c", 1000, 1000)});
    plan->cut_overlaps(tr);
    EXPECT_EQ(span(tr.items[0]) + " " + span(tr.items[1]) + " " + span(tr.items[2]), "0+750@0 750+500@250 1250+750@250");
    EXPECT_EQ(tr.items[0].xout, (XMark{750, 250, 250, "ep"}));
    EXPECT_EQ(tr.items[1].xin, 250);
    EXPECT_EQ(tr.items[1].xout, (XMark{1250, 250, 250, "ep"}));
    EXPECT_EQ(tr.items[2].xin, 250);
    EXPECT_EQ(plan->notes.size(), 2u);
    // Touching items and a gap are left as they are.
    TrackRec apart = track({item("a", 0, 100), item("b", 100, 100), item("c", 300, 10)});
    plan->cut_overlaps(apart);
    EXPECT_EQ(span(apart.items[0]) + " " + span(apart.items[1]) + " " + span(apart.items[2]), "0+100@0 100+100@0 300+10@0");
    EXPECT_EQ(plan->notes.size(), 2u);
}

TEST_F(Fades, OverlapsOfOneOrTwoSamplesUnderLongerFadesAreJoins) {
    struct Case {
        std::int64_t over, fo;
        bool join;
    };
    const Case cases[] = {{1, 4, true}, {1, 3, false}, {2, 5, true}, {2, 4, false}};
    for (const auto& c : cases) {
        plan->notes.clear();
        TrackRec tr = track({item("a", 0, 1000), item("b", 1000 - c.over, 1000)});
        tr.items[0].fout = fade(c.fo);
        plan->cut_overlaps(tr);
        const std::string what = std::to_string(c.over) + " under " + std::to_string(c.fo);
        if (c.join) {
            EXPECT_EQ(span(tr.items[0]) + " " + span(tr.items[1]), "0+" + std::to_string(1000 - c.over) + "@0 " +
                                                                       std::to_string(1000 - c.over) + "+1000@0")
                << what;
            EXPECT_TRUE(tr.items[0].fout) << what;
            EXPECT_FALSE(tr.items[0].xout) << what;
            EXPECT_TRUE(tr.items[1].whole) << what;
            ASSERT_EQ(plan->notes.size(), 1u) << what;
            EXPECT_NE(plan->notes[0].find("track 1 'T': 1 pair(s) of items overlap by 1 or 2 samples"),
                      std::string::npos);
        } else {
            ASSERT_TRUE(tr.items[0].xout) << what;
            EXPECT_EQ(tr.items[0].xout->pre + tr.items[0].xout->post, c.over) << what;
            EXPECT_FALSE(tr.items[1].whole) << what;
        }
    }
    // With the join rule off an overlap of 1 is a crossfade, at b's start, b unchanged.
    EnvVar off("SORVANT_XFMATCH", "0");
    TrackRec tr = track({item("a", 0, 1000), item("b", 999, 1000, 50)});
    tr.items[0].fout = fade(400);
    plan->cut_overlaps(tr);
    EXPECT_EQ(tr.items[0].xout->at, 999);
    EXPECT_EQ(tr.items[0].xout->pre, 0);
    EXPECT_EQ(tr.items[0].xout->post, 1);
    EXPECT_EQ(span(tr.items[1]), "999+1000@50");
}

TEST_F(Fades, CrossfadeShapesComeFromTheFadesAtTheOverlap) {
    struct Case {
        std::optional<ItemFade> fo, fi;
        const char* shape;
        std::vector<std::string> lines;
        std::vector<std::string> notes{};
    };
    const std::string a_at = "track 1 'T', item 'a': ", b_at = "track 1 'T', item 'b': ";
    const std::string one_side = "track 1 'T': items 'a' and 'b' overlap by 100 samples and only ";
    const Case cases[] = {
        // only b has a fade in: the out side from its shape at the curvature negated, and the
        // fade the session gives a is named
        {std::nullopt, fade(100, 1, 0), "eg,0.1365,0.-1365", {},
         {one_side + "'b' fades there (its fade in): written as a crossfade over the overlap, which fades 'a' out as "
                     "well, by the mirror of that fade (the project plays 'a' with no fade there)"}},
        // the mirror: only a has a fade out
        {fade(100, 1, 0), std::nullopt, "eg,0.1365,0.-1365", {},
         {one_side + "'a' fades there (its fade out): written as a crossfade over the overlap, which fades 'b' in as "
                     "well, by the mirror of that fade (the project plays 'b' with no fade there)"}},
        {fade(100, 7), fade(99, 7), "ep,0.0,0.0", {}},
        // two slopes: the incoming side takes the first's
        {fade(100, 7), fade(100, 0), "ep,0.0,0.0",
         {a_at + "the crossfade into 'b': its two sides are of Pro Tools' two slopes (equal power and equal gain) and "
                 "a Pro Tools crossfade has ONE: written with the first's; the incoming side is A DIFFERENT CURVE"}},
        // fades 3 or more samples off the overlap are listed
        {fade(103), fade(400), "eg,0.0,0.0",
         {a_at + "its fade out is 103 samples and the overlap 100: written as a crossfade over the overlap",
          b_at + "its fade in is 400 samples and the overlap 100: written as a crossfade over the overlap"}},
        {fade(102), ItemFade{0, 0, 0, true}, "eg,0.0,0.0", {}},
    };
    for (const auto& c : cases) {
        plan->not_written.clear();
        plan->notes.clear();
        TrackRec tr = track({item("a", 0, 1000), item("b", 900, 1000)});
        tr.items[0].fout = c.fo;
        tr.items[1].fin = c.fi;
        plan->cut_overlaps(tr);
        ASSERT_TRUE(tr.items[0].xout);
        EXPECT_EQ(tr.items[0].xout->shape, c.shape);
        EXPECT_EQ(lines(), c.lines) << c.shape;
        EXPECT_EQ(plan->notes, c.notes) << c.shape;
        EXPECT_FALSE(tr.items[0].fout || tr.items[1].fin);
    }
}

TEST_F(Fades, ALanesOverlapsThatNoPlaylistHoldsAreMovedOff) {
    const TrackRec lane = track({item("d", 1200, 1000), item("a", 0, 1000), item("b", 500, 1000), item("c", 600, 100)});
    auto names = [](const std::vector<ItemRec>& v) {
        std::string s;
        for (const auto& it : v) s += it.asked;
        return s;
    };
    TrackRec left = lane;
    std::vector<ItemRec> moved = plan->spill_overlaps(left);
    EXPECT_EQ(names(left.items) + "/" + names(moved), "abd/c");
    plan->cut_overlaps(left);  // what stays is cut without a refusal
    // With fades off and no hard cuts, every item over the last kept one goes.
    plan->fades = false;
    left = lane;
    moved = plan->spill_overlaps(left);
    EXPECT_EQ(names(left.items) + "/" + names(moved), "ad/bc");
    EXPECT_EQ(span(left.items[1]), "1200+1000@0");
    // A lane none of whose items lies over another is left as it was read.
    TrackRec apart = track({item("d", 1200, 1000), item("a", 0, 1000)});
    EXPECT_TRUE(plan->spill_overlaps(apart).empty());
    EXPECT_EQ(names(apart.items), "da");
}

// ---- the fade plan -------------------------------------------------------------------------------

TEST_F(Fades, FadesThatLeaveNothingOfAClipAreShortened) {
    struct Case {
        std::int64_t n, fin, fout, xin, xtail;
        std::vector<std::string> entries;
        const char* line;
    };
    const Case cases[] = {
        {100, 60, 60, 0, 0, {"in 0 0 49 eg,0.0,0.0", "out 100 50 50 eg,0.0"},
         "its fades (in 60, out 60 samples) leave nothing of an item of 100 samples: written as 49 and 50 (Pro Tools "
         "keeps no clip that its fades cover whole)"},
        {100, 150, 0, 0, 0, {"in 0 0 99 eg,0.0,0.0"}, "its fades (in 150, out 0 samples) leave nothing of an item of 100 samples: written as 99 and 0"},
        {100, 50, 49, 0, 0, {"in 0 0 50 eg,0.0,0.0", "out 100 49 49 eg,0.0"}, ""},
        {100, 10, 10, 40, 59, {"x 100 59 60 ep"},
         "its fades (in 10, out 10 samples) leave nothing of an item of 100 samples beside its crossfade: written as 0 and 0"},
    };
    for (const auto& c : cases) {
        plan->not_written.clear();
        TrackRec tr = track({item("a", 0, c.n)});
        ItemRec& it = tr.items[0];
        if (c.fin) it.fin = fade(c.fin);
        if (c.fout) it.fout = fade(c.fout);
        it.xin = c.xin;
        if (c.xtail) it.xout = XMark{c.n, c.xtail, 1, "ep"};
        plan->plan_fades(tr);
        std::vector<std::string> got;
        for (const auto& f : *tr.fades) got.push_back(entry(f));
        EXPECT_EQ(got, c.entries) << c.n << " " << c.fin << " " << c.fout;
        if (*c.line == 0) {
            EXPECT_TRUE(plan->not_written.empty());
        } else {
            ASSERT_EQ(plan->not_written.size(), 1u);
            EXPECT_EQ(plan->not_written[0].second.substr(0, std::string(c.line).size()), c.line);
            EXPECT_EQ(plan->nw_kind.at(plan->not_written[0]), sorvant::DIFF);
        }
    }
}

// A clip cut where its file ends, 1000 samples of an item whose last `past` play silence in
// REAPER: its fade out keeps its start and is written over the part that has audio, or not at
// all where it lies wholly past the file's end.
TEST_F(Fades, AFadeOutPastTheFilesEndKeepsItsStart) {
    const std::string W = "track 1 'T', item 'a'";
    struct Case {
        const char* what;
        std::int64_t past, fout;
        double shape;
        std::vector<std::string> entries;
        std::string line, note;
        std::int64_t drawn;  // the length of the fade drawn into the gain line, 0 for none
    };
    const std::string wholly = ": its fade out lies wholly in the silence past its file's end, so it changes nothing and "
                               "is not written";
    const Case cases[] = {
        {"wholly past", 300, 200, 0, {}, "", W + wholly, 0},
        {"ending where the file ends", 300, 300, 0, {}, "", W + wholly, 0},
        {"half past", 100, 200, 0, {"out 1000 100 100 eg,0.0"},
         W + ": its fade out of 200 samples runs 100 past its file's end, where REAPER's sound stops at -6.0 dB: "
             "written over the 100 samples that have audio, ending with the clip, it falls to silence there",
         "", 0},
        {"not past", 0, 200, 0, {"out 1000 200 200 eg,0.0"}, "", "", 0},
        {"drawn, half past", 100, 200, 5, {}, "", "", 100},
        {"drawn, wholly past", 200, 200, 5, {}, "", W + wholly, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plan->not_written.clear();
        plan->notes.clear();
        TrackRec tr = track({item("a", 0, 1000)});
        tr.items[0].fout = fade(c.fout, c.shape);
        tr.items[0].past = c.past;
        plan->plan_fades(tr);
        std::vector<std::string> got;
        for (const auto& f : *tr.fades) got.push_back(entry(f));
        EXPECT_EQ(got, c.entries);
        EXPECT_EQ(lines(), c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
        for (const auto& nw : plan->not_written) EXPECT_EQ(plan->nw_kind.at(nw), sorvant::DIFF);
        EXPECT_EQ(plan->notes, c.note.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.note});
        ASSERT_EQ(tr.items[0].cgfades.size(), c.drawn ? 1u : 0u);
        if (c.drawn) {
            // REAPER's S curve from halfway down, where the file ends, to full level.
            const auto& d = tr.items[0].cgfades[0];
            EXPECT_EQ(d.len, c.drawn);
            EXPECT_NEAR(d.rise(0), 0.5, 1e-12);
            EXPECT_NEAR(d.rise(0.5), 0.84375, 1e-12);
            EXPECT_NEAR(d.rise(1), 1, 1e-12);
        }
    }
}

TEST_F(Fades, APlanOfFadesAndCrossfadesInItemOrder) {
    auto crossfaded = [&](std::int64_t blen) {
        TrackRec tr = track({item("b", 750, blen), item("a", 0, 750), item("c", 750 + blen, 750)});
        tr.items[1].fin = fade(100);
        tr.items[1].xout = XMark{750, 250, 250, "ep"};
        tr.items[0].xin = 250;
        tr.items[0].xout = XMark{750 + blen, 250, 250, "eg,0.0,0.0"};
        tr.items[2].xin = 250;
        tr.items[2].fout = fade(100, 1, 0);
        return tr;
    };
    TrackRec tr = crossfaded(600);
    plan->plan_fades(tr);
    std::vector<std::string> got;
    for (const auto& f : *tr.fades) got.push_back(entry(f));
    EXPECT_EQ(got, (std::vector<std::string>{"in 0 0 100 eg,0.0,0.0", "x 750 250 500 ep", "x 1350 250 500 eg,0.0,0.0",
                                             "out 2100 100 100 eg,0.1365"}));
    EXPECT_EQ(plan->nfades, 4);
    EXPECT_TRUE(plan->not_written.empty());

    // Two crossfades that meet inside the middle item.
    tr = crossfaded(500);
    EXPECT_EQ(refusal(tr, &Plan::plan_fades),
              "track 1 'T', item 'b': the crossfades at its two ends would meet inside it (250 and 250 samples on "
              "500): not taught");
    EXPECT_FALSE(tr.fades);
    EXPECT_EQ(plan->nfades, 4);

    // With fades off, nothing.
    plan->fades = false;
    tr = crossfaded(600);
    plan->plan_fades(tr);
    EXPECT_TRUE(tr.fades && tr.fades->empty());
    EXPECT_EQ(plan->nfades, 4);
}

TEST_F(Fades, CurvesProToolsHoldsNoFadeOfAreDrawn) {
    TrackRec tr = track({item("a", 0, 100), item("s", 1000, 100), item("t", 2000, 100)});
    tr.items[0].fin = fade(80, 5, 0);    // REAPER's S: drawn, and takes no room
    tr.items[0].fout = fade(60, 0, 0);
    tr.items[1].fin = fade(80, 5, 0);    // stretched: never drawn
    tr.items[1].slen = 200;
    tr.items[2].fin = ItemFade{0, 5, 0, true};  // automatic: neither drawn nor written
    plan->plan_fades(tr);
    std::vector<std::string> got;
    for (const auto& f : *tr.fades) got.push_back(entry(f));
    EXPECT_EQ(got, (std::vector<std::string>{"out 100 60 60 eg,0.0", "in 1000 0 80 eg,0.0,1.904"}));
    ASSERT_EQ(tr.items[0].cgfades.size(), 1u);
    EXPECT_EQ(tr.items[0].cgfades[0].side, "in");
    EXPECT_EQ(tr.items[0].cgfades[0].len, 80);
    EXPECT_EQ(tr.items[0].cgfades[0].what, "fade in of shape 5, curvature 0");
    EXPECT_NEAR(tr.items[0].cgfades[0].rise(0.25), 0.15625, 1e-12);
    EXPECT_TRUE(tr.items[1].cgfades.empty() && tr.items[2].cgfades.empty());

    EnvVar plain("SORVANT_FADELINE", "0");
    TrackRec again = track({item("a", 0, 100)});
    again.items[0].fin = fade(80, 5, 0);
    plan->plan_fades(again);
    ASSERT_EQ(again.fades->size(), 1u);
    EXPECT_TRUE(again.items[0].cgfades.empty());
}

TEST_F(Fades, CrossfadesOnStretchedClipsCanBeDropped) {
    EnvVar off("SORVANT_XFSTRETCH", "0");
    // A stretched clip before a plain one: its crossfade is dropped; the later clip still keeps
    // the crossfade's samples out of the room of its fades.
    TrackRec tr = track({item("a", 0, 500), item("b", 500, 100)});
    tr.items[0].slen = 1000;
    tr.items[0].xout = XMark{500, 50, 50, "ep"};
    tr.items[1].xin = 50;
    tr.items[1].fout = fade(60);
    plan->plan_fades(tr);
    std::vector<std::string> got;
    for (const auto& f : *tr.fades) got.push_back(entry(f));
    EXPECT_EQ(got, (std::vector<std::string>{"out 600 49 49 eg,0.0"}));
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "track 1 'T', item 'a': its crossfade into the item after it (a crossfade on a clip played "
                           "at another rate was not taught: the two clips meet hard)",
                           "track 1 'T', item 'b': its fades (in 0, out 60 samples) leave nothing of an item of 100 "
                           "samples beside its crossfade: written as 0 and 49 (Pro Tools keeps no clip that its fades "
                           "cover whole)"}));
    EXPECT_TRUE(tr.items[0].xout);  // the record keeps its mark
    // A plain clip before a stretched one that starts at the splice.
    plan->not_written.clear();
    TrackRec st = track({item("a", 0, 500), item("b", 500, 100)});
    st.items[1].slen = 50;
    st.items[0].xout = XMark{500, 50, 50, "ep"};
    st.items[1].xin = 50;
    st.items[1].fout = fade(60);
    plan->plan_fades(st);
    got.clear();
    for (const auto& f : *st.fades) got.push_back(entry(f));
    EXPECT_EQ(got, (std::vector<std::string>{"out 600 60 60 eg,0.0"}));
    EXPECT_EQ(plan->not_written.size(), 1u);
}

TEST_F(Fades, ATrackWhoseOverlapsCannotBeCutKeepsItsItemsAndPlansNoFade) {
    // Refused by the fade planner: the crossfades of the chain meet inside its middle item.
    TrackRec tr = track({item("a", 0, 1000), item("b", 500, 1000), item("c", 1000, 1000)});
    tr.items[0].fin = fade(10);
    plan->fit_playlist(tr);
    EXPECT_EQ(span(tr.items[0]) + " " + span(tr.items[1]) + " " + span(tr.items[2]), "0+1000@0 500+1000@0 1000+1000@0");
    EXPECT_FALSE(tr.items[0].xout);
    EXPECT_TRUE(tr.fades && tr.fades->empty());
    EXPECT_EQ(plan->nfades, 0);
    EXPECT_TRUE(plan->notes.empty());
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "track 1 'T': its overlapping items could not be cut (track 1 'T', item 'b': the "
                           "crossfades at its two ends would meet inside it (250 and 250 samples on 500): not "
                           "taught): of each two that overlap, the later is not written, and no fade or crossfade of "
                           "the track is written"}));
    // The same chain with no fade, and with its items out of place order: each is cut before the
    // refusal and given back whole.
    for (const bool reversed : {false, true}) {
        plan->not_written.clear();
        std::vector<ItemRec> chain = {item("a", 0, 1000), item("b", 500, 1000), item("c", 1000, 1000)};
        if (reversed) std::reverse(chain.begin(), chain.end());
        TrackRec bare = track(chain);
        plan->fit_playlist(bare);
        std::string spans;
        for (const ItemRec& it : bare.items) spans += span(it) + (it.xout || it.xin != 0 ? "x " : " ");
        EXPECT_EQ(spans, reversed ? "1000+1000@0 500+1000@0 0+1000@0 " : "0+1000@0 500+1000@0 1000+1000@0 ")
            << reversed;
        EXPECT_EQ(plan->not_written.size(), 1u) << reversed;
    }
    // Refused by the overlap planner under --no-fades.
    plan->not_written.clear();
    plan->fades = false;
    TrackRec nf = track({item("a", 0, 1000), item("b", 999, 1000)});
    plan->fit_playlist(nf);
    EXPECT_EQ(span(nf.items[1]), "999+1000@0");
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "track 1 'T': its overlapping items could not be cut (track 1 'T': items 'a' (0 to 1000) "
                           "and 'b' (from 999) overlap, and --no-fades was given (--cut-overlaps writes a hard cut in "
                           "the middle of the overlap and lists it)): of each two that overlap, the later is not "
                           "written"}));
    // A track that fits plans as the two passes do.
    plan->not_written.clear();
    plan->fades = true;
    TrackRec ok = track({item("a", 0, 1000), item("b", 900, 1000)});
    plan->fit_playlist(ok);
    ASSERT_EQ(ok.fades->size(), 1u);
    EXPECT_EQ(entry((*ok.fades)[0]), "x 950 50 100 ep");
    EXPECT_EQ(plan->nfades, 1);
}

}  // namespace
