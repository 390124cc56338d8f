/*
 * Tests the console account of a conversion and the small helpers that build its lines of text.
 * Each account test fills a Conversion by hand, with Options where they matter, and runs
 * print_console_account inside printed, which collects the output in a string to be searched for
 * lines that must or must not be there. No other conversion stage runs, so a field that a stage
 * would fill has its default unless the test sets it. The console must be put into the Conversion
 * again before every run, because the string behind it lives only as long as one call of printed.
 * Most tests are tables of cases, with a new Conversion for each row of an account table.
 */
#include "harlune/front/account.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "harlune/plugins/pluginrows.hpp"
#include "harlune/rpp/rpp_fxchain.hpp"

#include "harlune/testing/testsessions.hpp"

using namespace zud;

namespace {

// The console text of f, printed through the console it is given.
template <typename F>
std::string printed(F f) {
    // The console holds the address of this local string, so f has to finish printing before it
    // returns. A console kept from one call must not be printed through after it.
    std::string text;
    f(Console{&null_sink(), &text});
    return text;
}

// The names count from 1, so the last one shown also tells how many were shown: names(3) gives T1,
// T2, T3 and names(0) an empty list.
std::vector<std::string> names(std::size_t count) {
    std::vector<std::string> out;
    for (std::size_t k = 1; k <= count; ++k) out.push_back("T" + std::to_string(k));
    return out;
}

// A count of 0 leaves the line out entirely. For other counts the format is used as it stands, so
// 1 still reads "1 clips"; choosing a singular is the work of plural, not of count_line.
TEST(AccountLines, CountLinesOnlyWhenNotZero) {
    const struct {
        std::uint64_t count;
        const char* printed;
    } cases[] = {{0, ""}, {1, "  1 clips pitch-shifted\n"}, {12, "  12 clips pitch-shifted\n"}};
    for (const auto& c : cases) EXPECT_EQ(printed([&](const Console& console) { count_line(console, "  %d clips pitch-shifted\n", c.count); }), c.printed);
}

// Zero takes the plural. The 11 catches a choice made by the last digit instead of by the whole
// number.
TEST(AccountLines, TheSingularAtExactlyOne) {
    const struct {
        std::uint64_t count;
        const char* word;
    } cases[] = {{0, "tracks"}, {1, "track"}, {2, "tracks"}, {11, "tracks"}};
    // EXPECT_STREQ compares the characters; comparing the two char pointers would depend on where
    // the literals are stored.
    for (const auto& c : cases) EXPECT_STREQ(plural(c.count, "track", "tracks"), c.word) << c.count;
}

TEST(AccountLines, NameListsAndTheirCaps) {
    // An empty list still ends its line, so a label printed in front of it is not run together
    // with the next line.
    EXPECT_EQ(inline_names({}), "\n");
    EXPECT_EQ(inline_names({"Kick", "Snare"}), " Kick, Snare\n");
    // The counts come out in name order, Comp before EQ, whatever order they were given in.
    EXPECT_EQ(inline_counts({{"EQ", 2}, {"Comp", 1}}), " Comp (1), EQ (2)\n");
    // A cap of 0 means no cap: 20 names with most = 0 are all shown. At exactly the cap (12 of 12)
    // no dots follow; one more name (13 of 12) brings the dots in place of T13.
    const struct {
        std::size_t count, most;
        const char* tail;  // what follows the last name shown
        std::size_t shown;
    } quoted[] = {{12, 12, "\"T12\"", 12}, {13, 12, "\"T12\", ...", 12}, {20, 0, "\"T20\"", 20}, {1, 12, "\"T1\"", 1}};
    for (const auto& c : quoted) {
        const std::string text = quoted_names(names(c.count), c.most);
        EXPECT_TRUE(text.ends_with(c.tail)) << text;
        // Each name shown brings two quote marks and the dots bring none, so 12 names shown must
        // give 24 marks even when 13 were passed in.
        EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '"')), 2 * c.shown) << text;
        EXPECT_TRUE(text.starts_with(" \"T1\"")) << text;
    }
    // The closing "... and N more" is a line on top of the cap. Thus 30 names with a cap of 12
    // take 13 lines and leave 30 - 12 = 18 unnamed, and 7 names with a cap of 6 take 7 lines, as
    // many as without a cap.
    const struct {
        std::size_t count, most;
        std::size_t lines;
        const char* last;
    } capped[] = {{6, 6, 6, "      T6\n"},
                  {7, 6, 7, "      ... and 1 more\n"},
                  {8, 8, 8, "      T8\n"},
                  {9, 8, 9, "      ... and 1 more\n"},
                  {13, 12, 13, "      ... and 1 more\n"},
                  {30, 12, 13, "      ... and 18 more\n"},
                  {0, 12, 0, ""}};
    for (const auto& c : capped) {
        const std::string text = capped_lines(names(c.count), c.most);
        // This count is what tests the empty list, since every text ends with the empty string
        // that the last row expects.
        EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), c.lines) << c.count;
        EXPECT_TRUE(text.ends_with(c.last)) << text;
    }
}

