// The fader, pan and envelope planner: a track's static mix under the project's pan law, and
// its volume, pan and mute envelopes as automation lanes; the pan-law models beside them.
#include "sorvant/project/sorvant_mix.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <map>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <thread>
#include <type_traits>

#include "common/fader_law.hpp"
#include "common/numbers.hpp"
#include "common/text.hpp"
#include "sorvant/project/sorvant_reading.hpp"
#include "sorvant/session/stripvalues.hpp"
#include "sorvant/writers/mix/setauto.hpp"
#include "sorvant/writers/mix/setdepth.hpp"

namespace sorvant {

using common::cfmt;
using common::round_half_even;
using volcurve::Curve;

namespace {

double clamp1(double v) { return std::clamp(v, -1.0, 1.0); }
int taper_of(long long flags) { return static_cast<int>(flags & 3); }
double db_of(double v) { return 20.0 * std::log10(v); }
// 100 x the knob, rounded, as a whole number; a knob far past its travel (or no number)
// stays far past it rather than wrapping round.
int whole_pct(double v) {
    const double w = round_half_even(100 * v);
    if (std::isnan(w)) return 1000000;
    return static_cast<int>(std::clamp(w, -1e6, 1e6));
}

}  // namespace

// ---- the pan-law models ---------------------------------------------------------------------------------

double law_center(double g) { return g <= 1.000001 ? g : 1.0; }

std::optional<std::pair<Sides, Sides>> reaper_stereo_pan(double g, double p, double w, long long flags) {
    const int taper = taper_of(flags);
    if (g > 1.000001 || (std::fabs(g - 1) < 0.000001 && taper == 1) || flags < 0 || flags > 8) return std::nullopt;
    const auto lr = reaper_mono(g, p, flags);
    if (!lr) return std::nullopt;
    const auto [gl, gr] = *lr;
    const double ap = std::fabs(p);
    const double moved = taper == 2 || (std::fabs(g - 1) < 0.000001 && taper == 3) ? ap / 2
                                                                                  : (p >= 0 ? gr : gl) * ap / (1 + ap);
    const double keep = (1 + w) / 2, cross = (1 - w) / 2;
    auto out = [&](double xl, double xr) -> Sides {
        if (p >= 0) return {gl * xl, moved * xl + (gr - moved) * xr};
        return {(gl - moved) * xl + moved * xr, gr * xr};
    };
    return std::make_pair(out(keep, cross), out(cross, keep));
}

std::string law_note(const std::string& where, const std::string& why, double k, double vol, bool automated) {
    return where + ": PAN LAW: " + why + "; so the fader is " + (k >= 1 ? "raised" : "lowered") +
           cfmt(" by %.2f dB, written ", std::fabs(db_of(k))) + db(vol * k) + " for the project's " + db(vol) +
           (automated ? "; its volume automation is moved by the same, so it plays as in REAPER" : "");
}

std::string whole_pan_words(double miss) {
    return miss > 0.005 ? cfmt(" (a Pro Tools pan is a whole number: each side is within %.2f dB)", miss) : std::string();
}

// ---- lanes from value functions ----------------------------------------------------------------------------

namespace {

// The least and greatest value a function can take at the places from one time to another
// over which each curve is straight, or none where that is not known.
using Range = std::function<std::optional<std::pair<int, int>>(double, double)>;

// The last place from lo where `keeps` holds, given it holds at lo and not at hi (or hi is past
// the stretch): galloping up from lo where `gallop`, then bisection. The places are asked in
// that order, which a first-asked cache relies on.
template <class Keeps>
std::size_t last_kept(std::size_t lo, std::size_t hi, Keeps&& keeps, bool gallop = true) {
    for (std::size_t step = 1; gallop && lo + step < hi; step *= 2) {
        if (!keeps(lo + step)) {
            hi = lo + step;
            break;
        }
        lo += step;
    }
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (keeps(mid)) lo = mid;
        else hi = mid;
    }
    return lo;
}

// The last place from i up to m (of one stretch) over which range holds the value q: galloping,
// then bisection, since a range over fewer places lies within one over more.
std::size_t held_to(const Range& range, const volcurve::Grid& grid, double rate, std::size_t i, std::size_t m, int q) {
    const double t0 = static_cast<double>(grid[i]) / rate;
    auto held = [&](std::size_t j) {
        const auto r = range(t0, static_cast<double>(grid[j]) / rate);
        return r && r->first == q && r->second == q;
    };
    return last_kept(i, m + 1, held);
}

// A lane's value changes from `last` to q at sample sm: the old value is held to the last place it
// was seen at, then the new one begins (at sample 0 it is the lane's start).
[[gnu::always_inline]] inline void step_at(Lane& lane, const std::optional<std::int64_t>& last_place, int last,
                                           std::int64_t sm, int q) {
    auto& bps = lane.second;
    if (last_place && (bps.empty() || bps.back().first < *last_place)) bps.emplace_back(*last_place, last);
    if (sm == 0) lane.first = q;
    else bps.emplace_back(sm, q);
}

// A change found at a place whose next place is the sample after it is written at that next place
// where the new value holds there, and left out where the value changes again there: each point's
// sample and the one before it are places, and the line from the place before to the point is
// straight, so a ramp that reaches its value on a point ends on the point's own sample as REAPER's
// does, and a lane read back and planned again keeps its samples. A change right after a place met
// is kept, and so is the old value held up to the sample before a jump.
void settle_on_next(Lane& lane, const volcurve::Grid& grid) {
    auto& bps = lane.second;
    // Settled in place: each breakpoint kept is written over one already read.
    std::size_t kept = 0;
    std::pair<std::int64_t, int> before{};
    std::size_t walk = 0;  // the grid's own places below the last sample looked for
    for (std::size_t k = 0; k < bps.size(); ++k) {
        auto [sm, q] = bps[k];
        // The breakpoint before is the place before (the walk holds the old value there): none lies
        // between, so this place is no point's own sample.
        const bool moved = k > 0 && before.first < sm - 1 && before.second != q && grid.holds(sm + 1, walk);
        before = bps[k];
        if (moved) {
            // The hold the walk wrote at the next place, of the same value, is the step itself; a
            // change there again lies on the line to it.
            if (k + 1 < bps.size() && bps[k + 1].first == sm + 1) continue;
            sm += 1;
        }
        bps[kept++] = {sm, q};
    }
    bps.resize(kept);
}

// The room a thread gathers the breakpoints of its lanes in, kept from lane to lane so that its
// pages are touched once, rather than each lane's spanning fresh pages the kernel zeroes.
thread_local std::vector<std::pair<std::int64_t, int>> spare_room;

// Room for the breakpoints of a lane over the grid, up to more than a lane is written with: it
// does not move as it grows, and only the room it fills is touched.
void room_for(Lane& lane, const volcurve::Grid& grid) {
    lane.second = std::move(spare_room);
    lane.second.clear();
    lane.second.reserve(std::min<std::size_t>(grid.size(), setauto::MAX_POINTS + 1));
}

// The lane copied into room of its own size: the room it was gathered in goes back to the thread
// for its next lane.
void kept(Lane& lane) {
    std::vector<std::pair<std::int64_t, int>> own(lane.second.begin(), lane.second.end());
    spare_room = std::move(lane.second);
    lane.second = std::move(own);
}

// The lane settled and kept.
void settled(Lane& lane, const volcurve::Grid& grid) {
    settle_on_next(lane, grid);
    kept(lane);
}

// settle_on_next for a lane whose breakpoints that change the value at a sample the place before
// is not next to, with a place at the sample after it, are listed (by index, in order) as they
// are made, the others kept as they are; the lane then kept. The runs between those listed are
// copied whole into the lane's own room.
void kept_settled(Lane& lane, const std::vector<std::size_t>& moved) {
    const auto& bps = lane.second;
    // A listed breakpoint goes where the next one lies on the sample after it; else it moves there.
    auto goes = [&](std::size_t k) { return k + 1 < bps.size() && bps[k + 1].first == bps[k].first + 1; };
    std::size_t gone = 0;
    for (const std::size_t k : moved) gone += goes(k);
    std::vector<std::pair<std::int64_t, int>> own;
    own.reserve(bps.size() - gone);
    std::size_t from = 0;
    for (const std::size_t k : moved) {
        own.insert(own.end(), bps.begin() + static_cast<std::ptrdiff_t>(from), bps.begin() + static_cast<std::ptrdiff_t>(k));
        if (!goes(k)) own.emplace_back(bps[k].first + 1, bps[k].second);
        from = k + 1;
    }
    own.insert(own.end(), bps.begin() + static_cast<std::ptrdiff_t>(from), bps.end());
    spare_room = std::move(lane.second);
    lane.second = std::move(own);
}

// lane_steps, with `range` as well: in a stretch where f may turn, the places from a visited
// one on over which range holds f at its value are passed over rather than visited. With
// `guess`, which says that f's value at a time is the same whichever times were asked for
// before (a memo that keeps the first position under a key is not), a stretch's search starts
// where the last step's distance says the next one is.
Lane ranged_lane(const std::function<int(double)>& f, const volcurve::Grid& grid, double rate,
                 const std::optional<std::vector<const Curve*>>& curves,
                 const std::function<bool(double, double)>& monotone, const Range& range, bool guess) {
    Lane lane{f(0.0), {}};
    room_for(lane, grid);
    std::optional<std::int64_t> last_place;
    int last = lane.first;
    std::vector<volcurve::Reader> read = curves ? volcurve::readers(*curves) : std::vector<volcurve::Reader>{};
    // The places up to visit_to are visited one by one; those from search_from up to search_to
    // searched, where the curves move throughout.
    std::size_t i = 0, visit_to = 0, search_from = 0, search_to = 0;
    // The distance from a searched place to where f left its value there, last time; and the
    // value at a place the search has already asked f for.
    std::size_t gap = 0;
    std::optional<std::pair<std::size_t, int>> known;
    while (i < grid.size()) {
        const std::int64_t sm = grid[i];
        const int q = known && known->first == i ? known->second : f(static_cast<double>(sm) / rate);
        if (q != last) step_at(lane, last_place, last, sm, q);
        last_place = sm;
        last = q;
        if (!curves) {
            ++i;
            continue;
        }
        const bool moving = i > search_from && i <= search_to;
        const std::size_t k = moving ? i : volcurve::flat_end(read, grid, i, rate);
        if (k > i || !monotone || i < visit_to) {
            const std::size_t to = k == i && monotone && range && i < visit_to ? held_to(range, grid, rate, i, visit_to, q) : k;
            last_place = grid[to];
            i = to + 1;
            continue;
        }
        if (i >= search_to) {
            const std::size_t m = volcurve::segment_end(read, grid, i, rate);
            if (m <= i + 1 || !monotone(static_cast<double>(sm) / rate, static_cast<double>(grid[m]) / rate)) {
                visit_to = m;
                if (range) {
                    i = held_to(range, grid, rate, i, m, q);
                    last_place = grid[i];
                }
                ++i;
                continue;
            }
            search_from = i;
            search_to = m;
        }
        const std::size_t m = search_to;
        // The first place after i (up to m) where f leaves q. Every place before it keeps q and
        // would only have moved last_place. The steps of a straight stretch come at distances
        // that change slowly, so with a guess the search starts as far from i as the last one
        // ended, galloping from there the way the value there says; then bisection.
        auto same = [&](std::size_t j) {
            const int v = f(static_cast<double>(grid[j]) / rate);
            if (v != q) known.emplace(j, v);
            return v == q;
        };
        std::size_t lo = i, hi = m + 1;  // f keeps q at lo; it leaves q at hi, or hi is m + 1
        bool up = true;
        if (guess && gap > 1 && i + gap <= m) {
            if (same(i + gap)) {
                lo = i + gap;
            } else {
                hi = i + gap;
                up = false;
                for (std::size_t step = 1; lo + step < hi; step *= 2) {
                    if (same(hi - step)) {
                        lo = hi - step;
                        break;
                    }
                    hi -= step;
                }
            }
        }
        lo = last_kept(lo, hi, same, up);
        gap = lo + 1 - i;
        last_place = grid[lo];
        i = lo + 1;
    }
    settled(lane, grid);
    return lane;
}

}  // namespace

