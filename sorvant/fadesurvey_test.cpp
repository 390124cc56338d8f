/*
 * Checks the fade and lane readers against blocks put together byte by byte. The helpers nest as
 * the session does: ref_run makes the bytes for cref_blk, which goes into row, then lane, then a
 * list block behind header. The tests then compare the fields read, the order of the results and
 * the inputs that must throw.
 */
#include "sorvant/fadesurvey.hpp"

#include <gtest/gtest.h>

#include "common/bytes.hpp"
#include "sorvant/testing_session.hpp"

using namespace fadesurvey;
using common::Fault;
using common::hex;
using common::unhex;
using testing_session::blk;
using testing_session::header;
using testing_session::le32b;

namespace {

// A fade body: the 8-byte head with its width byte, pre, total, then the rest.
Bytes fade_body(unsigned widths, const Bytes& values, const Bytes& rest) {
    // Only the width byte is set, as decode takes no other number from the head. values must hold
    // as many bytes as the two nibbles ask for, or the rest shifts.
    Bytes h(8, '\0');
    h[5] = static_cast<char>(widths);
    return h + values + rest;
}

// 22 bytes, the one length decode splits into fields: kind 1, slope 1, ten bytes of a, a shape 1
// with ff ff (-1), four bytes of b, and a shape 2 with 00 80, low byte first (-32768).
const Bytes XFADE_REST = unhex("0101" "00000000000000000000" "01ffff" "00000000" "020080");

// A clip reference's first run: 2 bytes, num, 1 byte, start (u64), what, then more bytes.
Bytes ref_run(std::uint32_t num, std::uint64_t start, unsigned what, std::size_t extra = 19) {
    // num lands at offset 2, start at 7 and what at 15, where lanes reads them. With extra 0 the
    // run is 16 bytes, the shortest accepted.
    Bytes r = unhex("0000") + le32b(num) + Bytes(1, '\0');
    for (int i = 0; i < 8; ++i) r += static_cast<char>((start >> (8 * i)) & 0xff);
    r += static_cast<char>(what);
    return r + Bytes(extra, '\x01');
}

// The name carries its length in front. The zero word after it belongs to the same raw run, and
// the rows follow as child blocks.
Bytes lane(const Bytes& name, const Bytes& rows) { return blk(0x1052, le32b(name.size()) + name + le32b(0) + rows); }
Bytes row(const Bytes& refs, const Bytes& tail) { return blk(0x1050, refs + tail); }
Bytes cref_blk(const Bytes& run) { return blk(0x104f, run); }

}  // namespace

