/*
 * Writes the lines of a REAPER track that come from its view settings, groups, comments, polarity
 * and insert chain. Everything is read from and counted in the shared conversion state, so the
 * order of calls matters. track_iphase, when asked to record, notes tracks with only one side
 * inverted, and the chain writers later turn that note into an effect slot, so it has to run
 * before them. write_fx_chain sorts the inserts into slots and hands over to the empty-chain
 * writer when none remain. Visibility and comment writing also switch the shared envelope
 * settings.
 */
#include "harlune/rpp_lines.hpp"

#include <cstring>

#include "harlune/counts.hpp"
#include "harlune/pluginrows.hpp"
#include "harlune/rpp_envelope.hpp"
#include "harlune/state.hpp"
#include "harlune/views.hpp"

namespace zud {

namespace {

const TrackView* view_of(const std::string& name, const std::string& other) { return track_view(name, other); }

// The flag tells a key that is absent from one stored with a count of 0, which track_iphase needs
// to decide whether to try the next name.
int count_in(const std::map<std::string, std::uint32_t>& m, const std::string& key, bool& found) {
    auto it = m.find(key);
    found = it != m.end();
    return found ? static_cast<int>(it->second) : 0;
}

// Fills a JS slider line up to 64 values with dashes for the unset ones. Callers pass 63 after one
// value and 62 after two.
std::string slider_tail(int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += " -";
    return s;
}

std::string slot_label(const std::string& label, const char* name) { return label + " (" + name + ")"; }

// Writes a bypassed VST3 entry under an id made from the insert's signature, so REAPER finds no
// such plug-in and shows the slot under its name. The same signature gives the same id on each
// run. The slot is bypassed whatever the insert's own state was.
void write_placeholder_slot(RppOut& out, const InsertRecord& insert, const std::string& track, const std::string& slot_name,
                            bool aax) {
    ProjectState& ps = state().project;
    const std::string& s = insert.sig;
    static const char* hexd = "0123456789ABCDEF";
    std::string hex;
    // The first 16 bytes of the signature give up to 32 hex digits. "Digi" gives 44696769, and the
    // other 24 digits come from the generator below.
    for (char ch : s) {
        if (hex.size() >= 32) break;
        const auto b = static_cast<unsigned char>(ch);
        hex += hexd[b >> 4];
        hex += hexd[b & 15];
    }
    // A 32-bit FNV-1a hash of the whole signature, so signatures that share their first 16 bytes
    // still get different numbers as a rule. An empty signature leaves the starting value.
    std::uint32_t h = 0x811C9DC5u;
    for (char ch : s) h = (h ^ static_cast<unsigned char>(ch)) * 16777619u;
    std::uint32_t x = h;
    while (hex.size() < 32) {
        // Takes the top four bits of each step, because the low bits of such a generator repeat
        // after very few steps.
        x = x * 1103515245u + 12345u;
        hex += hexd[x >> 28];
    }
    char id[64];
    std::snprintf(id, sizeof id, "%u{%s}", h | 1u, hex.c_str());
    int c = 2;
    if (auto it = state().track_channels.find(track); it != state().track_channels.end()) c = it->second;
    // Tracks without a recorded width count as stereo, and anything below 2 is written as one
    // channel, so the loops below write at least one mask.
    if (c < 2) c = 1;
    common::Bytes head;
    // The number has to be the same h | 1 as in the text id above, since the entry names the
    // plug-in in both places.
    put_u32le(head, h | 1u);
    head += "\xEE\x5E\xED\xFE";
    put_u32le(head, static_cast<std::uint32_t>(c));
    for (int k = 0; k < c; ++k) put_channel_mask(head, k);
    // The count and masks are written twice, once for the inputs and once for the outputs, with
    // equal widths.
    put_u32le(head, static_cast<std::uint32_t>(c));
    for (int k = 0; k < c; ++k) put_channel_mask(head, k);
    put_u32le(head, 0);
    put_u32le(head, 1);
    put_u32le(head, 0);
    const char* ind = "      ";
    out.print("%sBYPASS 1 0 0\n", ind);
    out.print("%s<VST %s \"\" 0 \"\" %s \"\"\n", ind, rpp_quote("VST3: " + slot_name).c_str(), id);
    out.print("%s  %s\n", ind, base64_encode(head).c_str());
    out.print("%s  %s\n", ind, base64_encode(std::string(6, '\0')).c_str());
    out.print("%s>\n", ind);
    out.print("%sPRESETNAME \"%s\"\n", ind,
              aax ? "** Pro Tools only - no VST exists - replace me here" : "** not recognized - replace me here");
    out.print("%sFLOATPOS 0 0 0 0\n", ind);
    out.print("%sFXID %s\n", ind, guid_text(static_cast<std::uint32_t>(insert.block_start)).c_str());
    out.print("%sWAK 0 0\n", ind);
    ++ps.placeholder_slots;
    if (!aax) ++ps.unknown_slots;
}

// Carries one trim as up to two JS effects: the polarity switch first, if there is one, then the
// gain. Both values are looked up by the address of the insert, so the caller has to pass the very
// record the maps were built from. A copy would come out as no polarity and 0 dB.
void write_trim_slot(RppOut& out, const InsertRecord& insert, bool last) {
    ConversionState& s = state();
    const std::uint32_t seed = static_cast<std::uint32_t>(insert.block_start);
    // A bypassed insert is off in any case; otherwise the inactive mark is written as the bypass
    // value.
    const int bypass = insert.bypassed ? 1 : insert.inactive;
    int p = 0;
    if (auto it = s.trim_polarities.find(&insert); it != s.trim_polarities.end()) p = it->second;
    if (p != 0) {
        const char* label = p == 1 ? "Trim polarity, left channel" : p == 2 ? "Trim polarity, right channel" : "Trim polarity";
        const std::string slider = std::string(1, p == 1 ? '1' : p == 2 ? '2' : '3') + slider_tail(63);
        // The id is the insert's seed with a constant mixed in, so it differs from that of the
        // gain effect written below for the same insert.
        out.print("      BYPASS %d 0 0\n      <JS IX/StereoPhaseInvert \"%s\"\n        %s\n      >\n      FLOATPOS 0 0 0 0\n"
                  "      FXID %s\n      WAK 0 0\n",
                  bypass, slot_label(label, "Channel Polarity Control").c_str(), slider.c_str(),
                  guid_text(seed ^ 0x504F4C00u).c_str());
    }
    double g = 0;
    if (auto it = s.trim_gains.find(&insert); it != s.trim_gains.end()) g = it->second;
    RppOut slider;
    // Rescales decibels so that an exact doubling, 6.0206 dB, becomes 6.000000 on the slider. A
    // trim of -6 dB gives about -5.979. The preset name below shows the unscaled gain.
    slider.print("%.6f 150", g * 6 / 6.020599913279624);
    slider.put(slider_tail(62));
    out.print("      BYPASS %d 0 0\n      <JS utility/volume \"%s\"\n        %s\n      >\n      PRESETNAME \"Avid Trim %+.2f dB\"\n"
              "      FLOATPOS 0 0 0 0\n      FXID %s\n",
              bypass, slot_label("Trim", "Volume Adjustment").c_str(), slider.text().c_str(), g, guid_text(seed).c_str());
    if (last) out.print("      PINFLAGS 1\n");
    out.print("      WAK 0 0\n");
}

// Prefers the product name of the plug-in table, then the name stored with the insert, and falls
// back to the raw signature, so a row with an empty product does not hide a usable name.
std::string display_name(const InsertRecord& insert) {
    if (const PluginRow* row = find_plugin_row(insert_key(insert)); row && !row->product.empty()) return row->product;
    if (!insert.plugin_name.empty()) return "Waves " + insert.plugin_name;
    return insert.sig;
}

}  // namespace

// Translates the session's automation mode to REAPER's numbers, where 3 is write and 4 is latch.
// Modes 3 and 5 both become latch. The range check guards the table index, and a track without a
// view or with a mode outside 0 to 5 gets the caller's default.
int track_view_mode(const std::string& name, const std::string& other, int def) {
    static const int table[6] = {0, 1, 2, 4, 3, 4};
    const TrackView* v = view_of(name, other);
    if (!v || v->automation_mode < 0 || v->automation_mode > 5) return def;
    return table[v->automation_mode];
}

// Gives REAPER's solo value, 2 for a solo in place, or 0. Only a stored value of exactly 1 counts
// as soloed.
int track_view_state(const std::string& name, const std::string& other) {
    const TrackView* v = view_of(name, other);
    return v && v->solo == 1 ? 2 : 0;
}

bool track_view_flag(const std::string& name, const std::string& other) {
    const TrackView* v = view_of(name, other);
    return v && v->solo_safe == 1;
}

int track_view_height(const std::string& name, const std::string& other) {
    const TrackView* v = view_of(name, other);
    return v && v->height > 0 ? v->height : 0;
}

// Runs once per track: a second call for the same key returns early, so the counters stay right
// and the envelope setting is left as it was. Only a hidden track gets a line here; the rest is
// counting for the report.
void write_track_visibility(RppOut& out, const std::string& name, const std::string& other) {
    const TrackView* v = view_of(name, other);
    if (!v) return;
    ProjectState& ps = state().project;
    const std::string& key = track_views.count(name) ? name : other;
    if (!ps.visibility_written.insert(key).second) return;
    if (v->visible == 0) {
        out.print("    SHOWINMIX 0 0.6667 0.5 0 0.5 0 0 0 0\n");
        ++ps.hidden_tracks;
        ps.hidden_list += " " + key;
    }
    // Applies to the envelopes written after this call, not to one track alone. Mode 0 makes them
    // inactive, and write_comment_item puts the setting back to active.
    envelope_settings().active = v->automation_mode != 0 ? 1 : 0;
    if (v->height > 0) ++ps.tracks_with_height;
    if (v->solo == 1) {
        ++ps.soloed_tracks;
        ps.soloed_list += " " + key;
    }
    if (v->solo_safe == 1) {
        ++ps.solo_safe_tracks;
        ps.solo_safe_list += " " + key;
    }
    if (!v->comment.empty()) {
        ++ps.commented_tracks;
        ps.commented_list += " " + key;
    }
}

// Spreads six group masks over REAPER's numbered fields. Four of them fill two neighbouring fields
// with the same bits; m[1] and m[2] take one field each at the end.
void write_group_flags(RppOut& out, const std::array<std::uint32_t, 6>& m) {
    std::uint32_t row[22] = {};
    row[0] = row[1] = m[0];
    row[4] = row[5] = m[3];
    row[6] = row[7] = m[4];
    row[12] = row[13] = m[5];
    row[20] = m[1];
    row[21] = m[2];
    // Tests the masks from the highest field down, which is not their order in m, so the line
    // stops at the last field in use. With only m[3] = 4 it reads "0 0 0 0 4 4". With no mask set,
    // no line is written.
    int last = m[2] ? 21 : m[1] ? 20 : m[5] ? 13 : m[4] ? 7 : m[3] ? 5 : m[0] ? 1 : -1;
    if (last < 0) return;
    out.print("    GROUP_FLAGS");
    for (int k = 0; k <= last; ++k) out.print(" %u", row[k]);
    out.print("\n");
}

// Returns 1 when both sides end up inverted and 0 otherwise. If only one side is inverted,
// REAPER's track switch can't express it, so the side is stored in track_polarity for
// write_track_polarity_slot: 1 for left, 2 for right. Without record these notes are not made, so
// a caller can ask without changing the output.
int track_iphase(const std::string& name, const std::string& other, bool record) {
    ConversionState& s = state();
    ProjectState& ps = s.project;
    const std::string& key = name.empty() ? other : name;
    bool found = false;
    std::string found_name = name;
    int count = count_in(s.trim_invert_mono, name, found);
    if (!found) {
        found_name = other;
        count = count_in(s.trim_invert_mono, other, found);
    }
    if (!found) {
        // A lane row such as "Vox [lane:2]" has no entry of its own, so the count of "Vox" is
        // used. This is tried only after both given names failed, and not when the suffix is the
        // whole name.
        const std::size_t cut = other.find(" [lane:");
        if (cut != std::string::npos && cut > 0) {
            found_name = other.substr(0, cut);
            count = count_in(s.trim_invert_mono, found_name, found);
        }
    }
    auto odd = [](int v) { return v % 2 != 0; };
    if (found) {
        if (record) ps.polarity_used.insert(found_name);
        int w = 0, l = 0, r = 0;
        count_inverting_trims(found_name, key, w, l, r);
        bool f1 = false, f2 = false;
        // A count for the whole track acts on both sides, and the trims counted just above are
        // taken off. With 1 for the track, 1 for the first side and nothing to take off, left is 2
        // and right is 1. Only the right side is inverted, so 2 is stored.
        const int left = count + count_in(s.trim_invert_first, found_name, f1) - w - l;
        const int right = count + count_in(s.trim_invert_second, found_name, f2) - w - r;
        if (left % 2 == right % 2) return odd(left) ? 1 : 0;
        if (record) ps.track_polarity[found_name] = odd(left) ? 1 : 2;
        return 0;
    }
    // No count for the whole track exists under any of the names, so the sides stand alone. The
    // first name wins if either side knows it.
    std::string side_key;
    if (s.trim_invert_first.count(name) || s.trim_invert_second.count(name))
        side_key = name;
    else
        side_key = other;
    if (!s.trim_invert_first.count(side_key) && !s.trim_invert_second.count(side_key)) return 0;
    if (record) ps.polarity_used.insert(side_key);
    int w = 0, l = 0, r = 0;
    count_inverting_trims(side_key, key, w, l, r);
    bool f = false;
    const int left = count_in(s.trim_invert_first, side_key, f) - l;
    const int right = count_in(s.trim_invert_second, side_key, f) - r;
    if (left % 2 == right % 2) return left % 2;
    if (record) ps.track_polarity[side_key] = left % 2 == 0 ? 2 : 1;
    return 0;
}

// Passes its first argument as the preferred name and the second as the fallback. Any nonzero mark
// makes the lookup record its result.
int lookup_track_entry(const std::string& key, const std::string& name, int mark) {
    return track_iphase(key, name, mark != 0) != 0 ? 1 : 0;
}

void write_comment_item(RppOut& out, const std::string& name, const std::string& other, std::uint32_t number) {
    EnvelopeSettings& es = envelope_settings();
    // Set before the early return on purpose of every track: one without a comment also has to end
    // with the envelope settings back at active and unarmed.
    es.active = 1;
    es.armed = 0;
    const TrackView* v = view_of(name, other);
    // Mode 0 puts each comment on its track as an item. Mode 1 leaves that to write_notes, so a
    // comment does not appear twice.
    if (!v || v->comment.empty() || state().comments != 0) return;
    out.print("    <ITEM\n      POSITION 0\n      SNAPOFFS 0\n      LENGTH 2\n      LOOP 0\n      ALLTAKES 0\n      FADEIN 1 0 0 1 0 0 0\n"
              "      FADEOUT 1 0 0 1 0 0 0\n      MUTE 0 0\n      IGUID %s\n      NAME \"Pro Tools comment\"\n      <NOTES\n",
              guid_text(number + 0x7C000000u).c_str());
    for (const std::string& line : split_note_lines(v->comment)) out.print("        |%s\n", line.c_str());
    out.print("      >\n    >\n");
    ++state().project.comment_items;
}

// Collects the comments in the project notes, and only in mode 1. The track name leads the first
// line and later lines are indented: the lines "a" and "b" on Vox become "|Vox: a" and "|    b".
// REAPER needs the leading bar to take a line as text.
void write_notes(RppOut& out) {
    const ConversionState& s = state();
    if (s.comments != 1 || s.track_comments.empty()) return;
    out.print("  <NOTES 0 2\n");
    for (const auto& [track, comment] : s.track_comments) {
        bool first = true;
        for (const std::string& line : split_note_lines(comment)) {
            if (first)
                out.print("    |%s%s%s\n", track.c_str(), ": ", line.c_str());
            else
                out.print("    |%s%s%s\n", "    ", "", line.c_str());
            first = false;
        }
    }
    out.print("  >\n");
}

void write_track_polarity_slot(RppOut& out, const std::string& track) {
    ConversionState& s = state();
    auto it = s.project.track_polarity.find(track);
    if (it == s.project.track_polarity.end() || s.no_stand_ins) return;
    const bool left = it->second == 1;
    const std::string slider = std::string(1, left ? '1' : '2') + slider_tail(63);
    const std::string label =
        slot_label(left ? "Trim polarity, left channel" : "Trim polarity, right channel", "Channel Polarity Control");
    // Reads the first character only if there is one, so an unnamed track uses 0.
    const std::uint32_t first = track.empty() ? 0u : static_cast<unsigned char>(track[0]);
    const std::uint32_t seed = (first << 16) ^ static_cast<std::uint32_t>(track.size()) ^ 0x504F4C00u;
    out.print("      BYPASS 0 0 0\n      <JS IX/StereoPhaseInvert \"%s\"\n        %s\n      >\n      FLOATPOS 0 0 0 0\n      FXID %s\n"
              "      WAK 0 0\n",
              label.c_str(), slider.c_str(), guid_text(seed).c_str());
    ++s.project.track_polarity_slots;
}

// Gives a track without insert slots a chain after all when it needs a polarity switch or a
// surround panner. Chains under any other tag stay unwritten, since both belong to the track's
// main chain.
void write_empty_fx_chain(RppOut& out, const std::string& track, const char* tag) {
    if (std::strcmp(tag, "FXCHAIN") != 0) return;
    ConversionState& s = state();
    // Repeats the conditions of write_track_polarity_slot, so that no chain is opened with nothing
    // to put in it.
    const bool p = s.project.track_polarity.count(track) && !s.no_stand_ins;
    auto surround = s.project.surround_fed_tracks.find(track);
    const bool sur = surround != s.project.surround_fed_tracks.end();
    if (!p && !sur) return;
    out.print("    <%s\n      WNDRECT 0 0 0 0\n      SHOW 0\n      LASTSEL 0\n      DOCKED 0\n", tag);
    if (p) write_track_polarity_slot(out, track);
    if (sur) out.put(surround->second);
    out.print("    >\n");
}

// Sorts the inserts into slots first and writes afterwards, because the opening line may only go
// out when something follows. Returns the number of insert slots. The polarity switch and the
// surround panner are not counted, so 0 can come back although a chain was written.
int write_fx_chain(RppOut& out, const std::string& track, const char* tag, bool mark_last) {
    ConversionState& s = state();
    const std::vector<const InsertRecord*>* inserts = nullptr;
    if (s.inserts_by_track)
        if (auto it = s.inserts_by_track->find(track); it != s.inserts_by_track->end()) inserts = &it->second;
    if (!inserts || inserts->empty()) {
        write_empty_fx_chain(out, track, tag);
        return 0;
    }
    struct Slot {
        const InsertRecord* insert;
        bool trim;
        std::string name;
    };
    std::vector<Slot> slots;
    std::int32_t n = 0;
    for (const InsertRecord* insert : *inserts) {
        // Counts skipped inserts too, so the report keeps the session's slot numbers: if the
        // second of three is left out, the third is still reported as 3.
        ++n;
        const std::string shown = display_name(*insert);
        PluginOutcome rec;
        rec.track = track;
        rec.slot = n;
        rec.name = shown;
        rec.family = "none";
        rec.inactive = insert->inactive;
        rec.block_start = insert->block_start;
        // With setting 2, inserts that were off are left out of the chain but still reported. An
        // insert that is both inactive and bypassed is reported as inactive.
        if (s.project.options && s.project.options->bypassed_fx == 2 && (insert->bypassed || insert->inactive)) {
            rec.code = OutcomeCode::skipped_bypassed;
            rec.text = insert->inactive ? "was inactive in Pro Tools" : "was bypassed in Pro Tools";
            s.plugin_outcomes.push_back(rec);
            continue;
        }
        const bool wide = [&] {
            auto it = s.track_channels.find(track);
            return it != s.track_channels.end() && it->second > 2;
        }();
        if (insert->sig.rfind("DigiTrim", 0) == 0 && s.trim_gains.count(insert) && !s.no_stand_ins && !wide) {
            rec.text = "gain carried as REAPER's Volume Adjustment (JS), in the same slot";
            rec.family = "reaper";
            s.plugin_outcomes.push_back(rec);
            slots.push_back({insert, true, shown});
            continue;
        }
        ++s.project.not_recognized_plugins[shown];
        rec.code = OutcomeCode::not_recognized;
        rec.text = "not recognized; this plug-in has not yet been matched to a REAPER plug-in";
        // Without this option the insert appears in the report alone, and the slots after it move
        // up.
        if (s.aax_slots) {
            rec.text += ". A named, bypassed slot keeps its place in the chain";
            slots.push_back({insert, false, shown});
        }
        s.plugin_outcomes.push_back(rec);
    }
    // Every insert was left out, but the track may still need its polarity switch or panner.
    if (slots.empty()) {
        write_empty_fx_chain(out, track, tag);
        return 0;
    }
    // Finds the last trim and passes over placeholders: for trim, trim, placeholder it is 1. It
    // stays -1 without a trim, so no slot is marked.
    int last_real = -1;
    for (std::size_t k = 0; k < slots.size(); ++k)
        if (slots[k].trim) last_real = static_cast<int>(k);
    out.print("    <%s\n      WNDRECT 0 0 0 0\n      SHOW 0\n      LASTSEL 0\n      DOCKED 0\n", tag);
    const bool chain = std::strcmp(tag, "FXCHAIN") == 0;
    // The switch goes ahead of the inserts, as the polarity it replaces would otherwise act after
    // them.
    if (chain) write_track_polarity_slot(out, track);
    for (std::size_t k = 0; k < slots.size(); ++k) {
        if (slots[k].trim)
            write_trim_slot(out, *slots[k].insert, mark_last && static_cast<int>(k) == last_real);
        else
            write_placeholder_slot(out, *slots[k].insert, track, slots[k].name, false);
    }
    // The panner comes last, since it spreads the finished signal over the speaker channels and
    // the inserts have to work on it before that.
    if (chain)
        if (auto it = s.project.surround_fed_tracks.find(track); it != s.project.surround_fed_tracks.end()) out.put(it->second);
    out.print("    >\n");
    return static_cast<int>(slots.size());
}

}  // namespace zud
