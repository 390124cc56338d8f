/*
 * Checks the fade and lane readers, the survey printout built on them, and both surveys run on
 * sessions that the clip writers produce. Small builders at the top put records together byte by
 * byte, so a test can set a width, a tail or a run length and state the exact reading it expects.
 * The reader tests hand those bytes to decode or wrap them in a Tree. The printout tests write
 * scrambled session files into a scratch folder, run the survey on their paths and compare its
 * text and status. The last two tests go the long way round: a writer makes a session from a WAV
 * file, then clipsurvey and fadesurvey must agree on what was placed.
 */
#include "sorvant/writers/clips/fadesurvey.hpp"

#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "common/bytes.hpp"
#include "common/files.hpp"
#include "sorvant/session/clipsurvey.hpp"
#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/writers/clips/addclip2.hpp"
#include "sorvant/writers/clips/addclips.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "container/testing/testing_session.hpp"

namespace {
// A folder of this test process's own, removed at its end: test cases run as parallel processes.
const std::string& scratch() {
    // Must be declared before path, which is built from it. Both are made on the first call and
    // live until the process ends, so the reference handed back stays good in every test.
    static const sorvant_testing::TempDir dir;
    static const std::string path = dir.path() + "/";
    return path;
}
}  // namespace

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
    // Byte 5 carries both widths: the low nibble is the byte count of pre, the high nibble that of
    // total. With 0x21 and values 05 e803, pre takes one byte (5) and total the next two (0x03e8 =
    // 1000). The values are not checked against the widths, which lets a test make a body that
    // ends too early.
    Bytes h(8, '\0');
    h[5] = static_cast<char>(widths);
    return h + values + rest;
}

// Kind 1 and slope 1, ten bytes of a, the out shape, four bytes of b, the in shape: 2 + 10 + 3 + 4
// + 3 = 22 bytes, the one length that is read leniently. The shape values are little-endian and
// signed, so ffff is -1 and 0080 is -32768.
const Bytes XFADE_REST = unhex("0101" "00000000000000000000" "01ffff" "00000000" "020080");

// A clip reference's first run: 2 bytes, num, 1 byte, start (u64), what, then more bytes.
Bytes ref_run(std::uint32_t num, std::uint64_t start, unsigned what, std::size_t extra = 19) {
    // The parts before what add up to 2 + 4 + 1 + 8 = 15 bytes, which puts what at byte 15. With
    // extra 0 the run is 16 bytes, the shortest that can be read; the default of 19 gives 35.
    Bytes r = unhex("0000") + le32b(num) + Bytes(1, '\0');
    for (int i = 0; i < 8; ++i) r += static_cast<char>((start >> (8 * i)) & 0xff);
    r += static_cast<char>(what);
    return r + Bytes(extra, '\x01');
}

// The lane's own run starts with the name's length and the name, and the readers take the name
// from there. The row blocks must follow that run, since a lane that opens with a child block has
// no run to read.
Bytes lane(const Bytes& name, const Bytes& rows) { return blk(0x1052, le32b(name.size()) + name + le32b(0) + rows); }
// The references come first and the row's own run last, so the tail belongs to the row and not to
// one reference. An empty tail leaves the row with no bytes of its own.
Bytes row(const Bytes& refs, const Bytes& tail) { return blk(0x1050, refs + tail); }
Bytes cref_blk(const Bytes& run) { return blk(0x104f, run); }

}  // namespace