Lane lane_steps(const std::function<int(double)>& f, const volcurve::Grid& grid, double rate,
                const std::optional<std::vector<const Curve*>>& curves,
                const std::function<bool(double, double)>& monotone) {
    return ranged_lane(f, grid, rate, curves, monotone, {}, false);
}

volcurve::Grid env_places(const std::vector<double>& times, std::int64_t s0, std::int64_t s1, std::int64_t step,
                          double rate) {
    std::vector<std::int64_t> extra;
    extra.reserve(2 * times.size());
    for (double t : times) {
        const auto sp = static_cast<std::int64_t>(round_half_even(t * rate));
        extra.push_back(sp);
        extra.push_back(std::max<std::int64_t>(0, sp - 1));
    }
    const std::int64_t from = std::max<std::int64_t>(0, (s0 >= 0 ? s0 / step : -((-s0 + step - 1) / step)) * step);
    const std::int64_t to = s1 >= 0 ? (s1 + step - 1) / step * step : -((-s1) / step) * step;
    return volcurve::Grid(from, to, step, std::move(extra));
}

std::vector<std::int64_t> env_grid(const std::vector<double>& times, std::int64_t s0, std::int64_t s1, std::int64_t step,
                                   double rate) {
    return env_places(times, s0, s1, step, rate).laid_out();
}

std::pair<int, double> mono_place(double g, double p, long long flags, bool exact) {
    if (exact) return {whole_pct(p), 1.0};
    const Sides lr = *reaper_mono(g, p, flags);
    return {pt_for(lr.first, lr.second).pan, std::hypot(lr.first, lr.second) / pt_c()};
}

int tenths_of(double g) {
    if (!(g > 1e-07)) return stripvalues::BOTTOM;
    const double q = round_half_even(200 * std::log10(g));
    if (q < stripvalues::VOL_MIN) return stripvalues::BOTTOM;
    return static_cast<int>(std::min<double>(q, stripvalues::VOL_MAX));
}

namespace {

// tenths_of for levels asked for close together: a level well inside the span of one of the last
// two steps met (by far more than a logarithm errs) is that step, with no logarithm taken.
class NearTenths {
public:
    int operator()(double g) {
        for (const Span& s : spans_)
            if (g > s.lo && g < s.hi) return s.q;
        const int q = tenths_of(g);
        if (q > stripvalues::VOL_MIN && q < stripvalues::VOL_MAX) {
            spans_[next_] = edges()[static_cast<std::size_t>(q - stripvalues::VOL_MIN)];
            next_ ^= 1;
        }
        return q;
    }

private:
    struct Span {
        double lo = 1.0, hi = 0.0;  // none
        int q = 0;
    };
    static const std::vector<Span>& edges() {
        static const std::vector<Span> table = [] {
            std::vector<Span> t(stripvalues::VOL_MAX - stripvalues::VOL_MIN + 1);
            for (int q = stripvalues::VOL_MIN; q <= stripvalues::VOL_MAX; ++q)
                t[static_cast<std::size_t>(q - stripvalues::VOL_MIN)] = {std::pow(10.0, (q - 0.5) / 200) * (1 + 1e-9),
                                                                    std::pow(10.0, (q + 0.5) / 200) * (1 - 1e-9), q};
            return t;
        }();
        return table;
    }
    std::array<Span, 2> spans_{};
    std::size_t next_ = 0;
};

// The levels well inside each tenth's span from VOL_MIN to VOL_MAX, by far more than a logarithm
// errs: from 10^((q - 0.5) / 200) to 10^((q + 0.5) / 200), each a billionth narrower.
const std::vector<std::pair<double, double>>& tenth_spans() {
    static const std::vector<std::pair<double, double>> table = [] {
        std::vector<std::pair<double, double>> t;
        for (int q = stripvalues::VOL_MIN; q <= stripvalues::VOL_MAX; ++q)
            t.emplace_back(std::pow(10.0, (q - 0.5) / 200) * (1 + 1e-9), std::pow(10.0, (q + 0.5) / 200) * (1 - 1e-9));
        return t;
    }();
    return table;
}

// The volume lane of a tenths function, taken every 48 samples and at the points, the step
// doubled while the breakpoints are more than a lane holds; none once the step has passed
// the span and they still are. `guess` as for ranged_lane.
std::optional<std::pair<Lane, std::int64_t>> stepped_lane(const std::function<int(double)>& f,
                                                          const std::vector<double>& times, std::int64_t s0,
                                                          std::int64_t s1, double rate,
                                                          const std::optional<std::vector<const Curve*>>& curves,
                                                          std::size_t* needed = nullptr,
                                                          const std::function<bool(double, double)>& monotone = {},
                                                          const Range& range = {}, bool guess = true) {
    for (std::int64_t step = 48;; step *= 2) {
        Lane lane = ranged_lane(f, env_places(times, s0, s1, step, rate), rate, curves, monotone, range, guess);
        if (lane.second.size() <= setauto::MAX_POINTS) return std::make_pair(std::move(lane), step);
        if (needed) *needed = lane.second.size();
        if (step > s1 - s0) return std::nullopt;
    }
}

// Points a lane can hold: finite, and none beyond the last sample a lane counts to (before time
// 0 as far again, since the grid drops those places).
bool lane_points(const Points& pts, std::int64_t rate) {
    const double limit = 4294967296.0 / static_cast<double>(rate);
    return std::all_of(pts.begin(), pts.end(), [&](const Point& p) {
        return std::isfinite(p.t) && std::isfinite(p.v) && std::fabs(p.t) < limit;
    });
}

std::string unwritable(const char* what, std::size_t n) {
    return cfmt("%s of %zu point(s): a time or value is not a number, or lies beyond the last sample a lane holds, so "
                "the envelope is not written",
                what, n);
}

Points by_time(Points pts) {
    std::stable_sort(pts.begin(), pts.end(), [](const Point& a, const Point& b) { return a.t < b.t; });
    return pts;
}

std::size_t curved(const Points& pts) {
    return static_cast<std::size_t>(
        std::count_if(pts.begin(), pts.end(), [](const Point& p) { return p.shape != 0 && p.shape != 1; }));
}

std::int64_t sample_at(double t, double rate) { return static_cast<std::int64_t>(round_half_even(t * rate)); }

// The place and level of each position key (a position times 1e6, rounded), worked out once from
// the first position asked for under it. A key is found in a table indexed by the key where the
// positions' span is not much wider than the entries expected, else in a table of open addressing
// on the bits of the key over 1e6 (0 and -0 one key).
class PlaceMemo {
public:
    using Value = std::pair<int, double>;
    using Position = std::function<double(double)>;
    using Make = std::function<Value(double)>;
    PlaceMemo(Position position, Make make, double lo, double hi, std::size_t expected)
        : position_(std::move(position)), make_(std::move(make)) {
        entries_.reserve(expected);
        const double from = std::round(lo * 1e6) - 2, to = std::round(hi * 1e6) + 2;
        if (std::isfinite(from) && std::isfinite(to) && to >= from && to - from < 4.0 * static_cast<double>(expected)) {
            first_ = from;
            direct_.assign(static_cast<std::size_t>(to - from) + 1, 0);
            return;
        }
        std::size_t n = 1024;
        while (n < 2 * expected) n *= 2;
        table_.assign(n, 0);
    }
    // The value at time t.
    Value at(double t) { return at_position(position_(t)); }
    // The value at p, the position at some time.
    Value at_position(double p) {
        const double scaled = std::round(p * 1e6);
        if (std::uint32_t* e = direct(scaled)) {
            if (!*e) {
                entries_.push_back(Entry{scaled, p});
                *e = static_cast<std::uint32_t>(entries_.size());
            }
            return made(entries_[*e - 1]);
        }
        return made(hashed(scaled, p));
    }

private:
    struct Entry {
        double key = 0.0, p = 0.0;
        Value value{};
        bool made = false;
    };
    Value made(Entry& e) {
        if (!e.made) {
            e.value = make_(e.p);
            e.made = true;
        }
        return e.value;
    }
    std::uint32_t* direct(double scaled) {
        const double d = scaled - first_;
        if (d >= 0 && d < static_cast<double>(direct_.size())) return &direct_[static_cast<std::size_t>(d)];
        return nullptr;
    }
    Entry& hashed(double scaled, double p) {
        if (table_.empty()) table_.assign(1024, 0);
        double key = scaled / 1e6;
        if (key == 0.0) key = 0.0;
        std::size_t i = slot(key);
        for (; table_[i]; i = (i + 1) & (table_.size() - 1)) {
            Entry& e = entries_[table_[i] - 1];
            if (e.key == key) return e;
        }
        entries_.push_back(Entry{key, p});
        table_[i] = static_cast<std::uint32_t>(entries_.size());
        if (2 * ++hashed_ > table_.size()) grow();
        return entries_.back();
    }
    std::size_t slot(double key) const {
        std::uint64_t x;
        std::memcpy(&x, &key, sizeof x);
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        return static_cast<std::size_t>(x) & (table_.size() - 1);
    }
    void grow() {
        std::vector<std::uint32_t> old = std::move(table_);
        table_.assign(2 * old.size(), 0);
        for (const std::uint32_t k : old) {
            if (!k) continue;
            std::size_t i = slot(entries_[k - 1].key);
            while (table_[i]) i = (i + 1) & (table_.size() - 1);
            table_[i] = k;
        }
    }
    Position position_;
    Make make_;
    std::vector<std::uint32_t> direct_;  // by key from first_: an entry's place plus one, or 0
    double first_ = 0.0;
    std::vector<std::uint32_t> table_;     // by the key over 1e6: an entry's place plus one, or 0
    std::size_t hashed_ = 0;               // the entries the table holds
    std::vector<Entry> entries_;
};

// The position, place and level at a time through a memo, the last few times asked for kept by
// their bits: the volume planner asks for the two ends of a span again and again.
class RecentPlaces {
public:
    struct Got {
        double p = 0.0;
        PlaceMemo::Value v{};
    };
    RecentPlaces(std::shared_ptr<PlaceMemo> memo, std::function<double(double)> position)
        : memo_(std::move(memo)), position_(std::move(position)) {}
    Got at(double t) {
        const auto bits = std::bit_cast<std::uint64_t>(t);
        Slot* oldest = &slots_[0];
        for (Slot& s : slots_) {
            if (s.used && s.bits == bits) {
                s.used = ++clock_;
                return s.got;
            }
            if (s.used < oldest->used) oldest = &s;
        }
        const double p = position_(t);
        *oldest = Slot{bits, ++clock_, Got{p, memo_->at_position(p)}};
        return oldest->got;
    }

private:
    struct Slot {
        std::uint64_t bits = 0;
        std::uint64_t used = 0;  // when last asked for; 0 never
        Got got;
    };
    std::shared_ptr<PlaceMemo> memo_;
    std::function<double(double)> position_;
    std::array<Slot, 3> slots_{};
    std::uint64_t clock_ = 0;
};

// Where each position key (a position times 1e6, rounded) is first met by a visit of time 0
// and then of every place of a grid in order, which is the position a memo filled by that
// visit keeps for it. The grid is cut into the stretches over which the curve is straight, so
// that the position moves one way through each and a key is searched for in the first
// stretch whose span holds it. The stretches are taken in order as the asks reach them: the keys
// of a short stretch are all noted at once, the first place of each, so that a key no earlier
// stretch meets costs nothing to look for there again; a long one is searched for each key.
class FirstPlaces {
public:
    FirstPlaces(std::shared_ptr<const Curve> curve, volcurve::Grid grid, double rate, double knob)
        : curve_(std::move(curve)), grid_(std::move(grid)), rate_(rate), knob_(knob), read_(*curve_), search_(*curve_),
          zero_(position(0.0)) {
        std::vector<volcurve::Reader> walk{volcurve::Reader(*curve_)};
        for (std::size_t i = 0; i < grid_.size();) {
            const std::size_t m = volcurve::segment_end(walk, grid_, i, rate_);
            stretches_.push_back({i, m, key_at(i), key_at(m)});
            i = m + 1;
        }
    }
    const volcurve::Grid& grid() const { return grid_; }
    double position(double t) { return clamp1(knob_ - read_.value_at(t, false)); }
    // The position first met under the key, or none where no place of the visit has it.
    std::optional<double> first(double key) {
        if (std::round(zero_ * 1e6) == key) return zero_;
        const std::size_t noted = noted_at(key);
        for (const std::size_t k : long_) {
            if (noted != NONE && stretches_[k].from > noted) break;
            if (auto got = in(stretches_[k], key)) return got;
        }
        if (noted != NONE) return at(noted);
        while (taken_ < stretches_.size()) {
            const Stretch& s = stretches_[taken_++];
            if (s.to - s.from >= LONG) {
                long_.push_back(taken_ - 1);
                if (auto got = in(s, key)) return got;
                continue;
            }
            note(s);
            const std::size_t j = noted_at(key);
            if (j != NONE) return at(j);
        }
        return std::nullopt;
    }

private:
    struct Stretch {
        std::size_t from, to;
        double first, last;  // the keys at its ends
    };
    // A stretch of this many places or more is searched for each key rather than noted whole.
    static constexpr std::size_t LONG = 4096;
    static constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();
    static constexpr double KEYS = 1e6;  // a key lies in -KEYS..KEYS
    // The first place noted under the key, or NONE.
    std::size_t noted_at(double key) const {
        if (firsts_.empty() || !(std::fabs(key) <= KEYS)) return NONE;
        const std::uint32_t j = firsts_[static_cast<std::size_t>(key + KEYS)];
        return j ? j - 1 : NONE;
    }
    // Every key of a short stretch noted at its first place, where no earlier place has it.
    void note(const Stretch& s) {
        if (firsts_.empty()) firsts_.assign(2 * static_cast<std::size_t>(KEYS) + 1, 0);
        for (std::size_t j = s.from; j <= s.to; ++j) {
            const double key = key_at(j);
            if (!(std::fabs(key) <= KEYS)) continue;
            std::uint32_t& slot = firsts_[static_cast<std::size_t>(key + KEYS)];
            if (!slot) slot = static_cast<std::uint32_t>(j + 1);
        }
    }
    // The position under the key in one stretch, or none where no place of it has the key.
    std::optional<double> in(const Stretch& s, double key) {
        if (key < std::min(s.first, s.last) || key > std::max(s.first, s.last)) return std::nullopt;
        if (s.first == s.last) return at(s.from);
        const bool rising = s.first < s.last;
        auto reached = [&](std::size_t j) {
            const double k = key_at(j);
            return rising ? k >= key : k <= key;
        };
        // The first place whose key has reached the key sought: from where a straight key
        // would reach it, galloping to a span that holds the place, then bisection.
        const double share = (key - s.first) / (s.last - s.first);
        std::size_t guess = s.from + static_cast<std::size_t>(std::clamp(share, 0.0, 1.0) *
                                                              static_cast<double>(s.to - s.from));
        guess = std::clamp(guess, s.from, s.to);
        std::size_t lo = s.from, hi = s.to;  // the place lies in lo..hi
        if (reached(guess)) {
            hi = guess;
            for (std::size_t step = 1; hi > s.from;) {
                const std::size_t j = hi - std::min(step, hi - s.from);
                if (!reached(j)) {
                    lo = j + 1;
                    break;
                }
                hi = j;
                step *= 2;
            }
        } else {
            lo = guess + 1;
            for (std::size_t step = 1; lo < s.to;) {
                const std::size_t j = lo + std::min(step, s.to - lo);
                if (reached(j)) {
                    hi = j;
                    break;
                }
                lo = j + 1;
                step *= 2;
            }
        }
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (reached(mid)) hi = mid;
            else lo = mid + 1;
        }
        return key_at(lo) == key ? std::optional<double>(at(lo)) : std::nullopt;
    }
    double at(std::size_t j) { return clamp1(knob_ - search_.value_at(static_cast<double>(grid_[j]) / rate_, false)); }
    double key_at(std::size_t j) { return std::round(at(j) * 1e6); }
    std::shared_ptr<const Curve> curve_;
    volcurve::Grid grid_;
    double rate_, knob_;
    volcurve::Reader read_, search_;  // for the positions asked for, and for the search
    double zero_;
    std::vector<Stretch> stretches_;
    std::size_t taken_ = 0;             // the stretches before this are noted or listed as long
    std::vector<std::size_t> long_;     // the long ones among them, in order
    std::vector<std::uint32_t> firsts_;  // by key from -KEYS: the first noted place plus one, or 0
};

