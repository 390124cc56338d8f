// Plug-in state chunks, JUCE's frame and type entries built from a plug-in list record.
#include <gtest/gtest.h>

#include "common/bytes.hpp"
#include "sorvant/plugins/predstate.hpp"

namespace {

using common::Bytes;
using namespace predstate;

// The maker's, product's and type's codes, four bytes each. Type entries hold each of the three
// reversed, while state chunks hold them as they stand.
const Bytes CODES = "MakrProdTyp1";

// A record that type_entry accepts as it is, so a test can change one field and know that a
// refusal comes from that change.
TypeRecord mono(std::string name = "Ten Chars!", std::string effect = std::string(28, 'e')) {
    TypeRecord r;
    r.name = name;
    r.effect = effect;
    r.in = r.out = 1;
    r.stem_in = r.stem_out = 0;
    r.sc = -100;
    r.g41 = 0;
    return r;
}

// The offsets follow from the name's length n: three bytes of head, the u32 block length, three
// more bytes and the name's u32 length put the name at 14, the codes at 14 + n, the channel bytes
// at 26 + n and the EffectID's length at 33 + n.
TEST(TypeEntry, LayoutOfEachWidth) {
    struct Case {
        int in, out, si, so, sc, g41;
        std::size_t name_len;
        Bytes channels, ending;
    };
    // Of the seven channel bytes the fifth follows sc: -100 gives 00 and 0 gives 64, which is 100.
    // The last one is g41.
    const Case cases[] = {
        {1, 1, 0, 0, -100, 0, 10, Bytes("\x01\x00\x01\x00" "\x00\x00\x00", 7),
         Bytes("\x00\x00\x00\x00" "\x01\x00\x00\x00" "\x01\x00\x00\x00", 12)},
        {2, 2, 1, 1, -100, 0, 10, Bytes("\x02\x01\x02\x01" "\x00\x00\x00", 7),
         Bytes("\x01\x01\x01\x01" "\x02\x00\x00\x00" "\x02\x00\x00\x00", 12)},
        {1, 2, 0, 1, 0, 1, 10, Bytes("\x01\x00\x02\x01" "\x64\x00\x01", 7),
         Bytes("\x00\x01\x00\x01" "\x01\x00\x00\x00" "\x02\x00\x00\x00", 12)},
        {1, 1, 0, 0, 0, 0, 23, Bytes("\x01\x00\x01\x00" "\x64\x00\x00", 7),
         Bytes("\x00\x00\x00\x00" "\x01\x00\x00\x00" "\x01\x00\x00\x00", 12)},
    };
    for (const auto& c : cases) {
        TypeRecord r = mono(std::string(c.name_len, 'n'));
        r.in = c.in, r.out = c.out, r.stem_in = c.si, r.stem_out = c.so, r.sc = c.sc, r.g41 = c.g41;
        const auto [entry, why] = type_entry(r, CODES);
        ASSERT_TRUE(entry) << why;
        const std::size_t n = c.name_len;
        EXPECT_EQ(entry->size(), 49 + n + 28);
        // The block length leaves out the seven bytes up to its own end: a 10-byte name makes an
        // entry of 49 + 10 + 28 = 87 bytes, and the field holds 80.
        EXPECT_EQ(common::le32(*entry, 3), 42 + n + 28);
        EXPECT_EQ(entry->substr(0, 3), Bytes("\x5a\x09\x00", 3));
        const Bytes len_field{static_cast<char>(n), 0, 0, 0};
        EXPECT_EQ(entry->substr(7, 7), Bytes("\x17\x10\x03", 3) + len_field);
        EXPECT_EQ(entry->substr(14 + n, 12), "rkaMdorP1pyT");
        EXPECT_EQ(entry->substr(26 + n, 7), c.channels);
        EXPECT_EQ(entry->substr(33 + n, 4), Bytes("\x1c\x00\x00\x00", 4));
        EXPECT_EQ(entry->substr(entry->size() - 12), c.ending);
    }
    // The sizes of the measured entries: a 10-byte name gives 87 bytes, a 23-byte name 100.
    EXPECT_EQ(type_entry(mono(), CODES).first->size(), 87u);
    EXPECT_EQ(type_entry(mono(std::string(23, 'x')), CODES).first->size(), 100u);
}

TEST(TypeEntry, NamesCountBytesAndRefusals) {
    const auto e = type_entry(mono("Überdrive"), CODES).first;
    ASSERT_TRUE(e);
    EXPECT_EQ(common::le32(*e, 10), 10u);  // the Ü is two bytes

    struct Case {
        const char* what;
        TypeRecord rec;
        const char* why;
    };
    auto with = [](auto edit) {
        TypeRecord r = mono();
        edit(r);
        return r;
    };
    // The last row breaks two rules at once and shows that the sidechain is judged before the
    // missing name.
    const Case cases[] = {
        {"sc 1", with([](TypeRecord& r) { r.sc = 1; }), "its sidechain or Gestalt 41 is not one measured (1, 0)"},
        {"no sc", with([](TypeRecord& r) { r.sc.reset(); }), "its sidechain or Gestalt 41 is not one measured (None, 0)"},
        {"g41 2", with([](TypeRecord& r) { r.g41 = 2; }), "its sidechain or Gestalt 41 is not one measured (-100, 2)"},
        {"stereo in mono out", with([](TypeRecord& r) { r.stem_in = 1; }),
         "its stems, name or EffectID are not of the measured form"},
        {"empty name", with([](TypeRecord& r) { r.name = ""; }), "its stems, name or EffectID are not of the measured form"},
        {"no EffectID", with([](TypeRecord& r) { r.effect.reset(); }),
         "its stems, name or EffectID are not of the measured form"},
        {"both wrong", with([](TypeRecord& r) { r.sc = 5, r.name.reset(); }),
         "its sidechain or Gestalt 41 is not one measured (5, 0)"},
    };
    for (const auto& c : cases) {
        const auto [entry, why] = type_entry(c.rec, CODES);
        EXPECT_FALSE(entry) << c.what;
        EXPECT_EQ(why, c.why) << c.what;
    }
    EXPECT_THROW(type_entry(with([](TypeRecord& r) { r.in = 256; }), CODES), common::Fault);
}

TEST(StateChunks, WalkStopsAtDamage) {
    const Bytes zeros32(32, '\0');
    // A chunk's size counts its own size field: 56 fixed bytes and the three of DOC make 59, so
    // the walk ends at 8 + 59 = 67.
    const Bytes one = build("DOC", CODES, {Bytes(4, '\0'), "Docu", zeros32, {}, ""});
    auto [list, end] = chunks(one);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], (Chunk{8, 59, Bytes(4, '\0'), "Docu", zeros32}));
    EXPECT_EQ(end, one.size());

    // The smallest input with a chunk is 8 + 56 = 64 bytes. At 63 nothing is read and the end
    // stays at 8, just after the header.
    EXPECT_TRUE(chunks(Bytes(63, '\0')).first.empty());
    EXPECT_EQ(chunks(Bytes(63, '\0')).second, 8u);
    Bytes short_size = one;
    // Byte 11 is the low byte of the big-endian size at 8; 55 is one less than a chunk's fixed
    // part.
    short_size[11] = 55;
    EXPECT_TRUE(chunks(short_size).first.empty());
    Bytes past = one;
    // A chunk of 60 bytes from 8 would end at 68, one past the 67 bytes there are.
    past[11] = 60;
    EXPECT_EQ(chunks(past).second, 8u);
    // The tail is a run of 59 zeros, as long as the chunk before it. Read as a chunk it has size
    // 0, so the walk stops where the run begins.
    const Bytes zero_run = build("DOC", CODES, {Bytes(4, '\0'), "Docu", zeros32, ZerosTail{0}, ""});
    EXPECT_EQ(zero_run.size(), 8 + 2 * 59u);
    EXPECT_EQ(chunks(zero_run).second, 8 + 59u);
}

