// Pro Tools' plug-in list: codes of cache lines, cache files, the shipped table, their merge and
// the one real-time type of a width.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/files.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/plugins/identity/ptcache.hpp"

namespace {

namespace fs = std::filesystem;
using namespace ptcache;

TEST(PluginList, CodesOfCacheValues) {
    struct Case {
        const char* value;
        // A std::string, since some expected codes hold NUL bytes that would end a C string early.
        std::string code;
    };
    // 4294967296 is 2^32, one past the largest code, so the text is used. The last bracket wins in
    // "x (2) (1)", giving bytes 00 00 00 01. FF and 80 take two UTF-8 bytes each, hence six bytes
    // for four characters.
    const Case cases[] = {
        {"AVID (1096173892)", "AVID"},
        {"Digi", "Digi"},
        {"ABCD (4294967296)", "ABCD"},
        {"x (2) (1)", std::string("\0\0\0\x01", 4)},
        {"Neg (-5)", "Neg"},
        {"hi (4286578688)", std::string("\xc3\xbf\xc2\x80\0\0", 6)},  // FF 80 00 00 as characters
    };
    for (const auto& c : cases) EXPECT_EQ(code_of(c.value), c.code) << c.value;
}

// Four blocks under one pair. The first is complete; the second has a CR LF separator, an empty
// name, type "03" and a count that stops before 41; the third has a short id; the fourth has a
// side chain that is no number. The header line gives the first separator the line break it needs
// in front.
const char* CACHE =
    "header text\n"
    "plugin: 0\n"
    "  manufacturerID: Mkr1 (1298887217)\n"
    "productID: Prd1 (1349674033)\n"
    "plugInID: Ty01 (1417228337)\n"
    "name:Widget\n"
    "NumInputs: 1\nNumOutputs: 1\nStemFormats.Input: 0\nStemFormats.Output: 0\n"
    "StemFormats.SideChainIn: \n"
    "PlugInType: 3\nEffectID: com.maker.widget\nMfgName: Maker\n"
    "numGestalts: 2\n 40: 5\n 41: 1\n"
    "plugin: 1\r\n"
    "manufacturerID: Mkr1\nproductID: Prd1\nplugInID: Ty02\nname: \n"
    "NumInputs: 2\nNumOutputs: 2\nStemFormats.Input: 1\nStemFormats.Output: 1\nPlugInType: 03\n"
    "numGestalts: 1\n 40: 5\n 41: 1\n"
    "plugin: 2\n"
    "manufacturerID: Mkr1\nproductID: Prd1\nplugInID: T2\nNumInputs: 1\nNumOutputs: 1\n"
    "StemFormats.Input: 0\nStemFormats.Output: 0\n"
    "plugin: 3\n"
    "manufacturerID: Mkr1\nproductID: Prd1\nplugInID: Ty03\nNumInputs: 1\nNumOutputs: 1\n"
    "StemFormats.Input: 0\nStemFormats.Output: 0\nStemFormats.SideChainIn: x\n";

TEST(PluginList, CacheFiles) {
    sorvant_testing::TempDir dir;
    common::write_file(dir.path() + "/a_Pro Tools.plugincache.txt", CACHE);
    common::write_file(dir.path() + "/.hidden_Pro Tools.plugincache.txt", CACHE);
    common::write_file(dir.path() + "/other.txt", CACHE);
    // Of the three files just the first has a known ending and no leading dot; reading another
    // would raise the record count above two. The absent folder must add nothing and not throw.
    const List live = read_live({dir.path(), dir.path() + "/absent"});
    ASSERT_EQ(live.size(), 1u);
    const auto& recs = live.at({"Mkr1", "Prd1"});
    ASSERT_EQ(recs.size(), 2u);  // a two-character id and a sidechain of a letter are dropped
    EXPECT_EQ(recs[0].id, "Ty01");
    EXPECT_EQ(recs[0].name, "Widget");
    EXPECT_TRUE(recs[0].native);
    EXPECT_EQ(recs[0].effect, "com.maker.widget");
    // The side-chain line is there but empty, which means unset and does not drop the block.
    EXPECT_FALSE(recs[0].sc);
    EXPECT_EQ(recs[0].g41, 1);
    EXPECT_EQ(recs[0].vendor, "Maker");
    EXPECT_EQ(recs[0].source, "live");
    // An empty name is kept as an empty string, not as none.
    EXPECT_EQ(recs[1].name, "");
    // "03" is not the text "3".
    EXPECT_FALSE(recs[1].native);
    EXPECT_FALSE(recs[1].g41);  // the count of one leaves 41 unread
}

TEST(PluginList, TableRowsAndMerge) {
    sorvant_testing::TempDir dir;
    const std::string path = dir.path() + "/types.tsv";
    // The rows end in CR LF, and " 2 " checks that blanks around a number are allowed. Tb01 has
    // twelve cells and Tb02 thirteen, so just the latter has a vendor. Tb03 fails on "one" and
    // Tb04 on its eleven cells, which leaves two records.
    common::write_file(path,
                       "# comment\r\n"
                       "manufacturer\tproduct\tid\tin\tout\tsi\tso\tnative\teffect\tname\r\n"
                       "Mkr1\tPrd1\tOld1\t1\t1\t0\t0\t1\tcom.x\tOld\r\n"
                       "Tab1\tTab2\tTb01\t 2 \t2\t1\t1\t1\tcom.t\tTabled\t0\t1\r\n"
                       "Tab1\tTab2\tTb02\t1\t1\t0\t0\t0\tcom.t\tTabled\t-100\t0\tTable Maker\r\n"
                       "Tab1\tTab2\tTb03\tone\t1\t0\t0\t1\tcom.t\tBad\r\n"
                       "Tab1\tTab2\tTb04\t1\t1\t0\t0\t1\tcom.t\tEleven\t0\r\n");
    const List table = read_table(path);
    const auto& tab = table.at({"Tab1", "Tab2"});
    ASSERT_EQ(tab.size(), 2u);  // the row whose counts are no numbers is skipped
    EXPECT_EQ(tab[0].in, 2);
    EXPECT_EQ(tab[0].sc, 0);
    EXPECT_FALSE(tab[0].vendor);
    EXPECT_EQ(tab[1].vendor, "Table Maker");
    EXPECT_FALSE(tab[1].native);
    EXPECT_TRUE(read_table(dir.path() + "/absent.tsv").empty());

    sorvant_testing::TempDir cache;
    common::write_file(cache.path() + "/b_DAEPlugInRunner.plugincache.txt", CACHE);
    const List all = merged(table, read_live({cache.path()}));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all.begin()->first, (std::pair<std::string, std::string>{"Mkr1", "Prd1"}));  // the table's place
    // Old1 is gone: the live records replace the table's for this pair instead of joining them.
    EXPECT_EQ(all.at({"Mkr1", "Prd1"}).front().source, "live");
}

