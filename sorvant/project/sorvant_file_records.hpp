#pragma once
// An audio file the session holds or names offline.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace sorvant {

// An audio file the session holds or names offline.
struct FileRec {
    std::string path;
    std::string base;
    std::string copy;
    bool offline = false;
    int channels = 0;
    std::int64_t frames = 0;
    std::optional<std::int64_t> twin_frames;
    std::optional<int> bits;
    std::optional<int> src_rate;
    // The item reader's: the name in the session without extension, and the renders.
    std::string stem;
    bool rev = false, inv = false;
    std::optional<std::pair<std::int64_t, std::int64_t>> loop;  // (first frame, frame count)
};

}  // namespace sorvant
