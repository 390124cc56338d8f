// The conversion stages end to end: the rows of out_tracks that the track order stage lists
// under ZUD_DEBUG_FOLD, for a generated session with every kind of row and for a real one.
#include <gtest/gtest.h>

#include <sstream>

#include "harlune/front/convert.hpp"
#include "harlune/plugins/pluginrows.hpp"
#include "harlune/stages/conversion.hpp"
#include "harlune/testing/testsessions_stages.hpp"

namespace {

using namespace testsessions;

std::vector<std::pair<std::string, std::string>> fold_rows(const std::string& err) {
    std::vector<std::pair<std::string, std::string>> rows;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("FOLD outt ", 0) != 0) continue;
        const std::size_t a = line.find(" name '"), b = line.rfind("' pt '");
        if (a == std::string::npos || b == std::string::npos || line.back() != '\'') continue;
        rows.emplace_back(line.substr(a + 7, b - a - 7), line.substr(b + 6, line.size() - b - 7));
    }
    return rows;
}

TEST(StagesEndToEnd, EveryKindOfRowInMixerOrder) {
    TempDir dir;
    const std::string path = dir.write("Features.zud", feature_session());
    RunResult r = harlune({path, "--check"}, {"ZUD_DEBUG_FOLD=1"});
    EXPECT_EQ(fold_rows(r.err), FEATURE_ROWS) << r.err << r.out;

    // Without the switch nothing is traced.
    RunResult quiet = harlune({path, "--check"});
    EXPECT_EQ(quiet.err.find("FOLD"), std::string::npos);
}

// Converts in this process, the console silenced; the state keeps what the stages left.
zud::Conversion convert(const std::string& path, zud::Options o = {}) {
    o.session = path;
    o.check = true;
    zud::ConversionResult result;
    zud::Conversion s;
    s.console.sink = &zud::null_sink();
    zud::convert_session(s, &o, &result, nullptr);
    return s;
}

const zud::OutTrack* row(const zud::Conversion& s, const std::string& name) {
    for (const auto& t : s.out_tracks)
        if (t.name == name) return &t;
    return nullptr;
}

TEST(StagesEndToEnd, TheRowsHoldTheirClips) {
    TempDir dir;
    const zud::Conversion& s = convert(dir.write("Features.zud", feature_session()));
    ASSERT_EQ(s.out_tracks.size(), FEATURE_ROWS.size());

    // The stereo pair: the first leg's clip panned left, the second's right.
    const zud::OutTrack* gtr = row(s, "Gtr");
    ASSERT_TRUE(gtr);
    ASSERT_EQ(gtr->clips.size(), 2u);
    EXPECT_EQ(gtr->clips[0].pan, -1);
    EXPECT_EQ(gtr->clips[1].pan, 1);
    EXPECT_EQ(s.track_leg_run.at("Gtr"), 2);
    EXPECT_EQ(s.stereo_tracks_merged, 1u);

    // Three legs of identical clips: one track three channels wide.
    const zud::OutTrack* amb = row(s, "Amb");
    ASSERT_TRUE(amb);
    EXPECT_EQ(amb->clips.size(), 1u);
    EXPECT_EQ(s.surround_track_width.at("Amb"), 3);

    // The clip group laid out as its two pieces from one second on.
    const zud::OutTrack* grp = row(s, "Grp");
    ASSERT_TRUE(grp);
    ASSERT_EQ(grp->clips.size(), 2u);
    EXPECT_EQ(grp->clips[0].name, "Piece A");
    EXPECT_DOUBLE_EQ(grp->clips[0].position, 1.0);
    EXPECT_EQ(grp->clips[1].name, "Piece B");
    EXPECT_DOUBLE_EQ(grp->clips[1].position, 2.0);
    EXPECT_EQ(grp->clips[1].group_name, "Grp group");
    EXPECT_EQ(s.clip_groups_flat, 1u);

    // Looped three times: the clip and two passes after it.
    const zud::OutTrack* loop = row(s, "Loop");
    ASSERT_TRUE(loop);
    ASSERT_EQ(loop->clips.size(), 3u);
    EXPECT_DOUBLE_EQ(loop->clips[2].position, 2.0);
    EXPECT_EQ(loop->clips[2].placement_position, 96000);
    EXPECT_EQ(s.loop_passes, 3u);

    // Overlapping clips in placement order: the first ends where the second begins.
    const zud::OutTrack* over = row(s, "Over");
    ASSERT_TRUE(over);
    ASSERT_EQ(over->clips.size(), 2u);
    EXPECT_DOUBLE_EQ(over->clips[0].length, 1.0);
    EXPECT_DOUBLE_EQ(over->clips[1].length, 2.0);

    // The instrument track with the MIDI track's item, two notes from a quarter note in.
    const zud::OutTrack* synth = row(s, "Synth");
    ASSERT_TRUE(synth);
    EXPECT_EQ(synth->midi, 1);
    ASSERT_EQ(synth->midi_items.size(), 1u);
    EXPECT_DOUBLE_EQ(synth->midi_items[0].position, 0.5);
    EXPECT_EQ(synth->midi_items[0].events.size(), 4u);

    EXPECT_EQ(row(s, "Off")->inactive, 1);
    EXPECT_EQ(row(s, "Vox.01 [alt playlist]")->key, "");
    EXPECT_TRUE(s.problem_kind.empty());
}

