/*
 * Checks the tempo choice, the track and bus names and the two text listings, mostly by calling
 * the functions on small byte strings built in memory. One test runs the whole program on a
 * fixture session instead, to see that listing leaves no output behind. The listings are compared
 * as literal text, padding included, so a change to a format string has to be matched here.
 */
#include "harlune/session/tracktable.hpp"

#include <gtest/gtest.h>

#include "harlune/testing/testsessions_clips.hpp"
#include "harlune/session/warp.hpp"

namespace {

using namespace testsessions;

// Fills the audio tracks only and leaves the MIDI tracks empty; apart from the name, each track
// gets zeros and an empty list.
zud::SessionModel model_of(std::vector<std::string> names) {
    zud::SessionModel m;
    for (auto& n : names) m.tracks.push_back(zud::Track{n, 0, 0, {}});
    return m;
}

TEST(TrackTables, TempoAndEvents) {
    // The tempo event says 100 and the appended signature 90, so the result shows which of the two
    // sets the session tempo.
    Bytes one = decoded_session({tempo_block({{0, 100}})}) + tempo_signature(90);
    Bytes two = decoded_session({tempo_block({{0, 100}, {960000, 80}})});
    struct Case {
        const Bytes* data;
        double option;
        double tempo;
        std::size_t events;
    };
    // An option of 0 or -5 counts as not given and leaves 90, while 133 overrides it. The second
    // session has no signature, so the default of 120 applies although its first event says 100;
    // its two events are kept.
    const Case cases[] = {{&one, 0, 90, 0}, {&one, -5, 90, 0}, {&one, 133, 133, 0}, {&two, 0, 120, 2}};
    for (const auto& c : cases) {
        zud::TrackTables t;
        zud::TempoContext tempo;
        zud::read_tempo_and_track_table(*c.data, {}, c.option, 44100, t, tempo);
        EXPECT_EQ(t.session_tempo, c.tempo);
        EXPECT_EQ(t.tempo_events.size(), c.events);
        EXPECT_EQ(tempo.session_rate, 44100);
    }
}

TEST(TrackTables, StripRowsAndBuses) {
    zud::TrackTables t;
    Bytes names = counted("Vox") + counted("Gtr");
    zud::TempoContext tempo;
    // The model lists Gtr before Vox, the data the other way round: the table is expected to
    // follow the data, and the repeated Vox to survive only in ptf_track_names.
    zud::read_tempo_and_track_table(names, model_of({"Gtr", "Vox", "Vox"}), 0, 48000, t, tempo);
    EXPECT_EQ(t.ptf_track_names.size(), 3u);
    EXPECT_EQ(t.track_table, (std::vector<std::string>{"Vox", "Gtr"}));

    // Each call gets its own copy, so every case starts from the scanned table Vox, Gtr with a
    // count of -1.
    zud::TrackTables same = t;
    zud::take_strip_rows({"Vox", "Gtr"}, same);
    EXPECT_EQ(same.name_scan_count, -1);
    zud::TrackTables repeated = t;
    zud::take_strip_rows({"Vox", "Vox", "Bass"}, repeated);
    EXPECT_EQ(repeated.track_table, t.track_table);
    zud::TrackTables taken = t;
    zud::take_strip_rows({"Vox", "Gtr", "Bass"}, taken);
    EXPECT_EQ(taken.name_scan_count, 2);
    EXPECT_EQ(taken.track_table.size(), 3u);

    // Gtr is a track and drops out; the other two keep their order.
    zud::take_bus_names({"Bus 1-2", "Gtr", "FX"}, taken);
    EXPECT_EQ(taken.bus_names, (std::vector<std::string>{"Bus 1-2", "FX"}));

    const std::string text = zud::track_listing(taken, 48000);
    // Names are padded to 34 columns and followed by a space even when no mark comes after, hence
    // the trailing blanks. Bass is missing from the last part because the model never had it.
    EXPECT_EQ(text,
              "\n  tempo 120 BPM, 48000 Hz\n\n  session track table (3):\n"
              "     0  Vox\n     1  Gtr\n     2  Bass\n"
              "\n  buses (2): Bus 1-2 | FX | "
              "\n\n  libptformat track names (2 unique):\n"
              "    Gtr                                \n"
              "    Vox                                \n");
}

}  // namespace

namespace {

TEST(TrackTables, ListWritesNoProject) {
    testsessions::TempDir dir;
    const std::string out = dir.file("RegionTest.rpp");
    // An output path is given on purpose: --list has to win over it.
    auto r = testsessions::harlune({testsessions::fixture("RegionTest.zud"), "-o", out, "--list"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\n  tempo 120 BPM, 44100 Hz\n\n  session track table (4):\n     0  Track_Name\n     1  Audio 1\n"
                         "     2  Audio 2\n     3  Audio 3\n\n  buses (16): Bus 1-2 | Bus 11-12 | Bus 13-14 | Bus 15-16 | "
                         "Bus 17-18 | Bus 19-20 | Bus 21-22 | Bus 23-24 | Bus 3-4 | Bus 5-6 | Bus 7-8 | Bus 9-10 | Cue 1 | "
                         "Monitors | Monitors 1 | Output | \n\n  libptformat track names (4 unique):\n"
                         "    Audio 1                            \n"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(std::filesystem::exists(out));
    // An empty directory also rules out files under other names, which the check on the project
    // path alone would miss.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace

namespace {

TEST(TrackTables, ControllerDump) {
    EXPECT_EQ(zud::cc_dump({}), "0 chunks, 0 streams with data, 0 events\n");
    zud::MidiChunkStreams c;
    c.note_count = 3;
    // Too large for 32 bits, so a narrower format or cast would show up in the text.
    c.origin = 1000000000000ULL;
    // Five points make four streams: the two for controller 7 share one, and the 9 on the pitch
    // bend point is ignored. Streams come out in key order, not in the order given here.
    c.controls = {{zud::MIDI_CONTROLLER, 7, 0, 1}, {zud::MIDI_CONTROLLER, 7, 10, 2}, {zud::MIDI_PITCH_BEND, 9, 0, 3},
                  {zud::MIDI_AFTERTOUCH, 0, 0, 4}, {zud::MIDI_CONTROLLER, 64, 0, 5}};
    EXPECT_EQ(zud::cc_dump({c}),
              "chunk 0   notes 3     origin 1000000000000\n"
              "    pitch bend       count 1\n"
              "    CC 007           count 2\n"
              "    CC 064           count 1\n"
              "    aftertouch       count 1\n"
              "1 chunks, 4 streams with data, 5 events\n");
}

}  // namespace
