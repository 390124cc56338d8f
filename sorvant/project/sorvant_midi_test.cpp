#include "sorvant/project/sorvant_midi.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/text.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/testing/midi_testing.hpp"
#include "sorvant/testing/sorvant_reader_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"

namespace {

using namespace sorvant;
using midi_testing::at;
using midi_testing::item;
using midi_testing::note;
using reader_testing::Switch;

// What the planner made of one item: its clip, or the reason it is left out (without the
// item's place), and the plan's lines.
struct Read {
    std::optional<MidiClip> clip;
    std::string omitted;
    bool silent = false;
};

class MidiItems : public ::testing::Test {
protected:
    std::unique_ptr<Plan> p = midi_testing::plan("");

    Read read(const std::string& item_text) {
        auto root = parse_rpp(reader_testing::rpp(midi_testing::track("Keys", item_text)));
        Node& it = *root->children("TRACK")[0]->children("ITEM")[0];
        Node& src = *it.children("SOURCE")[0];
        TrackRec tr;
        tr.n = 1;
        tr.name = "Keys";
        tr.where = "track 1 'Keys'";
        auto pos = it.first("POSITION");
        where = tr.where + ", item '' at " + (pos && !pos->empty() ? (*pos)[0] : "") + " s";
        try {
            p->read_midi_item(tr, it, src, where, "");
            return {tr.midi->back(), "", false};
        } catch (const Omit& o) {
            const std::string why = o.what();
            EXPECT_EQ(why.substr(0, where.size() + 2), where + ": ");
            return {std::nullopt, why.substr(where.size() + 2), p->silent_left.count(why) != 0};
        }
    }
    std::string where;
};

const std::string NOTE = note(0, 60, 240);
const std::string NOLOOP = "      LOOP 0\n";

TEST(MidiArithmetic, RateFractionsAndTicks) {
    struct Case {
        double x;
        std::pair<std::int64_t, std::int64_t> f;
    } cases[] = {
        {0.9, {9, 10}},   {2.0, {2, 1}},     {0.5, {1, 2}},           {1.25, {5, 4}},
        {1.0 / 3, {1, 3}}, {1e-7, {0, 1}},   {4.0e-7, {0, 1}},        {5.0e-7, {1, 1048576}},
        {3.14159265358979, {3126535, 995207}},
    };
    for (const auto& c : cases) EXPECT_EQ(midi::nearest_fraction(c.x), c.f) << c.x;
    // Floor division, also past 64 bits in the product.
    EXPECT_EQ(midi::clip_tick(7, 10, 3), 23);
    EXPECT_EQ(midi::clip_tick(-7, 10, 3), -24);
    EXPECT_EQ(midi::clip_tick(1LL << 33, 960000LL * 1048576, 960), 9007199254740992000LL);
}

TEST_F(MidiItems, QuarterNotesThroughTheTempoSteps) {
    EXPECT_DOUBLE_EQ(p->qn(1.0), 2.0);
    EXPECT_DOUBLE_EQ(p->qn(-1.0), -2.0);
    p->tmap = {{0.0, 0.0, 120.0}, {2.0, 4.0, 60.0}};
    EXPECT_DOUBLE_EQ(p->qn(3.0), 5.0);
    EXPECT_DOUBLE_EQ(p->qn(2.0 - 1e-13), 4.0 + (2.0 - 1e-13 - 2.0));  // counts from the step it nearly reaches
    EXPECT_EQ(read(item(at(3.0, 0.5), NOTE)).clip->start, 4800000);
    EXPECT_EQ(read(item(at(1.5, 1.0, "      SOFFS 1.0\n"), NOTE)).omitted,
              "a MIDI item with a start offset of 1.0 s that lies across a tempo change: which tempo REAPER reads the "
              "offset at there was not measured");
}

TEST_F(MidiItems, PlaceLengthOffsetAndRateInTicks) {
    const std::string two = note(0, 60, 100) + note(900, 62, 100);  // at source ticks 0 and 1000
    struct Case {
        std::string lines;
        std::int64_t start, length, offset;
        std::size_t inside;
    } cases[] = {
        {at(1.0, 0.5, NOLOOP), 1920000, 960000, 0, 1},
        {at(4.0, 0.5, NOLOOP + "      SOFFS 0.5\n"), 7680000, 960000, 960000, 1},
        {at(4.0, 0.5, NOLOOP + "      SOFFS 0.5\n      PLAYRATE 2\n"), 7680000, 960000, 480000, 1},
        {at(4.0, 0.5, NOLOOP + "      SOFFS 0.5\n      PLAYRATE 0.9\n"), 7680000, 960000, 1066667, 1},
        {at(1.0, 0.5, NOLOOP + "      SOFFS -0.0000000005\n"), 1920000, 960000, 0, 1},
        {at(1.0, 0.5, NOLOOP + "      PLAYRATE 1.0000000005\n"), 1920000, 960000, 0, 1},
        {at(286330, 1, NOLOOP), 549753600000, 1920000, 0, 2},
    };
    for (const auto& c : cases) {
        Read r = read(item(c.lines, two));
        ASSERT_TRUE(r.clip) << c.lines << r.omitted;
        EXPECT_EQ(r.clip->start, c.start) << c.lines;
        EXPECT_EQ(r.clip->length, c.length) << c.lines;
        EXPECT_EQ(r.clip->offset, c.offset) << c.lines;
        EXPECT_EQ(midi::notes_inside(*r.clip), c.inside) << c.lines;
    }
    // At 0.9 a source tick is 10/9 of 1000 clip ticks, rounded down.
    EXPECT_EQ(read(item(at(4.0, 0.5, NOLOOP + "      SOFFS 0.5\n      PLAYRATE 0.9\n"), two)).clip->notes[1].start, 1111111);
    EXPECT_TRUE(reader_testing::has_note(
        *p, where + ": a MIDI item at play rate 0.9: every event is written at its place in the item as REAPER plays "
                    "it, a source quarter note as 1/0.9 of the project's (measured)"));
}

TEST_F(MidiItems, TheAccountsClipLine) {
    // At 120 BPM an item at 1.0 s of 2.0 s with two notes and a controller.
    Read r = read(item(at(1.0, 2.0, NOLOOP), note(0, 60, 480) + note(0, 64, 480) + "        E 0 b0 07 40\n"));
    ASSERT_TRUE(r.clip);
    const MidiClip& c = *r.clip;
    EXPECT_EQ(common::cfmt("at tick %lld (%.6f quarter notes) for %lld ticks: %zu note(s)", (long long)c.start,
                           static_cast<double>(c.start) / 960000, (long long)c.length, midi::notes_inside(c)),
              "at tick 1920000 (2.000000 quarter notes) for 3840000 ticks: 2 note(s)");
    EXPECT_EQ(c.streams, (std::vector<MidiStream>{{2, 7, {{960000, 64}}}}));
}

TEST_F(MidiItems, ReasonsAnItemIsLeftOut) {
    struct Case {
        std::string header, lines, events;
        std::string why;  // empty: the item is read
        bool silent = false;
        const char* midirate = nullptr;
    } cases[] = {
        {"HASDATA 1 960 QN", at(1, 1), NOTE, ""},
        {"HASDATA 0 960 QN", at(1, 1), NOTE,
         "a MIDI source that is not 'HASDATA 1 n QN' (a pooled source or one in a file was not taught)"},
        {"HASDATA 1 960", at(1, 1), NOTE,
         "a MIDI source that is not 'HASDATA 1 n QN' (a pooled source or one in a file was not taught)"},
        {"HASDATA 1 960 qn", at(1, 1), NOTE,
         "a MIDI source that is not 'HASDATA 1 n QN' (a pooled source or one in a file was not taught)"},
        {"CCINTERP 32", at(1, 1), NOTE,
         "a MIDI source that is not 'HASDATA 1 n QN' (a pooled source or one in a file was not taught)"},
        {"HASDATA 1 0 QN", at(1, 1), NOTE, "a MIDI source of 0 ticks to the quarter note"},
        {"HASDATA 1 0.5 QN", at(1, 1), NOTE, "a MIDI source of 0 ticks to the quarter note"},
        {"HASDATA 1 960.7 QN", at(1, 1), NOTE, ""},
        {"HASDATA 1 960 QN\n        IGNTEMPO 1 120 4 4", at(1, 1), NOTE,
         "a MIDI item that ignores the project tempo (IGNTEMPO): not taught"},
        {"HASDATA 1 960 QN\n        IGNTEMPO 0.9", at(1, 1), NOTE, ""},
        {"HASDATA 1 960 QN", at(1, 1, "      PLAYRATE 0\n"), NOTE, "a MIDI item with a play rate (0.0): not taught"},
        {"HASDATA 1 960 QN", at(1, 1, "      PLAYRATE -1\n"), NOTE, "a MIDI item with a play rate (-1.0): not taught"},
        {"HASDATA 1 960 QN", at(1, 1, "      PLAYRATE 1.000000002\n"), NOTE,
         "a MIDI item with a play rate (1.000000002): not taught", false, "0"},
        {"HASDATA 1 960 QN", at(1, 1, "      PLAYRATE 1.0000000005\n"), NOTE, "", false, "0"},
        {"HASDATA 1 960 QN", at(1, 1, "      SOFFS -0.01\n"), NOTE,
         "a MIDI item with a negative start offset (-0.01 s): not taught"},
        {"HASDATA 1 960 QN", at(1, 0), NOTE, "a MIDI item of length 0.0 at 1.0", true},
        {"HASDATA 1 960 QN", at(-1, 2), NOTE, "a MIDI item of length 2.0 at -1.0"},
        {"HASDATA 1 960 QN", at(10, 0.0000001), NOTE, "a MIDI item shorter than a tick"},
        {"HASDATA 1 960 QN", at(286330, 2), NOTE,
         "a MIDI item 80 hours into the project, beyond the place a Pro Tools clip can hold"},
        {"HASDATA 1 960 QN", at(1, 1), "        E 960 b0 7b 00\n",
         "a MIDI item with nothing that starts inside it (0 event(s) of other kinds): not written", true},
        {"HASDATA 1 960 QN", at(1, 1), "        E 0 c0 05 00\n",
         "a MIDI item with nothing that starts inside it (0 event(s) of other kinds): not written", true},
        {"HASDATA 1 960 QN", at(1, 1), "        E 0 f8 00 00\n",
         "a MIDI item with nothing that starts inside it (1 event(s) of other kinds): not written"},
        {"HASDATA 1 960 QN", at(1, 0.5, NOLOOP + "      SOFFS 0.25\n"), note(0, 60, 960),
         "a MIDI item that holds only 1 note begun before the item's start and held into it: not written (whether "
         "REAPER plays the rest of such a note was not measured)"},
        {"HASDATA 1 960 QN", at(1, 0.5, NOLOOP + "      SOFFS 0.25\n"),
         "        E 0 90 3c 40\n        E 0 90 3e 40\n        E 0 90 40 40\n        E 960 80 3c 00\n"
         "        E 0 80 3e 00\n        E 0 80 40 00\n",
         "a MIDI item that holds only 3 notes begun before the item's start and held into it: not written (whether "
         "REAPER plays the rest of such a note was not measured)"},
        {"HASDATA 1 960 QN", at(1, 2, "      PLAYRATE 2\n"), NOTE,
         "a LOOPED MIDI item with a play rate (2.0): what REAPER plays was not measured"},
    };
    for (const auto& c : cases) {
        sorvant_testing::EnvVar rate("SORVANT_MIDIRATE", c.midirate);
        Read r = read(item(c.lines, c.events, c.header));
        EXPECT_EQ(r.omitted, c.why) << c.header << " / " << c.lines << c.events;
        EXPECT_EQ(r.silent, c.silent) << c.why;
    }
    // A token that is not a number stops the conversion, naming its key.
    for (const auto& [lines, msg] : std::vector<std::pair<std::string, std::string>>{
             {at(1, 1, "      PLAYRATE x\n"), "PLAYRATE is not a number: 'x'"},
             {"      POSITION inf\n", "POSITION is not a finite number"}}) {
        try {
            read(item(lines, NOTE));
            ADD_FAILURE() << lines;
        } catch (const Refuse& e) {
            EXPECT_EQ(std::string(e.what()), msg);
        }
    }
}

TEST_F(MidiItems, FaultyItemsAreLeftOutWithASentence) {
    const std::string bad_byte = " with a status byte past ff or a data byte past 7f: not written";
    struct Case {
        std::string lines, events, why;
    } cases[] = {
        {at(1, 1), "        E 0 190 3c 64\n", "a MIDI item whose source holds an event 'E 0 190 3c 64'" + bad_byte},
        {at(1, 1), "        E 0 90 3c 80\n", "a MIDI item whose source holds an event 'E 0 90 3c 80'" + bad_byte},
        {at(1, 1), "        E 0 90 100 40\n", "a MIDI item whose source holds an event 'E 0 90 100 40'" + bad_byte},
        {at(1, 1), "        E 0 9z 3c 64\n",
         "a MIDI item whose source holds an event 'E 0 9z 3c 64' whose status or data is not a hexadecimal number: not "
         "written"},
        {at(1, 1), "        E 0 90 3c -1\n",
         "a MIDI item whose source holds an event 'E 0 90 3c -1' whose status or data is not a hexadecimal number: not "
         "written"},
        {at(1, 1), NOTE + "        E -10 b0 07 40\n",
         "a MIDI item whose source holds an event with a negative delta ('-10'): not written"},
        {at(1, 1), "        E 1e300 b0 07 40\n",
         "a MIDI item whose source runs past source tick 2^53, beyond any clip the session holds: not written"},
        {at(1, 1, "      SOFFS 572663\n"), NOTE,
         "a MIDI item with a start offset of 572663.0 s, past the place a Pro Tools clip's events can hold: not "
         "written"},
        {at(1, 1, "      PLAYRATE 0.0000001\n"), NOTE, "a MIDI item with a play rate (1e-07): not taught"},
        {at(1, 1), NOTE + note(1100000000, 60, 10),
         "a MIDI item whose notes or controller events run past tick 2^40 of its source, beyond the place a Pro Tools "
         "clip's events can hold: not written"},
        {at(1, 1), NOTE + "        E 1100000000 b0 07 40\n",
         "a MIDI item whose notes or controller events run past tick 2^40 of its source, beyond the place a Pro Tools "
         "clip's events can hold: not written"},
        // One tick of source, with a note, looped over ten hours.
        {at(1, 36000), "        E 0 90 3c 40\n        E 1 80 3c 00\n",
         "a looped MIDI item whose source plays 69120000 times in it, 69120000 events in all, more than this tool "
         "writes in one clip: not written"},
    };
    for (const auto& c : cases) EXPECT_EQ(read(item(c.lines, c.events)).omitted, c.why) << c.events;
    // An offset just inside the 40 bits is read.
    EXPECT_EQ(read(item(at(1, 1, "      SOFFS 572661\n"), note(1099509120, 60, 10))).clip->offset, 1099509120000);

    // Within a conversion the bad item is named and the others are written.
    auto q = midi_testing::plan(midi_testing::track(
        "Keys", item(at(0, 1), NOTE) + item(at(2, 1), "        E 0 zz 3c 64\n") + item(at(4, 1), NOTE)));
    ASSERT_EQ(q->midi_tracks.size(), 1u);
    EXPECT_EQ(q->midi_tracks[0].clips.size(), 2u);
    EXPECT_EQ(q->left_out, std::vector<std::string>{"track 1 'Keys', item '' at 2 s: a MIDI item whose source holds an "
                                                    "event 'E 0 zz 3c 64' whose status or data is not a hexadecimal "
                                                    "number: not written"});
}

TEST_F(MidiItems, SourceEventsDecoded) {
    // Notes pair first in, first out; a note-off of velocity 0 releases at 64.
    Read r = read(item(at(0, 2, NOLOOP),
                       "        E 0 90 3c 64\n        E 240 90 3c 50\n        E 240 80 3c 00\n        E 240 80 3c 00\n"
                       "        E 0 90 3e 40\n        E 120 80 3e 28\n        E 0 80 40 00\n"));
    ASSERT_TRUE(r.clip);
    EXPECT_EQ(r.clip->notes, (std::vector<MidiNote>{{0, 60, 480000, 100, 64},
                                                    {240000, 60, 480000, 80, 64},
                                                    {720000, 62, 120000, 64, 40}}));
    // Pitch bend from -8192 to 8191, channel aftertouch; an All Notes Off inside the source is a
    // controller event (it cuts what sounds there), the one on its last tick (REAPER's end mark, on
    // any channel) leaves only its delta.
    r = read(item(at(0, 2, NOLOOP), "        E 0 e0 00 40\n        E 10 e0 7f 7f\n        E 10 e0 00 00\n        E 10 d0 30 00\n"
                            "        E 10 b0 7b 00\n        E 10 d0 31 00\n        E 10 b1 7b 00\n"));
    ASSERT_TRUE(r.clip);
    EXPECT_EQ(r.clip->streams, (std::vector<MidiStream>{{1, 0, {{0, 0}, {10000, 8191}, {20000, -8192}}},
                                                        {2, 123, {{40000, 0}}},
                                                        {4, 0, {{30000, 48}, {50000, 49}}}}));
    EXPECT_EQ(p->not_written.size(), 0u);
    // A short event of three tokens is passed over with its delta.
    EXPECT_EQ(read(item(at(0, 2, NOLOOP), "        E 480 90\n" + NOTE)).clip->notes[0].start, 0);

    // Sysex of the plain form; the other long forms, other kinds and channels are named.
    r = read(item(at(0, 2, NOLOOP), NOTE +
                                "        <X 0 0\n          8H5/CQH3\n        >\n        <X 10 0\n          8Pc=\n        >\n"
                                "        <X 0 0\n          8AGQ9w==\n        >\n        <X 0 0\n          /wFB\n        >\n"
                                "        <Xm 0 0\n          8H5/CQH3\n        >\n        <X 0 0\n          8H5\n        >\n"
                                "        E 0 a2 3c 10\n        E 0 f8 00 00\n        E 0 3c 00 00\n"
                                "        Em 0 c0 05 00\n        E 0 99 24 64\n        E 10 89 24 00\n"));
    ASSERT_TRUE(r.clip);
    EXPECT_EQ(r.clip->sysex, (std::vector<MidiSysex>{{240000, std::string("\x7e\x7f\x09\x01", 4)}}));
    const std::vector<NotWritten> lines = {
        {where, "MIDI item: 1 muted event(s) that are not notes, 1 muted sysex or text event(s), 2 other event(s), 1 "
                "polyphonic aftertouch, 3 sysex event(s) of a form not taught, 1 text or meta event(s) (not written)"},
        {where, "MIDI item: its notes and controllers are on channel(s) 1, 10; a Pro Tools MIDI event holds no channel "
                "(the track's output does), so the channel is not written and events of several channels are on one"}};
    EXPECT_EQ(std::vector<NotWritten>(p->not_written.end() - 2, p->not_written.end()), lines);

    // Program changes, muted ones apart, at their ticks from the item's first tick.
    r = read(item(at(1, 1, NOLOOP + "      SOFFS 0.25\n"), "        E 0 c3 05 00\n        E 480 c0 06 00\n" + NOTE));
    ASSERT_TRUE(r.clip);
    EXPECT_EQ(r.clip->progs, (std::vector<MidiProg>{{-480000, 5, 3}, {0, 6, 0}}));
}

// A note whose note-on and note-off stand on one tick is sent by REAPER, and a one-shot
// instrument plays it: the clip holds it one tick of its source long, and no shorter than a tick
// at 960 to the quarter note, which REAPER's ticks hold apart when the clip is read back; the
// line names the length.
TEST_F(MidiItems, ANoteOfNoLengthIsWrittenOneTickLong) {
    const struct {
        int ppq;
        std::int64_t held;  // session ticks
        std::string length;
    } cases[] = {
        {960, 1000, "1/960"},
        {480, 2000, "1/480"},
        {1920, 1000, "1/960"},  // two of its ticks
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ppq);
        p = midi_testing::plan("");
        const std::string q = std::to_string(c.ppq / 4);  // a sixteenth
        Read r = read(item(at(0, 2, NOLOOP),
                           "        E 0 99 24 64\n        E " + q + " 89 24 00\n        E " + q + " 99 26 64\n"
                           "        E 0 89 26 00\n        E " + q + " 99 26 7f\n        E 0 99 26 00\n",
                           "HASDATA 1 " + std::to_string(c.ppq) + " QN"));
        ASSERT_TRUE(r.clip);
        const std::int64_t s16 = 240000;
        EXPECT_EQ(r.clip->notes, (std::vector<MidiNote>{{0, 36, s16, 100, 64},
                                                        {2 * s16, 38, c.held, 100, 64},
                                                        {3 * s16, 38, c.held, 127, 64}}));
        EXPECT_EQ(p->not_written.end()[-2].second,
                  "MIDI item: 2 note(s) whose note-on and note-off stand on one tick (no length): written " + c.length +
                      " of a quarter note long");
    }
}

