#include "harlune/session/warp.hpp"

#include <gtest/gtest.h>

#include "harlune/session/clipgain.hpp"
#include "harlune/testing/testsessions_clips.hpp"

namespace {

using namespace testsessions;
using zud::PointList;

// Sets the tempo context for one test and restores the defaults after it.
struct Tempo {
    std::vector<zud::TempoPoint> map;
    zud::TempoContext tempo;
    Tempo(double bpm, std::vector<zud::TempoPoint> points = {}, double rate = 48000) : map(std::move(points)) {
        tempo = {map.empty() ? nullptr : &map, bpm, rate};
    }
};

Bytes warped_clip(const std::string& name, const std::vector<std::pair<std::uint64_t, std::uint32_t>>& points, bool raw = false) {
    return clip_block({name}, warp_block(points, 4800, raw));
}

TEST(WarpMaps, PointsCountsAndReplacement) {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> two = {{0, 0}, {960000, 24000}};
    std::vector<std::pair<std::uint64_t, std::uint32_t>> many(4000, {0, 0});
    for (std::size_t j = 0; j < many.size(); ++j) many[j] = {j * 100, static_cast<std::uint32_t>(j * 10)};
    auto too_many = many;
    too_many.push_back({500000, 50000});
    Bytes d = decoded_session({warped_clip("A", two), warped_clip("One", {{0, 0}}), warped_clip("Many", many),
                               warped_clip("TooMany", too_many), warped_clip("A", {{0, 0}, {480000, 12000}})});
    std::map<std::string, PointList> maps;
    std::map<std::string, double> starts;
    std::set<std::string> by_samples;
    zud::find_warp_maps(d, maps, &starts, &by_samples);
    EXPECT_EQ(maps.count("One"), 0u);
    EXPECT_EQ(maps.count("TooMany"), 0u);
    ASSERT_EQ(maps["Many"].size(), 4000u);
    // The later block of the same name replaces the earlier map.
    EXPECT_EQ(maps["A"], (PointList{{0, 0}, {480000, 12000}}));
    EXPECT_EQ(starts["A"], 4800);
    EXPECT_TRUE(by_samples.empty());

    // Tick values all below 5 * 10^11: raw values, and the clip is sample-based.
    maps.clear();
    zud::find_warp_maps(decoded_session({warped_clip("S", {{100, 0}, {48100, 48000}}, true)}), maps, &starts, &by_samples);
    EXPECT_EQ(maps["S"], (PointList{{100, 0}, {48100, 48000}}));
    EXPECT_EQ(by_samples.count("S"), 1u);
}

TEST(WarpMaps, OnlyAClipBlockWithinEndsTheSearch) {
    // A clip's own values may hold the bytes 28 26 of a clip block's content type: a length
    // or a source offset of 9768 samples (0x2628); or 36 26 of the map's seven bytes after a
    // 0x5a: a source offset of 90 samples and a snap offset of 0x26360000. The clip's map is
    // read all the same.
    const std::vector<std::pair<std::uint64_t, std::uint32_t>> two = {{0, 0}, {960000, 9768}};
    const std::vector<Clip> clips = {{"Length", 0, 0x2628},
                                     {"Offset", 0x2628, 19536},
                                     {"Both", 0x2628, 0x2628},
                                     {"Z", 0x262800, 0x2628},
                                     {"Snap", 0x5a, 1000, 0, 0x26360000}};
    for (const Clip& c : clips) {
        std::map<std::string, PointList> maps;
        zud::find_warp_maps(decoded_session({clip_block(c, warp_block(two, c.source_offset))}), maps);
        EXPECT_EQ(maps[c.name], (PointList{{0, 0}, {960000, 9768}})) << c.name;
    }
    // A clip block that stands within the clip ends it: the map after it is no map of the clip.
    std::map<std::string, PointList> maps;
    zud::find_warp_maps(decoded_session({clip_block({"Outer"}, clip_block({"Inner"}) + warp_block(two, 0))}), maps);
    EXPECT_EQ(maps.count("Outer"), 0u);
}

TEST(WarpMaps, Interpolation) {
    const PointList pts = {{0, 0}, {100, 50}};
    EXPECT_EQ(zud::warp_map_at(pts, 100), 200);  // the first segment extended
    EXPECT_EQ(zud::warp_map_at(pts, 0), 0);
    EXPECT_EQ(zud::warp_map_at(pts, 25), 50);
    EXPECT_EQ(zud::warp_map_inverse(pts, 50), 25);
    EXPECT_EQ(zud::warp_map_inverse(pts, 200), 100);
    EXPECT_EQ(zud::warp_map_at({}, 5), 0);
    EXPECT_EQ(zud::warp_map_inverse({{3, 4}}, 9), 4);
}

TEST(TempoConversions, WithAndWithoutATempoMap) {
    {
        Tempo t(120);
        EXPECT_DOUBLE_EQ(zud::ticks_to_seconds_from(t.tempo, 3, 960000), 0.5);
        EXPECT_DOUBLE_EQ(zud::seconds_to_ticks_from(t.tempo, 3, 0.5), 960000);
        EXPECT_DOUBLE_EQ(zud::seconds_to_ticks(t.tempo, 1), 1920000);
    }
    {
        // 120 BPM for one quarter (0.5 s), then 60 BPM.
        Tempo t(100, {{0, 120}, {960000, 60}});
        EXPECT_DOUBLE_EQ(zud::seconds_to_ticks(t.tempo, 0.5), 960000);
        EXPECT_DOUBLE_EQ(zud::seconds_to_ticks(t.tempo, 1.5), 1920000);
        EXPECT_DOUBLE_EQ(zud::ticks_to_seconds_from(t.tempo, 0, 1920000), 1.5);
        EXPECT_DOUBLE_EQ(zud::ticks_to_seconds_from(t.tempo, 0.5, 960000), 1.0);
        EXPECT_DOUBLE_EQ(zud::seconds_to_ticks_from(t.tempo, 0, 1.5), 1920000);
        EXPECT_DOUBLE_EQ(zud::seconds_to_ticks(t.tempo, -1), -1920000);
    }
}

TEST(TempoConversions, SecondsAtATick) {
    // 120 BPM from one quarter after the origin, 60 BPM from two: the first event lands at 0 s.
    const std::vector<zud::TempoPoint> map = {{960000, 120}, {1920000, 60}};
    struct Row {
        double bpm;
        const std::vector<zud::TempoPoint>* map;
        double tick, seconds;
    };
    const Row rows[] = {
        {96, nullptr, 960000, 0.625},  // no map: the session tempo
        {0, nullptr, 960000, 0.5},     // a session tempo not above 0 counts as 120
        {96, &map, 480000, 0.25},      // before the first event, at its tempo
        {96, &map, 960000, 0},         // the first segment's start
        {96, &map, 1920000, 0.5},      // the second segment's start: the first segment alone
        {96, &map, 2880000, 1.5},
    };
    const std::vector<zud::TempoPoint> none;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.tick);
        EXPECT_DOUBLE_EQ(zud::seconds_at_tick({r.map, r.bpm, 48000}, r.tick), r.seconds);
        if (!r.map) {
            EXPECT_DOUBLE_EQ(zud::seconds_at_tick({&none, r.bpm, 48000}, r.tick), r.seconds);
        }
    }
    // A span that ends at a segment's start.
    EXPECT_DOUBLE_EQ(zud::ticks_to_seconds_from({&map, 96, 48000}, 0, 1920000), 0.5);
}

