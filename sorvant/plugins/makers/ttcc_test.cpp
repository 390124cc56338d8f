// Tube-Tech Classic Channel's translator: values as doubles and switch positions, the range
// and form refusals, the teacher check, and the scoring command on generated corpus folders.
#include "sorvant/plugins/makers/ttcc.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <sstream>

#include "common/text.hpp"
#include "container/testing/testing_session.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "common/testing/refusal_testing.hpp"

namespace {

using namespace ttcc;
using common::Bytes;
using sorvant_testing::TempDir;

// The translator keeps its own copy out of reach in an unnamed namespace, so the two strings must
// be changed together.
const std::string KINDS = "ddlddldldldldldddddlddllllll";

const auto le = testing_session::le32b;
const auto be = testing_session::be32b;

// A teacher state of Pro Tools' form: every control at 0, then `tail` after the list.
Bytes teacher(const Bytes& tail = Bytes(4, '\0'), const std::string& kinds = KINDS) {
    // These four bytes mark where the entries begin; entries() starts its walk right after them.
    Bytes list = "\x01\x01\x01\x01";
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        // Each name is six letters, so the two zero bytes that fill it to eight are exactly the
        // end that entries() looks for.
        const std::string name = common::cfmt("%c_cT%02zu", kinds[k], k + 1);
        list += name + Bytes(8 - name.size(), '\0') + Bytes(kinds[k] == 'd' ? 8 : 4, '\0');
    }
    const Bytes body = HEAD + Bytes(9, '\0') + list + tail;
    // The opening is 28 bytes long, which puts the title where entries() expects it. Both length
    // words count the body and the 20 bytes before it from offset 8 on, so each is the state's
    // size less 8.
    return le(1) + le(static_cast<std::uint32_t>(body.size() + 20)) + be(static_cast<std::uint32_t>(body.size() + 20)) +
           "\xff\xff\xff\xff" + "sftbTTCCTTC2" + body;
}

// REAPER's VST3 chunk of the 28 floats.
Bytes chunk(const std::vector<float>& v) {
    Bytes c = le(113) + le(1) + Bytes(1, '\0');
    // Missing values are filled with 0, so chunk({}) stands for all controls at zero.
    for (std::size_t k = 0; k < 28; ++k) c += le(std::bit_cast<std::uint32_t>(k < v.size() ? v[k] : 0.0f));
    return c + Bytes(8, '\0');
}
std::vector<float> with(int k, float x) {
    std::vector<float> v(28, 0.0f);
    v[static_cast<std::size_t>(k)] = x;
    return v;
}

// Taken from the plain teacher, but the offsets also hold for teachers with another tail, since
// the tail comes after the list.
std::size_t at(int k) { return entries(teacher())[static_cast<std::size_t>(k)].at; }

std::string refusal(const std::function<void()>& f) { return refusal_testing::refusal_of<std::invalid_argument>(f, "(no refusal)"); }

TEST(TubeTech, ListOfTwentyEightControls) {
    const auto e = entries(teacher());
    ASSERT_EQ(e.size(), 28u);
    EXPECT_EQ(e[0], (Entry{0, 'd', 68 + 8}));
    EXPECT_EQ(e[2].kind, 'l');
    // The 396 bytes are 28 names of 8, 15 doubles of 8 and 13 switches of 4. Around them stand the
    // 28-byte opening, 36 of title and zeros, the 4-byte mark and the 4-byte tail.
    EXPECT_EQ(teacher().size(), 28 + 36 + 4 + 396 + 4);
    // No zero bytes after the list, or many: accepted; one that is not zero: refused.
    EXPECT_EQ(entries(teacher(Bytes())).size(), 28u);
    EXPECT_EQ(entries(teacher(Bytes(40, '\0'))).size(), 28u);
    const std::string count = "the list holds 28 entries (28 read), or something follows it";
    // The count is right here, and the message still gives it, because one sentence serves both a
    // wrong count and bytes after the list.
    EXPECT_EQ(refusal([] { entries(teacher(Bytes("\0\0\x01", 3))); }), count);
    EXPECT_EQ(refusal([] { entries(teacher(Bytes(4, '\0'), KINDS.substr(1))); }),
              "the list holds 27 entries (28 read), or something follows it");
    std::string swapped = KINDS;
    // Swapping a continuous control with a switch keeps the count at 28, so only the comparison of
    // the kinds can refuse it.
    std::swap(swapped[0], swapped[2]);
    EXPECT_EQ(refusal([&] { entries(teacher(Bytes(4, '\0'), swapped)); }),
              "the list's entries are not the kinds read (d d l d d l d l d l d l d l d d d d d l d d l l l l l l)");
    // 100 bytes are long enough to reach the comparison with the title, which then fails.
    EXPECT_EQ(refusal([] { entries(Bytes(100, '\0')); }), "the state is not a Complete Controls State list");
}

