// Conversions ended at random moments by each signal that ends a process, SIGKILL among them,
// with a fixed seed: a stopped run leaves neither its session folder nor the folder it built it
// in, and the same command then converts the project; a signal that comes once the whole folder
// has taken its name leaves that session, whole. QUORVEL_FUZZ_RUNS, QUORVEL_FUZZ_SEED and
// QUORVEL_FUZZ_SECONDS make a longer or another run.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/files.hpp"
#include "common/testing/child_testing.hpp"
#include "common/testing/mutate.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"

namespace {

namespace fs = std::filesystem;

// A minute of stereo to convert and a few files to copy: a run of a second or so.
std::string project(const sorvant_testing::TempDir& d) { return item_testing::convert_and_copy_project(d.path(), 2, 60, 4, 20); }

// What lies in the folder but the project and its audio.
std::vector<std::string> left_in(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string n = e.path().filename().string();
        if (n != "big.rpp" && n != "long.wav" && n.rfind("copy", 0) != 0 && n != "tmp" && n != "stdout.txt") out.push_back(n);
    }
    return out;
}

TEST(Fuzz, ConversionsStoppedAtRandomMomentsLeaveNothingInTheWayOfTheSameCommand) {
    sorvant_testing::TempDir d;
    const std::string rpp = project(d), out = d / "Out", tmp = d / "tmp";
    fs::create_directories(tmp);
    struct Tmpdir {
        const char* was = std::getenv("TMPDIR");
        std::string kept = was ? was : "";
        explicit Tmpdir(const std::string& t) { ::setenv("TMPDIR", t.c_str(), 1); }
        ~Tmpdir() {
            if (was) ::setenv("TMPDIR", kept.c_str(), 1);
            else ::unsetenv("TMPDIR");
        }
    } tmpdir(tmp);
    const std::vector<std::string> argv = {std::string(QUORVEL_BIN) + "/sorvant", rpp, "-o", out};
    // How long a whole run takes here, to choose moments within it.
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(child_testing::run(argv).status, 0);
    const double whole = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    fs::remove_all(out);
    const int signals[] = {SIGKILL, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE};
    const common::FuzzBudget budget = common::fuzz_budget(12, 0x5eed0006ULL, 120);
    common::Mutator pick(budget.seed);
    const auto began = std::chrono::steady_clock::now();
    const auto end = began + std::chrono::duration<double>(budget.seconds);
    std::uint64_t runs = 0;
    for (; runs < budget.runs && std::chrono::steady_clock::now() < end; ++runs) {
        const int sig = signals[pick.below(std::size(signals))];
        const double at = whole * static_cast<double>(pick.below(1000)) / 1000.0;
        SCOPED_TRACE(testing::Message() << "run " << runs << ": signal " << sig << " after " << at << " s");
        auto child = child_testing::start(argv, d / "stdout.txt");
        ASSERT_GT(child.pid, 0);
        std::this_thread::sleep_for(std::chrono::duration<double>(at));
        const auto ended = child_testing::finish(child, sig);
        if (ended.status == 0) {
            EXPECT_TRUE(fs::is_regular_file(out + "/Out-quorvel-report.txt"));
        } else if (fs::is_regular_file(out + "/Out-quorvel-report.txt")) {
            // The signal came after the whole folder took its name: the session stays, whole.
            EXPECT_EQ(ended.status, 128 + sig) << common::read_file(d / "stdout.txt");
            EXPECT_TRUE(fs::is_regular_file(out + "/Out.zud"));
        } else {
            EXPECT_EQ(ended.status, 128 + sig) << common::read_file(d / "stdout.txt");
            EXPECT_FALSE(fs::exists(out));
            if (sig != SIGKILL) EXPECT_EQ(left_in(d.path()), std::vector<std::string>());
            const auto again = child_testing::run(argv, d / "stdout.txt");
            EXPECT_EQ(again.status, 0) << common::read_file(d / "stdout.txt");
        }
        EXPECT_EQ(left_in(d.path()), std::vector<std::string>{"Out"});
        fs::remove_all(out);
    }
    common::say_fed(budget, runs, began);
    EXPECT_GT(runs, 0u);
}

}  // namespace
