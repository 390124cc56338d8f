#pragma once
// The items of a track block: audio items (colour, item volume envelope of clip gain and
// drawn fades, Melodyne, source and Clip Effects as take effects), MIDI items and the colour
// rules shared with video items.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "harlune/session/items.hpp"
#include "harlune/stages/options.hpp"
#include "harlune/rpp/rpp_text.hpp"
#include "harlune/stages/conversion.hpp"

namespace zud {

// The clips of one track in writing order with their lane numbers, and the colour tallies of
// the track's own-coloured clips.
struct TrackItems {
    std::vector<std::pair<const ClipItem*, int>> items;
    std::map<std::string, std::map<int, int>> tally_by_file;  // by the file's identity
    std::map<int, std::map<int, int>> tally_by_lane;
};
TrackItems gather_track_items(Conversion& s, const OutTrack& track);

// Palette index to colour and kind (1 exact, 2 derived, 3 fallback, 9 none) under the theme.
std::uint32_t clip_color(Conversion& s, int index, bool dark, int& kind);

void write_audio_items(Conversion& s, const Options& o, RppOut& out, const OutTrack& track, const TrackItems& items);
void write_midi_items(Conversion& s, const Options& o, RppOut& out, const OutTrack& track);
// The item volume envelope block of an audio item (nothing when it needs none).
void write_item_volume_envelope(Conversion& s, RppOut& out, const ClipItem& c, bool draw_in, bool draw_out);

}  // namespace zud
