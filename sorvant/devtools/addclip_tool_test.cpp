/*
 * Runs the importer in two ways: through its command line with real files in a temporary folder,
 * and through edit, which calls add_clip on a tree in memory so that the log can be examined.
 * Together they cover a successful import read back from disk, the origin of each id, and the
 * exact text of refusals. The audio files are built chunk by chunk, so each test controls the
 * format and the optional chunks.
 */
#include "sorvant/devtools/addclip_tool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/files.hpp"
#include "container/blocks.hpp"
#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/testing/tool_testing.hpp"
#include "sorvant/writers/tracks/addtracks.hpp"

namespace {

using addclip_testing::chunk;
using addclip_testing::le;
using addclip_testing::riff;
using blocks::Block;
using common::Bytes;
namespace fs = std::filesystem;

tool_testing::Run addclip(const std::vector<std::string>& words) {
    return tool_testing::run([](const auto& a, auto& o) { return addclip_tool::main(a, o); }, "addclip", words);
}

// The body of a mono PCM or float format chunk. The byte rate and frame size follow from the bits:
// 24 bits at 48000 Hz gives 3 bytes a frame and 144000 bytes a second.
Bytes fmt(int tag, int rate, int bits) {
    const int align = bits / 8;
    return le(tag, 2) + le(1, 2) + le(rate, 4) + le(rate * align, 4) + le(align, 2) + le(bits, 2);
}

// Ten mono frames, so 24 bits makes 30 bytes of data. Extra chunks go ahead of the format chunk.
Bytes wav(int tag, int bits, const Bytes& before = "", int rate = 48000) {
    return riff(before + chunk("fmt ", fmt(tag, rate, bits)) + chunk("data", Bytes(static_cast<std::size_t>(bits / 8 * 10), '\1')));
}

// The edit run on the one-track session; its log, or the refusal.
struct Edited {
    addclip_tool::Log log;
    std::string refused;
};
// The tree lives only inside this call, so callers may use the texts, names and ids in the
// returned log but must not follow the pointers in log.added.
Edited edit(const Bytes& raw, const addclip::Wav& w, const std::string& track = "Audio 1", std::int64_t pos = 0) {
    const Bytes plain = ptxtree::unscramble(raw);
    ptxtree::Tree t(plain);
    blocks::index_install(t, blocks::index_model(t));
    Edited e;
    // A refusal is caught and kept as text; success shows as "(no refusal)", which is why the
    // tests compare with that string.
    e.refused = addclip_testing::refusal([&] { addclip_tool::add_clip(t, plain, raw, w, track, pos, e.log); });
    return e;
}

TEST(AddclipTool, PutsOneFileAndItsClipOnATrack) {
    sorvant_testing::TempDir dir;
    common::write_file(dir / "in.zud", addclip_testing::one_track());
    common::write_file(dir / "tone.wav", addclip_testing::wav24(48000));
    const auto r = addclip({dir / "in.zud", dir / "out.zud", dir / "tone.wav", "Audio 1", "48000"});
    ASSERT_EQ(r.status, 0) << r.out;
    const auto L = tool_testing::lines(r.out);
    EXPECT_EQ(L.at(0), "sorvant spike, fourth rung: one audio file and one clip on a track, added by writing the file");
    int ok = 0;
    for (const auto& l : L) ok += l.substr(0, 6) == "  ok  " ? 1 : 0;
    // Two of these lines come from the tool's own recheck; the other seven are printed by the
    // shared frame.
    EXPECT_EQ(ok, 9) << r.out;
    EXPECT_EQ(r.out.find("FAIL"), std::string::npos);

    // The written clip read back; moved by one sample it no longer passes.
    const Bytes raw2 = common::read_file(dir / "out.zud");
    const Bytes plain2 = ptxtree::unscramble(raw2);
    ptxtree::Tree t2(plain2);
    const addclip::Wav w(dir / "tone.wav");
    // A second edit of the same input supplies the log, as the command line does not hand its own
    // out. check_again compares the file id, so this works only because equal input gives an equal
    // id.
    const Edited e = edit(addclip_testing::one_track(), w, "Audio 1", 48000);
    ASSERT_EQ(e.refused, "(no refusal)");
    EXPECT_TRUE(addclip_tool::check_again(t2, plain2, w, "Audio 1", 48000, e.log));
    Block* lane = nullptr;
    // The lane with a 0x1050 in it is the one the clip was placed on.
    for (Block* x : blocks::kids(blocks::one_top(t2, 0x1054), 0x1052))
        if (!blocks::kids(x, 0x1050).empty()) lane = x;
    ASSERT_NE(lane, nullptr);
    auto& row = blocks::kids(blocks::kids(lane, 0x1050)[0], 0x104f)[0]->parts[0].raw()->edit();
    // Byte 7 is the lowest byte of the start. 48000 ends in 0x80, so adding one makes it read
    // 48001.
    row[7] = static_cast<char>(row[7] + 1);
    EXPECT_FALSE(addclip_tool::check_again(t2, plain2, w, "Audio 1", 48000, e.log));
}

TEST(AddclipTool, ThePathTreeAndWhatComesFromTheFile) {
    sorvant_testing::TempDir dir;
    common::write_file(dir / "x.wav", wav(1, 24));
    addclip::Wav x(dir / "x.wav");
    // Set by hand so that the expected entries do not depend on where the temporary folder lies.
    x.root = "R";
    x.folders = {"A", "B"};
    Edited e = edit(addclip_testing::one_track(), x);
    ASSERT_EQ(e.refused, "(no refusal)");
    // Four entries for a root, two folders and the file. Their order in the list is not the order
    // of the path, so the whole line is compared, parent numbers included.
    EXPECT_NE(std::find(e.log.changed.begin(), e.log.changed.end(),
                        "0x1004 count 0 -> 1; its first 0x103a from empty to 4 entries: 1:B<3 | 2:x.wav<0 | 0:R<- | 1:A<2"),
              e.log.changed.end());

    const Bytes umid = Bytes(4, 'u') + "ABCDEFGHIJKL" + Bytes(48, 'v');
    // The Broadcast Wave layout keeps its UMID 348 bytes into the bext chunk, which is what the
    // filler in front accounts for.
    const Bytes bext = Bytes(348, 'b') + addclip::UMID_HEAD + Bytes(36, 'c');
    struct Case {
        std::string file;
        Bytes bytes;
        std::string file_id_from, umid_from;
        bool float_line;
    };
    // The last two rows show that the sources are separate: a umid chunk gives the file id but no
    // UMID, and a bext chunk the reverse. Only the 32-bit float row expects the extra 0x2106 line.
    const std::vector<Case> cases{
        {"p16.wav", wav(1, 16), "INVENTED (the WAV has no umid chunk)", "INVENTED (no UMID in a bext chunk)", false},
        {"p24.wav", wav(1, 24), "INVENTED (the WAV has no umid chunk)", "INVENTED (no UMID in a bext chunk)", false},
        {"f32.wav", wav(3, 32), "INVENTED (the WAV has no umid chunk)", "INVENTED (no UMID in a bext chunk)", true},
        {"umid.wav", wav(1, 24, chunk("umid", umid)), "the WAV's umid chunk (Pro Tools stamped this file)",
         "INVENTED (no UMID in a bext chunk)", false},
        {"bext.wav", wav(1, 24, chunk("bext", bext)), "INVENTED (the WAV has no umid chunk)", "the WAV's bext chunk", false},
    };
    for (const auto& c : cases) {
        common::write_file(dir / c.file, c.bytes);
        const Edited got = edit(addclip_testing::one_track(), addclip::Wav(dir / c.file));
        ASSERT_EQ(got.refused, "(no refusal)") << c.file;
        EXPECT_EQ(got.log.v.file_id_from, c.file_id_from) << c.file;
        EXPECT_EQ(got.log.v.umid_from, c.umid_from) << c.file;
        const bool has_float = std::find(got.log.changed.begin(), got.log.changed.end(),
                                         "the new file's 0x2106: +100 of its first run set to 1 (a 32-bit float file) [BITS]") !=
                               got.log.changed.end();
        EXPECT_EQ(has_float, c.float_line) << c.file;
    }
}

TEST(AddclipTool, Refusals) {
    sorvant_testing::TempDir dir;
    const Bytes empty441 = common::read_file(std::string(QUORVEL_BIN) + "/sorvant_empty_44100_24.zud");
    // The track is added to an empty 44100 Hz session, so the first case gets past the checks for
    // existing audio and fails on the rate.
    const Bytes one441 = addtracks::add_tracks(empty441, {{Bytes("Audio 1"), 1}}).first;
    using addclip_testing::comm;
    using addclip_testing::form;
    // AIFF stores its numbers high byte first. The sound chunk opens with two four-byte fields,
    // and the 12 bytes after them are four mono frames of 24 bits.
    const Bytes aiff = form("AIFF", chunk("COMM", comm(1, 4, 24), true) +
                                        chunk("SSND", addclip_testing::be(0, 4) + addclip_testing::be(0, 4) + Bytes(12, '\0'), true));
    struct Case {
        Bytes session;
        std::string audio;
        Bytes audio_bytes;
        std::string want;
    };
    // Which message appears depends on the order of the checks. The AIFF has to match the
    // session's rate, since the rate is tested before the file type.
    const std::vector<Case> cases{
        {one441, "tone.wav", wav(1, 24), "the WAV is 48000 Hz and the session 44100 Hz"},
        {one441, "tone.aiff", aiff, "addclip, the fourth rung's tool, takes a WAV only (addclips and addstereo take an AIFF)"},
        {common::read_file(std::string(QUORVEL_TESTDATA) + "/protools/RegionTest.zud"), "tone.wav", wav(1, 24, "", 44100),
         "0x251a of b'Track_Name' does not end in the 11-byte run"},
    };
    for (const auto& c : cases) {
        common::write_file(dir / "in.zud", c.session);
        common::write_file(dir / c.audio, c.audio_bytes);
        const auto r = addclip({dir / "in.zud", dir / "out.zud", dir / c.audio, "Audio 1", "0"});
        EXPECT_EQ(r.status, 1);
        // The output is compared as a whole, so a refused run may print nothing besides the reason
        // and the closing line.
        EXPECT_EQ(r.out, "REFUSED: " + c.want + "\nNo file written.\n");
        EXPECT_FALSE(fs::exists(dir / "out.zud"));
    }
}

}  // namespace
