/*
 * Times how long the reader and the planner together take on a project whose one item has a very
 * long name, so that a cost growing faster than the name's length shows as more than a tenfold
 * step between the two arguments.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "sorvant/project/sorvant.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"

namespace {

// One item whose name is state.range(0) MiB long, read and planned.
void BM_ReadAndPlanALongItemName(benchmark::State& state) {
    sorvant_testing::started();
    sorvant_testing::TempDir d;
    sorvant_testing::put(d / "Audio/f.wav", item_testing::wav(1, 48000, 24, 48000));
    // The shift by 20 turns the argument into bytes: 1 gives 1,048,576 letters, 10 gives
    // 10,485,760.
    const std::string name(static_cast<std::size_t>(state.range(0)) << 20, 'n');
    const std::string text = reader_testing::rpp("  <TRACK\n    NAME t\n" +
                                                 item_testing::item_block("      POSITION 0\n      LENGTH 1\n      NAME \"" + name +
                                                                          "\"\n" + item_testing::source("Audio/f.wav")) +
                                                 "  >\n");
    sorvant_testing::put(d / "song.rpp", text);
    for (auto _ : state) {
        sorvant::NodePtr root = sorvant::parse_rpp(text);
        auto plan = std::make_shared<sorvant::Plan>(d / "song.rpp", *root, 48000);
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BM_ReadAndPlanALongItemName)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
