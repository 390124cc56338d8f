// The insert reader: each kind of saved state with where its chunk lies, the tests that pass
// over a state, presets, and the blocks read after an insert (key input, bypass, lanes).
#include "harlune/session/inserts.hpp"

#include <gtest/gtest.h>

#include "harlune/testing/testsessions.hpp"

namespace {

using common::Bytes;
using testsessions::blk;
using testsessions::counted;
using testsessions::le32b;

// Big-endian counterpart of le32b. The XPst length word and the control list values are stored in
// this order, unlike the other words built here.
Bytes be32b(std::uint32_t v) {
    Bytes b;
    common::put_be32(b, v);
    return b;
}

// An insert block at 0 whose data runs to its end: the state starts at STATE.
constexpr std::uint64_t STATE = 35;
// STATE is 9 header bytes + 16 head bytes + 8 signature bytes + the N and its zero = 35. A sig
// that is not eight characters long would shift the state and break the offset checks built on
// STATE.
Bytes insert_block(const Bytes& state, const std::string& sig = "MakrProd") {
    Bytes body(16, '\0');
    // Comes back as the channel count, 2.
    body[0] = 2;
    body.replace(4, 4, le32b(0x10000));
    return blk(0x1038, body + sig + "N" + Bytes(1, '\0') + state, 1);
}

// EXPECT_EQ does not stop the test, so an empty result gives a default record instead of indexing
// out[0] in an empty vector.
zud::InsertRecord read_one(const Bytes& data) {
    std::vector<zud::InsertRecord> out;
    zud::find_inserts(data, out);
    EXPECT_EQ(out.size(), 1u);
    return out.empty() ? zud::InsertRecord{} : out[0];
}

}  // namespace

TEST(InsertReader, StateKindsAndTheirChunks) {
    const Bytes xpst_xml = "<PresetChunkXMLTree><PluginSubComp>ABCD</PluginSubComp><PluginName>Verb</PluginName>"
                           "<ActiveSetup>SETUP_B</ActiveSetup>";
    // The length word counts the 24 bytes before the XML (4 length, 16 zero, 4 tag) as well as the
    // XML, while the expected chunk is the XML alone, at offset 24.
    const Bytes xpst = be32b(static_cast<std::uint32_t>(24 + xpst_xml.size())) + Bytes(16, '\0') + "XPst" + xpst_xml;
    const Bytes archive = "22 serialization::archive";
    // 25 characters of archive signature + 39 filler bytes make the 64 that the length word before
    // them announces.
    const Bytes archive_text = archive + Bytes(39, 'a');
    struct Case {
        const char* what;
        Bytes state;
        int kind;
        std::uint64_t offset;  // from the state's start
        std::uint32_t length;
    };
    // Bytes such as tail check where the chunk stops. FabFilter: FFEx ends at 16, + 8 = 24. JUCE:
    // 4 tag + 4 length + 4 data + 1 zero = 13, and the FFBS behind it must not make the kind 1.
    // Counted chunk: 12 head bytes + 3 = 15. Kontakt: the word 88 includes its 12 head bytes,
    // which leaves 76. XML: 11 characters and the first zero = 12.
    const Case cases[] = {
        {"FabFilter document to 8 bytes past its last FFEx", "FFBS" + Bytes(8, 'x') + "FFEx" + Bytes(8, '\0') + "tail", 1, 0, 24},
        {"JUCE binary XML", "VC2!" + le32b(4) + "abcd" + Bytes(1, '\0') + "FFBS", 2, 0, 13},
        {"script", "/*@Meta x */", 6, 0, 12},
        {"braces with a quoted brace", "{\n\tindex = \"}\" }tail", 10, 0, 16},
        {"counted chunk", Bytes("\x8d\x98\x85\x00", 4) + le32b(0) + le32b(3) + "abc" + "rest", 7, 0, 15},
        {"zlib after its 16-byte head", Bytes(8, '\0') + le32b(12) + le32b(64) + Bytes("\x78\x9c", 2) + "zz" + "rest", 8, 16, 8},
        {"Kontakt", le32b(88) + le32b(0) + le32b(1) + "hsin" + Bytes(72, 'k'), 12, 12, 76},
        {"twin archive", le32b(64) + archive_text + le32b(64) + archive + "zzzz", 11, 4, 64},
        {"after HXMC", "HXMCdata", 4, 4, 4},
        {"XML to its last byte", "<?xml?><a/>" + Bytes(4, '\0'), 3, 0, 12},
        {"XPst with a four-character sub-component", xpst, 9, 24, static_cast<std::uint32_t>(xpst_xml.size())},
    };
    for (const Case& c : cases) {
        const zud::InsertRecord r = read_one(insert_block(c.state));
        EXPECT_EQ(r.kind, c.kind) << c.what;
        // doc_offset counts from the start of the data and the case offsets from the state, hence
        // the added STATE.
        EXPECT_EQ(r.doc_offset, STATE + c.offset) << c.what;
        EXPECT_EQ(r.doc_length, c.length) << c.what;
        EXPECT_EQ(r.channels, 2) << c.what;
    }
    const zud::InsertRecord x = read_one(insert_block(xpst));
    EXPECT_EQ(x.plugin_subcomp, "ABCD");
    EXPECT_EQ(x.plugin_name, "Verb");
    EXPECT_EQ(x.setup, "setB");
}

