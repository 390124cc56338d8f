// FabFilter's value containers, the VST2 Pro-C 2's value list, Pro Tools' control list, the
// CLAP forms, and the project and session readers with the fabf program's check and listing.
#include "sorvant/plugins/makers/fabf.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <sstream>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/plugins/addinsert.hpp"
#include "container/testing/testing_session.hpp"

namespace {

using common::Bytes;
using namespace fabf;

Bytes u32(std::uint32_t v) { return testing_session::le32b(v); }
Bytes be32(std::uint32_t v) { return testing_session::be32b(v); }
// Stores the float's bit pattern in little-endian order, as f32_at reads it back.
Bytes f32le(float v) { return u32(std::bit_cast<std::uint32_t>(v)); }

template <class F>
std::string refusal(F f) {
    try {
        f();
    } catch (const Refuse& r) {
        return r.what();
    }
    return "<none>";
}

// REAPER's "FabF" container with a preset name and the values given.
Bytes container(const Bytes& preset, const std::vector<float>& values, std::uint32_t version = 2) {
    // With an empty name the header is five words, so the values begin at byte 20; the truncation
    // cases count on this.
    Bytes c = "FabF" + u32(version) + u32(static_cast<std::uint32_t>(preset.size())) + preset + u32(0) +
              u32(static_cast<std::uint32_t>(values.size()));
    for (float v : values) c += f32le(v);
    return c;
}

// A Pro-Q 3 document with the values given.
Bytes q3_doc(const std::vector<float>& values, const Bytes& name = "Vox", bool ffex = true, const Bytes& code = "FQ3p") {
    // The head is 12 bytes, so the values end at 12 + 4 x their number, and the code and the word
    // 3 that clap_as checks follow there directly.
    Bytes d = "FFBS" + u32(1) + u32(static_cast<std::uint32_t>(values.size()));
    for (float v : values) d += f32le(v);
    d += code + u32(3) + u32(6) + "Preset" + Bytes("\xff\xff\xff\xff\x01\x00\x00\x00", 8) +
         u32(static_cast<std::uint32_t>(name.size())) + name + u32(1) + Bytes("CuSV\x01\x00\x00\x00", 8) + u32(0);
    // Without this 12-byte tail, the document stands for one whose FFEx is absent, which parse_doc
    // reports as no value.
    if (ffex) d += Bytes("FFEx\x01\x00\x00\x00", 8) + u32(0);
    return d;
}

// A teacher state of the list form: the 28-byte head, the list, the preset section and the end.
Bytes list_teacher(const std::string& kinds, const Bytes& name = "Old") {
    // Four words and twelve letters make the 28 bytes that list_state expects ahead of the list.
    Bytes s = u32(1) + u32(0) + be32(0) + be32(1) + "FabFFC2pFC2p";
    // The 27 characters of the head and nine NULs put the mark at byte 64 and the first entry at
    // 68, the offsets that the list tests use.
    s += "elckComplete Controls State" + Bytes(9, '\0') + "\x01\x01\x01\x01";
    // Every integer starts as 7 and every double as eight 0x11 bytes, so an entry that was not
    // overwritten can be recognised.
    for (char k : kinds) s += k == 'l' ? Bytes("l_\0\0", 4) + be32(7) : Bytes("d_\0\0", 4) + Bytes(8, '\x11');
    // The preset chunk's length counts its own word and what follows up to the last four bytes.
    const Bytes section = Bytes(16, 'v') + "FFPrFabFilter Preset Name" + Bytes(11, '\0') + name + Bytes(20, '\0');
    // The name begins 36 bytes after "FFPr": 25 characters of text and 11 NULs. The length word
    // equals the number of bytes that follow it, the final four included.
    s += be32(static_cast<std::uint32_t>(section.size() + 4)) + section + Bytes(4, '\0');
    return s;
}

TEST(Fabf, ContainerValuesAndPresetName) {
    // The four bytes in front show that the container is found by searching and need not open the
    // chunk.
    const Bytes c = "lead" + container("Warm", {1.5f, -2.0f});
    EXPECT_EQ(fabf_floats(c), (std::vector<double>{1.5, -2.0}));
    EXPECT_EQ(fabf_preset(c), "Warm");
    // Version 7 would be refused by fabf_floats, but the name is read without a look at the
    // version.
    EXPECT_EQ(fabf_preset(container("", {1.0f}, 7)), "");
    // 4095 is the largest count that the reader accepts.
    EXPECT_EQ(fabf_floats(container("", std::vector<float>(4095, 0.25f))).size(), 4095u);

    // Among these, a first container of version 3 hides a good one behind it, "xxFabF" ends before
    // its version word, and the cut at 20 bytes keeps a count of 2 without any value. In the last
    // case the name claims 9 bytes where 3 remain, and the sentence comes from the string reader.
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {"no container", "no FabF container of version 2 in the state"},
        {container("", {1.0f}, 3) + container("", {1.0f}), "no FabF container of version 2 in the state"},
        {Bytes("xxFabF", 6), "no FabF container of version 2 in the state"},
        {container("", {}), "the container's count of values runs past its end"},
        {container("", {1.0f, 2.0f}).substr(0, 20), "the container's count of values runs past its end"},
        {"FabF" + u32(2) + u32(0) + u32(5), "the word after the preset name is not 0"},
        {"FabF" + u32(2) + u32(9) + "abc", "a string of 9 bytes runs past the document's end"},
    };
    for (const auto& [chunk, sentence] : cases) EXPECT_EQ(refusal([&] { fabf_floats(chunk); }), sentence) << sentence;
    EXPECT_EQ(refusal([] { fabf_preset("none"); }), "no FabF container in the state");
}

