#include "common/files.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

std::size_t leaf_size(const std::string& p) { return p.size() - (p.rfind('/') + 1); }

// The temporary name beside a file stays within the longest name a folder holds, in the
// file's folder, and two long names that differ only at their ends keep apart.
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

}  // namespace
