/*
 * Turns a ReaEQ's saved state into EQ3 control values, and builds ReaEQ states and VST blocks for
 * the way back. Text lines become bytes through a tolerant base64 reader, then bands in Hz, dB and
 * octaves; plan_slots samples a band's curve on a shared grid, searches for the EQ3 band closest
 * to it, and spreads the results over the slots of one or more EQ3s. Records and target curves run
 * parallel by index through joining and taking back, so both lists must change together. Placement
 * stores pointers to the records, which therefore must not move after it starts.
 */
#include "sorvant/plugins/reaeq2eq3.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <numeric>
#include <set>

#include "common/digest.hpp"
#include "common/env.hpp"
#include "common/eqfit.hpp"
#include "common/text.hpp"

namespace reaeq2eq3 {

namespace {

constexpr double PI = std::numbers::pi;
using cplx = std::complex<double>;

// Joins four 6-bit digits into 24 bits and appends n - 1 bytes for n digits read: two digits give
// one byte, three give two, and the leftover low bits are dropped.
void emit(Bytes& out, const int (&q)[4], int n) {
    const std::uint32_t v = (static_cast<std::uint32_t>(q[0]) << 18) | (static_cast<std::uint32_t>(q[1]) << 12) |
                            (static_cast<std::uint32_t>(q[2]) << 6) | static_cast<std::uint32_t>(q[3]);
    out += static_cast<char>(v >> 16);
    if (n > 2) out += static_cast<char>((v >> 8) & 0xff);
    if (n > 3) out += static_cast<char>(v & 0xff);
}

// Characters outside the alphabet are skipped; the first complete padding ends the text; an
// unfinished group is a fault (its description is returned).
std::optional<std::string> decode_lenient(std::string_view text, Bytes& out) {
    int q[4] = {0, 0, 0, 0};
    int pos = 0;
    int pads = 0;
    for (char c : text) {
        if (c == '=') {
            // One '=' closes a group of three digits, two close a group of two, and what follows
            // is ignored. An '=' after fewer than two digits is skipped like any stray character.
            if (pos >= 2 && (pos == 3 || ++pads == 2)) {
                emit(out, q, pos);
                return std::nullopt;
            }
            continue;
        }
        const int v = common::base64_digit(c);
        if (v < 0) continue;
        if (pads) return "padding inside the text";
        q[pos++] = v;
        if (pos == 4) {
            emit(out, q, 4);
            pos = 0;
            q[0] = q[1] = q[2] = q[3] = 0;
        }
    }
    if (pos == 1) return "a group of one character";
    if (pos) return "incorrect padding";
    return std::nullopt;
}

// Only alphabet characters in complete groups, padding only at the end.
std::optional<Bytes> decode_strict(std::string_view text) {
    // A text whose length isn't a multiple of four is refused outright, so read_stream stops at
    // the first line that is not plain base64, such as a closing ">".
    if (text.size() % 4) return std::nullopt;
    std::size_t data = text.size();
    while (data > 0 && text[data - 1] == '=') --data;
    if (text.size() - data > 2) return std::nullopt;
    for (std::size_t i = 0; i < data; ++i)
        if (common::base64_digit(text[i]) < 0) return std::nullopt;
    return common::base64_decode(text);
}

std::int32_t i32_at(BytesView b, std::size_t o) { return static_cast<std::int32_t>(common::le32(b, o)); }

double f64_at(BytesView b, std::size_t o) {
    const std::uint64_t u = common::le64(b, o);
    double v;
    std::memcpy(&v, &u, 8);
    return v;
}

std::string fault_at(std::size_t line, const std::string& what) {
    return common::cfmt("line %zu: %s", line + 1, what.c_str());
}

}  // namespace

std::optional<Bytes> lenient_b64(std::string_view text) {
    Bytes out;
    if (decode_lenient(text, out)) return std::nullopt;
    return out;
}

// Decodes the header, takes the state's length from it, then appends lines until that length is
// reached. Should the sizes disagree, read_stream tries the same lines as one unbroken stream
// before the state is refused.
Bytes read_state(const std::vector<std::string>& lines) {
    auto refuse = [](const std::string& what) {
        return Refuse("its saved state is not base64 with a header REAPER writes (" + what + ")");
    };
    if (lines.empty()) throw refuse("no lines");
    Bytes header;
    if (auto f = decode_lenient(lines[0], header)) throw refuse(fault_at(0, *f));
    std::size_t k = 1;
    // A header that spans several lines is followed only with the environment switch on; otherwise
    // the first line is taken as the whole header.
    if (header.size() >= 16 && common::le32(header, 4) == common::PIN_MAGIC && common::env_on("SORVANT_HDRWRAP")) {
        for (;;) {
            const std::uint64_t nin = common::le32(header, 8);
            // First the size up to and including the output count, then, once those bytes are
            // there, the output masks and the last 12 bytes. Two inputs and two outputs: 12 + 16 +
            // 4 = 32, then 32 + 16 + 12 = 60.
            std::uint64_t need = 12 + 8 * nin + 4;
            if (header.size() >= need) need += 8 * static_cast<std::uint64_t>(common::le32(header, need - 4)) + 12;
            // Stops when the header is complete, the lines run out or the input count passes 64.
            // Leaving k past the last header line is what makes the state start at the right place
            // below.
            if (header.size() >= need || k >= lines.size() || nin > 64) break;
            if (auto f = decode_lenient(lines[k], header)) throw refuse(fault_at(k, *f));
            ++k;
        }
    }
    if (header.size() < 12) throw refuse(common::cfmt("a header of %zu bytes holds no state length", header.size()));
    // The length sits 12 bytes before the header's end, so this works for any number of pins.
    const std::int32_t n = i32_at(header, header.size() - 12);
    Bytes state;
    for (; k < lines.size(); ++k) {
        // Whole lines are appended, so the state can overshoot n; the equality test below catches
        // that. A negative n ends the loop at once and fails the same test.
        if (static_cast<std::int64_t>(state.size()) >= n) break;
        if (auto f = decode_lenient(lines[k], state)) throw refuse(fault_at(k, *f));
    }
    if (static_cast<std::int64_t>(state.size()) == n) return state;
    if (auto s = read_stream(lines)) return *s;
    throw Refuse(common::cfmt("its saved state is %zu bytes where its header says %d", state.size(), n));
}

// Handles lines that do not break where the header ends: it joins their bytes, walks the pin
// layout to find the state's offset, and cuts out n bytes.
std::optional<Bytes> read_stream(const std::vector<std::string>& lines) {
    Bytes s;
    std::size_t first = 0;
    bool any = false;
    for (const std::string& l : lines) {
        auto b = decode_strict(l);
        if (!b) break;
        if (!any) first = b->size();
        any = true;
        s += *b;
    }
    if (!any) return std::nullopt;
    if (s.size() < 12 || common::le32(s, 4) != common::PIN_MAGIC) return std::nullopt;
    const std::uint64_t nin = common::le32(s, 8);
    // The limits on both counts keep the offsets small, and the size checks run before the next
    // field is read.
    if (nin > 64) return std::nullopt;
    std::uint64_t q = 12 + 8 * nin;
    if (s.size() < q + 4) return std::nullopt;
    const std::uint64_t nout = common::le32(s, q);
    if (nout > 64) return std::nullopt;
    q += 4 + 8 * nout;
    if (s.size() < q + 4) return std::nullopt;
    const std::int32_t n = i32_at(s, q);
    // q + 12 is where the header ends. A first line that stops there or earlier is the ordinary
    // form with a header line of its own, which read_state handles itself, so it is refused here.
    if (n <= 0 || s.size() < q + 12 + static_cast<std::uint64_t>(n) || first <= q + 12) return std::nullopt;
    return s.substr(q + 12, static_cast<std::size_t>(n));
}

const std::map<int, std::string> SHAPES = {
    {0, "Low Shelf"}, {1, "High Shelf"}, {2, "Band (alt 2)"}, {3, "Low Pass"}, {4, "High Pass"}, {5, "All Pass"},
    {6, "Notch"},     {7, "Band Pass"},  {8, "Band"},         {9, "Band (alt)"}, {10, "Parallel Band Pass"}};

// By the sizes parse_reaeq accepts, 337 bytes is a state of nine bands: 8 + 33 × 9 + 32.
const Bytes HEADER = common::reaeq_header(337);

Bands parse_reaeq(BytesView state) {
    if (state.size() < 8)
        throw Refuse(common::cfmt("its state is %zu bytes, too short for ReaEQ's version and band count", state.size()));
    if (i32_at(state, 0) != 33) throw Refuse("its state does not begin with ReaEQ's version 33");
    const std::int32_t n = i32_at(state, 4);
    // Worked in 64 bits so that a huge band count cannot wrap round and match the real length;
    // after the check, n is bounded by the data, and so is the reserve below.
    const std::int64_t body = 8 + 33 * static_cast<std::int64_t>(n);
    const auto len = static_cast<std::int64_t>(state.size());
    if (n < 0 || (len != body + 32 && len != body + 28))
        throw Refuse(common::cfmt("its state is %zu bytes, not %d bands and the 32-byte trailer (28 in REAPER 5)",
                                  state.size(), n));
    Bands out;
    out.bands.reserve(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        // A band record is 33 bytes: shape and switch as 32-bit integers, then frequency, gain as
        // an amplitude ratio, and width as doubles. The last byte is not read.
        const std::size_t o = 8 + 33 * static_cast<std::size_t>(i);
        const double hz = f64_at(state, o + 8), amp = f64_at(state, o + 16), bw = f64_at(state, o + 24);
        // Phrased as not all above zero so that NaN is refused too; the logarithms here and in the
        // planner need positive values.
        if (!(hz > 0 && amp > 0 && bw > 0))
            throw Refuse(common::cfmt("band %d holds a frequency, gain or width that is not above zero", i + 1));
        out.bands.push_back({i32_at(state, o), i32_at(state, o + 4) != 0, hz, 20 * std::log10(amp), bw});
    }
    // The global gain lies 8 bytes into the trailer, which both trailer lengths cover.
    const double gg = f64_at(state, static_cast<std::size_t>(body) + 8);
    if (!(gg > 0)) throw Refuse("its global gain is not above zero");
    out.gain_db = 20 * std::log10(gg);
    return out;
}

Bytes build_reaeq(const std::vector<Band>& bands, double gain_db) { return common::reaeq_state(bands, gain_db); }

std::string vst_block(BytesView state, const std::string& indent, const std::string& name, const std::string& bypass) {
    std::string out = indent + "BYPASS " + bypass + "\n";
    out += indent + "<VST \"VST: ReaEQ (Cockos)\" reaeq.dll 0 \"" + name +
           "\" 1919247729<56535472656571726561657100000000> \"\"\n";
    const std::string inner = indent + "  ";
    out += inner + common::base64_encode(common::reaeq_header(static_cast<std::int32_t>(state.size()))) + "\n";
    const std::string b64 = common::base64_encode(state);
    // 128 characters are 96 bytes, so no base64 group is split between lines and each line decodes
    // alone.
    for (std::size_t k = 0; k < b64.size(); k += 128) out += inner + b64.substr(k, 128) + "\n";
    out += inner + "AAAQAAAA\n";
    out += indent + ">\n";
    out += indent + "WAK 0 0\n";
    return out;
}

// Converts octaves to Q with the digital band's narrowing taken in. At low frequencies w0 /
// sin(w0) is near 1, so one octave gives 1 / (2 sinh 0.3466) = 1.414.
double q_for_bw(double hz, double bw, double fs) {
    // Held at a quarter of the rate, 12 kHz at 48 kHz, because w0 / sin(w0) grows without bound
    // towards half the rate.
    const double w0 = std::min((2 * PI * hz) / fs, PI / 2);
    return 1 / (2 * std::sinh(((std::log(2.0) / 2) * bw * w0) / std::sin(w0)));
}

// The slope is 1 / width², at most 1.2. A width of 1 gives slope 1 and a Q of 0.7071 whatever the
// gain.
double shelf_q(double db, double bw) {
    const double A = std::pow(10.0, db / 40);
    const double S = std::min(1.2, 1 / (bw * bw));
    // With the slope at 1.2 the factor 1/S - 1 is negative, and gains past about 43 dB would put a
    // negative number under the root without the floor.
    return 1 / std::sqrt(std::max((A + 1 / A) * (1 / S - 1) + 2, 1e-09));
}

// Shelves take their Q from shelf_q, the rest from q_for_bw; passes and the notch have no gain, so
// their amplitude is 1. Unmodelled shapes throw, and plan_slots skips them beforehand.
Coef reaeq_coef(int shape, double hz, double db, double bw, double fs) {
    const double w = (2 * PI * hz) / fs;
    if (shape == 0 || shape == 1) return common::rbj_biquad(shape, w, std::pow(10.0, db / 40), std::sin(w) / (2 * shelf_q(db, bw)));
    if (shape != 8 && shape != 6 && shape != 3 && shape != 4) throw Refuse(common::cfmt("shape %d has no model here", shape));
    return common::rbj_biquad(shape, w, shape == 8 ? std::pow(10.0, db / 40) : 1.0, std::sin(w) / (2 * q_for_bw(hz, bw, fs)));
}

// Evaluates the six coefficients, numerator first, on the unit circle at f. The floor of 1e-12
// limits a notch's centre to -240 dB instead of minus infinity.
double bq_db(const Coef& cf, double f, double fs) {
    const cplx z = std::exp((cplx(0, -2) * PI) * f / fs);
    const cplx H = (cf[0] + cf[1] * z + cf[2] * z * z) / (cf[3] + cf[4] * z + cf[5] * z * z);
    return 20 * std::log10(std::max(std::abs(H), 1e-12));
}

namespace {

// One EQ3 band's curve with what does not depend on the frequency worked out once.
class Eq3Curve {
public:
    // The notch is computed as a digital biquad and so needs the rate; the other kinds are analog
    // curves in f / hz and ignore it.
    Eq3Curve(const std::string& kind, double hz, double db, double q, double fs) : hz_(hz) {
        if (kind == "notch") {
            k_ = Kind::notch;
            const double w = (2 * PI * hz) / fs;
            const double alpha = std::sin(w) / ((2 * NOTCHK) * q);
            cf_ = {1.0, -2 * std::cos(w), 1.0, 1 + alpha, -2 * std::cos(w), 1 - alpha};
            fs_ = fs;
        } else if (kind == "bell") {
            k_ = Kind::bell;
            a_ = std::pow(10.0, db / 40);
            qc_ = eq3_qeff(db, q);
        } else if (kind == "lshelf" || kind == "hshelf") {
            k_ = kind == "lshelf" ? Kind::lshelf : Kind::hshelf;
            const double d = std::max(-12.0, std::min(12.0, db));
            a_ = std::pow(10.0, d / 40);
            r_ = std::sqrt(a_) / std::min(q, 2.0);
        } else if (kind == "hp6" || kind == "lp6") {
            k_ = kind == "hp6" ? Kind::hp6 : Kind::lp6;
        } else {
            // Whatever is not matched above lands here, and all but "hp" becomes a low-pass, so
            // callers must pass a known kind.
            k_ = kind == "hp" ? Kind::hp : Kind::lp;
        }
    }
    double at(double f) const {
        // Doubled in dB, as two equal sections in series would be.
        if (k_ == Kind::notch) return 2 * bq_db(cf_, f, fs_);
        const double x = f / hz_;
        const cplx j(0, 1);
        cplx H;
        switch (k_) {
            case Kind::bell: H = common::analog_bell(x, a_, qc_); break;
            case Kind::lshelf:
            case Kind::hshelf: H = common::analog_shelf(x, a_, r_, k_ == Kind::hshelf); break;
            case Kind::hp6:
            case Kind::lp6: {
                // A high-pass is the low-pass mirrored about its corner, so x turns into 1/x. At
                // the corner one pole gives -3.01 dB.
                const double u = k_ == Kind::hp6 ? 1.0 / x : x;
                H = 1.0 / (j * u + 1.0);
                break;
            }
            default: {
                const double u = k_ == Kind::hp ? 1.0 / x : x;
                const cplx s = j * u;
                H = 1.0 / (s * s + s / 0.70710678 + 1.0);
            }
        }
        return 20 * std::log10(std::max(std::abs(H), 1e-12));
    }

private:
    enum class Kind { notch, bell, lshelf, hshelf, hp6, lp6, hp, lp } k_;
    double hz_;
    double a_ = 1, qc_ = 1, r_ = 1, fs_ = 48000;
    Coef cf_{};
};

}  // namespace

double eq3_db(const std::string& kind, double hz, double db, double q, double f, double fs) {
    return Eq3Curve(kind, hz, db, q, fs).at(f);
}

// Inverts eq3_qeff by halving the interval on a log scale, which requires it to rise with Q.
// Targets outside what 0.1 to 10 can reach return the nearer end. The first middle is sqrt(0.1 ×
// 10) = 1, and 60 halvings take the interval down to double precision.
double stored_q_for(double db, double qc) {
    double lo = 0.1, hi = 10.0;
    if (eq3_qeff(db, lo) >= qc) return 0.1;
    if (eq3_qeff(db, hi) <= qc) return 10.0;
    for (int i = 0; i < 60; ++i) {
        const double mid = std::sqrt(lo * hi);
        if (eq3_qeff(db, mid) < qc)
            lo = mid;
        else
            hi = mid;
    }
    return std::sqrt(lo * hi);
}

// Twelve points an octave from 20 Hz, 120 in all, the last near 19.33 kHz. Raising 2 to k / 12
// afresh keeps rounding from building up.
std::vector<double> grid() {
    std::vector<double> g;
    for (int k = 0;; ++k) {
        const double f = std::pow(2.0, k / 12.0) * 20.0;
        if (f > 20000.0) break;
        g.push_back(f);
    }
    return g;
}

// Shared by the targets and cost: entry i of a target belongs to GRID[i], so changing the grid
// changes what a target's entries mean.
const std::vector<double> GRID = grid();

// Each range is the union of the SLOTS that take the kind, so a fitted frequency within it has a
// slot. Widening one here without the slots leads to bands that cannot be placed.
const Ranges KIND_RANGE = {
    {"bell", {20.0, 20000.0}}, {"lshelf", {20.0, 500.0}}, {"hshelf", {1800.0, 20000.0}}, {"notch", {20.0, 20000.0}},
    {"hp", {20.0, 8000.0}},    {"hp6", {20.0, 8000.0}},   {"lp", {120.0, 20000.0}},      {"lp6", {120.0, 20000.0}}};

// Measures how far an EQ3 band misses a target. The search needs the smooth form, an eighth-power
// mean that leans on the largest misses yet reacts to the other points; decisions use the plain
// largest miss, comparable with GOOD.
double cost(const std::string& kind, const Values& p, const std::vector<double>& target, bool smooth, double fs) {
    const Eq3Curve curve(kind, p[0], p[1], p[2], fs);
    double worst = 0.0, acc = 0.0;
    const std::size_t n = std::min(GRID.size(), target.size());
    for (std::size_t i = 0; i < n; ++i) {
        const double t = target[i];
        // Points below -50 dB are left out, so the depth of a stopband or notch does not steer the
        // fit.
        if (t < -50) continue;
        const double r = curve.at(GRID[i]);
        // Below -20 dB the miss is taken in amplitude: target -40 against -46 dB counts 25 × (0.01
        // - 0.00501) = 0.125 and not 6.
        const double d = t >= -20.0 ? std::fabs(r - t) : 25.0 * std::fabs(std::pow(10.0, t / 20.0) - std::pow(10.0, r / 20.0));
        worst = std::max(worst, d);
        const double d2 = d * d, d4 = d2 * d2;
        acc = acc + d4 * d4;
    }
    if (smooth) return std::pow(acc / static_cast<double>(GRID.size()), 0.125);
    return worst;
}

// Brings a trial into what the kind can be set to and fixes the values it does not use: gain 0 for
// the notch and passes, Q 1 for the passes. A kind absent from ranges throws.
Values clamp(const std::string& kind, const Values& p, const Ranges& ranges) {
    const auto [lo, hi] = ranges.at(kind);
    const double hz = std::min(std::max(p[0], lo), hi);
    if (kind == "bell") return {hz, std::min(std::max(p[1], -18.0), 18.0), std::min(std::max(p[2], 0.1), 10.0)};
    if (kind == "lshelf" || kind == "hshelf")
        return {hz, std::min(std::max(p[1], -12.0), 12.0), std::min(std::max(p[2], 0.1), 2.0)};
    if (kind == "notch") return {hz, 0.0, std::min(std::max(p[2], 0.1), 10.0)};
    return {hz, 0.0, 1.0};
}

// Improves a band by a downhill simplex search over the values its kind leaves free. The result is
// accepted by its largest miss, so it is no worse than the clamped start.
Fitted fit(const std::string& kind, const Values& start_in, const std::vector<double>& target, double fs,
           const Ranges& ranges) {
    const Values start = clamp(kind, start_in, ranges);
    const double w0 = cost(kind, start, target, false, fs);
    // A start already within GOOD is kept, which leaves the numbers derived from the ReaEQ as they
    // are.
    if (w0 <= GOOD) return {start, w0, false};
    std::vector<int> free;
    if (kind == "hp" || kind == "lp" || kind == "hp6" || kind == "lp6")
        free = {0};
    else if (kind == "notch")
        free = {0, 2};
    else
        free = {0, 1, 2};
    const std::size_t n = free.size();
    // Frequency and Q are searched as logarithms so that a step is a proportion: 0.05 moves the
    // frequency by about 5 %. Gain stays in dB.
    const std::array<double, 3> full0 = {std::log(start[0]), start[1], std::log(start[2])};
    const std::array<double, 3> step = {0.05, 0.3, 0.1};
    using Point = std::vector<double>;
    auto unpack = [&](const Point& x) {
        std::array<double, 3> full = full0;
        for (std::size_t k = 0; k < n; ++k) full[static_cast<std::size_t>(free[k])] = x[k];
        // The exponents are bounded before exp and the result clamped, so wild simplex points
        // still give usable values, and points beyond a limit cost the same as the limit.
        return clamp(kind, {std::exp(std::min(std::max(full[0], 0.0), 12.0)), full[1],
                            std::exp(std::min(std::max(full[2], -5.0), 5.0))},
                     ranges);
    };
    auto fn = [&](const Point& x) { return cost(kind, unpack(x), target, true, fs); };
    Point best_x(n);
    for (std::size_t k = 0; k < n; ++k) best_x[k] = full0[static_cast<std::size_t>(free[k])];
    double best_v = fn(best_x);
    // Restarts around the best point with full-size steps, because a simplex can shrink to nothing
    // before it reaches the minimum.
    for (int cycle = 0; cycle < 3; ++cycle) {
        std::vector<Point> sim(n + 1, best_x);
        for (std::size_t j = 0; j < n; ++j) sim[j + 1][j] += step[static_cast<std::size_t>(free[j])];
        std::vector<double> val(n + 1);
        for (std::size_t i = 0; i <= n; ++i) val[i] = fn(sim[i]);
        std::vector<std::size_t> order(n + 1);
        for (int it = 0; it < 250; ++it) {
            std::iota(order.begin(), order.end(), std::size_t{0});
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return val[a] < val[b]; });
            std::vector<Point> s2(n + 1);
            std::vector<double> v2(n + 1);
            for (std::size_t i = 0; i <= n; ++i) {
                s2[i] = std::move(sim[order[i]]);
                v2[i] = val[order[i]];
            }
            sim = std::move(s2);
            val = std::move(v2);
            if (val[n] - val[0] < 1e-07) break;
            Point cen(n);
            for (std::size_t k = 0; k < n; ++k) {
                // Compensated summation: comp collects what each addition rounds off. The worst
                // corner is left out of the centre.
                double sum = 0.0, comp = 0.0;
                for (std::size_t i = 0; i < n; ++i) {
                    const double v = sim[i][k];
                    const double t = sum + v;
                    if (std::fabs(sum) >= std::fabs(v))
                        comp += (sum - t) + v;
                    else
                        comp += (v - t) + sum;
                    sum = t;
                }
                cen[k] = (sum + comp) / static_cast<double>(n);
            }
            // A reference into sim, so the trial points must be worked out before sim[n] is
            // overwritten.
            const Point& worst = sim[n];
            Point ref(n);
            for (std::size_t k = 0; k < n; ++k) ref[k] = cen[k] + (cen[k] - worst[k]);
            const double vr = fn(ref);
            // A reflection that beats the best corner is tried at twice the distance, and the
            // farther point is kept only if it is better still.
            if (vr < val[0]) {
                Point ex(n);
                for (std::size_t k = 0; k < n; ++k) ex[k] = cen[k] + 2 * (cen[k] - worst[k]);
                const double ve = fn(ex);
                if (ve < vr) {
                    sim[n] = ex;
                    val[n] = ve;
                } else {
                    sim[n] = ref;
                    val[n] = vr;
                }
            } else if (vr < val[n - 1]) {
                sim[n] = ref;
                val[n] = vr;
            } else {
                Point con(n);
                for (std::size_t k = 0; k < n; ++k) con[k] = cen[k] + 0.5 * (worst[k] - cen[k]);
                const double vc = fn(con);
                if (vc < val[n]) {
                    sim[n] = con;
                    val[n] = vc;
                } else {
                    // Neither reflection nor contraction helped: pull the other corners halfway
                    // towards the best one, which stays put as index 0.
                    for (std::size_t i = 1; i <= n; ++i) {
                        for (std::size_t k = 0; k < n; ++k) sim[i][k] = sim[0][k] + 0.5 * (sim[i][k] - sim[0][k]);
                        val[i] = fn(sim[i]);
                    }
                }
            }
        }
        const std::size_t b = static_cast<std::size_t>(std::min_element(val.begin(), val.end()) - val.begin());
        if (val[b] < best_v) {
            best_x = sim[b];
            best_v = val[b];
        }
    }
    const Values p = unpack(best_x);
    const double w = cost(kind, p, target, false, fs);
    // The smooth cost can fall while the largest miss grows; in that case the start is returned.
    if (w >= w0) return {start, w0, false};
    return {p, w, true};
}

