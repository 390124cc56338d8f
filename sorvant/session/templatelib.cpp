// The template library: emission, template data, strip fields and flags, and the readers the
// session readers share.
#include "sorvant/session/templatelib.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>

#include "common/digest.hpp"
#include "common/inflate.hpp"
#include "common/text.hpp"
#include "container/blockcodes.hpp"
#include "container/blocks_names.hpp"

namespace templatelib {

using namespace blocks::names;

const std::map<unsigned, int> KINDS = {{0, blockcode::AUDIO_STRIP},
                                       {7, blockcode::INSTRUMENT_STRIP},
                                       {2, blockcode::AUX_STRIP},
                                       {5, blockcode::MASTER_STRIP}};

namespace {

// Past the end this gives an empty string where substr would throw, and a length running over the
// end is cut short, so callers compare the result instead of checking bounds first.
Bytes sub(BytesView b, std::size_t from, std::size_t len = BytesView::npos) {
    if (from >= b.size()) return Bytes();
    return Bytes(b.substr(from, len));
}

}  // namespace

void emit_into(const Block& top, Bytes& out) {
    // Each open block keeps where its header goes and the next part to write; the header is
    // filled in once its last part is out. A stack of its own, for blocks nested deep.
    struct Frame {
        const Block* b;
        std::size_t next;
        std::size_t at;
    };
    // Its room kept from call to call: blocks are emitted by the thousand.
    thread_local std::vector<Frame> stack;
    // A Fault thrown below leaves its frames on this thread's stack, so the next call has to start
    // by dropping them.
    stack.clear();
    // The size the block last had is room enough for most, edited or not.
    out.reserve(out.size() + 7 + top.stored_size);
    // Nine bytes are held for the header: the 0x5a marker, u16 block type, u32 size and u16
    // content type. The frame keeps an offset, not a pointer, because out may move as it grows.
    auto open = [&](const Block* b) {
        stack.push_back(Frame{b, 0, out.size()});
        out.append(9, '\0');
    };
    open(&top);
    while (!stack.empty()) {
        // Opening a child pushes onto the stack and may move the frames, so f is not used after
        // that: its next part is advanced beforehand and the loop goes round to fetch the top
        // again.
        Frame& f = stack.back();
        if (f.next < f.b->parts.size()) {
            const Part& p = f.b->parts[f.next++];
            if (p.is_raw()) out += p.raw()->data;
            else open(p.block());
            continue;
        }
        // The size leaves out the marker, type and size field (7 bytes) but counts the two bytes
        // of the content type. A block whose sole part is a 5-byte run takes 14 bytes and states a
        // size of 7.
        const std::size_t size = out.size() - f.at - 7;
        // When this throws, out keeps what was appended so far, with the headers of the open
        // blocks still zero.
        if (size > 0xffffffffULL) throw Fault("a block grows past the 32-bit size range");
        char* h = out.data() + f.at;
        const auto put = [&](std::size_t o, std::uint32_t v, int n) {
            for (int k = 0; k < n; ++k) h[o + k] = static_cast<char>((v >> (8 * k)) & 0xff);
        };
        h[0] = '\x5a';
        put(1, f.b->btype, 2);
        put(3, static_cast<std::uint32_t>(size), 4);
        put(7, static_cast<std::uint16_t>(f.b->ctype), 2);
        stack.pop_back();
    }
}

// ---- tree-part emission and block lists ------------------------------------------------------

Bytes emit(const Block& b) {
    Bytes out;
    emit_into(b, out);
    return out;
}

Bytes emit(const Part& x) { return x.is_raw() ? x.raw()->data : emit(*x.block()); }

// Block headers are left out, and all of a block's own runs are joined before its children's: run
// A, a child holding C, run B comes out as A B C, not in file order.
Bytes flat(Block* b) {
    Bytes out;
    descend(b, [&](Block* x) {
        for (const auto& p : x->parts)
            if (p.is_raw()) out += p.raw()->data;
        return true;
    });
    return out;
}

bool flat_holds(Block* b, BytesView needle) {
    // An empty needle is found anywhere, and returning here also keeps needle.size() - 1 from
    // wrapping below.
    if (needle.empty()) return true;
    // A needle split over a seam has at most this many bytes on either side, so no more than that
    // is carried over or taken from the next run.
    const std::size_t keep = needle.size() - 1;
    // The last bytes before the run at hand, for a needle that crosses from one run to the next.
    Bytes carry, seam;
    std::vector<Block*> stack{b};
    while (!stack.empty()) {
        Block* x = stack.back();
        stack.pop_back();
        for (const auto& p : x->parts) {
            if (!p.is_raw()) continue;
            const BytesView d = p.raw()->data;
            if (d.find(needle) != BytesView::npos) return true;
            // A needle across the seam starts in the bytes carried.
            if (!carry.empty() && carry.find(needle[0]) != Bytes::npos) {
                seam.assign(carry);
                seam.append(d.substr(0, keep));
                if (seam.find(needle) != Bytes::npos) return true;
            }
            // A run at least this long replaces the carry; a shorter one is added to it, so a
            // needle may span several short runs. For "abcd" over runs "ab", "c", "d", the carry
            // grows to "abc" and the seam with "d" completes it.
            if (d.size() >= keep) {
                carry.assign(d.substr(d.size() - keep));
            } else {
                carry.append(d);
                if (carry.size() > keep) carry.erase(0, carry.size() - keep);
            }
        }
        // Children are pushed last first so that they are popped in their own order. The order
        // matters for the answer, since the carry joins each run to the one visited before it.
        for (auto it = x->parts.rbegin(); it != x->parts.rend(); ++it)
            if (it->is_block()) stack.push_back(it->block());
    }
    return false;
}

// An empty list is written as a bare zero count, which strlist refuses to read back.
Bytes mklist(const std::vector<Bytes>& parts) {
    Bytes out = p32(static_cast<std::int64_t>(parts.size()));
    for (const auto& s : parts) out += mkstr(s);
    return out;
}

std::pair<std::vector<Bytes>, std::size_t> strlist(BytesView b, std::size_t o) {
    need(o + 4 <= b.size(), "a string list runs past its run");
    std::uint32_t n = u32(b, static_cast<std::int64_t>(o));
    need(n >= 1 && n <= 32, cfmt("a string list of %u", n));
    std::vector<Bytes> out;
    std::size_t p = o + 4;
    for (std::uint32_t i = 0; i < n; ++i) {
        auto [s, q] = pstr(b, p);
        // Read as unsigned char, bytes from 0x80 up pass, so names outside ASCII are accepted; a
        // signed char would make them negative and fail the test.
        bool ok = !s.empty() && s.size() <= 255;
        for (unsigned char c : s) ok = ok && c >= 0x20;
        need(ok, "not a path part");
        out.push_back(std::move(s));
        p = q;
    }
    return {std::move(out), p};
}

BlockPtr parse_bytes(BytesView data, int ctype) {
    ptxtree::ScanOwner bare;
    auto parts = bare.parse(data, 0, data.size(), 0);
    need(parts.size() == 1 && parts[0].is_block() && parts[0].block()->ctype == ctype,
         [&] { return cfmt("the template's 0x%04x does not parse as one block", ctype); });
    // The parsed parts end with this call, so the caller is given a clone of its own.
    return blocks::clone_block(*parts[0].block());
}

// ---- template data -----------------------------------------------------------------------------

Bytes inflate_zlib(BytesView z, const std::string& fault) {
    Bytes out;
    if (!common::inflate_zlib(z, out)) throw Fault(fault);
    return out;
}

Bytes unpack(std::string_view b64) {
    auto packed = common::base64_decode(b64);
    if (!packed) throw Fault("a template text is not base64");
    return inflate_zlib(*packed, "a template text is not a whole zlib stream");
}

// The size and digest are compared on every call, not just when the text is first unpacked, so two
// items sharing a text but stating different digests are each judged by their own. The reference
// returned stays good: entries are never erased, and an unordered_map does not move its elements
// when it grows.
const Bytes& checked_template(const TemplateItem& item, std::string_view what) {
    struct Unpacked {
        Bytes bytes;
        std::string digest;
    };
    // By the item's text: the same text unpacks to the same bytes.
    static std::mutex m;
    static std::unordered_map<std::string, Unpacked> kept;
    std::string text;
    for (std::string_view piece : item.b64) text += piece;
    // Held through the unpacking as well, so two threads asking for the same text do not both
    // unpack it. If unpacking throws, nothing is kept and the next call tries again.
    std::lock_guard lock(m);
    auto it = kept.find(text);
    if (it == kept.end()) {
        Bytes bytes = unpack(text);
        std::string digest = common::sha256_hex(bytes);
        it = kept.emplace(std::move(text), Unpacked{std::move(bytes), std::move(digest)}).first;
    }
    if (it->second.bytes.size() != item.size || it->second.digest != item.digest)
        throw blocks::Refuse("the template's " + std::string(what) + " is damaged");
    return it->second.bytes;
}

Blocks decode_blocks(const TemplateData& data) {
    Blocks out;
    for (const auto& item : data.blocks) out.push_back(parse_bytes(checked_template(item, cfmt("0x%04x", item.ctype)), item.ctype));
    return out;
}

// ---- strip fields and flags ---------------------------------------------------------------------

std::pair<Raw*, Raw*> flags_of(Block* b2015, const std::function<std::string()>& what) {
    const auto& parts = b2015->parts;
    need(parts.size() >= 3 && parts[0].is_block() && parts[0].block()->ctype == 0x2038,
         [&] { return what() + ": 0x2015 does not start with 0x2038"; });
    Raw* f1 = raw_at(b2015, 1, "0x2015 flag");
    const auto& d1 = f1->data;
    // The run is 22 bytes plus as many as the u32 at 8 states: a count of 5 asks for 27 bytes. The
    // length test comes first so that the count is read from within the run. Byte 0 is the flag
    // and must be 0 or 1.
    need(d1.size() >= 22 && d1.size() == 22 + static_cast<std::size_t>(u32(d1, 8)) &&
             static_cast<unsigned char>(d1[0]) <= 1,
         [&] { return cfmt("%s: the first flag run is %s", what().c_str(), hex(d1).c_str()); });
    const Part& last = parts.back();
    const Part& before = parts[parts.size() - 2];
    // The second flag is the u32 at 4 of the closing run, again 0 or 1. The check for three parts
    // above makes the last-but-one part exist.
    need(last.is_raw() && last.raw()->data.size() == 8 && u32(last.raw()->data, 4) <= 1 && before.is_block() &&
             before.block()->ctype == 0x2580,
         [&] { return what() + ": 0x2015 does not end with 0x2580 and an 8-byte run"; });
    return {f1, last.raw()};
}

std::pair<Raw*, Raw*> flags_of(Block* b2015, const std::string& what) {
    return flags_of(b2015, [&] { return what; });
}

// Each part of the layout is checked before its place is recorded, and the first mismatch is
// refused with the strip's name, so a StripFields that is returned has fully matched. Its pointers
// lead into c and last only as long as those blocks and runs do.
StripFields strip_fields(Block* c, BytesView name, BytesView tid, const std::string& what) {
    const char* w = what.c_str();
    StripFields s;
    const auto& parts = c->parts;
    need(parts.size() == 4 && parts[0].is_block() && parts[0].block()->ctype == 0x261b && parts[1].is_raw() &&
             parts[2].is_block() && parts[2].block()->ctype == 0x200b && parts[3].is_raw(),
         what + ": strip parts are not 0x261b, raw, 0x200b, raw");
    s.blk = c;
    s.b261b = parts[0].block();
    s.mid = parts[1].raw();
    s.tail = parts[3].raw();
    const auto& m = s.mid->data;
    // The 12 bytes are an ordinal (u32), a 1 (u16), the same ordinal again at 6, then ff ff. The
    // strip's last run must repeat that ordinal at 17, so changing it means writing three places.
    need(m.size() == 12 && u16(m, 4) == 1 && u32(m, 0) == u32(m, 6) && m.compare(10, 2, "\xff\xff", 2) == 0,
         cfmt("%s: the run after 0x261b is %s", w, hex(m).c_str()));
    need(s.tail->data.size() == 37 && u32(s.tail->data, 17) == u32(m, 0),
         what + ": the strip's last run does not hold the 0x1014 ordinal at +17");
    Block* b261b = s.b261b;
    need(!b261b->parts.empty() && b261b->parts[0].is_block() && b261b->parts[0].block()->ctype == 0x102d,
         what + ": no 0x102d first");
    auto k2619 = kids(b261b->parts[0].block(), 0x2619);
    need(k2619.size() == 1, cfmt("%s: %zu 0x2619", w, k2619.size()));
    s.b2619 = k2619[0];
    Raw* r2619 = raw_at(s.b2619, 0, "0x2619");
    auto [got, q0] = pstr(r2619->data, 0);
    need(got == name, cfmt("%s: 0x2619 holds the name %s, expected %s", w, repr(got).c_str(), repr(name).c_str()));
    // Occurrences are counted run by run in the runs directly under 0x2619; an id inside a nested
    // block does not count.
    std::size_t times = 0;
    for (const auto& p : s.b2619->parts)
        if (p.is_raw()) times += count_of(p.raw()->data, tid);
    need(times == 3, cfmt("%s: the track id occurs %zu times in 0x2619, expected 3", w, times));
    s.chan = raw_at(b261b, 1, "0x261b input channel");
    need(s.chan->data.size() == 4, cfmt("%s: the run after 0x102d is %zu bytes", w, s.chan->data.size()));
    auto k2627 = kids(b261b, 0x2627);
    need(k2627.size() == 1, cfmt("%s: %zu 0x2627", w, k2627.size()));
    s.b2627 = k2627[0];
    auto k260d = kids(b261b, 0x260d);
    need(!k260d.empty(), what + ": no 0x260d");
    // The run wanted follows the last 0x260d, as there may be more than one.
    s.last = raw_after(b261b, k260d.back(), "0x261b last run");
    const auto& L = s.last->data;
    need(L.size() >= 4 && L.compare(0, 2, "\x01\x01", 2) == 0 && u16(L, 2) == SLOTS,
         cfmt("%s: the counters' run starts %s", w, hex(BytesView(L).substr(0, 4)).c_str()));
    // Past the 4-byte start, the u32 counters and 9 further bytes: with ten slots, 4 + 40 + 9 =
    // 53.
    s.in_at = 4 + 4 * SLOTS + 9;
    auto [in_name, q] = pstr(L, s.in_at);
    s.in_name = std::move(in_name);
    // After the name come 4 bytes, the 12-byte path id and then PATH_TAIL. sub cuts short instead
    // of throwing, so a run that ends early is refused by the comparison with PATH_TAIL.
    s.in_id = sub(L, q + 4, 12);
    Bytes after = sub(L, q + 16, PATH_TAIL.size());
    need(after == PATH_TAIL, cfmt("%s: bytes after the input path are %s", w, hex(after).c_str()));
    std::size_t g = q + 16 + PATH_TAIL.size();
    // A u16 count and then 16 bytes per slot, 162 bytes for ten; the length is checked before the
    // GUIDs are cut out.
    need(g + 2 <= L.size() && u16(L, static_cast<std::int64_t>(g)) == SLOTS && g + 2 + 16 * SLOTS <= L.size(),
         what + ": no ten GUIDs");
    s.guid_at = g + 2;
    for (int k = 0; k < SLOTS; ++k) s.guids.push_back(L.substr(s.guid_at + 16 * k, 16));
    Block* b200b = parts[2].block();
    auto k200a = kids(b200b, 0x200a);
    std::vector<Block*> k2015;
    // Looked into only when there is exactly one 0x200a, since k200a[0] would not exist for none;
    // the check below refuses both cases.
    if (k200a.size() == 1) k2015 = kids(k200a[0], 0x2015);
    need(k200a.size() == 1 && k2015.size() == 1, what + ": no single 0x200a > 0x2015");
    Block* b2015 = k2015[0];
    std::tie(s.flag1, s.flag2) = flags_of(b2015, what);
    auto k2434 = kids(b2015, 0x2434);
    need(k2434.size() == 1 && kids(b2015, 0x2580).size() == 1, what + ": 0x2015 holds more than an empty track's");
    s.idx1 = raw_after(b2015, k2434[0], "0x2015 index");
    need(s.idx1->data.size() == 4, cfmt("%s: the run after 0x2434 is %zu bytes", w, s.idx1->data.size()));
    need(!b200b->parts.empty() && b200b->parts.back().is_raw() && b200b->parts.back().raw()->data.size() >= 4 &&
             b200b->parts.back().raw()->data.compare(0, 4, Bytes(4, '\0')) == 0,
         what + ": 0x200b does not end in a folder run");
    s.folder = b200b->parts.back().raw();
    // The path list starts after four zero bytes. Reading it also checks its parts, and the offset
    // kept is where the rest of the run begins.
    s.folder_end = strlist(s.folder->data, 4).second;
    return s;
}

// ---- readers shared by the session readers --------------------------------------------------------

Counters find_counters(Block* c, int i) {
    // The runs of the strip and of its 0x261b, where the ten counters are looked for.
    Counters one;
    std::size_t found = 0;
    auto look = [&](const Block* h) {
        for (const auto& p : h->parts) {
            if (!p.is_raw()) continue;
            const auto& r = p.raw()->data;
            // The counters follow a 1, a byte of 0 or 1 and the u16 slot count, which puts them at
            // 4; at 6 the same start comes after two zero bytes.
            for (std::size_t o : {std::size_t{4}, std::size_t{6}}) {
                if (r.size() < o + 4 * SLOTS) continue;
                if (u16(r, static_cast<std::int64_t>(o) - 2) != SLOTS) continue;
                if (static_cast<unsigned char>(r[o - 4]) != 1) continue;
                if (static_cast<unsigned char>(r[o - 3]) > 1) continue;
                if (o == 6 && (r[0] != 0 || r[1] != 0)) continue;
                std::uint32_t v[SLOTS];
                for (int k = 0; k < SLOTS; ++k) v[k] = u32(r, static_cast<std::int64_t>(o + 4 * k));
                bool run = true;
                // The first value is left out of the test: 7, 40, 41, ... 48 passes, as only the
                // second to the last must rise by one.
                for (int j = 1; j + 1 < SLOTS; ++j) run = run && v[j + 1] == v[j] + 1;
                // Every match is counted but only the first is kept, so the check at the end can
                // tell a second candidate from none and refuse both.
                if (!run || found++ > 0) continue;
                one = {p.raw(), o, std::vector<std::uint32_t>(v, v + SLOTS)};
            }
        }
    };
    look(c);
    for (const Block* b : kids(c, 0x261b)) look(b);
    need(found == 1, [&] { return cfmt("strip %d: %zu runs look like the ten counters, expected 1", i + 1, found); });
    return one;
}

Groups read_202b(const Tree& tree, int n) {
    Block* b = one_top(tree, 0x202b);
    Groups g;
    for (Block* rec : kids(b, 0x202a)) {
        Raw* r = raw_at(rec, 0, "0x202a");
        auto [name, q] = pstr(r->data, 0);
        if (name != "<ALL>") {
            g.other_groups.push_back(std::move(name));
            continue;
        }
        const auto& d = r->data;
        // The member count stands 7 bytes after the name and the u16 members 4 bytes after that.
        // With n = 3 they must read 0, 1, 2 at q + 11, q + 13 and q + 15; a list that is out of
        // order or incomplete is refused.
        bool ok = u32(d, static_cast<std::int64_t>(q) + 7) == static_cast<std::uint32_t>(n);
        for (int j = 0; ok && j < n; ++j) ok = u16(d, static_cast<std::int64_t>(q) + 11 + 2 * j) == j;
        need(ok, cfmt("0x202a: <ALL> does not list tracks 0..%d", n - 1));
        // The offset kept is that of the count, so the members start 4 bytes past it.
        g.groups.emplace_back(r, q + 7);
    }
    need(!g.groups.empty(), "0x202b: no <ALL> group");
    return g;
}

// Records too short or with an odd count are passed over, not refused. Where two records share an
// id, the later one's name stands.
std::map<Bytes, Bytes> read_paths(const Tree& tree) {
    std::map<Bytes, Bytes> paths;
    for (const auto& top : tree.parts) {
        if (!top.is_block() || top.block()->ctype != 0x1022) continue;
        for (Block* rec : kids(top.block(), 0x1021)) {
            if (rec->parts.empty() || !rec->parts[0].is_raw()) continue;
            const auto& r = rec->parts[0].raw()->data;
            if (r.size() < 6) continue;
            std::size_t len = u32(r, 2);
            if (6 + len > r.size()) continue;
            std::size_t q = 6 + len;
            if (q + 4 > r.size()) continue;
            std::uint32_t c = u32(r, static_cast<std::int64_t>(q));
            // After the count c come 2 * c bytes, 7 more and the 12-byte id, hence the 19. A
            // 3-byte name with c = 2 gives q = 9, the id at 24 and a record of at least 36 bytes.
            // Bounding c first keeps 2 * c from overflowing.
            if (c < 1 || c > 64 || q + 4 + 2 * c + 19 > r.size()) continue;
            paths[r.substr(q + 11 + 2 * c, 12)] = r.substr(6, len);
        }
    }
    return paths;
}

std::vector<Bytes> session_folder(const Tree& tree, BytesView plain) {
    Block* b = one_top(tree, 0x2067);
    // The header's 9 bytes are skipped, and the stored size counts the content type's two, which
    // are taken off again. plain must be the bytes the tree's positions refer to.
    BytesView body = plain.substr(static_cast<std::size_t>(b->pos) + 9, b->stored_size - 2);
    // The folder is known by its shape, not its offset, so each byte is tried as the start of a
    // list and the first full match is taken. A candidate that is refused just moves the search
    // on.
    for (std::size_t p = 0; p + 9 <= body.size(); ++p) {
        std::uint32_t c = u32(body, static_cast<std::int64_t>(p));
        // At least two parts, because the last is the 16-letter string dropped below and a folder
        // part must remain.
        if (c < 2 || c > 32) continue;
        try {
            auto [parts, after] = strlist(body, p);
            auto [file, end] = pstr(body, after);
            (void)end;
            const Bytes& last = parts.back();
            bool letters = last.size() == 16;
            for (unsigned char ch : last) letters = letters && ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'));
            Bytes lower = file;
            for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (letters && lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".zud") == 0) {
                parts.pop_back();
                return parts;
            }
        } catch (const blocks::Refuse&) {
        }
    }
    throw blocks::Refuse("0x2067: the session's folder was not found (path parts, a 16-letter string, a .zud name)");
}

