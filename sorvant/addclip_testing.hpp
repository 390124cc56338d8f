#pragma once
// What the tests of the audio readers and clip writers share: the empty sessions, the refusal a
// call makes, and the bytes of WAV and AIFF files built chunk by chunk.
#include <cstdint>
#include <functional>
#include <string>

#include "common/bytes.hpp"
#include "common/files.hpp"
#include "sorvant/addtrack.hpp"
#include "sorvant/addtracks.hpp"

namespace addclip_testing {

using common::Bytes;

// The empty 48 kHz session the build writes.
inline const Bytes& empty48() {
    static const Bytes raw = common::read_file(std::string(QUORVEL_BIN) + "/sorvant_empty_48k24.zud");
    return raw;
}
// The empty session with one empty mono track "Audio 1".
inline const Bytes& one_track() {
    static const Bytes raw = addtracks::add_tracks(empty48(), {{Bytes("Audio 1"), 1}}).first;
    return raw;
}

// The sentence the call refuses with; "(no refusal)" when it does not.
inline std::string refusal(const std::function<void()>& f) {
    try {
        f();
    } catch (const addtrack::Refuse& r) {
        return r.what();
    }
    return "(no refusal)";
}

inline Bytes le(std::uint64_t v, int n) {
    Bytes b;
    for (int k = 0; k < n; ++k) b.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
    return b;
}
inline Bytes be(std::uint64_t v, int n) {
    Bytes b;
    for (int k = n - 1; k >= 0; --k) b.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
    return b;
}
// A chunk with its pad byte; size, when given, is the size the header claims.
inline Bytes chunk(const std::string& id, const Bytes& body, bool big = false, std::int64_t size = -1) {
    const std::uint64_t n = size < 0 ? body.size() : static_cast<std::uint64_t>(size);
    Bytes c = id + (big ? be(n, 4) : le(n, 4)) + body;
    if (body.size() & 1) c.push_back('\0');
    return c;
}
inline Bytes riff(const Bytes& chunks) { return "RIFF" + le(chunks.size() + 4, 4) + "WAVE" + chunks; }
inline Bytes form(const std::string& type, const Bytes& chunks) { return "FORM" + be(chunks.size() + 4, 4) + type + chunks; }
// An 80-bit extended rate: exponent word and mantissa.
inline Bytes x80(unsigned expword, std::uint64_t mant) { return be(expword, 2) + be(mant, 8); }
inline const Bytes R44100 = x80(0x400e, 0xac44000000000000ULL);
inline Bytes comm(int ch, std::uint32_t frames, int bits, const Bytes& rate = R44100) {
    return be(ch, 2) + be(frames, 4) + be(bits, 2) + rate;
}

}  // namespace addclip_testing
