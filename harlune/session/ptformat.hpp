#pragma once
// The session library layer: loads a .zud, unscrambles it with the container's key stream,
// and reads the version, the sample rate, the audio-file list and the region, track and MIDI
// track lists, in the session's own byte order. The decoder reads the unscrambled bytes
// through this object and falls back on its lists for sessions it does not decode.
#include <cstdint>
#include <string>
#include <vector>

#include "common/bytes.hpp"

namespace ptxtree {
class Parts;
}

namespace ptformat {

using common::Bytes;
using common::BytesView;

struct AudioFile {
    std::string name;
    std::uint16_t index = 0;
    std::int64_t position = 0;  // absolute position of the file's start (0: not stored)
    std::int64_t length = 0;    // length in samples at the target rate, 0 when not stored
    std::uint8_t channels = 0;  // 0 when not stored
    // The path the path tree records for the file, from its volume down (the volume's name, its
    // folders, the file's name); empty when its entry's parents lead to no volume.
    std::vector<std::string> path;
};

struct MidiEvent {
    std::uint64_t position = 0;
    std::uint64_t length = 0;
    std::uint8_t note = 0;
    std::uint8_t velocity = 0;
};

struct Region {
    std::string name;
    std::uint16_t index = 0;
    std::int64_t start = 0;
    std::int64_t sample_offset = 0;
    std::int64_t length = 0;
    AudioFile file;
    std::vector<MidiEvent> midi;
};

// One entry per region placed on a track (a track with three regions has three entries of
// one index); the region's start is the placement's position.
struct Track {
    std::string name;
    std::uint16_t index = 0;
    std::uint8_t playlist = 0;
    Region region;
};

// Result codes of load.
inline constexpr int LOADED = 0;
inline constexpr int NOT_A_SESSION = -1;
inline constexpr int NO_VERSION = -2;
inline constexpr int UNKNOWN_VERSION = -3;
inline constexpr int UNREADABLE = -4;

inline constexpr int OLDEST_VERSION = 5;
inline constexpr int NEWEST_VERSION = 12;
inline constexpr std::int64_t LOWEST_RATE = 44100;
inline constexpr std::int64_t HIGHEST_RATE = 192000;

class PTFFormat {
public:
    // Versions outside OLDEST_VERSION..NEWEST_VERSION load too; load leaves it as set.
    bool allow_unknown_version = false;

    // Reads the session at path; lengths are given at target_rate. Returns LOADED or one of
    // the negative codes above. The members hold what was read before a failure (the rate
    // of a session refused for its rate among them).
    int load(const std::string& path, std::int64_t target_rate);
    // Reads the lists again from the bytes the last load holds, lengths at target_rate, as
    // load would from the same file (allow_unknown_version as it is set now).
    int read_again(std::int64_t target_rate);
    // Only unscrambles the file (and reads its version); false when it is not a session.
    bool unxor(const std::string& path);

    std::size_t length() const { return unxored.size(); }
    // The unscrambled bytes up to the end of the session's last block: the file but what
    // stands after the block the head names as the last.
    BytesView blocks() const { return BytesView(unxored).substr(0, held); }

    Bytes unxored;          // the unscrambled file, header included
    std::size_t held = 0;   // the bytes of unxored the session's blocks hold
    int version = 0;        // the Pro Tools major version, 0 when not found
    std::int64_t sessionrate = 0;  // 0 when the session states none
    std::int64_t targetrate = 0;
    bool big_endian = false;
    std::vector<AudioFile> audiofiles;
    std::vector<Region> regions;      // the audio regions, numbered in list order
    std::vector<Track> tracks;        // sorted by track, tracks numbered densely from 0
    std::vector<Track> miditracks;    // in the order the MIDI playlists hold them
    std::uint32_t listed_tracks = 0;  // tracks the audio track list and the MIDI playlists name

private:
    void clear();
    void clear_lists();
    bool read_and_unscramble(const std::string& path);
    int read_lists(const ptxtree::Parts& tops, std::int64_t target_rate);
};

// The kind byte of a path tree entry that names a file (0 is a volume, 1 a folder).
inline constexpr std::uint8_t FILE_ENTRY = 2;
inline constexpr std::uint8_t VOLUME_ENTRY = 0;

// A path tree entry: its kind byte, the place of its parent among the entries, its name.
struct PathEntry {
    std::uint8_t kind = 0;
    std::uint32_t parent = 0;
    std::string name;
};
// The path the entry at k leads to through its parents, from its volume down: the volume's
// name, the folders, the entry's own name. Empty when the parents lead to no volume, or round.
std::vector<std::string> path_to_volume(const std::vector<PathEntry>& entries, std::size_t k);
// Whether a path tree entry is one of the session's audio files: a file entry with a file
// type, or one without a type whose name is that of an audio file. A volume or folder never
// is, whatever its name.
bool is_audio_entry(std::uint8_t kind, const std::string& name, BytesView file_type);

// The version the header blocks give, 0 when none (exposed for the tests).
int find_version(BytesView unscrambled);

}  // namespace ptformat
