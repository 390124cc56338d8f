// The insert step of the pipeline: the planned inserts of the tracks, a stock EQ3 and a
// placeholder of its own type, written into the session and read back; no insert planned, no
// run of the insert tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "common/files.hpp"
#include "sorvant/pipeline/sorvant_convert.hpp"
#include "sorvant/testing/pipeline_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "sorvant/plugins/addinsert.hpp"

namespace {

using common::Bytes;
using namespace sorvant;
using namespace sorvant_testing;

Bytes u32(std::uint32_t v) {
    Bytes b;
    for (int k = 0; k < 4; ++k) b += static_cast<char>((v >> (8 * k)) & 0xff);
    return b;
}
Bytes str(const Bytes& s) { return u32(static_cast<std::uint32_t>(s.size())) + s; }

// A mono type entry (0x1017) of an invented plug-in, as a session holds it.
Bytes type_entry(const Bytes& name) {
    const Bytes body = Bytes("\x17\x10\x03", 3) + str(name) + "bmiNrmSZrmSZ" + Bytes("\x01\x00\x01\x00\x00\x00\x00", 7) +
                       str("com.example.zephyr") + Bytes(4, '\0') + u32(1) + u32(1);
    return Bytes("\x5a\x09\x00", 3) + u32(static_cast<std::uint32_t>(body.size())) + body;
}

struct InsertSteps : PipelineSteps {
    PlanPtr plan_of(const std::vector<std::pair<std::string, int>>& tracks) { return tracks_plan(d / "song.rpp", tracks); }
};

TEST_F(InsertSteps, StockAndPlaceholderInsertsWrittenInChainOrder) {
    PlanPtr plan = plan_of({{"Gtr", 1}, {"Keys", 2}});
    const Bytes state = "a placeholder's own state, 40 bytes long";
    const addinsert::Values placeholder = {{"__state", state},
                                           {"__type", type_entry("Zephyr Smear")},
                                           {"__file", std::monostate{}},
                                           {"__shown", Bytes("Zephyr Smear")}};
    plan->tracks[0].eq3 = std::make_shared<std::vector<PlannedInsert>>(std::vector<PlannedInsert>{
        {"TAUGHT", placeholder, {"inactive"}}, {"EQ3", {{"d_gai2", 3.0}}, {"bypass"}}});
    plan->tracks[1].eq3 = std::make_shared<std::vector<PlannedInsert>>(std::vector<PlannedInsert>{{"EQ3", {}, {}}});
    const Converted c = convert_in(plan);
    const auto logged = [&](const std::string& start) {
        return std::count_if(c.mix_log.begin(), c.mix_log.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
    };
    EXPECT_EQ(logged("addinsert: insert a of 'Gtr': the empty member replaced by Pro Tools' own Zephyr Smear insert, made INACTIVE"), 1);
    EXPECT_EQ(logged("addinsert: insert b of 'Gtr': the empty member replaced by Pro Tools' own EQ3 7-Band insert, BYPASSED"), 1);
    EXPECT_EQ(logged("addinsert: insert a of 'Keys': the empty member replaced by Pro Tools' own stereo EQ3 7-Band insert"), 1);

    const auto back = addinsert::read(common::read_file(d / "Song/Song.zud"));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].track, Bytes("Gtr"));
    EXPECT_EQ(back[0].type_name, Bytes("Zephyr Smear"));
    EXPECT_TRUE(back[0].inactive);
    EXPECT_FALSE(back[0].values);
    EXPECT_EQ(back[1].type_name, Bytes("EQ3 7-Band"));
    EXPECT_TRUE(back[1].bypassed);
    EXPECT_EQ(back[2].track, Bytes("Keys"));
    EXPECT_EQ(back[2].state_ids, Bytes("Digi47e37esr"));
}

TEST_F(InsertSteps, NoInsertPlannedNoRun) {
    int runs = 0;
    // A plan whose run counts the insert step's runs.
    auto counted = [&] {
        PlanPtr p = plan_of({{"Gtr", 1}});
        p->run->insert_tool = [&runs, kept = p->run->insert_tool](common::BytesView raw,
                                                                   const std::vector<addinsert::Want>& w,
                                                                   const std::string& dir) {
            ++runs;
            return kept(raw, w, dir);
        };
        return p;
    };
    PlanPtr plan = counted();
    plan->tracks[0].eq3 = std::make_shared<std::vector<PlannedInsert>>();
    convert_in(plan, "None");
    EXPECT_EQ(runs, 0);
    plan = counted();
    plan->tracks[0].eq3 = std::make_shared<std::vector<PlannedInsert>>(std::vector<PlannedInsert>{{"GATE", {}, {}}});
    convert_in(plan, "One");
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(addinsert::read(common::read_file(d / "None/None.zud")).empty());
}

}  // namespace
