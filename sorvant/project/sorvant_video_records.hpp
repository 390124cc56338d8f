#pragma once
// The session's movie as the item reader records it: its placements and the tracks that
// place it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/ordered_map.hpp"
#include "sorvant/writers/video/addvideo.hpp"

namespace sorvant {

// A placement of the movie, in frames of the movie at its own rate: the session frame it
// starts at, the movie's first frame that shows, and how many show.
struct VideoPlacement {
    std::int64_t start = 0, offset = 0, length = 0;
    bool operator==(const VideoPlacement&) const = default;
};
// A REAPER track that places the movie: its name and its placements in item order.
struct VideoTrack {
    std::string name;
    std::vector<VideoPlacement> starts;
};
// The session's movie: its path as found, its facts, and the tracks that place it, keyed by
// track number in the order they first did.
struct VideoRec {
    std::string path;
    addvideo::Facts info;
    common::OrderedMap<int, VideoTrack> tracks;
};
// The movie of the video item last read: its path, and its facts once read.
struct LastMovie {
    std::string path;
    std::optional<addvideo::Facts> info;
};

}  // namespace sorvant
