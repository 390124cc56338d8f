#pragma once
// Envelopes and receives of the project text: one REAPER envelope block from one Pro Tools
// automation lane (volume lanes refined to follow Pro Tools' fader law), and one AUXRECV line
// with its send envelopes.
#include <cstdint>
#include <string>

#include "harlune/session/mixes.hpp"
#include "harlune/stages/rpp_state.hpp"
#include "harlune/rpp/rpp_text.hpp"

namespace zud {

struct Conversion;

inline constexpr int ENV_VOLUME = 0;
inline constexpr int ENV_MUTE = 1;
inline constexpr int ENV_PAN = 2;
inline constexpr int ENV_DUAL_PAN = 3;

// The two per-track envelope settings (ACT value, armed) and the report counters.
using EnvelopeSettings = ProjectState::Envelopes;
EnvelopeSettings& envelope_settings(Conversion& s);

// A strip is muted when its mute lane stands at muted before any point (the static mute).
inline bool mix_muted(const TrackMix& m) { return m.mute_lane.initial != 0; }

// Seconds at a lane position: ticks through the tempo map (or the session tempo), samples
// over the session rate.
double lane_seconds(const Conversion& s, double position, bool ticks);

// A send switched off in the session: its mute lane holds no point and starts muted.
bool send_switched_off(const AutomationLane* mute_lane);
// The envelope block; the number of points written into it, the one at the start and those
// along a volume ramp included (0 and nothing written for an empty lane unless
// write_when_empty).
int write_envelope(Conversion& s, RppOut& out, const std::string& name, const AutomationLane& lane, int kind, const char* indent,
                   bool write_when_empty);
// One AUXRECV line and its AUXVOLENV and AUXMUTEENV envelopes; the envelope points written.
// source_channels is REAPER's source channel field (0: the first pair). Under a level envelope
// (which holds the level) the receive is written at shift_db, the part of level_db its pan adds.
// The receive carries audio alone: its MIDI field is off.
int write_receive(Conversion& s, RppOut& out, int source, int post_fader, const AutomationLane* volume_lane, const AutomationLane* mute_lane,
                  int polarity, double level_db, double pan, int source_channels = 0, double shift_db = 0);

}  // namespace zud
