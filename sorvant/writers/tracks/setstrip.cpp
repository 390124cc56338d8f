// The strip attribute writer.
#include "sorvant/writers/tracks/setstrip.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <iostream>
#include <stdexcept>

#include "common/files.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "container/blocks.hpp"
#include "sorvant/session/sessiontool.hpp"
#include "sorvant/writers/clips/setclips.hpp"

namespace setstrip {

using blocks::need;
using blocks::Refuse;
using common::cfmt;
using ptxtree::Block;
using ptxtree::Raw;
using setclips::raws;

// ---- colours -------------------------------------------------------------------------------------

std::pair<int, bool> nearest_color(const std::array<int, 3>& rgb) {
    // Squared distance over the three channels; a dist of -1 means nothing has been measured yet.
    // An exact match returns at once with true. Otherwise the strict < keeps the lower number on a
    // tie. The result is the palette index plus 1, the form color_stored takes.
    int best = 0;
    long long dist = -1;
    for (std::size_t k = 0; k < PALETTE.size(); ++k) {
        long long d = 0;
        for (std::size_t c = 0; c < 3; ++c) d += static_cast<long long>(rgb[c] - PALETTE[k][c]) * (rgb[c] - PALETTE[k][c]);
        if (d == 0) return {static_cast<int>(k) + 1, true};
        if (dist < 0 || d < dist) {
            dist = d;
            best = static_cast<int>(k) + 1;
        }
    }
    return {best, false};
}

// The 69 colors are three rows of 23, stored in steps of 24. Color 1 is stored as 25, 23 as 47, 24
// as 49 and 69 as 95; 48 and 72 are never produced. color_number is the inverse, so the two must
// change together.
int color_stored(int n) {
    need(n >= 1 && n <= 69, cfmt("a color is 1 to 69, not %d", n));
    return 24 * ((n - 1) / 23 + 1) + (n - 1) % 23 + 1;
}

// Undoes color_stored and refuses values that it cannot produce. 49 gives q 2, row 1, column 1 and
// so color 24; 48 gives column 0 and is refused.
std::optional<int> color_number(int v) {
    if (v == NO_COLOR) return std::nullopt;
    // C++ division rounds toward zero; the second branch rounds down instead, so -1 gives q -1,
    // row -2 and a refusal.
    const int q = v >= 0 ? v / 24 : -((-v + 23) / 24);
    const int r = q - 1, c = v - 24 * q;
    need(r >= 0 && r <= 2 && c >= 1 && c <= 23, cfmt("a color of %d is not one of the 69", v));
    return 23 * r + c;
}

// ---- places ----------------------------------------------------------------------------------------

namespace {

// A null run and a range that ends past the run are refused alike, so a file of another shape ends
// in a message naming the place, not in a read out of range.
void check_place(const Raw* raw, std::size_t off, std::size_t size, const std::string& what) {
    need(raw && off + size <= raw->data.size(), what + ": no such place");
}

// An unknown word counts as a programming error, not as a refusal of the file: parse_want lets
// through only words of HEIGHTS, and a caller that builds a Want itself must keep to them too.
const Height& height_of(std::string_view word) {
    for (const Height& h : HEIGHTS)
        if (h.word == word) return h;
    throw std::logic_error("no height " + std::string(word));
}

std::string flag(bool v) { return v ? "True" : "False"; }
std::string color_text(const std::optional<int>& c) { return c ? std::to_string(*c) : "None"; }

template <class T>
std::string list_text(const std::vector<T>& v, const std::function<std::string(const T&)>& f) {
    std::vector<std::string> s;
    for (const T& x : v) s.push_back(f(x));
    return "[" + common::join(s, ", ") + "]";
}
std::string ints(const std::vector<std::int64_t>& v) {
    return list_text<std::int64_t>(v, [](const std::int64_t& x) { return std::to_string(x); });
}

}  // namespace

// The range is checked once, here, and get and put rely on it afterwards. A Field keeps a pointer
// and an offset into a run, so the run must outlive it and the bytes ahead of its offset must keep
// their length.
Field::Field(Raw* raw, std::size_t off, std::size_t size, std::string what)
    : raw_(raw), off_(off), size_(size), what_(std::move(what)) {
    if (size != 1 && size != 2 && size != 4) throw std::logic_error("a field is 1, 2 or 4 bytes");
    check_place(raw, off, size, what_);
}

// Fields of 2 and 4 bytes are signed: ff ff reads as -1, and a caller that wants 65535 must mask
// with 0xffff, as state() does.
std::int64_t Field::get() const {
    const common::BytesView d = raw_->data;
    if (size_ == 1) return common::byte_at(d, off_);
    if (size_ == 2) return static_cast<std::int16_t>(common::le16(d, off_));
    return static_cast<std::int32_t>(common::le32(d, off_));
}

// The limits follow the signedness of get, so 65535 in two bytes throws and has to be given as -1.
// Bytes go out lowest first: 258 in two bytes becomes 02 01. The method can be const because it
// changes the run, not the Field.
void Field::put(std::int64_t v) const {
    const std::int64_t lo = size_ == 1 ? 0 : size_ == 2 ? -32768 : -2147483648LL;
    const std::int64_t hi = size_ == 1 ? 255 : size_ == 2 ? 32767 : 2147483647LL;
    if (v < lo || v > hi) throw std::logic_error(what_ + ": " + std::to_string(v) + " does not fit");
    const auto u = static_cast<std::uint32_t>(v);
    for (std::size_t k = 0; k < size_; ++k) raw_->edit()[off_ + k] = static_cast<char>(u >> (8 * k));
}

ByteField::ByteField(Raw* raw, std::size_t off, std::size_t size, std::string what)
    : raw_(raw), off_(off), size_(size), what_(std::move(what)) {
    check_place(raw, off, size, what_);
}

Bytes ByteField::get() const { return raw_->data.substr(off_, size_); }

// The length must match exactly, since any other would shift the bytes behind it and spoil the
// offsets that other fields hold in the same run.
void ByteField::put(BytesView d) const {
    if (d.size() != size_) throw std::logic_error(what_ + ": " + std::to_string(d.size()) + " bytes for " + std::to_string(size_));
    raw_->edit().replace(off_, size_, d);
}

// ---- Strips --------------------------------------------------------------------------------------

Strips::Strips(BytesView raw_in) {
    // Finds the places of every track before any byte is changed, and refuses a file whose blocks
    // have another shape. The places point into runs of the tree, so the tree is kept as a member
    // beside them. Hidden tracks are admitted because this writer can also show them again.
    sessiontool::Opened o = sessiontool::open_checked(raw_in, true);
    plain = std::move(o.plain);
    tree = std::move(o.tree);
    S = std::make_unique<trackrows::Small>(*tree, plain, trackrows::ReadSwitches{.hidden_ok = true});
    for (const auto& tr : S->tracks) names.push_back(tr.name);
    // Walks the name list from behind the four bytes at count_at; an entry is 6 bytes, the name
    // and 21 bytes more. head_q keeps the position just past each name. With count_at 10 and a
    // 3-byte name, p is 14, q is 23, the shown number lies at 41 and the next entry starts at 44.
    std::size_t p = S->count_at + 4;
    for (const Bytes& n : names) {
        const std::size_t q = p + 6 + n.size();
        head_q.push_back(q);
        p = q + 21;
    }
    // A 0x2589 is tied to its track by the u16 at the start of its first run, which is the track's
    // index from 0, and not by its position among the blocks. Hence the map.
    std::map<int, Block*> views;
    for (Block* b : S->k2589) {
        const auto rs = raws(*b);
        if (!rs.empty() && rs[0]->data.size() >= 2) views[blocks::u16(rs[0]->data, 0)] = b;
    }
    std::vector<Block*> b201f;
    for (Block* b : tree->top_blocks())
        if (b->ctype == 0x201f) b201f.push_back(b);
    // This block serves the whole session, unlike the places gathered per track below. 52 bytes
    // are what a 4-byte field at +48 needs.
    need(b201f.size() == 1 && !raws(*b201f[0]).empty() && raws(*b201f[0]).back()->data.size() >= 52,
         "no single 0x201f with a run of 52 bytes");
    sel201f.emplace(raws(*b201f[0]).back(), 48, 4, "0x201f +48");

    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string L = cfmt("track %zu ", i + 1) + sessiontool::quoted(names[i]);
        const std::size_t n = names[i].size();
        Block* strip = S->strips.at(i);
        need(!strip->parts.empty() && strip->parts[0].is_block() && strip->parts[0].block()->ctype == 0x261b,
             L + ": the strip does not start with 0x261b");
        Block* b261b = strip->parts[0].block();
        const auto k102d = blocks::kids(b261b, 0x102d);
        need(k102d.size() == 1 && raws(*k102d[0]).size() == 1 && raws(*k102d[0])[0]->data.size() == 7,
             L + ": no 0x102d with one 7-byte run");
        const auto r261b = raws(*b261b);
        need(r261b.size() >= 2 && r261b[0]->data.size() == 4 && r261b.back()->data.size() >= 26,
             L + ": 0x261b's own runs are not as taught");
        const auto k260d = blocks::kids(b261b, 0x260d);
        const auto e260d = k260d.empty() ? std::vector<Block*>{} : blocks::kids(k260d[0], 0x260e);
        need(!e260d.empty() && !raws(*e260d[0]).empty(), L + ": no 0x260d > 0x260e");
        // An empty vector stands for a missing or repeated parent, so the one check after it
        // covers that case and a missing child.
        const auto k4856 = blocks::kids(b261b, 0x4856);
        const auto e4856 = k4856.size() == 1 ? blocks::kids(k4856[0], 0x260e) : std::vector<Block*>{};
        need(!e4856.empty() && !raws(*e4856[0]).empty(), L + ": no 0x4856 > 0x260e");
        const auto k200b = blocks::kids(strip, 0x200b);
        const auto k200a = k200b.size() == 1 ? blocks::kids(k200b[0], 0x200a) : std::vector<Block*>{};
        need(!k200a.empty(), L + ": no 0x200b > 0x200a");
        Block* b200a = k200a[0];
        const auto r200a = raws(*b200a);
        need(!r200a.empty() && r200a[0]->data.size() == 2, L + ": 0x200a's first own run is not 2 bytes");
        const auto k2015 = blocks::kids(b200a, 0x2015);
        need(k2015.size() == 1, L + ": no single 0x2015");
        Block* b2015 = k2015[0];
        const auto r2015 = raws(*b2015);
        need(r2015.size() >= 3 && r2015[0]->data.size() >= 22 && r2015.back()->data.size() == 8,
             L + ": 0x2015's runs are not as taught");
        // The first run is 12 bytes with the comment's length at +8, then the comment, then 10
        // bytes. A comment of 5 bytes makes 27 in all and puts the height's double at 18 to 25.
        // The exact size is checked because that offset depends on the length.
        const std::size_t c = blocks::u32(r2015[0]->data, 8);
        need(r2015[0]->data.size() == 22 + c,
             cfmt("%s: 0x2015's first run is %zu bytes and holds a comment of %zu", L.c_str(), r2015[0]->data.size(), c));
        // The run wanted is the one directly after the 0x2104 block, so the search goes by
        // position among the parts. crun stays null when that block is the last part.
        Raw* crun = nullptr;
        int n2104 = 0;
        for (std::size_t k = 0; k < b2015->parts.size(); ++k)
            if (b2015->parts[k].is_block() && b2015->parts[k].block()->ctype == 0x2104) {
                ++n2104;
                crun = k + 1 < b2015->parts.size() ? b2015->parts[k + 1].raw() : nullptr;
            }
        need(n2104 == 1 && crun, L + ": no run after 0x2015's 0x2104");
        auto vit = views.find(static_cast<int>(i));
        need(vit != views.end(), L + ": no 0x2589 names it");
        // The sizes cover the fields taken from these runs below: the last one in crun ends at 18
        // + 2 = 20. With four runs or more, the last is never one of the first three.
        const auto rv = raws(*vit->second);
        need(rv.size() >= 4 && rv[0]->data.size() == 6 && rv.back()->data.size() == 8 && rv[1]->data.size() == 13 &&
                 rv[2]->data.size() == 34 && crun->data.size() >= 20,
             L + ": its 0x2589's runs are not as taught");
        Raw* first[2];
        Raw* last[2];
        Block* entries[2] = {S->set1.at(i), S->set2.at(i)};
        for (int k = 0; k < 2; ++k) {
            const auto re = raws(*entries[k]);
            // Two runs or more keep first and last apart. The first run's length is not tested
            // here; Field's own check refuses it if n + 24 falls outside.
            need(re.size() >= 2 && re.back()->data.size() == 11, L + ": a list entry's last run is not 11 bytes");
            first[k] = re.front();
            last[k] = re.back();
        }
        // Puts the track's label before the place, so a refusal tells which track and which copy
        // is meant.
        auto F = [&](Raw* r, std::size_t off, std::size_t size, const char* d) { return Field(r, off, size, L + d); };
        Places P;
        P.what = L;
        P.solo = {F(raws(*k102d[0])[0], 0, 1, " solo")};
        P.safe = {F(r200a[0], 0, 1, " solo safe")};
        // Five copies hold 1 for an active track, and P.inactive holds the opposite. That one is
        // counted 25 bytes back from the end of its run, which was checked to have at least 26.
        P.active = {F(last[0], 5, 1, " active (list entry)"), F(last[1], 5, 1, " active (list entry)"),
                    F(r261b[0], 3, 1, " active (0x261b)"), F(raws(*e260d[0])[0], 3, 1, " active (0x260d > 0x260e)"),
                    F(raws(*e4856[0])[0], 3, 1, " active (0x4856 > 0x260e)")};
        P.inactive = {F(r261b.back(), r261b.back()->data.size() - 25, 1, " inactive (0x261b)")};
        // These offsets depend on the length of the name, so they hold good only while the names
        // stay as read.
        P.number = {F(S->head, head_q[i] + 18, 1, " shown number (name list)"),
                    F(first[0], n + 24, 1, " shown number (list entry)"), F(first[1], n + 24, 1, " shown number (list entry)")};
        P.shown = {F(last[0], 4, 1, " shown (list entry)"), F(last[1], 4, 1, " shown (list entry)"),
                   F(r2015[0], 1, 1, " shown (0x2015)"), F(rv[0], 2, 1, " shown (0x2589)")};
        P.hiddenflag = {F(rv.back(), 0, 1, " hidden (0x2589)"), F(rv.back(), 2, 1, " hidden (0x2589)")};
        P.selected = {F(r2015.back(), 4, 1, " selected (0x2015)")};
        P.color = {F(last[0], 9, 2, " color (list entry)"), F(last[1], 9, 2, " color (list entry)"),
                   F(crun, 1, 2, " color (0x2015)")};
        P.h_px = {F(crun, 10, 2, " height (0x2015)"), F(rv[0], 4, 2, " height (0x2589)"), F(rv.back(), 6, 2, " height (0x2589 end)")};
        P.h_2 = {F(r2015[0], 6, 2, " height's second number")};
        // 13 + c lies behind the comment, so this place is right only while the comment keeps its
        // length. apply therefore writes heights before comments.
        P.h_d = {ByteField(r2015[0], 13 + c, 8, L + " height's double"),
                 ByteField(rv[2], 4, 8, L + " height's double (0x2589)")};
        P.comment_run = r2015[0];
        P.h_3 = {F(crun, 18, 2, " height's third number"), F(rv[1], 5, 2, " height's third number (0x2589)")};
        t.push_back(std::move(P));
    }
}

