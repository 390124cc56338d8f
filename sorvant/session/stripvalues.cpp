// The places of a strip's fader and pans, their codec and the settings text.
#include "sorvant/session/stripvalues.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "common/unicode_text.hpp"
#include "container/blocks.hpp"
#include "container/blockcodes.hpp"

namespace stripvalues {

using blocks::kids;
using blocks::need;
using common::cfmt;
using ptxtree::Block;
using ptxtree::Raw;

namespace {

// The bytes are read unsigned and then cast to the signed type of the same width, which brings
// negative values back: a 16-bit 65535 becomes -1.
std::int32_t i32_at(const Raw& r, std::size_t o) { return static_cast<std::int32_t>(blocks::u32(r.data, static_cast<std::int64_t>(o))); }
std::int16_t i16_at(const Raw& r, std::size_t o) { return static_cast<std::int16_t>(blocks::u16(r.data, static_cast<std::int64_t>(o))); }
// The new bytes take the place of as many old ones, so the run keeps its length and the other
// offsets into it stay good.
void put32(Bytes& d, std::size_t o, std::int32_t v) { d.replace(o, 4, blocks::p32(static_cast<std::uint32_t>(v))); }
void put16(Bytes& d, std::size_t o, int v) { d.replace(o, 2, blocks::p16(static_cast<std::uint16_t>(v))); }

std::string types_text(const std::vector<int>& types) {
    std::string s;
    for (std::size_t k = 0; k < types.size(); ++k) s += (k ? " " : "") + cfmt("%04x", static_cast<unsigned>(types[k]));
    return s;
}

// The lane's one run, holding no breakpoint; or, where automation may be read, one whose count
// at +16 agrees with its length.
Raw* lane_run(const Block& lane, const std::string& what, const char* label, bool automated_ok, bool& automated) {
    // Each breakpoint adds 6 bytes to the run: one 18 bytes longer than RUN_260A must give a count
    // of 3. A lane without breakpoints, or one whose count disagrees, falls through to the strict
    // checks below. `automated` is only ever set to true here, so one flag can gather the answer
    // over several lanes.
    if (automated_ok && lane.parts.size() == 1 && lane.parts[0].is_raw()) {
        const auto& d = lane.parts[0].raw()->data;
        if (d.size() > RUN_260A && (d.size() - RUN_260A) % 6 == 0 &&
            blocks::u16(d, LANE_COUNT_AT) == (d.size() - RUN_260A) / 6) {
            automated = true;
            return lane.parts[0].raw();
        }
    }
    need(lane.parts.size() == 1 && lane.parts[0].is_raw() && lane.parts[0].raw()->data.size() == RUN_260A,
         cfmt("%s: the %s lane is not one %zu-byte run (it holds breakpoints, or is of another form)", what.c_str(), label,
              RUN_260A));
    Raw* r = lane.parts[0].raw();
    // The length alone does not settle it: a run of the plain size that still gives a count other
    // than zero is refused too.
    need(blocks::u16(r->data, LANE_COUNT_AT) == 0,
         cfmt("%s: the %s lane holds breakpoints (automation was not taught)", what.c_str(), label));
    return r;
}

// The two offsets are into the 0x1029 run; a value's third place is in its lane. "panl", which
// parse_settings accepts, has no places under that name and throws here, so a caller must turn it
// into one of these three keys first.
std::pair<std::size_t, std::size_t> places_of(std::string_view key) {
    if (key == "vol") return VOL_AT;
    if (key == "pan") return PAN_AT;
    if (key == "panr") return PANR_AT;
    throw std::logic_error("no places for the key " + std::string(key));
}

bool asked(const std::optional<std::vector<std::string>>& only, const char* key) {
    // No list at all asks for every lane, whereas an empty list asks for none.
    return !only || std::find(only->begin(), only->end(), key) != only->end();
}

}  // namespace

// A lane that was not asked for when the places were found is null and throws here, so a key can
// be read or written only if `only` let it in.
Raw* Places::lane(std::string_view key) const {
    Raw* r = key == "vol" ? vol : key == "pan" ? pan : key == "panr" ? panr : nullptr;
    if (!r) throw std::logic_error("the places hold no lane " + std::string(key));
    return r;
}

// The places found are pointers into the tree under `holder`, not copies: writing through them
// changes that tree, and they are good only while its runs stay where they are.
Places fields_of(const Block& holder, const std::string& what, const std::optional<std::vector<std::string>>& only,
                 bool automated_ok) {
    const auto outs = kids(&holder, blockcode::OUTPUT);
    need(!outs.empty(), what + ": no 0x260d in the strip's 0x261b");
    const Block& main = *outs[0];
    std::vector<int> types;
    for (const Block* b : main.blocks()) types.push_back(b->ctype);
    std::vector<int> full(SHAPE_260D.begin(), SHAPE_260D.end()), short_ = full;
    // The second entry of the shape is the one that may be absent. The remaining types must match
    // exactly, in order and in number.
    short_.erase(short_.begin() + 1);
    need(types == full || types == short_,
         cfmt("%s: the first 0x260d holds %s, not what an audio strip's does", what.c_str(), types_text(types).c_str()));
    const Block* rec = kids(&main, blockcode::LEVEL).at(0);
    need(!rec->parts.empty() && rec->parts[0].is_raw() && rec->parts[0].raw()->data.size() == RUN_1029,
         cfmt("%s: the 0x1029 of the first 0x260d does not start with a %zu-byte run", what.c_str(), RUN_1029));
    const auto panners = kids(&main, blockcode::PANNER);
    for (std::size_t k = 0; k < panners.size(); ++k) {
        const auto lanes = panners[k]->blocks();
        need(lanes.size() == PANNER_LANES &&
                 std::all_of(lanes.begin(), lanes.end(), [](const Block* b) { return b->ctype == blockcode::LANE; }),
             cfmt("%s: panner block %zu does not hold %zu lanes", what.c_str(), k + 1, PANNER_LANES));
    }
    Places p;
    p.rec = rec->parts[0].raw();
    // Lanes are checked only when asked for, so breakpoints in a lane the caller leaves out cause
    // no refusal. The checks of the block's shape above are made whatever was asked.
    if (asked(only, "vol")) p.vol = lane_run(*kids(&main, blockcode::LANE).at(0), what, "volume", automated_ok, p.automated);
    // The pan is the first lane of the first panner block, and the right pan the first lane of the
    // second.
    if (asked(only, "pan")) p.pan = lane_run(*panners.at(0)->blocks().at(0), what, "pan", automated_ok, p.automated);
    if (asked(only, "panr"))
        p.panr = lane_run(*panners.at(1)->blocks().at(0), what, "right pan", automated_ok, p.automated);
    return p;
}

Places strip_fields(const Block& strip, const std::string& what, const std::optional<std::vector<std::string>>& only,
                    bool automated_ok) {
    need(!strip.parts.empty() && strip.parts[0].is_block(), what + ": no 0x260d in the strip's 0x261b");
    return fields_of(*strip.parts[0].block(), what, only, automated_ok);
}

int read_value(const Places& places, std::string_view key, const std::string& what, bool fresh_stereo_ok) {
    const auto [p1, p2] = places_of(key);
    const Raw& rec = *places.rec;
    const int a = i32_at(rec, p1), b = i32_at(rec, p2), c = i16_at(*places.lane(key), LANE_AT);
    if (key == "vol") {
        const int o = i32_at(rec, VOL_OVER_AT);
        // A fader is held whole in its lane and at its second place; the first place holds it cut
        // at VOL_CAP and VOL_OVER_AT holds the excess. A fader 5 above the cap reads as VOL_CAP,
        // 5, and twice VOL_CAP + 5; one at or below the cap has an excess of 0.
        need(b == c && a == std::min(c, VOL_CAP) && o == std::max(c - VOL_CAP, 0),
             cfmt("%s: the places of its fader hold %d (0x1029 +1), %d (+74), %d (+87) and %d (the lane): not the form "
                  "Pro Tools writes",
                  what.c_str(), a, o, b, c));
        return c;
    }
    // With fresh_stereo_ok the second place may be 0 while the other two agree: -100, 0 and -100
    // read as -100. Without it all three must be equal.
    need(a == c && (b == a || (fresh_stereo_ok && b == 0)),
         cfmt("%s: the three places of its %s hold %d, %d and %d (0x1029 +%zu, +%zu, the lane): they do not agree",
              what.c_str(), std::string(key).c_str(), a, b, c, p1, p2));
    return a;
}

void write_value(const Places& places, std::string_view key, int v) {
    const auto [p1, p2] = places_of(key);
    // The bytes are copied, changed and put back through edit(), since a run may be viewing bytes
    // it shares with a template until it is edited. The value is not checked against a range here.
    Bytes d = places.rec->data;
    put32(d, p1, v);
    put32(d, p2, v);
    if (key == "vol") {
        // For a fader the first place, just written whole, is overwritten with the capped value
        // and the excess is set, zero included, so that an old excess does not outlast a lower
        // fader. This is the form read_value demands.
        put32(d, p1, std::min(v, VOL_CAP));
        put32(d, VOL_OVER_AT, std::max(v - VOL_CAP, 0));
    }
    places.rec->edit() = std::move(d);
    Raw* lane = places.lane(key);
    Bytes l = lane->data;
    put16(l, LANE_AT, v);
    lane->edit() = std::move(l);
}

std::tuple<int, int, int> strip_state(const Block& strip, int width, const std::string& what, bool automated_ok) {
    // Passing no list asks for all three lanes, so a strip that lacks the form of any one of them
    // is refused as a whole.
    const Places p = strip_fields(strip, what, std::nullopt, automated_ok);
    const int vol = read_value(p, "vol", what);
    // Only a strip of width 2 may have a zero second place in its pans; the fader above gets no
    // such allowance.
    const int pan = read_value(p, "pan", what, width == 2);
    const int panr = read_value(p, "panr", what, width == 2);
    return {vol, pan, panr};
}

// ---- the settings text -------------------------------------------------------------------------

namespace {

std::string_view blanks_off(std::string_view s) { return common::strip_space(s); }

// A decimal number: an optional sign, digits with at most one point, an optional exponent.
std::optional<double> decimal(std::string_view s) {
    // The form is checked by hand because strtod would also take "inf", "nan" and hexadecimal.
    // "-6.5", ".5" and "5." pass; ".", "1.2.3" and "1e" do not.
    s = blanks_off(s);
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0, points = 0;
    for (; i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.'); ++i)
        (s[i] == '.' ? points : digits) += 1;
    if (digits == 0 || points > 1) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t e = 0;
        for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) ++e;
        if (e == 0) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    // strtod needs a terminated string, which a view does not promise. "1e999" comes back as
    // infinity, which the caller must turn away.
    return std::strtod(std::string(s).c_str(), nullptr);
}

}  // namespace

// "vol:-6.5,panr:100" gives vol -65, in tenths of a dB, and panr 100, in the order written. Empty
// text, or a comma at the end, leaves an empty part, which is refused.
Settings parse_settings(std::string_view text) {
    Settings m;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string_view part = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
        const std::size_t colon = part.find(':');
        // Without a colon the key is the whole part, and the test below refuses it. Blanks are not
        // taken off a key, so " pan:3" is refused, though "pan: 3" passes.
        const std::string key(part.substr(0, colon));
        const bool known = key == "vol" || key == "pan" || key == "panl" || key == "panr";
        if (colon == std::string_view::npos || !known ||
            std::any_of(m.begin(), m.end(), [&](const auto& e) { return e.first == key; }))
            throw std::invalid_argument("not vol:DB, pan:P, panl:P or panr:P (each once): " +
                                        common::repr_text(std::string(part)));
        const std::string value(part.substr(colon + 1));
        if (key == "vol") {
            // The bottom of the fader is matched as a word first, because decimal() takes no
            // infinities.
            const std::string low = common::unicode_lower(blanks_off(value));
            if (low == "-inf" || low == "-infinity") {
                m.emplace_back(key, BOTTOM);
            } else {
                const auto f = decimal(value);
                if (!f) throw std::invalid_argument("a fader is a number of dB or -inf, not " + common::repr_text(value));
                const double ten = *f * 10.0;
                const double t = std::nearbyint(ten);
                // The tolerance lets through the rounding error of multiplying by ten, while -6.55
                // gives -65.5, half a step off, and is refused. An infinite value skips this test
                // so that the next one refuses it as out of range.
                if (std::isfinite(ten) && std::fabs(ten - t) > 1e-6)
                    throw std::invalid_argument("a fader finer than a tenth of a dB: " + common::repr_text(value));
                if (!std::isfinite(ten) || t < VOL_MIN || t > VOL_MAX)
                    throw std::invalid_argument("a fader of " + value + " dB: only -120.0 to +12.0 and -inf were taught");
                m.emplace_back(key, static_cast<int>(t));
            }
        } else {
            std::string_view v = blanks_off(value);
            const bool neg = !v.empty() && v[0] == '-';
            // The sign is taken off first because from_chars does not accept "+". The digits-only
            // test below then refuses a second sign, as in "+-5".
            if (!v.empty() && (v[0] == '-' || v[0] == '+')) v.remove_prefix(1);
            long long p = 0;
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), p);
            const bool whole = !v.empty() && end == v.data() + v.size() &&
                               std::all_of(v.begin(), v.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
            if (!whole) throw std::invalid_argument("a pan is a whole number, not " + common::repr_text(value));
            // On overflow from_chars still moves past all the digits but leaves p at 0, so the
            // error code has to be tested as well as p. A pan of twenty nines is thus refused for
            // its range, not as something other than a whole number.
            if (ec == std::errc::result_out_of_range || p > 100)
                throw std::invalid_argument("a pan of " + value + ": -100 (left) to 100 (right)");
            m.emplace_back(key, static_cast<int>(neg ? -p : p));
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return m;
}

}  // namespace stripvalues
