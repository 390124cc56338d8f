#include "harlune/session/clips.hpp"

#include <algorithm>

namespace zud {

namespace {

struct Fields {
    std::uint64_t a = 0, b = 0, c = 0, d = 0;
};

// The widths after a name at j: W1 high nibble of j+1, W2 low and W3 high nibble of j+2,
// W4 high nibble of j+3; the fields from j+5.
struct Widths {
    unsigned w1, w2, w3, w4;
};
Widths widths(BytesView d, std::uint64_t j) {
    const unsigned b1 = rd::u8(d, j + 1), b2 = rd::u8(d, j + 2), b3 = rd::u8(d, j + 3);
    return {b1 >> 4, b2 & 0x0f, b2 >> 4, b3 >> 4};
}

}  // namespace

void find_clip_names(BytesView d, std::vector<std::uint64_t>& snap_offsets, std::vector<std::string>* names) {
    snap_offsets.clear();
    if (names) names->clear();
    if (d.size() < 14) return;
    for (std::uint64_t p = 0; p + 14 < d.size();) {
        // A whole block header: the scan goes on after the list, and a 0x5a with a list's type
        // among another block's bytes would else pass over the list itself.
        const std::uint16_t ct = rd::u16(d, p + 7);
        if (!rd::header_at(d, p) || (ct != 0x262a && ct != 0x100b)) {
            ++p;
            continue;
        }
        const std::uint64_t e = rd::block_end(d, p);
        if (e > p + 31) {
            for (std::uint64_t c = p + 9; c + 22 < e;) {
                if (!rd::marker(d, c)) {
                    ++c;
                    continue;
                }
                const std::uint64_t ce = c + 7 + static_cast<std::uint64_t>(rd::u32(d, c + 3));
                if (ce > e || ce <= c) {
                    ++c;
                    continue;
                }
                const std::uint16_t cct = rd::u16(d, c + 7);
                if (cct == 0x2629 || cct == 0x1008) {
                    std::uint64_t value = 0;
                    std::string name;
                    if (rd::marker(d, c + 9)) {
                        const std::uint64_t len = rd::u32(d, c + 18);
                        if (len <= 255 && c + len + 27 < ce) {
                            name = std::string(d.substr(c + 22, len));
                            const std::uint64_t j = c + 22 + len;
                            Widths w = widths(d, j);
                            const std::uint64_t at = j + 5 + w.w1;
                            if (w.w2 >= 1 && w.w2 <= 5 && rd::u8(d, j + 1) <= 0x5f && at + w.w2 <= ce)
                                value = rd::uint(d, at, w.w2);
                        }
                    }
                    snap_offsets.push_back(value);
                    if (names) names->push_back(std::move(name));
                }
                c = ce;
            }
        }
        p = e;
    }
}

void find_clips(BytesView d, std::vector<ClipRecord>& records, std::vector<GroupPlaylist>& groups,
                const std::map<std::int32_t, std::int64_t>* region_lengths) {
    records.clear();
    groups.clear();
    if (d.size() < 14) return;

    // Clip records.
    for (std::uint64_t b = 0; b + 9 <= d.size(); ++b) {
        // The first whole block header of the type is the list: bytes of another block that read
        // as one would end the search with none of its records.
        if (!rd::header_at(d, b) || rd::u16(d, b + 7) != 0x262c) continue;
        const std::uint64_t E = rd::block_end(d, b);
        for (std::uint64_t c = b + 13; c + 22 < E && E > b + 35;) {
            const std::uint64_t ce = c + 7 + static_cast<std::uint64_t>(rd::u32(d, c + 3));
            if (!rd::marker(d, c) || ce > E || rd::u16(d, c + 7) != 0x262b) {
                ++c;
                continue;
            }
            ClipRecord r;
            if (rd::marker(d, c + 9) && rd::u16(d, c + 16) == 0x2628) {
                const std::uint64_t len = rd::u32(d, c + 18);
                const std::uint64_t n = c + 16 + static_cast<std::uint64_t>(rd::u32(d, c + 12));
                if (len <= 255 && n <= ce && c + len + 27 < n) {
                    r.name = std::string(d.substr(c + 22, len));
                    const std::uint64_t j = c + 22 + len;
                    r.derived = rd::u8(d, j) != 0;
                    Widths w = widths(d, j);
                    const std::uint64_t fa = j + 5, fb = fa + w.w1, fc = fb + w.w2, fd = fc + w.w3, fend = fd + w.w4;
                    if (rd::u8(d, j + 1) < 0x60 && rd::u8(d, j + 2) < 0x60 && rd::u8(d, j + 3) < 0x60 && fend <= n) {
                        const std::uint64_t a = rd::uint(d, fa, w.w1);
                        r.length = static_cast<std::int64_t>(rd::uint(d, fc, w.w3));
                        r.start = static_cast<std::int64_t>(rd::uint(d, fd, w.w4));
                        r.origin_based = a >= ORIGIN;
                        r.offset = a >= ORIGIN ? static_cast<std::int64_t>(a - ORIGIN) : 0;
                    }
                    if (n + 6 <= ce) {
                        r.extra = rd::u8(d, n) != 0;
                        r.group_byte = rd::u8(d, n + 5);
                    }
                }
            }
            records.push_back(std::move(r));
            c = ce;
        }
        break;
    }

    // Group playlists.
    for (std::uint64_t g = 0; g + 9 <= d.size(); ++g) {
        // The first whole block header of the type holds them: not the head block, whose tail
        // pointer can read as the type, nor bytes of another block.
        if (!rd::header_at(d, g) || rd::u16(d, g + 7) != 0x2428) continue;
        const std::uint64_t B = rd::block_end(d, g);
        for (std::uint64_t q = g + 16; q + 10 < B; ++q) {
            if (rd::u8(d, q) != 0x52 || rd::u8(d, q + 1) != 0x10 || q < 7 || !rd::marker(d, q - 7)) continue;
            const std::uint64_t n = rd::u32(d, q + 2);
            if (n < 1 || n > rd::LONGEST_NAME || q + n + 11 > B) continue;
            const std::uint32_t k = rd::u32(d, q + n + 6);
            if (k > 20000) continue;
            GroupPlaylist pl;
            std::uint64_t c = q + n + 10;
            bool dropped = false;
            for (std::uint32_t i = 0; i < k; ++i) {
                if (c + 9 > B || !rd::marker(d, c)) {
                    dropped = true;
                    break;
                }
                const std::uint64_t size = rd::u32(d, c + 3);
                if (c + 37 <= B && rd::u16(d, c + 16) == 0x104f) {
                    ClipPlacement p;
                    p.clip = rd::u32(d, c + 20);
                    p.is_group = rd::u8(d, c + 36) == 1;
                    p.muted = rd::u8(d, c + 18) != 0;
                    p.byte15 = rd::u8(d, c + 33);
                    p.position = rd::u40(d, c + 25);
                    const std::uint64_t nested_end = c + 16 + static_cast<std::uint64_t>(rd::u32(d, c + 12));
                    const std::uint64_t m = nested_end < c + size + 7 ? nested_end : c + size + 6;
                    p.is_clip = !(size >= 4 && m < B && rd::u8(d, m) != 0);
                    p.is_fade = !p.is_clip && !p.is_group;
                    pl.placements.push_back(p);
                }
                c += size + 7;
            }
            if (dropped || c >= B) continue;
            pl.mode = rd::u8(d, c);
            groups.push_back(std::move(pl));
            q = c;  // the scan goes on after the mode byte
        }
        break;
    }

    // Numbering: the plain records take the group playlists in order.
    std::vector<std::size_t> plain;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].derived == 0 && records[i].extra == 0) plain.push_back(i);
    if (plain.size() == groups.size()) {
        for (std::size_t k = 0; k < plain.size(); ++k) records[plain[k]].group_playlist = static_cast<std::int32_t>(k);

        // Matching by length, when every plain record finds its own playlist.
        if (region_lengths && !groups.empty()) {
            std::vector<std::int64_t> ends;
            for (const GroupPlaylist& pl : groups) {
                std::int64_t end = pl.placements.empty() ? -1 : 0;
                for (const ClipPlacement& p : pl.placements) {
                    std::int64_t len = -1;
                    if (p.is_group) {
                        if (p.clip < records.size()) len = records[p.clip].length;
                    } else if (p.clip <= 0x7fffffff) {
                        auto it = region_lengths->find(static_cast<std::int32_t>(p.clip));
                        if (it != region_lengths->end()) len = it->second;
                    }
                    if (len < 0 || p.position < ORIGIN) {
                        end = -1;
                        break;
                    }
                    end = std::max(end, static_cast<std::int64_t>(p.position - ORIGIN) + len);
                }
                ends.push_back(end);
            }
            std::map<std::int64_t, std::vector<std::size_t>> by_end;
            for (std::size_t g = 0; g < groups.size(); ++g)
                if (ends[g] >= 0) by_end[ends[g]].push_back(g);
            std::vector<std::int32_t> found;
            std::vector<bool> taken(groups.size(), false);
            bool all = true;
            for (std::size_t r : plain) {
                auto it = by_end.find(records[r].length);
                const std::size_t count = it == by_end.end() ? 0 : it->second.size();
                const std::int32_t hit = count == 1 ? static_cast<std::int32_t>(it->second.front()) : -1;
                if (count != 1 || taken[static_cast<std::size_t>(hit)]) {
                    all = false;
                    break;
                }
                taken[static_cast<std::size_t>(hit)] = true;
                found.push_back(hit);
            }
            if (all)
                for (std::size_t k = 0; k < plain.size(); ++k) records[plain[k]].group_playlist = found[k];
        }
    }

    // Derived records take the playlist of the one plain record they lie in: the plain
    // records by (group byte, start), the start being the derived one's less its offset.
    std::map<std::pair<std::int32_t, std::int64_t>, std::vector<std::size_t>> by_start;
    for (std::size_t i : plain)
        if (records[i].origin_based == 1) by_start[{records[i].group_byte, records[i].start}].push_back(i);
    for (ClipRecord& r : records) {
        if (r.extra != 0 || r.derived != 1 || r.origin_based != 1) continue;
        auto it = by_start.find({r.group_byte, r.start - r.offset});
        if (it == by_start.end()) continue;
        const ClipRecord* only = nullptr;
        int count = 0;
        for (std::size_t i : it->second)
            if (records[i].length >= r.offset + r.length) {
                ++count;
                only = &records[i];
            }
        if (count == 1) r.group_playlist = only->group_playlist;
    }
}

std::string base_name(std::string_view t) {
    std::size_t cut = t.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? t : t.substr(cut + 1));
}

std::string media_key(std::string_view t) {
    std::string s(t);
    std::size_t dot = s.rfind('.');
    if (dot != std::string::npos && s.size() - dot - 1 <= 4) s.erase(dot);
    std::size_t digits = s.size();
    while (digits > 0 && s[digits - 1] >= '0' && s[digits - 1] <= '9') --digits;
    if (digits < s.size() && digits > 0 && (s[digits - 1] == '_' || s[digits - 1] == '-')) s.erase(digits - 1);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace zud
