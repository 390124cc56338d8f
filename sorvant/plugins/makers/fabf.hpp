#pragma once
// FabFilter's plug-in states: the settings document and Pro Tools' frame around it (shared with
// harlune), REAPER's "FabF" value container, the VST2 Pro-C 2's plain value list in the
// plug-in's own units, Pro Tools' "Complete Controls State" list filled from REAPER's values,
// the CLAP document in its teacher's form, and the readers and check of the fabf program.
#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "common/fabfdoc.hpp"
#include "sorvant/plugins/addinsert.hpp"

namespace fabf {

using common::Bytes;
using common::BytesView;
using fabfdoc::build_doc;
using fabfdoc::DocParts;
using fabfdoc::HEAD_NAME;
using fabfdoc::mkstr;
using fabfdoc::need;
using fabfdoc::parse_doc;
using fabfdoc::pt_doc;
using fabfdoc::pt_state;
using fabfdoc::Refuse;
using fabfdoc::rstr;

// The labels under which REAPER lists a VST2 Pro-Q 3 in an effect chain.
inline const std::vector<std::string_view> Q3_LABELS = {"FabFilter Pro-Q 3 (FabFilter)"};
// REAPER's identity of the VST2 Pro-C 2 ("FC2p", then the text VSTFC2pfabfilter in hex).
inline constexpr std::string_view C2_VST2_IDENT = "1178808944<5653544643327066616266696C746572>";
// The eight bytes that open REAPER's plain value list of a VST2.
inline constexpr std::string_view C2_VST2_HEAD("\xef\xbe\xad\xde\x0d\xf0\xad\xde", 8);
// The chunk id and the start of the name of Pro Tools' control list.
inline constexpr std::string_view LIST_HEAD = "elckComplete Controls State";

// One value's rule: lo + (hi - lo) x v in single precision, or the nearest of steps steps.
struct Rule {
    double lo = 0, hi = 0;
    int steps = 0;
};
// log2 of 20 Hz and of 20 kHz, in single precision.
inline constexpr Rule C2_HZ{4.321928024291992, 14.287712097167969, 0};
extern const std::array<Rule, 46> C2_VST2;

// The values and the preset name of the first "FabF" container of a REAPER chunk.
std::vector<double> fabf_floats(BytesView chunk);
Bytes fabf_preset(BytesView chunk);
// v rounded to the nearest single-precision value.
double f32(double v);
// The VST2 Pro-C 2's 46 values in the plug-in's own units, and as the container its VST3 keeps.
std::vector<double> c2_vst2_units(BytesView chunk);
Bytes c2_vst2_as_fabf(BytesView chunk);
// The number of unnamed entries of a teacher's control list.
std::size_t list_count(BytesView teacher);
// The teacher's state with its entries set to the values in order and, where given, the preset
// name written into its field; the teacher's length.
Bytes list_state(BytesView teacher, const std::vector<double>& floats, const std::optional<Bytes>& preset = std::nullopt,
                 bool fewer = false);
// A CLAP document in the form its teacher reads: "doc", "list" or "new".
Bytes clap_as(BytesView state, std::string_view form, BytesView code);

// ---- the readers and the check --------------------------------------------------------------

struct ProjectBlock {
    std::string label;  // the label line, trimmed
    Bytes state;
};
// Every plug-in state block whose label line holds one of labels, in file order.
std::vector<ProjectBlock> rpp_blocks(const std::string& path,
                                     const std::vector<std::string_view>& labels = Q3_LABELS);

using addinsert::SessionInsert;
// Every insert of a session file (as stored) whose type name holds word.
std::vector<SessionInsert> session_states_raw(BytesView raw, BytesView word = "Pro-Q 3");
std::vector<SessionInsert> session_states(const std::string& path, BytesView word = "Pro-Q 3");

// fabf --check SESSION.zud PROJECT.rpp | --show PROJECT.rpp; exit status 0, 1 or 2.
int main(const std::vector<std::string>& a, std::ostream& out);

}  // namespace fabf
