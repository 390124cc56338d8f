#include "harlune/stages/stage_rows.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_set>

#include "harlune/stages/media.hpp"

namespace zud {

namespace {

void sort_by_position(std::vector<ClipItem>& clips) {
    std::stable_sort(clips.begin(), clips.end(), [](const ClipItem& a, const ClipItem& b) { return a.position < b.position; });
}

// Whether two clips play one file of the session, not two files of one name.
bool same_file(Conversion& s, const ClipItem& a, const ClipItem& b) {
    return file_identity(s, a.file_name, a.file_index) == file_identity(s, b.file_name, b.file_index);
}

bool same_clips(Conversion& s, const std::vector<ClipItem>& a, const std::vector<ClipItem>& b) {
    if (a.size() != b.size() || a.empty()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (!same_file(s, a[k], b[k]) || std::fabs(a[k].position - b[k].position) > 1e-9 ||
            std::fabs(a[k].length - b[k].length) > 1e-9)
            return false;
    return true;
}

// Two clips that play alike in all but their channel: place, length, start in the file, rate,
// pitch, stretch, gain, fades, mute, lock, polarity and clip effects.
bool play_alike(Conversion& s, const ClipItem& a, const ClipItem& b) {
    auto near = [](double x, double y) { return std::fabs(x - y) <= 1e-9; };
    return same_file(s, a, b) && near(a.position, b.position) && near(a.length, b.length) &&
           near(a.source_offset, b.source_offset) && near(a.play_rate, b.play_rate) && a.pitch == b.pitch &&
           a.stretch_markers == b.stretch_markers && a.gain_set == b.gain_set && a.gain == b.gain &&
           a.gain_line == b.gain_line && a.muted == b.muted && a.locked == b.locked && a.phase_inverted == b.phase_inverted &&
           a.clip_effects == b.clip_effects && a.fade_in == b.fade_in && a.fade_out == b.fade_out &&
           a.fade_in_shape == b.fade_in_shape && a.fade_out_shape == b.fade_out_shape && a.fade_in_curve == b.fade_in_curve &&
           a.fade_out_curve == b.fade_out_curve && a.fade_in_marked == b.fade_in_marked && a.fade_out_marked == b.fade_out_marked &&
           a.fade_in_slope == b.fade_in_slope && a.fade_out_slope == b.fade_out_slope &&
           a.fade_in_setting == b.fade_in_setting && a.fade_out_setting == b.fade_out_setting &&
           a.crossfaded == b.crossfaded && a.crossfade_in == b.crossfade_in && a.ara_item == b.ara_item;
}

// The clips of a stereo pair's two legs that REAPER plays as one item of their file: the left
// and right channel clips of a two-channel file, or one clip of a mono file on both legs.
std::optional<ClipItem> one_item(Conversion& s, const ClipItem& left, const ClipItem& right) {
    const bool halves = left.file_channels == 2 && left.channel == 0 && right.channel == 1;
    const bool mono = left.file_channels == 1 && left.clip == right.clip;
    if (!(halves || mono) || left.file_channels != right.file_channels || !play_alike(s, left, right)) return std::nullopt;
    ClipItem c = left;
    c.pan = 0;
    const std::size_t n = left.name.size();
    if (halves && n > 2 && right.name.size() == n && left.name.ends_with(".L") && right.name.ends_with(".R") &&
        left.name.compare(0, n - 2, right.name, 0, n - 2) == 0)
        c.name.resize(n - 2);
    return c;
}

// The clips of a stereo pair's two legs as one list in position order: a clip of both legs is one
// item; what only one leg plays is panned to its side.
std::vector<ClipItem> legs_paired(Conversion& s, const std::vector<ClipItem>& left, const std::vector<ClipItem>& right,
                                  std::uint32_t& merged) {
    std::vector<ClipItem> out;
    std::vector<bool> taken(right.size(), false);
    for (ClipItem c : left) {
        std::optional<ClipItem> one;
        for (std::size_t k = 0; k < right.size() && !one; ++k)
            if (!taken[k] && (one = one_item(s, c, right[k]))) taken[k] = true;
        if (one) {
            out.push_back(std::move(*one));
            ++merged;
            continue;
        }
        c.pan = -1;
        out.push_back(std::move(c));
    }
    for (std::size_t k = 0; k < right.size(); ++k) {
        if (taken[k]) continue;
        ClipItem c = right[k];
        c.pan = 1;
        out.push_back(std::move(c));
    }
    sort_by_position(out);
    return out;
}

}  // namespace

void track_rows_out_stage(Conversion& s, const Options& o) {
    const std::size_t rows = s.track_order.size();
    const std::unordered_set<std::string> table(s.tables.track_table.begin(), s.tables.track_table.end());
    s.alt_playlist_flags.assign(rows, false);
    s.alt_playlist_used.assign(rows, false);
    s.row_names.clear();
    for (std::size_t i = 0; i < rows; ++i) {
        OutTrack& rec = s.track_rows[s.track_order[i]];
        std::string name = rec.name;
        if (i < s.row_playlists.size() && !s.row_playlists[i].name.empty()) {
            name = s.row_playlists[i].name;
            if (!table.empty() && !table.count(name)) s.alt_playlist_flags[i] = true;
        }
        if (name == "?") s.alt_playlist_used[i] = true;
        s.row_names.push_back(name);
        rec.name = name;
    }
    s.previous_names.assign(rows, std::string());
    std::string running;
    for (std::size_t i = 0; i < rows; ++i) {
        if (s.alt_playlist_used[i])
            s.previous_names[i] = running;
        else
            running = s.row_names[i];
    }
    s.alt_parent_names.assign(rows, std::string());
    for (std::size_t i = 0; i < rows; ++i) {
        if (!s.alt_playlist_flags[i]) continue;
        auto it = s.channel_names.find(s.row_names[i]);
        if (it == s.channel_names.end() || it->second < 0 || static_cast<std::size_t>(it->second) >= s.track_mixes.size()) continue;
        s.alt_parent_names[i] = s.track_mixes[it->second].name;
        ++s.alt_playlists_matched;
    }
    if (s.progress) s.progress->report(2, 6, "tracks");

    auto timebase = [&](std::size_t i, const std::string& name) {
        auto it = s.track_tick_flags.find(s.track_order[i]);
        if (it != s.track_tick_flags.end()) s.track_timebase[name] = it->second == 1 ? 2 : 0;
    };
    auto unnamed = [&](std::size_t i, OutTrack& t) {
        if (s.row_names[i] != "?") return;
        t.unnamed_row = 1;
        t.previous_name = s.previous_names[i];
    };
    s.out_tracks.clear();
    for (std::size_t i = 0; i < rows;) {
        std::size_t j = i + 1;
        while (j < rows && s.row_names[j] == s.row_names[i]) ++j;
        const std::size_t run = j - i;
        const std::string& name = s.row_names[i];
        bool any_alt = false;
        for (std::size_t k = i; k < j; ++k) any_alt = any_alt || s.alt_playlist_flags[k];
        auto clips_of = [&](std::size_t k) -> std::vector<ClipItem>& { return s.track_clips[s.track_order[k]]; };
        if (run == 2 && !any_alt) {
            OutTrack t = s.track_rows[s.track_order[i]];
            t.key = name;
            t.default_pan = 0;
            unnamed(i, t);
            s.track_leg_run[name] = 2;
            timebase(i, name);
            t.clips = legs_paired(s, clips_of(i), clips_of(i + 1), s.stereo_items_merged);
            s.out_tracks.push_back(std::move(t));
            ++s.stereo_tracks_merged;
            i = j;
            continue;
        }
        if (run >= 3 && run <= 64 && !any_alt) {
            bool alike = true;
            for (std::size_t k = i + 1; k < j && alike; ++k) alike = same_clips(s, clips_of(i), clips_of(k));
            if (alike) {
                OutTrack t = s.track_rows[s.track_order[i]];
                t.key = name;
                t.default_pan = 0;
                unnamed(i, t);
                s.track_leg_run[name] = static_cast<int>(run);
                timebase(i, name);
                t.clips = clips_of(i);
                for (ClipItem& c : t.clips) c.pan = 0;
                s.out_tracks.push_back(std::move(t));
                ++s.surround_tracks_folded;
                s.surround_track_width[name] = static_cast<int>(run);
                i = j;
                continue;
            }
        }
        // An alternate playlist of a stereo track shows its two legs as rows of one name: one lane
        // (or one set-aside list) of the legs paired as on the track's own playlist.
        const bool alt_pair = run == 2 && s.alt_playlist_flags[i] && s.alt_playlist_flags[i + 1] && name != "?";
        for (std::size_t k = i; k < (alt_pair ? i + 1 : j); ++k) {
            const bool alt = s.alt_playlist_flags[k];
            if (alt && !o.keep_alt_takes) {
                std::uint32_t set_aside = 0;
                if (alt_pair)
                    s.alt_playlists_set_aside.push_back(legs_paired(s, clips_of(i), clips_of(i + 1), set_aside));
                else if (s.row_names[k] != "?")
                    s.alt_playlists_set_aside.push_back(clips_of(k));
                else
                    continue;
                const std::string& parent = s.alt_parent_names[k];
                s.alt_playlists_left_out.push_back(parent.empty() ? s.row_names[k] : s.row_names[k] + " (of " + parent + ")");
                continue;
            }
            OutTrack t = s.track_rows[s.track_order[k]];
            unnamed(k, t);
            if (!alt) {
                s.track_leg_run[name] = static_cast<int>(run);
                timebase(k, name);
                t.key = name;
            } else {
                t.key.clear();
                if (!s.alt_parent_names[k].empty()) {
                    t.lane_parent = s.alt_parent_names[k];
                    t.lane_name = name;
                    t.name = s.alt_parent_names[k] + " [lane: " + name + "]";
                } else {
                    t.name = name + " [alt playlist]";
                }
            }
            if (alt_pair) {
                t.clips = legs_paired(s, clips_of(i), clips_of(i + 1), s.stereo_items_merged);
                t.default_pan = 0;
                s.out_tracks.push_back(std::move(t));
                continue;
            }
            t.clips = clips_of(k);
            if (run == 2) {
                t.default_pan = k == i ? -1 : 1;
                t.name += k == i ? " [L]" : " [R]";
            }
            s.out_tracks.push_back(std::move(t));
        }
        i = j;
    }
}

void lane_rows_stage(Conversion& s) {
    std::vector<OutTrack>& rows = s.out_tracks;
    std::vector<bool> taken(rows.size(), false);
    std::vector<OutTrack> out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (taken[i] || !rows[i].lane_parent.empty()) continue;
        taken[i] = true;
        OutTrack parent = rows[i];
        if (!parent.key.empty())
            for (std::size_t j = 0; j < rows.size(); ++j) {
                if (taken[j] || rows[j].lane_parent.empty() || rows[j].lane_parent != parent.key) continue;
                parent.lanes.emplace_back(rows[j].lane_name, rows[j].clips);
                taken[j] = true;
                ++s.lanes_folded;
            }
        const std::string key = parent.key;
        out.push_back(std::move(parent));
        if (!key.empty())
            for (std::size_t j = 0; j < rows.size(); ++j) {
                if (taken[j] || rows[j].follower_parent != key) continue;
                taken[j] = true;
                out.push_back(rows[j]);
            }
    }
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!taken[i]) out.push_back(rows[i]);
    rows = std::move(out);
}

}  // namespace zud
