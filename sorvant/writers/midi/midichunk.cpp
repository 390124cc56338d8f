// The MIDI event block and its chunks: framing, the strict reader, the builder and the
// inspection command.
#include "sorvant/writers/midi/midichunk.hpp"

#include <filesystem>
#include <iostream>
#include <set>

#include "common/text.hpp"
#include "container/blocks.hpp"

namespace midichunk {

using blocks::need;
using blocks::Refuse;
using common::cfmt;
using common::Fault;

namespace {

// The sizes are spelled out because the marks hold zero bytes: a view made from the bare literal
// would stop at the first zero and no longer match the stored bytes.
const BytesView CHUN("MdChun\x01\x00", 8);
const BytesView NLB("MdNLB\x03\x00", 7);
const BytesView CDS("MdCDS\x02\x00", 7);
// The last four bytes are a little-endian 5, the size of what build puts between this mark and CD:
// kind, number and three pad bytes.
const BytesView SS5("Mdss\x01\x00\x05\x00\x00\x00", 10);
const BytesView CD("MdCD\x01\x00", 6);
const BytesView ES("MdES\x01\x00", 6);
const BytesView TEL("MdTEL\x01\x00", 7);
// Its last four bytes are a little-endian 18, the size of one third-list record.
const BytesView THIRD_HEAD("\x03\x00\x12\x00\x00\x00", 6);

// The bytes from o on, at most n of them; nothing where o lies past the end.
BytesView cut(BytesView b, std::uint64_t o, std::uint64_t n = BytesView::npos) {
    // A start past the end gives an empty view where substr would throw, so comparing the result
    // with a mark simply fails and the caller refuses. The test also keeps b.size() - o from
    // wrapping. A length that runs past the end is clipped, so callers have to check the size they
    // got back.
    if (o >= b.size()) return {};
    return b.substr(static_cast<std::size_t>(o), static_cast<std::size_t>(std::min<std::uint64_t>(n, b.size() - o)));
}

// The whole byte is taken, not just bit 62, so a value with 0x41 on top counts as another flag
// instead of passing for ticks.
unsigned top_byte(std::uint64_t v) { return static_cast<unsigned>(v >> 56); }
// The flag is cleared before the origin comes off. The subtraction is unsigned, so a stored value
// below ZERO wraps and turns negative in the cast: a stored ZERO - 5 reads as -5.
std::int64_t position(std::uint64_t stored) { return static_cast<std::int64_t>((stored & ~TICK) - static_cast<std::uint64_t>(ZERO)); }
// For lengths and sysex times, which are stored with the flag but without the origin.
std::int64_t count(std::uint64_t stored) { return static_cast<std::int64_t>(stored & ~TICK); }

// When build runs without its strict checks, this is the remaining guard on pitch, velocity,
// release, kind and number: 200 is written, 256 throws.
void put_u8(Bytes& out, std::int64_t v) {
    if (v < 0 || v > 255) throw Fault(cfmt("the value %lld does not fit a byte", static_cast<long long>(v)));
    out.push_back(static_cast<char>(v));
}
// Shifting the bytes out lowest first gives little-endian output on any host, and puts the time
// flag in the eighth byte.
void put_u64(Bytes& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
// ZERO plus a position, OR the flag.
std::uint64_t stored_position(std::int64_t at, std::uint64_t flag) {
    // A position of -ZERO is stored as 0. One less would wrap to a number with every high bit set
    // and so spoil the flag.
    if (at < -ZERO) throw Fault(cfmt("the position %lld lies before the origin", static_cast<long long>(at)));
    return (static_cast<std::uint64_t>(ZERO) + static_cast<std::uint64_t>(at)) | flag;
}
std::uint64_t stored_time(std::int64_t t, std::uint64_t flag) {
    // A negative time cast to unsigned would set the top bits, flag included.
    if (t < 0) throw Fault(cfmt("the time %lld is negative", static_cast<long long>(t)));
    return static_cast<std::uint64_t>(t) | flag;
}
void put_i32(Bytes& out, std::int64_t v) {
    if (v < INT32_MIN || v > INT32_MAX) throw Fault(cfmt("the value %lld does not fit 32 bits", static_cast<long long>(v)));
    common::put_le32(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(v)));
}
void put_len(Bytes& out, std::size_t n) { common::put_le32(out, static_cast<std::uint32_t>(n)); }

// 2^40 is 1,099,511,627,776. ZERO plus a position below it stays far under bit 62, so for values
// that pass the strict checks the OR with the flag acts as a plain addition.
constexpr std::int64_t LIMIT = 1LL << 40;

// The strict check build makes on each stream. An empty event list passes, and one bad event fails
// the whole stream. The reader does not apply these ranges, so a stream can be parsed and still
// fail here.
bool stream_ok(const Stream& s) {
    std::int64_t lo = 0, hi = 127;
    // Kind 1 takes signed 14-bit values, -8192 to 8191; kinds 2 and 4 keep the 0 to 127 set above.
    if (s.kind == 1) {
        lo = -8192;
        hi = 8191;
    } else if (s.kind != 2 && s.kind != 4) {
        return false;
    }
    if (s.number < 0 || s.number > 127) return false;
    for (const Event& e : s.events)
        if (e.at < 0 || e.at >= LIMIT || e.value < lo || e.value > hi) return false;
    return true;
}

}  // namespace

// Looks at the top-level parts and does not descend, so a 0x2000 block nested in another block is
// not found.
ptxtree::Block* block_2000(const ptxtree::Tree& tree) {
    std::vector<ptxtree::Block*> found;
    for (const auto& p : tree.parts)
        if (p.is_block() && p.block()->ctype == 0x2000) found.push_back(p.block());
    const std::string why = "not one 0x2000 block of one run";
    // The count is tested first because the next two checks index found[0], and the second of them
    // indexes its first part.
    need(found.size() == 1, why);
    need(found[0]->parts.size() == 1, why);
    need(found[0]->parts[0].is_raw(), why);
    return found[0];
}

// Follows the count in the first four bytes, then steps from chunk to chunk by each stored length.
// A count of 0 with nothing after it gives an empty list.
std::vector<Bytes> split(BytesView data) {
    const std::uint32_t n = u32(data, 0);
    std::uint64_t p = 4;
    std::vector<Bytes> out;
    for (std::uint32_t i = 0; i < n; ++i) {
        need(cut(data, p, 8) == CHUN, cfmt("chunk %u does not begin with MdChun 01 00", i));
        // Held in 64 bits so that p + 12 + len cannot wrap: a stored length of 0xffffffff fails
        // the next check instead of coming out small.
        const std::uint64_t len = u32(data, static_cast<std::size_t>(p + 8));
        need(p + 12 + len <= data.size(), cfmt("chunk %u runs past the block", i));
        // The 12 frame bytes stay with the chunk, so main can compare it directly with what build
        // returns.
        out.emplace_back(data.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(12 + len)));
        p += 12 + len;
    }
    need(p == data.size(), cfmt("%llu byte(s) after the last chunk", static_cast<unsigned long long>(data.size() - p)));
    return out;
}

