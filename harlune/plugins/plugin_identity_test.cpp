// The identity rules, the identity pass with its console lines, the CLAP preference and the
// plug-ins named from their codes.
#include "harlune/plugins/plugin_identity.hpp"

#include <gtest/gtest.h>

#include "harlune/session/console.hpp"

namespace {

using zud::CacheEntry;
using zud::InsertRecord;

// Holds the tables for one test case. The passes write their results into these tables (rows,
// kept_on_vst3, kontakt_moved), so a loop that runs a pass builds a new Fresh each time round;
// otherwise one case's rows would still be there for the next. The default constructor leaves
// t.builtin as PluginTables sets it up.
struct Fresh {
    zud::PluginTables t;
    Fresh() = default;
    // Tables whose built-in rows are the test's own.
    explicit Fresh(std::vector<zud::PluginRow> builtin) { t.builtin = std::move(builtin); }
};

// Leaves class_id unset and both format flags as CacheEntry has them. The short name is derived
// from the display name, as the name rules and restored file names depend on the two agreeing.
CacheEntry vst2(const std::string& file, std::uint32_t id, const std::string& display) {
    CacheEntry e;
    e.file = file;
    e.vst2_id = id;
    e.display = display;
    e.short_name = zud::short_name(display);
    return e;
}
// Takes the raw bytes of the class id, 16 of them for a valid one, and stores them as 32
// hexadecimal digits. The VST2 id 99 is filler: it is far below any code made of four printable
// characters, so these entries cannot match through it by accident.
CacheEntry vst3(const std::string& file, const std::string& class_bytes, const std::string& display) {
    CacheEntry e = vst2(file, 99, display);
    e.is_vst3 = true;
    e.class_id = zud::hex_upper(class_bytes);
    return e;
}
// The clap_id given here is what a row carries as its ident once the plug-in has moved to this
// build.
CacheEntry clap(const std::string& file, const std::string& id, const std::string& display) {
    CacheEntry e;
    e.file = file;
    e.is_clap = true;
    e.clap_id = id;
    e.display = display;
    e.short_name = zud::short_name(display);
    return e;
}
// Packs four characters with the first in the highest byte: "Prod" becomes 0x50726F64. It reads
// exactly c[0] to c[3], so the string needs four ASCII characters; a negative char would spread
// its sign over the higher bytes.
std::uint32_t code(const char* c) {
    return (static_cast<std::uint32_t>(c[0]) << 24) | (static_cast<std::uint32_t>(c[1]) << 16) | (static_cast<std::uint32_t>(c[2]) << 8) |
           static_cast<std::uint32_t>(c[3]);
}

// Kind 1 is the default because a VST2 build can take it; tests that need a plug-in to stay on
// VST3 pass another kind. Offsets into the session are left for the test to set.
InsertRecord insert_of(const std::string& sig, int kind = 1) {
    InsertRecord i;
    i.sig = sig;
    i.kind = kind;
    return i;
}

// Runs f with a console of its own; what f prints through it.
template <class F>
std::string console_of(F&& f) {
    // Declared before the console, which keeps a pointer to it, so the text outlives every print
    // made by f.
    std::string text;
    const zud::Console console{&zud::null_sink(), &text};
    f(console);
    return text;
}

}  // namespace