// A function of one straight curve never turns back.
bool straight(double, double) { return true; }

// A position key (a position times 1e6, rounded) halfway between two whole-percent places, or
// not a number: the keys a pan memo answers for.
// (Of a whole key k, |k| % 10000 == 5000 is k - 5000 a multiple of 10000, either sign.)
bool halfway(double key) { return !(std::fabs(key) <= 1e6) || (static_cast<int>(key) - 5000) % 10000 == 0; }

// The lane of a value function over a grid and one curve, as lane_steps gives it with `straight`:
// the value asked for at time 0, at the first place of each flat piece and at each place of a
// stretch too short to search, in order; the steps of each straight stretch from place i (of value
// q) up to m given by steps(i, m, q, step), which calls step(place, value) for each in order, or
// step(place, value, the sample before it, its sample) where the caller holds them.
template <class Value, class Steps>
Lane walked_lane(Value&& f, const Curve& curve, const volcurve::Grid& grid, double rate, Steps&& steps) {
    Lane lane{f(0.0), {}};
    room_for(lane, grid);
    std::optional<std::int64_t> last_place;
    int last = lane.first;
    std::array<volcurve::Reader, 1> read{volcurve::Reader(curve)};
    // The breakpoints settle_on_next moves: each that changes the value at a sample whose place
    // before it (where the old value is held) is not the sample before, and whose next place is
    // the sample after it.
    std::vector<std::size_t> moved;
    auto note = [&](std::int64_t before, std::int64_t sm, std::size_t at) {
        if (before < sm - 1 && at + 1 < grid.size() && grid[at + 1] == sm + 1) moved.push_back(lane.second.size() - 1);
    };
    for (std::size_t i = 0; i < grid.size();) {
        const std::int64_t sm = grid[i];
        const int q = f(static_cast<double>(sm) / rate);
        if (q != last) {
            step_at(lane, last_place, last, sm, q);
            if (last_place && sm != 0) note(*last_place, sm, i);
        }
        last_place = sm;
        last = q;
        const std::size_t k = volcurve::flat_end(read, grid, i, rate);
        if (k > i) {
            last_place = grid[k];
            i = k + 1;
            continue;
        }
        const std::size_t m = volcurve::segment_end(read, grid, i, rate);
        if (m <= i + 1) {
            ++i;
            continue;
        }
        steps(i, m, q, [&](std::size_t at, int v, std::int64_t before = -1, std::int64_t sa = -1) {
            if (sa < 0) {
                before = grid[at - 1];
                sa = grid[at];
            }
            step_at(lane, before, last, sa, v);
            note(before, sa, at);
            last = v;
        });
        last_place = grid[m];
        i = m + 1;
    }
    kept_settled(lane, moved);
    return lane;
}

// x rounded to a whole number, halves to the even one, for |x| below 2^51: as nearbyint rounds,
// without the call (the sum's last place is the units).
double near_even(double x) {
    constexpr double units = 6755399441055744.0;  // 1.5 x 2^52
    return (x + units) - units;
}

// std::round(x) (halves away from zero) for |x| below 2^51.
double near_away(double x) {
    const double r = near_even(x);
    if (x - r == 0.5 && x > 0) return r + 1;
    if (x - r == -0.5 && x < 0) return r - 1;
    return r;
}

// The whole number at or above x, for |x| below 2^51.
double up_to_whole(double x) {
    const double r = near_even(x);
    return r < x ? r + 1 : r;
}

// One straight stretch of a curve over a grid: the segment from point a to b its places lie in,
// or none where they lie in no segment that moves in a straight line.
struct Straight {
    const Point* a = nullptr;
    const Point* b = nullptr;
    double dt = 0.0, dv = 0.0;  // b.t - a.t and b.v - a.v
    std::int64_t gi = 0, gm = 0;  // the samples of its first and last places
    std::size_t i = 0, m = 0;
    double per = 0.0;  // places a sample, over the stretch

    Straight(const Points& pts, volcurve::Reader& read, const volcurve::Grid& grid, std::size_t from, std::size_t to,
             double rate)
        : gi(grid[from]), gm(grid[to]), i(from), m(to) {
        const std::optional<std::int64_t> k = read.stretch(static_cast<double>(gi) / rate);
        if (!k || *k < 0 || static_cast<std::size_t>(*k) + 1 >= pts.size()) return;
        const Point& pa = pts[static_cast<std::size_t>(*k)];
        const Point& pb = pts[static_cast<std::size_t>(*k) + 1];
        if (pa.shape == 1 || pa.v == pb.v || !(pb.t > pa.t) || !(gm > gi)) return;
        a = &pa;
        b = &pb;
        dt = pb.t - pa.t;
        dv = pb.v - pa.v;
        per = static_cast<double>(static_cast<std::int64_t>(m - i)) / static_cast<double>(gm - gi);
    }
    explicit operator bool() const { return a != nullptr; }
    // The place from c on (of c + 1 to m + 1) nearest the sample s, the places lying evenly but
    // for those of the points at the stretch's ends.
    std::size_t near(std::size_t c, std::int64_t gc, double s) const {
        const auto left = static_cast<double>(static_cast<std::int64_t>(m - c));
        const double by = (s - static_cast<double>(gc)) * per;
        if (!(by > 1.0)) return c + 1;
        if (!(by < left)) return by > left ? m + 1 : m;
        return c + static_cast<std::size_t>(static_cast<std::int64_t>(up_to_whole(by)));
    }
};

// The first place after c up to m (of value w at c) where a value that never turns back leaves w,
// or m + 1: from a guess, walking a few places either way, else galloping from c and bisecting.
// look(j) gives the value at j as .w beside what else the caller keeps of a place; the looks at
// the place and the one before it are returned.
template <class Look, class LookAt>
std::tuple<std::size_t, Look, Look> leaves_at(std::size_t c, const Look& at_c, std::size_t m, std::size_t guess,
                                               LookAt&& look) {
    const int w = at_c.w;
    if (c >= m) return {m + 1, at_c, at_c};
    std::size_t at = std::clamp(guess, c + 1, m + 1);
    Look below = at_c;
    std::optional<Look> above;
    bool far = false;
    for (int walked = 0; at - 1 > c; --at) {
        const Look x = look(at - 1);
        if (x.w == w) {
            below = x;
            break;
        }
        if (++walked > 16) {
            far = true;
            break;
        }
        above = x;
    }
    for (int walked = 0; !far && !above && at <= m; ++at) {
        const Look x = look(at);
        if (x.w != w) {
            above = x;
            break;
        }
        if (++walked > 16) far = true;
        below = x;
    }
    if (!far) return {at, below, above.value_or(below)};
    std::size_t lo = c, hi = m + 1;
    Look lo_look = at_c, hi_look = at_c;
    for (std::size_t step = 1; lo + step < hi; step *= 2) {
        const Look x = look(lo + step);
        if (x.w != w) {
            hi = lo + step;
            hi_look = x;
            break;
        }
        lo += step;
        lo_look = x;
    }
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        const Look x = look(mid);
        if (x.w == w) {
            lo = mid;
            lo_look = x;
        } else {
            hi = mid;
            hi_look = x;
        }
    }
    return {hi, lo_look, hi > m ? lo_look : hi_look};
}

