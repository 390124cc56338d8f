// A VST3 that no teacher holds, converted by the sorvant program from Pro Tools' plug-in list:
// found by the JUCE codes of its identity, written with its predicted state and said to be
// predicted, and found again by harlune by those codes. The same codes without JUCE's prefix
// name no plug-in of the list.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/files.hpp"
#include "common/digest.hpp"
#include "common/reafx.hpp"
#include "common/juceid.hpp"
#include "common/text.hpp"
#include "sorvant/testing/program_testing.hpp"
#include "sorvant/testing/ptlist_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"

namespace {

using sorvant_testing::EnvVar;
using sorvant_testing::put;
using sorvant_testing::TempDir;
const auto run = sorvant_testing::run_program;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const std::string JUCE_PREFIX = "\xAB\xCD\xEF\x01\x91\x82\xFA\xEB";

// A VST3 block of that identity whose component holds the document (its controller empty).
std::string vst3_block(const std::string& guid, const std::string& doc) {
    common::Bytes chunk;
    common::put_le32(chunk, static_cast<std::uint32_t>(doc.size()));
    common::put_le32(chunk, 1);
    chunk += doc;
    common::put_le32(chunk, 0);
    common::put_le32(chunk, 0);
    const common::Bytes header = common::pin_header("Jprd", common::PIN_MAGIC + 1, {1, 2}, {1, 2},
                                                    static_cast<std::int32_t>(chunk.size()), 0, 0x00100000);
    return "      <VST \"VST3: Juicy (Juice Co)\" \"Juicy.vst3\" 0 \"\" 1234{" + ptlist_testing::hex_of(guid) +
           "} \"\"\n        " + common::base64_encode(header) + "\n        " + common::base64_encode(chunk) +
           "\n      >\n";
}

TEST(PredictedConversion, JuceCodesFromTheListWrittenPredictedAndReadBack) {
    TempDir d;
    ptlist_testing::write_table(d / "types.tsv", {{"Jmkr", "Jprd", "Jm01", 1, 1, "Juicy", "Juice Co", true, -100, 0},
                                                  {"Jmkr", "Jprd", "Js02", 2, 2, "Juicy", "Juice Co", true, -100, 0}});
    EnvVar table("SORVANT_AAXTABLE", (d / "types.tsv").c_str());
    EnvVar cache("SORVANT_PTCACHE", (d / "nocache").c_str());
    const std::string doc = "<?xml version=\"1.0\"?>\n<Juicy gain=\"0.5\"/>";
    const std::string p = d / "P.rpp";
    put(p, sorvant_testing::project_text("  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME Juice\n    <FXCHAIN\n" +
                                         vst3_block(JUCE_PREFIX + "JmkrJprd", doc) + "    >\n  >\n"));
    const auto conv = run("sorvant", {p, "-o", d / "F"});
    ASSERT_EQ(conv.status, 0) << conv.out;
    EXPECT_TRUE(has(conv.out, "is PREDICTED: no Pro Tools save of it was read. Its Pro Tools type (Juicy, named by its "
                              "JUCE codes)"))
        << conv.out;
    EXPECT_TRUE(has(conv.out, "PREDICTED")) << conv.out;
    EXPECT_FALSE(has(conv.out, "INACTIVE placeholder")) << conv.out;

    const auto back = run("harlune", {d / "F/F.zud", "-o", d / "back.rpp"});
    ASSERT_EQ(back.status, 0) << back.out;
    const std::string rpp = common::read_file(d / "back.rpp");
    // harlune names the insert by its maker and product codes, and keeps them in the block it writes.
    EXPECT_TRUE(has(back.out, "JmkrJprd")) << back.out;
    EXPECT_TRUE(has(rpp, "<VST \"VST3: Juicy\"") && has(rpp, "{" + ptlist_testing::hex_of("JmkrJprd"))) << rpp;

    // The same tail without JUCE's prefix is not the listed plug-in.
    const std::string q = d / "Q.rpp";
    put(q, sorvant_testing::project_text("  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME Juice\n    <FXCHAIN\n" +
                                         vst3_block(std::string(8, '\x11') + "JmkrJprd", doc) + "    >\n  >\n"));
    const auto other = run("sorvant", {q, "-o", d / "G"});
    ASSERT_EQ(other.status, 0) << other.out;
    EXPECT_FALSE(has(other.out, "by its JUCE codes")) << other.out;
    EXPECT_TRUE(has(other.out, "(Juicy, named by its name)")) << other.out;
}

// A parameter envelope of a predicted FabFilter plug-in: its control found by the maker's rule
// (the parameter's number), written as a lane of the insert that builds again to the byte.
TEST(PredictedConversion, ParameterEnvelopeAsALane) {
    TempDir d;
    ptlist_testing::write_table(d / "types.tsv", {{"FabF", "Jprd", "Jm01", 1, 1, "Juicy", "Juice Co", true, -100, 0}});
    EnvVar table("SORVANT_AAXTABLE", (d / "types.tsv").c_str());
    EnvVar cache("SORVANT_PTCACHE", (d / "nocache").c_str());
    const std::string doc = "<?xml version=\"1.0\"?>\n<Juicy gain=\"0.5\"/>";
    const std::string env = "      <PARMENV 2:" + std::to_string(juceid::juce_hash("gain")) +
                            " 0 1 0.5 \"Gain / Juicy\"\n        PT 0 0.5\n        PT 1 0.75\n      >\n";
    const std::string p = d / "P.rpp";
    put(p, sorvant_testing::project_text("  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME Juice\n    <FXCHAIN\n" +
                                         vst3_block(JUCE_PREFIX + "FabFJprd", doc) + env + "    >\n  >\n"));
    const auto conv = run("sorvant", {p, "-o", d / "F"});
    ASSERT_EQ(conv.status, 0) << conv.out;
    EXPECT_TRUE(has(conv.out, "plug-in VST3: Juicy (Juice Co): 1 parameter envelope(s) written as automation of the "
                              "plug-in's controls in Pro Tools: Gain (1 point(s))\n"))
        << conv.out;
    const auto listed = run("plugauto", {"--list", d / "F/F.zud"});
    EXPECT_EQ(listed.status, 0) << listed.out;
    EXPECT_TRUE(has(listed.out, "control 'Gain' id 4, the plug-in's own id '2', 1 breakpoint(s), before them 0.50000, "
                                "samples\n1 insert(s), 1 of them with lanes; 1 lane(s), 1 built again to the byte"))
        << listed.out;
    // harlune reads the session with its lane; a plug-in it cannot name keeps no envelope there.
    const auto back = run("harlune", {d / "F/F.zud", "-o", d / "back.rpp"});
    ASSERT_EQ(back.status, 0) << back.out;
}

}  // namespace
