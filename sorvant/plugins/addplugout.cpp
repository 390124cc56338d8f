/*
 * Routes an instrument's extra stereo outputs to aux tracks and can read or verify such routing in
 * a session. The writer parses the session, derives one id and one list place for each slot, and
 * puts the same values into the path records, the insert's output tables and the aux inputs, which
 * must agree. The paths and tables are written and read back first; then each aux is found or made
 * and its input rewritten, one pair at a time on the serialized bytes. Refusals are exceptions, so
 * a caller gets either a whole new session or none. The checking mode rebuilds existing records
 * with the writer's own builders and compares bytes.
 */
#include "sorvant/plugins/addplugout.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>

#include "common/env.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "container/blocks.hpp"
#include "container/blocks_names.hpp"
#include "sorvant/session/templatelib.hpp"
#include "sorvant/writers/tracks/addaux.hpp"
#include "sorvant/plugins/addinsert.hpp"
#include "sorvant/writers/routing/addsend.hpp"
#include "sorvant/session/sessiontool.hpp"

namespace addplugout {

using namespace blocks::names;
using ptxtree::Raw;

namespace {

constexpr int PATHS = 0x1022, PATH = 0x1021, OWNER = 0x1059, AUX_STRIP = 0x261e, INPUTS = 0x261b, SEND = 0x260d;
// Length of the insert's run while both output tables are empty. Each slot adds 4 bytes to the
// first table and 16 to the second, so five slots give 326 + 100 = 426.
constexpr std::size_t PLAIN_RUN = 326;

ptxtree::Part run(BytesView data) { return ptxtree::make_raw(-1, data); }

std::string text(BytesView b) { return common::repr_text(common::utf8_lenient(std::string(b))); }

std::string slot_list(const std::vector<int>& ks) {
    std::vector<std::string> s;
    for (int k : ks) s.push_back(std::to_string(k));
    return "[" + common::join(s, ", ") + "]";
}

Bytes aux_name(int k) { return Bytes(cfmt("Aux %d", k)); }

// Kind, name and id of a path record, from its first run.
struct PathHead {
    unsigned kind = 0;
    Bytes name;
    Bytes id;
};
// The name starts at byte 2 and is followed by a u32 channel count, two bytes for each channel,
// seven more bytes and the 12-byte id. With two channels the id therefore starts at q + 15, the
// offset check uses.
PathHead path_head(const Block* rec) {
    need(!rec->parts.empty() && rec->parts[0].is_raw(), "a path record does not begin with a run");
    const auto& r = rec->parts[0].raw()->data;
    need(r.size() >= 2, "a path record does not begin with a run");
    PathHead h;
    h.kind = static_cast<unsigned char>(r[0]);
    auto [name, q] = pstr(r, 2);
    h.name = name;
    need(q + 4 <= r.size(), "a path record's channels run past its run");
    const std::size_t at = q + 4 + 2 * std::size_t{u32(r, q)} + 7;
    need(at + 12 <= r.size(), "a path record's id runs past its run");
    h.id = r.substr(at, 12);
    return h;
}

// The tracks named `name`: exactly one, its index.
std::size_t one_track(const addsend::Tracks& t, BytesView name) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < t.tracks.size(); ++i)
        if (t.tracks[i].name == name) at.push_back(i);
    need(at.size() == 1, cfmt("%zu tracks are named %s", at.size(), repr(name).c_str()));
    return at[0];
}

Bytes serialize_scrambled(ptxtree::Tree& tree) { return ptxtree::scramble(tree.serialize()); }

// The input field of an aux strip: its run and the offset after the name.
struct InputField {
    Raw* run = nullptr;
    Bytes name;
    std::size_t q = 0;
};
// The result points into the strip's own run, so it is valid only while the tree lives and the run
// is unedited; the name is a copy and survives an edit.
InputField input_field(Block* strip, BytesView aux) {
    const auto ins = kids(strip, INPUTS);
    need(!ins.empty(), "the aux strip holds no 0x261b");
    Block* b = ins[0];
    // The input follows the last send block, so the scan runs to the end instead of stopping at
    // the first 0x260d.
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < b->parts.size(); ++i)
        if (b->parts[i].is_block() && b->parts[i].block()->ctype == SEND) last = i;
    need(last.has_value(), "the aux strip's 0x261b holds no 0x260d");
    need(*last + 1 < b->parts.size() && b->parts[*last + 1].is_raw(), "the aux strip's 0x261b has no run after its last 0x260d");
    Raw* r = b->parts[*last + 1].raw();
    const auto& d = r->data;
    need(d.size() > addsend::NO_INPUT_AT + 22 && d[0] == '\x01' && d[1] == '\x01' && u16(d, 2) == addsend::SLOTS,
         "the aux strip's run after the last 0x260d is not counters and an input");
    auto [name, q] = pstr(d, addsend::NO_INPUT_AT);
    const std::string bad = "the input field of " + repr(aux) + " is not a name, four bytes, an id and two";
    // The 18 bytes after the name are four kept as they are, the 12-byte id and two closing bytes.
    need(q + 18 <= d.size(), bad);
    // An id is accepted only if it is all zero or starts with NEW_ID, which the ids made by
    // add_outputs do. That also lets an aux already routed by this code be routed again.
    const bool zero = d.compare(q + 4, 12, Bytes(12, '\0')) == 0;
    const bool set = d.compare(q + 4, 4, templatelib::NEW_ID) == 0;
    need(zero || set, bad);
    return InputField{r, name, q};
}

}  // namespace

