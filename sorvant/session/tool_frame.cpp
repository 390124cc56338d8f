/*
 * Carries a session tool from its arguments to its exit status, with the tool's own steps given as
 * functions in a Tool. run guards the files, loads IN, proves that its index can be modelled
 * without loss, lets the tool edit the tree, writes the result beside OUT, reads it back and
 * checks it, and only then puts it into place. In and Back hand facts from step to step, so the
 * order counts: IN's blocks are counted before the edit, the new places taken after it. track_tool
 * and track_index serve tools that add a track, sharing a TrackLog, and the last functions turn
 * these records into manifest lines.
 */
#include "sorvant/session/tool_frame.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <system_error>
#include <unordered_set>

#include "common/files.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"

namespace tool_frame {

using common::cfmt;
namespace fs = std::filesystem;

int block_count(const Added& added) {
    std::size_t k = 0;
    for (const auto& a : added) k += blocks::descend_all(a.second).size();
    return static_cast<int>(k);
}

// Only the first "--manifest" takes a word after it. A second one is dropped as an unknown option
// and its word becomes a positional: IN OUT --manifest a --manifest b gives the positionals IN,
// OUT, b and the manifest a.
std::optional<Args> parse_args(const std::vector<std::string>& argv) {
    Args a;
    bool have = false, words = false;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string& w = argv[i];
        if (words) {
            a.pos.push_back(w);
        } else if (w == "--") {
            words = true;
        } else if (w == "--manifest" && !have) {
            if (i + 1 >= argv.size()) return std::nullopt;
            have = true;
            // The word is taken whatever it looks like, even "--", and the step of i keeps the
            // loop from reading it again.
            a.manifest = argv[++i];
        } else if (w.rfind("--", 0) != 0) {
            // rfind from position 0 can match only at the start, so this asks whether the word
            // begins with "--". A word with a single dash is a positional.
            a.pos.push_back(w);
        }
    }
    return a;
}

// An empty manifest name counts as no manifest, as it does in run.
std::optional<std::string> clash(const std::string& in, const std::string& out, const std::optional<std::string>& manifest,
                                 const std::vector<std::string>& inputs) {
    if (common::same_file(in, out)) return "refusing to write over the source";
    for (const auto& f : inputs)
        if (common::same_file(f, out)) return "refusing to write OUT over " + f + ", which the run reads";
    if (manifest && !manifest->empty()) {
        if (common::same_file(*manifest, in)) return "refusing to write the manifest over the source";
        if (common::same_file(*manifest, out)) return "refusing to write the manifest over OUT";
        for (const auto& f : inputs)
            if (common::same_file(*manifest, f)) return "refusing to write the manifest over " + f + ", which the run reads";
    }
    return std::nullopt;
}

namespace {

// OUT's bytes in a file of their own beside OUT, removed unless put into place.
class Pending {
public:
    Pending(const std::string& dst, BytesView bytes) : file_(dst) {
        // Writing and closing here means that the file is complete before anyone reads path(). If
        // this throws, file_ is already constructed and so is still destroyed.
        if (file_.write(bytes) != 0 || file_.close() != 0)
            throw std::system_error(file_.error(), std::generic_category(), "cannot write beside " + dst);
    }
    const std::string& path() const { return file_.path(); }
    void commit() {
        if (const int e = file_.place()) throw std::system_error(e, std::generic_category(), "cannot put " + file_.target() + " into place");
    }

private:
    common::TempFile file_;
};

}  // namespace

