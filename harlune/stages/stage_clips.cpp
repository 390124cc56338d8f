/*
 * Builds the placed clips of a session in three passes over one shared Conversion: rows and raw
 * clips from the decoded model, then a playlist and timebase for each row with positions in
 * seconds, then marks from the playlist rows and clip groups expanded into clips. The passes must
 * run in that order, since the second reads track_order and placed_clips and the third reads the
 * pairings, tick flags and records the second leaves. Vectors such as track_playlist and
 * row_playlists run parallel to track_order, while placed_clips is keyed by track index. Model
 * clips and playlist rows are matched by clip number and the low 32 bits of the position, and
 * counts decide when several share a key.
 */
#include "harlune/stages/stage_clips.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "harlune/session/clips.hpp"

namespace zud {

namespace {

using Key = std::pair<std::uint32_t, std::uint32_t>;  // clip number, low 32 bits of the position

// Going through the unsigned type makes a negative value wrap, so -1 gives 4294967295, and two
// positions that differ only above bit 31 give the same key.
std::uint32_t low32(std::int64_t v) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)); }

// Stable, so clips that start together keep the order they had; placements_stage counts the nth
// clip at a place and depends on it.
void sort_by_position(std::vector<ClipItem>& clips) {
    std::stable_sort(clips.begin(), clips.end(), [](const ClipItem& a, const ClipItem& b) { return a.position < b.position; });
}

// The index i is a place in track_order, not a track index. An unpaired row holds the count of
// timebase records, which is out of range here when both lists have the same length.
bool valid_playlist(const Conversion& s, std::size_t i) {
    return i < s.track_playlist.size() && s.track_playlist[i] < s.playlists.size();
}

// A placement's clip flag: set, or absent when the list is shorter than the placements.
bool clip_flag_on(const PlaylistClips& p, std::size_t k) { return k >= p.is_clip.size() || p.is_clip[k] != 0; }
bool clip_flag_present(const PlaylistClips& p, std::size_t k) { return k < p.is_clip.size(); }
// A missing entry reads as unset, the opposite of clip_flag_on, where a missing entry reads as
// set.
bool flag_at(const std::vector<std::int32_t>& v, std::size_t k) { return k < v.size() && v[k] != 0; }
// The low 16 bits are read as a signed number: 7 stays 7 and 65535 becomes -1. The result -2 means
// no colour, whether the value is missing or is stored as 65534.
std::int32_t colour_at(const PlaylistClips& p, std::size_t k) {
    return k < p.values.size() ? static_cast<std::int16_t>(static_cast<std::uint16_t>(p.values[k])) : -2;
}

// The tempo the session's ticks are timed by.
TempoContext tempo_of(const Conversion& s) { return TempoContext{&s.tables.tempo_events, s.session_tempo, s.session_rate}; }

}  // namespace

double tick_seconds(const Conversion& s, double t) { return seconds_at_tick(tempo_of(s), t); }

double ticks_over(const Conversion& s, double at, double seconds) { return seconds_to_ticks_from(tempo_of(s), at, seconds); }

bool plays_whole_file(const std::string& name, std::int64_t source_offset) {
    if (source_offset >= 64) return false;
    // Walks back over the trailing digits, so k ends at the first of them. For "Gtr-03" k is 4 and
    // the character before it is "-", so the name is that of a part. For "2024" k reaches 0 and
    // for "Gtr-" it stays at the end, and both count as whole.
    std::size_t k = name.size();
    while (k > 0 && std::isdigit(static_cast<unsigned char>(name[k - 1]))) --k;
    const bool take_number = k < name.size() && k > 0 && name[k - 1] == '-';
    return !take_number;
}

