#pragma once
// The MIDI event block (0x2000) of a session: its chunks framed, one chunk read into its
// values and built again from them, and the inspection command that rebuilds every chunk of
// a save byte for byte.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"

namespace midichunk {

using common::Bytes;
using common::BytesView;

// The zero of stored positions, and the flag of a u64 time held in ticks (960,000 a quarter).
inline constexpr std::int64_t ZERO = ptxtree::TICK_ORIGIN;
inline constexpr std::uint64_t TICK = 1ULL << 62;

// (position, pitch, length, velocity, release velocity).
struct Note {
    std::int64_t at = 0, pitch = 0, length = 0, velocity = 0, release = 0;
    auto operator<=>(const Note&) const = default;
};
struct Event {
    std::int64_t at = 0, value = 0;
    auto operator<=>(const Event&) const = default;
};
// kind 1 pitch bend, 2 the controller `number`, 4 channel aftertouch.
struct Stream {
    std::int64_t kind = 0, number = 0;
    std::vector<Event> events;
    auto operator<=>(const Stream&) const = default;
};
// The message without its F0 and F7.
struct Sysex {
    std::int64_t at = 0;
    Bytes data;
    auto operator<=>(const Sysex&) const = default;
};
// A note's second-list record: (pitch, length, velocity, release velocity).
struct Orig {
    std::int64_t pitch = 0, length = 0, velocity = 0, release = 0;
    auto operator<=>(const Orig&) const = default;
};

// One chunk's values: everything the layout does not fix, so that build gives the chunk back.
// `extra`, `spads` and `mutes` count as absent when empty; `orig` is absent only when unset.
struct Values {
    bool ticks = true;
    std::vector<Note> notes;
    Bytes id;  // 12 bytes
    std::vector<std::pair<std::uint64_t, std::uint64_t>> extra;
    std::optional<std::vector<Orig>> orig;
    std::vector<Stream> streams;
    std::vector<Bytes> spads;  // 3 bytes each
    std::vector<Sysex> sysex;
    std::vector<bool> mutes;
};

// Little-endian reads; a read past the end is a common::Fault, never a refusal.
using common::u32;
using common::u64;

// The session's one top-level 0x2000 block holding one raw run.
ptxtree::Block* block_2000(const ptxtree::Tree& tree);
// The block's run cut into its chunks, each with its 12-byte frame.
std::vector<Bytes> split(BytesView data);
// One framed chunk read strictly; refuses any other form with the first difference.
Values parse(BytesView chunk);
// The framed chunk of these values. With `strict` the range checks run; the id is checked
// always. A value that does not fit its field is a common::Fault.
Bytes build(const Values& v, bool strict = true);

// midichunk --read FILE ... | --check FILE ...; the exit status.
int main(const std::vector<std::string>& argv);

}  // namespace midichunk
