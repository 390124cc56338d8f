#include "harlune/session/midichunks.hpp"

#include <gtest/gtest.h>

#include "harlune/testing/testsessions_mixer.hpp"

namespace {

using namespace testsessions;
using namespace testsessions::mixer;
using zud::MidiChunkStreams;
using zud::MidiControlPoint;

std::vector<MidiChunkStreams> chunks_of(const std::vector<Bytes>& blocks) {
    std::vector<MidiChunkStreams> out(3);  // cleared first
    zud::find_midi_chunks(decoded_session(blocks), out);
    return out;
}

TEST(MidiChunks, ControllersAndEventsOfEachChunk) {
    const std::uint64_t origin = ORIGIN + 960000;
    Bytes runs = controller_run(zud::MIDI_CONTROLLER, 7, {{origin, 100}, {origin + 480000, 64}}) +
                 controller_run(zud::MIDI_PITCH_BEND, 0, {{origin + 10, -8192}}) + event_run({{origin + 5, Bytes("\xf0\x01\xf7", 3)}}) +
                 controller_run(zud::MIDI_AFTERTOUCH, 0, {});
    auto c = chunks_of({midi_chunk_with(origin, {{0, 480000, 60, 100}, {960000, 480000, 62, 90}}, runs),
                        midi_chunk_with(ORIGIN, {}, controller_run(zud::MIDI_CONTROLLER, 1, {{ORIGIN + 1, 3}}))});
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].origin, origin);
    EXPECT_EQ(c[0].note_count, 2u);
    EXPECT_EQ(c[0].controls, (std::vector<MidiControlPoint>{{2, 7, origin, 100}, {2, 7, origin + 480000, 64}, {1, 0, origin + 10, -8192}}));
    ASSERT_EQ(c[0].events.size(), 1u);
    EXPECT_EQ(c[0].events[0].time, origin + 5);
    EXPECT_EQ(c[0].events[0].bytes, Bytes("\xf0\x01\xf7", 3));
    EXPECT_EQ(c[1].origin, 0u);  // no notes: no origin, though its five bytes are there
    EXPECT_EQ(c[1].controls.size(), 1u);
}

TEST(MidiChunks, RunsThatDoNotAddUpAreDroppedWhole) {
    struct Case {
        const char* what;
        Bytes run;
        std::size_t controls, events;
    };
    Bytes wrong_count = controller_run(zud::MIDI_CONTROLLER, 7, {{ORIGIN, 1}});
    wrong_count[4 + 27] ^= 1;  // the 12 × count + 4 field, at m + g + 27
    const std::vector<Case> cases = {
        {"kind 3", controller_run(3, 7, {{ORIGIN, 1}}), 0, 0},
        {"kind 5", controller_run(5, 7, {{ORIGIN, 1}}), 0, 0},
        {"a count field that is not 12 × count + 4", wrong_count, 0, 0},
        {"an event run one byte longer than its events", event_run({{ORIGIN, Bytes("\x90", 1)}}, 1), 0, 0},
        {"a good event run", event_run({{ORIGIN, Bytes("\x90", 1)}, {ORIGIN + 1, Bytes()}}), 0, 2},
    };
    for (const auto& c : cases) {
        auto chunks = chunks_of({midi_chunk_with(ORIGIN, {{0, 10}}, c.run)});
        ASSERT_EQ(chunks.size(), 1u) << c.what;
        EXPECT_EQ(chunks[0].controls.size(), c.controls) << c.what;
        EXPECT_EQ(chunks[0].events.size(), c.events) << c.what;
    }
}

TEST(MidiChunks, OnlyTheTopLevelMidiBlocksHoldChunks) {
    const Bytes cc = controller_run(zud::MIDI_CONTROLLER, 7, {{ORIGIN, 1}});
    // Lane floats that read as a MIDI block's header (the marker, type 0xc0, a size, 0x2000)
    // whose span covers the empty chunk record of the clip list after them.
    const Bytes lane = blk(0x2637, Bytes("\x01\x00\x00\x20\xc0\x5a\xc0\x00", 8) + le32b(200) + Bytes("\x00\x20", 2) + Bytes(20, '\x11'));
    const Bytes clip_list = blk(0x262a, chunk_bytes(ORIGIN, {}) + Bytes(100, '\0'));
    struct Case {
        const char* what;
        std::vector<Bytes> blocks;
        std::vector<std::size_t> controls;  // of each chunk found
    };
    const std::vector<Case> cases = {
        {"no blocks", {}, {}},
        {"chunk records in another block only", {blk(0x2026, chunk_bytes(ORIGIN, {{0, 10}}) + cc + chunk_bytes(ORIGIN, {}) + Bytes(30, '\0'))}, {}},
        {"a record between two MIDI blocks",
         {midi_chunk_with(ORIGIN, {{0, 10}}, {}), blk(0x2026, chunk_bytes(ORIGIN, {{0, 10}}) + cc + Bytes(30, '\0')), midi_chunk_with(ORIGIN, {{0, 10}}, cc)},
         {0, 1}},
        {"a false MIDI header in another block", {lane, clip_list, midi_chunk_with(ORIGIN, {{0, 10}}, cc)}, {1}},
        {"a MIDI block nested in another", {blk(0x2637, midi_chunk_with(ORIGIN, {{0, 10}}, cc)), midi_chunk_with(ORIGIN, {{0, 10}}, {})}, {0}},
    };
    for (const auto& c : cases) {
        auto chunks = chunks_of(c.blocks);
        std::vector<std::size_t> controls;
        for (const auto& chunk : chunks) controls.push_back(chunk.controls.size());
        EXPECT_EQ(controls, c.controls) << c.what;
    }
}

}  // namespace
