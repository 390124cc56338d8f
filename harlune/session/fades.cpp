#include "harlune/session/fades.hpp"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>

#include "harlune/session/fade_table.hpp"

namespace zud {

namespace {

// The row of the shape table nearest to magnitude |e|, with the error of the pair around it.
double table_lookup(FadeTallies& tallies, int table, std::int64_t e, double* curvature) {
    const FadeShapeRow* rows = FADE_SHAPE_TABLE[table];
    const auto [lo, hi, chosen] = common::fade_row(rows, std::llabs(e));
    double error = std::max(rows[lo].error, rows[hi].error);
    if (lo < hi && rows[lo].shape != rows[hi].shape && error < 0.6) error = 0.6;
    if (curvature) *curvature = rows[chosen].curvature;
    if (error > 0.25) tallies.fade_error = error;
    return rows[chosen].shape;
}

}  // namespace


void find_fades(BytesView d, std::vector<FadeRecord>& records) {
    if (d.size() < 38) return;
    for (std::uint64_t q = 7; q + 31 <= d.size(); ++q) {
        // A whole block header, not the head block, whose tail pointer can read as the fade type:
        // taken for a fade, it would shift the number of every fade after it.
        if (rd::u16(d, q) != 0x262f || !rd::header_at(d, q - 7)) continue;
        const std::uint32_t size = rd::u32(d, q - 4);
        const std::uint64_t m = q - 7, end = q + size;
        const unsigned widths = rd::u8(d, m + 14);
        if (widths >= 0x50 || (widths & 0x0f) >= 5) continue;
        const unsigned w1 = widths & 0x0f, w2 = widths >> 4;
        FadeRecord r;
        const std::uint64_t cut = rd::uint(d, m + 17, w1);
        const std::uint64_t length = rd::uint(d, m + 17 + w1, w2);
        r.cut = static_cast<double>(cut);
        r.length = static_cast<double>(length);
        const std::uint64_t p = m + 17 + w1 + w2;
        if (p + 10 < end) {
            const unsigned kind = rd::u8(d, p);
            r.slope = rd::u8(d, p + 1);
            r.setting_flag = rd::u8(d, p + 6) == 1 && rd::u8(d, p + 9) == 1;
            if (p + 12 <= end) {
                r.value_a = rd::i16(d, p + 7);
                r.value_b = rd::i16(d, p + 10);
                r.has_values = 1;
            }
            if (kind == 3) {
                r.in_kind = rd::u8(d, p + 6);
                r.in_param = rd::i16(d, p + 7);
                r.has_shape = 1;
            } else if (kind == 2 && p + 15 <= end) {
                r.out_kind = rd::u8(d, p + 12);
                r.out_param = rd::i16(d, p + 13);
                r.has_shape = 1;
            } else if (kind == 1 && p + 22 <= end) {
                r.out_kind = rd::u8(d, p + 12);
                r.out_param = rd::i16(d, p + 13);
                r.in_kind = rd::u8(d, p + 19);
                r.in_param = rd::i16(d, p + 20);
                r.has_shape = 1;
            }
            r.kind = kind >= 1 && kind <= 3 && cut <= length ? static_cast<std::int32_t>(kind) : 0;
        }
        records.push_back(r);
    }
}

double fade_shape(FadeTallies& tallies, const FadeRecord& r, int side, double* curvature) {
    double scratch = 0;
    double& curve = curvature ? *curvature : scratch;
    curve = 0;
    tallies.fade_error = 0;
    const double fallback = r.slope == 1 ? 7 : 0;
    if (!r.has_shape) {
        if (r.setting_flag == 1) ++tallies.fades_unmeasured;
        return fallback;
    }
    const bool out = side == FADE_OUT_SIDE;
    const std::int32_t k = out ? r.out_kind : r.in_kind;
    const std::int32_t v = out ? r.out_param : r.in_param;
    const std::int32_t g = k < 2 && v >= -8 && v <= 8 ? 0 : v;
    const int side_bit = out ? 1 : 0;
    if (k == 2) {
        if (r.slope == 3 || g < -3 || g > 3) {
            ++tallies.fades_unmeasured;
            return fallback;
        }
        if (g == -3 || g == 3) {
            tallies.fade_error = 99;
            curve = out != (g < 0) ? -1 : 1;
            return 6;
        }
        if (r.slope == 1) {
            if (g > 0) {
                ++tallies.fades_unmeasured;
                return fallback;
            }
            std::int64_t e = g == -2 ? -8000 : g == -1 ? 0 : 8000;
            if (out) e = -e;
            if (e == 0) return 7;
            return table_lookup(tallies, 8 + side_bit + (e < 0 ? 2 : 0), e, &curve);
        }
        struct Preset {
            double shape, curvature, error;
        };
        static constexpr Preset PRESETS[] = {{4, -0.79, 0.48}, {2, -0.8, 0.14}, {0, 0, 0}, {2, 0.92, 0.94}, {7, 0.97, 2.42}};
        if (g == 0) return 0;
        const Preset& pr = PRESETS[g + 2];
        curve = out ? -pr.curvature : pr.curvature;
        if (pr.error > 0.25) tallies.fade_error = pr.error;
        return pr.shape;
    }
    if (k > 2 || k < 0) {
        ++tallies.fades_unmeasured;
        return fallback;
    }
    const bool s_curve = k == 1;
    if (g != 0 && !s_curve && r.slope != 1)
        if (const auto exact = common::fade_closed_form(v, out)) {
            curve = exact->second;
            return exact->first;
        }
    if (g != 0) {
        const int table = side_bit + (v < 0 ? 2 : 0) + (s_curve ? 4 : 0) + (r.slope == 1 ? 8 : 0);
        return table_lookup(tallies, table, v, &curve);
    }
    if (r.slope != 1) {
        if (s_curve) ++tallies.fades_neutral_scurve;
        return 0;
    }
    if (!s_curve) return 7;
    if (out) {
        curve = -0.06;
        tallies.fade_error = 0.4;
        return 5;
    }
    curve = 0.31;
    tallies.fade_error = 1.52;
    return 1;
}

}  // namespace zud
