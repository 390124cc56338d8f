#pragma once
// The Clip Effects table: per 64-bit id the named parameters of a clip's Clip Effects, and
// the clip entries that refer to an id.
#include <map>
#include <string>
#include <vector>

#include "harlune/session/zudread.hpp"

namespace zud {

struct ClipEffectParam {
    std::string name;
    double value = 0;  // normalised 0..1
    bool operator==(const ClipEffectParam&) const = default;
};

// The "px" records of one payload, in order (params is cleared first).
void read_clip_effect_params(BytesView payload, std::vector<ClipEffectParam>& params);
// Clip name -> its Clip Effects parameters (effects is cleared first).
void find_clip_effects(BytesView data, std::map<std::string, std::vector<ClipEffectParam>>& effects);

}  // namespace zud