TEST(TubeTech, ValuesAsWritten) {
    // A continuous control takes the float's own value as a double.
    EXPECT_EQ(tt_state(chunk(with(0, 0.7311f)), teacher()).substr(at(0), 8), Bytes("\x3f\xe7\x65\x2b\xe0\0\0\0", 8));
    // Negative zero must lose its sign, or the first byte would be 80.
    EXPECT_EQ(tt_state(chunk(with(0, -0.0f)), teacher()).substr(at(0), 8), Bytes(8, '\0'));
    // Just above 1 but within the tolerance, so the value is written as exactly 1.0.
    EXPECT_EQ(tt_state(chunk(with(0, 1.0000009536743164f)), teacher()).substr(at(0), 8),
              Bytes("\x3f\xf0\0\0\0\0\0\0", 8));
    // Switches play floor(v n), the top position from (n - 1) / n.
    struct Case {
        int k;
        float v;
        std::uint32_t pos;
    } cases[] = {
        {5, 0.7f, 6}, {5, 0.3f, 3}, {5, 0.9f, 8}, {2, 0.25f, 1}, {2, 1.0f, 3}, {23, 0.49f, 0}, {23, 0.5f, 1},
        {11, static_cast<float>(5.0 / 6.0), 9}, {11, 0.5f, 5}, {27, 1.5f, 1}, {19, -9.999999974752427e-07f, 0},
    };
    // The floats decide the edges. The one nearest 0.3 is slightly above it and gives 3 of 10,
    // while those nearest 0.7 and 0.9 are slightly below and give 6 and 8. The last two rows are
    // clamped: 1.5 to the top position and the tiny negative to 0.
    for (const auto& c : cases)
        EXPECT_EQ(tt_state(chunk(with(c.k, c.v)), teacher()).substr(at(c.k), 4), be(c.pos)) << c.k << " " << c.v;
    const Bytes t = teacher();
    const Bytes got = tt_state(chunk(with(5, 0.7f)), t);
    EXPECT_EQ(got.size(), t.size());
}

