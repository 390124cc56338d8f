#include "harlune/session/clips.hpp"

#include <gtest/gtest.h>

#include "harlune/session/playlists.hpp"
#include "harlune/session/ptformat.hpp"
#include "harlune/testing/testsessions_clips.hpp"

namespace {

using namespace testsessions;

TEST(ClipNames, SnapOffsetsAndNamesPerEntry) {
    std::vector<Clip> clips = {{"Kick", 0, 100, 0, 48}, {"Snare", 0, 100, 0, 0}};
    Bytes list = clip_list(clips);
    // A third entry without field B: its width nibble is 0.
    Bytes no_b = clip_entry({"Hat", 0, 100, 0, 77});
    const std::size_t j = 9 + 9 + 4 + 3;  // the byte after the name
    no_b[j + 2] = 0x50;
    Bytes d = decoded_session({blk(0x262a, le32b(3) + clip_entry(clips[0]) + clip_entry(clips[1]) + no_b, 3)});
    std::vector<std::uint64_t> snaps;
    std::vector<std::string> names;
    zud::find_clip_names(d, snaps, &names);
    EXPECT_EQ(snaps, (std::vector<std::uint64_t>{48, 0, 0}));
    EXPECT_EQ(names, (std::vector<std::string>{"Kick", "Snare", "Hat"}));

    // A 0x5a and the list's type among another block's bytes, its block type's high byte not 0
    // and its size reaching over the list after it: no list, and the list is read.
    const Bytes stray = Bytes("\x5a\x1a\xc2", 3) + le32b(static_cast<std::uint32_t>(2 + list.size())) + le16b(0x262a);
    zud::find_clip_names(decoded_session({blk(0x2026, stray, 4), list}), snaps, &names);
    EXPECT_EQ(names, (std::vector<std::string>{"Kick", "Snare"}));
}

TEST(ClipRecords, FieldsOffsetsAndOrigin) {
    std::vector<Record> records = {{"G", ORIGIN, 500, 0}, {"H", ORIGIN - 1, 500, 0}, {"D", ORIGIN + 100, 50, 100, true, false, 0}};
    std::vector<zud::ClipRecord> out;
    std::vector<zud::GroupPlaylist> groups;
    zud::find_clips(decoded_session({clip_records(records)}), out, groups);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].offset, 0);
    EXPECT_EQ(out[0].origin_based, 1);
    EXPECT_EQ(out[1].offset, 0);
    EXPECT_EQ(out[1].origin_based, 0);
    EXPECT_EQ(out[2].offset, 100);
    EXPECT_EQ(out[2].derived, 1);
    EXPECT_EQ(out[2].length, 50);
    EXPECT_EQ(out[2].start, 100);

    // The head block's tail pointer, whose low half reads as the records' type, is not them.
    zud::find_clips(decoded_session({head_block(0x1262c), clip_records(records)}), out,
                    groups);
    EXPECT_EQ(out.size(), 3u);
    // Nor is a 0x5a and their type among another block's bytes, its block type's high byte not 0.
    const Bytes stray = Bytes("\x5a\x1a\xc2", 3) + le32b(8) + le16b(0x262c) + Bytes(6, '\0');
    zud::find_clips(decoded_session({blk(0x2026, stray, 4), clip_records(records)}), out, groups);
    EXPECT_EQ(out.size(), 3u);
}