// Returns the one value that all the places share, and refuses when they differ or when it lies
// outside lo to hi; the message lists every value found. The list must not be empty, as v[0] is
// read without a test.
std::int64_t Strips::same(const std::vector<Field>& fields, std::int64_t lo, std::int64_t hi) const {
    std::vector<std::int64_t> v;
    for (const Field& f : fields) v.push_back(f.get());
    const bool one = std::all_of(v.begin(), v.end(), [&](std::int64_t x) { return x == v[0]; });
    need(one && v[0] >= lo && v[0] <= hi, fields[0].what() + ": its places hold " + ints(v));
    return v[0];
}

// Compares the copies of each attribute before giving one value for it, so apply starts only from
// a track whose places agree. P.h_2 and P.selected have a single place each and are not looked at
// here.
State Strips::state(std::size_t i) const {
    const Places& P = t.at(i);
    const std::int64_t act = same(P.active, 0, 1);
    need(P.inactive[0].get() == 1 - act, P.what + ": the two forms of the active flag disagree");
    const std::int64_t shown = same(P.shown, 0, 1);
    need(same(P.hiddenflag, 0, 1) == 1 - shown, P.what + ": the shown and hidden flags disagree");
    const std::int64_t num = same(P.number, 0, 255);
    // Number 0 is reserved for hidden tracks: a shown track with 0 is refused, and so is a hidden
    // one with any other number.
    need((num == 0) == (shown == 0),
         cfmt("%s: shown number %lld on a track that is %s", P.what.c_str(), static_cast<long long>(num),
              shown ? "shown" : "hidden"));
    std::vector<std::int64_t> cols;
    for (const Field& f : P.color) cols.push_back(f.get());
    need(std::all_of(cols.begin(), cols.end(), [&](std::int64_t x) { return x == cols[0]; }),
         P.what + ": its color places hold " + ints(cols));
    std::vector<std::int64_t> px, h3;
    std::vector<Bytes> hd;
    // get extends the sign of two bytes, so the mask brings the value back to 0 to 65535 before it
    // is compared with the table.
    for (const Field& f : P.h_px) px.push_back(f.get() & 0xffff);
    for (const Field& f : P.h_3) h3.push_back(f.get() & 0xffff);
    for (const ByteField& f : P.h_d) hd.push_back(f.get());
    auto all_same = [](const auto& v) { return std::all_of(v.begin(), v.end(), [&](const auto& x) { return x == v[0]; }); };
    need(all_same(px) && all_same(hd) && all_same(h3),
         P.what + ": the places of its height hold " + ints(px) + ", " +
             list_text<Bytes>(hd, [](const Bytes& b) { return common::repr_text(common::hex(b)); }) + ", " + ints(h3));
    // The pixel height alone picks the word; the doubles and the third numbers only have to agree
    // among themselves.
    auto h = std::find_if(HEIGHT_PX.begin(), HEIGHT_PX.end(), [&](const auto& e) { return e.first == px[0]; });
    need(h != HEIGHT_PX.end(),
         cfmt("%s: a height of %lld pixels is not one of the six taught", P.what.c_str(), static_cast<long long>(px[0])));
    State s;
    s.solo = same(P.solo, 0, 1) == 1;
    s.safe = same(P.safe, 0, 1) == 1;
    s.inactive = act == 0;
    s.hidden = shown == 0;
    s.color = color_number(static_cast<int>(cols[0]));
    s.height = std::string(h->second);
    const auto& run = P.comment_run->data;
    // The length is read from the run at each call, so this stays right after a comment has been
    // replaced.
    s.comment = common::utf8_lenient(BytesView(run).substr(12, blocks::u32(run, 8)));
    return s;
}

