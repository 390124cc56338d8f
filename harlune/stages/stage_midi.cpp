#include <algorithm>
#include <cctype>
#include <cmath>
#include <tuple>

#include "container/ticks.hpp"
#include "harlune/session/clips.hpp"
#include "harlune/stages/stage_clips.hpp"
#include "harlune/stages/stage_rows.hpp"
#include "harlune/session/warp.hpp"

namespace zud {

namespace {

// The BPM of the last tempo event at or before a tick position; the session tempo when none.
double tempo_at(const Conversion& s, double tick) {
    double bpm = s.session_tempo;
    for (const TempoPoint& e : s.tables.tempo_events) {
        if (e.position > tick) break;
        bpm = e.bpm;
    }
    return bpm;
}

std::uint64_t round_tick(double v) { return v <= 0 ? 0 : static_cast<std::uint64_t>(std::floor(v + 0.5)); }

}  // namespace

std::pair<std::uint8_t, std::uint8_t> pitch_bend_bytes(std::int32_t v) {
    if (v < -8191) return {0, 0};
    if (v >= 8191) return {127, 127};
    return {static_cast<std::uint8_t>(v & 0x7f), static_cast<std::uint8_t>(((v >> 7) + 64) & 0x7f)};
}

void midi_items_stage(Conversion& s, const Options& o) {
    const BytesView data = s.session_bytes;
    const double rate = s.session_rate;
    std::vector<TickPlaylist> tick_playlists;
    find_tick_playlists(data, tick_playlists);
    std::set<std::pair<std::string, std::uint32_t>> locked;
    std::map<std::pair<std::string, std::uint32_t>, std::int32_t> colours;
    for (const TickPlaylist& p : tick_playlists)
        for (std::size_t k = 0; k < p.clips.size(); ++k) {
            if (k < p.flags.size() && p.flags[k]) locked.insert({p.name, p.clips[k]});
            if (k < p.values.size() && p.values[k] != 0xfffe) colours.emplace(std::make_pair(p.name, p.clips[k]), static_cast<std::int32_t>(p.values[k]));
        }
    std::vector<MidiPlacement> placements;
    find_midi_placements(data, placements);
    std::map<std::string, std::vector<const MidiPlacement*>> by_playlist;
    for (const MidiPlacement& m : placements) by_playlist[m.playlist].push_back(&m);

    const auto& entries = s.model.midi_tracks;
    // Overlap rules between neighbouring clips of one track.
    std::vector<std::int64_t> cut(entries.size(), -1), trim(entries.size(), 0);
    {
        std::map<std::uint16_t, std::vector<std::size_t>> by_track;
        for (std::size_t k = 0; k < entries.size(); ++k)
            if (!entries[k].region.notes.empty()) by_track[entries[k].index].push_back(k);
        for (auto& [index, list] : by_track) {
            std::stable_sort(list.begin(), list.end(), [&](std::size_t a, std::size_t b) { return entries[a].region.start < entries[b].region.start; });
            const TickPlaylist* playlist = nullptr;
            for (const TickPlaylist& p : tick_playlists)
                if (p.name == entries[list.front()].name) {
                    playlist = &p;
                    break;
                }
            for (std::size_t q = 0; q + 1 < list.size(); ++q) {
                const Region& a = entries[list[q]].region;
                const Region& b = entries[list[q + 1]].region;
                if (!(a.start < b.start) || a.length == 0) continue;
                const std::int64_t gap = b.start - a.start;
                const std::int64_t overlap = a.length - gap;
                if (overlap < 961 || !playlist) continue;
                int rule = -1;
                std::uint64_t best = 961;
                for (std::size_t k = 0; k < playlist->clips.size(); ++k) {
                    if (playlist->clips[k] != a.index) continue;
                    const std::uint64_t pos = playlist->distances[k];
                    const std::uint64_t start = static_cast<std::uint64_t>(a.start);
                    const std::uint64_t dist = pos > start ? pos - start : start - pos;
                    if (dist < best) {
                        best = dist;
                        rule = k < playlist->bytes15.size() ? playlist->bytes15[k] : -1;
                    }
                }
                if (rule == 1) {
                    if (b.length == 0 || overlap < b.length) trim[list[q + 1]] = overlap;
                } else if (rule == 2 || rule == 3) {
                    if (!b.muted) cut[list[q]] = gap;
                }
            }
        }
    }

    std::map<std::string, std::size_t> cursor;
    for (std::size_t e = 0; e < entries.size(); ++e) {
        const Track& entry = entries[e];
        const Region& r = entry.region;
        if (!s.midi_out_tracks.count(entry.index)) {
            OutTrack& t = s.midi_out_tracks[entry.index];
            t.name = entry.name;
            t.key = entry.name;
            t.midi = 1;
            s.midi_track_indices.push_back(entry.index);
        }
        if (r.notes.empty()) continue;
        MidiItem item;
        bool sample_placed = false;
        {
            auto& list = by_playlist[entry.name];
            std::size_t& from = cursor[entry.name];
            const MidiPlacement* found = nullptr;
            for (int pass = 0; pass < 2 && !found; ++pass)
                for (std::size_t k = pass == 0 ? from : 0; k < (pass == 0 ? list.size() : std::min(from, list.size())); ++k)
                    if (list[k]->clip == r.index) {
                        found = list[k];
                        from = k + 1;
                        break;
                    }
            if (found && static_cast<double>(found->position) < static_cast<double>(ptxtree::TICK_ORIGIN) && static_cast<double>(found->position) < rate * 86400) {
                sample_placed = true;
                item.position = static_cast<double>(found->position) / rate;
                item.length = static_cast<double>(r.length) / rate;
                s.midi_tracks_sample_placed.insert(entry.name);
                ++s.midi_items_sample_placed;
                if (cut[e] >= 0 || trim[e] != 0) ++s.midi_overlap_not_applied;
            }
        }
        std::int64_t start = r.start, offset = r.source_offset, length = r.length;
        if (!sample_placed) {
            const std::int64_t c = cut[e];
            if (c >= 0 && (length == 0 || c < length)) {
                length = c;
                ++s.midi_clips_cut;
            }
            const std::int64_t u = trim[e];
            if (u >= 1 && u < length) {
                start += u;
                offset -= u;
                length -= u;
                ++s.midi_clips_start_later;
            }
            item.position = tick_seconds(s, static_cast<double>(start));
            item.length = tick_seconds(s, static_cast<double>(start + length)) - item.position;
        }
        const double unit_seconds = sample_placed ? 1 / rate : (s.ticks_per_minute > 0 ? 60 / s.ticks_per_minute : 0);
        const double scale = sample_placed ? s.session_tempo * 960 / (60 * rate) : 0.001;
        const std::int64_t lead = offset < 0 ? -offset : 0;
        auto inside = [&](std::int64_t d) { return d >= 0 && (d < length || length == 0); };

        double overhang = 0;
        for (const MidiNote& n : r.notes) {
            const std::int64_t d = offset + static_cast<std::int64_t>(n.position);
            const bool in = inside(d);
            const std::uint64_t on = round_tick(static_cast<double>(d + lead) * scale);
            std::uint64_t off = round_tick(static_cast<double>(d + lead + static_cast<std::int64_t>(n.length)) * scale);
            // A note shorter than a tick here keeps one; Pro Tools plays it, and REAPER plays it from
            // its start where that tick runs past the item's end. One of no length stays muted.
            const bool coincided = off <= on;
            if (coincided) off = on + 1;
            const bool silent = coincided && n.length == 0;
            bool muted = silent || !in;
            if (o.keep_inaudible_midi && !silent && !in) {
                muted = false;
                s.midi_events_unmuted += 2;
            }
            if (!muted && n.muted) {
                muted = true;
                ++s.midi_notes_muted;
            }
            item.events.push_back({on, 0x90, n.note, n.velocity, static_cast<std::uint8_t>(muted), {}});
            // A note-off of no release velocity is stored with the default one.
            const std::uint8_t release = n.release == DEFAULT_RELEASE ? 0 : n.release;
            item.events.push_back({off, 0x80, n.note, release, static_cast<std::uint8_t>(muted), {}});
            const std::int64_t end = d + static_cast<std::int64_t>(n.length);
            if (!muted && length != 0 && end > length) {
                ++s.notes_past_clip_edge;
                overhang = std::max(overhang, static_cast<double>(end - length));
            }
        }
        if (r.chunk >= 0 && static_cast<std::size_t>(r.chunk) < s.midi_chunks.size()) {
            const MidiChunkStreams& chunk = s.midi_chunks[r.chunk];
            if (chunk.note_count != r.notes.size()) {
                ++s.midi_cc_mismatch_regions;
            } else {
                const std::int64_t origin = static_cast<std::int64_t>(chunk.origin);
                auto tick_of = [&](std::int64_t position, bool& in) {
                    const std::int64_t d = offset + position - origin;
                    in = inside(d);
                    const std::int64_t base = offset < 0 ? position - origin : d;
                    return round_tick(static_cast<double>(std::max<std::int64_t>(0, base)) * scale);
                };
                for (const MidiControlPoint& c : chunk.controls) {
                    bool in = false;
                    const std::uint64_t tick = tick_of(static_cast<std::int64_t>(c.time), in);
                    bool muted = !in;
                    if (muted && o.keep_inaudible_midi) {
                        muted = false;
                        ++s.midi_events_unmuted;
                    }
                    MidiEvent ev{tick, 0, 0, 0, static_cast<std::uint8_t>(muted), {}};
                    if (c.kind == MIDI_AFTERTOUCH) {
                        ev.status = 0xd0;
                        ev.data1 = static_cast<std::uint8_t>(c.value & 0x7f);
                    } else if (c.kind == MIDI_CONTROLLER) {
                        ev.status = 0xb0;
                        ev.data1 = static_cast<std::uint8_t>(c.number & 0x7f);
                        ev.data2 = static_cast<std::uint8_t>(c.value & 0x7f);
                    } else {
                        ev.status = 0xe0;
                        std::tie(ev.data1, ev.data2) = pitch_bend_bytes(c.value);
                    }
                    if (in) ++s.midi_controller_events;
                    item.events.push_back(std::move(ev));
                }
                for (const MidiEventBytes& x : chunk.events) {
                    bool in = false;
                    // A sysex position counts from the chunk's start without the origin the
                    // note and controller positions carry.
                    const std::uint64_t tick = tick_of(static_cast<std::int64_t>(x.time) + ptxtree::TICK_ORIGIN, in);
                    item.events.push_back({tick, 0xf0, 0, 0, static_cast<std::uint8_t>(!in), x.bytes});
                    if (in) ++s.sysex_inside_clip;
                    else ++s.sysex_outside_clip;
                }
            }
        }
        play_order(item.events);

        double start_tick, end_tick;
        if (sample_placed) {
            start_tick = seconds_to_ticks(s.tempo, item.position);
            end_tick = seconds_to_ticks(s.tempo, item.position + item.length);
        } else {
            start_tick = static_cast<double>(start);
            end_tick = static_cast<double>(start + length);
        }
        const double start_tempo = tempo_at(s, start_tick), end_tempo = tempo_at(s, end_tick);
        if (offset < 0) {
            item.source_offset = static_cast<double>(-offset) * unit_seconds;
            item.start_tick = round_tick(static_cast<double>(-offset) * scale);
        }
        if (length > 0) item.end_tick = round_tick(static_cast<double>(length + lead) * scale);
        if (item.source_offset > 0 && start_tempo > 0) {
            item.tempo_source_offset = item.source_offset * s.session_tempo / start_tempo;
            if (std::fabs(item.tempo_source_offset - item.source_offset) >= 0.5 / rate) ++s.midi_lead_retimed;
        }
        item.clip_length = item.length;
        if (overhang >= 1 && !o.truncate_midi_to_clip)
            item.length += (end_tempo > 0 ? s.session_tempo / end_tempo : 1) * overhang * unit_seconds;
        item.name = r.name;
        item.muted = r.muted ? 1 : 0;
        const auto key = std::make_pair(entry.name, static_cast<std::uint32_t>(r.index));
        if (auto c = colours.find(key); c != colours.end()) item.color_index = c->second;
        item.locked = locked.count(key) ? 1 : 0;
        s.midi_out_tracks[entry.index].midi_items.push_back(std::move(item));
    }
    std::sort(s.midi_track_indices.begin(), s.midi_track_indices.end());
    for (const auto& [index, t] : s.midi_out_tracks)
        if (!t.midi_items.empty()) s.midi_tracks_with_items.insert(t.name);
}

void midi_names_stage(Conversion& s) {
    std::sort(s.midi_track_indices.begin(), s.midi_track_indices.end());
    std::vector<std::string> names, keys;
    for (std::uint16_t index : s.midi_track_indices) {
        const OutTrack& t = s.midi_out_tracks[index];
        names.push_back(t.name);
        keys.push_back(t.midi_items.empty() ? std::string() : media_key(t.midi_items.front().name));
    }
    std::set<std::string> audio_keys;
    for (const OutTrack& t : s.out_tracks) audio_keys.insert(t.key);
    std::vector<std::string> candidates = s.tables.track_table;
    for (std::string& c : candidates)
        if (audio_keys.count(c)) c.clear();
    std::vector<bool> unconfirmed;
    match_names(candidates, names, keys, unconfirmed);
    unconfirmed.resize(names.size(), false);

    std::vector<StripBlock> strips;
    find_strip_blocks(s.session_bytes, strips);
    auto midi_strip = [](const StripBlock& b) { return b.type == STRIP_MIDI || b.type == STRIP_INSTRUMENT; };
    std::set<std::string> strip_names, taken;
    for (const StripBlock& b : strips)
        if (midi_strip(b)) {
            strip_names.insert(b.name);
            strip_names.insert(b.list_name);
        }
    for (const std::string& n : names)
        if (strip_names.count(n)) taken.insert(n);

    for (std::size_t i = 0; i < names.size(); ++i) {
        const OutTrack& t = s.midi_out_tracks[s.midi_track_indices[i]];
        if (strip_names.count(names[i]) || keys[i].empty() || t.midi_items.empty()) continue;
        const std::string& k = keys[i];
        std::string last;
        int distinct = 0;
        std::string found;
        for (const StripBlock& b : strips) {
            if (!midi_strip(b) || taken.count(b.list_name)) continue;
            std::string lower = b.list_name;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const bool match = lower == k || (k.size() < lower.size() && lower.compare(0, k.size(), k) == 0 &&
                                              !std::isalpha(static_cast<unsigned char>(lower[k.size()])));
            if (!match) continue;
            if (distinct > 0 && b.list_name == last) continue;
            last = b.list_name;
            found = b.list_name;
            ++distinct;
        }
        if (distinct != 1) continue;
        console_printf(s.console, "  MIDI track \"%s\" (its clips \"%s\") is the instrument track \"%s\"\n", names[i].c_str(),
                       t.midi_items.front().name.c_str(), found.c_str());
        names[i] = found;
        unconfirmed[i] = false;
        taken.insert(found);
        s.midi_tracks_with_items.insert(found);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        OutTrack& t = s.midi_out_tracks[s.midi_track_indices[i]];
        t.name = names[i];
        t.key = unconfirmed[i] ? std::string() : names[i];
    }
}

}  // namespace zud
