// The mixer facts and the track order from the strip rows, on generated strips and states
// made in the test.
#include <gtest/gtest.h>

#include "harlune/session/console.hpp"
#include "harlune/stages/stage_rows.hpp"
#include "harlune/testing/testsessions_stages.hpp"

namespace {

using common::Bytes;
using zud::Conversion;
using zud::OutTrack;
namespace mx = testsessions::mixer;

mx::Strip named(const std::string& name) {
    mx::Strip s;
    s.head.name = name;
    return s;
}

OutTrack row(const std::string& name, const std::string& key, std::size_t clips = 1) {
    OutTrack t;
    t.name = name;
    t.key = key;
    for (std::size_t k = 0; k < clips; ++k) t.clips.emplace_back().position = static_cast<double>(k);
    return t;
}

std::vector<std::string> names(const std::vector<OutTrack>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.name);
    return out;
}

// Runs f with the conversion s printing nowhere.
void quietly(Conversion& s, const std::function<void()>& f) {
    s.console.sink = &zud::null_sink();
    f();
}

// ---- track order -----------------------------------------------------------------------------

TEST(TrackOrder, StripRowsMastersAuxesAndLeftovers) {
    const Bytes data = testsessions::decoded_session({
        mx::master_strip(named("Main"), "Out 1-2"),
        mx::audio_strip(named("Gtr")),
        mx::aux_strip(named("Verb")),
        mx::master_strip(named("Stems"), "Bus 1-2"),
        mx::master_strip(named("Print"), "Bus 3-4"),
        mx::audio_strip(named("Vox")),
    });
    Conversion s;
    s.session_bytes = data;
    OutTrack lane = row("Vox.01", "");
    lane.lane_parent = "Verb";
    lane.lane_name = "Vox.01";
    s.out_tracks = {row("Vox", "Vox"), row("Gtr", "Gtr"), row("Gtr [alt playlist]", ""), row("Gone", "Gone"), lane};
    zud::Options o;
    testing::internal::CaptureStdout();
    zud::track_order_stage(s, o);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(names(s.out_tracks), (std::vector<std::string>{"Gtr", "Gtr [alt playlist]", "Verb", "Stems (Pro Tools master fader)",
                                                              "Print (Pro Tools master fader)", "Vox", "Gone"}));
    EXPECT_EQ(s.extra_master_faders, (std::vector<std::string>{"Stems", "Print"}));
    EXPECT_EQ(s.empty_rows_made, 1u);  // the aux without clips
    ASSERT_EQ(s.out_tracks[2].lanes.size(), 1u);  // the orphaned lane folded into the aux's empty row
    EXPECT_EQ(out, "  1 alternate playlist(s) folded into a parent that has no clips of its own\n");
    EXPECT_EQ(s.unmatched_rows, 1u);
    EXPECT_EQ(s.problem_kind, "unmatched-tracks");
    EXPECT_EQ(s.problem_detail, "1 track matched no strip row");
}

TEST(TrackOrder, ClickTracks) {
    struct Case {
        const char* what;
        bool clip;         // the track has a clip
        bool click_insert; // its only insert is a Click II
        bool kept_row;     // written
        std::vector<std::string> left_out, kept;
    };
    const Case cases[] = {
        {"a Click track with nothing on it is left out", false, false, false, {"Click 2"}, {}},
        {"with a clip it is kept", true, false, true, {}, {}},
        {"a Click II track with a clip is kept and listed", true, true, true, {}, {"Click 2"}},
        {"a Click II track with nothing else is left out", false, true, false, {"Click 2"}, {}},
    };
    for (const Case& c : cases) {
        const Bytes data = testsessions::decoded_session({mx::audio_strip(named("Click 2")), mx::audio_strip(named("Bass"))});
        Conversion s;
        s.session_bytes = data;
        if (c.clip) s.out_tracks.push_back(row("Click 2", "Click 2"));
        s.out_tracks.push_back(row("Bass", "Bass"));
        zud::InsertRecord click;
        click.sig = "Digiclik";
        s.inserts_by_track.emplace();
        if (c.click_insert) (*s.inserts_by_track)["Click 2"].push_back(&click);
        zud::Options o;
        o.no_click = true;
        quietly(s, [&] { zud::track_order_stage(s, o); });
        const bool written = std::any_of(s.out_tracks.begin(), s.out_tracks.end(), [](const OutTrack& t) { return t.name == "Click 2"; });
        EXPECT_EQ(written, c.kept_row) << c.what;
        EXPECT_EQ(s.click_tracks_left_out, c.left_out) << c.what;
        EXPECT_EQ(s.click_tracks_kept, c.kept) << c.what;
    }
    // Without --no-click the empty Click track stands as an empty row.
    const Bytes data = testsessions::decoded_session({mx::audio_strip(named("Click 2"))});
    Conversion s;
    s.session_bytes = data;
    zud::Options o;
    quietly(s, [&] { zud::track_order_stage(s, o); });
    EXPECT_EQ(names(s.out_tracks), std::vector<std::string>{"Click 2"});
}