// tool.positionals must be at least 2, since pos[0] and pos[1] are read, and edit and manifest
// must be set; the other functions may be empty. Only a Refuse from the edit and a failed manifest
// write are turned into exit statuses here; other exceptions pass to the caller.
int run(const Tool& tool, const std::vector<std::string>& argv, std::ostream& out) {
    const std::optional<Args> args = parse_args(argv);
    const bool counted = args && (tool.more ? args->pos.size() >= tool.positionals : args->pos.size() == tool.positionals);
    // args_ok runs only when the count is right, so it may index the positionals without testing
    // their number.
    if (!counted || (tool.args_ok && !tool.args_ok(args->pos))) {
        out << tool.usage;
        return 2;
    }
    const std::vector<std::string>& pos = args->pos;
    const std::string& src = pos[0];
    const std::string& dst = pos[1];
    const std::vector<std::string> inputs = tool.inputs ? tool.inputs(pos) : std::vector<std::string>{};
    if (auto why = clash(src, dst, args->manifest, inputs)) {
        out << *why << "\n";
        return 2;
    }

    In in;
    {
        ptxtree::Loaded loaded = ptxtree::load(src);
        in.raw = std::move(loaded.raw);
        in.tree = std::move(loaded.tree);
    }
    in.plain = ptxtree::unscramble(in.raw);
    ptxtree::Tree& tree = *in.tree;
    tree.coverage();
    if (!tree.index || !tree.tail_ptr || tree.big_endian) {
        out << "REFUSED: the pointer or the offset index of IN is not usable ("
            << tree.index_error.value_or(tree.big_endian ? "IN is big-endian" : "no pointer at 0x1b to a last block") << ")\n";
        return 1;
    }
    // The index is rebuilt from its model before any edit and the file compared byte for byte. If
    // the model lost something, the edit would change more of the session than it meant to; after
    // the edit this comparison would no longer be possible.
    blocks::index_install(tree, blocks::index_model(tree));
    if (tree.to_file_bytes() != in.raw) {
        out << "REFUSED: IN does not round-trip through the index model\n";
        return 1;
    }
    // Taken before the edit, because the same tree is then changed; the container checks and
    // source_lines need IN's own count.
    in.blocks_in = tree.nblocks;

    std::pair<Added, int> edited;
    try {
        edited = tool.edit(in, pos);
    } catch (const blocks::Refuse& r) {
        out << "REFUSED: " << r.what() << "\nNo file written.\n";
        return 1;
    }

    Back back;
    // The places are taken from the edited tree and so can only follow the edit. They are keyed by
    // that tree's blocks, which are also the ones in edited.first, and are held against the
    // positions read back below.
    back.place = tree.place();
    back.written = ptxtree::scramble(tree.serialize(&back.findings));
    // From here on, leaving by a return or an exception before commit removes this file and leaves
    // OUT as it was.
    Pending pending(dst, back.written);
    // Must come before the load, so that whatever the hook does to the file is seen by the checks.
    if (tool.written) tool.written(pending.path());
    {
        // The checks work on a tree loaded afresh from disk, not on the one in memory, so a fault
        // in writing or in the layout can show up.
        ptxtree::Loaded loaded = ptxtree::load(pending.path());
        back.raw2 = std::move(loaded.raw);
        back.tree2 = std::move(loaded.tree);
    }
    back.plain2 = ptxtree::unscramble(back.raw2);

    std::vector<Check> checks = blocks::container_checks(*back.tree2, back.raw2, back.written, in.blocks_in, edited.second);
    {
        std::unordered_set<std::int64_t> starts;
        back.tree2->walk([&](const ptxtree::WalkEntry& w) {
            starts.insert(w.block->pos);
            return true;
        });
        bool planned = true;
        // A block of the edited tree has no counterpart pointer in tree2, so the two are matched
        // by position: the planned place must be the start of some block read back.
        for (const auto& a : edited.first) planned = planned && starts.count(back.place.at(a.second)) == 1;
        checks.emplace_back("each added block starts where the plan put it", planned);
    }
    if (tool.recheck) tool.recheck(in, back, pos, checks);

    std::vector<std::string> L = tool.manifest(in, back, pos);
    L.push_back("");
    const bool ok = blocks::check_section(L, checks);
    std::string text;
    for (const auto& l : L) text += l + "\n";
    // The manifest goes out before OUT is placed, so a manifest that cannot be written leaves no
    // new OUT. It is also written when a check failed, and then shows which one.
    if (args->manifest && !args->manifest->empty()) {
        try {
            common::write_file(*args->manifest, text);
        } catch (const std::system_error& e) {
            out << "cannot write the manifest " << *args->manifest << ": " << e.code().message() << "\nNo file written.\n";
            return 1;
        }
    }
    if (ok) pending.commit();
    out << text;
    if (!ok) {
        out << "A CHECK FAILED: the written file was removed.\n";
        return 1;
    }
    return 0;
}