// Three passes in a fixed order: flags, color and height of the wants, then the comments, then the
// shown numbers of all tracks. Changes go into the tree only. A refusal part of the way through
// leaves it partly edited, so the object must then be dropped, as set_strips does by letting the
// exception pass.
std::vector<std::string> Strips::apply(const std::vector<Want>& wants) {
    std::vector<std::string> log;
    // Names are compared as bytes, and of two tracks with the same name the first is taken.
    auto index_of = [&](const Bytes& name) {
        auto it = std::find(names.begin(), names.end(), name);
        need(it != names.end(), "IN has no track named " + sessiontool::quoted(name));
        return static_cast<std::size_t>(it - names.begin());
    };
    for (const Want& w : wants) {
        const std::size_t i = index_of(w.name);
        const Places& P = t[i];
        const State was = state(i);
        auto put_all = [](const std::vector<Field>& fs, std::int64_t v) {
            for (const Field& f : fs) f.put(v);
        };
        // Logs one attribute and returns whether it needs writing. Solo and safe let that answer
        // decide the write; the other words test for a change themselves and log after their bytes
        // are put.
        auto record = [&](const char* word, bool already, const std::string& old, const std::string& now) {
            log.push_back(already ? cfmt("%s: %s already %s, nothing written", P.what.c_str(), word, now.c_str())
                                  : cfmt("%s: %s %s -> %s", P.what.c_str(), word, old.c_str(), now.c_str()));
            return !already;
        };
        const Words& x = w.words;
        if (x.solo && record("solo", was.solo == *x.solo, flag(was.solo), flag(*x.solo))) put_all(P.solo, *x.solo);
        if (x.safe && record("safe", was.safe == *x.safe, flag(was.safe), flag(*x.safe))) put_all(P.safe, *x.safe);
        if (x.inactive && was.inactive == *x.inactive) record("inactive", true, "", flag(*x.inactive));
        if (x.inactive && was.inactive != *x.inactive) {
            put_all(P.active, *x.inactive ? 0 : 1);
            put_all(P.inactive, *x.inactive ? 1 : 0);
            record("inactive", false, flag(was.inactive), flag(*x.inactive));
        }
        if (x.hidden && was.hidden == *x.hidden) record("hidden", true, "", flag(*x.hidden));
        if (x.hidden && was.hidden != *x.hidden) {
            put_all(P.shown, *x.hidden ? 0 : 1);
            put_all(P.hiddenflag, *x.hidden ? 1 : 0);
            // Hiding the selected track also gives up the selection. The session's field must hold
            // -1 beforehand and becomes 5, so a second track marked as selected and hidden in the
            // same call is refused. Showing a track leaves the selection alone.
            if (*x.hidden && P.selected[0].get() == 1) {
                const std::int64_t sel = sel201f->get();
                need(sel == -1, cfmt("%s is the selected track and 0x201f +48 holds %lld, not -1", P.what.c_str(),
                                     static_cast<long long>(sel)));
                P.selected[0].put(0);
                sel201f->put(5);
                log.push_back(P.what + ": it was the selected track: 0x2015's last run +4 1 -> 0 and 0x201f +48 -1 -> 5, "
                                       "as Pro Tools does [HI]");
            }
            record("hidden", false, flag(was.hidden), flag(*x.hidden));
        }
        if (x.color && was.color == *x.color) record("color", true, "", color_text(*x.color));
        // The outer optional says whether a color was asked for, the inner one whether it is a
        // number or none. Asking for none thus writes NO_COLOR, while an absent word writes
        // nothing.
        if (x.color && was.color != *x.color) {
            put_all(P.color, *x.color ? color_stored(**x.color) : NO_COLOR);
            record("color", false, color_text(was.color), color_text(*x.color));
        }
        if (x.height && was.height == *x.height) record("height", true, "", *x.height);
        if (x.height && was.height != *x.height) {
            const Height& h = height_of(*x.height);
            put_all(P.h_px, h.px);
            put_all(P.h_2, h.second);
            for (const ByteField& f : P.h_d) f.put(h.dbl);
            // Field takes signed 16-bit values, so a number from 32768 up is given as the negative
            // one with the same bits: 40000 becomes -25536.
            put_all(P.h_3, h.third >= 32768 ? h.third - 65536 : h.third);
            record("height", false, was.height, *x.height);
        }
    }
    // Comments wait until every height is written, because they change the length of a run in
    // which the height's double was located by the old length.
    for (const Want& w : wants) {
        if (!w.words.comment) continue;
        Raw* run = t[index_of(w.name)].comment_run;
        const std::size_t n = blocks::u32(run->data, 8);
        const Bytes& now = *w.words.comment;
        need(now.size() < 4096, cfmt("a comment of %zu bytes", now.size()));
        const Bytes old = run->data.substr(12, n);
        // Summed over all comments: 5 bytes replaced by 8 add 3. set_strips holds the file's
        // length against this sum.
        grew += static_cast<std::int64_t>(now.size()) - static_cast<std::int64_t>(n);
        // Length and text must change together. The first 8 bytes stay, then come the new u32, the
        // new text and the old tail from 12 + n on.
        run->edit() = run->data.substr(0, 8) + blocks::p32(static_cast<std::int64_t>(now.size())) + now + run->data.substr(12 + n);
        log.push_back(t[index_of(w.name)].what + ": comment " + sessiontool::quoted(old) + cfmt(" (%zu bytes) -> ", n) +
                      common::repr_text(common::utf8_lenient(now)) +
                      cfmt(" (%zu bytes): 0x2015's first run, the u32 at +8 and the bytes after it", now.size()));
    }
    // Shown tracks are numbered from 1 in track order and hidden ones get 0: with the second of
    // three hidden the result is 1, 0, 2. All tracks are renumbered, since hiding one lowers the
    // number of each shown track after it.
    std::int64_t count = 0;
    for (const Places& P : t) {
        const bool shown = P.shown[0].get() != 0;
        count += shown;
        need(count <= 255, "more than 255 shown tracks: a shown number is one byte");
        for (const Field& f : P.number) f.put(shown ? count : 0);
    }
    return log;
}

