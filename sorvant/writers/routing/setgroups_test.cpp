// The mix group writer, its group list reader and its command line.
#include "sorvant/writers/routing/setgroups.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/files.hpp"
#include "common/testing/child_testing.hpp"
#include "container/blocks.hpp"
#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/writers/tracks/addtracks.hpp"
#include "sorvant/writers/routing/addvca.hpp"

namespace {

using common::Bytes;
using setgroups::Want;

// Built once and handed out by const reference, so each test starts from the same bytes. The order
// matters: Kick, Snare and Bass become track indexes 0, 1 and 2 in the member lists checked below.
const Bytes& drums() {
    static const Bytes raw =
        addtracks::add_tracks(addclip_testing::empty48(), {{Bytes("Kick"), 1}, {Bytes("Snare"), 2}, {Bytes("Bass"), 1}})
            .first;
    return raw;
}

// The written bytes are dropped and only the sentence comes back. Callers compare it whole, so
// rewording a message in the writer breaks these tests.
std::string refusal(const Bytes& raw, const std::vector<Want>& wants) {
    return addclip_testing::refusal([&] { setgroups::set_groups(raw, wants); });
}

TEST(SetGroups, EmptySessionHoldsOnlyAll) {
    const auto g = setgroups::read_groups(addclip_testing::empty48());
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].name, "<ALL>");
    EXPECT_EQ(g[0].num, setgroups::ALL_NUM);
    // The count constructor is needed here: a literal of zero bytes would end at its first one and
    // compare as empty.
    EXPECT_EQ(g[0].active, Bytes(2, '\0'));
    EXPECT_FALSE(g[0].vca);
    EXPECT_EQ(g[0].raw.size(), 62u);
}

TEST(SetGroups, GroupsAreWrittenInBothListsAndReadBack) {
    // Members are named against track order on purpose. Snare,Kick must come out as Kick,Snare in
    // the log and as indexes 0, 1 in the list.
    const auto [out, log] = setgroups::set_groups(
        drums(), {{"Drums", {"Snare", "Kick"}, "vm", {}}, {"Low", {"Bass", "Kick"}, "sa", {}}});
    EXPECT_EQ(log, (std::vector<std::string>{"group 1 'Drums': 'Kick', 'Snare'; attributes Main Volume, Mute",
                                             "group 2 'Low': 'Kick', 'Bass'; attributes Solos, Automation Mode"}));
    const auto g = setgroups::read_groups(out);
    // Two groups asked for plus <ALL>, which stays first, so the new ones sit at index 1 and 2 and
    // carry those numbers.
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[0].members, (std::vector<std::uint16_t>{0, 1, 2}));
    EXPECT_EQ(g[1].name, "Drums");
    EXPECT_EQ(g[1].num, 1u);
    EXPECT_EQ(g[1].active, "\x01\x01");
    EXPECT_EQ(g[1].members, (std::vector<std::uint16_t>{0, 1}));
    EXPECT_EQ(g[1].attrs, (std::vector<int>{0, 1}));
    // The bits word follows from ATTR: v is bit 15 (0x8000) and m is bit 16 (0x10000), together
    // 0x18000. For the second group, s is bit 3 and a is bit 4, so 8 + 16 = 0x18.
    EXPECT_EQ(g[1].bits, 0x18000u);
    EXPECT_EQ(g[2].attrs, (std::vector<int>{7, 8}));
    EXPECT_EQ(g[2].bits, 0x18u);
    EXPECT_FALSE(g[2].vca);
    // The request would be valid on a fresh session. It is refused because the writer's own output
    // already holds groups.
    EXPECT_EQ(refusal(out, {{"Drums", {"Kick"}, "vm", {}}}), "IN holds group(s) besides <ALL>: [b'Drums', b'Low']");
}

