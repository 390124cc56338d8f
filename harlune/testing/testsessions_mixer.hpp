#pragma once
// Sessions for the tests of the mixer side of the decoder, beside testsessions_clips.hpp:
// strips of every kind with their name records, faders, outputs, paths, sends and lanes,
// the track name list, display records, groups, I/O paths, MIDI mix and patch records,
// real-time properties, MIDI destinations, VCA faders, MIDI event chunks and the Melodyne
// records, in the layouts the readers take. Unscrambled, as the decoder takes them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "harlune/testing/testsessions_clips.hpp"

namespace testsessions::mixer {

inline Bytes cat(const std::vector<Bytes>& parts) {
    Bytes b;
    for (const auto& p : parts) b += p;
    return b;
}
inline Bytes byte(unsigned v) { return Bytes(1, static_cast<char>(v & 0xff)); }
inline Bytes le32s(std::int32_t v) { return le32b(static_cast<std::uint32_t>(v)); }

// ---- strips ---------------------------------------------------------------------------------

inline Bytes name_record(const std::string& name) { return blk(0x2619, counted(name)); }

// The strip head (0x102d): the name record, then the solo, automation-mode and trim bytes.
struct Head {
    std::string name;
    std::uint8_t solo = 0, mode = 1, trim = 0;
};
inline Bytes strip_head(const Head& h) { return blk(0x102d, name_record(h.name) + byte(h.solo) + byte(h.mode) + byte(h.trim) + Bytes(3, '\0'), 2); }

// The run after the head: the channel count less one, then the active byte last.
inline Bytes strip_run(int channels, bool active) { return byte(channels - 1) + Bytes(2, '\0') + byte(active ? 1 : 0); }
inline Bytes insert_list() { return blk(0x2627, Bytes(6, '\0')); }

// An automation lane (0x260a): point count, tick flag, the value before the first point, then
// (position, value) points.
struct Lane {
    std::int16_t initial = 0;
    std::vector<std::pair<std::uint32_t, std::int16_t>> points;
    bool ticks = false;
    Lane(std::int16_t i = 0, std::vector<std::pair<std::uint32_t, std::int16_t>> p = {}, bool t = false)
        : initial(i), points(std::move(p)), ticks(t) {}
};
inline Bytes lane(const Lane& l) {
    Bytes b(16, '\0');
    b += le16b(static_cast<std::uint16_t>(l.points.size())) + (l.ticks ? Bytes("\x01\0\0\0\0", 5) : Bytes(5, '\0')) + Bytes(3, '\0');
    b += le16s(l.initial);
    for (auto [pos, v] : l.points) b += le32b(pos) + le16s(v);
    return blk(0x260a, b + Bytes(2, '\0'));
}
inline Bytes lane_group(const std::vector<Lane>& lanes) {
    Bytes b(1, '\x01');
    for (const auto& l : lanes) b += lane(l);
    return blk(0x260c, b, 2);
}

// A fader record (0x1029) of 157 or more: post flag, level in tenths of a dB, the stereo
// word, the pan (left knob) and the right knob.
struct Fader {
    std::int32_t level = 0;
    bool post = true;
    std::int32_t stereo = 0;
    std::int32_t pan = 0;
    std::int32_t right = 0;
    std::size_t size = 157;
};
inline Bytes fader(const Fader& f) {
    Bytes b(f.size - 2, '\0');
    b[0] = f.post ? 1 : 0;
    b.replace(1, 4, le32s(f.level));
    b.replace(5, 4, le32s(f.stereo));
    b.replace(13, 4, le32s(f.pan));
    b.replace(41, 4, le32s(f.right));
    return blk(0x1029, b, 13);
}

// A path reference (0x260e): the path number, then the path's name at block +45.
inline Bytes path_ref(std::uint16_t number, const std::string& name) { return blk(0x260e, le16b(number) + Bytes(34, '\0') + counted(name) + Bytes(2, '\0'), 4); }

// An output or send (0x260d): the fader record first, then the path and the lanes.
inline Bytes output(const Fader& f, const Bytes& path, const Bytes& lanes = {}) { return blk(0x260d, fader(f) + path + lanes, 5); }

// A channel strip (0x261b and the other strip kinds): head, run, insert list, then the rest.
struct Strip {
    Head head;
    int channels = 1;
    bool active = true;
    std::vector<Bytes> outputs;
    Bytes extra;
};
inline Bytes strip(std::uint16_t ct, const Strip& s) {
    return blk(ct, strip_head(s.head) + strip_run(s.channels, s.active) + insert_list() + cat(s.outputs) + s.extra, 8);
}
inline Bytes channel_strip(const Strip& s) { return strip(0x261b, s); }

// An audio track's strip (0x2624 > 0x261c > 0x261b); inside the 0x261c, after the channel
// strip: the channel index run (or none), the voice record (0x200b) after FF FF (voice on)
// or 00 00 (voice off), and an Elastic Audio plug-in name when given.
struct Audio {
    Strip strip;
    Bytes run;  // [u32 first][u16 count][count u32]
    bool voice = true;
    std::string elastic;
};
inline Bytes channel_run(std::uint32_t first, const std::vector<std::uint32_t>& values) {
    Bytes b = le32b(first) + le16b(static_cast<std::uint16_t>(values.size()));
    for (auto v : values) b += le32b(v);
    return b;
}
inline Bytes audio_strip(const Audio& a) {
    Bytes inside = channel_strip(a.strip) + a.run + (a.voice ? Bytes("\xff\xff", 2) : Bytes(2, '\0')) + blk(0x200b, Bytes(4, '\0'));
    if (!a.elastic.empty()) inside += blk(0x252c, Bytes(2, '\0')) + counted(a.elastic);
    return blk(0x2624, blk(0x261c, inside + Bytes(2, '\0')), 3);
}
inline Bytes audio_strip(const Strip& s) {
    Audio a;
    a.strip = s;
    return audio_strip(a);
}
inline Bytes aux_strip(const Strip& s) { return blk(0x261e, channel_strip(s), 3); }

// A master fader strip (0x261d): head, run, inserts, its channel strip, the master fader
// record (0x2612) naming the path it follows.
inline Bytes master_strip(const Strip& s, const std::string& path) {
    return blk(0x261d, strip_head(s.head) + strip_run(s.channels, s.active) + insert_list() + channel_strip(s) +
                           blk(0x2612, Bytes(2, '\0') + path_ref(0, path) + Bytes(4, '\0'), 3),
               8);
}

// The MIDI record (0x2036) of a MIDI or instrument strip.
struct Patch {
    std::uint8_t volume = 90, pan = 64, program = 5;
    std::uint32_t mute = 0;
    std::int32_t output = 0;       // 1-based destination, 0 when the track plays an instrument
    bool plays_instrument = false;
    std::uint64_t key = 0;         // the instrument key (0: none stored)
    std::size_t size = 69;
};
inline Bytes patch(const Patch& p) {
    Bytes b(p.size - 2, '\0');
    auto put = [&](std::size_t at, const Bytes& v) {
        if (at + v.size() <= b.size()) b.replace(at, v.size(), v);
    };
    put(0, byte(p.volume));
    put(4, le32b(p.mute));
    put(8, byte(p.pan));
    put(12, le32s(p.output));
    put(16, byte(p.program));
    put(34, le32b(p.plays_instrument ? 1 : 0));
    if (p.key) {
        put(55, le32b(42));
        put(59, le64b(p.key));
    }
    return blk(0x2036, b, 2);
}
// A MIDI mix block (0x2611).
inline Bytes midi_mix(const Bytes& inside) { return blk(0x2611, Bytes(2, '\0') + inside, 3); }
inline Bytes midi_strip(const Head& h, const Bytes& inside) { return blk(0x2620, strip_head(h) + strip_run(1, true) + inside, 8); }
inline Bytes instrument_strip(const Strip& s, const Patch& p) {
    return blk(0x2621, strip_head(s.head) + strip_run(s.channels, s.active) + insert_list() + patch(p) + cat(s.outputs), 8);
}
inline Bytes vca_strip(const Head& h, const std::vector<std::int32_t>& levels) {
    Bytes b;
    for (auto l : levels) b += blk(0x2514, le32s(l) + Bytes(9, '\0'), 2);
    return blk(0x261f, strip_head(h) + strip_run(1, true) + b, 8);
}
inline Bytes video_strip(const Head& h) { return blk(0x2623, strip_head(h) + strip_run(1, true), 8); }

// ---- session tables -------------------------------------------------------------------------

// An I/O path declaration (0x1021): kind, name, channels, the id marker and the id.
inline Bytes io_path(std::uint8_t kind, const std::string& name, const std::vector<std::uint16_t>& channels, std::int32_t id0,
                     std::int32_t id1) {
    Bytes b = byte(kind) + Bytes(1, '\0') + counted(name) + le32b(static_cast<std::uint32_t>(channels.size()));
    for (auto c : channels) b += le16b(c);
    return blk(0x1021, b + Bytes(3, '\0') + le32b(42) + le32s(id0) + le32s(id1) + Bytes(4, '\0'), 2);
}
// A strip's input reference: the name, four zero bytes, 42, the path id, 0, the kind, 0 0.
inline Bytes input_ref(const std::string& name, std::int32_t id0, std::int32_t id1, std::uint8_t kind) {
    return counted(name) + Bytes(4, '\0') + le32b(42) + le32s(id0) + le32s(id1) + Bytes(1, '\0') + byte(kind) + Bytes(2, '\0');
}

// A track display record (0x2015): the view fields after its first child, the colour 23
// bytes after that child's end (or one byte after a 0x2104 child that covers that place),
// the track number after the 0x2434 block, the number again in the last four bytes; the
// solo-safe byte follows the record.
struct Display {
    int number = 1;
    std::uint8_t visible = 1;
    std::uint16_t height = 36;
    std::string comment;
    std::optional<std::int16_t> colour;
    bool colour_child = false;  // a 0x2104 child covers the colour's first place
    std::optional<std::uint16_t> px;  // the height in pixels, at 10 in the run after that child
    bool number_block = true;
    std::uint8_t solo_safe = 0;
    Display(int n = 1, std::uint8_t vis = 1, std::uint16_t h = 36, std::string c = {}) : number(n), visible(vis), height(h), comment(std::move(c)) {}
};
inline Bytes display_record(const Display& v) {
    Bytes first = blk(0x2038, blk(0x2037, Bytes(2, '\0')) + Bytes(1, '\0'));
    Bytes b = first + Bytes(1, '\0') + byte(v.visible) + Bytes(4, '\0') + le16b(v.height) + counted(v.comment);
    const std::size_t e = first.size();  // from the body start; the record start is 9 before
    if (v.comment.size() <= 10) {
        b.resize(e + 22, '\0');
        if (v.colour_child) b += blk(0x2104, Bytes(21, '\x11')) + Bytes(1, '\0');
        else b += Bytes(1, '\0');
        b += le16s(v.colour.value_or(-2));
        if (v.colour_child && v.px) b += Bytes(7, '\0') + le16b(*v.px) + Bytes(8, '\0');
    }
    b += Bytes(4, '\0');
    if (v.number_block) b += blk(0x2434, Bytes(9, '\0')) + le32b(static_cast<std::uint32_t>(v.number)) + Bytes(2, '\0');
    b += le32b(static_cast<std::uint32_t>(v.number));
    return blk(0x2015, b, 0x12) + byte(v.solo_safe);
}

// A group (0x202a): name, kind, colour, members, VCA, attributes.
struct Group {
    std::string name = "Drums";
    std::uint8_t kind = 1, colour = 3;
    bool colour_on = true;
    std::vector<std::uint16_t> members = {0, 1};
    std::uint16_t vca = 0xffff;
    std::optional<Bytes> attributes;  // the 0x258e body
    bool terminator = true;
};
inline Bytes group(const Group& g) {
    Bytes b = counted(g.name) + byte(g.kind) + byte(g.colour) + Bytes(3, '\0') + byte(g.colour_on ? 1 : 0) +
              Bytes(1, '\0') + le32b(static_cast<std::uint32_t>(g.members.size()));
    for (auto m : g.members) b += le16b(m);
    b += g.terminator ? Bytes("\xfe\xff", 2) : Bytes(2, '\0');
    b += Bytes(8, '\0') + le16b(g.vca) + Bytes(8, '\0');
    if (g.attributes) b += blk(0x258e, *g.attributes);
    return blk(0x202a, b + Bytes(12, '\0'), 3);
}

// Real-time properties (0x2502): quantize, swing, then the fields from +89 on.
struct Realtime {
    bool quantize = false;
    std::uint8_t swing = 0;
    bool delay_on = false;
    std::uint32_t delay_word = 0;
    bool delay_negative = false;
    bool velocity_on = false;
    std::uint8_t velocity_scale = 100;
    std::int8_t velocity_offset = 0;
    bool transpose_on = false;
    std::int8_t octaves = 0, semitones = 0;
    std::size_t head = 0;  // size of a nested 0x103d block at +13 (0: none)
};
inline Bytes realtime(const Realtime& r) {
    const std::size_t d = r.head ? r.head - 59 : 0;
    Bytes b(160 + d - 9, '\0');  // block +9 onward
    auto at = [&](std::size_t block_offset, unsigned v) { b[block_offset - 9] = static_cast<char>(v); };
    if (r.head) b.replace(13 - 9, 9 + r.head - 2, blk(0x103d, Bytes(r.head - 2, '\0')));
    at(11, r.quantize ? 1 : 0);
    at(54, r.swing);
    at(d + 133, r.delay_on ? 1 : 0);
    at(d + 134, r.delay_negative ? 1 : 0);
    b.replace(d + 136 - 9, 4, le32b(r.delay_word));
    at(d + 148, r.velocity_on ? 1 : 0);
    at(d + 149, r.velocity_scale);
    at(d + 151, static_cast<std::uint8_t>(r.velocity_offset));
    at(d + 156, r.transpose_on ? 1 : 0);
    at(d + 158, static_cast<std::uint8_t>(r.octaves));
    at(d + 159, static_cast<std::uint8_t>(r.semitones));
    return blk(0x2502, b, 3);
}

// The MIDI destination list (0x2004) of entries (0x2005): a name record (0x2006) with the
// number byte after the name, the identity (0x2097) and the word (0x2401).
struct Destination {
    std::string name;
    std::uint8_t number = 0;
    bool id = true;
};
inline Bytes destinations(const std::vector<Destination>& list, std::uint32_t word = 7) {
    Bytes b = le32b(word) + Bytes(2, '\0');
    for (const auto& e : list) {
        Bytes in = blk(0x2006, Bytes(2, '\0') + counted(e.name) + byte(e.number) + Bytes(2, '\0'));
        if (e.id) in += blk(0x2097, Bytes(13, '\0') + Bytes("0123456789abcdef", 16) + Bytes(2, '\0'));
        in += blk(0x2401, le32b(9));
        b += blk(0x2005, in);
    }
    return blk(0x2004, b, 2);
}

// ---- MIDI chunks ----------------------------------------------------------------------------

// A chunk: "MdNLB", the note count, the 35-byte notes from +15 (times from origin).
inline Bytes chunk_bytes(std::uint64_t origin, const std::vector<Note>& notes) {
    Bytes b = "MdNLB" + Bytes(6, '\0') + le32b(static_cast<std::uint32_t>(notes.size()));
    for (const Note& n : notes) {
        Bytes e(35, '\0');
        e.replace(0, 5, le40b(origin + n.position));
        e[8] = static_cast<char>(n.note);
        e.replace(9, 5, le40b(n.length));
        e[17] = static_cast<char>(n.velocity);
        b += e;
    }
    return b;
}
// A chunk block (0x2000): the chunk, then the runs given.
inline Bytes midi_chunk_with(std::uint64_t origin, const std::vector<Note>& notes, const Bytes& runs) {
    return blk(0x2000, Bytes(4, '\0') + chunk_bytes(origin, notes) + runs + Bytes(40, '\0'), 3);
}
struct Control {
    std::uint64_t time = 0;  // 40-bit ticks as stored
    std::int32_t value = 0;
};
// A controller run: "MdCDS", "Mdss" at +11, kind and number, then "MdCD" and the points.
inline Bytes controller_run(std::uint8_t kind, std::uint8_t number, const std::vector<Control>& points, std::uint32_t g = 4) {
    Bytes b = "MdCDS" + Bytes(6, '\0') + "Mdss" + Bytes(2, '\0') + le32b(g) + byte(kind) + byte(number) + Bytes(g - 2, '\0');
    b += "MdCD" + Bytes(2, '\0') + le32b(static_cast<std::uint32_t>(12 * points.size() + 4)) + le32b(static_cast<std::uint32_t>(points.size()));
    for (const auto& p : points) b += le40b(p.time) + Bytes(3, '\0') + le32s(p.value);
    return b;
}
// An event run: "MdES", "MdTE" at +10, "L" at +14, the length of what follows +21, the count
// and the events.
inline Bytes event_run(const std::vector<std::pair<std::uint64_t, Bytes>>& events, int cut = 0) {
    Bytes e = le32b(static_cast<std::uint32_t>(events.size()));
    for (const auto& [t, bytes] : events)
        e += le40b(t) + Bytes(3, '\0') + byte(1) + Bytes(1, '\0') + le32b(static_cast<std::uint32_t>(bytes.size() + 5)) + Bytes(1, '\0') +
             le32b(static_cast<std::uint32_t>(bytes.size())) + bytes;
    return "MdES" + Bytes(6, '\0') + "MdTE" + "L" + Bytes(2, '\0') + le32b(static_cast<std::uint32_t>(e.size() + cut)) + e;
}
// ---- Melodyne --------------------------------------------------------------------------------

using Id = std::array<std::uint8_t, 16>;
inline Bytes id_bytes(const Id& id) { return Bytes(reinterpret_cast<const char*>(id.data()), id.size()); }
inline Id id_of(std::uint8_t seed) {
    Id id{};
    for (std::size_t k = 0; k < id.size(); ++k) id[k] = static_cast<std::uint8_t>(seed * 16 + k + 1);
    return id;
}
inline Bytes ara_plugin(const std::string& name) { return blk(0x4807, Bytes(12, '\0') + counted(name) + Bytes(2, '\0')); }
inline Bytes ara_inner(const Id& id, const std::string& name) { return blk(0x480a, id_bytes(id) + counted(name) + Bytes(2, '\0')); }
inline Bytes ara_outer(const Id& id, const std::string& name, const std::vector<Bytes>& inners) {
    return blk(0x480b, id_bytes(id) + counted(name) + cat(inners) + Bytes(2, '\0'));
}
// An archive (0x480c): its kind, the records, then the document name.
inline Bytes ara_archive(const std::string& kind, const std::vector<Bytes>& records, const std::string& document) {
    Bytes b = counted(kind) + Bytes(8, '\0') + cat(records);
    if (!document.empty()) b += Bytes(3, '\0') + counted(document);
    return blk(0x480c, b + Bytes(4, '\0'));
}
// A clip entry (0x2629 > 0x2628) whose record holds the given identities after its name.
inline Bytes ara_clip(const std::string& name, const std::vector<Id>& ids) {
    Bytes after;
    for (const auto& id : ids) after += id_bytes(id) + Bytes(2, '\0');
    return blk(0x2629, blk(0x2628, counted(name) + packed_fields(0, 0, 1000, 0) + blk(0x2523, after), 3) + Bytes(8, '\0'), 3);
}

}  // namespace testsessions::mixer
