/*
 * Builds small session blocks byte by byte, pads them and runs the scans over them, so each rule
 * of a scan can be checked without a whole session. The builders are pure functions: a nested
 * block is made first and passed as part of its parent's body, and the finished bytes go through
 * the padding helper to the scan. Cases that should be refused start from stale or odd output
 * values, to show that the scan itself writes the failure result. The last test also unscrambles a
 * stored session and scans that.
 */
#include "harlune/rpp/rpp_scans.hpp"

#include <cstring>
#include <gtest/gtest.h>

#include "common/bytes.hpp"

#include "harlune/session/ptformat.hpp"
#include "harlune/testing/testsessions_clips.hpp"

using namespace testsessions;
using namespace zud;
using testing_session::blk;

namespace {

// Puts the block at offset 4 with 64 zero bytes behind it, so a scan meets it neither at the very
// start nor at the very end of the data.
Bytes with_tail(const Bytes& b) { return Bytes(4, '\0') + b + Bytes(64, '\0'); }

// Positions are given relative to ORIGIN, which is added here, so an event at 0 is stored as
// ORIGIN and must be read back as 0. The count ahead of the entries comes from the list, so the
// two agree.
Bytes meter_block(const std::vector<std::array<int, 3>>& events) {
    Bytes body = "Meter" + Bytes(6, '\0') + le32b(static_cast<std::uint32_t>(events.size()));
    for (const auto& [pos, num, den] : events) {
        // Each entry is 36 bytes: the position in bytes 0 to 4, the numerator at 12 and the
        // denominator at 16. Each replacement must be as long as the span it replaces, or the
        // later entries shift.
        Bytes e(36, '\0');
        e.replace(0, 5, le40b(zud::ORIGIN + static_cast<std::uint64_t>(pos)));
        e.replace(12, 4, le32b(static_cast<std::uint32_t>(num)));
        e.replace(16, 4, le32b(static_cast<std::uint32_t>(den)));
        body += e;
    }
    return blk(0x2029, body);
}

// Unlike the meter builder, this one takes positions with ORIGIN already added. The kind is byte 3
// of the body, and each 5-byte position is padded to 8.
Bytes marker_block(const std::string& name, int kind, std::uint64_t start, std::uint64_t end) {
    Bytes body(6, '\0');
    body[2] = 0;
    body[3] = static_cast<char>(kind);
    body += le32b(static_cast<std::uint32_t>(name.size())) + name + le40b(start) + Bytes(3, '\0') + le40b(end) + Bytes(3, '\0');
    return blk(0x2077, body + Bytes(8, '\0'));
}


// A session record as Pro Tools writes it: the file type, the bit depth and the rate; the
// counted components of the path of its last-used settings file; then the Pan Depth code,
// the float flag and the bit depth again. tail_bits 0 repeats the head's depth.
struct SessionRecord {
    std::vector<std::string> path;
    int bits = 24;
    bool is_float = false;
    // The cases below pair code 1 with -2.5 dB, 2 with -3 dB and 4 with -6 dB.
    int pan = 2;
    int tail_bits = 0;
    Bytes after;  // parts that follow the first run
};

// The tail has no fixed offset, because the path before it varies. The head takes 16 bytes and
// each component 4 plus its length: "C:", "Avid" and "Last Used.pio" add 6 + 8 + 17, so the tail
// starts at 47.
Bytes session_record(const SessionRecord& r) {
    Bytes run = Bytes("\x03", 1) + static_cast<char>(r.bits) + le32b(44100) + Bytes(5, '\0') + Bytes("\x01", 1) +
                le32b(static_cast<std::uint32_t>(r.path.size()));
    for (const std::string& c : r.path) run += le32b(static_cast<std::uint32_t>(c.size())) + c;
    Bytes tail(15, '\0');
    tail[5] = 2;
    tail[6] = static_cast<char>(r.pan);
    tail[7] = r.is_float ? 1 : 0;
    // Since 0 means "same as the head", a tail depth of 0 can be made only with a head depth of 0.
    tail[9] = static_cast<char>(r.tail_bits ? r.tail_bits : r.bits);
    return blk(0x1028, run + tail + r.after, 10);
}

}  // namespace

