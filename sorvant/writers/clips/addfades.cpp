#include "sorvant/writers/clips/addfades.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include "common/parallel.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "container/blocks.hpp"
#include "container/blocks_names.hpp"
#include "sorvant/writers/clips/addclip.hpp"
#include "sorvant/writers/clips/fadesurvey.hpp"
#include "sorvant/session/tool_frame.hpp"

namespace addfades {

using namespace blocks::names;

const std::map<std::string, int, std::less<>> KIND = {{"in", 3}, {"out", 2}, {"x", 1}};
const std::map<int, std::string> KIND_NAME = {{3, "fade in"}, {2, "fade out"}, {1, "crossfade"}};
const std::map<std::string, int> SLOPE = {{"ep", 1}, {"eg", 2}};
const std::map<int, std::string> SLOPE_NAME = {{1, "equal power"}, {2, "equal gain"}};

namespace {

using ll = long long;

std::string kind_name(int kind) {
    auto k = KIND_NAME.find(kind);
    return k != KIND_NAME.end() ? k->second : std::to_string(kind);
}
std::string slope_name(int slope) {
    auto k = SLOPE_NAME.find(slope);
    return k != SLOPE_NAME.end() ? k->second : std::to_string(slope);
}

// A track's stored name in messages: decoded as UTF-8, bad sequences as U+FFFD.
std::string text_r(BytesView name) { return tool_frame::quoted(name); }
// A clip's stored name in messages: one character a byte.
std::string clip_r(BytesView name) {
    std::string s;
    for (unsigned char c : name) common::append_utf8(s, c);
    return common::repr_text(s);
}

}  // namespace

// ---- the argument grammar -------------------------------------------------------------------

namespace {

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> v;
    std::size_t i = 0;
    for (;;) {
        const std::size_t j = s.find(sep, i);
        v.push_back(s.substr(i, j == std::string::npos ? std::string::npos : j - i));
        if (j == std::string::npos) return v;
        i = j + 1;
    }
}

bool digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// A decimal of digits only, none when it exceeds `most`.
std::optional<std::int64_t> decimal(std::string_view s, std::int64_t most) {
    if (!digits(s)) return std::nullopt;
    std::int64_t v = 0;
    for (char c : s) {
        v = v * 10 + (c - '0');
        if (v > most) return std::nullopt;
    }
    return v;
}

// A whole number, optionally signed, small enough that sums of two stay exact.
std::optional<std::int64_t> whole(std::string_view s) {
    bool minus = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        minus = s[0] == '-';
        s.remove_prefix(1);
    }
    auto v = decimal(s, 1000000000000000000LL);
    if (!v) return std::nullopt;
    return minus ? -*v : *v;
}

Shape shape_field(const std::string& f) {
    if (f == "s") return {1, 0};
    const std::size_t dot = f.find('.');
    std::optional<std::int64_t> type, value;
    if (dot != std::string::npos) {
        type = decimal(std::string_view(f).substr(0, dot), 255);
        std::string_view v = std::string_view(f).substr(dot + 1);
        const bool minus = !v.empty() && v[0] == '-';
        if (minus) v.remove_prefix(1);
        value = decimal(v, minus ? 32768 : 32767);
        if (value && minus) value = -*value;
    }
    need(type && value, [&] { return "a shape field is TYPE.VALUE (or s): " + common::repr_text(f); });
    return {static_cast<int>(*type), static_cast<int>(*value)};
}

}  // namespace

ShapeSpec parse_shape(const std::string& s) {
    const std::vector<std::string> items = split(s, ',');
    need(SLOPE.count(items[0]) == 1 && items.size() <= 3,
         [&] { return "a SHAPE is ep or eg, then up to two TYPE.VALUE: " + common::repr_text(s); });
    std::vector<Shape> shapes;
    for (std::size_t i = 1; i < items.size(); ++i) shapes.push_back(shape_field(items[i]));
    while (shapes.size() < 2) shapes.push_back(shapes.empty() ? Shape{0, 0} : shapes[0]);
    return {SLOPE.at(items[0]), shapes[0], shapes[1]};
}