IdScan::IdScan(std::uint32_t a, std::uint32_t b)
    : a_(a), b_(b), highest_(b), held_(std::make_shared<std::vector<std::uint32_t>>()) {}

// Each call looks at its bytes alone: an id split between two calls is not seen.
void IdScan::scan(BytesView bytes) {
    // The counts handed out keep the list they were given.
    if (held_.use_count() > 1) held_ = std::make_shared<std::vector<std::uint32_t>>(*held_);
    for (std::size_t p = bytes.find(NEW_ID); p != BytesView::npos; p = bytes.find(NEW_ID, p + 1)) {
        if (p + 12 > bytes.size()) continue;
        const std::uint32_t v = u32(bytes, static_cast<std::int64_t>(p) + 8);
        // The highest is taken over the whole family whatever the clock, while the list keeps just
        // those with clock a. For b = 0x00010005, a 0x00010020 under another clock raises the
        // highest, and 0x00020001 does not.
        if ((v >> 16) == (b_ >> 16) && v > highest_) highest_ = v;
        if (u32(bytes, static_cast<std::int64_t>(p) + 4) == a_) {
            // Found after all held before it: still in order.
            if (in_order_ == held_->size() && (held_->empty() || held_->back() < v)) ++in_order_;
            held_->push_back(v);
        }
    }
}

