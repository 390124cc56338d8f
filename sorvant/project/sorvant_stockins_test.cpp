// The insert planner's Dyn3 and EQ3 branches: which inserts a ReaGate, ReaComp or ReaEQ entry
// becomes on the tracks of the pass, the reasons it is not written for, and its report lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/text.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/project/sorvant_stockins.hpp"
#include "sorvant/testing/sorvant_reader_testing.hpp"
#include "sorvant/plugins/reacomp2dyn3.hpp"

namespace {

using namespace sorvant;
using namespace reader_testing;
using Strs = std::vector<std::string>;

// Holds a plan and one insert pass. A test adds targets with the helpers, hands the pass and an
// entry to a planner branch, then looks at p.want for the inserts and at the plan for the lines.
struct StockInserts : ::testing::Test {
    void SetUp() override {
        sorvant_testing::started();
        plan = plan_of("");
        // A new pass drops the targets and inserts of the previous case, which lets the table
        // tests call SetUp again between cases.
        p = Plan::InsertPass{};
        // The helpers keep pointers to the last element of these vectors. Growing past the
        // reserved room would move the records and leave the pointers dangling, so a case may add
        // at most eight tracks of a kind.
        plan->tracks.reserve(8);
        plan->midi_tracks.reserve(8);
        plan->auxes.reserve(8);
        p.n = 1;
        p.where = "track 1 'T'";
    }
    // The same record goes into the list of its kind and into targets, since the planner reads the
    // number of tracks from targets but widths and kinds from the lists. The default width of 1 is
    // what the EQ3 1-Band asks for.
    void audio(const std::string& name, int width = 1) {
        TrackRec t;
        t.n = 1;
        t.name = name;
        t.width = width;
        plan->tracks.push_back(t);
        p.audio.push_back(&plan->tracks.back());
        p.targets.push_back({.audio = &plan->tracks.back()});
    }
    // An instrument track rules out the 1-Band. If it is the sole target, an entry with after_inst
    // off is refused.
    void inst(const std::string& name) {
        MidiTrackRec m;
        m.n = 1;
        m.name = name;
        m.inst = "VSTi: Synth (Maker)";
        plan->midi_tracks.push_back(m);
        p.inst.push_back(&plan->midi_tracks.back());
        p.targets.push_back({.inst = &plan->midi_tracks.back()});
    }
    // An aux track counts as stereo, so it rules out the 1-Band too.
    void aux(const std::string& name) {
        AuxRec a;
        a.n = 1;
        a.name = name;
        plan->auxes.push_back(a);
        p.aux.push_back(&plan->auxes.back());
        p.targets.push_back({.aux = &plan->auxes.back()});
    }
    // Replaces the whole list with n filler inserts. For the limit of ten their number is what
    // matters, so they carry no values. It has to be called before the planner, or it would wipe
    // out the result.
    void used(std::size_t n) { p.want.assign(n, PlannedInsert{"EQ3", {}, {}}); }
    Strs lost() const { return whats(*plan); }
    // An empty string stands for no note at all, which makes a comparison fail plainly instead of
    // calling back() on an empty vector.
    std::string last_note() const { return plan->notes.empty() ? "" : plan->notes.back(); }
    std::unique_ptr<Plan> plan;
    Plan::InsertPass p;
};

// Has the single control set that plan_dyn3 demands. The times are in seconds: 0.0051 must show up
// as 5.10 ms and 0.24 as 240 ms.
Insert comp() {
    Insert q;
    q.plug = "COMP";
    q.label = "VST: ReaComp (Cockos)";
    q.eqs = {{{"d_sldC", -20.0}, {"d_sld2", 4.0}, {"d_sld1", 0.0051}, {"d_sld3", 0.24}, {"d_sldG", 2.5}, {"d_sldD", 0.0}}};
    q.after_inst = true;
    return q;
}

// Here d_sldG is the range and d_sldD the hold, 0.05 s being reported as 50 ms. The "100:1" of the
// note is fixed text and does not come from d_sld2.
Insert gate() {
    Insert q;
    q.plug = "GATE";
    q.label = "VST: ReaGate (Cockos)";
    q.eqs = {{{"d_sldG", -40.0}, {"d_sld2", 100.0}, {"d_sldC", -30.0}, {"d_sld1", 0.0005}, {"d_sld3", 0.2},
              {"d_sldD", 0.05}, {"l_LkAh", std::int64_t{0}}}};
    q.after_inst = true;
    return q;
}

// A ReaEQ entry of that many EQ3s and the band fits (worst dB, moved).
Insert reaeq(std::size_t eq3s, std::vector<std::pair<double, bool>> fits = {}) {
    // The plug field is left unset because plan_eq3 does not read it and names the inserts "EQ3"
    // or "EQ1" itself.
    Insert q;
    q.label = "VST: ReaEQ (Cockos)";
    // The frequency rises by 100 from set to set, so the EQ3s of one entry differ in their values.
    for (std::size_t i = 0; i < eq3s; ++i) q.eqs.push_back({{"l_in 3", std::int64_t{1}}, {"d_frq3", 100.0 * (i + 1)}});
    // Bands count from 1, so the second pair given is band 2 in the report lines.
    int n = 1;
    for (const auto& [w, m] : fits) q.fits.emplace_back(n++, "bell", w, m);
    q.after_inst = true;
    return q;
}

// Adds the 1-Band plan beside the 7-Band one. Its fit of 0.25 dB, moved, differs from the fits the
// cases pass in, so the closing numbers of the note tell which of the two plans was used.
Insert one_band(Insert q) {
    q.one = OneBand{{{{"__plug", common::Bytes("EQ1")}, {"l_type", std::int64_t{3}}, {"d_ctrf", 1000.0}}},
                    {"a note of the 1-Band"},
                    {{1, "bell", 0.25, true}}};
    return q;
}

// A format string: the %s takes the words for the flags and is filled with nothing when there are
// none.
const char* COMP_SENTENCE =
    "track 1 'T': plug-in VST: ReaComp (Cockos) is written as Avid's Dyn3 Compressor/Limiter%s: threshold -20.0 dB, "
    "ratio 4.00:1, attack 5.10 ms, release 240 ms, knee 2.5 dB, gain 0.0 dB. The two compressors' detectors differ; the "
    "values are REAPER's turned by the measured relation between them (the levels then agree within about 1 dB; the "
    "first milliseconds of an attack differ more)";

// Takes a bypassed compressor with notes and envelopes through the whole written path.
TEST_F(StockInserts, CompressorWrittenWithItsLines) {
    audio("T");
    Insert q = comp();
    q.flags = {"bypass"};
    q.notes = {"its auto release: NOT written", "its RMS size of 5.0 ms: Dyn3's detector reads the peak"};
    q.envs = 2;
    inserts::plan_dyn3(*plan, p, q);
    ASSERT_EQ(p.want.size(), 1u);
    EXPECT_EQ(p.want[0].plug, "COMP");
    // With chain2 off and no bypass lane added, the values must arrive exactly as the reader gave
    // them.
    EXPECT_EQ(p.want[0].values, q.eqs[0]);
    EXPECT_EQ(p.want[0].flags, q.flags);
    EXPECT_EQ(last_note(), common::cfmt(COMP_SENTENCE, ", BYPASSED as in the project"));
    // The order is part of the check: the plug-in's own notes come first, the envelopes last.
    EXPECT_EQ(lost(), (Strs{"plug-in VST: ReaComp (Cockos), its auto release: NOT written",
                            "plug-in VST: ReaComp (Cockos), its RMS size of 5.0 ms: Dyn3's detector reads the peak",
                            "plug-in VST: ReaComp (Cockos): its 2 parameter envelope(s) (automation of the compressor)"}));
    // One note of each sort shows that the kind comes from a note's words: the first yields none,
    // the second counts as played differently.
    EXPECT_EQ(kind_of(*plan, plan->not_written[0]), "");
    EXPECT_EQ(kind_of(*plan, plan->not_written[1]), DIFF);
    // Bypassed: no pre-FX send note names it.
    EXPECT_TRUE(plan->fx_on.find(1) == plan->fx_on.end());
}

// The gate's counterpart, with chain2 on and no flags, so the note has no words between the
// plug-in's name and the settings.
TEST_F(StockInserts, GateWrittenAndItsEnvelopesNamed) {
    audio("T");
    p.chain2 = true;
    Insert q = gate();
    q.envs = 1;
    inserts::plan_dyn3(*plan, p, q);
    ASSERT_EQ(p.want.size(), 1u);
    EXPECT_EQ(p.want[0].plug, "GATE");
    // The chain2 mark is appended behind the control values, hence back().
    EXPECT_EQ(p.want[0].values.back(), (std::pair<std::string, addinsert::Value>{"__chain2", true}));
    EXPECT_EQ(last_note(), "track 1 'T': plug-in VST: ReaGate (Cockos) is written as Avid's Dyn3 Expander/Gate: threshold "
                           "-30.0 dB, range -40.0 dB, 100:1, attack 0.50 ms, hold 50 ms, release 200 ms. Dyn3's attack "
                           "and release cross the whole range, REAPER's are time constants: the times are REAPER's "
                           "turned by the measured relation between them");
    EXPECT_EQ(lost(), Strs{"plug-in VST: ReaGate (Cockos): its 1 parameter envelope(s) (automation of the gate)"});
    // The entry is filed under 1, the track number the fixture sets in p.n. Not being bypassed,
    // this plug-in is listed, unlike the compressor of the test before.
    EXPECT_EQ(plan->fx_on[1], Strs{"VST: ReaGate (Cockos)"});
}

// Each row sets up one cause of refusal and expects a single line, an unchanged insert list, no
// note and no key record.
TEST_F(StockInserts, Dyn3Refusals) {
    struct Case {
        const char* what;
        std::function<void(StockInserts&)> setup;
        bool gate;
        bool after_inst;
        // The end of the expected line. In the last row it is also the reason put into the entry.
        std::string why;
    };
    const Case cases[] = {
        {"no track", [](StockInserts&) {}, false, true, "the track is not made, or is a MIDI track with no instrument"},
        {"an audio and an aux track", [](StockInserts& t) { t.audio("T"), t.aux("T aux"); }, false, true,
         "the track is written as 2 tracks, and a compressor on each is not a compressor on their sum"},
        {"a gate on two parts", [](StockInserts& t) { t.audio("T"), t.audio("T.L2"); }, true, true,
         "the track is written as 2 tracks, and a gate on each is not a gate on their sum"},
        {"ahead of the instrument", [](StockInserts& t) { t.inst("Synth"); }, true, false,
         "it sits ahead of the track's instrument, where no sound reaches it"},
        {"ten inserts used", [](StockInserts& t) { t.audio("T"), t.used(10); }, false, true,
         "a Pro Tools track holds ten inserts"},
        {"the reader's why", [](StockInserts& t) { t.audio("T"); }, false, true, "its wet/dry mix is 0.5, and Dyn3 has none"},
    };
    for (const auto& c : cases) {
        // The test framework runs SetUp once per test, so the loop calls it by hand to give each
        // row a new plan and pass.
        SetUp();
        c.setup(*this);
        Insert q = c.gate ? gate() : comp();
        q.after_inst = c.after_inst;
        // The key note, the envelopes and the key settings would all leave traces if the entry
        // were written. Setting them shows that a refusal returns before any of that.
        q.notes = {reacomp2dyn3::KEY_NOTE};
        q.envs = 3;
        q.keyk = 2;
        // rfind with position 0 tests for a prefix. It picks out the one row whose reason comes
        // from the reader; in the other rows the planner has to find the cause by itself.
        if (c.why.rfind("its wet", 0) == 0) q.why = c.why;
        // The row with ten inserts used starts at 10 and the others at 0, so the comparison is
        // with the count before the call.
        const std::size_t before = p.want.size();
        inserts::plan_dyn3(*plan, p, q);
        const std::string as = c.gate ? "Dyn3 Expander/Gate" : "Dyn3 Compressor/Limiter";
        EXPECT_EQ(lost(), Strs{"plug-in " + q.label + ": NOT written as " + as + ": " + c.why}) << c.what;
        EXPECT_EQ(p.want.size(), before) << c.what;
        EXPECT_TRUE(plan->notes.empty()) << c.what;
        EXPECT_TRUE(plan->keyed.empty()) << c.what;
    }
    // After the instrument, on the instrument track alone: written; the ninth insert's next is the tenth.
    SetUp();
    inst("Synth");
    used(9);
    Insert q = gate();
    inserts::plan_dyn3(*plan, p, q);
    EXPECT_EQ(p.want.size(), 10u);
    EXPECT_TRUE(lost().empty());
}

// Checks that a keyed compressor's record leads to its insert, its targets and the line of its key
// note.
TEST_F(StockInserts, KeyedCompressorRecordsItsInsert) {
    audio("Kick");
    // One insert ahead puts the compressor in slot 1, so a slot left at 0 would be noticed.
    used(1);
    Insert q = comp();
    q.keyk = 2;
    q.keypair = 2;
    q.notes = {reacomp2dyn3::KEY_NOTE};
    inserts::plan_dyn3(*plan, p, q);
    ASSERT_EQ(plan->keyed.size(), 1u);
    const KeyedRec& k = plan->keyed[0];
    EXPECT_EQ(k.label, q.label);
    EXPECT_EQ(k.pair, 2);
    EXPECT_EQ(k.targets, Strs{"Kick"});
    // The skip field is an index into the plan's lines. It has to be set before it is followed,
    // and it must lead to the line made from the key note.
    ASSERT_TRUE(k.skip);
    EXPECT_EQ(plan->not_written.at(*k.skip).second, "plug-in VST: ReaComp (Cockos), " + reacomp2dyn3::KEY_NOTE);
    // The record names the slot of the list the pass stores: the values the insert step reads.
    *p.out = p.want;
    EXPECT_EQ(k.vals.list, p.out);
    EXPECT_EQ(k.vals.slot, 1u);
    EXPECT_EQ(k.vals.values(), q.eqs[0]);
    // A detector on something else than the key pins makes no record.
    Insert both = comp();
    // The first entry had keyk at 2 and made a record; with 1 the number of records has to stay as
    // it was.
    both.keyk = 1;
    inserts::plan_dyn3(*plan, p, both);
    EXPECT_EQ(plan->keyed.size(), 1u);
}

// The %s takes everything from the number of inserts to the track names; the number of moved bands
// and the worst deviation follow.
const char* EQ_SENTENCE =
    "track 1 'T': plug-in VST: ReaEQ (Cockos) is written as %s. EQ3's bands follow the analog curve and REAPER's the "
    "digital one: %d band(s) were moved to follow REAPER's curve; the furthest any band is from it, 20 Hz to 20 kHz: "
    "%.2f dB";

// Each row gives an entry, the tracks and the inserts expected. The rows with a 1-Band plan show
// when it is taken, on mono audio tracks alone, and which single change sends the entry back to
// the 7-Band.
TEST_F(StockInserts, EqWrittenOnEveryTarget) {
    struct Case {
        const char* what;
        std::function<void(StockInserts&)> setup;
        Insert q;
        std::vector<std::string> plugs;
        std::string written;
        int moved;
        double worst;
    };
    // Expected only when an entry needs more than one EQ3, so it appears in the row with three.
    const std::string split = " (more than seven bands, or bands one EQ3 has no room for at their frequencies: the rest "
                              "go on the next EQ3)";
    const Case cases[] = {
        {"one EQ3 on a stereo track", [](StockInserts& t) { t.audio("Pad", 2); }, reaeq(1, {{0.1, false}}), {"EQ3"},
         "1 Avid EQ3 7-Band insert(s), 1 band(s), on stereo 'Pad'", 0, 0.1},
        {"three EQ3s", [](StockInserts& t) { t.audio("Kick"); }, reaeq(3, {{0.2, true}, {0.3, true}, {-0.1, false}}),
         {"EQ3", "EQ3", "EQ3"}, "3 Avid EQ3 7-Band insert(s), 3 band(s)" + split + ", on mono 'Kick'", 2, 0.3},
        {"a 1-Band on a mono track", [](StockInserts& t) { t.audio("Kick"); }, one_band(reaeq(1, {{0.4, false}})),
         {"EQ1"}, "1 Avid EQ3 1-Band insert(s), 1 band(s), on mono 'Kick'", 1, 0.25},
        {"a 1-Band on two mono parts", [](StockInserts& t) { t.audio("Kick"), t.audio("Kick.L2"); },
         one_band(reaeq(1)), {"EQ1"},
         "1 Avid EQ3 1-Band insert(s), 1 band(s), on mono 'Kick', mono 'Kick.L2' (the track is written as 2 tracks; the "
         "same EQ on each is the EQ on their sum)",
         1, 0.25},
        {"no 1-Band on a stereo track", [](StockInserts& t) { t.audio("Pad", 2); }, one_band(reaeq(1)), {"EQ3"},
         "1 Avid EQ3 7-Band insert(s), 0 band(s), on stereo 'Pad'", 0, 0.0},
        {"no 1-Band with an aux track", [](StockInserts& t) { t.audio("Kick"), t.aux("Kick aux"); }, one_band(reaeq(1)),
         {"EQ3"},
         "1 Avid EQ3 7-Band insert(s), 0 band(s), on mono 'Kick', aux track 'Kick aux' (stereo) (the track is written as "
         "2 tracks; the same EQ on each is the EQ on their sum)",
         0, 0.0},
        {"no 1-Band after a widening plug-in", [](StockInserts& t) { t.audio("Kick"), t.p.chain2 = true; },
         one_band(reaeq(1)), {"EQ3"}, "1 Avid EQ3 7-Band insert(s), 0 band(s), on mono 'Kick'", 0, 0.0},
        {"ahead of the instrument, on an audio track too",
         [](StockInserts& t) { t.audio("Kick"), t.inst("Synth"); }, reaeq(1), {"EQ3"},
         "1 Avid EQ3 7-Band insert(s), 0 band(s), on mono 'Kick', instrument track 'Synth' (stereo) (the track is written "
         "as 2 tracks; the same EQ on each is the EQ on their sum)",
         0, 0.0},
    };
    for (const auto& c : cases) {
        SetUp();
        c.setup(*this);
        // plan_eq3 may turn the entry into its 1-Band plan in place, so each call gets a copy and
        // the row stays as written.
        Insert q = c.q;
        // Turned off for the last row alone: the audio track beside the instrument keeps the EQ
        // from being refused.
        if (std::string(c.what).rfind("ahead", 0) == 0) q.after_inst = false;
        // Both flags at once, to check that they reach every insert and that their words appear in
        // the note.
        q.flags = {"bypass", "inactive"};
        inserts::plan_eq3(*plan, p, q);
        std::vector<std::string> plugs;
        for (const auto& w : p.want) {
            plugs.push_back(w.plug);
            EXPECT_EQ(w.flags, q.flags) << c.what;
            // "__plug" is part of the 1-Band's control set but must not reach the insert's values.
            const bool has_plug = std::any_of(w.values.begin(), w.values.end(), [](const auto& v) { return v.first == "__plug"; });
            EXPECT_FALSE(has_plug) << c.what;
            const bool has_chain2 = std::any_of(w.values.begin(), w.values.end(), [](const auto& v) { return v.first == "__chain2"; });
            EXPECT_EQ(has_chain2, p.chain2) << c.what;
        }
        EXPECT_EQ(plugs, c.plugs) << c.what;
        EXPECT_EQ(q.one_used, c.plugs[0] == "EQ1") << c.what;
        const std::string flags = ", BYPASSED as in the project, made INACTIVE (offline in the project)";
        std::string written = c.written;
        // The flag words belong right behind " insert(s)", which is ten characters long, so find
        // plus 10 is the place just after it.
        written.insert(written.find(" insert(s)") + 10, flags);
        EXPECT_EQ(last_note(), common::cfmt(EQ_SENTENCE, written.c_str(), c.moved, c.worst)) << c.what;
    }
}

// Covers the entries that are not written, the limit of ten from both sides, and the line for a
// band that is too far off.
TEST_F(StockInserts, EqRefusalsAndLines) {
    const std::string NOT = "plug-in VST: ReaEQ (Cockos): NOT written as EQ3 7-Band: ";
    struct Case {
        const char* what;
        std::function<void(StockInserts&)> setup;
        std::size_t eq3s;
        bool after_inst;
        Strs lines;
        std::size_t written;
    };
    // Eight used inserts and two EQ3s make exactly ten and are written; with three the list has to
    // stay at eight, with no part of the entry added.
    const Case cases[] = {
        {"no track", [](StockInserts&) {}, 1, true,
         {NOT + "the track is not made, or is a MIDI track with no instrument (no sound reaches the EQ)"}, 0},
        {"ahead of the instrument alone", [](StockInserts& t) { t.inst("Synth"); }, 1, false,
         {NOT + "it sits ahead of the track's instrument, where no sound reaches it"}, 0},
        {"eight used, two more fit", [](StockInserts& t) { t.audio("T"), t.used(8); }, 2, true, {}, 10},
        {"eight used, three do not", [](StockInserts& t) { t.audio("T"), t.used(8); }, 3, true,
         {NOT + "a Pro Tools track holds ten inserts"}, 8},
        {"nothing to write", [](StockInserts& t) { t.audio("T"); }, 0, true,
         {"plug-in VST: ReaEQ (Cockos): nothing to write (no band of it that is on changes the sound)",
          "plug-in VST: ReaEQ (Cockos), band 1 (Band, 1000 Hz, +3.00 dB, 1 oct) is switched off: nothing to play, not written"},
         0},
    };
    for (const auto& c : cases) {
        SetUp();
        c.setup(*this);
        Insert q = reaeq(c.eq3s);
        q.after_inst = c.after_inst;
        q.notes = {"band 1 (Band, 1000 Hz, +3.00 dB, 1 oct) is switched off: nothing to play, not written"};
        q.envs = 2;
        // The note stays in the row that is written and in the one with nothing to write, as both
        // are expected to file it; refused rows go without.
        if (!c.lines.empty() && c.lines[0].find("nothing to write") == std::string::npos) q.notes.clear();
        inserts::plan_eq3(*plan, p, q);
        // The row that fits has no lines in the table. Its two are built here, the plug-in's note
        // first and then the envelopes.
        if (c.written == 10) {
            EXPECT_EQ(lost(), (Strs{"plug-in VST: ReaEQ (Cockos), " + q.notes[0],
                                    "plug-in VST: ReaEQ (Cockos): its 2 parameter envelope(s) (automation of the EQ)"}))
                << c.what;
        } else {
            // Two envelopes are set in all rows, so an exact match also shows that a refused or
            // empty entry does not name them.
            EXPECT_EQ(lost(), c.lines) << c.what;
        }
        EXPECT_EQ(p.want.size(), c.written) << c.what;
    }
    // Band notes: over 0.5 dB only, written differently, in the kind's words.
    SetUp();
    audio("T");
    // One fit on the limit and one just above it: only the second may give a line, and one decimal
    // shows it as 0.5 dB.
    Insert q = reaeq(1, {{0.5, false}, {0.51, true}});
    // Element 1 of a fit is its kind. The helper makes every band a bell, so this one is changed
    // to check that "hshelf" is put into words.
    std::get<1>(q.fits[1]) = "hshelf";
    inserts::plan_eq3(*plan, p, q);
    ASSERT_EQ(plan->not_written.size(), 1u);
    EXPECT_EQ(plan->not_written[0].second,
              "plug-in VST: ReaEQ (Cockos), band 2: EQ3 plays it up to 0.5 dB away from REAPER (a high shelf past what "
              "EQ3's band can be set to, or of a shape it only comes near)");
    EXPECT_EQ(kind_of(*plan, plan->not_written[0]), DIFF);
    // The reader's why.
    SetUp();
    audio("T");
    q = reaeq(1);
    // The track and the EQ3 set would otherwise do, so the refusal can come only from the reader's
    // reason, which is passed on word for word.
    q.why = "its wet/dry mix is 0.5, and EQ3 has none";
    inserts::plan_eq3(*plan, p, q);
    EXPECT_EQ(lost(), Strs{NOT + "its wet/dry mix is 0.5, and EQ3 has none"});
}

}  // namespace
