// The routing folder writer: track rows and the folder tree, read, checked and written.
#include "sorvant/writers/routing/setfolder.hpp"

#include <algorithm>
#include <iostream>
#include <set>

#include "common/files.hpp"
#include "common/text.hpp"
#include "container/blocks.hpp"
#include "container/blocks_names.hpp"
#include "sorvant/session/tracktable.hpp"
#include "sorvant/session/sessiontool.hpp"

namespace setfolder {

using namespace blocks::names;
using ptxtree::Block;
using ptxtree::Raw;

// Marks aux tracks of a session as routing folders and lists the folders a session already holds.
// The work rests on rows and tree_block, which check the two stored structures and hand back
// pointers into the caller's tree, so edits made through them show up when that tree is
// serialized. read turns the structures into ids and names. set_folders edits them together with
// each folder's strip, then runs read on its own result before returning it. main parses the
// command line and turns a refused write into an exit status.
void find(const Block& b, int ctype, std::vector<Block*>& out) {
    for (const auto& p : b.parts) {
        Block* k = p.block();
        if (!k) continue;
        if (k->ctype == ctype) out.push_back(k);
        find(*k, ctype, out);
    }
}

// Starts the walk that find carries on: the tree's own parts are tested here, then everything
// under them. A match is searched too, so a block nested in one of the same type is listed after
// it.
std::vector<Block*> blocks(const ptxtree::Tree& tree, int ctype) {
    std::vector<Block*> out;
    for (const auto& p : tree.parts) {
        Block* k = p.block();
        if (!k) continue;
        if (k->ctype == ctype) out.push_back(k);
        find(*k, ctype, out);
    }
    return out;
}

Raw* Row::first() const { return block->parts[0].raw(); }
Raw* Row::last() const { return block->parts[2].raw(); }
// The offset counts from the start of the first run. For the name "Kick", at is 10 and the id is
// bytes 20 to 27.
Bytes Row::id() const { return first()->data.substr(at + 10, 8); }

std::vector<Row> rows(const ptxtree::Tree& tree) {
    const auto tops = blocks(tree, 0x2519);
    need(tops.size() == 1, cfmt("%zu 0x2519 blocks", tops.size()));
    std::vector<Row> out;
    for (Block* r : blocks::kids(tops[0], 0x251a)) {
        const auto& p = r->parts;
        // This shape check is what lets first and last take parts 0 and 2 without a test of their
        // own.
        need(p.size() == 3 && p[0].is_raw() && p[1].is_block() && p[1].block()->ctype == 0x4420 && p[2].is_raw(),
             "a track row that is not a run, a 0x4420 and a run");
        const auto& a = p[0].raw()->data;
        need(a.size() >= 6, cfmt("a track row of %zu bytes", a.size()));
        const unsigned type = u16(a, 0);
        // Held in 64 bits so that 6 + n + TAIL cannot wrap when the stored length is huge.
        const std::uint64_t n = u32(a, 2);
        const std::size_t at = 6 + static_cast<std::size_t>(n);
        // The size is tested first, because the compares start at offsets that are sure to exist
        // only when it holds. For "Kick", n is 4 and the run must be 52 bytes, with a TAG at 16
        // and at 38, each followed by a copy of the id.
        need(a.size() == 6 + n + TAIL && a.compare(at + 6, 4, TAG) == 0 && a.compare(at + 28, 4, TAG) == 0,
             cfmt("a track row of another form than the one read (%zu bytes, name of %llu)", a.size(),
                  static_cast<unsigned long long>(n)));
        const auto& z = p[2].raw()->data;
        need(z.size() == 11 && (z[0] == 0 || z[0] == 1),
             "a track row whose last run is not the 11 bytes read (" + common::hex(z) + ")");
        need(a.compare(at + 10, 8, a, at + 32, 8) == 0, "a track row whose two ids differ");
        out.push_back(Row{r, type, a.substr(6, n), at});
    }
    const std::size_t half = out.size() / 2;
    // Row k must match row k + half in type and name. set_folders relies on this pairing when it
    // edits both copies of a row. An empty list or an odd number of rows fails before the loop.
    bool twice = !out.empty() && out.size() % 2 == 0;
    for (std::size_t k = 0; twice && k < half; ++k)
        twice = out[k].type == out[k + half].type && out[k].name == out[k + half].name;
    need(twice, "the track rows are not one list stored twice");
    return out;
}

Raw* tree_block(const ptxtree::Tree& tree) {
    const auto b = blocks(tree, 0x210c);
    need(b.size() == 1 && b[0]->parts.size() == 1 && b[0]->parts[0].is_raw(), "not one 0x210c of one run");
    return b[0]->parts[0].raw();
}

// The layout is a zero byte, a zero u32, TAG at offset 5 and the id at offset 9. read walks the
// tree by the same offsets, so the two must change together.
Bytes entry(BytesView rid) { return Bytes(1, '\0') + p32(0) + TAG + Bytes(rid); }

namespace {

// The u32 at o of the folder tree, which must lie whole within it.
std::uint32_t count_at(const Bytes& run, std::size_t o) {
    need(o + 4 <= run.size(), "a folder tree count that reaches past its run");
    return u32(run, static_cast<std::int64_t>(o));
}

std::string decoded(BytesView name) { return sessiontool::quoted(name); }

}  // namespace

Read read(BytesView raw) {
    const Bytes plain = ptxtree::unscramble(raw);
    ptxtree::Tree tree(plain);
    const auto all = rows(tree);
    Read r;
    // The first list is enough here, since rows has matched the second to it.
    for (std::size_t k = 0; k < all.size() / 2; ++k) {
        const Row& w = all[k];
        r.listing.push_back(Listed{w.type, w.name, w.last()->data[0], common::hex(w.id())});
    }
    const auto& run = tree_block(tree)->data;
    const std::uint32_t nf = count_at(run, 0);
    std::size_t p = 4;
    for (std::uint32_t f = 0; f < nf; ++f) {
        need(p + 9 <= run.size() && run.compare(p + 5, 4, TAG) == 0, "a folder entry of another form");
        need(p + 17 <= run.size(), "a folder entry of another form");
        const std::string fid = common::hex(BytesView(run).substr(p + 9, 8));
        const std::uint32_t n = count_at(run, p + 17);
        // Steps over the 17-byte entry and its u32 count. count_at has shown that both fit, so p
        // is at most the run's size and the subtraction below cannot wrap.
        p += 21;
        // Members that would reach past the run are never read.
        if (static_cast<std::uint64_t>(n) * 17 > run.size() - p) {
            // Both lines refuse, and the first only picks the wording: too many members in the
            // last folder reads as a tree not read to its end, in an earlier folder as an entry of
            // another form.
            need(f + 1 == nf, "a folder entry of another form");
            need(false, "the folder tree is not read to its end");
        }
        std::vector<std::string> members;
        // A member's id lies 9 bytes into its own 17-byte entry, so the second member's id starts
        // at p + 26.
        for (std::uint32_t i = 0; i < n; ++i) members.push_back(common::hex(BytesView(run).substr(p + 17 * i + 9, 8)));
        r.kids[fid] = std::move(members);
        p += 17 * static_cast<std::size_t>(n);
    }
    // Bytes left over after the last folder are refused too, so the count and the entries must
    // account for the whole run.
    need(p == run.size(), "the folder tree is not read to its end");
    return r;
}

// A folder is recorded in four places that must agree: the flag byte in both copies of its row,
// the last byte of its strip's 0x2619, and its entry in the folder tree. Checks and edits are
// interleaved folder by folder, but on a tree local to this call, so a refusal halfway hands no
// partly edited session to the caller.
std::pair<Bytes, std::vector<std::string>> set_folders(BytesView raw_in, const std::vector<Want>& wants) {
    sessiontool::Opened o = sessiontool::open_checked(raw_in, false);
    ptxtree::Tree& tree = *o.tree;
    const std::vector<Row> all = rows(tree);
    const std::size_t half = all.size() / 2;
    std::vector<Bytes> names;
    for (std::size_t k = 0; k < half; ++k) names.push_back(all[k].name);
    Raw* ftree = tree_block(tree);
    // An empty tree is just a zero count. Requiring it means the run can be replaced whole at the
    // end, with no older entries to merge.
    need(ftree->data == Bytes(4, '\0'), "IN already holds folders (the folder tree is not empty)");

    // Each folder's members, in the order the folders are first met; the last want of a name wins.
    std::vector<Bytes> order;
    std::map<Bytes, std::vector<Bytes>> members;
    for (const auto& [f, m] : wants) {
        if (!members.count(f)) order.push_back(f);
        members[f] = m;
    }
    // Caches for each folder how many rows stand under it at any depth. With A holding B and E,
    // and B holding C and D, B spans 2 rows and A spans 4.
    std::map<Bytes, std::size_t> spans;
    auto sized = [&](auto&& self, const Bytes& f, int depth) -> std::size_t {
        // A span is stored only once all its members are counted, so a cycle finds no cached value
        // and ends at this limit instead of recursing without end. A plain chain that goes 32
        // levels down uncached is refused in the same words.
        need(depth < 32, "folders that hold each other");
        if (auto it = spans.find(f); it != spans.end()) return it->second;
        std::size_t s = 0;
        for (const Bytes& m : members.at(f)) s += members.count(m) ? 1 + self(self, m, depth + 1) : 1;
        spans[f] = s;
        return s;
    };
    for (const Bytes& f : order) sized(sized, f, 0);
    auto span_of = [&](const Bytes& m) { return members.count(m) ? spans.at(m) : std::size_t{0}; };

    // A name that no track has gets place 0, the same as the first track. That only affects
    // sorting, as the loop refuses such a name before using its place.
    auto place_of = [&](const Bytes& f) {
        auto it = std::find(names.begin(), names.end(), f);
        return it == names.end() ? std::size_t{0} : static_cast<std::size_t>(it - names.begin());
    };
    // Display order puts an outer folder ahead of those inside it, and it fixes the order of tree
    // entries and log lines however the wants were given.
    std::vector<Want> sorted = wants;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const Want& a, const Want& b) { return place_of(a.first) < place_of(b.first); });

    std::set<std::size_t> used_folders, used_members;
    Bytes records;
    std::vector<std::string> log;
    for (const auto& [folder, want] : sorted) {
        const std::string what = "folder " + decoded(folder);
        need(!want.empty(), what + ": no member");
        const auto same = static_cast<std::size_t>(std::count(names.begin(), names.end(), folder));
        need(same == 1, cfmt("%s: %zu tracks of that name", what.c_str(), same));
        const std::size_t i = place_of(folder);
        need(all[i].type == 2, cfmt("%s: its row is of type %02x, not an aux track's", what.c_str(), all[i].type));
        std::vector<std::size_t> places;
        std::size_t p = i + 1;
        for (const Bytes& m : want) {
            // The test against half guards names[p] when the walk runs off the end of the list,
            // and the message repeats it for the same reason.
            need(p < half && names[p] == m, what + ": its member " + decoded(m) +
                                                " is not where the folder's rows put it (there stands " +
                                                (p < half ? decoded(names[p]) : std::string("None")) + ")");
            places.push_back(p);
            // Steps over the member and, if it is a folder, all the rows under it. In rows A B C D
            // E with A holding B and E, and B holding C and D, p is 1 for B and then 1 + 1 + 2 = 4
            // for E.
            p += 1 + span_of(m);
        }
        // Two wants for one folder both remain in sorted, although members kept only the last, so
        // the second gets no further than this.
        need(!used_folders.count(i), what + ": named as a folder twice");
        for (std::size_t q : places) need(!used_members.count(q), what + ": a track named as a member of two folders");
        used_members.insert(places.begin(), places.end());
        used_folders.insert(i);
        // Row i + half is the same track in the second list, and both copies must carry the flag.
        for (const Row* r : {&all[i], &all[i + half]}) {
            auto& z = r->last()->edit();
            need(z[0] == 0, what + ": its row is a folder's already");
            z[0] = 1;
        }
        // The strip is found by track name: the position in the table's tracks is also the index
        // into its strips, so the name must be unique there as well.
        const tracktable::Tracks t = tracktable::read_tracks(tree);
        const auto strips = static_cast<std::size_t>(
            std::count_if(t.tracks.begin(), t.tracks.end(), [&](const auto& e) { return e.name == folder; }));
        need(strips == 1, cfmt("%s: %zu strips of that name", what.c_str(), strips));
        const auto at = static_cast<std::size_t>(
            std::find_if(t.tracks.begin(), t.tracks.end(), [&](const auto& e) { return e.name == folder; }) -
            t.tracks.begin());
        // If several 0x2619 stand on this path, the last one met is used.
        Block* b2619 = nullptr;
        for (Block* a : blocks::kids(t.strips.at(at), 0x261b))
            for (Block* b : blocks::kids(a, 0x102d))
                for (Block* c : blocks::kids(b, 0x2619)) b2619 = c;
        need(b2619 != nullptr, what + ": no 0x2619 in its strip's 0x261b > 0x102d");
        std::vector<Raw*> runs;
        for (const auto& part : b2619->parts)
            if (part.is_raw()) runs.push_back(part.raw());
        need(runs.size() == 2 && runs[1]->data.size() == 18 && runs[1]->data[17] == 0,
             what + ": its strip's 0x2619 is not the two runs read, the second of 18 bytes ending 00");
        runs[1]->edit()[17] = 1;
        // A folder takes 21 bytes plus 17 per member. A nested folder is listed here as a plain
        // member; its own members follow its own entry.
        records += entry(all[i].id()) + p32(static_cast<std::int64_t>(want.size()));
        std::string listed;
        for (std::size_t k = 0; k < places.size(); ++k) {
            records += entry(all[places[k]].id());
            listed += (k ? ", " : "") + decoded(want[k]);
        }
        log.push_back(cfmt("%s: a routing folder of %zu member(s): ", what.c_str(), want.size()) + listed);
    }
    // ftree is still the run found above, since the loop changes bytes and adds no parts. With no
    // wants this writes the same four zero bytes back.
    ftree->edit() = p32(static_cast<std::int64_t>(used_folders.size())) + records;
    Bytes out = ptxtree::scramble(tree.serialize());

    const Read back = read(out);
    std::map<Bytes, std::pair<int, std::string>> by_name;
    // read gives members as ids while the wants give names, so each name is mapped to its folder
    // flag and id.
    for (const Listed& l : back.listing) by_name[l.name] = {l.folder, l.id};
    for (const auto& [folder, want] : sorted) {
        const auto f = by_name.find(folder);
        // Each later step depends on ok, because the member list may be indexed only after the
        // folder is found, flagged and has the right length. The ids must then match in order, not
        // just as a set.
        bool ok = f != by_name.end() && f->second.first == 1;
        const auto k = ok ? back.kids.find(f->second.second) : back.kids.end();
        ok = ok && k != back.kids.end() && k->second.size() == want.size();
        for (std::size_t j = 0; ok && j < want.size(); ++j) {
            const auto m = by_name.find(want[j]);
            ok = m != by_name.end() && m->second.second == k->second[j];
        }
        need(ok, "read back, folder " + common::repr(folder) + " is not as written");
    }
    return {std::move(out), std::move(log)};
}

