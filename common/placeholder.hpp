#pragma once
// The plug-in type sorvant makes to keep a REAPER plug-in's place in a session when Pro Tools has
// no form of it, and what its EffectID tells harlune of the plug-in it stands for.
#include <string>

#include "common/ascii_case.hpp"

namespace common {

inline constexpr const char* PLACEHOLDER_EFFECT = "com.quorvel.placeholder";

// The REAPER kinds a placeholder carries: those written as a <VST block, and REAPER's own JS
// effects, written as a <JS block of the effect's name.
inline constexpr const char* PLACEHOLDER_KINDS[] = {"VST", "VSTi", "VST3", "VST3i", "JS"};

// The EffectID of a placeholder of that REAPER kind: ours, then the kind in lower case where it is
// one carried; ours alone otherwise.
inline std::string placeholder_effect(const std::string& kind) {
    for (const char* k : PLACEHOLDER_KINDS)
        if (kind == k) return std::string(PLACEHOLDER_EFFECT) + "." + ascii_lower(kind);
    return PLACEHOLDER_EFFECT;
}

// The REAPER kind a placeholder's EffectID names, else empty.
inline std::string placeholder_kind(const std::string& effect_id) {
    for (const char* k : PLACEHOLDER_KINDS)
        if (effect_id == placeholder_effect(k)) return k;
    return "";
}

}  // namespace common
