/*
 * Checks the track part of the project text: a Conversion is filled by hand, handed to the track
 * writers, and the resulting REAPER lines are compared with literal text along with the counters
 * left in its project state. Tests of mixer values build the mix index before writing, and tests
 * of sends or surround run build_routing_maps first, because the writers read the maps these steps
 * leave. The freeze and video tests also put real files in a temporary folder, since the output
 * depends on what is found on disk.
 */
#include <filesystem>
#include <set>
#include <utility>

#include <gtest/gtest.h>

#include "harlune/rpp/rpp_project.hpp"
#include "harlune/testing/testsessions.hpp"
#include "harlune/testing/testsessions_clips.hpp"
#include "harlune/testing/testsessions_mixer.hpp"
#include "harlune/session/views.hpp"

using namespace zud;

namespace {

// Starting state for a test, with equal session and project rates so that no rate conversion
// enters the expected times. The member o is a reference into this object's own s.options, so
// options set through either name are the same. A copied Fresh would still have o bound to the
// options of the first object.
struct Fresh {
    Conversion s;
    Options& o = s.options;
    Fresh() {
        s.session_rate = 48000;
        s.project_rate = 48000;
        s.audio_folder = "/media";
    }
};

// Tests pass the same text for name and key on an ordinary track. An empty key makes a row that
// belongs to no session track, as the alternate playlist test uses it.
OutTrack row(const std::string& name, const std::string& key) {
    OutTrack t;
    t.name = name;
    t.key = key;
    return t;
}

// Sets matched by hand, so the mix counts as one already found in the session. Pan is in
// hundredths: -50 is written as -0.5.
TrackMix mix(const std::string& name, double db, int pan = 0) {
    TrackMix m;
    m.name = name;
    m.matched = true;
    m.fader_db = db;
    m.pan = pan;
    return m;
}

// Uses a new output for each call, so the returned text holds one track alone. The project state
// in s is not reset, so its counters and sets add up over the calls of a test.
std::string write(Conversion& s, std::size_t i) {
    RppOut out;
    write_track(s, s.options, out, i);
    return out.text();
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// Compares the whole block, so a changed, added or reordered line in the track head fails here
// even when the tests that look for single lines still pass. The two ids come from the row index:
// row 0 gives 1 and 9001, row 1 gives 2 and 9002.
TEST(TrackBlocks, PlainTrackHeadAndClose) {
    Fresh f;
    Conversion& s = f.s;
    s.out_tracks = {row("Vox", "Vox")};
    const std::string t = write(s, 0);
    EXPECT_EQ(t, "  <TRACK " + guid_text(1) +
                     "\n    NAME \"Vox\"\n    PEAKCOL 16576\n    BEAT -1\n    AUTOMODE 0\n"
                     "    VOLPAN 1.000000 0 -1 -1.000000 1.000000\n    MUTESOLO 0 0 0\n    IPHASE 0\n    ISBUS 0 0\n"
                     "    FREEMODE 0\n    TRACKHEIGHT 0 0 0 0 0 0 0\n    INQ 0 0 0 0.5 100 0 0 100\n"
                     "    NCHAN 2\n    FX 1\n    TRACKID " +
                     guid_text(9001) + "\n    MAINSEND 1 0\n  >\n");
    EXPECT_EQ(s.project.tracks_without_color, 1u);
    EXPECT_EQ(s.project.track_index_by_name["Vox"], 0);
}

TEST(TrackBlocks, MixerValuesColourAndAutomation) {
    Fresh f;
    Conversion& s = f.s;
    s.out_tracks = {row("Gtr", "Gtr"), row("Keys", "Keys")};
    s.track_mixes = {mix("Gtr", -6, -50), mix("Keys", 0)};
    index_track_mixes(s);
    s.track_colors["Gtr"] = 25;
    s.track_leg_run["Gtr"] = 1;
    // These changes come after the index was built and still show in the output, so the index has
    // to lead to the entries of track_mixes and not to copies of them.
    s.track_mixes[1].stereo = true;
    s.track_mixes[1].volume_lane.points = {{0, -60}, {48000, 0}};
    const std::string gtr = write(s, 0);
    EXPECT_TRUE(has(gtr, "    PEAKCOL 33292332\n"));
    // A fader at -6 dB is the factor 10^(-6/20) = 0.501187, and a pan of -50 is -0.5. The last two
    // numbers are the left and right knobs of dual pan, here at their hard left and hard right
    // rest.
    EXPECT_TRUE(has(gtr, "    VOLPAN 0.501187 -0.5 -1 -1.000000 1.000000\n"));
    EXPECT_TRUE(has(gtr, "    PANMODE 3\n"));
    EXPECT_EQ(s.project.tracks_colored, 1u);
    // A stereo strip with a volume lane: parked at unity, the envelope carries the level.
    const std::string keys = write(s, 1);
    // The two knobs are 0 because neither pan nor pan_right was set on this stereo strip. The
    // volume field has to be 1, since REAPER would otherwise apply the fader on top of the
    // envelope.
    EXPECT_TRUE(has(keys, "    AUTOMODE 1\n    VOLPAN 1.000000 0 -1 0.000000 0.000000\n")) << keys;
    EXPECT_TRUE(has(keys, "    PANMODE 6\n"));
    EXPECT_TRUE(has(keys, "    <VOLENV2\n      ACT 1 -1\n"));
    EXPECT_EQ(s.project.faders_at_unity, 1u);
    EXPECT_EQ(s.project.automated_tracks, 1u);
    // The points the project holds: the first, the lane's two and those along the ramp.
    std::size_t points = 0;
    // Searches again from one character past each hit, so the loop moves on and ends at npos.
    // Counting the text itself ties automation_points to what was really written.
    for (std::size_t at = keys.find(" PT "); at != std::string::npos; at = keys.find(" PT ", at + 1)) ++points;
    EXPECT_EQ(s.project.automation_points, points);
    EXPECT_GT(points, 3u);
}

// REAPER keeps a track muted by its button whatever its mute envelope says: a mute lane is
// written as the envelope alone, the button unmuted; a muted track without one stays muted.
TEST(TrackBlocks, AMuteLaneLeavesTheButtonUnmuted) {
    Fresh f;
    Conversion& s = f.s;
    s.out_tracks = {row("Vox", "Vox"), row("Pad", "Pad")};
    s.track_mixes = {mix("Vox", 0), mix("Pad", 0)};
    for (TrackMix& m : s.track_mixes) m.mute_lane.initial = 1;  // muted at the start
    // Only Vox gets points. Pad keeps a starting value of 1 without points, which is a plain mute
    // and not a lane.
    s.track_mixes[0].mute_lane.points = {{0, 1}, {96000, 0}};
    index_track_mixes(s);
    const std::string vox = write(s, 0);
    EXPECT_TRUE(has(vox, "    MUTESOLO 0 0 0\n")) << vox;
    EXPECT_TRUE(has(vox, "    <MUTEENV\n")) << vox;
    const std::string pad = write(s, 1);
    EXPECT_TRUE(has(pad, "    MUTESOLO 1 0 0\n")) << pad;
    EXPECT_FALSE(has(pad, "<MUTEENV")) << pad;
}

TEST(TrackBlocks, MutesSolosAndPrefaderSends) {
    Fresh f;
    Conversion& s = f.s;
    s.out_tracks = {row("Cue", "Cue"), row("Off", "Off"), row("Solo", "Solo")};
    s.track_mixes = {mix("Cue", 0), mix("Off", 0), mix("Solo", 0)};
    for (TrackMix& m : s.track_mixes) m.mute_lane.initial = 1;  // muted
    index_track_mixes(s);
    s.out_tracks[1].inactive = 1;
    Receive pre;
    pre.source = 0;
    // The source is a row index, so this is a pre-fader send from Cue to a destination named
    // Phones. A REAPER mute would silence that send too, which is why Cue has to stay unmuted with
    // its volume at 0.
    pre.post_fader = 0;
    s.project.receives_by_destination["Phones"] = {pre};
    TrackView soloed;
    soloed.solo = 1;
    s.track_views["Solo"] = soloed;
    // A muted track with a pre-fader send is written unmuted at volume 0.
    EXPECT_TRUE(has(write(s, 0), "    VOLPAN 0.000000 0 -1 -1.000000 1.000000\n    MUTESOLO 0 0 0\n"));
    EXPECT_EQ(s.project.muted_prefader_unmuted, 1u);
    EXPECT_EQ(s.project.muted_prefader_unmuted_names, "\n      Cue");
    // An inactive track is always muted.
    EXPECT_TRUE(has(write(s, 1), "    MUTESOLO 1 0 0\n"));
    // A soloed muted track loses its solo; the solo track stands in.
    EXPECT_TRUE(has(write(s, 2), "    MUTESOLO 1 0 0\n"));
    EXPECT_EQ(s.project.solo_muted_tracks, 1u);
    // Marks Phones as a return that already has its track. Otherwise the pre-fader receive
    // registered above would bring a receive-only track into the text, which is compared as a
    // whole below.
    s.project.return_track_names.insert("Phones");
    RppOut rest;
    write_receive_only_tracks(s, rest);
    EXPECT_EQ(rest.text(), "  <TRACK " + guid_text(69999) +
                               "\n    NAME \"Pro Tools solo (the soloed tracks were muted)\"\n    VOLPAN 1 0 -1 -1 1\n"
                               "    MUTESOLO 0 2 0\n    IPHASE 0\n    ISBUS 0 0\n    NCHAN 2\n    MAINSEND 1 0\n  >\n");
    EXPECT_TRUE(s.project.solo_track_added);
}

TEST(TrackBlocks, ChannelsKeysAndReceives) {
    Fresh f;
    Conversion& s = f.s;
    s.out_tracks = {row("Kick", "Kick"), row("Bass", "Bass"), row("Snare", "Snare"), row("Aux", "Aux")};
    ProjectState& ps = s.project;
    ps.key_source["Bass"] = 0;
    // The first key source and these two each reserve a channel pair after the track's own: 2 + 3
    // * 2 = 8 channels. Source 0 arrives at channel offset 2 and source 2 at offset 4. Offset 6
    // would be a receive from row 1 into itself, so no line is written for it.
    ps.extra_key_sources["Bass"] = {2, 1};  // the last is the track itself: its pair stays unused
    ps.no_main_send.insert("Snare");
    ps.bus_feeds["Aux"] = {2};
    // A width of 5 is written as 6 channels, rounded up to an even count.
    ps.track_format_width["Aux"] = 5;
    Receive r;
    r.source = 1;
    r.level_db = -6;
    ps.receives_by_destination["Aux"] = {r};
    const std::string bass = write(s, 1);
    // MAINSEND_NCH 2 limits the parent send to the track's own pair, so the key signals on
    // channels 3 to 8 are not heard in the mix. The key receives use mode 1, REAPER's pre-effects
    // tap, so the source's fader does not move the key level.
    EXPECT_TRUE(has(bass, "    NCHAN 8\n    FX 1\n    TRACKID " + guid_text(9002) + "\n    MAINSEND 1 0\n    MAINSEND_NCH 2\n"
                          "    AUXRECV 0 1 1 0 0 0 0 0 2 -1:U 4177951 -1 ''\n    AUXRECV 2 1 1 0 0 0 0 0 4 -1:U 4177951 -1 ''\n"));
    EXPECT_FALSE(has(bass, " 0 0 0 0 0 6 -1:U"));
    EXPECT_TRUE(has(write(s, 2), "    MAINSEND 0 0\n"));
    const std::string aux = write(s, 3);
    EXPECT_TRUE(has(aux, "    NCHAN 6\n"));
    // The feed from a bus arrives at unity, while the send below carries its level: 10^(-6/20) =
    // 0.5011872336. Both are post-fader, mode 0. Only the send counts in sends_written, which is
    // why that total is 1.
    EXPECT_TRUE(has(aux, "    AUXRECV 2 0 1 0 0 0 0 0 0 -1:U 4177951 -1 ''\n"));
    EXPECT_TRUE(has(aux, "    AUXRECV 1 0 0.5011872336 0 0 0 0 0 0 -1:U 4177951 -1 ''\n"));
    EXPECT_EQ(ps.sends_written, 1u);
    EXPECT_TRUE(ps.return_track_names.count("Aux"));
    EXPECT_EQ(ps.wide_tracks_kept, 1u);
}

// A stereo track of no output: REAPER's post-fader receives take it after its knobs, which stand
// where its sends leave it only while they all leave it at one place.
TEST(TrackBlocks, AStereoTrackOfNoOutputKeepsItsKnobsWhereItsSendsLeaveItAtThem) {
    struct Case {
        const char* what;
        bool off_rest;                        // a send of it has its two knobs off hard left and right
        // A set, so several sends at one position count as one place. More than one entry means
        // that no single knob position suits them all.
        std::set<std::pair<int, int>> sends;  // the knobs of its post-fader sends
        const char* volpan;
    };
    // Only the second case moves the knobs: 31 and -44 become 0.31 and -0.44, and the pan field is
    // their mean, (31 - 44) / 200 = -0.065. In the third and fourth cases the sends stand at two
    // places, so the track falls back to hard left and right.
    const Case cases[] = {
        {"sends hard left and right", false, {{-100, 100}}, "VOLPAN 1.000000 0 -1 -1.000000 1.000000"},
        {"a send at the track's knobs", true, {{31, -44}}, "VOLPAN 1.000000 -0.065 -1 0.310000 -0.440000"},
        {"a build's feed hard left and right beside a send at the track's knobs", true, {{-100, 100}, {31, -44}},
         "VOLPAN 1.000000 0 -1 -1.000000 1.000000"},
        {"two sends at two places", true, {{-20, 60}, {31, -44}}, "VOLPAN 1.000000 0 -1 -1.000000 1.000000"},
    };
    for (const Case& c : cases) {
        Fresh f;
        Conversion& s = f.s;
        s.out_tracks = {row("Pad", "Pad")};
        s.track_mixes = {mix("Pad", 0, 31)};
        s.track_mixes[0].stereo = true;
        s.track_mixes[0].pan_right = -44;
        index_track_mixes(s);
        // The track has to be entered both as one without a main send and as one without an
        // output. Its post-fader sends are then the only way out, and their knobs decide what
        // VOLPAN gets.
        s.project.no_main_send.insert("Pad");
        s.project.no_output_tracks = {"Pad"};
        if (c.off_rest) s.project.stereo_send_pan_tracks.insert("Pad");
        s.project.post_send_knobs["Pad"] = c.sends;
        const std::string pad = write(s, 0);
        EXPECT_TRUE(has(pad, std::string("    ") + c.volpan + "\n")) << c.what << "\n" << pad;
        EXPECT_TRUE(has(pad, "    MAINSEND 0 0\n")) << c.what;
    }
}

TEST(TrackBlocks, LanesAltRowsAndGroupFlags) {
    Fresh f;
    Conversion& s = f.s;
    s.out_tracks = {row("Vox", "Vox"), row("Vox.01 [alt playlist]", "")};
    // Two extra lanes and the main one make three. The second name holds double quotes, so it has
    // to be written between single quotes for REAPER to read it as one word.
    s.out_tracks[0].lanes = {{"Vox.02", {}}, {"Vox \"3\"", {}}};
    // A one in the first mask fills the first two fields of GROUP_FLAGS, and the zero fields after
    // them are left off.
    s.group_flags[0]["Vox"] = 1;
    const std::string vox = write(s, 0);
    EXPECT_TRUE(has(vox, "    FREEMODE 2\n"));
    EXPECT_TRUE(has(vox, "    GROUP_FLAGS 1 1\n"));
    EXPECT_TRUE(has(vox, "    FIXEDLANES 9 0 0 0 0\n    LANESOLO 1 0 0 0 0 0 0 0\n    ITEMLANES 3\n    LANENAME \"Vox\" \"Vox.02\" 'Vox \"3\"'\n"));
    const std::string alt = write(s, 1);
    // The row with an empty key is written muted, so an alternate playlist without an owner does
    // not sound on top of the song. It is counted as unmatched.
    EXPECT_TRUE(has(alt, "    MAINSEND 1 0\n    MUTESOLO 1 0 0\n  >\n"));
    EXPECT_EQ(s.project.unmatched_alt_playlists, 1u);
}

TEST(TrackBlocks, SendsToAnUntakenBusMakeAReceiveOnlyTrack) {
    Fresh f;
    Conversion& s = f.s;
    s.out_tracks = {row("Gtr", "Gtr")};
    s.track_mixes = {mix("Gtr", 0)};
    // The fader position 150 lies within the slot's range of 100 to 200, which ties this mix to
    // the sends of that slot.
    s.track_mixes[0].fader_pos = 150;
    index_track_mixes(s);
    StripRouting slot;
    slot.name = "Gtr";
    slot.start = 100;
    slot.end = 200;
    SendSlot send;
    send.destination = "Verb Bus";
    send.level_db = -10;
    send.post_fader = 0;
    send.pan_form = 1;
    send.pan = 40;  // a mono send: received at pan 0 whatever its knob
    slot.sends = {send};
    s.send_slots = {slot};
    build_routing_maps(s);
    // An assertion and not an expectation, because the lookups below use operator[] and would
    // quietly add entries if the bus had not been registered.
    ASSERT_EQ(s.project.receives_by_destination.count("Verb Bus"), 1u);
    // Receive-only tracks are numbered from 1, and that number enters both ids: 50001 for the
    // track and 60001 for its TRACKID.
    EXPECT_EQ(s.project.receive_only_index["Verb Bus"], 1);
    EXPECT_TRUE(s.project.tracks_without_main_send.count("Verb Bus"));
    RppOut out;
    write_receive_only_tracks(s, out);
    // The receive takes row 0 at 10^(-10/20) = 0.3162277660. Mode 3 is REAPER's tap after the
    // effects and before the fader, as the send is pre-fader. The bus has no main send, so
    // MAINSEND is 0.
    EXPECT_EQ(out.text(), "  <TRACK " + guid_text(50001) +
                              "\n    NAME \"Verb Bus\"\n    PEAKCOL 16576\n    BEAT -1\n    AUTOMODE 0\n"
                              "    VOLPAN 1.000000 0 -1 -1 1\n    MUTESOLO 0 0 0\n    IPHASE 0\n    ISBUS 0 0\n"
                              "    FREEMODE 0\n    TRACKHEIGHT 0 0 0 0 0 0 0\n    INQ 0 0 0 0.5 100 0 0 100\n"
                              "    NCHAN 2\n    FX 1\n    TRACKID " +
                              guid_text(60001) +
                              "\n    MAINSEND 0 0\n"
                              "    AUXRECV 0 3 0.3162277660 0 0 0 0 0 0 -1:U 4177951 -1 ''\n  >\n");
}

TEST(TrackBlocks, VideoTracksAndTheirPlace) {
    Fresh f;
    Conversion& s = f.s;
    s.out_tracks = {row("Vox", "Vox")};
    s.video_track_names = {"Picture"};
    RppOut out;
    write_track(s, f.o, out, 0);
    // The video track is written after the audio track here. Moving it to the front is the work of
    // run_post_passes, which needs the closed project text with its header, so the order is
    // checked only after that call.
    write_video_tracks(s, f.o, out);
    EXPECT_TRUE(has(out.text(), "  <TRACK " + guid_text(70000) +
                                    "\n    NAME \"Picture\"\n    PEAKCOL 16576\n    BEAT -1\n    AUTOMODE 0\n"
                                    "    VOLPAN 1.000000 0 -1 -1 1\n    MUTESOLO 0 0 0\n    IPHASE 0\n    ISBUS 0 0\n"
                                    "    FREEMODE 0\n    TRACKHEIGHT 0 0 0 0 0 0 0\n    INQ 0 0 0 0.5 100 0 0 100\n"
                                    "    NCHAN 2\n    FX 1\n    TRACKID " +
                                    guid_text(71000) + "\n    PERF 0\n    MIDIOUT -1 -1\n    MAINSEND 0 0\n  >\n"));
    write_project_close(s, out);
    std::string text = "<REAPER_PROJECT 0.1 \"7.0\" 0\n" + out.take();
    run_post_passes(s, text);
    EXPECT_LT(text.find("NAME \"Picture\""), text.find("NAME \"Vox\""));
    EXPECT_EQ(s.project.video_moves, 1u);
}

// Two movies of one name in two folders of the session: each video track plays the movie its own
// path tree names, not the first movie of that name.
TEST(TrackBlocks, VideoTracksOfTwoMoviesOfOneName) {
    using testing_session::blk;
    using testsessions::le32b;
    testsessions::TempDir dir;
    Fresh f;
    Conversion& s = f.s;
    s.session_folder = dir.path().string();
    s.audio_folder = dir.file("Audio Files");
    s.output_path = dir.file("Song.rpp");
    // One node of a path tree: a kind byte, then the number and the name length as little-endian
    // 32-bit values, then the name without a terminator.
    const auto entry = [](int kind, std::int32_t number, const std::string& name) {
        return Bytes(1, static_cast<char>(kind)) + le32b(static_cast<std::uint32_t>(number)) +
               le32b(static_cast<std::uint32_t>(name.size())) + name;
    };
    // The two tracks' placements differ in the name alone, so nothing in them but the name tells
    // Pic from Pic 2.
    const auto placed = [](const std::string& track) {
        const Bytes run = Bytes(2, '\0') + le32b(0) + Bytes(6, '\0') + common::unhex("00001003feff") + Bytes(4, '\0') +
                          Bytes(8, '\xff') + Bytes(5, '\0');
        return blk(0x1053, le32b(static_cast<std::uint32_t>(track.size())) + track + le32b(1) + blk(0x1051, blk(0x104f, run)));
    };
    Bytes d = Bytes(4, '\0');
    for (const std::string folder : {"Cut 1", "Cut 2"}) {
        std::filesystem::create_directory(dir.file(folder));
        // The content is a single byte and no real movie. The test needs the file to exist at its
        // path, nothing more.
        dir.write(folder + "/cut.mov", "x");
        Bytes tree = entry(0, -1, "/");
        std::int32_t number = 0;
        // The root was written above as an entry of its own, and relative_path leaves it out. The
        // folders are numbered from 0 downwards, and the cut folder takes the next number, so the
        // two trees differ only in that last folder.
        for (const auto& part : dir.path().relative_path()) tree += entry(1, number++, part.string());
        d += blk(0x103a, tree + entry(1, number, folder) + entry(2, 0, "cut.mov") + Bytes(8, '\0'));
    }
    d += placed("Pic") + placed("Pic 2") + Bytes(64, '\0');
    s.session_bytes = d;
    s.video_track_names = {"Pic", "Pic 2"};
    RppOut out;
    write_video_tracks(s, f.o, out);
    const std::string text = out.text();
    const std::size_t second = text.find("NAME \"Pic 2\"");
    ASSERT_NE(second, std::string::npos) << text;
    // A first file that is not found gives npos, the largest value, and fails the "less than"
    // check by itself. The second needs its own assertion, because npos would pass as greater.
    const std::size_t first_file = text.find("FILE \"" + dir.file("Cut 1/cut.mov") + "\""),
                      second_file = text.find("FILE \"" + dir.file("Cut 2/cut.mov") + "\"");
    EXPECT_LT(first_file, second) << text;
    ASSERT_NE(second_file, std::string::npos) << text;
    EXPECT_GT(second_file, second) << text;
    EXPECT_EQ(s.project.video_files_not_found, 0u);
}

TEST(TrackBlocks, FrozenTracksKeptOnlyWhenTheirRenderIsThere) {
    Fresh f;
    f.o.keep_frozen = true;
    Conversion& s = f.s;
    s.out_tracks = {row("Bass", "Bass")};
    // This name lacks the "-FZ" that the renders in the cases below carry, so it is not taken for
    // a freeze render at all.
    s.freeze_renders["Bass"] = {{"Bass_01.wav", 0.0}};
    const std::string t = write(s, 0);
    EXPECT_FALSE(has(t, "<FREEZE"));
    EXPECT_EQ(s.project.freeze_not_kept["Bass"], "its render could not be identified in the session");
    s.freeze_renders["Bass"] = {{"Bass-FZ_01.wav", 0.0}};
    write(s, 0);
    EXPECT_EQ(s.project.freeze_not_kept["Bass"], "its render \"Bass-FZ_01.wav\" is not on disk");
    // Neither file exists, yet the reason given is the pair and not the disk, so the number of
    // renders is judged before the files are looked for. Each write of the same track replaces the
    // reason left by the one before.
    s.freeze_renders["Bass"] = {{"a-FZ.wav", 0.0}, {"b-FZ.wav", 0.0}};
    write(s, 0);
    EXPECT_EQ(s.project.freeze_not_kept["Bass"], "its render is two mono files, one per side (not supported yet)");
}

TEST(TrackBlocks, AKeptFreezeHoldsTheTrackAndPlaysItsRender) {
    Fresh f;
    f.o.keep_frozen = true;
    testsessions::TempDir dir;
    std::string fmt(16, '\0');
    // A 16-byte PCM format: one channel, rate 0xBB80 = 48000, 16 bits. Byte rate and block align
    // stay 0, so the length has to come from the other fields: 96000 / 2 bytes / 48000 = 1 second.
    fmt[0] = 1, fmt[2] = 1, fmt[4] = static_cast<char>(0x80), fmt[5] = static_cast<char>(0xBB), fmt[14] = 16;
    const std::string data(96000, '\0');  // one second, mono, 16-bit
    auto le = [](std::size_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)}; };
    // The body begins at "WAVE", so its size is the RIFF size: the whole file less the 8 bytes of
    // the outer header.
    const std::string body = "WAVEfmt " + le(16) + fmt + "data" + le(data.size()) + data;
    dir.write("Bass-FZ.wav", "RIFF" + le(body.size()) + body);
    Conversion& s = f.s;
    s.audio_folder = dir.path().string();
    s.out_tracks = {row("Bass", "Bass")};
    ClipItem c;
    c.name = "b";
    c.length = 1;
    s.out_tracks[0].clips = {c};
    s.freeze_renders["Bass"] = {{"Bass-FZ.wav", 2.0}};
    const std::string t = write(s, 0);
    // The clip goes into the FREEZE block as stored content, after an effect chain that is written
    // even though it is empty.
    EXPECT_TRUE(has(t, "    MAINSEND 1 0\n    <FXCHAIN\n      SHOW 0\n      LASTSEL 0\n      DOCKED 0\n    >\n    <FREEZE 0\n    <ITEM\n"));
    // This item stands outside the FREEZE block and is what plays. Its position, 2, comes from the
    // freeze record and its length, 1, from the wave file.
    EXPECT_TRUE(has(t, "    >\n    <ITEM\n      POSITION 2.0000000000\n      SNAPOFFS 0\n      LENGTH 1.0000000000\n"));
    EXPECT_TRUE(has(t, "      FREEZE 2.0000000000 1.0000000000 0\n      LOCK 1\n      SEL 0\n      IGUID " + guid_text(0x465a0000u) +
                           "\n      NAME \"Freeze 1\"\n"));
    EXPECT_TRUE(has(t, "      GUID " + guid_text(0x465b0000u) + "\n      <SOURCE WAVE\n        FILE \"" + dir.file("Bass-FZ.wav") + "\"\n"));
    EXPECT_EQ(s.project.frozen_tracks_kept, 1u);
}

