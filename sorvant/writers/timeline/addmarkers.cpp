// The marker writer.
#include "sorvant/writers/timeline/addmarkers.hpp"

#include <algorithm>
#include <iostream>
#include <limits>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "container/blocks.hpp"
#include "sorvant/session/templatelib.hpp"
#include "sorvant/writers/clips/addclip.hpp"
#include "sorvant/writers/timeline/addmarkers_template.hpp"
#include "sorvant/session/sessiontool.hpp"

namespace addmarkers {

using blocks::need;
using blocks::Refuse;
using common::cfmt;
using ptxtree::Block;
using ptxtree::Part;
using ptxtree::Raw;
using ptxtree::Tree;

namespace {

// Exclusive bound on a location's end. The largest 64-bit value, which decimal() returns for
// numbers too big to hold, lies above it and is refused with the rest.
constexpr std::uint64_t LIMIT = 1ull << 62;

// The kind follows the 2-byte number. A run too short to hold both gives an empty kind, which
// equals none of the known ones, so read_marker refuses it later.
Bytes kind_of(const Bytes& first) { return first.size() >= 6 ? first.substr(2, 4) : Bytes(); }

// The kind bytes of a record's first part; refuses a record whose first part is no run.
Bytes first_kind(const Block& b, const std::string& what) {
    need(!b.parts.empty() && b.parts[0].is_raw(), what + ": a 0x2077 is not run, its 0x2506, run");
    return kind_of(b.parts[0].raw()->data);
}

// For the readers, which must not go through markers_of: that one edits a list that holds no
// record.
std::vector<Block*> locations(const Tree& tree) { return blocks::kids(blocks::one_top(tree, 0x2030), 0x2077); }

// A location of kind None (the project notes' place): its number, its GUID and its count of
// 0x2506, which is all the new markers keep clear of.
struct NoneLocation {
    int number = 0;
    Bytes guid;
    int t = 0;
};
NoneLocation read_none(const Block& b, const std::string& what) {
    NoneLocation n;
    for (const auto& p : b.parts) n.t += p.is_block() && p.block()->ctype == 0x2506;
    // The second run comes right after the 0x2506 blocks: with two of them they sit at 1 and 2 and
    // the run at 3.
    const std::size_t second = static_cast<std::size_t>(n.t) + 1;
    need(b.parts.size() > second && b.parts[0].is_raw() && b.parts[second].is_raw() &&
             b.parts[0].raw()->data.size() >= 2 && b.parts[second].raw()->data.size() >= 28,
         what + ": a 0x2077 is not run, its 0x2506, run");
    n.number = blocks::u16(b.parts[0].raw()->data, 0);
    const Bytes& r2 = b.parts[second].raw()->data;
    // The GUID is found from the end, 16 bytes followed by 12 more, so whatever precedes it does
    // not move it. read_marker and add_markers use the same offset.
    n.guid = r2.substr(r2.size() - 28, 16);
    return n;
}

}  // namespace

// ---- reading -----------------------------------------------------------------------------------

Marker read_marker(const Block& b, const std::string& what) {
    std::vector<int> types;
    int t = 0;
    for (const auto& p : b.parts)
        if (p.is_block()) {
            types.push_back(p.block()->ctype);
            t += p.block()->ctype == 0x2506;
        }
    // With two 0x2506 the only accepted order of blocks is 2506 2506 4826 4826 4827. Runs are left
    // out of this comparison and placed by the check after it.
    std::vector<int> expect(static_cast<std::size_t>(t), 0x2506);
    expect.insert(expect.end(), REST.begin(), REST.end());
    if (types != expect) {
        std::vector<std::string> hex;
        for (int c : types) hex.push_back(cfmt("%04x", c));
        need(false, what + ": a 0x2077 holds " + common::join(hex, " "));
    }
    // Pins the runs to index 0 and t + 1 with nothing but blocks between them, so the indexing
    // below and in add_markers holds.
    bool form = b.parts.size() > static_cast<std::size_t>(t) + 1 && b.parts[0].is_raw() &&
                b.parts[static_cast<std::size_t>(t) + 1].is_raw();
    for (int i = 1; form && i <= t; ++i) form = b.parts[static_cast<std::size_t>(i)].is_block();
    need(form, what + ": a 0x2077 is not run, its 0x2506, run");
    const auto& r = b.parts[0].raw()->data;
    const Bytes kind = kind_of(r);
    // Ten bytes are the least that hold the number (2), the kind (4) and the name's length (4).
    need(r.size() >= 10 && (kind == HEAD || kind == SEL),
         what + ": a marker's first run starts " + common::hex(BytesView(r).substr(0, 6)));
    Marker m;
    m.name = blocks::pstr(r, 6).first;
    // START begins after those ten bytes and the name. For a name of 5 bytes q is 15, END is at
    // 23, the copied stretch runs from 31 to 80 and the track count is at 81.
    m.q = 10 + m.name.size();
    need(m.q + 16 + PRE + 4 <= r.size(), what + ": a marker's first run is too short");
    // The track count is stored twice, after the copied stretch and in the last four bytes. Both
    // must equal the number of 0x2506 blocks, or the record's layout cannot be relied on.
    const std::uint32_t c1 = blocks::u32(r, static_cast<std::int64_t>(m.q + 16 + PRE));
    const std::uint32_t c2 = blocks::u32(r, static_cast<std::int64_t>(r.size() - 4));
    need(c1 == static_cast<std::uint32_t>(t) && c2 == static_cast<std::uint32_t>(t),
         cfmt("%s: a marker holds %d 0x2506 and counts %u and %u tracks", what.c_str(), t, c1, c2));
    m.number = blocks::u16(r, 0);
    m.start = addclip::u64(r, static_cast<std::int64_t>(m.q));
    m.end = addclip::u64(r, static_cast<std::int64_t>(m.q + 8));
    // Both runs are kept as copies, so a Marker stays valid while the block it was read from is
    // being rewritten.
    m.first = r;
    m.second = b.parts[static_cast<std::size_t>(t) + 1].raw()->data;
    need(m.second.size() >= 28, what + ": a marker's second run is too short");
    m.guid = m.second.substr(m.second.size() - 28, 16);
    m.t = t;
    return m;
}

std::pair<Block*, std::vector<Block*>> markers_of(Tree& tree) {
    Block* list = blocks::one_top(tree, 0x2030);
    need(!list->parts.empty() && list->parts[0].is_raw(), "0x2030 has no first run");
    const Bytes head(list->parts[0].raw()->data);
    std::vector<Block*> marks = blocks::kids(list, 0x2077);
    // This branch already changes the tree. Afterwards an empty list has the same shape as a
    // filled one, a count run first and 8 zero bytes last, and add_markers needs no special case.
    if (marks.empty()) {
        need(head == Bytes(12, '\0'), "0x2030 holds no marker and its run is " + common::hex(head));
        list->edit()[0] = ptxtree::make_raw(-1, Bytes(4, '\0'));
        list->edit().insert(list->parts.begin() + 1, ptxtree::make_raw(-1, Bytes(8, '\0')));
        return {list, marks};
    }
    // The stored count covers every 0x2077, those of kind None included.
    need(head.size() == 4 && blocks::u32(head, 0) == marks.size(),
         cfmt("0x2030 counts %s for %zu markers", common::hex(head).c_str(), marks.size()));
    // New records go in just before this closing run, so its presence has to be certain.
    need(list->parts.back().is_raw() && list->parts.back().raw()->data == Bytes(8, '\0'),
         "0x2030 does not end in 8 zero bytes");
    return {list, marks};
}

// The result points into the tree, so writing through it changes the session. The length check
// makes byte 6 reachable, and the numbering check makes sure that the first block really is number
// 0.
Raw* ruler_flag(const Tree& tree) {
    const std::vector<Block*> b = blocks::kids(blocks::one_top(tree, 0x2519), 0x251b);
    need(b.size() == 1, cfmt("expected one 0x251b, found %zu", b.size()));
    const std::vector<Block*> c = blocks::kids(b[0], 0x251c);
    bool form = c.size() == 5;
    for (std::size_t i = 0; form && i < c.size(); ++i)
        form = c[i]->parts.size() == 1 && c[i]->parts[0].is_raw() && c[i]->parts[0].raw()->data.size() == 11;
    need(form, "0x251b does not hold five 0x251c of one 11-byte run");
    for (std::size_t i = 0; i < c.size(); ++i)
        need(static_cast<unsigned char>(c[i]->parts[0].raw()->data[0]) == i, "the five 0x251c are not numbered 0 to 4");
    return c[0]->parts[0].raw();
}

int track_count(const Tree& tree) { return static_cast<int>(blocks::one_top(tree, 0x2624)->blocks().size()); }

std::vector<Listed> read_markers(BytesView raw) {
    const Bytes plain = ptxtree::unscramble(raw);
    Tree tree(plain);
    std::vector<Listed> out;
    for (const Block* b : locations(tree)) {
        // A None location is skipped because read_marker accepts only the marker and selection
        // kinds and would refuse the whole session over it.
        if (first_kind(*b, "the session") == NOTE_KIND) continue;
        Marker m = read_marker(*b, "the session");
        out.push_back(Listed{m.number, std::move(m.name), m.start, m.end});
    }
    return out;
}

// Skips the same locations as read_markers and keeps the same order, so the two results can be
// matched index by index.
std::vector<std::pair<int, std::optional<int>>> read_colors(BytesView raw) {
    const Bytes plain = ptxtree::unscramble(raw);
    Tree tree(plain);
    std::vector<std::pair<int, std::optional<int>>> out;
    for (const Block* b : locations(tree)) {
        if (first_kind(*b, "the session") == NOTE_KIND) continue;
        std::optional<int> color;
        // Only the first of a record's 0x4826 blocks is looked at; it is also the one add_markers
        // writes.
        const std::vector<Block*> c = blocks::kids(b, 0x4826);
        if (!c.empty() && !c[0]->parts.empty()) {
            need(c[0]->parts[0].is_raw(), "the session: a marker's 0x4826 does not start with a run");
            // Compared by the 7-byte record and not by the code, because colours 7, 14, 15 and 16
            // share code 11. A record that is not in the table leaves the colour empty.
            for (const auto& [n, row] : MARKER_COLORS)
                if (row.second == c[0]->parts[0].raw()->data) {
                    color = n;
                    break;
                }
        }
        out.emplace_back(blocks::u16(b->parts[0].raw()->data, 0), color);
    }
    return out;
}

// ---- writing -----------------------------------------------------------------------------------

Bytes hashed_guid(const Bytes& seed, const std::set<Bytes>& used, BytesView own, std::uint32_t tries, const std::string& what) {
    // Nothing here is random: the same seed and `used` give the same GUID. Each rejected candidate
    // only raises the counter, which changes the whole hash.
    for (std::uint32_t k = 0; k < tries; ++k) {
        Bytes g = common::sha256(seed + blocks::p32(k)).substr(0, 16);
        // The high half of byte 6 becomes 4 (ab turns into 4b) and the top two bits of byte 8
        // become 10 (ff turns into bf). This comes before the tests below, which must see the
        // final bytes.
        g[6] = static_cast<char>((static_cast<unsigned char>(g[6]) & 0x0f) | 0x40);
        g[8] = static_cast<char>((static_cast<unsigned char>(g[8]) & 0x3f) | 0x80);
        if (!used.count(g) && g.find('\x5a') == Bytes::npos && g != own) return g;
    }
    need(false, cfmt("no free GUID for %s after %u tries", what.c_str(), tries));
    // Not reached, since need() throws on false; it only gives the function a value to return.
    return {};
}

// End and colour are not part of the seed. Two wants with equal name and start therefore begin
// with the same candidate, and the second moves on to the next counter because the first is in
// `used`.
Bytes invent_guid(BytesView digest, const Want& w, const std::set<Bytes>& used, BytesView own, std::uint32_t tries) {
    return hashed_guid("marker" + Bytes(digest) + w.name + addclip::p64(static_cast<std::uint64_t>(w.start)), used, own, tries,
                       "a marker");
}

// Everything IN holds is read and checked before the first new record is built. Then each want
// becomes one record, and the count and the ruler flag are brought up to date before the tree is
// turned back into bytes. A refusal at any point throws, so the caller never gets a half-edited
// session.
Result add_markers(BytesView raw_in, const std::vector<Want>& wants) {
    sessiontool::Opened o = sessiontool::open_checked(raw_in, true);
    Tree& tree = *o.tree;
    auto [list, marks] = markers_of(tree);
    std::vector<Marker> held;
    std::vector<NoneLocation> nones;
    // None locations are kept apart: they count for numbers, GUIDs and the list's total, but not
    // for the ruler flag or the marker form.
    for (const Block* b : marks) {
        if (first_kind(*b, "IN") == NOTE_KIND) nones.push_back(read_none(*b, "IN"));
        else held.push_back(read_marker(*b, "IN"));
    }
    const int T = track_count(tree);
    need(T > 0, "IN holds no track: a marker's per-track part was taught on sessions with tracks only");
    for (const NoneLocation& n : nones)
        need(n.t == T, cfmt("IN holds %d track(s) and a memory location of kind None that counts %d", T, n.t));
    for (const Marker& m : held) {
        need(m.t == T, cfmt("IN holds %d track(s) and a marker that counts %d", T, m.t));
        // 135 is the fixed part of the first run: 10 before the name's text, 16 for START and END,
        // 50 copied, 4 for the count, 49 copied, 2 for the colour code and 4 for the second count.
        // The name and one byte per track come on top.
        need(m.first.size() == 135 + m.name.size() + static_cast<std::size_t>(m.t) && m.second.size() == RUN_2,
             "IN holds a marker with a comment, or of another form: not taught");
        // A marker has equal START and END, a selection does not; either one with the other's kind
        // is refused.
        need((m.start == m.end) == (kind_of(m.first) == HEAD), "IN holds a memory location whose kind and length disagree");
    }
    Raw* flag = ruler_flag(tree);
    // The flag must agree with the markers found, so that setting it later is a true change from 0
    // to 1.
    const int byte6 = static_cast<unsigned char>(flag->data[6]);
    need(byte6 == (held.empty() ? 0 : 1),
         cfmt("the first 0x251c holds %d at +6 in a session of %zu marker(s)", byte6, held.size()));

    // New numbers go on from the largest in use, so gaps are not filled: after 1, 2 and 7 comes 8.
    int number = 0;
    std::set<Bytes> used;
    for (const Marker& m : held) {
        number = std::max(number, m.number);
        used.insert(m.guid);
    }
    for (const NoneLocation& n : nones) {
        number = std::max(number, n.number);
        used.insert(n.guid);
    }
    // The index of the closing 8-byte run. Each insertion there pushes that run back by one, and
    // the increment keeps the new records in the order of `wants`.
    std::size_t at = list->parts.size() - 1;
    const Bytes digest = common::sha256(raw_in);
    Result res;
    for (const Want& w : wants) {
        const std::int64_t end = w.end.value_or(w.start);
        // Counted in bytes, not characters, so a name with multi-byte characters reaches the limit
        // earlier.
        need(!w.name.empty() && w.name.size() <= NAME_BYTES, cfmt("a marker name of %zu bytes", w.name.size()));
        // The cast is reached only once 0 <= start <= end holds, so a negative end cannot turn
        // into a huge unsigned one.
        need(0 <= w.start && w.start <= end && static_cast<std::uint64_t>(end) < LIMIT,
             cfmt("a marker at sample %lld to %lld", static_cast<long long>(w.start), static_cast<long long>(end)));
        // Clamped before it is narrowed to int: 4294967299 would otherwise come out as 3 and pass.
        // The bounds -1 and 17 are not in the table, so what lies outside stays refused.
        need(!w.color || MARKER_COLORS.count(static_cast<int>(std::clamp<std::int64_t>(*w.color, -1, 17))),
             cfmt("a marker color is 1 to 16, not %lld", static_cast<long long>(w.color.value_or(0))));
        // The number is raised inside the check; 65535 is the last one its 2-byte field can hold.
        need(++number < 65536, "more than 65535 markers");

        // Taken anew for each want, because the block itself is moved into the list at the end of
        // the round.
        addclip::BlockPtr tpl = addclip::template_(addmarkers_template::MARKER, "0x2077");
        const Marker tm = read_marker(*tpl, "the template");
        const Bytes& r = tm.first;
        // The 1 is the per-track byte of the template's only track and the 6 are the colour code
        // and the closing count. The cuts below rely on exactly this layout.
        need(tm.t == 1 && r.size() == tm.q + 16 + PRE + 4 + 1 + MID + 6 && tm.second.size() == RUN_2 &&
                 tm.start == tm.end && r[tm.q + 16 + PRE + 4] == '\0',
             "the template's 0x2077 is not the form of a marker of a one-track session with no comment");
        const Bytes g = invent_guid(digest, w, used, tm.guid);
        used.insert(g);

        // Starts behind the template's single track byte and takes the second copied stretch and
        // the colour code, leaving out the closing count, which is written anew for T tracks.
        Bytes tail = r.substr(tm.q + 16 + PRE + 5, MID + 2);
        // No colour asked: the record of a location whose colour is left unset (14), not the
        // template's own colour.
        {
            // The lookup cannot fail: a given colour was checked above and the unset one is in the
            // table.
            const auto& [code, record] = MARKER_COLORS.at(w.color ? static_cast<int>(*w.color) : UNSET_COLOR);
            tail.replace(tail.size() - 2, 2, blocks::p16(code));
            const std::vector<Block*> c = blocks::kids(tpl.get(), 0x4826);
            need(c.size() == 2 && c[0]->parts.size() == 1 && c[0]->parts[0].is_raw() &&
                     c[0]->parts[0].raw()->data.size() == 7,
                 "the template's first 0x4826 is not one 7-byte run");
            c[0]->parts[0].raw()->edit() = Bytes(record);
        }
        const bool marker = end == w.start;
        // For a 5-byte name and 3 tracks this makes 135 + 5 + 3 = 143 bytes, the length demanded
        // of held markers above, so a written session can be taken as IN again.
        tpl->parts[0].raw()->edit() = blocks::p16(number) + (marker ? HEAD : SEL) + blocks::mkstr(w.name) +
                                    addclip::p64(static_cast<std::uint64_t>(w.start)) +
                                    addclip::p64(static_cast<std::uint64_t>(end)) + r.substr(tm.q + 16, PRE) +
                                    blocks::p32(T) + Bytes(static_cast<std::size_t>(T), '\0') + tail + blocks::p32(T);
        Bytes second = tm.second;
        second.replace(second.size() - 28, 16, g);
        // Index 2 is the second run only while the template still has its one 0x2506; the copies
        // added below move it to T + 1.
        tpl->parts[2].raw()->edit() = second;
        // The per-track block is kept as bytes and parsed once per track, which gives every
        // position a block of its own.
        const Bytes one = templatelib::emit(*tpl->parts[1].block());
        tpl->edit().erase(tpl->parts.begin() + 1);
        for (int i = 0; i < T; ++i)
            tpl->edit().insert(tpl->parts.begin() + 1 + i, Part(templatelib::parse_bytes(one, 0x2506)));
        // Searches the finished record, so a copy of the template's GUID outside the replaced
        // place would be caught too.
        need(templatelib::emit(*tpl).find(tm.guid) == Bytes::npos, "the template's own GUID is still in the new marker");
        list->edit().insert(list->parts.begin() + static_cast<std::ptrdiff_t>(at++), Part(std::move(tpl)));

        res.made.push_back(Made{number, w.name, static_cast<std::uint64_t>(w.start), g});
        res.log.push_back(cfmt("%s %d ", marker ? "marker" : "selection", number) + sessiontool::quoted(w.name) +
                          cfmt(" at sample %lld", static_cast<long long>(w.start)) +
                          (marker ? std::string() : cfmt(" to %lld", static_cast<long long>(end))) +
                          (w.color ? cfmt(", color %lld", static_cast<long long>(*w.color)) : std::string()) +
                          "; GUID " + common::hex(g) + "  INVENTED");
    }
    // `marks` was gathered before the insertions and so is still IN's count: two markers, one None
    // location and two wants give 5.
    list->parts[0].raw()->edit() = blocks::p32(static_cast<std::int64_t>(marks.size() + wants.size()));
    // With no wants the flag stays 0, since the session still holds no marker.
    if (held.empty() && !wants.empty()) {
        flag->edit()[6] = '\x01';
        res.log.push_back("0x2519 > 0x251b, the first 0x251c: byte 6 of its run 0 -> 1 (the session holds a marker)");
    }
    res.log.push_back(cfmt("0x2030: %zu marker(s) in IN, %zu in OUT; each new marker holds one 0x2506 for each of IN's %d "
                           "track(s)",
                           held.size(), held.size() + wants.size(), T));
    ptxtree::Findings findings;
    res.bytes = tree.to_file_bytes(&findings);
    return res;
}

// ---- the command line ----------------------------------------------------------------------------

namespace {

// ASCII digits only: a sign, a space or an empty text fails, so decimal() can do without checks of
// its own.
bool digits(const std::string& s) { return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }); }

