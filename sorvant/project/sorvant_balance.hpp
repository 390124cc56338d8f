#pragma once
// The two-sided build planner: a stereo track that REAPER plays as a balance, or whose two
// sides want places and gains one Pro Tools fader cannot give, built from a stereo bus and two
// mono aux tracks; the placement of both sides of a stereo pan at a time; and the levels of a
// side and of a receive in tenths of a dB.
#include <cstddef>
#include <map>
#include <string>
#include <vector>
#include <memory>
#include <utility>

#include "sorvant/project/sorvant.hpp"
#include "sorvant/playback/volcurve.hpp"

namespace sorvant {

// A gain as a fader level in tenths: the bottom at or below 1e-07 or below -120.0 dB, at most +12.0.
int gain_tenths(double gain);
// A receive's gain as a send level in tenths: the bottom at or below 1e-09 or below -120.0 dB,
// at most +12.0.
int receive_tenths(double gain);

// The names of a build's two aux tracks: the track's name, cut to leave room, and " (L)" or " (R)".
std::string aux_left(const std::string& name);
std::string aux_right(const std::string& name);

// The stereo buses the builds may take, in order: the "Bus " names after those of the aux tracks
// that a bus feeds.
std::vector<std::string> free_buses(const Plan& p);
// The tracks whose build is planned.
std::size_t builds_made(const Plan& p);

// Where a stereo track in REAPER's stereo pan mode places its two sides at a time: its static
// pan less the pan envelope and its static width times the width envelope, under the pan law,
// each side fitted to one Pro Tools knob at Pan Depth -3.0 with the gain it wants on the fader.
// Made only where the law has a stereo pan rule. Each pan and width (to six decimals) is worked
// out once.
class StereoPlacement {
public:
    struct Place {
        int pl = 0, pr = 0;      // the knob places of the file's left and right side
        double kl = 0, kr = 0;   // the gain each side wants on the fader
        double miss = 0;         // how far the side that misses more misses at its whole step, in dB
        bool operator==(const Place&) const = default;
    };
    StereoPlacement(double g, long long flags, double p0, double w0, const Points& pan, const Points& width);
    const Place& at(double t);
    const volcurve::Curve& pan_curve() const { return pan_c_; }
    const volcurve::Curve& width_curve() const { return width_c_; }

private:
    double g_;
    long long flags_;
    double p0_, w0_, c_;
    bool has_pan_, has_width_;
    volcurve::Curve pan_c_, width_c_;
    std::map<std::pair<double, double>, Place> cache_;
};

}  // namespace sorvant
