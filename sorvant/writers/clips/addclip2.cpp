#include "sorvant/writers/clips/addclip2.hpp"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "common/files.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "container/blocks_names.hpp"
#include "sorvant/session/templatelib.hpp"
#include "sorvant/writers/clips/addclip_template.hpp"

namespace addclip2 {

using addclip::NEW_ID;
using addclip::p64;
using addclip::u64;
using namespace blocks::names;
using ptxtree::Part;
using ptxtree::Parts;
using ptxtree::Raw;

namespace {

Bytes lower(BytesView b) {
    Bytes out(b);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Whether a, lower-cased (ASCII letters only), is b.
bool lower_is(BytesView a, BytesView b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char c = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (c != b[i]) return false;
    }
    return true;
}

// A name in quoted text form, decoded as UTF-8 with bad sequences replaced.
std::string rt(BytesView b) { return common::repr_text(common::utf8_lenient(std::string(b))); }

// A name in quoted text form, one character per byte.
std::string latin1_r(BytesView b) { return common::repr_text(common::latin1(b)); }

const Bytes ZERO4(4, '\0');
const Bytes PLAIN_TAIL("\x00\x01\x01", 3);
const std::string W1003("0x1003");
const std::string W103A("0x103a");
const std::string W2628("0x2628");
const std::string W104F("0x104f");

// ---- step 5: the media facts of the 0x2519 header ----------------------------------------------

void media_facts(const addclip::Sess& S, const Wav& wav, std::vector<std::string>& changed) {
    const int kind = addclip::kind_of(wav);
    if (std::find(S.kinds.begin(), S.kinds.end(), kind) == S.kinds.end()) {
        std::vector<std::uint16_t> kinds = S.kinds;
        kinds.push_back(static_cast<std::uint16_t>(kind));
        std::sort(kinds.begin(), kinds.end());
        const auto& h = S.head->data;
        S.head->edit() = h.substr(0, 10) + p32(static_cast<std::int64_t>(kinds.size())) + u16s(kinds) + h.substr(S.count_at);
        changed.push_back("0x2519 header: the u16 list before the track count " + list_text(S.kinds) + " -> " +
                          list_text(kinds));
    }
    const auto depths = merged(S.depths, wav.bits);
    const auto widths = merged(S.widths, wav.channels);
    if (depths != S.depths || widths != S.widths) {
        S.media->edit() = S.media->data.substr(0, 4) + p32(static_cast<std::int64_t>(depths.size())) + u16s(depths) +
                        p32(static_cast<std::int64_t>(widths.size())) + u16s(widths);
        changed.push_back("0x2519 media run: bit depths " + list_text(S.depths) + " -> " + list_text(depths) +
                          ", channel counts " + list_text(S.widths) + " -> " + list_text(widths));
    }
}

// ---- step 6: the volume list ------------------------------------------------------------------------

void volume_list(Tree& tree, const addclip::Sess& S, const Wav& wav, std::vector<Added>& added,
                 std::vector<std::string>& changed) {
    const std::vector<Block*> old = kids(S.b0f3d, 0x0f3c);
    std::vector<std::pair<Bytes, Bytes>> vols;  // (serial, root in lower case)
    for (Block* x : old) {
        const auto& d = raw_at(x, 0, "0x0f3c")->data;
        auto [label, q] = pstr(d, 0);
        need(q + 4 <= d.size(), "0x0f3c is too short");
        auto [root, e] = pstr(d, q + 4);
        need(e == d.size(), "0x0f3c: bytes after the root");
        vols.emplace_back(d.substr(q, 4), lower(root));
    }
    const Bytes mine = lower(wav.volroot);
    if (std::find(vols.begin(), vols.end(), std::make_pair(wav.serial, mine)) != vols.end()) return;
    std::set<Bytes> roots;
    for (const auto& v : vols) need(roots.insert(v.second).second, "the session lists one root twice among its volumes: not taught");
    need(!roots.count(mine), "the session lists " + common::repr(wav.volroot) + " as another volume (serial differs): not taught");
    bool ordered = true;
    for (std::size_t i = 1; i < vols.size(); ++i) ordered = ordered && vols[i - 1].second <= vols[i].second;
    need(ordered, "the session's volumes are not in the order of their roots: not taught");
    const std::vector<int> sh = shape(S.b0f3d);
    need(!sh.empty() && sh[0] == -1 && std::count(sh.begin() + 1, sh.end(), 0x0f3c) == static_cast<long>(sh.size() - 1),
         "0x0f3d is not a count and its volumes");

    Parts parts;
    parts.push_back(ptxtree::make_raw(-1, mkstr(wav.label) + wav.serial + mkstr(wav.volroot)));
    addclip::BlockPtr rec = addclip::mkblock(1, 0x0f3c, std::move(parts));
    Block* blk = rec.get();
    std::size_t place = 0;
    for (const auto& v : vols) place += v.second < mine ? 1 : 0;
    S.c0f3d->edit() = p32(static_cast<std::int64_t>(vols.size() + 1));
    S.b0f3d->edit().insert(S.b0f3d->parts.begin() + static_cast<long>(1 + place), Part(std::move(rec)));
    added.emplace_back("0x0f3c volume", blk);
    changed.push_back(cfmt("0x0f3d count %zu -> %zu; the new volume %s at place %zu", vols.size(), vols.size() + 1,
                           rt(wav.volroot).c_str(), place));

    blocks::Model model = blocks::index_model(tree);
    const std::vector<std::pair<unsigned, Bytes>> path{{0x0f3d, blocks::five(1, 0)}};
    std::vector<blocks::Entry*> hits;
    for (auto& e : model)
        if (blocks::path_is(e.steps, path)) hits.push_back(&e);
    bool fits = hits.size() == 1 && hits[0]->records.size() == vols.size() + 1 &&
                hits[0]->records[0].blocks == std::vector<Block*>{S.b0f3d};
    for (std::size_t i = 0; fits && i < old.size(); ++i) {
        const blocks::Record& r = hits[0]->records[1 + i];
        fits = r.blocks == std::vector<Block*>{old[i]} && r.kind == 1 && r.trailer == blocks::ZERO6;
    }
    need(fits, "the index has no single entry for 0x0f3d holding the block and then each of its volumes");
    auto& recs = hits[0]->records;
    recs.insert(recs.begin() + static_cast<long>(1 + place), blocks::Record{1, {blk}, blocks::ZERO6});
    blocks::index_install(tree, model);
    changed.push_back("index: the entry for 0x0f3d gains a record for the new 0x0f3c");
}

// ---- step 7: the path tree and the file record ----------------------------------------------------

// New entries of a path tree that go in before its old entry `at` (the old count: at the end),
// each with its parent's number in the new tree.
struct NewEntries {
    std::size_t at;
    std::vector<std::pair<const Entry*, std::uint32_t>> ent;
};

void put_entry(Bytes& out, const Entry& e, std::uint32_t parent) {
    out.push_back(static_cast<char>(e.kind));
    common::put_le32(out, parent);
    if (e.name.size() > 0xffffffffu) p32(static_cast<std::int64_t>(e.name.size()));  // refused as p32 refuses it
    common::put_le32(out, static_cast<std::uint32_t>(e.name.size()));
    out += e.name;
    out += e.tail;
}

// The bytes an entry takes in the run.
std::size_t entry_size(const Entry& e) { return 9 + e.name.size() + e.tail.size(); }

// Where the front of a path tree's run ends, and its folders' entries start, as read_tree found
// them or the imports since kept them (none known: `at` 0).
struct Front {
    std::size_t end = 0, at = 0;
    const std::vector<std::size_t>* folders = nullptr;
};

// The new entries put into the run of a path tree (as read_tree reads it and write_tree writes
// it) in place: each old parent number moved up by the count of new entries before that parent.
// `groups` rise by their place, none before the end of the front: a file's parent, a folder of
// the front, never moves, so of the front only its folders are read, where `front` has them, or
// found by walking the front where it has none; the chains after it are walked. What write_tree
// gives for the new tree.
void splice(Raw& run, const Front& front, const std::vector<NewEntries>& groups) {
    const BytesView old = run.data.view();
    const std::uint32_t n = u32(old, 0);
    std::size_t added = 0;
    for (const auto& g : groups) added += g.ent.size();
    auto moved = [&](std::uint32_t v) {
        std::uint32_t by = 0;
        for (const auto& g : groups)
            if (g.at <= v) by += static_cast<std::uint32_t>(g.ent.size());
        return v + by;
    };
    const Bytes count = p32(static_cast<std::int64_t>(n + added));
    std::vector<std::pair<std::size_t, std::uint32_t>> fix;  // a parent's place in the run, its new number
    auto parent_of = [&](std::size_t at) {
        const std::uint32_t v = u32(old, static_cast<std::int64_t>(at + 1));
        if (const std::uint32_t to = moved(v); v != NONE && to != v) fix.emplace_back(at + 1, to);
    };
    std::size_t p = 4, k = 0;
    if (front.at >= 4 && front.at <= old.size() && front.folders) {
        for (const std::size_t at : *front.folders) parent_of(at);
        p = front.at;
        k = front.end;
    }
    // Where each group goes in, in the run as it stands.
    std::vector<std::size_t> place;
    for (const auto& g : groups) {
        for (; k < g.at; ++k) {
            if (old[p] != 2) parent_of(p);
            p += 13 + u32(old, static_cast<std::int64_t>(p + 5));
        }
        place.push_back(p);
    }
    for (; k < n; ++k) {
        if (old[p] != 2) parent_of(p);
        p += 13 + u32(old, static_cast<std::int64_t>(p + 5));
    }
    std::vector<Bytes> put(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i)
        for (const auto& [e, parent] : groups[i].ent) put_entry(put[i], *e, parent);
    ptxtree::RunText& t = run.edit();
    for (const auto& [q, v] : fix) common::set_le32(t, q, v);
    for (std::size_t i = groups.size(); i-- > 0;) t.insert(place[i], put[i].data(), put[i].size());
    t.replace(0, 4, count.data(), 4);
}

}  // namespace

FileStep file_tree(const addclip::Sess& S, const Wav& wav, const TreeRead* known) {
    Block* b1004 = S.b1004;
    const std::size_t files = S.files;
    // The records imports on the tree found, where the list still holds them first: 0x1003s.
    std::vector<RecordRead>* records = known ? known->records : nullptr;
    std::size_t held = 0;
    {
        const auto& parts = b1004->parts;
        auto ct = [&](std::size_t i) { return parts[i].is_block() ? parts[i].block()->ctype : -1; };
        bool ok = parts.size() == files + 4 && ct(0) == -1 && ct(1) == 0x103a && ct(files + 2) == -1 && ct(files + 3) == 0x103a;
        if (ok && records)
            while (held < records->size() && held < files && parts[2 + held].block() == (*records)[held].blk) ++held;
        for (std::size_t i = held; ok && i < files; ++i) ok = ct(i + 2) == 0x1003;
        ok = ok && parts[files + 2].raw()->data == ZERO4;
        if (ok) ok = raw_at(parts.back().block(), 0, W103A)->data == ZERO4;
        need(ok, "0x1004 is not count, 0x103a, one 0x1003 per file, a zero count and an empty 0x103a");
    }
    Block* b103a = b1004->parts[1].block();
    need(b103a->parts.size() == 1, "the first 0x103a holds child blocks");
    Raw* run = raw_at(b103a, 0, W103A);
    // The tree's entries are shared with the read they come from and not changed: new ones are added.
    PathTree T;
    std::vector<std::size_t> read_at;
    const std::vector<std::size_t>* kept_at = nullptr;
    const std::unordered_multimap<Bytes, std::size_t>* by_name = nullptr;
    if (known && known->tree && known->file_at && known->run == BytesView(run->data)) {
        if (known->take) T = std::move(*known->take);
        else T = *known->tree;
        kept_at = known->file_at;
        by_name = known->by_name;
    } else {
        T = read_tree(run->data);
        for (std::size_t i = 0; i < T.ent.size(); ++i)
            if (T.ent[i]->kind == 2) read_at.push_back(i);
    }
    const std::vector<std::size_t>& file_at = kept_at ? *kept_at : read_at;  // the place of each old file entry
    if (file_at.size() != files) need(false, cfmt("0x103a holds %zu file entries for %zu files", file_at.size(), files));
    // Each old file's record starts with the place of its entry, which lies in the front: one pass
    // that finds them so, else each check made in its turn, that the first to fail refuses. The
    // records found so before, and still the list's first, are not read again.
    std::size_t found = 0;
    if (records && kept_at)
        while (found < held && (*records)[found].at == file_at[found]) ++found;
    bool placed = true;
    for (std::size_t i = found; placed && i < files; ++i) {
        const Block* rec = b1004->parts[2 + i].block();
        const Raw* head = rec->parts.empty() ? nullptr : rec->parts[0].raw();
        const BytesView d = head ? head->data.view() : BytesView();
        placed = d.size() == 4 && common::le32(d, 0) == file_at[i] && file_at[i] < T.front_end;
    }
    if (!placed)
        for (std::size_t i = 0; i < files; ++i) {
            const auto& d = raw_at(b1004->parts[2 + i].block(), 0, W1003)->data;
            need(d.size() == 4 && u32(d, 0) == file_at[i], "a 0x1003 does not start with the place of its entry in 0x103a");
        }
    if (records) {
        records->resize(found);
        for (std::size_t i = found; i < files; ++i) records->push_back({b1004->parts[2 + i].block(), file_at[i]});
    }
    const Front front{T.front_end, T.front_at, T.folder_at.size() == T.folders.size() ? &T.folder_at : nullptr};

    std::vector<Bytes> want{lower(wav.root)};
    for (const Bytes& f : wav.folders) want.push_back(lower(f));
    auto mine = std::make_shared<Entry>(Entry{2, nullptr, wav.name, addclip::fourcc_of(wav)});
    std::vector<Entry*> same;
    for (Entry* f : T.folders)
        if (group_path(f) == want) same.push_back(f);
    const std::size_t before = T.ent.size();
    std::string how;
    auto at = [&](std::size_t i) { return T.ent.begin() + static_cast<long>(i); };
    // New entries go in at the end of the front and later: the old files' entries, all in the
    // front, keep their places.
    if (!placed)
        for (std::size_t p : file_at) need(p < T.front_end, "an old file's entry would move: not taught");
    std::size_t mine_at = T.front_end;
    // What goes in, for the run made from the one it stands in.
    std::vector<NewEntries> groups;
    if (!same.empty()) {
        if (same.size() != 1) need(false, cfmt("the tree holds the WAV's folder %zu times", same.size()));
        const Bytes mine_name = lower(wav.name);
        if (by_name) {
            for (auto [n, end] = by_name->equal_range(mine_name); n != end; ++n)
                need(T.ent[file_at.at(n->second)]->parent != same[0], "the session already holds a file of that name in that folder");
        } else {
            for (std::size_t p : file_at) {
                const Entry* f = T.ent[p].get();
                need(!(f->parent == same[0] && lower_is(f->name, mine_name)), "the session already holds a file of that name in that folder");
            }
        }
        mine->parent = same[0];
        const auto folder_at = std::find_if(T.ent.begin(), at(T.front_end), [&](const auto& e) { return e.get() == same[0]; });
        groups.push_back({T.front_end, {{mine.get(), static_cast<std::uint32_t>(folder_at - T.ent.begin())}}});
        T.ent.insert(at(T.front_end), mine);
        T.front_end += 1;
        how = "the file's entry at the end of the front, naming the folder entry the tree already holds [JA]";
    } else {
        auto folder = std::make_shared<Entry>(Entry{1, nullptr, wav.folders.back(), ZERO4});
        mine->parent = folder.get();
        EntryList chain;
        chain.push_back(std::make_shared<Entry>(Entry{0, nullptr, wav.root, wav.serial}));
        for (std::size_t i = 0; i + 1 < wav.folders.size(); ++i)
            chain.push_back(std::make_shared<Entry>(Entry{1, chain.back().get(), wav.folders[i], ZERO4}));
        folder->parent = chain.back().get();
        std::vector<Entry*> links;
        for (const auto& c : chain) links.push_back(c.get());
        if (T.ent.empty()) {
            T.ent.push_back(folder);
            T.ent.push_back(mine);
            T.ent.insert(T.ent.end(), chain.begin(), chain.end());
            mine_at = 1;
            T.chains.push_back(std::move(links));
            how = "a tree built from nothing: its folder, the file, the volume, the folders from the root down [I]";
        } else {
            const Entry* head = T.chains.back().front();
            std::size_t last = T.ent.size();
            while (last > T.front_end && T.ent[last - 1].get() != head) --last;
            need(last > T.front_end, "the tree's last chain is not among its entries");
            // The folder and the file at the end of the front, the chain before the last: each
            // chain entry names the one before it, the folder the chain's last.
            const std::size_t f = T.front_end, c = last - 1 + 2;
            groups.push_back({f, {{folder.get(), static_cast<std::uint32_t>(c + chain.size() - 1)},
                                  {mine.get(), static_cast<std::uint32_t>(f)}}});
            NewEntries links_at{last - 1, {}};
            for (std::size_t k = 0; k < chain.size(); ++k)
                links_at.ent.emplace_back(chain[k].get(), k ? static_cast<std::uint32_t>(c + k - 1) : NONE);
            groups.push_back(std::move(links_at));
            T.ent.insert(at(last - 1), chain.begin(), chain.end());
            T.ent.insert(at(T.front_end), {folder, mine});
            mine_at = T.front_end + 1;
            T.chains.insert(T.chains.end() - 1, std::move(links));
            how = "a folder entry and the file at the end of the front, the folder's chain before the last chain [JI]";
        }
        T.folders.push_back(folder.get());
        T.front_end += 2;
    }
    if (groups.empty()) run->edit() = write_tree(T.ent);
    else splice(*run, front, groups);
    // The front's new entries went in where it ended.
    if (front.end == 0 || (front.at >= 4 && front.folders)) {
        std::size_t p = front.end == 0 ? 4 : front.at;
        for (std::size_t i = front.end; i < T.front_end; ++i) {
            if (T.ent[i]->kind == 1) T.folder_at.push_back(p);
            p += entry_size(*T.ent[i]);
        }
        T.front_at = p;
    } else {
        T.front_at = 0;
        T.folder_at.clear();
    }
    S.c1004->edit() = p32(static_cast<std::int64_t>(files + 1));
    FileStep out;
    out.before = before;
    out.mine_at = mine_at;
    out.how = std::move(how);
    out.ent = std::move(T.ent);
    out.folders = std::move(T.folders);
    out.chains = std::move(T.chains);
    out.front_end = T.front_end;
    out.front_at = T.front_at;
    out.folder_at = std::move(T.folder_at);
    return out;
}

void file_entry(const addclip::Sess& S, const Wav& wav, const addclip::Invented& v, FileStep& out, std::vector<Added>& added,
                std::vector<std::string>& changed) {
    Block* b1004 = S.b1004;
    const std::size_t files = S.files;
    const std::size_t mine_at = out.mine_at;
    static const addclip::Stored tpl(addclip_template::FILE, "0x1003");
    addclip::BlockPtr rec = tpl.copy();
    need(shape(rec.get()) == std::vector<int>{-1, 0x1001, 0x1033, 0x2106, -1},
         "the template's 0x1003 is not count, 0x1001, 0x1033, 0x2106, run");
    rec->parts[0].raw()->edit() = p32(static_cast<std::int64_t>(mine_at));
    {
        Raw* r = raw_at(rec->parts[1].block(), 0, "template 0x1001");
        const auto& d = r->data;
        need(d.size() == 31 && u32(d, 14) == addclip::WAVE_KIND && d[18] == '\0', "the template's 0x1001 is not the 31-byte form");
        out.old_id = d.substr(19, 12);
        r->edit() = p32(wav.rate) + Bytes(1, static_cast<char>(wav.channels)) + Bytes(1, static_cast<char>(wav.bits)) +
                  p64(static_cast<std::uint64_t>(wav.samples)) + p32(addclip::kind_of(wav)) + Bytes(1, '\0') + v.file_id;
    }
    Block* b2106 = rec->parts[3].block();
    need(shape(b2106) == std::vector<int>{-1, 0x4301, -1}, "the template's 0x2106 is not run, 0x4301, run");
    Raw* first = b2106->parts.front().raw();
    {
        const auto& d = first->data;
        need(d.size() == 138 && d.compare(37, 2, Bytes("\x01\x00", 2)) == 0 && u32(d, 39) == 44 && u32(d, 49) == 0,
             "the template's 0x2106 first run is not the 138-byte form");
        out.old_guid = d.substr(122, 16);
        first->edit() = d.substr(0, 29) + p64(wav.mtime) + (wav.aiff ? Bytes(2, '\0') : d.substr(37, 2)) +
                      p32(wav.data_at) + d.substr(43, 49) + p64(wav.ctime) + d.substr(100, 22) + v.file_guid;
    }
    {
        Raw* last = b2106->parts.back().raw();
        const auto& d = last->data;
        need(d.size() == 65 && d.compare(18, 4, addclip::UMID_HEAD.substr(0, 4)) == 0,
             "the template's 0x2106 last run does not hold a UMID at +18");
        last->edit() = d.substr(0, 18) + v.umid + d.substr(50, 15);
    }
    if (wav.float_) {
        const unsigned at100 = static_cast<unsigned char>(first->data[100]);
        need(at100 == 0, cfmt("the template's 0x2106 holds %u at +100", at100));
        first->edit()[100] = '\x01';
        changed.push_back("the new file's 0x2106: +100 of its first run set to 1 (a 32-bit float file) [BITS]");
    }
    Block* blk = rec.get();
    b1004->edit().insert(b1004->parts.begin() + static_cast<long>(2 + files), Part(std::move(rec)));
    added.emplace_back("0x1003 audio file", blk);
}

FileStep file_record(const addclip::Sess& S, const Wav& wav, const addclip::Invented& v, std::vector<Added>& added,
                     std::vector<std::string>& changed, const TreeRead* known) {
    FileStep fs = file_tree(S, wav, known);
    file_entry(S, wav, v, fs, added, changed);
    return fs;
}

namespace {

// ---- step 8: the whole-file clip in the clip list ------------------------------------------------

struct ClipStep {
    std::uint32_t at = 0;
    Bytes tpl_name;
    Bytes tpl_guid;
    std::string tail;  // the names the clip goes in between, for the count's message
};

// The names of a clip list as they stand in their runs, in list order: runs of entries of a read
// made before, whose names are taken from it, and entries read anew.
class ListNames {
public:
    explicit ListNames(const ListRead* known) : known_(known) {}
    void kept(std::size_t j, std::size_t n) {
        if (!runs_.empty() && runs_.back().j != NEW && runs_.back().j + runs_.back().n == j) runs_.back().n += n;
        else runs_.push_back({size_, j, n});
        size_ += n;
    }
    void read(BytesView name) {
        if (runs_.empty() || runs_.back().j != NEW) runs_.push_back({size_, NEW, 0, fresh_.size()});
        runs_.back().n += 1;
        fresh_.push_back(name);
        size_ += 1;
    }
    std::size_t size() const { return size_; }
    BytesView operator[](std::size_t p) const {
        const Run& r = *(std::upper_bound(runs_.begin(), runs_.end(), p, [](std::size_t q, const Run& x) { return q < x.at; }) - 1);
        return r.j == NEW ? fresh_[r.fresh + (p - r.at)] : known_->name(r.j + (p - r.at));
    }
    // Whether every name does not come before the one before it; with `kept_ordered`, the names of
    // the read are taken to be so among themselves, and only the pairs beside a name read anew are
    // compared.
    bool sorted(bool kept_ordered) const {
        for (const Run& r : runs_) {
            if (kept_ordered && r.j != NEW) continue;
            const std::size_t from = r.at > 0 ? r.at : 1, to = std::min(size_, r.at + r.n + 1);
            for (std::size_t p = from; p < to; ++p)
                if ((*this)[p] < (*this)[p - 1]) return false;
        }
        return true;
    }
    // The place of the first name that does not come before name.
    std::size_t lower_bound(BytesView name) const {
        std::size_t lo = 0;
        for (std::size_t n = size_; n > 0;) {
            const std::size_t half = n / 2;
            if ((*this)[lo + half] < name) {
                lo += half + 1;
                n -= half + 1;
            } else {
                n = half;
            }
        }
        return lo;
    }

private:
    static constexpr std::size_t NEW = static_cast<std::size_t>(-1);
    struct Run {
        std::size_t at, j, n;
        std::size_t fresh = 0;  // of a run read anew, the place of its first name in fresh_
    };
    const ListRead* known_;
    std::vector<Run> runs_;
    std::vector<BytesView> fresh_;
    std::size_t size_ = 0;
};

// The clip's place in the list, which reads no invented value.
ClipStep clip_place(const addclip::Sess& S, BytesView clip_name, const ListRead* known, bool worded) {
    Block* b262a = S.b262a;
    const std::size_t n = b262a->parts.size();
    // The entries of a read made before are its 0x2629s, each starting with the 0x2628 its name
    // was read from: only the others are read here.
    std::vector<std::size_t> other;
    std::size_t j = 0;
    for (std::size_t i = n > 0 && !b262a->parts[0].block() ? 1 : 0; i < n; ++i) {
        if (known && j < known->size()) {
            const std::size_t k = known->same(j, *b262a, i);
            j += k;
            i += k;
            if (i == n) break;
        }
        other.push_back(i);
    }
    for (const std::size_t i : other)
        if (i > 0 && !(b262a->parts[i].is_block() && b262a->parts[i].block()->ctype == 0x2629))
            need(false, "0x262a holds something other than 0x2629 after its count");
    // The names as they stand in their runs, which this step reads before it adds to the list;
    // those of a read made before taken from it.
    ListNames names(known);
    j = 0;
    for (std::size_t i = n > 0 && !b262a->parts[0].block() ? 1 : 0, o = 0; i < n; ++i) {
        if (o == other.size() || other[o] != i) {
            const std::size_t k = (o == other.size() ? n : other[o]) - i;
            names.kept(j, k);
            j += k;
            i += k - 1;
            continue;
        }
        ++o;
        const Block* c = b262a->parts[i].block();
        need(!c->parts.empty() && c->parts[0].is_block() && c->parts[0].block()->ctype == 0x2628,
             "a 0x2629 does not start with 0x2628");
        names.read(blocks::pstr_view(raw_at(c->parts[0].block(), 0, W2628)->data, 0).first);
    }
    need(names.sorted(known && known->ordered()), "the clip list is not in the byte order of its names");
    const BytesView name = clip_name;
    // In a list in byte order a clip of the name lies where the name would go.
    const std::size_t place = names.lower_bound(name);
    if (place != names.size() && names[place] == name)
        throw Refuse("the clip list already holds a clip named " + rt(name) + ": not taught");
    ClipStep out;
    out.at = static_cast<std::uint32_t>(place);
    if (worded && names.size() > 0)
        out.tail = " (after " + (out.at > 0 ? latin1_r(names[out.at - 1]) : std::string("None")) + ", before " +
                   (out.at < names.size() ? latin1_r(names[out.at]) : std::string("None")) + ")";
    return out;
}

// The clip numbers of the lanes' rows at the new clip's place and above moved up by one (by the
// caller, where it holds the numbers); the message that tells it (none for a list that was empty).
std::string renumber(const addclip::Sess& S, std::uint32_t at, const TreeRead* known, bool worded) {
    int moved = 0, kept = 0, other = 0;
    auto number = [&](Raw* rr) {
        const BytesView d = rr->data.view();
        const std::uint32_t n = u32(d, 2);
        if (!(d.size() == 35 && n < S.clips)) need(false, cfmt("a 0x104f names clip %u of %u", n, S.clips));
        if (n >= at) {
            common::set_le32(rr->edit(), 2, n + 1);
            ++moved;
        } else {
            ++kept;
        }
    };
    if (known && known->numbers) {
        for (const std::uint32_t n : *known->numbers) {
            if (n >= S.clips) need(false, cfmt("a 0x104f names clip %u of %u", n, S.clips));
            if (n >= at) ++moved;
            else ++kept;
        }
        other = static_cast<int>(known->other_rows);
    } else {
        other = static_cast<int>(addclip::each_row_ref(S.lanes, [&](Block* ref) { number(raw_at(ref, 0, W104F)); }));
    }
    if (S.clips == 0 || !worded) return {};
    return cfmt("0x104f clip numbers: %d moved up by one, %d below the new clip left, %d of other lists (fades, "
                "lanes named ?) left",
                moved, kept, other);
}

// The whole-file clip's 0x2629, made from the template with v, put in at its place.
void clip_entry(const addclip::Sess& S, const Wav& wav, const addclip::Invented& v, BytesView clip_name, int nb, ClipStep& out,
                std::vector<Added>& added, std::vector<std::string>& changed, bool worded) {
    Block* b262a = S.b262a;
    const BytesView name = clip_name;
    static const addclip::Stored tpl(addclip_template::CLIP, "0x2629");
    addclip::BlockPtr rec = tpl.copy();
    need(shape(rec.get()) == std::vector<int>{0x2628, -1, 0x4403, -1}, "the template's 0x2629 is not 0x2628, run, 0x4403, run");
    {
        Raw* r = raw_at(rec->parts[0].block(), 0, "template 0x2628");
        auto [tname, q] = pstr(r->data, 0);
        need(r->data.size() == q + 63 && r->data.compare(q, 5, Bytes("\x00\x00\x30\x00\x00", 5)) == 0,
             "the template's 0x2628 is not a whole-file clip's");
        const Bytes tail = r->data.substr(q + 8);
        out.tpl_name = tname;
        out.tpl_guid = tail.substr(39, 16);
        r->edit() = mkstr(name) + Bytes(2, '\0') + Bytes(1, static_cast<char>(nb * 16)) + Bytes(2, '\0') +
                  le(static_cast<std::uint64_t>(wav.samples), nb) + tail.substr(0, 39) + v.clip_guid;
    }
    {
        Raw* r = rec->parts[1].raw();
        const auto& d = r->data;
        need(d.size() == 48 && u32(d, 0) == 0 && d.compare(23, 16, out.tpl_guid) == 0,
             "the template's run after 0x2628 is not the 48-byte form");
        r->edit() = p32(S.files) + d.substr(4, 19) + v.clip_guid + d.substr(39, 9);
    }
    {
        Raw* r = rec->parts[3].raw();
        const auto& d = r->data;
        need(d.size() == 104 && d.compare(79, 8, ZERO4 + NEW_ID) == 0 && d[95] == '\x01' && u32(d, 96) == 0,
             "the template's last run of 0x2629 holds no id at +83 and file number at +96");
        r->edit() = d.substr(0, 83) + v.save_id + d.substr(95, 1) + p32(S.files) + d.substr(100, 4);
    }
    S.c262a->edit() = p32(static_cast<std::int64_t>(S.clips) + 1);
    Block* blk = rec.get();
    b262a->edit().insert(b262a->parts.begin() + 1 + out.at, Part(std::move(rec)));
    added.emplace_back("0x2629 clip", blk);
    if (worded)
        changed.push_back(cfmt("0x262a count %u -> %u; the clip goes in at place %u%s", S.clips, S.clips + 1, out.at, out.tail.c_str()));
}

}  // namespace

// ---- step 9: the clip on the track -----------------------------------------------------------------

void place_clip(const addclip::Track& t, const addclip::Lane& lane, BytesView track, std::uint64_t pos, std::uint32_t at,
                std::vector<Added>& added, std::vector<std::string>& changed, bool tell_number) {
    static const addclip::Stored tpl(addclip_template::PLACE, "0x1050");
    addclip::BlockPtr row = tpl.copy();
    need(shape(row.get()) == std::vector<int>{0x104f, -1} && row->parts[1].raw()->data == PLAIN_TAIL,
         "the template's 0x1050 is not 0x104f, 00 01 01");
    Raw* r = raw_at(row->parts[0].block(), 0, "template 0x104f");
    need(r->data.size() == 35 && r->data.compare(0, 15, Bytes(15, '\0')) == 0 && r->data[15] == '\x03',
         "the template's 0x104f is not clip 0 at sample 0");
    r->edit() = r->data.substr(0, 2) + p32(at) + r->data.substr(6, 1) + p64(pos) + r->data.substr(15);
    Block* blk = row.get();
    Parts parts;
    parts.push_back(ptxtree::make_raw(-1, mkstr(track) + p32(1)));
    parts.emplace_back(std::move(row));
    parts.push_back(ptxtree::make_raw(-1, Bytes("\x01\x00", 2)));
    lane.blk->edit() = std::move(parts);
    added.emplace_back("0x1050 clip on the track", blk);
    changed.push_back(tell_number ? cfmt("0x1052 of %s: count 0 -> 1; the clip's number is %u", rt(track).c_str(), at)
                                  : "0x1052 of " + rt(track) + ": count 0 -> 1");
    for (Raw* x : t.r251a) x->edit()[6] = '\x01';
    changed.push_back("0x251a of " + rt(track) + ", both sets: byte 6 of the last run 0 -> 1");
}

// ---- helpers ---------------------------------------------------------------------------------

std::vector<int> shape(const Block* b) {
    std::vector<int> out;
    for (const Part& p : b->parts) out.push_back(p.is_block() ? p.block()->ctype : -1);
    return out;
}

Bytes le(std::uint64_t v, int n) {
    Bytes out;
    for (int k = 0; k < n; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
    return out;
}

Bytes u16s(const std::vector<std::uint16_t>& v) {
    Bytes out;
    for (auto x : v) out += blocks::p16(x);
    return out;
}

std::vector<std::uint16_t> merged(const std::vector<std::uint16_t>& old, int add) {
    std::set<std::uint16_t> s(old.begin(), old.end());
    s.insert(static_cast<std::uint16_t>(add));
    return {s.begin(), s.end()};
}

// ---- the path tree ---------------------------------------------------------------------------

PathTree read_tree(BytesView data) {
    // A run too short for its count holds no tree.
    need(data.size() >= 4, "0x103a: an entry runs past the run");
    const std::uint32_t n = u32(data, 0);
    std::size_t p = 4;
    struct Read {
        unsigned kind;
        std::uint32_t parent;
        Bytes name, tail;
    };
    std::vector<Read> rows;
    std::vector<std::size_t> starts;
    for (std::uint32_t k = 0; k < n; ++k) {
        need(p + 9 <= data.size(), "0x103a: an entry runs past the run");
        starts.push_back(p);
        const unsigned kind = static_cast<unsigned char>(data[p]);
        const std::uint32_t parent = u32(data, static_cast<std::int64_t>(p + 1));
        auto [name, q] = pstr(data, p + 5);
        if (q + 4 > data.size() || kind > 2) throw Refuse(cfmt("0x103a: an entry of kind %u does not fit", kind));
        rows.push_back(Read{kind, parent, std::move(name), Bytes(data.substr(q, 4))});
        p = q + 4;
    }
    need(p == data.size(), cfmt("0x103a: %zu byte(s) after the entries", data.size() - p));
    PathTree T;
    for (const Read& r : rows) T.ent.push_back(std::make_shared<Entry>(Entry{r.kind, nullptr, r.name, r.tail}));
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (rows[k].parent == NONE) continue;
        if (rows[k].parent >= n) throw Refuse(cfmt("0x103a: a parent names entry %u of %u", rows[k].parent, n));
        T.ent[k]->parent = T.ent[rows[k].parent].get();
    }
    std::size_t i = 0;
    while (i < T.ent.size() && T.ent[i]->kind != 0) {
        Entry* e = T.ent[i].get();
        if (e->kind == 1) {
            need(e->tail == ZERO4, "0x103a: a folder entry does not end in four zero bytes");
            T.folders.push_back(e);
            T.folder_at.push_back(starts[i]);
        } else {
            if (std::find(T.folders.begin(), T.folders.end(), e->parent) == T.folders.end() ||
                (e->tail != addclip::FOURCC && e->tail != addclip::AIFF_FOURCC))
                throw Refuse(cfmt("0x103a: file entry %zu is not a WAV or an AIFF of a folder entry before it", i));
        }
        ++i;
    }
    T.front_end = i;
    T.front_at = i < starts.size() ? starts[i] : data.size();
    while (i < T.ent.size()) {
        if (T.ent[i]->kind != 0 || T.ent[i]->parent != nullptr) throw Refuse(cfmt("0x103a: not a front, then chains (entry %zu)", i));
        std::vector<Entry*> chain{T.ent[i].get()};
        ++i;
        while (i < T.ent.size() && T.ent[i]->kind == 1) {
            need(T.ent[i]->parent == T.ent[i - 1].get() && T.ent[i]->tail == ZERO4,
                 "0x103a: a chain's folder does not name the entry before it");
            chain.push_back(T.ent[i].get());
            ++i;
        }
        T.chains.push_back(std::move(chain));
    }
    std::multiset<const Entry*> parents, ends;
    for (Entry* f : T.folders) parents.insert(f->parent);
    for (const auto& c : T.chains) ends.insert(c.back());
    need(T.folders.size() == T.chains.size() && parents == ends,
         cfmt("0x103a: %zu front folders and %zu chains do not pair up", T.folders.size(), T.chains.size()));
    return T;
}

Bytes write_tree(const EntryList& ent) {
    // The places of the entries that are parents, the few folders and volumes; entries in a row
    // mostly name one parent.
    constexpr std::size_t UNSEEN = std::numeric_limits<std::size_t>::max();
    std::unordered_map<const Entry*, std::size_t> at;
    const Entry* last = nullptr;
    std::size_t size = 4;
    for (const auto& e : ent) {
        if (e->parent && e->parent != last) at.try_emplace(last = e->parent, UNSEEN);
        size += entry_size(*e);
    }
    for (std::size_t i = 0; i < ent.size(); ++i)
        if (auto it = at.find(ent[i].get()); it != at.end()) it->second = i;
    auto place = [&](const Entry* p) {
        const std::size_t i = at.at(p);
        if (i == UNSEEN) throw std::out_of_range("an entry's parent is not in the tree");
        return i;
    };
    Bytes out = p32(static_cast<std::int64_t>(ent.size()));
    out.reserve(size);
    last = nullptr;
    std::size_t last_at = 0;
    for (const auto& e : ent) {
        std::uint32_t parent = NONE;
        if (e->parent) {
            if (e->parent != last) last_at = place(last = e->parent);
            parent = static_cast<std::uint32_t>(last_at);
        }
        put_entry(out, *e, parent);
    }
    return out;
}

std::vector<Bytes> group_path(const Entry* folder) {
    std::vector<Bytes> out;
    for (const Entry* e = folder; e; e = e->parent) out.push_back(lower(e->name));
    std::reverse(out.begin(), out.end());
    return out;
}

// ---- the import --------------------------------------------------------------------------------

void add_clip(Tree& tree, BytesView plain, const common::DigestOf& raw_in, const Wav& wav, const std::optional<Bytes>& track,
              std::optional<std::int64_t> pos, Log& log) {
    const addclip::Sess S(tree, plain);
    add_clip(tree, S, raw_in, wav, track, pos, log);
}

void add_clip(Tree& tree, const addclip::Sess& S, const common::DigestOf& raw_in, const Wav& wav, const std::optional<Bytes>& track,
              std::optional<std::int64_t> pos, Log& log, const TreeRead* known) {
    need(wav.rate == static_cast<std::int64_t>(S.rate),
         [&] { return cfmt("the WAV is %lld Hz and the session %u Hz", static_cast<long long>(wav.rate), S.rate); });
    const int nb = addclip::nbytes(static_cast<std::uint64_t>(wav.samples));
    need(nb <= 4, [&] { return cfmt("the WAV's length takes %d byte(s): 1 to 4 were seen", nb); });
    const bool worded = log.worded;
    const addclip::Track* t = nullptr;
    const addclip::Lane* lane = nullptr;
    if (track) {
        int named = 0;
        for (const auto& x : S.tracks)
            if (x.name == *track) {
                ++named;
                t = &x;
            }
        need(named == 1, cfmt("%d tracks are named %s", named, rt(*track).c_str()));
        const std::string r = common::repr(*track);
        need(t->kind == 0, cfmt("track %s is of kind %04x, not an audio track", r.c_str(), t->kind));
        const auto ch = S.chans.find(*track);
        need(ch != S.chans.end() && ch->second == std::vector<std::uint32_t>{1},
             "track " + r + " is not one mono 0x1014 (channels: " + (ch == S.chans.end() ? "None" : list_text(ch->second)) +
                 ")");
        int lanes = 0;
        for (const auto& l : S.lanes)
            if (l.name == *track) {
                ++lanes;
                lane = &l;
            }
        need(lanes == 1 && lane->n == 0, "track " + r + " does not have one empty 0x1052");
        for (const Raw* x : t->r251a) need(x->data[6] == '\0', "track " + r + " is marked as holding clips in 0x251a");
        const std::int64_t at = pos.value_or(-1);
        need(at >= 0 && at <= 0xffffffffLL, cfmt("a start of %lld samples takes more than 4 bytes: not taught", static_cast<long long>(at)));
    }
    const Bytes clip_name = wav.stem;
    std::vector<Added> added;
    std::vector<std::string> changed;

    // The steps that read no invented value go first, while IN's digest, which seeds the values,
    // may still be being made; a refusal of theirs is held and raised where its step stands
    // among those that read them.
    enum Step { NONE, FILES, CLIPS, NUMBERS };
    Step refused = NONE;
    std::exception_ptr held;
    FileStep fs;
    ClipStep cs;
    std::string renumbered;
    try {
        refused = FILES;
        media_facts(S, wav, changed);
        volume_list(tree, S, wav, added, changed);
        fs = file_tree(S, wav, known);
        refused = CLIPS;
        cs = clip_place(S, clip_name, known ? known->list : nullptr, worded);
        refused = NUMBERS;
        renumbered = renumber(S, cs.at, known, worded);
        refused = NONE;
    } catch (...) {
        held = std::current_exception();
    }
    const addclip::Invented v =
        addclip::invent(S, wav, raw_in, track ? BytesView(*track) : BytesView(), track ? static_cast<std::uint64_t>(*pos) : 0);
    if (refused == FILES) std::rethrow_exception(held);
    file_entry(S, wav, v, fs, added, changed);
    if (known && known->records && known->records->size() == S.files) known->records->push_back({added.back().second, fs.mine_at});
    if (worded) {
        changed.push_back(cfmt("0x1004 count %u -> %u; 0x103a %zu -> %zu entries: %s", S.files, S.files + 1, fs.before,
                               fs.ent.size(), fs.how.c_str()));
        changed.push_back(cfmt("the new 0x1003 is number %u of the 0x1003 list and starts with %zu, its entry's place in 0x103a",
                               S.files, fs.mine_at));
    }
    if (refused == CLIPS) std::rethrow_exception(held);
    clip_entry(S, wav, v, clip_name, nb, cs, added, changed, worded);
    if (refused == NUMBERS) std::rethrow_exception(held);
    if (!renumbered.empty()) changed.push_back(std::move(renumbered));
    if (track) place_clip(*t, *lane, *track, static_cast<std::uint64_t>(*pos), cs.at, added, changed, true);

    Bytes out;
    for (const auto& a : added) out += templatelib::emit(*a.second);
    const struct {
        const char* label;
        Bytes old;
        std::optional<Bytes> now;
    } left[] = {
        {"file id", fs.old_id, v.file_id},
        {"file GUID", fs.old_guid, std::nullopt},
        {"clip GUID", cs.tpl_guid, std::nullopt},
        {"clip name", mkstr(cs.tpl_name), mkstr(clip_name)},
    };
    for (const auto& x : left)
        need(!::memmem(out.data(), out.size(), x.old.data(), x.old.size()) || (x.now && *x.now == x.old),
             std::string("the template's ") + x.label + " is left in the new blocks");

    int blocks = 0;
    for (const auto& a : added) blocks += static_cast<int>(blocks::descend_all(a.second).size());
    log.added = std::move(added);
    log.changed = std::move(changed);
    log.v = v;
    log.clip_name = clip_name;
    log.nb = nb;
    log.at = cs.at;
    log.blocks_added = blocks;
    log.files = S.files;
    log.clips = S.clips;
    log.tree = PathTree{std::move(fs.ent), std::move(fs.folders), std::move(fs.chains), fs.front_end, fs.front_at,
                        std::move(fs.folder_at)};
    log.entry_at = fs.mine_at;
}

// ---- the read-back check ------------------------------------------------------------------------

bool check_again(const Tree& tree2, const Wav& wav, const std::optional<Bytes>& track, std::optional<std::int64_t> pos,
                 const Log& log) {
    Block* b1004 = one_top(tree2, 0x1004);
    const std::vector<Block*> f = kids(b1004, 0x1003);
    bool ok = f.size() == static_cast<std::size_t>(log.files) + 1;
    Block* last = f.at(f.size() - 1);
    const auto& r = raw_at(last->parts.at(1).block(), 0, "0x1001")->data;
    if (ok)
        ok = u32(r, 0) == wav.rate && u64(r, 6) == static_cast<std::uint64_t>(wav.samples) &&
             r.size() >= 19 && r.substr(19) == log.v.file_id;
    Block* tb = b1004->parts.at(1).block();
    if (!tb) throw common::Fault("part 1 of 0x1004 is not a block");
    const PathTree T = read_tree(raw_at(tb, 0, "0x103a")->data);
    const Raw* head = last->parts.at(0).raw();
    if (!head) throw common::Fault("part 0 of a 0x1003 is not a raw run");
    const Entry* e = T.ent.at(u32(head->data, 0)).get();
    if (ok) {
        std::vector<Bytes> want{lower(wav.root)};
        for (const Bytes& x : wav.folders) want.push_back(lower(x));
        ok = e->kind == 2 && e->name == wav.name && group_path(e->parent) == want;
    }
    const std::vector<Block*> c = kids(one_top(tree2, 0x262a), 0x2629);
    if (ok) ok = c.size() == static_cast<std::size_t>(log.clips) + 1;
    Block* clip = c.at(log.at);
    Block* b2628 = clip->parts.at(0).block();
    if (!b2628) throw common::Fault("part 0 of a 0x2629 is not a block");
    const auto& h = raw_at(b2628, 0, "0x2628")->data;
    auto [name, q] = pstr(h, 0);
    if (ok) {
        const int w = static_cast<unsigned char>(h.at(q + 2)) >> 4;
        std::uint64_t len = 0;
        for (int k = 0; k < w && q + 5 + static_cast<std::size_t>(k) < h.size(); ++k)
            len |= static_cast<std::uint64_t>(static_cast<unsigned char>(h[q + 5 + k])) << (8 * k);
        ok = name == log.clip_name && len == static_cast<std::uint64_t>(wav.samples);
    }
    if (ok) {
        const Raw* fr = clip->parts.at(1).raw();
        if (!fr) throw common::Fault("part 1 of a 0x2629 is not a raw run");
        ok = u32(fr->data, 0) == log.files;
    }
    if (!track) return ok;
    std::vector<Block*> lanes;
    for (Block* x : kids(one_top(tree2, 0x1054), 0x1052))
        if (pstr(raw_at(x, 0, "0x1052")->data, 0).first == *track) lanes.push_back(x);
    const std::vector<Block*> regs = lanes.size() == 1 ? kids(lanes[0], 0x1050) : std::vector<Block*>{};
    Bytes rr;
    if (regs.size() == 1) rr = raw_at(kids(regs[0], 0x104f).at(0), 0, "0x104f")->data;
    if (ok) ok = regs.size() == 1 && u32(rr, 2) == log.at && u64(rr, 7) == static_cast<std::uint64_t>(pos.value_or(-1));
    return ok;
}

// ---- the command ---------------------------------------------------------------------------------

namespace {

const char* const USAGE =
    "usage: addclip2 IN.zud OUT.zud AUDIO.wav TRACK POSITION [--manifest FILE]\n"
    "       addclip2 IN.zud OUT.zud AUDIO.wav [--manifest FILE]\n"
    "  Adds one audio file (WAV or AIFF) and its whole-file clip to a session, and with\n"
    "  TRACK and POSITION places that clip on the empty mono track TRACK at sample POSITION.\n"
    "  OUT is read back and checked; it is removed when a check fails.\n";

}  // namespace

bool digits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

std::int64_t position(const std::string& s) {
    const std::string p = s.substr(std::min(s.find_first_not_of('0'), s.size() - 1));
    return p.size() > 18 ? std::numeric_limits<std::int64_t>::max() : std::stoll(p);
}

int main(const std::vector<std::string>& argv, std::ostream& out) {
    std::vector<std::string> args;
    std::string manifest;
    bool have_manifest = false;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (a == "--manifest" && !have_manifest) {
            have_manifest = true;
            if (i + 1 < argv.size()) manifest = argv[++i];
        } else if (a.rfind("--", 0) != 0) {
            args.push_back(a);
        }
    }
    if (!(args.size() == 3 || (args.size() == 5 && digits(args[4])))) {
        out << USAGE;
        return 2;
    }
    const std::string& src = args[0];
    const std::string& dst = args[1];
    std::optional<Bytes> track;
    std::optional<std::int64_t> pos;
    if (args.size() == 5) {
        track = args[3];
        pos = position(args[4]);
    }
    if (common::same_file(src, dst)) {
        out << "refusing to write over the source\n";
        return 2;
    }
    ptxtree::Loaded in = ptxtree::load(src);
    const Bytes plain = ptxtree::unscramble(in.raw);
    Tree& tree = *in.tree;
    tree.coverage();
    if (!tree.index || !tree.tail_ptr || tree.big_endian) {
        out << "REFUSED: the pointer or the offset index of IN is not usable ("
            << tree.index_error.value_or(tree.big_endian ? "IN is big-endian" : "no pointer at 0x1b to a last block")
            << ")\n";
        return 1;
    }
    blocks::index_install(tree, blocks::index_model(tree));
    if (tree.to_file_bytes() != in.raw) {
        out << "REFUSED: IN does not round-trip through the index model\n";
        return 1;
    }
    const int blocks_in = tree.nblocks;
    Log log;
    std::optional<Wav> wav;
    try {
        if (track && !common::is_valid_utf8(*track)) throw Refuse("TRACK is not valid UTF-8 text");
        wav.emplace(args[2]);
        add_clip(tree, plain, in.raw, *wav, track, pos, log);
    } catch (const Refuse& r) {
        out << "REFUSED: " << r.what() << "\nNo file written.\n";
        return 1;
    }
    const ptxtree::Places place = tree.place();
    ptxtree::Findings findings;
    const Bytes written = ptxtree::scramble(tree.serialize(&findings));
    common::write_file(dst, written);

