#include "harlune/session/playlists.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zud {

namespace {

// A playlist header of content type ct at q: its name and child count. A whole block header,
// not a 0x5a and the type among another block's bytes.
bool playlist_header(BytesView d, std::uint64_t q, std::uint16_t ct, std::string& name, std::uint32_t& count,
                     std::uint64_t& first_child) {
    if (rd::u16(d, q) != ct || !rd::header_at(d, q - 7)) return false;
    const std::uint64_t n = rd::u32(d, q + 2);
    if (n < 1 || n > rd::LONGEST_NAME || q + n + 11 > d.size() || !rd::name_bytes(d, q + 6, n)) return false;
    count = rd::u32(d, q + n + 6);
    if (count > 20000) return false;
    name = std::string(d.substr(q + 6, n));
    first_child = q + n + 10;
    return true;
}

// The byte that tells a fade placement from a clip: right after the nested placement block
// when that ends before the child's end, else the child's last byte; only when d >= 4.
bool fade_flag(BytesView d, std::uint64_t s, std::uint64_t size) {
    if (size < 4) return false;
    const std::uint64_t nested_end = s + 16 + rd::u32(d, s + 12);
    const std::uint64_t m = nested_end < s + size + 7 ? nested_end : s + size + 6;
    return m < d.size() && rd::u8(d, m) != 0;
}

}  // namespace

void find_playlists(BytesView d, std::vector<PlaylistEntry>& entries, std::vector<std::uint32_t>* counts) {
    if (d.size() <= 17) return;
    for (std::uint64_t q = 7; q + 11 <= d.size(); ++q) {
        std::string name;
        std::uint32_t k = 0;
        std::uint64_t s = 0;
        if (!playlist_header(d, q, 0x1052, name, k, s)) continue;
        bool dropped = false;
        for (std::uint32_t i = 0; i < k; ++i) {
            if (!rd::marker(d, s) || s + 9 > d.size()) {
                dropped = true;
                break;
            }
            s += static_cast<std::uint64_t>(rd::u32(d, s + 3)) + 7;
        }
        if (dropped || s >= d.size()) continue;
        const unsigned mode = rd::u8(d, s);
        if (mode != 1 && mode != 2) continue;
        entries.push_back(PlaylistEntry{std::move(name), static_cast<std::uint8_t>(mode == 2)});
        if (counts) counts->push_back(k);
    }
}

void find_playlist_clips(BytesView d, std::vector<PlaylistClips>& playlists) {
    if (d.size() <= 17) return;
    for (std::uint64_t q = 7; q + 11 <= d.size(); ++q) {
        PlaylistClips pl;
        std::uint32_t k = 0;
        std::uint64_t s = 0;
        if (!playlist_header(d, q, 0x1052, pl.name, k, s)) continue;
        bool dropped = false;
        for (std::uint32_t i = 0; i < k; ++i) {
            if (s + 9 > d.size() || !rd::marker(d, s)) {
                dropped = true;
                break;
            }
            const std::uint64_t size = rd::u32(d, s + 3);
            if (s + 36 < d.size() && rd::u16(d, s + 16) == 0x104f) {
                const bool fade = fade_flag(d, s, size);
                pl.clips.push_back(rd::u32(d, s + 20));
                pl.values.push_back(rd::u16(d, s + 34));
                pl.is_clip.push_back(!fade);
                pl.is_fade.push_back(fade);
                pl.bytes15.push_back(rd::u8(d, s + 33));
                pl.is_group.push_back(rd::u8(d, s + 36) == 1);
                pl.mute_bytes.push_back(rd::u8(d, s + 18));
                pl.flag48.push_back(s + 48 < d.size() && (rd::u8(d, s + 48) != 0 || rd::u8(d, s + 19) != 0));
                pl.positions.push_back(rd::u40(d, s + 25));
            }
            s += size + 7;
        }
        if (dropped || s >= d.size()) continue;
        const unsigned mode = rd::u8(d, s);
        if (mode != 1 && mode != 2) continue;
        pl.tick_based = mode == 2;
        playlists.push_back(std::move(pl));
    }
}

RowKind row_kind(const PlaylistClips& p, std::size_t k) {
    if (k < p.is_group.size() && p.is_group[k] != 0) return RowKind::group;
    if (k < p.is_fade.size() && p.is_fade[k] != 0) return RowKind::fade;
    return RowKind::clip;
}

