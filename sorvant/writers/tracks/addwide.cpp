/*
 * Writes an audio track of three to eight channels into a session and places the clips of one
 * interleaved WAV on it. `add_track` takes a template of ready blocks, lets `rewrite` give them
 * the new track's name, ids and numbers, splices them into the session's lists and extends the
 * offset index. `add_clips` needs bytes that already hold the empty track: it imports the file if
 * it is not there yet, makes one clip per channel and fills the track's playlists. Both edit a
 * block tree and serialize it to new bytes, so a refusal, which is thrown, leaves the input as it
 * was. `read` parses finished bytes and serves both the listing and the last check of `add_clips`.
 */
#include "sorvant/writers/tracks/addwide.hpp"

#include <algorithm>
#include <deque>
#include <tuple>
#include <iostream>
#include <limits>
#include <set>
#include <system_error>
#include <unordered_map>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "container/blocks_names.hpp"
#include "container/blocks_session.hpp"
#include "sorvant/session/tracklists.hpp"
#include "sorvant/writers/clips/addclip2.hpp"
#include "sorvant/writers/clips/addstereo.hpp"
#include "sorvant/writers/tracks/addtracks.hpp"
#include "sorvant/session/sessiontool.hpp"

namespace addwide {

using addclips::Clip;
using namespace blocks::names;
using ptxtree::Raw;
using ptxtree::Tree;
namespace A2 = addtrack2;

// Maps a channel count to the layout's name and the number the records hold for it. `rewrite`
// expects that number in the template's list entry, its 0x251a runs and its strip. A count missing
// here is refused by `add_track` and `add_clips` before `FORMATS.at` is reached, since `at` would
// throw an exception that `main` does not catch.
const std::map<int, Format> FORMATS = {{3, {"LCR", 2}},  {4, {"Quad", 3}}, {5, {"5.0", 5}},
                                       {6, {"5.1", 6}},  {7, {"7.0", 13}}, {8, {"7.1", 14}}};
// Must stay in step with the keys of `FORMATS`: a width let in here but missing there gets past
// the WAV reader and is refused one step later.
const addclip::Widths WIDTHS = {3, 4, 5, 6, 7, 8};

addclip::Wav wide_wav(const std::string& path) { return addclip::Wav(path, WIDTHS); }

// `k` counts channels from 0 and the name counts from 1, so `suffix(0)` is ".A1" and `suffix(5)`
// is ".A6". The reuse branch of `add_clips` finds earlier clips by this exact spelling, so
// changing it orphans the clips of files already imported.
Bytes suffix(int k) { return cfmt(".A%d", k + 1); }

namespace {

std::string num_list(const std::vector<unsigned>& v) {
    std::string s = "[";
    for (std::size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + std::to_string(v[i]);
    return s + "]";
}

std::string bytes_list(const std::vector<Bytes>& v) {
    std::string s = "[";
    for (std::size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + repr(v[i]);
    return s + "]";
}

// Takes ownership of `b`. `node` is the address of the block or run after which it goes, which is
// why callers cast two different pointer types to `const void*`.
void insert_after(Block* parent, const void* node, A2::BlockPtr b) {
    blocks::insert_after(parent, node, ptxtree::Part(std::move(b)));
}

// Whether the single-block records of an index entry name exactly these blocks, in order.
bool lists_blocks(const std::vector<Record>& rr, const std::vector<Block*>& want) {
    return addtracks::same(addtracks::listed(rr), want);
}

// Whether the parts of b from index 1 on begin with exactly the blocks `want`, in order.
bool begins_with(const Block* b, const std::vector<Block*>& want) {
    // Index 0 is left to the count run, so n wanted blocks need at least n + 1 parts. Further
    // parts behind them are accepted. `add_track` relies on this when it inserts at a computed
    // index instead of after a known block.
    if (b->parts.size() < want.size() + 1) return false;
    for (std::size_t i = 0; i < want.size(); ++i)
        if (b->parts[i + 1].block() != want[i]) return false;
    return true;
}

}  // namespace

// ---- templates ----------------------------------------------------------------------------------

Template decode(const addwide_template::Template& t, int nch, std::string_view source) {
    const A2::TemplateData data{source, t.entry, t.items};
    Template out{{}, A2::decode_blocks(data), cfmt("%s, track %s", std::string(source).c_str(),
                                                    common::repr_text(std::string(t.name)).c_str())};
    // The order of the template's blocks is a contract: `rewrite` and `add_track` address them by
    // index alone. With nch = 6 there are 12 blocks: the two 0x251a at 0 and 1, the six 0x1052 at
    // 2 to 7, then 0x1014 at 8, 0x210b at 9, the strip 0x261c at 10 and 0x2589 at 11. Sizes are
    // compared first, so the loop cannot index past the end.
    std::vector<int> want{0x251a, 0x251a};
    for (int j = 0; j < nch; ++j) want.push_back(0x1052);
    for (int c : {0x1014, 0x210b, 0x261c, 0x2589}) want.push_back(c);
    bool ok = out.blocks.size() == want.size();
    for (std::size_t i = 0; ok && i < want.size(); ++i) ok = out.blocks[i]->ctype == want[i];
    need(ok, cfmt("the template is not the blocks of a %d-channel track", nch));
    out.entry = A2::unpack(t.entry);
    return out;
}

Template template_(int nch, bool out) {
    namespace T = addwide_template;
    // A template with an output comes from a separate table, because its strip already carries the
    // 0x260e records that `set_output` overwrites. `add_track` later counts those records to
    // confirm that the right table was used.
    const T::Table& table = out ? T::OUT : T::TRACKS;
    const auto it = table.find(nch);
    need(it != table.end(), cfmt("no template for a track of %d channels%s", nch, out ? " with an output" : ""));
    return decode(it->second, nch, out ? T::OUT_SOURCE : T::SOURCE);
}

// ---- the track's records ------------------------------------------------------------------------

Bytes set_output(Block* strip, const Output& out, unsigned fmt, const std::string& what) {
    // Replaces the strip's output record in both places where it is stored and returns the id the
    // template had there. The first copy is reached by a fixed path, 0x261b, 0x260d, 0x260e; each
    // level must be present, and the last must be a single run.
    need(!strip->parts.empty() && strip->parts[0].is_block(), what + ": the main output does not hold one 0x260e of one run");
    Block* b261b = strip->parts[0].block();
    const auto k260d = kids(b261b, 0x260d);
    std::vector<Block*> mine = k260d.empty() ? std::vector<Block*>{} : kids(k260d[0], 0x260e);
    need(mine.size() == 1 && mine[0]->parts.size() == 1 && mine[0]->parts[0].is_raw(),
         what + ": the main output does not hold one 0x260e of one run");
    Raw* main = mine[0]->parts[0].raw();
    // A copy, not a reference: the run is overwritten below, while the old bytes are still needed
    // for the unchanged pieces and for the returned id.
    const Bytes r(main->data);
    // The second copy may sit anywhere in the strip, so all descendants are searched. Exactly one
    // other 0x260e with identical bytes is accepted; updating one and not the other would leave
    // the strip contradicting itself.
    std::vector<Block*> copies;
    for (Block* x : descend_all(strip))
        if (x->ctype == 0x260e && x != mine[0]) copies.push_back(x);
    need(copies.size() == 1 && copies[0]->parts.size() == 1 && copies[0]->parts[0].is_raw() && copies[0]->parts[0].raw()->data == r,
         what + ": the strip does not hold its output's 0x260e a second time");
    // Fixed offsets of the record: place at 0 to 1, constant bytes at 2 to 7, id at 8 to 19, four
    // zero bytes at 20 to 23, parent at 24 to 35, and the name string from 36. The size test comes
    // first so that the comparisons stay inside the run.
    need(r.size() >= 36 && r.compare(2, 6, Bytes("\x01\x01\0\0\0\0", 6)) == 0 && r.compare(20, 4, Bytes(4, '\0')) == 0,
         what + ": the 0x260e is not a place, 01 01, an id and 4 zero bytes");
    const auto [name, q] = pstr(r, 36);
    // `q` is the first byte after the name. The format number must stand there twice with 17 bytes
    // behind it, which makes the record end at q + 19. That whole tail is carried over unchanged,
    // so the template's format has to be right already.
    need(q + 2 <= r.size() && static_cast<unsigned char>(r[q]) == fmt && static_cast<unsigned char>(r[q + 1]) == fmt &&
             r.size() == q + 19,
         cfmt("%s: the 0x260e of %s does not end in its format twice and 17 bytes", what.c_str(), repr(name).c_str()));
    // An output without a parent is written as 12 zero bytes, which keeps the name at offset 36.
    const Bytes parent = out.parent.empty() ? Bytes(12, '\0') : out.parent;
    const Bytes fresh = p16(out.place) + r.substr(2, 6) + out.id + Bytes(4, '\0') + parent + mkstr(out.name) + r.substr(q);
    main->edit() = fresh;
    copies[0]->parts[0].raw()->edit() = fresh;
    return r.substr(8, 12);
}

// Reads a 0x1014 run of `nch` channels and returns its name, the offset after the name, the first
// channel and the 12-byte id. With n = 3 the 16-bit channels lie at q + 5, the id at q + 15, the
// 32-bit channels at q + 34, and the run ends at q + 52. `rewrite` cuts the run at these same
// offsets, so the two must change together. `nch` has to be at least 1, since the first channel is
// returned.
Lay1014 lay_1014(BytesView r, int nch, const std::string& what) {
    auto [name, q] = pstr(r, 0);
    const std::size_t n = static_cast<std::size_t>(nch);
    need(r.size() == q + 34 + 6 * n && u32(r, static_cast<std::int64_t>(q) + 1) == static_cast<std::uint32_t>(nch),
         cfmt("%s: 0x1014 %s is not the plain form of %d channels", what.c_str(), repr(name).c_str(), nch));
    std::vector<unsigned> ch, ch2;
    for (std::size_t j = 0; j < n; ++j) {
        ch.push_back(u16(r, static_cast<std::int64_t>(q + 5 + 2 * j)));
        ch2.push_back(u32(r, static_cast<std::int64_t>(q + 28 + 2 * n + 4 * j)));
    }
    // The channels are stored twice, in 16 and in 32 bits. Both lists must agree and count up by
    // one from the first, for example 4, 5, 6; that is what allows `rewrite` to rebuild them from
    // a single starting number.
    bool run = ch == ch2;
    for (std::size_t j = 0; run && j < n; ++j) run = ch2[j] == ch[0] + j;
    need(run, cfmt("%s: 0x1014 %s holds channels %s and %s", what.c_str(), repr(name).c_str(), num_list(ch).c_str(),
                   num_list(ch2).c_str()));
    return {name, q, ch[0], Bytes(r.substr(q + 9 + 2 * n, 12))};
}

// Turns the template's blocks into those of the new track, in place, and returns its name-list
// entry together with pointers into the edited strip. Each record is first checked against the
// template's own name and id and only then overwritten, so a template that differs from the
// expected form is refused instead of being patched at wrong offsets. `blocks` must be in the
// order that `decode` has checked.
std::pair<Bytes, A2::StripFields> rewrite(const Bytes& entry, const A2::Blocks& blocks, int nch, const Values& V,
                                          const std::string& what) {
    const char* w = what.c_str();
    const Format& F = FORMATS.at(nch);
    const unsigned fmt = F.number;
    const char* lay = F.name.c_str();
    const std::size_t n = static_cast<std::size_t>(nch);
    const Bytes name_str = mkstr(V.name);

    need(entry.size() >= 2 && u16(entry, 0) == 0, what + ": the name-list entry is not an audio track's");
    const auto [tname, q] = pstr(entry, 2);
    // After the name come the format in two bytes, four zero bytes, the 12-byte track id, one byte
    // for the shown position and two more bytes, 21 in all. The id must begin with `NEW_ID`.
    need(entry.size() == q + 21 && entry.compare(q, 6, p16(fmt) + Bytes(4, '\0')) == 0 && entry.compare(q + 6, 4, A2::NEW_ID) == 0,
         cfmt("%s: not the entry of a %s track made by Pro Tools 2026", w, lay));
    const Bytes ttid = entry.substr(q + 6, 12);
    Bytes new_entry = entry.substr(0, 2) + name_str + entry.substr(q, 6) + V.tid + Bytes(1, static_cast<char>(V.shown)) +
                      entry.substr(q + 19);

    // Both 0x251a name the track and are treated alike. `misfit_251a` must run before
    // `remade_251a`, because it sets the offset `t` at which the run is then rebuilt.
    for (int k = 0; k < 2; ++k) {
        Block* a = blocks.at(static_cast<std::size_t>(k)).get();
        Raw* r = raw_at(a, 0, "0x251a");
        const Bytes d(r->data);
        std::size_t t = 0;
        need(!blocks::misfit_251a(d, tname, ttid, std::nullopt, t), what + ": 0x251a is not the track's");
        r->edit() = blocks::remade_251a(d, t, V.name, V.tid, V.shown);
        const auto& last = a->parts.back();
        need(last.is_raw() && last.raw()->data.size() == 11 && static_cast<unsigned char>(last.raw()->data[2]) == fmt &&
                 static_cast<unsigned char>(last.raw()->data[6]) <= 1,
             cfmt("%s: the last run of 0x251a is not a %s track's", w, lay));
        // Byte 6 is 0 while the playlists are empty. `add_clips` sets it to 1 when it places the
        // first clips.
        last.raw()->edit()[6] = '\0';
    }
    for (std::size_t j = 0; j < n; ++j) {
        Block* lane = blocks.at(2 + j).get();
        need(pstr(raw_at(lane, 0, "0x1052")->data, 0).first == tname, what + ": a 0x1052 is not the track's");
        // Whatever the template's playlist held is dropped for one run, the new name and the empty
        // tail. `add_clips` later accepts a playlist only in its empty one-run form.
        lane->edit().clear();
        lane->edit().push_back(ptxtree::make_raw(-1, name_str + blocks::EMPTY_1052_TAIL));
    }
    Bytes t_cid;
    {
        Block* b = blocks.at(2 + n).get();
        need(b->parts.size() == 1, what + ": 0x1014 has child blocks");
        Raw* run = raw_at(b, 0, "0x1014");
        const Bytes r(run->data);
        const Lay1014 l = lay_1014(r, nch, what);
        need(l.name == tname, what + ": 0x1014 is not this track's");
        t_cid = l.id;
        // The channel numbers are consecutive from `V.ch`. For `V.ch` = 2 and six channels both
        // lists become 2 to 7, which are the places the new playlists get in 0x1054.
        Bytes ch16, ch32;
        for (std::size_t j = 0; j < n; ++j) ch16 += p16(V.ch + j), ch32 += p32(V.ch + j);
        run->edit() = name_str + r.substr(l.q, 5) + ch16 + r.substr(l.q + 5 + 2 * n, 4) + V.cid + r.substr(l.q + 21 + 2 * n, 7) + ch32 +
                    r.substr(l.q + 28 + 6 * n);
    }
    {
        Block* b = blocks.at(3 + n).get();
        blocks::remake_210b(b, tname, ttid, V.name, V.tid, what);
    }
    // `strip_fields` locates the fields by the template's old name and id, so it has to come
    // before anything in the strip is changed. The offsets it returns, such as `guid_at` and
    // `folder_end`, are valid for the runs as they stand now.
    Block* strip = blocks.at(4 + n).get();
    A2::StripFields s = A2::strip_fields(strip, tname, ttid, what);
    need(s.chan->data == Bytes(1, static_cast<char>(fmt)) + Bytes("\xff\xff\x01", 3) && s.in_name.empty(),
         cfmt("%s: the strip is not a %s track's with no input", w, lay));
    const std::vector<Bytes> t_guids = s.guids;
    {
        Raw* first = s.b2619->parts[0].raw();
        // The old name is cut off as its 4-byte length plus its characters. The id is then
        // replaced in each run of the block, as it may occur in more than the first.
        first->edit() = name_str + first->data.substr(4 + tname.size());
        for (auto& p : s.b2619->parts)
            if (p.is_raw()) p.raw()->edit() = common::replace_all(p.raw()->data, ttid, V.tid);
    }
    {
        // The run keeps its length: four bytes, then `SLOTS` counters of 4 bytes, an untouched
        // stretch up to `guid_at`, then `SLOTS` GUIDs of 16 bytes. `V.counters` and `V.guids` must
        // therefore hold exactly `SLOTS` items, or everything behind them shifts.
        const Bytes L(s.last->data);
        Bytes counters, guids;
        for (auto c : V.counters) counters += p32(c);
        for (const auto& g : V.guids) guids += g;
        s.last->edit() = L.substr(0, 4) + counters + L.substr(4 + 4 * SLOTS, s.guid_at - (4 + 4 * SLOTS)) + guids +
                       L.substr(s.guid_at + 16 * SLOTS);
    }
    // The 0x1014's place is stored three times: at bytes 0 and 6 of this run and at byte 17 of the
    // tail run. All three have to name the same 0x1014.
    s.mid->edit() = p32(V.ord) + s.mid->data.substr(4, 2) + p32(V.ord) + s.mid->data.substr(10);
    s.tail->edit() = s.tail->data.substr(0, 17) + p32(V.ord) + s.tail->data.substr(21);
    s.idx1->edit() = p32(V.idx210);
    // Marks the new track with both flags. `add_track` clears the same pair on the track that
    // carried them before, so the mark moves and is not duplicated.
    s.flag1->edit()[0] = '\x01';
    s.flag2->edit() = s.flag2->data.substr(0, 4) + p32(1);
    // The folder list may be longer or shorter than the template's. Cutting at `folder_end` drops
    // the old list as a whole and keeps what follows it.
    s.folder->edit() = s.folder->data.substr(0, 4) + V.folder + s.folder->data.substr(s.folder_end);
    {
        Raw* run = raw_at(blocks.at(5 + n).get(), 0, "0x2589");
        need(run->data.size() >= 4 && u16(run->data, 2) == 1, what + ": 0x2589 is not a shown track's");
        run->edit() = p16(V.n) + run->data.substr(2);
    }
    // An old path id equal to the requested one belongs in the result. It is remembered only if it
    // differs, since the search below would otherwise reject a correct track.
    std::optional<Bytes> old_path;
    if (V.out) {
        Bytes old = set_output(strip, *V.out, fmt, what);
        if (old != V.out->id) old_path = old;
    }
    // A last sweep over everything that will be inserted: the entry and all blocks are emitted and
    // searched for the ids the template came with. One id left behind would tie the new track to
    // the template's, and it could sit in a field that none of the steps above looked at.
    Bytes blob = new_entry;
    for (const auto& b : blocks) blob += A2::emit(*b);
    std::vector<std::pair<std::string, Bytes>> own{{"track id", ttid}, {"0x1014 id", t_cid}};
    for (const auto& g : t_guids) own.emplace_back("GUID", g);
    if (old_path) own.emplace_back("path id", *old_path);
    for (const auto& [label, value] : own)
        need(blob.find(value) == Bytes::npos, "the template's own " + label + " is still in the new track");
    return {std::move(new_entry), s};
}

// ---- the track adder ------------------------------------------------------------------------------

namespace {

// The new track's index entries: the whole-list entries given its blocks, its second-set and
// strip entries made, the entries that hang off the last track's number moved to its own.
blocks::Model new_index(blocks::Model& entries, const tracklists::Lists& S, Block* b1015, const std::vector<Block*>& k1014,
                          Block* b1054, const std::vector<Block*>& k1052, Block* a1, Block* a2, Block* b1014,
                          const std::vector<Block*>& lanes, Block* strip, const A2::StripFields& ns) {
    // Consumes `entries`: each is moved into the result, so the caller must go on with the
    // returned model. It runs after the new blocks are in the tree, but compares the entries with
    // the block lists collected before that.
    const int n = S.n;
    const Bytes z = five(0, 0), one0 = five(1, 0), on_n = five(1, n), on_next = five(1, n + 1);
    auto rec = [](Block* b) { return Record{1, {b}, ZERO6}; };
    auto set2_entry = [&](int num) { return Entry{{Step{0x2519, nullptr, five(1, num)}, Step{0x251a, S.b2519, z}}, {rec(a2)}}; };
    auto strip_entry = [&](int num) {
        return Entry{{Step{0x2624, nullptr, five(1, num)}, Step{0x261c, S.b2624, z}, Step{0x261b, strip, z}, Step{0x2627, ns.b261b, z}},
                     {rec(ns.b2627)}};
    };
    auto with = [](Block* first, const std::vector<Block*>& rest) {
        std::vector<Block*> v{first};
        v.insert(v.end(), rest.begin(), rest.end());
        return v;
    };
    // Found before the loop, because the position of the last 0x2624 entry is not known while
    // walking forward. The new strip's entry goes directly behind it.
    std::optional<std::size_t> last2624;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].steps.empty() && entries[i].steps[0].ctype == 0x2624) last2624 = i;
    need(last2624.has_value(), "index: no entry is led by 0x2624, where the new strip's entry goes");
    // Counts how often each kind of change was made. The totals are checked after the loop, so an
    // index with a missing or doubled entry is refused and not left half extended.
    std::map<std::string, int> done{{"1015", 0},       {"1054", 0}, {"2519", 0},        {"251a-list", 0},
                                    {"251a-entry", 0}, {"2624", 0}, {"strip-entry", 0}, {"renumbered", 0}};
    blocks::Model out;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Entry& e = entries[i];
        auto& st = e.steps;
        auto& rr = e.records;
        bool placed = false;
        if (path_is(st, {{0x1015, one0}})) {
            need(lists_blocks(rr, with(b1015, k1014)), "index: the 0x1015 entry does not list the block and its 0x1014 in order");
            rr.push_back(rec(b1014));
            ++done["1015"];
        } else if (path_is(st, {{0x1054, one0}})) {
            need(lists_blocks(rr, with(b1054, k1052)), "index: the 0x1054 entry does not list the block and its 0x1052 in order");
            for (Block* l : lanes) rr.push_back(rec(l));
            ++done["1054"];
        } else if (path_is(st, {{0x2519, one0}})) {
            need(lists_blocks(rr, with(S.b2519, S.set2)), "index: the 0x2519 entry does not list the block and the second set in order");
            rr.push_back(rec(a2));
            ++done["2519"];
            // In a session without tracks there is no first-set or second-set entry to extend.
            // Both are made here, right behind the 0x2519 entry, and counted as if they had been
            // found. `placed` keeps `e`, which has been moved from, from being added again.
            if (n == 0) {
                out.push_back(std::move(e));
                out.push_back(Entry{{Step{0x2519, nullptr, z}, Step{0x251a, S.b2519, z}}, {rec(a1)}});
                out.push_back(set2_entry(1));
                ++done["251a-list"];
                ++done["251a-entry"];
                placed = true;
            }
        } else if (path_is(st, {{0x2519, z}, {0x251a, z}})) {
            need(n > 0 && rr.size() == 1 && rr[0].blocks == S.set1, "index: the first-set 0x251a record does not list the first set");
            // The first set is a single record listing all its blocks, so the new one joins that
            // record. The second set has one entry per track, hence `set2_entry`.
            rr[0].blocks.push_back(a1);
            ++done["251a-list"];
        } else if (path_is(st, {{0x2624, one0}})) {
            need(lists_blocks(rr, with(S.b2624, S.strips)), "index: the 0x2624 entry does not list the block and its strips in order");
            rr.push_back(rec(strip));
            ++done["2624"];
        } else if (st.size() >= 2 && st[0].ctype == 0x2519 && st[0].value == on_n) {
            if (n > 0 && path_is(st, {{0x2519, on_n}, {0x251a, z}})) {
                need(rr.size() == 1 && rr[0].blocks.size() == 1 && rr[0].blocks[0] == S.set2.back(),
                     cfmt("index: track %d's 0x251a entry names another block", n));
                // The last track's own entry stays under its number and the new track's follows
                // it. The other entries led by that number move up by one. With n = 4, track 4
                // keeps its 0x251a entry, track 5 gets one, and the rest go from 4 to 5.
                out.push_back(std::move(e));
                out.push_back(set2_entry(n + 1));
                ++done["251a-entry"];
                placed = true;
            } else {
                st[0].value = on_next;
                ++done["renumbered"];
            }
        }
        if (!placed) out.push_back(std::move(e));
        // Compares positions in the input, not contents, as the entry has already been moved out
        // at this point.
        if (i == *last2624) {
            out.push_back(strip_entry(n + 1));
            ++done["strip-entry"];
        }
    }
    // Each kind has to occur exactly once, whichever branch handled it; an empty session reaches
    // the same totals through the n == 0 branch.
    for (const char* kind : {"1015", "1054", "2519", "251a-list", "251a-entry", "2624", "strip-entry"})
        need(done[kind] == 1, cfmt("index: %d entr(ies) of kind %s, expected 1", done[kind], kind));
    need(done["renumbered"] == 7, cfmt("index: %d entries hang off track %d's number, expected 7", done["renumbered"], n));
    return out;
}

}  // namespace

