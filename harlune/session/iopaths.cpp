/*
 * Scans the raw session bytes for typed blocks and reads from them I/O paths, channel names,
 * Elastic Audio plug-ins and tracks with their voice off. A block starts with 0x5a, has its size
 * at +3 and its type at +7, and the size counts from the type, so the block ends at start + size +
 * 7. Three of the finders go through each_audio_strip, which ties a strip to a track by the fader
 * position lying in it, so the track mixes must be filled and matched first. The voice-off finder
 * needs the strip blocks instead. Results go only to the caller's containers, and no state is kept
 * between calls.
 */
#include "harlune/session/iopaths.hpp"

#include <cstring>

namespace zud {

namespace {

constexpr std::uint16_t PATH_DECL = 0x1021;
constexpr std::uint16_t CHANNEL_RECORD = 0x1014;
constexpr std::uint16_t AUDIO_STRIP = 0x261c;
constexpr std::uint16_t VOICE = 0x200b;
constexpr std::uint16_t ELASTIC = 0x252c;

// The marker is followed by two 4-byte id words, so callers require 12 bytes from x on.
bool id_marker(BytesView d, std::uint64_t x) { return rd::fits(d, x, 4) && std::memcmp(d.data() + x, "\x2a\0\0\0", 4) == 0; }

// A length-prefixed text of 1 to max name bytes at s that ends by limit.
bool name_text(BytesView d, std::uint64_t s, std::uint64_t max, std::uint64_t limit, std::string& out) {
    if (!rd::fits(d, s, 4)) return false;
    const std::uint64_t n = rd::u32(d, s);
    // A name may end exactly at limit. On failure out keeps its old content, as it is assigned
    // only after these checks.
    if (n < 1 || n > max || s + 4 + n > limit || !rd::name_bytes(d, s + 4, n)) return false;
    out.assign(d.substr(s + 4, n));
    return true;
}

// The first matched mix whose level word lies strictly inside (from, to).
const TrackMix* mix_inside(const std::vector<TrackMix>& mixes, std::uint64_t from, std::uint64_t to, std::int32_t* index = nullptr) {
    for (std::size_t k = 0; k < mixes.size(); ++k)
        if (mixes[k].matched && from < mixes[k].fader_pos && mixes[k].fader_pos < to) {
            // Written only on a hit; without one the caller's index stays as it was.
            if (index) *index = static_cast<std::int32_t>(k);
            return &mixes[k];
        }
    return nullptr;
}

// Calls f(c, end, mix index) for each audio strip whose content type sits at c and which holds
// a matched track's fader.
template <class F>
void each_audio_strip(BytesView d, const std::vector<TrackMix>& mixes, F f) {
    const std::uint64_t length = d.size();
    // c points at the type word, so it starts at 7 to leave room for the header before it. It
    // moves one byte at a time, which also finds strips nested in other blocks.
    for (std::uint64_t c = 7; c + 11 <= length; ++c) {
        // The whole block header: a 0x5a with its 0x1c 0x26 in the bytes of another block's run
        // would else make a strip over the tracks after it.
        if (static_cast<std::uint8_t>(d[c - 7]) != 0x5a || rd::u16(d, c) != AUDIO_STRIP || !rd::header_at(d, c - 7)) continue;
        const std::uint64_t a = rd::u32(d, c - 4);
        // The -1 never reaches f: a strip without a matched fader is skipped, so callbacks can use
        // k as an index into mixes.
        std::int32_t k = -1;
        if (!mix_inside(mixes, c - 7, c + a, &k)) continue;
        f(c, c + a, k);
    }
}

}  // namespace

void find_io_paths(BytesView d, std::vector<IoPath>& paths) {
    const std::uint64_t length = d.size();
    if (length <= 16) return;
    for (std::uint64_t i = 0; i + 16 <= length; ++i) {
        if (static_cast<std::uint8_t>(d[i]) != 0x5a || d[i + 2] != 0 || rd::u16(d, i + 7) != PATH_DECL || rd::head_block(d, i)) continue;
        const std::uint64_t size = rd::u32(d, i + 3);
        if (size == 0 || i + size + 7 > length) continue;
        const std::uint64_t end = i + size + 7;
        IoPath p;
        p.kind = rd::u8(d, i + 9);
        if (!name_text(d, i + 11, rd::LONGEST_NAME, length, p.name)) continue;
        // The channel count follows the name. With a 5-character name it lies at i + 20, two
        // channels take i + 24 to i + 27, and the marker search starts at i + 28.
        const std::uint64_t c = i + 15 + p.name.size();
        const std::uint64_t n = rd::u32(d, c);
        if (n > 16 || c + 4 + 2 * n > length) continue;
        for (std::uint64_t k = 0; k < n; ++k) p.channels.push_back(rd::u16(d, c + 4 + 2 * k));
        bool found = false;
        // The first marker in the block wins here, whereas find_channel_ids takes the last one. A
        // declaration without a marker is dropped.
        for (std::uint64_t x = c + 4 + 2 * n; x + 12 < end; ++x)
            if (id_marker(d, x)) {
                p.id[0] = rd::i32(d, x + 4);
                p.id[1] = rd::i32(d, x + 8);
                found = true;
                break;
            }
        if (!found) continue;
        p.offset = i;
        bool known = false;
        // The offset is left out of the comparison, so a repeated declaration keeps the offset of
        // its first occurrence. Paths already in the vector before the call count as known too.
        for (const IoPath& q : paths)
            if (q.id[0] == p.id[0] && q.id[1] == p.id[1] && q.kind == p.kind && q.name == p.name && q.channels == p.channels)
                known = true;
        if (!known) paths.push_back(std::move(p));
    }
}

void find_channel_ids(BytesView d, const std::vector<TrackMix>& mixes, std::map<std::string, std::int32_t>& names) {
    const std::uint64_t length = d.size();
    if (length <= 21) return;
    struct Record {
        Bytes id;
        std::string name;
    };
    std::vector<Record> records;
    for (std::uint64_t c = 7; c + 15 <= length; ++c) {
        if (rd::u16(d, c) != CHANNEL_RECORD || !rd::header_at(d, c - 7)) continue;
        const std::uint64_t b = rd::u32(d, c - 4);
        Record r;
        // The size must hold the type (2), the name length (4), the name, the marker (4) and the
        // id (8), which is the name + 18: at least 23 for a 5-character name.
        if (!name_text(d, c + 2, rd::LONGEST_NAME, length, r.name) || c + b < c + r.name.size() + 18) continue;
        std::uint64_t marker = 0;
        bool found = false;
        for (std::uint64_t x = c + r.name.size() + 6; x + 12 <= c + b;) {
            if (id_marker(d, x)) {
                marker = x;
                found = true;
                // Steps over the id as well, so id bytes that look like a marker are not taken for
                // one. The last marker found supplies the id.
                x += 12;
            } else {
                ++x;
            }
        }
        if (!found) continue;
        r.id.assign(d.substr(marker + 4, 8));
        records.push_back(std::move(r));
    }
    if (records.empty()) return;
    each_audio_strip(d, mixes, [&](std::uint64_t c, std::uint64_t end, std::int32_t k) {
        // An id must end at least one byte before the strip does.
        const BytesView strip = d.substr(c - 7, end - 1 - (c - 7));
        for (const Record& r : records) {
            // The id is compared as 8 raw bytes anywhere in the strip. When several strips hold
            // it, the last one sets the entry.
            if (strip.find(r.id) == BytesView::npos) continue;
            if (r.name != mixes[static_cast<std::size_t>(k)].name) names[r.name] = k;
        }
    });
}

void find_channel_runs(BytesView d, const std::vector<TrackMix>& mixes, std::map<std::string, std::int32_t>& names) {
    const std::uint64_t length = d.size();
    if (length <= 21) return;
    // The place of a name in this list is the index that the strips' runs refer to, so duplicates
    // must stay and the order must be that of the file.
    std::vector<std::string> list;
    for (std::uint64_t c = 7; c + 15 < length; ++c) {
        // The whole block header: a record read from another block's bytes would shift the
        // place of every record after it.
        if (rd::u16(d, c) != CHANNEL_RECORD || !rd::header_at(d, c - 7)) continue;
        const std::uint64_t a = rd::u32(d, c - 4);
        std::string name;
        if (!name_text(d, c + 2, rd::LONGEST_NAME, c + a, name)) continue;
        // Together with the loop's ++c this goes on right behind the name, so its bytes are not
        // searched for another record.
        c += 6 + name.size() - 1;
        list.push_back(std::move(name));
    }
    if (list.empty()) return;
    each_audio_strip(d, mixes, [&](std::uint64_t c, std::uint64_t end, std::int32_t k) {
        if (c + 11 >= end) return;
        const std::string& track = mixes[static_cast<std::size_t>(k)].name;
        std::uint64_t h = c + 2;
        for (; h + 9 < end; ++h)
            if (static_cast<std::uint8_t>(d[h]) == 0x5a && d[h + 2] == 0 && rd::u16(d, h + 7) == VOICE) break;
        if (h + 9 >= end) return;
        // The index run ends right before the 0xffff that precedes the first voice block. Without
        // that word there is no run to read.
        if (rd::u16(d, h - 2) != 0xffff) return;
        const std::uint64_t e = h - 2;
        // The run is read backwards from e because its length is unknown: n indexes of 4 bytes,
        // before them a 2-byte count, before that the 4-byte first index. For n = 2 they start at
        // e - 8, e - 10 and e - 14. A length is tried only if its count word equals n, and the
        // bound on h keeps the first index behind the strip's type word.
        for (std::uint64_t n = 1; n <= 64 && h >= c + 4 * n + 10; ++n) {
            if (rd::u16(d, e - 4 * n - 2) != n) continue;
            const std::uint32_t first = rd::u32(d, e - 4 * n - 6);
            // The first index must name the strip's own track, which rules out most chance matches
            // of the count word.
            if (first >= list.size() || list[first] != track) continue;
            std::vector<std::uint32_t> t;
            for (std::uint64_t i = 0; i < n; ++i) t.push_back(rd::u32(d, e - 4 * n + 4 * i));
            bool holds_first = false;
            for (std::uint32_t v : t) holds_first = holds_first || v == first;
            // Every value up to the first one that is not below the list size.
            bool all_listed = true;
            for (std::uint32_t v : t)
                if (v >= list.size()) {
                    all_listed = false;
                    break;
                }
            if (!holds_first || !all_listed) continue;
            // Names already mapped are kept, so an id match from find_channel_ids wins over a run
            // whichever finder is called first.
            for (std::uint32_t v : t)
                if (v != first && list[v] != track && !names.contains(list[v])) names[list[v]] = k;
            return;
        }
    });
}

void find_elastic_plugins(BytesView d, const std::vector<TrackMix>& mixes, std::map<std::string, std::string>& elastic) {
    if (d.size() <= 17) return;
    each_audio_strip(d, mixes, [&](std::uint64_t c, std::uint64_t end, std::int32_t k) {
        if (c + 11 >= end) return;
        for (std::uint64_t h = c + 2; h + 9 < end; ++h) {
            if (static_cast<std::uint8_t>(d[h]) != 0x5a || d[h + 2] != 0 || rd::u16(d, h + 7) != ELASTIC) continue;
            const std::uint64_t s = rd::u32(d, h + 3);
            // The size includes the 2-byte type, so a smaller one cannot be a block.
            if (s < 2) continue;
            // The plug-in name stands right behind the block, not in it. If no valid name of up to
            // 40 bytes is there, the search goes on to the next such block in the strip.
            const std::uint64_t o = h + s + 7;
            std::string name;
            if (o + 4 <= end && name_text(d, o, 40, end, name)) {
                elastic[mixes[static_cast<std::size_t>(k)].name] = std::move(name);
                return;
            }
        }
    });
}

void find_voice_off_strips(BytesView d, const std::vector<StripBlock>& strips, std::vector<std::string>& out) {
    const std::uint64_t length = d.size();
    if (length < 10) return;
    for (std::uint64_t i = 0; i + 10 <= length; ++i) {
        if (static_cast<std::uint8_t>(d[i]) != 0x5a || d[i + 2] != 0 || rd::u16(d, i + 7) != AUDIO_STRIP || rd::head_block(d, i)) continue;
        const std::uint64_t n = rd::u32(d, i + 3);
        if (n == 0 || i + n + 7 > length) continue;
        const std::uint64_t end = i + n + 7;
        // Passes only sizes of 12 or more, so n - 2 below cannot wrap around.
        if (i + 18 >= end) continue;
        std::uint64_t h = i + 9;
        // The bound is the same as h + 9 < end: the header of the voice block must lie inside the
        // strip.
        for (; h < i + n - 2; ++h)
            if (static_cast<std::uint8_t>(d[h]) == 0x5a && rd::fits(d, h, 9) && d[h + 2] == 0 && rd::u16(d, h + 7) == VOICE) break;
        if (h >= i + n - 2) continue;
        // A zero word before the first voice block means that the voice is off; find_channel_runs
        // expects 0xffff at the same place.
        if (rd::u16(d, h - 2) != 0 || strips.empty()) continue;
        for (const StripBlock& s : strips) {
            // Only the first strip block lying wholly inside is used. It can add two entries, its
            // list name and its name, even when they are equal.
            if (!(i < s.start && s.end <= end)) continue;
            if (!s.list_name.empty()) out.push_back(s.list_name);
            if (!s.name.empty()) out.push_back(s.name);
            break;
        }
    }
}

bool inside_audio_strip(BytesView d, std::uint64_t offset) {
    const std::uint64_t length = d.size();
    if (length < 10) return false;
    for (std::uint64_t c = 7; c + 2 < length; ++c) {
        // A whole block header: a 0x5a and the type among another block's bytes, with a size that
        // reaches past the offset, is no strip around it.
        if (rd::u16(d, c) == AUDIO_STRIP && rd::header_at(d, c - 7) && c + rd::u32(d, c - 4) > offset) return true;
        // A header starting at or past the offset ends the scan, since no later block can enclose
        // it.
        if (c - 7 >= offset) return false;
    }
    return false;
}

}  // namespace zud
