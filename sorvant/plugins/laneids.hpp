#pragma once
// Which Pro Tools control a REAPER parameter of a plug-in drives: the plug-in's own id of the
// control and Pro Tools' control number, from Pro Tools' own control lists
// ("sorvant_ptcontrols.tsv"), the rules known per maker, the "Complete Controls State" list of
// the plug-in's Pro Tools state, and for JUCE plug-ins JUCE's parameter-id hash; with the check
// of the rules against lanes Pro Tools wrote.
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/bytes.hpp"

namespace laneids {

// (own id, control number, how) when found; (none, none, why) when not.
struct Control {
    std::optional<std::string> ident;
    std::optional<std::int64_t> number;
    std::string text;
    bool operator==(const Control&) const = default;
};

// Control-number offsets by whole signature, and by signature prefix (first match wins).
inline const std::vector<std::pair<std::string, int>> OFFSET = {{"oDinsMas", 1}};
inline const std::vector<std::pair<std::string, int>> MAKER_OFFSET = {
    {"FabF", 2}, {"oDin", 2}, {"AAS ", 2}, {"Artu", 2}, {"UHfX", 2},  {"NiIn", 2},
    {"ikm_", 2}, {"iZtp", 1}, {"VstPXf", 1}, {"sftb", 1}, {"Jptr", 1}};

inline constexpr const char* PREDICTED = "; Pro Tools' number of the control is predicted";

// (offset, known) of a signature.
std::pair<int, bool> offset(std::string_view sig);
class PtControls;
// The control of REAPER's parameter idx (named name) of the plug-in sig; state its Pro Tools
// state, rank how many lower parameters bear the same name; Pro Tools' own list in lists.
Control own_id(PtControls& lists, const std::string& sig, std::int64_t idx, const std::optional<std::string>& name,
               const std::optional<common::Bytes>& state = std::nullopt,
               const std::optional<std::int64_t>& rank = std::nullopt);

// ---- Pro Tools' own control lists ----------------------------------------------------------

struct ListRow {
    std::int64_t number;
    std::string ident;
    std::string name;
    bool operator==(const ListRow&) const = default;
};
using ControlLists = std::map<std::string, std::vector<ListRow>>;

// The rows of a control list file's text.
ControlLists parse_ptcontrols(std::string_view text);
// One run's table of SORVANT_PTCONTROLS, else "sorvant_ptcontrols.tsv" beside the program,
// loaded at its first use and kept; empty where the file is absent or SORVANT_PTCONTROLS_OFF is "1".
class PtControls {
   public:
    const ControlLists& table();

   private:
    std::optional<ControlLists> table_;
};
// The control by its name in Pro Tools' own list, or none when the plug-in is not listed.
std::optional<Control> by_list(PtControls& lists, const std::string& sig, const std::optional<std::string>& name,
                               const std::optional<std::int64_t>& rank);
// The own ids of the state's "Complete Controls State" list in order, or none.
std::optional<std::vector<std::string>> ccs_ids(const std::optional<common::Bytes>& state);

// ---- JUCE parameter own ids ----------------------------------------------------------------

// The string whose JUCE hash is REAPER's identifier ident, among the index text, the name, the
// document's texts and their word runs; or the index text when ident is the index.
std::optional<std::string> juce_own(std::int64_t idx, const std::optional<std::string>& ident, common::BytesView doc,
                                    const std::optional<std::string>& name);
// A VST2 envelope's id: the name where the document lists it among its ids, the index text
// where it lists none; with how or why.
std::pair<std::optional<std::string>, std::string> juce_own_vst2(std::int64_t idx, const std::optional<std::string>& name,
                                                                 common::BytesView doc);

// ---- the lane id check ---------------------------------------------------------------------

// own_id held against a table of lanes Pro Tools wrote and REAPER's parameter list.
void check(const std::string& lanes_tsv, const std::string& params_tsv, std::ostream& out);
// sorvantdev laneids LANES.tsv PARAMS.tsv
int main(const std::vector<std::string>& a, std::ostream& out);

}  // namespace laneids