void find_tick_playlists(BytesView d, std::vector<TickPlaylist>& playlists) {
    if (d.size() <= 17) return;
    for (std::uint64_t q = 7; q + 11 <= d.size(); ++q) {
        TickPlaylist pl;
        std::uint32_t k = 0;
        std::uint64_t s = 0;
        if (!playlist_header(d, q, 0x1057, pl.name, k, s)) continue;
        bool dropped = false;
        for (std::uint32_t i = 0; i < k; ++i) {
            if (s + 9 > d.size() || !rd::marker(d, s)) {
                dropped = true;
                break;
            }
            if (s + 36 < d.size() && rd::u16(d, s + 16) == 0x104f) {
                const std::uint64_t p = rd::u40(d, s + 25);
                pl.clips.push_back(rd::u32(d, s + 20));
                pl.flags.push_back(s + 48 < d.size() && (rd::u8(d, s + 48) != 0 || rd::u8(d, s + 19) != 0));
                pl.values.push_back(rd::u16(d, s + 34));
                pl.bytes15.push_back(rd::u8(d, s + 33));
                pl.distances.push_back(p >= ORIGIN ? p - ORIGIN : ORIGIN - p);
            }
            s += static_cast<std::uint64_t>(rd::u32(d, s + 3)) + 7;
        }
        if (dropped || pl.clips.empty()) continue;
        playlists.push_back(std::move(pl));
    }
}

PlacementMap::const_iterator find_placement_near(const PlacementMap& map, std::uint32_t clip, std::uint64_t position) {
    if (auto exact = map.find({clip, position}); exact != map.end()) return exact;
    const std::uint64_t from = position < 64 ? 0 : position - 64;
    auto best = map.end();
    std::uint64_t best_distance = 0;
    for (auto it = map.lower_bound({clip, from}); it != map.end() && it->first.first == clip && it->first.second <= position + 64;
         ++it) {
        const std::uint64_t at = it->first.second;
        const std::uint64_t distance = at > position ? at - position : position - at;
        if (distance < 65 && (best == map.end() || distance < best_distance)) {
            best = it;
            best_distance = distance;
        }
    }
    return best;
}

