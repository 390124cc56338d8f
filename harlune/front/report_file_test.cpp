/*
 * Fills conversion states by hand, has write_report_text turn them into text, and checks the
 * counts, sentences and layout. Report is the shared fixture: a test sets up its Conversion and
 * options first, then calls make, which summarizes the plug-in outcomes and collects the text. One
 * test takes its outcomes from write_fx_chain instead, so the report is checked against what the
 * chain writer leaves behind. Layout is compared in the raw text, while sentences that may wrap go
 * through squeezed first.
 */
#include "harlune/front/report_file.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "harlune/plugins/pluginrows.hpp"
#include "harlune/rpp/rpp_fxchain.hpp"
#include "harlune/testing/report_testing.hpp"

using namespace zud;

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using report_testing::squeezed;

// Holds one conversion and the text made from it. Each case needs a new one, because make never
// clears text and the report is appended to it.
struct Report {
    Conversion s;
    std::string text;
    // The report goes where s.report_text points, so that is set first and put back to null
    // afterwards. The plug-in summary is computed here, so outcomes added after this call are not
    // in the text.
    int make(const Options& o = {}, const std::vector<std::string>& missing = {}) {
        s.report_text = &text;
        const int needs = write_report_text(s, o, summarize_plugins(s.plugin_outcomes), missing);
        s.report_text = nullptr;
        return needs;
    }
};

// Makes a track with default clips, so only their number matters. Name and key are the same, so a
// lookup by either finds it.
OutTrack track(const std::string& name, std::size_t clips) {
    OutTrack t;
    t.name = name;
    t.key = name;
    t.clips.resize(clips);
    return t;
}

// Makes one plug-in row of the vst3 family. A nonzero missing says that the plug-in is not
// installed on this computer; it is separate from the code, so a missing plug-in can still have
// been written.
PluginOutcome outcome(const std::string& track, int slot, const char* name, OutcomeCode code, std::uint8_t missing = 0,
                      const char* text = "") {
    PluginOutcome o;
    o.track = track;
    o.slot = slot;
    o.name = name;
    o.code = code;
    o.missing = missing;
    o.text = text;
    o.family = "vst3";
    return o;
}

TEST(ReportFile, HeadCountsAndTrackList) {
    Report r;
    Conversion& s = r.s;
    // Names are cut to 34 characters. Here the 34th is the blank after "past", so the cell seems
    // to end after 33, and the first count follows in a field six wide.
    s.out_tracks = {track("A track whose name runs well past thirty-four characters", 1), track("Empty", 0)};
    s.out_tracks[1].midi = 1;
    // The totals in the summary come from these project counters, not from the clip lists in
    // out_tracks; the test of the returns shows the difference.
    s.project.audio_item_serial = 1;
    s.project.midi_notes_written = 1;
    s.project.project_file_real = false;
    s.problem_kind = "write";
    s.problem_detail = "the report r.txt could not be written (Permission denied)";
    r.make();
    // The head is compared as one block, so a new version or build number, or another order of
    // lines, has to be changed here too.
    EXPECT_TRUE(r.text.starts_with("quorvel conversion report\n=========================\n\nmade with   quorvel 1.2\n"
                                   "conversion  Pro Tools session (.zud) to REAPER project (.rpp)\nconverter   build 340\n"
                                   "problem     write: the report r.txt could not be written (Permission denied)\n\n"))
        << r.text;
    EXPECT_TRUE(has(r.text, "\noutput   (not written: this was a check)\n"));
    EXPECT_TRUE(has(r.text, "\n2 tracks (1 audio/aux, 1 instrument), 1 clip, 1 MIDI note\n")) << r.text;
    EXPECT_TRUE(has(r.text, "  1   A track whose name runs well past      1     0   0\n")) << r.text;
    EXPECT_TRUE(has(r.text, "  2   Empty                                  0     0   0   (empty)\n")) << r.text;
}