// The pan lane of points (in time order) under a law the session plays exactly, the knob at
// `knob`: the lane lane_steps gives with the place of the position in hundredths, through a memo
// that keeps the first position asked for under a key halfway between two places (so that the
// order of the asks decides a halfway place), and `straight`. Through each straight stretch the
// places where the position leaves a whole percent are found from the line it follows; a step
// is taken from them where none of the places its ordered search would ask for has a halfway
// key, else by that search, asked as it asks.
Lane exact_pan(const Points& pts, double knob, double g, long long flags, double r) {
    const Curve curve(pts);
    std::vector<double> times;
    for (const auto& p : pts) times.push_back(p.t);
    const volcurve::Grid grid = env_places(times, sample_at(pts.front().t, r), sample_at(pts.back().t, r), 48, r);
    const auto [vlo, vhi] = std::minmax_element(pts.begin(), pts.end(), [](const Point& a, const Point& b) { return a.v < b.v; });
    auto position = [read = volcurve::Reader(curve), knob](double t) mutable { return clamp1(knob - read.value_at(t, false)); };
    PlaceMemo memo(position, [g, flags](double p) { return mono_place(g, p, flags, true); }, clamp1(knob - vhi->v),
                   clamp1(knob - vlo->v), 256);
    // The place and the position each read the curve through a reader of their own.
    auto place = [&memo, at = position](double t) mutable {
        const double p = at(t);
        // The position lies within -1 to 1: its key is rounded as std::round rounds it.
        if (halfway(near_away(p * 1e6))) return memo.at(t).first;
        return whole_pct(p);
    };
    volcurve::Reader sread(curve);
    // The whole percent of the position at a place and whether its key is halfway.
    struct Look {
        int w;
        bool half;
        std::int64_t s;  // the place's sample
    };
    // Where the position leaves a whole percent: the place, the look there and at the place before it.
    struct Edge {
        std::size_t at;
        Look here, before;
    };
    // The edges of the stretch walked, in room kept from stretch to stretch.
    std::vector<Edge> edges;
    auto steps = [&](std::size_t i, std::size_t m, int q, auto&& step) {
        // The ordered search from i: the last place keeping q, and the value at the one after it.
        auto search = [&](std::size_t from, int v) {
            std::pair<std::size_t, int> left{m + 1, v};
            const std::size_t lo = last_kept(from, m + 1, [&](std::size_t j) {
                const int x = place(static_cast<double>(grid[j]) / r);
                if (x != v) left = {j, x};
                return x == v;
            });
            return std::make_pair(lo, left.second);
        };
        const Straight line(pts, sread, grid, i, m, r);
        if (!line) {
            for (;;) {
                const auto [lo, v] = search(i, q);
                if (lo >= m) return;
                step(lo + 1, v);
                i = lo + 1;
                q = v;
            }
        }
        const Point& a = *line.a;
        auto look = [&](std::size_t j) {
            const std::int64_t s = grid[j];
            const double t = static_cast<double>(s) / r;
            const double p = clamp1(knob - (a.v + line.dv * ((t - a.t) / line.dt)));
            // The position lies within -1 to 1, so its hundredths and key are rounded as whole_pct
            // and std::round round them.
            return Look{static_cast<int>(near_even(100 * p)), halfway(near_away(p * 1e6)), s};
        };
        // The edges after i, in order, each where the position leaves a whole percent; the last at
        // m + 1, the look at m. Those before `checked` have no halfway key on either side that counts.
        std::size_t head = 0, checked = 0;
        const bool rising = line.dv < 0;  // the position rises as the envelope falls
        const double over = line.dt / line.dv * r, from = (a.t + (knob - a.v) / line.dv * line.dt) * r;
        auto seek = [&](std::size_t c, const Look& at_c) {
            // The sample where the line reaches the edge of the whole percent, near enough.
            const double s = from - (at_c.w + (rising ? 0.5 : -0.5)) * 0.01 * over;
            const auto [at, before, here] = leaves_at(c, at_c, m, line.near(c, at_c.s, s), look);
            edges.push_back({at, here, before});
        };
        auto seed = [&](std::size_t c, const Look& at_c) {
            edges.clear();
            head = checked = 0;
            seek(c, at_c);
        };
        Look now = look(i);
        seed(i, now);
        bool clean = now.w == q && !now.half;
        for (;;) {
            if (clean) {
                const Edge e = edges[head];
                // The places the search from i asks for lie from i + 1 to the first galloping place
                // at or past the step, i + 1, i + 3, i + 7, ..., or to m: none with a halfway key
                // where no edge up to the first past them has one on either side.
                std::size_t reach = m;
                if (e.at <= m) {
                    const std::size_t gallop = std::bit_ceil(e.at - i + 1) - 1;
                    if (i + gallop <= m) reach = i + gallop;
                }
                bool plain = true;
                // The edges in order up to the first past the reach, those checked before passed over.
                if (checked <= head || edges[checked - 1].at <= reach) {
                    for (std::size_t x = std::max(head, checked);; ++x) {
                        if (x == edges.size()) seek(edges.back().at, edges.back().here);
                        const Edge& f = edges[x];
                        if (f.before.half || (f.at <= m && f.here.half)) {
                            plain = false;
                            break;
                        }
                        checked = x + 1;
                        if (f.at > reach) break;
                    }
                }
                if (plain) {
                    if (e.at > m) return;
                    step(e.at, e.here.w, e.before.s, e.here.s);
                    i = e.at;
                    q = e.here.w;
                    ++head;
                    continue;
                }
            }
            const auto [lo, v] = search(i, q);
            if (lo >= m) return;
            step(lo + 1, v);
            i = lo + 1;
            q = v;
            while (head < edges.size() && edges[head].at <= i) ++head;
            now = look(i);
            clean = now.w == q && !now.half;
            if (head == edges.size()) seed(i, now);
        }
    };
    return walked_lane(place, curve, grid, r, steps);
}

int sign_of(double d) { return d > 0 ? 1 : d < 0 ? -1 : 0; }

}  // namespace

// ---- the volume sampler -------------------------------------------------------------------------------------

namespace {

using common::LAW_DB;
using common::LAW_POS;
using common::law_db;
using common::law_position;

// How far the session's line may stray from REAPER's curve between two breakpoints (the half
// tenth a breakpoint itself rounds by), and the level below which a lane holds no level.
constexpr double LINE_TOLERANCE_DB = 0.05;
constexpr double LANE_FLOOR_DB = stripvalues::VOL_MIN / 10.0;
// The places of a long line that are looked at, spread evenly, beside those where it bends.
constexpr std::int64_t LINE_LOOKS = 512;

}  // namespace

// Breakpoints added to a volume lane where the session's line from one breakpoint to the next,
// straight along the fader law, strays from REAPER's curve (db_at, in dB at a sample) by more
// than the tolerance: at the place it strays most, again on each side, while the lane holds
// more. A steep ramp across a bend of the law is where the two part.
void follow_fader_law(Lane& lane, const std::function<double(std::int64_t)>& db_at,
                      const std::function<int(std::int64_t)>& tenths_at) {
    auto& bps = lane.second;
    if (bps.size() < 2 || bps.size() >= setauto::MAX_POINTS) return;
    std::size_t room = setauto::MAX_POINTS - bps.size();
    auto floored = [](double d) { return std::max(d, LANE_FLOOR_DB); };
    // The breakpoints added, in order, each beside the index of the one it comes before.
    std::vector<std::pair<std::size_t, std::pair<std::int64_t, int>>> adds;
    std::size_t before = 0;
    // A line of one tenth strays no further than the tenths round to. (Tenths lie far inside an
    // int, so that a - b + 1 above 2 is |a - b| of 2 or more.)
    auto looked_at = [&](std::pair<std::int64_t, int> a, std::pair<std::int64_t, int> b) {
        return static_cast<unsigned>(a.second - b.second + 1) > 2u && b.first - a.first >= 2 && room != 0;
    };
    std::function<void(std::pair<std::int64_t, int>, std::pair<std::int64_t, int>)> line = [&](auto a, auto b) {
        if (!looked_at(a, b)) return;
        const std::int64_t span = b.first - a.first;
        const int rise = std::abs(a.second - b.second);
        const double pa = law_position(a.second / 10.0), pb = law_position(b.second / 10.0);
        // Within one piece of the law the line is straight in dB, from which REAPER's curve over a
        // step of less than 1 dB bows by under 0.02 dB.
        const bool bends = std::any_of(std::begin(LAW_POS), std::end(LAW_POS),
                                       [&](double bend) { return (bend - pa) * (bend - pb) < 0; });
        if (!bends && rise < 10) return;
        std::vector<std::int64_t> looks;
        if (span - 1 <= LINE_LOOKS) {
            for (std::int64_t s = a.first + 1; s < b.first; ++s) looks.push_back(s);
        } else {
            for (std::int64_t k = 1; k <= LINE_LOOKS; ++k) looks.push_back(a.first + span * k / (LINE_LOOKS + 1));
            for (const double bend : LAW_POS)
                if ((bend - pa) * (bend - pb) < 0) {
                    const double share = (bend - pa) / (pb - pa);
                    const auto s = a.first + static_cast<std::int64_t>(std::floor(share * static_cast<double>(span)));
                    for (const std::int64_t at : {s, s + 1})
                        if (at > a.first && at < b.first) looks.push_back(at);
                }
        }
        std::int64_t worst = 0;
        double most = LINE_TOLERANCE_DB;
        for (const std::int64_t s : looks) {
            const double f = static_cast<double>(s - a.first) / static_cast<double>(span);
            const double off = std::fabs(floored(law_db(pa + f * (pb - pa))) - floored(db_at(s)));
            if (off > most) {
                most = off;
                worst = s;
            }
        }
        if (worst == 0) return;
        const std::pair<std::int64_t, int> mid{worst, tenths_at(worst)};
        --room;
        line(a, mid);
        adds.emplace_back(before, mid);
        line(mid, b);
    };
    for (std::size_t k = 1; k < bps.size(); ++k) {
        if (!looked_at(bps[k - 1], bps[k])) continue;
        before = k;
        line(bps[k - 1], bps[k]);
    }
    if (adds.empty()) return;
    // Merged in place from the end: each breakpoint moves up by as many as are added before it.
    std::size_t to = bps.size() + adds.size(), a = adds.size();
    bps.resize(to);
    for (std::size_t k = to - adds.size(); k-- > 0;) {
        bps[--to] = bps[k];
        while (a > 0 && adds[a - 1].first == k) bps[--to] = adds[--a].second;
    }
}

std::optional<std::tuple<int, std::vector<std::pair<std::int64_t, int>>, int>> Plan::sample_env(double base,
                                                                                                  const Points& pts,
                                                                                                  bool fader) {
    if (pts.empty() || !lane_points(pts, rate)) return std::nullopt;
    const Curve curve(pts);
    const double r = static_cast<double>(rate);
    std::vector<double> times;
    for (const auto& p : pts) times.push_back(p.t);
    auto f = [&](double t) { return tenths_of(base * curve.value_at(t, fader)); };
    auto got = stepped_lane(f, times, sample_at(pts.front().t, r), sample_at(pts.back().t, r), r,
                            std::vector<const Curve*>{&curve}, nullptr, straight);
    if (!got) return std::nullopt;
    const auto at = [&](std::int64_t s) { return base * curve.value_at(static_cast<double>(s) / r, fader); };
    follow_fader_law(
        got->first, [&](std::int64_t s) { return 20.0 * std::log10(at(s)); }, [&](std::int64_t s) { return tenths_of(at(s)); });
    return std::make_tuple(got->first.first, std::move(got->first.second), static_cast<int>(got->second));
}

// ---- the mute envelope ------------------------------------------------------------------------------------------

