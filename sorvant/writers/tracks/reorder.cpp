/*
 * Puts the tracks of a session into a wanted order by moving its blocks and rewriting the numbers
 * that point at them, in a new copy of the same length. The names become a permutation `perm` (new
 * place to old place) and its inverse `newpos` (old place to new place), and the later steps work
 * from these two. The offset index is modelled before a block moves, checked against IN's order
 * and installed again at the end. A changed session is handed out after its names have been read
 * back through the reader that also serves the --read listing. A failed check ends the work with a
 * Refuse, which main turns into exit status 1.
 */
#include "sorvant/writers/tracks/reorder.hpp"

#include <algorithm>
#include <iostream>
#include <memory>
#include <set>

#include "common/files.hpp"
#include "common/text.hpp"
#include "container/blocks.hpp"
#include "sorvant/session/tracklists.hpp"
#include "sorvant/session/trackrows.hpp"
#include "sorvant/session/sessiontool.hpp"

namespace reorder {

using blocks::need;
using blocks::Refuse;
using common::cfmt;
using ptxtree::Block;
using ptxtree::Raw;

namespace {

// Puts the n parts of `parent` from the place of `first` in the order of `perm`; the parts
// there must be `blocks` in order.
void permute(Block* parent, const std::vector<Block*>& blocks, const std::vector<int>& perm, const std::string& why) {
    // perm[j] is the old place of the part that goes to place j: A B C with perm {2, 0, 1} becomes
    // C A B. The first n values of perm must be distinct and below n, since a part taken out of
    // `held` twice would be empty the second time.
    const std::size_t n = blocks.size();
    if (n == 0) return;
    auto& parts = parent->edit();
    std::size_t at = 0;
    while (at < parts.size() && parts[at].node() != blocks[0]) ++at;
    // A first block that is not found leaves `at` at parts.size(), so this refuses that case too,
    // and it keeps the loops below within the parts.
    need(at + n <= parts.size(), why);
    // The whole run is checked before a part moves, so a foreign part in between is refused while
    // the order is still intact.
    for (std::size_t j = 0; j < n; ++j) need(parts[at + j].node() == blocks[j], why);
    std::vector<ptxtree::Part> held;
    held.reserve(n);
    // The run is emptied into `held` first; writing straight into it would overwrite parts still
    // waiting for their new place.
    for (std::size_t j = 0; j < n; ++j) held.push_back(std::move(parts[at + j]));
    for (std::size_t j = 0; j < n; ++j) parts[at + j] = std::move(held[static_cast<std::size_t>(perm[j])]);
}

// A step's value is a flag byte and then a 32-bit number from offset 1, the pair blocks::five
// builds. The cast keeps a byte of 128 or more from being sign-extended.
unsigned step_flag(const blocks::Step& s) { return static_cast<unsigned char>(s.value[0]); }
std::uint32_t step_number(const blocks::Step& s) { return blocks::u32(s.value, 1); }

}  // namespace

namespace {

// The rows of a session's plain bytes, read from the blocks the lists are read from; the tree's
// runs view the bytes, never copied.
std::vector<Row> rows_of(BytesView plain, const tracklists::Kinds& kinds) {
    // The tree and the lists point into `plain`, so the caller's bytes must stay in place until
    // the rows are built; the rows own their strings and outlive them.
    const std::shared_ptr<ptxtree::Tree> viewed = ptxtree::Tree::viewing_in_part(plain, tracklists::LIST_BLOCKS);
    // The last argument admits tracks of different kinds mixed in any order, which the lists
    // reader refuses without it and which reorder can write.
    tracklists::Lists L(*viewed, plain, kinds, true);
    std::vector<Row> rows;
    for (std::size_t i = 0; i < L.tracks.size(); ++i) {
        const auto& t = L.tracks[i];
        // A kind without a word is listed by its number instead of being refused: an unlisted 42
        // reads "kind 42".
        auto word = L.kinds.kind_name.find(t.kind);
        rows.push_back({static_cast<int>(i) + 1, word == L.kinds.kind_name.end() ? cfmt("kind %u", t.kind) : word->second,
                        t.name, static_cast<int>(t.shown)});
    }
    return rows;
}

}  // namespace

// The unscrambled temporary lives until rows_of has returned, which is as long as the views into
// it are used.
std::vector<Row> read(BytesView raw, const tracklists::Kinds& kinds) { return rows_of(ptxtree::unscramble(raw), kinds); }

std::vector<Row> read_in_place(Bytes& raw, const tracklists::Kinds& kinds) {
    raw = ptxtree::unscramble(std::move(raw));
    // Scrambled back on every exit: the bytes are the ones handed in, a refusal or not.
    struct Back {
        Bytes& bytes;
        ~Back() { bytes = ptxtree::scramble(std::move(bytes)); }
    } back{raw};
    // The rows are complete before `back` is destroyed and scrambles the bytes again, so nothing
    // reads them as plain after that.
    return rows_of(raw, kinds);
}

// The run is found by its surroundings: one 0x2015 below the strip, one 0x2434 among its children,
// then the raw part right behind that. None or several of either is refused, as the number would
// be ambiguous. The pointer belongs to the strip's tree and must not outlive it.
Raw* idx_run(Block* strip, const std::string& what) {
    const std::vector<Block*> found = blocks::descend_of(strip, 0x2015);
    need(found.size() == 1, cfmt("%s: %zu 0x2015", what.c_str(), found.size()));
    const auto k = blocks::kids(found[0], 0x2434);
    need(k.size() == 1, cfmt("%s: %zu 0x2434", what.c_str(), k.size()));
    const std::size_t at = blocks::part_index(found[0], k[0]);
    const auto& parts = found[0]->parts;
    // Exactly 4 bytes, because callers read the run as one 32-bit number and replace it whole with
    // another.
    need(at + 1 < parts.size() && parts[at + 1].is_raw() && parts[at + 1].raw()->data.size() == 4,
         what + ": no 4-byte run after 0x2434");
    return parts[at + 1].raw();
}

// The lists in L keep IN's order to the end, even after the blocks have moved in the tree. That is
// why L.set2[perm[j]] is the block now standing at place j, and why the numbers held by blocks are
// looked up through newpos.
std::pair<Bytes, std::vector<std::string>> reorder(BytesView raw_in, const std::vector<Bytes>& names,
                                                   const tracklists::Kinds& known) {
    sessiontool::Opened o = sessiontool::open_checked(raw_in, false);
    ptxtree::Tree& tree = *o.tree;
    tracklists::Lists L(tree, o.plain, known, true);
    const int n = L.n;
    const auto N = static_cast<std::size_t>(n);

    std::vector<Bytes> given = names, own;
    for (const auto& t : L.tracks) own.push_back(t.name);
    std::sort(given.begin(), given.end());
    std::sort(own.begin(), own.end());
    // The sorted comparison finds missing and foreign names. The set finds repeats: if IN itself
    // had two tracks called Keys, naming both would pass the comparison, yet the name could not
    // say which one is meant.
    need(given == own && std::set<Bytes>(names.begin(), names.end()).size() == N,
         cfmt("the names given are not IN's %d tracks, each once", n));

    std::vector<int> perm(N);
    // The names are unique by now, so one i matches for each j and perm is filled completely. With
    // IN as Kick, Bass, Keys, FX and the order FX, Kick, Keys, Bass, perm is {3, 0, 2, 1}.
    for (std::size_t j = 0; j < N; ++j)
        for (std::size_t i = 0; i < N; ++i)
            if (L.tracks[i].name == names[j]) perm[j] = static_cast<int>(i);
    bool unchanged = true;
    for (std::size_t j = 0; j < N; ++j) unchanged = unchanged && perm[j] == static_cast<int>(j);
    // IN's bytes are copied without being serialized anew. A session without tracks ends here too,
    // since its loop never runs, so N is at least 1 from here on.
    if (unchanged) return {Bytes(raw_in), {"the tracks are in that order already; nothing written"}};

    // Kinds outside both groups, such as aux tracks, are not compared and may go anywhere.
    const std::pair<std::set<unsigned>, const char*> groups[] = {{{0}, "audio"}, {{1, 7}, "MIDI and instrument"}};
    for (const auto& [kinds, word] : groups) {
        int last = -1;
        for (int p : perm)
            if (kinds.count(L.tracks[static_cast<std::size_t>(p)].kind)) {
                // Walking the new order, the old places of one group must rise. With audio at 0
                // and 1, perm {3, 0, 2, 1} gives 0 then 1 and passes; {1, 0, 2, 3} falls from 1 to
                // 0 and is refused.
                need(p > last, cfmt("the %s tracks would change their order among themselves: not taught", word));
                last = p;
            }
    }
    std::vector<int> newpos(N);
    // The inverse of perm: {3, 0, 2, 1} gives {1, 3, 2, 0}, so the track that stood first now
    // stands at place 1, counted from 0.
    for (std::size_t j = 0; j < N; ++j) newpos[static_cast<std::size_t>(perm[j])] = static_cast<int>(j);

    for (std::size_t i = 0; i < L.strips.size(); ++i) {
        const std::string what = cfmt("strip %zu", i + 1);
        // The strips must hold 1, 2, 3 and so on before the move, because the renumbering below
        // overwrites these numbers without looking at them.
        need(blocks::u32(idx_run(L.strips[i], what)->data, 0) == i + 1, what + " does not hold its number");
    }
    std::vector<int> pos2589;
    // A 0x2589 names its track by place counted from 0, unlike the strips, which count from 1.
    for (Block* b : L.k2589) pos2589.push_back(blocks::u16(blocks::raw_at(b, 0, "0x2589")->data, 0));

    // Taken before the first edit, while the index still fits the blocks. Its records point at
    // blocks, so they name the same ones after the moves.
    blocks::Model model = blocks::index_model(tree);

    // The name list, renumbering the shown tracks.
    auto& d = L.head->edit();
    // The head is kept up to and including the 4-byte count, as the number of tracks does not
    // change.
    const std::size_t s = L.count_at + 4;
    std::vector<Bytes> entries;
    int counter = 0;
    for (std::size_t j = 0; j < N; ++j) {
        // A copy, because the old shown number in L's entry is needed again for the 0x251a below.
        Bytes e = L.tracks[static_cast<std::size_t>(perm[j])].entry;
        need(e.size() >= 3 && counter < 255, "a session of more than 255 shown tracks: not taught");
        // The shown number is the third byte from the end; a hidden track's 0 stays and takes no
        // number. Entries that read 3, 1, 0, 2 in the new order become 1, 2, 0, 3. One byte holds
        // the number, hence the limit of 255.
        if (e[e.size() - 3] != 0) e[e.size() - 3] = static_cast<char>(++counter);
        entries.push_back(std::move(e));
    }
    Bytes fresh = d.substr(0, s);
    for (const Bytes& e : entries) fresh += e;
    // Moving entries keeps their total length, so a difference means the run holds bytes that
    // belong to no entry and would be lost.
    need(fresh.size() == d.size(), "the name list entries do not fill their run");
    d = std::move(fresh);

    permute(L.b2519, L.set1, perm, "the first set of 0x251a is not one run of blocks");
    permute(L.b2519, L.set2, perm, "the second set of 0x251a is not one run of blocks");
    for (std::size_t j = 0; j < N; ++j) {
        const auto o2 = static_cast<std::size_t>(perm[j]);
        const Bytes& was = L.tracks[o2].entry;
        const unsigned char shown_in = static_cast<unsigned char>(was[was.size() - 3]);
        const unsigned char shown_now = static_cast<unsigned char>(entries[j][entries[j].size() - 3]);
        for (Block* b : {L.set1[o2], L.set2[o2]}) {
            auto& r = blocks::raw_at(b, 0, "0x251a")->edit();
            // The number lies 18 bytes after a text whose length stands at +2. A text of 4 bytes
            // ends at q = 10 and puts the number at 28 to 31. A run too short for the length field
            // gets q = r.size(), which makes `holds` false before anything is read.
            const std::size_t q = r.size() >= 6 ? 6 + blocks::u32(r, 2) : r.size();
            const bool holds = q + 22 <= r.size() && blocks::u32(r, static_cast<std::int64_t>(q + 18)) == shown_in;
            need(holds, "0x251a of " + common::repr(L.tracks[o2].name) + " does not hold the entry's shown number");
            // Four bytes replace four, so the run keeps its length.
            r.replace(q + 18, 4, blocks::p32(shown_now));
        }
    }
    permute(L.b2107, L.k210b, perm, "the 0x210b are not one run of blocks");
    permute(L.b2624, L.strips, perm, "the strips are not one run of blocks");
    // p is the strip's old place, since L.strips was not reordered with the tree, so its new
    // number is newpos[p] + 1.
    for (std::size_t p = 0; p < L.strips.size(); ++p) idx_run(L.strips[p], "strip")->edit() = blocks::p32(newpos[p] + 1);
    // These blocks stay where they are; just the place they name is translated through newpos,
    // from the values saved before the moves.
    for (std::size_t i = 0; i < L.k2589.size(); ++i) {
        auto& r = L.k2589[i]->parts[0].raw()->edit();
        need(pos2589[i] >= 0 && static_cast<std::size_t>(pos2589[i]) < N, "0x2589 names no track");
        r.replace(0, 2, blocks::p16(newpos[static_cast<std::size_t>(pos2589[i])]));
    }

    // The offset index.
    std::map<std::string, int> count{{"2519", 0}, {"251a-list", 0}, {"2624", 0}, {"251a-entry", 0}, {"strip-entry", 0}};
    // Strip entries are set aside under their new track number and leave an empty slot in `out`.
    // Filling the slots in key order later puts these entries in track order without shifting the
    // others.
    std::map<int, blocks::Entry> aside;
    std::vector<std::optional<blocks::Entry>> out;
    auto reordered = [&](blocks::Entry e) {
        // Records 1 + j take IN's records 1 + perm[j].
        need(e.records.size() >= N + 1, "index: an entry of too few records");
        // Copied whole first, so record 0, which lists the owning block, and records past N stay
        // put and no record is overwritten before it is read.
        std::vector<blocks::Record> rr(e.records.begin(), e.records.end());
        for (std::size_t j = 0; j < N; ++j) rr[1 + j] = e.records[1 + static_cast<std::size_t>(perm[j])];
        e.records = std::move(rr);
        return e;
    };
    auto with = [](Block* b, const std::vector<Block*>& v) {
        std::vector<Block*> w{b};
        w.insert(w.end(), v.begin(), v.end());
        return w;
    };
    // An entry is recognised by its path of steps and checked against IN's order before it is
    // rewritten; one that fits no branch is passed on as it is.
    for (const blocks::Entry& e : model) {
        const auto& st = e.steps;
        if (blocks::path_is(st, {{0x2519, blocks::five(1, 0)}})) {
            need(trackrows::same(trackrows::listed(e.records), with(L.b2519, L.set2)),
                 "index: the 0x2519 entry does not list the block and the second set in order");
            out.emplace_back(reordered(e));
            ++count["2519"];
        } else if (blocks::path_is(st, {{0x2519, blocks::five(0, 0)}, {0x251a, blocks::five(0, 0)}})) {
            need(e.records.size() == 1 && trackrows::same(e.records[0].blocks, L.set1),
                 "index: the first-set 0x251a record does not list the first set");
            blocks::Entry f = e;
            // Here one record lists the whole set, so the blocks inside it change places, not the
            // records.
            for (std::size_t j = 0; j < N; ++j) f.records[0].blocks[j] = L.set1[static_cast<std::size_t>(perm[j])];
            out.emplace_back(std::move(f));
            ++count["251a-list"];
        } else if (blocks::path_is(st, {{0x2624, blocks::five(1, 0)}})) {
            need(trackrows::same(trackrows::listed(e.records), with(L.b2624, L.strips)),
                 "index: the 0x2624 entry does not list the block and its strips in order");
            out.emplace_back(reordered(e));
            ++count["2624"];
        } else if (st.size() == 2 && st[0].ctype == 0x2519 && st[1].ctype == 0x251a && step_flag(st[0]) == 1) {
            const std::uint32_t k = step_number(st[0]);
            need(k >= 1 && k <= N && e.records.size() == 1 && e.records[0].blocks.size() == 1 &&
                     e.records[0].blocks[0] == L.set2[k - 1],
                 cfmt("index: the 0x251a entry of track %u names another block", k));
            blocks::Entry f = e;
            // The entry keeps its place and track number and is pointed at the block now standing
            // there: with perm {3, 0, 2, 1}, track 1's entry gets L.set2[3].
            f.records[0].blocks[0] = L.set2[static_cast<std::size_t>(perm[k - 1])];
            out.emplace_back(std::move(f));
            ++count["251a-entry"];
        } else if (st.size() >= 3 && st[0].ctype == 0x2624 && step_flag(st[0]) == 1 && STRIP_STEPS.count(st[1].ctype) &&
                   st[1].parent == L.b2624) {
            const std::uint32_t k = step_number(st[0]);
            need(k >= 1 && k <= N && static_cast<unsigned>(L.strips[k - 1]->ctype) == st[1].ctype &&
                     st.size() == STRIP_STEPS.at(st[1].ctype),
                 cfmt("index: the strip entry of track %u is not its strip's", k));
            // Unlike a 0x251a entry, a strip's entry goes with its strip, because its steps depend
            // on the strip's type, so the track number is what changes.
            const int now = newpos[k - 1] + 1;
            // A second entry under the same key would replace the first and leave more empty slots
            // than `aside` can fill.
            need(!aside.count(now), cfmt("index: two strip entries of track %u", k));
            aside[now] = e;
            out.emplace_back(std::nullopt);
            ++count["strip-entry"];
        } else {
            out.emplace_back(e);
        }
    }
    const char* keys[] = {"2519", "251a-list", "2624", "251a-entry", "strip-entry"};
    std::string counters;
    for (const char* k : keys) counters += cfmt("%s'%s': %d", counters.empty() ? "" : ", ", k, count[k]);
    // An entry that was not recognised has passed through with IN's order still in it; these
    // counts are what notices that.
    need(count["2519"] == 1 && count["251a-list"] == 1 && count["2624"] == 1 && count["251a-entry"] == n,
         "index: entries not found as taught ({" + counters + "})");
    int with_entry = 0;
    // Strips of a type missing from STRIP_STEPS have no such entry and are left out of the
    // expected number.
    for (Block* b : L.strips) with_entry += STRIP_STEPS.count(static_cast<unsigned>(b->ctype)) ? 1 : 0;
    need(count["strip-entry"] == with_entry, cfmt("index: %d strip entries for the strips that have one", count["strip-entry"]));
    blocks::Model rewritten;
    // Each empty slot has its own key in `aside`, so `next` cannot run past the end. The first
    // slot gets the lowest new number, whichever track held it in IN.
    auto next = aside.begin();
    for (auto& e : out) {
        if (e) {
            rewritten.push_back(std::move(*e));
        } else {
            blocks::Entry f = next->second;
            f.steps[0].value = blocks::five(1, next->first);
            rewritten.push_back(std::move(f));
            ++next;
        }
    }
    blocks::index_install(tree, rewritten);
    Bytes result = ptxtree::scramble(tree.serialize());
    // Parts were moved and runs replaced by others of equal size, so another length means that
    // something else changed.
    need(result.size() == raw_in.size(), "the file's length changed");
    std::vector<Bytes> back;
    for (const Row& r : read(result, known)) back.push_back(r.name);
    need(back == names, "read back, the tracks are in another order");
    std::string listing;
    for (std::size_t j = 0; j < N; ++j)
        listing += cfmt("%s%zu ", j ? ", " : "", j + 1) + sessiontool::quoted(names[j]);
    return {std::move(result), {cfmt("%d tracks reordered: ", n) + listing}};
}

namespace {

std::string usage() {
    return "reorder: the tracks of a session put into another order, written into a copy of it\n"
           "\n"
           "  reorder IN.zud OUT.zud NAME [NAME ...]\n"
           "  reorder --read FILE.zud\n"
           "\n"
           "Every track of IN is named once, in the order wanted. The audio tracks among themselves,\n"
           "and the MIDI and instrument tracks among themselves, must keep IN's order.\n";
}

}  // namespace

// Exit status 0 means done, 1 a refusal, 2 a wrong command line or an OUT that would overwrite IN.
int main(const std::vector<std::string>& argv) {
    try {
        if (argv.size() == 3 && argv[1] == "--read") {
            for (const Row& r : read(common::read_file(argv[2]))) {
                std::string kind = r.kind;
                // Padded to ten columns so that the names line up; a longer word is kept whole.
                if (kind.size() < 10) kind.resize(10, ' ');
                std::cout << cfmt("  track %d  ", r.number) << kind << " " << sessiontool::quoted(r.name)
                          << (r.shown == 0 ? "  (hidden)" : "") << "\n";
            }
            return 0;
        }
        // A first word that starts with "--" ends here unless it was --read with one file, so
        // --read with two files prints the usage as well.
        if (argv.size() < 4 || argv[1].rfind("--", 0) == 0) {
            std::cout << usage();
            return 2;
        }
        const std::string in = argv[1], out = argv[2];
        if (sessiontool::refused_over_input(in, out, std::nullopt)) return 2;
        const Bytes raw = common::read_file(in);
        const std::vector<Bytes> names(argv.begin() + 3, argv.end());
        auto [bytes, log] = reorder(raw, names);
        // The names are read once more from the bytes handed to this check and compared with those
        // asked for, in addition to the comparison inside reorder.
        sessiontool::write_checked(out, bytes, [&](const Bytes& back) {
            std::vector<Bytes> got;
            for (const Row& r : read(back)) got.push_back(r.name);
            need(got == names, "OUT read back differs from what was written");
        });
        for (const auto& line : log) std::cout << line << "\n";
        std::cout << "written " << out << cfmt(" (%zu bytes); read back: the tracks are in the order asked for", bytes.size())
                  << "\n";
        return 0;
    } catch (const Refuse& r) {
        std::cout << "REFUSED: " << r.what() << "\n";
        return 1;
    }
}

}  // namespace reorder
