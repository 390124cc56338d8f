/*
 * Turns the settings into argument lists for two converter programs and picks the program for a
 * conversion direction. `plan_conversion` is the entry point: it lays a row's overrides over a
 * copy of the configuration and has `converter_args` or `sorvant_toggle_args` translate the result
 * into flags. The two drop functions trim a finished list against a converter's help text;
 * `plan_conversion` does not call them, so that step belongs to its caller. The functions keep no
 * state between calls, and each argument stays a separate string without shell quoting.
 */
#include "app/runner/runner_commands.hpp"

#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_paths.hpp"

namespace duzeza {

// `in_table` reads up to the null pointer, so new flags go before it. A flag left out of the
// table, such as "--no-click", is sent whether or not the help text lists it.
const char* const GATED_FLAGS[] = {
    "--keep-inaudible-midi", "--truncate-midi-to-clip", "--no-track-colors", "--no-clip-colors",
    "--no-stand-ins",        "--skip-missing-fx",       "--skip-hidden-tracks", "--skip-inactive-tracks",
    "--plain-fades",         "--plain-master",          nullptr,
};

// Two of these, "--track-colors" and "--clip-colors", take a word after them, which
// `drop_unlisted_sorvant_flags` has to remove as well. Another flag with a value would need the
// same treatment there.
const char* const SORVANT_GATED_FLAGS[] = {
    "--drop-alt-takes", "--no-stretch",   "--offline-bypassed-fx", "--skip-bypassed-fx", "--no-video-audio",
    "--no-stand-ins",   "--keep-frozen",  "--plain-fades",         "--plain-master",      "--track-colors",
    "--clip-colors",    "--no-placeholders", "--skip-hidden-tracks", nullptr,
};

// The position of a word is the number kept in the settings: "4" selects "groups". Reordering the
// words would change what saved settings mean, so new ones belong at the end.
const char* const SORVANT_TRACK_SCHEMES[] = {"", "none", "midi-channels", "midi-devices", "groups", "track-type"};
const char* const SORVANT_CLIP_SCHEMES[] = {"",       "none",        "midi-channels",    "midi-devices",
                                            "groups", "track-color", "marker-locations", "clip-list"};

// Both counts include the empty first word and must follow the lengths of the tables above.
int sorvant_scheme_count(bool clips) { return clips ? 8 : 6; }

namespace {

bool in_table(const char* const* table, const std::string& arg) {
    for (const char* const* p = table; *p; ++p)
        if (arg == *p) return true;
    return false;
}

// A scheme value selects an index only as one to three digits within the table.
int scheme_index(const std::string& value, int last) {
    // The three-digit limit keeps the number at 999 or less, so the sum below can't overflow.
    if (value.empty() || value.size() > 3) return 0;
    int n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    // A bad value falls back to 0, which sends no colour flag. With a last index of 5, "4" gives
    // 4, while "6", "-1" and "4x" give 0.
    return n <= last ? n : 0;
}

}  // namespace

bool help_lists_flag(const std::string& help, const std::string& flag) {
    // The two spaces tie the match to the start of an option line, so a flag mentioned in the
    // middle of a description doesn't count.
    const std::string needle = "  " + flag;
    std::size_t start = 0;
    while (start <= help.size()) {
        std::size_t end = help.find('\n', start);
        if (end == std::string::npos) end = help.size();
        // The length test keeps the comparison inside this line, so a match can't run over the
        // line end.
        if (end - start >= needle.size() && help.compare(start, needle.size(), needle) == 0) {
            std::size_t after = start + needle.size();
            if (after == end) return true;
            // The next character must end the word; otherwise "--plain" would be found in a line
            // that lists "--plain-fades".
            char c = help[after];
            if (c == ' ' || c == '\t' || c == '\r') return true;
        }
        // A last line without a line end stops the loop here.
        if (end == help.size()) break;
        start = end + 1;
    }
    return false;
}

Config apply_overrides(const Config& config, const Overrides& overrides) {
    Config out = config;
    for (const auto& [key, value] : overrides) out.set(key, value);
    return out;
}

Args converter_args(const Config& config, const std::string& session, const std::string& out,
                    const std::string& audio_dir) {
    // The fixed part comes first, with the session as the leading argument; the optional flags
    // follow it.
    Args a{session, "-o", out, "--no-pause", "--report"};
    if (!audio_dir.empty()) {
        a.push_back("--audio-dir");
        a.push_back(audio_dir);
    }
    auto on = [&](const char* key) { return config.get_bool(key, false); };
    if (on("content.no_click")) a.push_back("--no-click");
    if (on("content.drop_alt_takes")) a.push_back("--drop-alt-takes");
    if (on("content.skip_hidden")) a.push_back("--skip-hidden-tracks");
    if (on("content.skip_inactive")) a.push_back("--skip-inactive-tracks");
    if (on("content.no_stretch")) a.push_back("--no-stretch");
    if (on("tracks.keep_frozen")) a.push_back("--keep-frozen");
    if (on("fades.plain")) a.push_back("--plain-fades");
    if (on("master.plain")) a.push_back("--plain-master");
    // One setting sends two flags. Of these, `GATED_FLAGS` holds "--skip-missing-fx" alone, so
    // "--no-aax-slots" stays even when the help text doesn't list it.
    if (on("fx.no_placeholders")) {
        a.push_back("--no-aax-slots");
        a.push_back("--skip-missing-fx");
    }
    if (on("fx.prefer_clap")) a.push_back("--prefer-clap");
    if (on("timeline.tempo_ramps")) a.push_back("--tempo-ramps");
    a.push_back("--predict");
    if (on("midi.keep_inaudible")) a.push_back("--keep-inaudible-midi");
    if (on("midi.truncate_to_clip")) a.push_back("--truncate-midi-to-clip");
    if (on("color.no_track")) a.push_back("--no-track-colors");
    if (on("color.no_clip")) a.push_back("--no-clip-colors");
    if (on("fx.no_stand_ins")) a.push_back("--no-stand-ins");

    // This flag is sent on every call, and a value other than "1" or "2" means "project".
    const std::string comments = config.get("comments.mode", "0");
    a.push_back("--comments");
    a.push_back(comments == "1" ? "item" : comments == "2" ? "none" : "project");
    const std::string bypassed = config.get("fx.bypassed", "0");
    if (bypassed == "1") a.push_back("--offline-bypassed-fx");
    if (bypassed == "2") a.push_back("--skip-bypassed-fx");
    // The theme, in contrast, is sent just for "1" and "2"; other values leave the choice to the
    // converter.
    const std::string theme = config.get("clips.pt_theme", "0");
    if (theme == "1" || theme == "2") {
        a.push_back("--pt-theme");
        a.push_back(theme == "1" ? "classic" : "dark");
    }
    return a;
}

Args converter_args(const Config& config, const std::string& session, const std::string& out,
                    const std::string& audio_dir, const Overrides& overrides) {
    return converter_args(apply_overrides(config, overrides), session, out, audio_dir);
}

// The keys differ from those `converter_args` reads, as "content.no_stretch.reaper" does from
// "content.no_stretch", so the two directions keep separate values.
Args sorvant_toggle_args(const Config& config) {
    Args a;
    auto on = [&](const char* key) { return config.get_bool(key, false); };
    if (on("content.drop_alt_takes.reaper")) a.push_back("--drop-alt-takes");
    if (on("content.no_stretch.reaper")) a.push_back("--no-stretch");
    const std::string bypassed = config.get("fx.bypassed.reaper", "0");
    if (bypassed == "1") a.push_back("--offline-bypassed-fx");
    if (bypassed == "2") a.push_back("--skip-bypassed-fx");
    if (on("content.no_video_audio.reaper")) a.push_back("--no-video-audio");
    if (on("content.skip_hidden.reaper")) a.push_back("--skip-hidden-tracks");
    if (on("fx.no_stand_ins.reaper.protools")) a.push_back("--no-stand-ins");
    if (on("tracks.keep_frozen.reaper.protools")) a.push_back("--keep-frozen");
    if (on("fades.plain.reaper.protools")) a.push_back("--plain-fades");
    if (on("master.plain.reaper.protools")) a.push_back("--plain-master");
    // The limits 5 and 7 are the last indexes of the tables of six and eight words. They must grow
    // with the tables, or a new word would read as 0 and send nothing.
    int track = scheme_index(config.get("color.track_scheme.reaper.protools", "0"), 5);
    if (track > 0) {
        a.push_back("--track-colors");
        a.push_back(SORVANT_TRACK_SCHEMES[track]);
    }
    int clip = scheme_index(config.get("color.clip_scheme.reaper.protools", "0"), 7);
    if (clip > 0) {
        a.push_back("--clip-colors");
        a.push_back(SORVANT_CLIP_SCHEMES[clip]);
    }
    if (on("fx.no_placeholders.protools")) a.push_back("--no-placeholders");
    return a;
}

// Arguments outside the table, such as paths, pass through untouched. An empty help text removes
// every gated flag.
void drop_unlisted_flags(Args& args, const std::string& help) {
    Args kept;
    kept.reserve(args.size());
    for (const std::string& a : args)
        if (!in_table(GATED_FLAGS, a) || help_lists_flag(help, a)) kept.push_back(a);
    args.swap(kept);
}

void drop_unlisted_sorvant_flags(Args& args, const std::string& help) {
    Args kept;
    kept.reserve(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!in_table(SORVANT_GATED_FLAGS, a) || help_lists_flag(help, a)) {
            kept.push_back(a);
            continue;
        }
        // The colour word goes with its flag. If "--track-colors" went alone, "groups" would be
        // left behind as a stray argument.
        if ((a == "--track-colors" || a == "--clip-colors") && i + 1 < args.size()) ++i;
    }
    args.swap(kept);
}

