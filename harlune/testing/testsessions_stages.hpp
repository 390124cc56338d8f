#pragma once
// Whole sessions for the tests of the conversion stages, beside the decoder's generators: a
// loadable, scrambled session whose tracks show every kind of row the stages make (a stereo
// pair, a three-leg surround track, an alternate playlist, a clip group, a looped clip,
// overlapping clips, a hidden and an inactive track, and a MIDI track on an instrument).
#include <cstdint>
#include <string>
#include <vector>

#include "harlune/testing/testsessions.hpp"
#include "harlune/testing/testsessions_clips.hpp"
#include "harlune/testing/testsessions_mixer.hpp"

namespace testsessions {

// A placement whose block holds a loop child (0x242b) of the full 59-byte form.
inline Bytes looped_placement(const Place& p, std::uint8_t mode, std::uint32_t count, std::uint64_t loop_length) {
    Bytes body(35, '\0');
    body[1] = static_cast<char>(p.flag19);
    body.replace(2, 4, le32b(p.clip));
    body.replace(7, 5, le40b(p.position));
    body[15] = static_cast<char>(p.byte15);
    body.replace(16, 2, le16b(p.value));
    const Bytes loop = blk(0x242b, Bytes(1, static_cast<char>(mode)) + Bytes(2, '\0') + le64b(loop_length) + Bytes(16, '\0') +
                                       le32b(count) + Bytes(8, '\0') + le64b(0) + Bytes(10, '\0'),
                           1);
    return blk(0x1050, blk(0x104f, body + loop, 10) + Bytes(1, '\0') + Bytes(1, '\0'), 2);
}
// A playlist (0x1052) of ready-made children.
inline Bytes playlist_of(const std::string& name, const std::vector<Bytes>& children, std::uint8_t mode = 1) {
    Bytes body = counted(name) + le32b(static_cast<std::uint32_t>(children.size()));
    for (const auto& c : children) body += c;
    return blk(0x1052, body + Bytes(1, static_cast<char>(mode)) + Bytes(3, '\0'), 3);
}

// The rows of the feature session, as the track order stage lists them.
inline const std::vector<std::pair<std::string, std::string>> FEATURE_ROWS = {
    {"Gtr", "Gtr"},   {"Amb", "Amb"},   {"Vox", "Vox"}, {"Grp", "Grp"},     {"Loop", "Loop"},
    {"Over", "Over"}, {"Hid", "Hid"},   {"Off", "Off"}, {"Synth", "Synth"}, {"Vox.01 [alt playlist]", ""},
};

// The plain (unscrambled) feature session at 48000 Hz.
inline Bytes feature_session_plain() {
    const std::uint64_t S = 48000;
    Spec spec;
    spec.files = {{"Gtr L.wav", 4 * S}, {"Gtr R.wav", 4 * S}, {"Amb.wav", 4 * S}, {"Vox.wav", 4 * S}, {"Vox_02.wav", 4 * S},
                  {"Pieces.wav", 4 * S}, {"Loop.wav", 4 * S}, {"Over.wav", 4 * S}, {"Hid.wav", 4 * S}, {"Off.wav", 4 * S}};
    const std::vector<Clip> clips = {
        {"Gtr L", 0, 2 * S, 0, 0, 0},     {"Gtr R", 0, 2 * S, 0, 0, 1},  {"Amb", 0, 2 * S, 0, 0, 2},      {"Vox", 0, 2 * S, 0, 0, 3},
        {"Vox_02", 0, 2 * S, 0, 0, 4},    {"Piece A", 0, S, 0, 0, 5},    {"Piece B", S, S, 0, 0, 5},      {"Loop", 0, S, 0, 0, 6},
        {"Over A", 0, 2 * S, 0, 0, 7},    {"Over B", 0, 2 * S, 0, 0, 7}, {"Hid", 0, 2 * S, 0, 0, 8},      {"Off", 0, 2 * S, 0, 0, 9},
    };
    const std::vector<TrackSpec> tracks = {{"Gtr", {0, 1}}, {"Amb", {2, 3, 4}}, {"Vox", {5, 6}}, {"Grp", {7}},
                                           {"Loop", {8}},   {"Over", {9}},      {"Hid", {10}},   {"Off", {11}}};
    std::vector<Bytes> lanes_list = {
        playlist("Gtr", {{0, 0}}),        playlist("Gtr", {{1, 0}}),
        playlist("Amb", {{2, 0}}),        playlist("Amb", {{2, 0}}),
        playlist("Amb", {{2, 0}}),        playlist("Vox", {{3, 0}}),
        playlist("Vox.01", {{4, 0}}),     playlist("Grp", {{0, S, false, false, true}}),
        playlist_of("Loop", {looped_placement({7, 0}, 2, 3, 0)}),
        playlist("Over", {{8, 0}, {9, S}}),
        playlist("Hid", {{10, 0}}),       playlist("Off", {{11, 0}}),
    };
    // The clip group: one record (offset 0 on its own timeline, two seconds long) whose
    // group playlist holds the two pieces end to end.
    const Bytes records = clip_records({{"Grp group", ORIGIN, 2 * S, 0}});
    const Bytes groups = group_playlists({playlist("Grp group", {{5, ORIGIN}, {6, ORIGIN + S}})});

    using mixer::Strip;
    Strip gtr, amb, vox, grp, loop, over, hid, off, synth;
    gtr.head.name = "Gtr";
    gtr.channels = 2;
    amb.head.name = "Amb";
    amb.channels = 3;
    vox.head.name = "Vox";
    grp.head.name = "Grp";
    loop.head.name = "Loop";
    over.head.name = "Over";
    hid.head.name = "Hid";
    off.head.name = "Off";
    off.active = false;
    synth.head.name = "Synth";
    mixer::Patch p;
    using mixer::audio_strip;
    const std::vector<Bytes> strips = {audio_strip(gtr),  audio_strip(amb), audio_strip(vox), audio_strip(grp), audio_strip(loop),
                                       audio_strip(over), audio_strip(hid), audio_strip(off), mixer::instrument_strip(synth, p)};
    std::vector<NameEntry> names;
    for (const char* n : {"Gtr", "Amb", "Vox", "Grp", "Loop", "Over", "Hid", "Off", "Synth"}) names.push_back({n});
    std::vector<Bytes> displays;
    for (int k = 0; k < 9; ++k) displays.push_back(mixer::display_record(mixer::Display{k + 1, static_cast<std::uint8_t>(k == 6 ? 0 : 1)}));

    // The MIDI track: one region of two notes on a chunk, placed one quarter note in.
    const std::uint64_t origin = ORIGIN + 5 * 960000;
    const Bytes chunk = midi_chunk(origin, {{0, 960000, 60, 100}, {960000, 960000, 64, 90}});
    const Bytes regions = midi_regions({{"Synth clip", origin, 2 * 960000, 0}});
    const Bytes midi_lanes = lanes({playlist("Synth", {{0, ORIGIN + 960000}}, 2, 0x1057, 0x1056)}, 0x1058);

    std::vector<Bytes> blocks = blocks_of(spec);
    for (const Bytes& b : strips) blocks.push_back(b);
    blocks.push_back(name_list(names));
    for (const Bytes& b : displays) blocks.push_back(b);
    blocks.push_back(clip_list(clips));
    blocks.push_back(track_list(tracks));
    blocks.push_back(lanes(lanes_list));
    blocks.push_back(records);
    blocks.push_back(groups);
    blocks.push_back(chunk);
    blocks.push_back(regions);
    blocks.push_back(midi_lanes);
    return testing_session::session(blocks);
}

inline Bytes feature_session() { return scrambled(feature_session_plain()); }

}  // namespace testsessions