// Where two files of the session share the render's name, the freeze plays its own file, found
// by the path the session records for it.
TEST(TrackBlocks, AKeptFreezePlaysItsOwnRenderOfASharedName) {
    testsessions::TempDir dir;
    std::string fmt(16, '\0');
    fmt[0] = 1, fmt[2] = 1, fmt[4] = static_cast<char>(0x80), fmt[5] = static_cast<char>(0xBB), fmt[14] = 16;
    auto le = [](std::size_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)}; };
    auto wav = [&](std::size_t bytes) {
        const std::string body = "WAVEfmt " + le(16) + fmt + "data" + le(bytes) + std::string(bytes, '\0');
        return "RIFF" + le(body.size()) + body;
    };
    const std::vector<std::string> folders = {"Audio Files", "Old Freezes"};
    for (const std::string& folder : folders) std::filesystem::create_directories(dir.file(folder));
    dir.write("Audio Files/Bass-FZ.wav", wav(96000));  // one second, mono, 16-bit
    // Half as long as the other file, so the LENGTH line shows which of the two was really opened
    // and not only which path was written.
    dir.write("Old Freezes/Bass-FZ.wav", wav(48000));
    for (std::int32_t file = 0; file < 2; ++file) {
        SCOPED_TRACE(file);
        Fresh f;
        f.o.keep_frozen = true;
        Conversion& s = f.s;
        s.audio_folder = dir.file("Audio Files");
        s.session_folder = dir.path().string();
        for (const std::string& folder : folders) {
            // A recorded path begins with the volume name, which has no counterpart in the
            // temporary folder's own path. The folders after it are the real ones, so the file can
            // be found by them.
            std::vector<std::string> path{"Macintosh HD"};
            for (const auto& part : dir.path().relative_path()) path.push_back(part.string());
            path.push_back(folder);
            path.push_back("Bass-FZ.wav");
            s.file_paths.push_back(path);
        }
        // Marks the name as ambiguous. The third value of the freeze record is an index into
        // file_paths and decides between the two files.
        s.shared_file_names = {"Bass-FZ.wav"};
        s.out_tracks = {row("Bass", "Bass")};
        s.freeze_renders["Bass"] = {{"Bass-FZ.wav", 2.0, file}};
        const std::string t = write(s, 0);
        EXPECT_TRUE(has(t, "        FILE \"" + dir.file(folders[static_cast<std::size_t>(file)] + "/Bass-FZ.wav") + "\"\n")) << t;
        EXPECT_TRUE(has(t, file == 0 ? "      LENGTH 1.0000000000\n" : "      LENGTH 0.5000000000\n")) << t;
        EXPECT_EQ(s.project.frozen_tracks_kept, 1u);
    }
}

