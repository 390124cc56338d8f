// The MIDI steps of the pipeline: MIDI and instrument tracks with their mutes and patches, the
// sends from instrument tracks, and every MIDI clip read back as planned.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/files.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/pipeline/sorvant_convert.hpp"
#include "sorvant/testing/midi_testing.hpp"
#include "sorvant/testing/pipeline_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "sorvant/writers/midi/addmidi.hpp"
#include "sorvant/writers/midi/addmidiclip.hpp"
#include "sorvant/writers/routing/addsend.hpp"

namespace {

namespace fs = std::filesystem;
using common::Bytes;
using namespace sorvant;
using namespace sorvant_testing;

struct MidiSteps : PipelineSteps {
    bool logged(const Converted& c, const std::string& line) {
        return std::find(c.mix_log.begin(), c.mix_log.end(), line) != c.mix_log.end();
    }
};

// All notes off 480 ticks on: the source's end, where its item ends, so that no pass repeats.
const std::string END = "        E 480 b0 7b 00\n";
const std::string VSTI = "    <FXCHAIN\n      <VST \"VSTi: Synth (Maker)\" synth.so 0\n      >\n    >\n";

TEST_F(MidiSteps, TracksWithMutesAndPatchesAndTheirClips) {
    using namespace midi_testing;
    PlanPtr plan = midi_testing::plan(
        track("Keys", item(at(1, 0.5), "        E 0 c0 00 00\n" + note(0, 60, 480) + END), "    MUTESOLO 1 0 0\n") +
        track("Piano", item(at(0, 1), note(0, 60, 480) + note(480, 62, 480) + END), "    MUTESOLO 1 0 0\n" + VSTI));
    ASSERT_EQ(plan->midi_tracks.size(), 2u);
    ASSERT_EQ(plan->midi_tracks[0].patch, std::optional<int>(0));
    const Converted c = convert_in(plan);
    // Program 0 is a patch: shown as patch 1.
    EXPECT_TRUE(logged(c, "addmidi: track 'Keys': patch 1 (program change 0, sent when play starts)"));
    EXPECT_TRUE(std::any_of(c.mix_log.begin(), c.mix_log.end(), [](const std::string& l) {
        return l.rfind("addmidi: instrument track 2 'Piano' added (track id ", 0) == 0 && l.size() == 52 + 24 + 1;
    })) << c.mix_log.size();
    const Bytes raw = common::read_file(d / "Song/Song.zud");
    const auto rows = addmidi::read(raw);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].ticks, std::optional<bool>(true));
    EXPECT_EQ(rows[1].ticks, std::optional<bool>(true));
    // Both mutes and the patch stand in the strips.
    ptxtree::Tree tree(ptxtree::unscramble(raw));
    addmidi::Lists S(tree, ptxtree::unscramble(raw));
    EXPECT_EQ(addmidi::midi_muted(S.strips[0]), std::optional<bool>(true));
    EXPECT_EQ(addmidi::read_patch(S.strips[0]), std::optional<int>(0));
    EXPECT_TRUE(std::get<3>(addmidi::inst_mix(S.strips[1], 2, "Piano")));
    // The clips at their ticks: 1 s of 0.5 s at 120 BPM.
    const auto placed = addmidiclip::read(raw);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].start, 1920000);
    EXPECT_EQ(placed[0].length, 960000);
    ASSERT_TRUE(placed[1].notes);
    EXPECT_EQ(placed[1].notes->size(), 2u);
}

TEST_F(MidiSteps, AnInstrumentTrackSendsIntoAnAuxTrack) {
    using namespace midi_testing;
    PlanPtr plan = midi_testing::plan(track("Piano", item(at(0, 1), note(0, 60, 480)), VSTI));
    ASSERT_EQ(plan->midi_tracks.size(), 1u);
    AuxRec a;
    a.name = "Verb";
    a.n = 2;
    SendEntry s;
    s.track = "Piano";
    s.level = -60;
    s.inst = true;
    s.vauto = Lane{-60, {{0, -60}, {960000, 0}}};
    s.ticks = true;
    a.sends = {s};
    plan->auxes = {a};
    const Converted c = convert_in(plan);
    // The instrument track is tick-based, and so are its send's lanes.
    for (const char* line : {"setauto: the send in slot 1 of 'Piano': its four lanes in ticks, as Pro Tools holds a "
                             "tick-based track's send",
                             "setauto: the send in slot 1 of 'Piano': level lane, 2 breakpoint(s) from tick 0 to 960000"})
        EXPECT_NE(std::find(c.mix_log.begin(), c.mix_log.end(), line), c.mix_log.end()) << line;
    const ptxtree::Tree tree(ptxtree::unscramble(common::read_file(d / "Song/Song.zud")));
    const addsend::Tracks T = addsend::read_tracks(tree);
    ASSERT_EQ(T.tracks.size(), 2u);
    std::size_t ti = 0, ai = 0;
    for (std::size_t k = 0; k < T.tracks.size(); ++k) (T.tracks[k].name == "Piano" ? ti : ai) = k;
    const auto [sent, input] = addsend::read_back(tree, ti, ai);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].level, -60);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->name, "Bus 9-10");
}

}  // namespace
