/*
 * Checks the post-passes on small project texts put together from head(), track() and recv(), and
 * compares most results as whole strings, so that a line out of place shows up as well. The text
 * forms are tested first with their refusals, then the file forms in temporary folders, which must
 * hold either the full new text or the old one. The last test runs settle_master_track over a
 * table of cases and reads the project file back to see whether the master fader became a track.
 */
#include "harlune/rpp/rpp_post.hpp"

#include <gtest/gtest.h>

#include "common/files.hpp"
#include "harlune/rpp/rpp_text.hpp"
#include "harlune/testing/testsessions.hpp"

using namespace zud;

namespace {

// The body follows NAME, VOLPAN and ISBUS, so a main send in it is met after the name, as the
// silent test in patch_master_text needs. isbus gives the folder state: "1 1" opens a folder and
// "2 -1" ends it.
std::string track(const std::string& guid, const std::string& name, const std::string& body = "", const char* isbus = "0 0") {
    return "  <TRACK " + guid + "\n    NAME " + rpp_quote(name) + "\n    VOLPAN 0.500000 0 -1 -1 1\n    ISBUS " + isbus + "\n" + body +
           "  >\n";
}

// Ends in a newline, which the move needs to recognise the first track. The closing ">" is left to
// each test.
std::string head() { return "<REAPER_PROJECT 0.1 \"7.0\" 0\n  SAMPLERATE 48000 0 0\n"; }

// The level is written as plain 1, so these receives differ from the ones the passes write with
// ten decimals.
std::string recv(int source) { return "    AUXRECV " + std::to_string(source) + " 0 1 0 0 0 0 0 0 -1:U 4177951 -1 ''\n"; }

}  // namespace

TEST(PostPasses, VideoTracksMoveToTheTopAndReceivesFollow) {
    const std::string a = track(guid_text(1), "A", recv(3) + recv(6) + "    MAINSEND 1 0\n");
    const std::string b = track(guid_text(2), "B", "    MAINSEND 1 0\n");
    const std::string c = track(guid_text(3), "C", recv(0));
    const std::string d = track(guid_text(4), "D");
    // Numbers from 70000 on are what the move looks for; the other tracks use small numbers so
    // that they cannot be taken for video tracks.
    const std::string v0 = track(guid_text(70000), "Pic 1");
    const std::string v1 = track(guid_text(70001), "Pic 2");
    const std::string e = track(guid_text(5), "E");
    const std::string text = head() + a + b + c + d + v0 + v1 + e + ">\n";
    auto moved = move_video_tracks_text(text, 2, "", 0);
    ASSERT_TRUE(moved);
    // Every renumbered index here stays one digit long, so moving the tracks must not change the
    // length.
    EXPECT_EQ(moved->size(), text.size());
    // Receives from the tracks before the run follow them down by two; one from a track
    // after the run keeps its index.
    const std::string a2 = track(guid_text(1), "A", recv(5) + recv(6) + "    MAINSEND 1 0\n");
    const std::string c2 = track(guid_text(3), "C", recv(2));
    EXPECT_EQ(*moved, head() + v0 + v1 + a2 + b + c2 + d + e + ">\n");

    // Already first, a doubled identifier, a destination only inside a folder, a long index.
    EXPECT_FALSE(move_video_tracks_text(head() + v0 + a + ">\n", 1, "", 0));
    EXPECT_FALSE(move_video_tracks_text(head() + a + v0 + v0 + ">\n", 1, "", 0));
    // A count of zero is refused before the text is looked at.
    EXPECT_FALSE(move_video_tracks_text(text, 0, "", 0));
    const std::string folder = track(guid_text(5), "F", "", "1 1");
    const std::string inner = track(guid_text(6), "In", "", "2 -1");
    // "In" is met while folder "F" is open, at depth 1, so it cannot be the destination.
    EXPECT_FALSE(move_video_tracks_text(head() + folder + inner + v0 + ">\n", 1, "\"In\"", 0));
    // "F" itself is still at depth 0 when its name is compared, so the run may go before the whole
    // folder.
    auto before_folder = move_video_tracks_text(head() + b + folder + inner + v0 + ">\n", 1, "\"F\"", 0);
    ASSERT_TRUE(before_folder);
    EXPECT_EQ(*before_folder, head() + b + v0 + folder + inner + ">\n");
    // Seven digits exceed the limit of renumber(), and that one line is enough to refuse the move.
    EXPECT_FALSE(move_video_tracks_text(head() + a + v0 + track(guid_text(7), "X", "    AUXRECV 1234567 0\n") + ">\n", 1, "", 0));
}

