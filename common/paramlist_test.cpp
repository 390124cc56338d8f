// The parameter-name list's rows: line ends, the first four fields, short lines skipped.
#include <gtest/gtest.h>

#include "common/paramlist.hpp"

namespace {

TEST(ParamList, RowsOfTheText) {
    const auto rows = paramlist::rows("plugin\tfile\tindex\tname\r\nA\ta.vst3\t1\tGain\textra\rB\tb\t2\t\nshort\tline\n\nC\tc\t3\tMix");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].plugin, "plugin");
    EXPECT_EQ(rows[1].name, "Gain");
    EXPECT_EQ(rows[2].plugin, "B");
    EXPECT_EQ(rows[2].name, "");
    EXPECT_EQ(rows[3].index, "3");
    EXPECT_EQ(rows[3].name, "Mix");
    EXPECT_TRUE(paramlist::rows("").empty());
    EXPECT_TRUE(paramlist::is_index("007"));
    EXPECT_FALSE(paramlist::is_index(""));
    EXPECT_FALSE(paramlist::is_index("-1"));
    EXPECT_EQ(paramlist::read("/nonexistent/harlune-params.tsv"), std::nullopt);
}

}  // namespace