// The send-return bus tracks are among the tracks written: the first line counts the others.
TEST(ReportFile, TheTracksLineLeavesOutTheReturns) {
    Report r;
    Conversion& s = r.s;
    // Vox has one clip, yet the line expected below says 0 clips, because audio_item_serial stays
    // at its initial value here.
    s.out_tracks = {track("Vox", 1), track("Verb", 0), track("Keys", 0), track("Hall", 0)};
    s.out_tracks[2].midi = 1;
    // Both names are also in out_tracks, so 4 tracks less 2 returns leave 2, and the one with midi
    // set is the instrument.
    s.project.return_track_names = {"Verb", "Hall"};
    r.make();
    EXPECT_TRUE(has(r.text, "\n2 tracks (1 audio/aux, 1 instrument), 0 clips, 0 MIDI notes\nplus 2 send-return bus tracks\n")) << r.text;
}

TEST(ReportFile, EveryPluginAndWhatHappenedToIt) {
    Report r;
    Conversion& s = r.s;
    // One outcome for each of the three totals. Saturn 2 and Gone are both missing on this
    // computer, but only Saturn 2 was written, so it alone is counted as marked (not installed).
    s.plugin_outcomes = {outcome("Vox", 1, "Pro-Q 3", OutcomeCode::settings),
                         outcome("Vox", 2, "Saturn 2", OutcomeCode::defaults, 1, "no state this build reads"),
                         outcome("Bass", 1, "Gone", OutcomeCode::not_installed_left_out, 1, "not installed")};
    s.plugin_outcomes[0].lane_points = 1;
    r.make();
    EXPECT_TRUE(has(r.text, "  3 instances: 1 arrived with its Pro Tools settings, 1 was inserted\n  at the plug-in's own defaults, 1 could not be "
                            "inserted.\n"))
        << r.text;
    EXPECT_TRUE(has(r.text, "  1 is marked (not installed): its settings WERE written"));
    EXPECT_TRUE(has(r.text, "  1 is not installed for REAPER on this computer and was left out,\n  as asked.\n"));
    // Rows are grouped under their track, whose name is printed once. The blank inside [dropped ]
    // pads it to the width of [settings], so the names line up.
    EXPECT_TRUE(has(r.text, "  Vox\n     1 [settings] Pro-Q 3                     1 automation point\n"
                            "     2 [defaults] Saturn 2                    (not installed for REAPER on this computer)  - no state this build "
                            "reads\n  Bass\n     1 [dropped ] Gone                        - not installed\n"))
        << r.text;
    // Left out as not installed: under NEEDS A LOOK, not among the plug-ins written but not installed.
    EXPECT_TRUE(has(r.text, "      NOT installed for REAPER on this computer, and LEFT OUT as asked\n"));
    EXPECT_TRUE(has(r.text, "    Saturn 2                 needs its VST3 build\n")) << r.text;
    EXPECT_FALSE(has(r.text, "\n    Gone                     needs"));
}

// A plug-in not recognized and an AAX-only one, as the chain writer leaves them: a named,
// bypassed slot in the project files them as inserted at their defaults; with no such slot
// they are not inserted.
TEST(ReportFile, ANamedBypassedSlotIsCountedAsInserted) {
    struct Case {
        bool aax_slots;
        const char* totals;
        const char* rows;
    } cases[] = {
        {true, "  2 instances: 0 arrived with their Pro Tools settings, 2 were inserted\n  at the plug-in's own defaults, 0 could not be inserted.\n",
         "     1 [defaults] MakrSynt                    - not recognized; this plug-in has not yet been matched to a REAPER "
         "plug-in. A named, bypassed slot keeps its place in the chain\n     2 [defaults] DigiXyzw "},
        {false, "  2 instances: 0 arrived with their Pro Tools settings, 0 were inserted\n  at the plug-in's own defaults, 2 could not be inserted.\n",
         "     1 [dropped ] MakrSynt                    - not recognized; this plug-in has not yet been matched to a REAPER "
         "plug-in\n     2 [dropped ] DigiXyzw "},
    };
    for (const Case& c : cases) {
        Report r;
        Conversion& s = r.s;
        s.options.aax_slots = c.aax_slots;
        // The vector gets its full size before any address is taken: the map below stores pointers
        // to its elements, and growing it would leave them dangling.
        std::vector<InsertRecord> inserts(2);
        inserts[0].sig = "MakrSynt";
        inserts[1].sig = "DigiXyzw";
        s.inserts_by_track.emplace();
        for (InsertRecord& i : inserts) (*s.inserts_by_track)["Keys"].push_back(&i);
        RppOut out;
        // This leaves the outcomes in s that make then summarizes, so it has to come first. It
        // sees aax_slots only through s.options, and make is given those same options to keep the
        // two in agreement.
        write_fx_chain(s, out, "Keys", "FXCHAIN", false);
        EXPECT_EQ(out.text().find("BYPASS 1 0 0") != std::string::npos, c.aax_slots) << out.text();
        r.make(s.options);
        EXPECT_TRUE(has(r.text, c.totals)) << r.text;
        EXPECT_TRUE(has(r.text, c.rows)) << r.text;
    }
}

