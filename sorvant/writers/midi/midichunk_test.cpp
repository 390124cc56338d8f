/*
 * Tests the chunk format from both sides: chunks are built from values and checked at exact byte
 * offsets, parsed back and rebuilt, or damaged at one place to see which refusal comes out. The
 * expected messages are compared in full, so rewording one in the reader or builder breaks a test
 * here. Refusals and read faults are kept apart, the first checked through refusal and the second
 * with EXPECT_THROW. The last tests write small sessions to a temporary directory and run the
 * command on them, checking output and exit status.
 */
#include "sorvant/writers/midi/midichunk.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "common/text.hpp"
#include "container/blocks.hpp"
#include "container/testing/testing_session.hpp"
#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/testing/tool_testing.hpp"

namespace {

using common::Bytes;
using common::hex;
using common::unhex;
using midichunk::build;
using midichunk::Note;
using midichunk::parse;
using midichunk::split;
using midichunk::Stream;
using midichunk::Sysex;
using midichunk::Values;
using addclip_testing::refusal;

const Bytes ID = unhex("2a000000 2b1a1500 11223344");

// The smallest chunk with a note, and the base that many cases below edit. Its values pass the
// strict checks, so a case that changes one field is refused for that field.
Values one_note(bool ticks = true) {
    Values v;
    v.ticks = ticks;
    v.id = ID;
    v.notes = {{0, 60, 960000, 100, 64}};
    return v;
}

// Puts a correct frame around any body, even one that parse refuses, so a test gets past split and
// reaches the reader's own checks.
Bytes framed(const Bytes& body) {
    Bytes c("MdChun\x01\x00", 8);
    common::put_le32(c, static_cast<std::uint32_t>(body.size()));
    return c + body;
}

TEST(MidiChunk, EmptyChunkIs91Bytes) {
    Values v;
    v.id = ID;
    const Bytes c = build(v);
    // 12 of frame, 11 of note list mark and length, 22 of empty lists, 4 of stream count, 25 of
    // sysex section and 17 of tail.
    ASSERT_EQ(c.size(), 91u);
    EXPECT_EQ(midichunk::u32(c, 8), 79u);
    EXPECT_EQ(hex(c.substr(12, 33)), "4d644e4c42030016000000" "00000000" "00000000" "0b000000" "00000000" "030012000000");
    // The stream count, at 12 + 11 + 22 = 45.
    EXPECT_EQ(hex(c.substr(45, 4)), "00000000");
    // The outer length 15 is the inner 4 plus 11, and the inner 4 is the sysex count alone.
    EXPECT_EQ(hex(c.substr(49, 25)), "4d6445530100" "0f000000" "4d6454454c0100" "04000000" "00000000");
    EXPECT_EQ(hex(c.substr(74)), "00000000" + hex(ID) + "01");
    const Values back = parse(c);
    // With no note, event or sysex entry there is no flag to read, so ticks is the reader's
    // default here.
    EXPECT_TRUE(back.ticks);
    EXPECT_TRUE(back.notes.empty() && back.streams.empty() && back.sysex.empty());
    EXPECT_EQ(back.id, ID);
}

TEST(MidiChunk, OneNoteIs155BytesInEitherTimeForm) {
    const Bytes c = build(one_note());
    // One note adds 64 bytes to the empty chunk's 91.
    ASSERT_EQ(c.size(), 155u);
    EXPECT_EQ(midichunk::u32(c, 19), 86u);  // the note list
    const Bytes note = c.substr(27, 35);
    // Position 0 is stored as ZERO, 00 10 a5 d4 e8 from the low byte up, with the flag 40 in the
    // eighth byte. The length 960000 is 00 a6 0e with the same flag, and the two extra words hold
    // the flag alone.
    EXPECT_EQ(hex(note), "0010a5d4e8000040" "3c" "00a60e0000000040" "64" "40" "0000000000000040" "0000000000000040");
    // The first list ends at 62; the second list's count and record size take 8 bytes before its
    // record.
    EXPECT_EQ(hex(c.substr(62 + 8, 11)), "3c" "00a60e0000000040" "6440");
    EXPECT_EQ(c.substr(62 + 8 + 11 + 10, 18), Bytes(18, '\0'));

    const Bytes s = build(one_note(false));
    // In the other time form the same bytes appear with the flag bytes at 0.
    EXPECT_EQ(hex(s.substr(27, 35)), "0010a5d4e8000000" "3c" "00a60e0000000000" "64" "40" "0000000000000000" "0000000000000000");
    EXPECT_FALSE(parse(s).ticks);
}

TEST(MidiChunk, StreamAndSysexLengths) {
    Values v;
    v.id = ID;
    v.streams = {{2, 7, {{0, 100}, {480000, 64}}}};
    v.sysex = {{0, unhex("7e7f0901")}};
    const Bytes c = build(v);
    const std::size_t cs = 12 + 11 + 22;  // the controller section
    EXPECT_EQ(midichunk::u32(c, cs), 1u);
    EXPECT_EQ(c.substr(cs + 4, 7), Bytes("MdCDS\x02\x00", 7));
    // 25 fixed bytes plus 28, which is 4 for the event count and 2 * 12 for the events.
    EXPECT_EQ(midichunk::u32(c, cs + 11), 53u);
    EXPECT_EQ(hex(c.substr(cs + 15, 15)), "4d647373010005000000" "0207" "000000");
    EXPECT_EQ(midichunk::u32(c, cs + 15 + 21), 28u);
    // A controller event at 0 takes the origin and the flag; a sysex entry at 0 the flag alone.
    EXPECT_EQ(hex(c.substr(cs + 15 + 29, 8)), "0010a5d4e8000040");
    // Skips the stream count (4) and the one stream, 11 bytes of mark and length plus 53.
    const std::size_t es = cs + 4 + 64;
    // The inner section is 4 for the count, 19 for the entry's fixed part and 4 of message, 27 in
    // all; the outer length adds 11.
    EXPECT_EQ(midichunk::u32(c, es + 6), 38u);
    EXPECT_EQ(midichunk::u32(c, es + 17), 27u);
    EXPECT_EQ(hex(c.substr(es + 25, 8)), "0000000000000040");
    // The message length 4 plus the 5 bytes of zero byte and second length field.
    EXPECT_EQ(midichunk::u32(c, es + 35), 9u);
    EXPECT_EQ(midichunk::u32(c, es + 40), 4u);
}

// Gives every field a value that differs from its default, so a field that parse drops or build
// fills in by itself shows up as a difference. Several values lie outside the strict ranges, which
// is why the building here runs with strict off.
TEST(MidiChunk, ChunksOfEveryFieldBuildBackByteForByte) {
    Values v = one_note();
    v.notes.push_back({-5, 61, 10, 1, 0});  // stored below the origin: read, not refused
    // Extra words are carried whole, so neither a missing flag nor a top byte of 0x41 is refused
    // here as it would be in a note's time.
    v.extra = {{1, 2}, {0x4000000000000003ULL, 0x41ULL << 56}};
    // Differs from the notes on purpose: the second list has to come from orig and not be derived
    // from the first.
    v.orig = std::vector<midichunk::Orig>{{1, 2, 3, 4}, {5, 6, 7, 8}};
    // The kind 9 and the number 200 would fail the strict check but fit their bytes.
    v.streams = {{1, 0, {{10, -8192}, {20, 8191}}}, {9, 200, {}}};
    v.spads = {unhex("010203"), unhex("000000")};
    v.sysex = {{5, unhex("00")}, {6, unhex("7f7f")}};
    v.mutes = {false, true};
    const Bytes c = build(v, false);
    const Values back = parse(c);
    EXPECT_EQ(back.notes, v.notes);
    EXPECT_EQ(back.extra, v.extra);
    EXPECT_EQ(back.orig, v.orig);
    EXPECT_EQ(back.streams, v.streams);
    EXPECT_EQ(back.spads, v.spads);
    EXPECT_EQ(back.sysex, v.sysex);
    EXPECT_EQ(back.mutes, v.mutes);
    EXPECT_EQ(build(back, false), c);
    // Built without extra and orig, a note reads back in its own first form.
    const Values first = parse(build(one_note()));
    // The flag word 1 << 62 comes back in both places, because build fills missing extra pairs
    // with it.
    EXPECT_EQ(first.extra, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{midichunk::TICK, midichunk::TICK}}));
    EXPECT_EQ(*first.orig, (std::vector<midichunk::Orig>{{60, 960000, 100, 64}}));
    EXPECT_EQ(first.mutes, std::vector<bool>{false});
}