TEST(ProjectScans, MeterMap) {
    std::vector<MeterEvent> list;
    find_meter_map(with_tail(meter_block({{0, 3, 4}, {960000 * 3, 7, 8}})), list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].position, 0);
    EXPECT_EQ(list[0].numerator, 3);
    EXPECT_EQ(list[0].denominator, 4);
    EXPECT_EQ(list[1].position, 960000 * 3);
    // The list still holds two events here. One zero denominator must reject the whole map, the
    // good first event included, and leave the list empty.
    find_meter_map(with_tail(meter_block({{0, 3, 4}, {960000, 4, 0}})), list);
    EXPECT_TRUE(list.empty());
}

TEST(ProjectScans, GridAndNudgeTexts) {
    BbtTriple a, b;
    bool found = false;
    find_bbt_origin(with_tail(blk(0x2066, Bytes(4, '\0') + "1| 1| 000 grid x 3| 2| 480" + Bytes(4, '\0'))), a, b, found);
    ASSERT_TRUE(found);
    EXPECT_EQ(a.bar, 1);
    EXPECT_EQ(a.beat, 1);
    EXPECT_EQ(a.ticks, 0);
    EXPECT_EQ(b.bar, 3);
    EXPECT_EQ(b.beat, 2);
    EXPECT_EQ(b.ticks, 480);
    // found is still true from the first call, so the scan has to set it to false itself.
    find_bbt_origin(with_tail(blk(0x2066, Bytes(4, '\0') + "1| 1| 0000 and 3| 2| 480....." + Bytes(4, '\0'))), a, b, found);
    EXPECT_FALSE(found);
}

TEST(ProjectScans, PictureRateTimecodeAndBitDepth) {
    auto rate_block = [](double v) {
        Bytes body(2, '\0');
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        // The low word goes first, which makes the stored double little-endian on a host of either
        // byte order.
        body += le32b(static_cast<std::uint32_t>(bits)) + le32b(static_cast<std::uint32_t>(bits >> 32)) + Bytes(4, '\0');
        return blk(0x2519, body);
    };
    EXPECT_EQ(find_video_rate(with_tail(rate_block(29.97002997))), 29.97002997);
    // A well-formed block is not enough: 26 is not accepted as a picture rate, and 0 stands for no
    // rate.
    EXPECT_EQ(find_video_rate(with_tail(rate_block(26.0))), 0);
    std::int64_t rate = 0;
    std::uint32_t start = 7;
    Bytes tc(25, '\0');
    // The stated text length matches the 65 bytes that follow, so the record is refused although
    // its text is not cut short.
    tc += le32b(65) + Bytes(65, 'a') + le32b(12) + le32b(100);
    EXPECT_FALSE(find_tc_full(with_tail(blk(0x204d, tc)), &rate, &start));
    EXPECT_EQ(rate, -1);
    EXPECT_EQ(start, 0u);
    // 9 is neither flag value, so reading 0 afterwards proves that the scan wrote it on failure
    // too.
    int is_float = 9;
    EXPECT_EQ(find_bit_depth(Bytes(4, '\0'), is_float), -1);
    EXPECT_EQ(is_float, 0);
}