// Each body is decoded and checked for which fields are present. A rest of 22 bytes is enough for
// ok, but the shorter rests of a fade out (15 bytes) and a fade in (12) must match strictly: one
// stray byte among the zeros, or a total stored in 5 bytes, leaves ok false while pre, total and
// rest are still given. Where the widths ask for more than the body holds, the bytes present are
// used: 0xff with the single byte 07 gives pre 7, total 0 and an empty rest.
TEST(FadeReaders, DecodeTable) {
    struct Case {
        const char* name;
        Bytes body;
        bool ok;
        // Separate from ok, because a body of 9 bytes or more has these four even when the rest is
        // not understood.
        bool fields;  // head, pre, total, rest present
        unsigned long long pre, total;
        std::size_t rest_len;
    } cases[] = {
        {"crossfade, pre 1 byte, total 2", fade_body(0x21, unhex("05" "e803"), XFADE_REST), true, true, 5, 1000, 22},
        {"widths 0", fade_body(0x00, "", XFADE_REST), true, true, 0, 0, 22},
        {"fade out", fade_body(0x22, unhex("0a00" "6400"), unhex("0201") + Bytes(10, '\0') + unhex("010000")), true,
         true, 10, 100, 15},
        {"fade in", fade_body(0x22, unhex("0000" "6400"), unhex("0301") + Bytes(4, '\0') + unhex("010000010000")), true,
         true, 0, 100, 12},
        {"fade out, a stray byte in its zeros", fade_body(0x22, unhex("0a00" "6400"), unhex("0201") + Bytes(9, '\0') + unhex("01010000")),
         false, true, 10, 100, 15},
        {"fade in of a 5-byte total", fade_body(0x50, unhex("6400000000"), unhex("0301") + Bytes(4, '\0') + unhex("010000010000")),
         false, true, 0, 100, 12},
        {"widths past the end", fade_body(0xff, unhex("07"), ""), false, true, 7, 0, 0},
        {"8 bytes", Bytes(8, '\0'), false, false, 0, 0, 0},
        {"empty", "", false, false, 0, 0, 0},
    };
    // The name goes into each message, since the line number alone does not tell which case
    // failed.
    for (const auto& c : cases) {
        Fade f = decode(c.body);
        EXPECT_EQ(f.raw, hex(c.body)) << c.name;
        EXPECT_EQ(f.ok, c.ok) << c.name;
        // An assertion rather than an expectation: the lines below dereference these optionals,
        // which is undefined when they are empty.
        ASSERT_EQ(f.pre.has_value(), c.fields) << c.name;
        EXPECT_EQ(f.head.has_value(), c.fields) << c.name;
        EXPECT_EQ(f.kind.has_value(), c.ok) << c.name;
        EXPECT_EQ(f.in_shape.has_value(), c.ok) << c.name;
        // Bodies under 9 bytes have no lengths to compare, only raw and ok.
        if (!c.fields) continue;
        EXPECT_EQ(*f.head, hex(c.body.substr(0, 8))) << c.name;
        // Wide is cut to 64 bits here, which is enough for the small values of the table. The
        // 15-byte width further down needs the full value and is compared as decimal text.
        EXPECT_EQ(static_cast<unsigned long long>(*f.pre), c.pre) << c.name;
        EXPECT_EQ(static_cast<unsigned long long>(*f.total), c.total) << c.name;
        // The rest is kept as hex text, two characters to a byte, so 22 bytes give 44.
        EXPECT_EQ(f.rest->size(), 2 * c.rest_len) << c.name;
    }
    // The lengths alone read as decode reads them.
    for (const auto& c : cases) {
        const Fade f = decode(c.body);
        const Lengths l = lengths(c.body);
        EXPECT_EQ(l.pre, f.pre) << c.name;
        EXPECT_EQ(l.total, f.total) << c.name;
        // For a body too short for lengths, decode has no rest at all while lengths gives an empty
        // one; value_or makes the two compare equal.
        EXPECT_EQ(hex(l.rest), f.rest.value_or("")) << c.name;
    }
    Fade x = decode(fade_body(0x21, unhex("05" "e803"), XFADE_REST));
    EXPECT_EQ(*x.kind, 1);
    EXPECT_EQ(*x.slope, 1);
    // The out shape is stored before the in shape in a 22-byte rest.
    EXPECT_EQ(*x.out_shape, (Shape{1, -1}));
    EXPECT_EQ(*x.in_shape, (Shape{2, -32768}));
    EXPECT_EQ(*x.a, "00000000000000000000");
    EXPECT_EQ(*x.b, "00000000");
    EXPECT_EQ(x.rest->substr(0, 4), "0101");

    // a fade in's and a fade out's shapes, and the zero run before them as a
    Fade in = decode(fade_body(0x20, unhex("e001"), unhex("0302") + Bytes(4, '\0') + unhex("01abfe" "00ffff")));
    // A fade in stores its in shape first, the reverse of a crossfade: 01abfe is type 1 with
    // 0xfeab, that is 65195 - 65536 = -341, and the out shape follows as 00ffff.
    EXPECT_EQ(*in.kind, 3);
    EXPECT_EQ(*in.slope, 2);
    EXPECT_EQ(*in.in_shape, (Shape{1, -341}));
    EXPECT_EQ(*in.out_shape, (Shape{0, -1}));
    EXPECT_EQ(*in.a, "00000000");
    EXPECT_EQ(*in.b, "");
    Fade out = decode(fade_body(0x22, unhex("e001" "e001"), unhex("0201") + Bytes(10, '\0') + unhex("01abfe")));
    EXPECT_EQ(*out.kind, 2);
    EXPECT_EQ(*out.out_shape, (Shape{1, -341}));
    // A fade out's body ends after its out shape. The in shape is still present, as zeros, so code
    // that has seen ok can read both shapes.
    EXPECT_EQ(*out.in_shape, (Shape{0, 0}));
    EXPECT_EQ(*out.a, "00000000000000000000");

    // odd kind codes and stray bytes in a and b still read in full
    Bytes odd = unhex("0702" "0000000000000000ab00" "010000" "000000cd" "010000");
    Fade y = decode(fade_body(0x00, "", odd));
    EXPECT_TRUE(y.ok);
    EXPECT_EQ(*y.kind, 7);
    EXPECT_EQ(*y.a, "0000000000000000ab00");
    EXPECT_EQ(*y.b, "000000cd");

    // a 15-byte width is consumed in full: the rest starts where the width byte says
    Fade w = decode(fade_body(0x0f, Bytes(15, '\xff'), XFADE_REST));
    EXPECT_TRUE(w.ok);
    // Fifteen bytes of ff are 2^120 - 1, far beyond 64 bits, so the value is compared through dec
    // and not through a cast.
    EXPECT_EQ(clipsurvey::dec(*w.pre), "1329227995784915872903807060280344575");
}

