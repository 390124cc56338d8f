// The clip gain model: scale, line fitting, file frames and the table entry.
#include "sorvant/playback/cgenv.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "common/env.hpp"
#include "common/numbers.hpp"

namespace cgenv {

double pos_of(double db) {
    if (db >= PTCG_DB[0]) return 0.0;
    for (int i = 0; i < 6; ++i)
        if (db >= PTCG_DB[i + 1])
            return PTCG_POS[i] + (PTCG_DB[i] - db) * (PTCG_POS[i + 1] - PTCG_POS[i]) / (PTCG_DB[i] - PTCG_DB[i + 1]);
    return 6.5;
}

double db_of(double pos) {
    if (pos <= 0.0) return 36.0;
    for (int i = 0; i < 6; ++i)
        if (pos <= PTCG_POS[i + 1])
            return PTCG_DB[i] - (pos - PTCG_POS[i]) * (PTCG_DB[i] - PTCG_DB[i + 1]) / (PTCG_POS[i + 1] - PTCG_POS[i]);
    return -144.0;
}

double pt_between(double da, double dbb, double f) {
    const double pa = pos_of(da), pb = pos_of(dbb);
    return db_of(pa + (pb - pa) * f);
}

double clamp(double db) { return std::min(TOP, std::max(FLOOR, db)); }

namespace {

std::int64_t whole(double x) { return static_cast<std::int64_t>(common::round_half_even(x)); }

double level(double a) { return a > 1e-09 ? clamp(20.0 * std::log10(a)) : FLOOR; }

// A level as a project holds it once written: its amplitude to nine decimals, from the level a
// session holds (a 32-bit float).
std::int64_t as_written(double db) { return whole(std::pow(10.0, static_cast<double>(static_cast<float>(db)) / 20.0) * 1e9); }

// Two levels that are one: a hair apart, or the same once written.
bool level_with(double a, double b) { return std::fabs(a - b) < 1e-09 || as_written(a) == as_written(b); }

// A level written and read back into a session again.
double read_back(double db) {
    const std::int64_t v = as_written(db);
    return v > 0 ? static_cast<double>(static_cast<float>(20.0 * std::log10(static_cast<double>(v) / 1e9))) : FLOOR;
}

// Whether a line along the scale from level a at sample s0 to b at s1 is written as REAPER's
// straight line alone: its levels (as read back) a step of the fader apart or less, or every
// point a step of the fader apart along it (and at each corner of the scale it crosses) within
// a sample of an end.
bool written_straight(std::int64_t s0, std::int64_t s1, double a, double b) {
    a = read_back(a);
    b = read_back(b);
    if (std::fabs(a - b) <= FADER_STEP) return true;
    const double c = pos_of(a), d = pos_of(b);
    if (std::fabs(d - c) < 1e-12) return true;
    std::vector<double> path{c};
    for (int k = 0; k < 7; ++k) {
        const double p = PTCG_POS[c < d ? k : 6 - k];
        if (p > std::min(c, d) + 1e-9 && p < std::max(c, d) - 1e-9) path.push_back(p);
    }
    path.push_back(d);
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const double p0 = path[i], p1 = path[i + 1];
        const int steps = std::clamp(static_cast<int>(std::ceil(std::fabs(db_of(p0) - db_of(p1)) / FADER_STEP)), 1, 200);
        for (int j = i == 0 ? 1 : 0; j < steps; ++j) {
            const double f = (p0 + j * (p1 - p0) / steps - c) / (d - c);
            const std::int64_t at = whole(static_cast<double>(s0) + static_cast<double>(s1 - s0) * f);
            if (at >= s0 + 1 && at <= s1 - 1) return false;
        }
    }
    return true;
}

// The points with each time a project writes to ten decimals of a second at a sample's time
// put on that sample: the line then takes a point's own value there, not a hair of the slope
// beside it, and a line read back and fitted again keeps its levels.
volcurve::Points on_samples(volcurve::Points pts, double rate) {
    for (auto& p : pts) {
        const double s = std::round(p.t * rate);
        if (std::fabs(p.t - s / rate) <= 5.001e-11) p.t = s / rate;
    }
    return pts;
}

}  // namespace

