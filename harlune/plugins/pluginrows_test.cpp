// Plug-in rows: the learned plug-ins file, the order of the row lookup, and parameter names
// merged across a plug-in's builds.
#include "harlune/plugins/pluginrows.hpp"

#include <gtest/gtest.h>

#include "harlune/testing/testsessions.hpp"

namespace {

struct Fresh {
    zud::PluginTables t;
};

}  // namespace

TEST(LearnedFile, RowsAndTheirFields) {
    Fresh fresh;
    zud::PluginTables& t = fresh.t;
    testsessions::TempDir dir;
    dir.write("harlune-plugins.txt",
              "# taught rows\n"
              "\tABCDwxyzEXT |  VST3: Wide (Maker)\t| wide.vst3 | 12{AB} | 4 | 6 | 65535\r\n"
              "FabFPQ3  | VST3: Pro-Q 3 | q.vst3 | 34{CD} | | x |\n"
              "FabFPQ4  | | q4.vst3 | 35{CD} | 2 | 2 | 0 | My preset\n"
              "NoIdentA | VST3: N | n.vst3 |  | 2 | 2 | 0\n"
              "ThreeFld | VST3: T | t.vst3\n"
              "Short | VST3: S | s.vst3 | 1\n");
    EXPECT_EQ(zud::load_learned_plugins(t, dir.file("harlune")), 3);
    const auto& rows = t.learned;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].prefix, "ABCDwxyz");
    EXPECT_EQ(rows[0].product, "VST3: Wide (Maker)");
    EXPECT_EQ(rows[0].target, "VST3: Wide (Maker)");
    EXPECT_EQ(rows[0].file, "wide.vst3");
    EXPECT_EQ(rows[0].ident, "12{AB}");
    EXPECT_EQ(rows[0].inputs, 4u);
    EXPECT_EQ(rows[0].outputs, 6u);
    EXPECT_EQ(rows[0].header_word, 65535u);
    EXPECT_EQ(rows[0].preset, "");
    // A code's trailing space is part of it; empty numbers are the defaults, other text reads
    // 0; FabFilter rows get the default preset.
    EXPECT_EQ(rows[1].prefix, "FabFPQ3 ");
    EXPECT_EQ(rows[1].inputs, 2u);
    EXPECT_EQ(rows[1].outputs, 0u);
    EXPECT_EQ(rows[1].header_word, 0u);
    EXPECT_EQ(rows[1].preset, "Default Setting");
    EXPECT_EQ(rows[2].product, "FabFPQ4 ");
    EXPECT_EQ(rows[2].preset, "My preset");
    EXPECT_EQ(zud::load_learned_plugins(t, dir.file("elsewhere/harlune")), 0);
}

TEST(RowLookup, OrderOfTheTables) {
    Fresh fresh;
    zud::PluginTables& t = fresh.t;
    zud::PluginRow learned;
    learned.prefix = "DigiTrim";
    learned.product = "Learned Trim";
    learned.ident = "1{X}";
    t.learned.push_back(learned);
    // A learned row with an identity wins over a built-in row that only names the plug-in.
    ASSERT_TRUE(zud::find_plugin_row(t, "DigiTrim"));
    EXPECT_EQ(zud::find_plugin_row(t, "DigiTrim")->product, "Learned Trim");
    // Override rows win over both; the list order decides between prefixes, not their length.
    zud::PluginRow a = learned, b = learned;
    a.prefix = "Digi";
    a.product = "Any Digi";
    b.product = "Exact";
    t.resolved = {a, b};
    EXPECT_EQ(zud::find_plugin_row(t, "DigiTrim")->product, "Any Digi");
    t.resolved.clear();
    t.learned.clear();
    ASSERT_TRUE(zud::find_plugin_row(t, "DigiTrim"));
    EXPECT_EQ(zud::find_plugin_row(t, "DigiTrim")->product, "Trim");
    EXPECT_EQ(zud::find_plugin_row(t, "Digi"), nullptr);  // a key shorter than the prefix
    zud::InsertRecord waves;
    waves.sig = "ksWVabcd";
    waves.kind = 9;
    waves.plugin_subcomp = "C1cm";
    EXPECT_EQ(zud::insert_key(waves), "ksWVabcdC1cm");
    waves.plugin_subcomp = "C1c";
    EXPECT_EQ(zud::insert_key(waves), "ksWVabcd");
}

TEST(ParameterNames, MergedAcrossBuilds) {
    Fresh fresh;
    zud::PluginTables& t = fresh.t;
    testsessions::TempDir dir;
    const std::string path = dir.write("p.tsv",
                                       "plugin\tfile\tindex\tname\n"
                                       "Comp\tcomp.dll\t5\tGain\n"
                                       "Comp\tcomp.vst3\t5\tGain\n"
                                       "Comp\tcomp.dll\t6\tRatio\n"
                                       "Comp\tcomp.vst3\t6\tRatio (x:1)\n"
                                       "Comp\tcomp.vst3\t7\tKnee\n"
                                       "Solo\tsolo.vst3\t000042\tOnly\n");
    EXPECT_EQ(zud::read_param_table(t, path), 6);
    zud::merge_param_names(t);
    const auto& names = t.param_names;
    EXPECT_EQ(names.at("Comp"), (std::map<int, std::string>{{5, "Gain"}}));
    EXPECT_EQ(names.at("Solo"), (std::map<int, std::string>{{42, "Only"}}));
    EXPECT_EQ(zud::read_param_table(t, dir.file("missing.tsv")), -1);
}