// Each block starts from a fresh Report. The number returned counts kinds of problem, not the
// single files, tracks or markers behind them: two missing files give 1.
TEST(ReportFile, NeedsALook) {
    {
        Report r;
        EXPECT_EQ(r.make(), 0);
        EXPECT_TRUE(has(r.text, "\nNEEDS A LOOK\n  nothing - everything in this session was carried across\n"));
    }
    {
        Report r;
        EXPECT_EQ(r.make({}, {"Kick.wav", "Snare.wav"}), 1);
        EXPECT_FALSE(has(r.text, "nothing - everything"));
        EXPECT_TRUE(has(r.text, "\"Audio Files\""));  // never broken between the two words
        EXPECT_EQ(r.text.find('\x01'), std::string::npos);
        EXPECT_TRUE(has(r.text, "\n    Kick.wav\n    Snare.wav\n"));
    }
    {
        Report r;
        r.s.fades_unread = 1;
        r.s.unmatched_rows = 2;
        // One fade record and two tracks are two kinds, so 2 is returned, while the NOT WRITTEN
        // sentence adds up the elements themselves: 1 + 2 = 3.
        EXPECT_EQ(r.make(), 2);
        // No plug-in part: headings at four blanks, and no "Other elements".
        EXPECT_TRUE(has(r.text, "\n    1 fade record was not understood\n    2 tracks matched no strip row (appended at the end)\n")) << r.text;
        EXPECT_FALSE(has(r.text, "Other elements"));
        EXPECT_TRUE(has(r.text, "NOT WRITTEN - 3 elements within the session are not in the project."));
    }
    {
        // Markers of the colour Pro Tools stores for one left unset: named with the default colour they arrive in.
        Report r;
        r.s.project.markers_unset_color = {"Verse", "Chorus"};
        EXPECT_EQ(r.make(), 1);
        EXPECT_FALSE(has(r.text, "nothing - everything"));
        const std::string text = squeezed(r.text);
        EXPECT_TRUE(has(text, "WRITTEN DIFFERENTLY")) << r.text;
        EXPECT_TRUE(has(text, "2 markers carry the stored color #ffb300, the one Pro Tools gives a marker left unset, and arrive in "
                              "REAPER's default color:"))
            << r.text;
        EXPECT_TRUE(has(r.text, ":\n      Verse\n      Chorus\n")) << r.text;
    }
    {
        // A MIDI fader and pan written as controller events: said with what CC 7 does to a synth's level.
        Report r;
        // The level printed for 96 agrees with 40 * log10(96 / 127) = -4.86, rounded to -4.9. The
        // -1 means that the track has no CC 7 value of its own to show, so its line speaks of CC
        // 10 only.
        r.s.project.midi_tracks_volume_pan_as_cc = {{"Keys", 96}, {"Pad", -1}};
        EXPECT_EQ(r.make(), 1);
        EXPECT_FALSE(has(r.text, "nothing - everything"));
        const std::string text = squeezed(r.text);
        EXPECT_TRUE(has(text, "WRITTEN DIFFERENTLY")) << r.text;
        EXPECT_TRUE(has(text, "2 MIDI/instrument tracks carry their MIDI fader and pan as a CC 7 and a CC 10 event")) << r.text;
        EXPECT_TRUE(has(r.text, "\n      Keys: CC 7 96 (-4.9 dB)\n      Pad: CC 10 only (its clips stream their own CC 7)\n")) << r.text;
    }
}

