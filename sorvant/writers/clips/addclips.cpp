/*
 * Adds clips that are parts of one audio file to a Pro Tools session tree and, where positions are
 * given, puts them on a lane of a track. add_parts makes the edit: it finds or imports the file,
 * inserts clip entries in the byte order of their names, renumbers the lane rows, which refer to
 * clips by place in the list, and rebuilds the lane by start. main does this once, from IN to OUT
 * with a manifest. run_held works on a session in memory, where a Kept can carry the clip list,
 * the rows' numbers and the id index between runs and Kept::write checks a whole batch after one
 * write.
 */
#include "sorvant/writers/clips/addclips.hpp"
#include "container/blocks_names.hpp"
#include "sorvant/files/volpath.hpp"

#include <string.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <charconv>
#include <cmath>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <iterator>
#include <limits>
#include <unordered_map>

#include "common/digest.hpp"
#include "common/parallel.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "sorvant/session/templatelib.hpp"
#include "sorvant/writers/clips/addclip2.hpp"
#include "sorvant/writers/clips/addclip_template.hpp"
#include "sorvant/writers/clips/addclips_template.hpp"
#include "sorvant/session/clipsurvey.hpp"
#include "sorvant/writers/clips/setelastic.hpp"

namespace addclips {

using namespace blocks::names;

namespace {

// A name decoded from UTF-8 (bad sequences replaced), in quoted form.
std::string text_r(BytesView name) { return common::repr_text(common::utf8_lenient(name)); }

// need() for the loops over every clip and row: the sentence is made only on a refusal.
inline void check(bool cond, const char* why) {
    if (!cond) throw Refuse(why);
}
// raw_at(b, 0, what) without making its sentence unless it refuses.
inline Raw* first_raw(const Block* b, const char* what) {
    if (!b->parts.empty() && b->parts[0].is_raw()) return b->parts[0].raw();
    return raw_at(b, 0, what);
}
// kids(b, ctype).at(0) without listing them: the first, or the same fault where there is none.
inline Block* first_kid(const Block* b, int ctype) {
    for (const ptxtree::Part& p : b->parts)
        if (Block* k = p.block(); k && k->ctype == ctype) return k;
    // Reached when no child matched, so the list is empty and at(0) throws std::out_of_range. The
    // read-back functions catch that type and turn it into a failed check.
    return blocks::kids(b, ctype).at(0);
}

// An empty text is not a number, so "START+" without a length is refused, and so is a signed one.
bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A run of digits as a number; more than 64 bits is refused, never wrapped.
std::int64_t number(std::string_view digits, const std::string& part) {
    // The callers have passed the text through all_digits first, so the one way to fail here is a
    // value above 9223372036854775807.
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (ec != std::errc() || end != digits.data() + digits.size())
        throw Refuse("a PART holds a number beyond 64 bits: " + common::repr_text(part));
    return v;
}

// A decimal number: optional sign, digits with an optional fraction, optional exponent.
std::optional<double> decimal(std::string_view s) {
    s = common::strip_space(s);
    // The form is walked by hand before from_chars converts it, because from_chars also takes
    // words such as inf and nan and stops without complaint at trailing text. ".5", "5." and "1e3"
    // pass; ".", "1e" and "0x10" give nullopt.
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t int0 = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    bool digits = i > int0;
    if (i < s.size() && s[i] == '.') {
        const std::size_t f0 = ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        digits = digits || i > f0;
    }
    if (!digits) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        const std::size_t e0 = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == e0) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    // from_chars takes a minus but not a plus, so a leading plus is cut off. s[0] exists here,
    // since at least one digit was found.
    std::string_view body = s[0] == '+' ? s.substr(1) : s;
    double v = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
    // An exponent beyond the range of a double, such as 1e999, comes back from from_chars as an
    // error and ends as nullopt too.
    if (ec != std::errc() || end != body.data() + body.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Cuts s at the first sep: (before, after, found), views of s.
std::tuple<std::string_view, std::string_view, bool> cut(std::string_view s, char sep) {
    // The third value tells "a@" from "a": both give an empty second text, but the separator was
    // found in the first alone. The views point into the caller's text, which has to outlive them.
    const std::size_t i = s.find(sep);
    if (i == std::string_view::npos) return {s, {}, false};
    return {s.substr(0, i), s.substr(i + 1), true};
}

}  // namespace

// ---- helpers the clip tools share -------------------------------------------------------

// The number of occurrences that do not overlap, counted from the start.
std::vector<std::vector<std::size_t>> ids_placed(BytesView plain, const std::vector<std::pair<std::int64_t, std::size_t>>& spans,
                                                 const std::vector<Bytes>& ids, const std::vector<bool>& held_before) {
    // Looks for the ids near the written blocks instead of through the whole session. reach is the
    // longest id's length less one: a 16-byte id can start up to 15 bytes before a span and still
    // touch it, so widening a span by that much on both sides catches an id that straddles its
    // edge.
    std::size_t reach = 0;
    for (const Bytes& v : ids) reach = std::max(reach, v.size());
    reach = reach ? reach - 1 : 0;
    // The spans widened by what an id across their edges takes, those that meet joined.
    std::vector<std::pair<std::size_t, std::size_t>> windows;
    for (const auto& [from, n] : spans) {
        const std::size_t b = from < 0 ? 0 : static_cast<std::size_t>(from);
        // A span starting past the bytes is dropped before the subtraction below, and hi is cut to
        // the size, so a window stays within plain.
        if (b > plain.size()) continue;
        const std::size_t lo = b > reach ? b - reach : 0;
        const std::size_t hi = std::min(plain.size(), b + n + reach);
        windows.emplace_back(lo, hi);
    }
    // The spans come in runs in the order of their place, most often one or two.
    if (const auto mid = std::is_sorted_until(windows.begin(), windows.end()); mid != windows.end()) {
        // mid is where the order first breaks. If the rest is sorted in itself, one merge puts the
        // two runs together; a third run or more calls for a full sort.
        if (std::is_sorted(mid, windows.end())) std::inplace_merge(windows.begin(), mid, windows.end());
        else std::sort(windows.begin(), windows.end());
    }
    std::vector<std::pair<std::size_t, std::size_t>> joined;
    // Windows that overlap or touch become one, so a place lying in two of them is searched once:
    // (0, 50) and (40, 90) give (0, 90).
    for (const auto& wnd : windows) {
        if (!joined.empty() && wnd.first <= joined.back().second) joined.back().second = std::max(joined.back().second, wnd.second);
        else joined.push_back(wnd);
    }
    // One window a span: let go before the search, where this holds the most.
    std::vector<std::pair<std::size_t, std::size_t>>().swap(windows);
    // The windows searched where they lie, in one search: a start is one where its id lies
    // within one window.
    std::vector<std::vector<std::size_t>> at = occurrences(plain, joined, ids);
    // An id the session held before stands for a place of its own, past the end.
    for (std::size_t k = 0; k < ids.size(); ++k)
        if (k < held_before.size() && held_before[k]) at[k].push_back(plain.size() + k * (reach + 1));
    // at[k] holds the places of ids[k] in rising order. The place made up for an id held before
    // lies at or past the end of plain, so apart counts it as one occurrence more: a GUID found
    // twice in the new blocks and held before counts three, and ids_apart then fails.
    return at;
}

std::size_t apart(const std::vector<std::size_t>& at, std::size_t len) {
    // The places must be in rising order. The count is greedy from the first: with length 16,
    // places 0, 8 and 16 give 2, because 8 lies inside the occurrence at 0 and 16 starts where
    // that one ends.
    std::size_t n = 0, next = 0;
    for (std::size_t i : at)
        if (i >= next) {
            ++n;
            next = i + len;
        }
    return n;
}

// The places of the added blocks, checked against a tree parsed afresh: each is a block's start.
bool starts_at(const Tree& t2, const std::vector<std::int64_t>& at) {
    // Walks the tree with a stack of its own, so deep nesting costs no call depth, and sorts the
    // starts so that each asked place is one binary search. An empty list of places passes.
    std::vector<std::int64_t> starts;
    std::vector<const Block*> todo;
    for (const auto& p : t2.parts)
        if (p.is_block()) todo.push_back(p.block());
    while (!todo.empty()) {
        const Block* b = todo.back();
        todo.pop_back();
        starts.push_back(b->pos);
        for (const auto& p : b->parts)
            if (p.is_block()) todo.push_back(p.block());
    }
    std::sort(starts.begin(), starts.end());
    return std::all_of(at.begin(), at.end(), [&](std::int64_t x) { return std::binary_search(starts.begin(), starts.end(), x); });
}

// Pads a text with blanks on the right to n characters.
std::string pad(const std::string& s, std::size_t n) {
    // Counts code points, not bytes, so a name with accented letters still fills its column. A
    // text already wide enough comes back uncut.
    const std::size_t k = common::code_point_count(s);
    return k >= n ? s : s + std::string(n - k, ' ');
}

// IN and OUT are one file: by their spelling (letter case, "." and ".." aside), or through a
// link or another name of the same file.
bool same_file(const std::string& in, const std::string& out) {
    namespace fs = std::filesystem;
    // The comparison by spelling comes first, as it also works for an OUT that does not exist yet.
    // It folds letter case whatever the file system does, so A.zud and a.zud count as one file and
    // the caller refuses to write.
    std::error_code ec;
    const auto a = fs::absolute(in, ec).lexically_normal().string();
    const auto b = fs::absolute(out, ec).lexically_normal().string();
    if (common::unicode_lower(a) == common::unicode_lower(b)) return true;
    // equivalent compares the files themselves and needs both to exist, hence the exists test
    // before it. It catches a hard link, which no comparison of paths can show.
    if (fs::exists(out, ec) && fs::equivalent(in, out, ec)) return true;
    // Resolves links in the part of each path that exists. This covers an OUT not yet made inside
    // a folder that is a link to IN's folder.
    const auto ca = fs::weakly_canonical(in, ec);
    if (ec) return false;
    const auto cb = fs::weakly_canonical(out, ec);
    return !ec && common::unicode_lower(ca.string()) == common::unicode_lower(cb.string());
}

std::vector<std::string> asked_lines(const std::vector<PartSpec>& parts, const std::string& unit) {
    std::vector<std::string> m;
    for (const auto& p : parts) {
        std::string where;
        if (p.positions.empty()) {
            where = ", in the clip list only";
        } else {
            where = ", at ";
            for (std::size_t k = 0; k < p.positions.size(); ++k)
                where += cfmt("%s%lld", k ? ", " : "", static_cast<long long>(p.positions[k]));
        }
        m.push_back("  " + pad(text_r(p.name), 24) + " " + unit +
                    cfmt(" %lld to %lld of the file (%lld long)", static_cast<long long>(p.start),
                         static_cast<long long>(p.start + p.length), static_cast<long long>(p.length)) + where);
    }
    return m;
}

// Without a value in first, as when the session held the audio file already, the five lines on the
// file and its whole-file clip are left out and the ids of the new parts stand alone.
std::vector<std::string> invented_lines(const std::optional<addclip::Invented>& first, const std::vector<Clip>& new_clips,
                                        const std::string& whole) {
    std::vector<std::string> m{"FROM THE WAV, OR INVENTED (Pro Tools would have drawn the invented ones itself)"};
    if (first) {
        const addclip::Invented& v = *first;
        m.push_back("  file id      " + common::hex(v.file_id) + "  " + v.file_id_from);
        m.push_back("  UMID         " + common::hex(v.umid) + "  " + v.umid_from);
        m.push_back("  file GUID    " + common::hex(v.file_guid) + "  INVENTED (version 4, from a hash)");
        m.push_back("  clip GUID    " + common::hex(v.clip_guid) + "  INVENTED, " + whole);
        m.push_back("  clip save id " + common::hex(v.save_id) + "  INVENTED, " + whole);
    }
    for (const auto& c : new_clips) {
        m.push_back("  clip GUID    " + common::hex(c.guid) + "  INVENTED, of " + text_r(c.name));
        m.push_back("  clip save id " + common::hex(c.sync) + "  INVENTED, of " + text_r(c.name) +
                    " (Pro Tools re-draws it on every save)");
    }
    return m;
}

// ---- clip header values -------------------------------------------------------------------

int width(std::uint64_t v) {
    // The number of bytes v needs, with 0 for zero: 255 takes 1, 256 takes 2 and 30011 takes 2.
    // mk_point writes a value of width 0 as no bytes at all.
    int n = 0;
    while (v) {
        ++n;
        v >>= 8;
    }
    return n;
}

Point read_point(BytesView r, std::size_t q) {
    // Reads what follows a clip's name: five head bytes, four little-endian values, then the sync
    // bytes. The widths of the values sit in half bytes of the head: the upper halves of bytes 1,
    // 2 and 3, then the lower half of byte 3. A head of 00 20 20 22 08 means four values of two
    // bytes and eight sync bytes, so end is q + 21.
    check(q + 5 <= r.size(), "a 0x2628 ends inside the five bytes after its name");
    Point pt;
    pt.head = Bytes(r.substr(q, 5));
    // The byte is taken as unsigned before it is shifted, since a plain char of 0x80 or more may
    // be negative and would give a wrong width.
    const auto h = [&](int i) { return static_cast<std::uint8_t>(pt.head[static_cast<std::size_t>(i)]); };
    const int widths[4] = {h(1) >> 4, h(2) >> 4, h(3) >> 4, h(3) & 15};
    std::size_t p = q + 5;
    for (int n : widths) {
        check(p + static_cast<std::size_t>(n) <= r.size(), "a 0x2628 ends inside its values");
        std::uint64_t v = 0;
        // Goes from the last byte down, as the lowest byte is stored first. A half byte can claim
        // up to 15 bytes of width, more than the 64 bits of v, which is why the bytes past the
        // eighth must be zero.
        for (int i = n - 1; i >= 0; --i) {
            const auto b = static_cast<std::uint8_t>(r[p + static_cast<std::size_t>(i)]);
            // A value wider than 8 bytes is read only while its high bytes are zero.
            check(i < 8 || b == 0, "a 0x2628 holds a value wider than 8 bytes: not taught");
            if (i < 8) v = (v << 8) | b;
        }
        pt.values.push_back(v);
        p += static_cast<std::size_t>(n);
    }
    // Byte 4 of the head is the length of the sync part: mk_point writes 8 there, and whole-file
    // clips carry 0.
    check(p + h(4) <= r.size(), "a 0x2628 ends inside its sync point");
    pt.sync = Bytes(r.substr(p, h(4)));
    // end is the first byte after the sync part. part_template measures from it the fixed 55 bytes
    // that close the run.
    pt.end = p + h(4);
    return pt;
}

// The inverse of read_point for a clip with the sync bytes NO_SYNC. A 64-bit value needs at most 8
// bytes, so each width fits in its half byte: 8 * 16 is 128, and two widths of 8 in one byte give
// 136.
Bytes mk_point(bool autoclip, std::uint64_t offset, std::uint64_t length, std::uint64_t start, std::uint64_t user) {
    const std::uint64_t values[4] = {offset, length, start, user};
    // Offset, start and user may be zero and then take no bytes; a length of zero is refused.
    need(width(length) >= 1, "a value after a clip's name does not fit");
    Bytes out;
    out += static_cast<char>(autoclip ? 1 : 0);
    out += static_cast<char>(width(offset) * 16);
    out += static_cast<char>(width(length) * 16);
    out += static_cast<char>(width(start) * 16 + width(user));
    out += '\x08';
    for (std::uint64_t v : values)
        for (int i = 0; i < width(v); ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
    return out + NO_SYNC;
}

// ---- clip records ---------------------------------------------------------------------------

namespace {

// Fills a Clip from its 0x2629 entry: the name, the values and the GUID from the 0x2628 inside it,
// and the file number from the run that follows. A null entry or one of another type is refused,
// so read_clips may hand over whatever the list holds after its count.
Clip read_clip(const Block* e) {
    check(e && e->ctype == 0x2629, "0x262a holds something other than 0x2629 after its count");
    const Block* h = !e->parts.empty() ? e->parts[0].block() : nullptr;
    check(h && h->ctype == 0x2628, "a 0x2629 does not start with 0x2628");
    const auto& r = first_raw(h, "0x2628")->data;
    Clip c;
    // The clip points back at its entry in the tree and is good only as long as that block lives.
    // Kept and ClipList compare these pointers to tell kept entries from new ones.
    c.blk = const_cast<Block*>(e);
    std::size_t q;
    std::tie(c.name, q) = pstr(r, 0);
    Point pt = read_point(r, q);
    c.head = std::move(pt.head);
    c.offset = pt.values[0];
    c.length = pt.values[1];
    c.start = pt.values[2];
    c.user = pt.values[3];
    c.sync = std::move(pt.sync);
    c.guid = r.size() >= 16 ? r.substr(r.size() - 16) : r;
    const auto maps = blocks::kids(h, 0x2636);
    if (!maps.empty()) {
        // With a 0x2636 inside, the 0x2628 may go on in a further run after it. The GUID is then
        // the last 16 bytes of that closing run, so the one taken from the first run is replaced.
        if (h->parts.back().is_raw()) {
            const auto& last = h->parts.back().raw()->data;
            c.guid = last.size() >= 16 ? last.substr(last.size() - 16) : last;
        }
        if (auto m = setelastic::read_map(*maps[0])) {
            const auto& nodes = m->second;
            // played is the distance from the first node to the last, and the nodes between are
            // kept relative to the first. Nodes at 1000, 1400 and 2000 give a played length of
            // 1000 and one inner node at 400.
            c.played = nodes.back().first - nodes.front().first;
            for (std::size_t k = 1; k + 1 < nodes.size(); ++k)
                c.inner.emplace_back(nodes[k].first - nodes.front().first, nodes[k].second);
        } else {
            // Marks a map that could not be read. It differs from an unset played, which means no
            // map at all, and add_parts refuses a lane that holds such a clip.
            c.played = -1;
        }
    }
    // The file number is left unset where this run is missing or shorter than four bytes. Such a
    // clip then matches no file when it is compared with a number.
    if (e->parts.size() > 1 && e->parts[1].is_raw() && e->parts[1].raw()->data.size() >= 4)
        c.fileno = common::le32(e->parts[1].raw()->data, 0);
    return c;
}

}  // namespace

std::vector<Clip> read_clips(const Block& b262a) {
    // Part 0 of the list is its count, so the clip with number n is part n + 1. Insertions and
    // look-ups elsewhere in this code use the same shift by one.
    std::vector<Clip> out;
    for (std::size_t i = 1; i < b262a.parts.size(); ++i) out.push_back(read_clip(b262a.parts[i].block()));
    return out;
}

ClipList::ClipList(std::vector<Clip> clips)
    : store_(std::move(clips)), order_(store_.size()), number_(store_.size()), blocks_(store_.size()) {
    // store_ keeps the clips where they were first put, order_[n] is the store index of the list's
    // n-th clip, and number_ is the reverse of order_. blocks_[n] repeats the entry's block by
    // list place, so it can be compared without going through order_.
    for (std::size_t i = 0; i < store_.size(); ++i) {
        order_[i] = number_[i] = static_cast<std::uint32_t>(i);
        blocks_[i] = store_[i].blk;
    }
}

bool ClipList::holds(const Clip* c) const {
    // std::less gives a total order even for pointers into unrelated objects, where the plain < is
    // unspecified. That matters because new clips, which lie outside the store, are asked about
    // too.
    const std::less<const Clip*> before;
    return !before(c, store_.data()) && before(c, store_.data() + store_.size());
}

void ClipList::put(std::vector<std::pair<std::size_t, Clip>> in) {
    if (in.empty()) return;
    // The places are those in the finished list and must rise. Numbers before the first one do not
    // change, so renumbering starts there. Pushing onto the store may move it, so Clip pointers
    // taken before this call must not be used after it.
    const std::size_t first = in.front().first;
    number_.resize(store_.size() + in.size());
    // Putting (1, B) and (3, D) into A C E works one after the other because each place already
    // counts the clips put in before it. order_ goes from 0 1 2 to 0 3 1 2 and then to 0 3 1 4 2,
    // which reads A B C D E.
    if (in.size() <= 8) {
        // A few put in where they go, the order after each moved up in one move.
        for (auto& [at, c] : in) {
            order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint32_t>(store_.size()));
            blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(at), c.blk);
            store_.push_back(std::move(c));
        }
        for (std::size_t n = first; n < order_.size(); ++n) number_[order_[n]] = static_cast<std::uint32_t>(n);
        return;
    }
    // With more clips the order is built anew in one merge, so the cost does not grow with the
    // number of clips times the length of the list.
    std::vector<std::uint32_t> order;
    std::vector<const Block*> blocks;
    order.reserve(order_.size() + in.size());
    blocks.reserve(order_.size() + in.size());
    std::size_t from = 0;
    for (auto& [at, c] : in) {
        // Old entries are copied until the new list is as long as the place wanted; the new clip
        // then lands exactly there.
        for (; order.size() < at; ++from) {
            order.push_back(order_[from]);
            blocks.push_back(blocks_[from]);
        }
        order.push_back(static_cast<std::uint32_t>(store_.size()));
        blocks.push_back(c.blk);
        store_.push_back(std::move(c));
    }
    // What is left of the old order follows the last clip put in.
    order.insert(order.end(), order_.begin() + static_cast<std::ptrdiff_t>(from), order_.end());
    blocks.insert(blocks.end(), blocks_.begin() + static_cast<std::ptrdiff_t>(from), blocks_.end());
    order_ = std::move(order);
    blocks_ = std::move(blocks);
    for (std::size_t n = first; n < order_.size(); ++n) number_[order_[n]] = static_cast<std::uint32_t>(n);
}

// ---- PART arguments ---------------------------------------------------------------------------

PartSpec parse_part(const std::string& s, Registries& reg) {
    // The sentence is made only on a refusal.
    auto general = [&] { return "a PART is NAME=START+LENGTH[@POSITION[,POSITION...]]: " + common::repr_text(s); };
    // The last "=" ends the name, so a name may hold one itself: "a=b=0+100" is the part "a=b"
    // from 0, 100 long.
    const std::size_t eq = s.rfind('=');
    need(eq != std::string::npos, general);
    std::string name = s.substr(0, eq);
    // The cuts go from the outside in. For "Hit=100+200~300^-2@5000" where is 5000, start 100,
    // semis -2, length 200 and played 300. The plus is cut before the caret, so a pitch with a
    // plus sign of its own still reads.
    [[maybe_unused]] auto [range, where, at] = cut(std::string_view(s).substr(eq + 1), '@');
    auto [start, lentext, plus] = cut(range, '+');
    auto [lenpart, semis, caret] = cut(lentext, '^');
    if (caret) {
        // The pitch goes into the registry under the part's name, where add_parts looks it up
        // again. It is accepted on a stretched part alone, so the "~" has to be there as well.
        const auto p = decimal(semis);
        need(p.has_value(), "a PART's pitch is ^SEMITONES: " + common::repr_text(s));
        reg.pitch[name] = setelastic::split_pitch(*p);
        need(lenpart.find('~') != std::string::npos,
             "a PART with a pitch is a stretched one (NAME=START+LENGTH~PLAYED^SEMITONES): " + common::repr_text(s));
    }
    auto [length, playtext, tilde] = cut(lenpart, '~');
    [[maybe_unused]] auto [played, nodetext, more] = cut(playtext, '~');
    if (tilde) {
        // Behind the first "~" stand the played length and, after a further "~", the inner nodes:
        // "300~100/80" plays for 300 with one node, place 100 at file sample 80.
        const std::string bad = "a stretched PART is NAME=START+LENGTH~PLAYED[@POSITION...]: " + common::repr_text(s);
        need(all_digits(played), bad);
        const std::int64_t pl = number(played, s);
        need(pl > 0, bad);
        reg.stretch[name] = pl;
        Nodes nodes;
        if (!nodetext.empty()) {
            // The min turns "no further ~" into the end of the text, and the loop stops only
            // there. A "~" at the very end therefore leaves one empty node to read, which has no
            // "/" and is refused.
            std::size_t i = 0;
            while (true) {
                const std::size_t e = std::min(nodetext.find('~', i), nodetext.size());
                const std::string_view node = nodetext.substr(i, e - i);
                auto [place, sample, slash] = cut(node, '/');
                need(slash && all_digits(place) && all_digits(sample),
                     "a node of a warped PART is PLACE/FILESAMPLE: " + common::repr_text(node));
                nodes.emplace_back(number(place, s), number(sample, s));
                if (e == nodetext.size()) break;
                i = e + 1;
            }
        }
        reg.inner[name] = std::move(nodes);
    }
    // The positions read as they are cut: a number past 64 bits is refused after the form is.
    std::vector<std::int64_t> positions;
    // Two flags instead of refusing at once: a malformed list of positions gets the general
    // sentence, and only a well-formed one is told that a number is too large.
    bool places_ok = true, past_64 = false;
    if (!where.empty()) {
        positions.reserve(static_cast<std::size_t>(std::count(where.begin(), where.end(), ',')) + 1);
        std::int64_t v = 0;
        bool digits = false;
        // Runs one step past the end, so the last number is closed as if a comma followed it. In
        // "5,,7" the second comma finds no digits since the first, and the form is refused.
        for (std::size_t i = 0; i <= where.size(); ++i) {
            if (i == where.size() || where[i] == ',') {
                places_ok = places_ok && digits;
                positions.push_back(v);
                v = 0;
                digits = false;
                continue;
            }
            const char c = where[i];
            if (c < '0' || c > '9') {
                places_ok = false;
                continue;
            }
            digits = true;
            // The builtins report overflow and still store the wrapped value. That wrong number
            // stays in positions, but past_64 makes sure the part is refused before the list is
            // returned.
            if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, c - '0', &v)) past_64 = true;
        }
    }
    // start and length must be plain digits before number reads them below. Its sentence on 64
    // bits would otherwise be given for text that is no number at all.
    need(!name.empty() && plus && all_digits(start) && all_digits(length) && places_ok, general);
    PartSpec p{std::move(name), number(start, s), number(length, s), std::move(positions)};
    if (past_64) throw Refuse("a PART holds a number beyond 64 bits: " + common::repr_text(s));
    return p;
}


