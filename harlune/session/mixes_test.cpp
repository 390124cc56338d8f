/*
 * Builds small sessions in memory and checks what find_track_mixes, find_automation and the lane
 * primitives make of them; one test loads a session file instead. Most tests go from named and
 * main_out through a strip builder and decoded_session to mixes_of, which runs the two readers in
 * the order they need. Cases sit on the edges of the readers' limits, such as level range, record
 * size, bus window and run gap, so changing a limit in the reader means changing the numbers here.
 */
#include "harlune/session/mixes.hpp"

#include <gtest/gtest.h>

#include "harlune/session/ptformat.hpp"
#include "harlune/testing/testsessions_mixer.hpp"

namespace {

using namespace testsessions;
using namespace testsessions::mixer;
using zud::TrackMix;

// A strip without outputs has no fader record, so its track stays unmatched. channels sets what
// strip_width later reads from the strip.
Strip named(const std::string& name, std::vector<Bytes> outputs = {}, int channels = 1) {
    Strip s;
    s.head.name = name;
    s.outputs = std::move(outputs);
    s.channels = channels;
    return s;
}

// level replaces whatever f holds. The path reference keeps the output from counting as
// unassigned.
Bytes main_out(std::int32_t level, const Bytes& lanes = {}, Fader f = {}) {
    f.level = level;
    return output(f, path_ref(0, "Out 1-2"), lanes);
}

// Without automation the level stays that of the fader record; with it, a volume lane without
// points replaces the level. Without bus names every send is dropped, as none finds a destination.
std::vector<TrackMix> mixes_of(const Bytes& d, const std::vector<std::string>& names, const std::vector<std::string>& buses = {},
                               bool automation = true) {
    std::vector<TrackMix> m;
    zud::find_track_mixes(d, names, buses, m);
    if (automation) zud::find_automation(d, m);
    return m;
}

// Level word positions of the fader records, in offset order.
std::vector<std::uint64_t> level_words(const Bytes& d) {
    std::vector<std::uint64_t> out;
    // The type 0x1029 is stored low byte first, and the level word follows ten bytes after the
    // marker. Level and size are not checked, so records that find_track_mixes refuses are listed
    // too.
    for (std::uint64_t i = 0; i + 9 < d.size(); ++i)
        if (static_cast<std::uint8_t>(d[i]) == 0x5a && d[i + 7] == 0x29 && d[i + 8] == 0x10) out.push_back(i + 10);
    return out;
}

TEST(TrackMixes, FaderRecordsQualifyByLevelAndSize) {
    struct Case {
        std::int32_t level;
        std::size_t size;
        bool matched;
    };
    // Both ends of the level range are included, and 157 is the smallest size accepted; each
    // refused case misses one limit by one.
    const std::vector<Case> cases = {{-1450, 157, true}, {125, 157, true}, {-1451, 157, false}, {126, 157, false}, {-60, 156, false}};
    for (const auto& c : cases) {
        Fader f;
        f.size = c.size;
        auto m = mixes_of(decoded_session({channel_strip(named("Kick", {main_out(c.level, {}, f)}))}), {"Kick"}, {}, false);
        // A refused record still leaves the track its entry, only unmatched.
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].matched, c.matched) << c.level << " " << c.size;
        if (c.matched) {
            EXPECT_DOUBLE_EQ(m[0].fader_db, c.level / 10.0);
        }
    }
}

