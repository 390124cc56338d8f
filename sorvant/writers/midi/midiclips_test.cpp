/*
 * Builds MIDI clip records and placements from hex and nested blocks, then checks what the
 * midiclips readers and the printing command make of them. One worked record, C1, is the base for
 * most cases: it is read whole, cut short, placed in clip lists, and given another name. The
 * helpers wrap such runs in the block nesting the readers expect, with room for further parts. The
 * last test writes a scrambled session to a temporary directory and compares the command's printed
 * lines.
 */
#include "sorvant/writers/midi/midiclips.hpp"

#include <gtest/gtest.h>

#include "common/text.hpp"
#include "container/blocks.hpp"
#include "container/testing/testing_session.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/testing/tool_testing.hpp"

namespace {

using common::Bytes;
using common::hex;
using common::unhex;
using testing_session::blk;
using testing_session::le32b;

const Bytes FIXED = unhex("fffffffffffffffffeff00000000ffff04000400000000000000000000000000000000000000000000ffffffff0000");
const Bytes GUID = unhex("00112233445566778899aabbccddeeff");
// Laid out as name length 2, "C1", A 00, flags 51 30 33, skip 08, then values of 5, 3, 3 and 3
// bytes and the tail. That makes 4 + 2 + 5 + 14 + 63 = 88 bytes. The offset bytes 00 10 a5 d4 e8,
// lowest first, are 1000000000000.
const Bytes C1 = unhex("020000004331 00 51 30 33 08 0010a5d4e8 00a60e 004c1d 004c1d") + FIXED + GUID;
const Bytes PLACED = unhex("00 00 00000000 00 005cc2d4e8000040 03 feff 0000 0100 ffffffffffffffff 0000000000");

// `more` goes after the chunk number. A block passed there becomes a third part of the 0x2633,
// which clips reports as extra 1.
Bytes clip_block(const Bytes& run, std::uint32_t chunk, const Bytes& more = "") {
    return blk(0x2633, blk(0x2628, run, 5) + le32b(chunk) + more);
}
// The count is taken from the runs given, so it agrees with the placements in these fixtures.
Bytes playlist(const Bytes& name, const std::vector<Bytes>& runs, const Bytes& more = "") {
    Bytes body = blocks::mkstr(name) + le32b(static_cast<std::uint32_t>(runs.size()));
    for (const Bytes& r : runs) body += blk(0x1056, blk(0x104f, r, 10));
    return blk(0x1057, body + more);
}

TEST(MidiClips, TheWorkedRecordReadsFieldByField) {
    ASSERT_EQ(C1.size(), 88u);
    const midiclips::Record r = midiclips::parse_record(C1);
    EXPECT_EQ(r.name, "C1");
    EXPECT_EQ(r.a, 0u);
    EXPECT_EQ((std::vector<unsigned>{r.f[0], r.f[1], r.f[2]}), (std::vector<unsigned>{0x51, 0x30, 0x33}));
    EXPECT_EQ(r.skip, 8u);
    EXPECT_TRUE(r.offset == 1'000'000'000'000 && r.length == 960000 && r.start == 1920000 && r.fourth == 1920000);
    EXPECT_EQ(r.tail, FIXED + GUID);
}

TEST(MidiClips, RecordRunsCutShortOrOfOtherWidths) {
    // A width of 0 reads nothing; a run that ends inside LENGTH keeps what is there.
    const midiclips::Record zero = midiclips::parse_record(unhex("0100000041 00 00 10 00 08 07"));
    // The flags 00 10 00 give only LENGTH a width, of one byte, so the single byte 07 after the
    // skip byte goes to it and no tail is left.
    EXPECT_TRUE(zero.offset == 0 && zero.length == 7 && zero.start == 0 && zero.tail.empty());
    const midiclips::Record cut = midiclips::parse_record(C1.substr(0, 4 + 2 + 5 + 5 + 2));
    // The cut leaves two of LENGTH's three bytes, 00 a6, which read as 0xa600. The later values
    // start past the end and read as zero.
    EXPECT_TRUE(cut.length == 0xa600 && cut.start == 0 && cut.fourth == 0 && cut.tail.empty());
    // Fifteen bytes are held whole.
    const midiclips::Record wide = midiclips::parse_record(unhex("00000000 00 f0 00 00 08") + Bytes(15, '\xff'));
    // Fifteen bytes of ff are 2 to the power 120 less 1, far above what 64 bits hold.
    EXPECT_EQ(midiclips::decimal(static_cast<__int128>(wide.offset)), "1329227995784915872903807060280344575");
    // Both runs must fault: one is shorter than the four-byte name length, the other states a name
    // of nine bytes and holds two.
    EXPECT_THROW(midiclips::parse_record("\x01\x00\x00"), common::Fault);
    EXPECT_THROW(midiclips::parse_record(unhex("09000000 4142")), common::Fault);
}

TEST(MidiClips, ListsAndPlaylistsAsStored) {
    // The 0x1111 between the clips must be skipped without disturbing their order, and the second
    // clip's additional block must be counted.
    const Bytes list = blk(0x2634, le32b(2) + clip_block(C1, 0) + blk(0x1111, "x") + clip_block(C1, 3, blk(0x3333, "")));
    const Bytes places = blk(0x1058, le32b(2) + playlist("Keys", {PLACED}) + blk(0x2222, "") + playlist("Pad", {}));
    // The second, empty 0x2634 comes after the filled one, so finding two clips shows that the
    // first list is the one read.
    ptxtree::Tree t(testing_session::session({list, blk(0x2634, le32b(0)), places}));
    const auto recs = midiclips::clips(t);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[1].chunk, 3u);
    EXPECT_EQ(recs[0].extra, 0u);
    EXPECT_EQ(recs[1].extra, 1u);
    const auto pls = midiclips::places(t);
    ASSERT_EQ(pls.size(), 2u);
    EXPECT_EQ(pls[0].name, "Keys");
    EXPECT_EQ(pls[0].cnt, 1u);
    ASSERT_EQ(pls[0].got.size(), 1u);
    EXPECT_EQ(pls[0].got[0].body, PLACED);
    EXPECT_TRUE(pls[0].got[0].np == 1 && pls[0].got[0].nq == 1);
    EXPECT_TRUE(pls[1].got.empty());
    ptxtree::Tree none(testing_session::session({places}));
    EXPECT_THROW(midiclips::clips(none), common::Fault);
}