// Reads the note list, the controller streams, the sysex section and the tail in stored order,
// since each part starts where the one before it ends. The time flag is settled on the way: the
// notes decide it, without notes the controller events do, and the sysex entries must then agree
// with the result.
Values parse(BytesView chunk) {
    Values v;
    const BytesView body = cut(chunk, 12);
    need(cut(body, 0, 7) == NLB, "no MdNLB 03 00");
    const std::uint64_t L = u32(body, 7);
    const BytesView nl = cut(body, 11, L);
    const std::uint64_t n = u32(nl, 0);
    // Each note takes 35 + 11 + 18 = 64 bytes over the three lists. The fixed 22 are the first
    // count (4), the second list's count and record size (8) and the third list's count and head
    // (10). One note makes 86. Once this holds, the fixed offsets below lie inside nl.
    need(nl.size() == 22 + 64 * n, cfmt("the note list's length %zu does not fit %llu notes", nl.size(), static_cast<unsigned long long>(n)));
    std::set<std::pair<unsigned, unsigned>> pairs;
    for (std::uint64_t i = 0; i < n; ++i) {
        // Within a record the position is at 0, pitch at 8, length at 9, velocity at 17, release
        // at 18 and the two extra words at 19 and 27.
        const std::size_t o = static_cast<std::size_t>(4 + 35 * i);
        const std::uint64_t pos = u64(nl, o), len = u64(nl, o + 9);
        pairs.insert({top_byte(pos), top_byte(len)});
        // Kept as raw words, flag bits included, so that build can write them back unchanged.
        v.extra.emplace_back(u64(nl, o + 19), u64(nl, o + 27));
        v.notes.push_back({position(pos), static_cast<std::uint8_t>(nl[o + 8]), count(len), static_cast<std::uint8_t>(nl[o + 17]),
                           static_cast<std::uint8_t>(nl[o + 18])});
    }
    {
        std::string shown;
        for (const auto& [a, b] : pairs) shown += (shown.empty() ? "" : ", ") + cfmt("(%u, %u)", a, b);
        // The distinct pairs are gathered over the whole list, so one note that differs from the
        // rest is enough to refuse the chunk. A uniform pair such as (0x41, 0x41) is refused as
        // well.
        const bool one = pairs.empty() || (pairs.size() == 1 && (*pairs.begin() == std::pair{0x40u, 0x40u} || *pairs.begin() == std::pair{0u, 0u}));
        need(one, "the notes' time flags are mixed: [" + shown + "]");
    }
    // With no notes this is a default that the controller events may still change. Testing n first
    // also avoids reading the first element of an empty set.
    v.ticks = n == 0 || *pairs.begin() == std::pair{0x40u, 0x40u};
    const unsigned flag = v.ticks ? 0x40 : 0;
    const std::size_t at2 = static_cast<std::size_t>(4 + 35 * n);
    need(u32(nl, at2) == n && u32(nl, at2 + 4) == 11, cfmt("the second list is not %llu records of 11 bytes", static_cast<unsigned long long>(n)));
    // Set even when there are no notes, so a parsed chunk is rebuilt from its own second list and
    // not from a copy of the notes.
    v.orig.emplace();
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::size_t o = static_cast<std::size_t>(12 + 35 * n + 11 * i);
        const std::uint64_t len = u64(nl, o + 1);
        need(top_byte(len) == flag, cfmt("note %llu of the second list: another time flag", static_cast<unsigned long long>(i)));
        v.orig->push_back({static_cast<std::uint8_t>(nl[o]), count(len), static_cast<std::uint8_t>(nl[o + 9]), static_cast<std::uint8_t>(nl[o + 10])});
    }
    const std::size_t at3 = static_cast<std::size_t>(12 + 46 * n);
    need(u32(nl, at3) == n && cut(nl, at3 + 4, 6) == THIRD_HEAD, cfmt("the third list is not %llu records of 18 bytes", static_cast<unsigned long long>(n)));
    for (std::uint64_t i = 0; i < n; ++i) {
        const BytesView rec = cut(nl, 22 + 46 * n + 18 * i, 18);
        // The record must be a 0 or 1 followed by 17 zero bytes. Values has room for the mute flag
        // alone, so any other byte would be lost on rebuilding.
        const bool ok = rec.size() == 18 && static_cast<std::uint8_t>(rec[0]) <= 1 && rec.find_first_not_of('\0', 1) == BytesView::npos;
        need(ok, cfmt("note %llu of the third list holds another form: %s", static_cast<unsigned long long>(i), common::hex(rec).c_str()));
        v.mutes.push_back(rec[0] == 1);
    }

    const BytesView R = cut(body, 11 + L);
    const std::uint32_t S = u32(R, 0);
    need(S < 512, cfmt("%u controller streams", S));
    std::set<unsigned> F;
    std::uint64_t q = 4;
    for (std::uint32_t k = 0; k < S; ++k) {
        // A stream is its 7-byte mark, a u32 length and that many bytes, hence the step of 11 + SL
        // at the end of the loop.
        need(cut(R, q, 7) == CDS, cfmt("stream %u does not begin with MdCDS 02 00", k));
        const std::uint64_t SL = u32(R, static_cast<std::size_t>(q + 7));
        const BytesView sb = cut(R, q + 11, SL);
        // The second mark ends at byte 21, so once both match, the kind at 10, the number at 11
        // and the pads at 12 to 14 are known to be there.
        need(cut(sb, 0, 10) == SS5 && cut(sb, 15, 6) == CD, cfmt("stream %u: not Mdss of 5 bytes and MdCD", k));
        v.spads.emplace_back(sb.substr(12, 3));
        Stream s{static_cast<std::uint8_t>(sb[10]), static_cast<std::uint8_t>(sb[11]), {}};
        const std::uint64_t CL = u32(sb, 21), E = u32(sb, 25);
        // CL covers the event count and 12 bytes for each event. Two events give CL = 28 and a
        // stream body of 25 + 28 = 53 bytes.
        need(CL == 4 + 12 * E && sb.size() == 25 + CL, cfmt("stream %u: its lengths do not fit %llu events", k, static_cast<unsigned long long>(E)));
        for (std::uint64_t j = 0; j < E; ++j) {
            const std::size_t o = static_cast<std::size_t>(29 + 12 * j);
            const std::uint64_t pos = u64(sb, o);
            F.insert(top_byte(pos));
            // The cast through int32_t restores the sign, so a stored ff ff ff ff is read as -1.
            s.events.push_back({position(pos), static_cast<std::int32_t>(u32(sb, o + 8))});
        }
        v.streams.push_back(std::move(s));
        q += 11 + SL;
    }
    // F holds the flags of the events in all streams together. With notes present, events must
    // carry the notes' flag; without notes, a single shared flag sets v.ticks. A chunk with
    // neither stays at ticks.
    if (n != 0) {
        need(F.empty() || (F.size() == 1 && *F.begin() == flag), "the controller events' time flags are not the notes'");
    } else if (!F.empty()) {
        need(F.size() == 1, "the controller events' time flags are mixed");
        v.ticks = *F.begin() == 0x40;
    }
    const unsigned sflag = v.ticks ? 0x40 : 0;

    const BytesView X = cut(R, q);
    // The outer length must be the inner one plus 11, which is the TEL mark (7) and its own length
    // field (4). The lengths are read after both marks have matched.
    need(cut(X, 0, 6) == ES && cut(X, 10, 7) == TEL && static_cast<std::uint64_t>(u32(X, 6)) == static_cast<std::uint64_t>(u32(X, 17)) + 11,
         "the chunk's MdES is not one MdTEL");
    const std::uint64_t TL = u32(X, 17);
    const BytesView el = cut(X, 21, TL);
    const std::uint32_t M = u32(el, 0);
    std::uint64_t e = 4;
    for (std::uint32_t m = 0; m < M; ++m) {
        const std::size_t o = static_cast<std::size_t>(e);
        const std::uint64_t pos = u64(el, o);
        // An entry is a time (8 bytes), 01 00, a length of N + 5, a zero byte, N itself and then N
        // message bytes. The 5 counts the zero byte and the second length field.
        bool ok = cut(el, e + 8, 2) == BytesView("\x01\x00", 2);
        ok = ok && common::byte_at(el, o + 14) == 0;
        ok = ok && static_cast<std::uint64_t>(u32(el, o + 10)) == static_cast<std::uint64_t>(u32(el, o + 15)) + 5;
        need(ok, cfmt("sysex %u is not of the form taught", m));
        const std::uint64_t N = u32(el, o + 15);
        need(top_byte(pos) == sflag, cfmt("sysex %u: another time flag", m));
        // The time is read with count, not position, because sysex times do not start at ZERO.
        v.sysex.push_back({count(pos), Bytes(cut(el, e + 19, N))});
        e += 19 + N;
    }
    // Also catches a message length that runs past the section: cut clips the data, but e still
    // advances by the full 19 + N, and the difference is then reported as a negative number.
    need(e == el.size(), cfmt("%lld byte(s) after the last sysex", static_cast<long long>(el.size()) - static_cast<long long>(e)));
    const BytesView tail = cut(X, 21 + TL);
    // The tail is four zero bytes, the 12-byte id and a 1. The exact size check means bytes after
    // the chunk's last field are refused too.
    need(tail.size() == 17 && tail.substr(0, 4) == BytesView("\0\0\0\0", 4) && tail[16] == 1, "the chunk's tail is " + common::hex(tail));
    v.id = Bytes(tail.substr(4, 12));
    return v;
}

