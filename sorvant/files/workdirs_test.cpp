#include "sorvant/files/workdirs.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "sorvant/testing/temp_testing.hpp"

namespace {

namespace fs = std::filesystem;
using namespace sorvant_testing;

// An entry planted in a folder that a sweep looks at: a folder with a file in it, a file, or a
// link to a folder elsewhere.
struct Entry {
    std::string name;
    enum { Dir, File, Link } kind;
    bool stays;
};
void plant(const std::string& p, const Entry& e, const std::string& target) {
    if (e.kind == Entry::Dir) put(p + "/inside", "x");
    else if (e.kind == Entry::File) put(p, "x");
    else fs::create_directory_symlink(target, p);
}

// The id of a process that has ended.
pid_t dead_pid() {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

TEST(Workdirs, MakeAndRemove) {
    scratch();
    std::string par = workdirs::parent();
    EXPECT_EQ(par, (fs::temp_directory_path() / ("quorvel-work-" + std::to_string(::getuid())) / "sorvant").string());
    std::string a = workdirs::make("check");
    std::string b = workdirs::make("check");
    EXPECT_NE(a, b);
    for (const auto& p : {a, b}) {
        EXPECT_EQ(fs::path(p).parent_path().string(), par);
        EXPECT_TRUE(fs::is_directory(p));
        EXPECT_TRUE(fs::is_empty(p));
        std::string name = fs::path(p).filename().string();
        EXPECT_TRUE(std::regex_match(name, std::regex(workdirs::NAME_RE))) << name;
        EXPECT_EQ(name.rfind("check-" + std::to_string(::getpid()) + "-", 0), 0u);
    }
    put(a + "/sub/file", "x");
    workdirs::remove(a);
    EXPECT_FALSE(fs::exists(a));
    workdirs::remove(a);
    workdirs::remove("");
    workdirs::remove(b);
}

TEST(Workdirs, SweepRemovesOnlyFoldersLeftByEndedRuns) {
    scratch();
    workdirs::make("work");  // the parent exists, this process's first sweep is done
    std::string par = workdirs::parent();
    std::string dead = std::to_string(dead_pid());
    std::string self = std::to_string(::getpid());
    std::string running = std::to_string(::getppid());
    TempDir outside;
    fs::create_directories(outside / "target");
    const Entry entries[] = {
        {"work-" + dead + "-abc", Entry::Dir, false},
        {"dec-" + dead + "-A_9", Entry::Dir, false},
        {"work-" + self + "-abc", Entry::Dir, true},
        {"work-" + running + "-abc", Entry::Dir, true},
        {"work-" + dead + "-lnk", Entry::Link, true},
        {"work-" + dead + "-file", Entry::File, true},
        {"Work-" + dead + "-abc", Entry::Dir, true},
        {"work-" + dead, Entry::Dir, true},
        {"work-" + dead + "-a.b", Entry::Dir, true},
        {"work-" + dead + "-", Entry::Dir, true},
    };
    for (const auto& e : entries) plant(par + "/" + e.name, e, outside / "target");
    EXPECT_EQ(workdirs::sweep(), 2);
    for (const auto& e : entries)
        EXPECT_EQ(fs::exists(fs::symlink_status(par + "/" + e.name)), e.stays) << e.name;
    EXPECT_TRUE(fs::is_directory(outside / "target"));
    for (const auto& e : entries) fs::remove_all(par + "/" + e.name);
}

TEST(Workdirs, StaleByProcessAndAge) {
    scratch();
    std::string p = workdirs::make("work");
    double born = *workdirs::birth_time(p);
    long long running = ::getppid();
    EXPECT_FALSE(workdirs::stale(p, ::getpid(), born + 1e9));
    EXPECT_TRUE(workdirs::stale(p, dead_pid(), born));
    EXPECT_FALSE(workdirs::stale(p, running, born + 12 * 3600 - 60));
    EXPECT_TRUE(workdirs::stale(p, running, born + 12 * 3600 + 1));
    EXPECT_FALSE(workdirs::stale(p + "-gone", dead_pid(), born));
    EXPECT_TRUE(workdirs::process(running).running);
    EXPECT_FALSE(workdirs::process(dead_pid()).running);
    EXPECT_FALSE(workdirs::process(running).start);
    // An id beyond any process id counts as running, so the age rule decides.
    EXPECT_TRUE(workdirs::process(1LL << 40).running);
    workdirs::remove(p);
}

// Each signal that ends a process becomes an exit request of 128 + the signal.
TEST(Workdirs, EndingSignalsBecomeExitRequests) {
    scratch();
    workdirs::make("work");
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE}) {
        SCOPED_TRACE(sig);
        struct sigaction cur {};
        ::sigaction(sig, nullptr, &cur);
        if (cur.sa_handler == SIG_IGN) continue;  // ignored by the one that started the tests: left so
        if (cur.sa_handler == SIG_DFL) {
            ADD_FAILURE() << "signal " << sig << " is not answered";
            continue;
        }
        EXPECT_FALSE(workdirs::stop_pending());
        ::raise(sig);
        EXPECT_TRUE(workdirs::stop_pending());
        EXPECT_EQ(workdirs::pending_status(), 128 + sig);
        try {
            workdirs::check_stop();
            ADD_FAILURE() << "no exit request";
        } catch (const workdirs::ExitRequest& x) {
            EXPECT_EQ(x.code(), 128 + sig);
        }
        EXPECT_FALSE(workdirs::stop_pending());
        workdirs::check_stop();
    }
}

