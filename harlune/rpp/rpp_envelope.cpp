#include "harlune/rpp/rpp_envelope.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "common/fader_law.hpp"
#include "container/ticks.hpp"
#include "harlune/stages/conversion.hpp"

namespace zud {

namespace {

using common::LAW_POS;
using common::law_db;
using common::law_position;

// (fraction, dB) points strictly between two levels along the fader law.
std::vector<std::pair<double, double>> law_points(double a, double b) {
    std::vector<std::pair<double, double>> out;
    if (std::fabs(a - b) <= 1.5) return out;
    const double q = law_position(a), o = law_position(b);
    if (std::fabs(o - q) < 1e-12) return out;
    std::vector<double> path{q};
    if (o > q) {
        for (double p : LAW_POS)
            if (p > q + 1e-9 && p < o - 1e-9) path.push_back(p);
    } else {
        for (int k = 5; k >= 0; --k)
            if (LAW_POS[k] > o + 1e-9 && LAW_POS[k] < q - 1e-9) path.push_back(LAW_POS[k]);
    }
    path.push_back(o);
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const double p0 = path[i], p1 = path[i + 1];
        int steps = static_cast<int>(std::ceil(std::fabs(law_db(p0) - law_db(p1)) / 1.5));
        if (steps < 2) steps = 1;
        steps = std::min(steps, 200);
        for (int l = i == 0 ? 1 : 0; l < steps; ++l) {
            const double x = p0 + l * (p1 - p0) / steps;
            out.emplace_back((x - q) / (o - q), law_db(x));
        }
    }
    return out;
}

double point_value(int kind, double v) {
    switch (kind) {
        case ENV_VOLUME: return std::pow(10.0, v / 10.0 / 20.0);
        case ENV_MUTE: return v == 1 ? 0.0 : 1.0;
        default: return v != 0 ? -v / 100.0 : 0.0;
    }
}

bool armable(const std::string& name) {
    return name == "VOLENV2" || name == "PANENV2" || name == "MUTEENV" || name == "DUALPANENVL" || name == "DUALPANENV";
}

}  // namespace

EnvelopeSettings& envelope_settings(Conversion& s) { return s.project.envelopes; }

double lane_seconds(const Conversion& s, double p, bool ticks) {
    if (!ticks) return s.session_rate > 0 ? p / s.session_rate : 0;
    const std::vector<TempoPoint>& ev = s.tables.tempo_events;
    if (ev.empty()) return p * 60 / (s.session_tempo * ptxtree::TICKS_PER_QUARTER);
    if (p < ev.front().position) return p * 60 / (ev.front().bpm * ptxtree::TICKS_PER_QUARTER);
    double sum = 0;
    for (std::size_t k = 0; k < ev.size() && ev[k].position < p; ++k) {
        const double next = k + 1 < ev.size() ? ev[k + 1].position : 1e18;
        sum += (std::min(p, next) - ev[k].position) * 60 / (ev[k].bpm * ptxtree::TICKS_PER_QUARTER);
    }
    return sum;
}

int write_envelope(Conversion& s, RppOut& out, const std::string& name, const AutomationLane& lane, int kind, const char* indent,
                   bool write_when_empty) {
    if (lane.points.empty() && !write_when_empty) return 0;
    EnvelopeSettings& es = envelope_settings(s);
    const int armed = es.armed != 0 && armable(name) ? 1 : 0;
    const int shape = kind == ENV_MUTE ? 1 : 0;
    out.print("%s<%s\n%s  ACT %d -1\n%s  VIS 1 1 1\n%s  LANEHEIGHT 0 0\n%s  ARM %d\n%s  DEFSHAPE %d -1 -1\n", indent, name.c_str(),
              indent, es.active, indent, indent, indent, armed, indent, shape);
    const std::string pt_indent = std::string(indent) + "  ";
    out.point(pt_indent, 0.0, point_value(kind, lane.initial), shape);
    const double sample = 1.0 / (s.session_rate > 0 ? s.session_rate : 48000);
    for (std::size_t k = 0; k < lane.points.size(); ++k) {
        const LanePoint& p = lane.points[k];
        const double t = lane_seconds(s, p.position, lane.ticks);
        if (kind == ENV_VOLUME && k > 0) {
            const LanePoint& prev = lane.points[k - 1];
            const double t0 = lane_seconds(s, prev.position, lane.ticks);
            double last = t0;
            int added = 0;
            const double a = prev.value / 10.0, b = p.value / 10.0;
            for (auto [f, db] : law_points(a, b)) {
                double place = prev.position + f * (p.position - prev.position);
                // A sample lane's point falls on a whole sample, at the fader's level there.
                if (!lane.ticks && p.position > prev.position) {
                    place = std::round(place);
                    f = (place - prev.position) / (p.position - prev.position);
                    db = law_db(law_position(a) + f * (law_position(b) - law_position(a)));
                }
                const double at = lane_seconds(s, place, lane.ticks);
                if (at < last + sample - 1e-9 || at > t - sample + 1e-9) continue;
                out.point(pt_indent, at, std::pow(10.0, db / 20.0), 0);
                last = at;
                ++added;
            }
            if (added > 0) {
                ++es.volume_ramps_refined;
                es.volume_ramp_points += static_cast<std::uint32_t>(added);
            }
        }
        out.point(pt_indent, t, point_value(kind, p.value), shape);
    }
    out.print("%s>\n", indent);
    return static_cast<int>(lane.points.size());
}

bool send_switched_off(const AutomationLane* mute_lane) { return mute_lane && mute_lane->points.empty() && mute_lane->initial != 0; }

int write_receive(Conversion& s, RppOut& out, int source, int post_fader, const AutomationLane* volume_lane, const AutomationLane* mute_lane,
                  int polarity, double level_db, double pan, int source_channels) {
    const int muted = send_switched_off(mute_lane) ? 1 : 0;
    if (muted) ++envelope_settings(s).sends_inactive_muted;
    out.print("    AUXRECV %d %d %.10f %g %d 0 %d %d 0 -1:U 4177951 -1 ''\n", source, post_fader == 1 ? 0 : 3,
              std::pow(10.0, level_db / 20.0), pan, muted, polarity, source_channels);
    int points = 0;
    if (volume_lane && !volume_lane->points.empty())
        points += write_envelope(s, out, "AUXVOLENV " + std::to_string(source), *volume_lane, ENV_VOLUME, "    ", false);
    if (mute_lane && !mute_lane->points.empty())
        points += write_envelope(s, out, "AUXMUTEENV " + std::to_string(source), *mute_lane, ENV_MUTE, "    ", false);
    return points;
}

}  // namespace zud
