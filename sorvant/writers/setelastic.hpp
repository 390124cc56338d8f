#pragma once
// Stretch maps and pitch shifts of clip records: the 0x2636 block read and made, a plain
// part's record stretched, and the pitch fields of its 48-byte run. A shift in semitones is
// split into whole semitones and cents by split_pitch, which the item reader shares.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"

namespace setelastic {

using common::Bytes;
using ptxtree::Block;

// The map identifier that begins every 0x2636 run, and the four bytes after it.
extern const Bytes GUID;
extern const Bytes HEAD;

// A node of a map: (place, how far into the file from the map's origin).
using Node = std::pair<std::int64_t, std::int64_t>;

// A new 0x2636 for a clip that plays `source` samples of its file from `origin` over
// `played` samples, with `inner` nodes (place from the clip's start, file sample from the
// origin) between its ends.
std::unique_ptr<Block> map_block(std::int64_t origin, std::int64_t source, std::int64_t played,
                                 const std::vector<Node>& inner = {});
// (origin, nodes) of a map whose places are samples; none for any other form.
std::optional<std::pair<std::int64_t, std::vector<Node>>> read_map(const Block& b);
// Puts the map into a plain part's 0x2628 (the record as the part clip writer makes it).
Block& stretch(Block& clip, std::int64_t origin, std::int64_t source, std::int64_t played,
               const std::vector<Node>& inner = {});

// A pitch shift as whole semitones and cents, each rounded half to even.
std::pair<long long, long long> split_pitch(double p);
Block& set_pitch(Block& clip, std::int64_t semis, std::int64_t cents);
// (semitones, cents) from the 48-byte run after the record's 0x2628; none for another form.
std::optional<std::pair<std::int32_t, float>> read_pitch(const Block& clip);

}  // namespace setelastic
