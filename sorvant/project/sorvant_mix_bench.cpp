#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "common/files.hpp"
#include "common/text.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/project/sorvant_mix.hpp"
#include "sorvant/project/sorvant_reading.hpp"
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

// The pan and volume lanes of the 5,000 envelope points' project, worked out in turn on this thread:
// what the lanes worked out ahead cost the threads that work them out.
void LanesOfFiveThousandEnvelopePoints(benchmark::State& state) {
    sorvant::startup();
    const auto root = sorvant::parse_rpp(sorvant_testing::enveloped_project(true));
    struct Lanes {
        int n;
        std::vector<sorvant::Line> vol, pan;
        std::shared_ptr<const sorvant::TokenStore> store;
    };
    std::vector<Lanes> tracks;
    for (const auto& t : root->kids) {
        if (t->tag != "TRACK") continue;
        Lanes l{static_cast<int>(tracks.size()) + 1, {}, {}, t->store};
        for (const auto& k : t->kids)
            for (const auto& line : k->lines)
                if (!line->empty() && (*line)[0] == "PT") (k->tag == "VOLENV2" ? l.vol : l.pan).push_back(line);
        tracks.push_back(std::move(l));
    }
    std::size_t points = 0;
    for (auto _ : state) {
        sorvant::LanesAhead ahead(48000, 0);
        for (const Lanes& l : tracks) {
            ahead.add_pan(l.n, l.pan, l.store, 0.0, 0.70794578, 3);
            ahead.add_volume(l.n, l.vol, l.store, 0.8, false);
        }
        ahead.start();
        points = 0;
        // The points in time order, as the planning asks with them.
        auto sorted = [](const std::vector<sorvant::Line>& lines) {
            sorvant::Node block;
            block.lines = lines;
            sorvant::Points pts = *sorvant::reading::points(block, 0, "");
            std::stable_sort(pts.begin(), pts.end(), [](const auto& a, const auto& b) { return a.t < b.t; });
            return pts;
        };
        for (const Lanes& l : tracks) {
            const auto pan = ahead.pan(l.n, sorted(l.pan), 0.0, 0.70794578, 3);
            const auto vol = ahead.volume(l.n, sorted(l.vol), 0.8, false);
            points += (pan ? pan->second.size() : 0) + (vol && vol->got ? vol->got->first.second.size() : 0);
        }
        benchmark::DoNotOptimize(points);
    }
    state.counters["breakpoints"] = static_cast<double>(points);
}
BENCHMARK(LanesOfFiveThousandEnvelopePoints)->Unit(benchmark::kMillisecond);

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
