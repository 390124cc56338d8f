#pragma once
// The MIDI event chunks' continuous data (pitch bend, controllers, aftertouch) and their
// other event runs, which the session model does not keep.
#include <cstdint>
#include <vector>

#include "harlune/session/zudread.hpp"

namespace zud {

inline constexpr std::uint8_t MIDI_PITCH_BEND = 1;
inline constexpr std::uint8_t MIDI_CONTROLLER = 2;
inline constexpr std::uint8_t MIDI_AFTERTOUCH = 4;

struct MidiControlPoint {
    std::uint8_t kind = 0;    // MIDI_PITCH_BEND, MIDI_CONTROLLER or MIDI_AFTERTOUCH
    std::uint8_t number = 0;  // the controller number (copied for the other kinds too)
    std::uint64_t time = 0;   // 40-bit ticks
    std::int32_t value = 0;   // as stored
    bool operator==(const MidiControlPoint&) const = default;
};

struct MidiEventBytes {
    std::uint64_t time = 0;  // 40-bit ticks
    Bytes bytes;             // as stored
    bool operator==(const MidiEventBytes&) const = default;
};

// One per chunk ("MdNLB") of the top-level MIDI blocks (0x2000), in buffer order: the
// chunks the clip records number.
struct MidiChunkStreams {
    std::uint64_t origin = 0;  // the tick value the chunk's times count from; 0 without notes
    std::uint32_t note_count = 0;
    std::vector<MidiControlPoint> controls;
    std::vector<MidiEventBytes> events;
};

// Clears out, then reads every chunk's controller and event runs. Only the top-level
// MIDI blocks' bytes are read.
void find_midi_chunks(BytesView data, std::vector<MidiChunkStreams>& out);

}  // namespace zud
