#pragma once
// The shades Pro Tools draws for its colour codings, as REAPER colour values (0xBBGGRR): the
// colour of a group code, the entry a dark-theme session keeps for a colour, and the lightening
// that gives what the dark theme draws. Both converters use them: harlune writes a clip of no
// colour of its own in the shade Pro Tools draws it, sorvant knows that shade back.
#include <cstdint>

namespace ptshades {

// The colour of a group code (the palette indexes 51, 54, ... as characters); 0 for none.
std::uint32_t group_color(int code);
// The entry the dark theme keeps for a colour: the one measured, where it is (measured is then
// set), else derived from it.
std::uint32_t stored_entry(std::uint32_t color, bool* measured = nullptr);
// The colour the dark theme draws for a stored entry.
std::uint32_t lighten(std::uint32_t color);
// The shade Pro Tools draws for a clip of no colour of its own on a track of the stored colour
// value under the Track Color coding, in the dark theme or the classic one; 0 where not known.
std::uint32_t track_tint(int stored, bool dark);

}  // namespace ptshades