// Runs the forward mapping, EQ3 band to ReaEQ bands. None is returned where the mapped bands miss
// their target by more than GOOD; a band under 1e-6 dB plays nothing and skips that test.
std::optional<std::vector<Band>> eq3_mapped_bands(const std::string& kind, const Values& p, double fs) {
    common::Eq3Band b = common::eq3_band_of(kind != "bell", kind == "hshelf", p[0], p[1], p[2], 20.0, 20000.0);
    const bool plays = std::fabs(b.gain_db) >= 1e-6;
    common::map_eq3_band(b, plays, fs);
    if (plays && common::fit_error(b, common::fit_target(b, fs), false, fs) > GOOD) return std::nullopt;
    std::vector<Band> out;
    out.reserve(b.bands.size());
    for (const common::FitBand& f : b.bands)
        out.push_back({f.type, f.enabled != 0, f.freq, f.gain, common::reaeq_bandwidth(f.type, f.freq, f.gain, f.q, fs)});
    return out;
}

// Replaces a value in place, so a name occurs once and keeps the position of its first setting.
void Controls::set(const std::string& name, plugstate::Value v) {
    for (auto& [k, value] : entries)
        if (k == name) {
            value = v;
            return;
        }
    entries.emplace_back(name, v);
}

const plugstate::Value* Controls::get(const std::string& name) const {
    for (const auto& [k, value] : entries)
        if (k == name) return &value;
    return nullptr;
}

