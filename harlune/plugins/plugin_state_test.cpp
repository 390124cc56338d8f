// State conversion: each state kind into the form its REAPER build takes, the CLAP gate, the
// value-list forms with their MIDI trigger, and the JUCE forms.
#include "harlune/plugins/plugin_state.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "common/bytes.hpp"
#include "harlune/session/inserts.hpp"
#include "harlune/plugins/juce_state.hpp"
#include "harlune/plugins/reaper_cache.hpp"
#include "container/testing/testing_session.hpp"

namespace {

using common::Bytes;
using zud::InsertRecord;
using zud::PluginRow;

// Expected bytes are put together from these helpers, not with the converter's own functions, so a
// change of layout there shows up as a failure.
Bytes le(std::uint32_t v) { return testing_session::le32b(v); }
Bytes be(std::uint32_t v) { return testing_session::be32b(v); }
Bytes f32(float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    return le(v);
}
// Repeats the converter's frame with an empty controller: 8 bytes ahead of the content and 8 zero
// bytes after it.
Bytes framed(const Bytes& c) { return le(static_cast<std::uint32_t>(c.size())) + le(1) + c + le(0) + le(0); }
Bytes twice(const Bytes& t) {
    return le(static_cast<std::uint32_t>(t.size())) + le(1) + t + le(static_cast<std::uint32_t>(t.size())) + le(0) + t;
}

// The ident and target alone decide which build a row stands for. Other fields keep their
// defaults, and tests that need more change a copy.
PluginRow row_of(const std::string& ident, const std::string& target = "VST3: P (M)") {
    PluginRow r;
    r.prefix = "MakrProd";
    r.target = target;
    r.ident = ident;
    return r;
}
// Braces in the ident make this row VST3. The next one has angle brackets and so counts as VST2,
// and the third is CLAP by its target.
const PluginRow VST3 = row_of("1{00112233445566778899AABBCCDDEEFF}");
const PluginRow VST2 = row_of("1<00112233445566778899AABBCCDDEEFF>", "VST: P (M)");
const PluginRow CLAP = row_of("com.maker.p", "CLAP: P (M)");

// A session of 48 bytes of block head, the state, and 16 bytes after it; the insert's state
// starts at 48 and its block ends after the padding.
struct Fixture {
    // Tests may patch these bytes or the insert after construction; convert reads both as they are
    // at the time of the call.
    Bytes session;
    InsertRecord insert;
    Fixture(int kind, const Bytes& state, const std::string& sig = "MakrProd") {
        // The 48 bytes in front leave room for the looks back of 12 and 36 bytes that guessed
        // regions make. Filled with 0x01, they match neither mark until a test writes one.
        session = Bytes(48, '\x01') + state + Bytes(16, '\0');
        insert.sig = sig;
        insert.kind = kind;
        insert.block_start = 0;
        // The block takes in the 16 padding bytes, so forms that run to the block's end instead of
        // the state's end carry them too.
        insert.data_end = session.size();
        insert.doc_offset = 48;
        insert.doc_length = static_cast<std::uint32_t>(state.size());
    }
    Bytes convert(zud::PluginTables& t, const PluginRow& row, bool midi = false, bool count = false) const {
        return zud::convert_plugin_state(t, insert, row, session, midi, count);
    }
};

// Each test makes its own tables, so a switched option, an overridden key or a trigger count does
// not carry over to another test.
struct Reset {
    zud::PluginTables t;
};

}  // namespace

