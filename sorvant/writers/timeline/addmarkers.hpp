#pragma once
// The marker writer: memory locations (markers and selections) written into a session's
// location list (the top-level 0x2030) as copies of a stored 0x2077, with their colours, the
// ruler flag and their read-back; and the developer's command line around it.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"

namespace addmarkers {

using common::Bytes;
using common::BytesView;

// Colour number to (16-bit code, 7-byte colour record: 01, then red, green and blue as
// big-endian 16-bit values).
// The colour of a location whose colour is left unset: its record holds no colour.
inline constexpr int UNSET_COLOR = 14;
// The colour whose record (#ffb300) Pro Tools stores for a marker left unset: read back as
// no colour.
inline constexpr int UNSET_STORED_COLOR = 7;
// The longest marker name a session holds, in bytes of UTF-8.
inline constexpr std::size_t NAME_BYTES = 255;
inline const std::map<int, std::pair<int, std::string_view>> MARKER_COLORS = {
    {1, {2, std::string_view("\x01\x00\x66\x00\x00\x00\xff", 7)}},
    {2, {3, std::string_view("\x01\x00\x93\x00\x02\x00\xde", 7)}},
    {3, {5, std::string_view("\x01\x00\xff\x00\x7c\x00\xd6", 7)}},
    {4, {6, std::string_view("\x01\x00\xfb\x00\x35\x00\x8e", 7)}},
    {5, {8, std::string_view("\x01\x00\xe6\x00\x00\x00\x0e", 7)}},
    {6, {10, std::string_view("\x01\x00\xfd\x00\x72\x00\x27", 7)}},
    {7, {11, std::string_view("\x01\x00\xff\x00\xb3\x00\x00", 7)}},
    {8, {12, std::string_view("\x01\x00\xe0\x00\xe0\x00\x00", 7)}},
    {9, {13, std::string_view("\x01\x00\x8e\x00\xe8\x00\x02", 7)}},
    {10, {17, std::string_view("\x01\x00\x00\x00\xdb\x00\x32", 7)}},
    {11, {19, std::string_view("\x01\x00\x2c\x00\xe6\x00\xe4", 7)}},
    {12, {21, std::string_view("\x01\x00\x3f\x00\x9a\x00\xff", 7)}},
    {13, {23, std::string_view("\x01\x00\x3e\x00\x45\x00\xff", 7)}},
    {14, {11, std::string_view("\x01\xff\xff\xff\xff\xff\xff", 7)}},
    {15, {11, std::string_view("\x01\x00\x78\x00\x78\x00\x78", 7)}},
    {16, {11, std::string_view("\x01\x00\x00\x00\x00\x00\x00", 7)}},
};


// The kind bytes of a marker, a selection and a location of kind None (the project notes').
inline const Bytes HEAD("\x03\x01\x00\x00", 4);
inline const Bytes SEL("\x03\x02\x00\x00", 4);
inline const Bytes NOTE_KIND("\x23\x00\x00\x00", 4);
// The copied stretches of the first run, and the second run without a comment.
inline constexpr std::size_t PRE = 50;
inline constexpr std::size_t MID = 49;
inline constexpr std::size_t RUN_2 = 51;
// The content types of a record's child blocks after its 0x2506 blocks.
inline constexpr std::array<int, 3> REST = {0x4826, 0x4826, 0x4827};
// How many GUIDs a new location tries before the writer gives up.
inline constexpr std::uint32_t GUID_TRIES = 1u << 16;

// One 0x2077 as read: the first run's number, name, START and END, the GUID of the second run,
// both runs, the offset of START in the first run and the number of 0x2506 blocks.
struct Marker {
    int number = 0;
    Bytes name;
    std::uint64_t start = 0, end = 0;
    Bytes guid;
    Bytes first, second;
    std::size_t q = 0;
    int t = 0;
};
// A marker or selection; `what` heads the refusals ("IN", "the template", "the session").
Marker read_marker(const ptxtree::Block& b, const std::string& what);
// The 0x2030 and its 0x2077 blocks; a list that holds none has its 12-byte run split into a
// 4-byte and an 8-byte run, between which new records go.
std::pair<ptxtree::Block*, std::vector<ptxtree::Block*>> markers_of(ptxtree::Tree& tree);
// The run of the first 0x251c of 0x2519 > 0x251b; byte 6 tells whether the session holds a marker.
ptxtree::Raw* ruler_flag(const ptxtree::Tree& tree);
// The number of child blocks of the top-level 0x2624: the session's tracks of every kind.
int track_count(const ptxtree::Tree& tree);

struct Listed {
    int number = 0;
    Bytes name;
    std::uint64_t start = 0, end = 0;
    bool operator==(const Listed&) const = default;
};
// Every marker and selection of a session file as stored, in list order.
std::vector<Listed> read_markers(BytesView raw);
// (number, colour 1 to 16 or none) of every marker and selection, in list order.
std::vector<std::pair<int, std::optional<int>>> read_colors(BytesView raw);

// A wanted location: a marker where end equals start, else a selection.
struct Want {
    Bytes name;
    std::int64_t start = 0;
    std::optional<std::int64_t> end;
    std::optional<std::int64_t> color;
};
struct Made {
    int number = 0;
    Bytes name;
    std::uint64_t start = 0;
    Bytes guid;
};
struct Result {
    Bytes bytes;
    std::vector<std::string> log;
    std::vector<Made> made;
};
// A version-4 GUID from the first 16 bytes of SHA-256 of the seed and a counter: the first of
// `tries` that holds no 0x5a, is not in `used` and is not the template's `own`; refuses "no free
// GUID for WHAT after N tries" when none is left.
Bytes hashed_guid(const Bytes& seed, const std::set<Bytes>& used, BytesView own, std::uint32_t tries, const std::string& what);
// A new location's GUID from IN's digest, the want's name and start and a counter: the first
// of `tries` that holds no 0x5a, is not in `used` and is not the template's `own`; refuses when
// none is left.
Bytes invent_guid(BytesView digest, const Want& w, const std::set<Bytes>& used, BytesView own,
                  std::uint32_t tries = GUID_TRIES);
// The session file (stored bytes) with the wanted locations appended to its location list.
Result add_markers(BytesView raw_in, const std::vector<Want>& wants);

// One command-line operand NAME@SAMPLE[-END][:cN]; refuses any other.
Want parse_operand(const std::string& a);

int main(const std::vector<std::string>& argv);

}  // namespace addmarkers