// ---- invented ids -------------------------------------------------------------------------------

namespace {

// Writes the parts as one text that does not depend on the order in which they were given, in the
// form [(NAME, 0, 100, [5, 9])]. guid hashes it, so the same parts named in another order lead to
// the same sequence of candidates.
std::string parts_text(const std::vector<PartSpec>& parts) {
    // In the order of their fields, sorted where they stand: parts of equal fields read alike.
    std::vector<const PartSpec*> order;
    order.reserve(parts.size());
    for (const PartSpec& p : parts) order.push_back(&p);
    std::sort(order.begin(), order.end(), [](const PartSpec* a, const PartSpec* b) {
        return std::tie(a->name, a->start, a->length, a->positions) < std::tie(b->name, b->start, b->length, b->positions);
    });
    std::string s = "[";
    for (std::size_t k = 0; k < order.size(); ++k) {
        const auto& p = *order[k];
        ((s += k ? ", (" : "(") += common::repr(p.name)) += ", ";
        common::append_int(s, p.start);
        s += ", ";
        common::append_int(s, p.length);
        s += ", [";
        for (std::size_t j = 0; j < p.positions.size(); ++j) {
            if (j) s += ", ";
            common::append_int(s, p.positions[j]);
        }
        s += "])";
    }
    s += ']';
    return s;
}

bool holds_5a(BytesView b) { return b.find('\x5a') != BytesView::npos; }

bool occurs(BytesView hay, BytesView needle) {
    return ::memmem(hay.data(), hay.size(), needle.data(), needle.size()) != nullptr;
}

}  // namespace

// parts_ points at the caller's list, which has to live until the first guid has hashed it. With
// wanted left at 0 the number of parts serves as the guess of how many GUIDs will be drawn.
Draw::Draw(const addclip::Sess& S, const common::DigestOf& raw_in, const addclip::Wav& wav, BytesView owner,
           const std::vector<PartSpec>& parts, const std::vector<Bytes>& taken, std::uint32_t wanted)
    : raw_in_(raw_in), plain_(S.plain), ids_(S.ids), taken_(taken.begin(), taken.end()),
      wanted_(wanted ? wanted : static_cast<std::uint32_t>(parts.size())), parts_(&parts) {
    // The lower-cased path, the sample count and the lane's name go into the seed beside IN's
    // digest and the parts. The same request on the same input thus draws the same ids, while
    // another lane draws others.
    seed_ = "parts" + common::unicode_lower(volpath::placed(wav.path)) + addclip::p64(static_cast<std::uint64_t>(wav.samples)) + Bytes(owner);
    need(!S.saves.empty(), "0x2067: no save id of the form 2a000000 A B (a session last saved by an older Pro Tools?)");
    std::pair<std::uint32_t, std::uint32_t> newest{0, 0};
    // Pairs compare by A first and by B after it: of (5, 9) and (6, 1) the newest is (6, 1). New
    // ids keep this A and take a B above this one.
    for (const auto& sv : S.saves) newest = std::max(newest, std::make_pair(sv.a, sv.b));
    std::tie(a_, b_) = newest;
}

Bytes Draw::candidate(std::uint32_t k) const { return blocks::guid_candidate(*seeded_, k); }

Bytes Draw::guid() {
    // The hashing waits for the first GUID because get may have to wait for a digest still being
    // made, and a run that draws no GUID does not need it. The order of the three updates fixes
    // the candidates: changing it changes every GUID drawn.
    if (!seeded_) {
        seeded_ = std::make_unique<common::Sha256Stream>();
        const Bytes in = raw_in_.get();
        seeded_->update(in.data(), in.size());
        seeded_->update(seed_.data(), seed_.size());
        const std::string text = parts_text(*parts_);
        seeded_->update(text.data(), text.size());
        // The seed text and the parts are in the hash now and are not read again, so the text is
        // let go and the pointer to the caller's list is cleared.
        seed_ = Bytes();
        parts_ = nullptr;
    }
    // Without the index, the candidates a run is likely to need are looked for in IN in one
    // pass; with it, each is looked up when it is drawn.
    if (ahead_.empty() && !ids_) {
        std::vector<Bytes> c;
        // Sixteen candidates beyond the number wanted allow for some being passed over. Three
        // wanted from candidate 0 means that 0 to 18 are searched for in one pass over IN.
        for (std::uint32_t k = k_; k < k_ + wanted_ + 16; ++k) c.push_back(candidate(k));
        const auto at = occurrences(plain_, c);
        for (std::size_t i = 0; i < c.size(); ++i) ahead_.emplace_back(std::move(c[i]), !at[i].empty());
        ahead_from_ = k_;
    }
    while (true) {
        // Refuses before the counter could wrap and hand out candidates a second time.
        need(k_ < 0xffffffffu, "no clip GUID is left to draw");
        const std::uint32_t k = k_++;
        Bytes g;
        bool in_plain;
        // Candidates inside the window searched ahead have their answer ready. One past it, drawn
        // when more were passed over than allowed for, or one drawn with the index, is looked up
        // on its own.
        if (k >= ahead_from_ && k - ahead_from_ < ahead_.size()) {
            std::tie(g, in_plain) = ahead_[k - ahead_from_];
        } else {
            g = candidate(k);
            in_plain = ids_ ? ids_->occurs(plain_, g) : occurs(plain_, g);
        }
        // A candidate is passed over if it holds a byte 5a, occurs in IN or is taken already. k_
        // has moved on in each case, so no candidate is tried twice.
        if (holds_5a(g) || in_plain || taken_.count(g)) continue;
        taken_.insert(g);
        return g;
    }
}

Bytes Draw::save_id() {
    // With a 0x5a in A no candidate can pass: say so rather than search without end.
    need(!holds_5a(p32(a_)), "the newest save id's A holds a byte 5a: no per-save id can be drawn");
    // used_ is the set of Bs found beside this A in the session: from the index where there is
    // one, else from one scan of the plain bytes. after_import may have set it already, which
    // saves the scan.
    if (!used_)
        used_ = ids_ ? ids_->used(a_) : std::make_shared<const std::unordered_set<std::uint32_t>>(addclip::used_bs(plain_, a_));
    // free_from answers from the index's own set. Where used_ came from an import instead, the
    // jump is not used and the Bs are tried one by one against used_.
    const bool indexed = ids_ && used_ == ids_->used(a_);
    while (true) {
        // Tested before the step, so B cannot wrap round to small values that older saves may have
        // used.
        need(b_ < 0xffffffffu, "no per-save id is left above the newest save's");
        ++b_;
        if (indexed) {
            // The Bs IN holds are passed over at once.
            const std::uint64_t f = ids_->free_from(a_, b_);
            // The answer has 64 bits, so that "nothing free below 2^32" can be told apart from a
            // real B.
            need(f <= 0xffffffffu, "no per-save id is left above the newest save's");
            b_ = static_cast<std::uint32_t>(f);
        }
        // An id is twelve bytes: the four of NEW_ID, then A, then B. B is tested against the
        // session's set, and the whole id against those taken in this run, among them the
        // import's.
        Bytes v = templatelib::NEW_ID + p32(a_) + p32(b_);
        if (holds_5a(v) || used_->count(b_) || taken_.count(v)) continue;
        taken_.insert(v);
        return v;
    }
}

void Draw::after_import(const addclip::Invented& v) {
    // The import's set describes the session under the A of its own id, bytes 4 to 7. It is taken
    // over only where that is the A drawn under here, since Bs of another A would say nothing.
    if (v.used && v.save_id.size() == 12 && u32(v.save_id, 4) == a_) used_ = v.used;
}

// ---- blocks of new parts ---------------------------------------------------------------------------

namespace {

std::string values_text(const std::vector<std::uint64_t>& v) {
    std::string s = "[";
    for (std::size_t k = 0; k < v.size(); ++k)
        s += cfmt("%s%llu", k ? ", " : "", static_cast<unsigned long long>(v[k]));
    return s + "]";
}

}  // namespace

namespace {

// The part's template, checked once: "Part A", 12345+30011, its GUID in the 48-byte run and an
// id at +83 of its last run.
newblock::Stored part_template() {
    // Checks the places at which make_part cuts its copy. A template of another shape is refused
    // at the first new part, before it could give entries with values at wrong offsets.
    newblock::Stored tpl(addclips_template::PART, "0x2629");
    const Block* b = &tpl.block();
    // A ctype below zero stands for a raw run, so the four parts can be tested in one line.
    auto is = [&](std::size_t i, int ctype) {
        if (ctype < 0) return b->parts[i].is_raw();
        return b->parts[i].is_block() && b->parts[i].block()->ctype == ctype;
    };
    need(b->parts.size() == 4 && is(0, 0x2628) && is(1, -1) && is(2, 0x4403) && is(3, -1),
         "the template's part is not 0x2628, run, 0x4403, run");
    const auto& r = raw_at(b->parts[0].block(), 0, "template 0x2628")->data;
    auto [tname, q] = pstr(r, 0);
    const Point pt = read_point(r, q);
    // The last comparison writes the template's own values with mk_point and wants the same bytes
    // back. It shows that the writer and the stored form agree before mk_point is used for other
    // values.
    const bool own = tname == T_NAME && pt.head[0] == 0 && pt.head[4] == 8 && pt.sync == NO_SYNC &&
                     pt.values == std::vector<std::uint64_t>{T_OFFSET, T_LENGTH, T_OFFSET, T_OFFSET} &&
                     r.compare(q, pt.end - q, mk_point(false, T_OFFSET, T_LENGTH, T_OFFSET, T_OFFSET)) == 0;
    need(own, "the template's 0x2628 does not read as \"Part A\", 12345+30011 (" + common::hex(pt.head) + " " +
                  values_text(pt.values) + ")");
    // 55 bytes are 39 that are carried over unchanged and the 16 of the GUID. make_part finds the
    // end of the values by counting these back from the end of the run.
    need(r.size() - pt.end == 55, "the template's 0x2628 does not end in 39 bytes and a GUID");
    const auto& r48 = b->parts[1].raw()->data;
    // The GUID stands a second time, at 23 of the 48-byte run, and both copies must be replaced
    // together. This is why the checks on the written session expect it exactly twice.
    need(r48.size() == 48 && r48.compare(23, 16, r.substr(pt.end + 39)) == 0,
         "the template's run after 0x2628 is not the 48-byte form");
    const auto& last = b->parts[3].raw()->data;
    // Offset 83 begins the twelve-byte id, which ends at 95 where a byte 1 stands. make_part puts
    // the file number at 96 and keeps the last four bytes of the 104.
    need(last.size() == 104 && last.compare(79, 4, Bytes(4, '\0')) == 0 && last.compare(83, 4, templatelib::NEW_ID) == 0 &&
             last[95] == 1,
         "the template's last run of 0x2629 holds no id at +83");
    return tpl;
}

}  // namespace

addclip::BlockPtr make_part(BytesView name, std::uint64_t offset, std::uint64_t length, std::uint32_t fileno,
                            BytesView guid, BytesView save_id, bool autoclip) {
    // Made and checked at the first call and kept for the rest; each part starts from a fresh
    // copy, so the stored block is not edited.
    static const newblock::Stored tpl = part_template();
    addclip::BlockPtr b = tpl.copy();
    Raw* run = b->parts[0].block()->parts[0].raw();
    const auto& r = run->data;
    const std::size_t end = r.size() - 55;
    // tail is cut out as a copy first, because the edit below replaces the run that r refers to.
    // The template's GUID is kept to make sure later that it is gone.
    const Bytes tail = r.substr(end);
    const Bytes tguid = tail.substr(39);
    run->edit() = blocks::mkstr(name) + mk_point(autoclip, offset, length, offset, offset) + tail.substr(0, 39) + Bytes(guid);
    Raw* r48 = b->parts[1].raw();
    // 4 bytes of file number, 19 kept, 16 of GUID and 9 kept make up the 48 again. The length must
    // not change, as the offsets here are fixed.
    r48->edit() = p32(fileno) + r48->data.substr(4, 19) + Bytes(guid) + r48->data.substr(39);
    Raw* last = b->parts[3].raw();
    // 83 kept, 12 of id, 1 kept, 4 of file number and 4 kept make 104. The file number is thus
    // written twice in a part, here and at the head of the 48-byte run.
    last->edit() = last->data.substr(0, 83) + Bytes(save_id) + last->data.substr(95, 1) + p32(fileno) + last->data.substr(100);
    // The finished bytes are searched for what belonged to the template. A part that is itself
    // called by the template's name may hold that name, so the test is left out for it.
    const Bytes out = templatelib::emit(*b);
    need(!occurs(out, tguid) && (Bytes(name) == T_NAME || !occurs(out, blocks::mkstr(T_NAME))),
         "the template's own name or GUID is left in a new part");
    return b;
}


