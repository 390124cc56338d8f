/*
 * Adds one empty aux track to a session by editing its block tree and writing the file again. A
 * decoded template supplies a name-list entry and five blocks; rewrite puts the new name, ids and
 * numbers into them, and add_checked joins them to the session's lists and rebuilds the offset
 * index. Both add_aux forms share that path, one from bytes to bytes and one on a tree the caller
 * holds. The command wraps the bytes form, and check_out judges the file as read back before it is
 * kept. Layout that differs from what is expected raises a refusal instead of being guessed at.
 */
#include "sorvant/writers/addaux.hpp"

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "sorvant/writers/addaux_template.hpp"
#include "sorvant/writers/addtracks.hpp"
#include "sorvant/writers/sessiontool.hpp"
#include "sorvant/writers/tool_frame.hpp"

namespace addaux {

using addtrack::Check;
using addtrack::descend_all;
using addtrack::kids;
using addtrack::mkstr;
using addtrack::need;
using addtrack::p16;
using addtrack::p32;
using addtrack::pstr;
using addtrack::raw_at;
using addtrack::Refuse;
using addtrack::u16;
using addtrack::u32;
using addtrack2::NEW_ID;
using common::BytesView;
using common::cfmt;
using common::repr;
using ptxtree::Tree;
namespace A2 = addtrack2;
namespace AT = addtracks;

// ---- the templates --------------------------------------------------------------------------

Template template_(int width) {
    namespace T = addaux_template;
    // Any width but 2 takes the mono data. The width is not checked here: rewrite compares the one
    // asked for with the one stored in the entry, so a width of 3 is refused there.
    const bool stereo = width == 2;
    const A2::TemplateData data{stereo ? T::STEREO_SOURCE : T::MONO_SOURCE, stereo ? T::STEREO_ENTRY : T::MONO_ENTRY,
                                stereo ? T::STEREO_BLOCKS : T::MONO_BLOCKS};
    // The blocks are decoded afresh on each call, which matters because rewrite edits them in
    // place. A template that has been through it once no longer matches its own entry and cannot
    // be used again.
    Template t{{}, A2::decode_blocks(data), std::string(data.source)};
    // rewrite and add_checked pick the blocks by position, so this order is a contract: two
    // 0x251a, the 0x210b, the strip (0x261e), then the 0x2589.
    static const int want[] = {0x251a, 0x251a, 0x210b, 0x261e, 0x2589};
    // The count is compared first, so the loop cannot index past a shorter list.
    bool five_blocks = t.blocks.size() == std::size(want);
    for (std::size_t i = 0; five_blocks && i < std::size(want); ++i) five_blocks = t.blocks[i]->ctype == want[i];
    need(five_blocks, "the template is not the five blocks of an aux track");
    t.entry = A2::unpack(data.entry);
    return t;
}

// ---- the strip --------------------------------------------------------------------------------

namespace {

// The part right after the node among b's parts; none when the node is last.
const ptxtree::Part* part_after(const Block* b, const void* node) {
    // The node must be a direct part of b; it is looked up by its address, not by its content.
    const std::size_t i = addtrack::part_index(b, node);
    return i + 1 < b->parts.size() ? &b->parts[i + 1] : nullptr;
}

}  // namespace

// Finds the places in an aux strip that differ from track to track, and refuses a strip whose
// shape is not the expected one. The pointers returned lead into the strip itself and own nothing:
// writing through them edits the strip, and they last only as long as its blocks do.
StripParts strip_parts(Block* strip, const std::string& what) {
    const char* w = what.c_str();
    const auto& sp = strip->parts;
    need(sp.size() == 2 && sp[0].is_block() && sp[0].block()->ctype == 0x261b && sp[1].is_block() &&
             sp[1].block()->ctype == 0x200d,
         what + ": the strip is not 0x261b, 0x200d");
    StripParts s;
    s.b261b = sp[0].block();
    need(!s.b261b->parts.empty() && s.b261b->parts[0].is_block() && s.b261b->parts[0].block()->ctype == 0x102d,
         what + ": no 0x102d first");
    const auto k2619 = kids(s.b261b->parts[0].block(), 0x2619);
    need(k2619.size() == 1, cfmt("%s: %zu 0x2619", w, k2619.size()));
    s.b2619 = k2619[0];
    s.chan = raw_at(s.b261b, 1, "0x261b width run");
    const auto k260d = kids(s.b261b, 0x260d);
    need(k260d.size() == static_cast<std::size_t>(SLOTS) + 1, cfmt("%s: %zu 0x260d", w, k260d.size()));
    {
        // The run is found by its neighbour, the last 0x260d, rather than by a fixed part number.
        const ptxtree::Part* after = part_after(s.b261b, k260d.back());
        bool ok = after && after->is_raw();
        if (ok) {
            const Bytes& r = after->raw()->data;
            const std::size_t in_at = 4 + 4 * SLOTS + 9;
            // Layout tested: two bytes of 1, the slot count, a 4-byte counter per slot, nine bytes
            // left unread, zeros up to 14 bytes before GUID_AT, then the slot count again and 16
            // bytes per slot. With ten slots the zeros start at 4 + 40 + 9 = 53. The size tests
            // stand before the reads that depend on them, so a short run fails the check instead
            // of being read past its end.
            ok = r.size() >= 4 && r[0] == 1 && r[1] == 1 && u16(r, 2) == SLOTS && r.size() >= GUID_AT + 2 + 16 * SLOTS &&
                 u16(r, GUID_AT) == SLOTS && r.compare(in_at, GUID_AT - 14 - in_at, Bytes(GUID_AT - 14 - in_at, '\0')) == 0;
        }
        need(ok, what + ": the run after the last 0x260d is not counters, no input, ten GUIDs");
        s.last = after->raw();
    }
    const auto k2627 = kids(s.b261b, 0x2627);
    need(k2627.size() == 1, cfmt("%s: %zu 0x2627", w, k2627.size()));
    s.b2627 = k2627[0];
    const auto k200a = kids(sp[1].block(), 0x200a);
    need(k200a.size() == 1 && kids(k200a[0], 0x2015).size() == 1, what + ": no single 0x200a > 0x2015");
    Block* b2015 = kids(k200a[0], 0x2015)[0];
    s.f1 = raw_at(b2015, 1, "0x2015 flag run");
    {
        const ptxtree::Part& last = b2015->parts.back();
        const Bytes& d1 = s.f1->data;
        // The two flags may be 0 or 1 here, since rewrite sets both to 1 in any case. The exact
        // sizes are what identify the runs.
        need(d1.size() == 62 && static_cast<unsigned char>(d1[0]) <= 1 && last.is_raw() && last.raw()->data.size() == 8 &&
                 u32(last.raw()->data, 4) <= 1,
             what + ": the flag runs of 0x2015 are not the 62-byte and the 8-byte one");
        s.f2 = last.raw();
    }
    const auto k2434 = kids(b2015, 0x2434);
    need(k2434.size() == 1, cfmt("%s: %zu 0x2434", w, k2434.size()));
    // This run carries no mark of its own; its place right after the only 0x2434 and its length of
    // 4 are all that identify it.
    const ptxtree::Part* idx = part_after(b2015, k2434[0]);
    need(idx && idx->is_raw() && idx->raw()->data.size() == 4, what + ": no 4-byte run after 0x2434");
    s.idx = idx->raw();
    return s;
}

// ---- the rewrite ---------------------------------------------------------------------------------

std::pair<Bytes, StripParts> rewrite(const Bytes& entry, const A2::Blocks& blocks, int width, const Values& V,
                                     const std::string& what) {
    // Edits the blocks in place but leaves the entry given alone, returning a new one with the
    // strip's pointers. A refusal partway leaves the blocks half rewritten, so the caller must
    // then drop the template.
    const char* w = what.c_str();
    need(entry.size() >= 2 && u16(entry, 0) == 2, what + ": the name-list entry is not an aux track's");
    const auto [tname, q] = pstr(entry, 2);
    // After the name, which ends at q, come width - 1 in two bytes, four zero bytes, the 12-byte
    // track id, the shown byte and two more bytes, 21 in all. A name of three letters has a 4-byte
    // length before it, so q = 2 + 4 + 3 = 9 and the entry is 30 bytes long.
    need(entry.size() == q + 21 && entry.compare(q, 6, p16(width - 1) + Bytes(4, '\0')) == 0 &&
             entry.compare(q + 6, 4, NEW_ID) == 0,
         cfmt("%s: not the entry of a %d-channel aux made by Pro Tools 2026", w, width));
    // The template's own id, taken from the entry, is the key for the rest: each later block must
    // hold this same id before it is replaced.
    const Bytes ttid = entry.substr(q + 6, 12);
    const Bytes name_str = mkstr(V.name);
    // The shown number is cut to one byte here, which holds because add_checked keeps the track
    // count, the new one included, below 256.
    Bytes new_entry = entry.substr(0, 2) + name_str + entry.substr(q, 6) + V.tid + Bytes(1, static_cast<char>(V.shown)) +
                      entry.substr(q + 19);

    Block* a1 = blocks.at(0).get();
    Block* a2 = blocks.at(1).get();
    Block* b210b = blocks.at(2).get();
    Block* strip = blocks.at(3).get();
    Block* b2589 = blocks.at(4).get();
    // Both blocks get the same edit. Past the name at s, the id stands at s + 6 and again at s +
    // 28, with the shown number in the four bytes at s + 18; the bytes between are carried over
    // unchanged.
    for (Block* a : {a1, a2}) {
        Raw* r = raw_at(a, 0, "0x251a");
        const Bytes& d = r->data;
        const auto [nm, s] = pstr(d, 2);
        need(u16(d, 0) == 2 && nm == tname && d.size() == s + 42 && d.compare(s + 6, 12, ttid) == 0 &&
                 d.compare(s + 28, 12, ttid) == 0,
             what + ": 0x251a is not an empty new aux's");
        r->data = d.substr(0, 2) + name_str + d.substr(s, 6) + V.tid + p32(V.shown) + d.substr(s + 22, 6) + V.tid + d.substr(s + 40);
    }
    {
        Raw* r = raw_at(b210b, 0, "0x210b");
        const Bytes& d = r->data;
        const auto [nm, s] = pstr(d, 4);
        need(nm == tname && b210b->parts.size() == 1 && d.size() == s + 32 && d.compare(s + 4, 12, ttid) == 0,
             what + ": 0x210b is not the track's");
        // Only the name and the 12 bytes at s + 4 change; the 16 bytes after the id are kept.
        r->data = d.substr(0, 4) + name_str + d.substr(s, 4) + V.tid + d.substr(s + 16);
    }
    StripParts sp = strip_parts(strip, what);
    {
        Raw* r0 = raw_at(sp.b2619, 0, "0x2619");
        const Bytes nm = pstr(r0->data, 0).first;
        need(nm == tname, cfmt("%s: 0x2619 holds the name %s", w, repr(nm).c_str()));
        // Counted in each raw run separately, before anything is replaced, so an unexpected number
        // of ids is refused rather than partly rewritten.
        std::size_t ids = 0;
        for (const auto& p : sp.b2619->parts)
            if (p.is_raw()) ids += common::count_of(p.raw()->data, ttid);
        need(ids == 3, cfmt("%s: the track id occurs %zu times in 0x2619, expected 3", w, ids));
        // The old string takes up four length bytes and the name, hence the cut at 4 +
        // tname.size().
        r0->data = name_str + r0->data.substr(4 + tname.size());
        for (auto& p : sp.b2619->parts)
            if (p.is_raw()) p.raw()->data = common::replace_all(p.raw()->data, ttid, V.tid);
    }
    // The width byte is compared but not written, so the strip must come from the template of the
    // same width.
    need(sp.chan->data.size() == 4 && static_cast<unsigned char>(sp.chan->data[0]) == static_cast<unsigned>(width - 1),
         cfmt("%s: byte 0 of the run after 0x102d is not %d", w, width - 1));
    // The old GUIDs are kept aside before the run is overwritten, for the search at the end.
    std::vector<Bytes> tguids;
    {
        const Bytes& d = sp.last->data;
        for (int k = 0; k < SLOTS; ++k) tguids.push_back(d.substr(GUID_AT + 2 + 16 * k, 16));
        Bytes counters, guids;
        for (auto c : V.counters) counters += p32(c);
        for (const auto& g : V.guids) guids += g;
        // Counters and GUIDs take the place of stretches of 4 and 16 bytes per slot, so the run
        // keeps its length as long as V holds SLOTS of each. The bytes between, the second slot
        // count among them, are copied as they were.
        sp.last->data = d.substr(0, 4) + counters + d.substr(4 + 4 * SLOTS, GUID_AT + 2 - (4 + 4 * SLOTS)) + guids +
                        d.substr(GUID_AT + 2 + 16 * SLOTS);
    }
    sp.idx->data = p32(V.idx210);
    sp.f1->data[0] = '\x01';
    // Only the second half of this 8-byte run is set; the first four bytes stay the template's.
    sp.f2->data = sp.f2->data.substr(0, 4) + p32(1);
    {
        Raw* r = raw_at(b2589, 0, "0x2589");
        need(r->data.size() >= 4 && u16(r->data, 2) == 1, what + ": 0x2589 is not a shown track's");
        r->data = p16(V.n) + r->data.substr(2);
    }
    Bytes all = new_entry;
    for (const auto& b : blocks) all += A2::emit(*b);
    // Searches the entry and all the emitted blocks, not just the places edited above, so an old
    // id or GUID sitting somewhere unexpected stops the work before the session's lists are
    // joined.
    need(all.find(ttid) == Bytes::npos, "the template's own track id is still in the new track");
    for (const auto& g : tguids) need(all.find(g) == Bytes::npos, "the template's own GUID is still in the new track");
    return {std::move(new_entry), sp};
}

// ---- the adder ---------------------------------------------------------------------------------------

namespace {

// The aux put into a tree that passed the opening checks, in place: the lists, the flags and
// the index. `raw_in` is the file the tree was read from.
Info add_checked(Tree& tree, BytesView plain, BytesView raw_in, const Bytes& new_name, int width) {
    Info info;
    info.name = new_name;
    info.width = width;
    // Taken before the tree grows, because check_out later needs the count going in and the count
    // added as separate numbers.
    info.blocks_in = tree.nblocks;
    // Small is built while the two switches are in scope but used after they end, so it lives in
    // an optional declared outside the braces.
    std::optional<AT::Small> read;
    {
        AT::Switch aux(AT::AUX_OK), hidden(AT::HIDDEN_OK);
        read.emplace(tree, plain);
    }
    AT::Small& S = *read;
    const int n = S.n;
    info.n = n;
    for (const auto& t : S.tracks) need(t.name != new_name, cfmt("IN already has a track named %s", repr(new_name).c_str()));
    // The limits protect narrow fields: with at most 254 tracks going in, the shown count is at
    // most 255 and still fits the entry's single byte.
    need(!new_name.empty() && new_name.size() < 256 && n + 1 < 256, "name length or track count out of range");
    info.tid = A2::new_ids2(tree, plain).first;
    // The seed is the file's hash, the word "aux" and the name, so the same file and name give the
    // same seed, and another name gives a different one.
    info.guids = addtrack::fresh_guids(common::sha256(raw_in) + "aux" + new_name, plain);

    Values V;
    // From here on the tree may be changed, so a later refusal can leave it half done. The Held
    // form of add_aux undoes that; the bytes form simply drops its tree.
    V.counters = AT::renumber_counters(S, info.changed);
    V.name = new_name;
    V.tid = info.tid;
    // Starts at 1 for the new track itself. The shown byte is third from the end of an entry,
    // since two bytes follow it.
    V.shown = 1;
    for (const auto& t : S.tracks) V.shown += t.entry[t.entry.size() - 3] != 0;
    // The same track is numbered in two ways: with three tracks going in, the strip's run gets 4,
    // counted from 1, and the 0x2589 gets 3, counted from 0.
    V.idx210 = static_cast<std::uint32_t>(n + 1);
    V.n = static_cast<unsigned>(n);
    V.guids = info.guids;

    Template T = template_(width);
    info.templ = T.source;
    auto [entry, ns] = rewrite(T.entry, T.blocks, width, V, "template (" + T.source + ")");
    // Plain pointers are taken now because the joins below move the template's handles away, while
    // the index step still needs these blocks.
    Block* a1 = T.blocks[0].get();
    Block* a2 = T.blocks[1].get();
    Block* strip = T.blocks[3].get();

    AT::check_output_paths(S, strip);
    // Counted before the joins for the same reason: afterwards T.blocks no longer holds the
    // blocks.
    for (const auto& b : T.blocks) info.blocks_added += static_cast<int>(descend_all(b.get()).size());

    // The index is read into a model before the lists grow. Once the blocks are joined,
    // new_track_index works on that model with the new blocks, and index_install puts the result
    // into the tree. Keep this order.
    addtrack::Model entries = addtrack::index_model(tree);
    AT::join_name_list(S, entry, std::move(T.blocks[0]), std::move(T.blocks[1]), info.changed);
    AT::join_rest(S, std::move(T.blocks[2]), std::move(T.blocks[3]), std::move(T.blocks[4]), "", info.changed);

    const std::size_t entries_in = entries.size();
    AT::NewIndex t;
    t.a1 = a1;
    t.a2 = a2;
    t.strip = strip;
    t.b261b = ns.b261b;
    t.b2627 = ns.b2627;
    const AT::IndexPass index = AT::new_track_index(entries, S, t);
    info.changed.push_back(cfmt("offset index: %d entries that hang off track %d's number renumbered", index.renumbered, n));
    addtrack::index_install(tree, index.out);
    info.changed.push_back(cfmt("offset index: %zu -> %zu entries", entries_in, index.out.size()));
    return info;
}

}  // namespace

// Works on a tree of its own, so the caller's bytes stay as they are whether this succeeds or
// refuses.
std::pair<Bytes, Info> add_aux(const Bytes& raw_in, const Bytes& new_name, int width) {
    sessiontool::Opened o = sessiontool::open_checked(raw_in, true);
    Info info = add_checked(*o.tree, o.plain, raw_in, new_name, width);
    ptxtree::Findings findings;
    return {ptxtree::scramble(o.tree->serialize(&findings)), std::move(info)};
}

// Edits the tree the caller holds, and rewrites the held session only after every step has passed.
Info add_aux(ptxtree::Held& s, const Bytes& new_name, int width) {
    try {
        Tree& tree = *s.tree;
        sessiontool::held_checked(tree);
        Info info = add_checked(tree, s.plain, s.raw, new_name, width);
        ptxtree::rewrite(s);
        return info;
    } catch (...) {
        // The tree may be half edited, so a new one is parsed from the plain bytes before the
        // error goes on. Block pointers taken from the old tree must not be used after a failed
        // call.
        s.tree = std::make_shared<Tree>(s.plain);
        throw;
    }
}

// ---- the command ---------------------------------------------------------------------------------------

std::pair<std::string, int> parse_spec(const std::string& spec) {
    // Only a last part that is exactly "stereo" or "mono" is cut off, so names may hold colons:
    // "Verb:A:mono" gives "Verb:A" in mono, while "Verb:wet" stays whole and is stereo. ":mono"
    // gives an empty name, which add_checked refuses.
    const std::size_t at = spec.rfind(':');
    if (at != std::string::npos) {
        const std::string kind = spec.substr(at + 1);
        if (kind == "stereo" || kind == "mono") return {spec.substr(0, at), kind == "stereo" ? 2 : 1};
    }
    return {spec, 2};
}

std::vector<Check> check_out(Tree& tree, const Bytes& back, const Bytes& written, const Info& info) {
    // The container's own checks, less the pointer's, which the offset index's covers.
    std::vector<Check> all = addtrack::container_checks(tree, back, written, info.blocks_in, info.blocks_added);
    // Picked by position, so the order in which container_checks returns its results matters here.
    std::vector<Check> checks{all[0], all[1], all[2], all[4], all[5]};
    {
        std::vector<std::string> needles{info.tid};
        needles.insert(needles.end(), info.guids.begin(), info.guids.end());
        std::vector<std::size_t> want(needles.size(), 1);
        // One in the name list, four in the two 0x251a, one in the 0x210b and three in the strip:
        // 1 + 4 + 1 + 3 = 9. The search runs on the unscrambled bytes.
        want[0] = 9;
        checks.emplace_back("the new track id occurs in OUT (name list, two 0x251a twice, 0x210b, strip three times) and each new "
                            "GUID once",
                            common::counts_of(ptxtree::unscramble(back), needles) == want);
    }
    std::vector<int> kinds;
    for (Block* top : tree.top_blocks())
        if (top->ctype == 0x2624)
            for (Block* b : top->blocks()) kinds.push_back(b->ctype);
    // A audio strips, then aux strips only, the new one among them.
    const std::size_t audio = static_cast<std::size_t>(std::count(kinds.begin(), kinds.end(), 0x261c));
    const auto aux_from = kinds.begin() + static_cast<std::ptrdiff_t>(std::min(audio, kinds.size()));
    // As audio counts all the audio strips, finding only aux strips from that position on proves
    // that the audio ones come first. For audio, aux, audio the count is 2, position 2 holds an
    // audio strip, and the check fails. audio < kinds.size() is needed because all_of is true for
    // an empty range.
    const bool in_order = kinds.size() == static_cast<std::size_t>(info.n) + 1 && audio < kinds.size() &&
                          std::all_of(aux_from, kinds.end(), [](int c) { return c == 0x261e; });
    checks.emplace_back(cfmt("OUT's strips: %zu audio (0x261c), then %zu aux (0x261e), the new one last", audio, kinds.size() - audio),
                        in_order);
    return checks;
}

namespace {

const char* const HELP =
    "addaux: adds one empty aux track, stereo or mono, to a Pro Tools session by writing the file.\n"
    "\n"
    "usage: addaux IN.zud OUT.zud NAME[:stereo|:mono] [--manifest FILE]\n"
    "\n"
    "The aux becomes IN's last track: stereo unless NAME ends in \":mono\", with no input, its output on\n"
    "the session's main output path and its fader at 0 dB, built from the blocks Pro Tools saved for an\n"
    "empty aux track. IN may hold audio tracks, then aux tracks, or no track at all; any list that does\n"
    "not hold what the layout predicts, a name a track already has and groups other than <ALL> are\n"
    "refused (status 1, no file written). OUT is read back and checked; it is kept only when every\n"
    "check passes.\n";

// A check failed: the account is printed, OUT is not kept.
struct CheckFailed {};

}  // namespace

// Status 2 means the command line was wrong, 1 that the session was refused or the writing or a
// check failed, and 0 that the file was written and passed.
int main(const std::vector<std::string>& argv) {
    const auto args = sessiontool::command_args(argv);
    if (!args || args->pos.size() != 3) {
        std::cout << HELP;
        return 2;
    }
    const std::string& src = args->pos[0];
    const std::string& dst = args->pos[1];
    const auto [name, width] = parse_spec(args->pos[2]);
    // Tested before anything is read or written, so clashing paths end the command with no file
    // touched.
    if (auto why = tool_frame::clash(src, dst, args->manifest, {})) {
        std::cout << *why << "\n";
        return 2;
    }
    auto refused = [](const std::string& why) {
        std::cout << "REFUSED: " << why << "\nNo file written.\n";
        return 1;
    };
    Bytes raw;
    try {
        raw = common::read_file(src);
    } catch (const std::system_error& e) {
        return refused("cannot read " + src + ": " + e.code().message());
    }
    // The cast matters: where char is signed, bytes from 0x80 up are negative and would never
    // compare as 0x80 or more.
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return refused("the name " + common::repr_text(name) + " holds a character outside ASCII; an aux's name is written in ASCII");
    std::pair<Bytes, Info> done;
    try {
        done = add_aux(raw, name, width);
    } catch (const Refuse& r) {
        return refused(r.what());
    } catch (const ptxtree::ZudError& e) {
        return refused(std::string("IN is not a session file that can be read: ") + e.what());
    }
    const Info& info = done.second;
    try {
        // The callback gets the bytes read back from the written file, parses them anew and
        // compares them with the bytes meant to be written. Throwing from it is how it rejects the
        // file.
        sessiontool::write_checked(dst, done.first, [&](const Bytes& back) {
            Tree t2(ptxtree::unscramble(back));
            const std::vector<Check> checks = check_out(t2, back, done.first, info);
            std::vector<std::string> L{"sorvant spike, fifteenth rung: an empty aux track added by writing the file",
                                       "NOT opened in Pro Tools by this tool. Checked by re-parsing only.",
                                       "",
                                       cfmt("source   %s (%zu bytes, %d blocks)", src.c_str(), raw.size(), info.blocks_in),
                                       cfmt("written  %s (%zu bytes, %d blocks), sha256 %s", dst.c_str(), back.size(), t2.nblocks,
                                            ptxtree::sha(back).c_str()),
                                       "",
                                       cfmt("ADDED: aux track %d %s, %s, from the template (%s)", info.n + 1,
                                            common::repr_text(name).c_str(), width == 2 ? "stereo" : "mono", info.templ.c_str()),
                                       "  track id " + common::hex(info.tid) + "  INVENTED (the newest save id's clock, the next counter)",
                                       "  ten GUIDs  INVENTED (version 4, from a hash): " + common::hex(info.guids.at(0)) + " ...",
                                       "",
                                       "CHANGED IN PLACE"};
            for (const auto& c : info.changed) L.push_back("  " + c);
            L.push_back("");
            const bool ok = addtrack::check_section(L, checks);
            // Printed before the result is acted on, so a failed check still leaves its full
            // account for the reader.
            sessiontool::print_account(L, args->manifest);
            if (!ok) throw CheckFailed{};
        });
    } catch (const CheckFailed&) {
        // CheckFailed does not derive from std::exception, so it needs this handler of its own;
        // the one below would not catch it.
        std::cout << "A CHECK FAILED: the written file was removed.\n";
        return 1;
    } catch (const std::exception& e) {
        std::cout << "Error: " << e.what() << "\nNo file written.\n";
        return 1;
    }
    return 0;
}

}  // namespace addaux