// Two settings decide the wording: usage_shared and a path in usage_json. With the switch on but
// no path, the text is the same as with both off.
TEST(ReportFile, PrivacyFollowsTheUsageSwitch) {
    Options shared;
    shared.usage_shared = true;
    shared.usage_json = "u.json";
    // Shared only where a summary is written.
    Options unwritten;
    unwritten.usage_shared = true;
    const struct {
        Options o;
        const char* line;
    } cases[] = {{{}, "  This conversion sent nothing from this computer"},
                 {shared, "  wrote an anonymous summary of this conversion"},
                 {unwritten, "  This conversion sent nothing from this computer"}};
    for (const auto& c : cases) {
        Report r;
        r.make(c.o);
        EXPECT_TRUE(has(r.text, c.line)) << r.text;
        // PRIVACY is the last section in all three cases, so anything appended after it fails
        // here.
        EXPECT_TRUE(r.text.ends_with("  to any third party.\n"));
    }
}

}  // namespace

// The summary sentences and the AAX-only split from the effect-chain writer's tallies.
TEST(ReportFile, StandInsKontaktAndAaxOnlyFromThePluginTallies) {
    // set prepares the state and options before the report is made; shown and absent are phrases
    // that must and must not occur, and what names the case in a failure message.
    struct Case {
        const char* what;
        std::function<void(Conversion&, Options&)> set;
        std::vector<std::string> shown, absent;
    };
    // Adds one AAX-only outcome for each name. Whether a plug-in processed audio is not part of
    // the outcome; the cases put that in aax_only_flags under the same name.
    auto aax = [](Conversion& s, std::initializer_list<const char*> names) {
        for (const char* name : names) s.plugin_outcomes.push_back(outcome("Vox", 1, name, OutcomeCode::aax_only));
    };
    const Case cases[] = {
        {"no stand-ins, none left", [](Conversion&, Options& o) { o.no_stand_ins = true; },
         {"\"Replace Avid plug-ins with REAPER's\" is off; no Avid plug-in in this\nsession had a REAPER stand-in\n"}, {}},
        {"no stand-ins, one left",
         [](Conversion& s, Options& o) {
             o.no_stand_ins = true;
             fx_tallies(s).avid_kept_named = 1;
             s.project.track_polarity["Gtr"] = 2;
         },
         {"\"Replace Avid plug-ins with REAPER's\" is off: 1 Avid plug-in is left as a named, switched-off slot instead of REAPER's "
          "own; one-sided Trim polarity is not carried"},
         {"had a REAPER stand-in"}},
        {"two stand-ins, one 1-pole filter",
         [](Conversion& s, Options&) {
             fx_tallies(s).stock.avid_substitutes = 2;
             fx_tallies(s).stock.first_order_filters = 1;
         },
         {"2 Avid plug-ins are written as REAPER's own equivalents (stand-ins; the EQ is exact in design",
          "1 EQ3 high-pass or low-pass filter set to 6 or 18 dB/oct uses REAPER's Simple 1-Pole"},
         {}},
        {"Kontakt, one instance as saved",
         [](Conversion& s, Options&) {
             s.plugins.kontakt_moved = 1;
             // The report shortens this name to Kontakt 7, leaving out the part in brackets.
             s.plugins.kontakt_build = "Kontakt 7 (Native Instruments)";
         },
         {"Kontakt: 1 instance is written for Kontakt 7, the Kontakt installed on this computer. Pro Tools saved it with Kontakt 6;"},
         {"untested"}},
        {"AAX only, one of two processing audio",
         [&](Conversion& s, Options&) {
             // Two outcomes with one flagged leave one that processed no audio, so the sentence
             // about the others appears. In the next case all are flagged and that sentence has to
             // go.
             aax(s, {"Pitch II", "Click II"});
             fx_tallies(s).aax_only_flags["Pitch II"] = 1;
         },
         {"        1 of these processed audio, so that part of the mix\n        is not carried. The others did not affect the sound.\n"},
         {"None of these processed audio"}},
        {"AAX only, all processing audio",
         [&](Conversion& s, Options&) {
             aax(s, {"Pitch II"});
             fx_tallies(s).aax_only_flags["Pitch II"] = 1;
         },
         {"        1 of these processed audio, so that part of the mix\n        is not carried.\n"},
         {"The others did not affect"}},
        {"AAX only, none processing audio", [&](Conversion& s, Options&) { aax(s, {"Click II"}); },
         {"        None of these processed audio: the mix is unaffected.\n"}, {"of these processed audio, so"}},
    };
    for (const Case& c : cases) {
        Report r;
        Options o;
        c.set(r.s, o);
        r.make(o);
        // Sentences are wrapped to the page: compare with every run of white space as one blank.
        const std::string text = squeezed(r.text);
        for (const std::string& line : c.shown) EXPECT_TRUE(has(text, squeezed(line))) << c.what << "\n" << r.text;
        // Squeezing matters here too: an unwanted phrase broken over two lines would not be found
        // in the raw text, and the check would pass wrongly.
        for (const std::string& line : c.absent) EXPECT_FALSE(has(text, squeezed(line))) << c.what << ": " << line;
    }
}