TEST(ProjectScans, MemoryLocations) {
    std::vector<MarkerRecord> list;
    const Bytes one = marker_block("Verse", 1, zud::ORIGIN + 960000, zud::ORIGIN + 960000);
    // Five blocks give three locations: the repeated "Verse" counts once and kind 5 is dropped.
    find_markers(with_tail(one + one + marker_block("Song", 2, zud::ORIGIN, zud::ORIGIN + 960000 * 8) + marker_block("Odd", 5, zud::ORIGIN, zud::ORIGIN) +
                           marker_block("Nine", 9, zud::ORIGIN, zud::ORIGIN)),
                 list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "Verse");
    EXPECT_EQ(list[0].start, 960000);
    EXPECT_EQ(list[1].kind, 2);
    EXPECT_EQ(list[1].end, 960000 * 8);
    EXPECT_EQ(list[2].kind, 1);  // 9 reads as a marker
    // Names of up to 255 bytes, as the sessions sorvant writes hold; two alike in their first 250
    // bytes are two locations.
    list.clear();
    const std::string long_name(250, 'n');
    // All four share kind and position, so only the full name tells the first two apart. The
    // 129-byte name must come back uncut, and the 256-byte one, a byte over the limit, is dropped.
    find_markers(with_tail(marker_block(long_name + "one", 1, zud::ORIGIN, zud::ORIGIN) + marker_block(long_name + "two", 1, zud::ORIGIN, zud::ORIGIN) +
                           marker_block(std::string(129, 'x'), 1, zud::ORIGIN, zud::ORIGIN) + marker_block(std::string(256, 'x'), 1, zud::ORIGIN, zud::ORIGIN)),
                 list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, long_name + "one");
    EXPECT_EQ(list[1].name, long_name + "two");
    EXPECT_EQ(list[2].name.size(), 129u);
}

TEST(ProjectScans, MasterStripNameAndQuarters) {
    const Bytes name = blk(0x2619, le32b(4) + "Main" + Bytes(4, '\0'));
    EXPECT_EQ(master_strip_name(with_tail(blk(0x261d, Bytes(4, '\0') + name + Bytes(8, '\0')))), "Main");
    // The same name block outside a 0x261d block is not the master strip's name.
    EXPECT_EQ(master_strip_name(with_tail(name)), "");
    // The last index is inclusive, so 0 to -1 means no steps: one second at 120 BPM is 2 quarters.
    EXPECT_DOUBLE_EQ(quarters_between({}, 0, -1, 0, 120, 1), 2);
    const std::vector<TempoStep> steps = {{1, 60}, {2, 240}};
    // One second each at 120, 60 and 240 BPM gives 2, 1 and 4 quarters.
    EXPECT_DOUBLE_EQ(quarters_between(steps, 0, 1, 0, 120, 3), 2 + 1 + 4);
    // The end comes before the step at 2 s, so 60 BPM holds for just half a second and the 240 is
    // not used.
    EXPECT_DOUBLE_EQ(quarters_between(steps, 0, 1, 0, 120, 1.5), 2 + 0.5);
    // An end before the start gives 0, not a negative length.
    EXPECT_DOUBLE_EQ(quarters_between(steps, 0, 1, 2, 120, 1), 0);
}

TEST(ProjectScans, ClipRecordsByName) {
    auto record = [](const std::string& name, std::uint8_t e, std::uint8_t f, std::uint8_t g) {
        Bytes body = le32b(static_cast<std::uint32_t>(name.size())) + name;
        // The high half of e, f and g gives the byte width of each of the three values, which
        // follow packed and little-endian. The value bytes are the same in each record; only the
        // widths change how they are split.
        body += Bytes(1, '\0') + Bytes(1, static_cast<char>(e)) + Bytes(1, static_cast<char>(f)) + Bytes(1, static_cast<char>(g)) +
                Bytes(1, '\0') + Bytes("\x01\x02\x03", 3) + Bytes("\x04\x05", 2) + Bytes(12, '\0');
        return blk(0x2628, body);
    };
    std::vector<ClipRecordValues> list;
    // A record matches by the exact name or by the name, a dash and digits only. "Take 1-1a" and
    // "Take 12" share the beginning but must not match.
    find_clip_record(with_tail(record("Take 1-12", 0x30, 0x20, 0x00) + record("Take 1-1a", 0x30, 0x20, 0) +
                               record("Take 12", 0x30, 0x20, 0) + record("Take 1", 0x10, 0x00, 0)),
                     "Take 1", list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "Take 1-12");
    // Width 3 takes 01 02 03, width 2 takes the next 04 05, and width 0 takes nothing and leaves
    // 0.
    EXPECT_EQ(list[0].values[0], 0x030201);
    EXPECT_EQ(list[0].values[1], 0x0504);
    EXPECT_EQ(list[0].values[2], 0);
    // With width 1 only the first byte, 01, is read.
    EXPECT_EQ(list[1].values[0], 1);
}