TEST(PostPasses, MasterFaderTrackSplitsInFaderAndPlugins) {
    const std::string fader = "Main (Pro Tools master fader)";
    const std::string env = "    <VOLENV2\n      ACT 1 -1\n      PT 0 1 0\n    >\n";
    // The fader sits at index 1 between "A" and "C" and has receives from both sides, so the
    // renumbering is tested below and above it.
    const std::string m = "  <TRACK " + guid_text(10) + "\n    NAME " + rpp_quote(fader) +
                          "\n    PEAKCOL 123\n    AUTOMODE 1\n    VOLPAN 0.500000 0 -1 -1 1\n    ISBUS 0 0\n    NCHAN 2\n"
                          "    MAINSEND 1 0\n    <FXCHAIN\n      SHOW 0\n    >\n" +
                          recv(0) + recv(2) + env + "  >\n";
    const std::string a = track(guid_text(1), "A", recv(1));
    const std::string c = track(guid_text(3), "C", recv(0));
    const std::string text = head() + a + m + c + ">\n";
    auto out = split_master_fader_text(text, fader, "Main (Pro Tools master fader plug-ins)", 73000);
    ASSERT_TRUE(out);
    // The new track takes index 1. Its receive from track 0 stays, and the one from "C" goes from
    // 2 to 3.
    const std::string fresh = "  <TRACK " + guid_text(73000) + "\n    NAME " + rpp_quote(fader) +
                              "\n    PEAKCOL 123\n    BEAT -1\n    AUTOMODE 1\n    VOLPAN 0.500000 0 -1 -1 1\n"
                              "    MUTESOLO 0 0 0\n    IPHASE 0\n    ISBUS 0 0\n    PANMODE 6\n    NCHAN 2\n    FX 1\n    TRACKID " +
                              guid_text(73001) + "\n    PERF 0\n    MIDIOUT -1 -1\n    MAINSEND 0 0\n" + recv(0) + recv(3) + env + "  >\n";
    // The old track keeps its identifier, plug-ins and main send, plays at 1.000000 and receives
    // from index 1, the new fader track.
    const std::string plugins = "  <TRACK " + guid_text(10) + "\n    NAME \"Main (Pro Tools master fader plug-ins)\"" +
                                "\n    PEAKCOL 123\n    AUTOMODE 1\n    VOLPAN 1.000000 0 -1 -1 1\n    ISBUS 0 0\n    NCHAN 2\n"
                                "    MAINSEND 1 0\n    AUXRECV 1 0 1.0000000000 0 0 0 0 0 0 -1:U 4177951 -1 ''\n"
                                "    <FXCHAIN\n      SHOW 0\n    >\n  >\n";
    // "A" received from the fader at 1 and now receives from the plug-ins track at 2, so it still
    // hears the signal after the plug-ins.
    EXPECT_EQ(*out, head() + track(guid_text(1), "A", recv(2)) + fresh + plugins + c + ">\n");

    std::string no_fx = text;
    // The replacement has the same length and only hides the chain's name, so the refusal is due
    // to the missing plug-ins alone.
    no_fx.replace(no_fx.find("    <FXCHAIN"), 12, "    <FXLIST_");
    EXPECT_FALSE(split_master_fader_text(no_fx, fader, "x", 73000));
    std::string open_env = text;
    // Overwrites the envelope's closing line, so the envelope runs on to the end of the track and
    // counts as unclosed.
    open_env.replace(open_env.find("    >\n  >\n  <TRACK " + guid_text(3)), 6, "      X\n");
    EXPECT_FALSE(split_master_fader_text(open_env, fader, "x", 73000));
    // The last line is no longer ">", which a complete project must end with.
    EXPECT_FALSE(split_master_fader_text(text.substr(0, text.size() - 2) + "x\n", fader, "x", 73000));

    // The file form: the file holds the split text afterwards; a pass that does not apply leaves it as it was.
    testsessions::TempDir dir;
    const std::string path = dir.write("m.rpp", text);
    EXPECT_TRUE(split_master_fader_tracks(path, fader, "Main (Pro Tools master fader plug-ins)", 73000));
    EXPECT_EQ(common::read_file(path), *out);
    // The first track of that name is now the new fader track, which has no plug-ins, so a second
    // split does not apply.
    EXPECT_FALSE(split_master_fader_tracks(path, fader, "x", 73002));
    EXPECT_EQ(common::read_file(path), *out);
    const std::string plain = dir.write("n.rpp", no_fx);
    EXPECT_FALSE(split_master_fader_tracks(plain, fader, "x", 73000));
    EXPECT_EQ(common::read_file(plain), no_fx);
    EXPECT_FALSE(split_master_fader_tracks(dir.file("missing.rpp"), fader, "x", 73000));
}

