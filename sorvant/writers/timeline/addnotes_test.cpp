// The project notes writer: notes cut into comments, the None location's reader, the step that
// writes them behind a session's memory locations, and the command line.
#include "sorvant/writers/timeline/addnotes.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "common/testing/child_testing.hpp"
#include "common/text.hpp"
#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/testing/tool_testing.hpp"
#include "sorvant/writers/clips/addclip.hpp"
#include "sorvant/writers/timeline/addmarkers.hpp"
#include "sorvant/writers/timeline/addnotes_template.hpp"
#include "sorvant/writers/tracks/addtracks.hpp"

namespace {

namespace fs = std::filesystem;
using addclip_testing::refusal;
using common::Bytes;
using ptxtree::Block;
using ptxtree::Tree;

std::vector<std::size_t> sizes(const std::vector<std::string>& v) {
    std::vector<std::size_t> out;
    for (const auto& s : v) out.push_back(s.size());
    return out;
}

TEST(NotesChunks, NotesAreCutAtLineEndsAndWholeCharacters) {
    const std::string a(1, 'a'), e9 = "\xc3\xa9", four = "\xf0\x9f\x8e\xb5";
    auto rep = [](const std::string& s, std::size_t n) {
        std::string out;
        for (std::size_t k = 0; k < n; ++k) out += s;
        return out;
    };
    struct Case {
        std::string text;
        std::vector<std::size_t> sizes;
    };
    const Case cases[] = {
        {"", {}},
        {"\n\n\n", {}},
        {"   ", {}},
        {"\r\n", {}},
        {"\xe3\x80\x80\n\xc2\xa0", {}},  // ideographic and no-break spaces only
        {"\n\nabc\n\n", {3}},
        {rep(a, 999), {999}},
        {rep(a, 1000), {999, 1}},
        {rep(a, 1998), {999, 999}},
        {rep(a, 1999), {999, 999, 1}},
        {rep(a, 998) + e9, {998, 2}},
        {rep(a, 997) + four, {997, 4}},
        {rep(e9, 500), {998, 2}},
        {rep(a, 10) + "\n" + rep(a, 1500) + "\na", {10, 999, 503}},
        {rep(a, 499) + "\n" + rep(a, 499), {999}},
        {rep(a, 500) + "\n" + rep(a, 499), {500, 499}},
        {"a\r\na\r\n", {5}},
        {rep(a, 999) + "\n\n\na", {999, 1}},
        {"a\n\n" + rep(a, 999), {2, 999}},
        {rep(" ", 1000), {}},
        {rep(" ", 1000) + "\na", {3}},
        {"a\n\n\na", {5}},
    };
    for (const Case& c : cases) EXPECT_EQ(sizes(addnotes::chunks(c.text)), c.sizes) << common::repr_text(c.text.substr(0, 40));
    EXPECT_EQ(addnotes::chunks("a\n\n\na"), std::vector<std::string>{"a\n\n\na"});
    EXPECT_EQ(addnotes::chunks(rep(" ", 1000) + "\na"), std::vector<std::string>{" \na"});
}

TEST(NotesChunks, CommentsAreReadWithinTheirRun) {
    EXPECT_EQ(addnotes::split_comment(Bytes("\x03\0\0\0abcZ", 8), 0, "IN"), (std::pair<Bytes, std::size_t>{"abc", 7}));
    EXPECT_EQ(addnotes::split_comment(Bytes(4, '\0'), 0, "IN"), (std::pair<Bytes, std::size_t>{"", 4}));
    EXPECT_EQ(addnotes::split_comment(Bytes("\0\0\x03\0\0\0abc", 9), 2, "IN"), (std::pair<Bytes, std::size_t>{"abc", 9}));
    EXPECT_EQ(refusal([] { addnotes::split_comment(Bytes("\x05\0\0\0abcd", 8), 0, "the session"); }),
              "the session: a comment of 5 bytes runs past its run");
    EXPECT_THROW(addnotes::split_comment(Bytes(3, '\0'), 0, "IN"), std::exception);
}

// ---- the None location -------------------------------------------------------------------------

addclip::BlockPtr note_template() { return addclip::template_(addnotes_template::NOTE, "0x2077"); }

TEST(NoneLocation, TheTemplateReadsAsTaught) {
    const auto t = note_template();
    EXPECT_EQ(templatelib::emit(*t).size(), 329u);
    EXPECT_EQ(addnotes::read_note(*t, "the template"), (addnotes::Note{1, "Project notes", "line 1\nline 2"}));
}

TEST(NoneLocation, OtherFormsAreRefused) {
    struct Case {
        std::function<void(Block&)> damage;
        std::string sentence;
    };
    const Case cases[] = {
        {[](Block& b) { b.parts[0].raw()->edit().replace(2, 4, addmarkers::HEAD); }, "IN: not a None location (03010000)"},
        {[](Block& b) { b.parts[0].raw()->edit().replace(2, 4, addmarkers::SEL); }, "IN: not a None location (03020000)"},
        {[](Block& b) { b.edit().insert(b.parts.begin() + 3, blocks::clone(b.parts[3])); }, "IN: a 0x2077 holds 2506 4826 4826 4826 4827"},
        {[](Block& b) { b.edit().insert(b.parts.begin() + 1, blocks::clone(b.parts[1])); }, "IN: 2 0x2506 against the counts 1 and 1"},
        {[](Block& b) { b.parts[2].raw()->edit()[0] = '\x01'; }, "IN: the comment's places are not of the form taught"},
        {[](Block& b) { b.parts[2].raw()->edit()[12] = 'X'; }, "IN: the comment's two copies differ"},
        {[](Block& b) { b.parts[2].raw()->edit().replace(4, 4, Bytes("\xff\0\0\0", 4)); }, "IN: a comment of 255 bytes runs past its run"},
    };
    for (const Case& c : cases) {
        auto b = note_template();
        c.damage(*b);
        EXPECT_EQ(refusal([&] { addnotes::read_note(*b, "IN"); }), c.sentence);
    }
}

// ---- the step ----------------------------------------------------------------------------------

// The session's 0x2077 blocks, in list order.
std::vector<Bytes> locations(const Bytes& raw) {
    const Bytes plain = ptxtree::unscramble(raw);
    Tree t(plain);
    std::vector<Bytes> out;
    for (const Block* b : blocks::kids(blocks::one_top(t, 0x2030), 0x2077)) out.push_back(templatelib::emit(*b));
    return out;
}

TEST(AddNotes, OneLocationDiffersFromTheTemplateInItsFieldsAlone) {
    const Bytes in = addclip_testing::one_track();
    const addnotes::Result r = addnotes::add_notes(in, {{"Project notes", "abcdefghijklm"}});
    ASSERT_EQ(r.log.size(), 2u);
    EXPECT_EQ(r.log[1], "0x2030: 0 memory location(s) in IN, 1 in OUT; each new one holds one 0x2506 for each of IN's 1 track(s)");
    EXPECT_EQ(r.log[0].substr(0, 85), "memory location 1 'Project notes', kind None, comment of 13 bytes in 1 line(s); GUID ");
    const std::vector<Bytes> locs = locations(r.bytes);
    ASSERT_EQ(locs.size(), 1u);
    const Bytes tpl = templatelib::emit(*note_template());
    ASSERT_EQ(locs[0].size(), tpl.size());
    std::size_t differ = 0;
    for (std::size_t k = 0; k < tpl.size(); ++k) differ += locs[0][k] != tpl[k];
    EXPECT_LE(differ, 13u * 2 + 16);
    const Bytes guid = locs[0].substr(224, 16);
    EXPECT_EQ(r.log[0].substr(85, 32), common::hex(guid));
    EXPECT_EQ(guid.find('\x5a'), Bytes::npos);
    EXPECT_EQ(static_cast<unsigned char>(guid[6]) >> 4, 4);
    EXPECT_EQ(static_cast<unsigned char>(guid[8]) >> 6, 2);
    EXPECT_EQ(addnotes::read_notes(r.bytes), (std::vector<addnotes::Note>{{1, "Project notes", "abcdefghijklm"}}));
    EXPECT_EQ(addnotes::add_notes(in, {{"Project notes", "abcdefghijklm"}}).bytes, r.bytes);
    // No wants: IN comes back as it was.
    EXPECT_EQ(addnotes::add_notes(in, {}).bytes, in);
}

TEST(AddNotes, LocationsFollowEveryMemoryLocationOfIn) {
    const Bytes three = addtracks::add_tracks(addclip_testing::empty48(), {{"A", 1}, {"B", 2}, {"C", 1}}).first;
    const Bytes marked = addmarkers::add_markers(three, {{"Verse", 48000, std::nullopt, std::nullopt}}).bytes;
    const Bytes long_comment(300, 'x');
    const addnotes::Result first = addnotes::add_notes(marked, {{"N", "one\ntwo\n"}});
    const addnotes::Result r = addnotes::add_notes(first.bytes, {{"Same", "c"}, {"Same", "c"}, {"Long", long_comment}});
    EXPECT_EQ(r.log[0].substr(0, 69), "memory location 3 'Same', kind None, comment of 1 bytes in 1 line(s);");
    EXPECT_EQ(first.log[0].substr(0, 65), "memory location 2 'N', kind None, comment of 8 bytes in 3 line(s)");
    const std::vector<Bytes> locs = locations(r.bytes);
    ASSERT_EQ(locs.size(), 5u);
    EXPECT_EQ(common::le16(locs[4], 9), 5);
    // The two equal pairs get two GUIDs.
    EXPECT_NE(locs[2].substr(locs[2].size() - 69 - 8 - 28, 16), locs[3].substr(locs[3].size() - 69 - 8 - 28, 16));
    const std::vector<addnotes::Note> notes = addnotes::read_notes(r.bytes);
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[3].comment, long_comment);
    // Three tracks: three 0x2506 and the counts 3; the first copy is the comment's first 255 bytes.
    const Bytes plain = ptxtree::unscramble(r.bytes);
    Tree t(plain);
    const Block* last = blocks::kids(blocks::one_top(t, 0x2030), 0x2077).back();
    EXPECT_EQ(blocks::kids(last, 0x2506).size(), 3u);
    EXPECT_EQ(templatelib::emit(*last).size() - 7, 265 + 4 + 18 * 3 + 300 + 255u);
    const auto& run = last->parts[0].raw()->data;
    EXPECT_EQ(common::le32(run, 10 + 4 + 16 + 50 + 4 + 3 + 5), 255u);
    EXPECT_EQ(addmarkers::read_markers(r.bytes).size(), 1u);
}

