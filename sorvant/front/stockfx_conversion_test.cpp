// REAPER's stock ReaEQ, ReaComp and ReaGate converted by the sorvant program into Avid's EQ3
// and Dyn3 inserts: the account names each insert, the session's stock states build again
// byte for byte, and harlune reads the chain back as REAPER's own plug-ins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/files.hpp"
#include "sorvant/testing/program_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "sorvant/testing/stockfx_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"

namespace {

using sorvant_testing::put;
using sorvant_testing::TempDir;
using namespace stockfx_testing;
const auto run = sorvant_testing::run_program;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The labels of the plug-in blocks of a track of harlune's project, in order.
std::vector<std::string> chain_of(const std::string& rpp, const std::string& track) {
    std::vector<std::string> out;
    std::size_t at = rpp.find("NAME " + track + "\n");
    if (at == std::string::npos) at = rpp.find("NAME \"" + track + "\"\n");
    if (at == std::string::npos) return out;
    const std::size_t end = rpp.find("\n  <TRACK", at);
    const std::string body = rpp.substr(at, end == std::string::npos ? std::string::npos : end - at);
    for (std::size_t p = body.find("<VST \""); p != std::string::npos; p = body.find("<VST \"", p + 1))
        out.push_back(body.substr(p + 6, body.find('"', p + 6) - p - 6));
    return out;
}

TEST(StockConversion, EqCompressorAndGateWrittenCheckedAndReadBack) {
    TempDir d;
    const std::string p = d / "P.rpp";
    put(p, sorvant_testing::project_text(
               "  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME Kick\n    <FXCHAIN\n" +
               reaeq({bell(100, 3), bell(200, 3), bell(300, 3), bell(400, 3)}) + reacomp(reacomp2dyn3::defaults()) +
               "    >\n  >\n  <TRACK\n    NAME Snare\n    <FXCHAIN\n" + reacomp(reacomp2dyn3::gate_defaults(), true) +
               "    >\n  >\n"));
    const auto conv = run("sorvant", {p, "-o", d / "F"});
    ASSERT_EQ(conv.status, 0) << conv.out;
    EXPECT_TRUE(has(conv.out, "track 1 'Kick': plug-in VST: ReaEQ (Cockos) is written as 2 Avid EQ3 7-Band insert(s), "
                              "4 band(s) (more than seven bands, or bands one EQ3 has no room for at their frequencies: "
                              "the rest go on the next EQ3), on mono 'Kick'."))
        << conv.out;
    EXPECT_TRUE(has(conv.out, "track 1 'Kick': plug-in VST: ReaComp (Cockos) is written as Avid's Dyn3 "
                              "Compressor/Limiter: threshold -0.3 dB, ratio 4.00:1,"))
        << conv.out;
    EXPECT_TRUE(has(conv.out, "track 2 'Snare': plug-in VST: ReaGate (Cockos) is written as Avid's Dyn3 Expander/Gate"))
        << conv.out;
    // The bells on LMF, MF and LF of the first EQ3, the fourth on the second one's LMF.
    for (const std::string& line :
         {"addinsert: insert a of 'Kick': the empty member replaced by Pro Tools' own EQ3 7-Band insert",
          "d_frq2=300, d_frq3=100, d_frq4=200", "addinsert: insert b of 'Kick': the empty member replaced by Pro Tools' own "
          "EQ3 7-Band insert", "d_frq3=400", "addinsert: insert c of 'Kick': the empty member replaced by Pro Tools' own "
          "Dyn3 Compressor/Limiter insert", "addinsert: insert a of 'Snare': the empty member replaced by Pro Tools' own "
          "Dyn3 Expander/Gate insert"})
        EXPECT_TRUE(has(conv.out, line)) << line << "\n" << conv.out;

    const auto checked = run("plugstate", {"--check", d / "F/F.zud"});
    EXPECT_EQ(checked.status, 0) << checked.out;

    const auto back = run("harlune", {d / "F/F.zud", "-o", d / "back.rpp"});
    ASSERT_EQ(back.status, 0) << back.out;
    const std::string rpp = common::read_file(d / "back.rpp");
    EXPECT_EQ(chain_of(rpp, "Kick"),
              (std::vector<std::string>{"VST: ReaEQ (Cockos)", "VST: ReaEQ (Cockos)", "VST: ReaComp (Cockos)"}))
        << rpp;
    EXPECT_EQ(chain_of(rpp, "Snare"), std::vector<std::string>{"VST: ReaGate (Cockos)"}) << rpp;
}

// A ReaComp whose detector listens to its key pins, where a receive from Kick arrives: keyed
// from the bus of the key's aux track.
TEST(StockConversion, KeyedCompressorTakesItsKeyInput) {
    TempDir d;
    const std::string p = d / "K.rpp";
    auto raw = reacomp2dyn3::defaults();
    raw[8] = 2.0 / 1084;
    put(p, sorvant_testing::project_text("  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME Kick\n  >\n  <TRACK\n    NAME Bass\n"
                                         "    AUXRECV 0 0 1 0 0 0 0 0 2 -1:U 0 -1 ''\n    <FXCHAIN\n" +
                                         reacomp(raw) + "    >\n  >\n"));
    const auto conv = run("sorvant", {p, "-o", d / "G"});
    ASSERT_EQ(conv.status, 0) << conv.out;
    EXPECT_TRUE(has(conv.out, "track 2 'Bass': plug-in VST: ReaComp (Cockos): its key, the post-fader receive from track "
                              "1 on channels 3/4, is written as the Dyn3's key input 'Bus 9'"))
        << conv.out;
    EXPECT_FALSE(has(conv.out, reacomp2dyn3::KEY_NOTE)) << conv.out;
    const auto checked = run("plugstate", {"--check", d / "G/G.zud"});
    EXPECT_EQ(checked.status, 0) << checked.out;
}

}  // namespace

