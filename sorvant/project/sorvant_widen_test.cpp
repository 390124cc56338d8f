// The widening planner: the dual knobs of a widened track, the conditions that keep a track
// mono, the stereo strip, sends and builds of a widened track, its envelope build, and the insert
// planner's widening of a plug-in whose teacher holds a one-in two-out form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/text.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/project/sorvant_balance.hpp"
#include "sorvant/project/sorvant_mix.hpp"
#include "sorvant/session/stripvalues.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"
#include "sorvant/testing/sorvant_reader_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "sorvant/testing/taught_testing.hpp"
#include "sorvant/writers/mix/balsplit.hpp"

namespace {

using namespace sorvant;
using reader_testing::whats;
using sorvant_testing::EnvVar;

// A mono track in the default pan mode, as no pan mode is set. The text in where is what the
// planner puts in front of its notes, so the expected strings below begin with it, as in track 1
// 'Pad'.
TrackRec mono(const std::string& name, int n = 1) {
    TrackRec t;
    t.n = n;
    t.name = name;
    t.where = track_where(n, name);
    t.width = 1;
    return t;
}

// Passing no wk makes a send without the receive gain, which the dual knob check refuses and widen
// leaves alone. Mode 3 for a pre-fader send matters for the wording of its note, as mode 1 has a
// text of its own.
SendEntry send_from(const std::string& track, std::optional<double> wk, bool pre = false) {
    SendEntry s;
    s.track = track;
    s.wk = wk;
    s.pre = pre;
    s.mode = pre ? 3 : 0;
    return s;
}

// Works on a plan without a project behind it, so that each test sets just the fields its case
// depends on and calls the planner's methods directly.
struct Widen : item_testing::EmptyPlan {
    // Under the 0 dB law with PANLAWFLAGS 3 a side plays 1 where the pan leans to it, else 1 - |p|.
    void law0() {
        plan->panlaw = 1.0;
        plan->panflags = 3;
    }
    TrackRec& add(TrackRec t) {
        // The reference leads into plan->tracks, and a later add may move the tracks. Tests that
        // add more of them go back through the index afterwards.
        plan->tracks.push_back(std::move(t));
        return plan->tracks.back();
    }
    AuxRec& aux(const std::string& name, std::vector<SendEntry> sends) {
        AuxRec a;
        a.name = name;
        a.sends = std::move(sends);
        plan->auxes.push_back(std::move(a));
        return plan->auxes.back();
    }
    // The plug-in alone in the chain, or followed by another.
    Insert q, after;
    std::vector<Insert*> alone() { return {&q}; }
    std::vector<Insert*> first() { return {&q, &after}; }
    // Asks with the plug-in as the whole chain, so neither its place nor another insert's trim can
    // be the reason. A call that allows an envelope build also leaves a plan on the track.
    std::optional<std::string> why(TrackRec& t) { return plan->widen_why(t, q, alone()); }
};

// ---- the dual knobs ----------------------------------------------------------------------------------------

TEST_F(Widen, DualKnobsExactlyAtAnExactDepthMeasuredAtTheTemplatesOrNone) {
    // Walks through the ways wide_dual can answer by changing one setting of the plan at a time.
    // The order matters, since each step starts from what the one before left behind.
    TrackRec t = mono("Pad");
    t.panmode = 6;
    plan->depth = "3.0";
    plan->depth_exact = true;
    struct Case {
        std::pair<double, double> knobs;
        int l, r;
    } exact[] = {{{-1.0, 1.0}, -100, 100}, {{0.125, 0.375}, 12, 38}, {{1.5, -2.0}, 100, -100}};
    // The second row shows rounding to the even neighbour: 12.5 becomes 12 and 37.5 becomes 38.
    // The third shows the clamp, as 1.5 and -2.0 end at 100 and -100.
    for (const auto& c : exact) {
        t.dual = c.knobs;
        const auto d = plan->wide_dual(t);
        ASSERT_TRUE(d);
        EXPECT_EQ(std::make_pair((*d)[0].pan, (*d)[1].pan), std::make_pair(c.l, c.r));
        EXPECT_EQ((*d)[0].gain, 1.0);
        EXPECT_EQ((*d)[1].error, 0.0);
    }
    {
        // With the exact route closed, a Pan Depth that is set gives no answer.
        EnvVar off("SORVANT_WIDENEXACT", "0");
        EXPECT_FALSE(plan->wide_dual(t));
    }
    // The law is a measured one here, so it is the depth alone that refuses.
    plan->depth_exact = false;
    law0();
    EXPECT_FALSE(plan->wide_dual(t)) << "a depth whose curve is not REAPER's";
    plan->depth.reset();
    // No Pan Depth any more, but a law of 0 has no rule to place the knobs by.
    plan->panlaw = 0.0;
    EXPECT_FALSE(plan->wide_dual(t));
    law0();
    // Hard knobs come out hard through the measured rule too, with nothing lost to the rounding of
    // the pan.
    t.dual = {-1.0, 1.0};
    const auto d = plan->wide_dual(t);
    ASSERT_TRUE(d);
    EXPECT_EQ(std::make_pair((*d)[0].pan, (*d)[1].pan), std::make_pair(-100, 100));
    EXPECT_EQ((*d)[0].error, 0.0);
    EXPECT_EQ((*d)[1].error, 0.0);
    plan->panflags = 9;
    EXPECT_FALSE(plan->wide_dual(t)) << "no rule under these flags";
}

// ---- the conditions ----------------------------------------------------------------------------------------

TEST_F(Widen, ConditionsThatKeepATrackMono) {
    law0();
    const std::string head = "it makes a mono track stereo";
    // Each row changes a fresh mono track, names the switches to set, and gives the full reason
    // expected, none meaning that the track may be widened. Whole texts are compared because the
    // reason ends up in the report as it stands.
    struct Case {
        const char* what;
        std::function<void(TrackRec&)> set;
        std::optional<std::string> why;
        std::vector<std::pair<const char*, const char*>> env = {};
    } cases[] = {
        {"centred, nothing else", [](TrackRec&) {}, std::nullopt},
        {"a pan of exactly 1e-9 is centred", [](TrackRec& t) { t.pan = 1e-9; }, std::nullopt},
        {"pan mode 5", [](TrackRec& t) { t.panmode = 5; },
         head + ", and the track is panned or in another pan mode: the two knobs of such a strip were read hard left "
                "and right only"},
        {"a balance with the build switched off", [](TrackRec& t) { t.pan = 0.3; },
         head + ", and the track is panned or in another pan mode: the two knobs of such a strip were read hard left "
                "and right only",
         {{"SORVANT_WIDENBAL", "0"}}},
        {"dual knobs hard", [](TrackRec& t) { t.panmode = 6; }, std::nullopt},
        {"dual knobs without a rule",
         [this](TrackRec& t) {
             // This row also changes the plan, which is why the loop sets the law again before
             // each row.
             t.panmode = 6;
             t.dual = {-0.5, 0.5};
             plan->panflags = 9;
         },
         head + ", and the track's dual pan knobs -50% and +50% are under a pan law whose rule was not measured"},
        {"dual knobs not hard, switched off",
         [](TrackRec& t) {
             // With the switch off the knobs are not placed, so the track falls through to the
             // refusal for other pan modes and does not get a reason about its pan law.
             t.panmode = 6;
             t.dual = {-0.5, 0.5};
         },
         head + ", and the track is panned or in another pan mode: the two knobs of such a strip were read hard left "
                "and right only",
         {{"SORVANT_WIDENDUALANY", "0"}}},
        {"a volume lane", [](TrackRec& t) { t.vauto = Lane{-30, {{4800, -60}}}; }, std::nullopt},
        {"a volume lane, any automation refusing", [](TrackRec& t) { t.vauto = Lane{-30, {{4800, -60}}}; },
         head + ", and the track holds an envelope: automation on such a strip was not taught",
         {{"SORVANT_WIDENAUTO", "0"}}},
        {"a pan lane", [](TrackRec& t) { t.pauto = Lane{0, {{4800, 20}}}; },
         head + ", and the track holds a pan envelope: automation on such a strip was not taught"},
        {"master send off", [](TrackRec& t) {
             // The stored 0 is a value and not an absence: what counts is that mainoff is set.
             // Together with clear it makes the track one that feeds sends alone.
             t.clear = true;
             t.mainoff = 0;
         },
         std::nullopt},
        {"master send off, switched off",
         [](TrackRec& t) {
             // The same track as in the row above. Only the switch differs, and the output step
             // then refuses it.
             t.clear = true;
             t.mainoff = 0;
         },
         head + ", and the track does not play straight to the main output: not taught", {{"SORVANT_WIDENMAINOFF", "0"}}},
        {"in a folder", [](TrackRec& t) { t.infolder = 3; },
         head + ", and the track does not play straight to the main output: not taught"},
        {"its chain goes on on aux tracks", [](TrackRec& t) {
             // A cleared track without mainoff would be refused by the output step; the chain
             // going on on an aux track is what lets it through.
             t.chainpart = "Pad Aux";
             t.clear = true;
         },
         std::nullopt},
    };
    for (auto& c : cases) {
        // The switches have to stay in force until the row has been checked, so their holders live
        // in a list that ends with the loop body.
        std::vector<std::unique_ptr<EnvVar>> env;
        for (const auto& [k, v] : c.env) env.push_back(std::make_unique<EnvVar>(k, v));
        plan->tracks.clear();
        // Called before the row's own change, so that a row can still override the law or its
        // flags.
        law0();
        TrackRec& t = add(mono("Pad"));
        c.set(t);
        EXPECT_EQ(why(t), c.why) << c.what;
    }
}

TEST_F(Widen, ChainPlaceTrimsAndEnvelopeReasons) {
    // Follows widen_why through its first steps: the place in the chain, the trim, the envelope
    // build and, with that switched off, the refusal further down.
    law0();
    TrackRec& t = add(mono("Pad"));
    // The plug-in is followed by another here, which is allowed unless the switch says otherwise.
    EXPECT_EQ(plan->widen_why(t, q, first()), std::nullopt);
    {
        EnvVar off("SORVANT_MIDWIDEN", "0");
        EXPECT_EQ(plan->widen_why(t, q, first()),
                  "it makes a mono track stereo and is not the last plug-in of the chain: what follows it would need its "
                  "stereo form (not taught)");
    }
    // A pan envelope with the fader's Trims last: the envelope build is not asked.
    t.envsnap = EnvSnap{{{0.0, 0.5, 0}, {1.0, -0.5, 0}}, {}, std::nullopt, {}, {}};
    // The trim sits on the other insert, since the check goes through the whole chain and not just
    // the widening plug-in.
    after.fadertrim = "the fader's gain";
    EXPECT_EQ(plan->widen_why(t, q, first()),
              "it makes a mono track stereo, and the track's pan envelope cannot be built from aux tracks: its level is "
              "above the top of a Pro Tools fader (Avid Trims last in its chain)");
    // The refusal comes before the build is planned, so nothing may be left on the track for widen
    // to pick up.
    EXPECT_FALSE(t.wenvplan);
    // Without them the build is planned; the switch off sends the envelope to the later steps.
    EXPECT_EQ(why(t), std::nullopt);
    // A reason of none is not the whole result: the plan it leaves on the track is what widen
    // later builds from.
    EXPECT_TRUE(t.wenvplan);
    // Taken away so that the next call starts from a track without a plan.
    t.wenvplan.reset();
    {
        // The envelope itself has not gone away, so the automation step finds it and refuses.
        EnvVar off("SORVANT_WIDENPANENV", "0");
        EXPECT_EQ(why(t), "it makes a mono track stereo, and the track holds a pan envelope: automation on such a strip "
                          "was not taught");
    }
    // Dual pan envelopes whose build has no bus left: an earlier build took the one.
    plan->tracks[0].balsplit = BuildRec{"Bus 9-10"};
    TrackRec& d = add(mono("Keys", 2));
    d.panmode = 6;
    // One side's envelope is enough for the dual case; the left side then rests hard left.
    d.envsnap = EnvSnap{{}, {{"R", {{0.0, 0.5, 0}}}}, std::nullopt, {}, {}};
    plan->aux_buses = {"Bus 9-10"};
    EXPECT_EQ(why(d), "it makes a mono track stereo, and the track's dual pan envelope(s) cannot be built from aux "
                      "tracks: no stereo bus is left for it (1 in all)");
}

TEST_F(Widen, SendsOfATrackToBeWidened) {
    // Sends are judged by different steps depending on the pan: step 9 for a centred track, the
    // receive gain check for dual knobs, and the build's own check for a balance.
    law0();
    TrackRec& t = add(mono("Pad"));
    aux("Verb", {send_from("Pad", 0.5)});
    EXPECT_EQ(why(t), std::nullopt) << "a centred send";
    // Nothing has settled the sends of a centred track, so a pan on one of them is enough to
    // refuse.
    plan->auxes[0].sends[0].pan = 30;
    EXPECT_EQ(why(t), "it makes a mono track stereo, and the track has a send: a send after such an insert was not taught");
    // Dual knobs not hard: each send must carry the receive gain and no level envelope.
    t.panmode = 6;
    // From here the knobs are not hard over, and the sends are checked while the knobs are, ahead
    // of step 9.
    t.dual = {-0.5, 0.5};
    // A fresh entry also removes the pan of 30 set above, leaving the missing receive gain as the
    // one reason.
    plan->auxes[0].sends[0] = send_from("Pad", std::nullopt);
    EXPECT_EQ(why(t), "it makes a mono track stereo, its dual pan knobs are not hard left and right, and the track has "
                      "a send: the send has a pan of its own, or the aux track a balance (a widened track's send is "
                      "stereo: not built)");
    // With a receive gain in place, the level envelope added on the next line is what refuses.
    plan->auxes[0].sends[0] = send_from("Pad", 1.0);
    plan->auxes[0].sends[0].vauto = Lane{0, {{10, -10}}};
    EXPECT_EQ(why(t), "it makes a mono track stereo, its dual pan knobs are not hard left and right, and the track has "
                      "a send: the send has a level envelope (on a widened track's send it was not taught)");
    plan->auxes[0].sends.clear();
    // The switch stays off to the end of the test. With no sends it changes nothing, because
    // wide_send_why returns before reading it.
    EnvVar off("SORVANT_WIDESENDKNOB", "0");
    EXPECT_EQ(why(t), std::nullopt) << "no sends: the switch is not read";
    // A balance whose build the sends refuse.
    TrackRec& b = add(mono("Bass", 2));
    // A pan of 0.3 in the default mode is a balance, so the refusal comes with the build's reason
    // behind the general one.
    b.pan = 0.3;
    aux("Room", {send_from("Bass", std::nullopt)});
    EXPECT_EQ(why(b), "it makes a mono track stereo, and the track is panned +30%: REAPER's pan there is a balance, "
                      "which is not built here: the track has a send with a pan of its own, or into an aux track with "
                      "a balance (a Pro Tools send leaves the track before its pan, REAPER's after it)");
}

TEST_F(Widen, BalanceBuildReasons) {
    law0();
    // Asks wide_balance_why directly. Each condition is set, checked and undone again, so that one
    // reason at a time is in play.
    TrackRec& t = add(mono("Gtr"));
    t.mainoff = 0;
    EXPECT_EQ(plan->wide_balance_why(t), "it has no main output of its own (it is in a folder's bus, or its master send is off)");
    t.mainoff.reset();
    plan->depth = "4.5";
    EXPECT_EQ(plan->wide_balance_why(t), "the session is written at another Pan Depth than -3.0");
    plan->depth = "3.0";
    plan->panflags = 9;
    EXPECT_EQ(plan->wide_balance_why(t), "what REAPER plays under this project's pan law is not a measured rule");
    law0();
    // A MIDI track's name blocks the build just as an audio track's would, and one of the two aux
    // names being taken is enough.
    MidiTrackRec m;
    m.name = "Gtr (R)";
    plan->midi_tracks.push_back(m);
    EXPECT_EQ(plan->wide_balance_why(t), "a track is already named 'Gtr (L)' or 'Gtr (R)'");
    plan->midi_tracks.clear();
    t.name = "Gitarre \xc3\xa4";
    EXPECT_EQ(plan->wide_balance_why(t), std::nullopt) << "a name beyond ASCII is held as any track's";
    t.name = "Gtr";
    // 13 buses, 5 aux tracks of which one is fed by an instrument's output: 9 free.
    plan->aux_buses.resize(13);
    for (int k = 0; k < 5; ++k) aux("A" + std::to_string(k), {});
    plan->auxes[4].plugout = PlugOut{"Synth", 1};
    for (int k = 0; k < 8; ++k) add(mono("B" + std::to_string(k), 10 + k)).balsplit = BuildRec{};
    EXPECT_EQ(plan->wide_balance_why(plan->tracks[0]), std::nullopt);
    // A name beyond ASCII is built as any other.
    plan->tracks[0].name = "Gitarre \xc3\xa4";
    EXPECT_EQ(plan->wide_balance_why(plan->tracks[0]), std::nullopt);
    // The ninth build takes the last free bus. The text names all 13 buses, not the 9 that were
    // free.
    add(mono("B8", 30)).balsplit = BuildRec{};
    EXPECT_EQ(plan->wide_balance_why(plan->tracks[0]), "no stereo bus is left for it (13 in all)");
}

// ---- the widened track ------------------------------------------------------------------------------------

TEST_F(Widen, CentredTrackAtTheLawsCentreGain) {
    // A gain of 0.7071 is -3.01 dB. The fader gets it rounded to -30 tenths, while the note also
    // gives the law's gain to two decimals.
    plan->panlaw = 0.7071;
    TrackRec& t = add(mono("Pad"));
    // The middle note stands for one the mix reader wrote about the mono track. It must go, its
    // neighbours must stay, and the new note comes at the end.
    plan->notes = {"before", t.where + ": a pan-law note of the mono track", "after"};
    t.mixnotes = {1};
    plan->widen(t, t.where);
    EXPECT_TRUE(t.widened);
    EXPECT_EQ(t.mix.vol, std::optional<int>(-30));
    // The mix is replaced as a whole, so no pan of the mono plan is left in it.
    EXPECT_FALSE(t.mix.pan);
    EXPECT_DOUBLE_EQ(t.k, 0.7071);
    EXPECT_EQ(t.wide_knobs, (std::optional<std::pair<int, int>>{{-100, 100}}));
    EXPECT_FALSE(t.balsplit);
    EXPECT_TRUE(t.mixnotes.empty());
    ASSERT_EQ(plan->notes.size(), 3u);
    EXPECT_EQ(plan->notes[0], "before");
    EXPECT_EQ(plan->notes[1], "after");
    EXPECT_EQ(plan->notes[2],
              "track 1 'Pad': the plug-in above makes this mono track STEREO: its two pan knobs are written hard left "
              "and right (as Pro Tools has them on such a track), and its fader -3.0 dB: REAPER plays the track at the "
              "pan law's center gain (-3.01 dB) on each side, a Pro Tools strip with its knobs hard over at its fader");
}

TEST_F(Widen, FaderAndAutomationMoveWithTheLawFactor) {
    // A law of 0 is taken as a factor of 1, and the fader at 0 dB is stored as none. A volume of 0
    // is the bottom, while 1e-7, at -140 dB, is still a level and is held at -1200.
    struct Case {
        double panlaw, vol;
        std::optional<int> fader;
        const char* text;
    } cases[] = {
        {0.0, 1.0, std::nullopt, "+0.0 dB: REAPER plays the track at the pan law's center gain (0 dB)"},
        {1.0, 0.0, stripvalues::BOTTOM, "-inf: "},
        {1.0, 1e-7, -1200, "-120.0 dB: "},
    };
    for (const auto& c : cases) {
        plan->tracks.clear();
        plan->notes.clear();
        plan->panlaw = c.panlaw;
        TrackRec& t = add(mono("Pad"));
        t.vol = c.vol;
        plan->widen(t, t.where);
        EXPECT_EQ(t.mix.vol, c.fader) << c.vol;
        EXPECT_NE(plan->notes.back().find(c.text), std::string::npos) << plan->notes.back();
    }
    // The automation planned with a gain of 0.5 moves by the new fader's distance from it.
    plan->tracks.clear();
    plan->notes.clear();
    plan->panlaw = 0.7071;
    TrackRec& t = add(mono("Pad"));
    // Stands for automation planned while the track's gain was 0.5. The new gain is 0.7071, a
    // ratio of 1.4142 or 3.01 dB, so the lane moves by 30 tenths.
    t.gain = 0.5;
    t.vauto = Lane{-60, {{0, -60}, {24000, -1190}, {48000, stripvalues::BOTTOM}}};
    {
        plan->widen(t, t.where);
        // The silent point does not move. Shifting it like the others would turn silence into a
        // level.
        EXPECT_EQ(t.vauto, (std::optional<Lane>{{-30, {{0, -30}, {24000, -1160}, {48000, stripvalues::BOTTOM}}}}));
        // The start of the moved lane, -60 plus 30, agrees with the fader that the gain alone
        // would give.
        EXPECT_EQ(t.mix.vol, std::optional<int>(-30));
        EXPECT_EQ(plan->notes[0], "track 1 'Pad': its volume automation moved +3.0 dB with the fader (the track made "
                                  "stereo by a plug-in)");
    }
    // A shift down holds a value at -120 dB rather than silence.
    plan->tracks.clear();
    plan->notes.clear();
    TrackRec& u = add(mono("Pad"));
    // From 1.4142 down to 0.7071 is -60 tenths. The point at -1190 would land on -1250, below the
    // range, and is held at -1200.
    u.gain = 1.4142;
    u.vauto = Lane{0, {{100, -1190}}};
    plan->widen(u, u.where);
    EXPECT_EQ(u.vauto, (std::optional<Lane>{{-60, {{100, -1200}}}}));
}

// A widened track of a pan law of its own plays at that law's centre, its balance by that law.
TEST_F(Widen, ATracksOwnPanLawIsTheOneItPlaysUnder) {
    plan->panlaw = 0.7071;
    plan->panflags = 3;
    {
        TrackRec& t = add(mono("Pad"));
        // The project's law would lower the fader by 3 dB. The track's own law of 1 takes its
        // place, so the fader stays at 0 dB and is left unset.
        t.own_law = 1.0;
        plan->widen(t, t.where);
        EXPECT_FALSE(t.mix.vol);
        EXPECT_DOUBLE_EQ(t.k, 1.0);
        EXPECT_NE(plan->notes.back().find("at the pan law's center gain (+0.00 dB)"), std::string::npos) << plan->notes.back();
    }
    plan->tracks.clear();
    // The build takes a bus from this list, so a panned track needs one here.
    plan->aux_buses = {"Bus 9-10"};
    TrackRec& t = add(mono("Pad"));
    t.pan = 0.25;
    t.own_law = 1.0;
    plan->widen(t, t.where);
    ASSERT_TRUE(t.balsplit);
    // Under the track's own law the centre gain is 1, so the left level is 1 less the pan of 0.25
    // and nothing is divided out of it.
    EXPECT_EQ(t.balsplit->L, (Lane{balsplit::tenths(0.75), {}}));
    EXPECT_EQ(t.balsplit->R, (Lane{balsplit::tenths(1.0), {}}));
}

TEST_F(Widen, BalanceBuildOfAPannedTrack) {
    law0();
    plan->aux_buses = {"Bus 9-10", "Bus 11-12"};
    // A build made earlier, so that the track under test has to take the second bus.
    add(mono("Lead", 1)).balsplit = BuildRec{"Bus 9-10"};
    TrackRec& t = add(mono("Pad", 2));
    t.pan = 0.25;
    aux("Synth out", {}).plugout = PlugOut{"Synth", 1};
    // Reached through the list and not through the reference taken above.
    plan->widen(plan->tracks[1], plan->tracks[1].where);
    const TrackRec& w = plan->tracks[1];
    ASSERT_TRUE(w.balsplit);
    EXPECT_EQ(w.balsplit->bus, "Bus 11-12") << "the earlier build has the first; an instrument's output takes none";
    EXPECT_EQ(w.balsplit->L, (Lane{balsplit::tenths(0.75), {}}));
    EXPECT_EQ(w.balsplit->R, (Lane{balsplit::tenths(1.0), {}}));
    // The levels stand still and a balance places nothing, so the build is marked wide but has no
    // pans.
    EXPECT_TRUE(w.balsplit->wide);
    EXPECT_FALSE(w.balsplit->pans);
    EXPECT_EQ(plan->notes[0], "track 2 'Pad': its pan +25% after the plug-in that makes it stereo is a BALANCE (REAPER "
                              "lowers one side; a Pro Tools strip cannot): BUILT from two mono aux tracks, 'Pad (L)' and "
                              "'Pad (R)', fed by the track through Bus 11-12, each side at REAPER's level (measured "
                              "rule): left " +
                                  stripvalues::fmt_vol(balsplit::tenths(0.75)) + ", right " +
                                  stripvalues::fmt_vol(balsplit::tenths(1.0)) + ". The track itself has no main output");
}

TEST_F(Widen, DualKnobsTheirSendsAndTheDualLineTakenBack) {
    law0();
    TrackRec& t = add(mono("Pad"));
    t.panmode = 6;
    t.dual = {-0.5, 0.5};
    // Stands for the line the mix reader files about a mono track in dual pan. The track remembers
    // its position in dualskip, and widen takes the line back.
    plan->skip(t.where, "a mono file on a track in dual pan ...");
    t.dualskip = 0;
    plan->notes = {"the send planner's note"};
    // Three kinds of send: post-fader with a receive gain, pre-fader with one, and one without.
    // The first two are rewritten, and the third must come through unchanged.
    AuxRec& a = aux("Verb", {send_from("Pad", 0.5), send_from("Pad", 0.5, true), send_from("Pad", std::nullopt)});
    a.sends[0].note = plan->notes[0];
    a.sends[0].note_at = 0;
    a.sends[1].knobs = {-30, 30};
    // Computed before widening and used for the expected values, so the test checks that widen
    // carries the placement through, not which whole numbers the rule picks.
    const auto d = *plan->wide_dual(t);
    plan->widen(t, t.where);
    const std::pair<int, int> knobs{d[0].pan, d[1].pan};
    EXPECT_EQ(t.wide_knobs, (std::optional<std::pair<int, int>>(knobs)));
    EXPECT_DOUBLE_EQ(t.k, std::sqrt(d[0].gain * d[1].gain));
    // The knobs mirror each other, so both sides have the same gain and one fader fits both
    // exactly. With unequal gains a line about the difference would be filed here.
    EXPECT_TRUE(plan->not_written.empty()) << "the mix reader's dual line is taken back; equal gains file no DIFF";
    const auto& s = plan->auxes[0].sends;
    // A receive gain of 0.5 is -6.02 dB, written as -60 tenths.
    EXPECT_EQ(s[0].level, -60);
    EXPECT_EQ(s[0].knobs, knobs);
    EXPECT_EQ(s[1].level, -60);
    EXPECT_EQ(s[1].knobs, std::make_pair(-30, 30)) << "a pre-fader send keeps its knobs";
    EXPECT_FALSE(s[2].wk);
    EXPECT_EQ(s[2].level, 0) << "a send without the receive gain is left alone";
    // The send planner's note is gone. What remains, in order, is the line on the knobs, one for
    // each rewritten send, and the one on the strip.
    ASSERT_EQ(plan->notes.size(), 4u);
    EXPECT_EQ(plan->notes[0].rfind("track 1 'Pad': dual pan knobs -50% and +50% (the track made stereo by a plug-in): "
                                   "written as knobs ",
                                   0),
              0u)
        << plan->notes[0];
    EXPECT_EQ(plan->notes[1], "track 1 'Pad': its post-fader send to 'Verb': a STEREO send at -6.0 dB, its two knobs " +
                                  common::cfmt("at %+d and %+d, where the track's are (the sides as the track plays "
                                               "them, as REAPER's post-fader receive carries them)",
                                               knobs.first, knobs.second));
    EXPECT_EQ(plan->notes[2], "track 1 'Pad': its PRE-fader send to 'Verb': a STEREO send at -6.0 dB, its two knobs hard "
                              "left and right (REAPER's pre-fader receive takes the plug-in's two sides ahead of the "
                              "track's pan)");
    EXPECT_NE(plan->notes[3].find("its two pan knobs are written " + common::cfmt("%+d and %+d", knobs.first, knobs.second)),
              std::string::npos);
}

// Dual knobs near hard left or right that a whole Pro Tools pan step misses: the widened track's
// line that places its two sides ends with how far; knobs that miss by nothing gain no words.
TEST_F(Widen, APlacedSidesMissEndsTheDualKnobsLine) {
    law0();
    const std::string words = " (a Pro Tools pan is a whole number: each side is within ";
    const struct {
        std::pair<double, double> knobs;
        // In the last row the left knob is hard over and misses by nothing, so the 1.43 dB comes
        // from the right side: the line gives the larger of the two.
        const char* within;  // none for ""
    } rows[] = {{{-0.5, 0.5}, ""}, {{-0.99, 0.99}, "2.10"}, {{-1.0, 0.98}, "1.43"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(common::cfmt("%+.2f %+.2f", r.knobs.first, r.knobs.second));
        plan->tracks.clear();
        plan->notes.clear();
        plan->not_written.clear();
        TrackRec& t = add(mono("Pad"));
        t.panmode = 6;
        t.dual = r.knobs;
        plan->widen(t, t.where);
        // Where the two gains differ by enough, the line is filed as a difference and not as a
        // note, so both lists are searched for it.
        std::vector<std::string> lines = plan->notes;
        for (const auto& w : whats(*plan)) lines.push_back(w);
        const auto it = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("(the track made stereo by a plug-in): written as knobs ") != std::string::npos;
        });
        ASSERT_NE(it, lines.end());
        const std::string tail = *r.within ? words + r.within + " dB)" : std::string();
        // Checks both ways: the words must be there for a miss and must not appear at all when
        // there is none. The next check then makes sure that they close the line.
        EXPECT_EQ(it->find(words) != std::string::npos, !tail.empty()) << *it;
        EXPECT_TRUE(it->ends_with(tail)) << *it;
    }
}

