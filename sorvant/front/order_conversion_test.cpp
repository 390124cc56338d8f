// A project whose tracks the adders do not write in its order converted through the front
// end's command line: the session put in the project's order, a REAPER folder of two tracks
// made a routing folder over them, and the colour coding REAPER draws with.
#include <gtest/gtest.h>

#include "common/files.hpp"
#include "sorvant/front/quorvel_sorvant.hpp"
#include "sorvant/testing/pipeline_testing.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"
#include "sorvant/testing/sorvant_reader_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "sorvant/writers/tracks/colorscheme.hpp"
#include "sorvant/writers/routing/setfolder.hpp"

namespace {

using common::Bytes;

std::string audio_track(const std::string& name, const std::string& lines = "") {
    return "  <TRACK\n    NAME " + name + "\n" + lines + "    <ITEM\n      POSITION 0\n      LENGTH 1\n" +
           "      <SOURCE WAVE\n        FILE \"" + name + ".wav\"\n      >\n    >\n  >\n";
}

// Vox, the aux track Verb it sends into, the folder Drums over Kick and Snare, then Bass: the
// adders write the audio tracks first, then the aux tracks.
const std::string PROJECT = audio_track("Vox") + "  <TRACK\n    NAME Verb\n    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n  >\n" +
                            "  <TRACK\n    NAME Drums\n    ISBUS 1 1\n  >\n" + audio_track("Kick") +
                            audio_track("Snare", "    ISBUS 2 -1\n") + audio_track("Bass");

struct OrderConversions : sorvant_testing::ClipConversions {};

TEST_F(OrderConversions, TheProjectsOrderAndARoutingFolderArrive) {
    for (const char* n : {"Vox", "Kick", "Snare", "Bass"})
        sorvant_testing::put(d / (std::string(n) + ".wav"), item_testing::wav(1, 48000, 24, 48000));
    const std::string rpp = d / "P.rpp";
    sorvant_testing::put(rpp, reader_testing::rpp(PROJECT));
    const auto r = sorvant_testing::ran([&](const sorvant::RunPtr& run) { return quorvel_sorvant::main({"sorvant", rpp, "-o", d / "F"}, run); });
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string report = common::read_file(d / "F/F-quorvel-report.txt");
    const std::string all = r.out + report;
    for (const char* line :
         {"TRACK ORDER, the project's: 1 'Vox', 2 'Verb', 3 'Drums', 4 'Kick', 5 'Snare', 6 'Bass'\n",
          "track 3 'Drums': the folder is a ROUTING FOLDER in the session and holds 'Kick', 'Snare'"})
        EXPECT_NE(all.find(line), std::string::npos) << line << "\n" << all;
    // The aux tracks are named at their places in the session, not as the last ones made.
    EXPECT_NE(r.out.find("\n  track 2 'Verb': a stereo AUX track; "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n  track 3 'Drums': a stereo AUX track; "), std::string::npos) << r.out;
    EXPECT_EQ(all.find("made the session's LAST track"), std::string::npos) << all;

    const Bytes raw = common::read_file(d / "F/F.zud");
    const setfolder::Read got = setfolder::read(raw);
    std::vector<std::string> names;
    std::string drums;
    std::map<std::string, std::string> name_of;
    for (const auto& row : got.listing) {
        names.push_back(row.name);
        name_of[row.id] = row.name;
        if (row.name == Bytes("Drums")) drums = row.id;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Vox", "Verb", "Drums", "Kick", "Snare", "Bass"}));
    ASSERT_EQ(got.kids.size(), 1u);
    ASSERT_TRUE(got.kids.count(drums));
    std::vector<std::string> members;
    for (const auto& id : got.kids.at(drums)) members.push_back(name_of[id]);
    EXPECT_EQ(members, (std::vector<std::string>{"Kick", "Snare"}));
    // Tracks with no color of their own gray, clips in their track's color, as REAPER draws them.
    EXPECT_EQ(colorscheme::read(raw), (std::pair<int, int>{0, 5}));
}

}  // namespace