TEST(StateChunks, BuildForms) {
    const Bytes zeros32(32, '\0');
    // JUCE's document form: an empty elck, then juce holding pre and the document.
    const Bytes juce = build("doc!", CODES, {Bytes(4, '\0'), "elck", zeros32, {}, "pre"});
    EXPECT_EQ(juce.size(), 120u + 3 + 4);
    // The little-endian field at 4 counts what follows the first eight bytes, here 127 - 8 = 119.
    EXPECT_EQ(common::le32(juce, 4), 112u + 3 + 4);
    EXPECT_EQ(common::be32(juce, 8), 56u);
    EXPECT_EQ(common::be32(juce, 64), 56u + 7);
    EXPECT_EQ(juce.substr(juce.size() - 7), "predoc!");
    // elck with a name is one chunk holding the document; pre is not written.
    Bytes named = zeros32;
    named[0] = 'n';
    EXPECT_EQ(build("doc!", CODES, {Bytes(4, '\0'), "elck", named, {}, "pre"}).size(), 64u + 4);
    // The product's own code as chunk id.
    EXPECT_EQ(build("", CODES, {Bytes(4, '\0'), PRODUCT, zeros32, {}, ""}).substr(28, 4), "Prod");
    // A constant tail takes the codes at its bytes 8 to 20.
    const Bytes tail = Bytes(8, 't') + Bytes(12, '\0') + Bytes(40, 'u');
    const Bytes with_tail = build("d", CODES, {Bytes(4, '\0'), "Wave", zeros32, ConstTail{tail}, ""});
    EXPECT_EQ(with_tail.substr(with_tail.size() - 60), Bytes(8, 't') + CODES + Bytes(40, 'u'));
    EXPECT_EQ(common::le32(with_tail, 4), with_tail.size() - 8);
}

