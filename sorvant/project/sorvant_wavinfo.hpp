#pragma once
// WAV and AIFF facts: channels, rate, bits and frames of an audio file.

#include <cstdint>
#include <string>

namespace sorvant {

// ---- WAV and AIFF facts -----------------------------------------------------------------------

struct WavInfo {
    int channels = 0;
    std::int64_t rate = 0;
    int bits = 0;
    std::int64_t frames = 0;
    bool cut = false;  // the file ends inside a frame or before the frames its header counts
    bool operator==(const WavInfo&) const = default;
};
WavInfo wav_info(const std::string& path);
WavInfo wav_info_uncached(const std::string& path, std::uint64_t size);

}  // namespace sorvant
