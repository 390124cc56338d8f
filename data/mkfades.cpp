// Generates the fade shape table of both converters: for every Pro Tools fade setting (slope, side,
// sign, standard curve or S-curve) and every magnitude key, the REAPER fade shape and
// curvature whose curve comes nearest to the Pro Tools curve, and the difference left.
//
// The Pro Tools curves, as rises from the silent end (u = 0) to full level (u = 1), with
// p = 1 + 24 * key / 32767:
//   equal gain, standard curve: fade in u^p for a positive value, 1 - (1 - u)^p for a
//     negative one; a fade out the other way round;
//   equal gain, S-curve: the S of power p for a positive value (0.5 (2u)^p below the
//     middle, mirrored above it), the S of power 1/p for a negative one;
//   equal power (slope 1): sin(pi/2 * g(u)), g the equal-gain rise of the same setting.
// REAPER's candidates are the curves its shapes play in closed form: shapes 0, 2, 3 and 4
// at every curvature from -1 to 1 (the blends of their curves at 0 and at 1 or -1), shape 1
// from 0 to 1, shape 5 (3u^2 - 2u^3), shape 6 (the S of power 4) and shape 7 (sin(pi u/2))
// at 0, and shape 7 at 1 (u^4), curvatures in steps of 0.01. The difference of a candidate
// is the largest |20 log10(pt / reaper)| at u = i/200 (i = 1..199) where the Pro Tools
// curve is above -40 dB and REAPER's above 1e-9; the first candidate with the smallest
// difference wins (shapes in increasing order, curvatures increasing).
//
// Seven rows were measured on REAPER's and Pro Tools' own renders, which play curves the
// closed forms above do not hold (REAPER's shapes 5 to 7 away from curvature 0, Pro Tools'
// equal-power bends); they replace the fitted rows, and their partner tables take them with
// the opposite curvature. The rows the model alone fits are written too, as
// FADE_MODEL_TABLE.
//
// Usage: mkfades OUT.cpp
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int TABLES = 16;
constexpr int ROWS = 37;
constexpr int KEYS[ROWS] = {250,  500,  750,  1000, 1250, 1500,  1750,  2000,  2250,  2500,  2750,  3000,  3250,
                            3500, 3750, 4000, 4500, 5000, 5500,  6000,  6500,  7000,  7500,  8000,  9000,  10000,
                            11000, 12000, 13000, 14000, 15000, 16000, 18000, 20000, 24000, 28000, 32767};
constexpr double PI = 3.14159265358979323846;
constexpr int POINTS = 199;

struct Row {
    int key;
    int shape;
    double curvature;
    double error;
};

double u_at(int i) { return (i + 1) / 200.0; }

double s_curve(double u, double p) { return u < 0.5 ? 0.5 * std::pow(2 * u, p) : 1 - 0.5 * std::pow(2 * (1 - u), p); }

// The Pro Tools rise of table t at magnitude key.
double pt_rise(int t, int key, double u) {
    const bool out = t & 1, negative = t & 2, s = t & 4, equal_power = t & 8;
    const double p = 1 + 24.0 * key / 32767;
    double g;
    if (s) {
        g = s_curve(u, negative ? 1 / p : p);
    } else {
        const bool power_form = out == negative;  // fade in positive, fade out negative: u^p
        g = power_form ? std::pow(u, p) : 1 - std::pow(1 - u, p);
    }
    return equal_power ? std::sin(PI / 2 * g) : g;
}

double named(const char* n, double u) {
    std::string s(n);
    if (s == "u") return u;
    if (s == "u2") return u * u;
    if (s == "u4") return u * u * u * u;
    if (s == "inv2") return 1 - (1 - u) * (1 - u);
    return 1 - std::pow(1 - u, 4);  // inv4
}

struct Candidate {
    int shape;
    double c;  // curvature of the rise
    std::array<double, POINTS> log_gain;
    std::array<bool, POINTS> audible;
};