// ---- the path record ----------------------------------------------------------------------------

std::pair<Bytes, Bytes> runs(int k, BytesView pid) {
    const Bytes nm = mkstr(aux_name(k));
    // Slot k stores the channel numbers 2k - 1 and 2k, so slot 3 stores 5 and 6. The log and the
    // usage text count the instrument's outputs instead, where the same slot is 7 and 8.
    const Bytes ch = p16(2 * k - 1) + p16(2 * k);
    Bytes first = Bytes("\x06\x01", 2) + nm + p32(2) + ch + Bytes("\xff\xff", 2) + FIVE + Bytes(pid) + SIX + nm +
                  Bytes("\x01\x00\x01", 3);
    Bytes last = Bytes("\x01\x00\x00\x00\x00\x01\x00\x00\x00\x00\x01\x00\x00\x00\x00", 15) + nm + Bytes("\x01", 1) + p32(2) + ch +
                 Bytes("\xfe\xff", 2) + Bytes(17, '\0') + Bytes(8, '\xff');
    return {std::move(first), std::move(last)};
}

// Builds a complete record: the first run, the owner block with the track id and the plug-in name,
// then the last run. The read-back test and check compare against this output byte for byte, so a
// change here changes what they accept.
std::unique_ptr<Block> record_block(int k, BytesView pid, BytesView tid, BytesView name) {
    need(tid.size() == 16, "a track id is 16 bytes");
    auto [first, last] = runs(k, pid);
    auto owner = std::make_unique<Block>(-1, 1, 0, OWNER);
    owner->edit().push_back(run(Bytes(tid) + p32(static_cast<std::int64_t>(name.size())) + Bytes(name)));
    auto rec = std::make_unique<Block>(-1, 19, 0, PATH);
    rec->edit().push_back(run(std::move(first)));
    rec->edit().push_back(ptxtree::Part(std::move(owner)));
    rec->edit().push_back(run(std::move(last)));
    return rec;
}

Bytes list_id(const ptxtree::Tree& tree, BytesView name) {
    Block* list = blocks::one_top(tree, 0x2107);
    std::vector<Bytes> hits;
    for (Block* e : kids(list, 0x210b)) {
        // The entry's runs are joined before reading, so a field is found even where a child block
        // stands between two runs. The name starts at byte 4 and the 16-byte track id follows it.
        Bytes joined;
        for (const auto& p : e->parts)
            if (p.is_raw()) joined += p.raw()->data;
        // Entries too short for the four leading bytes and a name length are skipped, not refused.
        if (joined.size() < 8) continue;
        auto [nm, q] = pstr(joined, 4);
        if (nm == name) hits.push_back(joined.substr(q, 16));
    }
    need(hits.size() == 1, cfmt("%zu track-list entries are named %s", hits.size(), repr(name).c_str()));
    return hits[0];
}

std::optional<Bytes> effect_id(BytesView plain, const std::string& shown) {
    // The key is the type number of a 0x1017 block, a kind byte of 3 and the length-prefixed name,
    // searched for in the raw plain bytes rather than through the tree.
    const Bytes key = Bytes("\x17\x10\x03", 3) + p32(static_cast<std::int64_t>(shown.size())) + Bytes(shown);
    for (std::size_t i = plain.find(key); i != BytesView::npos; i = plain.find(key, i + 1)) {
        // Past the name lie the twelve code bytes and seven more, then a u32 length and the text
        // wanted.
        const std::size_t q = i + key.size() + 12 + 7;
        if (q + 4 > plain.size()) continue;
        const std::uint32_t m = u32(plain, static_cast<std::int64_t>(q));
        const BytesView e = plain.substr(q + 4, m);
        // substr shortens a text that would run past the end, so comparing sizes catches that
        // case. A chance match of the key is passed over here or by the printable ASCII test, and
        // the search goes on one byte later.
        if (m < 1 || m > 255 || e.size() != m) continue;
        if (std::all_of(e.begin(), e.end(), [](char c) { return c >= 32 && c <= 126; })) return Bytes(e);
    }
    return std::nullopt;
}

