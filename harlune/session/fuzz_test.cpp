// harlune's loading and decoding on mutated sessions, with a fixed seed: every input is
// read or refused, never a crash or a read past its data. QUORVEL_FUZZ_RUNS,
// QUORVEL_FUZZ_SEED and QUORVEL_FUZZ_SECONDS make a longer or another run.
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/files.hpp"
#include "common/testing/child_testing.hpp"
#include "common/testing/mutate.hpp"
#include "harlune/session/decode.hpp"
#include "harlune/session/ptformat.hpp"
#include "harlune/testing/testsessions.hpp"
#include "harlune/testing/testsessions_stages.hpp"
#include "container/ptxtree.hpp"

namespace {

using testsessions::TempDir;

std::vector<common::Bytes> sessions() {
    return {common::read_file(testsessions::fixture("RegionTest.zud")), testsessions::feature_session()};
}

TEST(Fuzz, LoadingReadsOrRefusesMutatedSessionFiles) {
    TempDir dir;
    const std::string path = dir.file("fuzz.zud");
    const auto fed = common::fuzz(sessions(), common::fuzz_budget(2000), [&](common::BytesView in) {
        common::write_file(path, in);
        try {
            ptformat::PTFFormat ptf;
            if (ptf.load(path, 48000) == ptformat::LOADED) {
                zud::SessionModel model;
                zud::decode_session(ptf.unxored, zud::audio_file_refs(ptf), model);
            }
        } catch (const std::exception&) {
            // a refusal is an answer
        }
    });
    EXPECT_GT(fed, 0u);
}

TEST(Fuzz, DecodingReadsOrRefusesMutatedSessionBytes) {
    std::vector<common::Bytes> plain;
    for (const auto& s : sessions()) plain.push_back(ptxtree::unscramble(s));
    const auto fed = common::fuzz(plain, common::fuzz_budget(4000, 0x5eed0002ULL), [](common::BytesView in) {
        try {
            zud::SessionModel model;
            zud::decode_session(in, {{"a.wav", 0}, {"b.wav", 1}}, model);
        } catch (const std::exception&) {
            // a refusal is an answer
        }
    });
    EXPECT_GT(fed, 0u);
}

// The harlune program on mutated sessions under a limit of memory drawn for each input: it
// converts, refuses or says it could not go on, with a status and never by a signal, and leaves
// no file of its own beside the session unless it converted.
TEST(Fuzz, TheProgramUnderLimitsEndsWithAStatusAndLeavesNothingHalfWritten) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit leaves AddressSanitizer no room for its shadow memory";
#endif
    TempDir dir;
    const std::string path = dir.file("fuzz.zud");
    const common::FuzzBudget budget = common::fuzz_budget(24, 0x5eed0008ULL, 90);
    common::Mutator pick(budget.seed ^ 0x22);
    const rlim_t MB = 1 << 20;
    const auto fed = common::fuzz(sessions(), budget, [&](common::BytesView in) {
        common::write_file(path, in);
        const rlim_t as = (48 + pick.below(300)) * MB;
        const auto ran = child_testing::run_limited({testsessions::harlune_program(), path, "--report"}, {{RLIMIT_AS, as}});
        if (ran.status == 127 && ran.out.find("while loading shared") != std::string::npos) return;
        EXPECT_LT(ran.status, 128) << as / MB << " MB\n" << ran.out;
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
        std::sort(left.begin(), left.end());
        if (ran.status == 0)
            EXPECT_EQ(left, (std::vector<std::string>{"fuzz-quorvel-report.txt", "fuzz.rpp", "fuzz.zud"})) << as / MB << " MB";
        else
            EXPECT_EQ(left, std::vector<std::string>{"fuzz.zud"}) << as / MB << " MB\n" << ran.out;
        for (const char* f : {"fuzz.rpp", "fuzz-quorvel-report.txt"}) std::filesystem::remove(dir.file(f));
    });
    EXPECT_GT(fed, 0u);
}

// Each ending signal, landing anywhere in a conversion of a mutated session: harlune ends with
// its status or 128 + the signal, leaving the project and its report both or neither and no
// temporary file; the same command then runs to its end.
TEST(Fuzz, TheProgramStoppedByASignalLeavesNothingOfTheRun) {
    TempDir dir;
    const std::string path = dir.file("fuzz.zud");
    const common::FuzzBudget budget = common::fuzz_budget(24, 0x5eed000aULL, 90);
    common::Mutator pick(budget.seed ^ 0x44);
    const int signals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE};
    const std::vector<std::string> command{testsessions::harlune_program(), path, "--report"};
    auto left = [&] {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::string> alone{"fuzz.zud"}, whole{"fuzz-quorvel-report.txt", "fuzz.rpp", "fuzz.zud"};
    const auto fed = common::fuzz(sessions(), budget, [&](common::BytesView in) {
        common::write_file(path, in);
        const int sig = signals[pick.below(std::size(signals))];
        const auto ended = child_testing::stopped(command, sig, std::chrono::microseconds(pick.below(20000)));
        EXPECT_TRUE(ended.status >= 0 && (ended.status < 128 || ended.status == 128 + sig)) << ended.status << " " << strsignal(sig);
        // A stop that comes while the files are being put in place waits for the last of them.
        EXPECT_TRUE(left() == alone || left() == whole) << ended.status << " " << strsignal(sig);
        for (const char* f : {"fuzz.rpp", "fuzz-quorvel-report.txt"}) std::filesystem::remove(dir.file(f));
        const auto again = child_testing::run(command);
        EXPECT_LT(again.status, 128);
        EXPECT_EQ(left(), again.status == 0 ? whole : alone);
        for (const char* f : {"fuzz.rpp", "fuzz-quorvel-report.txt"}) std::filesystem::remove(dir.file(f));
    });
    EXPECT_GT(fed, 0u);
}

}  // namespace
