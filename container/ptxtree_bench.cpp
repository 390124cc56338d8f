#include <benchmark/benchmark.h>

#include <cstring>

#include "container/ptxtree.hpp"
#include "container/testing/testing_session.hpp"

using namespace testing_session;

namespace {

// About 50 MB: top-level blocks of nested children and raw runs, like a large session's
// clip and automation lists, with an offset index naming a block in each.
const Bytes& big_session() {
    static const Bytes file = [] {
        std::vector<Bytes> tops;
        Bytes body;
        std::vector<std::uint32_t> named;
        std::uint32_t at = 31;
        std::size_t total = 0;
        int n = 0;
        while (total < 50u * 1000 * 1000) {
            Bytes inner;
            for (int k = 0; k < 8; ++k) {
                Bytes leaf = blk(0x1050 + k, Bytes(24 + (n + k) % 40, static_cast<char>('a' + k)));
                inner += Bytes(12, '\x01') + blk(0x1040, leaf + Bytes(6, '\x02'));
            }
            Bytes top = blk(0x1030, Bytes(16, '\x03') + inner);
            named.push_back(at);
            at += static_cast<std::uint32_t>(top.size());
            total += top.size();
            tops.push_back(std::move(top));
            ++n;
        }
        std::vector<IdxEntry> entries;
        for (std::size_t i = 0; i < named.size(); i += 64) {
            std::vector<std::uint32_t> rec(named.begin() + static_cast<long>(i),
                                           named.begin() + static_cast<long>(std::min(named.size(), i + 64)));
            entries.push_back({{{0x1030, 0xffffffff}}, {rec}});
        }
        return ptxtree::scramble(session(tops, index_of(entries)));
    }();
    return file;
}

void BM_RoundTrip(benchmark::State& state) {
    const Bytes& file = big_session();
    for (auto _ : state) {
        ptxtree::Tree tree(ptxtree::unscramble(file));
        Bytes out = tree.to_file_bytes();
        if (out.size() != file.size()) state.SkipWithError("round trip changed the length");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.size()));
    state.counters["blocks"] = static_cast<double>(ptxtree::Tree(ptxtree::unscramble(file)).nblocks);
}
BENCHMARK(BM_RoundTrip)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The same round trip through a held session: the tree edited in place, written and settled.
void BM_RewriteHeld(benchmark::State& state) {
    ptxtree::Held s = ptxtree::hold(big_session());
    for (auto _ : state) {
        s.tree->top_blocks()[1]->edit().push_back(ptxtree::make_raw(-1, "edit"));
        benchmark::DoNotOptimize(ptxtree::rewrite(s).settled);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(s.plain.size()));
}
BENCHMARK(BM_RewriteHeld)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// A session of many small blocks, as a conversion makes one per file it imports: about 2 MB in
// four top-level blocks holding 24,000 blocks of three levels, every sixteenth of those below the
// top level listed in the offset index.
Bytes small_blocks_session() {
    std::vector<Bytes> tops{blk(0x1030, Bytes(8, '\x03'))};
    std::vector<std::uint32_t> named;
    std::uint32_t at = static_cast<std::uint32_t>(ptxtree::HEADER_LEN + 11 + tops[0].size());
    for (int t = 0; t < 3; ++t) {
        Bytes body(4, '\x04');
        for (int n = 0; n < 2700; ++n) {
            Bytes inner;
            for (int k = 0; k < 2; ++k) inner += blk(0x1050 + k, Bytes(200 + (n + k) % 60, static_cast<char>('a' + k))) + Bytes(2, '\x02');
            if (n % 16 == 0) named.push_back(at + 9 + static_cast<std::uint32_t>(body.size()));
            body += blk(0x1040, inner) + Bytes(1 + n % 3, '\x01');
        }
        tops.push_back(blk(0x1031, body));
        at += static_cast<std::uint32_t>(tops.back().size());
    }
    return ptxtree::scramble(session(tops, index_of({{{{0x1040, 0xffffffff}}, {named}}})));
}

// Small edits to that session: each round grows a run near the start, so that every block after
// it is copied from the last bytes and its nodes moved.
void BM_RewriteHeldSmallEdits(benchmark::State& state) {
    ptxtree::Held s = ptxtree::hold(small_blocks_session());
    for (auto _ : state) {
        s.tree->top_blocks()[1]->edit().push_back(ptxtree::make_raw(-1, "edit"));
        benchmark::DoNotOptimize(ptxtree::rewrite(s).settled);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(s.plain.size()));
    state.counters["blocks"] = static_cast<double>(s.tree->nblocks);
}
BENCHMARK(BM_RewriteHeldSmallEdits)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same, each round's stored bytes' digest then taken, as the next import seeds its ids with it.
void BM_RewriteHeldSmallEditsDigested(benchmark::State& state) {
    ptxtree::Held s = ptxtree::hold(small_blocks_session());
    for (auto _ : state) {
        s.tree->top_blocks()[1]->edit().push_back(ptxtree::make_raw(-1, "edit"));
        ptxtree::rewrite(s);
        benchmark::DoNotOptimize(s.digest().get().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(s.plain.size()));
}
BENCHMARK(BM_RewriteHeldSmallEditsDigested)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// This machine's memcpy of the same length, for scale.
void BM_Memcpy(benchmark::State& state) {
    const Bytes& file = big_session();
    Bytes copy(file.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), file.data(), file.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

void BM_Scramble(benchmark::State& state) {
    const Bytes& file = big_session();
    for (auto _ : state) benchmark::DoNotOptimize(ptxtree::scramble(file).data());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.size()));
}
BENCHMARK(BM_Scramble)->Unit(benchmark::kMillisecond);

}  // namespace
