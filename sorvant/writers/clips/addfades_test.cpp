/*
 * Checks the fade writer from its smallest piece upward: the bytes of one fade record, the text
 * that asks for a fade, the rows of a lane, add_fades on a parsed tree, and at last the whole tool
 * with its output file and manifest. Sessions come from the addclips tool run in a temporary
 * directory, while the lane reader gets hand-built blocks so that single bytes can be set wrong.
 * Refusals are compared as whole sentences, with "(no refusal)" standing for success, so a change
 * of wording in the writer shows up here. Fade values are listed as kind, place, samples before
 * the place, total, slope, out shape and in shape.
 */
#include "sorvant/writers/clips/addfades.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "common/files.hpp"
#include "common/text.hpp"
#include "container/blocks.hpp"
#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/testing/tool_testing.hpp"
#include "sorvant/writers/clips/addclips.hpp"
#include "sorvant/writers/clips/fadesurvey.hpp"

namespace {

namespace fs = std::filesystem;
using addclip_testing::refusal;
using addfades::Fade;
using addfades::Record;
using addfades::Shape;
using common::Bytes;
using common::hex;
using common::unhex;

// ---- sessions -----------------------------------------------------------------------------------

// The session that the addclips runs (each a track and its PARTs) make of the empty 48 kHz
// session with the tracks added, on one 48200-sample mono file.
std::string make_session(const sorvant_testing::TempDir& dir, const std::vector<std::pair<Bytes, int>>& tracks,
                         const std::vector<std::vector<std::string>>& clip_runs) {
    // The runs form a chain: s0.zud holds the bare tracks, and run k reads the session before it
    // and writes sk.zud, so clips of earlier runs stay in the result. With no runs at all the path
    // of s0.zud comes back. The wav and the sessions lie in the caller's directory, which has to
    // outlive the use of the returned path.
    const std::string wav = dir / "Gtr.wav";
    common::write_file(wav, addclip_testing::wav24(48200));
    std::string at = dir / "s0.zud";
    common::write_file(at, tracks_testing::with_tracks(addclip_testing::empty48(), tracks));
    int k = 0;
    for (const auto& words : clip_runs) {
        const std::string next = dir / ("s" + std::to_string(++k) + ".zud");
        std::vector<std::string> argv{"addclips", at, next, wav};
        argv.insert(argv.end(), words.begin(), words.end());
        // addclips reports on standard output; capturing it keeps the test log quiet and gives the
        // exception its text when the setup fails, so a broken session is not mistaken for a
        // failure of the fades.
        testing::internal::CaptureStdout();
        const int status = addclips::main(argv);
        const std::string said = testing::internal::GetCapturedStdout();
        if (status != 0) throw std::runtime_error(said);
        at = next;
    }
    return at;
}

// A session with track Gtr holding clip A (file samples 0 to 48000, at 0) and clip B (file
// samples 100 to 48200, at 48000) of one 48200-sample file: 200 file samples lie after A and 100
// before B; track Audio 2 is empty. `b` replaces B's PART.
std::string gtr_session(const sorvant_testing::TempDir& dir, const std::string& b = "B=100+48100@48000") {
    // The clips meet at 48000, so that one place can take a fade out of A, a fade in on B or a
    // crossfade between them. The file samples hidden on each side decide how far such a crossfade
    // may reach.
    return make_session(dir, {{Bytes("Gtr"), 1}, {Bytes("Audio 2"), 1}}, {{"Gtr", "A=0+48000@0", b}});
}

// Each call parses the file again, so a test can damage one tree and still get the session as it
// lies on disk by calling once more.
ptxtree::TreePtr tree_of(const std::string& path) { return ptxtree::load(path).tree; }

// The order of the words is kept, and it matters: new fades are numbered in the order they are
// asked for, not by their places.
std::vector<Fade> fades_of(const std::vector<std::string>& words) {
    std::vector<Fade> v;
    for (const auto& w : words) v.push_back(addfades::parse_fade(w));
    return v;
}

// ---- the fade record ------------------------------------------------------------------------------

TEST(AddfadesRecord, BuiltBytesAndTheirReading) {
    // Each body is checked in both directions. Byte 5 gives the widths: its low half is the byte
    // count of pre, its high half that of total, and a pre of 0 takes no byte. For pre 100 and
    // total 300 it is 21, followed by 64 and then 2c 01, low byte first. A shape is a type byte
    // and a signed 16-bit value, so type 0 with -4096 is 00 00 f0.
    struct Case {
        int kind, slope;
        std::int64_t pre, total;
        Shape out, in;
        const char* body;
    };
    // Body bytes: head, widths, pre and total, kind and slope, then the kind's layout.
    // clang-format off
    const Case cases[] = {
        {3, 1, 0, 480, {0, 0}, {1, 0}, "0000000000 20 0000 e001 0301 00000000 010000 000000"},
        {2, 2, 480, 480, {1, 0}, {0, 0}, "0000000000 22 0000 e001e001 0202 00000000000000000000 010000"},
        {1, 1, 100, 300, {0, -4096}, {1, 0}, "0000000000 21 0000 642c01 0101 00000000000000000000 0000f0 00000000 010000"},
        {3, 2, 0, 255, {0, 0}, {0, 0}, "0000000000 10 0000 ff 0302 00000000 000000 000000"},
        {3, 2, 0, 256, {0, 0}, {0, 0}, "0000000000 20 0000 0001 0302 00000000 000000 000000"},
        {2, 1, 0xffffffffLL, 0xffffffffLL, {0, 32767}, {0, 0}, "0000000000 44 0000 ffffffffffffffff 0201 00000000000000000000 00ff7f"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const Bytes b = addfades::record(c.kind, c.slope, c.pre, c.total, c.out, c.in);
        EXPECT_EQ(b, unhex(c.body)) << c.body;
        // The expected in shape is cleared for kind 2, because that layout has room for the out
        // shape alone. Kind 3 needs no such step here, since its cases all have an out shape of
        // zeros.
        const Record want{
            c.kind, c.slope, std::uint64_t(c.pre), std::uint64_t(c.total), c.out, c.kind == 2 ? Shape{0, 0} : c.in};
        EXPECT_EQ(addfades::read_record(b), want) << c.body;
    }
    // 5 bytes of head, 1 of widths, 2 zeros, none for pre, 2 for total, 2 for kind and slope and
    // 10 for the fade in's layout make 22.
    EXPECT_EQ(addfades::record(3, 1, 0, 480, {0, 0}, {1, 0}).size(), 22u);
    // A fade out holds no in shape, whatever it was given.
    EXPECT_EQ(addfades::read_record(addfades::record(2, 1, 5, 5, {0, 7}, {1, 9}))->in, (Shape{0, 0}));
}

TEST(AddfadesRecord, LimitsAreRefusals) {
    struct Case {
        std::int64_t pre, total;
        const char* sentence;
    };
    // Total runs from 1 to 4294967295, the largest number four bytes hold, and pre from 0 to
    // total. A pre equal to total is allowed, as the 10 of 10 below shows: it is how a fade out
    // that lies wholly before its place is stored.
    const Case cases[] = {
        {0, 0, "a fade of 0 samples (0 before its place) cannot be written"},
        {0, 4294967296LL, "a fade of 4294967296 samples (0 before its place) cannot be written"},
        {-1, 10, "a fade of 10 samples (-1 before its place) cannot be written"},
        {11, 10, "a fade of 10 samples (11 before its place) cannot be written"},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal([&] { addfades::record(1, 1, c.pre, c.total, {0, 0}, {0, 0}); }), c.sentence);
    EXPECT_EQ(refusal([] { addfades::record(2, 1, 10, 10, {0, 0}, {0, 0}); }), "(no refusal)");
    // A type has to fit one unsigned byte and a value a signed 16-bit number. These limits are
    // checked by exception type, not by sentence.
    EXPECT_THROW(addfades::shape_bytes({256, 0}), std::invalid_argument);
    EXPECT_THROW(addfades::shape_bytes({0, 32768}), std::invalid_argument);
    EXPECT_THROW(addfades::shape_bytes({0, -32769}), std::invalid_argument);
}

// A body that departs from the known layout has to come back as no record, so that the caller can
// tell it from a fade it understands. Bytes that are zero in the known layouts are therefore
// checked as strictly as the length.
TEST(AddfadesRecord, UntaughtBodiesReadAsNothing) {
    const Bytes in = addfades::record(3, 1, 0, 480, {0, 0}, {1, 0});
    const Bytes x = addfades::record(1, 1, 100, 300, {0, -4096}, {1, 0});
    // Takes the body by value, so each case alters one byte of its own copy. In the fade in, total
    // fills bytes 8 and 9, which puts kind at 10, slope at 11 and the first zero after them at 12.
    auto with = [](Bytes b, std::size_t at, char v) {
        b[at] = v;
        return b;
    };
    // The crossfade ends with its out shape, four zeros and a three-byte in shape, so the fifth
    // byte from the end lies among the zeros. The body with widths of 5 is given ten bytes for pre
    // and total and a full crossfade layout after them, so its length agrees with its own widths.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"9 bytes", in.substr(0, 9)},
        {"a byte of the head", with(in, 2, 1)},
        {"byte 6", with(in, 6, 1)},
        {"byte 7", with(in, 7, 1)},
        {"a byte short", in.substr(0, in.size() - 1)},
        {"a byte over", in + Bytes(1, '\0')},
        {"after the fade in's slope", with(in, 12, 1)},
        {"between a crossfade's shapes", with(x, x.size() - 5, 1)},
        {"kind 0", with(in, 10, 0)},
        {"kind 4", with(in, 10, 4)},
        {"widths of 5 bytes", unhex("0000000000550000") + Bytes(10, '\0') + unhex("0101") + Bytes(20, '\0')},
        {"ends inside total", unhex("0000000000200000e0")},
    };
    for (const auto& [what, body] : cases) EXPECT_FALSE(addfades::read_record(body)) << what;
    // The slope is handed on as found, even when it is neither 1 nor 2; unlike the kind, an
    // unknown slope does not make the record unreadable.
    EXPECT_EQ(addfades::read_record(with(in, 11, 7))->slope, 7);
    EXPECT_EQ(addfades::read_record(x), (Record{1, 1, 100, 300, {0, -4096}, {1, 0}}));
}

// ---- the argument grammar -------------------------------------------------------------------------

TEST(AddfadesGrammar, FadesAsRead) {
    // A fade out lies before its place, so pre equals total: out@48000-480 gives 480 and 480. A
    // crossfade adds its two sides, so -300+700 gives pre 300 and total 1000. One shape field
    // serves both sides, and without a shape the slope is 1 with zeros. The grammar lets a length
    // of -5 through; the range of a length is the record builder's concern.
    const std::vector<std::pair<const char*, Fade>> cases = {
        {"in@0+480", {3, 0, 0, 480, 1, {0, 0}, {0, 0}}},
        {"out@48000-480:eg,s", {2, 48000, 480, 480, 2, {1, 0}, {1, 0}}},
        {"x@96000-240+240:ep,0.-8192,s", {1, 96000, 240, 480, 1, {0, -8192}, {1, 0}}},
        {"in@0+480:ep,1.5", {3, 0, 0, 480, 1, {1, 5}, {1, 5}}},
        {"in@100+-5", {3, 100, 0, -5, 1, {0, 0}, {0, 0}}},
        {"in@-3+4:eg", {3, -3, 0, 4, 2, {0, 0}, {0, 0}}},
        {"x@44100-300+700:ep,0.0,1.5", {1, 44100, 300, 1000, 1, {0, 0}, {1, 5}}},
    };
    for (const auto& [text, fade] : cases) EXPECT_EQ(addfades::parse_fade(text), fade) << text;
}

TEST(AddfadesGrammar, MalformedTextsAreRefusedNamingWhatIsWrong) {
    const std::string shape = "a SHAPE is ep or eg, then up to two TYPE.VALUE: ";
    const std::string field = "a shape field is TYPE.VALUE (or s): ";
    const std::string fade = "a FADE is in@START+LENGTH, out@END-LENGTH or x@SPLICE-PRE+POST: ";
    // The shape is read before the rest, so y@1:zz is refused for its shape although the word is
    // wrong too, while in@a+1:eg, whose shape is good, is refused as a whole. A comma with nothing
    // after it counts as an empty field, and a number too large for 64 bits is refused like any
    // other malformed text.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"in@0+480:", shape + "''"},
        {"in@0+480:ep,1.0,0.0,0.0", shape + "'ep,1.0,0.0,0.0'"},
        {"in@0+480:EP", shape + "'EP'"},
        {"in@0+480:ep,", field + "''"},
        {"fade@0+480", fade + "'fade@0+480'"},
        {"in0+480", fade + "'in0+480'"},
        {"in@0-480", fade + "'in@0-480'"},
        {"in@5+3+2", fade + "'in@5+3+2'"},
        {"out@-5-10", fade + "'out@-5-10'"},
        {"x@100-50", fade + "'x@100-50'"},
        {"y@1:zz", shape + "'zz'"},
        {"in@a+1:eg", fade + "'in@a+1:eg'"},
        {"in@0+99999999999999999999", fade + "'in@0+99999999999999999999'"},
    };
    for (const auto& [text, sentence] : cases) EXPECT_EQ(refusal([&] { addfades::parse_fade(text); }), sentence) << text;
}