// A decimal number; one too large for 64 bits is carried as the largest, which the writer refuses.
std::int64_t decimal(const std::string& s) {
    std::int64_t v = 0;
    for (char c : s) {
        // Tested before multiplying, so v never overflows. With v at 922337203685477580 a next
        // digit of 7 gives exactly the largest value, while an 8 takes this early return.
        if (v > (std::numeric_limits<std::int64_t>::max() - (c - '0')) / 10) return std::numeric_limits<std::int64_t>::max();
        v = v * 10 + (c - '0');
    }
    return v;
}

const char* USAGE =
    "addmarkers: markers and selections written into a session file as memory locations\n"
    "\n"
    "  addmarkers IN.zud OUT.zud NAME@SAMPLE[-END][:cN] [...] [--manifest FILE]\n"
    "  addmarkers --read FILE.zud\n"
    "\n"
    "NAME@SAMPLE is a marker at that sample of the timeline, NAME@START-END a selection; :cN gives\n"
    "it marker colour N, 1 to 16. The new locations are numbered after the largest IN holds.\n";

}  // namespace

// Checks the form only. An end before the start or a colour of 99 gets through here and is refused
// by add_markers.
Want parse_operand(const std::string& a) {
    const std::string bad = "not NAME@SAMPLE[-END][:cN]: " + common::repr_text(a);
    // The last @ separates, so a name may hold others: "a@b@480:c3" is the name "a@b", sample 480,
    // colour 3.
    const std::size_t at = a.rfind('@');
    need(at != std::string::npos, bad);
    const std::string name = a.substr(0, at), r = a.substr(at + 1);
    const std::size_t c = r.find(":c");
    const std::string s = r.substr(0, c);
    const std::optional<std::string> n = c == std::string::npos ? std::nullopt : std::optional(r.substr(c + 2));
    const std::size_t dash = s.find('-');
    const std::string start = s.substr(0, dash), end = dash == std::string::npos ? std::string() : s.substr(dash + 1);
    need(!name.empty() && digits(start) && (end.empty() || digits(end)) && (!n || digits(*n)), bad);
    // The lenient conversion leaves valid UTF-8 unchanged, so a difference means that the name
    // held invalid bytes.
    need(common::utf8_lenient(name) == name, "a marker name is not UTF-8: " + common::repr_text(common::utf8_lenient(name)));
    Want w{Bytes(name), decimal(start), decimal(end.empty() ? start : end), std::nullopt};
    if (n) w.color = decimal(*n);
    return w;
}