TEST(PluginList, KeptListAndFind) {
    sorvant_testing::TempDir cache;
    common::write_file(cache.path() + "/b_pluginrunner.plugincache.txt", CACHE);
    ::setenv("SORVANT_PTCACHE", cache.path().c_str(), 1);
    ::setenv("SORVANT_AAXTABLE", (std::string(QUORVEL_BIN) + "/sorvant_aaxtypes.tsv").c_str(), 1);
    // The variables have to be set before the first types() call, because the folders and the
    // table are read then and not again.
    PluginList list;
    List& first = list.types();
    // The same address shows that the second call returned the kept list, on which the records
    // added below depend.
    EXPECT_EQ(&first, &list.types());
    // The shipped table: Avid's stock types.
    const TypeRec* eq3 = list.find("Digi", "47e3", 2, 2);
    ASSERT_TRUE(eq3);
    EXPECT_EQ(eq3->id, "7esr");
    EXPECT_EQ(eq3->source, "table");
    EXPECT_EQ(list.find("Digi", "dn3c", 1, 1)->name, "Dyn3 Compressor/Limiter");
    EXPECT_FALSE(list.find("Digi", "47e3", 1, 2));
    ASSERT_TRUE(list.find("Mkr1", "Prd1", 1, 1));
    EXPECT_FALSE(list.find("Mkr1", "Prd1", 2, 2));  // not a real-time type
    // A record added to the kept list is found; two of one width give none.
    TypeRec added = *list.find("Mkr1", "Prd1", 1, 1);
    // A copy is pushed, not a reference into the list that is being changed.
    first[{"New1", "New2"}].push_back(added);
    EXPECT_TRUE(list.find("New1", "New2", 1, 1));
    // The same record twice makes two matches for one width, so find() gives up.
    first[{"New1", "New2"}].push_back(added);
    EXPECT_FALSE(list.find("New1", "New2", 1, 1));
}

}  // namespace
