/*
 * Runs the addtrack2 command inside the test process on made session files and checks its status,
 * its manifest and its refusals. Each test writes a session to in.zud in its own temporary folder,
 * runs the command to out.zud and reads the text that was printed. The sessions come from short
 * descriptions, which must include the output paths that the template's strip names, as the tool
 * refuses a session without them.
 */
#include "sorvant/devtools/addtrack2_tool.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "common/files.hpp"
#include "container/testing/made_session.hpp"
#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/testing/tool_testing.hpp"
#include "sorvant/writers/tracks/addtracks.hpp"

namespace {

using blocks::Block;
using common::Bytes;
namespace M = made_session;
namespace fs = std::filesystem;

tool_testing::Run addtrack2(const std::vector<std::string>& words) {
    return tool_testing::run([](const auto& a, auto& o) { return addtrack2_tool::main(a, o); }, "addtrack2", words);
}

// The whole line has to match, so a longer line that merely contains the text does not count.
bool has_line(const std::string& out, const std::string& line) {
    for (const auto& l : tool_testing::lines(out))
        if (l == line) return true;
    return false;
}

// The I/O paths the template's strip names as outputs, which a real session must hold.
std::vector<std::pair<Bytes, Bytes>> template_outputs() {
    std::vector<std::pair<Bytes, Bytes>> out;
    addtrack2::Empty T = addtrack2::template_();
    for (Block* x : blocks::descend_all(T.blocks[5].get())) {
        // These are the same conditions by which add_track finds an output path, so the made
        // session offers just the paths it will ask for. The bytes are copied out, as T ends with
        // this function.
        if (x->ctype != 0x260e || x->parts.empty() || !x->parts[0].is_raw()) continue;
        const auto& r = x->parts[0].raw()->data;
        if (r.size() >= 20 && r.compare(8, 4, M::NEW_ID) == 0) out.emplace_back(r.substr(8, 12), blocks::pstr(r, 36).first);
    }
    return out;
}
M::Desc real() {
    M::Desc d;
    // The five audio tracks take ordinals 0 to 4 and channels 0 to 7 (1 + 2 + 2 + 2 + 1). Bass's
    // two alternates therefore start at ordinal 5 and channel 8, which is the place the new track
    // takes from them. A change here shifts the numbers expected in the first test.
    d.tracks = {{"Kick", 0, 1}, {"Snare", 0, 2}, {"Bass", 0, 2, 2}, {"Gtr", 0, 2}, {"Vox", 0, 1}, {"Verb", 2}, {"Master", 5}};
    d.flagged = 1;
    d.other_groups = {"Drums"};
    d.outputs = template_outputs();
    return d;
}

int ok_lines(const std::string& out) {
    int k = 0;
    bool in = false;
    for (const auto& l : tool_testing::lines(out)) {
        // A line after the heading that is not an ok costs 100, so nine passes and one other line
        // give 9 - 100 = -91 and cannot be mistaken for nine. The flag is set after this test,
        // which keeps the heading itself out of the count.
        if (in) k += l.substr(0, 6) == "  ok  " ? 1 : -100;
        in = in || l == "CHECKS ON THE WRITTEN FILE (read back from disk, parsed afresh)";
    }
    return k;
}

TEST(Addtrack2Tool, AddsATrackToWrittenAndRealSessions) {
    sorvant_testing::TempDir dir;
    const std::vector<std::pair<std::string, Bytes>> sessions{
        {"sorvant", addtracks::add_tracks(addclip_testing::empty48(), {{"A", 1}, {"B", 2}, {"C", 1}}).first},
        {"real", M::file(real())},
    };
    for (const auto& [label, raw] : sessions) {
        SCOPED_TRACE(label);
        common::write_file(dir / "in.zud", raw);
        const auto r = addtrack2({dir / "in.zud", dir / "out.zud", "Vox 2"});
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(tool_testing::lines(r.out).at(0),
                  "sorvant spike, third rung: one mono audio track added to a real session by writing the file");
        EXPECT_EQ(ok_lines(r.out), 9) << r.out;
    }
    // The real session's lists: alternates move up a channel, ordinals move, the flags move.
    common::write_file(dir / "in.zud", M::file(real()));
    const auto r = addtrack2({dir / "in.zud", dir / "out.zud", "Lead"});
    ASSERT_EQ(r.status, 0) << r.out;
    for (const std::string line : {
             "         tracks: 5 of kind 0000, 1 of kind 0002, 1 of kind 0005",
             "  0x1014 'Bass.1' (no track is named after it): channel 8 -> 9, in both fields",
             "  0x1014 'Bass.2' (no track is named after it): channel 9 -> 10, in both fields",
             "  track 3's 0x1014 ordinals in its strip: [2, 5, 6] -> [2, 6, 7]",
             "  track 2's two flags in 0x2015: 1,1 -> 0,0 (the new track holds 1,1)",
             "  NOT changed: 1 group(s) other than <ALL> ('Drums')",
             "  IN's last track is not an audio track",
         })
        EXPECT_TRUE(has_line(r.out, line)) << line << "\n" << r.out;
    // Only the padded label is matched; what the manifest prints behind it is left open.
    EXPECT_NE(r.out.find("  0x1014, ordinal 5, channel 8      "), std::string::npos);
    EXPECT_NE(r.out.find("  0x1052, position 9                "), std::string::npos);
}

TEST(Addtrack2Tool, CountersOfASmallSessionAndTheirLimit) {
    sorvant_testing::TempDir dir;
    auto run = [&](std::uint32_t top) {
        M::Desc d = M::audio({"A", "B", "C"});
        // Three tracks hold thirty counters, so a first one of top - 29 makes the last one equal
        // to top.
        d.first_counter = top - 29;
        d.outputs = template_outputs();
        common::write_file(dir / "in.zud", M::file(d));
        return addtrack2({dir / "in.zud", dir / "out.zud", "Vox"});
    };
    const auto r = run(500);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(has_line(r.out, "  the ten counters of each existing track, renumbered as a save does: 501..530"));
    EXPECT_NE(r.out.find("  ten counters    531..540  (every track's renumbered"), std::string::npos);
    // This is the largest value that still fits with three tracks, and the run after it, one
    // higher, must be refused.
    EXPECT_EQ(run((1u << 31) - 51).status, 0);
    // The run before succeeded and left its output, which has to go before the check that a
    // refused run writes no file.
    fs::remove(dir / "out.zud");
    EXPECT_EQ(run((1u << 31) - 50).out, "REFUSED: the counters would run out\nNo file written.\n");
    EXPECT_FALSE(fs::exists(dir / "out.zud"));
}

TEST(Addtrack2Tool, Refusals) {
    sorvant_testing::TempDir dir;
    M::Desc no_output = real();
    no_output.outputs.clear();
    // The cases are a name held only by an alternate playlist, a session without the template's
    // output paths, and a file whose strip layout is not the expected one.
    const std::vector<std::tuple<Bytes, std::string, std::string>> cases{
        {M::file(real()), "Bass.1", "IN already has a track or playlist named b'Bass.1'"},
        {M::file(no_output), "Lead", "the template's output path b'" + template_outputs().at(0).second + "' is not in IN's I/O setup"},
        {common::read_file(std::string(QUORVEL_TESTDATA) + "/protools/RegionTest.zud"), "Lead",
         "audio strip 1: 0x2015 does not end with 0x2580 and an 8-byte run"},
    };
    for (const auto& [raw, name, want] : cases) {
        common::write_file(dir / "in.zud", raw);
        EXPECT_EQ(addtrack2({dir / "in.zud", dir / "out.zud", name}).out, "REFUSED: " + want + "\nNo file written.\n");
        // No case in this folder succeeds, so out.zud needs no removal between them.
        EXPECT_FALSE(fs::exists(dir / "out.zud"));
    }
}

}  // namespace
