#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/exe_folder.hpp"
#include "common/files.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/writers/timeline/sessionpaths.hpp"
#include "sorvant/writers/tracks/addtracks.hpp"
#include "sorvant/writers/tracks/colorscheme.hpp"

namespace {

// The 48 kHz session beside the program with N empty tracks, mono and stereo mixed.
common::Bytes session_of(int n) {
    const common::Bytes empty = common::read_file(common::exe_folder() + "/sorvant_empty_48k24.zud");
    std::vector<addtracks::Spec> specs;
    for (int i = 1; i <= n; ++i) specs.push_back({"Track " + std::to_string(i), i % 3 == 0 ? 2 : 1});
    return addtracks::add_tracks(empty, specs).first;
}

// The colour codings, then the folder lists, of a session of N tracks: the codings written and
// the session parsed again from what they wrote, for the folder lists to write on.
void CodingsWrittenThenPaths(benchmark::State& state) {
    const common::Bytes raw = session_of(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        colorscheme::Written w;
        colorscheme::set_schemes(common::Bytes(raw), 0, 5, w);
        benchmark::DoNotOptimize(sessionpaths::set_paths(std::move(w.plain), std::move(w.tree), "/tmp/bench", "Song", nullptr));
    }
}
BENCHMARK(CodingsWrittenThenPaths)->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond);

// The same on one parse of the session: the codings set on it and written with the folder lists.
void CodingsAndPathsOnOneParse(benchmark::State& state) {
    const common::Bytes raw = session_of(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const common::Bytes plain = ptxtree::unscramble(raw);
        colorscheme::Written w;
        colorscheme::set_schemes(ptxtree::Tree::viewing(plain), 0, 5, w);
        benchmark::DoNotOptimize(sessionpaths::set_paths(common::Bytes(), std::move(w.tree), "/tmp/bench", "Song",
                                                         [&](ptxtree::Tree& t, common::BytesView) { w.back(t); }));
    }
}
BENCHMARK(CodingsAndPathsOnOneParse)->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond);

}  // namespace
