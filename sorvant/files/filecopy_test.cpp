#include "sorvant/files/filecopy.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "common/bytes.hpp"
#include "common/files.hpp"
#include "common/testing/wav_testing.hpp"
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

// A temporary file of the copy's left beside it.
bool part_left(const Dir& d) {
    for (const auto& e : fs::directory_iterator(d.p))
        if (e.path().filename().string().starts_with("out.wav.part")) return true;
    return false;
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
        EXPECT_FALSE(part_left(d));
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
    EXPECT_FALSE(part_left(d));
    EXPECT_EQ(common::read_file(d / "in.wav"), pattern(1000));

    workdirs::answer_term();
    struct sigaction cur {};
    ::sigaction(SIGTERM, nullptr, &cur);
    if (cur.sa_handler == SIG_DFL || cur.sa_handler == SIG_IGN) GTEST_SKIP() << "SIGTERM was not free to answer";
    ::raise(SIGTERM);
    EXPECT_THROW(filecopy::copy(d / "in.wav", d / "out.wav", d / "in.wav"), workdirs::ExitRequest);
    EXPECT_FALSE(fs::exists(d / "out.wav"));
    EXPECT_FALSE(part_left(d));
}

// A WAV of 24-bit mono samples: fmt, a bext chunk, the samples, then a LIST chunk after them.
Bytes wav_with_tail(std::size_t frames) {
    auto le = [](std::uint32_t v, int n) {
        Bytes b;
        for (int k = 0; k < n; ++k) b += static_cast<char>(v >> (8 * k));
        return b;
    };
    const Bytes samples = pattern(frames * 3);
    const Bytes fmt = le(1, 2) + le(1, 2) + le(48000, 4) + le(144000, 4) + le(3, 2) + le(24, 2);
    const Bytes bext = Bytes("bext") + le(10, 4) + "0123456789";
    const Bytes list = Bytes("LIST") + le(13, 4) + "INFOISFT\x01\0\0\0x" + Bytes(1, '\0');
    const Bytes body = Bytes("WAVE") + "fmt " + le(16, 4) + fmt + bext + "data" + le(static_cast<std::uint32_t>(samples.size()), 4) +
                       samples + list;
    return Bytes("RIFF") + le(static_cast<std::uint32_t>(body.size()), 4) + body;
}

std::int64_t samples_at(const Bytes& w) { return static_cast<std::int64_t>(w.find("data") + 8); }

// The stand-in holds the file's bytes but its samples, at its size and times; the copy made
// behind it is the file byte for byte, with the times, under the stand-in's name.
TEST(FilecopyAhead, StandInThenTheCopy) {
    Dir d;
    const Bytes data = wav_with_tail((std::size_t(3) << 20) + 7);
    common::write_file(d / "in.wav", data);
    const struct timespec times[2] = {{1600000000, 250}, {1500000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (d / "in.wav").c_str(), times, 0), 0);
    const std::int64_t from = samples_at(data), to = from + static_cast<std::int64_t>((std::size_t(3) << 20) + 7) * 3;
    {
        const common::ReadFd in(d / "in.wav");
        EXPECT_EQ(filecopy::samples_span(in.fd, static_cast<std::int64_t>(data.size())), std::pair(from, to));
        // Cut inside the samples: they end at the file's end.
        EXPECT_EQ(filecopy::samples_span(in.fd, from + 100), std::pair(from, from + 100));
    }
    auto a = filecopy::Ahead::prepare(d / "in.wav", d / "out.wav", d / "in.wav", 1 << 20);
    ASSERT_TRUE(a);
    Bytes stand_in = common::read_file(d / "out.wav");
    ASSERT_EQ(stand_in.size(), data.size());
    EXPECT_EQ(stand_in.substr(0, from), data.substr(0, from));
    EXPECT_EQ(stand_in.substr(to), data.substr(to));
    EXPECT_EQ(stand_in.substr(from, to - from), Bytes(to - from, '\0'));
    EXPECT_EQ(mtime_ns(d / "out.wav"), 1500000000LL * 1000000000LL + 123456789);
    a->copy();
    EXPECT_EQ(common::read_file(d / "out.wav"), data);
    EXPECT_EQ(mtime_ns(d / "out.wav"), 1500000000LL * 1000000000LL + 123456789);
    EXPECT_FALSE(part_left(d));
    EXPECT_EQ(std::distance(fs::directory_iterator(d.p), fs::directory_iterator()), 2);
}

