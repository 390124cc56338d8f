#include "harlune/front/account.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "common/audiochunks.hpp"
#include "common/text.hpp"
#include "harlune/stages/counts.hpp"
#include "harlune/session/fades.hpp"
#include "harlune/plugins/fronttext.hpp"
#include "harlune/stages/files.hpp"
#include "harlune/stages/media.hpp"
#include "harlune/plugins/pluginrows.hpp"
#include "harlune/front/report.hpp"
#include "harlune/rpp/rpp_fxchain.hpp"
#include "harlune/rpp/rpp_scans.hpp"
#include "harlune/session/scans.hpp"
#include "harlune/session/trackcolors.hpp"
#include "harlune/front/support.hpp"

namespace zud {

namespace {

// The name the session's plug-in type list gives a plug-in key, empty when it has none.
std::string plugin_type_name(const Conversion& s, const std::string& key) {
    const auto it = s.plugin_types.find(key.substr(0, 8));
    return it == s.plugin_types.end() ? std::string() : it->second;
}

// Strips whose active inverting Trims are not all carried: the Trims written as stand-ins
// flip in their own slots, and an odd number left over needs the track's phase switch.
std::uint32_t uncarried_trim_inversions(const Conversion& s) {
    const auto& standins = fx_tallies(s).trim_standins;
    std::uint32_t count = 0;
    for (const auto& [strip, inverting] : s.trim_invert_mono) {
        const auto it = standins.find(strip);
        const std::uint32_t carried = it == standins.end() ? 0 : it->second;
        if (carried % 2 != inverting % 2 && !s.project.phase_switch_tracks.count(strip)) ++count;
    }
    return count;
}


int n(std::uint64_t v) { return static_cast<int>(v); }

template <typename Set>
std::vector<std::string> listed(const Set& set) {
    return std::vector<std::string>(set.begin(), set.end());
}

std::uint32_t sum(const std::map<std::string, std::uint32_t>& m) {
    std::uint32_t t = 0;
    for (const auto& [k, v] : m) t += v;
    return t;
}

// The head, the "Wrote:" line and the mix counts.
void head_and_mix(Conversion& s, const Options& o) {
    ProjectState& ps = s.project;
    SavedBy saved;
    find_saved_by(s.session_bytes, saved);
    // A tempo given by --tempo is said to be that, beside the session's own.
    const std::string given = o.tempo > 0 ? common::cfmt(" (given by --tempo; the session's own is %g BPM)", find_tempo(s.session_bytes, 120.0))
                                          : std::string();
    if (!saved.version.empty())
        console_printf(s.console, "\n  Read:  %s %s, %lld Hz, %g BPM%s\n", saved.application.c_str(), saved.version.c_str(),
                       static_cast<long long>(s.session_rate_hz), s.session_tempo, given.c_str());
    else
        console_printf(s.console, "\n  Read:  Pro Tools (this session does not record which version saved it), %lld Hz, %g BPM%s\n",
                       static_cast<long long>(s.session_rate_hz), s.session_tempo, given.c_str());
    if (ps.project_file_real)
        console_printf(s.console, "  Wrote: %s\n", s.output_path.c_str());
    else
        console_printf(s.console, "  Not written (%s).\n", "--check");
    if (saved.major >= 1 && saved.major != 12 && saved.major != 2026)
        console_printf(s.console, "  NOTE: the sessions this tool is tested against were all saved\n"
                       "      by Pro Tools 12.5 or 2026. %s is outside that.\n"
                       "      Anything it could not read is named above rather than\n"
                       "      skipped silently, but please check the result against Pro\n"
                       "      Tools before relying on it, and send the session in\n"
                       "      either way.\n",
                       saved.version.c_str());
    console_printf(s.console, "\n");
    console_printf(s.console, "  %d tracks, %d clips, %d MIDI notes\n", n(s.out_tracks.size()), n(ps.audio_item_serial), n(ps.midi_notes_written));
    count_line(s.console, "  %d MIDI controller events (pitch bend, CC, aftertouch)\n", s.midi_controller_events);
    if (const std::uint64_t sysex = s.sysex_inside_clip + s.sysex_outside_clip) {
        console_printf(s.console, "  %d SysEx event(s)\n", n(sysex));
        count_line(s.console, "      %d of them lie OUTSIDE their clip in Pro Tools and would not play\n"
                   "      there. REAPER cannot store a muted SysEx event, so they are written\n"
                   "      live rather than lost; delete them in the MIDI editor if unwanted.\n",
                   s.sysex_outside_clip);
    }
    count_line(s.console, "  note: %d MIDI region(s) had controller data that did not\n        match their note chunk; it was left out\n",
               s.midi_cc_mismatch_regions);
    const auto matched = std::count_if(s.track_mixes.begin(), s.track_mixes.end(), [](const TrackMix& m) { return m.matched; });
    console_printf(s.console, "  %d mixer strips (faders, pans, mute)\n", n(static_cast<std::uint64_t>(matched)));
    if (s.tables.name_scan_count >= 0)
        console_printf(s.console, "  track list taken from the strip rows (name scan found %d of %d)\n", s.tables.name_scan_count,
                       n(s.tables.track_table.size()));
    for (const auto& [row, playlist] : s.playlists_of_other_tracks)
        console_printf(s.console, "  WARNING: the strips and the playlists disagree: track '%s' has no playlist of its name, and the one\n"
                       "      of its clip count belongs to track '%s'; its clips are kept on '%s'\n",
                       row.c_str(), playlist.c_str(), row.c_str());
    // What the receives written stand for: the session's sends, some of which reach their
    // folder as its children instead.
    std::uint64_t session_sends = 0;
    for (const StripRouting& slot : s.send_slots) session_sends += slot.sends.size();
    console_printf(s.console, "  %d receive(s) written on %d track(s), for the session's %d send(s)\n", n(ps.sends_written),
                   n(ps.receiving_tracks.size()), n(session_sends));
    count_line(s.console, "      %d of those sends play into their folder as its children instead (below)\n", ps.folder_sends_as_children);
    if (ps.muted_prefader_unmuted)
        console_printf(s.console, "  %d muted track(s) feed a pre-fader send, and are written UNMUTED with\n      the fader all the way down:%s\n"
                       "      Pro Tools keeps a muted track's pre-fader sends playing; REAPER's\n      mute would silence them too. "
                       "With the fader down the send plays\n      and the track itself is silent, as in Pro Tools.\n",
                       n(ps.muted_prefader_unmuted), ps.muted_prefader_unmuted_names.c_str());
    if (ps.muted_prefader_kept_muted)
        console_printf(s.console, "  WARNING: %d muted track(s) feed a pre-fader send but have volume or mute\n      automation, so they stay "
                       "muted and the send goes quiet in REAPER:%s\n      Pro Tools keeps a muted track's pre-fader sends playing.\n",
                       n(ps.muted_prefader_kept_muted), ps.muted_prefader_kept_muted_names.c_str());
    count_line(s.console, "  %d MIDI track(s) muted in Pro Tools arrive muted\n", ps.midi_tracks_muted);
    count_line(s.console, "  %d MIDI track(s) arrive with their mute automation\n", ps.midi_mute_automation_tracks);
    count_line(s.console, "  %d MIDI track automation lane(s) other than mute are NOT carried\n", ps.midi_other_lanes_dropped);
    if (!ps.no_output_tracks.empty())
        console_printf(s.console, "  %d track(s) have NO OUTPUT in Pro Tools, so they reach the mix only through\n      their sends (or not at "
                       "all); REAPER's master send is off on them:%s\n",
                       n(ps.no_output_tracks.size()), quoted_names(ps.no_output_tracks, 12).c_str());
    if (!ps.audible_click_track.empty())
        console_printf(s.console, "  Pro Tools' click is on and \"%s\" plays it. REAPER's metronome is left OFF;\n      Click II stays on the track "
                       "as a named slot. To hear a click, turn on\n      REAPER's metronome (its sound and level are REAPER's own).\n",
                       ps.audible_click_track.c_str());
    count_line(s.console, "      %d send(s) panned off center, carried\n", ps.sends_panned);
    count_line(s.console, "      %d send(s) switched off in Pro Tools, written muted\n", ps.envelopes.sends_inactive_muted);
    if (!ps.stereo_send_pan_tracks.empty())
        console_printf(s.console, "  %d stereo track(s) have a send whose two pan knobs are moved off\n      their defaults; REAPER gives a send "
                       "one pan knob, so these\n      arrive centered -- check them:%s",
                       n(ps.stereo_send_pan_tracks.size()), inline_names(listed(ps.stereo_send_pan_tracks)).c_str());
    count_line(s.console, "  %d send pan automation lane(s) NOT carried: the send keeps its\n      static pan\n", ps.send_pan_lanes_dropped);
    count_line(s.console, "  %d post-fader send(s) leave a mono track under pan automation: Pro\n      Tools sends them before the track's pan at their own pan, REAPER's\n      receive takes them after it: received centred, they FOLLOW the\n      automation and the send's own pan is NOT carried\n",
               ps.sends_after_pan_lane);
    if (ps.sends_side_lost)
        console_printf(s.console,
                       "  %u post-fader send(s) leave a mono track panned hard to one side at a pan\n      of their own: REAPER's "
                       "receive takes the track after its pan, so the\n      send's other side (up to %.1f dB) is SILENT\n",
                       ps.sends_side_lost, ps.sends_side_lost_db.value_or(-144.0));
    if (ps.sends_written)
        console_printf(s.console, "      Follow Main Pan on a send is not read yet: such a send keeps\n      its own pan setting\n");
    count_line(s.console, "  %d track output(s) routed into the aux that takes their bus\n", ps.outputs_to_bus_aux);
    count_line(s.console, "  %d of the session's sends found the aux they feed by its input (bus -> aux)\n", ps.bus_aux_by_input);
    count_line(s.console, "  %d of those matched a mono leg to its stereo pair\n", ps.mono_leg_matches);
    count_line(s.console, "  %d send(s) target a stereo bus whose two legs are taken by DIFFERENT\n      aux tracks. Pro Tools feeds both, one leg "
               "each, and so does this\n      project: each of those aux tracks receives its own leg of the send.\n",
               ps.split_leg_sends);
    const FxChainTallies& fx = fx_tallies(s);
    count_line(s.console, "  %d plug-in(s) carried across bypassed\n", fx.bypassed_fx_written);
    count_line(s.console, "  %d insert(s) on the Master Fader carried\n", static_cast<std::uint64_t>(std::max(0, ps.master_inserts)));
    if (ps.master_track_feeders)
        console_printf(s.console, "  The Pro Tools master fader is written as a track of its own, \"%s\n      (Pro Tools master fader)\": %d track(s) "
                       "play through that track to\n      REAPER's master, which holds the master's plug-ins and stands at\n      0 dB. "
                       "Pro Tools runs a master fader's plug-ins after the fader and\n      REAPER runs the master's before; this keeps "
                       "Pro Tools' order.\n",
                       ps.master_fader_name.c_str(), n(ps.master_track_feeders));
    else if (o.plain_master && ps.master_inserts > 0 && !ps.master_fader_name.empty() &&
             (ps.master_automated || std::fabs(ps.master_gain_db) >= 0.05))
        console_printf(s.console, "  NOTE: the master fader %s, and Pro Tools runs its\n      %d plug-in(s) after the fader. With \"Keep the master "
                       "fader on\n      REAPER's master\" on, REAPER runs those plug-ins before the fader:\n      a plug-in that reacts "
                       "to level is fed a different level than in\n      Pro Tools.\n",
                       ps.master_automated ? "is automated" : "is away from 0 dB", ps.master_inserts);
    count_line(s.console, "  %d plug-in(s) were INACTIVE in Pro Tools, written offline\n    (not instantiated, exactly as Pro Tools had them)\n",
               fx.inactive_fx_written);
    count_line(s.console, "  %d of them written OFFLINE - no DSP, no RAM, one click to restore\n", fx.offline_fx_written);
    count_line(s.console, "  %d sidechain key inputs wired to channels 3/4\n", ps.sidechain_keys_wired);
    count_line(s.console, "  %d more key input(s) wired to channels 5/6 and up, for a second\n      plug-in on the same track keyed off another "
               "source (v256)\n",
               ps.sidechain_keys_extra);
    count_line(s.console, "      %d keyed track(s) pass only channels 1/2 on to their parent, so\n      no key reaches the mix even with the last "
               "plug-in offline\n",
               ps.keyed_tracks_12_only);
    if (const PluginTables& tables = s.plugins; tables.midi_trigger_switched) {
        console_printf(s.console, "  %d plug-in(s) on MIDI tracks had MIDI triggering switched off:\n", n(tables.midi_trigger_switched));
        for (const std::string& name : tables.midi_trigger_list) console_printf(s.console, "      %s\n", name.c_str());
        console_printf(s.console, "      Pro Tools leaves this on but routes nothing to it, so it does\n      nothing there. REAPER feeds a track's MIDI "
                       "to every plug-in in\n      the chain, where a held note reads as a 0 dBFS side-chain signal\n      and pins the "
                       "compressor at full gain reduction. Switching it off\n      reproduces what the session sounds like in Pro Tools. "
                       "Plug-ins on\n      audio tracks are left exactly as saved; --keep-plugin-midi keeps\n      the literal value "
                       "everywhere.\n");
    }
    if (o.no_sidechain) console_printf(s.console, "  --no-sidechain: key inputs left unwired\n");
    count_line(s.console, "  %d sidechain key inputs could not be resolved\n", ps.sidechain_keys_unresolved);
    if (ps.sidechain_other_source)
        console_printf(s.console, "  %d sidechained plug-in(s) key off a different source than the key\n      wired on their track, one that could not "
                       "be wired itself (or the\n      second leg of a multi-mono pair), so they hear that key (3/4)\n      instead of "
                       "their own:%s",
                       n(ps.sidechain_other_source), inline_counts(ps.sidechain_other_source_plugins).c_str());
    count_line(s.console, "  %d send automation points\n", ps.send_automation_points);
    if (!ps.master_fader_name.empty()) {
        if (ps.master_as_track)
            console_printf(s.console, "  master fader \"%s\" carried as the track \"%s (Pro Tools master fader)\"\n", ps.master_fader_name.c_str(),
                           ps.master_fader_name.c_str());
        else
            console_printf(s.console, "  master fader \"%s\" carried onto the REAPER master\n", ps.master_fader_name.c_str());
    }
    if (ps.automation_points)
        console_printf(s.console, "  %d automation points across %d tracks\n", n(ps.automation_points), n(ps.automated_tracks));
    // A muted note counts a note-on and a note-off among the muted events.
    ps.midi_muted_events -= std::min<std::uint32_t>(ps.midi_muted_events, 2 * s.midi_notes_muted);
    count_line(s.console, "  %d MIDI note(s) muted in Pro Tools, written muted in REAPER\n", s.midi_notes_muted);
    if (ps.midi_muted_events) {
        if (o.keep_inaudible_midi)
            console_printf(s.console, "  %d MIDI note event(s) kept but muted: notes too short to exist at\n      REAPER's resolution, which would "
                           "retrigger the note beside them.\n",
                           n(ps.midi_muted_events));
        else
            console_printf(s.console, "  %d MIDI event(s) kept but muted -- outside a Pro Tools clip\n      boundary, so silent, exactly as Pro Tools "
                           "plays them.\n      Nothing was deleted: drag a clip edge back in REAPER to see them.\n",
                           n(ps.midi_muted_events));
    }
    if (o.keep_inaudible_midi)
        console_printf(s.console, "  --keep-inaudible-midi: %d MIDI event(s) outside a Pro Tools clip\n      boundary were written UNMUTED. Pro Tools "
                       "does not play them;\n      REAPER sounds any note that starts before an item and runs into it.\n",
                       n(s.midi_events_unmuted));
    if (s.notes_past_clip_edge) {
        if (o.truncate_midi_to_clip)
            console_printf(s.console, "  --truncate-midi-to-clip: %d note(s) run past a clip edge and are CUT\n      there. Pro Tools plays them in "
                           "full. Each note keeps its whole\n      length in the item: drag the item edge out to hear it ring.\n",
                           n(s.notes_past_clip_edge));
        else
            console_printf(s.console, "  %d note(s) run past a clip edge; those items were lengthened so\n      the notes ring in full, as Pro Tools "
                           "plays them.\n",
                           n(s.notes_past_clip_edge));
    } else if (o.truncate_midi_to_clip) {
        console_printf(s.console, "  --truncate-midi-to-clip: no note runs past a clip edge, so nothing is cut.\n");
    }
    count_line(s.console, "  %d MIDI clip(s) cut where a later clip on the same track takes over,\n      as Pro Tools plays them. The notes past "
               "the cut are kept, muted:\n      drag the clip edge in REAPER to see them.\n",
               s.midi_clips_cut);
    count_line(s.console, "  %d MIDI clip(s) start later, where the clip Pro Tools draws on top of\n      them ends. Their covered start is kept, "
               "muted.\n",
               s.midi_clips_start_later);
    std::uint64_t dual_tracks = 0, dual_points = 0;
    for (const TrackMix& m : s.track_mixes)
        if (m.matched && m.dual_pan_points) {
            ++dual_tracks;
            dual_points += static_cast<std::uint64_t>(m.dual_pan_points);
        }
    if (dual_tracks) console_printf(s.console, "  %d dual-pan point(s) on %d stereo track(s) (REAPER dual pan)\n", n(dual_points), n(dual_tracks));
    count_line(s.console, "  %d plug-in parameter automation points\n", fx.lane_points_written);
    count_line(s.console, "      %d automated control(s) placed by the parameter number the\n      plug-in itself gave Pro Tools\n", fx.lanes_by_own_id);
    count_line(s.console, "      %d automated control(s) placed by matching their name in the\n      plug-in's own parameter list\n", fx.lanes_by_name);
    if (!fx.assign_lanes.empty())
        console_printf(s.console, "  %d automation lane(s) written SWITCHED OFF, titled \"ASSIGN\": which\n      knob each one drives is not verified for "
                       "these plug-ins. Each sits\n      on its most likely knob and moves nothing until you check it: open\n      the lane, "
                       "and if the knob it shows is the one Pro Tools automated\n      (the lane title names it), switch the lane on; if "
                       "not, move its\n      points to the right knob. Until then each control stays at the\n      value the session "
                       "saved:%s",
                       n(sum(fx.assign_lanes)), inline_counts(fx.assign_lanes).c_str());
    if (!fx.default_plugin_lanes.empty())
        console_printf(s.console, "  %d automation lane(s) NOT carried on plug-ins that arrive at their\n      defaults (their settings did not transfer, "
                       "so neither did the\n      automation moving them):%s",
                       n(sum(fx.default_plugin_lanes)), inline_counts(fx.default_plugin_lanes).c_str());
    if (!fx.substitute_lanes_dropped.empty())
        console_printf(s.console, "  %d automation lane(s) NOT carried on Avid plug-ins written as REAPER's\n      own stand-ins: each stand-in holds the "
                       "value the session saved:%s",
                       n(sum(fx.substitute_lanes_dropped)), inline_counts(fx.substitute_lanes_dropped).c_str());
    count_line(s.console, "  %d plug-in bypass automation lane(s) NOT carried -- the plug-in stays\n      in the bypass state the session saved\n",
               fx.bypass_lanes_dropped);
    count_line(s.console, "  %d automated track(s) set to Read (Trim/Read would\n      apply the fader on top of its own automation)\n",
               ps.tracks_set_read);
    count_line(s.console, "  %d fader(s) parked at unity so the volume envelope alone\n      carries the level, not the fader times the envelope\n",
               ps.faders_at_unity);
    if (ps.tempo_change_count) {
        console_printf(s.console, "  tempo map with %d changes\n", n(ps.tempo_change_count));
        if (o.tempo_ramps) {
            const double rate = s.project_rate > 0 ? static_cast<double>(s.project_rate) : 48000.0;
            if (ps.ramps_written)
                console_printf(s.console, "      --tempo-ramps: %d drawn ramp(s) written as a REAPER ramp you can grab\n      and reshape, instead of "
                               "the run of fixed steps Pro Tools stores.\n      PAST EACH RAMP NOTHING MOVES: each point's tempo is "
                               "solved so the ramp\n      comes out on Pro Tools' own beat count -- %.4f ms here, %.2f sample(s)\n      "
                               "at %g Hz -- so every bar line, tick-based item and MIDI note after it\n      lands where Pro Tools puts "
                               "it, and sample-based audio never moves at all.\n      INSIDE a ramp the two differ by up to %.2f ms: Pro "
                               "Tools holds each tempo\n      for a step and jumps, REAPER glides between points, and no line "
                               "reproduces\n      a staircase. That difference returns to zero at every point. If you want\n      the "
                               "steps themselves, leave this switch off -- the default is exact.\n",
                               n(ps.ramps_written), ps.ramp_point_error_max * 1000, ps.ramp_point_error_max * rate, rate,
                               ps.ramp_inside_error_max * 1000);
            count_line(s.console, "      %d ramp(s) left as Pro Tools' steps: the tempos needed to come out on\n      Pro Tools' beat count were "
                       "not tempos, so the run was left alone rather\n      than approximated\n",
                       ps.ramps_kept_as_steps);
            if (!ps.ramps_written && !ps.ramps_kept_as_steps)
                console_printf(s.console, "      --tempo-ramps: no drawn ramp here; every tempo event is a plain step\n");
        }
    }
    count_line(s.console, "  %d clips pitch-shifted\n", s.clips_pitch_shifted);
    if (ps.varispeed_items) {
        console_printf(s.console, "  %d stretched clip(s) on tracks whose Elastic Audio plug-in is\n      Varispeed: written with REAPER's preserve "
                       "pitch switched off, so\n      the pitch follows the speed as Pro Tools plays it.\n",
                       n(ps.varispeed_items));
        count_line(s.console, "      %d of them also hold a pitch shift, which Pro Tools does not\n      apply under Varispeed and is not written.\n",
                   ps.varispeed_pitch_dropped);
        count_line(s.console, "      %d of them have warp markers. That case is not tested against\n      Pro Tools: compare those clips by ear.\n",
                   ps.varispeed_warped);
    }
    count_line(s.console, "  %d clips carry elastic warp markers\n", s.warp_clips);
    count_line(s.console, "  %d of them are trims of a take, warped from the slice\n", s.warp_trim_clips);
    count_line(s.console, "  %d clips carry a warp map that could not be sliced\n", s.warp_unsliced);
    console_printf(s.console, "  %d clips stretched, %d of them read from the session\n", n(s.stretched_from_session + s.stretched_other),
                   n(s.stretched_from_session));
    count_line(s.console, "      %d of those are stretched by less than 0.1%%: each is written at the\n      length Pro Tools gives the clip, so its "
               "end stays in place\n",
               s.stretch_tiny);
    console_printf(s.console, "  %d fade-ins, %d fade-outs, %d crossfades\n", n(ps.fade_ins_written), n(ps.fade_outs_written),
                   n(ps.crossfades_written));
    if (o.no_fades)
        console_printf(s.console, "  --no-fades: %d fade-in(s), %d fade-out(s) and %d crossfade(s) of the session\n      left out, as asked\n",
                       n(ps.fade_ins_left_out), n(ps.fade_outs_left_out), n(ps.crossfades_left_out));
    console_printf(s.console, "  %d clips given clip gain\n", n(ps.gain_items_written));
    count_line(s.console, "  %d clip(s) inside a clip group given the group's own clip gain as well,\n      as Pro Tools plays it.\n",
               s.group_gain_clips);
    if (s.group_gain_lines_dropped) {
        std::string names;
        for (const std::string& g : s.group_gain_line_names) names += "\n      \"" + g + "\"";
        console_printf(s.console, "  WARNING: %d clip(s) sit in a clip group whose own clip gain is a drawn\n      line, which is NOT carried (a fixed "
                       "group gain is):%s\n",
                       n(s.group_gain_lines_dropped), names.c_str());
    }
    if (s.loop_clips)
        console_printf(s.console, "  %d looped clip(s) (Clip > Loop) written as their %d passes, end to end,\n      as Pro Tools plays them.\n",
                       n(s.loop_clips), n(s.loop_passes));
    count_line(s.console, "  %d looped clip(s) set by Loop Length end where Pro Tools ends them (the\n      loop is shorter than the clip).\n",
               s.loop_length_clips);
    count_line(s.console, "      %d of them have fades, kept on every pass: how Pro Tools fades a\n      looped clip is not measured yet.\n",
               s.loop_fade_clips);
    if (s.loops_not_written)
        console_printf(s.console, "  WARNING: %d looped clip(s) (Clip > Loop) NOT written as loops:%s\n      Each arrives as the clip is stored, not as "
                       "Pro Tools loops it.\n      Check those clips' length in REAPER against Pro Tools.\n",
                       n(s.loops_not_written), s.loops_not_written_text.c_str());
}

// Colours, markers, clip gain, groups and extra master faders.
void colours_markers_groups(Conversion& s, const Options& o) {
    ProjectState& ps = s.project;
    if (o.no_stand_ins) {
        const std::uint32_t left = fx_tallies(s).avid_kept_named;
        if (!left && ps.track_polarity.empty()) {
            console_printf(s.console, "  --no-stand-ins: on; no Avid plug-in in this session had a REAPER stand-in.\n");
        } else {
            console_printf(s.console, "  --no-stand-ins: %d Avid plug-in(s) left in their slot under their Pro\n      Tools name, switched off, instead "
                           "of REAPER's own equivalent.\n",
                           n(left));
            count_line(s.console, "      %d track(s) where a Trim flips one side only play both sides\n      upright: that flip is a REAPER plug-in, and "
                       "the switch leaves it out.\n",
                       ps.track_polarity.size());
        }
    }
    if (o.no_track_colors)
        console_printf(s.console, "  --no-track-colors: every track is in REAPER's default color; the\n      session's track colors were left out.\n");
    if (o.no_clip_colors)
        console_printf(s.console, "  --no-clip-colors: %d clip(s) that would carry a color are drawn\n      in their track's color instead.\n",
                       n(ps.clip_colors_suppressed));
    if (const auto& kept = s.plugins.kept_on_vst3; !kept.empty()) {
        std::string text;
        int total = 0;
        for (const auto& [key, entry] : kept) {
            text += (text.empty() ? "" : ", ") + entry.first + " x" + std::to_string(entry.second);
            total += entry.second;
        }
        console_printf(s.console, "  --prefer-vst2: %d plug-in(s) kept on their VST3 build so their settings\n      carry: %s.\n      Their VST2 builds keep "
                       "settings in a form this version cannot\n      write yet.\n",
                       total, text.c_str());
    }
    if (const PluginTables& tables = s.plugins; tables.kontakt_moved > 0) {
        const std::string name = strip_paren_suffix(tables.kontakt_build);
        if (tables.kontakt_predicted)
            console_printf(s.console, "  Kontakt: %d instance(s) written for %s, the Kontakt installed here.\n      Pro Tools saved them with Kontakt 6, "
                           "and they are written the way\n      Kontakt 7 takes them. %s itself is untested, so check that\n      each "
                           "instrument loads.\n",
                           tables.kontakt_moved, name.c_str(), name.c_str());
        else
            console_printf(s.console, "  Kontakt: %d instance(s) written for %s, the Kontakt installed here.\n      Pro Tools saved them with Kontakt 6; "
                           "%s plays those settings\n      unchanged.\n",
                           tables.kontakt_moved, name.c_str(), name.c_str());
    }
    count_line(s.console, "  %d track(s) carried a color onto REAPER track colors\n", ps.tracks_colored);
    count_line(s.console, "  %d track(s) have no color set. Pro Tools does not STORE a color\n      for those -- it draws them from a display setting, so "
               "the same\n      session shows different colors on a machine set up\n      differently. There is nothing to carry, so they "
               "keep REAPER's\n      own default rather than a color this tool guessed.\n",
               ps.tracks_without_color);
    if (s.off_palette_colors && !o.no_track_colors)
        console_printf(s.console, "  NOTE: %d track record(s) held a value where the color belongs\n      that is not on Pro Tools' track palette. Those "
                       "tracks keep\n      REAPER's default rather than being given a color the\n      session may not contain. Please send "
                       "the session in.\n",
                       n(s.off_palette_colors));
    // Meter: changes and repeats of the meter in force.
    std::vector<MeterEvent> meters;
    find_meter_map(s.session_bytes, meters);
    if (meters.empty())
        console_printf(s.console, "  no meter map in this session: 4/4 throughout\n");
    else
        console_printf(s.console, "  meter %d/%d, read from the session\n", ps.meter_num, ps.meter_den);
    std::vector<const MeterEvent*> changes, repeats;
    for (std::size_t k = 1, num = meters.empty() ? 4u : static_cast<std::size_t>(meters[0].numerator),
                     den = meters.empty() ? 4u : static_cast<std::size_t>(meters[0].denominator);
         k < meters.size(); ++k) {
        const MeterEvent& m = meters[k];
        if (static_cast<std::size_t>(m.numerator) != num || static_cast<std::size_t>(m.denominator) != den) {
            changes.push_back(&m);
            num = static_cast<std::size_t>(m.numerator);
            den = static_cast<std::size_t>(m.denominator);
        } else {
            repeats.push_back(&m);
        }
    }
    if (!changes.empty()) {
        console_printf(s.console, "  NOTE: this session has %d meter change(s) after the first,\n", n(changes.size()));
        for (std::size_t k = 0; k < changes.size() && k < 8; ++k)
            console_printf(s.console, "      %u/%u at bar %u\n", static_cast<unsigned>(changes[k]->numerator), static_cast<unsigned>(changes[k]->denominator),
                           static_cast<unsigned>(changes[k]->bar));
        if (changes.size() > 8) console_printf(s.console, "      ... and %d more\n", n(changes.size() - 8));
        count_line(s.console, "      All %d are written as REAPER time signature changes, at\n      the same bars. Worth one look at the ruler after "
                   "opening.\n",
                   ps.meter_changes_written);
    }
    if (!repeats.empty()) {
        console_printf(s.console, "  %d meter event(s) repeat the meter already in force -- no bar line\n      moves, so there is nothing to carry:",
                       n(repeats.size()));
        for (std::size_t k = 0; k < repeats.size() && k < 8; ++k)
            console_printf(s.console, "%s %u/%u at bar %u", k ? "," : "", static_cast<unsigned>(repeats[k]->numerator),
                           static_cast<unsigned>(repeats[k]->denominator), static_cast<unsigned>(repeats[k]->bar));
        if (repeats.size() > 8) console_printf(s.console, ", ... and %d more", n(repeats.size() - 8));
        console_printf(s.console, "\n");
    }
    if (ps.markers_written || ps.regions_written || ps.markers_without_time) {
        count_line(s.console, "  %d memory location(s) written as REAPER markers\n", ps.markers_written);
        count_line(s.console, "  %d written as REAPER REGIONS -- those are Pro Tools\n      Selection memory locations, which store a time RANGE\n"
                   "      rather than a point\n",
                   ps.regions_written);
        count_line(s.console, "      %d of them carried a marker color. A marker Pro Tools\n      left unset keeps REAPER's default -- the color it "
                   "shows\n      for those is generated for display and not stored.\n",
                   ps.markers_colored);
        if (!ps.markers_color_unmapped.empty())
            console_printf(s.console, "      %d marker(s) carry a Pro Tools color this build cannot\n      map yet, and arrive in REAPER's default "
                           "color:%s",
                           n(ps.markers_color_unmapped.size()), inline_names(ps.markers_color_unmapped).c_str());
        if (!ps.markers_unset_color.empty())
            console_printf(s.console, "      %d marker(s) carry the stored color #ffb300, the one Pro\n      Tools gives a marker left unset, and arrive in "
                           "REAPER's\n      default color:%s",
                           n(ps.markers_unset_color.size()), inline_names(ps.markers_unset_color).c_str());
        count_line(s.console, "  %d memory location(s) have time property NONE and were NOT\n      written. Those store no timeline position at all "
                   "-- Pro\n      Tools does not draw them either, so there is nothing to\n      place. Their zoom, height and group "
                   "settings are Pro\n      Tools view state and have no REAPER equivalent.\n",
                   ps.markers_without_time);
        if (!ps.markers_colored && ps.markers_unset_color.empty() && (ps.markers_written || ps.regions_written))
            console_printf(s.console, "      None carried a stored marker color, so REAPER shows them\n      in its default color. Pro Tools may still "
                           "draw them in\n      colors it generates for display; those are not stored\n      in the session.\n");
    }
    static const char* const CODINGS[] = {"None", "Tracks and MIDI Channels", "Tracks and MIDI Devices", "Groups", "Track Type",
                                          "Track Color", "Marker Locations", "Clip List Color"};
    auto coding = [](int code, int highest) { return code >= 0 && code <= highest ? CODINGS[code] : "?"; };
    if (ps.tracks_colored_by_group)
        console_printf(s.console, "  %d track(s) had NO color of their own and were given the one\n      Pro Tools DISPLAYS for them, under this "
                       "session's\n      \"%s\" color coding.\n      That scheme is stored IN THE SESSION, so the color is the\n      same "
                       "everywhere and is not this machine's preference.\n",
                       n(ps.tracks_colored_by_group), coding(s.track_color_scheme, 4));
    if (s.clip_color_scheme >= 0 && !o.no_clip_colors) {
        console_printf(s.console, "  Clip color coding in this session: \"%s\".\n      Clips that carry their OWN color are converted with it.\n",
                       coding(s.clip_color_scheme, 7));
        count_line(s.console, "      %d clip(s) on alternate playlist lanes with no color of their own\n      were given the color Pro Tools shows on the "
                   "other clips from the\n      same recording (or, failing that, on their lane).\n",
                   ps.clip_colors_inherited);
        if (ps.clip_colors_by_scheme)
            console_printf(s.console, "      %d clip(s) with no color of their own were given the tint Pro\n      Tools DISPLAYS for them under this coding: "
                           "the tint of %s.\n",
                           n(ps.clip_colors_by_scheme),
                           s.clip_color_scheme == 5   ? "their track's color"
                           : s.clip_color_scheme == 6 ? "the marker\n      before each clip's start"
                                                      : "the color\n      of the row their track sits in");
        count_line(s.console, "      %d clip(s) sit in a row whose tint under this coding has not\n      been measured yet, and are left for REAPER to "
                   "draw rather than\n      given a guessed shade.\n",
                   ps.group_codes_without_color);
        count_line(s.console, "      %d clip(s) with no color of their own are left for REAPER to\n      draw in the track color: MIDI clips (Pro Tools "
                   "tints their notes,\n      not their body) and clips on hand-colored tracks, which are not\n      measured under this "
                   "coding.\n",
                   ps.clip_colors_none);
        if (!ps.clip_colors_none && !ps.clip_colors_by_scheme && s.clip_color_scheme != 0)
            console_printf(s.console, "      What Pro Tools displays for a clip with no color of its\n      own under this scheme is not measured, so those "
                           "clips are\n      left for REAPER to draw rather than given a guess.\n");
    }
    if (!o.no_track_colors) {
        count_line(s.console, "  %d track(s) feeding a plug-in instrument keep REAPER's default color.\n      Under \"Tracks and MIDI Devices\" Pro Tools "
                   "colors them by output\n      DEVICE; for hardware MIDI ports that rule is measured and written,\n      for plug-in "
                   "nodes it is not, so those keep the default rather\n      than a guess.\n",
                   s.instrument_fed_tracks_default);
        count_line(s.console, "  %d MIDI/instrument track(s) have no MIDI output assigned. Pro Tools\n      draws no scheme color for those either, so "
                   "they keep REAPER's\n      default.\n",
                   s.midi_tracks_no_output);
        count_line(s.console, "  %d track(s) had no stored display row, so their position in the\n      color sequence was taken from track order. That is "
                   "right unless\n      a track above them shows its playlist lanes, which count as rows.\n",
                   s.tracks_no_display_row);
        count_line(s.console, "  %d track(s) sit past position 26. Their color follows the 16-row\n      cycle measured on clip colors that far down; the "
                   "track colors\n      themselves are not yet checked there against Pro Tools.\n",
                   s.tracks_past_26);
        count_line(s.console, "  %d group(s) had no readable slot number, so their tracks\n      keep REAPER's default rather than take a color picked\n"
                   "      from a guess at which slot the group occupies.\n",
                   s.groups_no_slot);
    }
    // Pan law, by the Pan Depth code.
    if (s.pan_law_code == 1 || s.pan_law_code == 3 || s.pan_law_code == 4) {
        const double law = s.pan_law_code == 1 ? -2.5 : s.pan_law_code == 3 ? -4.5 : -6.0;
        console_printf(s.console, "  Pan law: %.1f dB, read from the session's Pan Depth\n      setting (Pro Tools' own default is -3.0 dB).\n", law);
        if (s.pan_law_code != 4)
            console_printf(s.console, "      Centered and hard-panned tracks play as in Pro Tools. REAPER has\n      no pan law that follows Pro Tools' curve at "
                           "this depth, so a\n      track panned part of the way plays up to %.1f dB from Pro Tools.\n",
                           s.pan_law_code == 1 ? 0.9 : 0.6);
    } else if (s.pan_law_code < 0) {
        console_printf(s.console, "  Pan law: the session's Pan Depth setting could not be read.\n      PANLAW was written as -3.0 dB, Pro Tools' default. Check "
                       "Setup >\n      Pan Depth against REAPER's pan law.\n");
    } else if (!s.pan_law_known) {
        console_printf(s.console, "  *** Pan Depth enum %d is not one this build knows.\n      PANLAW was written as -3.0 dB, Pro Tools' default.\n      Check "
                       "Setup > Pan Depth against REAPER's pan law.\n",
                       s.pan_law_code);
    }
    if (!o.no_clip_colors) {
        count_line(s.console, "  %d MIDI clip(s) drawn in Pro Tools' MIDI clip color under this\n      coding (light blue).\n",
                   ps.midi_items_default_color);
        if (ps.clip_colors_unmapped) {
            console_printf(s.console, "  %d clip(s) carry a Pro Tools auto-assigned color (palette index", n(ps.clip_colors_unmapped));
            for (const int index : ps.unmapped_clip_color_indexes) console_printf(s.console, " %d", index);
            console_printf(s.console, ")\n      whose clip shade has not been measured from Pro Tools. They are\n      left in their track's color rather "
                           "than given a guessed one.\n");
        }
        if (ps.clip_colors_written) {
            console_printf(s.console, "  %d clip(s) carried a color, %d distinct Pro Tools palette\n      index(es). Clips sharing an index share a "
                           "REAPER color, so\n      the GROUPING is exact; the shade is as close as the palette\n      allows.\n",
                           n(ps.clip_colors_written), n(ps.clip_color_indexes_used.size()));
            count_line(s.console, "      %d of them carry a hand-picked palette color from the lower rows,\n      written as the palette swatch; Pro Tools "
                       "draws a clip body paler\n      than its swatch, so these read stronger in REAPER than there.\n",
                       ps.clip_colors_derived);
            count_line(s.console, "      WARNING: %d clip(s) carry a palette index off the known\n      grid. They are given a distinct color so the "
                       "grouping still\n      transfers, but the shade is invented. Please send the\n      session in.\n",
                       ps.clip_colors_fallback);
            // A clip whose colour has no measured shade was converted all the same.
            if (const std::uint32_t matched = ps.clip_colors_written + ps.clip_colors_unmapped; s.colored_placements > matched)
                console_printf(s.console, "      NOTE: %d further colored placement(s) in the session matched\n      no converted clip and were not written. "
                               "Those clips take their\n      track's color. Nothing is missing from the audio; if a clip\n      you colored "
                               "comes out the wrong color, send the session in.\n",
                               n(s.colored_placements - matched));
        }
    }
    // The clip colour theme.
    if (ps.dark_theme_colors && (ps.theme_measured_colors || ps.dark_colors_derived)) {
        if (o.pt_theme == 2 && !o.no_clip_colors)
            console_printf(s.console, "  Clip colors follow Pro Tools' Dark theme, as chosen (%d measured,\n      %d derived).%s\n",
                           n(ps.theme_measured_colors), n(ps.dark_colors_derived),
                           ps.saved_by_2020_11_or_later ? "" : " This session predates the Dark theme (2020.11).");
        else if (!o.no_clip_colors)
            console_printf(s.console, "  Clip colors follow Pro Tools' Dark theme (%d measured, %d derived),\n      the default for sessions from Pro Tools "
                           "2020.11 on. The theme\n      is not saved in the session; --pt-theme classic gives the pastels.\n",
                           n(ps.theme_measured_colors), n(ps.dark_colors_derived));
    } else if (o.pt_theme == 1 && ps.saved_by_2020_11_or_later && !o.no_clip_colors) {
        console_printf(s.console, "  Clip colors follow Pro Tools' Classic theme, as chosen.\n");
    }
    count_line(s.console, "  %d of them carried a clip gain ENVELOPE, written as REAPER\n      take volume envelopes. Points outside the clip are "
               "kept by\n      interpolating to its edge, as Pro Tools plays them.\n",
               ps.item_volume_envelopes);
    if (ps.gain_lines_refined)
        console_printf(s.console, "      %d clip gain ramp(s) follow Pro Tools' fader between their points:\n      %d points added along the way.\n",
                       n(ps.gain_lines_refined), n(ps.gain_line_points_added));
    count_line(s.console, "      %d clip gain line(s) on clips with warp markers moved with the\n      audio, as Pro Tools plays them.\n",
               ps.gain_lines_stretched);
    count_line(s.console, "  WARNING: %d clip gain entr(ies) state a point count that disagrees\n      with their own length. The length was used, "
               "because the walk to\n      the next entry depends on it, but this session holds a variant of\n      the clip gain table "
               "nobody has seen. The gain on those clips may\n      be wrong. Please send the session in.\n",
               static_cast<std::uint64_t>(std::max(0, s.clip_gain_count_mismatch)));
    count_line(s.console, "  %d VCA master(s) lead no group: written as empty tracks in their\n      place, with their faders.\n", s.vca_not_grouped);
    count_line(s.console, "  %d track(s) wider than stereo with no surround clip of their own (an\n      aux, a routing folder, an empty track) keep "
               "their channel count.\n",
               ps.wide_tracks_kept);
    const std::vector<std::string>& table = s.tables.track_table;
    auto strip_name = [&](int index) -> std::string {
        return index >= 0 && static_cast<std::size_t>(index) < table.size() ? table[static_cast<std::size_t>(index)] : "<out of range>";
    };
    if (!s.groups.empty()) {
        console_printf(s.console, "  %d mix/VCA group(s) decoded from the session:\n", n(s.groups.size()));
        for (const GroupRecord& g : s.groups) {
            console_printf(s.console, "      \"%s\"", g.name.c_str());
            if (g.vca >= 0) console_printf(s.console, "  [VCA: %s]", strip_name(g.vca).c_str());
            console_printf(s.console, "  ->  ");
            for (std::size_t k = 0; k < g.members.size(); ++k)
                console_printf(s.console, "%s%s", k ? ", " : "", strip_name(g.members[k]).c_str());
            console_printf(s.console, "\n");
        }
        if (s.fader_link_groups)
            console_printf(s.console, "      %d written as REAPER fader-link group(s).\n      Volume, Mute, Solo and Automation Mode are linked where\n"
                           "      the Pro Tools group links them.\n",
                           n(s.fader_link_groups));
        if (s.vca_groups) {
            console_printf(s.console, "      %d VCA group(s) written as REAPER VCA links. The master is\n      an empty track carrying its Pro Tools "
                           "fader; members follow\n      it without their own faders moving, as in Pro Tools.\n",
                           n(s.vca_groups));
            for (const auto& [name, level] : s.vca_master_levels) console_printf(s.console, "        VCA master \"%s\" at %+.1f dB\n", name.c_str(), level);
        }
        if (!s.vca_masters_unresolved.empty()) {
            console_printf(s.console, "      WARNING: %d VCA group(s) name a master this decoder could\n      not resolve, so nothing was written for "
                           "them:\n",
                           n(s.vca_masters_unresolved.size()));
            for (const std::string& v : s.vca_masters_unresolved) console_printf(s.console, "        \"%s\"\n", v.c_str());
            console_printf(s.console, "      Their members keep their own faders, which is what Pro Tools\n      shows, but the VCA's offset is NOT "
                           "applied. Send this session\n      in -- the group points at a strip type not recognized here.\n");
        }
        count_line(s.console, "      WARNING: %d group(s) past the first 32 were not written (REAPER\n      takes 64; groups 33 and up are not written "
                   "yet).\n",
                   s.groups_past_32);
    }
    if (s.group_records_ignored) {
        console_printf(s.console, "  WARNING: %d group record(s) ignored -- they appeared only once,\n      and a live group is listed in BOTH the Mix "
                       "and the Edit list:\n",
                       n(s.group_records_ignored));
        for (const std::string& g : s.group_records_ignored_names) console_printf(s.console, "        \"%s\"\n", g.c_str());
        console_printf(s.console, "      Named rather than dropped silently, in case the assumption is wrong.\n");
    }
    if (!s.groups_with_master.empty()) {
        console_printf(s.console, "  WARNING: %d group(s) include the MASTER FADER as a member:\n", n(s.groups_with_master.size()));
        for (const std::string& g : s.groups_with_master) console_printf(s.console, "        \"%s\"\n", g.c_str());
        console_printf(s.console, "      REAPER's master is not an ordinary track and cannot join a\n      track group, so the master is NOT linked. The "
                       "other members\n      of those groups still are. If you move them in REAPER the\n      master will stay put, "
                       "which Pro Tools would not do.\n");
    }
    if (!s.extra_master_faders.empty()) {
        std::string names = inline_names(s.extra_master_faders);
        names.pop_back();
        console_printf(s.console, "  %d further master fader(s) written as tracks, each named \"... (Pro\n      Tools master fader)\" and holding its "
                       "level and its plug-ins:%s.\n      %d track(s) that play to those faders' outputs in Pro Tools play\n      through "
                       "them. In Pro Tools those are separate outputs; here the\n      master fader tracks play into REAPER's master, so "
                       "nothing is\n      silent on an interface with two outputs.\n",
                       n(s.extra_master_faders.size()), names.c_str(), n(ps.extra_master_feeders));
        if (!ps.split_master_tracks.empty()) {
            std::string split = inline_names(ps.split_master_tracks);
            split.pop_back();
            console_printf(s.console, "      Pro Tools runs a master fader's plug-ins after its fader and a\n      REAPER track runs its plug-ins before. "
                           "Where that can be heard\n      (plug-ins on the master, its fader away from 0 dB or automated)\n      the "
                           "master is two tracks, the fader and then \"... (Pro Tools\n      master fader plug-ins)\":%s.\n",
                           split.c_str());
        }
    } else if (s.master_fader_count >= 2) {
        console_printf(s.console, "  WARNING: this session has %d MASTER FADERS. REAPER has exactly\n      one master, so only the first was carried. The "
                       "others are\n      NOT in the .rpp -- neither their gain nor their inserts.\n      If a second master was doing real "
                       "work, print through it\n      before converting.\n",
                       n(s.master_fader_count));
    }
}

// Track state, Trim, folders, Melodyne, recording format, timecode and video.
void track_state(Conversion& s, const Options& o) {
    ProjectState& ps = s.project;
    if (ps.hidden_tracks)
        console_printf(s.console, "  %d track(s) are HIDDEN in Pro Tools and arrive hidden in both REAPER's\n      track panel and its mixer:%s\n",
                       n(ps.hidden_tracks), ps.hidden_list.c_str());
    count_line(s.console, "  %d track(s) carry their Pro Tools track HEIGHT, in pixels as Pro Tools\n      stores it. REAPER raises anything below "
               "its own minimum.\n",
               ps.tracks_with_height);
    if (ps.soloed_tracks)
        console_printf(s.console, "  %d track(s) are SOLOED in the session and arrive soloed:%s\n", n(ps.soloed_tracks), ps.soloed_list.c_str());
    if (ps.solo_safe_tracks)
        console_printf(s.console, "  %d track(s) are SOLO SAFE and arrive solo-defeated:%s\n", n(ps.solo_safe_tracks), ps.solo_safe_list.c_str());
    count_line(s.console, "  %d MIDI/instrument track(s) carry their MIDI fader and pan as a CC 7\n      and a CC 10 event at the start of each clip -- what "
               "Pro Tools\n      sends when playback starts. A clip that already streams one of\n      those controllers keeps its stream "
               "instead.\n",
               ps.midi_tracks_volume_pan_as_cc.size());
    if (s.realtime_property_tracks)
        console_printf(s.console, "  WARNING: %d MIDI/instrument track(s) carry REAL-TIME PROPERTIES:%s\n      Pro Tools applies these on playback, not to "
                       "the stored notes.\n      Which of them are applied here is said below.\n",
                       n(s.realtime_property_tracks), s.realtime_property_text.c_str());
    if (s.remote_instrument_tracks)
        console_printf(s.console, "  WARNING: %d MIDI track(s) play an instrument on another track:%s\n      Not carried yet. In REAPER those notes stay on "
                       "the MIDI track,\n      which has no instrument, so they are silent. To hear them, add a\n      send from the MIDI "
                       "track to the instrument's track in REAPER,\n      MIDI only (Audio: None).\n",
                       n(s.remote_instrument_tracks), s.remote_instrument_text.c_str());
    if (s.automation_off_tracks)
        console_printf(s.console, "  %d track(s) have automation mode OFF in Pro Tools:%s\n      Pro Tools ignores their automation. They arrive in "
                       "Trim/Read with\n      every envelope written INACTIVE, so the moves are kept but not\n      played -- the same thing "
                       "Pro Tools does.\n",
                       n(s.automation_off_tracks), s.automation_off_text.c_str());
    if (s.automation_mode_tracks > s.automation_off_tracks)
        console_printf(s.console, "  %d track(s) use an automation mode other than Read and arrive in it:%s\n      (Touch/Latch has no REAPER equivalent "
                       "and lands on Latch.)\n",
                       n(s.automation_mode_tracks), s.automation_mode_text.c_str());
    if (s.patch_tracks)
        console_printf(s.console, "  %d track(s) have a PATCH selected and send it as a program change\n      at the start of each clip:%s\n",
                       n(s.patch_tracks), s.patch_text.c_str());
    count_line(s.console, "  %d alternate playlist(s) could not be matched to a parent track by\n      name and arrive as their own tracks, MUTED -- "
               "Pro Tools plays one\n      playlist per track, so these never sounded there either. Unmute\n      one in REAPER to "
               "audition it.\n",
               ps.unmatched_alt_playlists);
    if (ps.commented_tracks) {
        console_printf(s.console, "  %d track(s) carry a COMMENT in Pro Tools:%s\n", n(ps.commented_tracks), ps.commented_list.c_str());
        if (o.comments == 1)
            console_printf(s.console, "      Each is a \"Track: comment\" line in the project notes window\n      (View > Project Notes). --comments item "
                           "puts them on the tracks.\n");
        else if (o.comments == 0)
            console_printf(s.console, "      Each arrives as the notes of a small empty item at the start of\n      its track, named \"Pro Tools "
                           "comment\". It plays nothing.\n");
        else
            console_printf(s.console, "      NOT WRITTEN (--comments none).\n");
    }
    std::uint32_t even = 0;
    for (const auto& [track, count] : s.trim_invert_mono)
        if (count >= 2 && count % 2 == 0) ++even;
    count_line(s.console, "  %d track(s) carry an EVEN number of inverting Trims, which cancel:\n      Pro Tools plays them in phase and so does the "
               "conversion.\n",
               even);
    if (s.trims_active) {
        const FxChainTallies& fx = fx_tallies(s);
        console_printf(s.console, "  %d Avid Trim instance(s). Trim is AAX only and cannot load in REAPER.\n", n(s.trims_active));
        count_line(s.console, "      %d of them sit in their slot as REAPER's Volume Adjustment with\n      Trim's gain (the slot's name says the "
                   "value).\n",
                   fx.trim_volume_slots);
        count_line(s.console, "      %d Trim gain(s) are below -12 dB, beyond the measured range:\n      the value is extended from the curve above it. "
                   "Check by ear.\n",
                   s.trims_below_range);
        count_line(s.console, "      %d Trim(s) on a track wider than stereo keep the Pro Tools-only\n      slot: their gain is not carried. Set it by "
                   "hand.\n",
                   fx.trim_wide_tracks);
        count_line(s.console, "      %d unlinked Trim(s) have a different gain per channel; the\n      first channel's is used for both.\n",
                   s.trims_unequal_gain);
        count_line(s.console, "      %d Trim polarity flip(s) sit in the Trim's own slot as REAPER's\n      \"Channel Polarity Control\", so the plug-ins "
                   "and sends after the\n      Trim hear the flip as they do in Pro Tools.\n",
                   fx.trim_polarity_both + fx.trim_polarity_one);
        count_line(s.console, "      %d of those flip ONE channel only (an unlinked multi-mono Trim),\n      and the Channel Polarity Control flips just "
                   "that side.\n",
                   fx.trim_polarity_one);
        count_line(s.console, "      %d track(s) are flipped by REAPER's track phase switch instead (a\n      Trim slot this project does not write: a "
                   "surround track, or the\n      Avid plug-ins left in place). That switch acts after every plug-in\n      on the "
                   "track, so a plug-in after the Trim hears the track upright.\n",
                   ps.trim_phase_switch_tracks);
        count_line(s.console, "      %d pre-fader send(s) from such tracks flip with the send's own\n      polarity switch: REAPER's track switch comes "
                   "after the pre-fader send.\n",
                   ps.trim_flipped_prefader_sends);
    }
    count_line(s.console, "  %d surround track(s) folded from their Pro Tools legs into one\n      multichannel track each, the way a stereo pair is "
               "folded: one\n      track, one item, one insert chain, channels in the file's order.\n      A wide strip's own panner is "
               "not carried; a mono or stereo\n      source panned into a surround bus gets ReaSurroundPan (below).\n",
               s.surround_tracks_folded);
    if (ps.solo_muted_tracks) {
        console_printf(s.console, "  %d track(s) were soloed AND muted in Pro Tools, which keeps them silent.\n      REAPER would play them (a solo "
                       "overrides a mute there), so they arrive\n      muted with their solo off.\n",
                       n(ps.solo_muted_tracks));
        if (ps.solo_track_added)
            console_printf(s.console, "      Every soloed track was muted, so the track \"Pro Tools solo (the\n      soloed tracks were muted)\" was "
                           "added, soloed and empty: it keeps the\n      other tracks silent the way Pro Tools' solo does. Unsolo it to "
                           "hear\n      everything; delete it when you like.\n");
    }
    count_line(s.console, "  %d soloed, muted track(s) with mute automation keep their solo: REAPER\n      plays a soloed track through its mute, Pro "
               "Tools does not.\n",
               ps.solo_muted_automated);
    // Folders.
    const std::uint32_t folders =
        ps.routing_folders + ps.basic_folders + ps.empty_folders + ps.unwritten_folders + ps.plain_routing_folders;
    if (folders) {
        console_printf(s.console, "  %d folder track(s): %d Routing folder(s) written as REAPER folders whose\n      members sum through the folder's "
                       "fader and inserts, as in Pro Tools;\n      %d Basic folder(s) as REAPER folders with nothing in the path.\n",
                       n(folders), n(ps.routing_folders), n(ps.basic_folders));
        count_line(s.console, "      %d empty folder(s) arrive as plain tracks.\n", ps.empty_folders);
        count_line(s.console, "      %d Routing folder(s) arrive as plain tracks: nothing is routed into\n      them (every member plays to the main "
                   "output, listed below).\n",
                   ps.plain_routing_folders);
        count_line(s.console, "      %d folder(s) sit inside another folder, nested the same way in REAPER\n      (read from the session's folder "
                   "table, v206).\n",
                   ps.nested_folders);
        count_line(s.console, "      %d track(s) without an output of their own reach their folder by a send\n      at 0 dB: written as the "
                   "folder's children, playing through it.\n",
                   ps.folder_sends_as_children);
        // The names after the colon, closed by a full stop.
        auto closed = [](const std::vector<std::string>& names) {
            std::string text = inline_names(names);
            text.back() = '.';
            return text + "\n";
        };
        if (!ps.basic_in_routing.empty())
            console_printf(s.console, "      %d Basic folder(s) sat inside a Routing folder in Pro Tools, where their\n      tracks skip that folder's fader "
                           "and inserts. REAPER would send them\n      through it, so they follow it here instead of sitting inside it:%s",
                           n(ps.basic_in_routing.size()), closed(ps.basic_in_routing).c_str());
        if (!ps.routing_members_main_out.empty())
            console_printf(s.console, "      %d track(s) sat inside a Routing folder in Pro Tools but play to the\n      main output, not through the folder "
                           "(their output is not the folder),\n      so they follow the folder here instead of sitting inside it:%s",
                           n(ps.routing_members_main_out.size()), closed(ps.routing_members_main_out).c_str());
        if (!ps.routing_members_stuck.empty())
            console_printf(s.console, "      %d track(s) or Basic folder(s) inside a Routing folder could not be\n      moved out (tracks routed into that "
                           "folder follow them), so in REAPER\n      they play through that folder's fader, which Pro Tools does not do.\n"
                           "      Move them out by hand:%s",
                           n(ps.routing_members_stuck.size()), closed(ps.routing_members_stuck).c_str());
        if (ps.folder_table_read == 0)
            console_printf(s.console, "      The session's folder table could not be read, so folder members are\n      inferred from track order: a "
                           "track right after a folder's members may\n      land inside it. Check folder contents against Pro Tools.\n");
        count_line(s.console, "      A folder inside a folder could not be placed: %d folder(s) that may\n      have been nested arrive beside the other "
                   "folder, not inside it.\n",
                   ps.folders_not_nested);
        if (ps.unwritten_folders)
            console_printf(s.console, "      %d folder(s) could not be written as folders because their members\n      are not written next to them (a "
                           "MIDI or instrument member, or an\n      unmatched track):%s",
                           n(ps.unwritten_folders), inline_names(ps.unwritten_folder_names).c_str());
    }
    if (!s.group_extra_links.empty()) {
        console_printf(s.console, "  %d group(s) link controls beyond volume, mute and solo that are not\n      carried yet (Pro Tools attribute numbers "
                       "shown):",
                       n(s.group_extra_links.size()));
        bool first = true;
        for (const auto& [group, attributes] : s.group_extra_links) {
            console_printf(s.console, "%s %s (%s)", first ? "" : ",", group.c_str(), attributes.c_str());
            first = false;
        }
        console_printf(s.console, "\n");
    }
    count_line(s.console, "  %d track(s) have Avid Trim polarity on ONE channel only (an unlinked\n      multi-mono Trim): REAPER's track polarity "
               "flips both, so the track is\n      left upright and REAPER's stock \"Channel Polarity Control\" flips\n      just that "
               "side, first in the chain.\n",
               ps.track_polarity_slots);
    count_line(s.console, "  %d surround Trim(s) flip polarity on some channels but not others:\n      only the first two channels are carried. Check "
               "those by hand.\n",
               s.trims_partial_surround_flip);
    count_line(s.console, "  %d clip(s) had Clip Effects POLARITY switched on: carried as REAPER take\n      polarity (Item properties > Invert phase).\n",
               s.clips_polarity_flipped);
    if (ps.clip_effects_items) {
        std::string kinds;
        for (const auto& [kind, count] : ps.clip_effects_standins)
            kinds += (kinds.empty() ? "" : ", ") + kind + " on " + std::to_string(count);
        console_printf(s.console, "  %d clip(s) carry Pro Tools Clip Effects, written as take FX on the item\n      with REAPER's own plug-ins (%s).\n      The "
                       "EQ and filters are the same filters; high/low pass filters are\n      Butterworth. The dynamics are close, not "
                       "identical: REAPER's\n      detectors are not Pro Tools'. A section switched off in Pro Tools\n      is written "
                       "bypassed, with its settings.\n",
                       n(ps.clip_effects_items), kinds.c_str());
        std::vector<std::string> clips;
        for (const auto& [clip, fx] : ps.clips_with_take_fx) clips.push_back(clip);
        console_printf(s.console, "%s", capped_lines(clips, 12).c_str());
    }
    if (!ps.clip_effects_notes.empty()) {
        console_printf(s.console, "  Clip Effects approximated or left out:\n");
        for (const auto& [name, count] : ps.clip_effects_notes) console_printf(s.console, "      %s (%d clip(s))\n", name.c_str(), n(count));
    }
    // Melodyne.
    if (!ps.melodyne_items.empty() && ps.ara_merge_error.empty()) {
        console_printf(s.console, "  %d clip(s) carry their Melodyne (ARA) edits into REAPER: Melodyne sits on\n      each item as take FX, and Pro "
                       "Tools' Melodyne data (the session's\n      \"ARA Data\" folder) is written into the project, so REAPER's "
                       "Melodyne\n      opens with the same notes. Melodyne must be installed and authorized\n      for REAPER.\n",
                       n(ps.melodyne_items.size()));
        std::erase_if(s.ara_item_by_clip, [&](const auto& e) {
            return e.second >= 0 && static_cast<std::size_t>(e.second) < s.ara_document_read.size() &&
                   s.ara_document_read[static_cast<std::size_t>(e.second)];
        });
    }
    if (!ps.ara_merge_error.empty())
        console_printf(s.console, "  The Melodyne (ARA) data could not be merged (%s): those clips arrive\n      with Melodyne on them but without the "
                       "edits.\n",
                       ps.ara_merge_error.c_str());
    for (const std::string& p : s.ara_problems) console_printf(s.console, "      Melodyne: %s\n", p.c_str());
    if (!s.ara_documents.empty() && !s.ara_item_by_clip.empty()) {
        std::set<std::string> plugins;
        for (const AraItem& a : s.ara_documents) plugins.insert(a.plugin.empty() ? "an ARA plug-in" : a.plugin);
        std::string joined;
        for (const std::string& p : plugins) joined += (joined.empty() ? "" : ", ") + p;
        console_printf(s.console, "  %d clip(s) have %s (ARA) attached. What was edited there is NOT\n      carried: Pro Tools keeps it in the session's "
                       "\"ARA Data\" folder\n      beside the .zud, not in the session file, so these clips arrive in\n      REAPER as "
                       "the unedited audio.\n",
                       n(s.ara_item_by_clip.size()), joined.c_str());
        std::vector<std::string> clips;
        for (const auto& [clip, index] : s.ara_item_by_clip) clips.push_back(clip);
        console_printf(s.console, "%s", capped_lines(clips, 12).c_str());
        if (s.ara_documents.size() > s.ara_item_by_clip.size())
            console_printf(s.console, "      (%d edit set(s) the session declares were not found on a clip.)\n",
                           n(s.ara_documents.size() - s.ara_item_by_clip.size()));
    }
    // Avid stand-ins.
    const StockTallies& stock = fx_tallies(s).stock;
    if (stock.avid_substitutes) {
        std::string kinds;
        for (const auto& [kind, count] : stock.avid_substitute_names)
            kinds += (kinds.empty() ? "" : ", ") + kind + " " + std::to_string(count);
        console_printf(s.console, "  %d Avid plug-in(s) arrive as REAPER's own equivalents, in the same\n      slot with the same settings (%s). No VST of "
                       "these exists;\n      --no-stand-ins leaves them as named, switched-off slots instead.\n      The EQ is the same "
                       "filter design; the dynamics are close, not\n      identical: REAPER's detectors are not Pro Tools'.\n",
                       n(stock.avid_substitutes), kinds.c_str());
        if (stock.eq3_fitted_bands)
            console_printf(s.console, "      EQ3: %d band(s) fitted onto ReaEQ to follow Pro Tools' own curve to\n      20 kHz (%d extra ReaEQ band(s) for "
                           "the top octave); the worst is\n      %.2f dB from it.\n",
                           n(stock.eq3_fitted_bands), n(stock.eq3_extra_bands), stock.eq3_worst_fit_db);
        count_line(s.console, "      EQ3: %d high-pass or low-pass filter(s) set to 6 or 18 dB/oct use\n      REAPER's Simple 1-Pole Filter for 6 dB/oct "
                   "of the slope, in the slot\n      after the ReaEQ and named for the EQ3 filter: ReaEQ has no 6 dB/oct\n      filter.\n",
                   stock.first_order_filters);
    }
    if (!stock.substitute_notes.empty()) {
        console_printf(s.console, "  Avid stand-ins approximated or left out:\n");
        for (const auto& [name, count] : stock.substitute_notes) console_printf(s.console, "      %s (%d plug-in(s))\n", name.c_str(), n(count));
    }
    if (ps.time_tracks || ps.beats_midi_tracks || ps.beats_position_tracks)
        console_printf(s.console, "  Item timebase written per track: %d Time (sample-based), %d Beats\n      (tick-based MIDI), %d Beats-position "
                       "(tick-based audio), so a tempo\n      edit in REAPER moves what Pro Tools would move.\n",
                       n(ps.time_tracks), n(ps.beats_midi_tracks), n(ps.beats_position_tracks));
    if (ps.midi_properties_applied) {
        console_printf(s.console, "  MIDI Real-Time Properties APPLIED to the notes on %d track(s): transpose,\n      velocity and delay, so the track plays "
                       "as Pro Tools played it.\n",
                       n(ps.midi_properties_applied));
        count_line(s.console, "      %d note(s) transposed past the MIDI range are written MUTED, not lost.\n", ps.midi_transpose_clamped);
    }
    count_line(s.console, "  %d track(s) carry Real-Time quantize or duration, which are NOT applied:\n      their grid and amount are not decoded "
               "yet.\n",
               ps.midi_properties_not_carried);
    // The recording format: said to be left at its default only when it was.
    if (ps.record_cfg_written)
        console_printf(s.console, "  Bit depth: %d-bit%s written as REAPER's recording format, so new\n      recordings in this project match the "
                       "session's files.\n",
                       s.bit_depth, ps.bit_depth_float ? " float" : "");
    else if (s.bit_depth < 1)
        console_printf(s.console, "  Bit depth: not read -- this session's record of its bit depth and\n      float format is not where Pro Tools keeps it. "
                       "REAPER's recording\n      format is left at its default; set it if you will overdub.\n");
    else if (s.bit_depth != 24 && ps.session_is_aiff)
        console_printf(s.console, "  Bit depth: %d-bit AIFF session; REAPER's recording format is left at\n      its default, since only the WAV config "
                       "is measured.\n",
                       s.bit_depth);
    if (ps.timemode_written) {
        console_printf(s.console, "  Timecode: %s fps, Session Start %s (%.4f s) written as REAPER's\n      frame rate and project start, so the ruler "
                       "reads the same timecode.\n",
                       s.tc_label.c_str(), tc_string(ps.tc_start_frames, s.tc_frames, ps.tc_is_drop).c_str(), ps.tc_offset_seconds);
        if (ps.tc_ndf_label)
            console_printf(s.console, "      REAPER has no %s drop-frame setting; the ruler runs at %s non-drop.\n", ps.tc_ndf_label->c_str(),
                           ps.tc_ndf_label->c_str());
        else if (ps.tc_30_drop)
            console_printf(s.console, "      REAPER has no 30 drop-frame setting; the ruler runs at 30 non-drop.\n");
    }
    const PluginTables& tables = s.plugins;
    count_line(s.console, "  %d plug-in(s) written as their CLAP build (--prefer-clap), settings carried\n", tables.clap_written);
    if (!tables.clap_kept.empty())
        console_printf(s.console, "  %d plug-in(s) kept on their VST build under --prefer-clap: how the CLAP\n      build stores their settings is not measured "
                       "yet, and the VST build\n      carries them. One .RfxChain export of each from REAPER would\n      measure it:%s",
                       n(tables.clap_kept.size()), inline_names(tables.clap_kept).c_str());
    count_line(s.console, "  %d aux(es) taking a surround bus written as wide as that bus, and\n      the tracks feeding it send every channel, not "
               "just the first two.\n",
               ps.surround_wide_auxes);
    count_line(s.console, "  %d mono track(s) panned into a surround bus arrive with\n      ReaSurroundPan set from Pro Tools' panner: position, "
               "divergence,\n      center %% and the LFE level (sessions from Pro Tools 2026 and\n      later; an older session's LFE "
               "level is not read).\n",
               ps.surround_mono_panned);
    count_line(s.console, "  %d stereo track(s) panned into a surround bus arrive with\n      ReaSurroundPan set from Pro Tools' left and right "
               "panners:\n      each channel's position and divergence, center %%, side %% and\n      the LFE level (Pro Tools 2026 "
               "sessions). Panner automation on a\n      stereo source is not carried yet.\n",
               ps.surround_stereo_panned);
    if (ps.surround_pan_envelopes)
        console_printf(s.console, "  %d surround panner automation envelope(s) written on ReaSurroundPan\n      (%d points): position, divergence, "
                       "center %% and LFE move as they\n      do in Pro Tools.\n",
                       n(ps.surround_pan_envelopes), n(ps.surround_pan_points));
    count_line(s.console, "  %d surround panner automation lane(s) not written: a stereo source's\n      panner, or a session older than Pro Tools "
               "2026.\n",
               ps.surround_pan_lanes_dropped);
    count_line(s.console, "  %d track(s) feed a surround bus whose layout this build cannot\n      place; they arrive without a surround panner.\n",
               ps.surround_layout_unknown);
    if (const std::uint32_t off = fx_tallies(s).trim_polarity_off)
        console_printf(s.console, "  %d Avid Trim(s) had polarity switched on but were BYPASSED or\n      INACTIVE, so Pro Tools did not invert anything "
                       "and neither does\n      this project.%s\n",
                       n(off), " The flip sits in the Trim's slot, switched off\n      with the Trim.");
    count_line(s.console, "  %d strip(s) inverted by Avid Trim have no phase switch in REAPER\n      (the master is the usual one), so that inversion "
               "is NOT carried.\n      Insert a polarity flip there by hand.\n",
               uncarried_trim_inversions(s));
    count_line(s.console, "  %d clip(s) were locked in Pro Tools and are LOCKED in REAPER. REAPER\n      has one item lock, so a clip that was only "
               "Time-locked (kept in\n      place but still editable) is locked for edits as well.\n",
               ps.locked_items);
    if (ps.edit_grid_set) {
        console_printf(s.console, "  Edit grid written as REAPER's grid (%g of a quarter note).\n", ps.edit_grid_qn);
        if (ps.nudge_bbt[0] || ps.nudge_bbt[1] || ps.nudge_bbt[2])
            console_printf(s.console, "      Nudge (%ld| %ld| %03ld) is not carried: REAPER keeps its nudge\n      amount outside the project file.\n",
                           static_cast<long>(ps.nudge_bbt[0]), static_cast<long>(ps.nudge_bbt[1]), static_cast<long>(ps.nudge_bbt[2]));
    }
    count_line(s.console, "  %d MIDI clip(s) sit on a SAMPLE-BASED track, so their position and\n      length are read in samples rather than ticks. "
               "Read as ticks they\n      land days into the project once the session has a tempo change.\n",
               s.midi_items_sample_placed);
    count_line(s.console, "      %d of them overlap another clip. Pro Tools resolves an overlap by\n      comparing clip positions, and that comparison "
               "is not reliable in\n      this unit yet, so the clip keeps its full length and the overlap\n      SUMS rather than "
               "trimming. Trim the item edge in REAPER to match.\n",
               s.midi_overlap_not_applied);
    if (s.video_strip_count) {
        console_printf(s.console, "  %d video track(s), %d video item(s) written. REAPER carries video on\n      an ordinary track as a video item, which "
                       "is what these are; it\n      reads the frame rate and size from the file itself.\n",
                       n(s.video_strip_count), n(ps.video_clips_written));
        console_printf(s.console, "      Lengths and source offsets are the session's own, in frames, so a\n      split picture arrives as the same two "
                       "pieces on the same track,\n      the second one starting where it was cut rather than at the top.\n");
        count_line(s.console, "      %d video track(s) are not the one Pro Tools plays and are muted,\n      so REAPER's video window shows the same "
                   "picture. Unmute the\n      track in REAPER to see its picture.\n",
                   ps.video_tracks_muted);
        count_line(s.console, "      None of the %d video tracks is muted: this build could not tell\n      from the session which one Pro Tools plays. "
                   "REAPER's video window\n      shows the lowest video track with a clip at each moment. Mute the\n      other video "
                   "tracks in REAPER to see only the picture Pro Tools plays.\n",
                   ps.video_tracks_none_muted);
        console_printf(s.console, "      The video track is not sent to the master: Pro Tools plays no sound\n      from a video track, and the video's own "
                       "audio would play over the\n      audio track Pro Tools keeps separately. Turn on the master send of\n      the "
                       "video track in REAPER to hear the video's own audio.\n");
        if (!o.no_clip_colors) {
            count_line(s.console, "      %d video clip(s) carried a clip color.\n", ps.video_clips_own_color);
            count_line(s.console, "      %d video clip(s) with no color of their own take the color the\n      session's clip color coding gives them "
                       "in Pro Tools.\n",
                       ps.video_clips_scheme_color);
        }
        if (ps.video_frame_rate > 0)
            console_printf(s.console, "      Frame rate %.3f fps, read from the session rather than assumed:\n      a 23.976 reel read as 24 drifts about "
                           "a second over a reel.\n",
                           ps.video_frame_rate);
        if (ps.video_format >= 2)
            console_printf(s.console, "      The video track was set to %s, not Full Quality. REAPER's\n      video decode quality is a global preference, "
                           "so set it in\n      REAPER's own preferences if picture plays rough.\n",
                           ps.video_format == 3 ? "Draft" : "a reduced quality");
        count_line(s.console, "      %d video track(s) hold a file this build does not recognize as\n      video, so no item was written for them. Each "
                   "file is still in\n      the session folder; drag it onto its track in REAPER.\n",
                   ps.video_tracks_without_paths);
        count_line(s.console, "      %d video file(s) were found where the session says they are,\n      outside the session folder; the item points "
                   "there.\n",
                   ps.video_files_found_by_path_tree);
        count_line(s.console, "      %d video file(s) were not found next to the session, so the\n      item carries the bare name and REAPER will show "
                   "it OFFLINE\n      until you point at the file.\n",
                   ps.video_files_not_found);
    }
    if (s.group_membership_skipped)
        console_printf(s.console, "  WARNING: group membership NOT written. Pro Tools says this session\n      has %d strips; this decoder found %d. Group "
                       "members are stored\n      as POSITIONS in that list, so a mismatch means every member ID\n      past the missing "
                       "strip points at the WRONG TRACK.\n      Groups are named above but not applied. Send this session in --\n      "
                       "it contains a strip type the decoder does not yet recognize.\n",
                       s.declared_strips, n(s.tables.track_table.size()));
}

// Timeline notes, the plug-in outcomes and the media check.
void timeline_plugins_media(Conversion& s, const Options& o) {
    ProjectState& ps = s.project;
    if (!s.edit_groups.empty()) {
        console_printf(s.console, "  %d group(s) are EDIT groups and were deliberately not linked:\n", n(s.edit_groups.size()));
        for (const std::string& g : s.edit_groups) console_printf(s.console, "        \"%s\"\n", g.c_str());
        console_printf(s.console, "      A Pro Tools Edit group links EDITING, not faders. Linking\n      its faders in REAPER would make tracks move "
                       "together that\n      Pro Tools keeps independent -- a wrong mix rather than a\n      missing feature. Mix groups "
                       "on this session still transfer.\n");
    }
    if (!s.unknown_type_groups.empty()) {
        console_printf(s.console, "  WARNING: %d group(s) have a type this decoder has not seen and\n      were NOT linked:\n",
                       n(s.unknown_type_groups.size()));
        for (const std::string& g : s.unknown_type_groups) console_printf(s.console, "        \"%s\"\n", g.c_str());
        console_printf(s.console, "      Pro Tools groups are Mix, Edit, or both -- 01, 00 and 02.\n      This session holds another value, so whether it "
                       "links\n      faders is unknown and it was left alone. Please send the\n      session in -- this is a gap in the "
                       "tool.\n");
    }
    if (!s.hardware_inserts.empty()) {
        console_printf(s.console, "  %d hardware I/O insert(s) found. These route through a physical\n      interface path on your rig, so no converter "
                       "can carry them:\n",
                       n(s.hardware_inserts.size()));
        for (const auto& [path, track] : s.hardware_inserts) console_printf(s.console, "        %-24s %s\n", track.c_str(), path.c_str());
        console_printf(s.console, "      Whatever outboard sat on those inserts is NOT in the .rpp.\n      If it mattered to the sound, print those tracks "
                       "before converting.\n");
    }
    console_printf(s.console, "  %d tick-based tracks, %d sample-based\n", n(ps.beats_midi_tracks + ps.beats_position_tracks),
                   n(ps.time_tracks));
    if (s.timebase_unpaired_uniform)
        console_printf(s.console, "      %d of them could not be paired with their own timebase record;\n      every record in the session says %s, so they "
                       "were read that way\n",
                       n(s.timebase_unpaired_uniform), s.timebase_uniform_is_sample ? "sample-based" : "tick-based");
    if (s.timebase_unpaired_guessed) {
        if (s.timebase_records.empty())
            console_printf(s.console, "      %d of them: this session holds no timebase records at all, so\n      they were judged by the size of their "
                           "positions -- check their timing\n",
                           n(s.timebase_unpaired_guessed));
        else
            console_printf(s.console, "      %d of them could not be paired with their own timebase record, and\n      the records disagree, so they were "
                           "judged by the size of their\n      positions -- check their timing\n",
                           n(s.timebase_unpaired_guessed));
    }
    count_line(s.console, "  %d clip(s) carry a sync point and are placed by it, as Pro Tools\n      places them: the clip starts that far before its "
               "stored position\n",
               ps.items_with_snap_offset);
    if (!s.sync_points_all_matched &&
        std::any_of(s.sync_point_offsets.begin(), s.sync_point_offsets.end(), [](std::uint64_t v) { return v != 0; }))
        console_printf(s.console, "  WARNING: this session has clips with sync points that could not be\n      matched to their placements; those clips may "
                       "sit late by the\n      distance to their sync point. Please send the session in.\n");
    std::map<std::string, int> midi_groups;
    count_midi_clip_groups(s.session_bytes, midi_groups);
    if (!midi_groups.empty()) {
        std::map<std::string, std::uint32_t> counts;
        for (const auto& [t, c] : midi_groups) counts[t] = static_cast<std::uint32_t>(c);
        console_printf(s.console, "  WARNING: %d MIDI clip group(s) sit on MIDI tracks, and MIDI clip groups\n      are not read yet -- the MIDI written "
                       "at those places may be the\n      wrong clip. Check these tracks against Pro Tools:%s",
                       n(sum(counts)), inline_counts(counts).c_str());
    }
    if (s.clip_groups_flat)
        console_printf(s.console, "  %d clip group(s) laid out as the %d clip(s) they play -- REAPER has\n      no clip groups, so each one is written flat, "
                       "same places, same audio\n",
                       n(s.clip_groups_flat), n(s.clip_group_clips));
    if (s.group_fades)
        console_printf(s.console, "      %d fade(s) inside those groups: %d fade-in(s) and %d fade-out(s) carried\n      on the pieces (v202); %d could not "
                       "be bound to an edge and were left off\n",
                       n(s.group_fades), n(s.group_fade_ins), n(s.group_fade_outs), n(s.group_fades_unbound));
    if (s.group_pieces_unread) {
        std::string tracks = inline_names(listed(s.group_pieces_unread_tracks));
        tracks.pop_back();
        console_printf(s.console, "  WARNING: %d clip group piece(s) could not be read, so that audio is\n      NOT in the project. On:%s\n      Please send "
                       "the session in.\n",
                       n(s.group_pieces_unread), tracks.c_str());
    }
    for (const auto& [name, ratio] : s.common_rate_tracks) console_printf(s.console, "      stretch %.4f on %s\n", ratio, name.c_str());
    count_line(s.console, "  %d alternate playlists matched to their parent track\n", s.alt_playlists_matched);
    count_line(s.console, "  %d Pro Tools stereo track(s) merged from split mono\n", s.stereo_tracks_merged);
    if (!s.send_sides.empty()) {
        console_printf(s.console, "  %d track(s) output to ONE channel of a stereo output, so Pro Tools\n      plays the whole track from that side; written "
                       "with both pan\n      knobs hard to that side:\n",
                       n(s.send_sides.size()));
        for (const auto& [track, side] : s.send_sides) console_printf(s.console, "      %s (%s)\n", track.c_str(), side < 0 ? "left" : "right");
    }
    if (ps.surround_pan_automation_strips)
        console_printf(s.console, "  %d surround or multichannel strip(s) carry pan automation that is\n      NOT written: a surround strip has no single pan, and "
                       "its panner\n      lanes are not named in the session. Volume, trim and mute automation\n      are carried. Please send "
                       "the session to %s.\n",
                       n(ps.surround_pan_automation_strips), SUPPORT_ADDRESS);
    if (!s.odd_width_notes.empty())
        console_printf(s.console, "  WARNING: %d mixer strip(s) are neither mono nor stereo and were\n      read as mono. Level and mute are right; PAN IS "
                       "NOT. This is\n      what a surround or multichannel strip looks like, which this\n      tool does not convert. "
                       "Please send the session:\n%s",
                       n(s.odd_width_notes.size()), capped_lines(s.odd_width_notes, 8).c_str());
    count_line(s.console, "  %d written as REAPER fixed lanes\n", s.lanes_folded);
    count_line(s.console, "  %d track(s) had no clips and were written empty, mixer state intact\n", s.empty_rows_made);
    if (s.click_left_out_count)
        console_printf(s.console, "  %d Click track(s) left out (--no-click):%s\n", n(s.click_left_out_count), quoted_names(s.click_tracks_left_out, 0).c_str());
    const std::pair<const std::vector<std::string>*, const char*> left[] = {
        {&s.hidden_left_out, "hidden track(s) left out (--skip-hidden-tracks):"},
        {&s.inactive_left_out, "inactive track(s) left out (--skip-inactive-tracks):"},
        {&s.kept_needed_notes, "hidden or inactive track(s) KEPT, because a written track needs them:"}};
    for (const auto& [list, label] : left)
        if (!list->empty()) console_printf(s.console, "  %d %s%s\n", n(list->size()), label, quoted_names(*list, 0).c_str());
    for (const std::string& kept : s.click_tracks_kept)
        console_printf(s.console, "  \"%s\" holds a Click II but also something else (inserts, sends, clips or\n      a name another track shares), so "
                       "the click toggle leaves it in, whole.\n",
                       kept.c_str());
    count_line(s.console, "  %d track(s) matched no strip row and were appended at the end --\n      please send this session file, that should not "
               "happen\n",
               s.unmatched_rows);
    if (!ps.frozen_tracks_kept)
        count_line(s.console, "  %d internal freeze record(s) left out (Pro Tools writes these when a\n      track is frozen). The track itself converts "
                   "UNFROZEN: original\n      audio with its plug-ins live and editable.\n",
                   s.freeze_render_rows);
    count_line(s.console, "  %d frozen track(s) delivered FROZEN (Keep frozen tracks frozen is on): Pro Tools' own\n      freeze render plays, locked, "
               "so it sounds as it did even where a\n      plug-in cannot load. Track > Unfreeze in REAPER brings back the\n      "
               "source clips with the plug-ins live.\n",
               ps.frozen_tracks_kept);
    if (!ps.freeze_not_kept.empty()) {
        console_printf(s.console, "  %d frozen track(s) converted UNFROZEN although Keep frozen tracks frozen is on:\n", n(ps.freeze_not_kept.size()));
        for (const auto& [track, reason] : ps.freeze_not_kept) console_printf(s.console, "      %s: %s\n", track.c_str(), reason.c_str());
    }
    count_line(s.console, "  %d track(s) were INACTIVE in Pro Tools and are written MUTED --\n      silent, as they were, with clips and plug-ins intact. "
               "Unmute\n      in REAPER to bring one back.\n",
               s.inactive_marked);
    count_line(s.console, "  %d track(s) had VOICE set to OFF in Pro Tools and are\n      written MUTED -- silent, as they were, with clips and\n      "
               "plug-ins intact. REAPER has no voice limit, so unmute\n      to bring one back.\n",
               s.muted_marked);
    if (!s.names_aligned)
        console_printf(s.console, "  WARNING: this session holds a track type this build does not\n      recognize, so CURRENT track names could not be "
                       "bound and the\n      ORIGINAL names were kept instead. Track names and playlist\n      matching in this "
                       "conversion may be wrong. Please send the\n      session in -- this is a gap in the tool, not in your session.\n");
    count_line(s.console, "  %d clip head(s) start later, under the clip Pro Tools draws over them\n", s.clip_heads_cut);
    count_line(s.console, "  %d clip(s) muted, covered end to end by the clip drawn over them\n", s.clips_covered_muted);
    count_line(s.console, "  %d clip tail(s) silenced under a MUTED covering clip\n    (Pro Tools renders silence there; the mute does not reveal the "
               "tail)\n",
               s.clip_tails_silenced);
    count_line(s.console, "  %d fade references dropped as clips\n", s.fade_refs_dropped);
    count_line(s.console, "  %d fades sat on no kept clip edge\n", s.fades_unplaced);
    count_line(s.console, "  %d fade records not understood\n", s.fades_unread);
    count_line(s.console, "  %d fade(s) have a shape REAPER's fade cannot make. Each is written\n      as a volume envelope on the item, following Pro "
               "Tools' curve; the\n      item's own fade is left empty there.\n",
               ps.fades_drawn);
    const FadeTallies& fades = s.fades;
    if (fades.fades_approximated && o.plain_fades) {
        if (fades.fades_max_error > 0)
            console_printf(s.console, "  %d fade(s) have a shape REAPER's fade cannot make exactly. With\n      \"Use REAPER fades only\" on, each is written as "
                           "the\n      nearest REAPER shape, up to %.1f dB from Pro Tools inside the fade.\n",
                           n(fades.fades_approximated), fades.fades_max_error);
        else
            console_printf(s.console, "  %d fade(s) have a shape REAPER's fade cannot make exactly. With\n      \"Use REAPER fades only\" on, each is written as "
                           "the\n      nearest REAPER shape.\n",
                           n(fades.fades_approximated));
    }
    if (o.plain_fades)
        count_line(s.console, "      %d of them are step presets: Pro Tools jumps at one end of the fade\n      where a REAPER fade slopes.\n",
                   fades.fades_step_presets);
    else
        count_line(s.console, "  %d fade(s) have a shape REAPER's fade cannot make exactly and could\n      not take an envelope (shortened by an edit, cut by the edge of a\n"
                   "      clip group, on a clip played at another speed, or a side of a\n      crossfade). Each is written as the nearest REAPER shape.\n",
                   fades.fades_approximated);
    count_line(s.console, "  %d fade(s) use a shape setting not yet measured against Pro Tools.\n      Each is written as the plain fade of its slope.\n",
               fades.fades_unmeasured);
    if (ps.envelopes.volume_ramps_refined)
        console_printf(s.console, "  %d volume automation ramp(s) follow Pro Tools' fader between their\n      two breakpoints: %d points added along the "
                       "way.\n",
                       n(ps.envelopes.volume_ramps_refined), n(ps.envelopes.volume_ramp_points));
    count_line(s.console, "  %d stretched clip(s) cross a tempo change and follow the tempo on\n      both sides of the change, as in Pro Tools\n",
               s.stretch_across_tempo);
    count_line(s.console, "  %d S-curve fade(s) at the neutral setting written as straight lines,\n      as Pro Tools plays them\n",
               fades.fades_neutral_scurve);
    count_line(s.console, "  %d deleted clip placement(s) are still in this session: edits or takes\n      removed from a track that Pro Tools keeps in "
               "the file for its undo\n      queue and cannot show after a reopen. Left out, as the author removed\n      them.\n",
               s.deleted_placements);
    std::uint32_t alt = 0;
    for (std::size_t k = 0; k < s.alt_playlist_flags.size(); ++k)
        if (s.alt_playlist_flags[k] && (k >= s.alt_playlist_used.size() || !s.alt_playlist_used[k])) ++alt;
    if (alt) {
        if (o.keep_alt_takes)
            console_printf(s.console, "  %d alternate playlists kept as lanes (--drop-alt-takes to leave them out)\n", n(alt));
        else
            console_printf(s.console, "  %d alternate playlists set aside (--drop-alt-takes was given)\n", n(alt));
    }
    console_printf(s.console, "\n");

    const PluginSummary p = summarize_plugins(s.plugin_outcomes);
    if (p.total) {
        console_printf(s.console, "  %d plug-in instances found, %d written with their settings\n", n(p.total), n(p.written));
        const FxChainTallies& fx = fx_tallies(s);
        if (!p.aax_only.empty()) {
            const std::uint32_t declined = sum(fx.stand_ins_declined);
            if (declined == sum(p.aax_only))
                console_printf(s.console, "    %d AAX only, left as named slots rather than REAPER's stand-ins:\n", n(declined));
            else
                console_printf(s.console, "    %d cannot transfer - AAX only, no VST/VST3 version exists:\n", n(sum(p.aax_only)));
            for (const auto& [name, count] : p.aax_only) {
                const std::string type = plugin_type_name(s, name);
                console_printf(s.console, "      %-24s x%d\n", (type.empty() ? name : type).c_str(), n(count));
            }
            if (const std::uint32_t processed = aax_only_processing_audio(s, p))
                console_printf(s.console, "      %d of these processed audio, so that much of the mix is\n      not carried. The rest did not touch the "
                               "sound.\n",
                               n(processed));
            else
                console_printf(s.console, "      None of these processed audio: the mix is unaffected.\n");
            if (declined)
                console_printf(s.console, "      %d of these this converter replaces with REAPER's own stand-in\n      unless --no-stand-ins is given, as it was:"
                               "%s      convert without it to carry %s.\n",
                               n(declined), inline_counts(fx.stand_ins_declined).c_str(), plural(declined, "that one", "those"));
            if (declined < sum(p.aax_only))
                console_printf(s.console, "      Avid ships %s with Pro Tools in AAX form only. No converter\n      can move them. If you still have Pro "
                               "Tools, print or commit\n      those tracks to audio before converting.\n",
                               declined ? "the others" : "these");
            if (fx.aax_slots_total != fx.aax_slots_dropped)
                console_printf(s.console, "      %d empty slot(s) were left in place, named and BYPASSED, so\n      the chain order survives and you can "
                               "see exactly where each\n      one sat. REAPER shows them red because there is no such\n      plug-in "
                               "to load; drop a replacement on the slot, or delete\n      it. --no-aax-slots leaves them out.\n",
                               n(fx.aax_slots_total - fx.aax_slots_dropped));
        }
        if (!p.unrecognized.empty()) {
            console_printf(s.console, "    %d not recognized:\n", n(sum(p.unrecognized)));
            for (const auto& [key, count] : fx.unrecognized_plugins) {
                const std::string type = plugin_type_name(s, key);
                if (type.empty())
                    console_printf(s.console, "      %-24s x%d\n", key.c_str(), n(count));
                else
                    console_printf(s.console, "      %-24s x%d   %s\n", key.c_str(), n(count), type.c_str());
            }
            console_printf(s.console, "      Avid's own stock processors exist only as AAX; no tool can move\n      them. The AIR instruments that come with "
                           "Pro Tools are also sold\n      as VST. If one of these is installed for REAPER, or is anything\n      else, "
                           "please send this report to %s and\n      say which plug-in it is.\n",
                           SUPPORT_ADDRESS);
            count_line(s.console, "      %d of them were left in place as named, BYPASSED slots, so the\n      chain order survives: drop a replacement "
                       "on the slot, or delete\n      the slot.\n",
                       s.project.unknown_slots);
        }
        if (!p.stateless.empty()) {
            console_printf(s.console, "    %d skipped - Pro Tools stored no transferable state:\n", n(sum(p.stateless)));
            for (const auto& [name, count] : p.stateless) console_printf(s.console, "      %-24s x%d\n", name.c_str(), n(count));
        }
        if (!p.offline.empty()) {
            console_printf(s.console, "    %d placed OFFLINE - the plug-in is named but its\n      Pro Tools settings were not carried (the report\n      "
                           "says why for each). Switch one online in REAPER\n      and it loads at its own defaults:\n",
                           n(sum(p.offline)));
            for (const auto& [name, count] : p.offline) console_printf(s.console, "      %-24s x%d\n", name.c_str(), n(count));
            count_line(s.console, "      (%d of these were named from a .vst3 entry, whose class\n       id the cache does not store - they may not "
                       "resolve)\n",
                       fx.vst3_entry_names.size());
        }
        count_line(s.console, "    %d left out - bypassed or inactive in Pro Tools (--skip-bypassed-fx)\n", p.bypassed_left_out);
        if (!p.not_installed_written.empty()) {
            console_printf(s.console, "    %d written but NOT INSTALLED for REAPER on this machine:\n", n(p.not_installed_written.size()));
            for (const auto& [name, needs] : p.not_installed_written) console_printf(s.console, "      %-24s needs %s\n", name.c_str(), needs.c_str());
            console_printf(s.console, "      Their settings ARE in the project. Install the VST3 (or VST)\n      build of each and REAPER will pick them up "
                           "on next load.\n      This is almost always the SAME PRODUCT YOU ALREADY OWN --\n      most Pro Tools users "
                           "installed the AAX and nothing else.\n      Re-run the maker's installer and select VST3.\n");
        }
        if (!p.not_installed_left_out.empty()) {
            console_printf(s.console, "    %d NOT INSTALLED for REAPER on this machine and LEFT OUT (as asked):\n", n(p.not_installed_left_out.size()));
            for (const auto& [name, needs] : p.not_installed_left_out) console_printf(s.console, "      %-24s needs %s\n", name.c_str(), needs.c_str());
        }
        console_printf(s.console, "    WHAT REAPER NEEDS INSTALLED, AND WHAT IT DOES NOT:\n"
                       "      Nothing of Pro Tools has to be installed for this conversion, nor\n"
                       "      its AAX plug-ins. REAPER cannot load an AAX, so every plug-in above\n"
                       "      must exist on this computer as a VST, VST2 or VST3 -- most makers\n"
                       "      ship that in the same installer, under the same licence.\n"
                       "      To check in REAPER whether a missing plug-in is installed:\n"
                       "        1. Search an insert slot for it by name.\n"
                       "        2. When it is not in the list, install its VST or VST3 build, or\n"
                       "           have REAPER scan again: Options > Preferences > Plug-ins >\n"
                       "           VST > Re-scan, or Clear cache and re-scan. Its settings are\n"
                       "           already in the project.\n"
                       "        3. When it is in REAPER's list and still did not come across,\n"
                       "           send the report text file written beside the project (add\n"
                       "           --report if you did not use it) to %s,\n"
                       "           naming the plug-in.\n"
                       "      If REAPER crashes or hangs opening the project, open it again with\n"
                       "      \"Open with FX offline (recovery mode)\" and bring the plug-ins back\n"
                       "      online one at a time.\n",
                       SUPPORT_ADDRESS);
    }
    if (!s.multimono_notes.empty())
        console_printf(s.console, "  WARNING: %d unlinked MULTI-MONO instance(s). Pro Tools stores a\n      separate set of settings per channel and this tool "
                       "writes the\n      FIRST only, so the second channel's settings are lost. Check\n      these by hand:\n%s",
                       n(s.multimono_notes.size()), capped_lines(s.multimono_notes, 8).c_str());

    // Media check.
    if (s.progress) s.progress->report(4, 6, "media");
    if (s.fallback_folder_files) {
        console_printf(s.console, "  %d audio file(s) the session lists are in its own sibling folder(s)\n      rather than the media folder:",
                       s.fallback_folder_files);
        for (const auto& [folder, count] : s.fallback_folder_counts) console_printf(s.console, " %s (%d)", folder.c_str(), count);
        if (ps.audio_outside_media_folder)
            console_printf(s.console, "\n      %d clip(s) use them; their FILE lines point there.\n", n(ps.audio_outside_media_folder));
        else
            console_printf(s.console, "\n      No clip uses them (freeze renders are not needed: the frozen\n      track converts from its source with the "
                           "plug-in live).\n");
    }
    const std::vector<std::string> missing = missing_audio_files(s);
    if (!missing.empty()) {
        console_printf(s.console, "  WARNING: %d referenced audio file(s) are not in \"Audio Files\" or beside it:\n", n(missing.size()));
        std::vector<std::string> cut;
        for (const std::string& m : missing) cut.push_back(m.substr(0, 64));
        console_printf(s.console, "%s", capped_lines(cut, 6).c_str());
        console_printf(s.console, "      REAPER will search for these on load and may look frozen while\n      it does. Answering \"ignore missing files\" "
                       "opens the rest fine.\n");
    }
    if (const std::vector<ShortFile> cut = files_shorter_than_their_clips(s); !cut.empty()) {
        console_printf(s.console, "  WARNING: %d audio file(s) are shorter than the clips that play them:\n", n(cut.size()));
        for (const ShortFile& f : cut)
            console_printf(s.console, "      %s: %lld frames, played to frame %lld\n", f.name.substr(0, 64).c_str(),
                           static_cast<long long>(f.frames), static_cast<long long>(f.played_to));
        console_printf(s.console, "      REAPER plays silence past a file's end, where Pro Tools played audio.\n");
    }
    for (const auto& [count, found] : files_played_as_one(s))
        console_printf(s.console, "  WARNING: %d audio files the session lists under one name are told apart by no\n      path it records that "
                       "opens here: their items all play %s\n", count, found.c_str());
    if (const std::vector<std::string> unused = unused_missing_audio_files(s); !unused.empty()) {
        console_printf(s.console, "  %d audio file(s) the session lists are not found either, but no item\n      plays them: unused, and not in the project:\n",
                       n(unused.size()));
        std::vector<std::string> cut;
        for (const std::string& m : unused) cut.push_back(m.substr(0, 64));
        console_printf(s.console, "%s", capped_lines(cut, 6).c_str());
    }
    if (!o.media_note.empty()) {
        console_printf(s.console, "  Audio located by name before this conversion:\n");
        for (const std::string& m : o.media_note) console_printf(s.console, "      %s\n", m.c_str());
    }
}

}  // namespace

const char* plural(std::uint64_t count, const char* singular, const char* many) { return count == 1 ? singular : many; }

void count_line(const Console& console, const char* format, std::uint64_t count) {
    if (count) console_printf(console, format, n(count));
}

std::string inline_names(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t k = 0; k < names.size(); ++k) out += (k ? ", " : " ") + names[k];
    return out + "\n";
}