// Returns new session bytes with one more track, last in the lists, with empty playlists. First it
// checks that the lists agree with their counts, then it collects the new track's values, and only
// then edits the tree. An exception at any point drops the tree, so a refusal midway has no effect
// on the caller.
std::pair<Bytes, TrackLog> add_track(const Bytes& raw_in, const Bytes& new_name, int nch, const std::optional<Output>& out) {
    need(FORMATS.count(nch) == 1, cfmt("a track of %d channels: 3 to 8 were taught", nch));
    sessiontool::Opened o = sessiontool::open_checked(raw_in, true);
    Tree& tree = *o.tree;
    const BytesView plain = o.plain;
    const int blocks_in = tree.nblocks;
    tracklists::Lists S(tree, plain, tracklists::Kinds(), true);
    const int n = S.n;
    tracklists::check_new_name(S, new_name);
    Block* b1015 = one_top(tree, 0x1015);
    Block* b1054 = one_top(tree, 0x1054);
    Raw* c1015 = raw_at(b1015, 0, "0x1015");
    Raw* c1054 = raw_at(b1054, 0, "0x1054");
    const std::vector<Block*> k1014 = kids(b1015, 0x1014);
    const std::vector<Block*> k1052 = kids(b1054, 0x1052);
    // Positions of the audio tracks in the track list. Other kinds have no 0x1014 of their own
    // here, so their number alone cannot be compared with the count in 0x1015.
    std::vector<int> audio;
    for (int i = 0; i < n; ++i)
        if (S.tracks[static_cast<std::size_t>(i)].kind == 0) audio.push_back(i);
    // The audio tracks' own 0x1014 come first, then one for each alternate playlist; the new
    // track's goes last.
    need(c1015->data.size() == 4 && u32(c1015->data, 0) == k1014.size() && k1014.size() >= audio.size() && begins_with(b1015, k1014),
         cfmt("0x1015: %zu 0x1014 for %zu audio tracks", k1014.size(), audio.size()));
    need(c1054->data.size() == 4 && u32(c1054->data, 0) == k1052.size() && begins_with(b1054, k1052),
         "0x1054 does not count its 0x1052 (playlists were not taught)");

    std::optional<Bytes> folder;
    for (int i : audio) {
        const auto& t = S.tracks[static_cast<std::size_t>(i)];
        // Takes the folder bytes from the first audio strip that reads as a plain one. A `Refuse`
        // merely means trying the next track; other exceptions pass through.
        try {
            const A2::StripFields f = A2::strip_fields(S.strips[static_cast<std::size_t>(i)], t.name, t.id, cfmt("track %d", i + 1));
            folder = f.folder->data.substr(4, f.folder_end - 4);
            break;
        } catch (const Refuse&) {
        }
    }
    // A strip that another step has changed (Elastic Audio, alternate playlists) does not read
    // as a plain one: the session's own folder is the one each strip names.
    if (!folder) folder = A2::mklist(A2::session_folder(tree, plain));

    // Looks for the highest counter in use, so that the new track's can start above it. Strips of
    // kinds 1 and 9 are not asked for counters. The 64-bit sum keeps the limit test from wrapping:
    // the last counter handed out is top + `SLOTS`, which stays below 2^31.
    std::uint64_t top = 0;
    for (int i = 0; i < n; ++i) {
        const unsigned kind = S.tracks[static_cast<std::size_t>(i)].kind;
        if (kind == 1 || kind == 9) continue;
        for (auto v : A2::find_counters(S.strips[static_cast<std::size_t>(i)], i).values) top = std::max<std::uint64_t>(top, v);
    }
    need(top + SLOTS + 1 < 2147483648ULL, "the counters would run out");

    Values V;
    V.name = new_name;
    std::tie(V.tid, V.cid) = A2::new_ids2(tree, plain);
    // The new track is shown, so its position is one more than the number of tracks already shown:
    // with five tracks of which two are hidden, it is 4.
    V.shown = 1;
    for (const auto& t : S.tracks) V.shown += t.shown != 0;
    // The new playlists follow the existing ones, so the first takes the present count as its
    // number. Since `add_track` inserts them at the end of 0x1054, number and place agree.
    V.ch = static_cast<unsigned>(k1052.size());
    // The strips name playlists by their 0x1014's place: the new one is the last, after those of
    // the alternate playlists.
    V.ord = static_cast<std::uint32_t>(k1014.size());
    // The same track is numbered from 1 here and from 0 in `V.n`. In a session of four tracks the
    // new one gets 5 and 4.
    V.idx210 = static_cast<std::uint32_t>(n + 1);
    V.n = static_cast<unsigned>(n);
    for (int j = 0; j < SLOTS; ++j) V.counters.push_back(static_cast<std::uint32_t>(top + 1 + static_cast<unsigned>(j)));
    // The seed depends on nothing but the input bytes and the name. The word in the middle sets it
    // apart from a seed made of the digest and name alone.
    V.guids = blocks::fresh_guids(common::sha256(raw_in) + "wide" + new_name, plain);
    V.folder = *folder;
    V.out = out;

    Template T = template_(nch, out.has_value());
    auto [entry, ns] = rewrite(T.entry, T.blocks, nch, V, "template (" + T.what + ")");
    const std::size_t w = static_cast<std::size_t>(nch);
    // Plain pointers are taken while the template still owns the blocks. The `unique` entries of
    // `T.blocks` are moved into the tree below, after which these pointers, and those in `ns`, are
    // the way to reach the blocks for the index.
    Block* a1 = T.blocks[0].get();
    Block* a2 = T.blocks[1].get();
    std::vector<Block*> lanes;
    for (std::size_t j = 0; j < w; ++j) lanes.push_back(T.blocks[2 + j].get());
    Block* b1014 = T.blocks[2 + w].get();
    Block* strip = T.blocks[4 + w].get();
    {
        // The strip holds its output's 0x260e twice, so two are expected with an output and none
        // without. This also catches a template taken from the wrong table.
        std::size_t paths = 0;
        for (Block* x : descend_all(strip)) paths += x->ctype == 0x260e;
        need(paths == (out ? 2u : 0u), "the template's strip does not name the paths expected");
    }
    // Counted before the blocks are moved away. The parse at the end must find exactly this many
    // more blocks than the input had.
    int blocks_added = 0;
    for (const auto& b : T.blocks) blocks_added += static_cast<int>(descend_all(b.get()).size());

    TrackLog log;
    log.n = n;
    log.name = new_name;
    log.nch = nch;
    log.format = FORMATS.at(nch).name;
    log.templ = T.what;
    auto& changed = log.changed;
    // The model is read before the tree is touched, so its entries list the old blocks, which is
    // what `new_index` compares them with.
    blocks::Model entries = blocks::index_model(tree);
    const std::size_t entries_in = entries.size();

    // The count is replaced and the new entry goes at the very end, which makes this the last
    // track. The lists below follow the same rule, so the track has the same place in all of them.
    S.head->edit() = S.head->data.substr(0, S.count_at) + p32(n + 1) + S.head->data.substr(S.count_at + 4) + entry;
    // In an empty session there is no sibling to follow, so the blocks go right behind the runs
    // that precede each set: the head for the first, the second count for the second.
    insert_after(S.b2519, n ? static_cast<const void*>(S.set1.back()) : S.head, std::move(T.blocks[0]));
    insert_after(S.b2519, n ? static_cast<const void*>(S.set2.back()) : S.count2, std::move(T.blocks[1]));
    S.count2->edit() = p32(n + 1);
    // `k1014` and `k1052` were collected before the edits and still give the old counts. Part 0 is
    // the count run, so the new block's index is the old count plus one. With P = 2 and three
    // channels the playlists land at parts 3, 4 and 5 and have the numbers 2, 3 and 4.
    const std::size_t A = k1014.size(), P = k1052.size();
    b1015->edit().insert(b1015->parts.begin() + static_cast<std::ptrdiff_t>(A + 1), ptxtree::Part(std::move(T.blocks[2 + w])));
    c1015->edit() = p32(static_cast<std::int64_t>(A + 1));
    for (std::size_t j = 0; j < w; ++j)
        b1054->edit().insert(b1054->parts.begin() + static_cast<std::ptrdiff_t>(P + 1 + j), ptxtree::Part(std::move(T.blocks[2 + j])));
    c1054->edit() = p32(static_cast<std::int64_t>(P + w));
    changed.push_back(cfmt("0x1015 count %zu -> %zu; 0x1054 count %zu -> %zu (playlists %zu to %zu)", A, A + 1, P, P + w, P, P + w - 1));
    insert_after(S.b2107, n ? static_cast<const void*>(S.k210b.back()) : S.c2107, std::move(T.blocks[3 + w]));
    S.c2107->edit() = S.c2107->data.substr(0, 9) + p32(n + 1);
    if (n > 0) {
        // The pair of flags is taken from the track that had it, as `rewrite` has already set it
        // on the new one. An empty session has no track to clear.
        auto [f1, f2] = S.flags[static_cast<std::size_t>(*S.flagged)];
        f1->edit()[0] = '\0';
        f2->edit() = f2->data.substr(0, 4) + p32(0);
    }
    insert_after(S.b2624, n ? static_cast<const void*>(S.strips.back()) : S.c2624, std::move(T.blocks[4 + w]));
    S.c2624->edit() = p32(n + 1);
    changed.push_back(cfmt("0x2519, 0x2107 and 0x2624 counts %d -> %d%s", n, n + 1,
                           n > 0 ? cfmt("; track %d's two flags in 0x2015 -> 0,0", *S.flagged + 1).c_str() : ""));
    // At `k` stands the member count, followed by one 2-byte number per track. For n = 3 the count
    // becomes 4 and the number 3 is inserted after the six bytes of members. The copy `d` is
    // needed because the run is replaced while pieces of it are still being read.
    for (auto [run, k] : S.groups) {
        const Bytes d(run->data);
        const std::size_t m = 2 * static_cast<std::size_t>(n);
        run->edit() = d.substr(0, k) + p32(n + 1) + d.substr(k + 4, m) + p16(n) + d.substr(k + 4 + m);
    }
    // Refusing this late does no harm: the edited tree is dropped along with the exception.
    need(S.other_groups.empty(), cfmt("IN has groups other than <ALL> (%s): not taught", bytes_list(S.other_groups).c_str()));
    insert_after(S.b258a, n ? static_cast<const void*>(S.k2589.back()) : S.c258a, std::move(T.blocks[5 + w]));
    S.c258a->edit() = p32(n + 1);
    addtracks::settle_first_track(tree, n, changed);
    addtracks::settle_2553(tree);

    // Has to follow the insertions, since the index must describe the tree as it will be written,
    // and uses the model taken before them.
    const blocks::Model index = new_index(entries, S, b1015, k1014, b1054, k1052, a1, a2, b1014, lanes, strip, ns);
    blocks::index_install(tree, index);
    changed.push_back(cfmt("offset index: %zu -> %zu entries", entries_in, index.size()));
    ptxtree::Findings findings;
    Bytes raw_out = ptxtree::scramble(tree.serialize(&findings));
    {
        Tree back(ptxtree::unscramble(raw_out));
        back.coverage();
        need(back.index.has_value() && back.nblocks == blocks_in + blocks_added, "OUT does not parse with the blocks added");
    }
    return {std::move(raw_out), std::move(log)};
}


