#pragma once
// Movies made of boxes for the tests: MP4 boxes and a small movie of one video track and an
// optional sound track with an edit list.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.hpp"

namespace movie_testing {

using common::Bytes;

inline Bytes be(std::uint64_t v, int n) {
    Bytes b;
    for (int k = n - 1; k >= 0; --k) b += static_cast<char>((v >> (8 * k)) & 0xff);
    return b;
}

inline Bytes box(const std::string& type, const Bytes& payload) { return be(8 + payload.size(), 4) + type + payload; }

// A movie or media header: version 0 with 32-bit times, version 1 with 64-bit ones.
inline Bytes header(const std::string& type, std::uint32_t scale, std::uint64_t duration, int version = 0) {
    if (version == 1) return box(type, be(1, 1) + be(0, 3) + be(0, 8) + be(0, 8) + be(scale, 4) + be(duration, 8) + Bytes(4, '\0'));
    return box(type, be(static_cast<std::uint64_t>(version), 1) + be(0, 3) + be(0, 4) + be(0, 4) + be(scale, 4) +
                         be(duration, 4) + Bytes(4, '\0'));
}

inline Bytes hdlr(const std::string& kind) { return box("hdlr", Bytes(8, '\0') + kind + Bytes(12, '\0')); }

inline Bytes stsd(const std::string& codec, std::uint16_t width, std::uint16_t height) {
    return box("stsd", be(0, 4) + be(1, 4) + be(86, 4) + codec + Bytes(24, '\0') + be(width, 2) + be(height, 2) +
                           Bytes(46, '\0'));
}

// stts of (count, delta) entries.
inline Bytes stts(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& entries) {
    Bytes p = be(0, 4) + be(entries.size(), 4);
    for (auto [n, d] : entries) p += be(n, 4) + be(d, 4);
    return box("stts", p);
}

// elst of media times, version 0 (32-bit) or 1 (64-bit).
inline Bytes elst(const std::vector<std::int64_t>& media, int version = 0) {
    Bytes p = be(static_cast<std::uint64_t>(version), 1) + be(0, 3) + be(media.size(), 4);
    for (auto m : media)
        p += version == 1 ? be(1000, 8) + be(static_cast<std::uint64_t>(m), 8) + be(0x10000, 4)
                          : be(1000, 4) + be(static_cast<std::uint32_t>(m), 4) + be(0x10000, 4);
    return box("elst", p);
}

inline Bytes video_trak(std::uint32_t scale, std::uint32_t ticks, std::uint64_t duration, std::uint16_t width = 1280,
                        std::uint16_t height = 720, const std::string& codec = "avc1") {
    return box("trak", box("mdia", header("mdhd", scale, duration) + hdlr("vide") +
                                       box("minf", box("stbl", stsd(codec, width, height) + stts({{1000, ticks}})))));
}

// A sound track; with edits, an edit list of those media times.
inline Bytes sound_trak(std::uint32_t scale, const std::optional<std::vector<std::int64_t>>& edits) {
    Bytes t = edits ? box("edts", elst(*edits)) : Bytes();
    return box("trak", t + box("mdia", header("mdhd", scale, scale * 10ull) + hdlr("soun")));
}

// A whole MP4 file: ftyp, moov of a movie header and the tracks, then an mdat.
inline Bytes mp4(std::uint32_t movie_scale, std::uint64_t movie_duration, const Bytes& traks) {
    return box("ftyp", "isom" + be(0, 4) + "isomavc1") + box("moov", header("mvhd", movie_scale, movie_duration) + traks) +
           box("mdat", Bytes(64, '\x55'));
}

// The movie of the tests: 10 s of 1280 x 720 at 25 frames a second, with AAC-like sound at
// 48000 Hz whose edit list starts at the encoder's priming.
inline Bytes clip_mp4() {
    return mp4(1000, 10000, video_trak(12800, 512, 128000) + sound_trak(48000, std::vector<std::int64_t>{1024}));
}

}  // namespace movie_testing