std::string inline_counts(const std::map<std::string, std::uint32_t>& counts) {
    std::string out;
    bool first = true;
    for (const auto& [name, count] : counts) {
        out += (first ? " " : ", ") + name + " (" + std::to_string(count) + ")";
        first = false;
    }
    return out + "\n";
}

std::string quoted_names(const std::vector<std::string>& names, std::size_t most) {
    std::string out;
    const std::size_t shown = most ? std::min(most, names.size()) : names.size();
    for (std::size_t k = 0; k < shown; ++k) out += (k ? ", \"" : " \"") + names[k] + "\"";
    if (shown < names.size()) out += ", ...";
    return out;
}

std::string capped_lines(const std::vector<std::string>& names, std::size_t most) {
    std::string out;
    for (std::size_t k = 0; k < names.size() && k < most; ++k) out += "      " + names[k] + "\n";
    if (names.size() > most) out += "      ... and " + std::to_string(names.size() - most) + " more\n";
    return out;
}

PluginSummary summarize_plugins(const std::vector<PluginOutcome>& outcomes) {
    PluginSummary p;
    for (const PluginOutcome& r : outcomes) {
        ++p.total;
        ++p.instances[r.name];
        const std::string needs = r.family == "clap" ? "its CLAP build" : r.family == "vst2" ? "its VST build" : "its VST3 build";
        switch (r.code) {
            case OutcomeCode::settings: ++p.written; break;
            case OutcomeCode::defaults: ++p.offline[r.name]; break;
            case OutcomeCode::aax_only: ++p.aax_only[r.name]; break;
            case OutcomeCode::not_recognized: ++p.unrecognized[r.name]; break;
            case OutcomeCode::skipped_bypassed: ++p.bypassed_left_out; break;
            case OutcomeCode::left_out_unreadable: ++p.stateless[r.name]; break;
            case OutcomeCode::not_installed_left_out: p.not_installed_left_out.emplace(r.name, needs); break;
        }
        if (r.missing && r.code != OutcomeCode::not_installed_left_out) p.not_installed_written.emplace(r.name, needs);
    }
    return p;
}

