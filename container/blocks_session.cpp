/*
 * Reads the parsed block tree of a session by block code and byte offset, and checks each track
 * list against the track name list. The Session constructor runs its readers in a fixed order: the
 * name list comes first because it fills tracks and n, which the later readers compare their
 * counts, names and indices with. The results are mostly pointers into the tree, so a later edit
 * through them changes the tree itself. A check that fails refuses the session instead of
 * guessing. new_ids and next_input need a finished Session, since they work from its last track.
 */
#include "container/blocks_session.hpp"

#include <algorithm>
#include <optional>
#include <set>

#include "common/text.hpp"
#include "container/blocks.hpp"
#include "container/blockcodes.hpp"

namespace blocks {

using common::cfmt;
using common::count_of;
using common::hex;
using common::repr;

namespace {

// Unlike a bare substr, an offset past the end gives empty bytes and no exception, and a short
// tail is cut to what is there. parse_261c relies on this: a run that ends too early then fails
// its comparison with PATH_TAIL.
Bytes sub(BytesView b, std::size_t from, std::size_t len) {
    if (from >= b.size()) return Bytes();
    return Bytes(b.substr(from, len));
}

std::int64_t at(std::size_t o) { return static_cast<std::int64_t>(o); }

}  // namespace

// Records that do not match the form are skipped, not refused, so the result may be empty.
// next_input depends on the order kept here, because it takes the neighbour of a found path.
std::vector<MonoInput> read_inputs(const Tree& tree) {
    std::vector<MonoInput> out;
    std::set<Bytes> taken;
    for (const auto& p : tree.parts) {
        if (!p.is_block() || p.block()->ctype != 0x1022) continue;
        for (Block* rec : kids(p.block(), 0x1021)) {
            if (rec->parts.empty() || !rec->parts[0].is_raw()) continue;
            const auto& r = rec->parts[0].raw()->data;
            // Six bytes are the 2 leading ones and the u32 length of the name, so pstr has a
            // length to read at 2.
            if (r.size() < 6 || r[0] != 0) continue;
            auto [name, q] = pstr(r, 2);
            // After the name come a u32 that must be 1, the u16 channel at q + 4 and the id at q +
            // 13. A 4-byte name gives q = 2 + 4 + 4 = 10, so the id fills bytes 23 to 34 and the
            // run needs at least 35 bytes.
            if (q + 4 > r.size() || u32(r, at(q)) != 1 || q + 25 > r.size()) continue;
            Bytes id = r.substr(q + 13, 12);
            // The first record with an id wins; a repeat would otherwise make the lookup by id in
            // next_input ambiguous.
            if (!taken.insert(id).second) continue;
            out.push_back({std::move(name), std::move(id), u16(r, at(q) + 4)});
        }
    }
    return out;
}

// ---- the name list and the 0x1014 record ------------------------------------------------------

std::size_t name_list_count_at(BytesView head, const char* too_short) {
    // 18 bytes is the shortest header: 14 up to the end of k, no u16, and the 4-byte count. It
    // also puts the read of k at 10 in range.
    need(head.size() >= 18, too_short);
    const std::uint32_t k = u32(head, 10);
    // The limit on k keeps a garbage value from being taken for a header length. With k = 3 the
    // count lies at 14 + 6 = 20, and the run must hold at least 24 bytes.
    need(k < 64 && 14 + 2 * static_cast<std::size_t>(k) + 4 <= head.size(), "0x2519: header does not fit");
    return 14 + 2 * static_cast<std::size_t>(k);
}

// The 21 bytes after the name are 6 + 12 for the id + 1 for the shown number + 2. Their presence
// is checked before the fields are cut out, so six and id have their full length. The returned end
// is the only way to find the next entry, since names vary in length.
NameRow name_row(BytesView head, std::size_t p) {
    need(p + 2 <= head.size(), "0x2519: name list runs out");
    NameRow row;
    row.at = p;
    row.kind = u16(head, at(p));
    auto [name, q] = pstr(head, p + 2);
    need(q + 21 <= head.size(), "0x2519: name list entry does not fit");
    row.name = std::move(name);
    row.q = q;
    row.end = q + 21;
    row.six = Bytes(head.substr(q, 6));
    row.id = Bytes(head.substr(q + 6, 12));
    row.shown = static_cast<unsigned char>(head[q + 18]);
    row.entry = Bytes(head.substr(p, q + 21 - p));
    return row;
}

// Bytes left over mean that the count or an entry was misread. The callers here pass a p that was
// already checked to lie within head, so the subtraction in the message does not wrap.
void name_list_ends(BytesView head, std::size_t p) {
    need(p == head.size(), cfmt("0x2519: %zu byte(s) after the name list", head.size() - p));
}

// The count is not used to reserve memory: one that is too large ends in the refusal of name_row
// as soon as the bytes run out.
std::vector<NameRow> name_rows(BytesView head, std::size_t count_at) {
    const std::uint32_t count = u32(head, at(count_at));
    std::vector<NameRow> rows;
    std::size_t p = count_at + 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        rows.push_back(name_row(head, p));
        p = rows.back().end;
    }
    return rows;
}

