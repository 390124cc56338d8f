#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "sorvant/project/sorvant.hpp"
#include "sorvant/project/sorvant_midi.hpp"
#include "sorvant/testing/midi_testing.hpp"
#include "sorvant/testing/sorvant_reader_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"

namespace {

using namespace sorvant;
using midi_testing::at;
using midi_testing::item;
using midi_testing::note;
using sorvant_testing::EnvVar;

MidiClip clip(std::int64_t start, std::int64_t length, bool mute = false, std::string label = "") {
    MidiClip c;
    c.start = start;
    c.length = length;
    c.mute = mute;
    c.label = std::move(label);
    c.where = "track 1 'Keys', item " + std::to_string(start);
    c.notes = {{0, 60, 10, 100, 64}};
    return c;
}

TrackRec keys(std::vector<MidiClip> clips) {
    TrackRec tr;
    tr.n = 1;
    tr.name = "Keys";
    tr.where = "track 1 'Keys'";
    tr.midi = std::move(clips);
    return tr;
}

std::vector<std::string> names_of(const MidiTrackRec& m) {
    std::vector<std::string> v;
    for (const auto& c : m.clips) v.push_back(c.name);
    return v;
}

class MidiTracks : public ::testing::Test {
protected:
    std::unique_ptr<Plan> p = midi_testing::plan("");
};

TEST_F(MidiTracks, AnOverlapCutsTheEarlierClip) {
    MidiClip prev = clip(0, 3840000);
    prev.notes = {{0, 60, 1000000, 100, 64}, {1500000, 62, 100, 100, 64}, {2000000, 64, 100, 100, 64}};
    prev.mnotes = {{2000000, 64, 100, 100, 64}};
    prev.streams = {{2, 7, {{1000000, 1}, {1500000, 2}, {2000000, 3}}}};
    prev.sysex = {{1200000, "a"}, {3000000, "b"}};
    MidiClip c = clip(960000, 960000);
    c.offset = 480000;
    c.notes = {};
    c.streams = {{2, 7, {{520000, 9}}}};
    for (const char* hidden : {"1", "0"}) {
        EnvVar h("SORVANT_HIDDENNOTES", hidden);
        auto q = midi_testing::plan("");
        TrackRec tr = keys({prev, c});
        ASSERT_TRUE(q->plan_midi(tr));
        const auto& got = q->midi_tracks.at(0).clips;
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].length, 960000);
        const bool kept = std::string(hidden) == "1";
        EXPECT_EQ(got[0].notes, kept ? (std::vector<MidiNote>{{0, 60, 1000000, 100, 64}, {2000000, 64, 100, 100, 64}})
                                     : (std::vector<MidiNote>{{0, 60, 1000000, 100, 64}}));
        EXPECT_EQ(got[0].mnotes.size(), kept ? 1u : 0u);
        EXPECT_TRUE(got[0].streams.empty());
        EXPECT_TRUE(got[0].sysex.empty());
        EXPECT_EQ(got[1].notes, (std::vector<MidiNote>{{1020000, 62, 100, 100, 64}}));
        // The later clip's own point stays where a moved one lands on it.
        EXPECT_EQ(got[1].streams, (std::vector<MidiStream>{{2, 7, {{520000, 9}, {1020000, 2}}}}));
        EXPECT_EQ(got[1].sysex, (std::vector<MidiSysex>{{720000, "a"}}));
        ASSERT_FALSE(q->not_written.empty());
        EXPECT_EQ(q->nw_kind.find(q->not_written.back()) ? *q->nw_kind.find(q->not_written.back()) : "", DIFF);
        EXPECT_EQ(q->not_written.back().first, c.where);
        EXPECT_EQ(q->not_written.back().second,
                  std::string("it overlaps the MIDI item ahead of it. A Pro Tools track holds one clip at a place: the "
                            "earlier clip ends where this one starts, 1 of its note(s) ring on past that edge as they do "
                            "in REAPER, and 1 note(s), 2 controller event(s) and 1 sysex message(s) it starts under "
                            "this item are in this item's clip; 1 note(s) that start after this item's end are ") +
                      (kept ? "kept, unheard, in the earlier clip's events after its new end" : "left out"));
        // The track's own clip records are the ones cut.
        EXPECT_EQ((*tr.midi)[0].length, 960000);
    }
}

