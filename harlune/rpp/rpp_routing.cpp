// The routing maps the track blocks need (sends, buses, instrument outputs, extra master
// faders, surround routes), then sidechain keys, stem widths and folders.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "common/env.hpp"
#include "harlune/session/folders.hpp"
#include "harlune/session/iopaths.hpp"
#include "harlune/session/namelist.hpp"
#include "harlune/rpp/rpp_envelope.hpp"
#include "harlune/rpp/rpp_lines.hpp"
#include "harlune/rpp/rpp_project.hpp"
#include "harlune/rpp/rpp_routing.hpp"
#include "harlune/rpp/rpp_scans.hpp"
#include "harlune/rpp/rpp_surround.hpp"
#include "harlune/session/enclosing.hpp"

namespace zud {

namespace {

// build_routing_maps keeps these rows out of tracks_by_key and track_by_shown_key, so that no send
// or feed is taken from them a second time. Their names still enter written_names.
bool alt_takes(const OutTrack& t) { return t.name.find("[alt takes]") != std::string::npos; }

// The first written track keyed by owner, not a row of alternate takes; -1 when none.
int track_keyed(const Conversion& s, const std::string& owner) {
    // build_routing_maps creates a key's list by appending to it, so a list that is found has a
    // first element.
    auto it = s.project.tracks_by_key.find(owner);
    return it == s.project.tracks_by_key.end() ? -1 : it->second.front();
}

const TrackMix* matched_mix(const Conversion& s, const std::string& name) { return first_matched(s, name, name); }

// Looks among shown names, not keys. A receive destination that fails this test is given a
// receive-only track.
bool is_written(const Conversion& s, const std::string& name) { return s.project.written_names.count(name) > 0; }

// A mono pan's two sides: constant power, or the linear taper (the loud side (1 + |p|) / 2, the
// other (1 - |p|) / 2).
std::pair<double, double> mono_sides(int pan, bool linear) {
    // The pan runs from -100 to 100 and becomes an angle from 0 to a quarter turn. At the centre
    // constant power gives 0.7071 on each side and the linear taper 0.5; a linear pan of -50 gives
    // 0.75 and 0.25. Hard right, the cosine comes out near 1e-16 and not as zero, which is why
    // received_at compares with 1e-9.
    constexpr double QUARTER = 0.7853981633974483;
    const double p = pan / 100.0, t = (p + 1) * QUARTER;
    if (!linear) return {std::cos(t), std::sin(t)};
    const double loud = (1 + std::fabs(p)) / 2, soft = (1 - std::fabs(p)) / 2;
    return p <= 0 ? std::make_pair(loud, soft) : std::make_pair(soft, loud);
}

// The receive's pan and the level to add so that REAPER, taking the track at the sides tl and tr,
// plays the send's two sides.
std::optional<PanAfterTrack> received_at(double tl, double tr, int send_pan, bool linear) {
    // Dividing each side of the send by the same side of the track gives the gain the receive must
    // supply there. That pair of gains is then turned into one pan and one level shift. Neither tl
    // nor tr may be near zero for this, so a hard-panned track is handled first.
    constexpr double QUARTER = 0.7853981633974483;
    const auto [sl, sr] = mono_sides(send_pan, linear);
    auto db_of = [](double v) { return 20 * std::log10(v); };
    PanAfterTrack b;
    // A track panned hard to one side: the receive centred (at 0 dB on each side), that side at
    // the send's level there.
    if (tr <= 1e-9 || tl <= 1e-9) {
        const bool left = tr <= 1e-9;
        const double kept = left ? sl / tl : sr / tr, other = left ? sr : sl;
        // The send is silent on the one side the track still has, so no finite level can render
        // it. For example, a track hard left with a send hard right gives nullopt, and the caller
        // keeps the pan it read.
        if (kept <= 1e-9) return std::nullopt;
        b.shift_db = db_of(kept);
        // The side the track no longer carries cannot be restored and is reported by its level. A
        // track hard left with a centred constant-power send gets a shift of -3.01 dB and loses a
        // right side of -3.01 dB.
        if (other > 1e-6) b.lost_db = db_of(other);
        return b;
    }
    if (linear) {
        // Under the linear taper REAPER's receive pan is a balance: the louder side whole, the
        // other times 1 - |pan|.
        const double rho = (sr / tr) / (sl / tl);
        // A centred track (0.5, 0.5) with a send at -50 (0.75, 0.25) needs gains of 1.5 and 0.5.
        // rho is 1/3, so the pan is -0.667 and the level +3.52 dB: the left side gets 1.5 whole
        // and the right 1.5 times 1/3. The shift comes from the louder side, which the balance
        // leaves untouched.
        b.pan = rho <= 1 ? rho - 1 : 1 - 1 / rho;
        b.shift_db = db_of(rho <= 1 ? sl / tl : sr / tr);
        return b;
    }
    // Under constant power REAPER's receive pans a stereo signal as it pans a mono track at a law
    // of 0 dB: each side k cos t and k sin t of its place t, k = 1 + (sqrt 2 - 1) v, v = (1 - 1 /
    // (cos t + sin t)) / (1 - 1 / sqrt 2): the place whose sides are in the ratio the send's are
    // over the track's.
    const double tx = std::atan2((sr / tr), (sl / tl));
    // v is 0 at either end and 1 at the centre, so k rises from 1 to the square root of 2. A track
    // at -50 with a centred send gives tx = 67.5 degrees, hence a pan of 0.5, k = 1.332 and a
    // shift of about +3.53 dB.
    const double v = (1 - 1 / (std::cos(tx) + std::sin(tx))) / (1 - 1 / std::sqrt(2.0));
    const double k = 1 + (std::sqrt(2.0) - 1) * v;
    b.pan = std::clamp(tx / QUARTER - 1, -1.0, 1.0);
    b.shift_db = db_of(sl / (tl * k * std::cos(tx)));
    return b;
}

}  // namespace

// Gives nullopt in two cases: the pans are equal, so the track's own pan already places the send,
// or received_at finds no side left to play it on. Both pans must lie within -100 to 100, and the
// caller clamps them.
std::optional<PanAfterTrack> after_track_pan(int track_pan, int send_pan, bool linear) {
    if (track_pan == send_pan) return std::nullopt;
    const auto [tl, tr] = mono_sides(track_pan, linear);
    return received_at(tl, tr, send_pan, linear);
}

// The dereference holds because both track sides are 1, which skips the branch that can return
// nullopt. A centred send gets pan 0 and a shift of -3.01 dB under constant power, or -6.02 dB
// under the linear taper.
PanAfterTrack before_track_pan(int send_pan, bool linear) { return *received_at(1.0, 1.0, send_pan, linear); }

namespace {

// Finds the tracks fed from or routed to buses of three or more channels and gathers a panner for
// those routed to one. It reads send_slot_owner by slot number, so that list must already hold one
// owner per slot.
void surround_routes(Conversion& s, const std::vector<IoPath>& paths) {
    ProjectState& ps = s.project;
    std::map<std::string, const IoPath*> buses;
    for (const IoPath& p : paths)
        if (p.kind == PATH_BUS) buses.emplace(p.name, &p);
    for (std::size_t k = 0; k < s.send_slots.size(); ++k) {
        const StripRouting& slot = s.send_slots[k];
        const std::string& owner = ps.send_slot_owner[k];
        if (slot.input_kind == PATH_BUS)
            if (auto b = buses.find(slot.input_name); b != buses.end() && b->second->channels.size() >= 3)
                ps.surround_bus_width[owner] = static_cast<int>(b->second->channels.size());
        auto out = buses.find(slot.output_name);
        // From here on only a slot whose output is a bus of at least three channels counts. An
        // owner that already has an entry in surround_track_width is left out.
        if (out == buses.end() || out->second->channels.size() < 3 || s.surround_track_width.count(owner)) continue;
        SurroundPanner pan;
        const int width = static_cast<int>(out->second->channels.size());
        std::vector<std::tuple<std::int32_t, std::string>> legs;
        const std::string stem = slot.output_name + ".";
        // The legs are the one-channel buses named after the output bus plus a dot and a suffix:
        // for a bus "Main", "Main.L" is the leg "L".
        for (const IoPath& p : paths)
            if (p.kind == PATH_BUS && p.channels.size() == 1 && p.name.size() > stem.size() && p.name.compare(0, stem.size(), stem) == 0)
                legs.emplace_back(p.channels.front(), p.name.substr(stem.size()));
        // Sorting by channel number makes the speaker order follow the bus's channels and not the
        // order of the path list.
        std::sort(legs.begin(), legs.end());
        bool placed = true;
        for (const auto& [channel, suffix] : legs) {
            double x = 0, y = 0;
            int flags = 0;
            if (!speaker_position(suffix, x, y, flags)) placed = false;
            pan.speaker_names.push_back(suffix);
        }
        pan.speakers = static_cast<int>(pan.speaker_names.size());
        bool read = false;
        if (const TrackMix* m = matched_mix(s, owner)) {
            pan.stereo = m->stereo ? 1 : 0;
            const std::vector<AutomationLane>& lanes = m->panner_lanes[0];
            // Seven lanes are read per input, and a stereo track needs them for both inputs. With
            // fewer, read stays false and the route is counted as unknown. The starting values are
            // taken for each input, but the lanes themselves are kept from the first input alone.
            if (lanes.size() >= 7 && (!pan.stereo || m->panner_lanes[1].size() >= 7)) {
                read = true;
                for (int in = 0; in < (pan.stereo ? 2 : 1); ++in) {
                    const std::vector<AutomationLane>& l = m->panner_lanes[static_cast<std::size_t>(in)];
                    auto v = [&](int i) { return static_cast<int>(l[static_cast<std::size_t>(i)].initial); };
                    pan.in[in] = {v(0), v(1), v(2), v(3), v(4), v(5), v(6)};
                }
                pan.lanes = lanes;
            }
        }
        if (common::env_value("ZUD_DEBUG_SURR"))
            std::fprintf(stderr, "SURR route %s -> %s W %d legs %d ok %d have %d stereo %d v %d %d %d\n", owner.c_str(),
                         slot.output_name.c_str(), width, static_cast<int>(legs.size()), placed ? 1 : 0, read ? 1 : 0, pan.stereo,
                         pan.in[0].front_x, pan.in[0].rear_x, pan.in[0].y);
        // All three must hold: every suffix names a known speaker, there are as many legs as bus
        // channels, and the panner was read. A six-channel bus with five mono legs therefore goes
        // to surround_layout_unknown.
        if (placed && static_cast<int>(legs.size()) == width && read)
            ps.surround_panners[owner] = std::move(pan);
        else
            ++ps.surround_layout_unknown;
    }
}

// A member of a written folder that has no output of its own and reaches the folder's track by
// one post-fader send at 0 dB, unmuted, unautomated and at the track's own unautomated pan:
// REAPER's form of it is the child's master send into its folder.
void sends_into_folders_as_children(Conversion& s) {
    // Works in two passes: it first rebuilds each row's parent from the folder marks in
    // isbus_text, then looks for members whose single receive can be replaced. It must therefore
    // run after the folder marks are final.
    ProjectState& ps = s.project;
    std::vector<int> stack, parent(s.out_tracks.size(), -1);
    for (std::size_t t = 0; t < s.out_tracks.size(); ++t) {
        // The parent is taken before the row's own mark is applied. A folder's row thus belongs to
        // the folder outside it, and the row that closes a folder is still inside. Marks "1 1",
        // none, "2 -1" on rows 0 to 2 give parents -1, 0, 0.
        parent[t] = stack.empty() ? -1 : stack.back();
        const auto isbus = ps.isbus_text.find(static_cast<int>(t));
        if (isbus == ps.isbus_text.end()) continue;
        int a = 0, b = 0;
        if (std::sscanf(isbus->second.c_str(), "%d %d", &a, &b) != 2) continue;
        if (a == 1) stack.push_back(static_cast<int>(t));
        // One row may close several folders: "2 -2" pops two.
        for (int k = 0; a == 2 && k < -b && !stack.empty(); ++k) stack.pop_back();
    }
    auto plain = [](const AutomationLane* lane) { return !lane || lane->points.empty(); };
    for (std::size_t t = 0; t < s.out_tracks.size(); ++t) {
        if (parent[t] < 0) continue;
        const OutTrack& member = s.out_tracks[t];
        const std::string& n = member.key.empty() ? member.name : member.key;
        const auto unassigned = std::find(ps.no_output_tracks.begin(), ps.no_output_tracks.end(), n);
        // Only tracks that build_routing_maps listed as having no output qualify. A track that
        // also supplies instrument outputs keeps its receives.
        if (unassigned == ps.no_output_tracks.end() || ps.plugin_output_count.count(n)) continue;
        const std::string& folder = s.out_tracks[static_cast<std::size_t>(parent[t])].name;
        const auto into = ps.receives_by_destination.find(folder);
        if (into == ps.receives_by_destination.end()) continue;
        std::vector<Receive>& list = into->second;
        const auto from = [&](const Receive& r) { return r.source == static_cast<int>(t); };
        // With two or more sends into the same folder, a single master send could not carry them
        // all, so they stay receives.
        if (std::count_if(list.begin(), list.end(), from) != 1) continue;
        const auto r = std::find_if(list.begin(), list.end(), from);
        const TrackMix* m = matched_mix(s, n);
        // Every property that a plain master send would not reproduce rules the track out.
        // level_db already includes the shift made for the pan, so a send that needed a level
        // correction fails here as well.
        if (!m || r->post_fader != 1 || std::fabs(r->level_db) > 1e-9 || !plain(r->volume_lane) || !plain(r->mute_lane) ||
            (r->mute_lane && r->mute_lane->initial != 0) || r->polarity != 0 || r->source_channels != 0)
            continue;
        // A stereo track must sit hard left and right, with a centred receive and no send at other
        // pans. For a mono track follows_pan is the sign that the send sits at the track's own
        // pan, and the unautomated-pan condition rests on it.
        const bool same_pan = m->stereo ? r->pan == 0 && m->pan == -100 && m->pan_right == 100 && !ps.stereo_send_pan_tracks.count(n)
                                        : r->follows_pan;
        if (!same_pan) continue;
        list.erase(r);
        // list refers into the map, so it must not be used after this erase. Removing the empty
        // entry keeps the map free of destinations without receives.
        if (list.empty()) ps.receives_by_destination.erase(into);
        ps.no_output_tracks.erase(unassigned);
        // Leaving this set gives the track back its main send, which now takes the place of the
        // erased receive.
        ps.no_main_send.erase(n);
        ++ps.folder_sends_as_children;
    }
}

}  // namespace

// Fills the maps in s.project that later steps read. The order matters: owners come before
// everything keyed by owner, the bus maps before sends and outputs, and the bus feeds before the
// tracks without output. Call it once per Conversion, because the counters, receives and feeds are
// added to and not reset. build_keys_widths_folders has to follow it.
void build_routing_maps(Conversion& s) {
    ProjectState& ps = s.project;
    const BytesView d = s.session_bytes;
    // Owners.
    ps.tracks_by_key.clear();
    ps.track_by_shown_key.clear();
    ps.written_names.clear();
    for (std::size_t k = 0; k < s.out_tracks.size(); ++k) {
        const OutTrack& t = s.out_tracks[k];
        ps.written_names.insert(t.name);
        if (alt_takes(t)) continue;
        ps.tracks_by_key[t.key].push_back(static_cast<int>(k));
        // emplace keeps the first row when several share a key, so this map agrees with
        // track_keyed.
        ps.track_by_shown_key.emplace(t.key.empty() ? t.name : t.key, static_cast<int>(k));
    }
    ps.send_slot_owner.clear();
    // A slot's owner is the first matched mixer record whose fader lies inside the slot:
    // the least record number over the faders in its range, from a table of range minima.
    std::vector<std::pair<std::uint64_t, std::size_t>> faders;
    for (std::size_t k = 0; k < s.track_mixes.size(); ++k)
        if (s.track_mixes[k].matched) faders.emplace_back(s.track_mixes[k].fader_pos, k);
    std::sort(faders.begin(), faders.end());
    const RangeMinimum first_fader([&] {
        std::vector<std::size_t> v;
        for (const auto& f : faders) v.push_back(f.second);
        return v;
    }());
    for (const StripRouting& slot : s.send_slots) {
        std::string owner = slot.name;
        // The search bounds leave out a fader exactly at the slot's start or end. For a slot from
        // 100 to 200 and faders at 100, 150 and 200, only 150 counts. Of several inside, the least
        // record number gives the name; with none inside, the slot's own name stays.
        const auto from = std::upper_bound(faders.begin(), faders.end(), std::make_pair(slot.start, SIZE_MAX));
        const auto to = std::lower_bound(faders.begin(), faders.end(), std::make_pair(slot.end, std::size_t{0}));
        if (from < to)
            owner = s.track_mixes[first_fader.least(static_cast<std::size_t>(from - faders.begin()), static_cast<std::size_t>(to - faders.begin()))].name;
        ps.send_slot_owner.push_back(owner);
    }
    std::map<std::uint64_t, std::size_t> slot_at;
    // Runs backwards so that the first of several slots with the same start is the one that
    // remains in the map.
    for (std::size_t k = s.send_slots.size(); k-- > 0;) slot_at[s.send_slots[k].start] = k;
    auto owner_at = [&](std::uint64_t start) -> std::string {
        auto it = slot_at.find(start);
        return it == slot_at.end() ? std::string() : ps.send_slot_owner[it->second];
    };
    // Instrument outputs.
    std::vector<PluginOutput> outputs;
    find_plugin_outputs(d, s.send_slots, outputs);
    for (const PluginOutput& po : outputs) {
        const std::string instrument = owner_at(po.referencing_start), fed = owner_at(po.input_start);
        if (po.referencing.empty() || po.input.empty() || instrument.empty() || fed.empty()) continue;
        const int src = track_keyed(s, instrument);
        if (src < 0) continue;
        int& count = ps.plugin_output_count[instrument];
        // odd is the one-based number of the pair's first channel. A value of 3 means channels 3
        // and 4: the instrument needs at least 4 outputs, and the receive starts at channel 2
        // counted from zero.
        count = std::max(count, po.odd + 1);
        ps.plugin_output_receives[fed].emplace_back(src, po.odd - 1);
    }
    // Bus maps.
    find_bus_receivers(d, s.send_slots, ps.send_slot_owner, ps.bus_maps);
    // Sends.
    for (std::size_t k = 0; k < s.send_slots.size(); ++k) {
        const StripRouting& slot = s.send_slots[k];
        const std::string& owner = ps.send_slot_owner[k];
        const TrackMix* om = matched_mix(s, owner);
        // 1 is stereo, 0 is mono and -1 means that no mixer record was found. An unknown track is
        // treated as mono below when its second send pan is zero.
        const int stereo = om ? (om->stereo ? 1 : 0) : -1;
        for (const SendSlot& send : slot.sends) {
            int taking = 0;
            std::string dest = bus_receiver_name(ps.bus_maps, send.destination, &taking);
            const bool resolved = !dest.empty();
            // Without a track taking the whole bus, every track taking a part receives its channels.
            std::vector<BusTaker> parts;
            // parts stays empty when one track takes the whole bus. It is filled when the
            // destination resolves through tracks that each take some of the bus's channels.
            if (resolved && !ps.bus_maps.receiver_by_bus.count(send.destination)) parts = bus_takers(ps.bus_maps, send.destination);
            const bool partial = !parts.empty();
            if (!partial) parts.push_back({dest, 0, 2});
            // Nothing takes this bus, so the bus name itself becomes the destination. It can later
            // be given a receive-only track, which gets no main send. The entry pushed above still
            // has an empty name and must be corrected too.
            if (dest.empty()) {
                dest = send.destination;
                parts.front().track = dest;
                ps.tracks_without_main_send.insert(dest);
            }
            double pan = 0, level_shift_db = 0;
            bool follows_pan = false;
            if (send.pan_form >= 2) {
                if (stereo == 0 || (stereo < 0 && send.pan2 == 0)) {
                    pan = std::clamp(send.pan, -100, 100) / 100.0;
                    if (send.pan != 0) ++ps.sends_panned;
                    // REAPER's post-fader receive takes the track after its pan, which a Pro Tools
                    // send leaves before: a send at the track's own pan is received centred, so
                    // that the pan is played once. A send from a track under pan automation is
                    // received centred too: REAPER's receive follows the automation, and no
                    // receive pan undoes it.
                    const bool automated = om && !om->pan_lane.points.empty();
                    // Owners in send_sides are left out of this and of both corrections below, so
                    // their sends keep the pan as read.
                    follows_pan = send.post_fader == 1 && om && !s.send_sides.count(owner) &&
                                  (automated || std::clamp(send.pan, -100, 100) == std::clamp(om->pan, -100, 100));
                    if (follows_pan) pan = 0;
                    if (send.post_fader == 1 && automated) ++ps.sends_after_pan_lane;
                    // The corrections need to know which curve applies: code 4 uses the linear
                    // taper and code 2 constant power. With any other code the pan goes out as
                    // read and the level is not shifted.
                    const bool law_known = s.pan_law_code == 2 || s.pan_law_code == 4;
                    if (!follows_pan && send.post_fader == 1 && om && !s.send_sides.count(owner) && law_known)
                        if (const auto b = after_track_pan(std::clamp(om->pan, -100, 100), std::clamp(send.pan, -100, 100),
                                                           s.pan_law_code == 4)) {
                            pan = b->pan;
                            level_shift_db = b->shift_db;
                            if (b->lost_db) {
                                ++ps.sends_side_lost;
                                // Keeps the loudest of the lost sides; -144 dB is the floor for
                                // the first comparison.
                                ps.sends_side_lost_db = std::max(ps.sends_side_lost_db.value_or(-144.0), *b->lost_db);
                            }
                        }
                    // REAPER's pre-fader receive pans the track's signal at its own pan, at 0 dB on each
                    // side at the centre, where Pro Tools' send plays it at its pan depth.
                    if (send.post_fader != 1 && om && !s.send_sides.count(owner) && law_known) {
                        const PanAfterTrack b = before_track_pan(std::clamp(send.pan, -100, 100), s.pan_law_code == 4);
                        pan = b.pan;
                        level_shift_db = b.shift_db;
                    }
                } else if (!(send.pan == -100 && send.pan2 == 100)) {
                    // The receive stays centred for such a stereo send. Recording the owner keeps
                    // sends_into_folders_as_children from taking it for a plain send.
                    ps.stereo_send_pan_tracks.insert(owner);
                }
                // Receives carry no pan lane, so pan automation on a send is counted as dropped
                // and only its starting pan is used.
                if (!send.pan_lane.points.empty() || !send.pan2_lane.points.empty()) ++ps.send_pan_lanes_dropped;
            }
            // A send of a stereo track leaves it at its own two knobs, hard left and right where none are read.
            if (stereo == 1 && send.post_fader == 1) {
                const bool knobs = send.pan_form >= 2;
                ps.post_send_knobs[owner].emplace(knobs ? std::clamp(send.pan, -100, 100) : -100, knobs ? std::clamp(send.pan2, -100, 100) : 100);
            }
            if (resolved) {
                ++ps.bus_aux_by_input;
                if (!ps.bus_maps.receiver_by_bus.count(send.destination)) ++ps.mono_leg_matches;
            }
            if (taking >= 2) ++ps.split_leg_sends;
            static const std::vector<int> none;
            const auto keyed = ps.tracks_by_key.find(owner);
            for (const BusTaker& part : parts) {
                // Each row with the owner's key gets its own receive. An owner without a written
                // row adds none, and the destination then gets no map entry from it.
                for (int t : keyed == ps.tracks_by_key.end() ? none : keyed->second) {
                    const OutTrack& ot = s.out_tracks[static_cast<std::size_t>(t)];
                    Receive r;
                    r.source = static_cast<int>(t);
                    r.level_db = send.level_db + level_shift_db;
                    r.shift_db = level_shift_db;
                    r.post_fader = send.post_fader;
                    // These pointers lead into s.send_slots. That vector must not be resized or
                    // replaced while the receives are in use.
                    r.volume_lane = &send.level_lane;
                    r.mute_lane = &send.mute_lane;
                    r.pan = pan;
                    r.follows_pan = follows_pan;
                    // 0 stands for a bus taken whole. Any other value also stops the receive from
                    // being turned into a folder child.
                    r.source_channels = partial ? bus_taker_channels(part) : 0;
                    if (send.post_fader != 1 && lookup_track_entry(s, ot.key, ot.name, 0)) {
                        r.polarity = 1;
                        ++ps.trim_flipped_prefader_sends;
                    }
                    ps.receives_by_destination[part.track].push_back(r);
                }
            }
        }
    }
    // Multi-mono note.
    if (s.inserts_by_track) {
        std::map<std::int32_t, std::string> send_paths;
        find_send_paths(d, send_paths);
        std::vector<IoPath> paths;
        find_io_paths(d, paths);
        auto channels_of = [&](const std::string& name) -> const std::vector<std::int32_t>* {
            for (const IoPath& p : paths)
                if (p.kind == PATH_BUS && p.name == name) return &p.channels;
            return nullptr;
        };
        // Looks at neighbouring inserts only. The bound k + 1 < size also covers an empty list,
        // where size - 1 would wrap around.
        for (const auto& [track, inserts] : *s.inserts_by_track)
            for (std::size_t k = 0; k + 1 < inserts.size(); ++k) {
                const InsertRecord *a = inserts[k], *b = inserts[k + 1];
                if (a->plugin_name != b->plugin_name || a->key_path < 0 || b->key_path < 0 || a->key_path == b->key_path) continue;
                auto pa = send_paths.find(a->key_path), pb = send_paths.find(b->key_path);
                if (pa == send_paths.end() || pb == send_paths.end()) continue;
                const auto *ca = channels_of(pa->second), *cb = channels_of(pb->second);
                if (!ca || !cb || ca->size() != 1 || cb->size() != 1) continue;
                bool pair = false;
                // Both keys must be one-channel buses that together form a two-channel bus, in
                // either order. Keys on channels 5 and 6 count if some bus holds 5, 6 or 6, 5;
                // otherwise they are taken as unrelated.
                for (const IoPath& p : paths)
                    if (p.kind == PATH_BUS && p.channels.size() == 2 &&
                        ((p.channels[0] == (*ca)[0] && p.channels[1] == (*cb)[0]) ||
                         (p.channels[0] == (*cb)[0] && p.channels[1] == (*ca)[0])))
                        pair = true;
                if (!pair) continue;
                console_printf(s.console, "  NOTE: '%s' carries what looks like ONE unlinked MULTI-MONO\n    %s: two records, keyed off '%s' and '%s'. It is written\n"
                               "    as two stereo plug-ins IN SERIES, which compresses twice --\n    Pro Tools runs one per channel in parallel. Known gap.\n",
                               track.c_str(), a->plugin_name.c_str(), pa->second.c_str(), pb->second.c_str());
                // Marks the second record of the pair. build_keys_widths_folders then counts its
                // key as unresolved and does not wire it.
                ps.multimono_note_inserts.insert(b);
            }
    }
    // Track outputs.
    for (std::size_t k = 0; k < s.send_slots.size(); ++k) {
        const StripRouting& slot = s.send_slots[k];
        const std::string& owner = ps.send_slot_owner[k];
        if (!ps.bus_maps.channels_by_bus.count(slot.output_name) && !ps.bus_maps.receiver_by_bus.count(slot.output_name)) continue;
        const std::string shown = bus_receiver_name(ps.bus_maps, slot.output_name);
        if (shown.empty() || shown == owner) continue;
        const int src = track_keyed(s, owner);
        if (src < 0) continue;
        // A bus taken whole feeds its taker; otherwise each track taking a part gets its channels.
        std::vector<BusTaker> parts;
        if (!ps.bus_maps.receiver_by_bus.count(slot.output_name)) parts = bus_takers(ps.bus_maps, slot.output_name);
        const bool whole = parts.empty();
        if (whole) parts.push_back({shown, 0, 2});
        for (const BusTaker& part : parts) {
            // The main send is removed only once a taker with a written row is found, so a track
            // whose bus leads nowhere keeps reaching the master.
            if (part.track == owner || !ps.track_by_shown_key.count(part.track)) continue;
            ps.no_main_send.insert(owner);
            ps.bus_feeds[part.track].push_back(src);
            if (!whole) ps.bus_feed_channels[{part.track, src}] = bus_taker_channels(part);
        }
    }
    // Extra master faders.
    if (!s.extra_master_faders.empty()) {
        const std::string first = master_strip_name(d);
        std::string first_out;
        for (std::size_t k = 0; k < s.send_slots.size(); ++k)
            if (ps.send_slot_owner[k] == first) {
                first_out = s.send_slots[k].output_name;
                break;
            }
        for (const std::string& f : s.extra_master_faders) {
            std::string f_out;
            for (std::size_t k = 0; k < s.send_slots.size(); ++k)
                if (ps.send_slot_owner[k] == f) {
                    f_out = s.send_slots[k].output_name;
                    break;
                }
            // An extra fader on the same output as the first master needs no routing of its own,
            // and one without a written row cannot receive anything.
            if (f_out == first_out || track_keyed(s, f) < 0) continue;
            for (std::size_t k = 0; k < s.send_slots.size(); ++k) {
                const std::string& owner = ps.send_slot_owner[k];
                // Takes the tracks that share this fader's output, except master faders and tracks
                // already moved off the main send by a bus. This keeps a track from being fed
                // twice.
                if (s.send_slots[k].output_name != f_out || owner == f || owner == first || ps.no_main_send.count(owner)) continue;
                if (std::find(s.extra_master_faders.begin(), s.extra_master_faders.end(), owner) != s.extra_master_faders.end())
                    continue;
                const int src = track_keyed(s, owner);
                if (src < 0) continue;
                ps.no_main_send.insert(owner);
                ps.bus_feeds[f].push_back(src);
                ++ps.extra_master_feeders;
            }
            const TrackMix* m = matched_mix(s, f);
            // Inserts alone do not put the fader on the list: its level must also differ from 0 dB
            // by at least 0.05 dB, or its volume must be automated.
            const bool has_inserts = s.inserts_by_track && s.inserts_by_track->count(f) && !s.inserts_by_track->at(f).empty();
            if (has_inserts && m && (std::fabs(m->fader_db) >= 0.05 || !m->volume_lane.points.empty()))
                ps.master_faders_as_tracks.push_back(f);
        }
    }
    // No output.
    for (std::size_t k = 0; k < s.send_slots.size(); ++k) {
        if (!s.send_slots[k].output_unassigned) continue;
        const std::string& owner = ps.send_slot_owner[k];
        if (track_keyed(s, owner) < 0) continue;
        // The insert succeeds only for a track not yet off the main send. Tracks fed into a bus
        // stay out of no_output_tracks, and no owner is listed twice.
        if (ps.no_main_send.insert(owner).second) ps.no_output_tracks.push_back(owner);
    }
    // Surround routes.
    std::vector<IoPath> paths;
    find_io_paths(d, paths);
    surround_routes(s, paths);
    // Receive-only tracks.
    int next = static_cast<int>(s.out_tracks.size() + s.video_track_names.size());
    for (const auto& [dest, list] : ps.receives_by_destination)
        if (!is_written(s, dest)) ps.receive_only_index[dest] = next++;
    add_untaken_output_receivers(ps.bus_maps, s.send_slots, ps.receive_only_index, ps.tracks_without_main_send);
}

// Collects the channels of every output bus that no track takes, then adds each receive-only
// destination that shares one of them to the given set. An untaken output on channels 3 and 4 thus
// catches a destination bus on channel 3. It needs the finished receive_only index.
void add_untaken_output_receivers(const BusReceivers& buses, const std::vector<StripRouting>& slots,
                                  const std::map<std::string, int>& receive_only, std::set<std::string>& out) {
    std::set<std::int32_t> untaken;
    for (const StripRouting& slot : slots) {
        auto c = buses.channels_by_bus.find(slot.output_name);
        if (c == buses.channels_by_bus.end() || !bus_receiver_name(buses, slot.output_name).empty()) continue;
        untaken.insert(c->second.begin(), c->second.end());
    }
    if (untaken.empty()) return;
    for (const auto& [dest, index] : receive_only) {
        auto c = buses.channels_by_bus.find(dest);
        if (c == buses.channels_by_bus.end()) continue;
        if (std::any_of(c->second.begin(), c->second.end(), [&](std::int32_t ch) { return untaken.count(ch) != 0; }))
            out.insert(dest);
    }
}

// Resolves sidechain keys, records track widths and works out the folder marks. It reads the bus
// maps, receive_only_index, no_main_send and multimono_note_inserts, so build_routing_maps must
// have run on the same Conversion.
void build_keys_widths_folders(Conversion& s, const Options& o) {
    ProjectState& ps = s.project;
    const BytesView d = s.session_bytes;
    // Sidechain keys.
    if (!o.no_sidechain && s.inserts_by_track) {
        std::map<std::int32_t, std::string> send_paths;
        find_send_paths(d, send_paths);
        // Matches a written row by name or key first, then a receive-only track. The result is a
        // place in the project's track order, or -1.
        auto find_track = [&](const std::string& name) -> int {
            for (std::size_t k = 0; k < s.out_tracks.size(); ++k)
                if (s.out_tracks[k].name == name || s.out_tracks[k].key == name) return static_cast<int>(k);
            if (!is_written(s, name))
                if (auto r = ps.receive_only_index.find(name); r != ps.receive_only_index.end()) return r->second;
            return -1;
        };
        for (const auto& [track, inserts] : *s.inserts_by_track) {
            std::vector<int> sources;
            std::vector<std::pair<const InsertRecord*, int>> keyed;  // insert, its source's place
            std::vector<bool> unresolved(inserts.size(), false);
            int wired_at = -1;
            for (std::size_t k = 0; k < inserts.size(); ++k) {
                const InsertRecord* in = inserts[k];
                if (in->key_path < 0) continue;
                auto sp = send_paths.find(in->key_path);
                // The second half of a multi-mono pair counts as unresolved here, just like a key
                // whose path is not in the table.
                if (ps.multimono_note_inserts.count(in) || sp == send_paths.end()) {
                    ++ps.sidechain_keys_unresolved;
                    unresolved[k] = true;
                    continue;
                }
                const std::string& P = sp->second;
                std::string P2 = P;
                // Drops a last dot and at most one character after it, so "Key.L" becomes "Key"
                // while "Key.Ls" stays whole. P2 is the fallback for a key taken from one leg of a
                // bus.
                if (std::size_t dot = P.rfind('.'); dot != std::string::npos && P.size() - dot <= 2) P2 = P.substr(0, dot);
                std::string S = bus_receiver_name(ps.bus_maps, P);
                if (S.empty()) S = bus_receiver_name(ps.bus_maps, P2);
                // No track takes the bus, but the bus name may itself be a receive-only track. The
                // shortened name is tried before the full one.
                if (S.empty()) {
                    if (ps.bus_maps.channels_by_bus.count(P2))
                        S = P2;
                    else if (ps.bus_maps.channels_by_bus.count(P))
                        S = P;
                }
                int j = S.empty() ? -1 : find_track(S);
                if (j < 0 && !S.empty() && S != P2) j = find_track(P2);
                if (j < 0) {
                    ++ps.sidechain_keys_unresolved;
                    unresolved[k] = true;
                    continue;
                }
                // Inserts keyed from the same track share one source and its place, so a source is
                // received once however many inserts use it.
                if (const auto known = std::find(sources.begin(), sources.end(), j); known != sources.end()) {
                    keyed.emplace_back(in, static_cast<int>(known - sources.begin()));
                    continue;
                }
                keyed.emplace_back(in, static_cast<int>(sources.size()));
                // The first source found becomes the track's main key and later ones are extras.
                // The place in sources is the offset stored for each insert: 0 for the first, 1
                // for the next.
                if (sources.empty()) {
                    ps.key_source[track] = j;
                    ++ps.sidechain_keys_wired;
                    wired_at = static_cast<int>(k);
                } else {
                    ps.extra_key_sources[track].push_back(j);
                    ++ps.sidechain_keys_extra;
                }
                sources.push_back(j);
            }
            // The keys reach the track's plug-ins unless the track keys off itself, where it
            // gets no key receives; a further source that is the track itself has none either.
            const int own = find_track(track);
            if (!sources.empty() && sources.front() != own)
                for (const auto& [in, place] : keyed)
                    if (sources[static_cast<std::size_t>(place)] != own) {
                        ps.keyed_inserts.insert(in);
                        ps.key_offsets[in] = place;
                    }
            // Once one key is wired, unresolved inserts further down are moved to a separate
            // count. With unresolved, wired, unresolved, the first stays in
            // sidechain_keys_unresolved and the last goes to sidechain_other_source.
            if (wired_at >= 0)
                for (std::size_t k = static_cast<std::size_t>(wired_at) + 1; k < inserts.size(); ++k)
                    if (unresolved[k]) {
                        --ps.sidechain_keys_unresolved;
                        ++ps.sidechain_other_source;
                        ++ps.sidechain_other_source_plugins[inserts[k]->plugin_name.empty() ? inserts[k]->sig : inserts[k]->plugin_name];
                    }
        }
    }
    // Track widths.
    std::map<std::string, int> formats;
    find_track_formats(d, formats);
    // Maps a format code to its number of channels. A code that is not listed leaves the track
    // without an entry in track_format_width.
    static const std::map<int, int> widths = {
        {3, 3},   {4, 4},   {5, 4},   {19, 4},  {6, 5},   {7, 6},   {8, 6},   {9, 7},   {10, 7},  {14, 7},  {26, 7},
        {11, 8},  {15, 8},  {27, 8},  {17, 9},  {20, 9},  {28, 9},  {18, 10}, {29, 10}, {30, 11}, {31, 12}, {32, 13},
        {34, 13}, {33, 14}, {35, 14}, {36, 15}, {21, 16}, {37, 16}, {22, 25}, {23, 36}, {24, 49}, {25, 64},
    };
    for (const auto& [name, code] : formats)
        if (auto w = widths.find(code); w != widths.end()) ps.track_format_width[name] = w->second;
    ps.track_index_by_name.clear();
    ps.return_track_names.clear();

    // Folders.
    std::vector<NameListEntry> ids;
    find_track_ids(d, ids);
    const std::size_t n = s.out_tracks.size();
    std::vector<int> entry(n, -1);
    for (std::size_t t = 0; t < n; ++t) {
        const OutTrack& ot = s.out_tracks[t];
        if (ot.key.empty()) {
            // A row without a key takes the entry of the row above, so it stays in the same folder
            // as its track. A key missing from the name list leaves -1, which is treated as top
            // level.
            entry[t] = t > 0 ? entry[t - 1] : -1;
            continue;
        }
        for (std::size_t e = 0; e < ids.size(); ++e)
            if (ids[e].name == ot.key) {
                entry[t] = static_cast<int>(e);
                break;
            }
    }
    auto basic = [&](std::size_t e) { return ids[e].flag && ids[e].type == 11; };
    for (std::size_t t = 0; t < n; ++t)
        if (entry[t] >= 0 && ids[static_cast<std::size_t>(entry[t])].flag && basic(static_cast<std::size_t>(entry[t])) &&
            s.out_tracks[t].key == ids[static_cast<std::size_t>(entry[t])].name)
            ps.basic_folder_tracks.insert(static_cast<int>(t));
    const bool any_folder = std::any_of(ids.begin(), ids.end(), [](const NameListEntry& e) { return e.flag; });
    FolderTree tree;
    bool table = false;
    if (ids.empty() || !any_folder) {
        // -1 means there are no folders to read, 0 that the table was unreadable or refused, and 1
        // that it is in use.
        ps.folder_table_read = -1;
    } else {
        table = find_folder_tree(d, tree);
        ps.folder_table_read = table ? 1 : 0;
    }
    const std::size_t m = ids.size();
    std::vector<int> parent(m, -1);
    if (table) {
        std::map<std::uint64_t, int> by_id;
        bool bad = false;
        for (std::size_t e = 0; e < m; ++e) {
            // The table is trusted as a whole or not at all. A zero or repeated id, an unknown id,
            // a folder id of a plain track or a member with two parents refuses it. parent may
            // then be half filled, but nothing below reads it once table is false.
            if (ids[e].id == 0 || by_id.count(ids[e].id)) bad = true;
            by_id[ids[e].id] = static_cast<int>(e);
        }
        for (const auto& [folder, members] : tree) {
            auto f = by_id.find(folder);
            if (f == by_id.end() || !ids[static_cast<std::size_t>(f->second)].flag) bad = true;
            if (bad) break;
            for (std::uint64_t id : members) {
                auto e = by_id.find(id);
                if (e == by_id.end() || parent[static_cast<std::size_t>(e->second)] >= 0) {
                    bad = true;
                    break;
                }
                parent[static_cast<std::size_t>(e->second)] = f->second;
            }
        }
        if (bad) {
            table = false;
            ps.folder_table_read = 0;
        }
    }
    bool written = false;
    if (table) {
        auto routing = [&](int e) { return e >= 0 && ids[static_cast<std::size_t>(e)].flag && !basic(static_cast<std::size_t>(e)); };
        // The outermost Routing folder above an entry (at most 31 parents up), -1 when none.
        auto routing_above = [&](const std::vector<int>& par, std::size_t e) {
            // The step limit also ends the walk if the parents form a loop. For Routing A holding
            // Basic B holding Routing C, an entry in C gives A.
            int found = -1, p = par[e];
            for (int step = 0; p >= 0 && step < 31; ++step, p = par[static_cast<std::size_t>(p)])
                if (routing(p)) found = p;
            return found;
        };
        // Tries to express the given parents as folder marks on the rows in their present order.
        // It returns false when that order cannot show them, and moves no rows.
        auto pass = [&](const std::vector<int>& par, std::map<int, std::string>& isbus, std::set<int>& opened_ok) -> bool {
            std::vector<std::vector<int>> ancestors(m);
            for (std::size_t e = 0; e < m; ++e) {
                // Builds the chain from the outermost folder inwards. More than 16 levels is
                // refused, which also stops a loop among the parents.
                for (int p = par[e]; p >= 0; p = par[static_cast<std::size_t>(p)]) {
                    ancestors[e].insert(ancestors[e].begin(), p);
                    if (ancestors[e].size() > 16) return false;
                }
            }
            std::vector<int> members(m, 0);
            for (std::size_t e = 0; e < m; ++e)
                if (par[e] >= 0) ++members[static_cast<std::size_t>(par[e])];
            std::vector<int> stack;
            std::vector<int> depth(n, 0);
            std::set<int> open_ever;
            std::map<int, std::size_t> opener;
            for (std::size_t t = 0; t < n; ++t) {
                const std::vector<int> none;
                const std::vector<int>& anc = entry[t] >= 0 ? ancestors[static_cast<std::size_t>(entry[t])] : none;
                while (!stack.empty() && !(stack.size() <= anc.size() && std::equal(stack.begin(), stack.end(), anc.begin()))) stack.pop_back();
                // Closing folders must be enough to reach the row's ancestors. If one of them is
                // not open, the row stands before its folder or after the folder was closed, and
                // the layout fails.
                if (stack != anc) return false;
                depth[t] = static_cast<int>(stack.size());
                const int e = entry[t];
                // A folder opens at the row that carries its own key, if it has members, and only
                // once. A keyless row below it shares the entry but does not open it again.
                if (e >= 0 && ids[static_cast<std::size_t>(e)].flag && s.out_tracks[t].key == ids[static_cast<std::size_t>(e)].name &&
                    members[static_cast<std::size_t>(e)] > 0 && !open_ever.count(e)) {
                    stack.push_back(e);
                    open_ever.insert(e);
                    opener[e] = t;
                }
            }
            std::vector<int> after(n + 1, 0);
            for (std::size_t t = 0; t < n; ++t) {
                // depth after this track: the depth the next track starts at, with this track's own opening counted.
                after[t] = depth[t] + (opener.count(entry[t] >= 0 ? entry[t] : -1) && opener[entry[t]] == t ? 1 : 0);
            }
            isbus.clear();
            for (std::size_t t = 0; t < n; ++t) {
                // The last row is compared with depth 0, so it closes whatever is still open.
                // Depths 0, 1, 1, 0 give "1 1" on the first row and "2 -1" on the third.
                const int next_depth = t + 1 < n ? depth[t + 1] : 0;
                const int dd = next_depth - depth[t];
                if (dd >= 2) return false;
                if (dd == 1)
                    isbus[static_cast<int>(t)] = "1 1";
                else if (dd < 0)
                    isbus[static_cast<int>(t)] = "2 " + std::to_string(dd);
            }
            opened_ok.clear();
            for (const auto& [e, t] : opener)
                if (isbus.count(static_cast<int>(t)) && isbus[static_cast<int>(t)] == "1 1") opened_ok.insert(e);
            (void)after;
            return true;
        };
        // Works on a copy, so that the nesting as read is still there if the lifted one cannot be
        // written.
        std::vector<int> lifted = parent;
        std::vector<int> lifted_from(m, -1);
        std::vector<bool> main_out(m, false);
        bool any_lift = false;
        for (std::size_t e = 0; e < m; ++e)
            if (ids[e].flag && basic(e)) {
                const int r = routing_above(parent, e);
                if (r >= 0) {
                    // A Basic folder inside Routing folders moves to the level of the outermost
                    // one. If that Routing folder is at the top, the Basic folder gets parent -1.
                    lifted[e] = parent[static_cast<std::size_t>(r)];
                    lifted_from[e] = r;
                    any_lift = true;
                }
            }
        for (std::size_t e = 0; e < m; ++e) {
            // An entry that still has its main send does not play through the Routing folder, so
            // it is taken out of it. Entries in no_main_send stay, and Basic folders were handled
            // above.
            if ((ids[e].flag && basic(e)) || parent[e] < 0 || ps.no_main_send.count(ids[e].name)) continue;
            const int r = routing_above(lifted, e);
            if (r >= 0) {
                // Uses the already lifted parents: the members of a Basic folder that was moved
                // out find no Routing folder above them and stay with it.
                lifted[e] = lifted[static_cast<std::size_t>(r)];
                lifted_from[e] = r;
                main_out[e] = true;
                any_lift = true;
            }
        }
        std::map<int, std::string> isbus;
        std::set<int> opened;
        const std::vector<int>* used = &lifted;
        bool ok = pass(lifted, isbus, opened);
        bool retried = false;
        // The lifted nesting did not fit the row order. The original nesting is tried instead, and
        // the entries that could not be moved are listed by name.
        if (!ok && any_lift) {
            for (std::size_t e = 0; e < m; ++e)
                if (lifted_from[e] >= 0)
                    ps.routing_members_stuck.push_back(ids[e].name + " (in " + ids[static_cast<std::size_t>(lifted_from[e])].name + ")");
            ok = pass(parent, isbus, opened);
            used = &parent;
            retried = true;
        }
        // Neither nesting fits, so the marks and the list of stuck members are dropped. written
        // stays false, which leads to the name-list order below.
        if (!ok) {
            ps.isbus_text.clear();
            ps.folder_table_read = 0;
            ps.routing_members_stuck.clear();
        } else {
            written = true;
            ps.isbus_text = isbus;
            // Counts members twice, in the nesting that was written and in the table. A folder
            // with table members but none written has had them all lifted out and is counted as
            // plain, not empty.
            std::vector<int> member_count(m, 0), table_members(m, 0);
            for (std::size_t e = 0; e < m; ++e) {
                if ((*used)[e] >= 0) ++member_count[static_cast<std::size_t>((*used)[e])];
                if (parent[e] >= 0) ++table_members[static_cast<std::size_t>(parent[e])];
            }
            for (std::size_t e = 0; e < m; ++e) {
                if (!ids[e].flag) continue;
                if (opened.count(static_cast<int>(e))) {
                    if (basic(e))
                        ++ps.basic_folders;
                    else
                        ++ps.routing_folders;
                    if ((*used)[e] >= 0) ++ps.nested_folders;
                    // Holds only when the first attempt succeeded; after a retry the lifted
                    // parents were not used.
                    if (!retried && lifted_from[e] >= 0 && basic(e))
                        ps.basic_in_routing.push_back(ids[e].name + " out of " + ids[static_cast<std::size_t>(lifted_from[e])].name);
                } else if (member_count[e] > 0) {
                    ++ps.unwritten_folders;
                    ps.unwritten_folder_names.push_back(ids[e].name);
                } else if (table_members[e] > 0) {
                    ++ps.plain_routing_folders;
                } else {
                    ++ps.empty_folders;
                }
            }
            if (!retried)
                for (std::size_t e = 0; e < m; ++e)
                    if (main_out[e])
                        ps.routing_members_main_out.push_back(ids[e].name + " out of " + ids[static_cast<std::size_t>(lifted_from[e])].name);
        }
    }
    if (!written && !ids.empty()) {
        // The name-list order: a folder's members are the entries up to the next folder entry.
        for (std::size_t e = 0; e < m; ++e) {
            if (!ids[e].flag) continue;
            std::size_t stop = e + 1;
            while (stop < m && !ids[stop].flag) ++stop;
            if (stop == e + 1) {
                ++ps.empty_folders;
                continue;
            }
            // first is the folder's own row and last the lowest row of its members, so an
            // alternate-take row under the last member is included.
            int first = -1, last = -1;
            for (std::size_t t = 0; t < n; ++t) {
                if (entry[t] == static_cast<int>(e) && first < 0) first = static_cast<int>(t);
                if (entry[t] > static_cast<int>(e) && entry[t] < static_cast<int>(stop)) last = static_cast<int>(t);
            }
            // The folder's row must come first, with nothing but its members down to last. A
            // folder on row 4 with members on rows 5 to 7 gets "1 1" on 4 and "2 -1" on 7; one
            // foreign row in between leaves it unwritten.
            bool ok = first >= 0 && last > first;
            for (int t = first + 1; ok && t <= last; ++t)
                ok = entry[static_cast<std::size_t>(t)] > static_cast<int>(e) && entry[static_cast<std::size_t>(t)] < static_cast<int>(stop);
            if (ok) {
                ps.isbus_text[first] = "1 1";
                ps.isbus_text[last] = "2 -1";
                if (basic(e))
                    ++ps.basic_folders;
                else
                    ++ps.routing_folders;
                bool earlier_folder = false;
                for (std::size_t q = 0; q + 1 < e; ++q) earlier_folder = earlier_folder || ids[q].flag;
                // Counts a folder that comes after another folder's members. This order closes
                // each folder before the next begins, so such a folder is written beside the
                // earlier one, not inside it.
                if (e > 0 && !ids[e - 1].flag && earlier_folder) ++ps.folders_not_nested;
            } else {
                ++ps.unwritten_folders;
                ps.unwritten_folder_names.push_back(ids[e].name);
            }
        }
    }
    // Comes last because it reads the finished folder marks, whichever of the two ways produced
    // them.
    sends_into_folders_as_children(s);
}

}  // namespace zud
