// Makers' recipes read off teacher states, the list-and-document frame and the list mirror.
#include <gtest/gtest.h>

#include "common/bytes.hpp"
#include "sorvant/plugins/predstate.hpp"

namespace {

using common::Bytes;
using namespace predstate;

// Maker "Makr", product "Prod" and plug-in "Typ1", in the order a chunk header holds them. A chunk
// id equal to the middle four is read as PRODUCT.
const Bytes CODES = "MakrProdTyp1";
const Bytes NAME32 = Bytes("Doc") + Bytes(29, '\0');

Bytes le(std::uint32_t v) {
    Bytes b;
    common::put_le32(b, v);
    return b;
}
// The state's outer frame: the word 1, then the length of all that follows. One empty chunk makes
// 8 + 56 = 64 bytes, hence the 63-byte case below.
Bytes framed(const Bytes& body) { return le(1) + le(static_cast<std::uint32_t>(body.size())) + body; }
Bytes chunk(const Bytes& cid, const Bytes& data, const Bytes& codes = CODES, const Bytes& name = NAME32,
            const Bytes& ver = Bytes(4, '\0')) {
    // The size field counts the header too, so a chunk without data says 56, the least that
    // chunks() accepts.
    return head(static_cast<std::uint32_t>(56 + data.size()), ver, codes, cid, name) + data;
}
Recipe rec(const Bytes& cid, Tail tail = {}, Bytes pre = {}, std::string rule = "") {
    // Version and name match the defaults of chunk(), and the rule stays empty because recipe_of
    // fills only the first five fields.
    return Recipe{Bytes(4, '\0'), cid, NAME32, std::move(tail), std::move(pre), std::move(rule)};
}

TEST(RecipeOf, Forms) {
    Bytes list_name = LIST_NAME;
    // Padded to the header's 32-byte name field, as the name is stored in a state.
    list_name.resize(32, '\0');
    const Bytes juce_list = chunk("elck", "", CODES, Bytes(32, '\0'));
    const Bytes curs = chunk("curS", Bytes(4, 'c'));
    Bytes curs_zeroed = curs;
    // Bytes 8 to 20, after size and version, are the codes. The recipe holds them as zeros so that
    // states of different plug-ins compare equal; build puts the new plug-in's codes there.
    std::fill(curs_zeroed.begin() + 8, curs_zeroed.begin() + 20, '\0');
    struct Case {
        Bytes st;
        std::optional<Recipe> want;
        const char* what;
    };
    // A zero run is measured against the whole chunk, header included: 56 + 44 = 100, so 160 zeros
    // give an extra of 60 and 10 zeros give -90. In JUCE's frame the bytes ahead of "VC2!" are
    // kept as pre when it stands at 16; at 17 the state still has a recipe, but with an empty pre.
    const Case cases[] = {
        {framed(chunk("docu", "")).substr(0, 63), std::nullopt, "63 bytes"},
        {framed(chunk("docu", "")), rec("docu"), "one empty chunk"},
        {le(1) + le(57) + chunk("docu", ""), std::nullopt, "a length one more"},
        {framed(chunk("Prod", "x")), rec(PRODUCT), "its product code"},
        {framed(chunk("elck", "x", CODES, list_name)), std::nullopt, "the list form"},
        {framed(juce_list + chunk("juce", Bytes(16, 'p') + "VC2!doc", CODES, Bytes(32, '\0'))),
         Recipe{Bytes(4, '\0'), "elck", Bytes(32, '\0'), {}, Bytes(16, 'p'), ""}, "JUCE, VC2! at 16"},
        {framed(juce_list + chunk("juce", Bytes(17, 'p') + "VC2!doc", CODES, Bytes(32, '\0'))),
         Recipe{Bytes(4, '\0'), "elck", Bytes(32, '\0'), {}, Bytes(), ""}, "JUCE, VC2! at 17"},
        {framed(juce_list + chunk("juce", "doc", CODES, Bytes(32, '\0')) + "x"), std::nullopt, "JUCE and more bytes"},
        {framed(chunk("docu", "abc") + curs), rec("docu", ConstTail{curs_zeroed}), "a constant chunk"},
        {framed(chunk("docu", "abc") + chunk("curS", "", "OtherCodes12")), std::nullopt, "other codes"},
        {framed(chunk("docu", Bytes(44, 'd')) + Bytes(160, '\0')), rec("docu", ZerosTail{60}), "a zero run"},
        {framed(chunk("docu", Bytes(44, 'd')) + Bytes(10, '\0')), rec("docu", ZerosTail{-90}), "a short zero run"},
        {framed(chunk("docu", Bytes(44, 'd')) + Bytes(9, '\0') + "x"), std::nullopt, "a byte among the zeros"},
    };
    for (const auto& c : cases) EXPECT_EQ(recipe_of(c.st), c.want) << c.what;
    // A constant chunk of 121 bytes is no tail.
    EXPECT_FALSE(recipe_of(framed(chunk("docu", "abc") + chunk("curS", Bytes(65, 'c')))));
    // 56 + 64 = 120 bytes is the longest constant chunk still taken as a tail.
    EXPECT_TRUE(recipe_of(framed(chunk("docu", "abc") + chunk("curS", Bytes(64, 'c')))));
}

TEST(RecipeOf, ZeroRunBelowNothingIsAFault) {
    // An empty document gives a body of 56 bytes, and 56 - 100 = -44 zeros cannot be written.
    EXPECT_THROW(build("", CODES, rec("docu", ZerosTail{-100})), common::Fault);
}

// The type entry of a mono type of that name.
Bytes mono_entry(const std::string& name, const Bytes& codes) {
    // The result is dereferenced unchecked, so the record must stay of a form type_entry accepts.
    // Named "Name5", the entry is 49 + 5 + 1 = 55 bytes.
    TypeRecord r;
    r.name = name;
    r.effect = "e";
    r.in = r.out = 1;
    r.sc = -100;
    r.g41 = 0;
    return *type_entry(r, codes).first;
}

TEST(TypeCodes, ReadsTheReversedCodes) {
    const Bytes te = mono_entry("Name5", CODES);
    EXPECT_EQ(type_codes(&te), CODES);
    // Keeps 11 bytes where the twelve codes stand, one too few; the entry must give none rather
    // than a partial code.
    const Bytes cut = te.substr(0, 14 + 5 + 11);
    EXPECT_FALSE(type_codes(&cut));
    const Bytes short13 = te.substr(0, 13);
    EXPECT_FALSE(type_codes(&short13));
    EXPECT_FALSE(type_codes(nullptr));
}

// A maker's states, each a document chunk named by cid, with the given codes.
StatePairs states_of(const std::vector<Bytes>& cids, const Bytes& codes = CODES) {
    StatePairs s;
    // Without a type entry there is nothing to compare the codes with, and recipes() then reports
    // the rule "type".
    for (const auto& c : cids) s.emplace_back(framed(chunk(c, "doc", codes)), std::nullopt);
    return s;
}

TEST(Recipes, EachPlugInsMostCommonAndTheMakersVerdict) {
    // A,B,B,A: the plug-in takes A, the first of the two counted equally often.
    const Bytes A = "AAAA", B = "BBBB";
    // The tie decides the outcome: had MakrOne1 taken B, it would differ from MakrTwo2 and the
    // maker would have no recipe. Results are keyed by the signature's first four characters.
    auto r = recipes({{"MakrOne1", states_of({A, B, B, A})}, {"MakrTwo2", states_of({A})}});
    // Checked first, since operator[] below would insert an empty recipe for a missing maker.
    ASSERT_TRUE(r.out.contains("Makr"));
    EXPECT_EQ(r.out["Makr"].cid, A);
    EXPECT_EQ(r.out["Makr"].rule, "type");

    // One plug-in of the maker: not enough, unless the least asked for is one.
    r = recipes({{"MakrOne1", states_of({A})}});
    EXPECT_EQ(r.why["Makr"], "only 1 plug-in of the maker was read (MakrOne1): what differs from one of its products "
                             "to another cannot be told");
    EXPECT_EQ(recipes({{"MakrOne1", states_of({A})}}, false, 1).out.count("Makr"), 1u);

    // Two plug-ins that differ: the not-alike sentence, signatures in order.
    r = recipes({{"MakrZed2", states_of({A})}, {"MakrAbc1", states_of({B})}});
    // The states were given with MakrZed2 first, so the sentence sorts the signatures itself.
    EXPECT_EQ(r.why["Makr"], "the maker's 2 plug-ins read are not saved alike (MakrAbc1, MakrZed2)");

    // A plug-in saved in the list form: the two-forms sentence, unless mixed.
    Bytes list_name = LIST_NAME;
    list_name.resize(32, '\0');
    StatePairs listed{{framed(chunk("elck", "x", CODES, list_name)), std::nullopt}};
    // Two plug-ins agree on A, so the default least of two is met without the list-form one, and
    // only the mixed flag decides between recipe and refusal.
    const TeacherStates mixedup{{"MakrOne1", states_of({A})}, {"MakrTwo2", states_of({A})}, {"MakrLst3", listed}};
    r = recipes(mixedup);
    EXPECT_EQ(r.why["Makr"], "the maker's plug-ins are saved in two forms (MakrLst3 in the list form), and which a "
                             "new one takes is not known");
    EXPECT_TRUE(recipes(mixedup, true).out.contains("Makr"));
    // A maker all of whose plug-ins are of the list form is in neither map.
    r = recipes({{"LstsOne1", listed}});
    // With no document-form state read there is no verdict at all, not even a sentence in why.
    EXPECT_TRUE(r.out.empty());
    EXPECT_TRUE(r.why.empty());
}

TEST(Recipes, TheRuleOfTheCodesAStateHolds) {
    // This entry ends in "Typ1". A state ending in "Prod" repeats its product code, which is the
    // "product" rule; one ending in "Else" matches neither.
    const Bytes type_te = mono_entry("N", "MakrProdTyp1");
    // The state holds maker, product, product; the type entry another plug-in id.
    StatePairs product_form{{framed(chunk("docu", "d", "MakrProdProd")), type_te}};
    StatePairs other{{framed(chunk("docu", "d", "MakrProdElse")), type_te}};
    // The least is 1 here because each call gives a single plug-in, which the default would turn
    // down whatever its codes.
    auto r = recipes({{"MakrProd", product_form}}, false, 1);
    EXPECT_EQ(r.out["Makr"].rule, "product");
    // Codes fitting neither rule: not counted, so the maker is not read.
    r = recipes({{"MakrProd", other}}, false, 1);
    EXPECT_TRUE(r.out.empty() && r.why.empty());
}

TEST(JuceListValues, CurrentProgram) {
    // The length after "VC2!" counts the XML alone, and no closing zero byte is added.
    auto doc = [](const std::string& xml) { return "VC2!" + le(static_cast<std::uint32_t>(xml.size())) + xml; };
    struct Case {
        Bytes doc;
        std::string mode;
        std::vector<double> values;
        std::string why;
    };
    // The checks run in order: the document's form, then the mode, then its programs, so "XML!"
    // with mode "other" reports the document. curprogram counts from zero: 1 picks the second
    // program, and 2 is past the end of two. Without it the first program is used. Attributes that
    // are not plain numbers are passed over, among them "x", "+1" and ".5", and a <program/>
    // without attributes is not counted as an element.
    const Case cases[] = {
        {"VC2!" + le(0), "program", {}, "its document is not JUCE's XML"},
        {"XML!" + le(0) + "x", "other", {}, "its document is not JUCE's XML"},
        {doc("<p/>"), "other", {}, "no list rule 'other'"},
        {doc("<tal><programs/></tal>"), "program", {}, "its document holds no <program> element"},
        {doc(R"(<program a="-1" n="x" b="0.5" c="1e-3"/><program a="2"/>)"), "program",
         {-1.0, 0.5, static_cast<double>(static_cast<float>(1e-3))}, ""},
        {doc(R"(<tal curprogram="1"><program a="1"/><program b="0.1"/></tal>)"), "program",
         {static_cast<double>(0.1f)}, ""},
        {doc(R"(<tal curprogram="2"><program a="1"/><program b="0.1"/></tal>)"), "program", {},
         "its document's current program (2) is not one of its 2"},
        {doc(R"(<program name="x" v="+1" w=".5"/>)"), "program", {}, "its current program holds no values"},
        {doc("<programs/><program/>"), "program", {}, "its document holds no <program> element"},
        {doc(R"(<program a="1e39"/>)"), "program", {}, "its current program holds a value beyond a 32-bit float (1e39)"},
    };
    for (const auto& c : cases) {
        const auto [got, why] = juce_list_values(&c.doc, c.mode);
        EXPECT_EQ(why, c.why);
        // An empty why marks a row that must succeed; in the others the values are not looked at,
        // only that none came back.
        if (c.why.empty()) EXPECT_EQ(got, c.values);
        else EXPECT_FALSE(got);
    }
    EXPECT_EQ(juce_list_values(nullptr, "program").second, "its document is not JUCE's XML");
    // Shows why the table casts through float: the nearest 32-bit value to 0.1, widened again, is
    // not the double 0.1.
    EXPECT_DOUBLE_EQ(0.10000000149011612, static_cast<double>(0.1f));
}

TEST(Listdoc, DataBuildAndRecipe) {
    const Bytes pair_chunk = le(4) + le(1) + "comp" + le(3) + le(0) + "ctl";
    const Bytes doc = "thedoc";
    // Base "doc" takes the lifted document and leaves REAPER's chunk unused, so a null document
    // gives none even beside a valid pair.
    EXPECT_EQ(listdoc_data("doc", Bytes(3, '\0'), pair_chunk, &doc), doc + Bytes(3, '\0'));
    EXPECT_FALSE(listdoc_data("doc", "", pair_chunk, nullptr));
    // The flag and the zero word are dropped and each part keeps its length: 4 + 4 + 4 + 3 = 15
    // bytes out of the chunk's 23.
    EXPECT_EQ(listdoc_data("pair", "", pair_chunk, nullptr), le(4) + "comp" + le(3) + "ctl");
    EXPECT_FALSE(listdoc_data("pair", "", "not a pair", &doc));

    const Bytes st = build_listdoc(doc + Bytes(60, '\0'), CODES, "Prod", NAME32);
    // 124 is the frame of 8, an empty control list of 60 and the document chunk's header of 56;
    // with 6 and 60 bytes of data the state has 190.
    EXPECT_EQ(st.size(), 124 + doc.size() + 60);
    // The document chunk is 56 + 66 = 122 bytes, past the 120 a constant tail may have.
    EXPECT_EQ(recipe_of(st), std::nullopt);
    // What follows the document in the chunk's data becomes the trailer. An id equal to the
    // product given is stored as PRODUCT; for any other product it stays as the literal "Prod".
    EXPECT_EQ(listdoc_recipe_of(st, "", &doc, "Prod"), (ListdocRecipe{PRODUCT, NAME32, "doc", Bytes(60, '\0')}));
    EXPECT_EQ(listdoc_recipe_of(st, "", &doc, "Othr"), (ListdocRecipe{"Prod", NAME32, "doc", Bytes(60, '\0')}));
    // JUCE's frame with its list: the recipe of a "juce" chunk and no trailer.
    const Bytes juce = build_juce(doc, CODES, {0.5});
    // A control list that holds values does not prevent the reading; the recipe describes only the
    // document chunk.
    EXPECT_EQ(listdoc_recipe_of(juce, "", &doc, "Prod"), (ListdocRecipe{"juce", Bytes(32, '\0'), "doc", ""}));
    // More bytes after the second chunk, or a second chunk of another version: none.
    EXPECT_FALSE(listdoc_recipe_of(st + "x", "", &doc, "Prod"));
    Bytes v1 = st;
    // The document chunk starts at 8 + 60 = 68 and its version 4 bytes on, after the size.
    v1[8 + 60 + 4] = '\x01';
    EXPECT_FALSE(listdoc_recipe_of(v1, "", &doc, "Prod"));
    // A state of one chunk has no document chunk after a control list, so it follows no such
    // recipe.
    EXPECT_FALSE(listdoc_recipe_of(framed(chunk("docu", "x")), "", &doc, "Prod"));
}

}  // namespace
