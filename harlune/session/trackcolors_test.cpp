#include "harlune/session/trackcolors.hpp"

#include <gtest/gtest.h>

#include "harlune/testing/testsessions_mixer.hpp"

namespace {

using namespace testsessions;
using namespace testsessions::mixer;
using Pairs = std::vector<std::pair<std::string, std::string>>;
using Colours = std::vector<std::pair<std::string, std::int32_t>>;

Strip named(const std::string& name) {
    Strip s;
    s.head.name = name;
    return s;
}

std::vector<zud::StripBlock> strips_of(const Bytes& d) {
    std::vector<zud::StripBlock> s;
    zud::find_strip_blocks(d, s);
    return s;
}

Bytes master_record(const Bytes& inside) { return blk(0x2612, Bytes(2, '\0') + inside + Bytes(4, '\0'), 3); }

TEST(MasterFaders, PathNamesAndTheTracksThatHoldThem) {
    struct Case {
        const char* what;
        Bytes record;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"a named path", master_record(path_ref(0, "Out 1-2")), "Out 1-2"},
        {"a first path reference of size 45", master_record(blk(0x260e, Bytes(43, '\0')) + path_ref(0, "Out 1-2")), "<unnamed>"},
        {"a name that is not printable ASCII", master_record(path_ref(0, "Sortie \xc3\xa9")), "<unnamed>"},
        {"no path reference", master_record(Bytes(12, '\0')), "<unnamed>"},
    };
    for (const auto& c : cases) {
        Strip m = named("Master");
        m.extra = c.record;
        Bytes d = decoded_session({strip(0x261d, m), c.record});
        Pairs faders;
        zud::find_master_faders(d, strips_of(d), faders);
        EXPECT_EQ(faders, (Pairs{{c.path, "Master"}, {c.path, "<unknown track>"}})) << c.what;
    }
    // A strip known by its own name only.
    Bytes d = decoded_session({master_strip(named("Main"), "Out 1-2")});
    auto strips = strips_of(d);
    strips[0].list_name.clear();
    Pairs faders;
    zud::find_master_faders(d, strips, faders);
    EXPECT_EQ(faders, (Pairs{{"Out 1-2", "Main"}}));
}

// An insert list (0x2627) of one used member (0x2616) whose insert (0x2615) has the settings
// (0x2613) given.
Bytes insert_list_of(const Bytes& settings) {
    return blk(0x2627, Bytes("\x0b\x00", 2) + blk(0x2616, blk(0x2615, blk(0x2613, settings))));
}

// Hardware inserts are the inserts of an insert list that name a path and hold no plug-in:
// neither a master fader record's path, an output's, nor a plug-in's key input is one.
TEST(HardwareInserts, OnlyTheInsertsThatHoldAPathAndNoPlugIn) {
    auto track = [](const std::string& name, const Bytes& list) {
        return blk(0x261b, strip_head({name}) + strip_run(1, true) + list + output(Fader{}, path_ref(0, "Out 1-2")), 8);
    };
    const Bytes keyed_plugin = blk(0x1038, Bytes(40, '\0'), 1) + Bytes(1, '\x01') + path_ref(5, "Kick Key");
    const struct {
        const char* what;
        Bytes session;
        Pairs inserts;
    } cases[] = {
        {"a master fader and a plain track", decoded_session({master_strip(named("Master"), "Out 1-2"), channel_strip(named("Vox"))}), {}},
        {"an insert on a track", decoded_session({channel_strip(named("Vox")), track("Gtr", insert_list_of(path_ref(9, "HW 1-2")))}),
         {{"HW 1-2", "Gtr"}}},
        {"a keyed plug-in", decoded_session({track("Comp", insert_list_of(keyed_plugin))}), {}},
        {"an insert whose path does not read", decoded_session({track("Keys", insert_list_of(blk(0x260e, Bytes(43, '\0'))))}),
         {{"<unnamed>", "Keys"}}},
    };
    for (const auto& c : cases) {
        Pairs inserts;
        zud::find_hardware_inserts(c.session, strips_of(c.session), inserts);
        EXPECT_EQ(inserts, c.inserts) << c.what;
    }
}

