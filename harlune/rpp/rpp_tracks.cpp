// The track blocks: head and mix lines, channels, main send and receives, frozen tracks,
// effects, lanes and envelopes, items and the close; then the video tracks, the receive-only
// tracks and the solo track.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "harlune/stages/files.hpp"
#include "harlune/stages/media.hpp"
#include "harlune/rpp/rpp_colors.hpp"
#include "harlune/rpp/rpp_envelope.hpp"
#include "harlune/rpp/rpp_items.hpp"
#include "harlune/rpp/rpp_lines.hpp"
#include "harlune/rpp/rpp_project.hpp"
#include "harlune/rpp/rpp_scans.hpp"
#include "harlune/rpp/rpp_surround.hpp"
#include "harlune/session/views.hpp"

namespace zud {

namespace {

// Key a is tried before key b, so where a map holds both, the caller's argument order decides
// which entry wins: write_track looks up widths, timebase and send sides by key first, but colours
// and group flags by name first. The result points into the map itself and lasts only as long as
// that entry; nullptr means neither key is present.
template <typename M>
const typename M::mapped_type* lookup2(const M& m, const std::string& a, const std::string& b) {
    if (auto it = m.find(a); it != m.end()) return &it->second;
    if (auto it = m.find(b); it != m.end()) return &it->second;
    return nullptr;
}

// Follows the exact index kept for a key, unlike first_matched, which write_track gives both key
// and name. An unknown key, an index past the end of the records and a record not marked as
// matched all give nullptr, so callers need one test.
const TrackMix* mix_by_index(const Conversion& s, const std::string& key) {
    auto it = s.mix_index.find(key);
    if (it == s.mix_index.end() || it->second >= s.track_mixes.size()) return nullptr;
    const TrackMix& m = s.track_mixes[it->second];
    return m.matched ? &m : nullptr;
}


// Rounds an odd channel count up to the next even one, 5 to 6, and leaves 6 as it is. REAPER track
// channel counts are even, and the channel code built for bus feeds depends on an even width.
int even_up(int w) { return w % 2 ? w + 1 : w; }

// The path lies in the folder's tree, both taken with their links and ".." resolved.
bool inside_folder(const std::string& path, const std::string& folder) {
    // An empty folder setting contains nothing. Without this test an unset session or audio folder
    // would be resolved like a real path.
    if (folder.empty()) return false;
    std::error_code e1, e2;
    const std::filesystem::path p = std::filesystem::weakly_canonical(path, e1), f = std::filesystem::weakly_canonical(folder, e2);
    if (e1 || e2) return false;
    auto pi = p.begin();
    // The comparison goes component by component rather than by string prefix, so "/a/bc" does not
    // count as lying in "/a/b". Both iterators advance together, and the first differing component
    // or an early end of the path settles it.
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
        if (fi->empty()) continue;  // a trailing separator
        if (pi == p.end() || *pi != *fi) return false;
    }
    // Something of the path must remain after the folder's components, so the folder itself does
    // not count as being inside itself.
    return pi != p.end();
}

// Collects one value from each of the six group flag maps, trying the name before the key. A map
// with no entry leaves a zero in its slot, so the array can be passed to write_group_flags as it
// is.
std::array<std::uint32_t, 6> group_values(const Conversion& s, const std::string& name, const std::string& key) {
    std::array<std::uint32_t, 6> g{};
    for (std::size_t k = 0; k < 6; ++k)
        if (const std::uint32_t* v = lookup2(s.group_flags[k], name, key)) g[k] = *v;
    return g;
}

// The freeze of a track when --keep-frozen keeps it: the render's located path.
bool keep_freeze(Conversion& s, const OutTrack& t, const std::string& n, std::string& render_path) {
    // Returns true and sets render_path only when every check passes. A track with no freeze
    // record returns false silently; each later refusal also stores its reason in freeze_not_kept
    // under the same key. On false, write_track writes the effects and items live.
    ProjectState& ps = s.project;
    auto it = s.freeze_renders.find(n);
    if (it == s.freeze_renders.end()) return false;
    const auto& renders = it->second;
    auto fail = [&](const std::string& why) {
        ps.freeze_not_kept[n] = why;
        return false;
    };
    // Two renders of different files get a message of their own. Two placements of one and the
    // same file fall through to the next test, which refuses them too, so past that point there is
    // at most one render.
    if (renders.size() == 2 && file_identity(s, renders[0].file, renders[0].file_index) != file_identity(s, renders[1].file, renders[1].file_index))
        return fail("its render is two mono files, one per side (not supported yet)");
    if (renders.size() > 1) return fail("its freeze record places more than one render (not measured yet)");
    if (renders.empty() || renders[0].file.find("-FZ") == std::string::npos)
        return fail("its render could not be identified in the session");
    const std::string found = locate_media_file(s, renders[0].file, renders[0].file_index);
    if (!file_exists(found)) return fail("its render \"" + renders[0].file + "\" is not on disk");
    if (!t.lanes.empty()) return fail("it has alternate playlist lanes");
    // write_track fills surround_fed_tracks for this very track while it works out the channels,
    // so this test needs keep_freeze to be called after that step.
    if (ps.surround_fed_tracks.count(n)) return fail("it feeds a surround panner");
    // Written as a negated comparison so that zero, a negative length and a not-a-number result
    // are all refused. The length becomes the length of the frozen item.
    if (!(wav_length_seconds(found) > 0)) return fail("its render could not be read");
    render_path = found;
    return true;
}

// A mixer record whose lanes the track's envelopes are written from.
bool has_lanes(const TrackMix& m) {
    return !m.volume_lane.points.empty() || !m.mute_lane.points.empty() || !m.pan_lane.points.empty() || !m.trim_lane.points.empty() ||
           m.dual_pan_points != 0;
}

}  // namespace

