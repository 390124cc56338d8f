#pragma once
// The track stages of a conversion: the rows to write (names, alternate playlists, stereo
// pairs and surround legs), lane and follower rows, MIDI items and MIDI track names, the
// mixer facts and groups, the track order from the strip rows, and hidden and inactive
// tracks left out on request.
#include "harlune/stages/options.hpp"
#include "harlune/stages/conversion.hpp"

namespace zud {

// Rows named and merged into out_tracks.
void track_rows_out_stage(Conversion& s, const Options& o);
// Lane rows folded into their parents; follower rows right after them.
void lane_rows_stage(Conversion& s);

// MIDI items from the MIDI track entries, one MIDI output track per MIDI track index.
void midi_items_stage(Conversion& s, const Options& o);
// The pitch-bend bytes of a stored value: (data1, data2).
std::pair<std::uint8_t, std::uint8_t> pitch_bend_bytes(std::int32_t value);
// Each MIDI output track named as the mixer knows it.
void midi_names_stage(Conversion& s);

// Colour schemes, click, groups, views, MIDI patches and properties, automation modes, MIDI
// targets, VCA masters, default colours and the muted and inactive name sets.
void mixer_facts_stage(Conversion& s);
// out_tracks rebuilt in strip-row order.
void track_order_stage(Conversion& s, const Options& o);
// Hidden and inactive tracks left out, less those a written track needs.
void hidden_tracks_stage(Conversion& s, const Options& o);

}  // namespace zud