namespace {

// The length of the lane row's 0x104f run.
constexpr std::size_t PLACE_RUN = 35;

// The lane row's template, checked once: clip 0 at sample 0.
newblock::Stored place_template() {
    newblock::Stored g(addclip_template::PLACE, "0x1050");
    const Block& b = g.block();
    need(b.parts.size() == 2 && b.parts[0].is_block() && b.parts[0].block()->ctype == 0x104f &&
             b.parts[1].is_raw() && b.parts[1].raw()->data == PLAIN_TAIL,
         "the template's 0x1050 is not 0x104f, 00 01 01");
    const Block& ref = *b.parts[0].block();
    need(ref.parts.size() == 1 && ref.parts[0].is_raw(), "the template's 0x104f is not one run");
    const auto& r = ref.parts[0].raw()->data;
    // The zeros cover the clip number at 2 and the start at 7, and 15 holds the 3 that add_parts
    // looks for in a plain row. place_run changes only the number and the start, so the rest of a
    // new row passes the same test.
    need(r.size() == PLACE_RUN && r.compare(0, 15, Bytes(15, '\0')) == 0 && r[15] == 3,
         "the template's 0x104f is not clip 0 at sample 0");
    return g;
}

// The lane row's form, read once from its template: the heads of its two blocks, the 0x104f's
// run and the run after it.
struct PlaceForm {
    std::uint16_t btype, ref_btype;
    std::uint32_t size, ref_size;
    int ctype, ref_ctype;
    std::array<char, PLACE_RUN> run;
    Bytes tail;
};

const PlaceForm& place_form() {
    // Built once, on first use. The template block itself is let go; its values, the run and the
    // tail are copied into the form.
    static const PlaceForm form = [] {
        const newblock::Stored g = place_template();
        const Block& t = g.block();
        const Block& ref = *t.parts[0].block();
        PlaceForm f{t.btype, ref.btype, t.stored_size, ref.stored_size, t.ctype, ref.ctype, {}, Bytes(t.parts[1].raw()->data.view())};
        ref.parts[0].raw()->data.view().copy(f.run.data(), PLACE_RUN);
        return f;
    }();
    return form;
}

// The lane row's 0x104f run for clip n at sample pos: the template's with the number and place.
std::array<char, PLACE_RUN> place_run(const PlaceForm& f, std::uint64_t pos, std::uint32_t n) {
    std::array<char, PLACE_RUN> r = f.run;
    // Writes four bytes with the lowest first. The start is 64 bits in two halves: for 0x100000002
    // the bytes at 7 give 2 and those at 11 give 1.
    const auto set = [&](std::size_t at, std::uint32_t v) {
        for (std::size_t k = 0; k < 4; ++k) r[at + k] = static_cast<char>(v >> (8 * k));
    };
    set(2, n);
    set(7, static_cast<std::uint32_t>(pos));
    set(11, static_cast<std::uint32_t>(pos >> 32));
    return r;
}

}  // namespace

addclip::BlockPtr make_place(std::uint64_t pos, std::uint32_t n) {
    const PlaceForm& f = place_form();
    const auto r = place_run(f, pos, n);
    auto g = std::make_unique<Block>(-1, f.btype, f.size, f.ctype);
    ptxtree::Parts& list = g->edit();
    list.reserve(2);
    list.push_back(ptxtree::make_block(-1, f.ref_btype, f.ref_size, f.ref_ctype));
    ptxtree::Parts& refs = list.back().block()->edit();
    refs.reserve(1);
    refs.push_back(ptxtree::make_raw(-1, BytesView(r.data(), r.size())));
    // The form is static and its tail does not change, so a row can refer to those bytes where
    // they lie instead of holding a copy.
    list.push_back(ptxtree::make_raw_viewing(-1, f.tail));
    return g;
}

ptxtree::Part make_place(Tree& tree, std::uint64_t pos, std::uint32_t n) {
    const PlaceForm& f = place_form();
    const auto r = place_run(f, pos, n);
    // The same row as the other make_place gives, with its nodes made by the tree. The inner
    // 0x104f gets its run before it is moved into the row.
    ptxtree::Part g = tree.made_block(f.btype, f.size, f.ctype, 2);
    ptxtree::Part e = tree.made_block(f.ref_btype, f.ref_size, f.ref_ctype, 1);
    e.block()->edit().push_back(tree.made_raw(BytesView(r.data(), r.size())));
    ptxtree::Parts& list = g.block()->edit();
    list.push_back(std::move(e));
    list.push_back(tree.made_raw(f.tail));
    return g;
}

void set_number(Block& place, std::uint32_t n) {
    const auto refs = blocks::kids(&place, 0x104f);
    need(!refs.empty(), "0x1050: no 0x104f");
    // Overwrites the four bytes at 2 and leaves the start and the rest of the row as they are.
    common::set_le32(blocks::raw_at(refs[0], 0, "0x104f")->edit(), 2, n);
}

long blocks_of(const Block* b) {
    // The count includes b itself: a lane row with its 0x104f gives 2. The sum over the added
    // blocks is what check_written expects the session to have grown by.
    long n = 1;
    for (const ptxtree::Part& p : b->parts)
        if (p.is_block()) n += blocks_of(p.block());
    return n;
}

// ---- the audio file in the session ----------------------------------------------------------------

namespace {

Bytes ascii_lower(BytesView b) {
    // Bytes outside ASCII stay as they are, so two names that differ in the case of an accented
    // letter are two names here.
    Bytes s(b);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace
}  // namespace addclips

// The path tree of a file list with its file entries by lower-cased name. The clip writers and
// their read-backs look up file after file in one list, so the one read last is kept with the
// session's read and a copy of its run, and read again only for another run; an import takes the
// tree from it and brings it up to date with the file it enters.
struct addclip::FileIndex {
    Bytes run;
    addclip2::PathTree tree;
    // file_at[n] is where file n stands among files and folders together. The numbers in by_name
    // count files and index file_at, not the tree's entries.
    std::vector<std::size_t> file_at;  // the place of each file entry among all entries
    std::unordered_multimap<Bytes, std::size_t> by_name;  // a lower-cased name: its file entries' numbers
};

namespace addclips {
namespace {

using addclip::FileIndex;

const FileIndex& file_index(const addclip::Sess& S, BytesView run) {
    std::shared_ptr<FileIndex>& kept = S.file_index;
    // The bytes of the run are the key, so a change to the list, however small, means a new read.
    // The reference returned is good until another run is asked for.
    if (kept && kept->run == run) return *kept;
    // The old index is let go before the read, so a read that throws leaves none behind instead of
    // one that no longer fits.
    kept.reset();
    auto x = std::make_shared<FileIndex>();
    x->tree = addclip2::read_tree(run);
    for (std::size_t i = 0; i < x->tree.ent.size(); ++i)
        if (x->tree.ent[i]->kind == 2) {
            x->by_name.emplace(ascii_lower(x->tree.ent[i]->name), x->file_at.size());
            x->file_at.push_back(i);
        }
    x->run = Bytes(run);
    kept = std::move(x);
    return *kept;
}

// The run of the path tree of the file list, or nothing where the list is not of the form read.
BytesView list_run(const addclip::Sess& S) {
    // Gives an empty view instead of refusing where the form differs. add_parts then lends the
    // import no index, and the refusal is left to the code that really reads the list.
    const auto& parts = S.b1004->parts;
    const Block* b = parts.size() > 1 ? parts[1].block() : nullptr;
    const Raw* r = b && b->ctype == 0x103a && !b->parts.empty() ? b->parts[0].raw() : nullptr;
    return r ? BytesView(r->data) : BytesView();
}

// The index of the list before an import (which took its tree) brought up to date with the file
// it entered, as file n (the entries of the old files keep their places, and the new one is the
// last file entry); dropped where it does not fit.
void file_entered(const addclip::Sess& S, BytesView after, addclip2::Log& imp, const addclip::Wav& wav) {
    std::shared_ptr<FileIndex>& kept = S.file_index;
    if (!kept) return;
    // The index counted another number of files than the import did, so it cannot be carried on by
    // adding one. The next look-up builds it afresh from the run.
    if (kept->file_at.size() != imp.files) {
        kept.reset();
        return;
    }
    // The new file's number is the count before file_at grows. Pushing first would store a number
    // one too high.
    kept->by_name.emplace(ascii_lower(wav.name), kept->file_at.size());
    kept->file_at.push_back(imp.entry_at);
    kept->tree = std::move(imp.tree);
    kept->run = Bytes(after);
}

}  // namespace

std::optional<std::uint32_t> find_file(const addclip::Sess& S, const addclip::Wav& wav) {
    // Gives the number of the WAV in the file list, or nothing where its path is not there. A path
    // that is there with other audio behind it is refused, not reported as missing.
    if (S.files == 0) return std::nullopt;
    const Block* b = S.b1004;
    auto ct = [&](std::size_t i) { return b->parts[i].is_block() ? b->parts[i].block()->ctype : -1; };
    // With two files the parts are a count, a 0x103a, two 0x1003, a count and a 0x103a: six, that
    // is files + 4. The n-th record is then part n + 2, which the look-up below relies on.
    bool form = b->parts.size() == S.files + 4 && ct(0) == -1 && ct(1) == 0x103a && ct(S.files + 2) == -1 &&
                ct(S.files + 3) == 0x103a;
    for (std::size_t i = 0; form && i < S.files; ++i) form = ct(i + 2) == 0x1003;
    need(form, "0x1004 is not count, 0x103a, one 0x1003 per file, a count and a 0x103a");
    const FileIndex& files = file_index(S, raw_at(b->parts[1].block(), 0, "0x103a")->data);
    const std::vector<std::size_t>& file_at = files.file_at;
    if (file_at.size() != S.files) throw Refuse(cfmt("0x103a holds %zu file entries for %u files", file_at.size(), S.files));
    // The whole path counts: root, folders and name, in lower case. Two files of one name in
    // different folders share an entry of by_name and are told apart by this chain.
    std::vector<Bytes> chain{ascii_lower(wav.root)};
    for (const auto& f : wav.folders) chain.push_back(ascii_lower(f));
    std::size_t hits = 0, n = 0;
    for (auto [at, end] = files.by_name.equal_range(ascii_lower(wav.name)); at != end; ++at) {
        const auto& e = *files.tree.ent[file_at[at->second]];
        if (e.parent && addclip2::group_path(e.parent) == chain) ++hits, n = at->second;
    }
    if (hits > 1) throw Refuse(cfmt("the path tree holds the WAV %zu times", hits));
    if (hits == 0) return std::nullopt;
    // The list's form above: its n-th 0x1003 is its part n + 2.
    const Block* rec = b->parts[n + 2].block();
    // The record starts with the place of its entry in the tree. This ties the two lists together,
    // so a number found through the names surely belongs to this record.
    need(u32(raw_at(rec, 0, "0x1003")->data, 0) == file_at[n],
         "the WAV's 0x1003 does not start with the place of its entry in 0x103a");
    need(rec->parts.size() > 1 && rec->parts[1].is_block() && rec->parts[1].block()->ctype == 0x1001,
         "the WAV's 0x1003 holds no 0x1001");
    const auto& r = raw_at(rec->parts[1].block(), 0, "0x1001")->data;
    // The same path with another rate, width, channel count or length means that the audio has
    // changed since the session took it in. Clips made against it would point at other sound, so
    // it is refused.
    need(r.size() == 31 && u32(r, 0) == wav.rate && static_cast<std::uint8_t>(r[4]) == wav.channels &&
             static_cast<std::uint8_t>(r[5]) == wav.bits && addclip::u64(r, 6) == static_cast<std::uint64_t>(wav.samples),
         "IN holds a file at the WAV's place that is not this WAV (rate, channels, bits or length differ)");
    return static_cast<std::uint32_t>(n);
}

// ---- the add step ---------------------------------------------------------------------------------

namespace {

// One clip on the lane, from start up to but not including end. The length is the played one for a
// stretched clip. row is null for a new clip until its row is made.
struct Span {
    std::int64_t start;
    std::int64_t end;
    const Clip* clip;
    Block* row;  // the held row, or the new one once made
    bool fresh;
};

// The number of the first clip of a list in byte order whose name does not come before name.
std::size_t first_not_below(const ClipList& clips, const Bytes& name) {
    // A binary search by list number. In A C C E, C gives 1, D gives 3 and F gives 4, the size of
    // the list. It needs the list in byte order, which add_parts has checked before it calls this.
    std::size_t lo = 0;
    for (std::size_t n = clips.size(); n > 0;) {
        const std::size_t half = n / 2;
        if (clips[lo + half].name < name) {
            lo += half + 1;
            n -= half + 1;
        } else {
            n = half;
        }
    }
    return lo;
}

std::int64_t span_end(std::int64_t start, std::uint64_t len, const std::string& owner_b) {
    // Compares against the room left above start, so the sum cannot overflow before it is tested.
    // start must not be negative, which the callers have made sure of.
    need(len <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() - start),
         [&] { return "track " + owner_b + " holds a clip that ends beyond 2^63 samples: not taught"; });
    return start + static_cast<std::int64_t>(len);
}

}  // namespace

std::string chans_text(const addclip::Sess& S, const Bytes& name) {
    auto it = S.chans.find(name);
    if (it == S.chans.end()) return "None";
    std::string s = "[";
    for (std::size_t k = 0; k < it->second.size(); ++k) s += cfmt("%s%u", k ? ", " : "", it->second[k]);
    return s + "]";
}

bool chans_are(const addclip::Sess& S, const Bytes& name, std::uint32_t width) {
    // The list must hold exactly one width: two mono entries under one name do not pass as a
    // stereo one.
    auto it = S.chans.find(name);
    return it != S.chans.end() && it->second == std::vector<std::uint32_t>{width};
}



void check_request(const addclip::Sess& S, const addclip::Wav& wav, const std::vector<PartSpec>& parts) {
    // These tests need nothing but the request, the rate and the audio's length, and add_parts
    // makes them before it touches the tree.
    need(wav.rate == static_cast<std::int64_t>(S.rate),
         [&] { return cfmt("the WAV is %lld Hz and the session %u Hz", static_cast<long long>(wav.rate), S.rate); });
    {
        // One name may stand for one part only, as the registries of stretch and pitch and the
        // places of new clips all go by name.
        std::set<Bytes> names;
        for (const auto& p : parts) names.insert(p.name);
        need(names.size() == parts.size(), "two PARTs have one name");
    }
    const Bytes& whole_name = wav.stem;
    for (const auto& p : parts) {
        // Tested without adding start and length, which might overflow. The length is known to fit
        // before it is subtracted: in a file of 100 samples 60+40 passes and 60+41 does not.
        need(p.length > 0 && p.start >= 0 && p.length <= wav.samples && p.start <= wav.samples - p.length,
             [&] {
                 return cfmt("part %s, %lld+%lld, does not lie inside the file (%lld samples)", text_r(p.name).c_str(),
                             static_cast<long long>(p.start), static_cast<long long>(p.length),
                             static_cast<long long>(wav.samples));
             });
        // New starts are held below 2^32, although the row has eight bytes for them and rows
        // already on a lane may lie further on.
        for (std::int64_t pos : p.positions)
            need(pos >= 0 && pos < (std::int64_t{1} << 32), "a start on the track takes more than 4 bytes: not taught");
        // The file's own name is kept for the clip that covers the whole file. A shorter part
        // under that name would be taken for it in the loop over the parts.
        if (p.name == whole_name)
            need(p.start == 0 && p.length == wav.samples,
                 [&] {
                     return cfmt("%s is the name of the whole-file clip: give it as 0+%lld", text_r(p.name).c_str(),
                                 static_cast<long long>(wav.samples));
                 });
    }
}

namespace {

template <class List>
Named named_of(Raw* rr, const List& clips) {
    // A run too short to hold a number gives -1, which the test below refuses and the sentence
    // shows, instead of reading past its end.
    const long long n = rr->data.size() >= 6 ? static_cast<long long>(u32(rr->data, 2)) : -1;
    if (!(rr->data.size() == 35 && n >= 0 && static_cast<std::size_t>(n) < clips.size()))
        throw Refuse(cfmt("a 0x104f names clip %lld of %zu", n, clips.size()));
    return Named{rr, &clips[static_cast<std::size_t>(n)], static_cast<std::uint32_t>(n)};
}

template <class List>
std::vector<Named> named_in(const addclip::Sess& S, const List& clips, long& other) {
    // The rows are counted first so that the list grows once. each_row_ref hands over the
    // references into the clip list and returns how many rows belong to other lists, such as
    // fades.
    std::vector<Named> named;
    std::size_t rows = 0;
    for (const auto& x : S.lanes) rows += x.blk->parts.size();
    named.reserve(rows);
    other = addclip::each_row_ref(S.lanes, [&](Block* e) { named.push_back(named_of(first_raw(e, "0x104f"), clips)); });
    return named;
}

}  // namespace

std::vector<Named> read_named(const addclip::Sess& S, const std::vector<Clip>& clips, long& other) {
    return named_in(S, clips, other);
}

std::vector<Named> read_named(const addclip::Sess& S, const ClipList& clips, long& other) {
    return named_in(S, clips, other);
}

// The steps depend on their order: the request and the lane are tested, then entries go in, then
// the old rows get their new numbers, then the lane is rebuilt. A refusal can come after the
// import has edited the tree, so main writes no file after one and Kept::around drops what it
// holds.
void add_parts(Tree& tree, BytesView plain, const common::DigestOf& raw_in, const addclip::Wav& wav, BytesView track_v,
               const std::vector<PartSpec>& parts, const Registries& reg, bool autoclip, RunLog& log, const std::optional<Bytes>& playlist,
               std::optional<std::int64_t> side, Kept* kept) {
    const Bytes track(track_v);
    std::optional<addclip::Sess> own;
    // With a Kept the session read is its own and lives on after the run; otherwise one is made
    // here and ends with it.
    addclip::Sess* S = kept ? &kept->read() : &own.emplace(tree, plain);
    check_request(*S, wav, parts);
    const Bytes whole_name = wav.stem;
    std::vector<std::pair<std::string, Block*>> added;
    std::vector<std::string> changed;
    std::vector<Bytes> taken;
    std::optional<std::uint32_t> found = find_file(*S, wav);
    std::uint32_t fileno = 0;
    std::optional<addclip::Invented> first;
    if (!found) {
        addclip2::Log imp;
        imp.worded = log.worded;
        std::shared_ptr<addclip::FileIndex>& files = S->file_index;
        // The index of the list as it stands lends the import its tree.
        const BytesView before = list_run(*S);
        // The index is lent only if it was made from the very bytes now in the list; an older one
        // would give the import wrong places.
        const bool lent = files && !before.empty() && files->run == before;
        addclip2::TreeRead known;
        if (lent) known = addclip2::TreeRead{files->run, &files->tree, &files->file_at, &files->tree, &files->by_name};
        // The names of the clip list's entries as the runs read them.
        struct KeptList final : addclip2::ListRead {
            const ClipList* v = nullptr;
            bool in_order = false;
            std::size_t size() const override { return v->size(); }
            // Counts how many entries from j on are the very blocks that stand in the list from
            // part i on. Comparing pointers is enough, as a kept block has kept its name, and the
            // import can pass over such a stretch without reading it. The min keeps the
            // subtraction from wrapping when i is past the end.
            std::size_t same(std::size_t j, const Block& list, std::size_t i) const override {
                const std::size_t end = std::min(v->size(), j + (list.parts.size() - std::min(i, list.parts.size())));
                std::size_t k = j;
                while (k != end && list.parts[i].block() == v->block(k)) ++k, ++i;
                return k - j;
            }
            BytesView name(std::size_t j) const override { return (*v)[j].name; }
            bool ordered() const override { return in_order; }
        } list;
        // Each thing kept is passed on if it exists: the clip list, the rows' numbers and the file
        // records. With none of them the import gets a null pointer and reads the tree for itself.
        list.v = kept ? kept->clips_read() : nullptr;
        list.in_order = kept && kept->read_ordered();
        if (list.v) known.list = &list;
        // And the lanes' rows and the file list's records as the runs read them.
        if (kept) known.numbers = kept->numbers_read(known.other_rows);
        if (kept) known.records = &kept->records_read();
        try {
            addclip2::add_clip(tree, *S, raw_in, wav, std::nullopt, std::nullopt, imp,
                               lent || list.v || known.numbers || known.records ? &known : nullptr);
        } catch (...) {
            // The import works on the lent tree itself, so after a fault it may be half changed.
            // It is dropped, and a later look-up reads the list again.
            if (lent) files.reset();
            throw;
        }
        if (lent) file_entered(*S, list_run(*S), imp, wav);
        // The kept rows at or after the import's clip move up by one.
        if (known.numbers) kept->imported(imp.at);
        for (auto& a : imp.added) added.push_back(a);
        if (log.worded)
            for (auto& c : imp.changed) changed.push_back(c);
        // The ids the import has just drawn are in the tree but not in the plain bytes that Draw
        // searches, so they are handed over as taken.
        taken = {imp.v.file_guid, imp.v.clip_guid, imp.v.save_id};
        first = imp.v;
        // The count before the import is the number of the new file, since numbers start at 0 and
        // it is the last file entry.
        fileno = imp.files;
        S->reread();
        // Looks the file up again through the session as it now stands. This shows that the import
        // put it where the number used for the new clips says.
        need(find_file(*S, wav) == fileno, [&] { return cfmt("after addclip2 the WAV is not file %u", fileno); });
    } else {
        fileno = *found;
        if (log.worded)
            changed.push_back(cfmt("IN holds the WAV already, as file %u of the 0x1003 list: nothing added for it", fileno));
    }

    // The track, its channels, and the lane the clips go on.
    std::vector<const addclip::Track*> hits;
    for (const auto& t : S->tracks)
        if (t.name == track) hits.push_back(&t);
    need(hits.size() == 1, [&] { return cfmt("%zu tracks are named %s", hits.size(), text_r(track).c_str()); });
    const addclip::Track& t = *hits[0];
    // The sentences are made only on a refusal: these checks run at every run.
    need(t.kind == 0,
         [&] { return "track " + common::repr(track) + " is of kind " + common::hex_int(t.kind, 4) + ", not an audio track"; });
    // Without a side the track must be mono. With one it must be stereo, and the side picks which
    // of its two lanes takes the clips.
    if (!side) {
        need(chans_are(*S, track, 1), [&] {
            return "track " + common::repr(track) + " is not one mono 0x1014 (channels: " + chans_text(*S, track) + ")";
        });
    } else {
        need(*side == 0 || *side == 1, "--side is 0 or 1");
        need(chans_are(*S, track, 2), [&] {
            return "track " + common::repr(track) + " is not one stereo 0x1014 (channels: " + chans_text(*S, track) + ")";
        });
    }
    // owner is the name the lane carries: the track's, or the playlist's where one was named. It
    // also goes into the seed of the new GUIDs.
    Bytes owner = track;
    if (playlist) {
        bool tracks_own = *playlist == track;
        for (const auto& x : S->tracks) tracks_own = tracks_own || x.name == *playlist;
        need(!tracks_own, [&] { return "the playlist " + common::repr(*playlist) + " is a track's own"; });
        need(chans_are(*S, *playlist, side ? 2 : 1), [&] {
            return "the playlist " + common::repr(*playlist) + " is not one " + (side ? "stereo" : "mono") +
                   " 0x1014 (channels: " + chans_text(*S, *playlist) + ")";
        });
        owner = *playlist;
    }
    const std::string owner_b = common::repr(owner);
    std::vector<Block*> lanes;
    for (const auto& l : S->lanes)
        if (l.name == owner) lanes.push_back(l.blk);
    // The two lanes of a stereo track share one name and are told apart by their order alone, so
    // their number must be exact before side is used as an index.
    need(lanes.size() == (side ? 2u : 1u), [&] { return cfmt("track %s has %zu 0x1052", owner_b.c_str(), lanes.size()); });
    // The rows of lanes named "?" belong to other lists: such a lane never takes clips.
    need(owner != "?", [&] { return "the lane " + owner_b + " is named ?, whose rows belong to other lists: not taught"; });
    Block* lane = lanes[side ? static_cast<std::size_t>(*side) : 0];

    // The clip list.
    ClipList own_clips;
    // own_clips is declared outside the expression because the reference, and the Clip pointers
    // taken from it below, have to stay good to the end of the run.
    const ClipList& clips = kept ? kept->clips(*S->b262a) : (own_clips = ClipList(read_clips(*S->b262a)));
    need(clips.size() == S->clips, [&] { return cfmt("0x262a: %zu clips read for a count of %u", clips.size(), S->clips); });
    // In byte order: where the order of the entries kept is known, each entry read anew is beside
    // its neighbours.
    auto in_order = [&](std::size_t i) {
        need(!(clips[i].name < clips[i - 1].name), "the clip list is not in the byte order of its names");
    };
    if (const std::vector<std::size_t>* unchecked = kept ? kept->unchecked() : nullptr) {
        for (const std::size_t i : *unchecked) {
            if (i > 0) in_order(i);
            if (i + 1 < clips.size()) in_order(i + 1);
        }
    } else {
        for (std::size_t i = 1; i < clips.size(); ++i) in_order(i);
    }
    if (kept) kept->ordered();
    // The whole-file clip is known by its values, not its name: no sync bytes, offset 0 and the
    // full length. Parts carry 8 in the same head byte, so a part over the whole file is not
    // mistaken for it.
    std::vector<const Clip*> whole;
    for (const auto& c : clips)
        if (c.fileno == fileno && c.head[4] == 0 && c.offset == 0 && c.length == static_cast<std::uint64_t>(wav.samples))
            whole.push_back(&c);
    need(whole.size() == 1, [&] { return cfmt("the clip list holds %zu whole-file clips of the WAV", whole.size()); });
    need(whole[0]->name == whole_name && whole[0]->start == 0 && whole[0]->user == 0,
         [&] {
             return cfmt("the WAV's whole-file clip is named %s or has a time stamp (%llu, %llu): not taught",
                         common::repr_text(common::latin1(whole[0]->name)).c_str(),
                         static_cast<unsigned long long>(whole[0]->start), static_cast<unsigned long long>(whole[0]->user));
         });

    // Every clip reference of the session.
    long other = 0;
    // Either Kept holds the rows' numbers and only checks them, or the rows are read into named.
    // In the first case named stays empty, and the renumbering loop further down has nothing to
    // do.
    const bool held_numbers = kept && kept->numbers_held();
    std::vector<Named> named;
    std::size_t refs = 0;
    if (held_numbers) {
        refs = kept->rows(clips, other);
    } else {
        named = kept ? kept->named(*S, clips, other, first.has_value()) : read_named(*S, clips, other);
        refs = named.size();
    }

    // The lane's form and what it holds.
    std::vector<Block*> held;
    // A lane without clips is one single run that holds name, count and ending together. With
    // clips these are split: name and count before the rows, the two ending bytes after them.
    if (lane->parts.size() == 1) {
        need(raw_at(lane, 0, "0x1052")->data == blocks::mkstr(owner) + p32(0) + Bytes("\x01\x00", 2), [&] {
            return "the empty 0x1052 of " + owner_b + " is not name, a count of 0, 01 00 (a track in ticks?): not taught";
        });
    } else {
        // Collects the rows while it tests the form. The loop stops at the first part that is no
        // 0x1050, and held is used only once the form has passed.
        bool form = lane->parts.size() >= 2 && lane->parts.front().is_raw() && lane->parts.back().is_raw();
        for (std::size_t i = 1; form && i + 1 < lane->parts.size(); ++i) {
            const Block* g = lane->parts[i].block();
            form = g && g->ctype == 0x1050;
            if (form) held.push_back(const_cast<Block*>(g));
        }
        need(form, [&] { return "the 0x1052 of " + owner_b + " is not name and count, 0x1050s, a run"; });
        need(lane->parts.front().raw()->data == blocks::mkstr(owner) + p32(static_cast<std::int64_t>(held.size())),
             [&] { return "the 0x1052 of " + owner_b + ": the count is not the number of 0x1050"; });
        need(lane->parts.back().raw()->data == Bytes("\x01\x00", 2),
             [&] { return "the 0x1052 of " + owner_b + " does not end 01 00 (a track in ticks?): not taught"; });
    }
    // Byte 6 says whether the track holds clips. It is compared for the track's own mono lane
    // alone, as a playlist or one side of a stereo track need not agree with it.
    if (!playlist && !side)
        for (const Raw* r : t.r251a)
            need(r->data[6] == (held.empty() ? 0 : 1), [&] { return "the 0x251a of " + owner_b + " do not say whether it holds clips"; });
    std::vector<Span> spans;
    spans.reserve(held.size() + parts.size());
    // The lane's rows hold the numbers the runs before gave them.
    if (kept) kept->settle(*lane);
    for (Block* g : held) {
        need(g->parts.back().raw()->data == PLAIN_TAIL,
             [&] { return "track " + owner_b + " holds a fade or a clip of another playlist: not taught"; });
        Raw* rr = first_raw(first_kid(g, 0x104f), "0x104f");
        // The same fixed bytes a new row gets from its template: 3 at 15 and zeros at 0, 1 and 6.
        // Anything else on the lane has a meaning the rebuild below does not know.
        need(rr->data.size() == 35 && rr->data[15] == 3 && rr->data[0] == 0 && rr->data[1] == 0 && rr->data[6] == 0,
             [&] { return "track " + owner_b + " holds a clip that is not a plain one: not taught"; });
        // A plain row of a lane not named "?" is one of the references read above: its number
        // is a clip of the list.
        const Clip* c = &clips[u32(rr->data, 2)];
        const std::uint64_t pos = addclip::u64(rr->data, 7);
        need(!c->played || *c->played > 0,
             [&] { return "track " + owner_b + " holds a stretched clip whose map is not two places in samples: not taught"; });
        // Tested as unsigned before the cast, which would otherwise turn a start of 2^63 or more
        // into a negative one and put it first on the lane.
        need(pos <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()),
             [&] { return "track " + owner_b + " holds a clip that ends beyond 2^63 samples: not taught"; });
        const auto start = static_cast<std::int64_t>(pos);
        // The room a clip takes is what it plays: one of 200 samples stretched to 300 and placed
        // at 1000 ends at 1300, not 1200.
        spans.push_back(Span{start, span_end(start, c->played ? static_cast<std::uint64_t>(*c->played) : c->length, owner_b),
                             c, g, false});
    }

