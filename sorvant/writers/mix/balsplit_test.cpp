/*
 * Checks the balance build from its small rules up to the finished tool. The first tests pin the
 * gain-to-fader rule and the names derived from a bus and a track. The next ones run the split on
 * a small session, parse the bytes it returns and compare tracks, inputs, sends, faders and lanes
 * with what was asked. The last runs the command line on files in a temporary folder. Refusals are
 * compared as whole sentences, through a helper that turns the thrown refusal into text.
 */
#include "sorvant/writers/mix/balsplit.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/files.hpp"
#include "sorvant/session/stripvalues.hpp"
#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/testing/bus_testing.hpp"
#include "sorvant/testing/strip_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/testing/tool_testing.hpp"
#include "sorvant/writers/tracks/addaux.hpp"
#include "sorvant/writers/routing/addreturns.hpp"
#include "sorvant/writers/routing/addsend.hpp"
#include "sorvant/writers/tracks/addtracks.hpp"
#include "sorvant/writers/routing/clearout.hpp"
#include "sorvant/writers/mix/setauto.hpp"

namespace {

namespace fs = std::filesystem;
using addclip_testing::refusal;
using common::Bytes;

// The empty session with the path of that name renamed, so that no place moves.
Bytes renamed(const Bytes& name) {
    // Only the name changes. The list keeps its length and order, so a later lookup of the old
    // name fails for that reason alone.
    std::vector<model::Path> paths = model::io_paths();
    for (auto& p : paths)
        if (p.name == name) p.name += "x";
    return bus_testing::with_paths(addclip_testing::empty48(), paths);
}

// Audio 1 (mono) and Gtr (stereo).
const Bytes& session() {
    // Made once and shared. Audio 1 is track 0 and Gtr track 1, so the aux tracks of a split land
    // at 2 and 3, the indices used below.
    static const Bytes s = strip_testing::session_of({{"Audio 1", 1}, {"Gtr", 2}});
    return s;
}

// The split keeps the first 150 bytes of such a line; this one has 131 and so arrives whole.
const std::string CLEARED =
    "track 'Gtr': no main output (its 0x260e gone from the main output's 0x260d; the first 0x260e and the first 0x485e gone "
    "from 0x4856)";

balsplit::Options wide_if(bool wide) {
    balsplit::Options o;
    o.wide = wide;
    return o;
}

// Gives the number of tracks when the name is absent, an index past the end.
std::size_t index_of(const addsend::Tracks& t, const Bytes& name) {
    for (std::size_t i = 0; i < t.tracks.size(); ++i)
        if (t.tracks[i].name == name) return i;
    return t.tracks.size();
}

TEST(Tenths, GainsToFaders) {
    // The rows sit around the edges of the rule. 5e-07 passes the zero test but lies near -126 dB,
    // and 9.94e-07 rounds to -1201, so both drop to the bottom, while 1e-06 rounds to -1200 and
    // stays. 0.99425 and 1.0059 come to about -0.504 and 0.508, just far enough to round away from
    // 0.
    const std::pair<double, int> rows[] = {
        {0, -1440},         {-0.5, -1440},  {1e-07, -1440}, {5e-07, -1440},  {9.94e-07, -1440}, {1e-06, -1200},
        {0.001, -600},      {0.1, -200},    {0.25, -120},   {0.5, -60},      {0.7071312, -30},  {0.7499806, -25},
        {0.99425, -1},      {1.0, 0},       {1.0059, 1},    {1.2, 16},       {2.0, 60},         {3.0, 95},
        {4.0, 120},         {10.0, 120}};
    for (const auto& [gain, want] : rows) EXPECT_EQ(balsplit::tenths(gain), want) << gain;
    // Pinned this tightly because every fader value is measured against it.
    EXPECT_NEAR(balsplit::hard(), 1.0000345334171614, 1e-15);
}

TEST(Names, HalvesAndAuxNames) {
    EXPECT_EQ(balsplit::halves("Bus 9-10"), std::make_pair(Bytes("Bus 9"), Bytes("Bus 10")));
    // Only the first dash cuts; the rest stays in the second half.
    EXPECT_EQ(balsplit::halves("Bus 1-2-3"), std::make_pair(Bytes("Bus 1"), Bytes("Bus 2-3")));
    // One name without a dash, one with a small first letter and one with another prefix, each
    // refused in the same words.
    for (const char* bad : {"Bus 9", "bus 9-10", "Aux 9-10"})
        EXPECT_EQ(refusal([&] { balsplit::halves(bad); }), "b'" + std::string(bad) + "' is not a stereo bus of the empty session");
    EXPECT_EQ(balsplit::names_of("Vox"), std::make_pair(Bytes("Vox (L)"), Bytes("Vox (R)")));
    EXPECT_EQ(balsplit::names_of(""), std::make_pair(Bytes(" (L)"), Bytes(" (R)")));
    // A name the session holds, with no room for the tail: cut on a whole letter to 255 bytes.
    std::string long_name;
    // 127 letters of two bytes make 254. The tail needs 4 of the 255, which leaves 251, and a
    // whole letter can end at 250 at the latest.
    for (int k = 0; k < 127; ++k) long_name += "\xc3\xa9";
    const auto [l, r] = balsplit::names_of(long_name);
    EXPECT_EQ(l, long_name.substr(0, 250) + " (L)");
    EXPECT_EQ(r, long_name.substr(0, 250) + " (R)");
}

TEST(Split, EveryStereoBusOfTheEmptySessionHasItsHalves) {
    const ptxtree::Tree tree(ptxtree::unscramble(addclip_testing::empty48()));
    const auto paths = addsend::read_paths(tree);
    // Runs from "Bus 1-2" to "Bus 25-26", thirteen stereo buses.
    for (int first = 1; first < 26; first += 2) {
        const Bytes bus = "Bus " + std::to_string(first) + "-" + std::to_string(first + 1);
        // The helper answers "(no refusal)" when nothing is thrown, so one comparison covers all
        // three lookups and names the missing path when one fails.
        EXPECT_EQ(refusal([&] {
                      balsplit::declared_path(paths, bus, 2);
                      const auto [l, r] = balsplit::halves(bus);
                      balsplit::declared_path(paths, l, 1);
                      balsplit::declared_path(paths, r, 1);
                  }),
                  "(no refusal)");
    }
}

TEST(Split, StaticBalanceOnTwoMonoAuxTracks) {
    // Neither side has breakpoints, so no automation is written and the log has just four lines:
    // the send, the cleared output and one for each aux.
    const balsplit::Split s = balsplit::split(session(), "Gtr", "Bus 9-10", {-30, {}}, {0, {}});
    EXPECT_EQ(s.names, std::make_pair(Bytes("Gtr (L)"), Bytes("Gtr (R)")));
    ASSERT_EQ(s.log.size(), 4u);
    // Only the start of the send's line is compared; the rest of its wording is left open here.
    EXPECT_EQ(s.log[0].rfind("send slot 1 of 'Gtr': ", 0), 0u) << s.log[0];
    EXPECT_EQ(s.log[1], CLEARED);
    EXPECT_EQ(s.log[2], "Gtr (L): input 'Bus 9', pan -100, fader -3.0 dB");
    EXPECT_EQ(s.log[3], "Gtr (R): input 'Bus 10', pan 100, fader +0.0 dB");

    EXPECT_FALSE(clearout::has_output(s.bytes, "Gtr"));
    // The other track's output shows that clearing reaches the named track only.
    EXPECT_TRUE(clearout::has_output(s.bytes, "Audio 1"));
    const ptxtree::Tree tree(ptxtree::unscramble(s.bytes));
    const addsend::Tracks t = addsend::read_tracks(tree);
    ASSERT_EQ(t.tracks.size(), 4u);
    EXPECT_EQ(t.tracks[2], (addsend::TrackEntry{2, "Gtr (L)", 1}));
    EXPECT_EQ(t.tracks[3], (addsend::TrackEntry{2, "Gtr (R)", 1}));
    const auto paths = addsend::read_paths(tree);
    // Each round reads the sends of Gtr, which is track 1, and the input of one aux. The send is
    // thus checked twice and each input once.
    for (const auto& [aux, half] : {std::pair<Bytes, Bytes>{"Gtr (L)", "Bus 9"}, {"Gtr (R)", "Bus 10"}}) {
        const auto [sent, input] = addsend::read_back(tree, 1, index_of(t, aux));
        ASSERT_TRUE(input.has_value());
        EXPECT_EQ(input->name, half);
        // The input holds the path's id as well as its name, and both must belong to the mono
        // half, not to the stereo bus.
        EXPECT_EQ(input->id, balsplit::declared_path(paths, half, 1).id);
        EXPECT_EQ(input->channels, 1u);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].name, Bytes("Bus 9-10"));
        EXPECT_EQ(sent[0].level, 0);
    }
    // Each pair is the fader in tenths of a dB, then the pan.
    EXPECT_EQ(strip_testing::faders(s.bytes)[2], std::make_pair(-30, -100));
    EXPECT_EQ(strip_testing::faders(s.bytes)[3], std::make_pair(0, 100));
    // The input is left as it was.
    EXPECT_TRUE(clearout::has_output(session(), "Gtr"));
}

