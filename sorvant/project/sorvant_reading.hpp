#pragma once
// Small readers shared by the project, track and plug-in readers: whole numbers with their range
// checked, switches, envelope points, the activity of an envelope block, and the chain
// annotation, wet/dry mix and control values of a plug-in.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.hpp"
#include "sorvant/project/sorvant.hpp"

namespace sorvant {
// The low five bits of a receive's MIDI flags field (31: no MIDI).
int midi_flag_bits(const std::string& field);
// The record of files, else of wide_files, first recorded with the stem, letter case ignored,
// through the plan's stem index brought up to date; none where no record has it.
const FileRec* stem_record(const Plan& plan, const std::string& stem);
}  // namespace sorvant

namespace sorvant::reading {

// A project value cut toward zero to a whole number. A value too large for any field the
// converter keeps is refused with the place and the field named.
inline long long whole(std::string_view tok, std::string_view what, std::string_view where) {
    double t = std::trunc(num(tok, what));
    if (!(std::fabs(t) <= 9.0e18))
        throw BadNumber(std::string(where) + ": " + std::string(what) + " " + common::repr_text(tok) +
                        " is too large a number for its field");
    return static_cast<long long>(t);
}

// The same, for a field that holds a 32-bit number.
inline int whole_int(std::string_view tok, std::string_view what, std::string_view where) {
    double t = std::trunc(num(tok, what));
    if (!(std::fabs(t) <= 2147483647.0))
        throw BadNumber(std::string(where) + ": " + std::string(what) + " " + common::repr_text(tok) +
                        " is too large a number for its field");
    return static_cast<int>(t);
}

// A word with its first letter in capitals, as a height word is named ("Jumbo").
inline std::string capitalised(std::string_view s) {
    std::string c(s);
    if (!c.empty()) c[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(c[0])));
    return c;
}
inline bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
inline bool starts_with(std::string_view s, std::string_view head) { return s.substr(0, head.size()) == head; }

inline bool env_tag(std::string_view tag) {
    return ends_with(tag, "ENV") || ends_with(tag, "ENV2") || ends_with(tag, "ENV3");
}

inline bool fx_tag(std::string_view tag) {
    for (const auto& t : FX_TAGS)
        if (t == tag) return true;
    return false;
}

// A plug-in label of an instrument's kind (the text before its first ":").
inline bool instrument_kind(std::string_view label) {
    std::string_view kind = label.substr(0, label.find(':'));
    return kind == "VSTi" || kind == "VST3i" || kind == "CLAPi" || kind == "AUi" || kind == "LV2i" || kind == "DXi";
}

inline std::string joined(const std::vector<std::string>& v, std::string_view sep) { return common::join(v, sep); }

// The line's values, or nothing when the line is missing or holds none.
inline std::optional<Tokens> values(const Node& n, std::string_view key) {
    auto v = n.first(key);
    if (!v || v->empty()) return std::nullopt;
    return v;
}

// The same as views of the line.
inline std::optional<LineTokens> value_views(const Node& n, std::string_view key) {
    auto v = n.line(key);
    if (!v || v->empty()) return std::nullopt;
    return v;
}

// An envelope block is active unless field 0 of its first ACT line cuts to 0.
inline bool active(const Node& env, std::string_view where) {
    auto act = values(env, "ACT");
    return !act || whole((*act)[0], "ACT", where) != 0;
}

// The words after the line of an envelope not written that REAPER does not play either.
inline constexpr std::string_view ENV_OFF_TAIL = " (switched off in the project: REAPER does not play it either)";
inline std::string_view off_tail(const Node& env, std::string_view where) {
    return active(env, where) ? std::string_view() : ENV_OFF_TAIL;
}

inline bool fader_scaled(const Node& env, std::string_view where) {
    auto vt = values(env, "VOLTYPE");
    return vt && whole((*vt)[0], "VOLTYPE", where) != 0;
}

