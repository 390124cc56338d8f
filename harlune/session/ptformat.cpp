#include "harlune/session/ptformat.hpp"

#include <cstdio>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <memory_resource>
#include <unordered_map>
#include <optional>
#include <system_error>

#include "common/files.hpp"
#include "container/ptxtree.hpp"

namespace ptformat {

namespace {

using ptxtree::Block;
using ptxtree::Part;
using ptxtree::Parts;

constexpr std::size_t VERSION_BLOCK_AT = 0x1f;

// Reads in the session's byte order; 0 past the end.
struct Reader {
    BytesView d;
    bool big;
    bool has(std::size_t o, std::size_t n) const { return o <= d.size() && n <= d.size() - o; }
    std::uint32_t u32(std::size_t o) const { return static_cast<std::uint32_t>(uint(o, 4)); }
    std::uint64_t u64(std::size_t o) const { return uint(o, 8); }
    // n bytes (at most 8) as one number; 0 past the end.
    std::uint64_t uint(std::size_t o, unsigned n) const {
        if (n > 8 || !has(o, n)) return 0;
        return big ? common::be_n(d, o, n) : common::le_n(d, o, n);
    }
    std::uint16_t u16(std::size_t o) const { return static_cast<std::uint16_t>(uint(o, 2)); }
    std::uint8_t u8(std::size_t o) const { return o < d.size() ? static_cast<std::uint8_t>(d[o]) : 0; }
    // A counted text: empty when its count lies past the end, cut at the end.
    std::string text(std::size_t o) const {
        if (!has(o, 4)) return {};
        const std::size_t n = std::min<std::size_t>(u32(o), d.size() - o - 4);
        return std::string(d.substr(o + 4, n));
    }
};

std::size_t body_of(const Block* b) { return static_cast<std::size_t>(b->pos) + 9; }
// Where the content type stands: the base the list fields are counted from.
std::size_t type_at(const Block* b) { return static_cast<std::size_t>(b->pos) + 7; }
std::size_t end_of(const Block* b) { return static_cast<std::size_t>(b->pos) + 7 + b->stored_size; }

// Every block under parts, depth first in file order, until visit returns false.
void each_block(const Parts& parts, const std::function<bool(const Block*)>& visit) {
    std::vector<std::pair<const Parts*, std::size_t>> stack{{&parts, 0}};
    while (!stack.empty()) {
        auto& [list, i] = stack.back();
        if (i == list->size()) {
            stack.pop_back();
            continue;
        }
        const Part& p = (*list)[i++];
        if (!p.is_block()) continue;
        if (!visit(p.block())) return;
        stack.push_back({&p.block()->parts.list(), 0});
    }
}

const Block* first_block(const Parts& parts, int ctype) {
    const Block* found = nullptr;
    each_block(parts, [&](const Block* b) {
        if (b->ctype != ctype) return true;
        found = b;
        return false;
    });
    return found;
}

std::vector<const Block*> children(const Block* b, int ctype) {
    std::vector<const Block*> out;
    for (const Block* c : b->blocks())
        if (c->ctype == ctype) out.push_back(c);
    return out;
}

// The top blocks of plain bytes, the head marked as the head. Their runs view the bytes, which
// must outlive them: a file padded far past its blocks is not held twice.
struct Scanned {
    std::pmr::monotonic_buffer_resource arena;
    Parts tops;
    Scanned(BytesView d, bool big) {
        ptxtree::ScanOwner owner;
        owner.big_endian = big;
        owner.arena = &arena;
        owner.view_runs = true;
        tops = owner.parse(d, ptxtree::HEADER_LEN, d.size(), 0);
        owner.mark_head(tops, d);
    }
    Scanned(const Scanned&) = delete;
    Scanned& operator=(const Scanned&) = delete;
};

// Where the session's blocks end: past the top-level block the head's pointer names, where
// the parse holds one there; the end of the bytes otherwise. What stands after it (zeros or
// whatever a copy padded the file with) is none of the session's, though it may pass for blocks.
std::size_t blocks_end(const Parts& tops, BytesView d, bool big) {
    if (tops.empty() || !tops.front().is_block()) return d.size();
    const Block* head = tops.front().block();
    if (head->pos != static_cast<std::int64_t>(ptxtree::HEADER_LEN) || head->stored_size != 4) return d.size();
    const std::uint32_t last = Reader{d, big}.u32(ptxtree::HEADER_LEN + 7);
    for (const Part& p : tops) {
        if (!p.is_block() || p.block()->pos != static_cast<std::int64_t>(last)) continue;
        return std::min(end_of(p.block()), d.size());
    }
    return d.size();
}

int version_from(const Parts& tops, const Reader& r) {
    for (const Part& p : tops) {
        if (!p.is_block()) continue;
        const Block* b = p.block();
        if (static_cast<std::size_t>(b->pos) > VERSION_BLOCK_AT) break;
        if (static_cast<std::size_t>(b->pos) != VERSION_BLOCK_AT) continue;
        std::size_t body = body_of(b), end = end_of(b);
        if (b->ctype == 0x2067) {
            if (body + 22 > end) return 0;
            return static_cast<int>(std::min<std::uint32_t>(r.u32(body + 18), 1000000)) + 2;
        }
        if (b->ctype == 0x0003) {
            std::uint32_t n = r.u32(body + 1);
            std::size_t at = body + 5 + n + 8;
            if (n > end || at + 4 > end) return 0;
            return static_cast<int>(std::min<std::uint32_t>(r.u32(at), 1000000));
        }
        return 0;
    }
    // No block there: the older header bytes.
    auto byte = [&](std::size_t o) -> int { return o < r.d.size() ? static_cast<unsigned char>(r.d[o]) : 0; };
    if (int v = byte(0x40)) return v;
    if (int v = byte(0x3d)) return v;
    if (int v = byte(0x3a)) return v + 2;
    return 0;
}

bool known_kind(BytesView k) {
    return k == "WAVE" || k == "EVAW" || k == "AIFF" || k == "FFIA" || k == BytesView("\0\0\0\0", 4);
}

bool has_audio_extension(const std::string& name) {
    std::string low = name;
    for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* ext : {".wav", ".wave", ".bwf", ".aif", ".aiff", ".aifc"})
        if (low.ends_with(ext)) return true;
    return false;
}

}  // namespace

