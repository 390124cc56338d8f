#pragma once
// Empty tracks added to a session by the track adders, for the tests of the writers below them
// that build the session they write into.
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "sorvant/writers/midi/addmidi.hpp"
#include "sorvant/writers/tracks/addtracks.hpp"

namespace tracks_testing {

using common::Bytes;

// `raw` with empty audio tracks of (name, width) added.
inline Bytes with_tracks(const Bytes& raw, const std::vector<std::pair<Bytes, int>>& tracks) {
    return addtracks::add_tracks(raw, tracks).first;
}

// `raw` with an empty MIDI track of the name added.
inline Bytes with_midi(const Bytes& raw, const Bytes& name) { return addmidi::add_midi(raw, name).first; }

}  // namespace tracks_testing