TEST(MidiChunk, SplitCutsTheRunIntoFramedChunks) {
    const Bytes a = build(one_note()), b = framed("");
    const Bytes run = testing_session::le32b(2) + a + b;
    EXPECT_EQ(split(run), (std::vector<Bytes>{a, b}));
    EXPECT_TRUE(split(Bytes(4, '\0')).empty());
    // A chunk whose body is not a valid one: split looks at the frame and leaves the body to
    // parse.
    const Bytes past = "MdChun" + Bytes("\x01\x00", 2) + testing_session::le32b(5) + "abcde";
    struct Case {
        Bytes run;
        // In order: a byte left over after a count of 0, a count higher than the chunks present, a
        // body one byte short, a length of 0xffffffff that must not wrap, a wrong mark, and a
        // count lower than the chunks present.
        std::string why;
    } cases[] = {
        {Bytes(4, '\0') + "\xff", "1 byte(s) after the last chunk"},
        {testing_session::le32b(2) + a, "chunk 1 does not begin with MdChun 01 00"},
        {testing_session::le32b(1) + past.substr(0, past.size() - 1), "chunk 0 runs past the block"},
        {testing_session::le32b(1) + "MdChun" + Bytes("\x01\x00", 2) + "\xff\xff\xff\xff", "chunk 0 runs past the block"},
        {testing_session::le32b(1) + "MdChun" + Bytes("\x01\x01", 2) + testing_session::le32b(0), "chunk 0 does not begin with MdChun 01 00"},
        {testing_session::le32b(1) + a + a, Bytes("155 byte(s) after the last chunk")},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal([&] { split(c.run); }), c.why) << hex(c.run.substr(0, 16));
    EXPECT_EQ(split(testing_session::le32b(1) + past), std::vector<Bytes>{past});
    EXPECT_THROW(split("\0\0\0"), common::Fault);
    EXPECT_THROW(midichunk::u32("abc", 0), common::Fault);
}