TEST_F(Widen, ChainCaseIsAPlainStereoSource) {
    TrackRec& t = add(mono("Pad"));
    t.chainpart = "Pad Aux";
    t.clear = true;
    // The automation is there to show that it stays as planned, since this case returns before the
    // shift.
    t.vauto = Lane{-30, {}};
    plan->notes = {"mix note", "send note"};
    // The mix note and the send's note sit at positions 0 and 1. Both describe the mono plan and
    // must go, which leaves the new note alone in the list.
    t.mixnotes = {0};
    AuxRec& a = aux("Pad Aux", {send_from("Pad", std::nullopt)});
    // A level and a pan that the aux track takes over. Were they left on the send, they would be
    // applied a second time.
    a.sends[0].level = -50;
    a.sends[0].pan = 20;
    a.sends[0].note_at = 1;
    plan->widen(t, t.where);
    EXPECT_EQ(t.mix.vol, std::nullopt);
    EXPECT_EQ(t.k, 1.0);
    EXPECT_EQ(t.vauto, (std::optional<Lane>{{-30, {}}})) << "not shifted";
    EXPECT_EQ(plan->auxes[0].sends[0].level, 0);
    EXPECT_EQ(plan->auxes[0].sends[0].pan, 0);
    EXPECT_EQ(plan->notes, std::vector<std::string>{
                               "track 1 'Pad': the plug-in above makes this mono track STEREO: its two pan knobs are "
                               "written hard left and right, its fader at 0 dB, and its send into 'Pad Aux' a stereo "
                               "send at 0 dB (the aux track holds the fader and the pan)"});
}