// No stand-in, and nothing made, where the plain copy is to do it: too few samples, a file that
// is not a WAV or AIFF (an RF64 among them), one whose chunks do not reach its samples, a name
// already taken.
TEST(FilecopyAhead, NoStandInWhereThePlainCopyGoes) {
    Dir d;
    const Bytes data = wav_with_tail(1000);
    common::write_file(d / "small.wav", data);
    common::write_file(d / "text.wav", pattern(1 << 16));
    Bytes no_data = data;
    no_data.replace(no_data.find("data"), 4, "date");
    common::write_file(d / "nodata.wav", no_data);
    common::write_file(d / "taken.wav", "a file already there");
    common::write_file(d / "rf64.wav", wav_testing::rf64_file(1, 48000, 16, 24000));
    struct Case {
        const char* what;
        std::string src, dst;
        std::int64_t least;
    } cases[] = {
        {"too few samples", d / "small.wav", d / "out.wav", 3001},
        {"not a WAV", d / "text.wav", d / "out.wav", 1},
        {"no data chunk", d / "nodata.wav", d / "out.wav", 1},
        {"an RF64", d / "rf64.wav", d / "out.wav", 1},
        {"name taken", d / "small.wav", d / "taken.wav", 1},
        {"no source", d / "missing.wav", d / "out.wav", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(filecopy::Ahead::prepare(c.src, c.dst, c.src, c.least));
        EXPECT_FALSE(fs::exists(d / "out.wav"));
    }
    EXPECT_EQ(common::read_file(d / "taken.wav"), "a file already there");
    EXPECT_TRUE(filecopy::Ahead::prepare(d / "small.wav", d / "out.wav", d / "small.wav", 3000));
    EXPECT_FALSE(fs::exists(d / "out.wav")) << "a stand-in whose copy was never made stays";
}

// A copy that fails after its stand-in was made says so and leaves nothing under either name:
// a source that shrinks, whose bytes around the samples or whose time change, a destination
// that cannot take the whole file, a folder that went away.
TEST(FilecopyAhead, FailuresAfterTheStandInLeaveNothing) {
    Dir d;
    const Bytes data = wav_with_tail(std::size_t(1) << 20);
    const std::string src = d / "in.wav", dst = d / "sub/out.wav";
    struct Case {
        const char* what;
        std::function<void()> fault, undo;
        std::string reason;
    } cases[] = {
        {"shrinks", [&] { fs::resize_file(src, data.size() - 100); }, [] {}, "the file changed while it was copied"},
        {"grows", [&] { common::write_file(src, data + "more"); }, [] {}, "the file changed while it was copied"},
        {"header changes", [&] {
             Bytes b = data;
             b[24] = '\x44';  // the rate
             common::write_file(src, b);
         }, [] {}, "the file changed while it was copied"},
        {"time changes", [&] {
             const struct timespec t[2] = {{1600000000, 0}, {1600000000, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, src.c_str(), t, 0), 0);
         }, [] {}, "the file changed while it was copied"},
        {"file size limit", [&] {
             ::signal(SIGXFSZ, SIG_IGN);
             struct rlimit r {};
             ::getrlimit(RLIMIT_FSIZE, &r);
             r.rlim_cur = 1 << 20;
             ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &r), 0);
         }, [] {
             struct rlimit r {};
             ::getrlimit(RLIMIT_FSIZE, &r);
             r.rlim_cur = r.rlim_max;
             ::setrlimit(RLIMIT_FSIZE, &r);
             ::signal(SIGXFSZ, SIG_DFL);
         }, std::system_error(EFBIG, std::generic_category()).code().message()},
        {"folder gone", [&] { fs::remove_all(d / "sub"); }, [] {}, std::system_error(ENOENT, std::generic_category()).code().message()},
    };
    for (Way way : {Way::range, Way::loop})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (way == Way::range ? ", through a map" : ", by the read loop"));
            common::write_file(src, data);
            fs::create_directories(d / "sub");
            auto a = filecopy::Ahead::prepare(src, dst, src, 1);
            ASSERT_TRUE(a);
            c.fault();
            try {
                a->copy(way);
                ADD_FAILURE() << "copied";
            } catch (const std::system_error& e) {
                EXPECT_EQ(std::string(e.what()), "cannot copy " + src + " to " + dst + ": " + c.reason);
            }
            c.undo();
            EXPECT_FALSE(fs::exists(dst));
            EXPECT_FALSE(fs::exists(dst + ".part"));
        }

    // A stop asked for while the copy is made ends it, and takes the stand-in too.
    workdirs::answer_term();
    struct sigaction cur {};
    ::sigaction(SIGTERM, nullptr, &cur);
    if (cur.sa_handler == SIG_DFL || cur.sa_handler == SIG_IGN) GTEST_SKIP() << "SIGTERM was not free to answer";
    common::write_file(src, data);
    fs::create_directories(d / "sub");
    auto a = filecopy::Ahead::prepare(src, dst, src, 1);
    ASSERT_TRUE(a);
    ::raise(SIGTERM);
    EXPECT_THROW(a->copy(), workdirs::ExitRequest);
    EXPECT_FALSE(fs::exists(dst));
    EXPECT_FALSE(fs::exists(dst + ".part"));
}

