/*
 * Turns the automation of one plug-in control into nested blocks and back, and surveys a session
 * for such lanes. On the way in, make_lane checks the terms, scales the values into a Lane and has
 * build_run and build_tail write the bytes that it wraps in blocks. On the way back, parse_lane
 * checks the fixed fields and keeps the free ones as found, so the same two builders can reproduce
 * the stored bytes. The command joins both ends: inserts finds the lane lists, and each lane is
 * parsed, rebuilt and compared. The survey's entries point into the session tree, which must
 * outlive them.
 */
#include "sorvant/plugins/plugauto.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "container/blocks.hpp"
#include "sorvant/session/tracktable.hpp"
#include "sorvant/plugins/addinsert_view.hpp"

namespace plugauto {

using blocks::need;
using blocks::p32;
using blocks::u16;
using blocks::u32;
using common::cfmt;

namespace {

Bytes p16(std::uint32_t v) { return blocks::p16(v); }

// The cast keeps the two's complement bits, so -1 is stored as ff ff ff ff and s32 reads it back
// as -1.
Bytes i32(std::int32_t v) { return p32(static_cast<std::uint32_t>(v)); }

std::int32_t s32(BytesView b, std::size_t o) { return static_cast<std::int32_t>(u32(b, static_cast<std::int64_t>(o))); }

ptxtree::Part raw_part(Bytes data) { return ptxtree::Part(std::make_unique<ptxtree::Raw>(-1, std::move(data))); }

}  // namespace

// 0.75 gives 0.25 * 2^31 = 536870912. 1.0 gives 1073741824, one above the upper limit, and is held
// to 1073741823, so norm gives back slightly less than 1 for it.
std::int32_t value(double x) {
    // NaN would pass through the clamp unchanged, and converting it to an integer is undefined.
    if (!std::isfinite(x)) throw std::invalid_argument("a lane value that is not a finite number");
    const double v = std::nearbyint((x - 0.5) * 2147483648.0);  // round-half-even in the default mode
    // The clamp must come before the cast, since a double outside the range of int32 has no
    // defined conversion.
    return static_cast<std::int32_t>(std::clamp(v, -1073741824.0, 1073741823.0));
}

double norm(std::int64_t v) { return 0.5 + static_cast<double>(v) / 2147483648.0; }

// The length word counts from the flag to the last breakpoint, 22 fixed bytes and 8 for each
// breakpoint. It leaves out itself, the four bytes before it and the two closing zeros, so the
// whole run is 8n + 32 bytes. One breakpoint gives 30 in a run of 40. parse_lane tests the same
// sums, so a change of layout has to be made in both.
Bytes build_run(const Lane& p) {
    const std::size_t n = p.pts.size();
    // The count is a 16-bit field, so a longer lane is refused here before a cut count could be
    // written.
    if (n > 65535) throw std::length_error(cfmt("a lane of %zu breakpoints, more than its count holds", n));
    Bytes out = HEAD + p32(static_cast<std::int64_t>(8 * n + 22)) + p.flag + p32(static_cast<std::int64_t>(n + 1)) +
                Bytes("\x04\x00", 2) + p16(static_cast<std::uint32_t>(n)) + p.base + i32(p.init);
    for (const auto& [pos, v] : p.pts) out += p32(pos) + i32(v);
    return out + Bytes(2, '\0');
}

// The fixed part is 20 bytes: two lengths, the control number and the 8 bytes of mid. "Gain" with
// the id "3" makes 20 + 4 + 1 = 25 bytes.
Bytes build_tail(const Lane& p) {
    return p32(static_cast<std::int64_t>(p.name.size())) + p.name + p32(p.id) + p.mid +
           p32(static_cast<std::int64_t>(p.ident.size())) + p.ident;
}

std::unique_ptr<Block> make_lane(BytesView name, std::int64_t cid, BytesView ident, double init,
                                 const std::vector<std::pair<std::int64_t, double>>& pts, bool ticks) {
    // The checks come before any block is made, so a refusal leaves nothing half built.
    need(!name.empty() && name.size() <= 128 && !ident.empty() && ident.size() <= 64 && cid > 0 && cid < 65536,
         "a lane's name, id or parameter id is not of a kind read");
    bool ordered = true;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const std::int64_t pos = pts[i].first;
        // Equal positions are allowed, and their order in the list is kept. The limit 4294967296
        // is the first position that a 32-bit field cannot hold, which makes the cast further down
        // exact.
        if (pos < 0 || pos >= 4294967296LL || (i > 0 && pos < pts[i - 1].first)) ordered = false;
    }
    need(ordered, "a lane's breakpoints are not in order of time");

