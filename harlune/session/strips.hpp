#pragma once
// The strip table: every mixer strip of the session (audio, aux, master, VCA, MIDI,
// instrument and video), its byte range, the name written inside it, the name the track
// name list gives it and whether its track is active.
#include <cstdint>
#include <string>
#include <vector>

#include "harlune/session/zudread.hpp"


namespace zud {

// Content types of the strip blocks.
inline constexpr std::uint16_t STRIP_CHANNEL = 0x261b;     // audio or aux (and inside a master)
inline constexpr std::uint16_t STRIP_MASTER = 0x261d;      // master fader
inline constexpr std::uint16_t STRIP_VCA = 0x261f;         // VCA master
inline constexpr std::uint16_t STRIP_MIDI = 0x2620;        // MIDI track
inline constexpr std::uint16_t STRIP_INSTRUMENT = 0x2621;  // instrument track
inline constexpr std::uint16_t STRIP_VIDEO = 0x2623;       // video track

struct StripBlock {
    std::uint64_t start = 0;  // the marker byte
    std::uint64_t end = 0;    // one past the block
    std::uint32_t type = 0;
    std::string name;       // the first name record inside the strip (0 to 80 bytes)
    std::string list_name;  // the name list's name when it lined up, else name
    bool active = true;

    const std::string& display_name() const { return list_name.empty() ? name : list_name; }
};

// Fills out (empty on entry) with the strips in offset order; when aligned is given it
// receives whether the track name list lined up with them (true also when both are empty).
void find_strip_blocks(BytesView data, std::vector<StripBlock>& out, bool* aligned = nullptr);

}  // namespace zud