    ptxtree::Loaded back = ptxtree::load(dst);
    Tree& t2 = *back.tree;
    const Bytes plain2 = ptxtree::unscramble(back.raw);
    std::vector<blocks::Check> checks = blocks::container_checks(t2, back.raw, written, blocks_in, log.blocks_added);
    {
        std::unordered_set<std::int64_t> starts;
        t2.walk([&](const ptxtree::WalkEntry& w) {
            starts.insert(w.block->pos);
            return true;
        });
        bool planned = true;
        for (const auto& a : log.added) planned = planned && starts.count(place.at(a.second));
        checks.emplace_back("each added block starts where the plan put it", planned);
    }
    bool again = false;
    try {
        again = check_again(t2, *wav, track, pos, log);
    } catch (const std::exception& e) {
        checks.emplace_back(std::string("re-read failed: ") + e.what(), false);
    }
    const std::string clip_r = rt(log.clip_name);
    checks.emplace_back(cfmt("OUT, read afresh: file %u is the WAV at its own path, clip %u is %s naming that file%s", log.files,
                             log.at, clip_r.c_str(),
                             track ? cfmt(", and %s holds clip %u at %lld", common::repr_text(args[3]).c_str(), log.at,
                                          static_cast<long long>(*pos))
                                         .c_str()
                                   : ""),
                        again);
    checks.emplace_back("the file GUID occurs once, the clip GUID twice, the clip's save id once",
                        common::count_of(plain2, log.v.file_guid) == 1 && common::count_of(plain2, log.v.clip_guid) == 2 &&
                            common::count_of(plain2, log.v.save_id) == 1);