namespace {

// Leaves rows empty, so that read_name_list_or_none can look at the count before anything is
// parsed as an entry.
NameList name_list(const Tree& tree, const char* too_short) {
    NameList l;
    l.b2519 = one_top(tree, blockcode::NAME_LIST);
    l.head = raw_at(l.b2519, 0, "0x2519");
    l.count_at = name_list_count_at(l.head->data, too_short);
    return l;
}

// With no rows there is no last entry to take the end from, so the list must end right after its
// 4-byte count.
void ends(NameList& l) {
    const auto& head = l.head->data;
    l.rows = name_rows(head, l.count_at);
    name_list_ends(head, l.rows.empty() ? l.count_at + 4 : l.rows.back().end);
}

}  // namespace

NameList read_name_list(const Tree& tree, const char* too_short) {
    NameList l = name_list(tree, too_short);
    ends(l);
    return l;
}

// For an empty list the end check of ends() is left out on purpose, because the second count and
// further bytes follow in the same run.
NameList read_name_list_or_none(Tree& tree, const char* too_short) {
    NameList l = name_list(tree, too_short);
    // A copy, because the edit below erases the part these bytes are read from.
    const Bytes h(l.head->data);
    if (u32(h, at(l.count_at)) != 0) {
        ends(l);
        return l;
    }
    const std::size_t p = l.count_at + 4;
    need(kids(l.b2519, blockcode::NAME_ENTRY).empty(), "0x2519: a count of 0 and 0x251a blocks");
    // Beyond the 4 bytes of the second count at least 2 more must follow, so the third run of the
    // split is not empty.
    need(h.size() >= p + 6 && u32(h, at(p)) == 0, "0x2519: no second count of 0 after an empty name list");
    auto& parts = l.b2519->edit();
    // Each insert goes to the front, so the pieces are added last to first. With count_at = 14, p
    // is 18 and the runs become bytes 0 to 17, 18 to 21 and 22 to the end. That puts the second
    // count at part 1, where read_251a_sets looks for it when the first set is empty.
    parts.erase(parts.begin());
    parts.insert(parts.begin(), ptxtree::make_raw(-1, h.substr(p + 4)));
    parts.insert(parts.begin(), ptxtree::make_raw(-1, h.substr(p, 4)));
    parts.insert(parts.begin(), ptxtree::make_raw(-1, h.substr(0, p)));
    // The old head run left the tree with the erase, so both pointers are taken from the new
    // parts.
    l.head = parts[0].raw();
    l.count2 = parts[1].raw();
    return l;
}

// q is set before the first check, so it is filled even when a reason is returned. The length
// check has to stay ahead of the reads at fixed offsets, which it keeps in range. A 5-byte name
// gives q = 11: the run must be 53 bytes long, with ids at 17 and 39 and the index at 29.
std::optional<std::string> misfit_251a(BytesView r, BytesView name, BytesView id, std::optional<std::uint32_t> index, std::size_t& q) {
    auto [got, after] = pstr_view(r, 2);
    q = after;
    if (got != name) return cfmt("0x251a: name %s, expected %s", repr(got).c_str(), repr(name).c_str());
    if (r.size() != q + 42) return cfmt("0x251a: first run is %zu bytes", r.size());
    if (r.compare(q + 6, 12, id) != 0 || r.compare(q + 28, 12, id) != 0) return "0x251a: id does not match the name list";
    const std::uint32_t held = u32(r, at(q) + 18);
    if (index && held != *index) return cfmt("0x251a: index %u, expected %u", held, *index);
    return std::nullopt;
}

// Expects a run that misfit_251a accepted, with q from its old name; the new name may differ in
// length. After it come 6 kept bytes, the id, the 4-byte index, 6 kept bytes, the id again and the
// last 2 bytes, 42 in all, so with a 12-byte id the result fits misfit_251a again.
Bytes remade_251a(BytesView r, std::size_t q, BytesView name, BytesView id, std::uint32_t index) {
    return Bytes(r.substr(0, 2)) + mkstr(name) + Bytes(r.substr(q, 6)) + Bytes(id) + p32(index) + Bytes(r.substr(q + 22, 6)) + Bytes(id) +
           Bytes(r.substr(q + 40));
}