// ---- the clip writer ------------------------------------------------------------------------------

namespace {

// Closes a playlist, both in the empty form, where it shares the run with the name and count, and
// in the filled form, where it is a run of its own behind the places.
const Bytes LANE_END("\x01\x00", 2);

// The clip list as it grows: the records in list order, kept in step with the 0x262a's parts.
struct ClipList {
    // `entries[i]` belongs to part i + 1 of the 0x262a, as part 0 is the count run. A clip's index
    // is also the number by which playlists refer to it, so each insertion renumbers all clips
    // behind it. The count run is not updated here; `add_clips` does that once at the end.
    Block* b262a;
    std::vector<const Clip*> entries;
    void insert(const Clip* c, ptxtree::Part blk) {
        // The binary search needs the names in byte order, which `add_clips` checks before filling
        // the list. The hit is the first name not below the new one, so an equal name can only be
        // there, and it is refused.
        const auto it = std::lower_bound(entries.begin(), entries.end(), c->name,
                                         [](const Clip* x, const Bytes& name) { return x->name < name; });
        need(it == entries.end() || (*it)->name != c->name, "the clip list already holds a clip named " + common::repr_text(common::utf8_lenient(c->name)));
        const auto at = it - entries.begin();
        entries.insert(it, c);
        b262a->edit().insert(b262a->parts.begin() + at + 1, std::move(blk));
    }
};

// One placement on the timeline, from `pos` up to but not including `end`. `group` points to the
// clips of one part, one per channel, so a single span stands for the same placement on all
// playlists.
struct Span {
    std::uint64_t pos;
    std::uint64_t end;
    const std::vector<const Clip*>* group;
};

std::string row_text(const Row& r) {
    return cfmt("(%s, %llu, %llu, %llu, %u)", repr(r.name).c_str(), static_cast<unsigned long long>(r.offset),
                static_cast<unsigned long long>(r.length), static_cast<unsigned long long>(r.start), r.channel);
}

}  // namespace

