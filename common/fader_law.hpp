#pragma once
// Pro Tools' fader law: a volume lane plays straight in fader position from one breakpoint to
// the next, and the position runs in pieces between these bends, growing as the level falls.

namespace common {

// The bends, (position, dB).
inline constexpr double LAW_POS[6] = {-0.5721, 0.5721, 2.3063, 3.4102, 3.8517, 4.0};
inline constexpr double LAW_DB[6] = {12, 0, -20, -40, -72, -144.5};

// The fader position of a level in dB.
inline double law_position(double d) {
    if (d >= LAW_DB[0]) return (d - LAW_DB[0]) / -10.488 + LAW_POS[0];
    for (int k = 0; k < 5; ++k)
        if (d >= LAW_DB[k + 1])
            return LAW_POS[k + 1] + (d - LAW_DB[k + 1]) / (LAW_DB[k] - LAW_DB[k + 1]) * (LAW_POS[k] - LAW_POS[k + 1]);
    return LAW_POS[5];
}

// The level in dB of a fader position.
inline double law_db(double x) {
    if (x <= LAW_POS[0]) return (LAW_POS[0] - x) * 10.488 + LAW_DB[0];
    for (int k = 0; k < 5; ++k)
        if (x <= LAW_POS[k + 1])
            return LAW_DB[k] + (x - LAW_POS[k]) / (LAW_POS[k + 1] - LAW_POS[k]) * (LAW_DB[k + 1] - LAW_DB[k]);
    return LAW_DB[5];
}

}  // namespace common