// A fade handed over in its parts reads as its text reads, a refusal included.
TEST(AddfadesGrammar, PartsReadAsTheirText) {
    // For in and out, a is the length and b is unused; for x, a is the part before the splice and
    // b the part after it. The minus of out and x belongs to the grammar, so both are handed over
    // as positive numbers.
    struct Case {
        const char* text;
        const char* word;
        std::int64_t place, a, b;
    };
    const Case cases[] = {
        {"in@0+480:ep", "in", 0, 480, 0},
        {"out@48000-960:eg,0.-1365", "out", 48000, 960, 0},
        {"x@96000-240+260:ep,0.-8192,s", "x", 96000, 240, 260},
        {"x@7-0+0:eg", "x", 7, 0, 0},
        {"in@1000000000000000000+1:ep", "in", 1000000000000000000LL, 1, 0},
        {"in@-3+4:eg", "in", -3, 4, 0},
        {"out@-5-10:ep", "out", -5, 10, 0},
        {"x@100--5+10:ep", "x", 100, -5, 10},
        {"x@100-5+-10:ep", "x", 100, 5, -10},
        {"out@5-1000000000000000001:ep", "out", 5, 1000000000000000001LL, 0},
    };
    for (const Case& c : cases) {
        const std::string text = c.text;
        // Every text here has a colon. Without one, find would return npos, npos + 1 would wrap to
        // 0 and the whole text would be taken for a shape.
        const addfades::ShapeSpec shape = addfades::parse_shape(text.substr(text.find(':') + 1));
        // No outcome is written in the table: what the text gives decides what the parts have to
        // give, be it a fade or the same sentence. A new limit in one of the two entry points
        // without the other fails here.
        const std::string read = refusal([&] { addfades::parse_fade(text); });
        if (read == "(no refusal)")
            EXPECT_EQ(addfades::fade_from(text, c.word, c.place, c.a, c.b, shape), addfades::parse_fade(text)) << text;
        else
            EXPECT_EQ(refusal([&] { addfades::fade_from(text, c.word, c.place, c.a, c.b, shape); }), read) << text;
    }
}