TEST(StagesEndToEnd, HiddenAndInactiveTracksLeftOutOnRequest) {
    TempDir dir;
    const std::string path = dir.write("Features.zud", feature_session());
    zud::Options o;
    o.skip_hidden_tracks = true;
    o.skip_inactive_tracks = true;
    const zud::Conversion& s = convert(path, o);
    EXPECT_EQ(s.hidden_left_out, std::vector<std::string>{"Hid"});
    EXPECT_EQ(s.inactive_left_out, std::vector<std::string>{"Off"});
    EXPECT_EQ(s.out_tracks.size(), FEATURE_ROWS.size() - 2);
    EXPECT_FALSE(row(s, "Hid"));
    EXPECT_FALSE(row(s, "Off"));

    // Two conversions in one process give the same rows.
    std::vector<std::string> first;
    for (const auto& t : s.out_tracks) first.push_back(t.name);
    const zud::Conversion& again = convert(path, o);
    std::vector<std::string> second;
    for (const auto& t : again.out_tracks) second.push_back(t.name);
    EXPECT_EQ(first, second);
}

TEST(StagesEndToEnd, TablesOfAnEarlierConversionAreGone) {
    zud::PluginRow leftover;
    leftover.prefix = "Left";
    zud::Conversion earlier;
    earlier.plugins.resolved.push_back(leftover);
    earlier.track_views["Left over"].visible = 0;
    earlier.midi_strips["Left over"].muted = true;
    const zud::Conversion& s = convert(fixture("RegionTest.zud"));
    EXPECT_TRUE(s.plugins.resolved.empty());
    EXPECT_FALSE(s.track_views.count("Left over"));
    EXPECT_FALSE(s.midi_strips.count("Left over"));
    EXPECT_FALSE(zud::find_plugin_row(s.plugins, "Left over"));
}

TEST(StagesEndToEnd, RegionTestHasFourTracksWithItsStereoPairFolded) {
    RunResult r = harlune({fixture("RegionTest.zud"), "--check"}, {"ZUD_DEBUG_FOLD=1"});
    const std::vector<std::pair<std::string, std::string>> want = {
        {"Track_Name", "Track_Name"}, {"Audio 1", "Audio 1"}, {"Audio 2", "Audio 2"}, {"Audio 3", "Audio 3"}};
    EXPECT_EQ(fold_rows(r.err), want) << r.err;

    // In process: the two legs of Audio 2 are one track, and the one clip of the mono file
    // that both legs play is one item, centred.
    const zud::Conversion& s = convert(fixture("RegionTest.zud"));
    const zud::OutTrack* pair = row(s, "Audio 2");
    ASSERT_TRUE(pair);
    ASSERT_EQ(pair->clips.size(), 1u);
    EXPECT_EQ(pair->clips[0].pan, 0);
    EXPECT_EQ(pair->clips[0].file_channels, 1);
    EXPECT_EQ(pair->clips[0].name, "region_name_region-01");
    EXPECT_NEAR(pair->clips[0].length, 2884353.0 * 44100 / 48000 / 44100, 1e-4);
    EXPECT_EQ(s.track_leg_run.at("Audio 2"), 2);
}

}  // namespace