TEST(FadeReaders, FadeListsInFileOrder) {
    // Width byte 0x11 gives one byte each to pre and total, so the pre values 1 and 3 tell the two
    // records apart and show their order.
    Bytes rec1 = blk(0x262f, fade_body(0x11, unhex("0102"), XFADE_REST));
    Bytes rec2 = blk(0x262f, fade_body(0x11, unhex("0304"), XFADE_REST));
    Bytes rec3 = blk(0x262f, Bytes(3, '\x01'));
    // the count (9) disagrees, and a child of another type is skipped
    Tree t(header() + blk(0x2630, le32b(9) + rec1 + blk(0x2631, "x") + rec2) + blk(0x1111, "") +
           blk(0x2630, le32b(1) + rec3));
    auto f = fades(t);
    // Two records from the first list and one from the second. The record of 3 bytes counts too:
    // it cannot be decoded but keeps its place, so a fade's index still matches the number that
    // lane rows refer to.
    ASSERT_EQ(f.size(), 3u);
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
    // Three row shapes: one reference, two references sharing one tail, and none. A Row is made
    // per reference and not per 0x1050 block, so these three blocks give 1 + 2 + 0 = 3 rows. The
    // last reference has a start that fills all eight bytes, which shows up a swapped or shortened
    // read.
    Bytes clip_row = row(cref_blk(ref_run(2, 20011, 3)), unhex("000101"));
    Bytes two_refs = row(cref_blk(ref_run(0, 48000, 1)) + cref_blk(ref_run(7, 0x1122334455667788ull, 2, 0)), unhex("010101"));
    Bytes no_ref = row("", unhex("000101"));
    Tree t(header() +
           blk(0x1054, le32b(3) + lane("Audio 1", clip_row + two_refs + no_ref) + blk(0x1053, "o") +
                           lane("\xc3\xa9t\x01", "") + lane("B", "")) +
           blk(0x1054, le32b(1) + lane("Bus", row(cref_blk(ref_run(1, 5, 3)), ""))));
    auto l = lanes(t);
    // Three lanes from the first list and one from the second; the 0x1053 block between them is
    // passed over.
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
    // Bytes outside printable ASCII turn into one dot each, so the two-byte letter gives two dots
    // and the control byte a third.
    EXPECT_EQ(l[1].name, "..t.");
    EXPECT_TRUE(l[1].rows.empty());
    EXPECT_EQ(l[3].name, "Bus");
    EXPECT_EQ(l[3].rows[0].tail, "");
    EXPECT_TRUE(lanes(Tree(header() + blk(0x1111, ""))).empty());
    // The rows without their texts: the same places, in the same order.
    const auto lists = clipsurvey::top(t, 0x1054);
    // Gathers the lane blocks the way lanes walks them, list by list, so index k means the same
    // lane in both. The pointers are used only while t is alive.
    std::vector<const ptxtree::Block*> each;
    for (const auto* list : lists)
        for (const auto* ln : clipsurvey::kids(list, 0x1052)) each.push_back(ln);
    ASSERT_EQ(each.size(), l.size());
    for (std::size_t k = 0; k < each.size(); ++k) {
        const std::vector<Row> p = places_of(each[k]);
        ASSERT_EQ(p.size(), l[k].rows.size()) << k;
        for (std::size_t i = 0; i < p.size(); ++i) {
            EXPECT_EQ(p[i].what, l[k].rows[i].what) << k << " " << i;
            EXPECT_EQ(p[i].num, l[k].rows[i].num) << k << " " << i;
            EXPECT_EQ(p[i].start, l[k].rows[i].start) << k << " " << i;
        }
    }

    // a name that runs past its run is cut, no error
    Tree cut(header() + blk(0x1054, blk(0x1052, le32b(40) + "abc")));
    // The length field says 40 but only three bytes follow it, so the name is what is there. Only
    // a run too short for the length field itself is an error.
    EXPECT_EQ(lanes(cut)[0].name, "abc");

    // Each list breaks one thing the readers need: the 16 bytes of a reference, a reference's own
    // run, a lane's own run, or the four bytes of the name's length.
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
        // Built outside the throw checks, so a failure to parse the tree cannot pass for the Fault
        // expected from reading the lane.
        Tree bt(header() + blk(0x1054, b.list));
        EXPECT_THROW(lanes(bt), Fault) << b.name;
        EXPECT_THROW(places_of(clipsurvey::kids(clipsurvey::top(bt, 0x1054)[0], 0x1052)[0]), Fault) << b.name;
    }
}

