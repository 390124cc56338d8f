#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sorvant/project/sorvant.hpp"
#include "sorvant/testing/sorvant_reader_testing.hpp"

namespace {

using namespace sorvant;
using namespace reader_testing;

struct TrackReader : ::testing::Test {
    void SetUp() override {
        sorvant_testing::started();
    }
};

std::vector<NotWritten> lines_of(const Plan& p) { return p.not_written; }

Strip strip_with(bool Strip::*word) {
    Strip s;
    s.*word = true;
    return s;
}
Strip height_of(const char* h) {
    Strip s;
    s.height = h;
    return s;
}
Strip color_of(int c) {
    Strip s;
    s.color = c;
    return s;
}

// A -3 dB pan law, which the session's Pan Depth plays as it stands: the mix planner says
// nothing of a centred track under it.
const std::string QUIET_LAW = "  PANLAW 0.70710678\n  PANLAWFLAGS 3\n";

const TrackRec& only_track(const Plan& p) {
    EXPECT_EQ(p.tracks.size(), 1u);
    return p.tracks.at(0);
}

TEST_F(TrackReader, SessionNames) {
    // Names longer than the session holds: cut on a whole letter, a second one cut to leave room for its number.
    const std::string x300(300, 'x'), zhe140 = [] {
        std::string z;
        for (int k = 0; k < 140; ++k) z += "\xd0\xb6";
        return z;
    }();
    const auto long_line = [](const std::string& name, std::size_t bytes, const std::string& second = "") {
        return "the track is named '" + name + "' in the session (a name of " + std::to_string(bytes) +
               " bytes: the session holds 255 at most" + second + ")";
    };
    struct Case {
        std::vector<std::string> names;  // each track's NAME line, empty for none
        std::vector<std::string> session;
        std::vector<NotWritten> filed;
    } cases[] = {
        {{"Drums", "Drums", "Drums"},
         {"Drums", "Drums.2", "Drums.3"},
         {{"track 2 'Drums'",
           "the track is named 'Drums.2' in the session (a second track of that name: Pro Tools keeps no two)"},
          {"track 3 'Drums'",
           "the track is named 'Drums.3' in the session (a second track of that name: Pro Tools keeps no two)"}}},
        {{"\"Track 5\"", "", "a", "b", ""},
         {"Track 5", "Track 2", "a", "b", "Track 5.2"},
         {{"track 5 'Track 5'",
           "the track is named 'Track 5.2' in the session (a second track of that name: Pro Tools keeps no two)"}}},
        {{"_x", "-x"},
         {"_x", "_x.2"},
         {{"track 2 '-x'", "the track is named '_x.2' in the session (a name that starts with - or holds = cannot be "
                           "handed to the tools)"}}},
        {{"-x=1", "a=b"},
         {"_x_1", "a_b"},
         {{"track 1 '-x=1'", "the track is named '_x_1' in the session (a name that starts with - or holds = cannot "
                             "be handed to the tools)"},
          {"track 2 'a=b'", "the track is named 'a_b' in the session (a name that starts with - or holds = cannot be "
                            "handed to the tools)"}}},
        {{"\"\xf0\x9f\xa5\x81\xf0\x9f\xa5\x81\""},
         {"Track 1"},
         {{"track 1 '\xf0\x9f\xa5\x81\xf0\x9f\xa5\x81'",
           "the name holds 2 character(s) Pro Tools does not keep (beyond the 16-bit range, or a control character): "
           "written as ''"}}},
        {{"\"a\tb\"", "Vox.2", "Vox.2", "Gtr", "Gtr.3", "Gtr"},
         {"a b", "Vox.2", "Vox.2.2", "Gtr", "Gtr.3", "Gtr.2"},
         {{"track 1 'a\\tb'",
           "the name holds 1 character(s) Pro Tools does not keep (beyond the 16-bit range, or a control character): "
           "written as 'a b'"},
          {"track 3 'Vox.2'",
           "the track is named 'Vox.2.2' in the session (a second track of that name: Pro Tools keeps no two)"},
          {"track 6 'Gtr'",
           "the track is named 'Gtr.2' in the session (a second track of that name: Pro Tools keeps no two)"}}},
        {{x300, zhe140, x300},
         {std::string(255, 'x'), zhe140.substr(0, 254), std::string(253, 'x') + ".2"},
         {{"track 1 '" + x300 + "'", long_line(std::string(255, 'x'), 300)},
          {"track 2 '" + zhe140 + "'", long_line(zhe140.substr(0, 254), 280)},
          {"track 3 '" + x300 + "'",
           long_line(std::string(253, 'x') + ".2", 300, "; a second track of that name: Pro Tools keeps no two")}}},
        {{std::string(255, 'y'), std::string(254, 'y')}, {std::string(255, 'y'), std::string(254, 'y')}, {}},
    };
    for (const auto& c : cases) {
        std::string lines;
        for (const auto& n : c.names) lines += track(n.empty() ? "" : "    NAME " + n + "\n");
        auto p = plan_of(lines);
        std::vector<std::string> got;
        for (const auto& t : p->tracks) got.push_back(t.name);
        EXPECT_EQ(got, c.session) << lines;
        EXPECT_EQ(lines_of(*p), c.filed) << lines;
        for (const auto& l : c.filed) EXPECT_EQ(kind_of(*p, l), "differently");
    }
}

TEST_F(TrackReader, FaderPanMuteSoloAndGroups) {
    auto p = plan_of(track("    NAME T\n    VOLPAN 0.5 -0.25 -1 -0.3 0.8\n    MUTESOLO 1 2 1\n    PANMODE 6\n"
                           "    WIDTH -0.5\n    GROUP_FLAGS 1 0 4\n    GROUP_FLAGS_HIGH 0 2\n"
                           "    <VOLENV2\n      ACT 1 -1\n      PT 0 1 0\n    >\n"));
    const TrackRec& t = only_track(*p);
    EXPECT_EQ(t.vol, 0.5);
    EXPECT_EQ(t.pan, -0.25);
    EXPECT_EQ(t.dual, std::make_pair(-0.3, 0.8));
    EXPECT_EQ(t.panmode, std::optional<int>(6));
    EXPECT_EQ(t.swidth, -0.5);
    EXPECT_TRUE(t.mute);
    EXPECT_TRUE(t.strip.solo);
    EXPECT_TRUE(t.strip.safe);
    EXPECT_EQ(p->gflags.at(1), (std::vector<std::int64_t>{1, 2LL << 32, 4}));
    EXPECT_EQ(p->raw_of.at(1), (RawState{true, true, true}));
    EXPECT_EQ(p->vol_of.at(1), 0.5);
    EXPECT_EQ(p->where_of.at(1), "track 1 'T'");

    struct Case {
        std::string lines;
        bool mute;
        Strip strip;
        RawState raw;
        std::vector<std::string> notes;
    } cases[] = {
        {"", false, {}, {false, false, false}, {}},
        {"    MUTESOLO 0 1 0\n",
         false,
         strip_with(&Strip::solo),
         {false, true, false},
         {"track 1 'T': REAPER solo mode 1 (not solo in place): written as Pro Tools' one solo"}},
        {"    MUTESOLO 1\n", true, {}, {true, false, false}, {}},
        {"    MUTESOLO 0.9 0\n", false, {}, {true, false, false}, {}},
        {"    MUTESOLO 0 0 3\n", false, strip_with(&Strip::safe), {false, false, false}, {}},
    };
    for (const auto& c : cases) {
        auto q = plan_of(QUIET_LAW + track("    NAME T\n" + c.lines));
        const TrackRec& u = only_track(*q);
        EXPECT_EQ(u.mute, c.mute) << c.lines;
        EXPECT_EQ(u.strip, c.strip) << c.lines;
        EXPECT_EQ(q->raw_of.at(1), c.raw) << c.lines;
        std::vector<std::string> notes(q->notes.begin(), q->notes.end() - 1);  // the empty track's own note last
        EXPECT_EQ(notes, c.notes) << c.lines;
    }
    EXPECT_TRUE(plan_of(track("    <VOLENV2\n      ACT 0\n      PT 0 1 0\n    >\n"))->raw_of.at(1).env);
    EXPECT_TRUE(plan_of(track("    <VOLENV\n      PT 0 1 0\n    >\n"))->raw_of.at(1).env);
    EXPECT_FALSE(plan_of(track("    <VOLENV2\n      ACT 1\n    >\n"))->raw_of.at(1).env);
    auto plain = plan_of(track("    NAME T\n    VOLPAN 1 0 -1\n"));
    EXPECT_EQ(only_track(*plain).dual, std::make_pair(-1.0, 1.0));
    EXPECT_FALSE(only_track(*plain).panmode);
    EXPECT_TRUE(plain->gflags.empty());
    {
        Switch s("SORVANT_GROUPS_HIGH", "0");
        EXPECT_EQ(plan_of(track("    GROUP_FLAGS 1 0 4\n    GROUP_FLAGS_HIGH 0 2\n"))->gflags.at(1),
                  (std::vector<std::int64_t>{1, 0, 4}));
    }
    {
        Switch s("SORVANT_GROUPS", "0");
        EXPECT_TRUE(plan_of(track("    GROUP_FLAGS 1 x\n"))->gflags.empty());
    }
    auto one = plan_of(track("    NAME T\n    VOLPAN 0.5\n"));
    EXPECT_EQ(only_track(*one).pan, 0.0);
    EXPECT_EQ(lines_of(*one), (std::vector<NotWritten>{
                                  {"track 1 'T'", "its VOLPAN line holds a fader and no pan: the pan is written centred"}}));
}

TEST_F(TrackReader, VisibilityHeightColourAndAutomation) {
    struct Case {
        std::string lines;
        Strip strip;
        std::vector<std::string> filed;
        std::vector<std::string> notes;
        int amode;
    } cases[] = {
        {"    SHOWINMIX 0 0.5 0.5 0\n", strip_with(&Strip::hidden), {}, {}, 1},
        {"    SHOWINMIX 0.5 1 1 0.5\n", strip_with(&Strip::hidden), {}, {}, 1},
        {"    SHOWINMIX 0 1 1 1\n",
         {},
         {"hidden in the mixer only (a Pro Tools track is hidden in both windows or shown in both: written shown)"},
         {},
         1},
        {"    SHOWINMIX 1 1 1 0\n",
         {},
         {"hidden in the track panel only (a Pro Tools track is hidden in both windows or shown in both: written "
          "shown)"},
         {},
         1},
        {"    SHOWINMIX 0 0 0\n", {}, {}, {}, 1},
        {"    TRACKHEIGHT 0 0\n", {}, {}, {}, 1},
        {"    TRACKHEIGHT 97 0\n", {}, {}, {}, 1},
        {"    TRACKHEIGHT 100 0\n",
         {},
         {"track height 100 pixels: Pro Tools has 16, 23, 43, 97, 192 and 300; written as the nearest, 97 (Medium)"},
         {},
         1},
        {"    TRACKHEIGHT 70 0\n",
         height_of("small"),
         {"track height 70 pixels: Pro Tools has 16, 23, 43, 97, 192 and 300; written as the nearest, 43 (Small)"},
         {},
         1},
        {"    TRACKHEIGHT 33 0\n",
         height_of("mini"),
         {"track height 33 pixels: Pro Tools has 16, 23, 43, 97, 192 and 300; written as the nearest, 23 (Mini)"},
         {},
         1},
        {"    TRACKHEIGHT 246 0\n",
         height_of("large"),
         {"track height 246 pixels: Pro Tools has 16, 23, 43, 97, 192 and 300; written as the nearest, 192 (Large)"},
         {},
         1},
        {"    TRACKHEIGHT 1000 0\n",
         height_of("jumbo"),
         {"track height 1000 pixels: Pro Tools has 16, 23, 43, 97, 192 and 300; written as the nearest, 300 (Jumbo)"},
         {},
         1},
        {"    PEAKCOL 16576\n", {}, {}, {}, 1},
        {"    PEAKCOL 33292332\n", color_of(1), {}, {}, 1},  // (44, 0, 252), colour 1
        {"    PEAKCOL 25198720\n",
         {},
         {},
         {"track 1 'T': its color #808080 is a gray, which Pro Tools' palette lacks: the track is left uncolored, which "
          "Pro Tools draws gray"},
         1},
        {"    PEAKCOL 16777471\n",
         color_of(9),
         {"track color #ff0000: not one of Pro Tools' 69 track colors, written as the nearest by eye, number 9 "
          "(#bd1e0d, CIEDE2000 8.0)"},
         {},
         1},
        {"    AUTOMODE 2\n", {}, {}, {}, 2},
        {"    AUTOMODE 4\n", {}, {}, {}, 3},
        {"    AUTOMODE 3\n",
         {},
         {"its automation mode is WRITE: written as Touch, so that pressing Play in Pro Tools does not record over its "
          "automation"},
         {},
         2},
        {"    AUTOMODE 5\n", {}, {"its automation mode is latch preview: written as Latch (Pro Tools has no such mode)"}, {}, 3},
        {"    AUTOMODE 6\n", {}, {"automation mode 6: not one this tool knows, written as Read"}, {}, 1},
        {"    AUTOMODE -1\n", {}, {"automation mode -1: not one this tool knows, written as Read"}, {}, 1},
    };
    for (const auto& c : cases) {
        auto p = plan_of(QUIET_LAW + track("    NAME T\n" + c.lines));
        const TrackRec& t = only_track(*p);
        EXPECT_EQ(t.strip, c.strip) << c.lines;
        EXPECT_EQ(whats(*p), c.filed) << c.lines;
        std::vector<std::string> notes(p->notes.begin(), p->notes.end() - 1);
        EXPECT_EQ(notes, c.notes) << c.lines;
        EXPECT_EQ(t.amode, c.amode) << c.lines;
    }
    auto p = plan_of(track("    NAME T\n    PEAKCOL 16777471\n"), 48000,
                     sorvant_testing::run_with({"--no-track-colors"}));
    EXPECT_EQ(only_track(*p).rgb, (std::optional<std::array<int, 3>>{{255, 0, 0}}));
    EXPECT_FALSE(only_track(*p).strip.color);
    EXPECT_TRUE(p->not_written.empty());
}

TEST_F(TrackReader, PolarityReceivesAndFolders) {
    auto p = plan_of(track("    NAME Dir\n    ISBUS 1 1\n    IPHASE 1\n") +
                     track("    NAME Kid\n    AUXRECV 2 0 1 0 0 0 0 0 0 -1:U 4177951 -1 ''\n"
                           "    AUXRECV 2 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n    <AUXVOLENV\n      ACT 1 -1\n"
                           "      VOLTYPE 1\n      PT 1 1 0\n      PT 0 0.5 0\n    >\n    <AUXPANENV\n      PT 0 0 0\n    >\n") +
                     track("    NAME Off\n    MAINSEND 0 0\n    ISBUS 2 -1\n    AUXRECV 2\n    AUXRECV 1\n"
                           "    AUXRECV 9 0\n    AUXRECV -5 0\n    AUXRECV\n    <AUXVOLENV\n      PT 0 1 0\n    >\n"));
    EXPECT_EQ(lines_of(*p),
              (std::vector<NotWritten>{
                  // The folder's line and Kid's bare receive lines were taken back as their aux
                  // tracks were planned, and the lines of Kid's and Off's main outputs as neither
                  // is made; pruning names them after.
                  {"track 2 'Kid'", "envelope AUXPANENV with 1 point(s)"},
                  {"track 3 'Off'", "a receive from the track itself (AUXRECV 2): NOT written, nor its envelopes (a "
                                    "track cannot feed itself)"},
                  {"track 3 'Off'", "a receive from track 10, which the project does not have (it has 3 track(s)): NOT "
                                    "written, nor its envelopes"},
                  {"track 3 'Off'", "a receive from track -4, which the project does not have (it has 3 track(s)): NOT "
                                    "written, nor its envelopes"},
                  {"track 3 'Off'", "a receive line (AUXRECV) without values: NOT written, nor its envelopes"},
                  {"track 2 'Kid'", "receive from track 3: a second receive from the same track"},
                  {"track 3 'Off'", "receive from track 2: a receive line of 1 value(s), where its track, mode, level, "
                                    "pan and mute are five: not written"},
                  {"aux track 'Kid'", "receive(s) from 'Off': that aux track was not made, so the send is not in the "
                                      "session"},
                  {"aux track 'Dir'", "receive(s) from 'Kid': that aux track was not made, so the send is not in the "
                                      "session"},
                  // The folder track is not made, so its polarity Trim has no track to go on.
                  {"track 1 'Dir'", "plug-in Avid Trim (the track's polarity: REAPER's phase invert): NOT written: the "
                                    "track is not made, or is a MIDI track with no instrument"},
              }));
    // The polarity Trim heads the first track's inserts.
    ASSERT_EQ(p->reaeq.at(1).second.size(), 1u);
    EXPECT_TRUE(p->reaeq.at(1).second[0].polarity);
    EXPECT_EQ(p->reaeq.at(1).second[0].sig, "DigiTrim");
    // The receive envelope belongs to the second receive, its points in time order.
    ASSERT_EQ(p->recv_env.size(), 1u);
    const RecvEnv& env = p->recv_env.begin()->second;
    ASSERT_TRUE(env.vol);
    EXPECT_TRUE(env.vol->fader);
    EXPECT_EQ(env.vol->pts, (Points{{0, 0.5, 0}, {1, 1, 0}}));
    // Its bare line went with Kid's other lines when Kid's aux track was planned.
    EXPECT_EQ(p->recv_skip_of.count(p->recv_env.begin()->first), 0u);
    EXPECT_EQ(p->recv_from, (std::map<int, int>{{2, 2}, {3, 2}}));
    EXPECT_EQ(p->midi_recvs, (std::vector<MidiRecv>{{2, 1, "track 1 'Dir'", "0"},
                                                    {3, 2, "track 2 'Kid'", "0"},
                                                    {2, 3, "track 3 'Off'", "0"}}));
    // The folder and the child with receives become aux candidates; a child whose main send
    // is off makes no folder receive.
    ASSERT_EQ(p->aux_cands.size(), 3u);
    EXPECT_EQ(p->aux_cands[0].what, "1 receive(s)");
    // Its track is not made: the line of its main output is taken back.
    EXPECT_EQ(p->aux_cands[1].mainoff, std::nullopt);
    EXPECT_EQ(p->aux_cands[1].infolder, std::optional<int>(1));

    Switch s("SORVANT_TRIMPOL", "0");
    auto q = plan_of(track("    NAME T\n    IPHASE 1\n"));
    EXPECT_TRUE(q->reaeq.empty());
    EXPECT_EQ(whats(*q), std::vector<std::string>{"phase invert"});
}

// A track's hardware outputs are named as not written, each with what the session plays in its
// place, by how the track's own output is written; HWOUT is no longer a kind not read.
TEST_F(TrackReader, HardwareOutputs) {
    const std::string item = "    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE WAVE\n        FILE \"/nowhere/v.wav\"\n"
                             "      >\n    >\n";
    const std::string out = "    HWOUT 2 0 1 0 0 0 0 -1:U -1\n";
    const std::string lost = "a hardware output to outputs 3/4: NOT written: ";
    const std::string off = "its master send is off, so in the project the track is heard there and not through the "
                            "master; ";
    struct Case {
        std::string tracks;
        NotWritten line;
        std::string kind;
    };
    const std::vector<Case> cases = {
        {track("    NAME V\n" + out + item),
         {"track 1 'V'", lost + "the session plays the track through its main output only, NOT also on those outputs"},
         ""},
        // A second receive from the track is not written: it plays through the one that is, its
        // main output still off.
        {track("    NAME V\n    MAINSEND 0 0\n" + out + item) +
             track("    NAME R\n    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n"),
         {"track 1 'V'", lost + off + "the session writes it with NO main output: it is heard only through its 1 send(s)"},
         ""},
        // No receive from it written: it keeps its main output.
        {track("    NAME V\n    MAINSEND 0 0\n" + out + item) + track("    NAME R\n    AUXRECV 0 2 1 0 0 0 0 0 0 -1:U 0 -1 ''\n"),
         {"track 1 'V'", lost + off + "the session plays it through its main output in their place"},
         ""},
        {track("    NAME V\n    MAINSEND 0 0\n" + out + item),
         {"track 1 'V'", lost + off + "the session writes it with NO main output: the track plays NOWHERE in the session"},
         ""},
        {track("    NAME V\n    MAINSEND 0 0\n" + out + item) + track("    NAME R\n    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n"),
         {"track 1 'V'", lost + off + "the session writes it with NO main output: it is heard only through its 1 send(s)"},
         ""},
        {track("    NAME V\n" + item) +
             track("    NAME P\n    MAINSEND 0 0\n    AUXRECV 0 1 1 0 0 0 0 0 0 -1:U 0 -1 ''\n" + out),
         {"track 2 'P'", lost + off + "the session writes it with NO main output: the track plays NOWHERE in the session"},
         ""},
        {track("    NAME V\n    HWOUT 1027 0 1 0 1 0 0 -1:U -1\n" + item),
         {"track 1 'V'", "a hardware output to output 4: NOT written (it is muted in the project, so it plays nothing "
                         "there)"},
         std::string(SILENT)},
    };
    for (const auto& c : cases) {
        auto p = plan_of(c.tracks);
        std::vector<NotWritten> got;
        for (const auto& nw : p->not_written)
            if (nw.second.starts_with("a hardware output")) got.push_back(nw);
        EXPECT_EQ(got, std::vector<NotWritten>{c.line}) << c.tracks;
        if (!got.empty()) EXPECT_EQ(kind_of(*p, got[0]), c.kind) << c.tracks;
        const auto unread = p->unread_kinds.find("track");
        if (unread != p->unread_kinds.end()) EXPECT_FALSE(unread->second.contains("HWOUT")) << c.tracks;
    }
}

// The master's own output, to outputs 1/2 at unity, is its main output in the session; each other
// hardware output of the master is named as not written, and MASTERHWOUT is no kind not read.
TEST_F(TrackReader, MasterHardwareOutputs) {
    const std::string own = "  MASTERHWOUT 0 0 1 0 0 0 0 -1\n", v = track("    NAME V\n");
    const std::string beside = "a hardware output of the master to outputs 3/4: NOT written: the session plays the "
                               "master through its main output only, NOT also on those outputs";
    struct Case {
        std::string lines;
        std::vector<NotWritten> named;
        std::string kind;
    };
    const std::vector<Case> cases = {
        {own + v, {}, ""},
        {v, {}, ""},
        {own + "  MASTERHWOUT 2 0 0.5 0 0 0 0 -1\n" + v, {{"master", beside}}, ""},
        {"  MASTERHWOUT 2 0 1 0 0 0 0 -1\n" + v, {{"master", beside}}, ""},
        {own + "  MASTERHWOUT 1025 0 1 0 1 0 0 -1\n" + v,
         {{"master", "a hardware output of the master to output 2: NOT written (it is muted in the project, so it "
                     "plays nothing there)"}},
         std::string(SILENT)},
        {"  MASTERHWOUT 0 0 0.5 0 0 0 0 -1\n" + v,
         {{"master", "a hardware output of the master to outputs 1/2 at -6.0 dB: NOT written: the session's master "
                     "plays there at its fader alone"}},
         ""},
    };
    for (const auto& c : cases) {
        auto p = plan_of(c.lines);
        std::vector<NotWritten> got;
        for (const auto& nw : p->not_written)
            if (nw.second.starts_with("a hardware output")) got.push_back(nw);
        EXPECT_EQ(got, c.named) << c.lines;
        if (!got.empty()) EXPECT_EQ(kind_of(*p, got[0]), c.kind) << c.lines;
        EXPECT_FALSE(p->unread_kinds.at("project").contains("MASTERHWOUT")) << c.lines;
    }
}

TEST_F(TrackReader, Envelopes) {
    auto p = plan_of(track("    NAME T\n    PANMODE 5\n"
                           "    <MUTEENV\n      PT 0 1\n      PT 2 0 0\n    >\n"
                           "    <PANENV2\n      PT 0 1\n      PT 2 0 1.7\n      PT 1 0 -0.5\n    >\n"
                           "    <VOLENV2\n      PT 0 1 0\n    >\n    <VOLENV2\n      ACT 1\n      PT 3 0.5 0\n    >\n"
                           "    <WIDTHENV2\n      ACT\n      PT 0 1 0\n    >\n"
                           "    <DUALPANENV\n      PT 0 1 0\n    >\n    <DUALPANENVL\n      ACT 0\n      PT 0 1 0\n    >\n"
                           "    <TEMPOENVEX\n      PT 0 1 0\n    >\n"));
    // The envelopes the reader keeps reach their planners: the mute envelope (its points' shape
    // 1 where a line gives none) as a lane, the one-point volume envelope as the fader, the pan
    // envelope beside a dual one and the width envelope of a mono track named.
    const TrackRec& t = only_track(*p);
    EXPECT_FALSE(t.muteenv || t.panenv || t.volenv || t.widthenv || t.dualenv);
    EXPECT_EQ(t.mauto, (std::optional<Lane>{{0, {{96000, 1}}}}));
    EXPECT_EQ(t.mix.vol, std::optional<int>(-60));
    EXPECT_FALSE(t.vauto || t.pauto);
    EXPECT_EQ(p->dual_pending.count(1), 0u);
    EXPECT_EQ(whats(*p),
              (std::vector<std::string>{
                  "the project's pan law (+0.00 dB at the center) is none Pro Tools has, and this track's pan mode is 5, "
                  "in which what REAPER does under a pan law was not measured: its level is NOT compensated",
                  "envelope WIDTHENV2 with 1 point(s)",
                  "pan envelope of 3 point(s) beside dual pan envelopes: not written (what REAPER plays of the two "
                  "together was not measured)",
                  "dual pan envelope(s) DUALPANENV (1 point(s)) on a mono track: not written (what REAPER plays of "
                  "them there was not measured)"}));

    struct Case {
        std::string lines;
        std::vector<std::string> filed;
    } cases[] = {
        {"    <VOLENV2\n      ACT 0\n" + std::string("      PT 0 1 0\n") + "      PT 1 1 0\n    >\n",
         {"envelope VOLENV2 with 2 point(s) (switched off in the project: REAPER does not play it either)"}},
        {"    <PANENV2\n      ACT 0\n      PT 0 1 0\n      PT 1 1 0\n      PT 2 1 0\n    >\n",
         {"envelope PANENV2 with 3 point(s)"}},
        {"    <WIDTHENV2\n      PT 0 1 0\n    >\n", {"envelope WIDTHENV2 with 1 point(s)"}},
        {"    <DUALPANENV\n      ACT 0\n      PT 0 1 0\n    >\n", {"envelope DUALPANENV with 1 point(s)"}},
        {"    <VOLENV2\n    >\n", {}},
        {"    <VOLENV\n      PT 0 1 0\n    >\n", {"envelope VOLENV with 1 point(s)"}},
        {"    <PANENV2\n      PT 0\n    >\n", {"envelope PANENV2: a point (PT) of fewer than two values, a time and a "
                                              "value: NOT written"}},
        // Automation items play from the project's pools: named wherever the envelope plays.
        {"    <VOLENV2\n      ACT 1 -1\n      PT 0 1 0\n      POOLEDENVINST 1 3 2 0 1 0 0 1 1 0 0 0 0\n    >\n",
         {"envelope VOLENV2 holds 1 automation item(s) (POOLEDENVINST): NOT written, and what they play is lost"}},
        {"    <PANENV2\n      POOLEDENVINST 1 3 2 0 1 0 0 1 1 0 0 0 0\n      POOLEDENVINST 2 6 1 0 1 0 0 1 1 0 0 0 0\n    >\n",
         {"envelope PANENV2 holds 2 automation item(s) (POOLEDENVINST): NOT written, and what they play is lost"}},
        {"    <VOLENV2\n      ACT 0 -1\n      PT 0 1 0\n      POOLEDENVINST 1 3 2 0 1 0 0 1 1 0 0 0 0\n    >\n",
         {"envelope VOLENV2 with 1 point(s) (switched off in the project: REAPER does not play it either)"}},
    };
    for (const auto& c : cases) {
        auto q = plan_of(track("    NAME T\n" + c.lines));
        EXPECT_EQ(whats(*q), c.filed) << c.lines;
    }
    // A receive's envelope taken with its receive names its automation items too.
    auto rx = plan_of(track("    NAME S\n") + track("    NAME T\n    AUXRECV 0 0 1 0 0 0 0\n    <AUXVOLENV\n      PT 0 1 0\n"
                                                    "      POOLEDENVINST 1 3 2 0 1 0 0 1 1 0 0 0 0\n    >\n"));
    const auto rx_lines = whats(*rx);
    EXPECT_NE(std::find(rx_lines.begin(), rx_lines.end(),
                        "envelope AUXVOLENV holds 1 automation item(s) (POOLEDENVINST): NOT written, and what they play is lost"),
              rx_lines.end());
    auto off = plan_of(track("    NAME T\n    <VOLENV2\n      ACT 0\n      PT 0 1 0\n    >\n"));
    ASSERT_EQ(off->not_made.size(), 1u);
    EXPECT_EQ(off->not_made[0].why, "1 envelope(s)");
    {
        Switch s("SORVANT_STPANENV", "0");
        auto w = plan_of(track("    PANMODE 5\n    <WIDTHENV2\n      PT 0 1 0\n    >\n"));
        EXPECT_EQ(whats(*w), std::vector<std::string>{"envelope WIDTHENV2 with 1 point(s)"});
    }
}

TEST_F(TrackReader, ItemsAndTrackForms) {
    std::string vsti = "    <FXCHAIN\n      <VST \"VSTi: Synth (Maker)\" synth.so 0\n      >\n"
                       "      <VST \"VST: ReaEQ (Cockos)\" reaeq.so 0\n      >\n    >\n";
    auto p = plan_of(QUIET_LAW + track("    NAME Items\n    <ITEM\n      POSITION 1.5\n      NAME Take\n      <SOURCE SECTION\n      >\n"
                           "    >\n    <ITEM\n      <SOURCE SECTION\n      >\n    >\n") +
                     track("    NAME Empty\n") + track("    NAME Fx\n" + vsti) +
                     track("    NAME Rx\n    AUXRECV 0 0 1 0 0 0 0\n    <PANENV2\n      PT 0 0 0\n    >\n") +
                     track("    NAME Lead\n    GROUP_FLAGS " + std::string("0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1\n")) +
                     track("    NAME Env\n    <PANENV\n      PT 0 0 0\n    >\n"));
    ASSERT_EQ(p->tracks.size(), 3u);
    EXPECT_EQ(p->tracks[0].missing, std::optional<int>(2));
    EXPECT_EQ(p->left_out, (std::vector<std::string>{
                               "track 1 'Items', item 'Take' at 1.5 s: a section of its file (mode ?): not written "
                               "(only a take reversed by REAPER's own Toggle take reverse was taught)",
                               "track 1 'Items', item '' at 0 s: a section of its file (mode ?): not written (only a "
                               "take reversed by REAPER's own Toggle take reverse was taught)"}));
    EXPECT_EQ(p->tracks[2].width, 2);
    EXPECT_EQ(p->tracks[2].instrument, std::optional<std::string>("VSTi: Synth (Maker)"));
    EXPECT_EQ(p->track_fx.at(3), 2);
    EXPECT_EQ(p->notes, (std::vector<std::string>{
                            "track 1 'Items' holds no audio item that is written (2 item(s) left out: missing audio, "
                            "audio of a kind not written, or an item this tool does not write): made a mono track",
                            "track 2 'Empty' holds no audio item that is written: made a mono track",
                            "track 3 'Fx' holds plug-ins and no audio (2 plug-in(s)): made an EMPTY stereo track, so "
                            "that its plug-ins have a track to be on (each is written or named like any other)",
                            "track 3 'Fx': PAN LAW: REAPER plays this centered stereo track 3.01 dB lower than Pro Tools "
                            "does (the project's pan law is -3.01 dB at the center; a Pro Tools stereo track has none); "
                            "so the fader is lowered by 3.01 dB, written -3.01 dB for the project's +0.00 dB",
                            "track 3 'Fx': fader -3.010 dB written as -3.0 dB (a Pro Tools fader is stored in tenths of "
                            "a dB)",
                            "track 4 'Rx': receive from track 1 'Items' (post-fader, +0.00 dB, pan +0%): REAPER plays "
                            "-3.01 dB left and -3.01 dB right of it through this track (measured rule); written as a "
                            "post-fader send at +0.0 dB, pan 0",
                            "track 4 'Rx': REAPER plays a centered stereo track at the project's pan law (-3.01 dB): "
                            "that is in the aux track's fader, written -3.0 dB for the project's +0.00 dB",
                            "track 3 'Fx': plug-in VSTi: Synth (Maker) is in the session as an INACTIVE placeholder insert "
                            "named 'Synth', in its place in the chain: it passes the audio dry, and Pro Tools lists it as "
                            "not available. Replace it with the plug-in, or remove it"}));
    ASSERT_EQ(p->aux_cands.size(), 1u);
    EXPECT_EQ(p->aux_cands[0].name, "Rx");
    EXPECT_NE(std::find(p->not_written.begin(), p->not_written.end(),
                        NotWritten("track 4 'Rx'", "pan envelope on a track that becomes an aux track: not written")),
              p->not_written.end());
    ASSERT_EQ(p->vca_cands.size(), 1u);
    EXPECT_EQ(p->vca_cands[0].n, 5);
    ASSERT_EQ(p->not_made.size(), 1u);
    EXPECT_EQ(p->not_made[0].n, 6);
    EXPECT_EQ(p->not_made[0].name, "Env");
    EXPECT_EQ(p->not_made[0].why, "1 envelope(s)");
    EXPECT_FALSE(p->not_made[0].muted);
    {
        Switch s("SORVANT_FXINST", "0");
        EXPECT_EQ(plan_of(track("    NAME Fx\n" + vsti))->tracks.at(0).width, 1);
    }
    {
        Switch s("SORVANT_FXENV", "0");
        auto q = plan_of(track("    NAME Fx\n" + vsti + "    <VOLENV2\n      PT 0 1 0\n    >\n"));
        EXPECT_TRUE(q->tracks.empty());
        EXPECT_EQ(q->not_made.at(0).why, "2 plug-in(s)");
    }
    {
        // Plug-ins and an item left out: the track is made with its plug-ins, its item named as left out.
        auto q = plan_of(track("    NAME Fx\n" + vsti + "    <ITEM\n      POSITION 2\n      <SOURCE SECTION\n      >\n    >\n"));
        EXPECT_TRUE(q->not_made.empty());
        ASSERT_EQ(q->tracks.size(), 1u);
        EXPECT_EQ(q->tracks[0].width, 2);
        EXPECT_EQ(q->track_fx.at(1), 2);
        EXPECT_EQ(q->left_out.size(), 1u);
        ASSERT_FALSE(q->notes.empty());
        EXPECT_EQ(q->notes[0], "track 1 'Fx' holds no audio item that is written (1 item(s) left out: missing audio, "
                               "audio of a kind not written, or an item this tool does not write): made a stereo track");
    }
    {
        Switch s("SORVANT_VCAAUTO", "0");
        auto q = plan_of(track("    NAME Lead\n    GROUP_FLAGS 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1\n"
                               "    <VOLENV2\n      PT 0 1 0\n    >\n"));
        EXPECT_TRUE(q->vca_cands.empty());
        EXPECT_EQ(q->tracks.size(), 1u);
    }
    // A folder that holds plug-ins and its child's sound is an aux candidate.
    auto folder = plan_of(track("    NAME Dir\n    ISBUS 1 1\n" + vsti) + track("    NAME Kid\n    ISBUS 2 -1\n"));
    ASSERT_EQ(folder->aux_cands.size(), 1u);
    EXPECT_EQ(folder->aux_cands[0].what, "2 plug-in(s), 1 receive(s)");
}

TEST_F(TrackReader, FrozenTracks) {
    const std::string render = "    <ITEM\n      FREEZE 1\n      NAME render\n      <SOURCE SECTION\n      >\n    >\n";
    const std::string chain2 = "      <FXCHAIN\n        <VST \"VST: A\" a.so 0\n        >\n"
                               "        <JS utility/volume \"\"\n        >\n      >\n";
    const std::string freeze = "    <FREEZE 0\n" + chain2 + "      <ITEM\n        NAME one\n      >\n"
                               "      <ITEM\n        NAME two\n      >\n    >\n";
    auto tags = [](const Plan& p, int n) {
        std::vector<std::string> v;
        for (const auto& k : p.track_nodes.at(n)->kids)
            v.push_back(k->tag + (k->first("NAME") ? ":" + k->first("NAME")->at(0) : ""));
        return v;
    };
    auto p = plan_of(track("    NAME F\n    <FXCHAIN\n    >\n" + render + "    <PANENV\n    >\n" + freeze));
    EXPECT_EQ(tags(*p, 1), (std::vector<std::string>{"FXCHAIN", "PANENV", "ITEM:one", "ITEM:two"}));
    EXPECT_EQ(p->track_fx.at(1), 2);
    EXPECT_EQ(p->notes.at(0), "track 1 'F': FROZEN in the project: written UNFROZEN, as REAPER's Unfreeze leaves it: its 2 "
                              "original item(s) and its 2 plug-in(s), in place of the freeze's render (1 item(s), not "
                              "written; REAPER plays the two the same)");
    // Without a chain of its own the frozen chain comes after the other blocks.
    auto q = plan_of(track("    <PANENV\n    >\n" + freeze));
    EXPECT_EQ(tags(*q, 1), (std::vector<std::string>{"PANENV", "FXCHAIN", "ITEM:one", "ITEM:two"}));
    EXPECT_EQ(q->notes.at(0).substr(0, 36), "track 1 '': FROZEN in the project: w");

    struct Case {
        std::string lines;
        std::string reason;
    } cases[] = {
        {"    NAME F\n" + render + freeze + freeze, "it is frozen 2 times over"},
        {"    NAME F\n" + chain2.substr(2) + render + freeze,
         "only part of its chain is frozen (2 plug-in(s) after the freeze point are still live)"},
        {"    NAME F\n" + render + "    <FREEZE 0\n" + chain2 + "    >\n", "the freeze holds no item"},
    };
    for (const auto& c : cases) {
        auto r = plan_of(track(c.lines));
        ASSERT_FALSE(r->not_written.empty());
        EXPECT_EQ(r->not_written[0],
                  NotWritten("track 1 'F'", "FROZEN in the project: written as it plays, the freeze's render (1 "
                                            "item(s)), because " +
                                                c.reason +
                                                "; the plug-ins inside the freeze are not in the session (their sound "
                                                "is in the render)"));
        EXPECT_EQ(kind_of(*r, r->not_written[0]), "differently");
        EXPECT_EQ(r->track_nodes.at(1)->children("FREEZE").size(), c.reason.find("2 times") != std::string::npos ? 2u : 1u);
    }
    {
        auto k = plan_of(track("    NAME F\n" + render + freeze + freeze), 48000,
                         sorvant_testing::run_with({"--keep-frozen"}));
        EXPECT_EQ(k->frozen_kept, std::vector<std::string>{"track 1 'F'"});
        EXPECT_EQ(k->notes.at(0), "track 1 'F': FROZEN in the project: written as REAPER plays it, the freeze's render "
                                  "(1 item(s)), as \"Keep frozen tracks as rendered\" asks; the 4 plug-in(s) inside the "
                                  "freeze are not in the session (their sound is in the render)");
        EXPECT_EQ(tags(*k, 1), (std::vector<std::string>{"ITEM:render", "FREEZE", "FREEZE"}));
    }
    Switch s("SORVANT_UNFREEZE", "0");
    auto u = plan_of(track("    NAME F\n" + render + freeze));
    EXPECT_EQ(tags(*u, 1), (std::vector<std::string>{"ITEM:render", "FREEZE"}));
    EXPECT_EQ(u->notes.at(0).find("FROZEN"), std::string::npos);
}

TEST_F(TrackReader, OutsideInputRefusals) {
    struct Case {
        std::string lines;
        std::string sentence;
    } cases[] = {
        {track("    NAME T\n    VOLPAN 1 x\n"), "track 1 'T': VOLPAN pan is not a number: 'x'"},
        {track("    NAME T\n    MUTESOLO 1e30\n"), "track 1 'T': MUTESOLO '1e30' is too large a number for its field"},
        {track("    NAME T\n    PANMODE 1e10\n"), "track 1 'T': PANMODE '1e10' is too large a number for its field"},
        {track("    NAME T\n    TRACKHEIGHT inf\n"), "track 1 'T': TRACKHEIGHT is not a finite number"},
        {track("    NAME T\n    ISBUS 2 -1e300\n"), "track 1: ISBUS '-1e300' is too large a number for its field"},
        {"  TEMPO 120 4 4\n" + std::string("  <TEMPOENVEX\n    PT 0 120 0\n    PT 1000000000000 121 1\n  >\n"),
         "the tempo ramp from 0.000000 s to 1000000000000.000000 s would be written as 4000000000000 steps: a tempo "
         "map of more than 1000000 steps is not written"},
        {"  TEMPO 1000 4 4\n", "a tempo of 1000.0 BPM at 0.000000 s"},
        {"  TEMPO 5 4 4\n", "a tempo of 5.0 BPM at 0.000000 s"},
        {"  MARKER 1 1e300 a\n", "marker 1 'a' at 1e+300 s: it lies beyond any session's length"},
        {"  TIMEMODE 1 5 -1 25 0\n  PROJOFFS 1e9\n",
         "project start 1e9 s is 25000000000 frames at 25: more than a session start holds (4294967295 frames)"},
        {"  MASTER_VOLUME nan\n", "MASTER_VOLUME is not a finite number"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal_of(c.lines), c.sentence) << c.lines;
    EXPECT_EQ(refusal_of("  TEMPO 5.000001 4 4\n"), std::nullopt);
}

}  // namespace
