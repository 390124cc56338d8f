/*
 * Checks the chain reader in two ways: small project texts are built from string helpers and read
 * into a whole plan, and hand-made JS nodes are passed straight to the volume and polarity
 * readers. The plan tests look at what was left behind: the annotation on the chain's nodes, the
 * lines filed as not written, the track's own list and its insert plan. Those plans have also been
 * through the insert planner, so some expected lines and values are its work and not the chain
 * reader's. Most tests are tables of cases run by one loop, with the case's name or input in the
 * failure message.
 */
#include <gtest/gtest.h>

#include "sorvant/project/sorvant_taught.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/text.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/testing/sorvant_reader_testing.hpp"

namespace {

using namespace sorvant;
using namespace reader_testing;
using reader_testing::Switch;

struct ChainReader : ::testing::Test {
    void SetUp() override { sorvant_testing::started(); }
};

// A plan of the lines for the run given or a run of its own, written for a build without the
// multi-mono Trim template.
std::unique_ptr<Plan> chain_plan(const std::string& lines, std::int64_t rate = 48000, RunPtr run = nullptr) {
    // A run passed in keeps the options set by the test; without one the plan gets a fresh run.
    if (!run) run = new_run();
    // This is why a flip of one channel is expected to be refused in the routing cases, while the
    // chain reader itself accepts it.
    run->mm_none = true;
    return reader_testing::plan_of(lines, rate, std::move(run));
}

using Strs = std::vector<std::string>;

// The label is quoted because it holds spaces. The block has no state lines, so readers that need
// a saved state refuse it with "no lines".
std::string vst(const std::string& label) { return "      <VST \"" + label + "\" x.so 0\n      >\n"; }
// The name is not quoted and must not contain a space. The default sliders mean 0 dB and a ceiling
// of 150, the one setting here that leaves the volume utility without a note.
std::string js(const std::string& name, const std::string& sliders = "0 150") {
    return "      <JS " + name + " \"\"\n        " + sliders + "\n      >\n";
}
// The body is pasted in as it is, so a case can close this chain and open a second one from within
// its body.
std::string chain(const std::string& body) { return "    <FXCHAIN\n" + body + "    >\n"; }
std::string one_track(const std::string& body, const std::string& lines = "") {
    // Extra track lines go before the chain, such as "FX 0" to switch it off.
    return track("    NAME Gtr\n" + lines + chain(body));
}

// The plug-in blocks of the first chain of track 1, as the reader left them.
std::vector<NodePtr> plugins_of(const Plan& p) {
    // Takes the blocks of each kind, containers and envelopes among them, so callers must tell
    // plug-ins apart by tag. A missing track or chain throws at once through at().
    std::vector<NodePtr> v;
    for (const auto& k : p.track_nodes.at(1)->children("FXCHAIN").at(0)->kids) v.push_back(k);
    return v;
}

// The lines filed about plug-ins and containers.
Strs fx_lines(const Plan& p) {
    // Keeps the lines in the order they were filed, leaving out those on other subjects. Lines of
    // the insert planner follow those of the chain walk, so a Trim's refusal can stand after the
    // line of a later plug-in.
    Strs v;
    for (const auto& [w, what] : p.not_written)
        if (what.rfind("plug-in ", 0) == 0 || what.rfind("an FX container", 0) == 0) v.push_back(w + ": " + what);
    return v;
}

// The track's insert plan in short: plug, label, and "^" for a record after the instrument.
Strs plan_of_track(const Plan& p, int n = 1) {
    // A record with an empty plug shows as EQ3, as the ReaEQ reader leaves it. A track without a
    // plan entry gives an empty list, which is what the cases without placeholders expect.
    Strs v;
    auto it = p.reaeq.find(n);
    if (it == p.reaeq.end()) return v;
    for (const Insert& q : it->second.second)
        v.push_back((q.plug.empty() ? "EQ3" : q.plug) + " " + q.label + (q.after_inst ? " ^" : "") +
                    (q.is_inst ? " inst" : ""));
    return v;
}

// Checks which plug-in each BYPASS, WET and PARMENV entry is credited to: BYPASS goes to the next
// plug-in, the other two to the one before. In the container case neither neighbour gets anything.
TEST_F(ChainReader, AnnotationPairsLinesWithPlugins) {
    // The annotation expected on one plug-in; an absent wet means no WET line with a value reached
    // it.
    struct Want {
        Strs bypass;
        std::optional<std::string> wet;
        int envs = 0;
    };
    // An envelope block with a single point; its content does not matter here, just whose count it
    // raises.
    const std::string env = "      <PARMENV 1 0 1 0.5\n        PT 0 0.5\n      >\n";
    struct Case {
        std::string what, body;
        std::vector<Want> want;  // one per block of the chain that is a plug-in (others: none)
    } cases[] = {
        {"no BYPASS lines", vst("VST: A") + vst("VST: B"), {{{}, {}, 0}, {{}, {}, 0}}},
        {"fields 0 0 0", "      BYPASS 0 0 0\n" + vst("VST: A"), {{{"0", "0", "0"}, {}, 0}}},
        {"the later of two BYPASS lines", "      BYPASS 1 0\n      BYPASS 0 1\n" + vst("VST: A"),
         {{{"0", "1"}, {}, 0}}},
        {"a block of another kind between", "      BYPASS 1 0\n      <WEIRD\n      >\n" + vst("VST: A"),
         {{{"1", "0"}, {}, 0}}},
        {"an envelope after a BYPASS line is the earlier plug-in's",
         vst("VST: A") + "      BYPASS 1 0\n" + env + vst("VST: B"), {{{}, {}, 1}, {{"1", "0"}, {}, 0}}},
        {"a container drops the fields and ends the run",
         vst("VST: A") + "      BYPASS 1 0\n      <CONTAINER Container \"\"\n" + vst("VST: In") + "      >\n" +
             "      WET 0.5 0\n" + env + vst("VST: B"),
         {{{}, {}, 0}, {{}, {}, 0}}},
        {"WET values and the later WET", vst("VST: A") + "      WET 0.5 0\n" + vst("VST: B") +
                                             "      WET 0.25\n      WET 0.75 0\n      WET\n",
         {{{}, "0.5", 0}, {{}, "0.75", 0}}},
        {"three envelopes", vst("VST: A") + env + env + env, {{{}, {}, 3}}},
    };
    for (const auto& c : cases) {
        auto p = chain_plan(one_track(c.body));
        std::size_t k = 0;
        for (const NodePtr& x : plugins_of(*p)) {
            // Envelopes, containers and unknown blocks are children of the chain too. They must
            // stay without annotation, and so must the plug-in inside a container.
            if (x->tag != "VST") {
                EXPECT_FALSE(x->fxinfo) << c.what;
                for (const auto& in : x->kids) EXPECT_FALSE(in->fxinfo) << c.what;
                continue;
            }
            // Stops before want is read past its end if the chain holds more plug-ins than the
            // case lists; the check after the loop catches too few.
            ASSERT_LT(k, c.want.size()) << c.what;
            ASSERT_TRUE(x->fxinfo) << c.what;
            EXPECT_EQ(x->fxinfo->bypass, c.want[k].bypass) << c.what << " #" << k;
            EXPECT_EQ(x->fxinfo->wet, c.want[k].wet) << c.what << " #" << k;
            EXPECT_EQ(x->fxinfo->envs, c.want[k].envs) << c.what << " #" << k;
            // The count and the list of blocks have to grow together, because readers hand them on
            // separately.
            EXPECT_EQ(x->fxinfo->envnodes.size(), static_cast<std::size_t>(c.want[k].envs)) << c.what;
            ++k;
        }
        EXPECT_EQ(k, c.want.size()) << c.what;
    }
}

// Runs one plug-in through the settings for bypassed plug-ins. The pairs worth knowing: 1 1 counts
// as made inactive though it was offline already, 0 1 does not, a first field of 2 is bypassed
// just like 1, and leaving out wins over making inactive.
TEST_F(ChainReader, BypassedPluginsSetting) {
    struct Case {
        std::string bypass;  // the BYPASS line's fields, or "-" for none
        Strs options;
        // The fields after reading. Leaving out does not alter them; making inactive rewrites the
        // first two and keeps the rest.
        Strs fields;
        std::optional<std::string> leftout;
        // The value expected in nbyp_inactive, which a left-out plug-in does not raise.
        int counted;
    } cases[] = {
        {"-", {"--skip-bypassed-fx"}, {}, std::nullopt, 0},
        {"-", {"--offline-bypassed-fx"}, {}, std::nullopt, 0},
        {"1 0 0", {"--offline-bypassed-fx"}, {"0", "1", "0"}, std::nullopt, 1},
        {"1", {"--offline-bypassed-fx"}, {"0", "1"}, std::nullopt, 1},
        {"0 1", {"--offline-bypassed-fx"}, {"0", "1"}, std::nullopt, 0},
        {"1 1", {"--offline-bypassed-fx"}, {"0", "1"}, std::nullopt, 1},
        {"1 1", {"--skip-bypassed-fx"}, {"1", "1"}, "bypassed and offline", 0},
        {"0 1", {"--skip-bypassed-fx"}, {"0", "1"}, "offline", 0},
        {"1 0", {"--skip-bypassed-fx"}, {"1", "0"}, "bypassed", 0},
        {"2 0", {"--skip-bypassed-fx"}, {"2", "0"}, "bypassed", 0},
        {"0 0", {"--skip-bypassed-fx"}, {"0", "0"}, std::nullopt, 0},
        {"1 0", {"--skip-bypassed-fx", "--offline-bypassed-fx"}, {"1", "0"}, "bypassed", 0},
        {"1 0", {}, {"1", "0"}, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        // "-" drops the line altogether, which differs from a line of zeros: the annotation then
        // has no fields at all.
        const std::string line = c.bypass == "-" ? "" : "      BYPASS " + c.bypass + "\n";
        auto p = chain_plan(one_track(line + vst("VST: A (M)")), 48000, sorvant_testing::run_with(c.options));
        const NodePtr x = plugins_of(*p).at(0);
        EXPECT_EQ(x->fxinfo->bypass, c.fields) << c.bypass;
        EXPECT_EQ(x->fxinfo->leftout, c.leftout) << c.bypass;
        EXPECT_EQ(p->nbyp_inactive, c.counted) << c.bypass;
        // A left-out plug-in keeps no place; any other gets its placeholder.
        EXPECT_EQ(plan_of_track(*p).size(), c.leftout ? 0u : 1u) << c.bypass;
        if (c.leftout) {
            // Comparing the whole list also proves that no second line was filed about the same
            // plug-in.
            EXPECT_EQ(fx_lines(*p), Strs{"track 1 'Gtr': plug-in VST: A (M): NOT written: " + *c.leftout +
                                         " in the project, and \"Bypassed plug-ins are\" is set to Left out"});
        }
    }
}

TEST_F(ChainReader, ChainSwitchedOff) {
    // Three starting points in one chain: A has no BYPASS line, B has 0 0, and C is offline with a
    // third field of 7 that must survive.
    const std::string three = vst("VST: A") + "      BYPASS 0 0\n" + vst("VST: B") + "      BYPASS 0 1 7\n" +
                              vst("VST: C");
    const std::string note = "track 1 'Gtr': its plug-in chain is switched OFF in the project (REAPER plays the track "
                             "without it): each of its 3 plug-in(s) is written ";
    // A plug-in of a switched-off chain is bypassed as REAPER plays it: the bypass setting takes it
    // on the first conversion as it takes any bypassed plug-in.
    const struct {
        // With no option the first field is set to 1 and the others stay. With the skip option the
        // fields are untouched but all three are left out. With the offline option all become 0 1,
        // and all three are counted.
        Strs options;
        std::string written;  // the note's last word, empty for no note
        std::vector<bool> left;
        std::vector<Strs> fields;
        int inactive;
    } cases[] = {
        {{}, "BYPASSED", {false, false, false}, {{"1"}, {"1", "0"}, {"1", "1", "7"}}, 0},
        {{"--skip-bypassed-fx"}, "", {true, true, true}, {{}, {"0", "0"}, {"0", "1", "7"}}, 0},
        {{"--offline-bypassed-fx"}, "INACTIVE", {false, false, false}, {{"0", "1"}, {"0", "1"}, {"0", "1", "7"}}, 3},
    };
    for (const auto& c : cases) {
        auto p = chain_plan(one_track(three, "    FX 0\n"), 48000, sorvant_testing::run_with(c.options));
        // Looks for both wordings in each case, so a note with the wrong last word fails as well
        // as a missing one. Where written is empty neither may appear.
        for (const std::string w : {"BYPASSED", "INACTIVE"})
            EXPECT_EQ(has_note(*p, note + w), w == c.written) << w;
        std::vector<Strs> fields;
        std::vector<bool> left;
        for (const auto& x : plugins_of(*p)) {
            fields.push_back(x->fxinfo->bypass);
            left.push_back(x->fxinfo->leftout.has_value());
        }
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(fields, c.fields);
        EXPECT_EQ(p->nbyp_inactive, c.inactive);
    }
    {
        // With SORVANT_FXOFF at 0 the track's FX line has no effect: no note, and plug-in A keeps
        // its empty fields.
        Switch s("SORVANT_FXOFF", "0");
        auto p = chain_plan(one_track(three, "    FX 0\n"));
        EXPECT_FALSE(has_note(*p, note + "BYPASSED"));
        EXPECT_EQ(plugins_of(*p).at(0)->fxinfo->bypass, Strs{});
    }
    // A chain without plug-ins has nothing to switch off, so it must not bring up the note.
    auto empty = chain_plan(track("    NAME Gtr\n    FX 0\n" + chain("")));
    for (const auto& n : empty->notes) EXPECT_EQ(n.find("switched OFF"), std::string::npos) << n;
}

// Follows plug-ins through the branches of the chain walk and compares three results per case: the
// lines filed, the insert plan, and the track's own list. Placeholders show up in the plan but not
// in the track's list, while a record refused by its reader shows up in both.
TEST_F(ChainReader, RoutesOfEachPlugin) {
    const std::string W = "track 1 'Gtr': plug-in ";
    const std::string UNKNOWN = ": NOT written: this tool does not know Pro Tools' form of it";
    // The insert planner files each Trim while the plug-in library holds none.
    const std::string NO_TRIM = ": NOT written: no Avid Trim is in the plug-in library this converter was given";
    // The reason for a VST that could not be predicted; it is absent from cases that turn
    // SORVANT_PREDSTATE off.
    const std::string NOR_VST =
        " (nor predicted: no plug-in of Pro Tools' list has its name or its identity's codes; nor guessed: its identity "
        "holds no Pro Tools codes (a VST3 identity of no known form, and no VST2 id))";
    // The CLAP wording quotes an empty id because the test blocks carry no state. It is expected
    // even with SORVANT_CLAP off.
    const std::string NOR_CLAP =
        " (nor predicted: its CLAP id '' is in no table quorvel carries, and no plug-in of Pro Tools' list has its name "
        "or its identity's codes)";
    // Stock replacement is tested before the utilities' own switches, so this line is expected for
    // the volume utility even with SORVANT_JSVOL at 0.
    const std::string STOCK = ": NOT written as Avid's own: \"Replace REAPER's stock plug-ins with Avid's\" is off";
    // A stock plug-in block without its saved state, as the insert planner files it.
    const std::string NO_LINES = "its saved state is not base64 with a header REAPER writes (no lines)";
    const std::string EQ3_UNREAD = ": NOT written as EQ3 7-Band: its settings were not read (" + NO_LINES + ")";
    // Options go into the run and switches are set around it. An empty written list with a filled
    // plan means that the track got placeholders and nothing else.
    struct Case {
        std::string what;
        std::string body;
        Strs options;
        std::vector<std::pair<const char*, const char*>> switches;
        Strs lines;
        // Entries in the form plan_of_track gives: plug and label, then "^" after an instrument
        // and "inst" for an instrument. The slider 7.2 is split over two Trims, hence the same
        // entry twice in one case.
        Strs plan;
        Strs written;  // the labels in the track record's own list
    } cases[] = {
        {"an instrument, then ReaEQ",
         vst("VSTi: Synth (Maker)") + vst("VST: ReaEQ (Cockos)"),
         {},
         {},
         {W + "VSTi: Synth (Maker)" + UNKNOWN + NOR_VST, W + "VST: ReaEQ (Cockos)" + EQ3_UNREAD},
         {"PLACE VSTi: Synth (Maker) inst", "EQ3 VST: ReaEQ (Cockos) ^"},
         {"VST: ReaEQ (Cockos)"}},
        {"stock plug-ins of every kind, read by their readers, and a Pro-Q 3 of kind VST3",
         vst("VST3: ReaEQ (Cockos)") + vst("VST: ReaComp (Cockos)") + vst("VST: ReaGate (Cockos)") +
             vst("VST3: FabFilter Pro-Q 3 (FabFilter)"),
         {},
         {},
         {W + "VST3: ReaEQ (Cockos)" + EQ3_UNREAD,
          W + "VST: ReaComp (Cockos): NOT written as Dyn3 Compressor/Limiter: its settings were not read (" + NO_LINES + ")",
          W + "VST: ReaGate (Cockos): NOT written as Dyn3 Expander/Gate: its settings were not read (" + NO_LINES + ")",
          W + "VST3: FabFilter Pro-Q 3 (FabFilter): NOT written: its settings were not read (" + NO_LINES + ")"},
         {"EQ3 VST3: ReaEQ (Cockos)", "COMP VST: ReaComp (Cockos)", "GATE VST: ReaGate (Cockos)",
          "Q3 VST3: FabFilter Pro-Q 3 (FabFilter)"},
         {"VST3: ReaEQ (Cockos)", "VST: ReaComp (Cockos)", "VST: ReaGate (Cockos)", "VST3: FabFilter Pro-Q 3 (FabFilter)"}},
        {"stock replacement off",
         vst("VST: ReaEQ (Cockos)") + js("utility/volume") + js("IX/StereoPhaseInvert", "3"),
         {"--no-stand-ins"},
         {{"SORVANT_JSVOL", "0"}},
         {W + "VST: ReaEQ (Cockos)" + STOCK, W + "utility/volume" + STOCK, W + "IX/StereoPhaseInvert" + STOCK},
         {"PLACE VST: ReaEQ (Cockos)", "PLACE JS: utility/volume", "PLACE JS: IX/StereoPhaseInvert"},
         {}},
        {"a left-out instrument still counts for what follows",
         "      BYPASS 1 0\n" + vst("VSTi: Synth (Maker)") + js("IX/StereoPhaseInvert", "1"),
         {"--skip-bypassed-fx"},
         {},
         {W + "VSTi: Synth (Maker): NOT written: bypassed in the project, and \"Bypassed plug-ins are\" is set to "
              "Left out",
          W + "JS: IX/StereoPhaseInvert: NOT written: it flips only the left channel, and the multi-mono Trim that "
              "flips one channel of a stereo track is not in this build of the converter"},
         {"TAUGHT JS: IX/StereoPhaseInvert ^"},
         {"JS: IX/StereoPhaseInvert"}},
        {"placeholders stand in the plan alone, between the written records",
         vst("VST3: Zephyr Smear (Nimbus Audio)") + js("utility/volume", "7.2 150") +
             "      <AU \"AU: Verb\"\n      >\n" +
             "      <CLAP \"CLAP: Flow (M)\"\n      >\n" + js("loser/3BandEQ"),
         {},
         {},
         {W + "VST3: Zephyr Smear (Nimbus Audio)" + UNKNOWN + NOR_VST, W + "AU: Verb" + UNKNOWN,
          W + "CLAP: Flow (M)" + UNKNOWN + NOR_CLAP, W + "loser/3BandEQ" + UNKNOWN, W + "JS: utility/volume" + NO_TRIM},
         {"PLACE VST3: Zephyr Smear (Nimbus Audio)", "TAUGHT JS: utility/volume", "TAUGHT JS: utility/volume",
          "PLACE AU: Verb", "PLACE CLAP: Flow (M)", "PLACE JS: loser/3BandEQ"},
         {"JS: utility/volume", "JS: utility/volume"}},
        {"no prediction: no clause",
         vst("VST: Zephyr (N)") + "      <CLAP \"CLAP: Flow (M)\"\n      >\n",
         {},
         {{"SORVANT_PREDSTATE", "0"}},
         {W + "VST: Zephyr (N)" + UNKNOWN, W + "CLAP: Flow (M)" + UNKNOWN},
         {"PLACE VST: Zephyr (N)", "PLACE CLAP: Flow (M)"},
         {}},
        {"CLAP off: its clause still comes from the CLAP identity",
         "      <CLAP \"CLAPi: Keys (M)\"\n      >\n" + vst("VST: After (M)"),
         {},
         {{"SORVANT_CLAP", "0"}},
         {W + "CLAPi: Keys (M)" + UNKNOWN + NOR_CLAP, W + "VST: After (M)" + UNKNOWN + NOR_VST},
         {"PLACE CLAPi: Keys (M) inst", "PLACE VST: After (M) ^"},
         {}},
        {"the utilities switched off go the unknown way",
         js("utility/volume") + js("IX/StereoPhaseInvert", "3"),
         {},
         {{"SORVANT_JSVOL", "0"}, {"SORVANT_JSPOL", "0"}},
         {W + "utility/volume" + UNKNOWN, W + "IX/StereoPhaseInvert" + UNKNOWN},
         {"PLACE JS: utility/volume", "PLACE JS: IX/StereoPhaseInvert"},
         {}},
        {"the instrument counts within its own chain only",
         vst("VSTi: Synth (Maker)") + "    >\n    <FXCHAIN\n" + vst("VST: After (M)"),
         {},
         {{"SORVANT_PREDSTATE", "0"}},
         {W + "VSTi: Synth (Maker)" + UNKNOWN, W + "VST: After (M)" + UNKNOWN},
         {"PLACE VSTi: Synth (Maker) inst", "PLACE VST: After (M)"},
         {}},
        {"a wet/dry mix that is no number refuses only its plug-in",
         js("utility/volume") + "      WET inf\n" + js("IX/StereoPhaseInvert", "3") + "      WET x\n",
         {},
         {},
         {W + "JS: utility/volume: NOT written: its wet/dry mix was not read (WET is not a finite number)",
          W + "JS: IX/StereoPhaseInvert: NOT written: its wet/dry mix was not read (WET is not a number: 'x')"},
         {"TAUGHT JS: utility/volume", "TAUGHT JS: IX/StereoPhaseInvert"},
         {"JS: utility/volume", "JS: IX/StereoPhaseInvert"}},
        {"no placeholders: no plan for the track",
         vst("VST: Zephyr (N)"),
         {"--no-placeholders"},
         {},
         {W + "VST: Zephyr (N)" + UNKNOWN + NOR_VST},
         {},
         {}},
        {"a container: its line, nothing inside read",
         "      <CONTAINER Container Drums\n" + vst("VST: ReaEQ (Cockos)") + js("utility/volume") + "      >\n" +
             "      <CONTAINER\n      >\n",
         {},
         {},
         {"track 1 'Gtr': an FX container (Drums) holding 2 plug-in(s) (VST: ReaEQ (Cockos), utility/volume): NOT "
          "written: a container, its routing and the plug-ins in it are not read",
          "track 1 'Gtr': an FX container (unnamed) holding 0 plug-in(s): NOT written: a container, its routing and "
          "the plug-ins in it are not read"},
         {},
         {}},
    };
    for (const auto& c : cases) {
        // Declared ahead of the switches and so destroyed after them, at the end of each case.
        SwitchesKept kept;
        // Holds the switches through pointers so that they live until the case ends and not just
        // for one turn of the loop that sets them.
        std::vector<std::unique_ptr<Switch>> sw;
        for (const auto& [name, value] : c.switches) sw.push_back(std::make_unique<Switch>(name, value));
        // Built after the switches are set, since the reader asks for them while it walks the
        // chain.
        auto p = chain_plan(one_track(c.body), 48000, sorvant_testing::run_with(c.options));
        EXPECT_EQ(fx_lines(*p), c.lines) << c.what;
        EXPECT_EQ(plan_of_track(*p), c.plan) << c.what;
        Strs written;
        // A plan without a record for track 1 leaves the pointer null, and the list of written
        // labels then stays empty.
        const TrackRec* tr = nullptr;
        for (const auto& r : p->tracks)
            if (r.n == 1) tr = &r;
        if (tr)
            for (const Insert& q : tr->reaeq) written.push_back(q.label);
        EXPECT_EQ(written, c.written) << c.what;
    }
}

// Slider 18 is 18.06 dB, too much for one Trim, and becomes four in a row: 4.6 and three times
// 4.5. The bypass from the chain has to reach all four, or part of the gain would still sound.
TEST_F(ChainReader, SplitVolumeAdjustmentFollowedByItsCopies) {
    auto p = chain_plan(one_track("      BYPASS 1 0\n" + js("utility/volume", "18 150")));
    const auto& list = p->reaeq.at(1).second;
    ASSERT_EQ(list.size(), 4u);
    std::vector<double> gains;
    // Holds for the first record and the copies alike: a gain of its own, the shared bypass flag
    // and a single value set.
    for (const Insert& q : list) {
        gains.push_back(q.trimgain->first);
        EXPECT_EQ(q.flags, std::set<std::string>{"bypass"});
        EXPECT_EQ(q.eqs.size(), 1u);
    }
    EXPECT_EQ(gains, (std::vector<double>{4.6, 4.5, 4.5, 4.5}));
    // The first record tells the length of the row and has the one note about the split; the
    // copies count 1 and have no notes, so the message is not repeated.
    EXPECT_EQ(list[0].split, 4);
    EXPECT_FALSE(list[0].trimcopy);
    EXPECT_EQ(list[0].notes.size(), 1u);
    for (std::size_t k = 1; k < 4; ++k) {
        EXPECT_TRUE(list[k].trimcopy);
        EXPECT_EQ(list[k].split, 1);
        EXPECT_TRUE(list[k].notes.empty());
    }
    // Sliders 0 and 3, that is 0 and about 3.01 dB, fit in one Trim, so no copy may follow.
    for (const char* sliders : {"0 150", "3 150"})
        EXPECT_EQ(chain_plan(one_track(js("utility/volume", sliders)))->reaeq.at(1).second.size(), 1u) << sliders;
}

// Checks what a placeholder keeps and what it drops, for a VST that is bypassed, offline and has
// two envelopes, and for a JS block without any header token.
TEST_F(ChainReader, PlaceholderRecord) {
    const std::string env = "      <PARMENV 1 0 1 0.5\n      >\n";
    auto p = chain_plan(one_track("      BYPASS 1 1\n" + vst("VST: Zephyr (N)") + env + env + "      <JS\n      >\n"));
    const auto& list = p->reaeq.at(1).second;
    ASSERT_EQ(list.size(), 2u);
    // The insert planner names the two envelopes of the placeholder, which then holds none.
    EXPECT_EQ(list[0].envs, 0);
    // The line must be in the list, wherever it stands, because the two envelopes may not vanish
    // without being reported.
    const auto named = std::find(p->not_written.begin(), p->not_written.end(),
                                 std::pair<std::string, std::string>{"track 1 'Gtr'", "plug-in VST: Zephyr (N): its 2 parameter "
                                                                     "envelope(s) (automation of the plug-in)"});
    EXPECT_NE(named, p->not_written.end());
    EXPECT_TRUE(list[0].envnodes.empty());
    // BYPASS 1 1 is in the project, but a placeholder does not take over the flags.
    EXPECT_TRUE(list[0].flags.empty());
    EXPECT_EQ(list[0].eqs.size(), 1u);
    EXPECT_TRUE(list[0].sig.empty());
    EXPECT_FALSE(list[0].why);
    // With no header token the label is the tag, and "JS: " is not put in front of it, so the
    // result is not "JS: JS".
    EXPECT_EQ(list[1].label, "JS");
    EXPECT_FALSE(list[1].is_inst);
    EXPECT_EQ(p->reaeq.at(1).first, "track 1 'Gtr'");
    // Setting the switch to empty or to 1 leaves placeholders on.
    for (const char* value : {"", "1"}) {
        Switch s("SORVANT_PLACEHOLDER", value);
        EXPECT_EQ(chain_plan(one_track(vst("VST: Zephyr (N)")))->reaeq.count(1), 1u) << value;
    }
}

// A JS block of the first line given, with its annotation.
Node js_node(const std::string& name, const std::optional<std::string>& line, Strs bypass = {},
             std::optional<std::string> wet = std::nullopt, int envs = 0) {
    // Builds the block by hand and skips fx_annotate, so the annotation is whatever the test
    // gives. Without a line the node has no slider line at all, which differs from an empty one.
    Node x;
    x.tag = "JS";
    x.args = {name, ""};
    if (line) x.add_line(tokens(*line));
    x.fxinfo = std::make_shared<FxInfo>();
    x.fxinfo->bypass = std::move(bypass);
    x.fxinfo->wet = std::move(wet);
    x.fxinfo->envs = envs;
    // Adds one block per envelope to match the count, as fx_annotate would.
    for (int k = 0; k < envs; ++k) x.fxinfo->envnodes.push_back(std::make_shared<Node>());
    return x;
}

// The length is given so that a zero byte would not cut the word short; the argument must hold at
// least four bytes.
std::string word(const char* hex4) { return std::string(hex4, 4); }

// Runs the volume reader on sliders around the edges of the Trim's range. One slider unit is about
// 1.0034 dB, so 6 overshoots the +6 dB end by 0.02 and -12 the other end by 0.04; both are
// accepted with a note, while 7.2 and -15 are split.
TEST_F(ChainReader, VolumeAdjustmentAsTrim) {
    auto end_note = [&](const char* g, const char* e, const char* d) {
        return "its gain, " + std::string(g) + " dB, is written as " + e + " dB, the end of Avid Trim's range (" + d +
               " dB from the project's)";
    };
    auto ceiling = [](const char* v) {
        return "its ceiling (it clips samples above " + std::string(v) + " dBFS) is not written: Avid Trim has none";
    };
    // The gain stands in front of this text, so each case adds its own number, such as +24.08 for
    // slider 24.
    const std::string OUTSIDE = " dB, is outside -12 to +6 dB, the range of Avid Trim's setting that was measured";
    // An absent gain means that the record is refused and holds no trimgain. With a split, gain is
    // that of the first part, so 7.2 expects 3.6 and not 7.22.
    struct Case {
        std::optional<std::string> line;
        std::optional<std::string> wet;
        int envs;
        std::optional<std::string> why;
        std::optional<double> gain;  // "trimgain"'s dB, to 4 places
        // Left empty where the word is not compared.
        std::string word;
        Strs split;  // the parts' gains as "%+.1f"
        // The full list in order. A second slider that is absent or "-" counts as a ceiling of 0
        // and so expects the ceiling note.
        Strs notes;
    } cases[] = {
        {"0.000000 150", {}, 0, {}, 0.0, word("\x41\x30\x4c\x10"), {}, {}},
        {"6 150", {}, 0, {}, 6.0206, word("\x7f\xff\xff\xfe"), {}, {end_note("+6.02", "+6.00", "0.02")}},
        {"-12 150", {}, 0, {}, -12.0412, word("\xf6\x5d\x97\x64"), {}, {end_note("-12.04", "-12.00", "0.04")}},
        {"7.2 150", {}, 0, {}, 3.6, {}, {"+3.6", "+3.6"},
         {"its gain, +7.22 dB, beyond Avid Trim's measured +6 dB, is written as 2 Avid Trims in a row (+3.6, "
          "+3.6 dB)"}},
        {"-15 150", {}, 0, {}, -7.6, {}, {"-7.6", "-7.5"},
         {"its gain, -15.05 dB, beyond Avid Trim's measured -12 dB, is written as 2 Avid Trims in a row (-7.6, "
          "-7.5 dB)"}},
        {"12 150", {}, 0, {}, 4.0, {}, {"+4.0", "+4.0", "+4.0"},
         {"its gain, +12.04 dB, beyond Avid Trim's measured +6 dB, is written as 3 Avid Trims in a row (+4.0, +4.0, "
          "+4.0 dB)"}},
        {"18 150", {}, 0, {}, 4.6, {}, {"+4.6", "+4.5", "+4.5", "+4.5"},
         {"its gain, +18.06 dB, beyond Avid Trim's measured +6 dB, is written as 4 Avid Trims in a row (+4.6, +4.5, "
          "+4.5, +4.5 dB)"}},
        {"24 150", {}, 0, "its gain, +24.08" + OUTSIDE, {}, {}, {}, {}},
        {"7.2 150", {}, 1, "its gain, +7.22" + OUTSIDE, {}, {}, {}, {}},
        {"-3 -6", {}, 0, {}, -3.0103, {}, {}, {ceiling("-6.02")}},
        {"0", {}, 0, {}, 0.0, {}, {}, {ceiling("+0.00")}},
        {"0 -", {}, 0, {}, 0.0, {}, {}, {ceiling("+0.00")}},
        {"abc 150", {}, 0, "its sliders were not read (abc 150)", {}, {}, {}, {}},
        {"0 abc", {}, 0, "its sliders were not read (0 abc)", {}, {}, {}, {}},
        {std::nullopt, {}, 0, "its sliders were not read ()", {}, {}, {}, {}},
        {"0 150", "0.5", 0, "its wet/dry mix in REAPER is 0.5, which Avid Trim has no control for", {}, {}, {}, {}},
        {"0 150", "1.0", 0, {}, 0.0, {}, {}, {}},
        {"0 150", "inf", 0, "its wet/dry mix was not read (WET is not a finite number)", {}, {}, {}, {}},
        {"0 150", "x", 0, "its wet/dry mix was not read (WET is not a number: 'x')", {}, {}, {}, {}},
    };
    // An empty project is enough here, as the plan is needed just to call the reader.
    auto p = chain_plan("");
    for (const auto& c : cases) {
        const std::string what = c.line.value_or("(none)") + " wet " + c.wet.value_or("-");
        Node x = js_node("utility/volume", c.line, {}, c.wet, c.envs);
        // Called directly and not through the chain walk, so nothing is filed and no copies are
        // made; a split shows in split_parts alone.
        const Insert q = p->read_jsvol(x, "utility/volume");
        EXPECT_EQ(q.label, "JS: utility/volume");
        EXPECT_EQ(q.plug, "TAUGHT");
        EXPECT_EQ(q.sig, "DigiTrim");
        // Checked for refused cases too: the envelopes are taken before the sliders and the mix
        // are looked at.
        EXPECT_EQ(q.envs, c.envs) << what;
        EXPECT_EQ(q.envnodes.size(), static_cast<std::size_t>(c.envs)) << what;
        EXPECT_EQ(q.why, c.why) << what;
        if (c.gain) {
            ASSERT_TRUE(q.trimgain) << what;
            // Half a unit in the fourth decimal place, the precision the expected gains are
            // written in.
            EXPECT_NEAR(q.trimgain->first, *c.gain, 5e-5) << what;
            if (!c.word.empty()) {
                EXPECT_EQ(q.trimgain->second, c.word) << what;
            }
        } else {
            EXPECT_FALSE(q.trimgain) << what;
        }
        Strs parts;
        // Rounded to one decimal to match the way the note prints the parts.
        for (const auto& [g, w] : q.split_parts) parts.push_back(common::cfmt("%+.1f", g));
        EXPECT_EQ(parts, c.split) << what;
        // A record that is not split keeps the count 1, and trimwhole is set just when there is a
        // split.
        EXPECT_EQ(q.split, c.split.empty() ? 1 : static_cast<int>(c.split.size())) << what;
        EXPECT_EQ(q.trimwhole.has_value(), !c.split.empty()) << what;
        EXPECT_EQ(q.notes, c.notes) << what;
    }
    {
        // With splitting off, 7.22 dB is refused with the same words as when an envelope prevents
        // the split.
        Switch s("SORVANT_TRIMSPLIT", "0");
        Node x = js_node("utility/volume", "7.2 150");
        EXPECT_EQ(p->read_jsvol(x, "utility/volume").why, "its gain, +7.22" + OUTSIDE);
    }
    // The sliders are unreadable, yet both flags are there, because they are set before the
    // sliders are read.
    Node both = js_node("utility/volume", "abc", {"1", "1"});
    EXPECT_EQ(p->read_jsvol(both, "utility/volume").flags, (std::set<std::string>{"bypass", "inactive"}));
    Node whole = js_node("utility/volume", "7.2 150");
    // 7.2 times 1.0034 gives 7.2247 dB, the gain before it was shared out as two times 3.6.
    EXPECT_NEAR(*p->read_jsvol(whole, "utility/volume").trimwhole, 7.2247, 5e-5);
}

// Covers the rounding of the mode: 2.5 goes to the even 2 and flips the right channel, 3.6 goes to
// 4 and is refused, and 0.4 and -0.4 both end as mode 0. "inf" is reported as unread instead of as
// a mode.
TEST_F(ChainReader, ChannelPolarityAsTrim) {
    struct Case {
        std::optional<std::string> line;
        std::optional<std::string> wet;
        std::optional<std::string> why;
        // Left and right, in that order; absent for a refused case, which must then leave jspol
        // false as well.
        std::optional<std::pair<bool, bool>> sides;
    } cases[] = {
        {"3.000000", {}, {}, std::make_pair(true, true)},
        {"3", {}, {}, std::make_pair(true, true)},
        {"1", {}, {}, std::make_pair(true, false)},
        {"2", {}, {}, std::make_pair(false, true)},
        {"2.5", {}, {}, std::make_pair(false, true)},
        {"0", {}, "its mode is 0 (normal: it changes nothing)", {}},
        {"0.4", {}, "its mode is 0 (normal: it changes nothing)", {}},
        {"4", {}, "its mode 4 is not one of 0 to 3", {}},
        {"3.6", {}, "its mode 4 is not one of 0 to 3", {}},
        {"-1", {}, "its mode -1 is not one of 0 to 3", {}},
        {"-0.4", {}, "its mode is 0 (normal: it changes nothing)", {}},
        {"1e20", {}, "its mode 100000000000000000000 is not one of 0 to 3", {}},
        {"abc", {}, "its slider was not read (abc)", {}},
        {"inf", {}, "its slider was not read (inf)", {}},
        {std::nullopt, {}, "its slider was not read ()", {}},
        {"3", "0.5", "its wet/dry mix in REAPER is 0.5, which Avid Trim has no control for", {}},
    };
    auto p = chain_plan("");
    for (const auto& c : cases) {
        const std::string what = c.line.value_or("(none)");
        // Two envelopes are given so that the checks below can tell the count from the blocks.
        Node x = js_node("IX/StereoPhaseInvert", c.line, {}, c.wet, 2);
        const Insert q = p->read_jspol(x, "IX/StereoPhaseInvert");
        EXPECT_EQ(q.label, "JS: IX/StereoPhaseInvert");
        EXPECT_EQ(q.why, c.why) << what;
        if (c.sides) EXPECT_EQ(q.jspol_sides, *c.sides) << what;
        EXPECT_EQ(q.jspol, c.sides.has_value()) << what;
        // Unlike the volume reader, this one passes on the count but not the envelope blocks.
        EXPECT_EQ(q.envs, 2) << what;
        EXPECT_TRUE(q.envnodes.empty()) << what;
        EXPECT_TRUE(q.notes.empty()) << what;
        if (c.sides) {
            // An accepted flip has a gain of exactly 0 dB and the same word as slider 0 of the
            // volume utility.
            EXPECT_EQ(q.trimgain, std::make_pair(0.0, word("\x41\x30\x4c\x10"))) << what;
        }
    }
    // A second field of 0 must not add the inactive flag, so the set holds bypass alone.
    Node x = js_node("IX/StereoPhaseInvert", "3", {"1", "0"});
    EXPECT_EQ(p->read_jspol(x, "IX/StereoPhaseInvert").flags, std::set<std::string>{"bypass"});
}

}  // namespace