    // The writing: new clip entries in the byte order of the names.
    Draw draw(*S, raw_in, wav, owner, parts, taken);
    if (first) draw.after_import(*first);
    // A deque, because new_clips, by_name and spans keep pointers to its elements while it grows,
    // and growing a vector would leave them dangling.
    std::deque<Clip> fresh;
    std::vector<const Clip*> new_clips;
    // The new clips in the order of their names, each with the count of the clips read before it.
    std::vector<std::pair<const Clip*, std::size_t>> by_name;
    std::vector<std::string> said;
    for (const auto& p : parts) {
        const auto st = reg.stretch.find(p.name);
        const std::optional<std::int64_t> played = st == reg.stretch.end() ? std::nullopt : std::optional(st->second);
        const auto in = reg.inner.find(p.name);
        const Nodes inner = in == reg.inner.end() ? Nodes{} : in->second;
        const auto pi = reg.pitch.find(p.name);
        const std::pair<std::int64_t, std::int64_t> pitch = pi == reg.pitch.end() ? std::make_pair(0L, 0L) : pi->second;
        // The list is in the byte order of the names: the clips of this name lie together. A new
        // clip's name is no other clip's, so they are clips read.
        const std::size_t lo = first_not_below(clips, p.name);
        std::size_t hi = lo;
        while (hi < clips.size() && clips[hi].name == p.name) ++hi;
        const std::size_t got = hi - lo;  // the clips of this name
        const Clip* c = nullptr;
        // Three cases: the whole-file clip, which exists by now; a name already in the list, which
        // must be this very part; and a new entry.
        if (p.name == whole_name) {
            need(!played || *played == 0, "the whole-file clip cannot be the stretched one");
            c = whole[0];
            if (log.worded) said.push_back(text_r(p.name) + " is the whole-file clip");
        } else if (got > 0) {
            c = &clips[lo];
            const auto has = setelastic::read_pitch(*c->blk);
            const std::pair<std::int64_t, double> hp = has ? std::make_pair<std::int64_t, double>(has->first, has->second)
                                                           : std::make_pair<std::int64_t, double>(0, 0.0);
            // An entry is used again only if it agrees in file, offset, length, stretch, nodes and
            // pitch and is alone under its name. The clip is then not written a second time, and
            // just its new positions are added.
            const bool same = got == 1 && c->fileno == fileno && c->head[4] == 8 &&
                              c->offset == static_cast<std::uint64_t>(p.start) &&
                              c->length == static_cast<std::uint64_t>(p.length) && c->played == played &&
                              c->inner == inner && hp == std::make_pair(pitch.first, static_cast<double>(pitch.second));
            need(same, [&] { return "the clip list already holds a clip named " + text_r(p.name) + " that is not this part"; });
            if (log.worded) said.push_back(text_r(p.name) + " is in the clip list already");
        } else {
            Clip& n = fresh.emplace_back();
            n.name = p.name;
            // Three of the four values are the part's start in the file, matching what make_part
            // writes, so the record and the block agree.
            n.offset = n.start = n.user = static_cast<std::uint64_t>(p.start);
            n.length = static_cast<std::uint64_t>(p.length);
            n.fileno = fileno;
            // The per-save id first: its search of IN needs no digest, which may still be being made.
            n.sync = draw.save_id();
            n.guid = draw.guid();
            const auto s = static_cast<std::uint64_t>(p.start), l = static_cast<std::uint64_t>(p.length);
            n.head = mk_point(autoclip, s, l, s, s).substr(0, 5);
            addclip::BlockPtr blk = make_part(p.name, s, l, fileno, n.guid, n.sync, autoclip);
            n.played = played;
            n.inner = inner;
            // The pitch is set after the stretch, on the block the stretch has changed. A part
            // without a played length gets neither.
            if (played && *played != 0) {
                setelastic::stretch(*blk, p.start, p.length, *played, inner);
                if (pi != reg.pitch.end()) setelastic::set_pitch(*blk, pitch.first, pitch.second);
            }
            // The pointer is taken before the block is handed to the tree, which owns it from then
            // on. The log and the later runs know the entry by it.
            n.blk = blk.get();
            // Its place in the list as it stands: after the clips read and the new ones before its name.
            const auto before = std::lower_bound(by_name.begin(), by_name.end(), n.name,
                                                 [](const auto& x, const Bytes& name) { return x.first->name < name; });
            // With A D F in the list and the parts E and B in that order, E has two clips read
            // before it and no new one, so it goes to 2. B then goes to 1 and pushes E on, which
            // gives A B D E F.
            const std::size_t at = lo + static_cast<std::size_t>(before - by_name.begin());
            by_name.insert(before, {&n, lo});
            // One more than the place, because part 0 is the count. clips is not changed by this,
            // so the counts taken from it stay valid for the parts still to come.
            S->b262a->edit().insert(S->b262a->parts.begin() + static_cast<std::ptrdiff_t>(at + 1), ptxtree::Part(std::move(blk)));
            new_clips.push_back(&n);
            added.emplace_back(log.worded ? "0x2629 part " + text_r(p.name) : std::string(), n.blk);
            c = &n;
        }
        const std::uint64_t len = c->played && *c->played != 0 ? static_cast<std::uint64_t>(*c->played) : c->length;
        for (std::int64_t pos : p.positions) spans.push_back(Span{pos, span_end(pos, len, owner_b), c, nullptr, true});
    }
    // Each clip's place in the new list.
    std::vector<std::pair<const Clip*, std::size_t>> put;
    // The final place is the count of clips read before it plus the number of new ones before it.
    // In A B D E F, B is at 1 + 0 and E at 2 + 1.
    for (std::size_t r = 0; r < by_name.size(); ++r) put.emplace_back(by_name[r].first, by_name[r].second + r);
    const Places places(clips, std::move(put));
    auto place_of = [&](const Clip* c) { return places.of(c); };
    const std::size_t listed = clips.size() + new_clips.size();
    // The count is a run of four bytes at the head of the list and does not follow from the parts,
    // so it has to be written with them.
    if (!new_clips.empty()) S->c262a->edit() = p32(static_cast<std::int64_t>(listed));
    if (!new_clips.empty() && log.worded) {
        std::string at;
        for (std::size_t k = 0; k < new_clips.size(); ++k)
            ((at += k ? ", " : "") += std::to_string(place_of(new_clips[k]))) += " (" + common::utf8_lenient(new_clips[k]->name) + ")";
        std::string line = "0x262a count ";
        ((((line += std::to_string(clips.size())) += " -> ") += std::to_string(listed)) += "; new clips at places ") += at;
        changed.push_back(std::move(line += " of the list"));
    }
    for (auto& s : said) changed.push_back(std::move(s));
    long moved = held_numbers ? kept->renumber(places, lane) : 0;
    for (std::size_t i = 0; i < named.size(); ++i) {
        const Named& x = named[i];
        const std::size_t to = place_of(x.clip);
        // A row is edited only if its clip has moved. Rows of clips before the first new entry
        // keep their bytes.
        if (to != x.n) {
            if (to > 0xffffffffu) p32(static_cast<std::int64_t>(to));  // refused as p32 refuses it
            common::set_le32(x.run->edit(), 2, static_cast<std::uint32_t>(to));
            if (kept) kept->numbered(i, static_cast<std::uint32_t>(to));
            ++moved;
        }
    }
    if ((refs > 0 || other > 0) && log.worded)
        changed.push_back("0x104f clip numbers already in IN: " + std::to_string(moved) + " moved up, " +
                          std::to_string(static_cast<long>(refs) - moved) + " left, " + std::to_string(other) +
                          " of other lists (fades, lanes named ?) left");