TEST(PostPasses, MasterFaderAsATrackEveryTopTrackPlaysThrough) {
    // Has both an envelope and automation mode 2, so the level must come from the envelope and its
    // ARM 0 must become ARM 1.
    const std::string master = "  MASTER_VOLUME 0.500000000 0.000000 -1 -1.000000 1.000000\n  MASTERAUTOMODE 2\n"
                               "  <MASTERVOLENV2\n    ACT 1 -1\n    ARM 0\n    PT 0 1 0\n  >\n";
    const std::string send = "    MAINSEND 1 0\n";
    // The tracks are A 0, F 1, In 2, B 3 and C 4. "In" lies inside folder "F", and "C" has a third
    // number on its send, so neither is rerouted and three feeders remain.
    const std::string text = head() + master + track(guid_text(1), "A", send) + track(guid_text(2), "F", send, "1 1") +
                             track(guid_text(3), "In", send + recv(0), "2 -1") + track(guid_text(4), "B", send) +
                             track(guid_text(5), "C", "    MAINSEND 1 0 2\n") + ">\n";
    int n = 0;
    auto out = patch_master_text(text, "Main (Pro Tools master fader)", 555, "\"B\"", -6, n);
    ASSERT_TRUE(out);
    EXPECT_EQ(n, 3);
    const std::string routed = "    MAINSEND 0 0\n";
    // Going in before "B", the new track takes index 3. "B" moves to 4, hence the receives from 0,
    // 1 and 4.
    const std::string fresh = "  <TRACK " + guid_text(72000) +
                              "\n    NAME \"Main (Pro Tools master fader)\"\n    PEAKCOL 555\n    BEAT -1\n    AUTOMODE 2\n"
                              "    VOLPAN 1.000000000 0 -1 -1.000000 1.000000\n    MUTESOLO 0 0 0\n    IPHASE 0\n    ISBUS 0 0\n"
                              "    PANMODE 6\n    NCHAN 2\n    FX 1\n    TRACKID " +
                              guid_text(72001) + "\n    PERF 0\n    MIDIOUT -1 -1\n    MAINSEND 1 0\n" +
                              "    AUXRECV 0 0 1.0000000000 0 0 0 0 0 0 -1:U 4177951 -1 ''\n"
                              "    AUXRECV 1 0 1.0000000000 0 0 0 0 0 0 -1:U 4177951 -1 ''\n"
                              "    AUXRECV 4 0 1.0000000000 0 0 0 0 0 0 -1:U 4177951 -1 ''\n"
                              "    <VOLENV2\n      ACT 1 -1\n      ARM 1\n      PT 0 1 0\n    >\n  >\n";
    // The master's volume is at unity and its envelope is gone from the header, as both now act in
    // the new track.
    const std::string expected = head() + "  MASTER_VOLUME 1.000000000 0.000000 -1 -1.000000 1.000000\n  MASTERAUTOMODE 2\n" +
                                 track(guid_text(1), "A", routed) + track(guid_text(2), "F", routed, "1 1") +
                                 track(guid_text(3), "In", send + recv(0), "2 -1") + fresh + track(guid_text(4), "B", routed) +
                                 track(guid_text(5), "C", "    MAINSEND 1 0 2\n") + ">\n";
    EXPECT_EQ(*out, expected);

    // No envelope: the fader's level, the new track last.
    const std::string plain = head() + "  MASTER_VOLUME 0.5 0 -1 -1 1\n" + track(guid_text(1), "A", send) + ">\n";
    out = patch_master_text(plain, "M", 1, "", -6, n);
    ASSERT_TRUE(out);
    // Without an envelope the level comes from the gain argument, 10^(-6/20), and not from the 0.5
    // on the MASTER_VOLUME line.
    EXPECT_NE(out->find("    VOLPAN 0.501187234 0 -1 -1.000000 1.000000\n"), std::string::npos);
    // With an empty destination the new track stands directly before the project's closing line.
    EXPECT_TRUE(out->ends_with("    AUXRECV 0 0 1.0000000000 0 0 0 0 0 0 -1:U 4177951 -1 ''\n  >\n>\n"));
    // Track "A" has no main send here, so nothing can be rerouted. n was 1 after the call before,
    // so the check for 0 also shows that it is reset.
    EXPECT_FALSE(patch_master_text(head() + "  MASTER_VOLUME 0.5 0\n" + track(guid_text(1), "A") + ">\n", "M", 1, "", 0, n));
    EXPECT_EQ(n, 0);

    // A MIDI track or a VCA master plays no audio through the master fader: it keeps its main send.
    const std::string keys = head() + "  MASTER_VOLUME 0.5 0 -1 -1 1\n" + track(guid_text(1), "A", send) +
                             track(guid_text(2), "Keys", send) + ">\n";
    // Silent names are passed without quotes; the pass quotes them before it compares.
    out = patch_master_text(keys, "M", 1, "", -6, n, {"Keys"});
    ASSERT_TRUE(out);
    EXPECT_EQ(n, 1);
    EXPECT_NE(out->find(track(guid_text(2), "Keys", send)), std::string::npos) << *out;
    // "Keys" is track 1, so a receive from 1 would mean that the new track was fed by it.
    EXPECT_EQ(out->find("    AUXRECV 1 "), std::string::npos) << *out;
    // A VCA master carries no audio: it keeps its master send and the new track takes nothing from it.
    const std::string vca = head() + "  MASTER_VOLUME 0.5 0 -1 -1 1\n" + track(guid_text(1), "A", send) + track(guid_text(2), "Lead", send) + ">\n";
    out = patch_master_text(vca, "M", 1, "", -6, n, {"Lead"});
    ASSERT_TRUE(out);
    EXPECT_EQ(n, 1);
    EXPECT_NE(out->find(track(guid_text(2), "Lead", send)), std::string::npos);
    EXPECT_EQ(out->find("    AUXRECV 1 "), std::string::npos);
}

