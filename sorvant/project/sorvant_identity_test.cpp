// Pro Tools identities of plug-in blocks no teacher holds, from a plug-in type table the test
// writes: by the list, guessed once per plug-in, never guessed onto a placeholder; CLAP blocks by
// their name; the forward converter's placeholder slots by their hash.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/files.hpp"
#include "common/text.hpp"
#include "sorvant/project/sorvant_teach.hpp"
#include "sorvant/testing/ptlist_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/plugins/identity/predident.hpp"
#include "sorvant/plugins/identity/ptcache.hpp"

namespace {

using namespace sorvant;
using ptlist_testing::Row;
using ptlist_testing::hex_of;

// Checks how plug-in blocks get their Pro Tools maker and product codes. The fixture writes a
// small type table, points the environment at it and drops the list already loaded; the tests then
// build blocks by hand and look them up by name, by VST3 identity or VST2 id, or by placeholder
// hash. Guesses are entered in the same type list the lookups use, so the order of calls within a
// test matters. The last test loads a damaged table instead.
Node block(const std::string& tag, std::vector<std::string> args) {
    Node x;
    x.tag = tag;
    x.args = std::move(args);
    return x;
}


// Eight bytes that stand before the maker and product codes in a sixteen-byte VST3 identity.
const std::string JUCE = "\xAB\xCD\xEF\x01\x91\x82\xFA\xEB";
// Twelve bytes, leaving room for a product code alone; the maker has to come from the vendor's
// name.
const std::string UHE = std::string("\xD3\x9D\x5B\x69\xD6\xAF\x42\xFA\x12\x34\x56\x78", 12);

// Points the plug-in list at a table of a JUCE maker, a u-he-like pattern, two makers of one
// product code and a stereo and mono pair, with no cache files.
class Listed : public ::testing::Test {
protected:
    void SetUp() override {
        // The two u-he rows give the pattern for a guessed type, and both are mono, so no stereo
        // type can be guessed for that maker. The trailing false on the last row leaves its maker
        // without a real-time type.
        ptlist_testing::write_table(dir.path() + "/types.tsv",
                                    {{"Jmkr", "Jprd", "jcbb", 1, 1, "Juicy", "Juice Co"},
                                     {"UHfX", "Podo", "Podw", 1, 1, "Podolski", "u-he"},
                                     {"UHfX", "DiVa", "DiVi", 1, 1, "Diva", "u-he"},
                                     {"MakA", "Same", "a001", 1, 1, "Alpha", "Maker A"},
                                     {"MakB", "Same", "b001", 1, 1, "Beta", "Maker B"},
                                     {"bcat", "bc01", "st01", 2, 2, "Triple EQ 4", "Blue Cat"},
                                     {"bcat", "bc02", "mo01", 1, 1, "Triple EQ 4 M", "Blue Cat"},
                                     {"Nrt1", "Np01", "n001", 1, 1, "Offline", "Offline Co", false}});
        ::setenv("SORVANT_AAXTABLE", (dir.path() + "/types.tsv").c_str(), 1);
        ::setenv("SORVANT_PTCACHE", (dir.path() + "/nocache").c_str(), 1);
        // Has to come after the variables are set, so that the next lookup reads this test's table
        // and not one loaded before.
        teach_testing::forget_plugin_list();
    }
    // A new fixture object is made for each test, so the table's directory and the run are not
    // shared between tests.
    sorvant_testing::TempDir dir;
    sorvant::RunPtr run = sorvant::new_run();
};

TEST_F(Listed, ListedGuessedAndPlaceholderCodes) {
    // The name and vendor are in no row, so the codes inside the identity are the only way to a
    // match.
    const Node juce = block("VST", {"VST3: Other (Someone)", "x.vst3", "0", "", "12{" + hex_of(JUCE + "JmkrJprd") + "}"});
    const Identity j = pred_ident(*run, juce);
    EXPECT_EQ(j.maker, "Jmkr");
    EXPECT_EQ(j.product, "Jprd");
    EXPECT_EQ(j.how, "by its JUCE codes");
    EXPECT_EQ(place_sig(*run, juce), "JmkrJprd");

    // The same tail after other bytes names nothing, nor is it guessed.
    const Node tail = block("VST", {"VST3: Other (Someone)", "12{" + hex_of("0123456789abcdef") + hex_of("JmkrJprd") + "}"});
    // The codes still come last, but without the JUCE bytes before them. Matching on the last
    // eight bytes alone would find Jmkr here.
    EXPECT_FALSE(pred_ident(*run, tail).maker);
    EXPECT_EQ(pred_ident(*run, tail).how,
              "no plug-in of Pro Tools' list has its name or its identity's codes; nor guessed: its identity holds no Pro Tools "
              "codes (a VST3 identity of no known form, and no VST2 id)");

    // A u-he GUID of a plug-in no list holds: guessed once, its mono type from the maker's pattern.
    const Node hive = block("VST", {"VST3i: Hive (u-he) (2 out)", "12{" + hex_of(UHE + "Hive") + "}"});
    const Identity h = pred_ident(*run, hive);
    // The maker comes from the vendor in the name, the product from the last four bytes of the
    // identity. The type Hivm keeps three letters of the product code, as Podw does for Podo and
    // DiVi for DiVa.
    EXPECT_EQ(h.maker, "UHfX");
    EXPECT_EQ(h.product, "Hive");
    EXPECT_EQ(h.how,
              "GUESSED by the codes in its VST3 identity (u-he's form), the maker by its vendor 'u-he'; its type Hivm for mono "
              "(its maker's 2 plug-in(s) of this width: letters from the product code); none guessed for 2 in 2 out: no plug-in "
              "of its maker in the lists has a 2 in 2 out type");
    // Asserted, not expected, because the next line dereferences the result.
    ASSERT_TRUE(ptcache::find("UHfX", "Hive", 1, 1));
    EXPECT_EQ(ptcache::find("UHfX", "Hive", 1, 1)->source, "guess");
    EXPECT_EQ(ptcache::types().at({"UHfX", "Hive"}).size(), 1u);
    EXPECT_EQ(pred_ident(*run, hive).how, h.how);  // the first answer stands, with no second registration
    EXPECT_EQ(ptcache::types().at({"UHfX", "Hive"}).size(), 1u);
    // pred_ident has codes for this block, but they are guessed, and a placeholder takes none of
    // those.
    EXPECT_EQ(place_sig(*run, hive), std::nullopt);

    // With guessing off, the list's own reason.
    const Node off = block("VST", {"VST3i: Bass (u-he)", "12{" + hex_of(UHE + "Bass") + "}"});
    {
        // Lasts to the end of the braces; the guesses further down need guessing on again. Bass
        // has not been looked up before, so no earlier answer can stand in for it.
        reader_testing::Switch guess_off("SORVANT_GUESSID", "0");
        EXPECT_EQ(pred_ident(*run, off).how, "no plug-in of Pro Tools' list has its name or its identity's codes");
    }
    // A maker of one id for its mono types, and one with no real-time type at all.
    const Identity one = pred_ident(*run, block("VST", {"VST: Keys (Maker A)", "1400142157<00>"}));
    EXPECT_EQ(one.maker, "MakA");
    // The maker has a single mono type, so a001 is taken as it is, with no letters from the
    // product code.
    EXPECT_EQ(one.how,
              "GUESSED by its VST2 id as the product code, the maker by its vendor 'Maker A'; its type a001 for mono (its "
              "maker's 1 plug-in(s) of this width: one id); none guessed for 2 in 2 out: no plug-in of its maker in the lists "
              "has a 2 in 2 out type");
    const Identity no = pred_ident(*run, block("VST", {"VST: Keys (Offline Co)", "1400142157<00>"}));
    // A maker and a product code are not enough: with no type code for either width the whole
    // guess is dropped, and the reason carries both the list's answer and the failed guess.
    EXPECT_FALSE(no.maker);
    EXPECT_EQ(no.how,
              "no plug-in of Pro Tools' list has its name or its identity's codes; nor guessed: GUESSED by its VST2 id as the "
              "product code, the maker by its vendor 'Offline Co', but no rule gives its type code (1 in 1 out: no plug-in of "
              "its maker in the lists has a 1 in 1 out type; 2 in 2 out: no plug-in of its maker in the lists has a 2 in 2 out "
              "type)");
    // The VST2 id 1400142157 is 0x5374794D, the characters StyM. The failed guess must leave no
    // entry under that code.
    EXPECT_FALSE(ptcache::types().contains({"Nrt1", "StyM"}));

    // The stereo plug-in's mono build, by name.
    const auto sib = predident::mono_sibling("bcat", "bc01");
    // The stereo row bc01 leads to the mono row bc02, whose name is the same with an M added;
    // first_name keeps the stereo name.
    ASSERT_TRUE(sib);
    EXPECT_EQ(sib->product, "bc02");
    EXPECT_EQ(sib->name, "Triple EQ 4 M");
    EXPECT_EQ(sib->first_name, "Triple EQ 4");
}

TEST_F(Listed, ClapBlocksAndForwardSlots) {
    // This is 0xE40C292D, the 32-bit FNV-1a hash of the letter with its lowest bit set.
    EXPECT_EQ(placeholder_hash("a"), 3826002221u);
    const Identity c = clap_ident(block("CLAP", {"CLAP: Juicy (Juice Co)", "com.juice.juicy"}));
    EXPECT_EQ(c.maker, "Jmkr");
    EXPECT_EQ(c.how, "by its name");
    const Identity none = clap_ident(block("CLAP", {"CLAP: Unknown"}));
    EXPECT_FALSE(none.maker);
    // The block has no second argument, so the id is quoted as empty.
    EXPECT_EQ(none.how, "its CLAP id '' is in no table quorvel carries, and no plug-in of Pro Tools' list has its name or its "
                        "identity's codes");
    EXPECT_EQ(place_sig(*run, block("CLAP", {"CLAP: Juicy (Juice Co)"})), "JmkrJprd");
    EXPECT_EQ(place_sig(*run, block("JS", {"utility/volume"})), std::nullopt);

    // Holds only the maker and product codes, then filler digits. The number before the brace has
    // to tell whether a type code belongs to the signature.
    const std::string tail = "{" + hex_of("JmkrJprd") + "0123456789ABCDEF}";
    const auto slot = [&](const std::string& n, const std::string& t = "VST") {
        return block(t, {"VST: Placeholder", n + tail});
    };
    // The type code jcbb is not in the block: it comes from the table's row for these codes,
    // confirmed by the hash of all twelve characters.
    EXPECT_EQ(place_sig(*run, slot(std::to_string(placeholder_hash("JmkrJprdjcbb")))), "JmkrJprdjcbb");
    EXPECT_EQ(fwd_placeholder_sig(slot(std::to_string(placeholder_hash("JmkrJprd")))), "JmkrJprd");
    EXPECT_EQ(fwd_placeholder_sig(slot(std::to_string(placeholder_hash("JmkrJprd") - 1))), std::nullopt);  // even
    // The same argument that gives a signature under the VST tag gives none under CLAP.
    EXPECT_EQ(fwd_placeholder_sig(slot(std::to_string(placeholder_hash("JmkrJprd")), "CLAP")), std::nullopt);
    const Node lower = block("VST", {"VST: P", std::to_string(placeholder_hash("JmkrJprd")) + common::replace_all(tail, "A", "a")});
    // The number is right, but the hexadecimal digits must be in upper case.
    EXPECT_EQ(fwd_placeholder_sig(lower), std::nullopt);
}

TEST(DamagedTable, TakenAsAbsent) {
    sorvant_testing::TempDir dir;
    // The bytes 0xFF and 0xFE never occur in UTF-8. They stand in the last field, after codes that
    // could be read.
    common::write_file(dir.path() + "/types.tsv", "Mkr1\tPrd1\tTy01\t1\t1\t0\t0\t1\tcom.x\t\xff\xfe\n");
    ::setenv("SORVANT_AAXTABLE", (dir.path() + "/types.tsv").c_str(), 1);
    ::setenv("SORVANT_PTCACHE", (dir.path() + "/nocache").c_str(), 1);
    teach_testing::forget_plugin_list();
    const RunPtr run = new_run();
    ASSERT_TRUE(ptcache::table_fault());
    EXPECT_NE(ptcache::table_fault()->find("is not UTF-8 text"), std::string::npos);
    // The readable codes of the row are not kept either; a damaged table counts as no table, and
    // the lookup below finds no maker instead of failing.
    EXPECT_TRUE(ptcache::types().empty());
    EXPECT_FALSE(pred_ident(*run, block("VST", {"VST: A (B)"})).maker);
}

}  // namespace
