// Guessing a Pro Tools identity: framework forms of identities, vendors, the guess and its
// refusals, type codes from a maker's patterns, and the guessed types joining the list.
#include <gtest/gtest.h>

#include "common/text.hpp"
#include "sorvant/testing/ptlist_testing.hpp"
#include "sorvant/plugins/identity/predguess.hpp"

namespace {

using namespace predguess;
using ptlist_testing::Row;
using ptlist_testing::hex_of;

// Wraps raw GUID bytes as the identity text the parsers read: "12{", two hex digits a byte, "}".
// Sixteen bytes make the 32 digits of a full GUID, so callers must pass parts that add up to 16.
std::string vst3(const std::string& guid) { return "12{" + hex_of(guid) + "}"; }
// The eight fixed bytes that lead JUCE's form; four maker bytes and four product bytes follow them
// to fill the GUID.
const std::string JUCE = "\xAB\xCD\xEF\x01\x91\x82\xFA\xEB";
// Twelve fixed bytes, which leave room for a product code only. That is why u-he cases expect no
// maker here and guess() must find one by vendor.
const std::string UHE = std::string("\xD3\x9D\x5B\x69\xD6\xAF\x42\xFA\x12\x34\x56\x78", 12);

// Places and byte order differ by form. JUCE's codes stand as written after its head, dplug's are
// reversed ("31s@" reads as "@s13"), and Arturia's stand at bytes 0 and 8 and need both "AVIS" and
// "Proc" around them. A control character drops just the code it is in, so "Mk\x1fQ" loses the
// maker and keeps PrdQ. Hex digits may be lower case, but a missing digit or a leading space makes
// the identity unknown.
TEST(GuidForms, FrameworksAndCodes) {
    struct Case {
        std::string ident;
        // No framework means guid_codes must return nothing at all; an empty maker, product or
        // rule beside a framework means the form is known but does not give that part.
        std::optional<std::string> framework, maker, product, rule;
    } cases[] = {
        {vst3(JUCE + "MkrQPrdQ"), "JUCE", "MkrQ", "PrdQ", "juce"},
        {"12{" + common::replace_all(hex_of(JUCE + "MkrQPrdQ"), "A", "a") + "}", "JUCE", "MkrQ", "PrdQ", "juce"},
        {vst3(JUCE + std::string("Mk\x1fQ", 4) + "PrdQ"), "JUCE", std::nullopt, "PrdQ", "juce"},
        {vst3(std::string("\x0B\x20\xBA\x92\x0C\xE0\xB1\x45", 8) + "rkMm" + "31s@"), "dplug", "mMkr", "@s13", "dplug"},
        {vst3(std::string("Arti") + "AVIS" + "Prod" + "Proc"), "Arturia", "Arti", "Prod", std::nullopt},
        {vst3(std::string("Arti") + "AVIS" + "Prod" + "Xxxx"), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {vst3(std::string("VSTx") + "AVIS" + "Prod" + "Proc"), "Arturia", "VSTx", "Prod", std::nullopt},
        {vst3(UHE + "Podo"), "u-he", std::nullopt, "Podo", std::nullopt},
        {vst3(std::string("VST") + "StyM" + std::string(9, '\0')), "VST2 id", std::nullopt, "StyM", std::nullopt},
        {"12{" + hex_of(JUCE + "MkrQPrdQ").substr(1) + "}", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {" " + vst3(JUCE + "MkrQPrdQ"), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto g = guid_codes(c.ident);
        // This has to be an ASSERT: it ends the test on a mismatch, so the dereferences of
        // c.framework below are reached with both sides holding a value.
        ASSERT_EQ(g.has_value(), c.framework.has_value()) << c.ident;
        if (!g) continue;
        EXPECT_EQ(g->framework, *c.framework) << c.ident;
        EXPECT_EQ(g->maker, c.maker) << c.ident;
        EXPECT_EQ(g->product, c.product) << c.ident;
        EXPECT_EQ(g->rule, c.rule) << c.ident;
    }
}

// A VST2 id is four characters packed into 32 bits, the first one highest: 1400142157 is
// 0x5374794D, the bytes 53 74 79 4D, "StyM". In a VST3 identity the same four characters stand
// after "VST", with nine zero bytes behind them.
TEST(GuidForms, Vst2Ids) {
    EXPECT_EQ(vst2_id(vst3(std::string("VST") + "StyM" + std::string(9, '\0'))), "StyM");
    EXPECT_EQ(vst2_id(vst3(JUCE + "MkrQPrdQ")), std::nullopt);
    EXPECT_EQ(vst2_id(vst3(std::string(16, 'x'))), std::nullopt);
    EXPECT_EQ(vst2_id("1400142157<>"), "StyM");
    // Leading zeros and the text between the angle brackets do not change the id.
    EXPECT_EQ(vst2_id("0001400142157<AB12>"), "StyM");
    // 4294967296 is 2^32, one more than 32 bits hold; it must be refused, not wrapped to 0.
    EXPECT_EQ(vst2_id("4294967296<>"), std::nullopt);
    // Too long even for a 64-bit integer, so the number parser's own overflow must also end in no
    // id and not in an exception.
    EXPECT_EQ(vst2_id("99999999999999999999999999999<>"), std::nullopt);
    // It fits in 32 bits, but its bytes are 00 FF FF FF, which are not printable characters and so
    // make no code.
    EXPECT_EQ(vst2_id("16777215<>"), std::nullopt);
}

// JUCE's side letters count from a for 0: one in and one out is "bb", two and two is "cc". An
// instrument's inputs are taken as 0 whatever was passed, so 7 in and 2 out gives "jcac" without a
// throw, while an effect with 3 inputs throws.
TEST(TypeRules, JuceAndDplugCodes) {
    EXPECT_EQ(juce_code(1, 1, false), "jcbb");
    EXPECT_EQ(juce_code(2, 2, false), "jccc");
    EXPECT_EQ(juce_code(1, 1, true), "jcab");
    EXPECT_EQ(juce_code(2, 2, true), "jcac");
    EXPECT_EQ(juce_code(7, 2, true), "jcac");
    EXPECT_THROW(juce_code(3, 2, false), std::out_of_range);
    EXPECT_EQ(dplug_code("@s13", 1, 1), "@s11");
    EXPECT_EQ(dplug_code("@s13", 1, 2), "@s12");
    EXPECT_EQ(dplug_code("@s13", 2, 2), "@s22");
    // A product code shorter than two characters gives a shorter type code; it is neither padded
    // nor refused.
    EXPECT_EQ(dplug_code("@", 2, 2), "@22");

    EXPECT_FALSE(is_juce(""));
    // The mark counts when it starts at byte 60, thus ending at byte 64, and no longer counts one
    // byte later.
    EXPECT_TRUE(is_juce(std::string(60, 'x') + "VC2!"));
    EXPECT_FALSE(is_juce(std::string(61, 'x') + "VC2!"));
    // At the very start of the state this mark does not count; it needs at least one byte before
    // it, as the next case has.
    EXPECT_FALSE(is_juce("JUCEPrivateData"));
    EXPECT_TRUE(is_juce("xJUCEPrivateData"));
}

// Channel notes such as "(18 out)", "(Mono)" and "(x64)" are passed over from the end until
// another bracket is met. "(18 in / 2 out)" is not known as a note and comes back as the vendor.
// An empty last bracket ends the search with no vendor, so "(Maker) ()" does not fall back to
// Maker, and a nested bracket gives none either.
TEST(Vendors, OfDisplayNames) {
    struct Case {
        std::string display, vendor;
    } cases[] = {
        {"Omnisphere (Spectrasonics) (18 out)", "Spectrasonics"},
        {"VST3: Thing ( Maker ) (Mono) (x64)", "Maker"},
        {"VST: Thing (8 CH)", ""},
        {"VST: Thing (18 in / 2 out)", "18 in / 2 out"},
        {"VST: Thing (Maker) ()", ""},
        {"VST: Thing (Maker (mono))", ""},
        {"Thing", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(vendor_of(c.display), c.vendor) << c.display;
    EXPECT_EQ(norm_vendor("Waves Audio"), "wavesaudio");
    // The two UTF-8 bytes of the accented letter are dropped, not turned into a plain u. The
    // literal is split because b and e are hex digits and would otherwise be read as part of the
    // \x9c escape.
    EXPECT_EQ(norm_vendor("\xc3\x9c" "ber-Sound!"), "bersound");
}

// Under the exact name "Antares", Antr and Jptr have one record each, which alone would be a tie
// like Twins. The record under the longer "Antares Audio" is what puts Antr ahead. Short names get
// no such help: neither "Ab" nor "Abcd" reaches "Abc". "--" normalises to nothing and is answered
// like an empty vendor.
TEST(Vendors, MakerByVendor) {
    const auto list = ptlist_testing::list_of({{"Antr", "p001", "t001", 1, 1, "A", "Antares Audio"},
                                               {"Antr", "p002", "t002", 1, 1, "B", "Antares"},
                                               {"Jptr", "p003", "t003", 1, 1, "C", "Antares"},
                                               {"Tie1", "p004", "t004", 1, 1, "D", "Twins"},
                                               {"Tie2", "p005", "t005", 1, 1, "E", "Twins"},
                                               {"Shrt", "p006", "t006", 1, 1, "F", "Abc"}});
    const VendorMap vm = build_vendor_map(list);
    struct Case {
        std::string vendor;
        std::optional<std::string> maker;
        std::string how;
    } cases[] = {
        {"Antares", "Antr", "its vendor 'Antares'"},
        {"Twins", std::nullopt, "two makers of the lists are named 'Twins' (Tie1, Tie2)"},
        {"Abc", "Shrt", "its vendor 'Abc'"},
        {"Abcd", std::nullopt, "no maker of the lists is named 'Abcd'"},
        {"Ab", std::nullopt, "no maker of the lists is named 'Ab'"},
        {"--", std::nullopt, "REAPER names no vendor"},
        {"", std::nullopt, "REAPER names no vendor"},
    };
    for (const auto& c : cases) {
        const Answer a = maker_by_vendor(c.vendor, vm);
        EXPECT_EQ(a.code, c.maker) << c.vendor;
        EXPECT_EQ(a.how, c.how) << c.vendor;
    }
}

// A guess needs both codes or gives neither. JUCE's form carries both, so "Nobracket" succeeds
// without a vendor; u-he's form and VST2 ids carry only the product, and the maker then depends on
// the vendor map. Codes already in the list are refused even where the display name matches that
// plug-in, as with Podolski, since a guess must not take over a listed identity.
TEST(Guess, EverySentence) {
    const auto list = ptlist_testing::list_of({{"UHfX", "Podo", "Podw", 1, 1, "Podolski", "u-he"},
                                               {"Spec", "SRMX", "stRT", 1, 1, "Omni", "Spectrasonics"},
                                               {"Used", "Take", "t001", 1, 1, "Taken", "Used"}});
    const VendorMap vm = build_vendor_map(list);
    struct Case {
        std::string display, ident;
        std::optional<std::string> maker, product;
        std::string how;
    } cases[] = {
        {"Nobracket", vst3(JUCE + "MkrQPrdQ"), "MkrQ", "PrdQ", "GUESSED by the codes in its VST3 identity (JUCE's form)"},
        {"VST3i: Hive (u-he) (2 out)", vst3(UHE + "Hive"), "UHfX", "Hive",
         "GUESSED by the codes in its VST3 identity (u-he's form), the maker by its vendor 'u-he'"},
        {"VST3i: Hive (Nobody)", vst3(UHE + "Hive"), std::nullopt, std::nullopt,
         "its VST3 identity holds the product code 'Hive', but no maker of the lists is named 'Nobody'"},
        {"VST3: X (u-he)", vst3(JUCE + std::string("MkrQPr\x01Q", 8)), std::nullopt, std::nullopt,
         "its identity holds no Pro Tools codes (a VST3 identity of no known form, and no VST2 id)"},
        {"VST: Keys (Spectrasonics)", "1400142157<>", std::nullopt, std::nullopt,
         "its maker's VST2 ids are not its Pro Tools product codes (measured: StyM is SRMX)"},
        {"VST: Keys", "1400142157<>", std::nullopt, std::nullopt, "its VST2 id is 'StyM', but REAPER names no vendor"},
        {"VST: Keys (u-he)", "1400142157<>", "UHfX", "StyM", "GUESSED by its VST2 id as the product code, the maker by its vendor 'u-he'"},
        {"VST3: Keys (u-he)", vst3(std::string("VST") + "Vv2a" + std::string(9, '\0')), "UHfX", "Vv2a",
         "GUESSED by its VST2 id as the product code, the maker by its vendor 'u-he'"},
        {"VST3: Podolski (u-he)", vst3(UHE + "Podo"), std::nullopt, std::nullopt,
         "its guessed codes UHfXPodo are another plug-in's in the lists"},
        {"", "", std::nullopt, std::nullopt, "its identity holds no Pro Tools codes (a VST3 identity of no known form, and no VST2 id)"},
    };
    for (const auto& c : cases) {
        const Guess g = guess(c.display, c.ident, "", list, vm);
        EXPECT_EQ(g.maker, c.maker) << c.display;
        EXPECT_EQ(g.product, c.product) << c.display;
        // The sentence is compared whole, so a change of wording in guess() or in the vendor
        // answer it embeds has to be made here too.
        EXPECT_EQ(g.how, c.how) << c.display;
    }
}

// u-he's rows fix the shifts. In mono, Podo to Podw and DiVa to DiVi both add 8 to the last
// character, so Hive gives Hivm. In stereo the second character gains 8 and the last 16, giving
// Hqvu. The row that is not real-time must stay out: its a to z is a shift of 25 and would break
// the template.
TEST(TypeCodes, MakersPatterns) {
    const auto list = ptlist_testing::list_of({
        // u-he: the last letters shifted from the product code.
        {"UHfX", "Podo", "Podw", 1, 1, "Podolski"},
        {"UHfX", "Podo", "Pwd\x7f", 2, 2, "Podolski"},
        {"UHfX", "DiVa", "DiVi", 1, 1, "Diva"},
        {"UHfX", "DiVa", "DqVq", 2, 2, "Diva"},
        {"UHfX", "DiVa", "DqVz", 2, 2, "not real-time", "", false},
        // One id for all.
        {"Spec", "SRMX", "stRT", 1, 1, "Omni"},
        // JUCE's codes.
        {"Jmak", "Jp01", "jcbb", 1, 1, "J1"},
        {"Jmak", "Jp02", "jcab", 1, 1, "J2"},
        // No template, a commonest code of three, two of four, JUCE's older numbering.
        {"Comm", "Aaaa", "zz01", 1, 1, "C1"},
        {"Comm", "Bbbb", "zz01", 1, 1, "C2"},
        {"Comm", "Cccc", "qq02", 1, 1, "C3"},
        {"Comm", "Dddd", "zz01", 2, 2, "C4"},
        {"Comm", "Eeee", "zz01", 2, 2, "C5"},
        {"Comm", "Ffff", "qq02", 2, 2, "C6"},
        {"Comm", "Gggg", "rr03", 2, 2, "C7"},
        {"Oldj", "O001", "jcaa", 1, 1, "O1"},
        {"Oldj", "O005", "jcab", 1, 1, "O2"},
        {"Oldj", "O009", "jcac", 1, 1, "O3"},
    });
    // The maker's own types come before the framework's rule: Oldj is refused although its rule is
    // "juce", and the rule serves only where the maker has no type of that width. A commonest id
    // needs more than half, so 2 of 3 passes and 2 of 4 does not. Rule names and maker codes are
    // case-sensitive. Shifts work on characters, not UTF-8 bytes: the last character of the third
    // case is F8, and F8 plus 16 wraps modulo 256 to 08.
    struct Case {
        std::string mk, pr;
        int n;
        bool inst;
        std::optional<std::string> rule;
        std::optional<std::string> code;
        std::string how;
    } cases[] = {
        {"UHfX", "Hive", 1, true, std::nullopt, "Hivm", "its maker's 2 plug-in(s) of this width: letters from the product code"},
        {"UHfX", "Hive", 2, true, std::nullopt, "Hqvu", "its maker's 2 plug-in(s) of this width: letters from the product code"},
        {"UHfX", std::string("Hiv\xc3\xb8"), 2, false, std::nullopt, std::string("Hqv\x08"),
         "its maker's 2 plug-in(s) of this width: letters from the product code"},
        {"Spec", "New1", 1, false, std::nullopt, "stRT", "its maker's 1 plug-in(s) of this width: one id"},
        {"Jmak", "Jp03", 1, false, std::nullopt, "jcbb", "JUCE's, as its maker's 2 plug-in(s) of this width"},
        {"Jmak", "Jp03", 1, true, std::nullopt, "jcab", "JUCE's, as its maker's 2 plug-in(s) of this width"},
        {"Jmak", "Jp03", 2, true, "juce", "jcac", "JUCE's (no plug-in of its maker in the lists has a 2 in 2 out type)"},
        {"Jmak", "Jp03", 2, true, std::nullopt, std::nullopt, "no plug-in of its maker in the lists has a 2 in 2 out type"},
        {"Jmak", "Jp03", 2, true, "JUCE", std::nullopt, "no plug-in of its maker in the lists has a 2 in 2 out type"},
        {"Jmak", "@s13", 2, true, "dplug", "@s22", "dplug's (no plug-in of its maker in the lists has a 2 in 2 out type)"},
        {"uhfx", "Hive", 1, false, std::nullopt, std::nullopt, "no plug-in of its maker in the lists has a 1 in 1 out type"},
        {"Comm", "Hhhh", 1, false, std::nullopt, "zz01", "the commonest id of its maker's plug-ins of this width (2 of 3)"},
        {"Comm", "Hhhh", 2, false, std::nullopt, std::nullopt, "its maker's 2 in 2 out types follow no one rule (qq02, rr03, zz01)"},
        {"Oldj", "O004", 1, false, "juce", std::nullopt,
         "its maker's 1 in 1 out types follow no one rule (jcaa, jcab, jcac); they are JUCE's older numbering, an ordinal of "
         "each plug-in's own layouts"},
    };
    for (const auto& c : cases) {
        const Answer a = type_code(c.mk, c.pr, c.n, c.n, c.inst, c.rule, list);
        EXPECT_EQ(a.code, c.code) << c.mk << " " << c.n;
        EXPECT_EQ(a.how, c.how) << c.mk << " " << c.n;
    }
    // The first three places must be '+' with shift 0, not '=': P and D differ between the two
    // product codes, so no fixed character fits both.
    const auto mono = letter_template(maker_ids("UHfX", 1, 1, list));
    ASSERT_TRUE(mono);
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // commas inside the braces.
    EXPECT_EQ(*mono, (Template{{{'+', 0}, {'+', 0}, {'+', 0}, {'+', 8}}}));
}

// The list is shared and grows through the whole test, so the order of the calls matters and each
// one uses codes not registered before it.
TEST(Register, GuessedTypesJoinTheList) {
    auto list = ptlist_testing::list_of({{"UHfX", "Podo", "Podw", 1, 1, "Podolski", "u-he", true, 0, 1},
                                         {"UHfX", "DiVa", "DiVi", 1, 1, "Diva", "u-he", true, -100, 1},
                                         {"UHfX", "DiVa", "DiVj", 2, 2, "Diva", "u-he", false, 0, std::nullopt}});
    const Registered r = register_types("UHfX", "Bv20", "VST3i: Big Verb 2.0! (u-he)", "", "", list);
    ASSERT_EQ(r.recs.size(), 1u);
    // The maker's mono shift of 8 on the last character turns '0' into '8'.
    EXPECT_EQ(r.recs[0].id, "Bv28");
    EXPECT_EQ(r.recs[0].name, "Big Verb 2.0!");
    // The display name loses its spaces and punctuation here, while the name field above keeps
    // them.
    EXPECT_EQ(r.recs[0].effect, std::string(EFFECT_PREFIX) + "BigVerb20");
    EXPECT_EQ(r.recs[0].source, "guess");
    EXPECT_EQ(r.recs[0].vendor, "u-he");
    EXPECT_EQ(r.recs[0].sc, 0);  // a tie, 0 taken first
    EXPECT_EQ(r.recs[0].g41, 1);
    // The maker's one stereo type is not real-time, so it does not count and the width is reported
    // as missing.
    EXPECT_EQ(r.whys, (std::vector<std::string>{"2 in 2 out: no plug-in of its maker in the lists has a 2 in 2 out type"}));
    ASSERT_TRUE(list.contains({"UHfX", "Bv20"}));
    EXPECT_EQ(list.at({"UHfX", "Bv20"}).size(), 1u);

    // A JUCE state gives JUCE's rule; an empty display the product code as name.
    const Registered j = register_types("Nmkr", "Np01", "", "", "xJUCEPrivateData", list);
    ASSERT_EQ(j.recs.size(), 2u);
    EXPECT_EQ(j.recs[0].id, "jcbb");
    EXPECT_EQ(j.recs[1].id, "jccc");
    EXPECT_EQ(j.recs[1].stem_in, 1);
    EXPECT_EQ(j.recs[0].name, "Np01");
    EXPECT_EQ(j.recs[0].effect, std::string(EFFECT_PREFIX) + "Np01");
    // Nmkr has no types in the list to count, so this and g41 below are the defaults handed to
    // common_value.
    EXPECT_EQ(j.recs[0].sc, -100);
    EXPECT_EQ(j.recs[0].g41, 0);
    EXPECT_EQ(j.recs[0].vendor, "");
    // An instrument by its kind prefix.
    EXPECT_EQ(register_types("Imkr", "Ip01", "VST3i: Synth", vst3(JUCE + "ImkrIp01"), "", list).recs[0].id, "jcab");
    EXPECT_EQ(register_types("Imkr", "Ip02", "VSTi", vst3(JUCE + "ImkrIp02"), "", list).recs[0].id, "jcab");
    // "LV2i" is not taken as an instrument prefix, whereas a bare "VSTi" without a colon is. The
    // types of Ip01 and Ip02 are already in the list by now, so "jcbb" also shows that their
    // "jcab" is not simply copied to an effect of the same maker.
    EXPECT_EQ(register_types("Imkr", "Ip03", "LV2i: Synth", vst3(JUCE + "ImkrIp03"), "", list).recs[0].id, "jcbb");

    // No width gets a code: nothing joins the list.
    const Registered none = register_types("Zmkr", "Zp01", "VST: Z", "", "", list);
    EXPECT_TRUE(none.recs.empty());
    EXPECT_EQ(none.whys.size(), 2u);
    EXPECT_EQ(none.whys[0].rfind("1 in 1 out: ", 0), 0u);
    // A failed guess must not leave even an empty entry under its key, or the plug-in would look
    // listed.
    EXPECT_FALSE(list.contains({"Zmkr", "Zp01"}));
}

// Only the maker's own filled-in values are counted. For Mk01 that is 0 twice against -100 once,
// with the empty value left out and Mk02's 5 ignored. Mk03 has no types, so the caller's default
// comes back.
TEST(Register, CommonValues) {
    const auto list = ptlist_testing::list_of({{"Mk01", "p001", "a", 1, 1, "", "", true, -100},
                                               {"Mk01", "p002", "b", 1, 1, "", "", true, 0},
                                               {"Mk01", "p003", "c", 1, 1, "", "", true, 0},
                                               {"Mk01", "p004", "d", 1, 1, "", "", true, std::nullopt},
                                               {"Mk02", "p001", "e", 1, 1, "", "", true, 5}});
    EXPECT_EQ(common_value("Mk01", &ptcache::TypeRec::sc, -100, list), 0);
    EXPECT_EQ(common_value("Mk03", &ptcache::TypeRec::sc, -100, list), -100);
    EXPECT_EQ(common_value("Mk01", &ptcache::TypeRec::g41, 0, list), 0);
}

}  // namespace