// ---- the printout ---------------------------------------------------------------------------

namespace {

struct Printout {
    // Outside the 0, 1 and 2 that the survey returns, so a status that was never set cannot look
    // like a result.
    int status = -1;
    std::string text;
};

std::string write_session(const std::string& name, const std::vector<Bytes>& blocks) {
    std::string path = scratch() + name;
    // The bytes are scrambled before writing because the survey opens session files in that form.
    // A name used twice overwrites the earlier file.
    common::write_file(path, ptxtree::scramble(testing_session::session(blocks)));
    return path;
}

Printout survey(std::vector<std::string> argv) {
    // The survey expects the program's name in front, as on a command line. The list is taken by
    // value so that this insertion does not reach the caller's copy.
    argv.insert(argv.begin(), "fadesurvey");
    std::ostringstream out;
    Printout r;
    // This is fadesurvey::main, found through the using directive and its arguments; the stream
    // keeps the text out of standard output.
    r.status = main(argv, out);
    r.text = out.str();
    // show the test's own folder as nothing
    for (auto at = r.text.find(scratch()); at != std::string::npos; at = r.text.find(scratch()))
        r.text.erase(at, scratch().size());
    return r;
}

Bytes fade_rec(unsigned widths, const Bytes& values, const Bytes& rest) { return blk(0x262f, fade_body(widths, values, rest)); }

// Two fade lists and three lanes: clips and fades in lane order.
std::vector<Bytes> fade_session() {
    // Fades 0 and 1 sit in the first list and fade 2 in the second, so the numbering has to run on
    // across lists. Kind 7 and slope 0 have no name, and fade 2's rest is still 22 bytes long, so
    // it is read. The third lane's row has neither a tail nor a known what, which forces the "?2"
    // label.
    Bytes out_rest = unhex("0201") + Bytes(10, '\0') + unhex("010000");
    Bytes odd_rest = unhex("0700" "00000000000000000000" "020300" "00000000" "01fdff");
    Bytes list1 = blk(0x2630, le32b(2) + fade_rec(0x22, unhex("e803" "d007"), XFADE_REST) + fade_rec(0x20, unhex("6400"), out_rest));
    Bytes list2 = blk(0x2630, le32b(1) + fade_rec(0x00, "", odd_rest));
    Bytes rows = row(cref_blk(ref_run(1, 0, 3)), unhex("000101")) + row(cref_blk(ref_run(0, 47000, 1)), unhex("010101")) +
                 row(cref_blk(ref_run(2, 48000, 3)), unhex("000101"));
    Bytes lanes = blk(0x1054, le32b(3) + lane("Audio 1", rows) + lane("Empty", "") +
                                  lane("Bob's \\ take", row(cref_blk(ref_run(9, 123456789012ull, 2, 0)), "")));
    return {list1, blk(0x1111, "x"), list2, lanes};
}

// The given blocks number 18 and the session builder adds 2, hence 20. The lane without rows gets
// no track line. A name holding an apostrophe is put in double quotes and its backslash is
// doubled. The last row has an empty tail, so its line ends in a space after the bar; an editor
// that strips trailing spaces breaks the comparison.
const char* const FULL = R"(file  fades.zud  (20 blocks)
0x2630: runs ['02000000'], 2 0x262f
0x2630: runs ['01000000'], 1 0x262f
   fade 0: crossfade, equal power, pre 1000, total 2000; out shape (1, -1) in shape (2, -32768); a 00000000000000000000 b 00000000; head 0000000000220000
   fade 1: fade out, equal power, pre 0, total 100; out shape (1, 0) in shape (0, 0); a 00000000000000000000; head 0000000000200000
   fade 2: 7, 0, pre 0, total 0; out shape (2, 3) in shape (1, -3); a 00000000000000000000 b 00000000; head 0000000000000000
track 'Audio 1': 3 row(s)
   clip    1 at          0   0000010000000000000000000000000301010101010101010101010101010101010101 | 000101
   FADE    0 at      47000   0000000000000098b70000000000000101010101010101010101010101010101010101 | 010101
   clip    2 at      48000   0000020000000080bb0000000000000301010101010101010101010101010101010101 | 000101
track "Bob's \\ take": 1 row(s)
   ?2      9 at 123456789012   00000900000000141a99be1c00000002 | 
)";

