// A project of a stereo file on a stereo track and an item of two takes converted end to end:
// the stereo clips on the track's lanes, the other take on an alternate playlist.
#include <gtest/gtest.h>

#include "common/files.hpp"
#include "sorvant/front/quorvel_sorvant.hpp"
#include "sorvant/pipeline/sorvant_convert.hpp"
#include "sorvant/testing/pipeline_testing.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "sorvant/writers/clips/addalts.hpp"

namespace {

using common::Bytes;

// The base fixture supplies d, the folder that holds the sources, the project and the converted
// session.
struct StereoAndTakes : sorvant_testing::ClipConversions {};

TEST_F(StereoAndTakes, StereoClipsAndTheOtherTakeAreWritten) {
    // Each source is 48000 frames long, which at 48000 Hz fills an item of LENGTH 1 exactly; the
    // account can then say "the whole file" of every clip.
    sorvant_testing::put(d / "st.wav", item_testing::wav(2, 48000, 24, 48000));
    sorvant_testing::put(d / "a.wav", item_testing::wav(1, 48000, 24, 48000));
    sorvant_testing::put(d / "b.wav", item_testing::wav(1, 48000, 24, 48000));
    // The position is pasted into the item's text as it stands, in seconds: "2" becomes sample 2 *
    // 48000 = 96000 in the account below.
    auto pad = [](const std::string& pos) {
        return item_testing::item_block("      NAME st\n      POSITION " + pos + "\n      LENGTH 1\n" +
                                        item_testing::source("st.wav"));
    };
    const std::string rpp = d / "P.rpp";
    // TAKE SEL makes B the playing take of the Gtr item, so b.wav belongs on the track itself and
    // A, though listed first, goes to the alternate playlist.
    sorvant_testing::put(
        rpp, reader_testing::rpp("  <TRACK\n    NAME Pad\n" + pad("0") + pad("2") + "  >\n  <TRACK\n    NAME Gtr\n" +
                                 item_testing::item_block("      NAME A\n      POSITION 0\n      LENGTH 1\n" +
                                                          item_testing::source("a.wav") + "      TAKE SEL\n      NAME B\n" +
                                                          item_testing::source("b.wav")) +
                                 "  >\n"));
    const auto r = sorvant_testing::ran([&](const sorvant::RunPtr& run) { return quorvel_sorvant::main({"sorvant", rpp, "-o", d / "F"}, run); });
    // Stops here on failure, since the checks below need the session file.
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const Bytes raw = common::read_file(d / "F/F.zud");
    // Without this flag a session lacking the Gtr track would pass, as the loop would check
    // nothing.
    bool found = false;
    for (const auto& t : addalts::read(raw))
        if (t.track == Bytes("Gtr")) {
            // Fatal, because the next lines index playlists[1].
            ASSERT_EQ(t.playlists.size(), 2u);
            EXPECT_EQ(t.playlists[1].name, Bytes("Gtr.01"));
            EXPECT_EQ(t.playlists[1].clips, 1u);
            found = true;
        }
    EXPECT_TRUE(found);
    EXPECT_NE(r.out.find("take 1 'A' (a.wav) on the alternate playlist 'Gtr.01'"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("NOT in the session"), std::string::npos) << r.out;
    // The account lists the stereo clips on their track and the alternate playlist with its clip.
    EXPECT_NE(r.out.find("     clip 'st'                   at         0, length    48000, from frame        0 of st.wav (the whole file)\n"
                         "     clip 'st'                   at     96000, length    48000, from frame        0 of st.wav (the "
                         "whole file)\n"),
              std::string::npos)
        << r.out;
    // One search string over adjacent lines, so their order is checked too: b under the track,
    // then the alternate playlist's heading, then a.
    EXPECT_NE(r.out.find("     clip 'b'                    at         0, length    48000, from frame        0 of b.wav (the "
                         "whole file)\n"
                         "    alternate playlist 'Gtr.01': 1 clip(s)\n"
                         "     clip 'a'                    at         0, length    48000, from frame        0 of a.wav (the "
                         "whole file)\n"),
              std::string::npos)
        << r.out;
}

}  // namespace
