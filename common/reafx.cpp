#include "common/reafx.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace common {

void put_le64(Bytes& out, std::uint64_t v) {
    put_le32(out, static_cast<std::uint32_t>(v));
    put_le32(out, static_cast<std::uint32_t>(v >> 32));
}

void put_f64le(Bytes& out, double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    put_le64(out, u);
}

void put_f32le(Bytes& out, float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    put_le32(out, u);
}

Bytes pin_header(BytesView id4, std::uint32_t magic, const std::vector<std::uint64_t>& inputs,
                 const std::vector<std::uint64_t>& outputs, std::int32_t state_length, std::uint32_t word1,
                 std::uint32_t word2) {
    Bytes h(id4);
    put_le32(h, magic);
    put_le32(h, static_cast<std::uint32_t>(inputs.size()));
    for (std::uint64_t m : inputs) put_le64(h, m);
    put_le32(h, static_cast<std::uint32_t>(outputs.size()));
    for (std::uint64_t m : outputs) put_le64(h, m);
    put_le32(h, static_cast<std::uint32_t>(state_length));
    put_le32(h, word1);
    put_le32(h, word2);
    return h;
}

Bytes reaeq_header(std::int32_t state_length) {
    return pin_header("qeer", PIN_MAGIC, {1, 2}, {1, 2}, state_length, 1, 0x00100000);
}

Bytes reaeq_state(const std::vector<ReaEqState>& bands, double gain_db) {
    Bytes s;
    s.reserve(40 + 33 * bands.size());
    put_le32(s, 33);
    put_le32(s, static_cast<std::uint32_t>(bands.size()));
    for (const ReaEqState& b : bands) {
        put_le32(s, static_cast<std::uint32_t>(b.shape));
        put_le32(s, b.en ? 1 : 0);
        put_f64le(s, b.hz);
        put_f64le(s, std::pow(10.0, b.db / 20.0));
        put_f64le(s, b.bw);
        s += '\x01';
    }
    put_le32(s, 1);
    put_le32(s, 1);
    put_f64le(s, std::pow(10.0, gain_db / 20.0));
    s.append(12, '\0');
    s.append("\x02\x00\x01\x00", 4);
    return s;
}

Bytes reacomp_state(const std::array<float, 21>& values) {
    Bytes s = REACOMP_MAGIC;
    for (float v : values) put_f32le(s, v);
    return s;
}

const double EQ3_QK[21][18] = {
    {0.98847, 0.99869, 0.98800, 0.99875, 0.99217, 0.99883, 0.99404, 0.99877, 0.99506, 0.99879, 0.99554, 0.99877, 0.99582,
     0.99872, 0.99601, 0.99873, 0.99617, 0.99870},
    {0.98224, 0.98619, 0.97793, 0.98579, 0.98051, 0.98533, 0.81478, 0.66613, 0.66337, 0.66586, 0.66369, 0.66585, 0.66388,
     0.66581, 0.66400, 0.66582, 0.66411, 0.66580},
    {0.99235, 0.99216, 0.98567, 0.99194, 0.98764, 0.99174, 0.81252, 0.66011, 0.61686, 0.58139, 0.53756, 0.50172, 0.49791,
     0.49936, 0.49800, 0.49936, 0.49808, 0.49935},
    {0.98680, 0.98451, 0.97876, 0.98397, 0.98008, 0.98350, 0.81804, 0.65233, 0.61565, 0.58565, 0.54437, 0.49316, 0.45833,
     0.42955, 0.40695, 0.39949, 0.39847, 0.39948},
    {0.98515, 0.98050, 0.97574, 0.98025, 0.97680, 0.97993, 0.81720, 0.66128, 0.62468, 0.58329, 0.53448, 0.49458, 0.46663,
     0.43055, 0.40098, 0.37639, 0.35756, 0.34193},
    {0.99937, 0.98993, 0.98650, 0.98981, 0.98711, 0.98960, 0.81431, 0.65219, 0.61406, 0.58234, 0.54406, 0.49459, 0.45774,
     0.42729, 0.40418, 0.38423, 0.35846, 0.33695},
    {1.01424, 1.00057, 0.99759, 0.99993, 0.99788, 0.99991, 0.81130, 0.65435, 0.61386, 0.58001, 0.54022, 0.49834, 0.45870,
     0.42613, 0.40202, 0.38180, 0.36162, 0.33809},
    {1.00860, 0.99104, 0.98903, 0.99101, 0.98914, 0.99159, 0.81026, 0.65842, 0.61487, 0.57902, 0.53703, 0.50214, 0.46119,
     0.42600, 0.40051, 0.37911, 0.36300, 0.34051},
    {1.00239, 0.98364, 0.98305, 0.98363, 0.98189, 0.98361, 0.81134, 0.66602, 0.61813, 0.57928, 0.53434, 0.49775, 0.46488,
     0.42690, 0.39949, 0.37678, 0.35991, 0.34418},
    {0.99318, 0.97513, 0.97199, 0.97363, 0.97189, 0.97454, 0.83056, 0.65195, 0.62128, 0.59349, 0.53569, 0.48987, 0.45991,
     0.43510, 0.40494, 0.37585, 0.35507, 0.33753},
    {1.00741, 0.98995, 0.98660, 0.98827, 0.98655, 0.98825, 0.81330, 0.65089, 0.61289, 0.58183, 0.54472, 0.49369, 0.45693,
     0.42660, 0.40419, 0.38453, 0.35824, 0.33638},
    {1.00484, 0.98558, 0.98389, 0.98562, 0.98474, 0.98559, 0.82900, 0.69435, 0.66255, 0.62314, 0.57760, 0.53990, 0.51361,
     0.49204, 0.46368, 0.43647, 0.41696, 0.39977},
    {0.99426, 0.97449, 0.97272, 0.97553, 0.97264, 0.97430, 0.86507, 0.71490, 0.68629, 0.66311, 0.63302, 0.59608, 0.56361,
     0.53592, 0.51435, 0.49610, 0.48108, 0.46888},
    {0.99570, 0.97734, 0.97522, 0.97676, 0.97417, 0.97587, 0.86375, 0.75725, 0.72598, 0.69816, 0.66463, 0.63681, 0.61534,
     0.59774, 0.58285, 0.56830, 0.54901, 0.53262},
    {1.01046, 0.99042, 0.98964, 0.99129, 0.98875, 0.99133, 0.87492, 0.78597, 0.76798, 0.75191, 0.72390, 0.69109, 0.66683,
     0.64624, 0.62846, 0.61483, 0.60191, 0.59259},
    {1.00929, 0.98956, 0.98790, 0.98958, 0.98779, 0.98950, 0.90198, 0.81226, 0.79232, 0.77666, 0.75568, 0.73734, 0.72337,
     0.71170, 0.70084, 0.69239, 0.67870, 0.66625},
    {0.99810, 0.97813, 0.97641, 0.97814, 0.97646, 0.97816, 0.92388, 0.85681, 0.83674, 0.82094, 0.79976, 0.78082, 0.76595,
     0.75411, 0.74321, 0.73514, 0.72577, 0.71981},
    {0.99370, 0.97361, 0.97297, 0.97363, 0.97342, 0.97350, 0.92667, 0.88692, 0.87687, 0.86994, 0.85823, 0.85036, 0.83806,
     0.82624, 0.81393, 0.80563, 0.79654, 0.79052},
    {0.99582, 0.97566, 0.97398, 0.97684, 0.97502, 0.97554, 0.94074, 0.90994, 0.90076, 0.89650, 0.88651, 0.87949, 0.87229,
     0.86893, 0.86226, 0.86023, 0.85537, 0.85277},
    {1.00396, 0.98422, 0.98256, 0.98423, 0.98258, 0.98528, 0.96275, 0.94678, 0.93972, 0.93725, 0.93149, 0.92728, 0.92310,
     0.92106, 0.91643, 0.91469, 0.91195, 0.91048},
    {1.01993, 0.99998, 0.99820, 1.00175, 0.99827, 0.99996, 0.99914, 0.99997, 0.99906, 0.99997, 0.99830, 1.00080, 0.99919,
     1.00058, 0.99825, 1.00080, 0.99829, 0.99992},
};

