// Vinyl's translator: REAPER's twice-written document behind the teacher's head, every refusal,
// and the scoring command on generated corpus folders.
#include "sorvant/plugins/makers/vinyl.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "container/testing/testing_session.hpp"
#include "sorvant/testing/temp_testing.hpp"

namespace {

using namespace vinyl;
using common::Bytes;
using sorvant_testing::TempDir;

const auto le = testing_session::le32b;
const auto be = testing_session::be32b;

// For the eight bytes of "document" the second n lies at 16, the zero word at 20 and the second
// copy at 24. The refusal cases spoil the chunk at these offsets.
Bytes chunk_of(const Bytes& doc) {
    const auto n = static_cast<std::uint32_t>(doc.size());
    return le(n) + le(1) + doc + le(n) + le(0) + doc;
}
// Vinyl's state of the mono type for the document, its head marked by `mark`.
Bytes state_of(const Bytes& doc, char mark = 'h', const Bytes& codes = Bytes("iZtp\0VIN\0VIN", 12)) {
    // The mark fills bytes 12 to 15 and 28 to 63, around the codes at 16. Two states with the same
    // mark therefore differ only in their lengths and document, which is what lets one teach the
    // other.
    const auto n = static_cast<std::uint32_t>(doc.size() + 56);
    return le(1) + le(n) + be(n) + Bytes(4, mark) + codes + Bytes(36, mark) + doc + Bytes(4, '\0');
}

// Gives back the message so that a case can tell one refusal from another. An exception of another
// type is not caught here and fails the test.
std::string refusal(const Bytes& chunk, const Bytes& teacher) {
    try {
        vin_state(chunk, teacher);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "(no refusal)";
}

TEST(Vinyl, DocumentBehindTheTeachersHead) {
    const Bytes doc(1000, 'd');
    // The teacher's document is 20 bytes long and the new one 1000, so both length words must be
    // rewritten for the result to match.
    const Bytes got = vin_state(chunk_of(doc), state_of("old teacher document"));
    ASSERT_EQ(got.size(), 1068u);
    // 1000 + 56 = 1056 = 0x420, first in little-endian and then in big-endian order.
    EXPECT_EQ(got.substr(4, 8), Bytes("\x20\x04\x00\x00\x00\x00\x04\x20", 8));
    EXPECT_EQ(got, state_of(doc));
    // The empty document, and a teacher of an empty document.
    EXPECT_EQ(vin_state(chunk_of(""), state_of(doc)), state_of(""));
    EXPECT_EQ(vin_state(chunk_of(doc), state_of("")), state_of(doc));
}

TEST(Vinyl, Refusals) {
    const Bytes good = chunk_of("document"), t = state_of("x");
    const std::string form = "REAPER's state is not n, 1, a document, n, 0 and the same document";
    const std::string teacher = "the teacher's state does not begin and end as Vinyl's does";
    Bytes flag0 = good, second1 = good, second_n = good, copy = good;
    // Each copy breaks one part of the form and keeps the chunk's size, so the size test passes
    // and the comparison meant by the case is the one that fails.
    flag0[4] = 0;
    second1[20] = 1;
    second_n[16] = 9;
    copy[good.size() - 1] = 'X';
    Bytes be_wrong = t;
    // Byte 11 is the lowest byte of the big-endian length. The little-endian word at 4 stays
    // right, so this shows that both words are checked.
    be_wrong[11] ^= 1;
    Bytes nonzero_end = t;
    nonzero_end.back() = 1;
    // A teacher of 67 bytes is one short of the least size. In the last case chunk and teacher are
    // both bad, and the chunk's message is expected because vin_state reads the document before it
    // looks at the teacher.
    struct Case {
        Bytes chunk, teacher;
        std::string said;
    } cases[] = {
        {good.substr(0, 15), t, "REAPER's state is shorter than its head"},
        {good + "x", t, form},
        {flag0, t, form},
        {second1, t, form},
        {second_n, t, form},
        {copy, t, form},
        {good, t.substr(0, 67), teacher},
        {good, state_of("x", 'h', Bytes("iZtp\0VIN\0VI2", 12)), teacher},
        {good, nonzero_end, teacher},
        {good, be_wrong, "the teacher's two lengths are not its own less 12"},
        {good.substr(0, 3), Bytes(3, '\0'), "REAPER's state is shorter than its head"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.chunk, c.teacher), c.said) << c.said;
}

int score(const std::string& dir, std::string& text) {
    std::ostringstream out;
    const int rc = vinyl::main({"vinyl", dir}, out);
    text = out.str();
    return rc;
}

TEST(VinylScoring, GeneratedCorpus) {
    TempDir d;
    // The corpus keeps a block without the state's four closing zero bytes.
    auto put = [&](const std::string& stem, const Bytes& doc, char mark) {
        // The mark decides which pairs can teach each other in the counts below.
        const Bytes st = state_of(doc, mark);
        sorvant_testing::put(d / (stem + ".block"), Bytes("\x5a\x38\x10\0\0\0\0\x01\0", 9) + st.substr(0, st.size() - 4));
        sorvant_testing::put(d / (stem + ".chunk"), chunk_of(doc));
    };
    put("iZtp.VIN.0002", "second document", 'a');
    std::string text;
    ASSERT_EQ(score(d.path(), text), 0);
    EXPECT_EQ(text, "1 pairs: own teacher 1; every other pair as teacher 0 of 0\n");
    put("iZtp_VIN.0001", "first", 'a');  // the file-name form of the signature
    // Its content is not of the chunk form and it has no block beside it. The count of two pairs
    // below shows that the signature kept it out.
    sorvant_testing::put(d / "iZtpZBT0.0003.chunk", "other plug-in");
    ASSERT_EQ(score(d.path(), text), 0);
    EXPECT_EQ(text, "2 pairs: own teacher 2; every other pair as teacher 2 of 2\n");
    put("iZtp.VIN.0003", "third", 'b');  // another head: a teacher only of itself
    // Three pairs give 3 * 2 = 6 ordered ones. Only the two with mark 'a' teach each other, so 2
    // of the 6 match.
    ASSERT_EQ(score(d.path(), text), 0);
    EXPECT_EQ(text, "3 pairs: own teacher 3; every other pair as teacher 2 of 6\n");

    TempDir empty;
    // A folder that does not exist scores like an empty one, with status 0 and no error.
    for (const std::string& dir : {empty.path(), empty / "no-such"}) {
        ASSERT_EQ(score(dir, text), 0);
        EXPECT_EQ(text, "0 pairs: own teacher 0; every other pair as teacher 0 of 0\n");
    }
    // A block too short to hold Vinyl's head stops the command.
    sorvant_testing::put(empty / "iZtp.VIN.01.chunk", chunk_of("x"));
    // The chunk beside it is well formed, so the exception comes from the block's side.
    sorvant_testing::put(empty / "iZtp.VIN.01.block", Bytes(72, '\0'));
    EXPECT_THROW(score(empty.path(), text), std::invalid_argument);
}

}  // namespace
