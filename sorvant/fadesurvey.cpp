/*
 * Reads fade records and clip lanes out of a session's block tree. Both tree readers go from
 * top-level list blocks down to children of a given type number, so other children are passed over
 * and a count stored in a list is not consulted. fades joins a record's raw runs with body and
 * gives them to decode, which leaves fields unset on a short record, whereas lanes throws a Fault
 * when a lane or clip reference lacks the bytes it needs.
 */
#include "sorvant/fadesurvey.hpp"

#include <algorithm>
#include <stdexcept>

#include "common/text.hpp"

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

const std::map<int, std::string> KIND = {{1, "crossfade"}, {2, "fade out"}, {3, "fade in"}};
const std::map<int, std::string> SLOPE = {{1, "equal power"}, {2, "equal gain"}, {3, "none"}};

Bytes body(const Block* block) {
    Bytes out;
    for (const auto& p : block->parts)
        if (p.is_raw()) out += p.raw()->data;
    return out;
}

namespace {

constexpr std::size_t REST_LEN = 22;

Shape shape_at(BytesView r, std::size_t o) {
    auto v = static_cast<std::int16_t>(common::le16(r, o + 1));
    return {static_cast<unsigned char>(r[o]), v};
}

}  // namespace

Fade decode(BytesView d) {
    Fade f;
    f.raw = hex(d);
    if (d.size() < 9) return f;
    unsigned widths = static_cast<unsigned char>(d[5]);
    // The low nibble is the byte width of pre and the high one that of total: 0x21 gives pre 1
    // byte and total 2, so the rest starts at 8 + 1 + 2 = 11.
    std::size_t wpre = widths & 0x0f, wtot = widths >> 4;
    f.head = hex(d.substr(0, 8));
    std::size_t p = 8;
    f.pre = le_cut(d, p, wpre);
    p += wpre;
    f.total = le_cut(d, p, wtot);
    p += wtot;
    // The widths may reach past the end, where substr would throw.
    BytesView rest = p < d.size() ? d.substr(p) : BytesView{};
    f.rest = hex(rest);
    // The offsets below hold for exactly this length; for another one ok stays false, with head,
    // pre, total and rest already set.
    if (rest.size() != REST_LEN) return f;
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

std::vector<Lane> lanes(const Tree& tree) {
    std::vector<Lane> out;
    for (const Block* list : top(tree, 0x1054)) {
        for (const Block* lane : kids(list, 0x1052)) {
            auto runs = raws(lane);
            if (runs.empty()) throw Fault("a lane 0x1052 has no raw run");
            Lane reading;
            reading.name = txt(pstr(runs[0]->data, 0).first);
            for (const Block* row : kids(lane, 0x1050)) {
                // The tail is joined before the references are read, because every reference of
                // one row block carries the same tail.
                std::string tail;
                for (const Raw* r : raws(row)) tail += hex(r->data);
                for (const Block* ref : kids(row, 0x104f)) {
                    auto rr = raws(ref);
                    if (rr.empty()) throw Fault("a clip reference 0x104f has no raw run");
                    const Bytes& r = rr[0]->data;
                    if (r.size() < 16)
                        throw Fault(cfmt("a clip reference 0x104f holds %zu bytes, fewer than the 16 read", r.size()));
                    reading.rows.push_back({static_cast<unsigned char>(r[15]), common::le32(r, 2), common::le64(r, 7),
                                            hex(r), tail});
                }
            }
            out.push_back(std::move(reading));
        }
    }
    return out;
}

}  // namespace fadesurvey