TEST(TrackOrder, InactiveAndMutedMarksAndMidiRows) {
    mx::Strip off = named("Off");
    off.active = false;
    mx::Audio silent;
    silent.strip = named("Silent");
    silent.voice = false;
    const Bytes data = testsessions::decoded_session(
        {mx::audio_strip(off), mx::audio_strip(silent), mx::instrument_strip(named("Synth"), {}), mx::instrument_strip(named("Pad"), {})});
    Conversion s;
    s.session_bytes = data;
    s.midi_track_indices = {4};
    s.midi_out_tracks[4].name = "Synth";
    s.midi_out_tracks[4].key = "Synth";
    s.midi_out_tracks[4].midi = 1;
    quietly(s, [&] { zud::mixer_facts_stage(s); });
    zud::Options o;
    quietly(s, [&] { zud::track_order_stage(s, o); });
    EXPECT_EQ(names(s.out_tracks), (std::vector<std::string>{"Off", "Silent", "Synth", "Pad"}));
    EXPECT_EQ(s.out_tracks[0].inactive, 1);
    EXPECT_EQ(s.out_tracks[1].muted, 1);
    EXPECT_EQ(s.out_tracks[3].midi, 1);  // an instrument strip without a MIDI track: an empty MIDI row
    EXPECT_EQ(s.inactive_marked, 1u);
    EXPECT_EQ(s.muted_marked, 1u);
    EXPECT_EQ(s.empty_rows_made, 3u);
}

TEST(TrackOrder, AVcaMasterThatLeadsNoGroupKeepsItsFader) {
    // "Lead" leads a group and takes its fader there; "Spare" leads none and keeps its own.
    const Bytes data = testsessions::decoded_session({mx::audio_strip(named("Gtr")), mx::vca_strip({"Lead"}, {-35}), mx::vca_strip({"Spare"}, {-60}),
                                                      mx::vca_strip({"Bare"}, {})});
    Conversion s;
    s.session_bytes = data;
    s.group_flags[1]["Lead"] = 1;
    s.out_tracks = {row("Gtr", "Gtr")};
    zud::Options o;
    quietly(s, [&] { zud::track_order_stage(s, o); });
    EXPECT_EQ(names(s.out_tracks), (std::vector<std::string>{"Gtr", "Lead", "Spare", "Bare"}));
    EXPECT_EQ(s.vca_not_grouped, 2u);
    EXPECT_EQ(s.vca_lone_levels, (std::map<std::string, double>{{"Spare", -6.0}}));  // "Bare" holds no fader: 0 dB
}

// ---- mixer facts -------------------------------------------------------------------------------

TEST(MixerFacts, GroupsLinksAndTheAllGroup) {
    std::vector<Bytes> blocks;
    for (const char* n : {"Kick", "Snare", "Vox"}) blocks.push_back(mx::audio_strip(named(n)));
    mx::Group drums;
    drums.name = "Drums";
    drums.members = {0, 1};
    mx::Group once;
    once.name = "Once";
    once.members = {2};
    blocks.push_back(mx::group(drums));
    blocks.push_back(mx::group(drums));  // stored twice: kept
    blocks.push_back(mx::group(once));   // stored once: ignored
    const Bytes data = testsessions::decoded_session(blocks);
    Conversion s;
    s.session_bytes = data;
    s.tables.track_table = {"Kick", "Snare", "Vox"};
    quietly(s, [&] { zud::mixer_facts_stage(s); });
    ASSERT_EQ(s.groups.size(), 1u);
    EXPECT_EQ(s.group_records_ignored, 1u);
    EXPECT_EQ(s.group_records_ignored_names, std::vector<std::string>{"Once"});
    EXPECT_EQ(s.group_flags[0]["Kick"], 1u);
    EXPECT_EQ(s.group_flags[0]["Snare"], 1u);
    EXPECT_FALSE(s.group_flags[0].count("Vox"));
    EXPECT_EQ(s.fader_link_groups, 1u);

    // An "<ALL>" group of another size than the track table: nothing is linked.
    mx::Group all;
    all.name = "<ALL>";
    all.members = {0, 1};
    blocks.push_back(mx::group(all));
    const Bytes with_all = testsessions::decoded_session(blocks);
    Conversion a;
    a.session_bytes = with_all;
    a.tables.track_table = {"Kick", "Snare", "Vox"};
    quietly(a, [&] { zud::mixer_facts_stage(a); });
    EXPECT_EQ(a.group_membership_skipped, 1);
    EXPECT_EQ(a.declared_strips, 2);
    EXPECT_TRUE(a.group_flags[0].empty());
}

TEST(MixerFacts, AutomationModesAndComments) {
    mx::Strip gtr = named("Gtr");
    gtr.head.mode = 4;
    gtr.head.trim = 1;
    mx::Strip bass = named("Bass");
    bass.head.mode = 0;
    const Bytes data = testsessions::decoded_session({mx::audio_strip(gtr), mx::audio_strip(bass), mx::audio_strip(named("Keys")),
                                                      mx::display_record({1}), mx::display_record({2}),
                                                      mx::display_record({3, 1, 36, "Keep it"})});
    Conversion s;
    s.session_bytes = data;
    quietly(s, [&] { zud::mixer_facts_stage(s); });
    EXPECT_EQ(s.automation_mode_text, " Gtr=Write+Trim Bass=Off");
    EXPECT_EQ(s.automation_mode_tracks, 2u);
    EXPECT_EQ(s.automation_off_text, " Bass");
    ASSERT_EQ(s.track_comments.size(), 1u);
    EXPECT_EQ(s.track_comments[0], (std::pair<std::string, std::string>{"Keys", "Keep it"}));
}

}  // namespace