TEST(AddfadesGrammar, ShapeFields) {
    // Both ends of the ranges are taken: types from 0 to 255 without a sign, values from -32768 to
    // 32767. The refused texts below step one past each end or leave out one side of the point.
    // The letter s is short for 1.0, and a capital S is not accepted.
    const std::vector<std::pair<std::string, Shape>> good = {
        {"s", {1, 0}}, {"255.0", {255, 0}}, {"0.32767", {0, 32767}}, {"0.-32768", {0, -32768}}};
    for (const auto& [f, s] : good) EXPECT_EQ(addfades::parse_shape("eg," + f).out, s) << f;
    for (const std::string f : {"1", ".5", "1.", "1.2.3", "S", "256.0", "0.32768", "0.-32769", "0.--5", "-1.0"})
        EXPECT_EQ(refusal([&] { addfades::parse_shape("eg," + f); }),
                  "a shape field is TYPE.VALUE (or s): " + common::repr_text(f))
            << f;
    // Without fields both shapes are zeros. With two, the first is the out shape and the second
    // the in shape, the order in which a crossfade stores them.
    EXPECT_EQ(addfades::parse_shape("eg"), (addfades::ShapeSpec{2, {0, 0}, {0, 0}}));
    EXPECT_EQ(addfades::parse_shape("ep,0.5,s"), (addfades::ShapeSpec{1, {0, 5}, {1, 0}}));
}

// ---- the lane rows --------------------------------------------------------------------------------

