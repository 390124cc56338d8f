#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "common/text.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/testing/sorvant_reader_testing.hpp"

namespace {

using namespace sorvant;
using namespace reader_testing;

struct Layers : ::testing::Test {
    void SetUp() override {
        sorvant_testing::started();
        plan = plan_of("  PANLAW 0.70710678\n  PANLAWFLAGS 3\n");
        plan->panlaw = 0.7071312;
        plan->panflags = 3;
        for (const char* f : {"m", "s"}) {
            FileRec rec;
            rec.path = std::string("/a/") + f + ".wav";
            rec.base = std::string(f) + ".wav";
            rec.stem = f;
            rec.channels = *f == 's' ? 2 : 1;
            rec.frames = 1000000;
            plan->files[f] = rec;
        }
    }
    SwitchesKept kept;
    std::unique_ptr<Plan> plan;
};

// An item of a label at pos for len samples of a file of the channels.
ItemRec item(const std::string& asked, std::int64_t pos, std::int64_t len, int channels = 1) {
    ItemRec it;
    it.asked = it.label = asked;
    it.pos = pos;
    it.len = len;
    it.channels = channels;
    it.file = channels == 2 ? "s" : "m";
    return it;
}
ItemRec faded(ItemRec it, std::int64_t in, std::int64_t out) {
    if (in) it.fin = ItemFade{in, 0.0, 0.0, false};
    if (out) it.fout = ItemFade{out, 0.0, 0.0, false};
    return it;
}

TrackRec track_of(int n, const std::string& name, std::vector<ItemRec> items = {}) {
    TrackRec t;
    t.n = n;
    t.name = name;
    t.where = track_where(n, name);
    t.items = std::move(items);
    return t;
}

std::vector<std::vector<std::string>> names_of(const std::vector<std::vector<ItemRec>>& layers) {
    std::vector<std::vector<std::string>> v;
    for (const auto& l : layers) {
        v.emplace_back();
        for (const auto& it : l) v.back().push_back(it.asked);
    }
    return v;
}

// Inserts of a chain of k placeholders.
std::vector<Insert> chain_of(int k) {
    std::vector<Insert> v(static_cast<std::size_t>(k));
    for (auto& i : v) i.plug = "PLACE";
    return v;
}

TEST_F(Layers, TheLayerRule) {
    using L = std::vector<std::vector<std::string>>;
    struct Case {
        const char* what;
        std::vector<ItemRec> items;
        L layers;
        bool cut = false, fades = true;
    } cases[] = {
        {"no item", {}, {{}}},
        {"touching", {item("a", 0, 100), item("b", 100, 100)}, {{"a", "b"}}},
        {"same start: the longer stays", {item("short", 0, 50), item("long", 0, 100)}, {{"long"}, {"short"}}},
        {"wholly inside, with fades", {faded(item("a", 0, 300), 0, 50), faded(item("b", 100, 100), 50, 0)}, {{"a"}, {"b"}}},
        {"ending together", {faded(item("a", 0, 200), 0, 100), faded(item("b", 100, 100), 100, 0)}, {{"a"}, {"b"}}},
        {"overlap, no fades", {item("a", 0, 200), item("b", 100, 200)}, {{"a"}, {"b"}}},
        {"overlap, --cut-overlaps", {item("a", 0, 200), item("b", 100, 200)}, {{"a", "b"}}, true},
        {"overlap, --no-fades", {item("a", 0, 200), item("b", 100, 200)}, {{"a", "b"}}, false, false},
        {"a crossfade stays",
         {faded(item("a", 0, 200), 0, 100), faded(item("b", 100, 200), 100, 0)},
         {{"a", "b"}}},
        {"a third item over a crossfade",
         {faded(item("a", 0, 200), 0, 100), faded(item("b", 100, 200), 100, 50), item("c", 150, 300)},
         {{"a", "b"}, {"c"}}},
        {"a third item crossfading with the second alone",
         {faded(item("a", 0, 200), 0, 100), faded(item("b", 100, 200), 100, 50), faded(item("c", 250, 300), 50, 0)},
         {{"a", "b", "c"}}},
        {"files of another width after every layer of the first",
         {item("m1", 0, 100), item("s1", 0, 50, 2), item("m2", 50, 100), item("s2", 500, 50, 2)},
         {{"m1"}, {"m2"}, {"s1", "s2"}}},
    };
    for (auto& c : cases) {
        plan->cut = c.cut;
        plan->fades = c.fades;
        EXPECT_EQ(names_of(plan->split_layers(track_of(1, "T", c.items))), c.layers) << c.what;
    }
}

TEST_F(Layers, ACurveNoFadeHoldsIsACrossfadeOnlyWhereTheChainCannotBeSummed) {
    // REAPER's shape 2 at a curve of 0.5 has no Pro Tools fade of its own.
    ItemRec a = item("a", 0, 200), b = item("b", 100, 200);
    a.fout = ItemFade{100, 2.0, 0.5, false};
    b.fin = ItemFade{100, 2.0, 0.5, false};
    ASSERT_TRUE(Plan::drawn_rise(plan->run->options, 2.0, 0.5, "out"));
    TrackRec t = track_of(1, "T", {a, b});
    EXPECT_EQ(plan->split_layers(t).size(), 2u);
    plan->reaeq[1] = {t.where, chain_of(1)};
    EXPECT_EQ(plan->split_layers(t).size(), 2u) << "summable: the layers keep the curves";
    plan->gflags[1] = {1};
    EXPECT_EQ(plan->split_layers(t).size(), 1u) << "a track in a group is not summed: one crossfade";
}

TEST_F(Layers, LayerTracksAreNamedAfterTheTrackAndReported) {
    std::set<std::string> names{"Drums", "Drums.L2"};
    std::vector<ItemRec> items;
    for (int k = 0; k < 3; ++k) items.push_back(item(common::cfmt("x%d", k), 0, 100 + k));
    for (int k = 0; k < 7; ++k) items.push_back(item(common::cfmt("s%d", k), 1000 * k, 100, 2));
    items[1].tick = "Drums";
    TrackRec t = track_of(1, "Drums", items);
    t.strip.comment = "note";
    t.strip.solo = true;
    const auto layers = plan->plan_layers(t, names, false);
    ASSERT_EQ(layers.size(), 2u + 1u);
    EXPECT_EQ(t.items.size(), 1u);
    EXPECT_EQ(t.items[0].asked, "x2");
    EXPECT_EQ(layers[0].name, "Drums.L3");
    EXPECT_EQ(layers[0].layer, 2);
    EXPECT_EQ(layers[1].name, "Drums.L4");
    EXPECT_EQ(layers[1].layer, 3);
    EXPECT_EQ(layers[2].name, "Drums.L5");
    EXPECT_EQ(layers[2].width, 2);
    EXPECT_EQ(layers[0].where, "track 1 'Drums', layer track 'Drums.L3'");
    EXPECT_EQ(layers[0].items.at(0).tick, std::optional<std::string>("Drums.L3"));
    EXPECT_FALSE(layers[1].items.at(0).tick);
    EXPECT_FALSE(layers[0].strip.comment);
    EXPECT_TRUE(layers[0].strip.solo);
    EXPECT_TRUE(names.count("Drums.L4") && names.count("Drums.L5"));
    // Besides the names of the items' clips, which the naming pass gives.
    std::vector<NotWritten> lines;
    for (const NotWritten& nw : plan->not_written)
        if (!nw.second.starts_with("named ")) lines.push_back(nw);
    ASSERT_EQ(lines.size(), 3u);
    const NotWritten last = lines.back();
    EXPECT_EQ(last, (NotWritten{"track 1 'Drums'",
                                "7 item(s) of this track are on a LAYER track 'Drums.L5' of the same settings, right after "
                                "it: 's0', 's1', 's2', 's3', 's4', 's5' .... REAPER plays all the items of a track "
                                "together (measured: they add up); a Pro Tools track plays one clip at a place and files "
                                "of one width"}));
    EXPECT_EQ(kind_of(*plan, last), std::string(FAITHFUL));
    EXPECT_TRUE(plan->aux_cands.empty()) << "no chain: no sum";
}

TEST_F(Layers, TheSumIsMadeAtTheLawsTheSendsWereMeasuredAt) {
    struct Case {
        long long flags;
        double law;
        const char* depth;
        const char* law1f0;
        bool ok;
    } cases[] = {
        {3, 0.7071312, nullptr, nullptr, true}, {3, 1.0, nullptr, nullptr, true}, {3, 0.7075, nullptr, nullptr, false},
        {0, 0.7075, nullptr, nullptr, true},    {0, 1.0, nullptr, nullptr, true}, {0, 1.0, nullptr, "0", false},
        {1, 1.0, nullptr, nullptr, false},      {3, 1.0, "3.0", nullptr, true},   {3, 1.0, "4.5", nullptr, false},
        {3, 1.0, "6.0", nullptr, false},
    };
    TrackRec t = track_of(1, "T");
    for (const auto& c : cases) {
        plan->panflags = c.flags;
        plan->panlaw = c.law;
        plan->depth = c.depth ? std::optional<std::string>(c.depth) : std::nullopt;
        if (c.law1f0) ::setenv("SORVANT_RECV_LAW1F0", c.law1f0, 1);
        else ::unsetenv("SORVANT_RECV_LAW1F0");
        EXPECT_EQ(plan->layer_sum_ok(t, 1), c.ok) << c.flags << " " << c.law << " " << (c.depth ? c.depth : "");
    }
    ::unsetenv("SORVANT_RECV_LAW1F0");
    plan->panflags = 3;
    plan->panlaw = 1.0;
    plan->depth.reset();
    // The track's own reasons.
    plan->gflags[1] = {0, 0, 0};
    EXPECT_TRUE(plan->layer_sum_ok(t, 1)) << "zero flag words are no group";
    plan->gflags[1] = {0, 4};
    EXPECT_FALSE(plan->layer_sum_ok(t, 1));
    plan->gflags.clear();
    TrackRec f = t;
    f.infolder = 3;
    EXPECT_FALSE(plan->layer_sum_ok(f, 1));
    plan->folder_children[1] = {2};
    EXPECT_FALSE(plan->layer_sum_ok(t, 1));
    plan->folder_children.clear();
    TrackRec i = t;
    i.instrument = "VSTi: Synth";
    EXPECT_FALSE(plan->layer_sum_ok(i, 1));
    TrackRec p = t;
    p.panenv = Points{{0, 0.5, 0}, {1, 0.5000000001, 0}};
    EXPECT_TRUE(plan->layer_sum_ok(p, 1));
    EXPECT_DOUBLE_EQ(*plan->flat_pan(p), 0.5);
    p.panenv->push_back({2, 0.25, 0});
    EXPECT_FALSE(plan->layer_sum_ok(p, 1));
    p.panenv = Points{{0, 0.5, 0}};
    p.panmode = 6;
    EXPECT_FALSE(plan->flat_pan(p));
    p.panmode = 5;
    EXPECT_FALSE(plan->layer_sum_ok(p, 1));
    p.panmode.reset();
    ::setenv("SORVANT_LAYERFLATPAN", "0", 1);
    EXPECT_FALSE(plan->layer_sum_ok(p, 1));
    ::unsetenv("SORVANT_LAYERFLATPAN");
}

TEST_F(Layers, TheSumMovesTheTracksMixOntoAnAuxTrackAndGivesItBack) {
    std::set<std::string> names{"Gtr", "Gtr.L1"};
    TrackRec t = track_of(2, "Gtr", {item("a", 0, 200), item("b", 100, 200), item("c", 150, 200)});
    t.vol = 0.5;
    t.pan = 0.2;
    t.mute = true;
    t.panenv = Points{{0, 0.5, 0}, {3, 0.5, 0}};
    t.volenv = VolEnv{false, {{0, 1, 0}}};
    t.own_law = 0.5;
    plan->reaeq[2] = {t.where, chain_of(2)};
    const TrackRec before = t;
    auto layers = plan->plan_layers(t, names, false);
    ASSERT_EQ(layers.size(), 2u);
    ASSERT_EQ(plan->aux_cands.size(), 1u);
    const AuxCand& c = plan->aux_cands[0];
    EXPECT_EQ(c.name, "Gtr");
    EXPECT_EQ(c.what, "the sum of its 3 layer track(s)");
    EXPECT_DOUBLE_EQ(c.vol, 0.5);
    EXPECT_NEAR(c.pan, -0.3, 1e-12);
    EXPECT_EQ(c.own_law, 0.5) << "the aux track plays under the track's own pan law";
    EXPECT_TRUE(c.mute);
    EXPECT_TRUE(c.layersum);
    EXPECT_EQ(c.fxcount, 2);
    ASSERT_EQ(c.recvs.size(), 1u);
    EXPECT_EQ(c.recvs[0].f, (std::vector<std::string>{"1", "0", "1", "0", "0", "0", "0", "0", "0", "-1", "0", "-1", "LAYER"}));
    EXPECT_EQ(c.restore.size(), 3u);
    EXPECT_EQ(t.name, "Gtr.L1_");
    EXPECT_EQ(t.where, "track 2 'Gtr', its own items as track 'Gtr.L1_'");
    EXPECT_EQ(layers[0].name, "Gtr.L2");
    for (const TrackRec* part : {&t, &layers[0], &layers[1]}) {
        EXPECT_DOUBLE_EQ(part->vol, 1.0);
        EXPECT_EQ(part->pan, 0.0);
        EXPECT_EQ(part->panmode, 3);
        EXPECT_FALSE(part->mute);
        EXPECT_FALSE(part->volenv);
        EXPECT_FALSE(part->panenv);
        EXPECT_EQ(part->layerpart, 2);
        EXPECT_TRUE(part->clear);
    }
    EXPECT_TRUE(has_note(*plan, "track 2 'Gtr': its pan envelope holds one value throughout: the summing aux track's "
                                "pan is the knob less it, -30%"));
    EXPECT_TRUE(has_note(*plan, "track 2 'Gtr': its items are on 3 tracks (layers) and its chain holds plug-ins: the "
                                "track's name, plug-ins, fader, pan and mute are on an AUX track 'Gtr', and the 3 tracks "
                                "play into it at unity with no output of their own (in REAPER the items add up ahead of "
                                "the plug-ins)"));
    // Taken back once the parts are filed.
    plan->tracks.push_back(t);
    for (auto& l : layers) plan->tracks.push_back(l);
    const AuxCand cand = plan->aux_cands[0];
    plan->layer_unsum(cand);
    const TrackRec& back = plan->tracks[0];
    EXPECT_EQ(back.name, "Gtr");
    EXPECT_EQ(back.where, before.where);
    EXPECT_DOUBLE_EQ(back.vol, 0.5);
    EXPECT_TRUE(back.mute);
    EXPECT_FALSE(back.layerpart);
    EXPECT_FALSE(back.clear);
    EXPECT_EQ(plan->tracks[2].name, "Gtr.L3");
    EXPECT_DOUBLE_EQ(plan->tracks[2].vol, 0.5);
    EXPECT_EQ(plan->not_written.back(),
              (NotWritten{"track 2 'Gtr'", "its parts could not be summed on an aux track (no stereo bus was left): each "
                                           "keeps its own output, and the plug-ins are not written"}));
}

TEST_F(Layers, NoSumForATrackThatReceivesOrWithTheSwitchOff) {
    for (const bool receives : {true, false}) {
        std::set<std::string> names{"Gtr"};
        if (!receives) ::setenv("SORVANT_LAYERAUX", "0", 1);
        TrackRec t = track_of(1, "Gtr", {item("a", 0, 200), item("b", 100, 200)});
        plan->reaeq[1] = {t.where, chain_of(1)};
        EXPECT_EQ(plan->plan_layers(t, names, receives).size(), 1u);
        EXPECT_TRUE(plan->aux_cands.empty());
        EXPECT_EQ(t.name, "Gtr");
        EXPECT_FALSE(t.layerpart);
        ::unsetenv("SORVANT_LAYERAUX");
    }
}

TEST_F(Layers, TheReceiveSplit) {
    TrackRec t = track_of(1, "Drums", {item("a", 0, 100)});
    t.vol = 0.25;
    t.pan = -0.5;
    t.panenv = Points{{0, 0.1, 0}};
    const std::vector<Recv> recvs{{1, {"2", "0", "1"}}, {2, {"3", "0", "1"}}};
    struct Case {
        std::vector<std::string> tracks, cands, midi;
        const char* name;
    } cases[] = {
        {{}, {}, {}, "Drums Aux"},
        {{"Drums Aux"}, {}, {}, "Drums Aux 2"},
        {{}, {"Drums Aux"}, {}, "Drums Aux 2"},
        {{}, {}, {"Drums Aux"}, "Drums Aux 2"},
        {{"Drums Aux", "Drums Aux 2"}, {}, {}, "Drums Aux 3"},
    };
    for (const auto& c : cases) {
        plan->tracks.clear();
        plan->aux_cands.clear();
        plan->notes.clear();
        for (const auto& n : c.tracks) plan->tracks.push_back(track_of(9, n));
        for (const auto& n : c.cands) plan->aux_cands.push_back(AuxCand{.n = 9, .name = n});
        plan->midi_names = {c.midi.begin(), c.midi.end()};
        plan->split_receives(t, recvs, {4, 5}, "audio");
        const AuxCand& a = plan->aux_cands.back();
        EXPECT_EQ(a.name, c.name);
        EXPECT_EQ(a.what, "2 receive(s) beside its own audio item(s)");
        EXPECT_TRUE(a.split);
        EXPECT_DOUBLE_EQ(a.vol, 0.25);
        EXPECT_DOUBLE_EQ(a.pan, -0.5);
        EXPECT_EQ(a.recvs.size(), 2u);
        EXPECT_EQ(a.skips, (std::vector<LineRef>{4, 5}));
        EXPECT_EQ(plan->notes, (std::vector<std::string>{
                                   std::string("track 1 'Drums': it takes 2 receive(s) and holds audio item(s) of its "
                                               "own; a Pro Tools aux track holds no clips, so its receives are on an aux "
                                               "track '") +
                                   c.name + "' of the same fader, pan and mute, right after it"}));
    }
    EXPECT_EQ(t.name, "Drums");
    EXPECT_TRUE(t.panenv);
    plan->aux_cands.clear();
    TrackRec own = track_of(2, "Bus Aux");
    plan->split_receives(own, recvs, {}, "MIDI");
    EXPECT_EQ(plan->aux_cands.back().name, "Bus Aux Aux");
    EXPECT_EQ(plan->aux_cands.back().what, "2 receive(s) beside its own MIDI item(s)");
}

TEST_F(Layers, ChainCounts) {
    auto ins = [](const char* plug, const char* why, int eqs = 0) {
        Insert i;
        i.plug = plug;
        if (why) i.why = why;
        i.eqs.resize(static_cast<std::size_t>(eqs));
        return i;
    };
    EXPECT_EQ(plan->chain_count(1), 0);
    plan->reaeq[1] = {"track 1",
                      {ins("PLACE", "x"), ins("TAUGHT", nullptr), ins("COMP", "refused"), ins("GATE", nullptr),
                       ins("Q3", ""), ins("", nullptr, 3), ins("", "refused", 2)}};
    EXPECT_EQ(plan->chain_count(1), 1 + 1 + 0 + 1 + 1 + 3 + 0);
    // A Dyn3 whose state was not read goes in as a placeholder and takes its insert; a Pro-Q 3 does not.
    plan->reaeq[1].second = {ins("COMP", "its settings were not read (its saved state is 0 bytes)"),
                             ins("GATE", "its settings were not read"), ins("Q3", "its settings were not read")};
    EXPECT_EQ(plan->chain_count(1), 1 + 1 + 0);
}

TEST_F(Layers, ChainSplits) {
    plan->aux_buses = {"Bus 9-10", "Bus 11-12", "Bus 13-14"};
    struct Case {
        const char* what;
        int inserts;
        double pan;
        std::optional<int> panmode;
        int buses_taken;
        std::vector<std::string> names, whats;
        std::vector<int> fxcounts;
        const char* aux_part;
        const char* tail;
    } cases[] = {
        {"11 inserts", 11, 0, {}, 0, {"Bass FX"}, {"inserts 11 to 11 of its chain"}, {1},
         "an AUX track 'Bass FX', which holds inserts 11 to 11 and the track's fader, pan and mute", ""},
        {"20 inserts", 20, 0, {}, 0, {"Bass FX"}, {"inserts 11 to 20 of its chain"}, {10},
         "an AUX track 'Bass FX', which holds inserts 11 to 20 and the track's fader, pan and mute", ""},
        {"21 inserts", 21, 0, {}, 0, {"Bass FX", "Bass FX 2"},
         {"inserts 11 to 20 of its chain", "inserts 21 to 21 of its chain"}, {10, 1},
         "2 AUX tracks in a row ('Bass FX', 'Bass FX 2'), ten inserts each, the last with the track's fader, pan and mute",
         ""},
        {"25 inserts panned", 25, 0.3, {}, 0, {"Bass FX"}, {"inserts 11 to 25 of its chain"}, {10},
         "an AUX track 'Bass FX', which holds inserts 11 to 20 and the track's fader, pan and mute",
         "; the inserts past the twentieth: an aux track after the aux is made only where the track is centered are not "
         "written (named below)"},
        {"35 inserts, two buses left", 35, 0, {}, 1, {"Bass FX", "Bass FX 2"},
         {"inserts 11 to 20 of its chain", "inserts 21 to 35 of its chain"}, {10, 10},
         "2 AUX tracks in a row ('Bass FX', 'Bass FX 2'), ten inserts each, the last with the track's fader, pan and mute",
         "; the inserts past the 30th: no more stereo buses are not written (named below)"},
        {"no bus left", 35, 0, {}, 3, {"Bass FX"}, {"inserts 11 to 35 of its chain"}, {10},
         "an AUX track 'Bass FX', which holds inserts 11 to 20 and the track's fader, pan and mute",
         "; the inserts past the 20th: no more stereo buses are not written (named below)"},
        {"dual pan, knobs apart", 25, 0, 6, 0, {"Bass FX"}, {"inserts 11 to 25 of its chain"}, {10},
         "an AUX track 'Bass FX', which holds inserts 11 to 20 and the track's fader, pan and mute",
         "; the inserts past the twentieth: an aux track after the aux is made only where the track is centered are not "
         "written (named below)"},
    };
    for (const auto& c : cases) {
        plan->aux_cands.assign(static_cast<std::size_t>(c.buses_taken), AuxCand{.n = 9, .name = "other"});
        plan->notes.clear();
        plan->reaeq[1] = {"track 1 'Bass'", chain_of(c.inserts)};
        std::set<std::string> names{"Bass"};
        TrackRec t = track_of(1, "Bass", {item("a", 0, 10)});
        t.vol = 0.5;
        t.pan = c.pan;
        t.panmode = c.panmode;
        if (c.panmode == 6) t.dual = {-0.5, 1.0};
        t.mute = true;
        ASSERT_TRUE(plan->chain_split(t, 1, "Bass", t.where, names)) << c.what;
        std::vector<std::string> got, whats;
        std::vector<int> fx;
        std::vector<AuxCand> made(plan->aux_cands.begin() + c.buses_taken, plan->aux_cands.end());
        for (const auto& a : made) {
            got.push_back(a.name);
            whats.push_back(a.what);
            fx.push_back(a.fxcount);
        }
        EXPECT_EQ(got, c.names) << c.what;
        EXPECT_EQ(whats, c.whats) << c.what;
        EXPECT_EQ(fx, c.fxcounts) << c.what;
        // The first takes the track, each later one the aux before; the last holds the mix.
        for (std::size_t j = 0; j < made.size(); ++j) {
            const bool last = j + 1 == made.size();
            EXPECT_EQ(made[j].recvs.at(0).f.back(), j == 0 ? "LAYER" : "CHAIN");
            EXPECT_EQ(made[j].hop_from, j == 0 ? std::nullopt : std::optional<std::string>(made[j - 1].name));
            EXPECT_EQ(made[j].hop_mid, !last);
            EXPECT_EQ(made[j].nolaw, !last);
            EXPECT_EQ(made[j].mute, last);
            EXPECT_DOUBLE_EQ(made[j].vol, last ? 0.5 : 1.0);
            EXPECT_DOUBLE_EQ(made[j].pan, j == 0 ? c.pan : 0.0);
            EXPECT_EQ(made[j].restore.size(), j == 0 ? 1u : 0u);
            EXPECT_EQ(made[j].hops, c.names);
        }
        EXPECT_EQ(t.chainpart, std::optional<std::string>("Bass FX"));
        EXPECT_EQ(t.chainhops, c.names);
        EXPECT_TRUE(t.clear);
        EXPECT_DOUBLE_EQ(t.vol, 1.0);
        EXPECT_FALSE(t.mute);
        EXPECT_EQ(plan->notes.back(), common::cfmt("track 1 'Bass': its chain takes %d inserts, more than the ten a Pro Tools "
                                             "track holds: the track keeps inserts 1 to 10 and plays them at unity with "
                                             "no output of its own into ",
                                             c.inserts) +
                                          c.aux_part + " (REAPER plays the whole chain, then the fader, then the pan)" +
                                          c.tail)
            << c.what;
    }
}

TEST_F(Layers, ChainSplitRefusalsAndNames) {
    plan->aux_buses = {"Bus 9-10", "Bus 11-12", "Bus 13-14"};
    plan->reaeq[1] = {"track 1 'Bass'", chain_of(21)};
    // A panned stereo sound: named, nothing planned.
    TrackRec st = track_of(1, "Bass", {item("a", 0, 10, 2)});
    st.pan = 0.5;
    std::set<std::string> names{"Bass"};
    EXPECT_FALSE(plan->chain_split(st, 1, "Bass", st.where, names));
    EXPECT_TRUE(plan->aux_cands.empty());
    EXPECT_EQ(plan->not_written.back().second,
              "its chain takes 21 inserts, more than the ten a Pro Tools track holds, and it is panned +50% where its "
              "sound is stereo: the inserts past the tenth were not carried onto an aux track (its pan, a balance, would "
              "have to be in a stereo send)");
    // A taught plug-in with no one-channel state makes a mono track's sound stereo.
    TrackRec mono = track_of(1, "Bass", {item("a", 0, 10)});
    mono.pan = 0.5;
    plan->reaeq[1].second[3].plug = "TAUGHT";
    plan->reaeq[1].second[3].sig = "Other";
    EXPECT_FALSE(plan->chain_split(mono, 1, "Bass", mono.where, names));
    plan->reaeq[1].second[3].sig = std::string(TRIM_SIG);
    // A flat pan envelope is taken off the knob.
    mono.pan = 0.5;
    mono.panenv = Points{{0, 0.2, 0}};
    names = {"Bass", "Bass FX"};
    ASSERT_TRUE(plan->chain_split(mono, 1, "Bass", mono.where, names));
    EXPECT_NEAR(plan->aux_cands.at(0).pan, 0.3, 1e-12);
    EXPECT_FALSE(mono.panenv);
    EXPECT_TRUE(has_note(*plan, "track 1 'Bass': its pan envelope holds one value throughout: the aux track's pan is the "
                                "knob less it, +30%"));
    EXPECT_EQ(plan->aux_cands.at(0).name, "Bass FX 2");
    // Centred, two auxes, with the first name taken.
    plan->aux_cands.clear();
    TrackRec c = track_of(1, "Bass", {item("a", 0, 10)});
    names = {"Bass", "Bass FX"};
    ASSERT_TRUE(plan->chain_split(c, 1, "Bass", c.where, names));
    ASSERT_EQ(plan->aux_cands.size(), 2u);
    EXPECT_EQ(plan->aux_cands[0].name, "Bass FX 2");
    EXPECT_EQ(plan->aux_cands[1].name, "Bass FX 2 2");
    // A track in a group is not split, and nothing is said.
    plan->aux_cands.clear();
    const std::size_t lines = plan->not_written.size();
    plan->gflags[1] = {1};
    EXPECT_FALSE(plan->chain_split(c, 1, "Bass", c.where, names));
    EXPECT_EQ(plan->not_written.size(), lines);
}

// The sends planner makes a split's aux tracks in a row, and takes the split back whole when one
// of them cannot be made.
TEST_F(Layers, TheSendsPlannerMakesOrTakesBackAChainSplit) {
    for (const std::size_t buses : {3u, 2u, 1u}) {
        auto p = plan_of("  PANLAW 1\n  PANLAWFLAGS 3\n");
        p->panlaw = 1.0;
        p->panflags = 3;
        p->aux_buses = {"Bus 9-10", "Bus 11-12", "Bus 13-14"};
        p->reaeq[1] = {"track 1 'Bass'", chain_of(35)};
        std::set<std::string> names{"Bass"};
        TrackRec t = track_of(1, "Bass", {item("a", 0, 10)});
        t.vol = 0.5;
        p->read_mix(t);
        ASSERT_TRUE(p->chain_split(t, 1, "Bass", t.where, names));
        ASSERT_EQ(p->aux_cands.size(), 3u);
        p->tracks.push_back(t);
        p->aux_buses.resize(buses);
        p->plan_sends();
        std::vector<std::string> made;
        for (const auto& a : p->auxes) made.push_back(a.name);
        const TrackRec& back = p->tracks.at(0);
        if (buses == 3) {
            EXPECT_EQ(made, (std::vector<std::string>{"Bass FX", "Bass FX 2", "Bass FX 3"}));
            EXPECT_TRUE(p->auxes[0].clear && p->auxes[1].clear && !p->auxes[2].clear);
            EXPECT_TRUE(p->auxes[0].chainsplit);
            EXPECT_EQ(p->auxes[1].sends.at(0).track, "Bass FX");
            EXPECT_EQ(p->auxes[2].sends.at(0).track, "Bass FX 2");
            EXPECT_EQ(p->auxes[0].sends.at(0).track, "Bass");
            EXPECT_TRUE(back.clear);
            EXPECT_EQ(p->auxes[2].vol, -60);
            EXPECT_EQ(p->auxes[0].vol, 0);
        } else {
            EXPECT_TRUE(made.empty()) << buses;
            EXPECT_FALSE(back.clear);
            EXPECT_FALSE(back.chainpart);
            EXPECT_DOUBLE_EQ(back.vol, 0.5);
            EXPECT_EQ(back.mix.vol, -30) << "its own fader again, 3 dB up for the 0 dB law";
            const auto lines = whats(*p);
            EXPECT_EQ(std::count(lines.begin(), lines.end(),
                                 "its chain could not go on past ten inserts onto an aux track (no stereo bus was left): "
                                 "the track keeps its own output, and the plug-ins past the tenth insert are not written"),
                      1)
                << buses;
            EXPECT_TRUE(p->not_made.empty());
        }
    }
}

}  // namespace