std::string playlists_text(const Playlists& p) {
    std::string s = "[";
    for (std::size_t i = 0; i < p.size(); ++i) {
        s += i ? ", [" : "[";
        for (std::size_t j = 0; j < p[i].size(); ++j) s += (j ? ", " : "") + row_text(p[i][j]);
        s += "]";
    }
    return s + "]";
}

// Places `parts` of the WAV on an existing wide track with empty playlists and returns the new
// session bytes. The order is fixed: import the file, settle its whole-file clips, make the part
// clips, renumber references, and only then write the playlists. The clip numbers are final only
// when the list has stopped growing.
std::pair<Bytes, ClipsLog> add_clips(const Bytes& raw_in, const Bytes& track, const addclip::Wav& wav,
                                     const std::vector<PartSpec>& parts, bool autoclip) {
    sessiontool::Opened o = sessiontool::open_checked(raw_in, true);
    Tree& tree = *o.tree;
    const BytesView plain = o.plain;
    const int nch = wav.channels;
    need(FORMATS.count(nch) == 1, cfmt("the file has %d channels: 3 to 8 were taught", nch));
    const std::size_t w = static_cast<std::size_t>(nch);
    std::optional<addclip::Sess> S;
    S.emplace(tree, plain);
    addclips::check_request(*S, wav, parts);
    const Bytes base = wav.stem;
    ClipsLog log;
    log.nch = nch;
    auto& changed = log.changed;
    std::vector<Bytes> taken;

    {
        std::size_t hits = 0;
        bool audio = true;
        for (const auto& t : S->tracks)
            if (t.name == track) ++hits, audio = t.kind == 0;
        // The name must belong to exactly one track, and that one has to be audio. Two tracks of
        // one name would make it unclear whose playlists are meant.
        need(hits == 1 && audio, cfmt("%zu audio tracks are named %s", hits, repr(track).c_str()));
    }
    need(addclips::chans_are(*S, track, static_cast<std::uint32_t>(nch)),
         cfmt("track %s is not one %d-channel 0x1014 (channels: %s)", repr(track).c_str(), nch, addclips::chans_text(*S, track).c_str()));
    {
        std::size_t k = 0;
        for (const auto& l : S->lanes) k += l.name == track;
        need(k == w, cfmt("track %s does not have %d 0x1052", repr(track).c_str(), nch));
    }

    const std::optional<std::uint32_t> found = addclips::find_file(*S, wav);
    bool added_file = false;
    // A file the session does not know is imported first, without a track or a position. That
    // gives one whole-file clip, which is split into one per channel further down.
    if (!found) {
        addclip2::Log imp;
        addclip2::add_clip(tree, plain, raw_in, wav, std::nullopt, std::nullopt, imp);
        std::vector<Block*> files;
        for (auto& a : imp.added)
            if (a.first == "0x1003 audio file") files.push_back(a.second);
        const auto b2106 = files.size() == 1 ? kids(files[0], 0x2106) : std::vector<Block*>{};
        need(b2106.size() == 1, "addclip2 did not add one 0x1003 with a 0x2106");
        auto& p = b2106[0]->parts;
        // The sizes are tested before the single bytes, so the indexes 103, 17 and 57 lie inside
        // their runs. All three must still be 0; another value would mean that the import has
        // written a different form than the one patched here.
        const bool mono = p.size() == 3 && p[0].is_raw() && p[1].is_block() && p[1].block()->ctype == 0x4301 && p[2].is_raw() &&
                          p[0].raw()->data.size() == 138 && p[2].raw()->data.size() == 65 && p[0].raw()->data[103] == 0 &&
                          p[2].raw()->data[17] == 0 && p[2].raw()->data[57] == 0;
        need(mono, "the new file's 0x2106 is not the 138- and 65-byte form with the three bytes 0");
        p[0].raw()->edit()[103] = '\xff';
        p[2].raw()->edit()[17] = '\xff';
        p[2].raw()->edit()[57] = '\xff';
        for (auto& c : imp.changed) changed.push_back(c);
        changed.push_back("the new file's 0x2106: +103 of its first run and +17 and +57 of its last set to ff (a file of more than two channels)");
        // Ids the import has just used. They are passed to `Draw` along with the request, because
        // they are not in the input it is also given.
        taken = {imp.v.file_guid, imp.v.clip_guid, imp.v.save_id};
        log.fileno = imp.files;
        added_file = true;
        // The import has changed the tree, so the session is read again. Pointers and counts from
        // the first reading must not be used after this, which is why the lanes and the track are
        // looked up below it.
        S.emplace(tree, plain);
        need(addclips::find_file(*S, wav) == log.fileno, cfmt("after addclip2 the WAV is not file %u", log.fileno));
    } else {
        log.fileno = *found;
    }
    const std::uint32_t fileno = log.fileno;
    std::vector<Block*> lanes;
    const addclip::Track* t = nullptr;
    for (const auto& l : S->lanes)
        if (l.name == track) lanes.push_back(l.blk);
    for (const auto& x : S->tracks)
        if (x.name == track) t = &x;
    need(t != nullptr && lanes.size() == w, cfmt("track %s does not have %d 0x1052", repr(track).c_str(), nch));

    std::vector<Clip> clips = addclips::read_clips(*S->b262a);
    // Equal neighbours pass, falling order does not. Both the insertion search and the numbering
    // rest on this order.
    bool ordered = clips.size() == S->clips;
    for (std::size_t i = 1; ordered && i < clips.size(); ++i) ordered = !(clips[i].name < clips[i - 1].name);
    need(ordered, "the clip list is not counted and in the byte order of its names");
    long other = 0;
    // Read while the numbers on the tracks still match the list. Each item ties a run to its clip
    // by pointer, which lets the renumbering below find the clip's new place.
    const std::vector<addclips::Named> named = addclips::read_named(*S, clips, other);

    ClipList listing{S->b262a, {}};
    // Pointers into `clips` are stored here and in `named`, so that vector must not grow from now
    // on. New clips go into `fresh` instead.
    for (const auto& c : clips) listing.entries.push_back(&c);
    // Room is asked for one clip per channel for each part and once more for the whole file: two
    // parts on six channels give 18.
    addclips::Draw draw(*S, raw_in, wav, track, parts, taken, static_cast<std::uint32_t>((parts.size() + 1) * w));
    // A deque, because `emplace_back` leaves references to earlier elements valid, and the list
    // and the groups keep such pointers. A vector would break them when it grows.
    std::deque<Clip> fresh;
    std::vector<const Clip*> whole;
    if (added_file) {
        std::vector<std::size_t> at;
        // The import's clip carries the bare stem. A zero at `head[4]` is taken as the sign of a
        // whole-file clip, here and in the reuse branch below.
        for (std::size_t i = 0; i < listing.entries.size(); ++i)
            if (listing.entries[i]->fileno == fileno && listing.entries[i]->name == base) at.push_back(i);
        need(at.size() == 1 && listing.entries[at[0]]->head.size() > 4 && listing.entries[at[0]]->head[4] == 0 &&
                 listing.entries[at[0]]->length == static_cast<std::uint64_t>(wav.samples),
             "addclip2 did not leave one whole-file clip named " + repr(base));
        // Casting away const is allowed, since the object lives in the non-const vector `clips`.
        // The clip is taken out of both the list and the 0x262a because its new name may sort
        // elsewhere; its index in the parts is one higher for the count run.
        Clip* one = const_cast<Clip*>(listing.entries[at[0]]);
        listing.entries.erase(listing.entries.begin() + static_cast<std::ptrdiff_t>(at[0]));
        ptxtree::Part one_part = std::move(S->b262a->edit()[at[0] + 1]);
        S->b262a->edit().erase(S->b262a->parts.begin() + static_cast<std::ptrdiff_t>(at[0] + 1));
        std::vector<ptxtree::Part> blocks;
        blocks.push_back(std::move(one_part));
        whole.push_back(one);
        // Channel 0 keeps the imported clip and its ids. The other channels get copies with a GUID
        // and save id of their own, made before the first clip is renamed.
        for (std::size_t k = 1; k < w; ++k) {
            Clip& c = fresh.emplace_back();
            c.head = one->head;
            c.offset = one->offset;
            c.length = one->length;
            c.start = one->start;
            c.user = one->user;
            c.fileno = one->fileno;
            c.guid = draw.guid();
            c.sync = draw.save_id();
            addclip::BlockPtr b = addstereo::regrow(*one->blk, c.guid, c.sync);
            c.blk = b.get();
            blocks.push_back(ptxtree::Part(std::move(b)));
            whole.push_back(&c);
        }
        for (std::size_t k = 0; k < w; ++k) {
            // The names are given before insertion, as the list sorts by them. For a stem "Choir"
            // with three channels these are Choir.A1, Choir.A2 and Choir.A3, on channels 0, 1 and
            // 2.
            Clip* c = const_cast<Clip*>(whole[k]);
            c->name = base + suffix(static_cast<int>(k));
            addstereo::rename(*c->blk, c->name);
            if (k > 0) addstereo::set_channel(*c->blk, static_cast<std::uint32_t>(k));
            listing.insert(c, std::move(blocks[k]));
        }
        changed.push_back(cfmt("the file's %d whole-file clips, %s to %s, channel 0 to %d", nch, repr(whole.front()->name).c_str(),
                               repr(whole.back()->name).c_str(), nch - 1));
    } else {
        // The file is already in the session, so its clips are looked up instead of made: same
        // file, offset 0 and full length. After sorting by channel there must be exactly one for
        // each, with the expected name.
        for (const Clip* c : listing.entries)
            if (c->fileno == fileno && c->head.size() > 4 && c->head[4] == 0 && c->offset == 0 &&
                c->length == static_cast<std::uint64_t>(wav.samples))
                whole.push_back(c);
        std::stable_sort(whole.begin(), whole.end(),
                         [](const Clip* a, const Clip* b) { return addstereo::channel(*a) < addstereo::channel(*b); });
        bool ok = whole.size() == w;
        for (std::size_t k = 0; ok && k < w; ++k)
            ok = addstereo::channel(*whole[k]) == k && whole[k]->name == base + suffix(static_cast<int>(k));
        need(ok, cfmt("the WAV's whole-file clips are not %s .. on channels 0 to %d", repr(base + suffix(0)).c_str(), nch - 1));
    }

    // The second half: the track's playlists must be empty; the parts, their numbers and places.
    for (Block* lane : lanes)
        need(lane->parts.size() == 1 && raw_at(lane, 0, "0x1052")->data == mkstr(track) + p32(0) + LANE_END,
             cfmt("a 0x1052 of %s is not empty: clips of a second file on a wide track were not taught", repr(track).c_str()));
    // Sized once and not resized later, since each `Span` keeps a pointer to one of these groups.
    std::vector<std::vector<const Clip*>> groups(parts.size());
    std::vector<Span> spans;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const PartSpec& p = parts[i];
        // A part named like the file's stem stands for the whole file and reuses its clips.
        // Another name makes one new clip per channel, inserted under its own suffix.
        if (p.name == base) {
            groups[i] = whole;
        } else {
            for (std::size_t k = 0; k < w; ++k) {
                const Bytes nm = p.name + suffix(static_cast<int>(k));
                Clip& c = fresh.emplace_back();
                // A new clip starts at the same sample it plays from, so offset, start and user
                // position all take the PART's start.
                const auto start = static_cast<std::uint64_t>(p.start), length = static_cast<std::uint64_t>(p.length);
                c.name = nm;
                c.offset = start;
                c.length = length;
                c.start = start;
                c.user = start;
                c.fileno = fileno;
                c.guid = draw.guid();
                c.sync = draw.save_id();
                c.head = addclips::mk_point(autoclip, start, length, start, start).substr(0, 5);
                addclip::BlockPtr b = addclips::make_part(nm, start, length, fileno, c.guid, c.sync, autoclip);
                if (k > 0) addstereo::set_channel(*b, static_cast<std::uint32_t>(k));
                c.blk = b.get();
                listing.insert(&c, ptxtree::Part(std::move(b)));
                groups[i].push_back(&c);
            }
        }
        // One span for each position. A part without positions adds its clips to the list and no
        // span, so nothing of it is placed on the track.
        for (std::int64_t pos : p.positions)
            spans.push_back({static_cast<std::uint64_t>(pos), static_cast<std::uint64_t>(pos + p.length), &groups[i]});
    }
    // From here on the list is complete, and each clip's index is its final number.
    S->c262a->edit() = p32(static_cast<std::int64_t>(listing.entries.size()));
    std::unordered_map<const Clip*, std::uint32_t> place_of;
    for (std::size_t i = 0; i < listing.entries.size(); ++i) place_of[listing.entries[i]] = static_cast<std::uint32_t>(i);
    long moved = 0;
    for (const auto& x : named) {
        const std::uint32_t now = place_of.at(x.clip);
        // Playlists hold clip numbers, not names, so references on other tracks shift with the
        // list. If one clip is inserted at place 3, a reference to clip 5 must become 6, or that
        // track would play its neighbour. The number sits in bytes 2 to 5 of the run.
        if (now != x.n) {
            x.run->edit() = x.run->data.substr(0, 2) + p32(now) + x.run->data.substr(6);
            ++moved;
        }
    }
    changed.push_back(cfmt("0x262a: %zu clips in OUT; %ld clip numbers on the tracks moved with their clips", listing.entries.size(), moved));
    // Once sorted by position, comparing neighbours is enough to find any overlap. Touching is
    // allowed: 0..100 and 100..200 pass, while 0..100 and 99..150 are refused. All channels share
    // the spans, so one pass covers each playlist.
    std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
        return std::tie(a.pos, a.end) < std::tie(b.pos, b.end);
    });
    for (std::size_t i = 1; i < spans.size(); ++i) {
        const Span& a = spans[i - 1];
        const Span& b = spans[i];
        need(a.end <= b.pos, cfmt("clips would overlap on %s (%llu..%llu and %llu..%llu): not taught", repr(track).c_str(),
                                  static_cast<unsigned long long>(a.pos), static_cast<unsigned long long>(a.end),
                                  static_cast<unsigned long long>(b.pos), static_cast<unsigned long long>(b.end)));
    }
    if (!spans.empty()) {
        // The single empty run is split in two, with the places between: name and count, one block
        // per span in time order, then `LANE_END`. Playlist k takes the k-th clip of each group,
        // which is the one on channel k.
        for (std::size_t k = 0; k < w; ++k) {
            Block* lane = lanes[k];
            lane->edit().clear();
            lane->edit().push_back(ptxtree::make_raw(-1, mkstr(track) + p32(static_cast<std::int64_t>(spans.size()))));
            for (const Span& sp : spans) {
                addclip::BlockPtr place = addclips::make_place(sp.pos, place_of.at((*sp.group)[k]));
                lane->edit().push_back(ptxtree::Part(std::move(place)));
            }
            lane->edit().push_back(ptxtree::make_raw(-1, LANE_END));
        }
        // The counterpart of the 0 that `rewrite` leaves there. With no spans this step is
        // skipped, and the byte stays with the empty playlists.
        for (Raw* r : t->r251a) r->edit()[6] = '\x01';
        std::vector<std::string> starts;
        for (const Span& sp : spans) starts.push_back(std::to_string(sp.pos));
        std::string list = "[";
        for (std::size_t i = 0; i < starts.size(); ++i) list += (i ? ", " : "") + starts[i];
        changed.push_back(cfmt("the %d 0x1052 of %s: %zu clip(s) each, at %s]; byte 6 of the 0x251a's last run 0 -> 1", nch,
                               repr(track).c_str(), spans.size(), list.c_str()));
    }
    // No entry is added here, unlike in `add_track`; the model read from the changed tree is
    // installed as it is.
    blocks::index_install(tree, blocks::index_model(tree));
    ptxtree::Findings findings;
    Bytes raw_out = ptxtree::scramble(tree.serialize(&findings));

    // What the track should hold is worked out from the request and compared with what `read`
    // finds in the scrambled output. A wrong clip number, channel or position therefore ends in a
    // refusal and not in a returned file.
    Playlists want(w);
    for (std::size_t k = 0; k < w; ++k)
        for (const Span& sp : spans) {
            const Clip* c = (*sp.group)[k];
            want[k].push_back({c->name, c->offset, c->length, sp.pos, static_cast<std::uint32_t>(k)});
        }
    Playlists rows;
    bool held = false;
    for (auto& [name, lists] : read(raw_out))
        if (name == track) rows = lists, held = true;
    need(held && rows == want, cfmt("read back, the track's playlists hold %s, not %s", held ? playlists_text(rows).c_str() : "None",
                                    playlists_text(want).c_str()));
    return {std::move(raw_out), std::move(log)};
}