TEST(TubeTech, RefusedValuesAndForms) {
    // The next float down from the last one that the tolerance still takes. Together with
    // ValuesAsWritten this pins the lower limit between two neighbouring floats.
    const float below = std::nextafter(-9.999999974752427e-07f, -1.0f);
    struct Case {
        Bytes chunk, teacher;
        std::string said;
    } cases[] = {
        {chunk(with(0, 1.5f)), teacher(), "control 0 holds 1.5, outside 0 to 1"},
        {chunk(with(1, 1.000001072883606f)), teacher(), "control 1 holds 1.000001072883606, outside 0 to 1"},
        {chunk(with(2, below)), teacher(), "control 2 holds " + common::num_text(below) + ", outside 0 to 1"},
        {chunk(with(3, std::numeric_limits<float>::quiet_NaN())), teacher(), "control 3 holds nan, outside 0 to 1"},
        {PARAMS + Bytes(113, '\0'), teacher(), "REAPER's VST2 state is not its 28 parameters"},
        {chunk({}).substr(0, 8) + "\x01" + chunk({}).substr(9), teacher(),
         "REAPER's state is not 129 bytes beginning 113, 1, 0"},
        // A bad chunk and a bad teacher: the chunk's sentence.
        {chunk({}) + "x", Bytes(10, '\0'), "REAPER's state is not 129 bytes beginning 113, 1, 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal([&] { tt_state(c.chunk, c.teacher); }), c.said) << c.said;
}

TEST(TubeTech, VstTwoFormIsTheSameState) {
    const Bytes vst3 = chunk(with(4, 0.25f));
    // Drops the nine header bytes and the eight closing zeros, leaving the 112 bytes of the 28
    // floats.
    const Bytes vst2 = PARAMS + vst3.substr(9, 112);
    EXPECT_EQ(from_vst2(vst2), vst3);
    EXPECT_EQ(tt_state(vst2, teacher()), tt_state(vst3, teacher()));
}

TEST(TubeTech, TeacherCheck) {
    // A teacher holding position 5 at control 11 whose chunk holds the float nearest 5/6.
    Bytes t = teacher();
    t.replace(at(11), 4, be(5));
    // The chunk gives floor(11 x 5/6) = 9 where the teacher holds 5, and the check still passes
    // because control 11 is left out.
    EXPECT_TRUE(teacher_ok(chunk(with(11, static_cast<float>(5.0 / 6.0))), t));
    t.replace(at(12), 8, Bytes("\x3f\xe0\0\0\0\0\0\0", 8));  // 0.5 where the chunk holds 0
    // Control 11 differs here too, 0 against 5, but it is the change at control 12 that makes the
    // check fail.
    EXPECT_FALSE(teacher_ok(chunk({}), t));
}

int score(const std::string& dir, std::string& text) {
    std::ostringstream out;
    const int rc = ttcc::main({"ttcc", dir, "ignored"}, out);
    text = out.str();
    return rc;
}

TEST(TubeTechScoring, GeneratedCorpus) {
    TempDir d;
    // Nine bytes that stand before the state in each block file, so the scoring has to find where
    // the state begins.
    const Bytes head = Bytes("\x5a\x38\x10\0\0\0\0\x01\0", 9);
    auto put = [&](const std::string& stem, const Bytes& ch, const Bytes& st) {
        sorvant_testing::put(d / (stem + ".chunk"), ch);
        sorvant_testing::put(d / (stem + ".block"), head + st);
    };
    Bytes own = teacher();
    // Makes the block agree with its own chunk, so this pair counts as exact.
    own.replace(at(0), 8, tt_state(chunk(with(0, 0.25f)), teacher()).substr(at(0), 8));
    put("sftbTTCC.02", chunk(with(0, 0.25f)), own);
    // Pro Tools holds control 11 at 5 where the chunk's float plays 9.
    Bytes off = teacher();
    off.replace(at(11), 4, be(5));
    put("sftbTTCC.01", chunk(with(11, static_cast<float>(5.0 / 6.0))), off);
    // Its state is four bytes longer. It still rebuilds exactly, giving 2 exact pairs of 3, but
    // the cross count covers only 01 and 02, once each way.
    put("sftbTTCC.03", chunk({}), teacher(Bytes(8, '\0')));  // another length: never a teacher of the others
    // Neither this file nor the index carries the signature, and the total stays at 3 pairs.
    sorvant_testing::put(d / "Othr.xyz.chunk", "other plug-in");
    sorvant_testing::put(d / "index.tsv", "name\n");
    std::string text;
    ASSERT_EQ(score(d.path(), text), 0);
    EXPECT_EQ(text,
              "  sftbTTCC.01.chunk: differs at control(s) [11] (the forward converter's control-11 table)\n"
              "3 pairs: Pro Tools' own state from REAPER's chunk 2; teacher check passed 3; any teacher of the type "
              "gives the same state 2 of 2\n");
    const std::string zero =
        "0 pairs: Pro Tools' own state from REAPER's chunk 0; teacher check passed 0; any teacher of the type gives "
        "the same state 0 of 0\n";
    TempDir empty;
    ASSERT_EQ(score(empty.path(), text), 0);
    EXPECT_EQ(text, zero);
    // A folder that does not exist is scored like an empty one, with status 0 and no exception.
    ASSERT_EQ(score(empty / "no-such", text), 0);
    EXPECT_EQ(text, zero);
}

}  // namespace