TEST(IdentityRules, WhichBuildMatches) {
    Fresh fresh;
    zud::PluginTables& t = fresh.t;
    // Nine characters fill a class id up to its 16 bytes: "VST" is 3, the plug-in code 4, the tail
    // 9.
    const std::string tail = "xxxxxxxxx";
    struct Case {
        const char* what;
        std::vector<CacheEntry> cache;
        std::string key, product;
        bool prefer_vst3;
        int index;
        std::string label;
    };
    // A key is a four-character maker code followed by a four-character product code, so MakrProd
    // looks for Prod. Several cases list the losing build first, so that preference and not cache
    // order decides: the compatible VST3 at index 1 beats the VST2 at index 0 until prefer_vst3 is
    // false. In the "too short" case "proeq" does contain "eq", but that is too little for a
    // partial match.
    const Case cases[] = {
        {"iZotope code", {vst3("o.vst3", "VSTZnab" + tail, "Ozone")}, "iZtpZab0", "", true, 0, "iZotope code rule"},
        {"iZotope code, VST2", {vst2("o.dll", code("Znab"), "Ozone")}, "iZtpZab0", "", true, 0, "iZotope code rule (VST2)"},
        {"compatible VST3 first", {vst2("c.dll", code("Prod"), "C"), vst3("c.vst3", "VSTProd" + tail, "C")}, "MakrProd", "", true, 1,
         "VST3 compat id (--prefer-vst3)"},
        {"VST2 under --prefer-vst2", {vst2("c.dll", code("Prod"), "C"), vst3("c.vst3", "VSTProd" + tail, "C")}, "MakrProd", "", false, 0,
         "VST2 id"},
        {"VST3 by the VST2 build's stem", {vst2("Comp X.dll", code("Prod"), "C"), vst3("Comp_X.vst3", "other-class-id!!", "C")}, "MakrProd",
         "", true, 1, "VST3 by filename stem (--prefer-vst3)"},
        {"stems differ", {vst2("Comp.dll", code("Prod"), "C"), vst3("Other.vst3", "other-class-id!!", "C")}, "MakrProd", "", true, 0,
         "VST2 id"},
        {"CLAP never by VST2 id", {clap("c.clap", "com.c", "C")}, "MakrProd", "", true, -1, ""},
        {"class id ends in the code", {vst3("c.vst3", "abcdefghijklProd", "C")}, "MakrProd", "", true, 0, "VST3 class id ends in the AAX code"},
        {"class id holds both codes", {vst3("c.vst3", "abMakrcdProdefgh", "C")}, "MakrProd", "", true, 0, "VST3 class id holds both AAX codes"},
        {"name", {vst3("q.vst3", "no codes in here", "Pro-Q 3 (FabFilter)")}, "FabFPQ3 ", "Pro-Q 3", true, 0, "name"},
        {"partial name", {vst3("q.vst3", "no codes in here", "Pro-Q 3 (FabFilter)")}, "FabFPQ3 ", "Pro-Q", true, 0, "name (partial)"},
        {"too short to match partially", {vst3("q.vst3", "no codes in here", "EQ (X)")}, "FabFPQ3 ", "Pro-EQ", true, -1, ""},
        {"no product name", {vst3("q.vst3", "no codes in here", "Pro-Q 3 (FabFilter)")}, "FabFPQ3 ", "", true, -1, ""},
        {"a name of no letters", {vst3("q.vst3", "no codes in here", "Pro-Q 3 (FabFilter)")}, "FabFPQ3 ", "--", true, -1, ""},
    };
    for (const Case& c : cases) {
        t.cache = c.cache;
        t.prefer_vst3 = c.prefer_vst3;
        // A new label for each case keeps the rule name of an earlier match from showing up where
        // no match is expected.
        std::string label;
        EXPECT_EQ(zud::match_cache_entry(t, c.key, c.product, label), c.index) << c.what;
        EXPECT_EQ(label, c.label) << c.what;
    }
    // A class id of 31 or 33 digits takes part in no class-id rule.
    for (std::size_t n : {31u, 33u}) {
        CacheEntry e = vst3("c.vst3", "VSTProd" + tail, "C");
        // The appended "0" gives 33 digits; cutting to 31 drops the last real digit instead. Both
        // still begin with the digits of "VSTProd", so the length alone is what rules them out.
        e.class_id = (e.class_id + "0").substr(0, n);
        t.cache = {e};
        std::string label;
        EXPECT_EQ(zud::match_cache_entry(t, "MakrProd", "", label), -1) << n;
    }
}

