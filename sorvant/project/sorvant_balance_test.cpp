#include "sorvant/project/sorvant_balance.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/text.hpp"
#include "sorvant/project/sorvant_mix.hpp"
#include "sorvant/session/stripvalues.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"
#include "sorvant/testing/sorvant_reader_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"

namespace {

using namespace sorvant;
using common::cfmt;
using reader_testing::kind_of;
using reader_testing::whats;
using sorvant_testing::EnvVar;

TrackRec stereo(const std::string& name, int n, double pan) {
    TrackRec t;
    t.n = n;
    t.name = name;
    t.where = track_where(n, name);
    t.width = 2;
    t.pan = pan;
    return t;
}

// Under the 0 dB law with PANLAWFLAGS 3 a side plays 1 where the pan leans to it, else 1 - |p|.
struct Builds : item_testing::EmptyPlan {
    void law0() {
        plan->panlaw = 1.0;
        plan->panflags = 3;
    }
    TrackRec& add(TrackRec t) {
        plan->tracks.push_back(std::move(t));
        return plan->tracks.back();
    }
    // The track's balance line, as the mix planner files it.
    void balskip(TrackRec& t) {
        plan->skip(t.where, cfmt("pan %+.0f%% on a stereo track (a balance)", 100 * t.pan));
        t.balskip = plan->not_written.size() - 1;
    }
    // A plan of no tracks, lines or notes.
    void clear_plan() {
        plan->tracks.clear();
        plan->aux_cands.clear();
        plan->not_written.clear();
        plan->notes.clear();
    }
    // A stereo track whose master send is off, its line as the mix planner files it.
    TrackRec& sounding_stereo(const std::string& name) {
        TrackRec& t = add(stereo(name, 1, 0.0));
        plan->skip(t.where, "master send OFF (the track is written with its output on, so it SOUNDS in the session)");
        t.mainoff = plan->not_written.size() - 1;
        return t;
    }
    std::vector<std::string> lines_of(const std::string& where) const {
        std::vector<std::string> v;
        for (const auto& [w, what] : plan->not_written)
            if (w == where) v.push_back(what);
        return v;
    }
};

TEST_F(Builds, BalanceSidesAreReapersLevelsOnTheTwoAuxTracks) {
    law0();
    balskip(add(stereo("Gtr", 1, 0.3)));
    balskip(add(stereo("Bass", 2, 1.0)));
    // A name beyond ASCII: its aux tracks are named as the session holds any track's name.
    balskip(add(stereo("Gitarr\xc3\xa9", 3, -0.5)));
    plan->plan_balance();
    const BuildRec& g = *plan->tracks[0].balsplit;
    EXPECT_EQ(g.bus, "Bus 9-10");
    EXPECT_EQ(g.L, (Lane{-31, {}}));
    EXPECT_EQ(g.R, (Lane{0, {}}));
    EXPECT_FALSE(g.pans);
    EXPECT_EQ(plan->tracks[1].balsplit->bus, "Bus 11-12");
    EXPECT_EQ(plan->tracks[1].balsplit->L.first, stripvalues::BOTTOM);
    EXPECT_TRUE(plan->not_written.empty());
    ASSERT_TRUE(plan->tracks[2].balsplit);
    EXPECT_EQ(plan->tracks[2].balsplit->bus, "Bus 13-14");
    ASSERT_EQ(plan->notes.size(), 3u);
    EXPECT_NE(plan->notes[2].find("'Gitarr\xc3\xa9 (L)' and 'Gitarr\xc3\xa9 (R)'"), std::string::npos) << plan->notes[2];
    EXPECT_EQ(plan->notes[0],
              "track 1 'Gtr': its pan +30% is a BALANCE (REAPER lowers one side of the file; a Pro Tools stereo track "
              "cannot): BUILT from two mono aux tracks, 'Gtr (L)' and 'Gtr (R)', fed by the track through Bus 9-10, "
              "each side at REAPER's level (measured rule): left -3.1 dB, right +0.0 dB. The track itself has no main "
              "output");
    EXPECT_NE(plan->notes[1].find("left -inf, right +0.0 dB"), std::string::npos) << plan->notes[1];
    for (const auto& t : plan->tracks) EXPECT_FALSE(t.balskip || t.balenvskip || t.balenv);
}

// A name beyond ASCII is built as any other; one too long for its aux tracks' tails is cut on a
// whole letter in their names.
TEST_F(Builds, NamesBeyondAsciiAndLongNamesAreBuilt) {
    law0();
    std::string kana;
    for (int k = 0; k < 84; ++k) kana += "\xe3\x81\xac";
    const std::string cut = kana.substr(0, 83 * 3);
    const struct {
        std::string name, left, right;
    } cases[] = {
        {"Gitarr\xc3\xa9", "Gitarr\xc3\xa9 (L)", "Gitarr\xc3\xa9 (R)"},
        {kana + "qg", cut + " (L)", cut + " (R)"},
    };
    for (const auto& c : cases) {
        plan->tracks.clear();
        plan->notes.clear();
        balskip(add(stereo(c.name, 1, 0.3)));
        plan->plan_balance();
        ASSERT_TRUE(plan->tracks[0].balsplit) << c.left;
        EXPECT_TRUE(plan->not_written.empty()) << c.left;
        EXPECT_EQ(aux_left(c.name), c.left);
        EXPECT_EQ(aux_right(c.name), c.right);
        ASSERT_EQ(plan->notes.size(), 1u);
        EXPECT_NE(plan->notes[0].find("'" + c.left + "' and '" + c.right + "'"), std::string::npos) << plan->notes[0];
    }
}

// A stereo track whose master send is off, and two tracks named as its build's aux tracks that
// each take one of its channels at a knob's place: the two are the build's sides, at their
// faders and places; a receive of another form, or a pan between two places of a knob, leaves
// all three as they were read.
TEST_F(Builds, TwoTracksTakingOneSideEachAreTheBuildsSides) {
    auto side = [](const std::string& name, int n, double vol, double pan, const std::string& chan) {
        AuxCand c;
        c.n = n;
        c.name = name;
        c.where = track_where(n, name);
        c.vol = vol;
        c.pan = pan;
        c.recvs = {Recv{static_cast<std::uint64_t>(n), {"0", "0", "1", "0", "0", "0", "0", chan, "0", "-1:U", "4177951", "-1", "''"}}};
        return c;
    };
    struct Case {
        const char* what;
        std::string right_channel;
        double right_pan;
        bool built;
    } cases[] = {
        {"channels 1 and 2, hard left and right", "1025", 1.0, true},
        {"both take channel 1", "1024", 1.0, false},
        {"the right side placed at +50", "1025", 0.5, true},
        {"the right side between two places of a knob", "1025", 0.505, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear_plan();
        law0();
        sounding_stereo("Gtr");
        plan->aux_cands = {side("Gtr (L)", 2, 1.202264, -1.0, "1024"), side("Gtr (R)", 3, 0.638263, c.right_pan, c.right_channel)};
        plan->plan_balance_sides();
        EXPECT_EQ(plan->aux_cands.empty(), c.built);
        EXPECT_EQ(plan->not_written.empty(), c.built);
        if (!c.built) {
            EXPECT_FALSE(plan->tracks[0].stpan_build);
            continue;
        }
        plan->plan_balance();
        const BuildRec& b = *plan->tracks[0].balsplit;
        EXPECT_EQ(b.L, (Lane{16, {}}));
        EXPECT_EQ(b.R, (Lane{-39, {}}));
        EXPECT_EQ(b.pans, std::make_pair(-100, static_cast<int>(std::lround(100 * c.right_pan))));
        EXPECT_NE(plan->notes[0].find("track 2 'Gtr (L)' and track 3 'Gtr (R)' each take one side of it"), std::string::npos)
            << plan->notes[0];
    }
}

// The two sides read back with what the build gave them: their post-fader sends into a track
// are the track's own send, which the build carries (at unlike levels, the balance of the track
// they feed, side by side); master sends off leave the build's aux tracks with no main output; a
// side's volume envelope is its fader lane; sends under alike level envelopes are the track's
// send under that envelope. A send of one side alone, or sends under unlike envelopes, leave all
// three as they were read.
TEST_F(Builds, BuildSidesCarryTheirSendsOutputsAndEnvelopes) {
    auto recv = [](int from, const std::string& lev, const std::string& chan) {
        static std::uint64_t id = 100;
        return Recv{++id, {std::to_string(from - 1), "0", lev, "0", "0", "0", "0", chan, "0", "-1:U", "4177951", "-1", "''"}};
    };
    auto cand = [](const std::string& name, int n, double vol, double pan, std::vector<Recv> recvs) {
        AuxCand c;
        c.n = n;
        c.name = name;
        c.where = track_where(n, name);
        c.vol = vol;
        c.pan = pan;
        c.recvs = std::move(recvs);
        return c;
    };
    struct Case {
        const char* what;
        std::string left_send, right_send;  // the level of each side's send into 'Verb', none where empty
        bool mainoff, envelope, built;
        int send_envelopes = 0;  // 1: the sends under alike level envelopes, 2: under unlike ones
    } cases[] = {
        {"sends alike into one track", "0.5", "0.5", false, false, true},
        {"master sends off, heard through their sends", "1", "1", true, false, true},
        {"a side's volume envelope", "", "", false, true, true},
        {"a send of the left side alone", "0.5", "", false, false, false},
        {"sends at unlike levels", "0.5", "0.25", false, false, true},
        {"sends under alike level envelopes", "0.5", "0.5", false, false, true, 1},
        {"sends under unlike level envelopes", "0.5", "0.5", false, false, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear_plan();
        plan->rate = 48000;
        law0();
        sounding_stereo("Gtr");
        AuxCand l = cand("Gtr (L)", 2, 1.202264, -1.0, {recv(1, "1", "1024")});
        AuxCand r = cand("Gtr (R)", 3, 0.638263, 1.0, {recv(1, "1", "1025")});
        if (c.mainoff)
            for (AuxCand* side : {&l, &r}) {
                plan->skip(side->where, "master send OFF (the track is written with its output on, so it SOUNDS in the session)");
                side->mainoff = plan->not_written.size() - 1;
            }
        if (c.envelope) l.volenv = VolEnv{false, {{0.0, 1.0, 0}, {1.0, 0.5, 0}}};
        std::vector<Recv> into;
        if (!c.left_send.empty()) into.push_back(recv(2, c.left_send, "0"));
        if (!c.right_send.empty()) into.push_back(recv(3, c.right_send, "0"));
        plan->recv_env.clear();
        if (c.send_envelopes)
            for (std::size_t k = 0; k < into.size(); ++k)
                plan->recv_env[into[k].id].vol = VolEnv{false, {{0.0, 1.0, 0}, {1.0, k == 1 && c.send_envelopes == 2 ? 0.25 : 0.5, 0}}};
        plan->aux_cands = {std::move(l), std::move(r)};
        if (!into.empty()) plan->aux_cands.push_back(cand("Verb", 4, 1.0, 0.0, into));
        plan->plan_balance_sides();
        const bool sides_left = std::any_of(plan->aux_cands.begin(), plan->aux_cands.end(),
                                            [](const AuxCand& a) { return a.name != "Verb"; });
        EXPECT_EQ(!sides_left, c.built);
        if (!c.built) {
            EXPECT_FALSE(plan->tracks[0].stpan_build);
            if (!into.empty()) EXPECT_EQ(plan->aux_cands.back().recvs.size(), into.size());
            continue;
        }
        EXPECT_TRUE(plan->not_written.empty());
        EXPECT_EQ(plan->tracks[0].sides_clear, c.mainoff);
        if (!into.empty()) {
            // One receive from the track itself, which its build carries.
            const std::vector<Recv>& got = plan->aux_cands.back().recvs;
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].f[0], "0");
            EXPECT_EQ(got[0].f[2], c.left_send);
            EXPECT_TRUE(got[0].build());
            EXPECT_EQ(plan->recv_env.contains(got[0].id), c.send_envelopes == 1);
            const auto sides = plan->build_sides.find(got[0].id);
            if (c.left_send == c.right_send) {
                EXPECT_EQ(sides, plan->build_sides.end());
            } else {
                ASSERT_NE(sides, plan->build_sides.end());
                EXPECT_EQ(sides->second, std::make_pair(1.0, 0.5));
            }
        }
        const auto& [L, R] = *plan->tracks[0].stpan_build;
        EXPECT_EQ(L.lane.has_value(), c.envelope);
        EXPECT_FALSE(R.lane);
        plan->plan_balance();
        const BuildRec& b = *plan->tracks[0].balsplit;
        EXPECT_EQ(b.L.second.empty(), !c.envelope);
        EXPECT_EQ(b.R, (Lane{-39, {}}));
    }
}

// A side read back with a pan envelope (the pan lane a moving build gave it): under the law the
// session plays, its pan lane on the build's aux track, the line that named it not written taken
// back; under another law the build stands at the side's place and the line stays; where the other
// side's level cannot be followed no build is made, and the pan lane's note goes with it.
TEST_F(Builds, ASidesPanEnvelopeIsItsPanLaneUnderTheSessionsLaw) {
    const std::string named = "pan envelope on a track that becomes an aux track: not written";
    struct Case {
        const char* what;
        bool exact;
        bool silent_right = false;  // the right side's fader at the bottom under a volume envelope
    } cases[] = {{"the project's law is the Pan Depth", true},
                 {"a law of its own", false},
                 {"the other side's level not followed", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear_plan();
        plan->rate = 48000;
        if (c.exact) {
            plan->panlaw = 0.7071312007;
            plan->panflags = 0;
            plan->depth = "3.0";
            plan->depth_exact = true;
        } else {
            law0();
            plan->depth.reset();
            plan->depth_exact = false;
        }
        sounding_stereo("Pads");
        std::vector<AuxCand> sides;
        for (int k = 0; k < 2; ++k) {
            AuxCand a;
            a.n = 2 + k;
            a.name = k == 0 ? "Pads (L)" : "Pads (R)";
            a.where = track_where(a.n, a.name);
            a.recvs = {Recv{static_cast<std::uint64_t>(a.n),
                            {"0", "0", "1", "0", "0", "0", "0", k == 0 ? "1024" : "1025", "0", "-1:U", "4177951", "-1", "''"}}};
            sides.push_back(std::move(a));
        }
        // The left side swings from hard left to centre over a second; the right side stays hard right.
        sides[0].panenv = Points{{0.0, 1.0, 0}, {1.0, 0.0, 0}};
        sides[1].pan = 1.0;
        if (c.silent_right) {
            sides[1].vol = 0.0;
            sides[1].volenv = VolEnv{false, {{0.0, 1.0, 0}, {1.0, 0.5, 0}}};
        }
        plan->skip(sides[0].where, named);
        sides[0].panskip = plan->not_written.size() - 1;
        plan->aux_cands = std::move(sides);
        plan->plan_balance_sides();
        if (c.silent_right) {
            EXPECT_EQ(plan->aux_cands.size(), 2u);
            EXPECT_TRUE(plan->notes.empty());
            EXPECT_EQ(lines_of("track 2 'Pads (L)'"), std::vector<std::string>{named});
            continue;
        }
        ASSERT_TRUE(plan->aux_cands.empty());
        plan->plan_balance();
        const BuildRec& b = *plan->tracks[0].balsplit;
        if (!c.exact) {
            EXPECT_FALSE(b.panlanes);
            EXPECT_EQ(b.pans, std::make_pair(0, 100));
            EXPECT_EQ(lines_of("track 2 'Pads (L)'"), std::vector<std::string>{named});
            continue;
        }
        ASSERT_TRUE(b.panlanes);
        const auto& [L, R] = *b.panlanes;
        EXPECT_EQ(L.first, -100);
        ASSERT_FALSE(L.second.empty());
        EXPECT_EQ(L.second.back().second, 0);
        EXPECT_LE(L.second.back().first, 48000);
        EXPECT_EQ(R, (Lane{100, {}}));
        EXPECT_EQ(b.pans, std::make_pair(-100, 100));
        EXPECT_TRUE(plan->not_written.empty());
    }
}

TEST_F(Builds, ReasonsNotToBuildAreNamedAndTheTrackStaysAsWritten) {
    struct Case {
        std::string label, name;
        double g;
        long long flags;
        std::optional<std::string> depth;
        bool clear;
        std::string reason;
    } cases[] = {
        {"master send off", "Gtr", 1.0, 3, std::nullopt, true,
         "it has no main output of its own (it is in a folder's bus, or its master send is off)"},
        {"pan depth", "Gtr", 1.0, 3, "2.5", false, "the session is written at another Pan Depth than -3.0"},
        {"law bit 1 below 0.59", "Gtr", 0.5, 3, std::nullopt, false,
         "what REAPER plays under this project's pan law is not a measured rule"},
        {"name taken", "Keys", 1.0, 3, std::nullopt, false, "a track is already named 'Keys (L)' or 'Keys (R)'"},
    };
    for (const auto& c : cases) {
        plan->tracks.clear();
        plan->not_written.clear();
        plan->notes.clear();
        plan->panlaw = c.g;
        plan->panflags = c.flags;
        plan->depth = c.depth;
        TrackRec& t = add(stereo(c.name, 1, 0.3));
        t.clear = c.clear;
        balskip(t);
        TrackRec other = stereo("Keys (R)", 2, 0.0);
        add(other);
        plan->plan_balance();
        const TrackRec& got = plan->tracks[0];
        EXPECT_FALSE(got.balsplit) << c.label;
        EXPECT_FALSE(got.balskip) << c.label;
        EXPECT_EQ(lines_of(got.where), (std::vector<std::string>{"pan +30% on a stereo track (a balance)",
                                                                  "its balance is NOT built from aux tracks: " + c.reason}))
            << c.label;
        EXPECT_TRUE(plan->notes.empty()) << c.label;
    }
    plan->depth.reset();
    // flags 2 with the same law has a rule.
    plan->tracks.clear();
    plan->panlaw = 0.5;
    plan->panflags = 2;
    add(stereo("Gtr", 1, 0.3));
    plan->plan_balance();
    EXPECT_TRUE(plan->tracks[0].balsplit);
}

TEST_F(Builds, PassedOverSilentlyAndSwitchedOff) {
    law0();
    TrackRec mono = stereo("M", 1, 0.5);
    mono.width = 1;
    TrackRec centred = stereo("C", 2, 1e-09);
    TrackRec in5 = stereo("P", 3, 0.5);
    in5.panmode = 5;
    TrackRec just = stereo("J", 4, -1.1e-09);
    for (auto& t : {mono, centred, in5, just}) add(t);
    plan->plan_balance();
    EXPECT_FALSE(plan->tracks[0].balsplit || plan->tracks[1].balsplit || plan->tracks[2].balsplit);
    EXPECT_TRUE(plan->tracks[3].balsplit);
    EXPECT_TRUE(plan->not_written.empty());

    EnvVar off("SORVANT_BALANCE", "0");
    plan->tracks.clear();
    plan->notes.clear();
    TrackRec& t = add(stereo("Gtr", 1, 0.3));
    balskip(t);
    t.balenv = Points{{0.5, 0.2, 0}};
    plan->plan_balance();
    EXPECT_FALSE(plan->tracks[0].balsplit || plan->tracks[0].balskip || plan->tracks[0].balenv);
    EXPECT_EQ(whats(*plan), std::vector<std::string>{"pan +30% on a stereo track (a balance)"});
    EXPECT_TRUE(plan->notes.empty());
}

TEST_F(Builds, TheFourteenthBuildFindsNoBusWithThirteen) {
    EnvVar thirteen("SORVANT_NEWBUS", "0");
    sorvant_testing::TempDir dir;
    auto p = item_testing::plan_in(dir.path(), "");
    ASSERT_EQ(p->aux_buses.size(), 13u);
    p->panlaw = 1.0;
    p->panflags = 3;
    for (int n = 1; n <= 14; ++n) p->tracks.push_back(stereo(cfmt("T%d", n), n, 0.3));
    p->plan_balance();
    for (int n = 0; n < 13; ++n) EXPECT_EQ(p->tracks[n].balsplit->bus, p->aux_buses[n]);
    EXPECT_FALSE(p->tracks[13].balsplit);
    EXPECT_EQ(p->not_written,
              (std::vector<NotWritten>{{"track 14 'T14'", "its balance is NOT built from aux tracks: no stereo bus is "
                                                          "left for it (13 in all)"}}));
    // An aux track taking sends takes a bus of its own first.
    p->tracks.resize(13);
    for (auto& t : p->tracks) t.balsplit.reset();
    p->not_written.clear();
    AuxRec a;
    a.name = "Verb";
    p->auxes.push_back(a);
    p->plan_balance();
    EXPECT_EQ(p->tracks[0].balsplit->bus, p->aux_buses[1]);
    EXPECT_FALSE(p->tracks[12].balsplit);
}

TEST_F(Builds, APanEnvelopeMovesTheSidesLevels) {
    law0();
    TrackRec& t = add(stereo("Gtr", 1, 0.0));
    // At 0.5 s hard right, at 1.0 s centred again; two curved points.
    t.balenv = Points{{1.0, 0.0, 2}, {0.5, -1.0, 2}};
    plan->skip(t.where, "pan envelope of 2 point(s) on a stereo track: only a mono track's pan envelope is written");
    t.balenvskip = plan->not_written.size() - 1;
    plan->plan_balance();
    const BuildRec& b = *plan->tracks[0].balsplit;
    EXPECT_EQ(b.L.first, stripvalues::BOTTOM);  // before the first point the envelope holds its first value
    EXPECT_EQ(b.R.first, 0);
    EXPECT_EQ(b.R.second, (std::vector<std::pair<std::int64_t, int>>{}));
    ASSERT_FALSE(b.L.second.empty());
    // The ramp begins at the point's sample and is back at 0 dB before the last point's.
    EXPECT_EQ(b.L.second.front(), (std::pair<std::int64_t, int>{24000, stripvalues::BOTTOM}));
    EXPECT_EQ(b.L.second[1].first, 24048);
    EXPECT_EQ(b.L.second.back().second, 0);
    EXPECT_LE(b.L.second.back().first, 48000);
    EXPECT_TRUE(std::is_sorted(b.L.second.begin(), b.L.second.end()));
    EXPECT_EQ(plan->not_written,
              (std::vector<NotWritten>{{"track 1 'Gtr'", "pan envelope: 2 point(s) of a curved shape (2 to 5), written "
                                                         "as straight ramps"}}));
    EXPECT_EQ(kind_of(*plan, plan->not_written[0]), DIFF);
    EXPECT_NE(plan->notes[0].find("its pan +0% with a pan envelope of 2 point(s) is a BALANCE"), std::string::npos);
    EXPECT_NE(plan->notes[0].find(cfmt("left -inf and %zu volume breakpoint(s), right +0.0 dB.", b.L.second.size())),
              std::string::npos)
        << plan->notes[0];
}

TEST_F(Builds, OnlyTheVeryLineHeldIsWithdrawn) {
    law0();
    TrackRec& t = add(stereo("Gtr", 1, 0.3));
    // An equal line filed before the track's own, and a line of another track taken back first.
    plan->skip(t.where, "pan +30% on a stereo track (a balance)");
    plan->skip("track 9 'X'", "gone");
    balskip(t);
    plan->skip(t.where, "pan +30% on a stereo track (a balance)");
    plan->take_back(1);
    plan->plan_balance();
    EXPECT_EQ(plan->not_written, (std::vector<NotWritten>{{t.where, "pan +30% on a stereo track (a balance)"},
                                                          {t.where, "pan +30% on a stereo track (a balance)"}}));
    EXPECT_EQ(plan->not_written.size(), 2u);
}

// A post-fader and a pre-fader send planned to leave from Gtr's build.
SendEntry via(const std::string& track, bool pre, double wk, std::size_t note_at, const std::string& note) {
    SendEntry s;
    s.track = track;
    s.n = 1;
    s.recv = 1;
    s.pre = pre;
    s.stereo = true;
    s.viabuild = true;
    s.wk = wk;
    s.note = note;
    s.note_at = note_at;
    return s;
}

TEST_F(Builds, TheBuildsSendsLeaveFromItsAuxTracks) {
    law0();
    add(stereo("Gtr", 1, 0.3));
    plan->notes = {"verb note", "same", "delay note", "same"};
    AuxRec verb, delay;
    verb.name = "Verb";
    delay.name = "Delay";
    verb.sends = {via("Gtr", false, 0.5, 0, "verb note")};
    verb.sends.back().mute = true;
    SendEntry other;
    other.track = "Keys";
    other.wk = 1.0;
    other.note_at = 1;
    verb.sends.push_back(other);
    delay.sends = {via("Gtr", true, 1.0, 2, "delay note")};
    plan->auxes = {verb, delay};
    plan->plan_balance();
    const auto& vs = plan->auxes[0].sends;
    ASSERT_EQ(vs.size(), 3u);
    EXPECT_EQ(std::make_tuple(vs[0].track, vs[0].pan, vs[0].level, vs[0].viabuild, vs[0].stereo, vs[0].mute),
              std::make_tuple(std::string("Gtr (L)"), -100, -60, true, false, true));
    EXPECT_EQ(std::make_tuple(vs[1].track, vs[1].pan, vs[1].level), std::make_tuple(std::string("Gtr (R)"), 100, -60));
    EXPECT_FALSE(vs[0].wk || vs[0].note || vs[1].wk);
    EXPECT_EQ(vs[2].track, "Keys");
    EXPECT_EQ(vs[2].note_at, 0u);  // its note kept, one place up
    const auto& ds = plan->auxes[1].sends;
    ASSERT_EQ(ds.size(), 1u);
    EXPECT_EQ(std::make_tuple(ds[0].track, ds[0].level, ds[0].viabuild, ds[0].stereo),
              std::make_tuple(std::string("Gtr"), 0, false, true));
    ASSERT_EQ(plan->notes.size(), 5u);
    EXPECT_EQ(plan->notes[0], "same");
    EXPECT_EQ(plan->notes[1], "same");
    EXPECT_EQ(plan->notes[2],
              "track 1 'Gtr': its post-fader send to 'Verb': from the two aux tracks of its build, 'Gtr (L)' (pan -100) "
              "and 'Gtr (R)' (pan +100), each a MONO send at -6.0 dB, MUTED (REAPER's post-fader receive carries the "
              "sides as the track plays them, which only those aux tracks hold)");
    EXPECT_EQ(plan->notes[3],
              "track 1 'Gtr': its PRE-fader send to 'Delay': from the track itself, a STEREO send at +0.0 dB, its knobs "
              "hard left and right (REAPER's pre-fader receive takes the two sides ahead of the balance)");
}

TEST_F(Builds, SendsOfABuildNotMadeAreTakenOut) {
    law0();
    add(stereo("Gtr (R)", 2, 0.0));
    add(stereo("Gtr", 1, 0.3));  // refused: its right aux name is taken
    plan->notes = {"same", "verb note", "same"};
    AuxRec verb;
    verb.name = "Verb";
    verb.n = 5;
    verb.sends = {via("Gtr", false, 0.5, 1, "verb note")};
    plan->auxes = {verb};
    plan->where_of[5] = "track 5 'Verb'";
    plan->plan_balance();
    EXPECT_TRUE(plan->auxes[0].sends.empty());
    EXPECT_EQ(plan->notes, (std::vector<std::string>{"same", "same"}));
    EXPECT_EQ(lines_of("track 5 'Verb'"),
              std::vector<std::string>{"receive from track 1: a post-fader send from a stereo track that is panned off "
                                       "center (REAPER sends what the pan leaves; a Pro Tools send leaves the track "
                                       "before its pan, and the track's balance was not built from aux tracks): not "
                                       "written; the aux track is left with no send"});
}

TEST_F(Builds, StaticTwoSidedRequestsAreBuiltOrNamed) {
    law0();
    TrackRec& t = add(stereo("Pad", 1, 0.0));
    t.panmode = 5;
    plan->skip(t.where, "one fader serves both sides", DIFF);
    t.stpanskip = plan->not_written.size() - 1;
    t.stpan_build = std::make_pair(SidePlace{-40, 1.0, std::nullopt, std::nullopt}, SidePlace{70, 0.5, std::nullopt, std::nullopt});
    TrackRec& m = add(stereo("Lead", 2, 0.0));
    m.panmode = 6;
    m.stpan_build = std::make_pair(SidePlace{-40, 1.0, std::nullopt, std::nullopt}, SidePlace{70, 1e-8, std::nullopt, std::nullopt});
    m.pauto2 = std::map<std::string, Lane>{{"pan", Lane{0, {{10, 5}}}}};
    plan->plan_balance();
    const BuildRec& b = *plan->tracks[0].balsplit;
    EXPECT_EQ(b.pans, (std::pair<int, int>{-40, 70}));
    EXPECT_EQ(std::make_pair(b.L, b.R), std::make_pair(Lane{0, {}}, Lane{-60, {}}));
    EXPECT_FALSE(plan->tracks[0].stpan_build || plan->tracks[0].stpanskip);
    EXPECT_EQ(plan->notes.at(0),
              "track 1 'Pad': its two sides want different gains at their places (one Pro Tools fader cannot): BUILT "
              "from two mono aux tracks, 'Pad (L)' panned -40 at +0.0 dB and 'Pad (R)' panned +70 at -6.0 dB, fed by "
              "the track through Bus 9-10; the track itself has no main output");
    EXPECT_FALSE(plan->tracks[1].balsplit);
    EXPECT_EQ(plan->not_written,
              (std::vector<NotWritten>{{"track 2 'Lead'", "its two sides are NOT built from aux tracks: its pan moves "
                                                          "(pan automation is written on the track's knobs)"}}));
}

TEST_F(Builds, MovingTwoSidedRequestsFallBackToTheKnobs) {
    law0();
    TrackRec& t = add(stereo("Pad", 1, 0.0));
    t.clear = true;
    t.mix.panl = -20;
    StpanEnv req;
    req.pans = {Lane{-100, {}}, Lane{100, {{480, 90}}}};
    req.vols = {Lane{0, {}}, Lane{-10, {}}};
    req.what = "a width envelope of 2 point(s)";
    req.fb_off = 1.25;
    t.stpan_env = req;
    TrackRec& u = add(stereo("Keys", 2, 0.0));
    u.stpan_env = req;
    plan->plan_balance();
    const TrackRec& got = plan->tracks[0];
    EXPECT_FALSE(got.balsplit || got.stpan_env || got.mix.panl || got.mix.panr);
    ASSERT_TRUE(got.pauto2);
    EXPECT_EQ(got.pauto2->size(), 1u);
    EXPECT_EQ(got.pauto2->at("panr"), (Lane{100, {{480, 90}}}));
    ASSERT_EQ(plan->not_written.size(), 1u);
    EXPECT_EQ(plan->not_written[0].second,
              "stereo pan (PANMODE 5) with a width envelope of 2 point(s): its two sides are NOT built from aux tracks: "
              "it has no main output of its own (it is in a folder's bus, or its master send is off); written as "
              "automation of the track's two knobs with its fader at the static level, so a side plays up to 1.25 dB "
              "from REAPER's");
    EXPECT_EQ(kind_of(*plan, plan->not_written[0]), DIFF);
    const BuildRec& b = *plan->tracks[1].balsplit;
    EXPECT_EQ(b.bus, "Bus 9-10");
    EXPECT_EQ(b.pans, (std::pair<int, int>{-100, 100}));
    EXPECT_EQ(b.panlanes, req.pans);
    EXPECT_EQ(b.R, (Lane{-10, {}}));
    EXPECT_NE(plan->notes.at(0).find("(pan automation: 0 and 1 breakpoint(s)) and level (volume automation: 0 and 0 "
                                     "breakpoint(s))"),
              std::string::npos);
}

TEST_F(Builds, TheSendPlannerAsksWhetherABuildCarriesTheSend) {
    law0();
    TrackRec t = stereo("Gtr", 1, 0.3);
    EXPECT_TRUE(plan->balance_send_ok(t, 0.0, false));
    EXPECT_FALSE(plan->balance_send_ok(t, 0.5, false));
    EXPECT_TRUE(plan->balance_send_ok(t, 0.0, true)) << "the receiving track's balance in the two sides' sends";
    TrackRec centred = stereo("Gtr", 1, 0.0);
    EXPECT_FALSE(plan->balance_send_ok(centred, 0.0, false));
    centred.balenv = Points{{0.0, 0.5, 0}};
    EXPECT_TRUE(plan->balance_send_ok(centred, 0.0, false));
    TrackRec off = t;
    off.mainoff = 0;
    EXPECT_FALSE(plan->balance_send_ok(off, 0.0, false));
    // In a folder: the build feeds the folder's track.
    off.infolder = 3;
    EXPECT_TRUE(plan->balance_send_ok(off, 0.0, false));
    off.clear = true;
    EXPECT_FALSE(plan->balance_send_ok(off, 0.0, false));
    TrackRec in5 = t;
    in5.panmode = 5;
    EXPECT_FALSE(plan->balance_send_ok(in5, 0.0, false));
    in5.stpan_build = std::make_pair(SidePlace{-40, 1.0, std::nullopt, std::nullopt}, SidePlace{70, 0.5, std::nullopt, std::nullopt});
    EXPECT_TRUE(plan->balance_send_ok(in5, 0.0, false));
    EXPECT_FALSE(plan->balance_send_ok(in5, 0.0, true)) << "sides of other places than hard left and right";
    {
        EnvVar no("SORVANT_STPANBUILD", "0");
        EXPECT_FALSE(plan->balance_send_ok(in5, 0.0, false));
    }
    {
        EnvVar no("SORVANT_BUILDSEND", "0");
        EXPECT_FALSE(plan->balance_send_ok(t, 0.0, false));
    }
    plan->depth = "4.5";
    EXPECT_FALSE(plan->balance_send_ok(t, 0.0, false));
}

TEST_F(Builds, ASendsOwnConditionsStopAWidenedBuild) {
    TrackRec t = stereo("Gtr", 1, 0.3);
    EXPECT_FALSE(plan->build_send_why(t, true));
    AuxRec a;
    a.name = "Verb";
    SendEntry s;
    s.track = "Gtr";
    a.sends = {s};
    plan->auxes = {a};
    EXPECT_EQ(plan->build_send_why(t, false).value_or("").substr(0, 40), "the track has a send with a pan of its o");
    plan->auxes[0].sends[0].wk = 1.0;
    EXPECT_EQ(plan->build_send_why(t, true).value_or("").substr(0, 35), "the track has a post-fader send, an");
    plan->auxes[0].sends[0].vauto = Lane{0, {}};
    EXPECT_EQ(plan->build_send_why(t, false).value_or("").substr(0, 37), "the track has a send with a level env");
    plan->auxes[0].sends[0].viabuild = true;
    EXPECT_FALSE(plan->build_send_why(t, false));
    plan->auxes[0].sends[0].pre = true;
    EXPECT_FALSE(plan->build_send_why(t, true));
    EnvVar no("SORVANT_BUILDSEND", "0");
    EXPECT_EQ(plan->build_send_why(t, false).value_or("").substr(0, 22), "the track has a send (");
}

// A post-fader send under level automation that leaves from a build's two aux tracks starts at
// its automation's value on each side, the automation moved by that side's share of the level; a
// pre-fader one stays the track's own at its automation's value.
TEST_F(Builds, ASendUnderLevelAutomationLeavesTheBuildAtItsAutomation) {
    const TrackRec t = stereo("Gtr", 1, 0.3);
    for (const bool pre : {false, true}) {
        SCOPED_TRACE(pre ? "pre-fader" : "post-fader");
        AuxRec a;
        a.name = "Verb";
        SendEntry s;
        s.track = "Gtr";
        s.wk = 0.5;
        s.pre = pre;
        s.level = -60;
        s.vauto = Lane{-50, {{48000, -110}}};
        s.sides = std::make_pair(1.0, 0.5);
        a.sends = {s};
        plan->auxes = {a};
        plan->split_build_sends(t, BuildRec{"Bus 9-10", Lane{0, {}}, Lane{0, {}}, std::make_pair(-100, 100), std::nullopt, false});
        const std::vector<SendEntry>& got = plan->auxes[0].sends;
        ASSERT_EQ(got.size(), pre ? 1u : 2u);
        EXPECT_EQ(got[0].level, -50);
        EXPECT_EQ(got[0].vauto, (Lane{-50, {{48000, -110}}}));
        if (pre) continue;
        EXPECT_EQ(got[1].track, "Gtr (R)");
        EXPECT_EQ(got[1].level, -110);
        EXPECT_EQ(got[1].vauto, (Lane{-110, {{48000, -170}}}));
    }
}

// A stereo track in stereo pan mode whose pan moves from centre to 0.5 left over one second.
struct StereoPanEnvelopes : ::testing::Test {
    void SetUp() override {
        sorvant_testing::started();
        sorvant_testing::put(d / "st.wav", item_testing::wav(2, 48000, 24, 48000));
    }
    std::unique_ptr<Plan> plan(const std::string& env) {
        return item_testing::plan_in(
            d.path(), "  PANLAW 0.7071\n" +
                          reader_testing::track("    NAME Pad\n    PANMODE 5\n    VOLPAN 1 0 -1 -1 1\n" + env +
                                                item_testing::item_block("      POSITION 0\n      LENGTH 1\n" +
                                                                         item_testing::source(d / "st.wav"))));
    }
    sorvant_testing::TempDir d;
    const std::string pan_env = "    <PANENV2\n      ACT 1 -1\n      PT 0 0 0\n      PT 1 0.5 0\n    >\n";
};

TEST_F(StereoPanEnvelopes, BuiltFromTwoAuxTracksOrWrittenOnTheKnobs) {
    auto p = plan(pan_env);
    const TrackRec& t = p->tracks.at(0);
    ASSERT_TRUE(t.balsplit) << common::join(whats(*p), "\n");
    const BuildRec& b = *t.balsplit;
    ASSERT_TRUE(b.panlanes);
    // Centred at the start: each side on its own knob; the pan moves both knobs left.
    EXPECT_EQ(b.pans, (std::pair<int, int>{-100, 100}));
    EXPECT_FALSE(b.panlanes->second.second.empty());
    EXPECT_LT(b.panlanes->second.second.back().second, 100);
    EXPECT_FALSE(t.pauto2);
    const auto built = std::find_if(p->notes.begin(), p->notes.end(), [](const std::string& n) {
        return n.starts_with("track 1 'Pad': stereo pan (PANMODE 5) with a pan envelope of 2 point(s) (REAPER plays");
    });
    ASSERT_NE(built, p->notes.end());
    EXPECT_NE(built->find("BUILT from two mono aux tracks, 'Pad (L)' and 'Pad (R)', fed by the track through Bus 9-10"),
              std::string::npos);

    EnvVar knobs("SORVANT_STPANENVBUILD", "0");
    auto q = plan(pan_env);
    const TrackRec& u = q->tracks.at(0);
    EXPECT_FALSE(u.balsplit || u.stpan_env);
    ASSERT_TRUE(u.pauto2);
    // Panned left, the file's left side stays hard left: only the right knob moves.
    EXPECT_EQ(u.pauto2->size(), 1u);
    EXPECT_TRUE(u.pauto2->count("panr"));
    EXPECT_TRUE(u.vauto);  // the level the two sides want is in the volume lane
    EXPECT_TRUE(std::any_of(q->notes.begin(), q->notes.end(), [](const std::string& n) {
        return n.find("written as automation of the two knobs (left ") != std::string::npos;
    }));
}

// A pan envelope moves a side through places near hard left or right, where a whole Pro Tools
// pan step misses its quiet channel: the line that places the moving sides, built or on the
// knobs, ends with how far at most.
TEST_F(StereoPanEnvelopes, APlacedSidesMissEndsTheLineThatPlacesThem) {
    const std::string words = " (a Pro Tools pan is a whole number: each side is within ";
    const struct {
        const char* what;
        std::string env;
        const char* within;
    } rows[] = {
        {"from the centre half way left", pan_env, "23.92"},
        {"from the centre on to near hard right", "    <PANENV2\n      ACT 1 -1\n      PT 0 0 0\n      PT 1 -0.985 0\n    >\n",
         "18.03"},
    };
    auto line = [&](const Plan& p, const std::string& head) {
        const auto it = std::find_if(p.notes.begin(), p.notes.end(), [&](const std::string& n) { return n.starts_with(head); });
        return it == p.notes.end() ? std::string() : *it;
    };
    const std::string head = "track 1 'Pad': stereo pan (PANMODE 5) with a pan envelope of 2 point(s)";
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string tail = words + r.within + " dB)";
        auto built = plan(r.env);
        const std::string b = line(*built, head + " (REAPER plays");
        EXPECT_NE(b.find("BUILT from two mono aux tracks"), std::string::npos) << b;
        EXPECT_TRUE(b.ends_with(tail)) << b;
        EnvVar knobs("SORVANT_STPANENVBUILD", "0");
        auto on_knobs = plan(r.env);
        const std::string k = line(*on_knobs, head + " (REAPER plays");
        EXPECT_NE(k.find("written as automation of the two knobs"), std::string::npos) << k;
        EXPECT_TRUE(k.ends_with(tail)) << k;
    }
}

TEST(StereoPlacementTest, BothSidesAtTheirKnobsAndGains) {
    struct Case {
        double g;
        long long flags;
        double p0, w0;
        Points pan;
        StereoPlacement::Place want;
    } cases[] = {
        {0.7071, 0, 0.0, 1.0, {}, {-100, 100, 0.99997, 0.99997}},
        {0.7071, 0, 0.0, -1.0, {}, {100, -100, 0.99997, 0.99997}},
        {1.0, 0, 0.0, 0.0, {}, {0, 0, 0.70708, 0.70708}},
        // The right side's step at +77 misses its channels by more than half a tenth: its gain
        // plays the loud one, the right.
        {0.7071, 0, 0.3, 0.6, {}, {-23, 77, 0.71818, 0.81086}},
        {1.0, 2, 0.5, 1.0, {}, {-41, 100, 0.55911, 0.74997}},
        // The envelope's +1 is left: 0.8 less 0.5 plays 0.3.
        {0.7071, 0, 0.8, 0.6, {{0.0, 0.5, 0}}, {-23, 77, 0.71818, 0.81086}},
        // 0.5 less -0.8 is held at 1.0.
        {0.7071, 0, 0.5, 1.0, {{0.0, -0.8, 0}}, {100, 100, 0.70709, 0.70709}},
    };
    for (const auto& c : cases) {
        StereoPlacement at(c.g, c.flags, c.p0, c.w0, c.pan, {});
        const auto got = at.at(3.0);
        EXPECT_EQ(std::make_pair(got.pl, got.pr), std::make_pair(c.want.pl, c.want.pr)) << c.g << " " << c.p0;
        EXPECT_NEAR(got.kl, c.want.kl, 5e-6) << c.g << " " << c.p0;
        EXPECT_NEAR(got.kr, c.want.kr, 5e-6) << c.g << " " << c.p0;
    }
    // The width envelope multiplies the static width, held at 1; equal keys share one placement.
    StereoPlacement wide(0.7071, 0, 0.0, 0.8, {}, {{0.0, 2.0, 0}});
    EXPECT_EQ(wide.at(0.0), (StereoPlacement{0.7071, 0, 0.0, 1.0, {}, {}}.at(0.0)));
    StereoPlacement moving(0.7071, 0, 0.0, 1.0, {{0.0, 0.0, 0}, {1.0, 1e-9, 0}}, {});
    EXPECT_EQ(&moving.at(0.0), &moving.at(1.0));
}

TEST(LevelsTest, GainsAndReceivesInTenths) {
    EXPECT_EQ(gain_tenths(100.0), 120);
    EXPECT_EQ(gain_tenths(1.0), 0);
    EXPECT_EQ(receive_tenths(5e-7), stripvalues::BOTTOM);
    EXPECT_EQ(receive_tenths(1e-9), stripvalues::BOTTOM);
    EXPECT_EQ(receive_tenths(0.5), -60);
}

}  // namespace