    // The lane in the order of the starts.
    std::stable_sort(spans.begin(), spans.end(),
                     [](const Span& a, const Span& b) { return std::tie(a.start, a.end) < std::tie(b.start, b.end); });
    // In the order of the starts, comparing neighbours is enough. Clips that touch are allowed:
    // 0..100 and 100..200 pass, while 0..101 and 100..200 are refused.
    for (std::size_t k = 0; k + 1 < spans.size(); ++k) {
        const Span &a = spans[k], &b = spans[k + 1];
        if (a.end > b.start)
            throw Refuse(cfmt("clips would overlap on %s (%lld..%lld and %lld..%lld): not taught", text_r(owner).c_str(),
                              static_cast<long long>(a.start), static_cast<long long>(a.end), static_cast<long long>(b.start),
                              static_cast<long long>(b.end)));
    }
    std::vector<ptxtree::Part> rows;
    rows.reserve(spans.size());
    std::vector<Placed> placed;
    placed.reserve(spans.size());
    added.reserve(added.size() + spans.size());
    bool any_new = false;
    for (auto& s : spans) {
        if (s.fresh) {
            any_new = true;
            // The row is made only now, because the clip's number is its place in the finished
            // list and is not known until the last part has been inserted.
            ptxtree::Part g = make_place(tree, static_cast<std::uint64_t>(s.start), static_cast<std::uint32_t>(place_of(s.clip)));
            s.row = g.block();
            added.emplace_back(log.worded ? "0x1050 " + text_r(s.clip->name) + " at " + std::to_string(s.start) : std::string(),
                               g.block());
            rows.push_back(std::move(g));
        }
        // Records what the lane should hold, old clips and new, in order. rows_as_placed compares
        // the lane read back with this list.
        placed.push_back(Placed{s.clip->name, s.clip->offset, s.clip->length, s.start});
    }
    if (any_new) {
        // The lane is taken apart and put together in the new order. The old rows are moved, not
        // copied, so pointers to them stay good, and the map finds each one by its node.
        ptxtree::Parts old = std::move(lane->edit());
        std::unordered_map<const void*, std::size_t> old_at;
        for (std::size_t i = 0; i < old.size(); ++i) old_at[old[i].node()] = i;
        ptxtree::Parts now;
        now.reserve(spans.size() + 2);
        now.push_back(ptxtree::make_raw(-1, blocks::mkstr(owner) + p32(static_cast<std::int64_t>(spans.size()))));
        std::size_t r = 0;
        std::string items;
        for (std::size_t k = 0; k < spans.size(); ++k) {
            const Span& s = spans[k];
            // rows was filled by walking spans in this same order, so the next one is the row of
            // this span.
            if (s.fresh) now.emplace_back(std::move(rows[r++]));
            else now.push_back(std::move(old[old_at.at(s.row)]));
            if (!log.worded) continue;
            if (k) items += "; ";
            if (s.fresh) items += '+';
            ((items += std::to_string(s.start)) += ' ') += text_r(s.clip->name);
            (items += " (clip ") += std::to_string(place_of(s.clip));
            items += ')';
        }
        now.push_back(ptxtree::make_raw(-1, Bytes("\x01\x00", 2)));
        lane->edit() = std::move(now);
        if (kept) {
            // The new rows join those whose numbers are kept. Without this a later run would not
            // move them up when a clip goes in before theirs.
            std::vector<const Block*> fresh_rows;
            for (const Span& s : spans)
                if (s.fresh) fresh_rows.push_back(s.row);
            kept->rows_added(addclip::Lane{lane, owner}, fresh_rows);
        }
        if (log.worded)
            changed.push_back("0x1052 of " + text_r(owner) + ": count " + std::to_string(held.size()) + " -> " +
                          std::to_string(spans.size()) + ", in the order of their start: " + items);
        // A track whose own lane was empty now holds clips, so byte 6 of its 0x251a goes from 0 to
        // 1. The form test above wants just that agreement when the next run reads a mono track.
        bool zero = false;
        for (const Raw* x : t.r251a) zero = zero || x->data[6] == 0;
        if (held.empty() && !playlist && zero) {
            for (Raw* x : t.r251a) x->edit()[6] = 1;
            if (log.worded) changed.push_back("0x251a of " + text_r(owner) + ", both sets: byte 6 of the last run 0 -> 1");
        }
    }

    S->reread(lane);
    log.added = std::move(added);
    log.changed = std::move(changed);
    log.first = std::move(first);
    log.fileno = fileno;
    log.new_clips.clear();
    log.new_at.clear();
    // The clips are copied into the log because fresh ends with this function; their blk pointers
    // lead into the tree and stay good.
    for (const Clip* c : new_clips) {
        log.new_clips.push_back(*c);
        log.new_at.push_back(place_of(c));
    }
    log.placed = std::move(placed);
    log.listed = listed;
    log.listing.clear();
    // In a batch the full list of names is not made at each run: Kept::listed stores just the new
    // clips and their places, and the names are spelled out when they are needed.
    if (!kept || !kept->batching()) log.listing = planned_names(clips, log.new_clips, log.new_at);
    log.blocks_added = 0;
    for (const auto& [label, b] : log.added) log.blocks_added += blocks_of(b);
}

// ---- read-back ------------------------------------------------------------------------------------

std::pair<std::vector<BackRow>, std::vector<BackClip>> read_back(const Tree& tree2, BytesView track,
                                                                 std::optional<std::int64_t> side) {
    // The clip list is read first, because a lane row names its clip by number in it.
    std::vector<BackClip> clips = read_clip_list(tree2);
    std::vector<BackRow> rows = read_lane(tree2, clips, track, side);
    return {std::move(rows), std::move(clips)};
}

namespace {

// One entry of the clip list, read leniently.
BackClip read_entry(const Block* e) {
    // Reads without refusing, so its faults are std::out_of_range and common::Fault. check_read
    // turns these into a failed check, and read_passes into a false answer.
    if (e->parts.size() < 2) throw std::out_of_range("a 0x2629 has no part after its 0x2628");
    const Block* h = e->parts[0].block();
    if (!h) throw common::Fault("a 0x2629 does not start with a block");
    const Raw* run = nullptr;
    for (const auto& p : h->parts)
        if ((run = p.raw())) break;
    if (!run) throw std::out_of_range("a 0x2628 holds no raw run");
    const auto& d = run->data;
    auto [name, p] = clipsurvey::pstr(d, 0);
    const clipsurvey::ThreePoint tp = clipsurvey::three_point(d, p);
    const Raw* after = e->parts[1].raw();
    if (!after) throw common::Fault("a 0x2629's part after its 0x2628 is not a raw run");
    return BackClip{std::move(name), tp.values[0], tp.values[1], u32(after->data, 0)};
}

// The name of a lane (0x1052).
BytesView lane_name(const Block* l) { return blocks::pstr_view(first_raw(l, "0x1052")->data, 0).first; }

// The rows of the lane named track (side 1: the second of two) among `kept`, the lanes of that
// name, each row's clip taken by its number from clip_at.
template <class ClipAt>
std::vector<BackRow> lane_rows(const std::vector<const Block*>& kept, const ClipAt& clip_at, BytesView track,
                               std::optional<std::int64_t> side) {
    // A wrong number of lanes is a Refuse, which the check functions catch. It also guards the
    // index by side just below.
    need(kept.size() == (side ? 2u : 1u), cfmt("OUT has %zu 0x1052 named %s", kept.size(), common::repr(track).c_str()));
    const Block* lane = kept[side ? static_cast<std::size_t>(*side) : 0];
    const std::vector<Block*> placed = blocks::kids(lane, 0x1050);
    std::vector<BackRow> rows;
    rows.reserve(placed.size());
    for (const Block* g : placed) {
        const auto& r = first_raw(first_kid(g, 0x104f), "0x104f")->data;
        if (r.size() > 15 && r[15] == 1) continue;  // a fade's row
        // The look-up throws for a number that is not in the list, so a row pointing past the end
        // shows up as a failed read-back and not as a stray read.
        const BackClip& c = clip_at(u32(r, 2));
        rows.push_back(BackRow{c.name, c.offset, c.length, addclip::u64(r, 7), c.fileno});
    }
    return rows;
}

// read_lane with each row's clip taken by its number from clip_at.
template <class ClipAt>
std::vector<BackRow> read_lane_by(const Tree& tree2, const ClipAt& clip_at, BytesView track, std::optional<std::int64_t> side) {
    const Block* b1054 = blocks::one_top(tree2, 0x1054);
    std::vector<const Block*> kept;
    for (const auto& p : b1054->parts)
        if (const Block* l = p.block(); l && l->ctype == 0x1052 && lane_name(l) == track) kept.push_back(l);
    return lane_rows(kept, clip_at, track, side);
}

}  // namespace

std::vector<BackClip> read_clip_list(const Tree& tree2) {
    std::vector<BackClip> clips;
    const Block* b262a = blocks::one_top(tree2, 0x262a);
    clips.reserve(b262a->parts.size());
    // Parts that are no 0x2629, such as the count at the front, are passed over. The index in the
    // result is then the clip number that the rows use.
    for (const auto& part : b262a->parts) {
        const Block* e = part.block();
        if (!e || e->ctype != 0x2629) continue;
        clips.push_back(read_entry(e));
    }
    return clips;
}

std::vector<BackRow> read_lane(const Tree& tree2, const std::vector<BackClip>& clips, BytesView track,
                               std::optional<std::int64_t> side) {
    return read_lane_by(tree2, [&](std::uint32_t n) -> const BackClip& { return clips.at(n); }, track, side);
}

LaneNames::LaneNames(const Tree& tree2) {
    // Sorts the lanes by name once, for callers that read many tracks. It holds pointers into the
    // tree, which has to outlive it. Lanes of one name stay in their order, on which the choice of
    // side rests.
    for (const Block* l : blocks::kids(blocks::one_top(tree2, 0x1054), 0x1052)) by_name_[lane_name(l)].push_back(l);
}

const std::vector<const Block*>& LaneNames::named(BytesView track) const {
    // An unknown name gives an empty list that lives as long as the program, so a reference can be
    // returned. lane_rows then refuses it, having counted no lane.
    static const std::vector<const Block*> none;
    const auto it = by_name_.find(track);
    return it == by_name_.end() ? none : it->second;
}

std::vector<BackRow> read_lane(const LaneNames& lanes, const std::vector<BackClip>& clips, BytesView track,
                               std::optional<std::int64_t> side) {
    return lane_rows(lanes.named(track), [&](std::uint32_t n) -> const BackClip& { return clips.at(n); }, track, side);
}

// ---- the tool ------------------------------------------------------------------------------------

namespace {

using Check = std::pair<std::string, bool>;

std::string wide_text(Wide v) { return clipsurvey::dec(v); }

struct Written {
    Bytes raw2;
    ptxtree::TreePtr tree2;
    std::vector<Check> checks;
};

// The checks after the container's own (coverage, read-back, round trip) on OUT as parsed
// (`plain2` its plain bytes): the pointer, the index, the count of blocks, the added blocks at
// their places (`placed` says whether each starts where the plan put it), the lane and clip
// list read back, and the new ids.
using Where = std::function<std::vector<std::vector<std::size_t>>(const std::vector<Bytes>&)>;
std::vector<Check> check_parsed(const Tree& t2, BytesView plain2, int blocks_in, const std::function<bool()>& placed,
                                const std::string& track_text, const Bytes& lane, std::optional<std::int64_t> side,
                                const RunLog& log, const Where& where = nullptr);

Written check_out(const std::string& out_path, const Bytes& out, const Bytes& out_plain, int blocks_in, const ptxtree::Places& place,
                  const std::string& track_text, const Bytes& lane, std::optional<std::int64_t> side, const RunLog& log) {
    Written w;
    // OUT read back and parsed afresh; bytes equal to the ones written unscramble to the
    // plain bytes they were made from.
    w.raw2 = common::read_file(out_path);
    const Bytes plain2 = w.raw2 == out ? out_plain : ptxtree::unscramble(w.raw2);
    w.tree2 = std::make_shared<Tree>(plain2);
    const Tree& t2 = *w.tree2;
    auto& checks = w.checks;
    // coverage reports by throwing; the fault is turned into a failed line here so that the
    // manifest can still list the other checks.
    bool covered = true;
    try {
        t2.coverage();
    } catch (const ptxtree::ZudError&) {
        covered = false;
    }
    checks.emplace_back("every byte of OUT belongs to exactly one node", covered);
    checks.emplace_back("OUT read back equals what was written", w.raw2 == out);
    {
        ptxtree::Findings f;
        // Both conditions are needed: equal bytes show that nothing was lost, and no findings show
        // that the stored sizes and pointers agree with those worked out from the tree.
        const Bytes again = w.tree2->serialize(&f);
        checks.emplace_back("OUT round-trips byte-identically through ptxtree, no size recomputed",
                            again == plain2 && f.empty());
    }
    // Looks each added block up in the plan made before writing. One the plan does not hold fails
    // the check at once; otherwise its place must be a block's start in the fresh parse.
    auto placed = [&] {
        std::vector<std::int64_t> at;
        for (const auto& [label, b] : log.added) {
            auto it = place.find(b);
            if (it == place.end()) return false;
            at.push_back(it->second);
        }
        return starts_at(t2, at);
    };
    for (auto& c : check_parsed(t2, plain2, blocks_in, placed, track_text, lane, side, log)) checks.push_back(std::move(c));
    return w;
}

std::vector<Check> check_written(const Tree& t2, int blocks_in, long blocks_added, const std::function<bool()>& placed) {
    // Shared by the single run and the batch. It returns texts with their results and refuses
    // nothing: main lists them in the manifest, and the runs on a held session throw on the first
    // that failed.
    std::vector<Check> checks;
    checks.emplace_back(cfmt("the pointer at 0x1b names OUT's last top-level block (0x%x)", t2.tail_ptr.value_or(0)),
                        t2.tail_ptr.has_value());
    const std::size_t nidx = t2.index ? t2.index->size() : 0;
    checks.emplace_back(cfmt("the offset index parses and each of its %zu offsets is the start of a block", nidx),
                        t2.index.has_value());
    checks.emplace_back(cfmt("blocks: %d in IN + %ld added = %d in OUT", blocks_in, blocks_added, t2.nblocks),
                        t2.nblocks == blocks_in + blocks_added);
    checks.emplace_back("each added block starts where the plan put it", placed());
    return checks;
}

std::string list_text(std::size_t n) { return cfmt("OUT's clip list is the %zu names planned, in byte order", n); }

// Whether the lane's rows read back are the parts placed, the new ones of the run's file.
bool rows_as_placed(const std::vector<BackRow>& got, const RunLog& log) {
    // Both lists are in the order of the lane, so they are compared row by row. The file number is
    // looked at only for clips this run made, since the log keeps no file for the others.
    bool ok = got.size() == log.placed.size();
    for (std::size_t k = 0; ok && k < got.size(); ++k) {
        const Placed& w2 = log.placed[k];
        ok = got[k].name == w2.name && got[k].offset == w2.offset && got[k].length == w2.length && w2.start >= 0 &&
             got[k].start == static_cast<std::uint64_t>(w2.start);
        for (const auto& c : log.new_clips)
            if (ok && c.name == got[k].name) ok = got[k].fileno == log.fileno;
    }
    return ok;
}

bool new_clip_is(const BackClip& x, const Clip& c) {
    return x.offset == c.offset && x.length == c.length && x.fileno == c.fileno;
}

// Whether the names `was` are all in `now`, in their order.
bool carried(const std::vector<Bytes>& was, const std::vector<Bytes>& now) {
    // One pass is enough, taking the first match for each name: A C is carried in A B C, while C A
    // is not.
    std::size_t j = 0;
    for (std::size_t k = 0; k < now.size() && j < was.size(); ++k)
        if (now[k] == was[j]) ++j;
    return j == was.size();
}

// check_read's lane and new clips, each clip read alone at its place in the list planned (the
// clips read, in byte order, with the new ones put in): whether they pass. The list's names are
// then left to be compared once written.
bool read_passes(const Tree& t2, const Bytes& lane, std::optional<std::int64_t> side, const RunLog& log,
                 const ClipList& list) {
    // The quick form of check_read, for batches. false is not a refusal: run_kept then does the
    // full check, which finds the words for what failed.
    try {
        const auto& parts = blocks::one_top(t2, 0x262a)->parts;
        // The parts are the count and one entry for each clip planned. The first part must not
        // itself be an entry, or the numbers would be off by one from here on.
        if (parts.empty() || parts.size() - 1 != log.listed || log.new_at.size() != log.new_clips.size()) return false;
        if (const Block* h = parts[0].block(); h && h->ctype == 0x2629) return false;
        // The plan's name at place i.
        auto name_at = [&](std::size_t i) -> const Bytes& {
            // before counts the new clips below place i, and taking it off gives the number in the
            // list from before the run. With A C E and new clips at 1 and 3, place 2 has one
            // before it and is number 1, which is C.
            std::size_t before = 0;
            for (std::size_t k = 0; k < log.new_at.size(); ++k) {
                if (log.new_at[k] == i) return log.new_clips[k].name;
                before += log.new_at[k] < i;
            }
            return list[i - before].name;
        };
        // In byte order, and each new clip's name once: each new clip after the name before it and
        // before the name after it (the clips read are in order).
        for (const std::size_t at : log.new_at) {
            if (at >= log.listed) return false;
            if (at > 0 && !(name_at(at - 1) < name_at(at))) return false;
            if (at + 1 < log.listed && !(name_at(at) < name_at(at + 1))) return false;
        }
        // Keeps the entries already read, so a clip placed many times is read once. References
        // into an unordered_map stay good while it grows, so clip_at may hand them out.
        std::unordered_map<std::uint32_t, BackClip> read;
        read.reserve(log.placed.size() + log.new_clips.size());
        auto clip_at = [&](std::uint32_t n) -> const BackClip& {
            if (auto it = read.find(n); it != read.end()) return it->second;
            // Clip n is part n + 1. The highest number wraps round to part 0, which was shown
            // above to be no 0x2629, so it throws like any other bad number.
            const Block* e = n + 1u < parts.size() ? parts[n + 1u].block() : nullptr;
            if (!e || e->ctype != 0x2629) throw std::out_of_range("no entry of the clip list at that number");
            return read.emplace(n, read_entry(e)).first->second;
        };
        if (!rows_as_placed(read_lane_by(t2, clip_at, lane, side), log)) return false;
        for (std::size_t k = 0; k < log.new_clips.size(); ++k) {
            const Clip& c = log.new_clips[k];
            const BackClip& x = clip_at(static_cast<std::uint32_t>(log.new_at[k]));
            if (x.name != c.name || !new_clip_is(x, c)) return false;
        }
        return true;
    } catch (const Refuse&) {
    } catch (const std::out_of_range&) {
    } catch (const common::Fault&) {
    }
    return false;
}

void check_read(const Tree& t2, const std::string& track_text, const Bytes& lane, std::optional<std::int64_t> side,
                const RunLog& log, std::vector<Check>& checks) {
    // Adds its results to checks and lets the known read faults end as one failed line, so the
    // caller gets a full list either way.
    try {
        auto [got, clips2] = read_back(t2, lane, side);
        const bool as_placed = rows_as_placed(got, log);
        // The rows are listed where the log is worded, or where they fail: a run on a held session
        // reads a check's words only then.
        std::string rows;
        if (log.worded || !as_placed)
            for (std::size_t k = 0; k < got.size(); ++k)
                rows += (k ? "; " : "") + common::latin1(got[k].name) + " " + wide_text(got[k].offset) + "+" +
                        wide_text(got[k].length) + cfmt(" at %llu", static_cast<unsigned long long>(got[k].start));
        checks.emplace_back(cfmt("OUT, read afresh: %s holds %zu clip(s), each the part asked for at its start: ",
                                 common::repr_text(track_text).c_str(), got.size()) + rows,
                            as_placed);
        std::vector<Bytes> names;
        for (const auto& c : clips2) names.push_back(c.name);
        // Compares with the plan in log.listing, which must be filled before this is called;
        // run_kept does so itself in a batch, where add_parts leaves it empty.
        const bool in_order = names == log.listing && std::is_sorted(log.listing.begin(), log.listing.end());
        checks.emplace_back(list_text(log.listing.size()), in_order);
        for (const auto& c : log.new_clips) {
            std::vector<const BackClip*> hit;
            if (in_order) {
                // The clips of one name lie together in a list in the order of the names.
                auto from = std::lower_bound(names.begin(), names.end(), c.name);
                for (auto k = static_cast<std::size_t>(from - names.begin()); k < names.size() && names[k] == c.name; ++k)
                    hit.push_back(&clips2[k]);
            } else {
                for (const auto& x : clips2)
                    if (x.name == c.name) hit.push_back(&x);
            }
            // Exactly one clip may carry the name, and its values must be those asked for. A
            // second one of the name fails the check even if the first is right.
            checks.emplace_back(cfmt("OUT's clip %s is samples %llu to %llu of file %u", text_r(c.name).c_str(),
                                     static_cast<unsigned long long>(c.offset),
                                     static_cast<unsigned long long>(c.offset + c.length), c.fileno.value_or(0)),
                                hit.size() == 1 && new_clip_is(*hit[0], c));
        }
    } catch (const Refuse& e) {
        checks.emplace_back(std::string("re-read failed: ") + e.what(), false);
    } catch (const std::out_of_range& e) {
        checks.emplace_back(std::string("re-read failed: ") + e.what(), false);
    } catch (const common::Fault& e) {
        checks.emplace_back(std::string("re-read failed: ") + e.what(), false);
    }
}

const char* const IDS_TEXT = "each new part's GUID occurs twice and its per-save id once";

std::vector<Bytes> ids_of(const std::vector<Clip>& new_clips) {
    // The GUIDs stand at even places and the per-save ids at odd ones. ids_apart steps in twos and
    // relies on that order.
    std::vector<Bytes> ids;
    for (const auto& c : new_clips) {
        ids.push_back(c.guid);
        ids.push_back(c.sync);
    }
    return ids;
}

// Whether the ids [from, to), GUID and per-save id by turns, are each found twice and once.
bool ids_apart(const std::vector<std::vector<std::size_t>>& at, const std::vector<Bytes>& ids, std::size_t from, std::size_t to) {
    bool ok = true;
    // Counts occurrences that do not overlap: two for the GUID, from the 0x2628 and the 48-byte
    // run, and one for the id in the entry's last run. More would mean that the session held the
    // value before.
    for (std::size_t k = from; k + 1 < to; k += 2)
        ok = ok && apart(at[k], ids[k].size()) == 2 && apart(at[k + 1], ids[k + 1].size()) == 1;
    return ok;
}

std::vector<Check> check_parsed(const Tree& t2, BytesView plain2, int blocks_in, const std::function<bool()>& placed,
                                const std::string& track_text, const Bytes& lane, std::optional<std::int64_t> side,
                                const RunLog& log, const Where& where) {
    std::vector<Check> checks = check_written(t2, blocks_in, log.blocks_added, placed);
    check_read(t2, track_text, lane, side, log, checks);
    const std::vector<Bytes> ids = ids_of(log.new_clips);
    // where lets a caller who knows the places of the new blocks search near them alone; without
    // it the whole session is searched.
    const auto at = where ? where(ids) : occurrences(plain2, ids);
    checks.emplace_back(IDS_TEXT, ids_apart(at, ids, 0, ids.size()));
    return checks;
}

const char* const USAGE =
    "usage: addclips IN.zud OUT.zud AUDIO.wav TRACK PART [PART ...] [--auto] [--manifest FILE]\n"
    "       [--playlist NAME] [--side 0|1] [--offline CHANNELS,RATE,BITS,FRAMES] [--seed DIGEST]\n"
    "       [--whole-name NAME]\n"
    "PART = NAME=START+LENGTH[@POSITION[,POSITION...]]\n"
    "\n"
    "IN is a session with a mono audio track named TRACK. AUDIO is where the audio lies, and\n"
    "where it stays. Each PART is a clip of the clip list: samples START to START+LENGTH of the\n"
    "file, named NAME, put on the track at each POSITION (no position: in the clip list only;\n"
    "two positions: the same clip twice). A PART whose NAME is the file's own name without its\n"
    "extension is the whole-file clip and must be given as 0+the file's length; --whole-name\n"
    "gives the whole-file clip another name than the file's (as where the session holds another\n"
    "file of that name). --auto writes the new parts as the clips Pro Tools makes by itself when\n"
    "a clip on a track is trimmed; without it they are the clips a request to create clips makes.\n"
    "\n"
    "Refused (exit 1, no file written): a part outside the file, two parts of one name, a name\n"
    "the clip list holds for another clip, clips that would overlap on the track, a track that\n"
    "holds anything but plain clips or is not in samples, a file already in the session whose\n"
    "whole-file clip has a time stamp, and everything the whole-file clip import refuses.\n"
    "A GUID and a per-save id are invented for each new part and named in the manifest, drawn\n"
    "from IN's digest, or from DIGEST (64 hexadecimal digits) where --seed gives one.\n"
    "Words after -- are never options.\n";

}  // namespace

