#include "sorvant/files/filestat.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "sorvant/testing/temp_testing.hpp"

namespace {

using sorvant_testing::TempDir;
using sorvant_testing::put;

TEST(FileStat, AMemoAnswersAgainUntilToldToForget) {
    TempDir dir;
    const std::string a = dir / "a.wav";
    // Without a memo each answer is the file system's of the moment.
    EXPECT_FALSE(filestat::is_file(a));
    put(a, "four");
    EXPECT_TRUE(filestat::is_file(a));
    {
        const filestat::Memo memo;
        ASSERT_TRUE(filestat::of(a));
        EXPECT_EQ(filestat::of(a)->size, 4u);
        EXPECT_FALSE(filestat::of(dir / "none"));
        put(a, "ten bytes!");
        put(dir / "none", "now there");
        EXPECT_EQ(filestat::of(a)->size, 4u);
        EXPECT_FALSE(filestat::of(dir / "none"));
        {
            const filestat::Memo inner;  // shares the outer memo, and its end keeps it
        }
        EXPECT_EQ(filestat::of(a)->size, 4u);
        // A file the reader writes itself is asked after afresh.
        filestat::forget(a);
        EXPECT_EQ(filestat::of(a)->size, 10u);
        EXPECT_FALSE(filestat::is_file(dir.path()));
        EXPECT_FALSE(filestat::is_file(""));
    }
    EXPECT_TRUE(filestat::is_file(dir / "none"));
}

// A link is told as one, with what the file system says of the file it reaches; a link that
// reaches nothing is nothing.
TEST(FileStat, ALinkIsToldWithTheFileItReaches) {
    TempDir dir;
    const std::string a = dir / "a.wav", to_a = dir / "to_a.wav", none = dir / "none.wav";
    put(a, "four");
    std::filesystem::create_symlink(a, to_a);
    std::filesystem::create_symlink(dir / "gone.wav", none);
    const auto file = filestat::of(a), link = filestat::of(to_a);
    ASSERT_TRUE(file && link);
    EXPECT_FALSE(file->link);
    EXPECT_TRUE(link->link);
    EXPECT_TRUE(link->regular());
    EXPECT_TRUE(link->same_file(*file));
    EXPECT_EQ(link->size, 4u);
    EXPECT_FALSE(filestat::of(none));
    EXPECT_TRUE(filestat::of(dir.path())->link == false && !filestat::of(dir.path())->regular());
}

}  // namespace
