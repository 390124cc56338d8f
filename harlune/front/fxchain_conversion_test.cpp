// Effect chains of whole conversions: the identity rules choose the build with its state, and
// learned rows serve the next conversion.
#include "harlune/rpp/rpp_fxchain.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/bytes.hpp"
#include "common/files.hpp"
#include "harlune/plugins/plugin_state.hpp"
#include "harlune/stages/conversion.hpp"
#include "harlune/testing/testsessions.hpp"
#include "harlune/front/convert.hpp"
#include "harlune/stages/counts.hpp"
#include "harlune/plugins/learn.hpp"
#include "harlune/plugins/plugin_identity.hpp"
#include "harlune/testing/testsessions_clips.hpp"
#include "harlune/testing/testsessions_mixer.hpp"
#include "harlune/testing/testsessions_stock.hpp"

using namespace zud;

namespace {

// The 32 hex digits that the learning test puts between the braces of its VST3 ident.
const std::string CLASS = "0123456789ABCDEF0123456789ABCDEF";

std::string le(std::uint32_t v) {
    std::string b;
    common::put_le32(b, v);
    return b;
}

}  // namespace


namespace {

using testsessions::Bytes;
using testsessions::le32b;

// convert_session in a conversion that prints nowhere.
int convert_quietly(const Options* options, ConversionResult* result, duzeza::Progress* progress) {
    Conversion s;
    s.console.sink = &null_sink();
    return convert_session(s, options, result, progress);
}

// An insert block (0x1038): channels at +9, a data length past the block (the data runs to
// its end), the signature at +25, the name at +33, then the state; then the active byte.
Bytes insert_block(const std::string& sig, const std::string& name, const Bytes& state) {
    // body starts at +9 of the block, so body[0] is the channel count and body[4] is +13, the data
    // length. After these 16 bytes the signature falls at +25. It must have exactly 8 characters,
    // or the name would not start at +33.
    Bytes body(16, '\0');
    body[0] = 1;
    // 0x10000 is 65536, far more than these small blocks hold, which makes the reader stop at the
    // end of the block instead.
    body.replace(4, 4, le32b(0x10000));
    body += sig + name + Bytes(1, '\0') + state;
    return testsessions::blk(0x1038, body, 1) + Bytes(1, '\x01');
}

// The document is 32 bytes long: 4 for the first mark, two 4-byte numbers, 8 filler bytes, 4 for
// the second mark and 8 zero bytes.
const std::string PROQ_DOC = "FFBS" + le(1) + le(2) + std::string(8, '\x11') + "FFEx" + std::string(8, '\0');
const std::string XML_STATE = "<?xml version=\"1.0\"?><Zed gain=\"3\"/>";

// One mono track "Vox" with one clip, a FabFilter Pro-Q 3 insert, a plug-in nobody knows,
// one of Avid's, and "ZzzzQqqq" with an XML state.
Bytes plugin_session() {
    // The order of the inserts matters: the tests look up outcomes by index, 0 for Pro-Q 3 up to 3
    // for Zed.
    return testsessions::stock_session(insert_block("FabFFQ3p", "Pro-Q 3", PROQ_DOC) +
                                       insert_block("MakrNone", "Mystery", "") +
                                       insert_block("DigiXyzw", "Avid thing", "") +
                                       insert_block("ZzzzQqqq", "Zed", XML_STATE));
}

// One helper makes the id for both the cache text and the expected idents, so the two cannot drift
// apart. The code passed in is the last four characters of the signature FabFFQ3p.
std::string code_hex(const char* c) { return vst3_compat_id(c, "Pro-Q 3"); }

// Offers the same plug-in as a VST2 and a VST3 build. Both entries share one number, and the id in
// braces appears on the .vst3 entry alone. Zed is in neither cache, so it has no build until a row
// is learned.
const std::string VST_CACHE = "[vstcache]\n"
                              "Pro-Q_3.dll=00A1,1179726704,Pro-Q 3 (FabFilter)\n"
                              "Pro-Q_3.vst3=00A1,1179726704{" +
                              code_hex("FQ3p") + "},Pro-Q 3 (FabFilter)\n";
const std::string CLAP_CACHE = "[FabFilter Pro-Q 3.clap]\n_=00A1\ncom.fabfilter.Pro-Q.3=0|Pro-Q 3 (FabFilter)\n";

// Holds what the tests look at after the Conversion itself has gone out of scope.
struct Converted {
    std::string project;
    std::vector<PluginOutcome> outcomes;
    unsigned written = 0;
    std::string console;
    std::string summary;
};

// Needs S.zud in dir beforehand. The paths and the overwrite flag are set here over whatever the
// caller passed, so a test chooses just its preferences. Each call replaces S.rpp, which is why
// the project text is read back before returning.
Converted convert(const testsessions::TempDir& dir, Options o) {
    o.session = dir.file("S.zud");
    o.output = dir.file("S.rpp");
    o.overwrite = true;
    o.program_path = dir.file("bin/harlune");
    ConversionResult r;
    Conversion s;
    s.console.sink = &null_sink();
    // A failed expectation does not stop the helper; the tests then go on with whatever project
    // text was read.
    EXPECT_EQ(convert_session(s, &o, &r, nullptr), CONVERTED);
    Converted c{common::read_file(o.output), s.plugin_outcomes, count_written_plugins(s), r.console_text, s.summary_line};
    return c;
}

// The effect block of the first slot whose line starts with head.
std::string block_of(const std::string& project, const std::string& head) {
    // Six spaces are the indent of an effect block's first line, and they keep head from matching
    // in the middle of a line.
    const std::size_t at = project.find("      " + head);
    if (at == std::string::npos) return {};
    // The 9 is the length of the closing text: a newline, six spaces, ">" and a newline. The
    // returned block therefore includes its closing line. An empty result means that head was not
    // found.
    return project.substr(at, project.find("\n      >\n", at) + 9 - at);
}

}  // namespace

