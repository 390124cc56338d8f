// The session container on mutated sessions, with a fixed seed: it refuses or reads every
// input, and never crashes or reads past its data. QUORVEL_FUZZ_RUNS, QUORVEL_FUZZ_SEED and
// QUORVEL_FUZZ_SECONDS make a longer or another run.
#include <exception>
#include <string>

#include <gtest/gtest.h>

#include "common/testing/mutate.hpp"
#include "container/ptxtree.hpp"

namespace {

using common::samples;

TEST(Fuzz, TheContainerReadsOrRefusesMutatedSessions) {
    common::Bytes last;
    const auto fed = common::fuzz(samples(std::string(QUORVEL_TESTDATA) + "/protools"), common::fuzz_budget(4000), [](common::BytesView in) {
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

}  // namespace
