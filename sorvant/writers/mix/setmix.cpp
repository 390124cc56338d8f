// The strip mix writer: the places of a strip's fader and pans, their codec, the fader and pan
// writer, the mix reader and the developer's command line.
#include "sorvant/writers/mix/setmix.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include "common/files.hpp"
#include "common/unicode_text.hpp"
#include "container/blocks.hpp"
#include "sorvant/writers/tracks/addtracks.hpp"
#include "sorvant/session/sessiontool.hpp"

namespace setmix {

using blocks::kids;
using blocks::need;
using blocks::Refuse;
using common::cfmt;
using ptxtree::Block;
using ptxtree::Raw;

namespace {

std::int32_t i32_at(const Raw& r, std::size_t o) { return static_cast<std::int32_t>(blocks::u32(r.data, static_cast<std::int64_t>(o))); }
std::int16_t i16_at(const Raw& r, std::size_t o) { return static_cast<std::int16_t>(blocks::u16(r.data, static_cast<std::int64_t>(o))); }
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
    need(blocks::u16(r->data, LANE_COUNT_AT) == 0,
         cfmt("%s: the %s lane holds breakpoints (automation was not taught)", what.c_str(), label));
    return r;
}

std::pair<std::size_t, std::size_t> places_of(std::string_view key) {
    if (key == "vol") return VOL_AT;
    if (key == "pan") return PAN_AT;
    if (key == "panr") return PANR_AT;
    throw std::logic_error("no places for the key " + std::string(key));
}

bool asked(const std::optional<std::vector<std::string>>& only, const char* key) {
    return !only || std::find(only->begin(), only->end(), key) != only->end();
}

}  // namespace

Raw* Places::lane(std::string_view key) const {
    Raw* r = key == "vol" ? vol : key == "pan" ? pan : key == "panr" ? panr : nullptr;
    if (!r) throw std::logic_error("the places hold no lane " + std::string(key));
    return r;
}

Places fields_of(const Block& holder, const std::string& what, const std::optional<std::vector<std::string>>& only,
                 bool automated_ok) {
    const auto outs = kids(&holder, 0x260d);
    need(!outs.empty(), what + ": no 0x260d in the strip's 0x261b");
    const Block& main = *outs[0];
    std::vector<int> types;
    for (const Block* b : main.blocks()) types.push_back(b->ctype);
    std::vector<int> full(SHAPE_260D.begin(), SHAPE_260D.end()), short_ = full;
    short_.erase(short_.begin() + 1);
    need(types == full || types == short_,
         cfmt("%s: the first 0x260d holds %s, not what an audio strip's does", what.c_str(), types_text(types).c_str()));
    const Block* rec = kids(&main, 0x1029).at(0);
    need(!rec->parts.empty() && rec->parts[0].is_raw() && rec->parts[0].raw()->data.size() == RUN_1029,
         cfmt("%s: the 0x1029 of the first 0x260d does not start with a %zu-byte run", what.c_str(), RUN_1029));
    const auto panners = kids(&main, 0x260c);
    for (std::size_t k = 0; k < panners.size(); ++k) {
        const auto lanes = panners[k]->blocks();
        need(lanes.size() == PANNER_LANES &&
                 std::all_of(lanes.begin(), lanes.end(), [](const Block* b) { return b->ctype == 0x260a; }),
             cfmt("%s: panner block %zu does not hold %zu lanes", what.c_str(), k + 1, PANNER_LANES));
    }
    Places p;
    p.rec = rec->parts[0].raw();
    if (asked(only, "vol")) p.vol = lane_run(*kids(&main, 0x260a).at(0), what, "volume", automated_ok, p.automated);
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
        need(b == c && a == std::min(c, VOL_CAP) && o == std::max(c - VOL_CAP, 0),
             cfmt("%s: the places of its fader hold %d (0x1029 +1), %d (+74), %d (+87) and %d (the lane): not the form "
                  "Pro Tools writes",
                  what.c_str(), a, o, b, c));
        return c;
    }
    need(a == c && (b == a || (fresh_stereo_ok && b == 0)),
         cfmt("%s: the three places of its %s hold %d, %d and %d (0x1029 +%zu, +%zu, the lane): they do not agree",
              what.c_str(), std::string(key).c_str(), a, b, c, p1, p2));
    return a;
}

