/*
 * Builds small decoded sessions in memory and checks the strip table that zud::find_strip_blocks
 * reads from them: type, byte range, names and active flag. The tests put strip blocks together,
 * with or without a name list, pass the bytes through strips_of and compare the rows that come
 * back. Row order matters as much as content, since the track colour reader picks strips by index.
 * Malformed input is covered too: names that do not read, data cut short and a head block that
 * resembles a strip.
 */
#include "harlune/session/strips.hpp"

#include <gtest/gtest.h>

#include "harlune/testing/testsessions_mixer.hpp"

namespace {

using namespace testsessions;
using namespace testsessions::mixer;
using zud::StripBlock;

// Fills a fresh vector on each call, so the rows come from one session only. A test that does not
// care whether the name list lined up leaves aligned null.
std::vector<StripBlock> strips_of(const Bytes& d, bool* aligned = nullptr) {
    std::vector<StripBlock> out;
    zud::find_strip_blocks(d, out, aligned);
    return out;
}

Strip named(const std::string& name, bool active = true) {
    Strip s;
    s.head.name = name;
    s.active = active;
    return s;
}

TEST(StripTable, EveryKindOnceInOffsetOrderWithNamesAndActiveFlags) {
    Bytes d = decoded_session({audio_strip(named("Kick", false)), aux_strip(named("Verb")), master_strip(named("Master"), "Out 1-2"),
                               vca_strip({"VCA 1"}, {-35}), midi_strip({"Keys"}, {}), instrument_strip(named("Synth"), {}),
                               video_strip({"Picture"})});
    bool aligned = false;
    auto s = strips_of(d, &aligned);
    ASSERT_EQ(s.size(), 7u);
    // Audio and aux strips share type 0x261b, so the type alone does not tell the first two rows
    // apart.
    const std::vector<std::uint32_t> types = {0x261b, 0x261b, 0x261d, 0x261f, 0x2620, 0x2621, 0x2623};
    const std::vector<std::string> names = {"Kick", "Verb", "Master", "VCA 1", "Keys", "Synth", "Picture"};
    for (std::size_t k = 0; k < s.size(); ++k) {
        EXPECT_EQ(s[k].type, types[k]) << k;
        EXPECT_EQ(s[k].name, names[k]) << k;
        EXPECT_EQ(s[k].list_name, names[k]) << k;  // no name list: the strip's own name
        EXPECT_EQ(static_cast<std::uint8_t>(d[s[k].start]), 0x5a);
        // The size field at +3 counts from the content type at +7, so a block ends 7 bytes plus
        // its size after its marker.
        EXPECT_EQ(s[k].end, s[k].start + 7 + common::le32(d, s[k].start + 3));
    }
    EXPECT_FALSE(s[0].active);  // the byte before its insert list is 0
    EXPECT_TRUE(s[1].active);
    EXPECT_TRUE(s[3].active);  // no insert list at all
    EXPECT_FALSE(aligned);     // strips without any list entry
}

TEST(StripTable, MasterIsRecordedOnceAndNamedFromInsideItsChannelStrip) {
    // The master's own head is missing: its name is the first name record anywhere inside.
    Bytes master = blk(0x261d, strip_run(2, true) + channel_strip(named("Master 1")), 8);
    auto s = strips_of(decoded_session({master}));
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].type, 0x261du);
    EXPECT_EQ(s[0].name, "Master 1");
}

TEST(StripTable, AnUnreadableFirstNameRecordLeavesTheNameEmpty) {
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"256 bytes", blk(0x2619, counted(std::string(256, 'a')))},
        {"empty", blk(0x2619, counted(""))},
        {"byte 0xc0", blk(0x2619, counted("Ab\xc0"))},
    };
    for (const auto& [what, first] : cases) {
        // A readable record follows the bad one: a result of "Later" would mean the search had
        // gone on past the first record, which alone decides.
        Bytes strip = blk(0x261b, first + name_record("Later") + strip_run(1, true) + insert_list(), 8);
        auto s = strips_of(decoded_session({strip}));
        ASSERT_EQ(s.size(), 1u) << what;
        EXPECT_EQ(s[0].name, "") << what;
        EXPECT_EQ(s[0].list_name, "") << what;
    }
    // UTF-8 text is a name, up to the 255 bytes a session holds.
    auto s = strips_of(decoded_session({channel_strip(named("Ch\xc3\xb6r"))}));
    EXPECT_EQ(s[0].name, "Ch\xc3\xb6r");
    for (const std::size_t n : {65, 81, 255}) {
        const std::string name(n, 'n');
        EXPECT_EQ(strips_of(decoded_session({channel_strip(named(name))}))[0].name, name) << n;
    }
}