// Every strip here is a channel or an instrument strip, so its channel count decides and the word
// in the fader record is ignored.
TEST(TrackMixes, StereoFromTheFaderWordOrTheStripsChannels) {
    const struct {
        const char* name;
        std::int32_t word;
        int channels;
        bool stereo;
        // 0x261b is the channel strip; the last two cases use the instrument strip, 0x2621.
        std::uint16_t kind = 0x261b;
    } cases[] = {
        {"mono word, one channel", 0, 1, false},
        {"a word of 1 on a one-channel strip (the strip's mute byte): mono", 1, 1, false},
        {"mono word, two channels (as Pro Tools 12 saves a stereo track)", 0, 2, true},
        {"mono word, five channels", 0, 5, false},
        {"an instrument strip of two channels, its word 0", 0, 2, true, 0x2621},
        {"an instrument strip of one channel", 0, 1, false, 0x2621},
    };
    for (const auto& c : cases) {
        Fader f;
        f.stereo = c.word;
        Bytes d = decoded_session({strip(c.kind, named("Pad", {main_out(0, {}, f)}, c.channels))});
        auto m = mixes_of(d, {"Pad"});
        ASSERT_TRUE(m[0].matched) << c.name;
        // Five channels give a strip width of 2, which is not stereo; only a width of 1 is.
        EXPECT_EQ(m[0].stereo, c.stereo) << c.name;
    }
}

TEST(TrackMixes, RegionTestsStereoTracksAreStereo) {
    ptformat::PTFFormat ptf;
    ASSERT_EQ(ptf.load(fixture("RegionTest.zud"), 44100), ptformat::LOADED);
    const std::vector<std::string> names = {"Track_Name", "Audio 1", "Audio 2", "Audio 3"};
    // Automation is off, so stereo and pans come from the fader records and strips alone.
    auto m = mixes_of(ptf.unxored, names, {}, false);
    ASSERT_EQ(m.size(), 4u);
    for (std::size_t k = 0; k < m.size(); ++k) {
        ASSERT_TRUE(m[k].matched) << names[k];
        // Only the last two of the four tracks are stereo.
        EXPECT_EQ(m[k].stereo, k >= 2) << names[k];
    }
    // An untouched stereo track has its knobs at the two sides.
    EXPECT_EQ(m[2].pan, -100);
    EXPECT_EQ(m[2].pan_right, 100);
}

TEST(TrackMixes, LevelPanAndStereoOfAMatchedTrack) {
    Fader f;
    f.pan = -40;
    f.right = 70;
    Bytes d = decoded_session({channel_strip(named("Kick", {main_out(-35, {}, f)}, 2)), channel_strip(named("Snare"))});
    // Three names against two strips do not line up, so the fader goes to the name stored last
    // before it, Kick.
    auto m = mixes_of(d, {"Kick", "Snare", "Nobody"});
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].name, "Kick");
    EXPECT_TRUE(m[0].matched);
    EXPECT_DOUBLE_EQ(m[0].fader_db, -3.5);
    EXPECT_TRUE(m[0].stereo);
    EXPECT_EQ(m[0].pan, -40);
    EXPECT_EQ(m[0].pan_right, 70);
    // fader_pos points at the level word, ten bytes after the record's marker.
    EXPECT_EQ(m[0].fader_pos, level_words(d)[0]);
    // Snare has a strip but no output, and Nobody is not stored at all; both keep an entry.
    EXPECT_FALSE(m[1].matched);
    EXPECT_FALSE(m[2].matched);
    // Without names there are no entries, even though the session holds a fader record.
    EXPECT_TRUE(mixes_of(d, {}).empty());
}

TEST(TrackMixes, AboveSixDecibelsTheVolumeLaneHoldsTheLevel) {
    // Lane values are tenths of a dB, so 120 is 12.0 dB, while the fader record in both sessions
    // says 60.
    const Lane twelve{120};
    const Lane moving{120, {{0, 100}, {48000, 120}}};
    // A mute and a pan lane, which make the volume lane the first of three.
    const Bytes rest = lane({}) + lane({});
    auto still = mixes_of(decoded_session({channel_strip(named("Lead", {main_out(60, lane(twelve) + rest)}))}), {"Lead"});
    EXPECT_DOUBLE_EQ(still[0].fader_db, 12.0);
    auto automated = mixes_of(decoded_session({channel_strip(named("Lead", {main_out(60, lane(moving) + rest)}))}), {"Lead"});
    // The moving lane starts at 120 as well, but since it has points the record's 60 is kept.
    EXPECT_DOUBLE_EQ(automated[0].fader_db, 6.0);
    ASSERT_EQ(automated[0].volume_lane.points.size(), 2u);
    EXPECT_EQ(automated[0].volume_lane.points[1], (zud::LanePoint{48000, 120}));
}

