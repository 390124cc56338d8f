// REAPER's volume-envelope value at a time, through the fader-scaled table.
#include "sorvant/playback/volcurve.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "sorvant/playback/volcurve_table.hpp"

namespace volcurve {

using volcurve_table::CURVE;
using volcurve_table::TOP;

const int N = static_cast<int>(CURVE.size()) - 1;
const double TOPAMP = CURVE[CURVE.size() - 1];

double amp_of(double x) {
    // A value that is not a number keeps the first operand of each comparison: the top.
    double c = x < TOP ? x : TOP;
    c = c > 0.0 ? c : 0.0;
    const double y = c / TOP * N;
    const int k = std::min(N - 1, static_cast<int>(y));
    return CURVE[k] + (CURVE[k + 1] - CURVE[k]) * (y - k);
}

double pos_of(double amp) {
    double a = amp < TOPAMP ? amp : TOPAMP;
    a = a > 0.0 ? a : 0.0;
    const auto k = static_cast<int>(std::upper_bound(CURVE.begin(), CURVE.end(), a) - CURVE.begin()) - 1;
    if (k >= N) return TOP;
    const double span = CURVE[k + 1] - CURVE[k];
    return (k + (a - CURVE[k]) / span) / N * TOP;
}

double between(double a1, double a2, double f, bool fader) {
    if (!fader) return a1 + (a2 - a1) * f;
    const double p1 = pos_of(a1), p2 = pos_of(a2);
    return amp_of(p1 + (p2 - p1) * f);
}

namespace {

// The value within segment j (from point j to j + 1) at t.
double in_segment(const Points& p, std::size_t j, double t, bool fader) {
    const Point& a = p[j];
    const Point& b = p[j + 1];
    if (a.shape == 1) return a.v;
    const double f = (t - a.t) / (b.t - a.t);
    if (!fader) return a.v + (b.v - a.v) * f;  // between's straight line, without the call
    return between(a.v, b.v, f, true);
}

}  // namespace

double value_at(const Points& p, double t, bool fader) {
    if (p.empty()) return 1.0;
    if (t <= p.front().t) return p.front().v;
    for (std::size_t j = 0; j + 1 < p.size(); ++j)
        if (p[j + 1].t > t) return in_segment(p, j, t, fader);
    return p.back().v;
}

Curve::Curve(Points points) : pts_(std::move(points)) {
    bool numbers = std::none_of(pts_.begin(), pts_.end(), [](const Point& q) { return std::isnan(q.t); });
    if (numbers) {
        std::vector<double> run;
        if (pts_.size() > 1) run.reserve(pts_.size() - 1);
        for (std::size_t i = 1; i < pts_.size(); ++i)
            run.push_back(run.empty() || pts_[i].t > run.back() ? pts_[i].t : run.back());
        run_ = std::move(run);
    }
    flat_ok_ = run_ && std::all_of(pts_.begin(), pts_.end(),
                                   [](const Point& q) { return std::isfinite(q.t) && std::isfinite(q.v); });
}

std::size_t Curve::segment(double t, std::size_t& hint) const {
    const std::vector<double>& run = *run_;
    // Most often that of the time last asked for, or the next: the one count that fits t.
    auto fits = [&](std::size_t j) { return j <= run.size() && (j == 0 || run[j - 1] <= t) && (j == run.size() || t < run[j]); };
    if (fits(hint)) return hint;
    if (fits(hint + 1)) return ++hint;
    hint = static_cast<std::size_t>(std::upper_bound(run.begin(), run.end(), t) - run.begin());
    return hint;
}

double Curve::value_at(double t, bool fader, std::size_t& hint) const {
    if (!run_) return volcurve::value_at(pts_, t, fader);
    if (pts_.empty()) return 1.0;
    if (t <= pts_.front().t) return pts_.front().v;
    const std::size_t j = segment(t, hint);
    if (j + 1 >= pts_.size()) return pts_.back().v;
    return in_segment(pts_, j, t, fader);
}

double Curve::value_at(double t, bool fader) const {
    std::size_t from = 0;
    return value_at(t, fader, from);
}

std::optional<std::int64_t> Reader::stretch(double t) {
    const Curve& c = *curve_;
    if (!c.flat_ok_) return std::nullopt;
    const Points& p = c.pts_;
    if (p.empty()) return -2;
    if (t <= p.front().t) return -1;
    const std::size_t j = c.segment(t, hint_);
    return static_cast<std::int64_t>(std::min(j, p.size() - 1));
}

std::optional<Reader::End> Reader::stretch_end(std::int64_t p) const {
    const Curve& c = *curve_;
    if (p == -1 && !c.pts_.empty()) return End{c.pts_.front().t, true};
    if (p < 0 || !c.run_ || static_cast<std::size_t>(p) >= c.run_->size()) return std::nullopt;
    return End{(*c.run_)[static_cast<std::size_t>(p)], false};
}

std::optional<std::int64_t> Reader::piece(double t) {
    const std::optional<std::int64_t> j = stretch(t);
    if (!j || *j < 0) return j;
    const Points& p = curve_->pts_;
    const auto k = static_cast<std::size_t>(*j);
    if (k + 1 >= p.size() || p[k].shape == 1 || p[k].v == p[k + 1].v) return j;
    return std::nullopt;
}

std::vector<Reader> readers(const std::vector<const Curve*>& curves) {
    std::vector<Reader> r;
    r.reserve(curves.size());
    for (const Curve* c : curves) r.emplace_back(*c);
    return r;
}

Grid::Grid(std::int64_t from, std::int64_t to, std::int64_t step, std::vector<std::int64_t> extra)
    : from_(from), step_(step), count_(to >= from ? static_cast<std::size_t>((to - from) / step + 1) : 0) {
    std::sort(extra.begin(), extra.end());
    extra.erase(std::unique(extra.begin(), extra.end()), extra.end());
    std::erase_if(extra, [&](std::int64_t v) { return v < 0 || (count_ && v >= from && v <= to && (v - from) % step == 0); });
    own_ = std::move(extra);
    list_ = own_;
    rank_.reserve(own_.size());
    for (std::size_t x = 0; x < own_.size(); ++x) {
        const std::int64_t v = own_[x];
        const std::size_t below = v <= from ? 0 : std::min<std::size_t>(count_, static_cast<std::size_t>((v - from + step - 1) / step));
        rank_.push_back(x + below);
    }
    aim();
}

void Grid::aim() const {
    const std::size_t c = hint_;
    first_ = c == 0 ? 0 : rank_[c - 1] + 1;
    last_ = c == rank_.size() ? std::numeric_limits<std::size_t>::max() : rank_[c] == 0 ? 0 : rank_[c] - 1;
    if (c < rank_.size() && rank_[c] == 0) first_ = 1;
}

std::int64_t Grid::ranked(std::size_t i) const {
    // The own places ranked below i: most often those of the last place asked for, or a few more.
    std::size_t c = hint_;
    auto fits = [&](std::size_t k) { return (k == 0 || rank_[k - 1] < i) && (k == rank_.size() || rank_[k] >= i); };
    if (!fits(c)) {
        if (c < rank_.size() && rank_[c] < i && (c + 1 == rank_.size() || rank_[c + 1] >= i)) ++c;
        else c = static_cast<std::size_t>(std::lower_bound(rank_.begin(), rank_.end(), i) - rank_.begin());
        hint_ = c;
        aim();
    }
    if (c < rank_.size() && rank_[c] == i) return list_[c];
    return from_ + static_cast<std::int64_t>(i - c) * step_;
}

bool Grid::holds(std::int64_t s) const {
    if (count_ && s >= from_ && s <= from_ + static_cast<std::int64_t>(count_ - 1) * step_ && (s - from_) % step_ == 0)
        return true;
    return std::binary_search(list_.begin(), list_.end(), s);
}

bool Grid::walked_to(std::int64_t s, std::size_t& at) const {
    const std::size_t n = list_.size();
    if (at > n || (at > 0 && list_[at - 1] >= s)) {
        at = static_cast<std::size_t>(std::lower_bound(list_.begin(), list_.end(), s) - list_.begin());
    } else if (at < n && list_[at] < s) {
        // Galloping on from the last: the places asked for are most often near one another.
        std::size_t lo = at + 1, step = 1;
        while (lo + step <= n && list_[lo + step - 1] < s) {
            lo += step;
            step *= 2;
        }
        at = static_cast<std::size_t>(std::lower_bound(list_.begin() + static_cast<std::ptrdiff_t>(lo),
                                                       list_.begin() + static_cast<std::ptrdiff_t>(std::min(n, lo + step - 1)), s) -
                                      list_.begin());
    }
    if (at < n && list_[at] == s) return true;
    return multiple(s);
}

std::size_t Grid::places_below(std::int64_t s) const {
    std::size_t below = static_cast<std::size_t>(std::lower_bound(list_.begin(), list_.end(), s) - list_.begin());
    if (count_ && s > from_) below += std::min<std::size_t>(count_, static_cast<std::size_t>((s - from_ + step_ - 1) / step_));
    return below;
}

std::vector<std::int64_t> Grid::laid_out() const {
    std::vector<std::int64_t> g;
    g.reserve(size());
    std::size_t x = 0;
    for (std::size_t k = 0; k < count_; ++k) {
        const std::int64_t m = from_ + static_cast<std::int64_t>(k) * step_;
        for (; x < list_.size() && list_[x] < m; ++x) g.push_back(list_[x]);
        g.push_back(m);
    }
    g.insert(g.end(), list_.begin() + static_cast<std::ptrdiff_t>(x), list_.end());
    return g;
}

namespace {

// The last index from i up to k of the grid whose time lies within `end`, the time at i lying
// within it: the first sample past it found from its time, then the places below that counted;
// none where the sample is too far out to be told exactly.
std::optional<std::size_t> last_within(const Grid& grid, std::size_t i, std::size_t k, Reader::End end, double rate) {
    auto within = [&](std::int64_t s) {
        const double t = static_cast<double>(s) / rate;
        return end.through ? t <= end.at : t < end.at;
    };
    const double x = std::floor(end.at * rate);
    if (!(std::fabs(x) < 4503599627370496.0)) return std::nullopt;
    auto past = static_cast<std::int64_t>(x);
    for (int n = 0; within(past); ++past)
        if (++n > 8) return std::nullopt;
    for (int n = 0; !within(past - 1); --past)
        if (++n > 8) return std::nullopt;
    const std::size_t below = grid.places_below(past);
    return std::clamp(below == 0 ? i : below - 1, i, k);
}

}  // namespace

std::size_t segment_end(std::span<Reader> curves, const Grid& grid, std::size_t i, double rate) {
    std::size_t k = grid.empty() ? 0 : grid.size() - 1;
    for (Reader& c : curves) {
        const auto p = c.stretch(static_cast<double>(grid[i]) / rate);
        if (!p) return i;
        // The stretch's times are those below its end, and a grid's times ascend with its places.
        // The first and the last stretch run on to the grid's end.
        const std::optional<Reader::End> end = c.stretch_end(*p);
        if (!end && (*p == -2 || static_cast<std::size_t>(*p) + 1 == c.curve().size())) continue;
        if (const auto got = end ? last_within(grid, i, k, *end, rate) : std::nullopt) {
            k = *got;
            if (k == i) return i;
            continue;
        }
        // Galloping first: a stretch is most often short against the grid.
        std::size_t lo = i, hi = k, step = 1;
        while (lo + step <= hi && c.stretch(static_cast<double>(grid[lo + step]) / rate) == p) {
            lo += step;
            step *= 2;
        }
        hi = std::min(hi, lo + step - 1);
        while (lo < hi) {
            const std::size_t mid = (lo + hi + 1) / 2;
            if (c.stretch(static_cast<double>(grid[mid]) / rate) == p) lo = mid;
            else hi = mid - 1;
        }
        k = lo;
        if (k == i) return i;
    }
    return k;
}

std::size_t flat_end(std::span<Reader> curves, const Grid& grid, std::size_t i, double rate) {
    // Where one of them moves there is nothing to search.
    for (Reader& c : curves)
        if (!c.piece(static_cast<double>(grid[i]) / rate)) return i;
    // A flat piece is the whole of the segment (or the stretch before the first point or after the
    // last) its time lies in: each curve keeps its piece just as far as it stays in its segment.
    return segment_end(curves, grid, i, rate);
}

}  // namespace volcurve
