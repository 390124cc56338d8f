/*
 * Makes altered variants of sample inputs and feeds them to a target until a run count or a time
 * limit is reached. fuzz() seeds one Mutator from the budget and draws its choices from it, so the
 * same seed and samples give the same sequence; the clock only decides how far it goes.
 * fuzz_budget() lets environment variables override the caller's figures, and say_fed() prints the
 * seed needed for a repeat.
 */
#include "common/testing/mutate.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "common/env.hpp"

namespace common {

std::uint64_t Mutator::next() {
    // splitmix64
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

Bytes Mutator::mutate(BytesView input) {
    static constexpr std::array<std::uint32_t, 8> EDGES = {0, 1, 0x7f, 0x80, 0xff, 0x7fffffff, 0x80000000, 0xffffffff};
    Bytes out(input);
    const std::size_t edits = 1 + below(4);
    for (std::size_t e = 0; e < edits; ++e) {
        // The extra position is the end, where an insert appends; the other edits test for room
        // first and do nothing there, which also covers an empty input.
        const std::size_t at = below(out.size() + 1);
        switch (below(6)) {
            case 0:
                if (at < out.size()) out[at] = static_cast<char>(out[at] ^ (1 << below(8)));
                break;
            case 1:
                // Only the low byte of the edge value is kept: 0x7fffffff writes 0xff and
                // 0x80000000 writes 0.
                if (at < out.size()) out[at] = static_cast<char>(EDGES[below(EDGES.size())]);
                break;
            case 2: {
                Bytes ins(1 + below(16), '\0');
                for (char& c : ins) c = static_cast<char>(next());
                out.insert(at, ins);
                break;
            }
            case 3:
                if (at < out.size()) out.erase(at, 1 + below(std::min<std::size_t>(64, out.size() - at)));
                break;
            case 4:
                if (at < out.size()) {
                    const std::size_t n = 1 + below(std::min<std::size_t>(256, out.size() - at));
                    const Bytes piece = out.substr(at, n);
                    // One to eight copies go in before the original, so this edit adds at most 8 *
                    // 256 = 2048 bytes.
                    for (std::size_t k = 1 + below(8); k > 0; --k) out.insert(at, piece);
                }
                break;
            default:
                if (at + 4 <= out.size()) {
                    const std::uint32_t v = EDGES[below(EDGES.size())];
                    std::memcpy(out.data() + at, &v, 4);
                }
                break;
        }
    }
    return out;
}

FuzzBudget fuzz_budget(std::uint64_t runs, std::uint64_t seed, double seconds) {
    auto number = [](const char* name, double fallback) {
        const std::string v = common::env_text(name);
        return !v.empty() ? std::strtod(v.c_str(), nullptr) : fallback;
    };
    return FuzzBudget{static_cast<std::uint64_t>(number("QUORVEL_FUZZ_RUNS", static_cast<double>(runs))),
                      static_cast<std::uint64_t>(number("QUORVEL_FUZZ_SEED", static_cast<double>(seed))),
                      number("QUORVEL_FUZZ_SECONDS", seconds)};
}

std::uint64_t fuzz(const std::vector<Bytes>& samples, const FuzzBudget& budget,
                   const std::function<void(BytesView)>& target, Bytes* last) {
    if (samples.empty()) return 0;
    Mutator m(budget.seed);
    const auto began = std::chrono::steady_clock::now();
    const auto end = began + std::chrono::duration<double>(budget.seconds);
    std::uint64_t fed = 0;
    Bytes input;
    // Where last is given, each input is stored there before target runs, so the caller still has
    // the one that made it throw.
    Bytes& kept = last ? *last : input;
    for (; fed < budget.runs; ++fed) {
        // The clock is read before inputs 0, 64, 128 and so on, so up to 64 inputs may run past
        // the limit.
        if ((fed & 63) == 0 && std::chrono::steady_clock::now() > end) break;
        // Now and then a mutation of a mutation, to reach further from the samples.
        const Bytes& base = samples[m.below(samples.size())];
        kept = m.mutate(base);
        if (m.below(4) == 0) kept = m.mutate(kept);
        target(kept);
    }
    say_fed(budget, fed, began);
    return fed;
}

void say_fed(const FuzzBudget& budget, std::uint64_t fed, std::chrono::steady_clock::time_point began) {
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::fprintf(stderr, "fuzzing: %llu inputs of seed %#llx in %.1f s\n", static_cast<unsigned long long>(fed),
                 static_cast<unsigned long long>(budget.seed), s);
}

}  // namespace common