Lane Plan::mute_points(const Points& pts) const {
    const double r = static_cast<double>(rate);
    const Curve curve(pts);
    auto muted = [&](double t) { return curve.value_at(t, false) >= 0.25 ? 0 : 1; };
    // Each sample a change may fall on, with the time its state is read at: a point's nearest
    // sample, read at the point itself where the sample lies before it (a point between two
    // samples, as a tempo's ticks place one), so that the point's change is not lost.
    std::map<std::int64_t, double> grid;
    auto put = [&](std::int64_t s, double t) {
        const double at = std::max(t, static_cast<double>(s) / r);
        if (auto [g, fresh] = grid.emplace(s, at); !fresh) g->second = std::max(g->second, at);
    };
    for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
        const Point& a = pts[k];
        const Point& b = pts[k + 1];
        put(sample_at(a.t, r), a.t);
        if (a.shape != 1 && (a.v - 0.25) * (b.v - 0.25) < 0) {
            const auto c = static_cast<std::int64_t>(std::ceil((a.t + (b.t - a.t) * (0.25 - a.v) / (b.v - a.v)) * r));
            put(c, static_cast<double>(c) / r);
        }
    }
    put(sample_at(pts.back().t, r), pts.back().t);
    // A point before time 0 names no sample of the session.
    grid.erase(grid.begin(), grid.lower_bound(0));
    Lane lane{muted(0.0), {}};
    int prev = lane.first;
    for (const auto& [s, t] : grid) {
        const int q = muted(t);
        if (q != prev) {
            if (s == 0) lane.first = q;
            else lane.second.emplace_back(s, q);
        }
        prev = q;
    }
    return lane;
}

void Plan::plan_muteenv(TrackRec& tr) {
    std::optional<Points> pts = std::move(tr.muteenv);
    tr.muteenv.reset();
    tr.mauto.reset();
    if (!pts || pts->empty()) return;
    if (tr.mute) {
        notes.push_back(tr.where + ": it is muted by its button, so its mute envelope changes nothing: written muted, no "
                                   "automation");
        return;
    }
    if (!lane_points(*pts, rate)) {
        skip(tr.where, unwritable("mute envelope", pts->size()));
        return;
    }
    const Points sorted = by_time(std::move(*pts));
    Lane lane = mute_points(sorted);
    tr.mute = lane.first == 1;
    const char* state = lane.first == 1 ? "muted" : "sounding";
    if (!lane.second.empty()) {
        notes.push_back(tr.where + cfmt(": mute envelope of %zu point(s): written as %zu mute breakpoint(s) (REAPER plays "
                                        "the track where the envelope is at 0.25 or above, measured); %s at the session "
                                        "start",
                                        sorted.size(), lane.second.size(), state));
        tr.mauto = std::move(lane);
    } else {
        notes.push_back(tr.where + ": its mute envelope holds the track " + state + " throughout: written as the mute "
                                                                                    "button");
    }
}

// ---- the pan envelope ---------------------------------------------------------------------------------------------

std::shared_ptr<Plan::PanLevel> Plan::plan_panenv(TrackRec& tr) {
    Points pts = tr.panenv.value_or(Points{});
    const std::map<std::string, Points> dual = tr.dualenv.value_or(std::map<std::string, Points>{});
    const Points wenv = tr.widthenv.value_or(Points{});
    tr.panenv.reset();
    tr.dualenv.reset();
    tr.widthenv.reset();
    tr.pauto.reset();
    tr.pauto2.reset();
    tr.envpan.reset();
    tr.sides_moved_by.clear();
    if (tr.width == 2 && (tr.panmode == 5 || tr.panmode == 6)) {
        // At rest a pan envelope is at 0, a width envelope at 1, a dual one at -1 left and 1 right.
        auto off = [](const Points& v, double rest) {
            return std::any_of(v.begin(), v.end(), [&](const Point& p) { return std::fabs(p.v - rest) > 1e-9; });
        };
        if (off(pts, 0.0)) tr.sides_moved_by.push_back("Pan");
        if (off(wenv, 1.0)) tr.sides_moved_by.push_back("Width");
        for (const auto& [side, v] : dual)
            if (off(v, side == "L" ? 1.0 : -1.0)) tr.sides_moved_by.push_back(side == "L" ? "Pan (Left)" : "Pan (Right)");
    }
    const std::string& where = tr.where;
    if ((!pts.empty() || !wenv.empty()) && tr.width == 2 && tr.panmode == 5 && dual.empty() &&
        run->on("SORVANT_STPANENV"))
        return plan_stpanenv(tr, pts, wenv);
    if (!wenv.empty()) skip(where, cfmt("%s WIDTHENV2 with %zu point(s)", ENV_NOTE.data(), wenv.size()));
    if (!dual.empty()) {
        dual_pending.erase(tr.n);
        if (!pts.empty())
            skip(where, cfmt("pan envelope of %zu point(s) beside dual pan envelopes: not written (what REAPER plays of "
                             "the two together was not measured)",
                             pts.size()));
        return plan_dualenv(tr, dual);
    }
    if (pts.empty()) return nullptr;
    const bool default_mode = !tr.panmode || *tr.panmode == 3;
    if (tr.width != 1 || !default_mode) {
        skip(where, cfmt("pan envelope of %zu point(s) on ", pts.size()) +
                        (tr.width != 1 ? std::string("a stereo track") : cfmt("a track in pan mode %d", *tr.panmode)) +
                        ": only a mono track's pan envelope is written");
        if (tr.width == 2 && default_mode) {
            tr.balenv = pts;
            tr.balenvskip = not_written.size() - 1;
        }
        return nullptr;
    }
    if (!lane_points(pts, rate)) {
        skip(where, unwritable("pan envelope", pts.size()));
        return nullptr;
    }
    const bool exact = depth && depth_exact;
    // Under a Pan Depth the session plays the project's law; else the track's own.
    const double law = exact ? panlaw : law_of(tr);
    if (!(law > 0 && (exact || (!depth && reaper_mono(law, 0.0, panflags)))) || (depth && law_of(tr) != panlaw)) {
        skip(where, cfmt("pan envelope of %zu point(s): what REAPER plays under this project's pan law (%s at the "
                         "center, PANLAWFLAGS %lld) is not a rule yet, so the envelope is not written",
                         pts.size(), law > 0 ? db(law).c_str() : "none", panflags));
        return nullptr;
    }
    pts = by_time(std::move(pts));
    if (const std::size_t c = curved(pts))
        skip(where, cfmt("pan envelope: %zu point(s) of a curved shape (2 to 5), written as straight ramps", c), DIFF);
    const double knob = tr.pan, g = law;
    const long long flags = panflags;
    const double r = static_cast<double>(rate);
    std::shared_ptr<const Curve> curve;
    std::vector<double> times;
    std::shared_ptr<RecentPlaces> recent;
    std::function<std::pair<int, double>(double)> pk;
    Lane lane;
    if (exact) {
        std::optional<Lane> ahead = lanes_ahead ? lanes_ahead->pan(tr.n, pts, knob, g, flags) : std::nullopt;
        lane = ahead ? std::move(*ahead) : exact_pan(pts, knob, g, flags, r);
    } else {
        curve = std::make_shared<const Curve>(pts);
        for (const auto& p : pts) times.push_back(p.t);
        volcurve::Grid grid = env_places(times, sample_at(pts.front().t, r), sample_at(pts.back().t, r), 48, r);
        const auto [vlo, vhi] =
            std::minmax_element(pts.begin(), pts.end(), [](const Point& a, const Point& b) { return a.v < b.v; });
        // The level of a key is that of the position a visit of every place in order meets first,
        // whichever places are asked for, so that the lane may be searched as well.
        auto firsts = std::make_shared<FirstPlaces>(curve, std::move(grid), r, knob);
        auto memo = std::make_shared<PlaceMemo>(
            [firsts](double t) { return firsts->position(t); },
            [firsts, g, flags](double p) {
                return mono_place(g, firsts->first(std::round(p * 1e6)).value_or(p), flags, false);
            },
            clamp1(knob - vhi->v), clamp1(knob - vlo->v), 64);
        const std::vector<const Curve*> curves{curve.get()};
        recent = std::make_shared<RecentPlaces>(memo, [firsts](double t) { return firsts->position(t); });
        pk = [recent](double t) { return recent->at(t).v; };
        // The place only moves one way as the position does: searched for.
        lane = lane_steps([&](double t) { return pk(t).first; }, firsts->grid(), r, curves, straight);
    }
    if (lane.second.size() > setauto::MAX_POINTS) {
        skip(where, cfmt("pan envelope: %zu breakpoints would be needed, more than this tool writes; the envelope is not "
                         "written",
                         lane.second.size()));
        return nullptr;
    }
    if (lane.first != 0) tr.mix.pan = lane.first;
    else tr.mix.pan.reset();
    const double kstat = tr.k;
    if (lane.second.empty()) {
        notes.push_back(where + cfmt(": its pan envelope holds one place throughout: written as the pan, %+d", lane.first));
        const double at_start = curve ? curve->value_at(pts.front().t, false) : Curve(pts).value_at(pts.front().t, false);
        tr.envpan = clamp1(knob - at_start);
    } else {
        notes.push_back(where + cfmt(": pan envelope of %zu point(s) (REAPER plays the track at its knob less the "
                                     "envelope, measured): written as %zu pan breakpoint(s) from sample %lld to %lld, "
                                     "the pan before them %+d",
                                     pts.size(), lane.second.size(), static_cast<long long>(lane.second.front().first),
                                     static_cast<long long>(lane.second.back().first), lane.first) +
                        (exact ? "" : "; the level REAPER's pan law gives at each place is in the volume automation"));
        tr.pauto = std::move(lane);
    }
    if (exact) return nullptr;
    auto out = std::make_shared<PanLevel>();
    out->level = [pk, kstat](double t) { return pk(t).second / kstat; };
    out->curves = {curve};
    out->times = std::move(times);
    // The law's level falls from either side towards the centre or rises, never turning on one side.
    out->direction = [recent](double t0, double t1) -> std::optional<int> {
        const RecentPlaces::Got b = recent->at(t1), a = recent->at(t0);
        if ((a.p < 0 && b.p > 0) || (a.p > 0 && b.p < 0)) return std::nullopt;
        return sign_of(b.v.second - a.v.second);
    };
    return out;
}