namespace {

// The pieces of s between the separators, the first `most` of them put in out; how many there are.
std::size_t cut(std::string_view s, char sep, std::string_view* out, std::size_t most) {
    std::size_t n = 0, i = 0;
    for (;;) {
        const std::size_t j = s.find(sep, i);
        if (n < most) out[n] = s.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
        ++n;
        if (j == std::string_view::npos) return n;
        i = j + 1;
    }
}

// The kind a FADE's word names (0: none).
int kind_of(std::string_view word) {
    for (const auto& [w, k] : KIND)
        if (w == word) return k;
    return 0;
}

// A FADE read, its SHAPE looked up in `shapes` where they are given and read there once.
Fade read_fade(const std::string& s, std::unordered_map<std::string, ShapeSpec>* shapes) {
    const std::size_t colon = s.find(':');
    const std::string_view body = std::string_view(s).substr(0, colon);
    ShapeSpec shape;
    if (!shapes) {
        shape = parse_shape(colon == std::string::npos ? std::string("ep") : s.substr(colon + 1));
    } else {
        // The shape's text looked up in place: only one not met before is copied.
        thread_local std::string key;
        if (colon == std::string::npos) key.assign("ep", 2);
        else key.assign(s, colon + 1, std::string::npos);
        if (const auto known = shapes->find(key); known != shapes->end()) {
            shape = known->second;
        } else {
            shape = parse_shape(key);
            shapes->emplace(key, shape);
        }
    }
    auto bad = [&] { return "a FADE is in@START+LENGTH, out@END-LENGTH or x@SPLICE-PRE+POST: " + common::repr_text(s); };
    const std::size_t at = body.find('@');
    const int kind = at == std::string_view::npos ? 0 : kind_of(body.substr(0, at));
    need(kind != 0, bad);
    const std::string_view nums = body.substr(at + 1);
    std::string_view items[3];
    need(cut(nums, kind == 3 ? '+' : '-', items, 2) == 2, bad);
    std::size_t n = 2;
    if (kind == 1) {
        std::string_view rest[2];
        need(cut(items[1], '+', rest, 2) == 2, bad);
        items[1] = rest[0];
        items[2] = rest[1];
        n = 3;
    }
    std::int64_t v[3] = {0, 0, 0};
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = whole(items[i]);
        need(x.has_value(), bad);
        v[i] = *x;
    }
    Fade f;
    f.kind = kind;
    f.anchor = v[0];
    if (kind == 3) {
        f.pre = 0;
        f.total = v[1];
    } else if (kind == 2) {
        f.pre = f.total = v[1];
    } else {
        f.pre = v[1];
        f.total = v[1] + v[2];
    }
    f.slope = shape.slope;
    f.out = shape.out;
    f.in = shape.in;
    return f;
}

}  // namespace

Fade parse_fade(const std::string& s) { return read_fade(s, nullptr); }

Fade fade_from(const std::string& text, std::string_view word, std::int64_t place, std::int64_t a, std::int64_t b,
               const ShapeSpec& shape) {
    constexpr std::int64_t MOST = 1000000000000000000LL;
    const int kind = kind_of(word);
    auto held = [&](std::int64_t v) { return v >= 0 && v <= MOST; };
    if (kind == 0 || !held(place) || !held(a) || (kind == 1 && !held(b))) return parse_fade(text);
    Fade f;
    f.kind = kind;
    f.anchor = place;
    f.pre = kind == 3 ? 0 : a;
    f.total = kind == 1 ? a + b : a;
    f.slope = shape.slope;
    f.out = shape.out;
    f.in = shape.in;
    return f;
}

// ---- the lane rows ----------------------------------------------------------------------------