// A track of 254 bytes of kana: its aux tracks take the names given, cut to fit beside their tails.
TEST(Split, AuxTracksTakeTheNamesGiven) {
    // 84 letters of three bytes and "qg" make 254 bytes. The cut keeps 83 letters, 249 bytes, so
    // each name with its tail takes 253.
    std::string kana;
    for (int k = 0; k < 84; ++k) kana += "\xe3\x81\xac";
    const Bytes track = kana + "qg", cut = kana.substr(0, 83 * 3);
    const Bytes raw = strip_testing::session_of({{"Audio 1", 1}, {track, 2}});
    balsplit::Options o;
    o.names = {cut + " (L)", cut + " (R)"};
    const balsplit::Split s = balsplit::split(raw, track, "Bus 9-10", {-30, {}}, {0, {}}, o);
    EXPECT_EQ(s.names, *o.names);
    // The tree is a temporary that is gone after this line, so only the track entries are read
    // from t, not its strips.
    const addsend::Tracks t = addsend::read_tracks(ptxtree::Tree(ptxtree::unscramble(s.bytes)));
    ASSERT_EQ(t.tracks.size(), 4u);
    EXPECT_EQ(t.tracks[2], (addsend::TrackEntry{2, cut + " (L)", 1}));
    EXPECT_EQ(t.tracks[3], (addsend::TrackEntry{2, cut + " (R)", 1}));
    EXPECT_FALSE(clearout::has_output(s.bytes, track));
}

