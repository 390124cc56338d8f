#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "sorvant/project/sorvant.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"

namespace {

// The fade planner over 64 tracks of 500 items, each with a fade in and a fade out of the
// REAPER shapes and curvatures in turn, and a crossfade into the next item on every other one.
void BM_PlanFadesOf64TracksOf500Items(benchmark::State& state) {
    sorvant_testing::started();
    sorvant_testing::TempDir d;
    auto plan = item_testing::plan_in(d.path(), "");
    const double curves[] = {0.0, 1.0, -1.0, 0.5, -0.25, 0.8};
    std::vector<sorvant::TrackRec> tracks(64);
    for (int t = 0; t < 64; ++t) {
        sorvant::TrackRec& tr = tracks[static_cast<std::size_t>(t)];
        tr.where = "track " + std::to_string(t + 1);
        for (int k = 0; k < 500; ++k) {
            sorvant::ItemRec it;
            it.pos = k * 48000LL;
            it.len = 48000;
            it.where = tr.where + ", item " + std::to_string(k);
            it.fin = sorvant::ItemFade{2400, static_cast<double>((k + t) % 8), curves[k % 6], false};
            if (k % 2 == 0 && k + 1 < 500) {
                it.xout = sorvant::XMark{it.pos + it.len, 240, 240, "ep"};
            } else {
                it.fout = sorvant::ItemFade{4800, static_cast<double>(k % 8), curves[(k + 3) % 6], false};
            }
            if (k % 2 == 1) it.xin = 240;
            tr.items.push_back(std::move(it));
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<sorvant::TrackRec> work = tracks;
        plan->not_written.clear();
        plan->nw_kind.clear();
        plan->nfades = 0;
        state.ResumeTiming();
        for (auto& tr : work) plan->plan_fades(tr);
        benchmark::DoNotOptimize(plan->nfades);
    }
}
BENCHMARK(BM_PlanFadesOf64TracksOf500Items)->Unit(benchmark::kMillisecond);

}  // namespace
