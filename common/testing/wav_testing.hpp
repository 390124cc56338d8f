#pragma once
// The heads of plain PCM WAV and RF64 files, for tests that write audio of their own.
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

// A whole RF64 PCM file of the frames, silent: its RF64 and data sizes say 0xFFFFFFFF and its
// ds64 chunk holds the sizes.
inline std::string rf64_file(int channels, int rate, int bits, std::int64_t frames) {
    const auto align = static_cast<std::uint32_t>(channels * bits / 8);
    const auto data = static_cast<std::uint64_t>(frames) * align;
    std::string b = "RF64";
    common::put_le32(b, 0xFFFFFFFF);
    b += "WAVEds64";
    common::put_le32(b, 28);
    for (const std::uint64_t v : {std::uint64_t{72} + data, data, static_cast<std::uint64_t>(frames)}) {
        common::put_le32(b, static_cast<std::uint32_t>(v));
        common::put_le32(b, static_cast<std::uint32_t>(v >> 32));
    }
    common::put_le32(b, 0);  // no table of other chunks' sizes
    const std::string pcm = pcm_head(channels, rate, bits, 0);
    b += pcm.substr(12, 24);  // its fmt chunk
    b += "data";
    common::put_le32(b, 0xFFFFFFFF);
    b.append(static_cast<std::size_t>(data), '\0');
    return b;
}

}  // namespace wav_testing
