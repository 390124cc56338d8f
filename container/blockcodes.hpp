#pragma once
// The content types of the session's blocks that the readers and writers test by number.
namespace blockcode {

// The track name list and each track's block in its two sets.
inline constexpr int NAME_LIST = 0x2519;
inline constexpr int NAME_ENTRY = 0x251a;
// The mixer strips, one per track, and the strip of each kind of track.
inline constexpr int STRIPS = 0x2624;
inline constexpr int AUDIO_STRIP = 0x261c;
inline constexpr int MASTER_STRIP = 0x261d;
inline constexpr int AUX_STRIP = 0x261e;
inline constexpr int MIDI_STRIP = 0x2620;
inline constexpr int INSTRUMENT_STRIP = 0x2621;
// An audio strip's outputs; an output (the main output, then the send slots), its level record,
// its automation lanes and the panners that group lanes.
inline constexpr int OUTPUTS = 0x261b;
inline constexpr int OUTPUT = 0x260d;
inline constexpr int LEVEL = 0x1029;
inline constexpr int LANE = 0x260a;
inline constexpr int PANNER = 0x260c;
// An I/O path record.
inline constexpr int PATH = 0x1021;
// The clip lanes, a lane, a lane row that places a clip on a track and the placement it holds.
inline constexpr int CLIP_LANES = 0x1054;
inline constexpr int CLIP_LANE = 0x1052;
inline constexpr int LANE_ROW = 0x1050;
inline constexpr int PLACEMENT = 0x104f;
// The clip list and a whole-file clip in it.
inline constexpr int CLIP_LIST = 0x262a;
inline constexpr int CLIP = 0x2629;

}  // namespace blockcode
