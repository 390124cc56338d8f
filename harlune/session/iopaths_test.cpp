#include "harlune/session/iopaths.hpp"

#include <gtest/gtest.h>

#include "harlune/testing/testsessions_mixer.hpp"

namespace {

using namespace testsessions;
using namespace testsessions::mixer;

Audio audio(const std::string& name, Bytes run = {}, bool voice = true, std::string elastic = {}) {
    Audio a;
    a.strip.head.name = name;
    Fader f;
    a.strip.outputs = {output(f, path_ref(0, "Out 1-2"))};
    a.run = std::move(run);
    a.voice = voice;
    a.elastic = std::move(elastic);
    return a;
}

Bytes id8(std::uint8_t seed) {
    Bytes b;
    for (int k = 0; k < 8; ++k) b += static_cast<char>(seed + k);
    return b;
}
// A channel record (0x1014): its name, then the id marker and the 8-byte id.
Bytes channel_record(const std::string& name, const Bytes& id) { return blk(0x1014, counted(name) + le32b(42) + id, 2); }

std::vector<zud::TrackMix> mixes_of(const Bytes& d, const std::vector<std::string>& names) {
    std::vector<zud::TrackMix> m;
    zud::find_track_mixes(d, names, {}, m);
    return m;
}

TEST(IoPaths, DeclarationsOnceEachWithTheirChannelsAndIds) {
    std::vector<std::uint16_t> seventeen(17, 1);
    Bytes d = decoded_session({io_path(2, "Bus 1-2", {5, 6}, 1, 2), io_path(2, "Bus 1-2", {5, 6}, 1, 2), io_path(2, "Bus 1-2", {5, 6}, 1, 3),
                               io_path(1, "Wide", seventeen, 4, 4), io_path(6, "Out", {}, 5, 5)});
    std::vector<zud::IoPath> paths;
    zud::find_io_paths(d, paths);
    ASSERT_EQ(paths.size(), 3u);  // the copy is dropped, the 17-channel path passed over
    EXPECT_EQ(paths[0].name, "Bus 1-2");
    EXPECT_EQ(paths[0].kind, zud::PATH_BUS);
    EXPECT_EQ(paths[0].channels, (std::vector<std::int32_t>{5, 6}));
    EXPECT_EQ(paths[0].id[1], 2);
    EXPECT_EQ(paths[1].id[1], 3);
    EXPECT_EQ(paths[2].kind, zud::PATH_PLUGIN_OUTPUT);
    EXPECT_EQ(static_cast<std::uint8_t>(d[paths[1].offset]), 0x5a);
}

TEST(ChannelRecords, IdsInAnAudioStripTieNamesToItsTrack) {
    Audio kick = audio("Kick");
    kick.strip.extra = id8(10) + Bytes(2, '\0') + id8(30);
    Bytes d = decoded_session({channel_record("Kick", id8(10)), channel_record("Kick.dup", id8(30)), channel_record("Else", id8(50)),
                               audio_strip(kick), audio_strip(audio("Snare"))});
    auto mixes = mixes_of(d, {"Kick", "Snare"});
    std::map<std::string, std::int32_t> names;
    zud::find_channel_ids(d, mixes, names);
    // The record of the track's own name adds nothing; the one of another name maps to it.
    EXPECT_EQ(names, (std::map<std::string, std::int32_t>{{"Kick.dup", 0}}));

    names["Kick.dup"] = 7;
    zud::find_channel_runs(d, mixes, names);
    EXPECT_EQ(names.at("Kick.dup"), 7);  // a name already mapped stays
}

TEST(ChannelRecords, NamesUpToTheLongestASessionHolds) {
    // A track's alternate playlist, named after the track: read at every length a session holds.
    for (const std::size_t n : {81, 200, 252}) {
        const std::string name(n, 'K');
        Audio a = audio(name);
        a.strip.extra = id8(10) + Bytes(2, '\0') + id8(30);
        Bytes d = decoded_session({channel_record(name, id8(10)), channel_record(name + ".01", id8(30)), audio_strip(a)});
        auto mixes = mixes_of(d, {name});
        std::map<std::string, std::int32_t> names;
        zud::find_channel_ids(d, mixes, names);
        EXPECT_EQ(names, (std::map<std::string, std::int32_t>{{name + ".01", 0}})) << n;
        std::vector<zud::IoPath> paths;
        zud::find_io_paths(decoded_session({io_path(1, name + "Aux", {5, 6}, 1, 2)}), paths);
        ASSERT_EQ(paths.size(), 1u) << n;
        EXPECT_EQ(paths[0].name, name + "Aux");
    }
}

TEST(ChannelRecords, AStripHeaderInAnotherBlocksBytesIsNoStrip) {
    // A 0x5a and a strip's type among another block's bytes, its type's high byte not 0 and its
    // size reaching over both strips: the id after it is in no strip.
    Bytes stray = Bytes("\x5a\x1a\xc2", 3) + le32b(0) + le16b(0x261c) + id8(30);
    Bytes d = decoded_session({blk(0x2637, stray), channel_record("Else", id8(30)), audio_strip(audio("Kick")), audio_strip(audio("Snare"))});
    const std::size_t at = d.find(Bytes("\x5a\x1a\xc2", 3));
    d.replace(at + 3, 4, le32b(static_cast<std::uint32_t>(d.size() - at - 8)));
    auto mixes = mixes_of(d, {"Kick", "Snare"});
    std::map<std::string, std::int32_t> names;
    zud::find_channel_ids(d, mixes, names);
    EXPECT_TRUE(names.empty());
}

TEST(ChannelRecords, ARecordHeaderInAnotherBlocksBytesIsNoRecord) {
    // A channel record's header among another block's bytes, its type's high byte not 0: its id
    // in the strip maps no name, and it takes no place in the index the run counts by.
    const Bytes stray = blk(0x2026, blk(0x1014, counted("Else") + le32b(42) + id8(10), 0xc21a), 4);
    Audio kick = audio("Kick", channel_run(0, {0, 1}));
    kick.strip.extra = id8(10);
    Bytes d = decoded_session({stray, channel_record("Kick", id8(1)), channel_record("Kick 2", id8(2)), audio_strip(kick)});
    auto mixes = mixes_of(d, {"Kick"});
    std::map<std::string, std::int32_t> names;
    zud::find_channel_ids(d, mixes, names);
    EXPECT_TRUE(names.empty());
    zud::find_channel_runs(d, mixes, names);
    EXPECT_EQ(names, (std::map<std::string, std::int32_t>{{"Kick 2", 0}}));
}

TEST(ChannelRecords, IndexRunsBeforeTheVoiceRecord) {
    // Channel record names by place: 0 Kick, 1 Kick 2, 2 Snare, 3 Hat.
    Bytes records = channel_record("Kick", id8(1)) + channel_record("Kick 2", id8(2)) + channel_record("Snare", id8(3)) + channel_record("Hat", id8(4));
    struct Case {
        const char* what;
        Bytes run;
        std::map<std::string, std::int32_t> expect;
    };
    std::vector<std::uint32_t> long_run(65, 0);
    const std::vector<Case> cases = {
        {"a run naming its own first", channel_run(0, {0, 1}), {{"Kick 2", 0}}},
        {"a run of other names", channel_run(0, {0, 1, 3}), {{"Kick 2", 0}, {"Hat", 0}}},
        {"a first that is not the track's", channel_run(2, {2, 1}), {}},
        {"a value beyond the list", channel_run(0, {0, 9}), {}},
        {"65 values", channel_run(0, long_run), {}},
    };
    for (const auto& c : cases) {
        Bytes d = decoded_session({records, audio_strip(audio("Kick", c.run))});
        std::map<std::string, std::int32_t> names;
        zud::find_channel_runs(d, mixes_of(d, {"Kick"}), names);
        EXPECT_EQ(names, c.expect) << c.what;
    }
}

TEST(AudioStripFields, ElasticAudioNames) {
    Audio kick = audio("Kick", {}, true, std::string(41, 'e'));
    kick.strip.extra = blk(0x252c, Bytes(2, '\0')) + counted("Polyphonic");  // a later one is read
    Bytes d = decoded_session({audio_strip(kick), audio_strip(audio("Snare", {}, true, "Varispeed"))});
    std::map<std::string, std::string> elastic;
    zud::find_elastic_plugins(d, mixes_of(d, {"Kick", "Snare"}), elastic);
    EXPECT_EQ(elastic, (std::map<std::string, std::string>{{"Kick", "Polyphonic"}, {"Snare", "Varispeed"}}));
}

TEST(AudioStripFields, VoiceOffStripsAndOffsetsInsideAudioStrips) {
    Bytes on = audio_strip(audio("On", channel_run(0, {0})));
    Bytes off = audio_strip(audio("Off", {}, false));
    Bytes d = decoded_session({on, off});
    std::vector<zud::StripBlock> strips;
    zud::find_strip_blocks(d, strips);
    std::vector<std::string> names;
    zud::find_voice_off_strips(d, strips, names);
    EXPECT_EQ(names, (std::vector<std::string>{"Off", "Off"}));  // its list name and its name
    names.clear();
    zud::find_voice_off_strips(d, {}, names);
    EXPECT_TRUE(names.empty());

    const std::uint64_t strip_at = 20 + 9;  // the 0x261c inside the first track block
    const std::uint64_t strip_end = strip_at + 7 + common::le32(d, strip_at + 3);
    EXPECT_TRUE(zud::inside_audio_strip(d, strip_at));
    EXPECT_TRUE(zud::inside_audio_strip(d, strip_end - 1));
    EXPECT_FALSE(zud::inside_audio_strip(decoded_session({on}), strip_end));  // one past its end
    EXPECT_FALSE(zud::inside_audio_strip(d, 10));
    EXPECT_FALSE(zud::inside_audio_strip(Bytes(9, '\0'), 0));

    // A 0x5a and the strip's type among another block's bytes, its block type's high byte not 0
    // and its size reaching past the block after it: no strip around that block.
    const Bytes stray = blk(0x2026, Bytes("\x5a\x1a\xc2", 3) + le32b(60) + le16b(0x261c) + Bytes(38, '\0'), 4);
    EXPECT_FALSE(zud::inside_audio_strip(decoded_session({stray, blk(0x2026, Bytes(4, '\0'), 4)}), 20 + stray.size()));
}

}  // namespace
