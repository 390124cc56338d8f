#include "harlune/rpp/rpp_envelope.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "common/fader_law.hpp"
#include "harlune/stages/conversion.hpp"
#include "harlune/stages/stage_clips.hpp"

namespace zud {

namespace {

using common::LAW_POS;
using common::law_db;
using common::law_position;

// How far REAPER's straight line in amplitude may stray from the law's: under the half tenth a
// lane point rounds by, within which the line converted again gains no point. Within one segment
// of the law, the line between two levels STRAIGHT_DB apart strays by less.
constexpr double STRAY_DB = 0.045;
constexpr double STRAIGHT_DB = 1.75;

// A point of the law between two levels: its fraction of the way, its level, and whether it is
// one of the law's bends.
struct LawPoint {
    double f = 0, db = 0;
    bool bend = false;
};

// The points strictly between two levels along the fader law: steps of at most 1.5 dB and the
// bends between where the levels lie further apart than STRAIGHT_DB, else each bend where the
// straight line strays from the law's by more than STRAY_DB.
std::vector<LawPoint> law_points(double a, double b) {
    std::vector<LawPoint> out;
    const double q = law_position(a), o = law_position(b);
    if (std::fabs(o - q) < 1e-12) return out;
    if (std::fabs(a - b) <= STRAIGHT_DB) {
        const double ga = std::pow(10.0, a / 20.0), gb = std::pow(10.0, b / 20.0);
        for (double p : LAW_POS) {
            if (!(std::min(q, o) + 1e-9 < p && p < std::max(q, o) - 1e-9)) continue;
            const double f = (p - q) / (o - q);
            if (std::fabs(law_db(p) - 20.0 * std::log10(ga + f * (gb - ga))) > STRAY_DB) out.push_back({f, law_db(p), true});
        }
        if (o < q) std::reverse(out.begin(), out.end());
        return out;
    }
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
            out.push_back({(x - q) / (o - q), law_db(x), l == 0});
        }
    }
    return out;
}

// The level of the session's line from (p0, a) to (p1, b) at place x, straight along the law.
double law_line(double p0, double a, double p1, double b, double x) {
    const double f = (x - p0) / (p1 - p0);
    return law_db(law_position(a) + f * (law_position(b) - law_position(a)));
}

