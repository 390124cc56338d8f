#include "harlune/stages/counts.hpp"

#include <gtest/gtest.h>

#include "harlune/stages/conversion.hpp"
#include "harlune/testing/testsessions.hpp"

using namespace zud;
using testsessions::blk;
using testsessions::counted;

namespace {

struct Trims {
    Conversion s;
    InsertRecord mono, per_side, unread;
    Trims() {
        s.inverting_trims_by_strip["Gtr"] = {&mono, &per_side, &unread};
        s.inserts_by_track.emplace();
        (*s.inserts_by_track)["Gtr"] = {&mono, &per_side, &unread};
        s.trim_gains[&mono] = 0;
        s.trim_gains[&per_side] = -3;
        s.per_side_trims.insert(&per_side);
        s.trim_polarities[&per_side] = 1;
    }
    std::array<int, 3> count(const std::string& strip = "Gtr", const std::string& track = "Gtr") {
        std::array<int, 3> c{9, 9, 9};
        count_inverting_trims(s, strip, track, c[0], c[1], c[2]);
        return c;
    }
};

// A MIDI playlist (0x1057) with a name and placements (0x1056), each holding a 0x104f whose
// byte 27 tells whether it is a clip group.
common::Bytes playlist(const std::string& name, const std::vector<bool>& groups) {
    common::Bytes body = counted(name);
    for (bool g : groups) {
        common::Bytes place = common::Bytes(18, '\0') + static_cast<char>(g ? 1 : 0) + common::Bytes(12, '\0');
        body += blk(0x1056, common::Bytes(2, '\0') + blk(0x104f, place));
    }
    return blk(0x1057, body);
}

}  // namespace

TEST(Counts, InvertingTrims) {
    Trims t;
    EXPECT_EQ(t.count(), (std::array<int, 3>{1, 1, 0}));  // the unread Trim is not counted
    t.s.trim_polarities[&t.per_side] = 3;
    EXPECT_EQ(t.count(), (std::array<int, 3>{1, 1, 1}));
    EXPECT_EQ(t.count("Other"), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(t.count("Gtr", "Elsewhere"), (std::array<int, 3>{0, 0, 0}));  // not on the track
    t.s.track_channels["Gtr"] = 6;
    EXPECT_EQ(t.count(), (std::array<int, 3>{0, 0, 0}));
    t.s.track_channels["Gtr"] = 2;
    t.s.options.no_stand_ins = true;
    EXPECT_EQ(t.count(), (std::array<int, 3>{0, 0, 0}));
    t.s.options.no_stand_ins = false;
    t.s.inserts_by_track.reset();
    EXPECT_EQ(t.count(), (std::array<int, 3>{0, 0, 0}));
}

TEST(Counts, MidiClipGroups) {
    std::map<std::string, int> out{{"stale", 1}};
    count_midi_clip_groups(common::Bytes(13, '\x5a'), out);
    EXPECT_TRUE(out.empty());
    common::Bytes d = common::Bytes(20, '\0') + playlist("Keys", {true, false, true}) + playlist("Bass", {false}) +
                      playlist(std::string(256, 'L'), {true}) + playlist(std::string(255, 'M'), {true}) + playlist("Pads", {true});
    count_midi_clip_groups(d, out);
    // A name longer than the 255 bytes a session holds is no playlist's.
    EXPECT_EQ(out, (std::map<std::string, int>{{"Keys", 2}, {std::string(255, 'M'), 1}, {"Pads", 1}}));

    // A 0x5a and the playlists' type among another block's bytes, its block type's high byte not
    // 0 and its size reaching over the playlist after it: no playlist, and that one is counted.
    const common::Bytes keys = playlist("Keys", {true, false, true});
    const common::Bytes stray = common::Bytes("\x5a\x1a\xc2", 3) + testsessions::le32b(static_cast<std::uint32_t>(6 + keys.size())) +
                                testsessions::le16b(0x1057) + testsessions::le32b(0);
    count_midi_clip_groups(common::Bytes(20, '\0') + blk(0x2026, stray, 4) + keys, out);
    EXPECT_EQ(out, (std::map<std::string, int>{{"Keys", 2}}));
}

TEST(Counts, WrittenPlugins) {
    Conversion s;
    EXPECT_EQ(count_written_plugins(s), 0u);
    PluginOutcome carried, bare;
    bare.code = OutcomeCode::defaults;
    s.plugin_outcomes = {carried, bare, carried};
    EXPECT_EQ(count_written_plugins(s), 2u);
}