TEST(MidiClips, TheCommandPrintsEveryRecordAndPlacement) {
    sorvant_testing::TempDir dir;
    // With its quotes this name takes 24 characters, over the 22 of the column, so it must be
    // printed whole and unpadded.
    const Bytes long_name = "a name of twenty-two c";
    // Dropping six bytes of C1 removes its four-byte length and two-byte name; all that follows is
    // kept under the new name.
    const Bytes rec2 = blocks::mkstr(long_name) + C1.substr(6);
    const Bytes list = blk(0x2634, le32b(2) + clip_block(C1, 0) + clip_block(rec2, 1, blk(0x3333, "")));
    Bytes placed2 = PLACED;
    placed2[0] = 2;
    const Bytes places = blk(0x1058, le32b(1) + playlist("Keys", {PLACED, placed2}) + playlist("It's", {}));
    const std::string path = dir.path() + "/one.zud";
    common::write_file(path, ptxtree::scramble(testing_session::session({list, places})));
    const auto run = tool_testing::run_printing(midiclips::main, "midiclips", {path});
    EXPECT_EQ(run.status, 0);
    const auto L = tool_testing::lines(run.out);
    // One line for the file, two for each of the two clips, one for each of the two playlists and
    // one for each of the two placements: 1 + 4 + 2 + 2 = 9.
    ASSERT_EQ(L.size(), 9u);
    EXPECT_EQ(L[0], "one.zud");
    // Of the 19 blanks, 18 pad the four characters of 'C1' to the column and one separates it from
    // the next field.
    EXPECT_EQ(L[1], "  clip 0 'C1'" + std::string(19, ' ') + "A 0 flags 51 30 33 skip 8  offset 1000000000000 (+0 from zero)  length 960000  start 1920000"
                    "  fourth 1920000  chunk 0");
    EXPECT_EQ(L[2], "         tail 63: " + hex(FIXED + GUID));
    EXPECT_EQ(L[3].substr(0, 45), "  clip 1 'a name of twenty-two c' A 0 flags 5");
    EXPECT_NE(L[3].find("chunk 1  (+1 more part(s))"), std::string::npos);
    EXPECT_EQ(L[5], "  playlist 'Keys': count 2");
    EXPECT_EQ(L[6], "         " + hex(PLACED));
    EXPECT_EQ(L[8], "  playlist \"It's\": count 0");
    EXPECT_EQ(tool_testing::run_printing(midiclips::main, "midiclips", {}).out, "");
}

}  // namespace
