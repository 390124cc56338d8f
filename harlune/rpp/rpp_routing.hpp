#pragma once
// Routing helpers of the project writer's routing stage.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "harlune/session/sends.hpp"

namespace zud {

// Adds to out every receive-only destination whose bus shares a channel with the output bus
// of a strip that no track takes: that bus reaches no output in Pro Tools, so its track gets
// no main send.
void add_untaken_output_receivers(const BusReceivers& buses, const std::vector<StripRouting>& slots,
                                  const std::map<std::string, int>& receive_only, std::set<std::string>& out);

// A post-fader send of a mono track, which Pro Tools pans on its own ahead of the track's pan, as
// a REAPER receive that takes the track after its pan: at Pan Depth -3.0 (constant power, the
// project written at REAPER's -3 dB law), or -6.0 (linear, the project at REAPER's linear taper):
// the receive's pan and the level to add so that it plays the send's two sides. A track panned
// hard to one side plays nothing on the other: the send's level there, lost_db, is silent. None
// where the track's pan is the send's, or the send plays nothing of the track's side.
struct PanAfterTrack {
    double pan = 0, shift_db = 0;
    std::optional<double> lost_db;
};
std::optional<PanAfterTrack> after_track_pan(int track_pan, int send_pan, bool linear = false);
// A pre-fader send of a mono track as a REAPER receive that takes the track before its pan: the
// receive's pan and the level to add so that it plays the send's two sides.
PanAfterTrack before_track_pan(int send_pan, bool linear = false);

}  // namespace zud