// The later clip's streams keep their order (that of its controllers on one tick); a stream only
// the earlier clip held comes after them.
TEST_F(MidiTracks, AnOverlapKeepsTheOrderOfTheLaterClipsStreams) {
    MidiClip prev = clip(0, 3840000);
    prev.notes = {{0, 60, 1000000, 100, 64}};
    prev.streams = {{2, 7, {{1500000, 2}}}, {2, 101, {{1600000, 0}}}};
    MidiClip c = clip(960000, 960000);
    c.offset = 480000;
    c.notes = {{520000, 62, 100, 100, 64}};
    c.streams = {{2, 101, {{520000, 0}}}, {2, 6, {{520000, 12}}}};
    auto q = midi_testing::plan("");
    TrackRec tr = keys({prev, c});
    ASSERT_TRUE(q->plan_midi(tr));
    const auto& got = q->midi_tracks.at(0).clips;
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].streams, (std::vector<MidiStream>{{2, 101, {{520000, 0}, {1120000, 0}}}, {2, 6, {{520000, 12}}}, {2, 7, {{1020000, 2}}}}));
}

TEST_F(MidiTracks, ClipsKeptLayeredOrLeftOut) {
    struct Case {
        std::vector<MidiClip> clips;
        std::vector<std::int64_t> kept_lengths;
        std::vector<std::size_t> lanes;  // clips on each layer track
        const char* layer = nullptr;
        std::size_t left = 0;
    } cases[] = {
        // Two clips that start together: the later in the list is layered, whatever their mutes.
        {{clip(0, 100), clip(0, 50, true)}, {100}, {1}},
        // The other mute state: layered, and the kept clip keeps its length.
        {{clip(0, 100), clip(50, 100, true)}, {100}, {1}},
        // Starting where the other ends is no overlap.
        {{clip(0, 100), clip(100, 100)}, {100, 100}, {}},
        // A layered clip does not become the one the next is compared with.
        {{clip(0, 100), clip(0, 50), clip(50, 100)}, {50, 100}, {1}},
        // Layered A (0-100), B (50-150), C (100-200): A and C share a layer track.
        {{clip(0, 1000), clip(0, 100, true), clip(50, 100, true), clip(100, 100, true)}, {1000}, {2, 1}},
        {{clip(0, 100), clip(0, 50)}, {100}, {}, "0", 1},
    };
    for (const auto& c : cases) {
        EnvVar layer("SORVANT_MIDILAYER", c.layer);
        auto q = midi_testing::plan("");
        TrackRec tr = keys(c.clips);
        ASSERT_TRUE(q->plan_midi(tr));
        std::vector<std::int64_t> lengths;
        for (const auto& k : q->midi_tracks[0].clips) lengths.push_back(k.length);
        EXPECT_EQ(lengths, c.kept_lengths);
        std::vector<std::size_t> lanes;
        for (std::size_t i = 1; i < q->midi_tracks.size(); ++i) lanes.push_back(q->midi_tracks[i].clips.size());
        EXPECT_EQ(lanes, c.lanes);
        EXPECT_EQ(q->left_out.size(), c.left);
    }
    EnvVar layer("SORVANT_MIDILAYER", "0");
    TrackRec tr = keys({clip(0, 100), clip(0, 50)});
    p->plan_midi(tr);
    EXPECT_EQ(p->left_out, std::vector<std::string>{"track 1 'Keys', item 0: a MIDI item that starts with the one ahead "
                                                    "of it, or overlaps one of the other mute state: left out"});
    TrackRec none = keys({});
    EXPECT_FALSE(p->plan_midi(none));
    EXPECT_EQ(p->midi_tracks.size(), 1u);
}