void write_value(const Places& places, std::string_view key, int v) {
    const auto [p1, p2] = places_of(key);
    Bytes d = places.rec->data;
    put32(d, p1, v);
    put32(d, p2, v);
    if (key == "vol") {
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
    const Places p = strip_fields(strip, what, std::nullopt, automated_ok);
    const int vol = read_value(p, "vol", what);
    const int pan = read_value(p, "pan", what, width == 2);
    const int panr = read_value(p, "panr", what, width == 2);
    return {vol, pan, panr};
}

// ---- the settings text -------------------------------------------------------------------------

namespace {

std::string_view blanks_off(std::string_view s) { return common::strip_space(s); }

// A decimal number: an optional sign, digits with at most one point, an optional exponent.
std::optional<double> decimal(std::string_view s) {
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
    return std::strtod(std::string(s).c_str(), nullptr);
}

}  // namespace

Settings parse_settings(std::string_view text) {
    Settings m;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string_view part = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
        const std::size_t colon = part.find(':');
        const std::string key(part.substr(0, colon));
        const bool known = key == "vol" || key == "pan" || key == "panl" || key == "panr";
        if (colon == std::string_view::npos || !known ||
            std::any_of(m.begin(), m.end(), [&](const auto& e) { return e.first == key; }))
            throw std::invalid_argument("not vol:DB, pan:P, panl:P or panr:P (each once): " +
                                        common::repr_text(std::string(part)));
        const std::string value(part.substr(colon + 1));
        if (key == "vol") {
            const std::string low = common::unicode_lower(blanks_off(value));
            if (low == "-inf" || low == "-infinity") {
                m.emplace_back(key, BOTTOM);
            } else {
                const auto f = decimal(value);
                if (!f) throw std::invalid_argument("a fader is a number of dB or -inf, not " + common::repr_text(value));
                const double ten = *f * 10.0;
                const double t = std::nearbyint(ten);
                if (std::isfinite(ten) && std::fabs(ten - t) > 1e-6)
                    throw std::invalid_argument("a fader finer than a tenth of a dB: " + common::repr_text(value));
                if (!std::isfinite(ten) || t < VOL_MIN || t > VOL_MAX)
                    throw std::invalid_argument("a fader of " + value + " dB: only -120.0 to +12.0 and -inf were taught");
                m.emplace_back(key, static_cast<int>(t));
            }
        } else {
            std::string_view v = blanks_off(value);
            const bool neg = !v.empty() && v[0] == '-';
            if (!v.empty() && (v[0] == '-' || v[0] == '+')) v.remove_prefix(1);
            long long p = 0;
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), p);
            const bool whole = !v.empty() && end == v.data() + v.size() &&
                               std::all_of(v.begin(), v.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
            if (!whole) throw std::invalid_argument("a pan is a whole number, not " + common::repr_text(value));
            if (ec == std::errc::result_out_of_range || p > 100)
                throw std::invalid_argument("a pan of " + value + ": -100 (left) to 100 (right)");
            m.emplace_back(key, static_cast<int>(neg ? -p : p));
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return m;
}

// ---- the writer -----------------------------------------------------------------------------------

namespace {

// The values asked for, written in the strips of a parsed session: the number of them.
std::size_t put_mix(ptxtree::Tree& tree, BytesView plain, const std::vector<Want>& wants, std::vector<std::string>& log) {
    addtracks::Small S(tree, plain);
    std::size_t entries = 0;
    struct Row {
        const char* key;
        const char* place;
        const char* label;
    };
    static const Row TABLE[] = {{"vol", "vol", "fader"}, {"pan", "pan", "pan"}, {"panl", "pan", "left knob"},
                                {"panr", "panr", "right knob"}};
    for (const auto& [name, settings] : wants) {
        entries += settings.size();
        auto it = std::find_if(S.tracks.begin(), S.tracks.end(), [&](const auto& t) { return t.name == name; });
        need(it != S.tracks.end(), "IN has no track named " + sessiontool::quoted(name));
        const std::size_t n = static_cast<std::size_t>(it - S.tracks.begin());
        const std::string label = cfmt("track %zu ", n + 1) + sessiontool::quoted(name);
        const int width = it->width;
        auto has = [&](const char* k) {
            return std::any_of(settings.begin(), settings.end(), [&](const auto& e) { return e.first == k; });
        };
        if (width == 2) need(!has("pan"), label + " is a stereo track: it has two knobs, panl and panr, and no pan");
        else need(!has("panl") && !has("panr"), label + " is a mono track: it has one pan, no panl or panr");
        const Places places = strip_fields(*S.strips.at(n), label);
        const int before_vol = read_value(places, "vol", label);
        const int before_pan = read_value(places, "pan", label, width == 2);
        const int before_panr = read_value(places, "panr", label, width == 2);
        std::vector<std::string> pieces;
        for (const Row& r : TABLE) {
            auto e = std::find_if(settings.begin(), settings.end(), [&](const auto& x) { return x.first == r.key; });
            if (e == settings.end()) continue;
            const int v = e->second;
            write_value(places, r.place, v);
            const std::string_view place = r.place;
            if (place == "vol") pieces.push_back(std::string(r.label) + " " + fmt_vol(before_vol) + " -> " + fmt_vol(v));
            else pieces.push_back(cfmt("%s %d -> %d", r.label, place == "pan" ? before_pan : before_panr, v));
        }
        log.push_back(label + " (" + (width == 2 ? "stereo" : "mono") +
                      "): " + (pieces.empty() ? std::string("nothing asked") : common::join(pieces, "; ")) +
                      "; each in its three places (0x1029 run, twice, and the lane's value; a fader above +6.0 dB as "
                      "Pro Tools splits it)");
    }
    return entries;
}

// The edited tree's bytes against IN's plain ones, and their stored form. The written bytes are
// compared before they are scrambled in place: the file is never held again, unscrambled.
Bytes checked_out(BytesView plain_in, Bytes written, std::size_t entries, std::vector<std::string>& log) {
    const std::size_t count = sessiontool::differing(plain_in, written);
    Bytes out = ptxtree::scramble(std::move(written));
    need(out.size() == plain_in.size(), "the file's length changed");
    const std::size_t bound = 14 * entries;
    need(count <= bound, cfmt("%zu byte(s) differ between IN and OUT, more than the %zu the values asked for can take",
                              count, bound));
    log.push_back(cfmt("%zu byte(s) of the unscrambled file differ between IN and OUT (at most 14 per value: two i32 "
                       "and an i16, and for a fader the i32 at +74); every other byte, size, the pointer and the index "
                       "are IN's",
                       count));
    return out;
}

}  // namespace

std::pair<Bytes, std::vector<std::string>> set_mix(BytesView raw_in, const std::vector<Want>& wants) {
    sessiontool::Opened o = sessiontool::open_checked(raw_in, true);
    std::vector<std::string> log;
    const std::size_t entries = put_mix(*o.tree, o.plain, wants, log);
    Bytes out = checked_out(o.plain, o.tree->serialize(), entries, log);
    return {std::move(out), std::move(log)};
}

std::pair<Bytes, std::vector<std::string>> set_mix(ptxtree::Held& s, const std::vector<Want>& wants) {
    sessiontool::held_checked(*s.tree);
    std::vector<std::string> log;
    const Bytes& plain = s.plain.bytes();
    const std::size_t entries = put_mix(*s.tree, plain, wants, log);
    Bytes out = checked_out(plain, s.tree->serialize(), entries, log);
    return {std::move(out), std::move(log)};
}

// ---- the reader -------------------------------------------------------------------------------------

std::vector<Row> read_mix(BytesView raw, bool automated_ok) {
    const Bytes plain = ptxtree::unscramble(raw);
    ptxtree::Tree tree(plain);
    return read_mix(addtracks::Small(tree, plain), automated_ok);
}

std::vector<Row> read_mix(const addtracks::Small& S, bool automated_ok) {
    std::vector<Row> rows;
    for (std::size_t k = 0; k < S.tracks.size() && k < S.strips.size(); ++k) {
        const auto& t = S.tracks[k];
        const std::string what = "track " + sessiontool::quoted(t.name);
        const auto [vol, pan, panr] = strip_state(*S.strips[k], t.width, what, automated_ok);
        const bool automated = automated_ok && strip_fields(*S.strips[k], what, std::nullopt, true).automated;
        rows.push_back(Row{t.name, t.width, vol, pan, panr, automated});
    }
    return rows;
}

std::vector<std::string> state_lines(const std::vector<Row>& rows) {
    std::vector<std::string> v;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const Row& r = rows[k];
        const std::string head = cfmt("  track %zu ", k + 1) + sessiontool::quoted(r.name);
        const std::string lanes = r.automated ? "; automated, the values its lanes begin from" : "";
        if (r.width == 2)
            v.push_back(head + ", stereo: fader " + fmt_vol(r.vol) + cfmt(", left knob %d, right knob %d", r.pan, r.panr) +
                        lanes);
        else
            v.push_back(head + ", mono: fader " + fmt_vol(r.vol) + cfmt(", pan %d", r.pan) + lanes);
    }
    return v;
}

