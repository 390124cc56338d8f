// The mixer side of the decoder on one generated session that holds a strip of every kind,
// and on a real session saved by Pro Tools.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>

#include "harlune/session/decode.hpp"
#include "harlune/session/folders.hpp"
#include "harlune/session/iopaths.hpp"
#include "harlune/session/melodyne.hpp"
#include "harlune/session/midi.hpp"
#include "harlune/session/midichunks.hpp"
#include "harlune/session/midistrips.hpp"
#include "harlune/session/mixes.hpp"
#include "harlune/session/sends.hpp"
#include "harlune/session/strips.hpp"
#include "harlune/testing/testsessions_mixer.hpp"
#include "harlune/session/trackcolors.hpp"
#include "harlune/session/vca.hpp"
#include "harlune/session/views.hpp"

namespace {

using namespace testsessions;
using namespace testsessions::mixer;

constexpr std::uint64_t SYNTH_KEY = 0x0102030405060708ULL;
constexpr std::uint64_t BAR = 4 * 960000;  // ticks of a 4/4 bar

Strip strip_of(const std::string& name, std::vector<Bytes> outputs, int channels = 1, Bytes extra = {}) {
    Strip s;
    s.head.name = name;
    s.outputs = std::move(outputs);
    s.channels = channels;
    s.extra = std::move(extra);
    return s;
}
Bytes out_to(const std::string& path, std::int32_t level, const Bytes& lanes = {}) {
    Fader f;
    f.level = level;
    return output(f, path_ref(0, path), lanes);
}

// An archive of Melodyne's form: two strings, one class, one entry.
Bytes melodyne_archive() {
    return le32b(2) + counted("pitch") + counted("time") + le32b(1) + counted("GNNote") + le32b(3) + le32b(2) + le32b(0) + le32b(1) + byte('d') +
           le32b(8) + le32b(1) + le32b(1) + byte('d') + le32b(8) + le32b(1) + le32b(0) + le32b(1) + le32b(0) + le32b(4 + 3 + 3) + counted("n01") +
           "xyz";
}
Bytes melodyne_file(const Bytes& archive) {
    uLongf n = compressBound(archive.size());
    Bytes z(n, '\0');
    compress2(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(archive.data()), archive.size(), 9);
    z.resize(n);
    return Bytes("GNBKVAi\0", 8) + Bytes(8, '\0') + le32b(static_cast<std::uint32_t>(z.size())) + z;
}

Bytes generated_session() {
    const Lane volume{-60, {{0, -60}, {48000, -120}, {96000, -60}}};
    const Lane mute{0, {{72000, 1}}};
    const Lane pan{-25};
    Bytes kick_send = out_to("Bus 1-2", -120, lane({-120}) + lane({}));
    Audio kick;
    kick.strip = strip_of("Kick", {out_to("Out 1-2", -60, lane(volume) + lane(mute) + lane(pan)), kick_send});
    Strip verb = strip_of("Verb", {out_to("Out 1-2", 0)}, 2, input_ref("Bus 1-2", 1, 1, 2));
    Patch keys;
    keys.volume = 100;
    keys.pan = 20;
    keys.program = 33;
    keys.plays_instrument = true;
    keys.key = SYNTH_KEY;
    Patch synth;
    synth.key = SYNTH_KEY;
    Realtime keys_rt;
    keys_rt.transpose_on = true;
    keys_rt.semitones = 2;
    Realtime synth_rt;
    synth_rt.velocity_on = true;
    synth_rt.velocity_scale = 90;

    const std::uint64_t origin = ORIGIN;
    Bytes runs = controller_run(zud::MIDI_CONTROLLER, 1, {{origin + 480000, 64}, {origin + BAR, 0}}) +
                 controller_run(zud::MIDI_PITCH_BEND, 0, {{origin + 960000, 4096}});
    Bytes chunk = midi_chunk_with(origin, {{0, 480000, 60, 100}, {960000, 960000, 64, 80}, {BAR, 480000, 67, 90}}, runs);

    Display shown[6];
    for (int k = 0; k < 6; ++k) {
        shown[k] = Display(k + 1);
        shown[k].colour = static_cast<std::int16_t>(25 + k);
    }
    std::vector<Bytes> blocks = {
        io_path(2, "Bus 1-2", {5, 6}, 1, 1),
        io_path(2, "Bus 1", {5}, 1, 2),
        io_path(2, "Bus 2", {6}, 1, 3),
        io_path(1, "Out 1-2", {1, 2}, 2, 1),
        name_list({{"Kick", 0}, {"Verb", 2}, {"Master", 5}, {"Keys", 1}, {"Synth", 7}, {"VCA 1", 9}}),
        audio_strip(kick),
        aux_strip(verb),
        master_strip(strip_of("Master", {out_to("Out 1-2", -15)}, 2), "Out 1-2"),
        midi_strip({"Keys"}, midi_mix(patch(keys) + lane({0, {{0, 0}, {BAR, 1}}, true}))),
        instrument_strip(strip_of("Synth", {out_to("Out 1-2", -30)}, 2), synth),
        vca_strip({"VCA 1"}, {-35}),
        realtime(keys_rt),
        realtime(synth_rt),
        chunk,
        midi_regions({{"Keys-01", 0, 2 * BAR, 0}}),
        lanes({playlist("Keys", {{0, ORIGIN + BAR}}, 2, 0x1057, 0x1056)}, 0x1058),
        ara_archive("com.celemony.ara.chunk.13", {ara_plugin("Melodyne"), ara_outer(id_of(1), "Doc", {ara_inner(id_of(2), "Take")})}, "ds_0001"),
        ara_clip("Kick_01", {id_of(2)}),
    };
    for (const auto& v : shown) blocks.push_back(display_record(v));
    return decoded_session(blocks);
}

TEST(MixerSession, AStripOfEveryKindDecodes) {
    const Bytes d = generated_session();
    zud::SessionModel model;
    ASSERT_TRUE(zud::decode_session(d, {}, model));

    // The strip table, aligned with the name list.
    bool aligned = false;
    std::vector<zud::StripBlock> strips;
    zud::find_strip_blocks(d, strips, &aligned);
    EXPECT_TRUE(aligned);
    ASSERT_EQ(strips.size(), 6u);
    const std::vector<std::uint32_t> kinds = {zud::STRIP_CHANNEL, zud::STRIP_CHANNEL, zud::STRIP_MASTER,
                                              zud::STRIP_MIDI,    zud::STRIP_INSTRUMENT, zud::STRIP_VCA};
    std::vector<std::string> names;
    for (std::size_t k = 0; k < strips.size(); ++k) {
        EXPECT_EQ(strips[k].type, kinds[k]) << k;
        names.push_back(strips[k].display_name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Kick", "Verb", "Master", "Keys", "Synth", "VCA 1"}));

    // Buses, the track mixes with their levels, lanes and sends.
    std::vector<std::string> buses;
    zud::find_bus_names(d, buses);
    EXPECT_EQ(buses, (std::vector<std::string>{"Bus 1-2"}));
    std::vector<zud::TrackMix> mixes;
    zud::find_track_mixes(d, names, buses, mixes);
    zud::find_automation(d, mixes);
    ASSERT_EQ(mixes.size(), 6u);
    const zud::TrackMix& kick = mixes[0];
    EXPECT_TRUE(kick.matched);
    EXPECT_DOUBLE_EQ(kick.fader_db, -6.0);
    EXPECT_EQ(kick.pan, 0);
    EXPECT_EQ(kick.lane_count, 3);
    EXPECT_EQ(kick.volume_lane.points, (std::vector<zud::LanePoint>{{0, -60}, {48000, -120}, {96000, -60}}));
    EXPECT_EQ(kick.mute_lane.points, (std::vector<zud::LanePoint>{{72000, 1}}));
    EXPECT_DOUBLE_EQ(kick.pan_lane.initial, -25);
    ASSERT_EQ(kick.sends.size(), 1u);
    EXPECT_EQ(kick.sends[0].destination, "Bus 1-2");
    EXPECT_DOUBLE_EQ(kick.sends[0].level_db, -12.0);
    EXPECT_TRUE(mixes[2].matched);
    EXPECT_DOUBLE_EQ(mixes[2].fader_db, -1.5);
    EXPECT_DOUBLE_EQ(mixes[4].fader_db, -3.0);
    EXPECT_FALSE(mixes[3].matched);  // a MIDI track has no audio fader
    EXPECT_FALSE(mixes[5].matched);

    // Routing: the send's path, and the aux that takes the bus as its input.
    std::vector<zud::StripRouting> routings;
    zud::find_sends(d, routings);
    const auto kick_route = std::find_if(routings.begin(), routings.end(), [](const auto& r) { return r.name == "Kick"; });
    ASSERT_NE(kick_route, routings.end());
    EXPECT_EQ(kick_route->output_name, "Out 1-2");
    ASSERT_EQ(kick_route->sends.size(), 1u);
    EXPECT_EQ(kick_route->sends[0].destination, "Bus 1-2");
    EXPECT_DOUBLE_EQ(kick_route->sends[0].level_lane.initial, -120);
    zud::BusReceivers rx;
    zud::find_bus_receivers(d, routings, {}, rx);
    EXPECT_EQ(zud::bus_receiver_name(rx, kick.sends[0].destination), "Verb");

    // MIDI: the region's notes, its chunk's controllers, the patch's program, the target.
    ASSERT_EQ(model.midi_regions.size(), 1u);
    const zud::Region& region = model.midi_regions[0];
    ASSERT_EQ(region.notes.size(), 3u);
    EXPECT_EQ(region.notes[1].position, 960000u);
    EXPECT_EQ(region.notes[2].position, BAR);
    EXPECT_EQ(region.notes[2].note, 67);
    std::vector<zud::MidiChunkStreams> chunks;
    zud::find_midi_chunks(d, chunks);
    ASSERT_EQ(chunks.size(), 1u);
    const auto& stream = chunks.at(static_cast<std::size_t>(region.chunk));
    ASSERT_EQ(stream.controls.size(), 3u);
    EXPECT_EQ(stream.controls[0].number, 1);
    EXPECT_EQ(stream.controls[0].time - stream.origin, 480000u);
    EXPECT_EQ(stream.controls[1].time - stream.origin, BAR);
    EXPECT_EQ(stream.controls[2].kind, zud::MIDI_PITCH_BEND);
    EXPECT_EQ(stream.controls[2].time - stream.origin, 960000u);
    ASSERT_EQ(model.midi_tracks.size(), 1u);
    EXPECT_EQ(model.midi_tracks[0].name, "Keys");
    EXPECT_EQ(model.midi_tracks[0].region.start, static_cast<std::int64_t>(BAR));
    std::vector<zud::MidiPatch> patches;
    zud::find_midi_patches(d, d.size(), strips, patches);
    EXPECT_EQ(patches[3].program, 33);
    EXPECT_EQ(patches[3].volume, 100);
    EXPECT_EQ(patches[4].program, 5);
    std::vector<zud::RealtimeProperties> rt;
    zud::find_realtime_properties(d, strips, rt);
    EXPECT_EQ(rt[3].transpose_semitones, 2);
    EXPECT_EQ(rt[4].velocity_scale, 90);  // the last record is read
    std::map<std::string, zud::MidiStripState> midi_states;
    zud::find_midi_strips(d, midi_states);
    EXPECT_TRUE(midi_states.at("Keys").has_mute_lane);
    EXPECT_TRUE(midi_states.at("Keys").mute_lane.ticks);
    std::vector<zud::MidiOutput> outputs;
    std::vector<zud::MidiTarget> targets;
    zud::find_midi_targets(d, d.size(), strips, outputs, targets);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].track, "Keys");
    EXPECT_EQ(targets[0].target, "Synth");

    // The VCA, master fader, views, numbers and colours.
    std::map<std::size_t, std::int32_t> vca;
    zud::find_vca_faders(d, strips, vca);
    ASSERT_EQ(vca.size(), 1u);
    EXPECT_DOUBLE_EQ(vca.at(5) / 10.0, -3.5);
    std::vector<std::pair<std::string, std::string>> masters;
    zud::find_master_faders(d, strips, masters);
    EXPECT_EQ(masters, (std::vector<std::pair<std::string, std::string>>{{"Out 1-2", "Master"}}));
    std::vector<std::uint32_t> numbers;
    zud::find_track_numbers(d, strips, numbers);
    EXPECT_EQ(numbers, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
    std::vector<std::pair<std::string, std::int32_t>> colours;
    std::uint32_t off_palette = 0;
    zud::find_track_colors(d, colours, off_palette);
    ASSERT_EQ(colours.size(), 6u);
    EXPECT_EQ(colours[4], (std::pair<std::string, std::int32_t>{"Synth", 29}));
    EXPECT_EQ(off_palette, 0u);

    // Melodyne: the clip's item names its document, which unpacks and parses from the
    // session's own folder.
    std::vector<zud::AraItem> items;
    std::map<std::string, std::int32_t> clips;
    zud::find_ara_items(d, items, clips);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(clips.at("Kick_01"), 0);
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "ARA Data" / "Melodyne");
    const Bytes archive = melodyne_archive();
    dir.write("ARA Data/Melodyne/" + items[0].document, melodyne_file(archive));
    std::string error;
    const std::string path = zud::ara_document_path(dir.path().string() + "/", "", items[0].document, error);
    ASSERT_TRUE(error.empty()) << error;
    Bytes unpacked;
    ASSERT_TRUE(zud::unpack_ara_blob(common::read_file(path), unpacked));
    EXPECT_EQ(unpacked, archive);
    ara::Archive parsed;
    ASSERT_TRUE(zud::split_ara_archive(parsed, unpacked));
    EXPECT_EQ(parsed.cname(3), "GNNote");
    EXPECT_EQ(parsed.cname(4), "");  // no class of that number
    ASSERT_EQ(parsed.entries.size(), 1u);
    EXPECT_EQ(parsed.entries[0].data, "xyz");
}

TEST(MixerSession, TheRealSessionsTablesBelongToItsTracks) {
    ptformat::PTFFormat ptf;
    ASSERT_EQ(ptf.load(fixture("RegionTest.zud"), 44100), ptformat::LOADED);
    const common::BytesView d = ptf.unxored;
    zud::SessionModel model;
    ASSERT_TRUE(zud::decode_session(d, zud::audio_file_refs(ptf), model));
    auto is_track = [&](const std::string& name) {
        return std::any_of(model.tracks.begin(), model.tracks.end(), [&](const zud::Track& t) { return t.name == name; });
    };

    bool aligned = false;
    std::vector<zud::StripBlock> strips;
    zud::find_strip_blocks(d, strips, &aligned);
    EXPECT_TRUE(aligned);
    ASSERT_EQ(strips.size(), 4u);
    std::vector<std::string> names;
    for (const auto& s : strips) {
        EXPECT_TRUE(is_track(s.display_name())) << s.display_name();
        EXPECT_EQ(s.type, zud::STRIP_CHANNEL);
        EXPECT_TRUE(s.active);
        names.push_back(s.display_name());
    }

    std::vector<std::string> buses;
    zud::find_bus_names(d, buses);
    EXPECT_NE(std::find(buses.begin(), buses.end(), "Bus 1-2"), buses.end());
    std::vector<zud::TrackMix> mixes;
    zud::find_track_mixes(d, names, buses, mixes);
    zud::find_automation(d, mixes);
    for (const auto& m : mixes) {
        EXPECT_TRUE(m.matched) << m.name;
        EXPECT_TRUE(is_track(m.name)) << m.name;
        EXPECT_TRUE(std::any_of(strips.begin(), strips.end(), [&](const auto& s) { return s.start < m.fader_pos && m.fader_pos < s.end; }));
        EXPECT_GE(m.lane_count, 3) << m.name;
        EXPECT_TRUE(m.sends.empty()) << m.name;
    }

    std::vector<zud::StripRouting> routings;
    zud::find_sends(d, routings);
    ASSERT_EQ(routings.size(), strips.size());
    for (std::size_t k = 0; k < routings.size(); ++k) {
        EXPECT_EQ(routings[k].start, strips[k].start);
        EXPECT_EQ(routings[k].name, strips[k].name);
        EXPECT_FALSE(routings[k].output_name.empty());
    }

    std::vector<zud::TrackView> views;
    zud::find_track_views(d, strips, views);
    std::vector<std::uint32_t> numbers;
    zud::find_track_numbers(d, strips, numbers);
    EXPECT_EQ(numbers, (std::vector<std::uint32_t>{1, 2, 3, 4}));
    for (const auto& v : views) EXPECT_EQ(v.visible, 1);

    std::map<std::string, std::int32_t> channel_names;
    zud::find_channel_ids(d, mixes, channel_names);
    zud::find_channel_runs(d, mixes, channel_names);
    for (const auto& [name, k] : channel_names) {
        ASSERT_LT(static_cast<std::size_t>(k), mixes.size());
        EXPECT_TRUE(is_track(mixes[static_cast<std::size_t>(k)].name)) << name;
    }
    std::vector<std::pair<std::string, std::int32_t>> colours;
    std::uint32_t off_palette = 0;
    zud::find_track_colors(d, colours, off_palette);
    for (const auto& [name, c] : colours) EXPECT_TRUE(is_track(name)) << name;
    std::map<std::string, zud::MidiStripState> midi_states;
    zud::find_midi_strips(d, midi_states);
    EXPECT_TRUE(midi_states.empty());
    std::vector<zud::MidiChunkStreams> chunks;
    zud::find_midi_chunks(d, chunks);
    EXPECT_TRUE(chunks.empty());
    std::vector<zud::AraItem> items;
    std::map<std::string, std::int32_t> clips;
    zud::find_ara_items(d, items, clips);
    EXPECT_TRUE(items.empty());
    std::vector<std::pair<std::string, std::string>> masters;
    zud::find_master_faders(d, strips, masters);
    for (const auto& [path, track] : masters) EXPECT_TRUE(is_track(track)) << track;
    std::vector<zud::GroupRecord> groups;
    zud::find_groups(d, groups);
    for (const auto& g : groups)
        for (int m : g.members) EXPECT_TRUE(m == 65535 || static_cast<std::size_t>(m) < strips.size()) << g.name;
}

}  // namespace