namespace {

// A session of I/O paths: a six-channel bus and its one-channel legs named with the suffixes.
struct SurroundSession {
    testsessions::Bytes bytes;
    SurroundSession(const std::vector<std::string>& suffixes) {
        using namespace testsessions;
        std::vector<Bytes> blocks = {mixer::io_path(2, "Surr", {1, 2, 3, 4, 5, 6}, 100, 0)};
        for (std::size_t k = 0; k < suffixes.size(); ++k)
            blocks.push_back(mixer::io_path(2, "Surr." + suffixes[k], {static_cast<std::uint16_t>(k + 1)}, 101 + static_cast<int>(k), 0));
        bytes = decoded_session(blocks);
    }
};

// Sends one mono track to the output path "Surr". The session bytes have to be in s before
// build_routing_maps runs, since the bus and its legs are read from them.
void route_to_surround(Conversion& s) {
    s.out_tracks = {row("Fx", "Fx")};
    s.track_mixes = {mix("Fx", 0)};
    s.track_mixes[0].fader_pos = 150;
    index_track_mixes(s);
    // The lanes are set after indexing, through the same track_mixes entry. Slots 2 and 6 reach
    // the panner as its y and its centre share, 100 and 30; the other five keep their defaults.
    s.track_mixes[0].panner_lanes[0].assign(7, AutomationLane{});
    s.track_mixes[0].panner_lanes[0][2].initial = 100;  // front
    s.track_mixes[0].panner_lanes[0][6].initial = 30;   // centre %
    StripRouting slot;
    slot.name = "Fx";
    slot.start = 100;
    slot.end = 200;
    slot.output_name = "Surr";
    s.send_slots = {slot};
}

}  // namespace

