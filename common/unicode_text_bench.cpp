// The scans the account and the report make of every line they write: the printable ASCII run,
// the ASCII test and the valid UTF-8 run, over lines as long as the details file's.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/unicode_text.hpp"

namespace {

std::vector<std::string> lines_of(std::size_t count) {
    std::vector<std::string> out;
    out.reserve(count);
    for (std::size_t k = 0; k < count; ++k)
        out.push_back("  track " + std::to_string(k % 64 + 1) + " 'Track " + std::to_string(k % 64 + 1) +
                      "', item at " + std::to_string(k) + " s: the item holds 3 takes; REAPER plays the active one");
    return out;
}

template <class F>
void scan(benchmark::State& state, F&& f) {
    const std::vector<std::string> lines = lines_of(static_cast<std::size_t>(state.range(0)));
    std::size_t bytes = 0;
    for (const auto& l : lines) bytes += l.size();
    for (auto _ : state)
        for (const auto& l : lines) benchmark::DoNotOptimize(f(l));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_PrintableAsciiEnd(benchmark::State& state) {
    scan(state, [](const std::string& l) { return common::printable_ascii_end(l, 0); });
}
void BM_AsciiOnly(benchmark::State& state) {
    scan(state, [](const std::string& l) { return common::ascii_only(l); });
}
void BM_ValidUtf8End(benchmark::State& state) {
    scan(state, [](const std::string& l) { return common::valid_utf8_end(l, 0); });
}

BENCHMARK(BM_PrintableAsciiEnd)->Arg(100000);
BENCHMARK(BM_AsciiOnly)->Arg(100000);
BENCHMARK(BM_ValidUtf8End)->Arg(100000);

}  // namespace
