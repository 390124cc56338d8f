// The project head, the tempo envelope, the markers and regions, and the master.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "harlune/stages/media.hpp"
#include "harlune/rpp/rpp_colors.hpp"
#include "harlune/rpp/rpp_envelope.hpp"
#include "harlune/rpp/rpp_lines.hpp"
#include "harlune/rpp/rpp_project.hpp"
#include "harlune/rpp/rpp_scans.hpp"
#include "harlune/stages/stage_clips.hpp"
#include "harlune/stages/stage_rows.hpp"

namespace zud {

namespace {

// The first block whose content type is ct with a size of at least min_size; its start, or
// npos. The scan stops 10 bytes before the end.
std::size_t first_record(BytesView d, std::uint16_t ct, std::uint32_t min_size) {
    if (d.size() < 10) return std::string::npos;
    for (std::size_t p = 0; p + 10 < d.size(); ++p)
        if (static_cast<std::uint8_t>(d[p]) == 0x5a && rd::u16(d, p + 7) == ct && rd::u32(d, p + 3) >= min_size && !rd::head_block(d, p))
            return p;
    return std::string::npos;
}

struct FrameRow {
    int full, base, mult;
    const char* label;
    const char* long_label;
    const char* ndf_label;
};

constexpr FrameRow FRAME_RATES[19] = {
    {9, 9, 1, "23.976", "23.976 fps", nullptr},      {1, 1, 1, "24", "24 fps", nullptr},
    {2, 2, 1, "25", "25 fps", nullptr},              {3, 3, 1, "29.97", "29.97 fps", nullptr},
    {5, 5, 1, "29.97 drop", "29.97 fps drop frame", nullptr},
    {7, 7, 1, "30", "30 fps", nullptr},              {8, 8, 1, "30 drop", "30 fps drop frame", "30"},
    {15, 9, 2, "47.952", "47.952 fps", nullptr},     {16, 1, 2, "48", "48 fps", nullptr},
    {10, 2, 2, "50", "50 fps", nullptr},             {11, 3, 2, "59.94", "59.94 fps", nullptr},
    {12, 5, 2, "59.94 drop", "59.94 fps drop frame", "59.94"},
    {13, 7, 2, "60", "60 fps", nullptr},             {14, 8, 2, "60 drop", "60 fps drop frame", "60"},
    {17, 2, 4, "100", "100 fps", nullptr},           {18, 3, 4, "119.88", "119.88 fps", nullptr},
    {19, 5, 4, "119.88 drop", "119.88 fps drop frame", "119.88"},
    {20, 7, 4, "120", "120 fps", nullptr},           {21, 8, 4, "120 drop", "120 fps drop frame", "120"},
};

void write_timecode(Conversion& s, RppOut& out) {
    ProjectState& ps = s.project;
    const BytesView d = s.session_bytes;
    int base = -1;
    std::uint32_t S = 0;
    if (std::size_t p = first_record(d, 0x204d, 22); p != std::string::npos) {
        base = rd::u8(d, p + 9);
        S = rd::u32(d, p + 18);
    }
    int F = 30, D = 0, B = 0;
    double R = 30;
    const char* label = "30";
    switch (base) {
        case 1: F = 24; R = 24; label = "24"; break;
        case 2: F = 25; R = 25; label = "25"; break;
        case 3: D = 2; B = 2; R = 30000.0 / 1001; label = "29.97"; break;
        case 5: D = 1; B = 2; R = 30000.0 / 1001; label = "29.97 drop"; break;
        case 8: label = "30 drop"; ps.tc_30_drop = true; break;
        case 9: F = 24; D = 2; B = 2; R = 24000.0 / 1001; label = "23.976"; break;
        default: break;
    }
    std::int64_t full = -1;
    std::uint32_t T = 0;
    const bool have_full = find_tc_full(d, &full, &T);
    const FrameRow* row = nullptr;
    for (const FrameRow& r : FRAME_RATES) {
        if (r.base != base) continue;
        if (!have_full ? r.mult == 1 : r.full == full && T / static_cast<std::uint32_t>(r.mult) == S) {
            row = &r;
            break;
        }
    }
    double offset = S / R;
    s.tc_label = label;
    ps.tc_start_frames = S;
    ps.tc_long_label.reset();
    ps.tc_ndf_label.reset();
    if (row && row->mult == 1) {
        ps.tc_long_label = row->long_label;
        if (row->ndf_label) ps.tc_ndf_label = row->ndf_label;
    } else if (row) {
        F *= row->mult;
        D = B;
        s.tc_label = row->label;
        ps.tc_long_label = row->long_label;
        if (row->ndf_label) ps.tc_ndf_label = row->ndf_label;
        ps.tc_start_frames = T;
        offset = T / (row->mult * R);
    }
    ps.tc_offset_seconds = offset;
    s.tc_frames = F;
    ps.tc_is_drop = base == 5 || base == 8;
    if (D != 0 || F != 30 || S != 0) {
        out.print("  PROJOFFS %.10f 0 0\n", offset);
        out.print("  TIMEMODE 1 5 -1 %d %d 0 -1 0\n", F, D);
        ps.timemode_written = true;
    }
}

void find_audible_click(Conversion& s) {
    ProjectState& ps = s.project;
    if (s.click_state != 1 || !s.inserts_by_track) return;
    for (const auto& [track, inserts] : *s.inserts_by_track) {
        bool clicks = false;
        for (const InsertRecord* in : inserts)
            if (in->plugin_name.compare(0, 8, "Digiclik") == 0 && !in->bypassed && !in->inactive) clicks = true;
        if (!clicks) continue;
        bool muted = false;
        for (const TrackMix& m : s.track_mixes)
            if (m.matched && m.name == track) {
                muted = mix_muted(m);
                break;
            }
        const OutTrack* found = nullptr;
        for (const OutTrack& t : s.out_tracks)
            if (t.key == track && t.name.find("[alt takes]") == std::string::npos) {
                found = &t;
                break;
            }
        if (found && (found->inactive || found->muted)) muted = true;
        if (found && !muted) ps.audible_click_track = track;
        return;
    }
}

}  // namespace

void write_project_head(Conversion& s, const Options& o, RppOut& out) {
    ProjectState& ps = s.project;
    const BytesView d = s.session_bytes;
    out.print("<REAPER_PROJECT 0.1 \"7.0\" 0\n");
    write_notes(s, out);
    out.print("  RIPPLE 0\n  GROUPOVERRIDE 0 0 0\n  AUTOXFADE 1\n");
    std::vector<MeterEvent> meters;
    find_meter_map(d, meters);
    if (!meters.empty()) {
        ps.meter_num = meters.front().numerator;
        ps.meter_den = meters.front().denominator;
    }
    s.pan_law_code = find_pan_depth(d);
    BbtTriple nudge, grid;
    bool found = false;
    find_bbt_origin(d, nudge, grid, found);
    if (found) {
        const double qn = static_cast<double>(grid.bar) * ps.meter_num * 4 / ps.meter_den +
                          static_cast<double>(grid.beat) * 4 / ps.meter_den + static_cast<double>(grid.ticks) / 960;
        if (qn > 0 && qn < 1000) {
            ps.edit_grid_set = true;
            ps.edit_grid_qn = qn;
        }
        ps.nudge_bbt = {nudge.bar, nudge.beat, nudge.ticks};
    }
    out.print("  SAMPLERATE %lld 0 0\n", static_cast<long long>(s.session_rate_hz));
    find_audible_click(s);
    out.print("  TEMPO %g %d %d\n", s.session_tempo, ps.meter_num, ps.meter_den);
    out.print("  PLAYRATE 1 0 0.25 4\n");
    write_timecode(s, out);
    int float_flag = 0;
    s.bit_depth = find_bit_depth(d, float_flag);
    ps.bit_depth_float = float_flag;
    int file_type = 0;
    if (std::size_t p = first_record(d, 0x1028, 4); p != std::string::npos) file_type = rd::u8(d, p + 9);
    ps.session_is_aiff = file_type == 4;
    if (s.bit_depth == 16 || s.bit_depth == 24 || s.bit_depth == 32) {
        ps.record_bit_depth = s.bit_depth;
        ps.record_float32 = s.bit_depth == 32 && float_flag != 0;
    }
    if (file_type == 3 || file_type == 4) ps.session_file_type = file_type;
    if (s.bit_depth == 24 || (s.bit_depth != 16 && s.bit_depth != 32) || file_type == 4) {
        out.print("  <RECORD_CFG\n  >\n");
    } else {
        const char cfg[7] = {'e', 'v', 'a', 'w', static_cast<char>(s.bit_depth), 0, 1};
        out.print("  <RECORD_CFG\n    %s\n  >\n", base64_encode(std::string_view(cfg, 7)).c_str());
        ps.record_cfg_written = true;
    }
    out.print("  <APPLYFX_CFG\n  >\n  RENDER_FILE \"\"\n");
    (void)o;
}

void write_tempo_envelope(Conversion& s, const Options& o, RppOut& out) {
    ProjectState& ps = s.project;
    const std::vector<TempoPoint>& ev = s.tables.tempo_events;
    std::vector<MeterEvent> meters;
    find_meter_map(s.session_bytes, meters);
    std::vector<std::size_t> changes;
    int num = meters.empty() ? 4 : meters.front().numerator, den = meters.empty() ? 4 : meters.front().denominator;
    for (std::size_t k = 1; k < meters.size(); ++k)
        if (meters[k].numerator != num || meters[k].denominator != den) {
            changes.push_back(k);
            num = meters[k].numerator;
            den = meters[k].denominator;
        }
    if (ev.size() < 2 && changes.empty()) return;
    struct Pt {
        double time, bpm;
        std::uint64_t sig = 0;
        int flags = 0, shape = 1;
        bool middle = false;
    };
    std::vector<Pt> pts;
    if (ev.size() < 2) {
        pts.push_back({0.0, ev.size() == 1 ? ev.front().bpm : s.session_tempo});
    } else {
        for (const TempoPoint& e : ev) pts.push_back({tick_seconds(s, e.position), e.bpm});
    }
    const double sample = 1.0 / (s.project_rate > 0 ? static_cast<double>(s.project_rate) : 48000.0);
    if (o.tempo_ramps && pts.size() >= 3) {
        const std::size_t n = pts.size();
        // A meter change sits on a bar line: a ramp that starts where one does starts on it.
        std::vector<double> meter_times;
        for (std::size_t c : changes) meter_times.push_back(tick_seconds(s, meters[c].position));
        auto at_meter = [&](double lo, double hi) {
            return std::any_of(meter_times.begin(), meter_times.end(), [&](double t) { return t > lo - 1e-7 && t < hi + 1e-7; });
        };
        auto sign = [](double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
        std::vector<Pt> next;
        // A run of even steps whose tempo moves by one amount each is a straight ramp drawn as
        // steps at its tempo in each step's middle: the ramp through those middles plays the
        // steps' beats at every step's end, and drawn as steps again gives the same steps. It
        // runs from the first step's start to the last one's end, where the point after the run
        // takes over (a point of the ramp's end tempo, unless the next point holds it).
        constexpr double SAME_BPM = 1e-6;
        auto straight = [&](std::size_t i) -> std::size_t {
            if (i + 2 >= n) return i;
            const double sp = pts[i + 1].time - pts[i].time, delta = pts[i + 1].bpm - pts[i].bpm;
            // Step starts fall on whole ticks: a step's length is its ramp's within two ticks.
            auto even = [&](std::size_t k) {
                return std::fabs(pts[k + 1].time - pts[k].time - sp) <= 2 * 60 / (960000 * pts[k].bpm) + 1e-9;
            };
            if (!(sp > 0 && sp <= 2.0) || std::fabs(delta) <= SAME_BPM) return i;
            std::size_t last = i;
            for (std::size_t k = i + 1; k + 1 < n; ++k) {
                if (!even(k) || std::fabs(pts[k].bpm - pts[k - 1].bpm - delta) > SAME_BPM ||
                    at_meter(pts[k].time, pts[k].time))
                    break;
                last = k;
            }
            const std::size_t steps = last - i + 1;
            const bool lands = std::fabs(pts[last + 1].bpm - (pts[last].bpm + delta / 2)) <= SAME_BPM;
            return steps >= 3 || (steps == 2 && lands) ? last + 1 : i;
        };
        // The tempo a point starts at: a straight ramp's first step starts half its own step below.
        auto starts_at = [&](std::size_t k) { return straight(k) > k ? pts[k].bpm - (pts[k + 1].bpm - pts[k].bpm) / 2 : pts[k].bpm; };
        // A glide too short for three steps is drawn as one or two, each at the tempo in its middle:
        // after a ramp that ends at tempo e, the steps from k on that each hold the mean of the
        // tempos at their two ends, gliding from e to where the point after them starts, are that
        // glide. The number of such steps (at most four: the two short glides that close a ramp),
        // 0 when none land.
        auto short_glides = [&](std::size_t k, double e) -> std::size_t {
            double m = e;
            for (std::size_t r = 0; r < 4 && k + r + 1 < n; ++r) {
                const std::size_t at = k + r;
                if ((r > 0 && straight(at) > at) || at_meter(pts[at].time, pts[at].time) || !(pts[at + 1].time > pts[at].time)) return 0;
                m = 2 * pts[at].bpm - m;
                if (!(m > 1 && m < 1000)) return 0;
                if (std::fabs(m - starts_at(at + 1)) <= SAME_BPM) return r + 1;
            }
            return 0;
        };
        std::size_t i = 0;
        while (i < n) {
            if (const std::size_t e = straight(i); e > i) {
                const double delta = pts[i + 1].bpm - pts[i].bpm;
                std::vector<TempoStep> steps;
                for (std::size_t k = i; k <= e; ++k) steps.push_back({pts[k].time, pts[k].bpm});
                const Pt first{pts[i].time, pts[i].bpm - delta / 2, 0, 0, 0}, end{pts[e].time, pts[e - 1].bpm + delta / 2, 0, 0, 1};
                // The ramp's beats from its start against the steps'.
                auto error = [&](double t) {
                    const double u = std::min(t, end.time) - first.time;
                    const double ramp = (first.bpm + u * (end.bpm - first.bpm) / (end.time - first.time) / 2) * u / 60;
                    return 60 * std::fabs(ramp - quarters_between(steps, 0, static_cast<int>(steps.size()) - 1, first.time, first.bpm,
                                                                 std::min(t, end.time))) /
                           first.bpm;
                };
                double L = std::max(error(first.time), error(end.time)), M = 0;
                for (std::size_t k = i; k < e; ++k)
                    M = std::max({M, error(pts[k].time), error((pts[k].time + pts[k + 1].time) / 2)});
                next.push_back(first);
                // The next point holds the ramp's end where it starts at its tempo (a ramp after it
                // starts half its own step below its first step's tempo).
                const double then = starts_at(e);
                const std::size_t glides = straight(e) > e ? 0 : short_glides(e, end.bpm);
                if (glides == 0 && std::fabs(then - end.bpm) > SAME_BPM) next.push_back(end);
                ++ps.ramps_written;
                ps.ramp_point_error_max = std::max(ps.ramp_point_error_max, L);
                ps.ramp_inside_error_max = std::max(ps.ramp_inside_error_max, M);
                i = e;
                if (glides > 0) {
                    // The glides on from the ramp's end; the point they land on ends them, as a run's
                    // last point does, unless a ramp starts there.
                    // A glide drawn as two steps is one glide: a point on the line through its
                    // neighbours (its time on whole ticks, within two) is left out.
                    std::vector<Pt> on{{pts[e].time, end.bpm, 0, 0, 0}};
                    for (std::size_t k = e; k < e + glides; ++k) on.push_back({pts[k + 1].time, 2 * pts[k].bpm - on.back().bpm, 0, 0, 0});
                    for (std::size_t r = 0; r + 1 < on.size(); ++r) {
                        const Pt &a = r > 0 ? next.back() : on[r], &b = on[r + 1];
                        const double slope = (b.bpm - a.bpm) / (b.time - a.time), line = a.bpm + slope * (on[r].time - a.time);
                        if (r == 0 || std::fabs(on[r].bpm - line) > SAME_BPM + std::fabs(slope) * 2 * 60 / (960000 * on[r].bpm))
                            next.push_back(on[r]);
                    }
                    i = e + glides;
                    if (straight(i) == i) next.push_back(pts[i++]);
                }
                continue;
            }
            const double sp = i + 1 < n ? pts[i + 1].time - pts[i].time : 0;
            const int dir = i + 1 < n ? sign(pts[i + 1].bpm - pts[i].bpm) : 0;
            std::size_t j = i;
            if (i + 2 < n && sp > 0 && sp <= 2.0 && dir != 0 && straight(i + 1) == i + 1) {
                j = i + 1;
                for (std::size_t k = i + 1; k + 1 < n; ++k) {
                    const double g = pts[k + 1].time - pts[k].time;
                    // The steps of a straight ramp are that ramp's, never another run's.
                    if (!(g > 0 && g <= 1.02 * sp && sign(pts[k + 1].bpm - pts[k].bpm) == dir) || straight(k + 1) > k + 1) break;
                    j = k + 1;
                    // A run ends on a meter change, where its beats are exact.
                    if (g < 0.98 * sp || at_meter(pts[k + 1].time, pts[k + 1].time)) break;
                }
            }
            // Two steps of the spacing at least: a tempo held longer before a short step is a
            // step, not the first step of a ramp.
            std::size_t even = 0;
            for (std::size_t k = i; k < j; ++k)
                if (std::fabs(pts[k + 1].time - pts[k].time - sp) <= 0.02 * sp) ++even;
            if (j - i + 1 <= 2 || even < 2) {
                next.push_back(pts[i]);
                ++i;
                continue;
            }
            const double b0 = i > 0 ? pts[i - 1].bpm : pts[0].bpm;
            std::vector<Pt> R;
            Pt t0{pts[i].time - sp / 2, b0, 0, 0, 0};
            // A run that jumps from the tempo before it (by more than its own steps) ramps from
            // its first step on: the jump stays a step.
            const bool jump = std::fabs(pts[i].bpm - b0) > 1.5 * std::fabs(pts[i + 1].bpm - pts[i].bpm) + 1e-9;
            const bool on_meter = at_meter(t0.time, pts[i].time);
            // It never starts before the project, nor before a point already written (a straight
            // ramp's end).
            const bool crowded = t0.time < 0 || (i > 0 && pts[i - 1].time >= t0.time) || (!next.empty() && next.back().time >= t0.time);
            if (crowded || jump || on_meter) t0 = {pts[i].time, pts[i].bpm, 0, 0, 0};
            R.push_back(t0);
            std::size_t last = i;
            for (std::size_t k = i; k < j; ++k)
                if (std::fabs(pts[k + 1].time - pts[k].time - sp) <= 0.02 * sp) last = k;
            for (std::size_t k = i; k <= last; ++k) {
                const double mid = (pts[k].time + pts[k + 1].time) / 2;
                if (mid < pts[j].time) R.push_back({mid, pts[k].bpm, 0, 0, 0});
            }
            std::vector<TempoStep> steps;
            for (std::size_t k = i; k <= j; ++k) steps.push_back({pts[k].time, pts[k].bpm});
            auto beats = [&](double t) {
                return quarters_between(steps, 0, static_cast<int>(steps.size()) - 1, R.front().time, b0, t);
            };
            bool failed = false;
            for (std::size_t k = 1; k < R.size() && !failed; ++k) {
                const double dt = R[k].time - R[k - 1].time;
                if (dt <= 1e-9) {
                    failed = true;
                    break;
                }
                const double nb = (beats(R[k].time) - beats(R[k - 1].time)) * 120 / dt - R[k - 1].bpm;
                if (nb < 1 || nb > 1000 || std::fabs(nb - R[k].bpm) > 0.25 * R[k].bpm) failed = true;
                else R[k].bpm = nb;
            }
            if (!failed) {
                const Pt& rl = R.back();
                const double h = (pts[j].time - rl.time) / 2;
                if (h > 1e-9) {
                    const double bm = ((beats(pts[j].time) - beats(rl.time)) * 120 / h - rl.bpm - pts[j].bpm) / 2;
                    if (bm > 1 && bm < 1000) {
                        Pt m{rl.time + h, bm, 0, 0, 0};
                        m.middle = true;
                        R.push_back(m);
                    } else {
                        failed = true;
                    }
                }
                R.push_back({pts[j].time, pts[j].bpm, 0, 0, 1});
            }
            double L = 1e9, M = 0;
            if (!failed) {
                auto ramp_beats = [&](double t) {
                    double sum = 0;
                    for (std::size_t k = 0; k + 1 < R.size(); ++k) {
                        if (t <= R[k].time) break;
                        const double e = std::min(t, R[k + 1].time);
                        const double span = R[k + 1].time - R[k].time;
                        const double be = span > 0 ? R[k].bpm + (R[k + 1].bpm - R[k].bpm) * (e - R[k].time) / span : R[k].bpm;
                        sum += (R[k].bpm + be) / 2 * (e - R[k].time) / 60;
                    }
                    if (t > R.back().time) sum += R.back().bpm * (t - R.back().time) / 60;
                    return sum;
                };
                L = 0;
                for (const Pt& r : R)
                    if (!r.middle) L = std::max(L, 60 * std::fabs(ramp_beats(r.time) - beats(r.time)) / r.bpm);
                for (std::size_t k = i; k <= j; ++k)
                    for (double t : {pts[k].time, pts[k].time + sp / 2}) {
                        t = std::min(t, pts[j].time);
                        M = std::max(M, 60 * std::fabs(ramp_beats(t) - beats(t)) / pts[k].bpm);
                    }
            }
            if (L > sample) {
                for (std::size_t k = i; k <= j; ++k) next.push_back(pts[k]);
                ++ps.ramps_kept_as_steps;
            } else {
                for (const Pt& r : R) next.push_back(r);
                ++ps.ramps_written;
                ps.ramp_point_error_max = std::max(ps.ramp_point_error_max, L);
                ps.ramp_inside_error_max = std::max(ps.ramp_inside_error_max, M);
            }
            i = j + 1;
        }
        pts = std::move(next);
    }
    if (!changes.empty()) {
        const int n0 = meters.front().numerator, d0 = meters.front().denominator;
        pts.front().sig = static_cast<std::uint64_t>(n0) + static_cast<std::uint64_t>(d0) * 65536;
        pts.front().flags = 1;
        for (std::size_t c : changes) {
            const MeterEvent& m = meters[c];
            const double t = tick_seconds(s, m.position);
            double tempo = s.session_tempo;
            if (!ev.empty()) {
                tempo = ev.front().bpm;
                for (const TempoPoint& e : ev)
                    if (e.position <= m.position) tempo = e.bpm;
            } else if (!s.tables.tempo_events.empty()) {
                tempo = s.tables.tempo_events.front().bpm;
            }
            const std::uint64_t w = static_cast<std::uint64_t>(m.numerator) + static_cast<std::uint64_t>(m.denominator) * 65536;
            auto near = std::find_if(pts.begin(), pts.end(), [&](const Pt& p) { return std::fabs(p.time - t) < 1e-7; });
            if (near != pts.end()) {
                near->sig = w;
                // A point the tempo glides from sets its tempo (REAPER plays no glide from one that does not).
                if (near->shape == 0)
                    near->flags = 1;
                else if (near == pts.begin())
                    near->flags = 3;
                else
                    near->flags = std::fabs(near->bpm - (near - 1)->bpm) <= 1e-9 ? 3 : 1;
            } else {
                auto later = std::find_if(pts.begin(), pts.end(), [&](const Pt& p) { return p.time > t; });
                Pt np{t, tempo, w, 3, 1};
                if (later != pts.end() && later != pts.begin() && (later - 1)->shape == 0) {
                    const Pt& a = *(later - 1);
                    const Pt& b = *later;
                    np.bpm = a.bpm + (b.bpm - a.bpm) * (t - a.time) / (b.time - a.time);
                    np.flags = 1;
                    np.shape = 0;
                }
                pts.insert(later, np);
            }
            ++ps.meter_changes_written;
        }
    }
    out.print("  <TEMPOENVEX\n");
    for (const Pt& p : pts) {
        if (p.flags == 0)
            out.print("    PT %.10f %.6f %d\n", p.time, p.bpm, p.shape);
        else
            out.print("    PT %.10f %.6f %d %ld 0 %d\n", p.time, p.bpm, p.shape, static_cast<long>(p.sig), p.flags);
    }
    out.print("  >\n");
    ps.tempo_change_count = ev.size() >= 2 ? ev.size() : 0;
}

void write_markers(Conversion& s, RppOut& out) {
    ProjectState& ps = s.project;
    std::vector<MarkerRecord> list;
    find_markers(s.session_bytes, list);
    int number = 1;
    for (const MarkerRecord& m : list) {
        if (m.kind == 0) {
            ++ps.markers_without_time;
            continue;
        }
        std::uint32_t color = 0;
        bool colored = false;
        if (m.color_index >= 25 && m.color_index <= 95 && m.color_index % 24 != 0) {
            color = palette_color(m.color_index);
            colored = true;
        }
        if (m.color_slot >= 0) {
            if (m.rgb == 0xFFB300) ps.markers_unset_color.push_back(m.name);
            if (m.rgb >= 0 && m.rgb != 0xFFB300) {
                const auto v = static_cast<std::uint32_t>(m.rgb);
                color = 0x1000000u + (v & 0xFF) * 65536 + ((v >> 8) & 0xFF) * 256 + ((v >> 16) & 0xFF);
                colored = true;
            } else if (m.rgb < 0) {
                switch (m.color_slot) {
                    case 2: color = 0x1FE0066; colored = true; break;
                    case 3: color = 0x1DD0292; colored = true; break;
                    case 5: color = 0x1D57CFE; colored = true; break;
                    case 12: color = 0x100DFDF; colored = true; break;
                    case 13: color = 0x102E78D; colored = true; break;
                    case 17: color = 0x132DA00; colored = true; break;
                    case 11: break;
                    default: ps.markers_color_unmapped.push_back(m.name); break;
                }
            }
        }
        if (colored) ++ps.markers_colored;
        double start, end;
        if (m.raw_positions) {
            start = m.start / s.session_rate;
            end = m.end / s.session_rate;
        } else {
            start = tick_seconds(s, m.start);
            end = tick_seconds(s, m.end);
        }
        if (m.kind == 1) {
            ps.marker_color_scheme.emplace_back(start, m.color_slot >= 1 && m.color_slot <= 23 ? m.color_slot + 24 : 35);
            if (m.color_slot < 0) ps.marker_colors_unknown = true;
        }
        const std::string guid = guid_text(static_cast<std::uint32_t>(number) + 0x4D41524Bu);
        const std::string name = rpp_quote(m.name);
        if (m.kind == 2 && end > start) {
            out.print("  MARKER %d %.10f %s 1 %lu 1 R %s 0\n", number, start, name.c_str(), static_cast<unsigned long>(color),
                      guid.c_str());
            out.print("  MARKER %d %.10f \"\" 1\n", number, end);
            ++ps.regions_written;
        } else {
            out.print("  MARKER %d %.10f %s 0 %lu 1 R %s 0\n", number, start, name.c_str(), static_cast<unsigned long>(color),
                      guid.c_str());
            ++ps.markers_written;
        }
        ++number;
    }
}

void write_master(Conversion& s, RppOut& out) {
    ProjectState& ps = s.project;
    const std::string master = master_strip_name(s.session_bytes);
    double gain = 1.0;
    int mute = 0;
    bool automated = false;
    for (const TrackMix& m : s.track_mixes) {
        if (!m.matched || m.name != master) continue;
        gain = std::pow(10.0, m.fader_db / 20);
        mute = mix_muted(m) ? 1 : 0;
    }
    for (const TrackMix& m : s.track_mixes) {
        if (!m.matched || m.name != master) continue;
        ps.master_gain_db = m.fader_db;
        ps.master_automated = !m.volume_lane.points.empty();
        ps.master_fader_name = master;
        automated = !m.volume_lane.points.empty() || !m.mute_lane.points.empty();
    }
    out.print("  MASTERMUTESOLO %d\n  MASTER_NCH 2 2\n", mute);
    s.pan_law_known = s.pan_law_code >= 1 && s.pan_law_code <= 4;
    switch (s.pan_law_code) {
        case 1: out.print("  PANLAW %.10f\n  PANLAWFLAGS 3\n", 0.7499805490638615); break;
        case 2: out.print("  PANLAW %.10f\n", 0.7071312006813011); break;
        case 3: out.print("  PANLAW %.10f\n", 0.5956621435290105); break;
        case 4: out.print("  PANLAW %.10f\n  PANLAWFLAGS 2\n", 0.49997696968745553); break;
        default: out.print("  PANLAW %.10f\n", 0.7079457843841379); break;
    }
    if (ps.edit_grid_set) out.print("  GRID 3199 8 %.14g 8 1 0 0 0\n", ps.edit_grid_qn);
    if (ps.master_automated) {
        gain = 1.0;
        ++ps.faders_at_unity;
    }
    out.print("  MASTER_VOLUME %.9f %.6f -1 -1.000000 1.000000\n  MASTER_PANMODE 3\n", gain, 0.0);
    if (automated) out.print("  MASTERAUTOMODE 1\n");
    for (const TrackMix& m : s.track_mixes) {
        if (!m.matched || m.name != master) continue;
        ps.automation_points += static_cast<std::uint32_t>(write_envelope(s, out, "MASTERVOLENV2", m.volume_lane, ENV_VOLUME, "  ", false));
        ps.automation_points += static_cast<std::uint32_t>(write_envelope(s, out, "MASTERMUTEENV", m.mute_lane, ENV_MUTE, "  ", false));
    }
    ps.master_inserts = write_fx_chain(s, out, master, "MASTERFXLIST");
}

}  // namespace zud
