#pragma once
// The session model: the audio and MIDI regions (clips) of a session, its tracks and which
// region lies where on them, decoded from the unscrambled bytes through the block walk.
#include <cstdint>
#include <string>
#include <vector>

#include "harlune/session/ptformat.hpp"
#include "harlune/session/zudread.hpp"

namespace zud {

inline constexpr std::uint16_t NO_REGION = 0xffff;

// The release velocity a note holds when its note-off carries none.
inline constexpr std::uint8_t DEFAULT_RELEASE = 64;

struct MidiNote {
    std::uint64_t position = 0;  // ticks from its chunk's origin
    std::uint64_t length = 0;    // ticks
    std::uint8_t note = 0;
    std::uint8_t velocity = 0;
    bool muted = false;
    std::uint8_t release = DEFAULT_RELEASE;  // the note-off velocity
    bool operator==(const MidiNote&) const = default;
};

struct Region {
    std::uint16_t index = NO_REGION;  // the number placements refer to it by
    std::string name;
    std::int64_t start = 0;  // in a track entry: the placement's position
    std::int64_t source_offset = 0;
    std::int64_t length = 0;
    bool muted = false;  // the placement is muted (track entries only)
    std::string file_name;
    std::uint16_t file_index = 0;
    std::uint8_t file_channels = 0;  // of the file; 0 when the session does not say
    std::uint32_t channel = 0;       // the channel of its file the clip plays
    std::int64_t file_position = 0;
    std::int64_t file_length = 0;
    std::vector<MidiNote> notes;
    std::int32_t chunk = -1;  // the MIDI chunk of the notes; -1 for audio
};

struct Track {
    std::string name;
    std::uint16_t index = 0;
    std::uint8_t playlist = 0;
    Region region;  // index NO_REGION while none is placed
};

struct AudioFileRef {
    std::string name;
    std::uint16_t index = 0;
    std::uint8_t channels = 0;  // 0 when the session does not say
};

struct SessionModel {
    std::vector<Region> regions;       // audio regions, in the order read
    std::vector<Region> midi_regions;  // in the order read
    std::vector<Track> tracks;         // one entry per placed region, sorted by dense index
    std::vector<Track> midi_tracks;    // one entry per placed MIDI region, in the order read
    // Placements left out because their clip number lies beyond the 65535 clips that the
    // model's numbers tell apart, and the sentence that tells of it (empty when none).
    std::uint32_t unnumbered_placements = 0;
    std::string notice;
    void clear();
};

// Decodes the session. False (model left empty) only when the data is shorter than 65
// bytes or its byte order flag (byte 17) is not 0.
bool decode_session(BytesView data, const std::vector<AudioFileRef>& audio_files, SessionModel& model);

// The fallback: one entry of the library layer's lists as the model holds it.
Region region_from_ptf(const ptformat::Region& r);
Track track_from_ptf(const ptformat::Track& t);

// The library layer's audio file list as the decoder takes it.
std::vector<AudioFileRef> audio_file_refs(const ptformat::PTFFormat& ptf);

// The model of a loaded session: decoded from its unscrambled bytes, or, when the decoder
// refuses them, filled from the library layer's own lists. Returns the sentence that says why
// the session cannot be converted when those lists place no clip on a track while the
// session names tracks (an empty model would convert to an empty project); empty otherwise.
std::string read_session_model(const ptformat::PTFFormat& ptf, SessionModel& model);

}  // namespace zud
