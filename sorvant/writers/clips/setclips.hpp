#pragma once
// The clip state writer: the mute, lock and colour of clip placements (the 35-byte run of a
// lane row's 0x104f, on a track's own playlist or an alternate one) and clip gains (the session's gain table 0x2637 and the gain index of a
// clip record 0x2628), edited in place, checked, read back, and the developer's command line.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/session/trackrows.hpp"
#include "sorvant/playback/cgenv.hpp"

namespace setclips {

using common::Bytes;
using common::BytesView;
using ptxtree::Block;
using ptxtree::Raw;

// The clip placement run and its fields.
inline constexpr std::size_t RUN_104F = 35;
inline constexpr std::size_t AT_MUTE = 0;
inline constexpr std::size_t AT_EDITLOCK = 1;
inline constexpr std::size_t AT_NUMBER = 2;
inline constexpr std::size_t AT_START = 7;
inline constexpr std::size_t AT_COLOR = 16;
inline constexpr std::size_t AT_LOCK = 30;
// The gain index of a clip that names no entry.
inline constexpr std::uint32_t NO_GAIN = 0xffffffffu;
// The first 18 bytes of a constant gain entry.
extern const Bytes GAIN_HEAD;

// A decoded gain table entry: k points; a constant (k of 0 or 1) holds frame and db, a line
// its points.
struct Entry {
    std::uint32_t k = 0;
    std::uint64_t frame = 0;
    double db = 0.0;
    std::vector<std::pair<std::uint32_t, float>> points;
};

// A clip placement of a track: its start, the clip it shows, its run (edited in place) and
// the channel of the track whose lane holds it.
struct Placement {
    std::uint64_t start = 0;
    std::uint32_t number = 0;
    Raw* run = nullptr;
    int channel = 0;
};

// Where a clip record's gain index lies: its last run and the offset in it.
struct GainField {
    Raw* run = nullptr;
    std::size_t at = 0;
};

// The states asked for one clip placement; an absent state is left as it is. A place names
// its track, or the alternate playlist that holds it.
struct Wanted {
    std::optional<bool> mute;
    std::optional<bool> lock;
    std::optional<int> color;
};
struct Place {
    Bytes track;
    std::int64_t start = 0;
    Wanted want;
};
// A clip's gain: a constant in dB or a line of (sample from the clip's start, dB).
using Gain = std::variant<double, cgenv::Line>;
struct GainWant {
    Bytes clip;
    Gain gain;
    std::int64_t src = 0;  // the first frame of the clip's file that the clip plays
};

// Read-back rows.
struct Row {
    Bytes track;
    std::uint64_t start = 0;
    bool muted = false;
    bool locked = false;
    bool operator==(const Row&) const = default;
};
// A clip record's gain: one value (rounded to 4 places), or a line's file points (dB rounded
// to 3 places).
struct GainRow {
    Bytes name;
    std::variant<double, std::vector<std::pair<std::uint32_t, double>>> value;
    bool operator==(const GainRow&) const = default;
};
struct ColorRow {
    Bytes track;
    std::uint64_t start = 0;
    int color = -2;
    bool operator==(const ColorRow&) const = default;
};
using State = std::pair<std::vector<Row>, std::vector<GainRow>>;

// One session loaded for one run of the writer: proved rewritable, its audio tracks, clip
// records and gain table read. Edits change the tree's runs in place.
class Clips {
public:
    explicit Clips(BytesView raw_in);
    // The same of a session's plain bytes handed over: taken once loaded, the caller's still
    // where the load refuses.
    struct Plain {};
    Clips(Plain, Bytes&& plain_in);
    Clips(const Clips&) = delete;
    Clips& operator=(const Clips&) = delete;

    std::vector<Entry> read_table() const;
    // The clip placements of playlist i (fade rows passed over): channel 0's in lane order,
    // then 1's.
    std::vector<Placement> placements(std::size_t i) const;
    // The gain fields of a mono clip NAME, or of a stereo clip's NAME.L and NAME.R.
    std::vector<GainField> gain_fields(BytesView name) const;
    // Sets mutes and locks, then colours, then gains; the log lines.
    std::vector<std::string> apply(const std::vector<Place>& places, const std::vector<GainWant>& gains);
    // Each playlist's placements, once read: a reader of both state() and colors() reads them once.
    using Placed = std::vector<std::optional<std::vector<Placement>>>;
    // What the tree holds, on an object no edit has touched.
    State state() const;
    State state(Placed& placed) const;
    // Room for the rows of state() and colors(): the parts of the playlists' first lanes.
    std::size_t rows_room() const;
    // The colour of each clip placement, the same on every channel of a clip.
    std::vector<ColorRow> colors() const;
    std::vector<ColorRow> colors(Placed& placed) const;

    Bytes plain;
    ptxtree::TreePtr tree;  // views `plain`
    std::unique_ptr<trackrows::Small> S;
    std::vector<Bytes> names;
    // The playlists by name, each with its lanes (0x1052, one a channel): every audio track's
    // own in track order, then the alternate playlists in the session's order.
    std::vector<std::pair<Bytes, std::vector<Block*>>> playlists;
    std::map<Bytes, std::vector<Block*>> records;
    std::vector<std::pair<Bytes, Block*>> order;
    Raw* table = nullptr;
    std::vector<Entry> entries;
    std::size_t added_bytes = 0;
};

// The raw runs among a block's parts, in order.
std::vector<Raw*> raws(const Block& b);

// The clip state step: the new file bytes and the log.
std::pair<Bytes, std::vector<std::string>> set_clips(BytesView raw_in, const std::vector<Place>& places,
                                                     const std::vector<GainWant>& gains);
State read_clips(BytesView raw);
std::vector<ColorRow> read_colors(BytesView raw);

// setclips IN.zud OUT.zud [TRACK@POS=mute|lock ...] [--gain CLIP=DB@SRC ...] [--manifest FILE]
// setclips --read IN.zud
int main(const std::vector<std::string>& argv);

}  // namespace setclips
