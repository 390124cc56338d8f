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

// A top-level list block: the block, its part 0 (the run that counts the entries) and its
// entries in order.
struct CountedList {
    ptxtree::Block* blk = nullptr;
    ptxtree::Raw* count = nullptr;
    std::vector<ptxtree::Block*> entries;
    std::size_t count_size = 4;  // the count run's length
    std::size_t count_at = 0;    // where its u32 lies
    // Whether the count run is count_size bytes long and its u32 is v.
    bool holds_count(std::size_t v) const;
    // Whether the count run counts the entries and they are n.
    bool counts(std::size_t n) const { return holds_count(entries.size()) && entries.size() == n; }
};
// The audio track list: the one top-level 0x1015, its 4-byte count run and its 0x1014.
CountedList read_audio_list(const ptxtree::Tree& tree);
// The track list: the one top-level 0x2107, its 13-byte run counting at 9 and its 0x210b.
CountedList read_track_list(const ptxtree::Tree& tree);
// The strip list: the one top-level 0x2624, its 4-byte count run and every strip below it.
CountedList read_strip_list(const ptxtree::Tree& tree);

// One 0x210b entry of the track list: the name at 4, the track id at q + 4.
struct TrackListEntry {
    common::Bytes name;
    std::size_t q = 0;  // where the bytes after the name start
    common::BytesView r;
    // Whether it holds the name and, at q + 4, the id.
    bool names(common::BytesView track_name, common::BytesView id) const;
    // Whether it also ends 16 bytes after the id, as every entry Pro Tools writes does.
    bool whole(common::BytesView track_name, common::BytesView id) const { return names(track_name, id) && r.size() == q + 32; }
};
// b must outlive the entry.
TrackListEntry track_list_entry(const ptxtree::Block* b);
// A template track's 0x210b made over for a new track: refuses with "<what>: 0x210b is not the
// track's" unless b holds only its run, the whole entry of the track named was_name with was_id;
// the run then holds name and id.
void remake_210b(ptxtree::Block* b, common::BytesView was_name, common::BytesView was_id, common::BytesView name,
                 common::BytesView id, const std::string& what);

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
    // b2107, c2107 and k210b from the track list.
    void keep_track_list(CountedList&& list);
    // b2624 and c2624 from the strip list; its strips are the reader's own to keep.
    void keep_strip_list(const CountedList& list);
};

// The offset of the track count in the head run of a name list 0x2519: after the u32 k at 10 and
// k u16 from 14. Refuses with too_short when the run is under 18 bytes.
std::size_t name_list_count_at(common::BytesView head, const char* too_short);

// One entry of the 0x2519 name list at p: u16 kind, the name, 6 bytes, the 12-byte id, the
// shown number and 2 bytes.
struct NameRow {
    std::size_t at = 0;  // where the entry starts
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
// The entries of a name list whose head run is head, its track count at count_at: count_at + 4
// on, one after the other (name_row).
std::vector<NameRow> name_rows(common::BytesView head, std::size_t count_at);

// The track name list: the one top-level 0x2519, its head run (part 0), where the track count
// lies in it and its entries.
struct NameList {
    ptxtree::Block* b2519 = nullptr;
    ptxtree::Raw* head = nullptr;
    std::size_t count_at = 0;
    std::vector<NameRow> rows;
    ptxtree::Raw* count2 = nullptr;  // the second count, where an empty list was split
};
// Refuses with too_short where the head run is under 18 bytes, and unless the head run ends
// where the last entry ends (name_list_ends).
NameList read_name_list(const ptxtree::Tree& tree, const char* too_short);
// The same, but a list of no track, whose one run holds the second count of 0 and the rest of
// the block after the empty list, is first split into the three runs it stands for (the head,
// the second count and the rest), byte for byte; the empty list with 0x251a blocks or without
// that count is refused.
NameList read_name_list_or_none(ptxtree::Tree& tree, const char* too_short);

// Why the first run r of a 0x251a does not hold the track named name with the id: the name at
// 2, exactly 42 bytes after it, the id at q + 6 and at q + 28 and the index at q + 18 (any where
// index is empty); nothing where it does. Sets q to the offset after the name.
std::optional<std::string> misfit_251a(common::BytesView r, common::BytesView name, common::BytesView id,
                                       std::optional<std::uint32_t> index, std::size_t& q);
// The first run r of a 0x251a whose name ends at q, made over for another track: its name, the
// id at both places and the index.
common::Bytes remade_251a(common::BytesView r, std::size_t q, common::BytesView name, common::BytesView id, std::uint32_t index);
// Whether d, the first run of a 0x251a, repeats its name-list entry row: all misfit_251a takes
// with row.shown as the index (any where shown is empty), the kind at 0 and row.six's bytes:
// the first 2 and 4 zeros at q, the last 4 at q + 24 and the first 2 at q + 40.
bool repeats_entry(common::BytesView d, unsigned kind, common::BytesView name, common::BytesView six, common::BytesView id,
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