// Writes one whole track block in the order the project file needs: mixer values are settled
// first, then the head lines, channels, receives, effects, envelopes and items go out. The index i
// is also the number other tracks' receives use for this one. REAPER reads that number as a
// zero-based place in the file, so these tracks must be written in out_tracks order with no other
// track ahead of them.
void write_track(Conversion& s, const Options& o, RppOut& out, std::size_t i) {
    ProjectState& ps = s.project;
    EnvelopeSettings& es = envelope_settings(s);
    const OutTrack& t = s.out_tracks[i];
    const std::size_t n = s.out_tracks.size();
    // The key is the identity used for most per-track tables, with the name standing in where a
    // track has no key. Receives by destination and the VCA levels are looked up by t.name
    // instead, so the two are not interchangeable.
    const std::string& N = t.key.empty() ? t.name : t.key;
    report_writing_progress(s, i, n);

    // Mixer values.
    double volume = 1.0, pan = t.default_pan;
    int mute = 0;
    const TrackMix* mixrec = mix_by_index(s, t.key);
    if (mixrec) {
        // Decibels become a linear gain: 0 dB gives 1, and -6 dB gives 10 to the power -0.3, about
        // 0.501.
        volume = std::pow(10.0, mixrec->fader_db / 20);
        mute = mix_muted(*mixrec) ? 1 : 0;
        // A track whose name carries [L] or [R] keeps its default pan, since it is one side of a
        // pair. For others a stereo strip's two knobs are averaged: -100 and 100 give 0, while
        // -100 and 0 give -0.5.
        if (t.name.find(" [L]") == std::string::npos && t.name.find(" [R]") == std::string::npos) {
            const double knob = mixrec->stereo ? (mixrec->pan + mixrec->pan_right) / 2.0 : mixrec->pan;
            pan = std::clamp(knob / 100.0, -1.0, 1.0);
        }
    } else if (t.midi) {
        // MIDI strips are consulted only when no mixer record was found by index; a mixer record
        // takes precedence over them.
        if (auto it = s.midi_strips.find(N); it != s.midi_strips.end()) {
            if (it->second.muted) {
                mute = 1;
                ++ps.midi_tracks_muted;
            }
            if (it->second.other_lane) ++ps.midi_other_lanes_dropped;
        }
    }
    if (ps.surround_panners.count(t.key)) pan = 0;
    // A track of three channels or more has no stereo knobs: its strip's first knob places its
    // first channel, and it plays centred.
    if (const auto w = ps.track_format_width.find(N);
        lookup2(s.surround_track_width, N, t.name) || (w != ps.track_format_width.end() && w->second >= 3))
        pan = 0;
    if (!t.key.empty()) ps.track_index_by_name[t.key] = static_cast<int>(i);
    // A REAPER track muted by its button also silences its pre-fader sends. Where such a send is
    // switched on, the mute is replaced by a fader at zero, which silences the track's own output
    // but leaves the pre-fader feed sounding. Tracks that are inactive or muted in themselves are
    // left out of this.
    if (mute && !t.inactive && !t.muted) {
        bool prefader = false;
        for (const auto& [dest, list] : ps.receives_by_destination)
            for (const Receive& r : list)
                if (r.source == static_cast<int>(i) && r.post_fader != 1 && !send_switched_off(r.mute_lane)) prefader = true;
        if (prefader) {
            // The swap is not made for a strip with a volume or mute lane. A volume lane puts the
            // fader at unity further down, so a zero set here would not hold; the track stays
            // muted and is counted and named for the report.
            if (mixrec && (!mixrec->volume_lane.points.empty() || !mixrec->mute_lane.points.empty())) {
                ++ps.muted_prefader_kept_muted;
                ps.muted_prefader_kept_muted_names += "\n      " + t.name;
            } else {
                mute = 0;
                volume = 0;
                ++ps.muted_prefader_unmuted;
                ps.muted_prefader_unmuted_names += "\n      " + t.name;
            }
        }
    }
    // REAPER keeps a track muted by its button whatever its mute envelope says: a track whose
    // mute lane is written as its envelope is left unmuted, the envelope holding its state.
    const bool mute_enveloped = [&] {
        // The first matched record with lanes decides, even when its own mute lane is empty. The
        // MIDI strip's lane counts only when there is no such record and no mixer record by index,
        // the same conditions under which MUTEENV is written from the strip below. Keep the two in
        // step, or a track could be unmuted with no envelope to hold its state.
        if (const TrackMix* m = first_matched(s, t.key, t.name, has_lanes)) return !m->mute_lane.points.empty();
        if (!t.midi || mixrec) return false;
        const auto it = s.midi_strips.find(N);
        return it != s.midi_strips.end() && it->second.has_mute_lane && !it->second.mute_lane.points.empty();
    }();
    if (mute_enveloped) mute = 0;
    // An inactive track or one muted in itself stays muted even when the envelope rule has just
    // cleared the mixer's mute.
    const int written_mute = t.inactive || t.muted ? 1 : mute;
    // Automation.
    const TrackMix* rec = first_matched(s, t.key, t.name);
    const bool surround = rec && ps.surround_panners.count(rec->name);
    const bool stereo_mix = rec && rec->stereo && !surround;
    const bool mono_mix = rec && !rec->stereo && !surround;
    // A stereo strip is set to Read as an automated one is; only one with lanes counts as automated.
    bool automated = false;
    // With a volume lane the level comes from the envelope, so the fader goes to 1.0 and does not
    // apply its gain a second time; a pan lane centres the pan for the same reason. A stereo strip
    // enters this branch even without lanes, which is why the count of tracks set to read tests
    // has_lanes again.
    if (rec) {
        if (!rec->volume_lane.points.empty() || !rec->pan_lane.points.empty() || stereo_mix) {
            automated = true;
            if (!rec->volume_lane.points.empty()) {
                volume = 1.0;
                ++ps.faders_at_unity;
            }
            if (!rec->pan_lane.points.empty()) pan = 0;
        } else if (!rec->mute_lane.points.empty() || !rec->trim_lane.points.empty()) {
            automated = true;
        }
        if (automated && has_lanes(*rec)) ++ps.tracks_set_read;
    }
    // VCA levels are applied last, so they replace the fader value and also the unity set for a
    // volume lane. A master level is preferred to a lone one, and both are in decibels.
    if (auto v = s.vca_master_levels.find(t.name); v != s.vca_master_levels.end()) volume = std::pow(10.0, v->second / 20);
    else if (auto l = s.vca_lone_levels.find(t.name); l != s.vca_lone_levels.end()) volume = std::pow(10.0, l->second / 20);
    // Colour.
    std::uint32_t color = DEFAULT_TRACK_COLOR;
    if (!o.no_track_colors) {
        // The track's own colour is tried before its group's. Only when neither map knows the
        // track does it keep the default colour and count as uncoloured.
        if (const std::int32_t* c = lookup2(s.track_colors, t.name, t.key)) {
            color = palette_color(*c);
            ++ps.tracks_colored;
        } else if (const int* g = lookup2(s.group_color_index, t.name, t.key)) {
            color = palette_color(*g);
            ++ps.tracks_colored_by_group;
        } else {
            ++ps.tracks_without_color;
        }
    }
    // Timebase.
    int beat = -1;
    // BEAT is REAPER's track timebase: -1 follows the project, 0 is time, 1 is beats for position,
    // length and rate, and 2 is beats for position only. MIDI tracks get 1 unless they are listed
    // as placed by samples.
    if (t.midi)
        beat = s.midi_tracks_sample_placed.count(N) ? 0 : 1;
    else if (const int* tb = lookup2(s.track_timebase, t.key, t.name))
        beat = *tb;
    if (beat == 0) ++ps.time_tracks;
    if (beat == 1) ++ps.beats_midi_tracks;
    if (beat == 2) ++ps.beats_position_tracks;
    const int automode = track_view_mode(s, t.name, t.key, automated ? 1 : 0);
    // Modes 1, 2 and 4 are read, touch and latch. The setting sits in state shared by all tracks,
    // so it has to be set afresh here, before this track's envelopes are written, or the previous
    // track's value would carry over.
    es.armed = automode == 1 || automode == 2 || automode == 4 ? 1 : 0;
    out.print("  <TRACK %s\n    NAME %s\n    PEAKCOL %lu\n    BEAT %d\n    AUTOMODE %d\n", guid_text(static_cast<std::uint32_t>(i + 1)).c_str(),
              rpp_quote(t.name).c_str(), static_cast<unsigned long>(color), beat, automode);
    const TrackView* view = track_view(s.track_views, t.name, t.key);
    ps.written_track_views.emplace_back(rpp_quote(t.name), view ? view->track_number : 0);
    // These are the left and right positions of a dual pan, hard apart by default. A stereo
    // strip's knobs scale from -100..100 to -1..1, so -50 and 50 give -0.5 and 0.5.
    double L = -1, R = 1;
    if (rec && rec->stereo) {
        // The decoder keeps a stereo strip's two knobs; they are its pair's pan positions.
        L = rec->pan / 100.0;
        R = rec->pan_right / 100.0;
        const bool handled = ps.visibility_written.count(s.track_views.count(t.name) ? t.name : t.key) > 0;
        // Where left or right pan lanes exist, the envelopes carry the positions, so the static
        // knobs go back to hard left and right. A track whose view has automation mode 0 keeps its
        // knobs instead, unless its visibility is already recorded as written.
        if (rec->dual_pan_points != 0 && (!rec->left_lane.points.empty() || !rec->right_lane.points.empty()) && !surround &&
            (!view || view->automation_mode != 0 || handled)) {
            L = -1;
            R = 1;
        }
    }
    int side = 0;
    if (!t.key.empty()) {
        if (const int* sd = lookup2(s.send_sides, t.key, t.name)) side = *sd;
    }
    double vpan = pan;
    if (side != 0) {
        vpan = 0;
        // With a send side, both channels are put at the same position and the main pan is
        // centred, so the whole track sits on that one side. PANMODE 6 further down makes REAPER
        // use these two values.
        L = R = side;
    }
    // A stereo track of no output pans nothing in the session, where its sends leave before its
    // knobs; REAPER's receive after the fader takes it after them: where its sends leave it hard
    // left and right, or its post-fader sends at more than one place (a build's feed hard left and
    // right beside a send at knobs of its own), the knobs are written hard left and right, so that
    // its receives (a build's two mono aux tracks) place its sides alone.
    const auto sends = ps.post_send_knobs.find(N);
    const bool apart = sends != ps.post_send_knobs.end() && sends->second.size() > 1;
    if (rec && rec->stereo && side == 0 && (!ps.stereo_send_pan_tracks.count(N) || apart) &&
        std::find(ps.no_output_tracks.begin(), ps.no_output_tracks.end(), N) != ps.no_output_tracks.end()) {
        vpan = 0;
        L = -1;
        R = 1;
    }
    int solo = track_view_state(s, t.name, t.key);
    if (solo) {
        // A solo on an audible track is written as it is. On a muted track it is kept only when
        // the mixer record has a mute lane, which may open the track later; otherwise it is
        // dropped and counted. The two counters are read at the end of write_receive_only_tracks.
        if (!written_mute) {
            ++ps.soloed_written;
        } else if (mixrec && !mixrec->mute_lane.points.empty()) {
            ++ps.solo_muted_automated;
            ++ps.soloed_written;
        } else {
            solo = 0;
            ++ps.solo_muted_tracks;
        }
    }
    const int safe = track_view_flag(s, t.name, t.key) ? 1 : 0;
    const int phase = lookup_track_entry(s, t.key, t.name, 1);
    if (phase) {
        ++ps.trim_phase_switch_tracks;
        ps.phase_switch_tracks.insert(t.key.empty() ? t.name : t.key);
    }
    const auto isbus = ps.isbus_text.find(static_cast<int>(i));
    // VOLPAN holds the volume, pan and pan law, where -1 means the project default, followed by
    // the left and right positions used by dual pan. A track absent from isbus_text gets "0 0", an
    // ordinary track outside the folder markers.
    out.print("    VOLPAN %.6f %g -1 %.6f %.6f\n    MUTESOLO %d %d %d\n    IPHASE %d\n    ISBUS %s\n", volume, vpan, L, R, written_mute,
              solo, safe, phase, isbus != ps.isbus_text.end() ? isbus->second.c_str() : "0 0");
    write_track_visibility(s, out, t.name, t.key);
    write_group_flags(out, group_values(s, t.name, t.key));
    const int* run = s.track_leg_run.count(N) ? &s.track_leg_run.at(N) : nullptr;
    // Mode 6 is dual pan and mode 3 is stereo balance. Tracks in neither case get no PANMODE line
    // and so follow the project's default; the left and right values in VOLPAN matter in dual pan
    // mode.
    if (side != 0 || stereo_mix || ps.basic_folder_tracks.count(static_cast<int>(i)))
        out.print("    PANMODE 6\n");
    else if (mono_mix && run && *run == 1)
        out.print("    PANMODE 3\n");
    // FREEMODE 2 turns on fixed item lanes, which the lane lines further down rely on; 0 is a
    // plain track.
    out.print("    FREEMODE %d\n    TRACKHEIGHT %d 0 0 0 0 0 0\n    INQ 0 0 0 0.5 100 0 0 100\n", t.lanes.empty() ? 0 : 2,
              track_view_height(s, t.name, t.key));

    // Channels, main send and receives.
    auto ks = ps.key_source.find(N);
    bool keyed = ks != ps.key_source.end() && ks->second != static_cast<int>(i);
    // Remembered before the width rules below clear keyed. The key receives are written whenever
    // the track had a foreign key source, while keyed itself decides only whether the main send is
    // narrowed to two channels.
    const bool keyed_first = keyed;
    const std::vector<int>* extra = keyed ? lookup2(ps.extra_key_sources, N, N) : nullptr;
    // A keyed track needs channels 1-2 for its audio and 3-4 for the first key, plus a pair for
    // each extra source: two extras give 4 + 2 * 2 = 8. The rules that follow can widen this but
    // never narrow it.
    int c = keyed ? 4 + 2 * static_cast<int>(extra ? extra->size() : 0) : 2;
    const int* stw = lookup2(s.surround_track_width, N, t.name);
    if (stw) {
        c = std::max(c, *stw);
        keyed = false;
    }
    if (auto b = ps.surround_bus_width.find(N); b != ps.surround_bus_width.end()) {
        c = std::max(c, even_up(b->second));
        ++ps.surround_wide_auxes;
        keyed = false;
    }
    if (auto p = ps.surround_panners.find(N); p != ps.surround_panners.end()) {
        // The result is kept under N because keep_freeze later refuses tracks found in this table.
        // The panner's speaker count is rounded up to an even channel count.
        ps.surround_fed_tracks[N] = write_surround_panner(s, p->second, static_cast<std::uint32_t>(i) + 0x53555200u);
        c = std::max(c, even_up(p->second.speakers));
        if (p->second.stereo)
            ++ps.surround_stereo_panned;
        else
            ++ps.surround_mono_panned;
        keyed = false;
    }
    // A track listed with a surround width has already been sized by it. Others are widened only
    // when their format needs more than c, so a plain stereo track is neither counted as wide nor
    // stripped of its keyed state.
    if (!stw)
        if (auto w = ps.track_format_width.find(N); w != ps.track_format_width.end() && even_up(w->second) > c) {
            c = even_up(w->second);
            ++ps.wide_tracks_kept;
            keyed = false;
        }
    auto poc = ps.plugin_output_count.find(N);
    if (poc != ps.plugin_output_count.end()) c = std::max(c, poc->second);
    const bool main_send = !ps.no_main_send.count(N);
    out.print("    NCHAN %d\n    FX 1\n    TRACKID %s\n    MAINSEND %d 0\n", c, guid_text(static_cast<std::uint32_t>(i) + 9001).c_str(),
              main_send ? 1 : 0);
    // Tells the effects writer how wide this track is. It must be set before write_fx_chain and
    // goes back to -1 right after it, so that code running outside a track's chain does not see a
    // stale width.
    ps.current_track_channels = c;
    // Limits the main send to channels 1-2 so that the key signals on 3-4 and above do not reach
    // the master. It is skipped for tracks with several plugin outputs and for those made wide by
    // the rules above.
    if (main_send && keyed && poc == ps.plugin_output_count.end()) {
        out.print("    MAINSEND_NCH 2\n");
        ++ps.keyed_tracks_12_only;
    }
    if (keyed_first) {
        // Mode 1 takes the source before its effects and fader. The destination 2 is a zero-based
        // channel, so the key arrives on channels 3-4; the extra sources follow at 4, 6 and so on,
        // meaning channels 5-6, then 7-8.
        out.print("    AUXRECV %d 1 1 0 0 0 0 0 2 -1:U 4177951 -1 ''\n", ks->second);
        if (extra)
            for (std::size_t j = 0; j < extra->size(); ++j)
                if ((*extra)[j] != static_cast<int>(i))
                    out.print("    AUXRECV %d 1 1 0 0 0 0 0 %d -1:U 4177951 -1 ''\n", (*extra)[j], 4 + 2 * static_cast<int>(j));
    }
    // Each plugin output arrives as a post-fader receive that reads from channel chan of the
    // source and lands on channels 1-2 here.
    if (auto po = ps.plugin_output_receives.find(N); po != ps.plugin_output_receives.end())
        for (const auto& [src, chan] : po->second)
            if (src != static_cast<int>(i)) out.print("    AUXRECV %d 0 1 0 0 0 0 %d 0 -1:U 4177951 -1 ''\n", src, chan);
    if (auto bf = ps.bus_feeds.find(N); bf != ps.bus_feeds.end()) {
        for (int k : bf->second) {
            const OutTrack& src = s.out_tracks[static_cast<std::size_t>(k)];
            const std::string& sk = src.key.empty() ? src.name : src.key;
            int w = 2;
            if (const int* sw = lookup2(s.surround_track_width, sk, src.name)) w = *sw;
            if (auto p = ps.surround_panners.find(sk); p != ps.surround_panners.end()) w = p->second.speakers;
            w = even_up(w);
            // REAPER keeps the source's channel count above the low ten bits of this field, as
            // half the width times 1024, which equals w * 512: six channels give 3072. An odd w
            // would spill into the channel offset, hence the rounding just before. If this track
            // has fewer than w channels the code is 0, the first stereo pair.
            int code = w >= 3 && c >= w ? w * 512 : 0;
            // An explicit channel choice for this pair of bus and source overrides the width-based
            // code.
            if (auto part = ps.bus_feed_channels.find({N, k}); part != ps.bus_feed_channels.end()) code = part->second;
            out.print("    AUXRECV %d 0 1 0 0 0 0 %d 0 -1:U 4177951 -1 ''\n", k, code);
        }
        ps.outputs_to_bus_aux += static_cast<std::uint32_t>(bf->second.size());
    }

    // Freeze, effects, send receives, lanes, envelopes.
    std::string render;
    const bool frozen = o.keep_frozen && keep_freeze(s, t, N, render);
    RppOut freeze;
    // For a frozen track the effects and items go into a side buffer, to be placed inside its
    // FREEZE block later. The live chain is then written empty, because the render already
    // contains the effects' sound.
    RppOut& fx_out = frozen ? freeze : out;
    if (frozen) out.print("    <FXCHAIN\n      SHOW 0\n      LASTSEL 0\n      DOCKED 0\n    >\n");
    write_fx_chain(s, fx_out, N, "FXCHAIN");
    ps.current_track_channels = -1;
    if (auto rd = ps.receives_by_destination.find(t.name); rd != ps.receives_by_destination.end()) {
        for (const Receive& r : rd->second) {
            // A track cannot receive from itself, so such an entry is passed over and not counted.
            if (r.source == static_cast<int>(i)) continue;
            ps.send_automation_points += static_cast<std::uint32_t>(
                write_receive(s, out, r.source, r.post_fader, r.volume_lane, r.mute_lane, r.polarity, r.level_db, r.pan,
                             r.source_channels, r.shift_db));
            ++ps.sends_written;
        }
        // Marks the destination as served by a real track. write_receive_only_tracks skips the
        // names in this set, so without it the same receives would get a second track.
        ps.return_track_names.insert(t.name);
        ps.receiving_tracks.insert(t.name);
    }
    if (t.name.find("[alt takes]") != std::string::npos) {
        out.print("    MUTESOLO 1 0 0\n");
    } else if (t.name.find("[alt playlist]") != std::string::npos) {
        out.print("    MUTESOLO 1 0 0\n");
        ++ps.unmatched_alt_playlists;
    }
    // The main playlist takes a lane of its own ahead of the alternates, hence the extra one: two
    // alternates give ITEMLANES 3. The names follow in the same order, the track's key first.
    if (!t.lanes.empty()) {
        out.print("    FIXEDLANES 9 0 0 0 0\n    LANESOLO 1 0 0 0 0 0 0 0\n    ITEMLANES %d\n", static_cast<int>(t.lanes.size()) + 1);
        out.print("    LANENAME %s", rpp_quote(t.key).c_str());
        for (const auto& l : t.lanes) out.print(" %s", rpp_quote(l.first).c_str());
        out.print("\n");
    }
    // Looked up again with has_lanes as a filter, because the record with automation may be a
    // different one from rec.
    const TrackMix* env = first_matched(s, t.key, t.name, has_lanes);
    std::uint32_t points = 0;
    bool had_env = false;
    if (env) {
        had_env = true;
        const bool in_panners = ps.surround_panners.count(env->name) > 0;
        // Odd-width tracks and strips with a surround panner get no stereo pan envelope. Their pan
        // lanes are counted for the report instead.
        const bool no_pan = s.odd_width_tracks.count(env->name) || in_panners;
        if (no_pan && !env->pan_lane.points.empty()) ++ps.surround_pan_automation_strips;
        if (in_panners && !env->pan_lane.points.empty()) {
            const SurroundPanner& sp = ps.surround_panners.at(env->name);
            if (sp.stereo || sp.lanes.size() < 7) ++ps.surround_pan_lanes_dropped;
        }
        // write_envelope returns the number of points it wrote. VOLENV2 is the volume envelope,
        // VOLENV3 REAPER's separate trim volume, and the two DUALPANENV blocks hold the left and
        // right knobs. The track counts as automated once, however many lanes it has.
        points += static_cast<std::uint32_t>(write_envelope(s, out, "VOLENV2", env->volume_lane, ENV_VOLUME, "    ", false));
        points += static_cast<std::uint32_t>(write_envelope(s, out, "MUTEENV", env->mute_lane, ENV_MUTE, "    ", false));
        if (!no_pan) points += static_cast<std::uint32_t>(write_envelope(s, out, "PANENV2", env->pan_lane, ENV_PAN, "    ", false));
        points += static_cast<std::uint32_t>(write_envelope(s, out, "VOLENV3", env->trim_lane, ENV_VOLUME, "    ", false));
        if (env->stereo && env->dual_pan_points != 0 && (!env->left_lane.points.empty() || !env->right_lane.points.empty()) &&
            !in_panners) {
            points += static_cast<std::uint32_t>(write_envelope(s, out, "DUALPANENVL", env->left_lane, ENV_DUAL_PAN, "    ", true));
            points += static_cast<std::uint32_t>(write_envelope(s, out, "DUALPANENV", env->right_lane, ENV_DUAL_PAN, "    ", true));
        }
        ps.automation_points += points;
        if (points > 0) ++ps.automated_tracks;
    }
    // Mirrors the conditions used for mute_enveloped above, so a MIDI track unmuted on account of
    // its strip's lane gets that lane here.
    if (t.midi && !had_env && !mix_by_index(s, t.key)) {
        if (auto it = s.midi_strips.find(N); it != s.midi_strips.end() && it->second.has_mute_lane && !it->second.mute_lane.points.empty()) {
            const int p = write_envelope(s, out, "MUTEENV", it->second.mute_lane, ENV_MUTE, "    ", false);
            if (p != 0) {
                ps.automation_points += static_cast<std::uint32_t>(p);
                ++ps.automated_tracks;
                ++ps.midi_mute_automation_tracks;
            }
        }
    }
    // Items.
    const TrackItems items = gather_track_items(s, t);
    write_audio_items(s, o, fx_out, t, items);
    write_midi_items(s, o, fx_out, t);
    // The original effects and items, gathered in the buffer, are stored inside the FREEZE block
    // so that REAPER can restore them on unfreeze. What plays is the single locked item that
    // follows, covering the whole render.
    if (frozen) {
        out.print("    <FREEZE 0\n");
        out.put(freeze.text());
        out.print("    >\n");
        // Neither lookup can fail here: keep_freeze returned true, so the record exists under N
        // and holds exactly one render.
        const auto& r = s.freeze_renders.at(N).front();
        const double len = wav_length_seconds(render);
        const std::uint32_t base = static_cast<std::uint32_t>(i) * 16;
        out.print("    <ITEM\n      POSITION %.10f\n      SNAPOFFS 0\n      LENGTH %.10f\n      LOOP 0\n      ALLTAKES 0\n"
                  "      FADEIN 1 0 0 1 0 0 0\n      FADEOUT 1 0 0 1 0 0 0\n      MUTE 0 0\n      FREEZE %.10f %.10f 0\n      LOCK 1\n"
                  "      SEL 0\n      IGUID %s\n      NAME \"Freeze 1\"\n      VOLPAN 1 0 1 -1\n      SOFFS %.10f\n"
                  "      PLAYRATE 1 1 0 -1 0 0.0025\n      CHANMODE 0\n      GUID %s\n",
                  r.position, len, r.position, len, guid_text(base + 0x465a0000u).c_str(), 0.0, guid_text(base + 0x465b0000u).c_str());
        out.print("      <SOURCE WAVE\n        FILE %s\n      >\n    >\n", rpp_quote(project_media_path(render, s.output_path)).c_str());
        ++ps.frozen_tracks_kept;
    }
    write_comment_item(s, out, t.name, t.key, static_cast<std::uint32_t>(i) + 1);
    out.print("  >\n");
}