TEST(TrackMixes, TracksOfOneNameWhenTheNamesDoNotLineUp) {
    // Far enough apart that the second fader starts a run of its own.
    Bytes d = decoded_session({channel_strip(named("Gtr", {main_out(-100)})), blk(0x2026, Bytes(3000, '\0')),
                               channel_strip(named("Gtr", {main_out(-200)}))});
    // Three names against two strips rule out matching by strip index. The 3000 zeros exceed the
    // 2700 bytes a run may bridge.
    auto m = mixes_of(d, {"Gtr", "Gtr", "Bass"});
    // Both names occur at every offset: the higher index takes the first run, the next
    // unmatched track the second.
    EXPECT_FALSE(m[0].matched);
    EXPECT_TRUE(m[1].matched);
    EXPECT_DOUBLE_EQ(m[1].fader_db, -10.0);
    // Bass receives the second Gtr fader because the search for a free track only goes up from
    // index 1; index 0 is not tried.
    EXPECT_TRUE(m[2].matched);
    EXPECT_DOUBLE_EQ(m[2].fader_db, -20.0);
}

// A track with its main output and, 2000 bytes on, a send record; filler zeros around it where
// bus names are placed at chosen distances from the send's level word.
struct SendSession {
    Bytes d;
    std::uint64_t k = 0;  // the send's level word
    SendSession() {
        Fader send;
        send.level = -60;
        // The 2000 zeros between the faders stay below the run gap of 2700, so the second record
        // is a send of the same track. The zeros behind it leave room for names on the far side of
        // the window.
        Bytes body = strip_head({"Kick"}) + strip_run(1, true) + insert_list() + main_out(0) + Bytes(2000, '\0') + fader(send) + Bytes(2000, '\0');
        d = decoded_session({blk(0x261b, body, 8)});
        // Index 0 is the main fader, 1 the send; at throws if the builder made fewer records.
        k = level_words(d).at(1);
    }
    // Overwrites as many bytes as it writes, so block sizes and k stay valid.
    void put(std::uint64_t at, const std::string& text) { d.replace(at, text.size(), text); }
    std::vector<zud::SendSlot> sends(const std::vector<std::string>& buses) { return mixes_of(d, {"Kick"}, buses, false).at(0).sends; }
};

TEST(TrackMixes, SendsTakeTheNearestBusNameWithinTheirWindow) {
    {
        SendSession s;
        // The first byte of the window, which still counts.
        s.put(s.k - 1500, "Bus 1-2");
        auto sends = s.sends({"Bus 1-2"});
        ASSERT_EQ(sends.size(), 1u);
        EXPECT_EQ(sends[0].destination, "Bus 1-2");
        EXPECT_DOUBLE_EQ(sends[0].level_db, -6.0);
        EXPECT_EQ(sends[0].post_fader, 1);
    }
    {
        SendSession s;
        s.put(s.k + 1500 - 7 + 1, "Bus 1-2");  // its last byte lies one past the window
        // The name starts at k + 1494 and ends at k + 1501, while the window ends at k + 1500.
        EXPECT_TRUE(s.sends({"Bus 1-2"}).empty());
    }
    {
        SendSession s;  // the same distance: the longer name wins
        s.put(s.k - 100, "Bus 3-4");
        s.put(s.k + 100, "Drums");
        // Both names are 100 bytes away; seven letters beat five although Drums is listed first.
        EXPECT_EQ(s.sends({"Drums", "Bus 3-4"}).at(0).destination, "Bus 3-4");
    }
    {
        SendSession s;  // the same distance and length: the first in the list
        s.put(s.k - 100, "Verb");
        s.put(s.k + 100, "Echo");
        EXPECT_EQ(s.sends({"Echo", "Verb"}).at(0).destination, "Echo");
        // The bytes are unchanged and only the list is turned round, so list order and not offset
        // breaks the tie.
        EXPECT_EQ(s.sends({"Verb", "Echo"}).at(0).destination, "Verb");
    }
    {
        SendSession s;  // nearer wins over longer
        s.put(s.k - 50, "FX");
        s.put(s.k + 60, "Bus 5-6");
        // The shorter FX wins at 50 bytes against 60; length matters only at equal distance.
        EXPECT_EQ(s.sends({"Bus 5-6", "FX"}).at(0).destination, "FX");
    }
}

