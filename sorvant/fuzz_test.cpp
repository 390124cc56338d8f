// The readers on mutated inputs, with a fixed seed: the session container and the project
// parser and planner refuse or read every input, and never crash or read past their data.
// QUORVEL_FUZZ_RUNS, QUORVEL_FUZZ_SEED and QUORVEL_FUZZ_SECONDS make a longer or another run.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/files.hpp"
#include "common/mutate.hpp"
#include "sorvant/ptxtree.hpp"
#include "sorvant/sorvant.hpp"
#include "sorvant/sorvant_testing.hpp"

namespace {

std::vector<common::Bytes> samples(const std::string& folder) {
    std::vector<common::Bytes> out;
    for (const auto& e : std::filesystem::directory_iterator(std::string(QUORVEL_TESTDATA) + "/" + folder)) {
        const std::string ext = e.path().extension().string();
        if (ext == ".zud" || ext == ".pts" || ext == ".ptf" || ext == ".RPP" || ext == ".rpp")
            out.push_back(common::read_file(e.path().string()));
    }
    return out;
}

TEST(Fuzz, TheContainerReadsOrRefusesMutatedSessions) {
    common::Bytes last;
    const auto fed = common::fuzz(samples("protools"), common::fuzz_budget(4000), [](common::BytesView in) {
        try {
            ptxtree::TreePtr tree = ptxtree::tree_of(in);
            tree->coverage();
            ptxtree::Findings findings;
            (void)tree->to_file_bytes(&findings);
        } catch (const std::exception&) {
            // a refusal is an answer
        }
    }, &last);
    EXPECT_GT(fed, 0u);
}

TEST(Fuzz, TheProjectParserAndPlannerReadOrRefuseMutatedProjects) {
    sorvant_testing::started();
    sorvant_testing::TempDir d;
    const std::string path = d / "fuzz.rpp";
    const auto fed = common::fuzz(samples("reaper"), common::fuzz_budget(3000), [&](common::BytesView in) {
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