// Fades are counted by kind, slope, in shape, out shape, a and b; pre and total play no part. The
// in shape comes first here, unlike in the full form, and unnamed codes gain a question mark. The
// lines are not in file order: '?7' is the last fade in the file.
const char* const BRIEF = R"(fades.zud: 3 fade(s)
        1 x ('?7', '?0', (1, -3), (2, 3), '00000000000000000000', '00000000')
        1 x ('crossfade', 'equal power', (2, -32768), (1, -1), '00000000000000000000', '00000000')
        1 x ('fade out', 'equal power', (0, 0), (1, 0), '00000000000000000000', '')
)";

}  // namespace

TEST(FadeSurvey, FullAndBriefForms) {
    std::string path = write_session("fades.zud", fade_session());
    Printout full = survey({path});
    EXPECT_EQ(full.status, 0);
    EXPECT_EQ(full.text, FULL);
    // The options may stand before or after the file, and N does not shorten the brief form: with
    // 1 all three lines remain.
    for (auto args : {std::vector<std::string>{path, "--brief"}, {"--brief", "--max", "1", path}}) {
        Printout brief = survey(args);
        EXPECT_EQ(brief.status, 0);
        EXPECT_EQ(brief.text, BRIEF);
    }

    // N cuts the fade and row lines, never the lane's own count
    Printout one = survey({path, "--max", "1"});
    EXPECT_NE(one.text.find("   fade 0:"), std::string::npos);
    EXPECT_EQ(one.text.find("   fade 1:"), std::string::npos);
    EXPECT_NE(one.text.find("track 'Audio 1': 3 row(s)\n   clip    1 at          0   "), std::string::npos);
    EXPECT_EQ(one.text.find("   FADE"), std::string::npos);
    Printout zero = survey({path, "--max", "0"});
    // Zero drops every fade and row line but keeps the list and track lines with their true
    // counts. A negative N gives the same text.
    EXPECT_EQ(zero.text, "file  fades.zud  (20 blocks)\n0x2630: runs ['02000000'], 2 0x262f\n"
                         "0x2630: runs ['01000000'], 1 0x262f\ntrack 'Audio 1': 3 row(s)\n"
                         "track \"Bob's \\\\ take\": 1 row(s)\n");
    Printout negative = survey({path, "--max", "-3"});
    EXPECT_EQ(negative.text, zero.text);
    // an option joined to its value is ignored, so N stays 40
    Printout joined = survey({path, "--max=1", "--verbose"});
    EXPECT_EQ(joined.text, FULL);

    // no fade list: the brief head line alone; a list without records
    std::string bare = write_session("bare.zud", {blk(0x2630, le32b(0))});
    EXPECT_EQ(survey({bare, "--brief"}).text, "bare.zud: 0 fade(s)\n");
    EXPECT_EQ(survey({bare}).text, "file  bare.zud  (3 blocks)\n0x2630: runs ['00000000'], 0 0x262f\n");
    std::string none = write_session("none.zud", {blk(0x1111, "")});
    EXPECT_EQ(survey({none, "--brief"}).text, "none.zud: 0 fade(s)\n");
}

