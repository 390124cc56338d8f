// Naming a REAPER plug-in in Pro Tools' plug-in list: names, keys, codes, the resolution
// sentences, the mono build, and the list check against teacher libraries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "common/files.hpp"
#include "common/text.hpp"
#include "sorvant/testing/ptlist_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/plugins/identity/predident.hpp"
#include "sorvant/plugins/identity/ptcache.hpp"
#include "sorvant/plugins/identity/teachlib.hpp"

namespace {

using namespace predident;
using ptlist_testing::Row;
using ptlist_testing::hex_of;

TEST(PluginNames, NormAndSplit) {
    EXPECT_EQ(norm("Pro-C 2"), "proc2");
    EXPECT_EQ(norm("FabFilter Pro-Q 3"), "fabfilterproq3");
    EXPECT_EQ(norm("A+B \xc3\x96x"), "a+bx");
    EXPECT_EQ(norm(""), "");
    // The cases fix the edges of the split: the kind prefix counts case and goes once, a bracket
    // needs a blank before it, the first closed pair wins over later ones, and an opening that
    // meets another "(" is passed over.
    struct Case {
        std::string display, name, vendor;
    } cases[] = {
        {"VST3: Pro-C 2 (FabFilter)", "Pro-C 2", "FabFilter"},
        {"VST: ReaEQ (Cockos)", "ReaEQ", "Cockos"},
        {"JS: utility/volume", "utility/volume", ""},
        {"", "", ""},
        {"VSTi: iZotope BreakTweaker (iZotope, Inc.) (14 out)", "iZotope BreakTweaker", "iZotope, Inc."},
        {"BC Triple EQ 4 (Dual)", "BC Triple EQ 4", "Dual"},
        {"vst3: A (B)", "vst3: A", "B"},
        {"VST: VST: A", "VST: A", ""},
        {"A(x) (B)", "A(x)", "B"},
        {"A (x (y)) (B)", "A (x", "y"},
        {"A (x (y))", "A (x", "y"},
        {"A ()", "A", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(split_name(c.display), std::make_pair(c.name, c.vendor)) << c.display;
}

TEST(PluginNames, WordsAndKeys) {
    // "bc" and "eq" fall to the length rule and "dual" to the generic list.
    EXPECT_EQ(words("BC Triple EQ 4 (Dual)"), (std::set<std::string>{"triple"}));
    EXPECT_EQ(name_keys("VST3: Pro-C 2 (FabFilter)"),
              (std::set<std::string>{"proc2fabfilter", "proc2", "fabfilterproc2fabfilter", "fabfilterproc2"}));
    // Three keys come from the whole text and its two cuts; the first words "spectrasonics" and
    // "18" each double the set, 3 to 6 to 12.
    EXPECT_EQ(name_keys("Omnisphere (Spectrasonics) (18 out)").size(), 12u);
    // Taking "stereo" off a name that is nothing else leaves the empty key.
    EXPECT_TRUE(name_keys("VST3: Stereo").count(""));
    EXPECT_TRUE(name_keys("Comp Mono").count("comp"));
}

TEST(PluginIndex, EntriesOfTheList) {
    // MakB's row is marked as not real-time, yet shares the name and product code of MakA's, so
    // the name index and the product index must differ.
    const auto list = ptlist_testing::list_of({{"MakA", "Same", "a001", 1, 1, "Alpha"},
                                               {"MakB", "Same", "b001", 1, 1, "Alpha", "", false},
                                               {"MakC", "Pc01", "c001", 1, 1, "\xc3\x96\xc3\x96"}});
    const Index ix = build_index(list);
    EXPECT_EQ(ix.name.at("alpha"), (std::set<Pair>{{"MakA", "Same"}}));  // real-time types only
    // The type left out of the names still counts under its product code.
    EXPECT_EQ(ix.product.at("Same").size(), 2u);
    EXPECT_EQ(ix.all.size(), 3u);
    // The name itself is not empty, so it is indexed, but nothing of it survives norm() and its
    // key is "".
    EXPECT_TRUE(ix.name.at("").count({"MakC", "Pc01"}));
    EXPECT_TRUE(build_index({}).all.empty());
}


// The sixteen hex digits of the eight leading bytes that by_codes() compares.
const std::string JUCE_HEAD = "ABCDEF019182FAEB";
// codes must be eight characters to fill up the 32 digits. The leading 1 becomes a code that no
// row of these tests has, so the braces decide.
std::string vst3(const std::string& head16, const std::string& codes) { return "1{" + head16 + hex_of(codes) + "}"; }
// The inverse of the decimal reading: "SoP1" becomes 1399803953. The hex part spells "VST1", which
// leaves the product code "1"; resolve_list() has none, so the answer falls through to the number.
std::string uid(const std::string& code) {
    unsigned long v = 0;
    for (unsigned char c : code) v = v * 256 + c;
    return std::to_string(v) + "<56535431>";
}

// Holds one row set per situation: a pair for JUCE codes, a product code shared by two makers, a
// name shared by two plug-ins, and plug-ins that are unique in both.
ptcache::List resolve_list() {
    return ptlist_testing::list_of({{"Jmkr", "Jprd", "jcbb", 1, 1, "Juicy"},
                                    {"Mkr1", "Prd1", "w001", 1, 1, "Widget Pro"},
                                    {"MakA", "Same", "a001", 1, 1, "Alpha"},
                                    {"MakB", "Same", "b001", 1, 1, "Beta"},
                                    {"Solo", "SoP1", "s001", 1, 1, "Lonely Comp"},
                                    {"Twn1", "One1", "t001", 1, 1, "Twin Verb"},
                                    {"Twn2", "One2", "t002", 1, 1, "Twin Verb"}});
}

TEST(PluginResolve, EverySentence) {
    const ptcache::List list = resolve_list();
    const Index ix = build_index(list);
    const std::string juce = vst3(JUCE_HEAD, "JmkrJprd");
    // Sentences are compared whole, so a change of wording in resolve() must be made here too. The
    // first case has a name that finds Mkr1Prd1 and still yields Jmkr, since JUCE codes overrule
    // the name.
    struct Case {
        std::string display, ident;
        std::optional<std::string> maker;
        std::string how;
    } cases[] = {
        {"VST3: Widget Pro (Mkr)", juce, "Jmkr", "by its JUCE codes"},
        // The same tail after other bytes is no JUCE GUID, and so names nothing.
        {"VST3: Other (X)", vst3("0011223344556677", "JmkrJprd"), std::nullopt,
         "no plug-in of Pro Tools' list has its name or its identity's codes"},
        {"VST: Lonely Comp (Solo)", uid("SoP1"), "Solo", "by its identity's codes and its name"},
        {"VST: Lonely Thing (X)", uid("SoP1"), "Solo", "by its identity's codes"},
        {"VST: Zz (X)", uid("SoP1"), std::nullopt, "its identity's product code is Pro Tools' SoloSoP1, whose name shares no word with it"},
        {"VST: Widget Pro (Mkr)", uid("SoP1"), std::nullopt, "its identity's codes name Pro Tools' SoloSoP1, its name Mkr1Prd1"},
        {"VST: Twin Verb", uid("SoP1"), std::nullopt, "its identity's codes name Pro Tools' SoloSoP1, its name Twn1One1, Twn2One2"},
        {"VST: Twin Verb", "", std::nullopt, "2 plug-ins of Pro Tools' list have its name"},
        {"VST3: Widget Pro (Maker)", "", "Mkr1", "by its name"},
        // Two makers of one product code: the code answers nothing, the name decides.
        {"VST: Beta (B)", uid("Same"), "MakB", "by its name"},
        {"VST: Lonely Comp", "5<565354536F5031>", "Solo", "by its identity's codes and its name"},
        {"VST3: Lonely Comp", "1{565354536F5031000000000000000000}", "Solo", "by its identity's codes and its name"},
        {"", "", std::nullopt, "no plug-in of Pro Tools' list has its name or its identity's codes"},
    };
    for (const auto& c : cases) {
        const Resolution r = resolve(c.display, c.ident, ix, list);
        EXPECT_EQ(r.maker, c.maker) << c.display << " " << c.ident;
        EXPECT_EQ(r.how, c.how) << c.display << " " << c.ident;
    }
}

// Space (32) and "~" (126) are the outermost bytes allowed in JUCE codes, and the pair uses both.
TEST(PluginResolve, PrintableBoundsOfJuceCodes) {
    const auto list = ptlist_testing::list_of({{" ~ab", "cd~ ", "jcbb", 1, 1, "Edge"}});
    const Index ix = build_index(list);
    // An empty display name finds nothing here, so the answer rests on the codes alone.
    EXPECT_EQ(resolve("", vst3(JUCE_HEAD, " ~abcd~ "), ix, list).how, "by its JUCE codes");
    // Byte 127 is one past the range; the eight leading bytes match, but the candidate is dropped.
    EXPECT_FALSE(by_codes(vst3(JUCE_HEAD, std::string(" ~abcd~") + '\x7f'), ix));
    // 2^32 is the first number too large for a code, and one hex byte is too short to begin with
    // "VST".
    EXPECT_FALSE(by_codes("4294967296<00>", ix));
    EXPECT_FALSE(by_codes("12<ABC>", ix));  // odd hex run: no whole bytes
}

TEST(PluginResolve, NameOnlyRules) {
    const ptcache::List list = resolve_list();
    const Index ix = build_index(list);
    ::setenv("SORVANT_IDCODES", "0", 1);
    // The first identity wins in EverySentence but is a contradiction here, because the name
    // leads. "Comp (Lonely)" is found through the vendor word set in front, "lonely" + "comp".
    struct Case {
        std::string display, ident;
        std::optional<std::string> maker;
        std::string how;
    } cases[] = {
        {"VST3: Widget Pro (Mkr)", vst3(JUCE_HEAD, "JmkrJprd"), std::nullopt, "its name is Pro Tools' Mkr1Prd1, its identity's codes JmkrJprd"},
        {"VST3: Nothing (Mkr)", vst3(JUCE_HEAD, "JmkrJprd"), std::nullopt, "no plug-in of Pro Tools' list has its name"},
        {"VST: Lonely Comp Mono (Solo)", uid("SoP1"), "Solo", "by its name and its identity's codes"},
        {"VST: Comp (Lonely)", "", "Solo", "by its name"},
        {"VST: Twin Verb", "", std::nullopt, "2 plug-ins of Pro Tools' list have its name"},
    };
    // resolve() reads the switch on each call, so it must stay set through the loop. EXPECT rather
    // than ASSERT lets a failed case still reach the unsetenv below.
    for (const auto& c : cases) {
        const Resolution r = resolve(c.display, c.ident, ix, list);
        EXPECT_EQ(r.maker, c.maker) << c.display;
        EXPECT_EQ(r.how, c.how) << c.display;
    }
    ::unsetenv("SORVANT_IDCODES");
}

TEST(MonoSibling, TheMakersMonoBuild) {
    // Only bc02 qualifies: bc03 has two outputs and bc04 another maker. The two equal bc02 rows
    // check that repeated types of one product make a single hit.
    const std::vector<Row> base = {{"bcat", "bc01", "st01", 2, 2, "Triple EQ 4"},
                                   {"bcat", "bc02", "mo01", 1, 1, "Triple EQ 4 M"},
                                   {"bcat", "bc02", "mo02", 1, 1, "Triple EQ 4 M"},
                                   {"bcat", "bc03", "x001", 1, 2, "Triple EQ 4 Mono"},
                                   {"othr", "bc04", "x002", 1, 1, "Triple EQ 4 Mono"}};
    const auto found = mono_sibling("bcat", "bc01", ptlist_testing::list_of(base));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->product, "bc02");
    EXPECT_EQ(found->name, "Triple EQ 4 M");
    EXPECT_EQ(found->first_name, "Triple EQ 4");
    // An unknown product has no names of its own to compare, so the search ends at once.
    EXPECT_FALSE(mono_sibling("bcat", "none", ptlist_testing::list_of(base)));

    // A second product with the same stem, "triple eq 4" once "(mono)" is gone, makes the choice
    // ambiguous.
    auto two = base;
    two.push_back({"bcat", "bc05", "mo03", 1, 1, "triple eq 4 (mono)"});
    EXPECT_FALSE(mono_sibling("bcat", "bc01", ptlist_testing::list_of(two)));

    // A stereo ending on the plug-in's own name, and stems compared without case.
    const auto st = ptlist_testing::list_of({{"mk01", "p001", "s001", 2, 2, "Wide Thing Stereo"},
                                             {"mk01", "p002", "m001", 1, 1, " wide thing_Mono"}});
    ASSERT_TRUE(mono_sibling("mk01", "p001", st));
    // The name comes back as the list holds it, leading blank and underscore included; only the
    // comparison trims and lowers it.
    EXPECT_EQ(mono_sibling("mk01", "p001", st)->name, " wide thing_Mono");
}

// A library loader over fixed contents, by path.
LibLoader fixed_libraries(std::map<std::string, std::vector<LibPlugin>> libs) {
    // Captured by copy, as the loader is called after the parameter is gone.
    return [libs](const std::string& path) {
        auto it = libs.find(path);
        if (it == libs.end()) throw std::runtime_error(path + " is not a teacher library (it does not begin with QRVTEACH1)");
        return it->second;
    };
}

TEST(PluginListCheck, AgainstTeacherLibraries) {
    sorvant_testing::TempDir dir;
    ptlist_testing::write_table(dir.path() + "/types.tsv",
                                {{"Mkr1", "Prd1", "Ty01", 1, 1, "Same"},
                                 {"Mkr1", "Prd1", "Ty02", 2, 2, "Wrong counts"},
                                 {"Mkr1", "Prd1", "Ty03", 2, 2, "Twice"},
                                 {"Mkr1", "Prd1", "Ty03", 2, 2, "Twice"}});
    ::setenv("SORVANT_AAXTABLE", (dir.path() + "/types.tsv").c_str(), 1);
    ::setenv("SORVANT_PTCACHE", (dir.path() + "/nocache").c_str(), 1);
    // Each type has one role: Ty01 agrees, Ty02 has other input counts, Ty03 agrees in its counts
    // but is listed twice so that find() gives none, and Ty99 and the AbsnAbsn type are not in the
    // table.
    const LibLoader load = fixed_libraries(
        {{"lib", {{"Mkr1Prd1", {{"Mkr1Prd1Ty01", 1, 1}, {"Mkr1Prd1Ty02", 1, 2}, {"Mkr1Prd1Ty03", 2, 2}, {"Mkr1Prd1Ty99", 1, 1}}},
                  {"AbsnAbsn", {{"AbsnAbsnTy01", 1, 1}}}}}});
    std::ostringstream out;
    // check() makes its own PluginList, so the table has to reach it through the environment set
    // above. Naming the library twice doubles each count: 1, 2 and 2 become 2, 4 and 4.
    check({"lib", "lib"}, load, out);
    const std::string differs1 = "  DIFFERS Mkr1Prd1   b'Mkr1Prd1Ty02' lib 1/2, cache 2/2 stems 1/1, find() gives None\n";
    const std::string differs2 = "  DIFFERS Mkr1Prd1   b'Mkr1Prd1Ty03' lib 2/2, cache 2/2 stems 1/1, find() gives None\n";
    const std::string summary =
        "types of the libraries: 2 the same in Pro Tools' cache (channels, stems, and find() picks them), 4 differ, 4 not "
        "installed here\n";
    EXPECT_EQ(out.str(), differs1 + differs2 + differs1 + differs2 + summary);

    std::ostringstream none;
    // No paths is no error for check() itself; the refusal belongs to self_check_main().
    check({}, load, none);
    EXPECT_EQ(none.str(), "types of the libraries: 0 the same in Pro Tools' cache (channels, stems, and find() picks them), 0 "
                          "differ, 0 not installed here\n");
    std::ostringstream cmd;
    EXPECT_EQ(self_check_main({"check"}, cmd, load), 2);
    // The loader throws before anything is printed, so this call adds nothing to cmd, which the
    // comparison below relies on.
    EXPECT_THROW(self_check_main({"check", "missing"}, cmd, load), std::runtime_error);
    EXPECT_EQ(self_check_main({"check", "lib"}, cmd, load), 0);
    const std::string once = "types of the libraries: 1 the same in Pro Tools' cache (channels, stems, and find() picks "
                             "them), 2 differ, 2 not installed here\n";
    // The stream gathers all three calls: the usage line, nothing from the failed one, then one
    // full run.
    EXPECT_EQ(cmd.str(), "usage: check LIB [LIB ...]: Pro Tools' plug-in list held against teacher libraries\n" + differs1 +
                             differs2 + once);

    // A library file as the converter reads it; a damaged one stops the check with its sentence.
    teachlib::Library lib;
    auto& entry = lib["Mkr1Prd1"];
    for (const auto& [key, n] : std::vector<std::pair<const char*, std::int64_t>>{{"Mkr1Prd1Ty01", 1}, {"Mkr1Prd1Ty02", 1}}) {
        entry.types[key]["in"] = n;
        // The twelfth character is the last of the type id, so Ty01 gets 1 output and Ty02 gets 2.
        // The arithmetic stays in std::int64_t, the one type library_types() accepts as a count.
        entry.types[key]["out"] = std::int64_t{2} - (key[11] == '1');
    }
    teachlib::dump(lib, dir.path() + "/lib.qtl");
    std::ostringstream real;
    EXPECT_EQ(self_check_main({"check", dir.path() + "/lib.qtl"}, real), 0);
    // Ty01 agrees and Ty02 differs as before, this time with counts that went through a dumped
    // file and library_types().
    EXPECT_EQ(real.str(), differs1 + "types of the libraries: 1 the same in Pro Tools' cache (channels, stems, and find() "
                                     "picks them), 1 differ, 0 not installed here\n");
    // Only the opening line is written, so the file starts like a library but has no contents to
    // load.
    common::write_file(dir.path() + "/bad.qtl", "QRVTEACH1\n");
    EXPECT_THROW(self_check_main({"check", dir.path() + "/bad.qtl"}, real), teachlib::Refuse);
}

}  // namespace