const std::vector<std::uint32_t>& IdScan::held() {
    if (in_order_ < held_->size()) {
        if (held_.use_count() > 1) held_ = std::make_shared<std::vector<std::uint32_t>>(*held_);
        // Only those found since the last ask are sorted; they are merged into the ones in order
        // from the back, in the room they take (a merge with a buffer of the whole list would
        // take fresh pages at every ask).
        std::vector<std::uint32_t>& h = *held_;
        std::vector<std::uint32_t> since(h.begin() + static_cast<std::ptrdiff_t>(in_order_), h.end());
        std::sort(since.begin(), since.end());
        // The slot written is always i + j, so no unread value is overwritten. With 2 5 9 in order
        // and 4 9 since, the merge gives 2 4 5 9 9, and unique then drops the second 9.
        std::size_t i = in_order_, j = since.size(), w = h.size();
        while (j > 0) h[--w] = i > 0 && h[i - 1] > since[j - 1] ? h[--i] : since[--j];
        h.erase(std::unique(h.begin(), h.end()), h.end());
        in_order_ = h.size();
    }
    return *held_;
}

IdCounts IdScan::counts() {
    // Sorted first, because the binary search in the function handed out relies on it. That
    // function shares ownership of the list, so it still works after the scan object is gone, and
    // later scans change a copy.
    held();
    IdCounts c;
    c.highest = highest_;
    c.held = [held = std::shared_ptr<const std::vector<std::uint32_t>>(held_)](std::uint32_t v) {
        return std::binary_search(held->begin(), held->end(), v);
    };
    return c;
}

