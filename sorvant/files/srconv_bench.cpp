// Rate conversion of stereo 24-bit files: a minute of 44.1 kHz to 48 kHz, as a session of that
// rate takes it, and ten minutes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "sorvant/files/srconv.hpp"

namespace {

namespace fs = std::filesystem;

std::string scratch(const std::string& name) {
    return (fs::temp_directory_path() / ("srconv_bench_" + std::to_string(::getpid()) + "_" + name)).string();
}

// Seconds of 24-bit stereo at 44.1 kHz, written once for each length.
std::string stereo_file(unsigned seconds) {
    const std::string p = scratch(std::to_string(seconds) + "s.wav");
    if (fs::exists(p)) return p;
    {
        srconv::Samples y{{}, 2};
        const std::size_t n = 44100u * seconds;
        y.data.resize(2 * n);
        for (std::size_t k = 0; k < n; ++k) {
            y.data[2 * k] = 0.5 * std::sin(static_cast<double>(k) * 0.0627);
            y.data[2 * k + 1] = 0.25 * std::sin(static_cast<double>(k) * 0.0311);
        }
        srconv::write(p, y, 44100, srconv::Kind{true, 1, 24});
    }
    static std::vector<std::string> made;
    static const struct Gone {
        ~Gone() {
            for (const auto& f : made) fs::remove(f);
        }
    } gone;
    made.push_back(p);
    return p;
}

// One conversion of state.range(0) seconds to 48 kHz per iteration, file to file; the processor
// time is every thread's.
void BM_ConvertStereo24(benchmark::State& st) {
    if (!srconv::available()) {
        st.SkipWithError("libsoxr not loaded");
        return;
    }
    const std::string in = stereo_file(static_cast<unsigned>(st.range(0))), out = scratch("out48.wav");
    for (auto _ : st) benchmark::DoNotOptimize(srconv::convert(in, out, 48000).frames);
    fs::remove(out);
}
BENCHMARK(BM_ConvertStereo24)->ArgNames({"seconds"})->Arg(60)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ConvertStereo24)->ArgNames({"seconds"})->Arg(600)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

