#pragma once
// What both converters know of REAPER's stock effects and of Avid's EQ3 bell: REAPER's pin
// header, the ReaEQ state, the ReaComp/ReaGate state and the Q that an EQ3 bell plays.
#include <array>
#include <complex>
#include <cstdint>
#include <vector>

#include "common/bytes.hpp"

namespace common {

// REAPER's pin header (little-endian): id, magic, input masks, output masks, the state's
// length and two further words.
inline constexpr std::uint32_t PIN_MAGIC = 0xFEED5EEE;
Bytes pin_header(BytesView id4, std::uint32_t magic, const std::vector<std::uint64_t>& inputs,
                 const std::vector<std::uint64_t>& outputs, std::int32_t state_length, std::uint32_t word1,
                 std::uint32_t word2);
// The 60-byte header REAPER writes for ReaEQ, with the state's length set.
Bytes reaeq_header(std::int32_t state_length);

// One ReaEQ band: shape code, switched on, Hz, gain in dB, ReaEQ's width value.
struct ReaEqState {
    std::int32_t shape = 8;
    bool en = true;
    double hz = 1000;
    double db = 0;
    double bw = 1;
};
// The ReaEQ state: version 33, the bands (33 bytes each) and the 32-byte trailer with the
// global gain.
Bytes reaeq_state(const std::vector<ReaEqState>& bands, double gain_db);

// ReaComp's and ReaGate's state: the 8-byte magic, then 21 float32 values.
inline const Bytes REACOMP_MAGIC("\xef\xbe\xad\xde\x0d\xf0\xad\xde", 8);
Bytes reacomp_state(const std::array<float, 21>& values);

// The names harlune gives the ReaEQ that stands for an EQ3 7-Band or 1-Band: each EQ3 band's
// ReaEQ band followed by the bands its fit to EQ3's curve added.
inline constexpr const char* EQ3_7BAND_REAEQ = "EQ3 7-Band (ReaEQ)";
inline constexpr const char* EQ3_1BAND_REAEQ = "EQ3 1-Band (ReaEQ)";

// How near an EQ3 band's analog curve and REAPER's digital bands must come, in dB, to be taken
// as playing the same: each converter moves its bands only past it, so that a band converted
// there and back is the band it was.
inline constexpr double EQ_CURVE_GOOD_DB = 0.02;

// The cookbook Q that an EQ3 bell of stored Q q plays at a gain of db dB (at least 0.1),
// from the measured factors EQ3_QK (rows EQ3_QQ stored Qs, columns EQ3_QG gains).
inline constexpr std::array<double, 18> EQ3_QG = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
inline constexpr std::array<double, 21> EQ3_QQ = {0.1, 0.15, 0.2, 0.25, 0.3, 0.5, 1,   2,   4,   4.5, 5,
                                                  5.5, 6,    6.5, 7,    7.5, 8,   8.5, 9,   9.5, 10};
extern const double EQ3_QK[21][18];
double eq3_qeff(double db, double q);

// The RBJ cookbook biquad (b0, b1, b2, a0, a1, a2, not normalised) of a ReaEQ shape at the
// angle w, with A = 10^(dB/40) and alpha = sin(w)/(2Q): 0 low shelf, 1 high shelf, 3 low pass,
// 4 high pass, 8 band; any other shape the notch.
std::array<double, 6> rbj_biquad(int shape, double w, double A, double alpha);
// The cookbook's analog peaking band and shelves at x = f/f0: the bell of Q q, the shelves
// with r = sqrt(A)/Q.
std::complex<double> analog_bell(double x, double A, double q);
std::complex<double> analog_shelf(double x, double A, double r, bool high);

void put_le64(Bytes& out, std::uint64_t v);
void put_f64le(Bytes& out, double v);
void put_f32le(Bytes& out, float v);

}  // namespace common
