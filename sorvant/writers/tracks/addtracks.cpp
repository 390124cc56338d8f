/*
 * Adds empty mono or stereo audio tracks to a Pro Tools session by editing its parsed block tree.
 * A track starts as a Pattern, a name-list entry plus its blocks; rewrite clones it and puts the
 * names, ids and numbers of a Values into the clone, and add_checked splices the result into the
 * session's lists, then into the offset index. These steps share Small, the session's track rows,
 * and read its count and lists as they stood before the new track, so joined is called last. The
 * raw-bytes add_tracks parses and writes once per track through add_one; the Held one keeps a
 * single tree, defers counters and index, and writes once. main reads the written file back and
 * removes it when a check fails.
 */
#include "sorvant/writers/tracks/addtracks.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <set>
#include <system_error>
#include <tuple>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "container/blocks_names.hpp"
#include "container/blocks_session.hpp"
#include "sorvant/writers/tracks/addtracks_template.hpp"

namespace addtracks {

using namespace blocks::names;

// parse_spec looks up the text after a spec's last colon here. A suffix that is not a key stays
// part of the track's name, so a new key changes how existing names ending in that word are read.
const std::map<std::string, int> WIDTHS = {{"mono", 1}, {"stereo", 2}};
// Offset, value expected and value written for settle_first_track. The explicit length 4 keeps the
// zero bytes, at which a plain C string would end.
const First201f FIRST_201F{48, Bytes("\x05\x00\x00\x00", 4), Bytes("\xff\xff\xff\xff", 4)};
// The two endings settle_2553 accepts: the first is replaced by the second, and the second is left
// alone.
const std::pair<Bytes, Bytes> ADDED_2553{Bytes("\x00\x00\x72\x00\x00\x00", 6), Bytes(6, '\0')};

namespace {

// Puts b directly behind node among the parent's parts. The node may be a raw run or a block,
// hence the untyped pointer: a list without tracks is anchored on its count run, a filled one on
// its last block. Ownership passes to the parent, so a caller that still needs the block takes its
// plain pointer before the move.
void insert_after(Block* parent, const void* node, A2::BlockPtr b) {
    std::size_t i = part_index(parent, node);
    parent->edit().insert(parent->parts.begin() + static_cast<std::ptrdiff_t>(i) + 1, ptxtree::Part(std::move(b)));
}

// Renders {1, 4} as "[1, 4]" and an empty vector as "[]".
std::string num_list(const std::vector<unsigned>& v) {
    std::string s = "[";
    for (std::size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + std::to_string(v[i]);
    return s + "]";
}

// A name as the messages about a track show it: its bytes read as UTF-8, each byte that
// starts no valid sequence taken as U+FFFD, then quoted.
std::string quoted_name(BytesView b) {
    std::string out;
    std::size_t i = 0;
    while (i < b.size()) {
        auto c = static_cast<unsigned char>(b[i]);
        // The sequence length follows from the leading bits: 0xC3 >> 5 is 6, so two bytes. A
        // continuation byte such as 0x80, or a byte from 0xF8 up, gives 0 and so starts no
        // sequence.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // The length test comes before the loop below, which would otherwise read past the end of
        // a name cut off inside a sequence.
        bool ok = len > 0 && i + len <= b.size();
        for (std::size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(b[i + k]) & 0xc0) == 0x80;
        if (ok && len > 1) {
            // The mask keeps the lead byte's payload bits: for length 2, 0xff >> 3 is 0x1f. C3 A9
            // then gives 3, and (3 << 6) | 0x29 is 0xE9.
            std::uint32_t cp = c & (0xff >> (len + 1));
            for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(b[i + k]) & 0x3f);
            // Smallest code point that needs each length, indexed by length. C0 80 decodes to 0,
            // below 0x80, and so is turned down as overlong; surrogates and values above 0x10ffff
            // are turned down too.
            static const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
            ok = cp >= least[len] && cp <= 0x10ffff && !(cp >= 0xd800 && cp <= 0xdfff);
        }
        if (ok) {
            out.append(b.substr(i, len));
            i += len;
        } else {
            // A single byte is skipped, not the supposed sequence, so a good character right after
            // a broken lead byte is still shown.
            out += "\xef\xbf\xbd";
            ++i;
        }
    }
    return common::repr_text(out);
}

std::string bytes_list(const std::vector<Bytes>& v) {
    std::string s = "[";
    for (std::size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + repr(v[i]);
    return s + "]";
}

}  // namespace

// ---- track patterns ---------------------------------------------------------------------------------

Pattern::Pattern(Bytes entry_, std::vector<Block*> blocks_, std::string what_, int width_)
    : entry(std::move(entry_)), blocks(std::move(blocks_)), what(std::move(what_)), width(width_) {
    // The block order is a contract with rewrite, which finds blocks by position: two 0x251a, one
    // 0x1052 per channel, then 0x1014, 0x210b, 0x261c and 0x2589. That makes width + 6 blocks, 7
    // for mono and 8 for stereo.
    std::vector<int> want{0x251a, 0x251a};
    for (int j = 0; j < width; ++j) want.push_back(0x1052);
    for (int c : {0x1014, 0x210b, 0x261c, 0x2589}) want.push_back(c);
    // The size is compared first and ok guards the loop, so blocks[i] is not read beyond a list
    // that is too short.
    bool ok = blocks.size() == want.size();
    for (std::size_t i = 0; ok && i < want.size(); ++i) ok = blocks[i]->ctype == want[i];
    need(ok, cfmt("%s: not the %zu blocks of a %d-channel track", what.c_str(), want.size(), width));
    need(entry.size() > 6 && u16(entry, 0) == 0, what + ": the name-list entry is not an audio track's");
    // q is the offset just past the name. The name follows two bytes and a four-byte length, so a
    // 7-byte name gives q = 13, the same n + 6 that rewrite computes.
    auto [nm, q] = pstr(entry, 2);
    name = std::move(nm);
    // The 21 bytes after the name are 6 for the width and zeros, 12 for the track id, 1 for the
    // track's shown number and 2 that rewrite carries over.
    need(entry.size() == q + 21, cfmt("%s: the name-list entry is %zu bytes", what.c_str(), entry.size()));
    need(width >= 1 && entry.compare(q, 6, p16(width - 1) + Bytes(4, '\0')) == 0 && entry.compare(q + 6, 4, A2::NEW_ID) == 0,
         cfmt("%s: not the entry of a %d-channel track made by Pro Tools 2026", what.c_str(), width));
    // The twelve id bytes, the first four of which were just compared with NEW_ID. rewrite
    // searches the blocks for this value to replace it.
    tid = entry.substr(q + 6, 12);
}

// Decodes the built-in track of the given width into a Pattern that owns its blocks. Any width but
// 1 picks the stereo data, and the Pattern constructor then refuses a width that does not match
// its blocks.
Pattern template_(int width) {
    static const A2::TemplateData stereo{addtracks_template::SOURCE, addtracks_template::ENTRY, addtracks_template::BLOCKS};
    const A2::TemplateData& data = width == 1 ? A2::TPL() : stereo;
    A2::Blocks owned = A2::decode_blocks(data);
    Bytes entry = A2::unpack(data.entry);
    std::vector<Block*> blocks;
    // Plain pointers are collected before the owners move into the Pattern. Moving the vector
    // hands over the owning pointers and leaves the blocks at their addresses, so p.blocks stays
    // usable for as long as p.owned lives.
    for (auto& b : owned) blocks.push_back(b.get());
    Pattern p(std::move(entry), std::move(blocks), "template (" + std::string(data.source) + ")", width);
    p.owned = std::move(owned);
    return p;
}

// ---- the new track rewrite ---------------------------------------------------------------------------

Built rewrite(const Pattern& E, const Values& V) {
    // Each field is checked against what an empty track named E.name with id E.tid must hold
    // before it is replaced, so a pattern taken from a session's own track is refused if it holds
    // anything more. The Refuse reaches the caller with the pattern itself unchanged.
    const std::string& what = E.what;
    const int w = E.width;
    const std::size_t n = E.name.size();
    const std::size_t q = n + 6;
    Built out;
    // Bytes 0 and 1, the new name, the six width bytes, the new id, the shown number in one byte,
    // then the old entry from q + 19. A 7-byte name gives an entry of 2 + 11 + 6 + 12 + 1 + 2 = 34
    // bytes.
    out.entry = E.entry.substr(0, 2) + mkstr(V.name) + E.entry.substr(q, 6) + V.tid + Bytes(1, static_cast<char>(V.shown)) +
                E.entry.substr(q + 19);
    // The edits below go to clones. When E is made from the session's last track its blocks are
    // live parts of the tree and must not change.
    for (Block* b : E.blocks) out.blocks.push_back(blocks::clone_block(*b));
    // The two 0x251a blocks get the same edits; one is for the first set and the other for the
    // second set of the 0x2519 list.
    for (int k = 0; k < 2; ++k) {
        Block* b = out.blocks[k].get();
        Raw* run = raw_at(b, 0, "0x251a");
        const Bytes r(run->data);
        std::size_t t = 0;
        // t is handed to the check and then to remade_251a, so the check has to run before the
        // remake.
        need(!blocks::misfit_251a(r, E.name, E.tid, std::nullopt, t), what + ": 0x251a is not an empty new track's");
        run->edit() = blocks::remade_251a(r, t, V.name, V.tid, V.shown);
        const auto& last = b->parts.back();
        need(last.is_raw() && last.raw()->data.size() == 11 && last.raw()->data[2] == w - 1 && last.raw()->data[6] == 0,
             cfmt("%s: the last run of 0x251a is not an empty %d-channel track's", what.c_str(), w));
    }
    for (int j = 0; j < w; ++j) {
        Block* lane = out.blocks[2 + j].get();
        need(lane->parts.size() == 1, what + ": 0x1052 is not an empty track's");
        Raw* lr = raw_at(lane, 0, "0x1052");
        // The run must equal the name plus the fixed tail exactly; a lane holding anything else is
        // refused and not emptied.
        need(lr->data == mkstr(E.name) + blocks::EMPTY_1052_TAIL, what + ": 0x1052 is not an empty track's");
        lr->edit() = mkstr(V.name) + blocks::EMPTY_1052_TAIL;
    }
    {
        Block* b = out.blocks[2 + w].get();
        need(b->parts.size() == 1, what + ": 0x1014 has child blocks");
        Raw* run = raw_at(b, 0, "0x1014");
        const Bytes r(run->data);
        Lay1014 l = lay_1014(r, what);
        need(l.name == E.name && l.nch == static_cast<unsigned>(w), what + ": 0x1014 is not this track's");
        const std::size_t q4 = l.q;
        Bytes ch16, ch32;
        for (int j = 0; j < w; ++j) ch16 += p16(V.ch + j), ch32 += p32(V.ch + j);
        // After the name come 5 bytes, a u16 per channel, 4 bytes, the 12-byte id, 7 bytes and a
        // u32 per channel. For stereo, counted from q4, the u16s sit at 5 to 8, the id at 13 to 24
        // and the u32s at 32 to 39, and the rest is kept from 40 on. With V.ch = 3 the channels
        // written are 3 and 4.
        run->edit() = mkstr(V.name) + r.substr(q4, 5) + ch16 + r.substr(q4 + 5 + 2 * w, 4) + V.cid + r.substr(q4 + 21 + 2 * w, 7) +
                    ch32 + r.substr(q4 + 28 + 6 * w);
    }
    {
        Block* b = out.blocks[3 + w].get();
        blocks::remake_210b(b, E.name, E.tid, V.name, V.tid, what);
    }
    // The fields are pointers and offsets into the cloned strip, so they are looked up with the
    // old name and id before any of the strip's runs is edited.
    A2::StripFields s = A2::strip_fields(out.blocks[4 + w].get(), E.name, E.tid, what);
    need(s.chan->data[0] == w - 1, cfmt("%s: byte 0 of the run after 0x102d is not %d", what.c_str(), w - 1));
    {
        Raw* first = s.b2619->parts[0].raw();
        // Cuts the old name with its four-byte length, n + 4 bytes in all, and puts the new one in
        // front. In C++17 the right side of an assignment is evaluated first, so the old bytes are
        // read before edit() is called.
        first->edit() = mkstr(V.name) + first->data.substr(n + 4);
        // The id is replaced in each raw run directly under this block. Runs of blocks nested
        // deeper are not touched here.
        for (auto& p : s.b2619->parts)
            if (p.is_raw()) p.raw()->edit() = replace_all(p.raw()->data, E.tid, V.tid);
    }
    s.chan->edit()[1] = static_cast<char>(V.path.place);
    {
        // Works from a copy, because s.in_at and s.guid_at are offsets into the old run and the
        // new path name may have another length.
        const Bytes L(s.last->data);
        // The offset just past the old input path's name and its four-byte length.
        const std::size_t a = s.in_at + 4 + s.in_name.size();
        Bytes counters, guids;
        for (auto v : V.counters) counters += p32(v);
        for (const auto& g : V.guids) guids += g;
        // The run is put together from the front: 4 old bytes, ten counters up to offset 44, old
        // bytes up to the path name, the new name, 4 old bytes, the path id and its tail, the
        // number of GUIDs, and the ten GUIDs of 16 bytes. The remainder is taken from behind the
        // old GUIDs, 160 bytes past s.guid_at.
        s.last->edit() = L.substr(0, 4) + counters + L.substr(4 + 4 * SLOTS, s.in_at - (4 + 4 * SLOTS)) + mkstr(V.path.name) +
                       L.substr(a, 4) + V.path.id + blocks::PATH_TAIL + p16(SLOTS) + guids +
                       L.substr(s.guid_at + 16 * SLOTS);
    }
    // The order number stands twice in this run, at 0 and at 6, with two bytes between them that
    // are kept. Both copies have to agree with the one in the tail run.
    s.mid->edit() = p32(V.ord) + s.mid->data.substr(4, 2) + p32(V.ord) + s.mid->data.substr(10);
    s.tail->edit() = s.tail->data.substr(0, 17) + p32(V.ord) + s.tail->data.substr(21);
    s.idx1->edit() = p32(V.idx210);
    // The new track takes both flags, set to 1 here; join_rest clears them on the track that held
    // them until now.
    s.flag1->edit()[0] = '\x01';
    s.flag2->edit() = s.flag2->data.substr(0, 4) + p32(1);
    // The old list may have another length than the new one, so the rest is taken from where the
    // old list ended.
    s.folder->edit() = s.folder->data.substr(0, 4) + A2::mklist(V.folder) + s.folder->data.substr(s.folder_end);
    {
        Raw* run = raw_at(out.blocks[5 + w].get(), 0, "0x2589");
        // The u16 at 0 is the track's zero-based number and is replaced. The u16 at 2 must already
        // be 1, since it is carried over as it stands.
        need(run->data.size() >= 4 && u16(run->data, 2) == 1, what + ": 0x2589 is not a shown track's");
        run->edit() = p16(V.n) + run->data.substr(2);
    }
    // The pointers in s still hold after the move, since they point into blocks that out.blocks
    // owns. new_track_index later needs two of them.
    out.s = std::move(s);
    return out;
}

// ---- what every new last track changes ------------------------------------------------------------

namespace {

// The highest counter of the session's tracks.
std::uint64_t top_counter(const Small& S) {
    // Held in 64 bits so that the sums built on it in renumbered cannot wrap before they are
    // compared with the limit. A session without tracks gives 0.
    std::uint64_t top = 0;
    for (const auto& c : S.counters)
        for (auto v : c.values) top = std::max<std::uint64_t>(top, v);
    return top;
}

// A renumbering from `top` of the n tracks before a new one, told and checked; the new track's ten.
std::vector<std::uint32_t> renumbered(std::uint64_t top, int n, std::vector<std::string>& changed) {
    // Keeps the counters below 2^31 with ten to spare: the highest one handed out is top + 10n +
    // 10, and top + 10n + 20 is what gets tested.
    need(top + 10ULL * static_cast<std::uint64_t>(n + 2) < 2147483648ULL, "the counters would run out");
    std::vector<std::uint32_t> mine;
    // The new track's block of ten follows those of the n existing tracks. With top = 100 and n =
    // 2 the existing tracks get 101 to 120 and the new one 121 to 130.
    for (int j = 0; j < SLOTS; ++j) mine.push_back(static_cast<std::uint32_t>(top + 1 + 10 * n + j));
    if (n > 0)
        changed.push_back(cfmt("the ten counters of each existing track, renumbered as a save does: %llu..%llu",
                               static_cast<unsigned long long>(top + 1), static_cast<unsigned long long>(top + 10 * n)));
    return mine;
}

// The first n tracks' counters written as a renumbering from `top` leaves them.
void write_renumbered(Small& S, std::uint64_t top, int n) {
    // Track i gets top + 1 + 10i and the nine numbers after it, so with top = 100 the second track
    // gets 111 to 120. The values go into both the row and the bytes of its run, which must stay
    // alike because top_counter reads the rows and the file gets the bytes.
    for (int i = 0; i < n; ++i) {
        auto& c = S.counters[i];
        auto& d = c.run->edit();
        for (int j = 0; j < SLOTS; ++j) {
            c.values[j] = static_cast<std::uint32_t>(top + 1 + 10 * i + j);
            common::set_le32(d, c.at + 4 * j, c.values[j]);
        }
    }
}

// The renumbering of tracks added one after another: each renumbers every track before it, and
// only the last one's stays, so it is the only one written.
struct CountersDue {
    std::optional<std::uint64_t> top;  // the highest counter once a track went in
    std::uint64_t base = 0;            // the last renumbering's, of its first n tracks
    int n = 0;
};

// Gives the numbers renumber_counters would give, but leaves the tree alone. From top 100 with two
// tracks, the first new track gets 121 to 130; the second counts on from 130, so the three before
// it are due 131 to 160 and it gets 161 to 170. Only base 130 and n = 3 are kept for
// write_renumbered.
std::vector<std::uint32_t> renumber_due(Small& S, CountersDue& due, std::vector<std::string>& changed) {
    const std::uint64_t top = due.top ? *due.top : top_counter(S);
    std::vector<std::uint32_t> mine = renumbered(top, S.n, changed);
    due.base = top;
    due.n = S.n;
    // The new track's last counter is the highest, above every renumbered one.
    due.top = mine.back();
    return mine;
}

}  // namespace

// For a tree that is written after each track: the renumbering is put into the runs at once. top
// must be read before that, since writing raises the counters it is read from.
std::vector<std::uint32_t> renumber_counters(Small& S, std::vector<std::string>& changed) {
    const std::uint64_t top = top_counter(S);
    std::vector<std::uint32_t> mine = renumbered(top, S.n, changed);
    write_renumbered(S, top, S.n);
    return mine;
}

// Makes sure each output path named in the new strip exists in this session under the same id and
// name; a template brings its own path, which another I/O setup may not have. It also refreshes
// S.paths, which add_checked uses right afterwards for the input path.
void check_output_paths(Small& S, Block* strip) {
    S.paths = A2::read_paths(S.tree);
    for (Block* x : descend_all(strip)) {
        if (x->ctype != 0x260e || x->parts.empty() || !x->parts[0].is_raw()) continue;
        const auto& r = x->parts[0].raw()->data;
        // Runs that are too short, or whose id at offset 8 does not begin with NEW_ID, name no
        // path to look up and are passed over.
        if (r.size() < 12 || r.compare(8, 4, A2::NEW_ID) != 0) continue;
        auto name = pstr(r, 36).first;
        // The map is keyed by the full 12-byte id, and the name found under it has to match as
        // well.
        auto it = S.paths.find(r.substr(8, 12));
        need(it != S.paths.end() && it->second == name,
             cfmt("the template's output path %s is not in IN's I/O setup", repr(name).c_str()));
    }
}

// Adds the track to both sets under 0x2519. S.n must still be the old count here: it picks the
// anchors and is the number the counts are raised from.
void join_name_list(Small& S, const Bytes& entry, A2::BlockPtr a1, A2::BlockPtr a2, std::vector<std::string>& changed) {
    const int n = S.n;
    S.head->edit() = S.head->data.substr(0, S.count_at) + p32(n + 1) + S.head->data.substr(S.count_at + 4) + entry;
    // With tracks present each block goes behind the last of its set. Without any, the first set
    // starts behind the head run and the second behind the second count, which keeps the layout
    // head, first set, count, second set.
    insert_after(S.b2519, n ? static_cast<const void*>(S.set1.back()) : S.head, std::move(a1));
    insert_after(S.b2519, n ? static_cast<const void*>(S.set2.back()) : S.count2, std::move(a2));
    S.count2->edit() = p32(n + 1);
    changed.push_back(cfmt("0x2519 name list: count %d -> %d, one %zu-byte entry appended; the count before the second set too", n,
                           n + 1, entry.size()));
}

// The list changes that do not depend on channels or lanes: 0x2107, 0x2624, the <ALL> group and
// 0x258a. As in join_name_list, S has to describe the session without the new track.
void join_rest(Small& S, A2::BlockPtr b210b, A2::BlockPtr strip, A2::BlockPtr b2589, const std::string& note,
               std::vector<std::string>& changed) {
    const int n = S.n;
    insert_after(S.b2107, n ? static_cast<const void*>(S.k210b.back()) : S.c2107, std::move(b210b));
    S.c2107->edit() = S.c2107->data.substr(0, 9) + p32(n + 1);
    // The two flags mark one track, and the new strip already carries them as 1,1, so the former
    // holder is set to 0,0. A session without a holder needs no change.
    if (S.flagged) {
        auto [f1, f2] = S.flags[*S.flagged];
        f1->edit()[0] = '\0';
        f2->edit() = f2->data.substr(0, 4) + p32(0);
        changed.push_back(cfmt("track %d's two flags in 0x2015: 1,1 -> 0,0 (the new track holds 1,1)", *S.flagged + 1));
    }
    insert_after(S.b2624, n ? static_cast<const void*>(S.strips.back()) : S.c2624, std::move(strip));
    S.c2624->edit() = p32(n + 1);
    changed.push_back(cfmt("0x2107 count and 0x2624 count: %d -> %d", n, n + 1));
    for (auto [run, k] : S.groups) {
        const Bytes d(run->data);
        // The count sits at k with n u16 members after it. For n = 2 the count becomes 3, the
        // members at k + 4 and k + 6 stay, and the u16 2, the new track's zero-based number, goes
        // in at k + 8 ahead of the remaining bytes.
        run->edit() = d.substr(0, k) + p32(n + 1) + d.substr(k + 4, 2 * n) + p16(n) + d.substr(k + 4 + 2 * n);
    }
    changed.push_back(cfmt("0x202a <ALL> member list, %zu cop(ies): count %d -> %d, u16 %d appended", S.groups.size(), n, n + 1, n));
    need(S.other_groups.empty(), cfmt("IN has groups other than <ALL> (%s): not taught", bytes_list(S.other_groups).c_str()));
    insert_after(S.b258a, n ? static_cast<const void*>(S.k2589.back()) : S.c258a, std::move(b2589));
    S.c258a->edit() = p32(n + 1);
    // Gets the old count, so 0 means that the track being added is the session's first.
    settle_first_track(S.tree, n, changed);
    // True means the run was changed just now. For a later track in the same tree it already holds
    // zeros, so the change is logged once.
    if (settle_2553(S.tree)) changed.push_back("the last run of 0x2587 > 0x2551 > 0x258b > 0x2553: 000072000000 -> 000000000000" + note);
}

void settle_first_track(Tree& tree, int n, std::vector<std::string>& changed) {
    if (n != 0) return;
    Block* b201f = one_top(tree, 0x201f);
    std::vector<Raw*> runs;
    for (const auto& p : b201f->parts)
        if (p.is_raw() && p.raw()->data.size() == 108) runs.push_back(p.raw());
    // Exactly one run of 108 bytes must exist and hold the expected value, so that the offset is
    // not applied to a run of some other layout.
    need(runs.size() == 1 && runs[0]->data.compare(FIRST_201F.at, 4, FIRST_201F.old_value) == 0,
         "0x201f: the 108-byte run does not hold 5 at +48 as an empty session's does");
    runs[0]->edit().replace(FIRST_201F.at, 4, FIRST_201F.new_value);
    changed.push_back("first track: 0x201f +48 u32 5 -> ffffffff");
}

// Returns true if it replaced the ending and false if the zeros were already there; any other
// ending, or more or fewer than one such block, is refused.
bool settle_2553(Tree& tree) {
    // Each 0x2553 three levels below a top-level 0x2587, under a 0x2551 and a 0x258b, in file order.
    std::vector<Block*> found;
    for (Block* top : tree.top_blocks()) {
        if (top->ctype != 0x2587) continue;
        for (Block* a : top->blocks()) {
            if (a->ctype != 0x2551) continue;
            for (Block* b : a->blocks())
                if (b->ctype == 0x258b)
                    for (Block* c : b->blocks())
                        if (c->ctype == 0x2553) found.push_back(c);
        }
    }
    Raw* last = nullptr;
    // last stays null unless exactly one block was found and it ends in a raw run, so the check
    // below covers a missing block as well as wrong bytes.
    if (found.size() == 1 && !found[0]->parts.empty() && found[0]->parts.back().is_raw()) last = found[0]->parts.back().raw();
    need(last && (last->data == ADDED_2553.first || last->data == ADDED_2553.second),
         "0x2587 > 0x2551 > 0x258b > 0x2553 ends in neither 00 00 72 00 00 00 nor six zero bytes");
    if (last->data != ADDED_2553.first) return false;
    last->edit() = ADDED_2553.second;
    return true;
}

// Builds the index for the session with the new track. Old entries are moved out of `entries` in
// their order and new ones put right behind the entry they belong to, so `entries` is used up.
// What an entry lists is compared with S, so S must not yet count the new track, though the tree
// already holds its blocks.
IndexPass new_track_index(blocks::Model& entries, const Small& S, const NewIndex& t) {
    const int n = S.n;
    const bool last_aux = n > 0 && S.tracks.back().kind == 2;
    // Step values compared below: on_n belongs to the last existing track and on_next to the new
    // one, counted from 1. With two tracks these carry 2 and 3.
    const Bytes z = five(0, 0), one0 = five(1, 0), on_n = five(1, n), on_next = five(1, n + 1);
    auto rec = [](Block* b) { return Record{1, {b}, ZERO6}; };
    auto set2_entry = [&](int num) { return Entry{{Step{0x2519, nullptr, five(1, num)}, Step{0x251a, S.b2519, z}}, {rec(t.a2)}}; };
    // Path of a strip's entry: the numbered step at 0x2624, then the strip, its 0x261b and its
    // 0x2627, with the 0x2627 block as the one record.
    auto strip_entry = [&](int num) {
        return Entry{{Step{0x2624, nullptr, five(1, num)}, Step{static_cast<unsigned>(t.strip->ctype), S.b2624, z},
                      Step{0x261b, t.strip, z}, Step{0x2627, t.b261b, z}},
                     {rec(t.b2627)}};
    };
    // The list an entry is expected to hold: the parent block first, then its children in order.
    auto with = [](Block* first, const std::vector<Block*>& rest) {
        std::vector<Block*> v{first};
        v.insert(v.end(), rest.begin(), rest.end());
        return v;
    };
    // The paths looked for, made once for all the entries.
    using Path = std::vector<std::pair<unsigned, Bytes>>;
    const Path p1015{{0x1015, one0}}, p1054{{0x1054, one0}}, p2519{{0x2519, one0}}, p251a{{0x2519, z}, {0x251a, z}},
        p2624{{0x2624, one0}}, p251a_n{{0x2519, on_n}, {0x251a, z}};
    // Counts how often each kind was met or made. The totals are checked after the loop, so an
    // entry that is missing or doubled is refused.
    std::map<std::string, int> done{{"1015", 0},       {"1054", 0}, {"2519", 0},        {"251a-list", 0},
                                    {"251a-entry", 0}, {"2624", 0}, {"strip-entry", 0}, {"renumbered", 0}};
    IndexPass pass;
    blocks::Model& out = pass.out;
    for (auto& e : entries) {
        auto& st = e.steps;
        auto& rr = e.records;
        // t.b1014 may be null. The 0x1015 and 0x1054 entries then pass through unchanged, and the
        // final count does not ask for them.
        if (t.b1014 && path_is(st, p1015)) {
            need(same(listed(rr), with(S.b1015, S.k1014)), "index: the 0x1015 entry does not list the block and its 0x1014 in order");
            rr.push_back(rec(t.b1014));
            ++done["1015"];
        } else if (t.b1014 && path_is(st, p1054)) {
            need(same(listed(rr), with(S.b1054, S.k1052)), "index: the 0x1054 entry does not list the block and its 0x1052 in order");
            for (Block* l : t.lanes) rr.push_back(rec(l));
            ++done["1054"];
        } else if (path_is(st, p2519)) {
            need(same(listed(rr), with(S.b2519, S.set2)), "index: the 0x2519 entry does not list the block and the second set in order");
            rr.push_back(rec(t.a2));
            ++done["2519"];
            out.push_back(std::move(e));
            // A session without tracks has no 0x251a entries to extend, so the entry for the first
            // set and the one for track 1 are both made here, right behind the 0x2519 entry.
            if (n == 0) {
                out.push_back(Entry{{Step{0x2519, nullptr, z}, Step{0x251a, S.b2519, z}}, {rec(t.a1)}});
                out.push_back(set2_entry(1));
                ++done["251a-list"];
                ++done["251a-entry"];
            }
            continue;
        } else if (path_is(st, p251a)) {
            need(n > 0 && rr.size() == 1 && same(rr[0].blocks, S.set1), "index: the first-set 0x251a record does not list the first set");
            // The first set shares one record, so the block joins that record's list; the second
            // set instead gets a separate numbered entry per track.
            rr[0].blocks.push_back(t.a1);
            ++done["251a-list"];
        } else if (path_is(st, p2624)) {
            need(same(listed(rr), with(S.b2624, S.strips)), "index: the 0x2624 entry does not list the block and its strips in order");
            rr.push_back(rec(t.strip));
            ++done["2624"];
            out.push_back(std::move(e));
            if (n == 0) {
                out.push_back(strip_entry(1));
                ++done["strip-entry"];
            }
            continue;
        } else if (st.size() >= 2 && st[0].ctype == 0x2519 && st[0].value == on_n) {
            // The last track's own 0x251a entry keeps its number and is followed by the new
            // track's. This has to be tested before the renumbering below, which would otherwise
            // move that entry to the new number.
            if (n > 0 && path_is(st, p251a_n)) {
                need(rr.size() == 1 && rr[0].blocks.size() == 1 && rr[0].blocks[0] == S.set2.back(),
                     cfmt("index: track %d's 0x251a entry names another block", n));
                out.push_back(std::move(e));
                out.push_back(set2_entry(n + 1));
                ++done["251a-entry"];
                continue;
            }
            // What else hangs off the last track's number moves on to the new last one: with three
            // tracks, a first step numbered 3 becomes 4.
            st[0].value = on_next;
            ++done["renumbered"];
        } else if (n > 0 && st.size() >= 2 && st[0].ctype == 0x2624 && st[0].value == on_n) {
            // The last strip is 0x261e for an aux track and 0x261c otherwise; a different type or
            // parent would mean the number does not belong to the last strip.
            need(st[1].ctype == static_cast<unsigned>(last_aux ? 0x261e : 0x261c) && st[1].parent == S.b2624,
                 cfmt("index: track %d's strip entry is not the last strip's", n));
            out.push_back(std::move(e));
            out.push_back(strip_entry(n + 1));
            ++done["strip-entry"];
            continue;
        }
        out.push_back(std::move(e));
    }
    std::vector<std::string> kinds{"2519", "251a-list", "251a-entry", "2624", "strip-entry"};
    // The two channel lists count only for a track that has a 0x1014.
    if (t.b1014) kinds.insert(kinds.begin(), {"1015", "1054"});
    for (const auto& kind : kinds) need(done[kind] == 1, cfmt("index: %d entr(ies) of kind %s, expected 1", done[kind], kind.c_str()));
    // The entries that hang off an aux track's number are not counted: a last aux moves them all.
    need(last_aux || done["renumbered"] == 7,
         cfmt("index: %d entries hang off track %d's number, expected 7%s", done["renumbered"], n, t.hint.c_str()));
    pass.renumbered = done["renumbered"];
    return pass;
}

// ---- the adder ----------------------------------------------------------------------------------------

templatelib::CountIds counted_by(const addclip::Ids& ids) {
    // The returned function refers to ids without copying it, so ids has to outlive it. The set of
    // used ids is fetched once per call and kept inside `held`.
    return [&ids](std::uint32_t a, std::uint32_t b) {
        templatelib::IdCounts c;
        c.highest = ids.highest(b);
        c.held = [used = ids.used(a)](std::uint32_t v) { return used->count(v) > 0; };
        return c;
    };
}

namespace {

// The blocks a track added, by label, before their places are known.
using AddedBlocks = std::vector<std::pair<std::string, Block*>>;

void need_usable(const Tree& tree) {
    // Both the index and its tail pointer have to be present, and big-endian sessions are refused.
    need(tree.index && tree.tail_ptr && !tree.big_endian,
         cfmt("the pointer or the offset index of IN is not usable (%s)", tree.index_error.value_or("").c_str()));
}

// Phases 1 to 3 on a tree that has passed the checks of IN: the track invented, built and put
// into the session's lists and the offset index, in place.
// S, the track rows of the tree, is left as a reading of the session with the new track gives.
// Where `ids` indexes the session's ids, the new ids are looked for there in place of plain, the
// new track's bytes are added to it (and searched as unwritten: the tree is written after the
// last track), and the new index is left to the caller to install.
TrackLog add_checked(Tree& tree, Small& S, BytesView plain, const common::DigestOf& raw_in, const Bytes& new_name, int width,
                     int serial, AddedBlocks& added, std::optional<blocks::Model>* carried = nullptr, addclip::Ids* ids = nullptr,
                     CountersDue* due = nullptr);

// The blocks each added block holds, itself included, counted before the tree is written.
std::vector<int> counts_of(const AddedBlocks& added) {
    std::vector<int> n;
    for (const auto& a : added) n.push_back(static_cast<int>(descend_all(a.second).size()));
    return n;
}

// The places the added blocks took, and their counts.
void place_added(TrackLog& log, const AddedBlocks& added, const std::vector<int>& counts, const std::vector<std::int64_t>& at) {
    // added, at and counts run in parallel: position k in each is about the same block.
    for (std::size_t k = 0; k < added.size(); ++k) {
        log.added.push_back({added[k].first, at[k], counts[k]});
        log.blocks_added += counts[k];
    }
}

}  // namespace

// Adds one track to a whole file held in memory and returns the new file. A seed, when given,
// stands in for the digest of raw_in as the source of the GUIDs; add_tracks uses it to draw the
// GUIDs of a whole run from the first session.
std::pair<Bytes, TrackLog> add_one(const Bytes& raw_in, const Bytes& new_name, int width, int serial,
                                   const std::optional<Bytes>& seed) {
    // Phase 1: load, check, invent and build.
    const Bytes plain = ptxtree::unscramble(raw_in);
    Tree tree(plain);
    tree.coverage();
    need_usable(tree);
    // The index is rebuilt from its own model and the file compared before any track goes in. A
    // difference means the model does not capture this session, so changing it would lose
    // something.
    blocks::index_install(tree, blocks::index_model(tree));
    need(tree.to_file_bytes() == raw_in, "IN does not round-trip through the index model");
    AddedBlocks added;
    Small S(tree, plain);
    TrackLog log = add_checked(tree, S, plain, seed ? common::DigestOf::of(*seed) : common::DigestOf(raw_in), new_name,
                               width, serial, added);
    ptxtree::Findings findings;
    Bytes raw_out = ptxtree::scramble(tree.serialize(&findings));
    ptxtree::Places where = tree.place();
    std::vector<std::int64_t> at;
    for (const auto& a : added) at.push_back(where.at(a.second));
    place_added(log, added, counts_of(added), at);
    return {std::move(raw_out), std::move(log)};
}

// Adds the tracks to a held session in place. Counters and index are kept aside while the tracks
// go in, since each further track would replace them, and both are put into the tree just before
// the single rewrite.
std::vector<TrackLog> add_tracks(ptxtree::Held& s, const std::vector<Spec>& specs) {
    std::vector<TrackLog> logs;
    if (specs.empty()) return logs;
    std::optional<blocks::Model> carried;
    // The track rows, read once and kept up to date as each track goes in.
    std::optional<Small> rows;
    // The ids of the session, indexed once and told of each track's.
    addclip::Ids ids(s.plain);
    // Every track's GUIDs are drawn from the digest of the session as the call found it.
    const common::DigestOf in = common::DigestOf::of(s.digest().get());
    // The tracks go into the tree one after another, and the tree is written once, after the
    // last: the places of every track's blocks are those they take in that write.
    Tree& tree = *s.tree;
    need_usable(tree);
    // The tree is as parsed or settled: every byte in one node, and the round trip through the
    // index model is the comparison of the two index bodies.
    need(blocks::index_round_trips(tree), "IN does not round-trip through the index model");
    rows.emplace(tree, s.plain);
    std::vector<AddedBlocks> added(specs.size());
    std::vector<std::vector<int>> counts;
    std::vector<const Block*> wanted;
    CountersDue due;
    int blocks_in = tree.nblocks;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        TrackLog log = add_checked(tree, *rows, s.plain, in, specs[i].first, specs[i].second, static_cast<int>(i + 1), added[i],
                                   &carried, &ids, &due);
        log.blocks_in = blocks_in;  // the tree counts its blocks when written
        counts.push_back(counts_of(added[i]));  // the blocks may be parsed anew below
        for (int c : counts.back()) blocks_in += c;
        // Collected in the order of the tracks, because the places come back as one flat list in
        // the same order.
        for (const auto& a : added[i]) wanted.push_back(a.second);
        logs.push_back(std::move(log));
    }
    // due holds the last track's renumbering, of the tracks before it; that track got its own ten
    // counters when it was built.
    write_renumbered(*rows, due.base, due.n);
    if (carried) blocks::index_install(tree, *carried);
    const std::vector<std::int64_t> at = ptxtree::rewrite(s, nullptr, wanted).at;
    // k is the start of track i's share of `at`. A mono track adds 7 blocks and a stereo one 8, so
    // for mono then stereo the shares are 0 to 6 and 7 to 14. k has to advance before i does,
    // since it adds the size of the track just done.
    for (std::size_t i = 0, k = 0; i < specs.size(); k += added[i].size(), ++i)
        place_added(logs[i], added[i], counts[i], std::vector<std::int64_t>(at.begin() + k, at.begin() + k + added[i].size()));
    return logs;
}

namespace {

TrackLog add_checked(Tree& tree, Small& S, BytesView plain, const common::DigestOf& raw_in, const Bytes& new_name, int width,
                     int serial, AddedBlocks& added, std::optional<blocks::Model>* carried, addclip::Ids* ids,
                     CountersDue* due) {
    TrackLog log;
    log.serial = serial;
    log.name = new_name;
    log.width = width;
    log.blocks_in = tree.nblocks;
    const int n = S.n;
    log.n = n;
    // S already holds the tracks added earlier in this run, so a name asked for twice is refused
    // here as well.
    for (const auto& t : S.tracks)
        if (t.name == new_name) throw Refuse(cfmt("IN already has a track named %s", repr(new_name).c_str()));
    // The count limit fits the single byte in which the name-list entry stores the shown number,
    // at most 255.
    need(!new_name.empty() && new_name.size() <= 255 && n + 1 < 256, "name length or track count out of range");
    std::tie(log.tid, log.cid) = ids ? A2::new_ids2(tree, plain, counted_by(*ids)) : A2::new_ids2(tree, plain);
    log.path = choose_input(S, width);
    log.counters = due ? renumber_due(S, *due, log.changed) : renumber_counters(S, log.changed);
    // The template and the index model are made before the GUIDs are drawn: their seed, the
    // digest of IN, may still be being made. The model reads the index and the blocks it names,
    // which nothing below changes before the lists are joined.
    Pattern T = template_(width);
    log.templ = T.what;
    // The model the last track made is the model of the index read afresh where the tree's index
    // holds its body, and where the tree is unwritten since (the held form installs it after the
    // last track).
    const bool unwritten = ids && !ids->unwritten().empty();
    blocks::Model entries = carried && *carried && (unwritten || blocks::index_model_again(tree, **carried))
                                ? std::move(**carried)
                                : blocks::index_model(tree);
    // A moved-from optional still counts as holding a value, so it is emptied; the new model is
    // put in at the end.
    if (carried) carried->reset();
    // The seed is the digest followed by the name. Names within a run differ, so the tracks of one
    // run have different seeds even though they share the digest.
    log.guids = ids ? blocks::fresh_guids(raw_in.get() + new_name, [&](BytesView g) { return ids->occurs(plain, g); })
                    : blocks::fresh_guids(raw_in.get() + new_name, plain);
    Values V;
    V.name = new_name;
    V.tid = log.tid;
    V.cid = log.cid;
    // Some fields count from 1 and others from 0: for a session with four tracks, shown and idx210
    // are 5 while ord and n are 4. Channels continue from S.channels, the first number not yet
    // taken.
    V.shown = static_cast<unsigned>(n + 1);
    V.ch = S.channels;
    V.ord = static_cast<std::uint32_t>(n);
    V.idx210 = static_cast<std::uint32_t>(n + 1);
    V.n = static_cast<unsigned>(n);
    V.counters = log.counters;
    V.guids = log.guids;
    V.path = log.path;
    V.folder = S.folder;
    Built built = rewrite(T, V);
    // The entry is part 0 and the blocks follow from 1; these are the part numbers that appear in
    // the message about differences.
    std::vector<Bytes> tpl_bytes{built.entry};
    for (const auto& b : built.blocks) tpl_bytes.push_back(A2::emit(*b));
    log.own = n == 0 ? "IN has no track to compare the template with" : cfmt("IN's last track is not a %d-channel track", width);
    // A cross-check for the log: the session's last track, if of the same width, is rewritten with
    // the same values and compared byte for byte. The template's blocks are used whatever the
    // outcome.
    if (n > 0 && S.tracks.back().width == width) {
        const Track& last = S.tracks.back();
        std::string qn = quoted_name(last.name);
        // A last track with clips or other content fails the checks for an empty one. That refusal
        // is caught and told in the log, and does not stop the track from being added.
        try {
            Block* own_2589 = nullptr;
            // The 0x2589 blocks need not stand in track order, so the last track's is found by the
            // number it stores, n - 1.
            for (Block* e : S.k2589)
                if (u16(raw_at(e, 0, "0x2589")->data, 0) == static_cast<unsigned>(n - 1)) own_2589 = e;
            std::vector<Block*> blocks{S.set1.back(), S.set2.back()};
            // The 0x1052 blocks are listed by channel, not by track, so the last track's start at
            // its first channel.
            for (int j = 0; j < width; ++j) blocks.push_back(S.k1052.at(last.ch + j));
            for (Block* b : {S.k1014.back(), S.k210b.back(), S.strips.back(), own_2589}) blocks.push_back(b);
            Pattern P(last.entry, blocks, "IN's last track " + qn, width);
            Built own = rewrite(P, V);
            std::vector<Bytes> own_bytes{own.entry};
            for (const auto& b : own.blocks) own_bytes.push_back(A2::emit(*b));
            std::vector<unsigned> diff;
            for (std::size_t k = 0; k < tpl_bytes.size(); ++k)
                if (k >= own_bytes.size() || tpl_bytes[k] != own_bytes[k]) diff.push_back(static_cast<unsigned>(k));
            log.own = diff.empty()
                          ? cfmt("IN's last track %s is an empty %d-channel track: built from its own blocks the new track is "
                                 "byte-identical to the one built from the template",
                                 qn.c_str(), width)
                          : cfmt("IN's last track %s, rewritten, DIFFERS from the template in part(s) %s of entry, 0x251a, 0x251a, "
                                 "0x1052.., 0x1014, 0x210b, 0x261c, 0x2589 (the template was used)",
                                 qn.c_str(), num_list(diff).c_str());
        } catch (const Refuse& r) {
            log.own = cfmt("IN's last track %s is not an empty track the tool can copy (%s)", qn.c_str(), r.what());
        }
    }
    // Plain pointers taken while built still owns the blocks. The owners move into the tree below,
    // but the index, the labels and S.joined need the blocks afterwards.
    Block* a1 = built.blocks[0].get();
    Block* a2 = built.blocks[1].get();
    std::vector<Block*> lanes;
    for (int j = 0; j < width; ++j) lanes.push_back(built.blocks[2 + j].get());
    Block* b1014 = built.blocks[2 + width].get();
    Block* b210b = built.blocks[3 + width].get();
    Block* strip = built.blocks[4 + width].get();
    Block* b2589 = built.blocks[5 + width].get();
    {
        Bytes blob;
        for (const auto& b : tpl_bytes) blob += b;
        // The old ids are read from T, which rewrite left unchanged, and searched for in all the
        // new bytes, so that the session cannot end up with an id shared by each track made from
        // this template.
        Bytes t_cid = lay_1014(raw_at(T.blocks[2 + width], 0, "0x1014")->data, T.what).id;
        auto t_guids = A2::strip_fields(T.blocks[4 + width], T.name, T.tid, T.what).guids;
        need(blob.find(T.tid) == Bytes::npos, "the template's own track id is still in the new track");
        need(blob.find(t_cid) == Bytes::npos, "the template's own 0x1014 id is still in the new track");
        for (const auto& g : t_guids) need(blob.find(g) == Bytes::npos, "the template's own GUID is still in the new track");
        // A later track in the same run is checked against these bytes too, so its new ids and
        // GUIDs cannot repeat this track's.
        if (ids) {
            ids->add(blob);
            ids->unwritten(blob);
        }
    }

    // Phase 2: the session lists.
    check_output_paths(S, strip);
    {
        auto it = S.paths.find(log.path.id);
        need(it != S.paths.end() && it->second == log.path.name, "the chosen input path is not in IN's I/O setup");
    }
    join_name_list(S, built.entry, std::move(built.blocks[0]), std::move(built.blocks[1]), log.changed);
    added.emplace_back("0x251a, first set", a1);
    added.emplace_back("0x251a, second set", a2);
    insert_after(S.b1015, n ? static_cast<const void*>(S.k1014.back()) : S.c1015, std::move(built.blocks[2 + width]));
    S.c1015->edit() = p32(n + 1);
    {
        std::string chs;
        for (int j = 0; j < width; ++j) chs += (j ? ", " : "") + std::to_string(S.channels + j);
        added.emplace_back("0x1014, channel(s) " + chs, b1014);
    }
    {
        // Each lane becomes the anchor of the next, so a stereo pair goes in left to right; with
        // one fixed anchor the order would be reversed. In a session without lanes the first goes
        // behind the count run.
        const void* after = S.k1052.empty() ? static_cast<const void*>(S.c1054) : S.k1052.back();
        for (int j = 0; j < width; ++j) {
            insert_after(S.b1054, after, std::move(built.blocks[2 + j]));
            after = lanes[j];
            added.emplace_back(cfmt("0x1052, position %u", S.channels + j + 1), lanes[j]);
        }
        // This list counts channels and not tracks: a stereo track added to 3 channels gives 5,
        // while the 0x1015 count rises by one.
        S.c1054->edit() = p32(S.channels + width);
        log.changed.push_back(cfmt("0x1015 count %d -> %d; 0x1054 count %u -> %u", n, n + 1, S.channels, S.channels + width));
    }
    join_rest(S, std::move(built.blocks[3 + width]), std::move(built.blocks[4 + width]), std::move(built.blocks[5 + width]),
              " (as in each save of Pro Tools' that follows a new track)", log.changed);
    added.emplace_back(cfmt("0x210b, position %d", n + 1), b210b);
    added.emplace_back("0x261c", strip);
    added.emplace_back("0x2589", b2589);

    // Phase 3: the offset index and the write-out.
    NewIndex t;
    t.a1 = a1;
    t.a2 = a2;
    t.strip = strip;
    t.b261b = built.s.b261b;
    t.b2627 = built.s.b2627;
    t.b1014 = b1014;
    t.lanes = lanes;
    // Names the entries behind the expected number of 7: one, five and one. It is shown only when
    // the count differs.
    t.hint = " (0x251b, five 0x251c, 0x2716)";
    const std::size_t entries_in = entries.size();
    blocks::Model out = new_track_index(entries, S, t).out;
    // Where the tree is written after the last of several tracks, the last track's model is
    // installed then.
    if (!ids) blocks::index_install(tree, out);
    log.changed.push_back(cfmt("offset index: %zu -> %zu entries", entries_in, out.size()));
    // Left for the next track of the run, which then need not read the index again.
    if (carried) *carried = std::move(out);
    log.folder = S.folder;
    log.ch = S.channels;
    // Comes last, since the index step above still compares its entries with the rows as they
    // were. From here on S.n and the lists include this track.
    S.joined({built.entry, a1, a2, b1014, lanes, b210b, strip, b2589});
    return log;
}

}  // namespace

// Works on bytes instead of a held tree: each track's output is the next one's input and is parsed
// and checked afresh. The digest is taken before the first track and shared by the run.
std::pair<Bytes, std::vector<TrackLog>> add_tracks(const Bytes& raw, const std::vector<Spec>& specs) {
    Bytes cur = raw;
    std::vector<TrackLog> logs;
    const Bytes seed = common::sha256(raw);
    for (std::size_t i = 0; i < specs.size(); ++i) {
        auto [next, log] = add_one(cur, specs[i].first, specs[i].second, static_cast<int>(i + 1), seed);
        cur = std::move(next);
        logs.push_back(std::move(log));
    }
    return {std::move(cur), std::move(logs)};
}

// Splits at the last colon, and only if a known width follows: "Gtr:stereo" gives Gtr with 2
// channels, "a:b" stays a mono track named a:b, and "Vox:mono:mono" gives a name that itself ends
// in ":mono". An empty name is let through here and refused in add_checked.
Spec parse_spec(const std::string& s) {
    auto at = s.rfind(':');
    if (at != std::string::npos) {
        auto it = WIDTHS.find(s.substr(at + 1));
        if (it != WIDTHS.end()) return {s.substr(0, at), it->second};
    }
    return {s, 1};
}

// ---- read-back check ---------------------------------------------------------------------------------

CheckResult check_out(const Bytes* /*raw_in*/, const Bytes& out, const std::string& dst, const std::vector<Spec>& specs,
                      const std::vector<TrackLog>& logs) {
    // Loads the file again from disk, so the checks see what was actually written; `out` is what
    // was meant to be written.
    ptxtree::Loaded got = ptxtree::load(dst);
    CheckResult res{{}, got.raw, got.tree};
    res.checks = check_session(*got.tree, got.raw, ptxtree::unscramble(got.raw), out, specs, logs);
    return res;
}

std::vector<Check> check_session(Tree& t2, const Bytes& back, BytesView plain2, const Bytes& out,
                                 const std::vector<Spec>& specs, const std::vector<TrackLog>& logs) {
    // The expected block total is the count before the first track plus what each log says it
    // added. logs must not be empty, as the first one describes the session before the run.
    int added = 0;
    for (const auto& l : logs) added += l.blocks_added;
    std::vector<Check> checks = blocks::container_checks(t2, back, out, logs.at(0).blocks_in, added);
    bool ends = false;
    try {
        Small S(t2, plain2);
        const std::size_t k = static_cast<std::size_t>(logs.at(0).n);
        // The number of tracks is settled first; the tests after it index S.tracks from k and run
        // only while ends is still true.
        ends = S.tracks.size() == k + specs.size();
        for (std::size_t j = 0; ends && j < specs.size(); ++j)
            ends = S.tracks[k + j].name == specs[j].first && S.tracks[k + j].width == specs[j].second;
        ends = ends && S.flagged && *S.flagged == S.n - 1;
        for (std::size_t j = 0; ends && j < logs.size(); ++j) ends = S.tracks[k + j].id == logs[j].tid;
    } catch (const Refuse& r) {
        // Recorded as a failed check, not thrown on, so the manifest is still made. If the reading
        // stopped before ends was set, the next check fails too.
        checks.emplace_back(std::string("re-read refused: ") + r.what(), false);
    }
    checks.emplace_back(
        cfmt("OUT, read by the same structural reader, ends with the %zu track(s) asked for, in order, each of its width, the last "
             "holding the flags",
             specs.size()),
        ends);
    // All the new ids counted in one pass over OUT.
    std::vector<Bytes> ids;
    // Runs in parallel with ids: the number of times each value must occur in the unscrambled
    // file.
    std::vector<std::size_t> wanted;
    for (const auto& l : logs) {
        ids.push_back(l.tid), wanted.push_back(9);
        ids.push_back(l.cid), wanted.push_back(1);
        for (const auto& g : l.guids) ids.push_back(g), wanted.push_back(1);
    }
    const bool placed = common::counts_of(plain2, ids) == wanted;
    checks.emplace_back("each new id and GUID occurs where planned only (track id 9 times, 0x1014 id once, each GUID once)", placed);
    return checks;
}

// ---- manifest and command line ----------------------------------------------------------------------

std::pair<std::string, bool> manifest_text(const std::string& src, const std::string& dst, const Bytes& raw, const Bytes& raw2,
                                           const Tree& tree2, const std::vector<TrackLog>& logs, const std::vector<Check>& checks) {
    // Returns the report and whether the checks held; main decides from the second value if the
    // written file stays.
    std::vector<std::string> L;
    L.push_back(cfmt("sorvant spike, seventh rung: %zu audio track(s) added to a session by writing the file", logs.size()));
    L.push_back("NOT opened in Pro Tools by this tool. Checked by re-parsing only.");
    L.push_back("");
    L.push_back("source   " + src);
    L.push_back(cfmt("         %zu bytes, %d blocks, %d track(s), sha256 %s", raw.size(), logs.at(0).blocks_in, logs.at(0).n,
                     ptxtree::sha(raw).c_str()));
    L.push_back("written  " + dst);
    L.push_back(cfmt("         %zu bytes, %d blocks, sha256 %s", raw2.size(), tree2.nblocks, ptxtree::sha(raw2).c_str()));
    for (const auto& l : logs) {
        L.push_back("");
        L.push_back(cfmt("ADDED: track %d, %s, %s, channel(s) from %u", l.n + 1, quoted_name(l.name).c_str(),
                         l.width == 2 ? "stereo" : "mono", l.ch));
        L.push_back("  built from the " + l.templ);
        L.push_back("  " + l.own);
        for (const auto& a : l.added)
            L.push_back(cfmt("  %-34s at 0x%08llx as this track went in, %d block(s)", a.label.c_str(),
                             static_cast<unsigned long long>(a.offset), a.blocks));
        for (const auto& c : l.changed) L.push_back("  changed: " + c);
        L.push_back("  INVENTED OR CHOSEN");
        L.push_back("    track id      " + hex(l.tid) + "  (the middle four bytes are a clock value: IN's newest save id's)");
        L.push_back("    0x1014 id     " + hex(l.cid));
        L.push_back("    ten GUIDs     " + hex(l.guids.front()) + " ... " + hex(l.guids.back()));
        L.push_back(cfmt("    ten counters  %u..%u", l.counters.front(), l.counters.back()));
        L.push_back(cfmt("    input path    %s, place %u in the I/O setup, id %s (the k-th track of a width takes the k-th input path "
                         "of that width; past the interface's inputs, the first)",
                         quoted_name(l.path.name).c_str(), l.path.place, hex(l.path.id).c_str()));
    }
    L.push_back("");
    // Track id, 0x1014 id and ten GUIDs for each track, as hex in one comma-separated list, 12
    // values per track.
    std::string mine;
    for (const auto& l : logs) {
        std::vector<Bytes> vals{l.tid, l.cid};
        vals.insert(vals.end(), l.guids.begin(), l.guids.end());
        for (const auto& v : vals) mine += (mine.empty() ? "" : ",") + hex(v);
    }
    L.push_back("--mine " + mine);
    L.push_back("        (the line above is the invented values as divovera takes them)");
    L.push_back("NOT written: the Edit and Mix windows' scroll position; each 0x2589 goes last (Pro Tools' own order differs from run to run)");
    L.push_back("NOT recomputed: the xor value (IN's is kept), the save ids and file name in 0x2067");
    L.push_back("");
    const bool ok = blocks::check_section(L, checks);
    std::string text;
    for (const auto& line : L) text += line + "\n";
    return {text, ok};
}

namespace {

const char* const HELP =
    "addtracks: adds empty audio tracks, mono or stereo, several in one run, to a Pro Tools session\n"
    "that holds audio tracks only or no track at all, by writing the file.\n"
    "\n"
    "usage: addtracks IN.zud OUT.zud SPEC [SPEC ...] [--manifest FILE]\n"
    "\n"
    "  NAME           a mono audio track\n"
    "  NAME:mono      the same\n"
    "  NAME:stereo    a stereo audio track\n"
    "\n"
    "Each track goes in after the last one, in the order given. A session with a track that is\n"
    "not an audio track, with an alternate playlist, or with any list that does not hold what the\n"
    "layout predicts is refused (status 1, no file written). Each track id's clock half, the ten\n"
    "GUIDs, the ten counters, the input path and the place of the 0x2589 (last) are invented or\n"
    "chosen; the manifest says which.\n";

}  // namespace

// Returns 2 for a command line that cannot be used, 1 for a refusal, a failed read or write or a
// failed check, and 0 once the file is written and checked.
int main(const std::vector<std::string>& argv) {
    std::vector<std::string> pos;
    std::optional<std::string> manifest;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (a == "--manifest") {
            if (i + 1 >= argv.size()) {
                std::cout << "--manifest needs the name of the file to write\n";
                return 2;
            }
            manifest = argv[++i];
        } else if (a.rfind("--", 0) != 0) {
            pos.push_back(a);
        }
    }
    // At least a source, a target and one track are needed.
    if (pos.size() < 3) {
        std::cout << HELP;
        return 2;
    }
    const std::string& src = pos[0];
    const std::string& dst = pos[1];
    std::vector<Spec> specs;
    for (std::size_t i = 2; i < pos.size(); ++i) specs.push_back(parse_spec(pos[i]));
    if (common::same_file(src, dst)) {
        std::cout << "refusing to write over the source\n";
        return 2;
    }
    // Compares the names after parsing, so "A" and "A:mono" count as the same name. Doing it here
    // turns the request down before the session is read.
    std::set<Bytes> names;
    for (const auto& s : specs)
        if (!names.insert(s.first).second) {
            std::cout << "REFUSED: two tracks of one name were asked for\n";
            return 1;
        }
    Bytes raw;
    try {
        raw = common::read_file(src);
    } catch (const std::system_error& e) {
        std::cout << "cannot read " << src << ": " << e.code().message() << "\n";
        return 1;
    }
    std::pair<Bytes, std::vector<TrackLog>> done;
    try {
        // The whole result is built in memory first, so a refusal for any of the tracks leaves the
        // target untouched.
        done = add_tracks(raw, specs);
    } catch (const Refuse& r) {
        std::cout << "REFUSED: " << r.what() << "\nNo file written.\n";
        return 1;
    } catch (const ptxtree::ZudError& e) {
        std::cout << "IN is not a session file that can be read: " << e.what() << "\nNo file written.\n";
        return 1;
    }
    try {
        common::write_file_atomic(dst, done.first);
    } catch (const std::system_error& e) {
        std::cout << "cannot write " << dst << ": " << e.code().message() << "\n";
        return 1;
    }
    CheckResult res = check_out(&raw, done.first, dst, specs, done.second);
    auto [text, ok] = manifest_text(src, dst, raw, res.raw2, *res.tree2, done.second, res.checks);
    if (manifest) {
        // A manifest that cannot be written is reported but changes neither the exit status nor
        // the session file; its text is printed below in either case.
        try {
            common::write_file(*manifest, text);
        } catch (const std::system_error& e) {
            std::cout << "cannot write " << *manifest << ": " << e.code().message() << "\n";
        }
    }
    std::cout << text;
    if (!ok) {
        std::error_code ec;
        // The error code overload does not throw, so a failed removal still ends with status 1.
        // The manifest was written earlier and stays as a record of the check that failed.
        std::filesystem::remove(dst, ec);
        std::cout << "A CHECK FAILED: the written file was removed.\n";
        return 1;
    }
    return 0;
}

}  // namespace addtracks
