// The pan-law rules the planners and the routing rewrites share.
#include "sorvant/playback/panlaw.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "common/numbers.hpp"

namespace panlaw {

using common::round_half_even;

namespace {

constexpr double PI = std::numbers::pi;
constexpr double SIN1 = 0.8414709848078965;
// Half the fader's step of a tenth of a dB.
constexpr double FITTED_MISS = 0.05;
int taper_of(long long flags) { return static_cast<int>(flags & 3); }
double db_of(double v) { return 20.0 * std::log10(v); }

// The fader factor that plays (left, right) at a pan whose two sides are (pl, pr), neither silent,
// and the larger miss of the two sides, in dB. The gain that misses both least is their geometric
// mean; where that misses by more than half a fader tenth, the pan step misses the quiet side by
// more than the fader can mend, and the gain plays the louder side, which is what is heard.
PtPan fitted(int pan, double left, double right, double pl, double pr) {
    const double gain = std::sqrt((left / pl) * (right / pr));
    const double miss = std::fabs(db_of(left / (pl * gain)));
    if (miss <= FITTED_MISS) return {pan, gain, miss};
    const bool left_loud = left >= right;
    const double loud = left_loud ? left / pl : right / pr;
    return {pan, loud, std::fabs(db_of(left_loud ? right / (pr * loud) : left / (pl * loud)))};
}

}  // namespace

double center(std::string_view key) {
    for (const auto& [k, g] : CENTER)
        if (k == key) return g;
    throw std::logic_error("no Pan Depth " + std::string(key));
}

double pt_c() {
    static const double c = center("3.0") / std::sqrt(0.5);
    return c;
}

std::optional<Sides> reaper_mono(double g, double p, long long flags) {
    if (flags < 0 || flags > 8 || !(g > 0)) return std::nullopt;
    const int taper = taper_of(flags);
    const double ap = std::fabs(p);
    auto louder = [&](double loud, double soft) -> Sides { return p <= 0 ? Sides{loud, soft} : Sides{soft, loud}; };
    if (g > 1.000001) {
        if (std::fabs(g - 1.9952623) < 0.0001 || (taper == 2 && g <= 1.9953)) return louder(1 + (g - 1) * ap, 1 - ap);
        if (taper == 1 || g > 1.9 + 0.000001) return std::nullopt;
        auto r = reaper_mono(1 / g, p, flags);
        if (!r) return std::nullopt;
        return Sides{r->first * g, r->second * g};
    }
    if (taper == 2) {
        if (g < 0.4999) return std::nullopt;
        return louder(g + (1 - g) * ap, g * (1 - ap));
    }
    if (taper == 0 || g <= std::sqrt(0.5) + 0.0001) {
        if (g < 0.4999) return std::nullopt;
        const double t = (p + 1) * PI / 4;
        const double v = (1 - 1 / (std::cos(t) + std::sin(t))) / (1 - 1 / std::sqrt(2.0));
        const double k = 1 + (g * std::sqrt(2.0) - 1) * v;
        return Sides{k * std::cos(t), k * std::sin(t)};
    }
    if (std::fabs(g - 1) < 0.000001) return louder(1.0, 1 - ap);
    if (g > (taper == 3 ? 0.98 : 0.95) + 0.000001) return std::nullopt;
    const double s = std::asin(g) / (PI / 4);
    const double a = (g - SIN1) / (1 - SIN1);
    const bool knee = taper == 3 && g > SIN1;
    auto side = [&](double x) {
        if (knee) {
            const double u = 2 * x;
            return u <= a ? u : a + (1 - a) * std::sin(std::min(PI / 2, (u - a) / (1 - a)));
        }
        return std::sin(std::min(PI / 2, x * (PI / 2) * s));
    };
    return Sides{side((1 - p) / 2), side((1 + p) / 2)};
}

PtPan pt_for(double left, double right) {
    const double c = pt_c();
    int pan = static_cast<int>(std::clamp(round_half_even(100 * (std::atan2(right, left) * 4 / PI - 1)), -100.0, 100.0));
    if (right <= 1e-9) pan = -100;
    else if (left <= 1e-9) pan = 100;
    else if (pan == -100) pan = -99;
    else if (pan == 100) pan = 99;
    if (pan == -100) return {-100, left / c, 0.0};
    if (pan == 100) return {100, right / c, 0.0};
    const double t = (pan / 100.0 + 1) * PI / 4;
    return fitted(pan, left, right, c * std::cos(t), c * std::sin(t));
}

PtPan pt_for_linear(double left, double right) {
    const double sum = left + right;
    if (!(sum > 1e-12)) return {0, 0.0, 0.0};
    const int pan = static_cast<int>(std::clamp(round_half_even(100 * (right - left) / sum), -100.0, 100.0));
    const double a = pan / 100.0;
    const double pl = (1 - a) / 2, pr = (1 + a) / 2;
    if (pl <= 1e-12) return {pan, right / pr, 0.0};
    if (pr <= 1e-12) return {pan, left / pl, 0.0};
    return fitted(pan, left, right, pl, pr);
}

}  // namespace panlaw
