// The clip steps' arguments: the fade tool's FADE arguments of a fade plan, and the fades
// that stand on written clips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sorvant/pipeline/sorvant_convert.hpp"
#include "sorvant/pipeline/sorvant_written.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"

namespace {

using sorvant::FadeRec;

TEST(FadeArguments, OneArgumentAFade) {
    // A crossfade is split at its place: 300 of its 1000 lie before 44100, leaving 1000 - 300 =
    // 700 after it. In and out fades are spelled from their total alone, so the two outs, with a
    // pre of 0 and of 50, give 882 and 50. Shapes pass through unchanged, commas and signs
    // included.
    const std::vector<FadeRec> plan{{"in", 0, 0, 441, "ep"},
                                    {"out", 88200, 0, 882, "eg"},
                                    {"x", 44100, 300, 1000, "ep,0.0,1.5"},
                                    {"out", 100, 50, 50, "eg,0.-1365"}};
    EXPECT_EQ(sorvant::fade_args(plan), (std::vector<std::string>{"in@0+441:ep", "out@88200-882:eg",
                                                                  "x@44100-300+700:ep,0.0,1.5", "out@100-50:eg,0.-1365"}));
}

TEST(FadeArguments, OnlyFadesOfWrittenClipsAreWritten) {
    sorvant_testing::started();
    sorvant_testing::TempDir d;
    auto plan = item_testing::plan_in(d.path(), "");
    sorvant::FileRec f;
    f.path = d / "g.wav";
    f.base = "g.wav";
    f.stem = "g";
    f.channels = 1;
    f.frames = 10000;
    plan->files.set("g", f);
    sorvant::TrackRec tr;
    tr.where = "track 1 'T'";
    auto clip = [](const std::string& label, std::int64_t pos, std::int64_t len) {
        sorvant::ItemRec c;
        c.file = "g", c.label = label, c.pos = pos, c.len = len, c.where = "item " + label;
        return c;
    };
    // B lies inside A and is not written: its fades go with it.
    tr.items = {clip("A", 0, 1000), clip("B", 100, 100), clip("C", 1000, 500), clip("D", 1500, 500)};
    // A ends at 1000 where C starts, and C ends at 1500 where D starts, so both crossfades there
    // join written clips; 0 and 2000 are the outer edges. No clip starts or ends at 1200, inside
    // C, so that crossfade is dropped too.
    tr.fades = std::vector<FadeRec>{{"in", 0, 0, 10, "eg,0.0,0.0"},   {"in", 100, 0, 10, "eg,0.0,0.0"},
                                    {"out", 200, 10, 10, "eg,0.0"},   {"x", 1000, 5, 10, "ep"},
                                    {"x", 1500, 5, 10, "ep"},         {"out", 2000, 10, 10, "eg,0.0"},
                                    {"x", 1200, 5, 10, "ep"}};
    // Kind and place are enough to tell these fades apart, and the comparison also requires them
    // in the plan's order.
    std::vector<std::string> got;
    for (const auto& fr : sorvant::written_fades(*plan, tr)) got.push_back(fr.what + std::to_string(fr.place));
    EXPECT_EQ(got, (std::vector<std::string>{"in0", "x1000", "x1500", "out2000"}));
}

}  // namespace