ClipItem clip_of_region(const Region& r, double rate) {
    ClipItem c;
    c.clip = r.index;
    c.placement_position = r.start;
    c.source_offset_samples = low32(r.source_offset);
    // Still the raw start in samples or ticks, because the timebase is not known yet;
    // playlists_stage replaces it. The length and source offset are in seconds at once, so the
    // rate must not be zero.
    c.position = static_cast<double>(r.start);
    c.length = static_cast<double>(r.length) / rate;
    c.source_offset = static_cast<double>(r.source_offset) / rate;
    c.name = r.name;
    // A channel clip of a file of more than two channels is named after its clip group, with the
    // channel's suffix (".A1" for the first): the item takes the group's name.
    if (const std::string tail = ".A" + std::to_string(r.channel + 1);
        r.file_channels > 2 && c.name.size() > tail.size() && c.name.ends_with(tail))
        c.name.resize(c.name.size() - tail.size());
    // Folders are dropped before the media key is made, so "Audio/b.wav" becomes "b.wav" with the
    // key "b".
    c.file_name = base_name(r.file_name);
    c.file_index = r.file_index;
    c.file_channels = r.file_channels;
    c.channel = r.channel;
    c.media_key = media_key(c.file_name);
    c.muted = r.muted ? 1 : 0;
    c.whole_file = plays_whole_file(r.name, r.source_offset) ? 1 : 0;
    return c;
}

void track_rows_stage(Conversion& s) {
    const double rate = s.session_rate;
    std::vector<std::string> names;
    find_clip_names(s.session_bytes, s.sync_point_offsets, &names);
    const auto& regions = s.model.regions;
    // Sync points are looked up by clip number, so they are used only if the names found in the
    // bytes agree with the regions in count, order and number. One mismatch turns them off for the
    // whole session.
    s.sync_points_all_matched = names.size() == regions.size();
    for (std::size_t k = 0; s.sync_points_all_matched && k < regions.size(); ++k)
        if (regions[k].index != k || regions[k].name != names[k]) s.sync_points_all_matched = false;

    // Numbers the clips of each track from 0 in model order, a number that outlives the later
    // sorting.
    std::map<std::uint16_t, std::uint64_t> entries;
    for (const Track& e : s.model.tracks) {
        // The model has one entry per placed region, so a track index can come up many times; the
        // first entry names the row.
        if (!s.track_rows.count(e.index)) {
            s.track_rows[e.index].name = e.name;
            s.track_order.push_back(e.index);
        }
        const Region& r = e.region;
        // The row is already made at this point, so a track whose only entry has no file or no
        // length stays as an empty row.
        if (r.length < 1 || r.file_name.empty()) continue;
        ClipItem c = clip_of_region(r, rate);
        c.entry = entries[e.index]++;
        // An offset of zero means no sync point. 4800 samples at a rate of 48000 give 0.1 seconds.
        if (s.sync_points_all_matched && c.clip < s.sync_point_offsets.size() && s.sync_point_offsets[c.clip] != 0)
            c.snap_offset = static_cast<double>(s.sync_point_offsets[c.clip]) / rate;
        s.placed_clips[e.index].push_back(std::move(c));
    }
    // The order is fixed here, before the vectors that run parallel to it are filled; sorting
    // again later would break their pairing.
    std::sort(s.track_order.begin(), s.track_order.end());
    if (s.progress) s.progress->report(1, 6, "clips");
}