TEST(PluginState, EachKindInTheFormOfItsBuild) {
    Reset reset;
    zud::PluginTables& t = reset.t;
    const Bytes text = "{\n\tindex = 3 }";
    const Bytes archive = "22 serialization::archive 17 0 0 1";
    const Bytes kontakt = "hsin" + Bytes(60, 'k');
    const Bytes program = "/*@Meta x */ code";
    // The explicit length of 4 keeps the zero byte that a plain literal would lose. The state of
    // k7 is then 4 + 4 + 4 + 4 = 16 bytes, the count expected below.
    Fixture k6(6, program), k7(7, Bytes("\x8d\x98\x85\x00", 4) + le(0) + le(4) + "abcd"), k8(8, Bytes("\x78\x9c", 2) + "zzzz");
    // Sixteen different values, so a head that is cut or out of order cannot pass.
    for (int k = 0; k < 16; ++k) k8.insert.zlib_head[k] = static_cast<std::uint8_t>(k);
    const Bytes head(reinterpret_cast<const char*>(k8.insert.zlib_head), 16);
    Fixture k10(10, text), k11(11, archive), k12(12, kontakt);
    const Bytes pgm = "#pgm=From Pro Tools\n" + program;
    struct Case {
        const char* what;
        const Fixture* f;
        const PluginRow* row;
        Bytes want;
    };
    // The zlib state has 2 + 4 = 6 bytes and its head 16, hence the 22 in both builds. VST3
    // carries the content twice, flagged 1 and 0; VST2 has it once, followed by a program name
    // with its length of 7.
    const Case cases[] = {
        {"program text, VST3", &k6, &VST3,
         le(static_cast<std::uint32_t>(pgm.size() + 4)) + le(1) + le(static_cast<std::uint32_t>(pgm.size())) + pgm +
             le(static_cast<std::uint32_t>(pgm.size() + 4)) + le(0) + le(static_cast<std::uint32_t>(pgm.size())) + pgm},
        {"program text, VST2", &k6, &VST2, pgm},
        {"counted chunk", &k7, &VST3, le(16) + Bytes("\x8d\x98\x85\x00", 4) + le(0) + le(4) + "abcd" + le(7) + "Default"},
        {"zlib, VST3", &k8, &VST3, le(22) + le(1) + head + Bytes("\x78\x9c", 2) + "zzzz" + le(22) + le(0) + head + Bytes("\x78\x9c", 2) + "zzzz"},
        {"zlib, VST2", &k8, &VST2, le(22) + head + Bytes("\x78\x9c", 2) + "zzzz" + le(7) + "Default"},
        {"text, VST3", &k10, &VST3, framed(text)},
        {"text, VST2", &k10, &VST2, text},
        {"twin archive", &k11, &VST2, twice(archive)},
        {"Kontakt, VST3", &k12, &VST3, framed(le(static_cast<std::uint32_t>(kontakt.size() + 12)) + le(0) + le(1) + kontakt)},
    };
    // Compared as hex so that a failure prints readable bytes.
    for (const Case& c : cases) EXPECT_EQ(common::hex(c.f->convert(t, *c.row)), common::hex(c.want)) << c.what;
    // CLAP builds take none of these; Kontakt states stay out when switched off.
    for (const Fixture* f : {&k6, &k7, &k8, &k10, &k11, &k12}) EXPECT_TRUE(f->convert(t, CLAP).empty()) << f->insert.kind;
    // Comes after the table because the Kontakt case there needs the switch on.
    t.kontakt_state = false;
    EXPECT_TRUE(k12.convert(t, VST3).empty());
}

TEST(PluginState, FabFilterDocumentSplitsForVst3AndStaysWholeForVst2) {
    Reset reset;
    zud::PluginTables& t = reset.t;
    // u32 count 2 at +8: the component is the first 12 + 8 bytes.
    const Bytes doc = "FFBS" + le(1) + le(2) + f32(0.5f) + f32(0.25f) + "ctrl" + "FFEx" + le(0);
    // With no length or XML in play, the same document serves all three builds: only VST3 splits
    // it.
    Fixture f(1, doc);
    // 20 is the tag, two words and two floats: 4 + 4 + 4 + 8. With FFpr and its two words the
    // component has 32 bytes.
    const Bytes component = doc.substr(0, 20) + "FFpr" + le(1) + le(0);
    // FFEx and the word after it are gone, and FFed with two zero words takes their place, which
    // gives 16 bytes.
    const Bytes controller = Bytes("ctrl") + "FFed" + le(0) + le(0);
    EXPECT_EQ(common::hex(f.convert(t, VST3)), common::hex(le(static_cast<std::uint32_t>(component.size())) + le(1) + component +
                                                        le(static_cast<std::uint32_t>(controller.size())) + le(0) + controller));
    EXPECT_EQ(f.convert(t, VST2), doc);
    EXPECT_EQ(f.convert(t, CLAP), doc);
}