// Builds one track per video track name from data scanned out of the session bytes: movie paths,
// placed clips, clip records and a frame rate. Clip positions are in frames and are divided by
// that rate to get seconds. Files are searched for in several places, and a movie not found still
// gets its item under the stored name.
void write_video_tracks(Conversion& s, const Options& o, RppOut& out) {
    ProjectState& ps = s.project;
    if (s.video_track_names.empty()) return;
    const BytesView d = s.session_bytes;
    std::vector<std::string> paths, trees;
    find_video_paths(d, paths, &trees);
    std::vector<VideoClip> clips;
    std::vector<std::string> movies;
    find_video_clips(d, clips, movies);
    std::vector<ClipRecordValues> clip_list;
    find_video_clip_list(d, clip_list);
    double R = 24;
    for (std::size_t p = 0; p + 9 <= d.size(); ++p)
        if (static_cast<std::uint8_t>(d[p]) == 0x5a && rd::u16(d, p + 7) == 0x204d && rd::u32(d, p + 3) > 21) {
            static const double rates[] = {25, 30, 24, 30, 24, 30, 30};
            const int code = rd::u8(d, p + 9);
            // Codes 2 to 8 pick a rate from the table, so 2 gives 25 and 4 gives 24; another code
            // leaves 24 in place. The first matching block ends the scan either way.
            if (code >= 2 && code <= 8) R = rates[code - 2];
            break;
        }
    // A rate found by this scan wins over the one from the table, and only this one is recorded in
    // video_frame_rate.
    if (const double vr = find_video_rate(d); vr > 1) {
        R = vr;
        ps.video_frame_rate = vr;
    }
    ps.video_format = find_video_format(d);
    std::map<std::string, int> strips;
    find_video_tracks(d, strips);
    const std::size_t nv = s.video_track_names.size();
    // Muting is decided only when there are at least two video tracks, every one of them has a
    // strip entry, and the entries add up to exactly 1. With entries 1, 0, 0 the last two tracks
    // are muted; with 1, 1 the sum is 2 and none is.
    bool known = nv >= 2;
    int played_sum = 0;
    for (const std::string& name : s.video_track_names) {
        auto it = strips.find(name);
        if (it == strips.end()) known = false;
        else played_sum += it->second;
    }
    known = known && played_sum == 1;
    std::map<std::string, std::string> media_paths;
    bool media_read = false;
    // The end of the last clip on the ordinary tracks, in seconds. It sets a fallback length for
    // video clips whose real length cannot be worked out.
    double latest = 0;
    for (const OutTrack& t : s.out_tracks)
        for (const ClipItem& c : t.clips) latest = std::max(latest, c.position + c.length);
    int with_clips = 0;
    for (std::size_t i = 0; i < nv; ++i) {
        const std::string& name = s.video_track_names[i];
        // The test of known comes first for a reason: it guarantees that the name is in strips, so
        // the indexing does not insert an entry for an unknown track.
        const bool muted = known && strips[name] == 0;
        if (muted) ++ps.video_tracks_muted;
        std::uint32_t color = DEFAULT_TRACK_COLOR;
        int index = 0;
        if (!o.no_track_colors) {
            if (auto tc = s.track_colors.find(name); tc != s.track_colors.end()) {
                color = palette_color(tc->second);
                index = tc->second;
                ++ps.tracks_colored;
            } else if (auto g = s.group_color_index.find(name); g != s.group_color_index.end()) {
                ++ps.tracks_colored_by_group;
                index = g->second;
                // A group index below 1 keeps the default colour but is still stored in index,
                // where the clip colour rules check it again.
                if (g->second >= 1) color = palette_color(g->second);
            }
        }
        out.print("  <TRACK %s\n    NAME %s\n    PEAKCOL %lu\n    BEAT -1\n    AUTOMODE 0\n",
                  guid_text(70000 + static_cast<std::uint32_t>(i)).c_str(), rpp_quote(name).c_str(), static_cast<unsigned long>(color));
        out.print("    VOLPAN 1.000000 0 -1 -1 1\n    MUTESOLO %d 0 0\n    IPHASE 0\n    ISBUS 0 0\n", muted ? 1 : 0);
        write_track_visibility(s, out, name, name);
        out.print("    FREEMODE 0\n    TRACKHEIGHT %d 0 0 0 0 0 0\n    INQ 0 0 0 0.5 100 0 0 100\n", track_view_height(s, name, name));
        out.print("    NCHAN 2\n    FX 1\n    TRACKID %s\n    PERF 0\n    MIDIOUT -1 -1\n    MAINSEND 0 0\n",
                  guid_text(71000 + static_cast<std::uint32_t>(i)).c_str());
        std::vector<VideoClip> mine;
        for (const VideoClip& v : clips)
            if (v.track == static_cast<int>(i)) mine.push_back(v);
        // Sorted by position because lengths may be taken from the gap to the next clip and
        // offsets from the first one. The stable sort keeps clips at equal positions in session
        // order.
        std::stable_sort(mine.begin(), mine.end(), [](const VideoClip& a, const VideoClip& b) { return a.position < b.position; });
        std::string movie = i < movies.size() ? movies[i] : std::string();
        std::vector<ClipRecordValues> records;
        find_clip_record(d, movie, records);
        if (records.empty()) {
            // Retries with a trailing number removed when it follows a space: "Scene 12" becomes
            // "Scene", while "Scene12" is left alone. A name made up of digits alone is not
            // shortened either.
            std::size_t k = movie.size();
            while (k > 0 && std::isdigit(static_cast<unsigned char>(movie[k - 1]))) --k;
            if (k < movie.size() && k > 0 && movie[k - 1] == ' ') find_clip_record(d, movie.substr(0, k - 1), records);
        }
        const double movie_length = records.empty() ? 0 : records.front().values[1];
        if (!mine.empty()) ++with_clips;
        if (!mine.empty() && paths.empty()) {
            ++ps.video_tracks_without_paths;
        } else if (!mine.empty()) {
            // Paths are matched to tracks by index; a track beyond the end of the list uses the
            // first path. The trees list is read at the same index, so the two must stay parallel.
            const std::size_t at = i < paths.size() ? i : 0;
            const std::string& stored = paths[at];
            // Where two movies share the name, the name alone does not tell them apart: the track's
            // own path tree comes first, where it leads inside the folders followed.
            const bool shared = std::count(paths.begin(), paths.end(), stored) > 1;
            const std::string& own = trees[at];
            const bool by_tree = shared && !own.empty() &&
                                 (inside_folder(own, s.session_folder) || inside_folder(own, s.audio_folder)) && file_exists(own);
            std::string found = by_tree ? own : locate_media_file(s, stored);
            if (by_tree) ++ps.video_files_found_by_path_tree;
            // Two usual places are tried next, the "Video Files" subfolder before the session
            // folder itself, and the first existing file wins.
            if (!file_exists(found) && !s.session_folder.empty() && plain_name(stored)) {
                for (const std::string& cand : {s.session_folder + "/Video Files/" + stored, s.session_folder + "/" + stored})
                    if (file_exists(cand)) {
                        found = cand;
                        break;
                    }
            }
            if (!file_exists(found)) {
                // The media paths are scanned at most once, when the first movie needs them, and
                // reused for later tracks. They are keyed by file name, which is why a name shared
                // by two movies is not looked up here.
                if (!media_read) {
                    find_media_paths(d, media_paths);
                    media_read = true;
                }
                // The path tree's full path is followed only inside the session's folder or the
                // audio folder the user named.
                if (auto mp = media_paths.find(stored);
                    !shared && mp != media_paths.end() &&
                    (inside_folder(mp->second, s.session_folder) || inside_folder(mp->second, s.audio_folder)) && file_exists(mp->second)) {
                    found = mp->second;
                    ++ps.video_files_found_by_path_tree;
                }
            }
            // A movie found on disk is named as the project reaches it; one not found keeps the
            // session's own name for it.
            if (file_exists(found)) found = project_media_path(found, s.output_path);
            else {
                found = stored;
                ++ps.video_files_not_found;
            }
            for (std::size_t j = 0; j < mine.size(); ++j) {
                const VideoClip& v = mine[j];
                const double position = v.position / R;
                double offset = 0, length = 0;
                // The placed clip by its number in the video clip list; without it, by the movie's records.
                const ClipRecordValues* cr =
                    v.clip >= 0 && static_cast<std::size_t>(v.clip) < clip_list.size() ? &clip_list[static_cast<std::size_t>(v.clip)] : nullptr;
                // A record with a positive length is used directly. Note the units: offset stays
                // in frames until it is divided by R for SOFFS, while length is already in
                // seconds. At 24 frames, values of 48 and 240 give SOFFS 2 and LENGTH 10.
                if (cr && cr->values[1] > 0) {
                    offset = cr->values[0];
                    length = cr->values[1] / R;
                } else {
                    // Without a usable record the clips are treated as pieces of one movie running
                    // from the first clip. With clips at frames 100 and 340 and a rate of 24, the
                    // first lasts 240 / 24 = 10 seconds and the second starts 240 frames in. The
                    // last clip takes the rest of the movie; if that is unknown, or two clips
                    // share a position, the length is at least 60 seconds.
                    offset = v.position - mine.front().position;
                    if (j + 1 < mine.size() && mine[j + 1].position - v.position > 0)
                        length = (mine[j + 1].position - v.position) / R;
                    else if (j + 1 == mine.size() && movie_length > offset)
                        length = (movie_length - offset) / R;
                    else
                        length = std::max(60.0, latest - position);
                }
                const std::string item_name = cr && !cr->name.empty() ? cr->name : stored;
                out.print("    <ITEM\n      POSITION %.10f\n      SNAPOFFS 0\n      LENGTH %.10f\n", position, length);
                out.print("      LOOP 0\n      ALLTAKES 0\n      FADEIN 1 0 0 1 0 0 0\n      FADEOUT 1 0 0 1 0 0 0\n");
                out.print("      MUTE 0 0\n");
                if (v.flag) {
                    out.print("      LOCK 1\n");
                    ++ps.locked_items;
                }
                out.print("      NAME %s\n      VOLPAN 1 0 1 -1\n      SOFFS %.10f\n", rpp_quote(item_name).c_str(), offset / R);
                const int own = v.value;  // the placement's colour index, -2 for none
                if (own >= 0) {
                    int kind = 0;
                    const std::uint32_t col = clip_color(s, own, ps.dark_theme_colors, kind);
                    // A kind of 9 leaves the item without a colour line and out of the count. With
                    // clip colours turned off the clip is still counted as having its own colour,
                    // and also as suppressed.
                    if (kind != 9) {
                        if (o.no_clip_colors) ++ps.clip_colors_suppressed;
                        else out.print("      COLOR %lu R\n", static_cast<unsigned long>(col));
                        ++ps.video_clips_own_color;
                    }
                } else if (!o.no_track_colors) {
                    std::uint32_t col = 0;
                    // Clips with no colour of their own follow the session's colour scheme: 1 and
                    // 2 give one fixed colour in the dark theme, 5 derives it from the track's
                    // colour index, and 6 from the marker in force at the clip's position. If col
                    // stays 0, no colour line is written. COLOR_FLAG marks the value as a custom
                    // colour in use.
                    if ((s.clip_color_scheme == 1 || s.clip_color_scheme == 2) && ps.dark_theme_colors) {
                        col = 0x1ff42a8;
                        ++ps.theme_measured_colors;
                    } else if (s.clip_color_scheme == 5 && index >= 1) {
                        std::uint32_t g = group_color(index);
                        if (g != 0) {
                            if (ps.dark_theme_colors) g = lighten_color(stored_color_entry(s, g));
                            col = g + COLOR_FLAG;
                        }
                    } else if (s.clip_color_scheme == 6 && ps.saved_by_2020_11_or_later && !ps.marker_colors_unknown &&
                               ps.dark_theme_colors) {
                        if (const std::uint32_t rgb = palette_rgb(s, marker_color_at(s, position)); rgb != 0) col = lighten_color(rgb) + COLOR_FLAG;
                    }
                    if (col != 0) {
                        if (o.no_clip_colors) ++ps.clip_colors_suppressed;
                        else out.print("      COLOR %lu R\n", static_cast<unsigned long>(col));
                        ++ps.video_clips_scheme_color;
                    }
                }
                out.print("      PLAYRATE 1 1 0 -1 0 0.0025\n      CHANMODE 0\n");
                out.print("      <SOURCE VIDEO\n        FILE %s\n      >\n    >\n", rpp_quote(found).c_str());
                ++ps.video_clips_written;
            }
        }
        out.print("  >\n");
    }
    // Reports that the muting could not be decided, and only when at least two of the tracks carry
    // clips.
    if (!known && with_clips >= 2) ps.video_tracks_none_muted = static_cast<std::uint32_t>(nv);
}