    Lane d;
    d.name = Bytes(name);
    d.id = static_cast<std::uint32_t>(cid);
    d.mid = MID;
    d.ident = Bytes(ident);
    // Flag and base are chosen by the same switch and belong together: a tick lane has flag 01 00
    // and TICK_BASE, a sample lane zeros in both. The positions are stored as given, without
    // adding the base.
    d.flag = ticks ? Bytes("\x01\x00", 2) : Bytes(2, '\0');
    d.base = ticks ? TICK_BASE : Bytes(8, '\0');
    d.init = value(init);
    for (const auto& [pos, v] : pts) d.pts.emplace_back(static_cast<std::uint32_t>(pos), value(v));
    const Bytes run = build_run(d);
    const Bytes tail = build_tail(d);

    auto points = std::make_unique<Block>(-1, 1, 0, 0x260b);
    points->edit().push_back(raw_part(run));
    // The three parts must go in as 01, breakpoints, tail, since parse_lane finds them by place
    // and accepts no other number of parts. The lane block takes ownership of the breakpoint
    // block.
    auto lane = std::make_unique<Block>(-1, 2, 0, 0x260f);
    lane->edit().push_back(raw_part(Bytes(1, '\x01')));
    lane->edit().push_back(ptxtree::Part(std::move(points)));
    lane->edit().push_back(raw_part(tail));
    return lane;
}

std::unique_ptr<Block> make_lane(const LaneTerms& t) { return make_lane(t.name, t.cid, t.ident, t.init, t.pts, t.ticks); }

// Each size is tested before the reads that depend on it. Wrong fixed fields are refused, while
// mid, flag and base are copied whatever they hold, so a lane with unfamiliar bytes there still
// rebuilds exactly.
Lane parse_lane(const Block& ln) {
    const auto& parts = ln.parts;
    need(parts.size() == 3 && parts[0].is_raw() && parts[0].raw()->data == BytesView("\x01", 1) && parts[1].is_block() &&
             parts[1].block()->ctype == 0x260b && parts[2].is_raw(),
         "a 0x260f that is not 01, a 0x260b and a run");
    const Block* pb = parts[1].block();
    need(pb->parts.size() == 1 && pb->parts[0].is_raw(), "a 0x260b that is not one run");
    const BytesView run = pb->parts[0].raw()->data;
    // 32 bytes is a run without breakpoints. The test covers the fixed fields read below, and a
    // run that is too short gets the same message as one with a wrong beginning.
    need(run.size() >= 32 && run.substr(0, 4) == BytesView(HEAD), "a 0x260b that does not begin 01 46 01 00");
    const std::size_t n = u16(run, 16);
    // The size must match the count exactly, which later keeps the breakpoint loop inside the run.
    // A count of 2 asks for 48 bytes, a length word of 38 and a second count of 3.
    need(run.size() == 32 + 8 * n && u32(run, 4) == 8 * n + 22 && u32(run, 10) == n + 1 &&
             run.substr(14, 2) == BytesView("\x04\x00", 2) && run.substr(run.size() - 2) == BytesView("\0\0", 2),
         cfmt("a 0x260b whose lengths are not 8n + 22 and n + 1 for its %zu breakpoints", n));

    const BytesView tail = parts[2].raw()->data;
    if (tail.size() < 4) throw std::length_error("a lane's record tail shorter than its name's length");
    const std::size_t l = u32(tail, 0);
    // Holds the name and the 20 fixed bytes within the tail, so the second length at 16 + l can be
    // read.
    need(20 + l <= tail.size(), "a lane's name runs past its record");
    const std::size_t m = u32(tail, static_cast<std::int64_t>(16 + l));
    need(tail.size() == 20 + l + m, "a lane's record does not end with its parameter id");

    Lane d;
    d.name = Bytes(tail.substr(4, l));
    d.id = u32(tail, static_cast<std::int64_t>(4 + l));
    d.mid = Bytes(tail.substr(8 + l, 8));
    // Can run to the end of the tail because the size was found to be exactly 20 + l + m.
    d.ident = Bytes(tail.substr(20 + l));
    d.flag = Bytes(run.substr(8, 2));
    d.base = Bytes(run.substr(18, 8));
    d.init = s32(run, 26);
    // The first breakpoint has its position at 30 and its value at 34, the second at 38 and 42.
    for (std::size_t i = 0; i < n; ++i) d.pts.emplace_back(u32(run, static_cast<std::int64_t>(30 + 8 * i)), s32(run, 34 + 8 * i));
    return d;
}