// The copy through maps and the kernel's copy at once, cut into windows at other places than the
// loop's reads, is the file byte for byte at every size about a window's edges; so too from
// another file system (where there is one), between which the kernel refuses its copy and the
// maps take every window.
TEST(FilecopyAhead, EverySizeCopiedWhole) {
    Dir d;
    std::vector<std::string> sources{d / "in.wav"};
    struct stat here {}, shm {};
    if (::stat(d.p.c_str(), &here) == 0 && ::stat("/dev/shm", &shm) == 0 && here.st_dev != shm.st_dev &&
        ::access("/dev/shm", W_OK) == 0)
        sources.push_back("/dev/shm/filecopy_test_" + std::to_string(::getpid()) + ".wav");
    for (const std::string& src : sources)
        for (std::size_t frames : {std::size_t(1), std::size_t(700000), std::size_t(2796203), std::size_t(2796204),
                                   (std::size_t(9) << 20) + 5}) {
            SCOPED_TRACE(src + ", " + std::to_string(frames) + " frames");
            const Bytes data = wav_with_tail(frames);
            common::write_file(src, data);
            auto a = filecopy::Ahead::prepare(src, d / "out.wav", src, 1);
            ASSERT_TRUE(a);
            a->copy();
            EXPECT_EQ(common::read_file(d / "out.wav"), data);
            fs::remove(d / "out.wav");
            fs::remove(src);
        }
}

// Copies src to dst plainly or behind a stand-in; false where no stand-in was made.
bool copy_by(bool ahead, const std::string& src, const std::string& dst) {
    if (!ahead) {
        filecopy::copy(src, dst, src);
        return true;
    }
    auto a = filecopy::Ahead::prepare(src, dst, src, 1);
    if (a) a->copy();
    return a.has_value();
}

// A recording cut short is copied with a header that says what the copy holds: its whole frames
// in the data or SSND chunk (and an AIFF's COMM), the file's size in its RIFF or FORM header; a
// file that is whole is copied byte for byte. Both the plain copy and the one behind a stand-in.
TEST(Filecopy, ACutRecordingsCopySaysWhatItHolds) {
    auto le = [](std::uint32_t v, int n) {
        Bytes b;
        for (int k = 0; k < n; ++k) b += static_cast<char>(v >> (8 * k));
        return b;
    };
    auto be = [](std::uint32_t v, int n) {
        Bytes b;
        for (int k = n - 1; k >= 0; --k) b += static_cast<char>(v >> (8 * k));
        return b;
    };
    // A WAV or AIFF whose header says `said` frames of `channels` x `bits`, holding `bytes` of them.
    auto wav = [&](std::uint32_t said, int channels, int bits, std::size_t bytes) {
        const std::uint32_t align = static_cast<std::uint32_t>(channels * bits / 8);
        const Bytes fmt = le(1, 2) + le(channels, 2) + le(48000, 4) + le(48000 * align, 4) + le(align, 2) + le(bits, 2);
        const Bytes body = Bytes("WAVE") + "fmt " + le(16, 4) + fmt + "data" + le(said * align, 4) + pattern(bytes);
        return Bytes("RIFF") + le(static_cast<std::uint32_t>(4 + 24 + 8 + said * align), 4) + body;
    };
    auto aiff = [&](std::uint32_t said, int channels, int bits, std::size_t bytes) {
        const std::uint32_t align = static_cast<std::uint32_t>(channels * ((bits + 7) / 8));
        const Bytes comm = be(channels, 2) + be(said, 4) + be(bits, 2) + be(0x400e, 2) + be(0xbb800000, 4) + be(0, 4);
        const Bytes body = Bytes("AIFF") + "COMM" + be(18, 4) + comm + "SSND" + be(8 + said * align, 4) + be(0, 8) + pattern(bytes);
        return Bytes("FORM") + be(static_cast<std::uint32_t>(4 + 26 + 16 + said * align), 4) + body;
    };
    struct Case {
        const char* name;
        Bytes file;
        std::uint32_t frames;  // the whole frames held, which the copy's header says
        bool cut;
    };
    const Case cases[] = {
        {"a mono 16-bit WAV cut to 14973 of 24000 frames", wav(24000, 1, 16, 2 * 14973), 14973, true},
        {"a stereo 24-bit WAV cut inside a frame", wav(24000, 2, 24, 6 * 14973 + 4), 14973, true},
        {"a stereo 16-bit AIFF cut to 1000 of 96000 frames", aiff(96000, 2, 16, 4 * 1000), 1000, true},
        {"a mono 24-bit AIFF cut inside a sample", aiff(96000, 1, 24, 3 * 1000 + 2), 1000, true},
        {"a whole WAV", wav(24000, 1, 16, 2 * 24000), 24000, false},
        {"a whole AIFF", aiff(2000, 2, 16, 4 * 2000), 2000, false},
    };
    for (const Case& c : cases) {
        for (const bool ahead : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (ahead ? ", behind a stand-in" : ", copied plainly"));
            Dir d;
            common::write_file(d / "in", c.file);
            ASSERT_TRUE(copy_by(ahead, d / "in", d / "out"));
            const Bytes got = common::read_file(d / "out");
            ASSERT_EQ(got.size(), c.file.size());
            if (!c.cut) {
                EXPECT_EQ(got, c.file);
                continue;
            }
            const bool is_wav = got.starts_with("RIFF");
            const std::size_t at = got.find(is_wav ? "data" : "SSND");
            ASSERT_NE(at, Bytes::npos);
            if (is_wav) {
                const std::uint32_t align = common::le16(got, 32);
                EXPECT_EQ(common::le32(got, 4), got.size() - 8);
                EXPECT_EQ(common::le32(got, at + 4), c.frames * align);
            } else {
                const std::uint32_t align = common::be16(got, 20) * ((common::be16(got, 26) + 7u) / 8u);
                EXPECT_EQ(common::be32(got, 4), got.size() - 8);
                EXPECT_EQ(common::be32(got, 22), c.frames);
                EXPECT_EQ(common::be32(got, at + 4), 8 + c.frames * align);
            }
            // Only the header differs from the source.
            const std::size_t samples = at + (is_wav ? 8 : 16);
            EXPECT_EQ(got.substr(samples), c.file.substr(samples));
        }
    }
    // An RF64's sizes stand in its ds64 chunk: one cut short is copied as it is.
    Dir d;
    const Bytes rf64 = wav_testing::rf64_file(1, 48000, 16, 24000).substr(0, 80 + 2 * 14973);
    common::write_file(d / "in", rf64);
    filecopy::copy(d / "in", d / "out", d / "in");
    EXPECT_EQ(common::read_file(d / "out"), rf64);
}