// ---- the step ------------------------------------------------------------------------------------

std::pair<Bytes, std::vector<std::string>> set_strips(BytesView raw_in, const std::vector<Want>& wants) {
    Strips s(raw_in);
    std::vector<std::string> log = s.apply(wants);
    ptxtree::Findings findings;
    Bytes out = s.tree->to_file_bytes(&findings);
    const auto moved = static_cast<std::int64_t>(out.size()) - static_cast<std::int64_t>(raw_in.size());
    // Comments are the only edits that change a length, so a file that moved by anything but their
    // sum is refused before it is returned.
    need(moved == s.grew, cfmt("the file's length moved by %lld, not the %lld of the comments", static_cast<long long>(moved),
                               static_cast<long long>(s.grew)));
    const Bytes plain2 = ptxtree::unscramble(out);
    // Once bytes have shifted, a count of differing bytes says little, so the output is parsed
    // again and must yield its pointer and index. Otherwise the count is logged, but not held
    // against an expected number.
    if (s.grew != 0) {
        ptxtree::Tree again(plain2);
        again.coverage();
        need(again.tail_ptr && again.index, "OUT's pointer or index does not parse (" + again.index_error.value_or("None") + ")");
        log.push_back(cfmt("the file is %lld byte(s) longer (comments); the sizes, the pointer and the index follow",
                           static_cast<long long>(s.grew)));
    } else {
        log.push_back(cfmt("%zu byte(s) of the unscrambled file differ between IN and OUT; size, the pointer and the index "
                           "are IN's",
                           sessiontool::differing(s.plain, plain2)));
    }
    return {std::move(out), std::move(log)};
}

