/*
 * Builds one more mono audio track out of the session's last one and wraps that edit in a
 * command-line tool. add_track parses the tree into a session view, clones the last track's block
 * in one list after another, overwrites the fields that differ, raises the counts and finally
 * extends the offset index, noting new blocks and changes as it goes. The notes end in a Log that
 * main shares with its closures. The edit fills it, and the check of the re-read file and the
 * manifest take their values from it, so the edit has to run first.
 */
#include "sorvant/devtools/addtrack_tool.hpp"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "common/digest.hpp"
#include "common/text.hpp"
#include "container/blocks.hpp"
#include "container/blocks_names.hpp"

namespace addtrack_tool {

using blocks::Block;
using blocks::clone;
using namespace blocks::names;
using blocks::insert_after;
using blocks::Model;
using blocks::Raw;
using ptxtree::Part;
using ptxtree::Parts;
using ptxtree::Tree;

namespace {

// A substr that yields an empty string when from lies at or past the end, where the plain one
// would throw for a start past the end. The strip's last run is rebuilt with it because optional
// bytes may be absent there.
Bytes sub(BytesView b, std::size_t from, std::size_t len = BytesView::npos) {
    if (from >= b.size()) return Bytes();
    return Bytes(b.substr(from, len));
}

// The number of offsets a model holds: every block of every record, every step's parent.
}  // namespace

void add_track(Tree& tree, BytesView plain, BytesView raw_in, BytesView new_name_v, Log& log) {
    const Bytes new_name(new_name_v);
    const blocks::Session S(tree, plain);
    const int n = S.n;
    const blocks::NameEntry& pat = S.tracks.back();
    for (const auto& t : S.tracks)
        need(t.name != new_name, "IN already has a track named " + common::repr(new_name));
    // The track number has to fit one byte, since the name list entry below stores n + 1 in a
    // single char.
    need(!new_name.empty() && new_name.size() <= 255 && n + 1 <= 255, "name length or track count out of range");
    const auto [tid, cid] = blocks::new_ids(S, plain);
    // The seed is the hash of the input plus the name, so the same IN and NAME give the same GUIDs
    // on a repeated run.
    const std::vector<Bytes> guids = blocks::fresh_guids(common::sha256(raw_in) + new_name, plain);
    const auto [path, old_path] = blocks::next_input(S);
    tool_frame::Added added;
    std::vector<std::string> changed;
    // Model and offset count are taken before any block is inserted; the index step at the end
    // needs this earlier state to compare with.
    Model entries = blocks::index_model(tree);
    const std::size_t refs_before = blocks::offset_count(entries);
    const std::size_t L0 = pat.name.size();

    // ---- the name list and the two 0x251a sets -------------------------------------------------
    Block* b = S.b2519;
    {
        const Bytes& e = pat.entry;
        // q is the first byte after the old name: two leading bytes, a four-byte length, then the
        // name. For "Kick" L0 is 4 and q is 10, so bytes 10 to 15 are kept, the 12-byte id
        // replaces 16 to 27, the number replaces 28, and the rest is copied from 29, which is q +
        // 19.
        const std::size_t q = L0 + 6;
        const Bytes entry = e.substr(0, 2) + mkstr(new_name) + e.substr(q, 6) + tid + Bytes(1, static_cast<char>(n + 1)) +
                            e.substr(q + 19);
        Raw* head = b->parts[0].raw();
        // The four-byte count is overwritten where it stands and the new entry goes at the very
        // end of the run, so the existing entries keep their offsets.
        head->edit() = head->data.substr(0, S.count_at) + p32(n + 1) + head->data.substr(S.count_at + 4) + entry;
        changed.push_back(cfmt("0x2519 name list: count %d -> %d, one %zu-byte entry appended", n, n + 1, entry.size()));
    }
    std::vector<Block*> new251;
    // Each set gets its own copy, placed right behind that set's last block, so the two sets stay
    // apart inside 0x2519. The id occurs twice in such a block: at q + 6 and, after the four-byte
    // number and six kept bytes, at q + 28, which is why copying resumes at q + 40.
    for (const auto* set : {&S.set1, &S.set2}) {
        const Block* src = set->back();
        Part c(blocks::clone_block(*src));
        Raw* run = c.block()->parts[0].raw();
        const Bytes r(run->data);
        const std::size_t q = L0 + 6;
        run->edit() = r.substr(0, 2) + mkstr(new_name) + r.substr(q, 6) + tid + p32(n + 1) + r.substr(q + 22, 6) + tid +
                    r.substr(q + 40);
        new251.push_back(insert_after(b, src, std::move(c)));
    }
    S.count2->edit() = p32(n + 1);
    added.emplace_back("0x251a, first set", new251[0]);
    added.emplace_back("0x251a, second set", new251[1]);
    changed.push_back(cfmt("0x2519 count before the second set: %d -> %d", n, n + 1));

    // ---- the region map, the track list and the name and id list ------------------------------
    Block* c1052 = insert_after(S.b1054, S.k1052.back(), Part(blocks::clone_block(*S.k1052.back())));
    // This run is written whole from the name and a constant tail; nothing of the last track's
    // text survives in it.
    c1052->parts[0].raw()->edit() = mkstr(new_name) + blocks::EMPTY_1052_TAIL;
    S.c1054->edit() = p32(n + 1);
    added.emplace_back("0x1052", c1052);
    changed.push_back(cfmt("0x1054 count: %d -> %d", n, n + 1));

    // The new channel is one above the highest in use. It is stored twice in 0x1014, as two bytes
    // at q + 5 and as four bytes at q + 30, and both must agree.
    const unsigned new_ch = static_cast<unsigned>(S.max_ch + 1);
    Block* c1014 = insert_after(S.b1015, S.k1014.back(), Part(blocks::clone_block(*S.k1014.back())));
    {
        Raw* run = c1014->parts[0].raw();
        const Bytes r(run->data);
        const std::size_t q = S.pat_1014_q;
        run->edit() = mkstr(new_name) + r.substr(q, 5) + p16(new_ch) + r.substr(q + 7, 4) + cid + r.substr(q + 23, 7) +
                    p32(new_ch) + r.substr(q + 34);
    }
    S.c1015->edit() = p32(n + 1);
    added.emplace_back("0x1014", c1014);
    changed.push_back(cfmt("0x1015 count: %d -> %d", n, n + 1));

    Block* c210b = insert_after(S.b2107, S.k210b.back(), Part(blocks::clone_block(*S.k210b.back())));
    {
        Raw* run = c210b->parts[0].raw();
        const Bytes r(run->data);
        const std::size_t q = S.pat_210b_q;
        run->edit() = r.substr(0, 4) + mkstr(new_name) + r.substr(q, 4) + tid + r.substr(q + 16);
    }
    // The count follows nine bytes that stay as they are, and nothing is put back after it.
    S.c2107->edit() = S.c2107->data.substr(0, 9) + p32(n + 1);
    added.emplace_back("0x210b", c210b);
    changed.push_back(cfmt("0x2107 count: %d -> %d", n, n + 1));

    // ---- the strip ------------------------------------------------------------------------------
    const blocks::StripRecord& last = S.strips.back();
    Part strip_copy(blocks::clone_block(*last.blk));
    Block* c261c = strip_copy.block();
    // The copy is parsed again so that ns points into the copy while last still points into the
    // original strip. It is read before any edit, while it still holds the last track's fields.
    const blocks::StripRecord ns = S.parse_261c(c261c, n - 1);
    {
        Raw* first = ns.b2619->parts[0].raw();
        // The name is replaced before the ids are counted, so an id that occurs inside the old
        // name is gone by then and does not count towards the three.
        first->edit() = mkstr(new_name) + first->data.substr(4 + L0);
        std::size_t hits = 0;
        for (auto& p : ns.b2619->parts) {
            if (!p.is_raw()) continue;
            hits += common::count_of(p.raw()->data, pat.id);
            p.raw()->edit() = common::replace_all(p.raw()->data, pat.id, tid);
        }
        need(hits == 3, cfmt("0x2619: replaced %zu ids, expected 3", hits));
    }
    ns.chan->edit()[1] = static_cast<char>(path.chan);
    std::uint32_t top_counter = 0;
    for (const auto& s : S.strips) top_counter = std::max(top_counter, *std::max_element(s.counters.begin(), s.counters.end()));
    // Ten counters per track, the new one included, need 10 * (n + 1) values above the top; the
    // test asks for ten more than that. With n = 3 and a top of 2^31 - 50 the sum is exactly 2^31,
    // which is refused.
    need(static_cast<std::uint64_t>(top_counter) + 10ULL * static_cast<std::uint64_t>(n + 2) < (1ULL << 31),
         "the counters would run out");
    // Old tracks are renumbered in track order and the new one takes the next ten. With two tracks
    // and a top of 57 they get 58..67 and 68..77, and the new track 78..87.
    for (int i = 0; i < n; ++i) {
        Raw* run = S.strips[static_cast<std::size_t>(i)].last;
        Bytes values;
        for (int j = 0; j < SLOTS; ++j) values += p32(static_cast<std::int64_t>(top_counter) + 1 + SLOTS * i + j);
        run->edit() = run->data.substr(0, 4) + values + run->data.substr(4 + 4 * SLOTS);
    }
    changed.push_back(cfmt("the ten counters of each existing track, renumbered as a save does: %u..%u", top_counter + 1,
                           top_counter + static_cast<std::uint32_t>(SLOTS * n)));
    std::vector<std::uint32_t> counters;
    for (int k = 0; k < SLOTS; ++k) counters.push_back(top_counter + 1 + static_cast<std::uint32_t>(SLOTS * n + k));
    {
        const Bytes d(ns.last->data);
        // The run is rebuilt around the input path: after_path skips its four-byte length and its
        // old name. The counters fill bytes 4 to 43, hence the 44, and copying resumes behind the
        // old GUIDs, SLOTS of 16 bytes each.
        const std::size_t after_path = ns.in_at + 4 + last.in_name.size();
        Bytes values, g;
        for (auto v : counters) values += p32(v);
        for (const auto& x : guids) g += x;
        ns.last->edit() = d.substr(0, 4) + values + d.substr(44, ns.in_at - 44) + mkstr(path.name) + sub(d, after_path, 4) + path.id +
                        blocks::PATH_TAIL + p16(SLOTS) + g + sub(d, ns.guid_at + 16 * SLOTS);
    }
    ns.mid->edit() = p32(new_ch) + ns.mid->data.substr(4, 2) + p32(new_ch) + ns.mid->data.substr(10);
    ns.tail->edit() = ns.tail->data.substr(0, 17) + p32(n) + ns.tail->data.substr(21);
    ns.idx1->edit() = p32(n + 1);
    // The flags mark the newest track only, so they are set on the copy and cleared on the older
    // strips below. The copy is not in S.strips, so that loop leaves it alone.
    ns.flag1->edit()[0] = '\x01';
    ns.flag2->edit() = ns.flag2->data.substr(0, 4) + p32(1);
    for (int i = 0; i < n; ++i) {
        const blocks::StripRecord& s = S.strips[static_cast<std::size_t>(i)];
        const unsigned f1 = static_cast<unsigned char>(s.flag1->data[0]);
        const std::uint32_t f2 = blocks::u32(s.flag2->data, 4);
        if (f1 == 0 && f2 == 0) continue;
        changed.push_back(cfmt("track %d's two newest-track flags in 0x2015: %u,%u -> 0,0", i + 1, f1, f2));
        s.flag1->edit()[0] = '\0';
        s.flag2->edit() = s.flag2->data.substr(0, 4) + p32(0);
    }
    // The strip is inserted once its fields are done. c261c and the pointers in ns are used again
    // for the index, so the move must leave the blocks at their addresses.
    insert_after(S.b2624, last.blk, std::move(strip_copy));
    S.c2624->edit() = p32(n + 1);
    added.emplace_back("0x261c", c261c);
    changed.push_back(cfmt("0x2624 count: %d -> %d", n, n + 1));

    // ---- the <ALL> member lists and the display entry ---------------------------------------------
    changed.push_back(blocks::join_all_groups(S.groups, n));
    Block* c2589 = insert_after(S.b258a, S.k2589.back(), Part(blocks::clone_block(*S.k2589.back())));
    {
        Raw* run = c2589->parts[0].raw();
        run->edit() = p16(n) + run->data.substr(2);
    }
    S.c258a->edit() = p32(n + 1);
    added.emplace_back("0x2589", c2589);
    changed.push_back(cfmt("0x258a count: %d -> %d", n, n + 1));

    // ---- the offset index ---------------------------------------------------------------------------
    const Bytes z = five(0, 0), on_n = five(1, n);
    tool_frame::TrackIndex ix;
    ix.n = n;
    ix.set1 = &S.set1;
    ix.set2_last = S.set2.back();
    ix.b2519 = S.b2519;
    ix.b2624 = S.b2624;
    ix.first = new251[0];
    ix.second = new251[1];
    ix.strip = c261c;
    ix.b261b = ns.b261b;
    ix.b2627 = ns.b2627;
    // These closures capture local block pointers by reference, so they may only be called while
    // add_track is running, as track_index does below.
    ix.in_1015 = [&](std::vector<Record>& rr) { rr.push_back({1, {c1014}, blocks::ZERO6}); };
    ix.in_1054 = [&](std::vector<Record>& rr) { rr.push_back({1, {c1052}, blocks::ZERO6}); };
    ix.in_2624 = [&](std::vector<Record>& rr) { rr.push_back({1, {c261c}, blocks::ZERO6}); };
    // Answers false for an entry with another path. A matching entry must also name the last
    // track's own blocks and hold a single record, or the edit is refused.
    ix.strip_entry = [&](const Entry& e) {
        const auto& st = e.steps;
        if (!path_is(st, {{0x2624, on_n}, {0x261c, z}, {0x261b, z}, {0x2627, z}})) return false;
        need(st[2].parent == last.blk && st[3].parent == last.b261b && e.records.size() == 1 &&
                 e.records[0].blocks == std::vector<Block*>{last.b2627},
             cfmt("index: track %d's 0x2627 entry names other blocks", n));
        return true;
    };
    ix.strip_kind = "2627-entry";
    const Model out = tool_frame::track_index(entries, ix);
    // Collects the blocks under the last track and counts how often the old index refers to them,
    // as a step's parent or in a record. Any number but nine means a reference this edit does not
    // know about, so it stops before the index is installed.
    std::unordered_set<const Block*> inside;
    for (Block* own : {S.set1.back(), S.set2.back(), S.k1052.back(), S.k1014.back(), S.k210b.back(), last.blk, S.k2589.back()})
        for (Block* x : blocks::descend_all(own)) inside.insert(x);
    std::size_t refs = 0;
    for (const auto& e : entries) {
        for (const auto& s : e.steps) refs += s.parent && inside.count(s.parent) ? 1 : 0;
        for (const auto& r : e.records)
            for (Block* x : r.blocks) refs += inside.count(x);
    }
    need(refs == 9, cfmt("index: %zu offsets point into the last track's blocks, expected 9", refs));
    changed.push_back(tool_frame::install_track_index(tree, entries, out, refs_before, n));

    tool_frame::TrackLog& made = log;
    // Assigning through the base type fills the shared fields at once and leaves old_path and
    // pattern to be set apart. added is moved away here, so the block count has to read log.added.
    made = {n, tid, cid, guids, path, counters, std::move(added), std::move(changed)};
    log.old_path = old_path;
    log.pattern = pat.name;
    log.blocks_added = tool_frame::block_count(log.added);
}

// ---- the command ----------------------------------------------------------------------------------

namespace {

// The tests recognise this text by the two blanks and "add" that start its command line.
const char* const USAGE =
    "addtrack: adds one empty mono audio track to a Pro Tools session by writing the file.\n"
    "\n"
    "  addtrack IN.zud OUT.zud NAME [--manifest FILE]\n"
    "\n"
    "It reads IN and nothing else. The new track's blocks are copies of IN's own last track's\n"
    "blocks, with the fields that make a track distinct rewritten: its entry in the 0x2519 name\n"
    "list and its two 0x251a, its 0x1052 in 0x1054, its 0x1014 in 0x1015, its 0x210b in 0x2107,\n"
    "its mix strip 0x261c in 0x2624, its place in every <ALL> member list of 0x202b, and its\n"
    "display entry 0x2589; the offset index is brought in step.\n"
    "\n"
    "Refused (status 1, no file written): no track to copy, a last track that is not an empty\n"
    "mono audio track, track kinds other than audio, or any field that does not hold the value\n"
    "the layout predicts.\n"
    "\n"
    "Invented rather than derived: the 12-byte track id, the ten 16-byte GUIDs, and the choice\n"
    "of input path (the mono input path after the last track's).\n";

}  // namespace

int main(const std::vector<std::string>& argv, std::ostream& out) {
    Log log;
    // Success is judged on the file as read back: one track more than before, with the asked name
    // and the id that the edit logged, in last place.
    tool_frame::Tool tool = tool_frame::track_tool(
        USAGE, log, [&](tool_frame::In& in, const std::string& name) { add_track(*in.tree, in.plain, in.raw, name, log); },
        [&](const tool_frame::Back& back, const std::string& name) {
            const blocks::Session S2(*back.tree2, back.plain2);
            return S2.n == log.n + 1 && S2.tracks.back().name == name && S2.tracks.back().id == log.tid;
        },
        [&](const std::string& name) {
            return cfmt("OUT, read by the same structural reader, has %d tracks and the last is %s", log.n + 1,
                        tool_frame::quoted(name).c_str());
        });
    tool.manifest = [&](const tool_frame::In& in, const tool_frame::Back& back, const std::vector<std::string>& pos) {
        std::vector<std::string> L{"sorvant spike, second rung: one mono audio track added by writing the file",
                                   "NOT opened in Pro Tools by this tool. Checked by re-parsing only.", ""};
        for (auto& l : tool_frame::source_lines(pos[0], in)) L.push_back(std::move(l));
        for (auto& l : tool_frame::written_lines(pos[1], back)) L.push_back(std::move(l));
        L.push_back("");
        L.push_back(cfmt("ADDED: track %d, %s, after the last track (%s), copied from that track's own blocks", log.n + 1,
                         tool_frame::quoted(pos[2]).c_str(), tool_frame::quoted(log.pattern).c_str()));
        for (auto& l : tool_frame::added_lines(log.added, back.place, 22)) L.push_back(std::move(l));
        L.push_back("");
        L.push_back("CHANGED IN PLACE");
        for (const auto& c : log.changed) L.push_back("  " + c);
        L.push_back("");
        L.push_back("INVENTED OR CHOSEN (Pro Tools would have drawn these from its own running state)");
        // The nine are one in the name list, two in each of the two 0x251a blocks, one in 0x210b
        // and three in 0x2619. A change to where add_track writes the id must change this number
        // too.
        L.push_back("  track id        " + hex(log.tid) + "  (occurs 9 times)");
        L.push_back("  0x1014 id       " + hex(log.cid) + "  (the same with the last u32 + 1)");
        L.push_back("  ten GUIDs       " + hex(log.guids.front()) + " ... " + hex(log.guids.back()) +
                    "  (version 4, from a hash of IN and the name)");
        L.push_back(cfmt("  ten counters    %u..%u  (counted on from the existing tracks'; Pro Tools renumbers these on every save)",
                         log.counters.front(), log.counters.back()));
        L.push_back(cfmt("  input path      %s, channel %u, id %s  (the mono input path after the last track's %s)",
                         tool_frame::quoted(log.path.name).c_str(), log.path.chan, hex(log.path.id).c_str(),
                         tool_frame::quoted(log.old_path.name).c_str()));
        L.push_back("");
        for (auto& l : tool_frame::recomputed_lines(back, "enclose a change", "(a copy)")) L.push_back(std::move(l));
        return L;
    };
    return tool_frame::run(tool, argv, out);
}

}  // namespace addtrack_tool
