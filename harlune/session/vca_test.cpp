/*
 * Checks that a level is taken only from fader records inside VCA strips, and that the last one in
 * a strip counts.
 */
#include "harlune/session/vca.hpp"

#include <gtest/gtest.h>

#include "harlune/testing/testsessions_mixer.hpp"

namespace {

using namespace testsessions;
using namespace testsessions::mixer;

TEST(VcaFaders, TheLastFaderRecordOfEachVcaStrip) {
    Strip audio;
    audio.head.name = "Audio";
    audio.extra = blk(0x2514, le32b(5) + Bytes(9, '\0'), 2);  // not in a VCA strip
    Bytes d = decoded_session({channel_strip(audio), vca_strip({"VCA 1"}, {-35}), vca_strip({"VCA 2"}, {-10, 20}), vca_strip({"VCA 3"}, {}),
                               blk(0x2514, le32b(7) + Bytes(9, '\0'), 2)});
    std::vector<zud::StripBlock> strips;
    zud::find_strip_blocks(d, strips);
    std::map<std::size_t, std::int32_t> levels;
    zud::find_vca_faders(d, strips, levels);
    // Index 0 is the audio strip. VCA 3 holds no record, so index 3 is absent rather than 0.
    EXPECT_EQ(levels, (std::map<std::size_t, std::int32_t>{{1, -35}, {2, 20}}));
    EXPECT_DOUBLE_EQ(levels.at(1) / 10.0, -3.5);
}

}  // namespace