TEST(ClipRecords, GroupPlaylistNumbering) {
    auto group = [](std::uint32_t clip, std::uint64_t at) { return playlist("g", {{clip, ORIGIN + at}}); };
    std::map<std::int32_t, std::int64_t> lengths = {{0, 100}, {1, 300}};
    struct Case {
        const char* what;
        std::vector<Record> records;
        std::vector<Bytes> playlists;
        std::vector<std::int32_t> expected;
    };
    const Case cases[] = {
        {"three plain records, two playlists: none", {{"a", ORIGIN, 100}, {"b", ORIGIN, 300}, {"c", ORIGIN, 5}}, {group(0, 0), group(1, 0)}, {-1, -1, -1}},
        {"in order", {{"a", ORIGIN, 100}, {"b", ORIGIN, 300}}, {group(0, 0), group(1, 0)}, {0, 1}},
        {"matched by length", {{"a", ORIGIN, 300}, {"b", ORIGIN, 100}}, {group(0, 0), group(1, 0)}, {1, 0}},
        {"equal lengths keep the order", {{"a", ORIGIN, 100}, {"b", ORIGIN, 100}}, {group(0, 0), group(0, 0)}, {0, 1}},
        {"a derived record takes the playlist it lies in",
         {{"a", ORIGIN, 300, 0}, {"part", ORIGIN + 50, 100, 50, true}},
         {group(1, 0)},
         {0, 0}},
    };
    for (const auto& c : cases) {
        std::vector<zud::ClipRecord> out;
        std::vector<zud::GroupPlaylist> groups;
        zud::find_clips(decoded_session({clip_records(c.records), group_playlists(c.playlists)}), out, groups, &lengths);
        ASSERT_EQ(out.size(), c.expected.size()) << c.what;
        for (std::size_t k = 0; k < out.size(); ++k) EXPECT_EQ(out[k].group_playlist, c.expected[k]) << c.what << " " << k;
    }

    // The head block, whose tail pointer reads as the group playlists' type, holds none of them;
    // nor does a 0x5a with the type among another block's bytes, its block type's high byte not 0.
    const Bytes stray = blk(0x2026, Bytes("\x5a\x1a\xc2", 3) + le32b(8) + le16b(0x2428) + Bytes(6, '\0'), 4);
    for (const Bytes& before : {head_block(0x12428), stray}) {
        std::vector<zud::ClipRecord> out;
        std::vector<zud::GroupPlaylist> groups;
        zud::find_clips(decoded_session({before, clip_records(cases[1].records), group_playlists(cases[1].playlists)}), out, groups, &lengths);
        EXPECT_EQ(groups.size(), 2u);
    }
}

TEST(MediaKey, Names) {
    const std::pair<const char*, const char*> cases[] = {{"Kick_03.wav", "kick"}, {"Gtr-2.aiff", "gtr"}, {"Take12.wav", "take12"},
                                                        {"Vox.final", "vox.final"}, {"2024", "2024"}, {"Bass.", "bass"}};
    for (auto [in, out] : cases) EXPECT_EQ(zud::media_key(in), out) << in;
    EXPECT_EQ(zud::base_name("C:\\Audio\\Snare.wav"), "Snare.wav");
    EXPECT_EQ(zud::base_name("Audio/Snare.wav"), "Snare.wav");
    EXPECT_EQ(zud::base_name("Snare.wav"), "Snare.wav");
}

TEST(Playlists, EntriesCountsAndPlacements) {
    Bytes d = decoded_session({lanes({playlist("Vox", {{2, 100}, {0, 200, true}}, 1), playlist("Midi", {}, 2),
                                      playlist("Bad", {{1, 0}}, 3)})});
    std::vector<zud::PlaylistEntry> entries;
    std::vector<std::uint32_t> counts;
    zud::find_playlists(d, entries, &counts);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "Vox");
    EXPECT_EQ(entries[1].tick_based, 1);
    EXPECT_EQ(counts, (std::vector<std::uint32_t>{2, 0}));

    std::vector<zud::PlaylistClips> pls;
    zud::find_playlist_clips(d, pls);
    ASSERT_EQ(pls.size(), 2u);
    EXPECT_EQ(pls[0].clips, (std::vector<std::uint32_t>{2, 0}));
    EXPECT_EQ(pls[0].is_fade, (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(pls[0].is_clip, (std::vector<std::int32_t>{1, 0}));
    EXPECT_EQ(pls[0].positions[0], 100u);
    EXPECT_TRUE(pls[1].clips.empty());

    // A playlist's header among another block's bytes, its block type's high byte not 0: no
    // playlist, and the places of those after it stay.
    Bytes stray = playlist("Stray", {});
    stray[2] = '\xc2';
    d = decoded_session({blk(0x2026, stray, 4), lanes({playlist("Vox", {{2, 100}}, 1)})});
    entries.clear();
    zud::find_playlists(d, entries);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "Vox");
    pls.clear();
    zud::find_playlist_clips(d, pls);
    ASSERT_EQ(pls.size(), 1u);
    EXPECT_EQ(pls[0].name, "Vox");

    // Playlists named up to the 255 bytes a session holds are read; a longer name is no playlist.
    for (const std::size_t n : {65, 255, 256}) {
        const std::string name(n, 'A');
        entries.clear();
        zud::find_playlists(decoded_session({lanes({playlist(name, {{2, 100}}, 1), playlist("Bass", {{0, 200}}, 1)})}), entries);
        std::vector<std::string> got;
        for (const auto& e : entries) got.push_back(e.name);
        EXPECT_EQ(got, n <= 255 ? (std::vector<std::string>{name, "Bass"}) : (std::vector<std::string>{"Bass"})) << n;
    }
}

