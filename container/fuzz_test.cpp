// The session container on mutated sessions, with a fixed seed: it refuses or reads every
// input, and never crashes or reads past its data. QUORVEL_FUZZ_RUNS, QUORVEL_FUZZ_SEED and
// QUORVEL_FUZZ_SECONDS make a longer or another run.
#include <sys/resource.h>
#include <unistd.h>

#include <exception>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/files.hpp"
#include "common/testing/child_testing.hpp"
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

// The ptxtree program on mutated sessions under a limit of memory drawn for each input: it reads,
// refuses or says it could not go on, with a status and never by a signal, and leaves no file of
// its own beside what it was asked to write.
TEST(Fuzz, TheProgramUnderLimitsEndsWithAStatusAndLeavesNothingHalfWritten) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit leaves AddressSanitizer no room for its shadow memory";
#endif
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ptxtree-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string in = (dir / "in.zud").string(), out = (dir / "out.zud").string();
    const common::FuzzBudget budget = common::fuzz_budget(24, 0x5eed0007ULL, 60);
    common::Mutator pick(budget.seed ^ 0x11);
    const rlim_t MB = 1 << 20;
    const auto fed = common::fuzz(samples(std::string(QUORVEL_TESTDATA) + "/protools"), budget, [&](common::BytesView bytes) {
        common::write_file(in, bytes);
        const rlim_t as = (48 + pick.below(200)) * MB;
        const auto ran = child_testing::run_limited({std::string(QUORVEL_BIN) + "/ptxtree", in, "--write", out},
                                                    {{RLIMIT_AS, as}});
        // The system's loader may find no room for the libraries: the program never started.
        if (ran.status == 127 && ran.out.find("error while loading shared libraries") != std::string::npos) return;
        EXPECT_GE(ran.status, 0) << as / MB << " MB";
        EXPECT_LT(ran.status, 128) << as / MB << " MB\n" << ran.out;
        std::size_t others = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            others += e.path().filename() != "in.zud" && e.path().filename() != "out.zud";
        EXPECT_EQ(others, 0u) << as / MB << " MB";
        std::filesystem::remove(out);
    });
    EXPECT_GT(fed, 0u);
    std::filesystem::remove_all(dir);
}

// Each ending signal, landing anywhere in a run on a mutated session: the program ends with its
// status or 128 + the signal, and no temporary file of the run stays; the same command then runs
// to its end.
TEST(Fuzz, TheProgramStoppedByASignalLeavesNothingOfTheRun) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ptxtree-stop-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string in = (dir / "in.zud").string(), out = (dir / "out.zud").string();
    const common::FuzzBudget budget = common::fuzz_budget(24, 0x5eed0009ULL, 60);
    common::Mutator pick(budget.seed ^ 0x33);
    const int signals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE};
    const std::vector<std::string> command{std::string(QUORVEL_BIN) + "/ptxtree", in, "--write", out};
    auto others = [&] {
        std::size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.path().filename() != "in.zud" && e.path().filename() != "out.zud";
        return n;
    };
    const auto fed = common::fuzz(samples(std::string(QUORVEL_TESTDATA) + "/protools"), budget, [&](common::BytesView bytes) {
        common::write_file(in, bytes);
        const int sig = signals[pick.below(std::size(signals))];
        const auto ended = child_testing::stopped(command, sig, std::chrono::microseconds(pick.below(20000)));
        EXPECT_TRUE(ended.status >= 0 && (ended.status < 128 || ended.status == 128 + sig)) << ended.status << " " << strsignal(sig);
        EXPECT_EQ(others(), 0u) << strsignal(sig);
        std::filesystem::remove(out);
        const auto again = child_testing::run(command);
        EXPECT_LT(again.status, 128);
        EXPECT_EQ(others(), 0u);
        std::filesystem::remove(out);
    });
    EXPECT_GT(fed, 0u);
    std::filesystem::remove_all(dir);
}

}  // namespace
