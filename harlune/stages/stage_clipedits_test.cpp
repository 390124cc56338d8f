// The clip stages on conversion states made in the test: which clip plays where several
// share a start, fades and crossfades, loops, and overlapping clips.
#include "harlune/stages/stage_clipedits.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "harlune/stages/stage_clips.hpp"
#include "harlune/testing/testsessions_stages.hpp"

namespace {

using common::Bytes;
using zud::ClipItem;
using zud::Conversion;

ClipItem clip(double position, double length, std::int32_t placement = -1, const std::string& name = "") {
    ClipItem c;
    c.position = position;
    c.length = length;
    c.placement_index = placement;
    c.name = name.empty() ? std::to_string(position) + "/" + std::to_string(length) : name;
    return c;
}

std::vector<std::string> names(const std::vector<ClipItem>& clips) {
    std::vector<std::string> out;
    for (const auto& c : clips) out.push_back(c.name);
    return out;
}

// ---- clip choice where clips share a start --------------------------------------------------

TEST(ClipChoice, OneClipPerMillisecondGroup) {
    struct Case {
        const char* what;
        std::vector<ClipItem> placed;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {"same millisecond: the longer of two that both run into the next group",
         {clip(1.0004, 3, -1, "a"), clip(1.0009, 4, -1, "b"), clip(2.0, 1, -1, "next")},
         {"b", "next"}},
        {"different milliseconds are kept apart", {clip(0.9999, 1, -1, "a"), clip(1.0001, 1, -1, "b")}, {"a", "b"}},
        {"a clip that fits before the next group beats a longer one",
         {clip(1.0, 5, -1, "long"), clip(1.0, 2.005, -1, "fits"), clip(3.0, 1, -1, "next")},
         {"fits", "next"}},
        {"of two that fit, the longer", {clip(1.0, 1, -1, "short"), clip(1.0, 1.5, -1, "longer"), clip(3.0, 1, -1, "next")},
         {"longer", "next"}},
        {"equal lengths keep the earlier", {clip(1.0, 1, -1, "first"), clip(1.0, 1, -1, "second")}, {"first"}},
        {"the last group has all the room it needs", {clip(7.0, 100, -1, "huge"), clip(7.0, 2, -1, "small")}, {"huge"}},
    };
    for (const Case& c : cases) {
        Conversion s;
        s.placed_clips[3] = c.placed;
        zud::clip_choice_stage(s);
        EXPECT_EQ(names(s.track_clips[3]), c.kept) << c.what;
        EXPECT_FALSE(s.placement_order_tracks.count(3)) << c.what;
    }
}

TEST(ClipChoice, PlacedTracksKeepEveryClip) {
    Conversion s;
    s.placed_clips[1] = {clip(2, 1, 1, "b"), clip(1, 1, 0, "a"), clip(1, 3, 2, "c")};
    s.placed_clips[2] = {clip(1, 1, 0, "x"), clip(1, 2, -1, "y")};  // one unmatched clip
    s.placed_clips[4] = {};
    zud::clip_choice_stage(s);
    EXPECT_EQ(names(s.track_clips[1]), (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_TRUE(s.placement_order_tracks.count(1));
    EXPECT_EQ(names(s.track_clips[2]), std::vector<std::string>{"y"});
    EXPECT_FALSE(s.placement_order_tracks.count(2));
    ASSERT_TRUE(s.track_clips.count(4));
    EXPECT_TRUE(s.track_clips[4].empty());
    EXPECT_FALSE(s.placement_order_tracks.count(4));
}

TEST(ClipChoice, SameResultWhateverTheOrderOfEqualStarts) {
    // Equal starts and equal lengths: the clip the placement stage listed first wins, every time.
    for (int run = 0; run < 20; ++run) {
        Conversion s;
        for (int k = 0; k < 40; ++k) s.placed_clips[0].push_back(clip(1.0, 2.0, -1, "c" + std::to_string(k)));
        zud::clip_choice_stage(s);
        ASSERT_EQ(names(s.track_clips[0]), std::vector<std::string>{"c0"});
    }
}

// ---- overlapping clips ------------------------------------------------------------------------

struct Span {
    double position, length;
    std::uint8_t muted;
};

std::vector<Span> spans(const std::vector<ClipItem>& clips) {
    std::vector<Span> out;
    for (const auto& c : clips) out.push_back({c.position, c.length, c.muted});
    return out;
}

void expect_spans(const std::vector<ClipItem>& clips, const std::vector<Span>& want, const char* what) {
    std::vector<Span> got = spans(clips);
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t k = 0; k < want.size(); ++k) {
        EXPECT_NEAR(got[k].position, want[k].position, 1e-9) << what << " clip " << k;
        EXPECT_NEAR(got[k].length, want[k].length, 1e-9) << what << " clip " << k;
        EXPECT_EQ(got[k].muted, want[k].muted) << what << " clip " << k;
    }
}

TEST(Overlaps, InPlacementOrder) {
    struct Case {
        const char* what;
        std::vector<ClipItem> clips;
        std::vector<Span> want;
        std::uint32_t muted, heads, tails;
    };
    ClipItem follows = clip(0, 10, 0);
    follows.fade_out_follows = 1;
    ClipItem crossed = clip(0, 10, 0);
    crossed.crossfaded = 1;
    ClipItem muted_next = clip(4, 2, 1);
    muted_next.muted = 1;
    const Case cases[] = {
        {"the later placement cuts the one beneath; its tail is not restored",
         {clip(0, 10, 0), clip(4, 2, 1)}, {{0, 4, 0}, {4, 2, 0}}, 0, 0, 0},
        {"a clip drawn over by one that starts before it and covers it is muted and one sample long",
         {clip(5, 1, 0), clip(0, 20, 1)}, {{0, 20, 0}, {5, 1.0 / 48000, 1}}, 1, 0, 0},
        {"the later placement draws over the earlier one's tail", {clip(4, 6, 1), clip(0, 6, 0)}, {{0, 4, 0}, {4, 6, 0}}, 0, 0, 0},
        {"a clip inside an earlier one cuts it and stays whole", {clip(2, 3, 1), clip(0, 6, 0)}, {{0, 2, 0}, {2, 3, 0}}, 0, 0, 0},
        {"a fade-out that follows keeps the tail, so the clip under it is covered and muted",
         {follows, clip(4, 2, 1)}, {{0, 10, 0}, {4, 2, 1}}, 1, 0, 0},
        {"a clip that runs on past a kept tail loses its head", {follows, clip(4, 10, 1)}, {{0, 10, 0}, {10, 4, 0}}, 0, 1, 0},
        {"a crossfaded clip keeps its tail", {crossed, clip(4, 2, 1)}, {{0, 10, 0}, {4, 2, 0}}, 0, 0, 0},
        {"cut above a muted clip counts a silenced tail", {clip(0, 10, 0), muted_next}, {{0, 4, 0}, {4, 2, 1}}, 0, 0, 1},
    };
    for (const Case& c : cases) {
        Conversion s;
        s.track_clips[0] = c.clips;
        s.placement_order_tracks.insert(0);
        zud::overlaps_stage(s);
        std::stable_sort(s.track_clips[0].begin(), s.track_clips[0].end(),
                         [](const ClipItem& a, const ClipItem& b) { return a.position < b.position; });
        expect_spans(s.track_clips[0], c.want, c.what);
        EXPECT_EQ(s.clips_covered_muted, c.muted) << c.what;
        EXPECT_EQ(s.clip_heads_cut, c.heads) << c.what;
        EXPECT_EQ(s.clip_tails_silenced, c.tails) << c.what;
    }
}

TEST(Overlaps, InStartOrder) {
    struct Case {
        const char* what;
        std::vector<ClipItem> clips;
        std::vector<Span> want;
        std::uint32_t muted, heads, tails;
    };
    ClipItem q_muted = clip(5, 10);
    q_muted.muted = 1;
    ClipItem p_mark1 = clip(0, 10);
    p_mark1.mark1 = 1;
    ClipItem p_mark1_b = clip(0, 12);
    p_mark1_b.mark1 = 1;
    ClipItem p_crossed = clip(0, 10);
    p_crossed.crossfaded = 1;
    const Case cases[] = {
        {"no marks: the first is cut where the second begins", {clip(0, 10), clip(5, 10)}, {{0, 5, 0}, {5, 10, 0}}, 0, 0, 0},
        {"neighbours 0.04 s apart stay overlapping", {clip(0, 10), clip(0.04, 10)}, {{0, 10, 0}, {0.04, 10, 0}}, 0, 0, 0},
        {"a muted second clip: the first is cut and its tail counted", {clip(0, 10), q_muted}, {{0, 5, 0}, {5, 10, 1}}, 0, 0, 1},
        {"mark 1 on the first: the second gives way at its head", {p_mark1, clip(5, 10)}, {{0, 10, 0}, {10, 5, 0}}, 0, 1, 0},
        {"mark 1 over a second it covers: the second is muted", {p_mark1_b, clip(5, 6)}, {{0, 12, 0}, {5, 6, 1}}, 1, 0, 0},
        {"a crossfaded first clip is never cut", {p_crossed, clip(5, 10)}, {{0, 10, 0}, {5, 10, 0}}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Conversion s;
        s.track_clips[0] = c.clips;
        zud::overlaps_stage(s);
        expect_spans(s.track_clips[0], c.want, c.what);
        EXPECT_EQ(s.clips_covered_muted, c.muted) << c.what;
        EXPECT_EQ(s.clip_heads_cut, c.heads) << c.what;
        EXPECT_EQ(s.clip_tails_silenced, c.tails) << c.what;
    }
}

TEST(Overlaps, AHeadCutMovesTheSourceAndTheFades) {
    Conversion s;
    ClipItem c = clip(2, 6);
    c.source_offset = 1;
    c.source_offset_samples = 48000;
    c.fade_in = 0.5;
    c.fade_out = 5.5;
    c.snap_offset = 0.25;
    c.whole_file = 1;
    zud::head_cut(s, c, 1.0);
    EXPECT_DOUBLE_EQ(c.position, 3);
    EXPECT_DOUBLE_EQ(c.length, 5);
    EXPECT_DOUBLE_EQ(c.source_offset, 2);
    EXPECT_EQ(c.source_offset_samples, 96000u);
    EXPECT_DOUBLE_EQ(c.fade_in, 0);
    EXPECT_DOUBLE_EQ(c.fade_out, 5);
    EXPECT_DOUBLE_EQ(c.snap_offset, 0);
    EXPECT_EQ(c.whole_file, 0);
    EXPECT_EQ(s.clip_heads_cut, 1u);
    // A stretched clip shifts its source by the play rate.
    ClipItem r = clip(0, 4);
    r.play_rate = 0.5;
    zud::head_cut(s, r, 2.0);
    EXPECT_DOUBLE_EQ(r.source_offset, 1.0);
}

// ---- fades and crossfades -----------------------------------------------------------------------

// A state with one sample-based track of the given clips and a playlist of the placements.
struct FadeSetup {
    Conversion s;
    zud::PlaylistClips* playlist = nullptr;
    FadeSetup(std::vector<ClipItem> clips) {
        s.track_order = {0};
        s.track_playlist = {0};
        s.track_tick_flags[0] = 0;
        s.playlists.emplace_back();
        playlist = &s.playlists.back();
        s.track_clips[0] = std::move(clips);
    }
    void fade(std::uint32_t number, std::uint32_t position) {
        playlist->clips.push_back(number);
        playlist->positions.push_back(position);
        playlist->is_fade.push_back(1);
        playlist->is_clip.push_back(0);
    }
    void place(std::uint32_t number, std::uint32_t position) {
        playlist->clips.push_back(number);
        playlist->positions.push_back(position);
        playlist->is_fade.push_back(0);
        playlist->is_clip.push_back(1);
    }
};

zud::FadeRecord fade_record(int kind, double length, double cut = 0) {
    zud::FadeRecord r;
    r.kind = kind;
    r.length = length;
    r.cut = cut;
    return r;
}

TEST(Fades, InsOutsUnreadAndUnplaced) {
    FadeSetup f({clip(1, 2, 1, "a"), clip(5, 1, 3, "b")});
    f.s.fade_records = {fade_record(3, 4800), fade_record(2, 9600), fade_record(0, 100)};
    f.fade(0, 48000);    // fade-in at a's start
    f.place(0, 48000);
    f.fade(1, 288000);   // fade-out at b's end (6 s)
    f.place(1, 240000);
    f.fade(2, 0);        // kind 0: unread
    f.fade(7, 0);        // past the list: unread
    f.fade(0, 48288);    // 6 ms from every start: unplaced
    zud::fades_stage(f.s);
    const auto& c = f.s.track_clips[0];
    EXPECT_DOUBLE_EQ(c[0].fade_in, 0.1);
    EXPECT_DOUBLE_EQ(c[1].fade_out, 0.2);
    EXPECT_EQ(f.s.fades_unread, 2u);
    EXPECT_EQ(f.s.fades_unplaced, 1u);
}

TEST(Fades, ACrossfadeAtTheStartOfTheSourceSplitsAtTheBoundary) {
    ClipItem left = clip(0, 2, 0, "L");
    ClipItem right = clip(2, 2, 2, "R");
    right.source_offset = 0;
    FadeSetup f({left, right});
    f.s.fade_records = {fade_record(1, 4800, 1200)};
    f.place(0, 0);
    f.fade(0, 96000);
    f.place(1, 96000);
    zud::fades_stage(f.s);
    const auto& c = f.s.track_clips[0];
    EXPECT_DOUBLE_EQ(c[0].length, 2);
    EXPECT_DOUBLE_EQ(c[1].position, 2);
    EXPECT_DOUBLE_EQ(c[0].fade_out, 0.025);  // the first part
    EXPECT_DOUBLE_EQ(c[1].fade_in, 0.075);   // the rest
    EXPECT_EQ(c[0].crossfaded, 1);
}

TEST(Fades, ACrossfadeWithSourceToSpareLengthensBothClips) {
    ClipItem left = clip(0, 2, 0, "L");
    ClipItem right = clip(2, 2, 2, "R");
    right.source_offset = 1;
    FadeSetup f({left, right});
    f.s.fade_records = {fade_record(1, 4800, 1200)};
    f.place(0, 0);
    f.fade(0, 96000);
    f.place(1, 96000);
    zud::fades_stage(f.s);
    const auto& c = f.s.track_clips[0];
    EXPECT_DOUBLE_EQ(c[0].length, 2.075);
    EXPECT_DOUBLE_EQ(c[1].position, 1.975);
    EXPECT_DOUBLE_EQ(c[1].source_offset, 0.975);
    EXPECT_DOUBLE_EQ(c[1].length, 2.025);
    EXPECT_DOUBLE_EQ(c[0].fade_out, 0.1);
    EXPECT_DOUBLE_EQ(c[1].fade_in, 0.1);
}

// A crossfade's sides of a shape REAPER holds no exact fade of stay the nearest REAPER fades, never
// drawn into the items' envelopes, whether or not the clips are lengthened under it.
TEST(Fades, ACrossfadeOfNoExactShapeIsNeverDrawn) {
    for (double offset : {1.0, 0.0}) {
        SCOPED_TRACE(offset);
        ClipItem left = clip(0, 2, 0, "L");
        ClipItem right = clip(2, 2, 2, "R");
        right.source_offset = offset;
        FadeSetup f({left, right});
        zud::FadeRecord r = fade_record(1, 4800, 1200);
        r.has_shape = 1;
        r.slope = 2;
        r.in_kind = r.out_kind = 2;
        r.in_param = r.out_param = 2;
        f.s.fade_records = {r};
        f.place(0, 0);
        f.fade(0, 96000);
        f.place(1, 96000);
        zud::fades_stage(f.s);
        const auto& c = f.s.track_clips[0];
        EXPECT_EQ(c[0].fade_out_marked, 0);
        EXPECT_EQ(c[1].fade_in_marked, 0);
        EXPECT_GT(c[0].fade_out, 0);
        EXPECT_GT(c[1].fade_in, 0);
        EXPECT_EQ(f.s.fades.fades_approximated, 2u);
    }
}

TEST(Fades, TickBasedFadeTimes) {
    FadeSetup f({clip(0.5, 1, 1, "a")});
    f.s.track_tick_flags[0] = 1;
    f.s.ticks_per_minute = 120.0 * 960000;
    f.s.fade_records = {fade_record(3, 480)};
    f.fade(0, static_cast<std::uint32_t>(zud::TICK_ORIGIN_LOW + 960000));  // one quarter note at 120 BPM
    zud::fades_stage(f.s);
    EXPECT_DOUBLE_EQ(f.s.track_clips[0][0].fade_in, 0.01);
}

// ---- looped clips ---------------------------------------------------------------------------------

// A placement block with a loop child, wrapped in a playlist child of the given content type.
Bytes loop_child(std::uint32_t clip_number, std::uint32_t position, std::uint8_t mode, std::uint32_t count, std::uint64_t length,
                 std::uint16_t parent = 0x1050) {
    Bytes b = testsessions::looped_placement({clip_number, position}, mode, count, length);
    b.replace(7, 2, testsessions::le16b(parent));
    return b;
}

TEST(Loops, PassesLinesAndLoopLengths) {
    struct Case {
        const char* what;
        double rate;           // the clip's play rate
        std::uint8_t mode;
        std::uint32_t count;
        std::uint64_t loop_length;  // samples
        double length;         // the clip's length
        std::vector<double> starts;
        std::string text;
    };
    const Case cases[] = {
        {"looped four times", 1.0, 2, 4, 0, 1.5, {10.0, 11.5, 13.0, 14.5}, ""},
        {"stretched", 0.5, 2, 4, 0, 1.5, {10.0}, "\n      Drums: \"Beat\" at 10.00 s (stretched or crossfaded)"},
        {"one loop", 1.0, 2, 1, 0, 1.5, {10.0}, "\n      Drums: \"Beat\" at 10.00 s (an unreadable loop count)"},
        {"too many", 1.0, 2, 10001, 0, 1.5, {10.0}, "\n      Drums: \"Beat\" at 10.00 s (an unreadable loop count)"},
        {"another mode", 1.0, 7, 4, 0, 1.5, {10.0}, "\n      Drums: \"Beat\" at 10.00 s (an unknown loop mode)"},
        {"by length, cut", 1.0, 1, 0, 96000, 5.0, {10.0}, ""},
        {"by length, too short to cut", 1.0, 1, 0, 96000, 1.5, {10.0},
         "\n      Drums: \"Beat\" at 10.00 s: Pro Tools' loop is 2.00 s long, written 1.50 s"},
    };
    for (const Case& c : cases) {
        const Bytes data = testsessions::decoded_session({loop_child(4, 480000, c.mode, c.count, c.loop_length)});
        Conversion s;
        s.session_bytes = data;
        s.project_rate = 48000;
        s.track_rows[0].name = "Drums";
        ClipItem a = clip(10.0, c.length, 0, "Beat");
        a.clip = 4;
        a.placement_position = 480000;
        a.play_rate = c.rate;
        s.track_clips[0] = {a};
        zud::loop_passes_stage(s);
        zud::overlaps_stage(s);
        zud::loop_length_stage(s);
        std::vector<double> starts;
        for (const auto& x : s.track_clips[0]) starts.push_back(x.position);
        EXPECT_EQ(starts, c.starts) << c.what;
        EXPECT_EQ(s.loops_not_written_text, c.text) << c.what;
        EXPECT_EQ(s.loops_not_written, c.text.empty() ? 0u : 1u) << c.what;
        if (c.starts.size() == 4) {
            EXPECT_EQ(s.loop_passes, 4u);
            EXPECT_EQ(s.loop_clips, 1u);
            EXPECT_EQ(s.track_clips[0][3].placement_position, 480000 + 216000);
        }
        if (c.mode == 1 && c.text.empty()) {
            EXPECT_DOUBLE_EQ(s.track_clips[0][0].length, 2.0) << c.what;
            EXPECT_EQ(s.loop_length_clips, 1u);
        }
    }
}

TEST(Loops, AMidiPlacementNoAudioClipUses) {
    const Bytes data = testsessions::decoded_session({loop_child(2, 1234, 2, 4, 0, 0x1056)});
    Conversion s;
    s.session_bytes = data;
    zud::loop_passes_stage(s);
    EXPECT_EQ(s.loops_not_written_text, "\n      a MIDI placement at sample 1234 (not an audio clip)");
    EXPECT_EQ(s.loops_not_written, 1u);
}

// ---- clip gain and Clip Effects ------------------------------------------------------------------

// A Clip Effects table (0x4400) of (id, parameters) entries.
Bytes effects_table(const std::vector<std::pair<std::uint64_t, std::vector<std::pair<std::string, double>>>>& entries) {
    using testsessions::le32b;
    Bytes body = le32b(static_cast<std::uint32_t>(entries.size()));
    for (const auto& [id, params] : entries) {
        Bytes payload;
        for (const auto& [name, value] : params)
            payload += Bytes("px\x01\x00", 4) + le32b(static_cast<std::uint32_t>(name.size() + 12)) +
                       le32b(static_cast<std::uint32_t>(name.size())) + name + testsessions::f64b(value);
        body += testsessions::le64b(id) + Bytes(4, '\0') + le32b(static_cast<std::uint32_t>(payload.size())) + payload;
    }
    return testsessions::blk(0x4400, body + Bytes(16, '\0'));
}
// A clip entry (0x2629 > 0x2628) that refers to a Clip Effects id.
Bytes effects_clip(const std::string& name, std::uint64_t id) {
    const Bytes clip = testsessions::clip_block({name, 0, 100});
    return testsessions::blk(0x2629, clip + testsessions::le64b(id) + testsessions::blk(0x4403, Bytes(4, '\0')) + Bytes(8, '\0'), 3);
}

TEST(ClipGainStage, OwnAndGroupGain) {
    using testsessions::gain_clip;
    const Bytes data = testsessions::decoded_session({testsessions::gain_table({{{0, -3.0f}}, {{0, 2.0f}}, {{0, 0.0f}}, {{0, -1.0f}, {48000, -2.0f}}}),
                                                      gain_clip("Grp group", 0), gain_clip("Own", 1), gain_clip("Zero", 2),
                                                      gain_clip("Lined", 3)});
    Conversion s;
    s.session_bytes = data;
    auto in_group = [](const std::string& name, const std::string& group) {
        ClipItem c = clip(0, 1, -1, name);
        c.group_name = group;
        return c;
    };
    s.track_clips[0] = {in_group("Piece", "Grp group"), in_group("Own", "Grp group"), in_group("Other", "Zero"), in_group("Drawn", "Lined")};
    zud::clip_gain_stage(s);
    const auto& c = s.track_clips[0];
    EXPECT_DOUBLE_EQ(c[0].gain, -3);
    EXPECT_EQ(c[0].gain_set, 1);
    EXPECT_DOUBLE_EQ(c[1].gain, -1);
    EXPECT_EQ(c[2].gain_set, 0);
    EXPECT_DOUBLE_EQ(c[3].gain, -1);
    EXPECT_TRUE(c[3].gain_line.empty());
    EXPECT_EQ(s.group_gain_clips, 3u);
    EXPECT_EQ(s.group_gain_lines_dropped, 1u);
    EXPECT_EQ(s.group_gain_line_names, std::set<std::string>{"Lined"});
}

TEST(ClipGainStage, ClipEffectsKeptOnlyWhenTheyDifferFromTheirDefaults) {
    const Bytes data = testsessions::decoded_session({
        effects_table({{1, {{"Phase Switch In/Out", 1}}},
                       {2, {{"EQ Low Gain", 0.50005}}},
                       {3, {{"EQ Low Gain", 0.5002}, {"Cmp In/Out", 1}}},
                       {4, {{"Process Order", 0}, {"Unknown", 0.9}}},
                       {5, {{"Process Order", 0.5}}}}),
        effects_clip("Phase", 1), effects_clip("Near", 2), effects_clip("Changed", 3), effects_clip("Order", 4), effects_clip("Reordered", 5),
    });
    Conversion s;
    s.session_bytes = data;
    s.track_clips[0] = {clip(0, 1, -1, "Phase"), clip(1, 1, -1, "Near"), clip(2, 1, -1, "Changed"), clip(3, 1, -1, "Order"),
                        clip(4, 1, -1, "Reordered")};
    zud::clip_gain_stage(s);
    const auto& c = s.track_clips[0];
    EXPECT_EQ(c[0].phase_inverted, 1);
    EXPECT_TRUE(c[0].clip_effects.empty());
    EXPECT_TRUE(c[1].clip_effects.empty());
    EXPECT_EQ(c[2].clip_effects.size(), 2u);  // the whole list
    EXPECT_TRUE(c[3].clip_effects.empty());
    EXPECT_EQ(c[4].clip_effects.size(), 1u);
    EXPECT_EQ(s.clips_polarity_flipped, 1u);
}

TEST(ClipGainStage, ClipEffectsTableAfterAStrayHeader) {
    // A 0x5a and the table's type among another block's bytes, its block type's high byte not 0
    // and its size reaching over the table after it: no table, and the table is read.
    const Bytes table = effects_table({{1, {{"Phase Switch In/Out", 1}}}});
    const Bytes stray = Bytes("\x5a\x1a\xc2", 3) + testsessions::le32b(static_cast<std::uint32_t>(6 + table.size())) +
                        testsessions::le16b(0x4400) + testsessions::le32b(0);
    Conversion s;
    s.session_bytes = testsessions::decoded_session({testsessions::blk(0x2026, stray, 4), table, effects_clip("Phase", 1)});
    s.track_clips[0] = {clip(0, 1, -1, "Phase")};
    zud::clip_gain_stage(s);
    EXPECT_EQ(s.track_clips[0][0].phase_inverted, 1);
}

// ---- Elastic Audio ---------------------------------------------------------------------------------

TEST(Stretch, CommonRateOfATrack) {
    Conversion s;
    for (int k = 0; k < 5; ++k) s.track_clips[0].push_back(clip(2.0 * k, 1.9, -1, "Take"));
    s.track_rows[0].name = "Drums";
    s.warp_maps["Take"] = {{0, 0}, {1, 1}};
    zud::Options o;
    zud::common_rate_stage(s, o);
    for (const auto& c : s.track_clips[0]) {
        EXPECT_DOUBLE_EQ(c.play_rate, 0.95);
        EXPECT_DOUBLE_EQ(c.length, 2.0);
    }
    EXPECT_EQ(s.stretched_other, 5u);
    ASSERT_EQ(s.common_rate_tracks.size(), 1u);
    EXPECT_EQ(s.common_rate_tracks[0].first, "Drums");

    Conversion n;
    for (int k = 0; k < 5; ++k) n.track_clips[0].push_back(clip(2.0 * k, 1.9, -1, "Take"));
    n.warp_maps["Take"] = {{0, 0}, {1, 1}};
    o.no_stretch = true;
    zud::common_rate_stage(n, o);
    EXPECT_DOUBLE_EQ(n.track_clips[0][0].play_rate, 1.0);
}

TEST(Stretch, AClipWhoseOwnMapReadsOneToOneKeepsItsRateAmongClipsSpacedApart) {
    // A pitch-shifted clip holds a 1:1 map of its own; three clips of no map follow at 1.2 s steps,
    // 1 s each, so the track's spacing gives three ratios of 1/1.2.
    for (const std::size_t pitched : {std::size_t{0}, std::size_t{1}}) {
        SCOPED_TRACE(pitched);
        Conversion s;
        s.session_rate = 48000;
        const char* others[] = {"b", "c", "d"};
        for (std::size_t k = 0, other = 0; k < 4; ++k) {
            ClipItem c = clip(1.2 * static_cast<double>(k), 1.0, -1, k == pitched ? "Pitched" : others[other++]);
            c.source_offset = static_cast<double>(k);
            s.track_clips[0].push_back(c);
        }
        s.track_rows[0].name = "Vox";
        const double start = 48000.0 * static_cast<double>(pitched);
        s.warp_maps["Pitched"] = {{start, start}, {start + 48000, start + 48000}};
        s.warp_sample_based.insert("Pitched");
        s.warp_origins["Pitched"] = 0;
        zud::warped_length_stage(s);
        zud::stretch_markers_stage(s);
        zud::common_rate_stage(s, zud::Options{});
        const ClipItem& c = s.track_clips[0][pitched];
        EXPECT_DOUBLE_EQ(c.play_rate, 1.0);
        EXPECT_DOUBLE_EQ(c.length, 1.0);
        EXPECT_EQ(s.stretched_other, 0u);
        EXPECT_TRUE(s.common_rate_tracks.empty());
    }
}

TEST(Stretch, MarkersFromASampleBasedWarpMap) {
    Conversion s;
    s.session_rate = 48000;
    // Two seconds of source laid over four seconds of timeline, with one point between.
    s.warp_maps["Slow"] = {{0, 0}, {96000, 48000}, {192000, 96000}};
    s.warp_sample_based.insert("Slow");
    s.warp_origins["Slow"] = 0;
    ClipItem c = clip(0, 2.0, -1, "Slow");
    s.track_clips[0] = {c};
    zud::stretch_markers_stage(s);
    const ClipItem& r = s.track_clips[0][0];
    EXPECT_EQ(r.stretched, 1);
    EXPECT_DOUBLE_EQ(r.length, 4.0);
    EXPECT_DOUBLE_EQ(r.play_rate, 0.5);
    ASSERT_EQ(r.stretch_markers.size(), 3u);
    EXPECT_EQ(r.stretch_markers[1], (std::pair<double, double>{2.0, 1.0}));
    EXPECT_EQ(s.warp_clips, 1u);
    EXPECT_EQ(s.stretched_from_session, 1u);

    // A ratio beyond 20: unsliced, not stretched.
    Conversion f;
    f.session_rate = 48000;
    f.warp_maps["Fast"] = {{0, 0}, {21 * 96000.0, 96000}};
    f.warp_sample_based.insert("Fast");
    f.warp_origins["Fast"] = 0;
    f.track_clips[0] = {clip(0, 2.0, -1, "Fast")};
    zud::stretch_markers_stage(f);
    EXPECT_EQ(f.track_clips[0][0].stretched, 0);
    EXPECT_EQ(f.warp_unsliced, 1u);
}

// ---- Melodyne documents ----------------------------------------------------------------------------

// A Melodyne document file: the tag, the length at 16, and a zlib stream of one stored block.
Bytes ara_file(const Bytes& archive) {
    using testsessions::le32b;
    const auto n = static_cast<std::uint16_t>(archive.size());
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : archive) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    const std::uint32_t adler = (b << 16) | a;
    const Bytes check{static_cast<char>(adler >> 24), static_cast<char>(adler >> 16), static_cast<char>(adler >> 8), static_cast<char>(adler)};
    Bytes z = Bytes("\x78\x01\x01", 3) + testsessions::le16b(n) + testsessions::le16b(static_cast<std::uint16_t>(~n)) + archive + check;
    return Bytes("GNBKVAi\0", 8) + Bytes(8, '\0') + le32b(static_cast<std::uint32_t>(z.size())) + z;
}

TEST(MelodyneDocuments, ReadOnceAndEveryProblemNamed) {
    testsessions::TempDir dir;
    std::filesystem::create_directories(dir.path() / "ARA Data" / "Melodyne");
    const Bytes empty_archive(16, '\0');  // no strings, classes, table or entries
    dir.write("ARA Data/Melodyne/good.mdd", ara_file(empty_archive));
    dir.write("ARA Data/Melodyne/bad.mdd", Bytes("GNBKVAi\0", 8) + Bytes(30, '\x11'));
    auto doc = [](std::string plugin, std::string kind, std::string file) {
        zud::AraItem a;
        a.plugin = std::move(plugin);
        a.archive_kind = std::move(kind);
        a.outer_name = a.inner_name = file;
        a.document = std::move(file);
        return a;
    };
    const std::string melodyne = "com.celemony.ara.chunk.13";
    Conversion s;
    s.ara_documents = {doc("", melodyne, "good.mdd"), doc("", melodyne, "good.mdd"), doc("Other", "com.other", "x"),
                       doc("", melodyne, "missing.mdd"), doc("", melodyne, "bad.mdd"), doc("", melodyne, ""),
                       doc("", melodyne, "../escape.mdd")};
    s.ara_document_read.assign(s.ara_documents.size(), false);
    zud::Options o;
    o.session = dir.file("Song.zud");
    zud::melodyne_documents_stage(s, o);
    EXPECT_EQ(s.ara_document_read, (std::vector<bool>{true, true, false, false, false, false, false}));
    EXPECT_EQ(s.ara_archives.size(), 1u);
    EXPECT_TRUE(s.ara_archives.count(dir.file("ARA Data/Melodyne/good.mdd")));
    ASSERT_EQ(s.ara_problems.size(), 5u) << ::testing::PrintToString(s.ara_problems);
    EXPECT_EQ(s.ara_problems[0], "Other: not Melodyne");
    EXPECT_EQ(s.ara_problems[1], "missing.mdd: not found beside the session (ARA Data/Melodyne)");
    EXPECT_EQ(s.ara_problems[2], "bad.mdd: not a Melodyne archive this converter reads");
    EXPECT_EQ(s.ara_problems[3], "the document file: not found beside the session (ARA Data/Melodyne)");
    EXPECT_NE(s.ara_problems[4].find("reaches outside"), std::string::npos);

    // The base document, then the source, then the edits: the first that fails ends the record.
    Conversion three;
    zud::AraItem parts = doc("", melodyne, "good.mdd");
    parts.outer_name = "no-source.mdd";
    parts.inner_name = "bad.mdd";
    three.ara_documents = {parts};
    three.ara_document_read.assign(1, false);
    zud::melodyne_documents_stage(three, o);
    EXPECT_EQ(three.ara_document_read, std::vector<bool>{false});
    EXPECT_EQ(three.ara_problems, std::vector<std::string>{"no-source.mdd: not found beside the session (ARA Data/Melodyne)"});
    EXPECT_EQ(three.ara_archives.size(), 1u);

    Conversion n;
    n.ara_documents = s.ara_documents;
    n.ara_document_read.assign(n.ara_documents.size(), false);
    o.no_ara = true;
    zud::melodyne_documents_stage(n, o);
    EXPECT_TRUE(n.ara_archives.empty());
    EXPECT_TRUE(n.ara_problems.empty());
}

}  // namespace
