/*
 * Fits ReaEQ bands to the analog curve of an EQ3 band. fit_eq3_band asks the cache first, then
 * builds the target with fit_target, scores the direct bands with fit_error and, if they miss by
 * too much, runs simplex_fit in stages that can each add a band. The search works on points of ln
 * frequency, gain and ln Q; each try passes through apply_fit_params, which limits it and writes
 * it into the band, before fit_error scores it. band.reference must hold the direct bands before
 * the search, since the limits are measured from it.
 */
#include "common/eqfit.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "common/reafx.hpp"
#include "common/text.hpp"

namespace common {

namespace {

using cplx = std::complex<double>;
constexpr double PI = std::numbers::pi;

// The floor turns a zero magnitude into -240 dB instead of minus infinity; fit_error floors its
// power at 1e-24 for the same limit.
double level_db(double magnitude) { return 20 * std::log10(std::max(magnitude, 1e-12)); }

// The analog response of the EQ3 band at f.
cplx analog_response(const Eq3Band& b, double f) {
    const cplx j(0, 1);
    switch (b.kind) {
        case 2: {
            // Inverting the ratio for a high-pass lets the low-pass formulas below serve both
            // directions.
            const double C = b.high ? b.freq_hz / f : f / b.freq_hz;
            cplx H = 1;
            if (b.slope == 1 || b.slope == 3) H /= 1.0 + j * C;
            // At the corner C is 1 and a section's magnitude equals its Q, so 0.70710678 gives -3
            // dB there; for slope 3 the one-pole part gives the -3 dB and the section of Q 1 adds
            // none.
            auto section = [&](double qs) { H /= (1 - C * C) + j * (C / qs); };
            if (b.slope == 2) section(0.70710678);
            if (b.slope == 3) section(1.0);
            if (b.slope == 4) {
                section(0.5411961);
                section(1.30656296);
            }
            return H;
        }
        case 1: {
            const double A = std::pow(10.0, b.gain_db / 40);
            return common::analog_shelf(f / b.freq_hz, A, std::sqrt(A) / b.q, b.high != 0);
        }
        case 3: {
            const double C = f / b.freq_hz;
            const cplx r = (1 - C * C) / ((1 - C * C) + j * (C / b.q));
            // Squared, to match the two equal notch bands of the direct mapping.
            return r * r;
        }
        default: {
            return common::analog_bell(f / b.freq_hz, std::pow(10.0, b.gain_db / 40), b.q);
        }
    }
}

// The coefficients are not divided by a0; fit_error carries a0 in the denominator instead.
struct Biquad {
    double b0, b1, b2, a0, a1, a2;
};

// RBJ Audio EQ Cookbook coefficients of a ReaEQ band.
Biquad biquad(const FitBand& band, double rate) {
    const double w0 = 2 * PI * band.freq / rate;
    const auto c = common::rbj_biquad(band.type, w0, std::pow(10.0, band.gain / 40), std::sin(w0) / (2 * band.q));
    return {c[0], c[1], c[2], c[3], c[4], c[5]};
}

// The bands enter the key only by their count, so they must be the direct bands that follow from
// the settings. Settings that agree to nine digits share an entry.
std::string fit_key(const Eq3Band& b, double rate) {
    std::string key = common::cfmt("%d %.9g %.9g %.9g %d %d %.9g %.9g %u %d%d", b.kind, b.freq_hz, b.gain_db, b.q, b.high,
                                   b.slope, b.first_order_hz, rate, static_cast<unsigned>(b.bands.size()), 0, b.split);
    if (key.size() > 199) key.resize(199);
    return key;
}

// The logarithms make equal steps equal ratios and keep frequency and Q positive when
// apply_fit_params takes the exponential; both must be above zero here.
std::vector<double> point_of(const Eq3Band& band) {
    std::vector<double> p;
    p.reserve(3 * band.bands.size());
    for (const FitBand& b : band.bands) {
        p.push_back(std::log(b.freq));
        p.push_back(b.gain);
        p.push_back(std::log(b.q));
    }
    return p;
}

}  // namespace

FitTarget fit_target(const Eq3Band& band, double rate) {
    FitTarget t;
    // At 44100 Hz the top is 20000, as 0.46 x rate is 20286; at 32000 Hz it is 14720.
    t.top = std::min(0.46 * rate, 20000.0);
    if (t.top >= 20)
        for (int k = 0;; ++k) {
            const double f = 20 * std::pow(2.0, k / 24.0);
            if (f > t.top) break;
            t.freq.push_back(f);
        }
    // At 48000 Hz these points lie 380 Hz apart, from 20380 to 23040 Hz. They let fit_error hold
    // down a rise above the top.
    for (int i = 1; i <= 8; ++i) {
        const double f = t.top + i * (0.48 * rate - t.top) / 8;
        if (f > t.top + 1) t.freq.push_back(f);
    }
    for (double f : t.freq) {
        t.level_db.push_back(level_db(std::abs(analog_response(band, f))));
        const double w = 2 * PI * f / rate;
        const cplx z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2 * w);
        t.z1.push_back(z1);
        t.z2.push_back(z2);
        // Stays 1 without a first-order part, so fit_error can multiply by it in either case.
        cplx fo = 1;
        if (band.first_order_hz > 0) {
            const double wc = 2 * PI * band.first_order_hz, K = 3 * rate;
            // a + b is 1, so the low-pass passes 0 Hz unchanged and 1 - L blocks it. For 1502 Hz
            // at 48000 Hz, a is about 0.877 and b about 0.123.
            const double a = (K - wc) / (K + wc), b = 2 * wc / (K + wc);
            const cplx L = b / (1.0 - a * z1);
            fo = band.high ? 1.0 - L : L;
        }
        t.first_order.push_back(fo);
    }
    return t;
}

