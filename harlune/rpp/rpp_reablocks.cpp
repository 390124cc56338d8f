/*
 * Builds the text of REAPER effect blocks and returns each as a string. The ReaEQ, ReaComp and
 * ReaGate writers turn their values into state and header bytes and pass them to write_vst_block,
 * while the volume effect goes through write_js_block. Both of those finish with the same tail
 * lines, and the FxStyle passed down sets indentation and effect ids. dyn3_detector_filters writes
 * no text: it only converts plug-in parameters into detector values.
 */
#include "harlune/rpp/rpp_reablocks.hpp"

#include <algorithm>
#include <cmath>

#include "common/reafx.hpp"
#include "common/text.hpp"
#include "harlune/rpp/rpp_text.hpp"

namespace zud {

namespace {

void line(std::string& out, const FxStyle& style, std::string_view text) {
    out += style.indent;
    out += text;
    out += '\n';
}

// The PRESETNAME, FLOATPOS, FXID and WAK lines that close every block.
void block_tail(std::string& out, const FxStyle& style, std::uint32_t fxid, std::string_view preset) {
    if (!preset.empty()) {
        std::string p = "PRESETNAME \"";
        p += preset;
        p += '"';
        line(out, style, p);
    }
    line(out, style, "FLOATPOS 0 0 0 0");
    line(out, style, "FXID " + (style.fxid_text ? style.fxid_text(fxid) : guid_text(fxid)));
    line(out, style, "WAK 0 0");
}

}  // namespace

std::string write_vst_block(const FxStyle& style, std::string_view name, std::string_view dll, std::string_view id_text,
                            common::BytesView header, common::BytesView state, bool bypass, std::uint32_t fxid,
                            std::string_view display, std::string_view preset) {
    std::string out;
    line(out, style, bypass ? "BYPASS 1 0 0" : "BYPASS 0 0 0");
    std::string head = "<VST \"";
    head.append(name).append("\" ").append(dll).append(" 0 \"").append(display).append("\" ").append(id_text).append(" \"\"");
    line(out, style, head);
    const std::string inner = style.indent + "  ";
    out += inner + base64_encode(header) + '\n';
    const std::string b64 = base64_encode(state);
    // A line holds 128 base64 characters, which is 96 bytes. As 128 is a multiple of four, no
    // group of characters is split across lines. A five-band ReaEQ state of 205 bytes encodes to
    // 276 characters and fills lines of 128, 128 and 20; an empty state adds no line.
    for (std::size_t k = 0; k < b64.size(); k += 128) out += inner + b64.substr(k, 128) + '\n';
    out += inner + "AAAQAAAA\n";
    line(out, style, ">");
    block_tail(out, style, fxid, preset);
    return out;
}

common::Bytes reaeq_state(const std::vector<ReaEqBand>& bands, double output_gain_db) {
    std::vector<common::ReaEqState> state;
    state.reserve(bands.size());
    for (const ReaEqBand& b : bands) state.push_back({b.type, b.enabled != 0, b.frequency, b.gain, b.bandwidth});
    return common::reaeq_state(state, output_gain_db);
}

std::string write_reaeq_block(const FxStyle& style, const std::vector<ReaEqBand>& bands, bool bypass, std::uint32_t fxid,
                              std::string_view display, std::string_view preset, double output_gain_db) {
    // The state is built first because the header carries its size. The same order holds for
    // ReaComp and ReaGate.
    const common::Bytes state = reaeq_state(bands, output_gain_db);
    const common::Bytes h = common::reaeq_header(static_cast<std::int32_t>(state.size()));
    return write_vst_block(style, "VST: ReaEQ (Cockos)", "reaeq.dll", "1919247729<56535472656571726561657100000000>", h, state,
                           bypass, fxid, display, preset);
}

std::string write_reacomp_block(const FxStyle& style, bool gate, const ReaCompValues& values, bool bypass, std::uint32_t fxid,
                                std::string_view display, std::string_view preset) {
    const common::Bytes state = common::reacomp_state(values);
    // Each key pair step moves the two key pins up by two bits: offset 0 gives masks 4 and 8,
    // offset 1 gives 16 and 32. The main input pins 1 and 2 stay put. The remainder keeps the
    // shift below 32, since shifting a 32-bit value by its full width is undefined.
    const unsigned shift = static_cast<unsigned>(2 * style.key_pair_offset) % 32;
    const common::Bytes h = common::pin_header(gate ? "tger" : "mcer", common::PIN_MAGIC + 1, {1, 2, static_cast<std::uint32_t>(4u << shift), static_cast<std::uint32_t>(8u << shift)},
                                               {1, 2}, static_cast<std::int32_t>(state.size()), 0, 0x00100000);
    if (gate)
        return write_vst_block(style, "VST: ReaGate (Cockos)", "reagate.dll", "1919248244<56535472656774726561676174650000>", h,
                               state, bypass, fxid, display, preset);
    return write_vst_block(style, "VST: ReaComp (Cockos)", "reacomp.dll", "1919247213<5653547265636D726561636F6D700000>", h,
                           state, bypass, fxid, display, preset);
}

std::string write_js_block(const FxStyle& style, std::string_view path, std::string_view values, int count, bool bypass,
                           std::uint32_t fxid, std::string_view display, std::string_view preset) {
    std::string out;
    line(out, style, bypass ? "BYPASS 1 0 0" : "BYPASS 0 0 0");
    std::string head = "<JS ";
    head.append(path).append(" \"").append(display).append("\"");
    line(out, style, head);
    std::string sliders(values);
    // `count` has to match the number of values in the text, because the values are not counted
    // here. Two values get 62 dashes, which makes 64 slots; a negative count is treated as 0.
    for (int k = std::max(count, 0); k < 64; ++k) sliders += " -";
    out += style.indent + "  " + sliders + '\n';
    line(out, style, ">");
    block_tail(out, style, fxid, preset);
    return out;
}

std::string write_volume_js(const FxStyle& style, bool bypass, std::uint32_t fxid, std::string_view display,
                            std::string_view preset, double gain_db) {
    // Rescales the gain so that a doubling of amplitude, 6.0206 dB, becomes exactly 6. A gain of
    // -6.0206 dB is therefore written as "-6.000000 150".
    std::string values = common::cfmt("%.6f 150", gain_db * 6 / 6.020599913279624);
    if (values.size() > 47) values.resize(47);
    return write_js_block(style, "utility/volume", values, 2, bypass, fxid, display, preset);
}

void dyn3_detector_filters(const std::vector<float>& p, std::size_t first, std::size_t second, float& low_pass,
                           float& high_pass, std::set<std::string>& notes) {
    // These are the values for no filtering, and they stay in force when a filter is switched out
    // or is a band filter.
    low_pass = 1.0f;
    high_pass = 0.0f;
    // An index past the end reads as 0, so a short parameter list leaves its filters switched out.
    auto at = [&](std::size_t i) { return i < p.size() ? p[i] : 0.0f; };
    static const char* band_note =
        "Dyn3 side-chain band filter not carried (REAPER's detector filters are high and low pass only)";
    if (at(first + 2) >= 0.5f) {
        if (at(first + 1) >= 0.5f)
            low_pass = std::min(1.0f, at(first) / 20000.0f);
        else
            notes.insert(band_note);
    }
    if (at(second + 2) >= 0.5f) {
        // The second triple only ever sets the high pass, so 100 Hz gives 0.005. If both triples
        // are band filters, the set still keeps the note just once.
        if (at(second + 1) >= 0.5f)
            high_pass = at(second) / 20000.0f;
        else
            notes.insert(band_note);
    }
}

}  // namespace zud