namespace {

// The volume lane of a level only the volume envelope moves, the pan adding none: the tenths
// every 48 samples or more and at the points (in time order), through the fader's law. It reads
// its inputs alone, so that it may be worked out ahead of the planning.
PlainVolume plain_volume(const Points& points, double base, bool flag, double r) {
    PlainVolume out;
    const Curve curve(points);
    std::vector<double> times;
    for (const auto& p : points) times.push_back(p.t);
    volcurve::Reader vread(curve);
    auto level = [&](double t) { return base * vread.value_at(t, flag); };
    const auto [lo, hi] = std::minmax_element(times.begin(), times.end());
    const std::int64_t s0 = sample_at(*lo, r), s1 = sample_at(*hi, r);
    const std::vector<std::pair<double, double>>& spans = tenth_spans();
    // The span of tenth n, or none (no level lies inside) at the ends of the scale.
    const auto span_of = [&](int n) {
        return n <= stripvalues::VOL_MIN || n >= stripvalues::VOL_MAX
                   ? std::pair<double, double>{1.0, 0.0}
                   : spans[static_cast<std::size_t>(n - stripvalues::VOL_MIN)];
    };
    volcurve::Reader sread(curve);
    NearTenths near;
    auto value = [&](double t) { return near(level(t)); };
    struct Look {
        int w;
        std::int64_t s = -1;  // the place's sample, where it was looked at
    };
    // The lane follows the line between two points, which never turns back: where it leaves a
    // tenth is worked out from the line, then the places next to that are asked for the tenth
    // the level gives there, worked out as it is but for the segment alone.
    auto lane_at = [&](const volcurve::Grid& grid) {
        return walked_lane(value, curve, grid, r, [&](std::size_t i, std::size_t m, int q, auto&& step) {
            const Straight line(points, sread, grid, i, m, r);
            if (!line) {
                auto look = [&](std::size_t j) { return Look{value(static_cast<double>(grid[j]) / r)}; };
                for (Look now{q};;) {
                    const auto [at, before, here] = leaves_at(i, now, m, i + 1, look);
                    if (at > m) return;
                    step(at, here.w);
                    i = at;
                    now = here;
                }
            }
            const Point& a = *line.a;
            const Point& b = *line.b;
            const double pa = flag ? volcurve::pos_of(a.v) : 0.0, pb = flag ? volcurve::pos_of(b.v) : 0.0;
            // For the guesses alone, which need not be exact.
            const double per_base = 1 / base, per_pos = 1 / (pb - pa), per_dv = 1 / line.dv;
            // The tenth at place j, as tenths_of gives it: a level well inside the span of the
            // last tenth or of a tenth beside it is that tenth.
            int was = q;
            std::pair<double, double> in_q = span_of(q), in_below = span_of(q - 1), in_above = span_of(q + 1);
            auto look = [&](std::size_t j) {
                const std::int64_t s = grid[j];
                const double t = static_cast<double>(s) / r;
                const double f = (t - a.t) / line.dt;
                const double l = base * (flag ? volcurve::amp_of(pa + (pb - pa) * f) : a.v + line.dv * f);
                if (l > in_q.first && l < in_q.second) return Look{was, s};
                if (l > in_below.first && l < in_below.second) return Look{was - 1, s};
                if (l > in_above.first && l < in_above.second) return Look{was + 1, s};
                return Look{tenths_of(l), s};
            };
            Look at_c{q, grid[i]};
            for (std::size_t c = i;;) {
                if (q != was) {
                    // A step to the tenth beside keeps two of the three spans.
                    if (q == was + 1) {
                        in_below = in_q;
                        in_q = in_above;
                        in_above = span_of(q + 1);
                    } else if (q == was - 1) {
                        in_above = in_q;
                        in_q = in_below;
                        in_below = span_of(q - 1);
                    } else {
                        in_q = span_of(q);
                        in_below = span_of(q - 1);
                        in_above = span_of(q + 1);
                    }
                    was = q;
                }
                std::size_t guess = c + 1;
                if (q > stripvalues::VOL_MIN && q < stripvalues::VOL_MAX && base > 0) {
                    const double edge = (line.dv > 0 ? in_q.second : in_q.first) * per_base;
                    const double share = flag ? (volcurve::pos_of(edge) - pa) * per_pos : (edge - a.v) * per_dv;
                    if (share >= -1.0 && share <= 2.0) guess = line.near(c, at_c.s, (a.t + share * line.dt) * r);
                }
                const auto [at, before, here] = leaves_at(c, at_c, m, guess, look);
                if (at > m) return;
                step(at, here.w, before.s, here.s);
                c = at;
                q = here.w;
                at_c = here;
            }
        });
    };
    for (std::int64_t step = 48;; step *= 2) {
        Lane lane = lane_at(env_places(times, s0, s1, step, r));
        if (lane.second.size() <= setauto::MAX_POINTS) {
            out.got = std::make_pair(std::move(lane), step);
            break;
        }
        out.needed = lane.second.size();
        if (step > s1 - s0) return out;
    }
    const auto at = [&](std::int64_t s) { return level(static_cast<double>(s) / r); };
    follow_fader_law(
        out.got->first, [&](std::int64_t s) { return 20.0 * std::log10(at(s)); },
        [&](std::int64_t s) { return tenths_of(at(s)); });
    return out;
}

}  // namespace

// ---- the volume envelope ---------------------------------------------------------------------------------------------

void Plan::plan_volenv(TrackRec& tr) {
    plan_muteenv(tr);
    // What a plug-in that makes the mono track stereo takes back of this planning, at every return.
    struct Snapshot {
        Plan& plan;
        TrackRec& tr;
        std::size_t n0, w0;
        ~Snapshot() {
            if (!tr.envsnap) return;
            for (std::size_t i = n0; i < plan.notes.size(); ++i) tr.envsnap->notes.push_back(i);
            for (std::size_t i = w0; i < plan.not_written.size(); ++i) tr.envsnap->nw.push_back(i);
        }
    } snapshot{*this, tr, notes.size(), not_written.size()};
    tr.envsnap.reset();
    if (tr.width == 1 && ((tr.panenv && !tr.panenv->empty()) || (tr.dualenv && !tr.dualenv->empty())))
        tr.envsnap = EnvSnap{tr.panenv.value_or(Points{}), tr.dualenv.value_or(std::map<std::string, Points>{}),
                             tr.volenv, {}, {}};
    const std::shared_ptr<PanLevel> panned = plan_panenv(tr);
    std::optional<VolEnv> env = std::move(tr.volenv);
    tr.volenv.reset();
    tr.vauto.reset();
    const std::string& where = tr.where;
    if (env && !lane_points(env->pts, rate)) {
        skip(where, unwritable("volume envelope", env->pts.size()));
        env.reset();
    }
    if (!env && !panned) return;
    const bool flag = env && env->fader;
    const Points points = env ? by_time(env->pts) : Points{};
    std::vector<const Curve*> curves;
    const Curve curve(points);
    curves.push_back(&curve);
    std::vector<double> vtimes, ptimes;
    for (const auto& p : points) vtimes.push_back(p.t);
    if (panned) {
        ptimes = panned->times;
        for (const auto& c : panned->curves) curves.push_back(c.get());
    }
    if (const std::size_t c = curved(points))
        skip(where, cfmt("volume envelope: %zu point(s) of a curved shape (2 to 5), written as straight ramps", c), DIFF);
    double base = tr.gain;
    volcurve::Reader vread(curve), mread(curve), rread(curve);  // for the level, monotone and range
    auto level = [&](double t) { return base * vread.value_at(t, flag) * (panned ? panned->level(t) : 1.0); };
    const double limit = std::pow(10.0, stripvalues::VOL_MAX / 200.0) * 1.003;
    double top = 0.0;
    for (double t : vtimes) top = std::max(top, level(t));
    for (double t : ptimes) top = std::max(top, level(t));
    if (top > limit) {
        const int excess = static_cast<int>(std::ceil(200 * std::log10(top) - 0.000001)) - stripvalues::VOL_MAX;
        const auto trims =
            excess > 0 ? fader_trim(tr, excess, env ? "its volume envelope's level" : "its level as its pan moves")
                       : std::nullopt;
        if (trims && !trims->empty()) {
            // The Trims carry the excess: the whole lane is written that much lower.
            base /= std::pow(10.0, excess / 200.0);
            tr.gain = base;
            notes.push_back(where + ": " +
                            (env ? std::string("volume envelope")
                                 : std::string("its pan envelope's level under the project's pan law")) +
                            ": it reaches " + db(top) +
                            cfmt(" with the track's fader, above the top of a Pro Tools fader: the automation is "
                                 "written %.1f dB lower throughout and that %+.1f dB is in %zu Avid Trim(s) LAST in "
                                 "the track's chain",
                                 excess / 10.0, excess / 10.0, trims->size()));
        }
    }
    std::vector<double> times = vtimes;
    times.insert(times.end(), ptimes.begin(), ptimes.end());
    const double r = static_cast<double>(rate);
    std::size_t needed = 0;
    std::optional<std::pair<Lane, std::int64_t>> got;
    if (!panned) {
        std::optional<PlainVolume> ahead = lanes_ahead ? lanes_ahead->volume(tr.n, points, base, flag) : std::nullopt;
        PlainVolume plain = ahead ? std::move(*ahead) : plain_volume(points, base, flag, r);
        got = std::move(plain.got);
        needed = plain.needed;
    } else {
        const auto [lo, hi] = std::minmax_element(times.begin(), times.end());
        // The envelope is straight in each stretch; with the pan's level it never turns where both go the same way.
        auto monotone = [&](double t0, double t1) {
            if (!panned->direction) return false;
            const auto dp = panned->direction(t0, t1);
            if (!dp) return false;
            return *dp * sign_of(mread.value_at(t1, flag) - mread.value_at(t0, flag)) >= 0;
        };
        // Where the two go opposite ways the lane's value lies between the levels of the least and
        // the greatest of each, so that a run of places is passed over where both give one value.
        // The volume points' own places are always visited, in order: the pan's grid does not hold
        // them, so their positions are kept as the pan's level first meets them.
        std::vector<double> own;
        for (double t : vtimes) {
            const std::int64_t s = sample_at(t, r);
            own.push_back(static_cast<double>(s) / r);
            own.push_back(static_cast<double>(std::max<std::int64_t>(0, s - 1)) / r);
        }
        std::sort(own.begin(), own.end());
        Range range;
        if (panned->direction)
            range = [&](double t0, double t1) -> std::optional<std::pair<int, int>> {
                const auto u = std::upper_bound(own.begin(), own.end(), t0);
                if ((u != own.end() && *u <= t1) || !(base > 0) || !panned->direction(t0, t1)) return std::nullopt;
                const double v0 = rread.value_at(t0, flag), v1 = rread.value_at(t1, flag);
                const double l0 = panned->level(t0), l1 = panned->level(t1);
                return std::make_pair(tenths_of(base * std::min(v0, v1) * std::min(l0, l1)),
                                      tenths_of(base * std::max(v0, v1) * std::max(l0, l1)));
            };
        NearTenths near;
        got = stepped_lane([&](double t) { return near(level(t)); }, times, sample_at(*lo, r), sample_at(*hi, r), r,
                           curves, &needed, monotone, range, false);
    }
    if (!got) {
        skip(where, cfmt("volume envelope: %zu breakpoints would be needed, more than this tool writes; the envelope is "
                         "not written",
                         needed));
        return;
    }
    if (panned) {
        const auto at = [&](std::int64_t s) { return level(static_cast<double>(s) / r); };
        follow_fader_law(
            got->first, [&](std::int64_t s) { return 20.0 * std::log10(at(s)); },
            [&](std::int64_t s) { return tenths_of(at(s)); });
    }
    auto& [lane, step] = *got;
    double over = 0.0;
    for (const auto& p : points) over = std::max(over, base * p.v);
    if (over > limit)
        skip(where, "volume envelope: it reaches " + db(over) +
                        cfmt(" with the track's fader, above the top of a Pro Tools fader: held at %+.1f dB there",
                             stripvalues::VOL_MAX / 10.0),
             DIFF);
    if (lane.first != 0) tr.mix.vol = lane.first;
    else tr.mix.vol.reset();
    if (lane.second.empty()) {
        if (env)
            notes.push_back(where + ": its volume envelope holds one value throughout: written as the fader, " +
                            stripvalues::fmt_vol(lane.first));
        return;
    }
    const std::string what =
        env ? cfmt("volume envelope of %zu point(s)%s, times the fader", points.size(), flag ? " with fader scaling" : "")
            : std::string("no volume envelope, but its pan envelope moves the level under the project's pan law");
    notes.push_back(where + ": " + what + (env && panned ? " and the level its pan envelope gives" : "") +
                    cfmt(": written as %zu volume breakpoint(s) from sample %lld to %lld, the fader before them ",
                         lane.second.size(), static_cast<long long>(lane.second.front().first),
                         static_cast<long long>(lane.second.back().first)) +
                    stripvalues::fmt_vol(lane.first) +
                    (step == 48 ? std::string() : cfmt(" (taken every %lld samples to keep the count writable)",
                                                       static_cast<long long>(step))));
    tr.vauto = std::move(lane);
}

// ---- the track's static mix ------------------------------------------------------------------------------------------

double Plan::law_of(const TrackRec& tr) const { return law_of(tr.own_law); }

double Plan::law_of(const std::optional<double>& own) const {
    return own && !(panlaw > 0 && std::fabs(db_of(*own) - db_of(panlaw)) <= 0.005) ? *own : panlaw;
}