TEST(FadeSurvey, CommandLineAndUnreadableFiles) {
    // The third command line has a word that is no option, but it is taken as N, so no file is
    // left and the usage text appears.
    for (auto args : {std::vector<std::string>{}, {"--brief"}, {"--max", "7"}}) {
        Printout r = survey(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.text.find("usage: fadesurvey FILE.zud [FILE.zud ...] [--brief] [--max N]\n"), std::string::npos);
    }
    std::string path = write_session("fades.zud", fade_session());
    // a bad N reads no file
    for (auto args : {std::vector<std::string>{path, "--max"}, {path, "--max", "--brief"}, {path, "--max", "x"}}) {
        Printout r = survey(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.text.find("fades.zud"), std::string::npos) << r.text;
    }

    // the first file missing, the second read in full
    Printout two = survey({"missing.zud", path});
    EXPECT_EQ(two.status, 1);
    EXPECT_TRUE(two.text.starts_with("missing.zud: CANNOT BE READ: "));
    EXPECT_TRUE(two.text.ends_with(FULL));
    std::string empty = scratch() + "empty.zud";
    // Written without the session builder, as no bytes at all, so that reading stops at the header
    // check.
    common::write_file(empty, "");
    Printout e = survey({empty, "--brief"});
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.text, "empty.zud: CANNOT BE READ: shorter than the 20-byte header (0 bytes)\n");

    // a file named as N's value earlier on the line is still a file
    std::string seven = write_session("7", {blk(0x2630, le32b(0))});
    Printout r = survey({seven, path, "--max", "7", "--brief"});
    EXPECT_EQ(r.text, "7: 0 fade(s)\n" + std::string(BRIEF));

    // lanes that cannot be read: said after the lines already printed, and the run goes on
    std::string broken = write_session("broken.zud", {blk(0x2630, le32b(0)), blk(0x1054, blk(0x1052, "abc"))});
    Printout b = survey({broken, path});
    // The list lines are already out when the lanes fail: the lane's run has 3 bytes, fewer than
    // its name's length needs. The status stays 1 although the second file reads in full.
    EXPECT_EQ(b.status, 1);
    EXPECT_TRUE(b.text.starts_with("file  broken.zud  (5 blocks)\n0x2630: runs ['00000000'], 0 0x262f\n"
                                   "broken.zud: LANES CANNOT BE READ: "));
    EXPECT_TRUE(b.text.ends_with(FULL));
    EXPECT_EQ(survey({broken, "--brief"}).status, 0);  // the brief form never reads the lanes
}