// ---- the survey ---------------------------------------------------------------------------

std::vector<InsertEntry> inserts(const ptxtree::Tree& tree) {
    const tracktable::Tracks tracks = tracktable::read_tracks(tree);
    const auto [types, files] = addinsert::lists(tree);
    std::vector<Bytes> names;
    // The names keep the order of the 0x1017 blocks, because an insert refers to its type by index
    // into that list.
    for (const Block* e : blocks::kids(types, 0x1017)) names.push_back(std::get<0>(addinsert::type_key(e)));

    std::vector<InsertEntry> out;
    // Track and strip are matched by index, and the loop ends with the shorter of the two lists.
    for (std::size_t t = 0; t < tracks.tracks.size() && t < tracks.strips.size(); ++t) {
        Block* list = nullptr;
        blocks::descend(tracks.strips[t], [&](Block* b) {
            if (b->ctype != 0x2627) return true;
            list = b;
            return false;
        });
        // A strip in which no 0x2627 was found has no insert list and adds nothing.
        if (!list) continue;
        const std::vector<Block*> members = list->blocks();
        // k counts every child block, also those skipped for another type, so the member numbers
        // of a track's inserts can have gaps.
        for (std::size_t k = 0; k < members.size(); ++k) {
            Block* slot = members[k];
            if (slot->ctype != 0x2616) continue;
            const std::string at = cfmt("insert %zu of ", k) + common::repr(tracks.tracks[t].name);
            // Takes the first child of a type and refuses when there is none, naming the track and
            // insert in the message. The later steps can therefore use its result without a null
            // test.
            const auto first = [&](const Block* b, int ctype) {
                const auto ks = blocks::kids(b, ctype);
                need(!ks.empty(), at + cfmt(" holds no 0x%04x", ctype));
                return ks[0];
            };
            Block* insert = first(slot, 0x2615);
            Block* settings = first(insert, 0x2613);
            Block* field = first(settings, 0x260e);
            Block* lanes = first(slot, 0x2614);
            const ptxtree::Raw* tr = addinsert::t_run(insert);
            need(tr && tr->data.size() >= 2, at + " holds no type index");
            // The index comes from the file, so it is compared with the list's length before it is
            // used.
            const std::size_t ti = u16(tr->data, 0);
            need(ti < names.size(), at + cfmt(" names plug-in type %zu of a list of %zu", ti, names.size()));
            InsertEntry e{tracks.tracks[t].name, static_cast<int>(k), names[ti], slot, lanes, {}};
            // Only the part directly after the 0x260e counts. If that is missing or is a block,
            // the run stays empty and the entry is still listed.
            const std::size_t j = blocks::part_index(settings, field) + 1;
            if (j < settings->parts.size() && settings->parts[j].is_raw()) e.run = settings->parts[j].raw()->data;
            out.push_back(std::move(e));
        }
    }
    return out;
}

// ---- the lane check tool ------------------------------------------------------------------