ptxtree::Part raw(const Bytes& b) { return ptxtree::make_raw(-1, b); }
// The elements of a braced initializer list can only be copied out of it, so this takes the parts
// as arguments and moves each one into the vector, in the order given.
template <typename... P>
std::vector<ptxtree::Part> list(P... p) {
    std::vector<ptxtree::Part> v;
    (v.push_back(std::move(p)), ...);
    return v;
}
ptxtree::Part block(int ctype, std::vector<ptxtree::Part> parts) {
    ptxtree::Part p = ptxtree::make_block(-1, 1, 0, ctype);
    for (auto& x : parts) p.block()->edit().push_back(std::move(x));
    return p;
}
// A 35-byte 0x104f run: byte 0, number, place, kind, then 19 bytes.
Bytes ref(std::uint32_t num, std::uint64_t pos, int kind) {
    // Counted out: two state bytes, the number in bytes 2 to 5, a zero at 6, the place in 7 to 14
    // with its low byte first, the kind at 15, then 19 bytes. Those last ones are filled with a
    // non-zero value, so a reader that began to demand zeros there would fail the good lane below.
    Bytes r = Bytes(2, '\0') + blocks::p32(num) + Bytes(1, '\0');
    for (int i = 0; i < 8; ++i) r += static_cast<char>((pos >> (8 * i)) & 0xff);
    return r + static_cast<char>(kind) + Bytes(19, '\x5b');
}
ptxtree::Part row(const Bytes& run, const Bytes& tail) { return block(0x1050, list(block(0x104f, list(raw(run))), raw(tail))); }
// The rows are taken as they come, and the count in the head is not made to match them, so a case
// can build a lane that contradicts itself. The end run is given with its length because its
// second byte is zero and would otherwise end the string.
ptxtree::Part lane(const Bytes& head, std::vector<ptxtree::Part> rows, const Bytes& end = Bytes("\x01\x00", 2)) {
    std::vector<ptxtree::Part> v;
    v.push_back(raw(head));
    for (auto& r : rows) v.push_back(std::move(r));
    v.push_back(raw(end));
    return block(0x1052, std::move(v));
}
Bytes head(const char* name, int n) { return blocks::mkstr(Bytes(name)) + blocks::p32(n); }

TEST(AddfadesLanes, RowsAndRefusals) {
    std::vector<addclips::Clip> clips(5);
    for (std::size_t i = 0; i < clips.size(); ++i) clips[i].length = 1000 + i;
    // Entry 0 is a readable fade and entry 1 an empty slot for a record that could not be read.
    // Number 2 is past the list, so the three ways a row can name a fade are all at hand.
    const addfades::FadeList flist = {addfades::read_record(addfades::record(3, 1, 0, 10, {0, 0}, {0, 0})), std::nullopt};
    using addfades::CLIP_TAIL;
    using addfades::FADE_TAIL;
    const Bytes b34 = ref(0, 0, 3).substr(0, 34);
    auto one_row = [](const Bytes& run, const Bytes& tail) { return lane(head("Gtr", 1), list(row(run, tail))); };
    struct Case {
        const char* what;
        ptxtree::Part lane;
        std::string sentence;
    };
    std::vector<Case> cases;
    // A wrong name and a wrong count share one sentence: the head has to agree with both the track
    // asked for and the number of rows.
    cases.push_back({"another track", lane(head("Bass", 1), list(row(ref(0, 0, 3), CLIP_TAIL))),
                     "the 0x1052 of b'Gtr': the count is not the number of 0x1050"});
    cases.push_back({"a count of 2", lane(head("Gtr", 2), list(row(ref(0, 0, 3), CLIP_TAIL))),
                     "the 0x1052 of b'Gtr': the count is not the number of 0x1050"});
    cases.push_back({"01 00 00", lane(head("Gtr", 1), list(row(ref(0, 0, 3), CLIP_TAIL)), Bytes("\x01\x00\x00", 3)),
                     "the 0x1052 of b'Gtr' does not end 01 00 (a track in ticks?): not taught"});
    cases.push_back({"a run between rows", block(0x1052, list(raw(head("Gtr", 1)), raw(Bytes("x")), raw(Bytes("\x01\x00", 2)))),
                     "the 0x1052 of b'Gtr' is not name and count, 0x1050s, a run"});
    cases.push_back({"34 bytes", one_row(b34, CLIP_TAIL), "a row of b'Gtr' is not the 35-byte form: not taught"});
    cases.push_back(
        {"36 bytes", one_row(ref(0, 0, 3) + "x", CLIP_TAIL), "a row of b'Gtr' is not the 35-byte form: not taught"});
    // The first two bytes may be 0 or 1, as the muted and locked clip further down shows, so 2 is
    // the first value that has to be refused. Byte 6 has no such second value and is refused at 1.
    cases.push_back({"byte 0 of 2", one_row("\x02" + ref(0, 0, 3).substr(1), CLIP_TAIL),
                     "a row of b'Gtr' is not the 35-byte form: not taught"});
    cases.push_back({"byte 1 of 2", one_row(ref(0, 0, 3).replace(1, 1, "\x02"), CLIP_TAIL),
                     "a row of b'Gtr' is not the 35-byte form: not taught"});
    cases.push_back({"byte 6", one_row(ref(0, 0, 3).replace(6, 1, "\x01"), CLIP_TAIL),
                     "a row of b'Gtr' is not the 35-byte form: not taught"});
    // Numbers count from 0, so with five clips 4 is the last one and 5 is already outside.
    cases.push_back({"clip 5 of 5", one_row(ref(5, 0, 3), CLIP_TAIL), "a row of b'Gtr' names clip 5 of 5"});
    cases.push_back({"an untaught fade", one_row(ref(1, 0, 1), FADE_TAIL),
                     "a row of b'Gtr' names fade 1, which the fade list does not hold in a form that was taught"});
    cases.push_back({"a fade past the list", one_row(ref(2, 0, 1), FADE_TAIL),
                     "a row of b'Gtr' names fade 2, which the fade list does not hold in a form that was taught"});
    // Kind and tail have to agree: 3 goes with the clip tail and 1 with the fade tail. Either one
    // alone does not settle what the row is, so both mixed pairs are tried as well as a kind that
    // is neither.
    cases.push_back({"kind 3, fade tail", one_row(ref(0, 0, 3), FADE_TAIL),
                     "track b'Gtr' holds a row that is neither a plain clip nor a fade (kind 3, then 010101): not taught"});
    cases.push_back({"kind 1, clip tail", one_row(ref(0, 0, 1), CLIP_TAIL),
                     "track b'Gtr' holds a row that is neither a plain clip nor a fade (kind 1, then 000101): not taught"});
    cases.push_back({"kind 2", one_row(ref(0, 0, 2), CLIP_TAIL),
                     "track b'Gtr' holds a row that is neither a plain clip nor a fade (kind 2, then 000101): not taught"});
    const Bytes r0 = ref(0, 0, 3);
    cases.push_back({"two 0x104f",
                     lane(head("Gtr", 1), list(block(0x1050, list(block(0x104f, list(raw(r0))), block(0x104f, list(raw(r0))),
                                                                  raw(CLIP_TAIL))))),
                     "a 0x1050 of b'Gtr' is not one 0x104f and a run"});
    for (const Case& c : cases)
        EXPECT_EQ(refusal([&] { addfades::read_lane(*c.lane.block(), Bytes("Gtr"), clips, flist); }), c.sentence) << c.what;

    // Clip and fade rows in the lane's order; a muted and edit-locked clip (bytes 0 and 1 of 1, as
    // the clip state writer leaves them), another block beside the 0x104f.
    std::vector<ptxtree::Part> rows;
    rows.push_back(row(ref(0, 7, 1), FADE_TAIL));
    rows.push_back(row("\x01\x01" + ref(4, 7, 3).substr(2), CLIP_TAIL));
    // The extra block goes in front of the 0x104f, so the reader has to find its child by type and
    // not by being first.
    rows.back().block()->edit().insert(rows.back().block()->parts.begin(), block(0x2000, list(raw(Bytes("z")))));
    const ptxtree::Part good = lane(head("Gtr", 2), std::move(rows));
    const auto got = addfades::read_lane(*good.block(), Bytes("Gtr"), clips, flist);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].what, 1);
    EXPECT_EQ(got[0].fade, flist[0]);
    EXPECT_EQ(got[0].clip, nullptr);
    // A clip row points into the vector it was read with and does not copy the clip. That vector
    // has to outlive the rows and must not be resized while they are in use.
    EXPECT_EQ(got[1].clip, &clips[4]);
    EXPECT_EQ(got[1].pos, 7);
    EXPECT_FALSE(got[0].fresh || got[1].fresh);
    // A lane of one run is empty, whatever the run holds.
    const ptxtree::Part bare = block(0x1052, list(raw(Bytes("anything"))));
    EXPECT_TRUE(addfades::read_lane(*bare.block(), Bytes("Gtr"), clips, flist).empty());
}

