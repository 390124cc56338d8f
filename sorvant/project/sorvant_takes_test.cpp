// The alternate playlist planner: the names its playlists take, what a lane whose fades are
// not planned keeps, and the muted items that lie over others.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/text.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"

namespace {

using sorvant::ItemRec;
using sorvant::TrackRec;

// Each clip built here names its file by the key "a", so the plan holds a mono record under that
// key before a test runs.
struct Alts : item_testing::EmptyPlan {
    void SetUp() override {
        EmptyPlan::SetUp();
        sorvant::FileRec r;
        r.path = "/a/a.wav";
        r.base = "a.wav";
        r.stem = "a";
        r.channels = 1;
        r.frames = 48000;
        plan->files.set("a", r);
    }
    // Clips are 1000 long, so two of them overlap when their positions are less than 1000 apart.
    static ItemRec clip(const std::string& where, std::int64_t pos, bool mute = false) {
        ItemRec c;
        c.file = "a";
        c.asked = "A";
        c.pos = pos;
        c.len = 1000;
        c.src = 100;
        c.mute = mute;
        c.where = where;
        return c;
    }
    static TrackRec gtr() {
        TrackRec tr;
        tr.name = "Gtr";
        tr.where = "track 1 'Gtr'";
        return tr;
    }
    // A take lane of the track holding one clip.
    static void lane(TrackRec& tr, std::int64_t pos) {
        // The number is taken before the push, so lanes count from 1. No lane name is set, which
        // makes plan_alts build each playlist's name from the track's.
        TrackRec l = gtr();
        l.lane = static_cast<int>(tr.alt_lanes.size()) + 1;
        l.where = tr.where + ", take lane " + std::to_string(l.lane);
        l.items = {clip(l.where + ", item", pos)};
        l.items[0].fin = sorvant::ItemFade{100, 0, 0, false};
        tr.alt_lanes.push_back(std::move(l));
    }
};

// The search for a free number starts at the playlist's own count. The first tries .01, which is
// taken, and gets .02; the second starts at .02 and gets .03; the third starts at .03 and gets
// .04.
TEST_F(Alts, PlaylistsTakeTheLowestFreeNumbers) {
    TrackRec tr = gtr();
    tr.items = {clip("track 1 'Gtr', item", 0)};
    for (int k = 0; k < 3; ++k) lane(tr, 0);
    std::set<std::string> names{"Gtr", "Gtr.01"};
    plan->plan_alts(tr, names);
    ASSERT_TRUE(tr.alts);
    std::vector<std::string> got;
    for (const auto& a : *tr.alts) got.push_back(a.name);
    EXPECT_EQ(got, (std::vector<std::string>{"Gtr.02", "Gtr.03", "Gtr.04"}));
    EXPECT_TRUE(names.count("Gtr.04"));
    EXPECT_FALSE(tr.alts->at(0).fades.empty()) << "the lane's fade in is planned";
    EXPECT_TRUE(tr.alt_lanes.empty());
}

TEST_F(Alts, PlaylistsOfALongNameFitTheSession) {
    // A track of 254 bytes: each playlist's name cuts the track's on a whole letter to hold its number.
    const std::string ae = common::replace_all(std::string(127, '.'), ".", "\xc3\xa6");
    TrackRec tr = gtr();
    // These are 127 letters of two bytes. Keeping 126 of them leaves 252 bytes, and the three of
    // ".01" make 255; a cut at 253 would split a letter.
    tr.name = ae;
    tr.items = {clip("track 1", 0)};
    for (int k = 0; k < 2; ++k) lane(tr, 0);
    std::set<std::string> names{ae};
    plan->plan_alts(tr, names);
    ASSERT_TRUE(tr.alts);
    std::vector<std::string> got;
    for (const auto& a : *tr.alts) got.push_back(a.name);
    EXPECT_EQ(got, (std::vector<std::string>{ae.substr(0, 252) + ".01", ae.substr(0, 252) + ".02"}));
}

TEST_F(Alts, ALaneWhoseFadesAreNotPlannedKeepsItsClips) {
    // With the switch off, plan_alts throws inside its inner try. The catch there empties only the
    // fades, so the lane still goes on to be named and made a playlist.
    sorvant_testing::EnvVar off("SORVANT_ALTFADES", "0");
    TrackRec tr = gtr();
    tr.items = {clip("track 1 'Gtr', item", 0)};
    lane(tr, 0);
    std::set<std::string> names{"Gtr"};
    plan->plan_alts(tr, names);
    ASSERT_TRUE(tr.alts);
    EXPECT_EQ(tr.alts->at(0).items.size(), 1u);
    EXPECT_TRUE(tr.alts->at(0).fades.empty());
    ASSERT_EQ(plan->not_written.size(), 1u);
    EXPECT_EQ(plan->not_written[0],
              (sorvant::NotWritten{"track 1 'Gtr', take lane 1", "the fades of the items on this lane (SORVANT_ALTFADES=0): "
                                                                 "not written on its alternate playlist"}));
}

TEST_F(Alts, MutedItemsOverOthersGoToLanes) {
    // Three muted items, the first and third apart, the second over both, and one over nothing.
    TrackRec tr = gtr();
    // m3 spans 1500 to 2500 and meets only m2, which is muted too: a muted neighbour counts. In
    // place order m1 opens lane 1, m2 at 900 runs into it and opens lane 2, and m3 starts after m1
    // ends, so it returns to lane 1.
    tr.items = {clip("open", 0), clip("m1", 0, true), clip("m2", 900, true), clip("m3", 1500, true),
                clip("alone", 5000, true)};
    plan->muted_lanes(tr);
    // "open" stays because it is not muted, "alone" because it lies over nothing.
    ASSERT_EQ(tr.items.size(), 2u);
    EXPECT_EQ(tr.items[1].where, "alone");
    ASSERT_EQ(tr.alt_lanes.size(), 2u);
    EXPECT_EQ(tr.alt_lanes[0].where, "track 1 'Gtr', its muted items' lane 1");
    ASSERT_EQ(tr.alt_lanes[0].items.size(), 2u);
    EXPECT_EQ(tr.alt_lanes[0].items[1].where, "m3");
    EXPECT_EQ(tr.alt_lanes[1].items.at(0).where, "m2");
    EXPECT_EQ(plan->notes.size(), 3u);

    // With this switch off the muted item still leaves the track, but gets a not-written line in
    // place of a lane. The first call added only notes, so that line is the sole one.
    sorvant_testing::EnvVar off("SORVANT_MUTEALT", "0");
    TrackRec left = gtr();
    left.items = {clip("open", 0), clip("m1", 0, true)};
    plan->muted_lanes(left);
    EXPECT_TRUE(left.alt_lanes.empty());
    ASSERT_EQ(plan->not_written.size(), 1u);
    EXPECT_EQ(plan->not_written[0].first, "m1");
}

}  // namespace
