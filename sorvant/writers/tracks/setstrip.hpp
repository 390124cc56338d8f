#pragma once
// The strip attribute writer: solo, solo safe, inactive, hidden, colour, height and comment of
// a session's audio tracks, written in place into the runs that hold them; its tables of Pro
// Tools' track heights and 69 track colours; and the developer's command line around it.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "common/ptheights.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/session/trackrows.hpp"

namespace setstrip {

using common::Bytes;
using common::BytesView;

// Pixel height to height name, in this order.
inline constexpr std::array<std::pair<int, std::string_view>, 6> HEIGHT_PX = {{
    {16, "micro"}, {23, "mini"}, {43, "small"}, {97, "medium"}, {192, "large"}, {300, "jumbo"}}};

// Colour number k is entry k - 1: (red, green, blue).
inline constexpr std::array<std::array<int, 3>, 69> PALETTE = {{
    {44, 0, 252},   {86, 0, 252},   {136, 0, 252},  {191, 0, 252},  {190, 0, 192},  {189, 0, 136},
    {189, 0, 84},   {188, 0, 13},   {189, 30, 13},  {189, 82, 14},  {190, 137, 17}, {192, 197, 20},
    {137, 197, 17}, {87, 198, 16},  {46, 198, 15},  {28, 198, 14},  {30, 198, 84},  {32, 196, 136},
    {35, 195, 193}, {39, 193, 253}, {33, 132, 252}, {28, 74, 252},  {25, 0, 252},   {30, 0, 163},
    {55, 0, 163},   {85, 0, 163},   {116, 0, 164},  {124, 0, 137},  {123, 0, 102},  {122, 0, 70},
    {122, 0, 11},   {122, 18, 11},  {122, 49, 12},  {123, 81, 13},  {137, 128, 16}, {102, 128, 14},
    {72, 128, 13},  {45, 128, 12},  {24, 128, 12},  {21, 128, 51},  {22, 127, 81},  {26, 140, 126},
    {29, 141, 164}, {25, 105, 164}, {22, 70, 163},  {20, 35, 163},  {20, 0, 95},    {33, 0, 95},
    {49, 0, 95},    {65, 0, 95},    {75, 0, 87},    {71, 0, 66},    {71, 0, 49},    {71, 0, 11},
    {71, 12, 11},   {71, 28, 11},   {71, 44, 12},   {87, 77, 15},   {66, 74, 12},   {50, 74, 12},
    {35, 74, 12},   {21, 75, 11},   {15, 74, 29},   {15, 74, 44},   {20, 89, 76},   {22, 89, 95},
    {20, 71, 95},   {19, 53, 95},   {17, 34, 95}}};


// The stored value of a track with no colour.
inline constexpr int NO_COLOR = -2;
// The words a wanted change may name, in the order they are written and listed.
inline constexpr std::array<std::string_view, 6> WORDS = {"solo", "safe", "inactive", "hidden", "color", "height"};

// What a session stores for each height.
using Height = common::PtHeight;
inline constexpr const std::array<Height, 6>& HEIGHTS = common::PT_HEIGHTS;

// The colour number of an RGB triple, and whether the palette holds it exactly; of equally
// near colours the lowest number.
std::pair<int, bool> nearest_color(const std::array<int, 3>& rgb);
// Colour number (1 to 69) to stored value, and back (none for NO_COLOR); both refuse others.
int color_stored(int n);
std::optional<int> color_number(int v);

// ---- places in raw runs ------------------------------------------------------------------------

// A little-endian integer of 1 (unsigned), 2 or 4 (signed) bytes at a fixed place of a raw run.
class Field {
public:
    Field(ptxtree::Raw* raw, std::size_t off, std::size_t size = 1, std::string what = {});
    std::int64_t get() const;
    void put(std::int64_t v) const;
    const std::string& what() const { return what_; }

private:
    ptxtree::Raw* raw_;
    std::size_t off_, size_;
    std::string what_;
};
// A run of bytes, as they are, at a fixed place of a raw run.
class ByteField {
public:
    ByteField(ptxtree::Raw* raw, std::size_t off, std::size_t size, std::string what = {});
    Bytes get() const;
    void put(BytesView d) const;

private:
    ptxtree::Raw* raw_;
    std::size_t off_, size_;
    std::string what_;
};

// ---- strips --------------------------------------------------------------------------------------

// Every place of one track's strip state, key by key; within a key in the order they are
// read and written.
struct Places {
    std::string what;
    std::vector<Field> solo, safe, active, inactive, number, shown, hiddenflag, selected, color, h_px, h_2;
    std::vector<ByteField> h_d;
    ptxtree::Raw* comment_run = nullptr;
    std::vector<Field> h_3;
};

struct State {
    bool solo = false, safe = false, inactive = false, hidden = false;
    std::optional<int> color;
    std::string height;
    std::string comment;
    bool operator==(const State&) const = default;
};

// The words of one wanted change; an absent word is left as the track has it.
struct Words {
    std::optional<bool> solo, safe, inactive, hidden;
    std::optional<std::optional<int>> color;
    std::optional<std::string> height;
    std::optional<std::string> comment;
};
struct Want {
    Bytes name;
    Words words;
};

// A session's audio strips found and checked, with every place of every track.
class Strips {
public:
    explicit Strips(BytesView raw_in);
    Strips(const Strips&) = delete;
    Strips& operator=(const Strips&) = delete;

    Bytes plain;
    std::unique_ptr<ptxtree::Tree> tree;
    std::unique_ptr<trackrows::Small> S;
    std::vector<Bytes> names;
    std::vector<std::size_t> head_q;
    std::optional<Field> sel201f;
    std::vector<Places> t;
    std::int64_t grew = 0;

    // The one value places that must agree hold, among lo to hi.
    std::int64_t same(const std::vector<Field>& fields, std::int64_t lo, std::int64_t hi) const;
    State state(std::size_t i) const;
    // The wants written into the tree in place; the log. One call per object.
    std::vector<std::string> apply(const std::vector<Want>& wants);
};

struct Entry {
    Bytes name;
    int width = 1;
    State state;
};
// The session file (stored bytes) with the wanted strip changes, and the log.
std::pair<Bytes, std::vector<std::string>> set_strips(BytesView raw_in, const std::vector<Want>& wants);
// The strip state of every track of a session file, in track order.
std::vector<Entry> read_strips(BytesView raw);

// One command-line operand TRACK=WORD:VALUE[,...]; std::invalid_argument with the sentence.
Want parse_want(const std::string& a);
// The account's line of track i (from 0).
std::string line(std::size_t i, BytesView name, int width, const State& s);

int main(const std::vector<std::string>& argv);

}  // namespace setstrip