TEST_F(MidiTracks, TrackAndClipNames) {
    // Labels are numbered across tracks; unlabelled clips are named after their track.
    TrackRec one = keys({clip(0, 10, false, "Verse"), clip(20, 10, false, "Verse"), clip(40, 10), clip(60, 10)});
    ASSERT_TRUE(p->plan_midi(one));
    TrackRec two = keys({clip(0, 10, false, "Verse"), clip(20, 10, false, "Keys MIDI-01")});
    two.n = 2;
    two.where = "track 2 'Keys'";
    ASSERT_TRUE(p->plan_midi(two));
    ASSERT_EQ(p->midi_tracks.size(), 2u);
    EXPECT_EQ(names_of(p->midi_tracks[0]), (std::vector<std::string>{"Verse", "Verse.2", "Keys-03", "Keys-04"}));
    // A MIDI-only track whose name is taken takes " MIDI", with no line.
    EXPECT_EQ(p->midi_tracks[1].name, "Keys MIDI");
    EXPECT_EQ(names_of(p->midi_tracks[1]), (std::vector<std::string>{"Verse.3", "Keys MIDI-01"}));
    EXPECT_TRUE(p->notes.empty());

    // A track of audio items too: its MIDI is on a track of its own, numbered past taken names.
    TrackRec three = keys({clip(0, 10)});
    three.items.emplace_back();
    ASSERT_TRUE(p->plan_midi(three));
    EXPECT_EQ(p->midi_tracks.back().name, "Keys MIDI 2");
    EXPECT_EQ(p->notes.back(), "track 1 'Keys': it holds audio items and MIDI items; a Pro Tools track holds one kind, "
                               "so the MIDI items are on a track of their own, 'Keys MIDI 2'");

    // Layer tracks skip the names an audio track holds: Keys.L3 and Keys.L4 after a track Keys.L2.
    auto q = midi_testing::plan("");
    q->tracks.emplace_back();
    q->tracks.back().name = "Keys.L2";
    std::vector<MidiClip> cs = {clip(0, 1000)};
    for (int i = 0; i < 8; ++i) cs.push_back(clip(i * 100, 100, true));
    cs.push_back(clip(50, 100, true));
    TrackRec four = keys(cs);
    ASSERT_TRUE(q->plan_midi(four));
    ASSERT_EQ(q->midi_tracks.size(), 3u);
    EXPECT_EQ(q->midi_tracks[1].name, "Keys.L3");
    EXPECT_EQ(q->midi_tracks[2].name, "Keys.L4");
    EXPECT_EQ(q->midi_tracks[1].layer_of, std::optional<std::string>("Keys"));
    EXPECT_EQ(q->midi_tracks[2].where, "track 1 'Keys', its MIDI layer track 'Keys.L4'");
    EXPECT_EQ(names_of(q->midi_tracks[2]), std::vector<std::string>{"Keys.L4-01"});
    EXPECT_EQ(q->notes[0], "track 1 'Keys': 8 MIDI item(s) that start with the one ahead of them or overlap one of the "
                           "other mute state (Keys.L3-01, Keys.L3-02, Keys.L3-03, Keys.L3-04, Keys.L3-05, Keys.L3-06 ...) "
                           "are on a MIDI LAYER track 'Keys.L3' right after it, its clips MUTED as the items are. REAPER "
                           "plays every MIDI item of a track together; a Pro Tools track holds one clip at a place");
}

