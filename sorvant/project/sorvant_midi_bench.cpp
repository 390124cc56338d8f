#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "sorvant/project/sorvant.hpp"
#include "sorvant/testing/midi_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"

namespace {

// The planner on a project of 100 MIDI tracks of 50 clips each (eight notes and sixteen
// controller events a clip, every fourth clip over the one before it), from the parsed text.
void BM_PlanHundredMidiTracksOfFiftyClips(benchmark::State& state) {
    sorvant_testing::started();
    const std::string text = reader_testing::rpp("  TEMPO 120 4 4\n" + midi_testing::many(100, 50));
    sorvant::NodePtr root = sorvant::parse_rpp(text);
    sorvant::PlanArgs a;
    a.midi = true;
    std::size_t clips = 0;
    for (auto _ : state) {
        sorvant::Plan p("/tmp/midi-bench.rpp", *root, 48000, a);
        clips = 0;
        for (const auto& m : p.midi_tracks) clips += m.clips.size();
        benchmark::DoNotOptimize(clips);
    }
    state.counters["clips"] = static_cast<double>(clips);
}
BENCHMARK(BM_PlanHundredMidiTracksOfFiftyClips)->Unit(benchmark::kMillisecond);

// The same with the project text parsed as well.
void BM_ParseAndPlanHundredMidiTracks(benchmark::State& state) {
    sorvant_testing::started();
    const std::string text = reader_testing::rpp("  TEMPO 120 4 4\n" + midi_testing::many(100, 50));
    sorvant::PlanArgs a;
    a.midi = true;
    for (auto _ : state) {
        sorvant::NodePtr root = sorvant::parse_rpp(text);
        sorvant::Plan p("/tmp/midi-bench.rpp", *root, 48000, a);
        benchmark::DoNotOptimize(p.midi_tracks.size());
    }
}
BENCHMARK(BM_ParseAndPlanHundredMidiTracks)->Unit(benchmark::kMillisecond);

}  // namespace
