#include "harlune/stages/stage_clipedits.hpp"

#include <algorithm>
#include <cmath>

#include "common/files.hpp"
#include "common/text.hpp"
#include "harlune/plugins/avid_params.hpp"
#include "harlune/session/clipeffects.hpp"
#include "harlune/stages/stage_clips.hpp"

namespace zud {

namespace {

void sort_by_position(std::vector<ClipItem>& clips) {
    std::stable_sort(clips.begin(), clips.end(), [](const ClipItem& a, const ClipItem& b) { return a.position < b.position; });
}

double seconds_per_tick(const Conversion& s) { return s.ticks_per_minute > 0 ? 60 / s.ticks_per_minute : 0; }

StretchItem stretch_item(const ClipItem& c) { return StretchItem{c.position, c.length, c.source_offset, c.name, c.warped_length}; }

double stretch(const Conversion& s, const ClipItem& c, double delta) {
    return clip_stretch(s.tempo, stretch_item(c), s.warp_maps, s.warp_origins, s.warp_sample_based, delta, seconds_per_tick(s), s.session_rate);
}

// A crossfade side is never drawn: it counts as approximated when REAPER has no exact shape.
void count_undrawn(FadeTallies& t, double error) {
    if (error <= 0) return;
    ++t.fades_approximated;
    if (error >= 99)
        ++t.fades_step_presets;
    else if (error > t.fades_max_error)
        t.fades_max_error = error;
}

const ClipEffectDefault* clip_effect_default(const std::string& name) {
    for (const ClipEffectDefault& d : clip_effect_defaults())
        if (name == d.name) return &d;
    return nullptr;
}

constexpr const char* MELODYNE_CHUNK = "com.celemony.ara.chunk.13";

}  // namespace

void clip_choice_stage(Conversion& s) {
    for (auto& [t, placed] : s.placed_clips) {
        std::vector<ClipItem> clips = placed;
        // Equal starts keep the order of the placement stage, so a conversion is repeatable.
        sort_by_position(clips);
        std::vector<ClipItem>& out = s.track_clips[t];
        out.clear();
        const bool ordered =
            !clips.empty() && std::all_of(clips.begin(), clips.end(), [](const ClipItem& c) { return c.placement_index >= 0; });
        if (ordered) {
            out = std::move(clips);
            s.placement_order_tracks.insert(t);
            continue;
        }
        std::map<long long, std::vector<std::size_t>> groups;
        for (std::size_t k = 0; k < clips.size(); ++k) groups[static_cast<long long>(clips[k].position * 1000)].push_back(k);
        for (auto it = groups.begin(); it != groups.end(); ++it) {
            auto next = std::next(it);
            const double gap = next == groups.end() ? 1e12 : static_cast<double>(next->first - it->first) / 1000;
            const double limit = gap + 0.01;
            std::size_t holder = it->second.front();
            for (std::size_t q = 1; q < it->second.size(); ++q) {
                const std::size_t cand = it->second[q];
                const double a = clips[cand].length, b = clips[holder].length;
                if (a <= limit && b > limit)
                    holder = cand;
                else if (a > b && ((a <= limit) == (b <= limit)))
                    holder = cand;
            }
            out.push_back(clips[holder]);
        }
        sort_by_position(out);
    }
}

void fades_stage(Conversion& s) {
    const double rate = s.session_rate;
    for (std::size_t i = 0; i < s.track_order.size(); ++i) {
        if (i >= s.track_playlist.size() || s.track_playlist[i] >= s.playlists.size()) continue;
        const PlaylistClips& p = s.playlists[s.track_playlist[i]];
        const std::uint16_t t = s.track_order[i];
        std::vector<ClipItem>& clips = s.track_clips[t];
        const bool ticks = s.track_tick_flags.count(t) && s.track_tick_flags.at(t) == 1;
        for (std::size_t j = 0; j < p.clips.size(); ++j) {
            if (j >= p.is_fade.size() || p.is_fade[j] == 0) continue;
            const std::uint32_t n = p.clips[j];
            const bool left_out = s.options.no_fades;
            const std::vector<FadeRecord>& records = left_out ? s.fade_records_left_out : s.fade_records;
            if (n >= records.size() || records[n].kind == 0) {
                ++s.fades_unread;
                continue;
            }
            const FadeRecord& r = records[n];
            const std::uint32_t pos = static_cast<std::uint32_t>(p.positions[j]);
            double h;
            if (ticks) {
                const std::uint64_t tk = pos >= static_cast<std::uint32_t>(TICK_ORIGIN_LOW) ? pos - static_cast<std::uint64_t>(TICK_ORIGIN_LOW)
                                                                                          : pos + 727379968ULL;
                h = tick_seconds(s, static_cast<double>(tk));
            } else {
                h = pos / rate;
            }
            if (clips.empty()) {
                ++s.fades_unplaced;
                continue;
            }
            ClipItem *left = nullptr, *right = nullptr;
            {
                ClipItem *by_index = nullptr, *by_dist = nullptr;
                double best = 1e300;
                for (ClipItem& c : clips) {
                    const double dist = std::fabs(c.position + c.effective_length() - h);
                    if (!(dist < 0.005)) continue;
                    if (c.placement_index >= 0 && static_cast<std::size_t>(c.placement_index) < j) {
                        if (!by_index || c.placement_index > by_index->placement_index) by_index = &c;
                    } else if (!by_index && dist < best) {
                        best = dist;
                        by_dist = &c;
                    }
                }
                left = by_index ? by_index : by_dist;
            }
            {
                ClipItem *by_index = nullptr, *by_dist = nullptr;
                double best = 1e300;
                for (ClipItem& c : clips) {
                    const double dist = std::fabs(c.position - h);
                    if (!(dist < 0.005)) continue;
                    if (c.placement_index >= 0 && static_cast<std::size_t>(c.placement_index) > j) {
                        if (!by_index || c.placement_index < by_index->placement_index) by_index = &c;
                    } else if (!by_index && dist < best) {
                        best = dist;
                        by_dist = &c;
                    }
                }
                right = by_index ? by_index : by_dist;
            }
            const double len = r.length / rate;
            if (left_out) {
                // Left out as asked: marked on the clip edges it sits on, counted as written.
                if (r.kind == 3 && right)
                    right->fades_left_out |= 1;
                else if (r.kind == 2 && left)
                    left->fades_left_out |= 2;
                else if (r.kind == 1 && left && right)
                    left->fades_left_out |= 4;
                else
                    ++s.fades_unplaced;
                continue;
            }
            if (r.kind == 3 && right) {
                double curve = 0;
                right->fade_in_shape = fade_shape(s.fades, r, FADE_IN_SIDE, &curve);
                right->fade_in = len;
                right->fade_in_curve = curve;
                note_fade_side(s.fades, s.options.plain_fades, *right, FADE_IN_SIDE, r, len);
            } else if (r.kind == 2 && left) {
                double curve = 0;
                left->fade_out_shape = fade_shape(s.fades, r, FADE_OUT_SIDE, &curve);
                left->fade_out = len;
                left->fade_out_curve = curve;
                note_fade_side(s.fades, s.options.plain_fades, *left, FADE_OUT_SIDE, r, len);
            } else if (r.kind == 1 && left && right) {
                ClipItem& L = *left;
                ClipItem& R = *right;
                const double pre = r.cut / rate, post = len - pre;
                double curve_in = 0, curve_out = 0;
                const double shape_in = fade_shape(s.fades, r, FADE_IN_SIDE, &curve_in);
                const double error_in = s.fades.fade_error;
                const double shape_out = fade_shape(s.fades, r, FADE_OUT_SIDE, &curve_out);
                const double error_out = s.fades.fade_error;
                const double d = h - (L.position + L.effective_length());
                const double extension = std::fabs(d) * rate >= 0.5 && d + post > 0 ? d + post : post;
                double head = pre;
                const double w = R.position - h;
                if (std::fabs(w) * rate >= 0.5 && w + pre >= 0 && R.position >= w + pre && stretch(s, R, -(w + pre)) <= R.source_offset)
                    head = w + pre;
                const double e_left = stretch(s, L, extension);
                const double s_right = stretch(s, R, -head);
                R.fade_in_shape = shape_in;
                R.fade_in_curve = curve_in;
                L.fade_out_shape = shape_out;
                L.fade_out_curve = curve_out;
                // Within half a sample: a stretched clip's head, worked out through its warp, may
                // differ from the offset it ends at by a rounding.
                const double half = 0.5 / rate;
                if (R.source_offset + half >= s_right && head <= R.position) {
                    L.length += e_left;
                    R.source_offset = std::max(0.0, R.source_offset - s_right);
                    R.position -= head;
                    R.length += s_right;
                    if (L.warped_length > 0) L.warped_length += extension;
                    if (R.warped_length > 0) R.warped_length += head;
                    L.fade_out = len;
                    R.fade_in = len;
                } else {
                    L.fade_out = pre > 0 ? pre : len;
                    R.fade_in = post > 0 ? post : len;
                }
                // Both sides stay REAPER fades: a side drawn into its item's envelope leaves a project
                // whose overlap has a fade on one item only, and read back that crossfade gets its
                // missing side made again from the other and fades the item twice.
                L.fade_out_marked = 0;
                R.fade_in_marked = 0;
                count_undrawn(s.fades, error_in);
                count_undrawn(s.fades, error_out);
                L.crossfaded = 1;
                R.crossfade_in = 1;
            } else {
                ++s.fades_unplaced;
            }
        }
        sort_by_position(clips);
    }
}

void clip_gain_stage(Conversion& s) {
    const BytesView data = s.session_bytes;
    std::map<std::string, double> gains;
    std::map<std::string, GainPoints> lines;
    find_clip_gains(data, gains);
    find_clip_gain_lines(data, lines, &s.clip_gain_count_mismatch);
    std::map<std::string, std::vector<ClipEffectParam>> effects;
    find_clip_effects(data, effects);
    std::map<std::string, std::int32_t> ara_clips;
    find_ara_items(data, s.ara_documents, ara_clips);
    for (auto& [t, clips] : s.track_clips) {
        for (ClipItem& c : clips) {
            if (auto g = gains.find(c.name); g != gains.end()) {
                c.gain = g->second;
                c.gain_set = 1;
                if (auto l = lines.find(c.name); l != lines.end()) c.gain_line = l->second;
            }
            if (!c.group_name.empty()) {
                if (auto g = gains.find(c.group_name); g != gains.end() && g->second != 0) {
                    if (c.gain_set != 1) {
                        c.gain_set = 1;
                        c.gain = 0;
                    }
                    c.gain += g->second;
                    ++s.group_gain_clips;
                }
                if (lines.count(c.group_name)) {
                    ++s.group_gain_lines_dropped;
                    s.group_gain_line_names.insert(c.group_name);
                }
            }
            if (auto e = effects.find(c.name); e != effects.end()) {
                bool differs = false;
                for (const ClipEffectParam& v : e->second) {
                    if (const ClipEffectDefault* d = clip_effect_default(v.name)) {
                        if (std::fabs(v.value - d->value) < 0.0001) continue;
                        if (v.name == "Phase Switch In/Out") {
                            if (v.value >= 0.5) {
                                c.phase_inverted = 1;
                                ++s.clips_polarity_flipped;
                            }
                        } else {
                            differs = true;
                        }
                    } else if (v.name == "Process Order" && std::fabs(v.value) >= 0.0001) {
                        differs = true;
                    }
                }
                if (differs) c.clip_effects = e->second;
            }
            if (auto a = ara_clips.find(c.name); a != ara_clips.end()) {
                c.ara_item = a->second;
                s.ara_item_by_clip[c.name] = a->second;
            }
        }
    }
    s.ara_document_read.assign(s.ara_documents.size(), false);
}

void melodyne_documents_stage(Conversion& s, const Options& o) {
    if (o.no_ara) return;
    const std::size_t cut = o.session.find_last_of("/\\");
    const std::string folder = cut == std::string::npos ? std::string() : o.session.substr(0, cut + 1);
    for (std::size_t k = 0; k < s.ara_documents.size(); ++k) {
        const AraItem& doc = s.ara_documents[k];
        const std::string name = doc.plugin.empty() ? std::string("Melodyne") : doc.plugin;
        if (doc.archive_kind != MELODYNE_CHUNK) {
            s.ara_problems.push_back(name + ": not Melodyne");
            continue;
        }
        bool failed = false;
        for (const std::string* each : {&doc.third_file(), &doc.first_file(), &doc.second_file()}) {
            const std::string& file = *each;
            std::string error;
            const std::string path = file.empty() ? std::string() : ara_document_path(folder, doc.plugin, file, error);
            if (!error.empty()) {
                s.ara_problems.push_back(error);
                failed = true;
                break;
            }
            if (!path.empty() && s.ara_archives.count(path)) continue;
            Bytes bytes;
            bool opened = false;
            if (!path.empty()) {
                try {
                    bytes = common::read_file(path);
                    opened = true;
                } catch (const std::exception&) {
                    opened = false;
                }
            }
            if (!opened) {
                s.ara_problems.push_back((file.empty() ? std::string("the document file") : file) +
                                         ": not found beside the session (ARA Data/" + name + ")");
                failed = true;
                break;
            }
            Bytes unpacked;
            ara::Archive archive;
            if (!unpack_ara_blob(bytes, unpacked) || !split_ara_archive(archive, unpacked)) {
                s.ara_problems.push_back(file + ": not a Melodyne archive this converter reads");
                failed = true;
                break;
            }
            s.ara_archives[path] = std::move(archive);
        }
        s.ara_document_read[k] = !failed;
    }
}

void warped_length_stage(Conversion& s) {
    find_warp_maps(s.session_bytes, s.warp_maps, &s.warp_origins, &s.warp_sample_based);
    const double spt = seconds_per_tick(s);
    for (auto& [t, clips] : s.track_clips)
        for (ClipItem& c : clips) {
            auto m = s.warp_maps.find(c.name);
            if (m == s.warp_maps.end()) continue;
            auto o = s.warp_origins.find(c.name);
            const WarpSpan w = warp_segment(s.tempo, m->second, s.warp_sample_based.count(c.name) > 0, o == s.warp_origins.end() ? -1 : o->second,
                                            c.source_offset, c.length, spt, s.session_rate, c.position);
            if (w.ok) c.warped_length = w.stretched;
        }
}

void stretch_markers_stage(Conversion& s) {
    const double r = s.session_rate;
    const double spt = seconds_per_tick(s);
    const auto& events = s.tables.tempo_events;
    for (auto& [t, clips] : s.track_clips)
        for (ClipItem& c : clips) {
            auto m = s.warp_maps.find(c.name);
            if (m == s.warp_maps.end() || m->second.size() < 2 || !(c.length > 0)) continue;
            const PointList& pts = m->second;
            const bool by_samples = s.warp_sample_based.count(c.name) > 0;
            const double y0 = pts.front().second, yn = pts.back().second;
            auto o = s.warp_origins.find(c.name);
            const double origin = o != s.warp_origins.end() ? o->second : pts.front().first * spt * r;
            const double S = c.source_offset * r;
            double base, d;
            if (S - origin + c.length * r >= y0 + 1 && S - origin <= yn - 1) {
                base = origin;
                d = S - origin;
            } else {
                base = S;
                d = y0;
            }
            const double E = d + c.length * r;
            if (E <= y0 + 1 || d >= yn - 1 || E - d < 1) {
                ++s.warp_unsliced;
                continue;
            }
            if (!(pts.front().first < pts.back().first)) continue;
            const double a = warp_map_at(pts, d), b = warp_map_at(pts, E);
            const double tl = by_samples ? (b - a) / r : ticks_to_seconds_from(s.tempo, c.position, b - a);
            if (!(tl > 0) || tl / c.length < 0.05 || tl / c.length > 20) {
                ++s.warp_unsliced;
                continue;
            }
            if (std::fabs(tl - c.length) * r >= 0.5) {
                const double q = tl / c.length;
                if (q > 0.999 && q < 1.001) ++s.stretch_tiny;
                c.play_rate = c.length / tl;
                c.length = tl;
                c.stretched = 1;
                ++s.stretched_from_session;
            }
            PointList markers{{0, (base + d) / r}};
            for (const auto& [x, y] : pts) {
                if (!(y > d + 1 && y < E - 1)) continue;
                const double ms = by_samples ? (x - a) / r : ticks_to_seconds_from(s.tempo, c.position, x - a);
                if (ms > 0 && ms < tl) markers.emplace_back(ms, (y + base) / r);
            }
            if (!by_samples && events.size() >= 2) {
                const double t0 = seconds_to_ticks(s.tempo, c.position);
                bool added = false;
                for (std::size_t k = 1; k < events.size(); ++k) {
                    if (events[k].bpm == events[k - 1].bpm) continue;
                    const double kk = events[k].position - t0;
                    if (!(kk > 0 && kk < b - a)) continue;
                    const double sec = ticks_to_seconds_from(s.tempo, c.position, kk);
                    const double y = warp_map_inverse(pts, kk + a);
                    if (!(sec > 1 / r && sec < tl - 1 / r)) continue;
                    bool near = false;
                    for (const auto& mk : markers) near = near || std::fabs(mk.first - sec) < 1 / r;
                    if (near) continue;
                    markers.emplace_back(sec, (y + base) / r);
                    added = true;
                }
                if (added) {
                    std::stable_sort(markers.begin(), markers.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
                    ++s.stretch_across_tempo;
                }
            }
            markers.emplace_back(tl, (base + E) / r);
            if (markers.size() >= 3) {
                c.stretch_markers = std::move(markers);
                ++s.warp_clips;
                if (y0 + 1 < d || E < yn - 1) ++s.warp_trim_clips;
            }
        }
}

void clip_pitch_stage(Conversion& s) {
    std::map<std::string, double> transposes;
    find_clip_transpose(s.session_bytes, transposes);
    std::uint32_t n = 0;
    for (auto& [t, clips] : s.track_clips)
        for (ClipItem& c : clips)
            if (auto it = transposes.find(c.name); it != transposes.end()) {
                c.pitch = it->second;
                ++n;
            }
    s.clips_pitch_shifted = n;
}

void placement_copy_stage(Conversion& s) {
    for (auto& [t, clips] : s.track_clips)
        for (ClipItem& c : clips) {
            c.placed_source_offset = c.source_offset;
            c.placed_length = c.length;
            c.placed_position = c.position;
        }
}

void common_rate_stage(Conversion& s, const Options& o) {
    if (o.no_stretch) return;
    for (auto& [t, clips] : s.track_clips) {
        std::vector<double> ratios;
        for (std::size_t i = 0; i + 1 < clips.size(); ++i) {
            if (clips[i].crossfaded || clips[i].stretched) continue;
            const double g = clips[i + 1].position - clips[i].position;
            if (!(g > 0.05)) continue;
            const double q = clips[i].length / g;
            if (q > 0.8 && q < 1.25) ratios.push_back(q);
        }
        if (ratios.size() < 3) continue;
        std::sort(ratios.begin(), ratios.end());
        const std::size_t n = ratios.size();
        const double median = ratios[n / 2];
        std::size_t close = 0;
        for (double q : ratios) close += std::fabs(q - median) <= 0.005 ? 1 : 0;
        if (close < 3 || 5 * close < 3 * n || !(std::fabs(median - 1) > 0.002)) continue;
        bool changed = false;
        for (ClipItem& c : clips) {
            // A clip whose own map gave its length on the timeline plays as that map says (a
            // pitch alone holds a map of 1:1): the spacing of the clips around it is no stretch.
            if (c.stretched || c.warped_length > 0 || !s.warp_maps.count(c.name)) continue;
            c.length /= median;
            c.play_rate = median;
            ++s.stretched_other;
            changed = true;
        }
        if (changed) s.common_rate_tracks.emplace_back(s.track_rows[t].name, median);
    }
}

void loop_passes_stage(Conversion& s) {
    std::vector<ClipLoop> loops;
    find_clip_loops(s.session_bytes, loops);
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::size_t> index;
    for (std::size_t k = 0; k < loops.size(); ++k)
        index[{static_cast<std::uint32_t>(loops[k].clip), static_cast<std::uint32_t>(loops[k].position)}] = k;
    std::set<std::size_t> used;
    const double pr = static_cast<double>(s.project_rate);
    for (auto& [t, clips] : s.track_clips) {
        const std::string& track = s.track_rows[t].name;
        std::vector<ClipItem> passes;
        for (const ClipItem& c : clips) {
            auto it = index.find({c.clip, static_cast<std::uint32_t>(static_cast<std::uint64_t>(c.placement_position))});
            if (it == index.end()) continue;
            used.insert(it->second);
            const ClipLoop& r = loops[it->second];
            const std::string prefix = "\n      " + track + ": \"" + c.name + "\"";
            const bool full = r.full_loop != 0;
            const std::uint32_t count = static_cast<std::uint32_t>(r.loop_word);
            if (r.loop_byte == 1 && full) {
                s.loop_length_records.push_back({t, static_cast<std::int32_t>(c.clip), c.placement_position, static_cast<double>(r.loop_a) / pr});
                continue;
            }
            const bool shape_ok = full && r.loop_byte == 2 && r.preceding == 0x1050 && count >= 2 && count <= 10000;
            const bool clip_ok = c.play_rate == 1.0 && !c.crossfaded && c.ara_item < 0 && c.length > 0.001;
            if (shape_ok && clip_ok) {
                const std::int64_t step = static_cast<std::int64_t>(c.length * pr + 0.5);
                for (std::uint32_t k = 1; k < count; ++k) {
                    ClipItem pass = c;
                    pass.position = c.position + k * c.length;
                    pass.placement_position = c.placement_position + static_cast<std::int64_t>(k) * step;
                    passes.push_back(std::move(pass));
                }
                ++s.loop_clips;
                s.loop_passes += count;
                if (c.fade_in > 0 || c.fade_out > 0) ++s.loop_fade_clips;
                continue;
            }
            const char* reason = !full                        ? "a loop record of an unknown shape"
                                 : r.preceding != 0x1050      ? "not an audio clip"
                                 : r.loop_byte != 2           ? "an unknown loop mode"
                                 : count < 2 || count > 10000 ? "an unreadable loop count"
                                 : c.ara_item >= 0            ? "Melodyne on a looped clip"
                                                              : "stretched or crossfaded";
            s.loops_not_written_text += prefix + common::cfmt(" at %.2f s (%s)", c.position, reason);
            ++s.loops_not_written;
        }
        if (!passes.empty()) {
            for (ClipItem& p : passes) clips.push_back(std::move(p));
            sort_by_position(clips);
        }
    }
    for (std::size_t k = 0; k < loops.size(); ++k) {
        if (used.count(k) || loops[k].preceding == 0x1050) continue;
        s.loops_not_written_text += common::cfmt("\n      a %s placement at sample %u (not an audio clip)",
                                                 loops[k].preceding == 0x1056 ? "MIDI" : "non-audio", static_cast<unsigned>(loops[k].position));
        ++s.loops_not_written;
    }
}

void loop_length_stage(Conversion& s) {
    for (const auto& rec : s.loop_length_records) {
        auto& clips = s.track_clips[rec.track];
        auto it = std::find_if(clips.begin(), clips.end(), [&](const ClipItem& c) {
            return static_cast<std::int32_t>(c.clip) == rec.clip && c.placement_position == rec.placement_position;
        });
        if (it == clips.end()) continue;
        ClipItem& c = *it;
        const double L = rec.length, N = c.length;
        if (L > 0.001 && N - 0.001 > L) {
            c.length = L;
            points_until(c.stretch_markers, L);
            c.fade_out = std::min(c.fade_out, L);
            c.fade_in = std::min(c.fade_in, L);
            c.whole_file = 0;
            ++s.loop_length_clips;
        } else if (std::fabs(L - N) > 0.001) {
            s.loops_not_written_text += "\n      " + s.track_rows[rec.track].name + ": \"" + c.name + "\"" +
                                        common::cfmt(" at %.2f s: Pro Tools' loop is %.2f s long, written %.2f s", c.position, L, N);
            ++s.loops_not_written;
        }
    }
}

void head_cut(Conversion& s, ClipItem& c, double x) {
    const double pr = static_cast<double>(s.project_rate);
    const double v = points_from(c.stretch_markers, x);
    double shift = v - c.source_offset;
    if (v < 0 || shift < 0) shift = x * c.play_rate;
    c.position += x;
    c.length -= x;
    c.source_offset += shift;
    const double samples = std::floor(static_cast<double>(c.source_offset_samples) + shift * pr + 0.5);
    c.source_offset_samples = samples > 0 ? static_cast<std::uint32_t>(std::min(samples, 4294967295.0)) : 0;
    c.fade_in = c.fade_in > x ? c.fade_in - x : 0;
    c.fade_out = std::min(c.fade_out, c.length);
    if (c.snap_offset > 0) c.snap_offset = c.snap_offset > x ? c.snap_offset - x : 0;
    c.whole_file = 0;
    ++s.clip_heads_cut;
}

void tail_cut(ClipItem& c, double y) {
    c.length = y;
    points_until(c.stretch_markers, y);
    c.fade_out = std::min(c.fade_out, y);
    c.fade_in = std::min(c.fade_in, y);
}

void overlaps_stage(Conversion& s) {
    const double pr = s.project_rate > 0 ? static_cast<double>(s.project_rate) : 48000;
    const double h = 0.5 / pr;
    for (auto& [t, clips] : s.track_clips) {
        if (s.placement_order_tracks.count(t)) {
            std::vector<ClipItem*> order;
            for (ClipItem& c : clips) order.push_back(&c);
            std::stable_sort(order.begin(), order.end(), [](const ClipItem* a, const ClipItem* b) {
                return a->placement_index != b->placement_index ? a->placement_index < b->placement_index : a->position < b->position;
            });
            double covered = -1e18;
            for (std::size_t k = 0; k < order.size(); ++k) {
                ClipItem& c = *order[k];
                if (covered > c.position + h) {
                    const double x = covered - c.position;
                    if (x >= c.length - h) {
                        c.muted = 1;
                        ++s.clips_covered_muted;
                        covered = std::max(covered, c.position + c.length);
                        continue;
                    }
                    head_cut(s, c, x);
                }
                const double end = c.position + c.length;
                if (k + 1 == order.size()) {
                    covered = end;
                    continue;
                }
                const ClipItem& n = *order[k + 1];
                if (c.crossfaded) {
                    covered = std::min(n.position, end);
                } else if (end > n.position + h && !c.fade_out_follows) {
                    const double d = n.position - c.position;
                    if (d < h) {
                        c.muted = 1;
                        tail_cut(c, 1 / pr);
                        ++s.clips_covered_muted;
                    } else {
                        tail_cut(c, d);
                        if (n.muted && !c.muted) ++s.clip_tails_silenced;
                        covered = n.position;
                    }
                } else {
                    covered = end;
                }
            }
            sort_by_position(clips);
            continue;
        }
        for (std::size_t k = 0; k + 1 < clips.size(); ++k) {
            ClipItem& p = clips[k];
            ClipItem& q = clips[k + 1];
            if (p.crossfaded || (q.muted && !p.muted && p.mark1)) continue;
            const double g = q.position - p.position;
            if (g <= 0.05 || p.length <= g) continue;
            if (q.muted) {
                if (!p.muted) ++s.clip_tails_silenced;
                tail_cut(p, g);
                continue;
            }
            const double o = p.position + p.length - q.position;
            if (!q.mark2 && p.mark1 && o > 0.001) {
                const double room = k + 2 < clips.size() ? clips[k + 2].position - q.position : q.length;
                if (o >= q.length - 0.001 || o >= room - 0.001) {
                    q.muted = 1;
                    ++s.clips_covered_muted;
                } else {
                    head_cut(s, q, o);
                }
                continue;
            }
            tail_cut(p, g);
        }
    }
}

}  // namespace zud