TEST_F(MidiTracks, PatchFromProgramChanges) {
    auto with = [](std::int64_t start, std::vector<MidiProg> progs, bool mute = false) {
        MidiClip c = clip(start, 10, mute);
        c.progs = std::move(progs);
        return c;
    };
    const std::string W = "track 1 'Keys'";
    const std::string NOT = "MIDI items: ";
    struct Case {
        std::vector<MidiClip> clips;
        std::optional<int> patch;
        std::vector<std::string> notes;
        std::string skipped;
        std::size_t kept = 99;  // how many of the clips stay on the track
    } cases[] = {
        {{with(0, {}), with(20, {})}, std::nullopt, {}, ""},
        {{with(0, {{0, 4, 0}}, true), with(20, {})}, std::nullopt,
         {W + ": 1 program change(s) in muted MIDI item(s): not written (REAPER does not play them)"}, ""},
        {{with(0, {{0, 4, 0}}, true), with(20, {{0, 4, 0}})}, 4,
         {W + ": 1 program change(s) in muted MIDI item(s): not written (REAPER does not play them)",
          W + ": its 1 MIDI item(s) hold a program change to program 5 at their first tick (1 of them): written as the "
              "track's patch, which Pro Tools sends when play starts"},
         ""},
        {{with(0, {{0, 4, 0}}), with(20, {{0, 4, 0}})}, 4,
         {W + ": its 2 MIDI item(s) hold a program change to program 5 at their first tick (2 of them): written as the "
              "track's patch, which Pro Tools sends when play starts"},
         ""},
        {{with(0, {{0, 4, 0}}), with(20, {{0, 4, 9}})}, 4,
         {W + ": its 2 MIDI item(s) hold a program change to program 5 at their first tick (2 of them): written as the "
              "track's patch, which Pro Tools sends when play starts; on channel 1, 10 in the project (a Pro Tools "
              "track sends on its output's channel)"},
         ""},
        {{with(0, {{0, 4, 9}}), with(20, {{0, 4, 9}})}, 4,
         {W + ": its 2 MIDI item(s) hold a program change to program 5 at their first tick (2 of them): written as the "
              "track's patch, which Pro Tools sends when play starts; on channel 10 in the project (a Pro Tools track "
              "sends on its output's channel)"},
         ""},
        {{with(0, {{0, 0, 0}}), with(20, {{0, 5, 0}})}, std::nullopt, {},
         "2 program change(s) (not written: they are of 2 programs (1, 6) and a Pro Tools track holds one)"},
        // Every reason that holds is named, each true of some change the line counts.
        {{with(0, {{0, 0, 0}}), with(20, {{5, 5, 0}})}, std::nullopt, {},
         "2 program change(s) (not written: they are of 2 programs (1, 6) and a Pro Tools track holds one; 1 of "
         "them lie(s) after the first tick of an item)"},
        {{with(0, {{10, 2, 0}}), with(20, {{-10, 2, 0}})}, std::nullopt, {},
         "2 program change(s) (not written: 1 of them lie(s) after the first tick of an item; 1 of them lie(s) ahead "
         "of an item's start, where REAPER does not play)"},
        {{with(0, {}), with(20, {{-10, 1, 0}, {0, 3, 0}})}, std::nullopt, {},
         "2 program change(s) (not written: they are of 2 programs (2, 4) and a Pro Tools track holds one; 1 of them "
         "lie(s) ahead of an item's start, where REAPER does not play; the track's earliest item holds none, and Pro "
         "Tools sends a track's patch when play starts; an item holds more than one)"},
        {{with(0, {{0, 2, 0}}), with(0, {{0, 2, 0}, {0, 2, 0}})}, std::nullopt, {},
         "3 program change(s) (not written: an item holds more than one; an item that holds one is left out)", 1},
        {{with(0, {{0, 2, 0}}), with(20, {{-10, 2, 0}})}, std::nullopt, {},
         "2 program change(s) (not written: 1 of them lie(s) ahead of an item's start, where REAPER does not play)"},
        {{with(0, {{0, 2, 0}}, true), with(10, {}), with(20, {{0, 2, 0}})}, std::nullopt,
         {W + ": 1 program change(s) in muted MIDI item(s): not written (REAPER does not play them)"},
         "1 program change(s) (not written: the track's earliest item holds none, and Pro Tools sends a track's patch "
         "when play starts)"},
        {{with(0, {{0, 2, 0}, {0, 2, 0}})}, std::nullopt, {},
         "2 program change(s) (not written: an item holds more than one)"},
        {{with(0, {{0, 2, 0}}), with(0, {{0, 2, 0}})}, std::nullopt, {},
         "2 program change(s) (not written: an item that holds one is left out)", 1},
        {{with(0, {{0, 7, 0}}), with(20, {})}, 7,
         {W + ": its 2 MIDI item(s) hold a program change to program 8 at their first tick (1 of them): written as the "
              "track's patch, which Pro Tools sends when play starts"},
         ""},
    };
    for (auto& c : cases) {
        auto q = midi_testing::plan("");
        std::vector<MidiClip*> all, keep;
        for (auto& k : c.clips) all.push_back(&k);
        keep.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(c.kept, all.size())));
        EXPECT_EQ(q->plan_patch(keys({}), all, keep), c.patch) << c.skipped;
        EXPECT_EQ(q->notes, c.notes);
        if (c.skipped.empty()) EXPECT_TRUE(q->not_written.empty()) << c.skipped;
        else EXPECT_EQ(q->not_written, (std::vector<NotWritten>{{W, NOT + c.skipped}}));
    }
}