namespace {

const char* HELP =
    "usage: plugauto --check FILE.zud   every lane of the file parsed and built again from its parts:\n"
    "                                   the bytes must come out the same; and what the inserts that\n"
    "                                   hold lanes differ in from those that do not\n"
    "       plugauto --list FILE.zud    each lane: track, insert, plug-in, control\n"
    "\n"
    "Where a lane lies: track strip > 0x2627 insert list > 0x2616 insert > 0x2614 lane list\n"
    "(u32 count, then the lanes) > 0x260f lane = 01, 0x260b breakpoints, record tail.\n"
    "Breakpoint run: 01 46 01 00, u32 8n+22, flag (00 00 samples, 01 00 ticks), u32 n+1, 04 00,\n"
    "u16 n, 8-byte base, i32 value before the first breakpoint, n x (u32 position, i32 value),\n"
    "00 00. Record tail: u32 L, name, u32 control number, 8 bytes, u32 M, the plug-in's own id.\n"
    "A value x of 0 to 1 is stored as (x - 0.5) * 2^31; byte 65 of the insert's 326-byte run\n"
    "after its 0x260e is 01 when the insert holds lanes.\n";

// Text already as wide as w or wider is returned whole, so a long name pushes its line to the
// right and is not cut.
std::string pad(std::string s, std::size_t w) {
    if (s.size() < w) s.append(w - s.size(), ' ');
    return s;
}

std::string hex(BytesView b) {
    std::string out;
    // Without the cast a byte such as d4 could be sign-extended and print as ffffffd4.
    for (const char c : b) out += cfmt("%02x", static_cast<unsigned char>(c));
    return out;
}

std::string offsets(const std::vector<int>& v) {
    std::vector<std::string> s;
    for (const int i : v) s.push_back(std::to_string(i));
    return "[" + common::join(s, ", ") + "]";
}

// The offsets at which the runs hold more than one value.
std::vector<int> varying(const std::vector<Bytes>& runs) {
    // Each run must hold at least 326 bytes, which main ensures by its size filter. An empty list
    // gives no offsets, since runs[0] is read only inside the inner loop.
    std::vector<int> out;
    for (int i = 0; i < 326; ++i)
        for (const Bytes& r : runs)
            if (r[static_cast<std::size_t>(i)] != runs[0][static_cast<std::size_t>(i)]) {
                out.push_back(i);
                // Leaves only the inner loop, so an offset is listed once however many runs differ
                // there.
                break;
            }
    return out;
}

}  // namespace

