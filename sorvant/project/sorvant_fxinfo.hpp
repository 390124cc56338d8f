#pragma once
// What the plug-in readers read of a chain's annotation of one plug-in: the BYPASS fields and
// the wet/dry mix.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "common/text.hpp"
#include "sorvant/project/sorvant.hpp"

namespace sorvant {

// The block's annotation, or a fresh one (no fields, no wet/dry line, no envelopes).
inline const FxInfo& info_of(const Node& x) {
    static const FxInfo none;
    return x.fxinfo ? *x.fxinfo : none;
}

// Whether BYPASS field i is present and not "0".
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

}  // namespace sorvant
