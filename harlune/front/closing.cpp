/*
 * Finishes a conversion: it prints the account, composes the report, writes the report and
 * wanted-parameters files, and prepares the summary line and the usage record's session part.
 * close_conversion drives the steps and passes one Conversion through them, so later steps see
 * what earlier ones recorded. That makes the order matter: failures go to keep_first_problem
 * before the texts that look at problem_kind are built. Under --check the same report text is
 * composed, but it goes to the console instead of a file.
 */
#include "harlune/front/closing.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/check_report.hpp"
#include "common/json.hpp"
#include "common/text.hpp"
#include "harlune/front/account.hpp"
#include "harlune/stages/counts.hpp"
#include "harlune/plugins/pluginrows.hpp"
#include "harlune/front/report.hpp"
#include "harlune/front/report_file.hpp"
#include "harlune/rpp/rpp_scans.hpp"
#include "harlune/front/usage.hpp"
#include "harlune/stages/outputs.hpp"

namespace zud {

namespace {

// Narrows a 64-bit counter to the int that %d takes in the format strings below. Counts passed
// here have to fit in an int.
int n(std::uint64_t v) { return static_cast<int>(v); }

void closing_notes(const Conversion& s, const Options& o) {
    // The fallback covers both a null ptf and a session rate of zero, so the divisions below never
    // divide by zero. At 48000, a region of 28,800,000 samples lasts exactly 600 seconds.
    const double rate = s.ptf && s.ptf->sessionrate > 0 ? static_cast<double>(s.ptf->sessionrate) : 48000.0;
    int long_clips = 0;
    double longest = 0, longest_file = 0;
    for (const Region& r : s.model.regions) {
        const double seconds = static_cast<double>(r.length) / rate;
        // Strictly over: a clip of exactly 600 seconds is not counted, though it still takes part
        // in longest.
        if (seconds > 600) ++long_clips;
        longest = std::max(longest, seconds);
    }
    if (s.ptf)
        for (const auto& f : s.ptf->audiofiles) longest_file = std::max(longest_file, static_cast<double>(f.length) / rate);
    if (long_clips)
        console_printf(s.console, "  note: %d clip(s) over 10 minutes (longest %.1f min, from a %.1f min\n        source). REAPER builds peaks for the "
                       "whole file on first open --\n        it can sit on \"loading file\" for a while. That is not a hang.\n",
                       long_clips, longest / 60, longest_file / 60);
    // REAPER's recording format is left at its default only where the head did not write it.
    int float_flag = 0;
    const int depth = find_bit_depth(s.session_bytes, float_flag);
    // A depth below 1 is treated as none found, and then nothing is said about it.
    if (depth >= 1 && !s.project.record_cfg_written)
        console_printf(s.console, "  The session records at %d-bit%s. Existing audio is unaffected\n      (each file states its own depth), but REAPER's own "
                       "recording\n      format is left at its default -- set it if you will overdub.\n",
                       depth, float_flag ? " float" : "");
    std::string audio = o.audio_dir;
    // Without --audio-dir the folder is worked out from the session's own path; with no session
    // path either, audio stays as the option had it.
    if (!o.audio_dir_given && !o.session.empty()) audio = audio_folder_beside(o.session);
    console_printf(s.console, "  Media folder written into %sFILE line:\n      %s\n", s.project.audio_outside_media_folder ? "every other " : "every ",
                   audio.c_str());
    console_printf(s.console, "  If REAPER shows OFFLINE, that path is wrong - re-run with\n      --audio-dir \"<the folder your .wav files are really in>\"\n");
    // Exactly one of the two privacy texts is printed. The first describes the record that
    // usage_session_part feeds, so a new member there may need new wording here.
    if (usage_summary_shared(o))
        console_printf(s.console, "\n  PRIVACY: this program contains no network code. It wrote an\n      anonymous summary of this conversion (counts, and "
                       "which plug-ins\n      converted how), which quorvel sends because usage summaries are on\n      in Help > "
                       "Preferences. The summary holds no track, clip or file\n      names, no paths and no audio. Nothing else about this "
                       "session\n      left this computer. A report reaches quorvel only when it is\n      attached to an email and sent.\n");
    else
        console_printf(s.console, "\n  PRIVACY: this program contains no network code. No information\n      about this session was transmitted from this "
                       "computer: no\n      upload, no telemetry, no usage reporting. A report reaches\n      quorvel only when it is "
                       "attached to an email and sent.\n");
}

// A file the user asked for could not be written: the run's problem.
void write_failed(Conversion& s, const char* what, const std::string& path, const std::string& reason) {
    keep_first_problem(s, "write", common::cfmt("the %s %s could not be written (%s)", what, path.c_str(), reason.c_str()));
}

// The project path the report sits beside: the written one, or under --check the one a
// conversion would write.
std::string project_path(const Conversion& s, const Options& o) {
    // The written path comes first because it can differ from the one asked for: when p.rpp is
    // taken and the project goes to p (1).rpp, the report has to follow the numbered name.
    if (s.project.project_file_real) return s.output_path;
    if (!o.output.empty()) return o.output;
    return default_project_path(o.session);
}

}  // namespace

// Returns a run of JSON members from "session" to "warnings", with no enclosing braces and no
// comma at either end; the caller supplies what surrounds them. missing_audio is passed in because
// close_conversion has already looked up the missing files for the report.
std::string usage_session_part(const Conversion& s, std::uint32_t missing_audio) {
    const ProjectState& ps = s.project;
    int midi = 0, inactive = 0, lanes = 0;
    for (const OutTrack& t : s.out_tracks) {
        midi += t.midi ? 1 : 0;
        inactive += t.inactive ? 1 : 0;
        lanes += static_cast<int>(t.lanes.size());
    }
    // Each flag latches: one matching outcome sets it and later ones cannot clear it. The record
    // therefore says that something happened, not how often.
    bool not_installed = false, aax_only = false, unrecognized = false;
    for (const PluginOutcome& r : s.plugin_outcomes) {
        not_installed = not_installed || r.missing;
        aax_only = aax_only || r.code == OutcomeCode::aax_only;
        unrecognized = unrecognized || r.code == OutcomeCode::not_recognized;
    }
    const auto instances = static_cast<int>(s.plugin_outcomes.size());
    // usage_plugins_json fills this in and the warnings below read it, so that call has to come
    // before the array is built.
    bool truncated = false;
    const std::string plugins = usage_plugins_json(s, truncated);
    int float_flag = 0;
    const int depth = find_bit_depth(s.session_bytes, float_flag);
    // The text brings its own trailing comma, so the slot before "tracks" can stay empty and the
    // JSON still holds. Depth 24 without the float flag gives "bit_depth":24,"float_audio":false,
    // and a depth below 1 leaves both members out.
    const std::string depth_text =
        depth >= 1 ? common::cfmt("\"bit_depth\":%d,\"float_audio\":%s,", depth, float_flag ? "true" : "false") : std::string();
    // Adding 0.5 before the cast rounds the rate, since the cast alone would cut 44099.6 to 44099.
    // alt_playlists joins two counts: 3 lanes on tracks and 2 unmatched playlists give 5.
    const std::string session = common::cfmt(
        "\"session\":{\"pt_saved_by\":%s,\"sample_rate\":%d,%s\"tracks\":%d,\"midi_tracks\":%d,\"hidden_tracks\":%d,\"inactive_tracks\":%d,"
        "\"master_faders\":%d,\"vcas\":%d,\"clips\":%d,\"midi_notes\":%d,\"alt_playlists\":%d,\"frozen_tracks\":%d,\"plugin_instances\":%d}",
        common::json_bytes(usage_saved_by(s)).c_str(), static_cast<int>(s.session_rate + 0.5), depth_text.c_str(), n(s.out_tracks.size()), midi,
        n(ps.hidden_tracks), inactive, n(s.master_fader_count), n(s.vca_groups), n(ps.audio_item_serial), n(ps.midi_notes_written),
        lanes + n(ps.unmatched_alt_playlists), n(ps.frozen_tracks_kept), instances);
    // The flags have no names, only positions, so their order has to agree with
    // NOT_CONVERTED_WORDS; the same goes for warnings and WARNING_WORDS.
    const std::array<std::uint8_t, 5> not_converted = {
        aax_only, unrecognized, ps.surround_pan_lanes_dropped >= 1, s.loops_not_written >= 1,
        ps.video_tracks_without_paths + ps.video_files_not_found > 0};
    // An empty plug-in cache counts as a warning only when the session has plug-in instances that
    // would have needed it.
    const std::array<std::uint8_t, 5> warnings = {s.plugins.cache.empty() && instances != 0, not_installed, missing_audio >= 1,
                                                  !s.problem_kind.empty(), truncated};
    return session + ",\"plugins\":" + plugins + ",\"not_converted\":" + usage_lists_json(NOT_CONVERTED_WORDS, not_converted) +
           ",\"warnings\":" + usage_lists_json(WARNING_WORDS, warnings);
}

// result may be null, and is then left alone. The return value is 0 even when a file could not be
// written; such failures travel through the problem recorded in s.
int close_conversion(Conversion& s, const Options& o, ConversionResult* result) {
    ProjectState& ps = s.project;
    // Recorded before the report is composed, so that the report can carry the problem line too.
    for (const std::string& failure : ps.post_pass_failures) {
        console_printf(s.console, "  WARNING: %s.\n", failure.c_str());
        keep_first_problem(s, "post-pass", failure);
    }
    const bool report = print_console_account(s, o, result != nullptr);
    const std::vector<std::string> missing = missing_audio_files(s);
    int needs_look = 0;
    if (report) {
        std::string text;
        // report_text points at a local string, so it has to be set back to null before this block
        // ends or s would keep a dangling pointer.
        s.report_text = &text;
        needs_look = write_report_text(s, o, summarize_plugins(s.plugin_outcomes), missing);
        s.report_text = nullptr;
        const std::string final_text = lay_out_report(text);
        if (result) {
            result->report_text = final_text;
            // Cleared first and set only after a successful write, so a path in the result means
            // the report file is there.
            result->report_path.clear();
        }
        if (o.report && o.check) {
            // --check writes no file: the report is shown instead.
            // In pieces of whole lines, each far below what one print takes.
            console_printf(s.console, "%s", common::CHECK_REPORT_BEGIN);
            for (std::size_t at = 0; at < final_text.size();) {
                std::size_t end = std::min(final_text.size(), at + (1u << 20));
                // Moves the cut back to just after the last newline in the piece: if that newline
                // is at 1,048,500, the piece ends at 1,048,501 and the next begins there. A line
                // longer than the piece has no newline to cut at and is split. Either way end lies
                // beyond at, so the loop finishes.
                if (end < final_text.size())
                    if (const std::size_t nl = final_text.rfind('\n', end - 1); nl != std::string::npos && nl >= at) end = nl + 1;
                console_printf(s.console, "%s", final_text.substr(at, end - at).c_str());
                at = end;
            }
            console_printf(s.console, "%s", common::CHECK_REPORT_END);
        } else if (o.report) {
            const std::string path = report_path_for(project_path(s, o));
            std::string reason;
            // Beside a project given a free name, a file in the report's place is not the run's.
            if (write_whole_file(s, path, final_text, reason, o.overwrite)) {
                if (result) result->report_path = path;
                console_printf(s.console, "  report written: %s\n", path.c_str());
            } else {
                console_printf(s.console, "  could not write report: %s (%s)\n", path.c_str(), reason.c_str());
                write_failed(s, "report", path, reason);
            }
        }
    }
    // Does not depend on whether a report was made. An empty want_params means the file was not
    // asked for.
    if (!o.want_params.empty() && !o.check) {
        std::string lines;
        for (const std::string& l : s.wanted_param_lines) lines += l + "\n";
        std::string reason;
        if (!write_whole_file(s, o.want_params, lines, reason)) {
            console_printf(s.console, "  could not write the wanted parameters: %s\n", o.want_params.c_str());
            write_failed(s, "wanted-parameters file", o.want_params, reason);
        }
    }
    if (report) {
        const std::uint32_t fx = static_cast<std::uint32_t>(s.plugin_outcomes.size());
        // Built after both file writes, so a failure in either one still adds problem=1.
        s.summary_line = common::cfmt("summary tracks=%d clips=%d notes=%d fx=%d written=%d needs_look=%d%s", n(s.out_tracks.size()),
                                      n(ps.audio_item_serial), n(ps.midi_notes_written), n(fx), n(count_written_plugins(s)), needs_look,
                                      s.problem_kind.empty() ? "" : " problem=1");
    }
    closing_notes(s, o);
    // Also left until after the writes, because one of its warnings is raised by a non-empty
    // problem_kind.
    if (!o.usage_json.empty()) s.usage_session_part = usage_session_part(s, static_cast<std::uint32_t>(missing.size()));
    // The last sentence says where the project went when it is not where it was asked to go.
    if (ps.project_file_real && !ps.asked_output_path.empty() && s.output_path != ps.asked_output_path)
        console_printf(s.console, "\n  The project was written to %s, not %s: %s already exists\n  (--overwrite to replace it).\n",
                       s.output_path.c_str(), ps.asked_output_path.c_str(), ps.output_in_the_way.c_str());
    if (o.check)
        console_printf(s.console, "\n  --check: nothing was written. The lines above are what a real\n      conversion of this session would produce.\n");
    return 0;
}

}  // namespace zud
