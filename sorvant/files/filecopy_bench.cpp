// A 256 MB WAV copied as a session's audio file is, by each way the copier knows: the kernel's
// copy between files first, as the conversion does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/files.hpp"
#include "sorvant/files/filecopy.hpp"

namespace {

namespace fs = std::filesystem;

std::string scratch(const std::string& name) {
    return (fs::temp_directory_path() / ("filecopy_bench_" + std::to_string(::getpid()) + "_" + name)).string();
}

const std::string& large_file() {
    static const std::string path = [] {
        const std::string p = scratch("large.wav");
        std::string b(std::size_t(256) << 20, '\0');
        std::uint32_t x = 2463534242u;
        for (auto& c : b) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            c = static_cast<char>(x);
        }
        common::write_file(p, b);
        return p;
    }();
    static const struct Gone {
        ~Gone() { fs::remove(path); }
    } gone;
    return path;
}

void BM_CopyLargeWav(benchmark::State& st) {
    const auto way = static_cast<filecopy::Way>(st.range(0));
    const std::string& in = large_file();
    const std::string out = scratch("copy.wav");
    for (auto _ : st) {
        filecopy::copy(in, out, in, way);
        st.PauseTiming();
        fs::remove(out);
        st.ResumeTiming();
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) * static_cast<std::int64_t>(fs::file_size(in)));
}
BENCHMARK(BM_CopyLargeWav)
    ->ArgNames({"way"})
    ->Arg(static_cast<int>(filecopy::Way::range))
    ->Arg(static_cast<int>(filecopy::Way::sendfile))
    ->Arg(static_cast<int>(filecopy::Way::loop))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
