// The fades of a project with a fade in and a fade out on every clip: tracks of 100 clips each,
// put on the session held in memory in one round of the fade writer, as the pipeline runs it;
// twice the tracks should cost about twice the time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/exe_folder.hpp"
#include "common/files.hpp"
#include "sorvant/testing/tracks_testing.hpp"
#include "sorvant/testing/wav_testing.hpp"
#include "sorvant/writers/clips/addclips.hpp"
#include "sorvant/writers/clips/addfades.hpp"

namespace {

using common::Bytes;

constexpr int CLIPS = 100;

// The session of the tracks, each with its clips of 4800 samples every 9600, as stored bytes.
Bytes with_clips(int tracks) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("addfades_bench." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string wav = (dir / "f.wav").string();
    common::write_file(wav, addclip_testing::wav24(48000 * 10));
    std::vector<std::pair<Bytes, int>> specs;
    for (int i = 0; i < tracks; ++i) specs.emplace_back(Bytes("Track " + std::to_string(i + 1)), 1);
    ptxtree::Held s = ptxtree::hold(
        tracks_testing::with_tracks(common::read_file(common::exe_folder() + "/sorvant_empty_48k24.zud"), specs));
    addclips::Kept kept;
    for (int i = 0; i < tracks; ++i) {
        std::vector<std::string> run{"addclips", "IN", "OUT", wav, "Track " + std::to_string(i + 1)};
        for (int k = 0; k < CLIPS; ++k)
            run.push_back("t" + std::to_string(i) + "-c" + std::to_string(k) + "=" + std::to_string(k * 2400) + "+4800@" +
                          std::to_string(k * 9600));
        addclips::run_held(run, s, kept);
    }
    Bytes out(s.raw());
    std::filesystem::remove_all(dir);
    return out;
}

void FadesOnEveryClip(benchmark::State& state) {
    const int tracks = static_cast<int>(state.range(0));
    const Bytes r = with_clips(tracks);
    std::vector<std::vector<std::string>> runs;
    for (int i = 0; i < tracks; ++i) {
        runs.push_back({"addfades", "IN", "OUT", "Track " + std::to_string(i + 1)});
        for (int k = 0; k < CLIPS; ++k) {
            runs.back().push_back("in@" + std::to_string(k * 9600) + "+480:eg,0.0,0.-1365");
            runs.back().push_back("out@" + std::to_string(k * 9600 + 4800) + "-960:eg,0.1365");
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        ptxtree::Held s = ptxtree::hold(r);
        state.ResumeTiming();
        addfades::run_held(runs, s);
        benchmark::DoNotOptimize(s.tree.get());
    }
    state.counters["fades"] = static_cast<double>(tracks * CLIPS * 2);
}
BENCHMARK(FadesOnEveryClip)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