TEST(PostPasses, FilesAreReplacedOnlyWhole) {
    testsessions::TempDir dir;
    // The video track stands second, so the first move has work to do and a repeat of it has none.
    const std::string text = head() + track(guid_text(1), "A") + track(guid_text(70000), "V") + ">\n";
    const std::string path = dir.write("p.rpp", text);
    // A link at the name the rewrite once took is left as it is, and so is what it names.
    const std::string victim = dir.write("victim", "kept");
    std::filesystem::create_symlink(victim, path + ".vtmp");
    EXPECT_TRUE(move_video_tracks(path, 1, "", 0));
    EXPECT_EQ(common::read_file(path), head() + track(guid_text(70000), "V") + track(guid_text(1), "A") + ">\n");
    EXPECT_EQ(common::read_file(victim), "kept");
    EXPECT_TRUE(std::filesystem::is_symlink(path + ".vtmp"));
    // The project, the victim and the link are the only entries, so no temporary file was left
    // behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator{}), 3);
    // Already in place: false, the file as it was.
    EXPECT_FALSE(move_video_tracks(path, 1, "", 0));
    EXPECT_FALSE(move_video_tracks(dir.file("missing.rpp"), 1, "", 0));
    // A project that cannot be read is named as failed.
    bool failed = false;
    // The return value 0 alone would also fit a pass that does not apply; failed tells the two
    // apart.
    EXPECT_EQ(patch_master(dir.file("missing.rpp"), "Main", 0, "", 0, &failed), 0);
    EXPECT_TRUE(failed);
    // The folder does not exist, so there is no place to write the new text.
    EXPECT_FALSE(replace_project_file(dir.file("no/such/folder.rpp"), "x"));
}

