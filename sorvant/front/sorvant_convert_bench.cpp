// Whole conversions of generated projects with --reference, the session held in memory and the
// literal step discipline side by side: tracks of mono items, each item a part of one of 16
// mono files, half of them repeating a clip.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>

#include "common/files.hpp"
#include "common/text.hpp"
#include "sorvant/front/quorvel_sorvant.hpp"
#include "common/testing/wav_testing.hpp"
#include "sorvant/pipeline/sorvant_convert.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/testing/envelope_testing.hpp"
#include "sorvant/testing/midi_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"

namespace {

namespace fs = std::filesystem;
using common::cfmt;

std::string wav_of_silence(std::int64_t frames, int channels = 1) {
    std::string b = wav_testing::pcm_head(channels, 48000, 24, frames);
    b.append(static_cast<std::size_t>(frames) * 3 * static_cast<std::size_t>(channels), '\0');
    return b;
}

// The folder with the audio files, made once for the process.
const std::string& folder() {
    static const std::string f = [] {
        sorvant::startup();
        const std::string dir = (fs::temp_directory_path() / cfmt("sorvant-bench-%d", static_cast<int>(::getpid()))).string();
        fs::create_directories(dir);
        const std::string wav = wav_of_silence(48000 * 6);
        for (int k = 0; k < 16; ++k) common::write_file(dir + cfmt("/f%02d.wav", k), wav);
        const std::string st = wav_of_silence(48000 * 6, 2);
        for (int k = 0; k < 16; ++k) common::write_file(dir + cfmt("/s%02d.wav", k), st);
        const std::string wide = wav_of_silence(48000, 8);
        for (int k = 0; k < 16; ++k) common::write_file(dir + cfmt("/w%02d.wav", k), wide);
        return dir;
    }();
    return f;
}

// What each item of project() has beside its first take.
struct Extras {
    bool fades = false;  // a fade in and a fade out
    bool takes = false;  // a second take, of the next track's file
};

// Tracks of items as project(), each item a part of one of 16 stereo files when stereo is set,
// or of one of 16 8-channel files of a second when wide is.
std::string project(int tracks, int items, bool stereo = false, bool wide = false, Extras extras = {}) {
    std::string s = "<REAPER_PROJECT 0.1 \"7.22/linux-x86_64\" 1700000000\n  SAMPLERATE 48000 0 0\n";
    for (int t = 0; t < tracks; ++t) {
        s += cfmt("  <TRACK\n    NAME \"Track %d\"\n", t + 1);
        for (int i = 0; i < items; ++i) {
            const int c = i % (items / 2);
            s += cfmt("    <ITEM\n      POSITION %g\n      LENGTH 0.1\n", i * 0.2);
            if (extras.fades) s += "      FADEIN 1 0.01 0 1 0 0 0\n      FADEOUT 1 0.02 0 1 0 0 0\n";
            s += cfmt("      SOFFS %g\n      NAME \"t%d c%d\"\n      <SOURCE WAVE\n        FILE \"%c%02d.wav\"\n      >\n",
                      (c % 10) * (wide ? 0.05 : 0.5), t, c, wide ? 'w' : stereo ? 's' : 'f', t % 16);
            if (extras.takes)
                s += cfmt("      TAKE\n      NAME \"t%d c%d b\"\n      SOFFS %g\n      <SOURCE WAVE\n        FILE "
                          "\"f%02d.wav\"\n      >\n",
                          t, c, (c % 10) * 0.5 + 0.1, (t + 1) % 16);
            s += "    >\n";
        }
        s += "  >\n";
    }
    return s + ">\n";
}

// One conversion of the project into "out", with --reference, on a fresh run (with the literal
// step discipline or not) whose output is held, not printed; whether it succeeded.
bool convert(const std::string& rpp, bool literal = false) {
    const sorvant::RunPtr run = sorvant::new_run();
    run->literal_steps = literal;
    const sorvant_testing::Capture quiet(*run);
    return quorvel_sorvant::main({"sorvant", rpp, "-o", folder() + "/out", "--reference"}, run) == 0;
}

// One conversion of the project into "out" per iteration.
void convert_quietly(benchmark::State& state, const std::string& rpp, bool literal = false) {
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(folder() + "/out");
        state.ResumeTiming();
        if (!convert(rpp, literal)) state.SkipWithError("the conversion did not succeed");
    }
}