const std::string VSTI = "    <FXCHAIN\n      <VST \"VSTi: Synth (Maker)\" synth.so 0\n      >\n    >\n";

TEST_F(MidiTracks, MidiAndInstrumentTrackRecords) {
    auto q = midi_testing::plan(
        midi_testing::track("Keys", item(at(1, 2), note(0, 60, 480) + note(0, 64, 480) + "        E 0 b0 07 40\n"),
                            "    MUTESOLO 1 0 0\n") +
        midi_testing::track("Piano", item(at(0, 1), "        E 0 c0 05 00\n" + note(0, 60, 480)),
                            "    VOLPAN 0.5 0 -1\n    MUTESOLO 1 0 0\n" + VSTI +
                                "    <VOLENV2\n      ACT 1\n      PT 1 1 0\n      PT 1.5 0.5 0\n      PT 2 0.25 0\n    >\n"));
    ASSERT_EQ(q->midi_tracks.size(), 2u);
    const MidiTrackRec& k = q->midi_tracks[0];
    EXPECT_EQ(k.name, "Keys");
    EXPECT_FALSE(k.inst);
    EXPECT_TRUE(k.midimute);
    EXPECT_FALSE(k.mute);
    EXPECT_FALSE(k.patch);
    const MidiTrackRec& pi = q->midi_tracks[1];
    EXPECT_EQ(pi.inst, std::optional<std::string>("VSTi: Synth (Maker)"));
    EXPECT_FALSE(pi.midimute);
    EXPECT_TRUE(pi.mute);
    EXPECT_EQ(pi.patch, std::optional<int>(5));
    ASSERT_TRUE(pi.mix && pi.src);
    EXPECT_EQ(pi.mix->vol, pi.src->mix.vol);
    EXPECT_TRUE(pi.mix->vol);
    EXPECT_EQ(pi.src->width, 2);
    // The volume lane in ticks: breakpoints that meet on one tick stand a tick apart.
    ASSERT_TRUE(pi.vauto && pi.src->vauto);
    ASSERT_EQ(pi.vauto->second.size(), pi.src->vauto->second.size());
    for (std::size_t i = 1; i < pi.vauto->second.size(); ++i)
        EXPECT_GT(pi.vauto->second[i].first, pi.vauto->second[i - 1].first);
    const auto first = pi.src->vauto->second.front();
    EXPECT_EQ(pi.vauto->second.front(),
              std::make_pair(static_cast<std::int64_t>(std::llround(q->qn(static_cast<double>(first.first) / 48000) * 960000)), first.second));
    // Both tracks are written alone: no audio track is made of them.
    EXPECT_TRUE(q->tracks.empty());
}

