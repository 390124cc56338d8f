// The bus path writer: path records, the path lists and the bus adder.
#include "sorvant/writers/routing/addbus.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <iostream>

#include "common/files.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "container/blocks.hpp"
#include "container/blocks_names.hpp"
#include "sorvant/session/templatelib.hpp"
#include "sorvant/writers/routing/addbus_template.hpp"
#include "sorvant/writers/routing/addbus_template71.hpp"
#include "sorvant/session/sessiontool.hpp"

namespace addbus {

using namespace blocks::names;
using ptxtree::Block;
using ptxtree::Part;
using ptxtree::Raw;
using ptxtree::Tree;

// Entry k belongs to template record k, so the order is fixed: put_bus pairs the two by index and
// refuses a template with another number of records. The leading empty suffix is the bus itself,
// which makes eleven paths for 5.1.
const std::vector<Bytes> SUBS = {"", ".5.0", ".Quad", ".LCR", ".Stereo", ".L", ".C", ".R", ".Ls", ".Rs", ".LFE"};
// Fourteen paths with the bus itself, so a new 7.1 bus moves the later paths by fourteen places.
const std::vector<Bytes> SUBS71 = {"",   ".7.1", ".5.1", ".5.0", ".LCR", ".Stereo", ".L",
                                   ".C", ".R",   ".Lss", ".Rss", ".Lsr", ".Rsr",    ".LFE"};

namespace {

const Bytes TRAILER_HEAD("\xfe\xff", 2);
const Bytes EIGHT_FF(8, '\xff');
// The parent place of a path that has no parent. It is no place in the list, so it must stay as it
// is when later places are shifted.
constexpr unsigned NONE = 0xffff;

// A name at o: its bytes and the offset after it, refused where it runs past the run.
std::pair<Bytes, std::size_t> name_at(BytesView r, std::size_t o) { return blocks::pstr(r, o); }

// The offset of a record's parent place: after the name at 2, the count and the channels.
std::size_t parent_at(BytesView r, const std::string& what) {
    auto [name, q] = name_at(r, 2);
    need(q + 4 <= r.size(), [&] { return what + ": the record ends inside its channel count"; });
    // The count takes four bytes and each channel two: with six channels the parent stands at q +
    // 16. The check after it covers the two bytes of the parent, so callers may read and replace
    // them at once.
    const std::size_t p = q + 4 + 2 * static_cast<std::size_t>(common::le32(r, q));
    need(p + 2 <= r.size(), [&] { return what + ": the record ends inside its channels"; });
    return p;
}

}  // namespace

// ---- path records ---------------------------------------------------------------------------

Fields parse(BytesView r, const std::string& what) {
    // Strict reader of one record: each repeated field must agree with its first copy and the last
    // byte must end the run. Because nothing is skipped unseen, build can give the same bytes back
    // from the fields. Callers that need only the name, channels, parent and id use rows, which
    // accepts more.
    auto [name, q0] = name_at(r, 2);
    const auto too_short = [&] { return cfmt("%s: the record of %s is too short", what.c_str(), repr(name).c_str()); };
    need(q0 + 4 <= r.size(), too_short);
    const std::size_t n = common::le32(r, q0);
    const std::size_t p = q0 + 4 + 2 * n;
    // From the parent at p the fields are 2, 5, 12 and 6 bytes long, so the second name starts at
    // p + 25. Checking that length here covers every fixed read before it, and the cap of 64
    // channels stops a garbled count early.
    need(n <= 64 && r.size() > p + 25, too_short);
    Fields f;
    f.kind = static_cast<unsigned char>(r[0]);
    f.fmt = static_cast<unsigned char>(r[1]);
    f.name = name;
    for (std::size_t i = 0; i < n; ++i) f.ch.push_back(common::le16(r, q0 + 4 + 2 * i));
    f.parent = common::le16(r, p);
    f.five = Bytes(r.substr(p + 2, 5));
    f.id = Bytes(r.substr(p + 7, 12));
    f.six = Bytes(r.substr(p + 19, 6));
    auto [second, m] = name_at(r, p + 25);
    need(m + 18 <= r.size(), too_short);
    f.mid = Bytes(r.substr(m, 18));
    auto [third, q] = name_at(r, m + 18);
    need(second == name && third == name, [&] {
        return cfmt("%s: the three names of %s differ (%s, %s)", what.c_str(), repr(name).c_str(), repr(second).c_str(),
                    repr(third).c_str());
    });
    const auto repeats = [&] {
        return cfmt("%s: %s does not repeat its format and channels", what.c_str(), repr(name).c_str());
    };
    need(q + 5 + 2 * n <= r.size(), repeats);
    f.fmt2 = static_cast<unsigned char>(r[q]);
    // The second format byte normally equals the first; the pair FMT2 is the one allowed
    // exception. The byte read is kept in fmt2, so build writes the differing value back instead
    // of repeating fmt.
    need((*f.fmt2 == f.fmt || (f.fmt == FMT2.first && *f.fmt2 == FMT2.second)) && common::le32(r, q + 1) == n, repeats);
    for (std::size_t i = 0; i < n; ++i) need(common::le16(r, q + 5 + 2 * i) == f.ch[i], repeats);
    const std::size_t e = q + 5 + 2 * n;
    // The end is exactly 27 bytes: 2 + 16 + 1 + 8. The single byte at e + 18 is the only one left
    // free, and it is kept as the mark.
    need(r.size() == e + 27 && r.substr(e, 2) == TRAILER_HEAD && r.substr(e + 2, 16) == Bytes(16, '\0') &&
             r.substr(e + 19) == EIGHT_FF,
         [&] { return cfmt("%s: %s does not end fe ff, 16 zero bytes, a byte and eight ff", what.c_str(), repr(name).c_str()); });
    f.mark = static_cast<unsigned char>(r[e + 18]);
    return f;
}

// The inverse of parse, field for field. The lengths of five, id, six and mid (5, 12, 6 and 18
// bytes) are not checked here; a field of another length would shift all that follows it, and
// parse would no longer accept the record.
Bytes build(const Fields& f) {
    Bytes chans = p32(static_cast<std::int64_t>(f.ch.size()));
    for (unsigned c : f.ch) chans += p16(c);
    Bytes out;
    out += static_cast<char>(f.kind);
    out += static_cast<char>(f.fmt);
    out += mkstr(f.name) + chans + p16(f.parent) + f.five + f.id + f.six;
    out += mkstr(f.name) + f.mid + mkstr(f.name);
    // Fields made without a second format byte repeat the first.
    out += static_cast<char>(f.fmt2.value_or(f.fmt));
    out += chans + TRAILER_HEAD + Bytes(16, '\0');
    out += static_cast<char>(f.mark);
    return out + EIGHT_FF;
}

// ---- path lists -----------------------------------------------------------------------------

Lists lists(const Tree& tree) {
    std::vector<Block*> tops;
    for (Block* b : tree.top_blocks())
        if (b->ctype == 0x1022) tops.push_back(b);
    need(tops.size() == 1, cfmt("%zu top-level 0x1022", tops.size()));
    Lists l;
    l.block = tops[0];
    const auto recs = blocks::kids(l.block, 0x1021);
    // The expected parts are a count, n records, an eight-byte run, n records and a closing run,
    // 2n + 3 in all. For n = 2 the runs are parts 0, 3 and 6. An odd number of records fails
    // because 2 * n then falls one short.
    const std::size_t n = recs.size() / 2;
    const auto& parts = l.block->parts;
    auto run_is = [&](std::size_t i, const Bytes& b) { return parts[i].is_raw() && parts[i].raw()->data == b; };
    // The two size tests come first because run_is indexes parts without a bound of its own.
    bool ok = recs.size() == 2 * n && parts.size() == 2 * n + 3 && run_is(0, p32(static_cast<std::int64_t>(n))) &&
              run_is(n + 1, p32(0) + p32(static_cast<std::int64_t>(n))) && run_is(2 * n + 2, p32(0));
    for (std::size_t i = 0; ok && i < n; ++i)
        ok = parts[1 + i].block() == recs[i] && parts[n + 2 + i].block() == recs[n + i];
    need(ok, "0x1022 is not a count, the paths, a count, the paths again and four zero bytes");
    l.one.assign(recs.begin(), recs.begin() + static_cast<long>(n));
    l.two.assign(recs.begin() + static_cast<long>(n), recs.end());
    // Both lists must serialise to the same bytes. After this, callers read the paths from the
    // first list alone, but every edit has to be made in both.
    for (std::size_t i = 0; i < n; ++i)
        need(templatelib::emit(*l.one[i]) == templatelib::emit(*l.two[i]), "the two lists of paths differ");
    return l;
}

// Reads only what placing and listing a path needs, so a record that parse refuses can still give
// a row. Row i has place i, and parents are counted in the same places.
std::vector<Row> rows(const std::vector<Block*>& one) {
    std::vector<Row> out;
    for (std::size_t i = 0; i < one.size(); ++i) {
        const std::string what = cfmt("path %zu", i);
        need(!one[i]->parts.empty() && one[i]->parts[0].is_raw(), [&] { return what + ": the record does not begin with a run"; });
        const auto& r = one[i]->parts[0].raw()->data;
        need(r.size() >= 2, [&] { return what + ": the record is too short"; });
        auto [name, q] = name_at(r, 2);
        const std::size_t p = parent_at(r, what);
        need(p + 19 <= r.size(), [&] { return what + ": the record ends inside its id"; });
        Row row{i, static_cast<unsigned char>(r[0]), static_cast<unsigned char>(r[1]), name, {}, std::nullopt,
                Bytes(r.substr(p + 7, 12)), std::nullopt};
        for (std::size_t k = q + 4; k < p; k += 2) row.ch.push_back(common::le16(r, k));
        // A stored ffff leaves parent empty, so code that tests it need not know the marker.
        if (const unsigned parent = common::le16(r, p); parent != NONE) row.parent = parent;
        // The mark is read only where the whole record passes the strict reader. A refusal there
        // is no error for the row, which just keeps no mark, and neither does a record of more
        // than one part get one.
        if (one[i]->parts.size() == 1) try {
                row.mark = parse(r, what).mark;
            } catch (const Refuse&) {
            }
        out.push_back(std::move(row));
    }
    return out;
}

std::vector<Row> read(BytesView raw) {
    const Bytes plain = ptxtree::unscramble(raw);
    const Tree tree(plain);
    return rows(lists(tree).one);
}

const NewPath& Result::sub(BytesView suffix) const {
    // The empty suffix finds the bus itself, since it is the first entry put_bus adds.
    for (const auto& [s, p] : subs)
        if (s == suffix) return p;
    throw Refuse("the new bus has no sub-path " + repr(suffix));
}

// ---- the bus adder --------------------------------------------------------------------------

namespace {

// What a layout needs of a kind of bus.
struct Layout {
    std::string word;                // the width word of the log
    const std::vector<Bytes>* subs;  // suffixes, the bus first
    Bytes base;
    unsigned nch;
};

// Same order as the names stereo_halves gives: the pair, then its left and right half.
const std::vector<Bytes> STEREO_SUBS = {"", ".L", ".R"};

// The base is the name the template's own bus carries; put_bus checks each template record against
// base plus suffix. Stereo needs no base because its template is the session's "Bus 1-2".
Layout layout_of(std::string_view width) {
    if (width == "2") return {"stereo", &STEREO_SUBS, "", 2};
    if (width == "5.1") return {"5.1", &SUBS, "5.1", 6};
    if (width == "7.1") return {"7.1", &SUBS71, "Aux 7.1", 8};
    throw Refuse(cfmt("a bus of width %s was not taught: only 2, 5.1 and 7.1", common::repr_text(width).c_str()));
}

// The digits of "Bus N-M" with M = N + 1, or none.
std::optional<std::pair<Bytes, Bytes>> stereo_halves(BytesView name) {
    // "Bus 3-4" gives "Bus 3" and "Bus 4", while "Bus 3-5" and "Bus 1-2-3" give none. The digits
    // are kept as written, so "Bus 03-4" gives "Bus 03".
    if (name.substr(0, 4) != "Bus ") return std::nullopt;
    const BytesView rest = name.substr(4);
    const std::size_t dash = rest.find('-');
    if (dash == BytesView::npos) return std::nullopt;
    const BytesView a = rest.substr(0, dash), b = rest.substr(dash + 1);
    auto digits = [](BytesView s) {
        return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(a) || !digits(b)) return std::nullopt;
    // The numbers serve only to test that the second follows the first. Digits too many for 64
    // bits make from_chars fail, which counts as no match.
    unsigned long long na = 0, nb = 0;
    if (std::from_chars(a.data(), a.data() + a.size(), na).ec != std::errc() ||
        std::from_chars(b.data(), b.data() + b.size(), nb).ec != std::errc() || nb != na + 1)
        return std::nullopt;
    return std::pair{"Bus " + Bytes(a), "Bus " + Bytes(b)};
}

// The next counter after v whose four bytes hold no 0x5a, which a reader could take for the
// start of a block; none past the top.
std::optional<std::uint32_t> next_counter(std::uint32_t v) {
    if (v == 0xffffffffu) return std::nullopt;
    ++v;
    for (int i = 3; i >= 0; --i) {
        const unsigned shift = 8 * static_cast<unsigned>(i);
        if (((v >> shift) & 0xff) != 0x5a) continue;
        // For example, 0x0059ffff counts up to 0x005a0000 and becomes 0x005b0000. For the top byte
        // 0x100u << 24 wraps to 0, so the mask clears the whole word before 5b is set.
        v = (v & ~((0x100u << shift) - 1)) | (0x5bu << shift);  // this byte to 5b, those below it to 0
        i = 4;  // the bytes above cannot hold 5a again; look over the lower ones anew
    }
    return v;
}

// A bus table record's head run.
Bytes table_head(unsigned fmt, BytesView name, const std::vector<unsigned>& ch, unsigned parent, BytesView id,
                 BytesView last12) {
    // The order of fields differs from a path record's: the name and channels stand once, and the
    // id lies between two groups of four zero bytes. The last twelve bytes are the caller's: zeros
    // for a bus, the id of its bus for a sub-path.
    Bytes h;
    h += '\x02';
    h += static_cast<char>(fmt);
    h += mkstr(name) + p32(static_cast<std::int64_t>(ch.size()));
    for (unsigned c : ch) h += p16(c);
    return h + p16(parent) + Bytes("\x01\x00", 2) + Bytes(4, '\0') + Bytes(id) + Bytes(4, '\0') + Bytes(last12);
}

Bytes table_tail(unsigned fmt) {
    // The run is always 28 bytes, the length form_record asks for, with the format at offsets 2
    // and 19.
    Bytes t("\xff\x00", 2);
    t += static_cast<char>(fmt);
    t += Bytes(6, '\0') + Bytes("\x01\x00\xff\xff\xff\xff", 6) + Bytes(4, '\0');
    t += static_cast<char>(fmt);
    return t + Bytes(6, '\0') + TRAILER_HEAD;
}

bool is_run(const Part& p) { return p.is_raw(); }

// The first 0x2602 of the table that feeds no output, in the form every new record copies.
Block* form_record(const std::vector<Block*>& records) {
    // A usable record has three parts: a head run, a 0x2601 block and a 28-byte tail run. "Feeds
    // no output" means that the 0x2601 holds nothing but four zero bytes. The block is cloned as
    // it is, so the new records feed no output either.
    for (Block* r : records) {
        const auto& ps = r->parts;
        if (ps.size() != 3 || !is_run(ps[0]) || !ps[1].is_block() || !is_run(ps[2])) continue;
        const Block* feeds = ps[1].block();
        if (feeds->ctype != 0x2601 || ps[2].raw()->data.size() != 28) continue;
        if (feeds->parts.size() == 1 && is_run(feeds->parts[0]) && feeds->parts[0].raw()->data == Bytes(4, '\0')) return r;
    }
    return nullptr;
}

}  // namespace

namespace {

// The adder; the session written is left in `held` as its bytes and the tree read back from them.
// IN parsed and proved to round-trip through its index model.
std::unique_ptr<Tree> opened(BytesView raw_in, const Bytes& plain) {
    auto tree = std::make_unique<Tree>(plain);
    need(!tree->big_endian, "IN is a big-endian session: only little-endian sessions were taught");
    tree->coverage();
    need(tree->index && tree->tail_ptr,
         cfmt("the offset index of IN is not usable (%s)", tree->index_error.value_or("None").c_str()));
    // Rebuilding the index before any edit and comparing with the input shows that the model
    // reproduces this session. A later difference in the output then comes from the edits and not
    // from rewriting the index.
    blocks::index_install(*tree, blocks::index_model(*tree));
    need(tree->to_file_bytes() == raw_in, "IN does not round-trip through the index model");
    return tree;
}

// What the path list of a session holding a new bus is read back against.
struct Due {
    // Filled at the end of put_bus, except for wrote, which grows as the runs are made.
    std::vector<Row> have;  // the paths before it
    std::vector<Bytes> names;
    std::size_t at = 0;
    Bytes wrote;  // the runs it wrote, end to end
};

// The paths `got` hold the new bus and its sub-paths after the last bus, the later paths moved whole.
void check_paths(const std::vector<Row>& got, const Due& d) {
    // N counts the bus and its sub-paths. The bus at place at is checked by name alone, each
    // sub-path also for naming at as its parent.
    const std::size_t n = d.have.size(), N = d.names.size(), at = d.at;
    bool ok = got.size() == n + N;
    for (std::size_t k = 0; ok && k < N; ++k) ok = got[at + k].name == d.names[k] && (k == 0 || got[at + k].parent == at);
    // A later path at p stood at p - N before. With eleven new paths, one that was at 20 with
    // parent 18 must now be at 31 with parent 29. The size test above keeps both indexes inside
    // their lists.
    for (std::size_t p = at + N; ok && p < got.size(); ++p) {
        const Row& was = d.have[p - N];
        ok = got[p].name == was.name && (was.parent ? got[p].parent == *was.parent + N : !got[p].parent);
    }
    need(ok, cfmt("read back, the path list does not hold the new bus and its %zu sub-paths after the last bus, the "
                  "later paths moved whole",
                  N - 1));
}

// The bus written into the tree, in place; `in_session` says whether bytes are anywhere in the
// session the tree holds. The bus put in before it, where given, is checked on the paths it left.
// The path places the tracks' hardware inserts (0x260e) name, in the tree's order. No bus written
// changes them, so the buses added to one tree look them up once.
std::vector<unsigned> insert_places(const Tree& tree) {
    std::vector<unsigned> places;
    tree.walk([&](const ptxtree::WalkEntry& w) {
        const Block* b = w.block;
        // The place is the first two bytes of the block's first run; blocks without such a run are
        // passed over.
        if (b->ctype == 0x260e && !b->parts.empty() && b->parts[0].is_raw() && b->parts[0].raw()->data.size() >= 2)
            places.push_back(common::le16(b->parts[0].raw()->data, 0));
        return true;
    });
    return places;
}

// Chooses template records, checks the session, then edits the two path lists, the bus table and
// the index in turn. Some checks come after the first edits, so a refusal can leave the tree half
// changed; the callers then drop the tree and hand nothing out. A previous bus written into the
// same tree is verified first, through before.
Result put_bus(Tree& tree, const std::function<bool(BytesView)>& in_session, BytesView name, std::string_view width,
               Due& due, const Due* before = nullptr, const std::vector<unsigned>* inserts = nullptr) {
    const Layout L = layout_of(width);
    const bool stereo = width == "2";
    // Taken before any edit and installed again once all of them are made, so that the index is
    // rewritten for the blocks' new positions.
    const blocks::Model entries = blocks::index_model(tree);

    Lists pl = lists(tree);
    const std::size_t n = pl.one.size();
    const std::vector<Row> have = rows(pl.one);
    if (before) check_paths(have, *before);

    // The layout's records, names and block maker.
    std::vector<Bytes> tpl, bases, names;
    unsigned parent0 = 0;
    std::function<Part()> mkblock;
    if (stereo) {
        const auto halves = stereo_halves(name);
        need(halves.has_value(), repr(name) + " is not a stereo bus name of the form Bus N-M");
        // The stereo template is the session's own first pair, not a stored one. Exactly three bus
        // rows may carry these names, and they must be adjacent, with both halves naming the pair
        // as parent and formats 1, 0 and 0.
        std::vector<const Row*> src;
        for (const Row& r : have)
            if (r.kind == 2 && (r.name == "Bus 1-2" || r.name == "Bus 1" || r.name == "Bus 2")) src.push_back(&r);
        // With no match p is 0 only as a placeholder; the size test that follows refuses.
        const std::size_t p = src.empty() ? 0 : src[0]->place;
        need(src.size() == 3 && src[0]->name == "Bus 1-2" && src[1]->name == "Bus 1" && src[2]->name == "Bus 2" &&
                 src[1]->place == p + 1 && src[2]->place == p + 2 && !src[0]->parent && src[1]->parent == p &&
                 src[2]->parent == p && src[0]->fmt == 1 && src[1]->fmt == 0 && src[2]->fmt == 0,
             "IN does not hold the stereo bus \"Bus 1-2\" with its two mono sub-paths after it");
        parent0 = static_cast<unsigned>(p);
        bases = {"Bus 1-2", "Bus 1", "Bus 2"};
        names = {Bytes(name), halves->first, halves->second};
        for (std::size_t k = 0; k < 3; ++k) tpl.push_back(pl.one[p + k]->parts[0].raw()->data);
        Block* own = pl.one[p];
        mkblock = [own] { return Part(blocks::clone_block(*own)); };
    } else {
        const bool five1 = width == "5.1";
        // The parent place that the stored sub-path records carry. It serves only to check the
        // template below; the new records get the place of the new bus instead.
        parent0 = five1 ? 7 : 98;
        for (std::string_view t : five1 ? addbus_template::RECORDS : addbus_template71::RECORDS)
            tpl.push_back(templatelib::unpack(t));
        const Bytes shell = templatelib::unpack(five1 ? addbus_template::SHELL : addbus_template71::SHELL);
        mkblock = [shell] { return Part(templatelib::parse_bytes(shell, 0x1021)); };
        for (const Bytes& s : *L.subs) {
            // For 5.1 the suffix ".L" pairs the template name "5.1.L" with the new name, such as
            // "Verb.L".
            bases.push_back(L.base + s);
            names.push_back(Bytes(name) + s);
        }
    }
    const std::size_t N = L.subs->size();

    need(!name.empty() && name.size() <= 23, "IN already holds a path named " + repr(name));
    // Any path under the new name blocks it, not only the suffixes to be written: an existing
    // "Verb.Old" refuses a bus "Verb".
    const Bytes dotted = Bytes(name) + ".";
    for (const Row& r : have)
        need(std::find(names.begin(), names.end(), r.name) == names.end() && r.name.rfind(dotted, 0) != 0,
             [&] { return "IN already holds a path named " + repr(name); });

    // Rows come in place order, so the last bus row seen has the highest place. top becomes the
    // highest channel of any bus, and the new bus takes the channels right above it.
    std::optional<std::size_t> last_bus;
    unsigned top = 0;
    for (const Row& r : have)
        if (r.kind == 2) {
            last_bus = r.place;
            for (unsigned c : r.ch) top = std::max(top, c);
        }
    need(last_bus.has_value(), "IN's I/O setup declares no bus, after the last of which a new one stands");

    const Bytes id_head("\x2a\x00\x00\x00", 4);
    // Bytes 8 to 12 of an id are read as a little-endian counter. New ids count on from the
    // highest one among all paths, not only buses, and take their middle four bytes from that same
    // path.
    std::uint32_t hi = 0;
    Bytes middle;
    for (const Row& r : have) {
        need(r.id.size() == 12 && r.id.compare(0, 4, id_head) == 0, "a path id of IN does not start 2a 00 00 00");
        const std::uint32_t v = common::le32(r.id, 8);
        if (middle.empty() || v > hi) hi = v, middle = r.id.substr(4, 4);
    }

    need(tpl.size() == N, cfmt("the template is not %zu records", N));

    const std::size_t at = *last_bus + 1;
    // Later parents are all raised by N below, which is right only if they too lie after the last
    // bus. A parent before at stays where it is, and raising it would point the path at the wrong
    // one.
    for (const Row& r : have)
        need(r.place < at || (r.kind != 2 && (!r.parent || *r.parent >= at)),
             "the paths after IN's last bus are not other kinds whose sub-paths name places among themselves");

    const std::vector<unsigned> own = inserts ? std::vector<unsigned>() : insert_places(tree);
    // Places below at do not move and ffff names no path, so both may stay. A track naming a later
    // place would need its own edit, which is not made here.
    for (const unsigned place : inserts ? *inserts : own)
        need(place < at || place == NONE,
             cfmt("a track names a path after IN's last bus (a hardware insert, place %u): moving it was not taught", place));

    Result res;
    res.name = Bytes(name);
    res.place = at;
    std::vector<Bytes> fresh;
    int c0 = 0;
    {
        const Fields f0 = parse(tpl[0], "template record 0");
        need(!f0.ch.empty(), "template record 0 holds no channel");
        // One below the template bus's lowest channel, so that its channels count from 1. If they
        // were 9 to 14, c0 would be 8; with top at 20, channel 10 becomes 22. Sub-paths use the
        // same c0 and so land on the channels of their bus.
        c0 = static_cast<int>(*std::min_element(f0.ch.begin(), f0.ch.end())) - 1;
    }
    std::uint32_t counter = hi;
    for (std::size_t k = 0; k < N; ++k) {
        Fields f = parse(tpl[k], cfmt("template record %zu", k));
        bool ok = f.kind == 2 && f.name == bases[k] && f.parent == (k == 0 ? NONE : parent0);
        std::vector<unsigned> ch;
        for (unsigned c : f.ch) {
            const int within = static_cast<int>(c) - c0;
            ok = ok && within >= 1 && within <= static_cast<int>(L.nch);
            // The clamp only keeps the conversion to unsigned in range; a channel below 1 has
            // already cleared ok and is refused next.
            ch.push_back(top + static_cast<unsigned>(std::max(within, 0)));
        }
        need(ok, cfmt("template record %zu is not %s of Pro Tools' own %s bus", k, repr(bases[k]).c_str(),
                      std::string(width).c_str()));
        f.name = names[k];
        f.ch = ch;
        // Sub-paths name the place of the new bus, which stands at the first place after the last
        // bus.
        f.parent = k == 0 ? NONE : static_cast<unsigned>(at);
        const auto next = next_counter(counter);
        need(next.has_value(), "a new path id is in IN already");
        // Carried from record to record, so the ids within one bus rise and cannot repeat each
        // other.
        counter = *next;
        f.id = id_head + middle + p32(counter);
        f.mark = 0;
        // The whole session is searched for the twelve bytes, not just the path ids, so an id in
        // use anywhere refuses the bus.
        need(!in_session(f.id), "a new path id is in IN already");
        fresh.push_back(build(f));
        due.wrote += fresh.back();
        res.subs.emplace_back((*L.subs)[k], NewPath{names[k], f.id, at + k, ch});
    }
    res.id = res.subs[0].second.id;

    // The later paths name places N further on.
    for (const auto* list : {&pl.one, &pl.two})
        for (std::size_t i = at; i < n; ++i) {
            Raw* run = (*list)[i]->parts[0].raw();
            const std::size_t p = parent_at(run->data, cfmt("path %zu", i));
            if (const unsigned parent = common::le16(run->data, p); parent != NONE) {
                Bytes d = run->data;
                d.replace(p, 2, p16(parent + N));
                due.wrote += d;
                run->edit() = std::move(d);
            }
        }

    // The new records right after the last bus, in both lists.
    for (const auto* list : {&pl.one, &pl.two}) {
        // Starts at the last bus and moves on with each insertion; a fixed anchor would put the
        // new records in reverse order.
        const void* after = (*list)[at - 1];
        for (const Bytes& rec : fresh) {
            Part made = mkblock();
            Block* b = made.block();
            // Only the shell of the block is taken over: its single run is replaced whole by the
            // new record.
            need(b != nullptr && b->parts.size() == 1 && b->parts[0].is_raw(), "the template's shell is not a record of one run");
            b->parts[0].raw()->edit() = rec;
            after = blocks::insert_after(pl.block, after, std::move(made));
        }
    }

    // The bus table.
    std::vector<Block*> tables;
    for (Block* b : tree.top_blocks())
        if (b->ctype == 0x2603) tables.push_back(b);
    need(tables.size() == 1, cfmt("%zu top-level 0x2603", tables.size()));
    Block* table = tables[0];
    const auto records = blocks::kids(table, 0x2602);
    // The table is expected to hold one record for each path of kind 2, sub-paths included, and
    // nothing else after its count.
    const std::size_t buses = static_cast<std::size_t>(std::count_if(have.begin(), have.end(), [](const Row& r) { return r.kind == 2; }));
    {
        bool ok = !table->parts.empty() && table->parts[0].is_raw() &&
                  table->parts[0].raw()->data == p32(static_cast<std::int64_t>(records.size())) &&
                  table->parts.size() == records.size() + 1 && records.size() == buses;
        for (std::size_t i = 0; ok && i < records.size(); ++i) ok = table->parts[i + 1].block() == records[i];
        need(ok, cfmt("0x2603 is not a count and one 0x2602 for each of IN's %zu busses", buses));
    }
    Block* form = form_record(records);
    need(form != nullptr, "IN's bus table holds no internal bus to take the form of a record from");
    // Copied here for the proof further down, which compares them with what table_head and
    // table_tail make of the same bus.
    const Bytes form_head(form->parts[0].raw()->data);
    const Bytes form_tail(form->parts[2].raw()->data);
    for (std::size_t k = 0; k < N; ++k) {
        const NewPath& np = res.subs[k].second;
        // The table takes the second format byte of the path record. parse always sets fmt2, so it
        // can be read without a test.
        const unsigned fmt = *parse(fresh[k], cfmt("new record %zu", k)).fmt2;
        auto copy = blocks::clone_block(*form);
        // Only the two runs are replaced; the 0x2601 between them comes from the clone. The head
        // ends in twelve zeros for the bus and in the id of the bus for each sub-path.
        copy->parts[0].raw()->edit() =
            table_head(fmt, np.name, np.ch, k == 0 ? NONE : static_cast<unsigned>(at), np.id, k == 0 ? Bytes(12, '\0') : res.id);
        copy->parts[2].raw()->edit() = table_tail(fmt);
        due.wrote += Bytes(copy->parts[0].raw()->data);
        due.wrote += Bytes(copy->parts[2].raw()->data);
        table->edit().push_back(Part(std::move(copy)));
    }
    table->parts[0].raw()->edit() = p32(static_cast<std::int64_t>(records.size() + N));
    {
        // The layout is tested on a record the session already has: its path is found by name and
        // its table record is rebuilt from the path's fields. The last twelve bytes are taken from
        // the record itself, since they do not come from that path record.
        const Bytes form_name = name_at(form_head, 2).first;
        auto own = std::find_if(have.begin(), have.end(), [&](const Row& r) { return r.name == form_name; });
        need(own != have.end(), "an internal bus of IN's bus table is not a path of IN's path list");
        const Fields f = parse(pl.one[own->place]->parts[0].raw()->data, "IN's own bus");
        need(form_head.size() >= 12 &&
                 table_head(f.fmt, f.name, f.ch, f.parent, f.id, BytesView(form_head).substr(form_head.size() - 12)) ==
                     form_head &&
                 table_tail(f.fmt) == form_tail,
             "an internal bus of IN's bus table does not rebuild to its own bytes by the layout written");
    }
    res.log.push_back(cfmt("0x2603 bus table: %zu -> %zu records (the bus and its %zu sub-paths, feeding no output)",
                           records.size(), records.size() + N, N - 1));

    pl.block->parts[0].raw()->edit() = p32(static_cast<std::int64_t>(n + N));
    // The insertions moved the middle run from part n + 1 to n + N + 1. It is found by its length,
    // as the runs at both ends hold four bytes and this one eight.
    std::vector<Raw*> eights;
    for (const Part& p : pl.block->parts)
        if (p.is_raw() && p.raw()->data.size() == 8) eights.push_back(p.raw());
    need(eights.size() == 1, "0x1022: the count before the second list was not found");
    eights[0]->edit() = p32(0) + p32(static_cast<std::int64_t>(n + N));

    // Must follow the last change to the tree, or the index would not match the blocks.
    blocks::index_install(tree, entries);
    due.have = have;
    due.names = names;
    due.at = at;
    const std::string shown = common::repr_text(common::utf8_lenient(std::string(name)));
    res.log.push_back(cfmt("0x1022: %zu -> %zu paths in each list: the %s bus %s (bus channels %u to %u) and its %zu "
                           "sub-paths, at places %zu to %zu, after the last bus; %zu later path(s) moved up by %zu",
                           n, n + N, L.word.c_str(), shown.c_str(), top + 1, top + L.nch, N - 1, at, at + N - 1, n - at, N));
    return res;
}

// The tree written as OUT and read back: each bus's paths where the tree's edits left them.
ptxtree::Held written_back(Tree& tree, const std::vector<Due>& due) {
    // Nothing is judged from the edited tree alone: the bytes are unscrambled and parsed afresh,
    // and the tree handed back is the one read from them.
    Bytes out = tree.to_file_bytes();
    Bytes back_plain = ptxtree::unscramble(out);
    auto kept = std::make_shared<Tree>(back_plain);
    const Tree& back = *kept;
    back.coverage();
    // Each bus before the last was checked on the paths the next one found in the tree; the last
    // on the paths read back, and those are the tree's.
    const std::vector<Row> got = rows(lists(back).one);
    check_paths(got, due.back());
    // This ties the earlier checks to the output: they were made on the tree, so the paths read
    // back must equal the tree's paths.
    if (due.size() > 1) need(got == rows(lists(tree).one), "read back, the path list is not the one written");
    need(back.index.has_value(), "the offset index of OUT does not parse");
    return ptxtree::Held(std::move(out), std::move(back_plain), std::move(kept));
}

Result add_into(BytesView raw_in, BytesView name, std::string_view width, ptxtree::Held& held) {
    const Bytes plain = ptxtree::unscramble(raw_in);
    const std::unique_ptr<Tree> tree = opened(raw_in, plain);
    Due due;
    // With one bus the session as read is all there is to search for an id.
    Result res = put_bus(*tree, [&](BytesView b) { return plain.find(b) != Bytes::npos; }, name, width, due);
    // Assigned last, so a refusal on the way leaves held as the caller passed it.
    held = written_back(*tree, {due});
    return res;
}

}  // namespace

std::pair<Bytes, Result> add_bus(BytesView raw_in, BytesView name, std::string_view width) {
    ptxtree::Held held;
    Result res = add_into(raw_in, name, width, held);
    return {held.take_raw(), std::move(res)};
}

Result add_bus(ptxtree::Held& s, BytesView name, std::string_view width) {
    ptxtree::Held out;
    Result res = add_into(s.raw(), name, width, out);
    // The session is replaced only once the new one has been read back; after a refusal s still
    // holds the old one.
    s = std::move(out);
    return res;
}

std::pair<Bytes, Result> add_bus2(BytesView raw_in, BytesView name) { return add_bus(raw_in, name, "2"); }
std::pair<Bytes, Result> add_bus51(BytesView raw_in, BytesView name) { return add_bus(raw_in, name, "5.1"); }
std::pair<Bytes, Result> add_bus71(BytesView raw_in, BytesView name) { return add_bus(raw_in, name, "7.1"); }

std::pair<ptxtree::Held, std::vector<Result>> add_buses(BytesView raw_in,
                                                      const std::vector<std::pair<Bytes, std::string>>& buses) {
    std::vector<Result> res;
    // Without buses the input bytes are held as they came, and neither the index nor the round
    // trip is tested.
    if (buses.empty()) return {ptxtree::hold(Bytes(raw_in)), std::move(res)};
    const Bytes plain = ptxtree::unscramble(raw_in);
    const std::unique_ptr<Tree> tree = opened(raw_in, plain);
    // A new id is looked for in IN and in the runs the buses before it wrote.
    std::vector<Due> due;
    auto in_session = [&](BytesView b) {
        if (plain.find(b) != Bytes::npos) return true;
        // The last entry belongs to the bus being written and is left out; its own ids differ by
        // their counter. The loop adds that entry before each call, so end() - 1 is valid here.
        return std::any_of(due.begin(), due.end() - 1, [&](const Due& d) { return d.wrote.find(b) != Bytes::npos; });
    };
    const std::vector<unsigned> inserts = insert_places(*tree);
    for (const auto& [name, width] : buses) {
        // Added before the call and not during it, so the references to this entry and the one
        // before stay valid. Each bus sees the earlier ones in the tree: after a 5.1 bus at place
        // 40 the next one stands at 51.
        due.emplace_back();
        res.push_back(put_bus(*tree, in_session, name, width, due.back(), due.size() > 1 ? &due[due.size() - 2] : nullptr,
                              &inserts));
    }
    return {written_back(*tree, due), std::move(res)};
}

// ---- the command line -----------------------------------------------------------------------

namespace {

const char* USAGE =
    "addbus: an internal 5.1 bus and its ten sub-paths added to a session's I/O setup\n"
    "\n"
    "  addbus IN.zud OUT.zud [NAME]        add the bus NAME (\"5.1\" when left out), write OUT\n"
    "  addbus --read FILE.zud [NAMEPART]   list the paths of FILE (those whose name holds NAMEPART)\n"
    "\n"
    "The bus takes the bus channels above every bus IN uses, and stands in both path lists right\n"
    "after IN's last bus, followed by its sub-paths .5.0, .Quad, .LCR, .Stereo, .L, .C, .R, .Ls, .Rs\n"
    "and .LFE; the paths after it move up by eleven places. Each path is one 0x1021 record: kind\n"
    "(0 input, 1 output, 2 bus), format, the name three times, the channels twice, the parent place\n"
    "(ffff for none) and a 12-byte id. Every new path also gets a record of the bus table 0x2603,\n"
    "feeding no output.\n"
    "\n"
    "Refused (exit 1, no file): a name IN holds already, a session without a bus, paths after the\n"
    "last bus that a track names, and any layout the writer was not taught.\n";

// The three known words are padded to six characters to keep the listing's columns in line.
const char* kind_word(unsigned kind) {
    switch (kind) {
        case 0: return "input ";
        case 1: return "output";
        case 2: return "bus   ";
        default: return "?";
    }
}

// Gives "[33, 34]" for two channels and "[]" for none.
std::string channels_text(const std::vector<unsigned>& ch) {
    std::string s = "[";
    for (std::size_t i = 0; i < ch.size(); ++i) s += (i ? ", " : "") + std::to_string(ch[i]);
    return s + "]";
}

}  // namespace

// Element 0 is not looked at; the arguments start at 1. Returns 0 when done, 1 for a refusal while
// adding or writing, and 2 for wrong usage or an output that would replace the input.
int main(const std::vector<std::string>& a) {
    if (a.size() >= 3 && a[1] == "--read") {
        for (const Row& r : read(common::read_file(a[2]))) {
            const std::string text = common::utf8_lenient(std::string(r.name));
            // The filter works on the decoded name and matches any part of it, with case
            // respected.
            if (a.size() > 3 && text.find(a[3]) == std::string::npos) continue;
            std::string quoted = common::repr_text(text);
            if (quoted.size() < 18) quoted.append(18 - quoted.size(), ' ');
            std::cout << cfmt("  %3zu  %s format %u  %s channels %s", r.place, kind_word(r.kind), r.fmt, quoted.c_str(),
                              channels_text(r.ch).c_str())
                      << (r.parent ? cfmt(", a sub-path of %u", *r.parent) : "")
                      << (r.mark ? cfmt(", last byte %02x", *r.mark) : "") << "\n";
        }
        return 0;
    }
    if ((a.size() != 3 && a.size() != 4) || a[1].rfind("--", 0) == 0) {
        std::cout << USAGE;
        return 2;
    }
    const std::string& in = a[1];
    const std::string& out = a[2];
    // Tested before anything is read or written, so the source file cannot be the target.
    if (sessiontool::over_input(in, out, std::nullopt)) {
        std::cout << "refusing to write over the source\n";
        return 2;
    }
    const Bytes raw = common::read_file(in);
    std::pair<Bytes, Result> made;
    try {
        made = add_bus51(raw, a.size() == 4 ? Bytes(a[3]) : Bytes("5.1"));
        // The check passed along reads the path lists from the bytes it is given, and a refusal
        // there ends in the same message as one from add_bus51.
        sessiontool::write_checked(out, made.first, [](const Bytes& back) { read(back); });
    } catch (const Refuse& e) {
        std::cout << "REFUSED: " << e.what() << "\n";
        return 1;
    }
    // The log is printed only after the write has succeeded, so a refused run shows the refusal
    // alone.
    for (const std::string& line : made.second.log) std::cout << "  " << line << "\n";
    std::cout << cfmt("written %s (%zu bytes)", out.c_str(), made.first.size()) << "\n";
    return 0;
}

}  // namespace addbus
