#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/exe_folder.hpp"
#include "common/files.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/writers/tracks/addtracks.hpp"

namespace {

const common::Bytes& empty48() {
    static const common::Bytes raw = common::read_file(common::exe_folder() + "/sorvant_empty_48k24.zud");
    return raw;
}

// N empty tracks, mono and stereo mixed.
std::vector<addtracks::Spec> specs_of(int n) {
    std::vector<addtracks::Spec> specs;
    for (int i = 1; i <= n; ++i) specs.push_back({"Track " + std::to_string(i), i % 3 == 0 ? 2 : 1});
    return specs;
}

// 64 empty tracks into the 48 kHz session beside the program, each parsed from the bytes the one
// before wrote.
void AddSixtyFourTracks(benchmark::State& state) {
    const auto specs = specs_of(64);
    for (auto _ : state) benchmark::DoNotOptimize(addtracks::add_tracks(empty48(), specs));
}
BENCHMARK(AddSixtyFourTracks)->Unit(benchmark::kMillisecond);

// The same into the session held in memory, as a conversion adds them: 64 and 128 tracks, the
// second within about twice the first where nothing is read again for each track.
void AddTracksHeld(benchmark::State& state) {
    const auto specs = specs_of(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        ptxtree::Held held = ptxtree::hold(empty48());
        state.ResumeTiming();
        benchmark::DoNotOptimize(addtracks::add_tracks(held, specs));
    }
}
BENCHMARK(AddTracksHeld)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

}  // namespace