std::vector<std::string> path_to_volume(const std::vector<PathEntry>& entries, std::size_t k) {
    if (k >= entries.size()) return {};
    std::vector<std::string> path{entries[k].name};
    for (std::uint32_t at = entries[k].parent; at < entries.size() && path.size() <= entries.size(); at = entries[at].parent) {
        path.push_back(entries[at].name);
        if (entries[at].kind == VOLUME_ENTRY) {
            std::reverse(path.begin(), path.end());
            return path;
        }
    }
    return {};
}

bool is_audio_entry(std::uint8_t kind, const std::string& name, BytesView file_type) {
    if (kind != FILE_ENTRY) return false;
    return file_type != BytesView("\0\0\0\0", 4) || has_audio_extension(name);
}

namespace {

// The files of the 0x1004 list, read from the entries of its path tree: volumes and folders
// are passed over, so the files are numbered among themselves. False when the tree holds
// fewer files than the list counts.
bool read_audio_files(const Parts& tops, const Reader& r, std::vector<AudioFile>& out) {
    const Block* list = first_block(tops, 0x1004);
    if (!list) return true;
    std::uint32_t count = r.u32(body_of(list));
    if (count == 0) return true;
    auto names = children(list, 0x103a);
    if (names.empty()) return false;
    const std::size_t end = end_of(names[0]);
    const std::uint32_t listed = r.u32(body_of(names[0]));
    std::size_t p = body_of(names[0]) + 4;
    std::vector<PathEntry> entries;
    std::vector<std::size_t> files;  // the places of the audio files' entries
    // An entry: its kind byte, its parent's place, the counted name and four bytes of type.
    for (std::uint32_t e = 0; e < listed && p + 9 <= end; ++e) {
        const auto kind = static_cast<std::uint8_t>(r.d[p]);
        std::uint32_t n = r.u32(p + 5);
        if (n > end - p - 9 || p + 9 + n + 4 > end) break;
        std::string name(r.d.substr(p + 9, n));
        BytesView type = r.d.substr(p + 9 + n, 4);
        const std::uint32_t parent = r.u32(p + 1);
        p += 9 + n + 4;
        if (kind == FILE_ENTRY && !known_kind(type)) break;
        if (is_audio_entry(kind, name, type) && files.size() < count) files.push_back(entries.size());
        entries.push_back({kind, parent, std::move(name)});
    }
    for (const std::size_t at : files) {
        AudioFile f;
        f.name = entries[at].name;
        f.index = static_cast<std::uint16_t>(out.size());
        f.path = path_to_volume(entries, at);
        out.push_back(std::move(f));
    }
    if (out.size() < count) return false;
    std::size_t k = 0;
    for (const Block* group : children(list, 0x1003))
        for (const Block* info : children(group, 0x1001)) {
            if (k == out.size()) break;
            std::uint64_t len = body_of(info) + 14 <= end_of(info) ? r.u64(body_of(info) + 6) : 0;
            // Behind the u32 rate, the channel count.
            out[k].channels = body_of(info) + 5 <= end_of(info) ? r.u8(body_of(info) + 4) : 0;
            out[k++].length = len > static_cast<std::uint64_t>(INT64_MAX) ? 0 : static_cast<std::int64_t>(len);
        }
    return true;
}

}  // namespace

