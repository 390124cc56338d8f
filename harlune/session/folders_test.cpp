/*
 * Builds folder tree blocks from small byte helpers, places them in a decoded session and checks
 * both the returned flag and the map. The cases pair well-formed trees with ones whose counts,
 * markers or length disagree with the content.
 */
#include "harlune/session/folders.hpp"

#include <gtest/gtest.h>

#include "harlune/testing/testsessions_mixer.hpp"

namespace {

using namespace testsessions;
using namespace testsessions::mixer;

Bytes id_record(std::uint64_t id, bool marker = true) { return Bytes(5, '\0') + (marker ? le32b(42) : le32b(0)) + le64b(id); }
Bytes folder(std::uint64_t id, const std::vector<std::uint64_t>& members, bool member_marker = true) {
    Bytes b = id_record(id) + le32b(static_cast<std::uint32_t>(members.size()));
    for (auto m : members) b += id_record(m, member_marker);
    return b;
}
// The stored count can differ from the folders written, and the extra zero bytes go into the
// payload, so a test can make header and content disagree.
Bytes tree(const std::vector<Bytes>& folders, std::size_t extra = 0, std::optional<std::uint32_t> count = {}) {
    return blk(0x210c, le32b(count.value_or(static_cast<std::uint32_t>(folders.size()))) + cat(folders) + Bytes(extra, '\0'));
}

TEST(FolderTree, FoldersAndMembersReadToTheBlocksEnd) {
    struct Case {
        const char* what;
        Bytes block;
        bool ok;
        zud::FolderTree expect;
    };
    const std::vector<Case> cases = {
        {"two folders", tree({folder(7, {1, 2}), folder(8, {3})}), true, {{7, {1, 2}}, {8, {3}}}},
        {"a folder met again appends", tree({folder(7, {1}), folder(7, {2})}), true, {{7, {1, 2}}}},
        {"no folders in six bytes", tree({}), true, {}},
        {"no folders in seven bytes", tree({}, 1), false, {}},
        {"one byte left over", tree({folder(7, {1})}, 1), false, {}},
        {"a member without its marker", tree({folder(7, {1}, false)}), false, {}},
        {"a count beyond the block", tree({folder(7, {1})}, 0, 2), false, {}},
        {"too many folders", tree({}, 0, 4097), false, {}},
    };
    for (const auto& c : cases) {
        // The map starts with an entry of its own, so the comparison fails if old content
        // survives, whether the tree was read or refused.
        zud::FolderTree t{{99, {99}}};
        EXPECT_EQ(zud::find_folder_tree(decoded_session({c.block}), t), c.ok) << c.what;
        EXPECT_EQ(t, c.expect) << c.what;
    }
    zud::FolderTree t;
    EXPECT_FALSE(zud::find_folder_tree(decoded_session({}), t));
}

}  // namespace