namespace {

struct Slot {
    const char* name;
    std::vector<std::string> kinds;
    double lo, hi;
};

const std::vector<Slot> SLOTS = {{"HPF", {"hp", "hp6", "notch"}, 20.0, 8000.0},    {"LF", {"lshelf", "bell"}, 20.0, 500.0},
                                 {"LMF", {"bell"}, 40.0, 1000.0},                  {"MF", {"bell"}, 125.0, 8000.0},
                                 {"HMF", {"bell"}, 500.0, 18000.0},                {"HF", {"hshelf", "bell"}, 1800.0, 20000.0},
                                 {"LPF", {"lp", "lp6", "notch"}, 120.0, 20000.0}};

// The digit in a control's name, such as d_frq3 for LMF. HPF and LPF use 1 and 7, written out in
// plan_slots.
const std::map<std::string, int> BAND_NO = {{"LF", 2}, {"LMF", 3}, {"MF", 4}, {"HMF", 5}, {"HF", 6}};

bool is_pass(const std::string& kind) { return kind == "hp" || kind == "lp" || kind == "hp6" || kind == "lp6"; }

// The most bands that follow a band and may join it: harlune adds two bells for a shelf's
// resonance and up to three bands in its fit.
constexpr std::size_t MAX_JOINED = 5;

// Bands that play with the band before them as one EQ3 band: a ReaEQ fitted to an EQ3 band's
// analog curve holds, after its own band, bands added together to make up for the digital band's
// cramping near half the rate (a high shelf, bells) or for a shelf's resonance (two bells). A bell
// or shelf takes the run of bells and high shelves after it (past bands that play nothing), of up
// to MAX_JOINED, over which one EQ3 band of its kind follows the summed curve closest, where that
// is closer than it follows the band alone, or, after a shelf, within GOOD and within a quarter of
// GOOD of how closely it follows the bands taken before (a shelf's band and the two bells of its
// resonance make up the analog shelf, which low in the range one EQ3 band follows no closer than
// the shelf's band alone); a band that plays nothing over the grid (one added for the range above
// 20 kHz) goes with the run it follows, whatever the search makes of it, and one that plays under
// GOOD there (a narrow bell of a hundredth of a dB) goes with it where one EQ3 band still follows
// the sum within GOOD; each band taken is named.
void join_bands(Plan& out, std::vector<std::vector<double>>& targets, const std::set<int>& silent, double fs,
                const Ranges& ranges) {
    auto& recs = out.records;
    // Whether band b follows band a with none between them but bands that play nothing.
    auto next = [&](int a, int b) {
        for (int n = a + 1; n < b; ++n)
            if (!silent.contains(n)) return false;
        return b > a;
    };
    auto plays_under = [](const std::vector<double>& target, double limit) {
        return std::all_of(target.begin(), target.end(), [=](double db) { return std::fabs(db) < limit; });
    };
    for (std::size_t i = 0; i < recs.size(); ++i) {
        const std::string kind = recs[i].kind;
        if (kind != "bell" && kind != "lshelf" && kind != "hshelf") continue;
        std::vector<double> sum = targets[i], best_sum;
        Fitted best{recs[i].p, recs[i].worst, recs[i].moved};
        Values before = recs[i].p;  // where the search of the sum up to the band before ended
        std::size_t taken = 0;
        // Adjacency is checked from record to record, so a band switched off or of an unsupported
        // shape ends the run; only numbers in silent are stepped over.
        for (std::size_t k = i + 1; k < recs.size() && k - i <= MAX_JOINED && next(recs[k - 1].n, recs[k].n) &&
                                    (recs[k].kind == "bell" || recs[k].kind == "hshelf");
             ++k) {
            // Adding dB is what bands in series do. A band that does not help yet stays in the
            // sum, because two bells may fail singly and fit together.
            for (std::size_t g = 0; g < sum.size() && g < targets[k].size(); ++g) sum[g] += targets[k][g];
            // The search starts from the band alone; short of GOOD, also from where it ended for the
            // bands before and, for a shelf, from its steepest (a resonance's two bells summed in).
            Fitted one = fit(kind, recs[i].p, sum, fs, ranges);
            std::vector<Values> starts;
            if (k > i + 1) starts.push_back(before);
            if (kind != "bell") starts.push_back({recs[i].p[0], recs[i].p[1], 2.0});
            for (const Values& start : starts) {
                if (one.worst <= GOOD) break;
                if (Fitted again = fit(kind, start, sum, fs, ranges); again.worst < one.worst) one = again;
            }
            before = one.p;
            // taken == k - i - 1 means everything before k is already in, so a quiet band cannot
            // drag rejected ones along.
            const bool follows = taken == k - i - 1 && (plays_under(targets[k], 0.005) ||
                                                        (plays_under(targets[k], GOOD) && one.worst <= GOOD));
            const bool as_close = kind != "bell" && one.worst <= GOOD && one.worst <= best.worst + GOOD / 4;
            if (one.worst >= best.worst && !follows && !as_close) continue;
            best = one;
            best_sum = sum;
            // Takes the whole run up to k, including bands passed over earlier: if the first fails
            // and the second fits, this is 2.
            taken = k - i;
        }
        if (taken == 0) continue;
        // Notes and numbers are gathered before the erase below destroys those records.
        for (std::size_t k = i + 1; k <= i + taken; ++k) {
            out.notes.push_back(common::cfmt("%s: written within the EQ3 band of band %d, which plays them together as "
                                             "ReaEQ does",
                                             recs[k].what.c_str(), recs[i].n));
            recs[i].joined.push_back(recs[k].n);
        }
        recs[i].p = best.p;
        recs[i].worst = best.worst;
        recs[i].moved = true;
        targets[i] = std::move(best_sum);
        const auto from = static_cast<std::ptrdiff_t>(i + 1), to = static_cast<std::ptrdiff_t>(i + 1 + taken);
        // Both lists lose the same span to keep index i meaning the same band in each; the loop
        // then goes on after the run.
        recs.erase(recs.begin() + from, recs.begin() + to);
        targets.erase(targets.begin() + from, targets.begin() + to);
    }
}

// How near the mapped bands of the float32 values nearest the search's end must come to the
// ReaEQ's (relative frequency and width, gain in dB) for the values a step of one float32 away
// to be tried.
constexpr double SAME = 1e-6;
// A miss no greater than the state's own rounding: the bands are the mapped bands.
constexpr double EXACT = 1e-12;

// The EQ3 band, in a session's float32 values, whose ReaEQ harlune would write by its mapping
// alone is the ReaEQ's bands from number `first` on: Gauss-Newton steps of the band's (ln
// frequency, gain, ln Q) from the fitted band p on the mapped bands' miss of those bands (ln
// frequency, gain, ln width), then the nearest float32 values; none where no values near them
// map onto these bands to the state's own resolution.
std::optional<Values> taken_back(const std::string& kind, const Values& p, const std::vector<Band>& bands, int first,
                                 const std::vector<int>& within, double fs) {
    const auto start = static_cast<std::size_t>(first - 1);
    // The miss of the values' mapped bands against the bands; none where harlune's fit would move
    // them (its outcome changes with the values' last bits) or they are other bands.
    auto miss = [&](const Values& v) -> std::optional<std::vector<double>> {
        const auto found = eq3_mapped_bands(kind, v, fs);
        if (!found) return std::nullopt;
        const std::vector<Band>& mapped = *found;
        if (mapped.empty() || start + mapped.size() > bands.size()) return std::nullopt;
        std::vector<double> r;
        for (std::size_t j = 0; j < mapped.size(); ++j) {
            const Band& m = mapped[j];
            const Band& t = bands[start + j];
            const int n = first + static_cast<int>(j);
            // A mapped band may fall on the record's own band, one that was joined to it, or a
            // bell or shelf too quiet to have a record. Anything else is a separate band of the
            // ReaEQ, so the whole candidate is refused.
            const bool taken = j == 0 || std::find(within.begin(), within.end(), n) != within.end() ||
                               ((t.shape == 0 || t.shape == 1 || t.shape == 8) && std::fabs(t.db) < 0.005);
            if (!taken || m.shape != t.shape || !t.en) return std::nullopt;
            r.push_back(std::log(m.hz / t.hz));
            r.push_back(m.db - t.db);
            r.push_back(std::log(m.bw / t.bw));
        }
        // A joined band beyond the mapped ones would be lost: with first 2 and three mapped bands,
        // a joined band 5 refuses.
        for (int n : within)
            if (n >= first + static_cast<int>(mapped.size())) return std::nullopt;
        return r;
    };
    using Point = std::array<double, 3>;
    auto values_of = [](const Point& x) { return Values{std::exp(x[0]), x[1], std::exp(x[2])}; };
    // The mapped bands (ln frequency, gain, ln width each); empty where there are none.
    auto mapped = [&](const Point& x) {
        std::vector<double> m;
        if (const auto found = eq3_mapped_bands(kind, values_of(x), fs))
            for (const Band& f : *found) {
                m.push_back(std::log(f.hz));
                m.push_back(f.db);
                m.push_back(std::log(f.bw));
            }
        return m;
    };
    // The largest of a miss's parts.
    auto worst = [](const std::vector<double>& r) {
        double w = 0;
        for (double e : r) w = std::max(w, std::fabs(e));
        return w;
    };
    // The values found from the point x on.
    auto from = [&](Point x) -> std::optional<Values> {
        // How the mapped bands move with each value, and the normal equations' matrix of it.
        std::array<std::vector<double>, 3> J;
        const std::vector<double> m0 = mapped(x);
        if (m0.empty()) return std::nullopt;
        for (std::size_t d = 0; d < 3; ++d) {
            // A one-sided difference per value; if the small shift changes the number of bands
            // there is no slope to take.
            constexpr double H = 1e-6;
            Point xd = x;
            xd[d] += H;
            const std::vector<double> md = mapped(xd);
            if (md.size() != m0.size()) return std::nullopt;
            for (std::size_t k = 0; k < m0.size(); ++k) J[d].push_back((md[k] - m0[k]) / H);
        }
        double A[3][3];
        for (std::size_t a = 0; a < 3; ++a)
            for (std::size_t c = 0; c < 3; ++c) {
                A[a][c] = 0;
                for (std::size_t k = 0; k < m0.size(); ++k) A[a][c] += J[a][k] * J[c][k];
            }
        auto det = [](const double (&m)[3][3]) {
            return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                   m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        };
        const double D = det(A);
        // A zero determinant means the three values do not move the bands independently; the form
        // of the test also catches NaN.
        if (!(std::fabs(D) > 0)) return std::nullopt;
        double left = 1;  // the largest miss at the last step
        // The slopes from the start point are reused for up to eight steps rather than taken anew.
        // left begins at 1 so that the first step runs.
        for (int it = 0; it < 8 && left > EXACT; ++it) {
            const auto r = miss(values_of(x));
            if (!r || r->size() < m0.size()) return std::nullopt;
            // (J^T J) dx = -J^T r over the mapped bands, by Cramer's rule.
            double b[3];
            for (std::size_t a = 0; a < 3; ++a) {
                b[a] = 0;
                for (std::size_t k = 0; k < m0.size(); ++k) b[a] -= J[a][k] * (*r)[k];
            }
            double step = 0;
            Point dx{};
            for (std::size_t c = 0; c < 3; ++c) {
                double M[3][3];
                for (std::size_t a = 0; a < 3; ++a)
                    for (std::size_t e = 0; e < 3; ++e) M[a][e] = e == c ? b[a] : A[a][e];
                dx[c] = det(M) / D;
                step = std::max(step, std::fabs(dx[c]));
            }
            for (std::size_t c = 0; c < 3; ++c) x[c] += dx[c];
            left = worst(*r);
            if (step < 1e-9) break;
        }
        // The float32 values nearest the point; where they miss by no more than SAME, those a step of
        // one float32 from them in any of the values, until one whose forward map writes these bands
        // to the state's own resolution.
        const Values v = values_of(x);
        // Rounding to float happens before the check, because the session holds floats and they
        // must reproduce the bands.
        const Values stored{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
        const auto near = miss(stored);
        if (!near || worst(*near) > SAME) return std::nullopt;
        if (worst(*near) <= EXACT) return stored;
        // Tries the near candidates first: 6 with one value changed, then 12 with two, then 8 with
        // three.
        for (int far = 1; far <= 3; ++far)
            for (int i = -1; i <= 1; ++i)
                for (int j = -1; j <= 1; ++j)
                    for (int k = -1; k <= 1; ++k) {
                        if (std::abs(i) + std::abs(j) + std::abs(k) != far) continue;
                        Values c = stored;
                        const int by[3] = {i, j, k};
                        for (std::size_t d = 0; d < 3; ++d)
                            if (by[d]) c[d] = std::nextafter(static_cast<float>(c[d]), by[d] > 0 ? HUGE_VALF : -HUGE_VALF);
                        if (const auto r = miss(c); r && worst(*r) <= EXACT) return c;
                    }
        return std::nullopt;
    };
    std::optional<Values> found = from({std::log(p[0]), p[1], std::log(p[2])});
    // A shelf steeper than it can be is written as the shelf at its steepest and two bells, the
    // first of gain 20 log10(steepest / Q): the search also starts from that Q.
    if (!found && kind != "bell" && start + 1 < bands.size() && bands[start + 1].shape == 8) {
        const double A = std::pow(10.0, std::clamp(p[1], -12.0, 12.0) / 40);
        // 2 - (A + 1/A) / 6 is the expression in shelf_q at its slope limit, as 1 / 1.2 - 1 =
        // -1/6.
        const double steepest = 0.9999 / std::sqrt(2 - (A + 1 / A) / 6);
        // Solves the bell gain for Q: a bell of -6.02 dB means twice the steepest Q. A bell that
        // does not cut gives no such start.
        const double q = steepest / std::pow(10.0, bands[start + 1].db / 20);
        if (q > steepest) found = from({std::log(p[0]), p[1], std::log(q)});
    }
    return found;
}

// The records of bells and shelves whose bands harlune wrote of an EQ3 band take that band,
// where its curve still follows the bands' within GOOD.
void take_back(Plan& out, const std::vector<std::vector<double>>& targets, const std::vector<Band>& bands, double fs,
               Refits& refits) {
    for (std::size_t i = 0; i < out.records.size(); ++i) {
        BandRecord& rec = out.records[i];
        if (rec.kind != "bell" && rec.kind != "lshelf" && rec.kind != "hshelf") continue;
        // The key spells the doubles out exactly, %a in hexadecimal, so states that differ in a
        // last bit do not share an answer.
        std::string key = common::cfmt("%s %.17g %d", rec.kind.c_str(), fs, rec.n);
        for (const Band& b : bands) key += common::cfmt(" %d %d %a %a %a", b.shape, b.en ? 1 : 0, b.hz, b.db, b.bw);
        for (int n : rec.joined) key += common::cfmt(" +%d", n);
        auto it = refits.taken.find(key);
        if (it == refits.taken.end())
            it = refits.taken.emplace(key, taken_back(rec.kind, rec.p, bands, rec.n, rec.joined, fs)).first;
        if (!it->second || *it->second == rec.p) continue;
        // Values that map back exactly can still follow the summed curve worse than allowed, so
        // they are measured before they replace the fitted ones.
        const double w = cost(rec.kind, *it->second, targets[i], false, fs);
        if (w > GOOD) continue;
        rec.p = *it->second;
        rec.worst = w;
        rec.moved = true;
    }
}

}  // namespace

// Does the conversion in stages: one fitted record per playable band, joining and taking back for
// a ReaEQ made from an EQ3, placement into slots, controls, then output gain. Later stages read
// what earlier ones wrote into out.records, so the order is fixed.
Plan plan_slots(const std::vector<Band>& bands, double gain_db, double fs, bool single, const Ranges& ranges,
                bool of_eq3, Refits* refits) {
    // Placement rank: bells come last because five slots take them, while a shelf has a single one
    // in an EQ3.
    const std::map<std::string, int> order = {{"hp", 0},     {"lp", 0},     {"hp6", 0},   {"lp6", 0},
                                              {"lshelf", 0}, {"hshelf", 0}, {"notch", 1}, {"bell", 2}};
    Plan out;
    std::vector<std::vector<double>> targets;
    std::set<int> silent;  // the bells and shelves that play nothing
    for (std::size_t i = 0; i < bands.size(); ++i) {
        const Band& b = bands[i];
        const int number = static_cast<int>(i) + 1;
        const auto shape = SHAPES.find(b.shape);
        const std::string shape_name = shape != SHAPES.end() ? shape->second : common::cfmt("shape %d", b.shape);
        const std::string what =
            common::cfmt("band %d (%s, %.6g Hz, %+.2f dB, %.3g oct)", number, shape_name.c_str(), b.hz, b.db, b.bw);
        if (!b.en) {
            out.notes.push_back(what + " is switched off: nothing to play, not written");
            continue;
        }
        std::string kind;
        Values start{};
        switch (b.shape) {
            case 8: kind = "bell"; break;
            case 0: kind = "lshelf"; break;
            case 1: kind = "hshelf"; break;
            case 4: kind = "hp"; break;
            case 3: kind = "lp"; break;
            case 6: kind = "notch"; break;
            default:
                out.notes.push_back(what + ": EQ3 7-Band has no band of that shape: NOT written");
                continue;
        }
        // Too quiet to write, and without a note; the number is remembered so that join_bands can
        // step over it.
        if ((kind == "bell" || kind == "lshelf" || kind == "hshelf") && std::fabs(b.db) < 0.005) {
            silent.insert(number);
            continue;
        }
        if (kind == "bell")
            start = {b.hz, b.db, stored_q_for(b.db, q_for_bw(b.hz, b.bw, fs))};
        else if (kind == "lshelf" || kind == "hshelf")
            start = {b.hz, b.db, shelf_q(b.db, b.bw)};
        else if (kind == "notch")
            start = {b.hz, 0.0, q_for_bw(b.hz, b.bw, fs)};
        else
            start = {b.hz, 0.0, 1.0};
        const Coef cf = reaeq_coef(b.shape, b.hz, b.db, b.bw, fs);
        std::vector<double> target;
        target.reserve(GRID.size());
        for (double f : GRID) target.push_back(bq_db(cf, f, fs));
        Fitted r;
        if (kind == "notch" && single) {
            // For a one-band EQ the notch's Q is scaled directly, so 1.553 becomes 1, and no
            // search runs; the miss of 0 is assumed, not measured.
            r = {{b.hz, 0.0, std::min(std::max(q_for_bw(b.hz, b.bw, fs) / 1.553, 0.1), 10.0)}, 0.0, false};
        } else {
            r = fit(kind, start, target, fs, ranges);
            if (kind == "hp" || kind == "lp") {
                const Fitted soft = fit(kind + "6", start, target, fs, ranges);
                if (soft.worst < r.worst) {
                    kind += "6";
                    r = {soft.p, soft.worst, true};
                }
            }
        }
        out.records.push_back({number, kind, r.p, r.worst, r.moved, what, {}});
        targets.push_back(std::move(target));
    }
    if (of_eq3) {
        join_bands(out, targets, silent, fs, ranges);
        Refits own;
        take_back(out, targets, bands, fs, refits ? *refits : own);
    }

    // From here on records must keep their addresses, as eqs points to them.
    std::vector<std::size_t> placing(out.records.size());
    std::iota(placing.begin(), placing.end(), std::size_t{0});
    std::stable_sort(placing.begin(), placing.end(), [&](std::size_t a, std::size_t b) {
        const int pa = order.at(out.records[a].kind), pb = order.at(out.records[b].kind);
        if (pa != pb) return pa < pb;
        return out.records[a].p[0] < out.records[b].p[0];
    });
    std::vector<const Slot*> tries;
    for (const Slot& s : SLOTS) tries.push_back(&s);
    // Slots that take fewer kinds are filled first, which leaves LF and HF for shelves. Three
    // bells at 300 Hz go to LMF, MF and LF; a fourth starts another EQ.
    std::stable_sort(tries.begin(), tries.end(), [](const Slot* a, const Slot* b) { return a->kinds.size() < b->kinds.size(); });
    std::vector<std::map<std::string, const BandRecord*>> eqs;
    for (std::size_t idx : placing) {
        const BandRecord& rec = out.records[idx];
        bool placed = false;
        // A blank EQ is offered last, after those in use, and is removed again if nothing went
        // into it.
        eqs.emplace_back();
        for (auto& eq : eqs) {
            for (const Slot* s : tries) {
                if (eq.count(s->name) || std::find(s->kinds.begin(), s->kinds.end(), rec.kind) == s->kinds.end() ||
                    rec.p[0] < s->lo || rec.p[0] > s->hi)
                    continue;
                eq[s->name] = &rec;
                placed = true;
                break;
            }
            if (placed) break;
        }
        if (eqs.back().empty()) eqs.pop_back();
        // Even an empty EQ had no slot for it, so the frequency lies outside the ranges in SLOTS.
        if (!placed)
            out.notes.push_back(common::cfmt("%s: no EQ3 band reaches %.6g Hz for it: NOT written", rec.what.c_str(), rec.p[0]));
    }

    for (const auto& eq : eqs) {
        Controls c;
        for (const char* name : {"LF", "LMF", "MF", "HMF", "HF"}) {
            const auto it = eq.find(name);
            if (it == eq.end()) continue;
            const BandRecord& r = *it->second;
            const int no = BAND_NO.at(name);
            c.set(common::cfmt("l_in %d", no), 1);
            c.set(common::cfmt("d_gai%d", no), r.p[1]);
            c.set(common::cfmt("d_frq%d", no), r.p[0]);
            c.set(common::cfmt("d_bnd%d", no), r.p[2]);
            if (std::string_view(name) == "LF") c.set("l_lfrg", r.kind == "bell" ? 0 : 1);
            if (std::string_view(name) == "HF") c.set("l_hfrg", r.kind == "bell" ? 0 : 1);
        }
        for (const auto& [slot, no, rg, fs_name, q_name] :
             {std::tuple{"HPF", 1, "l_hprg", "l_hpfs", "d_hpfq"}, std::tuple{"LPF", 7, "l_lprg", "l_lpfs", "d_lpfq"}}) {
            const auto it = eq.find(slot);
            if (it == eq.end()) continue;
            const BandRecord& r = *it->second;
            c.set(common::cfmt("l_in %d", no), 1);
            if (is_pass(r.kind)) {
                c.set(rg, 1);
                c.set(fs_name, r.kind.size() == 3 ? 0 : 1);
            } else {
                c.set(rg, 0);
                c.set(q_name, r.p[2]);
            }
            c.set(common::cfmt("d_frq%d", no), r.p[0]);
        }
        out.eqs.push_back(std::move(c));
    }

    // Spreads the gain over the EQs, -20 to +6 dB each. +10 dB becomes 6 on the first and 4 on the
    // second, which is added if there is none.
    double rest = gain_db;
    for (std::size_t index = 0; std::fabs(rest) >= 0.005 && index < 10; ++index) {
        if (index == out.eqs.size()) out.eqs.emplace_back();
        const double share = std::min(std::max(rest, -20.0), 6.0);
        out.eqs[index].set("d_outp", share);
        rest -= share;
    }
    if (std::fabs(rest) >= 0.005)
        out.notes.push_back(common::cfmt("its global gain of %+.2f dB: ten EQ3 output gains carry %+.2f dB of it, the rest "
                                         "of %+.2f dB NOT written",
                                         gain_db, gain_db - rest, rest));

    for (const BandRecord& r : out.records) out.fits.push_back({r.n, r.kind, r.worst, r.moved});
    return out;
}

bool stands_for_eq3(const std::string& display) {
    return display == common::EQ3_7BAND_REAEQ || display == common::EQ3_1BAND_REAEQ;
}

// Tries the one-band plug-in first and falls back to EQ3. Joining is what decides, so the single
// plan is made in full and thrown away if it ends with more or fewer than one record.
Plan plan(const std::vector<Band>& bands, double gain_db, double fs, bool one_band, bool of_eq3, Refits* refits) {
    int sounding = 0;
    for (const Band& b : bands) {
        // Shapes without an EQ3 kind are not counted, so they do not stand in the way of the
        // one-band form; they still get a note.
        const bool known = b.shape == 0 || b.shape == 1 || b.shape == 3 || b.shape == 4 || b.shape == 6 || b.shape == 8;
        const bool any_gain = b.shape == 3 || b.shape == 4 || b.shape == 6;
        if (b.en && known && (any_gain || std::fabs(b.db) >= 0.005)) ++sounding;
    }
    // Bands that join the one before them may leave one band that sounds.
    bool single = one_band && sounding >= 1 && sounding <= (of_eq3 ? 1 + static_cast<int>(MAX_JOINED) : 1) &&
                  -20.0 <= gain_db && gain_db <= 6.0;
    Plan p;
    if (single) {
        Ranges ranges = KIND_RANGE;
        // The one-band EQ has no slots, so all kinds may use the whole range.
        for (auto& [kind, range] : ranges) range = {20.0, 20000.0};
        p = plan_slots(bands, gain_db, fs, true, ranges, of_eq3, refits);
        single = p.records.size() == 1;
    }
    if (!single) return plan_slots(bands, gain_db, fs, false, KIND_RANGE, of_eq3, refits);
    const BandRecord& r = p.records.front();
    Controls c;
    c.plug = "EQ1";
    c.set("d_ctrf", r.p[0]);
    c.set("d_trim", gain_db);
    if (r.kind == "bell" || r.kind == "lshelf" || r.kind == "hshelf") {
        c.set("l_type", r.kind == "bell" ? 3 : r.kind == "lshelf" ? 1 : 4);
        c.set("d_gain", r.p[1]);
        c.set("d_bndw", r.p[2]);
    } else if (is_pass(r.kind)) {
        c.set("l_type", r.kind.starts_with("hp") ? 0 : 5);
        c.set("l_slop", r.kind.ends_with("6") ? 0 : 1);
    } else {
        c.set("l_type", 2);
        c.set("d_bndw", r.p[2]);
    }
    Plan one;
    one.eqs.push_back(std::move(c));
    // plan_slots also ran its slot placement, whose complaints about reach do not apply to the
    // one-band form. Matching both ends of the sentence leaves other notes in.
    for (const std::string& note : p.notes)
        if (note.find(": no EQ3 band reaches ") == std::string::npos || !note.ends_with(" Hz for it: NOT written"))
            one.notes.push_back(note);
    one.fits = std::move(p.fits);
    one.records = std::move(p.records);
    return one;
}

std::string controls_text(const Controls& c) {
    // Sorts a copy, so the text does not depend on the order of setting and c stays as it was.
    std::vector<std::pair<std::string, plugstate::Value>> sorted(c.entries.begin(), c.entries.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> parts;
    for (const auto& [name, v] : sorted) {
        if (const double* d = std::get_if<double>(&v))
            parts.push_back(name + "=" + common::cfmt("%.6g", *d));
        else
            parts.push_back(name + "=" + std::to_string(std::get<std::int32_t>(v)));
    }
    return common::join(parts, "  ");
}

}  // namespace reaeq2eq3
