// Rate conversion of stereo 24-bit files from 44.1 kHz to 48 kHz, as a session of that rate
// takes them: a minute, ten minutes and an hour, with the peak memory each conversion adds.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "sorvant/files/srconv.hpp"

namespace {

namespace fs = std::filesystem;

std::string scratch(const std::string& name) {
    return (fs::temp_directory_path() / ("srconv_bench_" + std::to_string(::getpid()) + "_" + name)).string();
}

// Seconds (whole minutes) of 24-bit stereo at 44.1 kHz, the same minute again and again,
// written a minute at a time, once for each length.
std::string stereo_file(unsigned seconds) {
    const std::string p = scratch(std::to_string(seconds) + "s.wav");
    if (fs::exists(p)) return p;
    {
        const std::size_t n = 44100u * 60;
        srconv::Samples y{std::vector<double>(2 * n), 2};
        for (std::size_t k = 0; k < n; ++k) {
            y.data[2 * k] = 0.5 * std::sin(static_cast<double>(k) * 0.0627);
            y.data[2 * k + 1] = 0.25 * std::sin(static_cast<double>(k) * 0.0311);
        }
        const std::string minute = scratch("minute.wav");
        srconv::write(minute, y, 44100, srconv::Kind{true, 1, 24});
        const common::Bytes one = common::read_file(minute);
        fs::remove(minute);
        const unsigned minutes = seconds / 60;
        const std::uint64_t data = (one.size() - 44) * minutes;
        common::Bytes head = one.substr(0, 44);
        auto le32 = [&](std::size_t at, std::uint64_t v) {
            for (int k = 0; k < 4; ++k) head[at + k] = static_cast<char>((v >> (8 * k)) & 0xff);
        };
        le32(4, 36 + data);
        le32(40, data);
        std::FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(head.data(), 1, head.size(), f);
        for (unsigned m = 0; m < minutes; ++m) std::fwrite(one.data() + 44, 1, one.size() - 44, f);
        std::fclose(f);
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

// A figure of this process's /proc/self/status, in kilobytes.
long status_kb(const std::string& key) {
    const std::string t = common::read_file("/proc/self/status");
    const std::size_t at = t.find(key + ":");
    return at == std::string::npos ? -1 : std::atol(t.c_str() + at + key.size() + 1);
}

// One conversion of state.range(0) seconds to 48 kHz per iteration, file to file; the processor
// time is every thread's; "peak_MB" is the most memory the conversion held above what the
// process held before it.
void BM_ConvertStereo24(benchmark::State& st) {
    if (!srconv::available()) {
        st.SkipWithError("libsoxr not loaded");
        return;
    }
    const std::string in = stereo_file(static_cast<unsigned>(st.range(0))), out = scratch("out48.wav");
    long peak = 0;
    for (auto _ : st) {
        st.PauseTiming();
        ::malloc_trim(0);  // freed memory goes back, so that what the conversion takes shows
        // The peak set back to what is held now.
        if (const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC); fd >= 0) {
            (void)!::write(fd, "5", 1);
            ::close(fd);
        }
        const long before = status_kb("VmRSS");
        st.ResumeTiming();
        benchmark::DoNotOptimize(srconv::convert(in, out, 48000).frames);
        st.PauseTiming();
        peak = std::max(peak, status_kb("VmHWM") - before);
        st.ResumeTiming();
    }
    st.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
    fs::remove(out);
}
BENCHMARK(BM_ConvertStereo24)->ArgNames({"seconds"})->Arg(60)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ConvertStereo24)->ArgNames({"seconds"})->Arg(600)->Arg(3600)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
