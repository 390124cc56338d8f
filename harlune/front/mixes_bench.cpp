// The send and track-mix scans, and the whole conversion, on a crafted session of 10,000
// channel strips each nested in the one before it (argument 1) or side by side (0).
#include <benchmark/benchmark.h>

#ifndef QUORVEL_BIN
#define QUORVEL_BIN ""
#define QUORVEL_TESTDATA ""
#endif

#include "harlune/front/convert.hpp"
#include "harlune/stages/conversion.hpp"
#include "harlune/session/mixes.hpp"
#include "harlune/session/sends.hpp"
#include "harlune/testing/testsessions_deep.hpp"

namespace {

constexpr std::size_t STRIPS = 10000;

// Both sessions are built on the first call, whichever is asked for, and kept until the program
// ends. The benchmarks call this before their timed loops, so building and unscrambling are not
// measured.
const testsessions::Bytes& unscrambled(bool nested) {
    static const testsessions::Bytes deep = ptxtree::unscramble(testsessions::deep_strips_session(STRIPS, true));
    static const testsessions::Bytes side = ptxtree::unscramble(testsessions::deep_strips_session(STRIPS, false));
    return nested ? deep : side;
}

void SendScan(benchmark::State& state) {
    const auto& d = unscrambled(state.range(0) != 0);
    for (auto _ : state) {
        // A fresh vector in every pass keeps results from piling up and includes its allocations
        // in the time.
        std::vector<zud::StripRouting> out;
        zud::find_sends(d, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(SendScan)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void TrackMixScan(benchmark::State& state) {
    const auto& d = unscrambled(state.range(0) != 0);
    std::vector<std::string> names;
    // One name per strip, "Strip 0" to "Strip 9999", made before timing starts.
    for (std::size_t k = 0; k < STRIPS; ++k) names.push_back("Strip " + std::to_string(k));
    for (auto _ : state) {
        std::vector<zud::TrackMix> mixes;
        zud::find_track_mixes(d, names, {"Bus 1-2"}, mixes);
        // Works on the mixes found by the call before it, so the order is fixed and the time
        // covers both scans.
        zud::find_automation(d, mixes);
        benchmark::DoNotOptimize(mixes.data());
    }
}
BENCHMARK(TrackMixScan)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void ConvertDeepStrips(benchmark::State& state) {
    testsessions::TempDir dir;
    // The session is written once, outside the timed loop. Reading it is part of each conversion
    // and is measured.
    const std::string session = dir.write("Deep.zud", testsessions::deep_strips_session(STRIPS, state.range(0) != 0));
    zud::Options o;
    o.session = session;
    o.output = dir.file("Deep.rpp");
    // Every pass writes the same Deep.rpp, so the second one would otherwise meet the file left by
    // the first.
    o.overwrite = true;
    for (auto _ : state) {
        // A new Conversion per pass keeps one run's state out of the next.
        zud::Conversion s;
        s.console.sink = &zud::null_sink();
        benchmark::DoNotOptimize(zud::convert_session(s, &o, nullptr, nullptr));
    }
}
BENCHMARK(ConvertDeepStrips)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