TEST(IdentityRules, TextFunctions) {
    EXPECT_EQ(zud::normalize_name("Pro-Q 3 (FabFilter)"), "proq3fabfilter");
    EXPECT_EQ(zud::vendor_of("Pro-Q 3 (Fab Filter)"), "fabfilter");
    // The last "(" comes after the last ")", so the two do not enclose anything.
    EXPECT_EQ(zud::vendor_of("a) b (c"), "");
    // Only the last dot ends the stem, so ".v1" stays as part of the name, and the underscore is
    // dropped by normalising.
    EXPECT_EQ(zud::file_stem_key("/x/y/Comp_X.v1.vst3"), "compxv1");
    EXPECT_EQ(zud::restore_file_name("Pro-Q_3.vst3", "Pro-Q 3"), "Pro-Q 3.vst3");
    // The short name is longer than the stem "Pro_Q", so the characters cannot be paired one to
    // one and the file name is returned unchanged.
    EXPECT_EQ(zud::restore_file_name("Pro_Q.vst3", "Pro Q 3"), "Pro_Q.vst3");
    // Only the first four characters count, and the space in "BFD " is one of them.
    EXPECT_TRUE(zud::is_avid_maker("BFD Drums"));
    EXPECT_FALSE(zud::is_avid_maker("Dig"));
}

TEST(IdentityPass, OneLinePerPluginAndMarkerOnlyBuilds) {
    Fresh fresh;
    zud::PluginTables& t = fresh.t;
    // Built with vst2() and then flagged as VST3, so it has a VST2 id but no class id. It can
    // match FabFFQ3p by the id FQ3p, yet its class id remains unknown, which is what puts the key
    // among the marker-only ones.
    CacheEntry marker = vst2("Pro-Q_3.vst3", code("FQ3p"), "Pro-Q 3 (FabFilter)");
    marker.is_vst3 = true;
    t.cache = {marker};
    std::vector<InsertRecord> inserts = {insert_of("FabFFQ3p"), insert_of("FabFFQ3p")};
    // Only the second insert has a key path. The row is shared by every insert of the key, so one
    // wired key input is enough to raise its inputs to 4.
    inserts[1].key_path = 3;
    const std::string out = console_of([&](const zud::Console& console) { zud::resolve_plugins(console, t, inserts, {}); });
    std::string ident, name;
    zud::describe_cache_entry(marker, ident, name);
    // The name is padded to 46 columns before the label. The subtraction is unsigned, so a name
    // longer than 46 characters would wrap round to a huge count. Two inserts of one key still
    // give a single line.
    EXPECT_EQ(out, "    FabFFQ3p -> " + name + std::string(46 - name.size(), ' ') + " [VST2 id, VST3 class id unknown - marker only]\n");
    const zud::PluginRow* row = zud::find_plugin_row(t, "FabFFQ3p");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->ident, ident);
    EXPECT_EQ(row->file, "Pro-Q 3.vst3");
    EXPECT_EQ(row->inputs, 4u);  // one insert's key input is wired
    EXPECT_EQ(row->header_word, 65535u);
    EXPECT_EQ(row->preset, "Default Setting");
    EXPECT_TRUE(t.marker_only_keys.count("FabFFQ3p"));
}

