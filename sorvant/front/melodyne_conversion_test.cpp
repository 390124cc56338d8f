// A project whose mono item carries Melodyne edits, converted with a fixed UUID source: the
// session's "ARA Data/Melodyne" holds the project's archive under its three names, the clip
// carries the edits, and harlune writes the Melodyne block back from that folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "sorvant/front/quorvel_sorvant.hpp"
#include "sorvant/pipeline/sorvant_convert.hpp"
#include "sorvant/testing/ara_testing.hpp"
#include "sorvant/testing/program_testing.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "sorvant/writers/addara.hpp"

namespace {

namespace fs = std::filesystem;
using common::Bytes;
using sorvant_testing::put;
using sorvant_testing::TempDir;

const std::string TAKE = "{6F1D2C3B-4A59-4E8F-9D0C-1B2A3C4D5E6F}";

// The project: track Vox with one item of vox.wav whose own Melodyne edits the archive holds.
std::string melodyne_project() {
    const std::string b64 = common::base64_encode(addara::arc_wrap(ara_testing::one_edit_archive("vox.wav", TAKE)));
    return sorvant_testing::project_text(
        "  SAMPLERATE 48000 0 0\n  <ARA com.celemony.ara.chunk.13 4\n    <BIN\n      " + b64 +
        "\n    >\n  >\n  <ARASRC com.celemony.ara.chunk.13 4\n    " + TAKE +
        " vox.wav\n  >\n  <TRACK\n    NAME Vox\n    <ITEM\n      POSITION 0\n      LENGTH 1\n      GUID " + TAKE +
        "\n      ARAMOD {00000000-0000-0000-0000-000000000002}\n      <TAKEFX\n        <VST \"VST3: Melodyne "
        "(Celemony)\" m.vst3 0\n        >\n      >\n      <SOURCE WAVE\n        FILE \"vox.wav\"\n      >\n    >\n  >\n");
}

std::map<std::string, Bytes> files_in(const fs::path& folder) {
    std::map<std::string, Bytes> out;
    for (const auto& e : fs::directory_iterator(folder)) out[e.path().filename().string()] = common::read_file(e.path().string());
    return out;
}

// The UUID source fixed for one scope.
struct FixedUuids {
    explicit FixedUuids(const std::string& seed) { sorvant::ara_uuid_source() = ara_testing::seeded(seed); }
    ~FixedUuids() { sorvant::ara_uuid_source() = addara::system_random; }
};

sorvant_testing::Ran convert(const std::string& p, const std::string& out) {
    FixedUuids fixed("melodyne");
    std::vector<std::string> args = {"sorvant", p, "-o", out};
    return sorvant_testing::ran([&] { return quorvel_sorvant::main(args); });
}

TEST(MelodyneConversion, TheArchiveGoesIntoARADataAndHarluneWritesItBack) {
    TempDir d;
    put(d / "vox.wav", item_testing::wav(1, 48000, 24, 48000));
    const std::string p = d / "P.rpp";
    put(p, melodyne_project());
    const auto conv = convert(p, d / "F");
    ASSERT_EQ(conv.status, 0) << conv.out << conv.err;

    // Three identical files, the renamed archive under the source's, the take's and the document's name.
    const auto files = files_in(d / "F/ARA Data/Melodyne");
    ASSERT_EQ(files.size(), 3u);
    std::vector<std::string> heads;
    for (const auto& [name, bytes] : files) {
        heads.push_back(name.substr(0, 3));
        EXPECT_EQ(bytes, files.begin()->second) << name;
    }
    EXPECT_EQ(heads, (std::vector<std::string>{"am_", "as_", "ds_"}));
    const Bytes arc = addara::arc_open(files.begin()->second);
    EXPECT_EQ(arc.find(TAKE), Bytes::npos);
    EXPECT_EQ(arc.find("vox.wav"), Bytes::npos);
    // The same UUID source names the same files.
    const auto again = convert(p, d / "G");
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(files_in(d / "G/ARA Data/Melodyne"), files);

    const std::string& log = conv.out;
    for (const char* line : {"addara: ARA Data\\Melodyne: REAPER's archive (", "persistent id(s) renamed) under 3 name(s)",
                             "addara: 0x4820: 1 source(s), 1 modification(s), the ds_ file",
                             "addara: plug-in types: Melodyne's 2 appended", "addara: track 'Vox': Melodyne on the track"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    const auto read = addara::read(common::read_file(d / "F/F.zud"));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_NE(files.begin()->first.find(read[0].second.substr(0, 8)), std::string::npos);

    // harlune reads the folder back into the project's Melodyne block and its source list.
    const auto back = sorvant_testing::run_program("harlune", {d / "F/F.zud", "-o", d / "back.rpp"});
    ASSERT_EQ(back.status, 0) << back.out;
    const std::string rpp = common::read_file(d / "back.rpp");
    const auto at = rpp.find("<ARA com.celemony.ara.chunk.13");
    ASSERT_NE(at, std::string::npos) << back.out;
    std::string b64;
    const auto bin = rpp.find("<BIN\n", at) + 5;
    for (std::size_t k = bin; rpp.compare(k, 5, "    >") != 0; k = rpp.find('\n', k) + 1)
        b64 += rpp.substr(rpp.find_first_not_of(' ', k), rpp.find('\n', k) - rpp.find_first_not_of(' ', k));
    const auto blob = common::base64_decode(b64);
    ASSERT_TRUE(blob);
    const auto src = rpp.find("<ARASRC com.celemony.ara.chunk.13 4\n", at);
    ASSERT_NE(src, std::string::npos);
    const std::string line = rpp.substr(src + 36, rpp.find('\n', src + 36) - src - 36);
    const auto cut = line.find_first_not_of(' ');
    const std::string guid = line.substr(cut, line.find(' ', cut) - cut);
    // The whole archive, its ids named as the written project names the source and the take.
    const Bytes back_arc = addara::arc_open(*blob);
    EXPECT_EQ(addara::arc_parse(back_arc).objs.size(), 4u);
    EXPECT_NE(back_arc.find(guid), Bytes::npos) << line;
    EXPECT_NE(back_arc.find("vox"), Bytes::npos);
}

}  // namespace
