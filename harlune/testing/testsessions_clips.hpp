#pragma once
// Sessions for the decoder's tests, beside testsessions.hpp: clip lists and clip records,
// tracks, playlists and placements, clip groups, fades, warp maps, clip gain, name lists,
// tempo and path blocks, in the layouts the decoder reads. Unscrambled, as the decoder
// takes them.
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "container/ticks.hpp"
#include "harlune/testing/testsessions.hpp"

namespace testsessions {

inline Bytes le40b(std::uint64_t v) {
    Bytes b;
    for (int k = 0; k < 5; ++k) b += static_cast<char>((v >> (8 * k)) & 0xff);
    return b;
}
inline Bytes le16s(std::int16_t v) { return le16b(static_cast<std::uint16_t>(v)); }
inline Bytes f32b(float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    return le32b(v);
}
inline Bytes f64b(double f) {
    std::uint64_t v;
    std::memcpy(&v, &f, 8);
    return le64b(v);
}

inline constexpr std::uint64_t ORIGIN = ptxtree::TICK_ORIGIN;

// The fields after a clip name: the flag byte, the widths (five bytes each) and the source
// offset, snap offset, length and start.
inline Bytes packed_fields(std::uint64_t source_offset, std::uint64_t snap, std::uint64_t length, std::uint64_t start,
                           std::uint8_t flag = 0) {
    return Bytes(1, static_cast<char>(flag)) + Bytes("\x50\x55\x50\x00", 4) + le40b(source_offset) + le40b(snap) +
           le40b(length) + le40b(start);
}

struct Clip {
    std::string name;
    std::uint64_t source_offset = 0;
    std::uint64_t length = 1000;
    std::uint64_t start = 0;
    std::uint64_t snap = 0;
    std::uint16_t file = 0;
};

// A clip block (0x2628): the name and its fields, then what follows inside it.
inline Bytes clip_block(const Clip& c, const Bytes& inside = {}, std::uint8_t flag = 0) {
    return blk(0x2628, counted(c.name) + packed_fields(c.source_offset, c.snap, c.length, c.start, flag) + inside, 3);
}
// An entry of the audio clip list (0x2629): the clip block, then the audio file number.
inline Bytes clip_entry(const Clip& c) { return blk(0x2629, clip_block(c) + le32b(c.file) + Bytes(4, '\0'), 3); }
inline Bytes clip_list(const std::vector<Clip>& clips, std::uint16_t ctype = 0x262a) {
    Bytes body = le32b(static_cast<std::uint32_t>(clips.size()));
    for (const auto& c : clips) body += clip_entry(c);
    return blk(ctype, body, 3);
}

// The audio track list (0x1015): per track its name and channel ids.
struct TrackSpec {
    std::string name;
    std::vector<std::uint16_t> ids;
};
inline Bytes track_list(const std::vector<TrackSpec>& tracks) {
    Bytes body = le32b(static_cast<std::uint32_t>(tracks.size()));
    for (const auto& t : tracks) {
        Bytes b = counted(t.name) + Bytes(1, '\0') + le32b(static_cast<std::uint32_t>(t.ids.size()));
        for (auto id : t.ids) b += le16b(id);
        body += blk(0x1014, b, 2);
    }
    return blk(0x1015, body, 2);
}

struct Place {
    std::uint32_t clip = 0;
    std::uint64_t position = 0;  // 40 bits as stored
    bool fade = false;           // holds a fade record rather than a clip
    bool muted = false;
    bool group = false;  // holds a clip record (a clip group)
    std::uint8_t byte15 = 3;
    std::uint16_t value = 0xfffe;
    std::uint8_t flag19 = 0;
    std::uint8_t flag48 = 0;
};

// A placement block (0x104f) and its record (the playlist child, 0x1050 or 0x1056).
inline Bytes placement_block(const Place& p) {
    Bytes b(35, '\0');
    b[0] = p.muted ? 1 : 0;
    b[1] = static_cast<char>(p.flag19);
    b.replace(2, 4, le32b(p.clip));
    b.replace(7, 5, le40b(p.position));
    b[15] = static_cast<char>(p.byte15);
    b.replace(16, 2, le16b(p.value));
    b[18] = p.group ? 1 : 0;
    b[30] = static_cast<char>(p.flag48);
    return blk(0x104f, b, 10);
}
inline Bytes placement(const Place& p, std::uint16_t ctype = 0x1050) {
    return blk(ctype, placement_block(p) + Bytes(1, p.fade ? 1 : 0) + Bytes(1, '\0'), 2);
}
// A playlist (0x1052 sample-based lanes, 0x1057 tick-based): name, count, children, mode.
inline Bytes playlist(const std::string& name, const std::vector<Place>& places, std::uint8_t mode = 1,
                      std::uint16_t ctype = 0x1052, std::uint16_t child = 0x1050) {
    Bytes body = counted(name) + le32b(static_cast<std::uint32_t>(places.size()));
    for (const auto& p : places) body += placement(p, child);
    return blk(ctype, body + Bytes(1, static_cast<char>(mode)) + Bytes(3, '\0'), 3);
}
inline Bytes lanes(const std::vector<Bytes>& playlists, std::uint16_t ctype = 0x1054) {
    Bytes body = le32b(static_cast<std::uint32_t>(playlists.size()));
    for (const auto& p : playlists) body += p;
    return blk(ctype, body, 3);
}

// A clip record (0x262b) of the clip record list: the clip block, then the extra byte and
// the group byte.
struct Record {
    std::string name;
    std::uint64_t field_a = 0;  // source offset; from 10^12 on the group's own timeline
    std::uint64_t length = 0;
    std::uint64_t start = 0;
    bool derived = false;
    bool extra = false;
    std::uint8_t group_byte = 0;
};
inline Bytes clip_record(const Record& r) {
    Bytes clip = blk(0x2628, counted(r.name) + packed_fields(r.field_a, 0, r.length, r.start, r.derived ? 1 : 0), 3);
    return blk(0x262b, clip + Bytes(1, r.extra ? 1 : 0) + Bytes(4, '\0') + Bytes(1, static_cast<char>(r.group_byte)) + Bytes(2, '\0'),
               3);
}
inline Bytes clip_records(const std::vector<Record>& records) {
    Bytes body = le32b(static_cast<std::uint32_t>(records.size()));
    for (const auto& r : records) body += clip_record(r);
    return blk(0x262c, body + Bytes(24, '\0'), 3);
}
// The group playlists (0x2428): playlists whose contents make up the clip groups.
inline Bytes group_playlists(const std::vector<Bytes>& playlists) {
    Bytes body = Bytes(8, '\0');
    for (const auto& p : playlists) body += p;
    return blk(0x2428, body + Bytes(8, '\0'), 3);
}

// A fade record (0x262f).
struct Fade {
    std::uint8_t kind = 3;
    std::uint32_t cut = 0;
    std::uint32_t length = 480;
    std::uint8_t slope = 2;
    std::uint8_t in_kind = 0;
    std::int16_t in_param = 0;
    std::uint8_t out_kind = 0;
    std::int16_t out_param = 0;
    std::size_t tail = 16;  // bytes after the shape fields
    std::uint8_t widths = 0x44;
};
inline Bytes fade_block(const Fade& f) {
    const unsigned w1 = f.widths & 0x0f, w2 = f.widths >> 4;
    Bytes body = Bytes(5, '\0') + Bytes(1, static_cast<char>(f.widths)) + Bytes(2, '\0');
    body += le32b(f.cut).substr(0, w1) + le32b(f.length).substr(0, w2);
    Bytes p(22, '\0');
    p[0] = static_cast<char>(f.kind);
    p[1] = static_cast<char>(f.slope);
    if (f.kind == 3) {
        p[6] = static_cast<char>(f.in_kind);
        p.replace(7, 2, le16s(f.in_param));
    } else {
        p[12] = static_cast<char>(f.out_kind);
        p.replace(13, 2, le16s(f.out_param));
        p[19] = static_cast<char>(f.in_kind);
        p.replace(20, 2, le16s(f.in_param));
    }
    return blk(0x262f, body + p + Bytes(f.tail, '\0'), 3);
}
inline Bytes fade_list(const std::vector<Fade>& fades) {
    Bytes body = le32b(static_cast<std::uint32_t>(fades.size()));
    for (const auto& f : fades) body += fade_block(f);
    return blk(0x262e, body, 3);
}

// A warp block (0x2636) of (tick position from the origin, sample position) points.
inline Bytes warp_block(const std::vector<std::pair<std::uint64_t, std::uint32_t>>& points, std::uint64_t source_start,
                        bool raw_ticks = false) {
    Bytes b(26, '\0');
    b += le16b(static_cast<std::uint16_t>(points.size())) + Bytes(6, '\0') + le64b(source_start);
    for (std::size_t j = 0; j < points.size(); ++j) {
        Bytes pt = le32b(j == 0 ? 0 : points[j].second) + le40b(raw_ticks ? points[j].first : points[j].first + ORIGIN) + Bytes(3, '\0');
        if (j == 0) pt = le40b(raw_ticks ? points[0].first : points[0].first + ORIGIN) + Bytes(3, '\0');
        b += pt;
    }
    return blk(0x2636, b + Bytes(64, '\0'), 3);
}

// The clip gain table (0x2637): per entry its (position, dB) points.
inline Bytes gain_table(const std::vector<std::vector<std::pair<std::int32_t, float>>>& entries) {
    Bytes body = le32b(static_cast<std::uint32_t>(entries.size()));
    for (const auto& e : entries) {
        body += Bytes(4, '\0') + le32b(static_cast<std::uint32_t>(14 + 8 * e.size())) + Bytes(2, '\0') +
                le32b(static_cast<std::uint32_t>(e.size())) + Bytes(8, '\0');
        for (auto [pos, db] : e) body += le32b(static_cast<std::uint32_t>(pos)) + f32b(db);
    }
    return blk(0x2637, body + Bytes(8, '\0'), 3);
}
// A short clip block whose last four bytes give its gain table index.
inline Bytes gain_clip(const std::string& name, std::uint32_t index) { return blk(0x2628, counted(name) + Bytes(4, '\0') + le32b(index), 3); }

// The name list (0x2519) of entries (0x251a) with their type, id and flag.
struct NameEntry {
    std::string name;
    std::uint16_t type = 0;
    std::uint64_t id = 0;
    bool flag = false;
};
inline Bytes name_entry(const NameEntry& e) {
    const std::size_t L = e.name.size();
    Bytes b = le16b(e.type) + counted(e.name) + Bytes(L + 70 - 2 - 4 - L, '\0');
    // o + 14 + L: the 0x2a id marker; o + 18 + L: the id; o + 61 + L: the flag.
    b.replace(12 + L, 4, Bytes("\x2a\0\0\0", 4));
    b.replace(16 + L, 8, le64b(e.id));
    b[59 + L] = e.flag ? 1 : 0;
    return blk(0x251a, b, 2);
}
inline Bytes name_list(const std::vector<NameEntry>& entries) {
    Bytes body = le32b(static_cast<std::uint32_t>(entries.size()));
    for (const auto& e : entries) body += name_entry(e);
    return blk(0x2519, body, 2);
}

// The tempo block ("( Tempo", content type 0x2028) with (tick from the origin, BPM) points.
inline Bytes tempo_block(const std::vector<std::pair<std::uint64_t, double>>& points) {
    Bytes b = "Tempo" + Bytes(44, '\0');
    for (auto [pos, bpm] : points) {
        Bytes pt(61, '\0');
        pt.replace(0, 5, le40b(pos + ORIGIN));
        pt.replace(10, 8, f64b(bpm));
        b += pt;
    }
    return blk(0x2028, b + Bytes(8, '\0'), 3);
}
// The tempo signature followed by a BPM value.
inline Bytes tempo_signature(double bpm) {
    return Bytes("\x14\0\0\0\0\x01\0\0\0\0\0\0\0\0\0\x10\xa5\xd4\xe8\0\0\0\0\x01", 24) + f64b(bpm);
}

// A session of the given blocks: the 20 header bytes, little-endian, then the blocks.
inline Bytes decoded_session(const std::vector<Bytes>& blocks) {
    Bytes s = testing_session::header();
    for (const auto& b : blocks) s += b;
    return s + Bytes(16, '\0');
}

// A large session: `tracks` mono tracks and `clips` clips spread over them, each clip
// placed once with a fade-in before it, and a fade record per placement.
inline Bytes large_session(std::size_t tracks, std::size_t clips) {
    std::vector<Clip> list;
    for (std::size_t k = 0; k < clips; ++k)
        list.push_back({"Clip " + std::to_string(k), 1000 * k, 48000, 1000 * k, 0, static_cast<std::uint16_t>(k % 64)});
    std::vector<TrackSpec> specs;
    for (std::size_t t = 0; t < tracks; ++t) specs.push_back({"Track " + std::to_string(t), {static_cast<std::uint16_t>(t)}});
    std::vector<Bytes> ls;
    std::vector<Fade> fades;
    for (std::size_t t = 0; t < tracks; ++t) {
        std::vector<Place> places;
        for (std::size_t k = t; k < clips; k += tracks) {
            places.push_back({static_cast<std::uint32_t>(fades.size()), 96000 * (k / tracks), true});
            fades.push_back({3, 0, 480, 2, 0, 4096});
            places.push_back({static_cast<std::uint32_t>(k), 96000 * (k / tracks)});
        }
        ls.push_back(playlist(specs[t].name, places));
    }
    return decoded_session({clip_list(list), track_list(specs), lanes(ls), fade_list(fades)});
}

// A MIDI chunk block (0x2000) of notes from a 40-bit origin; with muted given, the table of
// muted notes after the events.
struct Note {
    std::uint64_t position = 0;  // from the origin
    std::uint64_t length = 0;
    std::uint8_t note = 60;
    std::uint8_t velocity = 100;
    std::uint8_t release = 64;
};
inline Bytes midi_chunk(std::uint64_t origin, const std::vector<Note>& notes, const std::vector<std::uint8_t>& muted = {}) {
    const std::uint32_t n = static_cast<std::uint32_t>(notes.size());
    Bytes b = "MdNLB" + Bytes(6, '\0') + le32b(n);
    for (const Note& e : notes) {
        Bytes ev(35, '\0');
        ev.replace(0, 5, le40b(origin + e.position));
        ev[8] = static_cast<char>(e.note);
        ev.replace(9, 5, le40b(e.length));
        ev[17] = static_cast<char>(e.velocity);
        ev[18] = static_cast<char>(e.release);
        b += ev;
    }
    if (!muted.empty()) {
        b += le32b(n) + le32b(11) + Bytes(11 * n, '\0') + le32b(n) + le32b(0x120003) + le16b(0);
        for (auto m : muted) b += Bytes(1, static_cast<char>(m)) + Bytes(17, '\0');
    }
    return blk(0x2000, Bytes(4, '\0') + b + Bytes(40, '\0'), 3);
}
// A MIDI region list (0x2634): per region its name, offset f, length s and chunk number.
struct MidiClip {
    std::string name;
    std::uint64_t f = 0;
    std::uint64_t length = 0;
    std::uint32_t chunk = 0;
};
inline Bytes midi_regions(const std::vector<MidiClip>& regions) {
    Bytes body = le32b(static_cast<std::uint32_t>(regions.size()));
    for (const auto& r : regions) body += blk(0x2633, clip_block({r.name, r.f, r.length}) + le32b(r.chunk) + Bytes(4, '\0'), 3);
    return blk(0x2634, body, 3);
}

}  // namespace testsessions
