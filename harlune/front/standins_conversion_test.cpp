// The channel strip stand-ins of a whole conversion.
#include "harlune/rpp/rpp_standins.hpp"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <numbers>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "harlune/front/convert.hpp"
#include "harlune/plugins/avid_params.hpp"
#include "harlune/rpp/rpp_fxchain.hpp"
#include "harlune/rpp/rpp_items.hpp"
#include "harlune/rpp/rpp_text.hpp"
#include "harlune/session/console.hpp"
#include "harlune/testing/rpp_reablocks_testing.hpp"
#include "harlune/testing/testsessions_stock.hpp"

using namespace zud;
using rpp_testing::Block;
using rpp_testing::blocks_of;
using rpp_testing::f64_at;

// A generated session whose clip has Clip Effects: its item carries them as take effects.
TEST(ChannelStripStandins, ClipEffectsOfAGeneratedSession) {
    testsessions::TempDir dir;
    // No inserts, only three Clip Effects settings between 0 and 1. They come out below as +7.2 dB
    // trim (0.6), -12 dB (0.25) and a 2:1 ratio (0.171875).
    dir.write("S.zud", testsessions::stock_session({}, {{"EQ High Gain", 0.25}, {"Cmp Ratio", 0.171875}, {"Input Trim", 0.6}}));
    Options o;
    o.session = dir.file("S.zud");
    o.output = dir.file("S.rpp");
    o.program_path = dir.file("harlune");
    ConversionResult r;
    Conversion s;
    s.console.sink = &null_sink();
    ASSERT_EQ(convert_session(s, &o, &r, nullptr), CONVERTED);
    const std::string project = common::read_file(o.output);
    // Six spaces make this the item's name; a track's NAME has four.
    const std::size_t item = project.find("      NAME \"Vox 1\"\n");
    ASSERT_NE(item, std::string::npos) << project;
    const std::size_t fx = project.find("      <TAKEFX\n        SHOW 0\n        LASTSEL 0\n        DOCKED 0\n", item);
    ASSERT_NE(fx, std::string::npos) << project;
    // Both searches start at the item, so this is its own source. A missing one gives npos, the
    // largest value, and fails too.
    EXPECT_LT(project.find("      <SOURCE WAVE\n", item), fx);
    // The end is where a block closes directly before its item does, so the take effects must come
    // last in the item.
    const std::string take = project.substr(fx, project.find("\n      >\n    >\n", fx) - fx);
    const std::vector<Block> blocks = blocks_of(take);
    // Checked before indexing: trim, equalizer and compressor, in that order.
    ASSERT_EQ(blocks.size(), 3u) << take;
    EXPECT_EQ(blocks[0].preset, "Clip Effects input trim +7.2 dB");
    // The gain is stored as a factor: -12 dB is about 0.2512.
    EXPECT_NEAR(f64_at(blocks[1].state, 24 + 99), std::pow(10.0, -12.0 / 20), 1e-9);  // the High band at -12 dB
    EXPECT_EQ(blocks[2].preset, "Clip Effects Comp/Lim 2:1");
    EXPECT_EQ(s.project.clip_effects_items, 1u);
    EXPECT_EQ(s.project.clips_with_take_fx.count("Vox 1"), 1u);
}
