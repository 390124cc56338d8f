#pragma once
// The toolkit's small-session reader: a session of empty mono audio tracks read by structure
// (its name list, region map, track lists, mix strips, <ALL> group, display list and mono
// input paths), the invented ids of a new track and its next input path.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"

namespace blocks {

// A mono input path of the I/O setup.
struct MonoInput {
    common::Bytes name;
    common::Bytes id;   // 12 bytes
    unsigned chan = 0;  // the u16 at q + 4: the path's one channel
};

// The mono input paths of every top-level 0x1022, in file order, one per path id. Refuses
// only through pstr; records of another form are passed over.
std::vector<MonoInput> read_inputs(const ptxtree::Tree& tree);

// The display list: the one 0x258a below a top-level 0x2587 that holds 0x2589 entries, its
// entries and the 4-byte count run before the first; refuses unless it holds n entries.
struct DisplayList {
    ptxtree::Block* b258a = nullptr;
    std::vector<ptxtree::Block*> k2589;
    ptxtree::Raw* c258a = nullptr;
};
DisplayList read_display_list(const ptxtree::Tree& tree, int n);

// Appends track n to every <ALL> member list (its run, the offset of its member count); the
// change line.
std::string join_all_groups(const std::vector<std::pair<ptxtree::Raw*, std::size_t>>& groups, int n);

// The two sets of 0x251a of a track name list, one per track, with the count run between
// them; refuses when the sets or the count do not hold count tracks.
struct Sets251a {
    std::vector<ptxtree::Block*> set1, set2;
    ptxtree::Raw* count2;
};
Sets251a read_251a_sets(const ptxtree::Block* b2519, std::uint32_t count);
// The first run of each track's two 0x251a, set 1's before set 2's, track by track, with the
// track's place in the list.
void each_251a(const Sets251a& sets, const std::function<void(std::size_t track, common::BytesView run)>& visit);

// What every reader of a session's track lists holds: the name list's two 0x251a sets and the
// count between them, the track list 0x2107 and its 0x210b, the strip list 0x2624, each <ALL>
// member list and the display list.
struct TrackBlocks {
    ptxtree::Raw* count2 = nullptr;
    std::vector<ptxtree::Block*> set1, set2;
    ptxtree::Block* b2107 = nullptr;
    ptxtree::Raw* c2107 = nullptr;
    std::vector<ptxtree::Block*> k210b;
    ptxtree::Block* b2624 = nullptr;
    ptxtree::Raw* c2624 = nullptr;
    std::vector<std::pair<ptxtree::Raw*, std::size_t>> groups;  // each <ALL> run, offset of its member count
    ptxtree::Block* b258a = nullptr;
    std::vector<ptxtree::Block*> k2589;
    ptxtree::Raw* c258a = nullptr;