TEST(StripTable, TheNameListRenamesStripsWhenItLinesUp) {
    const Bytes strips = channel_strip(named("Audio 1")) + channel_strip(named("Audio 2"));
    struct Case {
        const char* what;
        std::vector<NameEntry> list;
        std::vector<std::string> expect;
        bool aligned;
    };
    // Two strips face each list. Four entries make two sets of two; three fit only when one can
    // go, either the empty name or the folder entry of type 11. Kick, Snare and Hat leave nothing
    // to drop, so both strips keep their own names.
    const std::vector<Case> cases = {
        {"one set", {{"Kick"}, {"Snare"}}, {"Kick", "Snare"}, true},
        {"two sets: the first renames", {{"Kick"}, {"Snare"}, {"Other"}, {"Names"}}, {"Kick", "Snare"}, true},
        {"an unreadable entry is left out", {{"Kick"}, {""}, {"Snare"}}, {"Kick", "Snare"}, true},
        {"a folder entry too many is dropped", {{"Kick"}, {"Folder", 11}, {"Snare"}}, {"Kick", "Snare"}, true},
        {"three entries without a folder", {{"Kick"}, {"Snare"}, {"Hat"}}, {"Audio 1", "Audio 2"}, false},
    };
    for (const auto& c : cases) {
        // Starts at the opposite of the expected value, so a call that leaves the flag unwritten
        // fails.
        bool aligned = !c.aligned;
        auto s = strips_of(decoded_session({name_list(c.list), strips}), &aligned);
        ASSERT_EQ(s.size(), 2u) << c.what;
        EXPECT_EQ(aligned, c.aligned) << c.what;
        for (std::size_t k = 0; k < 2; ++k) {
            EXPECT_EQ(s[k].list_name, c.expect[k]) << c.what;
            EXPECT_EQ(s[k].display_name(), c.expect[k]) << c.what;
            EXPECT_EQ(s[k].name, k == 0 ? "Audio 1" : "Audio 2") << c.what;
        }
    }
}

TEST(StripTable, ShortOrEmptySessions) {
    // Nine bytes give neither strips nor entries, and that counts as lined up. The flag starts
    // false here and true below so that both results must really be written.
    bool aligned = false;
    EXPECT_TRUE(strips_of(Bytes(9, '\x5a'), &aligned).empty());
    EXPECT_TRUE(aligned);
    aligned = true;
    EXPECT_TRUE(strips_of(decoded_session({name_list({{"Kick"}})}), &aligned).empty());
    EXPECT_FALSE(aligned);  // entries but no strips
}

TEST(StripTable, TheHeadBlocksTailPointerIsNoStrip) {
    // The head block at 0x14 holds the tail pointer in place of a content type: a pointer whose
    // low half is a strip type must not add a strip in front and shift every index after it.
    for (std::uint32_t pointer : {0x00012620u, 0x0001261du, 0x00012621u, 0x0001261fu}) {
        // The low half of 0x00012620 is 0x2620, the type of a MIDI strip. Were it taken for one,
        // Kick would move to row 1 and Lead to row 2.
        Bytes d = decoded_session({head_block(pointer), audio_strip(named("Kick")), vca_strip({"Lead"}, {-99})});
        auto s = strips_of(d);
        ASSERT_EQ(s.size(), 2u) << std::hex << pointer;
        EXPECT_EQ(s[0].name, "Kick") << std::hex << pointer;
        EXPECT_EQ(s[1].type, 0x261fu) << std::hex << pointer;
        EXPECT_EQ(s[1].name, "Lead") << std::hex << pointer;
    }
}

TEST(StripTable, ABlockThatRunsPastTheDataIsNoStrip) {
    Bytes d = decoded_session({channel_strip(named("Kick"))});
    // Keeps 60 bytes. The strip's size field still states the full length, so its end lies past
    // the data and the block is dropped, not shortened.
    Bytes cut = d.substr(0, 20 + 40);
    EXPECT_TRUE(strips_of(cut).empty());
}

}  // namespace