TEST(SetGroups, Refusals) {
    // All 105 share one name, yet the count sentence is expected, so the count has to be checked
    // before the names.
    const std::vector<Want> many(105, Want{"G", {"Kick"}, "vm", {}});
    // The brackets of the member sentence list just the names that are no track: Kick,Tom gives
    // [b'Tom'], while Kick,Kick gives []. Bass is a track, but that does not make it a VCA master.
    struct Case {
        std::vector<Want> wants;
        std::string sentence;
    } cases[] = {
        {many, "105 groups: Pro Tools keeps 104"},
        {{}, "0 groups: Pro Tools keeps 104"},
        {{{"", {"Kick"}, "vm", {}}}, "group '': the name is empty, too long, <ALL> or given twice"},
        {{{Bytes(32, 'x'), {"Kick"}, "vm", {}}},
         "group '" + std::string(32, 'x') + "': the name is empty, too long, <ALL> or given twice"},
        {{{"<ALL>", {"Kick"}, "vm", {}}}, "group '<ALL>': the name is empty, too long, <ALL> or given twice"},
        {{{"G", {"Kick"}, "vm", {}}, {"G", {"Snare"}, "vm", {}}},
         "group 'G': the name is empty, too long, <ALL> or given twice"},
        {{{"G", {"Kick"}, "", {}}}, "group 'G': attributes ''"},
        {{{"G", {"Kick"}, "vv", {}}}, "group 'G': attributes 'vv'"},
        {{{"G", {"Kick"}, "V", {}}}, "group 'G': attributes 'V'"},
        {{{"G", {"Kick", "Tom"}, "vm", {}}}, "group 'G': a member is named twice or is no track of IN ([b'Tom'])"},
        {{{"G", {"Kick", "Kick"}, "vm", {}}}, "group 'G': a member is named twice or is no track of IN ([])"},
        {{{"G", {"Kick"}, "vm", Bytes("Bass")}}, "group 'G': b'Bass' is no VCA master of IN"},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(drums(), c.wants), c.sentence) << c.sentence;
    // 31 bytes and 104 groups are within bounds.
    const std::vector<Want> most(104, Want{"", {"Kick"}, "vm", {}});
    std::vector<Want> named = most;
    // Names must differ or the duplicate rule would refuse them. They become G0 to G103, and the
    // first is then replaced by the longest name allowed.
    for (std::size_t k = 0; k < named.size(); ++k) named[k].name = "G" + std::to_string(k);
    named[0].name = Bytes(31, 'y');
    // 104 written groups and <ALL> make 105.
    EXPECT_EQ(setgroups::read_groups(setgroups::set_groups(drums(), named).first).size(), 105u);
}

TEST(SetGroups, ReaderRefusesForeignForms) {
    const Bytes region = common::read_file(std::string(QUORVEL_TESTDATA) + "/protools/RegionTest.zud");
    try {
        // Reaching the next line means the reader accepted the file, which fails the test. Another
        // exception type is not caught here and fails it too.
        setgroups::read_groups(region);
        ADD_FAILURE() << "read";
    } catch (const blocks::Refuse& e) {
        EXPECT_EQ(std::string(e.what()), "group 1: not one run and a 62-byte 0x258e");
    }
}

TEST(SetGroups, ArgumentsParse) {
    // Parsing does not validate: an empty member between commas is kept, and a bare name gets one
    // empty member. "-" means no attributes, while nothing after the colon falls back to "vm". An
    // empty name after @ means no master, and a colon before the equals sign belongs to the group
    // name.
    struct Case {
        std::string arg;
        Want want;
    } cases[] = {
        {"G=Kick,Snare", {"G", {"Kick", "Snare"}, "vm", {}}},
        {"G=Kick:-@V1", {"G", {"Kick"}, "", Bytes("V1")}},
        {"G=Kick:@V1", {"G", {"Kick"}, "vm", Bytes("V1")}},
        {"G=Kick@", {"G", {"Kick"}, "vm", {}}},
        {"G=Kick,,Snare", {"G", {"Kick", "", "Snare"}, "vm", {}}},
        {"G", {"G", {""}, "vm", {}}},
        {"a:b=Kick", {"a:b", {"Kick"}, "vm", {}}},
    };
    for (const Case& c : cases) {
        // Want has no equality operator, so the fields are compared one by one.
        const Want w = setgroups::parse_want(c.arg);
        EXPECT_EQ(w.name, c.want.name) << c.arg;
        EXPECT_EQ(w.members, c.want.members) << c.arg;
        EXPECT_EQ(w.attrs, c.want.attrs) << c.arg;
        EXPECT_EQ(w.vca, c.want.vca) << c.arg;
    }
}

