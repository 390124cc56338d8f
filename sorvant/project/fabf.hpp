#pragma once
// FabFilter plug-ins the chain reader and the teacher lookup know by name or identity.
#include <string_view>
#include <vector>

namespace fabf {

// The labels of FabFilter Pro-Q 3, as REAPER names it.
inline const std::vector<std::string_view> Q3_LABELS = {"FabFilter Pro-Q 3 (FabFilter)"};
// REAPER's identity of the VST2 Pro-C 2 ("FC2p", then the text VSTFC2pfabfilter in hex).
inline constexpr std::string_view C2_VST2_IDENT = "1178808944<5653544643327066616266696C746572>";

}  // namespace fabf