// ---- the envelope build -------------------------------------------------------------------------------------

TEST_F(Widen, EnvelopePlanGridAndLanes) {
    law0();
    TrackRec& t = add(mono("Pad"));
    // One point at sample 100: the grid 96, 99, 100, 144; a level that never changes.
    t.envsnap = EnvSnap{{{100.0 / 48000, 0.0, 0}}, {}, std::nullopt, {}, {}};
    // No reason means that a plan was stored. Later calls in this test replace it, as the plan is
    // assigned anew on each success.
    EXPECT_EQ(plan->wide_env_plan(t), std::nullopt);
    ASSERT_TRUE(t.wenvplan);
    // A centred balance plays both sides at the law's centre gain, which has been divided out, so
    // the level is 0 and nothing needs a breakpoint.
    EXPECT_EQ(t.wenvplan->vols.first, (Lane{0, {}}));
    EXPECT_FALSE(t.wenvplan->pans);
    // A balance that moves from +50% right to centred: the left side comes up.
    t.envsnap = EnvSnap{{{0.0, -0.5, 0}, {1.0, 0.0, 2}}, {}, std::nullopt, {}, {}};
    EXPECT_EQ(plan->wide_env_plan(t), std::nullopt);
    // The knob at 0 less the envelope's -0.5 is a pan of 0.5 to the right, where the left side
    // plays 0.5. It rises to full level as the envelope reaches 0, while the right side stays put.
    EXPECT_EQ(t.wenvplan->vols.first.first, balsplit::tenths(0.5));
    EXPECT_FALSE(t.wenvplan->vols.first.second.empty());
    EXPECT_EQ(t.wenvplan->vols.second, (Lane{balsplit::tenths(1.0), {}}));
    // The second point has shape 2, which counts as curved; the first has shape 0.
    EXPECT_EQ(t.wenvplan->curved, 1u);
    // Both kinds of envelope at once.
    t.envsnap->dualenv = {{"L", {{0.0, 0.5, 0}}}};
    EXPECT_EQ(plan->wide_env_plan(t), "it holds a pan envelope beside dual pan envelopes (what REAPER plays of the two "
                                      "together was not measured)");
    // Dual pan: the right side's envelope moves its place; the left side rests hard left.
    t.envsnap->panenv.clear();
    // The right side sits at minus its envelope, so it travels from 1 to -1 and its pan starts at
    // 100. The left side has no envelope and rests at -100 without breakpoints.
    t.envsnap->dualenv = {{"R", {{0.0, -1.0, 0}, {1.0, 1.0, 0}}}};
    t.panmode = 6;
    EXPECT_EQ(plan->wide_env_plan(t), std::nullopt);
    ASSERT_TRUE(t.wenvplan->pans);
    EXPECT_EQ(t.wenvplan->pans->first, (Lane{-100, {}}));
    EXPECT_EQ(t.wenvplan->pans->second.first, 100);
    EXPECT_FALSE(t.wenvplan->pans->second.second.empty());
    // In dual pan the side gains already hold the pan law, so the fader gets no factor.
    EXPECT_EQ(t.wenvplan->law, 1.0);
    // A post-fader send cannot follow the moving places.
    aux("Verb", {send_from("Pad", 1.0)});
    EXPECT_EQ(plan->wide_env_plan(t), "the track has a post-fader send, and its two sides' places move: such a send "
                                      "leaves from the build's two aux tracks, and a send that follows their automated "
                                      "pan was not taught");
}

