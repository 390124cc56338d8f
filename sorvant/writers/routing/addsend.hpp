#pragma once
// The send writer: an empty send slot of a strip replaced by an assigned one naming a
// two-channel bus, with its level, pre-fader switch, mute and pan or stereo knobs, the bus made
// a stereo aux track's input, and both read back; with the developer's command line. The track
// and path tables it reads are the session base's.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/blocks.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/session/templatelib.hpp"
#include "sorvant/session/tracktable.hpp"

namespace addsend {

using common::Bytes;
using common::BytesView;

// ---- the track and path tables (sorvant/session/tracktable.hpp) --------------------------------

using tracktable::PathEntry;
using tracktable::read_paths;
using tracktable::read_tracks;
using tracktable::TrackEntry;
using tracktable::Tracks;

// ---- send templates and path references ---------------------------------------------------------

// The send slots after a strip's main output, and the offset of an aux's input name in the run
// after its last send slot.
inline constexpr int SLOTS = blocks::SLOTS;
inline constexpr std::size_t NO_INPUT_AT = 4 * SLOTS + 4 + 9;
// The child blocks of an assigned send slot, as of a strip's main output.
inline constexpr int SEND_SHAPE[] = {0x1029, 0x260e, 0x260a, 0x260a, 0x260a, 0x260c, 0x260c, 0x260a, 0x485a};
// What the stored assigned slot's path reference names.
inline constexpr unsigned T_N = 82;
inline const Bytes T_ID("\x2a\x00\x00\x00\x3c\x4f\x02\x00\x2c\x0e\x24\x84", 12);
inline const Bytes T_NAME = "Side Chain";

// A stored slot's plain bytes, checked against its size and digest.
Bytes unpack(const templatelib::TemplateItem& item, const std::string& what);
// The stored empty slot of a mono strip.
Bytes empty_slot();
// A fresh assigned send slot whose path reference names the path at place n.
std::unique_ptr<ptxtree::Block> path_ref(std::size_t n, BytesView pid, BytesView name);

// ---- the send slot writer ----------------------------------------------------------------------

// What add_send did, filled once when it succeeds.
struct SendLog {
    std::vector<std::string> changed;  // the send slot line, then the input line
    std::string added;                 // "0x260d send slot %d of %r"
    ptxtree::Block* slot_block = nullptr;
    int slot = 0;
    std::size_t n = 0;  // the bus's place
    Bytes pid;          // the bus's path id
    std::size_t ti = 0;
    std::optional<std::size_t> ai;
    int blocks_delta = 0;
};

struct SendOptions {
    bool pre = false;
    bool mute = false;
    int pan = 0;       // a mono send's own pan
    bool wide = false;  // a mono track made stereo by a plug-in: a stereo send
    std::pair<int, int> pans{-100, 100};  // a stereo send's knobs
};

// One send from `track` to the two-channel path `bus` in the loaded tree, at `level` tenths of a
// dB (none or 0: 0 dB); with `aux`, the bus becomes that stereo aux's input.
// `paths`, where given, are the tree's as read_paths reads them: no send changes them.
void add_send(ptxtree::Tree& tree, BytesView track, BytesView bus, const std::optional<Bytes>& aux,
              std::optional<int> level, SendLog& log, const SendOptions& o = {},
              const std::vector<PathEntry>* paths = nullptr);

// An assigned slot's pre-fader switch, mute and mono pan; its two stereo knobs.
void set_state(ptxtree::Block& slot, bool pre, bool mute, int pan = 0);
void set_stereo(ptxtree::Block& slot, std::pair<int, int> pans = {-100, 100});

// ---- read-back ---------------------------------------------------------------------------------

struct Sent {
    int slot = 0;
    unsigned place = 0;
    Bytes id;
    Bytes name;
    int level = 0;
    bool operator==(const Sent&) const = default;
};
struct Input {
    Bytes name;
    Bytes id;
    unsigned channels = 0;
    bool operator==(const Input&) const = default;
};
std::string sent_text(const Sent& s);
std::string input_text(const Input& i);
// The sends of the track at ti, in slot order, and the input of the aux at ai.
std::pair<std::vector<Sent>, std::optional<Input>> read_back(const ptxtree::Tree& tree2, std::size_t ti,
                                                              std::optional<std::size_t> ai);

int main(const std::vector<std::string>& argv);

}  // namespace addsend