TEST(WarpSegment, StretchRatioBounds) {
    Tempo t(120);
    // A sample-based map that plays 48000 samples over x = 0..48000 * f.
    auto ratio_ok = [&t](double f) {
        PointList pts = {{0, 0}, {48000.0 * f, 48000}, {96000.0 * f, 96000}};
        return zud::warp_segment(t.tempo, pts, true, 0, 0, 1.0, 0, 48000, 0).ok == 1;
    };
    EXPECT_TRUE(ratio_ok(0.05));
    EXPECT_TRUE(ratio_ok(20));
    EXPECT_FALSE(ratio_ok(0.0499));
    EXPECT_FALSE(ratio_ok(20.01));

    // A tick-based map twice as slow: one second of audio lasts two at 120 BPM.
    PointList ticks = {{0, 0}, {3840000, 48000}, {7680000, 96000}};
    const double spt = 60.0 / (120 * 960000);
    zud::WarpSpan w = zud::warp_segment(t.tempo, ticks, false, 0, 0, 1.0, spt, 48000, 0);
    ASSERT_EQ(w.ok, 1);
    EXPECT_DOUBLE_EQ(w.stretched, 2.0);
    EXPECT_DOUBLE_EQ(w.source_hi, 48000);
    EXPECT_EQ(zud::warp_segment(t.tempo, ticks, false, 0, 0, 0, spt, 48000, 0).ok, 0);
    EXPECT_EQ(zud::warp_segment(t.tempo, {{0, 0}}, false, 0, 0, 1, spt, 48000, 0).ok, 0);
    EXPECT_EQ(zud::warp_segment(t.tempo, ticks, false, 0, 0, 1, spt, 0, 0).ok, 0);  // no rate: no division

    // A crossfade's run-on of 0.5 s beyond the item's end takes 0.25 s of the file.
    zud::StretchItem item{0, 1.0, 0, "clip", w.stretched};
    std::map<std::string, PointList> maps = {{"clip", ticks}};
    std::map<std::string, double> starts = {{"clip", 0}};
    EXPECT_DOUBLE_EQ(zud::clip_stretch(t.tempo, item, maps, starts, {}, 0.5, spt, 48000), 0.25);
    item.stretched = 0;
    EXPECT_DOUBLE_EQ(zud::clip_stretch(t.tempo, item, maps, starts, {}, -0.5, spt, 48000), 0.5);
}

