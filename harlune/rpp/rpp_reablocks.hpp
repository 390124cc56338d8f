#pragma once
// REAPER's stock effects as project text: a VST block with a byte state, the states of
// ReaEQ, ReaComp and ReaGate built byte by byte, a JS effect block and the volume JS. Each
// writer returns the block's lines; the caller places them inside an effect chain.
#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.hpp"

namespace zud {

// How the blocks are laid out: the indentation every line starts with (six spaces inside a
// track chain, eight inside take effects), the key pair offset that moves the ReaComp/ReaGate
// key pins by two channels per step, and the FXID text of a number (guid_text when unset;
// the project writer passes one that keeps every effect id of the project unique).
struct FxStyle {
    explicit FxStyle(std::string indent_ = "        ", int key_pair_offset_ = 0,
                     std::function<std::string(std::uint32_t)> fxid_text_ = {})
        : indent(std::move(indent_)), key_pair_offset(key_pair_offset_), fxid_text(std::move(fxid_text_)) {}
    std::string indent;
    int key_pair_offset;
    std::function<std::string(std::uint32_t)> fxid_text;
};

// One ReaEQ band. type: 0 low shelf, 1 high shelf, 3 low-pass, 4 high-pass, 6 notch,
// 7 band-pass, 8 band; gain in dB; bandwidth in ReaEQ's unit.
struct ReaEqBand {
    std::int32_t type = 8;
    std::uint8_t enabled = 1;
    double frequency = 1000;
    double gain = 0;
    double bandwidth = 1;
};

using ReaCompValues = std::array<float, 21>;

std::string write_vst_block(const FxStyle& style, std::string_view name, std::string_view dll, std::string_view id_text,
                            common::BytesView header, common::BytesView state, bool bypass, std::uint32_t fxid,
                            std::string_view display, std::string_view preset);
// The ReaEQ state: 40 + 33 bytes per band.
common::Bytes reaeq_state(const std::vector<ReaEqBand>& bands, double output_gain_db);
std::string write_reaeq_block(const FxStyle& style, const std::vector<ReaEqBand>& bands, bool bypass, std::uint32_t fxid,
                              std::string_view display, std::string_view preset, double output_gain_db);
// ReaGate when gate, else ReaComp; the 92-byte state holds the 21 values.
std::string write_reacomp_block(const FxStyle& style, bool gate, const ReaCompValues& values, bool bypass, std::uint32_t fxid,
                                std::string_view display, std::string_view preset);
// values: count slider values separated by blanks; the rest up to 64 are written as "-".
std::string write_js_block(const FxStyle& style, std::string_view path, std::string_view values, int count, bool bypass,
                           std::uint32_t fxid, std::string_view display, std::string_view preset);
std::string write_volume_js(const FxStyle& style, bool bypass, std::uint32_t fxid, std::string_view display,
                            std::string_view preset, double gain_db);

// The detector low-pass and high-pass values of a Dyn3 plug-in's two side-chain filter
// triples (frequency Hz, pass type, in) at first and second; a band filter adds a note.
void dyn3_detector_filters(const std::vector<float>& parameters, std::size_t first, std::size_t second, float& low_pass,
                           float& high_pass, std::set<std::string>& notes);

}  // namespace zud