// A played length other than 0 takes the place of the clip's own length, and 0 stands for none. A
// negative one is passed on as it is, so the caller sees -1 and not a length that looks sound.
TEST(AddfadesLanes, ShownLength) {
    addclips::Clip c;
    c.length = 500;
    EXPECT_EQ(addfades::shown(c), 500);
    c.played = 0;
    EXPECT_EQ(addfades::shown(c), 500);
    c.played = 200;
    EXPECT_EQ(addfades::shown(c), 200);
    c.played = -1;
    EXPECT_EQ(addfades::shown(c), -1);
}

TEST(AddfadesLanes, FileLengths) {
    sorvant_testing::TempDir dir;
    EXPECT_TRUE(addfades::file_lengths(*tree_of(std::string(QUORVEL_BIN) + "/sorvant_empty_48k24.zud")).empty());
    auto tree = tree_of(gtr_session(dir));
    EXPECT_EQ(addfades::file_lengths(*tree), std::vector<std::uint64_t>{48200});
    for (const auto* f : blocks::kids(blocks::one_top(*tree, 0x1004), 0x1003)) {
        // Cuts the 31-byte run inside each file's entry down to 30. The length is taken from that
        // run, so one of another size is refused before a number is read from it.
        auto* r = blocks::raw_at(blocks::kids(f, 0x1001).at(0), 0, "0x1001");
        r->edit().pop_back();
    }
    EXPECT_EQ(refusal([&] { addfades::file_lengths(*tree); }), "a 0x1001 is not 31 bytes");
}

// ---- the writer ------------------------------------------------------------------------------------

// The refusal of add_fades on a fresh tree of the session, or the lane's CHANGED line.
std::string write(const std::string& session, const std::vector<std::string>& words, const std::string& track = "Gtr") {
    // A new tree for every call keeps the cases apart: a fade put in by one would otherwise take
    // the place of the next. The words are parsed inside the refusal, so grammar faults come back
    // the same way. On success the first changed line is the first lane's; the one for the fade
    // list follows the lanes.
    auto tree = tree_of(session);
    addfades::Log log;
    std::string why = refusal([&] { addfades::add_fades(*tree, Bytes(track), fades_of(words), log); });
    return why == "(no refusal)" ? log.changed.at(0) : why;
}