TEST(AddNotes, WhatTheStepWasNotTaughtIsRefused) {
    const Bytes one = addclip_testing::one_track();
    struct Case {
        Bytes in;
        std::vector<addnotes::Want> wants;
        std::string sentence;
    };
    const Case cases[] = {
        {addclip_testing::empty48(), {}, "IN holds no track: a memory location's per-track part was taught on sessions with tracks only"},
        {one, {{"", "hello"}}, "a location named 0 bytes holding a comment of 5 bytes"},
        {one, {{Bytes(256, 'n'), ""}}, "a location named 256 bytes holding a comment of 0 bytes"},
        {one, {{"N", std::string(1000, 'x')}}, "a location named 1 bytes holding a comment of 1000 bytes"},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal([&] { addnotes::add_notes(c.in, c.wants); }), c.sentence);
    // Not refused: a name of 255 bytes, a comment of 999, an empty comment.
    EXPECT_NO_THROW(addnotes::add_notes(one, {{Bytes(255, 'n'), std::string(999, 'x')}, {"E", ""}}));
}

// ---- the command line --------------------------------------------------------------------------

tool_testing::Run notes_tool(const std::vector<std::string>& words) {
    return tool_testing::run_printing([](const auto& a) { return addnotes::main(a); }, "addnotes", words);
}

