/*
 * Tests the side gains alone, then the whole build on sessions made in memory, then the command
 * line in a temporary directory. Several tests share the two-track session that session makes, so
 * the aux tracks stand at indexes 2 and 3 of the result. Results are judged from the log lines and
 * from the output bytes parsed again, refusals by their exact text.
 */
#include "sorvant/writers/mix/masterpan.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/files.hpp"
#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/testing/bus_testing.hpp"
#include "sorvant/testing/strip_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/testing/tool_testing.hpp"
#include "sorvant/writers/tracks/addaux.hpp"
#include "sorvant/writers/routing/addsend.hpp"
#include "sorvant/writers/tracks/addtracks.hpp"
#include "sorvant/writers/routing/clearout.hpp"
#include "sorvant/writers/mix/setmix.hpp"

namespace {

namespace fs = std::filesystem;
using addclip_testing::refusal;
using common::Bytes;
using masterpan::Gains;

// Audio 1 (mono, panned 30) and Gtr (stereo).
const Bytes& session() {
    // Made on the first call and kept for the whole run; the tests read it by const reference and
    // get their results as new bytes.
    static const Bytes s =
        setmix::set_mix(strip_testing::session_of({{"Audio 1", 1}, {"Gtr", 2}}), {{"Audio 1", {{"pan", 30}}}}).first;
    return s;
}

// Gives the first log line that starts with head. The (none) it falls back to makes a failed
// comparison readable and lets a test check that a line exists.
std::string line_of(const std::vector<std::string>& log, const std::string& head) {
    for (const auto& l : log)
        if (l.rfind(head, 0) == 0) return l;
    return "(none)";
}

TEST(Sides, DualAndBalance) {
    using S = std::pair<Gains, Gains>;
    // The dual row at -3 and 3 pins the clamp; the row at balance 2 pins that a balance is not
    // clamped, as 1 - 2 gives -1. The 7 shows that a balance ignores the second number.
    const struct {
        const char* mode;
        double a;
        std::optional<double> b;
        S want;
    } rows[] = {
        {"dual", -1, 1, {{1, 0}, {0, 1}}},       {"dual", 0, 0, {{1, 1}, {1, 1}}},   {"dual", -0.5, 0.25, {{1, 0.5}, {0.75, 1}}},
        {"dual", -3, 3, {{1, 0}, {0, 1}}},       {"bal", 0, {}, {{1, 0}, {0, 1}}},   {"bal", 0.25, {}, {{0.75, 0}, {0, 1}}},
        {"bal", -0.25, {}, {{1, 0}, {0, 0.75}}}, {"bal", 1, {}, {{0, 0}, {0, 1}}},   {"bal", 0.5, 7, {{0.5, 0}, {0, 1}}},
        {"bal", 2, {}, {{-1, 0}, {0, 1}}},
    };
    for (const auto& r : rows) EXPECT_EQ(masterpan::sides(r.mode, r.a, r.b), r.want) << r.mode << " " << r.a;
    for (const char* bad : {"Dual", "BAL", "pan"}) EXPECT_EQ(refusal([&] { masterpan::sides(bad, 0, 0); }), "the mode is dual or bal");
    EXPECT_EQ(refusal([&] { masterpan::sides("dual", 0); }), "the dual pan takes two knobs, KL and KR");
}

// With both knobs at 0 each side goes at full gain to both outputs, which the aux tracks reach at
// pan 0 and +3.0 dB.
TEST(MasterPan, EveryTrackIntoTheBusAndTwoAuxTracks) {
    const auto [out, log] = masterpan::master_pan(session(), "dual", 0, 0);
    EXPECT_EQ(line_of(log, "Master L"),
              "Master L: input 'Bus 23', pan 0, fader +3.0 dB (for 1.0000 into the left and 1.0000 into the right; off by 0.000 "
              "dB at most)");
    EXPECT_EQ(line_of(log, "Master R"),
              "Master R: input 'Bus 24', pan 0, fader +3.0 dB (for 1.0000 into the left and 1.0000 into the right; off by 0.000 "
              "dB at most)");
    // Audio 1 is mono, so its send must carry the pan of 30 set on its strip.
    EXPECT_NE(line_of(log, "send slot 1 of 'Audio 1'").find("pan 30"), std::string::npos);
    EXPECT_NE(line_of(log, "track 'Gtr': no main output"), "(none)");
    // Four lines come from the sends and the cleared outputs of the two tracks, and one from each
    // aux track.
    EXPECT_EQ(log.size(), 6u);
    for (const char* t : {"Audio 1", "Gtr"}) EXPECT_FALSE(clearout::has_output(out, t)) << t;
    const ptxtree::Tree tree(ptxtree::unscramble(out));
    const addsend::Tracks t = addsend::read_tracks(tree);
    ASSERT_EQ(t.tracks.size(), 4u);
    const auto paths = addsend::read_paths(tree);
    // The path id wanted is looked up by name in the same output, so the test does not depend on a
    // fixed number.
    for (std::size_t i : {2u, 3u}) {
        const Bytes half = i == 2 ? masterpan::HALF_L : masterpan::HALF_R;
        const auto input = addsend::read_back(tree, 0, i).second;
        ASSERT_TRUE(input.has_value());
        EXPECT_EQ(*input, (addsend::Input{half, std::find_if(paths.begin(), paths.end(), [&](const auto& p) {
                                                     return p.name == half;
                                                 })->id,
                                          1}));
    }
    EXPECT_EQ(strip_testing::faders(out)[2], std::make_pair(30, 0));
    EXPECT_EQ(strip_testing::faders(out)[3], std::make_pair(30, 0));
}

TEST(MasterPan, PansAndFadersOfEachSide) {
    // Balance 0.25 leaves the left side 0.75, which is -25 tenths of a dB. Balance 1 leaves it
    // nothing, so the pan stays at 0 and the fader goes to the bottom.
    const struct {
        const char* mode;
        double a;
        std::optional<double> b;
        int lpan, lvol, rpan, rvol;
        std::string lfader;
    } rows[] = {
        {"dual", -1, 1, -100, 0, 100, 0, "+0.0 dB"},
        {"bal", 0.25, {}, -100, -25, 100, 0, "-2.5 dB"},
        {"bal", 1, {}, 0, setmix::BOTTOM, 100, 0, "-inf"},
        // A side far below the lowest fader plays at the bottom.
        {"bal", 0.9999999, {}, -100, setmix::BOTTOM, 100, 0, "-inf"},
    };
    for (const auto& r : rows) {
        const auto [out, log] = masterpan::master_pan(session(), r.mode, r.a, r.b);
        const auto m = strip_testing::faders(out);
        // faders gives (fader, pan), while the rows hold the pan first, hence second before first.
        EXPECT_EQ(std::make_tuple(m[2].second, m[2].first, m[3].second, m[3].first), std::make_tuple(r.lpan, r.lvol, r.rpan, r.rvol))
            << r.mode << " " << r.a;
        EXPECT_EQ(line_of(log, "Master L").find("Master L: input 'Bus 23', pan " + std::to_string(r.lpan) + ", fader " + r.lfader), 0u)
            << line_of(log, "Master L");
    }
}

// A session whose outputs were already cleared still gets its two aux tracks, but no send and no
// log line except theirs.
TEST(MasterPan, TracksWithoutMainOutputGetNoSend) {
    const Bytes silent = clearout::clear_outputs(session(), {"Audio 1", "Gtr"}).first;
    const auto [out, log] = masterpan::master_pan(silent, "bal", 0);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(line_of(log, "Master R"), log[1]);
    const ptxtree::Tree tree(ptxtree::unscramble(out));
    EXPECT_TRUE(addsend::read_back(tree, 0, std::nullopt).first.empty());
}

TEST(MasterPan, Refusals) {
    std::vector<model::Path> paths = model::io_paths();
    // With the bus renamed, the setup has no path under the name that the build asks for.
    for (auto& p : paths)
        if (p.name == masterpan::BUS) p.name = "Bus 23-25";
    const Bytes no_bus = addtracks::add_tracks(bus_testing::with_paths(addclip_testing::empty48(), paths), {{Bytes("A"), 1}}).first;
    const Bytes with_aux = addaux::add_aux(session(), "Verb", 2).first;
    const Bytes master_r = strip_testing::session_of({{"Master R", 1}});
    // The last row pairs a good session with a wrong mode, so it gets past the checks on tracks
    // and paths before it is refused.
    const struct {
        const Bytes* raw;
        const char* mode;
        std::string want;
    } rows[] = {
        {&addclip_testing::empty48(), "bal", "IN holds a track that is not an audio track"},
        {&with_aux, "bal", "IN holds a track that is not an audio track"},
        {&master_r, "bal", "IN holds a track named Master L or Master R"},
        {&no_bus, "bal", "the I/O setup declares no 2-channel path 'Bus 23-24'"},
        {&session(), "pan", "the mode is dual or bal"},
    };
    for (const auto& r : rows) EXPECT_EQ(refusal([&] { masterpan::master_pan(*r.raw, r.mode, 0.5, 0.5); }), r.want);
}

TEST(MasterPanTool, CommandLine) {
    sorvant_testing::TempDir dir;
    const std::string in = dir / "in.zud", out = dir / "out.zud";
    common::write_file(in, session());
    auto run = [&](std::vector<std::string> words) { return tool_testing::run_printing(masterpan::main, "masterpan", words); };
    // Too few words, an unknown mode, a dual pan with one knob and too many words: each brings the
    // help text and status 2.
    for (const auto& words : std::vector<std::vector<std::string>>{
             {in, out, "dual"}, {in, out, "pan", "0"}, {in, out, "dual", "0"}, {in, out, "bal", "0", "1", "2"}}) {
        const auto r = run(words);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.out.find("  masterpan IN.zud OUT.zud dual KL KR      the master's dual pan knobs, -1 to 1\n"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(out));
    // The 9 is read as a number and then ignored by the balance.
    const auto r = run({in, out, "bal", "0.25", "9"});
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Master L: input 'Bus 23', pan -100, fader -2.5 dB"), std::string::npos) << r.out;
    EXPECT_EQ(strip_testing::faders(common::read_file(out)).size(), 4u);
    // An OUT that exists, IN among them, is refused before IN is read.
    for (const std::string& there : {out, in, dir.path()})
        EXPECT_EQ(refusal([&] { run({dir / "missing.zud", there, "bal", "0"}); }), there + " exists");
    // KR is parsed after IN was read but before anything is written, so no output file is left.
    EXPECT_EQ(refusal([&] { run({in, dir / "new.zud", "dual", "0", "right"}); }), "KR is not a number: 'right'");
    EXPECT_FALSE(fs::exists(dir / "new.zud"));
}

}  // namespace