// ---- the reader ------------------------------------------------------------------------------------

namespace {

// Every field the reader takes is first held against the bytes that hold it.
void fits(bool ok, const std::string& what) { need(ok, "the session cannot be read: " + what); }

struct ClipFacts {
    Bytes name;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint32_t channel = 0;
};

}  // namespace

// Lists the playlists of the tracks with three or more channels, by name. First comes a table of
// all clips in list order, because the playlists refer to clips by their place in it; then each
// 0x1014 leads through its playlist numbers to the rows.
Listing read(const Bytes& raw) {
    fits(raw.size() >= 20, cfmt("it is %zu bytes, shorter than its header", raw.size()));
    const Bytes plain = ptxtree::unscramble(raw);
    Tree tree(plain);
    std::vector<ClipFacts> table;
    for (Block* c : kids(one_top(tree, 0x262a), 0x2629)) {
        const std::string who = cfmt("clip %zu", table.size());
        fits(c->parts.size() >= 2 && c->parts[0].is_block() && c->parts[1].is_raw(), who + " is not a 0x2628 and a run");
        const Block* h = c->parts[0].block();
        const Raw* r0 = nullptr;
        for (const auto& p : h->parts)
            if (p.is_raw()) {
                r0 = p.raw();
                break;
            }
        // Each length is tested before it is used. The name length is compared with what is left
        // after its own 4 bytes, so a huge value cannot wrap the sum.
        fits(r0 != nullptr, who + "'s 0x2628 holds no run");
        const auto& r = r0->data;
        fits(r.size() >= 4, who + "'s name length runs past its run");
        const std::size_t len = u32(r, 0);
        fits(len <= r.size() - 4 && r.size() - 4 - len >= 5, who + "'s name and values run past its run");
        const std::size_t o = 4 + len;
        int counts[3];
        std::size_t need_bytes = 5;
        for (int k = 0; k < 3; ++k) {
            // The upper half of each of the three bytes gives the width of one value. Bytes 30,
            // 20, 00 in hex mean 3, 2 and 0 bytes: the offset is read at o + 5, the length at o +
            // 8, and 10 bytes are needed from `o` on. Widths above 8 do not fit 64 bits and are
            // refused.
            counts[k] = static_cast<unsigned char>(r[o + 1 + static_cast<std::size_t>(k)]) >> 4;
            fits(counts[k] <= 8, who + " holds a value of more than 8 bytes");
            need_bytes += static_cast<std::size_t>(counts[k]);
        }
        fits(o + need_bytes <= r.size(), who + "'s values run past its run");
        ClipFacts f;
        f.name = r.substr(4, len);
        std::size_t at = o + 5;
        f.offset = common::le_n(r, at, counts[0]);
        at += static_cast<std::size_t>(counts[0]);
        f.length = common::le_n(r, at, counts[1]);
        const auto& ch = c->parts[1].raw()->data;
        fits(ch.size() >= 8, who + "'s run after its 0x2628 is too short for its channel");
        f.channel = u32(ch, 4);
        table.push_back(std::move(f));
    }
    const std::vector<Block*> playlists = kids(one_top(tree, 0x1054), 0x1052);
    Listing out;
    for (Block* b : kids(one_top(tree, 0x1015), 0x1014)) {
        fits(!b->parts.empty() && b->parts[0].is_raw(), "a 0x1014 does not start with a run");
        const auto& r = b->parts[0].raw()->data;
        const auto [name, q] = pstr(r, 0);
        fits(q + 5 <= r.size(), "0x1014 " + repr(name) + " is too short for its channel count");
        const std::uint32_t nch = u32(r, static_cast<std::int64_t>(q) + 1);
        // Mono and stereo tracks are passed over without their playlists being looked at.
        if (nch < 3) continue;
        // Dividing the bytes left, and not multiplying `nch`, keeps a very large count from
        // wrapping. The check before it ensures that q + 5 does not exceed the size.
        fits(nch <= (r.size() - q - 5) / 2, "0x1014 " + repr(name) + " is too short for its playlist numbers");
        Playlists lists;
        for (std::uint32_t j = 0; j < nch; ++j) {
            const unsigned number = u16(r, static_cast<std::int64_t>(q + 5 + 2 * j));
            fits(number < playlists.size(), cfmt("0x1014 %s names playlist %u of %zu", repr(name).c_str(), number, playlists.size()));
            Block* pl = playlists[number];
            // A second check on the playlist number: it may be in range and still point to another
            // track's playlist.
            need(pstr(raw_at(pl, 0, "0x1052")->data, 0).first == name, "a playlist of " + repr(name) + " is not named after it");
            std::vector<Row> rows;
            for (Block* g : kids(pl, 0x1050)) {
                const auto refs = kids(g, 0x104f);
                fits(!refs.empty(), "a row of " + repr(name) + " holds no 0x104f");
                const auto& d = raw_at(refs[0], 0, "0x104f")->data;
                // The clip number is at bytes 2 to 5 and the 8-byte position at 7 to 14, hence 15
                // bytes. That position becomes the row's `start`, the place on the timeline, while
                // `offset` and `length` come from the clip.
                fits(d.size() >= 15, "a row of " + repr(name) + " is shorter than 15 bytes");
                const std::uint32_t k = u32(d, 2);
                fits(k < table.size(), cfmt("a row of %s names clip %u of %zu", repr(name).c_str(), k, table.size()));
                const ClipFacts& c = table[k];
                rows.push_back({c.name, c.offset, c.length, addclip::u64(d, 7), c.channel});
            }
            lists.push_back(std::move(rows));
        }
        // A name met again replaces the earlier lists but keeps their place in the listing, so
        // each name appears once, with the lists of its last 0x1014.
        auto it = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == name; });
        if (it != out.end()) it->second = std::move(lists);
        else out.emplace_back(name, std::move(lists));
    }
    return out;
}

