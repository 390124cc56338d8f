#pragma once
// The fader level of each VCA master strip.
#include <cstdint>
#include <map>
#include <vector>

#include "harlune/session/strips.hpp"
#include "harlune/session/zudread.hpp"

namespace zud {

// Strip index -> fader level in tenths of a dB, for every VCA strip that holds a fader record
// (0x2514); a later record in the same strip wins.
void find_vca_faders(BytesView data, const std::vector<StripBlock>& strips, std::map<std::size_t, std::int32_t>& levels);

}  // namespace zud