TEST(AddfadesWriter, PlacesAndRefusals) {
    sorvant_testing::TempDir dir;
    const std::string s = gtr_session(dir);
    const std::string lane = "0x1052 of 'Gtr': count 2 -> ";
    const std::string nothing = "the fades on the clip at ";
    // Limits are tried on both sides. Clip A has 48000 samples: fades of 24000 and 24000 leave 0
    // and are refused, while 24000 and 23999 leave 1 and pass. A crossfade takes its part before
    // the splice from B's file ahead of the clip, 100 samples, and its part after it from A's
    // file, 200, so -100+200 passes and 101 or 201 fails. At a shared place the fade out's row
    // stands before the fade in's, whichever was asked for first; the numbers still follow the
    // asking.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"in@100+10"}, "0 clips of 'Gtr' start at 100: no fade in there"},
        {{"out@100-10"}, "0 clips of 'Gtr' end at 100: no fade out there"},
        {{"in@0+48001"}, "a fade in of 48001 on a clip of 48000 samples"},
        {{"out@48000-48001"}, "a fade out of 48001 on a clip of 48000 samples"},
        {{"in@0+48000"},
         nothing + "0 leave nothing of the clip between them (48000 at its start, 0 at its end, 48000 long): "
                   "Pro Tools does not keep such a clip"},
        {{"in@0+24000", "out@48000-24000"},
         nothing + "0 leave nothing of the clip between them (24000 at its start, 24000 at "
                   "its end, 48000 long): Pro Tools does not keep such a clip"},
        {{"in@0+24000", "out@48000-23999"}, lane + "4: +fade 0 at 0; clip 0 at 0; +fade 1 at 48000; clip 1 at 48000"},
        {{"out@48000-10", "in@48000+10"}, lane + "4: clip 0 at 0; +fade 0 at 48000; +fade 1 at 48000; clip 1 at 48000"},
        {{"in@48000+10", "out@48000-10"}, lane + "4: clip 0 at 0; +fade 1 at 48000; +fade 0 at 48000; clip 1 at 48000"},
        {{"out@48000-10", "x@48000-5+5"},
         "between the clip that ends at 48000 and the one that starts there lies a fade already"},
        {{"x@48000-100+200", "in@48000+10"}, "the clip at 48000 has a fade in or a crossfade at its start already"},
        {{"x@48000-100+200", "out@48000-10"}, "the clip that ends at 48000 has a fade out or a crossfade at its end already"},
        {{"in@0+10", "in@0+10"}, "the clip at 0 has a fade in or a crossfade at its start already"},
        {{"x@48000-100+200"}, lane + "3: clip 0 at 0; +fade 0 at 48000; clip 1 at 48000"},
        {{"x@0-0+10"}, "a crossfade at 0 needs one clip that ends there and one that starts there (0 end, 1 start)"},
        {{"x@48000-48001+10"}, "a crossfade of 48001 before and 10 after 48000 on clips of 48000 and 48100 samples"},
        {{"x@48000-101+10"},
         "a crossfade 101 before 48000 needs 101 samples of 'B''s file before the clip's start; it has 100"},
        {{"x@48000-10+201"}, "a crossfade 201 after 48000 needs 201 samples of 'A''s file after the clip's end; it has 200"},
        {{"in@0+0"}, "a fade of 0 samples (0 before its place) cannot be written"},
        {{"in@0+10"}, "0 lanes (0x1052) are named 'Nope'"},
    };
    // The last pair is left out of the loop because it runs on a track name that does not exist.
    for (std::size_t k = 0; k + 1 < cases.size(); ++k) EXPECT_EQ(write(s, cases[k].first), cases[k].second) << k;
    EXPECT_EQ(write(s, cases.back().first, "Nope"), cases.back().second);
    EXPECT_EQ(write(s, {"in@0+10"}, "Audio 2"), "track 'Audio 2' holds no clip");
}

TEST(AddfadesWriter, StretchedClipAsksFileSamplesAtItsRate) {
    sorvant_testing::TempDir dir;
    // B plays 48100 file samples over 96200 track samples: half a file sample per track sample.
    const std::string s = gtr_session(dir, "B=100+48100~96200@48000");
    // At half a file sample per track sample, the 100 hidden samples of B carry a crossfade of 202
    // before the splice; unstretched, 101 was already too long. In the refusal for 204 the first
    // number counts track samples, and the 101 and 100 count file samples.
    EXPECT_EQ(write(s, {"x@48000-202+10"}), "0x1052 of 'Gtr': count 2 -> 3: clip 0 at 0; +fade 0 at 48000; clip 1 at 48000");
    EXPECT_EQ(write(s, {"x@48000-204+10"}),
              "a crossfade 204 before 48000 needs 101 samples of 'B''s file before the clip's start; it has 100");
    // The room for a fade is the length shown on the track, 96200, not the 48100 samples taken
    // from the file.
    EXPECT_EQ(write(s, {"in@48000+96199"}), "0x1052 of 'Gtr': count 2 -> 3: clip 0 at 0; +fade 0 at 48000; clip 1 at 48000");
}

TEST(AddfadesWriter, LogNumbersAndCounts) {
    sorvant_testing::TempDir dir;
    auto tree = tree_of(gtr_session(dir));
    addfades::Log log;
    // With nothing asked for, both count lines are still reported, each with the same number
    // before and after, and no block is added.
    addfades::add_fades(*tree, Bytes("Gtr"), {}, log);
    EXPECT_EQ(log.changed,
              (std::vector<std::string>{"0x1052 of 'Gtr': count 2 -> 2: clip 0 at 0; clip 1 at 48000", "0x2630 count 0 -> 0"}));
    EXPECT_EQ(log.blocks_added, 0);

    addfades::add_fades(*tree, Bytes("Gtr"), fades_of({"in@0+10", "out@96100-20:eg,0.4096"}), log);
    // Every fade brings three blocks: its 0x262f record, and a 0x1050 row with a 0x104f inside.
    // Two fades on one lane make 6. The added list has two entries a fade, record then row, so
    // entry 3 is the row of fade 1. The same log served the call before, and lanes is still 1, so
    // each call starts it anew.
    EXPECT_EQ(log.blocks_added, 6);
    EXPECT_EQ(log.lanes, 1);
    ASSERT_EQ(log.added.size(), 4u);
    EXPECT_EQ(log.added[0].first, "0x262f fade 0: fade in, equal power, 0 before, 10 in all");
    EXPECT_EQ(log.added[3].first, "0x1050 fade 1 at 96100");
    // A second run numbers on and reads the rows the first put in.
    addfades::add_fades(*tree, Bytes("Gtr"), fades_of({"x@48000-5+5"}), log);
    EXPECT_EQ(log.said.at(0).number, 2u);
    EXPECT_EQ(log.changed, (std::vector<std::string>{
                               "0x1052 of 'Gtr': count 4 -> 5: fade 0 at 0; clip 0 at 0; +fade 2 at 48000; clip 1 at 48000; "
                               "fade 1 at 96100",
                               "0x2630 count 2 -> 3"}));
    // Fades of one call are checked against each other as well as against the rows already in the
    // session, so a repeated word is refused and not written twice.
    EXPECT_EQ(write(gtr_session(dir), {"in@0+10", "in@0+10"}),
              "the clip at 0 has a fade in or a crossfade at its start already");
}

