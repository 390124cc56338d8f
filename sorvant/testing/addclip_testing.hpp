#pragma once
// What the tests of the clip writers share: the empty sessions, the refusal a call makes, and
// (from wav_testing.hpp) the bytes of WAV and AIFF files built chunk by chunk.
#include <cstdint>
#include <functional>
#include <string>

#include "common/bytes.hpp"
#include "common/files.hpp"
#include "container/blocks.hpp"
#include "container/testing/testing_session.hpp"
#include "sorvant/testing/wav_testing.hpp"
#include "sorvant/testing/tracks_testing.hpp"

namespace addclip_testing {

using common::Bytes;

// The empty 48 kHz session the build writes.
inline const Bytes& empty48() {
    static const Bytes raw = common::read_file(std::string(QUORVEL_BIN) + "/sorvant_empty_48k24.zud");
    return raw;
}
// The empty session with one empty mono track "Audio 1".
inline const Bytes& one_track() {
    static const Bytes raw = tracks_testing::with_tracks(empty48(), {{Bytes("Audio 1"), 1}});
    return raw;
}

using testing_session::refusal;

}  // namespace addclip_testing