// As many mono tracks of an item as aux tracks, and the receive-only tracks, each taking eight of
// them post-fader, every track sending into eight aux tracks.
std::string routed_project(int auxes) {
    std::string s = "<REAPER_PROJECT 0.1 \"7.22/linux-x86_64\" 1700000000\n  SAMPLERATE 48000 0 0\n  PANLAW 1\n"
                    "  PANLAWFLAGS 3\n";
    for (int t = 0; t < auxes; ++t)
        s += cfmt("  <TRACK\n    NAME \"Src %d\"\n    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE WAVE\n"
                  "        FILE \"f%02d.wav\"\n      >\n    >\n  >\n",
                  t + 1, t % 16);
    for (int a = 0; a < auxes; ++a) {
        s += cfmt("  <TRACK\n    NAME \"Aux %d\"\n", a + 1);
        for (int j = 0; j < 8; ++j)
            s += cfmt("    AUXRECV %d 0 %g 0 0 0 0 0 0 -1:U 0 -1 ''\n", (a + 8 * j) % auxes, 0.25 + 0.05 * j);
        s += "  >\n";
    }
    return s + ">\n";
}

// One conversion of state.range(0) aux tracks of eight sends each.
void BM_ConvertSends(benchmark::State& state) {
    const int auxes = static_cast<int>(state.range(0));
    const std::string rpp = folder() + cfmt("/sends%d.rpp", auxes);
    common::write_file(rpp, routed_project(auxes));
    convert_quietly(state, rpp);
}
BENCHMARK(BM_ConvertSends)
    ->ArgNames({"auxes"})
    ->Arg(64)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

// One conversion per iteration: state.range(0) tracks of state.range(1) items; range(2) 1 for
// the literal steps.
void BM_Convert(benchmark::State& state) {
    const int tracks = static_cast<int>(state.range(0)), items = static_cast<int>(state.range(1));
    const std::string rpp = folder() + cfmt("/song%d-%d.rpp", tracks, items);
    common::write_file(rpp, project(tracks, items));
    const std::string out = folder() + "/out";
    convert_quietly(state, rpp, state.range(2) != 0);
    state.counters["session_MB"] = static_cast<double>(fs::file_size(out + "/out.zud")) / 1e6;
}
BENCHMARK(BM_Convert)
    ->ArgNames({"tracks", "items", "literal"})
    ->Args({64, 100, 0})
    ->Args({128, 100, 0})
    ->Args({250, 80, 0})
    ->Args({64, 100, 1})
    ->Args({128, 100, 1})
    ->Args({250, 80, 1})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