std::vector<Candidate> candidates() {
    struct Blend {
        const char* at0;
        const char* at1;
        const char* atm1;
    };
    const Blend blends[5] = {{"u", "u4", "inv4"}, {"inv2", "u4", nullptr}, {"u", "u2", "inv2"}, {"u", "u4", "inv4"}, {"u", "u4", "inv4"}};
    std::vector<std::pair<int, double>> keys;
    std::vector<std::function<double(double)>> curves;
    for (int shape = 0; shape <= 7; ++shape) {
        if (shape <= 4) {
            for (int ci = -100; ci <= 100; ++ci) {
                const double c = ci / 100.0;
                const Blend b = blends[shape];
                const char* other = c > 0 ? b.at1 : b.atm1;
                if (ci != 0 && !other) continue;
                keys.emplace_back(shape, c);
                curves.push_back([b, other, c](double u) {
                    return c == 0 ? named(b.at0, u) : (1 - std::fabs(c)) * named(b.at0, u) + std::fabs(c) * named(other, u);
                });
            }
        } else if (shape == 5) {
            keys.emplace_back(5, 0.0);
            curves.push_back([](double u) { return 3 * u * u - 2 * u * u * u; });
        } else if (shape == 6) {
            keys.emplace_back(6, 0.0);
            curves.push_back([](double u) { return s_curve(u, 4); });
        } else {
            keys.emplace_back(7, 0.0);
            curves.push_back([](double u) { return std::sin(PI * u / 2); });
            keys.emplace_back(7, 1.0);
            curves.push_back([](double u) { return u * u * u * u; });
        }
    }
    std::vector<Candidate> out;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        Candidate c{keys[k].first, keys[k].second, {}, {}};
        for (int i = 0; i < POINTS; ++i) {
            const double g = curves[k](u_at(i));
            c.audible[i] = g > 1e-9;
            c.log_gain[i] = c.audible[i] ? 20 * std::log10(g) : 0;
        }
        out.push_back(c);
    }
    return out;
}

Row fit(int t, int key, const std::vector<Candidate>& cands) {
    std::array<double, POINTS> ref{};
    std::array<bool, POINTS> used{};
    for (int i = 0; i < POINTS; ++i) {
        const double r = pt_rise(t, key, u_at(i));
        used[i] = r > 0.01;
        ref[i] = used[i] ? 20 * std::log10(r) : 0;
    }
    const Candidate* best = nullptr;
    double best_off = 0;
    for (const Candidate& c : cands) {
        double off = 0;
        for (int i = 0; i < POINTS; ++i)
            if (used[i] && c.audible[i]) off = std::max(off, std::fabs(ref[i] - c.log_gain[i]));
        if (!best || off < best_off) {
            best = &c;
            best_off = off;
        }
    }
    const bool out = t & 1;
    // A REAPER fade out's curvature acts on its rise with the opposite sign.
    double curvature = out ? -best->c : best->c;
    if (curvature == 0) curvature = 0;  // no negative zero
    return Row{key, best->shape, curvature, std::round(best_off * 10) / 10};
}

struct Measured {
    int table;
    int key;
    int shape;
    double curvature;
    double error;
};
constexpr Measured MEASURED[] = {
    {0, 250, 2, 0.43, 1.2}, {0, 8000, 6, 1, 8.5},    {0, 32767, 3, 1, 29.6}, {8, 250, 7, 0.02, 0.1},
    {8, 8000, 2, -0.06, 0.1}, {8, 32767, 1, 0.67, 1.3}, {9, 8000, 7, 0.3, 0.5},
};
// Tables that hold the same shapes and errors with opposite curvatures.
constexpr int PARTNER[TABLES] = {3, 2, 1, 0, 5, 4, 7, 6, 11, 10, 9, 8, -1, -1, -1, -1};

void write_table(std::FILE* f, const char* name, const std::vector<std::vector<Row>>& rows) {
    std::fprintf(f, "const FadeShapeRow %s[FADE_TABLES][FADE_ROWS] = {\n", name);
    for (int t = 0; t < TABLES; ++t) {
        std::fprintf(f, "    {  // table %d\n", t);
        for (const Row& r : rows[t])
            std::fprintf(f, "        {%d, %d, %.2f, %.1f},\n", r.key, r.shape, r.curvature == 0 ? 0.0 : r.curvature, r.error);
        std::fprintf(f, "    },\n");
    }
    std::fprintf(f, "};\n\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkfades OUT.cpp\n");
        return 2;
    }
    const std::vector<Candidate> cands = candidates();
    std::vector<std::vector<Row>> model(TABLES);
    for (int t = 0; t < TABLES; ++t)
        for (int key : KEYS) model[t].push_back(fit(t, key, cands));
    std::vector<std::vector<Row>> table = model;
    for (const Measured& m : MEASURED) {
        for (int t : {m.table, PARTNER[m.table]}) {
            if (t < 0) continue;
            for (Row& r : table[t])
                if (r.key == m.key) r = Row{m.key, m.shape, t == m.table ? m.curvature : -m.curvature, m.error};
        }
    }
    const std::string path = argv[1];
    const std::string part = path + ".part";
    std::FILE* f = std::fopen(part.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "mkfades: cannot write %s\n", part.c_str());
        return 1;
    }
    std::fprintf(f, "// Generated by data/mkfades.cpp; not to be edited.\n#include \"common/fade_table.hpp\"\n\nnamespace common {\n\n");
    write_table(f, "FADE_SHAPE_TABLE", table);
    write_table(f, "FADE_MODEL_TABLE", model);
    std::fprintf(f, "}  // namespace common\n");
    if (std::fclose(f) != 0 || std::rename(part.c_str(), path.c_str()) != 0) {
        std::remove(part.c_str());
        std::fprintf(stderr, "mkfades: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