namespace {

// The region position record at u: three descriptor bytes, whose high nibbles are the byte
// counts of the source offset, the length and the start (the second's low nibble a gap).
struct Triple {
    std::uint64_t first = 0, second = 0, third = 0;
};
Triple packed_triple(const Reader& r, std::size_t u) {
    Triple t;
    if (u + 5 > r.d.size()) return t;
    const unsigned a = r.u8(u + 1), b = r.u8(u + 2), c = r.u8(u + 3);
    auto value = [&](unsigned desc, std::size_t at) -> std::uint64_t {
        return desc < 0x10 || desc > 0x5f ? 0 : r.uint(at, desc >> 4);
    };
    const std::size_t p1 = u + 5, p2 = p1 + (a >> 4) + (b & 0x0f), p3 = p2 + (b >> 4);
    t.first = value(a, p1);
    t.second = value(b, p2);
    t.third = value(c, p3);
    return t;
}

std::int64_t signed_of(std::uint64_t v) { return v > static_cast<std::uint64_t>(INT64_MAX) ? 0 : static_cast<std::int64_t>(v); }

constexpr auto MIDI_ORIGIN = static_cast<std::uint64_t>(ptxtree::TICK_ORIGIN);

// The MIDI event chunks of one 0x2000 block: notes from their chunk's origin.
struct Chunk {
    std::uint64_t origin = 0;
    std::vector<MidiEvent> events;
};
void read_chunks(const Reader& r, const Block* b, std::vector<Chunk>& chunks) {
    static constexpr std::string_view TAG = "MdNLB";
    const std::size_t end = std::min(end_of(b), r.d.size());
    std::size_t k = type_at(b);
    while (k + 35 < end) {
        const std::size_t q = r.d.find(TAG, k);
        if (q == BytesView::npos || q + 20 > r.d.size()) return;
        const std::uint32_t n = r.u32(q + 11);
        Chunk chunk;
        chunk.origin = r.uint(q + 15, 5);
        std::size_t e = q + 15;
        for (std::uint32_t i = 0; i < n && e + 18 <= r.d.size(); ++i, e += 35) {
            MidiEvent m;
            m.position = r.uint(e, 5) - chunk.origin;
            m.note = r.u8(e + 8);
            m.length = r.uint(e + 9, 5);
            m.velocity = r.u8(e + 17);
            chunk.events.push_back(m);
        }
        chunks.push_back(std::move(chunk));
        const std::size_t next = n == 0 ? q + 15 : e;
        if (next <= k) return;
        k = next;
    }
}

// A sample-based placement record (0x1050) that holds a fade rather than a clip: the byte
// right after its placement block is 1.
bool holds_fade(const Reader& r, const Block* rec) {
    std::size_t flag = end_of(rec) - 1;
    for (const Block* c : rec->blocks())
        if (c->ctype == 0x104f) {
            if (end_of(c) < end_of(rec)) flag = end_of(c);
            break;
        }
    return r.u8(flag) == 1;
}

// The first region of each number; numbers from 0xffff on name none.
class Numbers {
public:
    explicit Numbers(const std::vector<Region>& regions) : regions_(regions) {
        for (std::size_t k = 0; k < regions.size(); ++k) first_.emplace(regions[k].index, k);
    }
    const Region* find(std::uint32_t number) const {
        if (number >= 0xffff) return nullptr;
        const auto it = first_.find(static_cast<std::uint16_t>(number));
        return it == first_.end() ? nullptr : &regions_[it->second];
    }

private:
    const std::vector<Region>& regions_;
    std::unordered_map<std::uint16_t, std::size_t> first_;
};

// The audio regions (0x262a or 0x100b lists), each with the file its number names.
void read_regions(const Parts& tops, const Reader& r, PTFFormat& into) {
    std::unordered_map<std::uint16_t, const AudioFile*> files;
    for (const AudioFile& f : into.audiofiles) files.emplace(f.index, &f);
    std::uint32_t count = 0;
    for (const Part& p : tops) {
        if (!p.is_block() || (p.block()->ctype != 0x262a && p.block()->ctype != 0x100b)) continue;
        for (const Block* c : p.block()->blocks()) {
            if (c->ctype != 0x2629 && c->ctype != 0x1008) continue;
            const std::size_t o = type_at(c);
            Region g;
            g.index = static_cast<std::uint16_t>(count++);
            g.name = r.text(o + 11);
            const Triple t = packed_triple(r, o + 15 + g.name.size());
            g.sample_offset = signed_of(t.first);
            g.length = signed_of(t.second);
            g.start = signed_of(t.third);
            const auto inner = c->blocks();
            // The file number: a 32-bit field after the clip block, of which 16 bits count.
            const auto file = static_cast<std::uint16_t>(inner.empty() ? 0 : r.u32(end_of(inner.front())));
            if (const auto f = files.find(file); f != files.end()) g.file = AudioFile{f->second->name, file, g.start, g.length, f->second->channels};
            into.regions.push_back(std::move(g));
        }
    }
}

// The audio tracks: one per channel id of the track list, and an entry per placement of the
// 0x1012 and 0x1054 playlists; tracks without a placement are left out.
void read_tracks(const Parts& tops, const Reader& r, PTFFormat& into) {
    std::map<std::uint32_t, Track> named;  // by channel id
    std::vector<Track>& placed = into.tracks;
    const Numbers numbers(into.regions);
    auto track_of = [&](std::uint32_t id) -> const Track* {
        const auto it = named.find(id);
        return it == named.end() ? nullptr : &it->second;
    };
    auto place = [&](const Track& track, std::uint32_t number, std::optional<std::int64_t> position) {
        const Region* g = numbers.find(number);
        if (!g) return;
        Track entry = track;
        entry.region = *g;
        if (position) entry.region.start = *position;
        placed.push_back(std::move(entry));
    };
    for (const Part& p : tops) {
        if (!p.is_block()) continue;
        const Block* top = p.block();
        if (top->ctype == 0x1015) {
            for (const Block* c : top->blocks()) {
                if (c->ctype != 0x1014) continue;
                const std::size_t o = type_at(c);
                Track t;
                t.name = r.text(o + 2);
                const std::size_t l = t.name.size();
                if (!r.has(o, 11 + l)) continue;
                const std::uint32_t n = std::min<std::uint32_t>(r.u32(o + 7 + l), 1024);
                for (std::uint32_t k = 0; k < n && r.has(o + 11 + l + 2 * k, 2); ++k) {
                    t.index = r.u16(o + 11 + l + 2 * k);
                    named.emplace(t.index, t);
                }
            }
        } else if (top->ctype == 0x1012) {
            std::uint32_t c = 0;
            for (const Block* t : top->blocks()) {
                if (t->ctype != 0x1011) continue;
                for (const Block* g : t->blocks())
                    for (const Block* pl : g->blocks())
                        if (g->ctype == 0x100f && pl->ctype == 0x100e && r.has(type_at(pl), 8))
                            if (const Track* track = track_of(c)) place(*track, r.u32(type_at(pl) + 4), std::nullopt);
                ++c;
            }
        } else if (top->ctype == 0x1054) {
            std::uint32_t c = 0;
            for (const Block* lane : top->blocks()) {
                if (lane->ctype != 0x1052) continue;
                for (const Block* rec : lane->blocks()) {
                    if (rec->ctype != 0x1050 || holds_fade(r, rec)) continue;
                    for (const Block* pl : rec->blocks()) {
                        if (pl->ctype != 0x104f || !r.has(type_at(pl), 13)) continue;
                        const Track* track = track_of(c);
                        // A lane past the list that continues the track before it, by name.
                        if (!track && c > 0 && c <= 0xffff) {
                            const Track* before = track_of(c - 1);
                            const std::string name = r.text(type_at(lane) + 2);
                            if (before && before->name == name)
                                track = &named.emplace(c, Track{name, static_cast<std::uint16_t>(c), 0, {}}).first->second;
                        }
                        if (track) place(*track, r.u32(type_at(pl) + 4), r.u32(type_at(pl) + 9));
                    }
                }
                ++c;
            }
        }
    }
    into.listed_tracks += static_cast<std::uint32_t>(named.size());
    std::stable_sort(placed.begin(), placed.end(), [](const Track& a, const Track& b) { return a.index < b.index; });
    std::uint16_t dense = 0, previous = 0;
    for (std::size_t k = 0; k < placed.size(); ++k) {
        const std::uint16_t original = placed[k].index;
        if (k > 0 && original != previous) ++dense;
        previous = original;
        placed[k].index = dense;
    }
}

// The MIDI tracks: an entry per placement of the tick-based playlists (0x1057), each with
// the MIDI region it plays and that region's notes.
void read_midi_tracks(const Parts& tops, const Reader& r, PTFFormat& into) {
    std::vector<Chunk> chunks;
    std::vector<Region> regions;
    std::optional<Numbers> numbers;
    for (const Part& p : tops) {
        if (!p.is_block()) continue;
        const Block* top = p.block();
        if (top->ctype == 0x2000) {
            read_chunks(r, top, chunks);
        } else if (top->ctype == 0x2002 || top->ctype == 0x2634) {
            for (const Block* c : top->blocks()) {
                if (c->ctype != 0x2001 && c->ctype != 0x2633) continue;
                for (const Block* g : c->blocks()) {
                    if (g->ctype != 0x2628 && g->ctype != 0x1007) continue;
                    if (!r.has(end_of(g), 4)) continue;
                    const std::uint32_t chunk = r.u32(end_of(g));
                    if (chunk >= chunks.size()) continue;
                    Region m;
                    m.index = static_cast<std::uint16_t>(regions.size());
                    m.name = r.text(type_at(g) + 2);
                    const Triple t = packed_triple(r, type_at(g) + 6 + m.name.size());
                    m.sample_offset = signed_of(chunks[chunk].origin - t.first);
                    m.length = signed_of(t.second);
                    m.midi = chunks[chunk].events;
                    regions.push_back(std::move(m));
                }
            }
        } else if (top->ctype == 0x1058) {
            numbers.emplace(regions);
            std::uint16_t c = 0;
            for (const Block* lane : top->blocks()) {
                if (lane->ctype != 0x1057) continue;
                ++into.listed_tracks;
                const std::string name = r.text(type_at(lane) + 2);
                for (const Block* rec : lane->blocks()) {
                    if (rec->ctype != 0x1056) continue;
                    for (const Block* pl : rec->blocks()) {
                        if (pl->ctype != 0x104f || !r.has(type_at(pl), 14)) continue;
                        const Region* g = numbers->find(r.u32(type_at(pl) + 4));
                        if (!g) continue;
                        const std::uint64_t at = r.uint(type_at(pl) + 9, 5);
                        Track t{name, c, 0, *g};
                        t.region.start = signed_of(at >= MIDI_ORIGIN ? at - MIDI_ORIGIN : MIDI_ORIGIN - at);
                        into.miditracks.push_back(std::move(t));
                    }
                }
                ++c;
            }
        }
    }
}

}  // namespace

