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

namespace {

// The account of 64 tracks of 100 items of three takes: a line of each of the 19,200 clips, and
// for each item the line that says where its takes went.
std::string takes_account() {
    std::string text;
    for (int t = 0; t < 64; ++t)
        for (int c = 0; c < 100; ++c) {
            for (int k = 0; k < 3; ++k)
                text += cfmt("     clip '%-22s at %9d, length     4800, from frame %8d of f%02d.wav\n",
                             (cfmt("t%d c%d", t, c) + (k ? cfmt(" take %d'", k + 1) : "'")).c_str(), c * 9600,
                             (c % 10) * 24000 + k * 2400, t % 16);
            text += cfmt("  track %d 'Track %d', item at %d.%d s: the item holds 3 takes; REAPER plays the active one, "
                         "take 1 't%d c%d' (f%02d.wav), and that one is on the track. take 2 't%d c%d take 2' (f%02d.wav) "
                         "on the alternate playlist 'Track %d.01', take 3 't%d c%d take 3' (f%02d.wav) on the alternate "
                         "playlist 'Track %d.02'. An alternate playlist holds the take as a clip at the item's place, "
                         "with its own start in its file, its gain and the item's fades; the item's mute and lock are "
                         "on the track's own playlist only\n",
                         t + 1, t + 1, c / 5, c % 5 * 2, t, c, t % 16, t, c, t % 16, t + 1, t, c, t % 16, t + 1);
        }
    return text;
}

// The details' folding of that account, handed to a sink that keeps only its size.
void FoldOutAccountOfTakes(benchmark::State& state) {
    const std::string text = takes_account();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<std::string_view> lines = report_text::account_lines(text);
        bytes = 0;
        report_text::fold_out(lines, [&](std::string_view piece) { bytes += piece.size(); });
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(FoldOutAccountOfTakes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
