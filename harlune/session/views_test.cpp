#include "harlune/session/views.hpp"

#include <gtest/gtest.h>

#include "harlune/testing/testsessions_mixer.hpp"

namespace {

using namespace testsessions;
using namespace testsessions::mixer;
using zud::TrackView;

// A colour-coding block (0x20a2) of the given size: o + 29 holds track, o + 31 clip; or a
// nested block first, with the track scheme right after it and the clip scheme two further.
Bytes coding(std::size_t size, std::uint8_t track, std::uint8_t clip, std::size_t nested = 0) {
    Bytes body(size - 2, '\0');
    if (nested) {
        body.replace(0, 9 + nested - 2, blk(0x2011, Bytes(nested - 2, '\0')));
        const std::size_t e = 7 + nested;
        if (e < body.size()) body[e] = static_cast<char>(track);
        if (e + 2 < body.size()) body[e + 2] = static_cast<char>(clip);
    } else {
        if (27 < body.size()) body[27] = static_cast<char>(track);
        if (29 < body.size()) body[29] = static_cast<char>(clip);
    }
    return blk(0x20a2, body);
}

Bytes click(std::size_t size, std::uint8_t v) {
    Bytes body(size - 2, '\0');
    body[20] = static_cast<char>(v);
    return blk(0x2055, body);
}

TEST(ColourSchemes, TheColourCodingBlock) {
    struct Case {
        const char* what;
        std::vector<Bytes> blocks;
        int track, clip;
    };
    const std::vector<Case> cases = {
        {"none", {}, -1, -1},
        {"size 29 is passed over", {coding(29, 4, 5), coding(40, 6, 7)}, 6, 7},
        {"size 30 holds the track scheme only", {coding(30, 4, 5), coding(40, 6, 7)}, 4, 7},
        {"size 32 holds both", {coding(32, 4, 5)}, 4, 5},
        {"a nested block first", {coding(60, 1, 2, 20)}, 1, 2},
        {"a nested block that ends at the block's end", {coding(40, 0, 0, 38)}, 0, 0},
    };
    for (const auto& c : cases) {
        Bytes d = decoded_session(c.blocks);
        EXPECT_EQ(zud::find_color_scheme(d), c.track) << c.what;
        EXPECT_EQ(zud::find_clip_scheme(d), c.clip) << c.what;
    }
    // The nested block that ends at the block's end: the byte at o + 29 (inside it) is read.
    Bytes b = coding(40, 0, 0, 38);
    b[9 + 29 - 2] = 9;
    EXPECT_EQ(zud::find_color_scheme(decoded_session({b})), 9);
}

TEST(ClickState, TheFirstClickBlockDecides) {
    struct Case {
        const char* what;
        std::vector<Bytes> blocks;
        int state;
    };
    const std::vector<Case> cases = {
        {"on", {click(31, 1)}, 1},
        {"off", {click(31, 0)}, 0},
        {"another value", {click(31, 2)}, -1},
        {"the first of size 30", {click(30, 1), click(31, 1)}, -1},
        {"none", {}, -1},
        // The head block's tail pointer, 0x12055, reads as the click's type: it is no click block.
        {"after a head block whose pointer reads as one", {head_block(0x12055), click(31, 1)}, 1},
        // A 0x5a and the click's type among another block's bytes, a size past the session's end.
        {"after a header that does not fit", {blk(0x2026, Bytes("\x5a\x01\x00", 3) + le32b(0x100000) + le16b(0x2055), 4), click(31, 1)}, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(zud::find_click_state(decoded_session(c.blocks)), c.state) << c.what;
}

TEST(Groups, NamesMembersVcaAndAttributes) {
    Group plain;
    Group vca;
    vca.name = "Strings";
    vca.kind = 2;
    vca.colour_on = false;
    vca.members = {3, 0xffff};
    vca.vca = 4;
    vca.attributes = Bytes(40, '\x07');
    Group tiny = plain;
    tiny.name = "Tiny";
    tiny.attributes = Bytes(1, '\x07');  // an attribute block of size 3
    std::vector<zud::GroupRecord> g;
    zud::find_groups(decoded_session({group(plain), group(vca), group(tiny)}), g);
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[0].name, "Drums");
    EXPECT_EQ(g[0].kind, 1);
    EXPECT_EQ(g[0].color, 3);
    EXPECT_TRUE(g[0].color_on);
    EXPECT_EQ(g[0].members, (std::vector<int>{0, 1}));
    EXPECT_EQ(g[0].vca, -1);
    EXPECT_FALSE(g[0].has_attributes);
    EXPECT_EQ(Bytes(reinterpret_cast<const char*>(g[0].attributes), 32), Bytes(32, '\0'));
    EXPECT_EQ(g[1].members, (std::vector<int>{3, 65535}));
    EXPECT_EQ(g[1].vca, 4);
    EXPECT_FALSE(g[1].color_on);
    EXPECT_TRUE(g[1].has_attributes);
    EXPECT_EQ(Bytes(reinterpret_cast<const char*>(g[1].attributes), 32), Bytes(32, '\x07'));  // at most 32 copied
    EXPECT_FALSE(g[2].has_attributes);

    Group high = plain, open = plain, many = plain;
    high.name = "Dr\x80ms";
    open.terminator = false;
    many.members.assign(257, 1);
    for (const Group& bad : {high, open, many}) {
        std::vector<zud::GroupRecord> none;
        zud::find_groups(decoded_session({group(bad)}), none);
        EXPECT_TRUE(none.empty()) << bad.name;
    }
}

Strip named(const std::string& name, std::uint8_t solo = 0, std::uint8_t mode = 1, std::uint8_t trim = 0) {
    Strip s;
    s.head = {name, solo, mode, trim};
    return s;
}

std::vector<TrackView> views_of(const Bytes& d) {
    std::vector<zud::StripBlock> strips;
    zud::find_strip_blocks(d, strips);
    std::vector<TrackView> views;
    zud::find_track_views(d, strips, views);
    EXPECT_EQ(views.size(), strips.size());
    return views;
}

TEST(TrackViews, DisplayRecordsAndTheStripsOwnStates) {
    Display a{3, 1, 72, "Lead vocal"};
    a.solo_safe = 1;
    Display b{4, 0, 20};
    b.number_block = false;  // the number from the record's last four bytes
    Display c{5};
    c.comment = std::string(4096, 'x');  // too long: no comment, the other fields stay
    Bytes d = decoded_session({channel_strip(named("Vox", 1, 3, 1)), channel_strip(named("Gtr", 0, 7, 1)), channel_strip(named("Bass")),
                               display_record(a), display_record(b), display_record(c)});
    auto v = views_of(d);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].track_number, 3);
    EXPECT_EQ(v[0].visible, 1);
    EXPECT_EQ(v[0].height, 72);
    EXPECT_EQ(v[0].comment, "Lead vocal");
    EXPECT_EQ(v[0].solo_safe, 1);
    EXPECT_EQ(v[0].solo, 1);
    EXPECT_EQ(v[0].automation_mode, 3);
    EXPECT_EQ(v[0].trim, 1);
    EXPECT_EQ(v[1].track_number, 4);
    EXPECT_EQ(v[1].visible, 0);
    EXPECT_EQ(v[1].solo, 0);
    EXPECT_EQ(v[1].automation_mode, -1);  // 7 is above 5: neither mode nor trim
    EXPECT_EQ(v[1].trim, -1);
    EXPECT_EQ(v[2].comment, "");
    EXPECT_EQ(v[2].height, 43);  // 36 is the stored second number of Small
}