// A reason returned by misfit_251a means no match; passing it also fixes the length that the
// comparisons below rely on. For a six of 01 02 03 04 05 06, the run must hold 01 02 00 00 00 00
// at q, 03 04 05 06 at q + 24 and 01 02 at q + 40. The 2 bytes at q + 22 are not compared.
bool repeats_entry(BytesView d, unsigned kind, BytesView name, BytesView six, BytesView id, std::optional<std::uint32_t> shown) {
    std::size_t q = 0;
    if (misfit_251a(d, name, id, shown, q)) return false;
    return u16(d, 0) == kind && d.compare(q, 6, Bytes(six.substr(0, 2)) + Bytes(4, '\0')) == 0 &&
           d.compare(q + 24, 4, six.substr(2, 4)) == 0 && d.compare(q + 40, 2, six.substr(0, 2)) == 0;
}

// A record too short for its count is not refused here: nch stays 0, which fits() then turns down.
Layout1014 layout_1014(BytesView r) {
    Layout1014 l;
    auto [name, q] = pstr(r, 0);
    l.name = std::move(name);
    l.q = q;
    l.r = r;
    if (l.counted()) l.nch = u32(r, at(q) + 1);
    return l;
}

// Each channel adds 6 bytes, a u16 and a u32, to 34 fixed ones, so a mono record is q + 40 bytes
// long. The accessors below do no checks of their own: call them only after this returned true,
// and with c below nch.
bool Layout1014::fits(unsigned most) const { return nch >= 1 && nch <= most && r.size() == q + 34 + 6 * static_cast<std::size_t>(nch); }

unsigned Layout1014::u16_chan(unsigned c) const { return u16(r, at(q + 5 + 2 * static_cast<std::size_t>(c))); }

// The u32 values come after the u16 values and the id, so their place moves with the channel
// count. For two channels the u16 values lie at q + 5 and q + 7, the id at q + 13 and the u32
// values at q + 32 and q + 36.
std::uint32_t Layout1014::u32_chan(unsigned c) const {
    return u32(r, at(q + 28 + 2 * static_cast<std::size_t>(nch) + 4 * static_cast<std::size_t>(c)));
}

Bytes Layout1014::id() const { return Bytes(r.substr(q + 9 + 2 * static_cast<std::size_t>(nch), 12)); }

// ---- the small-session reader ---------------------------------------------------------------

Session::Session(const Tree& tree_, BytesView plain_) : tree(tree_), plain(plain_) {
    read_2519();
    n = static_cast<int>(tracks.size());
    read_1054();
    read_1015();
    read_2107();
    read_2624();
    read_202b();
    read_258a();
    inputs = read_inputs(tree);
}

// Part 0 is the head run, so the walk starts at part 1. A set ends at the first part that is not a
// 0x251a block, which makes the count run the divider between the two sets.
Sets251a read_251a_sets(const ptxtree::Block* b2519, std::uint32_t count) {
    Sets251a out{};
    std::size_t i = 1;
    auto take_set = [&](std::vector<ptxtree::Block*>& set) {
        while (i < b2519->parts.size() && b2519->parts[i].is_block() && b2519->parts[i].block()->ctype == blockcode::NAME_ENTRY)
            set.push_back(b2519->parts[i++].block());
    };
    take_set(out.set1);
    out.count2 = raw_at(b2519, i, "0x2519 second count");
    need(out.count2->data.size() == 4 && u32(out.count2->data, 0) == count,
         cfmt("0x2519: the count before the second set is not %u", count));
    ++i;
    take_set(out.set2);
    // Equal sizes are what each_251a builds on: it loops over set1 and uses the same index in
    // set2.
    need(out.set1.size() == count && out.set2.size() == count,
         cfmt("0x2519: %zu and %zu 0x251a for %u tracks", out.set1.size(), out.set2.size(), count));
    return out;
}

void each_251a(const Sets251a& sets, const std::function<void(std::size_t track, BytesView run)>& visit) {
    for (std::size_t t = 0; t < sets.set1.size(); ++t)
        for (const Block* b : {sets.set1[t], sets.set2[t]}) visit(t, raw_at(b, 0, "0x251a")->data);
}

void TrackBlocks::keep(Sets251a&& sets) {
    set1 = std::move(sets.set1);
    set2 = std::move(sets.set2);
    count2 = sets.count2;
}

// The length is compared first, so a run of another size gives false without its u32 being read.
bool CountedList::holds_count(std::size_t v) const {
    return count->data.size() == count_size && u32(count->data, at(count_at)) == v;
}

namespace {

CountedList counted_list(const Tree& tree, int ctype, const char* what, std::size_t count_size, std::size_t count_at) {
    CountedList l;
    l.blk = one_top(tree, ctype);
    l.count = raw_at(l.blk, 0, what);
    l.count_size = count_size;
    l.count_at = count_at;
    return l;
}

}  // namespace