TEST(TrackMixes, ASendWithoutABusNameIsDroppedAndTheOthersKeepTheirOrder) {
    Fader a, b, c;
    a.level = -10, b.level = -20, c.level = -30;
    // Each gap of 1600 zeros is wider than the window of 1500 but within the run gap of 2700. So
    // fader b sees no bus name, yet all three faders stay in the run of the main output.
    Bytes body = strip_head({"Kick"}) + strip_run(1, true) + insert_list() + main_out(0) + fader(a) + "Bus 1-2" + Bytes(1600, '\0') + fader(b) +
                 Bytes(1600, '\0') + fader(c) + "Bus 3-4";
    auto m = mixes_of(decoded_session({blk(0x261b, body, 8)}), {"Kick"}, {"Bus 1-2", "Bus 3-4"}, false);
    ASSERT_EQ(m[0].sends.size(), 2u);
    EXPECT_EQ(m[0].sends[0].destination, "Bus 1-2");
    EXPECT_DOUBLE_EQ(m[0].sends[0].level_db, -1.0);
    // The send of fader b is missing and c moves up behind a; no empty slot is left.
    EXPECT_EQ(m[0].sends[1].destination, "Bus 3-4");
    EXPECT_DOUBLE_EQ(m[0].sends[1].level_db, -3.0);
}

TEST(TrackMixes, RecordsFarApartStartNewRunsThatFindNoFreeTrack) {
    Fader far;
    far.level = -90;
    // 2800 zeros exceed the run gap of 2700, so the far fader starts a second run. Its only
    // possible track is already taken, and the run is dropped.
    Bytes body = strip_head({"Kick"}) + strip_run(1, true) + insert_list() + main_out(-10) + "Bus 1-2" + Bytes(2800, '\0') + fader(far);
    auto m = mixes_of(decoded_session({blk(0x261b, body, 8)}), {"Kick"}, {"Bus 1-2"}, false);
    EXPECT_DOUBLE_EQ(m[0].fader_db, -1.0);
    // The bus name next to the main fader makes no send either, since the first record of a run is
    // never matched to a bus.
    EXPECT_TRUE(m[0].sends.empty());
}

TEST(AutomationLanes, TheListedLanesOfTheMainOutput) {
    const Lane vol{-60, {{0, -60}, {96000, -120}}}, mute{0, {{48000, 1}}}, pan{-20}, trim{30};
    // Ungrouped: every lane in offset order; a fourth is the trim lane.
    auto m = mixes_of(decoded_session({channel_strip(named("Kick", {main_out(-60, lane(vol) + lane(mute) + lane(pan) + lane(trim))}))}), {"Kick"});
    // There are no groups, so the list is used as found, and four lanes mean volume, mute, pan and
    // trim.
    EXPECT_EQ(m[0].lane_count, 4);
    EXPECT_EQ(m[0].volume_lane.points.size(), 2u);
    EXPECT_EQ(m[0].mute_lane.points.size(), 1u);
    EXPECT_DOUBLE_EQ(m[0].pan_lane.initial, -20);
    EXPECT_DOUBLE_EQ(m[0].trim_lane.initial, 30);
    EXPECT_FALSE(m[0].two_knobs);

    // Grouped master: only the first two direct lanes, and the third kept apart.
    Bytes lanes = lane(vol) + lane(mute) + lane(trim) + lane_group({pan, pan}) + lane_group({pan});
    // The first group holds two lanes, which switches to the grouped layout. A master gets no knob
    // or trim lanes there, so two of its six lanes are listed.
    Strip master = named("Master", {main_out(-60, lanes)}, 2);
    auto mm = mixes_of(decoded_session({strip(0x261d, master)}), {"Master"});
    EXPECT_EQ(mm[0].lane_count, 2);
    EXPECT_TRUE(mm[0].has_third_direct_lane);
    // Lane values stay in tenths of a dB; only fader_db is divided by ten.
    EXPECT_DOUBLE_EQ(mm[0].third_direct_lane.initial, 30);
    EXPECT_TRUE(mm[0].pan_lane.points.empty());

    // Grouped mono track (its second group's knob is centred): the first lane of the first
    // group as pan, the last direct lane as trim.
    Bytes mono = lane(vol) + lane(mute) + lane(trim) + lane_group({pan, pan}) + lane_group({Lane{}});
    // strip_width reads 0 from the second group and answers mono, so a single knob is listed. A
    // non-zero value there would make the strip stereo and give five lanes.
    auto g = mixes_of(decoded_session({channel_strip(named("Kick", {main_out(-60, mono)}))}), {"Kick"});
    EXPECT_EQ(g[0].lane_count, 4);
    EXPECT_DOUBLE_EQ(g[0].pan_lane.initial, -20);
    EXPECT_DOUBLE_EQ(g[0].trim_lane.initial, 30);
}