TEST(AddfadesWriter, FadeListForms) {
    sorvant_testing::TempDir dir;
    const std::string s = gtr_session(dir);
    auto tree = tree_of(s);
    addfades::Log log;
    // Claims three records where there are none. The list is checked even though no fade is asked
    // for, since a wrong count would give every later fade a wrong number.
    blocks::raw_at(blocks::one_top(*tree, 0x2630), 0, "0x2630")->edit() = blocks::p32(3);
    EXPECT_EQ(refusal([&] { addfades::add_fades(*tree, Bytes("Gtr"), {}, log); }),
              "0x2630 is not a count and that many 0x262f");
    // A record of an untaught layout keeps its number; new fades follow it.
    tree = tree_of(s);
    // The list has to be looked up again, because assigning the new tree destroyed the one that
    // earlier pointers led into. Count and record are then changed together; either alone would
    // bring the refusal above.
    ptxtree::Block* fl = blocks::one_top(*tree, 0x2630);
    blocks::raw_at(fl, 0, "0x2630")->edit() = blocks::p32(1);
    fl->edit().push_back(block(0x262f, list(raw(Bytes("untaught")))));
    addfades::add_fades(*tree, Bytes("Gtr"), fades_of({"in@0+10"}), log);
    EXPECT_EQ(log.said.at(0).number, 1u);
    EXPECT_EQ(log.changed.back(), "0x2630 count 1 -> 2");
}

TEST(AddfadesWriter, StereoTrackGetsEachFadeInBothLanes) {
    sorvant_testing::TempDir dir;
    const std::string s =
        make_session(dir, {{Bytes("Pair"), 2}}, {{"Pair", "L=0+1000@0", "--side", "0"}, {"Pair", "R=0+1000@0", "--side", "1"}});
    auto tree = tree_of(s);
    addfades::Log log;
    addfades::add_fades(*tree, Bytes("Pair"), fades_of({"in@0+10", "out@1000-10"}), log);
    EXPECT_EQ(log.lanes, 2);
    ASSERT_EQ(log.said.size(), 4u);
    // Records are not shared between lanes: two fades on two lanes make four, numbered through the
    // first lane and then the second. The lane field counts from 0, while the texts show lanes
    // from 1.
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(log.said[k].lane, static_cast<int>(k / 2));
        EXPECT_EQ(log.said[k].number, k);
    }
    EXPECT_EQ(log.added[0].first, "0x262f fade 0: fade in, equal power, 0 before, 10 in all (lane 1)");
    EXPECT_EQ(log.added[6].first, "0x262f fade 3: fade out, equal power, 10 before, 10 in all (lane 2)");
    EXPECT_EQ(log.changed[1].rfind("0x1052 of 'Pair' (lane 2): count 1 -> 3: ", 0), 0u) << log.changed[1];
}

// ---- the tool ----------------------------------------------------------------------------------------

tool_testing::Run run(const std::vector<std::string>& words, const std::function<void(const std::string&)>& written = nullptr) {
    // The written callback runs once OUT is on disk and before it is read back, which lets a test
    // damage the file or throw at that moment. Left null, nothing happens there.
    return tool_testing::run([&](const auto& a, auto& o) { return addfades::run(a, o, written); }, "addfades", words);
}

TEST(AddfadesTool, WritesChecksAndLists) {
    sorvant_testing::TempDir dir;
    const std::string in = gtr_session(dir), out = dir / "out.zud", m = dir / "m.txt";
    // The manifest has to hold the same text as the output, byte for byte. Some lines are looked
    // up by index, so a line added to the head of the account moves them. A fade out shows its
    // range backward from its place: 48000 less 480 gives 47520..48000.
    const auto r = run({in, out, "Gtr", "in@0+480", "out@48000-480:eg,s", "--manifest", m});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string text = common::read_file(m);
    EXPECT_EQ(text, r.out);
    const auto L = tool_testing::lines(text);
    EXPECT_EQ(L.at(0), "sorvant: fades and crossfades on the clips of a track, by writing the file");
    EXPECT_EQ(L.at(8), "ASKED FOR, on track 'Gtr' (1 lane(s))");
    EXPECT_EQ(L.at(9), "  fade 0   fade in   equal power, 0..480 (480), place 0; shapes out 0.0 in 0.0");
    EXPECT_EQ(L.at(10), "  fade 1   fade out  equal gain, 47520..48000 (480), place 48000; shapes out 1.0 in 1.0");
    EXPECT_NE(text.find("\nADDED\n  0x262f fade 0: fade in, equal power, 0 before, 480 in all    at 0x"), std::string::npos);
    EXPECT_NE(text.find("\nCHANGED IN PLACE\n  0x1052 of 'Gtr': count 2 -> 4: +fade 0 at 0; clip 0 at 0; +fade 1 at 48000; "
                        "clip 1 at 48000\n  0x2630 count 0 -> 2\n"),
              std::string::npos);
    int ok = 0;
    // Searching backward from position 0 can match at the start alone, which makes this a test for
    // a prefix. The total of 9 covers all the checks made for two fades on one lane, so a new
    // check in the tool changes it.
    for (const auto& l : L) ok += l.rfind("  ok    ", 0) == 0;
    EXPECT_EQ(ok, 9) << text;
    EXPECT_EQ(text.find("FAIL"), std::string::npos);
    EXPECT_NE(text.find("  ok    OUT, read afresh: fade 1 is a fade out of 480 (480 before its place) and one row of the lane "
                        "names it at 48000"),
              std::string::npos);

    // The survey tool reads OUT separately from the writer's own checks and has to list one row
    // for each of the two fades.
    std::ostringstream survey;
    ASSERT_EQ(fadesurvey::main({"fadesurvey", out}, survey), 0);
    std::size_t rows = 0;
    for (const auto& l : tool_testing::lines(survey.str())) rows += l.rfind("   FADE ", 0) == 0;
    EXPECT_EQ(rows, 2u) << survey.str();
}

// One run on the held session writes what the command line writes.
TEST(AddfadesTool, TheHeldRunWritesWhatTheCommandLineWrites) {
    sorvant_testing::TempDir dir;
    const std::string in = gtr_session(dir), out = dir / "out.zud";
    ASSERT_EQ(run({in, out, "Gtr", "in@0+480", "out@48000-480:eg,s"}).status, 0);
    ptxtree::Held s = ptxtree::hold(common::read_file(in));
    // The session comes from s and the result stays in it; IN and OUT are plain words that keep
    // the other arguments at their command-line positions. The comparison covers the whole file,
    // so the two ways may not differ even in a byte the fades do not touch.
    addfades::run_held(std::vector<std::string>{"addfades", "IN", "OUT", "Gtr", "in@0+480", "out@48000-480:eg,s"}, s);
    EXPECT_EQ(s.raw(), common::read_file(out));
}

