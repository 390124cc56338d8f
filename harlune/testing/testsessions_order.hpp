#pragma once
// Sessions in either byte order, for the library layer's lists: the audio file list, clips,
// tracks and their placements, MIDI chunks, MIDI clips and MIDI playlists, scrambled as a
// session file is.
#include <cstdint>
#include <string>
#include <vector>

#include "harlune/testing/testsessions.hpp"

namespace testsessions {

// Writes numbers and blocks in one byte order.
struct Order {
    bool big = true;
    Bytes uint(std::uint64_t v, unsigned n) const {
        Bytes b(n, '\0');
        for (unsigned k = 0; k < n; ++k) b[big ? n - 1 - k : k] = static_cast<char>((v >> (8 * k)) & 0xff);
        return b;
    }
    Bytes u16(unsigned v) const { return uint(v, 2); }
    Bytes u32(std::uint64_t v) const { return uint(v, 4); }
    Bytes counted(const std::string& s) const { return u32(s.size()) + s; }
    Bytes blk(unsigned ctype, const Bytes& body, unsigned btype = 1) const {
        return "\x5a" + u16(btype) + u32(body.size() + 2) + u16(ctype) + body;
    }
    // A clip block (0x2628): the name, a flag byte, the field widths and the source offset,
    // snap offset, length and start of five bytes each.
    Bytes clip_block(const std::string& name, std::uint64_t offset, std::uint64_t length, std::uint64_t start = 0) const {
        return blk(0x2628, counted(name) + Bytes("\0\x50\x55\x50\0", 5) + uint(offset, 5) + uint(0, 5) + uint(length, 5) +
                               uint(start, 5),
                   3);
    }
    // A placement (0x104f in its record): the clip number and the position, 32 bits on a
    // sample-based playlist and 40 on a tick-based one.
    Bytes placement(std::uint32_t clip, std::uint64_t position, unsigned width, std::uint16_t record) const {
        Bytes b = Bytes(2, '\0') + u32(clip) + Bytes(1, '\0') + uint(position, width);
        b += Bytes(35 - b.size(), '\0');
        return blk(record, blk(0x104f, b, 10) + Bytes(2, '\0'), 2);
    }
};

struct OrderedClip {
    std::string name;
    std::uint64_t offset = 0, length = 1000, start = 0;
    std::uint32_t file = 0;
};
struct OrderedPlace {
    std::uint32_t clip = 0;
    std::uint64_t position = 0;
};
struct OrderedTrack {
    std::string name;
    std::vector<std::uint16_t> ids;
    std::vector<OrderedPlace> places;  // on the playlist of the track's place in the list
};
struct OrderedMidi {
    std::string name;                       // the MIDI playlist
    std::uint64_t origin = 0;               // the chunk's origin, in ticks
    std::vector<std::uint64_t> note_starts; // from the origin; every note 480 ticks of key 60
    std::uint64_t position = 0;             // of its one placement, 40 bits as stored
};

struct OrderedSpec {
    std::vector<std::string> files = {"Kick.wav"};
    std::vector<OrderedClip> clips;
    std::vector<OrderedTrack> tracks;
    std::vector<OrderedMidi> midi;
};

// The session file: header, head block, version, rate, file list, clips, tracks, lanes,
// MIDI blocks, index.
inline Bytes ordered_session(const OrderedSpec& s, const Order& w) {
    std::vector<Bytes> blocks;
    blocks.push_back(w.blk(0x2067, Bytes(18, '\0') + w.u32(12 - 2)));
    blocks.push_back(w.blk(0x1028, Bytes("\x03\x18", 2) + w.u32(48000) + Bytes(8, '\0') + w.counted("Users"), 10));
    Bytes names = w.u32(s.files.size() + 1);
    for (const auto& f : s.files) names += Bytes(1, '\x02') + w.u32(0) + w.counted(f) + "EVAW";
    names += Bytes(1, '\0') + w.u32(0xffffffff) + w.counted("Macintosh HD") + "\xe6\x04\xf3\xd8";
    Bytes list = w.u32(s.files.size()) + w.blk(0x103a, names);
    for (std::size_t k = 0; k < s.files.size(); ++k)
        list += w.blk(0x1003, w.u32(1) + w.blk(0x1001, w.u32(48000) + Bytes("\x01\x18", 2) + w.uint(96000, 8) + Bytes(8, '\0'), 2), 7);
    blocks.push_back(w.blk(0x1004, list, 2));
    Bytes clips = w.u32(s.clips.size());
    for (const auto& c : s.clips) clips += w.blk(0x2629, w.clip_block(c.name, c.offset, c.length, c.start) + w.u32(c.file) + Bytes(4, '\0'), 3);
    blocks.push_back(w.blk(0x262a, clips, 3));
    Bytes tracks = w.u32(s.tracks.size()), lanes = w.u32(s.tracks.size());
    for (const auto& t : s.tracks) {
        Bytes b = w.counted(t.name) + Bytes(1, '\0') + w.u32(t.ids.size());
        for (auto id : t.ids) b += w.u16(id);
        tracks += w.blk(0x1014, b, 2);
        Bytes lane = w.counted(t.name) + w.u32(t.places.size());
        for (const auto& p : t.places) lane += w.placement(p.clip, p.position, 4, 0x1050);
        lanes += w.blk(0x1052, lane + Bytes("\x01\0\0\0", 4), 3);
    }
    blocks.push_back(w.blk(0x1015, tracks, 2));
    blocks.push_back(w.blk(0x1054, lanes, 3));
    if (!s.midi.empty()) {
        Bytes regions = w.u32(s.midi.size()), playlists = w.u32(s.midi.size());
        for (std::size_t k = 0; k < s.midi.size(); ++k) {
            const OrderedMidi& m = s.midi[k];
            Bytes chunk = Bytes(4, '\0') + "MdNLB" + Bytes(6, '\0') + w.u32(m.note_starts.size());
            for (auto at : m.note_starts) {
                Bytes ev = w.uint(m.origin + at, 5) + Bytes(3, '\0') + Bytes(1, '\x3c') + w.uint(480, 5) + Bytes(3, '\0') + "\x64";
                chunk += ev + Bytes(35 - ev.size(), '\0');
            }
            blocks.push_back(w.blk(0x2000, chunk + Bytes(40, '\0'), 3));
            regions += w.blk(0x2633, w.clip_block(m.name, 0, 960000) + w.u32(k) + Bytes(4, '\0'), 3);
            playlists += w.blk(0x1057, w.counted(m.name) + w.u32(1) + w.placement(static_cast<std::uint32_t>(k), m.position, 5, 0x1056) +
                                           Bytes("\x01\0\0\0", 4),
                               3);
        }
        blocks.push_back(w.blk(0x2634, regions, 3));
        blocks.push_back(w.blk(0x1058, playlists, 3));
    }
    Bytes body;
    for (const auto& b : blocks) body += b;
    const auto last = static_cast<std::uint32_t>(ptxtree::HEADER_LEN + 11 + body.size());
    const Bytes plain = testing_session::header(0x05, 0x3c, w.big ? 1 : 0) + "\x5a" + w.u16(1) + w.u32(4) + w.u32(last) + body +
                        w.blk(0x0002, Bytes(4, '\0'));
    return ptxtree::scramble(plain);
}

}  // namespace testsessions
