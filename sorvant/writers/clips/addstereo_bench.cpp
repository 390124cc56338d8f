// 64 stereo tracks, each given 100 clips of a stereo file of its own, written one file after
// another on the session held in memory, as the writer pipeline runs the stereo clip tool.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/exe_folder.hpp"
#include "common/files.hpp"
#include "sorvant/writers/clips/addstereo.hpp"
#include "sorvant/testing/tracks_testing.hpp"
#include "sorvant/testing/wav_testing.hpp"

namespace {

using common::Bytes;

void HundredStereoClipsOnEachOfSixtyFourTracks(benchmark::State& state) {
    // The process id in the folder name keeps runs going on at once from sharing audio files.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("addstereo_bench." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Bytes r = common::read_file(common::exe_folder() + "/sorvant_empty_48k24.zud");
    std::vector<std::pair<Bytes, int>> specs;
    // Width 2, because the stereo clip tool refuses a track that is not two-channel.
    for (int i = 0; i < 64; ++i) specs.emplace_back(Bytes("Pad " + std::to_string(i)), 2);
    r = tracks_testing::with_tracks(r, specs);
    std::vector<std::vector<std::string>> runs;
    for (int i = 0; i < 64; ++i) {
        const std::string wav = (dir / ("st" + std::to_string(i) + ".wav")).string();
        // The 100,000 frames are just what the 100 parts use up; the rate must equal the
        // session's, or the run is refused.
        common::write_file(wav, addclip_testing::wav24(100 * 1000, 48000, 2));
        std::vector<std::string> argv{"addstereo", "IN", "OUT", wav, "Pad " + std::to_string(i)};
        // Part k=99 takes frames 99000 to 100000, the file's end, and starts at 198000; starts
        // 2000 apart with length 1000 never overlap, which would be refused.
        for (int k = 0; k < 100; ++k)
            argv.push_back("T" + std::to_string(i) + " C" + std::to_string(k) + "=" + std::to_string(k * 1000) + "+1000@" + std::to_string(k * 2000));
        runs.push_back(std::move(argv));
    }
    for (auto _ : state) {
        // Held anew inside the timed loop, since the runs edit the session and a repeat needs one
        // without these clips.
        ptxtree::Held s = ptxtree::hold(r);
        for (const auto& argv : runs) addstereo::run_held(argv, s);
        benchmark::DoNotOptimize(s.raw());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(HundredStereoClipsOnEachOfSixtyFourTracks)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