TEST(Fabf, ProC2Vst2ValuesInThePlugInsUnits) {
    // Values left at 0 map to the lower end of their rule; those set below each pick a different
    // branch or edge.
    std::vector<float> v(46, 0.0f);
    v[0] = 1.0f;               // 8 steps
    v[1] = 0.5f;               // -60 to 0
    v[7] = 0.4999999f;         // 2 steps
    v[14] = 0.5f;              // 2 steps, a half goes up
    v[21] = 0.5f;              // log2 Hz
    v[22] = 0.0625f;           // 9 steps
    v[25] = 1.0000005f;        // just above 1: 1
    v[30] = -0.0000005f;       // just below 0: 0
    Bytes chunk(C2_VST2_HEAD);
    for (float x : v) chunk += f32le(x);
    // The extra bytes at the end show that anything after the 46 values is ignored.
    const auto u = c2_vst2_units(chunk + "tail");
    ASSERT_EQ(u.size(), 46u);
    EXPECT_EQ(u[0], 7.0);
    EXPECT_EQ(u[1], -30.0);
    // 0.4999999 + 0.5 stays below 1 and floors to 0, whereas an exact half reaches 1.
    EXPECT_EQ(u[7], 0.0);
    EXPECT_EQ(u[14], 1.0);
    // The midpoint of the two log2 limits: (4.3219 + 14.2877) / 2, rounded to single precision.
    EXPECT_EQ(u[21], 9.30482006072998);
    EXPECT_EQ(u[22], 1.0);
    // The two values just outside 0 to 1 must land exactly on the limits of their rule, which
    // shows that they are clamped before scaling.
    EXPECT_EQ(u[25], 14.287712097167969);
    EXPECT_EQ(u[30], 4.321928024291992);

    const Bytes as = c2_vst2_as_fabf(chunk);
    // 20 bytes of header with an empty name, then 46 x 4 bytes of values.
    EXPECT_EQ(as.size(), 204u);
    // Exact equality holds because the units are already single-precision numbers when they are
    // written as floats.
    EXPECT_EQ(fabf_floats(as), u);
    EXPECT_EQ(fabf_preset(as), "");

    // Gives a copy of the good chunk with just value i replaced, so each refusal has a single
    // cause.
    const auto with = [&](std::size_t i, float x) {
        Bytes c = chunk;
        c.replace(8 + 4 * i, 4, f32le(x));
        return c;
    };
    // One hundred-thousandth above 1 is beyond the millionth of slack; the sentence shows the
    // float widened to double, hence the long number.
    EXPECT_EQ(refusal([&] { c2_vst2_units(with(3, 1.00001f)); }),
              "a value of its state is not between 0 and 1 (1.0000100135803223)");
    EXPECT_EQ(refusal([&] { c2_vst2_units(with(3, std::nanf(""))); }), "a value of its state is not between 0 and 1 (nan)");
    // One byte short of the 8 + 184 = 192 that are needed.
    EXPECT_EQ(refusal([&] { c2_vst2_units(chunk.substr(0, 191)); }), "its state holds fewer than 46 values");
    EXPECT_EQ(refusal([&] { c2_vst2_as_fabf("FabF"); }),
              "its state is not the plain list of values REAPER keeps for this VST2");
}

