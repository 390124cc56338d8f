// The MIDI clip writer, its reader, its rebuild check and its command line.
#include "sorvant/writers/midi/addmidiclip.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <unordered_set>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "container/blocks.hpp"
#include "container/blocks_names.hpp"
#include "sorvant/session/templatelib.hpp"
#include "sorvant/writers/clips/addclip.hpp"
#include "sorvant/writers/midi/addmidi.hpp"
#include "sorvant/writers/midi/midiclips.hpp"
#include "sorvant/session/sessiontool.hpp"

namespace addmidiclip {

using namespace blocks::names;
using ptxtree::Block;
using ptxtree::Raw;

const Bytes TAIL = common::unhex("fffffffffffffffffeff00000000ffff04000400000000000000000000000000000000000000000000ffffffff0000");

namespace {

constexpr std::int64_t BOUND = 1LL << 39;
constexpr std::int64_t FIVE = 1LL << 40;
// The largest offset whose ZERO-based form fits the record's 5 bytes, plus one.
constexpr std::int64_t OFFSET_BOUND = FIVE - ZERO;

void put_le(Bytes& out, std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

long long ll(std::int64_t v) { return static_cast<long long>(v); }

}  // namespace

// ---- encoders ----------------------------------------------------------------------------------

Bytes record(BytesView name, std::int64_t start, std::int64_t length, BytesView guid, std::int64_t a, std::int64_t offset, bool ticks) {
    if (start < 0 || length < 0) throw Fault(cfmt("a clip's start %lld or length %lld is negative", ll(start), ll(length)));
    const int n2 = addclip::nbytes(static_cast<std::uint64_t>(length));
    const int n3 = addclip::nbytes(static_cast<std::uint64_t>(start));
    need(n2 <= 5 && n3 <= 5 && guid.size() == 16, "a clip's length or start takes more than 5 bytes");
    if (a < 0 || a > 255) throw Fault(cfmt("a clip record's A of %lld does not fit a byte", ll(a)));
    if (offset < -ZERO || offset >= OFFSET_BOUND) throw Fault(cfmt("a clip's offset of %lld does not fit 5 bytes", ll(offset)));
    Bytes out = blocks::mkstr(name);
    out.push_back(static_cast<char>(a));
    out.push_back(static_cast<char>(ticks ? 0x51 : 0x50));
    out.push_back(static_cast<char>(n2 * 16));
    out.push_back(static_cast<char>(n3 * 17));
    out.push_back('\x08');
    put_le(out, static_cast<std::uint64_t>(ZERO + offset), 5);
    put_le(out, static_cast<std::uint64_t>(length), n2);
    put_le(out, static_cast<std::uint64_t>(start), n3);
    put_le(out, static_cast<std::uint64_t>(start), n3);
    out += TAIL;
    out += guid;
    return out;
}

Bytes placement(std::int64_t index, std::int64_t start, bool ticks, bool mute, std::int64_t color) {
    if (index < 0 || index > 0xffffffffLL) throw Fault(cfmt("a placement's clip index %lld does not fit 32 bits", ll(index)));
    if (color < -32768 || color > 32767) throw Fault(cfmt("a placement's colour %lld does not fit 16 bits", ll(color)));
    std::uint64_t pos = 0;
    if (ticks) {
        if (start < -ZERO) throw Fault(cfmt("a placement's start %lld lies before the origin", ll(start)));
        pos = (static_cast<std::uint64_t>(ZERO) + static_cast<std::uint64_t>(start)) | TICK;
    } else {
        if (start < 0) throw Fault(cfmt("a placement's start %lld is negative", ll(start)));
        pos = static_cast<std::uint64_t>(start);
    }
    Bytes out;
    out.push_back(mute ? '\x01' : '\0');
    out.push_back('\0');
    put_le(out, static_cast<std::uint64_t>(index), 4);
    out.push_back('\0');
    put_le(out, pos, 8);
    out.push_back('\x03');
    put_le(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(color)), 2);
    put_le(out, 0, 2);
    put_le(out, 1, 2);
    out.append(8, '\xff');
    out.append(5, '\0');
    return out;
}

Bytes guid_for(BytesView seed, BytesView plain, const std::vector<Bytes>& taken) {
    for (std::uint32_t k = 0;; ++k) {
        Bytes g = common::sha256(Bytes(seed) + p32(k)).substr(0, 16);
        g[7] = static_cast<char>((static_cast<unsigned char>(g[7]) & 0x0f) | 0x40);
        g[8] = static_cast<char>((static_cast<unsigned char>(g[8]) & 0x3f) | 0x80);
        if (g.find('\x5a') != Bytes::npos) continue;
        if (std::search(plain.begin(), plain.end(), std::boyer_moore_horspool_searcher(g.begin(), g.end())) != plain.end()) continue;
        if (std::find(taken.begin(), taken.end(), g) != taken.end()) continue;
        return g;
    }
}

// ---- windows and flags ---------------------------------------------------------------------------

Shown visible(const std::vector<Note>& notes, const std::vector<Stream>& streams, const std::vector<Sysex>& sysex, std::int64_t off,
              std::int64_t length) {
    const auto inside = [&](std::int64_t at) { return off <= at && at - off < length; };
    Shown s;
    for (const Note& n : notes)
        if (inside(n.at)) s.notes.push_back({n.at - off, n.pitch, n.length, n.velocity, n.release});
    std::sort(s.notes.begin(), s.notes.end());
    std::vector<Stream> all;
    for (const Stream& st : streams) {
        Stream t{st.kind, st.number, {}};
        for (const auto& e : st.events)
            if (inside(e.at)) t.events.push_back({e.at - off, e.value});
        std::sort(t.events.begin(), t.events.end());
        all.push_back(std::move(t));
    }
    std::sort(all.begin(), all.end());
    for (auto& t : all)
        if (!t.events.empty()) s.streams.push_back(std::move(t));
    for (const Sysex& m : sysex)
        if (inside(m.at)) s.sysex.push_back({m.at - off, m.data});
    std::sort(s.sysex.begin(), s.sysex.end());
    return s;
}

std::array<Raw*, 2> flag_runs(const addmidi::Lists& S, std::size_t i) {
    std::array<Raw*, 2> out{};
    const std::string why = cfmt("0x251a of track %zu: no 11-byte run with the holds-clips byte", i + 1);
    int k = 0;
    for (Block* b : {S.set1.at(i), S.set2.at(i)}) {
        std::vector<Raw*> runs;
        for (const auto& p : b->parts)
            if (p.is_raw()) runs.push_back(p.raw());
        need(runs.size() >= 2 && runs[1]->data.size() == 11 && static_cast<unsigned char>(runs[1]->data[6]) <= 1, why);
        out[k++] = runs[1];
    }
    return out;
}

// ---- the adder ---------------------------------------------------------------------------------

namespace {

std::string described(const Want& w) { return "clip " + sessiontool::quoted(w.name) + " on " + sessiontool::quoted(w.track); }

// The chunk ids of one call: NEW_ID, the save id's clock half, a counter that every candidate
// tried uses up; a candidate the file holds, or one holding 0x5a, is passed over.
class ChunkIds {
public:
    ChunkIds(BytesView plain, const Bytes& clock, std::uint32_t first) : clock_(clock), next_(first) {
        need(clock_.find('\x5a') == Bytes::npos, "the save id's clock half holds 0x5a, so no chunk id can be made");
        const Bytes prefix = templatelib::NEW_ID + clock_;
        for (std::size_t p = plain.find(prefix); p != BytesView::npos; p = plain.find(prefix, p + 1))
            if (p + 12 <= plain.size()) held_.insert(blocks::u32(plain, static_cast<std::int64_t>(p) + 8));
    }
    Bytes next() {
        for (;;) {
            need(next_ <= 0xffffffffULL, "the id counter would wrap");
            const std::uint32_t c = static_cast<std::uint32_t>(next_++);
            const Bytes id = templatelib::NEW_ID + clock_ + p32(c);
            if (id.find('\x5a') == Bytes::npos && !held_.count(c)) return id;
        }
    }

private:
    Bytes clock_;
    std::uint64_t next_;
    std::unordered_set<std::uint32_t> held_;
};

std::size_t event_count(const std::vector<Stream>& streams) {
    std::size_t n = 0;
    for (const Stream& s : streams) n += s.events.size();
    return n;
}

// The u64 at byte 7 of a placement's run, its flag cleared.
std::uint64_t placed_at(const Block* b1056, const std::string& what) {
    const bool ok = !b1056->parts.empty() && b1056->parts[0].is_block() && !b1056->parts[0].block()->parts.empty() &&
                    b1056->parts[0].block()->parts[0].is_raw() && b1056->parts[0].block()->parts[0].raw()->data.size() >= 15;
    need(ok, what + ": a placement of the track is not of the form taught");
    return midichunk::u64(b1056->parts[0].block()->parts[0].raw()->data, 7) & ~TICK;
}

ptxtree::Part run_part(BytesView data) { return ptxtree::make_raw(-1, data); }

ptxtree::Part block_part(std::uint16_t btype, int ctype, std::vector<ptxtree::Part> parts) {
    ptxtree::Parts ps;
    for (auto& p : parts) ps.push_back(std::move(p));
    return ptxtree::Part(addclip::mkblock(btype, ctype, std::move(ps)));
}

}  // namespace

std::pair<Bytes, std::vector<std::string>> add_clips(const Bytes& raw_in, const std::vector<Want>& wants) {
    sessiontool::Opened o = sessiontool::open_checked(raw_in, false);
    ptxtree::Tree& tree = *o.tree;
    const Bytes& plain = o.plain;
    addmidi::Lists S(tree, plain);
    Block* b2000 = midichunk::block_2000(tree);
    std::vector<Bytes> chunks = midichunk::split(b2000->parts[0].raw()->data);
    Block* b2634 = blocks::one_top(tree, 0x2634);
    Raw* c2634 = blocks::raw_at(b2634, 0, "0x2634");
    const std::size_t records_in = blocks::kids(b2634, 0x2633).size();
    need(c2634->data.size() == 4 && blocks::u32(c2634->data, 0) == records_in && b2634->parts.size() == records_in + 1,
         "0x2634 is not a count and its 0x2633");
    std::set<Bytes> names;
    for (const auto& r : midiclips::clips(tree)) names.insert(r.name);
    std::size_t records = records_in;
    const Bytes tid = templatelib::new_ids2(tree, plain).first;
    ChunkIds ids(plain, tid.substr(4, 4), blocks::u32(tid, 8));
    std::vector<Bytes> guids;
    std::vector<std::string> log;
    std::vector<std::size_t> midi;
    for (std::size_t i = 0; i < S.tracks.size(); ++i)
        if (S.tracks[i].kind == 1 || S.tracks[i].kind == 7) midi.push_back(i);
    const Bytes digest = wants.empty() ? Bytes() : common::sha256(raw_in);

    for (const Want& w : wants) {
        const std::string what = described(w);
        std::vector<std::size_t> found;
        for (std::size_t j = 0; j < midi.size(); ++j)
            if (S.tracks[midi[j]].name == w.track) found.push_back(j);
        need(found.size() == 1, cfmt("%s: %zu MIDI tracks of that name", what.c_str(), found.size()));
        const std::size_t track = midi[found[0]];
        Block* playlist = S.k1057.at(found[0]);
        need(addmidi::read_1057(playlist, what).ticks, what + ": the track is sample-based (only tick-based MIDI tracks are written)");
        need(!w.name.empty() && w.name.size() <= 255 && !names.count(w.name), what + ": IN already holds a MIDI clip of that name, or the name's length");
        need(w.start >= 0 && w.start < BOUND && w.length > 0 && w.length < BOUND, what + ": start or length out of range");
        std::vector<Note> notes = w.notes;
        std::sort(notes.begin(), notes.end());
        // An offset whose ZERO-based form passes the record's 5 bytes is refused here too.
        need(w.off >= 0 && w.off < OFFSET_BOUND, cfmt("%s: an offset of %lld", what.c_str(), ll(w.off)));
        for (const Note& n : notes) need(n.at >= 0 && n.length > 0, what + ": a note before the chunk's start, or of no length");
        std::vector<Stream> streams = w.streams;
        // The streams keep their order: the clip plays one tick's controllers in it.
        for (Stream& s : streams) std::sort(s.events.begin(), s.events.end());
        for (const Stream& s : streams)
            for (const auto& e : s.events) need(e.at >= 0, what + ": a controller event before the chunk's start");
        {
            std::set<std::pair<std::int64_t, std::int64_t>> controls;
            for (const Stream& s : streams) controls.insert({s.kind, s.number});
            need(controls.size() == streams.size(), what + ": two streams of one control");
        }
        const Bytes cid = ids.next();
        const Bytes guid = guid_for(digest + "midiclip" + w.track + '\0' + w.name, plain, guids);
        guids.push_back(guid);
        std::vector<Sysex> sysex = w.sysex;
        // The messages of one tick keep their order.
        std::stable_sort(sysex.begin(), sysex.end(), [](const Sysex& a, const Sysex& b) { return a.at < b.at; });
        for (const Sysex& m : sysex) need(m.at >= 0 && m.at < w.off + w.length, what + ": a sysex message lies after the clip");
        std::map<Note, std::size_t> left;
        for (const Note& m : w.mnotes) ++left[m];
        for (const auto& [m, c] : left)
            need(c <= static_cast<std::size_t>(std::count(notes.begin(), notes.end(), m)), what + ": a muted note that is not one of its notes");
        std::vector<bool> mutes;
        for (const Note& n : notes) {
            auto it = left.find(n);
            const bool m = it != left.end() && it->second > 0;
            if (m) --it->second;
            mutes.push_back(m);
        }
        midichunk::Values v;
        v.notes = notes;
        v.id = cid;
        v.streams = streams;
        v.sysex = sysex;
        v.mutes = mutes;
        chunks.push_back(midichunk::build(v));
        const std::size_t chunk = chunks.size() - 1;
        const Bytes run = record(w.name, w.start, w.length, guid, 0, w.off);
        const std::size_t place = records;
        {
            std::vector<ptxtree::Part> inner;
            inner.push_back(run_part(run));
            std::vector<ptxtree::Part> outer;
            outer.push_back(block_part(5, 0x2628, std::move(inner)));
            outer.push_back(run_part(p32(static_cast<std::int64_t>(chunk))));
            b2634->edit().push_back(block_part(1, 0x2633, std::move(outer)));
        }
        ++records;
        names.insert(w.name);
        c2634->edit() = p32(static_cast<std::int64_t>(records));

        Raw* head = blocks::raw_at(playlist, 0, what + ": 0x1057");
        const std::size_t cnt = blocks::u32(head->data, static_cast<std::int64_t>(head->data.size()) - 4);
        const std::vector<Block*> placed = blocks::kids(playlist, 0x1056);
        bool counted = cnt == placed.size() && playlist->parts.size() > cnt;
        for (std::size_t k = 1; counted && k <= cnt; ++k)
            counted = playlist->parts[k].is_block() && playlist->parts[k].block()->ctype == 0x1056;
        need(counted, what + ": the playlist's count is not its 0x1056");
        {
            bool in_order = true;
            std::uint64_t last = 0;
            for (const Block* q : placed) {
                last = placed_at(q, what);
                in_order = in_order && last >= static_cast<std::uint64_t>(ZERO);
            }
            in_order = in_order && (placed.empty() || last - static_cast<std::uint64_t>(ZERO) < static_cast<std::uint64_t>(w.start));
            need(in_order, what + ": the track's clips must be added in time order");
        }
        {
            std::vector<ptxtree::Part> inner;
            inner.push_back(run_part(placement(static_cast<std::int64_t>(place), w.start, true, w.muted, w.color)));
            std::vector<ptxtree::Part> outer;
            outer.push_back(block_part(10, 0x104f, std::move(inner)));
            playlist->edit().insert(playlist->parts.begin() + static_cast<std::ptrdiff_t>(1 + cnt), block_part(1, 0x1056, std::move(outer)));
        }
        common::set_le32(head->edit(), head->data.size() - 4, static_cast<std::uint32_t>(cnt + 1));
        for (Raw* r : flag_runs(S, track)) r->edit()[6] = '\x01';
        const std::string stream_text =
            streams.empty() ? std::string() : cfmt(" and %zu controller stream(s) of %zu event(s)", streams.size(), event_count(streams));
        log.push_back(cfmt("%s: chunk %zu of %zu note(s)%s (id %s), clip %zu of the list (GUID %s), placed at tick %lld for %lld ticks",
                           what.c_str(), chunk, notes.size(), stream_text.c_str(), common::hex(cid).c_str(), place, common::hex(guid).c_str(),
                           ll(w.start), ll(w.length)));
    }

    {
        Bytes run = p32(static_cast<std::int64_t>(chunks.size()));
        for (const Bytes& c : chunks) run += c;
        b2000->parts[0].raw()->edit() = std::move(run);
    }
    ptxtree::Findings findings;
    Bytes out = ptxtree::scramble(tree.serialize(&findings));

    const std::vector<Placed> back = read(out);
    for (const Want& w : wants) {
        std::vector<const Placed*> mine;
        for (const Placed& p : back)
            if (p.name == w.name) mine.push_back(&p);
        const std::string r = repr(w.name);
        const Shown want = visible(w.notes, w.streams, w.sysex, w.off, w.length);
        need(mine.size() == 1 && mine[0]->mnotes == visible(w.mnotes, {}, {}, w.off, w.length).notes, "read back, clip " + r + " holds other muted notes");
        need(mine[0]->mute == w.muted, "read back, clip " + r + " is " + (w.muted ? "not " : "") + "muted");
        need(mine[0]->color == w.color, cfmt("read back, clip %s holds color %d, not %lld", r.c_str(), mine[0]->color, ll(w.color)));
        need(mine[0]->sysex == want.sysex, "read back, clip " + r + " holds other sysex");
        need(mine[0]->track == w.track && mine[0]->start == w.start && mine[0]->length == w.length && mine[0]->offset == w.off &&
                 mine[0]->notes == want.notes && mine[0]->streams == want.streams,
             "read back, clip " + r + " is not what was asked for");
    }
    return {std::move(out), std::move(log)};
}

// ---- the reader --------------------------------------------------------------------------------

std::vector<Placed> read(const Bytes& raw) {
    const ptxtree::Tree tree(ptxtree::unscramble(raw));
    const std::vector<Bytes> chunks = midichunk::split(midichunk::block_2000(tree)->parts[0].raw()->data);
    const std::vector<midiclips::Record> recs = midiclips::clips(tree);
    std::vector<Placed> out;
    for (const midiclips::Playlist& pl : midiclips::places(tree)) {
        for (const midiclips::Placement& p : pl.got) {
            need(p.body.size() >= 18, cfmt("a placement on %s holds %zu bytes, fewer than the 18 read from it", repr(pl.name).c_str(), p.body.size()));
            const std::uint32_t index = blocks::u32(p.body, 2);
            const std::uint64_t pos = midichunk::u64(p.body, 7);
            need(index < recs.size(), cfmt("a placement names clip %u of %zu", index, recs.size()));
            const midiclips::Record& rec = recs[index];
            need(rec.chunk < chunks.size(), cfmt("clip %u names chunk %u of %zu", index, rec.chunk, chunks.size()));
            need(rec.length < (static_cast<midiclips::Wide>(1) << 63) && rec.offset < (static_cast<midiclips::Wide>(1) << 63),
                 cfmt("clip %u: its length or offset takes more than 63 bits", index));
            Placed c;
            c.name = rec.name;
            c.track = pl.name;
            c.ticks = (pos & TICK) != 0;
            c.start = c.ticks ? static_cast<std::int64_t>((pos & ~TICK) - static_cast<std::uint64_t>(ZERO)) : static_cast<std::int64_t>(pos);
            c.length = static_cast<std::int64_t>(rec.length);
            c.offset = static_cast<std::int64_t>(rec.offset) - ZERO;
            c.mute = p.body[0] == 1;
            c.color = static_cast<std::int16_t>(blocks::u16(p.body, 16));
            try {
                const midichunk::Values v = midichunk::parse(chunks[rec.chunk]);
                Shown s = visible(v.notes, v.streams, v.sysex, c.offset, c.length);
                std::vector<Note> muted;
                for (std::size_t i = 0; i < v.notes.size(); ++i)
                    if (v.mutes[i]) muted.push_back(v.notes[i]);
                c.mnotes = visible(muted, {}, {}, c.offset, c.length).notes;
                c.notes = std::move(s.notes);
                c.streams = std::move(s.streams);
                c.sysex = std::move(s.sysex);
            } catch (const Refuse&) {
                // A chunk of another form: the clip is listed without its events.
            }
            out.push_back(std::move(c));
        }
    }
    return out;
}

// ---- the rebuild check -------------------------------------------------------------------------

int check(const std::string& path) {
    const ptxtree::Loaded loaded = ptxtree::load(path);
    const ptxtree::Tree& tree = *loaded.tree;
    const std::vector<midiclips::Record> recs = midiclips::clips(tree);
    const std::vector<Block*> k2633 = blocks::kids(blocks::one_top(tree, 0x2634), 0x2633);
    int rec_n = 0, rec_bad = 0, pl_n = 0, pl_bad = 0;
    for (std::size_t k = 0; k < recs.size() && k < k2633.size(); ++k) {
        const midiclips::Record& r = recs[k];
        const auto& stored = k2633[k]->parts[0].block()->parts[0].raw()->data;
        const midiclips::Wide five = static_cast<midiclips::Wide>(1) << 40;
        need(r.length < five && r.start < five, "a clip's length or start takes more than 5 bytes");
        if (r.offset >= five) throw Fault("a clip's OFFSET does not fit the 5 bytes the encoder writes");
        const Bytes guid = r.tail.size() >= 16 ? r.tail.substr(r.tail.size() - 16) : r.tail;
        const Bytes again = record(r.name, static_cast<std::int64_t>(r.start), static_cast<std::int64_t>(r.length), guid, r.a,
                                   static_cast<std::int64_t>(r.offset) - ZERO, (r.f[0] & 1) != 0);
        ++rec_n;
        if (again != stored || r.start != r.fourth || r.extra != 0) {
            ++rec_bad;
            std::cout << "  clip " << repr(r.name) << ": NOT built again\n     " << common::hex(stored) << "\n     " << common::hex(again) << "\n";
        }
    }
    for (const midiclips::Playlist& pl : midiclips::places(tree))
        for (const midiclips::Placement& p : pl.got) {
            need(p.body.size() >= 18, cfmt("a placement on %s holds %zu bytes, fewer than the 18 read from it", repr(pl.name).c_str(), p.body.size()));
            const std::uint64_t pos = midichunk::u64(p.body, 7);
            const bool ticks = (pos & TICK) != 0;
            const std::int64_t start =
                ticks ? static_cast<std::int64_t>((pos & ~TICK) - static_cast<std::uint64_t>(ZERO)) : static_cast<std::int64_t>(pos);
            const Bytes again = placement(blocks::u32(p.body, 2), start, ticks, p.body[0] == 1, static_cast<std::int16_t>(blocks::u16(p.body, 16)));
            ++pl_n;
            if (again != p.body || p.np != 1 || p.nq != 1) {
                ++pl_bad;
                std::cout << "  placement on " << repr(pl.name) << ": NOT built again\n     " << common::hex(p.body) << "\n     " << common::hex(again)
                          << "\n";
            }
        }
    std::cout << cfmt("%s: %d clip record(s), %d not built again; %d placement(s), %d not built again",
                      std::filesystem::path(path).filename().string().c_str(), rec_n, rec_bad, pl_n, pl_bad)
              << "\n";
    return rec_bad + pl_bad;
}

// ---- the command line ----------------------------------------------------------------------------

namespace {

const char* const HELP =
    "addmidiclip -- adds MIDI clips of notes to tick-based MIDI tracks by writing the session file.\n"
    "\n"
    "  addmidiclip IN.zud OUT.zud TRACK NAME START LENGTH NOTE [NOTE ...]\n"
    "  addmidiclip --check FILE.zud [FILE.zud ...]\n"
    "  addmidiclip --read FILE.zud\n"
    "\n"
    "TRACK: a MIDI track of IN (addmidi makes them). NAME: the clip's name.\n"
    "START, LENGTH: in ticks, 960,000 to a quarter note, from the session start.\n"
    "NOTE: AT:PITCH:LENGTH:VELOCITY, AT in ticks from the clip's start.\n"
    "\n"
    "A MIDI clip is its chunk of events in block 0x2000, its record in the MIDI clip list 0x2634 and its\n"
    "placement on the track's playlist in 0x1058; the track's two 0x251a runs then say it holds clips.\n"
    "--check builds every clip record and every placement of a save again byte for byte; --read lists\n"
    "the placed clips with their notes and controller streams. Invented: each chunk's 12-byte id and\n"
    "each clip's GUID. Refused: a track that is not a tick-based MIDI track, a clip name IN already\n"
    "holds, a note outside the clip, and anything the chunk builder refuses.\n";

std::int64_t integer(const std::string& text, const char* what) {
    std::size_t b = text.find_first_not_of(" \t\n\r\f\v"), e = text.find_last_not_of(" \t\n\r\f\v");
    const std::string t = b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
    std::size_t used = 0;
    long long v = 0;
    try {
        v = std::stoll(t, &used, 10);
    } catch (const std::exception&) {
        used = 0;
    }
    if (t.empty() || used != t.size() || !(std::isdigit(static_cast<unsigned char>(t.back()))))
        throw Fault(cfmt("%s %s is not an integer", what, repr(text).c_str()));
    return v;
}

std::string stream_name(const Stream& s) {
    switch (s.kind) {
        case 1: return "pitch bend";
        case 2: return cfmt("controller %lld", ll(s.number));
        case 4: return "channel aftertouch";
        default: return cfmt("kind %lld", ll(s.kind));
    }
}

int read_form(const std::string& path) {
    for (const Placed& c : read(common::read_file(path))) {
        std::string events;
        if (c.streams)
            for (const Stream& s : *c.streams) events += cfmt("; %s: %zu event(s)", stream_name(s).c_str(), s.events.size());
        std::cout << cfmt("  %s on %s%s: at %lld for %lld %s, from %lld of its chunk, %s%s", sessiontool::quoted(c.name).c_str(),
                          sessiontool::quoted(c.track).c_str(), c.mute ? " (MUTED)" : "", ll(c.start), ll(c.length), c.ticks ? "ticks" : "samples",
                          ll(c.offset), c.notes ? cfmt("%zu note(s)", c.notes->size()).c_str() : "notes not read", events.c_str())
                  << "\n";
        if (c.notes)
            for (const Note& n : *c.notes)
                std::cout << cfmt("      at %lld  pitch %lld  length %lld  velocity %lld  release %lld", ll(n.at), ll(n.pitch), ll(n.length),
                                  ll(n.velocity), ll(n.release))
                          << "\n";
    }
    return 0;
}

}  // namespace

int main(const std::vector<std::string>& argv) {
    const std::size_t n = argv.size();
    if (n >= 3 && argv[1] == "--check") {
        int bad = 0;
        try {
            for (std::size_t i = 2; i < n; ++i) bad += check(argv[i]);
        } catch (const Refuse& r) {
            std::cout << "REFUSED: " << r.what() << "\n";
            return 1;
        }
        return bad ? 1 : 0;
    }
    if (n == 3 && argv[1] == "--read") {
        try {
            return read_form(argv[2]);
        } catch (const Refuse& r) {
            std::cout << "REFUSED: " << r.what() << "\n";
            return 1;
        }
    }
    if (n < 8 || argv[1].rfind("--", 0) == 0) {
        std::cout << HELP;
        return 2;
    }
    const std::string &in = argv[1], &out = argv[2];
    if (sessiontool::refused_over_input(in, out, std::nullopt)) return 2;
    Want w;
    std::pair<Bytes, std::vector<std::string>> done;
    try {
        for (std::size_t i = 7; i < n; ++i) {
            std::vector<std::string> f;
            std::size_t p = 0;
            for (std::size_t q; (q = argv[i].find(':', p)) != std::string::npos; p = q + 1) f.push_back(argv[i].substr(p, q - p));
            f.push_back(argv[i].substr(p));
            if (f.size() != 4) throw Fault(cfmt("the NOTE %s is not AT:PITCH:LENGTH:VELOCITY", repr(argv[i]).c_str()));
            w.notes.push_back({integer(f[0], "AT"), integer(f[1], "PITCH"), integer(f[2], "LENGTH"), integer(f[3], "VELOCITY"), 64});
        }
        const Bytes raw = common::read_file(in);
        w.track = argv[3];
        w.name = argv[4];
        w.start = integer(argv[5], "START");
        w.length = integer(argv[6], "LENGTH");
        done = add_clips(raw, {w});
    } catch (const Refuse& r) {
        std::cout << "REFUSED: " << r.what() << "\n";
        return 1;
    } catch (const Fault& f) {
        std::cout << "REFUSED: " << f.what() << "\n";
        return 1;
    }
    try {
        sessiontool::write_checked(out, done.first, [&](const Bytes& back) {
            std::size_t mine = 0;
            for (const Placed& c : read(back)) mine += c.name == w.name;
            need(mine == 1, "OUT read back does not hold the clip once");
        });
    } catch (const Refuse& r) {
        std::cout << "REFUSED: " << r.what() << "\n";
        return 1;
    }
    for (const std::string& l : done.second) std::cout << l << "\n";
    std::cout << cfmt("written %s (%zu bytes); read back and parsed afresh: the clip, its place and its notes are the ones asked for", out.c_str(),
                      done.first.size())
              << "\n";
    return 0;
}

}  // namespace addmidiclip