// The folder a session is built in lies beside its session folder under a name of its own;
// a later sweep removes only such folders that ended runs recorded as theirs and left as they
// were, never a folder for its name alone.
TEST(Workdirs, FoldersBuiltBesideTheSessionFolderAndTheirSweep) {
    TempDir d;
    // The runs' records of this test apart from those of the converters that other tests run.
    TempDir records;
    const char* was = std::getenv("TMPDIR");
    const std::string kept = was ? was : "";
    ::setenv("TMPDIR", records.path().c_str(), 1);
    struct Restore {
        bool had;
        std::string value;
        ~Restore() { had ? ::setenv("TMPDIR", value.c_str(), 1) : ::unsetenv("TMPDIR"); }
    } restore{was != nullptr, kept};
    const std::string built = workdirs::make_beside(d / "Song");
    EXPECT_EQ(fs::path(built).parent_path().string(), d.path());
    EXPECT_TRUE(fs::is_directory(built) && fs::is_empty(built));
    EXPECT_EQ(workdirs::beside_pid(fs::path(built).filename().string()), ::getpid());
    // A folder named with a slash after it is built beside it, not in it.
    const std::string slashed = workdirs::make_beside(d / "Slashed/");
    EXPECT_EQ(fs::path(slashed).parent_path().string(), d.path());
    EXPECT_TRUE(fs::path(slashed).filename().string().starts_with("Slashed.sorvant-"));
    // A name near the longest a folder holds is cut, and still read.
    const std::string long_one = workdirs::make_beside(d / std::string(250, 'x'));
    EXPECT_LE(fs::path(long_one).filename().string().size(), 255u);
    EXPECT_EQ(workdirs::beside_pid(fs::path(long_one).filename().string()), ::getpid());

    // Folders of those names that no run recorded as its own stay, whatever their ids.
    const std::string dead = std::to_string(dead_pid());
    const std::string self = std::to_string(::getpid());
    const std::string running = std::to_string(::getppid());
    TempDir outside;
    fs::create_directories(outside / "target");
    const Entry entries[] = {
        {"Song.sorvant-" + dead + "-abcdefghij", Entry::Dir, true},
        {"Other name.sorvant-" + dead + "-A_9bcdefgh", Entry::Dir, true},
        {"Song.sorvant-" + self + "-abcdefghij", Entry::Dir, true},
        {"Song.sorvant-" + running + "-abcdefghij", Entry::Dir, true},
        {"Song.sorvant-" + dead + "-linklinkli", Entry::Link, true},
        {"Song.sorvant-" + dead + "-filefilefi", Entry::File, true},
    };
    for (const auto& e : entries) plant(d / e.name, e, outside / "target");
    // What ended runs made and left: a folder built beside a session folder, with what was
    // written in it, and one whose name was since taken by a folder of someone else's making.
    auto left_by_a_run = [&](const std::string& final) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const std::string b = workdirs::make_beside(final);
            put(b + "/Audio Files/a.wav", "x");
            (void)!::write(fds[1], b.data(), b.size());
            ::_exit(0);  // no clean-up, as for a kill
        }
        ::close(fds[1]);
        char buf[4096];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        ::close(fds[0]);
        ::waitpid(pid, nullptr, 0);
        return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    };
    const std::string left = left_by_a_run(d / "Song");
    const std::string taken = left_by_a_run(d / "Taken since");
    ASSERT_TRUE(fs::is_directory(left) && fs::is_directory(taken));
    fs::remove_all(taken);
    put(taken + "/the user's", "x");
    EXPECT_EQ(common::made::sweep("sorvant"), 1);
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::is_regular_file(taken + "/the user's"));
    for (const auto& e : entries) EXPECT_EQ(fs::exists(fs::symlink_status(d / e.name)), e.stays) << e.name;
    EXPECT_TRUE(fs::is_directory(outside / "target"));
    EXPECT_TRUE(fs::is_directory(built));
    // The records read are gone with what they named.
    EXPECT_EQ(common::made::sweep("sorvant"), 0);

    // Put in place whole, never over a folder that took the name meanwhile, empty or not.
    put(built + "/Song.zud", "session");
    fs::create_directories(d / "Taken");
    EXPECT_EQ(workdirs::place_beside(built, d / "Taken"), EEXIST);
    EXPECT_TRUE(fs::is_empty(d / "Taken"));
    EXPECT_EQ(workdirs::place_beside(built, d / "Song"), 0);
    EXPECT_TRUE(fs::is_regular_file(d / "Song/Song.zud"));
    EXPECT_FALSE(fs::exists(built));
}

}  // namespace