TEST(AccountLines, PluginOutcomesByWhatBecameOfThem) {
    // The family is the same for every outcome here, and it is what the summary turns into "its
    // VST3 build" for the ones that are not installed.
    auto outcome = [](const char* name, OutcomeCode code, bool missing = false) {
        PluginOutcome o;
        o.name = name;
        o.code = code;
        o.missing = missing ? 1 : 0;
        o.family = "vst3";
        return o;
    };
    const PluginSummary p = summarize_plugins({outcome("Pro-Q 3", OutcomeCode::settings), outcome("Pro-Q 3", OutcomeCode::settings, true),
                                               outcome("Air", OutcomeCode::aax_only), outcome("Odd", OutcomeCode::not_recognized),
                                               outcome("Plain", OutcomeCode::defaults), outcome("Off", OutcomeCode::skipped_bypassed),
                                               outcome("Blob", OutcomeCode::left_out_unreadable),
                                               outcome("Gone", OutcomeCode::not_installed_left_out, true)});
    // The total takes in every outcome passed, also those that were left out of the project.
    EXPECT_EQ(p.total, 8u);
    // Just the two outcomes with the settings code count as written. Plain, which arrives at its
    // defaults, is counted under offline instead.
    EXPECT_EQ(p.written, 2u);
    // Instances are grouped by name alone, so the installed and the missing Pro-Q 3 add up to 2. A
    // name that landed in the wrong group makes at() throw, which fails the test.
    EXPECT_EQ(p.instances.at("Pro-Q 3"), 2u);
    EXPECT_EQ(p.aax_only.at("Air"), 1u);
    EXPECT_EQ(p.unrecognized.at("Odd"), 1u);
    EXPECT_EQ(p.offline.at("Plain"), 1u);
    EXPECT_EQ(p.stateless.at("Blob"), 1u);
    EXPECT_EQ(p.bypassed_left_out, 1u);
    // Not installed: written when kept, listed apart when left out, never both.
    EXPECT_EQ(p.not_installed_written, (std::map<std::string, std::string>{{"Pro-Q 3", "its VST3 build"}}));
    // The code decides between the two lists: Gone and the second Pro-Q 3 are both marked missing,
    // but Gone has the code for a plug-in left out.
    EXPECT_EQ(p.not_installed_left_out, (std::map<std::string, std::string>{{"Gone", "its VST3 build"}}));
}

// Declared anew in each test or table row, so that fields set for one case do not carry over into
// the next.
struct Fresh {
    Conversion s;
};

TEST(Account, HeadAndCountsOfACheck) {
    Fresh fresh;
    Conversion& s = fresh.s;
    s.session_rate_hz = 44100;
    s.session_tempo = 96;
    s.out_tracks.resize(3);
    // This number is printed as the clip count, and the size of out_tracks as the track count,
    // which gives "3 tracks, 1 clips" below.
    s.project.audio_item_serial = 1;
    s.clips_pitch_shifted = 0;
    // One name more than the twelve that the NO OUTPUT list shows, so the list must end in T12 and
    // dots while the count still says 13.
    s.project.no_output_tracks = names(13);
    Options o;
    o.check = true;
    // Starts as true so that the false expected below can come only from the call.
    bool report = true;
    const std::string text = printed([&](const Console& console) { s.console = console; report = print_console_account(s, o, false); });
    EXPECT_FALSE(report);  // no result record, no --report, no progress
    EXPECT_TRUE(text.starts_with("\n  Read:  Pro Tools (this session does not record which version saved it), 44100 Hz, 96 BPM\n"
                                 "  Not written (--check).\n\n  3 tracks, 1 clips, 0 MIDI notes\n"))
        << text;
    EXPECT_NE(text.find("  0 fade-ins, 0 fade-outs, 0 crossfades\n"), std::string::npos);  // always printed
    // A pitch-shift count of 0 drops its line, unlike the fades above, which are printed with
    // their zeros.
    EXPECT_EQ(text.find("pitch-shifted"), std::string::npos);
    EXPECT_NE(text.find("  13 track(s) have NO OUTPUT"), std::string::npos);
    EXPECT_NE(text.find("\"T12\", ...\n"), std::string::npos);
}