TEST(Split, BottomSideAndOtherPans) {
    balsplit::Options o;
    // The pans come from the options, so the sides need not be hard left and right.
    o.pans = {-40, 40};
    // The bottom is a value of its own, shown as -inf, and goes through the same fader write as
    // other values.
    const balsplit::Split s = balsplit::split(session(), "Gtr", "Bus 9-10", {stripvalues::BOTTOM, {}}, {5, {}}, o);
    EXPECT_EQ(s.log[2], "Gtr (L): input 'Bus 9', pan -40, fader -inf");
    EXPECT_EQ(s.log[3], "Gtr (R): input 'Bus 10', pan 40, fader +0.5 dB");
    EXPECT_EQ(strip_testing::faders(s.bytes)[2], std::make_pair(stripvalues::BOTTOM, -40));
    EXPECT_EQ(strip_testing::faders(s.bytes)[3], std::make_pair(5, 40));
}

TEST(Split, VolumeAndPanLanesGoWhereTheirAuxTracksAre) {
    // Each point is a sample position and a fader in tenths of a dB: -6.0 dB at 48000, then 0 dB.
    const setauto::Breakpoints pts{{48000, -60}, {96000, 0}};
    // The left side moves and has a pan lane; the right one has a pan lane only.
    balsplit::Options o;
    // Each lane gives the pan before its first point, then the points.
    o.panlanes = {{-100, {{48000, -50}}}, {100, {{96000, 50}}}};
    const balsplit::Split s = balsplit::split(session(), "Gtr", "Bus 9-10", {-30, pts}, {0, {}}, o);
    std::vector<std::string> set;
    for (const auto& l : s.log)
        if (l.rfind("setauto: ", 0) == 0) set.push_back(l);
    // The left aux's volume comes first, then its pan from the same call, and last the right aux's
    // pan, which has no volume lane to go with and takes the separate pan call.
    ASSERT_EQ(set.size(), 3u) << ::testing::PrintToString(s.log);
    EXPECT_NE(set[0].find("Gtr (L)"), std::string::npos);
    EXPECT_NE(set[1].find("Gtr (L)"), std::string::npos);
    EXPECT_NE(set[2].find("Gtr (R)"), std::string::npos);
    // The lane starts from the side's own fader, -30, and keeps both points.
    EXPECT_EQ(setauto::read_volume(s.bytes, "Gtr (L)"), (setauto::Lane{-30, pts}));
    const ptxtree::Tree tree(ptxtree::unscramble(s.bytes));
    const addsend::Tracks t = addsend::read_tracks(tree);
    // Writing automation must leave the aux tracks at the end of the list.
    EXPECT_EQ(t.tracks.back().name, Bytes("Gtr (R)"));

    // A lane without breakpoints is none; no moving gain, no automation.
    o.panlanes = {{-100, {}}};
    const balsplit::Split still = balsplit::split(session(), "Gtr", "Bus 9-10", {-30, {}}, {0, {}}, o);
    for (const auto& l : still.log) EXPECT_NE(l.rfind("setauto: ", 0), 0u) << l;
}

