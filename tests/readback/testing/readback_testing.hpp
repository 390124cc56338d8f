#pragma once
// What the read-back tests share: running a converter as a program, a folder of their own, and
// the blocks of REAPER's stock plug-ins.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/bytes.hpp"
#include "common/digest.hpp"
#include "common/reafx.hpp"
#include "common/testing/child_testing.hpp"
#include "common/testing/wav_testing.hpp"

namespace readback {

using Ran = child_testing::Output;

// The head of a 24-bit PCM WAV file of the frames, up to its data chunk's size.
inline std::string wav24_head(int rate, std::int64_t frames, int channels) {
    return wav_testing::pcm_head(channels, rate, 24, frames);
}

// The program run with the arguments, its output kept.
inline Ran run(const std::filesystem::path& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return child_testing::output(argv);
}

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string t = (std::filesystem::temp_directory_path() / "readback-XXXXXX").string();
        path = ::mkdtemp(t.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

// A REAPER stock plug-in block: its BYPASS line, then its pin header and saved state, each a
// base64 line.
inline std::string stock_block(const std::string& label, const std::string& file, const common::Bytes& header,
                               const common::Bytes& state) {
    return "      BYPASS 0 0 0\n      <VST \"" + label + "\" " + file + " 0 \"\" 0<00> \"\"\n        " +
           common::base64_encode(header) + "\n        " + common::base64_encode(state) + "\n        AAAQAAAA\n      >\n";
}

// A ReaEQ block of the bands.
inline std::string reaeq_block(const std::vector<common::ReaEqState>& bands) {
    const common::Bytes eq = common::reaeq_state(bands, 0.0);
    return stock_block("VST: ReaEQ (Cockos)", "reaeq.dll", common::reaeq_header(static_cast<std::int32_t>(eq.size())), eq);
}

// A ReaEQ block of bells at the frequencies (gain 8 on REAPER's scale, bandwidth 1).
inline std::string reaeq_block(const std::vector<double>& freqs) {
    std::vector<common::ReaEqState> bells;
    for (double hz : freqs) bells.push_back({8, true, hz, 3.0, 1.0});
    return reaeq_block(bells);
}

// A ReaComp block at its defaults; keyed, its detector reads its key pins (channels 3/4).
inline std::string reacomp_block(bool keyed = false) {
    std::array<float, 21> comp{};
    comp[0] = 1, comp[1] = 0.0303f, comp[2] = 0.006f, comp[3] = 0.02f, comp[6] = 1, comp[11] = 1, comp[13] = 0.05f,
    comp[17] = 0.25f;
    if (keyed) comp[8] = 2.0f / 1084;
    const common::Bytes cs = common::reacomp_state(comp);
    return stock_block("VST: ReaComp (Cockos)", "reacomp.dll",
                       common::pin_header("mcer", common::PIN_MAGIC + 1, {1, 2, 4, 8}, {1, 2},
                                          static_cast<std::int32_t>(cs.size()), 0, 0x00100000),
                       cs);
}

// The pin header of a ReaComp as REAPER 5 and 6 save it, before its 84 bytes.
inline common::Bytes reacomp_v6_header() { return common::pin_header("mcer", common::PIN_MAGIC + 1, {1, 2}, {1, 2}, 84, 0, 0x00100000); }

// A ReaComp as REAPER 5 and 6 save it: the magic and 19 values (84 bytes), its threshold at
// that amplitude and the rest at its defaults.
inline std::string reacomp_v6_block(float threshold = 1) {
    const std::array<float, 19> values = {threshold, 0.0303f, 0.006f, 0.02f, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.05f, 0, 0, 0, 0.25f, 0};
    common::Bytes state("\xef\xbe\xad\xde\x0d\xf0\xad\xde", 8);
    for (float v : values) common::put_f32le(state, v);
    return stock_block("VST: ReaComp (Cockos)", "reacomp.dll", reacomp_v6_header(), state);
}

}  // namespace readback
