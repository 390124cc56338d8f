// The first clip stages on generated sessions and states made in the test: track rows and
// the whole-file rule, playlist pairing and timebases, placements with their marks.
#include "harlune/stages/stage_clips.hpp"

#include <gtest/gtest.h>

#include "harlune/testing/testsessions_stages.hpp"
#include "harlune/session/decode.hpp"
#include "harlune/stages/stage_clipedits.hpp"

namespace {

using common::Bytes;
using testsessions::Place;
using zud::ClipItem;
using zud::Conversion;

TEST(TrackRowsStage, WholeFileRule) {
    struct Case {
        const char* name;
        std::int64_t offset;
        bool whole;
    };
    const Case cases[] = {{"Gtr-03", 10, false}, {"Gtr 03", 0, true}, {"Take", 0, true},  {"Take", 64, false},
                          {"2024", 0, true},     {"Gtr-", 0, true},   {"Gtr_03", 0, true}, {"-7", 0, false}};
    for (const Case& c : cases) EXPECT_EQ(zud::plays_whole_file(c.name, c.offset), c.whole) << c.name << " at " << c.offset;
}

// A state whose model holds the given track entries (name, index, clip number, start, file).
struct ModelEntry {
    std::string track;
    std::uint16_t index;
    std::uint16_t clip;
    std::int64_t start;
    std::string file;
};

Conversion model_state(const std::vector<ModelEntry>& entries, const std::vector<std::string>& region_names) {
    Conversion s;
    for (std::size_t k = 0; k < region_names.size(); ++k) {
        zud::Region& r = s.model.regions.emplace_back();
        r.index = static_cast<std::uint16_t>(k);
        r.name = region_names[k];
    }
    for (const ModelEntry& e : entries) {
        zud::Track& t = s.model.tracks.emplace_back();
        t.name = e.track;
        t.index = e.index;
        t.region.index = e.clip;
        t.region.name = region_names.at(e.clip);
        t.region.start = e.start;
        t.region.length = e.file.empty() ? 0 : 48000;
        t.region.file_name = e.file;
    }
    return s;
}

TEST(TrackRowsStage, RowsClipsAndSnapOffsets) {
    const std::vector<std::string> regions = {"A", "B"};
    // The clip list agrees with the regions; B has a sync point of 4800 samples.
    const Bytes list = testsessions::clip_list({{"A", 0, 100, 0, 0}, {"B", 0, 100, 0, 4800}});
    const Bytes data = testsessions::decoded_session({list});
    Conversion s = model_state({{"Drums", 3, 0, 0, "a.wav"}, {"Empty", 1, 1, 0, ""}, {"Drums", 3, 1, 96000, "Audio/b.wav"}}, regions);
    s.session_bytes = data;
    zud::track_rows_stage(s);
    EXPECT_EQ(s.track_order, (std::vector<std::uint16_t>{1, 3}));
    EXPECT_EQ(s.track_rows[1].name, "Empty");
    EXPECT_TRUE(s.placed_clips[1].empty());
    ASSERT_EQ(s.placed_clips[3].size(), 2u);
    const ClipItem& b = s.placed_clips[3][1];
    EXPECT_EQ(b.file_name, "b.wav");
    EXPECT_EQ(b.media_key, "b");
    EXPECT_EQ(b.entry, 1u);
    EXPECT_DOUBLE_EQ(b.snap_offset, 0.1);
    EXPECT_EQ(b.placement_index, -1);
    EXPECT_EQ(b.color_index, -2);
    EXPECT_TRUE(s.sync_points_all_matched);

    // One name differs: no clip takes a sync point.
    const Bytes other = testsessions::decoded_session({testsessions::clip_list({{"A", 0, 100, 0, 0}, {"C", 0, 100, 0, 4800}})});
    Conversion d = model_state({{"Drums", 3, 1, 0, "b.wav"}}, regions);
    d.session_bytes = other;
    zud::track_rows_stage(d);
    EXPECT_FALSE(d.sync_points_all_matched);
    EXPECT_DOUBLE_EQ(d.placed_clips[3][0].snap_offset, 0);
}

// A track whose own playlist the session does not show is not paired with another track's by
// its clip count: its clips stay its own, and the pair is kept for the account.
TEST(PlaylistsStage, NoRowTakesAnotherTracksPlaylist) {
    using testsessions::playlist;
    const Bytes data = testsessions::decoded_session({testsessions::lanes({playlist("Bass", {{1, 48000}})})});
    const std::string lost(300, 'A');
    Conversion s = model_state({{lost, 0, 0, 0, "a.wav"}, {"Bass", 1, 1, 48000, "b.wav"}}, {"A", "B"});
    s.session_bytes = data;
    s.tables.track_table = {lost, "Bass"};
    zud::track_rows_stage(s);
    zud::Options o;
    zud::playlists_stage(s, o);
    EXPECT_EQ(s.track_playlist, (std::vector<std::uint64_t>{1, 0}));
    EXPECT_EQ(s.row_playlists[0].name, "");
    EXPECT_EQ(s.row_playlists[1].name, "Bass");
    EXPECT_EQ(s.playlists_of_other_tracks, (std::vector<std::pair<std::string, std::string>>{{lost, "Bass"}}));
    // A name the track list does not hold is an alternate playlist's, and pairs by its count as before.
    Conversion alt = model_state({{"Gtr", 0, 0, 0, "a.wav"}}, {"A", "B"});
    alt.session_bytes = testsessions::decoded_session({testsessions::lanes({playlist("Gtr.01", {{0, 0}})})});
    alt.tables.track_table = {"Gtr"};
    zud::track_rows_stage(alt);
    zud::playlists_stage(alt, o);
    EXPECT_EQ(alt.row_playlists[0].name, "Gtr.01");
    EXPECT_TRUE(alt.playlists_of_other_tracks.empty());
}

// RegionTest's model and bytes in a state, its track rows read and its playlists paired.
struct RegionTest {
    ptformat::PTFFormat ptf;
    Conversion s;
    zud::Options o;
    RegionTest() {
        EXPECT_EQ(ptf.load(testsessions::fixture("RegionTest.zud"), 44100), ptformat::LOADED);
        zud::read_session_model(ptf, s.model);
        s.session_bytes = ptf.unxored;
        s.session_rate = 44100;
        zud::track_rows_stage(s);
        zud::playlists_stage(s, o);
    }
};

TEST(PlaylistsStage, PairingTimebasesAndClipTimes) {
    using testsessions::playlist;
    // Two tracks named alike pair in order; the first's playlist also holds a fade of the
    // fade list whose number is a clip number too.
    const Bytes data = testsessions::decoded_session({testsessions::lanes({
                                                          playlist("Gtr", {{0, 48000}, {0, 96000, true}}),
                                                          playlist("Gtr", {{1, 0}}),
                                                          playlist("Keys", {{1, 100}}, 2),
                                                      }),
                                                      testsessions::fade_list({testsessions::Fade{}})});
    Conversion s = model_state({{"Gtr", 0, 0, 48000, "a.wav"}, {"Gtr", 1, 1, 0, "b.wav"}, {"Keys", 2, 1, 100, "b.wav"}}, {"A", "B"});
    s.session_bytes = data;
    zud::track_rows_stage(s);
    zud::Options o;
    zud::playlists_stage(s, o);
    EXPECT_EQ(s.track_playlist, (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_EQ(s.row_playlists[2].name, "Keys");
    EXPECT_EQ(s.track_tick_flags[2], 1);
    EXPECT_DOUBLE_EQ(s.placed_clips[0][0].position, 1.0);
    // Tick position 100 lies below the 32-bit origin: it wraps.
    EXPECT_DOUBLE_EQ(s.placed_clips[2][0].position, zud::tick_seconds(s, 100.0 - 3567587328.0 + 4294967296.0));
}

// A playlist whose count is its track's clips and its fades pairs by name when a fade adds to
// the clips: its number is no clip number, or the fade list holds it and the track has no
// clip there. Otherwise the first playlist of as many placements as the track has clips
// is taken.
TEST(PlaylistsStage, FadesAddToTheirTracksCount) {
    using testsessions::playlist;
    const struct {
        const char* what;
        std::uint32_t fade;
        std::size_t fade_records;
        std::vector<std::uint64_t> paired;
    } cases[] = {
        {"a fade numbered as no clip", 7, 0, {0, 1}},
        {"a fade numbered as a clip, with no fade list", 2, 0, {1, 2}},
        {"a fade numbered as a clip the fade list holds", 2, 3, {0, 1}},
        {"a fade numbered beyond the fade list", 2, 2, {1, 2}},
    };
    for (const auto& c : cases) {
        std::vector<Bytes> blocks = {testsessions::lanes({
            playlist("Gtr", {{0, 0}, {c.fade, 48000, true}}),
            playlist("Bass", {{1, 0}}),
        })};
        if (c.fade_records) blocks.push_back(testsessions::fade_list(std::vector<testsessions::Fade>(c.fade_records)));
        const Bytes data = testsessions::decoded_session(blocks);
        Conversion s = model_state({{"Gtr", 0, 0, 0, "a.wav"}, {"Bass", 1, 1, 0, "b.wav"}}, {"A", "B", "C"});
        s.session_bytes = data;
        zud::track_rows_stage(s);
        zud::Options o;
        zud::playlists_stage(s, o);
        EXPECT_EQ(s.track_playlist, c.paired) << c.what;
    }

    // The real session: Audio 1's playlist holds a fade-out numbered as a clip of the session.
    const RegionTest real;
    EXPECT_EQ(real.s.track_playlist, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5}));
}

// The clip stages up to the fades over lane layouts of fade rows beside clip rows: a fade
// row's number may be a clip's, at that clip's place too (clips and fades are numbered in
// lists of their own), and the lane still pairs and every fade lands on its clip. The last
// case is a model that took a fade row for a clip: that clip is dropped.
TEST(PlacementsStage, FadeRowsBesideClipRowsOfTheirNumber) {
    using testsessions::playlist;
    const testsessions::Fade in{3, 0, 480}, out{2, 480, 480};
    auto fade = [](std::uint32_t n, std::uint64_t at) { return Place{n, at, true}; };
    struct Expect {
        double position, fade_in, fade_out;
    };
    const struct {
        const char* what;
        std::vector<Place> rows;
        std::vector<ModelEntry> model;
        std::vector<testsessions::Fade> fades;
        std::vector<Expect> clips;
    } cases[] = {
        {"a fade in numbered as the clip at its place",
         {fade(0, 0), {0, 0}, fade(1, 48000)},
         {{"Gtr", 0, 0, 0, "a.wav"}},
         {in, out},
         {{0, 0.01, 0.01}}},
        {"a fade out numbered as the clip, at its end",
         {fade(1, 0), {0, 0}, fade(0, 48000)},
         {{"Gtr", 0, 0, 0, "a.wav"}},
         {out, in},
         {{0, 0.01, 0.01}}},
        {"several clips and fades of their numbers",
         {fade(0, 0), {0, 0}, fade(1, 48000), {1, 48000}, fade(2, 96000)},
         {{"Gtr", 0, 0, 0, "a.wav"}, {"Gtr", 0, 1, 48000, "b.wav"}},
         {in, in, out},
         {{0, 0.01, 0}, {1, 0.01, 0.01}}},
        {"touching clips, the fade in numbered as the second",
         {{0, 0}, fade(0, 48000), fade(1, 48000), {1, 48000}},
         {{"Gtr", 0, 0, 0, "a.wav"}, {"Gtr", 0, 1, 48000, "b.wav"}},
         {out, in},
         {{0, 0, 0.01}, {1, 0.01, 0}}},
        {"a fade row the model took for a clip",
         {{0, 0}, fade(1, 48000)},
         {{"Gtr", 0, 0, 0, "a.wav"}, {"Gtr", 0, 1, 48000, "b.wav"}},
         {in, out},
         {{0, 0, 0.01}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes data = testsessions::decoded_session(
            {testsessions::lanes({playlist("Gtr", c.rows), playlist("Bass", {{2, 0}})}), testsessions::fade_list(c.fades)});
        std::vector<ModelEntry> model = c.model;
        model.push_back({"Bass", 1, 2, 0, "c.wav"});
        Conversion s = model_state(model, {"A", "B", "C"});
        s.session_bytes = data;
        s.session_rate = 48000;
        zud::Options o;
        zud::track_rows_stage(s);
        zud::playlists_stage(s, o);
        EXPECT_EQ(s.track_playlist, (std::vector<std::uint64_t>{0, 1}));
        zud::placements_stage(s, o);
        zud::clip_choice_stage(s);
        zud::fades_stage(s);
        const auto& got = s.track_clips[0];
        ASSERT_EQ(got.size(), c.clips.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_DOUBLE_EQ(got[k].position, c.clips[k].position) << k;
            EXPECT_DOUBLE_EQ(got[k].fade_in, c.clips[k].fade_in) << k;
            EXPECT_DOUBLE_EQ(got[k].fade_out, c.clips[k].fade_out) << k;
        }
        EXPECT_EQ(s.fades_unplaced + s.fades_unread, 0u);
    }

    // The real session: Audio 1's fade out is numbered 2, a clip of the session, and each
    // Audio 3 lane holds a fade in at its clip's start and a fade out at its end.
    RegionTest real;
    Conversion& s = real.s;
    zud::placements_stage(s, real.o);
    zud::clip_choice_stage(s);
    zud::fades_stage(s);
    EXPECT_EQ(s.fades_unplaced + s.fades_unread, 0u);
    for (std::uint16_t t = 0; t < 6; ++t) EXPECT_EQ(s.track_clips[t].size(), 1u) << t;
    std::size_t ins = 0, outs = 0;
    for (const auto& [t, clips] : s.track_clips)
        for (const ClipItem& c : clips) ins += c.fade_in > 0, outs += c.fade_out > 0;
    EXPECT_EQ(ins, 3u);
    EXPECT_EQ(outs, 3u);
}

TEST(PlaylistsStage, RowsWithoutPlaylistsAreJudgedByTheirClips) {
    Conversion s = model_state({{"Empty", 0, 0, 0, ""}, {"Low", 1, 0, 5, "a.wav"}, {"High", 2, 0, 3567587300LL, "a.wav"}}, {"A"});
    const Bytes data = testsessions::decoded_session({});
    s.session_bytes = data;
    zud::track_rows_stage(s);
    zud::Options o;
    zud::playlists_stage(s, o);
    EXPECT_EQ(s.row_playlists[0].name, "");
    EXPECT_EQ(s.row_playlists[0].tick_based, 1);
    EXPECT_EQ(s.track_tick_flags[0], 1);  // no clips: tick-based
    EXPECT_EQ(s.track_tick_flags[1], 0);
    EXPECT_EQ(s.track_tick_flags[2], 1);
    EXPECT_EQ(s.timebase_unpaired_guessed, 3u);
    EXPECT_DOUBLE_EQ(s.placed_clips[2][0].position, 0.0);  // 28 ticks before the origin
}

TEST(PlacementsStage, MarksLocksColoursAndDeletedPlacements) {
    using testsessions::playlist;
    Place marked{0, 0};
    marked.byte15 = 1;
    marked.flag48 = 1;
    marked.value = 7;
    Place near{1, 48040};  // 40 samples from the model's position
    const Bytes data = testsessions::decoded_session({testsessions::lanes({playlist("Gtr", {marked, near})})});
    Conversion s = model_state({{"Gtr", 0, 0, 0, "a.wav"}, {"Gtr", 0, 1, 48000, "b.wav"}, {"Gtr", 0, 1, 200000, "b.wav"}},
                                    {"A", "B"});
    s.session_bytes = data;
    zud::track_rows_stage(s);
    zud::Options o;
    zud::playlists_stage(s, o);
    // The model's third clip has no placement of its own: the two placements account for
    // the first two, and no spare count is left for it.
    s.track_playlist = {0};
    zud::placements_stage(s, o);
    const auto& c = s.placed_clips[0];
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].mark1, 1);
    EXPECT_EQ(c[0].fade_out_follows, 1);
    EXPECT_EQ(c[0].locked, 1);
    EXPECT_EQ(c[0].color_index, 7);
    EXPECT_EQ(c[0].placement_index, 0);
    EXPECT_EQ(c[1].placement_index, -1);  // accounted for by the near placement, at another position
    EXPECT_EQ(s.deleted_placements, 1u);
    EXPECT_EQ(s.colored_placements, 1u);
}

TEST(PlacementsStage, AGroupPlacementOfNoGroupRecordIsUnread) {
    using testsessions::playlist;
    Place group{3, 0};
    group.group = true;
    const Bytes data = testsessions::decoded_session({testsessions::lanes({playlist("Grp", {group})})});
    Conversion s = model_state({{"Grp", 0, 0, 0, "a.wav"}}, {"A"});
    s.session_bytes = data;
    zud::track_rows_stage(s);
    zud::Options o;
    zud::playlists_stage(s, o);
    zud::placements_stage(s, o);
    EXPECT_EQ(s.group_pieces_unread, 1u);
    EXPECT_EQ(s.group_pieces_unread_tracks, std::set<std::string>{"Grp"});
    EXPECT_EQ(s.clip_groups_flat, 0u);
}

}  // namespace
