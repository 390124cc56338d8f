// The stock EQ and dynamics readers: ReaEQ, ReaComp and ReaGate blocks of a chain read into
// insert records with their flags, wet/dry mix, envelopes, plans and detector input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sorvant/project/sorvant.hpp"
#include "sorvant/project/sorvant_reading.hpp"
#include "sorvant/testing/sorvant_reader_testing.hpp"
#include "sorvant/testing/stockfx_testing.hpp"

namespace {

using namespace sorvant;
using namespace reader_testing;
using namespace stockfx_testing;
using Strs = std::vector<std::string>;

struct StockReaders : ::testing::Test {
    void SetUp() override {
        sorvant_testing::started();
    }
    // The chain's plug-in blocks on track 1 read once more by their reader, after the track
    // reader annotated them.
    std::vector<Insert> read(const std::string& chain) {
        plan = plan_of(track("    NAME Kick\n    <FXCHAIN\n" + chain + "    >\n"));
        std::vector<Insert> out;
        for (const NodePtr& x : plan->track_nodes.at(1)->children("FXCHAIN").at(0)->kids) {
            if (x->tag != "VST") continue;
            const std::string label = x->args.at(0);
            if (label.find("ReaEQ") != std::string::npos) out.push_back(plan->read_reaeq(*x, label));
            else out.push_back(plan->read_reacomp(*x, label, label.find("ReaGate") != std::string::npos));
        }
        return out;
    }
    Insert one(const std::string& chain) {
        auto v = read(chain);
        EXPECT_EQ(v.size(), 1u);
        return v.empty() ? Insert{} : v[0];
    }
    std::unique_ptr<Plan> plan;
};

const std::string EMPTY_VST = "      <VST \"VST: ReaComp (Cockos)\" reacomp.dll 0\n      >\n";
const std::string ENV = "      <PARMENV 0 0 1 0.5\n        PT 0 0.5\n      >\n";

// The raw values of a ReaComp at its defaults with one value changed.
reacomp2dyn3::Raw comp_with(std::size_t i, double v) {
    auto r = reacomp2dyn3::defaults();
    r[i] = v;
    return r;
}

TEST_F(StockReaders, ReaEqPlannedTwice) {
    // One sounding band: the 7-Band plan kept, the 1-Band one under "one".
    Insert q = one(reaeq({bell(1000, 3)}));
    EXPECT_EQ(q.plug, "");
    EXPECT_EQ(q.label, "VST: ReaEQ (Cockos)");
    EXPECT_FALSE(q.why);
    ASSERT_EQ(q.eqs.size(), 1u);
    EXPECT_FALSE(reading::number_at(q.eqs[0], "__plug"));
    EXPECT_TRUE(reading::number_at(q.eqs[0], "d_frq3"));  // LMF, the first bell slot
    EXPECT_EQ(q.fits.size(), 1u);
    ASSERT_TRUE(q.one);
    ASSERT_EQ(q.one->eqs.size(), 1u);
    EXPECT_EQ(q.one->eqs[0].at(0), (std::pair<std::string, addinsert::Value>{"__plug", common::Bytes("EQ1")}));
    EXPECT_EQ(reading::number_at(q.one->eqs[0], "l_type"), 3.0);
    // Two sounding bands: no 1-Band.
    EXPECT_FALSE(one(reaeq({bell(1000, 3), bell(4000, -2)})).one);
    // Four bells at 100 to 400 Hz: LMF, MF and LF of one EQ3, the fourth on a second one's LMF.
    q = one(reaeq({bell(100, 3), bell(200, 3), bell(300, 3), bell(400, 3)}));
    ASSERT_EQ(q.eqs.size(), 2u);
    EXPECT_EQ(reading::number_at(q.eqs[0], "d_frq3").value_or(0), 100);
    EXPECT_EQ(reading::number_at(q.eqs[0], "d_frq4").value_or(0), 200);
    EXPECT_EQ(reading::number_at(q.eqs[0], "d_frq2").value_or(0), 300);
    EXPECT_EQ(reading::number_at(q.eqs[1], "d_frq3").value_or(0), 400);
    // Every band off: nothing to write, and no reason either; the off bands named.
    q = one(reaeq({{8, false, 1000, 3, 1}}));
    EXPECT_FALSE(q.why);
    EXPECT_TRUE(q.eqs.empty());
    EXPECT_EQ(q.notes.size(), 1u);
    // A global gain beyond ten EQ3 output gains: the rest named as not written.
    q = one(reaeq({}, 70));
    EXPECT_EQ(q.eqs.size(), 10u);
    ASSERT_EQ(q.notes.size(), 1u);
    EXPECT_FALSE(nt_kind(q.notes[0]));
}

TEST_F(StockReaders, FrameOfFlagsMixAndEnvelopes) {
    struct Case {
        std::string what, before, after;
        std::set<std::string> flags;
        std::optional<std::string> why;
        int envs;
    } cases[] = {
        {"no BYPASS line", "", "", {}, std::nullopt, 0},
        {"bypassed", "1 0", "", {"bypass"}, std::nullopt, 0},
        {"offline", "0 1", "", {"inactive"}, std::nullopt, 0},
        {"both, a first field of 00", "00 1", "", {"bypass", "inactive"}, std::nullopt, 0},
        {"WET 1", "0 0", "      WET 1\n", {}, std::nullopt, 0},
        {"WET within 1e-9 of 1", "0 0", "      WET 1.0000000005\n", {}, std::nullopt, 0},
        {"WET 0.999, bypassed", "1 0", "      WET 0.999\n" + ENV, {"bypass"},
         "its wet/dry mix is 0.999, and Dyn3 has none", 0},
        {"two envelopes", "0 0", ENV + ENV, {}, std::nullopt, 2},
    };
    for (const auto& c : cases) {
        std::string block = reacomp(reacomp2dyn3::defaults(), false, c.before.empty() ? "0 0 0" : c.before);
        if (c.before.empty()) block = block.substr(block.find('\n') + 1);
        const Insert q = one(block + c.after);
        EXPECT_EQ(q.plug, "COMP") << c.what;
        EXPECT_EQ(q.flags, c.flags) << c.what;
        EXPECT_EQ(q.why, c.why) << c.what;
        EXPECT_EQ(q.envs, c.envs) << c.what;
        EXPECT_EQ(q.envnodes.size(), static_cast<std::size_t>(c.envs)) << c.what;
        EXPECT_EQ(q.eqs.size(), c.why ? 0u : 1u) << c.what;
        EXPECT_EQ(q.keyk.has_value(), !c.why) << c.what;
    }
    // The EQ's own mix sentence.
    EXPECT_EQ(one(reaeq({bell(1000, 3)}) + "      WET 0.5 0\n").why, "its wet/dry mix is 0.5, and EQ3 has none");
}

TEST_F(StockReaders, StatesNotRead) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::string what, chain, why;
    } cases[] = {
        {"no state lines, bypassed and offline", "      BYPASS 1 1\n" + EMPTY_VST + ENV,
         "its saved state is not base64 with a header REAPER writes (no lines)"},
        {"a ReaComp value not a number", reacomp(comp_with(3, nan)),
         "its parameter 3 holds NaN, not a number Dyn3 can take"},
        {"a ReaGate value infinite", reacomp(comp_with(0, std::numeric_limits<float>::infinity()), true),
         "its parameter 0 holds an infinity, not a number Dyn3 can take"},
        {"a ReaEQ state under 8 bytes", reaeq2eq3::vst_block(common::Bytes("\x21\0\0", 3), "      ", "", "1 0 0"),
         "its state is 3 bytes, too short for ReaEQ's version and band count"},
    };
    for (const auto& c : cases) {
        const Insert q = one(c.chain);
        EXPECT_EQ(q.why, "its settings were not read (" + c.why + ")") << c.what;
        EXPECT_TRUE(q.flags.empty()) << c.what;
        EXPECT_EQ(q.envs, 0) << c.what;
        EXPECT_TRUE(q.envnodes.empty()) << c.what;
        EXPECT_TRUE(q.eqs.empty()) << c.what;
    }
}

