// Converting a large generated session to a REAPER project: 500 tracks and 20,000 clips,
// from the session file on disk to the written project.
#include <benchmark/benchmark.h>

#ifndef QUORVEL_BIN
#define QUORVEL_BIN ""
#define QUORVEL_TESTDATA ""
#endif

#include "harlune/front/convert.hpp"
#include "harlune/stages/conversion.hpp"
#include "harlune/testing/testsessions_project.hpp"

namespace {

// Argument 1: every clip has a fade drawn into its item volume envelope (a 120 MB project);
// 0: plain clips.
void ConvertLargeSession(benchmark::State& state) {
    testsessions::TempDir dir;
    const std::string session = dir.write("Large.zud", testsessions::large_project_session(500, 20000, state.range(0) != 0));
    zud::Options o;
    o.session = session;
    o.output = dir.file("Large.rpp");
    o.overwrite = true;
    for (auto _ : state) {
        zud::Conversion s;
        s.console.sink = &zud::null_sink();
        benchmark::DoNotOptimize(zud::convert_session(s, &o, nullptr, nullptr));
    }
}
BENCHMARK(ConvertLargeSession)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