TEST(PluginState, PlainFormCutsToTheRowAndMakesABankOfAProgram) {
    Reset reset;
    zud::PluginTables& t = reset.t;
    // The word after the closing tag must not turn up in the bank. The whole text has 57 bytes,
    // enough to pass the minimum of 45 that the bank step asks for.
    const Bytes one = "<?xml version=\"1.0\"?><Program name=\"A\">vals</Program>tail";
    Fixture f(3, one);
    Bytes bank = "<?xml version=\"1.0\"?><Bank><Program name=\"A\">vals</Program>";
    for (int k = 0; k < 99; ++k) bank += "<Program />";
    bank += "</Bank>" + Bytes(1, '\0');
    EXPECT_EQ(f.convert(t, VST3), bank);
    // A state that already has a Bank element comes back unchanged.
    Fixture has_bank(3, "<?xml version=\"1.0\"?><Bank><Program name=\"A\">vals</Program></Bank>");
    EXPECT_EQ(has_bank.convert(t, VST3), "<?xml version=\"1.0\"?><Bank><Program name=\"A\">vals</Program></Bank>");
    PluginRow cut = VST2;
    cut.state_length = 10;
    // Ten bytes no longer hold a program, so only the cut shows.
    EXPECT_EQ(f.convert(t, cut), one.substr(0, 10));
    // Longer than the 57 bytes there are, so the state is refused.
    cut.state_length = 1000;
    EXPECT_TRUE(f.convert(t, cut).empty());
}

TEST(PluginState, XpstStateCarriesItsSetup) {
    Reset reset;
    zud::PluginTables& t = reset.t;
    const Bytes tree = "<PresetChunkXMLTree/>";
    Fixture f(9, tree);
    f.insert.plugin_subcomp = "ABCD";
    // A setup of four characters is carried as it is; "setup" has five and is replaced by setA.
    for (const auto& [setup, carried] : {std::pair<const char*, const char*>{"setB", "setB"}, {"setup", "setA"}}) {
        f.insert.setup = setup;
        const auto n = static_cast<std::uint32_t>(tree.size());
        // The tree has 21 bytes, so the first word is 49 and the one before XPst is 21. The Bypass
        // text follows but is in neither count.
        const Bytes c = be(n + 28) + be(3) + be(1) + "ABCD" + carried + be(n) + "XPst" + tree + "<Bypass Version=\"1\" Bypass=\"0\" />\n";
        EXPECT_EQ(common::hex(f.convert(t, VST3)), common::hex(framed(c))) << setup;
    }
    // Three characters are not a valid code here, and unlike the setup there is no default to use
    // instead.
    f.insert.plugin_subcomp = "ABC";
    EXPECT_TRUE(f.convert(t, VST3).empty());
}

