// Helix Native converted by the sorvant program with no teacher (and with one in the library,
// which it is not taught from): its rig from REAPER's VST3 chunk written as Pro Tools holds it,
// said to be predicted with Helix's version, and found again by harlune under Line 6's codes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "common/reafx.hpp"
#include "sorvant/testing/program_testing.hpp"
#include "sorvant/testing/ptlist_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/plugins/identity/teachlib.hpp"

namespace {

using sorvant_testing::EnvVar;
using sorvant_testing::put;
using sorvant_testing::TempDir;
const auto run = sorvant_testing::run_program;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// REAPER's VST3 chunk of Helix Native: the CMXH component around a chunk run of version 3.82,
// then the empty controller state.
common::Bytes helix_chunk() {
    common::Bytes run = "RHCP" + common::Bytes(60, 'r');
    run[18] = '\x82';
    run[19] = '\x03';
    common::Bytes comp = "CMXH";
    common::put_le32(comp, static_cast<std::uint32_t>(run.size()));
    comp += run;
    common::Bytes chunk;
    common::put_le32(chunk, static_cast<std::uint32_t>(comp.size()));
    common::put_le32(chunk, 1);
    return chunk + comp + common::Bytes(8, '\0');
}

TEST(MakerConversion, HelixNativeWrittenFromItsRigAndReadBack) {
    TempDir d;
    ptlist_testing::write_table(d / "types.tsv", {{"Lin6", "Helx", "HXNM", 1, 1, "Helix Native", "Line 6", true, -100, 0},
                                                  {"Lin6", "Helx", "HXNS", 2, 2, "Helix Native", "Line 6", true, -100, 0}});
    EnvVar table("SORVANT_AAXTABLE", (d / "types.tsv").c_str());
    EnvVar cache("SORVANT_PTCACHE", (d / "nocache").c_str());
    auto block_of = [](const common::Bytes& chunk) {
        const common::Bytes header = common::pin_header("Helx", common::PIN_MAGIC + 1, {1, 2}, {1, 2},
                                                        static_cast<std::int32_t>(chunk.size()), 0, 0x00100000);
        return "      <VST \"VST3: Helix Native (Line 6)\" \"Helix Native.vst3\" 0 \"\" 1234{" +
               ptlist_testing::hex_of(std::string(8, '\x22') + "Lin6Helx") + "} \"\"\n        " +
               common::base64_encode(header) + "\n        " + common::base64_encode(chunk) + "\n      >\n";
    };
    const common::Bytes chunk = helix_chunk();
    const std::string block = block_of(chunk);
    const std::string p = d / "P.rpp";
    put(p, sorvant_testing::project_text("  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME Guitar\n    <FXCHAIN\n" + block +
                                         "    >\n  >\n"));
    const auto conv = run("sorvant", {p, "-o", d / "F"});
    ASSERT_EQ(conv.status, 0) << conv.out;
    EXPECT_TRUE(has(conv.out, "is PREDICTED: no Pro Tools save of this rig was read")) << conv.out;
    EXPECT_TRUE(has(conv.out, "version 3.82")) << conv.out;
    EXPECT_FALSE(has(conv.out, "INACTIVE placeholder")) << conv.out;

    const auto back = run("harlune", {d / "F/F.zud", "-o", d / "back.rpp"});
    ASSERT_EQ(back.status, 0) << back.out;
    const std::string rpp = common::read_file(d / "back.rpp");
    EXPECT_TRUE(has(back.out + rpp, "Lin6Helx") || has(rpp, ptlist_testing::hex_of("Lin6Helx"))) << back.out << rpp;

    // A teacher of Helix Native in the library given leaves it to this way all the same.
    teachlib::Library lib;
    teachlib::Entry& e = lib["Lin6Helx"];
    e.ident = "1234{" + ptlist_testing::hex_of(std::string(8, '\x22') + "Lin6Helx") + "}";
    e.product = "Helix Native";
    teachlib::Fields& f = e.types[common::Bytes("Lin6HelxHXNM")];
    f.set("in", std::int64_t{1});
    f.set("out", std::int64_t{1});
    f.set("name", teachlib::Text{"Helix Native"});
    f.set("state", common::Bytes("a state of Pro Tools"));
    f.set("chunk", chunk);
    teachlib::dump(lib, d / "teachers.qtl");
    {
        EnvVar teachers("SORVANT_TEACHERS", (d / "teachers.qtl").c_str());
        const auto taught = run("sorvant", {p, "-o", d / "T"});
        ASSERT_EQ(taught.status, 0) << taught.out;
        EXPECT_TRUE(has(taught.out, "is PREDICTED: no Pro Tools save of this rig was read")) << taught.out;
    }

    // The same rig with Helix's controller state of another form is named, not written.
    const std::string q = d / "Q.rpp";
    put(q, sorvant_testing::project_text("  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME Guitar\n    <FXCHAIN\n" +
                                         block_of(chunk + common::Bytes(8, '\0')) + "    >\n  >\n"));
    const auto other = run("sorvant", {q, "-o", d / "G"});
    ASSERT_EQ(other.status, 0) << other.out;
    EXPECT_TRUE(has(other.out, "its VST3 chunk holds a controller state of a form not read (16 bytes)")) << other.out;
}

}  // namespace
