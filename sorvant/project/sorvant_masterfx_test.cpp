/*
 * Checks how the master's plug-ins are planned as inserts, with most readers replaced by small
 * test services so that the outcome depends on the planner's own decisions. A test sets the
 * fixture's fields, calls run with plug-in labels and a master level in tenths of a dB, and then
 * looks at three results: the inserts planned, the notes, and the entries reported as not written.
 * Texts are compared in full, so a reworded message in the planner has to be changed here as well.
 * Tests that expect Trims also need a library with a Trim teacher, tied to the run of the current
 * plan.
 */
#include "sorvant/project/sorvant_masterfx.hpp"

#include <gtest/gtest.h>

#include "sorvant/project/sorvant_taught.hpp"

#include <map>
#include <string>
#include <variant>

#include "common/text.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/testing/sorvant_reader_testing.hpp"
#include "sorvant/testing/taught_testing.hpp"

namespace {

using namespace sorvant;
using namespace taught_testing_helpers;
using reader_testing::whats;
using sorvant_testing::EnvVar;

// The labels carry the words the planner searches for, so they decide which branch a plug-in
// takes.
const char* const COMP = "VST: ReaComp (Cockos)";
const char* const GATE = "VST: ReaGate (Cockos)";
const char* const EQ = "VST: ReaEQ (Cockos)";
// A plug-in taken the taught way: the test's teachers know it as Avid's Trim.
const char* const TAUGHT = "VST3: Loud Maker (Test)";
const char* const Q3 = "VST3: FabFilter Pro-Q 3 (FabFilter)";

// The master chain of the plug-ins, each a block of that label (a JS block for "JS:" labels).
std::vector<NodePtr> chain_of(const std::vector<std::string>& labels) {
    std::string text = "  <MASTERFXLIST\n";
    for (const auto& l : labels) {
        // Dropping four characters removes "JS: ", so the block holds the bare name, as in
        // "loser/3BandEQ"; the planner has to put the kind back for a placeholder.
        if (l.rfind("JS:", 0) == 0) text += "    <JS \"" + l.substr(4) + "\" \"\"\n    >\n";
        else text += "    <VST \"" + l + "\" x.vst3 0 \"\" 1{0}\n    >\n";
    }
    text += "  >\n";
    auto root = parse_rpp(reader_testing::rpp(text));
    // One list was written into the project, so the first match is returned; without it the result
    // is an empty list of chains, which plans nothing.
    for (const auto& k : root->kids)
        if (k->tag == "MASTERFXLIST") return {k};
    return {};
}

// The fields below are inputs that the test services read when called, so a test has to set them
// before run, and after any call of SetUp, which resets them.
struct MasterFx : ::testing::Test {
    // Tests with a table of cases call this again per case: the plan is replaced and the inputs go
    // back to their defaults, so nothing carries over from one case to the next.
    void SetUp() override {
        sorvant_testing::started();
        plan = reader_testing::plan_of("");
        // Written for a build without the multi-mono Trim template.
        plan->run->mm_none = true;
        // Whatever reading the empty project reported is dropped, so that the tests see just the
        // planner's own entries.
        plan->notes.clear();
        plan->not_written.clear();
        threshold = -20.0;
        eq_silent = false;
        fits.clear();
        eq_notes.clear();
        leftout.clear();
        asked.clear();
    }