// Uses the same constructor and state() as writing, so a single track whose places disagree
// refuses the whole file.
std::vector<Entry> read_strips(BytesView raw) {
    Strips s(raw);
    std::vector<Entry> out;
    for (std::size_t i = 0; i < s.S->tracks.size(); ++i) out.push_back(Entry{s.S->tracks[i].name, s.S->tracks[i].width, s.state(i)});
    return out;
}

// ---- the command line ----------------------------------------------------------------------------

Want parse_want(const std::string& a) {
    // The last '=' splits, so a track name may contain one: 'A=B=solo:on' is track 'A=B'.
    const std::size_t eq = a.rfind('=');
    if (eq == std::string::npos) throw std::invalid_argument("not TRACK=WORD:VALUE,...: " + common::repr_text(a));
    Want w{Bytes(a.substr(0, eq)), {}};
    const std::string spec = a.substr(eq + 1);
    std::vector<std::string> words;
    for (std::string_view v : WORDS) words.emplace_back(v);
    std::vector<std::string> heights;
    for (const Height& h : HEIGHTS) heights.emplace_back(h.word);
    std::vector<std::string> seen;
    // min turns find's npos into the end of the spec, so the last item is cut like the others. An
    // empty spec or a trailing comma yields an empty item, which has no colon and is refused.
    for (std::size_t i = 0;;) {
        const std::size_t e = std::min(spec.find(',', i), spec.size());
        const std::string item = spec.substr(i, e - i);
        const std::size_t colon = item.find(':');
        const std::string word = item.substr(0, colon);
        if (colon == std::string::npos || std::find(words.begin(), words.end(), word) == words.end() ||
            std::find(seen.begin(), seen.end(), word) != seen.end())
            throw std::invalid_argument("not one of " + common::join(words, ", ") + ", or given twice: " + common::repr_text(item));
        seen.push_back(word);
        const std::string value = item.substr(colon + 1);
        if (word == "color") {
            const bool digits = !value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
            const std::size_t nz = value.find_first_not_of('0');
            // Leading zeros are dropped, so 007 is 7, and more than two remaining digits become
            // 999, which is out of range. stoi thus sees two digits at most and cannot overflow.
            const int n = !digits ? 0 : nz == std::string::npos ? 0 : value.size() - nz > 2 ? 999 : std::stoi(value.substr(nz));
            if (value == "none")
                w.words.color = std::optional<int>();
            else if (digits && n >= 1 && n <= 69)
                w.words.color = n;
            else
                throw std::invalid_argument("a color is 1 to 69 or none: " + common::repr_text(item));
        } else if (word == "height") {
            if (std::find(heights.begin(), heights.end(), value) == heights.end())
                throw std::invalid_argument("a height is one of " + common::join(heights, ", ") + ": " + common::repr_text(item));
            w.words.height = value;
        } else {
            if (value != "on" && value != "off") throw std::invalid_argument("not on or off: " + common::repr_text(item));
            std::optional<bool>& f = word == "solo" ? w.words.solo : word == "safe" ? w.words.safe
                                                                  : word == "inactive" ? w.words.inactive : w.words.hidden;
            f = value == "on";
        }
        if (e == spec.size()) break;
        i = e + 1;
    }
    return w;
}