int main(const std::vector<std::string>& a, std::ostream& out) {
    if (a.size() != 3 || (a[1] != "--check" && a[1] != "--list")) {
        out << HELP;
        return 2;
    }
    const bool check = a[1] == "--check";
    // Binary mode keeps line-end translation from changing the stored bytes.
    std::ifstream f(a[2], std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + common::repr_text(a[2]));
    const Bytes stored((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const Bytes plain = ptxtree::unscramble(stored);
    const ptxtree::Tree tree(plain);
    const std::vector<InsertEntry> entries = inserts(tree);

    int lanes = 0, same = 0, unread = 0;
    std::vector<Bytes> with, without;
    for (const InsertEntry& e : entries) {
        const auto& parts = e.lanes->parts;
        // A damaged lane list is refused for the whole run, unlike a single unread lane: nothing
        // here catches the exception.
        need(!parts.empty() && parts[0].is_raw() && parts[0].raw()->data.size() == 4,
             "a 0x2614 that does not begin with a count");
        const std::uint32_t count = u32(parts[0].raw()->data, 0);
        const std::vector<Block*> ls = e.lanes->blocks();
        // The two size tests together leave room for nothing but the count and the lanes. A loose
        // run between two lanes would make parts larger than 1 + count.
        need(count == ls.size() && parts.size() == 1 + static_cast<std::size_t>(count) &&
                 std::all_of(ls.begin(), ls.end(), [](const Block* b) { return b->ctype == 0x260f; }),
             "a 0x2614 whose count is not its 0x260f");
        (count != 0 ? with : without).push_back(e.run);

        // Members 0 to 9 become a to j, and from 10 on the number itself is shown, as #10.
        const std::string letter =
            e.member >= 0 && e.member < 10 ? std::string(1, "abcdefghij"[e.member]) : cfmt("#%d", e.member);
        const std::string head = pad(common::repr(e.track), 18) + " " + letter + " " + pad(common::repr(e.type_name), 22);
        for (const Block* ln : ls) {
            Lane p;
            // Catches per lane, so one unreadable lane is reported and the rest are still checked.
            try {
                p = parse_lane(*ln);
            } catch (const blocks::Refuse& r) {
                ++lanes;
                ++unread;
                out << head << " a lane of a form NOT READ: " << r.what() << '\n';
                continue;
            }
            ++lanes;
            const BytesView stored_run = ln->parts[1].block()->parts[0].raw()->data;
            // parse_lane has already tested or kept every byte of both runs, so a difference here
            // means that the reader and the builders no longer agree on the layout.
            const bool rebuilt = build_run(p) == stored_run && build_tail(p) == BytesView(ln->parts[2].raw()->data);
            if (rebuilt) ++same;
            // With --check only lanes that fail are printed, with --list every lane.
            if (check && rebuilt) continue;
            // Only zeros in both fields count as samples. A tick lane from make_lane takes the
            // other branch and shows its base and flag in hex.
            const std::string base = p.base == Bytes(8, '\0') && p.flag == Bytes(2, '\0')
                                         ? std::string("samples")
                                         : cfmt("ANOTHER base or flag (%s, %s)", hex(p.base).c_str(), hex(p.flag).c_str());
            out << head << " control " << common::repr_text(common::utf8_lenient(p.name)) << " id " << p.id
                << ", the plug-in's own id " << common::repr_text(common::latin1(p.ident)) << ", " << p.pts.size()
                << " breakpoint(s), before them " << cfmt("%.5f", norm(p.init)) << ", " << base
                << (rebuilt ? "" : "  NOT REBUILT") << '\n';
        }
    }
    out << cfmt("%zu insert(s), %zu of them with lanes; %d lane(s), %d built again to the byte, %d of a form not read\n",
                entries.size(), with.size(), lanes, same, unread);

    if (check && !with.empty() && !without.empty()) {
        std::vector<Bytes> ref, w;
        // The comparison indexes up to offset 325, so runs of another size, including empty ones,
        // are left out of both groups.
        for (const Bytes& r : without)
            if (r.size() == 326) ref.push_back(r);
        for (const Bytes& r : with)
            if (r.size() == 326) w.push_back(r);
        if (!ref.empty() && !w.empty()) {
            const std::vector<int> vary_w = varying(w), vary_r = varying(ref);
            std::vector<std::string> items;
            for (int i = 0; i < 326; ++i) {
                const auto at = static_cast<std::size_t>(i);
                // An offset counts only if it is constant within each group and differs between
                // them, so the first run can stand for its whole group. If byte 65 is 01 in all
                // runs with lanes and 00 in all without, the item reads +65 (01 for 00).
                if (std::find(vary_w.begin(), vary_w.end(), i) == vary_w.end() &&
                    std::find(vary_r.begin(), vary_r.end(), i) == vary_r.end() && w[0][at] != ref[0][at])
                    items.push_back(cfmt("+%d (%02x for %02x)", i, static_cast<unsigned char>(w[0][at]),
                                         static_cast<unsigned char>(ref[0][at])));
            }
            out << "the 326-byte run: the same in every insert with a lane and another value in every insert without, at: "
                << common::join(items, ", ") << '\n';
            out << "   it varies among the inserts WITH lanes at " << offsets(vary_w) << ", among those WITHOUT at "
                << offsets(vary_r) << '\n';
        }
    }
    // Unread lanes do not fail the check, since they are counted on both sides. The status is 1
    // only when a lane was read and came out different.
    return lanes == same + unread ? 0 : 1;
}

}  // namespace plugauto