    // Stand-ins for the readers: a Dyn3 of the threshold given by label, one EQ3 per ReaEQ (or
    // none for a ReaEQ labelled so), a taught plug-in of Trim's signature; each placeholder asked
    // for is kept and one is made where a slot is left.
    MasterServices stand_ins() {
        MasterServices s;
        // Captures the fixture and not the threshold, so the value in force when the planner calls
        // is the one used.
        s.read_reacomp = [this](Plan&, Node&, const std::string& label, bool gate) {
            Insert r;
            r.label = label;
            r.plug = gate ? "GATE" : "COMP";
            // One state with one value: the planner moves this threshold by the fader's level, and
            // the test reads it back from the planned insert.
            r.eqs = {{{"d_sldC", threshold}}};
            return r;
        };
        s.read_reaeq = [this](Plan&, Node&, const std::string& label) {
            Insert r;
            r.label = label;
            // The plug is left empty, which the planner takes as EQ3. Without a state the plug-in
            // counts as having nothing to write.
            if (!eq_silent) r.eqs = {{{"d_gai1", 1.5}}};
            r.fits = fits;
            r.notes = eq_notes;
            return r;
        };
        // No state is given, since the planner builds it from the signature through the library.
        // With no matching teacher in the library this plug-in cannot be written.
        s.read_taught = [](Plan&, Node&, const std::string& label, const std::string& sig) {
            Insert r;
            r.label = label;
            r.plug = "TAUGHT";
            r.sig = sig;
            return r;
        };
        s.read_fabf = [](Plan&, Node&, const std::string& label) {
            Insert r;
            r.label = label;
            r.plug = "Q3";
            // Unlike the taught plug-in, Pro-Q 3 must bring its state along: the planner makes
            // none for it and would otherwise report nothing to write.
            r.eqs = {{{"__doc", common::Bytes("doc")}}};
            return r;
        };
        s.taught_sig = [](const Node& x) -> std::optional<std::string> {
            // Matches on the name and not the format, so that the instrument "VST3i: Loud Maker
            // (Test)" has a signature too and reaches the check for instruments.
            if (!x.args.empty() && x.args[0].find("Loud Maker") != std::string::npos) return std::string(TRIM_SIG);
            return std::nullopt;
        };
        s.placeholder = [this](Plan& p, const Insert& q, const std::optional<MasterTrim>& mtrim) {
            // The request is recorded whether or not a slot is left, so a test can tell a
            // placeholder not asked for from one without room.
            asked.push_back(q.label);
            // Leaves free what the Trims will take: under a plan of three Trims, placeholders stop
            // at seven inserts.
            if (p.master_ins.size() < 10 - (mtrim ? mtrim->values.size() : 0))
                p.master_ins.push_back(PlannedInsert{"TAUGHT", {{"__shown", common::Bytes(q.label)}}, {"inactive"}});
        };
        // Replaces the planner's own annotation, so in tests that use it bypass fields in a block
        // have no effect; a plug-in is left out just when its label is in the map.
        s.annotate = [this](Plan&, const std::vector<NodePtr>&, const std::vector<NodePtr>& plugins) {
            for (const auto& x : plugins) {
                auto it = leftout.find(x->args.empty() ? x->tag : x->args[0]);
                if (it == leftout.end()) continue;
                x->fxinfo = std::make_shared<FxInfo>();
                x->fxinfo->leftout = it->second;
            }
        };
        return s;
    }

    // The master planned with the stand-ins, the master fader at that level (tenths, or none).
    void run(const std::vector<std::string>& labels, std::optional<double> level, bool all_off = false) {
        // The level is set before planning because the planner reads it and may replace it with 0.
        // A level of -60 stands for -6.0 dB, and none means that the project gives no level.
        plan->master = level;
        plan->run->master_services = std::make_shared<const MasterServices>(stand_ins());
        plan->plan_master_fx(chain_of(labels), all_off);
    }

    std::vector<std::string> kinds() const {
        std::vector<std::string> v;
        for (const auto& e : plan->master_ins) v.push_back(e.plug);
        return v;
    }
    // Counts the Trims that carry the master's level. The taught plug-in and the placeholders are
    // planned as "TAUGHT" too, so the plug name is not enough: the state has to be 84 bytes long
    // and its four-byte gain word at offset 64 must differ from the one given here. That keeps the
    // taught plug-in, which is built from the same teacher, out of the count.
    std::size_t trims() const {
        std::size_t n = 0;
        for (const auto& e : plan->master_ins)
            for (const auto& [k, v] : e.values)
                if (k == "__state" && std::get<common::Bytes>(v).size() == 84 &&
                    std::get<common::Bytes>(v).substr(64, 4) != std::string("\x41\x30\x4c\x10", 4))
                    ++n;
        return n;
    }
    bool noted(const std::string& n) const { return reader_testing::has_note(*plan, n); }
    // Compares the subject and the whole text, so a negative check passes as soon as one character
    // differs; such a check should share its wording with a positive one.
    bool filed(const std::string& what) const {
        for (const auto& [w, s] : plan->not_written)
            if (w == "master" && s == what) return true;
        return false;
    }