namespace {

// Dual pan envelopes on a track of the plan's own, under the 0 dB law with PANLAWFLAGS 3.
struct DualPan : item_testing::EmptyPlan {
    TrackRec dual_track(int width, std::pair<double, double> knobs = {-1.0, 1.0}) {
        plan->panlaw = 1.0;
        plan->panflags = 3;
        TrackRec t = stereo("Pad", 1, 0.0);
        t.width = width;
        t.panmode = 6;
        t.dual = knobs;
        return t;
    }
    // The left side moves from hard left to the centre over one second.
    const std::map<std::string, Points> left_moves{{"L", {{0.0, 1.0, 0}, {1.0, 0.0, 0}}}};
};

TEST_F(DualPan, AtRestTheSidesAreTheKnobsAutomationOrABuild) {
    TrackRec t = dual_track(2);
    EXPECT_FALSE(plan->plan_dualenv(t, left_moves));
    // Under this law the two sides want levels apart as the left one moves: a build request.
    ASSERT_TRUE(t.stpan_env);
    EXPECT_EQ(t.stpan_env->mode, "dual pan (PANMODE 6)");
    EXPECT_EQ(t.stpan_env->what, "dual pan envelope(s) DUALPANENVL (2 point(s))");
    EXPECT_EQ(t.stpan_env->pans.first.first, -100);
    EXPECT_FALSE(t.stpan_env->pans.first.second.empty());
    EXPECT_TRUE(t.stpan_env->pans.second.second.empty());  // the right side stays at rest

    EnvVar off("SORVANT_DUALENVBUILD", "0");
    TrackRec u = dual_track(2);
    const auto level = plan->plan_dualenv(u, left_moves);
    ASSERT_TRUE(level);  // the mean of the two sides' levels goes into the volume lane
    EXPECT_FALSE(u.stpan_env);
    ASSERT_TRUE(u.pauto2);
    EXPECT_EQ(u.pauto2->size(), 1u);
    EXPECT_TRUE(u.pauto2->count("pan"));
    EXPECT_NE(plan->notes.back().find("written as pan automation of the left knob ("), std::string::npos);
    EXPECT_TRUE(plan->not_written.back().second.starts_with("dual pan envelope(s) under the project's pan law (+0.00 dB "
                                                            "at the center, PANLAWFLAGS 3): each side"));
    // Knobs off rest without a build: named, not written.
    TrackRec v = dual_track(2, {-0.5, 0.3});
    EXPECT_FALSE(plan->plan_dualenv(v, left_moves));
    EXPECT_FALSE(v.pauto2);
    EXPECT_TRUE(plan->not_written.back().second.starts_with(
        "dual pan envelope(s) DUALPANENVL (2 point(s)) with the track's knobs at -50% and +30%: REAPER places"));
}

TEST_F(DualPan, KnobsOffRestAreBuilt) {
    TrackRec t = dual_track(2, {-0.5, 0.3});
    plan->skip(t.where, "one fader serves both sides", DIFF);
    t.stpanskip = plan->not_written.size() - 1;
    t.stpan_build = std::make_pair(SidePlace{-50, 1.0, std::nullopt, std::nullopt}, SidePlace{30, 1.0, std::nullopt, std::nullopt});
    EXPECT_FALSE(plan->plan_dualenv(t, left_moves));
    ASSERT_TRUE(t.stpan_env);
    EXPECT_FALSE(t.stpan_build || t.stpanskip);
    EXPECT_TRUE(plan->not_written.empty());
    EXPECT_EQ(*t.stpan_env->rule,
              "REAPER places each side of the file between the track's two channels at minus its envelope, then the "
              "channels at the knobs, -50% and +30%, each by its pan law; measured");
    plan->tracks.push_back(t);
    plan->plan_balance();
    ASSERT_TRUE(plan->tracks[0].balsplit);
    EXPECT_TRUE(plan->notes.back().starts_with("track 1 'Pad': dual pan (PANMODE 6) with dual pan envelope(s) "
                                               "DUALPANENVL (2 point(s)) (REAPER places each side"));
}

// A track of a pan law of its own places its moving sides under that law, as a project of that
// law does: a width envelope under stereo pan, and a knob envelope under dual pan, at rest and off it.
TEST_F(DualPan, ATracksOwnLawPlacesItsMovingSides) {
    struct Placed {
        std::optional<std::pair<Lane, Lane>> pans, vols;
        std::optional<std::map<std::string, Lane>> knobs;
        std::vector<double> levels;
        bool operator==(const Placed&) const = default;
    };
    const Points width{{0.0, 1.0, 0}, {1.0, -0.5, 0}};
    const struct {
        const char* what;
        int mode;
        std::pair<double, double> knobs;
    } rows[] = {
        {"stereo pan's width envelope", 5, {-1.0, 1.0}},
        {"dual pan's left knob envelope, the knobs at rest", 6, {-1.0, 1.0}},
        {"dual pan's left knob envelope, the knobs off rest", 6, {-0.5, 0.3}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        auto placed = [&](double project, std::optional<double> own) {
            TrackRec t = dual_track(2, r.knobs);
            plan->panlaw = project;
            t.own_law = own;
            t.panmode = r.mode;
            t.pan = r.mode == 5 ? 0.3 : 0.0;
            t.swidth = 0.5;
            const auto level = r.mode == 5 ? plan->plan_stpanenv(t, {}, width) : plan->plan_dualenv(t, left_moves);
            Placed p;
            if (t.stpan_env) p.pans = t.stpan_env->pans, p.vols = t.stpan_env->vols;
            p.knobs = t.pauto2;
            if (level)
                for (double at : {0.0, 0.5, 1.0}) p.levels.push_back(level->level(at));
            return p;
        };
        const Placed own = placed(1.0, 0.5);
        EXPECT_TRUE(own.pans || own.knobs);
        EXPECT_EQ(own, placed(0.5, std::nullopt));
        EXPECT_FALSE(own == placed(1.0, std::nullopt));
    }
}

TEST_F(DualPan, OnAMonoFileOnePanPlaysBothSides) {
    TrackRec t = dual_track(1);
    // Both sides at rest: the file plays at 1 on both outputs, centred at +3.01 dB.
    const std::map<std::string, Points> still{{"L", {{0.0, 1.0, 0}}}, {"R", {{0.0, -1.0, 0}}}};
    const auto level = plan->plan_dualenv(t, still);
    ASSERT_TRUE(level);
    EXPECT_FALSE(t.mix.pan);
    EXPECT_FALSE(t.pauto);
    EXPECT_NEAR(level->level(0.0), std::sqrt(2.0) / 1.0000345, 1e-5);
    EXPECT_NE(plan->notes.back().find("written as the pan, +0 (it holds one place throughout)"), std::string::npos);
    // Both sides hard right.
    TrackRec u = dual_track(1);
    const auto right = plan->plan_dualenv(u, {{"L", {{0.0, -1.0, 0}}}, {"R", {{0.0, -1.0, 0}}}});
    EXPECT_EQ(u.mix.pan, 100);
    EXPECT_NEAR(right->level(0.0), 2 / 1.0000345, 1e-5);
    // A mono track in another pan mode is named.
    TrackRec w = dual_track(1);
    w.panmode = 3;
    EXPECT_FALSE(plan->plan_dualenv(w, still));
    EXPECT_EQ(plan->not_written.back().second,
              "dual pan envelope(s) DUALPANENVL (1 point(s)) and DUALPANENV (1 point(s)) on a mono track: not written "
              "(what REAPER plays of them there was not measured)");
}

}  // namespace
