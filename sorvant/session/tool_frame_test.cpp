#include "sorvant/session/tool_frame.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "common/files.hpp"
#include "common/text.hpp"
#include "container/testing/made_session.hpp"
#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/testing/tool_testing.hpp"
#include "sorvant/devtools/addclip_tool.hpp"
#include "sorvant/devtools/addtrack_tool.hpp"

namespace {

namespace fs = std::filesystem;
namespace M = made_session;

TEST(ToolFrame, ManifestFileIsTheWordAfterTheOption) {
    using V = std::vector<std::string>;
    auto pos = [](V words) {
        words.insert(words.begin(), "tool");
        auto a = tool_frame::parse_args(words);
        return a ? common::join(a->pos, ",") + "|" + a->manifest.value_or("-") : std::string("none");
    };
    EXPECT_EQ(pos({"in", "out", "Bass", "--manifest", "out"}), "in,out,Bass|out");
    EXPECT_EQ(pos({"--manifest", "m", "in", "out", "Bass"}), "in,out,Bass|m");
    EXPECT_EQ(pos({"in", "--force", "-x", "out"}), "in,-x,out|-");
    EXPECT_EQ(pos({"in", "--manifest", "m", "--manifest", "n"}), "in,n|m");
    EXPECT_EQ(pos({"in", "out", "--manifest"}), "none");
    EXPECT_EQ(pos({"--manifest", "m", "--", "in", "--manifest", "--- Gtr ---"}), "in,--manifest,--- Gtr ---|m");
}

// Wrong command lines and clashing files: the usage or one sentence, status 2, nothing written.
TEST(ToolFrame, ArgumentsAndClashesGiveStatus2) {
    sorvant_testing::TempDir dir;
    const std::string in = dir / "in.zud", wav = dir / "tone.wav";
    common::write_file(in, M::file(M::audio({"Audio 1"})));
    common::write_file(wav, addclip_testing::wav24(100));
    fs::create_symlink(in, dir / "link.zud");
    fs::create_hard_link(in, dir / "hard.zud");
    fs::create_directories(dir / "sub");
    const std::string usage = "usage";
    struct Case {
        bool clip;
        std::vector<std::string> words;
        std::string first;
    };
    const std::vector<Case> cases{
        {false, {in, dir / "out.zud"}, usage},
        {false, {in, dir / "out.zud", "A", "B"}, usage},
        {false, {in, dir / "out.zud", "A", "--manifest"}, usage},
        {false, {in, dir / "IN.ZUD", "A"}, "refusing to write over the source"},
        {false, {in, dir / "sub/../in.zud", "A"}, "refusing to write over the source"},
        {false, {in, dir / "link.zud", "A"}, "refusing to write over the source"},
        {false, {in, dir / "hard.zud", "A"}, "refusing to write over the source"},
        {false, {in, dir / "out.zud", "Bass", "--manifest", dir / "out.zud"}, "refusing to write the manifest over OUT"},
        {false, {in, dir / "out.zud", "Bass", "--manifest", dir / "./link.zud"}, "refusing to write the manifest over the source"},
        {true, {in, dir / "out.zud", wav, "Audio 1", "1.5"}, usage},
        {true, {in, dir / "out.zud", wav, "Audio 1", ""}, usage},
        {true, {in, dir / "out.zud", wav, "Audio 1"}, usage},
        {true, {in, wav, wav, "Audio 1", "0"}, "refusing to write OUT over " + wav + ", which the run reads"},
        {true, {in, dir / "out.zud", wav, "Audio 1", "0", "--manifest", wav},
         "refusing to write the manifest over " + wav + ", which the run reads"},
    };
    for (const auto& c : cases) {
        const auto r = c.clip ? tool_testing::run([](const auto& a, auto& o) { return addclip_tool::main(a, o); }, "addclip", c.words)
                              : tool_testing::run([](const auto& a, auto& o) { return addtrack_tool::main(a, o); }, "addtrack", c.words);
        EXPECT_EQ(r.status, 2) << r.out;
        if (c.first == usage) EXPECT_NE(r.out.find("  add"), std::string::npos) << r.out;
        else EXPECT_EQ(r.out, c.first + "\n");
    }
    EXPECT_FALSE(fs::exists(dir / "out.zud"));
    EXPECT_FALSE(fs::exists("Bass"));
    EXPECT_EQ(common::read_file(dir / "link.zud"), common::read_file(in));
}

// A manifest that cannot be written leaves no OUT, and an OUT that was there untouched.
TEST(ToolFrame, NoOutWhenTheManifestCannotBeWritten) {
    sorvant_testing::TempDir dir;
    common::write_file(dir / "in.zud", M::file(M::audio({"Audio 1"})));
    common::write_file(dir / "out.zud", "before");
    const auto r = tool_testing::run([](const auto& a, auto& o) { return addtrack_tool::main(a, o); }, "addtrack",
                                     {dir / "in.zud", dir / "out.zud", "Bass", "--manifest", dir / "no/such/folder/m.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.substr(0, 22), "cannot write the manif");
    EXPECT_EQ(common::read_file(dir / "out.zud"), "before");
    std::size_t left = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) left += e.path().filename().string().find(".part-") != std::string::npos;
    EXPECT_EQ(left, 0u);
}

}  // namespace
