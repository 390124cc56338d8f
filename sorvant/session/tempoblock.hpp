#pragma once
// The Tempo (0x2028) content of a session: its events read, and the session's sample rate at
// the end of its tail; and the finding of the blocks whose content begins with a name.
#include <cstdint>
#include <memory>
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"

namespace tempoblock {

using common::Bytes;
using common::BytesView;

inline constexpr std::int64_t TPQ = ptxtree::TICKS_PER_QUARTER;  // ticks a quarter note
inline constexpr std::int64_t ORIGIN = ptxtree::TICK_ORIGIN;   // the stored place of the session start
inline constexpr std::size_t ENTRY = 61;                  // bytes of a tempo entry
inline constexpr std::size_t TAIL = 17;                   // bytes of the tempo content's tail
inline const Bytes TEMPO_HEAD("Tempo\x02\x00", 7);

struct Tempo {
    std::int64_t tick = 0;
    double bpm = 0;
    bool operator==(const Tempo&) const = default;
};

// A block of one content type whose content begins with a name: its content as a run (the
// tree's own when the block is that one run, else a copy for reading), the content types of
// the blocks around it, outermost first, and whether it is whole.
struct Found {
    ptxtree::Raw* run = nullptr;
    std::shared_ptr<ptxtree::Raw> copy;  // holds the run when not whole
    std::vector<int> chain;
    bool whole = false;
};

// The bytes of parts as they lie in the file, nested blocks put together again with headers in
// the session's byte order.
Bytes flat(const ptxtree::Tree& tree, const ptxtree::Parts& parts);
std::vector<Found> blocks(const ptxtree::Tree& tree, int ctype, BytesView name);

// The little-endian word at o of a map content; refuses where the content ends before it.
std::uint32_t le32_at(BytesView d, std::size_t o);

std::vector<Tempo> parse_tempo(BytesView d);

// The session's sample rate, the last eight bytes of its Tempo content's tail.
double sample_rate(BytesView raw);

}  // namespace tempoblock
