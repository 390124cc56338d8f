// Analog Lab 4's rule: REAPER's chunk and the teacher's frame, the 45 values written as singles,
// the list read by name, the refusals, the teacher check and the scoring command.
#include "sorvant/plugins/makers/alab.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "common/files.hpp"
#include "sorvant/testing/maker_states_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "common/testing/refusal_testing.hpp"

namespace {

using namespace alab;
using namespace maker_testing;
using common::Bytes;

std::string refusal(const std::function<void()>& f) { return refusal_testing::refusal_of<std::invalid_argument>(f); }

// The 8 bytes of the value of control k in state s.
Bytes value_of(const Bytes& s, int k) { return s.substr(list_entries(s).at(k), 8); }

// For "DOC" the frame is 4 + 4 + 3 + 4 + 4 + 3 = 22 bytes, with the 1 at offset 4 and the 0 at 8 +
// 3 + 4 = 15; each case breaks one part of it. The four words alone take 16 bytes, so 15 is the
// longest chunk refused for its length alone.
TEST(AnalogLab, ChunkFormsRefused) {
    const Bytes good = ala_chunk("DOC");
    Bytes flag = good, copy = good, longer = good + "x", tailword = good;
    flag[4] = 2;
    copy[copy.size() - 1] = 'X';
    tailword[8 + 3 + 4] = 1;
    const std::string form = "REAPER's state is not n, 1, a document, n, 0 and the same document";
    const struct {
        const char* what;
        Bytes chunk;
        std::string why;
    } cases[] = {
        {"15 bytes", Bytes(15, '\0'), "REAPER's state is shorter than its head"},
        {"flag 2", flag, form},
        {"a byte more", longer, form},
        {"second copy differs", copy, form},
        {"0 after the second n is not 0", tailword, form},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal([&] { doc_of(c.chunk); }), c.why) << c.what;
    EXPECT_EQ(doc_of(good), "DOC");
}

// An empty document still makes a whole frame of 16 bytes, so ala_state accepts it and the
// teacher's tail stays in place. ala_full goes on to read the named fields and fails at the first
// one it misses, MASTER.
TEST(AnalogLab, EmptyDocumentBuildsButHasNoMaster) {
    const Bytes empty = le32b(0) + le32b(1) + le32b(0) + le32b(0);
    const Bytes t = ala_teacher(ala_doc());
    const Bytes got = ala_state(empty, t);
    const Parts p = parts(got);
    EXPECT_EQ(p.n, 0u);
    EXPECT_EQ(p.tail, "TAIL");
    EXPECT_EQ(refusal([&] { ala_full(empty, t); }), "the archive holds MASTER no times, not once");
}

TEST(AnalogLab, TeacherFramesRefused) {
    const Bytes doc = ala_doc();
    Bytes not_list = ala_teacher(doc);
    not_list[30] = 'X';
    Bytes version = ala_teacher(doc, 766, "TAIL", 0);
    // q is where the list ends and the big-endian length stands, so q + 4 is the first byte after
    // that length.
    version[parts(version).q + 4] = 1;
    const std::string frame = "what follows the list is not its length, the codes and 32 zero bytes";
    // With no tail and no closing zeros the state ends in the document's second copy, so the byte
    // changed next lies in that copy alone.
    Bytes copies = ala_teacher(doc, 766, "", 0);
    copies[copies.size() - 2] ^= 1;
    const struct {
        const char* what;
        Bytes state;
        std::string why;
    } cases[] = {
        {"765 entries", ala_teacher(doc, 765), "the list holds 765 entries (766 read)"},
        {"no list head", not_list, "the state is not a Complete Controls State list"},
        {"2 bytes after the chunk", ala_teacher(doc, 766, "TAIL", 2), frame},
        {"4 bytes not zero", ala_teacher(doc, 766, "TAIL", 0) + Bytes("\0\0\0\1", 4), frame},
        {"a version", version, frame},
        {"copies differ", copies, "the document is not there twice"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal([&] { parts(c.state); }), c.why) << c.what;
}

// The document stands twice in a state, so 100 more bytes of document add 200 to the state and to
// the big-endian length at q. The little-endian word at 4 counts what follows the first 8 bytes,
// less the closing zeros, and is computed afresh instead of being copied from the teacher.
TEST(AnalogLab, StateKeepsTheTeacherAndWritesItsLengths) {
    const Bytes teacher_doc = ala_doc();
    const Bytes doc = ala_doc({}, Bytes(100 + 11, 'h'));  // 100 bytes longer than the teacher's
    // A state may end with no zero bytes or with four; two are refused in TeacherFramesRefused.
    for (const std::size_t extra : {0u, 4u}) {
        Bytes t = ala_teacher(teacher_doc, 766, "TAIL", extra);
        t[5] ^= 0x40;  // a wrong length word is not kept
        const Bytes got = ala_state(ala_chunk(doc), t);
        ASSERT_EQ(got.size(), t.size() + 200) << extra;
        EXPECT_EQ(common::le32(got, 4), got.size() - 8 - extra) << extra;
        EXPECT_EQ(got.substr(got.size() - extra - 4), "TAIL" + Bytes(extra, '\0')) << extra;
        const Parts p = parts(got), tp = parts(t);
        EXPECT_EQ(p.q, tp.q);
        EXPECT_EQ(common::be32(got, p.q), common::be32(t, tp.q) + 200) << extra;
        // The comparison starts at 8 because the length word before it was damaged in the teacher
        // and is rebuilt.
        EXPECT_EQ(got.substr(8, p.q - 8), t.substr(8, p.q - 8)) << extra;
        EXPECT_EQ(got.substr(0, 4), t.substr(0, 4));
    }
}

// Each number is rounded to a 4-byte float and then stored as a big-endian double. 1 and 0.5 are
// exact either way, but 0.1 as a plain double would be 3f b9 99 99 99 99 99 9a, while rounding
// first gives 3f b9 99 99 a0 00 00 00.
TEST(AnalogLab, ValuesAreWrittenAsSingles) {
    const struct {
        const char* text;
        Bytes bytes;
    } cases[] = {
        {"1", Bytes("\x3f\xf0\x00\x00\x00\x00\x00\x00", 8)},
        {"0.5", Bytes("\x3f\xe0\x00\x00\x00\x00\x00\x00", 8)},
        {"0.1", Bytes("\x3f\xb9\x99\x99\xa0\x00\x00\x00", 8)},
        {"0.7", Bytes("\x3f\xe6\x66\x66\x60\x00\x00\x00", 8)},
    };
    for (const auto& c : cases) {
        std::vector<std::string> values(45, "0");
        values[0] = values[44] = c.text;
        const Bytes t = ala_teacher(ala_doc());
        const Bytes got = ala_full(ala_chunk(ala_doc(values)), t);
        EXPECT_EQ(value_of(got, 0), c.bytes) << c.text;
        EXPECT_EQ(value_of(got, 44), c.bytes) << c.text;
        EXPECT_EQ(value_of(got, 45), Bytes(8, '\x11')) << "a control outside the 45 keeps the teacher's";
        // Every byte but the 45 values is the state ala_state builds.
        Bytes plain = ala_state(ala_chunk(ala_doc(values)), t), full = got;
        for (const auto& [k, field] : LIST_MAP) {
            // Eight bytes are replaced by eight zeros, so the offsets of the other values do not
            // move.
            plain.replace(list_entries(plain).at(k), 8, 8, '\0');
            full.replace(list_entries(full).at(k), 8, 8, '\0');
        }
        EXPECT_EQ(full, plain);
    }
}

// A field is the length of its name, the name and the value, parted by spaces. The length keeps
// Part1_Param1 (12) from matching the start of Part1_Param10 (13).
TEST(AnalogLab, FieldsAreFoundByTheirLengthAndOnce) {
    Bytes twice = ala_doc() + " 6 Macro3 0.9";
    Bytes no_p1 = ala_doc();
    const std::size_t at = no_p1.find(" 12 Part1_Param1 ");
    // The new name is also 12 letters long, so the field stays well formed and only the name
    // sought is gone.
    no_p1.replace(at, 17, " 12 Part1_ParamX ");
    ASSERT_NE(no_p1.find(" 13 Part1_Param10 "), Bytes::npos);
    const Bytes t = ala_teacher(ala_doc());
    EXPECT_EQ(refusal([&] { ala_full(ala_chunk(twice), t); }), "the archive holds Macro3 more times, not once");
    EXPECT_EQ(refusal([&] { ala_full(ala_chunk(no_p1), t); }), "the archive holds Part1_Param1 no times, not once");
    // The number may end the document or have more text after it, and a plus sign and an exponent
    // are read.
    EXPECT_EQ(archive_value(" 6 MASTER 0.25", "MASTER"), 0.25);
    EXPECT_EQ(archive_value(" 6 MASTER +1e-1 x", "MASTER"), 0.1);
    EXPECT_EQ(refusal([&] { archive_value(" 6 MASTER abc ", "MASTER"); }).find("the archive's MASTER is not a number"),
              0u);
}

// Control 44 comes first in this list, so code that took a control's number for its place in the
// list would write the wrong value.
TEST(AnalogLab, ListIsReadByNumberInTheTeachersOrder) {
    std::vector<int> order = {44};
    for (int k = 0; k < 766; ++k)
        if (k != 44) order.push_back(k);
    std::vector<std::string> values(45, "0");
    values[44] = "0.5";
    const Bytes t = ala_teacher(ala_doc(), 766, "TAIL", 4, order);
    const Bytes got = ala_full(ala_chunk(ala_doc(values)), t);
    const std::size_t first = 64 + 4 + 8;  // "d_44" and its zero byte, padded to 8
    EXPECT_EQ(got.substr(64 + 4, 4), Bytes("d_44", 4));
    EXPECT_EQ(got.substr(first, 8), Bytes("\x3f\xe0\x00\x00\x00\x00\x00\x00", 8));
    // A teacher that lacks a control of the table is refused.
    std::vector<int> without(order.begin() + 1, order.end());
    // 800 stands in for 44 so that the list still counts 766 entries; with 765 the count would be
    // refused before the lookup.
    without.push_back(800);
    EXPECT_EQ(refusal([&] { ala_full(ala_chunk(ala_doc()), ala_teacher(ala_doc(), 766, "TAIL", 4, without)); }),
              "the teacher's list holds no control 44");
}

// Bytes that the rebuilt state copies from the teacher (head, tail, controls outside the 45) are
// equal on both sides, so changing them goes unnoticed. What is recounted or taken from the chunk
// does show: the word at 4 and the document. A state that cannot be split into its parts is
// refused with an exception, not answered with false.
TEST(AnalogLab, TeacherCheck) {
    const Bytes doc = ala_doc();
    const Bytes t = ala_teacher(doc);  // its list values are stale: all 0x11
    EXPECT_TRUE(teacher_ok(ala_chunk(doc), t));
    Bytes head = t, tail = t, value = t;
    head[20] ^= 1;
    tail[tail.size() - 6] ^= 1;
    value[list_entries(t).at(300)] ^= 1;
    for (const Bytes& s : {head, tail, value}) EXPECT_TRUE(teacher_ok(ala_chunk(doc), s));
    Bytes word = t;
    common::set_le32(word, 4, common::le32(t, 4) + 1);
    EXPECT_FALSE(teacher_ok(ala_chunk(doc), word));
    Bytes other = doc;
    other[2] ^= 1;
    EXPECT_FALSE(teacher_ok(ala_chunk(other), t));
    EXPECT_FALSE(teacher_ok(ala_chunk(doc + "x"), t));
    Bytes copies = t;
    // Counted from the end: 4 zero bytes, the 4 of "TAIL", then 2 bytes into the document's second
    // copy.
    copies[copies.size() - 4 - 4 - 2] ^= 1;
    EXPECT_EQ(refusal([&] { teacher_ok(ala_chunk(doc), copies); }), "the document is not there twice");
    EXPECT_EQ(refusal([&] { teacher_ok(ala_chunk(doc), ala_teacher(doc, 767)); }),
              "the list holds 767 entries (766 read)");
}

// A pair is a .chunk and a .block file of the same name, the block holding 9 bytes ahead of the
// state. A name with no middle part, such as ArtuAla2.chunk, makes no pair.
TEST(AnalogLab, ScoringCommand) {
    sorvant_testing::TempDir d;
    const Bytes doc = ala_doc();
    const Bytes block_head(9, 'B');
    common::write_file(d / "ArtuAla2.a.chunk", ala_chunk(doc));
    common::write_file(d / "ArtuAla2.a.block", block_head + ala_teacher(doc));
    common::write_file(d / "ArtuAla2.chunk", "not taken");
    std::ostringstream out;
    EXPECT_EQ(alab::main({"alab", d.path()}, out), 0);
    EXPECT_EQ(out.str(), "1 pairs; built with one teacher: to the byte 1, the same but for the 766 values 1; tails: 1 "
                         "kind(s) ['5441494c']\n");
    // A second pair whose tail differs only after its first 20 bytes.
    const Bytes t1 = Bytes(24, 'T') + "1", t2 = Bytes(24, 'T') + "2";
    common::write_file(d / "ArtuAla2.a.block", block_head + ala_teacher(doc, 766, t1));
    common::write_file(d / "ArtuAla2.b.chunk", ala_chunk(doc + "  "));
    common::write_file(d / "ArtuAla2.b.block", block_head + ala_teacher(doc + "  ", 766, t2));
    std::ostringstream two;
    alab::main({"alab", d.path()}, two);
    // Tails are counted whole but shown by their first 20 bytes, 40 hex digits, so two kinds print
    // alike here. One teacher's tail goes into both built states, which is why only 1 of the 2
    // pairs matches.
    const std::string shown = "'" + common::hex(t1).substr(0, 40) + "'";
    EXPECT_EQ(two.str(), "2 pairs; built with one teacher: to the byte 1, the same but for the 766 values 1; tails: 2 "
                         "kind(s) [" + shown + ", " + shown + "]\n");
    std::ostringstream none;
    sorvant_testing::TempDir empty;
    EXPECT_THROW(alab::main({"alab", empty.path()}, none), std::invalid_argument);
    common::write_file(empty / "ArtuAla2.x.chunk", ala_chunk(doc));
    EXPECT_ANY_THROW(alab::main({"alab", empty.path()}, none));  // its block file is missing
}

}  // namespace