TEST(FadeReaders, DecodeTable) {
    // The fade out and fade in cases have rests of 15 and 12 bytes, so their widths, pre and total
    // are read while ok stays false. In the case 0xff, each width asks for 15 bytes and one is
    // there: pre takes the 07 and total is 0.
    struct Case {
        const char* name;
        Bytes body;
        bool ok;
        bool fields;  // head, pre, total, rest present
        unsigned long long pre, total;
        std::size_t rest_len;
    } cases[] = {
        {"crossfade, pre 1 byte, total 2", fade_body(0x21, unhex("05" "e803"), XFADE_REST), true, true, 5, 1000, 22},
        {"widths 0", fade_body(0x00, "", XFADE_REST), true, true, 0, 0, 22},
        {"fade out", fade_body(0x22, unhex("0a00" "6400"), unhex("0201") + Bytes(10, '\0') + unhex("010000")), false,
         true, 10, 100, 15},
        {"fade in", fade_body(0x22, unhex("0000" "6400"), unhex("0301") + Bytes(4, '\0') + unhex("010000010000")), false,
         true, 0, 100, 12},
        {"widths past the end", fade_body(0xff, unhex("07"), ""), false, true, 7, 0, 0},
        {"8 bytes", Bytes(8, '\0'), false, false, 0, 0, 0},
        {"empty", "", false, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        Fade f = decode(c.body);
        EXPECT_EQ(f.raw, hex(c.body)) << c.name;
        EXPECT_EQ(f.ok, c.ok) << c.name;
        // This has to be an ASSERT, since the optionals are dereferenced further down.
        ASSERT_EQ(f.pre.has_value(), c.fields) << c.name;
        EXPECT_EQ(f.head.has_value(), c.fields) << c.name;
        EXPECT_EQ(f.kind.has_value(), c.ok) << c.name;
        EXPECT_EQ(f.in_shape.has_value(), c.ok) << c.name;
        if (!c.fields) continue;
        EXPECT_EQ(*f.head, hex(c.body.substr(0, 8))) << c.name;
        // pre can be wider than 64 bits, so the cast suits just the small values of this table.
        EXPECT_EQ(static_cast<unsigned long long>(*f.pre), c.pre) << c.name;
        EXPECT_EQ(static_cast<unsigned long long>(*f.total), c.total) << c.name;
        // rest is hex text, two digits for each byte.
        EXPECT_EQ(f.rest->size(), 2 * c.rest_len) << c.name;
    }
    Fade x = decode(fade_body(0x21, unhex("05" "e803"), XFADE_REST));
    EXPECT_EQ(*x.kind, 1);
    EXPECT_EQ(*x.slope, 1);
    EXPECT_EQ(*x.out_shape, (Shape{1, -1}));
    EXPECT_EQ(*x.in_shape, (Shape{2, -32768}));
    EXPECT_EQ(*x.a, "00000000000000000000");
    EXPECT_EQ(*x.b, "00000000");
    EXPECT_EQ(x.rest->substr(0, 4), "0101");

    // odd kind codes and stray bytes in a and b still read in full
    Bytes odd = unhex("0702" "0000000000000000ab00" "010000" "000000cd" "010000");
    // Width byte 0 leaves no value bytes, so the rest begins right after the head.
    Fade y = decode(fade_body(0x00, "", odd));
    EXPECT_TRUE(y.ok);
    EXPECT_EQ(*y.kind, 7);
    EXPECT_EQ(*y.a, "0000000000000000ab00");
    EXPECT_EQ(*y.b, "000000cd");

    // a 15-byte width is consumed in full: the rest starts where the width byte says
    Fade w = decode(fade_body(0x0f, Bytes(15, '\xff'), XFADE_REST));
    EXPECT_TRUE(w.ok);
    // Fifteen ff bytes are 2^120 - 1, too large for a 64-bit integer, hence the comparison as
    // decimal text.
    EXPECT_EQ(clipsurvey::dec(*w.pre), "1329227995784915872903807060280344575");
}

TEST(FadeReaders, FadeListsInFileOrder) {
    // Width byte 0x11 gives one byte each, so this record has pre 1 and total 2.
    Bytes rec1 = blk(0x262f, fade_body(0x11, unhex("0102"), XFADE_REST));
    Bytes rec2 = blk(0x262f, fade_body(0x11, unhex("0304"), XFADE_REST));
    // Three bytes are fewer than the nine decode needs, yet the record must still appear in the
    // result, with raw alone filled in.
    Bytes rec3 = blk(0x262f, Bytes(3, '\x01'));
    // the count (9) disagrees, and a child of another type is skipped
    Tree t(header() + blk(0x2630, le32b(9) + rec1 + blk(0x2631, "x") + rec2) + blk(0x1111, "") +
           blk(0x2630, le32b(1) + rec3));
    auto f = fades(t);
    ASSERT_EQ(f.size(), 3u);
    // The order of f follows the file: two records from the first list, then the one from the
    // second.
    EXPECT_EQ(static_cast<int>(*f[0].pre), 1);
    EXPECT_EQ(static_cast<int>(*f[1].pre), 3);
    EXPECT_EQ(f[2].raw, "010101");
    EXPECT_FALSE(f[2].ok);
    EXPECT_TRUE(fades(Tree(header() + blk(0x1111, ""))).empty());
    // body joins the raw runs and leaves child blocks out
    Tree u(header() + blk(0x262f, "ab" + blk(0x10, "zz") + "cd"));
    EXPECT_EQ(body(clipsurvey::top(u, 0x262f)[0]), "abcd");
}

TEST(FadeReaders, LanesRows) {
    Bytes clip_row = row(cref_blk(ref_run(2, 20011, 3)), unhex("000101"));
    // Two references in one row block must give two rows that share the tail 010101. The second
    // run has no extra bytes, and its start has eight different bytes, so a wrong byte order would
    // show.
    Bytes two_refs = row(cref_blk(ref_run(0, 48000, 1)) + cref_blk(ref_run(7, 0x1122334455667788ull, 2, 0)), unhex("010101"));
    // A row block without a reference adds nothing, so the first lane ends with three rows from
    // three row blocks.
    Bytes no_ref = row("", unhex("000101"));
    Tree t(header() +
           blk(0x1054, le32b(3) + lane("Audio 1", clip_row + two_refs + no_ref) + blk(0x1053, "o") +
                           lane("\xc3\xa9t\x01", "") + lane("B", "")) +
           blk(0x1054, le32b(1) + lane("Bus", row(cref_blk(ref_run(1, 5, 3)), ""))));
    auto l = lanes(t);
    // Three lanes come from the first list, where the 0x1053 block between them is skipped, and
    // one from the second.
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0].name, "Audio 1");
    ASSERT_EQ(l[0].rows.size(), 3u);
    struct Want {
        unsigned what;
        std::uint32_t num;
        std::uint64_t start;
        const char* tail;
    } want[] = {{3, 2, 20011, "000101"}, {1, 0, 48000, "010101"}, {2, 7, 0x1122334455667788ull, "010101"}};
    for (std::size_t i = 0; i < 3; ++i) {
        const Row& r = l[0].rows[i];
        EXPECT_EQ(r.what, want[i].what) << i;
        EXPECT_EQ(r.num, want[i].num) << i;
        EXPECT_EQ(r.start, want[i].start) << i;
        EXPECT_EQ(r.tail, want[i].tail) << i;
    }
    EXPECT_EQ(l[0].rows[0].hx, hex(ref_run(2, 20011, 3)));
    EXPECT_EQ(l[0].rows[2].hx.size(), 32u);  // a run of exactly 16 bytes is read
    // The two bytes of the accented letter and the control byte each turn into a dot.
    EXPECT_EQ(l[1].name, "..t.");
    EXPECT_TRUE(l[1].rows.empty());
    EXPECT_EQ(l[3].name, "Bus");
    EXPECT_EQ(l[3].rows[0].tail, "");
    EXPECT_TRUE(lanes(Tree(header() + blk(0x1111, ""))).empty());

    // a name that runs past its run is cut, no error
    Tree cut(header() + blk(0x1054, blk(0x1052, le32b(40) + "abc")));
    // The length says 40 but three bytes follow.
    EXPECT_EQ(lanes(cut)[0].name, "abc");

    // A run of 15 bytes stops just before what. A block that holds only child blocks has no raw
    // run at all. The 3-byte lane run passes the test for a missing run and fails when its name is
    // read, being shorter than the four-byte length.
    struct Bad {
        const char* name;
        Bytes list;
    } bad[] = {
        {"reference of 15 bytes", blk(0x1052, le32b(1) + "A" + row(cref_blk(ref_run(0, 0, 3).substr(0, 15)), ""))},
        {"reference without run", blk(0x1052, le32b(1) + "A" + row(blk(0x104f, blk(0x10, "x")), ""))},
        {"lane without run", blk(0x1052, row(cref_blk(ref_run(0, 0, 3)), ""))},
        {"lane run of 3 bytes", blk(0x1052, "abc" + row(cref_blk(ref_run(0, 0, 3)), ""))},
    };
    for (const auto& b : bad) {
        Tree bt(header() + blk(0x1054, b.list));
        EXPECT_THROW(lanes(bt), Fault) << b.name;
    }
}
