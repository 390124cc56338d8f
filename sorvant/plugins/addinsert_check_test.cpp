// Taking the insert of the last settings file out again and writing it back (addinsert --check),
// the insert rows with both inactive markers, the key input of one insert, and inserts written
// into an empty session of this build with tracks added.
#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "common/files.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/testing/tool_testing.hpp"
#include "sorvant/plugins/addinsert.hpp"
#include "sorvant/session/tracktable.hpp"
#include "sorvant/writers/tracks/addtracks.hpp"

namespace {

namespace fs = std::filesystem;
using common::Bytes;
using namespace addinsert;

const Bytes& region_test() {
    static const Bytes raw = common::read_file(std::string(QUORVEL_TESTDATA) + "/protools/RegionTest.zud");
    return raw;
}

Bytes with(const std::vector<Want>& wants, const std::string& dir = "/tmp/session") {
    return add_inserts(region_test(), wants, dir).first;
}

TEST(RemoveLastFileInsert, TypeKeptOrTakenOutWithTheOthersRenumbered) {
    // EQ3 then COMP on one track: COMP's file is last, its type sorts first and is its alone.
    const Bytes two = with({{"Audio 1", "EQ3", {}, {}}, {"Audio 1", "COMP", {{"d_sld1", 4.0}}, {}}});
    auto tree = tree_of(two);
    const auto before = slots_of(*tree);
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(common::le16(t_run(before[0].insert)->data, 0), 1u);
    const std::size_t n_types = blocks::kids(lists(*tree).first, TYPE_ENTRY).size();
    const auto removed = remove_last_file_insert(*tree);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->track, Bytes("Audio 1"));
    EXPECT_EQ(removed->plug, "COMP");
    const auto ratio = std::find_if(removed->values.begin(), removed->values.end(), [](const auto& v) { return v.first == "d_sld1"; });
    ASSERT_NE(ratio, removed->values.end());
    EXPECT_EQ(std::get<double>(ratio->second), 4.0);
    const auto [types, files] = lists(*tree);
    EXPECT_EQ(blocks::kids(types, TYPE_ENTRY).size(), n_types - 1);
    EXPECT_EQ(blocks::kids(files, FILE_ENTRY).size(), 1u);
    const auto after = slots_of(*tree);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(common::le16(t_run(after[0].insert)->data, 0), 0u);
    EXPECT_EQ(templatelib::emit(*after[0].list->blocks()[1]), EMPTY_MEMBER);

    // COMP on two tracks shares one file: nothing is taken out and the tree stays.
    const Bytes shared = with({{"Audio 1", "COMP", {}, {}}, {"Track_Name", "COMP", {}, {}}});
    auto t2 = tree_of(shared);
    EXPECT_FALSE(remove_last_file_insert(*t2));
    EXPECT_EQ(t2->to_file_bytes(), shared);
    // A stereo insert names the stereo file, which no template of the table names; the session
    // as Pro Tools saved it holds no settings file at all.
    EXPECT_FALSE(remove_last_file_insert(*tree_of(with({{"Audio 2", "EQ3", {}, {}}}))));
    EXPECT_FALSE(remove_last_file_insert(*tree_of(region_test())));
    // An insert after the one with the last file stops the removal.
    const Bytes behind = with({{"Track_Name", "EQ3", {}, {}}, {"Audio 1", "GATE", {}, {}}, {"Audio 1", "EQ3", {}, {}}});
    EXPECT_FALSE(remove_last_file_insert(*tree_of(behind)));
}

