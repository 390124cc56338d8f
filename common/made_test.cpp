#include "common/made.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/files.hpp"

namespace {

namespace fs = std::filesystem;

struct Folder {
    Folder() {
        char pat[] = "/tmp/made-test-XXXXXX";
        path = ::mkdtemp(pat);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string operator/(const std::string& leaf) const { return path + "/" + leaf; }
    std::string path;
};

// The temporary files a run of the program made and left as a kill leaves them: the run's
// process has ended, its record stays.
std::vector<std::string> left_by_a_run(const std::string& program, const std::vector<std::string>& targets) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        common::made::start(program);
        std::string names;
        for (const auto& t : targets) {
            auto* f = new common::TempFile(t);  // never discarded
            names += f->path() + "\n";
        }
        (void)!::write(fds[1], names.data(), names.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    std::vector<std::string> out;
    for (std::size_t at = 0, nl; (nl = got.find('\n', at)) != std::string::npos; at = nl + 1) out.push_back(got.substr(at, nl - at));
    return out;
}

// A later run removes what an ended run of its own program recorded and left, where it is still
// the file recorded; never a file put at that name since, a link there or its target, a file of
// the user's of a temporary file's name, or what another program recorded.
TEST(Made, ALaterRunRemovesOnlyWhatAnEndedRunOfItsProgramMadeAndLeft) {
    Folder d;
    const std::vector<std::string> temps = left_by_a_run("probe", {d / "left.rpp", d / "replaced.rpp", d / "linked.rpp"});
    const std::vector<std::string> others = left_by_a_run("other", {d / "other.rpp"});
    ASSERT_EQ(temps.size(), 3u);
    ASSERT_EQ(others.size(), 1u);
    common::write_file(d / "victim", "the user's\n");
    fs::remove(temps[1]);
    common::write_file(temps[1], "put there since\n");
    fs::remove(temps[2]);
    fs::create_symlink(d / "victim", temps[2]);
    common::write_file(d / "left.rpp.part-0123456789abcdef", "the user's\n");

    EXPECT_EQ(common::made::sweep("probe"), 1);
    EXPECT_FALSE(fs::exists(temps[0]));
    EXPECT_EQ(common::read_file(temps[1]), "put there since\n");
    EXPECT_TRUE(fs::is_symlink(temps[2]));
    EXPECT_EQ(common::read_file(d / "victim"), "the user's\n");
    EXPECT_EQ(common::read_file(d / "left.rpp.part-0123456789abcdef"), "the user's\n");
    EXPECT_TRUE(fs::is_regular_file(others[0]));
    // The record goes with what it named: a second sweep finds nothing.
    for (const auto& e : fs::directory_iterator(common::made::records_folder()))
        EXPECT_FALSE(e.path().filename().string().starts_with("probe-")) << e.path();
    EXPECT_EQ(common::made::sweep("other"), 1);
    EXPECT_FALSE(fs::exists(others[0]));
}

}  // namespace
