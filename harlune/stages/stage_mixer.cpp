#include "harlune/stages/stage_mixer.hpp"

#include <cstdio>
#include <cstdlib>

#include "common/env.hpp"
#include "common/paramlist.hpp"
#include "common/text.hpp"
#include "harlune/session/inserts.hpp"
#include "harlune/plugins/plugin_identity.hpp"
#include "harlune/plugins/pluginrows.hpp"
#include "harlune/session/trackcolors.hpp"
#include "harlune/session/warp.hpp"

namespace zud {

namespace {

std::string folder_of(const std::string& path) {
    std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

// The first matched mixer record whose strip offset lies strictly inside (start, end).
const TrackMix* mix_inside(const std::vector<TrackMix>& mixes, std::uint64_t start, std::uint64_t end) {
    for (const TrackMix& m : mixes)
        if (m.matched && m.fader_pos > start && m.fader_pos < end) return &m;
    return nullptr;
}

bool digits_only(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

// The first "DigiTrim" tag of a bypassed or inactive Trim: its polarity word is on.
bool flipped_while_off(BytesView d, const InsertRecord& insert) {
    const std::uint64_t limit = std::min<std::uint64_t>(insert.data_end, d.size());
    for (std::uint64_t p = insert.block_start; p + 8 <= limit; ++p) {
        if (d.compare(p, 8, "DigiTrim") != 0) continue;
        if (p + 56 > limit) return false;
        return rd::be32(d, p + 52) == 0x7fffffffu;
    }
    return false;
}

}  // namespace

bool tempo_and_track_table_stage(Conversion& s, const Options& o) {
    const BytesView data = s.session_bytes;
    read_tempo_and_track_table(data, s.model, o.tempo, s.session_rate, s.tables, s.tempo);
    s.session_tempo = s.tables.session_tempo;
    std::vector<StripBlock> strips;
    find_strip_blocks(data, strips);
    std::vector<std::string> rows;
    for (const StripBlock& b : strips) rows.push_back(b.display_name());
    take_strip_rows(rows, s.tables);
    find_midi_chunks(data, s.midi_chunks);
    if (o.dump_cc) console_printf(s.console, "%s", cc_dump(s.midi_chunks).c_str());
    std::vector<std::string> buses;
    find_bus_names(data, buses);
    take_bus_names(buses, s.tables);
    if (!o.list) return false;
    console_printf(s.console, "%s", track_listing(s.tables, s.session_rate_hz).c_str());
    return true;
}

std::string lanes_dump(const std::vector<TrackMix>& mixes) {
    std::string out;
    for (const TrackMix& m : mixes) {
        const auto& vol = m.volume_lane.points;
        if (vol.empty() && m.mute_lane.points.empty() && m.pan_lane.points.empty()) continue;
        out += common::cfmt("LANES %s | fader %.1f dB | vol %d pt init %.0f | mute %d pt | pan %d pt\n", m.name.c_str(), m.fader_db,
                            static_cast<int>(vol.size()), m.volume_lane.initial, static_cast<int>(m.mute_lane.points.size()),
                            static_cast<int>(m.pan_lane.points.size()));
        for (const LanePoint& p : vol) out += common::cfmt("LANES   vol %14.0f %8.0f\n", p.position, p.value);
    }
    return out;
}

void mixer_scans_stage(Conversion& s) {
    const BytesView data = s.session_bytes;
    s.track_mixes.clear();
    find_track_mixes(data, s.tables.track_table, s.tables.bus_names, s.track_mixes);
    find_automation(data, s.track_mixes);
    s.midi_strips.clear();
    find_midi_strips(data, s.midi_strips);
    if (common::env_value("ZUD_DUMP_LANES")) {
        const std::string dump = lanes_dump(s.track_mixes);
        std::fputs(dump.c_str(), stderr);
    }
    s.send_slots.clear();
    find_sends(data, s.send_slots);
    s.inserts.clear();
    find_inserts(data, s.inserts);
    s.plugin_types.clear();
    s.plugin_effects.clear();
    find_plugin_types(data, s.plugin_types, &s.plugin_effects);
}

void plugin_knowledge_stage(Conversion& s, const Options& o) {
    s.session_dir = folder_of(o.session);
    s.program_dir = folder_of(o.program_path);
    if (int learned = load_learned_plugins(s.plugins, o.program_path)) console_printf(s.console, "  %d plug-in(s) learned from harlune-plugins.txt\n\n", learned);

    PluginTables& t = s.plugins;
    t.param_names.clear();
    t.param_names_by_file.clear();
    const bool given = !o.params.empty();
    const std::vector<std::string> files =
        given ? o.params : std::vector<std::string>{s.program_dir + "/" + paramlist::FILE_NAME, s.program_dir + "/harlune-params-local.tsv"};
    for (const std::string& path : files) {
        const std::size_t before = t.param_names.size();
        const int rows = read_param_table(s.plugins, path);
        if (rows > 0)
            console_printf(s.console, "  plug-in parameter names: %d plug-in build(s) from %s\n", static_cast<int>(t.param_names.size() - before),
                           path.c_str());
        else if (given)
            console_printf(s.console, "  --params %s: nothing read\n", path.c_str());
    }
    merge_param_names(s.plugins);

    s.wanted_param_lines.clear();
    t.prefer_vst3 = o.prefer_vst3;
    t.prefer_clap = o.prefer_clap;
    t.keep_plugin_midi = o.keep_plugin_midi;
    t.kontakt_state = o.kontakt_state;
    std::string cache_path;
    const int entries = load_plugin_cache(o.vstini, s.session_dir, s.program_dir, cache_path, t.cache);
    if (entries != 0) {
        console_printf(s.console, "  plug-in cache: %d entries from %s\n", entries, cache_path.c_str());
        resolve_plugins(s.console, s.plugins, s.inserts, s.plugin_types);
        prefer_clap(s.console, s.plugins, s.inserts, s.session_bytes);
        if (t.learned.empty()) console_printf(s.console, "    (nothing new matched)\n");
        console_printf(s.console, "\n");
    } else if (!o.vstini.empty()) {
        console_printf(s.console, "  could not read plug-in cache: %s\n\n", o.vstini.c_str());
    }
    resolve_by_codes(s.console, s.plugins, s.inserts, s.session_bytes, s.plugin_types);
    name_placeholder_slots(s.plugins, s.inserts, s.plugin_types, s.plugin_effects);

    if (o.dump_cache) {
        console_printf(s.console, "  --- plug-in cache dump ---\n");
        for (const CacheEntry& e : t.cache) {
            std::string ident, name;
            describe_cache_entry(e, ident, name);
            console_printf(s.console, "    %-46s %s\n      %s\n", e.file.c_str(), name.c_str(), ident.c_str());
        }
        console_printf(s.console, "  --- %d entries ---\n\n", static_cast<int>(t.cache.size()));
    }
}

void inserts_stage(Conversion& s) {
    const BytesView data = s.session_bytes;
    s.inserts_by_track.emplace();
    auto& by_track = *s.inserts_by_track;
    for (const InsertRecord& insert : s.inserts) {
        const TrackMix* m = mix_inside(s.track_mixes, insert.strip_start, insert.strip_end);
        if (m) by_track[m->name].push_back(&insert);
        // A Trim's stand-in takes one gain and the polarity of each side: a multi-mono Trim whose
        // channels agree in gain and, past the second, in polarity loses nothing.
        bool channels_carried = false;
        if (m && insert.sig == "DigiTrim") {
            std::vector<std::int32_t> words;
            find_trim_gains(data, insert.block_start, insert.data_end, words);
            const bool equal_gains = std::all_of(words.begin(), words.end(), [&](std::int32_t w) { return w == words.front(); });
            if (!words.empty()) {
                bool below = false;
                s.trim_gains[&insert] = trim_gain_db(words.front(), below);
                if (below) ++s.trims_below_range;
                if (!equal_gains) ++s.trims_unequal_gain;
            }
            std::vector<std::int32_t> flips;
            find_trim_polarities(data, insert.block_start, insert.data_end, flips);
            channels_carried = !words.empty() && equal_gains &&
                               std::all_of(flips.begin() + std::min<std::size_t>(flips.size(), 2), flips.end(),
                                           [&](std::int32_t f) { return f == flips.front(); });
            if (!insert.bypassed && !insert.inactive) {
                ++s.trims_active;
                if (flips.size() < 2) {
                    if (trim_state_at(data, insert.block_start, insert.data_end)) {
                        ++s.trim_invert_mono[m->name];
                        s.inverting_trims_by_strip[m->name].push_back(&insert);
                    }
                } else {
                    if (flips[0]) ++s.trim_invert_first[m->name];
                    if (flips[1]) ++s.trim_invert_second[m->name];
                    for (std::size_t k = 2; k < flips.size(); ++k)
                        if (flips[k] != flips[0]) {
                            ++s.trims_partial_surround_flip;
                            break;
                        }
                    if (flips[0] || flips[1]) {
                        s.inverting_trims_by_strip[m->name].push_back(&insert);
                        s.per_side_trims.insert(&insert);
                    }
                }
            } else if (flipped_while_off(data, insert)) {
                ++s.trims_flip_while_off;
            }
            int mode = 0;
            if (flips.size() >= 2)
                mode = (flips[0] ? 1 : 0) + (flips[1] ? 2 : 0);
            else if (flips.size() == 1 && flips[0])
                mode = 3;
            if (mode != 0) s.trim_polarities[&insert] = mode;
        }
        if (insert.channels >= 2 && !channels_carried) {
            const PluginRow* row = find_plugin_row(s.plugins, insert_key(insert));
            const std::string display = row && !row->product.empty() ? row->product : insert.name;
            std::string note = common::cfmt("%s on %s (%d channels)", display.c_str(), m ? m->name.c_str() : "(unmatched strip)",
                                            static_cast<int>(insert.channels));
            if (note.size() > 191) note.resize(191);
            s.multimono_notes.push_back(std::move(note));
            s.multimono_offsets.push_back(insert.block_start);
        }
    }
}

void find_send_sides(Conversion& s, const std::vector<IoPath>& paths) {
    for (const StripRouting& slot : s.send_slots) {
        for (const SendSlot& send : slot.sends) {
            const std::string& d = send.destination;
            const std::size_t cut = d.find(" / ");
            if (d.size() < 3 || cut == std::string::npos) continue;
            const std::string prefix = d.substr(0, cut + 3), rest = d.substr(cut + 3);
            long channel = -1;
            for (const IoPath& p : paths)
                if (p.name == d && p.channels.size() == 1) {
                    channel = p.channels[0];
                    break;
                }
            if (channel < 0) {
                if (!digits_only(rest) || rest.size() > 9) continue;
                channel = std::strtol(rest.c_str(), nullptr, 10);
            }
            int side = 0;
            for (const IoPath& p : paths) {
                if (p.channels.size() != 2 || p.name.compare(0, prefix.size(), prefix) != 0) continue;
                if (p.channels[0] == channel) side = -1;
                else if (p.channels[1] == channel) side = 1;
                if (side != 0) break;
            }
            if (side == 0) continue;
            const TrackMix* m = mix_inside(s.track_mixes, slot.start, slot.end);
            s.send_sides[m ? m->name : slot.name] = side;
        }
    }
}

void find_odd_widths(Conversion& s) {
    for (const TrackMix& m : s.track_mixes) {
        if (!m.matched || s.send_sides.count(m.name)) continue;
        // Volume and mute, then the pan knob (or the two knobs of a stereo strip) and the trim
        // lane where the strip has them.
        const int count = m.lane_count;
        if (count == 2 || count == 4 || count == 5 || (count == 3 && !m.three_lanes_wide)) continue;
        std::string note = common::cfmt("%s (%d control %s)", m.name.c_str(), count, count == 1 ? "slot" : "slots");
        if (note.size() > 159) note.resize(159);
        s.odd_width_notes.push_back(std::move(note));
        s.odd_width_tracks.insert(m.name);
    }
}

void strip_tables_stage(Conversion& s) {
    const BytesView data = s.session_bytes;
    find_channel_ids(data, s.track_mixes, s.channel_names);
    find_channel_runs(data, s.track_mixes, s.channel_names);
    find_elastic_plugins(data, s.track_mixes, s.audio_strips);
    std::vector<std::pair<std::string, std::int32_t>> colours;
    find_track_colors(data, colours, s.off_palette_colors);
    for (const auto& [name, colour] : colours) s.track_colors.emplace(name, colour);
    index_track_mixes(s);
    std::vector<IoPath> paths;
    find_io_paths(data, paths);
    find_send_sides(s, paths);
    find_odd_widths(s);
}

}  // namespace zud
