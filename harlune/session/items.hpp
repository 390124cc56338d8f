#pragma once
// The timeline records of a conversion: one clip placed on a track (ClipItem), one MIDI item
// with its messages (MidiItem, MidiEvent) and one track to write (OutTrack). The clip stages
// make and refine them; the row stages order them; the project writer reads them.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "harlune/session/clipeffects.hpp"
#include "harlune/session/clipgain.hpp"
#include "harlune/session/warp.hpp"

namespace zud {

struct ClipItem {
    std::uint32_t clip = 0;                  // index in the session's clip list
    std::int64_t placement_position = 0;     // the start as stored (samples, or ticks on a tick-based track); -1 for group pieces
    std::uint32_t source_offset_samples = 0; // low 32 bits of the source offset, kept in step with cuts
    std::uint64_t entry = 0;                 // ordinal among the entries of its track
    double position = 0;                     // seconds (the stored start until the timebase stage)
    double length = 0;                       // seconds
    double source_offset = 0;                // seconds into the file
    std::string name;
    std::string file_name;
    std::int32_t file_index = -1;    // in the session's file list; -1 when not known
    std::uint8_t file_channels = 0;  // 0 when the session does not say
    std::uint32_t channel = 0;       // the channel of its file the clip plays
    std::string media_key;
    std::string group_name;  // the clip group it was laid out from
    std::uint8_t muted = 0;
    std::uint8_t whole_file = 0;
    double play_rate = 1.0;

    double fade_in = 0, fade_out = 0;
    double fade_in_shape = 0, fade_out_shape = 0;
    double fade_in_curve = 0, fade_out_curve = 0;
    // A side drawn into the item volume envelope, with what the drawing follows.
    std::uint8_t fade_in_marked = 0, fade_out_marked = 0;
    std::int32_t fade_in_slope = 0, fade_out_slope = 0;
    std::array<std::int32_t, 2> fade_in_setting{}, fade_out_setting{};
    double fade_in_marked_length = 0, fade_out_marked_length = 0;
    std::uint8_t crossfaded = 0;     // left clip of a crossfade
    std::uint8_t crossfade_in = 0;   // right clip of a crossfade
    // The fades --no-fades left out at this clip's edges: 1 its fade-in, 2 its fade-out, 4 a
    // crossfade into the next clip.
    std::uint8_t fades_left_out = 0;

    std::uint8_t stretched = 0;
    std::int32_t placement_index = -1;
    std::uint8_t fade_out_follows = 0;
    double warped_length = 0;
    std::uint8_t mark1 = 0, mark2 = 0;
    double gain = 0;  // dB
    double pitch = 0;  // semitones
    PointList stretch_markers;  // (item time, source time) in seconds
    std::uint8_t gain_set = 0;
    GainPoints gain_line;
    double pan = 0;  // -1 left, +1 right for the legs of a merged pair
    std::int32_t color_index = -2;
    double snap_offset = 0;
    std::uint8_t locked = 0;
    std::uint8_t phase_inverted = 0;
    std::vector<ClipEffectParam> clip_effects;
    std::int32_t ara_item = -1;
    double placed_source_offset = 0, placed_length = 0, placed_position = 0;

    // The warped length when there is one, else the length.
    double effective_length() const { return warped_length > 0 ? warped_length : length; }
};

struct MidiEvent {
    std::uint64_t tick = 0;  // 960 a quarter note from the item start
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint8_t muted = 0;
    std::string sysex;  // the data bytes of a 0xF0 message
};

// Where an event stands among a clip's events of one tick: the notes that end, the controller
// streams and sysex messages, then the notes that begin, which hear those at their start.
inline int tick_rank(const MidiEvent& e) {
    switch (e.status & 0xf0) {
    case 0x80: return 0;
    case 0x90: return e.data2 == 0 ? 0 : 2;
    default: return 1;
    }
}

// A clip's events in the order they play. The session keeps its notes and controller streams
// apart, so the events of one tick take the order of tick_rank, each kind in its own order.
inline void play_order(std::vector<MidiEvent>& events) {
    std::stable_sort(events.begin(), events.end(), [](const MidiEvent& a, const MidiEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : tick_rank(a) < tick_rank(b);
    });
}

struct MidiItem {
    double position = 0;
    double length = 0;
    double source_offset = 0;
    double tempo_source_offset = -1;
    std::uint64_t start_tick = 0;  // where in its events the clip starts: its source offset in ticks
    std::uint64_t end_tick = 0;    // where in its events the clip ends; 0 for a clip of no end
    std::string name;
    std::uint8_t muted = 0;
    std::vector<MidiEvent> events;
    std::int32_t color_index = -2;
    std::int32_t locked = 0;
    double clip_length = 0;
};

struct OutTrack {
    std::string name;
    std::string key;  // the session track the row stands for; empty for a row of alternate takes only
    std::string lane_parent, lane_name;
    std::string follower_parent;
    std::vector<std::pair<std::string, std::vector<ClipItem>>> lanes;
    double default_pan = 0;
    std::uint8_t midi = 0;
    std::vector<ClipItem> clips;
    std::vector<MidiItem> midi_items;
    std::uint8_t unnamed_row = 0;
    std::string previous_name;
    std::uint8_t inactive = 0;
    std::uint8_t muted = 0;
};

}  // namespace zud