TEST(PluginState, GuessedRegions) {
    Reset reset;
    zud::PluginTables& t = reset.t;
    const Bytes state(40, 's');
    Fixture f(13, state);
    EXPECT_EQ(f.convert(t, VST2), state);
    // One copy, which is what the record holds by default, gets an empty controller.
    EXPECT_EQ(common::hex(f.convert(t, VST3)), common::hex(le(40) + le(1) + state + le(0) + le(0)));
    f.insert.doc_copies = 2;
    // With two copies the second takes the controller's place, and the two zero words at the end
    // are gone.
    EXPECT_EQ(common::hex(f.convert(t, VST3)), common::hex(le(40) + le(1) + state + le(40) + le(0) + state));
    f.insert.doc_copies = 1;
    // A payload from this source is refused for VST3 but still goes out as it is for VST2.
    f.insert.doc_source = "AAX chunk after elck";
    EXPECT_TRUE(f.convert(t, VST3).empty());
    EXPECT_EQ(f.convert(t, VST2), state);
    // The JUCE mark 36 bytes before the state, on a build of JUCE's id form.
    Fixture j(13, state, "MakrProd");
    // Puts the mark at 48 - 36 = 12 in the session, over the 0x01 filling.
    j.session.replace(j.insert.doc_offset - 36, 4, "juce");
    // The class id is eight fixed bytes followed by the signature in hex, so it matches this
    // insert only; the plain VST3 row fails the same check below.
    const PluginRow juce = row_of("0{ABCDEF019182FAEB" + zud::hex_upper("MakrProd") + "}");
    EXPECT_EQ(j.convert(t, juce), zud::wrap_juce_vst3(state));
    EXPECT_TRUE(zud::is_juce_vst3_id(juce.ident, j.insert));
    EXPECT_FALSE(zud::is_juce_vst3_id(VST3.ident, j.insert));
}

TEST(PluginState, ValueListsAsFabFilterContainers) {
    Reset reset;
    zud::PluginTables& t = reset.t;
    // Kind 5 takes its numbers from the insert's values, so these state bytes are only a filler.
    Fixture f(5, "l_x", "FabFFC2p");
    // The trigger of this signature has index 42, so 43 values are the fewest that include it.
    f.insert.values.assign(43, 0.0f);
    f.insert.values[0] = 0.5f;
    PluginRow vst3 = VST3, vst2 = VST2, clap = CLAP;
    // Without a preset name these rows would not get the container form at all.
    for (PluginRow* r : {&vst3, &vst2, &clap}) r->preset = "Default Setting";
    auto values = [&](float trigger) {
        Bytes b;
        for (std::size_t k = 0; k < 43; ++k) b += f32(k == 0 ? 0.5f : k == 42 ? trigger : 0.0f);
        return b;
    };
    auto container = [&](float trigger) {
        return Bytes("FabF") + le(2) + le(15) + "Default Setting" + le(0) + le(43) + values(trigger);
    };
    // The first two words close the component, 12 and 0 are the controller's length and flag, and
    // the 12 bytes from FFed on are the controller.
    const Bytes tail = le(1) + le(1) + le(12) + le(0) + "FFed" + le(0) + f32(1.0f);
    const Bytes c = container(0.0f);
    EXPECT_EQ(common::hex(f.convert(t, vst2)), common::hex(c + tail));
    // c has 4 + 4 + 4 + 15 + 4 + 4 + 172 = 207 bytes; with the first two words of the tail the
    // component length is 215.
    EXPECT_EQ(common::hex(f.convert(t, vst3)), common::hex(le(static_cast<std::uint32_t>(c.size() + 8)) + le(1) + c + tail));
    // CLAP gets a document instead of the container, with the code FC2p taken from the signature
    // and the preset name behind its length.
    EXPECT_EQ(common::hex(f.convert(t, clap)), common::hex(Bytes("FFBS") + le(1) + le(43) + values(0.0f) + "FC2p" + le(3) + le(15) +
                                                        "Default Setting" + le(0xFFFFFFFFu) + le(1) + le(0) + le(0) + "CuSV" +
                                                        le(1) + le(0)));
    // On a MIDI track the MIDI trigger is switched off (1.0), counted only when asked.
    EXPECT_EQ(f.convert(t, vst2, true, false), container(1.0f) + tail);
    // The switch is made in a test run too; only the count waits for the last argument.
    EXPECT_EQ(t.midi_trigger_switched, 0u);
    EXPECT_EQ(f.convert(t, vst2, true, true), container(1.0f) + tail);
    EXPECT_EQ(t.midi_trigger_switched, 1u);
    t.keep_plugin_midi = true;
    // Getting the untouched list back also shows that the two conversions above did not change the
    // insert's own values.
    EXPECT_EQ(f.convert(t, vst2, true, true), c + tail);
    // Without a preset name or payload there is nothing to carry.
    EXPECT_TRUE(f.convert(t, VST3).empty());
}