TEST(Fabf, ControlListTakesTheValuesAndThePresetName) {
    // The entries lie at 68 (l, value at 72), 76 (d, value at 80) and 88 (l, value at 92).
    const Bytes teacher = list_teacher("ldl");
    EXPECT_EQ(list_count(teacher), 3u);
    EXPECT_EQ(list_count("no list"), 0u);
    // 2.5 and -0.5 both lie halfway between whole numbers; they go to the even neighbours 2 and 0,
    // so the integer entries hold those.
    const Bytes out = list_state(teacher, {2.5, f32(0.1), -0.5}, Bytes("New"));
    ASSERT_EQ(out.size(), teacher.size());
    EXPECT_EQ(out.substr(68, 8), Bytes("l_\0\0", 4) + be32(2));
    Bytes d;
    // The trailing zero bits of the second word come from widening a float: the double is stored
    // as given, not as the nearest double to 0.1.
    common::put_be32(d, 0x3fb99999);
    common::put_be32(d, 0xa0000000);  // the single-precision 0.1 widened
    EXPECT_EQ(out.substr(80, 8), d);
    EXPECT_EQ(out.substr(88, 8), Bytes("l_\0\0", 4) + be32(0));
    const std::size_t name_at = teacher.find("FFPr") + 36;
    // The NULs behind "New" show that the field is cleared after the name.
    EXPECT_EQ(out.substr(name_at, 5), Bytes("New\0\0", 5));
    EXPECT_EQ(out.substr(0, 68), teacher.substr(0, 68));
    // The other half-way case: 3.5 goes up to the even 4, where 2.5 went down.
    EXPECT_EQ(list_state(teacher, {3.5, 0, 0}).substr(72, 4), be32(4));

    // Its own values give the teacher back; no preset leaves the section alone.
    Bytes own = teacher;
    // The 0x11 filler is awkward to write as a number, so the double is set to 0.0, whose bytes
    // are all zero; then 7, 0, 7 are the teacher's own values.
    own.replace(80, 8, Bytes(8, '\0'));
    EXPECT_EQ(list_state(own, {7, 0, 7}), own);
    // An empty preset is not the same as none: it wipes "Old", whereas leaving it out keeps the
    // section untouched.
    EXPECT_EQ(list_state(teacher, {1, 1, 1}, Bytes("")).substr(name_at, 3), Bytes(3, '\0'));

    // Fewer: extra values dropped, missing ones keep the teacher's.
    EXPECT_EQ(list_state(teacher, {1, 1, 1, 1}, std::nullopt, true).size(), teacher.size());
    // With one value for three entries, the last one still holds the teacher's 7.
    EXPECT_EQ(list_state(teacher, {1}, std::nullopt, true).substr(88, 8), teacher.substr(88, 8));

    // From the name to the end there are 3 + 20 + 4 bytes, so the field is 23 long. A name of 22
    // fits and one of 23 is refused, since one NUL has to remain.
    const std::size_t field = teacher.size() - name_at - 4;
    EXPECT_EQ(list_state(teacher, {1, 1, 1}, Bytes(field - 1, 'n')).size(), teacher.size());
    // One broken rule per case: a name that fills its field, a value too many, a value too few, a
    // head moved to byte 29, a teacher cut right before the mark at 64, and an integer beyond 32
    // bits.
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] { list_state(teacher, {1, 1, 1}, Bytes(field, 'n')); }, "the preset's name is longer than its field"},
        {[&] { list_state(teacher, {1, 1, 1, 1}); }, "the list holds 3 entries where REAPER's state holds 4 values"},
        {[&] { list_state(teacher, {1, 1}); }, "the list holds more entries than REAPER's state holds values (2)"},
        {[&] { list_state("x" + teacher, {1, 1, 1}); }, "the teacher's state is not a Complete Controls State list"},
        {[&] { list_state(teacher.substr(0, 64), {}); }, "no 01 01 01 01 ahead of the list's entries"},
        {[&] { list_state(teacher, {1e12, 1, 1}); }, "a value of REAPER's state is not a whole number the list can hold (1000000000000.0)"},
        {[&] {
             Bytes t = teacher;
             // Replacing one letter keeps every length and offset intact, so only the search for
             // the section's text can fail.
             t.replace(t.find("FFPr"), 1, "X");
             list_state(t, {1, 1, 1}, Bytes("a"));
         },
         "what follows the list is not the preset name section"},
    };
    for (const auto& [call, sentence] : cases) EXPECT_EQ(refusal(call), sentence) << sentence;
}