// A link at the name the copy was once written under is not written through, by either copy.
TEST(Filecopy, ALinkBesideTheCopyIsNotWrittenThrough) {
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "behind a stand-in" : "copied plainly");
        Dir d;
        const Bytes data = wav_with_tail(1000);
        common::write_file(d / "in.wav", data);
        common::write_file(d / "victim", "kept");
        fs::create_symlink(d / "victim", d / "out.wav.part");
        ASSERT_TRUE(copy_by(ahead, d / "in.wav", d / "out.wav"));
        EXPECT_EQ(common::read_file(d / "out.wav"), data);
        EXPECT_EQ(common::read_file(d / "victim"), "kept");
        EXPECT_TRUE(fs::is_symlink(d / "out.wav.part"));
    }
}

// The copy through a map holds a window of the file at a time, never the whole: the process's
// resident memory grows by less than half the file (192 MB, each part of the copy several
// windows), and the copy is whole.
TEST(FilecopyAhead, TheMapHoldsAWindowOfTheFileAtATime) {
    Dir d;
    const std::size_t frames = std::size_t(64) << 20;
    common::write_file(d / "in.wav", wav_with_tail(frames));
    auto a = filecopy::Ahead::prepare(d / "in.wav", d / "out.wav", d / "in.wav", 1);
    ASSERT_TRUE(a);
    // The peak resident memory is counted afresh from here.
    auto status_kb = [](const std::string& key) {
        const Bytes st = common::read_file("/proc/self/status");
        const std::size_t at = st.find(key + ":");
        return at == Bytes::npos ? -1L : std::stol(st.substr(at + key.size() + 1));
    };
    {
        const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
        if (fd < 0 || ::write(fd, "5", 1) != 1 || status_kb("VmHWM") < 0) {
            if (fd >= 0) ::close(fd);
            GTEST_SKIP() << "the peak resident memory cannot be counted afresh here";
        }
        ::close(fd);
    }
    const long before = status_kb("VmRSS");
    a->copy();
    EXPECT_LT(status_kb("VmHWM") - before, 96L << 10);
    EXPECT_TRUE(common::read_file(d / "out.wav") == wav_with_tail(frames));
}

}  // namespace
