#pragma once
// The head of a plain PCM WAV file, for tests that write audio of their own.
#include <cstdint>
#include <string>

#include "common/bytes.hpp"

namespace wav_testing {

// RIFF, fmt and the data chunk's head of a PCM WAV of the frames; the samples follow.
inline std::string pcm_head(int channels, int rate, int bits, std::int64_t frames) {
    const auto align = static_cast<std::uint32_t>(channels * bits / 8);
    const auto data = static_cast<std::uint32_t>(frames) * align;
    std::string b = "RIFF";
    common::put_le32(b, 36 + data);
    b += "WAVEfmt ";
    common::put_le32(b, 16);
    common::put_le16(b, 1);
    common::put_le16(b, static_cast<std::uint16_t>(channels));
    common::put_le32(b, static_cast<std::uint32_t>(rate));
    common::put_le32(b, static_cast<std::uint32_t>(rate) * align);
    common::put_le16(b, static_cast<std::uint16_t>(align));
    common::put_le16(b, static_cast<std::uint16_t>(bits));
    b += "data";
    common::put_le32(b, data);
    return b;
}

}  // namespace wav_testing