// The record's first run holds a height's second number, the run after its colour block the
// pixels: a second number of one height is read as its pixels, micro's and mini's shared one
// as it stands, and the pixels where the record holds them with the second number of the
// same height (a real save holds 61 there on a track of Small's 36).
TEST(TrackViews, AHeightIsReadInPixels) {
    struct Case {
        std::uint16_t second;
        std::optional<std::uint16_t> px;
        int height;
    } cases[] = {{92, std::nullopt, 97}, {36, std::nullopt, 43}, {192, std::nullopt, 192}, {19, std::nullopt, 19},
                 {72, std::nullopt, 72},  {19, 23, 23},           {19, 16, 16},            {92, 97, 97},
                 {36, 61, 43},           {92, 16, 97}};
    for (const Case& c : cases) {
        Display r{1, 1, c.second};
        r.colour_child = c.px.has_value();
        r.px = c.px;
        const auto v = views_of(decoded_session({channel_strip(named("Vox")), display_record(r)}));
        ASSERT_EQ(v.size(), 1u);
        EXPECT_EQ(v[0].height, c.height) << c.second;
    }
}

// The byte after a display record is its track's solo safe flag, but not in an aux strip's
// form (0x200d > 0x200a > 0x2015), where Pro Tools writes 1 on every aux it makes.
TEST(TrackViews, SoloSafeIsNotReadFromAnAuxStripsRecord) {
    struct Case {
        const char* what;
        unsigned parent;
        int solo_safe;
    } cases[] = {{"an audio track's", 0x200b, 1}, {"an aux track's", 0x200d, -1}};
    for (const Case& c : cases) {
        Display v{1};
        v.solo_safe = 1;
        const Bytes d = decoded_session({channel_strip(named("Verb")), blk(c.parent, blk(0x200a, display_record(v), 10))});
        const auto views = views_of(d);
        ASSERT_EQ(views.size(), 1u);
        EXPECT_EQ(views[0].solo_safe, c.solo_safe) << c.what;
    }
}