TEST(Fabf, ClapDocumentInItsTeachersForms) {
    // The metadata code is FC2p here, because clap_as compares it with the code it is given.
    const Bytes doc = q3_doc({1.0f, 2.0f}, "Vox", true, "FC2p");
    EXPECT_EQ(clap_as(doc, "doc", "FC2p"), doc);
    const Bytes list = clap_as(doc, "list", "FC2p");
    // Reading the list form back with the container readers shows that the two layouts agree.
    EXPECT_EQ(fabf_floats(list), (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(fabf_preset(list), "Preset");
    const Bytes fresh = clap_as(doc, "new", "FC2p");
    const std::uint32_t a = common::le32(fresh, 0);
    // The values end at 12 + 2 x 4 = 20; the first part adds 12 bytes of its own, so its length
    // word says 32.
    const std::size_t n = 12 + 8;
    EXPECT_EQ(a, n + 12);
    // The second length word comes after the first part's two words and its 32 bytes, at offset
    // 40.
    EXPECT_EQ(common::le32(fresh, 8 + a), doc.size() - n + 12);
    EXPECT_EQ(fresh.substr(fresh.size() - 12), Bytes("FFed") + Bytes(8, '\0'));

    // Four bytes are too few for the 12-byte head, so this is refused even though the letters are
    // right.
    EXPECT_EQ(refusal([&] { clap_as("FFBS", "doc", "FC2p"); }), "the CLAP state does not begin with FFBS");
    EXPECT_EQ(refusal([&] { clap_as(doc, "doc", "FQ3p"); }), "the CLAP state's metadata does not begin with b'FQ3p' 3");
    // The document itself is valid for FC2p, so only the form is left to be refused.
    EXPECT_EQ(refusal([&] { clap_as(doc, "vst", "FC2p"); }), "no CLAP form 'vst'");
}

// ---- the readers and the program -------------------------------------------------------------

// A REAPER block of a plug-in state: the label line, the header naming the state's length, the
// state in lines of at most `width` bytes, and a line after it.
std::string rpp_block(const std::string& label, const Bytes& state, std::size_t width = 64, const std::string& after = "AAAA") {
    std::string s = "    <VST \"" + label + "\" x.vst 0 \"\" 1234<56785678> \"\"\n";
    // The 16-byte header puts the length 12 bytes before its end, where rpp_blocks looks for it;
    // the first four bytes are filler.
    s += "      " + common::base64_encode(Bytes("hdr!") + u32(static_cast<std::uint32_t>(state.size())) + Bytes(8, '\0')) + "\n";
    for (std::size_t i = 0; i < state.size(); i += width)
        s += "      " + common::base64_encode(state.substr(i, width)) + "\n";
    // "AAAA" is valid base64 for three zero bytes, so if the reader went on past the declared
    // length, the state would come out too long.
    return s + "      " + after + "\n    >\n";
}

constexpr const char* Q3 = "VST: FabFilter Pro-Q 3 (FabFilter)";

TEST(Fabf, ProjectBlocksOfTheLabelsGiven) {
    sorvant_testing::TempDir dir;
    const Bytes a = q3_doc({1.0f}), b = q3_doc({2.0f}, "Bass", false);
    // Lines of 10 bytes make the first state span several lines. The second block fails on its
    // label, the third carries the label amid other text, and "<VSTX" holds the label but is not
    // the whole word "<VST".
    std::string text = "<REAPER_PROJECT\n" + rpp_block(Q3, a, 10) + rpp_block("VST: ReaEQ (Cockos)", "eq") +
                       rpp_block("VSTi: something FabFilter Pro-Q 3 (FabFilter) x", b) +
                       "    <VSTX \"FabFilter Pro-Q 3 (FabFilter)\"\n    >\n>\r\n";
    sorvant_testing::put(dir / "p.rpp", text);
    const auto blocks = rpp_blocks(dir / "p.rpp");
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].label.substr(0, 5), "<VST ");
    EXPECT_EQ(blocks[0].state, a);
    EXPECT_EQ(blocks[1].state, b);
    // The same label in lower case finds nothing, as the search heeds case.
    EXPECT_EQ(rpp_blocks(dir / "p.rpp", {"fabfilter pro-q 3"}).size(), 0u);

    // A block whose last line carries more than its header says is refused, not cut.
    std::string over = rpp_block(Q3, a);
    // The header now claims two bytes fewer than the lines hold, so the last line overshoots the
    // length.
    const Bytes head = Bytes("hdr!") + u32(static_cast<std::uint32_t>(a.size() - 2)) + Bytes(8, '\0');
    // The offset of 7 skips the line break and the six spaces of indentation; both headers are 16
    // bytes, so their base64 has the same length.
    over.replace(over.find('\n') + 7, common::base64_encode(head).size(), common::base64_encode(head));
    sorvant_testing::put(dir / "over.rpp", over);
    EXPECT_EQ(refusal([&] { rpp_blocks(dir / "over.rpp"); }),
              "a block's state is " + std::to_string(a.size()) + " bytes where its header says " + std::to_string(a.size() - 2));
    // No line with a lone ">" follows, so the block never closes.
    sorvant_testing::put(dir / "open.rpp", "<VST \"" + std::string(Q3) + "\"\n  AAAA\n");
    EXPECT_NE(refusal([&] { rpp_blocks(dir / "open.rpp"); }), "<none>");
}

