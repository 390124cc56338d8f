// FabFilter in the planner: the Pro-Q 3 reader and its inserts, Pro-C 2's VST2 list read as its
// VST3's container, and the taught states of the document and list forms and of the newer
// plug-ins.
#include <gtest/gtest.h>

#include <bit>

#include "common/digest.hpp"
#include "common/reafx.hpp"
#include "sorvant/project/fabf.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/testing/sorvant_reader_testing.hpp"
#include "sorvant/testing/taught_testing.hpp"
#include "sorvant/plugins/makers/ffstate.hpp"
#include "container/testing/testing_session.hpp"

namespace {

using namespace sorvant;
using common::Bytes;
using reader_testing::Switch;
using taught_testing_helpers::LibraryGiven;

// FabFilter's own documents and containers below are built with little-endian numbers, while the
// control list of list_teacher mixes in big-endian ones, so the two helpers cannot be swapped.
Bytes u32(std::uint32_t v) { return testing_session::le32b(v); }
Bytes be32(std::uint32_t v) { return testing_session::be32b(v); }

// Builds a small Pro-Q 3 document whose preset name, plug-in code and closing section can be
// varied. With the default preset it is 91 bytes long. Without ffex it ends 12 bytes earlier, at
// 79, which is the form the reader takes for an older Pro-Q 3.
Bytes doc_of(const Bytes& preset = "Bright Vocal", bool ffex = true, const Bytes& code = "FQ3p", float v = 0.5f) {
    Bytes d = "FFBS" + u32(1) + u32(3);
    for (int i = 0; i < 3; ++i) common::put_f32le(d, v);
    // The preset's length is taken from the string itself, so names of differing length still give
    // a well-formed document. The byte runs holding zeros are given an explicit length, as a plain
    // literal would be cut at its first zero.
    d += code + u32(3) + u32(static_cast<std::uint32_t>(preset.size())) + preset +
         Bytes("\xff\xff\xff\xff\x01\x00\x00\x00", 8) + u32(3) + "Vox" + u32(1) + Bytes("CuSV\x01\x00\x00\x00", 8) + u32(0);
    if (ffex) d += Bytes("FFEx\x01\x00\x00\x00", 8) + u32(0);
    return d;
}

// Makes the project node the readers take: the VST arguments, a base64 header line and a base64
// line with the state. An empty state gets a header line alone, and fxinfo stays unset unless
// given, which leaves the insert without bypass or wet settings.
NodePtr block(const Bytes& state, const std::string& ident = "1179726704<5653544651337066616266696C746572>",
              std::optional<FxInfo> info = std::nullopt) {
    auto x = std::make_shared<Node>();
    x->tag = "VST";
    x->args = {"VST: FabFilter Pro-Q 3 (FabFilter)", "x.dll", "0", "", ident};
    // The header carries the state's length, so it has to be built from the same bytes that are
    // encoded on the line after it.
    const Bytes head = common::pin_header("abcd", common::PIN_MAGIC, {1, 2}, {1, 2}, static_cast<std::int32_t>(state.size()), 0, 0);
    x->add_line(Tokens{common::base64_encode(head)});
    if (!state.empty()) x->add_line(Tokens{common::base64_encode(state)});
    if (info) x->fxinfo = std::make_shared<FxInfo>(*info);
    return x;
}

// Gives block the bypass words and the wet mix of an effect. With no wet given the field stays
// empty, which is different from a mix of some value.
FxInfo with(std::vector<std::string> bypass, std::optional<std::string> wet = std::nullopt) {
    FxInfo a;
    a.bypass = std::move(bypass);
    a.wet = std::move(wet);
    return a;
}

// Fetches the document from the single pair a Pro-Q 3 insert carries. A refused insert has no eqs,
// and at() then throws and fails the test instead of reading past the end.
const Bytes& doc_value(const Insert& q) { return std::get<Bytes>(q.eqs.at(0).at(0).second); }

// Starts the program's test setup before it makes a plan from an empty project. GoogleTest builds
// the fixture anew for each test, so tracks and notes added in one test do not reach another.
struct FabfPlan : ::testing::Test {
    void SetUp() override {
        sorvant_testing::started();
        plan = reader_testing::plan_of("");
    }
    std::unique_ptr<Plan> plan;
};

TEST_F(FabfPlan, ProQ3ReaderHandsTheDocumentOverWhole) {
    const Insert q = plan->read_fabf(*block(doc_of()), "VST: FabFilter Pro-Q 3 (FabFilter)");
    EXPECT_EQ(q.plug, "Q3");
    EXPECT_FALSE(q.why);
    ASSERT_EQ(q.eqs.size(), 1u);
    EXPECT_EQ(q.eqs[0].size(), 1u);
    EXPECT_EQ(doc_value(q), doc_of());
    EXPECT_EQ(q.preset, "Bright Vocal");
    EXPECT_TRUE(q.notes.empty());

    // A document without its closing section comes back completed: 70 bytes go in for the name
    // "Old" and 82 come out, with a note telling the user so.
    const Insert old = plan->read_fabf(*block(doc_of("Old", false)), "L");
    EXPECT_EQ(doc_value(old), doc_of("Old"));
    EXPECT_EQ(old.notes, (std::vector<std::string>{"its saved settings come from an older Pro-Q 3 and lack the last "
                                                   "section a Pro Tools session holds; an empty one is written"}));
    // The byte 0xff cannot occur in UTF-8, so the shown preset name gets the replacement character
    // U+FFFD, the bytes ef bf bd, in its place.
    EXPECT_EQ(plan->read_fabf(*block(doc_of("Bad\xff")), "L").preset, "Bad\xef\xbf\xbd");
    // A document taken from elsewhere is read as given, an empty one too.
    EXPECT_EQ(doc_value(plan->read_fabf(*block("junk"), "L", doc_of("Given"))), doc_of("Given"));
    // An empty string still counts as a given document. The reader must refuse it and not fall
    // back on the good state in the block.
    EXPECT_EQ(plan->read_fabf(*block(doc_of()), "L", std::string()).why,
              "its settings were not read (the state does not begin with FFBS)");
}

TEST_F(FabfPlan, ProQ3ReaderReasons) {
    // The bypass words are set here as well, yet a document that cannot be read leaves the insert
    // without flags. The wet mix case below is refused too but keeps its bypass flag.
    const Insert refused = plan->read_fabf(*block(doc_of("P", true, "FC2p"), "1<00>", with({"1", "1"})), "L");
    EXPECT_EQ(refused.why, "its settings were not read (the plug-in code after the 3 values is not b'FQ3p')");
    EXPECT_TRUE(refused.flags.empty());
    const Insert wet = plan->read_fabf(*block(doc_of(), "1<00>", with({"1", "0"}, "0.5")), "L");
    EXPECT_EQ(wet.why, "its wet/dry mix in REAPER is 0.5, which Pro Tools has no control for");
    EXPECT_TRUE(wet.eqs.empty());
    EXPECT_EQ(wet.flags, (std::set<std::string>{"bypass"}));
}

TEST_F(FabfPlan, ProQ3InsertsAreWrittenOnTheOneTrackThatPlaysThem) {
    TrackRec& t = plan->tracks.emplace_back();
    // The number must match the key used in reaeq below, which is how the planned insert finds its
    // track.
    t.n = 1;
    t.name = "Vox";
    t.width = 2;
    t.where = "track 1 'Vox'";
    // The older form is used on purpose, so that the plan has two notes to give: the one about
    // writing the insert and the one handed on from the reader.
    Insert q = plan->read_fabf(*block(doc_of("Bright Vocal", false)), "VST: FabFilter Pro-Q 3 (FabFilter)");
    q.flags = {"bypass"};
    plan->reaeq[1] = {"track 1 'Vox'", {q}};
    plan->plan_inserts();
    ASSERT_TRUE(plan->tracks[0].eq3);
    ASSERT_EQ(plan->tracks[0].eq3->size(), 1u);
    const PlannedInsert& w = plan->tracks[0].eq3->at(0);
    EXPECT_EQ(w.plug, "Q3");
    // The value written is the completed document, not the shorter one REAPER held. The byte count
    // in the note follows it: 91, not 79.
    EXPECT_EQ(w.values, (addinsert::Values{{"__doc", doc_of("Bright Vocal")}}));
    EXPECT_EQ(w.flags, (addinsert::Flags{"bypass"}));
    // Checked before the indexing below, since n - 2 on an unsigned count of 0 or 1 would wrap
    // round to a huge index.
    ASSERT_GE(plan->notes.size(), 2u);
    const std::size_t n = plan->notes.size();
    EXPECT_EQ(plan->notes[n - 2], "track 1 'Vox': plug-in VST: FabFilter Pro-Q 3 (FabFilter) is written as FabFilter "
                                  "Pro-Q 3 in Pro Tools" +
                                      flag_words(plan->run->options, {"bypass"}) + ", with its own saved settings (" +
                                      std::to_string(doc_of().size()) + " bytes, preset name 'Bright Vocal'), handed over whole");
    EXPECT_EQ(plan->notes[n - 1], "track 1 'Vox': plug-in VST: FabFilter Pro-Q 3 (FabFilter): its saved settings come "
                                  "from an older Pro-Q 3 and lack the last section a Pro Tools session holds; an empty one "
                                  "is written");

    // Written as two tracks: not written, and no place is kept.
    auto again = reader_testing::plan_of("");
    // Two records with the same number and the same place stand for one REAPER track that is
    // written as two.
    for (int k = 0; k < 2; ++k) {
        TrackRec& r = again->tracks.emplace_back();
        r.n = 1;
        r.name = k ? "Vox 2" : "Vox";
        r.where = "track 1 'Vox'";
    }
    again->reaeq[1] = {"track 1 'Vox'", {q}};
    again->plan_inserts();
    // This has to stop the test on failure, because back() on an empty list is undefined.
    ASSERT_FALSE(again->not_written.empty());
    EXPECT_EQ(again->not_written.back().second,
              "plug-in VST: FabFilter Pro-Q 3 (FabFilter): NOT written: the track is written as 2 tracks, and the "
              "plug-in on each is not the plug-in on their sum");
    EXPECT_FALSE(again->tracks[0].eq3);
}

TEST_F(FabfPlan, ProC2Vst2ListIsReadAsItsVst3Container) {
    Bytes list(fabf::C2_VST2_HEAD);
    for (int i = 0; i < 46; ++i) common::put_f32le(list, 0.5f);
    const Insert q = plan->read_taught(*block(list, std::string(fabf::C2_VST2_IDENT)), "VST: Pro-C 2 (FabFilter)", "FabFFC2p");
    EXPECT_FALSE(q.why);
    EXPECT_EQ(q.chunk, fabf::c2_vst2_as_fabf(list));
    Bytes bad = list;
    // Overwrites one whole float with the bits of 2.0 in the list's byte order. The length stays
    // that of 46 values, so the range check is what refuses it.
    bad.replace(12, 4, u32(std::bit_cast<std::uint32_t>(2.0f)));
    EXPECT_EQ(plan->read_taught(*block(bad, std::string(fabf::C2_VST2_IDENT)), "L", "FabFFC2p").why,
              "its settings were not read (a value of its state is not between 0 and 1 (2.0))");
}

// ---- taught states ----------------------------------------------------------------------------

using TypeFields = std::map<std::string, addinsert::Value>;

// Makes a library with one teacher of one type. The state is what Pro Tools saved and the chunk is
// REAPER's state for it; taught_state rebuilds the first from the second to check the teacher. The
// key is the signature followed by the type's code. Keep the result in a named local during the
// taught_state calls, as the tests here do.
LibraryGiven library_of(const RunPtr& run, const std::string& sig, const Bytes& key, const Bytes& state, const Bytes& chunk) {
    Teacher t;
    t.ident = "ident of " + sig;
    t.product = sig;
    t.types[key] = TypeFields{{"in", std::int64_t{2}}, {"out", std::int64_t{2}}, {"state", state}, {"chunk", chunk},
                              {"type", Bytes("type")},  {"file", Bytes("file")}, {"name", Bytes("Shown")}};
    return LibraryGiven(run, {{sig, t}});
}

Insert taught(const std::string& sig, const Bytes& chunk) {
    Insert q;
    q.plug = "TAUGHT";
    q.sig = sig;
    q.chunk = chunk;
    return q;
}

// Returns a marker text when there are no values or no state among them, so a failed comparison
// shows which of the two happened.
std::string state_of(const std::optional<addinsert::Values>& v) {
    if (!v) return "<none>";
    for (const auto& [k, x] : *v)
        if (k == "__state") return std::get<Bytes>(x);
    return "<absent>";
}

TEST_F(FabfPlan, DocumentFormBuildsReapersDocumentIntoTheTeachersFrame) {
    const Bytes teacher = fabf::pt_state(doc_of("Teacher"), "FQ3p");
    const auto lib = library_of(plan->run, "FabFFQ3p", "FabFFQ3pFQ3p", teacher, doc_of("Teacher"));
    // The document given lacks its closing section, and the state expected below has it, so the
    // document form completes older settings as the reader does.
    Insert q = taught("FabFFQ3p", doc_of("Mine", false));
    auto [v, why] = plan->taught_state(q, 2);
    EXPECT_FALSE(why);
    EXPECT_EQ(state_of(v), fabf::pt_state(doc_of("Mine"), "FQ3p"));

    Insert bad = taught("FabFFQ3p", doc_of("Mine", true, "FC2p"));
    EXPECT_EQ(plan->taught_state(bad, 2).second,
              "its saved document was not read (the plug-in code after the 3 values is not b'FQ3p')");
}

TEST_F(FabfPlan, DocumentFormTeacherThatDoesNotGiveItselfBackIsRefused) {
    // A teacher whose document lacks its FFEx section builds again one section longer.
    const Bytes teacher = fabf::pt_state(doc_of("Teacher", false), "FQ3p");
    const auto lib = library_of(plan->run, "FabFFQ3p", "FabFFQ3pFQ3p", teacher, doc_of("Teacher"));
    // This document is unreadable as well, but the reason expected is the teacher's, which shows
    // that the teacher is checked before the insert's own document is read.
    Insert q = taught("FabFFQ3p", "FFBS not a document");
    EXPECT_EQ(plan->taught_state(q, 2).second, "its teacher's document does not give the teacher back: not written");
}

// Pro Tools' control list of a FabFilter plug-in: n "d_" entries, then the preset name section.
Bytes list_teacher(std::size_t n, const Bytes& codes = "FabFFC2pFC2p") {
    // With the default codes this head is 68 bytes long, and the entries of 12 bytes each follow
    // it. The first entry's value therefore starts at byte 72, a place ListFormTeacherChecks
    // relies on.
    Bytes s = u32(1) + u32(0) + be32(0) + be32(1) + codes + "elckComplete Controls State" + Bytes(9, '\0') + "\x01\x01\x01\x01";
    for (std::size_t i = 0; i < n; ++i) {
        s += Bytes("d_\0\0", 4);
        // The value is a big-endian double written as two halves: 3fe00000 and then zeros make
        // 0.5.
        common::put_be32(s, 0x3fe00000);  // 0.5
        common::put_be32(s, 0);
    }
    const Bytes section = Bytes(16, 'v') + "FFPrFabFilter Preset Name" + Bytes(11, '\0') + Bytes(24, '\0');
    // The length in front of the section is four more than the section's own size: 76 bytes give
    // 80.
    return s + be32(static_cast<std::uint32_t>(section.size() + 4)) + section + Bytes(4, '\0');
}

// Builds the container that holds REAPER's values, with the name "Warm". The last value can be set
// apart from the others, so a test can tell whether it was kept, moved or dropped.
Bytes container(std::size_t n, float last = 0.5f) {
    Bytes c = "FabF" + u32(2) + u32(4) + "Warm" + u32(0) + u32(static_cast<std::uint32_t>(n));
    for (std::size_t i = 0; i < n; ++i) common::put_f32le(c, i + 1 == n ? last : 0.5f);
    return c;
}

TEST_F(FabfPlan, ListFormFillsTheTeachersControls) {
    const auto lib = library_of(plan->run, "FabFFC2p", "FabFFC2pFC2p", list_teacher(32), container(32));
    Insert same = taught("FabFFC2p", container(32, 0.25f));
    auto [v, why] = plan->taught_state(same, 2);
    ASSERT_TRUE(v) << why.value_or("");
    EXPECT_EQ(state_of(v), fabf::list_state(list_teacher(32), fabf::fabf_floats(container(32, 0.25f)), Bytes("Warm")));
    EXPECT_FALSE(same.fewer_note);

    // With 31 values for 32 controls the list is still built, and the note counts the difference,
    // 1. The note is left on the insert itself, so each case uses a new one.
    Insert older = taught("FabFFC2p", container(31));
    EXPECT_TRUE(plan->taught_state(older, 2).first);
    EXPECT_EQ(older.fewer_note, "its state holds 31 values, from an older build of the plug-in than Pro Tools' list of "
                                "32 controls: the 1 newer control(s) at their defaults");
    Insert newer = taught("FabFFC2p", container(33, 0.5f));
    EXPECT_TRUE(plan->taught_state(newer, 2).first);
    EXPECT_EQ(newer.fewer_note, "its state holds 33 values, from a newer build of the plug-in than the one whose Pro "
                                "Tools list of 32 controls this converter holds: the last 1 value(s) (0.5) not written");
    {
        // The inner block limits the switch to this case. With it at 0 a shorter state is refused
        // with a reason, where before it was written with a note.
        Switch off("SORVANT_FFFEWER", "0");
        Insert strict = taught("FabFFC2p", container(31));
        EXPECT_EQ(plan->taught_state(strict, 2).second,
                  "its values were not put into Pro Tools' list (the list holds more entries than REAPER's state holds "
                  "values (31))");
        EXPECT_FALSE(strict.fewer_note);
    }
}

TEST_F(FabfPlan, ListFormTeacherChecks) {
    // The teacher's own values differ from its list by one byte: tolerated; by two: refused.
    Bytes one = list_teacher(2);
    // Byte 72 is the first byte of the first control's value, 3f in the list rebuilt from 0.5.
    // Changing it makes one byte differ, and changing byte 73, e0, makes two, which is past what
    // is tolerated.
    one[72] = '\x01';
    Bytes two = one;
    two[73] = '\x01';
    for (const auto& [teacher, ok] : std::vector<std::pair<Bytes, bool>>{{one, true}, {two, false}}) {
        // Made inside the loop so that each teacher gets a library of its own.
        const auto lib = library_of(plan->run, "FabFFC2p", "FabFFC2pFC2p", teacher, container(2));
        Insert q = taught("FabFFC2p", container(2));
        const auto why = plan->taught_state(q, 2).second;
        if (ok) EXPECT_FALSE(why) << *why;
        else EXPECT_EQ(why, "its teacher does not give itself back from its own values: not written");
    }
    // A teacher whose codes are not its type's.
    const auto lib = library_of(plan->run, "FabFFC2p", "FabFFC2pFC2m", list_teacher(2), container(2));
    Insert q = taught("FabFFC2p", container(2));
    EXPECT_EQ(plan->taught_state(q, 2).second, "the list built for it is not the size and kind of the teacher's");
}

TEST_F(FabfPlan, NewerPlugInsTakeReapersDocumentInTheTeachersFrame) {
    const Bytes meta = Bytes("FQ4p\x03\x00\x00\x00", 8) + "preset";
    // Wraps a document as REAPER's state of the newer plug-ins. The metadata is the same as in the
    // teacher's state, so the document is the one part that differs between the cases.
    const auto chunk = [&](const Bytes& doc) {
        return u32(0) + u32(1) + doc + "FFpr" + u32(1) + u32(0) + meta + "FFed" + Bytes(8, '\0');
    };
    const Bytes doc = "FFBS" + Bytes(40, 'd');
    const Bytes teacher = Bytes(61, 'h') + doc + meta + "FFEx\x01" + Bytes(7, '\0');
    const auto lib = library_of(plan->run, "FabFFQ4p", "FabFFQ4pFQ4p", teacher, chunk(doc));
    Insert q = taught("FabFFQ4p", chunk("FFBS" + Bytes(40, 'e')));
    // The teacher's first 61 bytes, the metadata and the closing section stay as they were, and
    // just the document between them is replaced. Both documents are 44 bytes long, so the size
    // does not change either.
    EXPECT_EQ(state_of(plan->taught_state(q, 2).first), Bytes(61, 'h') + "FFBS" + Bytes(40, 'e') + meta + "FFEx\x01" + Bytes(7, '\0'));
    Insert bad = taught("FabFFQ4p", "FFBS only");
    EXPECT_EQ(plan->taught_state(bad, 2).second,
              "its saved state was not read (REAPER's state is not FFBS, FFpr, FQ4p metadata and FFed)");
    // This teacher's chunk holds a document of x bytes while its state holds one of d bytes, so
    // rebuilding cannot match. The insert is the one that was accepted above, so the refusal comes
    // from the teacher alone.
    const auto own = library_of(plan->run, "FabFFQ4p", "FabFFQ4pFQ4p", teacher, chunk("FFBS" + Bytes(40, 'x')));
    EXPECT_EQ(plan->taught_state(q, 2).second,
              "its teacher does not rebuild itself: not written (a malformed state can hang Pro Tools)");
}

}  // namespace