TEST(TrackViews, RecordsWhoseFirstBlockIsTheNumberOrWhoseCommentRunsPastThem) {
    // The first nested block is the track number block: the view fields follow its end.
    Bytes first = blk(0x2015, blk(0x2434, Bytes(9, '\0')) + le32b(0x0105) + Bytes(2, '\0') + le16b(50) + le32b(0) + Bytes(10, '\0') + le32b(7));
    // A comment that claims 20 bytes where 5 are left.
    Bytes second = blk(0x2015, blk(0x2038, Bytes(4, '\0')) + Bytes(1, '\0') + byte(1) + Bytes(4, '\0') + le16b(60) + le32b(20) + "short");
    auto v = views_of(decoded_session({channel_strip(named("A")), channel_strip(named("B")), first, second}));
    EXPECT_EQ(v[0].track_number, 0x0105);
    EXPECT_EQ(v[0].visible, 1);
    EXPECT_EQ(v[0].height, 50);
    EXPECT_EQ(v[1].comment, "");
    EXPECT_EQ(v[1].visible, 1);
    EXPECT_EQ(v[1].height, 60);
}

TEST(TrackViews, RecordsAreTiedByNameWhenTheCountsDiffer) {
    const Bytes strips = channel_strip(named("Vox")) + channel_strip(named("Gtr"));
    const Bytes records = display_record({1, 1, 11}) + display_record({2, 1, 22}) + display_record({3, 1, 33});
    // Three records for two strips, and a name list of three: by name.
    auto v = views_of(decoded_session({name_list({{"Folder", 11}, {"Vox"}, {"Gtr"}}), strips, records}));
    EXPECT_EQ(v[0].height, 22);
    EXPECT_EQ(v[1].height, 33);
    // A name list of another length: nothing is tied.
    auto none = views_of(decoded_session({name_list({{"Gtr"}, {"Vox"}}), strips, records}));
    for (const auto& x : none) {
        EXPECT_EQ(x.height, 0);
        EXPECT_EQ(x.visible, 1);
        EXPECT_EQ(x.solo, -1);
    }
}

TEST(TrackViews, LookupByNameThenByTheOtherName) {
    zud::TrackViews views;
    views["Vox"].height = 5;
    EXPECT_EQ(zud::track_view(views, "Listed", "Vox")->height, 5);
    EXPECT_EQ(zud::track_view(views, "Vox", "Other")->height, 5);
    EXPECT_EQ(zud::track_view(views, "Listed", "Other"), nullptr);
}

}  // namespace