// ---- the tool ------------------------------------------------------------------------------------

namespace {

const char* const HELP =
    "addwide: writes an audio track wider than stereo, and the clips of a file of that many channels on it,\n"
    "into a Pro Tools session by writing the session file; or lists a session's wide tracks.\n"
    "\n"
    "usage: addwide IN.zud OUT.zud NAME AUDIO.wav PART [PART ...] [--manifest FILE]\n"
    "       addwide --read FILE.zud\n"
    "       PART = CLIPNAME=START+LENGTH[@POSITION[,POSITION...]]\n"
    "\n"
    "AUDIO.wav is one interleaved file of 3 to 8 channels at the session's rate.\n"
    "The track NAME is made as IN's last track, of the layout given to that many channels: 3 LCR, 4 Quad,\n"
    "5 5.0, 6 5.1, 7 7.0, 8 7.1 (a project track says how many channels it has and not which layout, so\n"
    "these six are a choice, named in the converter's report). IN may hold tracks of any taught kind, or no\n"
    "audio track at all. A wide track has one playlist a channel, each named after the track; the file is\n"
    "listed once in the session, with one whole-file clip a channel (CLIPNAME.A1 plays channel 0, and so\n"
    "on), and each PART becomes one clip a channel, placed at each POSITION (in samples) on the playlist of\n"
    "its channel. START and LENGTH are in samples of the file.\n"
    "\n"
    "Not written: an output (the track stays silent until its owner assigns one), an input, pans, tracks of\n"
    "more than eight channels and the layouts not listed. Not measured: what Pro Tools does with a file that\n"
    "carries a speaker mask (here clip k plays channel k of the file).\n"
    "\n"
    "A refusal prints REFUSED: and its reason (status 1) and leaves OUT as it was; OUT or FILE that is IN,\n"
    "by another spelling or a link, is refused (status 2).\n";

// Accepts blanks around the number and one leading sign: " 12 " gives 12, while "1 2", "-" and an
// empty string give nothing. At most 18 digits are allowed, which always fit 64 bits, so `stoll`
// cannot throw.
std::optional<std::int64_t> whole_number(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t\n\r\f\v"), b = s.find_last_not_of(" \t\n\r\f\v");
    if (a == std::string::npos) return std::nullopt;
    std::string t = s.substr(a, b - a + 1);
    std::size_t i = t[0] == '+' || t[0] == '-' ? 1 : 0;
    if (i == t.size() || t.size() - i > 18 || t.find_first_not_of("0123456789", i) != std::string::npos) return std::nullopt;
    return std::stoll(t);
}

// Cuts at the first separator. Without one the whole string comes first and the second half is
// empty, which `parse_part` uses to notice a missing piece.
std::pair<std::string, std::string> cut(const std::string& s, char sep) {
    const std::size_t at = s.find(sep);
    if (at == std::string::npos) return {s, ""};
    return {s.substr(0, at), s.substr(at + 1)};
}

}  // namespace

