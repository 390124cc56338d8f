#include "sorvant/writers/tracks/ptcolors.hpp"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "sorvant/writers/tracks/setstrip.hpp"

namespace ptcolors {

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

const std::map<int, Rgb>& DRAWN() {
    static const std::map<int, Rgb> table = [] {
        std::map<int, Rgb> m;
        for (int idx = 25; idx <= 47; ++idx) m[idx] = *fwd_2026(idx);
        return m;
    }();
    return table;
}

std::tuple<int, std::string, double> clip_color(const Rgb& rgb) {
    if (auto it = FWD().find(rgb); it != FWD().end()) return {it->second, "from Pro Tools", 0.0};
    if (chroma(rgb) < NEUTRAL_C) return {-2, "gray", 0.0};
    auto [n, d] = nearest(rgb, DRAWN());
    return {n, d < 1e-09 ? "exact" : "nearest", d};
}

std::pair<int, double> marker_color(const Rgb& rgb, const std::map<int, Rgb>& palette) {
    return nearest(rgb, palette);
}

}  // namespace ptcolors