// A note of no length less than 1/960 of a quarter note before its item's end is sent by REAPER
// and stopped by the item's end: the clip holds it to that end, and the line says so.
TEST_F(MidiItems, ANoteOfNoLengthJustBeforeTheItemsEndEndsWithIt) {
    // The item ends a quarter of a tick after the note (3839.25 ticks at 120 BPM).
    Read r = read(item(at(0, 1.999609375, NOLOOP), "        E 3839 90 24 64\n        E 0 80 24 00\n"));
    ASSERT_TRUE(r.clip);
    EXPECT_EQ(r.clip->notes, (std::vector<MidiNote>{{3839000, 36, 250, 100, 64}}));
    EXPECT_EQ(p->not_written.back().second,
              "MIDI item: 1 note(s) of no length less than 1/960 of a quarter note before the item's end: written from "
              "their start to the item's end, where REAPER stops them too");
    EXPECT_TRUE(std::none_of(p->not_written.begin(), p->not_written.end(),
                             [](const NotWritten& n) { return n.second.find("written 1/960") != std::string::npos; }));
    EXPECT_TRUE(std::none_of(p->notes.begin(), p->notes.end(),
                             [](const std::string& n) { return n.find("that run past it end with it") != std::string::npos; }));
}

// An All Notes Off before the source's end ends the notes sounding on its channel there, as REAPER
// plays them: a note-off after it ends nothing, so a note begun after it on the same key takes the
// next note-off (here one on its own tick: a note of no length). One muted, or on another
// channel, ends none.
TEST_F(MidiItems, AnAllNotesOffEndsTheNotesSoundingOnItsChannel) {
    const struct {
        const char* what;
        std::string cut;
        std::vector<MidiNote> notes;
    } cases[] = {
        {"on the notes' channel", "        E 240 b0 7b 00\n", {{0, 60, 240000, 100, 64}, {0, 64, 240000, 100, 64}, {480000, 60, 1000, 80, 64}}},
        {"muted", "        Em 240 b0 7b 00\n", {{0, 60, 480000, 100, 64}, {0, 64, 960000, 100, 64}, {480000, 60, 240000, 80, 64}}},
        {"on another channel", "        E 240 b1 7b 00\n", {{0, 60, 480000, 100, 64}, {0, 64, 960000, 100, 64}, {480000, 60, 240000, 80, 64}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        p = midi_testing::plan("");
        Read r = read(item(at(0, 2, NOLOOP), "        E 0 90 3c 64\n        E 0 90 40 64\n" + c.cut +
                                                 "        E 240 90 3c 50\n        E 0 80 3c 00\n        E 240 80 3c 00\n"
                                                 "        E 240 80 40 00\n        E 960 b0 7b 00\n"));
        ASSERT_TRUE(r.clip);
        EXPECT_EQ(r.clip->notes, c.notes);
    }
}

// A MIDI clip carries no take envelope: each one of points is named, and the automation items of
// one that plays.
TEST_F(MidiItems, TheTakesEnvelopesAreNamed) {
    const std::string envs = "      <VOLENV\n        PT 0 1 0\n        PT 1 0.5 0\n      >\n      <PANENV\n"
                             "        POOLEDENVINST 1 0 1 0 1 0 0 1 1 0 0 0\n      >\n      <MUTEENV\n        ACT 0 -1\n"
                             "        POOLEDENVINST 1 0 1 0 1 0 0 1 1 0 0 0\n      >\n";
    Read r = read(item(at(0, 2, NOLOOP + envs), NOTE));
    ASSERT_TRUE(r.clip);
    EXPECT_EQ(p->not_written,
              (std::vector<NotWritten>{{where, "take envelope VOLENV"},
                                       {where, "take envelope PANENV holds 1 automation item(s) (POOLEDENVINST): NOT "
                                               "written, and what they play is lost"}}));
}

// The item's volume and the take's pan and polarity: a MIDI clip holds none, so each is named.
TEST_F(MidiItems, TheItemsVolumeAndPanAreNamed) {
    const struct {
        std::string volpan;
        std::vector<std::string> named;
    } cases[] = {
        {"      VOLPAN 1 0 1 -1\n", {}},
        {"      VOLPAN 0.5 0 1 -1\n",
         {"MIDI item: its volume -6.02 dB (not written: a Pro Tools MIDI clip holds no level or pan of its own)"}},
        {"      VOLPAN 1 -0.25 -2 -1\n",
         {"MIDI item: its volume +6.02 dB, pan -0.25, phase invert (not written: a Pro Tools MIDI clip holds no "
          "level or pan of its own)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volpan);
        // The plan keeps its lines from read to read: this read's are those after the last.
        const std::size_t before = p->not_written.size();
        Read r = read(item(at(0, 2, NOLOOP + c.volpan), NOTE));
        ASSERT_TRUE(r.clip);
        std::vector<std::string> named;
        for (std::size_t k = before; k < p->not_written.size(); ++k) named.push_back(p->not_written[k].second);
        EXPECT_EQ(named, c.named);
    }
}

// REAPER fades a MIDI item as it sets its volume; a MIDI clip holds no fade, so each is named.
TEST_F(MidiItems, TheItemsFadesAreNamed) {
    const struct {
        std::string fades;
        std::vector<std::string> named;
    } cases[] = {
        {"      FADEIN 1 0 0 1 0 0 0\n      FADEOUT 1 0 0 1 0 0 0\n", {}},
        {"      FADEIN 1 0.5 0 1 0 0 0\n      FADEOUT 1 0 0 1 0 0 0\n",
         {"MIDI item: its fade in of 0.5 s (not written: a Pro Tools MIDI clip holds no fade)"}},
        {"      FADEIN 1 0.5 0 1 0 0 0\n      FADEOUT 2 0.25 0 1 0 0 0\n",
         {"MIDI item: its fade in of 0.5 s, fade out of 0.25 s (not written: a Pro Tools MIDI clip holds no fade)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fades);
        const std::size_t before = p->not_written.size();
        Read r = read(item(at(0, 2, NOLOOP + c.fades), NOTE));
        ASSERT_TRUE(r.clip);
        std::vector<std::string> named;
        for (std::size_t k = before; k < p->not_written.size(); ++k) named.push_back(p->not_written[k].second);
        EXPECT_EQ(named, c.named);
    }
}

TEST_F(MidiItems, NotesFittedToTheWindow) {
    // A note cut at the end, one after it kept outside, one that never ends.
    std::string ev = note(0, 60, 1920) + note(0, 62, 100) + "        E 0 90 40 40\n";
    Read r = read(item(at(0, 0.5), ev));
    ASSERT_TRUE(r.clip);
    EXPECT_EQ(r.clip->notes, (std::vector<MidiNote>{{0, 60, 960000, 100, 64}, {1920000, 62, 100000, 100, 64}}));
    const std::vector<std::string> tail(p->notes.end() - 3, p->notes.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        where + ": MIDI item: 1 note(s) that REAPER does not play, 0 of them muted and 1 after the "
                                "item's end, are kept in the clip's events outside the clip, where Pro Tools does not "
                                "play them either (as in its own trimmed clips)",
                        where + ": MIDI item: 0 note(s) that start after the item's end are left out and 1 that run "
                                "past it end with it (REAPER plays neither past the item)",
                        where + ": MIDI item: 1 note(s) that never end in the source are left out"}));
    {
        Switch hidden("SORVANT_HIDDENNOTES", "0");
        EXPECT_EQ(read(item(at(0, 0.5), ev)).clip->notes, (std::vector<MidiNote>{{0, 60, 960000, 100, 64}}));
        EXPECT_EQ(p->notes.end()[-2].substr(where.size()),
                  ": MIDI item: 1 note(s) that start after the item's end are left out and 1 that run past it end with "
                  "it (REAPER plays neither past the item)");
    }

    // Muted notes: inside the window written with their mark, outside it kept; or left out.
    ev = note(0, 60, 240) + "        Em 0 90 3e 40\n        E 240 80 3e 00\n        Em 1000 90 40 40\n"
                            "        E 10 80 40 00\n";
    r = read(item(at(0, 0.5), ev));
    EXPECT_EQ(r.clip->mnotes, (std::vector<MidiNote>{{240000, 62, 240000, 64, 64}, {1480000, 64, 10000, 64, 64}}));
    EXPECT_EQ(r.clip->notes.size(), 3u);
    EXPECT_EQ(p->notes.back().substr(where.size()),
              ": MIDI item: 1 muted note(s) inside the item written MUTED (Pro Tools' own mark for a muted note)");
    {
        Switch mute("SORVANT_NOTEMUTE", "0");
        r = read(item(at(0, 0.5), ev));
        EXPECT_TRUE(r.clip->mnotes.empty());
        EXPECT_EQ(r.clip->notes.size(), 2u);
        EXPECT_EQ(p->not_written.back().second,
                  "MIDI item: 1 muted note(s) inside the item, left out (REAPER does not play them; the mark Pro Tools "
                  "stores for a muted note has not been read)");
    }
    {
        Switch hidden("SORVANT_HIDDENNOTES", "0");
        EXPECT_EQ(read(item(at(0, 0.5), ev)).clip->notes.size(), 1u);
        EXPECT_EQ(p->not_written.back().second, "MIDI item: 2 muted note(s), left out (REAPER does not play them)");
    }

    // A looped item holds every pass of its source; LOOP 0 and LOOP 0.5 do not loop.
    ev = note(0, 60, 480) + "        E 480 b0 07 40\n";  // a source of one quarter note
    r = read(item(at(0, 2), ev));
    ASSERT_TRUE(r.clip);
    EXPECT_EQ(r.clip->notes.size(), 4u);
    EXPECT_EQ(r.clip->notes[3].start, 2880000);
    // The controller on the source's last tick belongs to no pass.
    EXPECT_TRUE(r.clip->streams.empty());
    EXPECT_EQ(p->notes.back().substr(where.size()),
              ": a looped MIDI item: its source of 1.0000 quarter notes plays 4 time(s) in the item (the last as far as "
              "the item goes), written as one clip that holds every pass (measured against REAPER's own glue)");
    for (const char* lp : {"      LOOP 0\n", "      LOOP 0.5\n"})
        EXPECT_EQ(read(item(at(0, 2, lp), ev)).clip->notes.size(), 1u) << lp;
    EXPECT_EQ(read(item(at(0, 2, "      LOOP 2\n"), ev)).clip->notes.size(), 4u);
    // Twice the source is two passes; one tick more is three.
    EXPECT_EQ(read(item(at(0, 1), ev)).clip->notes.size(), 2u);
}

TEST_F(MidiItems, ControllerStreamsAndStartOffset) {
    // Controller 7 at source ticks 0, 480, 1440, 1440 and 2000; the window is 480,000 to 1,440,000.
    const std::string ev = "        E 0 b0 07 64\n        E 480 b0 07 5a\n        E 960 b0 07 50\n        E 0 b0 07 55\n"
                           "        E 560 b0 07 46\n";
    const std::string lines = at(1, 0.5, "      SOFFS 0.25\n");
    Read r = read(item(lines, ev));
    ASSERT_TRUE(r.clip);
    EXPECT_EQ(r.clip->streams,
              (std::vector<MidiStream>{{2, 7, {{0, 100}, {480000, 90}, {1440000, 85}, {2000000, 70}}}}));
    EXPECT_EQ(p->notes.back().substr(where.size()),
              ": MIDI item: it starts 0.5000 quarter notes into its source (start offset 0.25 s): written as a clip "
              "that begins that far into its events; what lies ahead of the clip's start is kept, unseen, as in REAPER");
    Switch cc("SORVANT_HIDDENCC", "0");
    r = read(item(lines, ev + "        <X 0 0\n          8H5/CQH3\n        >\n"));
    EXPECT_EQ(r.clip->streams, (std::vector<MidiStream>{{2, 7, {{0, 100}, {480000, 90}}}}));
    const std::vector<std::string> tail(p->notes.end() - 3, p->notes.end() - 1);
    EXPECT_EQ(tail, (std::vector<std::string>{
                        where + ": MIDI item: 3 controller event(s) after the item's end are left out (REAPER does "
                                "not play them)",
                        where + ": MIDI item: 1 sysex message(s) after the item's end are left out"}));
    // A note begun before the start that runs into a window holding something else.
    r = read(item(lines, note(0, 60, 960) + note(0, 62, 100) + "        E 0 b0 07 40\n"));
    EXPECT_EQ(p->not_written.back(),
              NotWritten(where, "MIDI item: 1 note(s) begin before the item's start and run into it. They are in the "
                                "clip's events as in the project; whether REAPER plays the rest of such a note was not "
                                "measured (its glue keeps it), and Pro Tools does not play a note whose start lies "
                                "outside the clip"));
    EXPECT_EQ(reader_testing::kind_of(*p, p->not_written.back()), std::string(DIFF));
}

// The streams take the order in which the source plays the controllers of one tick, where one
// order serves every tick (ascending by kind and number where none is set); a tick served by no
// one order, or with a sysex message ahead of a controller, is named.
TEST_F(MidiItems, OneTicksControllersKeepTheSourcesOrder) {
    using Keys = std::vector<std::pair<int, int>>;
    const std::string sx7e = "        <X 0 0\n          8H5/CQH3\n        >\n", sx01 = "        <X 0 0\n          8AH3\n        >\n";
    const struct {
        std::string events;
        Keys keys;
        std::string first;  // where the line names the first tick not kept; empty: no line
    } cases[] = {
        // The pitch-bend-range RPN, then a bend, whose stream no tick places.
        {"        E 0 b0 65 00\n        E 0 b0 64 00\n        E 0 b0 06 0c\n        E 0 b0 26 00\n        E 480 e0 00 60\n",
         {{1, 0}, {2, 101}, {2, 100}, {2, 6}, {2, 38}}, ""},
        // Bank select and a pitch bend ahead of a controller of lower number.
        {"        E 0 b0 00 01\n        E 0 b0 20 02\n        E 0 e0 00 40\n        E 0 b0 01 05\n", {{2, 0}, {2, 32}, {1, 0}, {2, 1}}, ""},
        // No tick holds two: ascending.
        {"        E 0 b0 07 64\n        E 10 b0 01 05\n        E 20 e0 00 40\n", {{1, 0}, {2, 1}, {2, 7}}, ""},
        // A controller twice on one tick stands at its last event, whose value stays.
        {"        E 0 b0 06 01\n        E 0 b0 65 00\n        E 0 b0 06 0c\n", {{2, 101}, {2, 6}}, ""},
        // Orders of two ticks that no one order serves: the lower key first, the second tick named.
        {"        E 0 b0 06 0c\n        E 0 b0 65 00\n        E 10 b0 65 00\n        E 0 b0 06 0c\n", {{2, 6}, {2, 101}}, "0.0104"},
        // A sysex after the controllers of its tick is kept; one ahead of them is named.
        {"        E 0 b0 65 00\n" + sx7e, {{2, 101}}, ""},
        {"        E 10 b0 07 64\n" + sx7e + "        E 0 b0 01 05\n", {{2, 7}, {2, 1}}, "0.0104"},
        // A program change (the track's patch) ahead of the controllers of its tick is kept; bank
        // select ahead of it is named.
        {"        E 0 c0 05 00\n        E 0 b0 00 01\n", {{2, 0}}, ""},
        {"        E 0 b0 00 01\n        E 0 b0 20 00\n        E 0 c0 05 00\n", {{2, 0}, {2, 32}}, "0.0000"},
    };
    for (const auto& c : cases) {
        p = midi_testing::plan("");
        Read r = read(item(at(0, 2, NOLOOP), c.events + NOTE));
        ASSERT_TRUE(r.clip) << c.events;
        Keys keys;
        for (const MidiStream& m : r.clip->streams) keys.emplace_back(m.kind, m.number);
        EXPECT_EQ(keys, c.keys) << c.events;
        const std::string line = "MIDI item: 1 tick(s) hold controllers in an order its clip cannot keep (a Pro Tools "
                                 "clip holds each controller in a stream of its own, its streams in one order and its "
                                 "sysex messages after them, and a track sends its patch ahead of them all), the first " + c.first +
                                 " quarter notes into its source: written in the clip's order there";
        const auto named = std::find_if(p->not_written.begin(), p->not_written.end(),
                                        [](const NotWritten& n) { return n.second.find("tick(s) hold controllers") != std::string::npos; });
        if (c.first.empty()) {
            EXPECT_EQ(named, p->not_written.end()) << c.events;
        } else {
            ASSERT_NE(named, p->not_written.end()) << c.events;
            EXPECT_EQ(*named, NotWritten(where, line));
            EXPECT_EQ(reader_testing::kind_of(*p, *named), std::string(DIFF));
        }
    }
    // The value kept on a tick is the last event's; sysex messages of one tick keep the source's order.
    p = midi_testing::plan("");
    Read r = read(item(at(0, 2, NOLOOP), "        E 0 b0 06 01\n        E 0 b0 65 00\n        E 0 b0 06 0c\n" + sx7e + sx01 + NOTE));
    ASSERT_TRUE(r.clip);
    EXPECT_EQ(r.clip->streams, (std::vector<MidiStream>{{2, 101, {{0, 0}}}, {2, 6, {{0, 12}}}}));
    EXPECT_EQ(r.clip->sysex, (std::vector<MidiSysex>{{0, std::string("\x7e\x7f\x09\x01", 4)}, {0, std::string("\x01", 1)}}));
}

TEST(MidiOff, ItemsNamedAsNotWrittenWhileNoStepWritesThem) {
    // Without the MIDI steps the plan names each item as today and makes no MIDI track.
    auto root = parse_rpp(reader_testing::rpp(midi_testing::track("Keys", item(at(1, 1), NOTE))));
    Plan p("/tmp/midi-test.rpp", *root, 48000);
    EXPECT_TRUE(p.midi_tracks.empty());
    EXPECT_EQ(p.left_out, std::vector<std::string>{"track 1 'Keys', item '' at 1 s: a MIDI item: not written (this build "
                                                   "of the converter writes no MIDI clips yet)"});
}

}  // namespace
