#pragma once
// The clip gain model: Pro Tools' clip gain scale (straight in position between seven levels),
// a REAPER take volume envelope as a clip gain line within a tolerance, the line moved onto
// the frames of the clip's file, and the clip gain table entry that holds it.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "sorvant/playback/volcurve.hpp"

namespace cgenv {

using common::Bytes;

// The scale: levels in dB falling as positions rise.
inline constexpr double PTCG_DB[7] = {36.0, 12.0, 0.0, -20.0, -40.0, -72.0, -144.0};
inline constexpr double PTCG_POS[7] = {0.0, 1.9506, 3.088, 4.8099, 5.9152, 6.355, 6.5};
inline constexpr double FLOOR = -144.0;
inline constexpr double TOP = 36.0;
// The step in dB a line along the scale is written in as REAPER's straight lines.
inline constexpr double FADER_STEP = 1.5;

double pos_of(double db);
double db_of(double pos);
// What Pro Tools plays a fraction f of the way from a point at da dB to one at dbb dB.
double pt_between(double da, double dbb, double f);
double clamp(double db);

// A line's point: (sample from the clip's start, or a frame of its file; dB).
using Point = std::pair<std::int64_t, double>;
using Line = std::vector<Point>;
// A further gain (an amplitude) at a time of the clip, in seconds.
using Gain = std::function<double(double)>;

// The gain line of a take volume envelope `pts` (times from the clip's first sample) over a
// clip of `length` seconds at `rate`: `base` times the envelope (times `mul`), within `tol` dB
// of what REAPER plays; `marks` are the corners of `mul` in seconds. A point's time that
// rounds to a sample's at ten decimals (as a project writes it) is taken as that sample's; two
// neighbouring points (with no `mul`, not fader-scaled) are kept as they are where the line
// along the scale between them is written as REAPER's straight line alone (at most FADER_STEP
// apart once written and read back, or no point of a FADER_STEP along it a sample inside both
// ends); and a point level with both its neighbours once written (a project's amplitude to nine
// decimals) is left out.
Line line(const volcurve::Points& pts, bool fader, double base, double length, double rate, double tol = 0.03,
          const Gain& mul = nullptr, const std::vector<double>& marks = {});

// The line's points on the frames of the clip's file, the clip starting at file frame `src`;
// a lead point at frame 0 unless CGENV_FROM_ZERO is "0".
Line frames(const Line& points, std::int64_t src);

// The clip gain table entry of the line: 22 + 8 bytes a point. std::invalid_argument for a
// line of fewer than two file points, more than 65536, or a frame outside a u32.
Bytes entry(const Line& points, std::int64_t src);

// A 32-bit float as its four little-endian bytes, and read back from offset o.
Bytes f32_bytes(float v);
float f32_at(common::BytesView b, std::size_t o);

// The largest distance in dB between Pro Tools' line and what REAPER plays, every half
// millisecond where either level is above -72 dB.
double worst(const volcurve::Points& pts, bool fader, double base, const Line& points, double rate, double length);

}  // namespace cgenv