// Gives a track of its own to each receive destination that no written track took. It depends on
// return_track_names being filled, so it must run after every write_track call; being placed after
// those tracks also keeps the receives' source numbers right.
void write_receive_only_tracks(Conversion& s, RppOut& out) {
    ProjectState& ps = s.project;
    EnvelopeSettings& es = envelope_settings(s);
    std::uint32_t k = 0;
    for (const auto& [dest, list] : ps.receives_by_destination) {
        if (ps.return_track_names.count(dest)) continue;
        const TrackMix* m = first_matched(s, dest, dest);
        double volume = 1, pan = 0;
        int mute = 0;
        bool automated = false;
        if (m) {
            volume = std::pow(10.0, m->fader_db / 20);
            // The same scaling as in write_track: a stereo strip's knobs are averaged, so -100 and
            // 50 give -0.25. As there, the fader goes to unity and the pan to centre where a lane
            // takes over.
            pan = std::clamp(m->stereo ? (m->pan + m->pan_right) * 0.5 / 100 : m->pan / 100.0, -1.0, 1.0);
            mute = mix_muted(*m) ? 1 : 0;
            const bool vl = !m->volume_lane.points.empty(), pl = !m->pan_lane.points.empty(), ml = !m->mute_lane.points.empty();
            if (vl || pl || ml) ++ps.tracks_set_read;
            if (vl) {
                ++ps.faders_at_unity;
                volume = 1;
            }
            if (pl) pan = 0;
            automated = vl || pl || ml;
        }
        std::uint32_t color = DEFAULT_TRACK_COLOR;
        if (!s.options.no_track_colors) {
            if (auto tc = s.track_colors.find(dest); tc != s.track_colors.end()) {
                color = palette_color(tc->second);
                ++ps.tracks_colored;
            } else {
                ++ps.tracks_without_color;
            }
        }
        const int mode = track_view_mode(s, dest, dest, automated ? 1 : 0);
        es.armed = mode == 1 || mode == 2 || mode == 4 ? 1 : 0;
        out.print("  <TRACK %s\n    NAME %s\n    PEAKCOL %lu\n    BEAT -1\n    AUTOMODE %d\n", guid_text(50001 + k).c_str(),
                  rpp_quote(dest).c_str(), static_cast<unsigned long>(color), mode);
        int solo = track_view_state(s, dest, dest);
        // Follows the same solo rule as write_track and adds to the same counters, so the check at
        // the end covers both kinds of track.
        if (solo) {
            if (!mute) {
                ++ps.soloed_written;
            } else if (m && !m->mute_lane.points.empty()) {
                ++ps.solo_muted_automated;
                ++ps.soloed_written;
            } else {
                solo = 0;
                ++ps.solo_muted_tracks;
            }
        }
        const int safe = track_view_flag(s, dest, dest) ? 1 : 0;
        const int phase = lookup_track_entry(s, dest, dest, 1);
        if (phase) {
            ++ps.trim_phase_switch_tracks;
            ps.phase_switch_tracks.insert(dest);
        }
        // A stereo strip keeps its two knobs as dual pan positions and needs PANMODE 6 for them to
        // take effect. Otherwise the left and right values are the full-width defaults and no pan
        // mode is written.
        if (m && m->stereo)
            out.print("    VOLPAN %.6f %g -1 %.6f %.6f\n    MUTESOLO %d %d %d\n    IPHASE %d\n    ISBUS 0 0\n    PANMODE 6\n", volume, pan,
                      m->pan / 100.0, m->pan_right / 100.0, mute, solo, safe, phase);
        else
            out.print("    VOLPAN %.6f %g -1 -1 1\n    MUTESOLO %d %d %d\n    IPHASE %d\n    ISBUS 0 0\n", volume, pan, mute, solo, safe, phase);
        write_track_visibility(s, out, dest, dest);
        write_group_flags(out, group_values(s, dest, dest));
        out.print("    FREEMODE 0\n    TRACKHEIGHT %d 0 0 0 0 0 0\n    INQ 0 0 0 0.5 100 0 0 100\n", track_view_height(s, dest, dest));
        out.print("    NCHAN 2\n    FX 1\n    TRACKID %s\n    MAINSEND %d 0\n", guid_text(60001 + k).c_str(),
                  ps.tracks_without_main_send.count(dest) ? 0 : 1);
        ps.current_track_channels = 2;
        write_fx_chain(s, out, dest, "FXCHAIN");
        ps.current_track_channels = -1;
        // No test for a receive from itself is needed, since the sources are numbers of out_tracks
        // entries and this track is not one of them.
        for (const Receive& r : list) {
            ps.send_automation_points += static_cast<std::uint32_t>(
                write_receive(s, out, r.source, r.post_fader, r.volume_lane, r.mute_lane, r.polarity, r.level_db, r.pan,
                             r.source_channels, r.shift_db));
        }
        ps.sends_written += static_cast<std::uint32_t>(list.size());
        if (!list.empty()) ps.receiving_tracks.insert(dest);
        if (m) {
            std::uint32_t points = 0;
            points += static_cast<std::uint32_t>(write_envelope(s, out, "VOLENV2", m->volume_lane, ENV_VOLUME, "    ", false));
            points += static_cast<std::uint32_t>(write_envelope(s, out, "MUTEENV", m->mute_lane, ENV_MUTE, "    ", false));
            points += static_cast<std::uint32_t>(write_envelope(s, out, "PANENV2", m->pan_lane, ENV_PAN, "    ", false));
            if (automated) ++ps.automated_tracks;
            ps.automation_points += points;
        }
        write_comment_item(s, out, dest, dest, 50001 + k);
        out.print("  >\n");
        // Advances only for tracks actually written, so the numbers behind the track identifiers
        // and the comment item run without gaps.
        ++k;
    }
    // Any solo in REAPER silences the tracks that are not soloed. If every soloed track was muted
    // and so lost its solo, the project would play all the rest, where the session was silent. An
    // empty soloed track restores that silence. The counters are complete only once all the tracks
    // are written, so this comes last.
    if (ps.solo_muted_tracks != 0 && ps.soloed_written == 0) {
        out.print("  <TRACK %s\n    NAME \"Pro Tools solo (the soloed tracks were muted)\"\n    VOLPAN 1 0 -1 -1 1\n    MUTESOLO 0 2 0\n"
                  "    IPHASE 0\n    ISBUS 0 0\n    NCHAN 2\n    MAINSEND 1 0\n  >\n",
                  guid_text(69999).c_str());
        ps.solo_track_added = true;
    }
}

}  // namespace zud