TEST(FxChainConversion, BuildTheIdentityRulesChooseWithItsState) {
    testsessions::TempDir dir;
    std::filesystem::create_directories(dir.file("bin"));
    dir.write("S.zud", plugin_session());
    dir.write("reaper-vstplugins64.ini", VST_CACHE);
    dir.write("reaper-clap-linux-x86_64.ini", CLAP_CACHE);
    // Describes the document as the insert holds it, from offset 0 to its full length, so the
    // expected state can be computed below without reading the session.
    InsertRecord proq;
    proq.sig = "FabFFQ3p";
    proq.kind = 1;
    proq.doc_offset = 0;
    proq.doc_length = static_cast<std::uint32_t>(PROQ_DOC.size());
    proq.data_end = PROQ_DOC.size();
    struct Case {
        const char* what;
        bool prefer_vst3, prefer_clap;
        std::string head;
        PluginRow row;
    };
    // The ident form tells the builds apart: braces around the id for VST3, angle brackets for
    // VST2 and a dotted name for CLAP.
    PluginRow vst3, vst2, clap;
    vst3.ident = "1179726704{" + code_hex("FQ3p") + "}";
    vst2.ident = "1179726704<" + code_hex("FQ3p") + ">";
    clap.ident = "com.fabfilter.Pro-Q.3";
    clap.target = "CLAP: Pro-Q 3 (FabFilter)";
    const Case cases[] = {
        {"VST3 by default", true, false, "<VST \"VST3: Pro-Q 3 (FabFilter)\" \"Pro-Q 3.vst3\" 0 \"\" " + vst3.ident + " \"\"\n",
         vst3},
        {"VST2 with --prefer-vst2", false, false, "<VST \"VST: Pro-Q 3 (FabFilter)\" \"Pro-Q 3.dll\" 0 \"\" " + vst2.ident + " \"\"\n",
         vst2},
        {"CLAP with --prefer-clap", true, true, "<CLAP \"CLAP: Pro-Q 3 (FabFilter)\" com.fabfilter.Pro-Q.3 \"\"\n", clap},
    };
    for (const Case& c : cases) {
        Options o;
        o.prefer_vst3 = c.prefer_vst3;
        o.prefer_clap = c.prefer_clap;
        const Converted out = convert(dir, o);
        // Each head ends with a newline, so the whole first line has to match, ident included, and
        // not just its start.
        const std::string block = block_of(out.project, c.head);
        ASSERT_FALSE(block.empty()) << c.what << "\n" << out.project;
        PluginTables tables;
        // The expected state comes from convert_plugin_state itself. This test therefore shows
        // that the chosen build's state reaches the project, not that the state's own bytes are
        // right.
        const std::string want = convert_plugin_state(tables, proq, c.row, PROQ_DOC, false, false);
        EXPECT_NE(block.find(base64_encode(want)), std::string::npos) << c.what << "\n" << block;
        EXPECT_NE(out.console.find("    FabFFQ3p -> "), std::string::npos) << c.what;
        // The unknown signature and Avid's are placeholders; the XML state has no build here.
        EXPECT_NE(out.project.find("<VST \"VST3: MakrNone\""), std::string::npos) << c.what;
        EXPECT_NE(out.project.find("<VST \"VST3: DigiXyzw\""), std::string::npos) << c.what;
        ASSERT_EQ(out.outcomes.size(), 4u) << c.what;
        EXPECT_EQ(out.outcomes[0].code, OutcomeCode::settings) << c.what;
        // CLAP is tested first because that case also has prefer_vst3 set; the other way round it
        // would expect "vst3".
        EXPECT_EQ(out.outcomes[0].family, std::string(c.head.starts_with("<CLAP") ? "clap" : c.prefer_vst3 ? "vst3" : "vst2"));
        EXPECT_EQ(out.outcomes[1].code, OutcomeCode::not_recognized);
        EXPECT_EQ(out.outcomes[2].code, OutcomeCode::aax_only);
        EXPECT_EQ(out.outcomes[3].code, OutcomeCode::not_recognized);
        // Of the four inserts just Pro-Q 3 counts as written. The two placeholders checked above
        // appear in the project but not in this count.
        EXPECT_EQ(out.written, 1u);
        EXPECT_NE(out.summary.find(" fx=4 written=1 "), std::string::npos) << out.summary;
        EXPECT_NE(out.console.find("    1 cannot transfer - AAX only, no VST/VST3 version exists:\n"), std::string::npos) << out.console;
    }
}