TEST_F(StockReaders, DetectorInput) {
    struct Case {
        std::string what;
        bool gate;
        std::size_t at;
        double raw;
        std::optional<int> keyk, keypair;
    } cases[] = {
        {"a ReaComp at its main input", false, 8, 0.0, 0, std::nullopt},
        {"a ReaComp at its key pins", false, 8, 2.0 / 1084, 2, 2},
        {"a ReaComp at both", false, 8, 1.0 / 1084, 1, std::nullopt},
        {"a ReaGate's detector is raw value 7", true, 7, 2.0 / 1084, 2, 2},
        {"a ReaGate's raw value 8 is not its detector", true, 8, 2.0 / 1084, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        auto raw = c.gate ? reacomp2dyn3::gate_defaults() : reacomp2dyn3::defaults();
        raw[c.at] = c.raw;
        const Insert q = one(reacomp(raw, c.gate));
        EXPECT_EQ(q.plug, c.gate ? "GATE" : "COMP") << c.what;
        EXPECT_EQ(q.keyk, c.keyk) << c.what;
        EXPECT_EQ(q.keypair, c.keypair) << c.what;
        // The key note is among the plan's notes wherever the detector is not the track's own.
        const bool noted = std::find(q.notes.begin(), q.notes.end(), reacomp2dyn3::KEY_NOTE) != q.notes.end();
        EXPECT_EQ(noted, c.keyk != 0) << c.what;
    }
}

TEST_F(StockReaders, ChainWalkSendsStockPluginsToTheirReaders) {
    read(reaeq({bell(1000, 3)}) + reacomp(reacomp2dyn3::defaults()) + reacomp(reacomp2dyn3::gate_defaults(), true));
    const auto& recs = plan->tracks.at(0).reaeq;
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0].plug, "");
    EXPECT_EQ(recs[1].plug, "COMP");
    EXPECT_EQ(recs[2].plug, "GATE");
    for (const auto& q : recs) EXPECT_FALSE(q.why) << q.label;
    for (const auto& [where, what] : plan->not_written) EXPECT_EQ(what.find(": NOT written"), std::string::npos) << what;
}

}  // namespace
