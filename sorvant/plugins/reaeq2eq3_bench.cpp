// A 7-band ReaEQ planned as EQ3 7-Band inserts: a high pass, two shelves, three bells and a
// low pass, each fitted to REAPER's curve (the passes twice).
#include <benchmark/benchmark.h>

#include <vector>

#include "sorvant/plugins/reaeq2eq3.hpp"

namespace {

void BM_PlanSevenBands(benchmark::State& state) {
    const std::vector<reaeq2eq3::Band> bands = {{4, true, 60, 0, 1.2},   {0, true, 120, 3, 1},   {8, true, 400, -4, 1.5},
                                                {8, true, 1500, 2.5, 0.8}, {8, true, 5000, 6, 2}, {1, true, 9000, -3, 1},
                                                {3, true, 16000, 0, 1}};
    for (auto _ : state) benchmark::DoNotOptimize(reaeq2eq3::plan(bands, 1.5, 48000));
}
BENCHMARK(BM_PlanSevenBands)->Unit(benchmark::kMillisecond);

}  // namespace
