/*
 * Writes a converted session out as a REAPER project. write_project picks the target name, runs
 * the text stages into an RppOut and sends the result through a TempProject, which puts it under
 * its final name only once it is complete. The text streams to the temporary file as it is made,
 * unless video or master fader tracks need run_post_passes, which works on the whole text. The
 * ProjectState inside Conversion carries flags, counts and failure messages between the steps.
 * settle_master_track comes last, because on a real run it patches the file that was placed.
 */
#include "harlune/rpp/rpp_project.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <unistd.h>

#include "common/files.hpp"
#include "harlune/stages/media.hpp"
#include "harlune/rpp/rpp_colors.hpp"
#include "harlune/rpp/rpp_envelope.hpp"
#include "harlune/rpp/rpp_lines.hpp"
#include "harlune/rpp/rpp_melodyne.hpp"
#include "harlune/rpp/rpp_post.hpp"
#include "harlune/session/views.hpp"
#include "harlune/stages/outputs.hpp"

namespace zud {

namespace {

bool readable(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// Works out from the version text whether the session counts as saved by 2020.11 or later.
// "2020.9" gives month 9 and so false, "2020.11" and "2021" give true, and an empty text counts as
// later. An explicit pt_theme of 1 or 2 overrides only the colours: the version flag still follows
// the text.
void set_theme(Conversion& s, const Options& o) {
    ProjectState& ps = s.project;
    const std::string& v = s.pt_version_text;
    bool later = true;
    if (!v.empty()) {
        const int year = std::atoi(v.c_str());
        int month = 0;
        if (std::size_t dot = v.find('.'); dot != std::string::npos) month = std::atoi(v.c_str() + dot + 1);
        later = year >= 2021 || (year == 2020 && month >= 11);
    }
    ps.saved_by_2020_11_or_later = later;
    ps.dark_theme_colors = o.pt_theme == 2 ? true : o.pt_theme == 1 ? false : later;
}

// The project's name is free, and so is its report's when one is asked for.
bool free_for(const std::string& project, bool report) {
    return !readable(project) && !(report && path_taken(report_path_for(project)));
}

// The file in the way of a project at `path`: the project, or else its report.
std::string in_the_way(const std::string& path) { return readable(path) ? path : report_path_for(path); }

// The name after `taken` in the numbered run beside `path` ("stem (i).ext") that is free for
// the project and its report, or empty when all 9999 are taken; `taken` empty starts the run.
std::string next_free_path(const std::string& path, const std::string& taken, bool report) {
    // The run is walked from 1 each time, and nothing is tested until `taken` has been passed.
    // With "mix (2).rpp" taken, 1 and 2 are skipped and "mix (3).rpp" is the first one tried, so
    // repeated calls only move forward and a retry loop must end.
    bool past = taken.empty() || taken == path;
    for (int i = 1; i <= 9999; ++i) {
        const std::string candidate = numbered_path(path, i);
        if (!past) {
            past = candidate == taken;
            continue;
        }
        if (free_for(candidate, report)) return candidate;
    }
    return {};
}

// The project being written: a temporary file beside its target, renamed into place when
// complete and removed on every other way out. Without overwrite an existing file is never
// replaced: a name another run takes meanwhile is passed over for the next free one.
class TempProject {
public:
    explicit TempProject(std::string path)
        : path_(std::move(path)), file_(path_, 0666, run_file_watch()) {
        if (file_.error() != 0) reason_ = std::strerror(file_.error());
    }

    void write(std::string_view text) {
        // Goes out in slices of 1 MiB, so 2.5 MiB takes three writes. The first error sets
        // reason_, which ends this loop and turns later calls into no-ops, so callers may keep
        // writing and check reason() afterwards.
        for (std::size_t at = 0; at < text.size() && reason_.empty(); at += 1 << 20) {
            if (const int e = file_.write(text.substr(at, 1 << 20)); e != 0) reason_ = e == ENOSPC ? "the disk is full" : std::strerror(e);
        }
    }
    // Empty when the project is in place, else the reason it is not; `placed` is where it
    // went. `asked` is the name the numbered names beside it are made from.
    std::string finish(bool overwrite, bool report, const std::string& session_path, const Console& console, const std::string& asked,
                       std::string& placed) {
        // The file is closed before it is placed, so an error that only shows up on closing still
        // keeps an incomplete project from getting its name. An earlier write error is kept and
        // returned as it is.
        if (reason_.empty())
            if (const int e = file_.close(); e != 0) reason_ = std::strerror(e);
        if (!reason_.empty()) return reason_;
        if (auto why = session_target_refusal(path_, session_path)) return reason_ = *why;
        placing_started();
        // Lives until the function returns, so it spans every placing attempt, including the
        // retries under other names.
        StopHeld held;
        std::string to = path_;
        for (;;) {
            const int e = file_.place(to, overwrite);
            if (e == 0) break;
            // Only a name that is already there leads to another try, and only without overwrite.
            // Any other error, or EEXIST with overwrite on, ends the attempt with its system
            // message.
            if (e != EEXIST || overwrite) return reason_ = std::strerror(e);
            const std::string next = next_free_path(asked, to, report);
            if (next.empty()) return reason_ = "every numbered name beside it is taken";
            console_printf(console, "\n  %s already exists - writing %s instead\n  (--overwrite to replace it)\n", to.c_str(), next.c_str());
            to = next;
        }
        placed = to;
        return {};
    }
    const std::string& reason() const { return reason_; }

private:
    // Must stay declared before file_: members are initialised in declaration order, and file_ is
    // built from path_ after the constructor argument has been moved away.
    std::string path_;
    common::TempFile file_;
    std::string reason_;
};

}  // namespace

namespace {
std::string asked_output_path(const Conversion& s, const Options& o) {
    return s.output_path.empty() ? default_project_path(o.session) : s.output_path;
}
}  // namespace

std::string choose_output_path(const Conversion& s, const Options& o) {
    const std::string path = asked_output_path(s, o);
    if (o.overwrite || free_for(path, o.report)) return path;
    const std::string candidate = next_free_path(path, {}, o.report);
    // The message names the file that is really in the way. If only the report exists, that is the
    // report's path, even though the project's own name is free.
    const std::string there = in_the_way(path);
    if (!candidate.empty())
        console_printf(s.console, "\n  %s already exists - writing %s instead\n  (--overwrite to replace it)\n", there.c_str(), candidate.c_str());
    return candidate;
}

void write_project_close(Conversion& s, RppOut& out) {
    // The block belongs inside the project, so it has to come before the ">" that closes it.
    write_melodyne_block(s, out);
    out.print(">\n");
}

void settle_master_track(Conversion& s, const Options& o) {
    ProjectState& ps = s.project;
    // A master track is only considered when the fader has plug-ins and a level that matters:
    // automated, or at least 0.05 dB away from zero. A fixed -0.04 dB does not qualify, while 0.5
    // dB does.
    const bool qualifies = ps.master_inserts > 0 && !ps.master_fader_name.empty() &&
                           (ps.master_automated || std::fabs(ps.master_gain_db) >= 0.05);
    ps.master_as_track = qualifies && !o.plain_master;
    ps.master_track_feeders = 0;
    // On a check the decision above is all that is recorded, since there is no project file to
    // patch.
    if (!ps.master_as_track || !ps.project_file_real) return;
    std::uint32_t color = DEFAULT_TRACK_COLOR;
    if (!o.no_track_colors) {
        int index = 0;
        // A colour stored for the track itself wins over its group's colour. An index of 0 or less
        // keeps the default track colour.
        if (auto c = s.track_colors.find(ps.master_fader_name); c != s.track_colors.end())
            index = c->second;
        else if (auto g = s.group_color_index.find(ps.master_fader_name); g != s.group_color_index.end())
            index = g->second;
        if (index > 0) color = palette_color(index);
    }
    std::string before;
    // Finds the first written track whose number is higher than the master fader's, which gives
    // the new track its place. With written tracks 1, 4 and 7 and a fader numbered 5, that is
    // track 7. `before` stays empty when no track has a higher number or the fader has no view.
    if (const TrackView* v = track_view(s.track_views, ps.master_fader_name, ps.master_fader_name); v && v->track_number > 0)
        for (const auto& [name, number] : ps.written_track_views)
            if (number > v->track_number) {
                before = name;
                break;
            }
    // A MIDI track or a VCA master has no audio output to route through the master fader.
    std::set<std::string> silent;
    for (const OutTrack& t : s.out_tracks)
        if (s.silent_keys.count(t.key)) silent.insert(t.name);
    bool failed = false;
    ps.master_track_feeders = static_cast<std::uint32_t>(patch_master(
        s.output_path, ps.master_fader_name + " (Pro Tools master fader)", color, before, ps.master_gain_db, &failed, silent));
    if (failed)
        ps.post_pass_failures.push_back("the Pro Tools master fader could not be made a track of its own, so it stays on REAPER's master");
    // No track plays into the master: the fader stays on REAPER's master, and is said to.
    else if (ps.master_track_feeders == 0)
        ps.master_as_track = false;
}

// Each pass returns new text or nothing. When it returns nothing the text stays as it was and a
// sentence goes into post_pass_failures, so a failed pass costs a track's position or split but
// not the project.
void run_post_passes(Conversion& s, std::string& text) {
    ProjectState& ps = s.project;
    if (!s.video_track_names.empty()) {
        if (!s.video_not_first) {
            if (auto moved = move_video_tracks_text(text, static_cast<int>(s.video_track_names.size()), "", 0)) {
                text = std::move(*moved);
                ++ps.video_moves;
            } else if (!s.out_tracks.empty()) {
                ps.post_pass_failures.push_back("the video tracks could not be moved to their Pro Tools place, so they follow the other tracks");
            }
        } else {
            for (std::size_t i = 0; i < s.video_track_names.size(); ++i) {
                const TrackView* v = track_view(s.track_views, s.video_track_names[i], s.video_track_names[i]);
                // A video track without a view or a positive number stays where it was written, as
                // does one with no higher-numbered track after it. Neither is a failure.
                if (!v || v->track_number < 1) continue;
                for (const auto& [name, number] : ps.written_track_views)
                    if (number > v->track_number) {
                        if (auto moved = move_video_tracks_text(text, 1, name, static_cast<int>(i))) {
                            text = std::move(*moved);
                            ++ps.video_moves;
                        } else {
                            ps.post_pass_failures.push_back("the video track \"" + s.video_track_names[i] +
                                                            "\" could not be moved to its Pro Tools place, so it follows the other tracks");
                        }
                        break;
                    }
            }
        }
    }
    for (std::size_t i = 0; i < ps.master_faders_as_tracks.size(); ++i) {
        const std::string& f = ps.master_faders_as_tracks[i];
        // The last argument goes up by two per fader: 73000 for the first, 73002 for the second.
        if (auto split = split_master_fader_text(text, f + " (Pro Tools master fader)", f + " (Pro Tools master fader plug-ins)",
                                                 73000u + 2u * static_cast<unsigned>(i))) {
            text = std::move(*split);
            ps.split_master_tracks.push_back(f);
        } else {
            ps.post_pass_failures.push_back("the master fader \"" + f + "\" could not be split into its fader and its plug-ins, so its plug-ins run before its fader");
        }
    }
}

int write_project(Conversion& s, const Options& o) {
    ProjectState& ps = s.project;
    set_theme(s, o);
    if (s.progress) s.progress->report(3, 6, "writing");
    ps.project_file_real = !o.check;
    const std::string asked = asked_output_path(s, o);
    if (o.check) {
        s.output_path = "/dev/null";
    } else {
        s.output_path = choose_output_path(s, o);
        ps.asked_output_path = asked;
        // Recorded before anything is placed, while the file that forced the other name can still
        // be told apart from this run's own output.
        if (!s.output_path.empty() && s.output_path != asked)
            ps.output_in_the_way = in_the_way(asked);
        if (s.output_path.empty()) {
            console_printf(s.console, "\nCould not write %s: every numbered name beside it is taken.\n", asked.c_str());
            return 1;
        }
        if (auto why = session_target_refusal(s.output_path, o.session)) {
            console_printf(s.console, "\nCould not write %s: %s.\n", s.output_path.c_str(), why->c_str());
            return 1;
        }
    }
    RppOut out;
    out.text().reserve(1 << 22);
    auto failed = [&](const std::string& reason) {
        console_printf(s.console, "\nCould not write %s (%s); no project was written.\n", s.output_path.c_str(), reason.c_str());
        return 1;
    };
    // Stays empty on a check, so testing `file` below also tells a real run from a check.
    // Returning early destroys it, which removes the temporary file.
    std::optional<TempProject> file;
    if (ps.project_file_real) {
        file.emplace(s.output_path);
        if (!file->reason().empty()) return failed(file->reason());
    }
    write_project_head(s, o, out);
    write_tempo_envelope(s, o, out);
    write_markers(s, out);
    write_master(s, out);
    build_routing_maps(s);
    build_keys_widths_folders(s, o);
    // Without post-passes the text goes to the file as it is made.
    const bool post = !s.video_track_names.empty() || !ps.master_faders_as_tracks.empty();
    // Post-passes move and split tracks within the finished text, so the sink is set only when
    // none are due. Otherwise the text stays in `out` until take().
    if (file && !post) out.set_sink([&](std::string_view text) { file->write(text); });
    ps.audio_item_serial = 0;
    for (std::size_t i = 0; i < s.out_tracks.size(); ++i) {
        // A streaming write can fail during an earlier track, for example on a full disk. Checking
        // here stops the run before more tracks are built for nothing.
        if (file && !file->reason().empty()) return failed(file->reason());
        write_track(s, o, out, i);
        out.drain(1 << 22);
    }
    write_video_tracks(s, o, out);
    write_receive_only_tracks(s, out);
    write_project_close(s, out);
    if (!file) {
        settle_master_track(s, o);
        return 0;
    }
    if (post) {
        std::string text = out.take();
        run_post_passes(s, text);
        file->write(text);
    } else {
        // Text still in the buffer has to reach the temporary file before finish closes it.
        out.drain();
    }
    std::string placed;
    const std::string reason = file->finish(o.overwrite, o.report && !o.check, s.options.session, s.console, asked, placed);
    if (!reason.empty()) return failed(reason);
    // The name may have changed while placing, and settle_master_track patches the file at
    // s.output_path, so this has to be set first.
    s.output_path = placed;
    // Covers a name that was free when chosen but taken by the time of placing: nothing was
    // recorded then, so the asked name is recorded now.
    if (placed != asked && ps.output_in_the_way.empty()) ps.output_in_the_way = asked;
    settle_master_track(s, o);
    return 0;
}

}  // namespace zud
