#include "harlune/rpp/rpp_items.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>

#include "common/env.hpp"
#include "harlune/plugins/avid_params.hpp"
#include "harlune/stages/media.hpp"
#include "harlune/rpp/rpp_colors.hpp"
#include "harlune/rpp/rpp_fxchain.hpp"
#include "harlune/rpp/rpp_standins.hpp"
#include "harlune/session/views.hpp"

namespace zud {

namespace {

constexpr int GROUP_TABLE[16] = {93, 87, 75, 57, 90, 84, 73, 78, 94, 81, 51, 65, 54, 69, 60, 66};

template <typename M>
const typename M::mapped_type* lookup2(const M& m, const std::string& a, const std::string& b) {
    if (auto it = m.find(a); it != m.end()) return &it->second;
    if (auto it = m.find(b); it != m.end()) return &it->second;
    return nullptr;
}

void emit_color(ProjectState& ps, const Options& o, RppOut& out, std::uint32_t color) {
    if (o.no_clip_colors)
        ++ps.clip_colors_suppressed;
    else
        out.print("      COLOR %lu R\n", static_cast<unsigned long>(color));
}

// The own index of an audio or MIDI clip (steps 2 and 3); false when it gives no colour.
bool own_color(Conversion& s, const Options& o, RppOut& out, int index) {
    ProjectState& ps = s.project;
    int kind = 0;
    const std::uint32_t c = clip_color(s, index, ps.dark_theme_colors, kind);
    if (kind == 9) {
        ps.unmapped_clip_color_indexes.insert(index);
        ++ps.clip_colors_unmapped;
        return false;
    }
    emit_color(ps, o, out, c);
    ps.clip_color_indexes_used.insert(index);
    ++ps.clip_colors_written;
    if (kind == 3) ++ps.clip_colors_fallback;
    if (kind == 2) ++ps.clip_colors_derived;
    return true;
}

void scheme_group_color(Conversion& s, const Options& o, RppOut& out, int index) {
    ProjectState& ps = s.project;
    std::uint32_t c = group_color(index);
    if (c == 0) {
        ++ps.group_codes_without_color;
        ++ps.clip_colors_none;
        return;
    }
    if (ps.dark_theme_colors) c = lighten_color(stored_color_entry(s, c));
    emit_color(ps, o, out, c + COLOR_FLAG);
    ++ps.clip_colors_by_scheme;
}

void audio_item_color(Conversion& s, const Options& o, RppOut& out, const OutTrack& t, const ClipItem& c, int lane,
                      const TrackItems& ti) {
    ProjectState& ps = s.project;
    int index = c.color_index;
    if (index == -2 && lane >= 1 && !t.midi) {
        const std::map<int, int>* tally = nullptr;
        if (auto f = ti.tally_by_file.find(file_identity(s, c.file_name, c.file_index)); f != ti.tally_by_file.end())
            tally = &f->second;
        else if (auto l = ti.tally_by_lane.find(lane); l != ti.tally_by_lane.end())
            tally = &l->second;
        if (tally && !tally->empty()) {
            ++ps.clip_colors_inherited;
            int best = -1, count = -1;
            for (const auto& [i, n] : *tally)
                if (n > count) {
                    best = i;
                    count = n;
                }
            index = best;
        }
    }
    if (index != -2) {
        own_color(s, o, out, index);
        return;
    }
    switch (s.clip_color_scheme) {
        case 1:
        case 2: {
            if (t.midi || lookup2(s.track_colors, t.name, t.key)) {
                ++ps.clip_colors_none;
                return;
            }
            const TrackView* v = track_view(s.track_views, t.name, t.key);
            if (!v || v->track_number < 1) {
                ++ps.clip_colors_none;
                return;
            }
            scheme_group_color(s, o, out, GROUP_TABLE[(v->track_number - 1) % 16]);
            return;
        }
        case 5: {
            int value = 0;
            if (!t.midi) {
                if (const auto* tc = lookup2(s.track_colors, t.name, t.key))
                    value = *tc;
                else if (const auto* gc = lookup2(s.group_color_index, t.name, t.key))
                    value = *gc;
            }
            if (value >= 1)
                scheme_group_color(s, o, out, value);
            else
                ++ps.clip_colors_none;
            return;
        }
        case 6: {
            if (t.midi || !ps.saved_by_2020_11_or_later || ps.marker_colors_unknown) return;
            int kind = 0;
            const int mi = marker_color_at(s, c.position);
            std::uint32_t col = scheme_color(mi, &kind);
            if (ps.dark_theme_colors)
                if (const std::uint32_t rgb = palette_rgb(s, mi); rgb != 0) {
                    col = lighten_color(rgb) + COLOR_FLAG;
                    kind = 1;
                }
            if (kind == 9) {
                ++ps.clip_colors_none;
                return;
            }
            emit_color(ps, o, out, col);
            ++ps.clip_colors_by_scheme;
            return;
        }
        default: return;
    }
}

// Fader interpolation between two gain points at time t.
double gain_between(double ta, double da, double tb, double db, double t) {
    if (tb - ta <= 0) return da;
    const double pa = clip_gain_position(da), pb = clip_gain_position(db);
    return clip_gain_db(pa + (pb - pa) * (t - ta) / (tb - ta));
}

double clamp_to(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

double log_linear(double v, const std::vector<std::pair<double, double>>& pts) {
    if (v <= 0) return 1;
    std::size_t seg = 0;
    while (seg + 2 < pts.size() && v > pts[seg + 1].first) ++seg;
    const auto [x0, y0] = pts[seg];
    const auto [x1, y1] = pts[seg + 1];
    return std::exp(std::log(y0) + (v - x0) * (std::log(y1) - std::log(y0)) / (x1 - x0));
}

// Clip Effects parameters into channel-strip settings; a value the clip does not store is
// the parameter's Clip Effects default.
StripSettings clip_effect_settings(const std::vector<ClipEffectParam>& p) {
    StripSettings cs;
    cs.name = "Clip Effects";
    auto v = [&](const std::string& n) { return clip_effect_value(p, n); };
    auto on = [&](const std::string& n) { return static_cast<std::uint8_t>(v(n) >= 0.5); };
    auto ch = [&](const std::string& n) { return clip_effect_changed(p, n); };
    auto freq = [&](const std::string& n) { return 20 * std::pow(1050.0, v(n)); };
    auto q = [&](const std::string& n) { return 0.2 * std::pow(500.0, v(n)); };
    auto type3 = [&](const std::string& n) { return static_cast<std::int32_t>(std::floor(v(n) * 3 + 0.5)); };
    cs.trim_db = (v("Input Trim") - 0.5) * 72;
    static const char* bands[4] = {"EQ Low", "EQ Low-Mid", "EQ High-Mid", "EQ High"};
    for (int b = 0; b < 4; ++b) {
        const std::string n = bands[b];
        for (const char* f : {" In/Out", " Type", " Gain", " Frequency", " Q"})
            if (ch(n + f)) cs.eq_used = 1;
        if (b == 0 || b == 3) cs.bands[b].shelf = on(n + " Type");
        cs.bands[b].in = on(n + " In/Out");
        cs.bands[b].gain_db = (v(n + " Gain") - 0.5) * 48;
        cs.bands[b].freq_hz = freq(n + " Frequency");
        cs.bands[b].q = q(n + " Q");
    }
    cs.eq_in = on("EQ On/Off");
    for (int f = 0; f < 2; ++f) {
        const std::string n = "Filter " + std::to_string(f + 1);
        for (const char* x : {" In/Out", " Type", " Frequency", " Q", " Slope 12/24dB"})
            if (ch(n + x)) cs.filters_used = 1;
        cs.filters[f].in = on(n + " In/Out");
        cs.filters[f].kind = type3(n + " Type");
        cs.filters[f].freq_hz = freq(n + " Frequency");
        cs.filters[f].q = q(n + " Q");
        cs.filters[f].steep = on(n + " Slope 12/24dB");
    }
    cs.filters_in = on("Filters On/Off");
    cs.dynamics_in = on("Dynamics On/Off");
    cs.detector_peak = on("Sc Detector Type Avg/Pk");
    cs.sc_filter_in = on("Sc Filter In/Out");
    cs.sc_filter_type = type3("Sc Filter Type");
    cs.sc_filter_hz = freq("Sc Filter Frequency");
    cs.sc_source = v("Sc Source") >= 0.5 ? 2 : 0;
    cs.exp_in = on("Exp In/Out");
    cs.exp_ratio = log_linear(v("Exp Ratio"), {{0, 1}, {0.614583, 3}, {0.909404, 10}});
    cs.exp_ratio_extrapolated = v("Exp Ratio") > 0.909405;
    cs.exp_threshold_db = v("Exp Threshold") * 70 - 80;
    cs.exp_attack_ms = 0.02 * std::pow(10.0, 5 * v("Exp Attack Time"));
    cs.exp_release_ms = std::pow(10.0, 4 * v("Exp Release Time"));
    cs.exp_hold_ms = std::pow(10.0, 4 * v("Exp Hold Time"));
    cs.exp_hold_set = ch("Exp Hold Time");
    cs.exp_knee = v("Exp Knee") * 30;
    cs.exp_depth_db = (1 - v("Exp Depth")) * -108;
    cs.gate_hysteresis_set = ch("Exp Hysteresis");
    cs.cmp_in = on("Cmp In/Out");
    cs.cmp_ratio = log_linear(v("Cmp Ratio"), {{0, 1}, {0.171875, 2}, {0.253906, 3}, {0.3359375, 4}, {0.593715, 10}});
    cs.cmp_ratio_extrapolated = v("Cmp Ratio") > 0.593716;
    cs.cmp_makeup_db = v("Cmp Gain Makeup") * 30;
    cs.cmp_threshold_db = v("Cmp Threshold") * 60 - 60;
    cs.cmp_attack_ms = 0.1 * std::pow(10.0, 4 * v("Cmp Attack Time"));
    cs.cmp_release_ms = std::pow(10.0, 4 * v("Cmp Release Time"));
    cs.cmp_knee_db = v("Cmp Knee") * 30;
    cs.cmp_depth_set = ch("Cmp Depth");
    cs.clip_fader_note = ch("Fader Volume");
    cs.order_note = std::fabs(v("Process Order")) >= 0.0001;
    cs.range_note = std::fabs(v("EQ Range")) >= 0.0001 || std::fabs(v("Dynamics Range")) >= 0.0001;
    return cs;
}

std::string melodyne_take_fx(Conversion& s, const ClipItem& c, const std::string& found, RppOut& out) {
    ProjectState& ps = s.project;
    if (c.ara_item < 0 || static_cast<std::size_t>(c.ara_item) >= s.ara_document_read.size() ||
        !s.ara_document_read[static_cast<std::size_t>(c.ara_item)])
        return {};
    const std::string guid = guid_text(ps.audio_item_serial + 0x41520000u);
    const std::size_t cut = found.find_last_of("/\\");
    ps.melodyne_items.push_back({c.ara_item, guid, cut == std::string::npos ? found : found.substr(cut + 1)});
    out.print("      GUID %s\n      ARAMOD {00000000-0000-0000-0000-000000000002}\n", guid.c_str());
    common::Bytes head("\x11\xc7\xc4\x0c\xee\x5e\xed\xfe", 8);
    put_u32le(head, 2);
    for (std::uint64_t v : {1ull, 2ull}) {
        put_u32le(head, static_cast<std::uint32_t>(v));
        put_u32le(head, 0);
    }
    put_u32le(head, 2);
    for (std::uint64_t v : {1ull, 2ull}) {
        put_u32le(head, static_cast<std::uint32_t>(v));
        put_u32le(head, 0);
    }
    put_u32le(head, 0);
    put_u32le(head, 1);
    put_u32le(head, 0x0000ffff);
    std::string text =
        "        BYPASS 0 0 0\n        <VST \"VST3: Melodyne (Celemony)\" Melodyne.vst3 0 \"\" 214222609{5653544D6C70676D656C6F64796E6520} "
        "com.celemony.ara.chunk.13\n          ";
    text += base64_encode(head);
    text += "\n          AAAAAAAA\n        >\n        FLOATPOS 0 0 0 0\n        FXID ";
    text += guid_text(ps.audio_item_serial + 0x41530000u);
    text += "\n        WAK 0 0\n";
    return text;
}

}  // namespace

TrackItems gather_track_items(Conversion& s, const OutTrack& t) {
    TrackItems ti;
    for (const ClipItem& c : t.clips) ti.items.emplace_back(&c, 0);
    int lane = 0;
    for (const auto& l : t.lanes) {
        ++lane;
        for (const ClipItem& c : l.second) ti.items.emplace_back(&c, lane);
    }
    for (const auto& [c, ln] : ti.items) {
        if (c->color_index == -2) continue;
        ++ti.tally_by_file[file_identity(s, c->file_name, c->file_index)][c->color_index];
        if (ln >= 1) ++ti.tally_by_lane[ln][c->color_index];
    }
    return ti;
}

std::uint32_t clip_color(Conversion& s, int p, bool dark, int& kind) {
    std::uint32_t c = scheme_color(p, &kind);
    if (dark)
        if (const std::uint32_t rgb = palette_rgb(s, p); rgb != 0) {
            c = lighten_color(rgb) + COLOR_FLAG;
            kind = 1;
        }
    return c;
}

namespace {

// The clip gain line on the take's clock, cut to the item: (take time, dB) points.
std::vector<std::pair<double, double>> item_gain_line(const Conversion& s, const ClipItem& c) {
    const double prate = s.project_rate > 0 ? static_cast<double>(s.project_rate) : 48000.0;
    const bool stretched = c.stretch_markers.size() >= 3;
    std::vector<std::pair<double, double>> line;
    for (const auto& [pos, db] : c.gain_line)
        line.emplace_back(static_cast<double>(static_cast<std::uint32_t>(pos)) / prate - c.source_offset, db);
    if (stretched && line.size() >= 2) {
        const PointList& sm = c.stretch_markers;
        const double y0 = sm.front().second;
        for (auto& [t, db] : line) {
            const double span = sm.back().second - y0;
            if (t <= 0)
                t = sm.front().first + t;
            else if (t >= span)
                t = sm.back().first + (t - span);
            else {
                std::size_t k = 1;
                while (k < sm.size() && sm[k].second - y0 < t) ++k;
                const double ya = sm[k - 1].second - y0, yb = sm[k].second - y0;
                t = yb == ya ? sm[k - 1].first : sm[k - 1].first + (sm[k].first - sm[k - 1].first) * (t - ya) / (yb - ya);
            }
        }
    }
    const double rate = !stretched && c.play_rate > 0 ? c.play_rate : 1.0;
    const double L = c.length * rate;
    // A point within a hair of an edge is on it (a frame less the clip's offset in seconds may
    // land a rounding past the edge): the point beyond it is not cut to the edge as well.
    std::vector<std::pair<double, double>> kept;
    for (std::size_t k = 0; k < line.size(); ++k) {
        const auto [t, db] = line[k];
        if (t >= -1e-9 && t <= L + 1e-9) {
            kept.emplace_back(clamp_to(t, 0, L), db);
        } else if (t < 0 && k + 1 < line.size() && line[k + 1].first > 1e-9) {
            kept.emplace_back(0, gain_between(t, db, line[k + 1].first, line[k + 1].second, 0));
        } else if (t > L && k > 0 && line[k - 1].first < L - 1e-9) {
            kept.emplace_back(L, gain_between(line[k - 1].first, line[k - 1].second, t, db, L));
        }
    }
    // A line that starts inside the item or ends inside it holds its level to the item's edge, as
    // a point there says (the line a session makes of the envelope has one).
    if (kept.size() >= 2) {
        if (kept.front().first > 1e-9) kept.insert(kept.begin(), {0.0, kept.front().second});
        if (kept.back().first < L - 1e-9) kept.emplace_back(L, kept.back().second);
    }
    return kept;
}

// The level a clip gain line of file frames plays at a file frame: its first point's before
// it, its last point's after it, along the fader scale between.
double line_level_at(const GainPoints& line, double frame) {
    auto at = [&](std::size_t k) { return static_cast<double>(static_cast<std::uint32_t>(line[k].first)); };
    if (frame <= at(0)) return line.front().second;
    for (std::size_t k = 1; k < line.size(); ++k)
        if (frame <= at(k)) return gain_between(at(k - 1), line[k - 1].second, at(k), line[k].second, frame);
    return line.back().second;
}

// A level as a written point reads back: its amplitude to nine decimals, in dB as a 32-bit float.
double level_read_back(double db) {
    const double v = std::round(std::pow(10.0, db / 20) * 1e9) / 1e9;
    return v > 0 ? static_cast<double>(static_cast<float>(20 * std::log10(v))) : db;
}

// The level a session's gain line holds for an amplitude written as a point and read back: on
// the fader's scale (-144 to +36 dB, nothing at the bottom), a 32-bit float. Written and read
// back again it is the same.
double line_level(double amplitude) {
    const double v = std::round(amplitude * 1e9) / 1e9;
    return v > 0 ? static_cast<double>(static_cast<float>(clamp_to(20 * std::log10(v), -144, 36))) : -144;
}

// The points between two of a gain line (take time, dB) that keep Pro Tools' fader scale where a
// straight line would leave it: each at least a sample after the one before and before b, its
// time put by `place`, its level on the fader-scale line from a to b. Two neighbours that would
// take points of their own are refined again, so that the line read back takes none.
void refine_gain_segment(const std::pair<double, double>& a, const std::pair<double, double>& b, double sample,
                         const std::function<double(double)>& place, std::vector<std::pair<double, double>>& out) {
    std::vector<std::pair<double, double>> inter, mid;
    const double ra = level_read_back(a.second), rb = level_read_back(b.second);
    clip_gain_line_points(inter, ra, rb);
    const double slack = sample * 1e-6;
    double last = a.first;
    for (const auto& [f, db] : inter) {
        const double t = place(a.first + (b.first - a.first) * f);
        if (t < last + sample - slack || t > b.first - sample + slack) continue;
        // On the line between the two levels as written, as a session holds a point's (a 32-bit
        // float): the same however often the line is converted again.
        mid.emplace_back(t, static_cast<double>(static_cast<float>(gain_between(a.first, ra, b.first, rb, t))));
        last = t;
    }
    if (mid.empty()) return;
    std::pair<double, double> prev = a;
    for (const auto& m : mid) {
        refine_gain_segment(prev, m, sample, place, out);
        out.push_back(m);
        prev = m;
    }
    refine_gain_segment(prev, b, sample, place, out);
}

// A level as a point writes it: its amplitude in billionths.
long long written_amplitude(double db) { return std::llround(std::pow(10.0, static_cast<double>(static_cast<float>(db)) / 20) * 1e9); }

// The points of a gain line (take time, dB) written, but one level with the point kept before it
// and the one after it (once written), which plays nothing of its own; and between two of them
// the points that keep Pro Tools' fader scale (`place` puts a time on a frame): the number of those.
int write_refined_line(RppOut& out, const std::vector<std::pair<double, double>>& points, double sample,
                       const std::function<double(double)>& place) {
    std::vector<std::pair<double, double>> line{points.front()};
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        const long long a = written_amplitude(points[i].second);
        if (a != written_amplitude(line.back().second) || a != written_amplitude(points[i + 1].second)) line.push_back(points[i]);
    }
    if (points.size() > 1) line.push_back(points.back());
    std::vector<std::pair<double, double>> mid;
    int added = 0;
    for (std::size_t j = 0; j < line.size(); ++j) {
        if (j > 0) {
            mid.clear();
            refine_gain_segment(line[j - 1], line[j], sample, place, mid);
            for (const auto& [t, db] : mid) out.point("        ", t, std::pow(10.0, db / 20), 0);
            added += static_cast<int>(mid.size());
        }
        out.point("        ", line[j].first, std::pow(10.0, line[j].second / 20), 0);
    }
    return added;
}

// The block of write_item_volume_envelope, with the clip gain line item_gain_line gives.
// A drawn envelope also carries `carried` dB of the clip's gain, where no gain line does.
void write_volume_envelope(Conversion& s, RppOut& out, const ClipItem& c, std::vector<std::pair<double, double>> kept,
                           bool draw_in, bool draw_out, double carried = 0) {
    ProjectState& ps = s.project;
    const double prate = s.project_rate > 0 ? static_cast<double>(s.project_rate) : 48000.0;
    const double sample = 1.0 / prate;
    const bool stretched = c.stretch_markers.size() >= 3;
    if (stretched && c.gain_line.size() >= 2) ++ps.gain_lines_stretched;
    const double rate = !stretched && c.play_rate > 0 ? c.play_rate : 1.0;
    const bool gain = kept.size() >= 2;
    const char* head = "      <VOLENV\n        ACT 1 -1\n        VIS 1 1 1\n        LANEHEIGHT 0 0\n        ARM 0\n        DEFSHAPE 0 -1 -1\n";
    // Intermediate points lie on whole frames of the file, as a plain clip's own points do.
    const double offset = c.source_offset;
    const auto on_frame = [&](double t) { return stretched ? t : std::round((t + offset) * prate) / prate - offset; };
    std::vector<std::pair<double, double>> inter;
    if (!draw_in && !draw_out) {
        if (!gain) return;
        out.put(head);
        const int added = write_refined_line(out, kept, sample, on_frame);
        out.put("      >\n");
        ++ps.item_volume_envelopes;
        if (added > 0) {
            ++ps.gain_lines_refined;
            ps.gain_line_points_added += static_cast<std::uint32_t>(added);
        }
        return;
    }
    if (gain)
        for (auto& p : kept) p.first /= rate;
    const double len = c.length, fi = c.fade_in, fo = c.fade_out;
    std::vector<double> times{0, len};
    if (draw_in)
        for (int i = 0; i <= 128; ++i) times.push_back(i * fi / 128);
    if (draw_out)
        for (int i = 0; i <= 128; ++i) times.push_back(len - fo + fo * i / 128);
    if (draw_in)
        for (int i = 1; i <= 7; ++i) {
            times.push_back(i * fi / 1024);
            times.push_back((1 - i / 1024.0) * fi);
        }
    if (draw_out)
        for (int i = 1; i <= 7; ++i) {
            times.push_back(len - fo + fo * i / 1024);
            times.push_back(len - fo * i / 1024);
        }
    if (gain) {
        for (const auto& p : kept) times.push_back(p.first);
        for (std::size_t j = 1; j < kept.size(); ++j) {
            clip_gain_line_points(inter, kept[j - 1].second, kept[j].second);
            for (const auto& [f, db] : inter) times.push_back(kept[j - 1].first + (kept[j].first - kept[j - 1].first) * f);
        }
    }
    if (draw_in) {
        times.push_back(sample);
        times.push_back(fi - sample);
    }
    if (draw_out) {
        times.push_back(len - fo + sample);
        times.push_back(len - sample);
    }
    // The fades are drawn as a gain line is written, so that read back as one and written again
    // they are the same: each point on a whole frame of the file at a level a session holds.
    for (double& t : times) t = clamp_to(on_frame(rate * clamp_to(t, 0, len)), 0, rate * len);
    std::sort(times.begin(), times.end());
    std::vector<std::pair<double, double>> drawn;
    for (const double at : times) {
        if (!drawn.empty() && at < drawn.back().first + sample / 2) continue;
        const double t = at / rate;
        double v = 1;
        if (draw_in && t < fi)
            v *= fade_gain_at(c.fade_in_slope, c.fade_in_setting[0], c.fade_in_setting[1], true, fi > 0 ? t / fi : 1);
        if (draw_out && t > len - fo)
            v *= fade_gain_at(c.fade_out_slope, c.fade_out_setting[0], c.fade_out_setting[1], false, fo > 0 ? (t - (len - fo)) / fo : 0);
        if (gain) {
            double db;
            if (t <= kept.front().first)
                db = kept.front().second;
            else if (t > kept.back().first)
                db = kept.back().second;
            else {
                std::size_t k = 1;
                while (k < kept.size() && kept[k].first < t) ++k;
                db = gain_between(kept[k - 1].first, kept[k - 1].second, kept[k].first, kept[k].second, t);
            }
            v *= std::pow(10.0, db / 20);
        } else {
            v *= std::pow(10.0, carried / 20);
        }
        drawn.emplace_back(at, line_level(v));
    }
    out.put(head);
    write_refined_line(out, drawn, sample, on_frame);
    out.put("      >\n");
    if (gain) ++ps.item_volume_envelopes;
}

// The item volume in dB beside the envelope of the clip gain line kept: REAPER plays the one
// times the other. The line's first level is the first part of the clip's gain, which the
// envelope carries; the rest (a clip group's gain) is the item's. A line the envelope does not
// carry plays its level at the clip's start.
double item_volume_db(const Conversion& s, const ClipItem& c, const std::vector<std::pair<double, double>>& kept) {
    if (c.gain_line.size() < 2) return c.gain;
    const double rest = c.gain - c.gain_line.front().second;
    if (kept.size() >= 2) return rest;
    const double prate = s.project_rate > 0 ? static_cast<double>(s.project_rate) : 48000.0;
    return rest + line_level_at(c.gain_line, c.source_offset * prate);
}

// Whether a clip's event sorts after its controller `number` among events of one time, in the
// order of tick_rank; the controller streams by kind (pitch bend, controllers by number,
// channel aftertouch), then the sysex messages.
bool follows_controller(const MidiEvent& e, int number) {
    const int rank = tick_rank(e), controllers = tick_rank(MidiEvent{.status = 0xb0});
    if (rank != controllers) return rank > controllers;
    switch (e.status & 0xf0) {
    case 0xa0:
    case 0xe0:
        return false;
    case 0xb0:
        return e.data1 > number;
    default:
        return true;
    }
}

}  // namespace

void write_item_volume_envelope(Conversion& s, RppOut& out, const ClipItem& c, bool draw_in, bool draw_out) {
    write_volume_envelope(s, out, c, item_gain_line(s, c), draw_in, draw_out);
}

void write_audio_items(Conversion& s, const Options& o, RppOut& out, const OutTrack& t, const TrackItems& ti) {
    ProjectState& ps = s.project;
    FadeTallies& ft = s.fades;
    const int lanes = static_cast<int>(t.lanes.size()) + 1;
    const std::string* strip = nullptr;
    if (auto it = s.audio_strips.find(t.key); it != s.audio_strips.end())
        strip = &it->second;
    else if (auto it2 = s.audio_strips.find(t.name); it2 != s.audio_strips.end())
        strip = &it2->second;
    const bool varispeed_track = strip && *strip == "Varispeed" && !t.midi;
    const bool dump = common::env_value("ZUD_DUMP_CLIPCOL").has_value();
    for (const auto& [cp, lane] : ti.items) {
        const ClipItem& c = *cp;
        const double snap = c.snap_offset > 0 && c.snap_offset < c.length ? c.snap_offset : 0;
        if (c.snap_offset > 0) ++ps.items_with_snap_offset;
        out.print("    <ITEM\n      POSITION %.10f\n      SNAPOFFS %.10g\n      LENGTH %.10f\n", c.position, snap, c.length);
        const bool stretched = c.stretch_markers.size() >= 3;
        const bool changed = stretched || std::fabs(c.play_rate - 1) > 1e-9 || c.pitch != 0;
        // A take played at another speed keeps its fades as REAPER's nearest shapes: a session's clip
        // that Elastic Audio stretches holds fades alone, no gain line to draw them back into.
        auto drawn = [&](std::uint8_t marked, double len, double marked_len) {
            const bool ok = marked == 1 && !changed && len > 0 && std::fabs(len - marked_len) < 1e-9 && len <= c.length + 1e-9;
            if (marked == 1 && !ok) ++ft.fades_approximated;
            if (ok) ++ps.fades_drawn;
            return ok;
        };
        const bool din = drawn(c.fade_in_marked, c.fade_in, c.fade_in_marked_length);
        const bool dout = drawn(c.fade_out_marked, c.fade_out, c.fade_out_marked_length);
        out.print("      LOOP 0\n      ALLTAKES 0\n      FADEIN %g %.10f 0 %g 0 %g 0\n      FADEOUT %g %.10f 0 %g 0 %g 0\n",
                  din ? 0.0 : c.fade_in_shape, din ? 0.0 : c.fade_in, din ? 0.0 : c.fade_in_shape, din ? 0.0 : c.fade_in_curve,
                  dout ? 0.0 : c.fade_out_shape, dout ? 0.0 : c.fade_out, dout ? 0.0 : c.fade_out_shape,
                  dout ? 0.0 : c.fade_out_curve);
        if (c.fade_in > 0 && !c.crossfade_in) ++ps.fade_ins_written;
        if (c.fade_out > 0 && !c.crossfaded) ++ps.fade_outs_written;
        if (c.crossfaded) ++ps.crossfades_written;
        ps.fade_ins_left_out += c.fades_left_out & 1;
        ps.fade_outs_left_out += (c.fades_left_out >> 1) & 1;
        ps.crossfades_left_out += (c.fades_left_out >> 2) & 1;
        if (c.gain_set) ++ps.gain_items_written;
        out.print("      MUTE %d 0\n", c.muted ? 1 : 0);
        if (c.locked) {
            out.print("      LOCK 1\n");
            ++ps.locked_items;
        }
        out.print("      SOFFS %.10f\n", c.source_offset);
        if (dump) std::fprintf(stderr, "CLIPCOL %d | %s | %s\n", c.color_index, t.name.c_str(), c.name.c_str());
        audio_item_color(s, o, out, t, c, lane, ti);
        if (!t.lanes.empty()) out.print("      YPOS %.6f %.6f 2\n", static_cast<double>(lane) / lanes, 1.0 / lanes);
        const bool vari = varispeed_track && changed;
        if (vari) {
            ++ps.varispeed_items;
            if (c.pitch != 0) ++ps.varispeed_pitch_dropped;
            if (stretched) ++ps.varispeed_warped;
        }
        out.print("      PLAYRATE %.9f %d %.6f -1 0 0.0025\n      CHANMODE 0\n      NAME %s\n", stretched ? 1.0 : c.play_rate,
                  vari ? 0 : 1, vari ? 0.0 : c.pitch, rpp_quote(c.name).c_str());
        if (stretched) {
            out.put("      SM");
            for (std::size_t k = 0; k < c.stretch_markers.size(); ++k) {
                const auto [x, y] = c.stretch_markers[k];
                if (k == 0)
                    out.print(" %.10f %.10f", x, y);
                else if (k % 28 == 0)
                    out.print("\n      SM %.10f %.10f", x, y);
                else
                    out.print(" + %.10f %.10f", x, y);
            }
            out.put("\n");
        }
        std::vector<std::pair<double, double>> line = item_gain_line(s, c);
        // A drawn fade's envelope carries the clip's gain where no line does, as the line it
        // comes back as does: the item volume is the rest.
        double volume = item_volume_db(s, c, line), carried = 0;
        if ((din || dout) && line.size() < 2) std::swap(volume, carried);
        if (c.gain_set || c.pan != 0 || c.phase_inverted || din || dout)
            out.print("      VOLPAN %.9f %g %d -1\n", std::pow(10.0, volume / 20), c.pan, c.phase_inverted ? -1 : 1);
        write_volume_envelope(s, out, c, std::move(line), din, dout, carried);
        const std::string found = locate_media_file(s, c.file_name, c.file_index);
        if (found.compare(0, s.audio_folder.size() + 1, s.audio_folder + "/") != 0) ++ps.audio_outside_media_folder;
        const std::string mel = o.no_ara ? std::string() : melodyne_take_fx(s, c, found, out);
        out.print("      <SOURCE WAVE\n        FILE %s\n      >\n", rpp_quote(project_media_path(found, s.output_path)).c_str());
        std::string block;
        if (!c.clip_effects.empty()) {
            const StripSettings cs = clip_effect_settings(c.clip_effects);
            std::set<std::string> notes, names;
            std::uint32_t counter = 0;
            const std::string text = channel_strip_standins(cs, c.pan != 0, false, ps.audio_item_serial * 16 + 0x43460000u,
                                                            counter, notes, names, FxStyle("        ", 0, [&s](std::uint32_t seed) { return unique_fxid(s, seed); }), s.session_rate);
            for (const std::string& n : notes) ++ps.clip_effects_notes[n];
            if (!text.empty()) {
                for (const std::string& n : names) ++ps.clip_effects_standins[n];
                ++ps.clip_effects_items;
                block = "      <TAKEFX\n        SHOW 0\n        LASTSEL 0\n        DOCKED 0\n" + text + "      >\n";
                ps.clips_with_take_fx[c.name] = "take FX";
            }
        }
        if (!mel.empty()) {
            if (!block.empty())
                block.insert(64, mel);
            else
                block = "      <TAKEFX\n        SHOW 0\n        LASTSEL 0\n        DOCKED 0\n" + mel + "      >\n";
        }
        out.put(block);
        out.put("    >\n");
        ++ps.audio_item_serial;
    }
}

void write_midi_items(Conversion& s, const Options& o, RppOut& out, const OutTrack& t) {
    ProjectState& ps = s.project;
    const MidiPatch* patch = lookup2(s.midi_strip_settings, t.name, t.key);
    const RealtimeProperties* rp = nullptr;
    if (auto it = s.midi_realtime_properties.find(t.key.empty() ? t.name : t.key); it != s.midi_realtime_properties.end())
        rp = &it->second;
    else if (auto it2 = s.midi_realtime_properties.find(t.name); it2 != s.midi_realtime_properties.end())
        rp = &it2->second;
    // The properties are the track's: counted once for a track that writes an item.
    if (rp && std::any_of(t.midi_items.begin(), t.midi_items.end(), [](const MidiItem& m) { return m.length > 0; })) {
        if (rp->delay_on || rp->transpose_on || rp->velocity_on) ++ps.midi_properties_applied;
        if (rp->quantize_on || rp->duration_on) ++ps.midi_properties_not_carried;
    }
    for (const MidiItem& m : t.midi_items) {
        if (m.length <= 0) continue;
        out.print("    <ITEM\n      POSITION %.10f\n      SNAPOFFS 0\n      LENGTH %.10f\n", m.position, m.length);
        if (m.source_offset > 0) out.print("      SOFFS %.10f\n", m.tempo_source_offset >= 0 ? m.tempo_source_offset : m.source_offset);
        out.print("      LOOP 0\n      ALLTAKES 0\n      FADEIN 1 0 0 1 0 0 0\n      FADEOUT 1 0 0 1 0 0 0\n");
        if (m.color_index != -2) {
            own_color(s, o, out, m.color_index);
        } else if (s.clip_color_scheme == 1) {
            std::uint32_t col = 0x1d7c090;
            if (ps.dark_theme_colors) {
                col = 0x1af956a;
                ++ps.theme_measured_colors;
            }
            emit_color(ps, o, out, col);
            ++ps.midi_items_default_color;
        }
        out.print("      MUTE %d 0\n", m.muted ? 1 : 0);
        if (m.locked) {
            out.print("      LOCK 1\n");
            ++ps.locked_items;
        }
        out.print("      NAME %s\n      <SOURCE MIDI\n        HASDATA 1 %d QN\n", rpp_quote(m.name).c_str(), 960);
        // The strip's volume and pan, at the clip's start where the clip's own controllers 7 and 10
        // would stand: after the notes and the controllers of lower kind or number, before the rest.
        std::vector<std::pair<int, std::uint8_t>> strip;
        int program = -1;
        if (patch) {
            bool cc7 = false, cc10 = false;
            for (const MidiEvent& e : m.events) {
                if ((e.status & 0xf0) == 0xb0 && e.data1 == 7) cc7 = true;
                if ((e.status & 0xf0) == 0xb0 && e.data1 == 10) cc10 = true;
            }
            if (!cc7) strip.emplace_back(7, static_cast<std::uint8_t>(patch->volume & 0xff));
            if (!cc10) strip.emplace_back(10, static_cast<std::uint8_t>(patch->pan & 0xff));
            if (patch->program >= 0) program = patch->program;
            if (!(cc7 && cc10)) {
                const auto at = ps.midi_tracks_volume_pan_as_cc.try_emplace(t.key.empty() ? t.name : t.key, -1).first;
                if (!cc7) at->second = patch->volume & 0xff;
            }
        }
        int transpose = 0, scale = 100, offset = 0, delay = 0;
        bool velocity_on = false;
        if (rp) {
            if (rp->transpose_on) transpose = rp->transpose_octaves * 12 + rp->transpose_semitones;
            if (rp->velocity_on) {
                velocity_on = true;
                scale = rp->velocity_scale;
                offset = rp->velocity_offset;
            }
            if (rp->delay_on) delay = rp->delay;
        }
        std::size_t strip_next = 0;
        std::uint64_t previous = 0;
        // The patch's program change, at the clip's first tick that plays, ahead of everything there:
        // one ahead of the clip's start is not sent.
        auto program_at = [&](std::uint64_t time, bool last) {
            if (program < 0 || (!last && time < m.start_tick)) return;
            out.print("        E %llu c0 %02x 00\n", static_cast<unsigned long long>(m.start_tick - previous),
                      static_cast<unsigned>(program) & 0xff);
            previous = m.start_tick;
            program = -1;
        };
        auto strip_until = [&](std::uint64_t time, const MidiEvent* e) {
            for (; strip_next < strip.size(); ++strip_next) {
                const auto [number, value] = strip[strip_next];
                if (e && (time < m.start_tick || (time == m.start_tick && !follows_controller(*e, number)))) break;
                out.print("        E %llu b0 %02x %02x\n", static_cast<unsigned long long>(m.start_tick - previous),
                          static_cast<unsigned>(number), static_cast<unsigned>(value));
                previous = m.start_tick;
            }
        };
        for (const MidiEvent& e : m.events) {
            const long long shifted = static_cast<long long>(e.tick) + delay;
            const std::uint64_t time = shifted < 0 ? 0 : static_cast<std::uint64_t>(shifted);
            program_at(time, false);
            strip_until(time, &e);
            const std::uint64_t delta = time > previous ? time - previous : 0;
            previous = time;
            const unsigned kind = e.status & 0xf0;
            int d1 = e.data1, d2 = e.data2;
            bool muted = e.muted != 0;
            if (kind == 0x80 || kind == 0x90 || kind == 0xa0) {
                d1 += transpose;
                if (d1 < 0 || d1 > 127) {
                    d1 = d1 < 0 ? 0 : 127;
                    muted = true;
                    // A note is counted by its note-on, not by each of its events.
                    if (kind == 0x90 && d2 != 0) ++ps.midi_transpose_clamped;
                }
            }
            if (kind == 0x90 && d2 >= 1 && velocity_on)
                d2 = std::clamp(static_cast<int>(d2 * scale / 100.0 + 0.5) + offset, 1, 127);
            if (e.status == 0xf0) {
                std::string bytes = "\xF0" + e.sysex + "\xF7";
                out.print("        <X %llu 0\n          %s\n        >\n", static_cast<unsigned long long>(delta),
                          base64_encode(bytes).c_str());
            } else {
                out.print("        %s %llu %02x %02x %02x\n", muted ? "Em" : "E", static_cast<unsigned long long>(delta),
                          static_cast<unsigned>(e.status), static_cast<unsigned>(d1) & 0xff, static_cast<unsigned>(d2) & 0xff);
            }
            if (muted)
                ++ps.midi_muted_events;
            else if (kind == 0x90 && d2 >= 1)
                ++ps.midi_notes_written;
        }
        program_at(0, true);
        strip_until(0, nullptr);
        // The source ends where the clip does, or a tick after its last event where that lies later:
        // an end inside the clip would be an event it plays, and the source no longer the clip's.
        const std::uint64_t end = std::max(previous + 1, m.end_tick);
        out.print("        E %llu b0 7b 00\n      >\n    >\n", static_cast<unsigned long long>(end - previous));
    }
}

}  // namespace zud
