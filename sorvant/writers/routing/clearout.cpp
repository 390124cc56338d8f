/*
 * Removes the main output from chosen track strips in a parsed session tree and gives back the
 * changed file bytes. clear_outputs runs in two passes: it finds and vets every strip against the
 * offset index, then lets clear_strip edit them, serializes the tree and asks has_output about the
 * finished bytes. Refusals travel as Refuse exceptions up to main, which turns them into a message
 * and status 1. check uses the same clear_strip on an in-memory copy to compare the result with a
 * save made in Pro Tools.
 */
#include "sorvant/writers/routing/clearout.hpp"

#include <algorithm>
#include <iostream>
#include <set>
#include <system_error>

#include "common/files.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "container/blocks.hpp"
#include "container/blocks_names.hpp"
#include "sorvant/session/templatelib.hpp"
#include "sorvant/session/tracktable.hpp"
#include "sorvant/session/sessiontool.hpp"
#include "sorvant/session/tool_frame.hpp"

namespace clearout {

using namespace blocks::names;
using ptxtree::Block;
using ptxtree::Part;

namespace {

// Puts a name in quotes for a message, as in 'gtr'; the lenient decoding is there because names
// are raw bytes.
std::string shown(BytesView name) { return common::repr_text(common::utf8_lenient(name)); }

Part new_run(const Bytes& data) { return ptxtree::make_raw(-1, data); }

// Dereferences raw() unchecked, so call it only once the part is known to be a raw run.
const ptxtree::RunBytes& run_of(const Part& p) { return p.raw()->data; }

}  // namespace

bool is_raw(const Part& p, const Bytes* data) { return p.is_raw() && (!data || run_of(p) == *data); }
bool is_blk(const Part& p, int ctype) { return p.is_block() && p.block()->ctype == ctype; }

// A vector rather than one pointer, so that callers can tell a missing 0x261b or several of them
// from the single one they need.
std::vector<Block*> host_of(Block* strip) {
    if (strip->ctype == 0x2621) return {strip};
    return kids(strip, 0x261b);
}

// Names are compared byte for byte, so "gtr" does not find "Gtr". T.strips is read at the index
// found in T.tracks, the two being parallel.
Block* find_strip(const ptxtree::Tree& tree, BytesView track) {
    const tracktable::Tracks T = tracktable::read_tracks(tree);
    // at keeps the last match and means something only when count is 1; with no match it is still
    // 0, so the check on count has to come before at is used.
    std::size_t count = 0, at = 0;
    for (std::size_t i = 0; i < T.tracks.size(); ++i)
        if (T.tracks[i].name == track) ++count, at = i;
    need(count == 1, cfmt("%zu tracks are named %s", count, shown(track).c_str()));
    const unsigned kind = T.tracks[at].kind;
    const int ct = T.strips[at]->ctype;
    // The kind and the strip's block type must agree in pairs: 0 with 0x261c, 2 with 0x261e, 7
    // with 0x2621. A master track, for one, stops here.
    need((kind == 0 && ct == 0x261c) || (kind == 2 && ct == 0x261e) || (kind == 7 && ct == 0x2621),
         shown(track) + " is not an audio, an aux or an instrument track");
    return T.strips[at];
}

// Matches each block against an exact layout before rewriting it, since bytes in another layout
// would be cut at the wrong places. The 0x260d is already rewritten when the 0x4856 is examined,
// so a caller must drop the tree after a refusal, as clear_outputs does.
void clear_strip(Block* strip, const std::string& what) {
    const std::vector<Block*> h = host_of(strip);
    need(h.size() == 1, cfmt("%s: %zu 0x261b", what.c_str(), h.size()));
    Block* host = h[0];
    const std::vector<Block*> slots = kids(host, 0x260d);
    need(!slots.empty(), what + ": no 0x260d");
    Block* out = slots[0];
    // The lengths are given because a zero byte would end a plain C string early.
    static const Bytes one_path("\x01\x00", 2), one("\x01", 1);
    auto& op = out->edit();
    need(op.size() >= 4 && is_blk(op[0], 0x1029) && is_raw(op[1], &one_path) && is_blk(op[2], 0x260e) && is_raw(op[3], &one),
         what + ": its main output is not one path in the form taught (0x1029, 01 00, 0x260e, 01)");
    {
        // The runs on both sides of the lost reference join into one: 01 00 with its count set to
        // 0 gives 00 00, and the 01 that followed the reference comes after it. Parts from the
        // fifth on are carried over as they are.
        ptxtree::Parts kept;
        kept.push_back(std::move(op[0]));
        kept.push_back(new_run(Bytes("\x00\x00\x01", 3)));
        for (std::size_t i = 4; i < op.size(); ++i) kept.push_back(std::move(op[i]));
        op = std::move(kept);
    }
    const std::vector<Block*> k4856 = kids(host, 0x4856);
    need(k4856.size() == 1, cfmt("%s: %zu 0x4856", what.c_str(), k4856.size()));
    auto& p = k4856[0]->edit();
    const Bytes head2("\x02\x00\x02\x00", 4);
    // True for a raw run of exactly len bytes whose last four hold the count 1: offset 28 for 32
    // bytes, 21 for 25. The length is tested first, so the read stays inside the run.
    auto counted = [](const Part& x, std::size_t len) { return is_raw(x) && run_of(x).size() == len && u32(run_of(x), static_cast<std::int64_t>(len - 4)) == 1; };
    // Five parts mean one path reference; any other number goes on to the two-reference layout,
    // which demands nine.
    if (p.size() == 5) {
        need(counted(p[0], 32) && is_blk(p[1], 0x260e) && counted(p[2], 25) && run_of(p[2]).compare(0, 4, head2) == 0 &&
                 is_blk(p[3], 0x485e) && is_raw(p[4], &one),
             what + ": its 0x4856 is not the form taught (one path reference, one 0x485e)");
        // Nothing is left between the runs, so they become one of 28 + 4 + 17 + 4 + 1 = 54 bytes.
        // The substr at 4 skips the 02 00 02 00 that belonged to the reference, and both counts
        // are written as 0.
        const Bytes run = run_of(p[0]).substr(0, 28) + p32(0) + run_of(p[2]).substr(4, 17) + p32(0) + one;
        ptxtree::Parts kept;
        kept.push_back(new_run(run));
        p = std::move(kept);
        return;
    }
    // Each of these two runs ends in the count 1 that stands before the second reference or the
    // second 0x485e; those counts survive the clearing.
    const Bytes mid = head2 + p32(0) + p32(1), between = p32(0) + p32(1);
    need(p.size() == 9 && counted(p[0], 32) && is_blk(p[1], 0x260e) && is_raw(p[2], &mid) && is_blk(p[3], 0x260e) &&
             counted(p[4], 25) && run_of(p[4]).compare(0, 4, head2) == 0 && is_blk(p[5], 0x485e) && is_raw(p[6], &between) &&
             is_blk(p[7], 0x485e) && is_raw(p[8], &one),
         what + ": its 0x4856 is not the form taught (two path references, two 0x485e)");
    ptxtree::Parts kept;
    // 28 bytes, the first count now 0, then the last eight bytes of mid: 40 in all. The closing 1
    // now stands directly before p[3], the reference that stays.
    kept.push_back(new_run(run_of(p[0]).substr(0, 28) + p32(0) + p32(0) + p32(1)));
    kept.push_back(std::move(p[3]));
    // The same joining for the 0x485e pair: 21 bytes kept, their count now 0, then the bytes of
    // between, 33 in all, ahead of p[7].
    kept.push_back(new_run(run_of(p[4]).substr(0, 21) + p32(0) + p32(0) + p32(1)));
    kept.push_back(std::move(p[7]));
    kept.push_back(std::move(p[8]));
    p = std::move(kept);
}

namespace {

// The blocks clear_strip takes away from a strip: the main output's path reference, and the
// first path reference and the first 0x485e of the 0x4856; none where the forms do not hold
// (clear_strip refuses those).
std::vector<const Block*> going(Block* strip) {
    // Must be asked before clear_strip runs: afterwards the first 0x260e or 0x485e would be one
    // that stays. Its choice has to follow clear_strip's, or the index check would look at the
    // wrong blocks.
    std::vector<const Block*> out;
    const std::vector<Block*> h = host_of(strip);
    if (h.size() != 1) return out;
    const std::vector<Block*> slots = kids(h[0], 0x260d);
    if (!slots.empty() && slots[0]->parts.size() >= 3 && is_blk(slots[0]->parts[2], 0x260e))
        out.push_back(slots[0]->parts[2].block());
    for (Block* b : kids(h[0], 0x4856)) {
        const auto refs = kids(b, 0x260e), tails = kids(b, 0x485e);
        if (!refs.empty()) out.push_back(refs[0]);
        if (!tails.empty()) out.push_back(tails[0]);
    }
    return out;
}

}  // namespace

std::pair<Bytes, std::vector<std::string>> clear_outputs(const Bytes& raw_in, const std::vector<Bytes>& tracks) {
    // Returned before parsing, so the bytes come back identical.
    if (tracks.empty()) return {raw_in, {}};
    sessiontool::Opened o = sessiontool::open_checked(raw_in, false);
    ptxtree::Tree& tree = *o.tree;
    {
        std::set<Bytes> seen;
        // A repeated name would otherwise reach clear_strip twice, and the second pass would
        // refuse the strip for its form, hiding the real cause.
        for (const auto& t : tracks) need(seen.insert(t).second, "the track " + shown(t) + " is named twice");
    }
    // No record of the offset index may name a block that goes: the index written would name
    // a block the file no longer holds.
    const blocks::Model model = blocks::index_model(tree);
    // Holds block addresses, not types, so a match means that very block; both the parents in the
    // steps and the blocks in the records count as named.
    std::set<const Block*> named;
    for (const auto& e : model) {
        for (const auto& s : e.steps) named.insert(s.parent);
        for (const auto& r : e.records) named.insert(r.blocks.begin(), r.blocks.end());
    }
    // Filled in the order of tracks, so that strips[i] belongs to tracks[i] below; no strip is
    // edited until all have been found and vetted.
    std::vector<Block*> strips;
    for (const auto& t : tracks) {
        Block* strip = find_strip(tree, t);
        for (const Block* b : going(strip))
            need(!named.count(b), "track " + shown(t) + ": the offset index names a block its main output would lose");
        strips.push_back(strip);
    }
    std::vector<std::string> log;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const std::string label = "track " + shown(tracks[i]);
        clear_strip(strips[i], label);
        log.push_back(label +
                      ": no main output (its 0x260e gone from the main output's 0x260d; the first 0x260e and the first 0x485e "
                      "gone from 0x4856)");
    }
    ptxtree::Findings findings;
    Bytes out = ptxtree::scramble(tree.serialize(&findings));
    // Looks each track up again by name in the finished bytes instead of relying on the edited
    // tree.
    for (const auto& t : tracks)
        need(!has_output(out, t), "read back, track " + common::repr(t) + " still holds a main output");
    return {std::move(out), std::move(log)};
}