TEST(AddInsertCheck, WrittenBackByteForByte) {
    sorvant_testing::TempDir dir;
    const std::string eq3 = dir / "eq3.zud", comp = dir / "comp.zud", bypassed = dir / "bypassed.zud",
                      plain = dir / "plain.zud";
    common::write_file(eq3, with({{"Audio 1", "EQ3", {{"d_gai2", 3.0}}, {}}}, dir.path()));
    common::write_file(comp, with({{"Audio 1", "EQ3", {}, {}}, {"Audio 1", "COMP", {}, {}}}, dir.path()));
    common::write_file(bypassed, with({{"Audio 1", "EQ3", {}, {"bypass"}}}, dir.path()));
    common::write_file(plain, region_test());

    EXPECT_EQ(raw_dirs(*tree_of(common::read_file(eq3))).second, "c:\\quorvel");
    const auto good = tool_testing::run(addinsert::main, "addinsert", {"--check", eq3, comp, plain});
    EXPECT_EQ(good.status, 0) << good.out;
    const auto lines = tool_testing::lines(good.out);
    ASSERT_EQ(lines.size(), 3u) << good.out;
    const auto shorter = [](const std::string& line) { return line.substr(0, line.find(" (")); };
    EXPECT_EQ(shorter(lines[0]), "eq3.zud: EQ3 7-Band on 'Audio 1' taken out");
    EXPECT_NE(lines[0].find(" bytes shorter) and written back: the file byte for byte"), std::string::npos) << lines[0];
    EXPECT_EQ(shorter(lines[1]), "comp.zud: Dyn3 Compressor/Limiter on 'Audio 1' taken out");
    EXPECT_NE(lines[1].find("the file byte for byte"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "plain.zud: no insert this tool writes holds the last settings file: nothing to check");

    // Written back with no flags, the bypassed insert comes out otherwise; an early failure
    // gives status 1 whatever the later files give.
    const auto bad = tool_testing::run(addinsert::main, "addinsert", {"--check", bypassed, eq3});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(tool_testing::first_line(bad.out).find("written back: NOT the file ("), std::string::npos) << bad.out;
    const auto usage = tool_testing::run(addinsert::main, "addinsert", {"--check"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(tool_testing::first_line(usage.out), "usage:");
}

// read gives each insert's state as Pro Tools plays it; read_ext the same inserts, through the
// same reading, with the two inactive markers apart and an insert that does not read named.
TEST(InsertRows, MarkersApartKeyInputAndErrors) {
    const Bytes raw = with({{"Audio 1", "EQ3", {}, {"inactive"}}, {"Audio 1", "COMP", {{"__key", Bytes("Bus 3")}}, {"bypass"}}});
    auto tree = tree_of(raw);
    auto rows = read(raw);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].member, 0);
    EXPECT_EQ(rows[0].type_name, Bytes("EQ3 7-Band"));
    EXPECT_EQ(rows[0].state_ids, Bytes("Digi47e37emr"));
    EXPECT_TRUE(rows[0].inactive);
    EXPECT_TRUE(rows[1].bypassed);
    EXPECT_FALSE(rows[1].inactive);
    const tracktable::Tracks tracks = tracktable::read_tracks(*tree);
    auto ext = read_ext(*tree, tracks);
    ASSERT_EQ(ext.size(), 2u);
    EXPECT_EQ(std::make_tuple(ext[0].track, ext[0].slot, ext[1].track, ext[1].slot), std::make_tuple(2, 0, 2, 1));  // the second track
    ASSERT_TRUE(ext[0].type);
    EXPECT_EQ(ext[0].type->name, "EQ3 7-Band");
    EXPECT_EQ(ext[0].settings_file, "Digi47e37emrFact.tfx");
    EXPECT_EQ(ext[0].state_ids, "Digi47e37emr");
    EXPECT_TRUE(ext[0].inactive && ext[0].inactive_b);
    EXPECT_EQ(ext[0].run_len, 326u);
    EXPECT_TRUE(ext[1].bypassed);
    EXPECT_FALSE(ext[1].inactive || ext[1].inactive_b || ext[1].error);

    const auto key = key_of(*tree, "Audio 1", 1);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->name, Bytes("Bus 3"));
    EXPECT_EQ(key->id.size(), 12u);
    EXPECT_FALSE(key_of(*tree, "Audio 1", 0));
    const std::pair<int, std::string> refusals[] = {{2, "member 2 of b'Audio 1' is not an insert"},
                                                    {0, "0 tracks are named b'Nobody'"}};
    for (const auto& [k, why] : refusals) {
        try {
            key_of(*tree, k == 0 ? "Nobody" : "Audio 1", k);
            ADD_FAILURE() << why;
        } catch (const Refuse& r) {
            EXPECT_EQ(std::string(r.what()), why);
        }
    }

    // Marker A alone at 00 is no inactive insert, and read_ext gives the markers apart; an F past
    // the list is refused, naming the track, where read_ext names the insert and reads on.
    Raw* marker_b = slots_of(*tree)[0].settings->parts.back().raw();
    marker_b->edit()[0] = '\x01';
    rows = read(ptxtree::scramble(tree->serialize()));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FALSE(rows[0].inactive);
    ext = read_ext(*tree, tracks);
    EXPECT_TRUE(ext[0].inactive);
    EXPECT_FALSE(ext[0].inactive_b);
    f_run(slots_of(*tree)[1].settings)->edit() = blocks::p16(7);
    ext = read_ext(*tree, tracks);
    ASSERT_EQ(ext.size(), 2u);
    EXPECT_FALSE(ext[0].error);
    EXPECT_EQ(ext[1].error, "type 0 of 3, file 7 of 2");
    EXPECT_FALSE(ext[1].type);
    try {
        read(ptxtree::scramble(tree->serialize()));
        ADD_FAILURE() << "a file index past the list was read";
    } catch (const Refuse& r) {
        EXPECT_EQ(std::string(r.what()), "an insert of b'Audio 1' names type 0 of 3 or file 7 of 2");
    }
    // A used member whose insert holds no 0x2613 gets a row of its place and the failure only.
    const auto slot = slots_of(*tree)[0];
    slot.insert->edit().erase(slot.insert->parts.begin() + blocks::part_index(slot.insert, slot.settings));
    ext = read_ext(*tree, tracks);
    ASSERT_EQ(ext.size(), 2u);
    EXPECT_EQ(ext[0].error, "Fault: an insert holds no 0x2613");
    EXPECT_FALSE(ext[0].type || ext[0].bypassed);
    EXPECT_EQ(ext[1].error, "type 0 of 3, file 7 of 2");
}

TEST(AddInserts, IntoAnEmptySessionOfThisBuild) {
    const Bytes empty = common::read_file(std::string(QUORVEL_BIN) + "/sorvant_empty_48k24.zud");
    const Bytes tracks = addtracks::add_tracks(empty, {{"Gtr", 1}, {"Keys", 2}}).first;
    const auto [raw, log] = add_inserts(tracks, {{"Gtr", "EQ3", {}, {"bypass"}}, {"Keys", "COMP", {}, {"inactive"}}}, "/tmp/s");
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0].substr(0, 20), "insert a of 'Gtr': t");
    const auto back = read(raw);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_TRUE(back[0].bypassed);
    EXPECT_TRUE(back[1].inactive);
}

}  // namespace
