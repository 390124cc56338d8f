// The MIDI clip records and placements readers and their printing command.
#include "sorvant/writers/midi/midiclips.hpp"

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "common/text.hpp"
#include "sorvant/session/sessiontool.hpp"

namespace midiclips {

using common::cfmt;
using common::Fault;

namespace {

// The reference points into the part, so it lasts only as long as the tree that holds the part.
// `what` opens the fault text, so it should name the part as a reader of the message would look
// for it.
const ptxtree::RunBytes& run_of(const ptxtree::Part& p, const char* what) {
    if (!p.is_raw()) throw Fault(std::string(what) + " is not a raw run");
    return p.raw()->data;
}
ptxtree::Block* block_of(const ptxtree::Part& p, const char* what) {
    if (!p.is_block()) throw Fault(std::string(what) + " is not a block");
    return p.block();
}

}  // namespace

// Digits come out lowest first, the sign is pushed last, and the reversal puts both in reading
// order. Zero returns early because the digit loop would otherwise yield an empty string.
std::string decimal(__int128 v) {
    if (v == 0) return "0";
    const bool neg = v < 0;
    // Negating the most negative value directly would overflow a signed 128-bit integer. Adding
    // one first keeps the negation in range, and the one is given back in unsigned arithmetic: -5
    // becomes -4, then 4, then 5.
    unsigned __int128 u = neg ? static_cast<unsigned __int128>(-(v + 1)) + 1 : static_cast<unsigned __int128>(v);
    std::string s;
    while (u) {
        s.push_back(static_cast<char>('0' + static_cast<int>(u % 10)));
        u /= 10;
    }
    if (neg) s.push_back('-');
    std::reverse(s.begin(), s.end());
    return s;
}

// Only the tree's own parts are searched, not blocks nested in them, and the first match wins. The
// block stays the tree's, so the pointer must not outlive it.
ptxtree::Block* top(const ptxtree::Tree& tree, int ctype) {
    for (const auto& p : tree.parts)
        if (p.is_block() && p.block()->ctype == ctype) return p.block();
    throw Fault(cfmt("no top-level 0x%04x", ctype));
}

Record parse_record(BytesView r) {
    Record rec;
    const std::uint64_t n = common::le32(r, 0);
    // The name is clamped to the bytes present so that taking it cannot run past the end. A length
    // that needed clamping still faults below, since p is computed from the stored length.
    rec.name = Bytes(r.substr(4, static_cast<std::size_t>(std::min<std::uint64_t>(n, r.size() - 4))));
    // 64 bits wide, so that adding to a length near the 32-bit limit cannot wrap round and slip
    // past the size check.
    std::uint64_t p = 4 + n;
    if (p + 5 > r.size()) throw Fault("a clip record run ends before the five bytes after its name");
    const auto at = [&](std::uint64_t i) { return static_cast<std::uint8_t>(r[static_cast<std::size_t>(i)]); };
    rec.a = at(p);
    rec.f[0] = at(p + 1);
    rec.f[1] = at(p + 2);
    rec.f[2] = at(p + 3);
    rec.skip = at(p + 4);
    p += 5;
    Wide* values[4] = {&rec.offset, &rec.length, &rec.start, &rec.fourth};
    // The high nibble of each flag byte gives the width of offset, length and start in turn, and
    // the low nibble of the third gives that of the fourth value. Flags 51 30 33 mean widths of 5,
    // 3, 3 and 3 bytes.
    const unsigned widths[4] = {rec.f[0] >> 4, rec.f[1] >> 4, rec.f[2] >> 4, rec.f[2] & 15};
    for (int k = 0; k < 4; ++k) {
        Wide v = 0;
        // Values are little-endian: 00 a6 0e gives 0x0ea600, which is 960000. Bytes past the end
        // count as zero, while p still moves on by the full width, so the values after a cut are
        // zero and the tail stays empty.
        for (unsigned i = 0; i < widths[k]; ++i)
            if (p + i < r.size()) v |= static_cast<Wide>(at(p + i)) << (8 * i);
        *values[k] = v;
        p += widths[k];
    }
    if (p < r.size()) rec.tail = Bytes(r.substr(static_cast<std::size_t>(p)));
    return rec;
}

// Blocks of another type in the list are passed over, but a malformed 0x2633 faults the whole
// read, so a caller never gets a partial list.
std::vector<Record> clips(const ptxtree::Tree& tree) {
    std::vector<Record> out;
    for (ptxtree::Block* k : top(tree, 0x2634)->blocks()) {
        if (k->ctype != 0x2633) continue;
        if (k->parts.size() < 2) throw Fault("a 0x2633 holds fewer than two parts");
        ptxtree::Block* rec = block_of(k->parts[0], "the first part of a 0x2633");
        if (rec->parts.empty()) throw Fault("the record block of a 0x2633 holds nothing");
        Record r = parse_record(run_of(rec->parts[0], "the record block's part"));
        // The chunk number lies outside the record run, in the second part of the 0x2633, so
        // parse_record leaves it at 0 and it is filled in here.
        r.chunk = common::le32(run_of(k->parts[1], "the second part of a 0x2633"), 0);
        r.extra = k->parts.size() - 2;
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<Playlist> places(const ptxtree::Tree& tree) {
    std::vector<Playlist> out;
    for (ptxtree::Block* k : top(tree, 0x1058)->blocks()) {
        if (k->ctype != 0x1057) continue;
        if (k->parts.empty()) throw Fault("a 0x1057 holds nothing");
        const Bytes& r = run_of(k->parts[0], "the first part of a 0x1057");
        Playlist pl;
        const std::uint64_t n = common::le32(r, 0);
        // Checked before the name and count are taken: four length bytes, n name bytes and four
        // count bytes must all fit.
        if (4 + n + 4 > r.size()) throw Fault("the first run of a 0x1057 does not hold its name and count");
        pl.name = r.substr(4, static_cast<std::size_t>(n));
        // The stored count is kept apart from the placements found, and the two are not compared,
        // so the printout shows the count as the session has it.
        pl.cnt = common::le32(r, static_cast<std::size_t>(4 + n));
        for (ptxtree::Block* q : k->blocks()) {
            if (q->ctype != 0x1056) continue;
            if (q->parts.empty()) throw Fault("a 0x1056 holds nothing");
            ptxtree::Block* b = block_of(q->parts[0], "the first part of a 0x1056");
            if (b->parts.empty()) throw Fault("a placement's 0x104f holds nothing");
            // The run is kept undecoded. The part counts go with it so that main can point out
            // blocks that hold more than the one part read here.
            pl.got.push_back({run_of(b->parts[0], "the placement's part"), q->parts.size(), b->parts.size()});
        }
        out.push_back(std::move(pl));
    }
    return out;
}

// argv[0] is passed over, so with no files nothing is printed and the status is 0. Clips are
// printed before the placements are read, so a fault in the placements comes after the clip lines.
int main(const std::vector<std::string>& argv) {
    for (std::size_t f = 1; f < argv.size(); ++f) {
        const ptxtree::Loaded loaded = ptxtree::load(argv[f]);
        std::cout << std::filesystem::path(argv[f]).filename().string() << "\n";
        const std::vector<Record> records = clips(*loaded.tree);
        for (std::size_t i = 0; i < records.size(); ++i) {
            const Record& r = records[i];
            std::string name = sessiontool::quoted(r.name);
            // UTF-8 continuation bytes, 10xxxxxx in binary, are not counted, so the padding goes
            // by characters. 'C1' with its quotes is 4 characters and gets 18 blanks; a name of 22
            // or more gets none.
            const auto cps = static_cast<std::size_t>(std::count_if(name.begin(), name.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
            if (cps < 22) name.append(22 - cps, ' ');
            // Signed arithmetic lets an offset below ZERO print as a negative distance. A stored
            // value has at most 15 bytes, so it fits the signed type.
            const __int128 from_zero = static_cast<__int128>(r.offset) - ZERO;
            std::cout << cfmt("  clip %zu %s A %u flags %02x %02x %02x skip %u  offset ", i, name.c_str(), r.a, r.f[0], r.f[1], r.f[2], r.skip)
                      << decimal(static_cast<__int128>(r.offset)) << " (" << (from_zero >= 0 ? "+" : "") << decimal(from_zero)
                      << " from zero)  length " << decimal(static_cast<__int128>(r.length)) << "  start " << decimal(static_cast<__int128>(r.start))
                      << "  fourth " << decimal(static_cast<__int128>(r.fourth)) << "  chunk " << r.chunk
                      << (r.extra ? cfmt("  (+%zu more part(s))", r.extra) : std::string()) << "\n";
            std::cout << cfmt("         tail %zu: %s", r.tail.size(), common::hex(r.tail).c_str()) << "\n";
        }
        for (const Playlist& pl : places(*loaded.tree)) {
            std::cout << cfmt("  playlist %s: count %u", sessiontool::quoted(pl.name).c_str(), pl.cnt) << "\n";
            for (const Placement& p : pl.got) {
                std::cout << "         " << common::hex(p.body);
                if (p.np != 1 || p.nq != 1) std::cout << cfmt("  (0x1056 of %zu part(s), 0x104f of %zu)", p.np, p.nq);
                std::cout << "\n";
            }
        }
    }
    return 0;
}

}  // namespace midiclips