Bytes short_name(const std::string& shown, BytesView plain) {
    // A non-empty environment value wins over everything; otherwise the text found in the session
    // is used, and the shown name itself is the last resort.
    if (const std::string v = common::env_text("SORVANT_PLUGOUTNAME"); !v.empty()) return Bytes(v);
    return effect_id(plain, shown).value_or(Bytes(shown));
}

// ---- the path lists and the output tables ----------------------------------------------------

Lists layout(const ptxtree::Tree& tree) {
    std::vector<Block*> tops;
    for (Block* b : tree.top_blocks())
        if (b->ctype == PATHS) tops.push_back(b);
    need(tops.size() == 1, cfmt("%zu top-level 0x1022", tops.size()));
    const auto& parts = tops[0]->parts;
    const std::string shape = "0x1022 is not n paths, m plug-in outputs, the n + m again and four zero bytes";
    need(!parts.empty() && parts[0].is_raw() && parts[0].raw()->data.size() == 4, "0x1022 does not begin with a count");
    // With n = 10 and no outputs the parts are a count, 10 paths, one 8-byte run, 10 paths and the
    // zero run, 23 in all. With two outputs they are a count, 10 paths, a count, 2 outputs, a
    // count, 12 paths and the zero run, 28 in all.
    const std::size_t n = u32(parts[0].raw()->data, 0);
    Lists l;
    // Stops quietly at the end of parts, so a count larger than the block only leaves the vector
    // short; the size comparisons further down then refuse it.
    auto take = [&](std::size_t from, std::size_t count, std::vector<Block*>& into) {
        for (std::size_t i = from; i < from + count && i < parts.size(); ++i) {
            need(parts[i].is_block() && parts[i].block()->ctype == PATH, shape);
            into.push_back(parts[i].block());
        }
    };
    take(1, n, l.first);
    const std::size_t mid = 1 + n;
    need(mid < parts.size() && parts[mid].is_raw() && parts[mid].raw()->data.size() >= 4, "0x1022: no count after the first list");
    const auto& mr = parts[mid].raw()->data;
    std::size_t m = u32(mr, 0), second = 0, at = 0;
    // An 8-byte run holds the output count and the second list's count side by side, with no
    // records between them. Otherwise the output records stand between two separate four-byte
    // counts.
    if (mr.size() == 8) {
        second = u32(mr, 4);
        at = mid + 1;
    } else {
        take(mid + 1, m, l.outs);
        const std::size_t c = mid + 1 + m;
        need(l.outs.size() == m && c < parts.size() && parts[c].is_raw() && parts[c].raw()->data.size() == 4,
             "0x1022: no count before the second list");
        second = u32(parts[c].raw()->data, 0);
        at = c + 1;
    }
    need(l.first.size() == n && second == n + m, shape);
    take(at, second, l.second);
    const std::size_t end = at + second;
    // The end + 1 test makes the zero run the last part, so nothing unread can follow it.
    // add_outputs inserts before that part and depends on this.
    need(l.second.size() == second && end + 1 == parts.size() && parts[end].is_raw() &&
             parts[end].raw()->data == Bytes(4, '\0'),
         shape);
    return l;
}

InsertAt insert_tail_block(const ptxtree::Tree& tree, Block* strip, const std::optional<std::string>& shown) {
    std::vector<Block*> lists;
    blocks::descend(strip, [&](Block* b) {
        if (b->ctype == addinsert::SLOTS) lists.push_back(b);
        return true;
    });
    need(!lists.empty(), "the track holds no insert list");
    // The members of the first list, with their places: used ones only.
    std::vector<std::pair<int, Block*>> used;
    // Places count multi-mono and 0x2625 members too, so a used member after one empty slot has
    // place 1, which the log prints as b.
    int place = 0;
    for (const auto& p : lists[0]->parts) {
        if (!p.is_block()) continue;
        Block* m = p.block();
        if (m->ctype == addinsert::USED) used.emplace_back(place, m);
        if (m->ctype == addinsert::USED || m->ctype == addinsert::MULTI || m->ctype == 0x2625) ++place;
    }
    need(!used.empty(), "the track holds no insert");
    auto settings_of = [](Block* m) -> Block* {
        const auto ins = kids(m, addinsert::INSERT);
        need(!ins.empty(), "the instrument's insert holds no 0x2615");
        const auto set = kids(ins[0], addinsert::SETTINGS);
        need(!set.empty(), "the instrument's insert holds no 0x2613");
        return set[0];
    };
    // The first used member is the default and stays chosen when no name is given or no type
    // matches.
    InsertAt at{nullptr, used[0].first};
    Block* pick = used[0].second;
    if (shown && !shown->empty()) {
        // The instrument need not stand in slot a: its own plug-in type names it.
        try {
            auto [types, files] = addinsert::lists(tree);
            const auto entries = kids(types, addinsert::TYPE_ENTRY);
            for (const auto& [pl, m] : used) {
                // The insert's two-byte index selects an entry of the plug-in type list. It is
                // checked against the list's size before the entry's name is compared.
                const unsigned t = u16(addinsert::t_run(kids(m, addinsert::INSERT).at(0))->data, 0);
                if (t < entries.size() && addinsert::type_info(entries[t]).name == *shown) {
                    pick = m;
                    at.member = pl;
                    break;
                }
            }
        } catch (const Refuse&) {
        } catch (const std::out_of_range&) {
        }
    }
    at.settings = settings_of(pick);
    need(!at.settings->parts.empty() && at.settings->parts.back().is_raw(), "the insert block does not end in a run");
    return at;
}