TEST(AddNotesTool, WritesAndListsTheNotes) {
    sorvant_testing::TempDir dir;
    common::write_file(dir / "in.zud", addclip_testing::one_track());
    common::write_file(dir / "notes.txt", "Session for the B side\r\nMix at -14 LUFS\r\n");
    const auto w = notes_tool({dir / "in.zud", dir / "out.zud", dir / "notes.txt"});
    ASSERT_EQ(w.status, 0) << w.out;
    EXPECT_NE(w.out.find("memory location 1 'Project notes', kind None, comment of 38 bytes in 2 line(s)"), std::string::npos) << w.out;
    const auto l = notes_tool({"--read", dir / "out.zud"});
    EXPECT_EQ(l.status, 0);
    EXPECT_EQ(l.out, "1 'Project notes': 'Session for the B side\\nMix at -14 LUFS'\n");
    EXPECT_EQ(notes_tool({"--read", dir / "in.zud"}).out, "");

    // Three parts, named in order; quotes in the comment choose the other delimiter.
    common::write_file(dir / "long.txt", std::string(999, 'a') + "\n" + std::string(999, 'b') + "\nit's");
    ASSERT_EQ(notes_tool({dir / "in.zud", dir / "three.zud", dir / "long.txt"}).status, 0);
    const auto three = tool_testing::lines(notes_tool({"--read", dir / "three.zud"}).out);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0].substr(0, 28), "1 'Project notes 1 of 3': 'a");
    EXPECT_EQ(three[2], "3 'Project notes 3 of 3': \"it's\"");

    // An empty notes file adds nothing.
    common::write_file(dir / "empty.txt", "\n  \n");
    const auto e = notes_tool({dir / "in.zud", dir / "same.zud", dir / "empty.txt"});
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.out, "0x2030: 0 memory location(s) in IN, 0 in OUT; each new one holds one 0x2506 for each of IN's 1 track(s)\n");
}