Display coloured(int number, std::int16_t colour, bool child = false) {
    Display v(number);
    v.colour = colour;
    v.colour_child = child;
    return v;
}

TEST(TrackColours, PaletteIndexesTiedToStrips) {
    const Bytes strips = channel_strip(named("A")) + channel_strip(named("B")) + channel_strip(named("C")) + channel_strip(named("D")) +
                         channel_strip(named("E")) + video_strip({"Picture"});
    Bytes d = decoded_session({strips, display_record(coloured(1, 25)), display_record(coloured(2, 95)), display_record(coloured(3, 48)),
                               display_record(coloured(4, 72)), display_record(coloured(5, 30, true)), display_record(coloured(6, 48))});
    std::uint32_t off_palette = 0;
    Colours colours;
    zud::find_track_colors(d, colours, off_palette);
    EXPECT_EQ(colours, (Colours{{"A", 25}, {"B", 95}, {"E", 30}}));
    EXPECT_EQ(off_palette, 2u);  // 48 and 72; the video track's 48 is not counted

    off_palette = 0;
    Colours none;
    zud::find_track_colors(decoded_session({channel_strip(named("A")), display_record(coloured(1, -2))}), none, off_palette);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(off_palette, 0u);
}

TEST(TrackColours, TiedByNameWhenThereIsARecordMore) {
    const Bytes strips = channel_strip(named("A")) + channel_strip(named("B"));
    const Bytes records = display_record(coloured(1, 40)) + display_record(coloured(2, 50)) + display_record(coloured(3, 60));
    std::uint32_t off_palette = 0;
    Colours colours;
    zud::find_track_colors(decoded_session({name_list({{"B"}, {"Folder", 11}, {"A"}}), strips, records}), colours, off_palette);
    // The list lines up with the strips once its folder entry is dropped, so the strips are
    // named B and A; the folder entry's colour is dropped.
    EXPECT_EQ(colours, (Colours{{"B", 40}, {"A", 60}}));
    EXPECT_EQ(off_palette, 0u);
}

TEST(TrackColours, DataThatLooksLikeARecordIsNoRecord) {
    // Breakpoint data of another block holding the marker, a byte, then the display record's
    // size and content type, where a block type's high byte (0) stands: not counted as a
    // record, so the records still line up with the strips.
    Bytes look_alike("\x5a\x77\xc2\x28\x00\x00\x00\x15\x20", 9);
    look_alike += Bytes(40, '\0');
    const Bytes strips = channel_strip(named("A")) + channel_strip(named("B")) + channel_strip(named("C"));
    const Bytes records = display_record(coloured(1, 25)) + display_record(coloured(2, -2)) + display_record(coloured(3, 30));
    std::uint32_t off_palette = 0;
    Colours colours;
    zud::find_track_colors(decoded_session({blk(0x2640, look_alike), strips, records}), colours, off_palette);
    EXPECT_EQ(colours, (Colours{{"A", 25}, {"C", 30}}));
    EXPECT_EQ(off_palette, 0u);
}

TEST(TrackNumbers, OnePerStripFromTheDisplayRecords) {
    Bytes d = decoded_session({channel_strip(named("A")), channel_strip(named("B")), display_record(Display(7)), display_record(Display(9))});
    std::vector<std::uint32_t> numbers{1, 2, 3};
    zud::find_track_numbers(d, strips_of(d), numbers);
    EXPECT_EQ(numbers, (std::vector<std::uint32_t>{7, 9}));
    Bytes untied = decoded_session({channel_strip(named("A")), channel_strip(named("B")), display_record(Display(7))});
    zud::find_track_numbers(untied, strips_of(untied), numbers);
    EXPECT_EQ(numbers, (std::vector<std::uint32_t>{0, 0}));
    EXPECT_TRUE(zud::on_track_palette(25));
    EXPECT_FALSE(zud::on_track_palette(96));
    EXPECT_FALSE(zud::on_track_palette(24));
}

}  // namespace
