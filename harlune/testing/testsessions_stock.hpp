#pragma once
// Fixtures of Avid stock plug-in state: the AAX chunk container whose first sub-record
// ("elck") holds a parameter list of "d_" doubles and "l_" integers; and a loadable session of
// one mono track "Vox" whose inserts hold control values, with Clip Effects on its clip.
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/bytes.hpp"
#include "harlune/testing/testsessions.hpp"
#include "harlune/testing/testsessions_clips.hpp"
#include "harlune/testing/testsessions_mixer.hpp"

namespace testsessions {

using common::Bytes;

inline Bytes be32v(std::uint32_t v) {
    Bytes b;
    common::put_be32(b, v);
    return b;
}

// One entry: the name with its prefix, zero-padded to the next 4-byte boundary, then the
// value big-endian (8 bytes for a double, 4 for an integer).
inline Bytes param_entry(const std::string& key, std::variant<double, std::int32_t> value) {
    const bool is_double = std::holds_alternative<double>(value);
    const std::string name = (is_double ? "d_" : "l_") + key;
    Bytes e = name + Bytes(4 * (name.size() / 4) + 4 - name.size(), '\0');
    if (is_double) {
        std::uint64_t u;
        const double d = std::get<double>(value);
        std::memcpy(&u, &d, 8);
        e += be32v(static_cast<std::uint32_t>(u >> 32)) + be32v(static_cast<std::uint32_t>(u));
    } else {
        e += be32v(static_cast<std::uint32_t>(std::get<std::int32_t>(value)));
    }
    return e;
}

// An AAX chunk container: 17 bytes of head, then sub-records of a 56-byte header (size,
// the plug-in's id, the tag) and their payload.
inline Bytes aax_chunk(const std::vector<std::pair<std::string, Bytes>>& subs, const std::string& id = "AVIDChSt") {
    Bytes out(17, '\0');
    for (const auto& [tag, payload] : subs)
        out += be32v(static_cast<std::uint32_t>(56 + payload.size())) + Bytes(4, '\0') + id + Bytes(4, '\0') + tag + Bytes(32, '\0') +
               payload;
    return out;
}

// A Channel Strip style chunk: the parameter list in its "elck" record.
inline Bytes param_chunk(const std::vector<std::pair<std::string, std::variant<double, std::int32_t>>>& params) {
    Bytes list(4, '\0');
    for (const auto& [k, v] : params) list += param_entry(k, v);
    return aax_chunk({{"elck", list}});
}

// An insert block (0x1038) whose state is a list of control values ("d_" entries eight bytes
// apart): the signature at +25, the name at +33, the list after it; then the active byte.
inline Bytes value_insert(const std::string& sig, const std::string& name, const std::vector<float>& values) {
    Bytes body(16, '\0');
    body[0] = 1;
    body.replace(4, 4, le32b(0x10000));
    body += sig + name + Bytes(1, '\0');
    for (float v : values) body += "d_" + Bytes(6, '\0') + param_entry("", static_cast<double>(v)).substr(4);
    return blk(0x1038, body, 1) + Bytes(1, '\x01');
}

// The Clip Effects table (0x4400) of one id and the clip entry that refers to it.
inline Bytes clip_effects_table(std::uint64_t id, const std::vector<std::pair<std::string, double>>& params) {
    Bytes payload;
    for (const auto& [name, value] : params)
        payload += Bytes("px\x01\x00", 4) + le32b(static_cast<std::uint32_t>(name.size() + 12)) +
                   le32b(static_cast<std::uint32_t>(name.size())) + name + f64b(value);
    return blk(0x4400, le32b(1) + le64b(id) + Bytes(4, '\0') + le32b(static_cast<std::uint32_t>(payload.size())) + payload +
                           Bytes(16, '\0'));
}
inline Bytes clip_effects_entry(const std::string& clip, std::uint64_t id) {
    return blk(0x2629, clip_block({clip, 0, 100}) + le64b(id) + blk(0x4403, Bytes(4, '\0')) + Bytes(8, '\0'), 3);
}

// One mono track "Vox" with the inserts given and one clip "Vox 1", whose Clip Effects are
// clip_effects when not empty; its main output holds output_lanes.
inline Bytes stock_session(const Bytes& inserts, const std::vector<std::pair<std::string, double>>& clip_effects = {},
                           std::uint32_t rate = 48000, const Bytes& output_lanes = {}) {
    Spec spec;
    spec.rate = rate;
    spec.files = {{"vox.wav", 48000 * 10}};
    std::vector<Bytes> blocks = blocks_of(spec);
    mixer::Fader fader;
    mixer::Strip strip;
    strip.head.name = "Vox";
    strip.outputs = {mixer::output(fader, mixer::path_ref(0, "Out 1-2"), output_lanes)};
    strip.extra = inserts;
    blocks.push_back(mixer::io_path(1, "Out 1-2", {1, 2}, 2, 1));
    blocks.push_back(mixer::audio_strip(strip));
    blocks.push_back(name_list({{"Vox"}}));
    blocks.push_back(clip_list({{"Vox 1", 0, 48000, 0, 0, 0}}));
    blocks.push_back(track_list({{"Vox", {0}}}));
    blocks.push_back(lanes({playlist("Vox", {{0, 0}})}));
    if (!clip_effects.empty()) {
        blocks.push_back(clip_effects_table(7, clip_effects));
        blocks.push_back(clip_effects_entry("Vox 1", 7));
    }
    return scrambled(testing_session::session(blocks));
}

// An EQ3 7-Band of three bells and a first-order high-pass, polarity on.
inline std::vector<float> seven_band() {
    std::vector<float> v(38, 0.0f);
    v[2] = 1.5f;
    v[3] = 0.5f;  // output gain 2 dB
    v[4] = 1;     // polarity
    v[5] = 1, v[6] = 1, v[7] = 1, v[8] = 0, v[9] = 100;  // high-pass 6 dB/oct at 100 Hz
    v[10] = 0, v[12] = 200, v[13] = 1;                   // LF out
    v[15] = 1, v[16] = 9, v[17] = 1000, v[18] = 1;       // LMF bell
    v[19] = 1, v[20] = -12, v[21] = 4000, v[22] = 1;     // MF bell
    v[23] = 1, v[24] = 3, v[25] = 8000, v[26] = 0.5f;    // HMF bell
    v[27] = 0, v[29] = 10000, v[30] = 1;                 // HF out
    v[32] = 1, v[33] = 0, v[34] = 1, v[35] = 1, v[36] = 12000;  // low-pass 12 dB/oct, out
    return v;
}

}  // namespace testsessions