// Points added among a sample lane's run from (p0, a) to (p1, b) wherever REAPER's straight
// line in amplitude between two of them strays from the law's line between the same two by
// more than STRAY_DB (levels under the lane's -120 dB taken as -120 dB): at the sample it strays
// most, at the session's level there in tenths, and again on each side. Converted again, the
// lane is then taken to be those very points.
void keep_to_law(std::vector<std::pair<double, double>>& run, double p0, double a, double p1, double b) {
    constexpr std::int64_t LOOKS = 256;
    auto floored = [](double d) { return std::max(d, -120.0); };
    std::vector<std::pair<double, double>> all{{p0, a}};
    all.insert(all.end(), run.begin(), run.end());
    all.emplace_back(p1, b);
    std::vector<std::pair<double, double>> out;
    int room = 64;
    std::function<void(std::pair<double, double>, std::pair<double, double>)> line = [&](auto u, auto v) {
        const auto span = static_cast<std::int64_t>(std::llround(v.first - u.first));
        if (span < 2 || room <= 0 || u.second == v.second) return;
        const double pu = law_position(u.second), pv = law_position(v.second);
        const double gu = std::pow(10.0, u.second / 20.0), gv = std::pow(10.0, v.second / 20.0);
        // Two samples apart, the sample between is the one before a point, where a lane converted
        // again takes REAPER's level as a step of its own, however small: it is a point here at that level.
        if (span == 2) {
            out.emplace_back(u.first + 1, std::round(200.0 * std::log10((gu + gv) / 2)) / 10);
            return;
        }
        if (std::fabs(u.second - v.second) < 0.15) return;
        std::vector<std::int64_t> looks;
        if (span - 1 <= LOOKS) {
            for (std::int64_t k = 1; k < span; ++k) looks.push_back(k);
        } else {
            for (std::int64_t k = 1; k <= LOOKS; ++k) looks.push_back(span * k / (LOOKS + 1));
            for (double bend : LAW_POS)
                if ((bend - pu) * (bend - pv) < 0) {
                    const auto at = static_cast<std::int64_t>(std::floor((bend - pu) / (pv - pu) * static_cast<double>(span)));
                    for (std::int64_t k : {at, at + 1})
                        if (k > 0 && k < span) looks.push_back(k);
                }
        }
        std::int64_t worst = 0;
        double most = STRAY_DB;
        for (std::int64_t k : looks) {
            const double f = static_cast<double>(k) / static_cast<double>(span);
            const double off = std::fabs(floored(law_db(pu + f * (pv - pu))) - floored(20.0 * std::log10(gu + f * (gv - gu))));
            if (off > most) {
                most = off;
                worst = k;
            }
        }
        if (worst == 0) return;
        const double x = u.first + static_cast<double>(worst);
        const std::pair<double, double> mid{x, std::round(law_line(p0, a, p1, b, x) * 10) / 10};
        --room;
        line(u, mid);
        out.push_back(mid);
        line(mid, v);
    };
    for (std::size_t k = 1; k < all.size(); ++k) {
        line(all[k - 1], all[k]);
        if (k + 1 < all.size()) out.push_back(all[k]);
    }
    run = std::move(out);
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
    return tick_seconds(s, p);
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
    int written = 1;
    const double rate = s.session_rate > 0 ? s.session_rate : 48000, sample = 1.0 / rate;
    for (std::size_t k = 0; k < lane.points.size(); ++k) {
        const LanePoint& p = lane.points[k];
        const double t = lane_seconds(s, p.position, lane.ticks);
        if (kind == ENV_VOLUME && k > 0) {
            const LanePoint& prev = lane.points[k - 1];
            const double t0 = lane_seconds(s, prev.position, lane.ticks);
            double last = t0;
            int added = 0;
            std::vector<std::pair<double, double>> run;  // (place, dB) between the two
            const double a = prev.value / 10.0, b = p.value / 10.0;
            for (auto [f, db, bend] : law_points(a, b)) {
                double place = prev.position + f * (p.position - prev.position);
                // A point falls on a whole sample, at the fader's level there; a bend's on the
                // side of its louder segment, whose slope is the gentler, so that the line to it
                // keeps to one segment. A tick lane's point goes to the tick of that sample, as
                // its points converted again are written.
                if (p.position > prev.position) {
                    const auto whole = [&](double x) { return !bend ? std::round(x) : b > a ? std::ceil(x) : std::floor(x); };
                    if (!lane.ticks) {
                        place = whole(place);
                    } else {
                        const double at = lane_seconds(s, place, true);
                        place += ticks_over(s, at, whole(at * rate) / rate - at);
                    }
                    f = (place - prev.position) / (p.position - prev.position);
                    db = law_db(law_position(a) + f * (law_position(b) - law_position(a)));
                }
                // In the tenths a lane holds, so that the point converted again is the same.
                db = std::round(db * 10) / 10;
                const double at = lane_seconds(s, place, lane.ticks);
                if (at < last + sample - 1e-9 || at > t - sample + 1e-9) continue;
                run.emplace_back(place, db);
                last = at;
            }
            if (!lane.ticks && p.position > prev.position) keep_to_law(run, prev.position, a, p.position, b);
            for (const auto& [place, db] : run) out.point(pt_indent, lane_seconds(s, place, lane.ticks), std::pow(10.0, db / 20.0), 0);
            added = static_cast<int>(run.size());
            written += added;
            if (added > 0) {
                ++es.volume_ramps_refined;
                es.volume_ramp_points += static_cast<std::uint32_t>(added);
            }
        }
        out.point(pt_indent, t, point_value(kind, p.value), shape);
        ++written;
    }
    out.print("%s>\n", indent);
    return written;
}

bool send_switched_off(const AutomationLane* mute_lane) { return mute_lane && mute_lane->points.empty() && mute_lane->initial != 0; }

int write_receive(Conversion& s, RppOut& out, int source, int post_fader, const AutomationLane* volume_lane, const AutomationLane* mute_lane,
                  int polarity, double level_db, double pan, int source_channels, double shift_db) {
    const int muted = send_switched_off(mute_lane) ? 1 : 0;
    if (muted) ++envelope_settings(s).sends_inactive_muted;
    // REAPER multiplies a receive's level by its level envelope, which holds the send's level
    // itself: under one the receive keeps only what its pan adds.
    const bool enveloped = volume_lane && !volume_lane->points.empty();
    // A send carries audio alone: the receive's MIDI is off, whatever the sending track plays.
    out.print("    AUXRECV %d %d %.10f %g %d 0 %d %d 0 -1:U 4177951 -1 ''\n", source, post_fader == 1 ? 0 : 3,
              std::pow(10.0, (enveloped ? shift_db : level_db) / 20.0), pan, muted, polarity, source_channels);
    int points = 0;
    if (volume_lane && !volume_lane->points.empty())
        points += write_envelope(s, out, "AUXVOLENV " + std::to_string(source), *volume_lane, ENV_VOLUME, "    ", false);
    if (mute_lane && !mute_lane->points.empty())
        points += write_envelope(s, out, "AUXMUTEENV " + std::to_string(source), *mute_lane, ENV_MUTE, "    ", false);
    return points;
}

}  // namespace zud