// Fills the two empty tables of a plain run. An insert with filled tables is refused, because the
// length must be 326 and both counts 0.
Bytes multi_tail(BytesView t, const std::map<int, std::uint32_t>& places, const std::map<int, Bytes>& ids) {
    need(t.size() == PLAIN_RUN && u32(t, 7) == 15 && u16(t, 11) == 0 && u32(t, 67) == 15 && u16(t, 71) == 0,
         "the insert's run is not the plain form (326 bytes, u32 15 and a count 0 at 7 and at 67)");
    need(!places.empty(), "no output slot is taken");
    // The tables reach up to the highest slot taken, not the number of slots. Slots 1 and 3 give n
    // = 3 and a run of 326 + 60 = 386 bytes, with slot 2 marked free by four 0xff bytes in the
    // first table and 16 zero bytes in the second.
    const int n = places.rbegin()->first;
    Bytes first, second;
    for (int k = 1; k <= n; ++k) {
        const auto p = places.find(k);
        first += p != places.end() ? p32(p->second) : Bytes(4, '\xff');
        const auto i = ids.find(k);
        second += i != ids.end() ? Bytes(4, '\0') + i->second : Bytes(16, '\0');
    }
    // Both counts are replaced by n and each table goes directly after its count. The 58 bytes
    // from 13 to 70 and everything from 73 on are carried over unchanged.
    return Bytes(t.substr(0, 11)) + p16(n) + first + Bytes(t.substr(13, 58)) + p16(n) + second + Bytes(t.substr(73));
}

// ---- the writer ---------------------------------------------------------------------------------