TEST(ProjectScans, MoviePathsAndVideoClips) {
    auto entry = [](int kind, std::int32_t number, const std::string& name) {
        return Bytes(1, static_cast<char>(kind)) + le32b(static_cast<std::uint32_t>(number)) + le32b(static_cast<std::uint32_t>(name.size())) + name;
    };
    // The inner folder is stored before the outer one, yet the path must come out as
    // Projects/Movies.
    const Bytes tree = blk(0x103a, entry(0, -1, "Volume") + entry(1, 1, "Movies") + entry(1, 0, "Projects") +
                                       entry(2, 0, "cut.mov") + Bytes(8, '\0'));
    std::map<std::string, std::string> paths;
    find_media_paths(with_tail(tree), paths);
    EXPECT_EQ(paths["cut.mov"], "Volume/Projects/Movies/cut.mov");
    std::vector<std::string> names;
    find_video_paths(with_tail(tree + tree), names);
    EXPECT_EQ(names, std::vector<std::string>{"cut.mov"});
    // A movie of the same name in another folder is another file, with the path of its own tree.
    const Bytes other = blk(0x103a, entry(0, -1, "Volume") + entry(1, 0, "Dailies") + entry(2, 0, "cut.mov") + Bytes(8, '\0'));
    std::vector<std::string> two, trees;
    // The third tree repeats the first and adds nothing. Both lists keep the order of first
    // appearance and share their index, so trees[i] is the path of two[i].
    find_video_paths(with_tail(tree + other + tree), two, &trees);
    EXPECT_EQ(two, (std::vector<std::string>{"cut.mov", "cut.mov"}));
    EXPECT_EQ(trees, (std::vector<std::string>{"Volume/Projects/Movies/cut.mov", "Volume/Dailies/cut.mov"}));
    EXPECT_TRUE(is_video_name("A.MOV"));
    EXPECT_FALSE(is_video_name("a.wav"));
}