// The functions hold log by reference, so it must outlive the Tool. edit has to run before
// recheck, since add fills the ids that recheck looks for. The caller sets manifest on the Tool
// returned.
Tool track_tool(std::string usage, const TrackLog& log, std::function<void(In&, const std::string&)> add,
                std::function<bool(const Back&, const std::string&)> again, std::function<std::string(const std::string&)> sentence) {
    Tool tool;
    tool.usage = std::move(usage);
    tool.positionals = 3;
    tool.edit = [&log, add = std::move(add)](In& in, const std::vector<std::string>& pos) {
        add(in, pos[2]);
        return std::make_pair(log.added, log.blocks_added);
    };
    tool.recheck = [&log, again = std::move(again), sentence = std::move(sentence)](
                       const In&, const Back& back, const std::vector<std::string>& pos, std::vector<Check>& checks) {
        // Stays false if again refuses, so a refused re-read leaves two failed checks, the refusal
        // and the sentence. The check of the ids follows in either case.
        bool held = false;
        try {
            held = again(back, pos[2]);
        } catch (const blocks::Refuse& r) {
            checks.emplace_back(std::string("re-read refused: ") + r.what(), false);
        }
        checks.emplace_back(sentence(pos[2]), held);
        checks.push_back(ids_check(back.plain2, log.tid, log.cid, log.guids));
    };
    return tool;
}

// Copies entries to out in their old order, changing the ones the new track touches and adding
// two. An entry takes the first branch that fits and is counted there, and the counts are proved
// at the end. The changes are made in entries itself, so afterwards it no longer describes IN's
// index.
blocks::Model track_index(blocks::Model& entries, const TrackIndex& t) {
    using blocks::five;
    using blocks::need;
    using blocks::path_is;
    const int n = t.n;
    std::map<std::string, int> done{{"1015", 0}, {"1054", 0},       {"2519", 0}, {"251a-list", 0},
                                    {"251a-entry", 0}, {"renumbered", 0}, {"2624", 0}, {t.strip_kind, 0}};
    const Bytes z = five(0, 0), one0 = five(1, 0), on_n = five(1, n), on_next = five(1, n + 1);
    blocks::Model out;
    for (blocks::Entry& e : entries) {
        auto& st = e.steps;
        auto& rr = e.records;
        if (path_is(st, {{0x1015, one0}})) {
            t.in_1015(rr);
            ++done["1015"];
        } else if (path_is(st, {{0x1054, one0}})) {
            t.in_1054(rr);
            ++done["1054"];
        } else if (path_is(st, {{0x2519, one0}})) {
            rr.push_back({1, {t.second}, blocks::ZERO6});
            ++done["2519"];
        } else if (path_is(st, {{0x2519, z}, {0x251a, z}})) {
            // Compared before the new block is appended. set1 must still be the list as IN had it;
            // one that already held t.first would differ from the record and be refused.
            need(rr.size() == 1 && rr[0].blocks == *t.set1, "index: the first-set 0x251a record does not list the first set");
            rr[0].blocks.push_back(t.first);
            ++done["251a-list"];
        } else if (path_is(st, {{0x2624, one0}})) {
            t.in_2624(rr);
            ++done["2624"];
        } else if (st.size() >= 2 && st[0].ctype == 0x2519 && st[0].value == on_n) {
            if (path_is(st, {{0x2519, on_n}, {0x251a, z}})) {
                need(rr.size() == 1 && rr[0].blocks == std::vector<ptxtree::Block*>{t.set2_last},
                     cfmt("index: track %d's 0x251a entry names another block", n));
                // Track n's own entry keeps its number, and the new track's follows it directly
                // under n + 1. The continue keeps it from the renumbering below and from being
                // pushed twice.
                out.push_back(e);
                out.push_back({{{0x2519, nullptr, on_next}, {0x251a, t.b2519, z}}, {{1, {t.second}, blocks::ZERO6}}});
                ++done["251a-entry"];
                continue;
            }
            // The other entries of two or more steps that begin at track n move up by one: with n
            // = 4, a first step of five(1, 4) becomes five(1, 5).
            st[0].value = on_next;
            ++done["renumbered"];
        } else if (t.strip_entry(e)) {
            // Asked only of entries that no branch above has taken. The strip entry stays as it is
            // and the new track's is put right after it.
            out.push_back(e);
            out.push_back({{{0x2624, nullptr, on_next}, {0x261c, t.b2624, z}, {0x261b, t.strip, z}, {0x2627, t.b261b, z}},
                           {{1, {t.b2627}, blocks::ZERO6}}});
            ++done[t.strip_kind];
            continue;
        }
        out.push_back(e);
    }
    for (const std::string& key : {std::string("1015"), std::string("1054"), std::string("2519"), std::string("251a-list"),
                                   std::string("251a-entry"), std::string("2624"), t.strip_kind})
        need(done[key] == 1, cfmt("index: %d entr(ies) of kind %s, expected 1", done[key], key.c_str()));
    need(done["renumbered"] == 7,
         cfmt("index: %d entries hang off track %d's number, expected 7 (0x251b, five 0x251c, 0x2716)", done["renumbered"], n));
    return out;
}

