#pragma once
// The MIDI and instrument strip fields, and the MIDI and instrument track writer: its templates and their rewrites,
// the adder with its offset index upkeep, the track listing and the addmidi tool.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/blocks.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/session/templatelib.hpp"
#include "sorvant/session/tracklists.hpp"

namespace addmidi {

using common::Bytes;
using common::BytesView;
using ptxtree::Block;
using ptxtree::Raw;
using ptxtree::Tree;

// The track lists (sorvant/session/tracklists.hpp).
using tracklists::STRIP_OF;
using tracklists::KIND_NAME;
using tracklists::ORDER;
using tracklists::Track;
using tracklists::Lists;
using tracklists::drop_flags;
using tracklists::check_new_name;
using tracklists::join_all_group;

// The most MIDI and instrument tracks a session may hold once one is added.
inline constexpr int MAX_MIDI = 200;
// Whether a session that holds m MIDI and instrument tracks takes one more.
constexpr bool takes_midi(long long m) { return m < MAX_MIDI; }
// Where an instrument strip's 235-byte run holds the u16 count before its ten GUIDs.
inline constexpr std::size_t GUID_AT = 36;
// The parts of an instrument strip (0x2621): a block by its content type, a run by its length.
extern const std::vector<int> INST_SHAPE;

// ---- MIDI and instrument strip fields ------------------------------------------------------------

// The runs of a MIDI strip (0x2620) or an instrument strip (0x2621) that hold one track's
// fields; the strip's own objects. A MIDI strip has no width, cnt, guids or b2627.
struct StripParts {
    Block* b2619 = nullptr;
    Raw* place = nullptr;  // MIDI: the 13-byte run
    Raw* tail = nullptr;   // MIDI: the 23-byte run
    Raw* width = nullptr;  // instrument: the 4-byte run
    Raw* cnt = nullptr;    // instrument: the 63-byte run
    Raw* guids = nullptr;  // instrument: the 235-byte run
    Block* b2627 = nullptr;
    Raw* f1 = nullptr;
    Raw* f2 = nullptr;
    Raw* idx = nullptr;
};
StripParts strip_parts(Block* strip, const std::string& what);
StripParts inst_parts(Block* strip, const std::string& what);

// An instrument track's mix: fader in tenths of a dB, the pan of a mono track, the knobs of a
// stereo one, a mute; and a program for either kind of track (which the adder writes).
struct Mix {
    std::optional<int> vol{}, pan{}, panl{}, panr{}, patch{};
    bool mute = false;
    bool empty() const { return !vol && !pan && !panl && !panr && !patch && !mute; }
};
// Writes the mix into an instrument strip of width 1 or 2 (the keys of the other width, and
// patch, passed over).
void set_inst_mix(Block* strip, int width, const Mix& mix, const std::string& what);
// (fader, pan or left knob, right knob, muted) of an instrument strip.
std::tuple<int, int, int, bool> inst_mix(Block* strip, int width, const std::string& what);

// The patch: program 0..127 into a strip with none; the program read back, none when the
// strip has none or its 0x2611 is not of the form taught.
void set_patch(Block* strip, int prog, const std::string& what);
std::optional<int> read_patch(Block* strip);
// The MIDI mute of an unmuted MIDI strip set; whether a strip is muted, none when its 0x2611 is
// not of the form taught.
void set_midi_mute(Block* strip, const std::string& what);
std::optional<bool> midi_muted(Block* strip);
// The MIDI volume and pan (0..127 each) the strip sends when playback starts; none when its
// 0x2611 is not of the form taught or either byte is 128 or more.
struct MidiLevel {
    int volume = 0, pan = 0;
    bool operator==(const MidiLevel&) const = default;
};
std::optional<MidiLevel> midi_level(Block* strip);
// The same of the strip a new MIDI track (inst_width 0) or instrument track of inst_width 1 or
// 2 channels is made from.
std::optional<MidiLevel> new_level(int inst_width);

// ---- templates and their rewrites ------------------------------------------------------------------

// A template decoded afresh: the name-list entry, the six blocks 0x251a, 0x251a, 0x1057,
// 0x210b, the strip, 0x2589 (the caller's to edit), the label of its save and its strip's
// place among the MIDI and instrument tracks.
struct Template {
    Bytes entry;
    templatelib::Blocks blocks;
    std::string source;
    int ordinal = 0;
};
Template template_();
// The stereo instrument template for width 2, the mono one for any other width.
Template inst_template(int width);

// A 0x1057 playlist: its name, whether it is tick-based, its id.
struct Playlist {
    Bytes name;
    bool ticks = false;
    Bytes pid;
};
Playlist read_1057(Block* b, const std::string& what);

// A new track's values.
struct Values {
    Bytes name;
    Bytes tid, pid;  // 12 bytes each
    unsigned shown = 0;
    std::uint32_t idx210 = 0;
    unsigned n = 0;
    unsigned m = 0;
    std::vector<std::uint32_t> counters;  // instrument tracks
    std::vector<Bytes> guids;             // instrument tracks
    Mix mix;                              // instrument tracks
};
// Rewrites the MIDI template's six blocks in place for the new track; its name-list entry.
Bytes rewrite(const Bytes& entry, const templatelib::Blocks& blocks, const Values& V, const std::string& what);
// The same for an instrument template of width 1 or 2 whose strip holds `ordinal`; the new
// entry and the new strip's field runs.
std::pair<Bytes, StripParts> rewrite_inst(const Bytes& entry, const templatelib::Blocks& blocks, int width, int ordinal,
                                          const Values& V, const std::string& what);

// ---- the adder -----------------------------------------------------------------------------------

// What adding one track did.
struct Info {
    int n = 0;  // IN's tracks; the new track is number n + 1
    int m = 0;  // IN's MIDI and instrument tracks
    Bytes name;
    Bytes tid, pid;
    std::vector<std::string> changed;
    std::string templ;
    std::vector<Bytes> guids;
    int width = 0;
    int blocks_in = 0;
    int blocks_added = 0;
    std::optional<MidiLevel> level;  // the new strip's, read back
};
// The session file with one empty tick-based MIDI track (inst_width 0), or instrument track of
// inst_width 1 or 2 channels, as its last track.
std::pair<Bytes, Info> add_midi(BytesView raw_in, const Bytes& name, int inst_width = 0, const std::optional<Mix>& mix = std::nullopt);
std::pair<Bytes, Info> add_inst(BytesView raw_in, const Bytes& name, int width, const std::optional<Mix>& mix = std::nullopt);

// ---- the listing and the tool ------------------------------------------------------------------------

// One track of a session: number from 1, kind word, name, shown number (0 hidden), and on a
// MIDI or instrument track whether it is tick-based.
struct Row {
    int num = 0;
    std::string kind;
    Bytes name;
    int shown = 0;
    std::optional<bool> ticks;
    bool operator==(const Row&) const = default;
};
std::vector<Row> read(BytesView raw);

// The addmidi tool: argv with the program's name first; the exit status.
int main(const std::vector<std::string>& argv);

}  // namespace addmidi
