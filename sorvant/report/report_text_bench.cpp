#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/text.hpp"
#include "sorvant/report/report.hpp"
#include "sorvant/report/report_text.hpp"

namespace {

using common::cfmt;

// The lines of an account of 64 tracks of 100 clips with a fade on every clip: per track the
// fade step's line naming its 200 fades, and a line of each clip, one name in ten not ASCII.
std::vector<std::string> account_lines() {
    std::vector<std::string> lines;
    for (int t = 0; t < 64; ++t) {
        std::string step = cfmt("  step %d  addfades \"Track %d\" 200 fade(s):", t + 1, t + 1);
        for (int c = 0; c < 100; ++c)
            step += cfmt(" in@%d+480:eg,0.0,0.0 out@%d-960:eg,0.0,0.0", c * 9600, c * 9600 + 4800);
        lines.push_back(std::move(step));
        for (int c = 0; c < 100; ++c)
            lines.push_back(cfmt("    clip \"t%d c%d%s\" at %d, %d samples, fade in 480, fade out 960", t, c,
                                 c % 10 == 0 ? " \xc3\xa9t\xc3\xa9" : "", c * 9600, 4800));
    }
    return lines;
}

void FoldAccountOfFades(benchmark::State& state) {
    const std::vector<std::string> lines = account_lines();
    for (auto _ : state) benchmark::DoNotOptimize(report_text::fold_lines(lines).size());
}
BENCHMARK(FoldAccountOfFades)->Unit(benchmark::kMillisecond);

void ShowAccountOfFades(benchmark::State& state) {
    const std::vector<std::string> lines = account_lines();
    for (auto _ : state) {
        std::size_t n = 0;
        for (const auto& l : lines) n += report::shown(l).size();
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(ShowAccountOfFades)->Unit(benchmark::kMillisecond);

}  // namespace