CountedList read_audio_list(const Tree& tree) {
    CountedList l = counted_list(tree, 0x1015, "0x1015", 4, 0);
    l.entries = kids(l.blk, 0x1014);
    return l;
}

// The count is the last field of its run: 9 bytes, then the u32, 13 in all.
CountedList read_track_list(const Tree& tree) {
    CountedList l = counted_list(tree, 0x2107, "0x2107", 13, 9);
    l.entries = kids(l.blk, 0x210b);
    return l;
}

// Takes strips of every block code, so counts() would include the ones that read_2624 ignores;
// that reader compares the count with its 0x261c blocks alone.
CountedList read_strip_list(const Tree& tree) {
    CountedList l = counted_list(tree, blockcode::STRIPS, "0x2624", 4, 0);
    l.entries = l.blk->blocks();
    return l;
}

// The length test guards the comparison: the id needs 4 + 12 bytes after the name.
bool TrackListEntry::names(BytesView track_name, BytesView id) const {
    return name == track_name && q + 16 <= r.size() && r.compare(q + 4, 12, id) == 0;
}

// r is a view of the run in the tree, so an edit of that run makes it stale.
TrackListEntry track_list_entry(const Block* b) {
    TrackListEntry e;
    e.r = raw_at(b, 0, "0x210b")->data;
    auto [name, q] = pstr(e.r, 4);
    e.name = std::move(name);
    e.q = q;
    return e;
}

void remake_210b(Block* b, BytesView was_name, BytesView was_id, BytesView name, BytesView id, const std::string& what) {
    const TrackListEntry e = track_list_entry(b);
    need(e.whole(was_name, was_id) && b->parts.size() == 1, [&] { return what + ": 0x210b is not the track's"; });
    // The new bytes are complete before the run is assigned, since e.r still looks into the old
    // ones. Kept are the 4 bytes before the name, the 4 between name and id and the 16 after the
    // id.
    Bytes made = Bytes(e.r.substr(0, 4)) + mkstr(name) + Bytes(e.r.substr(e.q, 4)) + Bytes(id) + Bytes(e.r.substr(e.q + 16));
    b->parts[0].raw()->edit() = std::move(made);
}

void TrackBlocks::keep_track_list(CountedList&& list) {
    b2107 = list.blk;
    c2107 = list.count;
    k210b = std::move(list.entries);
}

// Takes the list by const reference because read_2624 still walks its entries afterwards.
void TrackBlocks::keep_strip_list(const CountedList& list) {
    b2624 = list.blk;
    c2624 = list.count;
}

void TrackBlocks::keep(DisplayList&& list) {
    b258a = list.b258a;
    k2589 = std::move(list.k2589);
    c258a = list.c258a;
}

void Session::read_2519() {
    NameList list = read_name_list(tree, "0x2519: no track list (a session with no tracks is not handled)");
    b2519 = list.b2519;
    count_at = list.count_at;
    const auto count = static_cast<std::uint32_t>(list.rows.size());
    for (std::uint32_t i = 0; i < count; ++i) {
        NameRow& row = list.rows[i];
        // The numbers must run 1, 2, 3 without a gap. As shown is a single byte, a list of more
        // than 255 entries is refused here.
        need(row.shown == i + 1, cfmt("0x2519: entry %u holds index %u", i + 1, row.shown));
        // The name's length field follows the u16 kind, hence at + 2.
        tracks.push_back({std::move(row.name), std::move(row.id), std::move(row.entry), row.at + 2});
    }
    need(count >= 1, "no track to copy: IN has no tracks");
    Sets251a sets = read_251a_sets(b2519, count);
    // Has to run before keep, which moves the two sets out of the local variable. The offset
    // parse_251a returns is not needed here.
    each_251a(sets, [&](std::size_t t, BytesView r) { parse_251a(r, tracks[t], static_cast<std::uint32_t>(t) + 1); });
    keep(std::move(sets));
}

std::size_t Session::parse_251a(BytesView r, const NameEntry& t, std::uint32_t idx) const {
    std::size_t q = 0;
    if (auto why = misfit_251a(r, t.name, t.id, idx, q)) throw Refuse(*why);
    return q;
}

void Session::read_1054() {
    b1054 = one_top(tree, 0x1054);
    c1054 = raw_at(b1054, 0, "0x1054");
    k1052 = kids(b1054, 0x1052);
    // As n is at least 1 by now, this check also guarantees that back() below has an entry to
    // return.
    need(c1054->data.size() == 4 && u32(c1054->data, 0) == k1052.size() && k1052.size() == static_cast<std::size_t>(n),
         cfmt("0x1054: %zu entries for %d tracks (track kinds or playlists the KVEL files did not teach)", k1052.size(), n));
    Block* last = k1052.back();
    const auto& r = raw_at(last, 0, "0x1052")->data;
    auto [name, q] = pstr(r, 0);
    need(name == tracks.back().name, cfmt("0x1052: the last entry is %s, not the last track", repr(name).c_str()));
    const Bytes tail = r.substr(q);
    // Nothing but the fixed tail may follow the name and no part may follow the run; either would
    // mean that the track has content of its own. Only the last entry is looked at, since it is
    // the one to be copied.
    need(tail == EMPTY_1052_TAIL && last->parts.size() == 1,
         cfmt("0x1052: the last track has regions (tail %s); only an empty track can be copied", hex(tail).c_str()));
}