// Assembles the note list, the controller section and the sysex section separately, because each
// length field stands before the bytes it counts, and joins them at the end. For a chunk that
// parse accepted, strict should be off, since parse lets through values that the range checks
// refuse.
Bytes build(const Values& v, bool strict) {
    const std::uint64_t F = v.ticks ? TICK : 0;
    const std::size_t n = v.notes.size();
    Bytes nl;
    put_len(nl, n);
    for (std::size_t i = 0; i < n; ++i) {
        const Note& x = v.notes[i];
        if (strict) {
            // A zero length or a zero velocity is refused here, while a release of 0 is allowed.
            const bool ok = x.at >= 0 && x.at < LIMIT && x.length > 0 && x.length < LIMIT && x.pitch >= 0 && x.pitch <= 127 && x.velocity >= 1 &&
                            x.velocity <= 127 && x.release >= 0 && x.release <= 127;
            need(ok, cfmt("a note out of range: (%lld, %lld, %lld, %lld, %lld)", static_cast<long long>(x.at), static_cast<long long>(x.pitch),
                          static_cast<long long>(x.length), static_cast<long long>(x.velocity), static_cast<long long>(x.release)));
        }
        // Without extra pairs both words are zero plus the time flag, so a note built from scratch
        // still carries the chunk's flag in them.
        std::pair<std::uint64_t, std::uint64_t> ex{F, F};
        if (!v.extra.empty()) {
            if (i >= v.extra.size()) throw Fault("fewer extra pairs than notes");
            ex = v.extra[i];
        }
        put_u64(nl, stored_position(x.at, F));
        put_u8(nl, x.pitch);
        put_u64(nl, stored_time(x.length, F));
        put_u8(nl, x.velocity);
        put_u8(nl, x.release);
        put_u64(nl, ex.first);
        put_u64(nl, ex.second);
    }
    put_len(nl, n);
    put_len(nl, 11);
    auto second = [&](std::int64_t pitch, std::int64_t length, std::int64_t velocity, std::int64_t release) {
        put_u8(nl, pitch);
        put_u64(nl, stored_time(length, F));
        put_u8(nl, velocity);
        put_u8(nl, release);
    };
    // Without orig, the second list repeats pitch, length, velocity and release from the notes.
    if (v.orig)
        for (const Orig& o : *v.orig) second(o.pitch, o.length, o.velocity, o.release);
    else
        for (const Note& x : v.notes) second(x.pitch, x.length, x.velocity, x.release);
    put_len(nl, n);
    nl += THIRD_HEAD;
    for (std::size_t i = 0; i < n; ++i) {
        bool muted = false;
        if (!v.mutes.empty()) {
            if (i >= v.mutes.size()) throw Fault("fewer mute flags than notes");
            muted = v.mutes[i];
        }
        nl.push_back(muted ? '\x01' : '\0');
        nl.append(17, '\0');
    }
    // Stands outside the strict checks because the tail has a fixed size that parse relies on. A
    // note out of range is reported before it, and a stream or sysex after it.
    need(v.id.size() == 12, "the chunk id is not 12 bytes");

    Bytes cs;
    put_len(cs, v.streams.size());
    for (std::size_t k = 0; k < v.streams.size(); ++k) {
        const Stream& s = v.streams[k];
        if (strict) need(stream_ok(s), cfmt("a controller stream out of range (kind %lld, number %lld)", static_cast<long long>(s.kind), static_cast<long long>(s.number)));
        Bytes sb(SS5);
        put_u8(sb, s.kind);
        put_u8(sb, s.number);
        if (!v.spads.empty()) {
            if (k >= v.spads.size()) throw Fault("fewer stream pads than streams");
            sb += v.spads[k];
        } else {
            sb.append(3, '\0');
        }
        sb += CD;
        // The first length counts the event count field (4) as well as the events, as parse
        // expects.
        put_len(sb, 4 + 12 * s.events.size());
        put_len(sb, s.events.size());
        for (const Event& e : s.events) {
            put_u64(sb, stored_position(e.at, F));
            put_i32(sb, e.value);
        }
        cs += CDS;
        put_len(cs, sb.size());
        cs += sb;
    }

    Bytes el;
    put_len(el, v.sysex.size());
    for (const Sysex& m : v.sysex) {
        if (strict) {
            bool ok = m.at >= 0 && m.at < LIMIT && !m.data.empty() && m.data.size() <= 65535;
            // Message data is limited to seven bits, which also keeps a stray F0 or F7 out.
            for (char c : m.data) ok = ok && static_cast<std::uint8_t>(c) < 0x80;
            need(ok, "a sysex message out of range (its bytes are below 0x80, with no F0 and no F7)");
        }
        put_u64(el, stored_time(m.at, F));
        el += BytesView("\x01\x00", 2);
        put_len(el, m.data.size() + 5);
        el.push_back('\0');
        put_len(el, m.data.size());
        el += m.data;
    }

    Bytes body(NLB);
    put_len(body, nl.size());
    body += nl;
    body += cs;
    body += ES;
    put_len(body, el.size() + 11);
    body += TEL;
    put_len(body, el.size());
    body += el;
    body.append(4, '\0');
    body += v.id;
    body.push_back('\x01');

    Bytes out(CHUN);
    // Counts the body without the 12 frame bytes: an empty chunk of 91 bytes stores 79.
    put_len(out, body.size());
    out += body;
    return out;
}