// A MIDI or instrument track is written at Pro Tools' Medium height and without a colour: a
// height or colour of its own is named NOT written, beside what else is not.
TEST_F(MidiTracks, AHeightAndAColourAreNamedNotWritten) {
    struct Case {
        std::string lines, also;
    };
    const Case cases[] = {
        {"    TRACKHEIGHT 300 0 0 0 0 0 0\n", "; also on the track: its height Jumbo (written Medium)"},
        // An instrument track of no solo names what it does not hold as the whole of its NOT written.
        {"    TRACKHEIGHT 40 0 0 0 0 0 0\n    PEAKCOL 33521920\n" + VSTI,
         "on it). NOT written: its height Small (written Medium), its color #0081ff, 1 plug-in(s)"},
        {"    TRACKHEIGHT 97 0 0 0 0 0 0\n", ""},
        // A solo is named where the track is soloed only.
        {"    MUTESOLO 0 2 0\n", "NOT written: its fader (+0.00 dB), pan and solo"},
        {"    MUTESOLO 0 2 0\n" + VSTI, "on it). NOT written: its solo; also on the track: 1 plug-in(s)"},
        {VSTI, "on it). NOT written: 1 plug-in(s)"},
    };
    for (const Case& c : cases) {
        auto q = midi_testing::plan(midi_testing::track("Keys", item(at(1, 2), note(0, 60, 480)), c.lines));
        bool found = false;
        for (const auto& nw : q->not_written)
            if (nw.second.find("a track of MIDI items") == 0) {
                found = true;
                if (c.also.empty()) EXPECT_EQ(nw.second.find("; also on the track: "), std::string::npos) << nw.second;
                else EXPECT_TRUE(nw.second.ends_with(c.also)) << nw.second;
            }
        EXPECT_TRUE(found) << c.lines;
    }
}

