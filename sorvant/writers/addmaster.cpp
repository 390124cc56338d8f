/*
 * Adds a stereo master fader track to a session by rewriting a stored template track and joining
 * it to the session's lists, and reads such a track back. The path is add_master, then
 * add_checked, which gathers the new values, has rewrite put them into the template's blocks,
 * joins those blocks and rebuilds the offset index last. strip_parts locates the runs that rewrite
 * changes and read_master reads, so the two agree on where the fader stands. The command wraps
 * this with argument handling and tests the written file by parsing it afresh. Fader values are
 * whole tenths of a dB throughout.
 */
#include "sorvant/writers/addmaster.hpp"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <system_error>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "sorvant/writers/addmaster_template.hpp"
#include "sorvant/writers/addtracks.hpp"
#include "sorvant/writers/sessiontool.hpp"
#include "sorvant/writers/tool_frame.hpp"

namespace addmaster {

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

namespace {

// Reads the bits as unsigned and reinterprets them, so a fader below 0 dB comes back negative:
// ffffffc4 is -60, that is -6.0 dB.
std::int32_t i32(const Bytes& b, std::size_t at) { return static_cast<std::int32_t>(u32(b, static_cast<std::int64_t>(at))); }
std::int16_t i16(const Bytes& b, std::size_t at) { return static_cast<std::int16_t>(u16(b, static_cast<std::int64_t>(at))); }
// The cast to unsigned keeps the two's complement bits: -60 is written as ffffffc4.
Bytes s32(int v) { return p32(static_cast<std::uint32_t>(v)); }
Bytes s16(int v) { return p16(static_cast<std::uint16_t>(v)); }

// The part right after the node among b's parts; none when the node is last.
const ptxtree::Part* part_after(const Block* b, const void* node) {
    // The result points into b's own list of parts, so it is void once parts are added to or
    // removed from b.
    const std::size_t i = addtrack::part_index(b, node);
    return i + 1 < b->parts.size() ? &b->parts[i + 1] : nullptr;
}

}  // namespace

// ---- the template -------------------------------------------------------------------------------

Template template_(int width) {
    namespace T = addmaster_template;
    need(width == 2, "only a stereo master was taught");
    const A2::TemplateData data{T::STEREO_SOURCE, T::STEREO_ENTRY, T::STEREO_BLOCKS};
    Template t{{}, A2::decode_blocks(data), std::string(data.source)};
    // rewrite and add_checked pick the blocks by position, so the order matters as much as the
    // types.
    static const int want[] = {0x251a, 0x251a, 0x210b, 0x261d, 0x2589};
    // The loop runs only while this holds, so a list of another length is never indexed.
    bool five_blocks = t.blocks.size() == std::size(want);
    for (std::size_t i = 0; five_blocks && i < std::size(want); ++i) five_blocks = t.blocks[i]->ctype == want[i];
    need(five_blocks, "the template is not the five blocks of a master track");
    t.entry = A2::unpack(data.entry);
    return t;
}

// ---- the strip ----------------------------------------------------------------------------------

StripParts strip_parts(Block* strip, const std::string& what) {
    // Walks the strip from the outside in and refuses at the first departure from the known shape,
    // naming what in the message. The pointers it fills in belong to the strip; they survive a
    // change of a run's data but not the removal of a part.
    const char* w = what.c_str();
    const auto& sp = strip->parts;
    need(sp.size() == 2 && sp[0].is_block() && sp[0].block()->ctype == 0x261b && sp[1].is_block() &&
             sp[1].block()->ctype == 0x200c,
         what + ": the strip is not 0x261b, 0x200c");
    StripParts s;
    s.b261b = sp[0].block();
    need(!s.b261b->parts.empty() && s.b261b->parts[0].is_block() && s.b261b->parts[0].block()->ctype == 0x102d,
         what + ": no 0x102d first");
    const auto k2619 = kids(s.b261b->parts[0].block(), 0x2619);
    need(k2619.size() == 1, cfmt("%s: %zu 0x2619", w, k2619.size()));
    s.b2619 = k2619[0];
    s.chan = raw_at(s.b261b, 1, "0x261b width run");
    const auto k260d = kids(s.b261b, 0x260d);
    need(k260d.size() == 1, cfmt("%s: %zu 0x260d (a master holds its main output and no send slot)", w, k260d.size()));
    Block* out = k260d[0];
    {
        static const int want[] = {0x1029, 0x260e, 0x260a, 0x260c, 0x260c, 0x260a, 0x485a};
        std::vector<int> got;
        for (Block* k : out->blocks()) got.push_back(k->ctype);
        // The four-iterator form also compares lengths, so a missing or extra block counts as a
        // difference.
        if (!std::equal(got.begin(), got.end(), std::begin(want), std::end(want))) {
            std::string list;
            for (int c : got) list += (list.empty() ? "" : " ") + cfmt("%04x", c);
            // Always refuses; the condition was settled above, and this only builds the message
            // with the types found.
            need(false, cfmt("%s: the 0x260d holds %s", w, list.c_str()));
        }
    }
    {
        const ptxtree::Part* after = part_after(s.b261b, out);
        bool ok = after && after->is_raw();
        if (ok) {
            const Bytes& r = after->raw()->data;
            // The size is tested first so that the reads after it stay inside the run. The number
            // of slots stands twice, ahead of the counters and ahead of the GUIDs, and both must
            // equal SLOTS because rewrite replaces exactly that many of each.
            ok = r.size() == 279 && r.compare(0, 4, Bytes("\0\0\x01\x01", 4)) == 0 && u16(r, 4) == SLOTS && u16(r, GUID_AT) == SLOTS;
        }
        need(ok, what + ": the run after the 0x260d is not the 279-byte one of counters and ten GUIDs");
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
        // Two flags are confirmed to be 0 or 1 here, the first byte of the long run and the second
        // number of the short one; rewrite sets both to 1.
        need(d1.size() == 62 && static_cast<unsigned char>(d1[0]) <= 1 && last.is_raw() && last.raw()->data.size() == 8 &&
                 u32(last.raw()->data, 4) <= 1,
             what + ": the flag runs of 0x2015 are not the 62-byte and the 8-byte one");
        s.f2 = last.raw();
    }
    const auto k2434 = kids(b2015, 0x2434);
    need(k2434.size() == 1, cfmt("%s: %zu 0x2434", w, k2434.size()));
    const ptxtree::Part* idx = part_after(b2015, k2434[0]);
    need(idx && idx->is_raw() && idx->raw()->data.size() == 4, what + ": no 4-byte run after 0x2434");
    s.idx = idx->raw();
    {
        // Indexing is sound because the exact list of blocks was confirmed above. That list has
        // two 0x260a, and the first is the one that carries the volume.
        Block* b1029 = kids(out, 0x1029)[0];
        Block* lane = kids(out, 0x260a)[0];
        // A lane of 42 bytes is 30 and two breakpoints of 6; 40 bytes would leave a remainder and
        // be refused. The lower bound must be tested before the subtraction, which is unsigned.
        const bool ok = b1029->parts.size() == 1 && b1029->parts[0].is_raw() && b1029->parts[0].raw()->data.size() == 279 &&
                        lane->parts.size() == 1 && lane->parts[0].is_raw() && lane->parts[0].raw()->data.size() >= 30 &&
                        (lane->parts[0].raw()->data.size() - 30) % 6 == 0;
        need(ok, what + ": the main output's 0x1029 run and first 0x260a are not 279 and 30 (+ 6 a breakpoint) bytes");
        s.r1029 = b1029->parts[0].raw();
        s.lane = lane->parts[0].raw();
    }
    return s;
}

// ---- the rewrite --------------------------------------------------------------------------------

std::pair<Bytes, StripParts> rewrite(const Bytes& entry, const A2::Blocks& blocks, int width, const Values& V,
                                     const std::string& what) {
    // Turns the template into the new track in place. Each block is first matched against the
    // template's own name and id, then its run is rebuilt from the old pieces around the new
    // values. On a refusal part of the blocks may already be changed, so they must not be used
    // again.
    const char* w = what.c_str();
    need(entry.size() >= 2 && u16(entry, 0) == 5, what + ": the name-list entry is not a master track's");
    // q is the end of the name. From there stand two bytes of width less one, four zeros, the
    // 12-byte track id at q + 6, the shown byte at q + 18 and two more bytes, which makes q + 21
    // in all.
    const auto [tname, q] = pstr(entry, 2);
    need(entry.size() == q + 21 && entry.compare(q, 6, p16(width - 1) + Bytes(4, '\0')) == 0 &&
             entry.compare(q + 6, 4, NEW_ID) == 0,
         cfmt("%s: not the entry of a %d-channel master made by Pro Tools 2026", w, width));
    const Bytes ttid = entry.substr(q + 6, 12);
    const Bytes name_str = mkstr(V.name);
    // Only the name, the id and the shown byte change; the six bytes after the name and the last
    // two are carried over.
    Bytes new_entry = entry.substr(0, 2) + name_str + entry.substr(q, 6) + V.tid + Bytes(1, static_cast<char>(V.shown)) +
                      entry.substr(q + 19);

    Block* b210b = blocks.at(2).get();
    Block* strip = blocks.at(3).get();
    Block* b2589 = blocks.at(4).get();
    // Both 0x251a hold the same fields, with the id twice, at s + 6 and s + 28, and the shown
    // number between them at s + 18.
    for (Block* a : {blocks.at(0).get(), blocks.at(1).get()}) {
        Raw* r = raw_at(a, 0, "0x251a");
        const Bytes& d = r->data;
        const auto [nm, s] = pstr(d, 2);
        need(u16(d, 0) == 5 && nm == tname && d.size() == s + 42 && d.compare(s + 6, 12, ttid) == 0 &&
                 d.compare(s + 28, 12, ttid) == 0,
             what + ": 0x251a is not a new master's");
        // d refers to the run being replaced; that works because the right side is complete before
        // it is assigned.
        r->data = d.substr(0, 2) + name_str + d.substr(s, 6) + V.tid + p32(V.shown) + d.substr(s + 22, 6) + V.tid + d.substr(s + 40);
    }
    {
        Raw* r = raw_at(b210b, 0, "0x210b");
        const Bytes& d = r->data;
        const auto [nm, s] = pstr(d, 4);
        need(nm == tname && b210b->parts.size() == 1 && d.size() == s + 32 && d.compare(s + 4, 12, ttid) == 0,
             what + ": 0x210b is not the track's");
        // Here the name follows four bytes and the id four more after it; the sixteen bytes behind
        // the id are kept.
        r->data = d.substr(0, 4) + name_str + d.substr(s, 4) + V.tid + d.substr(s + 16);
    }
    // Taken after the strip's shape is known but before its runs change. The pointers stay good
    // below, since only data is replaced and no part is moved.
    StripParts sp = strip_parts(strip, what);
    {
        Raw* r0 = raw_at(sp.b2619, 0, "0x2619");
        const Bytes nm = pstr(r0->data, 0).first;
        need(nm == tname, cfmt("%s: 0x2619 holds the name %s", w, repr(nm).c_str()));
        std::size_t ids = 0;
        for (const auto& p : sp.b2619->parts)
            if (p.is_raw()) ids += common::count_of(p.raw()->data, ttid);
        // Counted before anything is replaced, so a template with an id more or fewer is refused
        // rather than half changed. Only runs lying directly in 0x2619 are searched.
        need(ids == 3, cfmt("%s: the track id occurs %zu times in 0x2619, expected 3", w, ids));
        // The old string is its four length bytes and the name: for a name of 8 bytes, 12 bytes
        // are cut away and the rest kept.
        r0->data = name_str + r0->data.substr(4 + tname.size());
        for (auto& p : sp.b2619->parts)
            if (p.is_raw()) p.raw()->data = common::replace_all(p.raw()->data, ttid, V.tid);
    }
    need(sp.chan->data.size() == 4 && static_cast<unsigned char>(sp.chan->data[0]) == static_cast<unsigned>(width - 1),
         cfmt("%s: byte 0 of the run after 0x102d is not %d", w, width - 1));
    // The template's GUIDs are noted before they are overwritten, for the search at the end.
    std::vector<Bytes> tguids;
    {
        const Bytes& d = sp.last->data;
        for (int k = 0; k < SLOTS; ++k) tguids.push_back(d.substr(GUID_AT + 2 + 16 * k, 16));
        Bytes counters, guids;
        for (auto c : V.counters) counters += p32(c);
        for (const auto& g : V.guids) guids += g;
        // Counters and GUIDs are replaced where they stand, and the bytes between, with the second
        // slot count, are kept. V must bring SLOTS counters and SLOTS GUIDs of 16 bytes, or the
        // run would no longer be 279 bytes long.
        sp.last->data = d.substr(0, COUNTERS_AT) + counters +
                        d.substr(COUNTERS_AT + 4 * SLOTS, GUID_AT + 2 - (COUNTERS_AT + 4 * SLOTS)) + guids +
                        d.substr(GUID_AT + 2 + 16 * SLOTS);
    }
    {
        const Bytes& r = sp.r1029->data;
        // Finding 0 in all four places confirms that these offsets are the fader's before a level
        // is written there.
        need(i32(r, 1) == 0 && i32(r, 87) == 0 && i32(r, 74) == 0 && i16(sp.lane->data, 26) == 0,
             what + ": the template's master is not at 0 dB in the four places");
        // The first place is capped and the second takes the excess. With the cap at +6.0 dB, +8.5
        // dB is written as 60, 25, 85 and 85; a level of -12.0 dB as -120, 0, -120 and -120.
        const int low = std::min(V.vol, FIRST_PLACE_TOP);
        sp.r1029->data = r.substr(0, 1) + s32(low) + r.substr(5, 69) + s32(V.vol - low) + r.substr(78, 9) + s32(V.vol) + r.substr(91);
        sp.lane->data = sp.lane->data.substr(0, 26) + s16(V.vol) + sp.lane->data.substr(28);
    }
    // Position and flags: the track's place counted from 1, then both shown flags set, whatever
    // the template had.
    sp.idx->data = p32(V.idx210);
    sp.f1->data[0] = '\x01';
    sp.f2->data = sp.f2->data.substr(0, 4) + p32(1);
    {
        Raw* r = raw_at(b2589, 0, "0x2589");
        need(r->data.size() >= 4 && u16(r->data, 2) == 1, what + ": 0x2589 is not a shown track's");
        // V.n is the number of tracks already there, so it is the new track's position counted
        // from 0.
        r->data = p16(V.n) + r->data.substr(2);
    }
    // Written out whole so that a leftover id or GUID is found even in a place that the steps
    // above do not know.
    Bytes all = new_entry;
    for (const auto& b : blocks) all += A2::emit(*b);
    need(all.find(ttid) == Bytes::npos, "the template's own track id is still in the new track");
    for (const auto& g : tguids) need(all.find(g) == Bytes::npos, "the template's own GUID is still in the new track");
    // The parts point into blocks, and stay usable for as long as those blocks live, whoever owns
    // them.
    return {std::move(new_entry), sp};
}

// ---- the adder ----------------------------------------------------------------------------------

namespace {

// Does the whole edit on the tree in place. Refusals can come after the first change, so a caller
// that keeps the tree must restore it when this throws.
Info add_checked(Tree& tree, BytesView plain, BytesView raw_in, const Bytes& new_name, int width, int vol) {
    Info info;
    info.name = new_name;
    info.width = width;
    info.vol = vol;
    // Taken before anything is joined; check_out later expects this number plus blocks_added.
    info.blocks_in = tree.nblocks;
    std::optional<AT::Small> read;
    {
        // The two switches last only for this inner block, so they cover the reading and nothing
        // after it; read is an optional so that the result can outlive them.
        AT::Switch aux(AT::AUX_OK), hidden(AT::HIDDEN_OK);
        read.emplace(tree, plain);
    }
    AT::Small& S = *read;
    const int n = S.n;
    info.n = n;
    for (const auto& t : S.tracks) need(t.name != new_name, cfmt("IN already has a track named %s", repr(new_name).c_str()));
    // The shown number is written as a single byte in the name-list entry, so there may be 255
    // tracks at most: 254 can take a master, 255 cannot.
    need(!new_name.empty() && new_name.size() < 256 && n + 1 < 256, "name length or track count out of range");
    info.tid = A2::new_ids2(tree, plain).first;
    // The seed is the digest of the input with a fixed word and the name, so it is the same for
    // the same file and name.
    info.guids = addtrack::fresh_guids(common::sha256(raw_in) + "master" + new_name, plain);

    Values V;
    // Has to come before rewrite, which writes the returned counters into the new strip.
    V.counters = AT::renumber_counters(S, info.changed);
    V.name = new_name;
    V.tid = info.tid;
    // Starts at 1 for the master itself. The byte third from the end of an entry is its shown
    // flag, at q + 18 of q + 21 in rewrite's terms; three tracks with one hidden give 3.
    V.shown = 1;
    for (const auto& t : S.tracks) V.shown += t.entry[t.entry.size() - 3] != 0;
    // The same position in two forms: with four tracks present, 5 here and 4 in V.n.
    V.idx210 = static_cast<std::uint32_t>(n + 1);
    V.n = static_cast<unsigned>(n);
    V.guids = info.guids;
    V.vol = vol;

    Template T = template_(width);
    info.templ = T.source;
    auto [entry, ns] = rewrite(T.entry, T.blocks, width, V, "template (" + T.source + ")");
    // Kept as plain pointers because the joins below move the blocks out of T.blocks, while the
    // index still needs to know them.
    Block* a1 = T.blocks[0].get();
    Block* a2 = T.blocks[1].get();
    Block* strip = T.blocks[3].get();

    // Tested before the joins, while the strip is still apart from the session.
    AT::check_output_paths(S, strip);
    // Must precede the joins, which leave T.blocks holding empty pointers. Nested blocks are
    // counted too.
    for (const auto& b : T.blocks) info.blocks_added += static_cast<int>(descend_all(b.get()).size());

    // Modelled before the new blocks go in, so it describes the tracks that were there;
    // new_track_index then works the new one in.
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
    // Last of all, once every block is in its place in the tree.
    addtrack::index_install(tree, index.out);
    info.changed.push_back(cfmt("offset index: %zu -> %zu entries", entries_in, index.out.size()));
    return info;
}

// BOTTOM passes by itself, whether or not it lies between LOWEST and HIGHEST.
void need_fader(int vol) {
    need(vol == BOTTOM || (vol >= LOWEST && vol <= HIGHEST), cfmt("a fader of %d tenths of a dB", vol));
}

}  // namespace

std::pair<Bytes, Info> add_master(const Bytes& raw_in, const Bytes& new_name, int width, int vol) {
    // Refuses a bad level before the work of opening the session.
    need_fader(vol);
    sessiontool::Opened o = sessiontool::open_checked(raw_in, true);
    Info info = add_checked(*o.tree, o.plain, raw_in, new_name, width, vol);
    ptxtree::Findings findings;
    return {ptxtree::scramble(o.tree->serialize(&findings)), std::move(info)};
}

// The same edit on a session held in memory; it either succeeds and updates s through rewrite or
// throws with the tree built anew.
Info add_master(ptxtree::Held& s, const Bytes& new_name, int width, int vol) {
    need_fader(vol);
    try {
        Tree& tree = *s.tree;
        sessiontool::held_checked(tree);
        Info info = add_checked(tree, s.plain, s.raw, new_name, width, vol);
        ptxtree::rewrite(s);
        return info;
    } catch (...) {
        // The edit changes the tree in place, so a failure can leave it half done. Parsing s.plain
        // again drops those changes; block pointers taken from the former tree do not belong to
        // the new one.
        s.tree = std::make_shared<Tree>(s.plain);
        throw;
    }
}

// ---- the reader ---------------------------------------------------------------------------------

std::optional<Master> read_master(const ptxtree::Tree& tree) {
    // Gives nothing when there are no strips or the last one is not a master. A master of an
    // unknown shape is a Refuse instead, so the two cases can be told apart.
    const std::vector<Block*> strips = addtrack::one_top(tree, 0x2624)->blocks();
    if (strips.empty() || strips.back()->ctype != 0x261d) return std::nullopt;
    const StripParts sp = strip_parts(strips.back(), "the last track");
    Master m{pstr(raw_at(sp.b2619, 0, "0x2619")->data, 0).first, 0};
    const Bytes& r = sp.r1029->data;
    const int lo = i32(r, 1), hi = i32(r, 74), both = i32(r, 87), lane = i16(sp.lane->data, 26);
    // The inverse of what rewrite stores: 60 and 25 must add up to the 85 in each of the other two
    // places. Any disagreement is refused, since there would be no telling which value holds.
    need(both == lane && both == lo + hi, cfmt("the master's fader places hold %d, %d, %d and %d", lo, hi, both, lane));
    m.fader = both;
    return m;
}

std::optional<Master> read_master(const Bytes& raw) {
    const Tree tree(ptxtree::unscramble(raw));
    return read_master(tree);
}

// ---- the command --------------------------------------------------------------------------------

VolArg parse_vol(const std::string& text) {
    // Turns dB text into tenths: -6.3 gives -63. On failure error is filled and tenths is 0, so
    // error must be looked at first. Whether the level is allowed is left to need_fader.
    const std::string shown = common::repr_text(text);
    const char* s = text.c_str();
    char* end = nullptr;
    const double f = std::strtod(s, &end);
    bool number = end != s;
    // Spaces after the number are accepted; any other trailing character, as in 3dB, makes it no
    // number.
    for (const char* p = end; number && *p; ++p) number = std::isspace(static_cast<unsigned char>(*p)) != 0;
    if (!number || !std::isfinite(f)) return {0, "not a number of dB: " + shown};
    const double r = std::round(10 * f);
    // 10 * -6.3 need not be exact in binary, hence the tolerance, while 0.25 gives 2.5, is half a
    // tenth off and is refused. The size limit keeps the cast to int within range.
    if (std::fabs(10 * f - r) > 1e-06 || std::fabs(r) > 1e6) return {0, "a fader in tenths of a dB: " + shown};
    return {static_cast<int>(r), ""};
}

// tree must be the parse of back, the bytes read from disk; info carries what the edit meant to
// do.
std::vector<Check> check_out(Tree& tree, const Bytes& back, const Bytes& written, const Info& info) {
    std::vector<Check> all = addtrack::container_checks(tree, back, written, info.blocks_in, info.blocks_added);
    // Five of the container results are used; the one at index 3 is left out.
    std::vector<Check> checks{all[0], all[1], all[2], all[4], all[5]};
    {
        std::vector<std::string> needles{info.tid};
        needles.insert(needles.end(), info.guids.begin(), info.guids.end());
        std::vector<std::size_t> want(needles.size(), 1);
        // 1 in the name list, 2 in each of the two 0x251a, 1 in 0x210b and 3 in the strip. The
        // other needles are GUIDs and keep their 1.
        want[0] = 9;
        checks.emplace_back("the new track id occurs in OUT (name list, two 0x251a twice, 0x210b, strip three times) and each new "
                            "GUID once",
                            common::counts_of(ptxtree::unscramble(back), needles) == want);
    }
    std::vector<int> kinds;
    for (Block* top : tree.top_blocks())
        if (top->ctype == 0x2624)
            for (Block* b : top->blocks()) kinds.push_back(b->ctype);
    // The length is compared first; it is at least 1, so back() and end() - 1 are valid when they
    // are reached.
    const bool in_order = kinds.size() == static_cast<std::size_t>(info.n) + 1 && kinds.back() == 0x261d &&
                          std::all_of(kinds.begin(), kinds.end() - 1, [](int c) { return c == 0x261c || c == 0x261e; });
    checks.emplace_back(cfmt("OUT's strips: %d audio (0x261c), then the master (0x261d) last", info.n), in_order);
    bool reads = false;
    // A Refuse here becomes a failed check, so the account can still be printed with the other
    // results.
    try {
        const auto m = read_master(tree);
        reads = m && m->name == info.name && m->fader == info.vol;
    } catch (const Refuse&) {
    }
    checks.emplace_back(cfmt("OUT's last track reads back as the master %s at %+.1f dB", common::repr_text(info.name).c_str(),
                             info.vol / 10.0),
                        reads);
    return checks;
}

namespace {

const char* const HELP =
    "addmaster -- a stereo MASTER FADER track added to a session of audio tracks, by writing the session file "
    "(sorvant spike, twenty-fourth rung, 8 Oct 2026). addaux for a master: the same edit of the session's lists, another "
    "strip.\n"
    "\n"
    "  addmaster IN.zud OUT.zud NAME [--vol DB] [--manifest FILE]\n"
    "  addmaster --read FILE.zud\n"
    "\n"
    "IN is a session of audio tracks, optionally followed by aux tracks, or a session of no track at all (what\n"
    "addtracks reads and writes). The master becomes its LAST track, on the output path Pro Tools put a new master\n"
    "on (the session's main output). --vol sets its fader, in tenths of a dB, -144.0 for the bottom, at most +12.0.\n"
    "\n"
    "What a master adds to a session is what an aux track adds (no playlist lane 0x1052, no channel record\n"
    "0x1014): a name-list entry of kind 5 and its two 0x251a, a 0x210b, a 0x2589, and the master strip 0x261d,\n"
    "whose one 0x260d is its main output (no send slot). The fader stands in four places of that 0x260d: the\n"
    "i32 at +1 of its 0x1029 run (at most +6.0 dB), the i32 at +74 (the rest above +6.0 dB), the i32 at +87\n"
    "and the i16 at +26 of its first 0x260a, the volume lane.\n"
    "\n"
    "Refused: an IN that is not audio tracks (then aux tracks); a name IN holds; a template whose output path IN's\n"
    "I/O setup does not declare; a fader outside -144.0 to +12.0 dB or finer than a tenth. A session with a master\n"
    "in it is no longer one addtracks, addclips, setmix or setstrip take: make the master LAST.\n"
    "\n";

// Not derived from std::exception, so main can tell a failed check from other errors and report
// that the file was removed.
struct CheckFailed {};

}  // namespace

// Returns 0 when done, 1 for a refusal or failure and 2 for a wrong command line. argv_in[0] is
// the program's name and is skipped.
int main(const std::vector<std::string>& argv_in) {
    if (argv_in.size() == 3 && argv_in[1] == "--read") {
        try {
            const auto m = read_master(common::read_file(argv_in[2]));
            if (m)
                std::cout << "master " << common::repr_text(common::utf8_lenient(m->name)) << ", fader "
                          << cfmt("%+.1f dB", m->fader / 10.0) << "\n";
            else
                std::cout << "no master fader as the last track\n";
            // A readable file without a master last is still a successful reading.
            return 0;
        } catch (const Refuse& r) {
            std::cout << "REFUSED: " << r.what() << "\n";
        } catch (const ptxtree::ZudError& e) {
            std::cout << "REFUSED: FILE is not a session file that can be read: " << e.what() << "\n";
        } catch (const std::system_error& e) {
            std::cout << "REFUSED: cannot read " << argv_in[2] << ": " << e.code().message() << "\n";
        }
        return 1;
    }
    // A copy, because the --vol pair is cut out before command_args sees the list.
    std::vector<std::string> argv = argv_in;
    int vol = 0;
    if (auto it = std::find(argv.begin() + (argv.empty() ? 0 : 1), argv.end(), "--vol"); it != argv.end()) {
        if (it + 1 == argv.end()) {
            std::cout << "--vol names no value\n";
            return 2;
        }
        // Only the form of the number is settled here: 200 parses to 2000 tenths and is refused
        // later by add_master, with exit code 1 instead of 2.
        const VolArg v = parse_vol(*(it + 1));
        if (!v.error.empty()) {
            std::cout << v.error << "\n";
            return 2;
        }
        vol = v.tenths;
        // Both words go, so that the value is not counted among the three positional arguments.
        // Only the first --vol is handled.
        argv.erase(it, it + 2);
    }
    const auto args = sessiontool::command_args(argv);
    if (!args || args->pos.size() != 3) {
        std::cout << HELP;
        return 2;
    }
    const std::string& src = args->pos[0];
    const std::string& dst = args->pos[1];
    const std::string& name = args->pos[2];
    // Compares the paths before any file is read or written.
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
    if (!common::is_valid_utf8(name)) return refused("the name " + common::repr_text(name) + " cannot be encoded as UTF-8");
    std::pair<Bytes, Info> done;
    try {
        done = add_master(raw, name, 2, vol);
    } catch (const Refuse& r) {
        return refused(r.what());
    } catch (const ptxtree::ZudError& e) {
        return refused(std::string("IN is not a session file that can be read: ") + e.what());
    }
    const Info& info = done.second;
    try {
        // The callback works on the bytes read back from dst and parses them again, so the checks
        // do not lean on the tree that was edited.
        sessiontool::write_checked(dst, done.first, [&](const Bytes& back) {
            Tree t2(ptxtree::unscramble(back));
            const std::vector<Check> checks = check_out(t2, back, done.first, info);
            std::vector<std::string> L{"sorvant spike, twenty-fourth rung: a master fader track added by writing the file",
                                       "NOT opened in Pro Tools by this tool. Checked by re-parsing only.",
                                       "",
                                       cfmt("source   %s (%zu bytes, %d blocks)", src.c_str(), raw.size(), info.blocks_in),
                                       cfmt("written  %s (%zu bytes, %d blocks), sha256 %s", dst.c_str(), back.size(), t2.nblocks,
                                            ptxtree::sha(back).c_str()),
                                       "",
                                       cfmt("ADDED: master fader track %d %s, stereo, fader %+.1f dB, from the template (%s)",
                                            info.n + 1, common::repr_text(name).c_str(), vol / 10.0, info.templ.c_str()),
                                       "  track id " + common::hex(info.tid) + "  INVENTED (the newest save id's clock, the next counter)",
                                       "  ten GUIDs  INVENTED (version 4, from a hash): " + common::hex(info.guids.at(0)) + " ...",
                                       "",
                                       "CHANGED IN PLACE"};
            for (const auto& c : info.changed) L.push_back("  " + c);
            L.push_back("");
            L.push_back("CHECKS ON THE WRITTEN FILE (read back from disk, parsed afresh)");
            bool ok = true;
            // Every check is listed before the outcome is judged, so the account shows all
            // failures and not just the first.
            for (const auto& [sentence, passed] : checks) {
                L.push_back("  " + std::string(passed ? "ok  " : "FAIL") + "  " + sentence);
                ok = ok && passed;
            }
            sessiontool::print_account(L, args->manifest);
            // Thrown only after the account is printed; leaving the callback by an exception is
            // how write_checked learns of the failure.
            if (!ok) throw CheckFailed{};
        });
    } catch (const CheckFailed&) {
        std::cout << "A CHECK FAILED: the written file was removed.\n";
        return 1;
    } catch (const std::exception& e) {
        std::cout << "Error: " << e.what() << "\nNo file written.\n";
        return 1;
    }
    return 0;
}

}  // namespace addmaster
