#pragma once
// The customer options and switches: the option words, the colour schemes and the rules
// that switches turn off.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/ordered_map.hpp"
#include "sorvant/project/sorvant_tree.hpp"

namespace sorvant {

// ---- customer options and switches ----------------------------------------------------------

inline const std::vector<std::pair<std::string, std::string>> SWITCH_OF_FLAG = {
    {"--drop-alt-takes", "SORVANT_ALTS"},
    {"--plain-fades", "SORVANT_FADELINE"},
    {"--plain-master", "SORVANT_MASTERTRIM"},
    {"--no-placeholders", "SORVANT_PLACEHOLDER"},
};
extern const std::vector<std::string> TOGGLE_FLAGS;
// Scheme name to the Color Coding number Pro Tools stores; none for "reaper".
using Schemes = std::vector<std::pair<std::string, std::optional<int>>>;
extern const Schemes TRACK_SCHEMES;
extern const Schemes CLIP_SCHEMES;
inline const std::vector<std::string> STOCK_FX = {"ReaEQ (Cockos)", "ReaComp (Cockos)", "ReaGate (Cockos)"};

bool is_toggle(std::string_view word);
bool scheme_known(const Schemes& table, std::string_view name);
std::string scheme_names(const Schemes& table);

// The word after the first occurrence of flag in words (not as the last word), or dflt.
std::string opt_value(const std::vector<std::string>& words, std::string_view flag, std::string_view dflt);

// Taken from the process's own command line.
struct ProcessFlags {
    bool pan_depth = false;
    bool reference = false;
    bool progress = false;
};

// One conversion's options: the toggles given, the two colour schemes and the process flags.
struct Options {
    common::OrderedMap<std::string, bool> toggles;
    std::string track_colors = "reaper";
    std::string clip_colors = "reaper";
    bool pan_depth = false;
    bool reference = false;
    bool progress = false;

    // Every toggle of TOGGLE_FLAGS, on where words hold it, and the two colour schemes.
    static Options from_words(const std::vector<std::string>& words, const ProcessFlags& flags = {});
    // Whether a rule's switch leaves it on: off while the toggle of SWITCH_OF_FLAG that names
    // it is given, else any value of the variable but exactly "0". A toggle given turns its rule
    // off for this conversion only; the environment is left alone.
    bool switch_on(const char* name) const;
};

// Whether a take (an item node of that take alone) may hold sound at the session's rate.
bool take_audible(const Node& node, std::int64_t rate);
bool stock_off(const Options& options, const Node& x);
// The name to show for an FX container block: the user's name, else its kind, else "unnamed".
std::string container_name(const Node& c);
std::string flag_words(const Options& options, const std::set<std::string>& flags);
// The report kind of a plug-in note: none where it says "not written", else SILENT, FAITHFUL or DIFF.
std::optional<std::string> nt_kind(std::string_view note);

}  // namespace sorvant
