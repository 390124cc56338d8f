#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/exe_folder.hpp"
#include "common/files.hpp"
#include "sorvant/writers/tracks/addtracks.hpp"

namespace {

// 64 empty tracks, mono and stereo mixed, into the 48 kHz session beside the program.
void AddSixtyFourTracks(benchmark::State& state) {
    const common::Bytes empty = common::read_file(common::exe_folder() + "/sorvant_empty_48k24.zud");
    std::vector<addtracks::Spec> specs;
    for (int i = 1; i <= 64; ++i) specs.push_back({"Track " + std::to_string(i), i % 3 == 0 ? 2 : 1});
    for (auto _ : state) benchmark::DoNotOptimize(addtracks::add_tracks(empty, specs));
}
BENCHMARK(AddSixtyFourTracks)->Unit(benchmark::kMillisecond);

}  // namespace