TEST(AddNotesTool, RefusesWrongWordsAndWritingOverItsInput) {
    sorvant_testing::TempDir dir;
    common::write_file(dir / "in.zud", addclip_testing::one_track());
    common::write_file(dir / "none.zud", addclip_testing::empty48());
    common::write_file(dir / "notes.txt", "hello");
    fs::create_symlink(dir / "in.zud", dir / "link.zud");
    for (const auto& words : std::vector<std::vector<std::string>>{
             {}, {"--read"}, {"--list", dir / "in.zud"}, {dir / "in.zud", dir / "o.zud"}, {dir / "in.zud", dir / "o.zud", "n", "x"}}) {
        const auto r = notes_tool(words);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out.substr(0, 9), "addnotes:");
    }
    for (const std::string& out : {dir / "in.zud", dir / "link.zud", dir / "IN.zud"}) {
        const auto r = notes_tool({dir / "in.zud", out, dir / "notes.txt"});
        EXPECT_EQ(r.status, 2) << out;
        EXPECT_EQ(r.out, "refusing to write over the source\n");
    }
    EXPECT_EQ(common::read_file(dir / "in.zud"), addclip_testing::one_track());
    const auto r = notes_tool({dir / "none.zud", dir / "out.zud", dir / "notes.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "REFUSED: IN holds no track: a memory location's per-track part was taught on sessions with tracks only\n");
    EXPECT_FALSE(fs::exists(dir / "out.zud"));
    // Four words are the writing form, whatever the second is.
    EXPECT_THROW(notes_tool({"--read", dir / "out.zud", dir / "notes.txt"}), std::system_error);
}

// harlune, run as a program, finds the location and says it has no time.
TEST(AddNotesTool, HarluneReadsTheLocationOfKindNone) {
    const std::string harlune = std::string(QUORVEL_BIN) + "/harlune";
    sorvant_testing::TempDir dir;
    common::write_file(dir / "in.zud", addclip_testing::one_track());
    common::write_file(dir / "notes.txt", "Session for the B side\nMix at -14 LUFS");
    ASSERT_EQ(notes_tool({dir / "in.zud", dir / "out.zud", dir / "notes.txt"}).status, 0);
    const auto [rc, text] = child_testing::output({harlune, dir / "out.zud", "-o", dir / "out.rpp"});
    ASSERT_EQ(rc, 0) << text;
    EXPECT_NE(text.find("1 memory location(s) have time property NONE"), std::string::npos) << text;
}

}  // namespace