void playlists_stage(Conversion& s, const Options& o) {
    const BytesView data = s.session_bytes;
    const double rate = s.session_rate;
    find_playlists(data, s.timebase_records, &s.playlist_clip_counts);
    find_playlist_clips(data, s.playlists);
    // Names and timebases come from one list and placements from the other. Index j is taken to
    // mean the same playlist in both only when the sizes agree, so the steps that need both ask
    // for P == Q.
    const std::size_t P = s.timebase_records.size(), Q = s.playlists.size();
    for (const Region& r : s.model.regions) s.known_clip_numbers.insert(r.index);

    // Read ahead of the pairing, which asks it which fade numbers are real fades.
    std::vector<FadeRecord> fades;
    find_fades(data, fades);
    auto count_at = [&](std::size_t j) -> std::uint64_t { return j < s.playlist_clip_counts.size() ? s.playlist_clip_counts[j] : 0; };
    // The fade rows of a playlist that add to the track's clips in its count: a fade row whose
    // number is no clip number, or one the fade list holds where the model did not take it for
    // a clip (the track has no more clips of that number at that place than the lane has clip
    // rows there). A fade row of a clip's number at that clip's place is a fade.
    auto fades_beside_clips = [&](const PlaylistClips& p, std::uint16_t t) {
        // Both maps count by number and place: the clip rows of the lane, and the clips the model
        // put on the track.
        std::map<Key, std::size_t> clip_rows, placed;
        for (std::size_t k = 0; k < p.clips.size(); ++k)
            if (row_kind(p, k) == RowKind::clip) ++clip_rows[Key{p.clips[k], low32(static_cast<std::int64_t>(p.positions[k]))}];
        for (const ClipItem& c : s.placed_clips[t]) ++placed[Key{c.clip, low32(c.placement_position)}];
        std::uint64_t f = 0;
        for (std::size_t k = 0; k < p.clips.size(); ++k) {
            if (row_kind(p, k) != RowKind::fade) continue;
            // A number no region has cannot be a clip, so the row adds to the count whatever the
            // fade list holds.
            if (!s.known_clip_numbers.count(p.clips[k])) {
                ++f;
                continue;
            }
            // The number is a clip's and lies past the end of the fade list, so nothing shows the
            // row to be a fade apart from the model's clips.
            if (p.clips[k] >= fades.size()) continue;
            const Key key{p.clips[k], low32(static_cast<std::int64_t>(p.positions[k]))};
            const auto at = placed.find(key);
            const auto rows = clip_rows.find(key);
            // With one model clip and one clip row at the place, the clip belongs to that row and
            // the fade adds one. With one model clip and no clip row there, the model took the
            // fade row itself for the clip, so it is already in n and must not be added again.
            if (at == placed.end() || (rows != clip_rows.end() && at->second <= rows->second)) ++f;
        }
        return f;
    };
    auto unknown_fade = [&](const PlaylistClips& p, std::size_t k) {
        return flag_at(p.is_fade, k) && !flag_at(p.is_group, k) && !s.known_clip_numbers.count(p.clips[k]);
    };
    // A playlist named as another track of the session is that track's own: a row paired with
    // it by its clip count alone would hand its clips to that track.
    const std::unordered_set<std::string> tracks(s.tables.track_table.begin(), s.tables.track_table.end());
    // Playlists are handed out in order and at most once: a search starts after the last one
    // taken. Two tracks both named "Gtr" thus get the first and the second playlist of that name,
    // and a playlist that was skipped over is not offered again.
    std::size_t cursor = 0;
    for (std::uint16_t t : s.track_order) {
        const std::size_t n = s.placed_clips[t].size();
        const std::string& row = s.track_rows[t].name;
        // Both names must be in the track table. An alternate such as "Gtr.01" is not in it and
        // can still be paired by its count.
        auto another_track = [&](std::size_t j) {
            const std::string& name = s.timebase_records[j].name;
            return name != row && tracks.count(row) && tracks.count(name);
        };
        std::size_t found = P;
        // The row's own playlist, whose count is its clips and its fades.
        if (P == Q) {
            // Only the first playlist of the row's name is tried. With f at 0 the plain count
            // search below decides instead. One clip and one fade of an unknown number match a
            // count of 2.
            for (std::size_t j = cursor; j < P; ++j) {
                if (s.timebase_records[j].name != row) continue;
                const std::uint64_t f = fades_beside_clips(s.playlists[j], t);
                if (f > 0 && n + f == count_at(j)) found = j;
                break;
            }
        }
        if (found == P)
            for (std::size_t j = cursor; j < P; ++j)
                if (count_at(j) == n) {
                    // The search by count ends here instead of trying later playlists of the same
                    // count, which would be no better evidence. The refused pair is recorded, and
                    // the searches by name below may still find the row's own playlist.
                    if (another_track(j)) {
                        s.playlists_of_other_tracks.emplace_back(row, s.timebase_records[j].name);
                        break;
                    }
                    found = j;
                    break;
                }
        // No count fitted, so the row's own name decides if that playlist holds a group placement.
        // Such a placement stands for a clip group and not a single region, so the count need not
        // equal n.
        if (found == P && P == Q)
            for (std::size_t j = cursor; j < P && found == P; ++j) {
                if (s.timebase_records[j].name != row) continue;
                const PlaylistClips& p = s.playlists[j];
                for (std::size_t k = 0; k < p.clips.size(); ++k)
                    if (flag_at(p.is_group, k)) {
                        found = j;
                        break;
                    }
            }
        // The last try is again by name, for a playlist with a fade whose number is no clip
        // number; such a row can make the count differ from n.
        if (found == P && P == Q)
            for (std::size_t j = cursor; j < P && found == P; ++j) {
                if (s.timebase_records[j].name != row) continue;
                const PlaylistClips& p = s.playlists[j];
                for (std::size_t k = 0; k < p.clips.size(); ++k)
                    if (unknown_fade(p, k)) {
                        found = j;
                        break;
                    }
            }
        if (found < P) {
            s.row_playlists.push_back(s.timebase_records[found]);
            s.track_playlist.push_back(found);
            cursor = found + 1;
        } else {
            // The empty name marks the row as unpaired for the timebase step below. One entry is
            // pushed in either case to keep both vectors in step with track_order, and the cursor
            // stays where it was.
            s.row_playlists.push_back(PlaylistEntry{"", 1});
            s.track_playlist.push_back(P);
        }
    }

    // Without playlists neither flag holds, so the rows are judged by their clips and not by an
    // empty agreement.
    bool all_tick = P > 0, all_sample = P > 0;
    for (const PlaylistEntry& e : s.timebase_records) {
        if (e.tick_based) all_sample = false;
        else all_tick = false;
    }
    s.timebase_uniform_is_sample = all_sample;
    for (std::size_t i = 0; i < s.track_order.size(); ++i) {
        const std::uint16_t t = s.track_order[i];
        if (!s.row_playlists[i].name.empty()) {
            s.track_tick_flags[t] = s.row_playlists[i].tick_based;
        } else if (all_sample) {
            s.track_tick_flags[t] = 0;
            ++s.timebase_unpaired_uniform;
        } else if (all_tick) {
            s.track_tick_flags[t] = 1;
            ++s.timebase_unpaired_uniform;
        } else {
            const auto& clips = s.placed_clips[t];
            std::size_t high = 0;
            // Positions above a billion are taken for ticks, since the low half of the tick origin
            // is 3567587328, while a billion samples at 48000 Hz is more than five hours. Half of
            // the clips being high is enough, and a row without clips counts as tick-based because
            // 0 >= 0.
            for (const ClipItem& c : clips) high += c.placement_position > 1000000000 ? 1 : 0;
            s.track_tick_flags[t] = 2 * high >= clips.size() ? 1 : 0;
            ++s.timebase_unpaired_guessed;
        }
    }

    s.ticks_per_minute = s.session_tempo * ptxtree::TICKS_PER_QUARTER;
    for (auto& [t, clips] : s.placed_clips) {
        const std::uint8_t flag = s.track_tick_flags[t];
        for (ClipItem& c : clips) {
            if (!flag) {
                c.position = static_cast<double>(c.placement_position) / rate;
            } else {
                std::int64_t t32 = c.placement_position - TICK_ORIGIN_LOW;
                // Up to 128 ticks before the origin count as the origin: 3567587300 gives -28 and
                // becomes 0. Anything lower has wrapped past 32 bits and gets 2^32 added, so
                // position 100 becomes tick 727380068.
                if (t32 >= -128 && t32 < 0) t32 = 0;
                else if (t32 < -128) t32 += 4294967296LL;
                c.position = tick_seconds(s, static_cast<double>(t32));
            }
            // The placed position is taken as that of the sync point, so the start lies earlier by
            // the offset: 1.0 with an offset of 0.1 starts at 0.9. It is held at zero so that no
            // clip starts before the session.
            if (c.snap_offset > 0) c.position = std::max(0.0, c.position - c.snap_offset);
        }
        // Sorted only now, because the sync point offsets can change which clip comes first.
        sort_by_position(clips);
    }

    // Must be filled before find_clips, which is given these lengths.
    for (const Region& r : s.model.regions) s.clip_lengths_by_number[r.index] = r.length;
    find_clips(data, s.clip_records, s.clip_group_records, &s.clip_lengths_by_number);

    for (std::size_t i = 0; i < s.track_order.size(); ++i) {
        if (!valid_playlist(s, i)) continue;
        const PlaylistClips& p = s.playlists[s.track_playlist[i]];
        if (p.clips.empty()) continue;
        std::map<Key, int> groups, fades;
        std::set<Key> plain;
        for (std::size_t k = 0; k < p.clips.size(); ++k) {
            const Key key{p.clips[k], low32(static_cast<std::int64_t>(p.positions[k]))};
            if (flag_at(p.is_group, k)) ++groups[key];
            else if (flag_at(p.is_fade, k)) ++fades[key];
            else plain.insert(key);
        }
        // Only lanes with group placements are filtered here. Their groups are laid out from the
        // clip records later, so a model clip standing for a group row would otherwise appear as
        // well as the group's pieces.
        if (groups.empty()) continue;
        auto& clips = s.placed_clips[s.track_order[i]];
        std::vector<ClipItem> kept;
        for (ClipItem& c : clips) {
            const Key key{c.clip, low32(c.placement_position)};
            // Each group row removes one clip: two clips at the same key with a single group row
            // leave one.
            if (auto g = groups.find(key); g != groups.end() && g->second > 0) {
                --g->second;
                continue;
            }
            // A clip at a fade row's key goes only if no plain row shares that key, since
            // otherwise it may be the plain row's clip.
            if (auto a = fades.find(key); a != fades.end() && a->second > 0 && !plain.count(key)) {
                --a->second;
                continue;
            }
            kept.push_back(std::move(c));
        }
        clips = std::move(kept);
    }

    (o.no_fades ? s.fade_records_left_out : s.fade_records) = std::move(fades);
}