void Plan::read_mix(TrackRec& tr) {
    const std::string where = tr.where;
    const std::size_t notes0 = notes.size();
    const double law = law_of(tr);
    const bool own = law != panlaw;
    const std::string whose = own ? "the track's own pan law" : "the project's pan law";
    double vol = tr.vol;
    Mix mix;
    const bool automated = tr.volenv && !tr.volenv->pts.empty();
    const bool default_mode = !tr.panmode || *tr.panmode == 3;
    const int pm = tr.panmode.value_or(3);
    auto note = [&](const std::string& why, double k) { notes.push_back(law_note(where, why, k, vol, automated)); };
    // Under a Pan Depth a mono track of its own law is planned where the depth's curve is known.
    const bool linear_depth = depth && *depth == "6.0" && depth_exact;
    const bool planned_depth = depth && (*depth == "3.0" || linear_depth);
    if (own) {
        if (depth && tr.width == 1 && !(default_mode && planned_depth))
            skip(where, "its own pan law (" + db(law) + " at the center) differs from the project's (" +
                            db(panlaw) + "), which the session holds as Pro Tools' Pan Depth: its level and pan are "
                                         "NOT those REAPER plays",
                 DIFF);
        else
            notes.push_back(where + ": the track's own pan law, " + db(law) +
                            " at the center, in place of the project's " + db(panlaw) +
                            ": its fader and pan are planned under the track's");
    }

    // The stereo track's centre.
    if (tr.width == 2 && pm != 6 && vol > 0 && law > 1.000001)
        notes.push_back(where + ": PAN LAW: " + whose + " is " + db(law) +
                        " at the center, above 0 dB, where REAPER plays a centered stereo track at 0 dB (measured), as "
                        "Pro Tools does: its fader is the project's " +
                        db(vol));
    if (tr.width == 2 && pm != 6 && vol > 0 && law > 0 && law <= 1.000001 && std::fabs(db_of(law)) > 0.005) {
        note(cfmt("REAPER plays this centered stereo track %.2f dB lower than Pro Tools does (", -db_of(law)) + whose +
                 " is " + db(law) + " at the center; a Pro Tools stereo track has none)",
             law);
        vol *= law;
    }

    // A mono track: the first of its three cases that applies.
    std::optional<int> pan_as;
    if (tr.width == 1 && pm == 6 && vol > 0) {
        const auto [k1, k2] = tr.dual;
        if (k1 == -1.0 && k2 == 1.0) {
            const double k = 1.0 / setdepth::center(depth.value_or("3.0"));
            note(cfmt("REAPER plays a mono file in dual pan with the knobs hard left and right at full level on both sides "
                      "(measured); a centered Pro Tools mono track plays it %.2f dB lower",
                      db_of(k)),
                 k);
            vol *= k;
            tr.k = k;
        } else {
            const auto a = law > 0 ? reaper_mono(law, clamp1(k1), panflags) : std::nullopt;
            const auto b = law > 0 ? reaper_mono(law, clamp1(k2), panflags) : std::nullopt;
            if (a && b && (!depth || *depth == "3.0") && a->first + b->first + a->second + b->second > 1e-9 &&
                run->on("SORVANT_DUALMONO")) {
                double sl = a->first + b->first, sr = a->second + b->second;
                if (!(sl > 1e-9)) sl = 0.0;
                if (!(sr > 1e-9)) sr = 0.0;
                const PtPan P = pt_for(sl, sr);
                pan_as = P.pan;
                tr.law_pan = P.pan;
                note(cfmt("a mono file on a track in dual pan, its knobs at %+.0f%% and %+.0f%%: REAPER plays it at ",
                          100 * k1, 100 * k2) +
                         db(sl) + " left and " + db(sr) +
                         cfmt(" right (each knob pans the file as a mono track, the two summed; measured); Pro Tools "
                              "plays those two sides with its pan at %+d",
                              P.pan) +
                         whole_pan_words(P.error),
                     P.gain);
                vol *= P.gain;
                tr.k = P.gain;
            } else {
                skip(where, "a mono file on a track in dual pan with its knobs at " + common::num_text(k1) + " and " +
                                common::num_text(k2) +
                                ": what REAPER plays there was not measured; written centered and NOT compensated");
                tr.dualskip = not_written.size() - 1;
            }
        }
    } else if (tr.width == 1 && (!depth || (own && planned_depth)) && vol > 0 && law > 0 && default_mode) {
        const auto lr = reaper_mono(law, clamp1(tr.pan), panflags);
        if (!lr) {
            if (std::fabs(tr.pan) > 1e-9 || std::fabs(db_of(law) + 3.0103) > 0.03)
                skip(where, whose + " (" + db(law) +
                                cfmt(" at the center) with PANLAWFLAGS %lld: what REAPER plays under that pair was "
                                     "measured but is not yet a rule, so the track's pan (%+.0f%%) and fader are written "
                                     "as they stand and its level is NOT REAPER's",
                                     panflags, 100 * tr.pan),
                     DIFF);
        } else {
            const int want = whole_pct(tr.pan);
            PtPan P = linear_depth ? panlaw::pt_for_linear(lr->first, lr->second) : pt_for(lr->first, lr->second);
            if (!linear_depth && std::abs(P.pan - want) <= 1 && taper_of(panflags) != 2 &&
                reaper_mono(law, tr.pan, 0) == lr) {
                P = {std::clamp(want, -100, 100), std::hypot(lr->first, lr->second) / pt_c(), 0.0};
            }
            if (P.pan != want) {
                pan_as = P.pan;
                tr.law_pan = P.pan;
                note(cfmt("REAPER plays this mono track, panned %+d%%, at ", want) + db(lr->first) + " left and " +
                         db(lr->second) + " right (" + whose + " is " + db(law) +
                         cfmt(" at the center, PANLAWFLAGS %lld; measured); Pro Tools plays those two sides with its pan "
                              "at %+d, so the PAN is written %+d",
                              panflags, P.pan, P.pan) +
                         whole_pan_words(P.error),
                     P.gain);
            } else if (std::fabs(db_of(P.gain)) > 0.005) {
                note(cfmt("REAPER plays this mono track at its pan %.2f dB %s than Pro Tools does (",
                          std::fabs(db_of(P.gain)), P.gain >= 1 ? "louder" : "quieter") +
                         whose + " is " + db(law) +
                         cfmt(" at the center, PANLAWFLAGS %lld; Pro Tools' pan depth is -%s dB; measured)", panflags,
                              linear_depth ? "6.0" : "3"),
                     P.gain);
            }
            vol *= P.gain;
            tr.k = P.gain;
        }
    } else if (tr.width == 1 && !depth && law > 0 && !default_mode && std::fabs(db_of(law) + 3.01) > 0.02) {
        skip(where, whose + " (" + db(law) +
                        cfmt(" at the center) is none Pro Tools has, and this track's pan mode is %d, in which what "
                             "REAPER does under a pan law was not measured: its level is NOT compensated",
                             pm),
             DIFF);
    }

    // A stereo track in dual pan: each knob pans its side as a mono track. A Pan Depth plays the
    // project's law at the knobs as they stand; a track of its own law is placed under its law
    // where the depth is Pro Tools' -3.0, and named under another.
    std::optional<std::pair<int, int>> dual_as, stpan_as;
    const std::string law_words = " under " + whose + " (" + db(law) + cfmt(" at the center, PANLAWFLAGS %lld)", panflags);
    if (tr.width == 2 && pm == 6 && (!depth || own) && vol > 0 && law > 0 && tr.dual != std::make_pair(-1.0, 1.0)) {
        const auto [k1, k2] = tr.dual;
        const bool placed = !depth || *depth == "3.0";
        const auto a = placed ? reaper_mono(law, clamp1(k1), panflags) : std::nullopt;
        const auto b = placed ? reaper_mono(law, clamp1(k2), panflags) : std::nullopt;
        const std::string knobs = cfmt("dual pan knobs %+.0f%% and %+.0f%%", 100 * k1, 100 * k2) + law_words;
        if (!a || !b) {
            skip(where, knobs + (placed ? "" : ", the session's Pan Depth -" + *depth + " dB") +
                            ": what REAPER plays there is not a rule yet; the knobs are written as they stand and the "
                            "level is NOT REAPER's",
                 DIFF);
        } else {
            const PtPan L = pt_for(a->first, a->second), R = pt_for(b->first, b->second);
            const double kmean = std::sqrt(L.gain * R.gain), off = std::fabs(db_of(L.gain / R.gain)) / 2;
            const std::string miss = whole_pan_words(std::max(L.error, R.error));
            dual_as = {L.pan, R.pan};
            vol *= kmean;
            tr.k = kmean;
            if (off > 0.05) {
                skip(where, knobs + cfmt(": REAPER plays the file's left side %+.2f dB and its right side %+.2f dB "
                                         "against Pro Tools' -3.0 depth at those places (measured rule). One Pro Tools "
                                         "fader serves both sides: written %+.2f dB from the project's fader, so the "
                                         "left side plays %+.2f dB and the right %+.2f dB from REAPER's",
                                         db_of(L.gain), db_of(R.gain), db_of(kmean), db_of(kmean / L.gain),
                                         db_of(kmean / R.gain)) +
                                miss,
                     DIFF);
                tr.stpanskip = not_written.size() - 1;
                tr.stpan_build = std::make_pair(SidePlace{L.pan, L.gain / kmean, std::nullopt, std::nullopt, L.error},
                                                SidePlace{R.pan, R.gain / kmean, std::nullopt, std::nullopt, R.error});
            } else if (std::fabs(db_of(kmean)) > 0.005 ||
                       *dual_as != std::make_pair(whole_pct(k1), whole_pct(k2)) || !miss.empty()) {
                notes.push_back(where + ": " + knobs +
                                cfmt(": written as knobs %+d and %+d with the fader %+.2f dB from the project's "
                                     "(measured rule: each side is panned as a mono track at its knob)",
                                     L.pan, R.pan, db_of(kmean)) +
                                miss);
            }
        }
    }
    // A stereo track in stereo pan with a pan or a width.
    const double sw = tr.swidth;
    if (tr.width == 2 && pm == 5 && vol > 0 && (std::fabs(tr.pan) > 1e-9 || std::fabs(sw - 1.0) > 1e-9) &&
        run->on("SORVANT_STPAN")) {
        const auto sides = (!depth || *depth == "3.0") && law > 0
                               ? reaper_stereo_pan(law, clamp1(tr.pan), clamp1(sw), panflags)
                               : std::nullopt;
        const std::string head = cfmt("stereo pan (PANMODE 5) %+.0f%% with a width of %.0f%%", 100 * tr.pan, 100 * sw);
        if (!sides) {
            skip(where, head + ": what REAPER plays there under " + whose + " (" + db(law) +
                            cfmt(" at the center, PANLAWFLAGS %lld) was not measured; written with the knobs hard left "
                                 "and right",
                                 panflags));
        } else {
            const double c = law_center(law);
            const auto [sl, sr] = *sides;
            const PtPan L = pt_for(sl.first / c, sl.second / c), R = pt_for(sr.first / c, sr.second / c);
            const double kmean = std::sqrt(L.gain * R.gain), off = std::fabs(db_of(L.gain / R.gain)) / 2;
            const std::string miss = whole_pan_words(std::max(L.error, R.error));
            stpan_as = {L.pan, R.pan};
            vol *= kmean;
            tr.k = kmean;
            const std::string what = head + ": REAPER plays the file's left side at " + db(sl.first) + " left and " +
                                     db(sl.second) + " right, its right side at " + db(sr.first) + " left and " +
                                     db(sr.second) + " right (measured rule)";
            if (off > 0.05) {
                skip(where, what + cfmt("; one Pro Tools fader serves both sides: written as knobs %+d and %+d with the "
                                        "fader %+.2f dB from the project's, so the left side plays %+.2f dB and the "
                                        "right %+.2f dB from REAPER's",
                                        L.pan, R.pan, db_of(kmean), db_of(kmean / L.gain), db_of(kmean / R.gain)) +
                                miss,
                     DIFF);
                tr.stpanskip = not_written.size() - 1;
                tr.stpan_build = std::make_pair(SidePlace{L.pan, L.gain / kmean, std::nullopt, std::nullopt, L.error},
                                                SidePlace{R.pan, R.gain / kmean, std::nullopt, std::nullopt, R.error});
            } else {
                notes.push_back(where + ": " + what +
                                cfmt(": written as the Pro Tools stereo track's knobs %+d and %+d with the fader %+.2f dB "
                                     "from the project's",
                                     L.pan, R.pan, db_of(kmean)) +
                                miss);
            }
        }
    }

    // The fader.
    tr.gain = vol;
    if (vol <= 0) {
        mix.vol = stripvalues::BOTTOM;
    } else {
        const double d = db_of(vol);
        int t = static_cast<int>(std::clamp(round_half_even(10 * d), -1e6, 1e6));
        if (t > stripvalues::VOL_MAX) {
            const int rest = t - stripvalues::VOL_MAX;
            if (const auto trims = fader_trim(tr, rest, "the fader's gain"); trims && !trims->empty()) {
                notes.push_back(where + ": fader " + db(vol) +
                                cfmt(": above the top of a Pro Tools fader: written at %+.1f dB with the rest, %+.1f dB, "
                                     "in %zu Avid Trim(s) LAST in the track's chain (ahead of the fader and the "
                                     "post-fader sends, as REAPER's fader)",
                                     12.0, rest / 10.0, trims->size()));
                // The gain the fader itself plays.
                tr.gain = vol / std::pow(10.0, rest / 200.0);
            } else {
                skip(where, "fader " + db(vol) + cfmt(": above the top of a Pro Tools fader, written as %+.1f dB", 12.0) +
                                (pre_src.count(tr.n) ? " (a pre-fader send takes from the track, so the rest is not "
                                                       "written as a Trim, which would raise that send)"
                                                     : ""),
                     DIFF);
            }
            t = stripvalues::VOL_MAX;
        } else if (t < stripvalues::VOL_MIN) {
            skip(where, "fader " + db(vol) + ": below -120 dB, written as -inf (the fader at the bottom)", DIFF);
            t = stripvalues::BOTTOM;
        } else if (std::fabs(10 * d - t) > 0.005) {
            notes.push_back(where + cfmt(": fader %+.3f dB written as %+.1f dB (a Pro Tools fader is stored in tenths of "
                                         "a dB)",
                                         d, t / 10.0));
        }
        if (t != 0) mix.vol = t;
    }

    // The pan, or the two knobs; a value beyond a knob's travel is written at its end.
    auto knob = [&](double v, const std::string& said) {
        const double w = round_half_even(100 * v);
        if (w >= -100 && w <= 100) return static_cast<int>(w);
        skip(where, said + cfmt(": written as %d", w < 0 ? -100 : 100), DIFF);
        return w < 0 ? -100 : 100;
    };
    if (tr.width == 1) {
        if (pm != 6 || pan_as) {
            int p = knob(tr.pan, "a pan of " + common::num_text(tr.pan));
            if (std::fabs(100 * tr.pan - p) > 1e-6 && std::fabs(tr.pan) <= 1.0)
                notes.push_back(where + cfmt(": pan %+.2f%% written as %d (a Pro Tools pan is a whole number, -100 to "
                                             "100)",
                                             100 * tr.pan, p));
            if (pan_as) p = *pan_as;
            if (p != 0) {
                mix.pan = p;
                if (!default_mode && pm != 6)
                    notes.push_back(where + cfmt(": its PANMODE is %d; the pan's PLACE is written (%d), and how loud each "
                                                 "side is at that place is Pro Tools' own curve",
                                                 pm, p));
            }
        } else {
            // A mono file in dual pan without a measured pan is written centred.
            knob(tr.pan, "a pan of " + common::num_text(tr.pan));
        }
    } else if (pm == 6) {
        const std::string said = "dual pan knobs of " + common::num_text(tr.dual.first) + " and " +
                                 common::num_text(tr.dual.second);
        std::pair<int, int> lr{knob(tr.dual.first, said), knob(tr.dual.second, said)};
        if (dual_as) lr = *dual_as;
        if (lr != std::make_pair(-100, 100)) {
            mix.panl = lr.first;
            mix.panr = lr.second;
        }
        if (std::fabs(tr.pan) > 1e-9)
            notes.push_back(where + ": dual pan (PANMODE 6): the two knobs are written, the single pan value " +
                            common::num_text(tr.pan) + " is not used (REAPER does not use it in that mode either)");
    } else if (stpan_as) {
        if (*stpan_as != std::make_pair(-100, 100)) {
            mix.panl = stpan_as->first;
            mix.panr = stpan_as->second;
        }
    } else {
        const bool stpan_on = run->on("SORVANT_STPAN");
        if (std::fabs(tr.pan) > 1e-9 && (pm != 5 || !stpan_on)) {
            skip(where, cfmt("pan %+.0f%% on a stereo track (a balance, or a stereo pan: a Pro Tools stereo track has two "
                             "pan knobs and no balance; written with the knobs hard left and right. Only dual pan, "
                             "PANMODE 6, is written as the two knobs)",
                             100 * tr.pan));
            tr.balskip = not_written.size() - 1;
        }
        if (pm == 5 && !stpan_on)
            skip(where, "stereo pan (PANMODE 5): its width, if it has one, was not taught and is not written");
    }
    tr.mix = mix;
    tr.mixnotes.clear();
    if (tr.width == 1)
        for (std::size_t i = notes0; i < notes.size(); ++i) tr.mixnotes.push_back(i);
    plan_volenv(tr);
}

