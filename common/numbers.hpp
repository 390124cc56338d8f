#pragma once
// Rounding and checked conversions: a value that does not fit is a fault, never undefined.
#include <cmath>
#include <concepts>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

#include "common/bytes.hpp"
#include "common/text.hpp"

namespace common {

// Rounds to the nearest whole value, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
inline double round_half_even(double x) { return std::nearbyint(x); }

// The whole value x as T; a fault when x is not finite or lies outside T's range.
// x is truncated toward zero first, as an integer conversion does.
template <std::integral T>
T checked_int(double x) {
    if (!std::isfinite(x)) throw Fault("cannot convert " + num_text(x) + " to an integer");
    double t = std::trunc(x);
    // Compare in long double so the bounds of 64-bit types are exact.
    long double lo = static_cast<long double>(std::numeric_limits<T>::min());
    long double hi = static_cast<long double>(std::numeric_limits<T>::max());
    if (static_cast<long double>(t) < lo || static_cast<long double>(t) > hi)
        throw Fault(num_text(x) + " does not fit a " + std::to_string(sizeof(T) * 8) + "-bit " +
                    (std::is_signed_v<T> ? "signed" : "unsigned") + " integer");
    return static_cast<T>(t);
}

// An integer of one width as another; a fault when it does not fit.
template <std::integral T, std::integral U>
T checked_narrow(U v) {
    if (!std::in_range<T>(v))
        throw Fault(std::to_string(v) + " does not fit a " + std::to_string(sizeof(T) * 8) + "-bit " +
                    (std::is_signed_v<T> ? "signed" : "unsigned") + " integer");
    return static_cast<T>(v);
}

}  // namespace common