// A chunk edited at one place, its framing length kept right.
Bytes edited(const Bytes& chunk, const std::function<void(Bytes&)>& edit) {
    Bytes body = chunk.substr(12);
    edit(body);
    return framed(body);
}

// Each case damages one place in a chunk that was built correctly, so the message shows which
// check caught it. Offsets count from the start of the body: the note list starts at 11, and the
// part after it at 11 + 22 without notes or 11 + 86 with one.
TEST(MidiChunk, ReaderRefusesEveryOtherForm) {
    const Bytes note = build(one_note());
    Values two = one_note();
    two.notes.push_back({10, 61, 5, 1, 0});
    Values streamy;
    streamy.id = ID;
    streamy.streams = {{2, 7, {{0, 1}}}};
    Values sysexy = streamy;
    sysexy.streams.clear();
    sysexy.sysex = {{0, unhex("01")}};
    // 155 - 17 - 12 = 126, where the 17 tail bytes start once the 12 frame bytes are off.
    const std::size_t tail_at = note.size() - 17 - 12;  // in the body
    // Makes an edit that sets one byte; most uses aim at a flag byte or the low byte of a number.
    auto top = [](std::size_t at, char v) { return [=](Bytes& b) { b[at] = v; }; };
    struct Case {
        Bytes chunk;
        // The length 1000 is reported as 132 because the reader clips the list to the 143 - 11
        // bytes that are there. In the mixed flags cases the pairs are listed in sorted order, so
        // (0, 64) comes before (64, 64) although the changed note is the second.
        std::string why;
    } cases[] = {
        {edited(note, top(0, 'X')), "no MdNLB 03 00"},
        {edited(note, [](Bytes& b) { common::set_le32(b, 7, 80); }), "the note list's length 80 does not fit 1 notes"},
        {edited(note, [](Bytes& b) { common::set_le32(b, 7, 1000); }), "the note list's length 132 does not fit 1 notes"},
        {edited(note, top(11 + 4 + 16, 0)), "the notes' time flags are mixed: [(64, 0)]"},
        {edited(note, [](Bytes& b) { b[11 + 4 + 7] = 0x41; b[11 + 4 + 16] = 0x41; }), "the notes' time flags are mixed: [(65, 65)]"},
        {edited(build(two), top(11 + 4 + 35 + 7, 0)), "the notes' time flags are mixed: [(0, 64), (64, 64)]"},
        {edited(note, top(11 + 39 + 4, 12)), "the second list is not 1 records of 11 bytes"},
        {edited(note, top(11 + 47 + 8, 0)), "note 0 of the second list: another time flag"},
        {edited(note, top(11 + 58 + 4, 4)), "the third list is not 1 records of 18 bytes"},
        {edited(note, top(11 + 68, 2)), "note 0 of the third list holds another form: 02" + Bytes(34, '0')},
        {edited(note, [](Bytes& b) { common::set_le32(b, 11 + 86, 512); }), "512 controller streams"},
        {edited(build(streamy), top(11 + 22 + 4, 'x')), "stream 0 does not begin with MdCDS 02 00"},
        {edited(build(streamy), top(11 + 22 + 4 + 11 + 6, 6)), "stream 0: not Mdss of 5 bytes and MdCD"},
        {edited(build(streamy), top(11 + 22 + 4 + 11 + 25, 2)), "stream 0: its lengths do not fit 2 events"},
        {edited(build([] {
                    // With a note present, its flag rules: clearing the flag of the one controller
                    // event makes the two disagree.
                    Values v = one_note();
                    v.streams = {{2, 7, {{0, 1}}}};
                    return v;
                }()),
                top(11 + 86 + 4 + 11 + 29 + 7, 0)),
         "the controller events' time flags are not the notes'"},
        {edited(build([] {
                    // Two streams of one event each, so the mix is found across streams and not
                    // within one.
                    Values v;
                    v.id = ID;
                    v.streams = {{2, 7, {{0, 1}}}, {2, 8, {{0, 1}}}};
                    return v;
                }()),
                top(11 + 22 + 4 + 11 + 29 + 7, 0)),
         "the controller events' time flags are mixed"},
        {edited(note, top(11 + 86 + 4, 'x')), "the chunk's MdES is not one MdTEL"},
        {edited(build(sysexy), top(11 + 22 + 4 + 25 + 8, 2)), "sysex 0 is not of the form taught"},
        {edited(build(sysexy), top(11 + 22 + 4 + 25 + 7, 0)), "sysex 0: another time flag"},
        {edited(build(sysexy),
                [](Bytes& b) {
                    // Both lengths are raised together, keeping the difference of 5 that the
                    // entry's form needs. The reader then steps to 4 + 19 + 21 = 44 in a section
                    // of 24 bytes, hence -20.
                    common::set_le32(b, 11 + 22 + 4 + 35, 26);
                    common::set_le32(b, 11 + 22 + 4 + 40, 21);
                }),
         "-20 byte(s) after the last sysex"},
        {edited(note, top(tail_at + 16, 0)), "the chunk's tail is 00000000" + hex(ID) + "00"},
        {edited(note, [](Bytes& b) { b += 'x'; }), "the chunk's tail is 00000000" + hex(ID) + "0178"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal([&] { parse(c.chunk); }), c.why);
    // A sample-based sysex entry with no note and no controller event: the chunk counts as ticks.
    Values loose = sysexy;
    // Build writes the sysex time without the flag, but nothing earlier in the chunk tells the
    // reader so.
    loose.ticks = false;
    EXPECT_EQ(refusal([&] { parse(build(loose)); }), "sysex 0: another time flag");
    // A list of two entries counted as one: the second entry's bytes are left over.
    EXPECT_EQ(refusal([&] {
                  Values v = sysexy;
                  v.sysex.push_back({1, unhex("0203")});
                  // Lowers the sysex count, which follows the 21 bytes of marks and lengths. The
                  // second entry is 19 fixed bytes and 2 of message, the 21 left over.
                  parse(edited(build(v), [](Bytes& b) { common::set_le32(b, 11 + 22 + 4 + 21, 1); }));
              }),
              "21 byte(s) after the last sysex");
    // Controller events without the flag and no notes: sample-based.
    EXPECT_FALSE(parse(edited(build(streamy), top(11 + 22 + 4 + 11 + 29 + 7, 0))).ticks);
    // Fields the reader must read itself, past the end: read faults, not refusals.
    EXPECT_THROW(parse(framed(Bytes("MdNLB\x03\x00\x01", 8))), common::Fault);
    // A list length of 0 leaves no room for the note count, which is read before any size check.
    EXPECT_THROW(parse(framed(Bytes("MdNLB\x03\x00", 7) + testing_session::le32b(0))), common::Fault);
}

// Covers the ways the lookup can fail: a block with an empty run, two such blocks, none, and one
// nested inside another block.
TEST(MidiChunk, TheBlockIsTheOneTopLevel2000OfOneRun) {
    using testing_session::blk;
    const Bytes run = Bytes(4, '\0');
    const Bytes one = testing_session::session({blk(0x2000, run)});
    ptxtree::Tree t(one);
    EXPECT_EQ(midichunk::block_2000(t)->parts[0].raw()->data, run);
    for (const Bytes& s : {testing_session::session({blk(0x2000, "")}), testing_session::session({blk(0x2000, run), blk(0x2000, run)}),
                           testing_session::session({blk(0x1058, run)}), testing_session::session({blk(0x1058, blk(0x2000, run))})}) {
        ptxtree::Tree other(s);
        EXPECT_EQ(refusal([&] { midichunk::block_2000(other); }), "not one 0x2000 block of one run");
    }
}

// The reader checks the layout, not the musical ranges: kind 3, numbers up to 255, pitch 200,
// velocity 0 and notes out of time order come back as stored. 511 streams is the highest count it
// takes.
TEST(MidiChunk, ReaderTakes511StreamsAndKeepsWhatItDoesNotTest) {
    Values v;
    v.id = ID;
    for (int k = 0; k < 511; ++k) v.streams.push_back({3, k % 256, {}});
    v.notes = {{960, 1, 2, 3, 4}, {0, 200, 1, 0, 255}};
    const Values back = parse(build(v, false));
    EXPECT_EQ(back.streams.size(), 511u);
    EXPECT_EQ(back.notes, v.notes);  // stored order, any byte values
    v.streams.push_back({3, 0, {}});
    EXPECT_EQ(refusal([&] { parse(build(v, false)); }), "512 controller streams");
}

// Cases stand on both sides of the limits, with "(no refusal)" where the value is the last one
// allowed: position 2^40 - 1, bend -8192, or 65535 message bytes.
TEST(MidiChunk, BuilderRangeChecks) {
    auto with = [](const std::function<void(Values&)>& f) {
        Values v = one_note();
        f(v);
        return v;
    };
    const std::string note = "a note out of range: ";
    const std::string stream = "a controller stream out of range (kind ";
    const std::string sysex = "a sysex message out of range (its bytes are below 0x80, with no F0 and no F7)";
    struct Case {
        Values v;
        std::string why;
    } cases[] = {
        {with([](Values& v) { v.notes[0].velocity = 0; }), note + "(0, 60, 960000, 0, 64)"},
        {with([](Values& v) { v.notes[0].length = 0; }), note + "(0, 60, 0, 100, 64)"},
        {with([](Values& v) { v.notes[0].at = 1LL << 40; }), note + "(1099511627776, 60, 960000, 100, 64)"},
        {with([](Values& v) { v.notes[0].at = (1LL << 40) - 1; }), "(no refusal)"},
        {with([](Values& v) { v.streams = {{3, 0, {}}}; }), stream + "3, number 0)"},
        {with([](Values& v) { v.streams = {{2, 128, {}}}; }), stream + "2, number 128)"},
        {with([](Values& v) { v.streams = {{1, 0, {{0, 8192}}}}; }), stream + "1, number 0)"},
        {with([](Values& v) { v.streams = {{1, 0, {{0, -8192}}}, {4, 127, {{0, 127}}}}; }), "(no refusal)"},
        {with([](Values& v) { v.sysex = {{0, ""}}; }), sysex},
        {with([](Values& v) { v.sysex = {{0, Bytes(65536, '\x01')}}; }), sysex},
        {with([](Values& v) { v.sysex = {{0, "\xf0"}}; }), sysex},
        {with([](Values& v) { v.sysex = {{0, "\x01\xf7"}}; }), sysex},
        {with([](Values& v) { v.sysex = {{0, Bytes(65535, '\x7f')}}; }), "(no refusal)"},
        {with([](Values& v) { v.id.pop_back(); }), "the chunk id is not 12 bytes"},
        {with([](Values& v) {
             // Three faults at once show the order of the checks: the notes are tested before the
             // id, and the id before the streams.
             v.notes[0].velocity = 0;
             v.id.pop_back();
             v.streams = {{3, 0, {}}};
         }),
         note + "(0, 60, 960000, 0, 64)"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal([&] { build(c.v); }), c.why);
    // Without the checks values that fit their fields are written; the id is checked all the same.
    EXPECT_EQ(refusal([&] { build(with([](Values& v) { v.notes[0].velocity = 0; v.streams = {{3, 0, {}}}; }), false); }), "(no refusal)");
    EXPECT_EQ(refusal([&] { build(with([](Values& v) { v.id += "x"; }), false); }), "the chunk id is not 12 bytes");
    // 256 does not fit a byte, so the writing itself throws although the range checks are off.
    EXPECT_THROW(build(with([](Values& v) { v.notes[0].pitch = 256; }), false), common::Fault);
    // One below the lowest position that can be stored; -ZERO itself would be written as 0.
    EXPECT_THROW(build(with([](Values& v) { v.notes[0].at = -midichunk::ZERO - 1; }), false), common::Fault);
    // 2^31 is one more than a signed 32-bit field holds.
    EXPECT_THROW(build(with([](Values& v) { v.streams = {{2, 7, {{0, 1LL << 31}}}}; }), false), common::Fault);
    // One mute flag for two notes: a list that is present but too short is a fault, while an empty
    // one means no note is muted.
    EXPECT_THROW(build(with([](Values& v) { v.notes.push_back(v.notes[0]); v.mutes = {true}; })), common::Fault);
    // Mute flags mark the third-list records.
    const Bytes m = build(with([](Values& v) { v.mutes = {true}; }));
    // The third list's first record starts at 68 in the note list: 4 + 35 + 8 + 11 + 10.
    EXPECT_EQ(m[12 + 11 + 68], 1);
}

}  // namespace

namespace {

// Builds a whole session as file content. It is scrambled because the command loads it from disk,
// whereas the block test above hands an unscrambled session straight to the tree.
Bytes session_of(const std::vector<Bytes>& chunks) {
    Bytes run = testing_session::le32b(static_cast<std::uint32_t>(chunks.size()));
    for (const Bytes& c : chunks) run += c;
    return ptxtree::scramble(testing_session::session({testing_session::blk(0x2000, run)}));
}

TEST(MidiChunk, TheCommandReadsAndChecksEveryChunk) {
    sorvant_testing::TempDir dir;
    Values many = one_note();
    // Fourteen notes, two more than --read prints, so the limit of 12 is exercised.
    for (int i = 1; i < 14; ++i) many.notes.push_back({i * 10, 60 + i, 5, 90, 0});
    many.streams = {{2, 7, {{0, 1}, {5, 2}, {9, 3}}}};
    many.sysex = {{1920000, unhex("7e7f0901")}};
    // The second chunk has a good frame and an empty body: split accepts it and parse refuses it.
    common::write_file(dir / "a.zud", session_of({build(many), framed("")}));
    common::write_file(dir / "empty.zud", session_of({}));
    common::write_file(dir / "none.zud", ptxtree::scramble(testing_session::session({testing_session::blk(0x1058, Bytes(4, '\0'))})));
    const auto run = [](const std::vector<std::string>& a) { return tool_testing::run_printing(midichunk::main, "midichunk", a); };
    const auto read = run({"--read", dir / "a.zud"});
    // The chunk of another form is reported but does not count as a failure.
    EXPECT_EQ(read.status, 0);
    const auto L = tool_testing::lines(read.out);
    // One line for chunk 0, 12 for its notes, one for the refused chunk 1 and one for the file.
    ASSERT_EQ(L.size(), 15u);
    EXPECT_EQ(L[0], "  chunk 0: 14 note(s), ticks, id " + hex(ID) + ", streams [(2, 7, 3)], sysex [(1920000, '7e7f0901')]");
    EXPECT_EQ(L[1], "      at 0  pitch 60  length 960000  velocity 100  release 64");
    // The twelfth and last note printed, with index 11: 11 * 10 = 110 and 60 + 11 = 71.
    EXPECT_EQ(L[12], "      at 110  pitch 71  length 5  velocity 90  release 0");
    EXPECT_EQ(L[13], "  chunk 1: 12 bytes, not notes only: no MdNLB 03 00");
    EXPECT_EQ(L[14], "a.zud: 2 chunk(s): 1 built again byte for byte, 1 of another form (not read)");
    const auto check = run({"--check", dir / "a.zud", dir / "empty.zud"});
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.out, "a.zud: 2 chunk(s): 1 built again byte for byte, 1 of another form (not read)\n"
                         "empty.zud: 0 chunk(s): 0 built again byte for byte, 0 of another form (not read)\n");
    const auto none = run({"--check", dir / "none.zud", dir / "empty.zud"});
    // One refused file is enough for status 1, even though the file after it has nothing wrong.
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(tool_testing::first_line(none.out), dir / "none.zud" + ": REFUSED: not one 0x2000 block of one run");
    // No arguments, a mode without a file, and an unknown mode: each prints the help and returns 2
    // before a file is opened.
    for (const std::vector<std::string>& a : std::vector<std::vector<std::string>>{{}, {"--read"}, {"--list", dir / "a.zud"}}) {
        const auto r = run(a);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.out.find("A chunk of another form is reported and NOT read."), std::string::npos);
    }
}

}  // namespace