// refs_before has to be counted by the caller before this call, as the index is replaced on the
// first line and its size then read for the new figure. Of entries only the size is used, which
// track_index leaves unchanged. The fixed figures in the sentence match the counts that
// track_index insists on.
std::string install_track_index(ptxtree::Tree& tree, const blocks::Model& entries, const blocks::Model& out,
                                std::size_t refs_before, int n) {
    blocks::index_install(tree, out);
    return cfmt("offset index: %zu -> %zu entries, %zu -> %zu offsets (5 records gained an offset, 2 entries added, 7 "
                "entries renumbered from track %d to %d)",
                entries.size(), out.size(), refs_before, tree.index ? tree.index->size() : 0, n, n + 1);
}

// The counts run over the whole unscrambled file, so an id that IN already held by chance raises
// the total and fails the check, just as a missing one does.
Check ids_check(BytesView plain2, BytesView tid, BytesView cid, const std::vector<Bytes>& guids) {
    bool planned = common::count_of(plain2, tid) == 9 && common::count_of(plain2, cid) == 1;
    for (const auto& g : guids) planned = planned && common::count_of(plain2, g) == 1;
    return {"the new ids and GUIDs each occur where planned only (track id 9 times, 0x1014 id once, each GUID once)", planned};
}

// ---- manifest pieces ---------------------------------------------------------------------------

std::vector<std::string> source_lines(const std::string& src, const In& in) {
    // Uses blocks_in and not the tree's present count, because by the time the manifest is made
    // the tree holds the added blocks too.
    return {"source   " + src,
            cfmt("         %zu bytes, %d blocks, sha256 %s", in.raw.size(), in.blocks_in, ptxtree::sha(in.raw).c_str())};
}

std::vector<std::string> written_lines(const std::string& dst, const Back& back) {
    return {"written  " + dst, cfmt("         %zu bytes, %d blocks, sha256 %s", back.raw2.size(), back.tree2->nblocks,
                                    ptxtree::sha(back.raw2).c_str())};
}

std::vector<std::string> added_lines(const Added& added, const ptxtree::Places& place, int width) {
    std::vector<std::string> L;
    for (const auto& [label, blk] : added)
        L.push_back(cfmt("  %-*s at 0x%08llx in the written file, %zu block(s)", width, label.c_str(),
                         static_cast<unsigned long long>(place.at(blk)), blocks::descend_all(blk).size()));
    return L;
}

std::vector<std::string> recomputed_lines(const Back& back, const std::string& heading, const std::string& new_mark) {
    std::vector<std::string> L{"RECOMPUTED BY THE TREE"};
    std::vector<const ptxtree::Finding*> sizes;
    const ptxtree::Finding* pointer = nullptr;
    for (const auto& f : back.findings) {
        // A finding labelled with a number is a block's size, the number being its content type.
        // Of those labelled with text only the pointer is kept.
        if (std::holds_alternative<int>(f.label)) sizes.push_back(&f);
        else if (std::get<std::string>(f.label) == "pointer") pointer = &f;
    }
    L.push_back(cfmt("  %zu block size(s) of blocks that %s:", sizes.size(), heading.c_str()));
    for (const auto* f : sizes) {
        // A negative position marks a block that IN did not have. Left out here, it is still
        // counted in the line above, so that count can exceed the lines listed.
        if (f->pos < 0 && new_mark.empty()) continue;
        const std::string where =
            f->pos >= 0 ? cfmt("at 0x%08llx in IN", static_cast<unsigned long long>(f->pos)) : new_mark;
        L.push_back(cfmt("    0x%04x %s: %lld -> %lld", std::get<int>(f->label), where.c_str(), static_cast<long long>(f->stored),
                         static_cast<long long>(f->derived)));
    }
    if (pointer)
        L.push_back(cfmt("  the pointer at 0x1b to the last top-level block: 0x%08llx -> 0x%08llx",
                         static_cast<unsigned long long>(pointer->stored), static_cast<unsigned long long>(pointer->derived)));
    L.push_back(cfmt("  every offset in the index (%zu), from where each named block now sits",
                     back.tree2->index ? back.tree2->index->size() : 0));
    L.push_back("  NOT recomputed: the xor value (IN's is kept), the save ids and file name in 0x2067");
    return L;
}

std::string quoted(BytesView name) { return common::repr_text(common::utf8_lenient(std::string(name))); }

}  // namespace tool_frame