void Session::read_1015() {
    CountedList list = read_audio_list(tree);
    need(list.counts(static_cast<std::size_t>(n)),
         cfmt("0x1015: %zu audio tracks for %d tracks (IN has tracks that are not audio tracks)", list.entries.size(), n));
    b1015 = list.blk;
    c1015 = list.count;
    k1014 = std::move(list.entries);
    max_ch = -1;
    ids_1014.clear();
    for (std::size_t j = 0; j < k1014.size(); ++j) {
        const auto& r = raw_at(k1014[j], 0, "0x1014")->data;
        const Layout1014 l = layout_1014(r);
        // Must precede the channel and id reads below, which trust the layout.
        need(l.fits(16), cfmt("0x1014 %s: layout does not fit (%u channels, %zu bytes)", repr(l.name).c_str(), l.nch, r.size()));
        for (unsigned c = 0; c < l.nch; ++c) max_ch = std::max<int>(max_ch, l.u16_chan(c));
        ids_1014.push_back(l.id());
        // The last record serves as the pattern for a new track, so it has to meet stricter rules
        // than the others.
        if (j + 1 == k1014.size()) {
            need(l.name == tracks.back().name && l.nch == 1, "0x1014: the last track is not a mono audio track");
            const unsigned ch = l.u16_chan(0);
            need(l.u32_chan(0) == ch, "0x1014: the two channel fields disagree");
            pat_ch = ch;
            pat_1014_q = l.q;
        }
    }
    // Channels and tracks must count alike, so that n is the next free number for both. If three
    // tracks use channels 0 to 3 because one is stereo, max_ch + 1 is 4, not 3, and the session is
    // refused.
    need(max_ch + 1 == n && static_cast<int>(pat_ch) == n - 1,
         "channel indices are not one per track (stereo or multi-channel tracks: which fields count channels and which "
         "count tracks is not known)");
}

void Session::read_2107() {
    CountedList list = read_track_list(tree);
    need(list.counts(static_cast<std::size_t>(n)), cfmt("0x2107: %zu entries for %d tracks", list.entries.size(), n));
    keep_track_list(std::move(list));
    // Read from k210b, because the local list was moved from in the line above.
    const TrackListEntry last = track_list_entry(k210b.back());
    need(last.whole(tracks.back().name, tracks.back().id),
         "0x210b: the last entry is not the last track");
    pat_210b_q = last.q;
}

void Session::read_2624() {
    const CountedList list = read_strip_list(tree);
    keep_strip_list(list);
    k261c = kids(b2624, 0x261c);
    std::set<int> others;
    bool strip_kind = false;
    for (Block* b : list.entries) {
        if (b->ctype == 0x261c) continue;
        // A set gives the message each code once and in ascending order. Codes outside 0x261d to
        // 0x2621 do not cause a refusal by themselves, but they are named if another one does.
        others.insert(b->ctype);
        strip_kind = strip_kind || (b->ctype >= 0x261d && b->ctype <= 0x2621);
    }
    if (strip_kind) {
        std::vector<std::string> names;
        for (int c : others) names.push_back(cfmt("0x%04x", c));
        throw Refuse("0x2624 holds strips that are not audio tracks (" + common::join(names, ", ") + ")");
    }
    need(list.holds_count(k261c.size()) && k261c.size() == static_cast<std::size_t>(n),
         cfmt("0x2624: %zu audio strips for %d tracks", k261c.size(), n));
    for (int i = 0; i < n; ++i) strips.push_back(parse_261c(k261c[i], i));
}

