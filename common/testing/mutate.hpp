#pragma once
// Deterministic mutations of sample inputs, for the readers' fuzzing tests: the same seed
// gives the same inputs on every machine, so a fault found once stays found.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <filesystem>

#include "common/bytes.hpp"
#include "common/files.hpp"

namespace common {

class Mutator {
public:
    explicit Mutator(std::uint64_t seed) : state_(seed) {}
    // A few random edits of the input: bytes flipped, set to edge values, inserted, cut,
    // repeated, or a 32-bit field set to an edge value.
    Bytes mutate(BytesView input);
    std::uint64_t next();
    std::size_t below(std::size_t n) { return n ? static_cast<std::size_t>(next() % n) : 0; }

private:
    std::uint64_t state_;
};

// How long a fuzzing run goes: the runs and seed from QUORVEL_FUZZ_RUNS and
// QUORVEL_FUZZ_SEED where they are set, and at most QUORVEL_FUZZ_SECONDS seconds.
struct FuzzBudget {
    std::uint64_t runs;
    std::uint64_t seed;
    double seconds;
};
FuzzBudget fuzz_budget(std::uint64_t runs, std::uint64_t seed = 0x5eed5eedULL, double seconds = 60);

// One line on stderr of what a fuzzing run fed: the inputs, the seed and the seconds since it
// began, so that a long run can be told and repeated.
void say_fed(const FuzzBudget& budget, std::uint64_t fed, std::chrono::steady_clock::time_point began);

// Feeds mutations of the samples to the target in turn until the budget is spent; the
// number of inputs fed. Every input stays in `last` while the target runs, for a message.
std::uint64_t fuzz(const std::vector<Bytes>& samples, const FuzzBudget& budget,
                   const std::function<void(BytesView)>& target, Bytes* last = nullptr);

// The sessions and projects of a folder of test data (.zud, .pts, .ptf, .rpp), to mutate.
inline std::vector<Bytes> samples(const std::string& folder) {
    std::vector<Bytes> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string ext = e.path().extension().string();
        if (ext == ".zud" || ext == ".pts" || ext == ".ptf" || ext == ".RPP" || ext == ".rpp")
            out.push_back(read_file(e.path().string()));
    }
    return out;
}

}  // namespace common