// A MIDI track plays none of the track's envelopes: each is named as an envelope not read is,
// and counted with what else is on the track. An instrument track carries its volume and mute.
TEST_F(MidiTracks, TheEnvelopesOfATrackOfNoInstrumentAreNamed) {
    const std::string mute = "    <MUTEENV\n      ACT 1 -1\n      PT 0 1 1\n      PT 1 0 1\n      PT 1.5 1 1\n    >\n";
    const std::string vol = "    <VOLENV2\n      ACT 1 -1\n      PT 0 1 0\n      PT 1 0.5 0\n    >\n";
    const std::string pan = "    <PANENV2\n      ACT 1 -1\n      PT 0 0 0\n      PT 1 0.5 0\n    >\n";
    struct Case {
        std::string lines;
        std::vector<std::string> named;  // at the track, in order
    } cases[] = {
        {mute,
         {"envelope MUTEENV with 3 point(s)",
          "a track of MIDI items and no virtual instrument: written as a MIDI track, in ticks. NOT written: its fader "
          "(+0.00 dB) and pan; also on the track: 1 envelope(s)"}},
        {vol + pan,
         {"envelope VOLENV2 with 2 point(s)", "envelope PANENV2 with 2 point(s)",
          "a track of MIDI items and no virtual instrument: written as a MIDI track, in ticks. NOT written: its fader "
          "(+0.00 dB) and pan; also on the track: 2 envelope(s)"}},
        {mute + VSTI, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        auto q = midi_testing::plan(midi_testing::track("Keys", item(at(1, 2), note(0, 60, 480)), c.lines));
        std::vector<std::string> named;
        for (const auto& [where, what] : q->not_written)
            if (where == "track 1 'Keys'" && (what.starts_with("envelope ") || what.starts_with("a track of MIDI items and no")))
                named.push_back(what);
        EXPECT_EQ(named, c.named);
    }
}

TEST_F(MidiTracks, MidiRoutesAndOutputs) {
    const std::string recv = "    AUXRECV 0 0 1 0 0 0 0 0 0 -1 %s -1\n";
    auto project = [&](const std::string& field) {
        std::string r = recv;
        r.replace(r.find("%s"), 2, field);
        return midi_testing::track("Keys", item(at(0, 1), note(0, 60, 480))) +
               midi_testing::track("Piano", item(at(0, 1), note(0, 60, 480)) + item(at(0, 1), note(0, 62, 480)),
                                   r + VSTI);
    };
    const std::string PW = "track 2 'Piano'";
    const std::string NOT_ROUTED = "it receives MIDI from track 1 'Keys': in REAPER that track's MIDI items also play "
                                   "what is on THIS track. Not written (";
    auto has_line = [](const Plan& q, const NotWritten& l) {
        return std::find(q.not_written.begin(), q.not_written.end(), l) != q.not_written.end();
    };
    auto q = midi_testing::plan(project("0"));
    ASSERT_EQ(q->midi_tracks.size(), 3u);
    EXPECT_TRUE(q->midi_routes && q->midi_routes->empty());
    // The instrument is not written yet: the receive and the layer track are named.
    EXPECT_TRUE(has_line(*q, {PW, NOT_ROUTED + "the receiving track holds no instrument that is written): in the session "
                                               "'Keys' plays only its own track"}));
    EXPECT_TRUE(has_line(*q, {"track 2 'Piano', its MIDI layer track 'Piano.L2'",
                              "its MIDI output: NOT written (the instrument of 'Piano' is not written), so its clips "
                              "sound nowhere in the session"}));

    // Once the instrument is written, the receive and the layer track play it.
    auto routed = [&](const std::string& field) {
        auto r = midi_testing::plan(project(field));
        r->midi_tracks[1].inst_shown = "Synth";
        // The receive split made the aux track that was to carry the receive.
        EXPECT_TRUE(std::any_of(r->aux_cands.begin(), r->aux_cands.end(),
                                [](const AuxCand& c) { return c.n == 2 && c.name == "Piano Aux" && c.recvs.size() == 1; }));
        r->not_made.push_back(NotMade{2, "Piano Aux", "", false});
        r->notes.push_back(PW + ": it takes 1 receive(s) and holds 2 item(s) of its own; ... 'Piano Aux' ...");
        r->not_written.clear();
        r->skip(PW, "receive from track 1: that track is written as a MIDI track");
        r->skip(PW, "receive from track 11");
        r->note_midiout();
        r->plan_midi_routes();
        return r;
    };
    auto r = routed("0");
    EXPECT_EQ(*r->midi_routes, (std::vector<std::pair<std::string, std::string>>{{"Keys", "Piano"},
                                                                                 {"Piano.L2", "Piano"}}));
    EXPECT_EQ(r->not_written, (std::vector<NotWritten>{{PW, "receive from track 11"}}));
    EXPECT_TRUE(r->not_made.empty());
    const std::vector<std::string> tail(r->notes.end() - 4, r->notes.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "track 2 'Piano': its MIDI output is its instrument, Synth (as Pro Tools sets it when an "
                        "instrument is put on a track)",
                        "track 1 'Keys': its MIDI items also play the instrument on track 2 'Piano' (REAPER routes its "
                        "MIDI there): its MIDI output is that instrument, Synth, as Pro Tools sets a MIDI track that "
                        "plays another track's instrument",
                        "track 2 'Piano', its MIDI layer track 'Piano.L2': its MIDI output is the instrument of "
                        "'Piano', Synth, so its clips play that instrument as the items do in REAPER",
                        "track 2: its 1 receive(s) carry MIDI only and are written as MIDI outputs (above): no aux "
                        "track 'Piano Aux' is made"}));
    EXPECT_EQ(std::count_if(r->notes.begin(), r->notes.end(),
                            [](const std::string& n) { return n.find(": it takes ") != std::string::npos; }),
              0);

    // A receive that maps channels, or any with the routes switched off, is named.
    r = routed("1");
    EXPECT_EQ(*r->midi_routes, (std::vector<std::pair<std::string, std::string>>{{"Piano.L2", "Piano"}}));
    EXPECT_TRUE(has_line(*r, {PW, NOT_ROUTED + "the receive maps MIDI channels (1; only all channels as they are is "
                                               "written)): in the session 'Keys' plays only its own track"}));
    EnvVar off("SORVANT_MIDIROUTE", "0");
    r = routed("0");
    EXPECT_TRUE(r->midi_routes->empty());
    EXPECT_TRUE(has_line(*r, {PW, NOT_ROUTED + "its MIDI routing is not written by this tool here): in the session "
                                               "'Keys' plays only its own track"}));
    EnvVar out("SORVANT_MIDIOUT", "0");
    r = routed("0");
    EXPECT_EQ(std::count_if(r->notes.begin(), r->notes.end(),
                            [](const std::string& n) { return n.find("its MIDI output is its instrument") != std::string::npos; }),
              0);
}