TEST(ProjectScans, VideoPlacementsNameTheirTrackAndTheirClip) {
    // Two clips of clip.mp4 in the clip list, the whole video and frames 10 to 60, and one track
    // placing the second at frame 100 and the first at frame 50.
    const auto clip = [](const std::string& name, const Bytes& values) {
        return blk(0x262d, blk(0x2628, le32b(static_cast<std::uint32_t>(name.size())) + name + values + Bytes(55, '\0')) + Bytes(5, '\0'));
    };
    const Bytes list = blk(0x262e, le32b(2) + clip("clip", common::unhex("000210000" "0fa")) +
                                       clip("clip-01", common::unhex("0112101108" "0a320a0a") + Bytes(8, '\xff')));
    // The start is a single byte here, so a placement made this way cannot lie beyond frame 255.
    const auto placement = [](std::uint32_t number, std::uint8_t start) {
        Bytes run = Bytes(2, '\0') + le32b(number) + Bytes(1, '\0') + Bytes(1, static_cast<char>(start)) + Bytes(4, '\0') +
                    common::unhex("00001003feff") + Bytes(4, '\0') + Bytes(8, '\xff') + Bytes(5, '\0');
        return blk(0x1051, blk(0x104f, run));
    };
    // The placements are out of order in both time and clip number, so a result that was sorted,
    // or that numbered clips by placement, would fail the checks.
    const Bytes track = blk(0x1053, le32b(3) + "Pic" + le32b(2) + placement(1, 100) + placement(0, 50));
    std::vector<VideoClip> clips;
    std::vector<std::string> names;
    find_video_clips(with_tail(list + track), clips, names);
    ASSERT_EQ(clips.size(), 2u);
    // A track's name is listed once, however many clips it places.
    EXPECT_EQ(names, std::vector<std::string>{"Pic"});
    EXPECT_EQ(clips[0].track, 0);
    EXPECT_EQ(clips[0].clip, 1);
    EXPECT_EQ(clips[0].position, 100);
    EXPECT_EQ(clips[1].track, 0);
    EXPECT_EQ(clips[1].clip, 0);
    std::vector<ClipRecordValues> records;
    find_video_clip_list(with_tail(list + track), records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "clip");
    EXPECT_EQ(records[0].values[0], 0);
    EXPECT_EQ(records[0].values[1], 250);
    EXPECT_EQ(records[1].name, "clip-01");
    EXPECT_EQ(records[1].values[0], 10);
    // The second value is a length, not an end: start 10 and length 50 cover frames 10 to 60.
    EXPECT_EQ(records[1].values[1], 50);
}

TEST(ProjectScans, SessionRecordDepths) {
    // The path of the settings file varies, so the record's run varies in length.
    const std::vector<std::string> mac = {"Macintosh HD", "Users", "elliottmalone", "Library", "Preferences", "Avid", "Pro Tools",
                                          "Last Used.pio"};
    // With this path the run and tail come to 62 bytes, against 137 with the long one.
    const std::vector<std::string> short_path = {"C:", "Avid", "Last Used.pio"};
    struct Case {
        const char* what;
        SessionRecord record;
        int bits, is_float, pan;
    };
    // A refused record must give -1 for the pan code too, even where the code itself is valid.
    // Depth 0 is refused although head and tail agree on it.
    const Case cases[] = {
        {"a long path", {mac, 24, false, 2, 0, {}}, 24, 0, 2},
        {"a path one component shorter", {{mac.begin(), mac.end() - 1}, 24, false, 2, 0, {}}, 24, 0, 2},
        {"32-bit float at -6 dB", {mac, 32, true, 4, 0, {}}, 32, 1, 4},
        {"16-bit at -2.5 dB, a block after the run", {mac, 16, false, 1, 0, blk(0x1029, Bytes(6, '\0'))}, 16, 0, 1},
        {"the depth at the end differs", {mac, 24, false, 2, 16, {}}, -1, 0, -1},
        {"no depth Pro Tools records at", {mac, 0, false, 2, 0, {}}, -1, 0, -1},
        {"too short to be the record", {short_path, 24, false, 2, 0, {}}, -1, 0, -1},
    };
    for (const Case& c : cases) {
        const Bytes bytes = with_tail(session_record(c.record));
        int is_float = 9;
        EXPECT_EQ(find_bit_depth(bytes, is_float), c.bits) << c.what;
        EXPECT_EQ(is_float, c.is_float) << c.what;
        EXPECT_EQ(find_pan_depth(bytes), c.pan) << c.what;
    }
    EXPECT_EQ(find_pan_depth(Bytes(4, '\0')), -1);

    // A Pro Tools 12 session: 24-bit, -3 dB.
    ptformat::PTFFormat f;
    // The scans read unscrambled bytes, so this must succeed before f.unxored is used; the
    // assertion ends the test otherwise.
    ASSERT_TRUE(f.unxor(fixture("RegionTest.zud")));
    int is_float = 9;
    EXPECT_EQ(find_bit_depth(f.unxored, is_float), 24);
    EXPECT_EQ(is_float, 0);
    EXPECT_EQ(find_pan_depth(f.unxored), 2);
}