// "Vox=100+400@0,1000" gives the name Vox, start 100, length 400 and the positions 0 and 1000.
// Without "=" or "+" one of the numbers is empty and nothing is returned. The first "=" ends the
// name, so a name cannot contain one. Ranges are not judged here, only the spelling.
std::optional<PartSpec> parse_part(const std::string& s) {
    const auto [clip, rest] = cut(s, '=');
    const auto [range, positions] = cut(rest, '@');
    const auto [start, length] = cut(range, '+');
    PartSpec p;
    p.name = clip;
    const auto a = whole_number(start), b = whole_number(length);
    if (!a || !b) return std::nullopt;
    p.start = *a;
    p.length = *b;
    if (!positions.empty()) {
        // After a trailing comma `i` equals the string's size, for which `substr` yields an empty
        // string. "5," is thus rejected, not read as one position.
        std::size_t i = 0;
        for (;;) {
            const std::size_t e = positions.find(',', i);
            const auto v = whole_number(positions.substr(i, e == std::string::npos ? std::string::npos : e - i));
            if (!v) return std::nullopt;
            p.positions.push_back(*v);
            if (e == std::string::npos) break;
            i = e + 1;
        }
    }
    return p;
}

// Returns 0 on success, 1 when the work is refused and 2 for wrong usage or an output that is the
// input. Both writing steps run in memory, and the output is written only after the second has
// passed its own read-back.
int main(const std::vector<std::string>& argv) {
    const std::vector<std::string> a(argv.begin() + (argv.empty() ? 0 : 1), argv.end());
    if (a.size() == 2 && a[0] == "--read") {
        Bytes raw;
        try {
            raw = common::read_file(a[1]);
        } catch (const std::system_error& e) {
            std::cout << "REFUSED: cannot read " << a[1] << ": " << e.code().message() << "\n";
            return 1;
        }
        try {
            for (const auto& [name, lists] : read(raw)) {
                std::cout << "  " << common::repr_text(common::utf8_lenient(name)) << ": " << lists.size() << " playlists\n";
                for (std::size_t i = 0; i < lists.size(); ++i) {
                    std::string rows;
                    for (const Row& r : lists[i])
                        rows += (rows.empty() ? "" : ", ") + common::utf8_lenient(r.name) +
                                cfmt(" %llu+%llu at %llu (channel %u)", static_cast<unsigned long long>(r.offset),
                                     static_cast<unsigned long long>(r.length), static_cast<unsigned long long>(r.start), r.channel);
                    std::cout << "    " << i + 1 << ": " << (rows.empty() ? "empty" : rows) << "\n";
                }
            }
        } catch (const Refuse& r) {
            std::cout << "REFUSED: " << r.what() << "\n";
            return 1;
        } catch (const std::exception& e) {
            std::cout << "REFUSED: the session cannot be read: " << e.what() << "\n";
            return 1;
        }
        return 0;
    }
    // `--read` has been dealt with above, so another first argument starting with two dashes gets
    // the help text. Five positions are the least: IN, OUT, NAME, AUDIO and one PART.
    const auto args = sessiontool::command_args(argv);
    if (!args || args->pos.size() < 5 || a.empty() || a[0].rfind("--", 0) == 0) {
        std::cout << HELP;
        return 2;
    }
    const std::string& src = args->pos[0];
    const std::string& dst = args->pos[1];
    // Comes before anything is read or written, as overwriting IN would destroy the source.
    if (sessiontool::refused_over_input(src, dst, args->manifest)) return 2;
    std::vector<std::string> lines;
    // Prints a line and keeps it, so that the manifest repeats what was shown on the screen.
    auto say = [&](const std::string& line) {
        std::cout << line << "\n";
        lines.push_back(line);
    };
    try {
        const addclip::Wav wav = wide_wav(args->pos[3]);
        std::vector<PartSpec> parts;
        for (std::size_t i = 4; i < args->pos.size(); ++i) {
            auto p = parse_part(args->pos[i]);
            need(p.has_value(), "the PART " + common::repr_text(args->pos[i]) + " is not CLIPNAME=START+LENGTH[@POSITION,...] in whole numbers");
            parts.push_back(std::move(*p));
        }
        const Bytes raw = common::read_file(src);
        const Bytes name = args->pos[2];
        // The second step works on the bytes returned by the first and finds the new track by its
        // name. `add_track` leaves the playlists empty, as `add_clips` demands.
        auto [with_track, tlog] = add_track(raw, name, wav.channels);
        for (const auto& l : tlog.changed) say("  track: " + l);
        auto [written, clog] = add_clips(with_track, name, wav, parts);
        for (const auto& l : clog.changed) say("  clips: " + l);
        // The callback does nothing, since `add_clips` has already read these same bytes back.
        sessiontool::write_checked(dst, written, [](const Bytes&) {});
        say(cfmt("written %s (%zu bytes): a %s track %s, the session's last track", dst.c_str(), written.size(), tlog.format.c_str(),
                 common::repr_text(name).c_str()));
    } catch (const Refuse& r) {
        std::cout << "REFUSED: " << r.what() << "\n";
        return 1;
    } catch (const ptxtree::ZudError& e) {
        std::cout << "REFUSED: IN is not a session file that can be read: " << e.what() << "\n";
        return 1;
    } catch (const std::system_error& e) {
        std::cout << "REFUSED: " << e.code().message() << "\n";
        return 1;
    }
    // Reached only after the session has been written, so a refused run leaves no manifest.
    if (args->manifest) {
        std::string text;
        for (const auto& l : lines) text += l + "\n";
        common::write_file_atomic(*args->manifest, text);
    }
    return 0;
}

}  // namespace addwide
