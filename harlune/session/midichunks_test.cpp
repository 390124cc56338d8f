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

TEST(MidiChunks, ChunkStartsInsideAndOutsideTheMidiBlocks) {
    const Bytes cc = controller_run(zud::MIDI_CONTROLLER, 7, {{ORIGIN, 1}});
    // Without any MIDI block every chunk start counts.
    auto loose = chunks_of({blk(0x2026, chunk_bytes(ORIGIN, {{0, 10}}) + cc + chunk_bytes(ORIGIN, {}) + Bytes(30, '\0'))});
    ASSERT_EQ(loose.size(), 2u);
    EXPECT_EQ(loose[0].controls.size(), 1u);
    // With one, a start outside it adds nothing, and its runs are not given to the chunk before.
    auto mixed = chunks_of({midi_chunk_with(ORIGIN, {{0, 10}}, {}), blk(0x2026, chunk_bytes(ORIGIN, {{0, 10}}) + cc + Bytes(30, '\0')),
                            midi_chunk_with(ORIGIN, {{0, 10}}, cc)});
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_TRUE(mixed[0].controls.empty());
    EXPECT_EQ(mixed[1].controls.size(), 1u);
    EXPECT_TRUE(chunks_of({}).empty());
}

}  // namespace
