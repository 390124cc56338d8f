#pragma once
// Fade records of the session, and for one side of a fade the REAPER fade shape and
// curvature nearest to the Pro Tools curve, with how far off that choice is.
#include <array>
#include <cstdint>
#include <vector>

#include "harlune/session/zudread.hpp"

namespace zud {

struct FadeRecord {
    std::int32_t kind = 0;  // 1 crossfade, 2 fade-out, 3 fade-in; 0 ignored
    double cut = 0;         // samples before the cut point
    double length = 0;      // samples
    std::int32_t slope = 0;
    std::uint8_t setting_flag = 0;
    std::int32_t value_a = 0, value_b = 0;
    std::uint8_t has_values = 0;
    std::int32_t in_kind = 0, in_param = 0;
    std::int32_t out_kind = 0, out_param = 0;
    std::uint8_t has_shape = 0;
};

// The fade code's tallies over one conversion.
struct FadeTallies {
    double fade_error = 0;  // of the last fade_shape call, dB; 99 for a step preset
    std::uint32_t fades_unmeasured = 0;
    std::uint32_t fades_neutral_scurve = 0;
    std::uint32_t fades_approximated = 0;
    std::uint32_t fades_step_presets = 0;
    double fades_max_error = 0;
};

inline constexpr int FADE_OUT_SIDE = 0;
inline constexpr int FADE_IN_SIDE = 1;

// Appends one record per fade block, in data order.
void find_fades(BytesView data, std::vector<FadeRecord>& records);
// The REAPER shape (0 to 7) for one side; sets the curvature (when given) and fade_error.
double fade_shape(FadeTallies& tallies, const FadeRecord& record, int side, double* curvature = nullptr);

// After fade_shape for the same side: marks the side of the item so that it is drawn as an
// envelope, or when plain (--plain-fades) counts the approximation. The item carries per side a
// marked flag, the slope, the (kind, parameter) setting and the marked length.
template <typename Item>
void note_fade_side(FadeTallies& t, bool plain, Item& item, int side, const FadeRecord& r, double fade_length) {
    const double x = t.fade_error;
    auto& marked = side == FADE_IN_SIDE ? item.fade_in_marked : item.fade_out_marked;
    if (x <= 0 || plain) marked = 0;
    if (x <= 0) return;
    if (plain) {
        ++t.fades_approximated;
        if (x >= 99)
            ++t.fades_step_presets;
        else if (x > t.fades_max_error)
            t.fades_max_error = x;
        return;
    }
    marked = 1;
    if (side == FADE_IN_SIDE) {
        item.fade_in_slope = r.slope;
        item.fade_in_setting = {r.in_kind, r.in_param};
        item.fade_in_marked_length = fade_length;
    } else {
        item.fade_out_slope = r.slope;
        item.fade_out_setting = {r.out_kind, r.out_param};
        item.fade_out_marked_length = fade_length;
    }
}

}  // namespace zud
