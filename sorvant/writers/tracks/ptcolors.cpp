#include "sorvant/writers/tracks/ptcolors.hpp"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "sorvant/writers/tracks/setstrip.hpp"

namespace ptcolors {

namespace {

double lin(double c) {
    double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double f(double t) {
    return t > 0.008856451679035631 ? std::pow(t, 0.3333333333333333) : (903.2962962962963 * t + 16) / 116;
}

double rad(double deg) { return deg * std::numbers::pi / 180.0; }
double deg(double r) { return r * 180.0 / std::numbers::pi; }

double hue(double b, double ap, double cp) {
    if (cp == 0.0) return 0.0;
    double h = std::fmod(deg(std::atan2(b, ap)), 360.0);
    if (h < 0) h += 360.0;
    return h;
}

}  // namespace

Lab lab(const Rgb& rgb) {
    double R = lin(rgb[0]), G = lin(rgb[1]), B = lin(rgb[2]);
    double x = (0.4124564 * R + 0.3575761 * G + 0.1804375 * B) / 0.95047;
    double y = 0.2126729 * R + 0.7151522 * G + 0.072175 * B;
    double z = (0.0193339 * R + 0.119192 * G + 0.9503041 * B) / 1.08883;
    double fx = f(x), fy = f(y), fz = f(z);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

double chroma(const Rgb& rgb) {
    Lab l = lab(rgb);
    return std::hypot(l[1], l[2]);
}

double de2000_lab(const Lab& p, const Lab& q, double kL) {
    if (kL == 0.0) throw std::domain_error("a lightness weight of 0");
    const double L1 = p[0], a1 = p[1], b1 = p[2], L2 = q[0], a2 = q[1], b2 = q[2];
    const double C1 = std::hypot(a1, b1), C2 = std::hypot(a2, b2);
    const double Cm = (C1 + C2) / 2;
    const double Cm7 = std::pow(Cm, 7);
    const double G = 0.5 * (1 - std::sqrt(Cm7 / (Cm7 + 6103515625.0)));
    const double a1p = (1 + G) * a1, a2p = (1 + G) * a2;
    const double C1p = std::hypot(a1p, b1), C2p = std::hypot(a2p, b2);
    const double h1p = hue(b1, a1p, C1p), h2p = hue(b2, a2p, C2p);
    const double dLp = L2 - L1, dCp = C2p - C1p;
    double dhp;
    if (C1p * C2p == 0) dhp = 0.0;
    else if (std::fabs(h2p - h1p) <= 180) dhp = h2p - h1p;
    else if (h2p > h1p) dhp = h2p - h1p - 360;
    else dhp = h2p - h1p + 360;
    const double dHp = 2 * std::sqrt(C1p * C2p) * std::sin(rad(dhp / 2));
    const double Lpm = (L1 + L2) / 2, Cpm = (C1p + C2p) / 2;
    double hpm;
    if (C1p * C2p == 0) hpm = h1p + h2p;
    else if (std::fabs(h1p - h2p) <= 180) hpm = (h1p + h2p) / 2;
    else if (h1p + h2p < 360) hpm = (h1p + h2p + 360) / 2;
    else hpm = (h1p + h2p - 360) / 2;
    const double T = 1 - 0.17 * std::cos(rad(hpm - 30)) + 0.24 * std::cos(rad(2 * hpm)) +
                     0.32 * std::cos(rad(3 * hpm + 6)) - 0.2 * std::cos(rad(4 * hpm - 63));
    const double dth = 30 * std::exp(-std::pow((hpm - 275) / 25, 2));
    const double Cpm7 = std::pow(Cpm, 7);
    const double Rc = 2 * std::sqrt(Cpm7 / (Cpm7 + 6103515625.0));
    const double Sl = 1 + 0.015 * std::pow(Lpm - 50, 2) / std::sqrt(20 + std::pow(Lpm - 50, 2));
    const double Sc = 1 + 0.045 * Cpm;
    const double Sh = 1 + (0.015 * Cpm) * T;
    const double Rt = -std::sin(rad(2 * dth)) * Rc;
    const double l = dLp / (kL * Sl), c = dCp / Sc, h = dHp / Sh;
    return std::sqrt(l * l + c * c + h * h + Rt * c * h);
}

double de2000(const Rgb& c1, const Rgb& c2, double kL) { return de2000_lab(lab(c1), lab(c2), kL); }

std::pair<int, double> nearest(const Rgb& rgb, const std::map<int, Rgb>& palette) {
    if (palette.empty()) throw std::invalid_argument("an empty palette");
    // Keys ascend, so a strictly smaller difference is needed to replace an earlier key.
    std::pair<int, double> best{0, 0.0};
    bool first = true;
    for (const auto& [key, colour] : palette) {
        double d = de2000(rgb, colour, KL);
        if (first || d < best.second) best = {key, d};
        first = false;
    }
    return best;
}

std::tuple<std::optional<int>, std::string, double> track_color(const Rgb& rgb) {
    for (std::size_t k = 0; k < setstrip::PALETTE.size(); ++k)
        if (setstrip::PALETTE[k] == rgb) return {static_cast<int>(k) + 1, "exact", 0.0};
    if (chroma(rgb) < NEUTRAL_C) return {std::nullopt, "gray", 0.0};
    static const std::map<int, Rgb> palette = [] {
        std::map<int, Rgb> m;
        for (std::size_t k = 0; k < setstrip::PALETTE.size(); ++k) m[static_cast<int>(k) + 1] = setstrip::PALETTE[k];
        return m;
    }();
    auto [n, d] = nearest(rgb, palette);
    return {n, "nearest", d};
}

namespace {

int clamp8(double x) {
    if (x <= 0) return 0;
    if (x >= 255) return 255;
    return static_cast<int>(x + 0.5);
}

// The column 1 to 24 of a clip colour index (index 0 gives 24).
int column_of(int idx) { return ((idx - 1) % 24 + 24) % 24 + 1; }

}  // namespace

Rgb rgb_of(int v) { return {v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF}; }

Rgb swatch_at(int row, int column) {
    const auto& p = setstrip::PALETTE.at(static_cast<std::size_t>(23 * row + column - 1));
    return {p[0], p[1], p[2]};
}

std::optional<Rgb> fwd_125(int idx) {
    const int column = column_of(idx);
    if (idx >= 1 && idx <= 47 && PT_BODY[column - 1] != 0) return rgb_of(PT_BODY[column - 1]);
    if (idx >= 25 && idx <= 95 && idx % 24 >= 1 && idx % 24 <= 23) return swatch_at(idx / 24 - 1, idx % 24);
    return std::nullopt;
}

std::optional<Rgb> fwd_2026(int idx) {
    if (idx < 1 || idx > 95 || column_of(idx) > 23) return std::nullopt;
    const int column = column_of(idx);
    Rgb stored;
    if (auto it = PT26_STORED.find(column); it != PT26_STORED.end()) {
        stored = rgb_of(it->second);
    } else {
        stored = swatch_at(0, column);
        for (int& c : stored) c = clamp8(0.22 * c + 36);
    }
    for (int& s : stored) s = clamp8((s - 18.9) / 0.275);
    return stored;
}

const std::map<int, Rgb>& SWATCH() {
    static const std::map<int, Rgb> table = [] {
        std::map<int, Rgb> m;
        for (int row = 0; row < 3; ++row)
            for (int column = 1; column <= 23; ++column) m[24 * (row + 1) + column] = swatch_at(row, column);
        return m;
    }();
    return table;
}

const std::map<Rgb, int>& FWD() {
    static const std::map<Rgb, int> table = [] {
        std::map<Rgb, int> m;
        std::vector<int> order;
        for (int i = 25; i <= 95; ++i) order.push_back(i);
        for (int i = 1; i <= 23; ++i) order.push_back(i);
        for (int idx : order)
            for (const auto& c : {fwd_125(idx), fwd_2026(idx)})
                if (c) m.emplace(*c, idx);  // the first index of a colour keeps it
        return m;
    }();
    return table;
}

std::tuple<int, std::string, double> clip_color(const Rgb& rgb) {
    if (auto it = FWD().find(rgb); it != FWD().end()) return {it->second, "from Pro Tools", 0.0};
    if (chroma(rgb) < NEUTRAL_C) return {-2, "gray", 0.0};
    auto [n, d] = nearest(rgb, SWATCH());
    return {n, d < 1e-09 ? "exact" : "nearest", d};
}

std::pair<int, double> marker_color(const Rgb& rgb, const std::map<int, Rgb>& palette) {
    return nearest(rgb, palette);
}

}  // namespace ptcolors