// Works from the outside in: the strip's four parts, then the 0x261b with its names, counters and
// GUIDs, then the 0x200b with the flags. The position is stored from 0 in mid and tail but from 1
// in idx1: for i = 2 they hold 2, 2 and 3.
StripRecord Session::parse_261c(Block* c, int i) const {
    const int N = i + 1;
    const NameEntry& t = tracks.at(static_cast<std::size_t>(i));
    StripRecord s;
    s.blk = c;
    const auto& parts = c->parts;
    need(parts.size() == 4 && parts[0].is_block() && parts[0].block()->ctype == 0x261b && parts[1].is_raw() &&
             parts[2].is_block() && parts[2].block()->ctype == 0x200b && parts[3].is_raw(),
         cfmt("0x261c %d: parts are not 0x261b, raw, 0x200b, raw", N));
    s.b261b = parts[0].block();
    s.mid = parts[1].raw();
    s.tail = parts[3].raw();
    const auto& m = s.mid->data;
    const auto ui = static_cast<std::uint32_t>(i);
    need(m.size() == 12 && u32(m, 0) == ui && u16(m, 4) == 1 && u32(m, 6) == ui,
         cfmt("0x261c %d: the 12-byte run is %s", N, hex(m).c_str()));
    need(s.tail->data.size() == 37 && u32(s.tail->data, 17) == ui, cfmt("0x261c %d: the last run does not hold index %d at +17", N, i));
    Block* b261b = s.b261b;
    need(b261b->parts.at(0).is_block() && b261b->parts[0].block()->ctype == 0x102d, cfmt("0x261b %d: no 0x102d first", N));
    const auto k2619 = kids(b261b->parts[0].block(), 0x2619);
    need(k2619.size() == 1, cfmt("0x102d %d: %zu 0x2619", N, k2619.size()));
    s.b2619 = k2619[0];
    auto [name, q0] = pstr(raw_at(s.b2619, 0, "0x2619")->data, 0);
    need(name == t.name, cfmt("0x2619 %d: name %s, expected %s", N, repr(name).c_str(), repr(t.name).c_str()));
    std::size_t times = 0;
    // Counted run by run, so an id that is split between two runs is not counted.
    for (const auto& p : s.b2619->parts)
        if (p.is_raw()) times += count_of(p.raw()->data, t.id);
    need(times == 3, cfmt("0x2619 %d: the track id occurs %zu times, expected 3", N, times));
    s.chan = raw_at(b261b, 1, "0x261b input channel");
    need(s.chan->data.size() == 4, cfmt("0x261b %d: the run after 0x102d is %zu bytes", N, s.chan->data.size()));
    const auto k2627 = kids(b261b, 0x2627);
    need(k2627.size() == 1, cfmt("0x261b %d: %zu 0x2627", N, k2627.size()));
    s.b2627 = k2627[0];
    const auto k260d = kids(b261b, 0x260d);
    need(!k260d.empty(), cfmt("0x261b %d: no 0x260d", N));
    s.last = raw_after(b261b, k260d.back(), "0x261b last run");
    const auto& r = s.last->data;
    need(r.compare(0, 2, "\x01\x01", 2) == 0 && u16(r, 2) == SLOTS,
         cfmt("0x261b %d: last run starts %s", N, hex(BytesView(r).substr(0, 4)).c_str()));
    for (int k = 0; k < SLOTS; ++k) s.counters.push_back(u32(r, 4 + 4 * k));
    // The input path's name starts 9 bytes after the last counter; those bytes are passed over
    // unread.
    s.in_at = 4 + 4 * SLOTS + 9;
    auto [in_name, q] = pstr(r, s.in_at);
    s.in_name = std::move(in_name);
    s.in_id = sub(r, q + 4, 12);
    const Bytes after = sub(r, q + 16, PATH_TAIL.size());
    need(after == PATH_TAIL, cfmt("0x261b %d: bytes after the input path are %s", N, hex(after).c_str()));
    const std::size_t g = q + 16 + PATH_TAIL.size();
    // The size test ensures that each GUID cut out below has its full 16 bytes, which the reads of
    // bytes 7 and 8 need.
    need(u16(r, at(g)) == SLOTS && g + 2 + 16 * SLOTS <= r.size(),
         cfmt("0x261b %d: no ten GUIDs (a false block may have split the run)", N));
    s.guid_at = g + 2;
    for (int k = 0; k < SLOTS; ++k) s.guids.push_back(r.substr(s.guid_at + 16 * static_cast<std::size_t>(k), 16));
    for (const Bytes& guid : s.guids) {
        const auto b7 = static_cast<unsigned char>(guid[7]), b8 = static_cast<unsigned char>(guid[8]);
        // In the mixed-endian GUID layout the version is the high half of byte 7 and the variant
        // the top two bits of byte 8. So 0x4b and 0xa3 pass, as they mask to 0x40 and 0x80.
        need((b7 & 0xf0) == 0x40 && (b8 & 0xc0) == 0x80, cfmt("0x261b %d: the GUIDs are not version 4", N));
    }
    const auto k200a = kids(parts[2].block(), 0x200a);
    std::vector<Block*> k2015;
    // Looked up only if there is exactly one 0x200a, so the index is valid; otherwise k2015 stays
    // empty and the next check refuses.
    if (k200a.size() == 1) k2015 = kids(k200a[0], 0x2015);
    need(k200a.size() == 1 && k2015.size() == 1, cfmt("0x200b %d: no single 0x200a > 0x2015", N));
    Block* b2015 = k2015[0];
    need(b2015->parts.at(0).is_block() && b2015->parts[0].block()->ctype == 0x2038, cfmt("0x2015 %d: no 0x2038 first", N));
    s.flag1 = raw_at(b2015, 1, "0x2015 flag");
    const auto k2434 = kids(b2015, 0x2434), k2580 = kids(b2015, 0x2580);
    need(k2434.size() == 1 && k2580.size() == 1, cfmt("0x2015 %d: no 0x2434 / 0x2580", N));
    s.idx1 = raw_after(b2015, k2434[0], "0x2015 index");
    s.flag2 = raw_after(b2015, k2580[0], "0x2015 second flag");
    need(s.idx1->data.size() == 4 && u32(s.idx1->data, 0) == ui + 1, cfmt("0x2015 %d: index run is %s", N, hex(s.idx1->data).c_str()));
    // The run is 22 bytes, and longer by the u32 at 8 where that holds a text's length.
    const auto& f1 = s.flag1->data;
    // The first test puts the u32 at 8 in range for the second. A value of 5 there calls for a run
    // of 27 bytes.
    need(f1.size() >= 22 && f1.size() == 22 + static_cast<std::size_t>(u32(f1, 8)) && static_cast<unsigned char>(f1[0]) <= 1,
         cfmt("0x2015 %d: flag run is %s", N, hex(s.flag1->data).c_str()));
    need(s.flag2->data.size() == 8 && u32(s.flag2->data, 4) <= 1,
         cfmt("0x2015 %d: second flag run is %s", N, hex(s.flag2->data).c_str()));
    return s;
}