    std::vector<std::string> L;
    L.push_back("sorvant spike, fourth rung: one audio file and one clip, added to a session by writing the file");
    L.push_back("NOT opened in Pro Tools by this tool. Checked by re-parsing only.");
    L.push_back("");
    L.push_back("source   " + src);
    L.push_back(cfmt("         %zu bytes, %d blocks, sha256 %s", in.raw.size(), blocks_in, ptxtree::sha(in.raw).c_str()));
    L.push_back("written  " + dst);
    L.push_back(cfmt("         %zu bytes, %d blocks, sha256 %s", back.raw.size(), t2.nblocks, ptxtree::sha(back.raw).c_str()));
    L.push_back("");
    L.push_back("THE AUDIO (read, not changed)");
    L.push_back("  " + wav->path);
    std::string chunks;
    for (std::size_t i = 0; i < wav->chunks.size(); ++i) chunks += (i ? " " : "") + wav->chunks[i];
    L.push_back(cfmt("  %lld Hz, %d bit, %d channel, %lld samples (%d length byte(s)); first sample at byte %lld; chunks: %s",
                     static_cast<long long>(wav->rate), wav->bits, wav->channels, static_cast<long long>(wav->samples), log.nb,
                     static_cast<long long>(wav->data_at), chunks.c_str()));
    L.push_back(cfmt("  last written %016llx, created %016llx (FILETIME); volume %s, serial %s",
                     static_cast<unsigned long long>(wav->mtime), static_cast<unsigned long long>(wav->ctime),
                     rt(wav->label).c_str(), common::hex(wav->serial).c_str()));
    L.push_back("");
    L.push_back("ADDED: the file, its whole-file clip " + clip_r +
                (track ? cfmt(", and that clip on track %s at sample %lld", common::repr_text(args[3]).c_str(),
                              static_cast<long long>(*pos))
                       : std::string()));
    for (const auto& [label, blk] : log.added)
        L.push_back(cfmt("  %-26s at 0x%08llx in the written file, %zu block(s)", label.c_str(),
                         static_cast<unsigned long long>(place.at(blk)), blocks::descend_all(blk).size()));
    L.push_back("");
    L.push_back("CHANGED IN PLACE");
    for (const auto& c : log.changed) L.push_back("  " + c);
    L.push_back("");
    L.push_back("FROM THE WAV, OR INVENTED (Pro Tools would have drawn the invented ones itself)");
    L.push_back("  file id      " + common::hex(log.v.file_id) + "  " + log.v.file_id_from);
    L.push_back("  UMID         " + common::hex(log.v.umid) + "  " + log.v.umid_from);
    L.push_back("  file GUID    " + common::hex(log.v.file_guid) + "  INVENTED (version 4, from a hash)");
    L.push_back("  clip GUID    " + common::hex(log.v.clip_guid) + "  INVENTED (version 4, from a hash)");
    L.push_back("  clip save id " + common::hex(log.v.save_id) +
                "  INVENTED (IN's newest save id, counter + 1; Pro Tools re-draws it on every save)");
    L.push_back("");
    L.push_back(
        "NOT WRITTEN: the selection Pro Tools leaves on a clip it has just placed (0x2016, and byte 4 of a run of each strip's "
        "0x2015)");
    L.push_back("");
    L.push_back("RECOMPUTED BY THE TREE");
    std::vector<const ptxtree::Finding*> sizes;
    const ptxtree::Finding* pointer = nullptr;
    for (const auto& fd : findings) {
        if (std::holds_alternative<int>(fd.label)) sizes.push_back(&fd);
        else if (std::get<std::string>(fd.label) == "pointer") pointer = &fd;
    }
    L.push_back(cfmt("  %zu block size(s) of blocks that enclose a change:", sizes.size()));
    for (const auto* fd : sizes)
        L.push_back(cfmt("    0x%04x %s: %lld -> %lld", std::get<int>(fd->label),
                         fd->pos >= 0 ? cfmt("at 0x%08llx in IN", static_cast<unsigned long long>(fd->pos)).c_str() : "(new)",
                         static_cast<long long>(fd->stored), static_cast<long long>(fd->derived)));
    if (pointer)
        L.push_back(cfmt("  the pointer at 0x1b to the last top-level block: 0x%08llx -> 0x%08llx",
                         static_cast<unsigned long long>(pointer->stored), static_cast<unsigned long long>(pointer->derived)));
    L.push_back(cfmt("  every offset in the index (%zu), from where each named block now sits", t2.index ? t2.index->size() : 0));
    L.push_back("  NOT recomputed: the xor value (IN's is kept), the save ids and file name in 0x2067");
    L.push_back("");
    const bool passed = blocks::check_section(L, checks);
    std::string text;
    for (const auto& l : L) text += l + "\n";
    if (!manifest.empty()) common::write_file(manifest, text);
    out << text;
    if (!passed) {
        std::error_code ec;
        std::filesystem::remove(dst, ec);
        out << "A CHECK FAILED: the written file was removed.\n";
        return 1;
    }
    return 0;
}

}  // namespace addclip2
