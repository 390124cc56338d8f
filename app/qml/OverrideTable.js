.pragma library

// The settings a session or bucket can pin, in screen order within each kind. `invert`: the
// label reads the other way from the key (On stores "0"); `menu`: the names open as a list.
const BYPASSED = ["Kept, bypassed", "Offline", "Left out"]
const TRACK_SCHEMES = ["REAPER default", "None", "Tracks and MIDI Channels", "Tracks and MIDI Devices", "Groups", "Track Type"]
const CLIP_SCHEMES = ["REAPER default", "None", "Tracks and MIDI Channels", "Tracks and MIDI Devices", "Groups", "Track Color",
                      "Marker Locations", "Clip List Color"]

const toggles = [
    { key: "content.no_click", label: "Leave out Click tracks" },
    { key: "content.skip_hidden", label: "Leave out hidden tracks" },
    { key: "content.skip_inactive", label: "Leave out inactive tracks" },
    { key: "tracks.keep_frozen", label: "Keep frozen tracks frozen" },
    { key: "fades.plain", label: "Use REAPER fades only" },
    { key: "content.drop_alt_takes", label: "Drop alternate playlists" },
    { key: "content.no_stretch", label: "Ignore Elastic Audio" },
    { key: "timeline.tempo_ramps", label: "Keep tempo ramps as gradual tempo changes" },
    { key: "midi.keep_inaudible", label: "Play MIDI notes Pro Tools silences" },
    { key: "midi.truncate_to_clip", label: "Cut MIDI notes at clip edge" },
    { key: "master.plain", label: "Keep the master fader on REAPER's master" },
    { key: "fx.no_stand_ins", label: "Replace Avid plug-ins with REAPER's", invert: true },
    { key: "fx.prefer_clap", label: "Prefer CLAP builds" },
    { key: "fx.no_placeholders", label: "Leave out plug-ins that REAPER lacks" },
    { key: "color.no_track", label: "Leave out track colors" },
    { key: "color.no_clip", label: "Leave out clip colors" },
    { key: "content.drop_alt_takes.reaper", label: "Drop alternate takes" },
    { key: "content.no_stretch.reaper", label: "Ignore play rate and stretch markers" },
    { key: "content.no_video_audio.reaper", label: "Leave out the video's audio" },
    { key: "content.skip_hidden.reaper", label: "Leave out hidden tracks" },
    { key: "fx.no_stand_ins.reaper.protools", label: "Replace REAPER's stock plug-ins with Avid's", invert: true },
    { key: "tracks.keep_frozen.reaper.protools", label: "Keep frozen tracks as rendered" },
    { key: "fades.plain.reaper.protools", label: "Use Pro Tools fades only" },
    { key: "master.plain.reaper.protools", label: "Write the master fader as a Pro Tools Master Fader" },
    { key: "fx.no_placeholders.protools", label: "Leave out plug-ins that do not transfer" }
]
const modes = [
    { key: "comments.mode", label: "Track comments location", names: ["Project notes", "Item", "Nowhere"] },
    { key: "fx.bypassed", label: "Bypassed plug-ins are", names: BYPASSED },
    { key: "fx.bypassed.reaper", label: "Bypassed plug-ins are", names: ["Kept, bypassed", "Inactive", "Left out"] },
    { key: "color.track_scheme.reaper.protools", label: "Track colors", names: TRACK_SCHEMES, menu: true },
    { key: "color.clip_scheme.reaper.protools", label: "Clip colors", names: CLIP_SCHEMES, menu: true }
]
const defs = toggles.concat(modes)

// The keys the lanes list for converting from `from` to each of `dests`: reading the source,
// the pair, and writing the destination.
function keysFor(backend, from, dests) {
    let keys = backend.settings.laneKeys(1, from, "")
    for (const d of dests) keys = keys.concat(backend.settings.laneKeys(2, from, d), backend.settings.laneKeys(3, "", d))
    return keys
}
function pick(list, keys) { return keys === null ? list : list.filter(function (e) { return keys.indexOf(e.key) >= 0 }) }

// The followed value in words, as a Follow pill names it.
function followWords(entry, value) {
    if (entry.names) {
        const i = /^\d+$/.test(value) ? parseInt(value) : 0
        return entry.names[i < entry.names.length ? i : 0]
    }
    const on = value === "1"
    return (entry.invert ? !on : on) ? "On" : "Off"
}

// The title of the session window for `count` highlighted sessions.
function rowTitle(count, nouns, num) { return count > 1 ? "Settings for " + num(count) + " " + nouns : "Settings for" }
function bucketTitle(dawLabel, nouns, sessions, num) {
    return "Settings for " + dawLabel + " " + nouns + (sessions > 0 ? " (" + num(sessions) + ")" : "")
}
function rowSummary(changed, bk, noun) {
    if (changed === 0)
        return (bk ? "Settings not set here follow the bucket, which follows the settings strip. "
                   : "Every setting follows the settings strip. ") + "Choose On or Off to override a setting for this " + noun + "."
    const rest = "; the rest follow the " + (bk ? "bucket" : "strip") + "."
    return changed === 1 ? "1 setting is overridden for this " + noun + rest
                         : changed + " settings are overridden for this " + noun + rest
}
function bucketSummary(changed, noun, nouns) {
    const first = changed === 0 ? "Every setting follows the settings strip. Choose On or Off to set one for all of these " + nouns + "."
                : changed === 1 ? "1 setting is set for this bucket; the rest follow the strip."
                : changed + " settings are set for this bucket; the rest follow the strip."
    return first + " They stay until the bucket is gone or put back to the defaults. A " + noun + "'s own settings overrule them."
}