// The session head's depths: said in words when they were not read, never as a number.
TEST(Account, HeadDepthsReadOrNot) {
    // A depth of -1 stands for one that was not read. Each row also names text that must be
    // absent, so that a -1 formatted as an ordinary number, such as "-1-bit", fails.
    const struct {
        const char* what;
        int bit_depth, pan_law_code;
        bool aiff;
        std::vector<std::string> present, absent;
    } cases[] = {
        {"nothing read, AIFF", -1, -1, true,
         {"  Bit depth: not read -- ", "  Pan law: the session's Pan Depth setting could not be read.\n"}, {"-1-bit", "enum -1"}},
        {"nothing read, WAV", -1, -1, false, {"  Bit depth: not read -- "}, {"-1-bit"}},
        {"16-bit AIFF at -3 dB", 16, 2, true, {"  Bit depth: 16-bit AIFF session;"}, {"not read", "Pan law"}},
        {"24-bit at -6 dB", 24, 4, false, {"  Pan law: -6.0 dB, read from"}, {"Bit depth", "could not be read"}},
        {"an unknown Pan Depth", 24, 9, false, {"  *** Pan Depth enum 9 is not one this build knows.\n"}, {"could not be read"}},
    };
    for (const auto& c : cases) {
        Fresh fresh;
        Conversion& s = fresh.s;
        s.bit_depth = c.bit_depth;
        s.pan_law_code = c.pan_law_code;
        // Codes 1 to 4 count as known. The flag is false for both -1 and 9, yet the two need
        // different lines: -1 could not be read, while 9 was read but has no known meaning. The
        // flag alone therefore cannot choose the wording; the code is needed too.
        s.pan_law_known = c.pan_law_code >= 1 && c.pan_law_code <= 4;
        s.project.session_is_aiff = c.aiff;
        Options o;
        const std::string text = printed([&](const Console& console) { s.console = console; print_console_account(s, o, false); });
        for (const auto& p : c.present) EXPECT_NE(text.find(p), std::string::npos) << c.what << ": " << p;
        for (const auto& a : c.absent) EXPECT_EQ(text.find(a), std::string::npos) << c.what << ": " << a;
    }
}

TEST(Account, AReportIsMadeForTheCallerTheOptionOrTheApplication) {
    Fresh fresh;
    Conversion& s = fresh.s;
    Options o;
    // Records each progress call as "step/total label", so that the number of calls and their
    // order can be compared as well as their text.
    struct Steps : duzeza::Progress {
        std::vector<std::string> seen;
        bool report(int step, int total, const char* label) override {
            seen.push_back(std::to_string(step) + "/" + std::to_string(total) + " " + label);
            return true;
        }
    } steps;
    // The three reasons are tried one at a time, with the others switched off, so each is shown to
    // be enough by itself: the last argument, then the report option, then a progress receiver.
    printed([&](const Console& console) {
        s.console = console;
        EXPECT_TRUE(print_console_account(s, o, true));
        o.report = true;
        EXPECT_TRUE(print_console_account(s, o, false));
        o.report = false;
        s.progress = &steps;
        EXPECT_TRUE(print_console_account(s, o, false));
        // steps is declared after fresh and so is destroyed before it. Clearing the pointer keeps
        // the Conversion from holding the address of an object that is gone.
        s.progress = nullptr;
    });
    // The exact list also shows that the account reports two steps in the one run that had a
    // receiver, media before report.
    EXPECT_EQ(steps.seen, (std::vector<std::string>{"4/6 media", "5/6 report"}));
}

TEST(Account, MelodyneCarriedOrNot) {
    Fresh fresh;
    Conversion& s = fresh.s;
    AraItem doc;
    doc.plugin = "Melodyne";
    // The lists go together by position: clip Vox_01 points to document 0, which was read, and
    // Vox_02 to document 1, which was not. With one item carried, one clip is counted as carried
    // and Vox_02 stays in the list of the others.
    s.ara_documents = {doc, doc};
    s.ara_document_read = {true, false};
    s.ara_item_by_clip = {{"Vox_01", 0}, {"Vox_02", 1}};
    s.project.melodyne_items = {{0, "{A}", "Vox.wav"}};
    Options o;
    std::string text = printed([&](const Console& console) { s.console = console; print_console_account(s, o, false); });
    EXPECT_NE(text.find("  1 clip(s) carry their Melodyne (ARA) edits into REAPER"), std::string::npos);
    // The carried clip leaves the list of clips whose edits are not carried.
    EXPECT_NE(text.find("  1 clip(s) have Melodyne (ARA) attached."), std::string::npos) << text;
    EXPECT_NE(text.find("      Vox_02\n"), std::string::npos);
    EXPECT_EQ(text.find("      Vox_01\n"), std::string::npos);

    // Both clips are put back, so the second run starts from two attached clips whatever the first
    // run did to this map.
    s.ara_item_by_clip = {{"Vox_01", 0}, {"Vox_02", 1}};
    // A merge error overrides the carried item, which is still in melodyne_items: nothing is
    // announced as carried and both clips count as left behind, 2 instead of 1.
    s.project.ara_merge_error = "schema conflict: MUNote";
    text = printed([&](const Console& console) { s.console = console; print_console_account(s, o, false); });
    EXPECT_NE(text.find("  The Melodyne (ARA) data could not be merged (schema conflict: MUNote): those clips arrive\n"), std::string::npos);
    EXPECT_EQ(text.find("carry their Melodyne"), std::string::npos);
    EXPECT_NE(text.find("  2 clip(s) have Melodyne (ARA) attached."), std::string::npos);
}

