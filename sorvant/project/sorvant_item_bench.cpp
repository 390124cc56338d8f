#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "common/text.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"

namespace {

using common::cfmt;

// 100 tracks of 100 items each over ten generated files: plain, faded, gained, looped and
// stretched items, so that every stage of the item reader runs; one file a track.
std::string hundred_by_hundred() {
    std::string s;
    for (int t = 0; t < 100; ++t) {
        s += cfmt("  <TRACK\n    NAME \"Track %d\"\n", t);
        for (int i = 0; i < 100; ++i) {
            s += cfmt("    <ITEM\n      POSITION %d.5\n      LENGTH 0.75\n      NAME \"take %d\"\n", i, i);
            if (i % 4 == 1) s += "      FADEIN 1 0.01 0 0 0 0\n      FADEOUT 1 0.2 0 0 0 0.5\n";
            if (i % 4 == 2) s += "      VOLPAN 0.5 0 1 -1\n";
            if (i % 10 == 3) s += "      LOOP 1\n      SOFFS 0.5\n";
            if (i % 10 == 7) s += "      PLAYRATE 1.25 1 0 -1 0 0.0025\n";
            s += cfmt("      <SOURCE WAVE\n        FILE \"Audio/f%d.wav\"\n      >\n    >\n", t % 10);
        }
        s += "  >\n";
    }
    return s;
}

void BM_ReadHundredTracksOfHundredItems(benchmark::State& state) {
    sorvant_testing::started();
    sorvant_testing::TempDir d;
    for (int f = 0; f < 10; ++f)
        sorvant_testing::put(d / cfmt("Audio/f%d.wav", f), item_testing::wav(f % 2 + 1, 48000, 24, 48000));
    const std::string text = reader_testing::rpp(hundred_by_hundred());
    sorvant_testing::put(d / "song.rpp", text);
    sorvant::NodePtr root = sorvant::parse_rpp(text);
    std::size_t clips = 0;
    for (auto _ : state) {
        auto plan = std::make_shared<sorvant::Plan>(d / "song.rpp", *root, 48000);
        clips = 0;
        for (const auto& tr : plan->tracks) clips += tr.items.size();
        benchmark::DoNotOptimize(plan);
    }
    state.counters["clips"] = static_cast<double>(clips);
}
BENCHMARK(BM_ReadHundredTracksOfHundredItems)->Unit(benchmark::kMillisecond);

}  // namespace