// One pass over the ids of the file: the highest counter of the newest save's family, and the
// counters held with its clock. A candidate id occurs in the file exactly where its counter is
// one of those held.
std::pair<Bytes, Bytes> new_ids2(const Tree& tree, BytesView plain) { return new_ids2(tree, plain, scanned(plain)); }

// The function returned keeps views, not bytes, so plain and the runs of also must outlive it. It
// makes a fresh pass at each call.
CountIds scanned(BytesView plain, const std::vector<BytesView>& also) {
    return [plain, also](std::uint32_t a, std::uint32_t b) {
        IdScan s(a, b);
        s.scan(plain);
        for (const BytesView v : also) s.scan(v);
        return s.counts();
    };
}

// The newest save id gives the clock and the starting counter; from there the first two
// neighbouring counters that are free, without a 0x5a byte and within 32 bits become the ids.
std::pair<Bytes, Bytes> new_ids2(const Tree& tree, BytesView plain, const CountIds& count) {
    Block* b = one_top(tree, 0x2067);
    BytesView body = plain.substr(static_cast<std::size_t>(b->pos) + 9, b->stored_size - 2);
    // Four zero bytes and then an id's first word, so the id starts at p + 4, its clock is at p +
    // 8 and its counter at p + 12.
    static const Bytes save_mark("\0\0\0\0\x2a\0\0\0", 8);
    std::optional<std::pair<std::uint32_t, std::uint32_t>> newest;  // (B, A)
    for (std::size_t p = body.find(save_mark); p != BytesView::npos; p = body.find(save_mark, p + 1)) {
        if (p + 16 > body.size()) continue;
        std::pair<std::uint32_t, std::uint32_t> ba{u32(body, static_cast<std::int64_t>(p) + 12),
                                                    u32(body, static_cast<std::int64_t>(p) + 8)};
        // The counter comes first in the pair, so the newest is the one with the highest counter,
        // and the clock decides only between equals.
        if (!newest || ba > *newest) newest = ba;
    }
    need(newest.has_value(), "0x2067: no save id found to count on from");
    auto [top_b, a] = *newest;
    const IdCounts counted = count(a, top_b);
    // Held in 64 bits so that stepping past 0xffffffff is seen by the wrap check instead of
    // starting again at 0.
    std::uint64_t bb = counted.highest;
    const auto& held = counted.held;
    // An id holding 0x5a could be read as a block marker by the next reading: the counter
    // steps over every value with a 0x5a byte, and a clock that holds one makes no id.
    need(p32(a).find('\x5a') == Bytes::npos, "0x2067: the newest save id's clock holds 0x5a, which no id may hold");
    // Going from the top byte down, a 0x5a is raised to 0x5b and everything below it is cleared:
    // 0x00015a07 becomes 0x00015b00. Clearing also removes any 0x5a further down, so one pass is
    // enough.
    auto clear_of_5a = [](std::uint64_t b) {
        for (int i = 3; i >= 0; --i)
            if (((b >> (8 * i)) & 0xff) == 0x5a) b = ((b >> (8 * i)) + 1) << (8 * i);
        return b;
    };
    bb = clear_of_5a(bb + 1);
    for (int tries = 0;; ++tries) {
        need(tries < 4096, "no free track id among 4096 after the session's last");
        // Both counters of the pair must be clear of 0x5a. With a last byte of 0x59 the next would
        // be 0x5a, so the pair moves on to 0x5b and 0x5c.
        if (const std::uint64_t next = clear_of_5a(bb + 1); next != bb + 1) {
            bb = next;
            continue;
        }
        need(bb + 1 < 0x100000000ULL, "the id counter would wrap");
        if (held(static_cast<std::uint32_t>(bb)) || held(static_cast<std::uint32_t>(bb + 1))) {
            bb = clear_of_5a(bb + 1);
            // A counter already held does not use up one of the 4096 tries. The loop still ends,
            // since bb rises each time and the wrap check stops it.
            --tries;
            continue;
        }
        return {NEW_ID + p32(a) + p32(static_cast<std::int64_t>(bb)), NEW_ID + p32(a) + p32(static_cast<std::int64_t>(bb + 1))};
    }
}

}  // namespace templatelib
