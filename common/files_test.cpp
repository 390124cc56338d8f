#include "common/files.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Folder {
    Folder() {
        char pat[] = "/tmp/files-test-XXXXXX";
        path = ::mkdtemp(pat);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string path;
};

std::string text_of(const std::string& p) {
    try {
        return common::read_file(p);
    } catch (const std::system_error&) {
        return "(none)";
    }
}

std::size_t leaf_size(const std::string& p) { return p.size() - (p.rfind('/') + 1); }

// The temporary name beside a file stays within the longest name a folder holds, in the
// file's folder, and two long names that differ only at their ends keep apart.
TEST(Files, JoinPath) {
    const struct {
        const char *folder, *name, *path;
    } rows[] = {
        {"", "a.wav", "a.wav"},  // no folder: the name alone, never "/a.wav"
        {"/", "a.wav", "/a.wav"},
        {"/x", "a.wav", "/x/a.wav"},
        {"/x/", "a.wav", "/x/a.wav"},
        {"C:\\x\\", "a.wav", "C:\\x\\a.wav"},  // a trailing backslash is a separator
        {"C:\\x", "a.wav", "C:\\x/a.wav"},
        {"/x", "", "/x/"},
    };
    for (const auto& r : rows) EXPECT_EQ(common::join_path(r.folder, r.name), r.path) << r.folder << " " << r.name;
}

TEST(Files, PartPathStaysWithinTheLongestName) {
    const std::string a = "/d/" + std::string(251, 'a');
    const std::string b = "/d/" + std::string(250, 'a') + "b";
    std::string accents = "/d/" + std::string(225, 'x');  // then twelve two-byte letters: 249 bytes
    for (int k = 0; k < 12; ++k) accents += "\xc3\xa9";
    const struct {
        std::string path, suffix, want;
    } kept[] = {
        {"/d/Kick.wav", ".part", "/d/Kick.wav.part"},
        {"Kick.wav", ".part-12", "Kick.wav.part-12"},
        {"/d/" + std::string(250, 'k'), ".part", "/d/" + std::string(250, 'k') + ".part"},
    };
    for (const auto& c : kept) EXPECT_EQ(common::part_path(c.path, c.suffix), c.want);
    for (const std::string& p : {a, b, accents}) {
        const std::string part = common::part_path(p, ".part-123456");
        EXPECT_LE(leaf_size(part), 255u) << p;
        EXPECT_EQ(part.rfind("/d/", 0), 0u);
        EXPECT_TRUE(part.ends_with(".part-123456"));
    }
    EXPECT_NE(common::part_path(a, ".part"), common::part_path(b, ".part"));
    // Cut where a character starts: no byte of a broken one stays before the digest.
    const std::string cut = common::part_path(accents, ".part-123456");
    const std::size_t tilde = cut.rfind('~');
    ASSERT_NE(tilde, std::string::npos);
    EXPECT_EQ(cut[tilde - 1], 'x');
}

// What another user who may write the folder can plant at the name about to be created, or
// leave in the target's place: the write never goes through it, the target ends a plain file
// with the bytes and nothing of the writer's stays beside it.
TEST(Files, TempFileIsNeverSteered) {
    struct Case {
        const char* what;
        std::function<void(const std::string& dir, const std::string& temp)> plant;  // at the first name
        bool target_exists;
    };
    const Case cases[] = {
        {"a link to a victim at the name", [](const std::string& d, const std::string& t) { fs::create_symlink(d + "/victim", t); }, false},
        {"a dangling link at the name", [](const std::string& d, const std::string& t) { fs::create_symlink(d + "/nowhere", t); }, false},
        {"a file at the name", [](const std::string&, const std::string& t) { common::write_file(t, "theirs"); }, false},
        {"nothing, over an existing target", [](const std::string&, const std::string&) {}, true},
        {"a link to a victim at the name, over an existing target",
         [](const std::string& d, const std::string& t) { fs::create_symlink(d + "/victim", t); }, true},
    };
    for (const Case& c : cases) {
        Folder f;
        const std::string target = f.path + "/out.rpp";
        common::write_file(f.path + "/victim", "victim");
        if (c.target_exists) common::write_file(target, "old");
        std::vector<std::string> planted, names;
        {
            common::TempFile t(target, 0666, [&](const std::string& temp, bool in_use) {
                if (in_use) names.push_back(temp);
                if (in_use && planted.empty()) {
                    c.plant(f.path, temp);
                    planted.push_back(temp);
                }
            });
            ASSERT_EQ(t.error(), 0) << c.what;
            EXPECT_EQ(t.path().rfind(target + ".part-", 0), 0u) << c.what;
            EXPECT_EQ(t.write("new bytes"), 0) << c.what;
            EXPECT_EQ(t.place(), 0) << c.what;
        }
        EXPECT_EQ(text_of(f.path + "/victim"), "victim") << c.what;
        EXPECT_EQ(text_of(target), "new bytes") << c.what;
        EXPECT_FALSE(fs::is_symlink(target)) << c.what;
        // Only the planted thing is left beside the target; the names differ each time.
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(f.path))
            if (e.path().filename() != "victim" && e.path().filename() != "out.rpp") left.push_back(e.path().string());
        const bool plants = std::string(c.what).rfind("nothing", 0) != 0;
        EXPECT_EQ(left, plants ? planted : std::vector<std::string>{}) << c.what;
        EXPECT_EQ(names.size(), plants ? 2u : 1u) << c.what;
        if (names.size() == 2) {
            EXPECT_NE(names[0], names[1]);
        }
    }
}