namespace {

const char* const HELP =
    "midichunk -- reads the MIDI event chunks of a session (block 0x2000) and builds each again.\n"
    "\n"
    "  midichunk --read FILE.zud\n"
    "  midichunk --check FILE.zud [FILE.zud ...]\n"
    "\n"
    "Block 0x2000 holds a u32 count and that many chunks, each \"MdChun\" 01 00, a u32 length and its\n"
    "body: \"MdNLB\" 03 00 and the note list (the NOTE records of 35 bytes, a second list of 11-byte\n"
    "records, a third list of 18-byte records whose first byte is the mute), the controller streams\n"
    "(\"MdCDS\" 02 00 each, holding \"Mdss\" and \"MdCD\" with the events), the system exclusive section\n"
    "(\"MdES\" 01 00 holding \"MdTEL\" 01 00 and its entries) and a 17-byte tail holding the 12-byte\n"
    "chunk id. Times carry 0x40 in their top byte when they count ticks (960,000 a quarter note);\n"
    "note and controller positions count from 1,000,000,000,000. --read prints each chunk's values and\n"
    "its first notes; --check prints only what is not built again byte for byte, and one line a file.\n"
    "A chunk of another form is reported and NOT read.\n";

std::string stream_list(const std::vector<Stream>& streams) {
    std::vector<std::string> items;
    for (const Stream& s : streams)
        items.push_back(cfmt("(%lld, %lld, %zu)", static_cast<long long>(s.kind), static_cast<long long>(s.number), s.events.size()));
    return "[" + common::join(items, ", ") + "]";
}

std::string sysex_list(const std::vector<Sysex>& sysex) {
    std::vector<std::string> items;
    for (const Sysex& m : sysex) items.push_back(cfmt("(%lld, '%s')", static_cast<long long>(m.at), common::hex(m.data).c_str()));
    return "[" + common::join(items, ", ") + "]";
}

}  // namespace