std::uint32_t aax_only_processing_audio(const Conversion& s, const PluginSummary& p) {
    const auto& processing = fx_tallies(s).aax_only_flags;
    std::uint32_t total = 0;
    for (const auto& [name, count] : p.aax_only)
        if (processing.count(name)) total += count;
    return total;
}

namespace {

// The files the written items play, by name and number in the session's file list (-1 where a
// clip's number is not known): two files of one name are two.
using PlayedFiles = std::set<std::pair<std::string, std::int32_t>>;
PlayedFiles files_of_written_items(const Conversion& s) {
    PlayedFiles files;
    for (const OutTrack& t : s.out_tracks) {
        for (const ClipItem& c : t.clips) files.emplace(c.file_name, c.file_index);
        for (const auto& lane : t.lanes)
            for (const ClipItem& c : lane.second) files.emplace(c.file_name, c.file_index);
    }
    return files;
}

bool played_file(const PlayedFiles& played, const ptformat::AudioFile& f) {
    return played.contains({f.name, static_cast<std::int32_t>(f.index)}) || played.contains({f.name, -1});
}

// The files of the session's audio that cannot be found: those a written item plays, or the others.
std::vector<std::string> missing_files(Conversion& s, bool played) {
    const PlayedFiles named = files_of_written_items(s);
    std::vector<std::string> missing;
    if (!s.ptf) return missing;
    for (const auto& f : s.ptf->audiofiles) {
        if (f.name.empty() || played_file(named, f) != played) continue;
        if (!file_exists(locate_media_file(s, f.name, f.index))) missing.push_back(f.name);
    }
    return missing;
}

}  // namespace

