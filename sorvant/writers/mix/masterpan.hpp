#pragma once
// A REAPER master's dual pan or balance built from tracks a Pro Tools session can hold: every
// sounding track sends into "Bus 23-24" and loses its main output, and two mono aux tracks
// "Master L" and "Master R", fed by the bus's halves, play each side of the mix at the pan and
// fader that give its two gains. The side gains, the build and its lab command line.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "sorvant/session/sessiontool.hpp"

namespace masterpan {

using common::Bytes;
using common::BytesView;

inline const Bytes BUS = "Bus 23-24";
inline const Bytes HALF_L = "Bus 23";
inline const Bytes HALF_R = "Bus 24";
inline const std::pair<Bytes, Bytes> NAMES{"Master L", "Master R"};

using Gains = std::pair<double, double>;  // (into the left output, into the right output)
// ((left side), (right side)) for "dual" knobs a and b or "bal" balance a (b not read);
// refuses "the mode is dual or bal", and a dual pan without its right knob.
std::pair<Gains, Gains> sides(const std::string& mode, double a, std::optional<double> b = std::nullopt);
// A fresh parse with the index model installed, proved to write the very same bytes.
using sessiontool::load;

// The build; (OUT's bytes, log lines). Raises Refuse; raw_in is never changed.
std::pair<Bytes, std::vector<std::string>> master_pan(BytesView raw_in, const std::string& mode, double a,
                                                      std::optional<double> b = std::nullopt);

// masterpan IN.zud OUT.zud dual KL KR | bal P; the exit status. A refusal passes out as Refuse.
int main(const std::vector<std::string>& argv);

}  // namespace masterpan