namespace {

const char* USAGE =
    "setfolder: an aux track of the session made a ROUTING FOLDER that holds named tracks\n"
    "\n"
    "  setfolder IN.zud OUT.zud FOLDER=MEMBER[,MEMBER...] [FOLDER=...]\n"
    "  setfolder --read FILE.zud\n"
    "\n"
    "Track rows: one 0x251a per track inside the one 0x2519, in display order, the whole list\n"
    "stored twice. A row is a run (u16 type, u32 name length, the name, 42 fixed bytes holding\n"
    "the track's 8-byte id twice and its place), a 0x4420 and an 11-byte run whose byte 0 is the\n"
    "folder flag. A routing folder's row is an aux row (type 02) with its folder byte set; a\n"
    "basic folder's row is of type 0b with the same byte. The folder tree 0x210c is one run: the\n"
    "u32 number of folders, then per folder its 17-byte entry, a u32 n and n member entries.\n"
    "\n"
    "Refused (exit 1, no file) unless the members named are exactly the rows that follow the\n"
    "folder's row, in that order: putting the tracks in order is the track reorder step's\n"
    "business. A basic folder, which has a row and a strip of kinds of their own, is not\n"
    "written. What Pro Tools routes because of the membership is not assumed: the members'\n"
    "outputs and sends stay as they are in IN, and a bounce is the proof.\n";

}  // namespace