void Session::read_202b() {
    Block* b = one_top(tree, 0x202b);
    groups.clear();
    for (Block* rec : kids(b, 0x202a)) {
        Raw* run = raw_at(rec, 0, "0x202a");
        const auto& d = run->data;
        auto [name, q] = pstr(d, 0);
        need(name == "<ALL>", cfmt("0x202a: a group named %s (groups other than <ALL> are not handled)", repr(name).c_str()));
        // 7 bytes after the name lies the u32 member count, followed by one u16 per member. The
        // members must be exactly 0 to n - 1 in that order, and the loop stops at the first that
        // differs.
        bool ok = u32(d, at(q) + 7) == static_cast<std::uint32_t>(n);
        for (int j = 0; ok && j < n; ++j) ok = u16(d, at(q) + 11 + 2 * j) == j;
        need(ok, cfmt("0x202a: <ALL> does not list tracks 0..%d", n - 1));
        // Keeps the offset of the member count, which is what join_all_groups expects; several
        // copies of the group are each kept.
        groups.emplace_back(run, q + 7);
    }
    need(!groups.empty(), "0x202b: no <ALL> group");
}

DisplayList read_display_list(const Tree& tree, int n) {
    std::vector<Block*> found;
    for (const auto& top : tree.parts) {
        if (!top.is_block() || top.block()->ctype != 0x2587) continue;
        descend(top.block(), [&](Block* x) {
            if (x->ctype == 0x258a && !kids(x, 0x2589).empty()) found.push_back(x);
            return true;
        });
    }
    // With two candidates there would be no telling which one to extend, so that is refused just
    // like none.
    need(found.size() == 1, cfmt("expected one 0x258a holding 0x2589, found %zu", found.size()));
    DisplayList d;
    d.b258a = found[0];
    d.k2589 = kids(d.b258a, 0x2589);
    const std::size_t first = part_index(d.b258a, d.k2589[0]);
    // The count has to be the part directly before the first entry; if the entry is part 0, there
    // is none.
    bool ok = first > 0 && d.b258a->parts[first - 1].is_raw();
    if (ok) {
        d.c258a = d.b258a->parts[first - 1].raw();
        ok = d.c258a->data.size() == 4 && u32(d.c258a->data, 0) == d.k2589.size() && d.k2589.size() == static_cast<std::size_t>(n);
    }
    need(ok, cfmt("0x258a: %zu entries for %d tracks", d.k2589.size(), n));
    return d;
}

// The new member goes in after the old ones, and what follows them moves up by 2 bytes. With n = 3
// and the count at 16, the count becomes 4, the members stay at 20 to 25 and a u16 of 3 is
// inserted at 26. The stored offset lies before the insertion and stays valid. Inside the loop, at
// is that offset and hides the helper function of the same name.
std::string join_all_groups(const std::vector<std::pair<Raw*, std::size_t>>& groups, int n) {
    for (const auto& [run, at] : groups) {
        const Bytes d(run->data);
        const std::size_t members = at + 4 + 2 * static_cast<std::size_t>(n);
        run->edit() = d.substr(0, at) + p32(n + 1) + d.substr(at + 4, 2 * static_cast<std::size_t>(n)) + p16(n) + d.substr(members);
    }
    return cfmt("0x202a <ALL> member list, %zu cop(ies): count %d -> %d, u16 %d appended", groups.size(), n, n + 1, n);
}

