/*
 * Adds empty alternate playlists to audio tracks of a session, and lists the playlists that tracks
 * already have. An edit goes one way whoever calls it: the tracks and their strips are read,
 * edit() checks the counts, draws ids, builds the new blocks, puts them in the tree and brings the
 * offset index up to date, and the strips' lists are then read back. One add_alts works from file
 * bytes to file bytes, the other on a held session that it rewrites, and run_unwritten changes the
 * tree alone. Between runs on one held session a Carried keeps the index model and the track
 * lists, which are taken up again only where they still match the tree.
 */
#include "sorvant/writers/clips/addalts.hpp"

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <system_error>

#include "common/files.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "container/blockcodes.hpp"
#include "container/blocks_names.hpp"
#include "container/blocks_session.hpp"
#include "sorvant/session/templatelib.hpp"
#include "sorvant/session/trackrows.hpp"
#include "sorvant/session/sessiontool.hpp"

namespace addalts {

using namespace blocks::names;
using ptxtree::Block;
using ptxtree::Part;
using ptxtree::Raw;
using ptxtree::Tree;

namespace {

std::string numbers_text(const std::vector<std::uint32_t>& v) {
    std::vector<std::string> s;
    for (auto n : v) s.push_back(std::to_string(n));
    return "[" + common::join(s, ", ") + "]";
}

// The name a block's first run begins with, as it stands there; `what` names the block where it
// has no run.
BytesView name_in(const Block* b, const char* what) {
    const Raw* r = !b->parts.empty() && b->parts[0].is_raw() ? b->parts[0].raw() : raw_at(b, 0, what);
    // The view looks into the run's own bytes, so it holds only while that run is left unedited;
    // name_of makes a copy.
    return blocks::pstr_view(r->data, 0).first;
}
Bytes name_of(const Block* b, const char* what) { return Bytes(name_in(b, what)); }

Part new_block(std::uint16_t btype, int ctype, Bytes run) {
    Part p = ptxtree::make_block(-1, btype, 0, ctype);
    p.block()->edit().push_back(ptxtree::make_raw(-1, run));
    return p;
}

bool holds_5a(BytesView b) { return b.find('\x5a') != BytesView::npos; }

}  // namespace

// Gives the smallest number not below c whose four low bytes hold no 0x5a. The bytes are tried
// from the top: the first 0x5a becomes 0x5b and what lies under it becomes zero, so 0x125a9977
// gives 0x125b0000 and 0x5a5a5a5a gives 0x5b000000. Bits above the low 32 are left as they are, so
// the caller can still see an overflow.
std::uint64_t past_5a(std::uint64_t c) {
    for (int i = 3; i >= 0; --i)
        if (((c >> (8 * i)) & 0xff) == 0x5a) {
            const std::uint64_t low = (std::uint64_t{1} << (8 * i)) - 1;
            c = (c & ~((std::uint64_t{0xff} << (8 * i)) | low)) | (std::uint64_t{0x5b} << (8 * i));
        }
    return c;
}

// ---- readers -----------------------------------------------------------------------------------

Lists lists(const Tree& tree, BytesView) {
    Lists S;
    S.tree = &tree;
    tracktable::Tracks t = tracktable::read_tracks(tree);
    S.tracks = std::move(t.tracks);
    S.strips = std::move(t.strips);
    // Tracks and strips are matched by place, tracks[j] with strips[j], in the reader and in the
    // edit; with unequal counts a track would be given another's strip.
    need(S.tracks.size() == S.strips.size(), cfmt("IN holds %zu tracks and %zu strips (a basic folder?): not taught",
                                                  S.tracks.size(), S.strips.size()));
    return S;
}

// Finds the playlist list of a strip, the run just before its one 0x200b. The `run` handed back
// points into the strip itself, so an edit through it changes the tree.
StripList strip_run(const Block& strip, const std::string& what) {
    std::vector<std::size_t> at;
    for (std::size_t k = 0; k < strip.parts.size(); ++k)
        if (strip.parts[k].is_block() && strip.parts[k].block()->ctype == 0x200b) at.push_back(k);
    need(at.size() == 1 && at[0] > 0 && strip.parts[at[0] - 1].is_raw(), what + ": no run before its 0x200b");
    Raw* run = strip.parts[at[0] - 1].raw();
    const auto& d = run->data;
    need(d.size() >= 8, cfmt("%s: the run before its 0x200b is %zu bytes", what.c_str(), d.size()));
    const std::size_t count = u16(d, 4);
    // Four bytes of place, two of count, four per number and two closing ff make 8 + 4 * count:
    // two playlists take 16 bytes. A count of zero is refused, which lets edit() read numbers[0]
    // without a test.
    need(count >= 1 && d.size() == 8 + 4 * count && d.compare(d.size() - 2, 2, "\xff\xff") == 0,
         cfmt("%s: its playlist list is not place, count, numbers, ff ff (%s)", what.c_str(), common::hex(d).c_str()));
    StripList s{run, u32(d, 0), {}};
    for (std::size_t k = 0; k < count; ++k) s.numbers.push_back(u32(d, static_cast<std::int64_t>(6 + 4 * k)));
    return s;
}

// Gives the places of a mono record's fields, counted from q, the end of its name: the number at q
// + 5, the id at q + 11 and the number's second copy at q + 30. With q = 8 these are 13, 19 and
// 38. Both copies must agree, since a caller that changes one has to change the other.
Mono1014 lay_1014(BytesView run, const std::string& what) {
    const blocks::Layout1014 l = blocks::layout_1014(run);
    const std::size_t q = l.q;
    need(l.nch == 1 && l.fits(1) && run[q] == 0 && run.substr(q + 11, 4) == NEW_ID,
         cfmt("%s: not a mono 0x1014 of the 2026 form (%s)", what.c_str(), common::hex(run).c_str()));
    need(u32(run, static_cast<std::int64_t>(q) + 5) == l.u32_chan(0), what + ": its two number fields disagree");
    return {l.name, q + 5, q + 11, q + 30};
}

std::vector<Bytes> fresh_ids(const Lists& S, BytesView plain, std::size_t k, const std::vector<BytesView>& also) {
    return fresh_ids(S, plain, k, templatelib::scanned(plain, also));
}

// Draws k ids that share their first eight bytes, NEW_ID and the clock half, and differ in the
// last four, a counter that goes up from the one new_ids2 proposes.
std::vector<Bytes> fresh_ids(const Lists& S, BytesView plain, std::size_t k, const templatelib::CountIds& count) {
    // The counters that ids of this clock half already hold anywhere in the file, as counted.
    std::function<bool(std::uint32_t)> present;
    // The wrapper around `count` keeps the `held` test of the counts handed over last, so that the
    // loop below can ask about each further counter without counting again.
    const Bytes tid = templatelib::new_ids2(*S.tree, plain, [&](std::uint32_t a, std::uint32_t b) {
                          templatelib::IdCounts c = count(a, b);
                          present = c.held;
                          return c;
                      }).first;
    const Bytes clock = tid.substr(4, 4);
    std::vector<Bytes> out;
    if (k == 0) return out;
    // A clock half holding 0x5a spoils every candidate.
    need(!holds_5a(clock), "the id counter would wrap");
    const Bytes prefix = NEW_ID + clock;
    // The counter runs in 64 bits so that going past 0xffffffff is seen and refused instead of
    // starting again at zero. From 0x59 with k = 3 and none of them held, the counters are 0x59,
    // 0x5b and 0x5c.
    for (std::uint64_t c = u32(tid, 8); out.size() < k; ++c) {
        c = past_5a(c);
        need(c <= 0xffffffffULL, "the id counter would wrap");
        if (present(static_cast<std::uint32_t>(c))) continue;
        out.push_back(prefix + p32(static_cast<std::int64_t>(c)));
    }
    return out;
}

std::vector<TrackPlaylists> read(BytesView raw) {
    const Bytes plain = ptxtree::unscramble(raw);
    const Tree tree(plain);
    return read(tree);
}

namespace {

// The playlists of read(tree); with `only`, of the tracks of those names alone, their clips not
// counted, and the tracks and strips those of `tracks` where given (the tree's, read before).
std::vector<TrackPlaylists> read_lists(const Tree& tree, const std::set<Bytes>* only, const Lists* tracks = nullptr) {
    std::optional<Lists> own;
    // Without `tracks` the lists are read here and kept in `own`, which lives as long as the
    // reference S does.
    const Lists& S = tracks ? *tracks : own.emplace(lists(tree, {}));
    const std::vector<Block*> k1014 = blocks::read_audio_list(tree).entries;
    // Without `only` every name is read; with it, those the asked strips list.
    std::vector<std::optional<Bytes>> names(k1014.size());
    // Names are read on first use and kept, so with `only` the records that the asked strips do
    // not list are left unread.
    auto name_at = [&](std::size_t k) -> const Bytes& {
        if (!names[k]) names[k] = name_of(k1014[k], "0x1014");
        return *names[k];
    };
    // The full read goes through the names up front, so a record whose name cannot be read is met
    // even where no strip lists it.
    if (!only)
        for (std::size_t k = 0; k < k1014.size(); ++k) name_at(k);
    std::map<Bytes, std::uint64_t> clips;
    // Counts are summed by name because the lanes of one playlist carry the same name: a stereo
    // playlist with 3 on each lane comes to 6.
    for (const Block* b : kids(one_top(tree, 0x1054), 0x1052)) {
        const auto& d = raw_at(b, 0, "0x1052")->data;
        const auto [name, q] = blocks::pstr_view(d, 0);
        if (q + 4 > d.size()) need(false, "0x1052 " + repr(name) + ": its clip count runs past its run");
        if (!only) clips[Bytes(name)] += u32(d, static_cast<std::int64_t>(q));
    }
    std::vector<TrackPlaylists> out;
    for (std::size_t j = 0; j < S.tracks.size(); ++j) {
        if (S.tracks[j].kind != 0 || (only && !only->count(S.tracks[j].name))) continue;
        std::optional<StripList> l;
        try {
            l = strip_run(*S.strips[j], "track " + repr(S.tracks[j].name));
        } catch (const Refuse&) {
            // A strip of another form leaves its track out of the result instead of ending the
            // read. In check_lists such a track then has no playlists, and the names asked for it
            // are refused as missing.
            continue;
        }
        TrackPlaylists t{S.tracks[j].name, {}};
        for (auto k : l->numbers) {
            if (k < k1014.size()) {
                const Bytes& name = name_at(k);
                auto c = clips.find(name);
                t.playlists.push_back({name, k, c == clips.end() ? 0 : c->second});
            } else {
                // A number past the last 0x1014 is still shown, with "?" for its name and no
                // clips.
                t.playlists.push_back({Bytes("?"), k, 0});
            }
        }
        out.push_back(std::move(t));
    }
    return out;
}

}  // namespace

std::vector<TrackPlaylists> read(const Tree& tree) { return read_lists(tree, nullptr); }

// ---- the writer -----------------------------------------------------------------------------------

namespace {

// Refuses unless the block's first part is a 4-byte count of its children of kind ctype that
// follow it directly and in order; `only` when nothing else may follow them.
void counts(const Block* b, int ctype, const std::vector<Block*>& k, bool only, const std::string& why) {
    // The edit puts new children at a place worked out from their count, and push_back puts a
    // 0x202c at the very end; both are right only if the children stand as this demands. The size
    // is tested first, so the loop below stays inside `parts`.
    bool ok = b->parts.size() >= 1 + k.size() && b->parts[0].is_raw() && b->parts[0].raw()->data.size() == 4 &&
              u32(b->parts[0].raw()->data, 0) == k.size() && (!only || b->parts.size() == 1 + k.size());
    for (std::size_t j = 0; ok && j < k.size(); ++j) ok = b->parts[1 + j].block() == k[j];
    need(ok, why);
}

// Needs a block that has passed counts(), which makes its first part a run of four bytes.
void set_count(Block* b, std::size_t n) { b->parts[0].raw()->edit() = p32(static_cast<std::int64_t>(n)); }

}  // namespace

namespace {

// The edit itself on the tree of the plain bytes, whose tracks and strips are S: the log and the
// number of blocks added.
std::pair<std::vector<std::string>, int> edit(Tree& tree, BytesView plain, const Lists& S, const std::vector<Ask>& asks,
                                              std::vector<Bytes>* made = nullptr, const templatelib::CountIds* count = nullptr,
                                              std::vector<const Block*>* blocks_made = nullptr,
                                              std::optional<Carried>* carried = nullptr) {

    Block* b1015 = one_top(tree, 0x1015);
    Block* b1054 = one_top(tree, 0x1054);
    Block* b202d = one_top(tree, 0x202d);
    raw_at(b1015, 0, "0x1015");
    raw_at(b1054, 0, "0x1054");
    raw_at(b202d, 0, "0x202d");
    const auto k1014 = kids(b1015, 0x1014), k1052 = kids(b1054, 0x1052), k202c = kids(b202d, 0x202c);
    counts(b1015, 0x1014, k1014, false, "0x1015 does not count its 0x1014");
    counts(b1054, 0x1052, k1052, false, "0x1054 does not count its 0x1052");
    counts(b202d, 0x202c, k202c, true, "0x202d does not count its 0x202c");
    // New lanes take the block type of the first lane.
    need(!k1052.empty() || asks.empty(), "0x1054 holds no 0x1052 to take the lanes' form from");

    // `seq` ends as the highest sequence number in use, so new entries go on from it, and `listed`
    // holds the record numbers, found at byte 12. entry_2c below writes the same form.
    std::uint32_t seq = 0;
    std::vector<std::uint32_t> listed;
    for (const Block* b : k202c) {
        need(b->parts.size() == 1 && b->parts[0].is_raw() && b->parts[0].raw()->data.size() == 32,
             "a 0x202c is not one run of 32 bytes");
        const auto& d = b->parts[0].raw()->data;
        seq = std::max(seq, u32(d, 0));
        listed.push_back(u32(d, 12));
    }
    auto is_listed = [&](std::uint32_t n) { return std::find(listed.begin(), listed.end(), n) != listed.end(); };
    std::vector<BytesView> names14;
    names14.reserve(k1014.size());
    for (const Block* b : k1014) names14.push_back(name_in(b, "0x1014"));
    // A name is taken by a playlist, a track or a name asked before it.
    std::vector<const Bytes*> asked;
    auto taken = [&](const Bytes& name) {
        return std::find(names14.begin(), names14.end(), name) != names14.end() ||
               std::any_of(S.tracks.begin(), S.tracks.end(), [&](const tracktable::TrackEntry& t) { return t.name == name; }) ||
               std::any_of(asked.begin(), asked.end(), [&](const Bytes* a) { return *a == name; });
    };

    std::size_t total = 0;
    for (const auto& a : asks) total += a.names.size();
    // An upper bound: each name takes one id for its 0x1014 and one for its 0x202c, and each ask
    // may take one more for the track's own playlist. Three names on one track draw 7 ids, of
    // which 6 are used if the own playlist needs no entry. take_id pops without a test, so a
    // further use of ids has to be added here.
    const std::size_t wanted = 2 * total + asks.size();
    std::vector<Bytes> ids = count ? fresh_ids(S, plain, wanted, *count) : fresh_ids(S, plain, wanted);
    auto take_id = [&] {
        Bytes id = std::move(ids.back());
        ids.pop_back();
        return id;
    };

    // A playlist's number is its place among the 0x1014, and a lane's number its place among the
    // 0x1052, so new ones start at the present counts. With 10 playlists and 14 lanes, a stereo
    // track's first alternate is number 10 with lanes 14 and 15, the next number 11 with lanes 16
    // and 17.
    std::uint32_t num = static_cast<std::uint32_t>(k1014.size());
    std::uint32_t chan = static_cast<std::uint32_t>(k1052.size());
    std::vector<Part> new14, new52;
    std::vector<Bytes> new2c;
    std::vector<std::string> log;
    // Five u32 fields and a 12-byte id give the 32 bytes that the check above asks of a 0x202c;
    // the record number is the fourth field, at byte 12.
    auto entry_2c = [&](std::uint32_t record) {
        ++seq;
        new2c.push_back(p32(seq) + p32(0) + p32(1) + p32(record) + p32(0) + take_id());
    };

    for (const auto& ask : asks) {
        const std::string tr = repr(ask.track);
        std::vector<std::size_t> rows;
        for (std::size_t j = 0; j < S.tracks.size(); ++j)
            if (S.tracks[j].name == ask.track) rows.push_back(j);
        need(rows.size() == 1 && S.tracks[rows[0]].kind == 0, tr + " is not one audio track of IN");
        // The record the alternates are copied from is the one named after the track, and there
        // must be just one. The strip has to list it first, as checked below, so that name and
        // strip agree on which record that is.
        std::vector<std::size_t> own;
        for (std::size_t j = 0; j < k1014.size(); ++j)
            if (names14[j] == ask.track) own.push_back(j);
        need(own.size() == 1 && k1014[own[0]]->parts.size() == 1, [&] { return cfmt("%s has %zu 0x1014", tr.c_str(), own.size()); });
        const Block* b14 = k1014[own[0]];
        const auto& src = raw_at(b14, 0, "0x1014")->data;
        const trackrows::Lay1014 lay = trackrows::lay_1014(src, "the 0x1014 of " + tr);
        const std::size_t q = lay.q, w = lay.nch;
        StripList sl = strip_run(*S.strips[rows[0]], "the strip of " + tr);
        need(sl.numbers[0] == own[0], [&] {
            return cfmt("the strip of %s lists playlist %u first, its 0x1014 is record %zu", tr.c_str(), sl.numbers[0], own[0]);
        });
        // A track with no alternate yet may have no 0x202c for its own playlist; it is added
        // before those of the alternates and so gets the lower sequence number. One already listed
        // is not added again.
        if (sl.numbers.size() == 1 && !is_listed(sl.numbers[0])) {
            entry_2c(sl.numbers[0]);
            listed.push_back(sl.numbers[0]);
        }
        const std::string trl = sessiontool::quoted(ask.track);
        for (const Bytes& name : ask.names) {
            if (name.empty() || name.size() > 255 || taken(name))
                need(false, "the playlist name " + repr(name) + " is empty, too long or taken");
            // Only the address is kept, so `asks` must stay as it is until the edit ends. From
            // here on a repeat of the name counts as taken, even under another track.
            asked.push_back(&name);
            Bytes lanes16, lanes32;
            for (std::size_t c = 0; c < w; ++c) {
                lanes16 += p16(chan + c);
                lanes32 += p32(chan + c);
            }
            chan += static_cast<std::uint32_t>(w);
            // The track's own run with four fields replaced: the name, the 16-bit lane numbers,
            // the id and the 32-bit lane numbers; what lies between is copied. For stereo (w = 2)
            // the 16-bit lanes start at q + 5, the id at q + 13 and the 32-bit lanes at q + 32,
            // and the copied tail starts at q + 40.
            Bytes run = mkstr(name) + src.substr(q, 5) + lanes16 + src.substr(q + 5 + 2 * w, 4) + take_id() +
                        src.substr(q + 21 + 2 * w, 7) + lanes32 + src.substr(q + 28 + 6 * w);
            new14.push_back(new_block(b14->btype, 0x1014, std::move(run)));
            // One block per channel, in the order the lane numbers were given out, because the
            // number stands for the block's place.
            for (std::size_t c = 0; c < w; ++c) new52.push_back(new_block(k1052.at(0)->btype, 0x1052, mkstr(name) + EMPTY_TAIL));
            entry_2c(num);
            sl.numbers.push_back(num);
            log.push_back(trl + ": alternate playlist " + sessiontool::quoted(name) + cfmt(", number %u", num) +
                          " (a 0x1014, an empty 0x1052, a 0x202c)");
            ++num;
        }
        // Rebuilds the run in the form strip_run reads: the first four bytes stay, the count is
        // written anew and ff ff closes it. A list [3] that gains 10 and 11 gets count 3 and 20
        // bytes.
        Bytes list = sl.run->data.substr(0, 4) + p16(static_cast<std::int64_t>(sl.numbers.size()));
        for (auto n : sl.numbers) list += p32(n);
        sl.run->edit() = list + "\xff\xff";
        if (made) made->push_back(sl.run->data);
        log.push_back(trl + ": its strip lists playlists " + numbers_text(sl.numbers));
    }

    // The model the last run installed is the index's where the tree's index still holds its body:
    // the very body and slots it installed, or a body index_model_again finds the model's.
    const bool as_installed = carried && *carried && tree.index && tree.index_body && (*carried)->slots == *tree.index &&
                              (*carried)->body == *tree.index_body;
    // The model is settled before the new blocks go into the tree, so its entries still describe
    // the old children; the checks further down compare them with k1014 and k1052 as read at the
    // start.
    blocks::Model model = as_installed || (carried && *carried && blocks::index_model_again(tree, (*carried)->model))
                              ? std::move((*carried)->model)
                              : blocks::index_model(tree);
    // What was carried fits the tree only as it was before this edit. Clearing it here means that
    // a refusal further down leaves no outdated model for the next run.
    if (carried) carried->reset();
    std::vector<Block*> made14, made52, made2c;
    for (std::size_t j = 0; j < new14.size(); ++j) {
        made14.push_back(new14[j].block());
        // The block's address is taken before its Part is moved into the tree, since the index
        // records need it later. The 1 steps over the count run: after 10 old records, new ones
        // become parts 11, 12 and so on, ahead of whatever else the 0x1015 holds.
        b1015->edit().insert(b1015->parts.begin() + static_cast<std::ptrdiff_t>(k1014.size() + 1 + j), std::move(new14[j]));
    }
    set_count(b1015, k1014.size() + made14.size());
    for (std::size_t j = 0; j < new52.size(); ++j) {
        made52.push_back(new52[j].block());
        b1054->edit().insert(b1054->parts.begin() + static_cast<std::ptrdiff_t>(k1052.size() + 1 + j), std::move(new52[j]));
    }
    set_count(b1054, k1052.size() + made52.size());
    for (Bytes& r : new2c) {
        Part p = new_block(2, 0x202c, std::move(r));
        made2c.push_back(p.block());
        b202d->edit().push_back(std::move(p));
    }
    set_count(b202d, k202c.size() + made2c.size());

    // An index entry is expected to list the block itself and then its children, so the block is
    // put in front for the comparison.
    const auto with = [](Block* b, std::vector<Block*> k) {
        k.insert(k.begin(), b);
        return k;
    };
    int n1015 = 0, n1054 = 0;
    const std::vector<std::pair<unsigned, Bytes>> path1015{{0x1015, five(1, 0)}}, path1054{{0x1054, five(1, 0)}};
    // The entries grown, each with its count of records before, for the body's patch.
    std::vector<std::pair<std::size_t, std::size_t>> grown;
    for (std::size_t i = 0; i < model.size(); ++i) {
        blocks::Entry& e = model[i];
        if (blocks::path_is(e.steps, path1015)) {
            ++n1015;
            need(trackrows::same(trackrows::listed(e.records), with(b1015, k1014)),
                 "index: the 0x1015 entry does not list the block and its 0x1014 in order");
            // The count is noted before the records are added, as index_install_grown needs to
            // know where the old ones end.
            if (!made14.empty()) grown.emplace_back(i, e.records.size());
            for (Block* b : made14) e.records.push_back({1, {b}, blocks::ZERO6});
        } else if (blocks::path_is(e.steps, path1054)) {
            ++n1054;
            need(trackrows::same(trackrows::listed(e.records), with(b1054, k1052)),
                 "index: the 0x1054 entry does not list the block and its 0x1052 in order");
            if (!made52.empty()) grown.emplace_back(i, e.records.size());
            for (Block* b : made52) e.records.push_back({1, {b}, blocks::ZERO6});
        }
    }
    // With an entry missing, the new blocks would be in the tree but not in the index; with one
    // found twice, they would be listed twice.
    need(n1015 == 1 && n1054 == 1,
         [&] { return cfmt("index: the 0x1015 and 0x1054 entries were found {'1015': %d, '1054': %d} times", n1015, n1054); });
    // The body the last run installed takes the new records where they go; any other is written anew.
    if (!as_installed || !blocks::index_install_grown(tree, model, grown)) blocks::index_install(tree, model);
    // Body and slots are copied as just installed, which is what the next run compares the tree's
    // index with. The lists stay empty until carry_lists fills them, and `model` is spent after
    // this.
    if (carried) *carried = Carried{std::move(model), *tree.index_body, *tree.index, {}, {}};
    if (made)
        for (const auto* list : {&made14, &made52, &made2c})
            for (const Block* b : *list) made->push_back(templatelib::emit(*b));
    if (blocks_made)
        for (const auto* list : {&made14, &made52, &made2c}) blocks_made->insert(blocks_made->end(), list->begin(), list->end());
    return {std::move(log), static_cast<int>(made14.size() + made52.size() + made2c.size())};
}

// Each track's last playlists, read from the tree, the alternates asked for; `tracks` as
// read_lists takes it.
void check_lists(const Tree& back, const std::vector<Ask>& asks, const Lists* tracks = nullptr) {
    std::map<Bytes, std::vector<Bytes>> got;
    std::set<Bytes> asked;
    for (const auto& ask : asks) asked.insert(ask.track);
    for (const auto& t : read_lists(back, &asked, tracks)) {
        auto& v = got[t.track];
        for (const auto& p : t.playlists) v.push_back(p.name);
    }
    for (const auto& ask : asks) {
        const auto& v = got[ask.track];
        // Only the end of the list is compared, so alternates made earlier may stand before the
        // new ones: [Keys, A, B] passes for an ask of A and B, or of B alone. A track should come
        // in one ask only, since of two asks the first one's names would no longer be last.
        need(v.size() >= ask.names.size() && std::equal(ask.names.begin(), ask.names.end(), v.end() - static_cast<std::ptrdiff_t>(ask.names.size())),
             "OUT, read afresh, does not list the alternates of " + repr(ask.track));
    }
}

// The checks on OUT read afresh: its blocks, and each track's last playlists the alternates asked for.
void check_back(const Tree& back, int blocks, const std::vector<Ask>& asks) {
    back.coverage();
    need(back.index && back.nblocks == blocks, "OUT does not parse with the blocks added");
    check_lists(back, asks);
}

// Takes the words in the order of the command line: tool, IN, OUT, track, names. IN and OUT are
// not looked at here, because the callers work on a session already held.
Ask ask_of(const std::vector<std::string>& argv) {
    need(argv.size() >= 5, "addalts: fewer than four words after its name");
    Ask ask{Bytes(argv[3]), {}};
    for (std::size_t k = 4; k < argv.size(); ++k) ask.names.emplace_back(argv[k]);
    return ask;
}

// The run the tracks are read from: the name list's first part, where it is a run.
std::optional<BytesView> names_run(const Tree& tree) {
    const Block* b = one_top(tree, blockcode::NAME_LIST);
    if (b->parts.empty() || !b->parts[0].is_raw()) return std::nullopt;
    return b->parts[0].raw()->data.view();
}

// lists(tree, plain), taken from what the last run left where the tree's name list is the very
// run its tracks were read from and the tree's strips are its strips: the tracks are read from
// that run alone.
Lists lists_carried(const Tree& tree, BytesView plain, std::optional<Carried>* carried) {
    // A null lists.tree marks lists that were not left or have been taken already.
    if (carried && *carried && (*carried)->lists.tree) {
        Carried& c = **carried;
        const std::optional<BytesView> names = names_run(tree);
        // The name run is compared by its bytes, the strips by their addresses: a tree parsed anew
        // has other strip blocks, and then the lists are read afresh.
        if (names && *names == c.names && one_top(tree, blockcode::STRIPS)->blocks() == c.lists.strips) {
            Lists S = std::move(c.lists);
            // Emptied so that moved-out lists are not taken a second time; S is then pointed at
            // the tree in hand, whatever tree it was read from.
            c.lists = Lists{};
            S.tree = &tree;
            return S;
        }
    }
    return lists(tree, plain);
}

// The tracks and strips a run read left for the run after it, with the name list's run they were
// read from: the tree's, which the run did not change.
void carry_lists(const Tree& tree, Lists S, std::optional<Carried>* carried) {
    // Does nothing where edit() left no Carried to add to. The name run is copied, as a view would
    // depend on the tree staying unchanged.
    if (!carried || !*carried) return;
    if (const std::optional<BytesView> names = names_run(tree)) {
        (*carried)->names = Bytes(*names);
        (*carried)->lists = std::move(S);
    }
}

}  // namespace

// Makes the two checks that run_unwritten leaves out, that of the session as held and that of the
// number of blocks, on a tree the caller passes in.
void check_written(const Tree& t, int blocks) {
    // What each run checks of its IN, the session the next run reads, and of its OUT.
    sessiontool::held_checked(t);
    need(t.index && t.nblocks == blocks, "OUT does not parse with the blocks added");
}

std::pair<Bytes, std::vector<std::string>> add_alts(BytesView raw_in, const std::vector<Ask>& asks) {
    sessiontool::Opened o = sessiontool::open_checked(raw_in, true);
    Tree& tree = *o.tree;
    // Taken before the edit, so that the count of OUT is measured against IN plus the blocks
    // edit() says it added.
    const int blocks_in = tree.nblocks;
    auto [log, added] = edit(tree, o.plain, lists(tree, o.plain), asks);
    ptxtree::Findings findings;
    Bytes raw_out = tree.to_file_bytes(&findings);
    // The check parses the very bytes that are returned, not the tree they were made from, so an
    // error in writing them out would show here too.
    check_back(Tree(ptxtree::unscramble(raw_out)), blocks_in + added, asks);
    return {std::move(raw_out), std::move(log)};
}

std::vector<std::string> add_alts(ptxtree::Held& s, const std::vector<Ask>& asks, std::vector<Bytes>* made,
                                  std::optional<Carried>* carried) {
    sessiontool::held_checked(*s.tree);
    const int blocks_in = s.tree->nblocks;
    Lists S = lists(*s.tree, s.plain);
    auto [log, added] = edit(*s.tree, s.plain, S, asks, made, nullptr, nullptr, carried);
    // The rewrite comes before the check, so check_back sees the held session in the state the
    // next run will find it in.
    ptxtree::rewrite(s);
    check_back(*s.tree, blocks_in + added, asks);
    carry_lists(*s.tree, std::move(S), carried);
    return log;
}

void run_held(const std::vector<std::string>& argv, ptxtree::Held& s, std::vector<Bytes>* made,
              std::optional<Carried>* carried) {
    add_alts(s, {ask_of(argv)}, made, carried);
}

// Runs one command on the held tree without rewriting the session; the blocks added, their bytes
// and their number go back to the caller. Ids are tested through `count` and not by a scan of
// s.plain, which this run does not bring up to date.
Unwritten run_unwritten(const std::vector<std::string>& argv, ptxtree::Held& s, const templatelib::CountIds& count,
                        std::optional<Carried>* carried) {
    const std::vector<Ask> asks{ask_of(argv)};
    Unwritten u;
    // The edit changes no track and no strip's place: the read-back lists the playlists of the
    // strips the edit read, and the next run may take them.
    Lists S = lists_carried(*s.tree, s.plain, carried);
    u.added = edit(*s.tree, s.plain, S, asks, &u.made, &count, &u.blocks, carried).second;
    // S still points at the strips whose runs the edit has just changed in place, so the new
    // numbers are read without reading the tracks again.
    check_lists(*s.tree, asks, &S);
    carry_lists(*s.tree, std::move(S), carried);
    return u;
}

// ---- the command line ---------------------------------------------------------------------------

namespace {

const char* USAGE =
    "addalts: ALTERNATE PLAYLISTS added to a mono or stereo audio track, empty\n"
    "\n"
    "  addalts IN.zud OUT.zud TRACK NAME [NAME ...]\n"
    "  addalts --read FILE.zud      the playlists of each audio track\n"
    "\n"
    "Each NAME becomes an alternate playlist of TRACK, made empty and not active: a 0x1014 after the\n"
    "last of the 0x1015 (the track's own with the new name, lane numbers and id), one empty 0x1052\n"
    "per channel after the last of the 0x1054, a 0x202c at the end of the 0x202d (and one for the\n"
    "track's own playlist when it had no alternate), and the new record number at the end of the\n"
    "playlist list in the track's strip. The offset index's 0x1015 and 0x1054 entries list the new\n"
    "records. Nothing else is changed; clips are put on an alternate by the clip tools' --playlist.\n"
    "\n"
    "Refused (exit 1, no file): a TRACK that is not one audio track of IN, a NAME that is empty,\n"
    "longer than 255 bytes or taken by a track or playlist, lists whose counts or forms differ from\n"
    "these, and an offset index or pointer that is not usable. Exit 2: these words fit neither form,\n"
    "or OUT is IN.\n";

int refused(const std::string& why) {
    std::cout << "REFUSED: " << why << "\n";
    return 1;
}

std::string read_error(const std::string& path, const std::system_error& e) {
    return "cannot read " + common::repr_text(path) + ": " + e.code().message();
}

}  // namespace

// Returns 0 when done, 1 for a refusal or an input that cannot be read, and 2 for words that fit
// no form or an OUT that is IN.
int main(const std::vector<std::string>& argv) {
    if (argv.size() == 3 && argv[1] == "--read") {
        std::vector<TrackPlaylists> tracks;
        try {
            tracks = read(common::read_file(argv[2]));
        } catch (const std::system_error& e) {
            return refused(read_error(argv[2], e));
        } catch (const Refuse& e) {
            return refused(e.what());
        } catch (const ptxtree::ZudError& e) {
            return refused(e.what());
        }
        for (const auto& t : tracks) {
            std::string name = sessiontool::quoted(t.track);
            // The column is padded by characters and not by bytes, so names outside ASCII line up
            // too: 10 characters held in 12 bytes still get 14 spaces.
            const std::size_t shown = common::code_point_count(name);
            if (shown < 24) name += std::string(24 - shown, ' ');
            std::vector<std::string> ps;
            for (const auto& p : t.playlists)
                ps.push_back(sessiontool::quoted(p.name) + cfmt(" (number %u, %llu clip(s))", p.number,
                                                                static_cast<unsigned long long>(p.clips)));
            std::cout << name << " " << common::join(ps, ", ") << "\n";
        }
        return 0;
    }
    if (argv.size() < 5) {
        std::cout << USAGE;
        return 2;
    }
    const std::string &in = argv[1], &out = argv[2];
    // Compared before IN is read, so a call that names one file twice ends without touching it.
    if (sessiontool::over_input(in, out, std::nullopt)) {
        std::cout << "refusing to write over the source\n";
        return 2;
    }
    Ask ask{Bytes(argv[3]), {}};
    for (std::size_t k = 4; k < argv.size(); ++k) ask.names.emplace_back(argv[k]);
    std::pair<Bytes, std::vector<std::string>> r;
    try {
        r = add_alts(common::read_file(in), {ask});
    } catch (const std::system_error& e) {
        return refused(read_error(in, e));
    } catch (const Refuse& e) {
        return refused(e.what());
    } catch (const ptxtree::ZudError& e) {
        return refused(e.what());
    }
    // Reached only after add_alts has returned, its read-back included, so a refused edit leaves
    // no OUT behind.
    common::write_file_atomic(out, r.first);
    std::cout << common::join(r.second, "\n") << "\n";
    return 0;
}

}  // namespace addalts