std::vector<std::pair<int, std::string>> files_played_as_one(Conversion& s) {
    const PlayedFiles played = files_of_written_items(s);
    std::vector<std::pair<int, std::string>> out;
    if (!s.ptf) return out;
    std::map<std::string, int> by_path;
    for (const auto& f : s.ptf->audiofiles)
        if (s.shared_file_names.contains(f.name) && played_file(played, f)) ++by_path[locate_media_file(s, f.name, f.index)];
    for (const auto& [path, count] : by_path)
        if (count >= 2 && file_exists(path)) out.emplace_back(count, path);
    return out;
}

std::vector<ShortFile> files_shorter_than_their_clips(Conversion& s) {
    std::map<std::pair<std::string, std::int32_t>, std::int64_t> played_to;
    auto note = [&](const ClipItem& c) {
        if (c.file_name.empty() || c.stretched) return;
        const auto end = static_cast<std::int64_t>(std::llround((c.source_offset + c.length * c.play_rate) * s.session_rate));
        std::int64_t& to = played_to[{c.file_name, c.file_index}];
        to = std::max(to, end);
    };
    for (const OutTrack& t : s.out_tracks) {
        for (const ClipItem& c : t.clips) note(c);
        for (const auto& lane : t.lanes)
            for (const ClipItem& c : lane.second) note(c);
    }
    std::vector<ShortFile> out;
    for (const auto& [file, to] : played_to) {
        const std::string path = locate_media_file(s, file.first, file.second);
        if (!file_exists(path)) continue;
        auto [at, fresh] = s.header_frames.try_emplace(path, -1);
        if (fresh) at->second = common::header_frames(path);
        const std::int64_t own = at->second;
        if (own >= 0 && to > own) out.push_back({file.first, own, to});
    }
    return out;
}

std::vector<std::string> missing_audio_files(Conversion& s) { return missing_files(s, true); }

std::vector<std::string> unused_missing_audio_files(Conversion& s) { return missing_files(s, false); }

bool print_console_account(Conversion& s, const Options& o, bool have_result) {
    head_and_mix(s, o);
    colours_markers_groups(s, o);
    track_state(s, o);
    timeline_plugins_media(s, o);
    const bool report = have_result || o.report || s.progress;
    if (report && s.progress) s.progress->report(5, 6, "report");
    return report;
}

}  // namespace zud
