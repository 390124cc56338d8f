/*
 * Holds the mute writer to byte counts and exact messages, using a session of two tracks built in
 * memory: a mono 'Dry' and a stereo 'Wide'. The writing test feeds one call's output into the next
 * and reads the mutes back. The refusal tests damage the first strip and compare whole message
 * texts, so rewording a message breaks them. The command test takes the same session through files
 * in a temporary directory and checks exit status and printed text.
 */
#include "sorvant/writers/tracks/setmute.hpp"

#include <gtest/gtest.h>

#include "sorvant/testing/strip_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/session/sessiontool.hpp"

namespace {

using addclip_testing::refusal;
using common::Bytes;
using strip_testing::main_output;
using strip_testing::session_of;
using strip_testing::with_strip;

// Built on first use and kept for the whole run. It is const, so tests derive changed sessions
// from it through with_strip or set_mutes.
const Bytes& dry_wide() {
    static const Bytes raw = session_of({{"Dry", 1}, {"Wide", 2}});
    return raw;
}

TEST(SetmuteWriter, ThreeBytesATrack) {
    auto [out, log] = setmute::set_mutes(dry_wide(), {{Bytes("Dry"), true}, {Bytes("Wide"), true}});
    EXPECT_EQ(log[0],
              "track 1 'Dry' (mono): MUTED; three bytes 0 -> 1 (0x260d > 0x1029 +5 and +91, the second 0x260d > 0x260a "
              "+26)");
    // Two tracks at three bytes each give 6; the stereo strip takes no more mute bytes than the
    // mono one.
    EXPECT_EQ(sessiontool::differing(ptxtree::unscramble(dry_wide()), ptxtree::unscramble(out)), 6u);
    // The stored files differ in the same places: the scrambling goes byte by byte.
    EXPECT_EQ(sessiontool::differing(dry_wide(), out), 6u);
    EXPECT_EQ(setmute::read_mutes(out),
              (std::vector<setmute::State>{{Bytes("Dry"), 1, true}, {Bytes("Wide"), 2, true}}));
    // Asking for a state the track already has must leave the file equal byte for byte.
    auto [again, log2] = setmute::set_mutes(out, {{Bytes("Dry"), true}});
    EXPECT_EQ(again, out);
    EXPECT_EQ(log2[0], "track 1 'Dry': already muted, nothing written");
    auto [back, log3] = setmute::set_mutes(out, {{Bytes("Wide"), false}});
    EXPECT_EQ(setmute::read_mutes(back)[1].muted, false);
}

TEST(SetmuteWriter, Refusals) {
    // Only the +91 byte of the first strip is raised, so its three places read 0, 1, 0. Reader and
    // writer must both refuse that.
    const Bytes odd = with_strip(dry_wide(), 0, [](ptxtree::Block& s) {
        blocks::kids(&main_output(s), 0x1029).at(0)->parts.at(0).raw()->edit()[91] = 1;
    });
    EXPECT_EQ(refusal([&] { setmute::read_mutes(odd); }), "track b'Dry': the three mute bytes are [0, 1, 0], not all 0 or all 1");
    EXPECT_EQ(refusal([&] { setmute::set_mutes(odd, {{Bytes("Dry"), true}}); }),
              "track 1 'Dry': the three mute bytes are [0, 1, 0], not all 0 or all 1");
    EXPECT_EQ(refusal([&] { setmute::set_mutes(dry_wide(), {{Bytes("Wet"), true}}); }), "IN has no track named 'Wet'");
    // The second want undoes the first, so no byte differs in the end, while three bytes for each
    // of the two wants make 6 expected.
    EXPECT_EQ(refusal([&] { setmute::set_mutes(dry_wide(), {{Bytes("Dry"), true}, {Bytes("Dry"), false}}); }),
              "0 byte(s) differ between IN and OUT, expected 6");
    // No main output path: the mute writer does not take the shape the fader writer accepts.
    const Bytes no_path = with_strip(dry_wide(), 0, [](ptxtree::Block& s) {
        auto& parts = main_output(s).edit();
        for (std::size_t k = 0; k < parts.size(); ++k)
            if (parts[k].is_block() && parts[k].block()->ctype == 0x260e) {
                // Erasing moves the later parts down, so the loop has to stop here.
                parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(k));
                break;
            }
    });
    EXPECT_EQ(refusal([&] { setmute::read_mutes(no_path); }),
              "track b'Dry': the first 0x260d holds 1029 260a 260a 260a 260c 260c 260a 485a, not what an audio strip's "
              "does");
}

TEST(SetmuteCommand, MutesOnceAndSaysSoTheSecondTime) {
    sorvant_testing::TempDir dir;
    const std::string in = dir / "in.zud", out = dir / "out.zud", out2 = dir / "out2.zud";
    common::write_file(in, dry_wide());
    auto r = strip_testing::run(setmute::main, "setmute", {in, out, "Dry=on"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\n  3 byte(s) of the unscrambled file differ"), std::string::npos);
    EXPECT_NE(r.out.find("\n  track 1 'Dry', mono: MUTED\n  track 2 'Wide', stereo: not muted\n"), std::string::npos);
    EXPECT_EQ(r.out.substr(r.out.rfind("NOT written")), "NOT written: fader level and pan (Pro Tools' scripting "
                                                        "interface cannot set them, so no save of its own teaches them)\n");
    // The first run's OUT is the input now, so the track is already muted.
    r = strip_testing::run(setmute::main, "setmute", {out, out2, "Dry=on"});
    EXPECT_NE(r.out.find("  track 1 'Dry': already muted, nothing written\n"), std::string::npos);
    for (const char* a : {"Dry=yes", "Dry=ON", "Dry"}) {
        r = strip_testing::run(setmute::main, "setmute", {in, dir / "x.zud", a});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "not TRACK=on or TRACK=off: '" + std::string(a) + "'\n");
    }
}

}  // namespace