namespace {

// The words of the command line: options with their values, and the positional words.
struct Args {
    std::map<std::string, std::string> value;
    std::vector<std::string> pos;
    bool autoclip = false;
    std::optional<Bytes> playlist;
    std::optional<std::int64_t> side;
    std::optional<std::string> seed;
    std::optional<Bytes> whole;
};

Args read_args(const std::vector<std::string>& argv) {
    Args a;
    static const std::set<std::string> WITH_VALUE{"--manifest", "--playlist", "--offline", "--side", "--seed",
                                                  "--whole-name"};
    // Word 0 is the program's name. What does not begin with two dashes is positional, so a word
    // such as -5 is kept as one.
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string& w = argv[i];
        if (w == "--") {
            a.pos.insert(a.pos.end(), argv.begin() + static_cast<std::ptrdiff_t>(i) + 1, argv.end());
            break;
        }
        if (w.rfind("--", 0) != 0) {
            a.pos.push_back(w);
            continue;
        }
        if (w == "--auto") a.autoclip = true;
        if (!WITH_VALUE.count(w)) continue;
        // A following word that begins with two dashes counts as the next option and not as the
        // value, so a forgotten value is reported at once.
        if (i + 1 >= argv.size() || argv[i + 1].rfind("--", 0) == 0)
            throw std::invalid_argument(w + " wants a value");
        // The first value given counts: --side 0 --side 1 leaves 0. The step over the value is
        // taken in either case, so that it does not end up among the positional words.
        if (!a.value.count(w)) a.value[w] = argv[i + 1];
        ++i;
    }
    if (a.value.count("--seed")) a.seed = a.value["--seed"];
    if (a.value.count("--whole-name")) a.whole = addclip::whole_name(a.value["--whole-name"]);
    if (a.value.count("--playlist")) {
        if (!common::is_valid_utf8(a.value["--playlist"])) throw std::invalid_argument("--playlist: the name is not UTF-8");
        a.playlist = a.value["--playlist"];
    }
    if (a.value.count("--side")) {
        const std::string& s = a.value["--side"];
        std::int64_t v = 0;
        // from_chars does not take a plus sign, so it is stepped over. The last test below catches
        // a text with nothing after it.
        const char* b = s.data() + (!s.empty() && s[0] == '+' ? 1 : 0);
        auto [end, ec] = std::from_chars(b, s.data() + s.size(), v);
        if (ec != std::errc() || end != s.data() + s.size() || b == s.data() + s.size())
            throw std::invalid_argument("--side wants a whole number, not " + common::repr_text(s));
        a.side = v;
    }
    return a;
}

// Step 12: the PARTs and the audio file read, and the parts added to the tree.
void add_asked(Args& a, Tree& tree, BytesView plain, const common::DigestOf& raw, std::vector<PartSpec>& parts,
               std::optional<addclip::Wav>& wav, RunLog& log, Kept* kept = nullptr) {
    // The positional words are IN, OUT, the audio, the track and then the parts. Both callers have
    // made sure of at least five, so the indexes here hold.
    Registries reg;
    const std::string& audio = a.pos[2];
    const std::string& track_text = a.pos[3];
    need(common::is_valid_utf8(track_text), [&] { return "the track's name is not UTF-8: " + common::repr_text(track_text); });
    parts.reserve(parts.size() + (a.pos.size() > 4 ? a.pos.size() - 4 : 0));
    for (auto p = a.pos.begin() + 4; p != a.pos.end(); ++p) {
        need(common::is_valid_utf8(*p), [&] { return "a PART is not UTF-8: " + common::repr_text(*p); });
        parts.push_back(parse_part(*p, reg));
    }
    // Three sources in turn: figures given on the command line, the header kept from an earlier
    // run if the file has not changed, and a read of the file itself.
    if (a.value.count("--offline") && !a.value["--offline"].empty()) {
        wav.emplace(addclip::Wav::offline(audio, a.value["--offline"]));
    } else if (const addclip::Wav* known = kept ? kept->file_unchanged(audio, addclip::MONO) : nullptr) {
        wav.emplace(*known);
    } else {
        // Asked before the read: a file changed while it is read is read again by the next run.
        const std::optional<filestat::Status> was = kept ? filestat::of(audio) : std::nullopt;
        wav.emplace(audio);
        if (kept) kept->file_read(audio, *wav, was);
    }
    // add_parts takes the name of the whole-file clip from stem, so replacing it before the call
    // is all that --whole-name has to do.
    if (a.whole) wav->stem = *a.whole;
    add_parts(tree, plain, raw, *wav, track_text, parts, reg, a.autoclip, log, a.playlist, a.side, kept);
}

Bytes lane_of(const Args& a) { return a.playlist && !a.playlist->empty() ? *a.playlist : Bytes(a.pos[3]); }

}  // namespace

namespace {

void run_kept(const std::vector<std::string>& argv, ptxtree::Held& s, Kept* kept) {
    Args a = read_args(argv);
    need(a.pos.size() >= 5, "addclips: fewer than five words after the options");
    Tree& tree = *s.tree;
    // The tree is as parsed or settled: every byte is in one node, and the round trip through
    // the index model is the comparison of the two index bodies. A tree that runs before this
    // one have edited and not written is theirs: its written form is checked once written.
    const bool batched = kept && kept->batching();
    if (!batched || !kept->unwritten()) {
        need(tree.index && tree.tail_ptr && !tree.big_endian,
             "the pointer or the offset index of IN is not usable (" + tree.index_error.value_or("None") + ")");
        need(blocks::index_round_trips(tree), "IN does not round-trip through the index model");
    }
    const int blocks_in = tree.nblocks;
    RunLog log;
    // Without words, add_parts leaves out the sentences meant for a manifest, which a held session
    // does not print.
    log.worded = false;
    std::vector<PartSpec> parts;
    std::optional<addclip::Wav> wav;
    // Has to come before add_asked: it makes sure the session read and the index belong to this
    // tree and these bytes, and add_parts then uses them through read().
    if (kept) kept->sess(s);
    // With a seed given, the held session's digest is not asked for.
    const std::optional<common::DigestOf> seed = addclip::seed_digest(a.seed);
    add_asked(a, tree, s.plain, seed ? *seed : s.digest(), parts, wav, log, kept);
    std::vector<const Block*> added;
    for (const auto& [label, b] : log.added) added.push_back(b);
    // With what the runs keep, the new ids are known: IN's index tells whether IN held each, and
    // the rest of their places are in the added blocks' bytes as written.
    std::vector<Bytes> ids_of;
    std::vector<bool> held_before;
    std::vector<std::size_t> sizes;
    if (kept) {
        // Writes out the bytes of the added blocks now, while the tree is as the run left it. The
        // sizes below come from these bytes.
        kept->added(log, added);
        for (const Clip& c : log.new_clips) {
            ids_of.push_back(c.guid);
            ids_of.push_back(c.sync);
        }
        // Whether the session written last held each: the blocks of the runs since are searched
        // in their places once written.
        for (const Bytes& v : ids_of) held_before.push_back(kept->read().ids->occurs(s.plain, v, false));
        // One size for each added block, in the order of added. The places that rewrite gives come
        // in that order too, so the two lists pair up into spans.
        for (BytesView b : kept->written()) sizes.push_back(b.size());
    }
    if (batched) {
        // After a run's plan of the clip list, the list is read whole once written: a run then
        // reads back only the clips its lane and its new parts name, and its plan is the one before
        // with the clips put in since.
        bool listed_ok = true;
        if (kept->planned() && read_passes(tree, lane_of(a), a.side, log, *kept->clips_read())) {
            // read_passes found the plan in byte order.
            listed_ok = kept->carried(log);
        } else {
            // The way round when there is no plan yet or the quick test failed: the names are
            // spelled out, the whole list is read, and a real fault is refused with its words.
            log.listing = planned_names(*kept->clips_read(), log.new_clips, log.new_at);
            std::vector<Check> checks;
            check_read(tree, a.pos[3], lane_of(a), a.side, log, checks);
            for (const auto& [text, ok] : checks) need(ok, "FAIL  " + text);
        }
        // What can be tested only once the batch is written is put aside here: the count of
        // blocks, the places and sizes of the new ones, and the ids with the note whether the
        // session held them before.
        Kept::Due due{blocks_in, log.blocks_added, std::move(added), std::move(sizes), std::move(ids_of),
                      std::move(held_before), IDS_TEXT};
        due.listed = log.listed;
        due.listed_ok = listed_ok;
        kept->due(std::move(due));
        kept->listed(log);
        return;
    }
    const ptxtree::Rewritten w = ptxtree::rewrite(s, nullptr, added);
    // A settled tree holds the added blocks themselves at their places, and its copy holds them at
    // the same places.
    auto placed = [&] { return w.settled || w.copied || starts_at(*s.tree, w.at); };
    Where where;
    // The spans can be used only if there is a place for each size. Otherwise where stays empty
    // and check_parsed searches the whole session.
    if (kept && w.at.size() == sizes.size())
        where = [&](const std::vector<Bytes>& ids) {
            if (ids != ids_of) return occurrences(s.plain, ids);
            std::vector<std::pair<std::int64_t, std::size_t>> spans;
            for (std::size_t k = 0; k < sizes.size(); ++k) spans.emplace_back(w.at[k], sizes[k]);
            return ids_placed(s.plain, spans, ids, held_before);
        };
    for (const auto& [text, ok] : check_parsed(*s.tree, s.plain, blocks_in, placed, a.pos[3], lane_of(a), a.side, log, where))
        need(ok, "FAIL  " + text);
}

}  // namespace

void run_held(const std::vector<std::string>& argv, ptxtree::Held& s) { run_kept(argv, s, nullptr); }

void run_held(const std::vector<std::string>& argv, ptxtree::Held& s, Kept& kept) {
    kept.around(s, [&] { run_kept(argv, s, &kept); });
}

// Made from a complete listing: read_ gives the new place for each old number, and what is not in
// the old list goes to new_ in the order of the listing. The first old number whose place has
// changed is found last, so that renumbering can begin there.
Places::Places(const ClipList& clips, const std::vector<const Clip*>& listing)
    : clips_(clips), read_(std::vector<std::size_t>(clips.size())) {
    for (std::size_t i = 0; i < listing.size(); ++i) {
        if (clips.holds(listing[i])) (*read_)[clips.number(listing[i])] = i;
        else new_.emplace_back(listing[i], i);
    }
    while (first_moved_ < read_->size() && (*read_)[first_moved_] == first_moved_) ++first_moved_;
}

// Made from the new clips alone, with their places rising. Nothing before the first of them moves,
// so first_moved_ is its place, or the length of the old list where nothing is new or the new ones
// all come at its end.
Places::Places(const ClipList& clips, std::vector<std::pair<const Clip*, std::size_t>> put)
    : clips_(clips), new_(std::move(put)), first_moved_(new_.empty() ? clips.size() : std::min(new_.front().second, clips.size())) {}

std::size_t Places::of_number(std::size_t n) const {
    if (read_) return read_->at(n);
    // Moved up by each new clip at or before where it comes to.
    std::size_t up = 0;
    // Walks the new places and steps up once for each at or before where the clip has come to.
    // With new clips at 1 and 3, old number 1 goes to 2, and old number 2 goes first to 3 and then
    // to 4.
    for (const auto& [c, at] : new_) {
        if (at > n + up) break;
        ++up;
    }
    return n + up;
}

std::size_t Places::of(const Clip* c) const {
    // A clip of the old list goes by its number; a new one is found by its address, so the caller
    // must pass the same object that was put in.
    if (clips_.holds(c)) return of_number(clips_.number(c));
    for (const auto& [x, i] : new_)
        if (x == c) return i;
    throw std::logic_error("a clip that is not in the new list");
}