// Supplies a session with known inserts and a way to run the program on files in a temporary
// directory.
struct FabfSession : ::testing::Test {
    static const Bytes& raw() {
        // A function-local static, so the session file is read once and shared by the tests.
        static const Bytes r = common::read_file(std::string(QUORVEL_TESTDATA) + "/protools/RegionTest.zud");
        return r;
    }
    // The session with Pro-Q 3 inserts of these documents, an EQ3 between them on "Audio 1".
    Bytes with(const Bytes& mono_doc, const Bytes& stereo_doc) {
        // The EQ3 takes the second place on "Audio 1", so the Pro-Q 3 inserts there are members 0
        // and 2 and a reader that merely numbers its finds would be caught.
        const std::vector<addinsert::Want> wants = {
            {"Audio 1", "Q3", {{"__doc", mono_doc}}, {}},
            {"Audio 1", "EQ3", {}, {}},
            {"Audio 1", "Q3", {{"__doc", mono_doc}}, {"bypass"}},
            {"Audio 2", "Q3", {{"__doc", stereo_doc}}, {}},
        };
        return addinsert::add_inserts(raw(), wants, "/tmp").first;
    }
    std::pair<int, std::string> run(const std::vector<std::string>& args) {
        std::ostringstream out;
        // Puts a program name in front, because main counts it and expects the option at index 1.
        std::vector<std::string> a = {"fabf"};
        a.insert(a.end(), args.begin(), args.end());
        const int rc = fabf::main(a, out);
        return {rc, out.str()};
    }
    sorvant_testing::TempDir dir;
};