TEST_F(Widen, EnvelopeBuildTakesTheMonoPlanBack) {
    law0();
    TrackRec& t = add(mono("Pad"));
    t.pan = 0.25;
    // The last two lists tie the snapshot to what was reported for the mono plan: the note at
    // position 1 and the filed line at position 0. The mix reader's note at position 2 is held by
    // the track itself.
    t.envsnap = EnvSnap{{{0.0, 0.0, 0}, {0.5, 0.5, 3}}, {}, VolEnv{false, {{0.0, 0.5, 0}, {1.0, 1.0, 0}}}, {1}, {0}};
    plan->notes = {"kept", "the mono pan envelope's note", "the mono mix note", "kept too"};
    plan->skip(t.where, "the mono pan envelope's line");
    t.mixnotes = {2};
    t.pauto = Lane{25, {{100, 0}}};
    // Planning comes first, because the stored plan is what sends widen down the envelope path.
    ASSERT_EQ(plan->wide_env_plan(t), std::nullopt);
    plan->widen(t, t.where);
    EXPECT_FALSE(t.wenvplan);
    EXPECT_FALSE(t.pauto);
    EXPECT_TRUE(t.widened);
    EXPECT_EQ(t.k, 1.0);
    // The envelope runs from 0.5 to 1, so it cannot be held by the fader alone and comes back as a
    // lane.
    ASSERT_TRUE(t.vauto) << "the volume envelope sampled again from the fader";
    ASSERT_TRUE(t.balsplit);
    EXPECT_EQ(t.balsplit->bus, "Bus 9-10");
    EXPECT_TRUE(t.balsplit->wide);
    EXPECT_FALSE(t.balsplit->pans);
    // Both kept notes remain in their order, with the build's note after them.
    ASSERT_EQ(plan->notes.size(), 3u);
    EXPECT_EQ(plan->notes[0], "kept");
    EXPECT_EQ(plan->notes[1], "kept too");
    EXPECT_EQ(plan->notes[2].rfind("track 1 'Pad': the plug-in above makes this mono track STEREO, and its pan +25% with "
                                   "its pan envelope (a BALANCE: REAPER lowers one side, by the mono rule at the knob less "
                                   "the envelope; measured on stereo tracks): BUILT from two mono aux tracks, 'Pad (L)' "
                                   "and 'Pad (R)', fed by the track's stereo send through Bus 9-10, each side's level as "
                                   "volume automation (",
                                   0),
              0u)
        << plan->notes[2];
    EXPECT_NE(plan->notes[2].find("; its volume envelope of 2 point(s) as "), std::string::npos);
    // The mono plan's line has been taken back. The one line here is new and tells of the point
    // with shape 3.
    ASSERT_EQ(plan->not_written.size(), 1u);
    EXPECT_EQ(plan->not_written[0].second, "pan envelope: 1 point(s) of a curved shape (2 to 5), written as straight ramps");
}

