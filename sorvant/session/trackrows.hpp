#pragma once
// The track rows of a session of audio tracks only (or none), read strictly by structure, with
// the reader switches; the shown-track list, a playlist's layout and the record lists the track
// writers compare.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/blocks.hpp"
#include "container/blocks_session.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/session/templatelib.hpp"

namespace trackrows {

using common::Bytes;
using common::BytesView;
using ptxtree::Block;
using ptxtree::Raw;
using ptxtree::Tree;

// Reader switches: aux tracks after the audio tracks, hidden tracks or another shown order.
struct ReadSwitches {
    bool hidden_ok = false;
    bool aux_ok = false;
};

// ---- the small-session reader ----------------------------------------------------------------------

// The shown-track list 0x2587 > 0x2551 > 0x258b > 0x258a of a session of n tracks: its 0x2589
// entries, which name tracks 0 to n - 1 once each, and the 4-byte count run before them; in a
// session with no track the last run of 12 zero bytes is split into the count run and 8 bytes.
using List258a = blocks::DisplayList;
List258a read_258a(Tree& tree, int n);

struct Track {
    Bytes name;
    Bytes six;
    Bytes id;
    int width = 1;
    Bytes entry;
    unsigned kind = 0;
    unsigned ch = 0;  // audio tracks only
    Bytes cid;        // audio tracks only
};

// An input path of the I/O setup.
struct InputPath {
    Bytes name;
    Bytes id;
    unsigned place = 0;
    unsigned chan = 0;
};

// The blocks of an audio or an aux track put after the last one, its 0x2589 last in the shown
// list.
struct Joined {
    Bytes entry;  // its name-list entry
    Block* a1 = nullptr;
    Block* a2 = nullptr;
    Block* b1014 = nullptr;     // none for an aux track
    std::vector<Block*> lanes;  // its 0x1052, one a channel; none for an aux track
    Block* b210b = nullptr;
    Block* strip = nullptr;
    Block* b2589 = nullptr;
};

// A session of audio tracks only (or none), read strictly by structure. The blocks and runs
// it keeps are the tree's own objects.
class Small : public blocks::TrackBlocks {
public:
    Small(Tree& tree, BytesView plain, ReadSwitches switches = {});
    // The rows of the session after an audio or an aux track was joined to it (its lists, counters and
    // flags already written), the new track read as the reading reads each: what a reading of
    // the session would now give, while the tree keeps its blocks.
    void joined(const Joined& j);

    Tree& tree;
    BytesView plain;  // the caller keeps the bytes alive while the reader is used
    ReadSwitches switches;
    Block* b2519 = nullptr;
    std::size_t count_at = 0;
    std::vector<Track> tracks;
    Raw* head = nullptr;
    int n = 0;
    Block* b1015 = nullptr;
    Raw* c1015 = nullptr;
    std::vector<Block*> k1014;
    std::vector<std::pair<Bytes, unsigned>> alts;
    unsigned channels = 0;
    Block* b1054 = nullptr;
    Raw* c1054 = nullptr;
    std::vector<Block*> k1052;
    std::vector<Block*> strips;
    std::vector<templatelib::Counters> counters;
    std::vector<std::pair<Raw*, Raw*>> flags;
    std::optional<int> flagged;
    std::vector<Bytes> other_groups;
    std::map<int, std::vector<InputPath>> inputs;
    std::vector<Bytes> folder;
    std::map<Bytes, Bytes> paths;  // filled by add_one from read_paths

private:
    void read_2519();
    void read_1015();
    void read_1054();
    void read_2107();
    void read_2624();
    void read_strip(int i);
    void read_258a();
    void read_inputs();
};

std::vector<InputPath> leading_inputs(const std::vector<InputPath>& got);
const InputPath& choose_input(const Small& S, int width);

// ---- shared by the track writers ------------------------------------------------------------------

struct Lay1014 {
    Bytes name;
    std::size_t q;
    unsigned nch;
    unsigned first;
    Bytes id;
};
Lay1014 lay_1014(BytesView r, const std::string& what);
// The blocks of the records that name exactly one block, in order.
std::vector<Block*> listed(const std::vector<blocks::Record>& rr);
bool same(const std::vector<Block*>& a, const std::vector<Block*>& b);

}  // namespace trackrows
