#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "common/text.hpp"
#include "sorvant/pipeline/sorvant_check.hpp"
#include "sorvant/project/sorvant.hpp"

namespace {

using common::cfmt;

// 1000 tracks, each with its head lines, a receive, a volume and a pan envelope, a chain
// and four items; every tenth track is a folder of the next nine.
const std::string& thousand_tracks() {
    static const std::string text = [] {
        std::string s = "<REAPER_PROJECT 0.1 \"7.22/linux-x86_64\" 1700000000\n  SAMPLERATE 48000 0 0\n"
                        "  TEMPO 120 4 4\n  PANLAW 1\n  MARKER 1 10 Verse 0\n  MARKER 2 20 Chorus 1\n  MARKER 2 40 \"\" 1\n";
        for (int t = 0; t < 1000; ++t) {
            s += "  <TRACK\n" + cfmt("    NAME \"Track %d\"\n", t % 300);
            s += "    PEAKCOL 16777471\n    AUTOMODE 0\n    VOLPAN 0.8 0.1 -1 -1 1\n    MUTESOLO 0 0 0\n"
                 "    IPHASE 0\n    SHOWINMIX 1 0.6667 0.5 1 0.5 0 0 0\n    TRACKHEIGHT 70 0\n    MAINSEND 1 0\n";
            s += t % 10 == 0 ? "    ISBUS 1 1\n" : t % 10 == 9 ? "    ISBUS 2 -1\n" : "    ISBUS 0 0\n";
            s += cfmt("    AUXRECV %d 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n", (t + 1) % 1000);
            for (const char* env : {"VOLENV2", "PANENV2"}) {
                s += cfmt("    <%s\n      ACT 1 -1\n", env);
                for (int p = 0; p < 24; ++p) s += cfmt("      PT %d %.10f 0\n", p * 2, 0.5 + p / 100.0);
                s += "    >\n";
            }
            s += "    <FXCHAIN\n      BYPASS 0 0 0\n      <VST \"VST: ReaComp (Cockos)\" reacomp.vst.so 0 \"\"\n"
                 "        AAAQAAAA\n      >\n    >\n";
            for (int i = 0; i < 4; ++i)
                s += cfmt("    <ITEM\n      POSITION %d.25\n      LENGTH 4.5\n      NAME \"take %d.wav\"\n"
                          "      <SOURCE WAVE\n        FILE \"Audio/take %d %d.wav\"\n      >\n    >\n",
                          i * 5, i, t, i);
            s += "  >\n";
        }
        return s + ">\n";
    }();
    return text;
}

// The parsed project read into a Plan and its check text made.
void BM_PlanAndCheckThousandTracks(benchmark::State& state) {
    sorvant::NodePtr root = sorvant::parse_rpp(thousand_tracks());
    std::size_t lines = 0;
    for (auto _ : state) {
        auto plan = std::make_shared<sorvant::Plan>("/tmp/bench.rpp", *root, 48000);
        std::string text = sorvant::check_text(plan, "/tmp/bench.rpp", "empty.zud");
        lines = plan->not_written.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["filed"] = static_cast<double>(lines);
}
BENCHMARK(BM_PlanAndCheckThousandTracks)->Unit(benchmark::kMillisecond);

}  // namespace
