// The ReaEQ plan command on a project: every ReaEQ of the tracks' chains, in chain order.
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "common/files.hpp"
#include "sorvant/plugins/reaeq2eq3.hpp"

namespace {

namespace fs = std::filesystem;

std::string run(const std::string& cmd, int& status) {
    std::string out;
    if (FILE* f = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
        status = WEXITSTATUS(::pclose(f));
    }
    return out;
}

const std::string BIN = std::string(QUORVEL_BIN) + "/reaeq2eq3";

}  // namespace

TEST(ReaEqPlanCommand, EveryReaEqOfTheChains) {
    using reaeq2eq3::build_reaeq;
    using reaeq2eq3::vst_block;
    const fs::path dir = fs::temp_directory_path() / "reaeq2eq3_command_test";
    fs::create_directories(dir);
    const std::string comp = "      <VST \"VST: ReaComp (Cockos)\" reacomp.dll 0 \"\" 1919247213<5653547265636D726561636F6D700000> \"\"\n"
                             "        bWNlcu9e7f4EAAAAAQAAAAAAAAACAAAAAAAAAA==\n      >\n";
    std::string broken = vst_block(build_reaeq({}));
    broken.replace(broken.find("AAAQAAAA") - 65, 57, "");  // the state line
    const std::string text = "<REAPER_PROJECT 0.1 \"7.22\" 0\n  <TRACK\n    NAME Kick\n    <FXCHAIN\n" +
                             vst_block(build_reaeq({{8, true, 1000, 3, 1}}, 10)) + comp +
                             vst_block(build_reaeq({{8, false, 100, 3, 1}})) + "    >\n  >\n  <TRACK\n    <FXCHAIN\n" + broken +
                             "    >\n  >\n>\n";
    common::write_file((dir / "P.rpp").string(), text);
    int status = -1;
    const std::string out = run("'" + BIN + "' '" + (dir / "P.rpp").string() + "'", status);
    EXPECT_EQ(status, 0);
    const std::string want_head = "Kick: ReaEQ, 1 band(s), global gain +10.00 dB\n   band 1 as bell: ";
    EXPECT_EQ(out.rfind(want_head, 0), 0u) << out;
    EXPECT_NE(out.find("\n   EQ3 1: d_bnd3="), std::string::npos) << out;
    EXPECT_NE(out.find("l_in 3=1\n   EQ3 2: d_outp=4\n"), std::string::npos) << out;
    EXPECT_NE(out.find("d_outp=6"), std::string::npos) << out;
    EXPECT_NE(out.find("Kick: ReaEQ, 1 band(s), global gain +0.00 dB\n   band 1 (Band, 100 Hz, +3.00 dB, 1 oct) is switched off"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\n: ReaEQ not read: its "), std::string::npos) << out;

    int help = -1;
    EXPECT_EQ(run("'" + BIN + "'", help).rfind("usage: reaeq2eq3 PROJECT.rpp [RATE]", 0), 0u);
    EXPECT_EQ(help, 2);
    run("'" + BIN + "' a b c", help);
    EXPECT_EQ(help, 2);
    fs::remove_all(dir);
}