// ---- through the insert planner ------------------------------------------------------------------------------

// A Trim whose teacher holds only a one-in two-out form: on a mono track it makes the track stereo.
struct WidenedChain : ::testing::Test {
    void SetUp() override {
        sorvant_testing::started();
    }
    // A plan of the lines, its run given that library.
    static std::unique_ptr<Plan> plan_of(const std::string& lines) {
        // The library belongs to the run, so it has to be given before the lines are read into a
        // plan.
        const RunPtr run = new_run();
        run->library_given = taught_testing_helpers::library_from(
            {{"DigiTrim", taught_testing_helpers::teacher(
                              "Trim", {{"DigiTrimTRIw", 1, 2, taught_testing_helpers::trim_state()}})}});
        return reader_testing::plan_of(lines, 48000, run);
    }
};

// Goes through the insert planner from project lines: the mono form fails for want of a taught
// state, the one-in two-out form is found, and the track is widened as part of the same pass.
TEST_F(WidenedChain, APlugInOfOneInputAndTwoOutputsWidensItsTrack) {
    auto p = plan_of(reader_testing::track("    NAME Pad\n    IPHASE 1\n"));
    ASSERT_EQ(p->tracks.size(), 1u);
    const TrackRec& t = p->tracks[0];
    EXPECT_TRUE(t.widened);
    EXPECT_EQ(t.wide_knobs, (std::optional<std::pair<int, int>>{{-100, 100}}));
    ASSERT_TRUE(t.eq3);
    ASSERT_EQ(t.eq3->size(), 1u);
    EXPECT_EQ((*t.eq3)[0].plug, "TAUGHT");
    EXPECT_TRUE(std::any_of(p->notes.begin(), p->notes.end(), [](const std::string& n) {
        return n.find("the plug-in above makes this mono track STEREO") != std::string::npos;
    }));
    // The reason the mono form gave must have been cleared once the widened form was accepted, or
    // the plug-in would be reported as not written.
    for (const auto& [w, what] : p->not_written) EXPECT_EQ(what.find("NOT written"), std::string::npos) << what;
}