TEST(SetGroupsTool, WritesListsAndRefuses) {
    sorvant_testing::TempDir d;
    const std::string in = d / "in.zud", out = d / "out.zud";
    common::write_file(in, drums());
    testing::internal::CaptureStdout();
    EXPECT_EQ(setgroups::main({"setgroups", in, out, "Drums=Kick,Snare"}), 0);
    const std::string written = testing::internal::GetCapturedStdout();
    // Cuts after the first newline, so later output is free to change. With no newline at all,
    // npos + 1 wraps to 0, the cut is empty and the comparison fails.
    EXPECT_EQ(written.substr(0, written.find('\n') + 1), "group 1 'Drums': 'Kick', 'Snare'; attributes Main Volume, Mute\n");
    EXPECT_NE(written.find("read back: the groups are the ones asked for"), std::string::npos);
    testing::internal::CaptureStdout();
    EXPECT_EQ(setgroups::main({"setgroups", "--read", out}), 0);
    // <ALL> is listed without a number. Its bits 00018010 are bits 4, 15 and 16, which agree with
    // attribute bytes 8, 0 and 1.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "      '<ALL>'        ['Kick', 'Snare', 'Bass']; attribute bytes [0, 1, 8], bits 00018010\n"
              "  1   'Drums'        ['Kick', 'Snare']; attribute bytes [0, 1], bits 00018000\n");

    // out2 is the target of the cases that must not write, and its absence is checked at the end.
    // The link leads back to the source under another name.
    const std::string out2 = d / "out2.zud", link = d / "link.zud";
    std::filesystem::create_symlink(in, link);
    // Status 1 is a refusal by the writer, 2 a wrong command line or a target that is the source.
    // The source is recognised through a symlink and also when the name differs just in case.
    // `first` is the start of the output, not the whole of it.
    struct Case {
        std::vector<std::string> argv;
        int status;
        std::string first;
    } cases[] = {
        {{"setgroups", out, out2, "G=Kick"}, 1, "REFUSED: IN holds group(s) besides <ALL>: [b'Drums']\n"},
        {{"setgroups", in, out2, "G=Tom"}, 1, "REFUSED: group 'G': a member is named twice or is no track of IN"},
        {{"setgroups", in, link, "G=Kick"}, 2, "refusing to write over the source\n"},
        {{"setgroups", in, d / "IN.zud", "G=Kick"}, 2, "refusing to write over the source\n"},
        {{"setgroups", "--read", in, "x"}, 2, "setgroups: mix groups"},
        {{"setgroups", in, out2}, 2, "setgroups: mix groups"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(setgroups::main(c.argv), c.status) << c.first;
        // rfind with position 0 can match at the start alone, so this is a starts-with test.
        EXPECT_EQ(testing::internal::GetCapturedStdout().rfind(c.first, 0), 0u) << c.first;
    }
    EXPECT_FALSE(std::filesystem::exists(out2));
    // The link and the upper-case name could both have led to the source, so its bytes are
    // compared after all the cases have run.
    EXPECT_EQ(common::read_file(in), drums());
}

// The tool assigns a group to a VCA master that addvca made, on both sides: the group names its
// master, and the master's strip names its group.
TEST(SetGroupsTool, AssignsAGroupToAVcaMaster) {
    sorvant_testing::TempDir d;
    const std::string in = d / "in.zud", out = d / "out.zud";
    // The master has to exist before the tool runs, because a group naming an unknown master is
    // refused.
    common::write_file(in, addvca::add_vca(drums(), Bytes("V1"), 0).first);
    testing::internal::CaptureStdout();
    const int status = setgroups::main({"setgroups", in, out, "Drums=Kick,Snare@V1"});
    const std::string written = testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0) << written;
    EXPECT_NE(written.find("; assigned to the VCA master 'V1'"), std::string::npos) << written;
    testing::internal::CaptureStdout();
    EXPECT_EQ(setgroups::main({"setgroups", "--read", out}), 0);
    const std::string listed = testing::internal::GetCapturedStdout();
    EXPECT_NE(listed.find("  1   'Drums'        ['Kick', 'Snare']; attribute bytes [0, 1], bits 00018000; VCA master "
                          "'V1'\n"),
              std::string::npos)
        << listed;
    // Reads the master's strip from the written file, so the assignment is checked apart from the
    // group's own side, which the listing above covers.
    const auto masters = addvca::read(common::read_file(out));
    ASSERT_EQ(masters.size(), 1u);
    EXPECT_EQ(masters[0].name, Bytes("V1"));
    EXPECT_EQ(masters[0].vca.group, Bytes("Drums"));
    // The first group asked for gets number 1, and the strip must carry the same number as the
    // list.
    EXPECT_EQ(masters[0].vca.number, 1u);
}

// The other converter reads a session with groups: the project holds every track.
TEST(SetGroupsTool, HarluneReadsTheGroups) {
    const std::string harlune = std::string(QUORVEL_BIN) + "/harlune";
    // Stops early with the path when the converter has not been built, instead of failing later on
    // a child process.
    ASSERT_TRUE(std::filesystem::exists(harlune)) << harlune;
    sorvant_testing::TempDir d;
    common::write_file(d / "in.zud", setgroups::set_groups(drums(), {{"Drums", {"Kick", "Snare"}, "vm", {}}}).first);
    const auto [rc, text] = child_testing::output({harlune, d / "in.zud", "-o", d / "out.rpp"});
    ASSERT_EQ(rc, 0) << text;
    const std::string project = common::read_file(d / "out.rpp");
    // Only the track names are looked for; nothing here checks that the groups themselves reach
    // the project.
    for (const char* name : {"Kick", "Snare", "Bass"})
        EXPECT_NE(project.find(std::string("NAME \"") + name + "\""), std::string::npos) << name << "\n" << project;
}

}  // namespace