std::string refusal_key(Refusal refusal) {
    switch (refusal) {
    case Refusal::sample_rate: return "sample-rate";
    case Refusal::rate_mismatch: return "rate-mismatch";
    case Refusal::not_wav: return "not-wav";
    case Refusal::name_not_ascii: return "name-not-ascii";
    case Refusal::folder_exists: return "folder-exists";
    }
    // A number cast to `Refusal` that matches no enumerator, such as 7, ends here with an empty
    // key.
    return "";
}

// A pair that no branch serves returns with `ok` false and no arguments, and so does reaper to
// protools with an empty `sorvant_path`. Callers must test `ok` before using the rest.
ConversionPlan plan_conversion(const std::string& src, const std::string& dst, PlanKind kind, const Config& config,
                               const Queue& settings, const std::string& session, const std::string& out,
                               const std::string& audio_dir, const Overrides& overrides,
                               const std::string& sorvant_path) {
    ConversionPlan plan;
    if (src == "protools" && dst == "reaper") {
        plan.ok = true;
        plan.runs_harlune = true;
        plan.args = converter_args(config, session, out, audio_dir, overrides);
        if (kind == PlanKind::check) {
            // harlune turns its report off on "--check"; the second "--report" turns it on again.
            plan.args.push_back("--check");
            plan.args.push_back("--report");
        }
        return plan;
    }
    if (src == "reaper" && dst == "protools" && !sorvant_path.empty()) {
        plan.ok = true;
        plan.runs_sorvant = true;
        plan.to_protools = true;
        plan.program = sorvant_path;
        plan.args.push_back(session);
        plan.args.push_back("-o");
        // A destination that makes its own folder is handed the parent of `out`, so that its
        // folder isn't nested in another one.
        plan.args.push_back(dest_makes_own_folder(dst) ? path_dir(out) : out);
        plan.args.push_back("--report");
        // Values other than 1 ask for the media to be referenced.
        if (settings.copy_media != 1) plan.args.push_back("--reference");
        // The loop keeps the returned list alive until it ends, so its strings can be moved out.
        for (std::string& a : sorvant_toggle_args(apply_overrides(config, overrides))) plan.args.push_back(std::move(a));
        // A check and a conversion differ in this last argument alone.
        plan.args.push_back(kind == PlanKind::check ? "--check" : "--progress");
        return plan;
    }
    return plan;
}

}  // namespace duzeza
