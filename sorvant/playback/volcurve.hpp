#pragma once
// What REAPER plays under a volume (or pan, or mute) envelope at a time: the value between two
// points, straight in amplitude or in REAPER's fader-scaled value; the envelope prepared once
// for fast evaluation (Curve), each reader's walk through it (Reader), and how far a sampler
// may go without the value changing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace volcurve {

// One envelope point: time in seconds, value (an amplitude for a volume envelope), shape
// (1 holds the value to the next point; any other shape is a straight line).
struct Point {
    double t = 0.0;
    double v = 0.0;
    int shape = 0;
    bool operator==(const Point&) const = default;
};
using Points = std::vector<Point>;

extern const int N;          // intervals of the table, 2000
extern const double TOPAMP;  // the largest amplitude of the scale, 4

// The amplitude at a scaled value, and the scaled value of an amplitude, through the table.
double amp_of(double x);
double pos_of(double amp);
// The amplitude a fraction f of the way from a1 to a2.
double between(double a1, double a2, double f, bool fader);

// An envelope's points prepared for many evaluations: the running maximum of the point times
// after the first, so that a segment is found by bisection. Never changed once made, so that
// any number of readers may evaluate it at once.
class Curve {
public:
    explicit Curve(Points points);
    const Points& points() const { return pts_; }
    std::size_t size() const { return pts_.size(); }
    bool empty() const { return pts_.empty(); }
    bool flat_ok() const { return flat_ok_; }
    double value_at(double t, bool fader) const;

private:
    friend class Reader;
    friend double value_at(const Points&, double, bool);
    // The number of run entries <= t, tried first at *hint (the count of the time last asked
    // for) and the one after it, which the search leaves there.
    std::size_t segment(double t, std::size_t& hint) const;
    double value_at(double t, bool fader, std::size_t& hint) const;
    Points pts_;
    std::optional<std::vector<double>> run_;
    bool flat_ok_ = false;
};

// One reader's walk through a curve: it keeps the segment of the time it last asked for, so
// that times asked for in order or close together are found without a search. Each reader
// holds its own; the curve is shared.
class Reader {
public:
    explicit Reader(const Curve& curve) : curve_(&curve) {}
    const Curve& curve() const { return *curve_; }
    double value_at(double t, bool fader) {
        // Most often a straight line in the segment of the time last asked for: worked out here
        // as the curve works it out.
        const Curve& c = *curve_;
        if (c.run_ && !fader) {
            const std::vector<double>& run = *c.run_;
            const std::size_t j = hint_;
            if (j < run.size() && t < run[j] && (j == 0 || run[j - 1] <= t) && t > c.pts_.front().t) {
                const Point& a = c.pts_[j];
                const Point& b = c.pts_[j + 1];
                if (a.shape != 1) return a.v + (b.v - a.v) * ((t - a.t) / (b.t - a.t));
            }
        }
        return c.value_at(t, fader, hint_);
    }
    // The flat piece t lies in (-2 no points, -1 before the first, j a holding segment or
    // n - 1 after the last), or none where the value moves with t.
    std::optional<std::int64_t> piece(double t);
    // The segment t lies in (-1 before the first point, n - 1 after the last), over which the
    // value is straight in t; none for points that are not all numbers.
    std::optional<std::int64_t> stretch(double t);
    // Where stretch p (as stretch gives it) ends: a time t past its beginning lies in it while
    // t < at, or t <= at where `through`; none where it runs on past every time.
    struct End {
        double at;
        bool through;
    };
    std::optional<End> stretch_end(std::int64_t p) const;

private:
    const Curve* curve_;
    std::size_t hint_ = 0;
};

// The envelope's value at t: 1.0 without points; the first point's value at or before its
// time; the last point's after the last time; else in the first segment whose end lies
// after t, held (shape 1) or straight.
double value_at(const Points& points, double t, bool fader);
inline double value_at(const Curve& c, double t, bool fader) { return c.value_at(t, fader); }

// Sample places in ascending order, each once, reached by index: a list laid out by the caller
// (viewed, not copied), or every multiple of a step over a span merged with places of its own,
// worked out when asked for rather than laid out.
class Grid {
public:
    Grid() = default;
    Grid(const std::vector<std::int64_t>& places) : list_(places) {}  // NOLINT: a list is a grid
    // The multiples of step from `from` to `to` and the extra places (not below 0), each once.
    Grid(std::int64_t from, std::int64_t to, std::int64_t step, std::vector<std::int64_t> extra);
    Grid(const Grid&) = delete;
    Grid& operator=(const Grid&) = delete;
    Grid(Grid&&) = default;
    Grid& operator=(Grid&&) = default;
    std::size_t size() const { return list_.size() + count_; }
    bool empty() const { return size() == 0; }
    std::int64_t operator[](std::size_t i) const {
        if (!count_) return list_[i];
        // A multiple with as many own places below it as the place last asked for: most places.
        if (i >= first_ && i <= last_) return from_ + static_cast<std::int64_t>(i - hint_) * step_;
        return ranked(i);
    }
    std::vector<std::int64_t> laid_out() const;
    // Whether s is one of the places.
    bool holds(std::int64_t s) const;
    // The same for places asked for in ascending order: `at` keeps the own places below the
    // last one asked for (0 at first), so that the next is found by walking on.
    bool holds(std::int64_t s, std::size_t& at) const {
        // Most often s lies between the own places about `at`, so that only a multiple can be it.
        const std::size_t n = list_.size();
        if (at <= n && (at == n || list_[at] > s) && (at == 0 || list_[at - 1] < s)) return multiple(s);
        return walked_to(s, at);
    }
    // How many places lie below s.
    std::size_t places_below(std::int64_t s) const;

private:
    std::int64_t ranked(std::size_t i) const;  // operator[], the own places below i found afresh
    bool multiple(std::int64_t s) const {      // whether s is one of the multiples
        return count_ && s >= from_ && s <= from_ + static_cast<std::int64_t>(count_ - 1) * step_ && (s - from_) % step_ == 0;
    }
    bool walked_to(std::int64_t s, std::size_t& at) const;  // holds, `at` walked on to s first
    std::span<const std::int64_t> list_;  // the places that are not multiples, ascending
    std::vector<std::int64_t> own_;       // those, where the grid holds them
    std::vector<std::size_t> rank_;       // the index of each of them in the grid
    std::int64_t from_ = 0, step_ = 1;
    std::size_t count_ = 0;  // the multiples
    mutable std::size_t hint_ = 0;  // the own places below the place last asked for
    // The places that are multiples with hint_ own places below them (none where first_ > last_).
    mutable std::size_t first_ = 0, last_ = 0;
    void aim() const;  // first_ and last_ set for hint_
};

// The last index k >= i of grid (sample places, ascending) over which every curve keeps the
// value it has at grid[i] / rate; i where one of them moves there.
std::size_t flat_end(std::span<Reader> curves, const Grid& grid, std::size_t i, double rate);

// The last index k >= i of grid over which every curve stays in the segment it is in at
// grid[i] / rate, so that each is straight (or held) in time from grid[i] to grid[k].
std::size_t segment_end(std::span<Reader> curves, const Grid& grid, std::size_t i, double rate);

// A reader of each curve.
std::vector<Reader> readers(const std::vector<const Curve*>& curves);

}  // namespace volcurve