Line line(const volcurve::Points& written, bool fader, double base, double length, double rate, double tol, const Gain& mul,
          const std::vector<double>& marks) {
    const std::int64_t n = whole(length * rate);
    const volcurve::Points pts = on_samples(written, rate);
    const volcurve::Curve curve(pts);
    volcurve::Reader read(curve);
    auto target = [&](std::int64_t s) {
        const double t = static_cast<double>(s) / rate;
        double a = base * read.value_at(t, fader);
        if (mul) a *= mul(t);
        return level(a);
    };
    std::vector<std::int64_t> corners{0, n};
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const std::int64_t s = whole(pts[i].t * rate);
        if (s > 0 && s < n) {
            corners.push_back(s);
            if (s - 1 > 0 && i > 0 && pts[i - 1].shape == 1) corners.push_back(s - 1);
        }
    }
    for (double m : marks) {
        const std::int64_t s = whole(m * rate);
        if (s > 0 && s < n) corners.push_back(s);
    }
    std::sort(corners.begin(), corners.end());
    corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
    const std::int64_t step = std::max<std::int64_t>(1, static_cast<std::int64_t>(rate) / 1000);
    std::vector<std::int64_t> own;
    for (const auto& p : pts) own.push_back(whole(p.t * rate));
    std::sort(own.begin(), own.end());
    auto a_point = [&](std::int64_t s) { return std::binary_search(own.begin(), own.end(), s); };

    Line out{{0, target(0)}};
    // The fit, with an explicit stack: a segment either splits at its worst sample (left part
    // first) or ends in its far point. REAPER's straight line between two of the envelope's own
    // points is kept as it is where it is how the line along Pro Tools' scale between them is
    // written (within 0.033 dB of it inside one part of the scale).
    auto fit = [&](std::int64_t a0, std::int64_t b0) {
        std::vector<std::pair<std::int64_t, std::int64_t>> todo{{a0, b0}};
        const bool straight = !fader && !mul && a_point(a0) && a_point(b0);
        while (!todo.empty()) {
            const auto [s0, s1] = todo.back();
            todo.pop_back();
            const double d0 = target(s0), d1 = target(s1);
            if (straight && s0 == a0 && s1 == b0 && written_straight(s0, s1, d0, d1)) {
                out.emplace_back(s1, d1);
                continue;
            }
            const std::int64_t st = std::max<std::int64_t>(1, std::min(step, (s1 - s0) / 32));
            std::int64_t worst_at = -1;
            double worst_e = 0.0;
            for (std::int64_t k = s0 + st; k < s1; k += st) {
                const double p = pt_between(d0, d1, static_cast<double>(k - s0) / static_cast<double>(s1 - s0));
                const double r = target(k);
                const double e = std::fabs(p - r);
                if (std::max(p, r) > -72.0 && e > worst_e) {
                    worst_e = e;
                    worst_at = k;
                }
            }
            if (worst_at >= 0 && worst_e > tol && s1 - s0 > 2) {
                todo.emplace_back(worst_at, s1);
                todo.emplace_back(s0, worst_at);
            } else {
                out.emplace_back(s1, d1);
            }
        }
    };
    for (std::size_t i = 0; i + 1 < corners.size(); ++i) fit(corners[i], corners[i + 1]);

    Line thin{out.front()};
    for (std::size_t i = 1; i + 1 < out.size(); ++i) {
        const bool flat = level_with(out[i].second, thin.back().second) && level_with(out[i].second, out[i + 1].second);
        if (!flat) thin.push_back(out[i]);
    }
    if (out.size() > 1) thin.push_back(out.back());
    return thin;
}

Line frames(const Line& points, std::int64_t src) {
    Line v;
    const bool lead = src > 0 && !points.empty() && common::env_on("CGENV_FROM_ZERO");
    if (lead) v.emplace_back(0, points.front().second);
    for (const auto& [s, db] : points) v.emplace_back(src + s, db);
    return v;
}

Bytes entry(const Line& points, std::int64_t src) {
    const Line f = frames(points, src);
    const std::size_t m = f.size();
    if (m < 2) throw std::invalid_argument("a clip gain line needs two points or more");
    if (m > 65536) throw std::invalid_argument("a clip gain line of more than 65536 points");
    Bytes b("\x01\x46\x01\x00", 4);
    common::put_le32(b, static_cast<std::uint32_t>(14 + 8 * m));
    b += Bytes(2, '\0');
    common::put_le32(b, static_cast<std::uint32_t>(m));
    b += Bytes("\x04\x00", 2);
    common::put_le16(b, static_cast<std::uint16_t>(m - 1));
    common::put_le32(b, 0);
    for (const auto& [frame, db] : f) {
        if (frame < 0 || frame > 0xffffffffLL)
            throw std::invalid_argument("a clip gain point at frame " + std::to_string(frame) + " lies outside its field");
        common::put_le32(b, static_cast<std::uint32_t>(frame));
        b += f32_bytes(static_cast<float>(db));
    }
    return b;
}

Bytes f32_bytes(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    Bytes b;
    common::put_le32(b, u);
    return b;
}

float f32_at(common::BytesView b, std::size_t o) {
    const std::uint32_t u = common::le32(b, o);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

double worst(const volcurve::Points& pts, bool fader, double base, const Line& points, double rate, double length) {
    const std::int64_t n = whole(length * rate);
    const volcurve::Curve curve(on_samples(pts, rate));
    volcurve::Reader read(curve);
    const std::int64_t stride = std::max<std::int64_t>(1, static_cast<std::int64_t>(rate) / 2000);
    double w = 0.0;
    std::size_t j = 0;
    const std::size_t last = points.empty() ? 0 : points.size() - 1;
    if (points.empty()) return w;
    for (std::int64_t s = 0; s <= n; s += stride) {
        while (j + 1 < last && points[j + 1].first <= s) ++j;
        const auto [s0, d0] = points[j];
        const auto [s1, d1] = points[std::min(j + 1, last)];
        const double p = s1 <= s0 ? d0 : pt_between(d0, d1, static_cast<double>(s - s0) / static_cast<double>(s1 - s0));
        const double r = level(base * read.value_at(static_cast<double>(s) / rate, fader));
        if (std::max(p, r) > -72.0) w = std::max(w, std::fabs(p - r));
    }
    return w;
}

}  // namespace cgenv