    void keep(Sets251a&& sets);
    void keep(DisplayList&& list);
};

// The offset of the track count in the head run of a name list 0x2519: after the u32 k at 10 and
// k u16 from 14. Refuses with too_short when the run is under 18 bytes.
std::size_t name_list_count_at(common::BytesView head, const char* too_short);

// One entry of the 0x2519 name list at p: u16 kind, the name, 6 bytes, the 12-byte id, the
// shown number and 2 bytes.
struct NameRow {
    unsigned kind = 0;
    common::Bytes name;
    std::size_t q = 0;    // where the bytes after the name start
    std::size_t end = 0;  // where the next entry starts
    common::Bytes six;    // the 6 bytes after the name
    common::Bytes id;     // 12 bytes
    unsigned shown = 0;
    common::Bytes entry;  // the whole entry
};
NameRow name_row(common::BytesView head, std::size_t p);
// Refuses "0x2519: N byte(s) after the name list" unless the head run ends at p, where the
// last entry ends.
void name_list_ends(common::BytesView head, std::size_t p);
// Whether d, the first run of a 0x251a whose name ends at q, repeats its name-list entry: the
// kind at 0, q + 42 bytes, the first 2 of the entry's six bytes and 4 zeros at q, the shown
// number at q + 18 (any where shown is empty), the last 4 of the six and the id at q + 24, the
// first 2 at q + 40.
bool repeats_entry(common::BytesView d, std::size_t q, unsigned kind, common::BytesView six, common::BytesView id,
                   std::optional<std::uint32_t> shown);

// The fields of one 0x1014 record: the name, the u32 channel count at q + 1, then per channel a
// u16 at q + 5 and a u32 at q + 28 + 2 nch, and the 12-byte id at q + 9 + 2 nch.
struct Layout1014 {
    common::Bytes name;
    std::size_t q = 0;  // where the bytes after the name start
    unsigned nch = 0;   // 0 where the record ends before the count
    common::BytesView r;
    // Whether the record holds its channel count.
    bool counted() const { return q + 5 <= r.size(); }
    // Whether the record holds 1..most channels and is exactly as long as they make it.
    bool fits(unsigned most) const;
    unsigned u16_chan(unsigned c) const;
    std::uint32_t u32_chan(unsigned c) const;
    common::Bytes id() const;
};
// r must outlive the layout.
Layout1014 layout_1014(common::BytesView r);

// One entry of the 0x2519 name list.
struct NameEntry {
    common::Bytes name;
    common::Bytes id;     // 12 bytes
    common::Bytes entry;  // the whole entry
    std::size_t name_at = 0;  // where the name's u32 length lies in the head run
};

// The per-track fields of one audio strip 0x261c; the blocks and runs are the tree's own.
struct StripRecord {
    ptxtree::Block* blk = nullptr;
    ptxtree::Block* b261b = nullptr;
    ptxtree::Raw* mid = nullptr;   // 12 bytes: u32 i, u16 1, u32 i, 2 bytes
    ptxtree::Raw* tail = nullptr;  // 37 bytes: u32 i at 17
    ptxtree::Block* b2619 = nullptr;
    ptxtree::Raw* chan = nullptr;  // 4 bytes: byte 1 the input path's channel
    ptxtree::Block* b2627 = nullptr;
    ptxtree::Raw* last = nullptr;  // the run after the last 0x260d
    std::vector<std::uint32_t> counters;
    std::size_t in_at = 0;
    common::Bytes in_name;
    common::Bytes in_id;
    std::size_t guid_at = 0;
    std::vector<common::Bytes> guids;
    ptxtree::Raw* flag1 = nullptr;  // 22 bytes: byte 0 the first newest-track flag
    ptxtree::Raw* idx1 = nullptr;   // 4 bytes: u32 i + 1
    ptxtree::Raw* flag2 = nullptr;  // 8 bytes: u32 at 4 the second newest-track flag
};

// A session of empty-at-the-end mono audio tracks, read strictly by structure; anything the
// reader was not taught is refused with a sentence. It keeps the tree's own nodes and never
// changes the tree; an edit of those nodes is not reflected in the reader.
class Session : public TrackBlocks {
public:
    Session(const ptxtree::Tree& tree, common::BytesView plain);

    const ptxtree::Tree& tree;
    common::BytesView plain;  // the caller keeps the bytes alive while the reader is used
    ptxtree::Block* b2519 = nullptr;
    std::size_t count_at = 0;
    std::vector<NameEntry> tracks;
    int n = 0;
    ptxtree::Block* b1054 = nullptr;
    ptxtree::Raw* c1054 = nullptr;
    std::vector<ptxtree::Block*> k1052;
    ptxtree::Block* b1015 = nullptr;
    ptxtree::Raw* c1015 = nullptr;
    std::vector<ptxtree::Block*> k1014;
    int max_ch = -1;
    std::vector<common::Bytes> ids_1014;
    unsigned pat_ch = 0;
    std::size_t pat_1014_q = 0;
    std::size_t pat_210b_q = 0;
    std::vector<ptxtree::Block*> k261c;
    std::vector<StripRecord> strips;
    std::vector<MonoInput> inputs;

    // The strip record of c read as the strip at position i (from 0), checked against track
    // i; c need not hang in the tree.
    StripRecord parse_261c(ptxtree::Block* c, int i) const;
    // Checks one 0x251a against track t at position idx (from 1); the offset after its name.
    std::size_t parse_251a(common::BytesView r, const NameEntry& t, std::uint32_t idx) const;

private:
    void read_2519();
    void read_1054();
    void read_1015();
    void read_2107();
    void read_2624();
    void read_202b();
    void read_258a();
};

// The new track's id and its 0x1014 id, counted on from the newest save id's family; neither
// occurs in plain.
std::pair<common::Bytes, common::Bytes> new_ids(const Session& S, common::BytesView plain);
// The new track's mono input path (the one after the last track's, wrapping) and the last
// track's.
std::pair<MonoInput, MonoInput> next_input(const Session& S);

}  // namespace blocks