TEST_F(MidiTracks, InstrumentTrackWithItsMasterSendOff) {
    const std::string W = "track 1 'Piano'";
    const std::string OFF = "master send OFF (the track is written with its output on, so it SOUNDS in the session)";
    auto piano = midi_testing::track("Piano", item(at(0, 1), note(0, 60, 480)), "    MAINSEND 0 0\n" + VSTI);
    // The track's lines about its main output.
    auto lines_at = [&](const Plan& q) {
        std::vector<std::string> v;
        for (const auto& [w, what] : q.not_written)
            if (w == W && what.starts_with("master send")) v.push_back(what);
        return v;
    };
    auto has_note = [](const Plan& q, const std::string& n) { return std::find(q.notes.begin(), q.notes.end(), n) != q.notes.end(); };
    // Every receive that takes from it is written: its output is taken away.
    auto q = midi_testing::plan(piano + "  <TRACK\n    NAME Bus\n    AUXRECV 0 0 1 0 0\n  >\n");
    ASSERT_EQ(q->midi_tracks.size(), 1u);
    EXPECT_TRUE(q->midi_tracks[0].clear);
    EXPECT_TRUE(has_note(*q, W + ": its master send is off: the instrument track is written with NO main output (it plays "
                                 "through its 1 send(s))"));
    EXPECT_TRUE(lines_at(*q).empty());
    // A receive that is not written: the track keeps its output, and says why.
    q = midi_testing::plan(piano + "  <TRACK\n    NAME Bus\n    AUXRECV 0 2 1 0 0\n  >\n");
    EXPECT_FALSE(q->midi_tracks[0].clear);
    EXPECT_EQ(lines_at(*q), (std::vector<std::string>{"master send OFF, and 1 of the 1 receive(s) that take from it are not "
                                                      "written: the instrument track KEEPS its main output so that it "
                                                      "sounds in the session (in the project it is heard only through those "
                                                      "receives)"}));
    // Nothing takes from it.
    q = midi_testing::plan(piano);
    EXPECT_TRUE(q->midi_tracks[0].clear);
    EXPECT_TRUE(has_note(*q, W + ": its master send is off: the instrument track is written with NO main output (nothing "
                                 "takes from it either: it is silent in the project and in the session)"));
    // Switched off, it keeps its output as the track reader says.
    EnvVar off("SORVANT_INSTOFF", "0");
    q = midi_testing::plan(piano);
    EXPECT_FALSE(q->midi_tracks[0].clear);
    EXPECT_EQ(lines_at(*q), std::vector<std::string>{OFF});
}

}  // namespace