TEST(ClipGain, TableLevelsAndLines) {
    Bytes table = gain_table({{{0, 36.9f}}, {{0, 37.0f}}, {{0, -144.9f}, {48000, -145.0f}}, {}});
    Bytes d = decoded_session({table, gain_clip("Hi", 0), gain_clip("Capped", 1), gain_clip("Low", 2), gain_clip("Flat", 3),
                               gain_clip("Beyond", 9)});
    std::map<std::string, double> gains;
    zud::find_clip_gains(d, gains);
    EXPECT_NEAR(gains["Hi"], 36.9, 1e-5);
    EXPECT_EQ(gains["Capped"], 0);
    EXPECT_NEAR(gains["Low"], -144.9, 1e-4);
    EXPECT_EQ(gains["Flat"], 0);  // an entry without points reads (0, 0)
    EXPECT_EQ(gains.count("Beyond"), 0u);

    std::map<std::string, zud::GainPoints> lines;
    std::int32_t mismatches = 0;
    zud::find_clip_gain_lines(d, lines, &mismatches);
    ASSERT_EQ(lines.size(), 1u);  // only Low has more than one point
    EXPECT_EQ(lines["Low"][1], (std::pair<std::int32_t, double>{48000, 0.0}));
    EXPECT_EQ(mismatches, 0);

    // A 0x5a with the table's type seven bytes on among another block's bytes, its block
    // type's high byte not 0 and a count of 0 after it, is no table: the table after it is read.
    const Bytes stray = blk(0x2026, Bytes("\x5a\x1a\xc2", 3) + le32b(8) + le16b(0x2637) + le32b(0), 4);
    gains.clear();
    zud::find_clip_gains(decoded_session({stray, table, gain_clip("Hi", 0)}), gains);
    EXPECT_NEAR(gains["Hi"], 36.9, 1e-5);

    // An entry whose a is 15 ends the table.
    Bytes odd = table;
    odd.replace(9 + 4 + 4, 4, le32b(15));
    std::vector<zud::GainPoints> entries;
    zud::read_clip_gain_table(decoded_session({odd}), entries);
    EXPECT_TRUE(entries.empty());
}

// A clip entry (0x2629) whose transpose fields end 23 bytes after its clip block.
Bytes transposed(const std::string& name, std::int32_t semitones, float hundredths) {
    Bytes tail = Bytes(14, '\0') + le32b(static_cast<std::uint32_t>(semitones)) + f32b(hundredths) + Bytes(1, '\0');
    return blk(0x2629, clip_block({name}) + tail + Bytes(8, '\0'), 3);
}

TEST(ClipTranspose, StoredWithinFortyEightSemitones) {
    Bytes d = decoded_session({transposed("Up", 2, 150), transposed("Cents", 1, 50), transposed("Zero", 0, 0),
                               transposed("Low", -48, 0), transposed("TooLow", -48, -1)});
    std::map<std::string, double> t;
    zud::find_clip_transpose(d, t);
    EXPECT_EQ(t["Up"], 2);
    EXPECT_EQ(t["Cents"], 1.5);
    EXPECT_EQ(t.count("Zero"), 0u);
    EXPECT_EQ(t["Low"], -48);
    EXPECT_EQ(t.count("TooLow"), 0u);
}

TEST(ClipLoops, PlacementsWithALoopChild) {
    Bytes loop = blk(0x242b, Bytes(1, '\x04') + Bytes(2, '\0') + le64b(123) + Bytes(16, '\0') + le32b(7) + Bytes(8, '\0') + le64b(456) + Bytes(10, '\0'), 1);
    ASSERT_EQ(loop.size(), 7u + 59);
    Bytes with = blk(0x104f, Bytes(2, '\0') + le32b(0x10005) + Bytes(1, '\0') + le40b(777) + Bytes(20, '\0') + loop, 10);
    Bytes without = placement_block({1, 5});
    std::vector<zud::ClipLoop> loops;
    zud::find_clip_loops(decoded_session({without, with}), loops);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_EQ(loops[0].clip, 5);
    EXPECT_EQ(loops[0].full_loop, 1);
    EXPECT_EQ(loops[0].loop_byte, 4);
    EXPECT_EQ(loops[0].loop_a, 123u);
    EXPECT_EQ(loops[0].loop_word, 7);
    EXPECT_EQ(loops[0].loop_b, 456u);
}

TEST(PointCuts, FromAndUntil) {
    PointList p = {{0, 0}, {2, 10}, {4, 20}};
    EXPECT_EQ(zud::points_from(p, 1), 5);
    EXPECT_EQ(p, (PointList{{0, 5}, {1, 10}, {3, 20}}));
    PointList q = {{0, 0}, {2, 10}, {4, 20}};
    zud::points_until(q, 3);
    EXPECT_EQ(q, (PointList{{0, 0}, {2, 10}, {3, 15}}));
    PointList r = q;
    EXPECT_EQ(zud::points_from(r, 0), -1);
    EXPECT_EQ(zud::points_from(r, 3), -1);
    EXPECT_EQ(r, q);
}

}  // namespace