// Returns 0 on success, 1 when something was refused or failed, and 2 for wrong usage or an output
// that refused_over_input turns down.
int main(const std::vector<std::string>& argv) {
    if (argv.size() == 3 && argv[1] == "--read") {
        try {
            const std::vector<Listed> got = read_markers(common::read_file(argv[2]));
            for (const Listed& m : got)
                std::cout << cfmt("  marker %d ", m.number) << sessiontool::quoted(m.name)
                          << cfmt(" at sample %llu", static_cast<unsigned long long>(m.start))
                          << (m.end != m.start ? cfmt(" to %llu", static_cast<unsigned long long>(m.end)) : std::string())
                          << "\n";
            std::cout << cfmt("  %zu marker(s)\n", got.size());
            return 0;
        } catch (const Refuse& e) {
            std::cout << "REFUSED: " << e.what() << "\n";
        } catch (const std::system_error& e) {
            std::cout << "REFUSED: " << e.what() << "\n";
        }
        return 1;
    }
    const auto args = sessiontool::command_args(argv);
    if (!args || args->pos.size() < 3) {
        std::cout << USAGE;
        return 2;
    }
    const std::vector<std::string>& pos = args->pos;
    const std::string in = pos[0], out = pos[1];
    if (sessiontool::refused_over_input(in, out, args->manifest)) return 2;
    std::vector<Want> wants;
    // All operands are parsed before edit_file is called, so a mistyped one stops the run before
    // any session is edited.
    try {
        for (std::size_t k = 2; k < pos.size(); ++k) wants.push_back(parse_operand(pos[k]));
    } catch (const Refuse& e) {
        std::cout << "REFUSED: " << e.what() << "\nNo file kept.\n";
        return 1;
    }
    // Filled by the two functions handed to edit_file and used after it, by the comparison and by
    // the printed account.
    std::vector<Made> made;
    std::vector<Listed> back;
    auto edited = sessiontool::edit_file(
        "sorvant spike, thirteenth rung: markers written into a session file", in, out,
        [&](const Bytes& raw) {
            Result r = add_markers(raw, wants);
            made = r.made;
            return std::pair(std::move(r.bytes), std::move(r.log));
        },
        [&](const Bytes& b) {
            // The new bytes are parsed from scratch, without the tree that wrote them: they must
            // give themselves back byte for byte, without findings, before the markers in them are
            // compared.
            const Bytes plain = ptxtree::unscramble(b);
            Tree tree(plain);
            tree.coverage();
            ptxtree::Findings findings;
            need(tree.to_file_bytes(&findings) == b && findings.empty(),
                 "OUT does not round-trip byte-identically through ptxtree");
            need(tree.tail_ptr && tree.index, "OUT's pointer or index does not parse");
            back = read_markers(b);
            // The size test also protects the subtraction below, which would wrap around if fewer
            // locations were read than made.
            bool names = back.size() >= made.size(), ends = names;
            for (std::size_t k = 0; names && k < made.size(); ++k) {
                // New records stand last in the list, so they match the tail of what was read:
                // with 5 read and 2 made, those at 3 and 4.
                const Listed& l = back[back.size() - made.size() + k];
                names = l.number == made[k].number && l.name == made[k].name && l.start == made[k].start;
                // Compared with the wants because Made carries no end; a missing end stands for
                // the start, as in add_markers.
                ends = ends && static_cast<std::int64_t>(l.end) == wants[k].end.value_or(wants[k].start);
            }
            need(names, "OUT, read afresh, does not hold the markers asked for");
            need(ends, "OUT, read afresh, does not hold the ends asked for");
        });
    if (!edited) return 1;
    std::vector<std::string>& m = *edited;
    m.push_back("");
    m.push_back("OUT, read back from disk by the same reading:");
    for (const Listed& l : back)
        m.push_back(cfmt("  marker %d ", l.number) + sessiontool::quoted(l.name) +
                    cfmt(" at sample %llu", static_cast<unsigned long long>(l.start)));
    m.push_back("");
    // The invented GUIDs are joined by commas into one line, in the order the markers were made.
    std::vector<std::string> guids;
    for (const Made& d : made) guids.push_back(common::hex(d.guid));
    m.push_back("--mine " + common::join(guids, ","));
    sessiontool::print_account(m, args->manifest);
    return 0;
}

}  // namespace addmarkers