double fit_error(const Eq3Band& band, const FitTarget& target, bool thinned, double rate) {
    std::vector<Biquad> qs;
    qs.reserve(band.bands.size());
    for (const FitBand& b : band.bands) qs.push_back(biquad(b, rate));
    double worst = 0, sum = 0;
    std::size_t scored = 0;
    for (std::size_t k = 0; k < target.freq.size(); ++k) {
        const bool above = target.freq[k] > target.top;
        // Only points up to the top are thinned; the few above it all count.
        if (thinned && !above && k % static_cast<std::size_t>(target.thin) != 0) continue;
        const double t = target.level_db[k];
        // Where the target is this deep, as in a notch, a decibel miss would outweigh the rest of
        // the curve.
        if (t < -50) continue;
        // |response|^2 as the product of the squared magnitudes of the numerators over the
        // denominators: b0 + b1 z + b2 z^2 with z = e^(-jw).
        const double c1 = target.z1[k].real(), s1 = target.z1[k].imag();
        const double c2 = target.z2[k].real(), s2 = target.z2[k].imag();
        // Starting from the first-order power makes the bands correct the whole chain, not just
        // their own share.
        double num = std::norm(target.first_order[k]), den = 1;
        for (const Biquad& q : qs) {
            const double nr = q.b0 + q.b1 * c1 + q.b2 * c2, ni = q.b1 * s1 + q.b2 * s2;
            const double dr = q.a0 + q.a1 * c1 + q.a2 * c2, di = q.a1 * s1 + q.a2 * s2;
            num *= nr * nr + ni * ni;
            den *= dr * dr + di * di;
        }
        const double g = 10 * std::log10(std::max(num / den, 1e-24));
        // Below -20 dB the miss is measured in amplitude, so quiet parts weigh less: -34 dB
        // against a target of -40 dB costs about 0.25 instead of 6.
        double miss = t >= -20 ? std::fabs(g - t) : 25 * std::fabs(std::pow(10.0, t / 20) - std::pow(10.0, g / 20));
        if (above) miss = std::max(0.0, g - t - 3);
        if (thinned) {
            // The eighth power keeps the score close to the largest miss while every scored point
            // still has a say: misses of 1 and 2 dB give about 1.83.
            const double m2 = miss * miss, m4 = m2 * m2;
            sum += m4 * m4;
            ++scored;
        } else {
            worst = std::max(worst, miss);
        }
    }
    if (!thinned) return worst;
    // With no point scored the divisor becomes 1 and the result is 0.
    return std::pow(sum / static_cast<double>(scored ? scored : 1), 1.0 / 8);
}

