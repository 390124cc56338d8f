/*
 * Checks the track line helpers by comparing their exact output text and the state they leave in
 * the Conversion. Tests that need conversion state build their own and fill in only the maps and
 * options they use. Several steps depend on earlier ones in the same test: a second call must find
 * the first one's record, and write_fx_chain picks up the polarity mark that track_iphase stored.
 */
#include "harlune/rpp/rpp_lines.hpp"

#include <gtest/gtest.h>

#include "harlune/rpp/rpp_envelope.hpp"
#include "harlune/stages/conversion.hpp"
#include "harlune/session/views.hpp"

using namespace zud;

namespace {
// Gives each test that declares one a new Conversion, so written-track sets and counters cannot
// carry over between tests.
struct Fresh {
    Conversion s;
};
}  // namespace

TEST(RppLines, GroupFlagsRow) {
    struct Case {
        std::array<std::uint32_t, 6> masks;
        std::string line;
    };
    // The cases cover no output at all, the shortest row, a lone mask in the last column that
    // forces 21 zeros before it, and masks whose column order differs from their index order.
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0}, ""},
        {{1, 0, 0, 0, 0, 0}, "    GROUP_FLAGS 1 1\n"},
        {{0, 0, 4, 0, 0, 0}, "    GROUP_FLAGS 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 4\n"},
        {{0, 0, 0, 2, 0, 0}, "    GROUP_FLAGS 0 0 0 0 2 2\n"},
        {{1, 8, 0, 0, 16, 32}, "    GROUP_FLAGS 1 1 0 0 0 0 16 16 0 0 0 0 32 32 0 0 0 0 0 0 8\n"},
    };
    for (const Case& c : cases) {
        RppOut out;
        write_group_flags(out, c.masks);
        EXPECT_EQ(out.text(), c.line);
    }
}

TEST(RppLines, ViewValuesByNameThenOtherName) {
    Fresh fresh;
    Conversion& s = fresh.s;
    TrackView v;
    // Mode 3 maps to 4, so the check below would fail if the index were returned unmapped.
    v.automation_mode = 3;
    v.solo = 1;
    v.solo_safe = 1;
    v.height = 5;
    s.track_views["Vox strip"] = v;
    EXPECT_EQ(track_view_mode(s, "Vox", "Vox strip", 7), 4);
    EXPECT_EQ(track_view_state(s, "Vox", "Vox strip"), 2);
    EXPECT_TRUE(track_view_flag(s, "Vox", "Vox strip"));
    EXPECT_EQ(track_view_height(s, "Vox", "Vox strip"), 5);
    // The default 7 is not a value in the mode table, so getting it back shows that the missing
    // record was noticed.
    EXPECT_EQ(track_view_mode(s, "Gtr", "", 7), 7);
    // Index 7 lies past the end of the table and must yield the default, here 1.
    s.track_views["Vox strip"].automation_mode = 7;
    EXPECT_EQ(track_view_mode(s, "Vox", "Vox strip", 1), 1);
    s.track_views["Vox strip"].height = -3;
    EXPECT_EQ(track_view_height(s, "Vox", "Vox strip"), 0);
}

TEST(RppLines, HiddenTrackGetsOneShowInMixLine) {
    Fresh fresh;
    Conversion& s = fresh.s;
    TrackView v;
    v.visible = 0;
    v.automation_mode = 0;
    v.comment = "note";
    s.track_views["Hid"] = v;
    RppOut out;
    write_track_visibility(s, out, "Hid", "");
    // Both calls resolve to the key Hid, so the second adds neither a line nor a count.
    write_track_visibility(s, out, "Hid", "Hid");
    EXPECT_EQ(out.text(), "    SHOWINMIX 0 0.6667 0.5 0 0.5 0 0 0 0\n");
    const ProjectState& ps = fresh.s.project;
    EXPECT_EQ(ps.hidden_tracks, 1u);
    EXPECT_EQ(ps.hidden_list, " Hid");
    EXPECT_EQ(ps.commented_tracks, 1u);
    // Automation mode 0 sets active to 0; any other mode would set it to 1.
    EXPECT_EQ(envelope_settings(s).active, 0);
}