int find_version(BytesView d) {
    if (d.size() < ptxtree::HEADER_LEN) return 0;
    Reader r{d, d[0x11] != 0};
    return version_from(Scanned(d, r.big).tops, r);
}

void PTFFormat::clear() {
    // The bytes of a load before go before the file is read again, not after: a session is held
    // once, not twice, while it is loaded again.
    Bytes().swap(unxored);
    held = 0;
    big_endian = false;
    clear_lists();
}

void PTFFormat::clear_lists() {
    version = 0;
    sessionrate = 0;
    audiofiles.clear();
    regions.clear();
    tracks.clear();
    miditracks.clear();
    listed_tracks = 0;
}

bool PTFFormat::read_and_unscramble(const std::string& path) {
    // What cannot be a session is told from its header, before the rest of the file is read.
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char head[ptxtree::HEADER_LEN];
        const std::size_t n = std::fread(head, 1, sizeof head, f);
        std::fclose(f);
        const common::BytesView h(head, n);
        if (n < sizeof head || !ptxtree::header_ok(h) || (h[0x12] != 0x01 && h[0x12] != 0x05)) return false;
    }
    Bytes raw;
    try {
        raw = common::read_file(path);
    } catch (const std::system_error&) {
        return false;
    }
    if (raw.size() < ptxtree::HEADER_LEN || !ptxtree::header_ok(raw)) return false;
    int type = static_cast<unsigned char>(raw[0x12]);
    if (type != 0x01 && type != 0x05) return false;
    try {
        // Unscrambled where it was read: the file is held once.
        unxored = ptxtree::unscramble(std::move(raw));
    } catch (const ptxtree::ZudError&) {
        return false;
    }
    big_endian = unxored[0x11] != 0;
    held = unxored.size();
    return true;
}