int main(const std::vector<std::string>& argv) {
    // Drops the program name. An empty argv leaves w empty and ends at the usage text.
    const std::vector<std::string> w(argv.begin() + (argv.empty() ? 0 : 1), argv.end());
    if (w.size() == 2 && w[0] == "--read") {
        const Read r = read(common::read_file(w[1]));
        // All names are collected before any line is printed, because a folder's members stand
        // below it in the listing.
        std::map<std::string, std::string> shown;
        for (const Listed& l : r.listing) shown[l.id] = sessiontool::quoted(l.name);
        for (const Listed& l : r.listing) {
            std::string line = cfmt("type %02x %-20s ", l.type, shown[l.id].c_str());
            if (l.folder == 1) line += "FOLDER ";
            if (auto k = r.kids.find(l.id); k != r.kids.end()) {
                line += "holds ";
                for (std::size_t j = 0; j < k->second.size(); ++j) {
                    const auto s = shown.find(k->second[j]);
                    line += (j ? ", " : "") + (s != shown.end() ? s->second : common::repr_text(k->second[j]));
                }
            }
            std::cout << line << "\n";
        }
        return 0;
    }
    // Only the first folder argument is tested for an equals sign. A later one without it becomes
    // a want with no members, which set_folders refuses.
    if (w.size() < 3 || w[2].find('=') == std::string::npos) {
        std::cout << USAGE;
        return 2;
    }
    const std::string &in = w[0], &out = w[1];
    if (sessiontool::refused_over_input(in, out, std::nullopt)) return 2;
    std::vector<Want> wants;
    for (std::size_t k = 2; k < w.size(); ++k) {
        const std::size_t eq = w[k].find('=');
        Want want{w[k].substr(0, eq), {}};
        if (eq != std::string::npos)
            for (std::size_t a = eq + 1; a <= w[k].size();) {
                // With no comma left, find gives npos and min turns it into the end of the
                // argument. Empty pieces are dropped, so "A=B,,E," gives B and E.
                const std::size_t c = std::min(w[k].find(',', a), w[k].size());
                if (c > a) want.second.push_back(w[k].substr(a, c - a));
                a = c + 1;
            }
        wants.push_back(std::move(want));
    }
    const Bytes raw = common::read_file(in);
    std::pair<Bytes, std::vector<std::string>> done;
    try {
        done = set_folders(raw, wants);
        // The callback runs read over the bytes it is handed, so the output has to pass this
        // reader as well.
        sessiontool::write_checked(out, done.first, [&](const Bytes& b) { read(b); });
    } catch (const Refuse& e) {
        // Status 1 means the session or the wants were refused; bad usage and an output that would
        // replace the input return 2 before this.
        std::cout << "REFUSED: " << e.what() << "\n";
        return 1;
    }
    std::string text;
    for (std::size_t k = 0; k < done.second.size(); ++k) text += (k ? "\n" : "") + done.second[k];
    std::cout << text << "\n";
    return 0;
}

}  // namespace setfolder
