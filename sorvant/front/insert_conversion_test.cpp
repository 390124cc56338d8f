// A project of plug-in chains converted by the sorvant program: each plug-in that cannot be
// written keeps its place as an inactive placeholder insert, a bypassed one stays bypassed, a
// track takes ten inserts and the rest are named; --skip-bypassed-fx leaves the bypassed
// plug-in no place; every stand-in of REAPER's stock plug-ins is written bypassed or inactive as
// the project has it. The session is read back by the insert tool and by harlune.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/bytes.hpp"
#include "common/files.hpp"
#include "sorvant/plugins/identity/teachlib.hpp"
#include "sorvant/plugins/reacomp2dyn3.hpp"
#include "sorvant/testing/program_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "sorvant/testing/stockfx_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/testing/wav_testing.hpp"

namespace {

using sorvant_testing::put;
const auto run = sorvant_testing::run_program;
using sorvant_testing::TempDir;
using sorvant_testing::EnvVar;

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


// A teacher library of Avid's mono Trim: its 84-byte state and its type entry.
void trim_teacher(const std::string& path) {
    common::Bytes state(84, '\0');
    state.replace(0, 4, common::Bytes("\x01\0\0\0", 4));
    state.replace(16, 12, "DigiTrimTRI1");
    common::Bytes body("\x17\x10\x03", 3);
    common::put_le32(body, 4);
    body += "Trim";
    for (const char* code : {"igiD", "mirT", "1IRT"}) body += code;
    body += common::Bytes("\x01\x00\x01\x00\x00\x00\x00", 7);
    const std::string effect = "com.avid.aax.trim.mono";
    common::put_le32(body, static_cast<std::uint32_t>(effect.size()));
    body += effect + common::Bytes(4, '\0');
    common::put_le32(body, 1);
    common::put_le32(body, 1);
    common::Bytes type("\x5a\x09\x00", 3);
    common::put_le32(type, static_cast<std::uint32_t>(body.size()));
    teachlib::Library lib;
    teachlib::Entry& e = lib["DigiTrim"];
    e.product = "Trim";
    teachlib::Fields& f = e.types[common::Bytes("DigiTrimTRI1")];
    f.set("in", std::int64_t{1});
    f.set("out", std::int64_t{1});
    f.set("state", state);
    f.set("type", type + body);
    f.set("name", teachlib::Text{"Trim"});
    teachlib::dump(lib, path);
}

// Each stand-in of a stock plug-in, bypassed or offline in the project, on a mono and on a
// stereo track: the whole project converts, and each insert is read back BYPASSED, or
// INACTIVE, as it was asked. With --offline-bypassed-fx a bypassed one is INACTIVE too.
// A stereo Trim under a Bypass envelope does not refuse the project either.
TEST(InsertConversion, EveryStandInBypassedOrOfflineKeepsItsState) {
    using namespace stockfx_testing;
    struct Kind {
        const char* name;
        std::function<std::string(const std::string&)> block;  // of its BYPASS fields
        const char* mono;                                        // the Pro Tools plug-in of each width
        const char* stereo;
    };
    const auto js = [](const char* effect, const char* sliders) {
        return [=](const std::string& bypass) {
            return "      BYPASS " + bypass + "\n      <JS " + effect + " \"\"\n        " + sliders + "\n      >\n";
        };
    };
    const Kind kinds[] = {
        {"Eq", [](const std::string& b) { return reaeq({bell(1000, 3)}, 0.0, b); }, "EQ3 1-Band", "EQ3 7-Band"},
        {"Comp", [](const std::string& b) { return reacomp(reacomp2dyn3::defaults(), false, b); }, "Dyn3 Compressor/Limiter",
         "Dyn3 Compressor/Limiter"},
        {"Gate", [](const std::string& b) { return reacomp(reacomp2dyn3::gate_defaults(), true, b); }, "Dyn3 Expander/Gate",
         "Dyn3 Expander/Gate"},
        {"Vol", js("utility/volume", "-6 150"), "Trim", "Trim"},
        {"Flip", js("IX/StereoPhaseInvert", "3"), "Trim", "Trim"},
    };
    struct State {
        const char* name;
        const char* bypass;
        const char* word;             // as the insert tool reads it back
        const char* offline_word;     // the same with --offline-bypassed-fx
    };
    const State states[] = {{"byp", "1 0 0", " BYPASSED", " INACTIVE"}, {"off", "0 1 0", " INACTIVE", " INACTIVE"}};
    TempDir d;
    put(d / "m.wav", addclip_testing::wav24(4800, 48000, 1));
    put(d / "s.wav", addclip_testing::wav24(4800, 48000, 2));
    std::string tracks;
    for (const Kind& k : kinds)
        for (const State& st : states)
            for (const char* width : {"m", "s"})
                tracks += std::string("  <TRACK\n    NAME ") + k.name + "-" + st.name + "-" + width + "\n    <FXCHAIN\n" +
                          k.block(st.bypass) + "    >\n    <ITEM\n      POSITION 0\n      LENGTH 0.1\n      <SOURCE WAVE\n"
                          "        FILE \"" + (d / (std::string(width) + ".wav")) + "\"\n      >\n    >\n  >\n";
    // A stereo Volume Adjustment under a Bypass envelope: the multi-mono Trim takes no lane, and
    // the envelope is named.
    tracks += "  <TRACK\n    NAME Vol-env-s\n    <FXCHAIN\n" + kinds[3].block("0 0 0") +
              "      <PARMENV 2:bypass 0 1 0\n        ACT 1 -1\n        PT 0 0\n        PT 0.05 1 1\n      >\n    >\n"
              "    <ITEM\n      POSITION 0\n      LENGTH 0.1\n      <SOURCE WAVE\n        FILE \"" + (d / "s.wav") +
              "\"\n      >\n    >\n  >\n";
    const std::string p = d / "P.rpp";
    put(p, sorvant_testing::project_text("  SAMPLERATE 48000 0 0\n" + tracks));
    trim_teacher(d / "teachers.qtl");
    EnvVar teachers("SORVANT_TEACHERS", (d / "teachers.qtl").c_str());
    for (const bool offline : {false, true}) {
        const std::string out = d / (offline ? "O" : "F");
        std::vector<std::string> args = {p, "-o", out};
        if (offline) args.push_back("--offline-bypassed-fx");
        const auto conv = run("sorvant", args);
        ASSERT_EQ(conv.status, 0) << conv.out;
        EXPECT_NE(conv.out.find("'Vol-env-s': plug-in JS: utility/volume: its Bypass envelope is NOT written: the multi-mono "
                                "Trim takes no automation lane"),
                  std::string::npos)
            << conv.out;
        const auto listed = run("addinsert", {"--read", out + "/" + (offline ? "O" : "F") + ".zud"});
        ASSERT_EQ(listed.status, 0) << listed.out;
        for (const Kind& k : kinds)
            for (const State& st : states)
                for (const char* width : {"m", "s"}) {
                    const std::string track = std::string(k.name) + "-" + st.name + "-" + width;
                    const std::string head = track + std::string(20 - track.size(), ' ') + " insert a  ";
                    const std::size_t at = ("\n" + listed.out).find("\n" + head);
                    ASSERT_NE(at, std::string::npos) << track << "\n" << listed.out;
                    const std::string line = listed.out.substr(at, listed.out.find('\n', at) - at);
                    EXPECT_EQ(line.substr(head.size()).rfind(width[0] == 'm' ? k.mono : k.stereo, 0), 0u) << line;
                    EXPECT_NE(line.find(offline ? st.offline_word : st.word), std::string::npos) << offline << " " << line;
                }
    }
}

}  // namespace