TEST(FadeSurvey, RealSessionReadsToTheEnd) {
    Printout r = survey({std::string(QUORVEL_TESTDATA) + "/protools/RegionTest.zud", "--brief"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.text.find("RegionTest.zud: 6 fade(s)\n"), std::string::npos);
    EXPECT_EQ(r.text.find("NOT READ"), std::string::npos) << r.text;

    // Every lane row by its tail: Audio 1's fade out (fade 2) holds 3 at byte 15, as a clip
    // row does, and is a FADE row all the same.
    Printout full = survey({std::string(QUORVEL_TESTDATA) + "/protools/RegionTest.zud"});
    EXPECT_EQ(full.status, 0);
    EXPECT_NE(full.text.find("   fade 2: fade out, equal gain, pre 450000, total 450000; "), std::string::npos) << full.text;
    EXPECT_NE(full.text.find("   fade 3: fade in, equal gain, pre 0, total 490000; "), std::string::npos) << full.text;
    EXPECT_NE(full.text.find("track 'Audio 1': 2 row(s)\n   clip    1 at          0   00000100000000000000000000000003"
                             "feff00000000ffffffffffffffff0000000000 | 0001\n   FADE    2 at    2650000   "),
              std::string::npos)
        << full.text;
    std::size_t fade_rows = 0;
    // Starting one past the last hit moves the search on, or it would find the same row forever.
    // Fade lines are in lower case and are not counted, so the six rows can be set against the six
    // fades.
    for (std::size_t at = full.text.find("   FADE "); at != std::string::npos; at = full.text.find("   FADE ", at + 1)) ++fade_rows;
    EXPECT_EQ(fade_rows, 6u) << full.text;
}

// ---- a session written by the track adder and the clip imports, read by both surveys -----------

using sorvant_testing::lines_with;

TEST(Surveys, ASessionWithAFileAndAClipOnATrack) {
    const std::string dir = scratch() + "surveys_written/";
    std::filesystem::create_directories(dir);
    const std::string wav = dir + "Audio 1.wav", one = dir + "one.zud", two = dir + "two.zud";
    common::write_file(wav, addclip_testing::wav24(140010));
    common::write_file(one, addclip_testing::one_track());
    std::ostringstream log;
    // The session must exist before either survey opens it, so a failure here ends the test and
    // shows the writer's log.
    ASSERT_EQ(addclip2::main({"addclip2", one, two, wav, "Audio 1", "20011"}, log), 0) << log.str();

    std::ostringstream clips;
    ASSERT_EQ(clipsurvey::main({"clipsurvey", two}, clips), 0);
    const std::string c = clips.str();
    EXPECT_EQ(lines_with(c, "0x262a: count 1, 1 0x2629").size(), 1u) << c;
    auto clip = lines_with(c, "   clip 0 'Audio 1': head 00");
    // Asserted before the line is used, since indexing an empty result would be undefined.
    ASSERT_EQ(clip.size(), 1u) << c;
    EXPECT_NE(clip[0].find("values [0, 140010, 0]"), std::string::npos) << clip[0];
    EXPECT_EQ(lines_with(c, "   shape ").size(), 1u);
    EXPECT_NE(c.find(" kind 2 parent "), std::string::npos);
    EXPECT_NE(c.find(" name 'Audio 1.wav' tail 45564157 (EVAW)"), std::string::npos) << c;
    EXPECT_EQ(lines_with(c, "      (rate, byte 4, bits, u32 at +14, u32 at +18) = (48000, 1, 24, ").size(), 1u) << c;
    EXPECT_EQ(lines_with(c, "   audio strip 'Audio 1': 0x2015 run after its first child: ").size(), 1u) << c;
    auto lane = lines_with(c, "    0 'Audio 1': after name ");
    ASSERT_EQ(lane.size(), 1u) << c;
    EXPECT_NE(lane[0].find(", 1 0x1050, "), std::string::npos);
    // the clip reference names clip 0 at sample 20011 (0x4e2b)
    auto rows = lines_with(c, "        0x1050 (type ");
    ASSERT_EQ(rows.size(), 1u) << c;
    // The same order as ref_run builds: two bytes, the clip's number 0, one byte, the start in
    // eight little-endian bytes, then 3 at byte 15.
    EXPECT_NE(rows[0].find("): 0x104f(type 10) 0000" "00000000" "00" "2b4e000000000000" "03"), std::string::npos) << rows[0];

    std::ostringstream fades;
    ASSERT_EQ(fadesurvey::main({"fadesurvey", two}, fades), 0);
    const std::string f = fades.str();
    EXPECT_NE(f.find("track 'Audio 1': 1 row(s)\n   clip    0 at      20011   "), std::string::npos) << f;
    EXPECT_EQ(f.find("   fade "), std::string::npos);
    std::ostringstream brief;
    ASSERT_EQ(fadesurvey::main({"fadesurvey", "--brief", two}, brief), 0);
    // The path appears in full because main is called directly; only the survey helper strips the
    // folder.
    EXPECT_EQ(brief.str(), two + ": 0 fade(s)\n");
}

TEST(Surveys, PartsOfAFileOnATrack) {
    const std::string dir = scratch() + "surveys_parts/";
    std::filesystem::create_directories(dir);
    const std::string wav = dir + "Audio 1.wav", one = dir + "one.zud", two = dir + "two.zud";
    common::write_file(wav, addclip_testing::wav24(140010));
    common::write_file(one, addclip_testing::one_track());
    // This call passes no stream, so what the importer prints is caught from standard output. The
    // capture is ended before the status is asserted, or a failure would leave the output
    // redirected.
    testing::internal::CaptureStdout();
    int parts = addclips::main(
        {"addclips", one, two, wav, "Audio 1", "Part A=12345+30011@20011", "tail part B=70007+70003@100003"});
    std::string said = testing::internal::GetCapturedStdout();
    ASSERT_EQ(parts, 0) << said;

    std::ostringstream clips;
    ASSERT_EQ(clipsurvey::main({"clipsurvey", two}, clips), 0);
    const std::string c = clips.str();
    // Three clips for two parts: the whole file becomes clip 0 and the parts follow as 1 and 2.
    // Only the parts are placed, hence two rows below.
    EXPECT_EQ(lines_with(c, "0x262a: count 3, 3 0x2629").size(), 1u) << c;
    auto clip = lines_with(c, "   clip ");
    ASSERT_EQ(clip.size(), 3u) << c;
    EXPECT_TRUE(clip[0].starts_with("   clip 0 'Audio 1': head 0000300000 offset/length/start bytes [0, 3, 0] values "
                                    "[0, 140010, 0]; then "))
        << clip[0];
    // A part is given as name=offset+length@place, so this one starts at 12345, runs for 30011 and
    // lands at 20011. Each value is stored in as few bytes as it needs: 12345 is 0x3039 and takes
    // two, seen as 3930 right after the head, while the 70007 of the next clip takes three and a
    // zero takes none.
    EXPECT_TRUE(clip[1].starts_with("   clip 1 'Part A': head 0020202208 offset/length/start bytes [2, 2, 2] values "
                                    "[12345, 30011, 12345]; then 3930"))
        << clip[1];
    EXPECT_TRUE(clip[2].starts_with("   clip 2 'tail part B': head 0030303308 offset/length/start bytes [3, 3, 3] "
                                    "values [70007, 70003, 70007]; then "))
        << clip[2];
    EXPECT_EQ(lines_with(c, "   shape ").size(), 3u) << c;
    EXPECT_EQ(lines_with(c, "    0 'Audio 1': after name ").size(), 1u) << c;
    EXPECT_EQ(lines_with(c, "        0x1050 (type ").size(), 2u) << c;

    std::ostringstream fades;
    ASSERT_EQ(fadesurvey::main({"fadesurvey", two}, fades), 0);
    const std::string f = fades.str();
    // The rows name clips 1 and 2 at the places after the @ signs, not at their offsets within the
    // file.
    EXPECT_NE(f.find("track 'Audio 1': 2 row(s)\n   clip    1 at      20011   "), std::string::npos) << f;
    EXPECT_NE(f.find("\n   clip    2 at     100003   "), std::string::npos) << f;
}
