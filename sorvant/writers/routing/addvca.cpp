/*
 * Adds a VCA master track to a session file held in memory, reads such masters back, and records a
 * group on a master's strip, with a command-line tool on top. strip_parts proves the shape of a
 * 0x261f strip and hands out pointers into it; read_vca, assign and rewrite read or edit the
 * fields through those pointers. add_vca has rewrite put the new track's values into a decoded
 * template, moves the five blocks into the session's lists, raises the counts and patches the
 * offset index. The index model is taken before the first insertion and installed after the last.
 * A shape or value outside the expected raises Refuse through need, which main turns into exit
 * status 1 when it adds a master.
 */
#include "sorvant/writers/routing/addvca.hpp"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "common/env.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "container/blocks.hpp"
#include "container/blocks_session.hpp"
#include "sorvant/session/tracklists.hpp"
#include "sorvant/writers/tracks/addtracks.hpp"
#include "sorvant/writers/routing/addvca_template.hpp"
#include "sorvant/session/sessiontool.hpp"

namespace addvca {

using blocks::kids;
using blocks::need;
using blocks::Refuse;
using common::cfmt;

// The order of the types matters as much as their number, because rewrite and add_vca pick the
// blocks by position: 0 and 1 are the two 0x251a, 2 the 0x210b, 3 the strip and 4 the 0x2589.
Template template_() {
    const templatelib::TemplateData data{addvca_template::SOURCE, addvca_template::ENTRY, addvca_template::BLOCKS};
    Template t{Bytes(), templatelib::decode_blocks(data), std::string(addvca_template::SOURCE)};
    static const int want[] = {0x251a, 0x251a, 0x210b, 0x261f, 0x2589};
    bool five = t.blocks.size() == 5;
    // Once one type differs, five is false and the loop ends; with a wrong number of blocks it
    // does not start, so no index runs past the end.
    for (std::size_t i = 0; five && i < 5; ++i) five = t.blocks[i]->ctype == want[i];
    need(five, "the template is not the five blocks of a VCA master");
    t.entry = templatelib::unpack(data.entry);
    return t;
}

// Reads the same four bytes as u32 and takes them as signed, so ff ff ff c4 in value order gives
// -60 and not 4294967236.
std::int32_t i32(BytesView b, std::int64_t o) { return static_cast<std::int32_t>(blocks::u32(b, o)); }

namespace {

// Describes a strip for the refusal text: a block shows as its type in decimal, a raw run as its
// length. A strip that lost its last run reads [4141, 9493, 6, 9744], where 4141 is 0x102d.
std::string shape(const Block* strip) {
    std::vector<std::string> parts;
    for (const auto& p : strip->parts)
        parts.push_back(p.is_block() ? std::to_string(p.block()->ctype) : std::to_string(p.raw()->data.size()));
    return "[" + common::join(parts, ", ") + "]";
}

// Gives null for a block, so callers can test the kind of a part and its size in one condition.
Raw* run(const ptxtree::Part& p) { return p.is_raw() ? p.raw() : nullptr; }

bool is_block(const ptxtree::Part& p, int ctype) { return p.is_block() && p.block()->ctype == ctype; }

// A block whose parts are exactly one raw run of `size` bytes: that run, else none.
Raw* only_run(const Block* b, std::size_t size) {
    if (b->parts.size() != 1 || !b->parts[0].is_raw() || b->parts[0].raw()->data.size() != size) return nullptr;
    return b->parts[0].raw();
}

}  // namespace

// Walks from the strip's five parts inward and checks each size before a fixed offset in that run
// is read. The pointers returned belong to the strip, so they serve only as long as its blocks
// live. An edit through them has to keep the shape checked here, or the next call on the same
// strip refuses it.
StripFields strip_parts(Block* strip, const std::string& what) {
    const auto& ps = strip->parts;
    need(strip->ctype == 0x261f && ps.size() == 5 && is_block(ps[0], 0x102d) && is_block(ps[1], 0x2515) && run(ps[2]) &&
             run(ps[2])->data.size() == 6 && is_block(ps[3], 0x2610) && run(ps[4]),
         cfmt("%s: the strip is not 0x102d, 0x2515, 6 bytes, 0x2610 and a run (%s)", what.c_str(), shape(strip).c_str()));
    StripFields f;
    const auto names = kids(ps[0].block(), 0x2619);
    need(names.size() == 1, cfmt("%s: %zu 0x2619", what.c_str(), names.size()));
    f.b2619 = names[0];
    const auto k200a = kids(ps[1].block(), 0x200a);
    // An empty list stands in when there is not exactly one 0x200a, so the single check below
    // covers both levels.
    const auto k2015 = k200a.size() == 1 ? kids(k200a[0], 0x2015) : std::vector<Block*>{};
    need(k2015.size() == 1, what + ": no single 0x200a > 0x2015");
    Block* b2015 = k2015[0];
    f.f1 = blocks::raw_at(b2015, 1, "0x2015 flag run");
    f.f2 = run(b2015->parts.back());
    // The sizes are tested before the values, since && stops at the first failure. The first flag
    // is one byte at offset 0 of the long run, the second a 32-bit value at offset 4 of the short
    // one, and both must be 0 or 1.
    need(f.f1->data.size() == 62 && static_cast<unsigned char>(f.f1->data[0]) <= 1 && f.f2 && f.f2->data.size() == 8 &&
             blocks::u32(f.f2->data, 4) <= 1,
         what + ": the flag runs of 0x2015 are not the 62-byte and the 8-byte one");
    const auto k2434 = kids(b2015, 0x2434);
    need(k2434.size() == 1, cfmt("%s: %zu 0x2434", what.c_str(), k2434.size()));
    // The track number run has no type of its own to look for; it is recognised as the part right
    // after 0x2434. When 0x2434 is the last part, idx becomes null and the next check refuses the
    // strip.
    const std::size_t at = blocks::part_index(b2015, k2434[0]) + 1;
    f.idx = at < b2015->parts.size() ? run(b2015->parts[at]) : nullptr;
    need(f.idx && f.idx->data.size() == 4, what + ": no 4-byte run after 0x2434");
    f.six = ps[2].raw();
    // The run is 01 01 followed by the group number in four bytes, low byte first. So 01 01 03 00
    // 00 00 is group 3, while 01 01 00 00 01 00 would be 65536 and is refused.
    need(f.six->data.compare(0, 2, "\x01\x01", 2) == 0 && blocks::u32(f.six->data, 2) <= 65535,
         cfmt("%s: the 6-byte run is %s", what.c_str(), common::hex(f.six->data).c_str()));
    Block* b2610 = ps[3].block();
    const auto k2514 = kids(b2610, 0x2514);
    f.fader = k2514.size() == 1 ? only_run(k2514[0], 33) : nullptr;
    need(f.fader != nullptr, what + ": no single 0x2514 of 33 bytes in the 0x2610");
    f.tail = ps[4].raw();
    const auto& t = f.tail->data;
    // The run is a four-byte length, the name and one zero byte. "Group 1" has 7 bytes, so its run
    // must have 5 + 7 = 12; an unassigned master has 5. The size test comes first because the
    // length itself needs four bytes.
    need(t.size() >= 5 && t.size() == 5 + std::size_t{blocks::u32(t, 0)} && t.back() == '\0',
         what + ": the last run is not a counted name and a zero byte");
    const auto lanes = kids(b2610, 0x260a);
    bool three = lanes.size() == 3;
    // Each lane must be one run of exactly 30 bytes. A longer lane or a fourth one is refused, so
    // a fader value read at offset 26 is known to lie inside the run.
    for (std::size_t i = 0; three && i < 3; ++i) three = only_run(lanes[i], 30) != nullptr;
    need(three, what + ": the 0x2610 does not hold three lanes of 30 bytes (automation on a VCA master was not taught)");
    f.lane = lanes[0]->parts[0].raw();
    return f;
}

// The fader is stored twice, as 32 bits at the start of the fader run and as 16 bits at offset 26
// of the first lane. Both copies must agree, so whoever changes one has to change the other.
Vca read_vca(Block* strip, const std::string& what) {
    const StripFields f = strip_parts(strip, what);
    const std::int32_t fader = i32(f.fader->data, 0);
    const unsigned lane = blocks::u16(f.lane->data, 26);
    // Extends the sign of the 16-bit value by hand: 65476 is at least 0x8000, so it becomes 65476
    // - 65536 = -60, which can then be compared with the 32-bit fader.
    const int signed_lane = lane >= 0x8000 ? static_cast<int>(lane) - 65536 : static_cast<int>(lane);
    need(fader == signed_lane, cfmt("%s: the fader's run holds %d and the lane %u", what.c_str(), fader, lane));
    // The name starts after the four length bytes and stops before the closing zero, hence size -
    // 5 bytes; a 12-byte run gives a name of 7.
    const auto& t = f.tail->data;
    return Vca{fader, i32(f.fader->data, 9), t.substr(4, t.size() - 5), blocks::u32(f.six->data, 2)};
}

void assign(Block* strip, BytesView group, std::uint32_t number, const std::string& what) {
    const StripFields f = strip_parts(strip, what);
    // Either a name or a number counts as an assignment. A master given an empty name and number
    // 104 is therefore refused a second time as well.
    need(blocks::u32(f.tail->data, 0) == 0 && blocks::u32(f.six->data, 2) == 0, what + ": assigned to a group already");
    need(number >= 1 && number <= 104, cfmt("%s: group number %u", what.c_str(), number));
    // The counted name changes the length of this run, so the strip grows by the length of the
    // name. The 6-byte run below keeps its size and its first two bytes.
    f.tail->edit() = blocks::mkstr(group) + Bytes(1, '\0');
    // The number is range-checked above even when the switch is off and 1 is written in place of
    // it.
    f.six->edit() = f.six->data.substr(0, 2) + blocks::p32(common::env_on("SORVANT_VCANUM") ? number : 1);
}

// Checks the template before replacing its values, in one pass per block. The old name and the old
// 12-byte id serve as search keys throughout, so both are taken from the entry before anything is
// edited. A refusal can leave some blocks already edited, so the blocks should not be used after
// one.
Bytes rewrite(const Bytes& entry, const templatelib::Blocks& blocks, const Values& V, const std::string& what) {
    using blocks::mkstr;
    using blocks::p16;
    using blocks::p32;
    using blocks::pstr;
    using blocks::raw_at;
    using blocks::u16;
    need(entry.size() >= 2 && u16(entry, 0) == 9, what + ": the name-list entry is not a VCA master's");
    const auto [tname, q] = pstr(entry, 2);
    // With q the offset after the name, the entry holds six zero bytes, the 12-byte id at q + 6,
    // the shown number at q + 18 and two zero bytes. For a 5-byte name q is 2 + 4 + 5 = 11, which
    // gives 32 bytes in all.
    need(entry.size() == q + 21 && entry.compare(q, 6, blocks::ZERO6) == 0 && entry.compare(q + 6, 4, templatelib::NEW_ID) == 0 &&
             entry.compare(q + 19, 2, Bytes(2, '\0')) == 0,
         what + ": not the entry of a VCA master made by Pro Tools 2026");
    const Bytes tid = entry.substr(q + 6, 12);
    // Only the name, the id and the shown number change; the kind, the six zero bytes and the
    // closing two are copied. A 4-byte name gives an entry of 31 bytes.
    const Bytes new_entry = entry.substr(0, 2) + mkstr(V.name) + entry.substr(q, 6) + V.tid + Bytes(1, static_cast<char>(V.shown)) +
                            entry.substr(q + 19);
    for (int set = 0; set < 2; ++set) {
        Raw* r = raw_at(blocks[static_cast<std::size_t>(set)].get(), 0, "0x251a");
        const auto& d = r->data;
        need(d.size() >= 2 && u16(d, 0) == 9, what + ": 0x251a is not a new VCA master's");
        std::size_t s = 0;
        // The call also sets s, which remade_251a needs below, so the check cannot be dropped
        // without losing the offset.
        need(!blocks::misfit_251a(d, tname, tid, std::nullopt, s), what + ": 0x251a is not a new VCA master's");
        r->edit() = blocks::remade_251a(d, s, V.name, V.tid, V.shown);
    }
    {
        Block* b = blocks[2].get();
        blocks::remake_210b(b, tname, tid, V.name, V.tid, what);
    }
    Block* strip = blocks[3].get();
    const StripFields f = strip_parts(strip, what);
    Raw* first = raw_at(f.b2619, 0, "0x2619");
    const auto [sname, s] = pstr(first->data, 0);
    need(sname == tname, cfmt("%s: 0x2619 holds the name %s", what.c_str(), common::repr(sname).c_str()));
    int ids = 0;
    // Counts the id in the direct raw runs of 0x2619, the same runs that the replacement below
    // goes through. An id in a nested block would escape both, and the search at the end of this
    // function is what would find it.
    for (const auto& part : f.b2619->parts)
        if (part.is_raw()) ids += static_cast<int>(common::count_of(part.raw()->data, tid));
    need(ids == 3, cfmt("%s: the track id occurs %d times in 0x2619, not 3", what.c_str(), ids));
    // Reading the template as a master proves its fader is 0, which is what lets the code below
    // leave the fader alone when V.vol is 0.
    const Vca v = read_vca(strip, what);
    need(v.fader == 0 && v.second == 0 && v.group.empty() && v.number == 0,
         what + ": the template's master is not at 0 dB and assigned to no group");
    // s is the end of the old name in the run as it was, so the run is cut there once and the rest
    // kept, whatever the length of the new name.
    first->edit() = mkstr(V.name) + first->data.substr(s);
    for (auto& part : f.b2619->parts)
        if (part.is_raw()) part.raw()->edit() = common::replace_all(part.raw()->data, tid, V.tid);
    if (V.vol != 0) {
        // Both copies of the fader are written together because read_vca refuses a strip where
        // they differ. For -60 the lane gets 65476, the low 16 bits. The second value, at offset 9
        // of the fader run, stays 0.
        f.fader->edit() = p32(static_cast<std::uint32_t>(V.vol)) + f.fader->data.substr(4);
        f.lane->edit() = f.lane->data.substr(0, 26) + p16(static_cast<std::uint16_t>(V.vol)) + f.lane->data.substr(28);
    }
    f.idx->edit() = p32(V.idx210);
    // The new strip carries both newest-track flags as 1. add_vca clears them on the track that
    // held them before.
    f.f1->edit()[0] = '\x01';
    f.f2->edit() = f.f2->data.substr(0, 4) + p32(1);
    {
        Raw* r = raw_at(blocks[4].get(), 0, "0x2589");
        need(r->data.size() >= 4 && u16(r->data, 2) == 1, what + ": 0x2589 is not a shown track's");
        r->edit() = p16(V.n) + r->data.substr(2);
    }
    // Joins the entry and all five emitted blocks and looks for the old id, which catches a copy
    // in a place that the edits above do not reach.
    Bytes blob = new_entry;
    for (const auto& b : blocks) blob += templatelib::emit(*b);
    need(blob.find(tid) == Bytes::npos, "the template's own track id is still in the new track");
    return new_entry;
}

tracklists::Kinds taught(const tracklists::Kinds& kinds) { return kinds.with(9, 0x261f, "VCA", 4); }

namespace {

// The lists read with VCA masters taught and the kinds in any order (a master joins the end
// of the list, whatever stands before it).
std::unique_ptr<tracklists::Lists> taught_lists(ptxtree::Tree& tree, BytesView plain, const tracklists::Kinds& kinds) {
    return std::make_unique<tracklists::Lists>(tree, plain, taught(kinds), true);
}

}  // namespace

// Works on a parsed copy and returns new bytes, so the input view is not written to. The order is
// check, prepare the template, insert the blocks, patch the index, then serialize and parse the
// result once more. A refusal at any of these steps leaves the caller without an output.
std::pair<Bytes, Added> add_vca(BytesView raw_in, const Bytes& name, double vol, const tracklists::Kinds& kinds) {
    using blocks::five;
    using blocks::insert_after;
    using blocks::p16;
    using blocks::p32;
    using blocks::Record;
    using blocks::Step;
    // vol is a double so that 12.5 tenths can be refused and not cut to 12. NaN fails the
    // comparison with its own floor. In the message, the 1e15 limit keeps huge and infinite values
    // away from the cast to long long.
    need(vol == std::floor(vol) && vol >= VOL_MIN && vol <= VOL_MAX,
         cfmt("a fader of %s tenths of a dB", vol == std::floor(vol) && std::fabs(vol) < 1e15
                                                   ? std::to_string(static_cast<long long>(vol)).c_str()
                                                   : common::num_text(vol).c_str()));
    sessiontool::Opened o = sessiontool::open_checked(raw_in, true);
    ptxtree::Tree& tree = *o.tree;
    const BytesView plain = o.plain;
    // Taken before the insertions, as the final check compares the reparsed file with this number
    // plus the blocks added.
    const int blocks_in = tree.nblocks;
    const std::unique_ptr<tracklists::Lists> lists = taught_lists(tree, plain, kinds);
    tracklists::Lists& S = *lists;
    const int n = S.n;
    tracklists::check_new_name(S, name);
    // The master takes the newest-track flags from a track that holds them: a session needs one.
    need(n > 0 && S.flagged.has_value(), "IN holds no track: a VCA master was taught only after other tracks");
    Added info;
    info.n = n;
    info.name = name;
    info.vol = static_cast<int>(vol);
    info.tid = templatelib::new_ids2(tree, plain).first;
    Values V;
    V.name = name;
    V.tid = info.tid;
    V.shown = 1;
    // Starts at 1 for the master itself and adds each track that is shown, so two shown tracks
    // give 3. The value is stored in one byte, hence the limit of 255.
    for (const auto& t : S.tracks) V.shown += t.shown != 0;
    need(V.shown < 256, "name length or track count out of range");
    // The same position is stored in two ways: after two tracks idx210 is 3, counted from 1, and n
    // is 2, counted from 0.
    V.idx210 = static_cast<std::uint32_t>(n + 1);
    V.n = static_cast<unsigned>(n);
    V.vol = info.vol;
    Template T = template_();
    info.templ = T.source;
    const Bytes entry = rewrite(T.entry, T.blocks, V, "template (" + T.source + ")");
    int blocks_added = 0;
    // Counted while the template still owns its blocks; the insertions below move them out. The
    // raw pointers taken next stay good after the move, because only ownership changes hands.
    for (const auto& b : T.blocks) blocks_added += static_cast<int>(blocks::descend_all(b.get()).size());
    Block* a1 = T.blocks[0].get();
    Block* a2 = T.blocks[1].get();
    Block* strip = T.blocks[3].get();
    // The model has to be built before the tree is edited: the loop below compares its records
    // with the lists as they were and then adds the new blocks to them.
    blocks::Model entries = blocks::index_model(tree);
    auto& changed = info.changed;

    // Overwrites the four count bytes in place, so what follows keeps its offset, and puts the new
    // entry at the end of the run.
    S.head->edit() = S.head->data.substr(0, S.count_at) + p32(n + 1) + S.head->data.substr(S.count_at + 4) + entry;
    // The back() calls here and below need lists that are not empty, so a session without tracks
    // must have been refused before this point.
    insert_after(S.b2519, S.set1.back(), std::move(T.blocks[0]));
    insert_after(S.b2519, S.set2.back(), std::move(T.blocks[1]));
    S.count2->edit() = p32(n + 1);
    changed.push_back(cfmt("0x2519 name list: count %d -> %d, one %zu-byte entry appended; the count before the second set too", n,
                           n + 1, entry.size()));
    insert_after(S.b2107, S.k210b.back(), std::move(T.blocks[2]));
    S.c2107->edit() = S.c2107->data.substr(0, 9) + p32(n + 1);
    // Clears the flags of the track that held them, since the strip inserted next already carries
    // 1,1.
    tracklists::drop_flags(S, changed);
    insert_after(S.b2624, S.strips.back(), std::move(T.blocks[3]));
    S.c2624->edit() = p32(n + 1);
    changed.push_back(cfmt("0x2107 count and 0x2624 count: %d -> %d", n, n + 1));
    tracklists::join_all_group(S, changed);
    insert_after(S.b258a, S.k2589.back(), std::move(T.blocks[4]));
    S.c258a->edit() = p32(n + 1);
    if (addtracks::settle_2553(tree)) changed.push_back("the last run of 0x2587 > 0x2551 > 0x258b > 0x2553: 000072000000 -> 000000000000");

    // These are the step values that index paths are compared with. After two tracks on_n is built
    // from 2 and on_next from 3.
    const Bytes z = five(0, 0), one0 = five(1, 0), on_n = five(1, n), on_next = five(1, n + 1);
    auto rec = [](Block* b) { return Record{1, {b}, blocks::ZERO6}; };
    auto with = [](Block* first, const std::vector<Block*>& rest) {
        std::vector<Block*> v{first};
        v.insert(v.end(), rest.begin(), rest.end());
        return v;
    };
    auto lists_blocks = [](const std::vector<Record>& rr, const std::vector<Block*>& want) {
        return addtracks::same(addtracks::listed(rr), want);
    };
    std::map<std::string, int> done{{"2519", 0}, {"251a-list", 0}, {"251a-entry", 0}, {"2624", 0}, {"renumbered", 0}};
    blocks::Model out;
    std::vector<Block*> set2_before = S.set2, strips_before = S.strips;
    // Sorts each index entry into one of the expected kinds, extends or renumbers it, and copies
    // it to out in its old order. Entries of no such kind pass through unchanged. The done
    // counters prove afterwards that each expected kind was met the expected number of times.
    for (auto& e : entries) {
        auto& st = e.steps;
        auto& rr = e.records;
        if (blocks::path_is(st, {{0x2519, one0}})) {
            need(lists_blocks(rr, with(S.b2519, set2_before)), "index: the 0x2519 entry does not list the block and the second set in order");
            rr.push_back(rec(a2));
            ++done["2519"];
        } else if (blocks::path_is(st, {{0x2519, z}, {0x251a, z}})) {
            need(rr.size() == 1 && rr[0].blocks == S.set1, "index: the first-set 0x251a record does not list the first set");
            rr[0].blocks.push_back(a1);
            ++done["251a-list"];
        } else if (blocks::path_is(st, {{0x2624, one0}})) {
            need(lists_blocks(rr, with(S.b2624, strips_before)), "index: the 0x2624 entry does not list the block and its strips in order");
            rr.push_back(rec(strip));
            ++done["2624"];
        } else if (st.size() >= 2 && st[0].ctype == 0x2519 && st[0].value == on_n) {
            // The last track's own 0x251a entry keeps its number, and a twin for the new track
            // goes in right behind it. The continue skips both the renumbering and the common
            // push_back, as e has been moved from already.
            if (blocks::path_is(st, {{0x2519, on_n}, {0x251a, z}})) {
                need(rr.size() == 1 && rr[0].blocks.size() == 1 && rr[0].blocks[0] == set2_before.back(),
                     cfmt("index: track %d's 0x251a entry names another block", n));
                out.push_back(std::move(e));
                out.push_back(blocks::Entry{{Step{0x2519, nullptr, five(1, n + 1)}, Step{0x251a, S.b2519, z}}, {rec(a2)}});
                ++done["251a-entry"];
                continue;
            }
            // Other entries under the old last number move on to the new last number; for two
            // tracks their first step changes from 2 to 3.
            st[0].value = on_next;
            ++done["renumbered"];
        }
        out.push_back(std::move(e));
    }
    for (const char* kind : {"2519", "251a-list", "251a-entry", "2624"})
        need(done[kind] == 1, cfmt("index: %d entr(ies) of kind %s, expected 1", done[kind], kind));
    need(done["renumbered"] == 7, cfmt("index: %d entries hang off track %d's number, expected 7", done["renumbered"], n));
    // entries still reports its old size here, because the loop moved the elements out but did not
    // shrink the vector. With one entry added, 19 becomes 20.
    changed.push_back(cfmt("offset index: 7 entries that hang off track %d's number renumbered; records for the new 0x251a and "
                           "0x261f; %zu -> %zu entries",
                           n, entries.size(), out.size()));
    blocks::index_install(tree, out);
    ptxtree::Findings findings;
    Bytes raw_out = ptxtree::scramble(tree.serialize(&findings));
    {
        // Parses the finished bytes from the start, so a block lost or doubled in writing shows up
        // as a wrong block count.
        ptxtree::Tree back(ptxtree::unscramble(raw_out));
        back.coverage();
        need(back.index.has_value() && back.nblocks == blocks_in + blocks_added, "OUT does not parse with the blocks added");
    }
    return {std::move(raw_out), std::move(info)};
}

std::vector<Master> read(BytesView raw) {
    ptxtree::Tree tree(ptxtree::unscramble(raw));
    std::vector<Master> out;
    for (const auto& top : tree.parts) {
        if (!is_block(top, 0x2624)) continue;
        for (Block* strip : top.block()->blocks()) {
            if (strip->ctype != 0x261f) continue;
            // The name comes first; read_vca then proves the rest of the strip's shape.
            const ptxtree::Part& first = strip->parts.empty() ? top : strip->parts[0];
            // A reference cannot be null, so top stands in when the strip has no parts, and
            // comparing addresses detects that case before the part is used.
            need(&first != &top && first.is_block(), "VCA master: the strip does not open with its name block");
            const auto names = kids(first.block(), 0x2619);
            need(!names.empty() && !names[0]->parts.empty() && names[0]->parts[0].is_raw(),
                 "VCA master: the name block holds no name run");
            Bytes name = blocks::pstr(names[0]->parts[0].raw()->data, 0).first;
            // A refusal here leaves the function, so one unreadable master means no list at all,
            // also for the masters before it.
            Vca v = read_vca(strip, "VCA master " + common::repr(name));
            out.push_back(Master{std::move(name), std::move(v)});
        }
    }
    return out;
}

// Takes blanks around the number and nothing else. The range is not checked here: "12.06" gives
// 121, which add_vca then refuses.
std::optional<double> parse_db(const std::string& text) {
    const char* s = text.c_str();
    while (*s == ' ' || *s == '\t') ++s;
    if (*s == '\0') return std::nullopt;
    char* end = nullptr;
    const double db = std::strtod(s, &end);
    // strtod also takes hexadecimal, "inf" and "nan": only decimal digits are a fader.
    for (const char* c = s; c < end; ++c)
        if (!(std::isdigit(static_cast<unsigned char>(*c)) || *c == '+' || *c == '-' || *c == '.' || *c == 'e' || *c == 'E'))
            return std::nullopt;
    while (*end == ' ' || *end == '\t' || *end == '\n') ++end;
    // end == s means no number was found, a character left at end refuses text such as "6dB", and
    // isfinite refuses "1e999", which overflows to infinity.
    if (end == s || *end != '\0' || !std::isfinite(db)) return std::nullopt;
    // nearbyint follows the current rounding mode, by default ties to even: 0.25 gives 2.5 and
    // then 2, 0.35 gives 3.5 and then 4.
    return std::nearbyint(db * 10.0);
}

namespace {

const char* const USAGE =
    "addvca: adds a VCA master track to a Pro Tools session.\n"
    "\n"
    "  addvca IN.zud OUT.zud NAME [vol:DB]\n"
    "  addvca --read FILE.zud\n"
    "\n"
    "The VCA master becomes IN's last track, assigned to no group, its fader at 0 dB unless\n"
    "vol: says otherwise. --read lists the session's VCA masters with their faders and groups.\n";

std::string db(std::int32_t tenths) { return cfmt("%+.1f", tenths / 10.0); }

}  // namespace

// Returns 0 when done, 1 when add_vca or the written file is refused, and 2 for wrong arguments or
// an output that is the input. Other exceptions leave the function, among them a Refuse raised
// under --read.
int main(const std::vector<std::string>& args) {
    const std::vector<std::string> a(args.begin() + (args.empty() ? 0 : 1), args.end());
    if (a.size() == 2 && a[0] == "--read") {
        // read finishes before the first line is printed, so a refusal leaves no partial list on
        // the output.
        for (const Master& m : read(common::read_file(a[1]))) {
            const std::string to = m.vca.group.empty() ? "assigned to no group"
                                                       : "assigned to " + common::repr_text(common::utf8_lenient(m.vca.group));
            std::cout << "  VCA master " << common::repr_text(common::utf8_lenient(m.name)) << ": fader " << db(m.vca.fader)
                      << " dB (at +9: " << db(m.vca.second) << "), " << to << ", group number " << m.vca.number << "\n";
        }
        return 0;
    }
    if ((a.size() != 3 && a.size() != 4) || a[0].rfind("--", 0) == 0) {
        std::cout << USAGE;
        return 2;
    }
    const std::string& in = a[0];
    const std::string& out = a[1];
    // Comes before the vol: argument is looked at and before any file is read, so this refusal
    // wins over a usage error in the fourth word.
    if (sessiontool::refused_over_input(in, out, std::nullopt)) return 2;
    double vol = 0;
    if (a.size() == 4) {
        if (a[3].rfind("vol:", 0) != 0) {
            std::cout << USAGE;
            return 2;
        }
        const std::optional<double> tenths = parse_db(a[3].substr(4));
        // This is not a Refuse and is thrown outside the try block, so it reaches the caller of
        // main.
        if (!tenths) throw std::invalid_argument("vol: takes a number of decibels, not " + common::repr_text(a[3].substr(4)));
        vol = *tenths;
    }
    std::pair<Bytes, Added> made;
    try {
        made = add_vca(common::read_file(in), Bytes(a[2]), vol);
        // The callback runs the VCA reader over the bytes handed back, so an output whose masters
        // cannot be read counts as refused.
        sessiontool::write_checked(out, made.first, [](const Bytes& back) { read(back); });
    } catch (const Refuse& e) {
        std::cout << "REFUSED: " << e.what() << "\n";
        return 1;
    }
    for (const std::string& line : made.second.changed) std::cout << "  " << line << "\n";
    std::cout << "written " << out << " (" << made.first.size() << " bytes): VCA master " << common::repr_text(a[2]) << ", track "
              << made.second.n + 1 << ", fader " << db(made.second.vol) << " dB, from the template (" << made.second.templ << ")\n";
    return 0;
}

}  // namespace addvca
