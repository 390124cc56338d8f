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

// Process-wide option state.
extern common::OrderedMap<std::string, bool> OPT;
extern std::string OPT_TRACK_COLORS;
extern std::string OPT_CLIP_COLORS;
// Taken from the process's own command line once it is read (set_process_flags).
extern bool OPT_PAN_DEPTH;
extern bool OPT_REFERENCE;
extern bool OPT_PROGRESS;

bool is_toggle(std::string_view word);
bool scheme_known(const Schemes& table, std::string_view name);
std::string scheme_names(const Schemes& table);

// Rebuilds OPT from the option words and the two colour schemes. A toggle of SWITCH_OF_FLAG
// that is on turns its switch off through switch_on, never through the environment, so the
// next call undoes it.
void set_options(const std::vector<std::string>& words);
// The word after the first occurrence of flag in words (not as the last word), or dflt.
std::string opt_value(const std::vector<std::string>& words, std::string_view flag, std::string_view dflt);
// Whether a rule's switch leaves it on: off while the option of SWITCH_OF_FLAG that names it
// is set, else any value of the variable but exactly "0".
bool switch_on(const char* name);
// Whether a take (an item node of that take alone) may hold sound at the session's rate.
bool take_audible(const Node& node, std::int64_t rate);
bool stock_off(const Node& x);
// The name to show for an FX container block: the user's name, else its kind, else "unnamed".
std::string container_name(const Node& c);
std::string flag_words(const std::set<std::string>& flags);
// The report kind of a plug-in note: none where it says "not written", else SILENT, FAITHFUL or DIFF.
std::optional<std::string> nt_kind(std::string_view note);

struct ProcessFlags {
    bool pan_depth = false;
    bool reference = false;
    bool progress = false;
};
void set_process_flags(const ProcessFlags& f);

}  // namespace sorvant
