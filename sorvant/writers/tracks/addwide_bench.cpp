// 16 tracks of 8 channels, each given 100 clips of an 8-channel file of its own, written one
// track after another through the session's bytes, as the writer pipeline's wide track step
// runs: the track, its clips, the read-back.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/exe_folder.hpp"
#include "common/files.hpp"
#include "sorvant/testing/wav_testing.hpp"
#include "sorvant/writers/tracks/addwide.hpp"

namespace {

using common::Bytes;

void HundredClipsOnEachOfSixteenTracksOfEightChannels(benchmark::State& state) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("addwide_bench." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const Bytes empty = common::read_file(common::exe_folder() + "/sorvant_empty_48k24.zud");
    std::vector<addclip::Wav> files;
    std::vector<std::vector<addwide::PartSpec>> parts(16);
    for (int i = 0; i < 16; ++i) {
        const std::string wav = (dir / ("W" + std::to_string(i) + ".wav")).string();
        common::write_file(wav, addclip_testing::wav24(100 * 1000, 48000, 8));
        files.push_back(addwide::wide_wav(wav));
        for (int k = 0; k < 100; ++k)
            parts[static_cast<std::size_t>(i)].push_back({Bytes("T" + std::to_string(i) + " C" + std::to_string(k)), k * 1000, 1000, {k * 2000}});
    }
    for (auto _ : state) {
        Bytes r = empty;
        for (int i = 0; i < 16; ++i) {
            const Bytes name = "Wide " + std::to_string(i);
            r = addwide::add_track(r, name, 8).first;
            r = addwide::add_clips(r, name, files[static_cast<std::size_t>(i)], parts[static_cast<std::size_t>(i)]).first;
            benchmark::DoNotOptimize(addwide::read(r));
        }
        benchmark::DoNotOptimize(r);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(HundredClipsOnEachOfSixteenTracksOfEightChannels)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
