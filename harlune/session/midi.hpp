#pragma once
// Per-track MIDI settings the session model does not carry: where each MIDI clip of each
// MIDI playlist is placed, the MIDI volume, pan and program of each MIDI or instrument strip,
// its real-time properties, the session's MIDI destinations and what each MIDI track plays;
// and the repair of a list of names against known names.
#include <cstdint>
#include <string>
#include <vector>

#include "harlune/session/strips.hpp"
#include "harlune/session/zudread.hpp"

namespace zud {

struct MidiPlacement {
    std::string playlist;
    std::uint32_t clip = 0;
    std::uint64_t position = 0;  // 40-bit ticks
};

// -1 where the session sets none.
struct MidiPatch {
    std::int32_t volume = -1;
    std::int32_t pan = -1;
    std::int32_t program = -1;
};

struct RealtimeProperties {
    bool quantize_on = false;
    bool duration_on = false;
    bool delay_on = false;
    bool velocity_on = false;
    bool transpose_on = false;
    std::uint32_t swing = 0;          // percent
    std::int32_t delay = 0;           // ticks
    std::int32_t velocity_scale = 100;  // percent
    std::int32_t velocity_offset = 0;
    std::uint32_t transpose_extra = 0;  // kept as read
    std::int32_t transpose_octaves = 0;
    std::int32_t transpose_semitones = 0;
};

struct MidiOutput {
    std::string name;         // 1 to 199 bytes
    std::int32_t number = 0;  // the byte after the name, plus 1; 0 without a name
    bool has_id = false;
    std::uint8_t id[16] = {};
    std::uint32_t word = 0;
};

struct MidiTarget {
    std::string track;
    std::string target;
};

// The words a MIDI track whose instrument lies on no known track is said to play.
inline constexpr const char* OTHER_INSTRUMENT = "an instrument on another track";

// Appends the first placement of every clip block of every MIDI playlist.
void find_midi_placements(BytesView data, std::vector<MidiPlacement>& out);
// One patch per strip, in strip order; bytes from limit on are not read.
void find_midi_patches(BytesView data, std::uint64_t limit, const std::vector<StripBlock>& strips, std::vector<MidiPatch>& out);
// One set of real-time properties per strip: the k-th MIDI or instrument strip takes the
// k-th property record.
void find_realtime_properties(BytesView data, const std::vector<StripBlock>& strips, std::vector<RealtimeProperties>& out);
// Repairs names against known names, each known name used once; unmatched gets one flag per
// name, set where a name could not be repaired.
void match_names(const std::vector<std::string>& known, std::vector<std::string>& names, const std::vector<std::string>& keys,
                 std::vector<bool>& unmatched);

// Clears out and fills it from the first destination list (0x2004); returns that block's
// u32 at block +9, or 0xFFFFFFFF when the session has none.
std::uint32_t find_midi_outputs(BytesView data, std::vector<MidiOutput>& out);
// Clears out and fills it with what each MIDI track plays: a destination's name, the name of
// the track whose instrument it plays, or OTHER_INSTRUMENT.
void find_midi_targets(BytesView data, std::uint64_t limit, const std::vector<StripBlock>& strips, const std::vector<MidiOutput>& outputs,
                       std::vector<MidiTarget>& out);

}  // namespace zud