// ---- lanes worked out ahead ----------------------------------------------------------------------------------------

namespace {

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

bool same_bits(const Points& a, const Points& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const Point& x, const Point& y) {
               return same_bits(x.t, y.t) && same_bits(x.v, y.v) && x.shape == y.shape;
           });
}

}  // namespace

LanesAhead::~LanesAhead() {
    stop_ = true;
    for (std::thread& w : workers_) w.join();
    // The room the planning gathered lanes in goes with the lanes, before the writing steps grow.
    std::vector<std::pair<std::int64_t, int>>().swap(spare_room);
}

namespace {

// The points of PT lines, or none where they cannot be read (the planning files what it finds).
std::optional<Points> read_points(std::vector<Line> lines) {
    try {
        Node block;
        block.lines = std::move(lines);
        return reading::points(block, 0, "");
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

void LanesAhead::add_pan(int n, std::vector<Line> lines, std::shared_ptr<const TokenStore>, double knob, double g,
                         long long flags, const Node* from) {
    auto j = std::make_unique<Job>();
    j->is_pan = true;
    j->n = n;
    j->read = read_points(std::move(lines));
    j->level = knob;
    j->g = g;
    j->flags = flags;
    by_track_[{n, true}] = j.get();
    if (from) by_block_[from] = j.get();
    jobs_.push_back(std::move(j));
}

void LanesAhead::add_volume(int n, std::vector<Line> lines, std::shared_ptr<const TokenStore>, double base, bool fader,
                            const Node* from) {
    auto j = std::make_unique<Job>();
    j->n = n;
    j->read = read_points(std::move(lines));
    j->level = base;
    j->fader = fader;
    by_track_[{n, false}] = j.get();
    if (from) by_block_[from] = j.get();
    jobs_.push_back(std::move(j));
}

std::optional<Points> LanesAhead::points_of(const Node* block) const {
    const auto it = by_block_.find(block);
    if (it == by_block_.end()) return std::nullopt;
    return it->second->read;
}

void LanesAhead::work(Job& j) const {
    try {
        if (!j.read || j.read->empty() || !lane_points(*j.read, rate_)) return;
        Points sorted = by_time(*j.read);
        const double r = static_cast<double>(rate_);
        if (j.is_pan) j.pan = exact_pan(sorted, j.level, j.g, j.flags, r);
        else j.volume = plain_volume(sorted, j.level, j.fader, r);
        j.pts = std::move(sorted);
    } catch (...) {
        j.pts.reset();  // the planning reads the points in turn and files what it finds
    }
}

bool LanesAhead::claim(Job& j) {
    {
        std::lock_guard<std::mutex> g(j.m);
        if (j.state != 0) return false;
        j.state = 1;
    }
    work(j);
    {
        std::lock_guard<std::mutex> g(j.m);
        j.state = 2;
    }
    j.done_cv.notify_all();
    return true;
}

bool LanesAhead::work_next() {
    for (std::size_t i; !stop_ && (i = next_++) < jobs_.size();)
        if (claim(*jobs_[i])) return true;
    return false;
}

void LanesAhead::start() {
    const unsigned threads = std::min<unsigned>(threads_, static_cast<unsigned>(jobs_.size()));
    for (unsigned k = 0; k < threads; ++k) {
        try {
            workers_.emplace_back([this] {
                while (work_next()) {}
            });
        } catch (const std::system_error&) {
            break;  // no thread to be had: the planning works the lanes out in turn
        }
    }
}

LanesAhead::Job* LanesAhead::done(int n, bool is_pan) {
    const auto it = by_track_.find({n, is_pan});
    if (it == by_track_.end()) return nullptr;
    Job& j = *it->second;
    std::unique_lock<std::mutex> g(j.m);
    // While a thread works this lane out, the planning works out the next not begun.
    while (j.state == 1) {
        g.unlock();
        const bool worked = work_next();
        g.lock();
        if (!worked) break;
    }
    g.unlock();
    claim(j);
    g.lock();
    j.done_cv.wait(g, [&] { return j.state == 2; });
    return &j;
}

std::optional<Lane> LanesAhead::pan(int n, const Points& pts, double knob, double g, long long flags) {
    const auto it = by_track_.find({n, true});
    if (it == by_track_.end() || !same_bits(it->second->level, knob) || !same_bits(it->second->g, g) ||
        it->second->flags != flags)
        return std::nullopt;
    Job* j = done(n, true);
    if (!j || j->taken || !j->pts || !same_bits(*j->pts, pts)) return std::nullopt;
    j->taken = true;
    return std::move(j->pan);
}

std::optional<PlainVolume> LanesAhead::volume(int n, const Points& pts, double base, bool fader) {
    const auto it = by_track_.find({n, false});
    if (it == by_track_.end() || !same_bits(it->second->level, base) || it->second->fader != fader) return std::nullopt;
    Job* j = done(n, false);
    if (!j || j->taken || !j->pts || !same_bits(*j->pts, pts)) return std::nullopt;
    j->taken = true;
    return std::move(j->volume);
}

void Plan::plan_lanes_ahead(const Node& root) {
    lanes_ahead.reset();
    // Under a Pan Depth a mono track's fader carries no gain of the pan law: its level is the
    // project's, known before the track is read.
    if (!depth) return;
    static const unsigned cores = std::thread::hardware_concurrency();
    if (cores < 2) return;
    auto ahead = std::make_shared<LanesAhead>(rate, std::min(3u, cores - 1));
    const bool exact = depth_exact && panlaw > 0;
    int n = 0;
    for (const auto& t : root.kids) {
        if (t->tag != "TRACK") continue;
        ++n;
        if (hide_out.count(n)) continue;
        try {
            std::vector<Line> vol, pan;
            const Node* vol_block = nullptr;
            const Node* pan_block = nullptr;
            bool fader = false, dual = false;
            for (const NodePtr& k : t->kids) {
                const std::string& tag = k->tag;
                if (tag != "VOLENV2" && tag != "PANENV2" && tag != "DUALPANENV" && tag != "DUALPANENVL") continue;
                std::vector<Line> lines;
                for (const Line& l : k->lines)
                    if (!l->empty() && (*l)[0] == "PT") lines.push_back(l);
                if (lines.empty() || !reading::active(*k, "")) continue;
                if (tag == "VOLENV2") {
                    fader = reading::fader_scaled(*k, "");
                    vol = std::move(lines);
                    vol_block = k.get();
                } else if (tag == "PANENV2") {
                    pan = std::move(lines);
                    pan_block = k.get();
                } else {
                    dual = true;
                }
            }
            if (dual || (vol.empty() && pan.empty())) continue;
            const Tokens vp = reading::values(*t, "VOLPAN").value_or(Tokens{"1", "0"});
            double level = num(vp[0], "VOLPAN volume");
            const double knob = vp.size() > 1 ? num(vp[1], "VOLPAN pan") : 0.0;
            // Outside Trim/Read the envelope plays alone.
            if (!vol.empty() && std::fabs(level - 1) > 1e-9) {
                const auto a = reading::values(*t, "AUTOMODE");
                if (a && std::strtoll((*a)[0].c_str(), nullptr, 10) != 0) level = 1.0;
            }
            if (exact && !pan.empty()) ahead->add_pan(n, std::move(pan), t->store, knob, panlaw, panflags, pan_block);
            if (!vol.empty() && (exact || pan.empty()))
                ahead->add_volume(n, std::move(vol), t->store, level, fader, vol_block);
        } catch (const std::exception&) {
            // The track is read in turn, where the planning files what it finds.
        }
    }
    if (ahead->empty()) return;
    ahead->start();
    lanes_ahead = std::move(ahead);
}

}  // namespace sorvant