TEST_F(FabfSession, SessionStatesAreTheInsertsOfTheWord) {
    const Bytes mono = q3_doc({1.0f}), stereo = q3_doc({2.0f});
    const Bytes s = with(mono, stereo);
    const auto q3s = session_states_raw(s);
    // The word leaves out the EQ3, though it sits between two inserts that match.
    ASSERT_EQ(q3s.size(), 3u);
    EXPECT_EQ(q3s[0].track, "Audio 1");
    EXPECT_EQ(q3s[0].member, 0);
    EXPECT_EQ(q3s[1].member, 2);
    EXPECT_EQ(q3s[2].track, "Audio 2");
    // The same kind of document is framed with FQ32 on "Audio 1" and with FQ3p on "Audio 2", so
    // the type code depends on the insert.
    EXPECT_EQ(q3s[0].state, pt_state(mono, "FQ32"));
    EXPECT_EQ(q3s[2].state, pt_state(stereo, "FQ3p"));
    EXPECT_EQ(pt_doc(q3s[2].state).second, "FQ3p");
    EXPECT_NE(q3s[0].type_name.find("Pro-Q 3"), Bytes::npos);
    // An empty word is contained in every type name and so returns the EQ3 as well.
    EXPECT_EQ(session_states_raw(s, "").size(), 4u);
    EXPECT_EQ(session_states_raw(s, "pro-q 3").size(), 0u);
    EXPECT_EQ(session_states_raw(raw()).size(), 0u);
}

TEST_F(FabfSession, ProQ3InsertIsWrittenFromItsDocumentAlone) {
    const Bytes doc = q3_doc({1.0f});
    const auto [bytes, log] = addinsert::add_inserts(raw(), {{"Audio 2", "Q3", {{"__doc", doc}}, {}}}, "/tmp");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].substr(0, 91), "insert a of 'Audio 2': the empty member replaced by Pro Tools' own stereo FabFilter Pro-Q 3");
    EXPECT_NE(log[0].find("; its own saved document of " + std::to_string(doc.size()) + " bytes"), std::string::npos) << log[0];
    // Three ways to miss the rule: a document with another value beside it, a number in the
    // document's place, and no values at all.
    for (const addinsert::Values& v : std::vector<addinsert::Values>{{{"__doc", doc}, {"d_gain", 1.0}}, {{"__doc", 1.0}}, {}}) {
        try {
            addinsert::add_inserts(raw(), {{"Audio 1", "Q3", v, {}}}, "/tmp");
            // Reached only if add_inserts returns without a refusal, which has to fail the test.
            ADD_FAILURE() << "written";
        } catch (const addinsert::Refuse& r) {
            EXPECT_EQ(std::string(r.what()), "FabFilter Pro-Q 3 is written from its own saved document (__doc)");
        }
    }
}

