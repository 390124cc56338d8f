#pragma once
// WAV and AIFF facts: channels, rate, bits and frames of an audio file.

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "sorvant/files/audiohead.hpp"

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
// A file's facts are known again while its path, size and time of change are the same.
struct WavKey {
    std::string path;
    std::uint64_t size;
    long long mtime_ns;
    auto operator<=>(const WavKey&) const = default;
};
struct WavCache {
    std::map<WavKey, WavInfo> facts;
    // Each file's header as last read, by its path, for the clip writers: they take it where
    // the file is still as it was before that read.
    std::shared_ptr<audiohead::Reads> heads = std::make_shared<audiohead::Reads>();
};
// The facts of the file at path, read once into known.
WavInfo wav_info(WavCache& known, const std::string& path);
WavInfo wav_info_uncached(const std::string& path, std::uint64_t size);

}  // namespace sorvant