// Shared by --read and the read-back after writing, so both print alike. i counts from 0 and is
// printed from 1.
std::string line(std::size_t i, BytesView name, int width, const State& s) {
    std::string l = cfmt("  track %zu ", i + 1) + sessiontool::quoted(name) + ", " + (width == 2 ? "stereo" : "mono") + ": " +
                    (s.solo ? "SOLO " : "") + (s.safe ? "SOLO SAFE " : "") + (s.inactive ? "INACTIVE " : "active ") +
                    (s.hidden ? "HIDDEN" : "shown") + ", color " + (s.color ? std::to_string(*s.color) : std::string("none")) + ", height " + s.height;
    if (!s.comment.empty()) l += ", comment " + common::repr_text(s.comment);
    return l;
}

namespace {

const char* USAGE =
    "setstrip: solo, solo safe, inactive, hidden, color, height and comment of audio tracks, set by\n"
    "writing the session file\n"
    "\n"
    "  setstrip IN.zud OUT.zud TRACK=WORD:VALUE[,WORD:VALUE...] [...] [--manifest FILE]\n"
    "  setstrip IN.zud OUT.zud [TRACK=WORD:VALUE,...] --comment TRACK=TEXT [...] [--manifest FILE]\n"
    "  setstrip --read IN.zud\n"
    "\n"
    "WORD:VALUE is solo, safe, inactive or hidden with on or off; color with 1 to 69 or none;\n"
    "height with micro, mini, small, medium, large or jumbo.\n";

}  // namespace

