/*
 * Turns a template, a name-list entry and five blocks, into a new track of a session. decode
 * unpacks and checks the template, and rewrite puts the new track's name, id, counters and GUIDs
 * in place of the template's. add works out those values from the session, gets finished blocks
 * from the caller's make, and joins them to the tree and its offset index. A Pass lets several
 * adds share the track rows, the index model and the id scan. common_checks tests the written file
 * once it is read back.
 */
#include "sorvant/writers/tracks/templatetrack.hpp"

#include <optional>

#include "common/digest.hpp"
#include "common/text.hpp"
#include "container/blocks_names.hpp"
#include "container/blocks_session.hpp"
#include "sorvant/writers/tracks/addtracks.hpp"

namespace templatetrack {

using namespace blocks::names;
using templatelib::NEW_ID;
namespace A2 = addtrack2;
namespace AT = addtracks;

// The order of the five blocks matters, since rewrite and add pick them by position. The size is
// compared first and the loop stops once five_blocks is false, so no block past the end is read.
Template decode(const A2::TemplateData& data, const Kind& k, const std::string& noun) {
    Template t{{}, A2::decode_blocks(data), std::string(data.source)};
    const int want[] = {0x251a, 0x251a, 0x210b, k.strip, 0x2589};
    bool five_blocks = t.blocks.size() == std::size(want);
    for (std::size_t i = 0; five_blocks && i < std::size(want); ++i) five_blocks = t.blocks[i]->ctype == want[i];
    need(five_blocks, "the template is not the five blocks of " + noun);
    t.entry = A2::unpack(data.entry);
    return t;
}

// Null when node is the last part. The pointer goes into b->parts itself, so don't keep it across
// adding or removing parts.
const ptxtree::Part* part_after(const Block* b, const void* node) {
    const std::size_t i = blocks::part_index(b, node);
    return i + 1 < b->parts.size() ? &b->parts[i + 1] : nullptr;
}

// Finds the places rewrite changes and refuses any other shape. The result points into the strip
// and is good only while the strip's blocks live.
StripParts strip_parts(Block* strip, const std::string& what, const Kind& k) {
    const char* w = what.c_str();
    const auto& sp = strip->parts;
    need(sp.size() == 2 && sp[0].is_block() && sp[0].block()->ctype == 0x261b && sp[1].is_block() && sp[1].block()->ctype == k.tail,
         what + cfmt(": the strip is not 0x261b, 0x%04x", static_cast<unsigned>(k.tail)));
    StripParts s;
    s.b261b = sp[0].block();
    need(!s.b261b->parts.empty() && s.b261b->parts[0].is_block() && s.b261b->parts[0].block()->ctype == 0x102d,
         what + ": no 0x102d first");
    const auto k2619 = kids(s.b261b->parts[0].block(), 0x2619);
    need(k2619.size() == 1, cfmt("%s: %zu 0x2619", w, k2619.size()));
    s.b2619 = k2619[0];
    s.chan = raw_at(s.b261b, 1, "0x261b width run");
    s.last = k.outputs(s.b261b, what);
    const auto k2627 = kids(s.b261b, 0x2627);
    need(k2627.size() == 1, cfmt("%s: %zu 0x2627", w, k2627.size()));
    s.b2627 = k2627[0];
    const auto k200a = kids(sp[1].block(), 0x200a);
    need(k200a.size() == 1 && kids(k200a[0], 0x2015).size() == 1, what + ": no single 0x200a > 0x2015");
    Block* b2015 = kids(k200a[0], 0x2015)[0];
    s.f1 = raw_at(b2015, 1, "0x2015 flag run");
    {
        const ptxtree::Part& last = b2015->parts.back();
        const auto& d1 = s.f1->data;
        // rewrite sets byte 0 of the long run and the second u32 of the short one to 1, so each
        // must be 0 or 1 here. Without the cast, 0xff in a signed char would be -1 and pass.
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
    return s;
}

// Changes the blocks in place but returns a new entry. Checks and changes alternate, so blocks
// left by a refusal are partly rewritten and must not be used. V.tid must be 12 bytes, with SLOTS
// counters and SLOTS GUIDs of 16 bytes, or the runs change length.
std::pair<Bytes, StripParts> rewrite(const Bytes& entry, const A2::Blocks& blocks, int width, const Values& V,
                                     const std::string& what, const Kind& k, const std::function<void(const StripParts&)>& own) {
    const char* w = what.c_str();
    need(entry.size() >= 2 && u16(entry, 0) == k.entry_kind, what + ": the name-list entry is not " + k.track_is);
    const auto [tname, q] = pstr(entry, 2);
    // q is the offset after the name. For 'Dry', 2 kind bytes, 4 of length and 3 of name give q =
    // 9 and a size of 30: width less one at 9, zeros from 11, the id at 15 to 26, the shown flag
    // at 27, two last bytes.
    need(entry.size() == q + 21 && entry.compare(q, 6, p16(width - 1) + Bytes(4, '\0')) == 0 &&
             entry.compare(q + 6, 4, NEW_ID) == 0,
         cfmt("%s: not the entry of a %d-channel %s made by Pro Tools 2026", w, width, k.made.c_str()));
    const Bytes ttid = entry.substr(q + 6, 12);
    const Bytes name_str = mkstr(V.name);
    Bytes new_entry = entry.substr(0, 2) + name_str + entry.substr(q, 6) + V.tid + Bytes(1, static_cast<char>(V.shown)) +
                      entry.substr(q + 19);

    Block* b210b = blocks.at(2).get();
    Block* strip = blocks.at(3).get();
    Block* b2589 = blocks.at(4).get();
    for (Block* a : {blocks.at(0).get(), blocks.at(1).get()}) {
        Raw* r = raw_at(a, 0, "0x251a");
        const auto& d = r->data;
        std::size_t s = 0;
        need(u16(d, 0) == k.entry_kind && !blocks::misfit_251a(d, tname, ttid, std::nullopt, s), what + ": 0x251a is not " + k.new_251a);
        r->edit() = blocks::remade_251a(d, s, V.name, V.tid, V.shown);
    }
    {
        blocks::remake_210b(b210b, tname, ttid, V.name, V.tid, what);
    }
    StripParts sp = strip_parts(strip, what, k);
    {
        Raw* r0 = raw_at(sp.b2619, 0, "0x2619");
        const Bytes nm = pstr(r0->data, 0).first;
        need(nm == tname, cfmt("%s: 0x2619 holds the name %s", w, repr(nm).c_str()));
        std::size_t ids = 0;
        for (const auto& p : sp.b2619->parts)
            if (p.is_raw()) ids += common::count_of(p.raw()->data, ttid);
        // common_checks counts on these three copies when it expects nine ids in the file.
        need(ids == 3, cfmt("%s: the track id occurs %zu times in 0x2619, expected 3", w, ids));
        r0->edit() = name_str + r0->data.substr(4 + tname.size());
        for (auto& p : sp.b2619->parts)
            if (p.is_raw()) p.raw()->edit() = common::replace_all(p.raw()->data, ttid, V.tid);
    }
    need(sp.chan->data.size() == 4 && static_cast<unsigned char>(sp.chan->data[0]) == static_cast<unsigned>(width - 1),
         cfmt("%s: byte 0 of the run after 0x102d is not %d", w, width - 1));
    // Kept from before the overwrite, for the search at the end.
    std::vector<Bytes> tguids;
    {
        const auto& d = sp.last->data;
        // Bytes before, between and after the two tables are kept. The counters must end no later
        // than g0, or g0 - c1 wraps round.
        const std::size_t c0 = k.counters_at, c1 = c0 + 4 * SLOTS, g0 = k.guid_at + 2, g1 = g0 + 16 * SLOTS;
        for (int i = 0; i < SLOTS; ++i) tguids.push_back(d.substr(g0 + 16 * static_cast<std::size_t>(i), 16));
        Bytes counters, guids;
        for (auto c : V.counters) counters += p32(c);
        for (const auto& g : V.guids) guids += g;
        sp.last->edit() = d.substr(0, c0) + counters + d.substr(c1, g0 - c1) + guids + d.substr(g1);
    }
    // Runs before the next three lines, which overwrite whatever it puts in those places, and
    // before the final search, which covers its changes too.
    if (own) own(sp);
    sp.idx->edit() = p32(V.idx210);
    sp.f1->edit()[0] = '\x01';
    sp.f2->edit() = sp.f2->data.substr(0, 4) + p32(1);
    {
        Raw* r = raw_at(b2589, 0, "0x2589");
        need(r->data.size() >= 4 && u16(r->data, 2) == 1, what + ": 0x2589 is not a shown track's");
        r->edit() = p16(V.n) + r->data.substr(2);
    }
    Bytes all = new_entry;
    for (const auto& b : blocks) all += A2::emit(*b);
    // Catches a copy of the old id in a place that no step above rewrites.
    need(all.find(ttid) == Bytes::npos, "the template's own track id is still in the new track");
    for (const auto& g : tguids) need(all.find(g) == Bytes::npos, "the template's own GUID is still in the new track");
    return {std::move(new_entry), sp};
}

// The returned function holds this and a view of plain, so both must outlive it. For the same a
// and b, plain is scanned once and later calls scan just the pieces added since; a new pair starts
// again from plain. The scan is keyed by a and b alone, so one Pass must keep to one plain.
templatelib::CountIds Pass::count(BytesView plain) {
    return [this, plain](std::uint32_t a, std::uint32_t b) {
        // The newest save id, which the added tracks leave as it was, is asked for each time.
        if (!scan_ || a != a_ || b != b_) {
            scan_.emplace(a, b);
            a_ = a;
            b_ = b;
            scan_->scan(plain);
            scanned_ = 0;
        }
        for (; scanned_ < unwritten_.size(); ++scanned_) scan_->scan(unwritten_[scanned_]);
        return scan_->counts();
    };
}

Added add(ptxtree::Tree& tree, BytesView plain, const common::DigestOf& raw_in, const Bytes& new_name, const Kind& k,
          const std::function<Made(const Values&)>& make, bool renumbered, Pass* pass) {
    Added info;
    info.blocks_in = tree.nblocks;
    const trackrows::ReadSwitches switches{.hidden_ok = true, .aux_ok = true};
    std::optional<AT::Small> read;
    // S refers to the local read or to the rows kept in the pass, which its first add fills and
    // later ones reuse.
    AT::Small& S = !pass ? read.emplace(tree, plain, switches) : pass->rows ? *pass->rows : pass->rows.emplace(tree, plain, switches);
    const int n = S.n;
    info.n = n;
    for (const auto& t : S.tracks)
        need(t.name != new_name, [&] { return cfmt("IN already has a track named %s", repr(new_name).c_str()); });
    need(!new_name.empty() && new_name.size() < 256 && n + 1 < 256, "name length or track count out of range");
    // plain lacks the tracks a pass has already joined, so the id and GUID searches are also given
    // their bytes.
    info.tid = pass ? A2::new_ids2(tree, plain, pass->count(plain)).first : A2::new_ids2(tree, plain).first;
    const Bytes seed = raw_in.get() + k.salt + new_name;
    info.guids = pass ? blocks::fresh_guids(seed, plain, pass->unwritten()) : blocks::fresh_guids(seed, plain);

    Values V;
    V.counters = AT::renumber_counters(S, info.changed);
    V.name = new_name;
    V.tid = info.tid;
    V.shown = 1;
    // The third byte from the end of an entry is its shown flag. With three tracks, one hidden,
    // V.shown is 3, idx210 is 4 and V.n is 3.
    for (const auto& t : S.tracks) V.shown += t.entry[t.entry.size() - 3] != 0;
    V.idx210 = static_cast<std::uint32_t>(n + 1);
    V.n = static_cast<unsigned>(n);
    V.guids = info.guids;

    Made T = make(V);
    info.templ = T.source;
    // Plain pointers are taken now because the joins below move the owners out of T.blocks; the
    // index and the rows still need them.
    Block* a1 = T.blocks[0].get();
    Block* a2 = T.blocks[1].get();
    Block* b210b = T.blocks[2].get();
    Block* strip = T.blocks[3].get();
    Block* b2589 = T.blocks[4].get();

    AT::check_output_paths(S, strip);
    // Counted before the move, which leaves T.blocks empty-handed.
    for (const auto& b : T.blocks) info.blocks_added += static_cast<int>(descend_all(b.get()).size());

    if (pass) {
        Bytes joined = T.entry;
        for (const auto& b : T.blocks) templatelib::emit_into(*b, joined);
        pass->joined(std::move(joined));
    }
    // The tracks of a pass before this one left the index model uninstalled.
    blocks::Model entries = pass && pass->model ? std::move(*pass->model) : blocks::index_model(tree);
    // Moving the model out leaves the optional set, so it is cleared lest a later add take the
    // emptied model for a real one.
    if (pass) pass->model.reset();
    AT::join_name_list(S, T.entry, std::move(T.blocks[0]), std::move(T.blocks[1]), info.changed);
    AT::join_rest(S, std::move(T.blocks[2]), std::move(T.blocks[3]), std::move(T.blocks[4]), "", info.changed);

    const std::size_t entries_in = entries.size();
    AT::NewIndex t;
    t.a1 = a1;
    t.a2 = a2;
    t.strip = strip;
    t.b261b = T.places.b261b;
    t.b2627 = T.places.b2627;
    AT::IndexPass index = AT::new_track_index(entries, S, t);
    if (renumbered)
        info.changed.push_back(cfmt("offset index: %d entries that hang off track %d's number renumbered", index.renumbered, n));
    info.changed.push_back(cfmt("offset index: %zu -> %zu entries", entries_in, index.out.size()));
    if (pass) {
        // The index is not installed in the tree here; that remains to be done from pass->model
        // after the last add.
        pass->model = std::move(index.out);
        S.joined({T.entry, a1, a2, nullptr, {}, b210b, strip, b2589});
    } else {
        blocks::index_install(tree, index.out);
    }
    return info;
}

std::vector<blocks::Check> common_checks(ptxtree::Tree& tree, const Bytes& back, const Bytes& written, const Added& a) {
    std::vector<blocks::Check> all = blocks::container_checks(tree, back, written, a.blocks_in, a.blocks_added);
    std::vector<blocks::Check> checks{all[0], all[1], all[2], all[4], all[5]};
    std::vector<std::string> needles{a.tid};
    needles.insert(needles.end(), a.guids.begin(), a.guids.end());
    std::vector<std::size_t> want(needles.size(), 1);
    // One in the name list, two in each 0x251a, one in 0x210b and three in the strip: 1 + 4 + 1 +
    // 3 = 9.
    want[0] = 9;
    checks.emplace_back("the new track id occurs in OUT (name list, two 0x251a twice, 0x210b, strip three times) and each new "
                        "GUID once",
                        common::counts_of(ptxtree::unscramble(back), needles) == want);
    return checks;
}

}  // namespace templatetrack
