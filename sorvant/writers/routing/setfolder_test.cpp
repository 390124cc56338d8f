// The routing folder writer and its command line on sessions made from the empty session.
#include "sorvant/writers/routing/setfolder.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/files.hpp"
#include "common/testing/child_testing.hpp"
#include "container/blocks.hpp"
#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/writers/tracks/addaux.hpp"
#include "sorvant/writers/tracks/addtracks.hpp"

namespace {

using common::Bytes;
using setfolder::Want;

// Mono audio tracks, then aux tracks, in order (members may be tracks of any kind).
Bytes session(const std::vector<std::string>& audio, const std::vector<std::string>& aux) {
    // Checks the folder writer, its reader and its command line on small sessions built in memory.
    // The helpers make a session from track names and capture the text of a refusal; the tests
    // then compare exact bytes, ids, log lines and messages. Hand-edited folder trees test the
    // reader's bounds, and temporary directories hold the files for the command line runs. The
    // last test passes a written session to a separate converter program.
    std::vector<std::pair<Bytes, int>> tracks;
    for (const std::string& n : audio) tracks.emplace_back(n, 1);
    Bytes raw = audio.empty() ? addclip_testing::empty48() : addtracks::add_tracks(addclip_testing::empty48(), tracks).first;
    for (const std::string& n : aux) raw = addaux::add_aux(raw, Bytes(n), 1).first;
    return raw;
}

// Built once and shared, as the tests only read it. The five aux tracks are flat, in spite of the
// function's name; nesting comes only from the wants passed along with them.
const Bytes& nested() {
    static const Bytes raw = session({}, {"A", "B", "C", "D", "E"});
    return raw;
}

std::string refusal(const Bytes& raw, const std::vector<Want>& wants) {
    return addclip_testing::refusal([&] { setfolder::set_folders(raw, wants); });
}

TEST(SetFolder, EmptySessionHasTheRowsAndAnEmptyTree) {
    const setfolder::Read r = setfolder::read(nested());
    ASSERT_EQ(r.listing.size(), 5u);
    EXPECT_EQ(r.listing[0].type, 2u);
    // The row type tells the kinds apart: 0 for this audio track against 2 for an aux, and
    // set_folders accepts only 2 as a folder.
    EXPECT_EQ(setfolder::read(session({"Kick"}, {})).listing.at(0).type, 0u);
    EXPECT_EQ(r.listing[0].name, "A");
    EXPECT_EQ(r.listing[2].name, "C");
    EXPECT_TRUE(r.kids.empty());
}

TEST(SetFolder, NestedFoldersAreWrittenAndReadBack) {
    // Given out of display order: written in it.
    const auto [out, log] = setfolder::set_folders(nested(), {{"B", {"C", "D"}}, {"A", {"B", "E"}}});
    EXPECT_EQ(log, (std::vector<std::string>{"folder 'A': a routing folder of 2 member(s): 'B', 'E'",
                                             "folder 'B': a routing folder of 2 member(s): 'C', 'D'"}));
    const setfolder::Read r = setfolder::read(out);
    std::vector<int> flags;
    for (const auto& l : r.listing) flags.push_back(l.folder);
    EXPECT_EQ(flags, (std::vector<int>{1, 1, 0, 0, 0}));
    const auto& L = r.listing;
    // A holds places 1 and 4, since the rows at 2 and 3 belong to B.
    EXPECT_EQ(r.kids.at(L[0].id), (std::vector<std::string>{L[1].id, L[4].id}));
    EXPECT_EQ(r.kids.at(L[1].id), (std::vector<std::string>{L[2].id, L[3].id}));
    // Each folder adds 21 bytes for its entry and count and 17 for each of its two members, so 55
    // per folder and 110 in all. The flags overwrite bytes in place and add nothing.
    EXPECT_EQ(out.size(), nested().size() + 2 * (21 + 2 * 17));
    // A written session is refused a second time.
    EXPECT_EQ(refusal(out, {{"A", {"B"}}}), "IN already holds folders (the folder tree is not empty)");
}

TEST(SetFolder, NoWantsGivesTheSessionBack) {
    const auto [out, log] = setfolder::set_folders(nested(), {});
    // Writing a zero count over a zero count must leave the session identical byte for byte.
    EXPECT_EQ(out, nested());
    EXPECT_TRUE(log.empty());
}

TEST(SetFolder, Refusals) {
    const Bytes audio = session({"Kick"}, {"A"});
    // E stands between B and the tracks B is to hold. After B and its span of 2, the walk for A
    // therefore looks for E at place 4 and finds D.
    const Bytes late = session({}, {"A", "B", "E", "C", "D"});
    struct Case {
        const Bytes* raw;
        std::vector<Want> wants;
        std::string sentence;
    } cases[] = {
        {&nested(), {{"A", {}}}, "folder 'A': no member"},
        {&nested(), {{"Z", {"C"}}}, "folder 'Z': 0 tracks of that name"},
        {&audio, {{"Kick", {"A"}}}, "folder 'Kick': its row is of type 00, not an aux track's"},
        {&nested(), {{"A", {"C"}}}, "folder 'A': its member 'C' is not where the folder's rows put it (there stands 'B')"},
        {&nested(), {{"B", {"C", "D", "E", "F"}}},
         "folder 'B': its member 'F' is not where the folder's rows put it (there stands None)"},
        {&late, {{"A", {"B", "E"}}, {"B", {"C", "D"}}},
         "folder 'A': its member 'E' is not where the folder's rows put it (there stands 'D')"},
        {&nested(), {{"A", {"A"}}}, "folders that hold each other"},
        {&nested(), {{"A", {"B"}}, {"B", {"A"}}}, "folders that hold each other"},
    };
    // Whole sentences are compared, so rewording a message or reordering the checks in set_folders
    // can break a case. The two cycles must be caught while spans are counted, before any row is
    // compared.
    for (const Case& c : cases) EXPECT_EQ(refusal(*c.raw, c.wants), c.sentence) << c.sentence;
}

TEST(SetFolder, ReaderRefusesForeignForms) {
    // A Pro Tools save whose rows end in a 1-byte run.
    const Bytes region = common::read_file(std::string(QUORVEL_TESTDATA) + "/protools/RegionTest.zud");
    try {
        setfolder::read(region);
        ADD_FAILURE() << "read";
    } catch (const blocks::Refuse& e) {
        // Only the start is compared, because the message goes on with the bytes of the run in
        // hex.
        EXPECT_EQ(std::string(e.what()).rfind("a track row whose last run is not the 11 bytes read (", 0), 0u) << e.what();
    }
    // The literal is split because an octal escape takes up to three digits: joined, the last zero
    // and the digits 12 would become one character. The length is given since the text holds zero
    // bytes.
    EXPECT_EQ(setfolder::entry(Bytes("12345678")), Bytes("\0\0\0\0\0\x2a\0\0\0" "12345678", 17));
}

TEST(SetFolder, FolderTreeBoundsAreChecked) {
    // Folder trees edited by hand: counts past the run are refused, never read.
    const auto [out, log] = setfolder::set_folders(nested(), {{"B", {"C", "D"}}});
    const Bytes plain = ptxtree::unscramble(out);
    // Parses a fresh tree for each edit, so no case sees the damage done by another.
    auto with = [&](const std::function<void(Bytes&)>& edit) {
        ptxtree::Tree t(plain);
        ptxtree::Raw* r = setfolder::tree_block(t);
        Bytes run(r->data);
        edit(run);
        r->edit() = run;
        return ptxtree::scramble(t.serialize());
    };
    auto refused = [](const Bytes& raw) {
        try {
            setfolder::read(raw);
        } catch (const blocks::Refuse& e) {
            return std::string(e.what());
        }
        // An empty string means read accepted the tree, which fails the comparisons below.
        return std::string();
    };
    // The run is 4 + 21 + 2 * 17 = 59 bytes, so one more byte is left over after the only folder.
    EXPECT_EQ(refused(with([](Bytes& d) { d += '\0'; })), "the folder tree is not read to its end");
    // With the folder count at 2, the second entry would start at byte 59, where the run ends.
    EXPECT_EQ(refused(with([](Bytes& d) { d[0] = 2; })), "a folder entry of another form");
    // Byte 21 is the low byte of the member count. 255 members would need 4335 bytes where 34 are
    // left.
    EXPECT_EQ(refused(with([](Bytes& d) { d[4 + 17] = '\xff'; })), "the folder tree is not read to its end");
    // Two bytes cannot hold even the u32 folder count.
    EXPECT_EQ(refused(with([](Bytes& d) { d.resize(2); })), "a folder tree count that reaches past its run");
}

TEST(SetFolderTool, WritesListsAndRefuses) {
    sorvant_testing::TempDir d;
    const std::string in = d / "in.zud", out = d / "out.zud";
    common::write_file(in, nested());
    testing::internal::CaptureStdout();
    // The doubled and the trailing comma must not turn into members with empty names.
    EXPECT_EQ(setfolder::main({"setfolder", in, out, "A=B,,E,", "B=C,D"}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "folder 'A': a routing folder of 2 member(s): 'B', 'E'\n"
              "folder 'B': a routing folder of 2 member(s): 'C', 'D'\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(setfolder::main({"setfolder", "--read", out}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "type 02 'A'                  FOLDER holds 'B', 'E'\n"
              "type 02 'B'                  FOLDER holds 'C', 'D'\n"
              "type 02 'C'                  \n"
              "type 02 'D'                  \n"
              "type 02 'E'                  \n");

    const std::string out2 = d / "out2.zud", link = d / "link.zud";
    // Writing through the link would replace the input, so a check on path text alone would not
    // pass the case that uses it.
    std::filesystem::create_symlink(in, link);
    struct Case {
        std::vector<std::string> argv;
        int status;
        std::string first;
    } cases[] = {
        {{"setfolder", out, out2, "A=B"}, 1, "REFUSED: IN already holds folders (the folder tree is not empty)\n"},
        {{"setfolder", in, link, "A=B"}, 2, "refusing to write over the source\n"},
        {{"setfolder", in, in, "A=B"}, 2, "refusing to write over the source\n"},
        {{"setfolder", in, out2, "A"}, 2, "setfolder: an aux track"},
        {{"setfolder", "--read"}, 2, "setfolder: an aux track"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(setfolder::main(c.argv), c.status) << c.first;
        // Matches only the start of the output, so the usage cases need just its first words.
        EXPECT_EQ(testing::internal::GetCapturedStdout().rfind(c.first, 0), 0u) << c.first;
    }
    // Refused runs must create no output, leave the input as it was and leave no file with
    // ".part-" in its path.
    EXPECT_FALSE(std::filesystem::exists(out2));
    EXPECT_EQ(common::read_file(in), nested());
    for (const auto& e : std::filesystem::directory_iterator(d.path()))
        EXPECT_EQ(e.path().string().find(".part-"), std::string::npos);
}

// The other converter reads the folders back: the project holds every track, in order.
TEST(SetFolderTool, HarluneReadsTheFolders) {
    const std::string harlune = std::string(QUORVEL_BIN) + "/harlune";
    ASSERT_TRUE(std::filesystem::exists(harlune)) << harlune;
    sorvant_testing::TempDir d;
    common::write_file(d / "in.zud", setfolder::set_folders(nested(), {{"A", {"B", "E"}}, {"B", {"C", "D"}}}).first);
    const auto [rc, text] = child_testing::output({harlune, d / "in.zud", "-o", d / "out.rpp"});
    ASSERT_EQ(rc, 0) << text;
    const std::string project = common::read_file(d / "out.rpp");
    std::size_t at = 0;
    for (const char* name : {"A", "B", "C", "D", "E"}) {
        // Each search starts where the previous name was found, so a project with the tracks out
        // of order fails.
        at = project.find(std::string("NAME \"") + name + "\"", at);
        EXPECT_NE(at, std::string::npos) << name << "\n" << project;
    }
}

}  // namespace