// Ways a temporary file ends without being placed: nothing of it stays, the target and an
// existing file at the name it was to take are kept.
TEST(Files, TempFileLeavesNothingUnplaced) {
    Folder f;
    const std::string target = f.path + "/out.rpp";
    {
        common::TempFile t(f.path + "/no folder/out.rpp");
        EXPECT_EQ(t.error(), ENOENT);
        EXPECT_EQ(t.place(), ENOENT);
    }
    common::write_file(target, "old");
    {
        common::TempFile t(target);
        ASSERT_EQ(t.write("new"), 0);
    }  // dropped unplaced
    {
        common::TempFile t(target);
        ASSERT_EQ(t.write("new"), 0);
        EXPECT_EQ(t.place(false), EEXIST);
        EXPECT_EQ(text_of(target), "old");
        // Another free name then takes it, as a caller choosing the next free name does.
        EXPECT_EQ(t.place(f.path + "/out (1).rpp", false), 0);
    }
    EXPECT_EQ(text_of(target), "old");
    EXPECT_EQ(text_of(f.path + "/out (1).rpp"), "new");
    std::size_t entries = 0;
    for (const auto& e : fs::directory_iterator(f.path)) entries += e.exists() ? 1 : 0;
    EXPECT_EQ(entries, 2u);
    // The whole-file form refuses a folder it cannot write and leaves nothing.
    EXPECT_THROW(common::write_file_atomic(f.path + "/no folder/x", "x"), std::system_error);
}

}  // namespace

namespace {

// Reads through a file's first bytes answer what reads of the file answer: inside the window,
// across its end, beyond it, and at and past the end of a file shorter than the window.
TEST(Files, HeadReadsAnswerAsTheFileDoes) {
    Folder d;
    struct Case {
        std::size_t file_size, window;
    };
    const std::vector<Case> files = {{100, 16}, {10, 16}, {16, 16}, {0, 16}};
    const std::vector<std::pair<std::uint64_t, std::size_t>> reads = {
        {0, 12}, {4, 8}, {12, 4}, {10, 10}, {15, 1}, {16, 8}, {40, 30}, {95, 10}, {100, 4}, {200, 8}, {0, 0}};
    for (const auto& c : files) {
        std::string bytes;
        for (std::size_t i = 0; i < c.file_size; ++i) bytes += static_cast<char>('a' + i % 26);
        const std::string p = d.path + "/f" + std::to_string(c.file_size);
        common::write_file_atomic(p, bytes);
        const common::ReadFd f(p);
        const common::HeadReads head(f.fd, p, c.window);
        for (const auto& [off, n] : reads)
            EXPECT_EQ(head.at(off, n), common::read_at(f.fd, off, n, p))
                << "file of " << c.file_size << " bytes, window " << c.window << ", " << n << " at " << off;
    }
}

// A file holds the bytes only where it is them, however its reads fall: a byte off at either end
// of a read, a file longer or shorter, and none.
TEST(Files, FileHoldsOnlyItsOwnBytes) {
    Folder d;
    std::string big;
    for (std::size_t i = 0; i < (std::size_t(1) << 17) + 7; ++i) big += static_cast<char>('a' + i * 7 % 26);
    const std::string p = d.path + "/f";
    auto with = [](std::string s, std::size_t at) {
        s[at] = '#';
        return s;
    };
    struct Case {
        std::string file, bytes;
        bool holds;
    };
    const std::vector<Case> cases = {
        {big, big, true},
        {"", "", true},
        {big, with(big, 0), false},
        {big, with(big, (1 << 16) - 1), false},
        {big, with(big, 1 << 16), false},
        {big, with(big, big.size() - 1), false},
        {big, big.substr(0, big.size() - 1), false},
        {big, big.substr(0, 1 << 16), false},
        {big.substr(0, 1 << 16), big, false},
        {"", "x", false},
        {"x", "", false},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        common::write_file_atomic(p, cases[k].file);
        EXPECT_EQ(common::file_holds(p, cases[k].bytes), cases[k].holds) << k;
    }
    EXPECT_THROW(common::file_holds(d.path + "/none", ""), std::system_error);
    EXPECT_THROW(common::file_holds(d.path, ""), std::system_error);
}

}  // namespace
