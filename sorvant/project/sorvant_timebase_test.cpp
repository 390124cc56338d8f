/*
 * Checks which tracks become tick-based and what the plan says of each choice. Each case builds a
 * small project text, has it read into a plan, and then looks at the track record, at the marks on
 * its items and at the two accounts: notes for a track written in ticks, not_written for one kept
 * in samples. The expected sentences are built once from shared constants and compared whole, so a
 * change of wording in the timebase stage has to be made here too. The first test varies the
 * timebase, the tempo and the switches; the second gives the track lanes of three kinds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "sorvant/testing/sorvant_item_testing.hpp"

namespace {

using namespace sorvant;
using namespace item_testing;

const std::string W = "track 1 'T'";
const std::string ITEM = item_block("      LENGTH 0.5\n" + source("a.wav"));
// At a play rate of 2 this item counts as stretched: its cases expect the stretch clause in the
// note, or the ramp reason when that switch is off.
const std::string STRETCHED = item_block("      POSITION 0.5\n      LENGTH 0.25\n      PLAYRATE 2 1 0\n" + source("a.wav"));
const std::string TICK_NOTE = W + ": its timebase is beats in the project: written as a TICK-based track, its clips "
                                  "placed in bars and beats through the project's tempo map";
const std::string STRETCH_CLAUSE = ", its stretched clips with their maps in ticks (Elastic Audio: they follow a "
                                   "change of tempo in Pro Tools)";
// Wraps a reason in the fixed sentence of a track kept in samples. The track's place is not part
// of it, as a not_written entry holds that as its first half.
std::string sample_line(const std::string& reason) {
    return "its timebase is beats in the project (a tick-based track in Pro Tools): written SAMPLE-based (" + reason +
           "), so its clips stay where they are when the tempo is changed in Pro Tools";
}

// A case with neither note nor line expects silence: the track stays in samples and nothing is
// said of its timebase. That differs from a refused case, where beats is set, ticks is false and a
// line gives the reason.
TEST_F(Items, TimebaseInBeatsMakesATickTrack) {
    const std::string tempo_change = "  <TEMPOENVEX\n    PT 0 120 1\n    PT 4 90 1\n  >\n";
    struct Case {
        const char* label;
        std::string beat;   // the track's BEAT line, empty for none
        std::string items;
        std::string head;   // project lines before the track
        const char* off;    // a switch turned off, or nothing
        bool ticks;
        std::optional<int> beats;
        std::optional<std::string> note, line;
    } cases[] = {
        {"no BEAT line", "", ITEM, "", nullptr, false, {}, {}, {}},
        {"project timebase", "-1", ITEM, "", nullptr, false, {}, {}, {}},
        {"time", "0", ITEM, "", nullptr, false, {}, {}, {}},
        {"beats, no items", "1", "", "", nullptr, false, {}, {}, {}},
        {"beats (position only)", "2", ITEM, "", nullptr, true, 2, TICK_NOTE, {}},
        {"beats truncated", "1.7", ITEM, "", nullptr, true, 1, TICK_NOTE, {}},
        {"stretched", "1", STRETCHED, "", nullptr, true, 1, TICK_NOTE + STRETCH_CLAUSE, {}},
        {"stretched under a changing tempo", "1", STRETCHED, tempo_change, nullptr, true, 1,
         TICK_NOTE + STRETCH_CLAUSE, {}},
        {"stretched under a changing tempo, ramps off", "1", STRETCHED, tempo_change, "SORVANT_TICKRAMP", false, 1, {},
         sample_line("it holds a stretched item and the project's tempo changes: a stretch map in ticks under a "
                     "changing tempo was not read")},
        {"switched off", "1", ITEM, "", "SORVANT_TICKS", false, 1, {}, sample_line("SORVANT_TICKS=0")},
    };
    for (const auto& c : cases) {
        // Built anew for each case and gone at the end of its pass, so a switch turned off for one
        // case is not held by this object in the next.
        std::optional<reader_testing::Switch> sw;
        if (c.off) sw.emplace(c.off, "0");
        const std::string beat = c.beat.empty() ? std::string() : "    BEAT " + c.beat + "\n";
        auto p = plan_in(d.path(), c.head + reader_testing::track("    NAME T\n" + beat + c.items));
        ASSERT_EQ(p->tracks.size(), 1u) << c.label;
        const TrackRec& tr = p->tracks[0];
        EXPECT_EQ(tr.ticks, c.ticks) << c.label;
        EXPECT_EQ(tr.beats, c.beats) << c.label;
        for (const auto& it : tr.items)
            EXPECT_EQ(it.tick, c.ticks ? std::optional<std::string>("T") : std::nullopt) << c.label;
        // Searched by a fragment, not by the whole sentence: a case that expects no note must fail
        // on a note of the timebase in whatever wording follows.
        const bool noted = std::any_of(p->notes.begin(), p->notes.end(),
                                       [](const std::string& n) { return n.find("its timebase is beats") != n.npos; });
        if (c.note) EXPECT_TRUE(reader_testing::has_note(*p, *c.note)) << c.label;
        else EXPECT_FALSE(noted) << c.label;
        const bool filed = std::any_of(p->not_written.begin(), p->not_written.end(), [](const NotWritten& nw) {
            return nw.second.find("its timebase is beats") != nw.second.npos;
        });
        // The expected entry is matched on both place and text; where none is expected, the looser
        // search by fragment must find nothing.
        if (c.line) EXPECT_NE(std::find(p->not_written.begin(), p->not_written.end(), NotWritten(W, *c.line)),
                              p->not_written.end())
            << c.label;
        else EXPECT_FALSE(filed) << c.label;
    }
}

// Lanes of every kind become alternate playlists, which are written in samples: the track
// stays sample-based, whichever of its lanes the track reader makes last.
TEST_F(Items, TimebaseOfATrackWithLanesStaysInSamples) {
    // The three bodies reach alternate playlists by different ways: a lane that is not soloed, a
    // second take, and a muted item that overlaps a playing one (0.25 to 0.75 over 0 to 0.5).
    const struct {
        const char* label;
        std::string body;
    } cases[] = {
        {"a lane that does not play", std::string("    FREEMODE 2\n    LANESOLO 1\n    ITEMLANES 2\n") + ITEM +
                                          item_block("      POSITION 2\n      LENGTH 0.5\n      YPOS 0.5\n" + source("a.wav"))},
        {"an item of two takes", item_block("      LENGTH 0.5\n" + source("a.wav") + "      TAKE\n" + source("a.wav"))},
        {"a muted item over another", ITEM + item_block("      POSITION 0.25\n      LENGTH 0.5\n      MUTE 1\n" + source("a.wav"))},
    };
    const NotWritten line{W, sample_line("it holds take lanes or lanes that do not play, written as alternate "
                                         "playlists: alternate playlists in ticks were not read")};
    for (const auto& c : cases) {
        auto p = plan("    BEAT 1\n" + c.body);
        ASSERT_EQ(p->tracks.size(), 1u) << c.label;
        const TrackRec& tr = p->tracks[0];
        // Makes sure the case did produce lanes. Without it a body that stopped making them would
        // be reported as a timebase failure further down, not as the lost lanes it is.
        ASSERT_TRUE((tr.alts && !tr.alts->empty()) || (tr.flanes && !tr.flanes->empty())) << c.label;
        EXPECT_FALSE(tr.ticks) << c.label;
        // The value is kept though the track is refused ticks, as the stage records it before it
        // weighs its reasons.
        EXPECT_EQ(tr.beats, 1) << c.label;
        for (const auto& it : tr.items) EXPECT_FALSE(it.tick) << c.label;
        EXPECT_NE(std::find(p->not_written.begin(), p->not_written.end(), line), p->not_written.end()) << c.label;
        EXPECT_FALSE(reader_testing::has_note(*p, TICK_NOTE)) << c.label;
    }
}

}  // namespace