namespace {

// The names of the clips with names put in, each (place in the list made, name), the places increasing.
std::vector<Bytes> names_with(const ClipList& clips, const std::vector<std::pair<std::size_t, const Bytes*>>& in) {
    std::vector<Bytes> names;
    names.reserve(clips.size() + in.size());
    // The places are those in the finished list: old names are copied until the list is long
    // enough, then the new one follows. A C with B at 1 gives A B C.
    std::size_t n = 0;
    for (const auto& [at, name] : in) {
        while (names.size() < at && n < clips.size()) names.push_back(clips[n++].name);
        names.push_back(*name);
    }
    while (n < clips.size()) names.push_back(clips[n++].name);
    return names;
}

std::vector<std::pair<std::size_t, const Bytes*>> by_place(const std::vector<std::size_t>& at, const std::vector<const Bytes*>& names) {
    std::vector<std::pair<std::size_t, const Bytes*>> in;
    // The log holds the new clips in the order they were asked for, while names_with needs rising
    // places, so they are sorted here.
    for (std::size_t k = 0; k < at.size() && k < names.size(); ++k) in.emplace_back(at[k], names[k]);
    std::sort(in.begin(), in.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return in;
}

}  // namespace

std::vector<Bytes> planned_names(const ClipList& clips, const std::vector<Clip>& new_clips, const std::vector<std::size_t>& new_at) {
    std::vector<const Bytes*> names;
    for (const Clip& c : new_clips) names.push_back(&c.name);
    return names_with(clips, by_place(new_at, names));
}

// ---- what the runs keep ---------------------------------------------------------------------------

namespace {

template <class T, class U>
bool same_owner(const std::weak_ptr<T>& w, const std::shared_ptr<U>& p) {
    // Compares who owns the object, not its address. The weak pointer keeps the owner's record
    // alive, so a new object at the address of a freed one is not taken for the old. An empty p
    // never matches.
    return p && !w.owner_before(p) && !p.owner_before(w);
}

}  // namespace

addclip::Sess& Kept::sess(const ptxtree::Held& s) {
    const std::shared_ptr<const Bytes> plain = s.plain.share();
    // The index belongs to one set of plain bytes. If those have been replaced by some other way
    // than the runs, it is built again, and the session read, which points at it, is dropped
    // first.
    if (!ids_ || !same_owner(plain_, plain)) {
        sess_.reset();
        ids_.emplace(s.plain);
        ++indexed_;
        plain_ = plain;
    }
    // The read names the tree's own blocks and runs: a tree made anew, or blocks that are not
    // where the read found them, call for a new read.
    bool fits = sess_ && same_owner(tree_, s.tree);
    if (fits) {
        const addclip::Sess& S = *sess_;
        // Checks that the count runs and the two lists are still the very blocks the read points
        // at. A list rebuilt elsewhere in the same tree would leave its pointers behind.
        for (const auto& [b, r] : {std::pair{S.b0f3d, S.c0f3d}, {S.b1004, S.c1004}, {S.b262a, S.c262a}})
            fits = fits && !b->parts.empty() && b->parts[0].raw() == r;
        fits = fits && blocks::one_top(*s.tree, 0x262a) == S.b262a && blocks::one_top(*s.tree, 0x1004) == S.b1004;
    }
    if (!fits) {
        sess_.reset();
        if (!refs_hold_) {
            // The plan is kept relative to the clip list, so it is turned into full names before
            // that list goes. Numbers not yet written are written for the same reason before the
            // rows are forgotten, provided the tree they lie in still lives.
            plan_names();
            clips_.reset();
            records_.clear();
            // The rows keep the numbers the runs gave them.
            if (tree_.lock()) settle();
            forget_refs();
        }
        sess_.emplace(*s.tree, s.plain);
        tree_ = s.tree;
    }
    // Good for one call: edited sets it when the rows kept still fit the tree although the session
    // read was dropped.
    refs_hold_ = false;
    sess_->plain = s.plain;
    sess_->ids = &*ids_;
    return *sess_;
}

const ClipList& Kept::clips(const Block& b262a) {
    plan_carried_ = false;
    if (clips_) {
        // The entries of the list keep their order: each new one is read where it stands and
        // put in at its place, the kept ones left where they are.
        std::vector<std::pair<std::size_t, Clip>> fresh;
        // Both lists are walked side by side. While the next kept block is met, it is passed;
        // anything else is read as new at its place. The walk succeeds if all the kept ones were
        // met in their order.
        std::size_t j = 0;
        for (std::size_t i = 1; i < b262a.parts.size(); ++i) {
            const Block* e = b262a.parts[i].block();
            if (j < clips_->size() && e && clips_->block(j) == e) ++j;
            else fresh.emplace_back(i - 1, read_clip(e));
        }
        if (j == clips_->size()) {
            if (plan_) {
                // The last plan was the entries kept with its new ones: where those are among the
                // entries read anew with the names planned, the list, once found in byte order,
                // holds the plan's names in their order.
                bool found = true;
                // A planned clip must be found by its block and its name. An entry renamed since
                // then fails this, and the plan is spelled out so that it can be compared later.
                for (std::size_t k = 0; found && k < plan_->blocks.size(); ++k)
                    found = std::any_of(fresh.begin(), fresh.end(), [&](const auto& f) {
                        return f.second.blk == plan_->blocks[k] && f.second.name == plan_->names[k];
                    });
                if (found) {
                    plan_.reset();
                    plan_carried_ = true;
                } else {
                    plan_names();
                }
            }
            // The places read anew are remembered, so that add_parts can test the byte order
            // beside these alone.
            fresh_at_.clear();
            for (const auto& f : fresh) fresh_at_.push_back(f.first);
            clips_->put(std::move(fresh));
            return *clips_;
        }
    }
    // An entry that was kept has gone or moved. The list is read from the start, and its order
    // counts as untested again.
    plan_names();
    clips_.emplace(read_clips(b262a));
    ordered_ = false;
    fresh_at_.clear();
    return *clips_;
}

ClipList& Kept::clips_to_edit(const Block& b262a) {
    // For callers that change the entries themselves. The plan is spelled out while the list is
    // still as planned, and the order has to be tested in full afterwards.
    plan_names();
    clips(b262a);
    ordered_ = false;
    return *clips_;
}

void Kept::plan_names() {
    if (!plan_) return;
    // The plan holds just the new clips with their places, so without the list from before the run
    // it cannot be spelled out.
    if (!clips_) throw std::logic_error("a plan of the clip list without the list it was made from");
    std::vector<const Bytes*> names;
    for (const Bytes& n : plan_->names) names.push_back(&n);
    listing_ = names_with(*clips_, by_place(plan_->at, names));
    plan_.reset();
}

const std::vector<Bytes>* Kept::listing() {
    plan_names();
    return listing_ ? &*listing_ : nullptr;
}

void Kept::listed(const RunLog& log) {
    listing_.reset();
    plan_carried_ = false;
    // Stores a few names instead of the whole list, so that a long batch does not copy every name
    // at each run. clips either finds the plan fulfilled at the next run or has it spelled out.
    Plan p;
    for (std::size_t k = 0; k < log.new_clips.size(); ++k) {
        p.blocks.push_back(log.new_clips[k].blk);
        p.names.push_back(log.new_clips[k].name);
        p.at.push_back(k < log.new_at.size() ? log.new_at[k] : 0);
    }
    plan_ = std::move(p);
}

bool Kept::carried(const RunLog& log) {
    // Where clips has found the last plan in the entries themselves there is nothing to compare,
    // nor where no earlier plan exists. Otherwise the earlier names must all appear, in order, in
    // the new plan.
    if (plan_carried_) return true;
    if (!listing_) return true;
    return addclips::carried(*listing_, planned_names(*clips_, log.new_clips, log.new_at));
}

void Kept::added(const RunLog& log, const std::vector<const Block*>& blocks) { added(log.first, log.new_clips, blocks); }

void Kept::added(const std::optional<addclip::Invented>& first, const std::vector<Clip>& new_clips,
                 const std::vector<const Block*>& blocks) {
    // Takes copies of the new ids and of the blocks' bytes. They go into the index in ran, once
    // the run has come to its end, and not before.
    values_.clear();
    blocks_.clear();
    if (first) {
        const addclip::Invented& v = *first;
        for (const Bytes* x : {&v.file_guid, &v.clip_guid, &v.save_id, &v.file_id, &v.umid}) values_.push_back(*x);
    }
    for (const Clip& c : new_clips) {
        values_.push_back(c.guid);
        values_.push_back(c.sync);
    }
    for (const Block* b : blocks) blocks_.push_back_with([b](Bytes& out) { templatelib::emit_into(*b, out); });
}

std::vector<Named> Kept::named(const addclip::Sess& S, const ClipList& clips, long& other, bool imported) {
    // The first call reads the rows from the tree and keeps their runs and numbers. Later calls
    // use what is kept, in the same order, so that an index into the result is also an index into
    // refs_ and nums_.
    if (!refs_) {
        std::vector<Named> named = read_named(S, clips, other);
        forget_refs();
        refs_.emplace();
        refs_->reserve(named.size());
        nums_.reserve(named.size());
        for (const Named& x : named) {
            refs_->push_back(x.run);
            nums_.push_back(x.n);
            // nums_above_ is one more than the highest number met. rows can then accept all the
            // rows by one comparison, as long as it does not exceed the number of clips.
            nums_above_ = std::max<std::uint64_t>(nums_above_, std::uint64_t{x.n} + 1);
        }
        late_.assign(nums_.size(), 0);
        other_ = other;
        return named;
    }
    std::vector<Named> named;
    named.reserve(refs_->size());
    // An import renumbers the rows in the tree itself, so here their bytes are read again and the
    // kept numbers follow them.
    if (imported) {
        nums_above_ = 0;
        for (std::size_t i = 0; i < refs_->size(); ++i) {
            named.push_back(named_of((*refs_)[i], clips));
            nums_[i] = named.back().n;
            nums_above_ = std::max<std::uint64_t>(nums_above_, std::uint64_t{nums_[i]} + 1);
        }
        other = other_;
        return named;
    }
    // Besides an import, only the runs' renumbering edits the kept rows' numbers, and numbered()
    // is told each: the rows' bytes are not read again.
    for (std::size_t i = 0; i < refs_->size(); ++i) {
        const std::uint32_t n = nums_[i];
        if (n >= clips.size()) throw Refuse(cfmt("a 0x104f names clip %lld of %zu", static_cast<long long>(n), clips.size()));
        named.push_back(Named{(*refs_)[i], &clips[n], n});
    }
    other = other_;
    return named;
}

void Kept::numbered(std::size_t i, std::uint32_t n) {
    if (!refs_) return;
    // i is the index of the row in the list that named returned. at throws if the two have come
    // apart.
    nums_.at(i) = n;
    nums_above_ = std::max<std::uint64_t>(nums_above_, std::uint64_t{n} + 1);
}

void Kept::forget_refs() {
    // Numbers not yet written into their rows are lost here, which is why sess and drop call
    // settle first while the tree lives.
    refs_.reset();
    nums_.clear();
    nums_above_ = 0;
    late_.clear();
    lates_ = 0;
    late_at_.clear();
    ref_at_.clear();
    ref_at_n_ = 0;
}

std::size_t Kept::ref_place(const Raw* r) {
    // Addresses of runs are alike in their low bits, so these are shifted out, and the upper bits
    // of the product pick the slot.
    auto slot = [](const Raw* x, std::size_t mask) {
        return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(x) >> 4) * 0x9E3779B97F4A7C15ull >> 24) & mask;
    };
    // The runs put in since, at most half the slots taken.
    if (2 * refs_->size() > ref_at_.size()) {
        // The size is a power of two so that the mask can replace a division. 300 rows need more
        // than 1024 slots and get 2048, which leaves room to grow before the next rebuild.
        std::size_t n = 1024;
        while (n < 4 * refs_->size()) n *= 2;
        ref_at_.assign(n, {nullptr, 0});
        ref_at_n_ = 0;
    }
    const std::size_t mask = ref_at_.size() - 1;
    // ref_at_n_ is how many of the rows are in the table already. Rows added since the last
    // look-up are put in now, and the rest are left alone.
    for (; ref_at_n_ < refs_->size(); ++ref_at_n_) {
        std::size_t i = slot((*refs_)[ref_at_n_], mask);
        while (ref_at_[i].first) i = (i + 1) & mask;
        ref_at_[i] = {(*refs_)[ref_at_n_], ref_at_n_};
    }
    // Goes on from slot to slot until the run or a free slot is met; a free one exists because at
    // most half are taken. The number of rows, which is no valid index, means that the run is not
    // kept.
    for (std::size_t i = slot(r, mask); ref_at_[i].first; i = (i + 1) & mask)
        if (ref_at_[i].first == r) return ref_at_[i].second;
    return refs_->size();
}

std::size_t Kept::rows(const ClipList& clips, long& other) const {
    // Each number is looked at only where one may name no clip of the list.
    if (nums_above_ > clips.size())
        for (const std::uint32_t n : nums_)
            if (n >= clips.size()) throw Refuse(cfmt("a 0x104f names clip %lld of %zu", static_cast<long long>(n), clips.size()));
    other = other_;
    return refs_ ? refs_->size() : 0;
}

void Kept::imported(std::uint32_t at) {
    for (std::size_t i = 0; i < nums_.size(); ++i)
        if (nums_[i] >= at) {
            // With a clip put in at 3, the numbers 2, 3 and 7 become 2, 4 and 8. The kept number
            // is changed at once, while the bytes in the row wait until settle writes them.
            ++nums_[i];
            if (!late_[i]) {
                late_[i] = 1;
                late_at_.push_back(i);
                ++lates_;
            }
        }
    // The bound rises only if the highest number was itself at or past the place.
    if (nums_above_ > at) ++nums_above_;
}

long Kept::renumber(const Places& places, const Block* lane) {
    // A row's number is written once for all the runs that move it before it is read.
    const bool later = lane && batch_;
    // Where the rows are written at once, the numbers still waiting are written first, so that no
    // row is left behind with an older one.
    if (!later) settle();
    // The clips before the first one the list moved keep their numbers.
    const std::size_t first = places.first_moved();
    const std::size_t count = places.read_count();
    long moved = 0;
    // Each number's new place is found once, not once a row.
    if (first < count) {
        // A table from old number to new. Many rows may name one clip, and of_number walks the
        // list of new clips each time it is asked.
        to_.resize(count - first);
        for (std::size_t n = first; n < count; ++n) to_[n - first] = places.of_number(n);
    }
    // The runs' numbers are all below the list read (rows() checks them): none moves. The walk
    // reads the numbers where they lie, and the highest new one is kept once it is done.
    if (first < count) {
        std::uint32_t* const nums = nums_.data();
        const std::size_t n_nums = nums_.size();
        std::uint64_t above = nums_above_;
        for (std::size_t i = 0; i < n_nums; ++i) {
            const std::uint32_t n = nums[i];
            // Rows that name a clip before the first change are skipped without a look into the
            // table.
            if (n < first) continue;
            const std::size_t t = n < count ? to_[n - first] : places.of_number(n);
            if (t == n) continue;
            if (t > 0xffffffffu) {
                nums_above_ = above;
                p32(static_cast<std::int64_t>(t));  // refused as p32 refuses it
            }
            nums[i] = static_cast<std::uint32_t>(t);
            above = std::max<std::uint64_t>(above, std::uint64_t{t} + 1);
            ++moved;
            // Either the row is edited now, or it is marked once as waiting. However many runs
            // move it before it is read, its bytes are then changed a single time.
            if (!later) {
                common::set_le32((*refs_)[i]->edit(), 2, nums[i]);
            } else if (!late_[i]) {
                late_[i] = 1;
                late_at_.push_back(i);
                ++lates_;
            }
        }
        nums_above_ = above;
    }
    // The lane this run works on gets its numbers into its bytes now, since the read-back after
    // the run reads them from there. The other lanes go on waiting.
    if (later) settle(*lane);
    return moved;
}

void Kept::settle() {
    // late_at_ can name rows that settle has written for their lane in the meantime, or name one
    // twice, so the mark is tested before each write.
    for (const std::size_t i : late_at_)
        if (late_[i]) {
            common::set_le32((*refs_)[i]->edit(), 2, nums_[i]);
            late_[i] = 0;
        }
    late_at_.clear();
    lates_ = 0;
}

void Kept::settle(const Block& lane) {
    if (lates_ == 0) return;
    // Writes just the waiting rows of one lane. Each row is found in the kept list by its run, and
    // one that is not kept or does not wait is passed over.
    for (const ptxtree::Part& p : lane.parts) {
        const Block* g = p.block();
        if (!g || g->ctype != 0x1050) continue;
        for (const ptxtree::Part& q : g->parts) {
            const Block* e = q.block();
            if (!e || e->ctype != 0x104f || e->parts.empty() || !e->parts[0].is_raw()) continue;
            const std::size_t i = ref_place(e->parts[0].raw());
            if (i == refs_->size() || !late_[i]) continue;
            common::set_le32((*refs_)[i]->edit(), 2, nums_[i]);
            late_[i] = 0;
            --lates_;
        }
    }
    // The list of waiting rows is left as it is while some remain elsewhere; those written here
    // have lost their mark and are skipped later.
    if (lates_ == 0) late_at_.clear();
}

void Kept::rows_added(const addclip::Lane& lane, const std::vector<const Block*>& rows) {
    if (!refs_) return;
    for (const Block* g : rows) {
        if (Block* e = addclip::lane_row_ref(lane, g)) {
            Raw* rr = first_raw(e, "0x104f");
            refs_->push_back(rr);
            // A run too short for a number gets the highest value, which rows refuses at the next
            // run. The bound is 64 bits wide, so adding one to it does not wrap.
            nums_.push_back(rr->data.size() >= 6 ? u32(rr->data, 2) : 0xffffffffu);
            nums_above_ = std::max<std::uint64_t>(nums_above_, std::uint64_t{nums_.back()} + 1);
            late_.push_back(0);
        } else {
            ++other_;
        }
    }
}

void Kept::ran(const ptxtree::Held& s) {
    if (ids_) {
        // The index learns the new ids and blocks after the run has ended without a fault. It then
        // stands for the session as it is now, which is recorded by taking the current plain
        // bytes.
        for (BytesView v : values_) ids_->add(v);
        for (BytesView b : blocks_) ids_->add(b, true);
        // Left unwritten, the blocks are searched where plain is, until the tree is written.
        if (!due_.empty()) {
            for (BytesView b : blocks_) ids_->unwritten(b);
            for (BytesView v : values_) values_unwritten_.push_back(v);
        }
        plain_ = s.plain.share();
    }
    values_.clear();
    blocks_.clear();
    if (sess_) sess_->plain = s.plain;
}

void Kept::around(const ptxtree::Held& s, const std::function<void()>& run) {
    try {
        run();
        // After the run's log is gone: the save ids' sets it read are no one else's.
        ran(s);
    } catch (...) {
        // After a fault the tree and what is kept of it may disagree, so nothing is kept, and the
        // next run reads the session anew.
        drop();
        throw;
    }
}

void Kept::grew(const std::weak_ptr<const Bytes>& was, const ptxtree::Held& s, const std::vector<Bytes>& made) {
    // The index can be carried on only if it was made of the bytes that the writer started from.
    // Both directions are tested, since neither being before the other is what makes two owners
    // the same.
    const bool in_step = ids_ && !plain_.owner_before(was) && !was.owner_before(plain_);
    if (in_step && due_.empty() && sess_ && same_owner(tree_, s.tree)) {
        // The writer added playlists to the tree the read is of, with nothing of the runs' left
        // unwritten: as after a write, the clips and the rows kept are the tree's still, and its
        // playlists and lanes are read again.
        try {
            for (const Bytes& b : made) ids_->add(b);
            plain_ = s.plain.share();
            seen_.reset();
            sess_->plain = s.plain;
            sess_->reread_playlists();
        } catch (...) {
            drop();
            throw;
        }
        return;
    }
    // The general way: the index is moved out before drop would throw it away, then put back with
    // the new values added. Everything else is read again by the next run.
    std::optional<addclip::Ids> ids;
    if (in_step) ids = std::move(ids_);
    drop();
    if (!ids) return;
    ids_ = std::move(ids);
    for (const Bytes& b : made) ids_->add(b);
    plain_ = s.plain.share();
}