void Session::read_258a() {
    DisplayList d = read_display_list(tree, n);
    keep(std::move(d));
    const unsigned last = u16(raw_at(k2589.back(), 0, "0x2589")->data, 0);
    need(static_cast<int>(last) == n - 1, cfmt("0x2589: the last entry holds index %u", last));
}

// ---- invented ids and the next input path ------------------------------------------------------

std::pair<Bytes, Bytes> new_ids(const Session& S, BytesView plain) {
    const Bytes kind = S.tracks.back().id.substr(0, 4);
    Block* b = one_top(S.tree, 0x2067);
    Bytes joined;
    // The runs are joined so that an id lying across the border of two of them is still found.
    for (const auto& p : b->parts)
        if (p.is_raw()) joined += p.raw()->data;
    const Bytes mark = Bytes(4, '\0') + kind;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> newest;  // (B, A)
    // A match at p has the kind at p + 4, A at p + 8 and B at p + 12. The search moves on by one
    // byte, so overlapping matches are seen, and one that is cut off at the end is skipped.
    for (std::size_t p = joined.find(mark); p != Bytes::npos; p = joined.find(mark, p + 1)) {
        if (p + 16 > joined.size()) continue;
        const std::pair<std::uint32_t, std::uint32_t> ba{u32(joined, at(p) + 12), u32(joined, at(p) + 8)};
        // Pairs compare by B first and by A only on a tie: B = 6 with A = 1 beats B = 5 with A =
        // 9.
        if (!newest || ba > *newest) newest = ba;
    }
    need(newest.has_value(), "0x2067: no save id found to count on from");
    const auto [top_b, a] = *newest;
    std::uint64_t most = top_b;
    auto family = [&](const Bytes& id) {
        if (id.compare(0, 4, kind) != 0) return;
        const std::uint32_t v = u32(id, 8);
        // Only ids that share the kind and the upper 16 bits of B push the start up. If top_b is
        // 0x00120005, an id with 0x00120009 raises it and one with 0x00130001 does not; the first
        // pair tried is then 0x0012000a and 0x0012000b.
        if ((v >> 16) == (top_b >> 16)) most = std::max<std::uint64_t>(most, v);
    };
    for (const auto& t : S.tracks) family(t.id);
    for (const auto& id : S.ids_1014) family(id);
    // Both ids must pass together, and each failure moves on by one. From most = 0x00120058 the
    // pair ending in 59 and 5a fails, so does 5a and 5b, and 5b with 5c is the first without that
    // byte in B.
    for (std::uint64_t bb = most + 1;; ++bb) {
        Bytes tid = kind + p32(a) + p32(static_cast<std::int64_t>(bb));
        Bytes cid = kind + p32(a) + p32(static_cast<std::int64_t>(bb + 1));
        // An id holding 0x5a could be read as a block marker when the session is read again.
        const bool clear = tid.find('\x5a') == Bytes::npos && cid.find('\x5a') == Bytes::npos;
        if (clear && plain.find(tid) == BytesView::npos && plain.find(cid) == BytesView::npos) return {tid, cid};
    }
}

std::pair<MonoInput, MonoInput> next_input(const Session& S) {
    const StripRecord& last = S.strips.back();
    std::vector<std::size_t> hits;
    for (std::size_t i = 0; i < S.inputs.size(); ++i)
        if (S.inputs[i].id == last.in_id) hits.push_back(i);
    // read_inputs keeps one path per id, so the number of hits is 0 or 1 and this refuses the case
    // of none.
    need(hits.size() == 1,
         cfmt("the last track's input path %s is not a mono input path of the I/O setup", repr(last.in_name).c_str()));
    const MonoInput& old = S.inputs[hits[0]];
    need(old.name == last.in_name, "the last track's input path name does not match the I/O setup");
    // Byte 1 exists because parse_261c accepted only a 4-byte run.
    const unsigned byte1 = static_cast<unsigned char>(last.chan->data[1]);
    need(byte1 == old.chan,
         cfmt("0x261b: byte 1 of the run after 0x102d (%u) is not the input path's channel number (%u)", byte1, old.chan));
    // Wraps around: after the last of 8 paths comes the first, and a lone path is its own
    // successor.
    const MonoInput& nxt = S.inputs[(hits[0] + 1) % S.inputs.size()];
    // The strip holds the channel number in one byte, so a larger one could not be stored there.
    need(nxt.chan < 256, "input channel number over 255");
    return {nxt, old};
}

}  // namespace blocks
