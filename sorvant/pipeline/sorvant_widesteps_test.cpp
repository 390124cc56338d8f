// The widened-track step: the two knobs of a mono track that an insert of two outputs makes
// stereo are written into its strip; a widened track that is not a mono audio track, or whose
// pans are not a mono strip's, stops the conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "common/files.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/pipeline/sorvant_convert.hpp"
#include "sorvant/session/stripvalues.hpp"
#include "sorvant/testing/pipeline_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "sorvant/writers/routing/addsend.hpp"

namespace {

using common::Bytes;
using namespace sorvant;
using namespace sorvant_testing;

// The (pan, panr) places of the named track's strip in a stored session.
std::pair<int, int> knobs_of(const Bytes& stored, const std::string& name) {
    const ptxtree::TreePtr tree = ptxtree::tree_of(stored);
    const addsend::Tracks T = addsend::read_tracks(*tree);
    for (std::size_t i = 0; i < T.tracks.size(); ++i)
        if (T.tracks[i].name == Bytes(name)) {
            const stripvalues::Places F = stripvalues::strip_fields(*T.strips[i], "track", std::vector<std::string>{"pan", "panr"});
            return {stripvalues::read_value(F, "pan", "track"), stripvalues::read_value(F, "panr", "track")};
        }
    ADD_FAILURE() << "no track " << name;
    return {};
}

struct WidenedSteps : PipelineSteps {
    PlanPtr plan_of(const std::vector<std::pair<std::string, int>>& tracks) { return tracks_plan(d / "song.rpp", tracks); }
    std::string refusal(const PlanPtr& plan, const std::string& name) {
        try {
            convert_in(plan, name);
        } catch (const Refuse& r) {
            return r.what();
        }
        return "";
    }
};

Bytes u32(std::uint32_t v) {
    Bytes b;
    for (int k = 0; k < 4; ++k) b += static_cast<char>((v >> (8 * k)) & 0xff);
    return b;
}
Bytes str(const Bytes& s) { return u32(static_cast<std::uint32_t>(s.size())) + s; }

// The type entry of an invented plug-in of one input and two outputs, as a session holds it.
Bytes widening_type() {
    const Bytes body = Bytes("\x17\x10\x03", 3) + str("Zephyr Spread") + "bmiNrmSZrmSW" +
                       Bytes("\x01\x00\x01\x00\x00\x00\x00", 7) + str("com.example.zephyr") + Bytes(4, '\0') + u32(1) +
                       u32(2);
    return Bytes("\x5a\x09\x00", 3) + u32(static_cast<std::uint32_t>(body.size())) + body;
}

TEST_F(WidenedSteps, TheKnobsOfEachWidenedTrackAreWritten) {
    PlanPtr plan = plan_of({{"Pad", 1}, {"Lead", 1}, {"Bass", 1}});
    plan->tracks[0].widened = true;
    plan->tracks[0].wide_knobs = std::make_pair(-50, 40);
    plan->tracks[1].widened = true;  // hard left and right where it holds none
    // Pad's insert of two outputs, and its send, a stereo send at the track's knobs.
    plan->tracks[0].eq3 = std::make_shared<std::vector<PlannedInsert>>(std::vector<PlannedInsert>{
        {"TAUGHT",
         {{"__state", Bytes("its own state")}, {"__type", widening_type()}, {"__file", std::monostate{}},
          {"__shown", Bytes("Zephyr Spread")}},
         {}}});
    AuxRec a;
    a.name = "Verb";
    a.n = 4;
    SendEntry s;
    s.track = "Pad";
    s.level = -60;
    s.knobs = {-50, 40};
    a.sends = {s};
    plan->auxes = {a};
    const Converted c = convert_in(plan);
    EXPECT_NE(std::find(c.mix_log.begin(), c.mix_log.end(),
                        "track 'Pad': a mono strip after an insert of two outputs: pan knobs -50 and 40"),
              c.mix_log.end());
    EXPECT_NE(std::find(c.mix_log.begin(), c.mix_log.end(),
                        "track 'Lead': a mono strip after an insert of two outputs: pan knobs -100 and 100"),
              c.mix_log.end());
    const Bytes stored = common::read_file(d / "Song/Song.zud");
    EXPECT_EQ(knobs_of(stored, "Pad"), std::make_pair(-50, 40));
    EXPECT_EQ(knobs_of(stored, "Lead"), std::make_pair(-100, 100));
    EXPECT_EQ(knobs_of(stored, "Bass"), std::make_pair(0, 0));
}

TEST_F(WidenedSteps, AWidenedTrackThatIsNoMonoStripStopsTheConversion) {
    PlanPtr stereo = plan_of({{"Keys", 2}});
    stereo->tracks[0].widened = true;
    EXPECT_EQ(refusal(stereo, "Stereo"), "b'Keys' is not a mono audio track: its insert was to make it stereo");
    PlanPtr panned = plan_of({{"Pad", 1}});
    panned->tracks[0].widened = true;
    panned->tracks[0].mix.pan = 30;
    EXPECT_EQ(refusal(panned, "Panned"), "b'Pad' does not hold a mono strip's pans, 0 and 0");
}

}  // namespace
