/*
 * Answers questions about settings from fixed tables that are joined by key text. findSettingDef
 * supplies the kind by which normalizeSettingValue decides whether a value may be rewritten, while
 * the title and value functions turn a stored key and value into display words. Lookups compare
 * keys exactly, case included, and a miss falls back to null, the value as given or the key
 * itself. The tables are constant and separate, so a new key has to be added by hand to each one
 * that needs it.
 */
#include "app/state/duzeza_settings.hpp"

#include <cctype>
#include <cstdlib>

namespace duzeza {

namespace {
constexpr SettingKind S = SettingKind::Switch;
constexpr SettingKind M = SettingKind::Mode;
constexpr SettingKind T = SettingKind::Text;
}  // namespace

// The last column is the number of choices: 0 makes choices() return 3, which fits the modes that
// settingValueText words in three cases. The two colour schemes give 6 and 8, the lengths of the
// name lists in trackSchemeName and clipSchemeName, so these numbers and lists have to change
// together.
const std::vector<SettingDef> SETTING_DEFS = {
    {"output.reveal_folder", S, "1", 0},
    {"notify.on_finish", S, "1", 0},
    {"media.share_audio", S, "1", 0},
    {"output.suffix", T, "", 0},
    {"record.keep", S, "0", 0},
    {"content.no_click", S, "0", 0},
    {"content.skip_hidden", S, "0", 0},
    {"content.skip_inactive", S, "0", 0},
    {"content.drop_alt_takes", S, "0", 0},
    {"content.no_stretch", S, "0", 0},
    {"midi.keep_inaudible", S, "0", 0},
    {"midi.truncate_to_clip", S, "0", 0},
    {"fx.bypassed", M, "0", 0},
    {"fx.no_stand_ins", S, "0", 0},
    {"tracks.keep_frozen", S, "0", 0},
    {"fades.plain", S, "0", 0},
    {"timeline.tempo_ramps", S, "0", 0},
    {"master.plain", S, "0", 0},
    {"comments.mode", M, "0", 0},
    {"color.no_track", S, "0", 0},
    {"color.no_clip", S, "0", 0},
    {"fx.prefer_clap", S, "0", 0},
    {"fx.no_placeholders", S, "0", 0},
    {"content.drop_alt_takes.reaper", S, "0", 0},
    {"content.no_stretch.reaper", S, "0", 0},
    {"content.skip_hidden.reaper", S, "0", 0},
    {"content.no_video_audio.reaper", S, "0", 0},
    {"fx.bypassed.reaper", M, "0", 0},
    {"fx.no_stand_ins.reaper.protools", S, "0", 0},
    {"tracks.keep_frozen.reaper.protools", S, "0", 0},
    {"fades.plain.reaper.protools", S, "0", 0},
    {"master.plain.reaper.protools", S, "0", 0},
    {"color.track_scheme.reaper.protools", M, "0", 6},
    {"color.clip_scheme.reaper.protools", M, "0", 8},
    {"fx.no_placeholders.protools", S, "0", 0},
};

// Gives null for an unknown key, so the result must be tested before use. A found pointer refers
// into the constant table and is not the caller's to free.
const SettingDef* findSettingDef(const std::string& key) {
    for (const SettingDef& d : SETTING_DEFS)
        if (key == d.key) return &d;
    return nullptr;
}

// Every key here also has a row in SETTING_DEFS, but the order differs, so an index into one table
// means nothing in the other.
const std::vector<std::string> PRESET_KEYS = {
    "content.no_click",
    "content.drop_alt_takes",
    "content.skip_hidden",
    "content.skip_inactive",
    "tracks.keep_frozen",
    "fades.plain",
    "master.plain",
    "content.no_stretch",
    "midi.keep_inaudible",
    "midi.truncate_to_clip",
    "fx.no_placeholders",
    "fx.prefer_clap",
    "comments.mode",
    "fx.bypassed",
    "timeline.tempo_ramps",
    "fx.no_stand_ins",
    "color.no_track",
    "color.no_clip",
    "content.drop_alt_takes.reaper",
    "content.no_stretch.reaper",
    "content.no_video_audio.reaper",
    "fx.bypassed.reaper",
    "content.skip_hidden.reaper",
    "fx.no_stand_ins.reaper.protools",
    "tracks.keep_frozen.reaper.protools",
    "fades.plain.reaper.protools",
    "master.plain.reaper.protools",
    "color.track_scheme.reaper.protools",
    "color.clip_scheme.reaper.protools",
    "fx.no_placeholders.protools",
};

bool presetSkipsKey(const std::string& key) {
    return key == "media.share_audio" || key == "output.reveal_folder" || key == "notify.on_finish" ||
           key == "output.suffix";
}

// None of these keys has a row in SETTING_DEFS, so findSettingDef gives null for them.
bool presetKeyRetired(const std::string& key) {
    return key == "content.no_fades" || key == "routing.no_sidechain" || key == "fx.keep_plugin_midi" ||
           key == "fx.prefer_vst2" || key == "clips.recover_deleted";
}

std::string normalizeSettingValue(const std::string& key, const std::string& value) {
    const SettingDef* d = findSettingDef(key);
    // Modes, texts and unknown keys leave here, so a name suffix of "Yes" stays "Yes" instead of
    // turning into "1".
    if (!d || d->kind != SettingKind::Switch) return value;
    std::string v = value;
    for (char& c : v)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (v == "on" || v == "yes" || v == "true") return "1";
    if (v == "no" || v == "off" || v == "false") return "0";
    // The original is returned, not the lowered copy: "Maybe" keeps its capital, and "1" or "0"
    // come through as they are.
    return value;
}

// Keys are kept and no defaults are filled in, so the result has exactly the entries of the input.
SettingMap normalizedSettings(const SettingMap& values) {
    SettingMap out;
    for (const auto& [k, v] : values) out[k] = normalizeSettingValue(k, v);
    return out;
}

namespace {

struct Title {
    const char* key;
    const char* title;
};

// Titles are not unique: "Leave out hidden tracks" and "Bypassed plug-ins" each serve two keys, so
// a title cannot be turned back into a key.
const Title TITLES[] = {
    {"content.no_click", "Leave out Click tracks"},
    {"content.skip_hidden", "Leave out hidden tracks"},
    {"content.skip_inactive", "Leave out inactive tracks"},
    {"tracks.keep_frozen", "Keep frozen tracks frozen"},
    {"fades.plain", "Use REAPER fades only"},
    {"master.plain", "Keep the master fader on REAPER's master"},
    {"content.drop_alt_takes", "Drop alternate playlists"},
    {"content.no_stretch", "Ignore Elastic Audio"},
    {"fx.prefer_clap", "Prefer CLAP builds"},
    {"timeline.tempo_ramps", "Keep tempo ramps as gradual tempo changes"},
    {"fx.no_stand_ins", "Replace Avid plug-ins with REAPER's"},
    {"fx.no_placeholders", "Leave out plug-ins REAPER doesn't have"},
    {"midi.keep_inaudible", "Play MIDI notes Pro Tools silences"},
    {"midi.truncate_to_clip", "Cut MIDI notes at clip edge"},
    {"comments.mode", "Track comments"},
    {"fx.bypassed", "Bypassed plug-ins"},
    {"output.suffix", "Name suffix"},
    {"media.share_audio", "Share one copy of media"},
    {"output.reveal_folder", "Open folder when finished"},
    {"notify.on_finish", "Notify when finished"},
    {"color.no_track", "Leave out track colors"},
    {"color.no_clip", "Leave out clip colors"},
    {"clips.pt_theme", "Pro Tools theme"},
    {"content.drop_alt_takes.reaper", "Drop alternate takes"},
    {"content.no_stretch.reaper", "Ignore play rate and stretch markers"},
    {"content.no_video_audio.reaper", "Leave out the video's audio"},
    {"content.skip_hidden.reaper", "Leave out hidden tracks"},
    {"fx.bypassed.reaper", "Bypassed plug-ins"},
    {"fx.no_stand_ins.reaper.protools", "Replace REAPER's stock plug-ins with Avid's"},
    {"tracks.keep_frozen.reaper.protools", "Keep frozen tracks as rendered"},
    {"fades.plain.reaper.protools", "Use Pro Tools fades only"},
    {"master.plain.reaper.protools", "Write the master fader as a Pro Tools Master Fader"},
    {"color.track_scheme.reaper.protools", "Track colors"},
    {"color.clip_scheme.reaper.protools", "Clip colors"},
    {"fx.no_placeholders.protools", "Leave out plug-ins that do not transfer"},
};

}  // namespace

std::string settingTitle(const std::string& key) {
    for (const Title& t : TITLES)
        if (key == t.key) return t.title;
    return key;
}

// The position in the list is the stored value, so reordering the names would change what saved
// settings say. A value of 6 or -1 falls back to "REAPER default".
std::string trackSchemeName(int n) {
    static const char* const names[] = {"REAPER default",           "None",   "Tracks and MIDI Channels",
                                        "Tracks and MIDI Devices", "Groups", "Track Type"};
    return (n >= 0 && n < 6) ? names[n] : names[0];
}

// Positions 0 to 4 match the track list, but 5 is "Track Color" here and "Track Type" there, so
// the two lists cannot be merged.
std::string clipSchemeName(int n) {
    static const char* const names[] = {"REAPER default", "None",        "Tracks and MIDI Channels",
                                        "Tracks and MIDI Devices", "Groups", "Track Color",
                                        "Marker Locations", "Clip List Color"};
    return (n >= 0 && n < 8) ? names[n] : names[0];
}

int leading_int(const std::string& s) {
    // strtol rather than atoi, so an out-of-range number saturates instead of being undefined.
    long v = std::strtol(s.c_str(), nullptr, 10);
    // Where long has 64 bits, the result can still be too large for int: "3000000000" comes back
    // as 2147483647. With a 32-bit long, strtol has already clamped it.
    if (v > 2147483647L) return 2147483647;
    if (v < -2147483647L - 1) return -2147483647 - 1;
    return static_cast<int>(v);
}

// Keys with wording of their own return early; whatever is left is read as a switch, unknown keys
// included.
std::string settingValueText(const std::string& key, const std::string& value) {
    if (key == "output.suffix") return (value.empty() || value == "<none>") ? "none" : value;
    // An unlisted value gets the wording of "0", so "7" reads "Project notes".
    if (key == "comments.mode") return value == "1" ? "Item" : value == "2" ? "Nowhere" : "Project notes";
    if (key == "fx.bypassed") return value == "1" ? "Offline" : value == "2" ? "Left out" : "Kept, bypassed";
    if (key == "fx.bypassed.reaper") return value == "1" ? "Inactive" : value == "2" ? "Left out" : "Kept, bypassed";
    if (key == "color.track_scheme.reaper.protools") return trackSchemeName(leading_int(value));
    if (key == "color.clip_scheme.reaper.protools") return clipSchemeName(leading_int(value));
    // These two exact spellings count as on, so "yes" has to pass through normalizeSettingValue
    // first to read "on".
    bool on = value == "1" || value == "true";
    // Both stand-in switches are titled by what they replace, so "on" (no stand-ins) reads "off".
    if (key == "fx.no_stand_ins.reaper.protools" || key == "fx.no_stand_ins") on = !on;
    return on ? "on" : "off";
}

}  // namespace duzeza