TEST(FxChainConversion, LearnedRowsServeTheNextConversion) {
    testsessions::TempDir dir;
    std::filesystem::create_directories(dir.file("bin"));
    dir.write("S.zud", plugin_session());
    // A chain export of the one plug-in: its <VST line, the pin header and the state.
    std::string head = le(4321) + "\xEE\x5E\xED\xFE" + le(2);
    // Two channel masks follow each count of 2, once before and once after the second count. The
    // count and the number of turns have to stay equal.
    for (int k = 0; k < 2; ++k) put_channel_mask(head, k);
    head += le(2);
    for (int k = 0; k < 2; ++k) put_channel_mask(head, k);
    // The 8 is the length of "abcdefgh", the state encoded on its own line of the chain. The 4321
    // that opens the header is likewise the number in the ident of the VST line.
    head += le(8) + le(1) + le(0);
    const std::string chain = dir.write("zed.RfxChain", "<VST \"VST3: Zed (Zmaker)\" Zed.vst3 0 \"\" 4321{" + CLASS + "} \"\"\n  " +
                                                        base64_encode(head) + "\n  " + base64_encode("abcdefgh") + "\n>\n");
    // Shows that Zed is unknown at first, so the later result can come from nothing but the
    // learned row.
    Converted before = convert(dir, Options{});
    EXPECT_EQ(before.outcomes.at(3).code, OutcomeCode::not_recognized);
    // The program path is the one convert sets, so the learned rows are written where the second
    // conversion looks for them.
    ASSERT_EQ(learn_plugin(Console{&null_sink()}, chain, "ZzzzQqqq", dir.file("bin/harlune")), 0);
    Converted after = convert(dir, Options{});
    EXPECT_NE(after.console.find("  1 plug-in(s) learned from harlune-plugins.txt\n"), std::string::npos) << after.console;
    const std::string block = block_of(after.project, "<VST \"VST3: Zed (Zmaker)\" \"Zed.vst3\" 0 \"\" 4321{" + CLASS + "} \"\"\n");
    ASSERT_FALSE(block.empty()) << after.project;
    // The state must be the one from the session's insert. The "abcdefgh" in the learned chain
    // served as an example and must not stand in for it.
    EXPECT_NE(block.find(base64_encode(XML_STATE)), std::string::npos) << block;
    EXPECT_EQ(after.outcomes.at(3).code, OutcomeCode::settings);
    EXPECT_EQ(after.outcomes.at(3).name, "VST3: Zed (Zmaker)");
}

