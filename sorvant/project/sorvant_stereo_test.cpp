// Stereo pairs: which x.L and x.R items become one stereo clip, which halves are refused and
// which stay ordinary clips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sorvant/project/sorvant.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"

namespace {

using sorvant::ItemRec;
using sorvant::TrackRec;

// Registers the files with their frame counts, since pairing two mono files looks their lengths up
// in the plan.
struct Pairs : item_testing::EmptyPlan {
    void SetUp() override {
        EmptyPlan::SetUp();
        for (const char* f : {"st", "l", "r", "short"}) {
            sorvant::FileRec rec;
            rec.path = std::string("/a/") + f + ".wav";
            rec.frames = std::string(f) == "short" ? 500 : 1000;
            plan->files[f] = rec;
        }
    }
    // An item of a file ("st" is two-channel, the others mono) at pos with take pan tpan.
    static ItemRec half(const std::string& name, const std::string& file, double tpan, std::int64_t pos = 0,
                        std::int64_t src = 0) {
        ItemRec c;
        c.asked = name;
        c.file = file;
        c.channels = file == "st" ? 2 : 1;
        c.tpan = tpan;
        c.pos = pos;
        // The item length is 1000 even for "short", whose file has 500 frames, so that case
        // differs in file length alone and not in place.
        c.len = 1000;
        c.src = src;
        c.where = "track 1 'T', item '" + name + "'";
        return c;
    }
    // The clips after pairing, "name:channels" each, or the refusal.
    std::string paired(std::vector<ItemRec> items, bool refuse = true) {
        // Clips and refusals both come back as text, so one table can hold either outcome. A
        // trailing "s" marks a clip made of two mono files: "x:2s".
        TrackRec tr;
        tr.where = "track 1 'T'";
        tr.items = std::move(items);
        try {
            plan->pair_stereo(tr, refuse);
        } catch (const sorvant::Refuse& e) {
            return e.what();
        }
        std::string s;
        for (const ItemRec& it : tr.items)
            s += (s.empty() ? "" : " ") + it.asked + ":" + std::to_string(it.channels) + (it.split ? "s" : "");
        return s;
    }
};

// The pan is +1 although the name ends in .L: this is the half panned against its name.
constexpr const char* LONE_L =
    "track 1 'T', item 'x.L': it looks like one half of a stereo pair (a two-channel file, a name ending in .L, take "
    "pan +1) and the other half is not at its place: one channel of a stereo file alone was not taught";
constexpr const char* LONE_R =
    "track 1 'T', item 'x.R': it looks like one half of a stereo pair (a two-channel file, a name ending in .R, take "
    "pan +1) and the other half is not at its place: one channel of a stereo file alone was not taught";

TEST_F(Pairs, HalvesAtOnePlaceBecomeOneClip) {
    struct Case {
        const char* what;
        std::vector<ItemRec> items;
        std::string want;
    };
    // Order matters in several rows. With x.R ahead of x.L the clip still lands after "a"; of
    // three halves the first x.R takes the only x.L, so the second is refused; x.L at 0.5 is no
    // half and passes, leaving x.R without a mate.
    const Case cases[] = {
        {"x.L and x.R of one stereo file", {half("a", "l", 0), half("x.R", "st", 1), half("x.L", "st", -1)},
         "a:1 x:2"},
        {"x.L panned against its name", {half("x.L", "st", 1), half("x.R", "st", 1)}, LONE_L},
        {"one sample apart", {half("x.L", "st", -1), half("x.R", "st", 1, 1)},
         "track 1 'T', item 'x.L': it looks like one half of a stereo pair (a two-channel file, a name ending in .L, "
         "take pan -1) and the other half is not at its place: one channel of a stereo file alone was not taught"},
        {"x.L at half pan stays, x.R beside it refused", {half("x.L", "st", 0.5), half("x.R", "st", 1)}, LONE_R},
        {"lower-case suffix", {half("x.l", "st", -1)}, "x.l:2"},
        {"three halves", {half("x.L", "st", -1), half("x.R", "st", 1), half("x.R", "st", 1)}, LONE_R},
        {"two mono files", {half("x.L", "l", -1), half("x.R", "r", 1)}, "x:2s"},
        {"mono files of different length", {half("x.L", "l", -1), half("x.R", "short", 1)}, "x.L:1 x.R:1"},
        {"one mono file twice", {half("x.L", "l", -1), half("x.R", "l", 1)}, "x.L:1 x.R:1"},
    };
    for (const Case& c : cases) EXPECT_EQ(paired(c.items), c.want) << c.what;

    // The table above needs the switch on, so it is turned off only afterwards. The pair that gave
    // "x:2s" then stays two mono clips.
    sorvant_testing::EnvVar off("SORVANT_SPLIT", "0");
    EXPECT_EQ(paired({half("x.L", "l", -1), half("x.R", "r", 1)}), "x.L:1 x.R:1");
}

TEST_F(Pairs, MergedClipKeepsTheFirstHalfs) {
    ItemRec r = half("x.R", "st", 1), l = half("x.L", "st", -1);
    r.gain = -3.0;
    l.mute = true;
    r.ara = sorvant::AraRef{"{G}", "x"};
    TrackRec tr;
    tr.items = {r, l};
    plan->pair_stereo(tr);
    ASSERT_EQ(tr.items.size(), 1u);
    EXPECT_EQ(tr.items[0].gain, -3.0);
    EXPECT_FALSE(tr.items[0].mute);
    EXPECT_EQ(tr.items[0].tpan, 0.0);
    // The merged clip loses the take plug-ins that x.R carried, and the loss is reported once,
    // under the `where` of x.R because the clip was copied from it.
    EXPECT_FALSE(tr.items[0].ara);
    ASSERT_EQ(plan->not_written.size(), 1u);
    EXPECT_EQ(plan->not_written[0].first, "track 1 'T', item 'x.R'");
    EXPECT_NE(plan->not_written[0].second.find("take plug-ins (Melodyne, NOT written on the two halves"),
              std::string::npos);
}

// The track reader's form: a lone half is told as not written, the rest of the track stays.
TEST_F(Pairs, LoneHalfIsNotWrittenWithoutRefusing) {
    // With refusing off, the lone half drops out of the track while "a" remains.
    EXPECT_EQ(paired({half("a", "l", 0), half("x.R", "st", 1)}, false), "a:1");
    ASSERT_EQ(plan->not_written.size(), 1u);
    // Place and reason are stored apart here; joined with ": " they equal the text the refusing
    // form throws, so both forms are held to one sentence.
    EXPECT_EQ(plan->not_written[0].first + ": " + plan->not_written[0].second, LONE_R);
}

}  // namespace
