#pragma once
// The mix group writer: the group list 0x202b (the groups stored twice, <ALL> first), read
// strictly, and mix groups written into a session holding only <ALL>; the track list in display
// order; and the developer's command line.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"

namespace setgroups {

using common::Bytes;
using common::BytesView;

// A letter's attribute byte (of the 62) and its bit of the bits word, and its name.
struct Attr {
    char letter;
    int byte;
    int bit;
    const char* name;
};
inline constexpr std::array<Attr, 4> ATTR{{{'v', 0, 15, "Main Volume"},
                                          {'m', 1, 16, "Mute"},
                                          {'s', 7, 3, "Solos"},
                                          {'a', 8, 4, "Automation Mode"}}};
inline constexpr std::size_t ATTR_BYTES = 62;
inline constexpr std::uint32_t ALL_NUM = 0xffffffff;
inline constexpr std::size_t MAX_GROUPS = 104;

struct Group {
    Bytes name;
    std::uint32_t num = 0;
    Bytes active;
    std::vector<std::uint16_t> members;
    std::uint32_t bits = 0;
    std::optional<std::uint16_t> vca;
    std::vector<int> attrs;
    Bytes raw;  // the 62 attribute bytes
};
Group parse_group(const ptxtree::Block& g, const std::string& what);
struct List {
    ptxtree::Block* block = nullptr;
    std::size_t n = 0;
    std::vector<Group> groups;  // the first copy, <ALL> first
};
List find(const ptxtree::Tree& tree);
std::vector<Group> read_groups(BytesView raw);

// (kind, name) of every track in display order.
std::vector<std::pair<unsigned, Bytes>> read_tracks(const ptxtree::Tree& tree);

struct Want {
    Bytes name;
    std::vector<Bytes> members;
    std::string attrs;
    std::optional<Bytes> vca;
};
// Writes a VCA master's side of its assignment: the group's name and number into its strip.
using Assign = std::function<void(ptxtree::Block& strip, BytesView group, int number, const std::string& what)>;
// The groups, numbered 1, 2, ... in order, written into both copies of the list after <ALL>;
// a group with a VCA master has it assigned through `assign`. The new file and one log line
// per group; the file is read back before it is given.
std::pair<Bytes, std::vector<std::string>> set_groups(BytesView raw_in, const std::vector<Want>& wants,
                                                      const Assign& assign = {});

// One group argument "NAME=TRACK,TRACK[,...][:ATTRS][@VCA]".
Want parse_want(const std::string& arg);

int main(const std::vector<std::string>& argv);

}  // namespace setgroups