TEST(InsertReader, TestsThatPassOverAState) {
    // A zlib header whose head words are out of range ends the tag scan: the later FFBS is not seen.
    const zud::InsertRecord z = read_one(insert_block(Bytes(8, '\0') + le32b(8) + le32b(1) + Bytes("\x78\x9c", 2) + "FFBS"));
    EXPECT_NE(z.kind, 1);
    // A sub-component of three characters is no XPst state; the name and setup read stay.
    const Bytes xml = "<PresetChunkXMLTree><PluginSubComp>ABC</PluginSubComp><PluginName>Verb</PluginName>"
                      "<ActiveSetup>SETUP_c</ActiveSetup>";
    const zud::InsertRecord x = read_one(insert_block(be32b(static_cast<std::uint32_t>(24 + xml.size())) + Bytes(16, '\0') + "XPst" + xml));
    EXPECT_NE(x.kind, 9);
    EXPECT_EQ(x.plugin_name, "Verb");
    // The setup SETUP_c comes out as setA, whereas SETUP_B in the test above gives setB.
    EXPECT_EQ(x.setup, "setA");
    // A control value list read at the stride that reads most values.
    Bytes list;
    // An entry takes 12 bytes: a four-character tag, four zeros and a big-endian value. The values
    // come back as floats in list order.
    for (std::uint32_t v : {3u, 4u, 5u}) list += "l_ab" + Bytes(4, '\0') + be32b(v);
    const zud::InsertRecord l = read_one(insert_block(list));
    EXPECT_EQ(l.kind, 5);
    EXPECT_EQ(l.values, (std::vector<float>{3, 4, 5}));
}

TEST(InsertReader, PresetKeyInputBypassAndLanes) {
    const Bytes state = "FFPr" + Bytes(2, '\0') + Bytes(3, '\0') + "Warm Vocal" + Bytes(6, '\0');
    Bytes lane_points = Bytes(16, '\0') + Bytes(2, '\x02') + Bytes("\0\0\0\0\x01", 5) + Bytes(3, '\0');
    lane_points.replace(16, 2, Bytes("\x02\x00", 2));
    // The first word is the initial value, then come pairs of position and value. A signed value
    // word v reads as v / 2^31 + 0.5: 0x40000000 gives 1.0, 0 gives 0.5 and 0xC0000000, which is
    // -2^30, gives 0.0.
    lane_points += le32b(0x40000000) + le32b(100) + le32b(0) + le32b(200) + le32b(0xC0000000u) + Bytes(2, '\0');
    const Bytes lane = blk(0x260f, Bytes(4, '\0') + blk(0x260b, lane_points, 1) + counted("Gain") + le32b(9) + Bytes(8, '\0') +
                                       counted("7") + Bytes(4, '\0'),
                           1);
    // These blocks stand behind the insert block, not in it, yet their values belong to its
    // record: 0x260e gives the key path 5, 0x2614 the count 3.
    const Bytes data = insert_block(state) + Bytes(1, '\x01') + blk(0x260e, Bytes("\x05\x00", 2) + Bytes(8, '\0'), 1) + Bytes(1, '\x01') +
                       blk(0x2614, le32b(3) + Bytes(4, '\0'), 1) + lane;
    std::vector<zud::InsertRecord> out;
    zud::find_inserts(data, out);
    ASSERT_EQ(out.size(), 1u);
    const zud::InsertRecord& r = out[0];
    EXPECT_EQ(r.preset, "Warm Vocal");
    EXPECT_EQ(r.key_path, 5);
    // The stored count is kept as it is, though a single lane follows.
    EXPECT_EQ(r.auto_count, 3u);
    EXPECT_EQ(r.bypassed, 1);
    EXPECT_EQ(r.inactive, 0);
    ASSERT_EQ(r.lanes.size(), 1u);
    EXPECT_EQ(r.lanes[0].name, "Gain");
    EXPECT_EQ(r.lanes[0].control_id, 9u);
    EXPECT_EQ(r.lanes[0].label, "7");
    EXPECT_EQ(r.lanes[0].flag, 1);
    EXPECT_DOUBLE_EQ(r.lanes[0].initial, 1.0);
    ASSERT_EQ(r.lanes[0].points.size(), 2u);
    EXPECT_EQ(r.lanes[0].points[0], (std::pair<double, double>{100, 0.5}));
    EXPECT_EQ(r.lanes[0].points[1], (std::pair<double, double>{200, 0.0}));
}