// For each file, finds the block, splits it, and parses and rebuilds every chunk. A refused file
// does not stop the run; the next one is still read. Returns 2 for wrong arguments, 1 if a file
// was refused or a chunk came out different, and 0 otherwise.
int main(const std::vector<std::string>& argv) {
    if (argv.size() < 3 || (argv[1] != "--read" && argv[1] != "--check")) {
        std::cout << HELP;
        return 2;
    }
    const bool reading = argv[1] == "--read";
    int failures = 0;
    for (std::size_t f = 2; f < argv.size(); ++f) {
        const std::string& path = argv[f];
        const ptxtree::Loaded loaded = ptxtree::load(path);
        std::vector<Bytes> chunks;
        try {
            chunks = split(block_2000(*loaded.tree)->parts[0].raw()->data);
        } catch (const Refuse& r) {
            std::cout << path << ": REFUSED: " << r.what() << "\n";
            ++failures;
            continue;
        }
        int again = 0, other = 0;
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            Values v;
            try {
                v = parse(chunks[i]);
            } catch (const Refuse& r) {
                // A chunk of another form is counted apart from failures, so it does not change
                // the exit status; --check shows it just in the file's total.
                ++other;
                if (reading) std::cout << cfmt("  chunk %zu: %zu bytes, not notes only: %s", i, chunks[i].size(), r.what()) << "\n";
                continue;
            }
            // Strict is off so that odd but readable values are written back as they were. The
            // comparison covers the frame too.
            const bool same = build(v, false) == chunks[i];
            if (same)
                ++again;
            else
                ++failures;
            if (reading || !same)
                std::cout << cfmt("  chunk %zu: %zu note(s), %s, id %s, streams %s, sysex %s%s", i, v.notes.size(), v.ticks ? "ticks" : "samples",
                                  common::hex(v.id).c_str(), stream_list(v.streams).c_str(), sysex_list(v.sysex).c_str(),
                                  same ? "" : "  NOT BUILT AGAIN")
                          << "\n";
            // Lists at most the first 12 notes of a chunk.
            if (reading)
                for (std::size_t k = 0; k < v.notes.size() && k < 12; ++k) {
                    const Note& x = v.notes[k];
                    std::cout << cfmt("      at %lld  pitch %lld  length %lld  velocity %lld  release %lld", static_cast<long long>(x.at),
                                      static_cast<long long>(x.pitch), static_cast<long long>(x.length), static_cast<long long>(x.velocity),
                                      static_cast<long long>(x.release))
                              << "\n";
                }
        }
        std::cout << cfmt("%s: %zu chunk(s): %d built again byte for byte, %d of another form (not read)", std::filesystem::path(path).filename().string().c_str(), chunks.size(),
                          again, other)
                  << "\n";
    }
    return failures > 0 ? 1 : 0;
}

}  // namespace midichunk
