#pragma once
// The bus path writer: the path records of the I/O setup (read field by field and rebuilt byte
// for byte), the two path lists that hold every path twice, and the adder of an internal bus
// (stereo, 5.1 or 7.1) with its sub-paths into both lists and the bus table; with the
// developer's command line.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"

namespace addbus {

using common::Bytes;
using common::BytesView;

// The one format whose repeated byte may differ from it: 7.1 (10) repeats as 14.
inline constexpr std::pair<unsigned, unsigned> FMT2{10, 14};

// The fields of a bus path record's run.
struct Fields {
    unsigned kind = 2;
    unsigned fmt = 0;
    Bytes name;
    std::vector<unsigned> ch;
    unsigned parent = 0xffff;  // as stored: ffff for none
    Bytes five;                // 5 bytes, carried
    Bytes id;                  // 12 bytes
    Bytes six;                 // 6 bytes, carried
    Bytes mid;                 // 18 bytes, carried
    std::optional<unsigned> fmt2;
    unsigned mark = 0;
};
// The fields of a bus record's run, each byte the layout fixes checked; the refusals begin with
// `what`.
Fields parse(BytesView r, const std::string& what);
// The run of a record: the exact inverse of parse.
Bytes build(const Fields& f);

// The path list 0x1022 and its two lists of record blocks (the tree's own), proved to agree.
struct Lists {
    ptxtree::Block* block = nullptr;
    std::vector<ptxtree::Block*> one, two;
};
Lists lists(const ptxtree::Tree& tree);

// A path of the first list.
struct Row {
    std::size_t place = 0;
    unsigned kind = 0, fmt = 0;
    Bytes name;
    std::vector<unsigned> ch;
    std::optional<unsigned> parent;
    Bytes id;
    std::optional<unsigned> mark;  // the byte of a bus record that parse takes
    bool operator==(const Row&) const = default;
};
std::vector<Row> rows(const std::vector<ptxtree::Block*>& one);
// The rows of a session file as stored.
std::vector<Row> read(BytesView raw);

// The suffixes of a 5.1 bus's paths and of a 7.1 bus's, the bus itself first.
extern const std::vector<Bytes> SUBS;
extern const std::vector<Bytes> SUBS71;

// One new path: its name, id, place and bus channel numbers.
struct NewPath {
    Bytes name;
    Bytes id;
    std::size_t place = 0;
    std::vector<unsigned> ch;
};
struct Result {
    Bytes name;
    std::size_t place = 0;
    Bytes id;
    std::vector<std::pair<Bytes, NewPath>> subs;  // by suffix, in layout order; "" the bus
    std::vector<std::string> log;
    const NewPath& sub(BytesView suffix) const;
};

// Adds an internal bus of the width "2", "5.1" or "7.1" after IN's last bus: the new session
// file and what was made, or a refusal with a sentence.
std::pair<Bytes, Result> add_bus(BytesView raw_in, BytesView name, std::string_view width);
// The same on a session held in memory, which then holds OUT and the tree read back from it; a
// refusal leaves it as it was.
Result add_bus(ptxtree::Held& s, BytesView name, std::string_view width);
std::pair<Bytes, Result> add_bus2(BytesView raw_in, BytesView name);
std::pair<Bytes, Result> add_bus51(BytesView raw_in, BytesView name = "5.1");
std::pair<Bytes, Result> add_bus71(BytesView raw_in, BytesView name = "7.1");
// Each (name, width) added as add_bus adds it, one after another, on one tree: the bytes add_bus
// gives each on the one before's, written once; the session held with the tree read back.
std::pair<ptxtree::Held, std::vector<Result>> add_buses(BytesView raw_in,
                                                      const std::vector<std::pair<Bytes, std::string>>& buses);

int main(const std::vector<std::string>& argv);

}  // namespace addbus