TEST(PluginState, BareFloatListAndVst2Preference) {
    Reset reset;
    zud::PluginTables& t = reset.t;
    Fixture f(5, "l_x");
    // Two values for a list of three: the missing one is expected as 0.
    f.insert.values = {0.25f, 0.5f};
    PluginRow r = VST3;
    r.list_form = true;
    r.list_count = 3;
    r.list_lead = 2;
    // 14 is 3 floats of 4 bytes plus the lead of 2.
    EXPECT_EQ(common::hex(f.convert(t, r)), common::hex(le(14) + le(1) + Bytes(2, '\0') + f32(0.25f) + f32(0.5f) + f32(0) + le(0) + le(0)));
    // A plug-in moved to its VST2 build keeps its settings only for kinds 1 and 10.
    t.overridden_keys.insert("MakrProd");
    EXPECT_TRUE(f.convert(t, r).empty());
    // Kind 10 under the same key still gives a result.
    Fixture text(10, "{\n\tindex = 3 }");
    EXPECT_FALSE(text.convert(t, VST2).empty());
}

TEST(PluginState, ListFromChunkOfAaxSubRecords) {
    Reset reset;
    zud::PluginTables& t = reset.t;
    // Head of 17 bytes, the signature 8 bytes at +25 (inside the first record's header).
    auto record = [](const std::string& tag, const Bytes& data) {
        // The data starts 56 bytes into a record: 4 + 4 + 8 + 4 + 4 + 32. The length word counts
        // the header as well as the data.
        return be(static_cast<std::uint32_t>(56 + data.size())) + Bytes(4, '\0') + "MakrProd" + Bytes(4, '\0') + tag + Bytes(32, '\0') + data;
    };
    auto name = [](const std::string& n) {
        // Eight bytes of head, the second word counting bytes and not characters: "Gain" gives 8
        // and a record of 16, just over the 15 that the converter rejects.
        Bytes b = be(7) + be(static_cast<std::uint32_t>(2 * n.size()));
        for (char c : n) b += Bytes(1, '\0') + c;
        return b;
    };
    auto d_entry = [](double v) {
        std::uint64_t u;
        std::memcpy(&u, &v, 8);
        // The double is written big-endian as two words after four characters, 12 bytes for an
        // entry.
        return Bytes("d_ab") + be(static_cast<std::uint32_t>(u >> 32)) + be(static_cast<std::uint32_t>(u));
    };
    // 4 + 2 * 12 = 28 bytes, so the converter finds two entries.
    const Bytes elck = le(0) + d_entry(0.5) + d_entry(2.0);
    const Bytes a = name("Gain"), extra = Bytes("payload-bytes-16");
    // The mdfy record is there to be left out; the body expected below lists only the names and
    // the extra data.
    Bytes block = Bytes(17, '\0') + record("elck", elck) + record("nam1", a) + record("nam2", a) + record("mdfy", "xx") + record("data", extra);
    InsertRecord i;
    i.sig = "MakrProd";
    i.kind = 5;
    i.block_start = 0;
    i.data_end = block.size();
    // The first record starts at 17 and its data 56 bytes later.
    i.aax_offset = 17 + 56;
    i.aax_length = static_cast<std::uint32_t>(elck.size());
    // More than one sub-record makes the conversion choose list_from_chunk over the single
    // payload.
    i.aax_count = 2;
    Bytes body = Bytes(12, '\0') + le(2) + f32(0.5f) + f32(2.0f);
    for (const Bytes& d : {a, a, extra}) body += le(static_cast<std::uint32_t>(d.size())) + d;
    // The size word goes in front last. The body is 88 bytes with it and the word holds 72, the 16
    // bytes of head not counted.
    body = le(static_cast<std::uint32_t>(body.size() + 4 - 16)) + body;
    EXPECT_EQ(common::hex(zud::list_from_chunk(i, VST2, block)), common::hex(body));
    EXPECT_EQ(common::hex(zud::convert_plugin_state(t, i, VST3, block, false, false)), common::hex(framed(body)));
    // Names that differ make no list.
    Bytes other = Bytes(17, '\0') + record("elck", elck) + record("nam1", a) + record("nam2", name("Gaim"));
    // The second block is shorter, so the insert's end has to move with it. "Gaim" has the same
    // length as "Gain", which leaves the text itself as the only difference.
    i.data_end = other.size();
    EXPECT_TRUE(zud::list_from_chunk(i, VST2, other).empty());
}

