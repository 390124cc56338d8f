#pragma once
// The MIDI clip list (0x2634) and the MIDI placements (0x1058) of a session read as stored,
// and the command that prints them field by field.
#include <cstdint>
#include <string>
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"

namespace midiclips {

using common::Bytes;
using common::BytesView;

inline constexpr std::int64_t ZERO = ptxtree::TICK_ORIGIN;

// A width nibble allows values of up to 15 bytes: they are held whole.
using Wide = unsigned __int128;

// One 0x2628 record run: the name, A, the three flag bytes and the byte after them, the four
// values their widths name, and what follows (the fixed bytes and the GUID).
struct Record {
    Bytes name;
    unsigned a = 0;
    unsigned f[3] = {0, 0, 0};
    unsigned skip = 0;
    Wide offset = 0, length = 0, start = 0, fourth = 0;
    Bytes tail;
    // Filled by clips: the place of the clip's chunk, and the 0x2633's parts after its first two.
    std::uint32_t chunk = 0;
    std::size_t extra = 0;
};

struct Placement {
    Bytes body;  // the 0x104f's run
    std::size_t np = 0, nq = 0;  // parts of the 0x1056 and of its first part
};
struct Playlist {
    Bytes name;
    std::uint32_t cnt = 0;
    std::vector<Placement> got;
};

// The first top-level block of the content type; a common::Fault when there is none.
ptxtree::Block* top(const ptxtree::Tree& tree, int ctype);
// A record run read by the widths of its flag bytes; a common::Fault on a run too short for
// its name and the five bytes after it.
Record parse_record(BytesView r);
// Every 0x2633 of the first 0x2634, in stored order.
std::vector<Record> clips(const ptxtree::Tree& tree);
// Every 0x1057 of the first 0x1058 with its placements, in stored order.
std::vector<Playlist> places(const ptxtree::Tree& tree);

// A wide value in decimal, with its sign.
std::string decimal(__int128 v);

// midiclips FILE ...; the exit status.
int main(const std::vector<std::string>& argv);

}  // namespace midiclips
