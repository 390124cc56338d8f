/*
 * Reads the mixer facts of a session from its raw bytes into the conversion state: groups, VCA
 * levels, track views, MIDI settings and targets, automation modes, colours, and muted or inactive
 * strips. One walk finds the strips, and the per-strip readers return lists matched to it by
 * position. Results are then stored under track names. The track table must be filled beforehand,
 * since group members are numbers into it. Groups are settled before the colours because one
 * colour scheme takes its colours from them.
 */
#include <algorithm>

#include "common/text.hpp"
#include "harlune/session/iopaths.hpp"
#include "harlune/stages/stage_rows.hpp"
#include "harlune/session/trackcolors.hpp"
#include "harlune/session/vca.hpp"

namespace zud {

namespace {

// Colour indexes in the order they are handed out. The position is a number less one, taken modulo
// 16, so the 17th number starts again at 93.
constexpr int SEQ[16] = {93, 87, 75, 57, 90, 84, 73, 78, 94, 81, 51, 65, 54, 69, 60, 66};
// Indexed by the automation mode, 0 to 5; the caller checks the upper bound and prints a higher
// mode as a number.
constexpr const char* MODE_LABELS[] = {"Off", "Read", "Touch", "Latch", "Write", "Touch/Latch"};

// The first MIDI record (0x2036) inside a strip: its size and its output number.
bool midi_record(BytesView d, const StripBlock& b, std::uint32_t& size, std::int32_t& output) {
    const std::uint64_t end = std::min<std::uint64_t>(b.end, d.size());
    for (std::uint64_t a = b.start; a + 9 < end; ++a) {
        if (rd::u8(d, a) != 0x5a || rd::u8(d, a + 2) != 0) continue;
        const std::uint32_t n = rd::u32(d, a + 3);
        // The size counts from the type field at +7, so a block that starts at a ends at a + n + 7
        // and has to fit inside the strip.
        if (n == 0 || a + n + 7 > end || rd::u16(d, a + 7) != 0x2036) continue;
        size = n;
        output = rd::i32(d, a + 21);
        return true;
    }
    return false;
}

// Name and members alone make two records the same; differences in colour, kind or attributes are
// not looked at, and the first of the copies is the one kept.
bool same_record(const GroupRecord& a, const GroupRecord& b) { return a.name == b.name && a.members == b.members; }

}  // namespace

void mixer_facts_stage(Conversion& s) {
    const BytesView data = s.session_bytes;
    // A group's member number indexes this table and also the strips found below, so the two must
    // list the tracks in the same order.
    const std::vector<std::string>& table = s.tables.track_table;
    s.track_color_scheme = find_color_scheme(data);
    s.clip_color_scheme = find_clip_scheme(data);
    s.click_state = find_click_state(data);

    std::vector<StripBlock> strips;
    find_strip_blocks(data, strips);

    std::vector<GroupRecord> records;
    find_groups(data, records);
    for (const GroupRecord& g : records) {
        if (g.name == "<ALL>") {
            // The <ALL> group is used for its size, not kept as a group; with several such records
            // the largest counts. A negative size means none was found.
            s.all_group_size = std::max(s.all_group_size, static_cast<int>(g.members.size()));
            continue;
        }
        if (std::any_of(s.groups.begin(), s.groups.end(), [&](const GroupRecord& k) { return same_record(k, g); })) continue;
        // The count includes the record itself, so a group is accepted when at least one other
        // record repeats it.
        const auto copies = std::count_if(records.begin(), records.end(), [&](const GroupRecord& k) { return same_record(k, g); });
        if (copies >= 2) {
            s.groups.push_back(g);
        } else {
            // The name is listed once while the counter goes up per record: three lone records
            // that share a name but differ in members give one name and a count of 3.
            if (std::find(s.group_records_ignored_names.begin(), s.group_records_ignored_names.end(), g.name) ==
                s.group_records_ignored_names.end())
                s.group_records_ignored_names.push_back(g.name);
            ++s.group_records_ignored;
        }
    }
    // If <ALL> and the table differ in size, member numbers cannot be trusted to name the right
    // tracks. The flag is 1 with groups to skip and 2 without, and either value keeps the link
    // masks below from being built.
    if (s.all_group_size >= 0 && static_cast<std::size_t>(s.all_group_size) != table.size()) {
        s.group_membership_skipped = s.groups.empty() ? 2 : 1;
        s.declared_strips = s.all_group_size;
    }

    std::vector<TrackView> views;
    find_track_views(data, strips, views);
    for (std::size_t k = 0; k < strips.size() && k < views.size(); ++k) {
        const StripBlock& b = strips[k];
        if (!views[k].comment.empty()) s.track_comments.emplace_back(b.display_name(), views[k].comment);
        // The list name overwrites an entry, while the plain name below fills in just where there
        // is none. A strip's list name thus wins over an earlier strip's plain name.
        if (!b.list_name.empty()) s.track_views[b.list_name] = views[k];
        s.track_views.emplace(b.name, views[k]);
    }
    std::vector<MidiPatch> patches;
    find_midi_patches(data, data.size(), strips, patches);
    std::vector<RealtimeProperties> props;
    find_realtime_properties(data, strips, props);
    for (std::size_t k = 0; k < strips.size(); ++k) {
        const StripBlock& b = strips[k];
        if (k < patches.size()) {
            if (!b.list_name.empty()) s.midi_strip_settings[b.list_name] = patches[k];
            s.midi_strip_settings.emplace(b.name, patches[k]);
        }
        if (k < props.size()) {
            if (!b.list_name.empty()) s.midi_realtime_properties[b.list_name] = props[k];
            s.midi_realtime_properties.emplace(b.name, props[k]);
        }
    }
    for (std::size_t k = 0; k < strips.size(); ++k) {
        const std::string n = strips[k].display_name();
        // A negative program means no patch was chosen.
        if (k < patches.size() && patches[k].program >= 0) {
            s.patch_text += common::cfmt(" %s=%d", n.c_str(), patches[k].program);
            ++s.patch_tracks;
        }
        if (k < props.size()) {
            const RealtimeProperties& p = props[k];
            if (p.quantize_on || p.duration_on || p.delay_on || p.velocity_on || p.transpose_on) {
                std::string line = "\n      " + n + ":";
                if (p.transpose_on) line += common::cfmt(" transpose %+d oct %+d semi;", p.transpose_octaves, p.transpose_semitones);
                if (p.velocity_on) line += common::cfmt(" velocity %d%% %+d;", p.velocity_scale, p.velocity_offset);
                if (p.delay_on) line += common::cfmt(" delay %+d ticks;", p.delay);
                if (p.quantize_on) line += common::cfmt(" quantize (swing %d%%);", static_cast<int>(p.swing));
                if (p.duration_on) line += " duration;";
                s.realtime_property_text += line;
                ++s.realtime_property_tracks;
            }
        }
        // The view is looked up by display name, not by position, so strips that share a name
        // report the one view kept under it.
        if (auto v = s.track_views.find(n); v != s.track_views.end()) {
            const int m = v->second.automation_mode;
            // Mode 1, Read, is left out of the text and a negative mode is unknown. Mode 0 is
            // reported here and again in the list of tracks with automation off.
            if (m >= 0 && m != 1) {
                const std::string label = m <= 5 ? std::string(MODE_LABELS[m]) : common::cfmt("mode %d", m);
                s.automation_mode_text += common::cfmt(" %s=%s%s", n.c_str(), label.c_str(), v->second.trim == 1 ? "+Trim" : "");
                ++s.automation_mode_tracks;
            }
            if (m == 0) {
                s.automation_off_text += " " + n;
                ++s.automation_off_tracks;
            }
        }
    }

    std::vector<MidiOutput> outputs;
    find_midi_outputs(data, outputs);
    std::vector<MidiTarget> targets;
    find_midi_targets(data, data.size(), strips, outputs, targets);
    for (const MidiTarget& t : targets) {
        s.remote_instrument_text += "\n      " + t.track + " -> " + t.target;
        ++s.remote_instrument_tracks;
        // OTHER_INSTRUMENT is a label in place of a track name, so it is printed but does not
        // count as a track fed by MIDI.
        if (t.target != OTHER_INSTRUMENT) s.midi_fed_tracks.insert(t.target);
    }
    std::map<std::size_t, std::int32_t> vca_levels;
    find_vca_faders(data, strips, vca_levels);

    // The range check matters because a member number valid for the table may still lie past the
    // end of the strips.
    auto is_master = [&](int m) { return m >= 0 && static_cast<std::size_t>(m) < strips.size() && strips[m].type == STRIP_MASTER; };
    if (!s.groups.empty() && s.group_membership_skipped == 0) {
        // The next free bit of the 32-bit masks, shared by fader groups and VCA groups. Groups
        // beyond 32 are counted and skipped, as a shift by 32 would be undefined.
        int n = 0;
        for (const GroupRecord& g : s.groups) {
            if (g.vca < 0) {
                if (g.kind == 0) {
                    s.edit_groups.push_back(g.name);
                    continue;
                }
                if (g.kind != 1 && g.kind != 2) {
                    s.unknown_type_groups.push_back(g.name);
                    continue;
                }
                if (n >= 32) {
                    ++s.groups_past_32;
                    continue;
                }
                const std::uint32_t bit = 1u << n;
                // Which flag sets the group joins: attributes 0, 1, 7 and 8 lead to sets 0, 3, 4
                // and 5. A group without attributes joins set 0 alone. Sets 1 and 2 are kept for
                // VCA masters and their members.
                std::vector<int> masks;
                if (!g.has_attributes) {
                    masks.push_back(0);
                } else {
                    if (g.attributes[0]) masks.push_back(0);
                    if (g.attributes[1]) masks.push_back(3);
                    if (g.attributes[7]) masks.push_back(4);
                    if (g.attributes[8]) masks.push_back(5);
                    std::string extra;
                    for (int a = 0; a < 32; ++a) {
                        // Attribute 4 is passed over without a mention; other set attributes with
                        // no flag set are noted by number, so 9 and 12 give "#9 #12".
                        if (!g.attributes[a] || a == 0 || a == 1 || a == 4 || a == 7 || a == 8) continue;
                        extra += (extra.empty() ? "#" : " #") + std::to_string(a);
                    }
                    if (!extra.empty()) s.group_extra_links[g.name] = extra;
                }
                for (int m : g.members) {
                    if (m < 0 || static_cast<std::size_t>(m) >= table.size()) continue;
                    if (is_master(m)) {
                        s.groups_with_master.insert(g.name);
                        continue;
                    }
                    for (int mask : masks) s.group_flags[mask][table[m]] |= bit;
                }
                ++s.fader_link_groups;
                ++n;
            } else {
                const int v = g.vca;
                // The number has to be valid in both lists and point at a VCA strip, otherwise the
                // group is noted as unresolved and uses no bit.
                if (static_cast<std::size_t>(v) >= table.size() || static_cast<std::size_t>(v) >= strips.size() || strips[v].type != STRIP_VCA) {
                    s.vca_masters_unresolved.push_back(g.name);
                    continue;
                }
                if (n >= 32) {
                    ++s.groups_past_32;
                    continue;
                }
                const std::uint32_t bit = 1u << n;
                // Set once a member has received the bit. Without one, the master gets no bit and
                // n stays put, so the next group reuses the number; a fader group takes its bit
                // even with no member left.
                bool any = false;
                for (int m : g.members) {
                    if (m == v || m < 0 || static_cast<std::size_t>(m) >= table.size()) continue;
                    if (is_master(m)) {
                        s.groups_with_master.insert(g.name);
                        continue;
                    }
                    s.group_flags[2][table[m]] |= bit;
                    any = true;
                }
                if (any) {
                    s.group_flags[1][table[v]] |= bit;
                    ++n;
                    // Levels are stored in tenths: -65 becomes -6.5.
                    if (auto it = vca_levels.find(static_cast<std::size_t>(v)); it != vca_levels.end())
                        s.vca_master_levels[table[v]] = it->second / 10.0;
                    ++s.vca_groups;
                }
            }
        }
    }

    for (const StripBlock& b : strips)
        if (b.type == STRIP_MASTER) ++s.master_fader_count;

    const int scheme = s.track_color_scheme;
    if (scheme == 3) {
        // The group colour that last coloured each track. A track in several coloured groups takes
        // the highest number, and on a tie the first group keeps it.
        std::map<std::string, int> from;
        for (const GroupRecord& g : s.groups) {
            if (!g.color_on) continue;
            if (g.color < 1) {
                ++s.groups_no_slot;
                continue;
            }
            // Numbers wrap at 26 and then at 16: colour 18 gives position 1, index 87, while
            // colour 27 is back at position 0, index 93.
            const int index = SEQ[((g.color - 1) % 26) % 16];
            for (int m : g.members) {
                if (m < 0 || static_cast<std::size_t>(m) >= table.size()) continue;
                const std::string& name = table[m];
                auto it = from.find(name);
                if (it != from.end() && it->second >= g.color) continue;
                from[name] = g.color;
                s.group_color_index[name] = index;
            }
        }
    } else if (scheme == 4) {
        for (const StripBlock& b : strips) {
            int index = -1;
            switch (b.type) {
                // Scheme 4 gives one fixed index per strip type, except that a channel strip
                // depends on whether it lies inside an audio strip.
                case STRIP_CHANNEL: index = inside_audio_strip(data, b.start) ? 94 : 86; break;
                case STRIP_MASTER: index = 80; break;
                case STRIP_VCA: index = 95; break;
                case STRIP_MIDI: index = 75; break;
                case STRIP_INSTRUMENT: index = 59; break;
                case STRIP_VIDEO: index = 91; break;
                default: break;
            }
            if (index < 0) continue;
            if (!b.list_name.empty()) s.group_color_index[b.list_name] = index;
            if (!b.name.empty()) s.group_color_index[b.name] = index;
        }
    } else if (scheme == 1 || scheme == 2) {
        std::vector<std::uint32_t> numbers;
        find_track_numbers(data, strips, numbers);
        for (std::size_t k = 0; k < strips.size(); ++k) {
            const StripBlock& b = strips[k];
            // 0 stands for a strip without a display row. It is counted, and its position in the
            // session, from 1, is used instead.
            std::uint32_t p = k < numbers.size() ? numbers[k] : 0;
            if (p == 0) {
                ++s.tracks_no_display_row;
                p = static_cast<std::uint32_t>(k + 1);
            }
            int index = -1;
            if (b.type == STRIP_VIDEO) {
                index = 27;
            } else if (b.type == STRIP_MIDI || b.type == STRIP_INSTRUMENT) {
                std::uint32_t size = 0;
                std::int32_t out = 0;
                const bool found = midi_record(data, b, size, out);
                // Output numbers start at 1, so the range tests must come before outputs[out - 1]
                // is read; the order of this condition keeps the index valid.
                if (!found || size < 16 || out < 1 || static_cast<std::size_t>(out) > outputs.size() || outputs[out - 1].number < 1) {
                    ++s.midi_tracks_no_output;
                } else if (scheme == 1) {
                    index = SEQ[((outputs[out - 1].number - 1) % 26) % 16];
                } else if (outputs[out - 1].has_id) {
                    ++s.instrument_fed_tracks_default;
                } else {
                    // Scheme 2 takes the low byte of the output's word: 0x0112 gives 0x12, which
                    // is 18, then position 2 and index 75. An output with an id gets no index and
                    // is counted.
                    index = SEQ[(outputs[out - 1].word & 0xff) % 16];
                }
            } else if (p >= 27) {
                ++s.tracks_past_26;
            } else {
                // Numbers 1 to 26 reach this line, so 17 starts the sequence again at 93 and 26
                // gets position 9, index 81.
                index = SEQ[(p - 1) % 16];
            }
            if (index < 0) continue;
            if (!b.list_name.empty()) s.group_color_index[b.list_name] = index;
            if (!b.name.empty()) s.group_color_index[b.name] = index;
        }
    }

    std::vector<StripBlock> aligned;
    // A second walk, this time with names_aligned, feeds the readers below. Positions in this list
    // should not be mixed with the per-strip lists above, which belong to the first walk.
    find_strip_blocks(data, aligned, &s.names_aligned);
    std::vector<std::string> muted;
    find_voice_off_strips(data, aligned, muted);
    s.muted_names.insert(muted.begin(), muted.end());
    find_hardware_inserts(data, aligned, s.hardware_inserts);
    for (const StripBlock& b : aligned)
        if (!b.active) {
            // Both names go in, so a later lookup by either one finds the inactive strip; empty
            // names are kept out.
            if (!b.name.empty()) s.inactive_names.insert(b.name);
            if (!b.list_name.empty()) s.inactive_names.insert(b.list_name);
        }
}

}  // namespace zud
