// A project of plug-in chains converted by the sorvant program: each plug-in that cannot be
// written keeps its place as an inactive placeholder insert, a bypassed one stays bypassed, a
// track takes ten inserts and the rest are named; --skip-bypassed-fx leaves the bypassed
// plug-in no place. The session is read back by the insert tool and by harlune.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "sorvant/testing/program_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"

namespace {

using sorvant_testing::put;
const auto run = sorvant_testing::run_program;
using sorvant_testing::TempDir;

// Zephyr Smear (its class id of no known form), a bypassed Echo Cave and loser/3BandEQ.
std::string chain_of_three() {
    return "      BYPASS 0 0 0\n"
           "      <VST \"VST3: Zephyr Smear (Nimbus Audio)\" \"Zephyr Smear.vst3\" 0 \"\" 1314{ZEPHYR-SMEAR-NOT-A-GUID} \"\"\n"
           "      >\n"
           "      BYPASS 1 0 0\n"
           "      <VST \"VST3: Echo Cave (Nimbus Audio)\" \"Echo Cave.vst3\" 0 \"\" 1315{ECHO-CAVE} \"\"\n"
           "      >\n"
           "      BYPASS 0 0 0\n"
           "      <JS loser/3BandEQ \"\"\n"
           "        0 200 0 2000 0 0\n"
           "      >\n";
}

std::string project(const TempDir& d) {
    std::string bus;
    for (int k = 0; k < 4; ++k) bus += chain_of_three();
    const std::string p = d / "P.rpp";
    put(p, sorvant_testing::project_text("  SAMPLERATE 48000 0 0\n"
                                         "  <TRACK\n    NAME Gtr\n    <FXCHAIN\n" +
                                         chain_of_three() + "    >\n  >\n  <TRACK\n    NAME Bus\n    <FXCHAIN\n" + bus +
                                         "    >\n  >\n"));
    return p;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The inserts addinsert --read lists on the track.
std::size_t inserts_on(const std::string& listed, const std::string& track) {
    return count("\n" + listed, "\n" + track + std::string(20 - track.size(), ' ') + " insert ");
}

// The plug-in lines of harlune's REAPER project, in order: (label, bypassed), a JS effect's label
// its name after "JS: ".
std::vector<std::pair<std::string, bool>> chain_read_back(const std::string& rpp, const std::string& track) {
    std::vector<std::pair<std::string, bool>> out;
    const std::size_t at = rpp.find("NAME " + track + "\n") != std::string::npos ? rpp.find("NAME " + track + "\n")
                                                                                 : rpp.find("NAME \"" + track + "\"\n");
    if (at == std::string::npos) return out;
    const std::size_t end = rpp.find("\n  <TRACK", at);
    const std::string body = rpp.substr(at, end == std::string::npos ? std::string::npos : end - at);
    bool bypass = false;
    std::size_t p = 0;
    while (p < body.size()) {
        std::size_t e = body.find('\n', p);
        if (e == std::string::npos) e = body.size();
        std::string line = body.substr(p, e - p);
        line.erase(0, line.find_first_not_of(' '));
        if (line.rfind("BYPASS ", 0) == 0) bypass = line.rfind("BYPASS 1", 0) == 0;
        if (line.rfind("<VST \"", 0) == 0) out.emplace_back(line.substr(6, line.find('"', 6) - 6), bypass);
        // A JS effect is named by its file: quoted where it holds a space.
        if (line.rfind("<JS ", 0) == 0) {
            const bool quoted = line.size() > 4 && line[4] == '"';
            const std::size_t from = quoted ? 5 : 4;
            out.emplace_back("JS: " + line.substr(from, line.find(quoted ? '"' : ' ', from) - from), bypass);
        }
        p = e + 1;
    }
    return out;
}

TEST(InsertConversion, PlaceholdersInTheirPlacesReadBack) {
    TempDir d;
    const std::string p = project(d);
    const auto conv = run("sorvant", {p, "-o", d / "F"});
    ASSERT_EQ(conv.status, 0) << conv.out;
    EXPECT_NE(conv.out.find("track 1 'Gtr': plug-in VST3: Zephyr Smear (Nimbus Audio) is in the session as an INACTIVE "
                            "placeholder insert named 'Zephyr Smear', in its place in the chain: "),
              std::string::npos)
        << conv.out;
    EXPECT_EQ(count(conv.out, "track 1 'Gtr': plug-in VST3: Echo Cave (Nimbus Audio) is in the session as an INACTIVE "
                              "placeholder insert named 'Echo Cave'"),
              1u)
        << conv.out;
    // Bus holds ten of its twelve and its aux track the other two; the account names every
    // insert written.
    EXPECT_NE(conv.out.find("track 2 'Bus': its chain takes 12 inserts, more than the ten a Pro Tools track holds"),
              std::string::npos)
        << conv.out;
    EXPECT_EQ(count(conv.out, "addinsert: insert "), 15u) << conv.out;
    EXPECT_EQ(count(conv.out, "addinsert: insert j of 'Bus'"), 1u) << conv.out;
    EXPECT_EQ(count(conv.out, "addinsert: insert b of 'Bus FX'"), 1u) << conv.out;
    EXPECT_EQ(conv.out.find("planned on its aux track: not written"), std::string::npos) << conv.out;

    const auto listed = run("addinsert", {"--read", d / "F/F.zud"});
    ASSERT_EQ(listed.status, 0) << listed.out;
    EXPECT_EQ(inserts_on(listed.out, "Gtr"), 3u) << listed.out;
    EXPECT_EQ(inserts_on(listed.out, "Bus"), 10u) << listed.out;
    EXPECT_EQ(inserts_on(listed.out, "Bus FX"), 2u) << listed.out;
    EXPECT_EQ(count(listed.out, " INACTIVE"), 15u) << listed.out;

    const auto back = run("harlune", {d / "F/F.zud", "-o", d / "back.rpp"});
    ASSERT_EQ(back.status, 0) << back.out;
    const std::string rpp = common::read_file(d / "back.rpp");
    EXPECT_EQ(chain_read_back(rpp, "Gtr"),
              (std::vector<std::pair<std::string, bool>>{{"VST3: Zephyr Smear (Nimbus Audio)", true},
                                                          {"VST3: Echo Cave (Nimbus Audio)", true},
                                                          {"JS: loser/3BandEQ", true}}))
        << rpp;
    EXPECT_EQ(chain_read_back(rpp, "Bus").size(), 10u) << rpp;
    EXPECT_EQ(chain_read_back(rpp, "Bus FX"),
              (std::vector<std::pair<std::string, bool>>{{"VST3: Echo Cave (Nimbus Audio)", true}, {"JS: loser/3BandEQ", true}}))
        << rpp;
}

TEST(InsertConversion, SkippedBypassedPluginsKeepNoPlace) {
    TempDir d;
    const std::string p = project(d);
    const auto conv = run("sorvant", {p, "-o", d / "F", "--skip-bypassed-fx"});
    ASSERT_EQ(conv.status, 0) << conv.out;
    EXPECT_EQ(conv.out.find("placeholder insert named 'Echo Cave'"), std::string::npos) << conv.out;
    const auto listed = run("addinsert", {"--read", d / "F/F.zud"});
    ASSERT_EQ(listed.status, 0) << listed.out;
    EXPECT_EQ(count(listed.out, "Echo Cave"), 0u) << listed.out;
    EXPECT_EQ(inserts_on(listed.out, "Gtr"), 2u) << listed.out;
    // Bus's eight others fit in its ten inserts: no aux track takes the rest.
    EXPECT_EQ(inserts_on(listed.out, "Bus"), 8u) << listed.out;
    EXPECT_EQ(inserts_on(listed.out, "Bus FX"), 0u) << listed.out;
}

}  // namespace