std::pair<Bytes, Log> add_outputs(BytesView raw_in, BytesView track, const Outs& outs, const std::optional<std::string>& shown) {
    sessiontool::Opened o = sessiontool::open_checked(raw_in, true);
    ptxtree::Tree& tree = *o.tree;
    const Bytes& plain = o.plain;
    // Taken before any edit, because index_install needs it once the tree has changed.
    const blocks::Model model = blocks::index_model(tree);

    Lists l = layout(tree);
    const std::size_t n = l.first.size(), m0 = l.outs.size();
    // Sessions that already hold output paths are refused unless the environment switch is on.
    if (m0 != 0) {
        need(common::env_on("SORVANT_PLUGOUT2"), "IN holds plug-in output paths already: adding to them was not taught");
    }
    std::vector<PathHead> heads;
    for (Block* b : l.first) heads.push_back(path_head(b));
    for (Block* b : l.outs) heads.push_back(path_head(b));

    std::set<int> kset;
    bool in_range = !outs.empty();
    std::vector<std::int64_t> all;
    for (const auto& [k, aux] : outs) all.push_back(k);
    std::sort(all.begin(), all.end());
    // Duplicates are removed because two auxes may share a slot: 3=A and 3=B make one path, which
    // then becomes the input of both tracks.
    all.erase(std::unique(all.begin(), all.end()), all.end());
    for (std::int64_t k : all) in_range = in_range && k >= 1 && k <= MAX_SLOT;
    if (!in_range) {
        std::vector<std::string> s;
        for (std::int64_t k : all) s.push_back(std::to_string(k));
        throw Refuse(cfmt("an output pair out of range: [%s]", common::join(s, ", ").c_str()));
    }
    const std::vector<int> ks(all.begin(), all.end());

    std::set<Bytes> clashes;
    for (const PathHead& h : heads)
        if (h.kind != 6)
            for (int k : ks)
                if (h.name == aux_name(k)) clashes.insert(h.name);
    if (!clashes.empty()) {
        std::vector<std::string> s;
        for (const Bytes& c : clashes) s.push_back(text(c));
        throw Refuse(cfmt("IN's I/O setup holds a path named %s already: a plug-in output of that name would make two",
                          common::join(s, ", ").c_str()));
    }

    need(!heads.empty(), "IN's I/O setup holds no path to number the new ones from");
    std::uint32_t hi = 0;
    const PathHead* ref = nullptr;
    for (const PathHead& h : heads) {
        const std::uint32_t v = u32(h.id, 8);
        // The last four bytes of an id are its number. The record with the highest one also
        // supplies the middle four bytes of the new ids; ref points into heads, so heads must not
        // grow after this.
        if (!ref || v > hi) hi = v, ref = &h;
    }
    // The sum is made in 64 bits so that it cannot wrap before it is compared with the u32 limit.
    need(std::uint64_t{hi} + ks.size() <= 0xffffffffULL,
         cfmt("a new path number is past %u: the session's highest is %u", 0xffffffffU, hi));
    std::map<int, Bytes> pid;
    std::map<int, std::uint32_t> place;
    for (std::size_t i = 0; i < ks.size(); ++i) {
        // Numbers run on from the highest: with 40 as the highest, slots 1 and 3 get 41 and 42.
        // The id may not occur anywhere in the plain bytes, not just not in a path record.
        pid[ks[i]] = templatelib::NEW_ID + ref->id.substr(4, 4) + p32(std::int64_t{hi} + 1 + static_cast<std::int64_t>(i));
        need(plain.find(pid[ks[i]]) == Bytes::npos, "a new path id is in IN already");
        // The place is the record's zero-based position in the second list, after the n first
        // paths and the m0 older outputs. With n = 10 and m0 = 0, slots 1 and 3 are at 10 and 11,
        // so the insertion order below must follow ks.
        place[ks[i]] = static_cast<std::uint32_t>(n + m0 + i);
    }

    const addsend::Tracks t0 = addsend::read_tracks(tree);
    const std::size_t ti = one_track(t0, track);
    const Bytes tid = list_id(tree, track);
    const Bytes nm_short = !shown || shown->empty() || shown->find("BreakTweaker") != std::string::npos ? PLUG_NAME
                                                                                                          : short_name(*shown, plain);
    // Each list needs its own blocks, since a part owns its block and is moved in; hence a builder
    // that is called once for each list.
    auto news = [&] {
        std::vector<ptxtree::Part> v;
        for (int k : ks) v.emplace_back(record_block(k, pid[k], tid, nm_short));
        return v;
    };

    Block* paths = nullptr;
    // layout has already shown that there is exactly one such block, so paths is set after the
    // loop.
    for (Block* b : tree.top_blocks())
        if (b->ctype == PATHS) paths = b;
    auto& parts = paths->edit();
    const std::size_t nk = ks.size();
    if (m0 == 0) {
        const std::size_t j = 1 + n;
        need(parts[j].is_raw() && parts[j].raw()->data == p32(0) + p32(static_cast<std::int64_t>(n)),
             "0x1022: the run between the lists is not u32 0, u32 n");
        // The end of the block is extended first, so index j still names the run between the
        // lists. The new records go before the closing zero run.
        auto tail = news();
        parts.insert(parts.end() - 1, std::make_move_iterator(tail.begin()), std::make_move_iterator(tail.end()));
        std::vector<ptxtree::Part> mid;
        mid.push_back(run(p32(static_cast<std::int64_t>(nk))));
        for (auto& p : news()) mid.push_back(std::move(p));
        mid.push_back(run(p32(static_cast<std::int64_t>(n + nk))));
        // The single 8-byte run gives way to a count, the new records and a second count. For n =
        // 10 and two slots, 23 parts become 28, the form layout reads with outputs present.
        parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(j));
        parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(j), std::make_move_iterator(mid.begin()),
                     std::make_move_iterator(mid.end()));
    } else {
        // These are the counts before and after the existing outputs: for n = 10 and m0 = 2 they
        // are parts 11 and 14. The edits go from back to front so that both indexes stay good
        // until they are used.
        const std::size_t a0 = n + 1, a1 = n + 2 + m0;
        need(parts[a0].is_raw() && parts[a0].raw()->data == p32(static_cast<std::int64_t>(m0)) && parts[a1].is_raw() &&
                 parts[a1].raw()->data == p32(static_cast<std::int64_t>(n + m0)),
             "0x1022: the outputs' list is not a count, the outputs and the count of all");
        auto tail = news();
        parts.insert(parts.end() - 1, std::make_move_iterator(tail.begin()), std::make_move_iterator(tail.end()));
        // The count is changed before the insertion at a1, which pushes this run further back.
        parts[a1].raw()->edit() = p32(static_cast<std::int64_t>(n + m0 + nk));
        auto mid = news();
        parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(a1), std::make_move_iterator(mid.begin()),
                     std::make_move_iterator(mid.end()));
        parts[a0].raw()->edit() = p32(static_cast<std::int64_t>(m0 + nk));
    }
    // The first count stays n, because the new paths join the outputs and the second list but
    // never the first list.
    need(parts.front().is_raw() && parts.front().raw()->data == p32(static_cast<std::int64_t>(n)) && parts.back().is_raw() &&
             parts.back().raw()->data == Bytes(4, '\0'),
         "0x1022: the first count is not n");

    Log log;
    {
        std::vector<std::string> s;
        for (int k : ks) s.push_back(cfmt("'Aux %d' (outputs %d-%d)", k, 2 * k + 1, 2 * k + 2));
        log.push_back(cfmt("0x1022: %zu -> %zu paths in each list: %s, the instrument's outputs, at places %zu to %zu%s", n + m0,
                           n + m0 + nk, common::join(s, ", ").c_str(), n + m0, n + m0 + nk - 1,
                           m0 ? cfmt(" (after %zu output(s) of another instrument)", m0).c_str() : ""));
    }

    const addsend::Tracks t1 = addsend::read_tracks(tree);
    const std::size_t ti1 = one_track(t1, track);
    (void)ti;
    const InsertAt ins = insert_tail_block(tree, t1.strips[ti1], shown);
    Raw* tail = ins.settings->parts.back().raw();
    // The tables take the same places and ids as the path records; a mismatch would leave the
    // insert pointing at another path.
    tail->edit() = multi_tail(tail->data, place, pid);
    log.push_back(cfmt("insert %c of %s: its run after the 0x260e 326 -> %zu bytes, slots %s", 'a' + ins.member,
                       text(track).c_str(), tail->data.size(), slot_list(ks).c_str()));

    // Must follow the last edit of the path lists and the insert and come before serializing.
    blocks::index_install(tree, model);
    Bytes cur = serialize_scrambled(tree);

    {
        // The bytes are parsed afresh and the new records compared with newly built ones, in the
        // outputs' list and, through it, in the second list. No aux is touched until this holds.
        const ptxtree::Tree back(ptxtree::unscramble(cur));
        const Lists b = layout(back);
        bool ok = b.first.size() == n && b.outs.size() == m0 + nk && b.second.size() == n + m0 + nk;
        for (std::size_t i = 0; ok && i < nk; ++i)
            ok = templatelib::emit(*b.outs[m0 + i]) == templatelib::emit(*record_block(ks[i], pid[ks[i]], tid, nm_short));
        for (std::size_t i = 0; ok && i < b.outs.size(); ++i) ok = templatelib::emit(*b.second[n + i]) == templatelib::emit(*b.outs[i]);
        need(ok, "read back, the new paths are not where written");
    }

    for (const auto& [k64, aux] : outs) {
        const int k = static_cast<int>(k64);
        // Every pair starts from the current bytes, because the pair before it may have added a
        // track or changed an input. When two pairs name the same aux, the later one decides its
        // input.
        auto tr = std::make_unique<ptxtree::Tree>(ptxtree::unscramble(cur));
        addsend::Tracks t = addsend::read_tracks(*tr);
        bool made = false;
        if (std::none_of(t.tracks.begin(), t.tracks.end(), [&](const addsend::TrackEntry& e) { return e.name == aux; })) {
            cur = addaux::add_aux(cur, aux, 2).first;
            tr = std::make_unique<ptxtree::Tree>(ptxtree::unscramble(cur));
            // The track list must be read again after the tree is replaced, since its strips
            // pointed into the old one.
            t = addsend::read_tracks(*tr);
            made = true;
        }
        // Relies on the name being in the list by now, found or just added, and takes the first
        // track that has it.
        std::size_t ai = 0;
        while (t.tracks[ai].name != aux) ++ai;
        need(t.tracks[ai].kind == 2 && t.strips[ai]->ctype == AUX_STRIP && t.tracks[ai].width == 2,
             repr(aux) + " is not a stereo aux track");
        InputField f = input_field(t.strips[ai], aux);
        const auto& d = f.run->data;
        // Only the name, the id and the two bytes after it are replaced; the four bytes behind the
        // old name and all that follows the field are kept. The right side is built whole before
        // the run is overwritten, and d must not be used with the old offsets afterwards.
        f.run->edit() = d.substr(0, addsend::NO_INPUT_AT) + mkstr(aux_name(k)) + d.substr(f.q, 4) + pid[k] + Bytes("\x00\x06", 2) +
                      d.substr(f.q + 18);
        cur = serialize_scrambled(*tr);
        log.push_back(cfmt("aux %s (stereo%s): input %s -> 'Aux %d', the instrument's outputs %d-%d", text(aux).c_str(),
                           made ? ", made, the session's last track" : "", repr(f.name).c_str(), k, 2 * k + 1, 2 * k + 2));
    }
    return {std::move(cur), std::move(log)};
}