TEST(PluginState, JuceBinaryXml) {
    Reset reset;
    zud::PluginTables& t = reset.t;
    const std::string xml = "<?xml?><S ChunkVersion=\"2.10.3\"><PARAM id=\"bypa\" value=\"0\"/><PARAM id=\"bypa\" value=\"1\"/></S>";
    // A tag, the text's length without its end byte, the text, and the end byte.
    const Bytes state = "VC2!" + le(static_cast<std::uint32_t>(xml.size())) + xml + Bytes(1, '\0');
    Fixture f(2, state);
    const Bytes text = xml + Bytes(1, '\0');
    const PluginRow native = row_of("0{ABCDEF019182FAEB0000000000000000}");
    EXPECT_EQ(f.convert(t, native), zud::wrap_juce_vst3("VC2!" + le(static_cast<std::uint32_t>(xml.size())) + text));
    Fixture slice(2, state, "AntrSlce");
    // This signature gets eight zero bytes more after the text than the one above.
    EXPECT_EQ(slice.convert(t, native), zud::wrap_juce_vst3("VC2!" + le(static_cast<std::uint32_t>(xml.size())) + text + Bytes(8, '\0')));
    // A VST3 build that wraps a VST2 plug-in takes the bank, with the id from its class id.
    const PluginRow wrapped = row_of("1{" + zud::hex_upper("VSTAbcd" + Bytes(9, 'x')) + "}");
    // The version 2.10.3 from the text packs into one byte for each part: 02, 0A, 03. A lone 7
    // fills only the highest of the three, as checked below.
    EXPECT_EQ(f.convert(t, wrapped), zud::wrap_vstw_bank("Abcd", 0x020A03, "VC2!", text));
    EXPECT_EQ(f.convert(t, wrapped).substr(0, 4), le(static_cast<std::uint32_t>(text.size() + 215)));
    // Eight bytes of framing, the bank of text plus 215, and eight bytes behind it.
    EXPECT_EQ(f.convert(t, wrapped).size(), 8 + text.size() + 215 + 8);
    // The class id of this row does not hold a VST id, so the last four characters of the
    // signature are used.
    EXPECT_EQ(zud::vst2_chunk_id(f.insert, VST3), "Prod");
    EXPECT_EQ(zud::juce_chunk_version("<a ChunkVersion=\"7\"/>"), 7u << 16);
    EXPECT_EQ(zud::juce_chunk_version("no version in this text"), 0u);
    // Only the first PARAM of a renamed id takes its new name.
    EXPECT_EQ(zud::rename_param_ids(xml),
              "<?xml?><S ChunkVersion=\"2.10.3\"><PARAM id=\"MasterBypass\" value=\"0\"/><PARAM id=\"bypa\" value=\"1\"/></S>");
    // A stored length of 0xFFFFFFFF carries nothing.
    Fixture broken(2, "VC2!" + le(0xFFFFFFFFu) + "x");
    EXPECT_TRUE(broken.convert(t, native).empty());
}

