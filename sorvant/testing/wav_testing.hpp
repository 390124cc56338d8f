#pragma once
// The bytes of WAV and AIFF files built chunk by chunk, for the tests of the audio readers and
// the clip writers.
#include <cstdint>
#include <string>

#include "common/bytes.hpp"

namespace addclip_testing {

using common::Bytes;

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

// A mono 24-bit PCM WAV of the given frames at 48 kHz.
inline Bytes wav24(std::uint32_t frames, std::uint32_t rate = 48000, int channels = 1) {
    auto le = [](std::uint32_t v, int n) {
        Bytes b;
        for (int k = 0; k < n; ++k) b += static_cast<char>((v >> (8 * k)) & 0xff);
        return b;
    };
    const std::uint32_t data = frames * 3u * static_cast<std::uint32_t>(channels);
    Bytes b = "RIFF" + le(36 + data, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(channels, 2) + le(rate, 4) +
              le(rate * 3 * channels, 4) + le(3 * channels, 2) + le(24, 2) + "data" + le(data, 4);
    b += Bytes(data, '\x01');
    return b;
}

}  // namespace addclip_testing
