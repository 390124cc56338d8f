#pragma once
// Where an audio strip holds its fader, pan and right pan (twice in the main output's level
// record and once as a lane's resting value), their value codec, and the settings text that
// states them.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "common/text.hpp"
#include "container/ptxtree.hpp"

namespace stripvalues {

using common::Bytes;
using common::BytesView;

inline constexpr std::size_t RUN_1029 = 279;
inline constexpr std::size_t RUN_260A = 30;
inline constexpr std::size_t LANE_AT = 26;
inline constexpr std::size_t LANE_COUNT_AT = 16;
// An automation lane's run holding no breakpoint, and the eight bytes at 18 of a lane whose
// places are in ticks.
inline constexpr std::size_t EMPTY_LEN = 30;
inline const Bytes TICK_BASE("\x00\x10\xa5\xd4\xe8\x00\x00\x00", 8);
// Whether a lane's run places its breakpoints in ticks.
inline bool lane_in_ticks(BytesView d) { return d.size() >= 10 && d[8] == 1 && d[9] == 0; }
inline constexpr std::array<int, 9> SHAPE_260D = {0x1029, 0x260e, 0x260a, 0x260a, 0x260a,
                                                  0x260c, 0x260c, 0x260a, 0x485a};
inline constexpr std::size_t PANNER_LANES = 14;
inline constexpr std::pair<std::size_t, std::size_t> VOL_AT{1, 87};
inline constexpr std::pair<std::size_t, std::size_t> PAN_AT{13, 99};
inline constexpr std::pair<std::size_t, std::size_t> PANR_AT{41, 127};
inline constexpr int VOL_CAP = 60;
inline constexpr std::size_t VOL_OVER_AT = 74;
inline constexpr int VOL_MAX = 120;
inline constexpr int VOL_MIN = -1200;
inline constexpr int BOTTOM = -1440;  // minus infinity

// "-inf" at BOTTOM, else "%+.1f dB".
inline std::string fmt_vol(int t) { return t == BOTTOM ? std::string("-inf") : common::cfmt("%+.1f dB", t / 10.0); }

// The runs of one strip's main output that hold its values: the level record ("rec") and the
// lanes "vol", "pan" and "panr" (null where left out). The tree's own runs.
struct Places {
    ptxtree::Raw* rec = nullptr;
    ptxtree::Raw* vol = nullptr;
    ptxtree::Raw* pan = nullptr;
    ptxtree::Raw* panr = nullptr;
    bool automated = false;  // a lane holds breakpoints (read only where that was allowed)
    ptxtree::Raw* lane(std::string_view key) const;
};

// The places of the main output held by `holder` (an audio strip's 0x261b, or an instrument
// strip itself); `only` names the lanes to examine and return (all when absent). A lane that
// holds breakpoints is refused unless `automated_ok`, which only readers pass: its resting
// value is then the value before its first breakpoint.
Places fields_of(const ptxtree::Block& holder, const std::string& what,
                 const std::optional<std::vector<std::string>>& only = std::nullopt, bool automated_ok = false);
// The same for a strip whose first part holds its main output.
Places strip_fields(const ptxtree::Block& strip, const std::string& what,
                    const std::optional<std::vector<std::string>>& only = std::nullopt, bool automated_ok = false);
int read_value(const Places& places, std::string_view key, const std::string& what, bool fresh_stereo_ok = false);
void write_value(const Places& places, std::string_view key, int v);
// (fader, pan, right pan) of a strip of that width.
std::tuple<int, int, int> strip_state(const ptxtree::Block& strip, int width, const std::string& what,
                                      bool automated_ok = false);

// A track's wanted values, in the order given: "vol", "pan", "panl", "panr" (others are
// carried and written as nothing).
using Settings = std::vector<std::pair<std::string, int>>;
// vol:DB,pan:P,panl:P,panr:P; std::invalid_argument with a sentence for a bad text.
Settings parse_settings(std::string_view text);

}  // namespace stripvalues
