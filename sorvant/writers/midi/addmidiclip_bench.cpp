// 50 MIDI tracks of 100 clips of 16 notes and a controller stream each: all 5,000 clips written
// in one call, with the read-back it makes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/exe_folder.hpp"
#include "common/files.hpp"
#include "sorvant/writers/midi/addmidi.hpp"
#include "sorvant/writers/midi/addmidiclip.hpp"

namespace {

using common::Bytes;

const Bytes& midi_tracks() {
    static const Bytes raw = [] {
        Bytes r = common::read_file(common::exe_folder() + "/sorvant_empty_48k24.zud");
        for (int i = 0; i < 50; ++i) r = addmidi::add_midi(r, Bytes("Keys " + std::to_string(i))).first;
        return r;
    }();
    return raw;
}

std::vector<addmidiclip::Want> wants() {
    std::vector<addmidiclip::Want> w;
    for (int t = 0; t < 50; ++t)
        for (int c = 0; c < 100; ++c) {
            addmidiclip::Want x{"Keys " + std::to_string(t), "C" + std::to_string(t) + "." + std::to_string(c), 3840000LL * c, 3840000, {}};
            for (int n = 0; n < 16; ++n) x.notes.push_back({240000LL * n, 48 + n, 120000, 100, 64});
            x.streams = {{2, 7, {{0, 100}, {1920000, 90}}}};
            w.push_back(std::move(x));
        }
    return w;
}

void FiveThousandClips(benchmark::State& state) {
    const Bytes& in = midi_tracks();
    const auto w = wants();
    for (auto _ : state) benchmark::DoNotOptimize(addmidiclip::add_clips(in, w));
}
BENCHMARK(FiveThousandClips)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
