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
#include "sorvant/writers/addwide.hpp"

namespace {

using common::Bytes;

// A 24-bit WAV of 8 channels and the given frames at 48 kHz.
Bytes wide24(std::uint32_t frames) {
    auto le = [](std::uint32_t v, int n) {
        Bytes b;
        for (int k = 0; k < n; ++k) b += static_cast<char>((v >> (8 * k)) & 0xff);
        return b;
    };
    const std::uint32_t data = frames * 24u;
    return "RIFF" + le(36 + data, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(8, 2) + le(48000, 4) + le(48000 * 24, 4) +
           le(24, 2) + le(24, 2) + "data" + le(data, 4) + Bytes(data, '\x01');
}

void HundredClipsOnEachOfSixteenTracksOfEightChannels(benchmark::State& state) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("addwide_bench." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const Bytes empty = common::read_file(common::exe_folder() + "/sorvant_empty_48k24.zud");
    std::vector<addclip::Wav> files;
    std::vector<std::vector<addwide::PartSpec>> parts(16);
    for (int i = 0; i < 16; ++i) {
        const std::string wav = (dir / ("W" + std::to_string(i) + ".wav")).string();
        common::write_file(wav, wide24(100 * 1000));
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