TEST(AutomationLanes, AStripHeaderInTheStripsOwnBytesIsNoContainer) {
    // A 0x5a and a channel strip's type among the strip's own bytes, its block type's high byte
    // not 0 and its size ending right after the fader record: the lanes are still the output's.
    const Lane vol{-60, {{0, -60}, {96000, -120}}};
    const Bytes stray = Bytes("\x5a\x1a\xc2", 3) + le32b(2 + 9 + 164) + le16b(0x261b);  // its type, the output's header, the fader
    auto m = mixes_of(decoded_session({channel_strip(named("Kick", {stray, main_out(-60, lane(vol) + lane({}))}))}), {"Kick"});
    // Taken as a container, the stray header would be the smallest around the fader and end before
    // the lanes, giving a count of 0.
    EXPECT_EQ(m[0].lane_count, 2);
    EXPECT_EQ(m[0].volume_lane.points.size(), 2u);
}

TEST(AutomationLanes, SurroundPannerLanesOfGroupsOfSeven) {
    std::vector<Lane> seven;
    // Eight lanes in spite of the name, with initials 0, 10, up to 70, to show that only the first
    // seven are read.
    for (std::int16_t k = 0; k < 8; ++k) seven.push_back({static_cast<std::int16_t>(k * 10)});
    Bytes lanes = lane({}) + lane({}) + lane_group(seven) + lane_group({{5}, {6}});
    auto m = mixes_of(decoded_session({channel_strip(named("Wide", {main_out(0, lanes)}, 6))}), {"Wide"});
    ASSERT_EQ(m[0].panner_lanes[0].size(), 7u);
    // The seventh lane, index 6, holds 6 * 10.
    EXPECT_DOUBLE_EQ(m[0].panner_lanes[0][6].initial, 60);
    EXPECT_TRUE(m[0].panner_lanes[1].empty());  // a group of two
    EXPECT_EQ(m[0].lane_count, 2);              // more than two channels: no knob lanes
}