bool has_output(const Bytes& raw, BytesView track) {
    ptxtree::TreePtr tree = ptxtree::tree_of(raw);
    Block* strip = find_strip(*tree, track);
    const std::vector<Block*> h = host_of(strip);
    need(!h.empty(), "track " + shown(track) + ": no 0x261b");
    const std::vector<Block*> slots = kids(h[0], 0x260d);
    need(!slots.empty(), "track " + shown(track) + ": no 0x260d");
    // Looser than clear_strip: a 0x260e directly in the first 0x260d counts, whatever runs
    // surround it.
    const bool held = !kids(slots[0], 0x260e).empty();
    ptxtree::keep(raw, tree);
    return held;
}

int check(const std::string& before, const std::string& after, BytesView track) {
    // Both loaded files must outlive the strip pointers taken from their trees.
    const ptxtree::Loaded b = ptxtree::load(before);
    const ptxtree::Loaded a = ptxtree::load(after);
    Block* mine = find_strip(*b.tree, track);
    Block* theirs = find_strip(*a.tree, track);
    // Changes only the tree in memory; the BEFORE file is not written.
    clear_strip(mine, "track " + common::repr(track) + " of BEFORE");
    // A part the strip lacks is written as nothing.
    auto written = [](Block* strip, int ctype) {
        const std::vector<Block*> h = host_of(strip);
        if (h.empty()) return Bytes();
        const std::vector<Block*> k = kids(h[0], ctype);
        return k.empty() ? Bytes() : templatelib::emit(*k[0]);
    };
    bool same = true;
    // clear_strip has already required both blocks in BEFORE, so only AFTER can lack one; that
    // shows as 0 bytes and a FAIL. The loop goes on after a mismatch, so both lines are printed.
    for (const auto& [name, ctype] : {std::pair<const char*, int>{"the main output's 0x260d", 0x260d}, {"0x4856", 0x4856}}) {
        const Bytes x = written(mine, ctype), y = written(theirs, ctype);
        const bool ok = x == y;
        same = same && ok;
        std::cout << cfmt("  %s  %s: the tool's %zu bytes %s Pro Tools' %zu", ok ? "ok  " : "FAIL", name, x.size(),
                          ok ? "are" : "are NOT", y.size())
                  << "\n";
    }
    return same ? 0 : 1;
}