TEST(TrackBlocks, SurroundRoutesGetTheirPanner) {
    Fresh f;
    SurroundSession session({"L", "C", "R", "Ls", "Rs", "LFE"});
    Conversion& s = f.s;
    s.session_bytes = session.bytes;
    route_to_surround(s);
    build_routing_maps(s);
    // Stops here if no panner was made, because the operator[] on the next line would otherwise
    // create an empty one and the checks would run on that.
    ASSERT_EQ(s.project.surround_panners.count("Fx"), 1u);
    const SurroundPanner& p = s.project.surround_panners["Fx"];
    EXPECT_EQ(p.speaker_names, (std::vector<std::string>{"L", "C", "R", "Ls", "Rs", "LFE"}));
    EXPECT_EQ(p.in[0].y, 100);
    EXPECT_EQ(p.in[0].center, 30);
    const std::string t = write(s, 0);
    // The track is widened to the six channels of its bus, so that the panner in its chain has an
    // output for each speaker.
    EXPECT_TRUE(has(t, "    NCHAN 6\n"));
    EXPECT_TRUE(has(t, "    <FXCHAIN\n      WNDRECT 0 0 0 0\n      SHOW 0\n      LASTSEL 0\n      DOCKED 0\n      BYPASS 0 0 0\n"
                       "      <VST \"VST: ReaSurroundPan (Cockos)\""));
    EXPECT_TRUE(has(t, "      FXID " + guid_text(0x53555200u) + "\n"));
    EXPECT_EQ(s.project.surround_mono_panned, 1u);

    // A leg named with a suffix the speaker table lacks: no panner, counted.
    Fresh g;
    // Differs from the first session in one suffix, "Sub" for "LFE". One unknown leg is enough to
    // give up the panner for the whole bus, as a partly known layout would send sound to wrong
    // speakers.
    SurroundSession odd({"L", "C", "R", "Ls", "Rs", "Sub"});
    g.s.session_bytes = odd.bytes;
    route_to_surround(g.s);
    build_routing_maps(g.s);
    EXPECT_EQ(g.s.project.surround_panners.count("Fx"), 0u);
    EXPECT_EQ(g.s.project.surround_layout_unknown, 1u);
}