void placements_stage(Conversion& s, const Options& o) {
    const double rate = s.session_rate;
    for (std::size_t i = 0; i < s.track_order.size(); ++i) {
        if (!valid_playlist(s, i)) continue;
        const PlaylistClips& p = s.playlists[s.track_playlist[i]];
        if (p.clips.empty()) continue;
        const std::uint16_t t = s.track_order[i];

        std::set<Key> refs, mark1, mark2, locked;
        // Holds one entry for each row at a key, in lane order, true for a fade row, so that the
        // nth clip there can be matched to the nth row.
        std::map<Key, std::vector<bool>> ref_flags;
        std::map<Key, int> key_count;
        std::map<Key, std::int32_t> colour;
        std::map<std::uint32_t, int> number_count;
        std::map<std::uint32_t, std::map<std::uint32_t, Key>> keys_by_number;  // clip -> position -> key
        std::uint32_t coloured = 0;
        for (std::size_t k = 0; k < p.clips.size(); ++k) {
            if (flag_at(p.is_group, k)) continue;
            const Key key{p.clips[k], low32(static_cast<std::int64_t>(p.positions[k]))};
            // A fade row is set aside only if its number is in the kept fade records; other fade
            // rows go on and are counted like placements.
            const bool ref = flag_at(p.is_fade, k) && p.clips[k] < s.fade_records.size();
            ref_flags[key].push_back(ref);
            if (ref) {
                refs.insert(key);
                continue;
            }
            // A mark needs the clip flag to be present and set, while the counting below also
            // accepts a flag that is absent.
            const bool clip_set = clip_flag_present(p, k) && p.is_clip[k] != 0;
            const std::int32_t kind = k < p.bytes15.size() ? p.bytes15[k] : 0;
            if (kind == 1 && clip_set) mark1.insert(key);
            if (kind == 2 && clip_set) mark2.insert(key);
            if (!clip_flag_on(p, k)) continue;
            ++key_count[key];
            keys_by_number[key.first].emplace(key.second, key);
            if (flag_at(p.flag48, k)) locked.insert(key);
            const std::int32_t c = colour_at(p, k);
            // The first colour at a key stays, and the total grows by one for each coloured key,
            // not for each row.
            if (c != -2 && colour.emplace(key, c).second) ++coloured;
            ++number_count[p.clips[k]];
        }
        s.colored_placements += coloured;
        // With no countable placement there is nothing to judge the clips by, so the track keeps
        // them as they are.
        if (number_count.empty()) continue;

        auto& clips = s.placed_clips[t];
        std::vector<bool> drop(clips.size(), false), accounted(clips.size(), false);
        if (!o.keep_fade_clips) {
            // A clip the model placed from a fade row: only where the track has more clips of
            // a number at a place than the lane has other rows there. When it took every row
            // there, its nth clip is the nth row; else the clips past the other rows are the
            // fade rows'.
            std::map<Key, std::size_t> placed, met;
            for (const ClipItem& c : clips) ++placed[Key{c.clip, low32(c.placement_position)}];
            for (std::size_t c = 0; c < clips.size(); ++c) {
                const Key key{clips[c].clip, low32(clips[c].placement_position)};
                const std::size_t nth = met[key]++;
                if (!refs.count(key)) continue;
                const auto& f = ref_flags[key];
                const std::size_t own = static_cast<std::size_t>(std::count(f.begin(), f.end(), false));
                if (placed[key] <= own) continue;
                // Take the rows fade, clip, fade at one key, so that own is 1. With three clips
                // there, the first and third are dropped, row by row. With two, the second is
                // dropped, as it lies past the one other row. When own is 0, every clip at the key
                // came from a fade row.
                drop[c] = own == 0 || (placed[key] == f.size() ? f[nth] : nth >= own && nth < f.size());
            }
        }
        for (std::size_t c = 0; c < clips.size(); ++c) {
            if (drop[c]) continue;
            const Key key{clips[c].clip, low32(clips[c].placement_position)};
            if (auto it = key_count.find(key); it != key_count.end() && it->second > 0) {
                --it->second;
                // Both counts fall together, so what remains in number_count after this loop is
                // the number of placements that no clip has claimed.
                --number_count[key.first];
                accounted[c] = true;
                continue;
            }
            auto byn = keys_by_number.find(key.first);
            if (byn == keys_by_number.end() || number_count[key.first] <= 0) continue;
            const Key* near = nullptr;
            // One more than the widest distance allowed, so that a distance of exactly 64 still
            // passes the strict comparison. A clip at 48000 takes a placement at 48040; of two
            // equally near, the one at the lower position wins.
            std::uint64_t best = 65;
            // Held at 0 because the subtraction would wrap for small positions; the upper bound is
            // computed in 64 bits for the same reason.
            const std::uint32_t lo = key.second >= 64 ? key.second - 64 : 0;
            for (auto it = byn->second.lower_bound(lo); it != byn->second.end() && it->first <= static_cast<std::uint64_t>(key.second) + 64;
                 ++it) {
                const std::uint64_t dist = it->first > key.second ? it->first - key.second : key.second - it->first;
                if (dist < best && key_count[it->second] > 0) {
                    best = dist;
                    near = &it->second;
                }
            }
            if (!near) continue;
            --key_count[*near];
            --number_count[key.first];
            accounted[c] = true;
        }

        // The clip placements by clip number and position, in playlist order, each taken once.
        std::map<std::pair<std::uint32_t, std::uint64_t>, std::vector<std::size_t>> free_placements;
        // Filled from the last row to the first, so that taking from the back of each list yields
        // the earliest row still free.
        for (std::size_t k = p.clips.size(); k-- > 0;) {
            if (flag_at(p.is_group, k) || flag_at(p.is_fade, k)) continue;
            if (clip_flag_present(p, k) && p.is_clip[k] == 0) continue;
            free_placements[{p.clips[k], p.positions[k]}].push_back(k);
        }
        std::vector<ClipItem> kept;
        std::uint32_t dropped_refs = 0, deleted = 0;
        for (std::size_t c = 0; c < clips.size(); ++c) {
            ClipItem& clip = clips[c];
            const Key key{clip.clip, low32(clip.placement_position)};
            if (drop[c]) {
                ++dropped_refs;
                continue;
            }
            if (!accounted[c]) {
                // A clip not matched by place may still use up an unclaimed placement of its
                // number; with none left it counts as deleted. This must wait until every clip has
                // been tried by place, or a stray clip could take a placement that belongs to a
                // later one.
                if (number_count[clip.clip] > 0) {
                    --number_count[clip.clip];
                } else {
                    ++deleted;
                    continue;
                }
            }
            ClipItem out = clip;
            // Marks, lock and colour are looked up by the exact key, so a clip accounted for by a
            // placement some samples away gets none of that placement's.
            out.mark1 = mark1.count(key) ? 1 : 0;
            out.mark2 = mark2.count(key) ? 1 : 0;
            out.locked = locked.count(key) ? 1 : 0;
            if (auto it = colour.find(key); it != colour.end()) out.color_index = it->second;
            // This lookup uses the full position and not its low 32 bits. A clip without an exact
            // row keeps a placement_index of -1.
            if (auto f = free_placements.find({clip.clip, static_cast<std::uint64_t>(clip.placement_position)});
                f != free_placements.end() && !f->second.empty()) {
                const std::size_t k = f->second.back();
                f->second.pop_back();
                out.placement_index = static_cast<std::int32_t>(k);
                // Looks only at the row right after the clip's own, and the number is checked
                // against the fade records before it is used as an index.
                const bool next_fade_out = k + 1 < p.clips.size() && flag_at(p.is_fade, k + 1) && p.clips[k + 1] < s.fade_records.size() &&
                                           s.fade_records[p.clips[k + 1]].kind == 2;
                out.fade_out_follows = (k < p.bytes15.size() && p.bytes15[k] == 1) || next_fade_out ? 1 : 0;
            }
            kept.push_back(std::move(out));
        }
        // If nothing would remain, the track keeps its clips unmarked and the dropped and deleted
        // counts are not added.
        if (!kept.empty()) {
            clips = std::move(kept);
            s.deleted_placements += deleted;
            s.fade_refs_dropped += dropped_refs;
        }
    }

    // Groups are laid out only after the loop above has judged all tracks, since their pieces have
    // no playlist row of their own and would be taken for deleted clips. The pieces go to the end
    // of the track's list, which is not sorted again here.
    for (std::size_t i = 0; i < s.track_order.size(); ++i) {
        if (!valid_playlist(s, i)) continue;
        const PlaylistClips& p = s.playlists[s.track_playlist[i]];
        if (p.clips.empty()) continue;
        const std::uint16_t t = s.track_order[i];
        const std::string& row = s.track_rows[t].name;
        const bool ticks = s.track_tick_flags[t] == 1;
        for (std::size_t k = 0; k < p.clips.size(); ++k) {
            if (!flag_at(p.is_group, k) || !clip_flag_on(p, k)) continue;
            double start;
            if (!ticks) {
                start = static_cast<double>(p.positions[k]) / rate;
            } else {
                const std::uint32_t l = static_cast<std::uint32_t>(p.positions[k]);
                std::int64_t tt = static_cast<std::int64_t>(l) - TICK_ORIGIN_LOW;
                // A position below the low half of the origin has wrapped, and adding 2^32 brings
                // the tick back into the range from 0 up to 2^32.
                if (l < static_cast<std::uint32_t>(TICK_ORIGIN_LOW)) tt += 4294967296LL;
                start = tick_seconds(s, static_cast<double>(tt));
            }
            const std::uint32_t n = p.clips[k];
            // Numbers from 2^31 up are refused because the number is passed on as a signed 32-bit
            // value. A negative group_playlist marks a record that is no group. Either way the
            // group is counted as unread and the lane goes on.
            if (n >= 0x80000000u || n >= s.clip_records.size() || s.clip_records[n].group_playlist < 0) {
                s.group_pieces_unread_tracks.insert(row);
                ++s.group_pieces_unread;
                continue;
            }
            const ClipRecord& rec = s.clip_records[n];
            std::vector<PlacedClip> pieces;
            // Counters for this one group, filled by the call and then added to the session's
            // totals.
            std::int32_t failures = 0, seen = 0, unbound = 0;
            place_clip_group(s.fades, s.options.plain_fades, s.clip_records, s.clip_group_records, s.model.regions, &s.sync_point_offsets, static_cast<std::int32_t>(n),
                             GroupWindow{rec.offset, start, rec.length}, rate, flag_at(p.mute_bytes, k) ? 1 : 0, 0, pieces, failures, seen,
                             &s.fade_records, &unbound);
            s.group_pieces_unread += static_cast<std::uint32_t>(failures);
            if (failures) s.group_pieces_unread_tracks.insert(row);
            s.group_fades += static_cast<std::uint32_t>(seen);
            s.group_fades_unbound += static_cast<std::uint32_t>(unbound);
            ++s.clip_groups_flat;
            for (const PlacedClip& piece : pieces) {
                // Tested before the region is used, as the number serves as an index; a region
                // without a file gives no clip, only a count.
                if (piece.clip >= s.model.regions.size() || s.model.regions[piece.clip].file_name.empty()) {
                    ++s.group_pieces_unread;
                    continue;
                }
                const Region& r = s.model.regions[piece.clip];
                // The region supplies the names, file and channel. What depends on the place in
                // the group, such as start, length, offset and fades, is overwritten from the
                // piece below.
                ClipItem c = clip_of_region(r, rate);
                c.clip = piece.clip;
                c.position = piece.start;
                c.length = piece.length;
                c.source_offset = piece.source_offset;
                // Adding 0.5 rounds to the nearest sample, so a product of 4409.9999 gives 4410
                // and not 4409.
                c.source_offset_samples = static_cast<std::uint32_t>(static_cast<std::uint64_t>(piece.source_offset * rate + 0.5));
                c.muted = piece.muted ? 1 : 0;
                c.snap_offset = piece.snap_offset;
                c.fade_in = piece.fade_in;
                c.fade_out = piece.fade_out;
                c.fade_in_shape = piece.fade_in_shape;
                c.fade_out_shape = piece.fade_out_shape;
                c.fade_in_curve = piece.fade_in_curve;
                c.fade_out_curve = piece.fade_out_curve;
                c.crossfaded = piece.crossfaded;
                c.fade_in_marked = piece.fade_in_marked;
                c.fade_out_marked = piece.fade_out_marked;
                c.fade_in_slope = piece.fade_in_slope;
                c.fade_out_slope = piece.fade_out_slope;
                c.fade_in_setting = piece.fade_in_setting;
                c.fade_out_setting = piece.fade_out_setting;
                c.fade_in_marked_length = piece.fade_in_marked_length;
                c.fade_out_marked_length = piece.fade_out_marked_length;
                c.group_name = rec.name;
                // Marks a clip that comes from a group and has no stored position of its own.
                c.placement_position = -1;
                // Judged again from the piece's offset, because clip_of_region used the region's,
                // and the group may begin the piece further into the file.
                c.whole_file = plays_whole_file(r.name, static_cast<std::int64_t>(piece.source_offset * rate + 0.5)) ? 1 : 0;
                s.placed_clips[t].push_back(std::move(c));
                ++s.clip_group_clips;
                if (piece.fade_in > 0) ++s.group_fade_ins;
                if (piece.fade_out > 0) ++s.group_fade_outs;
            }
        }
    }
}

}  // namespace zud
