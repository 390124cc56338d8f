// Plug-in lanes planned from REAPER's envelopes: the Bypass envelope as the Master Bypass lane
// and its switches, Wet and Delta named, the parameter envelopes as lanes of the plug-in's
// controls with their gates, checks, steps and ticks; and the parameter name list.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "common/juceid.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/testing/sorvant_reader_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "sorvant/plugins/laneids.hpp"

namespace {

using namespace sorvant;
using namespace reader_testing;
using sorvant_testing::EnvVar;
using common::Bytes;
using Pts = std::vector<std::pair<std::int64_t, double>>;

// Wraps the text of one envelope in a minimal project, so that the tests get their nodes from the
// real parser. The text must end with a line break, since the closing ">" of the project follows
// it directly.
NodePtr env(const std::string& text) {
    auto root = parse_rpp("<REAPER_PROJECT 0.1 \"7.0\" 0\n" + text + ">\n");
    return root->kids.at(0);
}

// Each test gets its own fixture and so its own plan. The members are built before SetUp runs,
// which means the variable is already set when the plan is made; plan is declared last and
// therefore goes first, while the variable still stands.
struct Lanes : ::testing::Test {
    void SetUp() override {
        sorvant_testing::started();
        plan = plan_of("");
    }
    SwitchesKept kept;
    EnvVar off{"SORVANT_PTCONTROLS_OFF", "1"};
    std::unique_ptr<Plan> plan;
};

// Keeps envs equal to the number of nodes, as host_envs is expected to lower both together when it
// takes an envelope out.
Insert entry(const std::vector<std::string>& envs, const std::string& label = "VST: Moving") {
    Insert q;
    q.plug = "TAUGHT";
    q.label = label;
    for (const auto& e : envs) q.envnodes.push_back(env(e));
    q.envs = static_cast<int>(envs.size());
    return q;
}

// ---- host envelopes ------------------------------------------------------------------------

TEST_F(Lanes, HostEnvelopesTakenOut) {
    // Three of REAPER's own envelopes and one parameter of the plug-in, mixed, to show that
    // host_envs tells them apart by the word after the colon and leaves the parameter for
    // plan_lanes.
    Insert q = entry({"<PARMENV 3:wet 0 1 0.5\n>\n", "<PARMENV 24:bypass 0 1 0\nPT 0 0\nPT 1 1\n>\n",
                      "<PARMENV 25:delta 0 1 0\n>\n", "<PARMENV 1 0 1 0.5\nPT 0 0.2\n>\n"});
    const auto byp = plan->host_envs(q, "track 1 'T'", false);
    EXPECT_EQ(whats(*plan), (std::vector<std::string>{
                                "plug-in VST: Moving: its Wet envelope is NOT written: it is REAPER's own wet/dry mix of "
                                "the plug-in, which a Pro Tools insert has no control for",
                                "plug-in VST: Moving: its Delta envelope is NOT written: it is REAPER's own Delta (what "
                                "the plug-in adds, heard alone) of the plug-in, which a Pro Tools insert has no control for",
                            }));
    // The three host envelopes are gone from the count and from the nodes alike, though Wet and
    // Delta were only reported and not written.
    EXPECT_EQ(q.envs, 1);
    ASSERT_EQ(q.envnodes.size(), 1u);
    EXPECT_EQ(q.envnodes[0]->args[0], "1");
    ASSERT_TRUE(byp);
    // One straight switch at 0.5 s.
    EXPECT_EQ(byp->lane, (plugauto::LaneTerms{"Master Bypass", 1, "MasterBypassID", Plan::BYP_OFF,
                                              Pts{{23999, Plan::BYP_OFF}, {24000, Plan::BYP_ON}}, false}));
    EXPECT_EQ(byp->switches, 1);
    EXPECT_EQ(plugauto::value(Plan::BYP_ON), 1);
    EXPECT_EQ(plugauto::value(Plan::BYP_OFF), 0);

    // With SORVANT_BYPENV at 0 host_envs touches nothing: even the Wet envelope stays in the
    // insert and in its count.
    EnvVar no("SORVANT_BYPENV", "0");
    Insert r = entry({"<PARMENV 3:wet 0 1 0.5\n>\n"});
    EXPECT_FALSE(plan->host_envs(r, "w", false));
    EXPECT_EQ(r.envnodes.size(), 1u);
    EXPECT_EQ(r.envs, 1);
}

// Each case gives the points and what they must turn into: the value at the start, the
// breakpoints, the number of switches and the number of curved segments. Only the returned lane is
// compared, so one plan can serve all the cases.
TEST_F(Lanes, BypassSwitches) {
    struct Case {
        const char* what;
        std::string pts;
        double init;
        Pts lane;
        int switches, curved;
    };
    const double ON = Plan::BYP_ON, OFF = Plan::BYP_OFF;
    // The third field of a point is its shape. Shape 1 holds its value up to the next point, so 0
    // at 1 s switches at 3 s, sample 144000. Shape 2 is taken as a straight line, so 0 at 1 s and
    // 1 at 3 s cross at 2 s, sample 96000, and the segment counts as curved. In the fifth case the
    // switch at sample 0 is counted but leaves no breakpoint, only the start value; the line then
    // crosses at 1 s and steps back at 2 s, three switches in all.
    const std::vector<Case> cases = {
        {"one point at 1", "PT 0 1\n", ON, {}, 0, 0},
        {"square: the switch at the next point", "PT 1 0 1\nPT 3 1\n", OFF, {{143999, OFF}, {144000, ON}}, 1, 0},
        {"curved: where the straight line crosses", "PT 1 0 2\nPT 3 1\n", OFF, {{95999, OFF}, {96000, ON}}, 1, 1},
        {"a step at one time", "PT 0 0\nPT 1 0\nPT 1 1\n", OFF, {{47999, OFF}, {48000, ON}}, 1, 0},
        {"a switch at sample 0 sets the start", "PT 0 1\nPT 0 0\nPT 2 1 1\nPT 2 0\n", OFF,
         {{47999, OFF}, {48000, ON}, {95999, ON}, {96000, OFF}}, 3, 0},
        {"switches one sample apart", "PT 0.5 0 1\nPT 1 1 1\nPT 1.0000208333 0\n", OFF,
         {{47999, OFF}, {48000, ON}, {48001, OFF}}, 2, 0},
    };
    for (const Case& c : cases) {
        Insert q = entry({"<PARMENV 9:bypass 0 1 0\n" + c.pts + ">\n"});
        const auto byp = plan->host_envs(q, "w", false);
        ASSERT_TRUE(byp) << c.what;
        EXPECT_EQ(byp->lane.init, c.init) << c.what;
        EXPECT_EQ(byp->lane.pts, c.lane) << c.what;
        EXPECT_EQ(byp->switches, c.switches) << c.what;
        EXPECT_EQ(byp->curved, c.curved) << c.what;
    }
}

// Four Bypass envelopes on one insert, each refused for a different reason. The third shows that a
// damaged number stops just its own envelope, because the fourth is still examined.
TEST_F(Lanes, BypassNotWritten) {
    Insert q = entry({"<PARMENV 9:bypass 0 1 0\nACT 0 -1\nPT 0 1\n>\n", "<PARMENV 9:bypass 0 1 0\nACT 1 -1\n>\n",
                      "<PARMENV 9:bypass 0 1 0\nACT x -1\nPT 0 1\n>\n", "<PARMENV 9:bypass 0 1 0\nPT 100000 1\nPT 100001 0\n>\n"});
    EXPECT_FALSE(plan->host_envs(q, "w", false));
    const auto w = whats(*plan);
    // Must be an ASSERT, since the lines below index into w.
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(w[0], "plug-in VST: Moving: its Bypass envelope is NOT written: it is switched off in the project");
    EXPECT_EQ(w[1], "plug-in VST: Moving: its Bypass envelope is NOT written: it holds no point");
    // The last envelope crosses one half at 100000.5 s, about 4.8e9 samples at 48 kHz, while 2^32
    // is about 4.29e9.
    EXPECT_EQ(w[2], "plug-in VST: Moving: its Bypass envelope is NOT written: ACT is not a number: 'x'");
    EXPECT_EQ(w[3], "plug-in VST: Moving: its Bypass envelope is NOT written: it switches past the lane's range (2^32 "
                    "samples from the session start)");
    // Refused envelopes leave the insert as well, so plan_lanes would not meet them again as
    // parameters.
    EXPECT_EQ(q.envs, 0);
}

TEST_F(Lanes, WithBypassKeepsTheOwnLanesFirst) {
    Insert q = entry({"<PARMENV 9:bypass 0 1 0\nPT 0 1\n>\n"});
    const auto byp = plan->host_envs(q, "track 1 'T'", true);
    ASSERT_TRUE(byp);
    // The last argument of host_envs asks for ticks, and the lane carries that mark even though it
    // has no breakpoints.
    EXPECT_TRUE(byp->lane.ticks);
    const plugauto::LaneTerms own{"Gain", 3, "1", 0.5, {}, false};
    const addinsert::Values vals = {{"__state", Bytes("s")}, {"__lanes", plugauto::Lanes{own}}};
    const addinsert::Values got = plan->with_bypass(vals, byp, "track 1 'T'", q);
    // with_bypass puts the Master Bypass lane after the plug-in's own lanes and works on a copy:
    // the values passed in still hold a single lane.
    EXPECT_EQ(std::get<plugauto::Lanes>(got[1].second), (plugauto::Lanes{own, byp->lane}));
    EXPECT_EQ(std::get<plugauto::Lanes>(vals[1].second).size(), 1u);
    EXPECT_EQ(plan->notes, (std::vector<std::string>{
                               "track 1 'T': plug-in VST: Moving: its Bypass envelope (REAPER's own control of the "
                               "plug-in) written as automation of the insert's Master Bypass: bypassed at the start, 0 "
                               "switch(es)"}));
    // Without any values a lanes entry is created for the bypass alone. The final true keeps the
    // note from being added, so the count of notes stays at one.
    const addinsert::Values again = plan->with_bypass({}, byp, "w", q, true);
    EXPECT_EQ(std::get<plugauto::Lanes>(again.at(0).second).size(), 1u);
    EXPECT_EQ(plan->notes.size(), 1u);
    // With no bypass lane the values come back unchanged.
    EXPECT_EQ(plan->with_bypass(vals, std::nullopt, "w", q), vals);
}

// ---- parameter lanes -----------------------------------------------------------------------

TEST_F(Lanes, ParameterEnvelopesAsLanes) {
    // The first envelope has a start point and a step, the second a lone curved point away from
    // the start, and the third an index that is not a number. The third must cost only itself, not
    // the other two lanes.
    Insert q = entry({"<PARMENV 5 0 1 0.5 \"Threshold / Pro-C 2\"\nPT 0 0.5\nPT 1 0.2\nPT 1 0.8\nPT 2.5 1\n>\n",
                      "<PARMENV 7 0 1 0.5 \"Ratio / Pro-C 2\"\nPT 0.5 0.25 1\n>\n",
                      "<PARMENV x:1 0 1 0.5\nPT 0 0.5\n>\n"},
                     "VST3: Pro-C 2 (FabFilter)");
    const auto lanes = plan->plan_lanes(q, "FabFFC2p", "track 1 'T'", std::nullopt, false);
    ASSERT_EQ(lanes.size(), 2u);
    // The point at 0 s becomes the start value 0.5. The two points at 1 s become 47999 and 48000,
    // and 2.5 s is sample 120000. Parameter 5 has the id "5" and the number 7.
    EXPECT_EQ(lanes[0], (plugauto::LaneTerms{"Threshold", 7, "5", 0.5, Pts{{47999, 0.2}, {48000, 0.8}, {120000, 1.0}}, false}));
    // The only point lies at 0.5 s, so its value is both the start value and the breakpoint at
    // sample 24000.
    EXPECT_EQ(lanes[1], (plugauto::LaneTerms{"Ratio", 9, "7", 0.25, Pts{{24000, 0.25}}, false}));
    EXPECT_EQ(whats(*plan), (std::vector<std::string>{
                                "plug-in VST3: Pro-C 2 (FabFilter): its parameter envelope(s) are written by the rule "
                                "measured on FabFilter Pro-Q 3 and ValhallaVintageVerb (Pro Tools finds the control by the "
                                "plug-in's own parameter id), with this plug-in's own ids as its maker forms them; not "
                                "bounced for this plug-in",
                                "plug-in VST3: Pro-C 2 (FabFilter): the envelope of 'Ratio' holds points of another shape "
                                "than a straight line: written as straight lines",
                                "plug-in VST3: Pro-C 2 (FabFilter): a parameter envelope whose parameter is not a number (x:1)",
                            }));
    // The signature begins with FabF, so the first note does not say how the controls were found.
    // The second counts envelopes with steps, not the steps themselves: Ratio has none, which
    // leaves 1.
    EXPECT_EQ(plan->notes, (std::vector<std::string>{
                               "track 1 'T': plug-in VST3: Pro-C 2 (FabFilter): 2 parameter envelope(s) written as "
                               "automation of the plug-in's controls in Pro Tools: Threshold (3 point(s)), Ratio (1 "
                               "point(s))",
                               "track 1 'T': plug-in VST3: Pro-C 2 (FabFilter): 1 of its envelope(s) hold steps (two "
                               "points at one time): each is written as the old value one sample ahead of the new one "
                               "(Pro Tools keeps one breakpoint at a sample)"}));
}

TEST_F(Lanes, EnvelopeChecks) {
    // A signature beginning with FabFFQ3 does not get the general "not bounced" line, so the line
    // of the case is the only one to expect.
    const std::string sig = "FabFFQ3p";
    struct Case {
        std::string env;
        std::string line;  // empty: written
    };
    std::string many;
    // One point more than MAX_POINTS allows.
    for (int i = 0; i < 30001; ++i) many += "PT " + std::to_string(i) + " 0.5\n";
    // The limits are tried from both sides: 1.000000002 and -2e-09 lie beyond the tolerance of
    // 1e-09, while 1.0000000005 lies within it. The point at 100000 s is sample 4.8e9 at 48 kHz,
    // past 2^32. The first case has no title, so its name would have to come from the list.
    const std::vector<Case> cases = {
        {"<PARMENV 2 0 1 0.5\nPT 0 0.5\n>\n",
         "the envelope of parameter 2 is NOT written: its control's name is not known (the project does not give it and "
         "the parameter list holds no such plug-in)"},
        {"<PARMENV 2 0 1 0.5 \"Gain / Q\"\nACT 0 -1\nPT 0 0.5\n>\n",
         "the envelope of parameter 2 (Gain) is NOT written: it is switched off in the project"},
        {"<PARMENV 2 0 1 0.5 \"Gain / Q\"\nACT 1 -1\n>\n", "the envelope of parameter 2 (Gain) is NOT written: it holds no point"},
        {"<PARMENV 2 0 1 0.5 \"Gain / Q\"\nPT 0 1.000000002\n>\n",
         "the envelope of parameter 2 (Gain) is NOT written: a value outside 0 to 1"},
        {"<PARMENV 2 0 1 0.5 \"Gain / Q\"\nPT 0 -2e-09\n>\n", "the envelope of parameter 2 (Gain) is NOT written: a value outside 0 to 1"},
        {"<PARMENV 2 0 1 0.5 \"Gain / Q\"\n" + many + ">\n",
         "the envelope of parameter 2 (Gain) is NOT written: more than 30,000 points"},
        {"<PARMENV 2 0 1 0.5 \"Gain / Q\"\nPT 0 1.0000000005\n>\n", ""},
        {"<PARMENV 2 0 1 0.5 \"Gain / Q\"\nPT 100000 0.5\n>\n",
         "the envelope of parameter 2 (Gain) is NOT written: it runs past the lane's range (2^32 samples from the "
         "session start)"},
    };
    for (const Case& c : cases) {
        // A fresh plan for each case, because skip lines pile up in the plan and the comparison
        // below is on the whole list.
        plan = plan_of("");
        Insert q = entry({c.env}, "VST3: Q");
        const auto lanes = plan->plan_lanes(q, sig, "w", std::nullopt, false);
        if (c.line.empty()) {
            ASSERT_EQ(lanes.size(), 1u) << c.env;
            // The value 1.0000000005 was accepted and clamped to exactly 1.
            EXPECT_EQ(lanes[0].init, 1.0);
            EXPECT_TRUE(whats(*plan).empty());
        } else {
            EXPECT_TRUE(lanes.empty()) << c.line;
            EXPECT_EQ(whats(*plan), std::vector<std::string>{"plug-in VST3: Q: " + c.line});
        }
    }
}

// Each block sets its variable in its own scope, so one switch does not reach into the next block.
// The checks read the last line with back(), as the plan is shared and keeps the earlier lines.
TEST_F(Lanes, GatesAndSwitches) {
    const std::string e = "<PARMENV 7 0 1 0.5 \"Gain / Q\"\nPT 0 0.5\nPT 1 0.6\n>\n";
    {
        EnvVar ids("SORVANT_LANEIDS", "0");
        Insert q = entry({e});
        const auto lanes = plan->plan_lanes(q, "FabFFQ3p", "w", std::nullopt, false);
        ASSERT_EQ(lanes.size(), 1u);
        EXPECT_EQ(lanes[0].ident, "7");
        // Index 7 plus 2, by the index rule.
        EXPECT_EQ(lanes[0].cid, 9);
        EXPECT_EQ(plan->notes.back().find("; each control"), std::string::npos);
        // TdrlTd96 is among the bounced plug-ins, yet it is refused here: with SORVANT_LANEIDS off
        // the index rule serves just the FabF and oDin signatures.
        EXPECT_TRUE(plan->plan_lanes(q, "TdrlTd96", "w", std::nullopt, false).empty());
        EXPECT_EQ(whats(*plan).back(), "plug-in VST: Moving: its 1 parameter envelope(s) (which Pro Tools control a "
                                       "parameter of this plug-in is was not measured)");
    }
    {
        EnvVar pred("SORVANT_PREDLANES", "0");
        Insert q = entry({e, e, e});
        q.pred = std::tuple{std::string("FabF"), std::string("FC2p"), std::string("list"), true};
        // The gate speaks once for the plug-in, with the count of its envelopes, and not once for
        // each of the three.
        EXPECT_TRUE(plan->plan_lanes(q, "Xxxxyyyy", "w", std::nullopt, false).empty());
        EXPECT_EQ(whats(*plan).back(), "plug-in VST: Moving: its 3 parameter envelope(s) are NOT written: the plug-in is "
                                       "PREDICTED (no Pro Tools save of it was read) (SORVANT_PREDLANES=0)");
    }
    {
        // A predicted plug-in's controls go by the signature of its prediction.
        Insert q = entry({e});
        q.pred = std::tuple{std::string("FabF"), std::string("FC2p"), std::string("list"), true};
        EXPECT_EQ(plan->plan_lanes(q, "Xxxxyyyy", "w", std::nullopt, false).at(0).ident, "7");
    }
    {
        EnvVar ticks("SORVANT_TICKLANES", "samples");
        Insert q = entry({e});
        const auto lanes = plan->plan_lanes(q, "FabFFQ3p", "w", std::nullopt, true);
        ASSERT_EQ(lanes.size(), 1u);
        EXPECT_FALSE(lanes[0].ticks);
        // Ticks were asked for and the variable turned them off: 1 s is sample 48000. The point at
        // 0 s is the start value and does not appear.
        EXPECT_EQ(lanes[0].pts, (Pts{{48000, 0.6}}));
    }
    {
        EnvVar ticks("SORVANT_TICKLANES", "0");
        Insert q = entry({e});
        EXPECT_TRUE(plan->plan_lanes(q, "FabFFQ3p", "w", std::nullopt, true).empty());
    }
    {
        // The envelope beyond the CLAP's 12 parameters comes first, so the lane of Cut also shows
        // that planning goes on after a refusal.
        Insert q = entry({"<PARMENV 12 0 1 0.5 \"Bypass / C\"\nPT 0 1\n>\n", "<PARMENV 11 0 1 0.5 \"Cut / C\"\nPT 0 1\n>\n"},
                         "CLAP: C");
        q.clap_count = 12;
        const auto lanes = plan->plan_lanes(q, "FabFFQ3p", "w", std::nullopt, false);
        ASSERT_EQ(lanes.size(), 1u);
        EXPECT_EQ(lanes[0].name, "Cut");
        EXPECT_EQ(whats(*plan).back(), "plug-in CLAP: C: the envelope of parameter 12 (Bypass) is NOT written: it is "
                                       "REAPER's own control of the CLAP (Bypass, Wet or Delta), not the plug-in's");
    }
}

TEST_F(Lanes, TickLanes) {
    // At 120 quarter notes a minute from the start: a step, and a breakpoint one sample later.
    Insert q = entry({"<PARMENV 7 0 1 0.5 \"Gain / Q\"\nPT 0 0.5\nPT 1 0.2\nPT 1 0.8\nPT 1.0000209 0.3\n>\n"});
    const auto lanes = plan->plan_lanes(q, "FabFFQ3p", "w", std::nullopt, true);
    ASSERT_EQ(lanes.size(), 1u);
    EXPECT_TRUE(lanes[0].ticks);
    // Two quarter notes a second make 1 s equal to 1920000 ticks, so one sample at 48 kHz is 40
    // ticks. The step at sample 48000 and the point at 48001 therefore land at 1919960, 1920000
    // and 1920040.
    EXPECT_EQ(lanes[0].pts, (Pts{{1919960, 0.2}, {1920000, 0.8}, {1920040, 0.3}}));
    EXPECT_NE(plan->notes[0].find("Gain (3 point(s), in ticks)"), std::string::npos) << plan->notes[0];

    // 3000 s are 5.76e9 ticks: past what a lane's position holds, though not in samples.
    Insert far = entry({"<PARMENV 7 0 1 0.5 \"Gain / Q\"\nPT 0 0.5\nPT 3000 0.2\n>\n"});
    EXPECT_TRUE(plan->plan_lanes(far, "FabFFQ3p", "w", std::nullopt, true).empty());
    EXPECT_EQ(whats(*plan).back(), "plug-in VST: Moving: the envelope of parameter 7 (Gain) is NOT written: it runs past "
                                   "the lane's range (2^32 ticks, about 4474 quarter notes, from the session start)");
    // The same envelope ends at sample 144000000, which fits easily, so the refusal above comes
    // from the unit alone.
    EXPECT_EQ(plan->plan_lanes(far, "FabFFQ3p", "w", std::nullopt, false).size(), 1u);
}

TEST_F(Lanes, ControlsByTheirIdsAndTheHows) {
    Insert q = entry({"<PARMENV 1 0 1 0.5 \"Drive / D\"\nPT 0 0.5\n>\n", "<PARMENV 4 0 1 0.5 \"Level / D\"\nPT 0 0.5\n>\n",
                      "<PARMENV 2 0 1 0.5 \"Tone / D\"\nPT 0 0.5\n>\n"},
                     "VST: D");
    // The state's list names the controls 1Drive and 2Tone.
    Bytes state = Bytes("Complete Controls State") + "\x01\x01\x01\x01";
    // An entry is "l_", the id and a zero byte, padded to a multiple of four and followed by four
    // zero bytes. "l_1Drive" with its zero is 9 bytes, padded to 12; "l_2Tone" with its zero is 8
    // and needs no padding.
    for (const std::string id : {"1Drive", "2Tone"}) {
        Bytes e = "l_" + id + Bytes(1, '\0');
        while (e.size() % 4) e += '\0';
        state += e + Bytes(4, '\0');
    }
    const auto lanes = plan->plan_lanes(q, "ZZZZzzzz", "w", state, false);
    ASSERT_EQ(lanes.size(), 2u);
    EXPECT_EQ(lanes[0].ident, "1Drive");
    // The number is the index plus 1 here, not plus 2 as for the FabFilter lanes.
    EXPECT_EQ(lanes[0].cid, 2);
    EXPECT_EQ(lanes[1].ident, "2Tone");
    EXPECT_EQ(whats(*plan).back(), "plug-in VST: D: the envelope of parameter 4 (Level) is NOT written: its control's id "
                                   "was not found in the plug-in's own list in Pro Tools");
    // Both controls were found in the same way, so the phrase appears once. Both lanes show 0
    // points because their single point at 0 s went into the start value.
    EXPECT_EQ(plan->notes.back(),
              "w: plug-in VST: D: 2 parameter envelope(s) written as automation of the plug-in's controls in Pro Tools: "
              "Drive (0 point(s)), Tone (0 point(s)); each control found by the parameter's number and name, as the "
              "plug-in's own list in Pro Tools names its controls; Pro Tools' number of the control is predicted");
}

TEST_F(Lanes, JuceControls) {
    // The identifier that stands after the colon in the envelope is the hash of the JUCE id,
    // written as a decimal number.
    const std::string in_gain = std::to_string(juceid::juce_hash("InGain"));
    // The first envelope has an identifier and is matched by its hash. The other two have none, so
    // they go through the search by index and name.
    Insert q = entry({"<PARMENV 3:" + in_gain + " 0 1 0.5 \"Input / J\"\nPT 0 0.5\n>\n",
                      "<PARMENV 4 0 1 0.5 \"Output / J\"\nPT 0 0.5\n>\n", "<PARMENV 5 0 1 0.5 \"Mix / J\"\nPT 0 0.5\n>\n"},
                     "VST3: J");
    q.pred = std::tuple{std::string("Jjjj"), std::string("Jprd"), std::string("list"), true};
    q.pred_juce = "<PARAMS><PARAM id=\"InGain\"/><PARAM id=\"Output\"/></PARAMS>";
    const auto lanes = plan->plan_lanes(q, "Jjjjjprd", "w", std::nullopt, false);
    ASSERT_EQ(lanes.size(), 2u);
    EXPECT_EQ(lanes[0].ident, "InGain");
    EXPECT_EQ(lanes[0].cid, 4);
    // Found because the parameter's name is itself an id in the document; the index 4 plays no
    // part in the id.
    EXPECT_EQ(lanes[1].ident, "Output");
    EXPECT_EQ(whats(*plan).back(), "plug-in VST3: J: the envelope of parameter 5 (Mix) is NOT written: its document lists "
                                   "ids and none of them is the parameter's name (a VST2 envelope holds no identifier)");
}

// ---- the parameter name list ---------------------------------------------------------------

TEST(ParamNames, FromTheListBesideTheProgram) {
    sorvant_testing::started();
    namespace fs = std::filesystem;
    // The process id in the name keeps test programs that run at the same time out of each other's
    // directory.
    const fs::path dir = fs::temp_directory_path() / ("params-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const RunPtr run = new_run();
    run->tables.here = dir.string();
    // The rows mix CR LF and LF and put blanks around an index and a name. They also hold an empty
    // name, a signed index, an index with a letter, and a second row for index 3 that ends in a
    // byte that is not valid UTF-8.
    common::write_file((dir / "harlune-params.tsv").string(),
                       "plugin\tfile\tindex\tname\r\nPro-C 2\tc.vst3\t 3 \t Threshold \r\nPro-C 2\tc.vst3\t4\t\n"
                       "Pro-C 2\tc.vst3\t-5\tSigned\nPro-C 2\tc.vst3\t6a\tLetter\nPro-C 2\tc.vst3\t3\tThresh\xff\n");
    // The later row for index 3 has replaced "Threshold", and its bad byte has become the
    // replacement character.
    EXPECT_EQ(param_name(*run, "Pro-C 2", 3), "Thresh\xef\xbf\xbd");
    // A row with a blank name is still a row, so the answer is an empty string and not the missing
    // value expected below.
    EXPECT_EQ(param_name(*run, "Pro-C 2", 4), "");
    // Neither "-5" read as 5 nor "6a" read as 6: such rows are passed over.
    EXPECT_EQ(param_name(*run, "Pro-C 2", 5), std::nullopt);
    EXPECT_EQ(param_name(*run, "Pro-C 2", 6), std::nullopt);
    EXPECT_EQ(param_name(*run, "pro-c 2", 3), std::nullopt);
    // Read once a run.
    fs::remove(dir / "harlune-params.tsv");
    EXPECT_EQ(param_name(*run, "Pro-C 2", 4), "");
    // The names belong to the run, so a new run looks for the file again and now finds nothing.
    const RunPtr next = new_run();
    next->tables.here = dir.string();
    EXPECT_EQ(param_name(*next, "Pro-C 2", 4), std::nullopt);
    fs::remove_all(dir);
}

}  // namespace
