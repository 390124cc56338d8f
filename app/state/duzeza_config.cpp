/*
 * Keeps the application's settings in a sorted string map and converts them to and from text with
 * one key and value per line. Values are held as text; words such as on or no become a bool only
 * when asked for. stickiness_of() classifies a key from two fixed tables, and both parse() and
 * serialize() consult it so that class-2 keys neither enter from text nor leave in it. A separate
 * table, LANE_ROWS, ties each setting to the source and destination it applies to.
 */
#include "app/state/duzeza_config.hpp"

#include <algorithm>
#include <cctype>

namespace duzeza {

namespace {

std::string lower(std::string s) {
    // The cast matters because std::tolower is undefined for negative values, which bytes above
    // 0x7f become where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The switch words, or nothing.
std::optional<bool> switch_word(const std::string& raw) {
    // Works on a trimmed, lowered copy, so " On " counts as on while the stored text stays as it
    // is. Any other text gives nullopt, which lets callers tell an unknown word from a clear off.
    std::string v = lower(trim_spaces(raw));
    if (v == "1" || v == "true" || v == "yes" || v == "on") return true;
    if (v == "0" || v == "false" || v == "no" || v == "off") return false;
    return std::nullopt;
}

// Entries must be in lower case, since stickiness_of() lowers the key before comparing. The same
// holds for CLASS_B.
const char* const NEVER_STORED[] = {"media.move", "output.overwrite"};

// Matching is on the whole key, so a suffixed variant of a setting stays class 0 until its full
// name is listed here.
const char* const CLASS_B[] = {
    "content.no_click",
    "content.skip_hidden",
    "content.skip_inactive",
    "content.drop_alt_takes",
    "content.no_stretch",
    "midi.keep_inaudible",
    "midi.truncate_to_clip",
    "fx.skip_bypassed",
    "fx.no_placeholders",
    "tracks.keep_frozen",
    "fades.plain",
    "master.plain",
    "tempo.override",
    "content.drop_alt_takes.reaper",
    "content.no_stretch.reaper",
    "content.skip_hidden.reaper",
    "content.no_video_audio.reaper",
    "tracks.keep_frozen.reaper.protools",
    "fades.plain.reaper.protools",
    "master.plain.reaper.protools",
    "fx.no_placeholders.protools",
};

}  // namespace

bool has_line_break(const std::string& s) { return s.find_first_of("\n\r") != std::string::npos; }

std::string trim_spaces(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

bool Config::set(const std::string& key, const std::string& value) {
    if (has_line_break(key) || has_line_break(value)) return false;
    values_[key] = value;
    return true;
}

std::string Config::get(const std::string& key, const std::string& fallback) const {
    auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
}

bool Config::get_bool(const std::string& key, bool fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    return switch_word(it->second).value_or(fallback);
}

// Writes words that switch_word() knows, so get_bool() reads the same state back. The result of
// set() is dropped; only a line break in the key could make it fail.
void Config::set_bool(const std::string& key, bool on) { set(key, on ? "true" : "false"); }

bool Config::has(const std::string& key) const { return values_.count(key) != 0; }

void Config::erase(const std::string& key) { values_.erase(key); }

std::vector<std::string> Config::active_flagged() const {
    std::vector<std::string> out;
    for (const auto& [key, value] : values_) {
        // Tests for exactly 1, so class-2 keys are passed over along with class 0.
        if (stickiness_of(key) != 1) continue;
        std::optional<bool> on = switch_word(value);
        if (on.value_or(false)) {
            out.push_back(key);
        } else if (key == "tempo.override") {
            std::string v = lower(trim_spaces(value));
            if (!v.empty() && v != "0" && v != "0.0") out.push_back(key);
        }
    }
    return out;
}

std::string Config::serialize() const {
    std::string out =
        "# quorvel configuration. Written by the app; safe to edit by hand.\n"
        "# Destructive options are never stored here -- see OPTIONS.md 6.\n";
    for (const auto& [key, value] : values_) {
        // set() accepts class-2 keys, which can then be read during the run, so they have to be
        // filtered out here.
        if (stickiness_of(key) == 2) continue;
        out += key;
        out += " = ";
        out += value;
        out += '\n';
    }
    return out;
}

Config Config::parse(const std::string& text) {
    Config c;
    std::size_t start = 0;
    // Each pass takes the text up to the next line feed, or to the end when there is none, so a
    // last line without one is still read. Empty text makes a single pass and gives an empty map.
    for (;;) {
        std::size_t nl = text.find('\n', start);
        // Trimming also removes the carriage return that CRLF text leaves at the end of a line,
        // and lets indented comment lines be recognised below.
        std::string line = trim_spaces(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (!line.empty() && line[0] != '#' && line[0] != ';') {
            // The first equals sign splits the line, so "a = b = c" gives key "a" and value "b =
            // c". A line without one is dropped silently.
            std::size_t eq = line.find('=');
            if (eq != std::string::npos) {
                std::string key = trim_spaces(line.substr(0, eq));
                std::string value = trim_spaces(line.substr(eq + 1));
                // A later line for the same key replaces an earlier one. The map keeps the key's
                // case but stickiness_of() ignores it, so "Media.Move" is refused as well.
                if (!key.empty() && stickiness_of(key) != 2) c.values_[key] = value;
            }
        }
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return c;
}

// The never-stored table is searched first, so a key listed in both tables would be class 2. Case
// is ignored but surrounding spaces are not, so keys must come in trimmed.
int stickiness_of(const std::string& key) {
    std::string k = lower(key);
    for (const char* n : NEVER_STORED)
        if (k == n) return 2;
    for (const char* n : CLASS_B)
        if (k == n) return 1;
    return 0;
}

std::string app_data_dir(const std::string& base, bool on_windows, bool on_macos, const std::string& name) {
    // Only joins text and creates nothing. The Windows flag wins if both flags are set.
    std::string b = base.empty() ? "." : base;
    if (on_windows) return b + "/" + name;
    if (on_macos) return b + "/Library/Application Support/" + name;
    return b + "/.config/" + name;
}

// lane_keys() returns keys in this row order. Lane 1 rows need a source, lane 3 rows a destination
// and lane 2 rows both. Columns a lane does not use are empty strings, not null, because these
// fields get compared with std::string.
const std::vector<LaneRow> LANE_ROWS = {
    {"output.reveal_folder", 0, "", ""},
    {"notify.on_finish", 0, "", ""},
    {"media.share_audio", 0, "", ""},
    {"output.suffix", 0, "", ""},
    {"record.keep", 0, "", ""},
    {"content.no_click", 1, "protools", ""},
    {"content.skip_hidden", 1, "protools", ""},
    {"content.skip_inactive", 1, "protools", ""},
    {"content.drop_alt_takes", 1, "protools", ""},
    {"content.no_stretch", 1, "protools", ""},
    {"midi.keep_inaudible", 1, "protools", ""},
    {"midi.truncate_to_clip", 1, "protools", ""},
    {"fx.bypassed", 1, "protools", ""},
    {"clips.pt_theme", 1, "protools", ""},
    {"fx.no_stand_ins", 2, "protools", "reaper"},
    {"tracks.keep_frozen", 2, "protools", "reaper"},
    {"fades.plain", 2, "protools", "reaper"},
    {"timeline.tempo_ramps", 2, "protools", "reaper"},
    {"master.plain", 2, "protools", "reaper"},
    {"comments.mode", 2, "protools", "reaper"},
    {"color.no_track", 2, "protools", "reaper"},
    {"color.no_clip", 2, "protools", "reaper"},
    {"fx.prefer_clap", 3, "", "reaper"},
    {"fx.no_placeholders", 3, "", "reaper"},
    {"content.drop_alt_takes.reaper", 1, "reaper", ""},
    {"content.no_stretch.reaper", 1, "reaper", ""},
    {"content.skip_hidden.reaper", 1, "reaper", ""},
    {"content.no_video_audio.reaper", 1, "reaper", ""},
    {"fx.bypassed.reaper", 1, "reaper", ""},
    {"fx.no_stand_ins.reaper.protools", 2, "reaper", "protools"},
    {"tracks.keep_frozen.reaper.protools", 2, "reaper", "protools"},
    {"fades.plain.reaper.protools", 2, "reaper", "protools"},
    {"master.plain.reaper.protools", 2, "reaper", "protools"},
    {"color.track_scheme.reaper.protools", 2, "reaper", "protools"},
    {"color.clip_scheme.reaper.protools", 2, "reaper", "protools"},
    {"fx.no_placeholders.protools", 3, "", "protools"},
};

// Returns a copy of the row, whose pointers refer to string literals and stay valid. The match is
// exact, case included, unlike in stickiness_of().
std::optional<LaneRow> setting_lane(const std::string& key) {
    for (const LaneRow& r : LANE_ROWS)
        if (key == r.key) return r;
    return std::nullopt;
}

std::vector<std::string> lane_keys(int lane, const std::string& from, const std::string& to) {
    std::vector<std::string> out;
    for (const LaneRow& r : LANE_ROWS) {
        if (r.lane != lane) continue;
        bool take = false;
        // For lane 2, protools to reaper starts with fx.no_stand_ins and reaper to protools with
        // fx.no_stand_ins.reaper.protools, so the two directions never share a row.
        switch (lane) {
        case 0: take = true; break;
        case 1: take = from == r.source; break;
        case 2: take = from == r.source && to == r.destination; break;
        case 3: take = to == r.destination; break;
        default: break;
        }
        if (take) out.push_back(r.key);
    }
    return out;
}

}  // namespace duzeza
