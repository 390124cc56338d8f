// A project whose mono item carries Melodyne edits, converted by the sorvant program: the
// session this converter makes holds no Melodyne list, so the item is written without its
// edits, which the account names, and nothing is left in "ARA Data".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/digest.hpp"
#include "sorvant/testing/ara_testing.hpp"
#include "sorvant/testing/program_testing.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "sorvant/writers/clips/addara.hpp"

namespace {

using sorvant_testing::put;
using sorvant_testing::TempDir;

const std::string TAKE = "{6F1D2C3B-4A59-4E8F-9D0C-1B2A3C4D5E6F}";

TEST(MelodyneConversion, ASessionWithoutAMelodyneListTakesTheClipWithoutItsEdits) {
    TempDir d;
    put(d / "vox.wav", item_testing::wav(1, 48000, 24, 48000));
    const std::string b64 = common::base64_encode(addara::arc_wrap(ara_testing::one_edit_archive("vox.wav", TAKE)));
    const std::string p = d / "P.rpp";
    put(p, sorvant_testing::project_text(
               "  SAMPLERATE 48000 0 0\n  <ARA com.celemony.ara.chunk.13 4\n    <BIN\n      " + b64 +
               "\n    >\n  >\n  <ARASRC com.celemony.ara.chunk.13 4\n    " + TAKE +
               " vox.wav\n  >\n  <TRACK\n    NAME Vox\n    <ITEM\n      POSITION 0\n      LENGTH 1\n      GUID " + TAKE +
               "\n      ARAMOD {00000000-0000-0000-0000-000000000002}\n      <TAKEFX\n        <VST \"VST3: Melodyne "
               "(Celemony)\" m.vst3 0\n        >\n      >\n      <SOURCE WAVE\n        FILE \"vox.wav\"\n      >\n    >\n"
               "  >\n"));
    const auto conv = sorvant_testing::run_program("sorvant", {p, "-o", d / "F"});
    ASSERT_EQ(conv.status, 0) << conv.out;
    EXPECT_NE(conv.out.find("take plug-ins (Melodyne, NOT written: the session holds no Melodyne (ARA) list to tie the "
                            "edits to; the clip is written without its Melodyne edits)"),
              std::string::npos)
        << conv.out;
    EXPECT_FALSE(std::filesystem::exists(d / "F/ARA Data"));
    EXPECT_TRUE(addara::read(common::read_file(d / "F/F.zud")).empty());
}

}  // namespace
