// The makers' rules as the taught route reaches them (each teacher first held against itself,
// each refusal its reason, each switch), Helix Native's and Line 6's predicted states, and the
// CLAP block's state, id table and taught route.
#include <gtest/gtest.h>

#include <variant>

#include "common/fabfdoc.hpp"
#include "common/digest.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/project/sorvant_taught.hpp"
#include "sorvant/project/sorvant_teach.hpp"
#include "sorvant/testing/maker_states_testing.hpp"
#include "sorvant/testing/sorvant_reader_testing.hpp"
#include "sorvant/testing/taught_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/plugins/makers/alab.hpp"
#include "sorvant/plugins/makers/avox.hpp"
#include "sorvant/plugins/makers/focusrite.hpp"
#include "sorvant/plugins/makers/helixnat.hpp"
#include "sorvant/plugins/makers/klevjuce.hpp"
#include "sorvant/plugins/identity/ptcache.hpp"

namespace {

using namespace sorvant;
using namespace maker_testing;
using common::Bytes;
using sorvant_testing::EnvVar;
using taught_testing_helpers::LibraryGiven;

// The whole reason is compared, so a change to its wording in the route has to be made here too.
// The switch test below also uses it as the text that must not come back.
const std::string NOT_REBUILT = "its teacher does not rebuild itself: not written (a malformed state can hang Pro Tools)";

std::string value(const addinsert::Values& v, const std::string& key) {
    for (const auto& [k, x] : v)
        if (k == key) {
            if (const auto* b = std::get_if<Bytes>(&x)) return *b;
            return "<none>";
        }
    return "<absent>";
}

// A teacher of one stereo type: its Pro Tools state and its REAPER chunk.
Teacher teacher_of(const std::string& sig, const Bytes& state, const Bytes& chunk) {
    // The type's key is the signature followed by Ty02, and its in and out of 2 agree with the 2
    // the tests pass to taught_state. The type, file and name entries are plain markers, so a test
    // can see that they were carried over from the teacher.
    Teacher t;
    t.product = "Maker's plug-in";
    t.types[sig + "Ty02"] = {{"in", std::int64_t{2}},   {"out", std::int64_t{2}},          {"state", state},
                             {"chunk", chunk},          {"type", Bytes("type of " + sig)}, {"file", Bytes("file")},
                             {"name", Bytes("Shown")}};
    return t;
}

// The makers' forms in small: a Focusrite state and chunk of n values, a Klevgrand list of two
// floats, an Antares document.
Bytes fr_pt(const Bytes& run) {
    // The length counts the four letters tffp, the 12 zero bytes and the run, but not the closing
    // "more": a run of 16 bytes gives 16 + 16 = 32.
    return "PT" + testing_session::le32b(static_cast<std::uint32_t>(16 + run.size())) + "tffp" + Bytes(12, '\0') + run +
           "more";
}
Bytes fr_reaper(const Bytes& run) {
    Bytes c = Bytes(8, '\0') + Bytes(20, '\0') + run + Bytes(16, '\0') + "JUCEPrivateData" + Bytes(8, '\0');
    // The length leaves out the 8 bytes of header and the last 8 zero bytes. With a 16-byte run
    // the chunk is 8 + 20 + 16 + 16 + 15 + 8 = 83 bytes, so the word is 67. It is written last
    // because it needs the finished size.
    common::set_le32(c, 0, static_cast<std::uint32_t>(c.size() - 16));
    c[4] = 1;
    return c;
}
// Pro Tools' form holds each value twice, as a double after its name and as a float in the row,
// and a true state needs both to agree. doubles must be 16 bytes, the first 8 for d_A and the rest
// for d_B.
Bytes kj_pt(const Bytes& row, const Bytes& doubles) {
    return "Complete Controls State" + Bytes(1, '\0') + "d_A" + Bytes(1, '\0') + doubles.substr(0, 8) + "d_B" +
           Bytes(1, '\0') + doubles.substr(8, 8) + "xx" + row + Bytes(4, '\0');
}
// REAPER's side has the row of floats alone, so the doubles of the Pro Tools state have to be
// worked out from it.
Bytes kj_reaper(const Bytes& row) { return Bytes(8, 'H') + row + Bytes(8, '\0') + "JUCEPrivateData"; }
// The floats are little-endian (0x3f000000 is 0.5, 0x3f800000 is 1.0) and the doubles below
// big-endian. The explicit lengths are needed, since a plain C string would end at the first zero
// byte.
const Bytes HALF("\x00\x00\x00\x3f", 4), ONE("\x00\x00\x80\x3f", 4);
const Bytes D_HALF("\x3f\xe0\0\0\0\0\0\0", 8), D_ONE("\x3f\xf0\0\0\0\0\0\0", 8);

Bytes av_doc(const Bytes& params) {
    return "<?xml v?><SessionChunkData>" + params + "</SessionChunkData>";
}
Bytes av_pt(const Bytes& doc) {
    Bytes head(128, 'h');
    // The word at offset 64 is big-endian and is 65 more than the document's length. The document
    // with sld1 at 0.1 is 76 bytes long, so the word is 141, written 00 00 00 8d.
    const auto w = static_cast<std::uint32_t>(doc.size() + 65);
    for (int k = 0; k < 4; ++k) head[64 + k] = static_cast<char>(w >> (8 * (3 - k)));
    return head + doc + "tail";
}
Bytes av_par(const std::string& id, const std::string& v) { return "<PARAM id=\"" + id + "\" value=\"" + v + "\"/>"; }

// Google Test makes a new fixture for each test, so no plan is shared between them. started() runs
// before the plan is made, just as it runs before new_run() in the last test.
struct MakerRoute : ::testing::Test {
    void SetUp() override {
        sorvant_testing::started();
        plan = reader_testing::plan_of("");
    }
    std::unique_ptr<Plan> plan;
};

// In each case own is the teacher's own REAPER chunk, which must rebuild state before project is
// converted to want. For FreeAMP the swapped row must swap the doubles as well. For Warm, driv in
// REAPER's document becomes sld1 in Pro Tools', and the x shows that the document need not start
// the chunk. Analog Lab's want comes from ala_full itself, so that case checks that the route
// reaches the rule and returns its bytes, not the bytes on their own.
TEST_F(MakerRoute, EachRuleBuildsFromItsTeacher) {
    const Bytes ala_teacher_doc = ala_doc();
    const Bytes ala_t = ala_teacher(ala_teacher_doc);
    std::vector<std::string> values(45, "0.5");
    const Bytes ala_project = ala_chunk(ala_doc(values, "Project"));
    const Bytes fr_t = fr_pt(Bytes(16, 'a'));
    const Bytes kj_t = kj_pt(HALF + ONE, D_HALF + D_ONE);
    const Bytes av_t = av_pt(av_doc(av_par("sld1", "0.1")));
    const struct {
        const char* what;
        std::string sig;
        Bytes state, own, project, want;
    } cases[] = {
        {"Analog Lab 4", "ArtuAla2", ala_t, ala_chunk(ala_teacher_doc), ala_project, alab::ala_full(ala_project, ala_t)},
        {"Red 3 Compressor", "FCUSrd3C", fr_t, fr_reaper(Bytes(16, 'a')), fr_reaper(Bytes(16, 'B')),
         fr_pt(Bytes(16, 'B'))},
        {"FreeAMP", "KlevBafr", kj_t, kj_reaper(HALF + ONE), kj_reaper(ONE + HALF), kj_pt(ONE + HALF, D_ONE + D_HALF)},
        {"Warm", "AntrWarm", av_t, "x" + av_doc(av_par("driv", "0.1")), "x" + av_doc(av_par("driv", "0.7")),
         av_pt(av_doc(av_par("sld1", "0.7")))},
    };
    for (const auto& c : cases) {
        // The library holds one teacher and is declared inside the loop, so every case starts with
        // its own.
        LibraryGiven lib(plan->run, {{c.sig, teacher_of(c.sig, c.state, c.own)}});
        Insert q;
        q.sig = c.sig;
        q.chunk = c.project;
        auto [vals, why] = plan->taught_state(q, 2);
        // This has to be an ASSERT, because the lines after it dereference vals.
        ASSERT_TRUE(vals) << c.what << ": " << why.value_or("");
        EXPECT_EQ(value(*vals, "__state"), c.want) << c.what;
        EXPECT_EQ(value(*vals, "__type"), "type of " + c.sig) << c.what;
        EXPECT_EQ(value(*vals, "__shown"), "Shown") << c.what;
    }
}

TEST_F(MakerRoute, TeachersThatDoNotRebuildAndRefusals) {
    const Bytes ala_t = ala_teacher(ala_doc());
    Bytes ala_bad_word = ala_t;
    // One flipped bit in the length word is enough: own and project are the same good chunk here,
    // so the refusal can come only from the teacher's state.
    ala_bad_word[4] ^= 1;
    // The row says 0.5 and 1.0 but the doubles say 0.5 and 0.5. Rebuilding from the row gives 1.0
    // for the second double, which differs from what the teacher holds.
    const Bytes fr_t = fr_pt(Bytes(16, 'a')), kj_t = kj_pt(HALF + ONE, D_HALF + D_HALF);
    const Bytes av_t = av_pt(av_doc(av_par("sld1", "0.1")));
    // Two kinds of refusal are told apart. A teacher whose own chunk gives other bytes than its
    // state gets NOT_REBUILT, while a form that cannot be read gets the reader's reason in
    // brackets. Red values take 8 bytes each, so a run of 24 bytes is 3 values against the
    // teacher's 2. In the last case the project's chunk is good and the teacher's is empty, yet
    // the reader's reason is given: the teacher is read first.
    const struct {
        const char* what;
        std::string sig;
        Bytes state, own, project;
        std::string why;
    } cases[] = {
        {"Analog Lab 4's length word", "ArtuAla2", ala_bad_word, ala_chunk(ala_doc()), ala_chunk(ala_doc()),
         NOT_REBUILT},
        {"Analog Lab 4 missing a field", "ArtuAla2", ala_t, ala_chunk(ala_doc()), ala_chunk("no fields"),
         "its saved state was not read (the archive holds MASTER no times, not once)"},
        {"Analog Lab 4's list", "ArtuAla2", ala_teacher(ala_doc(), 765), ala_chunk(ala_doc()), ala_chunk(ala_doc()),
         "its saved state was not read (the list holds 765 entries (766 read))"},
        {"Red 2 against Red 3", "FCUSrd3C", fr_t, fr_reaper(Bytes(16, 'a')), fr_reaper(Bytes(24, 'a')),
         "its saved state was not read (3 values where Pro Tools' form holds 2)"},
        {"Red: another run", "FCUSrd2E", fr_t, fr_reaper(Bytes(16, 'b')), fr_reaper(Bytes(16, 'a')), NOT_REBUILT},
        {"FreeAMP's doubles are not its row's", "KlevPjss", kj_t, kj_reaper(HALF + ONE), kj_reaper(HALF + ONE),
         NOT_REBUILT},
        {"Antares: an id not held", "AntrWarm", av_t, av_doc(av_par("driv", "0.1")), av_doc(av_par("what", "1")),
         "its saved state was not read (REAPER's document names a control the table does not hold: 'what')"},
        {"Antares: no chunk of the teacher's", "AntrWarm", av_t, "", av_doc(av_par("driv", "1")),
         "its saved state was not read (no <?xml ... </SessionChunkData> document)"},
    };
    for (const auto& c : cases) {
        LibraryGiven lib(plan->run, {{c.sig, teacher_of(c.sig, c.state, c.own)}});
        Insert q;
        q.sig = c.sig;
        q.chunk = c.project;
        auto [vals, why] = plan->taught_state(q, 2);
        EXPECT_FALSE(vals) << c.what;
        EXPECT_EQ(why.value_or(""), c.why) << c.what;
    }
    // Each switch at "0" leaves its plug-in to the routes after the rules.
    const struct {
        // These teachers cannot pass their maker's rule, so a rule that still ran would show
        // itself by its reason.
        const char* sw;
        std::string sig;
        Bytes state, own;
    } off[] = {
        {"SORVANT_ALAB", "ArtuAla2", ala_bad_word, ala_chunk(ala_doc())},
        {"SORVANT_FOCUSRITE", "FCUSrd3C", fr_t, fr_reaper(Bytes(16, 'b'))},
        {"SORVANT_KLEVJUCE", "KlevBafr", kj_t, kj_reaper(HALF + ONE)},
        {"SORVANT_AVOX", "AntrWarm", av_t, ""},
    };
    for (const auto& c : off) {
        // The switch is set before the route is asked and lasts for one pass of the loop, so one
        // maker's switch does not carry over to the next case.
        EnvVar sw(c.sw, "0");
        LibraryGiven lib(plan->run, {{c.sig, teacher_of(c.sig, c.state, c.own)}});
        Insert q;
        q.sig = c.sig;
        q.chunk = c.own;
        // An answer with values gives an empty string here and passes too. The test asks only that
        // neither of the rules' two reasons comes back, not what the later routes decide.
        const std::string why = plan->taught_state(q, 2).second.value_or("");
        EXPECT_NE(why, NOT_REBUILT) << c.sw;
        EXPECT_EQ(why.find("its saved state was not read"), std::string::npos) << c.sw;
    }
}

// The run's Pro Tools list with Line 6's types.
void list_line6(Run& run) {
    // The maker, product and type id joined together make the names used further down, such as
    // Lin6HelxHXNM. Both types are 2 in and 2 out, in line with the 2 given to pred_state.
    for (const auto& [prod, id] : {std::pair{"Helx", "HXNM"}, std::pair{"6HLD", "HDxx"}}) {
        ptcache::TypeRec r;
        r.id = id;
        r.in = r.out = 2;
        r.stem_in = r.stem_out = 1;
        r.native = true;
        r.effect = std::string("com.line6.") + prod;
        r.name = std::string("Line 6 ") + prod;
        r.source = "table";
        r.sc = -100;
        r.g41 = 0;
        run.plugin_list.types()[{"Lin6", prod}].push_back(r);
    }
}

Bytes helix_chunk(const Bytes& after = Bytes(8, '\0')) {
    Bytes run = "RHCP" + Bytes(40, 'r');
    // These two bytes are the hex digits 82 and 03, low byte first. Helix Native's test expects
    // them back as 3.82.
    run[18] = '\x82';
    run[19] = '\x03';
    // The run is 44 bytes, so its word is 44 and the component with its tag and word is 52. The
    // outer frame then holds 52, the word 1, the component and the controller state given in
    // after, which by default is 8 zero bytes.
    const Bytes comp = "CMXH" + testing_session::le32b(static_cast<std::uint32_t>(run.size())) + run;
    return testing_session::le32b(static_cast<std::uint32_t>(comp.size())) + testing_session::le32b(1) + comp + after;
}

// The vst3 flag goes into both the label and the last part of pred, so the two cannot disagree.
// The label names Helix Native whatever the product; the product itself is in sig and pred.
Insert pred_block(const std::string& prod, const Bytes& chunk, bool vst3) {
    Insert q;
    q.sig = "PRED:Lin6" + prod;
    q.label = std::string(vst3 ? "VST3" : "VST") + ": Helix Native (Line 6)";
    q.chunk = chunk;
    q.pred = std::make_tuple(std::string("Lin6"), prod, std::string("by its name"), vst3);
    return q;
}

TEST_F(MakerRoute, HelixNativeAndLineSixPredicted) {
    list_line6(*plan->run);
    // pred_state also writes to the insert it is given, setting pred_helix and pred_how, so the
    // insert is a named variable that can be checked afterwards.
    Insert helix = pred_block("Helx", helix_chunk(helixnat::AFTER[1]), true);
    auto [vals, why] = plan->pred_state(helix, 2);
    ASSERT_TRUE(vals) << why.value_or("");
    EXPECT_EQ(value(*vals, "__state"), *helixnat::state(helix_chunk(helixnat::AFTER[1]), "Lin6HelxHXNM").state +
                                           Bytes(4, '\0'));
    EXPECT_EQ(value(*vals, "__shown"), "Line 6 Helx");
    EXPECT_EQ(value(*vals, "__file"), "<none>");
    EXPECT_TRUE(helix.pred_helix);
    ASSERT_TRUE(helix.pred_how);
    EXPECT_EQ(std::get<2>(*helix.pred_how), "3.82");

    // Helix Native's own route refuses first a VST2 block, then a controller state of 16 zero
    // bytes, whose size is named in the reason.
    Insert vst2 = pred_block("Helx", helix_chunk(), false);
    EXPECT_EQ(plan->pred_state(vst2, 2).second.value_or(""),
              "only Helix Native's VST3 form has been read (this one is VST)");
    Insert bad = pred_block("Helx", helix_chunk(Bytes(16, '\0')), true);
    EXPECT_EQ(plan->pred_state(bad, 2).second.value_or(""),
              "its VST3 chunk holds a controller state of a form not read (16 bytes)");

    Insert other = pred_block("6HLD", helix_chunk(), true);
    auto [ovals, owhy] = plan->pred_state(other, 2);
    ASSERT_TRUE(ovals) << owhy.value_or("");
    EXPECT_EQ(value(*ovals, "__state"), *helixnat::line6_state(helix_chunk(), "Lin66HLDHDxx").state + Bytes(4, '\0'));
    EXPECT_EQ(std::get<2>(*other.pred_how),
              "VST3 component in Line 6's frame (chunk HXMC), Pro Tools' control list left for it to fill");
    EXPECT_FALSE(other.pred_helix);
    Insert other_bad = pred_block("6HLD", helix_chunk(helixnat::AFTER[1]), true);
    EXPECT_EQ(plan->pred_state(other_bad, 2).second.value_or(""),
              "its VST3 chunk is not one component and an empty controller state");
    // With Helix's own route off, Helix Native goes Line 6's way.
    EnvVar off("SORVANT_HELIXPRED", "0");
    Insert helix_off = pred_block("Helx", helix_chunk(), true);
    ASSERT_TRUE(plan->pred_state(helix_off, 2).first);
    EXPECT_FALSE(helix_off.pred_helix);
    EXPECT_EQ(std::get<2>(*helix_off.pred_how),
              "VST3 component in Line 6's frame (chunk HXMC), Pro Tools' control list left for it to fill");
}

// A CLAP block: its display name and id, and a STATE child of the lines given.
Node clap(const std::string& id, const std::vector<Tokens>& state_lines = {}, bool with_state = true) {
    Node x;
    x.tag = "CLAP";
    x.args = {"CLAP: Pro-Q 3 (FabFilter)", id};
    // Without with_state there is no STATE child at all, which is not the same as a STATE child
    // with no lines.
    if (with_state) {
        auto s = std::make_shared<Node>();
        s->tag = "STATE";
        for (const auto& l : state_lines) s->add_line(l);
        x.kids.push_back(s);
    }
    return x;
}

TEST(ClapBlock, StateIsItsBase64Lines) {
    // The first word is dropped only when it counts the bytes after it. Here it is 8 with 8 bytes
    // following, so abcdefgh is left. In whole it is 12, the full length with the word included,
    // and all 12 bytes stay.
    const Bytes eight = testing_session::le32b(8) + "abcdefgh";
    const Bytes whole = testing_session::le32b(12) + "abcdefgh";
    const std::string b64 = common::base64_encode(eight);
    // The 7-byte state keeps its word even though 3 does count the rest, because states under 8
    // bytes are returned whole. The 12 bytes of eight make 16 base64 characters, cut into two
    // lines of 8 that must be joined again. The text abc is not a full group of four, and gives an
    // empty state.
    const struct {
        const char* what;
        Node x;
        Bytes want;
    } cases[] = {
        {"no STATE", clap("id", {}, false), ""},
        {"its length word dropped", clap("id", {{b64}}), "abcdefgh"},
        {"a first word of the whole length kept", clap("id", {{common::base64_encode(whole)}}), whole},
        {"a state under 8 bytes whole", clap("id", {{common::base64_encode(testing_session::le32b(3) + "abc")}}),
         testing_session::le32b(3) + "abc"},
        {"lines joined, empty ones and second tokens not read",
         clap("id", {{b64.substr(0, 8), "ignored"}, {}, {b64.substr(8)}}), "abcdefgh"},
        {"text that is not base64", clap("id", {{"abc"}}), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(clap_state(c.x), c.want) << c.what;
    // With two STATE children the first is read and the second is not added to it.
    Node two = clap("id", {{b64}});
    auto second = std::make_shared<Node>();
    second->tag = "STATE";
    second->add_line(Tokens{common::base64_encode("other")});
    two.kids.push_back(second);
    EXPECT_EQ(clap_state(two), "abcdefgh");
}

TEST(ClapBlock, IdTableAndTaughtRoute) {
    const sorvant::Options options = sorvant::Options::from_words({});
    sorvant_testing::started();
    sorvant_testing::TempDir d;
    const std::string table = d / "ids.tsv";
    // The rows end in CR LF, LF or a lone CR, and all three must split. The heading, the # row and
    // com.three, which has no fourth column, are left out, and of the two com.q3 rows the later
    // stands. That leaves com.q3, com.c2, com.try and com.other, the 4 ids counted below.
    common::write_file(table, "clap_id\tmaker\tproduct\tnote\r\n# com.x\tA\tB\tC\r\ncom.three\tFabF\tFQ3p\r\n"
                              "com.q3\tXXXX\tYYYY\tfirst\r\ncom.q3\tFabF\tFQ3p\tlater\r\ncom.c2\tFabF\tFC2p\t\n"
                              "com.try\tFabF\tFTRY\t\rcom.other\tOthr\tPlug\t\n");
    EnvVar t("SORVANT_CLAPTABLE", table.c_str());
    const RunPtr run = new_run();
    const auto& ids = clap_ids(*run);
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_EQ(ids.at("com.q3"), std::make_pair(std::string("FabF"), std::string("FQ3p")));
    EXPECT_FALSE(ids.contains("com.three"));
    for (const auto& [mfr, prod] : {std::pair{"FabF", "FQ3p"}, std::pair{"FabF", "FC2p"}, std::pair{"FabF", "FTRY"},
                                    std::pair{"Othr", "Plug"}}) {
        ptcache::TypeRec r;
        r.id = "ty01";
        r.name = std::string("Listed ") + prod;
        run->plugin_list.types()[{mfr, prod}].push_back(r);
    }
    EXPECT_EQ(clap_ident(*run, clap("com.q3")).how, "by its CLAP id com.q3 in the table quorvel carries");
    // A match by rfind at position 0 tests only the beginning, as the rest of the sentence depends
    // on what is tried after the table.
    EXPECT_EQ(clap_ident(*run, clap("com.none")).how.rfind("its CLAP id 'com.none' is in no table quorvel carries, and ", 0), 0u);

    // These teachers have an ident and a product but no types, which is enough for clap_taught to
    // choose among them.
    auto lib_of = [](std::vector<std::pair<std::string, std::string>> entries) {
        std::vector<std::pair<std::string, Teacher>> out;
        for (auto& [sig, ident] : entries) {
            Teacher te;
            te.ident = ident;
            te.product = sig;
            out.emplace_back(sig, te);
        }
        return out;
    };
    // In the cases below, the ident with angle brackets goes with a VST2 teacher and the one with
    // braces with a VST3 teacher.
    LibraryGiven lib(run, lib_of({{"FabFFQ3p", "1<AB>"}, {"FabFFC2p", "1{AB}"}, {"FabFFTRY", "2{AB}"}, {"OthrPlug", "3<AB>"}}));
    // Blocks without a state: FabFilter's converter refuses them, and the route says why.
    const std::string NO_FFBS = "its CLAP state is not FabFilter's measured form (the CLAP state does not begin with FFBS)";
    // A block without a state works as a probe. If a teacher is taken, its converter runs and
    // gives NO_FFBS; if none is taken, the reason stays empty. com.try is passed over until its
    // signature is in the comma-separated list of teachers to try.
    const struct {
        const char* what;
        std::string id;
        const char* tried;
        std::string why;
    } cases[] = {
        {"Pro-Q 3 from its VST2 teacher", "com.q3", nullptr, NO_FFBS},
        {"Pro-C 2 from its VST3 teacher", "com.c2", nullptr, NO_FFBS},
        {"a teacher not admitted", "com.try", nullptr, ""},
        {"a teacher named to try", "com.try", "FabFFC2p,FabFFTRY", NO_FFBS},
        {"another maker's", "com.other", nullptr, ""},
    };
    for (const auto& c : cases) {
        EnvVar tr("SORVANT_TAUGHT_TRY", c.tried);
        const ClapTaught got = clap_taught(*run, clap(c.id));
        EXPECT_FALSE(got.sig) << c.what;
        // form has two uses: the reason when sig is empty, and the kind of state, doc or list,
        // when a teacher was found.
        EXPECT_EQ(got.form, c.why) << c.what;
    }
    // A document of the measured form: a VST2 teacher reads it as it is, a VST3 teacher as the
    // container of its values.
    auto doc = [](const std::string& code) {
        fabfdoc::DocParts p;
        // One little-endian float, 1.0, to match the count of 1. The length must be given, as the
        // bytes begin with zeros.
        p.floats = std::string("\0\0\x80\x3f", 4);
        p.count = 1;
        p.name = "Vox";
        return fabfdoc::build_doc(p, code);
    };
    // The length word counts only the document after it, so clap_state drops it and the converter
    // sees the document from its first byte.
    auto framed = [](const Bytes& d) { return Tokens{common::base64_encode(testing_session::le32b(d.size()) + d)}; };
    const ClapTaught q3 = clap_taught(*run, clap("com.q3", {framed(doc("FQ3p"))}));
    ASSERT_TRUE(q3.sig);
    EXPECT_EQ(*q3.sig, "FabFFQ3p");
    EXPECT_EQ(q3.form, "doc");
    EXPECT_EQ(q3.state, doc("FQ3p"));
    const ClapTaught c2 = clap_taught(*run, clap("com.c2", {framed(doc("FC2p"))}));
    ASSERT_TRUE(c2.sig);
    EXPECT_EQ(c2.form, "list");
    EXPECT_EQ(c2.state.substr(0, 4), "FabF");
    // The document is well formed but carries Pro-Q 3's code, so the teacher for Pro-C 2 must
    // refuse it.
    EXPECT_EQ(clap_taught(*run, clap("com.c2", {framed(doc("FQ3p"))})).form,
              "its CLAP state is not FabFilter's measured form (the CLAP state's metadata does not begin with b'FC2p' 3)");
    EnvVar off("SORVANT_CLAPTAUGHT", "0");
    // The same block gave NO_FFBS earlier, so an empty form shows that the route was not entered.
    EXPECT_EQ(clap_taught(*run, clap("com.q3")).form, "");
}

}  // namespace
