// Predicted states of plug-ins no teacher holds, the container rule and the mono build.
#include "sorvant/project/sorvant_predicted.hpp"

#include <gtest/gtest.h>

#include "sorvant/project/sorvant_taught.hpp"
#include "sorvant/testing/sorvant_reader_testing.hpp"
#include "sorvant/testing/taught_testing.hpp"
#include "sorvant/plugins/predstate.hpp"
#include "sorvant/plugins/identity/ptcache.hpp"

namespace {

using namespace sorvant;
using common::Bytes;
using sorvant_testing::EnvVar;
using taught_testing_helpers::LibraryGiven;

// One recipe serves both the teachers' states and the states the tests expect, so a change to any
// of its fields moves both sides together. What the tests then check is which document and which
// codes the plan put into the frame.
const predstate::Recipe DOCU{Bytes(4, '\0'), "docu", Bytes(32, '\0'), {}, {}, ""};

// A document-form teacher of a VST2: its state frames its chunk's document by DOCU.
Teacher doc_teacher(const std::string& codes, const Bytes& chunk, const std::string& ident = "1<0A>") {
    // The codes are twelve characters, maker, product and type id, as in "MkrpOne1Ty01", while the
    // library files the teacher under the first eight. The state is made from the document that
    // lift finds in the chunk, with four zero bytes after it; the expected states below add the
    // same four.
    Teacher t;
    t.ident = ident;
    t.product = "Thing";
    t.types[codes] = {{"in", std::int64_t{2}},
                      {"out", std::int64_t{2}},
                      {"state", predstate::build(*predstate::lift(chunk, false).doc, codes, DOCU) + Bytes(4, '\0')},
                      {"chunk", chunk},
                      {"type", Bytes("type of " + codes)},
                      {"file", addinsert::Value()},
                      {"name", Bytes("Thing")}};
    return t;
}

// Adds one type under the pair of maker and product. The id given here becomes the last four
// characters of the codes a predicted state is built with: "Mkrp", "NewP" and "NwP2" give
// "MkrpNewPNwP2". A width of 1 sets the stem field to 0, any other width to 1.
void list_type(ptcache::PluginList& list, const std::string& mfr, const std::string& prod, const std::string& id, int in = 2,
               int out = 2) {
    ptcache::TypeRec r;
    r.id = id;
    r.in = in;
    r.out = out;
    r.stem_in = in == 1 ? 0 : 1;
    r.stem_out = out == 1 ? 0 : 1;
    r.native = true;
    r.effect = "com.maker." + prod;
    r.name = "Listed " + prod;
    r.source = "table";
    r.sc = -100;
    r.g41 = 0;
    list.types()[{mfr, prod}].push_back(r);
}

std::string value(const addinsert::Values& v, const std::string& key) {
    for (const auto& [k, x] : v)
        if (k == key) {
            if (const auto* b = std::get_if<Bytes>(&x)) return *b;
            return "<none>";
        }
    return "<absent>";
}

// The label and the last member of pred are both set from vst3, so a block cannot claim one format
// in its label and the other in its prediction. The how text is what a refusal may quote after
// "its identity".
Insert block(const std::string& mfr, const std::string& prod, const Bytes& chunk, bool vst3 = false,
             const std::string& how = "by its name") {
    Insert q;
    q.sig = "PRED:" + mfr + prod;
    q.label = vst3 ? "VST3: New (Maker)" : "VST: New (Maker)";
    q.chunk = chunk;
    q.pred = std::make_tuple(mfr, prod, how, vst3);
    return q;
}

struct PredState : ::testing::Test {
    // The listed types are the ground each test stands on. Types are 2 in 2 out unless said
    // otherwise; Mono alone is 1 in 1 out. None of these products is given a teacher in the tests,
    // so their states have to be predicted.
    void SetUp() override {
        sorvant_testing::started();
        plan = reader_testing::plan_of("");
        ptcache::PluginList& list = plan->run->plugin_list;
        list_type(list, "Mkrp", "NewP", "NwP2");
        list_type(list, "Mkrn", "Lone", "Ln02");
        list_type(list, "Mkrj", "Jcpl", "jcab");
        list_type(list, "TOGU", "ncut", "tg02");
        list_type(list, "Mkrp", "Mono", "Mn01", 1, 1);
    }
    std::unique_ptr<Plan> plan;
};

TEST_F(PredState, MakersRecipe) {
    // The two teachers hold different documents framed by one recipe, which lets the maker's
    // recipe be told from what belongs to a single product. With one teacher the plan may refuse,
    // as RefusalsBeforeTheState shows.
    LibraryGiven lib(plan->run, {{"MkrpOne1", doc_teacher("MkrpOne1Ty01", "one's document")},
                      {"MkrpTwo2", doc_teacher("MkrpTwo2Ty02", "two's document")}});
    Insert q = block("Mkrp", "NewP", "the new document");
    auto [vals, why] = plan->taught_state(q, 2);
    ASSERT_TRUE(vals) << why.value_or("");
    // The expected state frames the block's own document with the new product's codes; nothing of
    // either teacher's document may remain in it.
    EXPECT_EQ(value(*vals, "__state"), predstate::build("the new document", "MkrpNewPNwP2", DOCU) + Bytes(4, '\0'));
    EXPECT_EQ(value(*vals, "__file"), "<none>");
    EXPECT_EQ(value(*vals, "__shown"), "Listed NewP");
    ASSERT_TRUE(q.pred_how);
    EXPECT_EQ(*q.pred_how, std::make_tuple(std::string("Listed NewP"), std::string("table"), std::string("VST2 chunk")));
    // A VST3 block's container is one no teacher of the maker was rebuilt from.
    Insert v3 = block("Mkrp", "NewP", Bytes(8, '\0'), true);
    EXPECT_EQ(plan->pred_state(v3, 2).second.value_or(""),
              "its settings are held in a form (VST3 component) by which no plug-in of its maker read was rebuilt");
    // A refused prediction leaves pred_how unset, so nothing later can report a form that was
    // never written.
    EXPECT_FALSE(v3.pred_how);
}

TEST_F(PredState, RefusalsBeforeTheState) {
    LibraryGiven lib(plan->run, {{"MkrpOne1", doc_teacher("MkrpOne1Ty01", "one's document")}});
    // An out of nullopt stands for the same width as in: the second case asks for width 1 with no
    // out, and its sentence speaks of a 1 in 1 out type. The first gives both, 1 and 2.
    struct Case {
        Insert q;
        int width;
        std::optional<int> out;
        std::string why;
    } cases[] = {
        {block("Mkrp", "NewP", "d"), 1, 2, "Pro Tools' list holds no 1 in 2 out type of MkrpNewP"},
        {block("Mkrp", "NewP", "d", false, "GUESSED by its VST2 id"), 1, std::nullopt,
         "Pro Tools' list holds no 1 in 1 out type of MkrpNewP (its identity GUESSED by its VST2 id)"},
        {block("TOGU", "ncut", "d"), 2, std::nullopt,
         "it is held back: Pro Tools plays TAL-NoiseMaker louder than REAPER from the same state: its taught "
         "conversion +16 dB (run 287), its CLAP's, whose state equals its VST3's to the byte, +3.8 dB with bands up "
         "to 15 dB apart (run 323)"},
        {block("Mkrp", "NewP", "#pgm=x"), 2, std::nullopt, "a #pgm= line with no end"},
        {block("Mkrj", "Jcpl", "d"), 2, std::nullopt,
         "its settings are held in a form (VST2 chunk) by which no JUCE plug-in read was rebuilt"},
    };
    // Whole sentences are compared, since they are the text a user reads. An absent reason turns
    // into the empty string and so fails against every expected sentence here.
    for (auto& c : cases) EXPECT_EQ(plan->pred_state(c.q, c.width, c.out).second.value_or(""), c.why);
    // One teacher of the maker: its reason.
    EnvVar off("SORVANT_PREDLISTDOC", "0");
    // The switch stays off to the end of the test, so it covers the block of the unknown maker
    // below as well. With it on, that same maker gets a guessed state in the next test.
    Insert q = block("Mkrp", "NewP", "d");
    EXPECT_EQ(plan->pred_state(q, 2).second.value_or(""),
              "only 1 plug-in of the maker was read (MkrpOne1): what differs from one of its products to another "
              "cannot be told");
    Insert lone = block("Mkrn", "Lone", "d");
    EXPECT_EQ(plan->pred_state(lone, 2).second.value_or(""),
              "no plug-in of its maker (Mkrn) is in the plug-in library this converter was given");
}

TEST_F(PredState, GuessedListAndDocumentAndJuce) {
    Teacher juce;
    juce.ident = "1<0B>";
    // The 3 is the length of "<a>", without the closing zero byte. That length lets the document's
    // end be found when other bytes follow it in a chunk.
    const Bytes jdoc = "VC2!" + Bytes("\x03\0\0\0", 4) + "<a>" + Bytes(1, '\0');
    juce.types["MkrjOld1jcab"] = {{"in", std::int64_t{2}},
                                  {"out", std::int64_t{2}},
                                  {"state", predstate::build_juce(jdoc, "MkrjOld1jcab", {0.25}) + Bytes(4, '\0')},
                                  {"chunk", jdoc}};
    LibraryGiven lib(plan->run, {{"MkrjOld1", juce}});
    // A maker no teacher has: the guessed frame, settings in a chunk named by its product code.
    Insert q = block("Mkrn", "Lone", "lone's document");
    auto [vals, why] = plan->pred_state(q, 2);
    ASSERT_TRUE(vals) << why.value_or("");
    EXPECT_EQ(value(*vals, "__state"),
              predstate::build_listdoc("lone's document", "MkrnLoneLn02", "Lone", Bytes(32, '\0')) + Bytes(4, '\0'));
    EXPECT_EQ(std::get<2>(*q.pred_how),
              "VST2 chunk; no plug-in of its maker read: GUESSED as Pro Tools' control list left for it to fill and "
              "its settings in a chunk named by its product code");
    // A JUCE plug-in whose maker's JUCE teacher is rebuilt by JUCE's frame.
    Insert j = block("Mkrj", "Jcpl", jdoc + "more");
    auto [jv, jwhy] = plan->pred_state(j, 2);
    ASSERT_TRUE(jv) << jwhy.value_or("");
    // The block's chunk was this document with "more" after it, and the expected state is built
    // from the document alone: what lies past the framed end is left out. The teacher's list value
    // 0.25 is not carried over either.
    EXPECT_EQ(value(*jv, "__state"), predstate::build_juce(jdoc, "MkrjJcpljcab") + Bytes(4, '\0'));
    EXPECT_EQ(std::get<2>(*j.pred_how), "VST2 chunk; JUCE's frame, Pro Tools' control list left for it to fill");
    EXPECT_EQ(j.pred_juce, jdoc);
    EXPECT_TRUE(j.pred_jidx.empty());
}

TEST_F(PredState, ListDocumentTable) {
    // Two teachers of one list-and-document recipe, and a maker with one of each form.
    auto listdoc_teacher = [](const std::string& codes, const Bytes& doc) {
        // The framed document is the chunk followed by 60 zero bytes. The table has to find those
        // bytes as the part the recipe adds, which is the last field checked for "Bcat" below.
        Teacher t;
        t.types[codes] = {{"state", predstate::build_listdoc(doc + Bytes(60, '\0'), codes, codes.substr(4, 4),
                                                             Bytes(32, '\0')) +
                                        Bytes(4, '\0')},
                          {"chunk", doc}};
        return t;
    };
    LibraryGiven lib(plan->run, {{"BcatOne1", listdoc_teacher("BcatOne1Ty01", "d1")},
                      {"BcatTwo2", listdoc_teacher("BcatTwo2Ty02", "d2")},
                      {"MixdOne1", listdoc_teacher("MixdOne1Ty01", "d1")},
                      {"MixdTwo2", doc_teacher("MixdTwo2Ty02", "d2")},
                      {"Empt0000", Teacher{}}});
    const ListdocTable& t = listdoc_recipes(*plan->run);
    // Comparing addresses shows that the table is made once for a run and handed out by reference,
    // not built again at each call.
    EXPECT_EQ(&t, &listdoc_recipes(*plan->run));
    ASSERT_TRUE(t.recipes.contains("Bcat"));
    EXPECT_EQ(t.recipes.at("Bcat"), (predstate::ListdocRecipe{predstate::PRODUCT, Bytes(32, '\0'), "doc", Bytes(60, '\0')}));
    // A maker whose teachers disagree in form gets no recipe but is listed as held, and one whose
    // teacher has no types is merely seen. "Mixd" is the first case, with one teacher of each
    // form, and "Empt" the second.
    EXPECT_FALSE(t.recipes.contains("Mixd"));
    EXPECT_TRUE(t.held.contains("Mixd"));
    EXPECT_FALSE(t.held.contains("Bcat"));
    EXPECT_TRUE(t.seen.contains("Empt") && !t.held.contains("Empt"));
}

TEST_F(PredState, ContainerRule) {
    LibraryGiven lib(plan->run, {{"MkrpOne1", doc_teacher("MkrpOne1Ty01", "#pgm=Init\nteacher's document")}});
    const auto& t = taught_library(*plan->run).library.at("MkrpOne1").types.begin()->second;
    Insert q;
    q.sig = "MkrpOne1";
    q.label = "VST: One (Maker)";
    // The program line differs in length from the teacher's, so a state made by overwriting bytes
    // in place would come out wrong. The expected document starts after the line break.
    q.chunk = "#pgm=A much longer name\nthe block's document";
    const auto st = plan->container_state(q, t);
    ASSERT_TRUE(st);
    EXPECT_EQ(*st, predstate::build("the block's document", "MkrpOne1Ty01", DOCU) + Bytes(4, '\0'));
    q.label = "VST3: One (Maker)";
    EXPECT_FALSE(plan->container_state(q, t));
    // The label goes back to the form that worked before the switch is turned off, so that the
    // switch is the one thing left that can cause the refusal.
    q.label = "VST: One (Maker)";
    EnvVar off("SORVANT_CONTAINER", "0");
    EXPECT_FALSE(plan->container_state(q, t));
}

TEST_F(PredState, MonoBuildAndOpenedForms) {
    LibraryGiven lib(plan->run, {{"MkrpOne1", doc_teacher("MkrpOne1Ty01", "one")}, {"MkrpTwo2", doc_teacher("MkrpTwo2Ty02", "two")}});
    // With no lookup set there is neither a state nor a reason: having no mono build is not a
    // failure and must add nothing to the report.
    Insert none = block("Mkrp", "NewP", "d");
    EXPECT_EQ(plan->monosib_state(none, "Track 1"), (std::pair<std::optional<addinsert::Values>, std::optional<std::string>>{}));
    plan->run->mono_sibling_lookup = [](const std::string& m, const std::string& p) -> std::optional<MonoSibling> {
        if (m == "Mkrp" && p == "NewP") return MonoSibling{"Mono", "New M", "New"};
        return std::nullopt;
    };
    Insert q = block("Mkrp", "NewP", "the stereo document");
    auto [vals, why] = plan->monosib_state(q, "Track 1");
    ASSERT_TRUE(vals) << why.value_or("");
    // On success the block's prediction is rewritten to the mono product, so later steps see what
    // was really written. On failure, checked further down, it still names the stereo product.
    EXPECT_EQ(std::get<1>(*q.pred), "Mono");
    EXPECT_EQ(std::get<2>(*q.pred), "the mono build of New in Pro Tools' list (New M)");
    ASSERT_FALSE(plan->notes.empty());
    EXPECT_TRUE(plan->notes.back().starts_with("Track 1: plug-in VST: New (Maker) is a STEREO plug-in"));
    // Its mono build's state fails: the why names it.
    Insert bad = block("Mkrp", "NewP", "#pgm=");
    EXPECT_EQ(plan->monosib_state(bad, "Track 1").second.value_or(""),
              "its maker's mono build New M not written either: a #pgm= line with no end");
    EXPECT_EQ(std::get<1>(*bad.pred), "NewP");
    plan->run->mono_sibling_lookup = nullptr;

    Insert tq = block("bcat", "0127", "d", false, "the mono build of Triple EQ 4 in Pro Tools' list (Triple EQ 4 M)");
    EXPECT_TRUE(pred_opened(tq));
    // One block is asked about twice with nothing but the form in pred_how changed, which shows
    // that the answer depends on the measured form and not on the product alone.
    Insert g = block("Aubn", "@s13", "d");
    g.pred_how = std::make_tuple(std::string("G"), std::string("live"), std::string("VST2 chunk"));
    EXPECT_FALSE(pred_opened(g));
    g.pred_how = std::make_tuple(std::string("G"), std::string("live"), std::string("VST3 component of dplug's form"));
    EXPECT_TRUE(pred_opened(g));
    EXPECT_FALSE(pred_opened(Insert{}));
}

TEST_F(PredState, ListMirrorSwitch) {
    // The switch takes the exact text "1"; neither "true" nor a 1 with a space before it turns the
    // list on.
    for (const char* v : {static_cast<const char*>(nullptr), "0", "true", " 1"}) {
        EnvVar m("SORVANT_LISTMIRROR", v);
        EXPECT_FALSE(list_mirror("TOGU"));
    }
    EnvVar m("SORVANT_LISTMIRROR", "1");
    ASSERT_TRUE(list_mirror("TOGU"));
    EXPECT_EQ(list_mirror("TOGU")->rule, "program");
    EXPECT_FALSE(list_mirror("Othr"));
}

}  // namespace
