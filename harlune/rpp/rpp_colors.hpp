#pragma once
// Colours of the project text (Pro Tools palette indexes and stored colours as REAPER colour
// values), the clip-gain fader law and Pro Tools fade curves of item volume envelopes, and
// the length of a WAVE file from its header.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zud {

struct Conversion;

inline constexpr std::uint32_t COLOR_FLAG = 0x1000000;
inline constexpr std::uint32_t DEFAULT_TRACK_COLOR = 16576;

// Kinds: 1 from the palette, 2 derived, 3 computed, 9 no colour.
std::uint32_t palette_color(int index, int* kind = nullptr);
std::uint32_t scheme_color(int index, int* kind = nullptr);
std::uint32_t palette_rgb(Conversion& s, int index);
std::uint32_t lighten_color(std::uint32_t color);
std::uint32_t stored_color_entry(Conversion& s, std::uint32_t color);
// The group colour of a code (the palette indexes 51, 54, ... as characters); 0 for none.
std::uint32_t group_color(int code);
// The palette index of the last marker at or before the time; 35 when none.
int marker_color_at(const Conversion& s, double time);

// (fraction, dB) points strictly after a up to b along the clip-gain fader law.
void clip_gain_line_points(std::vector<std::pair<double, double>>& points, double a, double b);
// The clip-gain fader law: position of a level, and the level of a position.
double clip_gain_position(double db);
double clip_gain_db(double position);
// The gain 0..1 of a Pro Tools fade side at a position 0..1 across the fade.
double fade_gain_at(int slope, int shape_kind, int parameter, bool fade_in, double position);

// Seconds of a WAVE file's data chunk; 0 when it cannot be read.
double wav_length_seconds(const std::string& path);

}  // namespace zud