std::string row_text(const Row& r) {
    return "(" + common::repr(r.name) + cfmt(", %d, %d, %d, %d)", r.width, r.vol, r.pan, r.panr);
}

// ---- the command line ---------------------------------------------------------------------------------

namespace {

const char* USAGE =
    "setmix: the fader level and pan of audio tracks, set by writing the session file\n"
    "\n"
    "  setmix IN.zud OUT.zud TRACK=SETTINGS [TRACK=SETTINGS ...] [--manifest FILE]\n"
    "  setmix --read FILE.zud\n"
    "\n"
    "SETTINGS is one or more of these, joined by commas:\n"
    "  vol:DB    the fader, in dB with at most one decimal (-6.0, +3.5), or vol:-inf\n"
    "  pan:P     a mono track's pan, a whole number -100 (left) to 100 (right)\n"
    "  panl:P    a stereo track's left knob, -100 where Pro Tools puts it\n"
    "  panr:P    a stereo track's right knob, 100 where Pro Tools puts it\n"
    "\n"
    "IN is a session of audio tracks only, mono or stereo; what is not named is left as IN holds\n"
    "it. Each value stands in three places of the track's main output: twice in its 0x1029 run\n"
    "(the fader at +1 and +87, above +6.0 dB split with +74; the pan at +13 and +99; the right\n"
    "pan at +41 and +127) and as the resting value of its lane (+26 of the 0x260a run).\n"
    "\n"
    "Refused (exit 1, no file): a track that IN does not hold; a strip that is not the taught\n"
    "shape; a lane that holds breakpoints; a fader above +12.0 dB, between -inf and -120.0 dB or\n"
    "finer than a tenth; a pan that is not a whole number from -100 to 100; pan on a stereo\n"
    "track, panl or panr on a mono one.\n";

}  // namespace