TEST(JuceFrame, EmptyAndFilledLists) {
    const Bytes empty = build_juce("", CODES);
    // The total is 8 bytes of header, a list chunk of 56 + 4 and an empty juce chunk of 56.
    ASSERT_EQ(empty.size(), 124u);
    EXPECT_EQ(common::le32(empty, 0), 1u);
    EXPECT_EQ(common::le32(empty, 4), 116u);
    EXPECT_EQ(common::be32(empty, 8), 60u);
    EXPECT_EQ(empty.substr(12, 4), "\xff\xff\xff\xff");
    EXPECT_EQ(empty.substr(16, 12), CODES);
    EXPECT_EQ(empty.substr(28, 4), "elck");
    EXPECT_EQ(empty.substr(32, 32), LIST_NAME + Bytes(9, '\0'));
    EXPECT_EQ(empty.substr(64, 4), "\x01\x01\x01\x01");
    EXPECT_EQ(common::be32(empty, 68), 56u);
    EXPECT_EQ(empty.substr(88, 4), "juce");

    // The name is closed by a zero and filled to a multiple of four before the eight bytes of the
    // big-endian double: abc takes 4 + 8, abcd takes 8 + 8.
    EXPECT_EQ(list_entry("abc", 1.0), Bytes("abc\0\x3f\xf0\0\0\0\0\0\0", 12));
    EXPECT_EQ(list_entry("abcd", 0.0).size(), 16u);
    const Bytes filled = build_juce("D", CODES, {0.5, 2.0});
    // Each value adds a 12-byte entry, so the list chunk grows from 60 to 84. The entries begin at
    // 68, right after the four 01 bytes.
    EXPECT_EQ(common::be32(filled, 8), 60u + 2 * 12);
    EXPECT_EQ(filled.substr(68, 12), list_entry("d_0", 0.5));
    EXPECT_EQ(filled.back(), 'D');
}

}  // namespace