// The meter block: "Meter", the count at 20, then 36 bytes per event (bar, numerator,
// denominator at 8, 12 and 16).
Bytes meter_block(const std::vector<std::array<int, 3>>& events) {
    // The name and six zero bytes put the count 11 bytes into the body, and the events follow it
    // directly. The count must match the number of events appended below.
    Bytes body = "Meter" + Bytes(6, '\0') + testsessions::le32b(static_cast<std::uint32_t>(events.size()));
    for (const auto& [bar, num, den] : events) {
        Bytes e(36, '\0');
        // The fields overwrite zeros in place, so the record keeps its 36 bytes and the next event
        // begins where a reader expects it. Inserting instead would shift every later event.
        e.replace(8, 4, testsessions::le32b(static_cast<std::uint32_t>(bar)));
        e.replace(12, 4, testsessions::le32b(static_cast<std::uint32_t>(num)));
        e.replace(16, 4, testsessions::le32b(static_cast<std::uint32_t>(den)));
        body += e;
    }
    return testsessions::blk(0x2029, body + Bytes(8, '\0'));
}

TEST(Account, MeterChangesAndRepeats) {
    std::vector<std::array<int, 3>> nine{{1, 4, 4}};
    // The meters alternate so that every event is a real change: after 4/4 at bar 1 come 3/4 at
    // bar 2, 4/4 at bar 3 and so on, up to 4/4 at bar 9 and 3/4 at bar 10. The vector holds ten
    // events, but the first is the opening meter and not a change.
    for (int k = 0; k < 9; ++k) nine.push_back({2 + k, k % 2 ? 4 : 3, 4});
    // Dropping bar 10 leaves eight changes, which is just what the list shows without a cap line.
    // With all nine, bar 10 gives way to "... and 1 more".
    std::vector<std::array<int, 3>> eight(nine.begin(), nine.end() - 1);
    // An event counts as a change only if it differs from the meter in force. In the last row
    // three events all say 6/8: the first opens the session, and bars 5 and 9 are reported as 2
    // repeats, with no word of a change.
    const struct {
        const char* name;
        Bytes bytes;
        std::vector<std::string> present, absent;
    } cases[] = {
        {"no meter map", "", {"  no meter map in this session: 4/4 throughout\n"}, {"meter change", "repeat the meter"}},
        {"nine changes", meter_block(nine), {"  NOTE: this session has 9 meter change(s) after the first,\n", "      4/4 at bar 9\n      ... and 1 more\n"},
         {"at bar 10\n"}},
        {"eight changes", meter_block(eight), {"  NOTE: this session has 8 meter change(s) after the first,\n", "      4/4 at bar 9\n"}, {"more\n"}},
        {"repeats", meter_block({{1, 6, 8}, {5, 6, 8}, {9, 6, 8}}),
         {"  meter 6/8, read from the session\n", "  2 meter event(s) repeat the meter already in force -- no bar line\n"
                                                  "      moves, so there is nothing to carry: 6/8 at bar 5, 6/8 at bar 9\n"},
         {"meter change"}},
    };
    for (const auto& c : cases) {
        Fresh fresh;
        Conversion& s = fresh.s;
        s.session_bytes = c.bytes;
        // The opening meter is held in the project apart from the block, and nothing here reads it
        // from the bytes, so it is set by hand to agree with the 6/8 at bar 1.
        if (c.name == std::string("repeats")) s.project.meter_num = 6, s.project.meter_den = 8;
        Options o;
        const std::string text = printed([&](const Console& console) { s.console = console; print_console_account(s, o, false); });
        for (const std::string& p : c.present) EXPECT_NE(text.find(p), std::string::npos) << c.name << "\n" << text;
        for (const std::string& a : c.absent) EXPECT_EQ(text.find(a), std::string::npos) << c.name << ": " << a;
        s.session_bytes = {};
    }
}

}  // namespace

