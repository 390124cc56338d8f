/*
 * Adds one empty mono audio track to a parsed session tree and prints a manifest of what was done.
 * The main function hands tool_frame three steps that share one Log by reference: add_track edits
 * the tree and fills the Log, a check reads the written file back against it, and the manifest is
 * printed from it. Inside add_track the session is first read into a Real, whose pointers lead
 * into the tree; then ids, counters and the input path are chosen, the template is rewritten with
 * them, the blocks are put into the session lists, and last the offset index is extended. The
 * edits are made in place, so a refusal part way leaves a tree that cannot be used.
 */
#include "sorvant/devtools/addtrack2_tool.hpp"

#include <algorithm>
#include <map>

#include "common/digest.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "container/blocks_names.hpp"

namespace addtrack2_tool {

using blocks::Block;
using namespace blocks::names;
using blocks::insert_after;
using blocks::insert_before;
using blocks::Model;
using blocks::Raw;
using addtrack2::Real;
using ptxtree::Part;
using ptxtree::Parts;
using ptxtree::Tree;

namespace {

std::string num_list(const std::vector<std::uint32_t>& v) {
    std::string s = "[";
    for (std::size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + std::to_string(v[i]);
    return s + "]";
}

// The entry and the blocks of a built track, each as written.
std::vector<Bytes> parts_bytes(const Bytes& entry, const addtrack2::Blocks& blocks) {
    // The entry comes first and the blocks follow in their own order, so place k here is the part
    // named by PART_NAMES[k].
    std::vector<Bytes> out{entry};
    for (const auto& b : blocks) out.push_back(addtrack2::emit(*b));
    return out;
}

// The order is fixed by the order of the built blocks: block k is named by place k + 1, since
// place 0 is the name-list entry. A change to either order has to be made in both.
const char* const PART_NAMES[] = {"name-list entry", "0x251a (first set)", "0x251a (second set)", "0x1052",
                                  "0x1014",          "0x210b",             "0x261c",              "0x2589"};

// The sentence on IN's last track: built from its own blocks, is the new track the template's?
std::string own_sentence(const Real& S, const addtrack2::RealValues& V, const std::vector<Bytes>& tpl_bytes) {
    const addtrack2::RealTrack& last = S.tracks.back();
    if (last.kind != 0) return "IN's last track is not an audio track";
    const std::string name = tool_frame::quoted(last.name);
    // This comparison only feeds a line of the manifest. A Refuse raised in here, by need or by
    // the calls, becomes a sentence and does not stop the new track from being added.
    try {
        const addtrack2::RealAudio& la = S.audio.back();
        // The value main is an ordinal into the 0x1014 blocks, and a1014 runs parallel to k1014.
        // The playlist's first channel is in turn the place of its block among the 0x1052.
        Block* own_1014 = S.k1014.at(la.main);
        const unsigned own_ch = S.a1014.at(la.main).first;
        Block* own_2589 = nullptr;
        // The 0x2589 blocks need not stand in track order. The value order2589[k] is the track,
        // counted from zero, that block k belongs to, so the last track's block is found by the
        // value n - 1 and not by its place.
        for (std::size_t k = 0; k < S.order2589.size(); ++k)
            if (S.order2589[k] == static_cast<unsigned>(S.n - 1)) own_2589 = S.k2589[k];
        Block* strip = S.strips.back();
        Block* b2015 = nullptr;
        blocks::descend(strip, [&](Block* x) {
            if (x->ctype != 0x2015) return true;
            b2015 = x;
            return false;
        });
        need(b2015 != nullptr, "the last strip holds no 0x2015");
        const auto k2434 = blocks::kids(b2015, 0x2434);
        need(!k2434.empty(), "the last strip's 0x2015 holds no 0x2434");
        // The number read here counts the 0x210b blocks from one, hence the lower bound of 1 and
        // the - 1 where it is used as an index below.
        const std::uint32_t idx210 = u32(blocks::raw_after(b2015, k2434[0], "0x2015 index")->data, 0);
        need(idx210 >= 1 && idx210 <= S.k210b.size(), "the last strip's 0x210b position is out of range");
        addtrack2::Blocks blocks;
        // The order has to be the template's, because the parts are compared place by place below.
        // Clones are handed to the rewrite, as the originals are still part of IN's tree.
        for (Block* b : {S.set1.back(), S.set2.back(), S.k1052.at(own_ch), own_1014, S.k210b[idx210 - 1], strip, own_2589})
            blocks.push_back(blocks::clone_block(*b));
        const addtrack2::Empty P(last.entry, std::move(blocks), "IN's last track " + name);
        // Both tracks are rewritten with the same values V, so a difference that remains comes
        // from the blocks they were built from.
        const addtrack2::Rewritten mine = addtrack2::rewrite(P, V);
        const std::vector<Bytes> own_bytes = parts_bytes(mine.entry, mine.blocks);
        std::vector<std::string> diff;
        for (std::size_t k = 0; k < tpl_bytes.size(); ++k)
            if (tpl_bytes[k] != own_bytes[k]) diff.push_back(PART_NAMES[k]);
        if (diff.empty())
            return "IN's last track " + name +
                   " is an empty audio track: built from its own blocks the new track is byte-identical to the one built from "
                   "the template";
        return "IN's last track " + name + ", rewritten, DIFFERS from the template in: " + common::join(diff, ", ") +
               " (the template was used)";
    } catch (const Refuse& r) {
        return "IN's last track " + name + " is not an empty audio track the tool can copy (" + r.what() + ")";
    }
}

}  // namespace

std::pair<blocks::MonoInput, std::optional<blocks::MonoInput>> choose_input(const Real& S, bool small) {
    // This also keeps the modulo at the end of the function from dividing by zero.
    need(!S.inputs.empty(), "the I/O setup has no mono input path");
    if (!small) return {S.inputs.front(), std::nullopt};
    const addtrack2::Counters& c = S.counters.back();
    const auto& r = c.run->data;
    // The path name follows 4 bytes, the counters and 9 more bytes; with ten counters that is
    // offset 4 + 40 + 9 = 53. The value q is the place just after the name, and the 12-byte path
    // id starts 4 bytes further on.
    auto [name, q] = blocks::pstr(r, 4 + 4 * SLOTS + 9);
    // A run that ends too early gives an empty id, where substr would throw for a start beyond the
    // end.
    const Bytes id = q + 4 < r.size() ? r.substr(q + 4, 12) : Bytes();
    std::vector<std::size_t> hits;
    for (std::size_t i = 0; i < S.inputs.size(); ++i)
        if (S.inputs[i].id == id) hits.push_back(i);
    // The id has to match exactly one input, and the name has to agree with it. An id that occurs
    // twice is refused, since the next path would then be a guess.
    need(hits.size() == 1 && S.inputs[hits[0]].name == name,
         "the last track's input path " + repr(name) + " is not a mono input path of the I/O setup");
    // The step wraps: with eight inputs, a last track on place 7 gives the new one place (7 + 1) %
    // 8 = 0. With a single input the new track shares the last track's.
    return {S.inputs[(hits[0] + 1) % S.inputs.size()], S.inputs[hits[0]]};
}

void insert_record(std::vector<Record>& rr, const std::vector<Block*>& siblings, std::size_t at, Block* blk,
                   const std::string& what) {
    // Only records that hold exactly one block, and that block a sibling, are gathered. Other
    // records in the entry are passed over by the check and keep their order.
    std::vector<Block*> listed;
    for (const auto& r : rr)
        if (r.blocks.size() == 1 && std::find(siblings.begin(), siblings.end(), r.blocks[0]) != siblings.end())
            listed.push_back(r.blocks[0]);
    need(listed == siblings, cfmt("index: the %s entry does not list its %zu children in order", what.c_str(), siblings.size()));
    Record rec{1, {blk}, blocks::ZERO6};
    // A place past the last sibling puts the record at the very end of the entry, behind any
    // records that are not siblings.
    if (at == siblings.size()) {
        rr.push_back(std::move(rec));
        return;
    }
    // The check above has shown that siblings[at] has a record of its own, so for a place inside
    // the list this loop finds it. It returns straight after the insert, before the shifted vector
    // could be walked further.
    for (std::size_t k = 0; k < rr.size(); ++k)
        if (rr[k].blocks == std::vector<Block*>{siblings[at]}) {
            rr.insert(rr.begin() + static_cast<long>(k), std::move(rec));
            return;
        }
}

void add_track(Tree& tree, BytesView plain, BytesView raw_in, BytesView new_name_v, Log& log) {
    const Bytes new_name(new_name_v);
    // S stays constant while the tree is edited: its lists of blocks go on describing IN without
    // the new track. The later steps rely on that when they use its sizes and places.
    const Real S(tree, plain);
    const int n = S.n;
    bool taken = false;
    // Playlist names count as taken too, so the name of an alternate playlist that no track bears
    // is also refused.
    for (const auto& t : S.tracks) taken = taken || t.name == new_name;
    for (const auto& a : S.a1014) taken = taken || a.name == new_name;
    need(!taken, "IN already has a track or playlist named " + repr(new_name));
    // The limits are a name of 1 to 255 bytes, a shown number up to 255 and up to 65535 tracks,
    // the new one included.
    need(!new_name.empty() && new_name.size() < 256 && S.shown + 1 < 256 && n + 1 < 65536, "name length or track count out of range");
    // The flag small decides two things below: whether the existing counters may be renumbered,
    // and how the input path is chosen. One track that is not audio, one object number or a loose
    // last playlist is enough to clear it.
    bool small = std::all_of(S.tracks.begin(), S.tracks.end(), [](const addtrack2::RealTrack& t) { return t.kind == 0; });
    small = small && S.objnums.empty() && !S.a1014.back().loose;
    const auto [tid, cid] = addtrack2::new_ids2(tree, plain);
    // The seed joins the hash of IN with the name, so another name on the same file gives another
    // seed.
    const std::vector<Bytes> guids = blocks::fresh_guids(common::sha256(raw_in) + new_name, plain);
    const auto [path, old_path] = choose_input(S, small);
    need(path.chan < 256, "input channel number over 255");

    // The object numbers are included because the new counters must lie above them as well as
    // above the tracks' own.
    std::uint32_t top = 0;
    for (const auto& c : S.counters) top = std::max(top, *std::max_element(c.values.begin(), c.values.end()));
    for (auto v : S.objnums) top = std::max(top, v);
    // At most 10 * (n + 1) new numbers are used, and the check keeps ten more in reserve. With
    // three tracks the margin is 50, so a largest value of 2^31 - 51 passes and 2^31 - 50 is
    // refused. The sum is made in 64 bits so that it cannot wrap.
    need(static_cast<std::uint64_t>(top) + 10ULL * static_cast<std::uint64_t>(n + 2) < (1ULL << 31), "the counters would run out");
    std::vector<std::string> changed;
    std::vector<std::uint32_t> counters;
    // Existing tracks are renumbered first and the new one takes the ten after them. With a
    // largest value of 500 and three tracks, they get 501 to 510, 511 to 520 and 521 to 530, and
    // the new track gets 531 to 540.
    if (small) {
        for (int i = 0; i < n; ++i) {
            const addtrack2::Counters& c = S.counters[static_cast<std::size_t>(i)];
            Bytes values;
            for (int j = 0; j < SLOTS; ++j) values += p32(static_cast<std::int64_t>(top) + 1 + SLOTS * i + j);
            // The bytes put in are as many as those taken out, so the run keeps its length and the
            // path name behind the counters stays where it was.
            c.run->edit().replace(c.at, 4 * SLOTS, values);
        }
        for (int j = 0; j < SLOTS; ++j) counters.push_back(top + 1 + static_cast<std::uint32_t>(SLOTS * n + j));
        changed.push_back(cfmt("the ten counters of each existing track, renumbered as a save does: %u..%u", top + 1,
                               top + static_cast<std::uint32_t>(SLOTS * n)));
    } else {
        for (int j = 0; j < SLOTS; ++j) counters.push_back(top + 1 + static_cast<std::uint32_t>(j));
    }

    // ---- the new track's blocks ------------------------------------------------------------------
    addtrack2::RealValues V;
    V.name = new_name;
    V.tid = tid;
    V.cid = cid;
    V.shown = S.shown + 1;
    V.ch = S.new_ch;
    // The new 0x1014 goes to place ins, ahead of the alternate playlists where there are any. The
    // ordinals and channels of what it pushes back are corrected further down.
    V.ord = static_cast<std::uint32_t>(S.ins);
    // This position counts from one, as own_sentence reads it.
    V.idx210 = static_cast<std::uint32_t>(S.k210b.size() + 1);
    V.n = static_cast<unsigned>(n);
    V.counters = counters;
    V.guids = guids;
    V.path_name = path.name;
    V.path_id = path.id;
    V.path_chan = path.chan;
    V.folder = S.folder;
    const addtrack2::Empty T = addtrack2::template_();
    addtrack2::Rewritten built = addtrack2::rewrite(T, V);
    // The bytes have to be taken now, because the built blocks are moved into the tree below.
    const std::vector<Bytes> tpl_bytes = parts_bytes(built.entry, built.blocks);
    const std::string own = own_sentence(S, V, tpl_bytes);
    {
        // An id or GUID left over from the template would be repeated in each session the tool
        // writes a track into. The template's values are therefore read from the unrewritten T and
        // looked for in all the bytes of the new track.
        const Bytes blob = common::join(tpl_bytes, "");
        std::vector<std::pair<Bytes, std::string>> values{{T.tid, "track id"}};
        const auto& r1014 = blocks::raw_at(T.blocks[3].get(), 0, "0x1014")->data;
        // The 0x1014's 12-byte id stands 11 bytes behind the name, which itself starts at offset
        // 4.
        values.emplace_back(r1014.substr(4 + T.name.size() + 11, 12), "0x1014 id");
        for (const Bytes& g : addtrack2::strip_fields(T.blocks[5].get(), T.name, T.tid, T.what).guids) values.emplace_back(g, "GUID");
        for (const auto& [v, label] : values)
            need(blob.find(v) == Bytes::npos, "the template's own " + label + " is still in the new track");
    }
    // The new strip still names the template's output paths. Their ids must exist in IN under the
    // same names, or the track would point at outputs that the session does not have. Runs under
    // 20 bytes, or without NEW_ID at offset 8, are not taken for such a path and are passed over.
    blocks::descend(built.blocks[5].get(), [&](Block* x) {
        if (x->ctype != 0x260e || x->parts.empty() || !x->parts[0].is_raw()) return true;
        const auto& r = x->parts[0].raw()->data;
        if (r.size() < 20 || r.compare(8, 4, addtrack2::NEW_ID) != 0) return true;
        const Bytes pname = blocks::pstr(r, 36).first;
        const auto it = S.paths.find(r.substr(8, 12));
        need(it != S.paths.end() && it->second == pname, "the template's output path " + repr(pname) + " is not in IN's I/O setup");
        return true;
    });
    {
        const auto it = S.paths.find(path.id);
        need(it != S.paths.end() && it->second == path.name, "the chosen input path is not in IN's I/O setup");
    }
    // The model has to be taken before the new blocks go in: insert_record expects entries that
    // list just the old siblings. The count of offsets is kept for the install step at the end.
    Model entries = blocks::index_model(tree);
    const std::size_t refs_before = blocks::offset_count(entries);

    // ---- the session lists ------------------------------------------------------------------------
    tool_frame::Added added;
    {
        Raw* head = S.b2519->parts[0].raw();
        // The four count bytes are replaced where they stand, and the new entry is joined to the
        // end of the same run, since the name list is raw bytes and not a list of blocks.
        head->edit() = head->data.substr(0, S.count_at) + p32(n + 1) + head->data.substr(S.count_at + 4) + built.entry;
        changed.push_back(cfmt("0x2519 name list: count %d -> %d, one %zu-byte entry appended (kind 0000, shown number %u)", n, n + 1,
                               built.entry.size(), V.shown));
    }
    // From here on the built blocks are moved out one by one, so built.blocks must not be read for
    // a part that has been placed. The returned pointers lead to the blocks in their new home and
    // are what the index step uses.
    Block* a1 = insert_after(S.b2519, S.set1.back(), Part(std::move(built.blocks[0])));
    Block* a2 = insert_after(S.b2519, S.set2.back(), Part(std::move(built.blocks[1])));
    S.count2->edit() = p32(n + 1);
    added.emplace_back("0x251a, first set", a1);
    added.emplace_back("0x251a, second set", a2);
    changed.push_back(cfmt("0x2519 count before the second set: %d -> %d", n, n + 1));
    // The playlists from place ins on have their channels behind the new track's, so each moves up
    // by one.
    for (std::size_t j = S.ins; j < S.a1014.size(); ++j) {
        const addtrack2::Playlist& alt = S.a1014[j];
        need(alt.nch == 1, cfmt("a 0x1014 after the new one has %u channels", alt.nch));
        Raw* run = S.k1014[j]->parts[0].raw();
        const Bytes r(run->data);
        // The channel stands twice, as two bytes at q + 5 and as four bytes at q + 30. The 23
        // bytes from q + 7 to q + 29 are kept, and the copy goes on at q + 34, so the length of
        // the run does not change. Both fields must get the same value.
        run->edit() = r.substr(0, alt.q + 5) + p16(alt.first + 1) + r.substr(alt.q + 7, 23) + p32(alt.first + 1) + r.substr(alt.q + 34);
        changed.push_back(cfmt("0x1014 %s (no track is named after it): channel %u -> %u, in both fields", tool_frame::quoted(alt.name).c_str(),
                               alt.first, alt.first + 1));
    }
    const std::size_t n1014 = S.k1014.size();
    // With alternates present the new block goes before the first of them; without any, ins is
    // past the end and there is no block to go before.
    Block* b1014 = S.ins < n1014 ? insert_before(S.b1015, S.k1014[S.ins], Part(std::move(built.blocks[3])))
                                 : insert_after(S.b1015, S.k1014.back(), Part(std::move(built.blocks[3])));
    S.c1015->edit() = p32(static_cast<std::int64_t>(n1014 + 1));
    added.emplace_back(cfmt("0x1014, ordinal %zu, channel %u", S.ins, S.new_ch), b1014);
    changed.push_back(cfmt("0x1015 count: %zu -> %zu", n1014, n1014 + 1));
    const std::size_t n1052 = S.k1052.size();
    // The place in this list is the channel number itself, so the block has to go in at new_ch for
    // the channels behind it to move up as the playlists' fields above say.
    Block* b1052 = S.new_ch < n1052 ? insert_before(S.b1054, S.k1052[S.new_ch], Part(std::move(built.blocks[2])))
                                    : insert_after(S.b1054, S.k1052.back(), Part(std::move(built.blocks[2])));
    S.c1054->edit() = p32(static_cast<std::int64_t>(n1052 + 1));
    added.emplace_back(cfmt("0x1052, position %u", S.new_ch + 1), b1052);
    changed.push_back(cfmt("0x1054 count: %zu -> %zu", n1052, n1052 + 1));
    const std::size_t n210b = S.k210b.size();
    Block* b210b = insert_after(S.b2107, S.k210b.back(), Part(std::move(built.blocks[4])));
    S.c2107->edit() = S.c2107->data.substr(0, 9) + p32(static_cast<std::int64_t>(n210b + 1));
    added.emplace_back(cfmt("0x210b, position %u", V.idx210), b210b);
    changed.push_back(cfmt("0x2107 count: %zu -> %zu", n210b, n210b + 1));
    for (const auto& a : S.audio) {
        const std::uint32_t own_ord = u32(a.mid->data, 0);
        // The new 0x1014 took ordinal ins, so references to that ordinal or a later one go up by
        // one. With ins at 5, a strip that lists 2, 5, 6 comes to list 2, 6, 7. Strips that refer
        // only to earlier ordinals are left untouched.
        const auto moved = [&](std::uint32_t o) { return o >= S.ins ? o + 1 : o; };
        if (own_ord < S.ins && std::none_of(a.ords.begin(), a.ords.end(), [&](std::uint32_t o) { return o >= S.ins; })) continue;
        const Bytes m(a.mid->data);
        // The run is the own ordinal, two bytes, the list of ordinals and two closing bytes. The
        // number of ordinals stays the same, so the bytes around the list are copied as they are.
        Bytes rebuilt = p32(moved(own_ord)) + m.substr(4, 2);
        std::vector<std::uint32_t> after;
        for (auto o : a.ords) {
            after.push_back(moved(o));
            rebuilt += p32(moved(o));
        }
        a.mid->edit() = rebuilt + m.substr(m.size() - 2);
        changed.push_back(cfmt("track %d's 0x1014 ordinals in its strip: %s -> %s", a.i + 1, num_list(a.ords).c_str(),
                               num_list(after).c_str()));
    }
    {
        // The flags pass to the new track, so the former holder has to give them up. Here flagged
        // is a place in S.audio, while f.i is the place among all the tracks; the two differ once
        // other kinds of track stand in between.
        const addtrack2::RealAudio& f = S.audio[S.flagged];
        changed.push_back(cfmt("track %d's two flags in 0x2015: 1,1 -> 0,0 (the new track holds 1,1)", f.i + 1));
        f.f1->edit()[0] = '\0';
        f.f2->edit() = f.f2->data.substr(0, 4) + p32(0);
    }
    Block* strip = insert_after(S.b2624, S.strips.back(), Part(std::move(built.blocks[5])));
    S.c2624->edit() = p32(n + 1);
    added.emplace_back("0x261c", strip);
    changed.push_back(cfmt("0x2624 count: %d -> %d", n, n + 1));
    changed.push_back(blocks::join_all_groups(S.groups, n));
    // These groups are only named in the manifest, so that the user knows the new track did not
    // join them.
    if (!S.other_groups.empty()) {
        std::vector<std::string> names;
        for (const auto& g : S.other_groups) names.push_back(tool_frame::quoted(g));
        changed.push_back(cfmt("NOT changed: %zu group(s) other than <ALL> (%s)", S.other_groups.size(), common::join(names, ", ").c_str()));
    }
    // The block goes to the end of the list, which need not be next to the last track's own
    // 0x2589.
    Block* b2589 = insert_after(S.b258a, S.k2589.back(), Part(std::move(built.blocks[6])));
    S.c258a->edit() = p32(n + 1);
    added.emplace_back("0x2589", b2589);
    changed.push_back(cfmt("0x258a count: %d -> %d", n, n + 1));

    // ---- the offset index ---------------------------------------------------------------------------
    const Bytes on_n = five(1, n);
    // These fields point into the strip that was moved into the tree above. The move passed on its
    // ownership and left the block where it was, so the pointers still hold.
    const addtrack2::StripFields& ns = built.places;
    tool_frame::TrackIndex ix;
    ix.n = n;
    ix.set1 = &S.set1;
    ix.set2_last = S.set2.back();
    ix.b2519 = S.b2519;
    ix.b2624 = S.b2624;
    ix.first = a1;
    ix.second = a2;
    ix.strip = strip;
    ix.b261b = ns.b261b;
    ix.b2627 = ns.b2627;
    // The places given here must be those used for the tree above, so that the index lists the
    // blocks in their order in the session. The callbacks hold references to local variables and
    // can only be used until add_track returns.
    ix.in_1015 = [&](std::vector<Record>& rr) { insert_record(rr, S.k1014, S.ins, b1014, "0x1015"); };
    ix.in_1054 = [&](std::vector<Record>& rr) { insert_record(rr, S.k1052, S.new_ch, b1052, "0x1054"); };
    ix.in_2624 = [&](std::vector<Record>& rr) { insert_record(rr, S.strips, static_cast<std::size_t>(n), strip, "0x2624"); };
    // Picks the index entries that lead through the last existing strip, known by a first step of
    // type 0x2624 with the value made from n. If the second step then does not fit that strip, the
    // session is refused and the entry is not just skipped.
    ix.strip_entry = [&](const Entry& e) {
        const auto& st = e.steps;
        if (!(st.size() >= 2 && st[0].ctype == 0x2624 && st[0].value == on_n)) return false;
        need(st[1].parent == S.b2624 && static_cast<int>(st[1].ctype) == S.strips.back()->ctype,
             cfmt("index: track %d's strip entry is not the last strip's", n));
        return true;
    };
    ix.strip_kind = "strip-entry";
    const Model out = tool_frame::track_index(entries, ix);
    changed.push_back(tool_frame::install_track_index(tree, entries, out, refs_before, n));

    tool_frame::TrackLog& made = log;
    // This assigns only the TrackLog part of log; the fields that Log adds are set one by one
    // below. The lists are moved in, so from here they must be read from log and no longer from
    // the local names.
    made = {n, tid, cid, guids, path, counters, std::move(added), std::move(changed)};
    log.old_path = old_path;
    log.own = own;
    log.small = small;
    log.folder = S.folder;
    log.V = V;
    // A kind without tracks is recorded with a count of 0, and the manifest leaves it out.
    for (unsigned kind : {0u, 7u, 2u, 5u})
        log.kinds.emplace_back(kind, static_cast<int>(std::count_if(S.tracks.begin(), S.tracks.end(),
                                                                    [&](const addtrack2::RealTrack& t) { return t.kind == kind; })));
    log.blocks_added = tool_frame::block_count(log.added);
}

// ---- the command ----------------------------------------------------------------------------------

namespace {

const char* const USAGE =
    "addtrack2: adds one empty mono audio track at the end of a real Pro Tools session by writing the file.\n"
    "\n"
    "  addtrack2 IN.zud OUT.zud NAME [--manifest FILE]\n"
    "\n"
    "Beyond the single-track tool it knows instrument, aux and master tracks, alternate\n"
    "playlists (their 0x1014 stay after the tracks' own, their channels move up by one) and\n"
    "groups other than <ALL> (left alone). The new track is built from the stored template of an\n"
    "empty mono audio track and compared with IN's last track where that is an audio track.\n"
    "\n"
    "Refused (status 1, no file written): a track kind it was not taught, a list that does not\n"
    "hold what the layout predicts, a session where it cannot tell which track holds the two\n"
    "flags.\n"
    "\n"
    "Invented or chosen: the track id's clock half, ten GUIDs, ten counters, the input path.\n";

}  // namespace

int main(const std::vector<std::string>& argv, std::ostream& out) {
    Log log;
    tool_frame::Tool tool = tool_frame::track_tool(
        USAGE, log, [&](tool_frame::In& in, const std::string& name) { add_track(*in.tree, in.plain, in.raw, name, log); },
        [&](const tool_frame::Back& back, const std::string& name) {
            // The written file is parsed afresh and held against the log: one track more, the last
            // with the new name and id, holding the flags, and its main playlist at the ordinal
            // that was planned.
            const Real S2(*back.tree2, back.plain2);
            return S2.n == log.n + 1 && S2.tracks.back().name == name && S2.tracks.back().id == log.tid &&
                   S2.audio[S2.flagged].i == log.n && S2.audio.back().main == log.V.ord;
        },
        [&](const std::string& name) {
            return cfmt("OUT, read by the same structural reader, has %d tracks, the last is %s and holds the flags", log.n + 1,
                        common::repr_text(name).c_str());
        });
    tool.manifest = [&](const tool_frame::In& in, const tool_frame::Back& back, const std::vector<std::string>& pos) {
        std::vector<std::string> L{"sorvant spike, third rung: one mono audio track added to a real session by writing the file",
                                   "NOT opened in Pro Tools by this tool. Checked by re-parsing only.", ""};
        for (auto& l : tool_frame::source_lines(pos[0], in)) L.push_back(std::move(l));
        std::vector<std::string> kinds;
        for (const auto& [kind, count] : log.kinds)
            if (count != 0) kinds.push_back(cfmt("%d of kind %04x", count, kind));
        // The texts begin with the count, so sorting them whole would order by count. The last
        // four characters are the kind in hex at a fixed width, so comparing those gives the order
        // of the kinds.
        std::sort(kinds.begin(), kinds.end(), [](const std::string& a, const std::string& b) {
            return a.substr(a.size() - 4) < b.substr(b.size() - 4);
        });
        L.push_back("         tracks: " + common::join(kinds, ", "));
        for (auto& l : tool_frame::written_lines(pos[1], back)) L.push_back(std::move(l));
        L.push_back("");
        L.push_back(cfmt("ADDED: track %d, %s, after the last track; shown number %u", log.n + 1, common::repr_text(pos[2]).c_str(),
                         log.V.shown));
        L.push_back("  built from the template (" + std::string(addtrack2::TPL().source) + ")");
        L.push_back("  " + log.own);
        for (auto& l : tool_frame::added_lines(log.added, back.place, 34)) L.push_back(std::move(l));
        L.push_back("");
        L.push_back("CHANGED IN PLACE");
        for (const auto& c : log.changed) L.push_back("  " + c);
        L.push_back("");
        L.push_back("DERIVED FROM IN");
        std::vector<std::string> folder;
        for (const auto& f : log.folder) folder.push_back(common::utf8_lenient(f));
        L.push_back("  session folder  " + common::join(folder, " | ") + "  (from 0x2067; written into the new strip)");
        L.push_back("  id counter      " + hex(log.tid.substr(8)) + "  (the largest in IN + 1; the 0x1014 takes the next)");
        L.push_back("");
        L.push_back("INVENTED OR CHOSEN (Pro Tools would have drawn these from its own running state)");
        L.push_back("  track id        " + hex(log.tid) +
                    "  (occurs 9 times; the middle four bytes are a clock value, taken from IN's newest save id)");
        L.push_back("  0x1014 id       " + hex(log.cid));
        L.push_back("  ten GUIDs       " + hex(log.guids.front()) + " ... " + hex(log.guids.back()) +
                    "  (version 4, from a hash of IN and the name)");
        L.push_back(cfmt("  ten counters    %u..%u  (%s)", log.counters.front(), log.counters.back(),
                         log.small ? "every track's renumbered, as a save of a small session does"
                                   : "the next ten after the largest in IN; the existing ones are left, other blocks refer to them"));
        // A path is held in old_path only when choose_input followed the last track's input, so
        // its presence tells which of the two reasons to print.
        const std::string why = log.old_path ? "the mono input path after the last track's " + tool_frame::quoted(log.old_path->name)
                                             : "the first mono input path of the I/O setup, as Pro Tools chose twice in the jam";
        L.push_back(cfmt("  input path      %s, channel %u, id %s  (%s)", tool_frame::quoted(log.path.name).c_str(), log.path.chan,
                         hex(log.path.id).c_str(), why.c_str()));
        std::vector<std::string> mine{hex(log.tid), hex(log.cid)};
        for (const auto& g : log.guids) mine.push_back(hex(g));
        L.push_back("  --mine " + common::join(mine, ","));
        L.push_back("                  (the line above is those values as plimsor takes them)");
        L.push_back("  0x2589 place    last  (Pro Tools' own order differs from run to run)");
        L.push_back("  NOT written     the Edit and Mix windows' scroll position, which Pro Tools moves to the new track");
        L.push_back("");
        for (auto& l : tool_frame::recomputed_lines(back, "enclose a change or were built", "")) L.push_back(std::move(l));
        return L;
    };
    return tool_frame::run(tool, argv, out);
}

}  // namespace addtrack2_tool
