#include <gtest/gtest.h>

#include "harlune/rpp/rpp_project.hpp"
#include "harlune/testing/testsessions_clips.hpp"
#include "harlune/testing/testsessions_mixer.hpp"

using namespace testsessions;
using namespace zud;

namespace {

Bytes id_record(std::uint64_t id) { return Bytes(5, '\0') + le32b(42) + le64b(id); }
Bytes folder(std::uint64_t id, const std::vector<std::uint64_t>& members) {
    Bytes b = id_record(id) + le32b(static_cast<std::uint32_t>(members.size()));
    for (auto m : members) b += id_record(m);
    return b;
}
Bytes tree(const std::vector<Bytes>& folders) {
    Bytes body = le32b(static_cast<std::uint32_t>(folders.size()));
    for (const Bytes& f : folders) body += f;
    return testing_session::blk(0x210c, body);
}

constexpr std::uint16_t BASIC = 11;

struct Folders {
    Conversion s;
    Bytes bytes;
    Options& o = s.options;
    // Entries (name, type, id, folder flag), the tree's folders, and the written track order.
    // Names in routed play through their folder rather than to the main output.
    Folders(const std::vector<NameEntry>& entries, const std::vector<Bytes>& folders, const std::vector<std::string>& order,
            const std::vector<std::string>& routed = {}) {
        bytes = decoded_session(folders.empty() ? std::vector<Bytes>{name_list(entries)} : std::vector<Bytes>{name_list(entries), tree(folders)});
        s.session_bytes = bytes;
        for (const std::string& n : order) {
            OutTrack t;
            t.name = t.key = n;
            s.out_tracks.push_back(t);
        }
        s.project.no_main_send.insert(routed.begin(), routed.end());
        build_keys_widths_folders(s, o);
    }
    std::vector<std::string> isbus() const {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < s.out_tracks.size(); ++i) {
            auto it = s.project.isbus_text.find(static_cast<int>(i));
            out.push_back(it == s.project.isbus_text.end() ? "0 0" : it->second);
        }
        return out;
    }
};

using V = std::vector<std::string>;

}  // namespace

TEST(Folders, BasicFolderAroundItsTracks) {
    Folders f({{"F", BASIC, 10, true}, {"A", 0, 1}, {"B", 0, 2}, {"C", 0, 3}}, {folder(10, {1, 2, 3})}, {"F", "A", "B", "C"});
    EXPECT_EQ(f.isbus(), (V{"1 1", "0 0", "0 0", "2 -1"}));
    EXPECT_EQ(f.s.project.folder_table_read, 1);
    EXPECT_EQ(f.s.project.basic_folders, 1u);
    EXPECT_TRUE(f.s.project.basic_folder_tracks.count(0));
}

TEST(Folders, BasicFolderLiftedOutOfARoutingFolder) {
    Folders f({{"R", 0, 10, true}, {"A", 0, 1}, {"B", BASIC, 11, true}, {"C", 0, 3}}, {folder(10, {1, 11}), folder(11, {3})},
              {"R", "A", "B", "C"}, {"A"});
    EXPECT_EQ(f.isbus(), (V{"1 1", "2 -1", "1 1", "2 -1"}));
    EXPECT_EQ(f.s.project.basic_in_routing, V{"B out of R"});
    EXPECT_EQ(f.s.project.routing_folders, 1u);
    EXPECT_EQ(f.s.project.basic_folders, 1u);
}

TEST(Folders, RetryKeepsTheBasicFolderInside) {
    Folders f({{"R", 0, 10, true}, {"A", 0, 1}, {"B", BASIC, 11, true}, {"C", 0, 3}, {"D", 0, 4}},
              {folder(10, {1, 11, 4}), folder(11, {3})}, {"R", "A", "B", "C", "D"}, {"A", "D"});
    EXPECT_EQ(f.isbus(), (V{"1 1", "0 0", "1 1", "2 -1", "2 -1"}));
    EXPECT_EQ(f.s.project.routing_members_stuck, V{"B (in R)"});
    EXPECT_EQ(f.s.project.nested_folders, 1u);
    EXPECT_TRUE(f.s.project.basic_in_routing.empty());
}

TEST(Folders, SplitMembersAndTheNameListOrder) {
    // Members split by an unrelated track: no folder, its name listed.
    Folders split({{"X", 0, 5}, {"F", BASIC, 10, true}, {"A", 0, 1}, {"B", 0, 2}}, {folder(10, {1, 2})}, {"F", "A", "X", "B"});
    EXPECT_EQ(split.isbus(), (V{"0 0", "0 0", "0 0", "0 0"}));
    EXPECT_EQ(split.s.project.folder_table_read, 0);
    EXPECT_EQ(split.s.project.unwritten_folder_names, V{"F"});
    // Without a folder table the folder's members follow it in the name list.
    Folders listed({{"F", BASIC, 10, true}, {"A", 0, 1}, {"B", 0, 2}, {"G", BASIC, 11, true}}, {}, {"F", "A", "B"});
    EXPECT_EQ(listed.isbus(), (V{"1 1", "0 0", "2 -1"}));
    EXPECT_EQ(listed.s.project.folder_table_read, 0);
    EXPECT_EQ(listed.s.project.empty_folders, 1u);
}