// The read-back of a converted session of state.range(0) tracks of state.range(1) items against
// its plan, each item with a fade in and a fade out (range(2) 1) or none: the conversion made
// once, the read-back of its session and snapshot each iteration.
void BM_ReadBack(benchmark::State& state) {
    const int tracks = static_cast<int>(state.range(0)), items = static_cast<int>(state.range(1));
    const bool fades = state.range(2) != 0;
    const std::string rpp = folder() + cfmt("/readback%d-%d-%d.rpp", tracks, items, fades);
    common::write_file(rpp, project(tracks, items, false, false, Extras{fades, false}));
    const std::string out = folder() + "/readback", work = folder() + "/readback-work";
    fs::remove_all(out);
    fs::remove_all(work);
    fs::create_directories(out);
    fs::create_directories(work);
    const sorvant::RunPtr run = sorvant::new_run();
    run->options.reference = true;
    const sorvant_testing::Capture quiet(*run);
    const sorvant::NodePtr root = sorvant::parse_rpp(common::read_file(rpp));
    sorvant::PlanArgs args;
    args.run = run;
    const auto plan = std::make_shared<sorvant::Plan>(rpp, *root, 48000, args);
    sorvant::Pipeline p(plan, sorvant_testing::template_path(48000), out, "readback", work);
    try {
        p.run();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    for (auto _ : state) p.read_back();
}
BENCHMARK(BM_ReadBack)
    ->ArgNames({"tracks", "items", "fades"})
    ->Args({64, 100, 0})
    ->Args({64, 100, 1})
    ->Unit(benchmark::kMillisecond);

// One conversion of state.range(0) tracks of state.range(1) items, the session held, each item
// with a fade in and a fade out (range(2) 1), a second take (range(3) 1), or neither: the row
// with fades or takes beside the row without.
void BM_ConvertFadesAndTakes(benchmark::State& state) {
    const int tracks = static_cast<int>(state.range(0)), items = static_cast<int>(state.range(1));
    const Extras extras{state.range(2) != 0, state.range(3) != 0};
    const std::string rpp = folder() + cfmt("/extras%d-%d-%d%d.rpp", tracks, items, extras.fades, extras.takes);
    common::write_file(rpp, project(tracks, items, false, false, extras));
    convert_quietly(state, rpp);
}
BENCHMARK(BM_ConvertFadesAndTakes)
    ->ArgNames({"tracks", "items", "fades", "takes"})
    ->Args({64, 100, 0, 0})
    ->Args({64, 100, 1, 0})
    ->Args({64, 100, 0, 1})
    ->Args({250, 80, 0, 0})
    ->Args({250, 80, 1, 0})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

// 20 mono tracks of four items under the -3 dB law, with (range(0) 1) or without a volume and a
// pan envelope of 125 points each over ten minutes: one conversion.
void BM_ConvertEnvelopes(benchmark::State& state) {
    const bool envelopes = state.range(0) != 0;
    const std::string rpp = folder() + cfmt("/envelopes%d.rpp", envelopes);
    common::write_file(rpp, sorvant_testing::enveloped_project(envelopes));
    convert_quietly(state, rpp);
}
BENCHMARK(BM_ConvertEnvelopes)
    ->ArgNames({"envelopes"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

// The refusal of a project of more tracks than a session holds: range(0) audio tracks of an
// item beside range(1) MIDI tracks of a MIDI item.
void BM_RefuseTooManyTracks(benchmark::State& state) {
    const int audio = static_cast<int>(state.range(0)), midi = static_cast<int>(state.range(1));
    std::string s = "<REAPER_PROJECT 0.1 \"7.22/linux-x86_64\" 1700000000\n  SAMPLERATE 48000 0 0\n";
    for (int t = 0; t < audio; ++t)
        s += cfmt("  <TRACK\n    NAME \"A%d\"\n    <ITEM\n      POSITION 0\n      LENGTH 0.5\n      <SOURCE WAVE\n"
                  "        FILE \"f%02d.wav\"\n      >\n    >\n  >\n",
                  t, t % 16);
    for (int t = 0; t < midi; ++t)
        s += cfmt("  <TRACK\n    NAME \"M%d\"\n    <ITEM\n      POSITION 0\n      LENGTH 2\n      <SOURCE MIDI\n"
                  "        HASDATA 1 960 QN\n        E 0 90 3c 60\n        E 480 80 3c 00\n      >\n    >\n  >\n",
                  t);
    const std::string rpp = folder() + cfmt("/toomany%d-%d.rpp", audio, midi);
    common::write_file(rpp, s + ">\n");
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(folder() + "/out");
        state.ResumeTiming();
        if (convert(rpp)) state.SkipWithError("the conversion was not refused");
    }
}
BENCHMARK(BM_RefuseTooManyTracks)
    ->ArgNames({"audio", "midi"})
    ->Args({400, 0})
    ->Args({200, 100})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

// 64 and then 128 tracks of 100 items, the session held, in each iteration: the two are
// measured in the same spell of the machine, and the ratio of their times is taken pair by pair.
void BM_ConvertPair(benchmark::State& state) {
    const std::string small = folder() + "/pair64.rpp", large = folder() + "/pair128.rpp";
    common::write_file(small, project(64, 100));
    common::write_file(large, project(128, 100));
    auto seconds = [&](const std::string& rpp) {
        fs::remove_all(folder() + "/out");
        const auto start = std::chrono::steady_clock::now();
        if (!convert(rpp)) state.SkipWithError("the conversion did not succeed");
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (auto _ : state) {
        const double a = seconds(small), b = seconds(large);
        state.SetIterationTime(a + b);
        state.counters["s64"] = a;
        state.counters["s128"] = b;
        state.counters["ratio"] = b / a;
    }
}
BENCHMARK(BM_ConvertPair)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true)->UseManualTime();

// One conversion of state.range(0) stereo tracks of state.range(1) items, the session held.
void BM_ConvertStereo(benchmark::State& state) {
    const int tracks = static_cast<int>(state.range(0)), items = static_cast<int>(state.range(1));
    const std::string rpp = folder() + cfmt("/stereo%d-%d.rpp", tracks, items);
    common::write_file(rpp, project(tracks, items, true));
    convert_quietly(state, rpp);
}
BENCHMARK(BM_ConvertStereo)
    ->ArgNames({"tracks", "items"})
    ->Args({64, 100})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

// One conversion of state.range(0) tracks of 8 channels, each of state.range(1) clips of its file.
void BM_ConvertWide(benchmark::State& state) {
    const int tracks = static_cast<int>(state.range(0)), items = static_cast<int>(state.range(1));
    const std::string rpp = folder() + cfmt("/wide%d-%d.rpp", tracks, items);
    common::write_file(rpp, project(tracks, items, false, true));
    convert_quietly(state, rpp);
}
BENCHMARK(BM_ConvertWide)
    ->ArgNames({"tracks", "items"})
    ->Args({16, 100})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

// One conversion of state.range(0) MIDI tracks, each of state.range(1) MIDI items of a bar with
// eight notes and a controller sweep, every fourth overlapping the one before it.
void BM_ConvertMidi(benchmark::State& state) {
    const int tracks = static_cast<int>(state.range(0)), items = static_cast<int>(state.range(1));
    const std::string rpp = folder() + cfmt("/midi%d-%d.rpp", tracks, items);
    common::write_file(rpp, reader_testing::rpp("  TEMPO 120 4 4\n" + midi_testing::many(tracks, items)));
    convert_quietly(state, rpp);
}
BENCHMARK(BM_ConvertMidi)
    ->ArgNames({"tracks", "items"})
    ->Args({100, 50})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

}  // namespace