TEST_F(FabfSession, CheckHoldsTheInsertsAgainstTheProject) {
    const Bytes mono = q3_doc({1.0f}, "Audio 1"), stereo = q3_doc({2.0f}, "Audio 2");
    sorvant_testing::put(dir / "s.zud", with(mono, stereo));
    // The project's blocks: the first two values in REAPER's form (one an older document), a
    // block of other values twice.
    const Bytes older = q3_doc({1.0f}, "Audio 1", false);
    // The older block has no FFEx, yet it must still build the session's bytes: a document built
    // again from its parts gets the section even when the block had none. This one block also
    // serves both inserts on "Audio 1".
    sorvant_testing::put(dir / "p.rpp", "<REAPER_PROJECT\n" + rpp_block(Q3, older) + rpp_block(Q3, stereo) + ">\n");
    auto [rc, text] = run({"--check", dir / "s.zud", dir / "p.rpp"});
    EXPECT_EQ(rc, 0) << text;
    EXPECT_EQ(text, "3 Pro-Q 3 insert(s) in the session, 2 block(s) in the project\n"
                    "every session state builds again from its own parts (3 of 3); built from the project's block: "
                    "3 byte for byte, 0 differ, 0 not found\n");

    // One block with the stereo track's values under another name, none with the mono's.
    const Bytes renamed = q3_doc({2.0f}, "Other");
    // Both blocks hold the same values and fall into one group, so the insert that differs is
    // reported once, against the first of them.
    sorvant_testing::put(dir / "q.rpp", rpp_block(Q3, renamed) + rpp_block(Q3, renamed));
    std::tie(rc, text) = run({"--check", dir / "s.zud", dir / "q.rpp"});
    // Two inserts without their values and one that differs make the status 1. The letters a and c
    // are members 0 and 2.
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(text, "3 Pro-Q 3 insert(s) in the session, 2 block(s) in the project\n"
                    "  b'Audio 1'         a: no block of the project holds these values\n"
                    "  b'Audio 1'         c: no block of the project holds these values\n"
                    "  b'Audio 2'         a: the values are found; built from the project it differs: name "
                    "b'Audio 2' / b'Other', pairs [] / [], FFEx 0 / 0\n"
                    "every session state builds again from its own parts (3 of 3); built from the project's block: "
                    "0 byte for byte, 1 differ, 2 not found\n");

    // A session without Pro-Q 3: nothing to hold, whatever the project holds.
    sorvant_testing::put(dir / "plain.zud", raw());
    // With no insert to compare, the unmatched blocks of the project do not count against it.
    std::tie(rc, text) = run({"--check", dir / "plain.zud", dir / "q.rpp"});
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(text, "0 Pro-Q 3 insert(s) in the session, 2 block(s) in the project\n"
                    "every session state builds again from its own parts (0 of 0); built from the project's block: "
                    "0 byte for byte, 0 differ, 0 not found\n");
}

TEST_F(FabfSession, ShowListsTheBlocksAndUsageIsStatusTwo) {
    sorvant_testing::put(dir / "p.rpp", rpp_block(Q3, q3_doc({1.0f, 2.0f}, "Vox", false)));
    auto [rc, text] = run({"--show", dir / "p.rpp"});
    EXPECT_EQ(rc, 0);
    // The size is taken from a document with FFEx although the block has none, since the built one
    // includes it; the Pro Tools frame adds 68 bytes.
    const std::size_t size = q3_doc({1.0f, 2.0f}, "Vox").size() + 68;
    EXPECT_EQ(text, "<VST \"VST: FabFilter Pro-Q 3 (FabFilter)\" x.vst 0 \"\" 1234<56785678> \"\"\n"
                    "   2 values, preset b'Preset', instance b'Vox', 0 pair(s) [], FFEx None -> a Pro Tools state of " +
                        std::to_string(size) + " bytes\n");
    sorvant_testing::put(dir / "none.rpp", "<REAPER_PROJECT\n>\n");
    // A project without a matching block gives an empty listing, and that is a success.
    EXPECT_EQ(run({"--show", dir / "none.rpp"}), std::make_pair(0, std::string()));
    // No option, too few arguments, too many, and an unknown option with an otherwise acceptable
    // count.
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"--check", "a"}, {"--show", "a", "b"}, {"--list", "a"}}) {
        auto [code, usage] = run(args);
        EXPECT_EQ(code, 2);
        EXPECT_NE(usage.find("--check SESSION.zud PROJECT.rpp"), std::string::npos);
    }
}

}  // namespace
