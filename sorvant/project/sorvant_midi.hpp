#pragma once
// The MIDI planner's records: MIDI clips in ticks of 960,000 to the quarter note with their
// notes, controller streams, sysex messages and program changes, and the arithmetic that
// turns source ticks into clip ticks.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sorvant/project/sorvant_clips.hpp"
#include "sorvant/writers/timeline/settempo.hpp"

namespace sorvant {

// One note: start and length in ticks, pitch, velocity and release velocity. Notes order by
// start, then pitch, length, velocity and release velocity.
struct MidiNote {
    std::int64_t start = 0;
    int pitch = 0;
    std::int64_t length = 0;
    int vel = 0;
    int rel = 0;
    auto operator<=>(const MidiNote&) const = default;
};

// A controller stream: kind 1 pitch bend (number 0), 2 controller (its number), 4 channel
// aftertouch (number 0); its points (tick, value) with rising ticks.
struct MidiStream {
    int kind = 0;
    int number = 0;
    std::vector<std::pair<std::int64_t, int>> points;
    bool operator==(const MidiStream&) const = default;
};

// A program change: its tick from the item's first tick, the program and channel from 0.
struct MidiProg {
    std::int64_t tick = 0;
    int program = 0;
    int channel = 0;
    bool operator==(const MidiProg&) const = default;
};

// A sysex message at its tick: the bytes between its F0 and F7.
using MidiSysex = std::pair<std::int64_t, std::string>;

// One MIDI item as a clip. Its events stand at clip ticks, counted from the first tick of
// its source; the clip shows them from `offset` up to `offset` + `length` and its tick
// `offset` sits at track tick `start`.
struct MidiClip {
    std::string label;
    double pos = 0.0;  // seconds
    std::int64_t start = 0;
    std::int64_t length = 0;
    std::vector<MidiNote> notes;
    std::string where;
    std::vector<MidiStream> streams;
    std::vector<MidiSysex> sysex;
    std::int64_t offset = 0;
    bool mute = false;
    std::vector<MidiProg> progs;
    std::vector<MidiNote> mnotes;  // the notes of `notes` written with the muted-note mark
    std::optional<ClipColor> color;
    std::string name;  // its name in the session, once its track is planned
};

namespace midi {

// The clip list's place and length fields hold 40 bits; a clip ends below half of that.
inline constexpr std::int64_t EVENT_SPAN = 1099511627776LL;  // 2^40
inline constexpr std::int64_t CLIP_END = 549755813888LL;     // 2^39
// The largest denominator of a play rate's fraction.
inline constexpr std::int64_t RATE_DEN = 1048576;

// The fraction nearest to x among those of denominator at most max_den, the nearer
// convergent on a tie; (0, 1) for a value that rounds to none. x is positive and below 2^32.
std::pair<std::int64_t, std::int64_t> nearest_fraction(double x, std::int64_t max_den = RATE_DEN);

// Source tick t as clip ticks: t * tq_n / tq_d rounded down, in 128 bits.
inline std::int64_t clip_tick(std::int64_t t, std::int64_t tq_n, std::int64_t tq_d) {
    const __int128 p = static_cast<__int128>(t) * tq_n;
    __int128 q = p / tq_d;
    if (p % tq_d != 0 && ((p < 0) != (tq_d < 0))) --q;
    return static_cast<std::int64_t>(q);
}

// The notes of a clip that start inside what it shows.
std::size_t notes_inside(const MidiClip& c);

}  // namespace midi

}  // namespace sorvant
