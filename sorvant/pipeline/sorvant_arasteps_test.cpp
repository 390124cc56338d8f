// The Melodyne step: on a session that holds the Melodyne list, the archive written under its
// three names with a fixed UUID source, the clip tied to it, its note, and harlune writing the
// project's Melodyne block back; on one without, the edits named as not written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "common/testing/child_testing.hpp"
#include "sorvant/pipeline/sorvant_convert.hpp"
#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/testing/ara_testing.hpp"
#include "sorvant/testing/pipeline_testing.hpp"
#include "sorvant/writers/clips/addara.hpp"

namespace {

namespace fs = std::filesystem;
using common::Bytes;

const std::string TAKE = "{6f1d2c3b-4a59-4e8f-9d0c-1b2a3c4d5e6f}";

struct MelodyneStep : sorvant_testing::PipelineSteps {
    void SetUp() override {
        PipelineSteps::SetUp();
        plan = sorvant_testing::tracks_plan(d / "P.rpp", {{"Vox", 1}});
        plan->ara_arc = addara::arc_wrap(ara_testing::one_edit_archive("vox.wav", TAKE));
        sorvant::ItemRec it = sorvant_testing::clip_item("vox", "take 1", 0, 4800, 0);
        it.where = "track 1 'Vox', item 1";
        it.ara = sorvant::AraRef{TAKE, "vox.wav"};
        plan->tracks[0].items.push_back(it);
        plan->run->ara_uuids = ara_testing::seeded("step");
    }
    sorvant::PlanPtr plan;
};

TEST_F(MelodyneStep, TheArchiveUnderItsThreeNamesAndTheClipTiedToIt) {
    sorvant::Pipeline p(plan, tmpl, d / "Song", "Song", d / "work");
    sorvant_testing::TempDir s;
    p.raw = ara_testing::melodyne_session(s, {{"Vox", {"take 1"}}});
    p.melodyne();

    const auto files = ara_testing::files_in(d / "Song/ARA Data/Melodyne");
    ASSERT_EQ(files.size(), 3u);
    for (const auto& [name, bytes] : files) EXPECT_EQ(bytes, files.begin()->second) << name;
    const auto read = addara::read(p.raw);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].first, "take 1");
    const std::string uuid = read[0].second.substr(0, 8) + "-" + read[0].second.substr(8, 4);
    EXPECT_EQ(files.begin()->first.substr(0, 16), "am_" + uuid);
    ASSERT_EQ(p.mlog.size(), 5u);
    EXPECT_EQ(p.mlog[0].rfind("addara: ARA Data\\Melodyne: REAPER's archive (", 0), 0u) << p.mlog[0];
    EXPECT_NE(p.mlog[0].find("; 2 persistent id(s) renamed) under 3 name(s)"), std::string::npos) << p.mlog[0];
    EXPECT_EQ(p.mlog[1], "addara: 0x4820: 1 source(s), 1 modification(s), the ds_ file");
    EXPECT_EQ(p.mlog[3], "addara: clip 'take 1': Melodyne's modification " + read[0].second.substr(0, 8) + "-" +
                             read[0].second.substr(8, 4) + "-" + read[0].second.substr(12, 4) + "-" +
                             read[0].second.substr(16, 4) + "-" + read[0].second.substr(20));
    EXPECT_EQ(p.mlog[4], "addara: track 'Vox': Melodyne on the track (its ARA setting)");
    ASSERT_FALSE(plan->notes.empty());
    EXPECT_EQ(plan->notes.back(), "track 1 'Vox', item 1: Melodyne's edits written: the clip 'take 1' carries them, from "
                                  "the project's own Melodyne data (in the session's ARA Data folder; proven: Pro Tools "
                                  "played such a session's edits exactly as its own)");

    // harlune writes the project's Melodyne block back from the folder.
    common::write_file(d / "Song/Song.zud", p.raw);
    const auto back = child_testing::output({std::string(QUORVEL_BIN) + "/harlune", d / "Song/Song.zud", "-o", d / "back.rpp"});
    ASSERT_EQ(back.status, 0) << back.out;
    const std::string rpp = common::read_file(d / "back.rpp");
    const auto at = rpp.find("<ARA com.celemony.ara.chunk.13 4\n    <BIN\n");
    ASSERT_NE(at, std::string::npos) << back.out;
    std::string b64;
    for (std::size_t k = at + 42; rpp.compare(k, 5, "    >") != 0; k = rpp.find('\n', k) + 1) {
        const std::size_t from = rpp.find_first_not_of(' ', k);
        b64 += rpp.substr(from, rpp.find('\n', k) - from);
    }
    const auto blob = common::base64_decode(b64);
    ASSERT_TRUE(blob);
    const Bytes arc = addara::arc_open(*blob);
    // The whole archive, its four objects kept, its ids those of the project harlune writes.
    EXPECT_EQ(addara::arc_parse(arc).objs.size(), 4u);
    const auto src = rpp.find("<ARASRC com.celemony.ara.chunk.13 4\n    ", at);
    ASSERT_NE(src, std::string::npos) << rpp.substr(at);
    const std::string guid = rpp.substr(src + 40, rpp.find(' ', src + 40) - src - 40);
    EXPECT_NE(arc.find(guid), Bytes::npos) << guid;
    EXPECT_EQ(arc.find(uuid), Bytes::npos);
}

TEST_F(MelodyneStep, ASessionWithoutTheListKeepsTheClipWithoutItsEdits) {
    sorvant::Pipeline p(plan, tmpl, d / "Song", "Song", d / "work");
    p.raw = addclip_testing::one_track();
    const Bytes before = p.raw;
    p.melodyne();
    EXPECT_EQ(p.raw, before);
    EXPECT_FALSE(fs::exists(d / "Song/ARA Data"));
    ASSERT_EQ(plan->not_written.size(), 1u);
    EXPECT_EQ(plan->not_written[0].first, "track 1 'Vox', item 1");
    EXPECT_EQ(plan->not_written[0].second.rfind("take plug-ins (Melodyne, NOT written: the session holds no Melodyne", 0), 0u);
}

}  // namespace
