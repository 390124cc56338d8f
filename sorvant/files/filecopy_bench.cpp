// A 256 MB WAV copied as a session's audio file is, by each way the copier knows: the kernel's
// copy between files first, as the conversion does; and behind a stand-in, as the conversion
// copies a large file while it writes the session.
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
        // A header of 24-bit stereo at 48 kHz whose data chunk holds the rest.
        const std::size_t size = std::size_t(256) << 20, data = size - 44;
        auto le = [](std::string& to, std::uint32_t v, int n) {
            for (int k = 0; k < n; ++k) to += static_cast<char>(v >> (8 * k));
        };
        std::string h = "RIFF";
        le(h, static_cast<std::uint32_t>(size - 8), 4);
        h += "WAVEfmt ";
        le(h, 16, 4), le(h, 1, 2), le(h, 2, 2), le(h, 48000, 4), le(h, 288000, 4), le(h, 6, 2), le(h, 24, 2);
        h += "data";
        le(h, static_cast<std::uint32_t>(data), 4);
        std::string b(size, '\0');
        std::uint32_t x = 2463534242u;
        for (auto& c : b) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            c = static_cast<char>(x);
        }
        b.replace(0, h.size(), h);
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

void BM_CopyLargeWavBehindStandIn(benchmark::State& st) {
    const std::string& in = large_file();
    const std::string out = scratch("ahead.wav");
    for (auto _ : st) {
        auto a = filecopy::Ahead::prepare(in, out, in, 1);
        if (!a) {
            st.SkipWithError("no stand-in");
            break;
        }
        a->copy();
        st.PauseTiming();
        fs::remove(out);
        st.ResumeTiming();
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) * static_cast<std::int64_t>(fs::file_size(in)));
}
BENCHMARK(BM_CopyLargeWavBehindStandIn)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
