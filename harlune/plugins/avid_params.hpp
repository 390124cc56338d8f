#pragma once
// Named parameter values for the substitutes of Avid processing: the parameter list in an
// Avid stock plug-in's chunk, the Clip Effects values with their defaults behind them, and
// the tally of automation lanes lost on plug-ins that arrive at their defaults.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "harlune/session/clipeffects.hpp"
#include "harlune/plugins/pluginrows.hpp"
#include "harlune/session/records.hpp"
#include "harlune/session/zudread.hpp"

namespace zud {

using ParamMap = std::map<std::string, double>;

struct ClipEffectDefault {
    const char* name;
    double value;
};
// The 60 Clip Effects parameters with their default normalised values, in order.
const std::vector<ClipEffectDefault>& clip_effect_defaults();

// The "d_"/"l_" list of the first sub-record of the AAX chunk in [s, end) when it is tagged
// "elck" (map is cleared first); true when the map holds at least one value.
bool read_param_chunk(BytesView data, std::uint64_t s, std::uint64_t end, ParamMap& map);
double param_value(const ParamMap& map, const std::string& name, double fallback);

// The clip's value of name, else its Clip Effects default, else 0.
double clip_effect_value(const std::vector<ClipEffectParam>& params, std::string_view name);
// True when name is a Clip Effects parameter whose clip value differs from its default.
bool clip_effect_changed(const std::vector<ClipEffectParam>& params, std::string_view name);

// The insert's automation lanes with points, lost because it arrives at its defaults:
// bypass lanes into bypass_lanes_dropped, the others under the row's target (else the sig).
void count_default_lanes(const InsertRecord& insert, const PluginRow* row,
                         std::map<std::string, std::uint32_t>& default_plugin_lanes, std::uint32_t& bypass_lanes_dropped);

}  // namespace zud
