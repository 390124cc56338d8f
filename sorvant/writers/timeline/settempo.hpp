#pragma once
// The tempo and meter maps of a session: the Tempo (0x2028) and Meter (0x2029) contents, each
// held twice, read into events and built again byte for byte; the session tool step that
// rewrites both copies of each map, the reader that requires the copies to agree, and the
// developer's command line.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"

namespace settempo {

using common::Bytes;
using common::BytesView;

inline constexpr std::int64_t TPQ = 960000;               // ticks a quarter note
inline constexpr std::int64_t ORIGIN = ptxtree::TICK_ORIGIN;   // the stored place of the session start
inline constexpr std::size_t ENTRY = 61;                  // bytes of a tempo entry
inline constexpr std::size_t TAIL = 17;                   // bytes of the tempo content's tail

struct Tempo {
    std::int64_t tick = 0;
    double bpm = 0;
    bool operator==(const Tempo&) const = default;
};
struct Meter {
    std::int64_t tick = 0;
    std::int64_t bar = 1, num = 4, den = 4;
    int click = 3;  // 3 a quarter note, 4 an eighth
    bool operator==(const Meter&) const = default;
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

std::vector<Tempo> parse_tempo(BytesView d);
Bytes build_tempo(BytesView old, const std::vector<Tempo>& pts);
std::vector<Meter> parse_meter(BytesView d);
Bytes build_meter(const std::vector<Meter>& meters);

int click_for(std::int64_t den);

// Both copies of each map given rewritten (none leaves a map as it is), proved by reading OUT
// back. The tempo line is logged first.
std::pair<Bytes, std::vector<std::string>> set_maps(BytesView raw_in, const std::optional<std::vector<Tempo>>& tempo,
                                                    const std::optional<std::vector<Meter>>& meters);
std::pair<std::vector<Tempo>, std::vector<Meter>> read_maps(BytesView raw);

// The session's sample rate, the last eight bytes of its Tempo content's tail.
double sample_rate(BytesView raw);

// A decimal floating-point number, blanks around it allowed (inf and nan included); none
// for any other text.
std::optional<double> read_double(const std::string& s);

int main(const std::vector<std::string>& argv);

}  // namespace settempo