namespace {

// Each user's folders under a parent of the user's own: one user's run before another's
// stops neither, and a folder of the user's name that another made is not used.
TEST(Workdirs, EachUserHasAParentOfItsOwn) {
    if (::getuid() != 0) GTEST_SKIP() << "needs to run as root to act as a second user";
    scratch();
    const std::string shared = (fs::temp_directory_path() / "shared-tmp").string();
    fs::create_directories(shared);
    ::chmod(shared.c_str(), 01777);
    // The run of a user in a child: its answer as the exit status.
    auto as_user = [&](uid_t uid, int (*body)()) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("TMPDIR", shared.c_str(), 1);
            if (uid != 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(90);
            ::_exit(body());
        }
        int st = 0;
        ::waitpid(pid, &st, 0);
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    };
    auto makes = [] {
        try {
            workdirs::remove(workdirs::make("work"));
            return 0;
        } catch (const std::exception&) {
            return 1;
        }
    };
    const struct {
        const char* name;
        uid_t first, second;
    } cases[] = {{"root, then another user", 0, 65534}, {"another user, then root", 65533, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(as_user(c.first, makes), 0) << c.name;
        EXPECT_EQ(as_user(c.second, makes), 0) << c.name;
    }
    // A folder at another user's name, made by someone else, is refused.
    const std::string planted = shared + "/quorvel-work-65532";
    fs::create_directories(planted + "/sorvant");
    EXPECT_EQ(as_user(65532, makes), 1);
    std::error_code ec;
    fs::remove_all(shared, ec);
}

}  // namespace
