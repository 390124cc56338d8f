#pragma once
// Tick-based audio tracks: the timebase of every playlist read, a track's rows, fades' rows,
// stretch maps, automation lanes and strip flag turned from samples to ticks by a session tool
// step, the stretch maps rebuilt under a tempo that changes, and the developer's command line.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/writers/clips/setelastic.hpp"

namespace settick {

using common::Bytes;
using common::BytesView;

inline constexpr std::int64_t BASE = ptxtree::TICK_ORIGIN;      // a place in ticks counts from here
inline constexpr std::uint64_t FLAG = std::uint64_t{0x40} << 56;  // a row's place is in ticks
inline constexpr std::int64_t TPQ = ptxtree::TICKS_PER_QUARTER;  // ticks a quarter note
inline constexpr std::int64_t STEP = 7200;       // file samples between the nodes added to a bending map
inline constexpr std::int64_t MAX_NODES = 256;   // the most nodes a bending map gains
inline constexpr std::int64_t ROW_TICKS = std::int64_t{1} << 39;    // a row's ticks stay below
inline constexpr std::int64_t NODE_BOUND = std::int64_t{1} << 40;   // a map node's place stays below
inline constexpr std::int64_t POINT_TICKS = std::int64_t{1} << 32;  // a breakpoint's ticks stay below

// (playlist name as stored, "samples", "ticks" or its tail in hex), one per audio playlist.
using Timebase = std::pair<Bytes, std::string>;
std::vector<Timebase> read(BytesView raw);

// The 0x1052 playlists of the 0x1054 named exactly `track`, in file order.
std::vector<ptxtree::Block*> lanes_of(const ptxtree::Tree& tree, BytesView track);

// Samples from the session start -> ticks from the session start.
using Ticks = std::function<std::int64_t(std::int64_t)>;

// A stretch map's run in ticks, its places counted from the clip's start (`places` its one
// place) and subdivided where the ticks bend.
Bytes ramp_map(BytesView d, std::int64_t origin, const std::vector<setelastic::Node>& nodes,
               const std::vector<std::int64_t>& places, const Ticks& ticks, const std::string& what);

struct Ask {
    Bytes track;
    Ticks ticks;
    std::optional<double> tps;  // ticks a sample at a constant tempo; none when the tempo changes
};
std::pair<Bytes, std::vector<std::string>> set_ticks(BytesView raw_in, const std::vector<Ask>& asks);

// The ticks function of a constant tempo: round(s × tps), halves to even; refuses a tps that is
// not finite.
Ticks constant(double tps);

int main(const std::vector<std::string>& argv);

}  // namespace settick