TEST(PluginState, ParameterMapOfAMappedCode) {
    InsertRecord i;
    i.sig = "AntrVMax";
    const std::string text = "<S><Parameters><P a=\"1\"><PARAM id=\"sld1\" value=\"4\"/><PARAM id=\"bypa\" value=\"1\"/></Parameters>rest";
    // sld1 comes out as gain with its value kept, bypa is carried over, and ceil and rele are
    // added with fixed values. The entries are expected in alphabetical order of their ids, inside
    // the P element.
    EXPECT_EQ(zud::map_param_list(i, text), "<S><Parameters><P a=\"1\"><PARAM id=\"bypa\" value=\"1\"/><PARAM id=\"ceil\" value=\"-3.0\"/>"
                                              "<PARAM id=\"gain\" value=\"4\"/><PARAM id=\"rele\" value=\"0.0\"/></P></Parameters>rest");
}

TEST(PluginState, TaggedChunkRuns) {
    Reset reset;
    zud::PluginTables& t = reset.t;
    // A 16-byte head with the data length at +8, the layout find_cp_chunk steps through.
    auto cp = [](const char* tag, const Bytes& data) { return Bytes(tag, 4) + Bytes(4, '\0') + le(static_cast<std::uint32_t>(data.size())) + Bytes(4, '\0') + data; };
    PluginRow head_row = VST3;
    // 16 bytes are the fewest that take both size words, at 0 and at 12.
    head_row.state_head = Bytes(16, 'h');
    head_row.state_tail = "tail";
    head_row.head_form = true;
    // A run whose DPCP chunk is not at the fixed place: the run itself, its VGCP byte zeroed.
    const Bytes run = cp("RHCP", "rrrrrrrr") + cp("DPCP", "dddd") + cp("VGCP", "v1v2WXYZ");
    // RHCP has 8 bytes of data here, so DPCP starts at 32 + 16 + 8 = 56 and not at 116.
    Fixture a(4, Bytes(32, 'x') + run);
    Bytes want_run = run;
    // VGCP is the last chunk with 8 bytes of data, so the fourth byte from the run's end is its W.
    want_run[run.size() - 4] = '\0';
    const auto l = static_cast<std::uint32_t>(run.size() + 16);  // the run and the padding after the state
    EXPECT_EQ(common::hex(a.convert(t, head_row)), common::hex(le(l + 8) + le(1) + "CMXH" + le(l) + want_run + Bytes(16, '\0') + le(0) + le(0)));
    // DPCP at the fixed place: the row's head and tail around what follows 208 bytes in.
    Fixture b(4, Bytes(32, 'x') + cp("RHCP", Bytes(68, 'r')) + cp("DPCP", Bytes(76, 'd')) + "payload");
    Bytes head = head_row.state_head;
    // The result runs to the block's end: 7 bytes of payload and 16 of padding, so both words are
    // 207. The chunk sizes put DPCP at 32 + 16 + 68 = 116 and the payload at 116 + 16 + 76 = 208.
    const auto m = static_cast<std::uint32_t>(7 + 16);
    common::set_le32(head, 0, m + 184);
    common::set_le32(head, 12, m + 184);
    EXPECT_EQ(common::hex(b.convert(t, head_row)), common::hex(head + "payload" + Bytes(16, '\0') + "tail"));
    // An XML state that plain_form would pass through gives nothing for a row with a fixed head.
    Fixture other(3, "<?xml?>" + Bytes(40, 'x'));
    EXPECT_TRUE(other.convert(t, head_row).empty());

    // The CMS6 run of a Line 6 plug-in: from its DHSH chunk, needing APSH and a non-empty LGSH.
    auto sh = [](const char* tag, const Bytes& data) {
        // The length is 64 bits, written as two words with the high one 0; the head has 24 bytes
        // in all.
        Bytes b = Bytes(tag, 4) + Bytes(4, '\0') + le(static_cast<std::uint32_t>(data.size())) + le(0) + Bytes(8, '\0');
        return b + data;
    };
    const Bytes chunks = sh("DHSH", "hdr!") + sh("APSH", "") + sh("LGSH", "abc");
    // The mark and 32 zero bytes put DHSH 36 bytes after the mark's start. The zeros after the
    // chunks are no tag and so end the run.
    Fixture line6(13, "6SMC" + Bytes(32, '\0') + chunks + Bytes(8, '\0'), "Lin66SAX");
    Bytes want = chunks;
    // LGSH comes last with three bytes of data, so this is its first byte.
    want[chunks.size() - 3] = '\0';
    const auto n = static_cast<std::uint32_t>(chunks.size());
    EXPECT_EQ(common::hex(line6.convert(t, VST3)), common::hex(le(n + 8) + le(1) + "CMS6" + le(n) + want + le(0) + le(0)));
    Fixture no_apsh(13, "6SMC" + Bytes(32, '\0') + sh("DHSH", "hdr!") + sh("LGSH", "abc") + Bytes(8, '\0'), "Lin66SAX");
    EXPECT_TRUE(no_apsh.convert(t, VST3).empty());
}