TEST(AutomationLanes, TheTwoKnobsOfAStereoTrack) {
    // dual is the expected dual_pan_points, and left_points the number of points moved into
    // left_lane.
    struct Case {
        const char* what;
        Lane left, right;
        int dual;
        std::size_t left_points;
    };
    // Case two has no points, so 2 is only a mark that the knobs are off the sides. In case three
    // the value -30 counts as movement, giving 2 + 1 = 3 points. In case four each point equals
    // its knob's rest position, so all are dropped.
    const std::vector<Case> cases = {
        {"knobs at the sides", {-100}, {100}, 0, 0},
        {"knobs moved in, no automation", {-50}, {50}, 2, 0},
        {"automated knobs", {-100, {{0, -100}, {100, -30}}}, {100, {{0, 100}}}, 3, 2},
        {"automation that stays at the sides", {-100, {{0, -100}}}, {100, {{0, 100}}}, 0, 0},
    };
    for (const auto& c : cases) {
        // Five lanes without groups: volume, mute, left knob, right knob and trim.
        Bytes lanes = lane({}) + lane({}) + lane(c.left) + lane(c.right) + lane({});
        auto m = mixes_of(decoded_session({channel_strip(named("Pair", {main_out(0, lanes)}, 2))}), {"Pair"});
        EXPECT_TRUE(m[0].two_knobs) << c.what;
        EXPECT_EQ(m[0].dual_pan_points, c.dual) << c.what;
        EXPECT_EQ(m[0].left_lane.points.size(), c.left_points) << c.what;
        EXPECT_TRUE(m[0].pan_lane.points.empty()) << c.what;
        // With dual at 0 the right lane is emptied as well; otherwise it keeps its points.
        if (c.dual == 0) {
            EXPECT_TRUE(m[0].right_lane.points.empty()) << c.what;
        }
    }
}

TEST(LanePrimitives, ReadLaneChecksItsBlock) {
    Bytes ok = lane({7, {{10, 1}, {20, -2}}, true});
    // Three bytes in front show that the lane's fields are read relative to pos.
    Bytes d = Bytes(3, '\0') + ok;
    zud::AutomationLane l;
    zud::read_lane(d, 3, l);
    EXPECT_TRUE(l.ticks);
    EXPECT_DOUBLE_EQ(l.initial, 7);
    ASSERT_EQ(l.points.size(), 2u);
    EXPECT_EQ(l.points[1], (zud::LanePoint{20, -2}));

    Bytes short_points = lane({7});
    // Offset 25 is the low byte of the point count. Three points would need 39 + 18 = 57 bytes;
    // the check comes after initial is read, so the 7 stays.
    short_points[25] = 3;  // three points claimed, none stored
    zud::AutomationLane s;
    zud::read_lane(short_points, 0, s);
    EXPECT_DOUBLE_EQ(s.initial, 7);
    EXPECT_TRUE(s.points.empty());

    zud::AutomationLane untouched;
    untouched.initial = 5;
    zud::read_lane(ok.substr(0, ok.size() - 1), 0, untouched);  // runs past the data
    // One byte short fails the first check, before the lane is written to, so the 5 stays.
    EXPECT_DOUBLE_EQ(untouched.initial, 5);
}

TEST(LanePrimitives, StripWidthFromTheChannelByteAndTheRightKnob) {
    auto width = [](const Bytes& strip_bytes) {
        Bytes d = decoded_session({strip_bytes});
        // Relies on decoded_session placing its first block at offset 20.
        return zud::strip_width(d, 20, 20 + strip_bytes.size());
    };
    EXPECT_EQ(width(channel_strip(named("Six", {}, 6))), 2);
    EXPECT_EQ(width(channel_strip(named("Two", {}, 2))), 1);
    // The channel byte leaves the question open and the output has no lanes, so the answer is
    // mono.
    EXPECT_EQ(width(channel_strip(named("One", {main_out(0)}, 1))), 0);
    // A right knob at 100 makes the strip stereo although it was built with one channel; with the
    // knob at 0, below, it stays mono.
    EXPECT_EQ(width(channel_strip(named("One", {main_out(0, lane({}) + lane({}) + lane_group({{0}}) + lane_group({{100}}))}, 1))), 1);
    EXPECT_EQ(width(channel_strip(named("One", {main_out(0, lane({}) + lane({}) + lane_group({{0}}) + lane_group({{0}}))}, 1))), 0);
    Bytes d = decoded_session({channel_strip(named("Two", {}, 2))});
    // The bounds check answers 1 by itself, before any byte of the strip is read.
    EXPECT_EQ(zud::strip_width(d, 20, d.size() + 1), 1);  // the strip runs past the data
}

}  // namespace