#include "harlune/rpp/rpp_project.hpp"
#include "harlune/session/views.hpp"

namespace {

TEST(PostPasses, TheMasterFaderBecomesATrackWhenItsPluginsFollowAMovedFader) {
    // Both tracks play into the master, so a rewritten project has two feeders.
    const std::string plain = head() + "  MASTER_VOLUME 0.5 0 -1 -1 1\n" + track(guid_text(1), "A", "    MAINSEND 1 0\n") +
                              track(guid_text(2), "B", "    MAINSEND 1 0\n") + ">\n";
    const std::string unrouted = head() + "  MASTER_VOLUME 0.5 0 -1 -1 1\n" + track(guid_text(1), "A", "    MAINSEND 0 0\n") + ">\n";
    // The first fields set up the project state and the option; as_track and feeders are the
    // expected results. Each row that expects no track differs from the first in what its name
    // says.
    const struct {
        const char* name;
        const std::string* text;
        std::int32_t inserts;
        double gain;
        bool automated, plain_master, real;
        bool as_track;
        std::uint32_t feeders;
    } cases[] = {
        {"plug-ins after a fader at -6 dB", &plain, 1, -6, false, false, true, true, 2},
        {"an automated fader at 0 dB", &plain, 2, 0, true, false, true, true, 2},
        {"a fader at 0.04 dB", &plain, 1, 0.04, false, false, true, false, 0},
        {"no plug-ins on the master", &plain, 0, -6, false, false, true, false, 0},
        {"kept on REAPER's master as asked", &plain, 1, -6, false, true, true, false, 0},
        {"a check writes no project", &plain, 1, -6, false, false, false, true, 0},
        {"no track plays into the master", &unrouted, 1, -6, false, false, true, false, 0},
    };
    for (const auto& c : cases) {
        testsessions::TempDir dir;
        Conversion s;
        // The file must be in place before the call, since the stage works on the project at
        // output_path.
        s.output_path = dir.write("p.rpp", *c.text);
        ProjectState& ps = s.project;
        ps.master_fader_name = "Main";
        ps.master_inserts = c.inserts;
        ps.master_gain_db = c.gain;
        ps.master_automated = c.automated;
        ps.project_file_real = c.real;
        Options o;
        o.plain_master = c.plain_master;
        settle_master_track(s, o);
        // The two results are checked separately because they can differ: a check only reports
        // that the master would become a track, yet counts no feeders as no file is rewritten.
        EXPECT_EQ(ps.master_as_track, c.as_track) << c.name;
        EXPECT_EQ(ps.master_track_feeders, c.feeders) << c.name;
        const std::string text = common::read_file(s.output_path);
        EXPECT_EQ(text.find("NAME \"Main (Pro Tools master fader)\"") != std::string::npos, c.feeders > 0) << c.name;
        // track() writes no PEAKCOL line, so this colour can come only from the added track.
        EXPECT_EQ(text.find("    PEAKCOL 16576\n") != std::string::npos, c.feeders > 0) << c.name;
    }
}

}  // namespace