// RegionTest's lane rows by their tails: a fade in before its clip at the clip's start, and
// Audio 1's fade out numbered 2 (a clip's number too) that holds 3 at byte 15 as clip rows do.
TEST(Playlists, RowKindsByTheirTails) {
    ptformat::PTFFormat ptf;
    ASSERT_EQ(ptf.load(testsessions::fixture("RegionTest.zud"), 44100), ptformat::LOADED);
    std::vector<zud::PlaylistClips> pls;
    zud::find_playlist_clips(ptf.unxored, pls);
    ASSERT_EQ(pls.size(), 6u);
    using K = zud::RowKind;
    const struct {
        std::size_t playlist;
        std::vector<K> kinds;
    } cases[] = {{0, {K::fade, K::clip}}, {1, {K::clip, K::fade}}, {2, {K::clip}}, {4, {K::fade, K::clip, K::fade}}};
    for (const auto& c : cases) {
        const zud::PlaylistClips& p = pls[c.playlist];
        std::vector<K> got;
        for (std::size_t k = 0; k < p.clips.size(); ++k) got.push_back(zud::row_kind(p, k));
        EXPECT_EQ(got, c.kinds) << p.name;
    }
    EXPECT_EQ(pls[1].clips, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(pls[1].bytes15, (std::vector<std::int32_t>{3, 3}));
}

TEST(Playlists, PlacementNearAPosition) {
    zud::PlacementMap map = {{{5, 1000}, 0}, {{5, 1100}, 1}};
    auto at = [&](std::uint32_t clip, std::uint64_t pos) -> long long {
        auto it = zud::find_placement_near(map, clip, pos);
        return it == map.end() ? -1 : static_cast<long long>(it->first.second);
    };
    EXPECT_EQ(at(5, 1060), 1100);
    EXPECT_EQ(at(5, 1050), 1000);
    EXPECT_EQ(at(5, 1164), 1100);
    EXPECT_EQ(at(5, 1165), -1);
    EXPECT_EQ(at(6, 1000), -1);
}

TEST(TickPlaylists, DistancesAndDroppedPlaylists) {
    Bytes good = playlist("M", {{1, ORIGIN - 960000}, {2, ORIGIN + 960000}}, 2, 0x1057, 0x1056);
    Bytes empty = playlist("E", {}, 2, 0x1057, 0x1056);
    Bytes broken = playlist("B", {{1, ORIGIN}, {2, ORIGIN}}, 2, 0x1057, 0x1056);
    broken[9 + 4 + 1 + 4 + 55] = 0;  // the second child no longer begins with the marker
    std::vector<zud::TickPlaylist> pls;
    zud::find_tick_playlists(decoded_session({good, empty, broken}), pls);
    ASSERT_EQ(pls.size(), 1u);
    EXPECT_EQ(pls[0].name, "M");
    EXPECT_EQ(pls[0].distances, (std::vector<std::uint64_t>{960000, 960000}));
    // A count of 20001 skips the header.
    Bytes many = playlist("N", {{1, ORIGIN}}, 2, 0x1057, 0x1056);
    many.replace(9 + 4 + 1, 4, le32b(20001));
    pls.clear();
    zud::find_tick_playlists(decoded_session({many}), pls);
    EXPECT_TRUE(pls.empty());
}

// ---- clip groups ------------------------------------------------------------------------

struct Group {
    std::vector<zud::ClipRecord> records;
    std::vector<zud::GroupPlaylist> groups;
    std::vector<zud::Region> regions;
};

zud::ClipPlacement clip_at(std::uint32_t clip, std::int64_t at, bool group = false) {
    zud::ClipPlacement p;
    p.clip = clip;
    p.is_group = group;
    p.is_clip = 1;
    p.position = ORIGIN + static_cast<std::uint64_t>(at);
    return p;
}
zud::ClipPlacement fade_at(std::uint32_t fade, std::int64_t at) {
    zud::ClipPlacement p;
    p.clip = fade;
    p.is_fade = 1;
    p.position = ORIGIN + static_cast<std::uint64_t>(at);
    return p;
}

Group simple_group(std::vector<zud::ClipPlacement> placements, std::int64_t length = 10000) {
    Group g;
    zud::ClipRecord r;
    r.name = "G";
    r.length = length;
    r.origin_based = 1;
    r.group_playlist = 0;
    g.records.push_back(r);
    g.groups.push_back({std::move(placements), 1});
    for (int k = 0; k < 3; ++k) {
        zud::Region reg;
        reg.index = static_cast<std::uint16_t>(k);
        reg.length = 1000;
        reg.source_offset = 500;
        g.regions.push_back(reg);
    }
    return g;
}

struct Laid {
    std::vector<zud::PlacedClip> placed;
    std::int32_t failures = 0, fades_seen = 0, unplaced = 0;
    zud::FadeTallies tallies;
};
Laid lay(const Group& g, std::int64_t start, std::int64_t length, const std::vector<zud::FadeRecord>* fades = nullptr) {
    Laid l;
    zud::place_clip_group(l.tallies, false, g.records, g.groups, g.regions, nullptr, 0, {start, 10.0, length}, 1000.0, 0, 0, l.placed,
                          l.failures, l.fades_seen, fades, &l.unplaced);
    return l;
}

TEST(ClipGroups, ClipsAreCutToTheWindow) {
    Group g = simple_group({clip_at(0, 0), clip_at(1, 2000), {}});
    g.groups[0].placements[2].position = 5;  // below the origin: a failure
    g.groups[0].placements[2].is_clip = 1;
    Laid l = lay(g, 500, 2000);
    EXPECT_EQ(l.failures, 1);
    ASSERT_EQ(l.placed.size(), 2u);
    EXPECT_DOUBLE_EQ(l.placed[0].start, 10.0);
    EXPECT_DOUBLE_EQ(l.placed[0].length, 0.5);
    EXPECT_DOUBLE_EQ(l.placed[0].source_offset, 1.0);  // (500 + 500 - 0) / 1000
    EXPECT_DOUBLE_EQ(l.placed[0].snap_offset, 0.0);
    EXPECT_DOUBLE_EQ(l.placed[1].start, 11.5);
    EXPECT_DOUBLE_EQ(l.placed[1].length, 0.5);
}

TEST(ClipGroups, NestingDepth) {
    // Record k holds record k + 1; the innermost holds a clip.
    auto nested = [](int levels) {
        Group g = simple_group({});
        g.records.clear();
        g.groups.clear();
        for (int k = 0; k <= levels; ++k) {
            zud::ClipRecord r;
            r.length = 1000;
            r.origin_based = 1;
            r.group_playlist = k;
            g.records.push_back(r);
            g.groups.push_back({{k < levels ? clip_at(static_cast<std::uint32_t>(k + 1), 0, true) : clip_at(0, 0)}, 1});
        }
        return g;
    };
    Laid eight = lay(nested(8), 0, 1000);
    EXPECT_EQ(eight.failures, 0);
    EXPECT_EQ(eight.placed.size(), 1u);
    Laid nine = lay(nested(9), 0, 1000);
    EXPECT_EQ(nine.failures, 1);
    EXPECT_TRUE(nine.placed.empty());
}

TEST(ClipGroups, FadesInsideTheGroup) {
    std::vector<zud::FadeRecord> fades(3);
    fades[0].kind = 3;  // fade-in of 200 samples, a standard curve at its neutral value
    fades[0].length = 200;
    fades[0].has_shape = 1;
    fades[0].slope = 2;
    fades[1] = fades[0];
    fades[1].kind = 1;  // crossfade of 100, 40 before the cut
    fades[1].length = 100;
    fades[1].cut = 40;
    fades[2] = fades[1];

    struct Case {
        const char* what;
        std::vector<zud::ClipPlacement> placements;
        std::int64_t window_start;
        int unplaced;
    };
    const Case cases[] = {
        {"a fade-in 2 samples from a clip's start applies", {clip_at(0, 1000), fade_at(0, 1002)}, 0, 0},
        {"3 samples away it does not", {clip_at(0, 1000), fade_at(0, 1003)}, 0, 1},
        {"a crossfade between two clips", {clip_at(0, 0), clip_at(1, 1000), fade_at(1, 1000)}, 0, 0},
        {"a crossfade at the window's start is not applied", {clip_at(0, 0), clip_at(1, 1000), fade_at(2, 1000)}, 1000, 1},
    };
    for (const auto& c : cases) {
        Group g = simple_group(c.placements);
        Laid l = lay(g, c.window_start, 5000, &fades);
        EXPECT_EQ(l.unplaced, c.unplaced) << c.what;
        EXPECT_EQ(l.fades_seen, 1) << c.what;
        if (std::string(c.what) == "a fade-in 2 samples from a clip's start applies") {
            EXPECT_DOUBLE_EQ(l.placed[0].fade_in, 0.2);
        }
        if (std::string(c.what) == "a crossfade between two clips") {
            ASSERT_EQ(l.placed.size(), 2u);
            // A runs on by x = min(5000 - 1000, 100 - 40) = 60, B starts y = 40 earlier.
            EXPECT_DOUBLE_EQ(l.placed[0].length, 1.06);
            EXPECT_DOUBLE_EQ(l.placed[0].fade_out, 0.1);
            EXPECT_EQ(l.placed[0].crossfaded, 1);
            EXPECT_DOUBLE_EQ(l.placed[1].start, 10.96);
            EXPECT_DOUBLE_EQ(l.placed[1].source_offset, 0.46);
            EXPECT_DOUBLE_EQ(l.placed[1].fade_in, 0.1);
        }
    }
}

// A crossfade inside a group of a shape REAPER holds no exact fade of: both sides the nearest
// REAPER fades, never drawn into the clips' envelopes.
TEST(ClipGroups, ACrossfadeOfNoExactShapeIsNeverDrawn) {
    std::vector<zud::FadeRecord> fades(1);
    fades[0].kind = 1;
    fades[0].length = 100;
    fades[0].cut = 40;
    fades[0].has_shape = 1;
    fades[0].slope = 2;
    fades[0].in_kind = fades[0].out_kind = 2;
    fades[0].in_param = fades[0].out_param = 2;
    Laid l = lay(simple_group({clip_at(0, 0), clip_at(1, 1000), fade_at(0, 1000)}), 0, 5000, &fades);
    ASSERT_EQ(l.placed.size(), 2u);
    EXPECT_EQ(l.placed[0].crossfaded, 1);
    EXPECT_EQ(l.placed[0].fade_out_marked, 0);
    EXPECT_EQ(l.placed[1].fade_in_marked, 0);
    EXPECT_EQ(l.tallies.fades_approximated, 2u);
}

TEST(ClipGroups, AGroupThatHoldsItselfIsRefusedAndRepeatsAreBounded) {
    // The group holds itself twice beside a clip: laid out once, each self-placement a failure.
    Group g = simple_group({clip_at(0, 0), clip_at(0, 0, true), clip_at(0, 10, true)});
    Laid l = lay(g, 0, 1000);
    EXPECT_EQ(l.placed.size(), 1u);
    EXPECT_EQ(l.failures, 2);
    // Eight levels, each holding the next 40 times: the layout stops at its budget rather
    // than laying out 40^8 clips.
    Group deep = simple_group({});
    deep.records.clear();
    deep.groups.clear();
    for (int k = 0; k <= 8; ++k) {
        zud::ClipRecord r;
        r.length = 1000;
        r.origin_based = 1;
        r.group_playlist = k;
        deep.records.push_back(r);
        std::vector<zud::ClipPlacement> ps(40, k < 8 ? clip_at(static_cast<std::uint32_t>(k + 1), 0, true) : clip_at(0, 0));
        deep.groups.push_back({ps, 1});
    }
    Laid d = lay(deep, 0, 1000);
    EXPECT_LE(d.placed.size(), 1000000u);
    EXPECT_GT(d.failures, 0);
}

TEST(ClipGroups, RefusalsCountAsFailures) {
    Group g = simple_group({clip_at(0, 0)});
    g.groups[0].mode = 2;
    EXPECT_EQ(lay(g, 0, 100).failures, 1);
    Group h = simple_group({clip_at(7, 0)});  // no region 7
    EXPECT_EQ(lay(h, 0, 100).failures, 1);
    Laid bad_rate;
    zud::place_clip_group(bad_rate.tallies, false, h.records, h.groups, h.regions, nullptr, 0, {0, 0, 100}, 0.0, 0, 0, bad_rate.placed,
                          bad_rate.failures, bad_rate.fades_seen);
    EXPECT_EQ(bad_rate.failures, 1);
}

}  // namespace