// OUT damaged on disk before it is read back: the checks fail, OUT is removed, the manifest
// stays with its FAIL lines.
TEST(AddfadesTool, FailedCheckRemovesOut) {
    sorvant_testing::TempDir dir;
    const std::string in = gtr_session(dir), out = dir / "out.zud", m = dir / "m.txt";
    const auto r = run({in, out, "Gtr", "in@0+480", "--manifest", m}, [](const std::string& path) {
        // The stored bytes are scrambled, so the record can be found only after undoing that, and
        // the file has to be scrambled again to be read at all. The bytes sought are the head of a
        // record with pre 0 and total 480; byte 8 is the low byte of total, so e1 makes it 481.
        // The size stays the same, and the session still parses with one wrong number in it.
        Bytes plain = ptxtree::unscramble(common::read_file(path));
        const std::size_t at = plain.find(unhex("0000000000200000e001"));
        ASSERT_NE(at, Bytes::npos);
        plain[at + 8] = '\xe1';
        common::write_file(path, ptxtree::scramble(plain));
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with("\nA CHECK FAILED: the written file was removed.\n")) << r.out;
    EXPECT_FALSE(fs::exists(out));
    const std::string text = common::read_file(m);
    EXPECT_NE(text.find("  FAIL  OUT, read afresh: fade 0 is a fade in of 480"), std::string::npos) << text;
    // The closing sentence about the removed file goes to the output alone. The manifest was
    // complete before that and keeps just the results of the checks.
    EXPECT_EQ(text.find("A CHECK FAILED"), std::string::npos);
    // A fault once OUT is written leaves neither OUT nor its bytes beside it.
    EXPECT_THROW(run({in, out, "Gtr", "in@0+480"}, [](const std::string&) { throw std::runtime_error("disk gone"); }),
                 std::runtime_error);
    EXPECT_FALSE(fs::exists(out));
    // The name part .part- marks the bytes of an unfinished write, so none may be left in the
    // directory after the exception.
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".part-"), std::string::npos) << e.path();
}

// A name outside ASCII finds its lanes by its UTF-8 bytes and shows as it is.
TEST(AddfadesTool, TrackNameOutsideAscii) {
    sorvant_testing::TempDir dir;
    const std::string in = make_session(dir, {{Bytes("Gitarre \xc3\xa4"), 1}}, {{"Gitarre \xc3\xa4", "A=0+1000@0"}});
    // The leading -- is accepted and not taken for the path of IN.
    const auto r = run({"--", in, dir / "out.zud", "Gitarre \xc3\xa4", "in@0+10"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\nASKED FOR, on track 'Gitarre \xc3\xa4' (1 lane(s))\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("FAIL"), std::string::npos) << r.out;
}

TEST(AddfadesTool, RefusalsAndClashesWriteNothing) {
    sorvant_testing::TempDir dir;
    const std::string in = gtr_session(dir), out = dir / "out.zud";
    // The link and the path through sub/.. both lead to the source under another spelling, so
    // comparing the texts of the paths would not catch them. The directory sub has to exist for
    // the second one to resolve.
    fs::create_symlink(in, dir / "link.zud");
    fs::create_directories(dir / "sub");
    const std::string other = dir / "sub/../" + fs::path(in).filename().string();
    struct Case {
        std::vector<std::string> words;
        int status;
        std::string first;
    };
    // Status 1 is for a request that was understood as a command but cannot be carried out, and
    // its second line says that no file was written. Status 2 is for paths that clash with the
    // source and for missing arguments, where the first line is the clash or the start of the
    // usage text.
    const std::vector<Case> cases = {
        {{in, out, "Gtr", "in@100+10"}, 1, "REFUSED: 0 clips of 'Gtr' start at 100: no fade in there"},
        {{in, out, "Gtr", "in@0+24000", "out@48000-24000"},
         1,
         "REFUSED: the fades on the clip at 0 leave nothing of the clip between them (24000 at its start, 24000 at its end, "
         "48000 long): Pro Tools does not keep such a clip"},
        {{in, out, "Gtr", "in@0-5"}, 1, "REFUSED: a FADE is in@START+LENGTH, out@END-LENGTH or x@SPLICE-PRE+POST: 'in@0-5'"},
        {{in, out, "G\xff", "in@0+5"}, 1, "REFUSED: the track's name b'G\\xff' is not UTF-8 text"},
        {{in, dir / "link.zud", "Gtr", "in@0+10"}, 2, "refusing to write over the source"},
        {{in, other, "Gtr", "in@0+10"}, 2, "refusing to write over the source"},
        {{in, out, "Gtr", "in@0+10", "--manifest", dir / "link.zud"}, 2, "refusing to write the manifest over the source"},
        {{in, out, "Gtr"}, 2, "addfades: fades and crossfades on the clips of a track, by writing the session file"},
        {{in, out, "Gtr", "in@0+10", "--manifest"},
         2,
         "addfades: fades and crossfades on the clips of a track, by writing the session file"},
    };
    for (const Case& c : cases) {
        const auto r = run(c.words);
        EXPECT_EQ(r.status, c.status) << r.out;
        const auto L = tool_testing::lines(r.out);
        ASSERT_FALSE(L.empty());
        EXPECT_EQ(L[0], c.first);
        if (c.status == 1) {
            EXPECT_EQ(L.at(1), "No file written.");
        }
        // Checked after every case, since all of them share one OUT: a file left by one would
        // otherwise be blamed on a later one.
        EXPECT_FALSE(fs::exists(out));
    }
    EXPECT_EQ(common::read_file(dir / "link.zud"), common::read_file(in));
    // An empty manifest name writes no manifest; the account still goes to standard output.
    const auto r = run({in, out, "Gtr", "in@0+10", "--manifest", ""});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("CHECKS ON THE WRITTEN FILE"), std::string::npos);
}

}  // namespace
