/*
 * Measures colour difference in two stages: lab turns sRGB into linear light, then XYZ, then
 * L*a*b*, and de2000_lab compares two such triples. Hues are in degrees throughout and pass
 * through rad only for the sines and cosines.
 */
#include "common/colordiff.hpp"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace colordiff {

namespace {

double lin(double c) {
    double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double f(double t) {
    // The straight line replaces the cube root near black; f(0) is 16/116, which makes L come out
    // as 0 in lab.
    return t > 0.008856451679035631 ? std::pow(t, 0.3333333333333333) : (903.2962962962963 * t + 16) / 116;
}

double rad(double deg) { return deg * std::numbers::pi / 180.0; }
double deg(double r) { return r * 180.0 / std::numbers::pi; }

double hue(double b, double ap, double cp) {
    if (cp == 0.0) return 0.0;
    double h = std::fmod(deg(std::atan2(b, ap)), 360.0);
    // atan2 gives -180 to 180, so negative angles are shifted: -90 becomes 270.
    if (h < 0) h += 360.0;
    return h;
}

}  // namespace

Lab lab(const Rgb& rgb) {
    double R = lin(rgb[0]), G = lin(rgb[1]), B = lin(rgb[2]);
    // Dividing by the D65 white point makes white come out as x = y = z = 1, hence L 100 with a
    // and b at 0, up to rounding.
    double x = (0.4124564 * R + 0.3575761 * G + 0.1804375 * B) / 0.95047;
    double y = 0.2126729 * R + 0.7151522 * G + 0.072175 * B;
    double z = (0.0193339 * R + 0.119192 * G + 0.9503041 * B) / 1.08883;
    double fx = f(x), fy = f(y), fz = f(z);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

double chroma(const Rgb& rgb) {
    Lab l = lab(rgb);
    return std::hypot(l[1], l[2]);
}

double de2000_lab(const Lab& p, const Lab& q, double kL) {
    if (kL == 0.0) throw std::domain_error("a lightness weight of 0");
    const double L1 = p[0], a1 = p[1], b1 = p[2], L2 = q[0], a2 = q[1], b2 = q[2];
    const double C1 = std::hypot(a1, b1), C2 = std::hypot(a2, b2);
    const double Cm = (C1 + C2) / 2;
    const double Cm7 = std::pow(Cm, 7);
    // The constant is 25 to the 7th power. G is 0.5 for greys and falls towards 0 for vivid
    // colours, so a is stretched mainly near neutral.
    const double G = 0.5 * (1 - std::sqrt(Cm7 / (Cm7 + 6103515625.0)));
    const double a1p = (1 + G) * a1, a2p = (1 + G) * a2;
    const double C1p = std::hypot(a1p, b1), C2p = std::hypot(a2p, b2);
    const double h1p = hue(b1, a1p, C1p), h2p = hue(b2, a2p, C2p);
    const double dLp = L2 - L1, dCp = C2p - C1p;
    double dhp;
    // A grey has no hue, so its difference is 0. Otherwise the shorter way round is taken: from
    // 350 to 10 the raw -340 becomes 20.
    if (C1p * C2p == 0) dhp = 0.0;
    else if (std::fabs(h2p - h1p) <= 180) dhp = h2p - h1p;
    else if (h2p > h1p) dhp = h2p - h1p - 360;
    else dhp = h2p - h1p + 360;
    const double dHp = 2 * std::sqrt(C1p * C2p) * std::sin(rad(dhp / 2));
    const double Lpm = (L1 + L2) / 2, Cpm = (C1p + C2p) / 2;
    double hpm;
    // With a grey its hue is 0, so the sum is simply the other colour's hue. Otherwise the mean
    // lies on the shorter arc: 350 and 10 give 0, 10 and 200 give 285.
    if (C1p * C2p == 0) hpm = h1p + h2p;
    else if (std::fabs(h1p - h2p) <= 180) hpm = (h1p + h2p) / 2;
    else if (h1p + h2p < 360) hpm = (h1p + h2p + 360) / 2;
    else hpm = (h1p + h2p - 360) / 2;
    const double T = 1 - 0.17 * std::cos(rad(hpm - 30)) + 0.24 * std::cos(rad(2 * hpm)) +
                     0.32 * std::cos(rad(3 * hpm + 6)) - 0.2 * std::cos(rad(4 * hpm - 63));
    // Largest at hue 275, in the blues, and fading quickly on both sides; through Rt it ties the
    // chroma and hue differences together there.
    const double dth = 30 * std::exp(-std::pow((hpm - 275) / 25, 2));
    const double Cpm7 = std::pow(Cpm, 7);
    const double Rc = 2 * std::sqrt(Cpm7 / (Cpm7 + 6103515625.0));
    const double Sl = 1 + 0.015 * std::pow(Lpm - 50, 2) / std::sqrt(20 + std::pow(Lpm - 50, 2));
    const double Sc = 1 + 0.045 * Cpm;
    const double Sh = 1 + (0.015 * Cpm) * T;
    const double Rt = -std::sin(rad(2 * dth)) * Rc;
    const double l = dLp / (kL * Sl), c = dCp / Sc, h = dHp / Sh;
    return std::sqrt(l * l + c * c + h * h + Rt * c * h);
}

double de2000(const Rgb& c1, const Rgb& c2, double kL) { return de2000_lab(lab(c1), lab(c2), kL); }

}  // namespace colordiff
