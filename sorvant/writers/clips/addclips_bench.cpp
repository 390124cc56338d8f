// 128 mono tracks, each given six clips, each clip of a file of its own, written one file after
// another on the session held in memory, what the runs keep passed along, as the writer
// pipeline runs the part clip tool; and the same clips cut from three files the tracks share.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/exe_folder.hpp"
#include "common/files.hpp"
#include "sorvant/writers/clips/addclips.hpp"
#include "sorvant/testing/tracks_testing.hpp"
#include "sorvant/testing/wav_testing.hpp"

namespace {

using common::Bytes;

// The empty session with the given number of mono tracks, and the folder for the files.
Bytes with_mono_tracks(int tracks) {
    Bytes r = common::read_file(common::exe_folder() + "/sorvant_empty_48k24.zud");
    std::vector<std::pair<Bytes, int>> specs;
    for (int i = 0; i < tracks; ++i) specs.emplace_back(Bytes("Track " + std::to_string(i + 1)), 1);
    return tracks_testing::with_tracks(r, specs);
}
std::filesystem::path files_folder() {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("addclips_bench." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}
// The runs, one after another on the session held in memory, what they keep passed along.
void time_runs(benchmark::State& state, const Bytes& r, const std::vector<std::vector<std::string>>& runs) {
    for (auto _ : state) {
        ptxtree::Held s = ptxtree::hold(r);
        addclips::Kept kept;
        for (const auto& argv : runs) addclips::run_held(argv, s, kept);
        benchmark::DoNotOptimize(s.raw());
    }
}

constexpr int TRACKS = 128, ITEMS = 6;

// files: how many files the clips are cut from (one a clip, or a few every track shares).
void SixClipsOnEachOfHundredTwentyEightTracks(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    const std::filesystem::path dir = files_folder();
    const Bytes r = with_mono_tracks(TRACKS);
    const int n = files > 0 ? files : TRACKS * ITEMS;
    std::vector<std::string> wavs;
    for (int f = 0; f < n; ++f) {
        wavs.push_back((dir / ("f" + std::to_string(f) + ".wav")).string());
        common::write_file(wavs.back(), addclip_testing::wav24(48000));
    }
    // One run a file on a track, with the parts of that file, as the pipeline groups them.
    std::vector<std::vector<std::string>> runs;
    for (int i = 0; i < TRACKS; ++i) {
        const std::size_t first = runs.size();
        for (int k = 0; k < ITEMS; ++k) {
            const int f = files > 0 ? k % files : i * ITEMS + k;
            const std::size_t r = files > 0 ? first + static_cast<std::size_t>(f) : runs.size();
            if (r == runs.size())
                runs.push_back({"addclips", "IN", "OUT", wavs[static_cast<std::size_t>(f)], "Track " + std::to_string(i + 1)});
            runs[r].push_back("f" + std::to_string(f) + "-t" + std::to_string(i) + "-" + std::to_string(k) + "=" +
                              std::to_string(k * 2400) + "+4800@" + std::to_string(k * 9600));
        }
    }
    time_runs(state, r, runs);
    std::filesystem::remove_all(dir);
}
// 0: a file of its own for every clip; 3: three files shared.
BENCHMARK(SixClipsOnEachOfHundredTwentyEightTracks)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(1);

// The growth in tracks: 100 clips on each of the given number of tracks, each file shared by
// four tracks, one run a track; twice the tracks should cost about twice the time.
void HundredClipsOnEachTrack(benchmark::State& state) {
    constexpr int CLIPS = 100, SHARING = 4;
    const int tracks = static_cast<int>(state.range(0));
    const std::filesystem::path dir = files_folder();
    const Bytes r = with_mono_tracks(tracks);
    std::vector<std::vector<std::string>> runs;
    for (int i = 0; i < tracks; ++i) {
        const std::string wav = (dir / ("f" + std::to_string(i / SHARING) + ".wav")).string();
        if (i % SHARING == 0) common::write_file(wav, addclip_testing::wav24(48000));
        runs.push_back({"addclips", "IN", "OUT", wav, "Track " + std::to_string(i + 1)});
        for (int k = 0; k < CLIPS; ++k)
            runs.back().push_back("t" + std::to_string(i) + "-c" + std::to_string(k) + "=" + std::to_string(k * 240) + "+4800@" +
                                  std::to_string(k * 9600));
    }
    time_runs(state, r, runs);
    std::filesystem::remove_all(dir);
}
BENCHMARK(HundredClipsOnEachTrack)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