TEST_F(WidenedChain, AReasonAgainstWideningIsThePlugInsReason) {
    // Pan mode 5 refuses the widening. As the plug-in has no mono state either, that refusal
    // becomes the reason it is not written.
    auto p = plan_of(reader_testing::track("    NAME Pad\n    PANMODE 5\n    IPHASE 1\n"));
    const TrackRec& t = p->tracks.at(0);
    EXPECT_FALSE(t.widened);
    EXPECT_TRUE(std::any_of(p->not_written.begin(), p->not_written.end(), [](const NotWritten& l) {
        return l.second.find(": NOT written: it makes a mono track stereo, and the track is panned or in another pan "
                             "mode: the two knobs of such a strip were read hard left and right only") !=
               std::string::npos;
    })) << "the reason replaces the mono form's";
    // Set after the first plan has been made, so it affects just the second. With the planner's
    // widening off, the reason of the mono form stands.
    EnvVar off("SORVANT_WIDEN", "0");
    auto q = plan_of(reader_testing::track("    NAME Pad\n    IPHASE 1\n"));
    EXPECT_FALSE(q->tracks.at(0).widened);
    EXPECT_TRUE(std::any_of(q->not_written.begin(), q->not_written.end(), [](const NotWritten& l) {
        return l.second.find("no Pro Tools save read holds Trim on a mono track") != std::string::npos;
    }));
}

}  // namespace