std::optional<std::vector<BytesView>> Kept::unwritten_bytes() const {
    // No value means that nothing waits to be written, or that there is no index. The views point
    // into what is kept here and are good until that changes.
    if (!ids_ || due_.empty()) return std::nullopt;
    std::vector<BytesView> out;
    for (BytesView b : ids_->unwritten()) out.push_back(b);
    for (BytesView v : values_unwritten_) out.push_back(v);
    return out;
}

templatelib::CountIds Kept::id_counts(const ptxtree::Held& s) {
    // The function returned refers to this object and to s, so both must outlive it.
    return [this, &s](std::uint32_t a, std::uint32_t b) {
        if (!ids_) throw std::logic_error("ids counted where the runs keep no index of them");
        const std::shared_ptr<const Bytes> plain = s.plain.share();
        const auto& blocks = ids_->unwritten();
        // The scan is carried on from where it stopped as long as A, B and the plain bytes are the
        // same. If fewer blocks or values wait than were scanned, something was written or dropped
        // in between, and it starts over.
        if (!seen_ || seen_->a != a || seen_->b != b || !same_owner(seen_->plain, plain) || seen_->blocks > blocks.size() ||
            seen_->values > values_unwritten_.size()) {
            seen_.emplace(IdsSeen{a, b, plain, 0, 0, templatelib::IdScan(a, b)});
            seen_->scan.scan(s.plain);
        }
        for (; seen_->blocks < blocks.size(); ++seen_->blocks) seen_->scan.scan(blocks[seen_->blocks]);
        for (; seen_->values < values_unwritten_.size(); ++seen_->values) seen_->scan.scan(values_unwritten_[seen_->values]);
        return seen_->scan.counts();
    };
}

void Kept::edited(const ptxtree::Held& s, const std::vector<Bytes>& made, const std::vector<const Block*>& blocks,
                  int blocks_in, long blocks_added, void (*on_written)(const Tree&, int)) {
    // made holds an entry for each block, so it cannot be shorter than blocks. Without an index
    // the values could not be told from later draws, so nothing is kept and the fault is raised.
    if (!ids_ || made.size() < blocks.size()) {
        drop();
        throw std::logic_error("an edit left unwritten where the runs keep no index of the ids");
    }
    Due d{blocks_in, blocks_added, blocks, {}, {}, {}, {}, on_written};
    // Loose values come first in made and the blocks' bytes last. With five entries and two
    // blocks, 0 to 2 are values and 3 and 4 are blocks, whose sizes are kept for the search after
    // the write.
    const std::size_t first = made.size() - blocks.size();
    for (std::size_t k = 0; k < made.size(); ++k) {
        ids_->add(made[k]);
        if (k < first) {
            values_unwritten_.push_back(made[k]);
        } else {
            d.sizes.push_back(made[k].size());
            ids_->unwritten(made[k]);
        }
    }
    due_.push_back(std::move(d));
    // The tree's playlists and lanes are read again, the new ones added to the read; its clip list
    // and rows are as kept.
    if (sess_ && same_owner(tree_, s.tree)) {
        sess_->reread_playlists();
        return;
    }
    sess_.reset();
    refs_hold_ = refs_.has_value() && same_owner(tree_, s.tree);
}

void Kept::write(ptxtree::Held& s) {
    // Numbers that still wait must be in the rows before the tree is written, or the file would
    // name the clips by their old places. This is done even where no run is due.
    settle();
    if (due_.empty()) return;
    try {
        std::vector<const Block*> added;
        // The blocks go in run by run, in the order of due_. own_checks walks the places in that
        // same order to give each run its own.
        for (const Due& d : due_) added.insert(added.end(), d.blocks.begin(), d.blocks.end());
        const ptxtree::Rewritten w = ptxtree::rewrite(s, nullptr, added);
        long blocks_added = 0;
        for (const Due& d : due_) blocks_added += d.blocks_added;
        // Each other writer's checks once, over the one written session, on a thread of their own
        // beside the clip runs' checks below, which read the tree and its bytes alone too. Their
        // faults come first, as when they ran first.
        std::vector<void (*)(const Tree&, int)> others;
        for (const Due& d : due_)
            if (d.on_written && std::find(others.begin(), others.end(), d.on_written) == others.end()) others.push_back(d.on_written);
        const Tree& written = *s.tree;
        // The blocks before the first run of the batch plus those of all the runs: what the
        // written tree must hold.
        const int blocks_out = static_cast<int>(due_.front().blocks_in + blocks_added);
        std::future<void> theirs;
        if (!others.empty())
            theirs = common::ahead([&others, &written, blocks_out] {
                for (const auto check : others) check(written, blocks_out);
            });
        try {
            own_checks(s, w, added, blocks_added);
        } catch (...) {
            // If the other writers' checks failed too, get throws their fault here and this one is
            // not passed on. In either case their thread is done before the locals it refers to
            // go.
            if (theirs.valid()) theirs.get();
            throw;
        }
        if (theirs.valid()) theirs.get();
    } catch (...) {
        drop();
        throw;
    }
    // All that was due has passed, so the plans and the waiting values are let go. The index and
    // the session read are kept and set to the bytes just written.
    due_.clear();
    values_unwritten_.clear();
    seen_.reset();
    refs_hold_ = false;
    listing_.reset();
    plan_.reset();
    plan_carried_ = false;
    if (ids_) {
        ids_->written();
        plain_ = s.plain.share();
    }
    if (sess_) sess_->plain = s.plain;
}

void Kept::own_checks(const ptxtree::Held& s, const ptxtree::Rewritten& w, const std::vector<const Block*>& added,
                      long blocks_added) {
    auto placed = [&] { return w.settled || w.copied || starts_at(*s.tree, w.at); };
    for (const auto& [text, ok] : check_written(*s.tree, due_.front().blocks_in, blocks_added, placed))
        need(ok, "FAIL  " + text);
    if (const std::vector<Bytes>* planned = listing()) {
        // The clip list as written is the last plan, or holds it where runs of addstereo came
        // after it; each plan before it is carried in the next.
        std::vector<Bytes> names;
        // The faults of a lenient read are turned into a Refuse with the wording of a failed
        // check.
        try {
            std::vector<BackClip> clips = read_clip_list(*s.tree);
            names.reserve(clips.size());
            for (BackClip& c : clips) names.push_back(std::move(c.name));
        } catch (const std::out_of_range& e) {
            throw Refuse(std::string("FAIL  re-read failed: ") + e.what());
        } catch (const common::Fault& e) {
            throw Refuse(std::string("FAIL  re-read failed: ") + e.what());
        }
        // The last run that planned the clip list. If it is also the last of the batch, the names
        // must equal its plan; if another writer came after it, they must be in order and still
        // hold the plan.
        const Due* last = nullptr;
        for (const Due& d : due_)
            if (d.listed) last = &d;
        const bool as_planned = last == &due_.back() ? names == *planned
                                                     : std::is_sorted(names.begin(), names.end()) && addclips::carried(*planned, names);
        for (const Due& d : due_)
            if (d.listed) need(d.listed_ok && (&d != last || as_planned), "FAIL  " + list_text(*d.listed));
    }
    // The new ids of every run are looked for in the blocks the runs added, at their places as
    // written: a run draws none that the session held before it. The runs' ids are moved into
    // one list, not copied: a session's worth of runs holds millions, and the runs are done with
    // once written (their counts stay).
    std::vector<Bytes> ids;
    std::vector<bool> held_before;
    std::vector<std::pair<std::int64_t, std::size_t>> spans;
    std::size_t all_ids = 0, all_sizes = 0;
    for (const Due& d : due_) {
        all_ids += d.ids.size();
        all_sizes += d.sizes.size();
    }
    ids.reserve(all_ids);
    held_before.reserve(all_ids);
    spans.reserve(all_sizes);
    // The spans can be trusted only if rewrite gave a place for each added block and each run
    // noted a size for each of its blocks. Otherwise the ids are searched for in the whole
    // session, which counts earlier occurrences by itself.
    bool placed_known = w.at.size() == added.size();
    std::size_t k = 0;
    for (Due& d : due_) {
        ids.insert(ids.end(), std::make_move_iterator(d.ids.begin()), std::make_move_iterator(d.ids.end()));
        held_before.insert(held_before.end(), d.held_before.begin(), d.held_before.end());
        placed_known = placed_known && d.sizes.size() == d.blocks.size();
        // k runs on across the runs, since the places stand in one list for the whole batch.
        for (std::size_t i = 0; placed_known && i < d.sizes.size(); ++i, ++k) spans.emplace_back(w.at[k], d.sizes[i]);
    }
    const auto at = placed_known ? ids_placed(s.plain, spans, ids, held_before) : occurrences(s.plain, ids);
    // from is where this run's ids begin in the joined list. The strings were moved out of d.ids,
    // but the number of elements is unchanged and still gives the step.
    std::size_t from = 0;
    for (const Due& d : due_) {
        need(ids_apart(at, ids, from, from + d.ids.size()), "FAIL  " + d.ids_text);
        from += d.ids.size();
    }
}

void Kept::file_read(const std::string& path, const addclip::Wav& wav, const std::optional<filestat::Status>& was) {
    // Replaces what was kept for this path. The names of the chunks are not kept, as main lists
    // those from a read of its own.
    files_read_.insert_or_assign(path, FileRead{wav, was}).first->second.wav.chunks.clear();
}

const addclip::Wav* Kept::file_unchanged(const std::string& path, const addclip::Widths& widths) {
    const auto it = files_read_.find(path);
    if (it != files_read_.end()) {
        // Without a status from before the read nothing can be compared, and a header read for
        // other widths does not serve here. Both give null, and the caller reads the file.
        if (!it->second.was || it->second.wav.widths != widths) return nullptr;
        const std::optional<filestat::Status> now = filestat::of(path);
        return now && now->unchanged(*it->second.was) ? &it->second.wav : nullptr;
    }
    // The second source is the heads already read by others. The iterator stands empty where there
    // are none, and the test below then stops before comparing it.
    const auto h = heads_ ? heads_->find(path) : audiohead::Reads::iterator();
    if (!heads_ || h == heads_->end()) return nullptr;
    const std::optional<filestat::Status> now = filestat::of(path);
    if (!now || !now->unchanged(h->second.was)) return nullptr;
    addclip::Wav wav(path, h->second.head, *now, widths);
    wav.chunks.clear();
    // Copied out first, because erasing the entry ends h. The head moves over to files_read_,
    // where the next call for this path finds it.
    const filestat::Status was = h->second.was;
    heads_->erase(h);
    return &files_read_.insert_or_assign(path, FileRead{std::move(wav), was}).first->second.wav;
}

void Kept::drop() {
    due_.clear();
    values_unwritten_.clear();
    seen_.reset();
    index_.reset();
    refs_hold_ = false;
    listing_.reset();
    plan_.reset();
    plan_carried_ = false;
    sess_.reset();
    clips_.reset();
    fresh_at_.clear();
    ordered_ = false;
    records_.clear();
    // Numbers not yet written go into the rows before they are forgotten, so the tree is left
    // naming its clips rightly. If the tree is gone there is nothing to write to.
    if (tree_.lock()) settle();
    forget_refs();
    ids_.reset();
    plain_.reset();
    tree_.reset();
    values_.clear();
    blocks_.clear();
}

// Returns 0 when OUT was written and passed its checks, 1 for a refusal or a failed check, and 2
// for too few words or an OUT or manifest that is IN itself. Faults of other kinds go on to the
// caller.
int main(const std::vector<std::string>& argv) {
    // 1. Options and positional words.
    Args a = read_args(argv);
    const bool autoclip = a.autoclip;
    const std::optional<std::int64_t>& side = a.side;
    auto& value = a.value;
    // 2, 3.
    if (a.pos.size() < 5) {
        std::cout << USAGE;
        return 2;
    }
    const std::string in = a.pos[0], out = a.pos[1], track_text = a.pos[3];
    // 4, 5.
    if (same_file(in, out) || (value.count("--manifest") && !value["--manifest"].empty() && same_file(in, value["--manifest"]))) {
        std::cout << "refusing to write over the source\n";
        return 2;
    }
    // 6-10.
    ptxtree::Loaded loaded = ptxtree::load(in);
    const Bytes raw = std::move(loaded.raw);
    Tree& tree = *loaded.tree;
    const Bytes plain = ptxtree::unscramble(raw);
    tree.coverage();
    if (!tree.index || !tree.tail_ptr || tree.big_endian) {
        std::cout << "REFUSED: the pointer or the offset index of IN is not usable (" << tree.index_error.value_or("None")
                  << ")\n";
        return 1;
    }
    // The index is replaced by a model that works its offsets out anew. The comparison after it
    // shows that the model gives IN's own bytes before anything is changed, so later differences
    // come from the edit.
    blocks::index_install(tree, blocks::index_model(tree));
    // The stored bytes are the plain ones scrambled by the header's key: comparing the plain
    // forms is the same test.
    if (tree.serialize() != plain) {
        std::cout << "REFUSED: IN does not round-trip through the index model\n";
        return 1;
    }
    // Taken before the parts are added, as the count after writing is compared with this one plus
    // the blocks added.
    const int blocks_in = tree.nblocks;
    RunLog log;
    // 12.
    std::vector<PartSpec> parts;
    std::optional<addclip::Wav> wav;
    try {
        const std::optional<common::DigestOf> seed = addclip::seed_digest(a.seed);
        add_asked(a, tree, plain, seed ? *seed : common::DigestOf(raw), parts, wav, log);
    } catch (const Refuse& e) {
        std::cout << "REFUSED: " << e.what() << "\nNo file written.\n";
        return 1;
    }
    // 13-16.
    const ptxtree::Places place = tree.place();
    // Collects each stored size or pointer that came out different when the edited tree was
    // written; the manifest lists them below.
    ptxtree::Findings findings;
    const Bytes out_plain = tree.serialize(&findings);
    const Bytes out_bytes = ptxtree::scramble(out_plain);
    // A new file put in OUT's place: a link at OUT is replaced, never written through.
    common::write_file_atomic(out, out_bytes);
    const Bytes lane = lane_of(a);
    Written w = check_out(out, out_bytes, out_plain, blocks_in, place, track_text, lane, side, log);
    // 17. The manifest.
    std::vector<std::string> m;
    m.push_back("sorvant spike, fifth rung: clips that are parts of one audio file, put on a track by writing the file");
    m.push_back("NOT opened in Pro Tools by this tool. Checked by re-parsing only.");
    m.push_back("");
    m.push_back("source   " + in);
    m.push_back(cfmt("         %zu bytes, %d blocks, sha256 ", raw.size(), blocks_in) + common::hex(digest_of(raw)));
    m.push_back("written  " + out);
    m.push_back(cfmt("         %zu bytes, %d blocks, sha256 ", w.raw2.size(), w.tree2->nblocks) +
                common::hex(digest_of(w.raw2)));
    m.push_back("");
    m.push_back("THE AUDIO (read, not changed)");
    m.push_back("  " + wav->path);
    std::string chunks;
    for (std::size_t k = 0; k < wav->chunks.size(); ++k) chunks += (k ? " " : "") + wav->chunks[k];
    m.push_back(cfmt("  %lld Hz, %d bit, %d channel, %lld samples; first sample at byte %lld; chunks: ",
                     static_cast<long long>(wav->rate), wav->bits, wav->channels, static_cast<long long>(wav->samples),
                     static_cast<long long>(wav->data_at)) + chunks);
    m.push_back("");
    m.push_back("ASKED FOR, on track " + common::repr_text(track_text) + " (new parts written as " +
                (autoclip ? "clips Pro Tools trimmed by itself, H0 = 1" : "clips made on request, H0 = 0") + ")");
    for (auto& l : asked_lines(parts, "samples")) m.push_back(std::move(l));
    m.push_back("");
    m.push_back("ADDED");
    for (const auto& [label, b] : log.added)
        m.push_back("  " + pad(label, 34) +
                    cfmt(" at 0x%08llx in the written file, %zu block(s)", static_cast<unsigned long long>(place.at(b)),
                         blocks::descend_all(b).size()));
    m.push_back("");
    m.push_back("CHANGED IN PLACE");
    for (const auto& c : log.changed) m.push_back("  " + c);
    m.push_back("");
    for (auto& l : invented_lines(log.first, log.new_clips, "the whole-file clip's")) m.push_back(std::move(l));
    m.push_back("");
    m.push_back("NOT WRITTEN: the selection Pro Tools leaves on a clip it has just placed (0x2016, and byte 4 of a run "
                "of each strip's 0x2015)");
    m.push_back("");
    m.push_back("RECOMPUTED BY THE TREE");
    std::vector<const ptxtree::Finding*> sizes, pointers;
    // Findings on block sizes carry the block's type as a number, the others a word, of which
    // "pointer" alone is listed here.
    for (const auto& f : findings) {
        if (std::holds_alternative<int>(f.label)) sizes.push_back(&f);
        else if (std::get<std::string>(f.label) == "pointer") pointers.push_back(&f);
    }
    m.push_back(cfmt("  %zu block size(s) of blocks that enclose a change:", sizes.size()));
    for (const auto* f : sizes)
        m.push_back(cfmt("    0x%04x ", std::get<int>(f->label)) +
                    (f->pos >= 0 ? cfmt("at 0x%08llx in IN", static_cast<unsigned long long>(f->pos)) : std::string("(new)")) +
                    cfmt(": %lld -> %lld", static_cast<long long>(f->stored), static_cast<long long>(f->derived)));
    for (const auto* f : pointers)
        m.push_back(cfmt("  the pointer at 0x1b to the last top-level block: 0x%08llx -> 0x%08llx",
                         static_cast<unsigned long long>(f->stored), static_cast<unsigned long long>(f->derived)));
    m.push_back(cfmt("  every offset in the index (%zu), from where each named block now sits",
                     w.tree2->index ? w.tree2->index->size() : 0));
    m.push_back("  NOT recomputed: the xor value (IN's is kept), the save ids and file name in 0x2067");
    m.push_back("");
    m.push_back("CHECKS ON THE WRITTEN FILE (read back from disk, parsed afresh)");
    bool passed = true;
    for (const auto& [text, ok] : w.checks) {
        m.push_back(std::string("  ") + (ok ? "ok  " : "FAIL") + "  " + text);
        passed = passed && ok;
    }
    std::string text;
    for (const auto& l : m) text += l + "\n";
    // 18, 19.
    if (value.count("--manifest") && !value["--manifest"].empty()) common::write_file(value["--manifest"], text);
    std::cout << text;
    // 20.
    if (passed) {
        // The bytes and the tree just checked are handed on, so w must not be used after this.
        ptxtree::keep(std::move(w.raw2), std::move(w.tree2));
        return 0;
    }
    // A file that failed a check is not left in OUT's place. The error code form is used so that a
    // failed removal does not throw and the message and the result still come out.
    std::error_code ec;
    std::filesystem::remove(out, ec);
    std::cout << "A CHECK FAILED: the written file was removed.\n";
    return 1;
}

}  // namespace addclips