namespace {

const char* const HELP =
    "clearout -- an audio track with no main output, which plays only through its sends.\n"
    "\n"
    "  clearout IN.zud OUT.zud TRACK [TRACK ...]\n"
    "  clearout --check BEFORE.zud AFTER.zud TRACK\n"
    "\n"
    "Each TRACK loses its main output: in the main output's 0x260d the path reference 0x260e goes and\n"
    "the count before it becomes 0 (0x1029 | 01 00 | 0x260e | 01 becomes 0x1029 | 00 00 01); in the strip's\n"
    "0x4856 the first path reference (with the 02 00 02 00 after it) and the first 0x485e go, and each\n"
    "count before them becomes 0. The offset index names the same blocks before and after. Aux and\n"
    "instrument tracks are cleared the same way. Refused: a name no track or two tracks bear, or a name\n"
    "given twice; a track of another kind; a strip not in the forms taught; a block the offset index\n"
    "names among those that would go. --check clears TRACK in BEFORE and compares its main output's\n"
    "0x260d and its 0x4856 with AFTER, a save in which Pro Tools cleared the same track's main output.\n";

}  // namespace

// Status 0 means written or matching, 1 a refusal, a mismatch or a failed read or write, 2 wrong
// usage or clashing paths.
int main(const std::vector<std::string>& argv) {
    if (argv.size() == 5 && argv[1] == "--check") {
        try {
            return check(argv[2], argv[3], argv[4]);
        } catch (const Refuse& r) {
            std::cout << "REFUSED: " << r.what() << "\n";
            return 1;
        }
    }
    // A --check with the wrong number of words lands here too, as does an unknown option;
    // --manifest is let through for command_args to take.
    if (argv.size() > 1 && argv[1].rfind("--", 0) == 0 && argv[1] != "--manifest") {
        std::cout << HELP;
        return 2;
    }
    const auto args = sessiontool::command_args(argv);
    if (!args || args->pos.size() < 2) {
        std::cout << HELP;
        return 2;
    }
    const std::string& src = args->pos[0];
    const std::string& dst = args->pos[1];
    // Tested before anything is read or written, so that OUT or the manifest cannot replace IN.
    if (auto why = tool_frame::clash(src, dst, args->manifest, {})) {
        std::cout << *why << "\n";
        return 2;
    }
    // The words after the two paths are track names; with none, clear_outputs hands IN's bytes
    // back.
    std::vector<Bytes> names(args->pos.begin() + 2, args->pos.end());
    Bytes raw;
    try {
        raw = common::read_file(src);
    } catch (const std::system_error& e) {
        std::cout << "REFUSED: cannot read " << src << ": " << e.code().message() << "\nNo file written.\n";
        return 1;
    }
    std::pair<Bytes, std::vector<std::string>> done;
    try {
        done = clear_outputs(raw, names);
    } catch (const Refuse& r) {
        std::cout << "REFUSED: " << r.what() << "\nNo file written.\n";
        return 1;
    } catch (const ptxtree::ZudError& e) {
        std::cout << "REFUSED: IN is not a session file that can be read: " << e.what() << "\nNo file written.\n";
        return 1;
    }
    try {
        sessiontool::write_checked(dst, done.first, [&](const Bytes& back) {
            need(back == done.first, "OUT read back differs from what was written");
        });
    } catch (const std::exception& e) {
        std::cout << "Error: " << e.what() << "\nNo file written.\n";
        return 1;
    }
    // Built only after the write has passed its read-back, so a failed run prints no account.
    std::vector<std::string> L;
    for (const auto& l : done.second) L.push_back(l);
    L.push_back(cfmt("written  %s (%zu bytes)", dst.c_str(), done.first.size()));
    sessiontool::print_account(L, args->manifest);
    return 0;
}

}  // namespace clearout
