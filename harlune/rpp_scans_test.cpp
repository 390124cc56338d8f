/*
 * Checks the scanners that pull project data out of raw session bytes. The helpers build small
 * synthetic blocks with blk, and with_tail pads them so that a block neither starts at offset 0
 * nor ends at the last byte. The tests then compare the decoded values and cover rejected input,
 * duplicates and output arguments that already hold something.
 */
#include "harlune/rpp_scans.hpp"

#include <cstring>
#include <gtest/gtest.h>

#include "harlune/testsessions_clips.hpp"

using namespace testsessions;
using namespace zud;
using testing_session::blk;

namespace {

Bytes with_tail(const Bytes& b) { return Bytes(4, '\0') + b + Bytes(64, '\0'); }

// An event takes 36 bytes: a five-byte position counted from ORIGIN at 0, the numerator at 12 and
// the denominator at 16. The number of events stands ahead of them.
Bytes meter_block(const std::vector<std::array<int, 3>>& events) {
    Bytes body = "Meter" + Bytes(6, '\0') + le32b(static_cast<std::uint32_t>(events.size()));
    for (const auto& [pos, num, den] : events) {
        Bytes e(36, '\0');
        e.replace(0, 5, le40b(zud::ORIGIN + static_cast<std::uint64_t>(pos)));
        e.replace(12, 4, le32b(static_cast<std::uint32_t>(num)));
        e.replace(16, 4, le32b(static_cast<std::uint32_t>(den)));
        body += e;
    }
    return blk(0x2029, body);
}

// The kind sits in byte 3, followed by the length-prefixed name; start and end are five-byte
// values, each padded to eight bytes.
Bytes marker_block(const std::string& name, int kind, std::uint64_t start, std::uint64_t end) {
    Bytes body(6, '\0');
    body[2] = 0;
    body[3] = static_cast<char>(kind);
    body += le32b(static_cast<std::uint32_t>(name.size())) + name + le40b(start) + Bytes(3, '\0') + le40b(end) + Bytes(3, '\0');
    return blk(0x2077, body + Bytes(8, '\0'));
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
    // One zero denominator voids the whole map: the valid first event is dropped too, and so are
    // the entries left from the call above.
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
    // With a four-digit tick field, another separator and trailing dots the text no longer
    // matches, and found must go back from true to false.
    find_bbt_origin(with_tail(blk(0x2066, Bytes(4, '\0') + "1| 1| 0000 and 3| 2| 480....." + Bytes(4, '\0'))), a, b, found);
    EXPECT_FALSE(found);
}

TEST(ProjectScans, PictureRateTimecodeAndBitDepth) {
    auto rate_block = [](double v) {
        Bytes body(2, '\0');
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        // The double is stored as its low 32 bits followed by its high 32 bits.
        body += le32b(static_cast<std::uint32_t>(bits)) + le32b(static_cast<std::uint32_t>(bits >> 32)) + Bytes(4, '\0');
        return blk(0x2519, body);
    };
    EXPECT_EQ(find_video_rate(with_tail(rate_block(29.97002997))), 29.97002997);
    // A well-formed block is not enough: 26 is refused as a picture rate and gives 0.
    EXPECT_EQ(find_video_rate(with_tail(rate_block(26.0))), 0);
    std::int64_t rate = 0;
    // The odd starting values, 7 here and 9 for is_float below, prove that a failed search still
    // writes its outputs.
    std::uint32_t start = 7;
    Bytes tc(25, '\0');
    tc += le32b(65) + Bytes(65, 'a') + le32b(12) + le32b(100);
    EXPECT_FALSE(find_tc_full(with_tail(blk(0x204d, tc)), &rate, &start));
    EXPECT_EQ(rate, -1);
    EXPECT_EQ(start, 0u);
    int is_float = 9;
    EXPECT_EQ(find_bit_depth(Bytes(4, '\0'), is_float), -1);
    EXPECT_EQ(is_float, 0);
}

// Five records go in and three come out: the repeated "Verse" is listed once and kind 5 is
// dropped. Positions come back with ORIGIN subtracted.
TEST(ProjectScans, MemoryLocations) {
    std::vector<MarkerRecord> list;
    const Bytes one = marker_block("Verse", 1, zud::ORIGIN + 960000, zud::ORIGIN + 960000);
    find_markers(with_tail(one + one + marker_block("Song", 2, zud::ORIGIN, zud::ORIGIN + 960000 * 8) + marker_block("Odd", 5, zud::ORIGIN, zud::ORIGIN) +
                           marker_block("Nine", 9, zud::ORIGIN, zud::ORIGIN)),
                 list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "Verse");
    EXPECT_EQ(list[0].start, 960000);
    EXPECT_EQ(list[1].kind, 2);
    EXPECT_EQ(list[1].end, 960000 * 8);
    EXPECT_EQ(list[2].kind, 1);  // 9 reads as a marker
}

TEST(ProjectScans, MasterStripNameAndQuarters) {
    const Bytes name = blk(0x2619, le32b(4) + "Main" + Bytes(4, '\0'));
    EXPECT_EQ(master_strip_name(with_tail(blk(0x261d, Bytes(4, '\0') + name + Bytes(8, '\0')))), "Main");
    // The same name block counts only inside a 0x261d block; on its own it gives an empty name.
    EXPECT_EQ(master_strip_name(with_tail(name)), "");
    // One second at 120 beats per minute is two quarters.
    EXPECT_DOUBLE_EQ(quarters_between({}, 0, -1, 0, 120, 1), 2);
    const std::vector<TempoStep> steps = {{1, 60}, {2, 240}};
    // Second 0 to 1 runs at 120 and gives 2 quarters, 1 to 2 at 60 gives 1, and 2 to 3 at 240
    // gives 4.
    EXPECT_DOUBLE_EQ(quarters_between(steps, 0, 1, 0, 120, 3), 2 + 1 + 4);
    EXPECT_DOUBLE_EQ(quarters_between(steps, 0, 1, 0, 120, 1.5), 2 + 0.5);
    // An end before the start gives 0, not a negative count.
    EXPECT_DOUBLE_EQ(quarters_between(steps, 0, 1, 2, 120, 1), 0);
}

TEST(ProjectScans, ClipRecordsByName) {
    // The high half of e, f and g matches the number of bytes their values take: 0x30 reads 01 02
    // 03 as 0x030201, 0x20 reads 04 05 as 0x0504, and 0x00 reads nothing and gives 0.
    auto record = [](const std::string& name, std::uint8_t e, std::uint8_t f, std::uint8_t g) {
        Bytes body = le32b(static_cast<std::uint32_t>(name.size())) + name;
        body += Bytes(1, '\0') + Bytes(1, static_cast<char>(e)) + Bytes(1, static_cast<char>(f)) + Bytes(1, static_cast<char>(g)) +
                Bytes(1, '\0') + Bytes("\x01\x02\x03", 3) + Bytes("\x04\x05", 2) + Bytes(12, '\0');
        return blk(0x2628, body);
    };
    std::vector<ClipRecordValues> list;
    // A search for "Take 1" accepts the exact name and the name with a dash and digits. "Take
    // 1-1a" fails on its letter, and "Take 12" is a different name.
    find_clip_record(with_tail(record("Take 1-12", 0x30, 0x20, 0x00) + record("Take 1-1a", 0x30, 0x20, 0) +
                               record("Take 12", 0x30, 0x20, 0) + record("Take 1", 0x10, 0x00, 0)),
                     "Take 1", list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "Take 1-12");
    EXPECT_EQ(list[0].values[0], 0x030201);
    EXPECT_EQ(list[0].values[1], 0x0504);
    EXPECT_EQ(list[0].values[2], 0);
    EXPECT_EQ(list[1].values[0], 1);
}

TEST(ProjectScans, MoviePathsAndVideoClips) {
    auto entry = [](int kind, std::int32_t number, const std::string& name) {
        return Bytes(1, static_cast<char>(kind)) + le32b(static_cast<std::uint32_t>(number)) + le32b(static_cast<std::uint32_t>(name.size())) + name;
    };
    // "Movies" is stored ahead of "Projects", yet the expected path has Projects as the outer
    // folder, so the scanner must not simply join names in stored order.
    const Bytes tree = blk(0x103a, entry(0, -1, "Volume") + entry(1, 1, "Movies") + entry(1, 0, "Projects") +
                                       entry(2, 0, "cut.mov") + Bytes(8, '\0'));
    std::map<std::string, std::string> paths;
    find_media_paths(with_tail(tree), paths);
    EXPECT_EQ(paths["cut.mov"], "Volume/Projects/Movies/cut.mov");
    std::vector<std::string> names;
    // The doubled tree shows that a movie found twice is listed once.
    find_video_paths(with_tail(tree + tree), names);
    EXPECT_EQ(names, std::vector<std::string>{"cut.mov"});
    EXPECT_TRUE(is_video_name("A.MOV"));
    EXPECT_FALSE(is_video_name("a.wav"));
}