// The picture lines the console account prints are in the report too, each in the singular
// for one and the plural for more.
TEST(ReportFile, PictureSaysWhatBecameOfEachVideoTrackAndFile) {
    struct Case {
        const char* what;
        std::function<void(ProjectState&)> set;
        std::vector<std::string> shown, absent;
    };
    const Case cases[] = {
        {"none muted, Draft, one of each file",
         [](ProjectState& ps) {
             // Across the cases, video_format 3 gives Draft, 2 a reduced quality and 1 no remark.
             // The file counters are 1 here for the singular sentences and higher in the next case
             // for the plural.
             ps.video_tracks_none_muted = 2;
             ps.video_format = 3;
             ps.video_tracks_without_paths = 1;
             ps.video_files_found_by_path_tree = 1;
             ps.video_files_not_found = 1;
         },
         {"None of the 2 video tracks is muted: this build could not tell from the session which one Pro Tools plays.",
          "The video track was set to Draft, not Full Quality.",
          "1 video track holds a file that this build does not recognize as video, so no item was written. The file is still in the "
          "session folder;",
          "1 video file was found at the location the session gives, outside the session folder. Its item refers to that location.",
          "1 video file was not found beside the session, so its item carries only the file name, and REAPER shows the item OFFLINE "
          "until the file is located."},
         {}},
        {"a reduced quality, more of each file",
         [](ProjectState& ps) {
             ps.video_format = 2;
             ps.video_tracks_without_paths = 2;
             ps.video_files_found_by_path_tree = 2;
             ps.video_files_not_found = 3;
         },
         {"The video track was set to a reduced quality, not Full Quality.", "2 video tracks hold a file", "Each file is still",
          "2 video files were found at the locations the session gives", "Each item refers to that location.",
          "3 video files were not found beside the session, so each item carries only the file name, and REAPER shows each such "
          "item OFFLINE until its file is located."},
         {"None of the", "Draft"}},
        {"full quality", [](ProjectState& ps) { ps.video_format = 1; }, {"PICTURE AND WIDE TRACKS"}, {"not Full Quality", "OFFLINE"}},
    };
    for (const Case& c : cases) {
        Report r;
        Conversion& s = r.s;
        // Two strips in each case, so there is a picture section to look at even at full quality,
        // where its heading is expected without a warning.
        s.video_strip_count = 2;
        c.set(s.project);
        r.make();
        const std::string text = squeezed(r.text);
        for (const std::string& line : c.shown) EXPECT_TRUE(has(text, squeezed(line))) << c.what << "\n" << r.text;
        for (const std::string& line : c.absent) EXPECT_FALSE(has(text, squeezed(line))) << c.what << ": " << line;
    }
}
