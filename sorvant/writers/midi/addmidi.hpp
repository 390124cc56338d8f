#pragma once
// The session track lists: every list of a session that a new last track joins, found by
// structure for a session whose tracks are all of the taught kinds, with the kind tables and
// the order switch that the track writers set around one reading; the MIDI and instrument
// strip fields; and the MIDI and instrument track writer: its templates and their rewrites,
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
#include "sorvant/writers/tracks/addtrack2.hpp"

namespace addmidi {

using common::Bytes;
using common::BytesView;
using ptxtree::Block;
using ptxtree::Raw;
using ptxtree::Tree;

// The taught kinds: the content type of each kind's strip, its word in sentences and its rank
// in the order the tracks must follow. Process-wide; a writer that teaches a kind adds it for
// one reading and takes it out again.
extern std::map<unsigned, int> STRIP_OF;
extern std::map<unsigned, std::string> KIND_NAME;
extern std::map<unsigned, int> ORDER;
// While on, the kinds may stand in any order. Set it for one reading with addtracks::Switch.
extern bool ANY_ORDER;

struct Track {
    Bytes name;
    Bytes id;  // 12 bytes
    unsigned kind = 0;
    unsigned shown = 0;
    Bytes entry;  // the whole name-list entry
};

// The lists, read once; the blocks and runs are the tree's own objects, through which the
// writers edit the session. In a session with no track, part 0 of 0x2519 and the last run of
// 0x258a are split so that the places of insertion are the same as with tracks.
class Lists {
public:
    Lists(Tree& tree, BytesView plain);

    Tree& tree;
    BytesView plain;
    Block* b2519 = nullptr;
    Raw* head = nullptr;
    std::size_t count_at = 0;
    std::vector<Track> tracks;
    int n = 0;
    Raw* count2 = nullptr;
    std::vector<Block*> set1, set2;
    Block* b2107 = nullptr;
    Raw* c2107 = nullptr;
    std::vector<Block*> k210b;
    Block* b2624 = nullptr;
    Raw* c2624 = nullptr;
    std::vector<Block*> strips;
    std::vector<std::pair<Raw*, Raw*>> flags;
    std::optional<int> flagged;
    std::vector<std::pair<Raw*, std::size_t>> groups;
    std::vector<Bytes> other_groups;
    Block* b258a = nullptr;
    std::vector<Block*> k2589;
    Raw* c258a = nullptr;
    Block* b1058 = nullptr;
    Raw* c1058 = nullptr;
    std::vector<Block*> k1057;
    int midi = 0;

private:
    void first(std::size_t p);
    void read_258a();
    void read_1058();
};

// A new last track joining the lists S read: the track that held the newest-track flags gives
// them up (when there is one); the <ALL> member lists take track S.n as their last member, and
// a session with other groups is refused. Each logs its line.
void drop_flags(const Lists& S, std::vector<std::string>& changed);
// Refuses a new track's name that a track of S holds, that is empty or over 255 bytes, or a
// session of 255 tracks or more.
void check_new_name(const Lists& S, const Bytes& name);
void join_all_group(const Lists& S, std::vector<std::string>& changed);

// The most MIDI and instrument tracks a session may hold once one is added.
inline constexpr int MAX_MIDI = 200;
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

// ---- templates and their rewrites ------------------------------------------------------------------

// A template decoded afresh: the name-list entry, the six blocks 0x251a, 0x251a, 0x1057,
// 0x210b, the strip, 0x2589 (the caller's to edit), the label of its save and its strip's
// place among the MIDI and instrument tracks.
struct Template {
    Bytes entry;
    addtrack2::Blocks blocks;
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
Bytes rewrite(const Bytes& entry, const addtrack2::Blocks& blocks, const Values& V, const std::string& what);
// The same for an instrument template of width 1 or 2 whose strip holds `ordinal`; the new
// entry and the new strip's field runs.
std::pair<Bytes, StripParts> rewrite_inst(const Bytes& entry, const addtrack2::Blocks& blocks, int width, int ordinal,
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
