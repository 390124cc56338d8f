// Line 6's states without a teacher: Helix Native's fixed list and HXMC chunk, the other Line
// 6 plug-ins' empty list and reversed mark, the refusals in their order, and the corpus check.
#include "sorvant/plugins/makers/helixnat.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "common/files.hpp"
#include "container/testing/testing_session.hpp"
#include "sorvant/testing/temp_testing.hpp"

namespace {

using namespace helixnat;
using common::Bytes;
using testing_session::le32b;

// Twelve codes, the only length taken: the refusals give the same text an 11-byte form. The last
// four bytes are free, since the tests below also pass WXYZ there.
const Bytes CODES = "Lin6HelxHXNM";
// One of the controller states that state() accepts after a component. line6_state() refuses the
// same bytes, because there only the empty one passes.
const Bytes SECOND = AFTER[1];

// A component: its mark, its size word (n - 8 unless given), "RHCP" and the run's other bytes
// of r - 4 in all, with the version word at the run's offset 18.
Bytes component(std::size_t r, const Bytes& mark = "CMXH", std::optional<std::uint32_t> size = {},
                std::uint16_t version = 0x0382) {
    // r must be at least 4, or the unsigned r - 4 wraps to a huge length.
    Bytes run = "RHCP" + Bytes(r - 4, 'r');
    // A run under 20 bytes has no room for the version word at 18 and 19, so it is left out. The
    // word is little-endian: 0x0382 is stored as 82 03.
    if (r >= 20) {
        run[18] = static_cast<char>(version & 0xff);
        run[19] = static_cast<char>(version >> 8);
    }
    // The whole component is r + 8 bytes, so component(28) is 36 bytes long with 28 in its size
    // word. A size passed in changes that word only and never the real length, which lets a test
    // make the two disagree.
    return mark + le32b(size ? *size : static_cast<std::uint32_t>(r)) + run;
}

// The first word is the component's real length, so component(28) gives 8 + 36 + 8 = 52 bytes. The
// two defaults make the accepted form; a case that wants a length past the end builds its bytes by
// hand.
Bytes chunk(const Bytes& comp, const Bytes& after = Bytes(8, '\0'), std::uint32_t one = 1) {
    return le32b(static_cast<std::uint32_t>(comp.size())) + le32b(one) + comp + after;
}

// The big-endian length at offset 0 counts the whole chunk, itself included. The offsets follow
// from the entry sizes: d_0 to d_9 take 12 bytes each, so d_10 stands at 60 + 120 = 180, and later
// d_ entries take 16.
TEST(HelixNative, ListChunkIsTheFixedOne) {
    ASSERT_EQ(LIST_CHUNK.size(), 592u);
    EXPECT_EQ(common::be32(LIST_CHUNK, 0), 592u);
    EXPECT_EQ(LIST_CHUNK.substr(8, 12), CODES_MARK);
    EXPECT_EQ(LIST_CHUNK.substr(20, 27), "elckComplete Controls State");
    const struct {
        const char* name;
        std::size_t at;
        Bytes value;
    } entries[] = {
        {"d_0", 60, Bytes(8, '\0')},
        {"d_10", 180, Bytes(8, '\0')},
        {"d_16", 276, Bytes("\x3f\xf0\0\0\0\0\0\0", 8)},
        {"d_31", 516, Bytes("\x3f\xf0\0\0\0\0\0\0", 8)},
        {"d_33", 548, Bytes(8, '\0')},
        {"d_35", 564, D35_MARK},
        {"l_36", 580, Bytes("\0\0\0\1", 4)},
    };
    for (const auto& e : entries) {
        // A name has at least one zero byte after it and is filled up to a multiple of four. The
        // three letters of d_0 take 4 bytes, while the four of d_10 need 8.
        const std::size_t field = std::string(e.name).size() == 3 ? 4 : 8;
        EXPECT_EQ(LIST_CHUNK.substr(e.at, std::string(e.name).size()), e.name);
        EXPECT_EQ(LIST_CHUNK.substr(e.at + field, e.value.size()), e.value) << e.name;
    }
    // The list goes from d_33 at 548 straight to d_35 at 564, so a d_34 put in would move the d_35
    // value that state() fills in.
    EXPECT_EQ(LIST_CHUNK.find("d_34"), Bytes::npos);
}

// The state is 8 bytes of header, the 592-byte list and an 84-byte chunk, which is 56 bytes before
// the run and the 28 of the run: 684 in all. The word at 4 counts what follows the header, 676.
// Offsets inside the list move up by 8, so d_35's value, at 572 there, is checked at 580, where
// the predicted bytes have replaced the mark.
TEST(HelixNative, StateOfTheSmallestComponent) {
    const auto [st, version] = state(chunk(component(28)), "Lin6HelxWXYZ");
    ASSERT_TRUE(st) << version;
    EXPECT_EQ(version, "3.82");
    ASSERT_EQ(st->size(), 684u);
    EXPECT_EQ(common::le32(*st, 0), 1u);
    EXPECT_EQ(common::le32(*st, 4), 676u);
    EXPECT_EQ(common::be32(*st, 600), 84u);
    EXPECT_EQ(st->substr(16, 12), "Lin6HelxWXYZ");
    EXPECT_EQ(st->substr(608, 12), "Lin6HelxWXYZ");
    EXPECT_EQ(st->substr(620, 4), "HXMC");
    EXPECT_EQ(st->substr(580, 8), D35_PREDICTED);
    EXPECT_EQ(st->substr(656), component(28).substr(8));
    // The second controller state, a size word of n, and a given d_35 value.
    const auto again = state(chunk(component(28, "CMXH", 36), SECOND), CODES, "12345678");
    ASSERT_TRUE(again.state) << again.text;
    EXPECT_EQ(again.state->substr(580, 8), "12345678");
    // Calling again after a call with other codes and another d_35 gives the first bytes, so a
    // call must leave nothing behind in the fixed list.
    EXPECT_EQ(state(chunk(component(28)), "Lin6HelxWXYZ").state, st);
}

// The word is read as hexadecimal: the high byte without a leading zero, a point, then the low
// byte as two digits. So 0x0a05 gives a.05 and 0x0005 gives 0.05.
TEST(HelixNative, VersionTexts) {
    const struct {
        std::uint16_t word;
        const char* text;
    } cases[] = {{0x0382, "3.82"}, {0x0192, "1.92"}, {0x0a05, "a.05"}, {0x0005, "0.05"}};
    for (const auto& c : cases) EXPECT_EQ(run_of(chunk(component(40, "CMXH", {}, c.word))).text, c.text);
}

TEST(HelixNative, Refusals) {
    const std::string frame = "its VST3 component is not Line 6's CMXH frame around a chunk run";
    const std::string comp = "its VST3 chunk is not one component of the length it says";
    // Each row breaks one rule, except the first, whose empty chunk would also fail and so proves
    // that the codes are looked at first. The bounds are tight: 15 bytes are too short while the
    // 16 of the empty component get as far as the frame check, and 35 bytes is one less than the
    // smallest component taken.
    const struct {
        const char* what;
        Bytes chunk, codes, d35;
        std::string why;
    } cases[] = {
        {"codes first", "", "Lin6HelyHXNM", D35_PREDICTED, "not Helix Native's codes"},
        {"11 codes", chunk(component(28)), "Lin6HelxHXN", D35_PREDICTED, "not Helix Native's codes"},
        {"d_35 of 7", chunk(component(28)), CODES, Bytes(7, 'x'), "not Helix Native's codes"},
        {"d_35 of 9", chunk(component(28)), CODES, Bytes(9, 'x'), "not Helix Native's codes"},
        {"15 bytes", Bytes(15, '\0'), CODES, D35_PREDICTED, "its VST3 chunk is shorter than its own header"},
        {"an empty component", le32b(0) + le32b(1) + Bytes(8, '\0'), CODES, D35_PREDICTED, frame},
        {"n past the end", le32b(400) + le32b(1) + Bytes(20, '\0'), CODES, D35_PREDICTED, comp},
        {"second word 2", chunk(component(28), Bytes(8, '\0'), 2), CODES, D35_PREDICTED, comp},
        {"nothing after", chunk(component(28), ""), CODES, D35_PREDICTED,
         "its VST3 chunk holds a controller state of a form not read (0 bytes)"},
        {"16 bytes after", chunk(component(28), Bytes(16, '\0')), CODES, D35_PREDICTED,
         "its VST3 chunk holds a controller state of a form not read (16 bytes)"},
        {"size word n - 4", chunk(component(28, "CMXH", 32)), CODES, D35_PREDICTED, frame},
        {"35 bytes", chunk(component(27)), CODES, D35_PREDICTED, frame},
        {"another mark", chunk(component(28, "XMCH")), CODES, D35_PREDICTED, frame},
    };
    for (const auto& c : cases) {
        // A refusal comes back as a Built without a state and with the reason in text, the field
        // that carries the version on success. Nothing is thrown.
        const Built b = state(c.chunk, c.codes, c.d35);
        EXPECT_FALSE(b.state) << c.what;
        EXPECT_EQ(b.text, c.why) << c.what;
    }
}

// Here the list has no entries and takes 60 bytes, ending in four 01 bytes. The second chunk
// starts at 8 + 60 = 68 and takes 56 + 32 = 88, which gives 156. The component's mark is turned
// round, AB1! to !1BA, and is also returned as the text.
TEST(LineSix, StatesOfTheOtherPlugIns) {
    const auto [st, id] = line6_state(chunk(component(32, "AB1!")), "Lin66HLDxyzw");
    ASSERT_TRUE(st) << id;
    EXPECT_EQ(id, "!1BA");
    ASSERT_EQ(st->size(), 156u);
    EXPECT_EQ(common::le32(*st, 4), 148u);
    EXPECT_EQ(common::be32(*st, 8), 60u);
    EXPECT_EQ(common::be32(*st, 68), 88u);
    EXPECT_EQ(st->substr(16, 12), "Lin66HLDxyzw");
    EXPECT_EQ(st->substr(28, 27), "elckComplete Controls State");
    EXPECT_EQ(st->substr(64, 4), "\x01\x01\x01\x01");
    EXPECT_EQ(st->substr(88, 4), "!1BA");
    EXPECT_EQ(st->substr(124), component(32).substr(8));
    // Helix Native's own codes and chunk go this way too, with an empty list.
    const auto helix = line6_state(chunk(component(40)), CODES);
    ASSERT_TRUE(helix.state);
    EXPECT_EQ(helix.text, "HXMC");
    EXPECT_EQ(helix.state->size(), 124u + 40u);

    const std::string empty = "its VST3 chunk is not one component and an empty controller state";
    const std::string frame =
        "its VST3 component is not Line 6's frame (a four-letter mark and a size around a run beginning RHCP)";
    // The mark's letters run from 33 to 126: the exclamation mark passes above, while 32 and 127
    // are refused here. The literals are split before the C because a hex escape would otherwise
    // take it in as another digit. The shortest run taken is 32 bytes, against 28 for state().
    const struct {
        const char* what;
        Bytes chunk, codes;
        std::string why;
    } cases[] = {
        {"another maker, before the chunk", "", "Lin7HelxHXNM", "not Line 6's codes"},
        {"13 codes", chunk(component(32)), "Lin6HelxHXNMx", "not Line 6's codes"},
        {"15 bytes", Bytes(15, '\0'), CODES, "its VST3 chunk is shorter than its own header"},
        {"Helix's second controller state", chunk(component(32), SECOND), CODES, empty},
        {"n past the end", le32b(400) + le32b(1) + Bytes(20, '\0'), CODES, empty},
        {"39 bytes", chunk(component(31)), CODES, frame},
        {"a space in the mark", chunk(component(32, "AB C")), CODES, frame},
        {"byte 127 in the mark", chunk(component(32, "AB\x7f" "C")), CODES, frame},
        {"a byte above 127", chunk(component(32, "AB\xc3" "C")), CODES, frame},
        {"no RHCP", chunk("CMXH" + le32b(32) + Bytes(32, 'r')), CODES, frame},
    };
    for (const auto& c : cases) {
        const Built b = line6_state(c.chunk, c.codes);
        EXPECT_FALSE(b.state) << c.what;
        EXPECT_EQ(b.text, c.why) << c.what;
    }
}

TEST(HelixNative, CorpusCheck) {
    sorvant_testing::TempDir d;
    EXPECT_EQ(check(d.path()).pairs, 0);
    // Pro Tools' save: a block head, the state, and Pro Tools' own four zero bytes.
    const Bytes ch = chunk(component(60));
    // The dereference needs a state to be there, which a 60-byte run ensures.
    const Bytes st = *state(ch, CODES, "87654321").state + Bytes(4, '\0');
    common::write_file(d / "Lin6Helx.b.block", Bytes(11, 'B') + st);
    common::write_file(d / "Lin6Helx.b.chunk", ch);
    common::write_file(d / "Lin6Helx.a.block", Bytes(11, 'B') + st);
    common::write_file(d / "Lin6Helx.a.chunk", chunk(component(64)));  // REAPER's run 4 bytes longer
    // A block without a list still counts as a pair and is reported as differing; it does not stop
    // the check.
    common::write_file(d / "Lin6Helx.c.block", "no list");
    common::write_file(d / "Lin6Helx.c.chunk", ch);
    // This name has no middle part and no chunk beside it. It must be passed over, because a block
    // that is taken throws when its chunk is missing, as the end of this test shows.
    common::write_file(d / "Lin6Helx.block", "not taken");
    const Checked c = check(d.path());
    EXPECT_EQ(c.pairs, 3);
    EXPECT_EQ(c.exact, 1);
    EXPECT_EQ(c.differing, (std::vector<std::string>{"Lin6Helx.a.block", "Lin6Helx.c.block"}));
    std::ostringstream out;
    // Differing pairs do not change the exit status. The names come out sorted, although b was
    // written before a.
    EXPECT_EQ(helixnat::main({"helix", d.path()}, out), 0);
    EXPECT_EQ(out.str(), "3 pairs; Helix Native's state rebuilt to the byte 1; differing 2\n  Lin6Helx.a.block\n  "
                         "Lin6Helx.c.block\n");
    common::write_file(d / "Lin6Helx.d.block", "elck");
    EXPECT_ANY_THROW(check(d.path()));  // its chunk file is missing
}

}  // namespace