// ---- read-back ------------------------------------------------------------------------------------

Readback read_back(BytesView raw) {
    const ptxtree::Tree tree(ptxtree::unscramble(raw));
    Readback rb;
    const Lists l = layout(tree);
    for (Block* b : l.outs) {
        const PathHead h = path_head(b);
        // Stays empty when the record has no owner block with a leading run; otherwise it takes
        // the first 16 bytes, where record_block puts the track id.
        Bytes owner;
        if (b->parts.size() > 1 && b->parts[1].is_block() && !b->parts[1].block()->parts.empty() &&
            b->parts[1].block()->parts[0].is_raw())
            owner = b->parts[1].block()->parts[0].raw()->data.substr(0, 16);
        rb.paths.push_back(PathBack{h.name, h.id, owner});
    }
    const addsend::Tracks t = addsend::read_tracks(tree);
    for (std::size_t i = 0; i < t.tracks.size(); ++i) {
        if (t.tracks[i].kind == 2 && t.strips[i]->ctype == AUX_STRIP) {
            // A refusal from input_field is not caught here, so one aux with an unexpected input
            // field ends the whole read-back. Tracks without a usable insert are merely skipped
            // below.
            const InputField f = input_field(t.strips[i], t.tracks[i].name);
            const auto& d = f.run->data;
            rb.inputs.push_back(InputBack{t.tracks[i].name, f.name, d.substr(f.q + 4, 12), static_cast<unsigned char>(d[f.q + 17])});
        }
        InsertAt at;
        try {
            at = insert_tail_block(tree, t.strips[i]);
        } catch (const Refuse&) {
            continue;
        }
        const auto& r = at.settings->parts.back().raw()->data;
        // A run of the plain length or less has no filled tables, so there is nothing to report.
        if (r.size() <= PLAIN_RUN || u32(r, 7) != 15) continue;
        const std::size_t nn = u16(r, 11);
        // The second table's header moves back by the size of the first table. With five slots the
        // run must be 426 bytes, with the u32 15 at 87 and the repeated count at 91.
        if (r.size() != PLAIN_RUN + 20 * nn || u32(r, 67 + 4 * nn) != 15 || u16(r, 71 + 4 * nn) != nn) continue;
        std::map<int, std::uint32_t> places;
        std::map<int, Bytes> ids;
        for (std::size_t k = 1; k <= nn; ++k) {
            // Slot k is at 13 + 4(k - 1) in the first table, so slot 3 is at 21; all bits set
            // means a free slot.
            const std::uint32_t p = u32(r, static_cast<std::int64_t>(13 + 4 * (k - 1)));
            if (p != 0xffffffffU) places[static_cast<int>(k)] = p;
            // Each 16-byte entry starts with four bytes that are skipped. With five slots, the id
            // of slot 3 is at 73 + 20 + 32 + 4 = 129.
            const Bytes id = r.substr(73 + 4 * nn + 16 * (k - 1) + 4, 12);
            if (id != Bytes(12, '\0')) ids[static_cast<int>(k)] = id;
        }
        rb.tables.emplace_back(t.tracks[i].name, std::move(places), std::move(ids));
    }
    return rb;
}