// The block's PT lines as points, in line order; nothing when a line holds fewer than two
// values (the caller files the envelope as not written).
inline std::optional<Points> points(const Node& env, int default_shape, std::string_view where) {
    Points pts;
    for (const Line& l : env.lines) {
        const LineTokens& f = *l;  // the key, then the values
        if (f.empty() || f[0] != "PT") continue;
        if (f.size() < 3) return std::nullopt;
        Point p;
        p.t = any_num(f[1], "envelope point");
        p.v = any_num(f[2], "envelope point");
        p.shape = f.size() > 3 ? whole_int(f[3], "envelope point", where) : default_shape;
        pts.push_back(p);
    }
    return pts;
}

// Group masks of a low and a high flag line: mask k is low value k OR high value k shifted
// left by 32, on 64-bit two's complement, a missing value counting 0.
inline std::vector<std::int64_t> group_words(const std::optional<Tokens>& lo, const std::optional<Tokens>& hi,
                                             std::string_view lo_what, std::string_view hi_what,
                                             std::string_view where) {
    std::vector<long long> L, H;
    if (lo)
        for (const auto& v : *lo) L.push_back(whole(v, lo_what, where));
    if (hi)
        for (const auto& v : *hi) H.push_back(whole(v, hi_what, where));
    std::vector<std::int64_t> words;
    for (std::size_t i = 0; i < std::max(L.size(), H.size()); ++i) {
        std::uint64_t l = i < L.size() ? static_cast<std::uint64_t>(L[i]) : 0;
        std::uint64_t h = i < H.size() ? static_cast<std::uint64_t>(H[i]) : 0;
        words.push_back(static_cast<std::int64_t>(l | (h << 32)));
    }
    return words;
}

// The sentence filed for an envelope whose points cannot be read.
inline std::string short_points_line(std::string_view tag) {
    return std::string(ENV_NOTE) + " " + std::string(tag) +
           ": a point (PT) of fewer than two values, a time and a value: NOT written";
}

// The sentence filed for the automation items on an envelope that plays: their points are in the
// project's pools, which are not read. None where it holds none or is switched off.
inline std::optional<std::string> automation_items_line(const Node& env, std::string_view where) {
    const std::size_t items = env.all("POOLEDENVINST").size();
    if (items == 0 || !active(env, where)) return std::nullopt;
    return std::string(ENV_NOTE) + " " + env.tag +
           common::cfmt(" holds %zu automation item(s) (POOLEDENVINST): NOT written, and what they play is lost", items);
}

// ---- plug-in blocks of a chain ----

// The state lines of a plug-in block: the first token of every body line that holds one.
inline std::vector<std::string> state_lines(const Node& x) {
    std::vector<std::string> out;
    for (const Line& l : x.lines)
        if (l && !l->empty()) out.emplace_back(l->front());
    return out;
}

// A plug-in block's chain annotation, or the default one (no fields, no mix, no envelopes).
inline const FxInfo& info_of(const Node& x) {
    static const FxInfo none;
    return x.fxinfo ? *x.fxinfo : none;
}

// A BYPASS field counts as set when it is there and is not the text "0".
inline bool field_set(const std::vector<std::string>& f, std::size_t i) { return f.size() > i && f[i] != "0"; }

// Why a wet/dry mix other than fully wet stops the reading (the sentence takes the token as
// saved); a token that is no finite number stops it too, with the reader's own sentence.
inline std::optional<std::string> wet_why(const FxInfo& a, const char* sentence) {
    if (!a.wet) return std::nullopt;
    double v = 0.0;
    try {
        v = num(*a.wet, "WET");
    } catch (const Refuse& r) {
        return std::string("its wet/dry mix was not read (") + r.what() + ")";
    }
    if (std::fabs(v - 1.0) > 1e-9) return common::cfmt(sentence, a.wet->c_str());
    return std::nullopt;
}

// A control of an insert's values as a number, or none where it holds no number of that name.
inline std::optional<double> number_at(const addinsert::Values& v, std::string_view key) {
    for (const auto& [k, val] : v) {
        if (k != key) continue;
        if (const auto* d = std::get_if<double>(&val)) return *d;
        if (const auto* i = std::get_if<std::int64_t>(&val)) return static_cast<double>(*i);
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace sorvant::reading