double eq3_qeff(double db, double q) {
    double g = std::fabs(db);
    q = std::min(std::max(q, EQ3_QQ[0]), EQ3_QQ[20]);
    constexpr std::size_t ng = EQ3_QG.size(), nq = EQ3_QQ.size();
    std::size_t i = 0;
    if (g >= EQ3_QG[ng - 1]) {
        i = ng - 2;
        g = EQ3_QG[ng - 1];
    } else {
        while (i < ng - 2 && EQ3_QG[i + 1] <= g) ++i;
    }
    std::size_t j = 0;
    while (j < nq - 2 && EQ3_QQ[j + 1] <= q) ++j;
    const double b = (std::log(q) - std::log(EQ3_QQ[j])) / (std::log(EQ3_QQ[j + 1]) - std::log(EQ3_QQ[j]));
    double k;
    if (g <= EQ3_QG[0]) {
        const double k0 = (1 - b) * EQ3_QK[j][0] + b * EQ3_QK[j + 1][0];
        k = 1.0 + (k0 - 1.0) * (g / EQ3_QG[0]);
    } else {
        const double a = (g - EQ3_QG[i]) / (EQ3_QG[i + 1] - EQ3_QG[i]);
        k = (1 - a) * (1 - b) * EQ3_QK[j][i] + a * (1 - b) * EQ3_QK[j][i + 1] + (1 - a) * b * EQ3_QK[j + 1][i] +
            a * b * EQ3_QK[j + 1][i + 1];
    }
    return std::max(q * k, 0.1);
}

std::array<double, 6> rbj_biquad(int shape, double w, double A, double alpha) {
    const double c = std::cos(w);
    switch (shape) {
        case 0: {
            const double s2 = 2 * std::sqrt(A) * alpha;
            return {A * ((A + 1) - (A - 1) * c + s2), 2 * A * ((A - 1) - (A + 1) * c), A * ((A + 1) - (A - 1) * c - s2),
                    (A + 1) + (A - 1) * c + s2,       -2 * ((A - 1) + (A + 1) * c),    (A + 1) + (A - 1) * c - s2};
        }
        case 1: {
            const double s2 = 2 * std::sqrt(A) * alpha;
            return {A * ((A + 1) + (A - 1) * c + s2), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - s2),
                    (A + 1) - (A - 1) * c + s2,       2 * ((A - 1) - (A + 1) * c),      (A + 1) - (A - 1) * c - s2};
        }
        case 3: return {(1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha};
        case 4: return {(1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha};
        case 8: return {1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A};
        default: return {1.0, -2 * c, 1.0, 1 + alpha, -2 * c, 1 - alpha};
    }
}

std::complex<double> analog_bell(double x, double A, double q) {
    const std::complex<double> j(0, 1);
    return ((1 - x * x) + j * ((x * A) / q)) / ((1 - x * x) + j * (x / (q * A)));
}

std::complex<double> analog_shelf(double x, double A, double r, bool high) {
    const std::complex<double> s(0, x), s2 = s * s;
    if (high) return A * (A * s2 + r * s + 1.0) / (s2 + r * s + A);
    return A * (s2 + r * s + A) / (A * s2 + r * s + 1.0);
}

}  // namespace common
