#pragma once
// The session's track lists: every list of a session that a new last track joins, found by
// structure for a session whose tracks are all of the taught kinds, with the kind tables a
// reading takes, and what a new last track changes in them.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/blocks_session.hpp"
#include "container/ptxtree.hpp"

namespace tracklists {

using common::Bytes;
using common::BytesView;
using ptxtree::Block;
using ptxtree::Raw;
using ptxtree::Tree;

// The longest track or playlist name the session holds, in bytes.
inline constexpr std::size_t NAME_BYTES = 255;
// A name made of a track's name and a tail (" Aux", ".L2", ".01", " (L)"): the track's name cut
// on a whole letter where both would not fit in the session.
std::string held_name(const std::string& name, const std::string& tail);

// The taught kinds: the content type of each kind's strip, its word in sentences and its rank
// in the order the tracks must follow.
extern const std::map<unsigned, int> STRIP_OF;
extern const std::map<unsigned, std::string> KIND_NAME;
extern const std::map<unsigned, int> ORDER;

// The kinds one reading knows: the taught ones, and those a writer teaches for its reading.
struct Kinds {
    std::map<unsigned, int> strip_of = STRIP_OF;
    std::map<unsigned, std::string> kind_name = KIND_NAME;
    std::map<unsigned, int> order = ORDER;

    bool knows(unsigned kind) const { return strip_of.count(kind) == 1; }
    // These kinds and one more: its strip's content type, its word and its rank.
    Kinds with(unsigned kind, int strip, const std::string& word, int rank) const;
};

// The top-level blocks the lists are read from below their top: the name list, the track list,
// the strips, the groups, the 0x2587 that holds 0x258a, and 0x1058 of the MIDI playlists.
extern const std::vector<int> LIST_BLOCKS;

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
class Lists : public blocks::TrackBlocks {
public:
    // With any_order, the kinds may stand in any order.
    Lists(Tree& tree, BytesView plain, const Kinds& kinds = Kinds(), bool any_order = false);

    Tree& tree;
    BytesView plain;
    Kinds kinds;
    Block* b2519 = nullptr;
    Raw* head = nullptr;
    std::size_t count_at = 0;
    std::vector<Track> tracks;
    int n = 0;
    std::vector<Block*> strips;
    std::vector<std::pair<Raw*, Raw*>> flags;
    std::optional<int> flagged;
    std::vector<Bytes> other_groups;
    Block* b1058 = nullptr;
    Raw* c1058 = nullptr;
    std::vector<Block*> k1057;
    int midi = 0;

private:
    // The lists of a session with no track, its name list split at the second count.
    void none(Raw* second_count);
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

}  // namespace tracklists
