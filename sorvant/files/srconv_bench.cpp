// Rate conversion of a long stereo 24-bit file, and the plain copy of a large file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "sorvant/files/srconv.hpp"

namespace {

namespace fs = std::filesystem;

std::string scratch(const std::string& name) {
    return (fs::temp_directory_path() / ("srconv_bench_" + std::to_string(::getpid()) + "_" + name)).string();
}

// Ten minutes of 24-bit stereo at 44.1 kHz, written once.
const std::string& long_file() {
    static const std::string path = [] {
        const std::string p = scratch("long.wav");
        srconv::Samples y{{}, 2};
        const std::size_t n = 44100u * 600u;
        y.data.resize(2 * n);
        for (std::size_t k = 0; k < n; ++k) {
            y.data[2 * k] = 0.5 * std::sin(static_cast<double>(k) * 0.0627);
            y.data[2 * k + 1] = 0.25 * std::sin(static_cast<double>(k) * 0.0311);
        }
        srconv::write(p, y, 44100, srconv::Kind{true, 1, 24});
        return p;
    }();
    static const struct Gone {
        ~Gone() { fs::remove(path); }
    } gone;
    return path;
}

void BM_Convert10MinStereo24(benchmark::State& st) {
    if (!srconv::available()) {
        st.SkipWithError("libsoxr not loaded");
        return;
    }
    const std::string out = scratch("long48.wav");
    for (auto _ : st) benchmark::DoNotOptimize(srconv::convert(long_file(), out, 48000).frames);
    fs::remove(out);
}
BENCHMARK(BM_Convert10MinStereo24)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

