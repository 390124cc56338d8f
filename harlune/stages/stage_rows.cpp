#include "harlune/stages/stage_rows.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace zud {

namespace {

void sort_by_position(std::vector<ClipItem>& clips) {
    std::stable_sort(clips.begin(), clips.end(), [](const ClipItem& a, const ClipItem& b) { return a.position < b.position; });
}

bool same_clips(const std::vector<ClipItem>& a, const std::vector<ClipItem>& b) {
    if (a.size() != b.size() || a.empty()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (a[k].file_name != b[k].file_name || std::fabs(a[k].position - b[k].position) > 1e-9 ||
            std::fabs(a[k].length - b[k].length) > 1e-9)
            return false;
    return true;
}

}  // namespace

void track_rows_out_stage(ConversionState& s, const Options& o) {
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
            t.clips.clear();
            for (ClipItem c : clips_of(i)) {
                c.pan = -1;
                t.clips.push_back(std::move(c));
            }
            for (ClipItem c : clips_of(i + 1)) {
                c.pan = 1;
                t.clips.push_back(std::move(c));
            }
            sort_by_position(t.clips);
            s.out_tracks.push_back(std::move(t));
            ++s.stereo_tracks_merged;
            i = j;
            continue;
        }
        if (run >= 3 && run <= 64 && !any_alt) {
            bool alike = true;
            for (std::size_t k = i + 1; k < j && alike; ++k) alike = same_clips(clips_of(i), clips_of(k));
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
        for (std::size_t k = i; k < j; ++k) {
            const bool alt = s.alt_playlist_flags[k];
            if (alt && !o.keep_alt_takes) {
                if (s.row_names[k] != "?") s.alt_playlists_set_aside.push_back(clips_of(k));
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

void lane_rows_stage(ConversionState& s) {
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