void apply_fit_params(Eq3Band& band, const std::vector<double>& point, double rate) {
    for (std::size_t i = 0; i < band.bands.size() && 3 * i + 2 < point.size(); ++i) {
        FitBand& b = band.bands[i];
        const bool shelf_or_bell = b.type == 8 || b.type == 0 || b.type == 1;
        double freq = std::clamp(std::exp(point[3 * i]), 10.0, 0.48 * rate);
        double q = std::exp(point[3 * i + 2]);
        q = std::max(q, 0.02);
        q = std::min(q, b.type == 3 || b.type == 4 ? 2.0 : 30.0);
        // Bands past the end of reference were added by the fit and count as free, as do those
        // marked free.
        if (i < band.reference.size() && !band.reference[i].free) {
            const FitBand& r = band.reference[i];
            // A pass filter above 0.2 x rate (9600 Hz at 48000 Hz) gets wider limits.
            const bool steep = (b.type == 3 || b.type == 4) && r.freq > 0.2 * rate;
            freq = std::max(0.8 * r.freq, std::min(freq, (steep ? 1.8 : 1.25) * r.freq));
            // Only shelves and bells take the gain; for other types that coordinate changes
            // nothing.
            if (shelf_or_bell) b.gain = std::clamp(point[3 * i + 1], r.gain - 3, r.gain + 3);
            q = std::max((steep ? 0.3 : 0.5) * r.q, std::min(q, (steep ? 3.0 : 2.0) * r.q));
        } else if (shelf_or_bell) {
            b.gain = std::clamp(point[3 * i + 1], -12.0, 12.0);
        }
        // Runs last because the limit depends on the gain just set: about 0.7745 at 0 dB and 0.794
        // at 12 dB. It may push Q below the window around the reference.
        if (b.type == 0 || b.type == 1) {
            const double A = std::pow(10.0, b.gain / 40);
            q = std::min(q, 0.9999 / std::sqrt(2 - (A + 1 / A) / 6));
        }
        b.freq = freq;
        b.q = q;
    }
}

// Runs all its iterations without an early stop. The thinned flag steers the search only; the
// returned miss is the full one.
double simplex_fit(Eq3Band& band, const FitTarget& target, bool thinned, int iterations, double rate, double scale) {
    const std::size_t n = 3 * band.bands.size();
    if (n == 0) return fit_error(band, target, false, rate);
    // Each call overwrites band.bands with the tried point. The point itself stays unlimited, so
    // points beyond a limit score as the limit does.
    auto score = [&](const std::vector<double>& p) {
        apply_fit_params(band, p, rate);
        return fit_error(band, target, thinned, rate);
    };
    std::vector<std::vector<double>> v(n + 1, point_of(band));
    // Each further corner moves one coordinate: gain by 1 dB, ln frequency or ln Q by 0.1 (about
    // 10.5 %), all times scale.
    for (std::size_t k = 1; k <= n; ++k) v[k][k - 1] += ((k - 1) % 3 == 1 ? 1.0 : 0.1) * scale;
    std::vector<double> s(n + 1);
    for (std::size_t k = 0; k <= n; ++k) s[k] = score(v[k]);
    std::vector<std::size_t> order(n + 1);
    std::vector<double> c(n), r(n), e(n), kk(n);
    for (int it = 0; it < iterations; ++it) {
        std::iota(order.begin(), order.end(), 0);
        // Sorts indices so that points and scores move together, best first and worst at n; the
        // stable sort keeps ties in a repeatable order.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return s[a] < s[b]; });
        std::vector<std::vector<double>> sv(n + 1);
        std::vector<double> ss(n + 1);
        for (std::size_t k = 0; k <= n; ++k) {
            sv[k] = std::move(v[order[k]]);
            ss[k] = s[order[k]];
        }
        v = std::move(sv);
        s = std::move(ss);
        std::fill(c.begin(), c.end(), 0.0);
        // The centroid leaves out the worst point, v[n], which is then mirrored through it.
        for (std::size_t k = 0; k < n; ++k)
            for (std::size_t d = 0; d < n; ++d) c[d] += v[k][d];
        for (double& x : c) x /= static_cast<double>(n);
        const std::vector<double>& w = v[n];
        for (std::size_t d = 0; d < n; ++d) r[d] = c[d] + (c[d] - w[d]);
        const double sr = score(r);
        if (sr < s[0]) {
            // The mirrored point beats the best, so try twice as far and keep the better of the
            // two.
            for (std::size_t d = 0; d < n; ++d) e[d] = c[d] + 2 * (c[d] - w[d]);
            const double se = score(e);
            if (se < sr) {
                v[n] = e;
                s[n] = se;
            } else {
                v[n] = r;
                s[n] = sr;
            }
        } else if (sr < s[n - 1]) {
            v[n] = r;
            s[n] = sr;
        } else {
            // Mirroring did not help enough: try halfway between the centroid and the worst point.
            for (std::size_t d = 0; d < n; ++d) kk[d] = c[d] + 0.5 * (w[d] - c[d]);
            const double sk = score(kk);
            if (sk < s[n]) {
                v[n] = kk;
                s[n] = sk;
            } else {
                // Nothing beat the worst point, so pull all corners halfway to the best. v[0]
                // stays put, which keeps the best score.
                for (std::size_t k = 1; k <= n; ++k) {
                    for (std::size_t d = 0; d < n; ++d) v[k][d] = v[0][d] + 0.5 * (v[k][d] - v[0][d]);
                    s[k] = score(v[k]);
                }
            }
        }
    }
    // The last iteration may have replaced points after the sort, so the best is looked up again.
    // It must be written back because band.bands holds the last point tried.
    std::size_t best = 0;
    for (std::size_t k = 1; k <= n; ++k)
        if (s[k] < s[best]) best = k;
    apply_fit_params(band, v[best], rate);
    return fit_error(band, target, false, rate);
}

