#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/text.hpp"
#include "sorvant/project/sorvant.hpp"

namespace {

using common::cfmt;

// About 50 MB of project text: 10,000 tracks, each with its head lines, a volume and a
// pan envelope, an effect chain with a base64 state and four items with their sources.
const std::string& big_project() {
    static const std::string text = [] {
        std::string s = "<REAPER_PROJECT 0.1 \"7.22/linux-x86_64\" 1700000000\n  SAMPLERATE 48000 0 0\n"
                        "  TEMPO 120 4 4\n  PANLAW 1\n";
        std::string state;
        for (int k = 0; k < 96; ++k) state += static_cast<char>("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[(k * 7) % 64]);
        for (int t = 0; t < 10000; ++t) {
            s += "  <TRACK {" + cfmt("%08X-0000-4000-8000-%012X", t, t * 7) + "}\n";
            s += cfmt("    NAME \"Track %d with a long name\"\n", t);
            s += "    PEAKCOL 16576\n    BEAT -1\n    AUTOMODE 0\n    VOLPAN 0.8 0.1 -1 -1 1\n    MUTESOLO 0 0 0\n"
                 "    IPHASE 0\n    ISBUS 0 0\n    BUSCOMP 0 0 0 0 0\n    SHOWINMIX 1 0.6667 0.5 1 0.5 0 0 0\n"
                 "    FREEMODE 0\n    SEL 0\n    REC 0 0 1 0 0 0 0 0\n    TRACKHEIGHT 0 0 0 0 0 0 0\n"
                 "    INQ 0 0 0 0.5 100 0 0 100\n    NCHAN 2\n    FX 1\n    PERF 0\n    MIDIOUT -1\n"
                 "    MAINSEND 1 0\n";
            for (const char* env : {"VOLENV2", "PANENV2"}) {
                s += cfmt("    <%s\n      EGUID {%08X}\n      ACT 1 -1\n      VIS 1 1 1\n      LANEHEIGHT 0 0\n"
                          "      ARM 0\n      DEFSHAPE 0 -1 -1\n",
                          env, t);
                for (int p = 0; p < 24; ++p) s += cfmt("      PT %d.%03d %.10f 0\n", p * 2, p % 1000, 0.5 + p / 100.0);
                s += "    >\n";
            }
            s += "    <FXCHAIN\n      WNDRECT 0 0 0 0\n      SHOW 0\n      LASTSEL 0\n      DOCKED 0\n      BYPASS 0 0 0\n"
                 "      <VST \"VST: ReaComp (Cockos)\" reacomp.vst.so 0 \"\" 1919247213<56535472636D70726561636F6D700000> \"\"\n";
            for (int k = 0; k < 8; ++k) s += "        " + state + "\n";
            s += "        AAAQAAAA\n      >\n      FLOATPOS 0 0 0 0\n      FXID {0}\n      WAK 0 0\n    >\n";
            for (int i = 0; i < 4; ++i) {
                s += "    <ITEM\n";
                s += cfmt("      POSITION %d.25\n      SNAPOFFS 0\n      LENGTH 4.5\n      LOOP 1\n      ALLTAKES 0\n"
                          "      FADEIN 1 0.01 0 1 0 0 0\n      FADEOUT 1 0.01 0 1 0 0 0\n      MUTE 0 0\n      SEL 0\n"
                          "      IGUID {%08X}\n      IID %d\n      NAME \"take %d.wav\"\n      VOLPAN 1 0 1 -1\n"
                          "      SOFFS 0\n      PLAYRATE 1 1 0 -1 0 0.0025\n      CHANMODE 0\n      GUID {%08X}\n",
                          i * 5, t * 4 + i, t * 4 + i, i, t * 4 + i);
                s += cfmt("      <SOURCE WAVE\n        FILE \"Audio/take %d %d.wav\"\n      >\n    >\n", t, i);
            }
            s += "  >\n";
        }
        return s + ">\n";
    }();
    return text;
}

// The text into its tree; the tree is freed outside the timing.
void BM_ParseProject(benchmark::State& state) {
    const std::string& text = big_project();
    for (auto _ : state) {
        sorvant::NodePtr root = sorvant::parse_rpp(text);
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ParseProject)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The same with the tree freed inside the timing.
void BM_ParseAndFreeProject(benchmark::State& state) {
    const std::string& text = big_project();
    for (auto _ : state) {
        sorvant::NodePtr root = sorvant::parse_rpp(text);
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseAndFreeProject)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_Tokens(benchmark::State& state) {
    const std::string line = "VST \"VST: ReaComp (Cockos)\" reacomp.vst.so 0 \"\" 1919247213<56535472636D70> ''";
    for (auto _ : state) benchmark::DoNotOptimize(sorvant::tokens(line));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(line.size()));
}
BENCHMARK(BM_Tokens);

// The not-written lines of 64 tracks of 100 items of three takes: per item the line of where its
// takes went, and for most the line of the clip name taken from an item before it.
std::vector<sorvant::NotWritten> take_lines() {
    std::vector<sorvant::NotWritten> lines;
    for (int t = 0; t < 64; ++t)
        for (int i = 0; i < 100; ++i) {
            const std::string where = cfmt("track %d 'Track %d', item 't%d c%d' at %g s", t + 1, t + 1, t, i % 50, i * 0.2);
            lines.emplace_back(where, cfmt("the item holds 3 takes; REAPER plays the active one, take 1 't%d c%d' "
                                           "(f%02d.wav), and that one is on the track. take 2 't%d c%d take 2' (f%02d.wav) "
                                           "on the alternate playlist 'Track %d.01'; take 3 't%d c%d take 3' (f%02d.wav) "
                                           "on the alternate playlist 'Track %d.02'. An alternate playlist holds the take "
                                           "as a clip at the item's place",
                                           t, i % 50, t % 16, t, i % 50, t % 16, t + 1, t, i % 50, t % 16, t + 1));
            if (i % 10 != 0)
                lines.emplace_back(where, cfmt("named 't%d c%d' in the session, the name of the clip of the same part of "
                                               "its file that an item before it plays (the session holds one clip of the "
                                               "part, of one name)",
                                               t, i % 10));
        }
    return lines;
}

// Each line's kind set, then each looked up in order, as the planner and the report do.
void BM_KindsOfTakeLines(benchmark::State& state) {
    const std::vector<sorvant::NotWritten> lines = take_lines();
    for (auto _ : state) {
        sorvant::NotWrittenKinds kinds;
        for (const auto& nw : lines) kinds[nw].assign(sorvant::DIFF);
        std::size_t found = 0;
        for (const auto& nw : lines) found += kinds.count(nw);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_KindsOfTakeLines)->Unit(benchmark::kMillisecond);

}  // namespace