TEST(IdentityPass, FabFilterUnderPreferVst2) {
    const std::string tail = "xxxxxxxxx";
    // Only the first insert changes kind; the second is always 1. With kind 5 a single state the
    // VST2 build cannot take holds the whole key on VST3, because both inserts share one row.
    for (const int kind : {5, 1}) {
        Fresh fresh;
        zud::PluginTables& t = fresh.t;
        t.prefer_vst3 = false;
        t.cache = {vst2("Pro-C 2.dll", code("FC2p"), "Pro-C 2 (FabFilter)"), vst3("Pro-C 2.vst3", "VSTFC2p" + tail, "Pro-C 2 (FabFilter)")};
        const std::vector<InsertRecord> inserts = {insert_of("FabFFC2p", kind), insert_of("FabFFC2p", 1)};
        const std::string out = console_of([&](const zud::Console& console) { zud::resolve_plugins(console, t, inserts, {}); });
        const zud::PluginRow* row = zud::find_plugin_row(t, "FabFFC2p");
        ASSERT_TRUE(row);
        if (kind == 5) {
            EXPECT_NE(out.find("[kept on VST3: its VST2 build cannot take these settings]"), std::string::npos) << out;
            EXPECT_TRUE(row->target.starts_with("VST3: "));
            ASSERT_TRUE(t.kept_on_vst3.count("FabFFC2p"));
            // The count is 2, the number of inserts of the key, and not the number of inserts
            // whose state was unsuitable.
            EXPECT_EQ(t.kept_on_vst3["FabFFC2p"], (std::pair<std::string, int>{"FabFilter Pro-C 2", 2}));
        } else {
            EXPECT_NE(out.find("[VST2 id]"), std::string::npos) << out;
            EXPECT_TRUE(row->target.starts_with("VST: "));
        }
        // The switch must come out as it went in, even after a run that settled a plug-in on VST3,
        // since it applies to the other plug-ins too.
        EXPECT_FALSE(t.prefer_vst3);
    }
}

TEST(IdentityPass, TheNameProToolsStores) {
    Fresh fresh;
    zud::PluginTables& t = fresh.t;
    const std::map<std::string, std::string> types = {{"MakrProd", "Big Verb"}, {"DigiVerb", "Big Verb"}, {"TwoaMake", "Twin"}};
    // "no codes in here" is exactly 16 bytes, so it makes a valid class id that holds neither code
    // of the key. That leaves the stored name as the only way to a match. The CLAP entry is listed
    // first to show that order does not decide.
    t.cache = {clap("bv.clap", "com.m.bv", "Big Verb (Maker)"), vst3("bv.vst3", "no codes in here", "Big Verb (Maker)"),
               vst2("t1.dll", 5, "Twin (One)"), vst2("t2.dll", 6, "Twin (Two)")};
    const std::vector<InsertRecord> inserts = {insert_of("MakrProd"), insert_of("DigiVerb"), insert_of("TwoaMake")};
    const std::string out = console_of([&](const zud::Console& console) { zud::resolve_plugins(console, t, inserts, types); });
    const zud::PluginRow* row = zud::find_plugin_row(t, "MakrProd");
    ASSERT_TRUE(row);
    // The VST3 build wins over the CLAP one; Avid's maker code and two makers give no match.
    EXPECT_EQ(row->target, "VST3: Big Verb (Maker)");
    EXPECT_NE(out.find("[the name Pro Tools stores]"), std::string::npos) << out;
    EXPECT_FALSE(zud::find_plugin_row(t, "TwoaMake"));
    const zud::PluginRow* avid = zud::find_plugin_row(t, "DigiVerb");
    // The pass may leave no row at all or a row without an ident; either means that the plug-in
    // has no identity.
    EXPECT_TRUE(!avid || avid->ident.empty());
}

