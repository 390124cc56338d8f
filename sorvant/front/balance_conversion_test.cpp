// Balances and the master's pan converted through the front end's command line: a stereo
// track's balance built from a bus and two mono aux tracks, its send leaving from them, and
// the master's balance built from "Bus 23-24" where nothing stands against it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/front/quorvel_sorvant.hpp"
#include "sorvant/testing/pipeline_testing.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/writers/routing/addbus.hpp"
#include "sorvant/writers/routing/addsend.hpp"

namespace {

// Under a 0 dB pan law with PANLAWFLAGS 3, Gtr plays a stereo file at a balance of +0.3 (its left
// side 3.1 dB down) and sends post-fader into Verb.
const std::string GTR =
    "  <TRACK\n    NAME Gtr\n    VOLPAN 1 0.3 -1 -1 1\n    <ITEM\n      POSITION 0\n      LENGTH 1\n"
    "      <SOURCE WAVE\n        FILE \"gtr.wav\"\n      >\n    >\n  >\n";
const std::string VERB = "  <TRACK\n    NAME Verb\n    AUXRECV 0 0 0.5 0 0 0 0 0 0 -1:U 0 -1 ''\n  >\n";
const std::string VOX =
    "  <TRACK\n    NAME Vox\n    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE WAVE\n        FILE \"vox.wav\"\n"
    "      >\n    >\n  >\n";
const std::string LAW0 = "  PANLAW 1\n  PANLAWFLAGS 3\n";

struct BalanceConversions : sorvant_testing::ClipConversions {
    void SetUp() override {
        sorvant_testing::ClipConversions::SetUp();
        sorvant_testing::put(d / "gtr.wav", item_testing::wav(2, 48000, 24, 48000));
        sorvant_testing::put(d / "vox.wav", item_testing::wav(1, 48000, 24, 48000));
    }
    sorvant_testing::Ran convert(const std::string& lines) {
        sorvant_testing::put(d / "P.rpp", reader_testing::rpp(lines));
        return sorvant_testing::ran([&](const sorvant::RunPtr& run) { return quorvel_sorvant::main({"sorvant", d / "P.rpp", "-o", d / "F"}, run); });
    }
    std::vector<std::string> track_names() {
        const ptxtree::Tree tree(ptxtree::unscramble(common::read_file(d / "F/F.zud")));
        std::vector<std::string> names;
        for (const auto& t : addsend::read_tracks(tree).tracks) names.push_back(t.name);
        return names;
    }
};

TEST_F(BalanceConversions, ABalanceIsBuiltAndItsSendLeavesFromTheAuxTracks) {
    const auto r = convert(LAW0 + GTR + VERB);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The build's aux tracks stand right after their track.
    EXPECT_EQ(track_names(), (std::vector<std::string>{"Gtr", "Gtr (L)", "Gtr (R)", "Verb"}));
    EXPECT_NE(r.out.find("balsplit: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("    BUILT: it sends into 'Bus 11-12' and has no main output; its sides play on two mono aux "
                         "tracks:\n      'Gtr (L)': input 'Bus 11', fader -3.1 dB, pan -100\n"
                         "      'Gtr (R)': input 'Bus 12', fader +0.0 dB, pan 100\n"),
              std::string::npos)
        << r.out;
    // The post-fader send into Verb leaves from both aux tracks, each a mono send at -6.0 dB.
    EXPECT_NE(r.out.find("     send from 'Gtr (L)': post-fader, level -6.0 dB, pan -100\n"
                         "     send from 'Gtr (R)': post-fader, level -6.0 dB, pan 100\n"),
              std::string::npos)
        << r.out;
    const ptxtree::Tree tree(ptxtree::unscramble(common::read_file(d / "F/F.zud")));
    for (std::size_t aux : {1u, 2u}) {
        const auto [sent, input] = addsend::read_back(tree, aux, 1);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].name, "Bus 9-10");
        EXPECT_EQ(sent[0].level, -60);
    }
    EXPECT_EQ(r.out.find("pan +30% on a stereo track"), std::string::npos) << r.out;
}

TEST_F(BalanceConversions, TheAccountNamesAClearedOutput) {
    std::string vox = VOX;
    vox.replace(vox.find("    NAME Vox\n"), 13, "    NAME Vox\n    MAINSEND 0 0\n");
    const auto r = convert(vox + "  <TRACK\n    NAME Verb\n    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n  >\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("  track 1 'Vox' has NO main output (the project's master send is off):\n  track 1 'Vox': mono"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  clearout: track 'Vox': no main output"), std::string::npos) << r.out;
}

TEST_F(BalanceConversions, TheMastersBalanceIsBuiltWhereNothingStandsAgainstIt) {
    const auto r = convert("  MASTER_VOLUME 1 0.25 -1 -1 1\n" + VOX);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(track_names(), (std::vector<std::string>{"Vox", "Master L", "Master R"}));
    EXPECT_NE(r.out.find("masterpan: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("master: its balance is BUILT, a Pro Tools master fader having no pan"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("master balance +25 of 100"), std::string::npos) << r.out;
}

TEST_F(BalanceConversions, TheMastersPanIsNotBuiltBesideABalanceBuild) {
    const auto r = convert(LAW0 + "  MASTER_VOLUME 1 0.25 -1 -1 1\n" + GTR);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(track_names(), (std::vector<std::string>{"Gtr", "Gtr (L)", "Gtr (R)"}));
    EXPECT_NE(r.out.find("its pan is NOT built from aux tracks: a stereo track's balance is built from aux tracks in "
                         "this session, and the two builds beside each other were not bounced"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("master balance +25 of 100"), std::string::npos) << r.out;
}

// A build may take any of the empty session's thirteen stereo buses: each declares the
// one-channel halves its two aux tracks take as inputs.
TEST(BuildBuses, EveryBusOfTheEmptySessionHasItsHalves) {
    const auto rows = addbus::read(addclip_testing::empty48());
    auto mono = [&](const std::string& name) {
        return std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return r.name == name && r.ch.size() == 1; });
    };
    for (std::size_t i = 0; i < 13; ++i) {
        const std::string& bus = sorvant::AUX_BUSES[i];
        const std::size_t dash = bus.find('-');
        EXPECT_TRUE(mono(bus.substr(0, dash)) && mono("Bus " + bus.substr(dash + 1))) << bus;
    }
}

}  // namespace
