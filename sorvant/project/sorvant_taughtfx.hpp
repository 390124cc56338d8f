#pragma once
// The taught plug-in reader's tables: the plug-ins REAPER saves as a bank of programs, and
// Pro-C 2's value list.
#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/bytes.hpp"

namespace sorvant {

// The teacher signatures whose VST2 state REAPER saves as a bank of 64 programs, with the bytes
// that open each program.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 2> FB_BANK = {{
    {"FuBu1416", "MonoFury_2.3.1"},
    {"FuBufy68", "Fury68_1.0.0"},
}};
inline constexpr std::size_t BANK_PROGRAMS = 64;

// Pro-C 2's value list from its "FabF" state, or none for any other form.
std::optional<std::vector<float>> c2_values(common::BytesView state);

}  // namespace sorvant