// ---- the rules check and the command line ------------------------------------------------------

bool check(const std::string& path) {
    const ptxtree::Loaded in = ptxtree::load(path);
    const ptxtree::Tree& tree = *in.tree;
    const Lists l = layout(tree);
    need(!l.outs.empty(), cfmt("%s holds no plug-in output path", path.c_str()));
    const std::size_t n = l.first.size(), m = l.outs.size();
    const addsend::Tracks tracks = addsend::read_tracks(tree);
    std::map<int, std::uint32_t> places;
    std::map<int, Bytes> ids;
    std::vector<std::string> names;
    // Counts output records and insert runs together; the final test compares it with m + 1.
    std::size_t ok = 0;
    for (std::size_t j = 0; j < m; ++j) {
        Block* x = l.outs[j];
        need(x->parts.size() >= 2 && x->parts[0].is_raw() && x->parts[1].is_block() && !x->parts[1].block()->parts.empty() &&
                 x->parts[1].block()->parts[0].is_raw(),
             "a plug-in output record is not a run followed by an owner record");
        const auto& r = x->parts[0].raw()->data;
        auto [name, q] = pstr(r, 2);
        const std::string nm = common::utf8_lenient(std::string(name));
        const std::size_t sp = nm.find_last_of(' ');
        const std::string digits = sp == std::string::npos ? std::string() : nm.substr(sp + 1);
        // The slot is taken from the text after the last space, so "Aux 3" gives 3. At most three
        // digits are let through, which keeps stoi in range.
        need(!digits.empty() && digits.size() < 4 && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }),
             cfmt("the plug-in output %s is not named a word and a number", text(name).c_str()));
        const int k = std::stoi(digits);
        // The id starts at q + 15 and is 12 bytes long, which assumes a record with two channels.
        need(q + 27 <= r.size(), "a plug-in output record's id runs past its run");
        places[k] = static_cast<std::uint32_t>(n + j);
        ids[k] = r.substr(q + 15, 12);
        const Bytes tid = x->parts[1].block()->parts[0].raw()->data.substr(0, 16);
        std::vector<std::string> owners;
        // list_id refuses a name that is missing or repeated in the track list, so the check needs
        // every track to be listed exactly once.
        for (const auto& tr : tracks.tracks)
            if (list_id(tree, tr.name) == tid) owners.push_back(repr(tr.name));
        std::cout << cfmt("  %s: its 0x1059 names the track [%s]", nm.c_str(), common::join(owners, ", ").c_str()) << '\n';
        // A record counts only if exactly one track owns it and the rebuilt block has the same
        // bytes, including the plug-in name.
        if (owners.size() == 1 && templatelib::emit(*record_block(k, ids[k], tid)) == templatelib::emit(*x)) ++ok;
        names.push_back(nm);
    }
    bool ends = l.second.size() == n + m;
    for (std::size_t i = 0; ends && i < m; ++i) ends = templatelib::emit(*l.second[n + i]) == templatelib::emit(*l.outs[i]);
    std::cout << cfmt("%zu paths, %zu plug-in outputs (%s); rebuilt by the rule, whole: %zu of %zu; the second list ends with them: %s",
                      n, m, common::join(names, ", ").c_str(), ok, m, ends ? "True" : "False")
              << '\n';
    for (std::size_t i = 0; i < tracks.tracks.size(); ++i) {
        InsertAt at;
        try {
            at = insert_tail_block(tree, tracks.strips[i]);
        } catch (const Refuse&) {
            continue;
        }
        const auto& r = at.settings->parts.back().raw()->data;
        // Only runs of 426 bytes are tried, the length that five slots give.
        if (r.size() != 426) continue;
        const std::size_t nn = u16(r, 11);
        bool same = false;
        if (73 + 20 * nn <= r.size() && 13 + 4 * nn <= 71 + 4 * nn) {
            // Undoes multi_tail by cutting out both tables and setting the counts to zero. For
            // five slots it keeps bytes 0 to 10, 33 to 90 and 173 onward, which with the two
            // counts makes 326 bytes again.
            const Bytes plain = r.substr(0, 11) + Bytes(2, '\0') + r.substr(13 + 4 * nn, 58) + Bytes(2, '\0') + r.substr(73 + 20 * nn);
            try {
                // The tables are refilled from the values gathered from the path records, not from
                // the run itself, so equality shows that the insert and the paths agree.
                same = multi_tail(plain, places, ids) == r;
            } catch (const Refuse&) {
            }
        }
        std::cout << cfmt("track '%s': its 426-byte run rebuilt from its plain form and the paths: %s",
                          common::utf8_lenient(std::string(tracks.tracks[i].name)).c_str(), same ? "True" : "False")
                  << '\n';
        if (same) ++ok;
    }
    // The sum expected is the m output records plus one insert run, and the second list must end
    // with the outputs.
    return ok == m + 1 && ends;
}