int main(const std::vector<std::string>& argv) {
    // Looked for before anything else, past the program name. It wins wherever it stands, and
    // arguments other than the file after it are ignored.
    if (auto r = std::find(argv.begin() + (argv.empty() ? 0 : 1), argv.end(), "--read"); r != argv.end()) {
        if (r + 1 == argv.end()) {
            std::cout << USAGE;
            return 2;
        }
        try {
            const std::vector<Entry> got = read_strips(common::read_file(*(r + 1)));
            for (std::size_t i = 0; i < got.size(); ++i) std::cout << line(i, got[i].name, got[i].width, got[i].state) << "\n";
            return 0;
        } catch (const Refuse& e) {
            std::cout << "REFUSED: " << e.what() << "\n";
            return 1;
        }
    }
    auto args = sessiontool::command_args(argv);
    if (!args) {
        std::cout << USAGE;
        return 2;
    }
    // Comments are split here and not by parse_want, because their text may hold commas, colons
    // and '='. The first '=' splits, so 'Dry=a=b' puts 'a=b' on Dry; without any '=' the text is
    // empty.
    std::vector<Want> comments;
    for (std::size_t k = 1; k < argv.size(); ++k) {
        if (argv[k] != "--comment") continue;
        if (k + 1 == argv.size() || argv[k + 1].rfind("--", 0) == 0) {
            std::cout << USAGE;
            return 2;
        }
        const std::string& v = argv[++k];
        const std::size_t eq = v.find('=');
        Want w{Bytes(v.substr(0, eq)), {}};
        w.words.comment = eq == std::string::npos ? std::string() : v.substr(eq + 1);
        comments.push_back(std::move(w));
        // If the value was also counted as a positional argument, it would be taken for a path or
        // a TRACK=WORD:VALUE, so it is removed.
        if (auto p = std::find(args->pos.begin(), args->pos.end(), v); p != args->pos.end()) args->pos.erase(p);
    }
    const std::vector<std::string>& pos = args->pos;
    if (pos.size() < 2 || (pos.size() == 2 && comments.empty())) {
        std::cout << USAGE;
        return 2;
    }
    const std::string in = pos[0], out = pos[1];
    if (sessiontool::refused_over_input(in, out, args->manifest)) return 2;
    std::vector<Want> wants;
    try {
        for (std::size_t k = 2; k < pos.size(); ++k) wants.push_back(parse_want(pos[k]));
    } catch (const std::invalid_argument& e) {
        std::cout << e.what() << "\n";
        return 2;
    }
    wants.insert(wants.end(), comments.begin(), comments.end());
    // Filled by the second callback and printed below, so the account shows what reading OUT gave
    // and not what was asked for.
    std::vector<Entry> back;
    auto edited = sessiontool::edit_file(
        "sorvant spike, sixteenth rung: solo, solo safe, inactive, hidden and color set by writing the file", in, out,
        [&](const Bytes& raw) { return set_strips(raw, wants); }, [&](const Bytes& b) { back = read_strips(b); });
    // Status 1 stands for an edit that was not made, 2 for a wrong command line.
    if (!edited) return 1;
    std::vector<std::string>& m = *edited;
    m.push_back("");
    m.push_back("OUT, read back from disk by the same reading:");
    for (std::size_t i = 0; i < back.size(); ++i) m.push_back(line(i, back[i].name, back[i].width, back[i].state));
    sessiontool::print_account(m, args->manifest);
    return 0;
}

}  // namespace setstrip