// The envelopes of stock plug-ins: a Bypass envelope becomes the Master Bypass lane of every
// insert the plug-in is written as, and the lane check tool builds each lane again to the byte;
// the plug-ins' own envelopes (a ReaComp's threshold, a ReaGate's) are named, not written.
TEST(StockConversion, BypassEnvelopesAsMasterBypassLanes) {
    TempDir d;
    const std::string p = d / "P.rpp";
    const std::string bypass = "      <PARMENV 22:bypass 0 1 0\n        PT 0 0\n        PT 1 1 1\n        PT 2 0\n      >\n";
    const std::string thresh = "      <PARMENV 0 0 1 0.5 \"Thresh / ReaComp (Cockos)\"\n        PT 0 0.3\n        PT 1 0.6\n      >\n";
    put(p, sorvant_testing::project_text(
               "  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME Kick\n    <FXCHAIN\n" +
               reaeq({bell(100, 3), bell(200, 3), bell(300, 3), bell(400, 3)}) + bypass +
               reacomp(reacomp2dyn3::defaults()) + thresh + bypass + "    >\n  >\n  <TRACK\n    NAME Snare\n    <FXCHAIN\n" +
               reacomp(reacomp2dyn3::gate_defaults(), true) + thresh + "    >\n  >\n"));
    const auto conv = run("sorvant", {p, "-o", d / "F"});
    ASSERT_EQ(conv.status, 0) << conv.out;
    for (const std::string& line :
         {"track 1 'Kick': plug-in VST: ReaEQ (Cockos): its Bypass envelope (REAPER's own control of the plug-in) written "
          "as automation of the insert's Master Bypass: playing at the start, 2 switch(es)",
          "track 1 'Kick': plug-in VST: ReaComp (Cockos): its Bypass envelope (REAPER's own control of the plug-in) "
          "written as automation of the insert's Master Bypass: playing at the start, 2 switch(es)",
          "plug-in VST: ReaComp (Cockos): its 1 parameter envelope(s) (automation of the compressor)",
          "plug-in VST: ReaGate (Cockos): its 1 parameter envelope(s) (automation of the gate)"})
        EXPECT_TRUE(has(conv.out, line)) << line << "\n" << conv.out;

    // Two EQ3s and the Dyn3 carry the lane; the gate holds none.
    const auto checked = run("plugauto", {"--check", d / "F/F.zud"});
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_TRUE(has(checked.out, "4 insert(s), 3 of them with lanes; 3 lane(s), 3 built again to the byte, 0 of a form "
                                 "not read\n"))
        << checked.out;
    EXPECT_TRUE(has(checked.out, "at: +65 (01 for 00)\n")) << checked.out;
    const auto listed = run("plugauto", {"--list", d / "F/F.zud"});
    EXPECT_TRUE(has(listed.out, "control 'Master Bypass' id 1, the plug-in's own id 'MasterBypassID', 4 breakpoint(s), "
                                "before them 0.50000, samples\n"))
        << listed.out;

    const auto back = run("harlune", {d / "F/F.zud", "-o", d / "back.rpp"});
    ASSERT_EQ(back.status, 0) << back.out;
    EXPECT_EQ(chain_of(common::read_file(d / "back.rpp"), "Kick"),
              (std::vector<std::string>{"VST: ReaEQ (Cockos)", "VST: ReaEQ (Cockos)", "VST: ReaComp (Cockos)"}));
}

// A ReaComp with envelopes on its threshold and on REAPER's Bypass of it: one lane, the Dyn3's
// Master Bypass, built again to the byte; the threshold's envelope named as not written.
TEST(StockConversion, CompressorThresholdAndBypassEnvelopes) {
    TempDir d;
    const std::string p = d / "P.rpp";
    put(p, sorvant_testing::project_text(
               "  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME Kick\n    <FXCHAIN\n" + reacomp(reacomp2dyn3::defaults()) +
               "      <PARMENV 0 0 1 0.5 \"Thresh / ReaComp (Cockos)\"\n        PT 0 0.3\n        PT 1 0.6\n      >\n"
               "      <PARMENV 22:bypass 0 1 0\n        PT 0 1\n      >\n    >\n  >\n"));
    const auto conv = run("sorvant", {p, "-o", d / "F"});
    ASSERT_EQ(conv.status, 0) << conv.out;
    EXPECT_TRUE(has(conv.out, "plug-in VST: ReaComp (Cockos): its 1 parameter envelope(s) (automation of the compressor)"))
        << conv.out;
    EXPECT_TRUE(has(conv.out, "written as automation of the insert's Master Bypass: bypassed at the start, 0 switch(es)"))
        << conv.out;
    const auto checked = run("plugauto", {"--check", d / "F/F.zud"});
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_EQ(checked.out, "1 insert(s), 1 of them with lanes; 1 lane(s), 1 built again to the byte, 0 of a form not read\n");
}
