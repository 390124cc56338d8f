#pragma once
// The taught state of a plug-in insert: the Pro Tools state, type entry, settings-file entry
// and shown name of a plug-in from its teacher, and Avid Trim's states for gains and polarity.
#include <optional>
#include <string>

#include "common/bytes.hpp"
#include "sorvant/project/sorvant_teach.hpp"

namespace sorvant {

// Avid Trim's saved state as its teacher holds it: its length and its two words' places.
inline constexpr std::size_t TRIM_STATE_LEN = 84;
inline constexpr std::size_t TRIM_GAIN_AT = 64;
inline constexpr std::size_t TRIM_POL_AT = 68;
// Trim's gain word of 0 dB.
inline const std::string TRIM_0DB("\x41\x30\x4c\x10", 4);

// The multi-mono Trim as Pro Tools saved it on a stereo track: the whole insert member (block
// 0x2618) and its plug-in type entry (block 0x1017), decoded.
struct MmTrimTemplate {
    common::Bytes slot;
    common::Bytes type;
};
// The multi-mono Trim template this build holds (or the one the run was given in its place),
// or none (Run::mm_none).
std::optional<MmTrimTemplate> mm_trim_template(const Run& run);

}  // namespace sorvant