TEST(RppLines, NotesAndCommentItems) {
    Fresh fresh;
    Conversion& s = fresh.s;
    // Covers a CRLF break, a comment of blank lines only and a lone closing bracket. Gtr leaves no
    // line in the expected text, and the bracket comes out with an extra space before it.
    s.track_comments = {{"Vox", "first line\r\nsecond\n"}, {"Gtr", "\n\n"}, {"Bass", ">"}};
    s.options.comments = 1;
    RppOut out;
    write_notes(s, out);
    EXPECT_EQ(out.text(), "  <NOTES 0 2\n    |Vox: first line\n    |    second\n    |Bass:  >\n  >\n");
    // The track comments are still set here, so the empty output comes from the option alone.
    for (int mode : {0, 2}) {
        s.options.comments = mode;
        RppOut none;
        write_notes(s, none);
        EXPECT_EQ(none.text(), "");
    }

    TrackView v;
    v.comment = "take 3\nis best";
    s.track_views["Vox"] = v;
    // Both values start opposite to what the reset writes, so the checks prove that it ran
    // although comments is 1 and no item comes out.
    envelope_settings(s).active = 0;
    envelope_settings(s).armed = 1;
    s.options.comments = 1;
    RppOut item;
    write_comment_item(s, item, "Vox", "", 4);
    EXPECT_EQ(item.text(), "");
    EXPECT_EQ(envelope_settings(s).active, 1);
    EXPECT_EQ(envelope_settings(s).armed, 0);
    s.options.comments = 0;
    // Voice has no record, so the comment is found through the second name.
    write_comment_item(s, item, "Voice", "Vox", 4);
    EXPECT_EQ(item.text(), "    <ITEM\n      POSITION 0\n      SNAPOFFS 0\n      LENGTH 2\n      LOOP 0\n      ALLTAKES 0\n"
                           "      FADEIN 1 0 0 1 0 0 0\n      FADEOUT 1 0 0 1 0 0 0\n      MUTE 0 0\n      IGUID " +
                               guid_text(4 + 0x7C000000u) +
                               "\n      NAME \"Pro Tools comment\"\n      <NOTES\n        |take 3\n        |is best\n      >\n    >\n");
    // Only the second call counts, because the first returned before the counter.
    EXPECT_EQ(s.project.comment_items, 1u);
}

TEST(RppLines, TrimPolarityToIphase) {
    Fresh fresh;
    Conversion& s = fresh.s;
    // One mono inversion makes both sides odd, so the result is 1. One on the first side alone
    // gives left 1 and right 0, so the result is 0 and the mark is 1.
    s.trim_invert_mono["Both"] = 1;
    s.trim_invert_first["Left"] = 1;
    EXPECT_EQ(track_iphase(s, "Both", "", true), 1);
    EXPECT_EQ(track_iphase(s, "Left", "", true), 0);
    EXPECT_EQ(s.project.track_polarity["Left"], 1);
    // The empty name and the full lane name both miss; cutting at the lane suffix leaves Both,
    // which has the entry.
    EXPECT_EQ(track_iphase(s, "", "Both [lane: 2]", false), 1);
    EXPECT_EQ(track_iphase(s, "None", "", true), 0);
    // A one-sided Trim polarity goes first in the chain, even without inserts.
    RppOut out;
    // Relies on the mark stored by the recording call for Left above; without it there would be no
    // polarity effect to write.
    write_fx_chain(s, out, "Left", "FXCHAIN");
    EXPECT_NE(out.text().find("<JS IX/StereoPhaseInvert \"Trim polarity, left channel (Channel Polarity Control)\"\n        1 - -"),
              std::string::npos);
    RppOut master;
    write_fx_chain(s, master, "Left", "MASTERFXLIST");
    EXPECT_EQ(master.text(), "");
}

TEST(RppLines, UnknownPluginsBecomeNamedBypassedPlaceholders) {
    Fresh fresh;
    Conversion& s = fresh.s;
    // inserts_by_track holds pointers to these records, so they must outlive the write_fx_chain
    // call that reads them.
    static InsertRecord a, b;
    a.sig = "ABCDwxyz";
    a.block_start = 1234;
    b.sig = "ABCDwxyz";
    b.bypassed = 1;
    b.block_start = 99;
    // The map has to be created before it is dereferenced on the next line.
    s.inserts_by_track.emplace();
    (*s.inserts_by_track)["Vox"] = {&a, &b};
    RppOut out;
    EXPECT_EQ(write_fx_chain(s, out, "Vox", "FXCHAIN", true), 2);
    const std::string& t = out.text();
    // The first insert is not marked bypassed, yet its placeholder is written with BYPASS 1.
    EXPECT_TRUE(t.starts_with("    <FXCHAIN\n      WNDRECT 0 0 0 0\n      SHOW 0\n      LASTSEL 0\n      DOCKED 0\n      BYPASS 1 0 0\n"
                              "      <VST \"VST3: ABCDwxyz\" \"\" 0 \"\" "));
    EXPECT_NE(t.find("      PRESETNAME \"** not recognized - replace me here\"\n"), std::string::npos);
    // The id is built from the record's block_start, 1234 for the first insert.
    EXPECT_NE(t.find("      FXID " + guid_text(1234) + "\n"), std::string::npos);
    EXPECT_EQ(t.find("PINFLAGS"), std::string::npos);
    EXPECT_TRUE(t.ends_with("      WAK 0 0\n    >\n"));
    EXPECT_EQ(s.plugin_outcomes.size(), 2u);
    EXPECT_EQ(s.plugin_outcomes[0].code, OutcomeCode::not_recognized);
    EXPECT_EQ(s.project.unknown_slots, 2u);
}