std::vector<Row> read_lane(const Block& lane, BytesView track, const std::vector<addclips::Clip>& clips,
                           const FadeList& flist) {
    std::vector<Row> rows;
    const auto& parts = lane.parts;
    if (parts.size() == 1) return rows;
    const std::string t = common::repr(track);
    bool form = parts.size() >= 2 && parts.front().is_raw() && parts.back().is_raw();
    for (std::size_t i = 1; form && i + 1 < parts.size(); ++i) form = parts[i].block() && parts[i].block()->ctype == 0x1050;
    need(form, "the 0x1052 of " + t + " is not name and count, 0x1050s, a run");
    need(parts.front().raw()->data == mkstr(track) + p32(static_cast<std::int64_t>(parts.size() - 2)),
         "the 0x1052 of " + t + ": the count is not the number of 0x1050");
    need(parts.back().raw()->data == Bytes("\x01\x00", 2),
         "the 0x1052 of " + t + " does not end 01 00 (a track in ticks?): not taught");
    static const std::string REF = "0x104f";
    rows.reserve(parts.size() - 2);
    for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
        Block* g = parts[i].block();
        // The row's 0x104f, and how many it holds.
        const Block* ref = nullptr;
        std::size_t refs = 0;
        for (const auto& p : g->parts)
            if (const Block* k = p.block(); k && k->ctype == 0x104f && refs++ == 0) ref = k;
        need(refs == 1 && g->parts.back().is_raw(), [&] { return "a 0x1050 of " + t + " is not one 0x104f and a run"; });
        const auto& r = raw_at(ref, 0, REF)->data;
        // Byte 1 is the Edit Lock that the clip state writer sets with a lock.
        need(r.size() == 35 && (r[0] == 0 || r[0] == 1) && (r[1] == 0 || r[1] == 1) && r[6] == 0,
             [&] { return "a row of " + t + " is not the 35-byte form: not taught"; });
        Row row;
        row.blk = g;
        row.what = static_cast<unsigned char>(r[15]);
        row.num = common::le32(r, 2);
        row.pos = static_cast<std::int64_t>(common::le64(r, 7));
        const auto& tail = g->parts.back().raw()->data;
        if (row.what == 3 && tail == CLIP_TAIL) {
            need(row.num < clips.size(), [&] { return cfmt("a row of %s names clip %u of %zu", t.c_str(), row.num, clips.size()); });
            row.clip = &clips[row.num];
        } else if (row.what == 1 && tail == FADE_TAIL) {
            need(row.num < flist.size() && flist[row.num].has_value(), [&] {
                return cfmt("a row of %s names fade %u, which the fade list does not hold in a form that was taught",
                            t.c_str(), row.num);
            });
            row.fade = flist[row.num];
        } else {
            throw Refuse(cfmt("track %s holds a row that is neither a plain clip nor a fade (kind %d, then %s): not taught",
                              t.c_str(), row.what, common::hex(tail).c_str()));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::int64_t shown(const addclips::Clip& c) {
    return c.played && *c.played != 0 ? *c.played : static_cast<std::int64_t>(c.length);
}

std::vector<std::uint64_t> file_lengths(const Tree& tree) {
    std::vector<std::uint64_t> out;
    for (const Block* rec : kids(one_top(tree, 0x1004), 0x1003)) {
        const auto files = kids(rec, 0x1001);
        need(!files.empty(), "a file entry 0x1003 holds no 0x1001");
        const auto& r = raw_at(files[0], 0, "0x1001")->data;
        need(r.size() == 31, "a 0x1001 is not 31 bytes");
        out.push_back(common::le64(r, 6));
    }
    return out;
}

// ---- the writer ---------------------------------------------------------------------------------

namespace {

bool stretched(const addclips::Clip& c) { return c.played && *c.played != 0; }

// File samples a track sample of the clip plays at its start or its end.
double edge(const addclips::Clip& c, bool last, std::int64_t at) {
    if (!stretched(c)) return 1.0;
    addclips::Nodes nodes{{0, 0}};
    nodes.insert(nodes.end(), c.inner.begin(), c.inner.end());
    nodes.emplace_back(*c.played, static_cast<std::int64_t>(c.length));
    const auto& [t0, f0] = last ? nodes[nodes.size() - 2] : nodes[0];
    const auto& [t1, f1] = last ? nodes.back() : nodes[1];
    need(t1 != t0, cfmt("the stretch map of the clip at %lld spans no samples of the track at its %s: not taught", ll(at),
                        last ? "end" : "start"));
    return static_cast<double>(f1 - f0) / static_cast<double>(t1 - t0);
}

// Track samples of a crossfade turned into file samples the clip must hold beyond its edge.
std::int64_t beyond(const addclips::Clip& c, bool last, std::int64_t samples, std::int64_t at) {
    const double v = std::nearbyint(static_cast<double>(samples) * edge(c, last, at));
    return std::max<std::int64_t>(0, static_cast<std::int64_t>(v) - (stretched(c) ? 1 : 0));
}

// The rows of a lane in their order as fades go in among them: each row keeps its number in
// `rows` (the lane's own first, then the fresh ones), linked to the rows before and after it,
// with the rows of the clips that start and that end at each place.
struct Order {
    static constexpr std::size_t NONE = static_cast<std::size_t>(-1);
    std::vector<Row> rows;
    std::vector<std::size_t> prev, next;
    std::size_t first = NONE, last = NONE;
    // The clip rows by the place each starts and each ends at, sorted by place and then number.
    using At = std::pair<std::int64_t, std::size_t>;
    std::vector<At> starts, ends;
    // The numbers of the rows at one place of such a list, in their order.
    struct Hits {
        const At* p = nullptr;
        std::size_t n = 0;
        std::size_t size() const { return n; }
        std::size_t operator[](std::size_t k) const { return p[k].second; }
    };

    explicit Order(std::vector<Row> lane) : rows(std::move(lane)) {
        const std::size_t n = rows.size();
        prev.resize(n);
        next.resize(n);
        starts.reserve(n);
        ends.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            prev[i] = i ? i - 1 : NONE;
            next[i] = i + 1 < n ? i + 1 : NONE;
            if (!rows[i].clip) continue;
            starts.emplace_back(rows[i].pos, i);
            ends.emplace_back(rows[i].pos + shown(*rows[i].clip), i);
        }
        std::sort(starts.begin(), starts.end());
        std::sort(ends.begin(), ends.end());
        if (n) first = 0, last = n - 1;
    }
    static Hits at(const std::vector<At>& m, std::int64_t place) {
        const auto lo = std::lower_bound(m.begin(), m.end(), At{place, 0});
        auto hi = lo;
        while (hi != m.end() && hi->first == place) ++hi;
        return {m.data() + (lo - m.begin()), static_cast<std::size_t>(hi - lo)};
    }
    // Puts a row before row `i` (NONE: at the end).
    void put_before(std::size_t i, Row row) {
        const std::size_t r = rows.size();
        rows.push_back(std::move(row));
        const std::size_t p = i == NONE ? last : prev[i];
        prev.push_back(p);
        next.push_back(i);
        if (p == NONE) first = r;
        else next[p] = r;
        if (i == NONE) last = r;
        else prev[i] = r;
    }
};

// Where a fade's row goes among the rows, after its checks: the row it goes before (NONE: last).
std::size_t place_of(const Fade& f, const Order& o, BytesView track, const std::vector<std::uint64_t>& flen) {
    // The messages are made only when a check refuses.
    auto t = [&] { return text_r(track); };
    const std::vector<Row>& rows = o.rows;
    const Order::Hits starts = Order::at(o.starts, f.anchor);
    const Order::Hits ends = Order::at(o.ends, f.anchor);
    auto fade_at = [&](std::size_t i, int other) {
        return i != Order::NONE && rows[i].fade && rows[i].pos == f.anchor &&
               (rows[i].fade->kind == 1 || rows[i].fade->kind == other);
    };
    if (f.kind == 3) {
        need(starts.size() == 1,
             [&] { return cfmt("%zu clips of %s start at %lld: no fade in there", starts.size(), t().c_str(), ll(f.anchor)); });
        const std::size_t i = starts[0];
        const std::int64_t len = shown(*rows[i].clip);
        need(f.total <= len, [&] { return cfmt("a fade in of %lld on a clip of %lld samples", ll(f.total), ll(len)); });
        need(!fade_at(o.prev[i], 3),
             [&] { return cfmt("the clip at %lld has a fade in or a crossfade at its start already", ll(f.anchor)); });
        return i;
    }
    if (f.kind == 2) {
        need(ends.size() == 1,
             [&] { return cfmt("%zu clips of %s end at %lld: no fade out there", ends.size(), t().c_str(), ll(f.anchor)); });
        const std::size_t i = ends[0];
        const std::int64_t len = shown(*rows[i].clip);
        need(f.total <= len, [&] { return cfmt("a fade out of %lld on a clip of %lld samples", ll(f.total), ll(len)); });
        need(!fade_at(o.next[i], 2),
             [&] { return cfmt("the clip that ends at %lld has a fade out or a crossfade at its end already", ll(f.anchor)); });
        return o.next[i];
    }
    need(ends.size() == 1 && starts.size() == 1, [&] {
        return cfmt("a crossfade at %lld needs one clip that ends there and one that starts there (%zu end, %zu start)",
                    ll(f.anchor), ends.size(), starts.size());
    });
    const std::size_t ia = ends[0], ib = starts[0];
    need(o.next[ia] == ib,
         [&] { return cfmt("between the clip that ends at %lld and the one that starts there lies a fade already", ll(f.anchor)); });
    const addclips::Clip &a = *rows[ia].clip, &b = *rows[ib].clip;
    const std::int64_t post = f.total - f.pre;
    need(f.pre <= shown(a) && post <= shown(b), [&] {
        return cfmt("a crossfade of %lld before and %lld after %lld on clips of %lld and %lld samples", ll(f.pre), ll(post),
                    ll(f.anchor), ll(shown(a)), ll(shown(b)));
    });
    need(a.fileno && b.fileno && *a.fileno < flen.size() && *b.fileno < flen.size(),
         [&] { return cfmt("a clip at %lld names a file the file list does not hold", ll(f.anchor)); });
    const std::int64_t need_b = beyond(b, false, f.pre, rows[ib].pos), need_a = beyond(a, true, post, rows[ia].pos);
    need(static_cast<std::int64_t>(b.offset) >= need_b, [&] {
        return cfmt("a crossfade %lld before %lld needs %lld samples of %s's file before the clip's start; it has %llu",
                    ll(f.pre), ll(f.anchor), ll(need_b), clip_r(b.name).c_str(), static_cast<unsigned long long>(b.offset));
    });
    const std::int64_t after = static_cast<std::int64_t>(flen[*a.fileno]) - static_cast<std::int64_t>(a.offset + a.length);
    need(need_a <= after, [&] {
        return cfmt("a crossfade %lld after %lld needs %lld samples of %s's file after the clip's end; it has %lld", ll(post),
                    ll(f.anchor), ll(need_a), clip_r(a.name).c_str(), ll(after));
    });
    return ib;
}

// At least one sample of each clip of the lane between its fades: the rows in the order `seq`.
void check_clips(const std::vector<Row>& all, const std::vector<std::size_t>& seq) {
    for (std::size_t k = 0; k < seq.size(); ++k) {
        const Row& r = all[seq[k]];
        if (!r.clip) continue;
        const std::int64_t len = shown(*r.clip), pos = r.pos;
        std::int64_t head = 0, tail = 0;
        if (k > 0) {
            const Row& b = all[seq[k - 1]];
            if (b.fade && b.pos == pos) head = static_cast<std::int64_t>(b.fade->total - b.fade->pre);
        }
        if (k + 1 < seq.size()) {
            const Row& a = all[seq[k + 1]];
            if (a.fade && a.pos == pos + len) tail = static_cast<std::int64_t>(a.fade->pre);
        }
        need(head + tail < len, [&] {
            return cfmt("the fades on the clip at %lld leave nothing of the clip between them (%lld at its start, "
                        "%lld at its end, %lld long): Pro Tools does not keep such a clip",
                        ll(pos), ll(head), ll(tail), ll(len));
        });
    }
}

// A fade row at place 0 naming fade 0, made once: each fresh row is a copy of it, its runs
// viewing these bytes until they are edited.
const Block& fade_row() {
    static const addclip::BlockPtr row = [] {
        addclip::BlockPtr g = addclips::make_place(0);
        raw_at(kids(g.get(), 0x104f).at(0), 0, "0x104f")->edit()[15] = '\x01';
        g->edit().back() = ptxtree::make_raw(-1, FADE_TAIL);
        return g;
    }();
    return *row;
}

// A copy of the fade row (its 0x104f, then its run) made in the tree's arena, with `ref` the
// 0x104f's run.
ptxtree::Part made_row(Tree& tree, const Block& row, BytesView ref) {
    const Block& form = *row.parts[0].block();
    ptxtree::Part copy = tree.made_block(row.btype, row.stored_size, row.ctype, 2);
    ptxtree::Part place = tree.made_block(form.btype, form.stored_size, form.ctype, 1);
    place.block()->edit().push_back(tree.made_raw(ref));
    ptxtree::Parts& list = copy.block()->edit();
    list.push_back(std::move(place));
    list.push_back(tree.made_raw(row.parts[1].raw()->data));
    return copy;
}

// The record of the fade, written and read back, or the last one of its kind where that was
// written for a fade alike in all but its anchor.
const Index::Made& made_record(Index& ix, const Fade& f) {
    std::optional<Index::Made>& last = ix.made[static_cast<unsigned>(f.kind) % ix.made.size()];
    if (last) {
        const Fade& g = last->fade;
        if (g.kind == f.kind && g.slope == f.slope && g.pre == f.pre && g.total == f.total && g.out == f.out && g.in == f.in)
            return *last;
    }
    Index::Made m;
    m.fade = f;
    m.size = record_into(m.body, f.kind, f.slope, f.pre, f.total, f.out, f.in);
    const std::optional<Record> back = read_record(BytesView(m.body.data(), m.size));
    const auto pre = static_cast<std::uint64_t>(f.pre), total = static_cast<std::uint64_t>(f.total);
    const Record meant{f.kind, f.slope, pre, total, f.out, f.kind == 2 ? Shape{0, 0} : f.in};
    need(back == meant, [&] { return "the record written for a " + kind_name(f.kind) + " does not read back"; });
    m.back = *back;
    return last.emplace(std::move(m));
}

}  // namespace

Index::Index(Tree& tree) : tree(&tree) {
    list = one_top(tree, 0x2630);
    count = raw_at(list, 0, "0x2630");
    bool form = count->data.size() == 4;
    for (std::size_t i = 1; form && i < list->parts.size(); ++i)
        form = list->parts[i].block() && list->parts[i].block()->ctype == 0x262f;
    need(form && common::le32(count->data, 0) == list->parts.size() - 1, "0x2630 is not a count and that many 0x262f");
    for (std::size_t i = 1; i < list->parts.size(); ++i) flist.push_back(read_record(fadesurvey::body(list->parts[i].block())));
    clips = addclips::read_clips(*one_top(tree, 0x262a));
    flen = file_lengths(tree);
    for (Block* lane : kids(one_top(tree, 0x1054), 0x1052)) lanes[blocks::pstr(raw_at(lane, 0, "0x1052")->data, 0).first].push_back(lane);
}

void add_fades(Tree& tree, BytesView track, const std::vector<Fade>& fades, Log& log) {
    Index ix(tree);
    add_fades(ix, track, fades, log);
}

void add_fades(Index& ix, BytesView track, const std::vector<Fade>& fades, Log& log) {
    const std::string t = text_r(track);
    Block* const list = ix.list;
    Raw* const count = ix.count;
    FadeList& flist = ix.flist;
    const std::uint32_t count_was = static_cast<std::uint32_t>(flist.size());
    std::uint32_t nfades = count_was;
    const std::vector<addclips::Clip>& clips = ix.clips;
    const std::vector<std::uint64_t>& flen = ix.flen;
    const auto named = ix.lanes.find(Bytes(track));
    const std::vector<Block*> lanes = named == ix.lanes.end() ? std::vector<Block*>{} : named->second;
    need(lanes.size() == 1 || lanes.size() == 2, cfmt("%zu lanes (0x1052) are named %s", lanes.size(), t.c_str()));

    // The fresh rows are made in the tree's arena from the fade row, its 0x104f's run written anew
    // for each in `ref`.
    Tree& tree = *ix.tree;
    const Block& row_form = fade_row();
    const ptxtree::Raw* const ref_form = raw_at(row_form.parts[0].block(), 0, "0x104f");
    Bytes ref(ref_form->data);
    char* const at = ref.data();

    Log out;
    out.texts = log.texts;
    out.lanes = static_cast<int>(lanes.size());
    out.added.reserve(2 * fades.size() * lanes.size());
    out.said.reserve(fades.size() * lanes.size());
    for (std::size_t li = 0; li < lanes.size(); ++li) {
        Block* lane = lanes[li];
        const std::string suffix = lanes.size() == 2 ? cfmt(" (lane %zu)", li + 1) : std::string();
        Order order(read_lane(*lane, track, clips, flist));
        need(std::any_of(order.rows.begin(), order.rows.end(), [](const Row& r) { return r.clip != nullptr; }),
             "track " + t + " holds no clip");
        const std::size_t rows_before = order.rows.size();
        order.rows.reserve(rows_before + fades.size());
        std::vector<ptxtree::Part> made;  // the fresh rows' blocks, by their number past the lane's own
        made.reserve(fades.size());
        for (const Fade& f : fades) {
            const std::size_t before = place_of(f, order, track, flen);
            // The record, or the last one of its kind where that was written for a fade alike.
            const Index::Made& m = made_record(ix, f);
            const BytesView body(m.body.data(), m.size);
            const Record& back = m.back;
            ptxtree::Part rec = tree.made_block(2, 0, 0x262f, 1);
            rec.block()->edit().push_back(tree.made_raw(body));
            Block* rec_blk = rec.block();
            list->edit().push_back(std::move(rec));
            flist.push_back(back);
            // The row: a copy of the fade row, its place and number set.
            for (int k = 0; k < 4; ++k) at[2 + k] = static_cast<char>((nfades >> (8 * k)) & 0xff);
            for (int k = 0; k < 8; ++k) at[7 + k] = static_cast<char>((static_cast<std::uint64_t>(f.anchor) >> (8 * k)) & 0xff);
            ptxtree::Part g = made_row(tree, row_form, ref);
            Row row;
            row.blk = g.block();
            row.what = 1;
            row.num = nfades;
            row.pos = f.anchor;
            row.fade = back;
            row.fresh = true;
            order.put_before(before, row);
            out.added.emplace_back(out.texts ? cfmt("0x262f fade %u: %s, %s, %lld before, %lld in all%s", nfades,
                                                    kind_name(f.kind).c_str(), slope_name(f.slope).c_str(), ll(f.pre),
                                                    ll(f.total), suffix.c_str())
                                              : std::string(),
                                   rec_blk);
            out.added.emplace_back(out.texts ? cfmt("0x1050 fade %u at %lld", nfades, ll(f.anchor)) : std::string(), g.block());
            out.said.push_back({static_cast<int>(li), f, nfades});
            made.push_back(std::move(g));
            ++nfades;
        }
        // The rows in their order; the lane's own row k is its part k + 1.
        std::vector<std::size_t> seq;
        seq.reserve(order.rows.size());
        for (std::size_t i = order.first; i != Order::NONE; i = order.next[i]) seq.push_back(i);
        check_clips(order.rows, seq);
        // The lane rebuilt: name and count, the rows in order, 01 00.
        ptxtree::Parts& was = lane->edit();
        ptxtree::Parts now;
        now.reserve(seq.size() + 2);
        now.push_back(ptxtree::make_raw(-1, mkstr(track) + p32(static_cast<std::int64_t>(seq.size()))));
        std::string listing;
        for (std::size_t k = 0; k < seq.size(); ++k) {
            const std::size_t i = seq[k];
            const Row& r = order.rows[i];
            if (i >= rows_before)
                now.emplace_back(std::move(made[i - rows_before]));
            else
                now.push_back(std::move(was[i + 1]));
            if (out.texts)
                listing += cfmt("%s%s%s %u at %lld", k ? "; " : "", r.fresh ? "+" : "", r.fade ? "fade" : "clip", r.num, ll(r.pos));
        }
        now.push_back(ptxtree::make_raw(-1, Bytes("\x01\x00", 2)));
        was = std::move(now);
        if (out.texts)
            out.changed.push_back(cfmt("0x1052 of %s%s: count %zu -> %zu: ", t.c_str(), suffix.c_str(), rows_before, seq.size()) +
                                  listing);
    }
    if (out.texts) out.changed.push_back(cfmt("0x2630 count %u -> %u", count_was, nfades));
    count->edit() = p32(nfades);
    // Each fade and lane adds a record of one block and a copy of the fade row.
    const long blocks_added = static_cast<long>(out.said.size()) * (1 + addclips::blocks_of(&row_form));
    out.blocks_added = static_cast<int>(blocks_added);
    log = std::move(out);
}

// ---- the tool -------------------------------------------------------------------------------------

namespace {

const char* const USAGE =
    "addfades: fades and crossfades on the clips of a track, by writing the session file\n"
    "\n"
    "  addfades IN.zud OUT.zud TRACK FADE [FADE ...] [--manifest FILE]\n"
    "\n"
    "FADE, every position and length in samples:\n"
    "  in@START+LENGTH[:SHAPE]       a fade in on the clip that starts at START\n"
    "  out@END-LENGTH[:SHAPE]        a fade out on the clip that ends at END\n"
    "  x@SPLICE-PRE+POST[:SHAPE]     a crossfade where one clip ends and the next starts, PRE\n"
    "                                samples before SPLICE and POST after it\n"
    "SHAPE is SLOPE[,OUT[,IN]]: SLOPE ep (equal power, the default) or eg (equal gain); OUT and\n"
    "IN each TYPE.VALUE (TYPE 0 a power curve, 1 the S curve; VALUE -32768 to 32767) or s (1.0);\n"
    "one field is both shapes, none is 0.0.\n"
    "\n"
    "IN is only read. Each fade becomes a record of the fade list (0x2630 > 0x262f) and a row\n"
    "beside its clip's row in each lane of the track; the clips stay as they are. Refused: a\n"
    "track or lane not taught, a place where no clip starts or ends, a fade longer than its clip,\n"
    "a crossfade whose clips do not touch or whose files hold too little beyond them, two fades\n"
    "on one edge, fades that leave nothing of a clip between them.\n"
    "NOT written: the selection (0x2016, a byte of each strip's 0x2015); the 0x2038 a strip gains\n"
    "with the second action on its track.\n";

// The checks of one run's fades against the records and the track's lanes of OUT.
void fade_checks(const std::vector<const Block*>& list, const std::vector<std::vector<fadesurvey::Row>>& all, bool readable,
                 const Log& log, std::vector<blocks::Check>& checks) {
    // The fade rows of each lane by their fade's number and place, sorted once for all the fades.
    using Key = std::pair<std::uint32_t, std::uint64_t>;
    std::vector<std::vector<Key>> rows_of(all.size());
    for (std::size_t li = 0; li < all.size(); ++li) {
        auto& keys = rows_of[li];
        keys.reserve(all[li].size());
        for (const auto& r : all[li])
            if (r.what == 1) keys.emplace_back(r.num, r.start);
        std::sort(keys.begin(), keys.end());
    }
    for (const Said& s : log.said) {
        const Fade& f = s.fade;
        bool ok = readable && s.number < list.size();
        if (ok) {
            // A record of one run is read where it lies, another's runs joined first.
            const Block* rec = list[s.number];
            Bytes joined;
            const BytesView body = rec->parts.size() == 1 && rec->parts[0].is_raw()
                                       ? BytesView(rec->parts[0].raw()->data)
                                       : BytesView(joined = fadesurvey::body(rec));
            const fadesurvey::Lengths e = fadesurvey::lengths(body);
            // The kind and slope open what follows the lengths.
            ok = e.pre && e.total && *e.pre == static_cast<clipsurvey::Wide>(f.pre) &&
                 *e.total == static_cast<clipsurvey::Wide>(f.total) && e.rest.size() >= 2 &&
                 e.rest[0] == static_cast<char>(f.kind) && e.rest[1] == static_cast<char>(f.slope);
        }
        if (ok) {
            int named = 0;
            if (static_cast<std::size_t>(s.lane) < all.size()) {
                const auto& keys = rows_of[static_cast<std::size_t>(s.lane)];
                const auto [lo, hi] = std::equal_range(keys.begin(), keys.end(), Key{s.number, static_cast<std::uint64_t>(f.anchor)});
                named = static_cast<int>(hi - lo);
            }
            ok = named == 1;
        }
        // Without the texts of a run, only a check that fails is kept: it is the one said.
        if (log.texts || !ok)
            checks.emplace_back(cfmt("OUT, read afresh: fade %u is a %s of %lld (%lld before its place) and one row of "
                                     "the lane names it at %lld",
                                     s.number, kind_name(f.kind).c_str(), ll(f.total), ll(f.pre), ll(f.anchor)),
                                ok);
    }
}

// The fade checks on OUT read afresh, one per fade written, for the runs on the tracks (their
// stored names) in turn.
void fade_checks(const Tree& tree2, const std::vector<std::pair<Bytes, const Log*>>& runs,
                 std::vector<blocks::Check>& checks) {
    // Only the records and lanes the fades name are decoded: the session's others are not these
    // runs', and decoding every one for each track would cost the whole session each time.
    std::vector<const Block*> list;
    std::unordered_map<Bytes, std::vector<const Block*>> named;  // each track's lanes, in file order
    for (const auto& run : runs) named.try_emplace(run.first);
    bool readable = true;
    try {
        list = fadesurvey::records(tree2);
        for (const Block* lists : clipsurvey::top(tree2, 0x1054))
            for (const Block* lane : kids(lists, 0x1052)) {
                for (const auto& p : lane->parts)
                    if (p.is_raw()) {
                        const auto n = named.find(Bytes(blocks::pstr(p.raw()->data, 0).first));
                        if (n != named.end()) n->second.push_back(lane);
                        break;
                    }
            }
    } catch (const std::exception&) {
        readable = false;
    }
    // Each track's lanes read and its fades checked, the tracks on threads of their own, each
    // track's rows gone once its checks are made; the checks gathered in the runs' order. Where
    // a track's lanes cannot be read, every run's checks are made again as unreadable.
    std::vector<std::vector<blocks::Check>> each(runs.size());
    std::atomic<bool> unread{false};
    if (readable)
        common::each_of(runs.size(), [&](std::size_t i) {
            std::vector<std::vector<fadesurvey::Row>> lanes;
            try {
                for (const Block* lane : named.at(runs[i].first)) lanes.push_back(fadesurvey::places_of(lane));
            } catch (const std::exception&) {
                unread = true;
                return;
            }
            fade_checks(list, lanes, true, *runs[i].second, each[i]);
        });
    if (!readable || unread)
        common::each_of(runs.size(), [&](std::size_t i) {
            each[i].clear();
            fade_checks(list, {}, false, *runs[i].second, each[i]);
        });
    std::size_t n = checks.size();
    for (const auto& c : each) n += c.size();
    checks.reserve(n);
    for (auto& c : each) std::move(c.begin(), c.end(), std::back_inserter(checks));
}

// The same for one run on the track.
void fade_checks(const Tree& tree2, BytesView track, const Log& log, std::vector<blocks::Check>& checks) {
    fade_checks(tree2, {{Bytes(track), &log}}, checks);
}

}  // namespace

int run(const std::vector<std::string>& argv, std::ostream& out, const std::function<void(const std::string&)>& written) {
    Log log;
    ptxtree::Loaded kept;
    tool_frame::Tool tool;
    tool.usage = USAGE;
    tool.positionals = 4;
    tool.more = true;
    tool.written = written;
    tool.edit = [&](tool_frame::In& in, const std::vector<std::string>& pos) {
        const std::string& track = pos[2];
        need(common::is_valid_utf8(track), "the track's name " + common::repr(track) + " is not UTF-8 text");
        std::vector<Fade> fades;
        for (std::size_t i = 3; i < pos.size(); ++i) fades.push_back(parse_fade(pos[i]));
        add_fades(*in.tree, track, fades, log);
        return std::make_pair(tool_frame::Added(log.added.begin(), log.added.end()), log.blocks_added);
    };
    tool.recheck = [&](const tool_frame::In&, const tool_frame::Back& back, const std::vector<std::string>& pos,
                       std::vector<blocks::Check>& checks) {
        fade_checks(*back.tree2, pos[2], log, checks);
        kept = {back.raw2, back.tree2};
    };
    tool.manifest = [&](const tool_frame::In& in, const tool_frame::Back& back, const std::vector<std::string>& pos) {
        std::vector<std::string> L{"sorvant: fades and crossfades on the clips of a track, by writing the file",
                                   "NOT opened in Pro Tools by this tool. Checked by re-parsing only.", ""};
        for (auto& l : tool_frame::source_lines(pos[0], in)) L.push_back(std::move(l));
        for (auto& l : tool_frame::written_lines(pos[1], back)) L.push_back(std::move(l));
        L.push_back("");
        L.push_back(cfmt("ASKED FOR, on track %s (%d lane(s))", common::repr_text(pos[2]).c_str(), log.lanes));
        for (const Said& s : log.said) {
            const Fade& f = s.fade;
            L.push_back(cfmt("  fade %-3u %-9s %s, %lld..%lld (%lld), place %lld; shapes out %d.%d in %d.%d%s", s.number,
                             kind_name(f.kind).c_str(), slope_name(f.slope).c_str(), ll(f.anchor - f.pre),
                             ll(f.anchor - f.pre + f.total), ll(f.total), ll(f.anchor), f.out.first, f.out.second, f.in.first,
                             f.in.second, log.lanes > 1 ? cfmt("  lane %d", s.lane + 1).c_str() : ""));
        }
        L.push_back("");
        L.push_back("ADDED");
        for (const auto& [label, blk] : log.added)
            L.push_back(cfmt("  %-60s at 0x%08llx in the written file", label.c_str(),
                             static_cast<unsigned long long>(back.place.at(blk))));
        L.push_back("");
        L.push_back("CHANGED IN PLACE");
        for (const auto& c : log.changed) L.push_back("  " + c);
        L.push_back("");
        L.push_back(
            "NOT WRITTEN: the selection (0x2016, a byte of each strip's 0x2015); the 0x2038 a strip gains with the "
            "second action on its track");
        return L;
    };
    const int status = tool_frame::run(tool, argv, out);
    if (status == 0 && kept.tree) ptxtree::keep(std::move(kept.raw), std::move(kept.tree));
    return status;
}

int main(const std::vector<std::string>& argv) { return run(argv, std::cout); }

void run_held(const std::vector<std::string>& argv, ptxtree::Held& s) {
    run_held(std::vector<std::vector<std::string>>{argv}, s);
}

void run_held(std::vector<std::vector<std::string>> runs, ptxtree::Held& s) {
    std::vector<Asked> asked;
    std::unordered_map<std::string, ShapeSpec> shapes;  // the shapes read, by their text
    for (const auto& argv : runs) {
        const std::optional<tool_frame::Args> args = tool_frame::parse_args(argv);
        need(args && args->pos.size() >= 4, "addfades: fewer than four words after the options");
        const std::vector<std::string>& pos = args->pos;
        need(common::is_valid_utf8(pos[2]), "the track's name " + common::repr(pos[2]) + " is not UTF-8 text");
        Asked r{pos[2], {}};
        for (std::size_t i = 3; i < pos.size(); ++i) r.fades.push_back(read_fade(pos[i], &shapes));
        asked.push_back(std::move(r));
    }
    // The words are read: they go before the session is edited and written anew.
    std::vector<std::vector<std::string>>().swap(runs);
    run_held(std::move(asked), s);
}

void run_held(std::vector<Asked> runs, ptxtree::Held& s) {
    struct Run {
        std::string track;
        std::vector<Fade> fades;
        Log log;
    };
    std::vector<Run> asked;
    asked.reserve(runs.size());
    for (Asked& a : runs) {
        need(common::is_valid_utf8(a.track), "the track's name " + common::repr(a.track) + " is not UTF-8 text");
        Run r{std::move(a.track), std::move(a.fades), {}};
        r.log.texts = false;  // no manifest is written of the held session's edits
        asked.push_back(std::move(r));
    }
    std::vector<Asked>().swap(runs);
    if (asked.empty()) return;
    Tree& tree = *s.tree;
    need(tree.index && tree.tail_ptr && !tree.big_endian,
         "the pointer or the offset index of IN is not usable (" + tree.index_error.value_or("None") + ")");
    need(blocks::index_round_trips(tree), "IN does not round-trip through the index model");
    const int blocks_in = tree.nblocks;
    int blocks_added = 0;
    std::vector<const Block*> added;
    {
        Index ix(tree);
        // The fade list takes one record a fade and lane: room for them all at once.
        std::size_t records = ix.flist.size();
        for (const Run& r : asked)
            if (const auto named = ix.lanes.find(r.track); named != ix.lanes.end())
                records += r.fades.size() * named->second.size();
        added.reserve(2 * (records - ix.flist.size()));
        ix.flist.reserve(records);
        for (Run& r : asked) {
            add_fades(ix, r.track, r.fades, r.log);
            blocks_added += r.log.blocks_added;
            for (const auto& [label, b] : r.log.added) added.push_back(b);
            // The checks read only what was said of each fade: the rest goes before the session
            // is written anew, when the old tree and the new are held at once.
            std::vector<Fade>().swap(r.fades);
            decltype(r.log.added)().swap(r.log.added);
            decltype(r.log.changed)().swap(r.log.changed);
        }
    }
    const ptxtree::Rewritten w = ptxtree::rewrite(s, nullptr, added);
    std::vector<blocks::Check> checks{
        {cfmt("blocks: %d in IN + %d added = %d in OUT", blocks_in, blocks_added, s.tree->nblocks),
         s.tree->nblocks == blocks_in + blocks_added},
        {"each added block starts where the plan put it", w.settled || w.copied || addclips::starts_at(*s.tree, w.at)}};
    std::vector<std::pair<Bytes, const Log*>> logs;
    for (const Run& r : asked) logs.emplace_back(Bytes(r.track), &r.log);
    fade_checks(*s.tree, logs, checks);
    for (const auto& [text, ok] : checks)
        if (!ok) need(false, "FAIL  " + text);
}

}  // namespace addfades
