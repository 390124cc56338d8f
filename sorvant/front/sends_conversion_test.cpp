// A project's receives converted through the front end's command line: the receive-only track
// an aux track fed by a bus, its receive a send with its level automation, read from the
// written session.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/files.hpp"
#include "container/blocks.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/front/quorvel_sorvant.hpp"
#include "sorvant/testing/pipeline_testing.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "sorvant/writers/routing/addsend.hpp"
#include "sorvant/writers/mix/setauto.hpp"

namespace {

namespace fs = std::filesystem;
using common::Bytes;

// Vox plays a mono file; Verb holds no item and receives Vox at 0.5 post-fader, with a level
// envelope; under a 0 dB pan law and PANLAWFLAGS 3.
const std::string PROJECT =
    "  PANLAW 1\n  PANLAWFLAGS 3\n"
    "  <TRACK\n    NAME Vox\n    <ITEM\n      POSITION 0\n      LENGTH 2\n      <SOURCE WAVE\n        FILE \"vox.wav\"\n"
    "      >\n    >\n  >\n"
    "  <TRACK\n    NAME Verb\n    AUXRECV 0 0 0.5 0 0 0 0 0 0 -1:U 0 -1 ''\n"
    "    <AUXVOLENV\n      ACT 1 -1\n      VOLTYPE 1\n      PT 0 1 0\n      PT 1 0.5 0\n      PT 2 1 0\n    >\n  >\n";

struct SendConversions : sorvant_testing::ClipConversions {};

TEST_F(SendConversions, AReceiveArrivesAsASendIntoAnAuxTrack) {
    sorvant_testing::put(d / "vox.wav", item_testing::wav(1, 48000, 24, 96000));
    const std::string rpp = d / "P.rpp";
    sorvant_testing::put(rpp, reader_testing::rpp(PROJECT));
    const auto r = sorvant_testing::ran([&](const sorvant::RunPtr& run) { return quorvel_sorvant::main({"sorvant", rpp, "-o", d / "F"}, run); });
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    const ptxtree::Tree tree(ptxtree::unscramble(common::read_file(d / "F/F.zud")));
    const addsend::Tracks T = addsend::read_tracks(tree);
    ASSERT_EQ(T.tracks.size(), 2u);
    EXPECT_EQ(T.tracks[1], (addsend::TrackEntry{2, "Verb", 2}));
    // Vox's fader carries the +3.01 dB of the project's 0 dB law at the centre, so its post-fader
    // send plays -6.02 dB a side at -6.0 dB.
    const auto [sent, input] = addsend::read_back(tree, 0, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].slot, 1);
    EXPECT_EQ(sent[0].name, "Bus 9-10");
    EXPECT_EQ(sent[0].level, -60);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->name, "Bus 9-10");
    // The send's level lane: the envelope times the receive, from the session start.
    const auto slots = setauto::send_slots(setauto::find(tree, Bytes("Vox")));
    const setauto::Lane lane = setauto::parse(blocks::kids(slots.at(1), 0x260a).at(0)->parts.at(0).raw()->data, "x");
    EXPECT_EQ(lane.first, -60);
    ASSERT_FALSE(lane.second.empty());
    // It dips at 1 s and is back at the send's level by 2 s.
    EXPECT_LT(std::min_element(lane.second.begin(), lane.second.end(),
                               [](const auto& a, const auto& b) { return a.second < b.second; })
                  ->second,
              -60);
    EXPECT_EQ(lane.second.back().second, -60);
    EXPECT_LE(lane.second.back().first, 96000);
    // The report has nothing to say of either track, and the account lists the aux track.
    const std::string report = common::read_file(d / "F/F-quorvel-report.txt");
    EXPECT_NE(report.find("nothing - everything in this project was carried across"), std::string::npos) << report;
    EXPECT_NE(r.out.find("  track 2 'Verb': a stereo AUX track; input 'Bus 9-10'; fader +0.0 dB; 1 send(s) into it:\n"
                         "     send from 'Vox': post-fader, level -6.0 dB, pan 0; LEVEL AUTOMATION, "),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("NOT WRITTEN (the session differs from the project in each of these):\n  (nothing"),
              std::string::npos);
}

TEST_F(SendConversions, AMainOutputThePlanClearsIsTakenAway) {
    sorvant_testing::put(d / "vox.wav", item_testing::wav(1, 48000, 24, 96000));
    const std::string rpp = d / "P.rpp";
    std::string project = PROJECT;
    project.replace(project.find("    NAME Vox\n"), 13, "    NAME Vox\n    MAINSEND 0 0\n");
    sorvant_testing::put(rpp, reader_testing::rpp(project));
    const auto r = sorvant_testing::ran([&](const sorvant::RunPtr& run) { return quorvel_sorvant::main({"sorvant", rpp, "-o", d / "F"}, run); });
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Vox plays only through its send in the project; the session takes its main output away and says so.
    EXPECT_NE(r.out.find("clearout: track 'Vox': no main output (its 0x260e gone from the main output's 0x260d"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\n  track 1 'Vox': its master send is off: written with NO main output"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("its main output is NOT removed"), std::string::npos) << r.out;
}

}  // namespace
