// The project parser and planner on mutated projects, with a fixed seed: they refuse or read
// every input, and never crash or read past their data.
// QUORVEL_FUZZ_RUNS, QUORVEL_FUZZ_SEED and QUORVEL_FUZZ_SECONDS make a longer or another run.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/files.hpp"
#include "common/testing/mutate.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/testing/sorvant_testing.hpp"

namespace {

using common::samples;

TEST(Fuzz, TheProjectParserAndPlannerReadOrRefuseMutatedProjects) {
    sorvant_testing::started();
    sorvant_testing::TempDir d;
    const std::string path = d / "fuzz.rpp";
    const auto fed = common::fuzz(samples(std::string(QUORVEL_TESTDATA) + "/reaper"), common::fuzz_budget(3000), [&](common::BytesView in) {
        try {
            auto root = sorvant::parse_rpp(in);
            sorvant::Plan plan(path, *root, 48000);
        } catch (const std::exception&) {
            // a refusal is an answer
        }
    });
    EXPECT_GT(fed, 0u);
}

}  // namespace
