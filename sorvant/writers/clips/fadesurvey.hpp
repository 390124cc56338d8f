#pragma once
// Lenient readers of the fade list (0x2630 > 0x262f) and of the lanes
// (0x1054 > 0x1052 > 0x1050 > 0x104f), and the fade survey printout built on them.
#include <cstdint>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.hpp"
#include "sorvant/session/clipsurvey.hpp"
#include "container/ptxtree.hpp"

namespace fadesurvey {

using clipsurvey::Wide;
using common::Bytes;
using common::BytesView;
using ptxtree::Block;
using ptxtree::Raw;
using ptxtree::Tree;

// Fade kind and slope codes to names.
extern const std::map<int, std::string> KIND;
extern const std::map<int, std::string> SLOPE;

// A shape: its type byte and its signed 16-bit value.
struct Shape {
    int type = 0;
    int value = 0;
    bool operator==(const Shape&) const = default;
};

// One fade record as read. `raw` and `ok` are always there; head, pre, total and rest for a
// body of 9 bytes or more; the fields after them only when ok: a rest of exactly 22 bytes,
// read leniently, or a fade in or fade out as the fade writer reads it (its `b` empty).
struct Fade {
    std::string raw;  // hex text of the whole body
    bool ok = false;
    std::optional<std::string> head;  // hex text of bytes 0..7
    std::optional<Wide> pre;
    std::optional<Wide> total;
    std::optional<std::string> rest;  // hex text from the end of total on
    std::optional<int> kind;
    std::optional<int> slope;
    std::optional<std::string> a;  // 10 bytes (4 of a fade in), hex text
    std::optional<Shape> out_shape;
    std::optional<std::string> b;  // 4 bytes (none of a fade in or out), hex text
    std::optional<Shape> in_shape;
};

// One clip reference of a lane row.
struct Row {
    unsigned what = 0;       // byte 15 of the reference: 3 in clip rows, 1 or 3 in fade rows
    std::uint32_t num = 0;   // the clip's or the fade's place in its list
    std::uint64_t start = 0; // the row's place on the track, in samples
    std::string hx;          // hex text of the reference's first run
    std::string tail;        // hex text of the row's own runs, joined: 00... a clip, 01... a fade
};

struct Lane {
    std::string name;  // the lane's name through clipsurvey::txt
    std::vector<Row> rows;
};

// The data of the block's own raw runs, joined; child blocks add nothing.
Bytes body(const Block* block);
// The lengths of a record's body as decode reads them, and the bytes after them; both lengths
// only for a body of 9 bytes or more. Never fails.
struct Lengths {
    std::optional<Wide> pre;
    std::optional<Wide> total;
    BytesView rest;
};
Lengths lengths(BytesView d);
// Never fails.
Fade decode(BytesView d);
// One reading per fade record, over every top-level fade list in file order. Never fails.
std::vector<Fade> fades(const Tree& tree);
// One reading per lane of every lane list, in file order. A lane or clip reference too
// short for the fields read fails with common::Fault.
std::vector<Lane> lanes(const Tree& tree);
// The fade records (0x262f) of the fade lists in order, undecoded; one lane (0x1052) as lanes reads it.
std::vector<const Block*> records(const Tree& tree);
Lane lane_of(const Block* lane);
// The rows of one lane as lane_of reads them, without their bytes' text; fails where it fails.
std::vector<Row> places_of(const Block* lane);

// The survey: `fadesurvey FILE.zud [FILE.zud ...] [--brief] [--max N]`. Returns 2 after
// the usage text, 1 when a file could not be read, else 0.
int main(const std::vector<std::string>& argv, std::ostream& out = std::cout);

}  // namespace fadesurvey
