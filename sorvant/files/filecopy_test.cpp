#include "sorvant/files/filecopy.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "common/bytes.hpp"
#include "common/files.hpp"
#include "sorvant/files/workdirs.hpp"

namespace {

namespace fs = std::filesystem;
using common::Bytes;
using filecopy::Way;

struct Dir {
    fs::path p;
    Dir() : p(fs::temp_directory_path() / ("filecopy_test_" + std::to_string(::getpid()))) { fs::create_directories(p); }
    ~Dir() { fs::remove_all(p); }
    std::string operator/(const std::string& f) const { return (p / f).string(); }
};

// Bytes of no repeating run, longer than the loop's buffer and not a whole number of its pieces.
Bytes pattern(std::size_t n) {
    Bytes b(n, '\0');
    std::uint32_t x = 2463534242u;
    for (auto& c : b) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = static_cast<char>(x);
    }
    return b;
}

long long mtime_ns(const std::string& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// Every way gives the same bytes under the copy's name, over a file already there, with the
// times of the file named for them, and leaves no part file behind.
TEST(Filecopy, EveryWayCopiesWholeWithTheTimes) {
    Dir d;
    const Bytes data = pattern((std::size_t(9) << 20) + 12345);
    common::write_file(d / "in.wav", data);
    common::write_file(d / "times.wav", "t");
    const struct timespec times[2] = {{1600000000, 250}, {1500000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (d / "times.wav").c_str(), times, 0), 0);
    for (Way way : {Way::range, Way::sendfile, Way::loop}) {
        SCOPED_TRACE(static_cast<int>(way));
        common::write_file(d / "out.wav", "an older file of the same name");
        filecopy::copy(d / "in.wav", d / "out.wav", d / "times.wav", way);
        EXPECT_EQ(common::read_file(d / "out.wav"), data);
        EXPECT_EQ(mtime_ns(d / "out.wav"), 1500000000LL * 1000000000LL + 123456789);
        EXPECT_FALSE(fs::exists(d / "out.wav.part"));
    }
    common::write_file(d / "empty.wav", "");
    filecopy::copy(d / "empty.wav", d / "out.wav", d / "empty.wav");
    EXPECT_EQ(fs::file_size(d / "out.wav"), 0u);
}

// A file whose size the file system does not tell, which the kernel's copies take as empty, is
// still copied to its end.
TEST(Filecopy, FileTheKernelCopiesAsEmpty) {
    if (!fs::exists("/proc/version")) GTEST_SKIP() << "no /proc/version";
    Dir d;
    const Bytes want = common::read_file("/proc/version");
    ASSERT_FALSE(want.empty());
    filecopy::copy("/proc/version", d / "v.txt", d.p.string());
    EXPECT_EQ(common::read_file(d / "v.txt"), want);
}

// What cannot be copied says so and leaves nothing under either name.
TEST(Filecopy, FailuresLeaveNothing) {
    Dir d;
    common::write_file(d / "in.wav", pattern(1000));
    try {
        filecopy::copy(d / "in.wav", d / "no/out.wav", d / "in.wav");
        ADD_FAILURE() << "copied into a missing folder";
    } catch (const std::system_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("cannot copy " + (d / "in.wav") + " to " + (d / "no/out.wav"), 0), 0u)
            << e.what();
    }
    EXPECT_THROW(filecopy::copy(d / "missing.wav", d / "out.wav", d / "in.wav"), std::system_error);
    EXPECT_THROW(filecopy::copy(d / "in.wav", d / "out.wav", d / "missing.wav"), std::system_error);
    EXPECT_FALSE(fs::exists(d / "out.wav"));
    EXPECT_FALSE(fs::exists(d / "out.wav.part"));
    EXPECT_EQ(common::read_file(d / "in.wav"), pattern(1000));

    workdirs::answer_term();
    struct sigaction cur {};
    ::sigaction(SIGTERM, nullptr, &cur);
    if (cur.sa_handler == SIG_DFL || cur.sa_handler == SIG_IGN) GTEST_SKIP() << "SIGTERM was not free to answer";
    ::raise(SIGTERM);
    EXPECT_THROW(filecopy::copy(d / "in.wav", d / "out.wav", d / "in.wav"), workdirs::ExitRequest);
    EXPECT_FALSE(fs::exists(d / "out.wav"));
    EXPECT_FALSE(fs::exists(d / "out.wav.part"));
}

}  // namespace
