// Plug-in parameter lanes: a plug-in's parameter envelopes as automation lanes of its Pro Tools
// controls, each control found by its own id; and REAPER's parameter names from the list that
// harlune ships.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

#include "common/env.hpp"
#include "common/numbers.hpp"
#include "common/paramlist.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/plugins/laneids.hpp"

namespace sorvant {

using common::cfmt;

// plan_lanes asks just whether a signature is a key here: if it is, the line saying that the rule
// was not bounced for this plug-in is left out. Nothing in this file reads the text.
const std::map<std::string, std::string> LANES_BOUNCED = {
    {"bcat83t4", "Gain (1), by its name in the plug-in's list"},
    {"KlevBafr", "Output Gain, as \"1Output Gain\""},
    {"TdrlTd96", "Out Gain, as \"11\", its number 12 predicted"},
    {"VstPXfTT", "Depth, as \"ctl0\""},
    {"oDinsMas", "Mix, as \"0\" under number 1"},
    {"iZtpZ7P0", "Output Gain, by name"},
    {"UHfXtYn6", "OscVolume1 (index 54), as \"36\", in ticks on its instrument track"},
    {"Vxng168a", "1OGain, by its name"},
    {"FuBufy68", "Volume, as \"1\" (REAPER's VST2 index 0), in ticks"},
    {"Aubn@s13", "Output Gain, as \"8\""},
    {"Aubn@s22", "Output Level, as \"14\" (REAPER's VST3 index 16)"},
    {"NiInNiMa", "OSC1-AMP, by its name, in ticks"},
};

// ---- parameter names ---------------------------------------------------------------------------

namespace {

std::string stripped(std::string_view s) { return std::string(common::strip_space(s)); }

}  // namespace

// The list is read on the first call and kept in run.param_names for the rest of the run. Label
// and index must match exactly, letter case included. No value means that no row matched; an empty
// string means that a row exists with a blank name.
std::optional<std::string> param_name(Run& run, const std::string& label, std::int64_t idx) {
    std::optional<ParamNames>& names = run.param_names;
    if (!names) {
        // The map is made before the file is looked for, so an absent file leaves an empty map and
        // later calls do not search the disk again.
        names.emplace();
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::path path = fs::path(run.tables.here) / paramlist::FILE_NAME;
        if (!fs::exists(path, ec)) path = fs::path(run.tables.here) / ".." / ".." / "data" / paramlist::FILE_NAME;
        if (fs::exists(path, ec)) {
            const std::optional<std::string> text = paramlist::read(path.string());
            if (!text) throw std::runtime_error("cannot read the parameter list " + common::repr_text(path.string()));
            const std::string body = common::utf8_lenient(*text);
            // The first line is the heading.
            const std::size_t first = body.find_first_of("\r\n");
            // The heading may end in LF, CR or CR LF; for CR LF both characters are passed over. A
            // file with no line end is only a heading and gives no rows.
            std::size_t from = first == std::string::npos ? body.size() : first + 1;
            if (first != std::string::npos && body[first] == '\r' && from < body.size() && body[from] == '\n') ++from;
            for (const paramlist::Row& r : paramlist::rows(std::string_view(body).substr(from))) {
                const std::string index = stripped(r.index);
                // Eighteen digits always fit in 64 bits, so std::stoll cannot overflow below. When
                // two rows share a plug-in and index, the later one replaces the earlier.
                if (!paramlist::is_index(index) || index.size() > 18) continue;
                (*names)[{stripped(r.plugin), std::stoll(index)}] = stripped(r.name);
            }
        }
    }
    const auto it = names->find({label, idx});
    if (it == names->end()) return std::nullopt;
    return it->second;
}

// ---- the lane planner --------------------------------------------------------------------------

namespace {

bool starts(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A decimal whole number with an optional sign and surrounding blanks.
std::optional<std::int64_t> whole(std::string_view s) {
    s = common::strip_space(s);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    // Once a sign is taken off, only digits may remain: " -3 " gives -3, while "-", "- 3" and "6a"
    // give nothing. The limit of 18 digits keeps std::stoll in range.
    if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    const std::int64_t v = std::stoll(std::string(s));
    return negative ? -v : v;
}

// Counted on the points as the project holds them, before the start point is taken out and steps
// are resolved. The refusal text spells the number out, so both must change together.
constexpr std::size_t MAX_POINTS = 30000;

}  // namespace

// The gates for the whole plug-in come first and can end in an empty result. After them each
// envelope stands alone and gives either one lane or a skip line with its reason. sig and ticks
// are taken by value because the gates may replace them.
plugauto::Lanes Plan::plan_lanes(const Insert& q, std::string sig, const std::string& where,
                                 const std::optional<common::Bytes>& state, bool ticks) {
    plugauto::Lanes result;
    if (q.envnodes.empty()) return result;
    const int count = static_cast<int>(q.envnodes.size());
    const char* label = q.label.c_str();

    // 1. The whole plug-in.
    if (q.pred) {
        if (!common::env_on("SORVANT_PREDLANES")) {
            skip(where, cfmt("plug-in %s: its %d parameter envelope(s) are NOT written: the plug-in is PREDICTED (no Pro "
                             "Tools save of it was read) (SORVANT_PREDLANES=0)",
                             label, count));
            return result;
        }
        // The first two parts of the prediction form the signature that all later tests use:
        // "FabF" and "FC2p" give "FabFFC2p", whatever the caller passed.
        sig = std::get<0>(*q.pred) + std::get<1>(*q.pred);
    }
    if (ticks) {
        const std::string t = common::env_text("SORVANT_TICKLANES");
        if (t == "0") {
            skip(where, cfmt("plug-in %s: its %d parameter envelope(s) are NOT written: the track is tick-based in Pro "
                             "Tools (SORVANT_TICKLANES=0)",
                             label, count));
            return result;
        }
        // With "samples" the envelopes are still written, but placed in samples although the track
        // is tick-based. Any value other than this and "0" leaves the lanes in ticks.
        if (t == "samples") ticks = false;
    }
    // With SORVANT_LANEIDS off, the control's id is simply the parameter's index: index 7 gives id
    // "7" and number 9. This is accepted just for signatures that begin with FabF or oDin; other
    // plug-ins are refused whole.
    const bool index_rule = !common::env_on("SORVANT_LANEIDS");
    const bool fab_or_odin = starts(sig, "FabF") || starts(sig, "oDin");
    if (index_rule && !fab_or_odin) {
        skip(where, cfmt("plug-in %s: its %d parameter envelope(s) (which Pro Tools control a parameter of this plug-in "
                         "is was not measured)",
                         label, count));
        return result;
    }
    if (!starts(sig, "FabFFQ3") && sig != "oDinvee3" && !LANES_BOUNCED.count(sig))
        skip(where,
             cfmt("plug-in %s: its parameter envelope(s) are written by the rule measured on FabFilter Pro-Q 3 and "
                  "ValhallaVintageVerb (Pro Tools finds the control by the plug-in's own parameter id), with this "
                  "plug-in's own ids as its maker forms them; not bounced for this plug-in",
                  label),
             DIFF);

    // 2. Each envelope.
    const std::string list_label = q.param_label.value_or(q.label);
    std::set<std::string> hows;
    std::vector<std::string> entries;
    int steps = 0;
    for (const auto& e : q.envnodes) {
        const std::string head = !e->args.empty() ? e->args[0] : "";
        const std::string title = e->args.size() > 4 ? e->args[4] : "";
        const std::size_t colon = head.find(':');
        // The index is the part before the colon, so "3:1234" gives 3. Without a colon, npos makes
        // substr take the whole text.
        const std::optional<std::int64_t> idx = whole(std::string_view(head).substr(0, colon));
        if (!idx) {
            skip(where, cfmt("plug-in %s: a parameter envelope whose parameter is not a number (%s)", label, head.c_str()));
            continue;
        }
        std::optional<std::string> name;
        // The project's own title wins over the list: "Threshold / Pro-C 2" gives "Threshold". The
        // list is asked only when the title has no " / ".
        if (const std::size_t slash = title.find(" / "); slash != std::string::npos)
            name = std::string(common::strip_space(std::string_view(title).substr(0, slash)));
        else
            name = param_name(*run, list_label, *idx);
        const bool named = name && !name->empty();
        const std::string name_part = named ? " (" + *name + ")" : "";
        const auto not_written = [&](const std::string& why) {
            skip(where, cfmt("plug-in %s: the envelope of parameter %lld%s is NOT written: %s", label,
                             static_cast<long long>(*idx), name_part.c_str(), why.c_str()));
        };
        // Indexes from clap_count upward are REAPER's additions: with a count of 12, parameter 11
        // is the plug-in's last and 12 is refused.
        if (q.clap_count && *idx >= static_cast<std::int64_t>(*q.clap_count)) {
            skip(where, cfmt("plug-in %s: the envelope of parameter %lld%s is NOT written: it is REAPER's own control of "
                             "the CLAP (Bypass, Wet or Delta), not the plug-in's",
                             label, static_cast<long long>(*idx), name_part.c_str()));
            continue;
        }

        // The points, and the checks. A damaged number names the envelope; it never stops the
        // conversion.
        std::vector<std::tuple<double, double, int>> pts;
        std::optional<std::string> why;
        // The first reason found is the one reported, so the order matters: a damaged point, an
        // unknown name, an envelope switched off, then the checks on the points as a whole.
        try {
            for (const auto& t : e->all("PT")) {
                if (t.size() < 2) continue;
                const double shape = t.size() > 2 ? num(t[2], "envelope point") : 0.0;
                pts.emplace_back(num(t[0], "envelope point"), num(t[1], "envelope point"), static_cast<int>(shape));
            }
            if (!named) {
                why = "its control's name is not known (the project does not give it and the parameter list holds no "
                      "such plug-in)";
            } else if (const auto act = e->first("ACT");
                       act && !act->empty() && static_cast<long long>(num((*act)[0], "ACT")) == 0) {
                why = "it is switched off in the project";
            }
        } catch (const Refuse& r) {
            why = r.what();
        }
        if (!why && pts.empty()) why = "it holds no point";
        if (!why && std::any_of(pts.begin(), pts.end(), [](const auto& p) {
                const double v = std::get<1>(p);
                // Written as a negated range so that NaN is refused too. A value a hair outside,
                // such as 1.0000000005, passes here and is clamped to 1 further down.
                return !(v >= -1e-09 && v <= 1.000000001);
            }))
            why = "a value outside 0 to 1";
        if (!why && pts.size() > MAX_POINTS) why = "more than 30,000 points";
        if (why) {
            not_written(*why);
            continue;
        }

        // 3. The control.
        std::optional<std::string> ident;
        std::int64_t number = 0;
        std::string how;
        if (index_rule) {
            ident = std::to_string(*idx);
            number = *idx + 2;
        } else if (q.pred_juce) {
            const std::optional<std::string> identifier =
                colon == std::string::npos ? std::nullopt : std::optional<std::string>(head.substr(colon + 1));
            const common::BytesView doc = *q.pred_juce;
            if (auto got = laneids::juce_own(*idx, identifier, doc, name)) {
                ident = std::move(got);
                number = *idx + 1;
                how = "the JUCE id whose hash is REAPER's identifier of the parameter (its index or its own name); Pro "
                      "Tools' number of the control is predicted";
            } else {
                how = "no id of it, by JUCE's hash, is REAPER's identifier of the parameter";
            }
            // An envelope without a colon carries no identifier to compare a hash with, so the
            // control is looked for by index and name. This result replaces the one above in full,
            // even when it finds nothing.
            if (colon == std::string::npos && common::env_on("SORVANT_JUCEVST2")) {
                auto [id2, phrase] = laneids::juce_own_vst2(*idx, name, doc);
                if (id2 && *id2 == std::to_string(*idx) && !q.pred_jidx.empty()) {
                    id2.reset();
                    phrase = "its maker's plug-ins " + common::join(q.pred_jidx, ", ") +
                             " do not number their controls by index";
                }
                ident = id2;
                number = *idx + 1;
                how = id2 ? phrase + laneids::PREDICTED : phrase;
            }
        } else {
            // rank counts the lower indexes that carry the same name, letter case ignored: with
            // Gain, Mix and gain at 0 to 2, index 2 gets rank 1. It stays empty when the list has
            // no row for this index.
            std::optional<std::int64_t> rank;
            if (param_name(*run, list_label, *idx)) {
                const std::string want = common::unicode_lower(*name);
                rank = 0;
                for (std::int64_t j = 0; j < *idx; ++j)
                    if (common::unicode_lower(param_name(*run, list_label, j).value_or("")) == want) ++*rank;
            }
            const laneids::Control c = laneids::own_id(run->ptcontrols, sig, *idx, name, state, rank);
            ident = c.ident;
            number = c.number.value_or(0);
            how = c.text;
        }
        if (!ident) {
            skip(where, cfmt("plug-in %s: the envelope of parameter %lld (%s) is NOT written: %s", label,
                             static_cast<long long>(*idx), name->c_str(), how.c_str()));
            continue;
        }

        // 4. Points in order of time, every segment a straight line.
        std::stable_sort(pts.begin(), pts.end(), [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
        if (std::any_of(pts.begin(), pts.end(), [](const auto& p) { return std::get<2>(p) != 0; }))
            skip(where,
                 cfmt("plug-in %s: the envelope of %s holds points of another shape than a straight line: written as "
                      "straight lines",
                      label, common::repr_text(*name).c_str()),
                 DIFF);

        // 5. The value before the first breakpoint, and the breakpoints.
        const double init = std::clamp(std::get<1>(pts[0]), 0.0, 1.0);
        std::vector<std::pair<std::int64_t, double>> before;
        // A first point at time 0 is already held by init and is not repeated, so a lone point
        // there gives a lane with no breakpoints. A first point later on is used twice, as init
        // and as a breakpoint.
        for (std::size_t i = std::get<0>(pts[0]) <= 1e-09 ? 1 : 0; i < pts.size(); ++i) {
            const double place = common::round_half_even(std::get<0>(pts[i]) * static_cast<double>(rate));
            before.emplace_back(place < 0 ? 0 : static_cast<std::int64_t>(place), std::clamp(std::get<1>(pts[i]), 0.0, 1.0));
        }
        // A step (two points at one place) keeps the old value one sample ahead of the new one.
        std::vector<std::pair<std::int64_t, double>> bps;
        for (const auto& [place, v] : before) {
            // At 48 kHz, 0.2 and 0.8 both at 1 s become 0.2 at 47999 and 0.8 at 48000. The old
            // value is dropped instead when there is no room for it: at place 0, or when a
            // breakpoint already sits at the sample before. So of three points at one place the
            // middle one goes.
            if (!bps.empty() && bps.back().first == place) {
                if (place > 0 && (bps.size() < 2 || bps[bps.size() - 2].first < place - 1)) bps.back().first = place - 1;
                else bps.pop_back();
            }
            bps.emplace_back(place, v);
        }
        if (bps != before) ++steps;

        // 6. The lane.
        if (ticks) to_ticks(bps);
        // The places ascend, so checking the last one is enough. The limit is 2^32 - 1 in the
        // lane's own unit, so an envelope can fit in samples and not in ticks.
        if (!bps.empty() && bps.back().first > 4294967295LL) {
            not_written(ticks ? "it runs past the lane's range (2^32 ticks, about 4474 quarter notes, from the session "
                                "start)"
                              : "it runs past the lane's range (2^32 samples from the session start)");
            continue;
        }
        if (!index_rule) hows.insert(how);
        // Taken before bps is moved into the result, after which its size can no longer be relied
        // on.
        const std::size_t n = bps.size();
        result.push_back({common::Bytes(*name), number, common::Bytes(*ident), init, std::move(bps), ticks});
        entries.push_back(ticks ? cfmt("%s (%zu point(s), in ticks)", name->c_str(), n)
                                : cfmt("%s (%zu point(s))", name->c_str(), n));
    }

    // 7. The notes.
    if (!result.empty()) {
        std::string tail;
        // The ways are named only where controls were looked up one by one; the index rule and the
        // FabF and oDin signatures without a JUCE document get the short note.
        if (!index_rule && !(fab_or_odin && !q.pred_juce))
            tail = "; each control found by " + common::join(std::vector<std::string>(hows.begin(), hows.end()), "; ");
        notes.push_back(cfmt("%s: plug-in %s: %zu parameter envelope(s) written as automation of the plug-in's controls "
                             "in Pro Tools: %s%s",
                             where.c_str(), label, result.size(), common::join(entries, ", ").c_str(), tail.c_str()));
    }
    if (steps > 0)
        notes.push_back(cfmt("%s: plug-in %s: %d of its envelope(s) hold steps (two points at one time): each is written as "
                             "the old value one sample ahead of the new one (Pro Tools keeps one breakpoint at a sample)",
                             where.c_str(), label, steps));
    return result;
}

}  // namespace sorvant
