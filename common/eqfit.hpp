#pragma once
// Fitting mapped EQ3 bands to the EQ3 band's analog response between 20 Hz and 20 kHz by a
// Nelder-Mead simplex search, adding up to three bands when moving them is not enough.
// Finished bands are kept by their settings for the rest of the run.
#include <complex>
#include <map>
#include <string>
#include <vector>

#include "common/eq3map.hpp"

namespace common {

using EqFitCache = std::map<std::string, Eq3Band>;

// The grid, the target levels and the first-order response the bands are scored against.
struct FitTarget {
    std::vector<double> freq;
    std::vector<double> level_db;
    std::vector<std::complex<double>> z1, z2;  // e^(-jw), e^(-2jw)
    std::vector<std::complex<double>> first_order;
    double top = 0;
    int thin = 2;
};

FitTarget fit_target(const Eq3Band& band, double rate);
// The miss of band.bands against the target in dB: the largest miss, or thinned the 8-norm
// over every second point below the top.
double fit_error(const Eq3Band& band, const FitTarget& target, bool thinned, double rate);
// Writes a simplex point (ln freq, gain, ln q per band) into band.bands within the limits.
void apply_fit_params(Eq3Band& band, const std::vector<double>& point, double rate);
// Minimises fit_error over band.bands, leaves the best bands there and returns their full miss.
double simplex_fit(Eq3Band& band, const FitTarget& target, bool thinned, int iterations, double rate, double scale);
// Fits band (its bands from map_eq3_band) at rate; the cache answers repeated settings.
void fit_eq3_band(Eq3Band& band, double rate, EqFitCache& cache);

}  // namespace common
