#pragma once
// The session's track and path tables, as many session tools read them: the tracks (kind, name,
// width) in the order they show in, with their strips, and every I/O path record with its place,
// name, id and channel count.
#include <cstddef>
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"

namespace tracktable {

using common::Bytes;

struct TrackEntry {
    unsigned kind = 0;  // 0 audio, 1 MIDI, 2 aux, 5 master fader, 7 instrument, 8 video, 9 VCA
    Bytes name;
    int width = 1;
    bool operator==(const TrackEntry&) const = default;
};
struct Tracks {
    std::vector<TrackEntry> tracks;
    std::vector<ptxtree::Block*> strips;  // the tree's own, one per track
};
Tracks read_tracks(const ptxtree::Tree& tree);

struct PathEntry {
    std::size_t place = 0;
    Bytes name;
    Bytes id;  // 12 bytes
    unsigned channels = 0;
    bool operator==(const PathEntry&) const = default;
};
std::vector<PathEntry> read_paths(const ptxtree::Tree& tree);

}  // namespace tracktable