namespace {

// The placements one outermost call may visit in all, its nested groups included: nested
// groups that repeat one another multiply their contents, and a crafted session could
// otherwise keep the layout busy for ever.
constexpr std::size_t PLACEMENT_BUDGET = 1000000;

struct Layout {
    std::vector<std::int32_t> open;  // the groups being laid out, outermost first
    std::size_t budget = PLACEMENT_BUDGET;
    FadeTallies& tallies;
    bool plain_fades = false;
};

void lay_out(const std::vector<ClipRecord>& records, const std::vector<GroupPlaylist>& groups,
             const std::vector<Region>& regions, const std::vector<std::uint64_t>* snap_offsets, std::int32_t record_index,
             const GroupWindow& window, double rate, std::int32_t muted, std::int32_t depth, std::vector<PlacedClip>& placed,
             std::int32_t& failures, std::int32_t& fades_seen, const std::vector<FadeRecord>* fades,
             std::int32_t* fades_unplaced, Layout& layout) {
    if (record_index < 0 || static_cast<std::size_t>(record_index) >= records.size() || depth >= 9 || !(rate > 0)) {
        ++failures;
        return;
    }
    const ClipRecord& group = records[static_cast<std::size_t>(record_index)];
    if (group.group_playlist < 0 || static_cast<std::size_t>(group.group_playlist) >= groups.size() ||
        groups[static_cast<std::size_t>(group.group_playlist)].mode != 1) {
        ++failures;
        return;
    }
    layout.open.push_back(record_index);
    struct Close {
        Layout& l;
        ~Close() { l.open.pop_back(); }
    } close{layout};
    const GroupPlaylist& pl = groups[static_cast<std::size_t>(group.group_playlist)];
    const std::int64_t window_end = window.start + window.length;

    struct Laid {
        std::size_t index;
        std::int64_t lo, hi;
    };
    std::vector<Laid> laid;
    std::vector<std::pair<std::int64_t, const FadeRecord*>> fade_marks;

    for (const ClipPlacement& p : pl.placements) {
        if (layout.budget == 0) {
            ++failures;
            continue;
        }
        --layout.budget;
        if (p.is_fade) {
            ++fades_seen;
            if (fades && p.clip < fades->size() && (*fades)[p.clip].kind != 0 && p.position >= ORIGIN)
                fade_marks.emplace_back(static_cast<std::int64_t>(p.position - ORIGIN), &(*fades)[p.clip]);
            continue;
        }
        if (!p.is_clip) continue;
        if (p.position < ORIGIN) {
            ++failures;
            continue;
        }
        const std::int64_t t = static_cast<std::int64_t>(p.position - ORIGIN);
        if (p.is_group) {
            // A group that holds itself, directly or deeper, cannot be laid out.
            const bool open = std::find(layout.open.begin(), layout.open.end(), static_cast<std::int32_t>(p.clip)) != layout.open.end();
            if (p.clip >= records.size() || records[p.clip].origin_based != 1 || open) {
                ++failures;
                continue;
            }
            const ClipRecord& inner = records[p.clip];
            const std::int64_t lo = std::max(window.start, t), hi = std::min(window_end, t + inner.length);
            if (lo < hi) {
                GroupWindow w{lo - t + inner.offset, static_cast<double>(lo - window.start) / rate + window.time, hi - lo};
                lay_out(records, groups, regions, snap_offsets, static_cast<std::int32_t>(p.clip), w, rate, muted || p.muted,
                        depth + 1, placed, failures, fades_seen, nullptr, nullptr, layout);
            }
            continue;
        }
        if (p.clip >= regions.size()) {
            ++failures;
            continue;
        }
        const Region& g = regions[p.clip];
        const std::int64_t a =
            snap_offsets && p.clip < snap_offsets->size() ? static_cast<std::int64_t>((*snap_offsets)[p.clip]) : 0;
        const std::int64_t u = t - a;
        const std::int64_t lo = std::max(window.start, u), hi = std::min(window_end, u + g.length);
        if (lo >= hi) continue;
        PlacedClip c;
        c.clip = p.clip;
        c.start = static_cast<double>(lo - window.start) / rate + window.time;
        c.length = static_cast<double>(hi - lo) / rate;
        c.source_offset = static_cast<double>(lo + g.source_offset - u) / rate;
        c.muted = muted || p.muted;
        c.snap_offset = std::max(0.0, static_cast<double>(t - lo) / rate);
        laid.push_back({placed.size(), lo, hi});
        placed.push_back(c);
    }

    FadeTallies& tallies = layout.tallies;
    for (const auto& [f, r] : fade_marks) {
        Laid* A = nullptr;
        Laid* B = nullptr;
        for (Laid& l : laid)
            if (!A && std::llabs(l.hi - f) < 3) A = &l;
        for (Laid& l : laid)
            if (!B && std::llabs(l.lo - f) < 3) B = &l;
        double in_curve = 0, out_curve = 0, in_shape = 0, out_shape = 0, in_error = 0, out_error = 0;
        if (r->kind != 2) {
            in_shape = fade_shape(tallies, *r, FADE_IN_SIDE, &in_curve);
            in_error = tallies.fade_error;
        }
        if (r->kind != 3) {
            out_shape = fade_shape(tallies, *r, FADE_OUT_SIDE, &out_curve);
            out_error = tallies.fade_error;
        }
        // A crossfade's sides stay REAPER fades, as on a track's own playlist.
        const bool plain = layout.plain_fades || r->kind == 1;
        auto write_in = [&](PlacedClip& c, double length) {
            c.fade_in = length;
            c.fade_in_shape = in_shape;
            c.fade_in_curve = in_curve;
            tallies.fade_error = in_error;
            note_fade_side(tallies, plain, c, FADE_IN_SIDE, *r, length);
        };
        auto write_out = [&](PlacedClip& c, double length) {
            c.fade_out = length;
            c.fade_out_shape = out_shape;
            c.fade_out_curve = out_curve;
            tallies.fade_error = out_error;
            note_fade_side(tallies, plain, c, FADE_OUT_SIDE, *r, length);
        };
        bool applied = false;
        if (r->kind == 3 && B) {
            PlacedClip& c = placed[B->index];
            write_in(c, std::min(c.length, r->length / rate));
            applied = true;
        } else if (r->kind == 2 && A) {
            PlacedClip& c = placed[A->index];
            write_out(c, std::min(c.length, r->length / rate));
            applied = true;
        } else if (r->kind == 1 && A && B) {
            PlacedClip& a = placed[A->index];
            PlacedClip& b = placed[B->index];
            const double x = std::min(static_cast<double>(window_end - A->hi), r->length - r->cut);
            const double y = std::min({static_cast<double>(B->lo - window.start), r->cut, std::trunc(b.source_offset * rate)});
            if (x > 0 && y > 0) {
                const double both = (x + y) / rate;
                a.length += x / rate;
                a.crossfaded = 1;
                write_out(a, both);
                b.start -= y / rate;
                b.source_offset -= y / rate;
                b.length += y / rate;
                write_in(b, both);
                A->hi += static_cast<std::int64_t>(x);
                B->lo -= static_cast<std::int64_t>(y);
                applied = true;
            }
        }
        if (!applied && fades_unplaced) ++*fades_unplaced;
    }
}

}  // namespace

void place_clip_group(FadeTallies& tallies, bool plain_fades, const std::vector<ClipRecord>& records, const std::vector<GroupPlaylist>& groups,
                      const std::vector<Region>& regions, const std::vector<std::uint64_t>* snap_offsets,
                      std::int32_t record_index, const GroupWindow& window, double rate, std::int32_t muted,
                      std::int32_t depth, std::vector<PlacedClip>& placed, std::int32_t& failures, std::int32_t& fades_seen,
                      const std::vector<FadeRecord>* fades, std::int32_t* fades_unplaced) {
    Layout layout{{}, PLACEMENT_BUDGET, tallies, plain_fades};
    lay_out(records, groups, regions, snap_offsets, record_index, window, rate, muted, depth, placed, failures, fades_seen,
            fades, fades_unplaced, layout);
}

}  // namespace zud