namespace {

const char* USAGE =
    "usage: addplugout IN.zud OUT.zud TRACK K=AUX [K=AUX ...]\n"
    "       addplugout --check FILE.zud\n"
    "Routes the extra stereo outputs of the instrument on TRACK to aux tracks: slot K (1 to 32) is\n"
    "the instrument's outputs 2K+1 and 2K+2, written as the plug-in output path \"Aux K\" in both\n"
    "path lists and in the instrument insert's output tables, and made the input of the stereo aux\n"
    "track AUX (appended where the session holds none). --check holds these rules against a save.\n";

}  // namespace

// The result is the exit status: 0 for success, 1 for a refusal or a failed check, 2 when the
// arguments are too few. a[0] is not read, and the pairs start at a[4].
int main(const std::vector<std::string>& a) {
    if (a.size() == 3 && a[1] == "--check") return check(a[2]) ? 0 : 1;
    if (a.size() < 5) {
        std::cout << USAGE;
        return 2;
    }
    Outs outs;
    for (std::size_t i = 4; i < a.size(); ++i) {
        const std::size_t eq = a[i].find('=');
        const std::string ks = a[i].substr(0, eq);
        // Twelve digits at most keep stoll from overflowing; whether the slot lies within range is
        // decided in add_outputs.
        need(!ks.empty() && ks.size() <= 12 && std::all_of(ks.begin(), ks.end(), [](char c) { return c >= '0' && c <= '9'; }),
             cfmt("the output pair %s does not begin with a whole number", common::repr_text(a[i]).c_str()));
        // 3=Drums gives slot 3 and the track Drums. Without an equals sign the whole argument is
        // the number and the track name is empty.
        outs.emplace_back(std::stoll(ks), eq == std::string::npos ? Bytes() : Bytes(a[i].substr(eq + 1)));
    }
    if (sessiontool::refused_over_input(a[1], a[2], std::nullopt)) return 1;
    const Bytes raw = common::read_file(a[1]);
    std::pair<Bytes, Log> got;
    try {
        got = add_outputs(raw, Bytes(a[3]), outs);
    } catch (const Refuse& r) {
        std::cout << "REFUSED: " << r.what() << '\n';
        return 1;
    }
    // Reached only when add_outputs has returned, so a refusal there writes no output, and the log
    // is printed after the write.
    sessiontool::write_checked(a[2], got.first, [](const Bytes&) {});
    for (const auto& line : got.second) std::cout << line << '\n';
    return 0;
}

}  // namespace addplugout
