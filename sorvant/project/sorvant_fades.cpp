// The fade, crossfade and overlap planner: REAPER's fade curves, a REAPER fade as the Pro Tools
// fade that plays it (or the nearest one), whether two overlapping items are a crossfade, the
// cutting of overlapping items to fit a playlist, and a track's fade plan.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "common/fade_table.hpp"
#include "common/text.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/project/sorvant_reading.hpp"
#include "sorvant/playback/fadetables.hpp"

namespace sorvant {

using common::cfmt;
using common::repr_text;

namespace {

// A curve that a Pro Tools fade plays (or REAPER's S, "smooth"): its family and power.
struct Curve {
    const char* family;
    double power;
};

// REAPER's rise of a shape at exactly curvature 0, 1 or -1 where it is a known curve.
const std::map<int, std::map<int, Curve>>& reaper_rise() {
    static const std::map<int, std::map<int, Curve>> t = {
        {0,
         {{0, {"u", 1}},
          {1, {"inv", 2}},
          {2, {"u", 1}},
          {3, {"u", 1}},
          {4, {"u", 1}},
          {5, {"smooth", 0}},
          {6, {"S", 4}},
          {7, {"sin", 0}}}},
        {1, {{0, {"u", 4}}, {1, {"u", 4}}, {2, {"u", 2}}, {3, {"u", 4}}, {4, {"u", 4}}, {7, {"u", 4}}}},
        {-1, {{0, {"inv", 4}}, {2, {"inv", 2}}, {3, {"inv", 4}}, {4, {"inv", 4}}}},
    };
    return t;
}

// The named curves of a shape's rise at curvature 0, 1 and -1 (null for none).
struct BlendRow {
    const char* at0;
    const char* plus;
    const char* minus;
};
const std::map<int, BlendRow> BLEND_F = {
    {0, {"u", "u4", "inv4"}}, {1, {"inv2", "u4", nullptr}}, {2, {"u", "u2", "inv2"}},
    {3, {"u", "u4", "inv4"}}, {4, {"u", "u4", "inv4"}},
};

// The whole number x lies within 1e-9 of, if any.
std::optional<int> whole_of(double x) {
    const double r = std::round(x);
    if (std::fabs(x - r) >= 1e-9 || std::fabs(r) > 1e6) return std::nullopt;
    return static_cast<int>(r);
}

// The entry of REAPER_RISE for the shape at rise curvature c, where both are whole and there is one.
std::optional<Curve> rise_entry(double shape, double c) {
    const auto s = whole_of(shape), k = whole_of(c);
    if (!s || !k) return std::nullopt;
    const auto row = reaper_rise().find(*k);
    if (row == reaper_rise().end()) return std::nullopt;
    const auto e = row->second.find(*s);
    if (e == row->second.end()) return std::nullopt;
    return e->second;
}

// Whether c lies at a whole curvature whose REAPER_RISE row holds the shape.
bool held_by_pro_tools(int sh, double c) {
    const auto k = whole_of(c);
    if (!k) return false;
    const auto row = reaper_rise().find(*k);
    return row != reaper_rise().end() && row->second.count(sh) != 0;
}

// The rise of a family at power p.
double family_rise(std::string_view family, double p, double u) {
    if (family == "u") return std::pow(u, p);
    if (family == "inv") return 1.0 - std::pow(1.0 - u, p);
    if (family == "S") return u < 0.5 ? 0.5 * std::pow(2.0 * u, p) : 1.0 - 0.5 * std::pow(2.0 * (1.0 - u), p);
    return std::sin(std::numbers::pi * u / 2.0);  // "sin"
}

std::optional<Rise> blend(int sh, double c) {
    const auto row = BLEND_F.find(sh);
    if (row == BLEND_F.end() || !(c > -1.0 && c < 1.0) || std::fabs(c) < 1e-9) return std::nullopt;
    const char* g = c > 0 ? row->second.plus : row->second.minus;
    if (!g) return std::nullopt;
    const std::string f0 = row->second.at0, gn = g;
    const double w = std::fabs(c);
    return Rise([f0, gn, w](double u) { return (1.0 - w) * Plan::fcurve(f0, u) + w * Plan::fcurve(gn, u); });
}

std::int64_t fade_len(const common::Boxed<ItemFade>& f) { return f ? f->len : 0; }

// The clip records of a track in place order, those at one place in the order of items.
std::vector<ItemRec*> in_place_order(std::vector<ItemRec>& items) {
    std::vector<ItemRec*> v;
    v.reserve(items.size());
    for (auto& it : items) v.push_back(&it);
    std::stable_sort(v.begin(), v.end(), [](const ItemRec* a, const ItemRec* b) { return a->pos < b->pos; });
    return v;
}

bool stretched(const ItemRec& it) { return it.slen && *it.slen != 0; }

// Whether the overlap cut may change a track's items: not where the items lie in place order
// already, none overlapping the next. Where it does not, the fade plan changes an item only by
// the clip gain fades it adds.
bool may_cut(const std::vector<ItemRec>& items) {
    for (std::size_t k = 0; k + 1 < items.size(); ++k) {
        const ItemRec& it = items[k];
        if (items[k + 1].pos < it.pos || it.pos + it.len > items[k + 1].pos) return true;
    }
    return false;
}

}  // namespace

// ---- REAPER's fade curves --------------------------------------------------------------------

double Plan::fcurve(std::string_view name, double u) {
    if (name == "u") return u;
    if (name == "u2") return u * u;
    if (name == "u4") return u * u * u * u;
    const double v = 1.0 - u;
    if (name == "inv2") return 1.0 - v * v;
    return 1.0 - v * v * v * v;  // "inv4"
}

std::optional<Rise> Plan::table_rise(const Options& options, int sh, double c) {
    if (!(c >= -1.0 && c <= 1.0)) return std::nullopt;
    if (!(((sh == 5 || sh == 6 || sh == 7) && std::fabs(c) > 1e-9) || (sh == 1 && c < -1e-9))) return std::nullopt;
    if (!options.switch_on("SORVANT_FADETABLE")) return std::nullopt;
    if (held_by_pro_tools(sh, c)) return std::nullopt;
    return Rise([sh, c](double u) { return fadetables::rise(sh, c, u).value_or(0.0); });
}

std::optional<Rise> Plan::drawn_rise(const Options& options, double shape, double curve, std::string_view side) {
    const double c = side == "in" ? curve : -curve;
    const auto sh = whole_of(shape);
    if (!sh) return std::nullopt;
    if (std::fabs(c) < 1e-9 && *sh == 5) return Rise([](double u) { return 3 * u * u - 2 * u * u * u; });
    if (auto t = table_rise(options, *sh, c)) return t;
    if (held_by_pro_tools(*sh, c)) return std::nullopt;
    return blend(*sh, c);
}

// ---- a REAPER fade as a Pro Tools fade --------------------------------------------------------

namespace {

// The equal-gain Pro Tools fade that the session reader writes as this REAPER fade (a row of the
// shared fade table), so that a fade it wrote comes back as itself: the first row within 0.25 dB
// (which the reader writes as a fade wherever it stands), else the nearest row (which it writes
// as the nearest REAPER fade where it draws none); the shape field and the row's difference in dB.
std::optional<std::pair<std::string, double>> table_setting(double shape, double curve, std::string_view side) {
    const auto s = whole_of(shape);
    if (!s) return std::nullopt;
    const int out = side == "in" ? 0 : 1;
    std::optional<std::pair<std::string, double>> nearest;
    // A standard curve of a positive and of a negative value, then an S-curve of a positive one.
    for (const auto& [bits, type, sign] : {std::tuple{0, 0, ""}, std::tuple{2, 0, "-"}, std::tuple{4, 1, ""}})
        for (const common::FadeShapeRow& row : common::FADE_SHAPE_TABLE[out + bits]) {
            if (row.shape != *s || std::fabs(row.curvature - curve) >= 1e-6) continue;
            if (row.error <= 0.25) return std::pair{cfmt("%d.%s%d", type, sign, row.key), row.error};
            if (!nearest || row.error < nearest->second) nearest = std::pair{cfmt("%d.%s%d", type, sign, row.key), row.error};
        }
    return nearest;
}

// A shape field TYPE.VALUE of the fade writer.
std::string shape_field(char type, int value) {
    std::string s{type, '.'};
    common::append_int(s, value);
    return s;
}

// The slope and shape field of the Pro Tools fade of a family at a power ("sin", "u", "inv" or "S").
std::pair<std::string, std::string> pt_shape_of(std::string family, double power, std::string_view side) {
    if (family == "sin") return {"ep", "0.0"};
    if (side == "out" && (family == "u" || family == "inv") && power != 1.0) family = family == "u" ? "inv" : "u";
    if (family == "u") return {"eg", shape_field('0', Plan::pt_value(power))};
    if (family == "inv") return {"eg", power == 1.0 ? std::string("0.0") : shape_field('0', -Plan::pt_value(power))};
    return {"eg", shape_field('1', Plan::pt_value(power))};
}

// The shape field's type and value ("T.V").
std::pair<int, std::int32_t> field_parts(const std::string& field) {
    const auto dot = field.find('.');
    return {std::stoi(field.substr(0, dot)), static_cast<std::int32_t>(std::stol(field.substr(dot + 1)))};
}

// The REAPER fade (shape, curvature) the session reader writes an equal-gain Pro Tools fade of
// this shape field as: the neutral line, one of REAPER's own curves, or the table's nearest row.
std::pair<double, double> reader_fade(const std::string& field, std::string_view side) {
    const auto [type, v] = field_parts(field);
    if (v >= -8 && v <= 8) return {0, 0};
    const bool out = side == "out";
    if (type == 0)
        if (const auto exact = common::fade_closed_form(v, out)) return *exact;
    const common::FadeShapeRow* rows = common::FADE_SHAPE_TABLE[(out ? 1 : 0) + (v < 0 ? 2 : 0) + (type == 1 ? 4 : 0)];
    const common::FadeShapeRow& row = rows[common::fade_row(rows, std::llabs(v)).chosen];
    return {row.shape, row.curvature};
}

// The Pro Tools fade pt_shape gives a REAPER fade that is one of REAPER's own curves or a row of
// the shared table (none for one it searches for).
std::optional<std::pair<std::string, std::string>> held_or_row(double shape, double curve, std::string_view side) {
    const double c = side == "in" ? curve : -curve;
    if (const auto key = rise_entry(shape, c)) {
        if (std::string_view(key->family) == "smooth") return std::pair{std::string("eg"), shape_field('1', Plan::pt_value(1.6623))};
        return pt_shape_of(key->family, key->power, side);
    }
    if (const auto row = table_setting(shape, curve, side)) return std::pair{std::string("eg"), row->first};
    return std::nullopt;
}

// Whether the Pro Tools fade of a family at a power comes back as itself: the reader writes it as
// a REAPER fade that pt_shape takes back to it.
bool comes_back(const std::string& family, double power, std::string_view side) {
    const auto as = pt_shape_of(family, power, side);
    if (as.first != "eg") return true;  // equal power's one fade, REAPER's shape 7
    const auto [shape, curve] = reader_fade(as.second, side);
    return held_or_row(shape, curve, side) == std::optional{as};
}

}  // namespace

int Plan::pt_value(double pw) { return static_cast<int>(std::nearbyint((pw - 1.0) * 32767.0 / 24.0)); }

namespace {

// REAPER's rise of a whole shape at rise curvature c where Pro Tools holds no fade of it.
std::optional<Rise> searched_rise(const Options& options, int s, double c) {
    std::optional<Rise> reaper = Plan::table_rise(options, s, c);
    if (!reaper) reaper = blend(s, c);
    return reaper;
}

// How far in dB a Pro Tools fade's rise lies from REAPER's, at most, where REAPER's is above 0.01.
struct Distance {
    static constexpr int N = 199;
    std::array<double, N> us{}, r{};
    explicit Distance(const Rise& reaper) {
        for (int i = 0; i < N; ++i) {
            us[i] = (i + 1) / 200.0;
            r[i] = reaper(us[i]);
        }
    }
    double operator()(std::string_view family, double p) const {
        double worst = 0.0;
        for (int i = 0; i < N; ++i) {
            if (!(r[i] > 0.01)) continue;
            const double v = family_rise(family, p, us[i]);
            if (!(v > 1e-9)) continue;
            worst = std::max(worst, std::fabs(20.0 * std::log10(r[i] / v)));
        }
        return worst;
    }
};

// REAPER's rise of a fade of any shape and curvature, where one is known: the curve a clip gain
// line draws, else the curve Pro Tools holds of it.
std::optional<Rise> reaper_fade_rise(const Options& options, double shape, double curve, std::string_view side) {
    if (auto drawn = Plan::drawn_rise(options, shape, curve, side)) return drawn;
    const auto key = rise_entry(shape, side == "in" ? curve : -curve);
    if (!key) return std::nullopt;
    return Rise([family = std::string(key->family), power = key->power](double u) { return family_rise(family, power, u); });
}

}  // namespace

std::optional<Plan::Nearest> Plan::nearest_blend(const Options& options, double shape, double c) {
    const auto s = whole_of(shape);
    if (!s) return std::nullopt;
    const std::optional<Rise> reaper = searched_rise(options, *s, c);
    if (!reaper) return std::nullopt;

    // A memo of a pure function of (shape, curve): the same for every run, so kept for the process.
    static std::mutex guard;
    static std::map<std::pair<int, double>, Nearest> cache;
    const std::pair<int, double> key{*s, std::round(c * 1e6) / 1e6};
    std::lock_guard<std::mutex> lock(guard);
    if (auto hit = cache.find(key); hit != cache.end()) return hit->second;

    const Distance off(*reaper);
    Nearest best{"sin", 0.0, off("sin", 0)};
    for (int value = 0; value <= 32704; value += 64) {
        const double p = 1.0 + 24.0 * value / 32767.0;
        for (const char* family : {"u", "inv", "S"}) {
            const double o = off(family, p);
            if (o < best.off) best = Nearest{family, p, o};
        }
    }
    cache.emplace(key, best);
    return best;
}

std::optional<Plan::Nearest> Plan::nearest_kept(const Options& options, double shape, double c, std::string_view side) {
    const auto nearest = nearest_blend(options, shape, c);
    if (!nearest || comes_back(nearest->family, nearest->power, side)) return nearest;

    static std::mutex guard;
    static std::map<std::tuple<int, double, bool>, Nearest> cache;
    const std::tuple<int, double, bool> key{*whole_of(shape), std::round(c * 1e6) / 1e6, side == "out"};
    std::lock_guard<std::mutex> lock(guard);
    if (auto hit = cache.find(key); hit != cache.end()) return hit->second;

    // What the search finds the reader writes as a row that comes back as another fade: of the
    // table's keys and REAPER's own powers, the nearest that come back as themselves.
    const Distance off(*searched_rise(options, std::get<0>(key), c));
    Nearest best{"sin", 0.0, off("sin", 0)};
    std::vector<double> powers{2.0, 4.0};
    for (const std::int32_t k : common::FADE_KEYS) powers.push_back(1.0 + 24.0 * k / 32767.0);
    for (const double p : powers)
        for (const char* family : {"u", "inv", "S"}) {
            if (!comes_back(family, p, side)) continue;
            const double o = off(family, p);
            if (o < best.off) best = Nearest{family, p, o};
        }
    cache.emplace(key, best);
    return best;
}

std::pair<std::string, std::string> Plan::pt_shape(double shape, double curve, const std::string& where,
                                                   std::string_view word, std::string_view side) {
    const double c = side == "in" ? curve : -curve;
    std::string family;
    double power = 0.0;
    // The nearest Pro Tools fade, written off REAPER's by at most `off` dB.
    auto written_nearest = [&](double off) {
        const std::string source = table_rise(run->options, *whole_of(shape), c)
                                       ? std::string("REAPER's own curve, from its renders")
                                       : cfmt("the blend of its curves at curvature 0 and %s1", c > 0 ? "" : "-");
        skip(where,
             std::string(word) + cfmt(": REAPER shape %g with curvature %g (measured: %s) is a curve Pro Tools does not hold: "
                         "written as the nearest Pro Tools fade, within %.1f dB of REAPER's where REAPER's is "
                         "above -40 dB: A DIFFERENT CURVE",
                         shape, curve, source.c_str(), off),
             DIFF);
    };
    // A shape Pro Tools holds is the same fade wherever it stands: the last one met on this
    // thread for each side is kept with what it became.
    struct Held {
        bool set = false;
        double shape = 0.0, curve = 0.0;
        std::pair<std::string, std::string> as;
    };
    thread_local Held held[2];
    Held& last = held[side == "in" ? 1 : 0];
    if (last.set && last.shape == shape && last.curve == curve) return last.as;
    if (const auto key = rise_entry(shape, c)) {
        family = key->family;
        power = key->power;
        if (family == "u" || family == "inv" || family == "S" || family == "sin") {
            last.set = false;
            last.as = pt_shape_of(family, power, side);
            last.set = true;
            last.shape = shape;
            last.curve = curve;
            return last.as;
        }
    } else if (const auto row = run->off("SORVANT_BLEND") ? std::nullopt : table_setting(shape, curve, side)) {
        written_nearest(row->second);
        return {"eg", row->first};
    } else {
        const auto nb = run->off("SORVANT_BLEND") ? std::nullopt : nearest_kept(run->options, shape, c, side);
        if (!nb) {
            skip(where,
                 std::string(word) + cfmt(": REAPER shape %g with curvature %g is a curve that was not measured (or that fitted "
                             "none of Pro Tools'): written as equal gain, a straight line: A DIFFERENT CURVE",
                             shape, curve),
                 DIFF);
            return {"eg", "0.0"};
        }
        written_nearest(nb->off);
        family = nb->family;
        power = nb->power;
    }
    if (family == "sin" || family == "u" || family == "inv" || family == "S") return pt_shape_of(family, power, side);
    skip(where,
         std::string(word) + ": REAPER shape 5 (its S, 3u^2 - 2u^3) is not a curve Pro Tools holds: written as Pro Tools' S of "
                "the nearest bend (within 0.007 of full level; a different curve toward the silent end)",
         DIFF);
    return {"eg", shape_field('1', pt_value(1.6623))};
}

// ---- crossfade fit ---------------------------------------------------------------------------

bool Plan::xfade_fits(const Options& options, const ItemRec& a, const ItemRec& b, bool exact_ok) {
    const auto& fo = a.fout;
    const auto& fi = b.fin;
    if (!fo && !fi) return false;
    if (!options.switch_on("SORVANT_XFMATCH")) return true;
    const std::int64_t over = a.pos + a.len - b.pos;
    if (over <= 2) return true;
    const double tol = std::max(5.0, 0.03 * static_cast<double>(over));
    for (const auto* f : {&fo, &fi})
        if (*f && !(*f)->autofade && std::fabs(static_cast<double>((*f)->len - over)) > tol) return false;
    if (!exact_ok || !options.switch_on("SORVANT_XFEXACT") || !options.switch_on("SORVANT_FADELINE")) return true;
    const std::pair<const ItemRec*, const common::Boxed<ItemFade>*> sides[] = {{&a, &fo}, {&b, &fi}};
    for (std::size_t k = 0; k < 2; ++k) {
        const auto& [it, f] = sides[k];
        if (!*f || (*f)->len == 0 || (*f)->autofade || stretched(*it) || it->split || it->ara) continue;
        if (drawn_rise(options, (*f)->shape, (*f)->curve, k == 0 ? "out" : "in")) return false;
    }
    return true;
}

// ---- overlapping items -----------------------------------------------------------------------

void Plan::cut_overlaps(TrackRec& tr) {
    const std::vector<ItemRec*> v = in_place_order(tr.items);
    int joins = 0;
    for (std::size_t k = 0; k + 1 < v.size(); ++k) {
        ItemRec& a = *v[k];
        ItemRec& b = *v[k + 1];
        const std::int64_t a_end = a.pos + a.len;
        if (a_end <= b.pos) continue;
        const std::int64_t over = a_end - b.pos;
        if (!cut && !fades)
            throw Refuse(tr.where + ": items " + repr_text(a.asked) +
                         cfmt(" (%lld to %lld) and ", static_cast<long long>(a.pos), static_cast<long long>(a_end)) +
                         repr_text(b.asked) +
                         cfmt(" (from %lld) overlap, and --no-fades was given (--cut-overlaps writes a hard cut in the "
                              "middle of the overlap and lists it)",
                              static_cast<long long>(b.pos)));
        if (b.pos + b.len <= a_end || b.pos <= a.pos)
            throw Refuse(tr.where + ": item " + repr_text(b.asked) + " lies wholly inside item " + repr_text(a.asked) +
                         ": not a crossfade, and not taught");
        if (k + 2 < v.size() && v[k + 2]->pos < a_end) {
            const ItemRec& c = *v[k + 2];
            throw Refuse(tr.where + cfmt(": three items sound at sample %lld (", static_cast<long long>(c.pos)) +
                         repr_text(a.asked) + ", " + repr_text(b.asked) + ", " + repr_text(c.asked) +
                         "): not a crossfade, and not taught");
        }
        if (over <= 2 && fades && !cut && run->on("SORVANT_XFMATCH") &&
            ((a.fout && a.fout->len > over + 2) || (b.fin && b.fin->len > over + 2))) {
            a.len -= over;
            a.whole = false;
            ++joins;
            continue;
        }
        const std::int64_t mid = b.pos + over / 2;
        if (cut) {
            skip(tr.where, "items " + repr_text(a.asked) + " and " + repr_text(b.asked) +
                               cfmt(" overlap by %lld samples (%lld to %lld: the project plays both there; in a "
                                    "project quorvel's reader made, a crossfade): written as a HARD CUT at sample "
                                    "%lld, the middle of the overlap",
                                    static_cast<long long>(over), static_cast<long long>(b.pos),
                                    static_cast<long long>(a_end), static_cast<long long>(mid)));
        } else {
            const std::optional<ItemFade> fo = a.fout, fi = b.fin;
            std::string shape;
            if (!fo && !fi) {
                shape = "ep";
                notes.push_back(tr.where + ": items " + repr_text(a.asked) + " and " + repr_text(b.asked) +
                                cfmt(" overlap by %lld samples and neither has a fade there: written as an equal "
                                     "power crossfade over the overlap (the project plays both at full level there)",
                                     static_cast<long long>(over)));
            } else {
                if (!fo || !fi) {
                    // A Pro Tools crossfade fades both clips: the item of no fade there is faded
                    // in the session by the mirror of the other's fade.
                    const ItemRec& faded = fo ? a : b;
                    const ItemRec& unfaded = fo ? b : a;
                    notes.push_back(tr.where + ": items " + repr_text(a.asked) + " and " + repr_text(b.asked) +
                                    cfmt(" overlap by %lld samples and only ", static_cast<long long>(over)) +
                                    repr_text(faded.asked) + (fo ? " fades there (its fade out)" : " fades there (its fade in)") +
                                    ": written as a crossfade over the overlap, which fades " + repr_text(unfaded.asked) +
                                    (fo ? " in" : " out") + " as well, by the mirror of that fade (the project plays " +
                                    repr_text(unfaded.asked) + " with no fade there)");
                }
                const std::string word = "the crossfade into " + repr_text(b.asked);
                const auto out = fo ? pt_shape(fo->shape, fo->curve, a.where, word + " (out)", "out")
                                    : pt_shape(fi->shape, -fi->curve, a.where, word + " (out)", "out");
                auto in = fi ? pt_shape(fi->shape, fi->curve, a.where, word + " (in)", "in")
                             : pt_shape(fo->shape, -fo->curve, a.where, word + " (in)", "in");
                if (out.first != in.first) {
                    skip(a.where,
                         word + ": its two sides are of Pro Tools' two slopes (equal power and equal gain) and a Pro "
                                "Tools crossfade has ONE: written with the first's; the incoming side is A "
                                "DIFFERENT CURVE",
                         DIFF);
                    in.second = "0.0";
                }
                shape = out.first + "," + out.second + "," + in.second;
                const std::pair<const std::optional<ItemFade>*, std::pair<const char*, const std::string*>> sides[] = {
                    {&fo, {"fade out", &a.where}}, {&fi, {"fade in", &b.where}}};
                for (const auto& [f, named] : sides)
                    if (*f && !(*f)->autofade && std::llabs((*f)->len - over) > 2)
                        skip(*named.second,
                             cfmt("its %s is %lld samples and the overlap %lld: written as a crossfade over the "
                                  "overlap",
                                  named.first, static_cast<long long>((*f)->len), static_cast<long long>(over)),
                             DIFF);
            }
            a.xout = XMark{mid, mid - b.pos, a_end - mid, shape};
            b.xin = a_end - mid;
        }
        a.fout.reset();
        b.fin.reset();
        a.len = mid - a.pos;
        const std::int64_t d = mid - b.pos;
        b.pos = mid;
        b.src += d;
        b.len -= d;
        a.whole = false;
        b.whole = false;
    }
    if (joins != 0)
        notes.push_back(tr.where + cfmt(": %d pair(s) of items overlap by 1 or 2 samples (items meant to meet, apart "
                                        "by rounding) under fades longer than that: written as clips that MEET, each "
                                        "with its own fades, as REAPER plays them",
                                        joins));
}

std::vector<ItemRec> Plan::spill_overlaps(TrackRec& lt) const {
    std::vector<ItemRec*> kept, moved;
    kept.reserve(lt.items.size());
    for (ItemRec* b : in_place_order(lt.items)) {
        bool move = false;
        if (!kept.empty() && kept.back()->pos + kept.back()->len > b->pos) {
            const ItemRec& a = *kept.back();
            move = (!cut && !fades) || b->pos + b->len <= a.pos + a.len || b->pos <= a.pos ||
                   (kept.size() >= 2 && kept[kept.size() - 2]->pos + kept[kept.size() - 2]->len > b->pos);
        }
        (move ? moved : kept).push_back(b);
    }
    if (moved.empty()) return {};
    std::vector<ItemRec> out, rest;
    out.reserve(moved.size());
    rest.reserve(kept.size());
    for (ItemRec* b : moved) out.push_back(std::move(*b));
    for (ItemRec* b : kept) rest.push_back(std::move(*b));
    lt.items = std::move(rest);
    return out;
}

// ---- the fade plan ---------------------------------------------------------------------------

void Plan::plan_fades(TrackRec& tr) {
    if (!fades) {
        tr.fades = std::vector<FadeRec>{};
        return;
    }
    const bool xstretch = run->on("SORVANT_XFSTRETCH");
    const bool drawing = run->on("SORVANT_FADELINE");
    std::vector<std::int64_t> st_starts;
    if (!xstretch)
        for (const auto& it : tr.items)
            if (stretched(it)) st_starts.push_back(it.pos);
    // Room for the fades the items hold, which the plan keeps as long as the run: a track
    // without fades holds none.
    std::size_t most = 0;
    for (const auto& it : tr.items)
        most += std::size_t(it.fin.has_value()) + std::size_t(bool(it.xout)) + std::size_t(it.fout.has_value());
    std::vector<FadeRec> plan;
    plan.reserve(most);
    for (ItemRec* p : in_place_order(tr.items)) {
        ItemRec& it = *p;
        const std::int64_t n = it.len;
        const std::string& where = it.where;
        std::int64_t xin = it.xin;
        std::optional<XMark> xo = it.xout;
        if (xo && ((stretched(it) && !xstretch) ||
                   std::find(st_starts.begin(), st_starts.end(), xo->at) != st_starts.end())) {
            skip(where, "its crossfade into the item after it (a crossfade on a clip played at another rate was not "
                        "taught: the two clips meet hard)");
            xo.reset();
        }
        if (xin != 0 && stretched(it) && !xstretch) xin = 0;
        const std::int64_t xtail = xo ? xo->pre : 0;
        if (xin + xtail > n - 1)
            throw Refuse(where + cfmt(": the crossfades at its two ends would meet inside it (%lld and %lld samples "
                                      "on %lld): not taught",
                                      static_cast<long long>(xin), static_cast<long long>(xtail),
                                      static_cast<long long>(n)));
        std::int64_t li = fade_len(it.fin), lo = fade_len(it.fout);
        // A fade out that runs past the file's end, where REAPER plays silence: the part over the
        // audio keeps its place and ends with the clip; one wholly past it changes nothing.
        std::int64_t past = 0;
        if (it.past > 0 && lo != 0 && !xo) {
            if (lo <= it.past) {
                notes.push_back(where + ": its fade out lies wholly in the silence past its file's end, so it changes "
                                        "nothing and is not written");
                lo = 0;
            } else {
                past = it.past;
            }
        }
        if (drawing && !stretched(it) && !it.split && !it.ara) {
            const std::pair<const common::Boxed<ItemFade>*, std::pair<const char*, std::int64_t*>> sides[] = {
                {&it.fin, {"in", &li}}, {&it.fout, {"out", &lo}}};
            for (const auto& [f, side] : sides) {
                if (!*f || (*f)->len == 0 || (*f)->autofade) continue;
                if (*side.second == 0) continue;
                auto rise = drawn_rise(run->options, (*f)->shape, (*f)->curve, side.first);
                if (!rise) continue;
                const bool out = side.first == std::string_view("out");
                std::int64_t len = (*f)->len;
                std::optional<std::pair<double, double>> from = std::make_pair((*f)->shape, (*f)->curve);
                if (out && past != 0) {
                    // REAPER's curve over the samples that have audio, cut off where the file ends.
                    const double whole = static_cast<double>(len), cut = static_cast<double>(past);
                    rise = Rise([r = std::move(*rise), whole, cut](double u) {
                        return r((u * (whole - cut) + cut) / whole);
                    });
                    len -= past;
                    from.reset();
                }
                it.cgfades.push_back(DrawnFade{side.first, len, std::move(*rise),
                                               cfmt("%s of shape %g, curvature %g", out ? "fade out" : "fade in",
                                                    (*f)->shape, (*f)->curve),
                                               from});
                *side.second = 0;
                if (out) past = 0;
            }
        }
        if (past != 0) {
            // Written over the part that has audio, the fade falls to silence where REAPER's stops short of it.
            const auto rise = reaper_fade_rise(run->options, it.fout->shape, it.fout->curve, "out");
            const double g = rise ? (*rise)(static_cast<double>(past) / static_cast<double>(lo)) : 1.0;
            if (!rise || g > 1e-7)
                skip(where,
                     cfmt("its fade out of %lld samples runs %lld past its file's end, where REAPER's sound stops%s: "
                          "written over the %lld samples that have audio, ending with the clip, it falls to silence "
                          "there",
                          static_cast<long long>(lo), static_cast<long long>(past),
                          rise ? cfmt(" at %.1f dB", 20.0 * std::log10(g)).c_str() : " partway down the fade",
                          static_cast<long long>(lo - past)),
                     DIFF);
            lo -= past;
        }
        const std::int64_t room = n - 1 - xin - xtail;
        if (li + lo > room) {
            // Each length is below 2^62, so their sum fits; the product needs the wider type.
            const std::int64_t ni =
                li != 0 ? std::min(li, static_cast<std::int64_t>(static_cast<__int128>(room) * li / (li + lo))) : 0;
            const std::int64_t no = lo != 0 ? std::min(lo, room - ni) : 0;
            skip(where,
                 cfmt("its fades (in %lld, out %lld samples) leave nothing of an item of %lld samples%s: written as "
                      "%lld and %lld (Pro Tools keeps no clip that its fades cover whole)",
                      static_cast<long long>(li), static_cast<long long>(lo), static_cast<long long>(n),
                      xin != 0 || xtail != 0 ? " beside its crossfade" : "", static_cast<long long>(ni),
                      static_cast<long long>(no)),
                 DIFF);
            li = ni;
            lo = no;
        }
        if (li != 0) {
            const auto [slope, field] = pt_shape(it.fin->shape, it.fin->curve, where, "fade in", "in");
            plan.push_back(FadeRec{"in", it.pos, 0, li, slope + ",0.0," + field});
        }
        if (xo) plan.push_back(FadeRec{"x", xo->at, xo->pre, xo->pre + xo->post, xo->shape});
        if (lo != 0) {
            const auto [slope, field] = pt_shape(it.fout->shape, it.fout->curve, where, "fade out", "out");
            plan.push_back(FadeRec{"out", it.pos + n, lo, lo, slope + "," + field});
        }
    }
    nfades += static_cast<int>(plan.size());
    tr.fades = std::move(plan);
}

void Plan::fit_playlist(TrackRec& tr) {
    // The items as they were, for a track whose overlaps the cut may change; else how many clip
    // gain fades each held, all that the fade plan adds to them.
    std::optional<std::vector<ItemRec>> items;
    std::vector<std::size_t> drawn;
    if (may_cut(tr.items)) {
        items = tr.items;
    } else {
        drawn.reserve(tr.items.size());
        for (const ItemRec& it : tr.items) drawn.push_back(it.cgfades.size());
    }
    const std::size_t lines = not_written.size(), noted = notes.size();
    const int planned = nfades;
    try {
        cut_overlaps(tr);
        plan_fades(tr);
    } catch (const Refuse& e) {
        if (items) {
            tr.items = std::move(*items);
        } else {
            for (std::size_t k = 0; k < tr.items.size(); ++k) {
                auto& fades = tr.items[k].cgfades;
                fades.erase(fades.begin() + static_cast<std::ptrdiff_t>(drawn[k]), fades.end());
            }
        }
        for (std::size_t k = not_written.size(); k > lines; --k) {
            const NotWritten& nw = not_written[k - 1];
            if (std::find(not_written.begin(), not_written.begin() + static_cast<std::ptrdiff_t>(lines), nw) ==
                not_written.begin() + static_cast<std::ptrdiff_t>(lines))
                nw_kind.erase(nw);
        }
        not_written.resize(lines);
        notes.resize(noted);
        nfades = planned;
        tr.fades = std::vector<FadeRec>{};
        skip(tr.where, std::string("its overlapping items could not be cut (") + e.what() +
                           "): of each two that overlap, the later is not written" +
                           (fades ? ", and no fade or crossfade of the track is written" : ""));
    }
}

double Plan::reaper_shape(double s) const {
    static constexpr std::pair<double, double> SHAPE_READ[] = {{1.1, 7}, {5.1, 6}, {0.1, 0}, {1.2, 1}, {1.5, 1},
                                                                {2.1, 2}, {3.1, 3}, {4.1, 4}, {6.1, 6}, {7.1, 7}};
    // The switch is looked up only for a shape it reads otherwise.
    for (const auto& [k, v] : SHAPE_READ)
        if (std::fabs(s - k) < 1e-6) return run->off("SORVANT_FADE3") ? s : v;
    return s;
}

}  // namespace sorvant
