#pragma once
// An instrument or MIDI strip read back, for the tests of the writers that set its mix, patch
// and mute.
#include <optional>
#include <string>
#include <tuple>

#include "container/blocks.hpp"
#include "sorvant/session/stripvalues.hpp"
#include "sorvant/writers/midi/addmidi.hpp"
#include "sorvant/writers/tracks/setmute.hpp"

namespace midistrip_testing {

using ptxtree::Block;

// (fader, pan or left knob, right knob, muted) of an instrument strip of width 1 or 2.
inline std::tuple<int, int, int, bool> inst_mix(Block* strip, int width, const std::string& what) {
    const stripvalues::Places F = stripvalues::fields_of(*strip, what);
    const setmute::Fields m = setmute::fields_of(*strip, what);
    const bool fresh = width == 2;
    return {stripvalues::read_value(F, "vol", what), stripvalues::read_value(F, "pan", what, fresh),
            stripvalues::read_value(F, "panr", what, fresh), m.value != 0};
}

// The strip's 0x2036 run, none when its 0x2611 is not of the form taught.
inline std::optional<common::BytesView> run_2036(Block* strip) {
    Block* b = addmidi::in_2611(strip, 0x2036);
    if (!b) return std::nullopt;
    return blocks::raw_at(b, 0, "0x2036")->data.view();
}

// The program of the patch, none when the strip has none.
inline std::optional<int> read_patch(Block* strip) {
    const auto d = run_2036(strip);
    if (!d || d->size() < 18) return std::nullopt;
    const unsigned prog = static_cast<unsigned char>((*d)[16]);
    if (prog < 128 && (*d)[17] == 0) return static_cast<int>(prog);
    return std::nullopt;
}

// Whether the strip's MIDI is muted.
inline std::optional<bool> midi_muted(Block* strip) {
    const auto d = run_2036(strip);
    if (!d || d->size() < 8) return std::nullopt;
    return blocks::u32(*d, 4) == 1;
}

}  // namespace midistrip_testing
