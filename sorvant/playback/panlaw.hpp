#pragma once
// What REAPER plays of a mono track under a pan law, and the Pro Tools pan and fader factor
// that play a pair of sides at Pan Depth -3.0: the rules the planners and the routing rewrites
// (balances, the master's pan) share.
#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace panlaw {

// Pro Tools' gain of a centred mono track on each side of a stereo output, by Pan Depth.
inline constexpr std::array<std::pair<std::string_view, double>, 4> CENTER = {{
    {"2.5", 0.7499806}, {"3.0", 0.7071312}, {"4.5", 0.5956621}, {"6.0", 0.499977}}};
// The CENTER gain of a key; a fault for a key that is not one.
double center(std::string_view key);

using Sides = std::pair<double, double>;  // (left gain, right gain)

// What REAPER plays of a mono track at pan p under a pan law of centre gain g and PANLAWFLAGS
// flags; none where no rule was measured (which depends on g and flags alone).
std::optional<Sides> reaper_mono(double g, double p, long long flags);

// Pro Tools' gain at the centre of Pan Depth -3.0 over the square root of one half.
double pt_c();

// The Pro Tools pan that plays (left, right) at Pan Depth -3.0, the fader factor, and how far
// the side that misses more then misses, in dB. Where the whole pan step misses the two sides by
// more than half a fader tenth (near hard left or right), the louder side plays as asked and the
// quieter one carries the miss.
struct PtPan {
    int pan = 0;
    double gain = 1.0;
    double error = 0.0;
};
PtPan pt_for(double left, double right);
// The same at Pan Depth -6.0, which pans as REAPER's linear taper at a law of -6 dB: the two sides
// of pan a (from -1 to 1) and gain G are G (1 + |a|) / 2 on its side and G (1 - |a|) / 2 on the
// other, so that they always sum to G.
PtPan pt_for_linear(double left, double right);

}  // namespace panlaw