TEST(IdentityPass, ClapPreference) {
    Fresh fresh;
    zud::PluginTables& t = fresh.t;
    t.prefer_clap = true;
    t.cache = {vst3("Diva.vst3", "VSTDiVa" + std::string(9, 'x'), "Diva (u-he)"), clap("Diva.clap", "com.u-he.Diva", "Diva (u-he)")};
    const std::string state(40, 's');
    // The state lies at bytes 48 to 87: doc_offset 48 plus doc_length 40 gives 88, the session
    // size used as data_end. The three must agree with this string.
    const std::string session = std::string(48, '\0') + state;
    // The kinds decide the outcome: 13 can be carried to the CLAP build, 3 is the XML state that
    // cannot.
    std::vector<InsertRecord> inserts = {insert_of("UHfXDiVa", 13), insert_of("UHfXDiV2", 3)};
    inserts[0].doc_offset = 48;
    inserts[0].doc_length = 40;
    inserts[0].data_end = session.size();
    t.cache.push_back(vst3("Diva2.vst3", "VSTDiV2" + std::string(9, 'x'), "Diva Two (u-he)"));
    t.cache.push_back(clap("Diva2.clap", "com.u-he.Diva2", "Diva Two (u-he)"));
    // The order matters: resolve_plugins first gives each key its VST3 row, and prefer_clap then
    // moves or keeps those rows.
    const std::string out = console_of([&](const zud::Console& console) {
        zud::resolve_plugins(console, t, inserts, {});
        zud::prefer_clap(console, t, inserts, session);
    });
    const zud::PluginRow* row = zud::find_plugin_row(t, "UHfXDiVa");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->target, "CLAP: Diva (u-he)");
    EXPECT_EQ(row->ident, "com.u-he.Diva");
    EXPECT_NE(out.find("    UHfXDiVa -> CLAP: Diva (u-he)"), std::string::npos) << out;
    // An XML state cannot go to a CLAP build: it stays on VST3.
    EXPECT_NE(out.find("    UHfXDiV2 stays on VST3: Diva Two (u-he): its settings cannot be carried to the CLAP build yet\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(t.clap_written, 1u);
    // A kept plug-in is listed by its short name, without the maker.
    EXPECT_EQ(t.clap_kept, std::vector<std::string>{"Diva Two"});
}

TEST(IdentityPass, JucePluginsNamedFromTheirCodes) {
    Fresh fresh;
    zud::PluginTables& t = fresh.t;
    // Each state 36 bytes after "juce" unless unmarked.
    auto juce = [](const std::string& sig, bool marked, std::string& session) {
        InsertRecord i = insert_of(sig, 2);
        // Taken before the block is appended, so that it points at the block's first byte;
        // data_end is taken after. Each block is 4 + 32 + 20 = 56 bytes, so the second starts at
        // 56 and its state at 92.
        i.block_start = session.size();
        session += (marked ? "juce" : "none") + std::string(32, '\0') + std::string(20, 's');
        i.doc_offset = i.block_start + 36;
        i.doc_length = 20;
        i.data_end = session.size();
        return i;
    };
    std::string session;
    // A braced list is evaluated from left to right, so the blocks are appended in the order of
    // the inserts. HalfMark has one marked and one unmarked state: one unmarked insert is enough
    // to leave the key without a row.
    std::vector<InsertRecord> inserts = {juce("Xmkrrd2E", true, session), juce("TOGUBVer", true, session), juce("AntrWarm", true, session),
                                         juce("HalfMark", true, session), juce("HalfMark", false, session)};
    const std::map<std::string, std::string> types = {{"TOGUBVer", "ElevenChars"}};
    // The cache is empty here, so the rows can come only from the codes, the stored names and the
    // measured ids.
    const std::string out = console_of([&](const zud::Console& console) { zud::resolve_by_codes(console, t, inserts, session, types); });
    struct Case {
        const char* key;
        std::string ident;
        const char* label;
    };
    // In the VST2 form the 16 bytes are "VST", the product code BVer and the first nine letters of
    // the lower-cased name: ElevenChars gives "elevencha". The JUCE form puts eight rewritten code
    // bytes after a fixed eight-byte start.
    const Case cases[] = {
        {"Xmkrrd2E", "0{ABCDEF019182FAEB" + zud::hex_upper("Xmkrfr2e") + "}", "JUCE id form"},
        {"TOGUBVer", "0{" + zud::hex_upper("VSTBVerelevencha") + "}", "VST2 id form"},
        {"AntrWarm", "0{565354416E545541564F58205741524D}", "measured"},
    };
    for (const Case& c : cases) {
        const zud::PluginRow* row = zud::find_plugin_row(t, c.key);
        ASSERT_TRUE(row) << c.key;
        EXPECT_EQ(row->ident, c.ident) << c.key;
        EXPECT_NE(out.find(std::string("[JUCE: named from the codes Pro Tools stores, ") + c.label + "]"), std::string::npos) << c.key;
        EXPECT_EQ(row->inputs, 2u);
    }
    EXPECT_EQ(zud::find_plugin_row(t, "TOGUBVer")->target, "VST3: ElevenChars");
    // With no cache entry to take a file from, the file name is made from the name Pro Tools
    // stores.
    EXPECT_EQ(zud::find_plugin_row(t, "TOGUBVer")->file, "ElevenChars.vst3");
    EXPECT_FALSE(zud::find_plugin_row(t, "HalfMark"));
}

namespace {

// Makes a built-in row whose class id embeds the second half of the prefix, as a compatible VST3
// build does. The prefix must have eight characters, or the class id falls short of 16 bytes.
zud::PluginRow identity_row(const std::string& prefix, const std::string& product, const std::string& target) {
    zud::PluginRow r;
    r.prefix = prefix;
    r.product = product;
    r.target = target;
    r.ident = "1{" + zud::hex_upper("VST" + prefix.substr(4, 4) + "xxxxxxxxx") + "}";
    r.file = prefix + ".vst3";
    return r;
}

}  // namespace

TEST(IdentityPass, KontaktBuilds) {
    const std::vector<zud::PluginRow> builtin = {identity_row("NiInNi$D", "Kontakt", "VSTi: Kontakt (Native Instruments)")};
    CacheEntry k7 = vst3("Kontakt 7.vst3", "", "Kontakt 7 (Native Instruments) (64 out)");
    // Replaces the empty class id that vst3() made from no bytes; this one is given directly as
    // its 32 digits.
    k7.class_id = "5653544E694B376B6F6E74616B742037";
    CacheEntry k8 = vst3("Kontakt 8.vst3", "VSTKon8xxxxxxxxx", "Kontakt 8 (Native Instruments)");
    // Its VST2 id is the second half of the key NiInNi$D, which makes it the installed build of
    // the table row.
    const CacheEntry k6 = vst2("Kontakt.dll", code("Ni$D"), "Kontakt (Native Instruments)");
    struct Case {
        const char* what;
        std::vector<CacheEntry> cache;
        bool prefer_vst3;
        std::string line;  // empty: the table row stands
        std::uint32_t outputs;
        bool predicted;
    };
    // Kontakt 8 is listed before Kontakt 7, and 7 still wins, since its way of taking the settings
    // is measured and that of 8 only predicted. The 64 outputs come from "(64 out)" in the display
    // name; without it the row gets 2. An installed Kontakt 6 keeps the table row, and nothing is
    // printed.
    const Case cases[] = {
        {"Kontakt 7 installed", {k8, k7}, true, "[Kontakt 7 takes Kontakt 6's settings, measured]", 64, false},
        {"only Kontakt 8", {k8}, true, "[predicted: written the way Kontakt 7 takes them]", 2, true},
        {"Kontakt 6 and 8", {k6, k8}, true, "", 2, false},
    };
    for (const Case& c : cases) {
        Fresh fresh(builtin);
        zud::PluginTables& t = fresh.t;
        t.cache = c.cache;
        t.prefer_vst3 = c.prefer_vst3;
        const std::vector<InsertRecord> inserts = {insert_of("NiInNi$D", 12), insert_of("NiInNi$D", 12)};
        const std::string out = console_of([&](const zud::Console& console) { zud::resolve_plugins(console, t, inserts, {}); });
        const zud::PluginRow* row = zud::find_plugin_row(t, "NiInNi$D");
        ASSERT_TRUE(row) << c.what;
        if (c.line.empty()) {
            EXPECT_EQ(out, "") << c.what;
            EXPECT_EQ(row->target, "VSTi: Kontakt (Native Instruments)") << c.what;
            EXPECT_EQ(t.kontakt_moved, 0) << c.what;
            continue;
        }
        EXPECT_NE(out.find(c.line), std::string::npos) << c.what << out;
        EXPECT_EQ(row->outputs, c.outputs) << c.what;
        EXPECT_EQ(row->header_word, 65535u) << c.what;
        // Counts inserts, not keys: both inserts of the one key have moved.
        EXPECT_EQ(t.kontakt_moved, 2) << c.what;
        EXPECT_EQ(t.kontakt_predicted, c.predicted) << c.what;
    }
    // Under --prefer-vst2 a Kontakt 6 VST2 build leaves the table row, which stays on VST3:
    // the VST2 build cannot take a Kontakt state.
    Fresh fresh(builtin);
    zud::PluginTables& t = fresh.t;
    t.cache = {k6, k7};
    t.prefer_vst3 = false;
    const std::string out = console_of([&](const zud::Console& console) { zud::resolve_plugins(console, t, {insert_of("NiInNi$D", 12)}, {}); });
    EXPECT_NE(out.find("[kept on VST3: its VST2 build cannot take these settings]"), std::string::npos) << out;
    EXPECT_EQ(zud::find_plugin_row(t, "NiInNi$D")->target, "VSTi: Kontakt (Native Instruments)");
    EXPECT_EQ(t.kontakt_moved, 0);
}

TEST(IdentityPass, TableRowUnderPreferVst2) {
    const std::vector<zud::PluginRow> builtin = {identity_row("MakrProd", "Prod Name", "VST3: Prod Name (Makr)")};
    // Kind 1 fits the VST2 build, so the switch overrides the table row; kind 5 does not, so the
    // row stands and the reason is printed.
    for (const int kind : {1, 5}) {
        Fresh fresh(builtin);
        zud::PluginTables& t = fresh.t;
        t.prefer_vst3 = false;
        t.cache = {vst2("Prod_Name.dll", code("Prod"), "Prod Name (Makr)")};
        const std::vector<InsertRecord> inserts = {insert_of("MakrProd", kind)};
        const std::string out = console_of([&](const zud::Console& console) { zud::resolve_plugins(console, t, inserts, {}); });
        const zud::PluginRow* row = zud::find_plugin_row(t, "MakrProd");
        ASSERT_TRUE(row);
        if (kind == 1) {
            EXPECT_NE(out.find("[--prefer-vst2 over the table row]"), std::string::npos) << out;
            EXPECT_EQ(row->target, "VST: Prod Name (Makr)");
            // The cache's "Prod_Name.dll" gets its space back from the short name "Prod Name".
            EXPECT_EQ(row->file, "Prod Name.dll");
            // A VST2 row has header word 0, where the VST3 rows checked in the tests above have
            // 65535.
            EXPECT_EQ(row->header_word, 0u);
            EXPECT_TRUE(t.overridden_keys.count("MakrProd"));
        } else {
            EXPECT_NE(out.find("    MakrProd -> VST3: Prod Name (Makr)"), std::string::npos) << out;
            EXPECT_NE(out.find("[kept on VST3: its VST2 build cannot take these settings]"), std::string::npos) << out;
            EXPECT_EQ(row->target, "VST3: Prod Name (Makr)");
            // The name kept for the report is "Prod Name" without the maker, next to the number of
            // inserts.
            EXPECT_EQ(t.kept_on_vst3.at("MakrProd"), (std::pair<std::string, int>{"Prod Name", 1}));
        }
    }
    // Under the default switch the table row stands and nothing is printed.
    Fresh fresh(builtin);
    zud::PluginTables& t = fresh.t;
    // The same VST2 build is installed and its id fits the key, so the silence shows that the
    // switch, not a lack of builds, decides.
    t.cache = {vst2("Prod_Name.dll", code("Prod"), "Prod Name (Makr)")};
    EXPECT_EQ(console_of([&](const zud::Console& console) { zud::resolve_plugins(console, t, {insert_of("MakrProd")}, {}); }), "");
    EXPECT_EQ(zud::find_plugin_row(t, "MakrProd")->target, "VST3: Prod Name (Makr)");
}
