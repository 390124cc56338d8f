#pragma once
// The automation writer: the lane run codec, finding a track's strip and its lanes, the mute,
// pan and volume lane writers and the automation modes (each a session tool step that reads
// its own result back), the layout checks against Pro Tools' own saves, and the developer's
// command line.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/session/stripvalues.hpp"

namespace setauto {

using common::Bytes;
using common::BytesView;

using stripvalues::EMPTY_LEN;
using stripvalues::TICK_BASE;
inline constexpr std::size_t MAX_POINTS = 30000;
inline constexpr std::array<std::pair<int, const char*>, 6> MODES = {
    {{0, "Off"}, {1, "Read"}, {2, "Touch"}, {3, "Latch"}, {4, "Write"}, {5, "Touch/Latch"}}};
// The name of a mode number; none for a number that is not a mode.
const char* mode_name(int mode);

// A planned lane: the value before the first breakpoint, and the breakpoints (place, value).
using Breakpoints = std::vector<std::pair<std::int64_t, int>>;
using Lane = std::pair<int, Breakpoints>;

// ---- the lane run ------------------------------------------------------------------------------

using stripvalues::lane_in_ticks;
Lane parse(BytesView d, const std::string& what);
Bytes build(BytesView empty, int init, const Breakpoints& pts);

// ---- strips and lanes ------------------------------------------------------------------------

// A track's strip as the writers see it: an audio or aux strip, or an instrument strip that
// holds its outputs itself.
struct StripRef {
    ptxtree::Block* block = nullptr;
    bool inst = false;
    // The block that holds the outputs.
    const ptxtree::Block& holder() const;
};
StripRef find(const ptxtree::Tree& tree, BytesView track);
// (the volume lane's run, the main output)
std::pair<ptxtree::Raw*, ptxtree::Block*> vol_lane(const StripRef& strip, const std::string& what);
// The first lane of each panner block of the main output.
std::vector<ptxtree::Block*> pan_lanes(const StripRef& strip);

// One knob's lane, or the knobs "pan" and "panr" of a track.
using Knobs = std::map<std::string, Lane>;
using PanSpec = std::variant<Lane, Knobs>;
// The same, held by the caller.
using PanRef = std::variant<const Lane*, const Knobs*>;
std::vector<std::tuple<std::string, int, Breakpoints>> pan_spec(const PanSpec& spec);
void put_pans(ptxtree::Tree& tree, const stripvalues::Places& F, const std::string& what, const PanSpec& spec,
              std::vector<std::string>& log);
void check_pans(const StripRef& strip, BytesView track, const PanSpec& spec);

// ---- the session tool steps ---------------------------------------------------------------------

using Result = std::pair<Bytes, std::vector<std::string>>;
struct LaneWant {
    Bytes track;
    int init = 0;
    Breakpoints pts;
};
Result set_volume(BytesView raw_in, const std::vector<LaneWant>& wants,
                  const std::optional<std::map<Bytes, PanSpec>>& pans = std::nullopt);
Result set_mute(BytesView raw_in, const std::vector<LaneWant>& wants);
struct PanWant {
    Bytes track;
    PanSpec spec;
};
Result set_pan(BytesView raw_in, const std::vector<PanWant>& wants);
// The same steps on a session held in memory: its tree edited and written anew, the lanes read
// back from the tree of the new bytes; the log lines. A refusal leaves the session as it was.
std::vector<std::string> set_volume(ptxtree::Held& s, const std::vector<LaneWant>& wants,
                                    const std::optional<std::map<Bytes, PanSpec>>& pans = std::nullopt);
// A volume lane held by the caller.
struct LaneRef {
    BytesView track;
    int init = 0;
    const Breakpoints* pts = nullptr;
};
// set_volume with the lanes and pans read where the caller holds them: no breakpoint is copied.
std::vector<std::string> set_volume(ptxtree::Held& s, const std::vector<LaneRef>& wants,
                                    const std::map<Bytes, PanRef>& pans);
std::vector<std::string> set_mute(ptxtree::Held& s, const std::vector<LaneWant>& wants);
std::vector<std::string> set_pan(ptxtree::Held& s, const std::vector<PanWant>& wants);
// The volume lane of the session's master fader, its last track, whose fader already holds
// init; one log line.
Result set_master_volume(BytesView raw_in, int init, const Breakpoints& pts);

// A strip's output slots: its main output, then its send slots 1 to 10.
std::vector<ptxtree::Block*> send_slots(const StripRef& strip);
// The level lane (tenths of a dB, -1440 to 120) and the mute lane (0 or 1) of the send in that
// slot of the track, the send already placed; positions are samples, or ticks where the lanes
// count in ticks. One log line per lane written.
Result set_send(BytesView raw_in, BytesView track, int slot_no, const std::optional<Lane>& vol,
                const std::optional<Lane>& mute, bool ticks = false);
// The four empty lanes of the send in that slot given the form Pro Tools holds on a tick-based
// track's send; a lane in that form already is kept. One log line.
Result send_in_ticks(BytesView raw_in, BytesView track, int slot_no);

struct Mode {
    Bytes track;
    int mode = 1;
    int trim = 0;
    bool operator==(const Mode&) const = default;
};
ptxtree::Raw* mode_run(const ptxtree::Block& strip, const std::string& what);
std::vector<Mode> read_modes(BytesView raw);
Result set_modes(BytesView raw_in, const std::vector<Mode>& wants);

// ---- reading and the layout checks ------------------------------------------------------------------

Lane read_volume(BytesView raw, BytesView track);
int check(const std::string& empty_file, const std::string& save);
int check_pan(const std::string& empty_file, const std::string& save);
int check_modes(const std::string& a_file, const std::string& b_file);

int main(const std::vector<std::string>& argv);

}  // namespace setauto
