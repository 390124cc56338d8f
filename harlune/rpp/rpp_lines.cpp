/*
 * Turns a track's stored view record, inversion counts, comment and group masks into REAPER
 * project text, or into numbers for the caller. Most lookups take two names and fall back to the
 * second, since a track may be stored under either. The writers append to an RppOut, and several
 * also update counters, lists and sets in the Conversion's ProjectState, so a call can matter
 * beyond its text. write_track_visibility sets the shared envelope active value and
 * write_comment_item puts it back to 1, so envelope code that needs the track's own value has to
 * run between them.
 */
#include "harlune/rpp/rpp_lines.hpp"

#include <cstring>

#include "harlune/stages/counts.hpp"
#include "harlune/rpp/rpp_envelope.hpp"
#include "harlune/stages/conversion.hpp"
#include "harlune/session/views.hpp"

namespace zud {

namespace {

// Null means no record was found, so callers test the pointer before reading it.
const TrackView* view_of(const Conversion& s, const std::string& name, const std::string& other) {
    return track_view(s.track_views, name, other);
}

// A missing key and a stored 0 both return 0; found tells them apart, and track_iphase chooses its
// branch by it.
int count_in(const std::map<std::string, std::uint32_t>& m, const std::string& key, bool& found) {
    auto it = m.find(key);
    found = it != m.end();
    return found ? static_cast<int>(it->second) : 0;
}

}  // namespace

int track_view_mode(const Conversion& s, const std::string& name, const std::string& other, int def) {
    // Indexed by the stored mode, so 3 gives 4 and 5 also gives 4. The range check below keeps the
    // read inside the six entries.
    static const int table[6] = {0, 1, 2, 4, 3, 4};
    const TrackView* v = view_of(s, name, other);
    if (!v || v->automation_mode < 0 || v->automation_mode > 5) return def;
    return table[v->automation_mode];
}

int track_view_state(const Conversion& s, const std::string& name, const std::string& other) {
    const TrackView* v = view_of(s, name, other);
    return v && v->solo == 1 ? 2 : 0;
}

bool track_view_flag(const Conversion& s, const std::string& name, const std::string& other) {
    const TrackView* v = view_of(s, name, other);
    return v && v->solo_safe == 1;
}

int track_view_height(const Conversion& s, const std::string& name, const std::string& other) {
    const TrackView* v = view_of(s, name, other);
    return v && v->height > 0 ? v->height : 0;
}

void write_track_visibility(Conversion& s, RppOut& out, const std::string& name, const std::string& other) {
    const TrackView* v = view_of(s, name, other);
    if (!v) return;
    ProjectState& ps = s.project;
    // Takes the name the record is stored under, so calls that reach it through either argument
    // share one entry in visibility_written.
    const std::string& key = s.track_views.count(name) ? name : other;
    // insert reports false for a key already present, so a repeat call adds no text or counts and
    // leaves the envelope active value alone.
    if (!ps.visibility_written.insert(key).second) return;
    if (v->visible == 0) {
        out.print("    SHOWINMIX 0 0.6667 0.5 0 0.5 0 0 0 0\n");
        ++ps.hidden_tracks;
        ps.hidden_list += " " + key;
    }
    envelope_settings(s).active = v->automation_mode != 0 ? 1 : 0;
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

void write_group_flags(RppOut& out, const std::array<std::uint32_t, 6>& m) {
    std::uint32_t row[22] = {};
    row[0] = row[1] = m[0];
    row[4] = row[5] = m[3];
    row[6] = row[7] = m[4];
    row[12] = row[13] = m[5];
    row[20] = m[1];
    row[21] = m[2];
    // Finds the highest non-zero column, so trailing zeros are not printed. The tests run from the
    // highest column down, not in mask order: masks {1, 8, 0, 0, 16, 32} end at column 20 because
    // of m[1], which gives 21 values.
    int last = m[2] ? 21 : m[1] ? 20 : m[5] ? 13 : m[4] ? 7 : m[3] ? 5 : m[0] ? 1 : -1;
    if (last < 0) return;
    out.print("    GROUP_FLAGS");
    for (int k = 0; k <= last; ++k) out.print(" %u", row[k]);
    out.print("\n");
}

// Counts inversions for each side and looks at the remainder by 2, since two inversions cancel.
// What count_inverting_trims reports is subtracted first. A mono entry decides the branch; without
// one, the first and second maps are used alone. When the sides differ the result is 0, and the
// side is kept in track_polarity only if record is set.
int track_iphase(Conversion& s, const std::string& name, const std::string& other, bool record) {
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
        const std::size_t cut = other.find(" [lane:");
        // A name that starts with the suffix is skipped, as it would leave an empty track name to
        // look up.
        if (cut != std::string::npos && cut > 0) {
            found_name = other.substr(0, cut);
            count = count_in(s.trim_invert_mono, found_name, found);
        }
    }
    // Compares with 0 because -1 % 2 is -1 in C++, so a negative odd difference still counts as
    // odd.
    auto odd = [](int v) { return v % 2 != 0; };
    if (found) {
        if (record) ps.polarity_used.insert(found_name);
        int w = 0, l = 0, r = 0;
        count_inverting_trims(s, found_name, key, w, l, r);
        bool f1 = false, f2 = false;
        const int left = count + count_in(s.trim_invert_first, found_name, f1) - w - l;
        const int right = count + count_in(s.trim_invert_second, found_name, f2) - w - r;
        if (left % 2 == right % 2) return odd(left) ? 1 : 0;
        // With mono 1, first 1 and nothing subtracted, left is 2 and right is 1, so the mark is 2.
        if (record) ps.track_polarity[found_name] = odd(left) ? 1 : 2;
        return 0;
    }
    std::string side_key;
    if (s.trim_invert_first.count(name) || s.trim_invert_second.count(name))
        side_key = name;
    else
        side_key = other;
    // Leaves before polarity_used is touched, so a track with no entry is not recorded as used.
    if (!s.trim_invert_first.count(side_key) && !s.trim_invert_second.count(side_key)) return 0;
    if (record) ps.polarity_used.insert(side_key);
    int w = 0, l = 0, r = 0;
    count_inverting_trims(s, side_key, key, w, l, r);
    bool f = false;
    const int left = count_in(s.trim_invert_first, side_key, f) - l;
    const int right = count_in(s.trim_invert_second, side_key, f) - r;
    if (left % 2 == right % 2) return left % 2;
    if (record) ps.track_polarity[side_key] = left % 2 == 0 ? 2 : 1;
    return 0;
}

int lookup_track_entry(Conversion& s, const std::string& key, const std::string& name, int mark) {
    return track_iphase(s, key, name, mark != 0) != 0 ? 1 : 0;
}

void write_comment_item(Conversion& s, RppOut& out, const std::string& name, const std::string& other, std::uint32_t number) {
    // Runs before the early return, so the reset happens even when no item is written.
    EnvelopeSettings& es = envelope_settings(s);
    es.active = 1;
    es.armed = 0;
    const TrackView* v = view_of(s, name, other);
    if (!v || v->comment.empty() || s.options.comments != 0) return;
    out.print("    <ITEM\n      POSITION 0\n      SNAPOFFS 0\n      LENGTH 2\n      LOOP 0\n      ALLTAKES 0\n      FADEIN 1 0 0 1 0 0 0\n"
              "      FADEOUT 1 0 0 1 0 0 0\n      MUTE 0 0\n      IGUID %s\n      NAME \"Pro Tools comment\"\n      <NOTES\n",
              guid_text(number + 0x7C000000u).c_str());
    for (const std::string& line : split_note_lines(v->comment)) out.print("        |%s\n", line.c_str());
    out.print("      >\n    >\n");
    ++s.project.comment_items;
}

void write_notes(const Conversion& s, RppOut& out) {
    if (s.options.comments != 1 || s.track_comments.empty()) return;
    out.print("  <NOTES 0 2\n");
    for (const auto& [track, comment] : s.track_comments) {
        // The track name goes on the first line only; later lines of the same comment are indented
        // by four spaces instead.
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

}  // namespace zud