// The lines the stand-ins, the Trim slots, Kontakt and the AAX-only split print from the
// tallies the effect-chain writer keeps.
TEST(Account, StandInsTrimSlotsKontaktAndAaxOnly) {
    struct Case {
        const char* what;
        // Fills a new Conversion and its Options with what the row is about; everything else keeps
        // its defaults.
        std::function<void(Conversion&, Options&)> set;
        std::vector<std::string> shown, absent;
    };
    const Case cases[] = {
        {"no stand-ins, none left", [](Conversion&, Options& o) { o.no_stand_ins = true; },
         {"  --no-stand-ins: on; no Avid plug-in in this session had a REAPER stand-in.\n"}, {"left in their slot"}},
        {"no stand-ins, two left and a one-sided flip",
         [](Conversion& s, Options& o) {
             o.no_stand_ins = true;
             fx_tallies(s).avid_kept_named = 2;
             s.project.track_polarity["Gtr"] = 1;
         },
         {"  --no-stand-ins: 2 Avid plug-in(s) left in their slot under their Pro\n",
          "      1 track(s) where a Trim flips one side only play both sides\n"},
         {"had a REAPER stand-in"}},
        {"stand-ins with EQ3 fits and notes",
         [](Conversion& s, Options&) {
             // A reference into the tallies that belong to s. A copy would be filled here and
             // never reach the account.
             StockTallies& t = fx_tallies(s).stock;
             t.avid_substitutes = 3;
             // The counts add up to the 3 of avid_substitutes, and the names are printed in
             // alphabetical order, not in the order given here.
             t.avid_substitute_names = {{"EQ3 7-Band", 2}, {"Dyn3 Compressor/Limiter", 1}};
             t.eq3_fitted_bands = 5;
             t.eq3_extra_bands = 1;
             // Printed with two decimals, so 0.031 reads as 0.03 dB.
             t.eq3_worst_fit_db = 0.031;
             t.first_order_filters = 1;
             t.substitute_notes = {{"Dyn3 gate hysteresis", 1}};
         },
         {"  3 Avid plug-in(s) arrive as REAPER's own equivalents, in the same\n      slot with the same settings (Dyn3 "
          "Compressor/Limiter 1, EQ3 7-Band 2). No VST of these exists;\n",
          "      EQ3: 5 band(s) fitted onto ReaEQ to follow Pro Tools' own curve to\n      20 kHz (1 extra ReaEQ band(s) for the top "
          "octave); the worst is\n      0.03 dB from it.\n",
          "      EQ3: 1 high-pass or low-pass filter(s) set to 6 or 18 dB/oct use\n",
          "  Avid stand-ins approximated or left out:\n      Dyn3 gate hysteresis (1 plug-in(s))\n"},
         {"  --no-stand-ins:"}},
        {"Trim slots and flips",
         [](Conversion& s, Options&) {
             s.trims_active = 4;
             FxChainTallies& t = fx_tallies(s);
             t.trim_volume_slots = 3;
             t.trim_wide_tracks = 1;
             // The line on flips adds the two kinds, 1 on both channels and 1 on one channel, to
             // give 2; the line after it says how many of those flip one channel only. A flip that
             // was bypassed or inactive, trim_polarity_off, stays out of that sum and has a
             // paragraph of its own.
             t.trim_polarity_both = 1;
             t.trim_polarity_one = 1;
             t.trim_polarity_off = 1;
             s.project.track_polarity_slots = 1;
         },
         {"      3 of them sit in their slot as REAPER's Volume Adjustment with\n",
          "      1 Trim(s) on a track wider than stereo keep the Pro Tools-only\n",
          "      2 Trim polarity flip(s) sit in the Trim's own slot as REAPER's\n",
          "      1 of those flip ONE channel only (an unlinked multi-mono Trim),\n",
          "  1 track(s) have Avid Trim polarity on ONE channel only (an unlinked\n",
          "  1 Avid Trim(s) had polarity switched on but were BYPASSED or\n      INACTIVE, so Pro Tools did not invert anything and "
          "neither does\n      this project. The flip sits in the Trim's slot, switched off\n      with the Trim.\n"},
         {"Avid plug-in(s) arrive"}},
        {"Kontakt converted",
         [](Conversion& s, Options&) {
             s.plugins.kontakt_moved = 2;
             // The printed name stops before the first bracket, so the maker and the number of
             // outputs do not appear in the line.
             s.plugins.kontakt_build = "Kontakt 8 (Native Instruments) (64 out)";
             // This flag selects the wording that calls the result untested. Without it, as in the
             // next row, the account says that the settings play unchanged.
             s.plugins.kontakt_predicted = true;
         },
         {"  Kontakt: 2 instance(s) written for Kontakt 8, the Kontakt installed here.\n      Pro Tools saved them with Kontakt 6, and "
          "they are written the way\n      Kontakt 7 takes them. Kontakt 8 itself is untested"},
         {"plays those settings"}},
        {"Kontakt as saved",
         [](Conversion& s, Options&) {
             s.plugins.kontakt_moved = 1;
             s.plugins.kontakt_build = "Kontakt 7 (Native Instruments)";
         },
         {"  Kontakt: 1 instance(s) written for Kontakt 7, the Kontakt installed here.\n      Pro Tools saved them with Kontakt 6; "
          "Kontakt 7 plays those settings\n      unchanged.\n"},
         {"untested"}},
        {"AAX only, some processing audio",
         [](Conversion& s, Options&) {
             PluginOutcome r;
             r.code = OutcomeCode::aax_only;
             r.name = "Pitch II";
             // The outcomes are copied into the list, so r can be renamed and pushed again without
             // changing the two already there.
             s.plugin_outcomes = {r, r};
             r.name = "Click II";
             s.plugin_outcomes.push_back(r);
             // The flag goes by name and its value is not the count: set to 1 here, it marks both
             // Pitch II outcomes, hence "2 of these". Click II has no entry and falls under the
             // rest.
             fx_tallies(s).aax_only_flags["Pitch II"] = 1;
         },
         {"    3 cannot transfer - AAX only, no VST/VST3 version exists:\n",
          "      2 of these processed audio, so that much of the mix is\n      not carried. The rest did not touch the sound.\n"},
         {"None of these processed audio"}},
        {"AAX only, none processing audio",
         [](Conversion& s, Options&) {
             PluginOutcome r;
             r.code = OutcomeCode::aax_only;
             r.name = "Click II";
             // No flag is set for this name, so the account takes the other branch and says that
             // the mix is unaffected.
             s.plugin_outcomes = {r};
         },
         {"      None of these processed audio: the mix is unaffected.\n"}, {"of these processed audio, so"}},
        {"Trim inversions left without a phase switch",
         [](Conversion& s, Options&) {
             // Vox: one inverting Trim and no stand-in; Gtr: its one carried in its slot; Bass:
             // two, which cancel; Keys: flipped by the track's phase switch.
             s.trim_invert_mono = {{"Vox", 1}, {"Gtr", 1}, {"Bass", 2}, {"Keys", 1}};
             // What matters is whether an odd number of inversions remains once those carried in
             // slots are taken off: Vox 1 - 0 = 1 is odd, Gtr 1 - 1 = 0 and Bass 2 - 0 = 2 are
             // even. Keys is odd as well but has its phase switch, so one strip is reported.
             fx_tallies(s).trim_standins = {{"Gtr", 1}};
             s.project.phase_switch_tracks = {"Keys"};
         },
         {"  1 strip(s) inverted by Avid Trim have no phase switch in REAPER\n      (the master is the usual one), so that inversion "
          "is NOT carried.\n      Insert a polarity flip there by hand.\n"},
         {}},
        {"AAX-only slots kept, named from the session's type list",
         [](Conversion& s, Options&) {
             PluginOutcome r;
             r.code = OutcomeCode::aax_only;
             r.name = "DigiPtch";
             s.plugin_outcomes = {r, r};
             // The session's type list gives the name to print in place of the saved one, which
             // must then not appear in the list.
             s.plugin_types["DigiPtch"] = "Pitch II";
             fx_tallies(s).aax_slots_total = 2;
         },
         {"      Pitch II                 x2\n", "      2 empty slot(s) were left in place, named and BYPASSED, so\n"},
         {"      DigiPtch"}},
        {"AAX-only slots all left out",
         [](Conversion& s, Options&) {
             PluginOutcome r;
             r.code = OutcomeCode::aax_only;
             r.name = "DigiPtch";
             s.plugin_outcomes = {r};
             // The slots said to be left in place are the total less the dropped ones. Here that
             // is 1 - 1 = 0, so the sentence disappears; in the row above it was 2 - 0 = 2.
             fx_tallies(s).aax_slots_total = fx_tallies(s).aax_slots_dropped = 1;
         },
         {"      DigiPtch                 x1\n"},
         {"empty slot(s) were left in place"}},
        {"Unrecognised plug-ins by key, with the session's name when it has one",
         [](Conversion& s, Options&) {
             PluginOutcome r;
             r.code = OutcomeCode::not_recognized;
             // The trailing space is part of the key. The outcome, the tally and the type list
             // have to spell it alike for the entries to meet; in print it vanishes into the
             // padding of the column.
             r.name = "MakrOne ";
             s.plugin_outcomes = {r};
             r.name = "MakrTwo ";
             s.plugin_outcomes.push_back(r);
             fx_tallies(s).unrecognized_plugins = {{"MakrOne ", 1}, {"MakrTwo ", 1}};
             // Here the session's name is added after the count and the key stays in front, unlike
             // the AAX-only list, where it replaces the saved name. MakrOne has no entry and ends
             // at its count.
             s.plugin_types["MakrTwo "] = "Two Comp";
             s.project.unknown_slots = 2;
         },
         {"    2 not recognized:\n      MakrOne                  x1\n      MakrTwo                  x1   Two Comp\n",
          "      2 of them were left in place as named, BYPASSED slots, so the\n      chain order survives: drop a replacement on the "
          "slot, or delete\n      the slot.\n"},
         {}},
        {"Offline plug-ins named from a .vst3 entry",
         [](Conversion& s, Options&) {
             PluginOutcome r;
             r.code = OutcomeCode::defaults;
             r.name = "Pro-Q 3";
             s.plugin_outcomes = {r, r};
             // The number in the bracketed note counts these names, not instances: two outcomes
             // share one name, so the note says 1 beneath a line that says x2.
             fx_tallies(s).vst3_entry_names = {"Pro-Q 3"};
         },
         {"      Pro-Q 3                  x2\n      (1 of these were named from a .vst3 entry, whose class\n       id the cache does not "
          "store - they may not resolve)\n"},
         {}},
    };
    for (const Case& c : cases) {
        Fresh fresh;
        Options o;
        c.set(fresh.s, o);
        const std::string text = printed([&](const Console& console) { fresh.s.console = console; print_console_account(fresh.s, o, false); });
        // Searching for pieces instead of comparing the whole text lets a row ignore the other
        // lines that an account prints. A failure shows the full text.
        for (const std::string& line : c.shown) EXPECT_NE(text.find(line), std::string::npos) << c.what << "\n" << text;
        for (const std::string& line : c.absent) EXPECT_EQ(text.find(line), std::string::npos) << c.what << ": " << line;
    }
}

