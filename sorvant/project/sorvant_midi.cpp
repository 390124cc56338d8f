#include "sorvant/project/sorvant_midi.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace sorvant {

namespace midi {

std::pair<std::int64_t, std::int64_t> nearest_fraction(double x, std::int64_t max_den) {
    // Below 2^-22 every fraction of such denominators is farther than 0.
    if (!(x >= 0x1p-22) || !(x < 0x1p32)) return {0, 1};
    int e = 0;
    const double m = std::frexp(x, &e);
    __int128 n = static_cast<__int128>(std::ldexp(m, 53)), d = 1;
    int shift = e - 53;
    while (shift < 0 && (n & 1) == 0) {
        n >>= 1;
        ++shift;
    }
    if (shift >= 0) n <<= shift;
    else d = static_cast<__int128>(1) << -shift;
    if (d <= max_den) return {static_cast<std::int64_t>(n), static_cast<std::int64_t>(d)};
    __int128 p0 = 0, q0 = 1, p1 = 1, q1 = 0, nn = n, dd = d;
    while (true) {
        const __int128 a = nn / dd;
        const __int128 q2 = q0 + a * q1;
        if (q2 > max_den) break;
        const __int128 p2 = p0 + a * p1;
        p0 = p1;
        q0 = q1;
        p1 = p2;
        q1 = q2;
        const __int128 r = nn - a * dd;
        nn = dd;
        dd = r;
    }
    const __int128 k = (max_den - q0) / q1;
    const __int128 bn = p0 + k * p1, bd = q0 + k * q1;
    auto dist = [&](__int128 p, __int128 q) {  // |p/q - n/d| times q * d
        const __int128 v = p * d - n * q;
        return v < 0 ? -v : v;
    };
    // |p1/q1 - x| <= |bn/bd - x|, cross-multiplied.
    if (dist(p1, q1) * bd <= dist(bn, bd) * q1) return {static_cast<std::int64_t>(p1), static_cast<std::int64_t>(q1)};
    return {static_cast<std::int64_t>(bn), static_cast<std::int64_t>(bd)};
}

std::size_t notes_inside(const MidiClip& c) {
    return static_cast<std::size_t>(std::count_if(c.notes.begin(), c.notes.end(), [&](const MidiNote& n) {
        return n.start >= c.offset && n.start < c.offset + c.length;
    }));
}

}  // namespace midi

}  // namespace sorvant
