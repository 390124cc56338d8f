#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "common/files.hpp"
#include "common/text.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/testing/envelope_testing.hpp"
#include "sorvant/writers/tracks/addtracks.hpp"
#include "sorvant/writers/mix/setauto.hpp"

namespace {

using common::cfmt;

// 64 mono tracks, each with a five-minute volume envelope of 1000 points (ramps and holds of
// changing levels) and a mute envelope of four.
const std::string& project() {
    static const std::string text = [] {
        std::string s = "<REAPER_PROJECT 0.1 \"7.22/linux-x86_64\" 1700000000\n  SAMPLERATE 48000 0 0\n"
                        "  PANLAW 0.70794578\n  PANLAWFLAGS 3\n";
        for (int t = 0; t < 64; ++t) {
            s += cfmt("  <TRACK\n    NAME \"Track %d\"\n    VOLPAN 0.8 0 -1 -1 1\n    <VOLENV2\n      ACT 1 -1\n", t);
            for (int p = 0; p < 1000; ++p)
                s += cfmt("      PT %.4f %.6f %d\n", p * 0.3, 0.5 + 0.45 * std::sin(p * 0.7 + t), p % 3 == 0 ? 1 : 0);
            s += "    >\n    <MUTEENV\n      PT 0 1 1\n      PT 60 0 1\n      PT 61 1 1\n      PT 200 0 0\n    >\n  >\n";
        }
        return s + ">\n";
    }();
    return text;
}

void PlanMixOf64Tracks(benchmark::State& state) {
    sorvant::startup();
    const auto root = sorvant::parse_rpp(project());
    std::size_t points = 0;
    for (auto _ : state) {
        sorvant::Plan plan("/tmp/bench.rpp", *root, 48000);
        points = 0;
        for (const auto& t : plan.tracks) points += t.vauto ? t.vauto->second.size() : 0;
        benchmark::DoNotOptimize(points);
    }
    state.counters["breakpoints"] = static_cast<double>(points);
}
BENCHMARK(PlanMixOf64Tracks)->Unit(benchmark::kMillisecond);


void PlanFiveThousandEnvelopePoints(benchmark::State& state) {
    sorvant::startup();
    const auto root = sorvant::parse_rpp(sorvant_testing::enveloped_project(state.range(0) != 0));
    std::size_t points = 0;
    for (auto _ : state) {
        sorvant::Plan plan("/tmp/bench.rpp", *root, 48000);
        points = 0;
        for (const auto& t : plan.tracks)
            points += (t.vauto ? t.vauto->second.size() : 0) + (t.pauto ? t.pauto->second.size() : 0);
        benchmark::DoNotOptimize(points);
    }
    state.counters["breakpoints"] = static_cast<double>(points);
}
BENCHMARK(PlanFiveThousandEnvelopePoints)->ArgNames({"envelopes"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void WriteLanesOf64Tracks(benchmark::State& state) {
    sorvant::startup();
    const auto root = sorvant::parse_rpp(project());
    sorvant::Plan plan("/tmp/bench.rpp", *root, 48000);
    std::vector<addtracks::Spec> specs;
    std::vector<setauto::LaneWant> wants;
    std::vector<setauto::LaneWant> mutes;
    for (const auto& t : plan.tracks) {
        specs.emplace_back(common::Bytes(t.name), 1);
        if (t.vauto) wants.push_back({common::Bytes(t.name), t.vauto->first, t.vauto->second});
        if (t.mauto) mutes.push_back({common::Bytes(t.name), t.mauto->first, t.mauto->second});
    }
    const common::Bytes empty = common::read_file(sorvant::program_folder() + "/sorvant_empty_48k24.zud");
    const common::Bytes session = addtracks::add_tracks(empty, specs).first;
    for (auto _ : state) {
        auto muted = setauto::set_mute(session, mutes);
        auto written = setauto::set_volume(muted.first, wants);
        benchmark::DoNotOptimize(written.first.size());
    }
}
BENCHMARK(WriteLanesOf64Tracks)->Unit(benchmark::kMillisecond);

}  // namespace