// Each tally a stage keeps has its line, and a tally of 0 prints none of it.
TEST(Account, EveryTallyHasItsLine) {
    struct Case {
        const char* what;
        std::function<void(Conversion&, Options&)> set;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"track list from the strip rows",
         [](Conversion& s, Options&) {
             s.tables.name_scan_count = 3;
             // The size of this table is the "of 4" in the line, against the 3 that the name scan
             // found.
             s.tables.track_table = names(4);
         },
         {"  track list taken from the strip rows (name scan found 3 of 4)\n"}},
        {"a track left without the playlist of another track",
         [](Conversion& s, Options&) { s.playlists_of_other_tracks = {{"Lead Vox", "Bass"}}; },
         {"  WARNING: the strips and the playlists disagree: track 'Lead Vox' has no playlist of its name, and the one\n"
          "      of its clip count belongs to track 'Bass'; its clips are kept on 'Lead Vox'\n"}},
        {"a send into both legs of a split bus",
         [](Conversion& s, Options&) { s.project.split_leg_sends = 1; },
         {"  1 send(s) target a stereo bus whose two legs are taken by DIFFERENT\n      aux tracks. Pro Tools feeds both, one leg "
          "each, and so does this\n      project: each of those aux tracks receives its own leg of the send.\n"}},
        {"plug-ins bypassed, inactive and offline",
         [](Conversion& s, Options&) {
             // The three tallies have different values, so a line that took its number from the
             // wrong one would fail.
             FxChainTallies& t = fx_tallies(s);
             t.bypassed_fx_written = 2;
             t.inactive_fx_written = 1;
             t.offline_fx_written = 3;
         },
         {"  2 plug-in(s) carried across bypassed\n", "  1 plug-in(s) were INACTIVE in Pro Tools, written offline\n",
          "  3 of them written OFFLINE - no DSP, no RAM, one click to restore\n"}},
        {"MIDI triggering switched off",
         [](Conversion& s, Options&) {
             s.plugins.midi_trigger_switched = 1;
             s.plugins.midi_trigger_list = {"Keys / FabFilter Pro-C 2"};
         },
         {"  1 plug-in(s) on MIDI tracks had MIDI triggering switched off:\n      Keys / FabFilter Pro-C 2\n      Pro Tools leaves "
          "this on"}},
        {"keyed off another source",
         [](Conversion& s, Options&) {
             s.project.sidechain_other_source = 3;
             // Sorted by name when printed, Gate before Pro-C 2; the two counts make up the 3
             // stated at the head of the line.
             s.project.sidechain_other_source_plugins = {{"Pro-C 2", 2}, {"Gate", 1}};
         },
         {"  3 sidechained plug-in(s) key off a different source than the key\n", "instead of their own: Gate (1), Pro-C 2 (2)\n"}},
        {"plug-in automation",
         [](Conversion& s, Options&) {
             FxChainTallies& t = fx_tallies(s);
             t.lane_points_written = 12;
             t.lanes_by_own_id = 2;
             t.lanes_by_name = 1;
             // Each of these maps goes from a plug-in to its number of lanes, and the line counts
             // lanes, not plug-ins: a single entry of 2 is announced as 2 lanes and shown again as
             // (2) after the name.
             t.assign_lanes = {{"VST3: Zed (Zmaker)", 2}};
             t.default_plugin_lanes = {{"VST3: Plain (Maker)", 1}};
             t.substitute_lanes_dropped = {{"Dyn3 Compressor/Limiter", 3}};
             t.bypass_lanes_dropped = 1;
         },
         {"  12 plug-in parameter automation points\n", "      2 automated control(s) placed by the parameter number the\n",
          "      1 automated control(s) placed by matching their name in the\n",
          "  2 automation lane(s) written SWITCHED OFF, titled \"ASSIGN\": which\n", "value the session saved: VST3: Zed (Zmaker) (2)\n",
          "  1 automation lane(s) NOT carried on plug-ins that arrive at their\n", "moving them): VST3: Plain (Maker) (1)\n",
          "  3 automation lane(s) NOT carried on Avid plug-ins written as REAPER's\n", "saved: Dyn3 Compressor/Limiter (3)\n",
          "  1 plug-in bypass automation lane(s) NOT carried -- the plug-in stays\n"}},
        {"clip colours",
         [](Conversion& s, Options&) {
             ProjectState& ps = s.project;
             ps.clip_colors_unmapped = 2;
             // Listed in ascending order, "7 30", although given the other way round.
             ps.unmapped_clip_color_indexes = {30, 7};
             // The 4 written and the 2 unmapped make 6 converted clips, and 8 placements - 6 gives
             // the 2 further ones in the note. The derived and fallback counts are not added: they
             // would bring the sum to 8 and leave nothing to note.
             ps.clip_colors_written = 4;
             ps.clip_color_indexes_used = {1, 2};
             ps.clip_colors_derived = 1;
             ps.clip_colors_fallback = 1;
             s.colored_placements = 8;  // two more than the clips converted, coloured or not
         },
         {"  2 clip(s) carry a Pro Tools auto-assigned color (palette index 7 30)\n      whose clip shade",
          "      1 of them carry a hand-picked palette color from the lower rows,\n", "      WARNING: 1 clip(s) carry a palette index off the known\n",
          "      NOTE: 2 further colored placement(s) in the session matched\n"}},
        {"the Dark theme by default",
         [](Conversion& s, Options&) {
             s.project.theme_measured_colors = 2;
             s.project.dark_colors_derived = 3;
         },
         {"  Clip colors follow Pro Tools' Dark theme (2 measured, 3 derived),\n      the default for sessions from Pro Tools 2020.11 on."}},
        {"the Dark theme chosen for an older session",
         [](Conversion& s, Options& o) {
             // The value 2 asks for the Dark theme and 1, in the next row, for the Classic one. An
             // explicit choice changes the wording to "as chosen".
             o.pt_theme = 2;
             s.project.dark_colors_derived = 1;
             // Adds the sentence that the session is older than the theme. No measured colours are
             // set in this row, so the line says 0 measured.
             s.project.saved_by_2020_11_or_later = false;
         },
         {"  Clip colors follow Pro Tools' Dark theme, as chosen (0 measured,\n      1 derived). This session predates the Dark theme "
          "(2020.11).\n"}},
        {"the Classic theme chosen",
         [](Conversion& s, Options& o) {
             o.pt_theme = 1;
             // The option alone does not set the project's colour flag here, because only the
             // account runs, so the row makes the two agree by hand.
             s.project.dark_theme_colors = false;
         },
         {"  Clip colors follow Pro Tools' Classic theme, as chosen.\n"}},
        {"clip gain entries of a point count of their own",
         [](Conversion& s, Options&) { s.clip_gain_count_mismatch = 2; },
         {"  WARNING: 2 clip gain entr(ies) state a point count that disagrees\n"}},
        {"MIDI Real-Time Properties",
         [](Conversion& s, Options&) {
             s.project.midi_properties_applied = 2;
             // This counts notes, whereas the tallies before and after it count tracks, so it may
             // be larger than either.
             s.project.midi_transpose_clamped = 3;
             s.project.midi_properties_not_carried = 1;
         },
         {"  MIDI Real-Time Properties APPLIED to the notes on 2 track(s): transpose,\n",
          "      3 note(s) transposed past the MIDI range are written MUTED, not lost.\n",
          "  1 track(s) carry Real-Time quantize or duration, which are NOT applied:\n"}},
        {"folders moved out of a Routing folder",
         [](Conversion& s, Options&) {
             ProjectState& ps = s.project;
             ps.routing_folders = 1;
             // These strings already include the folder that each track left. The account joins
             // them with commas and ends the list with a full stop; the moved folders, the moved
             // members and the ones that could not be moved each get their own list.
             ps.basic_in_routing = {"Drums out of Band"};
             ps.routing_members_main_out = {"Vox out of Band", "Gtr out of Band"};
             ps.routing_members_stuck = {"Keys (in Band)"};
         },
         {"instead of sitting inside it: Drums out of Band.\n", "instead of sitting inside it: Vox out of Band, Gtr out of Band.\n",
          "      Move them out by hand: Keys (in Band).\n"}},
        {"groups of an unknown type",
         [](Conversion& s, Options&) { s.unknown_type_groups = {"Odd"}; },
         {"  WARNING: 1 group(s) have a type this decoder has not seen and\n      were NOT linked:\n        \"Odd\"\n"}},
        {"a Click II kept whole",
         [](Conversion& s, Options&) { s.click_tracks_kept = {"Click"}; },
         {"  \"Click\" holds a Click II but also something else (inserts, sends, clips or\n"}},
    };
    for (const Case& c : cases) {
        Fresh fresh;
        Options o;
        // The quiet text is taken from the same Conversion before the row fills it, so the order
        // of these steps matters. The second run then prints from an object that has already been
        // through the account once.
        const std::string quiet = printed([&](const Console& console) { fresh.s.console = console; print_console_account(fresh.s, o, false); });
        c.set(fresh.s, o);
        const std::string text = printed([&](const Console& console) { fresh.s.console = console; print_console_account(fresh.s, o, false); });
        for (const std::string& line : c.shown) {
            EXPECT_NE(text.find(line), std::string::npos) << c.what << "\n" << text;
            // A line already present in the quiet text would prove nothing about the tally, so
            // each one must be missing there and appear only after set has run.
            EXPECT_EQ(quiet.find(line), std::string::npos) << c.what << ": " << line;
        }
    }
}
