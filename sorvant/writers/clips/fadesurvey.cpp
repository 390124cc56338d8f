/*
 * Prints what fades and track lanes a session holds, going on past records it cannot decode. For
 * each path main loads the block tree, and fades joins the raw bytes of each fade record and
 * decodes them; brief then counts equal fades, while full lists them and goes on to the lanes. The
 * two halves treat bad data differently: decode leaves ok unset and keeps the bytes for printing,
 * but read_lane throws a Fault, which ends the reading of all lanes.
 */
#include "sorvant/writers/clips/fadesurvey.hpp"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "common/text.hpp"
#include "sorvant/writers/clips/faderecord.hpp"

namespace fadesurvey {

using clipsurvey::kids;
using clipsurvey::le_cut;
using clipsurvey::pstr;
using clipsurvey::raws;
using clipsurvey::top;
using clipsurvey::txt;
using common::cfmt;
using common::Fault;
using common::hex;

// Codes missing here are still printed, through the fallback in named. 2 and 3 are the kinds for
// which record_into has layouts of their own.
const std::map<int, std::string> KIND = {{1, "crossfade"}, {2, "fade out"}, {3, "fade in"}};
const std::map<int, std::string> SLOPE = {{1, "equal power"}, {2, "equal gain"}, {3, "none"}};

// Joins the block's own raw runs in order and skips nested blocks, so a record split over several
// runs decodes as one. The block must not be null.
Bytes body(const Block* block) {
    Bytes out;
    for (const auto& p : block->parts)
        if (p.is_raw()) out += p.raw()->data;
    return out;
}

namespace {

// Bytes from the kind onwards in a crossfade: 2 for kind and slope, 10, a 3-byte shape, 4, and
// another 3-byte shape.
constexpr std::size_t REST_LEN = 22;

// Needs three bytes from o. The cast to 16 signed bits restores negative values: 9c ff is read as
// 0xff9c and becomes -100.
Shape shape_at(BytesView r, std::size_t o) {
    auto v = static_cast<std::int16_t>(common::le16(r, o + 1));
    return {static_cast<unsigned char>(r[o]), v};
}

}  // namespace

// Splits a body by the widths in byte 5. With 0x22 there, pre is at 8, total at 10 and rest starts
// at 12. Under 9 bytes nothing is read, and rest is set only if bytes remain after the two
// lengths.
Lengths lengths(BytesView d) {
    Lengths l;
    if (d.size() < 9) return l;
    unsigned widths = static_cast<unsigned char>(d[5]);
    std::size_t wpre = widths & 0x0f, wtot = widths >> 4;
    std::size_t p = 8;
    l.pre = le_cut(d, p, wpre);
    p += wpre;
    l.total = le_cut(d, p, wtot);
    p += wtot;
    if (p < d.size()) l.rest = d.substr(p);
    return l;
}

Fade decode(BytesView d) {
    Fade f;
    // Set before any test, so even a body too short to decode can be shown byte for byte.
    f.raw = hex(d);
    if (d.size() < 9) return f;
    f.head = hex(d.substr(0, 8));
    const Lengths l = lengths(d);
    f.pre = l.pre;
    f.total = l.total;
    const BytesView rest = l.rest;
    f.rest = hex(rest);
    // Any 22-byte rest is read as a crossfade without testing its kind or its gaps, which are kept
    // in a and b for printing. Other sizes must pass the strict read_record; if they don't, the
    // lengths stay filled but ok is not set.
    if (rest.size() != REST_LEN) {
        // A fade in or a fade out: the layouts the fade writer reads, whose zero run after the
        // kind and slope is `a` (4 bytes before a fade in's shapes, 10 before a fade out's).
        const std::optional<addfades::Record> r = addfades::read_record(d);
        if (!r || r->kind == 1) return f;
        f.kind = r->kind;
        f.slope = r->slope;
        // Both readers start the rest after the two lengths, so a body accepted by read_record has
        // 12 or 15 bytes here and these ranges fit.
        f.a = hex(rest.substr(2, r->kind == 3 ? 4 : 10));
        f.out_shape = Shape{r->out.first, r->out.second};
        f.b = "";
        f.in_shape = Shape{r->in.first, r->in.second};
        f.ok = true;
        return f;
    }
    f.kind = static_cast<unsigned char>(rest[0]);
    f.slope = static_cast<unsigned char>(rest[1]);
    f.a = hex(rest.substr(2, 10));
    f.out_shape = shape_at(rest, 12);
    f.b = hex(rest.substr(15, 4));
    f.in_shape = shape_at(rest, 19);
    f.ok = true;
    return f;
}

std::vector<Fade> fades(const Tree& tree) {
    std::vector<Fade> out;
    for (const Block* list : top(tree, 0x2630))
        for (const Block* rec : kids(list, 0x262f)) out.push_back(decode(body(rec)));
    return out;
}

// Walks the tree exactly as fades does, so the block at index i is the one that fade i was decoded
// from. Change both loops together.
std::vector<const Block*> records(const Tree& tree) {
    std::vector<const Block*> out;
    for (const Block* list : top(tree, 0x2630))
        for (const Block* rec : kids(list, 0x262f)) out.push_back(rec);
    return out;
}

namespace {

// The lane's name and rows, their texts made only where `texts` asks for them.
Lane read_lane(const Block* lane, bool texts) {
    auto runs = raws(lane);
    if (runs.empty()) throw Fault("a lane 0x1052 has no raw run");
    Lane reading;
    const Bytes name = pstr(runs[0]->data, 0).first;
    if (texts) reading.name = txt(name);
    const std::vector<Block*> rows = kids(lane, 0x1050);
    reading.rows.reserve(rows.size());
    for (const Block* row : rows) {
        // The hex of all raw runs in the row, shared by each reference found in it. row_label
        // later takes its first byte as the row's kind.
        std::string tail;
        if (texts)
            for (const Raw* r : raws(row)) tail += hex(r->data);
        // One entry is made per 0x104f, so a row block with two references gives two rows and one
        // with none gives no row.
        for (const auto& p : row->parts) {
            const Block* ref = p.block();
            if (!ref || ref->ctype != 0x104f) continue;
            const Raw* first = nullptr;
            for (const auto& q : ref->parts)
                if (q.is_raw()) {
                    first = q.raw();
                    break;
                }
            if (!first) throw Fault("a clip reference 0x104f has no raw run");
            const auto& r = first->data;
            // Byte 15 is the last one used: the 32-bit number takes bytes 2 to 5 and the 64-bit
            // start bytes 7 to 14.
            if (r.size() < 16)
                throw Fault(cfmt("a clip reference 0x104f holds %zu bytes, fewer than the 16 read", r.size()));
            reading.rows.push_back({static_cast<unsigned char>(r[15]), common::le32(r, 2), common::le64(r, 7),
                                    texts ? hex(r) : std::string(), tail});
        }
    }
    return reading;
}

}  // namespace

Lane lane_of(const Block* lane) { return read_lane(lane, true); }

// Gives the same rows in the same order as lane_of and throws the same Faults, but hx and tail are
// empty, which spares building the hex.
std::vector<Row> places_of(const Block* lane) { return read_lane(lane, false).rows; }

std::vector<Lane> lanes(const Tree& tree) {
    std::vector<Lane> out;
    for (const Block* list : top(tree, 0x1054))
        for (const Block* lane : kids(list, 0x1052)) out.push_back(lane_of(lane));
    return out;
}

// ---- the survey ----------------------------------------------------------------------------

namespace {

using common::repr_text;

constexpr const char* USAGE =
    "fadesurvey: every fade a session holds, read leniently\n"
    "usage: fadesurvey FILE.zud [FILE.zud ...] [--brief] [--max N]\n"
    "The full form prints, per file, its block count, each fade list with its runs and its\n"
    "number of fade records, the first N fades as far as they decode (with their bytes), and\n"
    "every track's lane row by row, clips and fade references in their order (N rows each).\n"
    "--brief prints one summary per file instead: how many fades there are of each kind.\n"
    "--max N sets N (default 40). A file that cannot be read is said so, never left out.\n";

std::string shape_text(const Shape& s) { return "(" + std::to_string(s.type) + ", " + std::to_string(s.value) + ")"; }

// An unlisted code is printed as missing followed by the number: code 7 gives "?7" in brief and
// "7" in full.
std::string named(const std::map<int, std::string>& table, int code, const char* missing) {
    auto it = table.find(code);
    return it != table.end() ? it->second : missing + std::to_string(code);
}

// A row's kind is its tail's first byte (00 a clip, 01 a fade: Pro Tools' own fade rows may
// hold 3 at the reference's byte 15, as its clip rows do); a row without a tail goes by that
// byte.
std::string row_label(const Row& r) {
    // The tail is hex text, so two characters are one byte. A tail starting with 01 gives FADE
    // even when what is 3.
    const std::string_view lead = std::string_view(r.tail).substr(0, 2);
    if (lead == "00" || (lead.empty() && r.what == 3)) return "clip";
    if (lead == "01" || (lead.empty() && r.what == 1)) return "FADE";
    return "?" + std::to_string(r.what) + "  ";
}

// Groups fades by their printed key. Pre and total are not part of it, so fades differing only in
// length count together, while unread ones are grouped by their exact bytes.
void brief(const std::string& path, const std::vector<Fade>& fs, std::ostream& out) {
    std::map<std::string, int> keys;  // printed key -> count, in character-code order
    for (const Fade& f : fs) {
        std::string key = f.ok ? "(" + repr_text(named(KIND, *f.kind, "?")) + ", " + repr_text(named(SLOPE, *f.slope, "?")) +
                                     ", " + shape_text(*f.in_shape) + ", " + shape_text(*f.out_shape) + ", " +
                                     repr_text(*f.a) + ", " + repr_text(*f.b) + ")"
                               : "(" + repr_text("NOT READ") + ", " + repr_text(f.raw) + ")";
        ++keys[key];
    }
    out << path << ": " << fs.size() << " fade(s)";
    for (const auto& [key, count] : keys) out << cfmt("\n     %4d x ", count) << key;
    out << '\n';
}

void full(const std::string& path, const Tree& tree, const std::vector<Fade>& fs, int n, std::ostream& out) {
    // Clamped first, since a negative n turned into size_t would become a huge limit.
    auto limit = static_cast<std::size_t>(std::max(n, 0));
    out << "file  " << path << "  (" << tree.nblocks << " blocks)\n";
    for (const Block* list : top(tree, 0x2630)) {
        std::string runs;
        for (const Raw* r : raws(list)) runs += (runs.empty() ? "" : ", ") + repr_text(hex(r->data));
        out << "0x2630: runs [" << runs << "], " << kids(list, 0x262f).size() << " 0x262f\n";
    }
    for (std::size_t i = 0; i < fs.size() && i < limit; ++i) {
        const Fade& f = fs[i];
        if (f.ok)
            out << "   fade " << i << ": " << named(KIND, *f.kind, "") << ", " << named(SLOPE, *f.slope, "") << ", pre "
                << clipsurvey::dec(*f.pre) << ", total " << clipsurvey::dec(*f.total) << "; out shape "
                << shape_text(*f.out_shape) << " in shape " << shape_text(*f.in_shape) << "; a " << *f.a
                << (f.b->empty() ? "" : " b " + *f.b) << "; head " << *f.head << '\n';
        else
            out << "   fade " << i << ": NOT READ: " << f.raw << '\n';
    }
    // lanes reads every lane before the first is printed, so a Fault in any of them leaves out all
    // track lines. The row count printed is the full one, even when the limit cuts the list.
    for (const Lane& lane : lanes(tree)) {
        if (lane.rows.empty()) continue;
        out << "track " << repr_text(lane.name) << ": " << lane.rows.size() << " row(s)\n";
        for (std::size_t i = 0; i < lane.rows.size() && i < limit; ++i) {
            const Row& r = lane.rows[i];
            out << "   " << row_label(r) << cfmt(" %4u at %10llu   ", r.num, static_cast<unsigned long long>(r.start))
                << r.hx << " | " << r.tail << '\n';
        }
    }
}

}  // namespace

// Returns 2 for a bad command line, 1 if some file or its lanes could not be read, else 0. A
// failing file does not stop the ones after it.
int main(const std::vector<std::string>& argv, std::ostream& out) {
    bool is_brief = false;
    int n = 40;
    // 0 can mean none because a value's index is at least 2: argv[0] is skipped and the option
    // comes before it.
    std::size_t value_at = 0;  // the index of --max's value, 0 for none
    bool max_seen = false;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        if (argv[i] == "--brief") is_brief = true;
        if (argv[i] == "--max" && !max_seen) {
            max_seen = true;
            value_at = i + 1;
        }
    }
    std::vector<std::string> files;
    // The value of --max is left out by position, since a number looks like any other path: "--max
    // 5 a.zud" leaves only a.zud.
    for (std::size_t i = 1; i < argv.size(); ++i)
        if (i != value_at && argv[i].rfind("--", 0) != 0) files.push_back(argv[i]);
    if (max_seen) {
        if (value_at >= argv.size()) {
            out << "fadesurvey: --max wants a number after it\n";
            return 2;
        }
        try {
            n = clipsurvey::max_rows(argv[value_at]);
        } catch (const std::invalid_argument& e) {
            out << "fadesurvey: " << e.what() << '\n';
            return 2;
        }
    }
    if (files.empty()) {
        out << USAGE;
        return 2;
    }
    int status = 0;
    for (const std::string& path : files) {
        ptxtree::TreePtr tree;
        try {
            tree = ptxtree::load(path).tree;
        } catch (const std::exception& e) {
            out << path << ": CANNOT BE READ: " << e.what() << '\n';
            status = 1;
            continue;
        }
        auto fs = fades(*tree);
        if (is_brief) {
            brief(path, fs, out);
            continue;
        }
        // Only the full form reads lanes, so this message cannot come with --brief. Whatever full
        // wrote before the throw stays in the output.
        try {
            full(path, *tree, fs, n, out);
        } catch (const std::runtime_error& e) {
            out << path << ": LANES CANNOT BE READ: " << e.what() << '\n';
            status = 1;
        }
    }
    return status;
}

}  // namespace fadesurvey