TEST(Split, Refusals) {
    // Only the right name is taken, which shows that one clash is enough, though the sentence
    // names both.
    const Bytes taken = addaux::add_aux(session(), "Gtr (R)", 1).first;
    const Bytes silent = clearout::clear_outputs(session(), {"Gtr"}).first;
    // The stereo path "Bus 9-10" is untouched here, so its lookup passes and the missing half is
    // what gets refused.
    const Bytes no_right = addtracks::add_tracks(renamed("Bus 10"), {{Bytes("Gtr"), 2}}).first;
    const Bytes no_left = addtracks::add_tracks(renamed("Bus 9"), {{Bytes("Gtr"), 2}}).first;
    const struct {
        const Bytes* raw;
        const char* track;
        const char* bus;
        bool wide;
        std::string want;
    } rows[] = {
        {&session(), "Bass", "Bus 9-10", false, "0 tracks are named b'Bass'"},
        {&session(), "Audio 1", "Bus 9-10", false, "b'Audio 1' is not a stereo audio track"},
        {&taken, "Gtr", "Bus 9-10", false, "a track is already named b'Gtr (L)' or b'Gtr (R)'"},
        {&silent, "Gtr", "Bus 9-10", false, "b'Gtr' has no main output to take away"},
        {&no_right, "Gtr", "Bus 9-10", false, "the I/O setup declares no 1-channel path 'Bus 10'"},
        {&no_left, "Gtr", "Bus 9-10", false, "the I/O setup declares no 1-channel path 'Bus 9'"},
        {&session(), "Gtr", "Bus 99-100", false, "the I/O setup declares no 2-channel path 'Bus 99-100'"},
        {&session(), "Gtr", "Bus9-10", false, "b'Bus9-10' is not a stereo bus of the empty session"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(refusal([&] { balsplit::split(*r.raw, r.track, r.bus, {0, {}}, {0, {}}, wide_if(r.wide)); }), r.want) << r.track;
    // A mono track is built only when a plug-in makes it stereo.
    const balsplit::Split wide = balsplit::split(session(), "Audio 1", "Bus 9-10", {0, {}}, {0, {}}, wide_if(true));
    EXPECT_EQ(wide.names.first, Bytes("Audio 1 (L)"));
}

TEST(Split, AnAuxInputIsWrittenOnceOnly) {
    // The aux is made directly, without a split, so its input is still empty and the first write
    // succeeds.
    const Bytes raw = addaux::add_aux(session(), "Gtr (L)", 1).first;
    ptxtree::Tree tree(ptxtree::unscramble(raw));
    const addsend::Tracks t = addsend::read_tracks(tree);
    ptxtree::Block* aux = balsplit::mono_aux(t, "Gtr (L)");
    // The path list is a temporary, so the id is copied out of it before the statement ends.
    const Bytes id = balsplit::declared_path(addsend::read_paths(tree), "Bus 9", 1).id;
    addbus::set_mono_input(aux, "Gtr (L)", "Bus 9", id);
    EXPECT_EQ(refusal([&] { addbus::set_mono_input(aux, "Gtr (L)", "Bus 9", id); }),
              "the input field of b'Gtr (L)' is not the empty form taught");
    // Gtr exists but is an audio track, so it is the kind that is refused here and not the name.
    EXPECT_EQ(refusal([&] { balsplit::mono_aux(t, "Gtr"); }), "b'Gtr' is not a mono aux track");
}

TEST(BalsplitTool, CommandLine) {
    sorvant_testing::TempDir dir;
    const std::string in = dir / "in.zud", out = dir / "out.zud";
    common::write_file(in, session());
    auto run = [&](std::vector<std::string> words) { return tool_testing::run_printing(balsplit::main, "balsplit", words); };
    // With the program's name these make 1, 5, 7 and 9 words; only 6 and 8 are accepted. The third
    // row gives LAW without FLAGS.
    for (const auto& words : std::vector<std::vector<std::string>>{
             {}, {in, out, "Gtr", "Bus 9-10"}, {in, out, "Gtr", "Bus 9-10", "0", "0.7"}, {in, out, "Gtr", "Bus 9-10", "0", "1", "3", "x"}}) {
        const auto r = run(words);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.out.find("IN.zud OUT.zud TRACK BUS P [LAW FLAGS]"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(out));

    // Balance 0 under the default law: both faders at 0 dB.
    auto r = run({in, out, "Gtr", "Bus 9-10", "0"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Gtr (L): input 'Bus 9', pan -100, fader +0.0 dB\nGtr (R): input 'Bus 10', pan 100, fader +0.0 dB\n"),
              std::string::npos)
        << r.out;
    // Track 2 is the left aux. Its fader is read from the written file, not just from the printed
    // log.
    EXPECT_EQ(strip_testing::faders(common::read_file(out))[2].first, 0);

    // A balance past the right end counts as 1: the left side silent.
    r = run({in, out, "Gtr", "Bus 9-10", "2.5"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Gtr (L): input 'Bus 9', pan -100, fader -inf"), std::string::npos) << r.out;

    // The earlier runs wrote OUT, so it is removed to let the checks below show that a refused run
    // creates none.
    fs::remove(out);
    // The first two rows fail for want of a pan-law rule, one through its flags and one through a
    // law of 0. The third passes the command line's own checks and is refused inside the split,
    // and the last stops at the number.
    for (const auto& [words, line] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{in, out, "Gtr", "Bus 9-10", "0.3", "0.7", "9"}, "REFUSED: no measured rule under that pan law"},
             {{in, out, "Gtr", "Bus 9-10", "0.3", "0", "3"}, "REFUSED: no measured rule under that pan law"},
             {{in, out, "Gtr", "Bus 9", "0.3"}, "REFUSED: b'Bus 9' is not a stereo bus of the empty session"},
             {{in, out, "Gtr", "Bus 9-10", "half"}, "REFUSED: P is not a number: 'half'"}}) {
        r = run(words);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(tool_testing::first_line(r.out), line);
        EXPECT_FALSE(fs::exists(out));
    }

    // OUT that is IN, by its name or through a link, is refused and IN kept.
    fs::create_symlink(in, dir / "link.zud");
    // The same file by its own name, through a link and by a path with "/./" in it. The first two
    // could be told apart by text alone, yet all three must be refused.
    for (const std::string& same : {in, dir / "link.zud", dir.path() + "/./in.zud"}) {
        r = run({in, same, "Gtr", "Bus 9-10", "0.3"});
        EXPECT_EQ(r.status, 2) << same;
        EXPECT_EQ(tool_testing::first_line(r.out), "refusing to write over the source");
    }
    EXPECT_EQ(common::read_file(in), session());
    // Nothing but OUT is left in the folder.
    r = run({in, out, "Gtr", "Bus 9-10", "-0.5"});
    EXPECT_EQ(r.status, 0);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
    // These are in.zud, link.zud and out.zud, so a leftover working file would raise the count.
    EXPECT_EQ(entries, 3u);
}

}  // namespace
