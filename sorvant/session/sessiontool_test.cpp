#include "sorvant/session/sessiontool.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "sorvant/testing/strip_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/writers/mix/setauto.hpp"
#include "sorvant/writers/mix/setdepth.hpp"
#include "sorvant/writers/mix/setmix.hpp"
#include "sorvant/writers/tracks/setmute.hpp"

namespace {

using common::Bytes;
namespace fs = std::filesystem;

TEST(DeveloperCommands, RefusalsInOneTable) {
    sorvant_testing::TempDir dir;
    const std::string in = dir / "in.zud", out = dir / "out.zud", link = dir / "link.zud";
    common::write_file(in, strip_testing::session_of({{"Dry", 1}, {"Audio 1", 1}}));
    fs::create_symlink(in, link);
    std::vector<std::string> many{in, out, "Audio 1", "0"};
    for (int k = 0; k <= 30000; ++k) many.push_back(std::to_string(k) + "=0");
    using Main = std::function<int(const std::vector<std::string>&)>;
    struct Row {
        Main main;
        std::vector<std::string> args;
        int status;
        std::string printed;
    };
    const std::vector<Row> rows = {
        {setmix::main, {in, out, "Dry=vol:12.1"}, 1,
         "REFUSED: a fader of 12.1 dB: only -120.0 to +12.0 and -inf were taught\nNo file written.\n"},
        {setmute::main, {in, out, "Dry=yes"}, 2, "not TRACK=on or TRACK=off: 'Dry=yes'\n"},
        {setdepth::main, {in, out, "5.0"}, 1, "REFUSED: a pan depth is one of 2.5, 3.0, 4.5, 6.0, not '5.0'\n"},
        {setauto::main, many, 1, "REFUSED: 30001 breakpoints: more than this tool writes\n"},
        {setmix::main, {in, link, "Dry=vol:-6"}, 2, "refusing to write over the source\n"},
        {setmix::main, {in, out, "Dry=vol:-6", "--manifest", link}, 2, "refusing to write over the source\n"},
        {setmute::main, {in, link, "Dry=on"}, 2, "refusing to write over the source\n"},
        {setdepth::main, {in, link, "6.0"}, 2, "refusing to write over the source\n"},
        {setauto::main, {in, link, "Audio 1", "0", "1=0"}, 2, "refusing to write over the source\n"},
        {setauto::main, {in, dir / "IN.zud/../in.zud", "Audio 1", "0", "1=0"}, 2, "refusing to write over the source\n"}};
    const Bytes kept = common::read_file(in);
    for (const auto& r : rows) {
        const auto got = strip_testing::run(r.main, "tool", r.args);
        EXPECT_EQ(got.status, r.status) << r.args.at(2);
        EXPECT_EQ(got.out, r.printed) << r.args.at(2);
        EXPECT_FALSE(fs::exists(out)) << r.args.at(2);
    }
    EXPECT_EQ(common::read_file(in), kept);
}

TEST(WriteChecked, AFailedCheckLeavesWhatStoodAtOut) {
    sorvant_testing::TempDir dir;
    const std::string out = dir / "out.zud";
    common::write_file(out, "before");
    EXPECT_THROW(sessiontool::write_checked(out, "after", [](const Bytes&) { throw blocks::Refuse("no"); }),
                 blocks::Refuse);
    EXPECT_EQ(common::read_file(out), "before");
    sessiontool::write_checked(out, "after", [](const Bytes& b) { EXPECT_EQ(b, "after"); });
    EXPECT_EQ(common::read_file(out), "after");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