    // The test's taught plug-in is admitted by the switch.
    EnvVar admitted{"SORVANT_TAUGHT_TRY", "FabFFL2p,DigiTrim"};
    std::unique_ptr<Plan> plan;
    double threshold = -20.0;
    bool eq_silent = false;
    std::vector<std::tuple<int, std::string, double, bool>> fits;
    std::vector<std::string> eq_notes;
    std::map<std::string, std::string> leftout;
    std::vector<std::string> asked;
};

const std::string W_MOVED = "the master fader is automated or all the way down, and a Pro Tools master fader's inserts "
                            "sit after its fader where REAPER's sit ahead of it: the %s would be driven at another level";
// Fills in the word by hand, two characters being the length of "%s"; the text has to keep that
// mark, or find returns npos and replace throws.
std::string moved_why(const char* what) {
    std::string s = W_MOVED;
    return s.replace(s.find("%s"), 2, what);
}
std::string level_why(const std::string& how) {
    return "the master fader is " + how +
           ", and a Pro Tools master fader's inserts sit after its fader where REAPER's sit ahead of it: the plug-in "
           "would be driven at another level";
}
// The wording for a Dyn3 whose threshold is left as it was; one that is moved has a note of its
// own.
std::string n4(const std::string& label, const std::string& kind, const std::string& fw = "") {
    return "master: plug-in " + label + " is written as Avid's " + kind + fw +
           " on the master fader track (its fader stays at 0 dB, so the insert, which Pro Tools places after the "
           "fader, is driven as in the project)";
}
std::string n2(const std::string& label, const std::string& shown) {
    return "master: plug-in " + label + " is written as " + shown +
           " on the master fader track, with its own saved settings (its fader stays at 0 dB, so the insert, which "
           "Pro Tools places after the fader, is driven as in the project)";
}

// With nothing to place, the level must stay on the fader, and no track at 0 dB may be made in its
// place.
TEST_F(MasterFx, NoChainChangesNothing) {
    plan->master = -60;
    plan->plan_master_fx({}, false);
    EXPECT_TRUE(plan->master_ins.empty());
    EXPECT_EQ(plan->master, std::optional<double>(-60));
    EXPECT_TRUE(plan->notes.empty());
    EXPECT_TRUE(plan->not_written.empty());
}

// The cases sit on both ends of the range: at a shift of -6 dB a threshold of -54 gives -60 and 6
// gives 0, both written, while -58 gives -64 and 6.1 gives 0.1, both refused.
TEST_F(MasterFx, Dyn3ThresholdIsMovedByTheMasterLevelWithinItsRange) {
    struct Case {
        double threshold;
        std::optional<double> written;  // none: not written
    } cases[] = {{-20.0, -26.0}, {-58.0, std::nullopt}, {-54.0, -60.0}, {6.0, 0.0}, {6.1, std::nullopt}};
    for (const auto& c : cases) {
        SetUp();
        threshold = c.threshold;
        run({COMP}, -60);
        // The fader keeps its level in either case: a compressor alone does not call for Trims,
        // since moving its threshold is enough.
        EXPECT_EQ(plan->master, std::optional<double>(-60)) << c.threshold;
        if (c.written) {
            ASSERT_EQ(kinds(), std::vector<std::string>{"COMP"}) << c.threshold;
            EXPECT_EQ(std::get<double>(plan->master_ins[0].values[0].second), *c.written);
            EXPECT_TRUE(noted(common::cfmt(
                "master: plug-in %s is written as Avid's Dyn3 Compressor/Limiter on the master fader track. Pro Tools "
                "places a master fader's inserts after the fader, REAPER ahead of it: the threshold is written -6.0 dB "
                "from the project's (the master fader's level), at %.1f dB, so that it reduces as in the project",
                COMP, *c.written)))
                << c.threshold;
        } else {
            EXPECT_EQ(asked, std::vector<std::string>{COMP});
            // The placeholder service plans its insert as "TAUGHT", so this shows that the slot is
            // held and that no Dyn3 was written.
            EXPECT_EQ(kinds(), std::vector<std::string>{"TAUGHT"});
            EXPECT_TRUE(filed(common::cfmt(
                "plug-in %s on the master: NOT written as Dyn3 Compressor/Limiter: the master fader is at -6.0 dB and a "
                "Pro Tools master fader's inserts sit after its fader: the threshold that would make up for it, %.1f dB, "
                "is outside Dyn3's -60 to 0 dB",
                COMP, c.threshold - 6.0)))
                << c.threshold;
        }
    }
}

// Three ways for a master to count as moved: two levels at the bottom of the fader, and automation
// over a plain -6 dB. The last shows that automation alone is enough, as -6 dB by itself would let
// the threshold be moved.
TEST_F(MasterFx, MovedMasterRefusesDynamicsAndKeepsTheEq) {
    for (int how = 0; how < 3; ++how) {
        SetUp();
        LibraryGiven lib(plan->run, {{"DigiTrim", trim_teacher()}});
        if (how == 2) plan->master_auto = std::make_pair(0, std::vector<std::pair<std::int64_t, int>>{{0, -60}});
        run({COMP, GATE, EQ, TAUGHT}, how == 0 ? -1440.0 : how == 1 ? -1200.0 : -60.0);
        EXPECT_TRUE(filed(std::string("plug-in ") + COMP +
                          " on the master: NOT written as Dyn3 Compressor/Limiter: " + moved_why("compressor")))
            << how;
        EXPECT_TRUE(filed(std::string("plug-in ") + GATE + " on the master: NOT written as Dyn3 Expander/Gate: " +
                          moved_why("gate")))
            << how;
        EXPECT_TRUE(filed(std::string("plug-in ") + TAUGHT + " on the master: NOT written as the same plug-in in Pro Tools: " +
                          level_why("automated or all the way down")))
            << how;
        // The order follows the chain: placeholders for the compressor, the gate and the taught
        // plug-in, with the EQ written in its place, since its sound does not depend on the level.
        EXPECT_EQ(kinds(), (std::vector<std::string>{"TAUGHT", "TAUGHT", "EQ3", "TAUGHT"})) << how;
        // The library does hold a Trim teacher here, so it is the moved master that rules the
        // Trims out.
        EXPECT_EQ(trims(), 0u) << how;
    }
}

// One level needs a split and one fits a single Trim: -30.5 dB is the sum of -10.2, -10.2 and
// -10.1 dB.
TEST_F(MasterFx, MasterLevelBecomesTrimsPlacedLast) {
    struct Case {
        double level;
        std::size_t trims;
        std::string n6;
    } cases[] = {
        {-305, 3,
         "master: the master fader's level, -30.50 dB, is written as 3 Avid Trims in a row (-10.2, -10.2, -10.1 dB: "
         "beyond Trim's measured range, in tenths of a dB that add up), the LAST inserts of the master fader track, "
         "with the fader at 0 dB: REAPER plays the master's plug-ins ahead of its fader, and Pro Tools places a "
         "master fader's inserts after the fader, so they are driven as in the project"},
        {-30, 1,
         "master: the master fader's level, -3.00 dB, is written as Avid's Trim, the LAST insert of the master fader "
         "track, with the fader at 0 dB: REAPER plays the master's plug-ins ahead of its fader, and Pro Tools places a "
         "master fader's inserts after the fader, so they are driven as in the project"},
    };
    for (const auto& c : cases) {
        SetUp();
        LibraryGiven lib(plan->run, {{"DigiTrim", trim_teacher()}});
        std::vector<std::string> labels = {TAUGHT, COMP};
        // Ten plug-ins in total, more than fit beside the Trims. Three Trims leave seven slots, so
        // five of the eight EQs are written; one Trim leaves nine, so seven are.
        for (int k = 0; k < 8; ++k) labels.push_back(EQ);
        run(labels, c.level);
        EXPECT_TRUE(noted(c.n6)) << c.level;
        EXPECT_EQ(plan->master, std::optional<double>(0)) << c.level;
        EXPECT_TRUE(noted(n2(TAUGHT, "Trim"))) << c.level;
        // The compressor's threshold is not moved, although the project has a level: with the
        // Trims after it, it is driven as in the project.
        EXPECT_TRUE(noted(n4(COMP, "Dyn3 Compressor/Limiter"))) << c.level;
        // The plug-ins take the slots the Trims leave; the last ones are the Trims.
        ASSERT_EQ(plan->master_ins.size(), 10u) << c.level;
        EXPECT_EQ(trims(), c.trims) << c.level;
        // The Trims fill the end of the list and carry no flags; a bypassed or inactive one would
        // lose the master's level.
        for (std::size_t k = 10 - c.trims; k < 10; ++k) EXPECT_TRUE(plan->master_ins[k].flags.empty());
        EXPECT_TRUE(filed(std::string("plug-in ") + EQ +
                          " on the master: NOT written as EQ3 7-Band: a Pro Tools track holds ten inserts"))
            << c.level;
        // The EQs that found no slot are refused because the track is full, and that refusal asks
        // for no placeholder.
        EXPECT_TRUE(asked.empty()) << c.level;
    }
    // Under the -3 dB Trim the gain word is Trim's own of that level.
    const auto& last = plan->master_ins.back().values;
    for (const auto& [k, v] : last) {
        if (k == "__state") {
            EXPECT_EQ(std::get<common::Bytes>(v).substr(64, 4), std::string("\x2e\x6b\x9a\xe4", 4));
        }
    }
}

// Each case breaks one condition of the Trim plan: no split reaches the level, splitting is off,
// the switch is off, the teacher's state is a byte short, or the master is panned. In the panned
// case the reason still names the level, because the planner checks the level before the pan.
TEST_F(MasterFx, NoTrimPlanWhereItCannotBeMade) {
    struct Case {
        const char* what;
        double level;
        const char* sw;
        const char* value;
        bool panned;
        std::size_t teacher_len;
        std::string why;
    } cases[] = {
        {"beyond -48 dB", -600, nullptr, nullptr, false, 84, level_why("at -60.0 dB")},
        {"splits off", -200, "SORVANT_TRIMSPLIT", "0", false, 84, level_why("at -20.0 dB")},
        {"master trims off", -30, "SORVANT_MASTERTRIM", "0", false, 84, level_why("at -3.0 dB")},
        {"a Trim teacher of another form", -30, nullptr, nullptr, false, 83, level_why("at -3.0 dB")},
        {"a panned master", -30, nullptr, nullptr, true, 84, level_why("at -3.0 dB")},
    };
    for (const auto& c : cases) {
        SetUp();
        LibraryGiven lib(plan->run, {{"DigiTrim", trim_teacher(c.teacher_len)}});
        // A case without a switch still has to construct the guard, so it gets a name that the
        // planner code does not read.
        EnvVar sw(c.sw ? c.sw : "SORVANT_UNUSED_SWITCH", c.value);
        if (c.panned) plan->master_pan = MasterPan{"bal", 0.5, std::nullopt};
        run({TAUGHT}, c.level);
        EXPECT_TRUE(filed(std::string("plug-in ") + TAUGHT + " on the master: NOT written as the same plug-in in Pro Tools: " + c.why))
            << c.what;
        EXPECT_EQ(trims(), 0u) << c.what;
        // A plan that fails must leave the level on the fader: setting it to 0 without Trims would
        // change the loudness.
        EXPECT_EQ(plan->master, std::optional<double>(c.level)) << c.what;
        EXPECT_EQ(asked, std::vector<std::string>{TAUGHT}) << c.what;
    }
    // Without Avid's Trim in the library a level plays on the fader.
    SetUp();
    // No library is given after this SetUp, so the planner finds no Trim and the level stays where
    // it was.
    run({TAUGHT}, -30);
    EXPECT_EQ(plan->master, std::optional<double>(-30));
    EXPECT_TRUE(filed(std::string("plug-in ") + TAUGHT + " on the master: NOT written as the same plug-in in Pro Tools: " +
                      level_why("at -3.0 dB")));
}

// With no level given, the pan alone stands in the way. It stops plug-ins written as themselves,
// while the compressor is written regardless.
TEST_F(MasterFx, PlugInsWrittenAsThemselvesNeedAPlainMaster) {
    LibraryGiven lib(plan->run, {{"DigiTrim", trim_teacher()}});
    const std::string vsti = "VST3i: Loud Maker (Test)";
    plan->master_pan = MasterPan{"bal", 0.5, std::nullopt};
    run({TAUGHT, Q3, COMP, vsti}, std::nullopt);
    const std::string w5 = "the master is panned or its width changed, which REAPER applies after the master's plug-ins; "
                           "the two together on a Pro Tools master fader were not bounced";
    EXPECT_TRUE(filed(std::string("plug-in ") + TAUGHT + " on the master: NOT written as the same plug-in in Pro Tools: " + w5));
    EXPECT_TRUE(filed(std::string("plug-in ") + Q3 + " on the master: NOT written as FabFilter Pro-Q 3: " + w5));
    // The master is panned for this one too, so the text also shows that being an instrument is
    // checked first.
    EXPECT_TRUE(filed("plug-in " + vsti +
                      " on the master: NOT written as the same plug-in in Pro Tools: it is an instrument, and nothing "
                      "reaches an instrument on the master"));
    EXPECT_TRUE(noted(n4(COMP, "Dyn3 Compressor/Limiter")));
    EXPECT_EQ(kinds(), (std::vector<std::string>{"TAUGHT", "TAUGHT", "COMP", "TAUGHT"}));
    // A master fader track at 0 dB is made to hold them.
    EXPECT_EQ(plan->master, std::optional<double>(0));

    SetUp();
    // Pro-Q 3 needs no teacher, so it is written here without a library, once the new plan has no
    // pan.
    run({Q3}, std::nullopt);
    EXPECT_TRUE(noted(n2(Q3, "FabFilter Pro-Q 3")));
    EXPECT_EQ(kinds(), std::vector<std::string>{"Q3"});
}

TEST_F(MasterFx, OtherPlugInsAreHeldAsPlaceholders) {
    LibraryGiven lib(plan->run, {{"DigiTrim", trim_teacher()}});
    const std::string s3 = " on the master: NOT written: on the master this tool writes REAPER's ReaEQ, ReaComp and "
                           "ReaGate and plug-ins it knows Pro Tools' form of only (Pro Tools places a master fader's "
                           "inserts after its fader, REAPER ahead of it)";
    {
        // The inner block ends the switch's scope, so that the later parts of the test run with it
        // back as it was.
        EnvVar off("SORVANT_MASTERTAUGHT", "0");
        run({TAUGHT, "JS: loser/3BandEQ", "VST3: Zephyr Smear (Nimbus Audio)"}, -30);
    }
    EXPECT_TRUE(filed(std::string("plug-in ") + TAUGHT + s3));
    // The report names the JS effect by its bare label, while the placeholder's label below has
    // the kind in front.
    EXPECT_TRUE(filed("plug-in loser/3BandEQ" + s3));
    EXPECT_TRUE(filed("plug-in VST3: Zephyr Smear (Nimbus Audio)" + s3));
    // The JS effect's placeholder carries its kind, which its block names.
    EXPECT_EQ(asked, (std::vector<std::string>{TAUGHT, "JS: loser/3BandEQ", "VST3: Zephyr Smear (Nimbus Audio)"}));
    // The Trim plan stands: the level follows the placeholders.
    EXPECT_EQ(kinds(), (std::vector<std::string>{"TAUGHT", "TAUGHT", "TAUGHT", "TAUGHT"}));
    // The Trim plan looks at whether a plug-in would depend on the level, not at whether it may be
    // written, so the switch for taught plug-ins does not cancel it.
    EXPECT_EQ(trims(), 1u);
    EXPECT_EQ(plan->master, std::optional<double>(0));

    // Replacing REAPER's stock plug-ins turned off.
    SetUp();
    // A new run replaces the one SetUp made, options and all; the test services are put into it by
    // the call that follows.
    plan->run = sorvant_testing::run_with({"--no-stand-ins"});
    run({COMP}, std::nullopt);
    EXPECT_TRUE(filed(std::string("plug-in ") + COMP +
                      " on the master: NOT written as Avid's own: \"Replace REAPER's stock plug-ins with Avid's\" is off"));
    EXPECT_EQ(asked, std::vector<std::string>{COMP});

    // The project reader plans the master's chain: the plug-in is named as a track's unknown one
    // and held by an inactive placeholder, the level stays on the fader.
    plan = reader_testing::plan_of("  MASTER_VOLUME 0.5 0\n  <MASTERFXLIST\n    <JS \"loser/3BandEQ\" \"\"\n    >\n  >\n");
    EXPECT_TRUE(filed("plug-in loser/3BandEQ on the master: NOT written: this tool does not know Pro Tools' form of it"));
    // With the switch for taught plug-ins at its default the other wording applies, so this one
    // must be absent.
    EXPECT_FALSE(filed("plug-in loser/3BandEQ" + s3));
    EXPECT_TRUE(std::any_of(plan->notes.begin(), plan->notes.end(), [](const std::string& n) {
        return n.starts_with("master: plug-in JS: loser/3BandEQ is in the session as an INACTIVE placeholder insert");
    }));
    ASSERT_EQ(plan->master_ins.size(), 1u);
    EXPECT_EQ(plan->master_ins[0].plug, "TAUGHT");
    EXPECT_EQ(plan->master_ins[0].flags, addinsert::Flags{"inactive"});
    EXPECT_EQ(plan->master, std::optional<double>(-60));
}

// Eleven equal EQs of one insert each: ten fill the track and the eleventh is refused without
// asking for a placeholder, for which there would be no slot.
TEST_F(MasterFx, TenInsertsAtMostAndNoPlaceholderBeyond) {
    std::vector<std::string> labels(11, EQ);
    run(labels, std::nullopt);
    EXPECT_EQ(plan->master_ins.size(), 10u);
    EXPECT_TRUE(filed(std::string("plug-in ") + EQ + " on the master: NOT written as EQ3 7-Band: a Pro Tools track holds ten inserts"));
    EXPECT_TRUE(asked.empty());
}

TEST_F(MasterFx, ChainSwitchedOffBypassesEveryPlugIn) {
    // The services are set by hand because run would install a fresh set and lose the changed gate
    // reader.
    MasterServices s = stand_ins();
    // A copy is taken before the member is overwritten. Calling through the member from inside the
    // new function would call that function itself.
    auto comp = s.read_reacomp;
    s.read_reacomp = [comp](Plan& p, Node& x, const std::string& label, bool gate) {
        Insert r = comp(p, x, label, gate);
        if (gate) r.flags.insert("bypass");
        return r;
    };
    plan->run->master_services = std::make_shared<const MasterServices>(s);
    plan->plan_master_fx(chain_of({GATE, COMP}), true);
    ASSERT_EQ(plan->master_ins.size(), 2u);
    for (const auto& e : plan->master_ins) EXPECT_EQ(e.flags, addinsert::Flags{"bypass"});
    const std::string n1 = "master: the project's master plug-ins are switched off as a whole (MASTER_FX 0): plug-in ";
    // The gate's reader already gave the bypass flag, so just the compressor is reported as
    // bypassed through the chain, though both inserts end up with the same flag.
    EXPECT_FALSE(noted(n1 + GATE + " is written BYPASSED"));
    EXPECT_TRUE(noted(n1 + COMP + " is written BYPASSED"));
    EXPECT_TRUE(noted(n4(COMP, "Dyn3 Compressor/Limiter", ", BYPASSED as in the project")));
}

// A plug-in of a master chain switched off is bypassed as REAPER plays it: the bypass setting
// takes it as any bypassed plug-in, on the first conversion.
TEST_F(MasterFx, TheBypassSettingTakesAChainSwitchedOff) {
    const std::string n1 = "master: the project's master plug-ins are switched off as a whole (MASTER_FX 0): plug-in ";
    for (const char* option : {"--skip-bypassed-fx", "--offline-bypassed-fx"}) {
        plan = reader_testing::plan_of("", 48000, sorvant_testing::run_with({option}));
        // SetUp's plan has been replaced, so its setting for the multi-mono Trim has to be made
        // again.
        plan->run->mm_none = true;
        MasterServices s = stand_ins();
        // An empty function makes the planner fall back on its own annotation and bypass option,
        // which are what this test is about.
        s.annotate = nullptr;  // the chain's own bypass fields, read as a project holds them
        plan->run->master_services = std::make_shared<const MasterServices>(s);
        plan->plan_master_fx(chain_of({COMP}), true);
        const bool skip = option == std::string("--skip-bypassed-fx");
        EXPECT_EQ(plan->master_ins.empty(), skip) << option;
        EXPECT_EQ(filed(std::string("plug-in ") + COMP + " on the master: NOT written: bypassed in the project, and "
                                                          "\"Bypassed plug-ins are\" is set to Left out"),
                  skip)
            << option;
        // For the Inactive setting one plug-in is counted as made inactive. The extra BYPASSED
        // note must then be missing, or the plug-in would be reported in two states.
        EXPECT_EQ(plan->nbyp_inactive, skip ? 0 : 1) << option;
        EXPECT_FALSE(noted(n1 + COMP + " is written BYPASSED")) << option;
    }
}

TEST_F(MasterFx, EqNotesFitsAndNothingToWrite) {
    // Two bands on either side of the 0.5 dB limit: the first is not reported, while the second is
    // reported and also gives the largest distance in the note.
    fits = {{1, "peak", 0.2, false}, {2, "shelf", 0.75, true}};
    eq_notes = {"band 3 is off: not written"};
    run({EQ}, std::nullopt);
    EXPECT_TRUE(noted(std::string("master: plug-in ") + EQ +
                      " is written as 1 Avid EQ3 7-Band insert(s), 2 band(s), on the master fader track (stereo). The "
                      "furthest any band is from REAPER's curve, 20 Hz to 20 kHz: 0.75 dB"));
    // The distance is printed with one decimal here, so 0.75 reads 0.8, where the note above shows
    // two decimals.
    const NotWritten band{"master", std::string("plug-in ") + EQ + ", band 2: EQ3 plays it up to 0.8 dB away from REAPER"};
    EXPECT_TRUE(filed(band.second));
    EXPECT_EQ(reader_testing::kind_of(*plan, band), std::string(DIFF));
    const NotWritten own{"master", std::string("plug-in ") + EQ + ", band 3 is off: not written"};
    EXPECT_TRUE(filed(own.second));
    // A remark of the reader without a kind of its own is filed under an empty kind, unlike the
    // band's difference.
    EXPECT_EQ(reader_testing::kind_of(*plan, own), "");

    SetUp();
    eq_silent = true;
    eq_notes = {"its gain is 0 dB"};
    run({EQ}, std::nullopt);
    EXPECT_TRUE(filed(std::string("plug-in ") + EQ +
                      " on the master: nothing to write (no band of it that is on changes the sound)"));
    EXPECT_TRUE(filed(std::string("plug-in ") + EQ + ", its gain is 0 dB"));
    EXPECT_TRUE(plan->master_ins.empty());
    EXPECT_TRUE(asked.empty());
    // With no insert planned there is no need for a master fader track, so the level stays unset
    // and is not made 0.
    EXPECT_EQ(plan->master, std::nullopt);
}

// Whether Trims are needed is decided from the labels before plug-ins are dropped, so a Pro-Q 3
// that is left out still counts and the EQ is followed by a Trim.
TEST_F(MasterFx, LeftOutPlugInIsOnlyNamedAndStillDrivesTheTrimPlan) {
    LibraryGiven lib(plan->run, {{"DigiTrim", trim_teacher()}});
    leftout[Q3] = "bypassed";
    run({Q3, EQ}, -30);
    EXPECT_TRUE(filed(std::string("plug-in ") + Q3 +
                      " on the master: NOT written: bypassed in the project, and \"Bypassed plug-ins are\" is set to "
                      "Left out"));
    // Being left out differs from being refused: no placeholder is asked for, and the slot goes to
    // the next plug-in.
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(kinds(), (std::vector<std::string>{"EQ3", "TAUGHT"}));
    EXPECT_EQ(trims(), 1u);
}

}  // namespace