void fit_eq3_band(Eq3Band& band, double rate, EqFitCache& cache) {
    // Taken before the fit changes the bands: their count is part of the key, and a later call
    // arrives with the direct bands.
    const std::string key = fit_key(band, rate);
    if (const auto it = cache.find(key); it != cache.end()) {
        band = it->second;
        return;
    }
    const FitTarget target = fit_target(band, rate);
    band.reference = band.bands;
    band.error_db = fit_error(band, target, false, rate);
    if (band.error_db <= common::EQ_CURVE_GOOD_DB) {
        cache.emplace(key, band);
        return;
    }
    // Set before the copy so that best and the trials made from it carry the mark.
    band.fitted = 1;
    Eq3Band best = band;
    static constexpr double FRACTIONS[3][3] = {{0.45, 0.40, 0.33}, {0.42, 0.38, 0.30}, {0.36, 0.30, 0.25}};
    // Stage 0 only moves the direct bands, stage 1 tries a high shelf, stages 2 and 3 a bell. Each
    // trial starts from best, so a stage that brought no gain leaves no band behind.
    for (int stage = 0; stage < 4; ++stage) {
        const int trials = stage == 0 ? 1 : 3;
        Eq3Band kept;
        bool have = false;
        for (int j = 0; j < trials; ++j) {
            Eq3Band trial = best;
            if (stage > 0) {
                FitBand added;
                added.type = stage == 1 ? 1 : 8;
                added.q = stage == 1 ? 0.7 : 1.0;
                added.gain = j == 0 ? 0 : j == 1 ? 3 : -3;
                // The three trials differ in start frequency and gain, as a simplex finds only a
                // nearby minimum; at 48000 Hz the first shelf starts at 21600 Hz.
                added.freq = FRACTIONS[stage - 1][j] * rate;
                added.free = 1;
                trial.bands.push_back(added);
                ++trial.extra_bands;
            }
            const int nb = static_cast<int>(trial.bands.size());
            // A coarse search on the smooth thinned score comes first, then a fine one on the
            // largest miss with a tenth of the steps. One band gets 550 and 250 iterations.
            simplex_fit(trial, target, true, 400 + 150 * nb, rate, 1.0);
            trial.error_db = simplex_fit(trial, target, false, 200 + 50 * nb, rate, 0.1);
            // have is needed because a fresh Eq3Band has an error of 0, which no trial could beat.
            if (!have || trial.error_db < kept.error_db) {
                kept = std::move(trial);
                have = true;
            }
        }
        if (kept.error_db < best.error_db - 1e-9) best = std::move(kept);
        if (best.error_db <= common::EQ_CURVE_GOOD_DB) break;
    }
    band = best;
    // Results that still miss the goal are stored too, so the long search is not repeated for
    // them.
    cache.emplace(key, band);
}

}  // namespace common