TEST(PluginState, DamagedStatesGiveResultsOrNothing) {
    Reset reset;
    zud::PluginTables& t = reset.t;
    // Insert blocks whose states carry every tag with lengths cut, over-long or random.
    const char* const tags[] = {"FFBS", "VC2!", "/*@Meta", "{\n\tindex = ", "\x8d\x98\x85", "\x78\x9c", "hsin", "22 serialization::archive",
                                "HXMC", "<?xml", "XPst", "l_", "d_", "elck", "6SMC", "RHCP", "juce", "FFEx", "FFPr"};
    // A fixed seed and plain unsigned arithmetic, so a failing round comes out the same on every
    // run.
    std::uint32_t x = 12345;
    auto next = [&] { return x = x * 1103515245u + 12345u; };
    PluginRow head_row = VST3;
    // Shorter than either size word of the head, which covers the case where they are not written.
    head_row.state_head = "hh";
    head_row.head_form = true;
    std::set<int> kinds;
    for (int round = 0; round < 300; ++round) {
        Bytes state;
        const int parts = 1 + static_cast<int>(next() % 6);
        for (int k = 0; k < parts; ++k) {
            state += tags[next() % std::size(tags)];
            const int n = static_cast<int>(next() % 24);
            for (int b = 0; b < n; ++b) state += static_cast<char>(next() >> 24);
            // Half of the parts end in a small number up to 299, which a parser may take for a
            // length that reaches past the data.
            if (next() % 2) state += le(next() % 300);
        }
        Bytes body(16, '\0');
        body.replace(4, 4, le(0x10000));
        // The length word counts the two type bytes, the body, the ten bytes of signature, N and
        // zero, and the state.
        const Bytes data = Bytes("\x5a\x01\x00", 3) + le(static_cast<std::uint32_t>(body.size() + 2 + 10 + state.size())) +
                           Bytes("\x38\x10", 2) + body + (next() % 2 ? "Lin66SAX" : "FabFFC2p") + "N" + Bytes(1, '\0') + state;
        std::vector<InsertRecord> inserts;
        ASSERT_NO_THROW(zud::find_inserts(data, inserts)) << round;
        // Exactly one insert must be found, since the next line reads the first without another
        // check.
        ASSERT_EQ(inserts.size(), 1u) << round;
        kinds.insert(inserts[0].kind);
        for (const InsertRecord& i : inserts)
            for (const PluginRow* row : {&VST3, &VST2, &CLAP, static_cast<const PluginRow*>(&head_row)}) {
                EXPECT_NO_THROW(zud::convert_plugin_state(t, i, *row, data, true, true)) << round;
                EXPECT_NO_THROW(zud::list_from_chunk(i, *row, data)) << round;
            }
    }
    // Guards the test itself: if the random states fell into only a few kinds, most branches would
    // go untried without a failure.
    EXPECT_GE(kinds.size(), 8u);
}
