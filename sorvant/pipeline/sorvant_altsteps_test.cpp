// The clips of stereo tracks and of alternate playlists through the whole pipeline: their lanes
// read back against the plan, and the fades of an alternate playlist written on it.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/files.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/pipeline/sorvant_convert.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/testing/pipeline_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "sorvant/testing/wav_testing.hpp"
#include "sorvant/writers/clips/addclips.hpp"
#include "sorvant/writers/clips/fadesurvey.hpp"
#include "sorvant/writers/clips/setclips.hpp"

namespace {

namespace fs = std::filesystem;

using common::Bytes;
using Row = std::tuple<Bytes, std::uint64_t, std::uint64_t, std::uint64_t, std::uint32_t>;

struct AltSteps : sorvant_testing::ClipConversions {
    const std::string tmpl = std::string(QUORVEL_BIN) + "/sorvant_empty_48k24.zud";
    sorvant::PlanPtr plan;

    // Gtr (mono): its own clip of g.wav, and the alternate playlist Gtr.01 of two clips with a
    // fade in and a fade out; Pad (stereo): a part of st.wav at 0 and at 48000, and a muted item
    // of the two mono files k.L.wav and k.R.wav at 96000.
    void SetUp() override {
        ClipConversions::SetUp();
        fs::create_directories(d / "Song");
        fs::create_directories(d / "work");
        fs::create_directories(d / "src");
        auto root = sorvant::parse_rpp(sorvant_testing::project_text(
            "  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME Gtr\n  >\n  <TRACK\n    NAME Pad\n  >\n"));
        plan = std::make_shared<sorvant::Plan>(d / "song.rpp", *root, 48000);
        const char* names[] = {"Gtr", "Pad"};
        for (int k = 0; k < 2; ++k) {
            auto& t = plan->tracks.at(k);
            t.name = names[k];
            t.width = k + 1;
            t.where = sorvant::track_where(k + 1, names[k]);
        }
        file("g", "g.wav", 96000, 1);
        file("st", "st.wav", 48000, 2);
        plan->tracks[0].items.push_back(item("g", "Riff", 0, 24000, 0));
        sorvant::AltRec alt{"Gtr.01", {item("g", "One", 1000, 24000, 0), item("g", "Two", 48000, 24000, 30000)}, {}};
        alt.fades = {{"in", 0, 0, 480, "eg,0.0,0.0"}, {"out", 54000, 0, 960, "eg,0.0,0.0"}};
        plan->tracks[0].alts = std::vector<sorvant::AltRec>{alt};
        for (std::int64_t pos : {0, 48000}) {
            sorvant::ItemRec it = item("st", "Swell", 0, 24000, pos);
            it.channels = 2;
            plan->tracks[1].items.push_back(it);
        }
        file("kl", "k.L.wav", 48000, 1);
        file("kr", "k.R.wav", 48000, 1);
        sorvant::ItemRec k = item("kl", "Hit", 0, 24000, 96000);
        k.channels = 2;
        k.split = k.paired = true;
        k.file_r = "kr";
        k.parts_lr = {"Hit.L", "Hit.R"};
        k.mute = true;
        plan->tracks[1].items.push_back(k);
    }
    void file(const std::string& key, const std::string& name, std::uint32_t frames, int channels) {
        common::write_file(d / ("src/" + name), addclip_testing::wav24(frames, 48000, channels));
        sorvant::FileRec r;
        r.path = d / ("src/" + name);
        r.base = name;
        r.stem = name.substr(0, name.rfind('.'));
        r.channels = channels;
        r.frames = frames;
        plan->files.set(key, r);
    }
    static sorvant::ItemRec item(const std::string& key, const std::string& label, std::int64_t src, std::int64_t len,
                                 std::int64_t pos) {
        sorvant::ItemRec it = sorvant_testing::clip_item(key, label, src, len, pos);
        it.where = "item '" + label + "'";
        return it;
    }
    static std::vector<Row> lane(const std::string& session, const std::string& name,
                                 std::optional<std::int64_t> side = std::nullopt) {
        const Bytes plain = ptxtree::unscramble(common::read_file(session));
        const ptxtree::Tree tree(plain);
        std::vector<Row> v;
        for (const auto& r : addclips::read_lane(tree, addclips::read_clip_list(tree), name, side))
            v.emplace_back(r.name, static_cast<std::uint64_t>(r.offset), static_cast<std::uint64_t>(r.length), r.start,
                           r.fileno);
        return v;
    }
};

TEST_F(AltSteps, StereoLanesAndAlternatePlaylistsAreWrittenFadedAndReadBack) {
    // A clip of the alternate playlist muted, locked and coloured as a clip of the track's own.
    auto& two = plan->tracks[0].alts->at(0).items[1];
    two.mute = two.lock = true;
    two.color = sorvant::ClipColor{23, "own", 0.0, {}};
    for (bool literal : {false, true}) {
        SCOPED_TRACE(literal ? "literal steps" : "held session");
        plan->run->literal_steps = literal;
        fs::remove_all(d / "Song");
        fs::remove_all(d / "work");
        fs::create_directories(d / "Song");
        fs::create_directories(d / "work");
        const sorvant::Converted c = sorvant::convert(plan, tmpl, d / "Song", "Song", d / "work");
        // g.wav is file 0 (Gtr's clips first), st.wav file 1, k.L.wav 2 and k.R.wav 3.
        EXPECT_EQ(lane(c.session, "Gtr.01"),
                  (std::vector<Row>{{"One", 1000, 24000, 0, 0}, {"Two", 48000, 24000, 30000, 0}}));
        EXPECT_EQ(lane(c.session, "Pad", 0), (std::vector<Row>{{"Swell.L", 0, 24000, 0, 1},
                                                               {"Swell.L", 0, 24000, 48000, 1},
                                                               {"Hit.L", 0, 24000, 96000, 2}}));
        EXPECT_EQ(lane(c.session, "Pad", 1), (std::vector<Row>{{"Swell.R", 0, 24000, 0, 1},
                                                               {"Swell.R", 0, 24000, 48000, 1},
                                                               {"Hit.R", 0, 24000, 96000, 3}}));
        // The split item's mute is on its placement; an alternate playlist's clips are read by
        // its name.
        std::vector<setclips::Row> muted;
        for (const auto& r : setclips::read_clips(common::read_file(c.session)).first)
            if (r.muted || r.locked) muted.push_back(r);
        EXPECT_EQ(muted, (std::vector<setclips::Row>{{"Pad", 96000, true, false}, {"Gtr.01", 30000, true, true}}));
        std::vector<setclips::ColorRow> coloured;
        for (const auto& r : setclips::Clips(common::read_file(c.session)).colors())
            if (r.color != -2) coloured.push_back(r);
        EXPECT_EQ(coloured, (std::vector<setclips::ColorRow>{{"Gtr.01", 30000, 23}}));
        ASSERT_FALSE(c.runs.empty());
        const auto& run = c.runs.back();
        EXPECT_EQ(run.tool, "addfades");
        EXPECT_EQ(run.track, "Gtr.01");
        EXPECT_EQ(run.what, "2 fade(s)");
        EXPECT_EQ(run.args, (std::vector<std::string>{"in@0+480:eg,0.0,0.0", "out@54000-960:eg,0.0,0.0"}));
        const Bytes plain = ptxtree::unscramble(common::read_file(c.session));
        EXPECT_EQ(fadesurvey::fades(ptxtree::Tree(plain)).size(), 2u);
    }
}

// The alternate playlists' clips draw their ids from the digest of the session the stage's first
// playlist run wrote: on the held session, which holds no stored copy of it, as from the step file.
TEST_F(AltSteps, TheHeldAndTheLiteralStepsDrawTheAlternateClipsTheSameIds) {
    std::vector<Bytes> written;
    for (bool literal : {false, true}) {
        plan->run->literal_steps = literal;
        fs::remove_all(d / "Song");
        fs::remove_all(d / "work");
        fs::create_directories(d / "Song");
        fs::create_directories(d / "work");
        written.push_back(common::read_file(sorvant::convert(plan, tmpl, d / "Song", "Song", d / "work").session));
    }
    EXPECT_TRUE(written[0] == written[1]) << "the sessions differ";
}

TEST_F(AltSteps, TheReadBackRefusesLanesThatDifferFromThePlan) {
    sorvant::Pipeline p(plan, tmpl, d / "Song", "Song", d / "work");
    p.run();
    p.read_back();  // as written
    auto refusal = [&] {
        try {
            p.read_back();
        } catch (const sorvant::Refuse& e) {
            return std::string(e.what());
        }
        return std::string("(no refusal)");
    };
    auto& moved = plan->tracks[0].alts->at(0).items[1].pos;
    moved += 1;
    EXPECT_NE(refusal().find("holds clips [(b'One', 1000, 24000, 0, file 0), (b'Two', 48000, 24000, 30000, file 0)] on the "
                             "alternate playlist 'Gtr.01' of track 1 'Gtr', not [(b'One', 1000, 24000, 0, file 0), "
                             "(b'Two', 48000, 24000, 30001, file 0)]"),
              std::string::npos)
        << refusal();
    moved -= 1;
    auto& src = plan->tracks[1].items[1].src;
    src = 5;
    EXPECT_NE(refusal().find("on track 2 'Pad' (its left lane), not [(b'Swell.L', 0, 24000, 0, file 1), (b'Swell.L', 5,"),
              std::string::npos)
        << refusal();
    src = 0;
    auto& right = plan->tracks[1].items[2].parts_lr->second;
    right = "Hit.X";
    EXPECT_NE(refusal().find("on track 2 'Pad' (its right lane), not ["), std::string::npos) << refusal();
    right = "Hit.R";
    // A name is read back whole: one letter off, one short of the one read, or that name itself
    // before the side's suffix.
    auto& label = plan->tracks[1].items[0].label;
    for (const std::string other : {"Swelk", "Swel", "Swell.L", "Swell."}) {
        label = other;
        EXPECT_NE(refusal().find("on track 2 'Pad' (its left lane), not [(b'" + other + ".L', 0, 24000, 0, file 1)"),
                  std::string::npos)
            << refusal();
    }
    label = "Swell";
    plan->tracks[0].items.push_back(item("g", "More", 0, 10, 90000));
    EXPECT_NE(refusal().find("on track 1 'Gtr', not [(b'Riff', 0, 24000, 0, file 0), (b'More'"), std::string::npos)
        << refusal();
    plan->tracks[0].items.pop_back();
    // A playlist asked for under a name no lane of the session bears.
    auto& alt = plan->tracks[0].alts->at(0).name;
    alt = "Gtr.09";
    EXPECT_NE(refusal().find("OUT has 0 0x1052 named b'Gtr.09'"), std::string::npos) << refusal();
    alt = "Gtr.01";
    p.read_back();
}

}  // namespace