int main(const std::vector<std::string>& argv) {
    if (argv.size() == 3 && argv[1] == "--read") {
        try {
            std::cout << common::join(state_lines(read_mix(common::read_file(argv[2]), true)), "\n") << "\n";
        } catch (const Refuse& e) {
            std::cout << "REFUSED: " << e.what() << "\n";
            return 1;
        } catch (const std::system_error& e) {
            std::cout << "REFUSED: " << e.what() << "\n";
            return 1;
        }
        return 0;
    }
    const auto args = sessiontool::command_args(argv);
    if (!args || args->pos.size() < 3) {
        std::cout << USAGE;
        return 2;
    }
    const std::vector<std::string>& pos = args->pos;
    const std::optional<std::string>& manifest = args->manifest;
    const std::string in = pos[0], out = pos[1];
    if (sessiontool::over_input(in, out, manifest)) {
        std::cout << "refusing to write over the source\n";
        return 2;
    }
    std::vector<Want> wants;
    try {
        for (std::size_t k = 2; k < pos.size(); ++k) {
            const std::size_t eq = pos[k].rfind('=');
            need(eq != std::string::npos, "not TRACK=SETTINGS: " + common::repr_text(pos[k]));
            try {
                wants.emplace_back(Bytes(pos[k].substr(0, eq)), parse_settings(pos[k].substr(eq + 1)));
            } catch (const std::invalid_argument& e) {
                throw Refuse(e.what());
            }
        }
    } catch (const Refuse& e) {
        std::cout << "REFUSED: " << e.what() << "\nNo file written.\n";
        return 1;
    }
    std::vector<Row> back;
    auto edited = sessiontool::edit_file(
        "sorvant spike, tenth rung: fader level and pan set by writing the file", in, out,
        [&](const Bytes& raw) { return set_mix(raw, wants); }, [&](const Bytes& b) { back = read_mix(b); });
    if (!edited) return 1;
    std::vector<std::string>& m = *edited;
    m.push_back("");
    m.push_back("OUT, read back from disk by the same reading (the tool's own, so this proves the copy and not the "
                "meaning):");
    for (auto& l : state_lines(back)) m.push_back(std::move(l));
    sessiontool::print_account(m, manifest);
    return 0;
}

}  // namespace setmix