bool PTFFormat::unxor(const std::string& path) {
    clear();
    if (!read_and_unscramble(path)) return false;
    version = find_version(unxored);
    return true;
}

int PTFFormat::load(const std::string& path, std::int64_t target_rate) {
    clear();
    if (!read_and_unscramble(path)) {
        Bytes().swap(unxored);
        targetrate = target_rate;
        return NOT_A_SESSION;
    }
    {
        const Scanned whole(unxored, big_endian);
        held = blocks_end(whole.tops, unxored, big_endian);
        if (held == unxored.size()) return read_lists(whole.tops, target_rate);
    }
    return read_lists(Scanned(blocks(), big_endian).tops, target_rate);
}

int PTFFormat::read_again(std::int64_t target_rate) {
    if (unxored.empty()) {
        targetrate = target_rate;
        return NOT_A_SESSION;
    }
    clear_lists();
    return read_lists(Scanned(blocks(), big_endian).tops, target_rate);
}

int PTFFormat::read_lists(const Parts& tops, std::int64_t target_rate) {
    targetrate = target_rate;
    Reader r{blocks(), big_endian};
    version = version_from(tops, r);
    if (version == 0) return NO_VERSION;
    if ((version < OLDEST_VERSION || version > NEWEST_VERSION) && !allow_unknown_version) return UNKNOWN_VERSION;

    if (const Block* rate = first_block(tops, 0x1028); rate && body_of(rate) + 6 <= end_of(rate))
        sessionrate = r.u32(body_of(rate) + 2);
    if (sessionrate != 0 && (sessionrate < LOWEST_RATE || sessionrate > HIGHEST_RATE)) return UNREADABLE;

    if (!read_audio_files(tops, r, audiofiles)) return UNREADABLE;
    if (sessionrate > 0 && target_rate > 0 && target_rate != sessionrate)
        for (AudioFile& f : audiofiles)
            f.length = std::llround(static_cast<double>(f.length) * static_cast<double>(target_rate) /
                                    static_cast<double>(sessionrate));
    read_regions(tops, r, *this);
    read_tracks(tops, r, *this);
    read_midi_tracks(tops, r, *this);
    return LOADED;
}

}  // namespace ptformat
